#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "common/Files.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(Files, DateTimeSetAndReadBackOnTheTwoSecondGrid) {
  ScratchDir dir;
  WriteFile(dir / "f.txt", "abc");
  double when = plat::EncodeDateTime({2021, 3, 4, 10, 20, 31, 0});
  ASSERT_TRUE(SetFileDateTime(dir / "f.txt", when));
  double back = GetFileDateTime(dir / "f.txt");
  EXPECT_LE(std::fabs(back - when) * 86400, 2.0);
  EXPECT_EQ(GetFileDateTime(dir / "missing.txt"), 0.0);
  uint32_t dos = 0;
  EXPECT_EQ(GetFileSizeAndTime(dir / "f.txt", dos), 3);
  EXPECT_EQ(plat::DateTimeFromDos(dos), back);
}

TEST(Files, SizesAreSixtyFourBitAndMissingIsNotZero) {
  ScratchDir dir;
  WriteFile(dir / "Data.BIN", "12345");
  EXPECT_EQ(GetFileSize(dir / "Data.BIN"), 5);
  EXPECT_EQ(GetFileSize(dir / "*.bin"), 5);   // wildcards match without case
  EXPECT_EQ(GetFileSize(dir / "nothing.*"), -1);
  EXPECT_EQ(GetFileSize(dir / "missing"), -1);
  EXPECT_EQ(GetFileSize(dir.path()), 0);      // a folder
  // A sparse file past 4 GiB must not read as 0 or as its low 32 bits.
  auto big = dir / "big.bin";
  {
    FILE* f = std::fopen(big.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, (off_t(1) << 32) + 9, SEEK_SET), 0);
    std::fputc('x', f);
    std::fclose(f);
  }
  EXPECT_EQ(GetFileSize(big), (int64_t(1) << 32) + 10);
}

TEST(Files, ForceDirsCreatesParentsFirst) {
  ScratchDir dir;
  ForceDirs(dir / "a" / "b" / "c" / "file.txt", false);
  EXPECT_TRUE(DirExists(dir / "a" / "b" / "c"));
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "c" / "file.txt"));
  ForceDirs(dir / "a" / "b" / "c" / "file.txt", true);
  EXPECT_TRUE(DirExists(dir / "a" / "b" / "c" / "file.txt"));
  WriteFile(dir / "plain", "x");
  EXPECT_FALSE(DirExists(dir / "plain"));
  EXPECT_FALSE(DirExists(dir / "none"));
  ForceDirs(dir / "plain" / "sub", true);  // fails quietly under a file
  EXPECT_FALSE(DirExists(dir / "plain" / "sub"));
}

// A package folder of the root may hold a link planted by a download or an archive: the archive's
// date goes to a file beneath the root, never through a link to a file elsewhere.
TEST(Files, DateTimeIsNeverSetThroughALinkLeadingOutOfTheRoot) {
  ScratchDir root, outside;
  testing_support::WorkingDir cwd(root.path());
  WriteFile(outside / "archive.7z", "7z");
  struct stat before {};
  ASSERT_EQ(::stat((outside / "archive.7z").c_str(), &before), 0);
  std::filesystem::create_directories(root / "paczki");
  std::filesystem::create_symlink(outside / "archive.7z", root / "paczki" / "a.7z");
  std::filesystem::create_directory_symlink(outside.path(), root / "paczki" / "out");
  const double when = plat::EncodeDateTime({2021, 3, 4, 10, 20, 30, 0});
  EXPECT_FALSE(SetFileDateTime(root / "paczki" / "a.7z", when));
  EXPECT_FALSE(SetFileDateTime(root / "paczki" / "out" / "archive.7z", when));
  struct stat after {};
  ASSERT_EQ(::stat((outside / "archive.7z").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // A link that stays inside the root carries the date to its file.
  WriteFile(root / "real.7z", "7z");
  std::filesystem::create_symlink("../real.7z", root / "paczki" / "b.7z");
  EXPECT_TRUE(SetFileDateTime(root / "paczki" / "b.7z", when));
  EXPECT_LE(std::fabs(GetFileDateTime(root / "real.7z") - when) * 86400, 2.0);
}
