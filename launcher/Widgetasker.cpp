/*
 * Shows a question as a modal Qt message box and turns the pressed button into the caller's
 * answer. Caption and text are converted from Windows-1250, the two enums choose icon and buttons,
 * and exec() then blocks until the box is closed.
 */
#include "launcher/Widgetasker.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/QtText.h"

plat::AskAnswer WidgetAsker::Ask(std::string_view text, std::string_view caption, plat::AskButtons buttons,
                                 plat::AskIcon icon) {
  // With no active window the parent is null and the box stands on its own.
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
  // Closing the box or pressing Escape counts as its escape button: Cancel where offered, No for
  // Yes/No, Ok when it is the only one.
  switch (box.exec()) {
    case QMessageBox::Ok: return plat::AskAnswer::Ok;
    case QMessageBox::Yes: return plat::AskAnswer::Yes;
    case QMessageBox::No: return plat::AskAnswer::No;
    default: return plat::AskAnswer::Cancel;
  }
}
