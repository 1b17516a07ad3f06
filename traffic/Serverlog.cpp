#include "traffic/Serverlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/RootPath.h"
#include "traffic/Protocol.h"

namespace {
constexpr int kLoginType = 1;
}

bool ServerLog::Create(const std::filesystem::path& file, std::string* error) {
  Close();
  if (!plat::WriteStaysInsideRoot(file, error)) return false;
  fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0 && error) *error = plat::PathTo1250(file) + ": " + std::strerror(errno);
  file_ = file;
  size_ = 0;
  cut_ = false;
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

bool ServerLog::CutIfFull(size_t recordBytes) {
  if (size_ + recordBytes <= limit_ || size_ == 0) return true;
  ::close(fd_);
  fd_ = -1;
  std::error_code ec;
  if (!plat::WriteStaysInsideRoot(file_) || !plat::WriteStaysInsideRoot(OlderFile(file_))) return false;
  std::filesystem::rename(file_, OlderFile(file_), ec);
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  size_ = 0;
  cut_ = true;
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
