#pragma once
// Windows-1250 text: the 8-bit code page of every text the simulator and this system keep.
// Core code holds such bytes in std::string; windows convert to QString (see QtText.h).
#include <string>
#include <string_view>

namespace plat {

// UTF-8 from Windows-1250 bytes. The five bytes the code page leaves undefined map to U+FFFD.
std::string Utf8FromCp1250(std::string_view text);
// Windows-1250 bytes from UTF-8. A character the code page lacks, or a malformed sequence,
// becomes '?'; `lossless` (when given) tells whether that happened.
std::string Cp1250FromUtf8(std::string_view utf8, bool* lossless = nullptr);

// Upper and lower case of one Windows-1250 byte, Polish and other Central European letters too.
unsigned char UpperCase1250(unsigned char c);
unsigned char LowerCase1250(unsigned char c);
std::string UpperCase1250(std::string_view text);
std::string LowerCase1250(std::string_view text);

// Comparisons without case over Windows-1250 letters: <0, 0, >0 by the upper-cased bytes.
int CompareNoCase1250(std::string_view a, std::string_view b);
bool EqualNoCase1250(std::string_view a, std::string_view b);
bool StartsWithNoCase1250(std::string_view text, std::string_view prefix);
bool EndsWithNoCase1250(std::string_view text, std::string_view suffix);

// Hash and equality without case, for unordered containers keyed by names.
struct NoCaseHash1250 {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};
struct NoCaseEqual1250 {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualNoCase1250(a, b); }
};
struct NoCaseLess1250 {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return CompareNoCase1250(a, b) < 0; }
};

// The "name=value" lines of a text in order, as fn(name, value, line): lines end at LF (a CR
// before it is dropped); a line without '=' or with nothing before it is passed over.
template <typename Fn>
void EachNameValueLine(std::string_view text, Fn fn) {
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    fn(line.substr(0, eq), line.substr(eq + 1), line);
  }
}

}  // namespace plat
