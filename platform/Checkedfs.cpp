#include "platform/Checkedfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Checkedfs_internal.h"
#include "platform/Owntemp.h"
#include "platform/Cp1250Literal.h"
#include "platform/ErrorText.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

class RefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "varnolet-write"; }
  std::string message(int c) const override {
    switch (static_cast<WriteRefusal>(c)) {
      case WriteRefusal::kLinkOut:
        return "odnośnik prowadzi poza folder symulatora"_cp.data();
      case WriteRefusal::kNoConfinement:
        return "jądro systemu nie zna openat2, więc zapisu w folderze symulatora nie można zamknąć w tym folderze"_cp
            .data();
      case WriteRefusal::kOpenat2Refused:
        return "system (zapewne filtr wywołań systemowych kontenera) odmawia wywołania openat2, więc zapisu w "
               "folderze symulatora nie można zamknąć w tym folderze"_cp.data();
      case WriteRefusal::kHardLink:
        return "plik ma też inne nazwy (dowiązanie twarde), a zmiana w miejscu zmieniłaby go i pod nimi"_cp.data();
      case WriteRefusal::kNotAFile:
        return "w miejscu pliku jest kolejka FIFO, gniazdo albo urządzenie"_cp.data();
      case WriteRefusal::kSwapped:
        return "plik był w tym czasie raz po raz podmieniany pod tą nazwą, więc go nie zmieniono"_cp.data();
    }
    return "zapis odmówiony"_cp.data();
  }
};

std::error_code Errno(int err) { return std::error_code(err, std::generic_category()); }

// A write past the process's file-size limit (RLIMIT_FSIZE) is an error of that write (EFBIG),
// reported and cleaned up like a full disk, never the end of the program, which by default the
// signal the kernel sends with it would be (leaving a temporary file behind). Set once, as the
// program starts, for every program that writes through these functions. The signal is handled
// (by nothing), not ignored: a handled signal is back at its default in every program started
// from here, those Qt starts for the desktop (a document, a web page) among them, where an
// ignored one would be kept.
void FileSizeSignalHandled(int) {}
[[maybe_unused]] const bool kFileSizeSignalHandled = [] {
  struct sigaction handled = {};
  handled.sa_handler = FileSizeSignalHandled;
  ::sigemptyset(&handled.sa_mask);
  handled.sa_flags = SA_RESTART;
  return ::sigaction(SIGXFSZ, &handled, nullptr) == 0;
}();

// More links than this in a chain is a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

fs::path RootFolder() {
  std::error_code ec;
  fs::path root = Root().Root().empty() ? fs::current_path(ec) : fs::absolute(Root().Root(), ec);
  root = root.lexically_normal();
  if (!root.has_filename() && root.has_parent_path() && root != root.root_path()) root = root.parent_path();
  return root;
}

// `abs` relative to `base` when it lies beneath it as it reads (".." already resolved lexically).
std::optional<fs::path> Beneath(const fs::path& abs, const fs::path& base) {
  auto b = base.begin(), a = abs.begin();
  for (; b != base.end(); ++b, ++a) {
    if (b->empty()) continue;
    if (a == abs.end() || *a != *b) return std::nullopt;
  }
  fs::path rel;
  for (; a != abs.end(); ++a)
    if (!a->empty()) rel /= *a;
  return rel;
}

// The folder `path` as the system resolves it, links and all; empty when it does not exist.
fs::path RealFolder(const fs::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  fs::path out(real);
  ::free(real);
  return out;
}

}  // namespace

checked::PathWalk::PathWalk(const fs::path& abs, bool followLast) : cur_(abs.root_path()), followLast_(followLast) {
  for (const fs::path& part : abs.relative_path()) todo_.push_back({part, false});
  std::reverse(todo_.begin(), todo_.end());
}

checked::PathWalk::Step checked::PathWalk::Next() {
  while (!todo_.empty()) {
    const Element element = todo_.back();
    todo_.pop_back();
    fromLink_ = element.ofLink;
    const fs::path& part = element.part;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      left_ = cur_;
      cur_ = cur_.parent_path();
      return Step::kUp;
    }
    const fs::path next = cur_ / part;
    struct stat st {};
    exists_ = ::lstat(next.c_str(), &st) == 0;
    if (exists_ && S_ISLNK(st.st_mode) && (!todo_.empty() || followLast_)) {
      std::error_code ec;
      const fs::path target = fs::read_symlink(next, ec);
      if (ec || ++links_ > kMaxLinks) return Step::kBroken;
      std::vector<fs::path> parts;
      for (const fs::path& t : target.relative_path()) parts.push_back(t);
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) todo_.push_back({*it, true});
      if (target.is_absolute()) cur_ = target.root_path();
      continue;
    }
    cur_ = next;
    return Step::kElement;
  }
  return Step::kEnd;
}

fs::path checked::PathWalk::Rest() const {
  fs::path rest;
  for (auto it = todo_.rbegin(); it != todo_.rend(); ++it) rest /= it->part;
  return rest;
}

namespace {

long Openat2(int dirfd, const char* path, int flags) {
  struct open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
}

// Opens `rel` (a folder) beneath the folder `base`, the kernel refusing every way out of it.
int OpenFolderBeneath(const fs::path& base, const fs::path& rel, std::error_code& ec) {
  const int basefd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (basefd < 0) {
    ec = Errno(errno);
    return -1;
  }
  const std::string r = rel.empty() ? std::string(".") : rel.string();
  long fd = -1;
  int err = 0;
  // EAGAIN: a rename elsewhere on the file system raced the walk; the kernel asks to try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = Openat2(basefd, r.c_str(), O_RDONLY | O_DIRECTORY);
    err = errno;
    if (fd >= 0 || err != EAGAIN) break;
  }
  // EPERM is no answer openat2 gives for a folder one may open; a system-call filter (as containers
  // set) gives it for every call. Asked once more for the base folder itself, which needs no
  // permission at all, a filter answers the same.
  if (fd < 0 && err == EPERM) {
    const long probe = Openat2(basefd, ".", O_PATH | O_DIRECTORY);
    if (probe >= 0) ::close(static_cast<int>(probe));
    else if (errno == EPERM || errno == ENOSYS) err = -EPERM;
  }
  ::close(basefd);
  if (fd >= 0) return static_cast<int>(fd);
  if (err == -EPERM) ec = make_error_code(WriteRefusal::kOpenat2Refused);
  else if (err == ENOSYS) ec = make_error_code(WriteRefusal::kNoConfinement);
  else if (err == EXDEV || err == ELOOP) ec = make_error_code(WriteRefusal::kLinkOut);
  else ec = Errno(err);
  return -1;
}

// Where a path lies in the root: the folder to open beneath (the root as it reads, or as it
// resolves) and the path beneath that folder.
struct InRoot {
  fs::path base, rel;
};

// Where `abs` (absolute) lies in the root; nullopt for a place outside it.
std::optional<InRoot> PlaceInRoot(const fs::path& abs) {
  const fs::path root = RootFolder();
  if (auto r = Beneath(abs, root)) return InRoot{root, *r};
  const fs::path real = RealFolder(root);
  if (real.empty()) return std::nullopt;
  if (real != root)
    if (auto r = Beneath(abs, real)) return InRoot{real, *r};  // the root written with its links resolved
  // The root, or a folder of it, reached by another name through a link (a home folder's link, a
  // path in the settings): the folders on the way are walked as the system walks them, a link
  // replaced by its target element by element (".." climbing from where the walk really is), up to
  // the first real folder that lies in the root; what remains of the path is opened beneath the
  // root like any other, so a link of the root on the way is judged by the kernel. A chain of links
  // that merely passes through the root is caught there, not resolved past it. The entry itself is
  // not resolved: a link there is the entry the change is about.
  //
  // The root is also known by what it is, its device and inode: reached through a bind mount (or any
  // other name that no link explains), the first folder on the way that is the root is where the
  // confinement begins.
  if (!abs.has_relative_path()) return std::nullopt;
  const fs::path entry = abs.filename();
  struct stat rootSt;
  const bool rootKnown = ::stat(real.c_str(), &rootSt) == 0;
  using checked::PathWalk;
  PathWalk walk(abs.parent_path(), true);
  for (PathWalk::Step step = walk.Next(); step != PathWalk::Step::kEnd; step = walk.Next()) {
    if (step == PathWalk::Step::kBroken) return std::nullopt;
    if (step != PathWalk::Step::kElement) continue;
    if (!walk.Exists()) return std::nullopt;  // a missing folder leads nowhere
    if (auto r = Beneath(walk.Current(), real)) return InRoot{real, *r / walk.Rest() / entry};
    struct stat st;
    if (rootKnown && ::lstat(walk.Current().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == rootSt.st_dev &&
        st.st_ino == rootSt.st_ino)
      return InRoot{walk.Current(), walk.Rest() / entry};
  }
  return std::nullopt;
}

// The folder a descriptor holds, as the kernel knows it (whatever name it was opened by), or as
// `path` resolves where /proc cannot tell.
fs::path FolderOfDescriptor(int fd, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (!ec && real.is_absolute()) return real;
  return RealFolder(path);
}

}  // namespace

const std::error_category& WriteRefusalCategory() {
  static const RefusalCategory category;
  return category;
}

std::error_code make_error_code(WriteRefusal r) { return std::error_code(static_cast<int>(r), WriteRefusalCategory()); }

bool IsLinkOut(const std::error_code& ec) { return ec == make_error_code(WriteRefusal::kLinkOut); }

std::string CheckedErrorText(const std::error_code& ec) {
  if (ec.category() == WriteRefusalCategory()) return ec.message();
  return SystemErrorText(ec.value());
}

namespace checked {

Parent::~Parent() { Close(); }

void Parent::Close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

Parent& Parent::operator=(Parent&& o) noexcept {
  if (this != &o) {
    Close();
    fd = o.fd;
    o.fd = -1;
    name = std::move(o.name);
    path = std::move(o.path);
    confined = o.confined;
  }
  return *this;
}

namespace {

// OpenParent for an absolute path taken as it reads: its ".." are left to the walk and the kernel,
// which climb from where a link on the way really leads.
bool OpenParentAsWritten(fs::path abs, Parent& out, std::error_code& ec) {
  ec.clear();
  out.Close();
  if (!abs.has_filename() && abs.has_parent_path() && abs != abs.root_path()) abs = abs.parent_path();
  const std::string name = abs.filename().string();
  if (name.empty() || name == "." || name == "..") {
    ec = Errno(EINVAL);
    return false;
  }
  out.name = name;
  out.path = abs;
  const std::optional<InRoot> in = PlaceInRoot(abs);
  if (in && in->rel.empty()) {  // the root itself is no file to change
    ec = Errno(EINVAL);
    return false;
  }
  if (!in) {
    // A place the user chose: as it stands.
    const fs::path dir = abs.parent_path();
    out.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (out.fd < 0) {
      ec = Errno(errno);
      return false;
    }
    out.confined = false;
    // The root itself by another name (its own folder reached through a link to the folder above
    // it) is no entry to change either: removing or replacing it would take the whole root.
    struct stat entry, root;
    if (::fstatat(out.fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(entry.st_mode) &&
        ::stat(RootFolder().c_str(), &root) == 0 && entry.st_dev == root.st_dev && entry.st_ino == root.st_ino) {
      out.Close();
      ec = Errno(EINVAL);
      return false;
    }
    return true;
  }
  out.confined = true;
  out.fd = OpenFolderBeneath(in->base, in->rel.parent_path(), ec);
  if (out.fd >= 0) return true;
  if (!IsLinkOut(ec)) return false;
  // An absolute link that stays inside the root (the kernel refuses every absolute link beneath
  // a handle): the folder once more by its real path, still beneath the real root, so that a link
  // swapped in meanwhile is refused all the same.
  // (The root entered by another name, a bind mount, resolves under that name or under the root's
  // own real one.)
  std::error_code cec;
  const fs::path realDir = fs::weakly_canonical(in->base / in->rel.parent_path(), cec);
  if (cec) return false;
  for (const fs::path& realRoot : {RealFolder(in->base), RealFolder(RootFolder())}) {
    if (realRoot.empty()) continue;
    const auto realRel = Beneath(realDir, realRoot);
    if (!realRel) continue;
    ec.clear();
    out.fd = OpenFolderBeneath(realRoot, *realRel, ec);
    return out.fd >= 0;
  }
  return false;
}

}  // namespace

bool OpenParent(const fs::path& file, Parent& out, std::error_code& ec) {
  ec.clear();
  const fs::path abs = fs::absolute(file, ec).lexically_normal();
  if (ec) {
    out.Close();
    return false;
  }
  return OpenParentAsWritten(abs, out, ec);
}

bool FollowFileLink(Parent& p, std::error_code& ec) {
  ec.clear();
  for (int i = 0; i < kMaxLinks; ++i) {
    char buf[4096];
    const ssize_t n = ::readlinkat(p.fd, p.name.c_str(), buf, sizeof buf);
    if (n < 0) return true;  // no link (or nothing there): the name is the file
    if (static_cast<size_t>(n) >= sizeof buf) {
      ec = Errno(ENAMETOOLONG);
      return false;
    }
    const fs::path target(std::string(buf, static_cast<size_t>(n)));
    // A relative link is read from the folder it really lies in, as the system reads it: reached
    // through a linked folder, its ".." climbs from the folder behind that link. Its target is
    // never normalized by its text: a ".." after a linked element of the target climbs from where
    // that element leads, which the walk to the target's folder does.
    fs::path next = target;
    if (!target.is_absolute()) {
      const fs::path folder = FolderOfDescriptor(p.fd, p.path.parent_path());
      if (folder.empty()) {
        ec = Errno(ENOENT);
        return false;
      }
      next = folder / target;
    }
    const bool wasConfined = p.confined;
    Parent q;
    if (!OpenParentAsWritten(next, q, ec)) return false;
    if (wasConfined && !q.confined) {
      ec = make_error_code(WriteRefusal::kLinkOut);
      return false;
    }
    p = std::move(q);
  }
  ec = Errno(ELOOP);
  return false;
}

}  // namespace checked

using checked::FollowFileLink;
using checked::OpenParent;
using checked::Parent;

namespace {

// Puts a new empty file in place of the entry `p` (its permissions `mode`), made aside and renamed
// over it, so that the file's other names keep what they hold. Its descriptor, or -1 with `ec`.
int ReplaceAside(const Parent& p, mode_t mode, std::error_code& ec) {
  // A name of the program's own (platform/Owntemp.h): a stop before the rename leaves nothing the
  // next start does not remove.
  std::string temp;
  const int fd = MakeOwnTempFile(p.fd, "tmp", p.name, temp);
  if (fd < 0) {
    ec = Errno(errno);
    return -1;
  }
  ::fchmod(fd, mode & 0777);  // no set-id bits: the new file is this program's, not the old owner's
  if (::renameat(p.fd, temp.c_str(), p.fd, p.name.c_str()) != 0) {
    ec = Errno(errno);
    ::close(fd);
    ::unlinkat(p.fd, temp.c_str(), 0);
    return -1;
  }
  return fd;
}

}  // namespace

namespace {

// Waits until no change of names in the folder `dirfd` is under way: the look-up of a name the
// folder has never held takes the folder's lock, which every rename, link and unlink in it holds
// until its names are settled.
void SettleNames(int dirfd) {
  static thread_local std::mt19937_64 random(std::random_device{}());
  const std::string probe = ".settle-" + std::to_string(random());
  struct stat st;
  (void)::fstatat(dirfd, probe.c_str(), &st, AT_SYMLINK_NOFOLLOW);
}

// How the entry `p` stands to the file the descriptor `fd` holds (`held`, as fstat gave it). A file
// whose name in the root is its only name has none elsewhere (what is written in the root cannot
// give a file a name outside it), but no one look tells that: a hard link to a file elsewhere,
// opened through the root's name, has one name left once that name is swapped away, and while the
// swap is under way the name still shows the file with its count already lowered. So: one name as
// opened; the folder's changes of names settled; the name still that file, of one name; and the
// file's own count and time of change as they were (a name taken and given back in between moves
// the time).
enum class Naming { kOnlyName, kOtherNames, kSwapped };
Naming NamingOf(const Parent& p, int fd, const struct stat& held) {
  if (held.st_nlink > 1) return Naming::kOtherNames;
  SettleNames(p.fd);
  struct stat now;
  if (::fstatat(p.fd, p.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != held.st_dev ||
      now.st_ino != held.st_ino)
    return Naming::kSwapped;
  if (now.st_nlink > 1) return Naming::kOtherNames;
  struct stat again;
  if (::fstat(fd, &again) != 0 || again.st_nlink != 1 || again.st_ctim.tv_sec != held.st_ctim.tv_sec ||
      again.st_ctim.tv_nsec != held.st_ctim.tv_nsec)
    return Naming::kSwapped;
  return Naming::kOnlyName;
}

// A name swapped while it was opened and checked is opened once more, this many times at most
// before the change is given up (someone replaces the file without pause).
constexpr int kSwapAttempts = 8;

// The refusal of a name that kept changing while it was checked.
std::error_code Swapped() { return make_error_code(WriteRefusal::kSwapped); }

}  // namespace

int OpenForWriting(const fs::path& file, OpenFor how, std::error_code& ec, mode_t mode) {
  Parent p;
  if (!OpenParent(file, p, ec)) return -1;
  if (how != OpenFor::kCreateNew && !FollowFileLink(p, ec)) return -1;
  // Not blocking: a FIFO in the file's place would otherwise wait for a reader for ever.
  int flags = how == OpenFor::kUpdate ? O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK
                                      : O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  // A file is emptied only once it is known to be a file (and in the root, to have no other name).
  if (how == OpenFor::kAppend) flags |= O_APPEND;
  if (how == OpenFor::kCreateNew) flags |= O_EXCL;
  for (int attempt = 0; attempt < kSwapAttempts; ++attempt) {
    int fd = ::openat(p.fd, p.name.c_str(), flags, mode);
    if (fd < 0) {
      // A link put in place after it was followed is refused by O_NOFOLLOW; a FIFO with no reader
      // answers ENXIO.
      ec = errno == ELOOP && p.confined ? make_error_code(WriteRefusal::kLinkOut)
           : errno == ENXIO             ? make_error_code(WriteRefusal::kNotAFile)
                                        : Errno(errno);
      return -1;
    }
    // The file as opened (no name swapped in meanwhile can change which): only a file is written,
    // and in the root one that is also a file elsewhere, through a hard link, is never changed in
    // place.
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
      ec = known ? make_error_code(WriteRefusal::kNotAFile) : Errno(errno);
      ::close(fd);
      return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!p.confined || how == OpenFor::kCreateNew) {
      if (how == OpenFor::kReplace && ::ftruncate(fd, 0) != 0) {
        ec = Errno(errno);
        ::close(fd);
        return -1;
      }
      return fd;
    }
    const Naming naming = NamingOf(p, fd, st);
    if (naming != Naming::kOnlyName) {
      ::close(fd);
      // A replace leaves the file held alone whatever it is: a new file takes the name.
      if (how == OpenFor::kReplace) return ReplaceAside(p, st.st_mode, ec);
      if (naming == Naming::kSwapped) continue;
      ec = make_error_code(WriteRefusal::kHardLink);
      return -1;
    }
    if (how == OpenFor::kReplace && ::ftruncate(fd, 0) != 0) {
      ec = Errno(errno);
      ::close(fd);
      return -1;
    }
    return fd;
  }
  ec = Swapped();
  return -1;
}

bool AppendToFile(const fs::path& file, std::string_view bytes, std::error_code& ec) {
  const int fd = OpenForWriting(file, OpenFor::kAppend, ec);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ec = Errno(errno);
    ::close(fd);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A failed append (a full disk, the size limit: EFBIG) takes back what it wrote, through the
      // same descriptor: the file is left as it was, not with half a line at its end.
      ec = Errno(w < 0 ? errno : EIO);
      if (done > 0) (void)!::ftruncate(fd, st.st_size);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  if (::close(fd) != 0) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

namespace {

#ifndef SYS_fchmodat2
#define SYS_fchmodat2 452  // the same number on every architecture
#endif

// The entry a change of times or mode is about, opened once (O_PATH, never through a link) in its
// folder opened through the check, a link at it followed as OpenForWriting follows one. The change
// is made through this descriptor, and judged by it and by its name as NamingOf looks: a name
// swapped meanwhile (a hard link to a file elsewhere, a link) changes neither what was checked nor
// what is changed. A file or a folder; a file of the root with other names is refused. A
// descriptor the caller closes, or -1 with `ec`.
int OpenEntry(const fs::path& file, Parent& p, struct stat& st, std::error_code& ec) {
  if (!OpenParent(file, p, ec) || !FollowFileLink(p, ec)) return -1;
  for (int attempt = 0; attempt < kSwapAttempts; ++attempt) {
    const int fd = ::openat(p.fd, p.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ec = Errno(errno);
      return -1;
    }
    if (::fstat(fd, &st) != 0) {
      ec = Errno(errno);
      ::close(fd);
      return -1;
    }
    if (S_ISLNK(st.st_mode)) {  // put in place after the link was followed
      ec = p.confined ? make_error_code(WriteRefusal::kLinkOut) : Errno(ELOOP);
      ::close(fd);
      return -1;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      ec = make_error_code(WriteRefusal::kNotAFile);
      ::close(fd);
      return -1;
    }
    // A file of the root with other names shares its times and mode with them, perhaps outside.
    if (p.confined && !S_ISDIR(st.st_mode)) {
      const Naming naming = NamingOf(p, fd, st);
      if (naming != Naming::kOnlyName) {
        ::close(fd);
        if (naming == Naming::kSwapped) continue;
        ec = make_error_code(WriteRefusal::kHardLink);
        return -1;
      }
    }
    return fd;
  }
  ec = Swapped();
  return -1;
}

// The entry held by the O_PATH descriptor `fd` (whose kind and identity `st` tells) opened once more
// for a change that needs a real descriptor, where neither the kernel's empty-path calls nor /proc
// serve: beneath its folder, never through a link, and only when it is still the very same entry.
int ReopenSame(const Parent& p, const struct stat& st, std::error_code& ec) {
  const int fd = ::openat(p.fd, p.name.c_str(),
                          (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0) | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                              O_CLOEXEC);
  if (fd < 0) {
    ec = errno == ELOOP && p.confined ? make_error_code(WriteRefusal::kLinkOut) : Errno(errno);
    return -1;
  }
  struct stat now;
  if (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
    ec = make_error_code(WriteRefusal::kSwapped);  // swapped meanwhile: nothing is changed
    ::close(fd);
    return -1;
  }
  return fd;
}

// The descriptor's own entry as /proc names it (the name leads to that very entry, whatever
// happens to the names in its folder).
std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

namespace {

// One change of an entry's times or mode, made on the entry opened and checked, never on a name
// read again: `onEntry` through the descriptor (an empty path), where the kernel lacks that
// (`fallBack` says which errors mean so) `byProcName` on the descriptor's /proc name, and with no
// /proc `onReopened` on the entry opened once more and found to be the same file.
template <class OnEntry, class FallBack, class ByProcName, class OnReopened>
bool ChangeEntry(const fs::path& file, std::error_code& ec, struct stat& st, OnEntry onEntry, FallBack fallBack,
                 ByProcName byProcName, OnReopened onReopened) {
  Parent p;
  const int fd = OpenEntry(file, p, st, ec);
  if (fd < 0) return false;
  long r = onEntry(fd);
  int err = r == 0 ? 0 : errno;
  if (r != 0 && fallBack(err)) {
    r = byProcName(ProcName(fd));
    err = r == 0 ? 0 : errno;
    if (r != 0 && err == ENOENT) {  // no /proc
      const int rw = ReopenSame(p, st, ec);
      if (rw < 0) {
        ::close(fd);
        return false;
      }
      r = onReopened(rw);
      err = r == 0 ? 0 : errno;
      ::close(rw);
    }
  }
  ::close(fd);
  if (r != 0) {
    ec = Errno(err);
    return false;
  }
  return true;
}

}  // namespace

bool SetFileTimes(const fs::path& file, const struct timespec times[2], std::error_code& ec) {
  struct stat st;
  return ChangeEntry(
      file, ec, st, [&](int fd) { return long(::utimensat(fd, "", times, AT_EMPTY_PATH)); },
      [](int err) { return err == EINVAL; },  // a kernel that knows no empty path here
      [&](const std::string& name) { return long(::utimensat(AT_FDCWD, name.c_str(), times, 0)); },
      [&](int rw) { return long(::futimens(rw, times)); });
}

bool SetFileMode(const fs::path& file, mode_t bits, std::error_code& ec, ModeChange how) {
  struct stat st;
  bits &= 07777;
  // The mode is worked out from the entry as it was opened (OpenEntry fills `st` first).
  auto mode = [&] {
    const mode_t old = st.st_mode & 07777;
    return how == ModeChange::kSet ? bits : how == ModeChange::kAdd ? (old | bits) : (old & ~bits);
  };
  return ChangeEntry(
      file, ec, st, [&](int fd) { return ::syscall(SYS_fchmodat2, fd, "", mode(), AT_EMPTY_PATH); },
      [](int err) { return err == ENOSYS || err == EINVAL || err == EPERM; },
      [&](const std::string& name) { return long(::chmod(name.c_str(), mode())); },
      [&](int rw) { return long(::fchmod(rw, mode())); });
}

bool MakeFolder(const fs::path& folder, std::error_code& ec) {
  Parent p;
  if (!OpenParent(folder, p, ec)) return false;
  if (::mkdirat(p.fd, p.name.c_str(), 0777) == 0) return true;
  const int err = errno;
  struct stat st;
  if (err == EEXIST && ::fstatat(p.fd, p.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) return false;
  ec = Errno(err);
  return false;
}

bool MakeFolders(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  fs::path abs = fs::absolute(folder, ec).lexically_normal();
  if (ec) return false;
  if (!abs.has_filename() && abs.has_parent_path() && abs != abs.root_path()) abs = abs.parent_path();
  // The usual case first: the folder is there, as a folder that can take files (one open
  // beneath the root, which also refuses a folder link leading out).
  Parent probe;
  if (OpenParent(abs / "x", probe, ec)) return true;
  if (ec != std::errc::no_such_file_or_directory) return false;
  ec.clear();
  if (abs == abs.root_path()) return true;
  if (!MakeFolders(abs.parent_path(), ec)) return false;
  MakeFolder(abs, ec);
  return !ec;
}

bool MovePath(const fs::path& from, const fs::path& to, std::error_code& ec, bool replace) {
  Parent f, t;
  if (!OpenParent(from, f, ec) || !OpenParent(to, t, ec)) return false;
  if (::renameat2(f.fd, f.name.c_str(), t.fd, t.name.c_str(), replace ? 0 : RENAME_NOREPLACE) != 0) {
    ec = Errno(errno);
    return false;
  }
  ::fsync(t.fd);
  return true;
}

bool CopyFileTo(const fs::path& from, const fs::path& to, std::error_code& ec) {
  ec.clear();
  // Not blocking: a FIFO would otherwise wait for a writer for ever.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    ec = Errno(errno);
    return false;
  }
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ec = ::fstat(in, &st) != 0 ? Errno(errno)
         : S_ISDIR(st.st_mode) ? Errno(EISDIR)
                               : make_error_code(WriteRefusal::kNotAFile);
    ::close(in);
    return false;
  }
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  AtomicFileWriter w(to);
  std::vector<char> buf(1 << 20);
  while (w.IsOpen()) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = Errno(errno);
      ::close(in);
      return false;
    }
    if (n == 0) break;
    if (!w.Write(buf.data(), static_cast<size_t>(n))) break;
  }
  ::close(in);
  if (!w.Commit()) {
    ec = w.ErrorCode() ? w.ErrorCode() : Errno(EIO);
    return false;
  }
  return true;
}

bool RemovePath(const fs::path& path, std::error_code& ec) {
  Parent p;
  if (!OpenParent(path, p, ec)) {
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return false;
  }
  struct stat st;
  if (::fstatat(p.fd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) ec = Errno(errno);
    return false;
  }
  if (::unlinkat(p.fd, p.name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    ec = Errno(errno);
    return false;
  }
  return true;
}

namespace {

// Empties the folder `dirfd` (links removed as links); the count of entries removed.
uintmax_t EmptyFolder(int dirfd, std::error_code& ec) {
  DIR* d = ::fdopendir(dirfd);
  if (!d) {
    ec = Errno(errno);
    ::close(dirfd);
    return 0;
  }
  std::vector<std::pair<std::string, bool>> entries;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (::fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.emplace_back(n, S_ISDIR(st.st_mode));
  }
  uintmax_t count = 0;
  for (const auto& [n, dir] : entries) {
    if (dir) {
      const int sub = ::openat(dirfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        ec = Errno(errno);
        break;
      }
      count += EmptyFolder(sub, ec);
      if (ec) break;
    }
    if (::unlinkat(dirfd, n.c_str(), dir ? AT_REMOVEDIR : 0) != 0) {
      ec = Errno(errno);
      break;
    }
    ++count;
  }
  ::closedir(d);
  return count;
}

}  // namespace

uintmax_t RemoveTree(const fs::path& path, std::error_code& ec) {
  Parent p;
  if (!OpenParent(path, p, ec)) {
    if (ec == std::errc::no_such_file_or_directory) ec.clear();
    return 0;
  }
  struct stat st;
  if (::fstatat(p.fd, p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) ec = Errno(errno);
    return 0;
  }
  uintmax_t count = 0;
  if (S_ISDIR(st.st_mode)) {
    const int fd = ::openat(p.fd, p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      ec = Errno(errno);
      return 0;
    }
    count = EmptyFolder(fd, ec);
    if (ec) return count;
  }
  if (::unlinkat(p.fd, p.name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) {
    ec = Errno(errno);
    return count;
  }
  return count + 1;
}

}  // namespace plat
