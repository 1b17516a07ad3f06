// Reading a number field: see Numberfield.h.
#include "platform/Numberfield.h"

#include <cmath>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"

namespace plat {

namespace {

// Strips only spaces and tabs. A line break or other character stays in the text and later makes
// the number refused.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Shows at most six decimals without trailing zeros, so a bound of 2.5 reads "2.5".
std::string Shown(double v) { return FormatFloat("0.######", v); }

}  // namespace

std::string NumberFieldRefusal(const NumberField& field) {
  std::string text = "Pole \"" + std::string(field.name) + "\" przyjmuje ";
  text += field.whole ? "liczbę całkowitą od "_cp : "liczbę od "_cp;
  text += Shown(field.lo) + " do " + Shown(field.hi);
  if (field.zeroToo) text += " albo 0";
  // The unit follows the last number with no blank added: 5 to 180 with zeroToo and "°" ends in
  // "od 5 do 180 albo 0°".
  if (!field.unit.empty()) text += std::string(field.unit);
  text += std::string(". Nic nie zapisano."_cp);
  return text;
}

std::optional<double> ReadNumberField(std::string_view text, const NumberField& field, std::string* refusal) {
  std::string_view t = Trimmed(text);
  // One unit is cut off, matched byte for byte, then the blanks before it: "45 °" becomes "45".
  if (!field.unit.empty() && t.size() >= field.unit.size() &&
      t.substr(t.size() - field.unit.size()) == field.unit)
    t = Trimmed(t.substr(0, t.size() - field.unit.size()));
  std::string number(t);
  // "1,5" reads as 1.5, while "1,234.5" gets two points and StrictToDouble refuses it.
  for (char& c : number)
    if (c == ',') c = '.';
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  double v = 0;
  // "-0" in a field without negative values is a sign typed where none belongs, not a zero.
  const bool read = StrictToDouble(number, v) && std::isfinite(v) && (!field.whole || v == std::trunc(v)) &&
                    !(std::signbit(v) && field.lo >= 0);
  // With a range of 5 to 180 and zeroToo, 0 passes but 3 does not. Where the range reaches below
  // zero "-0" gets this far, and the caller receives plain 0.
  if (read && ((v >= field.lo && v <= field.hi) || (field.zeroToo && v == 0))) return v == 0 ? 0.0 : v;
  if (refusal) *refusal = NumberFieldRefusal(field);
  return std::nullopt;
}

}  // namespace plat
