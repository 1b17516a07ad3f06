#pragma once
// Polish texts written in the source as UTF-8 and turned into Windows-1250 bytes at compile time:
//   std::string_view title = "Wybierz scenerię"_cp;
// A character the code page lacks stops the build, so no '?' can reach a message unnoticed.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat {
namespace cp1250_literal {

// Unicode of the bytes 0x80..0xFF; 0 marks the five bytes the code page leaves undefined.
inline constexpr uint16_t kHigh[128] = {
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0,      0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Not constexpr on purpose: reaching it during constant evaluation is the compile error.
inline void TextNotInWindows1250() {}

consteval unsigned char ByteOf(uint32_t code) {
  if (code < 0x80) return static_cast<unsigned char>(code);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == code) return static_cast<unsigned char>(0x80 + i);
  TextNotInWindows1250();
  return '?';
}

}  // namespace cp1250_literal

// The converted text of one literal: the bytes end with a NUL, so data() also serves C-string
// callers. N is the UTF-8 length with its terminator, never less than the Windows-1250 length.
template <std::size_t N>
struct Cp1250Text {
  char bytes[N]{};
  std::size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
};

namespace cp1250_literal {

template <char... utf8>
consteval Cp1250Text<sizeof...(utf8) + 1> Convert() {
  constexpr char in[] = {utf8..., '\0'};
  constexpr std::size_t n = sizeof...(utf8);
  Cp1250Text<n + 1> out;
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(in[i]);
    uint32_t code = 0;
    int extra = 0;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      code = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      code = c & 0x0F;
      extra = 2;
    } else {
      TextNotInWindows1250();  // four-byte characters lie outside the page
    }
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(in[i + k]);  // in ends with a NUL: never past it
      if ((d & 0xC0) != 0x80) TextNotInWindows1250();
      code = (code << 6) | (d & 0x3F);
    }
    out.bytes[out.size++] = static_cast<char>(ByteOf(code));
    i += 1 + extra;
  }
  return out;
}

// One object of static storage per distinct literal; the views point into it.
template <char... utf8>
inline constexpr Cp1250Text<sizeof...(utf8) + 1> kText = Convert<utf8...>();

}  // namespace cp1250_literal

namespace literals {
// "Zamknij okno"_cp: the Windows-1250 bytes of a UTF-8 literal, as a view of static storage.
// The literal arrives as a pack of characters (an extension GCC and clang share) rather than as an
// object template argument: clang 14 crashes while printing such an argument inside a diagnostic
// note, which it builds even when nothing is wrong, as soon as a local std::string is initialised
// from the view. The operator is constexpr, not consteval: clang 14 leaves a consteval call inside
// a function template unevaluated and links against it; the conversion stays at compile time all
// the same, in the initialiser of the constexpr variable it returns a view of.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgnu-string-literal-operator-template"
#endif
template <typename Char, Char... utf8>
constexpr std::string_view operator""_cp() {
  static_assert(sizeof(Char) == 1, "only narrow literals are written as Windows-1250");
  return cp1250_literal::kText<static_cast<char>(utf8)...>.view();
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}  // namespace literals

}  // namespace plat

using namespace plat::literals;
