#include "shell/Fwait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "shell/Language.h"

namespace fs = std::filesystem;

TFWait* FWait = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FWait as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FWait", [] { return MadeKeeping(FWait); });
}  // namespace

TFWait::TFWait(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName("FWait");
  TranslateWhenShown(this);
  setWindowTitle("Czekaj...");
  resize(267, 98);
  Button = new QPushButton("OK", this);
  Button->setObjectName("Button");
  Button->setEnabled(false);
  SetGreyReason(Button, "Czynne, gdy minie czas oczekiwania na uruchomiony program."_cp);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(Button, 0, Qt::AlignCenter);
  Timer = new QTimer(this);
  Timer->setInterval(500);
  connect(Timer, &QTimer::timeout, this, &TFWait::TimerTimer);
  connect(Button, &QPushButton::clicked, this, &TFWait::ButtonClick);
}

plat::ProcessResult TFWait::RunAndWait(const std::string& program, const std::vector<std::string>& args,
                                       int seconds, const std::string& outputFile,
                                       const plat::WorkFolder& workDir, const std::string& home) {
  plat::ProcessResult result;
  counter_ = seconds * 2;
  stopped_ = false;
  hide();
  Button->setEnabled(false);
  // The output goes through the pipe into the checked writer of the caller's file, which is
  // opened (and may be refused) before the program starts; the program never gets a file by name.
  plat::ProgramOutput output{fs::path(outputFile)};
  if (output.Refused()) {
    result.error = output.Error();
    return result;
  }
  QProcess process;
  output.Attach(process);
  process.setStandardErrorFile(QProcess::nullDevice());
  // The one child hook of every program we start: our ignored signals back at their default, the
  // held folder entered.
  workDir.Attach(process);
  if (!home.empty()) {
    // A client that keeps its settings in HOME (cvs and its password file) keeps them there.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home));
    process.setProcessEnvironment(env);
  }
  QStringList qargs;
  for (const std::string& a : args) qargs << QString::fromStdString(a);
  process.start(QString::fromStdString(program), qargs);
  if (!process.waitForStarted()) {
    result.error = LauncherText("runfail") + " " + plat::Cp1250FromUtf8(program);
    return result;
  }
  process.closeWriteChannel();
  result.started = true;
  process_ = &process;
  // The window closes as soon as the program ends; the timer only opens the way out.
  connect(&process, &QProcess::finished, this, [this] { done(QDialog::Accepted); });
  connect(&process, &QProcess::readyReadStandardOutput, this, [&output, &process] { output.Take(process); });
  Timer->start();
  if (process.state() != QProcess::NotRunning) exec();
  Timer->stop();
  process_ = nullptr;
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
  }
  if (stopped_) {
    result.error = LauncherText("stopped");
  } else {
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    // The file is replaced only by the output of a program that ended by itself.
    if (result.finished && !output.Finish(process)) {
      result.outputSaved = false;
      result.error = output.Error();
    }
  }
  return result;
}

void TFWait::TimerTimer() {
  if (counter_ > 0) --counter_;
  if (counter_ < 1) Button->setEnabled(true);
}

void TFWait::reject() {
  // Escape and the window's close box wait like the button does.
  if (Button->isEnabled()) ButtonClick();
}

void TFWait::ButtonClick() {
  // The program is still running: stopping it is what the user asked for, and it counts as failed.
  stopped_ = process_ && process_->state() != QProcess::NotRunning;
  if (stopped_) process_->kill();
  done(QDialog::Rejected);
}

plat::ProcessResult RunAndWaitCommand(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& outputFile, const plat::WorkFolder& workDir,
                                      const std::string& home) {
  if (!FWait) FWait = new TFWait();
  return FWait->RunAndWait(program, args, 30, outputFile, workDir, home);
}
