// What a replacing write takes over from the file it replaces: the permission bits, never the
// set-id bits (the old file may be another user's, or a file elsewhere hard-linked into the root).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

// A link swapped in for the file while it is replaced lends the new file nothing of what it leads
// to: a second thread exchanges the file's name, again and again, with a link to a file outside the
// root of its own mode (and once a write has replaced the link, keeps the file aside and puts a new
// link in place). Every file the writes made, wherever the exchanges left it, has the mode of the
// file it replaced or of a new file, never the outside file's. Bounded in rounds and time.
TEST_F(ReplaceSetId, ALinkSwappedInMeanwhileLendsTheNewFileNothing) {
  WriteFile(O() / "kept.txt", "outside");
  ASSERT_EQ(::chmod((O() / "kept.txt").c_str(), 0604), 0);
  const mode_t mask = ::umask(022);
  WriteFile(R() / "data.txt", "old");
  ASSERT_EQ(::chmod((R() / "data.txt").c_str(), 0644), 0);
  fs::create_directories(R() / "kept");
  const std::string a = (R() / "data.txt").string(), b = (R() / "alt").string(), out = (O() / "kept.txt").string();
  ASSERT_EQ(::symlink(out.c_str(), b.c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int n = 0; !stop; ++n) {
      (void)::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      struct stat sa {}, sb {};
      if (n % 64 == 0 && ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && !S_ISLNK(sa.st_mode) &&
          !S_ISLNK(sb.st_mode)) {
        const std::string aside = (R() / "kept" / std::to_string(n)).string();
        if (::rename(b.c_str(), aside.c_str()) == 0) (void)::symlink(out.c_str(), b.c_str());
      }
    }
  });
  int written = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int round = 0; round < 2000 && std::chrono::steady_clock::now() < until; ++round)
    if (plat::WriteFileAtomic(R() / "data.txt", "new")) ++written;
  stop = true;
  swapper.join();
  ::umask(mask);
  EXPECT_GT(written, 0);
  int lent = 0;
  std::string first;
  for (const auto& e : fs::recursive_directory_iterator(R())) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0644 && lent++ == 0)
      first = e.path().filename().string() + " has mode 0" + std::to_string((st.st_mode >> 6 & 7) * 100 +
                                                                            (st.st_mode >> 3 & 7) * 10 + (st.st_mode & 7));
  }
  EXPECT_EQ(lent, 0) << first;
  EXPECT_EQ(ReadFile(O() / "kept.txt"), "outside");
  EXPECT_EQ(SetIdModeOf(O() / "kept.txt"), 0604u);
}
