#include "common/Crc.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// table[0] is the classic byte table; table[k] advances a byte that lies k bytes further back,
// so sixteen bytes are folded in per step with sixteen independent look-ups ("slicing by 16").
// The result is the same as the byte-by-byte loop.
using Tables = std::array<std::array<uint32_t, 256>, 16>;

constexpr Tables MakeTables() {
  Tables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 16; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr Tables kTables = MakeTables();
static_assert(kTables[0][1] == 0x77073096u);

inline uint32_t Load32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// Carry-less multiplication of two polynomials modulo the CRC polynomial (bit-reflected).
uint32_t MultModP(uint32_t a, uint32_t b) {
  uint32_t m = 1u << 31, p = 0;
  for (;;) {
    if (a & m) {
      p ^= b;
      if ((a & (m - 1)) == 0) break;
    }
    m >>= 1;
    b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return p;
}

// x^(8 * bytes) modulo the polynomial: what a CRC must be multiplied by to move past `bytes`.
uint32_t ShiftFor(uint64_t bytes) {
  static const std::array<uint32_t, 64> powers = [] {
    std::array<uint32_t, 64> t{};
    uint32_t p = 1u << 30;  // x^1
    for (auto& e : t) {
      e = p;
      p = MultModP(p, p);
    }
    return t;
  }();
  uint32_t p = 1u << 31;  // x^0
  uint64_t n = bytes;
  unsigned k = 3;  // 8 bits per byte
  while (n) {
    if (n & 1) p = MultModP(powers[k & 63], p);
    n >>= 1;
    ++k;
  }
  return p;
}

// CRC of A followed by B from the CRCs of A and B.
inline uint32_t Combine(uint32_t crcA, uint32_t crcB, uint64_t lenB) { return MultModP(ShiftFor(lenB), crcA) ^ crcB; }

// Folds 16 bytes into the register.
inline uint32_t Step16(uint32_t r, const unsigned char* p) {
  const auto& t = kTables;
  const uint32_t a = Load32(p) ^ r, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
  return t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
         t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
         t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
         t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
}

}  // namespace

uint32_t Crc32Update(const void* bytes, int64_t count, uint32_t start) {
  uint32_t r = start;
  if (count <= 0 || !bytes) return ~r;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  // Large buffers run as three independent lanes, so the look-ups of one lane overlap the
  // latency of the others; the lane CRCs are then joined by polynomial arithmetic.
  constexpr int64_t kLaneMin = 1 << 14;
  if (count >= 3 * kLaneMin) {
    const int64_t lane = (count / 3) & ~int64_t(15);
    const unsigned char *p1 = p, *p2 = p + lane, *p3 = p + 2 * lane;
    uint32_t r1 = r, r2 = 0xFFFFFFFFu, r3 = 0xFFFFFFFFu;
    for (int64_t done = 0; done < lane; done += 16) {
      r1 = Step16(r1, p1 + done);
      r2 = Step16(r2, p2 + done);
      r3 = Step16(r3, p3 + done);
    }
    const uint32_t c = Combine(Combine(~r1, ~r2, static_cast<uint64_t>(lane)), ~r3, static_cast<uint64_t>(lane));
    r = ~c;
    p += 3 * lane;
    count -= 3 * lane;
  }
  while (count >= 16) {
    r = Step16(r, p);
    p += 16;
    count -= 16;
  }
  const auto& t = kTables;
  while (count-- > 0) r = (r >> 8) ^ t[0][(r ^ *p++) & 0xFF];
  return ~r;
}

bool FileCrc32(const std::filesystem::path& path, uint32_t& crc) {
  crc = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Fixed-size blocks: a file of any size is checksummed without holding it in memory.
  constexpr size_t kBlock = 1 << 20;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kBlock]);
  uint32_t r = 0xFFFFFFFFu;
  while (true) {
    ssize_t got = ::read(fd, buf.get(), kBlock);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    r = ~Crc32Update(buf.get(), got, r);
  }
  ::close(fd);
  crc = ~r;
  if (crc == 0xFFFFFFFFu && r == 0xFFFFFFFFu) crc = 0;  // empty file: 0, as callers expect
  return true;
}

uint32_t FileCrc32(const std::filesystem::path& path) {
  uint32_t crc = 0;
  return FileCrc32(path, crc) ? crc : 0;
}
