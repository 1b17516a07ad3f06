/*
 * Names, creates and clears away temporary files and folders, with flock as the sign that a writer
 * is still at work. Creation builds a name from the process id, the token and random letters, then
 * opens the entry and takes a shared lock on it. A sweep lists a folder, parses each name, tries
 * the exclusive lock, and only then empties and unlinks the entry. Between a look at a name and
 * its use, device and inode numbers are compared, so an entry swapped in meanwhile is left alone.
 * The token, the age limit and the stop hook are shared by the whole process.
 */
#include "platform/Owntemp.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace plat {

namespace {

// In seconds. WriterGone reads it afresh for each entry it ages, so a change also reaches a sweep
// already running.
std::atomic<int> freshAge{60};

// The token that tells this process from an earlier one that had its id (drawn once).
uint32_t ProcessToken() {
  static const uint32_t token = [] {
    std::random_device rd;
    uint32_t t = rd();
    return t == 0 ? 1u : t;
  }();
  return token;
}

// Fixed width, lowest digit last: 0x1f gives "0000001f". Parse accepts a token of exactly eight
// lower-case digits, so the two must change together.
std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 15];
  return s;
}

std::string WriterId() { return std::to_string(::getpid()) + "x" + Hex(ProcessToken()); }

// Parse fills the fields only after every check has passed, so a refused name leaves them empty
// and OwnTempKind and OwnTempFor return "".
struct Parsed {
  bool ok = false;
  std::string kind;
  long pid = 0;
  std::string token;
  std::string forName;
};

// Empty text fails, which is how Parse refuses a name with an empty kind or unique part.
bool AllOf(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only the first three dashes after the prefix divide the name:
// ".varnolet-save-4211x0000001f-aB3dE6gH-map-1.txt" gives kind "save", pid 4211, token "0000001f"
// and forName "map-1.txt", its own dash kept.
Parsed Parse(std::string_view name) {
  Parsed p;
  if (name.substr(0, kOwnPrefix.size()) != kOwnPrefix) return p;
  std::string_view rest = name.substr(kOwnPrefix.size());
  // Cuts the text up to the next dash and tells whether there was one; without a dash the part
  // takes all that is left.
  auto take = [&rest](std::string_view& part) {
    const size_t dash = rest.find('-');
    part = rest.substr(0, dash);
    rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    return dash != std::string_view::npos;
  };
  std::string_view kind, writer, unique;
  if (!take(kind) || !AllOf(kind, IsWordChar)) return p;
  if (!take(writer)) return p;
  const bool hasFor = take(unique);
  if (!AllOf(unique, IsAlnum)) return p;
  const size_t x = writer.find('x');
  // At most ten digits may stand before the 'x', which keeps std::stol within a 64-bit long.
  if (x == std::string_view::npos || x > 10 || !AllOf(writer.substr(0, x), IsDigit) ||
      writer.size() - x - 1 != 8 || !AllOf(writer.substr(x + 1), IsHex))
    return p;
  p.ok = true;
  p.kind = kind;
  p.pid = std::stol(std::string(writer.substr(0, x)));
  p.token = writer.substr(x + 1);
  if (hasFor) p.forName = rest;
  return p;
}

bool PidRuns(long pid) {
  // Zero and negative ids address process groups in kill, so they are refused first. Signal 0
  // delivers nothing and only checks; EPERM means the process exists but belongs to another user.
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// When the entry was last written (a new one: when it was made), in seconds.
time_t Touched(const struct stat& st) { return st.st_mtime; }

// Whether the writer of the entry `fd` (its lock just taken) is gone.
bool WriterGone(const Parsed& p, const struct stat& st) {
  if (p.pid == ::getpid() && p.token == Hex(ProcessToken())) return false;  // ours: its owner drops it
  // With the limit at 60, an entry of a live id written 20 s ago is kept and one written 90 s ago
  // counts as left behind. A dead id skips the age test.
  if (PidRuns(p.pid) && ::time(nullptr) - Touched(st) < freshAge.load()) return false;
  return true;
}

bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes everything inside the folder `fd` (no link followed); false when something stayed.
bool EmptyHeld(int fd, int depth) {
  // Each level keeps one descriptor open while it works below, so the limit bounds descriptors as
  // well as recursion.
  if (depth > 256) return false;
  // closedir closes the descriptor it was given, and `fd` is still needed below. A duplicate
  // shares its read position, hence the rewind.
  const int dupfd = ::dup(fd);
  if (dupfd < 0) return false;
  DIR* d = ::fdopendir(dupfd);
  if (!d) {
    ::close(dupfd);
    return false;
  }
  ::rewinddir(d);
  // Names are collected first, so nothing is deleted while readdir is still walking the folder.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  bool ok = true;
  for (const std::string& n : names) {
    StopPoint();
    struct stat st;
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ok = false;
        continue;
      }
      struct stat sst;
      const bool same = ::fstat(sub, &sst) == 0 && Same(st, sst);
      // EmptyHeld stands before `ok` so that an earlier failure doesn't stop later folders from
      // being emptied.
      ok = same && EmptyHeld(sub, depth + 1) && ok;
      ::close(sub);
      if (same && ::unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0) ok = false;
    } else if (::unlinkat(fd, n.c_str(), 0) != 0) {
      ok = false;
    }
  }
  return ok;
}

std::vector<std::pair<std::string, unsigned char>> ListFolder(int dirfd) {
  std::vector<std::pair<std::string, unsigned char>> out;
  // Opening "." gives a separate read position, so the listing starts at the beginning and the
  // caller's descriptor is not moved.
  const int dupfd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dupfd < 0) return out;
  DIR* d = ::fdopendir(dupfd);
  if (!d) {
    ::close(dupfd);
    return out;
  }
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out.emplace_back(e->d_name, e->d_type);
  }
  ::closedir(d);
  return out;
}

// Sweeps one entry of ours; adds to `count`.
void SweepEntry(int dirfd, const std::string& name, const Parsed& p, const LeftFolderHandler& onFolder,
                SweepCount& count) {
  struct stat before;
  if (::fstatat(dirfd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return;
  const bool dir = S_ISDIR(before.st_mode);
  if (!dir && !S_ISREG(before.st_mode)) return;  // a link, a FIFO, a device: never ours
  // O_NONBLOCK keeps the open from hanging if a FIFO has taken the name since the check above.
  const int fd = ::openat(dirfd, name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (dir ? O_DIRECTORY : 0));
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !Same(st, before)) {
    ::close(fd);
    return;
  }
  // The writer holds a shared lock while it uses the entry: taken here, it is gone.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriterGone(p, st)) {
    ++count.kept;
    ::close(fd);
    return;
  }
  bool ok = true;
  if (dir) {
    if (onFolder && !onFolder(dirfd, fd, name)) {
      ++count.kept;
      ::close(fd);
      return;
    }
    ok = EmptyHeld(fd, 0);
  }
  // The name is removed only while it still names the entry held.
  struct stat now;
  if (ok && ::fstatat(dirfd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && Same(now, st))
    ok = ::unlinkat(dirfd, name.c_str(), dir ? AT_REMOVEDIR : 0) == 0;
  else
    ok = false;
  ::close(fd);
  if (ok)
    ++count.removed;
  else
    ++count.failed;
}

void SweepBelow(int dirfd, const LeftFolderHandler& onFolder, SweepCount& count, int depth) {
  // One listing of the folder: its entries of ours swept, the other folders entered.
  for (const auto& [name, type] : ListFolder(dirfd)) {
    if (name.substr(0, kOwnPrefix.size()) == kOwnPrefix) {
      if (const Parsed p = Parse(name); p.ok) SweepEntry(dirfd, name, p, onFolder, count);
      // A name with the prefix is never entered, even when Parse refuses it.
      continue;
    }
    // Some file systems report DT_UNKNOWN; the open with O_DIRECTORY then decides.
    if (depth >= 64 || (type != DT_DIR && type != DT_UNKNOWN)) continue;
    const int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    SweepBelow(sub, onFolder, count, depth + 1);
    ::close(sub);
  }
}

}  // namespace

std::string OwnTempName(std::string_view kind, std::string_view forName) {
  static thread_local std::mt19937_64 random(std::random_device{}());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = std::string(kOwnPrefix) + std::string(kind) + "-" + WriterId() + "-";
  // Letters and digits only: a dash here would shift the parts Parse reads.
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  // If the name is 40 bytes long after the dash, forName gets 210, for 250 in all. SweepFolder
  // takes that length as the sign of a cut name.
  if (!forName.empty()) {
    name += "-";
    // A name of a folder holds at most 255 bytes.
    name += forName.substr(0, name.size() < 250 ? 250 - name.size() : 0);
  }
  return name;
}

bool IsOwnTempName(std::string_view name) { return Parse(name).ok; }
std::string OwnTempKind(std::string_view name) { return Parse(name).kind; }
std::string OwnTempFor(std::string_view name) { return Parse(name).forName; }

int MakeOwnTempFile(int dirfd, std::string_view kind, std::string_view forName, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = OwnTempName(kind, forName);
    const int fd = ::openat(dirfd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A taken name is retried with fresh letters; any other error ends the attempt, and `name` is
    // left untouched.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    ::flock(fd, LOCK_SH);
    name = std::move(candidate);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int MakeOwnTempFolder(int dirfd, std::string_view kind, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = OwnTempName(kind);
    if (::mkdirat(dirfd, candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    const int fd = ::openat(dirfd, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // unlinkat may overwrite errno, and the caller needs the reason the open failed.
      const int err = errno;
      ::unlinkat(dirfd, candidate.c_str(), AT_REMOVEDIR);
      errno = err;
      return -1;
    }
    ::flock(fd, LOCK_SH);
    name = std::move(candidate);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

SweepCount SweepFolder(int dirfd, std::string_view onlyFor, const LeftFolderHandler& onFolder) {
  SweepCount count;
  for (const auto& [name, type] : ListFolder(dirfd)) {
    // With onlyFor "map.txt", an entry for "map" is passed over although it is a prefix, unless
    // its whole name reaches 250 bytes. Entries that name no file are passed over too.
    const Parsed p = Parse(name);
    if (!p.ok) continue;
    // A name cut to the folder's limit still matches the file it was made for.
    if (!onlyFor.empty() && (p.forName.empty() || std::string_view(p.forName) != onlyFor.substr(0, p.forName.size()) ||
                             (p.forName.size() < onlyFor.size() && name.size() < 250)))
      continue;
    SweepEntry(dirfd, name, p, onFolder, count);
  }
  return count;
}

SweepCount SweepTree(int rootfd, const LeftFolderHandler& onFolder) {
  SweepCount count;
  SweepBelow(rootfd, onFolder, count, 0);
  return count;
}

SweepCount SweepTreeAt(const std::filesystem::path& folder, const LeftFolderHandler& onFolder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  const SweepCount count = SweepTree(fd, onFolder);
  ::close(fd);
  return count;
}

void SetFreshEntryAge(int seconds) { freshAge.store(seconds); }

namespace {
// No lock guards the hook, so it has to be set before other threads reach StopPoint.
std::function<void()>& StopHook() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void StopPoint() {
  if (StopHook()) StopHook()();
}

void SetStopHook(std::function<void()> hook) { StopHook() = std::move(hook); }

}  // namespace plat
