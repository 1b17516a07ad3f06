#include "shell/Widgetasker.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "platform/QtText.h"

plat::AskAnswer WidgetAsker::Ask(std::string_view text, std::string_view caption, plat::AskButtons buttons,
                                 plat::AskIcon icon) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(plat::QStringFromCp1250(caption));
  // Texts carry names and lines from files and the network: shown as they stand, never as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(plat::QStringFromCp1250(text));
  switch (icon) {
    case plat::AskIcon::Information: box.setIcon(QMessageBox::Information); break;
    case plat::AskIcon::Question: box.setIcon(QMessageBox::Question); break;
    case plat::AskIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case plat::AskIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case plat::AskIcon::None: break;
  }
  switch (buttons) {
    case plat::AskButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case plat::AskButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case plat::AskButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case plat::AskButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // The window manager cuts a title longer than the box ("Aktualna w..."): the box is made wide
  // enough for the whole title in a title bar's bold font beside the bar's buttons, within the
  // screen. Qt's own allowance (the plain font and 50 pixels) is too narrow for that.
  QFont titleFont = box.font();
  titleFont.setBold(true);
  int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 120;
  if (QScreen* screen = box.screen())
    titleWidth = std::min(titleWidth, screen->availableGeometry().width() - 40);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(),
                  0, 1, grid->columnCount());
  switch (box.exec()) {
    case QMessageBox::Ok: return plat::AskAnswer::Ok;
    case QMessageBox::Yes: return plat::AskAnswer::Yes;
    case QMessageBox::No: return plat::AskAnswer::No;
    default: return plat::AskAnswer::Cancel;
  }
}
