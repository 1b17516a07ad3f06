// A signal this process ignores (a file-size limit is an error here, not the end of the program)
// would stay ignored in every program we start: each start, waited for or on its own, in a folder
// by name or held, gives the program the default of each of them.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;

namespace {

// The signals ignored here while a test runs (the start-up does the same for SIGXFSZ), as they were
// after it.
class IgnoredHere {
 public:
  IgnoredHere() {
    for (size_t i = 0; i < std::size(plat::kSignalsIgnoredHere); ++i) {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      ::sigemptyset(&ignore.sa_mask);
      ::sigaction(plat::kSignalsIgnoredHere[i], &ignore, &kept_[i]);
    }
  }
  ~IgnoredHere() {
    for (size_t i = 0; i < std::size(plat::kSignalsIgnoredHere); ++i)
      ::sigaction(plat::kSignalsIgnoredHere[i], &kept_[i], nullptr);
  }
  IgnoredHere(const IgnoredHere&) = delete;
  IgnoredHere& operator=(const IgnoredHere&) = delete;

 private:
  struct sigaction kept_[std::size(plat::kSignalsIgnoredHere)] = {};
};

// The shell's arguments that write its own mask of ignored signals ("SigIgn" in /proc) into the
// file named by the next argument, whole or not at all.
std::vector<std::string> WritesItsMask(const fs::path& file) {
  return {
      "-c",
      "while read k v; do [ \"$k\" = SigIgn: ] && printf '%s' \"$v\" > \"$1.part\"; done < /proc/$$/status; "
      "mv \"$1.part\" \"$1\"",
      "sh", file.string()};
}

// The signals of ours that the mask in `file` has ignored, by name.
std::string StillIgnored(const fs::path& file) {
  const std::string text = ReadFile(file);
  if (text.empty()) return "(no mask written)";
  const unsigned long long mask = std::stoull(text, nullptr, 16);
  std::string ignored;
  for (const int signal : plat::kSignalsIgnoredHere)
    if (mask & (1ull << (signal - 1))) ignored += std::string(::sigabbrev_np(signal)) + " ";
  return ignored;
}

}  // namespace

TEST(ProcessSignals, EveryStartGivesTheProgramTheDefaultOfTheSignalsIgnoredHere) {
  ScratchDir dir;
  IgnoredHere ignored;
  const plat::FolderHandle held(dir.path());
  ASSERT_TRUE(held.IsOpen()) << held.Error();

  // Waited for: in the current folder, in a folder by name, in a held one.
  struct Row {
    const char* what;
    plat::WorkFolder folder;
  };
  const Row rows[] = {{"the current folder", {}}, {"a folder by name", dir.path()}, {"a held folder", held}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path mask = dir / ("mask" + std::to_string(n++));
    const plat::ProcessResult r = plat::RunProgram("/bin/sh", WritesItsMask(mask), row.folder, 60000);
    ASSERT_TRUE(r.Ok()) << r.error;
    EXPECT_EQ(StillIgnored(mask), "");
  }

  // A program that sends itself SIGXFSZ ends by it, as it would started from a shell.
  const plat::ProcessResult killed = plat::RunProgram("/bin/sh", {"-c", "kill -XFSZ $$; exit 3"}, {}, 60000);
  EXPECT_TRUE(killed.finished);
  EXPECT_NE(killed.exitCode, 3) << "SIGXFSZ was ignored";
  EXPECT_FALSE(killed.Ok());

  // On its own: in a folder by name and in a held one. The program writes its mask when it runs,
  // after the start has returned: waited for, within a bound far above what it needs.
  for (const Row& row : {rows[1], rows[2]}) {
    SCOPED_TRACE(row.what);
    const fs::path mask = dir / ("mask" + std::to_string(n++));
    std::string error;
    ASSERT_TRUE(plat::StartProgram("sh", WritesItsMask(mask), row.folder, &error)) << error;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(mask) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(StillIgnored(mask), "");
  }
}

// The program started on its own runs in its folder, the held one entered by its descriptor; a
// program that cannot be started, or a folder that cannot be entered, is a failure told.
TEST(ProcessSignals, AProgramStartedOnItsOwnRunsInItsFolderOrIsToldAsNotStarted) {
  ScratchDir root, outside;
  fs::create_directories(root / "work");
  const plat::FolderHandle held(root / "work");
  ASSERT_TRUE(held.IsOpen()) << held.Error();
  // The folder swapped for a link out before the start: the program still runs in the held one.
  fs::rename(root / "work", root / "moved");
  fs::create_directory_symlink(outside.path(), root / "work");
  std::string error;
  ASSERT_TRUE(
      plat::StartProgram("/bin/sh", {"-c", "echo ran > ran.part && mv ran.part ran.txt"}, held, &error))
      << error;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(root / "moved" / "ran.txt") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(ReadFile(root / "moved" / "ran.txt"), "ran\n");
  EXPECT_TRUE(fs::is_empty(outside.path()));

  struct Row {
    const char* what;
    std::string program;
    plat::WorkFolder folder;
  };
  const Row rows[] = {
      {"no such program", "/nonexistent/program", {}},
      {"no such program on PATH", "no-such-program-here", {}},
      {"not a program", (root / "moved" / "ran.txt").string(), {}},
      {"no such folder", "/bin/true", root / "nowhere"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    error.clear();
    EXPECT_FALSE(plat::StartProgram(row.program, {}, row.folder, &error));
    EXPECT_FALSE(error.empty());
  }
}

// This process's own disposition of SIGXFSZ (set as it starts, see platform/Checkedfs.cpp) is a
// handler, not "ignore": a program started around our hook, as Qt starts the desktop's opener for
// a document or a page, gets it at its default all the same; and a write past the file-size limit
// still fails here instead of ending the program.
TEST(ProcessSignals, TheFileSizeSignalIsHandledHereSoNoStartKeepsItIgnored) {
  struct sigaction now = {};
  ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
  EXPECT_NE(now.sa_handler, SIG_IGN);
  EXPECT_NE(now.sa_handler, SIG_DFL);

  ScratchDir dir;
  const fs::path mask = dir / "mask";
  // A plain fork and exec, with no hook of ours between them.
  const std::vector<std::string> args = WritesItsMask(mask);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl("/bin/sh", "sh", args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = ReadFile(mask);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(std::stoull(text, nullptr, 16) & (1ull << (SIGXFSZ - 1)), 0u) << "SIGXFSZ stays ignored in " << text;
}
