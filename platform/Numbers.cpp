#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/Cp1250Literal.h"

namespace plat {
namespace {

// The value's 15 significant decimal digits and the position of the decimal point among them
// (value = 0.d1d2...d15 * 10^point). Working from these digits rather than from the binary value
// makes 2.675 round to 2.68, as a user reading the number expects.
struct Digits {
  char d[16] = {};  // '0'..'9', 15 used
  int count = 15;
  int point = 0;
};

Digits ToDigits(double absValue) {
  Digits g;
  if (absValue == 0) {
    std::memset(g.d, '0', 15);
    g.point = 1;
    return g;
  }
  // d.dddddddddddddde±XX, the digits printf's "%.14e" gives, free of the locale and several
  // times faster (scenery exports format millions of numbers). The shortest text that reads
  // back as the value is those digits whenever it has at most 15 of them: it lies within half
  // a binary step of the value, far closer than the half-spacing of 15-digit decimals.
  char buf[40];
  char* end = std::to_chars(buf, buf + sizeof buf - 1, absValue, std::chars_format::scientific).ptr;
  *end = '\0';
  int mantissa = 0;
  for (const char* q = buf; *q && *q != 'e'; ++q) mantissa += *q >= '0' && *q <= '9';
  if (mantissa > 15) {
    end = std::to_chars(buf, buf + sizeof buf - 1, absValue, std::chars_format::scientific, 14).ptr;
    *end = '\0';
  }
  std::memset(g.d, '0', 15);
  int k = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && k < 15) g.d[k++] = *p;
  int exp = 0;
  if (*p == 'e') {
    bool negative = *++p == '-';
    if (*p == '-' || *p == '+') ++p;
    for (; *p >= '0' && *p <= '9'; ++p) exp = exp * 10 + (*p - '0');
    if (negative) exp = -exp;
  }
  g.point = exp + 1;
  return g;
}

thread_local NumberSink* openSink = nullptr;

}  // namespace

NumberSink::NumberSink() : outer_(openSink) { openSink = this; }
NumberSink::~NumberSink() { openSink = outer_; }
void NumberSink::Report() {
  if (openSink) ++openSink->refused_;
}

std::string FormatFloat(std::string_view pattern, double value) {
  std::string out;
  AppendFloat(out, pattern, value);
  return out;
}

bool IsWritableNumber(double value) { return std::isfinite(value) && std::fabs(value) <= kLargestWritten; }

bool AppendWritable(std::string& out, std::string_view pattern, double value) {
  if (!IsWritableNumber(value)) {
    NumberSink::Report();
    return false;
  }
  AppendFloat(out, pattern, value);
  return true;
}

std::string SkippedNumbersText(int count, std::string_view what) {
  return std::string("Pominięto "_cp) + std::to_string(count) + " " + std::string(what) +
         std::string(": liczby nieokreślone lub zbyt duże"_cp);
}

namespace {

using Pattern = FloatPattern;

// The usual case read without decimal digits: a value whose scaled form t = value * 10^places is
// below 2^40 and lies clearly off the half between two whole numbers. Rounding the value to 15
// significant digits first (as the full reading does) moves t by at most |t| * 5e-15 < 0.006, and
// computing t costs at most 2^-13 more, so neither can carry it across that half: the whole number
// nearest t is the one the full reading ends with. False, with nothing appended, otherwise.
bool AppendScaled(std::string& out, const Pattern& p, double value) {
  static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (!p.digits || p.fracMax > 9 || p.intMin > 20) return false;
  const double t = std::fabs(value) * kTens[p.fracMax];
  if (!(t < 1099511627776.0)) return false;  // 2^40
  const uint64_t whole = uint64_t(t);        // t >= 0: the cut is the floor
  const double part = t - double(whole);
  if (part > 0.49 && part < 0.51) return false;
  const uint64_t scaled = whole + (part >= 0.5 ? 1 : 0);
  // Its digits from the last one up (division by the constant ten only); the last fracMax of
  // them are the fraction. The digits end 16 bytes short of the buffer: each run of them (at most 13 whole and 9
  // fraction digits) is copied as 16 bytes of a fixed width, which needs no call of memcpy.
  constexpr size_t kRun = 16;
  char digits[32 + kRun];
  char* const digitsEnd = digits + 32;
  std::memset(digitsEnd, '0', kRun);
  char* first = digitsEnd;
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint64_t v = scaled;
  for (; v >= 100; v /= 100) {  // two digits a step: half as long a chain of divisions
    first -= 2;
    std::memcpy(first, kPairs + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * v, 2);
  } else if (v > 0) {
    *--first = char('0' + v);
  }
  while (digitsEnd - first < p.fracMax) *--first = '0';
  const char* intBegin = first;
  const char* const intEnd = digitsEnd - p.fracMax;
  while (intBegin < intEnd && *intBegin == '0') ++intBegin;
  const int intLen = int(intEnd - intBegin);
  const char* const frac = intEnd;
  int fracLen = p.fracMax;
  while (fracLen > p.fracMin && frac[fracLen - 1] == '0') --fracLen;

  // The text is put together aside and appended at once.
  char text[128];
  if (p.prefix.size() + p.suffix.size() > 48) return false;
  // The pattern's own text: mostly nothing or one blank.
  auto literal = [](char* w, std::string_view piece) {
    if (piece.size() == 1) {
      *w = piece[0];
    } else if (!piece.empty()) {
      std::memcpy(w, piece.data(), piece.size());
    }
    return w + piece.size();
  };
  char* w = text;
  if (value < 0 && scaled != 0) *w++ = '-';
  w = literal(w, p.prefix);
  for (int i = intLen; i < p.intMin; ++i) *w++ = '0';
  std::memcpy(w, intBegin, kRun);  // intLen of them are kept
  w += intLen;
  if (fracLen > 0) {
    *w++ = '.';
    std::memcpy(w, frac, kRun);  // fracLen of them are kept
    w += fracLen;
  }
  if (w == text || (w == text + 1 && text[0] == '-')) *w++ = '0';  // "#" of zero still shows a digit
  w = literal(w, p.suffix);
  out.append(text, size_t(w - text));
  return true;
}

// The patterns a writer uses are few and used over and over: the last few read are kept (more
// than a writer's record uses in turn, or each would push out the next one wanted).
const Pattern& PatternOf(std::string_view pattern) {
  struct Kept {
    char text[16];
    size_t size = size_t(-1);
    Pattern parsed{std::string_view()};
  };
  thread_local Kept kept[16];
  thread_local size_t next = 0;
  for (const Kept& k : kept)
    if (pattern.size() == k.size && std::memcmp(pattern.data(), k.text, pattern.size()) == 0) return k.parsed;
  thread_local Pattern once{std::string_view()};
  if (pattern.size() > sizeof kept[0].text) return once = Pattern(pattern);
  Kept& k = kept[next];
  next = (next + 1) % std::size(kept);
  std::memcpy(k.text, pattern.data(), pattern.size());
  k.size = pattern.size();
  k.parsed = Pattern(std::string_view(k.text, k.size));
  return k.parsed;
}

void AppendByDigits(std::string& out, const Pattern& parsed, double value);

}  // namespace

void AppendFloat(std::string& out, std::string_view pattern, double value) {
  if (!(std::fabs(value) < kLargestFormatted)) {  // NaN too
    NumberSink::Report();
    return;
  }
  const Pattern& parsed = PatternOf(pattern);
  if (AppendScaled(out, parsed, value)) return;
  AppendByDigits(out, parsed, value);
}

void AppendFloat(std::string& out, const FloatPattern& pattern, double value) {
  if (!(std::fabs(value) < kLargestFormatted)) {  // NaN too
    NumberSink::Report();
    return;
  }
  if (AppendScaled(out, pattern, value)) return;
  AppendByDigits(out, pattern, value);
}

void AppendFloatByDigits(std::string& out, std::string_view pattern, double value) {
  if (!(std::fabs(value) < kLargestFormatted)) {  // NaN too
    NumberSink::Report();
    return;
  }
  AppendByDigits(out, Pattern(pattern), value);
}

namespace {

void AppendByDigits(std::string& out, const Pattern& parsed, double value) {
  const std::string_view prefix = parsed.prefix, suffix = parsed.suffix;
  const int intMin = parsed.intMin, fracMin = parsed.fracMin, fracMax = parsed.fracMax;

  // Round the 15 significant digits to fracMax places, half away from zero, in a fixed buffer:
  // the digits of a double never reach further than 309 places before the point.
  const Digits g = ToDigits(std::fabs(value));
  char digits[640];
  int n = g.count, point = g.point, keep = point + fracMax;
  std::memcpy(digits + 1, g.d, size_t(n));  // digits[0] is room for a carry
  char* d = digits + 1;
  const char* intBegin;
  const char* intEnd;
  char frac[640];
  int fracLen = 0;
  if (keep < 0 || fracMax > 300) {
    static const char kZero = '0';
    intBegin = &kZero, intEnd = &kZero + 1;
    fracLen = std::min(fracMax, 300);
    std::memset(frac, '0', size_t(fracLen));
  } else {
    if (keep < n) {
      bool up = d[keep] >= '5';
      n = keep;
      if (up) {
        int i = keep - 1;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i >= 0) {
          ++d[i];
        } else {
          *--d = '1';
          ++point, ++keep, ++n;
        }
      }
    }
    while (n < keep) d[n++] = '0';
    if (point <= 0) {
      static const char kZero = '0';
      intBegin = &kZero, intEnd = &kZero + 1;
      int zeros = std::min(-point, fracMax);
      std::memset(frac, '0', size_t(zeros));
      fracLen = zeros;
      for (int i = 0; i < n && fracLen < fracMax; ++i) frac[fracLen++] = d[i];
    } else {
      intBegin = d, intEnd = d + point;
      for (int i = point; i < n && fracLen < fracMax; ++i) frac[fracLen++] = d[i];
    }
    while (fracLen < fracMax) frac[fracLen++] = '0';
  }
  while (intBegin < intEnd && *intBegin == '0') ++intBegin;
  while (fracLen > fracMin && fracLen > 0 && frac[fracLen - 1] == '0') --fracLen;
  bool zero = intBegin == intEnd;
  for (int i = 0; i < fracLen && zero; ++i) zero = frac[i] == '0';
  const int intLen = int(intEnd - intBegin);

  const size_t start = out.size();
  if (value < 0 && !zero) out += '-';
  out.append(prefix);
  if (intLen < intMin) out.append(size_t(intMin - intLen), '0');
  out.append(intBegin, size_t(intLen));
  if (fracLen > 0) {
    out += '.';
    out.append(frac, size_t(fracLen));
  }
  std::string_view written(out.data() + start, out.size() - start);
  if (written.empty() || written == "-") out += '0';  // "#" of zero still shows a digit
  out.append(suffix);
}

}  // namespace

std::string FloatToStr(double value) {
  if (!std::isfinite(value)) {
    NumberSink::Report();
    return {};
  }
  if (value == 0) return "0";
  Digits g = ToDigits(std::fabs(value));
  std::string digits(g.d, g.count);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  if (g.point > 15 || g.point < -3) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(g.point - 1);
    return out;
  }
  if (g.point <= 0) {
    out += "0.";
    out.append(-g.point, '0');
    out += digits;
  } else if (static_cast<int>(digits.size()) <= g.point) {
    out += digits;
    out.append(g.point - digits.size(), '0');
  } else {
    out.append(digits, 0, g.point);
    out += '.';
    out.append(digits, g.point);
  }
  return out;
}

bool StrictToDouble(std::string_view text, double& out) {
  size_t i = 0, n = text.size();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t start = i;
  int mantissaDigits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t expStart = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == expStart) return false;
  }
  if (i != n) return false;
  double v = 0;
  auto res = std::from_chars(text.data() + start, text.data() + n, v, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is no number (an infinity would poison geometry).
    size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos || text[e + 1] != '-') return false;
    v = 0.0;
  } else if (res.ec != std::errc() || res.ptr != text.data() + n) {
    return false;
  }
  out = negative ? -v : v;
  return true;
}

bool StrictToInt(std::string_view text, long long& out) {
  size_t i = 0;
  if (!text.empty() && text[0] == '+') i = 1;
  if (i >= text.size()) return false;
  if (text[i] == '-' && i == 1) return false;  // "+-5"
  long long v = 0;
  auto res = std::from_chars(text.data() + i, text.data() + text.size(), v, 10);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace plat
