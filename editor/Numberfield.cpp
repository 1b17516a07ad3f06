// Reading a number field: see Numberfield.h.
#include "editor/Numberfield.h"

#include <QLineEdit>
#include <cmath>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"

namespace editor {

namespace {

constexpr std::string_view kRefusedCaption = "Nie zapisano"_cp;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Up to six decimals without trailing zeros, so limits read as 5 or 0.25 in the message.
std::string Shown(double v) { return plat::FormatFloat("0.######", v); }

}  // namespace

std::string NumberFieldRefusal(const NumberField& field) {
  std::string text = "Pole \"" + std::string(field.name) + "\" przyjmuje liczbę od "_cp.data() + Shown(field.lo) +
                     " do " + Shown(field.hi);
  if (field.zeroToo) text += " albo 0";
  // The unit is joined on as it stands, so any blank before it has to be part of the unit itself.
  if (!field.unit.empty()) text += std::string(field.unit);
  text += std::string(". Nic nie zapisano."_cp);
  return text;
}

// Accepts the unit, a decimal comma and a leading plus: with the unit " m", "+2,5 m" loses the
// unit, becomes "+2.5", then "2.5". The unit must match byte for byte. `refusal` is written only
// on failure.
std::optional<double> ReadNumberField(std::string_view text, const NumberField& field, std::string* refusal) {
  std::string_view t = Trimmed(text);
  if (!field.unit.empty() && t.size() >= field.unit.size() &&
      t.substr(t.size() - field.unit.size()) == field.unit)
    t = Trimmed(t.substr(0, t.size() - field.unit.size()));
  std::string number(t);
  for (char& c : number)
    if (c == ',') c = '.';
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  double v = 0;
  const bool read = plat::StrictToDouble(number, v) && std::isfinite(v);
  // Both limits are inclusive, and zeroToo admits 0 outside them. Minus zero is returned as plain
  // 0.
  if (read && ((v >= field.lo && v <= field.hi) || (field.zeroToo && v == 0))) return v == 0 ? 0.0 : v;
  if (refusal) *refusal = NumberFieldRefusal(field);
  return std::nullopt;
}

// The field's state lives in two properties of the widget, so repeated calls know whether it is
// already marked.
std::optional<double> EditNumber(QLineEdit* edit, const NumberField& field, bool tell) {
  if (!edit) return std::nullopt;
  std::string refusal;
  const std::optional<double> v = ReadNumberField(plat::Cp1250FromQString(edit->text()), field, &refusal);
  const bool marked = edit->property("Refused").toBool();
  if (v) {
    if (marked) {
      edit->setProperty("Refused", false);
      edit->setStyleSheet({});
      edit->setToolTip(edit->property("PlainHint").toString());
    }
    return v;
  }
  if (!marked) {
    // The hint is saved only on the first refusal; saving it again would store the refusal text as
    // the plain hint.
    edit->setProperty("PlainHint", edit->toolTip());
    edit->setProperty("Refused", true);
    edit->setStyleSheet("background-color: #ffd0d0;");
  }
  edit->setToolTip(plat::QStringFromCp1250(refusal));
  if (tell) plat::ShowMessage(refusal, kRefusedCaption, plat::AskIcon::Warning);
  return std::nullopt;
}

// Speaks only when editing ends, and only for a field that an earlier EditNumber marked.
void TellRefusalOnLeave(QLineEdit* edit, const NumberField& field, std::function<void()> restore) {
  if (!edit) return;
  QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, field, restore = std::move(restore)] {
    if (!edit->property("Refused").toBool()) return;
    if (EditNumber(edit, field, true) || !restore) return;
    restore();
    // Reads the restored text again, silently, which clears the mark if that text is acceptable.
    EditNumber(edit, field);
  });
}

}  // namespace editor
