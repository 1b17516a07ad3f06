#include "common/Crc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/LargeBlock.h"
#include "platform/ReadFile.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#include <immintrin.h>
#define VARNOLET_CRC_CLMUL_X86 1
#elif defined(__aarch64__) && defined(__linux__)
#include <arm_neon.h>
#include <sys/auxv.h>
#ifndef HWCAP_PMULL
#define HWCAP_PMULL (1 << 4)
#endif
#define VARNOLET_CRC_CLMUL_ARM 1
#endif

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
inline uint32_t Combine(uint32_t crcA, uint32_t crcB, uint64_t lenB) {
  return MultModP(ShiftFor(lenB), crcA) ^ crcB;
}

// Folds 16 bytes into the register.
inline uint32_t Step16(uint32_t r, const unsigned char* p) {
  const auto& t = kTables;
  const uint32_t a = Load32(p) ^ r, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
  return t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
         t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^
         t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^
         t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
}

// The table method over any length; takes and gives the bare register.
uint32_t TablesRegister(uint32_t r, const unsigned char* p, int64_t count) {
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
    const uint32_t c =
        Combine(Combine(~r1, ~r2, static_cast<uint64_t>(lane)), ~r3, static_cast<uint64_t>(lane));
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
  return r;
}

// ---- folding by carry-less multiplication -----------------------------------------------------
//
// Four 128-bit accumulators take 64 bytes a step: each is multiplied by x^512 mod P (split in two
// 64-bit halves) and the next 64 bytes are added in. The four are then folded into one, the one
// is folded down to 64 bits and reduced to the 32-bit register by Barrett's method. The constants
// belong to the bit-reflected polynomial 0xEDB88320 (Gopal et al., "Fast CRC computation for
// generic polynomials using PCLMULQDQ"). The register goes in and comes out bare, as for the
// tables; the length is at least 64 and a multiple of 16.

// Powers of x modulo P for a stride of 2048, 512, 128 and 64 bits; then P itself and
// the Barrett constant (x^64 divided by P), all bit-reflected.
constexpr uint64_t kFold2048[2] = {0x011542778au, 0x01322d1430u};
constexpr uint64_t kFold512[2] = {0x0154442bd4u, 0x01c6e41596u};
constexpr uint64_t kFold128[2] = {0x01751997d0u, 0x00ccaa009eu};
constexpr uint64_t kFold64 = 0x0163cd6124u;
constexpr uint64_t kBarrett[2] = {0x01db710641u, 0x01f7011641u};

#if defined(VARNOLET_CRC_CLMUL_X86)

#define VARNOLET_CRC_CLMUL 1

// acc times the two halves of k, added to next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i acc, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11)),
                       next);
}

// The 128-bit accumulator x, then len more bytes (a multiple of 16), down to the register.
__attribute__((target("pclmul,sse4.1"))) uint32_t Finish(__m128i x1, const unsigned char* p, size_t len) {
  const __m128i fold128 =
      _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
  while (len >= 16) {
    x1 = Fold(x1, fold128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += 16;
    len -= 16;
  }
  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold128, 0x10));
  const __m128i fold64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00));
  // Barrett reduction to 32 bits.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kBarrett[1]), static_cast<long long>(kBarrett[0]));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FoldRegister(uint32_t r, const unsigned char* p,
                                                               size_t len) {
  const __m128i fold512 =
      _mm_set_epi64x(static_cast<long long>(kFold512[1]), static_cast<long long>(kFold512[0]));
  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(r)));
  p += 64;
  len -= 64;
  while (len >= 64) {
    x1 = Fold(x1, fold512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    x2 = Fold(x2, fold512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    x3 = Fold(x3, fold512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    x4 = Fold(x4, fold512, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    p += 64;
    len -= 64;
  }
  const __m128i fold128 =
      _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
  x1 = Fold(x1, fold128, x2);
  x1 = Fold(x1, fold128, x3);
  x1 = Fold(x1, fold128, x4);
  return Finish(x1, p, len);
}

// The same four lanes of 128 bits in each of four 512-bit registers (VPCLMULQDQ): 256 bytes a
// step. The length is at least 256.
#define VARNOLET_CRC_WIDE 1
#define VARNOLET_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

VARNOLET_WIDE_TARGET inline __m512i FoldWide(__m512i acc, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k, 0x00),
                                   _mm512_clmulepi64_epi128(acc, k, 0x11), next, 0x96);
}

VARNOLET_WIDE_TARGET inline __m512i Broadcast(const uint64_t (&k)[2]) {
  const auto lo = static_cast<long long>(k[0]), hi = static_cast<long long>(k[1]);
  return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

VARNOLET_WIDE_TARGET uint32_t FoldRegisterWide(uint32_t r, const unsigned char* p, size_t len) {
  const __m512i fold2048 = Broadcast(kFold2048);
  __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + 64), c = _mm512_loadu_si512(p + 128),
          d = _mm512_loadu_si512(p + 192);
  a = _mm512_xor_si512(a, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(r))));
  p += 256;
  len -= 256;
  while (len >= 256) {
    a = FoldWide(a, fold2048, _mm512_loadu_si512(p));
    b = FoldWide(b, fold2048, _mm512_loadu_si512(p + 64));
    c = FoldWide(c, fold2048, _mm512_loadu_si512(p + 128));
    d = FoldWide(d, fold2048, _mm512_loadu_si512(p + 192));
    p += 256;
    len -= 256;
  }
  const __m512i fold512 = Broadcast(kFold512);
  a = FoldWide(a, fold512, b);
  a = FoldWide(a, fold512, c);
  a = FoldWide(a, fold512, d);
  while (len >= 64) {
    a = FoldWide(a, fold512, _mm512_loadu_si512(p));
    p += 64;
    len -= 64;
  }
  const __m128i fold128 =
      _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
  __m128i lanes[4];
  _mm512_storeu_si512(lanes, a);
  __m128i x1 = Fold(lanes[0], fold128, lanes[1]);
  x1 = Fold(x1, fold128, lanes[2]);
  x1 = Fold(x1, fold128, lanes[3]);
  return Finish(x1, p, len);
}

bool ProcessorHasClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_PCLMUL) && (c & bit_SSE4_1);
}

// VPCLMULQDQ and AVX-512, with the system saving the 512-bit registers.
bool ProcessorHasWideClmul() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  constexpr unsigned kAvx512F = 1u << 16, kAvx512VL = 1u << 31, kVpclmul = 1u << 10;
  if (!(b & kAvx512F) || !(b & kAvx512VL) || !(c & kVpclmul)) return false;
  unsigned lo = 0, hi = 0;
  __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 0xE6) == 0xE6;  // SSE, AVX, opmask and both halves of the upper registers
}

#elif defined(VARNOLET_CRC_CLMUL_ARM)

#define VARNOLET_CRC_CLMUL 1

#if defined(__clang__)
#define VARNOLET_PMULL_TARGET __attribute__((target("aes")))
#else
#define VARNOLET_PMULL_TARGET __attribute__((target("+crypto")))
#endif

// The x86 selector of PCLMULQDQ: bit 0 picks the half of a, bit 4 the half of b.
VARNOLET_PMULL_TARGET inline uint64x2_t Clmul(uint64x2_t a, uint64x2_t b, int sel) {
  const poly64_t x = static_cast<poly64_t>((sel & 0x01) ? vgetq_lane_u64(a, 1) : vgetq_lane_u64(a, 0));
  const poly64_t y = static_cast<poly64_t>((sel & 0x10) ? vgetq_lane_u64(b, 1) : vgetq_lane_u64(b, 0));
  return vreinterpretq_u64_p128(vmull_p64(x, y));
}

VARNOLET_PMULL_TARGET inline uint64x2_t Fold(uint64x2_t acc, uint64x2_t k, uint64x2_t next) {
  return veorq_u64(veorq_u64(Clmul(acc, k, 0x00), Clmul(acc, k, 0x11)), next);
}

inline uint64x2_t Pair(uint64_t lo, uint64_t hi) { return vcombine_u64(vcreate_u64(lo), vcreate_u64(hi)); }

inline uint64x2_t Load(const unsigned char* at) {
  uint64_t v[2];
  std::memcpy(v, at, 16);
  return Pair(v[0], v[1]);
}

VARNOLET_PMULL_TARGET uint32_t FoldRegister(uint32_t r, const unsigned char* p, size_t len) {
  const uint64x2_t fold512 = Pair(kFold512[0], kFold512[1]);
  uint64x2_t x1 = Load(p);
  uint64x2_t x2 = Load(p + 16);
  uint64x2_t x3 = Load(p + 32);
  uint64x2_t x4 = Load(p + 48);
  x1 = veorq_u64(x1, vsetq_lane_u64(uint64_t(r), vdupq_n_u64(0), 0));
  p += 64;
  len -= 64;
  while (len >= 64) {
    x1 = Fold(x1, fold512, Load(p));
    x2 = Fold(x2, fold512, Load(p + 16));
    x3 = Fold(x3, fold512, Load(p + 32));
    x4 = Fold(x4, fold512, Load(p + 48));
    p += 64;
    len -= 64;
  }
  const uint64x2_t fold128 = Pair(kFold128[0], kFold128[1]);
  x1 = Fold(x1, fold128, x2);
  x1 = Fold(x1, fold128, x3);
  x1 = Fold(x1, fold128, x4);
  while (len >= 16) {
    x1 = Fold(x1, fold128, Load(p));
    p += 16;
    len -= 16;
  }
  const uint64x2_t zero = vdupq_n_u64(0);
  const uint64x2_t low32 = vdupq_n_u64(0xFFFFFFFFu);
  x1 = veorq_u64(vextq_u64(x1, zero, 1), Clmul(x1, fold128, 0x10));
  const uint64x2_t fold64 = vsetq_lane_u64(kFold64, zero, 0);
  const uint64x2_t shifted =
      vreinterpretq_u64_u8(vextq_u8(vreinterpretq_u8_u64(x1), vreinterpretq_u8_u64(zero), 4));
  x1 = veorq_u64(shifted, Clmul(vandq_u64(x1, low32), fold64, 0x00));
  const uint64x2_t barrett = Pair(kBarrett[0], kBarrett[1]);
  uint64x2_t t = Clmul(vandq_u64(x1, low32), barrett, 0x10);
  t = Clmul(vandq_u64(t, low32), barrett, 0x00);
  return vgetq_lane_u32(vreinterpretq_u32_u64(veorq_u64(x1, t)), 1);
}

bool ProcessorHasClmul() { return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0; }

#endif

// How Crc32Update runs: -1 not yet decided, else a Crc32Method; and the cap set by tests.
std::atomic<int> gMethod{-1};
std::atomic<int> gCap{static_cast<int>(Crc32Method::WideCarrylessMultiply)};

#if defined(VARNOLET_CRC_CLMUL)
// A folding path is taken only once it has given the table method's answers on a buffer of
// every tail length, so a processor that reports an instruction wrongly still gets right CRCs.
template <typename F>
bool AgreesWithTables(F fold, size_t from) {
  std::array<unsigned char, 1024> probe{};
  uint32_t seed = 0x9E3779B9u;
  for (unsigned char& b : probe) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(seed >> 24);
  }
  for (size_t len = from; len <= probe.size(); len += 16)
    for (uint32_t start : {0xFFFFFFFFu, 0x12345678u})
      if (fold(start, probe.data(), len) != TablesRegister(start, probe.data(), static_cast<int64_t>(len)))
        return false;
  return true;
}
#endif

int DecideMethod() {
  int m = static_cast<int>(Crc32Method::Tables);
#if defined(VARNOLET_CRC_CLMUL)
  const char* env = std::getenv("VARNOLET_CRC_TABLES");
  const bool tablesAsked = env && *env && std::strcmp(env, "0") != 0;
  if (!tablesAsked && ProcessorHasClmul() && AgreesWithTables(FoldRegister, 64)) {
    m = static_cast<int>(Crc32Method::CarrylessMultiply);
#if defined(VARNOLET_CRC_WIDE)
    if (ProcessorHasWideClmul() && AgreesWithTables(FoldRegisterWide, 256))
      m = static_cast<int>(Crc32Method::WideCarrylessMultiply);
#endif
  }
#endif
  gMethod.store(m, std::memory_order_relaxed);
  return m;
}

inline int Method() {
  int m = gMethod.load(std::memory_order_relaxed);
  if (m < 0) m = DecideMethod();
  return std::min(m, gCap.load(std::memory_order_relaxed));
}

}  // namespace

Crc32Method Crc32ActiveMethod() { return static_cast<Crc32Method>(Method()); }

void Crc32LimitMethod(Crc32Method most) { gCap.store(static_cast<int>(most), std::memory_order_relaxed); }

uint32_t Crc32Update(const void* bytes, int64_t count, uint32_t start) {
  uint32_t r = start;
  if (count <= 0 || !bytes) return ~r;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
#if defined(VARNOLET_CRC_CLMUL)
  if (count >= 64) {
    const int m = Method();
    if (m != static_cast<int>(Crc32Method::Tables)) {
      const int64_t whole = count & ~int64_t(15);
#if defined(VARNOLET_CRC_WIDE)
      if (whole >= 256 && m == static_cast<int>(Crc32Method::WideCarrylessMultiply))
        r = FoldRegisterWide(r, p, static_cast<size_t>(whole));
      else
#endif
        r = FoldRegister(r, p, static_cast<size_t>(whole));
      p += whole;
      count -= whole;
    }
  }
#endif
  return ~TablesRegister(r, p, count);
}

bool FileCrc32(const std::filesystem::path& path, uint32_t& crc) {
  crc = 0;
  // Only a plain file is read: a FIFO is never waited on, a device never read without end.
  const plat::PlainFile in = plat::OpenPlainFileForReading(path);
  return in && FileCrc32(in.Fd(), static_cast<int64_t>(in.Size()), crc);
}

bool FileCrc32(int fd, int64_t size, uint32_t& crc) {
  crc = 0;
  // Blocks of up to 8 MiB: a file of any size is checksummed without holding it in memory, the
  // calls cost nothing beside the folding, and a small file gets a small buffer.
  constexpr size_t kMaxBlock = size_t(8) << 20;
  size_t block = kMaxBlock;
  if (size >= 0) block = std::clamp<size_t>(static_cast<size_t>(size) + 1, 4096, kMaxBlock);
#if defined(POSIX_FADV_SEQUENTIAL)
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  largeblock::Ptr buf = largeblock::Allocate(block);
  if (!buf) return false;
  uint32_t r = 0xFFFFFFFFu;
  while (true) {
    ssize_t got = ::read(fd, buf.get(), block);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    r = ~Crc32Update(buf.get(), got, r);
  }
  crc = ~r;
  if (crc == 0xFFFFFFFFu && r == 0xFFFFFFFFu) crc = 0;  // empty file: 0, as callers expect
  return true;
}

uint32_t FileCrc32(const std::filesystem::path& path) {
  uint32_t crc = 0;
  return FileCrc32(path, crc) ? crc : 0;
}
