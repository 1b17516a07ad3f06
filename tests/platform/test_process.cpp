// Programs run from an argument vector, their exit code checked.
#include <gtest/gtest.h>

#include <cstdlib>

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
