#include "common/Funkcje.h"

#include <string>

#include "platform/Numbers.h"

double TextToFloat(std::string_view text) {
  if (text.empty() || text == "-") return 0.0;
  // Only the last point survives: "1.234,56" and "1,234.56" both read 1234.56.
  size_t lastPoint = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '.' || text[i] == ',') lastPoint = i;
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' || c == ',') {
      if (i == lastPoint) kept += '.';
    } else if ((c >= '0' && c <= '9') || c == '-' || c == 'e' || c == 'E') {
      kept += c;
    }
  }
  // The rest is read without regard to the user's locale; '+' was dropped above, so a sign can
  // only be '-' here.
  double value = 0.0;
  if (kept.empty() || kept[0] == '+') return 0.0;
  if (!plat::StrictToDouble(kept, value)) return 0.0;
  return value;
}
