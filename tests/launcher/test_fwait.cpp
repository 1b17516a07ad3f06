// The wait window runs a program from an argument vector and closes when it ends; after its time
// its button may stop a program that hangs.
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "launcher/LauncherTest.h"
#include "platform/Cp1250Literal.h"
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

// The program's output never goes to a file by name: the wait window reads it through the pipe
// and writes it with the checked writer, which refuses a way out of the root before the program
// runs (a folder link, a dangling file link, a link to an outside file). A program stopped by the
// user leaves the old file.
TEST_F(Wait, OutputReachesAFileOfTheRootOnlyThroughTheCheck) {
  namespace fs = std::filesystem;
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "kept.txt", "outside");
  fs::create_directory_symlink(outside.path(), root_ / "download");
  MakeDir("in");
  fs::create_symlink(outside / "none.txt", root_ / "in" / "dangling.txt");
  fs::create_symlink(outside / "kept.txt", root_ / "in" / "kept.txt");
  for (const char* name : {"download/info.txt", "in/dangling.txt", "in/kept.txt"}) {
    SCOPED_TRACE(name);
    const plat::ProcessResult r =
        RunAndWaitCommand("/bin/sh", {"-c", "echo ran > ran.txt; echo listing"}, (root_ / name).string());
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.error.find("odnośnik prowadzi poza folder symulatora"_cp), std::string::npos) << r.error;
    EXPECT_FALSE(Exists("ran.txt"));
  }
  EXPECT_EQ(testing_support::ReadFile(outside / "kept.txt"), "outside");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside.path())) ++entries;
  EXPECT_EQ(entries, 1u);

  // Inside the root the whole output arrives.
  plat::ProcessResult r = RunAndWaitCommand(
      "/bin/sh", {"-c", "i=0; while [ $i -lt 20000 ]; do echo \"wiersz $i\"; i=$((i+1)); done"},
      (root_ / "in" / "info.txt").string());
  ASSERT_TRUE(r.Ok()) << r.error;
  const std::string text = Read("in/info.txt");
  EXPECT_EQ(text.rfind("wiersz 0\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 13), "wiersz 19999\n");
  // Stopped by the user: the old file stays.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (FWait->Button->isEnabled()) FWait->Button->click();
  });
  poll.start(20);
  r = FWait->RunAndWait("/bin/sh", {"-c", "echo nowy; sleep 120"}, 1, (root_ / "in" / "info.txt").string());
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(Read("in/info.txt"), text);
}

// A signal this process ignores (SIGXFSZ: a file-size limit is an error here) is given back at its
// default to the program the window runs, in a folder by name or held: a program that sends itself
// SIGXFSZ ends by it, and its own mask of ignored signals holds none of ours.
TEST_F(Wait, TheProgramGetsTheDefaultOfTheSignalsIgnoredHere) {
  namespace fs = std::filesystem;
  // Ignored here while the test runs, as they were after it.
  struct Ignored {
    struct sigaction kept[std::size(plat::kSignalsIgnoredHere)] = {};
    Ignored() {
      for (size_t i = 0; i < std::size(plat::kSignalsIgnoredHere); ++i) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(plat::kSignalsIgnoredHere[i], &ignore, &kept[i]);
      }
    }
    ~Ignored() {
      for (size_t i = 0; i < std::size(plat::kSignalsIgnoredHere); ++i)
        ::sigaction(plat::kSignalsIgnoredHere[i], &kept[i], nullptr);
    }
  } ignored;
  testing_support::ScratchDir work;
  const plat::FolderHandle held(work.path());
  ASSERT_TRUE(held.IsOpen()) << held.Error();
  const plat::WorkFolder folders[] = {plat::WorkFolder(), plat::WorkFolder(work.path()), plat::WorkFolder(held)};
  for (const plat::WorkFolder& folder : folders) {
    SCOPED_TRACE(folder.IsHeld() ? "held" : folder.Path().string());
    const plat::ProcessResult killed = RunAndWaitCommand("/bin/sh", {"-c", "kill -XFSZ $$; exit 3"}, {}, folder);
    EXPECT_TRUE(killed.started);
    EXPECT_NE(killed.exitCode, 3) << "SIGXFSZ was ignored";
    EXPECT_FALSE(killed.Ok());
    const plat::ProcessResult masked = RunAndWaitCommand(
        "/bin/sh", {"-c", "while read k v; do [ \"$k\" = SigIgn: ] && echo \"$v\"; done < /proc/$$/status; true"},
        (root_ / "mask.txt").string(), folder);
    ASSERT_TRUE(masked.Ok()) << masked.error;
    const unsigned long long mask = std::stoull(Read("mask.txt"), nullptr, 16);
    for (const int signal : plat::kSignalsIgnoredHere)
      EXPECT_EQ(mask & (1ull << (signal - 1)), 0u) << "signal " << signal << " is still ignored";
  }
}
