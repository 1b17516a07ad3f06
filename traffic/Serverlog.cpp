#include "traffic/Serverlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Checkedfs.h"
#include "platform/RootPath.h"
#include "traffic/Protocol.h"

namespace {
constexpr int kLoginType = 1;
}

bool ServerLog::Create(const std::filesystem::path& file, std::string* error) {
  Close();
  std::error_code ec;
  fd_ = plat::OpenForWriting(file, plat::OpenFor::kReplace, ec);
  if (fd_ < 0 && error) *error = plat::ShownPathName(file) + ": " + plat::CheckedErrorText(ec);
  file_ = file;
  size_ = 0;
  cut_ = false;
  full_ = false;
  cutFailure_.clear();
  return fd_ >= 0;
}

std::filesystem::path ServerLog::OlderFile(const std::filesystem::path& file) {
  std::filesystem::path older = file;
  older += ".old";
  return older;
}

bool ServerLog::TakeCutNotice() {
  const bool was = cut_;
  cut_ = false;
  return was;
}

std::string ServerLog::TakeCutFailure() {
  std::string was = std::move(cutFailure_);
  cutFailure_.clear();
  return was;
}

bool ServerLog::CutIfFull(size_t recordBytes) {
  if (size_ + recordBytes <= limit_ || size_ == 0) return true;
  // The log could not be moved aside before: it keeps what it holds and takes no more.
  if (full_) return false;
  std::error_code ec;
  // The full log moves aside first; only once it is there does a new one start. When it cannot
  // move (a folder of that name, a link leading out of the root), the log is kept whole as it is
  // and stops at its limit, and the server says why.
  if (!plat::MovePath(file_, OlderFile(file_), ec)) {
    full_ = true;
    cutFailure_ = plat::PathTo1250(OlderFile(file_).filename()) + ": " + plat::CheckedErrorText(ec);
    return false;
  }
  ::close(fd_);
  fd_ = plat::OpenForWriting(file_, plat::OpenFor::kCreateNew, ec);
  size_ = 0;
  cut_ = true;
  if (fd_ < 0) cutFailure_ = plat::PathTo1250(file_.filename()) + ": " + plat::CheckedErrorText(ec);
  return fd_ >= 0;
}

bool ServerLog::CreateInRoot(std::string* error) {
  const auto file = plat::Root().Resolve("server.log");
  return file && Create(*file, error);
}

void ServerLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ServerLog::WritePacket(const uint8_t* payload, int length) {
  return WriteRecord("VK45", length, payload, length);
}

bool ServerLog::WriteError(int32_t code) { return WriteRecord("ERRR", code, nullptr, 0); }

bool ServerLog::WriteRecord(const char magic[4], int32_t value, const uint8_t* payload, int length) {
  if (fd_ < 0) return false;
  if (length < 0 || length > kMaxFramePayload) return false;
  // One write per record, so that a record is never torn by another writer's buffering.
  uint8_t record[8 + kMaxFramePayload];
  std::memcpy(record, magic, 4);
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(v >> (8 * i));
  if (length > 0) std::memcpy(record + 8, payload, static_cast<size_t>(length));
  uint8_t* text = record + 8;
  if (length > kTextOffset && static_cast<int8_t>(text[0]) == kLoginType) {
    // The password never reaches the file; its length and the record's layout stay.
    uint8_t* comma = static_cast<uint8_t*>(
        std::memchr(text + kTextOffset, ',', static_cast<size_t>(length - kTextOffset)));
    if (comma) std::memset(comma + 1, '*', static_cast<size_t>(text + length - comma - 1));
  }
  size_t total = 8 + static_cast<size_t>(length), done = 0;
  if (!CutIfFull(total)) return false;
  while (done < total) {
    const ssize_t n = ::write(fd_, record + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    size_ += static_cast<uint64_t>(n);
  }
  return true;
}
