#include "convert/Templates.h"

#include <cmath>

#include "platform/Numbers.h"

namespace convert {
namespace {

// Enough for any real template (a few placeholders, names of a few dozen characters); a name that
// reproduces its placeholder would otherwise grow the text for ever.
constexpr int kMaxReplacements = 10000;
constexpr size_t kMaxLength = 1 << 20;

std::string DigitsBeforeFirstPoint(std::string_view name) {
  std::string_view head = name.substr(0, name.find('.'));
  size_t start = head.size();
  while (start > 0 && head[start - 1] >= '0' && head[start - 1] <= '9') --start;
  return std::string(head.substr(start));
}

}  // namespace

std::string ExpandIncludeTemplate(std::string_view text, std::string_view name, double x, double y, double z,
                                  double a, double b, double c) {
  std::string out(text);
  size_t from = 0;  // nothing before this position holds a '*'
  for (int replacements = 0; replacements < kMaxReplacements && out.size() < kMaxLength; ++replacements) {
    size_t star = out.find('*', from);
    if (star == std::string::npos) break;
    from = star;
    char k = star + 1 < out.size() ? out[star + 1] : '\0';
    std::string value;
    if (k >= '0' && k <= '9') {
      long pos = long(name.size()) - (k - '0');  // 1-based position counted from the end
      value = pos >= 1 ? std::string(1, name[size_t(pos - 1)]) : std::string("0");
    } else {
      switch (k) {
        case 'A':
          value = plat::FormatFloat("0.####", std::fmod(a + 360.0, 360.0));
          break;
        case 'B':
          value = plat::FormatFloat("0.####", b);
          break;
        case 'C':
          value = plat::FormatFloat("0.####", c);
          break;
        case 'I':
          value = DigitsBeforeFirstPoint(name);
          break;
        case 'N':
          value = std::to_string(name.size());
          break;
        case 'T':
          value = std::string(name);
          break;
        case 'X':
          value = plat::FormatFloat("0.####", x / 8192.0);
          break;
        case 'Y':
          value = plat::FormatFloat("0.####", y / 8192.0);
          break;
        case 'Z':
          value = plat::FormatFloat("0.####", z / 8192.0);
          break;
        default:
          out[star] = '?';  // not a placeholder: kept as written, restored below
          ++from;
          continue;
      }
    }
    out.replace(star, 2, value);
  }
  for (char& ch : out)
    if (ch == '?') ch = '*';
  return out;
}

}  // namespace convert
