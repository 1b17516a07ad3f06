// The checked file functions: inside the root every change is made beneath a handle on the root,
// so a link leading out is refused by the kernel; links that stay inside and the user's own places
// outside the root keep working.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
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
    keptTime_ = fs::last_write_time(outside_->path() / "kept.txt");
    keptMode_ = fs::status(outside_->path() / "kept.txt").permissions();
  }
  void TearDown() override { cwd_.reset(); }
  const fs::path& R() const { return root_->path(); }
  // The outside folder as the test left it: only kept.txt, unchanged.
  void ExpectOutsideUntouched() {
    ExpectKeptUntouched();
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(outside_->path())) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  // The outside file's bytes, time and mode as the test found them.
  void ExpectKeptUntouched() {
    EXPECT_EQ(ReadFile(outside_->path() / "kept.txt"), "outside");
    EXPECT_EQ(fs::last_write_time(outside_->path() / "kept.txt"), keptTime_);
    EXPECT_EQ(fs::status(outside_->path() / "kept.txt").permissions(), keptMode_);
  }
  std::unique_ptr<ScratchDir> root_, outside_;
  std::unique_ptr<testing_support::WorkingDir> cwd_;
  fs::file_time_type keptTime_;
  fs::perms keptMode_ = fs::perms::none;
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
      {"times through a file link",
       [&](std::error_code& ec) {
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         return plat::SetFileTimes(R() / "out.txt", times, ec);
       }},
      {"times behind a folder link",
       [&](std::error_code& ec) {
         const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
         return plat::SetFileTimes(R() / "out" / "kept.txt", times, ec);
       }},
      {"a mode through a file link",
       [&](std::error_code& ec) { return plat::SetFileMode(R() / "out.txt", 0111, ec, plat::ModeChange::kAdd); }},
      {"a mode behind a folder link",
       [&](std::error_code& ec) { return plat::SetFileMode(R() / "out" / "kept.txt", 0600, ec); }},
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
    ExpectKeptUntouched();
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

// The root reached by another name (a link to it, or to a folder of it, from the user's home; an
// absolute path in the settings) is the root: a link planted in it is refused all the same, and
// what stays inside is written.
TEST_F(CheckedFs, TheRootReachedThroughALinkIsStillTheRoot) {
  ScratchDir elsewhere;
  fs::create_directories(R() / "scenery");
  fs::create_directory_symlink(R(), elsewhere / "sim");                   // the root by another name
  fs::create_directory_symlink(R().parent_path(), elsewhere / "above");  // the folder above it
  fs::create_directory_symlink(R() / "scenery", elsewhere / "scen");      // a folder of the root
  fs::create_directory_symlink(outside_->path(), R() / "scenery" / "away");
  const std::vector<fs::path> outs = {elsewhere / "sim" / "out", elsewhere / "above" / R().filename() / "out",
                                      elsewhere / "scen" / "away"};
  for (const fs::path& out : outs) {
    SCOPED_TRACE(out.string());
    std::error_code ec;
    EXPECT_FALSE(plat::AppendToFile(out / "kept.txt", "y", ec));
    EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
    plat::AtomicFileWriter w(out / "kept.txt");
    EXPECT_FALSE(w.Write("x") && w.Commit());
    EXPECT_TRUE(plat::IsLinkOut(w.ErrorCode())) << w.Error();
    EXPECT_FALSE(plat::WriteFileAtomic(out / "new.txt", "x"));
    EXPECT_FALSE(plat::MakeFolders(out / "a" / "b", ec));
    EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
    EXPECT_FALSE(plat::MakeFolder(out / "a", ec));
    EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
    const int fd = plat::OpenForWriting(out / "new.txt", plat::OpenFor::kReplace, ec);
    if (fd >= 0) ::close(fd);
    EXPECT_LT(fd, 0);
    EXPECT_FALSE(plat::MovePath(R() / "scenery", out / "moved", ec));
    EXPECT_TRUE(fs::is_directory(R() / "scenery"));
  }
  std::error_code ec;
  EXPECT_FALSE(plat::AppendToFile(elsewhere / "sim" / "out.txt", "y", ec));
  EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
  ExpectOutsideUntouched();
  EXPECT_TRUE(plat::WriteFileAtomic(elsewhere / "sim" / "a.txt", "a"));
  EXPECT_TRUE(plat::AppendToFile(elsewhere / "scen" / "b.txt", "b", ec)) << ec.message();
  EXPECT_TRUE(plat::MakeFolders(elsewhere / "above" / R().filename() / "c" / "d", ec)) << ec.message();
  EXPECT_EQ(ReadFile(R() / "a.txt"), "a");
  EXPECT_EQ(ReadFile(R() / "scenery" / "b.txt"), "b");
  EXPECT_TRUE(fs::is_directory(R() / "c" / "d"));
}

// A relative link is read from the folder it really lies in, as the system reads it: through a
// linked folder, ".." climbs from the folder behind the link, not from the link's name.
TEST_F(CheckedFs, ARelativeLinkIsReadFromTheFolderItReallyLiesIn) {
  fs::create_directories(R() / "real" / "sub");
  fs::create_directory_symlink("real/sub", R() / "a");
  fs::create_symlink("../g.txt", R() / "real" / "sub" / "f.txt");
  fs::create_symlink("../../out.txt", R() / "real" / "sub" / "o.txt");  // really the root's out.txt
  struct Row {
    const char* what;
    std::function<bool()> write;  // writes "new" through a/f.txt
    const char* expected;
  };
  const std::vector<Row> rows = {
      {"atomic write", [&] { return plat::WriteFileAtomic(R() / "a" / "f.txt", "new"); }, "new"},
      {"append",
       [&] {
         std::error_code ec;
         return plat::AppendToFile(R() / "a" / "f.txt", "+", ec);
       },
       "old+"},
      {"copy",
       [&] {
         std::error_code ec;
         WriteFile(R() / "src.txt", "copied");
         return plat::CopyFileTo(R() / "src.txt", R() / "a" / "f.txt", ec);
       },
       "copied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(R() / "real" / "g.txt", "old");
    WriteFile(R() / "g.txt", "unrelated");
    EXPECT_TRUE(row.write());
    EXPECT_EQ(ReadFile(R() / "real" / "g.txt"), row.expected);
    EXPECT_EQ(ReadFile(R() / "g.txt"), "unrelated");
    EXPECT_TRUE(fs::is_symlink(R() / "real" / "sub" / "f.txt"));
  }
  std::error_code ec;
  EXPECT_FALSE(plat::AppendToFile(R() / "a" / "o.txt", "y", ec));
  EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
  ExpectOutsideUntouched();
}

// A file of the root that is also a file elsewhere (a hard link) is never changed in place: a
// replace makes it a file of its own; an append or an update is refused with the reason named.
TEST_F(CheckedFs, AHardLinkedFileIsNotChangedInPlace) {
  fs::create_hard_link(outside_->path() / "kept.txt", R() / "hard.txt");
  std::error_code ec;
  EXPECT_FALSE(plat::AppendToFile(R() / "hard.txt", "y", ec));
  EXPECT_EQ(ec, plat::make_error_code(plat::WriteRefusal::kHardLink));
  EXPECT_NE(plat::CheckedErrorText(ec).find("dowiązanie twarde"_cp), std::string::npos) << plat::CheckedErrorText(ec);
  int fd = plat::OpenForWriting(R() / "hard.txt", plat::OpenFor::kUpdate, ec);
  EXPECT_LT(fd, 0);
  EXPECT_EQ(ec, plat::make_error_code(plat::WriteRefusal::kHardLink));
  if (fd >= 0) ::close(fd);
  ExpectOutsideUntouched();
  // The mode is the file's, under both names; the new file takes it over.
  keptMode_ = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(R() / "hard.txt", keptMode_);
  fd = plat::OpenForWriting(R() / "hard.txt", plat::OpenFor::kReplace, ec);
  ASSERT_GE(fd, 0) << ec.message();
  EXPECT_EQ(::write(fd, "mine", 4), 4);
  ::close(fd);
  EXPECT_EQ(ReadFile(R() / "hard.txt"), "mine");
  EXPECT_EQ(fs::hard_link_count(R() / "hard.txt"), 1u);
  EXPECT_EQ(fs::status(R() / "hard.txt").permissions(), keptMode_);
  fs::create_hard_link(outside_->path() / "kept.txt", R() / "hard2.txt");
  EXPECT_TRUE(plat::WriteFileAtomic(R() / "hard2.txt", "new"));
  EXPECT_EQ(ReadFile(R() / "hard2.txt"), "new");
  ExpectOutsideUntouched();
  // A file of one name is changed in place as before.
  WriteFile(R() / "single.txt", "a");
  EXPECT_TRUE(plat::AppendToFile(R() / "single.txt", "b", ec)) << ec.message();
  EXPECT_EQ(ReadFile(R() / "single.txt"), "ab");
}

// Times and modes are set on the file found beneath the root: a link that stays inside is
// followed to its file, and the link itself keeps its own.
TEST_F(CheckedFs, TimesAndModesReachTheFileBehindALinkThatStaysInside) {
  WriteFile(R() / "real" / "a.7z", "7z");
  fs::create_symlink("real/a.7z", R() / "alias.7z");
  std::error_code ec;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  EXPECT_TRUE(plat::SetFileTimes(R() / "alias.7z", times, ec)) << ec.message();
  struct stat st {};
  ASSERT_EQ(::stat((R() / "real" / "a.7z").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_TRUE(plat::SetFileMode(R() / "alias.7z", 0750, ec)) << ec.message();
  EXPECT_TRUE(plat::SetFileMode(R() / "alias.7z", 0111, ec, plat::ModeChange::kRemove)) << ec.message();
  ASSERT_EQ(::stat((R() / "real" / "a.7z").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(plat::SetFileMode(R() / "real" / "a.7z", 0004, ec, plat::ModeChange::kAdd)) << ec.message();
  ASSERT_EQ(::stat((R() / "real" / "a.7z").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_FALSE(plat::SetFileTimes(R() / "missing", times, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(plat::SetFileMode(R() / "missing", 0644, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  ExpectOutsideUntouched();
}

namespace {

// Runs `act` in a child process whose system-call filter answers `err` to openat2, as a container's
// filter may; the text `act` returns comes back through a pipe. Empty when no filter can be set.
std::string UnderAFilterRefusingOpenat2(int err, const std::function<std::string()>& act) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    std::string text;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0)
      text = act();
    (void)!::write(pipefd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

}  // namespace

// Where openat2 is missing or a filter refuses it, a write into the root cannot be confined: it is
// refused, and the reason names that, not a permission the user could grant.
TEST_F(CheckedFs, AWriteWithoutOpenat2NamesTheRealCause) {
  const auto save = [&] {
    std::string error;
    if (plat::WriteFileAtomic(R() / "a.txt", "a", &error)) return std::string("saved");
    std::error_code ec;
    if (plat::AppendToFile(R() / "b.txt", "b", ec)) return std::string("appended");
    return error + "\n" + plat::CheckedErrorText(ec);
  };
  for (const int err : {EPERM, ENOSYS}) {
    SCOPED_TRACE(err);
    const std::string text = UnderAFilterRefusingOpenat2(err, save);
    if (text.empty()) GTEST_SKIP() << "no system-call filter can be set here";
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.find("brak uprawnień"), std::string::npos) << text;
    size_t named = 0;
    for (size_t at = text.find("openat2"); at != std::string::npos; at = text.find("openat2", at + 1)) ++named;
    EXPECT_EQ(named, 2u) << text;
    EXPECT_FALSE(fs::exists(R() / "a.txt"));
    EXPECT_FALSE(fs::exists(R() / "b.txt"));
  }
  // A place the user chose outside the root needs no confinement and is written all the same.
  ScratchDir chosen;
  const std::string text = UnderAFilterRefusingOpenat2(EPERM, [&] {
    return plat::WriteFileAtomic(chosen / "a.txt", "a") ? std::string("saved") : std::string("refused");
  });
  if (!text.empty()) {
    EXPECT_EQ(text, "saved");
  }
}

// A relative link whose target climbs ("..") after a linked folder of its own is read as the system
// reads it: "x/../g.txt" with x a link to real/sub is real/g.txt, not the g.txt beside the link.
TEST_F(CheckedFs, ALinkTargetClimbsFromWhereItsOwnLinkedFolderLeads) {
  fs::create_directories(R() / "real" / "sub");
  fs::create_directory_symlink("real/sub", R() / "x");
  fs::create_symlink("x/../g.txt", R() / "f.txt");
  fs::create_directory_symlink(R() / "real" / "sub", R() / "xa");  // the same by an absolute target
  fs::create_symlink("xa/../h.txt", R() / "h.txt");
  // Climbing out of the root that way is refused like any link out.
  fs::create_directories(R() / "deep");
  fs::create_directory_symlink(R(), R() / "deep" / "top");
  fs::create_symlink("top/../" + outside_->path().filename().string() + "/kept.txt", R() / "deep" / "esc.txt");
  ASSERT_EQ(fs::canonical(R() / "deep" / "esc.txt"), fs::canonical(outside_->path() / "kept.txt"))
      << "the scratch folders must be siblings";
  WriteFile(R() / "real" / "g.txt", "old");
  WriteFile(R() / "g.txt", "unrelated");
  WriteFile(R() / "real" / "h.txt", "old");
  std::error_code ec;
  EXPECT_TRUE(plat::WriteFileAtomic(R() / "f.txt", "new"));
  EXPECT_TRUE(plat::AppendToFile(R() / "h.txt", "+", ec)) << ec.message();
  EXPECT_EQ(ReadFile(R() / "real" / "g.txt"), "new");
  EXPECT_EQ(ReadFile(R() / "g.txt"), "unrelated");
  EXPECT_EQ(ReadFile(R() / "real" / "h.txt"), "old+");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  EXPECT_TRUE(plat::SetFileTimes(R() / "f.txt", times, ec)) << ec.message();
  EXPECT_EQ(fs::last_write_time(R() / "real" / "g.txt"), fs::last_write_time(R() / "f.txt"));
  EXPECT_FALSE(plat::AppendToFile(R() / "deep" / "esc.txt", "y", ec));
  EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
  EXPECT_FALSE(plat::WriteFileAtomic(R() / "deep" / "esc.txt", "y"));
  EXPECT_FALSE(plat::SetFileTimes(R() / "deep" / "esc.txt", times, ec));
  EXPECT_FALSE(plat::SetFileMode(R() / "deep" / "esc.txt", 0600, ec));
  ExpectOutsideUntouched();
}

// A link from the user's home to a folder of the root is the root's folder: a link planted there
// that leads out is refused, however the chain of links runs.
TEST_F(CheckedFs, ALinkToAFolderOfTheRootCarriesNoWriteOutThroughALinkPlantedThere) {
  ScratchDir home;
  fs::create_directory_symlink(R() / "out", home / "dl");             // through the root's link out
  fs::create_directory_symlink(home / "dl", home / "dl2");             // and once more
  fs::create_directory_symlink(R() / "out" / ".", home / "dl3");       // spelled with a trailing "."
  for (const char* via : {"dl", "dl2", "dl3"}) {
    SCOPED_TRACE(via);
    std::error_code ec;
    EXPECT_FALSE(plat::AppendToFile(home / via / "kept.txt", "y", ec));
    EXPECT_TRUE(plat::IsLinkOut(ec)) << ec.message();
    EXPECT_FALSE(plat::WriteFileAtomic(home / via / "kept.txt", "y"));
    EXPECT_FALSE(plat::WriteFileAtomic(home / via / "new.txt", "y"));
    EXPECT_FALSE(plat::MakeFolder(home / via / "d", ec));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    EXPECT_FALSE(plat::SetFileTimes(home / via / "kept.txt", times, ec));
    EXPECT_FALSE(plat::SetFileMode(home / via / "kept.txt", 0600, ec));
    EXPECT_FALSE(plat::RemovePath(home / via / "kept.txt", ec));
  }
  ExpectOutsideUntouched();
}

// Times and modes through a dangling link: one leading out of the root is refused, one inside
// answers "no such file"; nothing is made and nothing outside changes.
TEST_F(CheckedFs, TimesAndModesThroughADanglingLinkChangeNothing) {
  fs::create_symlink(outside_->path() / "none.txt", R() / "dangling-out.txt");
  fs::create_symlink("nowhere/none.txt", R() / "dangling-in.txt");
  fs::create_symlink("out/none.txt", R() / "dangling-via.txt");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  for (const char* name : {"dangling-out.txt", "dangling-in.txt", "dangling-via.txt"}) {
    SCOPED_TRACE(name);
    std::error_code ec;
    EXPECT_FALSE(plat::SetFileTimes(R() / name, times, ec));
    EXPECT_TRUE(ec);
    EXPECT_FALSE(plat::SetFileMode(R() / name, 0600, ec));
    EXPECT_TRUE(ec);
    EXPECT_TRUE(fs::is_symlink(R() / name));
  }
  EXPECT_FALSE(fs::exists(R() / "nowhere"));
  ExpectOutsideUntouched();
}

// A FIFO or a folder where a file is written: the write fails with a reason and never hangs
// waiting for a reader; a FIFO is replaced by the atomic writer like any entry.
TEST_F(CheckedFs, AFifoOrAFolderInPlaceOfTheFileNeitherHangsNorIsTakenForAFile) {
  ASSERT_EQ(::mkfifo((R() / "fifo").c_str(), 0644), 0);
  fs::create_directories(R() / "folder");
  std::error_code ec;
  EXPECT_FALSE(plat::AppendToFile(R() / "fifo", "y", ec));
  EXPECT_TRUE(ec);
  for (const plat::OpenFor how : {plat::OpenFor::kReplace, plat::OpenFor::kAppend, plat::OpenFor::kUpdate}) {
    const int fd = plat::OpenForWriting(R() / "fifo", how, ec);
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_FALSE(plat::AppendToFile(R() / "folder", "y", ec));
  EXPECT_TRUE(ec);
  EXPECT_FALSE(plat::WriteFileAtomic(R() / "folder", "y"));
  EXPECT_TRUE(fs::is_directory(R() / "folder"));
  // Nor is a FIFO read as the file to copy.
  EXPECT_FALSE(plat::CopyFileTo(R() / "fifo", R() / "copy.txt", ec));
  EXPECT_EQ(ec, plat::make_error_code(plat::WriteRefusal::kNotAFile));
  EXPECT_FALSE(fs::exists(R() / "copy.txt"));
  EXPECT_TRUE(plat::WriteFileAtomic(R() / "fifo", "y"));
  EXPECT_EQ(ReadFile(R() / "fifo"), "y");
}

// A file of the root that is also a file elsewhere (a hard link) shares its times and mode with
// that file: they are not changed through the root's name.
TEST_F(CheckedFs, TimesAndModesOfAHardLinkedFileAreNotChanged) {
  fs::create_hard_link(outside_->path() / "kept.txt", R() / "hard.7z");
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  std::error_code ec;
  EXPECT_FALSE(plat::SetFileTimes(R() / "hard.7z", times, ec));
  EXPECT_EQ(ec, plat::make_error_code(plat::WriteRefusal::kHardLink));
  EXPECT_FALSE(plat::SetFileMode(R() / "hard.7z", 0111, ec, plat::ModeChange::kAdd));
  EXPECT_EQ(ec, plat::make_error_code(plat::WriteRefusal::kHardLink));
  ExpectOutsideUntouched();
  // A folder has several links by its nature and keeps its mode changes.
  fs::create_directories(R() / "d" / "e");
  EXPECT_TRUE(plat::SetFileMode(R() / "d", 0700, ec)) << ec.message();
}

// The root's own folder named through a link to the folder above it is the root: it is neither
// removed, moved nor replaced.
TEST_F(CheckedFs, TheRootByAnotherNameIsNoEntryToRemove) {
  ScratchDir elsewhere;
  fs::create_directory_symlink(R().parent_path(), elsewhere / "above");
  WriteFile(R() / "keep.txt", "k");
  const fs::path other = elsewhere / "above" / R().filename();
  std::error_code ec;
  EXPECT_EQ(plat::RemoveTree(other, ec), 0u);
  EXPECT_TRUE(ec);
  EXPECT_FALSE(plat::RemovePath(other, ec));
  EXPECT_FALSE(plat::MovePath(other, elsewhere / "moved", ec));
  EXPECT_FALSE(plat::WriteFileAtomic(other, "x"));
  EXPECT_EQ(ReadFile(R() / "keep.txt"), "k");
  EXPECT_TRUE(fs::is_directory(R()));
}
