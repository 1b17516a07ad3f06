#pragma once
// Menus that several windows fill: an item added to a menu the window already built, or to a new
// one of that title.
#include <QMenu>
#include <QMenuBar>
#include <QString>

namespace editor {

// The menu of the bar whose title (without its '&' marks) is `title`, added when the bar has none.
inline QMenu* FindOrAddMenu(QMenuBar* bar, const QString& title) {
  for (QAction* a : bar->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  return bar->addMenu(title);
}

// The same for a submenu of `menu`.
inline QMenu* FindOrAddSubmenu(QMenu* menu, const QString& title) {
  for (QAction* a : menu->actions())
    if (a->menu() && a->text().remove('&') == title) return a->menu();
  return menu->addMenu(title);
}

}  // namespace editor
