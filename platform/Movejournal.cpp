#include "platform/Movejournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "platform/ReadFile.h"

namespace plat {

namespace {

constexpr std::string_view kHead = "VARNOLET-JOURNAL 2\n";

void Put(std::string& out, std::string_view s) {
  out += std::to_string(s.size());
  out += ':';
  out += s;
}

// Reads "<length>:<bytes>" at `pos`.
bool Take(std::string_view in, size_t& pos, std::string& out) {
  const size_t colon = in.find(':', pos);
  if (colon == std::string_view::npos) return false;
  size_t n = 0;
  const auto r = std::from_chars(in.data() + pos, in.data() + colon, n);
  if (r.ec != std::errc() || r.ptr != in.data() + colon || n > in.size() - colon - 1) return false;
  out.assign(in.substr(colon + 1, n));
  pos = colon + 1 + n;
  return true;
}

bool Expect(std::string_view in, size_t& pos, std::string_view word) {
  if (in.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

// A name relative to a folder that stays below it: no empty element, ".", ".." or leading '/'.
bool Confined(std::string_view rel) {
  if (rel.empty() || rel.front() == '/' || rel.back() == '/') return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    const std::string_view part = rel.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

bool Parse(std::string_view in, std::string& target, std::vector<JournalMove>& moves) {
  size_t pos = 0;
  if (!Expect(in, pos, kHead) || !Expect(in, pos, "target ") || !Take(in, pos, target) || !Expect(in, pos, "\n"))
    return false;
  while (Expect(in, pos, "move ")) {
    JournalMove m;
    if (pos >= in.size() || (in[pos] != '0' && in[pos] != '1')) return false;
    m.replaces = in[pos++] == '1';
    if (!Expect(in, pos, " ")) return false;
    const size_t space = in.find(' ', pos);
    if (space == std::string_view::npos) return false;
    const auto r = std::from_chars(in.data() + pos, in.data() + space, m.staged);
    if (r.ec != std::errc() || r.ptr != in.data() + space) return false;
    pos = space;
    if (!Expect(in, pos, " ") || !Take(in, pos, m.from) || !Expect(in, pos, " ") || !Take(in, pos, m.to) ||
        !Expect(in, pos, "\n") || !Confined(m.from) || !Confined(m.to))
      return false;
    moves.push_back(std::move(m));
  }
  return Expect(in, pos, "end " + std::to_string(moves.size()) + "\n") && pos == in.size();
}

// The folder that holds `rel` below `base` (no link followed unless asked), opened, and its last element; -1 when
// a folder on the way is missing or no folder.
struct Place {
  int fd = -1;
  std::string name;
  Place() = default;
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
  ~Place() {
    if (fd >= 0) ::close(fd);
  }
};

bool Resolve(int base, const std::string& rel, Place& at, bool followLinks = false) {
  at.fd = ::openat(base, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  while (at.fd >= 0) {
    const size_t slash = rel.find('/', start);
    if (slash == std::string::npos) {
      at.name = rel.substr(start);
      return true;
    }
    const std::string part = rel.substr(start, slash - start);
    const int next = ::openat(at.fd, part.c_str(), O_RDONLY | O_DIRECTORY | (followLinks ? 0 : O_NOFOLLOW) | O_CLOEXEC);
    ::close(at.fd);
    at.fd = next;
    start = slash + 1;
  }
  return false;
}

bool Exists(const Place& p) {
  struct stat st;
  return p.fd >= 0 && ::fstatat(p.fd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Renames without ever putting one file over another.
bool MoveNoReplace(const Place& from, const Place& to) {
  if (from.fd < 0 || to.fd < 0) return false;
  StopPoint();
  return ::renameat2(from.fd, from.name.c_str(), to.fd, to.name.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace

bool WriteMoveJournal(int workfd, const std::string& target, const std::vector<JournalMove>& moves) {
  std::string text(kHead);
  text += "target ";
  Put(text, target);
  text += '\n';
  for (const JournalMove& m : moves) {
    text += m.replaces ? "move 1 " : "move 0 ";
    // The staged entry as it is now: a rename keeps it, so what stands at its place later is known
    // for the very entry this change moved there (0, never matched, when it is not there).
    struct stat st;
    Place from;
    const bool staged = Confined(m.from) && Resolve(workfd, m.from, from) &&
                        ::fstatat(from.fd, from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    text += std::to_string(staged ? uint64_t(st.st_ino) : 0) + " ";
    Put(text, m.from);
    text += ' ';
    Put(text, m.to);
    text += '\n';
  }
  text += "end " + std::to_string(moves.size()) + "\n";
  const std::string temp = std::string(kJournalName) + ".new";
  // Made afresh: a file put at the name before (a link, another name of a file elsewhere) is never written.
  const int fd = ::openat(workfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int err = w < 0 ? errno : EIO;
      ::close(fd);
      errno = err;
      return false;
    }
    done += size_t(w);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return false;
  if (::renameat(workfd, temp.c_str(), workfd, kJournalName) != 0) return false;
  return ::fsync(workfd) == 0;
}

namespace {

// Whether the folder `workfd` holds files put aside (a file of the user's may lie there).
bool HoldsAside(int workfd) {
  const int fd = ::openat(workfd, kAsideFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    return ::fstatat(workfd, kAsideFolder, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return true;
  }
  bool any = false;
  while (dirent* e = ::readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) any = true;
  ::closedir(d);
  return any;
}

// Whether the entry at `p` is the one staged as `staged` (a rename keeps its inode).
bool IsStaged(const Place& p, uint64_t staged, int workfd) {
  struct stat st, work;
  return staged != 0 && p.fd >= 0 && ::fstatat(p.fd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(workfd, &work) == 0 && st.st_dev == work.st_dev && uint64_t(st.st_ino) == staged;
}

}  // namespace

void DropMoveJournal(int workfd) {
  if (::unlinkat(workfd, kJournalName, 0) == 0) ::fsync(workfd);
}

SettledJournal SettleMoveJournal(int targetfd, int workfd) {
  SettledJournal out;
  std::string text;
  std::vector<JournalMove> moves;
  {
    // Read through the held folder by its descriptor's own name: a plain file, never through a link.
    struct stat named;
    const bool present = ::fstatat(workfd, kJournalName, &named, AT_SYMLINK_NOFOLLOW) == 0;
    bool read = false;
    if (present && S_ISREG(named.st_mode)) {
      PlainFile in = OpenPlainFileForReading("/proc/self/fd/" + std::to_string(workfd) + "/" + kJournalName);
      read = in && in.Status().st_dev == named.st_dev && in.Status().st_ino == named.st_ino &&
             ReadRest(in, kJournalName, text, nullptr, 256 << 20) && Parse(text, out.target, moves);
    }
    if (!read) {
      // The journal is written whole before anything is put aside (a stop while it is written
      // leaves only its temporary name): a journal that cannot be read beside files put aside was
      // damaged later, and the files of the user's in the folder are kept with it.
      if (present && HoldsAside(workfd)) out.found = true;
      return out;
    }
  }
  out.found = true;

  bool allMade = true;
  for (const JournalMove& m : moves) {
    Place from;
    if (Resolve(workfd, m.from, from) && Exists(from)) {
      allMade = false;
      break;
    }
  }
  bool ok = true;
  if (!allMade) {
    out.rolledBack = true;
    for (size_t i = moves.size(); i-- > 0;) {
      const JournalMove& m = moves[i];
      Place from, to, aside;
      Resolve(workfd, m.from, from);
      // The target's folders as the change reached them: a linked folder of the user's was
      // followed by its moves and is followed back.
      Resolve(targetfd, m.to, to, true);
      Resolve(workfd, std::string(kAsideFolder) + "/" + std::to_string(i), aside);
      // Made: the staged file has left the work folder and stands at its place; it goes back. Only
      // that very file: what stands there else (the user's own file an earlier settling put back)
      // stays. A replaced file whose copy put aside is gone keeps the new one at its place rather
      // than none.
      if (from.fd >= 0 && !Exists(from) && IsStaged(to, m.staged, workfd) && (!m.replaces || Exists(aside)) &&
          !MoveNoReplace(to, from))
        ok = false;
      if (m.replaces && Exists(aside)) {
        if (MoveNoReplace(aside, to)) ++out.restored;
        else ok = false;
      }
    }
    ::fsync(targetfd);
  }
  if (ok) DropMoveJournal(workfd);
  out.settled = ok;
  return out;
}

LeftFolderHandler JournalSettler(uint64_t* restored, uint64_t* unsettled) {
  return [restored, unsettled](int parentfd, int folderfd, const std::string& name) {
    if (OwnTempKind(name) != "unpack") return true;
    const SettledJournal r = SettleMoveJournal(parentfd, folderfd);
    if (!r.found) return true;
    if (restored) *restored += r.restored;
    if (!r.settled && unsettled) ++*unsettled;
    return r.settled;
  };
}

}  // namespace plat
