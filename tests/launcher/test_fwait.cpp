// The wait window runs a program from an argument vector and closes when it ends; after its time
// its button may stop a program that hangs.
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "launcher/LauncherTest.h"
#include "shell/Fwait.h"

namespace {

class Wait : public RootTest {
 protected:
  ~Wait() override {
    delete FWait;
    FWait = nullptr;
  }
};

}  // namespace

TEST_F(Wait, ClosesByItselfWhenTheProgramEnds) {
  struct Row {
    std::string program;
    std::vector<std::string> args;
    bool started, ok;
    int exitCode;
  };
  const std::vector<Row> rows = {
      {"/bin/true", {}, true, true, 0},
      {"/bin/sh", {"-c", "exit 3"}, true, false, 3},
      {"/nonexistent/7z", {}, false, false, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    QElapsedTimer clock;
    clock.start();
    plat::ProcessResult r = RunAndWaitCommand(row.program, row.args);
    EXPECT_EQ(r.started, row.started);
    EXPECT_EQ(r.Ok(), row.ok);
    if (row.started) {
      EXPECT_EQ(r.exitCode, row.exitCode);
    }
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(FWait->isVisible());
  }
  EXPECT_EQ(FWait->windowTitle(), "Czekaj...");
}

TEST_F(Wait, ButtonOpensAfterTheTimeAndStopsAHangingProgram) {
  if (!FWait) FWait = new TFWait();
  QElapsedTimer clock;
  qint64 enabledAt = -1;
  // Click as soon as the button may be used.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (enabledAt < 0 && FWait->Button->isEnabled()) {
      enabledAt = clock.elapsed();
      FWait->Button->click();
    }
  });
  poll.start(20);
  clock.start();
  // A program that would run for two minutes is stopped about a second after it started.
  plat::ProcessResult r = FWait->RunAndWait("/bin/sleep", {"120"}, 1);
  EXPECT_GE(enabledAt, 900);  // two ticks of half a second
  EXPECT_LT(clock.elapsed(), 60000);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(r.error.empty());
}

// A client that keeps its settings in HOME and works in the current folder (cvs) gets both.
TEST_F(Wait, ChildRunsInTheGivenFolderWithTheGivenHome) {
  testing_support::ScratchDir work;
  const std::string out = (work / "out.txt").string();
  const plat::ProcessResult r =
      RunAndWaitCommand("/bin/sh", {"-c", "pwd; printf '%s\\n' \"$HOME\""}, out, work.path(), "/tmp/dom mapy");
  EXPECT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(testing_support::ReadFile(out),
            std::filesystem::canonical(work.path()).string() + "\n/tmp/dom mapy\n");
}
