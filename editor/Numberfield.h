#pragma once
// The one reading of a number field of the editor's windows (the property dialog's pages and the
// geometry tools). A field has a caption and a range; an empty text, a text that is no number and
// a value outside the range are refused with a message that names the field and its range, and
// the caller stores nothing. Texts are Windows-1250.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLineEdit;

namespace editor {

struct NumberField {
  constexpr NumberField(std::string_view name_, double lo_, double hi_, bool zeroToo_ = false,
                        std::string_view unit_ = {})
      : name(name_), lo(lo_), hi(hi_), zeroToo(zeroToo_), unit(unit_) {}
  std::string_view name;  // the caption the user sees next to the field
  double lo = 0, hi = 0;  // the values the field takes, both included
  bool zeroToo = false;   // 0 is taken as well, outside [lo, hi] ("no arc")
  std::string_view unit;  // a unit the field shows after the number ("°"), read past
};

// The store holds coordinates in 1/8192 m in 32 bits: what lies outside cannot be stored.
inline constexpr double kCoordinateMin = -262144.0, kCoordinateMax = 262143.0;

// The number in `text`, or nothing with `refusal` (when given) set to the message. Blanks around
// the number and the field's unit are read past; ',' is taken for the decimal point.
std::optional<double> ReadNumberField(std::string_view text, const NumberField& field,
                                      std::string* refusal = nullptr);
// The message for a value the field refuses.
std::string NumberFieldRefusal(const NumberField& field);

// ---- the same for a line edit of a window ----

// The number typed into `edit`. A refused text marks the field (its tool tip carries the
// message) and gives nothing; with `tell` the message is shown as well. A good text clears the
// mark.
std::optional<double> EditNumber(QLineEdit* edit, const NumberField& field, bool tell = false);
// Shows the message of a field still refused when the user leaves it (Enter or focus out), then
// calls `restore`, which shows the stored value again. For fields stored as they are typed, where
// a message on every keystroke would stop the typing of "-5" or "120".
void TellRefusalOnLeave(QLineEdit* edit, const NumberField& field, std::function<void()> restore);

}  // namespace editor
