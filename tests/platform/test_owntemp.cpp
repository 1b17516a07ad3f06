// The program's own temporary names: a writer stopped at any moment leaves a name of ours behind,
// and the sweep removes it once its writer is gone, and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/FileIo.h"
#include "platform/Owntemp.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace owntemp_test {

// Runs `work` in a child process that is killed (SIGKILL) where `work` returns.
void KilledAfter(const std::function<void()>& work) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    work();
    ::raise(SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

int OpenFolder(const fs::path& dir) { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace owntemp_test

using namespace owntemp_test;

TEST(OwnTemp, NamesCarryThePrefixTheWriterAndTheFileTheyAreFor) {
  const std::string name = plat::OwnTempName("tmp", "scenery.vsf");
  EXPECT_EQ(name.rfind(".varnolet-tmp-" + std::to_string(::getpid()) + "x", 0), 0u) << name;
  EXPECT_TRUE(plat::IsOwnTempName(name));
  EXPECT_EQ(plat::OwnTempKind(name), "tmp");
  EXPECT_EQ(plat::OwnTempFor(name), "scenery.vsf");
  EXPECT_NE(plat::OwnTempName("tmp", "a"), plat::OwnTempName("tmp", "a"));
  // A name too long for a folder is cut, never refused.
  EXPECT_LE(plat::OwnTempName("tmp", std::string(300, 'n')).size(), 255u);
  for (const char* notOurs : {".varnolet-notes.txt", ".varnolet-tmp-12-abc", "varnolet-tmp-1x0000000a-abcdefgh",
                              ".scenery.vsf.tmp-abcdef", ".varnolet-Tmp-1x0000000a-abcdefgh"})
    EXPECT_FALSE(plat::IsOwnTempName(notOurs)) << notOurs;
}

// A save killed before its rename leaves its temporary file; the next write of the same file
// removes it. The old file stays whole meanwhile, and nothing else of the folder is touched.
TEST(OwnTemp, TheNextWriteOfAFileRemovesTheTemporaryOfAKilledWriter) {
  ScratchDir dir;
  const fs::path file = dir / "scenery.vsf";
  WriteFile(file, "old");
  WriteFile(dir / "other.vsf", "other");
  KilledAfter([&] {
    auto* w = new plat::AtomicFileWriter(file);  // never destroyed: the process dies holding it
    w->Write(std::string(3 << 20, 'n'));
  });
  KilledAfter([&] {
    auto* w = new plat::AtomicFileWriter(dir / "other.vsf");
    w->Write(std::string("half"));
  });
  EXPECT_EQ(ReadFile(file), "old");
  ASSERT_EQ(Names(dir.path()).size(), 4u);
  ASSERT_TRUE(plat::WriteFileAtomic(file, "new"));
  EXPECT_EQ(ReadFile(file), "new");
  const std::set<std::string> left = Names(dir.path());
  EXPECT_EQ(left.size(), 3u);  // the other file's temporary waits for its own next write
  for (const std::string& n : left) {
    if (n == "scenery.vsf" || n == "other.vsf") continue;
    EXPECT_EQ(plat::OwnTempFor(n), "other.vsf") << n;
  }
}

// The sweep takes the writer's lock: a writer that still runs keeps its file (whatever its process
// id), a process id that runs again (or is this very process under another start) does not keep a
// file whose lock is free, and nothing without our form, no link and no FIFO is touched.
TEST(OwnTemp, TheSweepRemovesOnlyNamesOfOursWhoseWriterIsGone) {
  ScratchDir dir;
  const int dirfd = OpenFolder(dir.path());
  ASSERT_GE(dirfd, 0);
  // A live writer in another process, holding its file and folder.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    std::string a, b;
    const int f = plat::MakeOwnTempFile(dirfd, "tmp", "held.txt", a);
    const int d = plat::MakeOwnTempFolder(dirfd, "unpack", b);
    char c = (f >= 0 && d >= 0) ? '1' : '0';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  // Leftovers of killed writers: a file and a folder with files and a folder inside.
  KilledAfter([&] {
    std::string a, b;
    plat::MakeOwnTempFile(dirfd, "tmp", "gone.txt", a);
    const int d = plat::MakeOwnTempFolder(dirfd, "unpack", b);
    ::mkdirat(d, "sub", 0755);
    ::close(::openat(d, "sub/x.txt", O_CREAT | O_WRONLY, 0644));
  });
  // A name of ours whose process id is this one's (a new process with an old id) and whose lock
  // is free: older than a moment, it is a leftover.
  const std::string reused = ".varnolet-tmp-" + std::to_string(::getpid()) + "x00000001-abcdefgh-r.txt";
  WriteFile(dir / reused, "r");
  const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(dirfd, reused.c_str(), old, 0), 0);
  // Not ours, or not a plain file or folder of ours.
  WriteFile(dir / ".varnolet-notes.txt", "user");
  WriteFile(dir / "target.txt", "user");
  const std::string linkName = ".varnolet-tmp-1x0000000a-abcdefgh-l";
  ASSERT_EQ(::symlink("target.txt", (dir / linkName).c_str()), 0);
  const std::string fifoName = ".varnolet-tmp-1x0000000a-abcdefgh-f";
  ASSERT_EQ(::mkfifo((dir / fifoName).c_str(), 0644), 0);

  const std::set<std::string> before = Names(dir.path());
  const plat::SweepCount count = plat::SweepFolder(dirfd);
  const std::set<std::string> after = Names(dir.path());
  EXPECT_EQ(count.removed, 3u);
  EXPECT_EQ(count.kept, 2u);
  EXPECT_EQ(before.size() - after.size(), 3u);
  for (const std::string& n : after) {
    if (!plat::IsOwnTempName(n) || n == linkName || n == fifoName) continue;
    EXPECT_NE(plat::OwnTempFor(n), "gone.txt");
    EXPECT_NE(n, reused);
  }
  EXPECT_TRUE(after.count(".varnolet-notes.txt") && after.count("target.txt") && after.count(linkName) &&
              after.count(fifoName));
  EXPECT_EQ(ReadFile(dir / "target.txt"), "user");

  // The writer gone, its entries go as well.
  (void)!::write(release[1], "x", 1);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(plat::SweepFolder(dirfd).removed, 2u);
  EXPECT_EQ(Names(dir.path()).size(), 4u);
  ::close(dirfd);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// A file made a moment ago by a process that still runs is kept though its lock is free: it may not
// have taken its lock yet. A temporary of this very process is never swept.
TEST(OwnTemp, AFreshNameOfALiveProcessAndOurOwnAreKept) {
  ScratchDir dir;
  const int dirfd = OpenFolder(dir.path());
  WriteFile(dir / ".varnolet-tmp-1x0000000a-abcdefgh-x", "");  // process 1 runs
  std::string mine;
  const int fd = plat::MakeOwnTempFile(dirfd, "tmp", "mine", mine);
  ASSERT_GE(fd, 0);
  ::close(fd);  // its lock is free, but it is this process's own
  EXPECT_EQ(plat::SweepFolder(dirfd).removed, 0u);
  plat::SetFreshEntryAge(0);
  EXPECT_EQ(plat::SweepFolder(dirfd).removed, 1u);
  plat::SetFreshEntryAge(60);
  EXPECT_TRUE(fs::exists(dir / mine));
  ::close(dirfd);
}

// The sweep of a tree reaches every folder beneath it and follows no link out of it.
TEST(OwnTemp, TheTreeSweepReachesEveryFolderAndFollowsNoLink) {
  ScratchDir root, outside;
  fs::create_directories(root / "a" / "b" / "c");
  fs::create_directory_symlink(outside.path(), root / "a" / "out");
  for (const fs::path& d : {root.path(), root / "a" / "b" / "c", outside.path()}) {
    const int dfd = OpenFolder(d);
    KilledAfter([&] {
      std::string n;
      plat::MakeOwnTempFile(dfd, "tmp", "f", n);
    });
    ::close(dfd);
  }
  const int rootfd = OpenFolder(root.path());
  EXPECT_EQ(plat::SweepTree(rootfd).removed, 2u);
  ::close(rootfd);
  EXPECT_EQ(Names(root.path()), (std::set<std::string>{"a"}));
  EXPECT_TRUE(Names(root / "a" / "b" / "c").empty());
  EXPECT_EQ(Names(outside.path()).size(), 1u);
}
