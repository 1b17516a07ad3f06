#pragma once
// Line by line through a text of any size: a fixed buffer, so a file of a gigabyte costs no more
// memory than one of a kilobyte. A line longer than the reader's limit is passed over whole and
// reported as such, never kept.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gis {

class TextLines {
 public:
  // `longest`: the longest line handed out, in bytes (without its line end).
  explicit TextLines(size_t longest = 4096);
  ~TextLines();
  TextLines(const TextLines&) = delete;
  TextLines& operator=(const TextLines&) = delete;

  // False when the file cannot be opened for reading.
  bool Open(const std::filesystem::path& file);
  // The next line without "\n" (a "\r" before it stays); false at the end of the file or on a
  // read error. `tooLong` is set for a line beyond the limit, handed out empty.
  bool Next(std::string_view& line, bool& tooLong) {
    // Most lines lie whole in the buffer: those are handed out here, the rest by NextSlow.
    if (const void* nl = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_)) {
      const size_t at = size_t(static_cast<const char*>(nl) - buffer_.data());
      if (at - begin_ <= longest_) {
        tooLong = false;
        line = std::string_view(buffer_.data() + begin_, at - begin_);
        begin_ = at + 1;
        return true;
      }
    }
    return NextSlow(line, tooLong);
  }
  // True when reading stopped on an error rather than at the end.
  bool Failed() const { return failed_; }

 private:
  bool NextSlow(std::string_view& line, bool& tooLong);
  bool Fill();
  size_t MaxBuffer() const;

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
  size_t longest_;
  bool eof_ = false, failed_ = false;
};

// The text without blanks, tabs and line-end characters at either end.
inline std::string_view TrimText(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace gis
