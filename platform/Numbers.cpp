#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", absValue);  // d.dddddddddddddde±XX, '.' in the C locale
  // The C library's decimal point follows LC_NUMERIC; take the digits around whatever it is.
  int k = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9' && k < 15) g.d[k++] = *p;
  int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
  g.point = exp + 1;
  return g;
}

bool AllZero(const std::string& s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

// Rounds the digit string (point at `point`) to `decimals` places, half away from zero.
// Returns the integer and fraction digit strings.
void RoundDigits(const Digits& g, int decimals, std::string& intPart, std::string& fracPart) {
  std::string digits(g.d, g.count);
  int point = g.point;
  int keep = point + decimals;  // digits kept
  if (keep < 0) {
    intPart = "0";
    fracPart.assign(decimals, '0');
    return;
  }
  if (keep < static_cast<int>(digits.size())) {
    bool up = digits[keep] >= '5';
    digits.resize(keep);
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        ++point;
        ++keep;
      }
    }
  }
  while (static_cast<int>(digits.size()) < keep) digits += '0';
  if (point <= 0) {
    intPart = "0";
    fracPart = std::string(-point, '0') + digits;
  } else {
    intPart = digits.substr(0, point);
    fracPart = digits.substr(point);
  }
  fracPart.resize(decimals, '0');
}

}  // namespace

std::string FormatFloat(std::string_view pattern, double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The digit section runs from the first '0', '#' or '.' to the last '0' or '#'.
  size_t first = pattern.find_first_of("0#.");
  size_t last = pattern.find_last_of("0#");
  if (first == std::string_view::npos || last == std::string_view::npos || last < first) {
    first = last = std::string_view::npos;
  }
  std::string_view prefix = first == std::string_view::npos ? pattern : pattern.substr(0, first);
  std::string_view suffix = last == std::string_view::npos ? std::string_view() : pattern.substr(last + 1);
  std::string_view body = first == std::string_view::npos ? std::string_view() : pattern.substr(first, last - first + 1);
  size_t dot = body.find('.');
  std::string_view intSpec = body.substr(0, dot);
  std::string_view fracSpec = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
  int intMin = 0, fracMin = 0, fracMax = 0;
  for (char c : intSpec)
    if (c == '0') ++intMin;
  for (char c : fracSpec) {
    if (c == '0') fracMin = ++fracMax;
    if (c == '#') ++fracMax;
  }
  // A '0' after a '#' in the fraction still forces every place up to it.
  std::string intPart, fracPart;
  RoundDigits(ToDigits(std::fabs(value)), fracMax, intPart, fracPart);
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
  while (static_cast<int>(fracPart.size()) > fracMin && !fracPart.empty() && fracPart.back() == '0') fracPart.pop_back();
  const bool zero = intPart.empty() && AllZero(fracPart);
  while (static_cast<int>(intPart.size()) < intMin) intPart.insert(intPart.begin(), '0');
  std::string out;
  if (value < 0 && !zero) out += '-';
  out.append(prefix);
  out += intPart;
  if (!fracPart.empty()) {
    out += '.';
    out += fracPart;
  }
  if (out.empty() || out == "-") out += '0';  // "#" of zero still shows a digit
  out.append(suffix);
  return out;
}

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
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
