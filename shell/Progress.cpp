/*
 * Runs one job of the host to its end behind a modal window of progress bars. Start creates a
 * SymThread that calls RunJob, while a timer on the GUI thread calls TimerTimer to copy the host's
 * counters into the bars and close the window once the worker is done. `worker_` doubles as the
 * sign that a job is running. With the thread setting at 0 the job runs inside Start and no window
 * is opened.
 */
#include "shell/Progress.h"

#include <QGridLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/QtColours.h"

TFProgress* FProgress = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FProgress as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FProgress", [] { return MadeKeeping(FProgress); });
}  // namespace

// The thread starts in the body, when host_ and done_, which Execute uses, are already
// initialised.
SymThread::SymThread(JobHost* host) : host_(host) { thread_ = std::thread([this] { Execute(); }); }

SymThread::~SymThread() {
  // Destroying a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) thread_.join();
}

void SymThread::Execute() {
  done_.store(false, std::memory_order_release);
  if (host_) host_->RunJob();
  // Release pairs with the acquire in Done: a thread that sees true also sees everything the job
  // wrote.
  done_.store(true, std::memory_order_release);
}

TFProgress::TFProgress(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FProgress");
  TranslateWhenShown(this);
  setWindowTitle(plat::QStringFromCp1250("Postęp wykonania"_cp));
  setModal(true);
  setFixedSize(434, 132);
  auto* grid = new QGridLayout(this);
  auto row = [&](QLabel*& label, QProgressBar*& bar, const char* name, std::string_view caption, int r) {
    label = new QLabel(plat::QStringFromCp1250(caption), this);
    bar = new QProgressBar(this);
    bar->setObjectName(name);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    grid->addWidget(label, r, 0);
    grid->addWidget(bar, r, 1);
  };
  row(Label1, ProgressBarSCN, "ProgressBarSCN", "Wczytywanie SCN", 0);
  row(Label2, ProgressBarSCM, "ProgressBarSCM", "Wczytywanie SCM", 1);
  row(Label3, ProgressBarStru, "ProgressBarStru", "Tworzenie drzewa", 2);
  row(Label4, ProgressBarJoin, "ProgressBarJoin", "Łączenie torów"_cp, 3);
  row(Label5, ProgressBarDynam, "ProgressBarDynam", "Sprawdzanie pojazdów"_cp, 4);
  Timer = new QTimer(this);
  Timer->setInterval(100);
  connect(Timer, &QTimer::timeout, this, &TFProgress::TimerTimer);
}

TFProgress::~TFProgress() { worker_.reset(); }

void TFProgress::Start(uint32_t mask) {
  SetBackground(this, ProgramColours[0]);
  mask_ = mask;
  if (!host_) return;
  if (IniInt("VARNOLET", "thread", 1) != 0) {
    // Without a worker this only shows the counters as they stand; it cannot close the window.
    TimerTimer();
    if (!worker_) worker_ = std::make_unique<SymThread>(host_);
    Timer->start();
    exec();
    // The modal loop also ends when the window is hidden or the application quits; the caller
    // goes on with the job's results, so the job must be over before Start returns.
    if (worker_) {
      worker_.reset();
      if (isVisible()) hide();
      Timer->stop();
    }
    // Hiding the window zeroed the masked counters, so the final values are fetched again for
    // Counter.
    host_->ReadJobProgress(counters_);
  } else {
    host_->RunJob();
  }
}

// Bit i of the mask selects counter i: mask 5 clears counters 0 and 2.
void TFProgress::ResetCounters(uint32_t mask) {
  for (int i = 0; i < 8; ++i)
    if (mask & (1u << i)) counters_[i] = 0;
  TimerTimer();
}

void TFProgress::TimerTimer() {
  if (worker_ && host_) host_->ReadJobProgress(counters_);
  // QProgressBar ignores a value outside its range, which would leave the bar at its old place.
  auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 1000 ? 1000 : v; };
  ProgressBarSCN->setValue(clamp(counters_[0]));
  ProgressBarSCM->setValue(clamp(counters_[1]));
  ProgressBarStru->setValue(clamp(counters_[2]));
  ProgressBarJoin->setValue(clamp(counters_[3]));
  if (worker_ && worker_->Done()) {
    // Reset before accept: accept hides the window, which comes back here through FormHide and
    // ResetCounters and must then find no worker.
    worker_.reset();
    accept();
  }
}

void TFProgress::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide comes from the window system, as when minimising; polling goes on then.
  if (!event->spontaneous()) FormHide();
}

void TFProgress::FormHide() {
  Timer->stop();
  ResetCounters(mask_);
}

void TFProgress::reject() {
  // The window has no close button: a job cannot be left half done.
  if (!worker_) QDialog::reject();
}
