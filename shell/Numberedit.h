#pragma once
// A number field of a window as a line edit: read through the one reading of platform/Numberfield.h,
// a refused text marks the edit and names the field and its range.
#include <functional>
#include <optional>
#include <string_view>

#include "platform/Numberfield.h"

class QLineEdit;

namespace launcher {

// The number typed into `edit`. A refused text marks the field (its tool tip carries the
// message) and gives nothing; with `tell` the message is shown as well. A good text clears the
// mark.
std::optional<double> EditNumber(QLineEdit* edit, const plat::NumberField& field, bool tell = false);
// Shows the message of a field still refused when the user leaves it (Enter or focus out), then
// calls `restore`, which shows the stored value again. For fields stored as they are typed, where
// a message on every keystroke would stop the typing of "-5" or "120".
void TellRefusalOnLeave(QLineEdit* edit, const plat::NumberField& field, std::function<void()> restore);
// For a field whose range the caller reads (it differs from row to row): marks `edit` with the
// refusal message, or clears the mark for an empty one.
void MarkRefused(QLineEdit* edit, std::string_view refusal);
// Shows the message of a field still marked when the user leaves it, calls `restore` and clears
// the mark.
void TellRefusalOnLeave(QLineEdit* edit, std::function<void()> restore);

}  // namespace launcher
