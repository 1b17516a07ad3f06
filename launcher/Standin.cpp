#include "launcher/Standin.h"

#include <QCloseEvent>
#include <QLabel>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Language.h"
#include "shell/Screenfit.h"

StandInWindow::StandInWindow(const char* objectName, const char* caption1250, std::function<void()> onClose,
                             QWidget* parent)
    : QMainWindow(parent), onClose_(std::move(onClose)) {
  setObjectName(objectName);
  setWindowTitle(plat::QStringFromCp1250(caption1250));
  note_ = new QLabel(plat::QStringFromCp1250("Ta część programu nie jest jeszcze dostępna."_cp), this);
  note_->setObjectName("LaNote");
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  setCentralWidget(note_);
  TranslateWhenShown(this);
  FitWindowToScreen(this, QSize(640, 400));
}

void StandInWindow::SetNote(const QString& note) { note_->setText(note); }

void StandInWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (onClose_) onClose_();
}
