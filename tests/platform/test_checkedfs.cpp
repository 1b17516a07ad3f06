// The checked file functions: inside the root every change is made beneath a handle on the root,
// so a link leading out is refused by the kernel; links that stay inside and the user's own places
// outside the root keep working.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/FileIo.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

class CheckedFs : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<ScratchDir>();
    outside_ = std::make_unique<ScratchDir>();
    cwd_ = std::make_unique<testing_support::WorkingDir>(root_->path());
    WriteFile(outside_->path() / "kept.txt", "outside");
    fs::create_directory_symlink(outside_->path(), R() / "out");      // a folder link leading out
    fs::create_symlink(outside_->path() / "kept.txt", R() / "out.txt");  // a file link leading out
  }
  void TearDown() override { cwd_.reset(); }
  const fs::path& R() const { return root_->path(); }
  // The outside folder as the test left it: only kept.txt, unchanged.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadFile(outside_->path() / "kept.txt"), "outside");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(outside_->path())) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  std::unique_ptr<ScratchDir> root_, outside_;
  std::unique_ptr<testing_support::WorkingDir> cwd_;
};

}  // namespace

TEST_F(CheckedFs, EveryFunctionRefusesALinkLeadingOutOfTheRoot) {
  WriteFile(outside_->path() / "sub" / "x.txt", "x");  // something behind the link to act on
  struct Row {
    const char* what;
    std::function<bool(std::error_code&)> act;  // true when it says it acted
  };
  const std::vector<Row> rows = {
      {"replace through a folder link",
       [&](std::error_code& ec) {
         const int fd = plat::OpenForWriting(R() / "out" / "new.txt", plat::OpenFor::kReplace, ec);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"replace through a file link",
       [&](std::error_code& ec) {
         const int fd = plat::OpenForWriting("out.txt", plat::OpenFor::kReplace, ec);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"update through a file link",
       [&](std::error_code& ec) {
         const int fd = plat::OpenForWriting(R() / "out.txt", plat::OpenFor::kUpdate, ec);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       }},
      {"append through a file link", [&](std::error_code& ec) { return plat::AppendToFile(R() / "out.txt", "y", ec); }},
      {"append through a folder link",
       [&](std::error_code& ec) { return plat::AppendToFile(R() / "out" / "kept.txt", "y", ec); }},
      {"folders made through a folder link",
       [&](std::error_code& ec) { return plat::MakeFolders(R() / "out" / "a" / "b", ec); }},
      {"one folder made through a folder link",
       [&](std::error_code& ec) { return plat::MakeFolder(R() / "out" / "a", ec); }},
      {"a move into a linked folder",
       [&](std::error_code& ec) {
         WriteFile(R() / "mine.txt", "mine");
         return plat::MovePath(R() / "mine.txt", R() / "out" / "mine.txt", ec);
       }},
      {"a move out of a linked folder",
       [&](std::error_code& ec) { return plat::MovePath(R() / "out" / "kept.txt", R() / "taken.txt", ec); }},
      {"a copy into a linked folder",
       [&](std::error_code& ec) {
         WriteFile(R() / "mine.txt", "mine");
         return plat::CopyFileTo(R() / "mine.txt", R() / "out" / "copy.txt", ec);
       }},
      {"a delete behind a folder link",
       [&](std::error_code& ec) { return plat::RemovePath(R() / "out" / "kept.txt", ec); }},
      {"a tree deleted behind a folder link",
       [&](std::error_code& ec) { return plat::RemoveTree(R() / "out" / "sub", ec) > 0; }},
      {"the atomic writer through a folder link",
       [&](std::error_code& ec) {
         plat::AtomicFileWriter w(R() / "out" / "kept.txt");
         const bool ok = w.Write("x") && w.Commit();
         ec = w.ErrorCode();
         EXPECT_NE(w.Error().find("poza folder"), std::string::npos) << w.Error();
         return ok;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::error_code ec;
    EXPECT_FALSE(row.act(ec));
    EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
    EXPECT_NE(plat::CheckedErrorText(ec).find("poza folder"), std::string::npos);
    EXPECT_EQ(ReadFile(outside_->path() / "kept.txt"), "outside");
    EXPECT_EQ(ReadFile(outside_->path() / "sub" / "x.txt"), "x");
  }
  fs::remove_all(outside_->path() / "sub");
  ExpectOutsideUntouched();
}

// A link is an entry of the root like any other: deleted, moved or replaced as a link, never
// followed out.
TEST_F(CheckedFs, LinksAreRemovedAndReplacedAsLinks) {
  std::error_code ec;
  WriteFile(R() / "tree" / "a.txt", "a");
  fs::create_directory_symlink(outside_->path(), R() / "tree" / "link");
  fs::create_symlink(outside_->path() / "kept.txt", R() / "tree" / "file");
  EXPECT_EQ(plat::RemoveTree(R() / "tree", ec), 4u);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(R() / "tree"));
  EXPECT_TRUE(plat::RemovePath(R() / "out.txt", ec));
  EXPECT_FALSE(fs::exists(fs::symlink_status(R() / "out.txt")));
  WriteFile(R() / "log", "full");
  EXPECT_TRUE(plat::MovePath(R() / "log", R() / "out", ec)) << ec.message();  // the folder link replaced
  EXPECT_EQ(ReadFile(R() / "out"), "full");
  EXPECT_FALSE(plat::RemovePath(R() / "missing", ec));
  EXPECT_FALSE(ec);
  ExpectOutsideUntouched();
}

TEST_F(CheckedFs, LinksInsideTheRootAndTheUsersOwnPlacesStayWritable) {
  std::error_code ec;
  fs::create_directories(R() / "real");
  fs::create_directory_symlink(R() / "real", R() / "absolute");  // an absolute link that stays inside
  fs::create_directory_symlink("real", R() / "relative");
  fs::create_directories(R() / "deep" / "er");
  fs::create_directory_symlink("../../real", R() / "deep" / "er" / "up");
  for (const char* via : {"absolute", "relative", "deep/er/up"}) {
    SCOPED_TRACE(via);
    const fs::path dir = R() / via;
    EXPECT_TRUE(plat::MakeFolders(dir / "n" / "m", ec)) << ec.message();
    EXPECT_TRUE(plat::AppendToFile(dir / "n" / "m" / "a.txt", "a", ec)) << ec.message();
    EXPECT_TRUE(plat::WriteFileAtomic(dir / "w.txt", "w"));
    EXPECT_TRUE(plat::CopyFileTo(dir / "w.txt", dir / "c.txt", ec)) << ec.message();
    EXPECT_TRUE(plat::MovePath(dir / "c.txt", R() / "moved.txt", ec)) << ec.message();
    EXPECT_EQ(plat::RemoveTree(dir / "n", ec), 3u) << ec.message();
    EXPECT_TRUE(plat::RemovePath(R() / "moved.txt", ec)) << ec.message();
    EXPECT_EQ(ReadFile(R() / "real" / "w.txt"), "w");
  }
  // A file link inside the root is written through to its target.
  fs::create_symlink("real/w.txt", R() / "alias.txt");
  EXPECT_TRUE(plat::AppendToFile(R() / "alias.txt", "+", ec)) << ec.message();
  EXPECT_TRUE(plat::WriteFileAtomic(R() / "alias.txt", "new"));
  EXPECT_TRUE(fs::is_symlink(R() / "alias.txt"));
  EXPECT_EQ(ReadFile(R() / "real" / "w.txt"), "new");
  // A place the user chose outside the root, through its own links too.
  ScratchDir chosen;
  fs::create_directory_symlink(outside_->path(), chosen / "link");
  EXPECT_TRUE(plat::MakeFolders(chosen / "a" / "b", ec)) << ec.message();
  EXPECT_TRUE(plat::WriteFileAtomic(chosen / "a" / "b" / "x.txt", "x"));
  EXPECT_TRUE(plat::AppendToFile(chosen / "link" / "kept.txt", "+", ec)) << ec.message();
  EXPECT_EQ(ReadFile(outside_->path() / "kept.txt"), "outside+");
  EXPECT_EQ(plat::RemoveTree(chosen / "a", ec), 3u);
}

// Making a folder that is already there answers as std::filesystem does; a file in the way is an
// error; a new file made exclusively never replaces one.
TEST_F(CheckedFs, FoldersAndNewFilesAnswerAsTheSystemDoes) {
  std::error_code ec;
  EXPECT_TRUE(plat::MakeFolder(R() / "a", ec));
  EXPECT_FALSE(plat::MakeFolder(R() / "a", ec));
  EXPECT_FALSE(ec);
  EXPECT_TRUE(plat::MakeFolders(R() / "a", ec));
  WriteFile(R() / "file", "f");
  EXPECT_FALSE(plat::MakeFolders(R() / "file" / "sub", ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(plat::MakeFolder(R() / "file", ec));
  EXPECT_TRUE(ec);
  EXPECT_LT(plat::OpenForWriting(R() / "file", plat::OpenFor::kCreateNew, ec), 0);
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(ReadFile(R() / "file"), "f");
  WriteFile(R() / "other", "o");
  EXPECT_FALSE(plat::MovePath(R() / "other", R() / "file", ec, false));
  EXPECT_EQ(ReadFile(R() / "file"), "f");
  EXPECT_FALSE(plat::MovePath(R(), R() / "x", ec));  // the root itself is no entry to move
}

// No gap between the check and the write: a folder swapped for a link leading out while a save is
// under way cannot carry the save out; it lands in the folder that was checked.
TEST_F(CheckedFs, AFolderSwappedForALinkMeanwhileCannotCarryTheWriteOut) {
  fs::create_directories(R() / "scenery");
  plat::AtomicFileWriter w(R() / "scenery" / "a.scn");
  ASSERT_TRUE(w.IsOpen()) << w.Error();
  EXPECT_TRUE(w.Write("node"));
  fs::rename(R() / "scenery", R() / "scenery.old");
  fs::create_directory_symlink(outside_->path(), R() / "scenery");
  EXPECT_TRUE(w.Commit()) << w.Error();
  EXPECT_EQ(ReadFile(R() / "scenery.old" / "a.scn"), "node");
  ExpectOutsideUntouched();
}
