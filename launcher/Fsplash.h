#pragma once
// The splash window: the application's main form for the whole run. It reads the process-wide
// settings, then, a quarter of a second after it shows, runs the start-up sequence once, opens
// the face that the command line and the working folder choose, and hides. Closing it ends the
// program.
#include <QStringList>
#include <QWidget>

#include "shell/Startup.h"

class QLabel;
class QListWidget;
class QTimer;

class TFSplash : public QWidget {
  Q_OBJECT
 public:
  // `parameters` are the command-line parameters (without the program itself).
  explicit TFSplash(const QStringList& parameters = {}, const QString& executablePath = {},
                    QWidget* parent = nullptr);
  ~TFSplash() override;

  void FormShow();
  // The start-up sequence; runs once.
  void TimerTimer();
  // The face the sequence opened (valid after TimerTimer).
  Face ChosenFace() const { return face_; }

  QLabel* Label1;
  QListWidget* LiBoFSplash;
  QTimer* Timer;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QStringList parameters_;
  QString executablePath_;
  Face face_ = Face::Editor;
  bool ran_ = false;
};

extern TFSplash* FSplash;
