#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileIo.h"
#include "support/TestSupport.h"

using namespace plat;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

TEST(FileIo, ReadsWholeFilesAndReportsFailures) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", std::string("x\0y", 3));
  std::string out, err;
  ASSERT_TRUE(ReadWholeFile(dir / "a.txt", out, &err));
  EXPECT_EQ(out, std::string("x\0y", 3));
  EXPECT_FALSE(ReadWholeFile(dir / "missing", out, &err));
  EXPECT_NE(err.find("missing"), std::string::npos);
  EXPECT_FALSE(ReadWholeFile(dir.path(), out, &err));  // a folder
  EXPECT_FALSE(ReadWholeFile(dir / "a.txt", out, &err, 2));  // over the limit
}

TEST(FileIo, AtomicWriteReplacesAndKeepsNoTemporaryFiles) {
  ScratchDir dir;
  WriteFile(dir / "f.ini", "old");
  ::chmod((dir / "f.ini").c_str(), 0640);
  std::string err;
  ASSERT_TRUE(WriteFileAtomic(dir / "f.ini", "new contents", &err)) << err;
  EXPECT_EQ(ReadFile(dir / "f.ini"), "new contents");
  struct stat st;
  ASSERT_EQ(::stat((dir / "f.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}

TEST(FileIo, FailedWriteKeepsTheOldFile) {
  if (::geteuid() == 0) {
    // root writes into read-only folders; a missing folder still fails.
    ScratchDir dir;
    std::string err;
    EXPECT_FALSE(WriteFileAtomic(dir / "nofolder" / "f.txt", "x", &err));
    EXPECT_FALSE(err.empty());
    return;
  }
  ScratchDir dir;
  WriteFile(dir / "f.txt", "old");
  ::chmod(dir.path().c_str(), 0555);
  std::string err;
  EXPECT_FALSE(WriteFileAtomic(dir / "f.txt", "new", &err));
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(ReadFile(dir / "f.txt"), "old");
}

TEST(FileIo, StreamingWriterAbortsUncommitted) {
  ScratchDir dir;
  WriteFile(dir / "big.bin", "old");
  {
    AtomicFileWriter w(dir / "big.bin");
    ASSERT_TRUE(w.IsOpen());
    std::string chunk(300000, 'z');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.Write(chunk));
    // destroyed without Commit
  }
  EXPECT_EQ(ReadFile(dir / "big.bin"), "old");
  {
    AtomicFileWriter w(dir / "big.bin");
    std::string chunk(300000, 'z');
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.Write(chunk));
    ASSERT_TRUE(w.Commit()) << w.Error();
  }
  EXPECT_EQ(ReadFile(dir / "big.bin").size(), 3000000u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1);
}
