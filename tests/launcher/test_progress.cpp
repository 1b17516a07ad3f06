// Background jobs: a worker thread with progress counters polled by the progress window.
#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "LauncherTest.h"
#include "shell/Progress.h"

namespace {

class FakeHost : public JobHost {
 public:
  explicit FakeHost(int steps) : steps_(steps) {}
  void RunJob() override {
    jobThread = std::this_thread::get_id();
    for (int i = 1; i <= steps_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      progress.store(i * 1000 / steps_);
    }
    ++runs;
    ran = true;
  }
  void ReadJobProgress(int32_t counters[8]) override {
    counters[0] = progress.load();
    counters[3] = 77;
    ++reads;
    if (ran) ++readsAfterRun;
    if (FProgress && FProgress->isVisible()) seenVisible = true;
  }
  std::atomic<int32_t> progress{0};
  std::thread::id jobThread;
  int runs = 0, reads = 0;
  std::atomic<bool> ran{false};
  int readsAfterRun = 0;  // reads of a job that had ended
  bool seenVisible = false;

 private:
  int steps_;
};

class Jobs : public RootTest {
 protected:
  Jobs() { FProgress = new TFProgress(); }
  ~Jobs() override {
    delete FProgress;
    FProgress = nullptr;
  }
};

}  // namespace

TEST_F(Jobs, WorkerRunsTheJobWhileTheWindowWaits) {
  FakeHost host(15);  // about 300 ms
  FProgress->SetJobHost(&host);
  FProgress->Start(255);
  EXPECT_EQ(host.runs, 1);
  EXPECT_NE(host.jobThread, std::this_thread::get_id());
  EXPECT_TRUE(host.seenVisible);
  EXPECT_GE(host.reads, 3);  // the bars moved while the job ran
  EXPECT_FALSE(FProgress->isVisible());
  EXPECT_FALSE(FProgress->WorkerRunning());
  // The final values stay for the caller although the bars were reset when the window closed.
  EXPECT_EQ(FProgress->Counter(0), 1000);
  EXPECT_EQ(FProgress->Counter(3), 77);
  EXPECT_EQ(FProgress->ProgressBarSCN->value(), 0);
}

TEST_F(Jobs, QuickJobClosesAtTheFirstTick) {
  FakeHost host(0);
  FProgress->SetJobHost(&host);
  FProgress->Start(255);
  EXPECT_EQ(host.runs, 1);
  // The first tick that finds the job over closes the window, and Start reads the last values
  // (a tick may come between the job's last step and its thread's end): no waiting on and on.
  EXPECT_LE(host.readsAfterRun, 3);
}

TEST_F(Jobs, ThreadSettingZeroRunsOnTheGuiThreadWithoutTheWindow) {
  OpenIni().WriteString("VARNOLET", "thread", "0");
  FakeHost host(3);
  FProgress->SetJobHost(&host);
  FProgress->Start(255);
  EXPECT_EQ(host.runs, 1);
  EXPECT_EQ(host.jobThread, std::this_thread::get_id());
  EXPECT_FALSE(host.seenVisible);
  EXPECT_EQ(host.reads, 0);
}

TEST_F(Jobs, ResetCountersFollowsTheMask) {
  FakeHost host(1);
  FProgress->SetJobHost(&host);
  FProgress->Start(255);
  ASSERT_EQ(FProgress->Counter(3), 77);
  FProgress->ResetCounters(0x1);
  EXPECT_EQ(FProgress->Counter(0), 0);
  EXPECT_EQ(FProgress->Counter(3), 77);
  FProgress->ResetCounters(0xFF);
  EXPECT_EQ(FProgress->Counter(3), 0);
}

TEST_F(Jobs, UserCannotCloseTheWindowDuringAJob) {
  FakeHost host(10);
  FProgress->SetJobHost(&host);
  QTimer::singleShot(50, FProgress, [] { FProgress->reject(); });
  FProgress->Start(255);
  EXPECT_EQ(host.runs, 1);
  EXPECT_EQ(FProgress->Counter(0), 1000);
}

TEST_F(Jobs, StartReturnsOnlyWhenTheJobIsOver) {
  // Whatever ends the modal loop early (the window hidden, the application quitting), the caller
  // goes on to use the job's results at once.
  class SlowHost : public JobHost {
   public:
    void RunJob() override {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      finished.store(true);
    }
    void ReadJobProgress(int32_t counters[8]) override { counters[0] = finished.load() ? 1000 : 0; }
    std::atomic<bool> finished{false};
  } host;
  FProgress->SetJobHost(&host);
  QTimer::singleShot(30, FProgress, [] { FProgress->hide(); });
  FProgress->Start(255);
  EXPECT_TRUE(host.finished.load());
  EXPECT_FALSE(FProgress->WorkerRunning());
  EXPECT_FALSE(FProgress->isVisible());
  EXPECT_EQ(FProgress->Counter(0), 1000);
}
