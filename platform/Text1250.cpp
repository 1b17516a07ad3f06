/*
 * Converts text between Windows-1250 bytes and UTF-8, and folds, compares and hashes such bytes
 * without regard to case. The case functions and the way back from UTF-8 read one set of tables,
 * built on first use and constant afterwards; the way to UTF-8 indexes the shared code page table
 * directly. Comparison, equality, prefix and suffix tests and the hash fold through the same
 * upper-case table, so they agree on which texts are equal. One byte is one character, so a case
 * change keeps the length.
 */
#include "platform/Text1250.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/Cp1250Literal.h"

namespace plat {
namespace {

// Unicode of the bytes 0x80..0xFF: the one table, shared with the compile-time literals.
using cp1250_literal::kHigh;

struct Tables {
  std::array<unsigned char, 256> upper{}, lower{};
  std::array<std::pair<uint16_t, unsigned char>, 128> reverse{};  // sorted by code point
  int reverseCount = 0;
};

Tables BuildTables() {
  Tables t;
  // Identity first: a byte that no pair below touches, such as a digit, maps to itself.
  for (int i = 0; i < 256; ++i) t.upper[i] = t.lower[i] = static_cast<unsigned char>(i);
  auto pair = [&](int lo, int up) {
    t.upper[lo] = static_cast<unsigned char>(up);
    t.lower[up] = static_cast<unsigned char>(lo);
  };
  for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 32);
  // Letters outside the two contiguous blocks: š ś ť ž ź ł ą ş ľ ż.
  pair(0x9A, 0x8A);
  pair(0x9C, 0x8C);
  pair(0x9D, 0x8D);
  pair(0x9E, 0x8E);
  pair(0x9F, 0x8F);
  pair(0xB3, 0xA3);
  pair(0xB9, 0xA5);
  pair(0xBA, 0xAA);
  pair(0xBE, 0xBC);
  pair(0xBF, 0xAF);
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) pair(c, c - 0x20);  // ÷ and × are no letters; ß (0xDF) has no capital here
  for (int i = 0; i < 128; ++i)
    if (kHigh[i]) t.reverse[t.reverseCount++] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  // Only the filled part is sorted: the zero entries behind it would otherwise move to the front
  // and push real ones past reverseCount.
  std::sort(t.reverse.begin(), t.reverse.begin() + t.reverseCount);
  return t;
}

// A local static is initialised once even when several threads make the first call.
const Tables& T() {
  static const Tables tables = BuildTables();
  return tables;
}

// Three bytes reach up to 0xFFFF, enough for the 16-bit table values and U+FFFD. 0x105 gives C4
// 85, 0x20AC gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Utf8FromCp1250(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      uint16_t cp = kHigh[c - 0x80];
      AppendUtf8(out, cp ? cp : 0xFFFD);
    }
  }
  return out;
}

std::string Cp1250FromUtf8(std::string_view utf8, bool* lossless) {
  std::string out;
  out.reserve(utf8.size());
  bool ok = true;
  const auto& rev = T().reverse;
  const int revCount = T().reverseCount;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // 0x80..0xC1 cannot lead a sequence: they are continuation bytes, or the two leads that give
    // only overlong forms.
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    uint32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    bool valid = extra > 0;
    if (valid) {
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= n) {
          valid = false;
          break;
        }
        unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
        if ((cc & 0xC0) != 0x80) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3F);
      }
    }
    if (valid && extra == 2 && cp < 0x800) valid = false;  // overlong form
    if (!valid) {
      out += '?';
      ok = false;
      ++i;
      continue;
    }
    i += extra + 1;
    // The zero byte sorts the key before an entry with the same code point, so the search stops on
    // it. The cast drops high bits, hence the range test below: 0x10105 would otherwise match
    // 0x105.
    auto it = std::lower_bound(rev.begin(), rev.begin() + revCount,
                               std::make_pair(static_cast<uint16_t>(cp), static_cast<unsigned char>(0)));
    if (cp <= 0xFFFF && it != rev.begin() + revCount && it->first == cp) {
      out += static_cast<char>(it->second);
    } else {
      out += '?';
      ok = false;
    }
  }
  if (lossless) *lossless = ok;
  return out;
}

unsigned char UpperCase1250(unsigned char c) { return T().upper[c]; }
unsigned char LowerCase1250(unsigned char c) { return T().lower[c]; }

std::string UpperCase1250(std::string_view text) {
  std::string out(text);
  const auto& up = T().upper;
  for (char& c : out) c = static_cast<char>(up[static_cast<unsigned char>(c)]);
  return out;
}

std::string LowerCase1250(std::string_view text) {
  std::string out(text);
  const auto& lo = T().lower;
  for (char& c : out) c = static_cast<char>(lo[static_cast<unsigned char>(c)]);
  return out;
}

// Orders by byte value, not by alphabet: 0xA5 comes after 'Z' (0x5A). When one text begins the
// other, the shorter is less.
int CompareNoCase1250(std::string_view a, std::string_view b) {
  const auto& up = T().upper;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = up[static_cast<unsigned char>(a[i])], y = up[static_cast<unsigned char>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool EqualNoCase1250(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase1250(a, b) == 0;
}

bool StartsWithNoCase1250(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase1250(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase1250(std::string_view text, std::string_view suffix) {
  // The size test comes first, as the unsigned subtraction would wrap for a longer suffix. An
  // empty suffix matches.
  return text.size() >= suffix.size() && EqualNoCase1250(text.substr(text.size() - suffix.size()), suffix);
}

// Hashes the folded bytes, so keys that EqualNoCase1250 finds equal hash alike.
size_t NoCaseHash1250::operator()(std::string_view s) const noexcept {
  const auto& up = T().upper;
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : s) {
    h ^= up[c];
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

}  // namespace plat
