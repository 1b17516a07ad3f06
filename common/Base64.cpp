/*
 * Encodes in groups of three bytes, reading zeros past the end, then trims the surplus characters.
 */
#include "common/Base64.h"

std::string EncodeBase64(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t m = text.size() + 1;  // the terminating zero byte is encoded too
  // The unsigned cast keeps bytes from 0x80 up from becoming negative table indices.
  auto byteAt = [&](size_t i) -> unsigned { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  std::string out;
  out.reserve((8 * m + 5) / 6);
  for (size_t i = 0; i < m; i += 3) {
    const unsigned b0 = byteAt(i), b1 = byteAt(i + 1), b2 = byteAt(i + 2);
    out += kAlphabet[b0 >> 2];
    out += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    out += kAlphabet[b2 & 63];
  }
  // For "abc", m is 4: two groups write 8 characters, cut to 6.
  out.resize((8 * m + 5) / 6);  // ceil(8m/6) characters, no '='
  return out;
}
