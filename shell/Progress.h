#pragma once
// Long jobs on the loaded text scenery (loading it, its include files, the structure tree,
// joining tracks) run on one worker thread while a small modal window polls their progress
// every 100 ms. [VARNOLET] "thread" = 0 runs them on the GUI thread instead.
#include <QDialog>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QTimer;

// What runs a job and reports its progress: the launcher window.
class JobHost {
 public:
  virtual ~JobHost() = default;
  // Does the job named by the host's job code; called on the worker thread.
  virtual void RunJob() = 0;
  // Writes the current job's progress (per mille) into counters 0..3; called on the GUI thread
  // while the job runs, so it only reads single values the job writes.
  virtual void ReadJobProgress(int32_t counters[8]) = 0;
};

// The worker: runs the host's job once, at once, and sets `done` after the job has returned.
class SymThread {
 public:
  explicit SymThread(JobHost* host);
  // Waits for the thread to end.
  ~SymThread();
  SymThread(const SymThread&) = delete;
  SymThread& operator=(const SymThread&) = delete;
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  void Execute();
  JobHost* host_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class TFProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TFProgress(QWidget* parent = nullptr);
  ~TFProgress() override;

  void SetJobHost(JobHost* host) { host_ = host; }
  // Runs the host's current job and returns when it has finished.
  void Start(uint32_t mask);
  void ResetCounters(uint32_t mask);
  void TimerTimer();
  int32_t Counter(int i) const { return i >= 0 && i < 8 ? counters_[i] : 0; }
  bool WorkerRunning() const { return worker_ != nullptr; }
  // The window has no close button, and Escape does not end it while a job runs.
  void reject() override;

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QProgressBar* ProgressBarSCN;
  QProgressBar* ProgressBarSCM;
  QProgressBar* ProgressBarStru;
  QProgressBar* ProgressBarJoin;
  QProgressBar* ProgressBarDynam;
  QTimer* Timer;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void FormHide();

  JobHost* host_ = nullptr;
  std::unique_ptr<SymThread> worker_;
  int32_t counters_[8] = {};
  uint32_t mask_ = 0;
};

extern TFProgress* FProgress;
