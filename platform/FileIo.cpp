#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace fs = std::filesystem;

namespace {

std::string Reason(const std::string& what, const fs::path& p, int err) {
  return what + " " + p.string() + ": " + std::strerror(err);
}

constexpr size_t kBufferLimit = 1 << 20;

}  // namespace

bool ReadWholeFile(const fs::path& file, std::string& out, std::string* error, uint64_t maxBytes) {
  out.clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = Reason("cannot open", file, errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    if (error) *error = Reason("cannot read", file, err);
    return false;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size > maxBytes) {
    ::close(fd);
    if (error) *error = "file too large: " + file.string();
    return false;
  }
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    ::close(fd);
    if (error) *error = "not enough memory to read " + file.string();
    return false;
  }
  size_t got = 0;
  while (true) {
    ssize_t r;
    if (got == out.size()) {
      // The file may have grown since fstat (or be a special file): read on in pieces. A small
      // probe first, so that the usual end of the file costs no growth of `out` (which would copy
      // the whole text once more).
      if (out.size() >= maxBytes) break;
      char probe[4096];
      r = ::read(fd, probe, sizeof probe);
      if (r > 0) {
        out.append(probe, static_cast<size_t>(r));
        got = out.size();
        out.resize(got + 65536);
        continue;
      }
    } else {
      r = ::read(fd, out.data() + got, out.size() - got);
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      out.clear();
      if (error) *error = Reason("cannot read", file, err);
      return false;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  ::close(fd);
  if (out.size() > maxBytes) {
    out.clear();
    if (error) *error = "file too large: " + file.string();
    return false;
  }
  return true;
}

bool WriteFileAtomic(const fs::path& file, std::string_view bytes, std::string* error) {
  AtomicFileWriter w(file);
  bool ok = w.Write(bytes) && w.Commit();
  if (!ok && error) *error = w.Error();
  return ok;
}

AtomicFileWriter::AtomicFileWriter(fs::path file) : file_(std::move(file)) {
  fs::path dir = file_.parent_path();
  std::string pattern =
      (dir.empty() ? fs::path(".") : dir).string() + "/." + file_.filename().string() + ".tmp-XXXXXX";
  std::string buf = pattern;
  fd_ = ::mkstemp(buf.data());
  if (fd_ < 0) {
    failed_ = true;
    error_ = Reason("cannot create a temporary file for", file_, errno);
    return;
  }
  temp_ = buf;
  // The new file keeps the old one's permissions, or gets the usual ones for a new file.
  struct stat st;
  mode_t mode;
  if (::stat(file_.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      error_ = Reason("cannot write", file_, errno);
      return false;
    }
    done += static_cast<size_t>(w);
  }
  buffer_.clear();
  return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (failed_ || fd_ < 0) return false;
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
    failed_ = true;
    error_ = Reason("cannot write", file_, errno);
    Abort();
    return false;
  }
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    failed_ = true;
    error_ = Reason("cannot write", file_, errno);
    ::unlink(temp_.c_str());
    return false;
  }
  if (::rename(temp_.c_str(), file_.c_str()) != 0) {
    failed_ = true;
    error_ = Reason("cannot replace", file_, errno);
    ::unlink(temp_.c_str());
    return false;
  }
  temp_.clear();
  return true;
}

void AtomicFileWriter::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
}

}  // namespace plat
