/*
 * Opens regular files and reads them into memory, from the current position to the end or only the
 * first bytes. Opening checks the type on the descriptor itself and returns a PlainFile holding it
 * with the status measured then. ReadRest follows a file that has grown since, while
 * ReadFilePrefix opens the file itself and stops at the measured size or its limit. Both size the
 * buffer first, read straight into it and cut it to what arrived.
 */
#include "platform/ReadFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/ErrorText.h"
#include "platform/RootPath.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

std::string Reason(std::string_view what, const fs::path& p, int err) {
  return std::string(what) + " " + ShownPathName(p) + ": " + SystemErrorText(err);
}

std::string ReadFailure(const fs::path& p, int err) { return Reason("Nie można odczytać pliku"_cp, p, err); }

}  // namespace

PlainFile::PlainFile(PlainFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_), errno_(other.errno_), notPlain_(other.notPlain_) {}

PlainFile& PlainFile::operator=(PlainFile&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    status_ = other.status_;
    errno_ = other.errno_;
    notPlain_ = other.notPlain_;
  }
  return *this;
}

// The caller must close the descriptor from here on; the -1 left behind makes a later Close() do
// nothing.
int PlainFile::Release() { return std::exchange(fd_, -1); }

void PlainFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

PlainFile OpenPlainFileForReading(const fs::path& file, std::string* error) {
  PlainFile out;
  // Not blocking, and no terminal taken over: a FIFO (or a device) where a file is expected would
  // otherwise wait for a writer for ever.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.errno_ = errno;
    if (error) *error = Reason("Nie można otworzyć pliku"_cp, file, out.errno_);
    // Building the message may change errno, so the saved value is put back for the caller.
    errno = out.errno_;
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    out.errno_ = errno;
    ::close(fd);
    if (error) *error = ReadFailure(file, out.errno_);
    errno = out.errno_;
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    out.notPlain_ = true;
    // A directory keeps EISDIR; any other kind has no errno of its own, so 0 here selects the
    // kNotAFile text below.
    out.errno_ = S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error)
      *error = out.errno_ != 0 ? ReadFailure(file, out.errno_)
                               : std::string("Nie można odczytać pliku "_cp) + ShownPathName(file) + ": " +
                                     CheckedErrorText(make_error_code(WriteRefusal::kNotAFile));
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;  // for a caller that tells errno
    return out;
  }
  // A plain file: reads wait for the disk as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.fd_ = fd;
  out.status_ = st;
  return out;
}

bool ReadRest(PlainFile& in, const fs::path& file, std::string& out, std::string* error, uint64_t maxBytes) {
  out.clear();
  const off_t at = ::lseek(in.Fd(), 0, SEEK_CUR);
  // Counted from the current position: 100 bytes with 40 already read leave 60. A failed seek, or
  // a position at or past the end, gives 0, and the probe below does the reading.
  const uint64_t left = at >= 0 && static_cast<uint64_t>(at) < in.Size() ? in.Size() - static_cast<uint64_t>(at) : 0;
  if (left > maxBytes) {
    if (error) *error = std::string("Plik jest za duży: "_cp) + ShownPathName(file);
    return false;
  }
  try {
    out.resize(static_cast<size_t>(std::min(left, maxBytes)));
  } catch (const std::bad_alloc&) {
    if (error) *error = std::string("Za mało pamięci, by odczytać plik "_cp) + ShownPathName(file);
    return false;
  }
  size_t got = 0;
  while (true) {
    ssize_t r;
    // A full buffer does not prove the end: only a read returning 0 does, so an unchanged file
    // passes here once too.
    if (got == out.size()) {
      // Grown since measured (or one of the system's files, whose size tells nothing): on in pieces.
      char probe[4096];
      r = ::read(in.Fd(), probe, sizeof probe);
      if (r > 0) {
        // The limit holds for growth as well: with maxBytes 10 and 8 bytes held, a probe of 4
        // fails.
        if (out.size() + static_cast<uint64_t>(r) > maxBytes) {
          out.clear();
          if (error) *error = std::string("Plik jest za duży: "_cp) + ShownPathName(file);
          return false;
        }
        out.append(probe, static_cast<size_t>(r));
        got = out.size();
        continue;
      }
    } else {
      r = ::read(in.Fd(), out.data() + got, out.size() - got);
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      out.clear();
      if (error) *error = ReadFailure(file, err);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  // A file that shrank ends early, and the unread tail of the buffer is cut off.
  out.resize(got);
  return true;
}

bool ReadFilePrefix(const fs::path& file, size_t limit, std::string& out, std::string* error, uint64_t* size) {
  out.clear();
  if (size) *size = 0;
  PlainFile in = OpenPlainFileForReading(file, error);
  if (!in) return false;
  // The whole file's size, whatever the limit: 10000 bytes with a limit of 512 report 10000 and
  // read 512.
  if (size) *size = in.Size();
  try {
    out.resize(static_cast<size_t>(std::min<uint64_t>(in.Size(), limit)));
  } catch (const std::bad_alloc&) {
    if (error) *error = std::string("Za mało pamięci, by odczytać plik "_cp) + ShownPathName(file);
    return false;
  }
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r = ::read(in.Fd(), out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      const int err = errno;
      out.clear();
      if (error) *error = ReadFailure(file, err);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return true;
}

}  // namespace plat
