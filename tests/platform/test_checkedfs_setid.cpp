// What a replacing write takes over from the file it replaces: the permission bits, never the
// set-id bits (the old file may be another user's, or a file elsewhere hard-linked into the root).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Checkedfs.h"
#include "platform/FileIo.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

mode_t SetIdModeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ReplaceSetId : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<ScratchDir>();
    outside_ = std::make_unique<ScratchDir>();
    cwd_ = std::make_unique<testing_support::WorkingDir>(root_->path());
  }
  void TearDown() override { cwd_.reset(); }
  const fs::path& R() const { return root_->path(); }
  const fs::path& O() const { return outside_->path(); }
  std::unique_ptr<ScratchDir> root_, outside_;
  std::unique_ptr<testing_support::WorkingDir> cwd_;
};

}  // namespace

// The permission bits go over to the new file; the set-id bits never do, whichever way the file is
// replaced: the atomic write over a file of the root, the checked replace of a file hard-linked in
// from outside (whose mode is the outside file's), a copy over a file.
TEST_F(ReplaceSetId, AReplaceNeverCarriesSetIdBitsOver) {
  WriteFile(R() / "run.txt", "old");
  ASSERT_EQ(::chmod((R() / "run.txt").c_str(), 06755), 0);
  EXPECT_TRUE(plat::WriteFileAtomic(R() / "run.txt", "new"));
  EXPECT_EQ(ReadFile(R() / "run.txt"), "new");
  EXPECT_EQ(SetIdModeOf(R() / "run.txt"), 0755u);

  WriteFile(O() / "tool", "outside");
  ASSERT_EQ(::chmod((O() / "tool").c_str(), 04750), 0);
  fs::create_hard_link(O() / "tool", R() / "hard.txt");
  std::error_code ec;
  const int fd = plat::OpenForWriting(R() / "hard.txt", plat::OpenFor::kReplace, ec);
  ASSERT_GE(fd, 0) << ec.message();
  EXPECT_EQ(::write(fd, "mine", 4), 4);
  ::close(fd);
  EXPECT_EQ(ReadFile(R() / "hard.txt"), "mine");
  EXPECT_EQ(SetIdModeOf(R() / "hard.txt"), 0750u);
  EXPECT_EQ(ReadFile(O() / "tool"), "outside");
  EXPECT_EQ(SetIdModeOf(O() / "tool"), 04750u);

  WriteFile(R() / "source.txt", "copied");
  WriteFile(R() / "copy.txt", "old");
  ASSERT_EQ(::chmod((R() / "copy.txt").c_str(), 02775), 0);
  EXPECT_TRUE(plat::CopyFileTo(R() / "source.txt", R() / "copy.txt", ec)) << ec.message();
  EXPECT_EQ(ReadFile(R() / "copy.txt"), "copied");
  EXPECT_EQ(SetIdModeOf(R() / "copy.txt"), 0775u);
}
