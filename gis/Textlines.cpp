#include "gis/Textlines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ReadFile.h"

namespace gis {

namespace {
constexpr size_t kChunk = 1 << 20;
}

// The buffer starts small and grows only while a line that may still be kept does not fit.
TextLines::TextLines(size_t longest) : longest_(longest) {
  buffer_.resize(std::min(MaxBuffer(), 2 * kChunk));
}

size_t TextLines::MaxBuffer() const { return std::max(kChunk, longest_ + 1) + kChunk; }

TextLines::~TextLines() {
  if (file_) std::fclose(file_);
}

bool TextLines::Open(const std::filesystem::path& file) {
  if (file_) std::fclose(file_);
  std::error_code ec;
  // A plain file only: a FIFO or a device in its place is refused, never waited on.
  const int fd = std::filesystem::is_regular_file(file, ec) ? plat::OpenPlainFileForReading(file).Release() : -1;
  file_ = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!file_ && fd >= 0) ::close(fd);
  begin_ = end_ = 0;
  eof_ = failed_ = false;
  return file_ != nullptr;
}

bool TextLines::Fill() {
  if (!file_ || eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == buffer_.size()) {
    if (buffer_.size() >= MaxBuffer()) return false;
    // Exactly the new size: resize alone may take twice the old size, past the limit.
    const size_t grown = std::min(MaxBuffer(), 2 * buffer_.size());
    buffer_.reserve(grown);
    buffer_.resize(grown);
  }
  const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_);
  if (got == 0) {
    eof_ = true;
    failed_ = std::ferror(file_) != 0;
    return false;
  }
  end_ += got;
  return true;
}

bool TextLines::NextSlow(std::string_view& line, bool& tooLong) {
  tooLong = false;
  size_t scanned = begin_;
  for (;;) {
    const char* start = buffer_.data() + scanned;
    const void* nl = std::memchr(start, '\n', end_ - scanned);
    if (nl) {
      const size_t at = size_t(static_cast<const char*>(nl) - buffer_.data());
      line = std::string_view(buffer_.data() + begin_, at - begin_);
      begin_ = at + 1;
      if (line.size() > longest_) {
        tooLong = true;
        line = {};
      }
      return true;
    }
    scanned = end_;
    if (end_ - begin_ > longest_) {
      // Too long to keep: drop what is held and read on to the line's end.
      tooLong = true;
      line = {};
      for (;;) {
        begin_ = end_ = 0;
        if (!Fill()) return true;
        if (const void* end = std::memchr(buffer_.data(), '\n', end_)) {
          begin_ = size_t(static_cast<const char*>(end) - buffer_.data()) + 1;
          return true;
        }
      }
    }
    const size_t held = end_ - begin_;
    if (!Fill()) {
      if (held == 0 || end_ == begin_) return false;
      // The last line has no line end.
      line = std::string_view(buffer_.data() + begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
    scanned = begin_ + held;
  }
}

}  // namespace gis
