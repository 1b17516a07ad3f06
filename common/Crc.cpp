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

}  // namespace

uint32_t Crc32Update(const void* bytes, int64_t count, uint32_t start) {
  uint32_t r = start;
  if (count <= 0 || !bytes) return ~r;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  const auto& t = kTables;
  while (count >= 16) {
    const uint32_t a = Load32(p) ^ r, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
    r = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
        t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
        t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
        t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    p += 16;
    count -= 16;
  }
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
