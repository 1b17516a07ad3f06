#pragma once
// The texts a window shows a user, a check that none was misread from another code page, and
// the faults of a window on a 1024 x 600 screen: captions cut and controls out of reach.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/QtText.h"

namespace testing_support {

// Text written as UTF-8 and read as Windows-1250 ("bryĹ‚a" for "bryła"): its Windows-1250 bytes
// hold a UTF-8 sequence of a letter.
inline bool LooksMisread(const QString& text) {
  const std::string bytes = plat::Cp1250FromQString(text);
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]), next = static_cast<unsigned char>(bytes[i + 1]);
    if (lead >= 0xC3 && lead <= 0xC5 && next >= 0x80 && next <= 0xBF) return true;
  }
  return false;
}

// Every text a window shows: captions, titles, tips, tab names, list headers and items, menus.
inline std::vector<QString> ShownTexts(QWidget* window) {
  std::vector<QString> texts;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* w : widgets) {
    texts.push_back(w->windowTitle());
    texts.push_back(w->toolTip());
    if (auto* l = qobject_cast<QLabel*>(w)) texts.push_back(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts.push_back(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts.push_back(g->title());
    if (auto* t = qobject_cast<QTabWidget*>(w))
      for (int i = 0; i < t->count(); ++i) texts.push_back(t->tabText(i)), texts.push_back(t->tabToolTip(i));
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) texts.push_back(c->itemText(i));
    if (auto* t = qobject_cast<QTableWidget*>(w)) {
      for (int i = 0; i < t->columnCount(); ++i)
        if (auto* h = t->horizontalHeaderItem(i)) texts.push_back(h->text());
      for (int i = 0; i < t->rowCount(); ++i)
        if (auto* h = t->verticalHeaderItem(i)) texts.push_back(h->text());
    }
    if (auto* t = qobject_cast<QTreeWidget*>(w))
      for (int i = 0; i < t->columnCount(); ++i) texts.push_back(t->headerItem()->text(i));
  }
  for (QAction* a : window->findChildren<QAction*>()) texts.push_back(a->text()), texts.push_back(a->toolTip());
  return texts;
}

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 600 - 32 - 34;  // a panel and a title bar

// Shows the pages of tabs and stacks that hold the control; false when a page cannot be shown.
inline void ShowPagesOf(QWidget* control, QWidget* window) {
  for (QWidget* w = control; w && w != window; w = w->parentWidget()) {
    QWidget* parent = w->parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(parent)) {
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
        const int i = tabs->indexOf(w);
        if (i >= 0 && tabs->isTabVisible(i) && tabs->isTabEnabled(i)) tabs->setCurrentIndex(i);
      } else {
        stack->setCurrentWidget(w);
      }
    }
  }
}

inline QString Plain(QString text) { return text.remove('&'); }

// The width a control needs to show its caption whole; 0 for a control this does not measure.
inline int NeededWidth(QWidget* w) {
  const QFontMetrics fm = w->fontMetrics();
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))
      return 0;
    return l->sizeHint().width() - 2;  // a pixel or two of the margins may go
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
    return static_cast<QAbstractButton*>(w)->text().isEmpty() ? 0 : w->sizeHint().width() - 2;
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    if (b->text().isEmpty()) return 0;
    // The text within the frame; the style's margins around it may narrow.
    const int frame = 2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    int widest = 0;
    for (const QString& line : Plain(b->text()).split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest + icon + frame + 2;
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().isEmpty() ? 0 : fm.horizontalAdvance(Plain(g->title())) + 12;
  return 0;
}

// The first ancestor (up to the window) that cuts the control off; null when none does. A scroll
// area's view cuts nothing: the user scrolls to what lies beyond it.
inline QWidget* CuttingAncestor(QWidget* control, QWidget* window) {
  for (QWidget* a = control->parentWidget(); a; a = a->parentWidget()) {
    if (auto* scroll = qobject_cast<QAbstractScrollArea*>(a->parentWidget()); scroll && scroll->viewport() == a)
      return nullptr;
    const QRect inA(control->mapTo(a, QPoint(0, 0)), control->size());
    if (!a->rect().adjusted(-1, -1, 1, 1).contains(inA)) return a;
    if (a == window) break;
  }
  return nullptr;
}

inline std::string ControlName(QWidget* w) {
  std::string name = w->objectName().toStdString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) name += " \"" + b->text().toStdString() + "\"";
  if (auto* l = qobject_cast<QLabel*>(w)) name += " \"" + l->text().toStdString() + "\"";
  if (auto* g = qobject_cast<QGroupBox*>(w)) name += " \"" + g->title().toStdString() + "\"";
  return name;
}

// The faults of a window at the small screen's size: one line for each control cut or out of reach.
inline std::vector<std::string> SmallScreenFaults(QWidget* window) {
  std::vector<std::string> faults;
  window->show();
  window->resize(kScreenWidth, kScreenHeight);
  QApplication::processEvents();
  if (window->width() > kScreenWidth || window->height() > kScreenHeight)
    faults.push_back("window " + std::to_string(window->width()) + "x" + std::to_string(window->height()));
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!NeededWidth(w) && !qobject_cast<QAbstractButton*>(w)) continue;
    if (w->isHidden() || w->window() != window) continue;
    ShowPagesOf(w, window);
    QApplication::processEvents();
    if (!w->isVisibleTo(window)) continue;
    if (const int need = NeededWidth(w); need > w->width())
      faults.push_back(ControlName(w) + ": caption needs " + std::to_string(need) + " px, has " + std::to_string(w->width()));
    if (QWidget* cut = CuttingAncestor(w, window))
      faults.push_back(ControlName(w) + ": cut off by " + cut->objectName().toStdString() + " (" +
                       cut->metaObject()->className() + ")");
  }
  window->hide();
  return faults;
}

}  // namespace testing_support
