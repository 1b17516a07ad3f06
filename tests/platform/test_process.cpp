// Programs run from an argument vector, their exit code checked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(Process, ArgumentsReachTheProgramUntouched) {
  ScratchDir dir;
  // Blanks, quotes, semicolons and "$(...)" stay plain text: no shell ever reads them.
  std::vector<std::string> args = {
      "-c", "printf '%s|' \"$@\" > out.txt", "sh", "a b", "\"q\"", "x;rm -rf /", "$(id)"};
  plat::ProcessResult r = plat::RunProgram("/bin/sh", args, dir.path());
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(ReadFile(dir / "out.txt"), "a b|\"q\"|x;rm -rf /|$(id)|");
}

TEST(Process, FailuresAreReported) {
  plat::ProcessResult exit3 = plat::RunProgram("/bin/sh", {"-c", "exit 3"});
  EXPECT_TRUE(exit3.started);
  EXPECT_FALSE(exit3.Ok());
  EXPECT_EQ(exit3.exitCode, 3);
  EXPECT_EQ(exit3.error, "Program /bin/sh zakończył pracę z kodem 3"_cp);

  plat::ProcessResult missing = plat::RunProgram("/nonexistent/program", {});
  EXPECT_FALSE(missing.started);
  EXPECT_EQ(missing.error,
            "Program /nonexistent/program nie daje się uruchomić (brak pliku albo uprawnień)"_cp);

  plat::ProcessResult slow = plat::RunProgram("/bin/sleep", {"5"}, {}, 100);
  EXPECT_FALSE(slow.finished);
  EXPECT_FALSE(slow.Ok());
  EXPECT_EQ(slow.error, "Program /bin/sleep nie zakończył pracy w wyznaczonym czasie"_cp);
}

TEST(Process, AFailureCarriesTheFirstLinesOfTheErrorOutput) {
  // 7-Zip tells why it failed on its error output; the exit code alone says nothing to a user.
  plat::ProcessResult r = plat::RunProgram(
      "/bin/sh", {"-c", "echo 'ERROR: paczka.7z' >&2; echo >&2; echo '  Can not open the file as archive  ' >&2;"
                        " i=0; while [ $i -lt 5000 ]; do echo \"junk line $i\" >&2; i=$((i+1)); done; exit 2"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.error.rfind("Program /bin/sh zakończył pracę z kodem 2: ERROR: paczka.7z / "
                          "Can not open the file as archive / junk line 0"_cp, 0), 0u) << r.error;
  EXPECT_LT(r.error.size(), 400u) << r.error;
  // A clean run says nothing, and output on the error channel of a run that succeeds is no failure.
  plat::ProcessResult ok = plat::RunProgram("/bin/sh", {"-c", "echo warning >&2"});
  EXPECT_TRUE(ok.Ok());
  EXPECT_EQ(ok.error, "");
}

TEST(Process, SevenZipComesFromTheSettingOrPath) {
  ScratchDir dir;
  WriteFile(dir / "bin" / "7za", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(dir / "bin" / "7za", std::filesystem::perms::owner_all);
  WriteFile(dir / "plain", "not executable");
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir / "bin").c_str(), 1);
  EXPECT_EQ(plat::Find7ZipExecutable(), (dir / "bin" / "7za").string());
  EXPECT_EQ(plat::Find7ZipExecutable((dir / "plain").string()), (dir / "bin" / "7za").string());
  ::setenv("PATH", (dir / "none").c_str(), 1);
  EXPECT_EQ(plat::Find7ZipExecutable(), "");
  // An empty or relative PATH element names the working folder, where unpacked add-ons lie.
  testing_support::WorkingDir cwd(dir / "bin");
  for (const char* path : {":", "/nonexistent::", "."}) {
    ::setenv("PATH", path, 1);
    EXPECT_EQ(plat::Find7ZipExecutable(), "") << path;
    EXPECT_EQ(plat::FindOnPath("7za"), "") << path;
  }
  ::setenv("PATH", oldPath.c_str(), 1);
}

// The output reaches the file named for it through the pipe and the checked atomic writer: in a
// root with a link planted on the way (a folder link out, a dangling file link, a link to an
// outside file) the program is not run and the refusal is told; nothing outside changes. A file
// of the root gets all of the output; a program that is stopped leaves the old file.
TEST(Process, OutputReachesAFileOfTheRootOnlyThroughTheCheck) {
  namespace fs = std::filesystem;
  ScratchDir root, outside;
  WriteFile(outside / "kept.txt", "outside");
  testing_support::WorkingDir cwd(root.path());
  fs::create_directory_symlink(outside.path(), root / "out");
  fs::create_directories(root / "in");
  fs::create_symlink(outside / "none.txt", root / "in" / "dangling.txt");
  fs::create_symlink(outside / "kept.txt", root / "in" / "kept.txt");
  for (const char* name : {"out/listing.txt", "out/kept.txt", "in/dangling.txt", "in/kept.txt"}) {
    SCOPED_TRACE(name);
    plat::ProcessResult r = plat::RunProgram("/bin/sh", {"-c", "echo ran > ran.txt; echo listing"}, root.path(), 10000,
                                             root / name);
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.Ok());
    EXPECT_NE(r.error.find("odnośnik prowadzi poza folder symulatora"_cp), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(root / "ran.txt"));
  }
  EXPECT_EQ(ReadFile(outside / "kept.txt"), "outside");
  EXPECT_FALSE(fs::exists(outside / "none.txt"));
  EXPECT_FALSE(fs::exists(outside / "listing.txt"));

  // Inside: every byte, however much the program says.
  plat::ProcessResult r = plat::RunProgram(
      "/bin/sh", {"-c", "i=0; while [ $i -lt 20000 ]; do echo \"wiersz $i ......................\"; i=$((i+1)); done"},
      {}, 60000, root / "in" / "info.txt");
  ASSERT_TRUE(r.Ok()) << r.error;
  const std::string text = ReadFile(root / "in" / "info.txt");
  EXPECT_EQ(text.rfind("wiersz 0 ", 0), 0u);
  EXPECT_NE(text.find("wiersz 19999 ......................\n"), std::string::npos);
  size_t expected = 0;
  for (int i = 0; i < 20000; ++i) expected += 31 + std::to_string(i).size();
  EXPECT_EQ(text.size(), expected);
  // A program stopped for its time leaves the file as it was.
  r = plat::RunProgram("/bin/sh", {"-c", "echo nowy; sleep 30"}, {}, 200, root / "in" / "info.txt");
  EXPECT_FALSE(r.Ok());
  EXPECT_EQ(ReadFile(root / "in" / "info.txt"), text);
}

// The output file's place taken by a folder, a FIFO or a file link into the root: a folder refuses
// the output before the program runs; a FIFO is replaced, never waited on; a link that stays in
// the root carries the output to its file.
TEST(Process, TheOutputsPlaceTakenByAFolderOrAFifoIsToldBeforeTheProgramRuns) {
  namespace fs = std::filesystem;
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  fs::create_directories(root / "download" / "info.txt");
  plat::ProcessResult r =
      plat::RunProgram("/bin/sh", {"-c", "echo ran > ran.txt; echo listing"}, root.path(), 10000,
                       root / "download" / "info.txt");
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.Ok());
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(fs::exists(root / "ran.txt"));
  EXPECT_TRUE(fs::is_directory(root / "download" / "info.txt"));
  ASSERT_EQ(::mkfifo((root / "download" / "fifo.txt").c_str(), 0644), 0);
  r = plat::RunProgram("/bin/sh", {"-c", "echo listing"}, root.path(), 10000, root / "download" / "fifo.txt");
  EXPECT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(ReadFile(root / "download" / "fifo.txt"), "listing\n");
}

// A program that pours out far more than it should: every byte of its output reaches the file,
// and a flood of error output, of which only the start is told, is not gathered in memory.
TEST(Process, AVeryLargeOutputGoesToTheFileAndAFloodOfErrorsFillsNoMemory) {
  namespace fs = std::filesystem;
  ScratchDir root;
  testing_support::WorkingDir cwd(root.path());
  plat::ProcessResult r = plat::RunProgram("/bin/sh", {"-c", "head -c 100000000 /dev/zero"}, root.path(), 120000,
                                           root / "info.txt");
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(fs::file_size(root / "info.txt"), 100000000u);
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  r = plat::RunProgram("/bin/sh", {"-c", "echo pierwszy wiersz >&2; head -c 400000000 /dev/zero >&2; exit 3"},
                       root.path(), 120000, root / "info.txt");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.error.find("pierwszy wiersz"), std::string::npos) << r.error.substr(0, 200);
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kB more at the peak";
}

// A program runs in a folder held open: it enters the very folder that was opened and checked, by
// its descriptor, so a folder renamed and replaced by a link out of the root before the start gets
// nothing written outside. What it wrote is found and removed through the descriptor, wherever the
// folder went; a folder whose way leads out of the root is never held.
TEST(Process, AHeldFolderIsEnteredByItsDescriptorNotByItsName) {
  namespace fs = std::filesystem;
  ScratchDir root, outside;
  WriteFile(outside / "kept.txt", "outside");
  testing_support::WorkingDir cwd(root.path());
  fs::create_directories(root / "staging");
  const plat::FolderHandle held(root / "staging");
  ASSERT_TRUE(held.IsOpen()) << held.Error();
  EXPECT_TRUE(held.IsAt(root / "staging"));
  // Another program swaps the folder for a link out of the root, right before the start.
  fs::rename(root / "staging", root / "moved");
  fs::create_directory_symlink(outside.path(), root / "staging");
  const plat::ProcessResult r =
      plat::RunProgram("/bin/sh", {"-c", "mkdir d && echo ran > d/ran.txt && pwd -P"}, held, 10000);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_EQ(ReadFile(root / "moved" / "d" / "ran.txt"), "ran\n");
  EXPECT_FALSE(fs::exists(outside / "d"));
  EXPECT_FALSE(held.IsAt(root / "staging"));
  EXPECT_TRUE(held.IsAt(root / "moved"));
  std::error_code ec;
  EXPECT_EQ(held.RemoveContents(ec), 2u);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(fs::is_empty(root / "moved"));
  EXPECT_EQ(ReadFile(outside / "kept.txt"), "outside");
  // The name as it is now leads out of the root: not held, and the reason told.
  const plat::FolderHandle refused(root / "staging");
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_NE(refused.Error().find("poza folder symulatora"_cp), std::string::npos) << refused.Error();
  // The root itself is held as well.
  const plat::FolderHandle rootHeld(root.path());
  ASSERT_TRUE(rootHeld.IsOpen()) << rootHeld.Error();
  EXPECT_TRUE(plat::RunProgram("/bin/sh", {"-c", "echo r > r.txt"}, rootHeld, 10000).Ok());
  EXPECT_EQ(ReadFile(root / "r.txt"), "r\n");
}
