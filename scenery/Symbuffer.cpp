#include "scenery/Symbuffer.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Symfile.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"

namespace {

using symdecimal::kPowersOfTen;
// The same powers as whole numbers.
constexpr std::array<uint64_t, 16> kTens = [] {
  std::array<uint64_t, 16> tens{};
  uint64_t p = 1;
  for (uint64_t& t : tens) t = p, p *= 10;
  return tens;
}();

// The usual decimal from `p` on: a sign, digits, a point, digits. Stops at `end` or at the first
// other byte and answers where; `count` counts the digits, `decimals` those after the point.
struct Decimal {
  uint64_t digits = 0;
  ptrdiff_t count = 0, decimals = 0;
  bool negative = false;
  // The value when the digits were 1 to 15 (exact in a double), else false.
  bool Value(double& value) const {
    if (count == 0 || count > 15) return false;
    const double v = static_cast<double>(digits) / kPowersOfTen[decimals];
    value = negative ? -v : v;
    return true;
  }
};
const char* ScanDecimal(const char* p, const char* end, Decimal& n) {
  auto in = [end](const char* at) { return at < end; };
  n.negative = in(p) && *p == '-';
  if (in(p) && (*p == '-' || *p == '+')) ++p;
  unsigned d;
  const char* const whole = p;
  while (in(p) && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
    n.digits = n.digits * 10 + d;
    ++p;
  }
  n.count = p - whole;
  if (in(p) && *p == '.') {
    const char* const fraction = ++p;
    while (in(p) && (d = static_cast<unsigned char>(*p) - '0') <= 9) {
      n.digits = n.digits * 10 + d;
      ++p;
    }
    n.decimals = p - fraction;
    n.count += n.decimals;
  }
  return p;
}

// The same scan for a text followed by a NUL (which ends every run of digits), eight bytes at a time where
// eight bytes of the text remain (terrain is mostly such numbers, and a byte-by-byte loop mispredicts the end
// of every run of digits). The result is the scalar scan's.
inline uint64_t LoadEight(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}
// Bits set in each of the eight bytes that is no digit, none in the digits.
inline uint64_t NonDigits(uint64_t x) {
  const uint64_t a = x ^ 0x3030303030303030ull;  // a digit becomes 0..9
  return (a & 0xF0F0F0F0F0F0F0F0ull) |
         (((a & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0x1010101010101010ull);
}
// How many of the eight bytes, from the first in the text, are digits.
inline unsigned LeadingDigits(uint64_t x) {
  const uint64_t other = NonDigits(x);
  return other ? static_cast<unsigned>(std::countr_zero(other)) / 8 : 8;
}
// The value of the first `k` (1..8) bytes, all digits.
inline uint64_t DigitsValue(uint64_t x, unsigned k) {
  x <<= 8 * (8 - k);  // the bytes that are not part of the run become leading zeros
  x = (x & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
  x = (x & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
  return (x & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
}
// A run of digits from `p`, added to `digits`; where it ends.
inline const char* DigitRun(const char* p, const char* end, uint64_t& digits) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      const uint64_t x = LoadEight(p);
      const unsigned k = LeadingDigits(x);
      if (k == 0) return p;
      digits = digits * kTens[k] + DigitsValue(x, k);
      p += k;
      if (k < 8) return p;
    }
  }
  unsigned d;
  while ((d = static_cast<unsigned char>(*p) - '0') <= 9) {
    digits = digits * 10 + d;
    ++p;
  }
  return p;
}
// The bytes past byte k (0..7) of eight.
constexpr std::array<uint64_t, 8> kPastByte = [] {
  std::array<uint64_t, 8> masks{};
  for (unsigned k = 0; k < 7; ++k) masks[k] = ~uint64_t{0} << (8 * (k + 1));
  return masks;
}();
[[gnu::always_inline]] inline const char* ScanTextDecimal(const char* p, const char* end, Decimal& n) {
  n.negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // A lone digit before a separator ("0", "-1"): the commonest number of all.
  // (A digit lies before the end, so the byte after it can be read: the NUL after the text.)
  if (const unsigned first = static_cast<unsigned char>(*p) - '0'; first <= 9) {
    const auto next = static_cast<unsigned char>(p[1]);
    if (next <= 32 || next == ';') {
      n.digits = first;
      n.count = 1;
      return p + 1;
    }
    // The same for one digit on each side of the point ("0.5", "2.5").
    if (next == '.') {
      if (const unsigned second = static_cast<unsigned char>(p[2]) - '0'; second <= 9) {
        const auto after = static_cast<unsigned char>(p[3]);
        if (after <= 32 || after == ';') {
          n.digits = first * 10 + second;
          n.count = 2;
          n.decimals = 1;
          return p + 3;
        }
      }
    }
  }
  if constexpr (std::endian::native == std::endian::little) {
    // The usual number ends within eight bytes: its digits, with the point taken out, are
    // converted at once.
    if (end - p >= 8) {
      const uint64_t x = LoadEight(p);
      const uint64_t other = NonDigits(x);
      const unsigned whole = other ? static_cast<unsigned>(std::countr_zero(other)) / 8 : 8;
      if (whole < 8 && p[whole] != '.') {
        n.digits = whole ? DigitsValue(x, whole) : 0;
        n.count = whole;
        return p + whole;
      }
      if (whole < 7) {
        const uint64_t after = other & kPastByte[whole];
        if (after) {
          const unsigned stop = static_cast<unsigned>(std::countr_zero(after)) / 8;
          const unsigned decimals = stop - whole - 1, count = whole + decimals;
          const uint64_t head = ~kPastByte[whole] >> 8;
          n.digits = count ? DigitsValue((x & head) | ((x >> 8) & ~head), count) : 0;
          n.count = count;
          n.decimals = decimals;
          return p + stop;
        }
      }
    }
  }
  const char* const whole = p;
  p = DigitRun(p, end, n.digits);
  n.count = p - whole;
  if (*p == '.') {
    const char* const fraction = ++p;
    p = DigitRun(p, end, n.digits);
    n.decimals = p - fraction;
    n.count += n.decimals;
  }
  return p;
}

#if defined(__SSE2__)
// Bytes of the text sorted by kind, 64 at a time: bit i of each mask for byte p[i].
struct ByteKinds {
  uint64_t separator = 0, digit = 0, point = 0, feed = 0, sign = 0;
};
inline ByteKinds KindsOf64(const char* p) {
  ByteKinds m;
  const __m128i space = _mm_set1_epi8(32), semicolon = _mm_set1_epi8(';'), zero = _mm_set1_epi8('0'),
                nine = _mm_set1_epi8(9), point = _mm_set1_epi8('.'), feed = _mm_set1_epi8('\n'),
                minus = _mm_set1_epi8('-'), plus = _mm_set1_epi8('+');
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    // Unsigned "at most": the smaller of the two is the byte itself.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, space), v);
    const __m128i d = _mm_sub_epi8(v, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    auto bits = [i](__m128i x) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(x))) << (16 * i);
    };
    m.separator |= bits(_mm_or_si128(low, _mm_cmpeq_epi8(v, semicolon)));
    m.digit |= bits(digit);
    m.point |= bits(_mm_cmpeq_epi8(v, point));
    m.feed |= bits(_mm_cmpeq_epi8(v, feed));
    m.sign |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, minus), _mm_cmpeq_epi8(v, plus)));
  }
  return m;
}
#endif

// Whole-token strict number; the readers' one conversion. The usual scenery number (a sign, at
// most 15 digits, a point) is converted here: its digits as a whole number are exact in a double,
// and so is the power of ten it is divided by, so the one rounding of the division gives the same
// double as the general conversion, which takes every other form.
bool ToNumber(std::string_view token, double& value) {
  Decimal n;
  const char* const end = token.data() + token.size();
  if (ScanDecimal(token.data(), end, n) == end && n.Value(value)) return true;
  return plat::StrictToDouble(token, value);
}

// Bytes at which a token may end: separators, and '/', which may begin a comment inside it.
struct StopBytes {
  bool at[256] = {};
  constexpr StopBytes() {
    for (int c = 0; c <= 32; ++c) at[c] = true;
    at[static_cast<unsigned char>(';')] = at[static_cast<unsigned char>('/')] = true;
  }
};
constexpr StopBytes kStops;

// The end of the token that begins at `s`: the next separator, or a comment beginning inside it.
// A token may itself begin with "//" or "/*".
[[gnu::always_inline]] inline const char* TokenEnd(const char* s, const char* end) {
  const char* p = s + 1;
  if (s[0] == '/' && p < end && (*p == '/' || *p == '*')) ++p;
#if defined(__SSE2__)
  // Sixteen bytes at a time while they and the byte after them lie within the text and its NUL:
  // a token is mostly shorter than that, and its end is then found with no loop over its bytes.
  // A '/' ends it where a '/' or '*' follows: every '/' stops the scan, and the byte after it
  // decides (paths such as "rpd/rail" hold one, most tokens none).
  const __m128i space = _mm_set1_epi8(' '), semicolon = _mm_set1_epi8(';'), slash = _mm_set1_epi8('/');
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A byte up to ' ' (unsigned) is its own minimum with ' '.
    const __m128i separator = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x), _mm_cmpeq_epi8(x, semicolon));
    for (auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(separator, _mm_cmpeq_epi8(x, slash)))); m;
         m &= m - 1) {
      // The byte after a stop lies within the text or is its NUL.
      const char* q = p + std::countr_zero(m);
      if (*q != '/' || q[1] == '/' || q[1] == '*') return q;
    }
    p += 16;
  }
#endif
  for (;;) {
    // The NUL after the text stops the loop: it needs no test of the end.
    while (!kStops.at[static_cast<unsigned char>(*p)]) ++p;
    if (p < end && *p == '/' && !(p + 1 < end && (p[1] == '/' || p[1] == '*'))) {
      ++p;
      continue;
    }
    return p;
  }
}

// The first '\r' or '\n' from `p` on, or `end` (`p` not after `end`). Comment lines run to tens of
// bytes: sixteen of them are looked at a time while they lie within the text.
inline const char* LineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (const auto m = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, lf)))))
      return p + std::countr_zero(m);
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Whether `n` bytes at `a` and `b` are the same: the short words of the lists are compared in a
// few loads, with no call.
inline bool SameBytes(const char* a, const char* b, size_t n) {
  auto same = [a, b]<class T>(size_t at, T) {
    T x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (n >= 8) return n <= 16 ? same(0, uint64_t{}) && same(n - 8, uint64_t{}) : std::memcmp(a, b, n) == 0;
  if (n >= 4) return same(0, uint32_t{}) && same(n - 4, uint32_t{});
  if (n >= 2) return same(0, uint16_t{}) && same(n - 2, uint16_t{});
  return n == 0 || a[0] == b[0];
}

// Whether the `n` bytes of a list at `a` are those at `b` (a list is compared whole each time it
// is looked up: in eight-byte steps, with no call).
inline bool SameList(const char* a, const char* b, size_t n) {
  if (n < 8) return SameBytes(a, b, n);
  auto differ = [a, b](size_t at) {
    uint64_t x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x ^ y;
  };
  if (n <= 32) {
    // Four pieces that cover the list, overlapping where it is shorter: the usual list is
    // compared with no branch on its length.
    const size_t second = n < 16 ? n - 8 : 8, third = n < 16 ? 0 : n - 16;
    return (differ(0) | differ(second) | differ(third) | differ(n - 8)) == 0;
  }
  // A longer one in steps of 32 bytes, the last step overlapping the one before.
  auto differ32 = [&differ](size_t at) { return differ(at) | differ(at + 8) | differ(at + 16) | differ(at + 24); };
  for (size_t at = 0; at + 32 < n; at += 32)
    if (differ32(at)) return false;
  return differ32(n - 32) == 0;
}

// Lower case of every byte, taken once from the platform's table.
struct LowerBytes {
  unsigned char of[256];
  LowerBytes() {
    for (int c = 0; c < 256; ++c) of[c] = plat::LowerCase1250(static_cast<unsigned char>(c));
  }
};

const LowerBytes& Lower() {
  static const LowerBytes lower;
  return lower;
}

// Where the words of a ";first;second;" list begin, and their lengths, with a table that finds a
// word by its length and its end bytes (most tokens read against a list are one of its words, or
// of another length than all of them).
struct WordList {
  static constexpr int kMost = 32;
  static constexpr size_t kSlots = 64;  // a power of two, at least twice kMost
  const char* text = nullptr;  // the list's bytes the words lie in (the list itself, or `bytes`)
  std::string bytes;           // a copy of the list, to know it again
  const unsigned char* lower = nullptr;
  int count = 0;
  size_t longest = 0;
  uint16_t begin[kMost];
  uint8_t length[kMost];
  uint8_t slot[kSlots];  // word number + 1, 0 for a free slot
  bool lowered[kMost];   // the word is its own lower case: a token equal to it needs no lowering

  static size_t Hash(size_t n, unsigned char first, unsigned char last) {
    return (n * 7 + first * 3 + last) & (kSlots - 1);
  }
  // Finds the words of `list` (at most kMost, each at most 255 bytes long: false for another) and
  // fills the table, the words in their order so that of two equal words the first is found.
  // `list` must stay where it is: the words are read there.
  bool Index(std::string_view list) {
    text = list.data();
    lower = Lower().of;
    count = 0;
    for (size_t at = list.find(';'), next; at != std::string_view::npos; at = next) {
      next = list.find(';', at + 1);
      if (next == std::string_view::npos) break;
      if (count == kMost || next - at - 1 > 255) return false;
      begin[count] = static_cast<uint16_t>(at + 1);
      length[count] = static_cast<uint8_t>(next - at - 1);
      ++count;
    }
    std::memset(slot, 0, sizeof slot);
    longest = 0;
    for (int n = 0; n < count; ++n) {
      lowered[n] = true;
      for (size_t j = 0; j < length[n]; ++j) {
        const auto b = static_cast<unsigned char>(list[begin[n] + j]);
        if (lower[b] != b) lowered[n] = false;
      }
      if (length[n] == 0) continue;
      const auto first = static_cast<unsigned char>(list[begin[n]]);
      const auto last = static_cast<unsigned char>(list[begin[n] + length[n] - 1]);
      size_t i = Hash(length[n], first, last);
      while (slot[i]) i = (i + 1) & (kSlots - 1);
      slot[i] = static_cast<uint8_t>(n + 1);
      if (length[n] > longest) longest = length[n];
    }
    return true;
  }
  // The 1-based number of the token's word, compared without case; 0 when it is none.
  int Find(std::string_view token) const {
    const size_t n = token.size();
    // An empty token (n - 1 wraps) or one longer than every word.
    if (n - 1 >= longest) return n == 0 ? FindEmpty() : 0;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(token.data());
    // Most tokens are written as the list has them: looked up by their own end bytes first, which
    // are then those of their lower case (a word found so is the first the lowered token finds).
    for (size_t i = Hash(n, t[0], t[n - 1]); slot[i]; i = (i + 1) & (kSlots - 1)) {
      const int k = slot[i] - 1;
      if (length[k] == n && lowered[k] && SameBytes(text + begin[k], token.data(), n)) return k + 1;
    }
    for (size_t i = Hash(n, lower[t[0]], lower[t[n - 1]]); slot[i]; i = (i + 1) & (kSlots - 1)) {
      const int k = slot[i] - 1;
      if (length[k] != n) continue;
      const char* w = text + begin[k];
      if (lowered[k] && SameBytes(w, token.data(), n)) return k + 1;
      size_t j = 0;
      while (j < n && lower[t[j]] == static_cast<unsigned char>(w[j])) ++j;
      if (j == n) return k + 1;
    }
    return 0;
  }
  int FindEmpty() const {
    for (int k = 0; k < count; ++k)
      if (length[k] == 0) return k + 1;
    return 0;
  }
};

// The words of the lists the statements read, kept for the lists seen on this thread (kept by
// where the list lies; the language has a few dozen). The lists of the statement heads and of the
// track lie in the program's own constant text: those are known by where they lie, with no need
// to compare their bytes; any other list is known again by its bytes, not only by where they lie
// (a list may be a text changed in place).
struct ListSlot {
  const char* data = nullptr;
  size_t size = 0;
  bool fixed = false;
  WordList words;
};
constexpr size_t kListSlots = 64, kListProbes = 4;
thread_local ListSlot listSlots[kListSlots + kListProbes];

inline size_t ListHome(const char* data) {
  return (reinterpret_cast<uintptr_t>(data) * 0x9E3779B97F4A7C15ull) >> 58;
}

// The words of a list not kept yet, kept now; null for a list too long or with too many words to
// keep (the caller then walks the list itself).
[[gnu::noinline]] const WordList* KeepListWords(std::string_view list) {
  static constexpr std::string_view kFixed[] = {symwords::EventKinds, symwords::NodeKinds, symwords::TrackKinds,
                                                symwords::Occupancy};
  if (list.empty() || list.size() > 4096) return nullptr;  // a free slot (no list) is never taken for one
  const size_t home = ListHome(list.data());
  ListSlot* s = &listSlots[home];
  for (size_t i = home; i < home + kListProbes; ++i)
    if (!listSlots[i].data) {
      s = &listSlots[i];
      break;
    }
  s->data = nullptr;
  s->fixed = false;
  for (std::string_view f : kFixed) s->fixed = s->fixed || (f.data() == list.data() && f.size() == list.size());
  WordList& w = s->words;
  if (s->fixed) {
    if (!w.Index(list)) return nullptr;
  } else {
    w.bytes.assign(list);
    if (!w.Index(w.bytes)) return nullptr;
  }
  s->data = list.data();
  s->size = list.size();
  return &w;
}

// The kept words of `list`, or KeepListWords.
[[gnu::always_inline]] inline const WordList* ListWords(std::string_view list) {
  if (list.empty()) return nullptr;  // never a free slot's (no list, no bytes)
  ListSlot* const slots = listSlots;
  for (size_t i = ListHome(list.data()), last = i + kListProbes; i < last; ++i) {
    const ListSlot& s = slots[i];
    if (s.data == list.data() && s.size == list.size() && (s.fixed || SameList(s.words.text, list.data(), s.size)))
      return &s.words;
  }
  return KeepListWords(list);
}

// value + 0.5 truncated toward zero, as the original's integer readers round ("7.5" is 8, "-2.7"
// is -2). A whole number is taken as it stands: by that rule alone "-1" would read as 0 and a
// written -1 would not come back. The result is a whole number of any size (the readers' numbers
// are finite).
double RoundWhole(double v) { return v == std::trunc(v) ? v : std::trunc(v + 0.5); }

// An integer field keeps the nearest value it can hold: a number beyond the 32-bit range is no
// failure, and it must not become an undefined conversion either.
int32_t SaturateInt32(double whole) {
  if (!(whole > -2147483648.0)) return INT32_MIN;
  if (!(whole < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(whole);
}

// The low `bits` bits (at most 32) of a whole number of any size, as two's complement keeps them.
uint32_t LowBits(double whole, int bits) {
  const double modulus = std::ldexp(1.0, bits);
  double m = std::fmod(whole, modulus);
  if (m < 0) m += modulus;
  if (!(m >= 0 && m < modulus)) return 0;
  return static_cast<uint32_t>(m);
}

}  // namespace

std::string SymTexture::FileText() const { return file ? file->Name() : std::string("none"); }

SymBuffer::SymBuffer(SymPack* owner) : SymPack(owner) { SetText(nullptr, 0); }

SymBuffer::SymBuffer(SymPack* owner, size_t length, const char* bytes) : SymPack(owner) {
  SetText(bytes, length);
}

SymBuffer::SymBuffer(SymPack* owner, std::string_view text) : SymPack(owner) {
  SetText(text.data(), text.size());
}

SymBuffer::~SymBuffer() {
  // Children hold spans into the text: they go first.
  SymPack::Clear();
}

void SymBuffer::SetText(const char* bytes, size_t length) {
  progressOffset_.store(-1, std::memory_order_relaxed);
  progressSize_.store(0, std::memory_order_relaxed);
  if (!text_.Assign(bytes, length)) throw std::bad_alloc();
  lineStart_ = counted_ = text_.data();
  progressSize_.store(static_cast<int64_t>(text_.size()), std::memory_order_relaxed);
}

void SymBuffer::ShareText(const SymBuffer& other) {
  progressOffset_.store(-1, std::memory_order_relaxed);
  text_.Borrow(other.TextBegin(), other.TextSize());
  lineStart_ = counted_ = text_.data();
  progressSize_.store(static_cast<int64_t>(text_.size()), std::memory_order_relaxed);
}

char* SymBuffer::NewText(size_t n) {
  progressOffset_.store(-1, std::memory_order_relaxed);
  progressSize_.store(0, std::memory_order_relaxed);
  char* p = text_.Allocate(n);
  lineStart_ = counted_ = text_.data();
  progressSize_.store(static_cast<int64_t>(text_.size()), std::memory_order_relaxed);
  return p;
}

void SymBuffer::CutText(size_t n) {
  text_.Truncate(n);
  progressSize_.store(static_cast<int64_t>(text_.size()), std::memory_order_relaxed);
}

void SymBuffer::StartReading() {
  SetSource(this);
  line = 1;
  lineStart_ = counted_ = TextBegin();
  SetTokenStart(TextBegin());
}

bool SymBuffer::Load(bool parse) {
  if (!HasText()) return true;
  StartReading();
  if (parse) {
    SymText::PrepareHeap();
    SymPos p = TextBegin();
    ParseBody(*this, p, false);
  }
  return true;
}

int SymBuffer::Progress(int) const {
  const int64_t size = progressSize_.load(std::memory_order_relaxed);
  const int64_t offset = progressOffset_.load(std::memory_order_relaxed);
  if (size == 0 || offset < 0) return 0;
  const int64_t p = (offset + 1) * 1000 / size;
  return static_cast<int>(p > 1000 ? 1000 : p);
}

int SymBuffer::NextToken(SymPos& pos, std::string& token) {
  if (!SkipSeparators(pos)) {
    token.clear();
    return 0;
  }
  const char* end = TextEnd();
  const char* s = pos;
  SetTokenStartIn(s);
  const char* p = TokenEnd(s, end);
  token.assign(s, static_cast<size_t>(p - s));
  pos = p;
  return static_cast<int>(p - s);
}

SymPos SymBuffer::PlainTokenEnd(SymPos s, SymPos end) { return TokenEnd(s, end); }

int SymBuffer::NextTokenView(SymPos& pos, std::string_view& token) {
  if (plainTokens_ != kPlain) [[unlikely]]
    return OtherTokenView(pos, token);
  // As NextToken, without copying the token. The position is moved in a copy of its own, which
  // the line counter's members cannot alias: it stays in a register while separators are passed.
  SymPos s = pos;
  if (!SkipSeparators(s)) {
    pos = s;
    token = {};
    return 0;
  }
  const char* const end = TextEnd();
  SetTokenStartIn(s);
  const char* p = TokenEnd(s, end);
  token = std::string_view(s, static_cast<size_t>(p - s));
  pos = p;
  return static_cast<int>(p - s);
}

int SymBuffer::OtherTokenView(SymPos& pos, std::string_view& token) {
  if (!PlainTokens()) {
    if (IncludeTokens()) {
      // The usual tokens (no placeholder, or a whole one) in place; the bytes read are those from
      // the token's start, as the include file's tokeniser counts them.
      if (IncludeValueView(pos, token) || IncludePlaceholderView(pos, token))
        return static_cast<int>(pos - TokenStart());
      return static_cast<SymIncFile&>(*this).NextTokenInPlace(pos, token);
    }
    const int n = NextToken(pos, scratch_);
    token = scratch_;
    return n;
  }
  return NextTokenView(pos, token);
}

void SymBuffer::NextKeyValue(SymPos& pos, std::string& token) {
  token.clear();
  const char* end = TextEnd();
  if (pos < TextBegin()) pos = TextBegin();
  while (pos < end && (static_cast<unsigned char>(*pos) <= 32 || *pos == '=')) {
    if (*pos == '\n') {
      CountLineFeed(pos);
      ++pos;
      return;
    }
    ++pos;
  }
  if (pos >= end) return;
  const char* s = pos;
  SetTokenStart(s);
  while (pos<end&& static_cast<unsigned char>(*pos)> 32 && *pos != '=') ++pos;
  token.assign(s, static_cast<size_t>(pos - s));
  if (pos < end) {
    if (*pos == '\n') CountLineFeed(pos);
    ++pos;
  }
}

bool SymBuffer::TryNextKeyValue(SymPos& pos, std::string& token) {
  NextKeyValue(pos, token);
  return !token.empty();
}

std::string_view SymBuffer::RestOfLine(SymPos& pos) {
  const char* end = TextEnd();
  if (pos < TextBegin()) pos = TextBegin();
  const char* s = pos;
  pos = LineEnd(pos, end);
  if (pos > s && static_cast<unsigned char>(*s) <= 32) ++s;
  return std::string_view(s, static_cast<size_t>(pos - s));
}

void SymBuffer::RestOfLine(SymPos& pos, std::string& text) { text.assign(RestOfLine(pos)); }

int SymBuffer::SkipToken(SymPos& pos) {
  if (pos < TextBegin()) pos = TextBegin();
  if (PlainTokens()) {
    // As NextToken without copying the token: only where it starts counts. The line feeds are
    // counted while the separators are passed; at the end of the text there is no token start.
    // The position is moved in a copy of its own, which no call is given: it stays in a register.
    const char* end = TextEnd();
    SymPos p = pos;
    int lfs = 0;
    while (p < end && IsSeparator(static_cast<unsigned char>(*p))) {
      if (*p == '\n') {
        CountLineFeed(p);
        ++lfs;
      }
      ++p;
    }
    if (p < end) SetTokenStartIn(p);
    pos = p;
    return lfs;
  }
  const SymPos from = pos;
  SymPos p = pos;
  if (IncludeTokens()) {
    std::string_view token;
    static_cast<SymIncFile&>(*this).NextTokenInPlace(p, token);
  } else {
    NextToken(p, scratch_);
  }
  SymPos start = TokenStart();
  if (!(start >= from && start <= p)) start = p;  // no token: the end of the text
  int lfs = 0;
  for (SymPos q = from; q < start; ++q) lfs += *q == '\n';
  pos = start;
  return lfs;
}

void SymBuffer::TakeLineComment(SymPos& pos, std::string& text) {
  text.clear();
  const char* end = TextEnd();
  if (pos < TextBegin()) pos = TextBegin();
  SymPos p = pos;
  while (p < end && IsSeparator(static_cast<unsigned char>(*p)) && *p != '\n') ++p;
  if (p + 1 >= end || p[0] != '/' || p[1] != '/') return;
  RestOfLine(pos, text);
}

void SymBuffer::TakeTrailing(SymPos& pos, SymItem& item) {
  // As TakeLineComment; most lines have no comment, and then no text is made.
  const char* end = TextEnd();
  if (pos < TextBegin()) pos = TextBegin();
  SymPos p = pos;
  while (p < end && IsSeparator(static_cast<unsigned char>(*p)) && *p != '\n') ++p;
  if (p + 1 >= end || p[0] != '/' || p[1] != '/') {
    // Only a text the item already has is cleared: most items have none to clear.
    if (!item.Trailing().empty()) item.SetTrailing(std::string());
    return;
  }
  item.SetTrailing(std::string(RestOfLine(pos)));
}

bool SymBuffer::PeekEnd(SymPos& pos) {
  SymPos p = pos;
  std::string token;
  for (;;) {
    if (NextToken(p, token) > 0 && IsCommentToken(token)) {
      RestOfLine(p, token);
      pos = p;
      continue;
    }
    break;
  }
  return token.size() >= 3 && token.compare(0, 3, "end") == 0;
}

bool SymBuffer::NextValueToken(SymPos& pos, std::string& token, bool* sawComment) {
  if (sawComment) *sawComment = false;
  while (NextToken(pos, token) > 0) {
    if (!IsCommentToken(token)) return true;
    if (sawComment) *sawComment = true;
    RestOfLine(pos, token);
  }
  return false;
}

bool SymBuffer::FindPlainTokens() const {
  const std::type_info& kind = typeid(*this);
  plainTokens_ = kind == typeid(SymBuffer) || kind == typeid(SymFile) || kind == typeid(SymScenery) ? kPlain
                 : kind == typeid(SymIncFile) ? kIncludeFile
                                              : 0;
  return plainTokens_ == kPlain;
}

[[gnu::always_inline]] inline bool SymBuffer::IncludeValueToken(SymPos& pos, std::string_view& token,
                                                                bool* sawComment) {
  // As NextValueToken, with the include file's tokens read in place.
  auto& file = static_cast<SymIncFile&>(*this);
  if (sawComment) *sawComment = false;
  while (file.NextTokenInPlace(pos, token) > 0) {
    if (!IsCommentToken(token)) return true;
    if (sawComment) *sawComment = true;
    RestOfLine(pos);
  }
  token = {};
  return false;
}

bool SymBuffer::NextValueView(SymPos& pos, std::string_view& token, bool* sawComment) {
  if (!PlainTokens()) {
    if (IncludeTokens()) {
      // Tokens without a placeholder, and whole placeholders, are read in place; any other token
      // (a comment line, a placeholder within a token) by the include file's own tokeniser.
      if (IncludeValueView(pos, token) || IncludePlaceholderView(pos, token)) {
        if (sawComment) *sawComment = false;
        return true;
      }
      return IncludeValueToken(pos, token, sawComment);
    }
    const bool got = NextValueToken(pos, scratch_, sawComment);
    token = scratch_;
    return got;
  }
  return PlainValueView(pos, token, sawComment);
}

[[gnu::always_inline]] inline bool SymBuffer::PlainValueView(SymPos& pos, std::string_view& token,
                                                             bool* sawComment) {
  if (sawComment) *sawComment = false;
  const char* end = TextEnd();
  // The position is moved in a copy of its own, which the line counter's members cannot alias.
  SymPos at = pos;
  for (;;) {
    // As NextToken, without copying the token.
    if (!SkipSeparators(at)) {
      pos = at;
      token = {};
      return false;
    }
    const char* s = at;
    SetTokenStartIn(s);
    const char* p = TokenEnd(s, end);
    at = p;
    token = std::string_view(s, static_cast<size_t>(p - s));
    if (!IsCommentToken(token)) {
      pos = at;
      return true;
    }
    if (sawComment) *sawComment = true;
    at = LineEnd(at, end);  // the rest of the comment line
  }
}

[[gnu::always_inline]] inline bool SymBuffer::IncludeValueView(SymPos& pos, std::string_view& token) {
  SymPos s = pos;
  if (!SkipSeparators(s)) return false;
  const char* const end = TextEnd();
  // A comment line is passed by the general reader.
  if (s[0] == '/' && s[1] == '/') return false;
  // Where the token ends: the first separator. The NUL after the text is one.
  const char* p = s;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), semicolon = _mm_set1_epi8(';'), paren = _mm_set1_epi8('(');
  for (;; p += 16) {
    if (end - p < 16) {
      while (!IsSeparator(static_cast<unsigned char>(*p)))
        if (*p++ == '(') return false;
      break;
    }
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x), _mm_cmpeq_epi8(x, semicolon))));
    const auto opens = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, paren)));
    if (stops) {
      // A '(' before the end may begin a placeholder: the include file's own reader takes it.
      if (opens & ((stops & -stops) - 1)) return false;
      p += std::countr_zero(stops);
      break;
    }
    if (opens) return false;
  }
#else
  while (!IsSeparator(static_cast<unsigned char>(*p)))
    if (*p++ == '(') return false;
#endif
  SetTokenStartIn(s);
  token = std::string_view(s, static_cast<size_t>(p - s));
  if (p < end) {
    // Include files take the byte that ends a token.
    if (*p == '\n') CountLineFeed(p);
    ++p;
  }
  pos = p;
  return true;
}

[[gnu::always_inline]] inline bool SymBuffer::IncludePlaceholderView(SymPos& pos, std::string_view& token) {
  SymPos s = pos;
  if (!SkipSeparators(s)) return false;
  // Each byte tested below that is no NUL lies in the text, so the one after it can be read (the
  // text is followed by a NUL).
  if (s[0] != '(' || s[1] != 'p') return false;
  const char* p = s + 2;
  // The number wraps as the file format's 8-bit one (no digits read as 0, as the general reader
  // takes it).
  int8_t n = 0;
  for (unsigned digit; (digit = static_cast<unsigned char>(*p) - '0') <= 9; ++p)
    n = static_cast<int8_t>(static_cast<uint8_t>(n * 10 + static_cast<int>(digit)));
  // The ')' must end the token: a separator follows it (the NUL after the text is one).
  if (*p != ')' || !IsSeparator(static_cast<unsigned char>(p[1]))) return false;
  auto& file = static_cast<SymIncFile&>(*this);
  const std::string_view* entries = file.Parameters();
  const std::string_view entry = entries && n >= 0 && n < file.ParameterCount() ? entries[n] : std::string_view();
  // An entry that reads as a comment line is left to the general reader.
  if (IsCommentToken(entry)) return false;
  SetTokenStartIn(s);
  file.RaiseHighestParameter(n);
  token = entry;
  ++p;
  if (p < TextEnd()) {
    // Include files take the byte that ends a token.
    if (*p == '\n') CountLineFeed(p);
    ++p;
  }
  pos = p;
  return true;
}

template <bool kIncludeFile>
[[gnu::always_inline]] inline bool SymBuffer::ReadDecimalToken(SymPos& pos, uint64_t& digits, int& decimals,
                                                               bool& negative) {
  SymPos p = pos;
  const char* const end = TextEnd();
  if (p < TextBegin() || p >= end) return false;
  // Mostly one blank stands before a number (the byte after it is at most the NUL after the text).
  if (*p == ' ' && !IsSeparator(static_cast<unsigned char>(p[1]))) {
    ++p;
  } else {
    while (IsSeparator(static_cast<unsigned char>(*p))) {
      if (*p == '\n') CountLineFeed(p);
      if (++p >= end) return false;
    }
  }
  // An include file's parameter is no number here (its value is read as a token).
  if (kIncludeFile && *p == '(') return false;
  // A lone digit needs no scan and no checks (it lies in the text: the byte after it can be read).
  if (const unsigned digit = static_cast<unsigned char>(*p) - '0';
      digit <= 9 && IsSeparator(static_cast<unsigned char>(p[1]))) {
    SetTokenStartIn(p);
    const char* q = p + 1;
    if (kIncludeFile && q < end) {
      if (*q == '\n') CountLineFeed(q);
      ++q;
    }
    pos = q;
    digits = digit;
    decimals = 0;
    negative = false;
    return true;
  }
  // The NUL after the text ends the scan at the end. The number must be the whole token: a
  // separator follows it, or in a plain buffer a comment beginning. The include files' tokeniser
  // cuts no comment out of a token, and a token of digits holds no placeholder.
  Decimal n;
  const char* q = ScanTextDecimal(p, end, n);
  const auto c = static_cast<unsigned char>(*q);
  if (!IsSeparator(c) && (kIncludeFile || !(c == '/' && (q[1] == '/' || q[1] == '*')))) return false;
  if (n.count == 0 || n.count > 15) return false;  // as Decimal::Value
  SetTokenStartIn(p);
  if (kIncludeFile && q < end) {
    // Include files take the byte that ends a token.
    if (c == '\n') CountLineFeed(q);
    ++q;
  }
  pos = q;
  digits = n.digits;
  decimals = static_cast<int>(n.decimals);
  negative = n.negative;
  return true;
}

// The number readers below are the bulk of reading a scenery: the usual case, a plain buffer's
// short decimal, is read in line in each of them; the rest goes through calls.
[[gnu::always_inline]] inline bool SymBuffer::ReadPlainDecimal(SymPos& pos, uint64_t& digits, int& decimals,
                                                               bool& negative) {
  if (plainTokens_ == kPlain) return ReadDecimalToken<false>(pos, digits, decimals, negative);
  return ReadOtherDecimal(pos, digits, decimals, negative);
}

[[gnu::always_inline]] inline bool SymBuffer::ReadPlainNumber(SymPos& pos, double& value) {
  uint64_t digits;
  int decimals;
  bool negative;
  if (!ReadPlainDecimal(pos, digits, decimals, negative)) return false;
  // As Decimal::Value; a whole number needs no division by 1 (which would give it unchanged).
  const double v =
      decimals ? static_cast<double>(digits) / kPowersOfTen[decimals] : static_cast<double>(digits);
  value = negative ? -v : v;
  return true;
}

bool SymBuffer::ReadOtherDecimal(SymPos& pos, uint64_t& digits, int& decimals, bool& negative) {
  if (PlainTokens()) return ReadDecimalToken<false>(pos, digits, decimals, negative);
  // Apart from the plain buffers' own path, which keeps the code of the usual case as it is.
  return IncludeTokens() && ReadDecimalToken<true>(pos, digits, decimals, negative);
}

// The value readers share one shape: a token (comment lines skipped), a strict conversion. When
// the text ends right after a comment line the value is left as it was (as the original did).
int SymBuffer::ReadDouble(SymPos& pos, double& value) {
  if (ReadPlainNumber(pos, value)) return 0;
  bool sawComment;
  std::string_view token;
  if (!NextValueView(pos, token, &sawComment)) {
    if (!sawComment) value = 0.0;
    return 'D';
  }
  if (token == "undefined") {
    value = 0.0;
    return 0;
  }
  double v;
  if (!ToNumber(token, v)) {
    value = 0.0;
    return 'D';
  }
  value = v;
  return 0;
}

int SymBuffer::ReadDoubleP(SymPos& pos, double& value) {
  if (ReadPlainNumber(pos, value)) return 0;
  bool sawComment;
  std::string_view token;
  if (!NextValueView(pos, token, &sawComment)) {
    if (!sawComment) value = 0.0;
    return 'P';
  }
  double v;
  if (!ToNumber(token, v)) {
    value = 0.0;
    return 'P';
  }
  value = v;
  return 0;
}

// ReadNumber's usual case: a plain buffer's short decimal, kept as its code.
[[gnu::always_inline]] inline bool SymBuffer::ReadPlainCode(SymPos& pos, SymNumber& value) {
  uint64_t digits;
  int decimals;
  bool negative;
  if (plainTokens_ != kPlain || !ReadDecimalToken<false>(pos, digits, decimals, negative)) return false;
  value.SetDecimal(digits, decimals, negative);
  return true;
}

template <bool kIncludeFile, int n>
[[gnu::always_inline]] inline bool SymBuffer::ReadPlainCodes(SymPos& pos, uint32_t (&codes)[n]) {
  // ReadDecimalToken n times in one loop, where the tokens all end at once: only the last one's
  // start is kept, and the checks of the encoding are made on the scan's own counts.
  const char* const end = TextEnd();
  const char* p = pos;
  if (p < TextBegin() || p >= end) return false;
  const char* last = p;
#pragma GCC unroll 4
  for (int k = 0; k < n; ++k) {
    // The NUL after the text is a separator: the end is tested only where one stops the loop.
    // Mostly one blank stands before a number.
    if (*p == ' ' && !IsSeparator(static_cast<unsigned char>(p[1]))) {
      ++p;
    } else {
      while (IsSeparator(static_cast<unsigned char>(*p))) {
        if (p >= end) return false;
        if (*p == '\n') CountLineFeed(p);
        ++p;
      }
    }
    if (kIncludeFile && *p == '(') return false;  // a parameter
    // A lone digit (a vector's "0 0 0"), which needs no scan and no checks: it lies in the text, so
    // the byte after it can be read.
    if (const unsigned digit = static_cast<unsigned char>(*p) - '0';
        digit <= 9 && IsSeparator(static_cast<unsigned char>(p[1]))) {
      codes[k] = digit;
      last = p;
      const char* q = p + 1;
      if (kIncludeFile && q < end) {
        if (*q == '\n') CountLineFeed(q);
        ++q;
      }
      p = q;
      continue;
    }
    Decimal d;
    const char* q = ScanTextDecimal(p, end, d);
    // The whole token: a separator follows (the NUL after the text is one), or in a plain buffer
    // a comment.
    const auto c = static_cast<unsigned char>(*q);
    if (!IsSeparator(c) && (kIncludeFile || !(c == '/' && (q[1] == '/' || q[1] == '*')))) return false;
    if (d.count == 0 || d.count > 15 || d.decimals > 13 || d.digits >= symdecimal::kDigitsLimit) return false;
    codes[k] = (d.negative ? 0x80000000u : 0u) | static_cast<uint32_t>(d.decimals) << 27 |
               static_cast<uint32_t>(d.digits);
    last = p;
    if (kIncludeFile && q < end) {
      // Include files take the byte that ends a token.
      if (c == '\n') CountLineFeed(q);
      ++q;
    }
    p = q;
  }
  SetTokenStartIn(last);
  pos = p;
  return true;
}

int SymBuffer::ReadNumberAny(SymPos& pos, SymNumber& value, int failure) {
  uint32_t code[1];
  if (plainTokens_ == kPlain && ReadPlainCodes<false>(pos, code)) {
    value.SetShortDecimal(code[0]);
    return 0;
  }
  return ReadNumberRest(pos, value, failure);
}

int SymBuffer::ReadNumberRest(SymPos& pos, SymNumber& value, int failure) {
  uint64_t digits;
  int decimals;
  bool negative;
  // Most numbers that come here are an include file's: its reader in line, the others' through
  // a call.
  if (plainTokens_ == kIncludeFile ? ReadDecimalToken<true>(pos, digits, decimals, negative)
                                   : ReadOtherDecimal(pos, digits, decimals, negative)) {
    value.SetDecimal(digits, decimals, negative);
    return 0;
  }
  // As ReadDouble; the usual decimal of a token (as ToNumber takes it) goes straight to its code.
  // (An include file's number comes here with a placeholder: its reader is called at once.)
  bool sawComment;
  std::string_view token;
  if (!(plainTokens_ == kIncludeFile
            ? IncludePlaceholderView(pos, token) ? (sawComment = false, true) : IncludeValueToken(pos, token, &sawComment)
            : NextValueView(pos, token, &sawComment))) {
    if (!sawComment) value = 0.0;
    return failure;
  }
  if (failure == 'D' && token == "undefined") {
    value = 0.0;
    return 0;
  }
  Decimal n;
  const char* const end = token.data() + token.size();
  if (ScanDecimal(token.data(), end, n) == end && n.count > 0 && n.count <= 15) {
    value.SetDecimal(n.digits, static_cast<int>(n.decimals), n.negative);
    return 0;
  }
  double v;
  if (!plat::StrictToDouble(token, v)) {
    value = 0.0;
    return failure;
  }
  value = v;
  return 0;
}

[[gnu::always_inline]] inline bool SymBuffer::ReadPlainWhole(SymPos& pos, double& value, int64_t& whole) {
  uint64_t digits;
  int decimals;
  bool negative;
  if (!ReadPlainDecimal(pos, digits, decimals, negative)) return false;
  if (decimals == 0) {
    // Below 10^15: exact as a whole number, and in a double.
    whole = negative ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
    value = static_cast<double>(whole);
    return true;
  }
  // As ReadPlainNumber.
  const double v = static_cast<double>(digits) / kPowersOfTen[decimals];
  value = negative ? -v : v;
  whole = kNotWhole;
  return true;
}

int SymBuffer::ReadInt(SymPos& pos, int32_t& value) {
  double v;
  int64_t whole;
  std::string_view token;
  if (ReadPlainWhole(pos, v, whole)) {
    if (whole != kNotWhole) {
      value = SaturateInt32(static_cast<double>(whole));
      return 0;
    }
  } else if (!(NextValueView(pos, token) && ToNumber(token, v))) {
    value = 0;
    return 'I';
  }
  value = SaturateInt32(RoundWhole(v));
  return 0;
}

int SymBuffer::ReadWord(SymPos& pos, int16_t& value) {
  // The low 16 bits of the whole number, also beyond 32 bits (a mask of 4294967297 keeps 1).
  double v;
  int64_t whole;
  std::string_view token;
  if (ReadPlainWhole(pos, v, whole)) {
    // Two's complement keeps the same low bits as the remainder taken below. A short decimal
    // rounds to a whole number within 10^15 + 1, exact in 64 bits.
    if (whole == kNotWhole) whole = static_cast<int64_t>(RoundWhole(v));
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFF));
    return 0;
  }
  if (!(NextValueView(pos, token) && ToNumber(token, v))) {
    value = 0;
    return 'W';
  }
  value = static_cast<int16_t>(static_cast<uint16_t>(LowBits(RoundWhole(v), 16)));
  return 0;
}

int SymBuffer::ReadByte(SymPos& pos, uint8_t& value) {
  // Truncated, not rounded, and only the low 8 bits count, also for values past 32 bits: the
  // remainder of the truncated value is exact in a double.
  double v;
  int64_t whole;
  std::string_view token;
  if (ReadPlainWhole(pos, v, whole)) {
    // As for a word: the truncated short decimal is exact in 64 bits.
    if (whole == kNotWhole) whole = static_cast<int64_t>(std::trunc(v));
    value = static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
    return 0;
  }
  if (!(NextValueView(pos, token) && ToNumber(token, v))) {
    value = 0;
    return 'B';
  }
  if (!std::isfinite(v)) {
    value = 0;
    return 'B';
  }
  double low = std::fmod(std::trunc(v), 256.0);
  if (low < 0) low += 256.0;
  value = static_cast<uint8_t>(low);
  return 0;
}

namespace {

// The number of the token's word in a list that ListWords does not keep, the list walked word by
// word.
[[gnu::noinline]] int FindInList(std::string_view list, std::string_view token) {
  const LowerBytes& lower = Lower();
  auto equal = [&](size_t at) {
    size_t i = 0;
    while (i < token.size() &&
           lower.of[static_cast<unsigned char>(token[i])] == static_cast<unsigned char>(list[at + i]))
      ++i;
    return i == token.size();
  };
  int n = 0;
  const size_t size = list.size();
  size_t at = 0;
  while (at < size && list[at] != ';') ++at;
  while (at < size) {
    size_t next = at + 1;
    while (next < size && list[next] != ';') ++next;
    if (next >= size) break;
    ++n;
    if (next - at - 1 == token.size() && equal(at + 1)) return n;
    at = next;
  }
  return 0;
}

}  // namespace

int SymBuffer::ReadEnum(SymPos& pos, std::string_view list) {
  std::string_view token;
  if (!(plainTokens_ == kPlain             ? PlainValueView(pos, token, nullptr)
        : plainTokens_ == kIncludeFile ? IncludeValueView(pos, token) || IncludePlaceholderView(pos, token) ||
                                             NextValueView(pos, token)
                                           : NextValueView(pos, token)))
    return 0;
  // The words of the list stand between two ';' and are lower case: the token, lowered, is
  // compared with those of the same length. Where the words begin is kept for the lists seen on
  // this thread (a statement reads the same few lists over and over).
  if (const WordList* words = ListWords(list)) return words->Find(token);
  return FindInList(list, token);
}

int SymBuffer::ReadColorReals(SymPos& pos, uint32_t& colour) {
  colour = 0;
  static constexpr uint32_t kWeights[3] = {1, 256, 65536};
  for (uint32_t w : kWeights) {
    double v;
    if (ReadDoubleP(pos, v)) return '1';
    // Components are added without clamping into a 32-bit colour: one beyond 32 bits adds its
    // low 32 bits, as the sum itself wraps.
    colour += LowBits(std::trunc(v * 255 + 0.5), 32) * w;
  }
  return 0;
}

int SymBuffer::ReadColorBytes(SymPos& pos, uint32_t& colour) {
  colour = 0;
  static constexpr uint32_t kWeights[3] = {1, 256, 65536};
  for (uint32_t w : kWeights) {
    uint8_t b;
    if (ReadByte(pos, b)) return '2';
    colour += b * w;
  }
  return 0;
}

int SymBuffer::ReadPoint(SymPos& pos, SymPoint& p) {
  if (ReadDouble(pos, p.x) || ReadDouble(pos, p.y) || ReadDouble(pos, p.z)) return '3';
  return 0;
}

int SymBuffer::ReadPoint(SymPos& pos, SymNumberPoint& p) {
  // The usual point, three short decimals, at once; any other is read as ReadDouble reads three
  // numbers, from the start again.
  uint32_t codes[3];
  if (plainTokens_ < 0) FindPlainTokens();
  if (plainTokens_ == kPlain ? ReadPlainCodes<false>(pos, codes)
                             : plainTokens_ == kIncludeFile && ReadPlainCodes<true>(pos, codes)) {
    p.x.SetShortDecimal(codes[0]);
    p.y.SetShortDecimal(codes[1]);
    p.z.SetShortDecimal(codes[2]);
    return 0;
  }
  for (SymNumber* n : {&p.x, &p.y, &p.z})
    if (!ReadPlainCode(pos, *n) && ReadNumberRest(pos, *n, 'D')) return '3';
  return 0;
}

int SymBuffer::ReadPoint5(SymPos& pos, SymPoint5& p) {
  if (ReadPoint(pos, p.p) || ReadDoubleP(pos, p.a) || ReadDoubleP(pos, p.b)) return '5';
  return 0;
}

int SymBuffer::ReadPoint6(SymPos& pos, SymPoint6& p) {
  if (ReadPoint(pos, p.p) || ReadDoubleP(pos, p.a) || ReadDoubleP(pos, p.b) || ReadDoubleP(pos, p.c))
    return '6';
  return 0;
}

int SymBuffer::ReadVertex8(SymPos& pos, SymVertex& v) {
  SymPoint p;
  const bool failed = ReadPoint(pos, p) || ReadDoubleP(pos, v.nx) || ReadDoubleP(pos, v.ny) ||
                      ReadDoubleP(pos, v.nz) || ReadDoubleP(pos, v.u) || ReadDoubleP(pos, v.v);
  v.x = p.x, v.y = p.y, v.z = p.z;
  // Normals written by exporters carry noise around zero; the simulator's files keep it out.
  for (double* n : {&v.nx, &v.ny, &v.nz})
    if (std::fabs(*n) < 0.0001) *n = 0;
  return failed ? '8' : 0;
}

bool SymBuffer::ReadPlainVertex(SymPos& pos, uint32_t (&codes)[8]) {
  // Eight times what ReadPlainDecimal does, in one loop: the token start is the last number's.
  const char* const end = TextEnd();
  const char* p = pos;
  if (!PlainTokens() || p < TextBegin()) return false;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    if (ReadVertexLine(pos, codes)) return true;
  }
#endif
  const char* last = nullptr;
  for (int k = 0; k < 8; ++k) {
    // The NUL after the text is a separator: the end is tested only where one stops the loop.
    while (IsSeparator(static_cast<unsigned char>(*p))) {
      if (p >= end) return false;
      if (*p == '\n') CountLineFeed(p);
      ++p;
    }
    if (p >= end) return false;
    Decimal n;
    const char* const q = ScanTextDecimal(p, end, n);
    const auto c = static_cast<unsigned char>(*q);
    if (q < end && !IsSeparator(c) && !(c == '/' && (q[1] == '/' || q[1] == '*'))) return false;
    if (n.count == 0 || n.count > 15) return false;
    // As ReadVertex8 below: a normal below 0.0001 is 0.
    if (k >= 3 && k < 6 && n.digits * 10000 < kTens[n.decimals]) {
      codes[k] = 0;
    } else if (!symdecimal::Encode(n.digits, static_cast<int>(n.decimals), n.negative, codes[k])) {
      return false;
    }
    last = p;
    p = q;
  }
  SetTokenStart(last);
  pos = p;
  return true;
}

#if defined(__SSE2__)
namespace {

// The eight numbers of a vertex line on the masks `m` of its 64 bytes from `s` (s[0] begins the
// first number). A vertex is mostly one line of eight short numbers, each after one blank: where
// the numbers begin and end is read off the masks, and their bytes are checked all together (a
// sign at the start, then digits with at most one point). False for a line of any other form, or
// one reaching past 64 bytes; else the numbers' codes (a normal below 0.0001 is 0, any other
// number has its code or the line is refused), `after` one past the last number and `last` its
// first byte.
inline __attribute__((always_inline)) bool ScanVertexLine(const char* s, const ByteKinds& m, uint32_t (&codes)[8],
                                                          unsigned& last, unsigned& after) {
  // The first byte of each token, and the separator after each (byte 0 begins one).
  uint64_t starts = ~m.separator & ((m.separator << 1) | 1);
  uint64_t stops = m.separator & ~(m.separator << 1);
  {
    // Eight numbers end within the masked bytes, or the vertex goes on past them.
    uint64_t eighth = stops;
    for (int k = 0; k < 7; ++k) eighth &= eighth - 1;
    if (eighth == 0) return false;
  }
  uint64_t signs = 0;  // the signs the numbers begin with
  unsigned first = 0;
  after = 0;
  bool other = false;  // a number of another form
  auto number = [&](bool normal) __attribute__((always_inline)) {
    first = static_cast<unsigned>(std::countr_zero(starts));
    after = static_cast<unsigned>(std::countr_zero(stops));
    starts &= starts - 1;
    stops &= stops - 1;
    const auto c = static_cast<unsigned char>(s[first]);
    const bool negative = c == '-';
    const unsigned sign = negative || c == '+';
    signs |= uint64_t{sign} << first;
    const unsigned begin = first + sign;
    const uint64_t points = m.point & ((uint64_t{1} << after) - (uint64_t{1} << begin));
    const unsigned length = after - begin, hasPoint = points != 0, count = length - hasPoint;
    other |= (points & (points - 1)) != 0 || count - 1 > 14;
    const unsigned point = hasPoint ? static_cast<unsigned>(std::countr_zero(points)) - begin : length;
    const unsigned decimals = (length - point - hasPoint) & 15;
    uint64_t digits = 0;
    if (length <= 8) {
      uint64_t x = LoadEight(s + begin);
      // The point taken out: the bytes after it move down by one.
      const uint64_t head = ~kPastByte[point & 7] >> 8;
      if (hasPoint) x = (x & head) | ((x >> 8) & ~head);
      // The digits as DigitsValue takes them (the shift kept in range for the other forms).
      x <<= (8 * (8 - count)) & 63;
      x = (x & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
      x = (x & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
      digits = (x & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32;
    } else {
      for (const char* q = s + begin; q < s + after; ++q)
        if (*q != '.') digits = digits * 10 + static_cast<unsigned char>(*q - '0');
    }
    // As the number-by-number reader: a normal below 0.0001 is 0, any other number has its
    // code or the vertex is read there.
    const bool zero = normal && digits * 10000 < kTens[decimals];
    other |= !zero && digits >= symdecimal::kDigitsLimit;
    return zero ? 0u : (negative ? 0x80000000u : 0u) | decimals << 27 | static_cast<uint32_t>(digits);
  };
  uint32_t read[8];
  read[0] = number(false);
  read[1] = number(false);
  read[2] = number(false);
  read[3] = number(true);
  read[4] = number(true);
  read[5] = number(true);
  read[6] = number(false);
  read[7] = number(false);
  // Every byte of the numbers a digit or a point, or a sign where one begins.
  const uint64_t taken = (uint64_t{1} << after) - 1;
  if (other || (~m.separator & ~(m.digit | m.point | signs) & taken) != 0) return false;
  std::memcpy(codes, read, sizeof read);
  last = first;
  return true;
}

// The check of a vertex line on its masks alone, every number at once: the line ScanVertexLine
// takes with each number of at most eight digits (whose code it surely has), or false. `last` and
// `after` as there.
inline bool CheckVertexMasks(const ByteKinds& m, unsigned& last, unsigned& after) {
  const uint64_t sep = m.separator;
  const uint64_t starts = ~sep & ((sep << 1) | 1), stops = sep & ~(sep << 1);
  // The eighth number's end and start: eight numbers end within the masked bytes, or the vertex
  // goes on past them. Starts and ends take turns, so the eighth start is the last one before the
  // eighth end.
  uint64_t eighth = stops;
  for (int k = 0; k < 7; ++k) eighth &= eighth - 1;
  if (eighth == 0) return false;
  after = static_cast<unsigned>(std::countr_zero(eighth));
  const uint64_t taken = (uint64_t{1} << after) - 1, through = taken | eighth;
  last = 63u - static_cast<unsigned>(std::countl_zero(starts & taken));
  const uint64_t digit = m.digit & taken, point = m.point & taken, sign = m.sign & taken;
  // Every byte of the numbers a digit, a point or a sign, and a sign only where a number begins.
  if ((~sep & ~(digit | point | sign) & taken) != 0 || (sign & ~starts) != 0) return false;
  // A digit in every number: from each start, the first byte past its sign and point is no
  // separator ("-", ".", "-." are no numbers).
  const uint64_t lead = sign | point;
  if ((((starts & taken) + lead) & ~lead & sep & through) != 0) return false;
  // One point at most: past each point and the digits after it, no second point ("1.2.3", "1..2").
  if ((((point << 1) + digit) & ~digit & point) != 0) return false;
  // At most eight digits: no nine in a row, nor ten bytes of digits and a point in a row.
  const uint64_t body = digit | point;
  const uint64_t d2 = digit & (digit >> 1), d8 = [&] {
    const uint64_t d4 = d2 & (d2 >> 2);
    return d4 & (d4 >> 4);
  }();
  const uint64_t b2 = body & (body >> 1), b4 = b2 & (b2 >> 2), b8 = b4 & (b4 >> 4);
  return (d8 & (digit >> 8)) == 0 && (b8 & (b2 >> 8)) == 0;
}

}  // namespace

bool SymBuffer::ReadVertexLine(SymPos& pos, uint32_t (&codes)[8]) {
  // Any vertex other than the usual line is left to the loop of ReadPlainVertex, which then reads
  // it from the start as ever: nothing is changed here before the whole vertex is read.
  const char* const end = TextEnd();
  const char* const from = pos;
  const char* s = from;
  while (s < end && IsSeparator(static_cast<unsigned char>(*s))) ++s;
  // Eight bytes past the masked ones stay readable for the numbers' loads.
  if (end - s < 72) return false;
  const ByteKinds m = KindsOf64(s);
  unsigned last, after;
  if (!ScanVertexLine(s, m, codes, last, after)) return false;
  PassVertexLine(pos, s, m.feed, last, after);
  return true;
}

bool SymBuffer::CheckVertexLine(SymPos& pos, const char*& line) {
  const char* const end = TextEnd();
  const char* const from = pos;
  if (!PlainTokens() || from < TextBegin()) return false;
  const char* s = from;
  while (s < end && IsSeparator(static_cast<unsigned char>(*s))) ++s;
  if (end - s < 72) return false;
  const ByteKinds m = KindsOf64(s);
  unsigned last, after;
  if (!CheckVertexMasks(m, last, after)) return false;
  PassVertexLine(pos, s, m.feed, last, after);
  line = s;
  return true;
}

void SymBuffer::PassVertexLine(SymPos& pos, const char* s, uint64_t feeds, unsigned last, unsigned after) {
  // The line feeds passed, each counted once as ever: those before the first number, then those
  // among the numbers.
  for (const char* q = pos; q < s; ++q)
    if (*q == '\n') CountLineFeed(q);
  for (feeds &= (uint64_t{1} << after) - 1; feeds; feeds &= feeds - 1)
    CountLineFeed(s + std::countr_zero(feeds));
  SetTokenStartIn(s + last);
  pos = s + after;
}
#endif

bool symvertexline::Decode(const char* line, uint32_t (&codes)[8], const char** after) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    unsigned last, stop;
    if (ScanVertexLine(line, KindsOf64(line), codes, last, stop)) {
      if (after) *after = line + stop;
      return true;
    }
  }
#endif
  // Never for a line the reader kept as a place (it was checked then and stays as it was); the
  // codes are still set, to zeros, so that no caller reads what was never written.
  std::memset(codes, 0, sizeof codes);
  return false;
}

int SymBuffer::ReadVertex8(SymPos& pos, SymVertices& into) {
  uint32_t codes[8];
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // The usual line is checked and kept as its place in the text, which the statement keeps
    // anyway; its numbers are read from there when asked.
    const char* line;
    if (CheckVertexLine(pos, line)) {
      if (!into.PushPlace(line)) {
        symvertexline::Decode(line, codes);
        into.PushDecimals(codes);
      }
      return 0;
    }
  }
#endif
  // The usual vertex: eight short decimals. Anything else is read number by number below, from
  // the start again (line feeds already counted are not counted twice).
  if (ReadPlainVertex(pos, codes)) {
    into.PushDecimals(codes);
    return 0;
  }
  // The numbers as the reader above takes them, each kept as its decimal where it has one (the
  // usual case needs no division at all); a vertex with a number that has none is kept in doubles.
  double values[8];
  unsigned inDoubles = 0;  // a bit for each number that has no decimal
  for (int k = 0; k < 8; ++k) {
    const bool normal = k >= 3 && k < 6;
    uint64_t digits;
    int decimals;
    bool negative;
    double v;
    if (ReadPlainDecimal(pos, digits, decimals, negative)) {
      // Normals below 0.0001 become 0 (see the reader of one vertex). The digits are below 10^15
      // and the value a multiple of 10^-15: comparing the whole numbers decides as comparing the
      // rounded double with 0.0001 does.
      if (normal && digits * 10000 < kTens[decimals]) {
        codes[k] = 0;
        continue;
      }
      if (symdecimal::Encode(digits, decimals, negative, codes[k])) continue;
      v = static_cast<double>(digits) / kPowersOfTen[decimals];
      if (negative) v = -v;
    } else {
      if (k < 3 ? ReadDouble(pos, v) : ReadDoubleP(pos, v)) return '8';
      if (normal && std::fabs(v) < 0.0001) v = 0;
      if (symdecimal::FromDouble(v, codes[k])) continue;
    }
    values[k] = v;
    inDoubles |= 1u << k;
  }
  if (!inDoubles) {
    into.PushDecimals(codes);
    return 0;
  }
  SymVertex v;
  double* out[8] = {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v};
  for (int k = 0; k < 8; ++k) *out[k] = inDoubles & (1u << k) ? values[k] : symdecimal::Value(codes[k]);
  into.push_back(v);
  return 0;
}

void SymBuffer::ReadVertexRun(SymPos& pos, SymVertices& into) {
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    // Terrain is runs of "<vertex> end" lines: each such pair is taken here at once while the
    // vertex is the usual line, as the statement's own steps (the word, then the vertex) would
    // take it. Anything else is left to those steps, from before its word.
    if (!into.InText()) return;
    const char* const end = TextEnd();
    for (;;) {
      const char* p = pos;
      while (p < end && IsSeparator(static_cast<unsigned char>(*p))) ++p;
      if (end - p < 4 || p[0] != 'e' || p[1] != 'n' || p[2] != 'd' || !IsSeparator(static_cast<unsigned char>(p[3])))
        return;
      // The line feeds before the word, counted as reading the word would count them (each once,
      // so the word's own reading counts none again should the vertex after it be left to it).
      for (const char* q = pos; q < p; ++q)
        if (*q == '\n') CountLineFeed(q);
      SymPos at = p + 3;
      const char* line;
      if (!CheckVertexLine(at, line)) return;
      pos = at;
      if (!into.PushPlace(line)) {
        uint32_t codes[8];
        symvertexline::Decode(line, codes);
        into.PushDecimals(codes);
        return;
      }
    }
  }
#endif
}

int SymBuffer::ReadTexture(SymPos& pos, SymTexture& texture) {
  // The usual texture is one word, read in place; a material block's words are kept in a text of
  // this thread (its colours are read between them).
  std::string_view word;
  if (NextTokenView(pos, word) == 0) return 'T';
  texture.ambient = texture.diffuse = texture.specular = 0xFFFFFF;
  if (word == "material") {
    thread_local std::string token;  // no allocation per texture read
    token = word;
    while (token != "endmaterial") {
      if (NextToken(pos, token) == 0) return 'E';
      uint32_t* target = token == "ambient:"    ? &texture.ambient
                         : token == "diffuse:"  ? &texture.diffuse
                         : token == "specular:" ? &texture.specular
                                                : nullptr;
      if (target && ReadColorBytes(pos, *target)) return '2';
    }
    if (NextToken(pos, token) == 0) return 'T';
    word = token;
  }
  texture.file = nullptr;
  if (CurrentScenery && SceneryHooks.findOrLoadFile) {
    // The file's name under the textures folder, made on the stack for the usual short word.
    static constexpr std::string_view kFolder = "textures\\";
    char room[256];
    if (word.size() <= sizeof room - kFolder.size()) {
      std::memcpy(room, kFolder.data(), kFolder.size());
      std::memcpy(room + kFolder.size(), word.data(), word.size());
      const std::string_view name(room, kFolder.size() + word.size());
      texture.file = SceneryHooks.findOrLoadFile(*CurrentScenery, this, symtype::Texture, false, name);
    } else {
      thread_local std::string name;
      name.assign(kFolder).append(word);
      texture.file = SceneryHooks.findOrLoadFile(*CurrentScenery, this, symtype::Texture, false, name);
    }
  }
  return 0;
}
