#pragma once
// The wait window "Czekaj...": runs another program (7-Zip) and keeps the user out of the other
// windows until it ends. The program starts from an argument vector, never through a shell. The
// window closes by itself when the program ends; after the given time its "OK" button may stop
// the program, which then counts as failed.
#include <QDialog>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Process.h"

class QProcess;
class QPushButton;
class QTimer;

class TFWait : public QDialog {
  Q_OBJECT
 public:
  explicit TFWait(QWidget* parent = nullptr);

  // Runs the program and waits modally; after `seconds` the button is enabled. The program's
  // output is discarded, or read through the pipe into `outputFile` by the checked atomic writer
  // (plat::ProgramOutput): a file the check refuses is told in the result's error and the program
  // is not run; a program stopped or failing to end leaves the old file. It runs in `workDir` (the
  // current folder when empty; a held folder entered by its descriptor) and, when `home` is given,
  // with HOME set to it.
  plat::ProcessResult RunAndWait(const std::string& program, const std::vector<std::string>& args,
                                 int seconds, const std::string& outputFile = {},
                                 const plat::WorkFolder& workDir = {}, const std::string& home = {});
  // The 500 ms tick: counts the time down and enables the button when it has run out.
  void TimerTimer();
  void ButtonClick();
  int Counter() const { return counter_; }

  QPushButton* Button;
  QTimer* Timer;

 protected:
  void reject() override;

 private:
  QProcess* process_ = nullptr;
  int32_t counter_ = 0;
  bool stopped_ = false;
};

extern TFWait* FWait;

// Runs the program under the wait window (made on first use), 30 seconds before it can be stopped.
plat::ProcessResult RunAndWaitCommand(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& outputFile = {},
                                      const plat::WorkFolder& workDir = {}, const std::string& home = {});
