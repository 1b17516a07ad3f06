#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Checkedfs.h"
#include "platform/Checkedfs_internal.h"
#include "platform/Cp1250Literal.h"
#include "platform/ErrorText.h"
#include "platform/Owntemp.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// "<what> <file>: <reason>", the file as the user knows it.
std::string Reason(std::string_view what, const fs::path& p, int err) {
  return std::string(what) + " " + ShownPathName(p) + ": " + SystemErrorText(err);
}

constexpr size_t kBufferLimit = 1 << 20;
fs::path FolderOf(const fs::path& file) {
  fs::path dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

}  // namespace

bool ReadWholeFile(const fs::path& file, std::string& out, std::string* error, uint64_t maxBytes) {
  out.clear();
  // Only a plain file is read, as only one is written: never waited on (platform/ReadFile.h).
  PlainFile in = OpenPlainFileForReading(file, error);
  return in && ReadRest(in, file, out, error, maxBytes);
}

bool WriteFileAtomic(const fs::path& file, std::string_view bytes, std::string* error) {
  AtomicFileWriter w(file);
  bool ok = w.Write(bytes) && w.Commit();
  if (!ok && error) *error = w.Error();
  return ok;
}

AtomicFileWriter::AtomicFileWriter(fs::path file) : file_(std::move(file)) {
  // Every replacing write of the program comes through here: the folder that receives the file is
  // opened beneath the root, so none leaves the root through a link.
  std::error_code ec;
  checked::Parent parent;
  const bool opened = checked::OpenParent(file_, parent, ec);
  const fs::path named = parent.path;  // the entry as named, before a link at it is followed
  if (!opened || !checked::FollowFileLink(parent, ec)) {
    if (IsLinkOut(ec) || ec.category() == WriteRefusalCategory())
      Fail(std::string("Nie można zapisać pliku "_cp) + ShownPathName(file_) + ": " + CheckedErrorText(ec), ec);
    else
      Fail(Reason("Nie można zapisać pliku"_cp, file_, ec.value()), ec);
    return;
  }
  target_ = parent.path;
  name_ = parent.name;
  dirfd_ = parent.fd;
  parent.fd = -1;
  const fs::path dir = FolderOf(target_);
  // The entry itself, never through a link: the name was followed to one that is no link, and a
  // link put there since (by a second program) would lend the new file the owner and mode of what it
  // leads to, perhaps outside the root. The rename replaces such a link itself, as a new file.
  struct stat old;
  const bool exists = ::fstatat(dirfd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(old.st_mode);
  // A folder in the file's place is never replaced: told now, before anything is written (a
  // program whose output this is does not run in vain).
  if (exists && S_ISDIR(old.st_mode)) {
    Fail(Reason("Nie można zapisać pliku"_cp, file_, EISDIR), std::make_error_code(std::errc::is_a_directory));
    return;
  }
  // A link is written through to a file only: a device, a FIFO or a socket at its end is refused
  // (a link to /dev/zero outside the root, followed as a user's own link is, would otherwise have
  // the device replaced by a plain file). One standing at the name itself is an entry of the
  // folder written, which the new file takes as it takes a file's.
  if (exists && !S_ISREG(old.st_mode) && parent.path != named) {
    const std::error_code notAFile = make_error_code(WriteRefusal::kNotAFile);
    Fail(std::string("Nie można zapisać pliku "_cp) + ShownPathName(file_) + ": " + CheckedErrorText(notAFile),
         notAFile);
    return;
  }
  // Renaming over a file needs only the folder's permission; the file's own read-only mark is
  // what the user set to keep it, and root would pass access() where the mark still holds.
  if (exists && S_ISREG(old.st_mode)) {
    const int denied = ::faccessat(dirfd_, name_.c_str(), W_OK, 0) == 0 ? 0 : errno;
    if ((old.st_mode & 0222) == 0 || denied == EACCES || denied == EPERM) {
      Fail(std::string("Nie można zapisać pliku "_cp) + ShownPathName(file_) + ": " +
               std::string("plik jest tylko do odczytu"_cp),
           std::make_error_code(std::errc::permission_denied));
      return;
    }
    if (denied == EROFS) {
      Fail(Reason("Nie można zapisać pliku"_cp, file_, EROFS), std::make_error_code(std::errc::read_only_file_system));
      return;
    }
  }
  // Temporaries of this file left by a writer stopped before (the program killed, the power cut)
  // go first; the new one carries the program's own name and is held while it is written.
  SweepFolder(dirfd_, name_);
  fd_ = MakeOwnTempFile(dirfd_, "tmp", name_, tempName_);
  const int err = fd_ < 0 ? errno : 0;
  if (fd_ < 0) {
    std::error_code aec;  // a folder named relative to the working folder is told in full
    if (err == EACCES || err == EPERM)
      Fail(std::string("Nie można zapisać pliku "_cp) + ShownPathName(file_) + ": " + std::string("folder "_cp) +
               PathTo1250(fs::absolute(dir, aec)) + std::string(" nie pozwala na zapis"_cp),
           std::error_code(err, std::generic_category()));
    else
      Fail(Reason("Nie można zapisać pliku"_cp, file_, err), std::error_code(err, std::generic_category()));
    return;
  }
  // The new file keeps the old one's owner, group and permissions (owner and group where the
  // process may set them: a user can give the file only a group of his own), or gets the usual
  // permissions of a new file. Never the set-id bits: what this program writes is data, and a
  // file of another owner (or one elsewhere, swapped in for a moment as a link or hard-linked into
  // the root) would otherwise lend them to a file of the program's own user, with its bytes.
  mode_t mode;
  if (exists) {
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
    mode = old.st_mode & 0777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
}

void AtomicFileWriter::DropRunBits() {
  struct stat st {};
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & 0111)) ::fchmod(fd_, st.st_mode & 0666);
}

void AtomicFileWriter::Fail(std::string text, std::error_code code) {
  failed_ = true;
  error_ = std::move(text);
  code_ = code;
}

AtomicFileWriter::~AtomicFileWriter() {
  Abort();
  if (dirfd_ >= 0) ::close(dirfd_);
}

namespace {

// Writes all of `size` bytes; false with errno set when the file refuses them.
bool WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t w = ::write(fd, data + done, size - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool AtomicFileWriter::Flush() {
  StopPoint();
  const bool ok = WriteAll(fd_, buffer_.data(), buffer_.size());
  const int err = errno;
  buffer_.clear();
  if (!ok) Fail(Reason("Nie można zapisać pliku"_cp, file_, err), std::error_code(err, std::generic_category()));
  return ok;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (failed_ || fd_ < 0) return false;
  // A large block goes out from where it lies: copied into the buffer first, a table of tens of
  // megabytes would touch as many fresh pages again.
  if (size >= kBufferLimit) {
    if (!Flush()) return false;
    StopPoint();
    if (WriteAll(fd_, static_cast<const char*>(data), size)) return true;
    Fail(Reason("Nie można zapisać pliku"_cp, file_, errno), std::error_code(errno, std::generic_category()));
    return false;
  }
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= kBufferLimit) return Flush();
  return true;
}

bool AtomicFileWriter::Commit() {
  if (failed_ || fd_ < 0) {
    Abort();
    return false;
  }
  if (!Flush()) {
    Abort();
    return false;
  }
  if (::fsync(fd_) != 0) {
    Fail(Reason("Nie można zapisać pliku"_cp, file_, errno), std::error_code(errno, std::generic_category()));
    Abort();
    return false;
  }
  // What was written, known by its inode: the temporary name is checked to lead to it before the
  // rename, so a file or link put there meanwhile is never moved over the file. (What another
  // writer of the same file renames over it afterwards is its own whole write.)
  struct stat written {};
  if (::fstat(fd_, &written) != 0) {
    Fail(Reason("Nie można zapisać pliku"_cp, file_, errno), std::error_code(errno, std::generic_category()));
    Abort();
    return false;
  }
  auto isWritten = [&](const std::string& name) {
    struct stat st {};
    return ::fstatat(dirfd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == written.st_dev &&
           st.st_ino == written.st_ino;
  };
  int fd = fd_;
  fd_ = -1;
  // The temporary file stays held until it has its name: a sweep of another process in between
  // would take it for a leftover.
  hold_ = ::dup(fd);
  if (::close(fd) != 0) {
    Fail(Reason("Nie można zapisać pliku"_cp, file_, errno), std::error_code(errno, std::generic_category()));
    Abort();
    return false;
  }
  // Renamed within the folder opened beneath the root: a link swapped in for the folder since
  // cannot redirect it.
  if (!isWritten(tempName_)) {
    // Not ours any more: what stands at the name is left alone.
    tempName_.clear();
    Fail(std::string("Nie można zastąpić pliku "_cp) + ShownPathName(file_) +
             std::string(": plik tymczasowy został podmieniony"_cp),
         std::make_error_code(std::errc::operation_canceled));
    Abort();
    return false;
  }
  StopPoint();
  if (::renameat(dirfd_, tempName_.c_str(), dirfd_, name_.c_str()) != 0) {
    Fail(Reason("Nie można zastąpić pliku"_cp, file_, errno), std::error_code(errno, std::generic_category()));
    Abort();
    return false;
  }
  tempName_.clear();
  // A renamed file survives a crash only once its folder's entry has reached the disk.
  ::fsync(dirfd_);
  StopPoint();
  if (hold_ >= 0) ::close(hold_);
  hold_ = -1;
  return true;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempName_.empty() && dirfd_ >= 0) {
    ::unlinkat(dirfd_, tempName_.c_str(), 0);
    tempName_.clear();
  }
  if (hold_ >= 0) ::close(hold_);
  hold_ = -1;
  buffer_.clear();
}

}  // namespace plat
