// The checked file functions against someone who can write in the root while they work: a name
// swapped between the check and the change, the root reached through a bind mount, and the
// process's file-size limit.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/FileIo.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

struct Outcome {
  std::string text;  // what the child wrote back
  int status = 0;    // its wait status
};

// Runs `act` in a child process (its own mount namespace, file-size limit and so on are its own);
// the text it returns comes back through a pipe.
Outcome InAChild(const std::function<std::string()>& act) {
  Outcome out;
  int pipefd[2];
  if (::pipe(pipefd) != 0) return out;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipefd[0]);
    const std::string text = act();
    (void)!::write(pipefd[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.text.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  ::waitpid(pid, &out.status, 0);
  return out;
}

class HostileRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<ScratchDir>();
    outside_ = std::make_unique<ScratchDir>();
    cwd_ = std::make_unique<testing_support::WorkingDir>(root_->path());
    FreshKept();
  }
  // A new file outside the root, kept.txt, whose bytes, time and mode KeptUntouched compares.
  void FreshKept() {
    fs::remove(O() / "kept.txt");
    WriteFile(O() / "kept.txt", "outside");
    fs::permissions(O() / "kept.txt", fs::perms(0644));
    ASSERT_EQ(::stat((O() / "kept.txt").c_str(), &kept_), 0);
  }
  void TearDown() override { cwd_.reset(); }
  const fs::path& R() const { return root_->path(); }
  const fs::path& O() const { return outside_->path(); }
  // The outside file's bytes, time of change and mode as the test found them (its time of access
  // is the reading's own).
  bool KeptUntouched() const {
    struct stat now;
    return ::stat((O() / "kept.txt").c_str(), &now) == 0 && now.st_mtim.tv_sec == kept_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == kept_.st_mtim.tv_nsec && now.st_mode == kept_.st_mode &&
           ReadFile(O() / "kept.txt") == "outside";
  }
  std::unique_ptr<ScratchDir> root_, outside_;
  std::unique_ptr<testing_support::WorkingDir> cwd_;
  struct stat kept_ {};
};

// Swaps R()/name back and forth between a file of its own and a hard link to a file outside the
// root, as fast as it can, until stopped.
class Swapper {
 public:
  Swapper(const fs::path& name, const fs::path& outsideFile)
      : thread_([this, name, outsideFile] {
          const fs::path own = name.parent_path() / ".own", hard = name.parent_path() / ".hard";
          while (!stop_) {
            const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
            ::rename(own.c_str(), name.c_str());
            ::link(outsideFile.c_str(), hard.c_str());
            ::rename(hard.c_str(), name.c_str());
            ++swaps_;
          }
        }) {}
  ~Swapper() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  long Swaps() const { return swaps_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

}  // namespace

// The times and the mode of a file of the root are checked and changed on one descriptor, and so
// are its bytes: a hard link to a file outside, swapped in and out for the name meanwhile, never
// has its times, mode or bytes changed.
TEST_F(HostileRoot, NoChangeReachesAHardLinkSwappedInMeanwhile) {
  using Clock = std::chrono::steady_clock;
  struct Row {
    const char* what;
    std::function<bool(int, std::error_code&)> change;
  };
  const std::vector<Row> rows = {
      {"times",
       [&](int round, std::error_code& ec) {
         const struct timespec times[2] = {{1000000000 + round, 0}, {1000000000 + round, 0}};
         return plat::SetFileTimes(R() / "a.7z", times, ec);
       }},
      {"mode",
       [&](int round, std::error_code& ec) {
         return plat::SetFileMode(R() / "a.7z", round % 2 ? 0600 : 0755, ec);
       }},
      {"mode added",
       [&](int, std::error_code& ec) { return plat::SetFileMode(R() / "a.7z", 0111, ec, plat::ModeChange::kAdd); }},
      {"append", [&](int, std::error_code& ec) { return plat::AppendToFile(R() / "a.7z", "+", ec); }},
      {"replace in place",
       [&](int, std::error_code& ec) {
         const int fd = plat::OpenForWriting(R() / "a.7z", plat::OpenFor::kReplace, ec);
         if (fd < 0) return false;
         const bool written = ::write(fd, "new", 3) == 3;
         ::close(fd);
         return written;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshKept();
    WriteFile(R() / "a.7z", "7z");
    Swapper swapper(R() / "a.7z", O() / "kept.txt");
    int changed = 0, round = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    for (; round < 2000 && Clock::now() < until; ++round) {
      std::error_code ec;
      // Refused while a hard link is in place, or while the name will not hold still.
      if (row.change(round, ec)) ++changed;
      else if (ec != plat::make_error_code(plat::WriteRefusal::kHardLink) &&
               ec != plat::make_error_code(plat::WriteRefusal::kSwapped))
        ADD_FAILURE() << "round " << round << ": " << ec.message();
      if (!KeptUntouched()) break;
    }
    swapper.Stop();
    struct stat now {};
    ::stat((O() / "kept.txt").c_str(), &now);
    EXPECT_TRUE(KeptUntouched()) << "the file outside was changed in round " << round << " of " << swapper.Swaps()
                                 << " swaps: time " << now.st_mtim.tv_sec << ", mode " << std::oct
                                 << (now.st_mode & 07777);
    EXPECT_GT(changed, 0) << "the root's own file was never changed";
    for (const char* name : {"a.7z", ".own", ".hard"}) fs::remove(R() / name);
  }
}

// The root reached through a bind mount under another name is the root: a link planted in it that
// leads out is refused by every change, and what stays inside is written.
TEST_F(HostileRoot, TheRootThroughABindMountIsStillTheRoot) {
  ScratchDir elsewhere;
  fs::create_directories(elsewhere / "sim");
  fs::create_directories(R() / "scenery");
  WriteFile(R() / "mine.txt", "mine");
  fs::create_directory_symlink(O(), R() / "out");              // a folder link leading out
  fs::create_symlink(O() / "kept.txt", R() / "out.txt");       // a file link leading out
  fs::create_directory_symlink(O(), R() / "scenery" / "away");  // one deeper down
  const fs::path sim = elsewhere / "sim";
  const Outcome child = InAChild([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(R().c_str(), sim.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip: no bind mount: ") + std::strerror(errno);
    std::string acted;
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    struct Row {
      const char* what;
      std::function<bool(std::error_code&)> act;  // true when it says it acted
    };
    const std::vector<Row> rows = {
        {"append through a folder link", [&](auto& ec) { return plat::AppendToFile(sim / "out" / "kept.txt", "y", ec); }},
        {"append through a file link", [&](auto& ec) { return plat::AppendToFile(sim / "out.txt", "y", ec); }},
        {"append deeper down",
         [&](auto& ec) { return plat::AppendToFile(sim / "scenery" / "away" / "kept.txt", "y", ec); }},
        {"atomic write over a file", [&](auto&) { return plat::WriteFileAtomic(sim / "out" / "kept.txt", "y"); }},
        {"atomic write of a new file", [&](auto&) { return plat::WriteFileAtomic(sim / "out" / "new.txt", "y"); }},
        {"atomic write through a file link", [&](auto&) { return plat::WriteFileAtomic(sim / "out.txt", "y"); }},
        {"folders made", [&](auto& ec) { return plat::MakeFolders(sim / "out" / "a" / "b", ec); }},
        {"one folder made", [&](auto& ec) { return plat::MakeFolder(sim / "out" / "a", ec); }},
        {"times through a file link", [&](auto& ec) { return plat::SetFileTimes(sim / "out.txt", times, ec); }},
        {"times through a folder link",
         [&](auto& ec) { return plat::SetFileTimes(sim / "out" / "kept.txt", times, ec); }},
        {"mode through a file link", [&](auto& ec) { return plat::SetFileMode(sim / "out.txt", 0600, ec); }},
        {"opened for replacing",
         [&](auto& ec) {
           const int fd = plat::OpenForWriting(sim / "out" / "new.txt", plat::OpenFor::kReplace, ec);
           if (fd >= 0) ::close(fd);
           return fd >= 0;
         }},
        {"moved out", [&](auto& ec) { return plat::MovePath(sim / "mine.txt", sim / "out" / "mine.txt", ec); }},
        {"copied out", [&](auto& ec) { return plat::CopyFileTo(sim / "mine.txt", sim / "out" / "copy.txt", ec); }},
        {"removed behind a link", [&](auto& ec) { return plat::RemovePath(sim / "out" / "kept.txt", ec); }},
        {"the root removed by that name", [&](auto& ec) { return plat::RemoveTree(sim, ec) > 0; }},
    };
    for (const Row& row : rows) {
      std::error_code ec;
      if (row.act(ec)) acted += std::string(row.what) + "\n";
    }
    // What stays inside is written all the same.
    std::error_code ec;
    if (!plat::WriteFileAtomic(sim / "a.txt", "a")) acted += "refused: atomic write inside\n";
    if (!plat::AppendToFile(sim / "scenery" / "b.txt", "b", ec)) acted += "refused: append inside\n";
    if (!plat::MakeFolders(sim / "c" / "d", ec)) acted += "refused: folders inside\n";
    if (!plat::SetFileTimes(sim / "a.txt", times, ec)) acted += "refused: times inside\n";
    return acted.empty() ? "ok" : acted;
  });
  if (child.text.rfind("skip:", 0) == 0) GTEST_SKIP() << child.text << " (a bind mount needs root or a user namespace)";
  ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
  EXPECT_EQ(child.text, "ok");
  EXPECT_TRUE(KeptUntouched());
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(O())) ++entries;
  EXPECT_EQ(entries, 1u) << "something was made outside the root";
  EXPECT_EQ(ReadFile(R() / "a.txt"), "a");
  EXPECT_EQ(ReadFile(R() / "scenery" / "b.txt"), "b");
  EXPECT_TRUE(fs::is_directory(R() / "c" / "d"));
  EXPECT_EQ(ReadFile(R() / "mine.txt"), "mine");
}

// Past the process's file-size limit a write is an error, never the end of the program: an append
// takes back what it wrote and leaves the file as it was; an atomic write keeps the old file and
// leaves no temporary file.
TEST_F(HostileRoot, TheFileSizeLimitIsAnErrorThatLeavesEveryFileAsItWas) {
  const std::string old(900, 'a');
  WriteFile(R() / "log.txt", old);
  WriteFile(R() / "kept.txt", old);
  const Outcome child = InAChild([&]() -> std::string {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip: no limit to read";
    limit.rlim_cur = 1000;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "skip: no limit can be set";
    std::string text;
    std::error_code ec;
    if (plat::AppendToFile(R() / "log.txt", std::string(200, 'b'), ec)) text += "append past the limit succeeded\n";
    else if (ec != std::errc::file_too_large) text += "append: " + ec.message() + "\n";
    std::string error;
    if (plat::WriteFileAtomic(R() / "kept.txt", std::string(2000, 'c'), &error)) text += "atomic write succeeded\n";
    else if (error.empty()) text += "atomic write failed without a reason\n";
    if (plat::WriteFileAtomic(R() / "new.txt", std::string(5000, 'c'))) text += "new file written\n";
    plat::AtomicFileWriter w(R() / "stream.txt");
    for (int i = 0; i < 20 && w.Write(std::string(100000, 'd')); ++i) {
    }
    if (w.Commit()) text += "streamed file written\n";
    // Within the limit all goes on as before.
    if (!plat::AppendToFile(R() / "log.txt", "end", ec)) text += "append within the limit: " + ec.message() + "\n";
    return text.empty() ? "ok" : text;
  });
  if (child.text.rfind("skip:", 0) == 0) GTEST_SKIP() << child.text;
  ASSERT_TRUE(WIFEXITED(child.status)) << "the child was ended by signal "
                                       << (WIFSIGNALED(child.status) ? WTERMSIG(child.status) : 0);
  EXPECT_EQ(child.text, "ok");
  EXPECT_EQ(ReadFile(R() / "log.txt"), old + "end");
  EXPECT_EQ(ReadFile(R() / "kept.txt"), old);
  EXPECT_FALSE(fs::exists(R() / "new.txt"));
  EXPECT_FALSE(fs::exists(R() / "stream.txt"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(R())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "log.txt"})) << "a temporary file was left";
}

namespace {

// Installs a system-call filter in the calling (child) process under which the kernel seems older:
// fchmodat2 is unknown (ENOSYS) and utimensat refuses an empty path (EINVAL). False when no filter
// can be set.
bool SeemAnOlderKernel() {
  constexpr unsigned kFchmodat2 = 452;
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFchmodat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_utimensat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[3])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

}  // namespace

// Where the kernel lacks the calls that change an entry by its descriptor alone, the times and the
// mode still reach the file opened and checked: through its /proc name, or, with no /proc, through
// the entry opened once more and found to be the same. A hard link is refused all the same.
TEST_F(HostileRoot, TimesAndModeOnAnOlderKernelStillActOnTheEntryChecked) {
  for (const bool hideProc : {false, true}) {
    SCOPED_TRACE(hideProc ? "no /proc" : "with /proc");
    WriteFile(R() / "real" / "a.7z", "7z");
    fs::create_symlink("real/a.7z", R() / "alias.7z");
    fs::create_hard_link(O() / "kept.txt", R() / "hard.7z");
    const Outcome child = InAChild([&]() -> std::string {
      if (hideProc && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0))
        return std::string("skip: /proc cannot be hidden: ") + std::strerror(errno);
      if (!SeemAnOlderKernel()) return "skip: no system-call filter can be set here";
      std::string text;
      std::error_code ec;
      const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
      if (!plat::SetFileTimes(R() / "alias.7z", times, ec)) text += "times: " + ec.message() + "\n";
      if (!plat::SetFileMode(R() / "alias.7z", 0600, ec)) text += "mode: " + ec.message() + "\n";
      if (!plat::SetFileMode(R() / "real", 0750, ec)) text += "folder mode: " + ec.message() + "\n";
      if (plat::SetFileTimes(R() / "hard.7z", times, ec)) text += "times of a hard link\n";
      if (plat::SetFileMode(R() / "hard.7z", 0600, ec)) text += "mode of a hard link\n";
      return text.empty() ? "ok" : text;
    });
    if (child.text.rfind("skip:", 0) == 0) GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, "ok");
    struct stat st {};
    ASSERT_EQ(::stat((R() / "real" / "a.7z").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat((R() / "real").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    EXPECT_TRUE(fs::is_symlink(R() / "alias.7z"));
    EXPECT_TRUE(KeptUntouched());
    fs::remove_all(R() / "real");
    fs::remove(R() / "alias.7z");
    fs::remove(R() / "hard.7z");
  }
}
