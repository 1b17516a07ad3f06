#include "platform/Diskwatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FileIo.h"

namespace plat {

std::optional<uint64_t> FreeBytesOf(int fd) {
  struct statvfs st {};
  if (::fstatvfs(fd, &st) != 0) return std::nullopt;
  const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
  if (unit && st.f_bavail > UINT64_MAX / unit) return UINT64_MAX;
  return uint64_t(st.f_bavail) * unit;
}

namespace {

// The parent of process `pid` from /proc/<pid>/stat; -1 when it cannot be read.
long ParentOf(const std::string& pid) {
  std::string stat;
  if (!ReadWholeFile("/proc/" + pid + "/stat", stat, nullptr, 4096)) return -1;
  const size_t closing = stat.rfind(')');  // the command's name may hold anything
  if (closing == std::string::npos || closing + 1 >= stat.size()) return -1;
  const char* close = stat.c_str() + closing;
  char state;
  long ppid = -1;
  if (std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2) return -1;
  return ppid;
}

}  // namespace

int StopChildrenWorkingIn(int fd) {
  struct stat folder;
  if (::fstat(fd, &folder) != 0) return 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  int stopped = 0;
  const long self = ::getpid();
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    const std::string pid = e->d_name;
    if (ParentOf(pid) != self) continue;
    // Held by a descriptor of its own first, so that the check and the signal are about one process
    // even if its id is taken by another meanwhile.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, std::atol(pid.c_str()), 0));
    struct stat cwd;
    const bool there = ::stat(("/proc/" + pid + "/cwd").c_str(), &cwd) == 0 && cwd.st_dev == folder.st_dev &&
                       cwd.st_ino == folder.st_ino && ParentOf(pid) == self;
    if (there) {
      const bool sent = pidfd >= 0 ? ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0
                                   : ::kill(static_cast<pid_t>(std::atol(pid.c_str())), SIGKILL) == 0;
      if (sent) ++stopped;
    }
    if (pidfd >= 0) ::close(pidfd);
  }
  ::closedir(proc);
  return stopped;
}

DiskWatch::DiskWatch(int folderFd, uint64_t floor, uint64_t limit, FreeSpace freeSpace)
    : fd_(folderFd), floor_(floor), limit_(limit), freeSpace_(std::move(freeSpace)) {
  const std::optional<uint64_t> now = freeSpace_ ? freeSpace_(fd_) : FreeBytesOf(fd_);
  known_ = now.has_value();
  freeAtStart_ = now.value_or(0);
  thread_ = std::thread([this] { Run(); });
}

DiskWatch::~DiskWatch() { Stop(); }

void DiskWatch::Stop() {
  stop_ = true;
  if (!thread_.joinable()) return;
  thread_.join();
  // A program quicker than the watch has written past the floor all the same: the last look tells.
  if (cause_.load() != Cause::kNone) return;
  const std::optional<uint64_t> now = freeSpace_ ? freeSpace_(fd_) : FreeBytesOf(fd_);
  if (!now) return;
  if (*now < freeAtStop_.load()) freeAtStop_ = *now;
  if (*now < floor_) cause_ = Cause::kFloor;
  else if (known_ && freeAtStart_ > *now && freeAtStart_ - *now > limit_) cause_ = Cause::kLimit;
}

void DiskWatch::Run() {
  while (!stop_.load()) {
    const std::optional<uint64_t> now = freeSpace_ ? freeSpace_(fd_) : FreeBytesOf(fd_);
    if (now) {
      if (*now < freeAtStop_.load()) freeAtStop_ = *now;
      Cause cause = Cause::kNone;
      if (*now < floor_) cause = Cause::kFloor;
      else if (known_ && freeAtStart_ > *now && freeAtStart_ - *now > limit_) cause = Cause::kLimit;
      if (cause != Cause::kNone) {
        cause_ = cause;
        freeAtStop_ = *now;
        // The program may not have entered its folder yet, or have started a second one: stopped
        // until the watch ends.
        while (!stop_.load()) {
          StopChildrenWorkingIn(fd_);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace plat
