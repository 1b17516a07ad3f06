#pragma once
// The one reading of a number field of every window: a field has a caption and a range; an empty
// text, a text that is no number (or not all of one: "6O"), a value that is not finite and a value
// outside the range are refused with a message that names the field and its range, and the caller
// stores nothing. The reading does not depend on the locale. Texts are Windows-1250.
// shell/Numberedit.h does the same for a line edit of a window.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct NumberField {
  constexpr NumberField(std::string_view name_, double lo_, double hi_, bool zeroToo_ = false,
                        std::string_view unit_ = {}, bool whole_ = false)
      : name(name_), lo(lo_), hi(hi_), zeroToo(zeroToo_), unit(unit_), whole(whole_) {}
  std::string_view name;  // the caption the user sees next to the field
  double lo = 0, hi = 0;  // the values the field takes, both included
  bool zeroToo = false;   // 0 is taken as well, outside [lo, hi] ("no arc")
  std::string_view unit;  // a unit the field shows after the number ("°"), read past
  bool whole = false;     // only whole numbers
};

// The number in `text`, or nothing with `refusal` (when given) set to the message. Blanks around
// the number and the field's unit are read past; ',' is taken for the decimal point; a minus sign
// ("-0" too) is refused where the range takes no negative value.
std::optional<double> ReadNumberField(std::string_view text, const NumberField& field,
                                      std::string* refusal = nullptr);
// The message for a value the field refuses.
std::string NumberFieldRefusal(const NumberField& field);

}  // namespace plat
