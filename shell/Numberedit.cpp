// A number field as a line edit: see Numberedit.h.
#include "shell/Numberedit.h"

#include <QLineEdit>

#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"

namespace launcher {

namespace {

// Shared caption of the refusal messages, so both ways of reporting look the same to the user.
constexpr std::string_view kRefusedCaption = "Nie zapisano"_cp;

}  // namespace

// The mark lives in the edit's own dynamic properties, "Refused" and "PlainHint", so no table of
// fields is needed. Calling it again with the same state is harmless.
void MarkRefused(QLineEdit* edit, std::string_view refusal) {
  if (!edit) return;
  const bool marked = edit->property("Refused").toBool();
  if (refusal.empty()) {
    if (marked) {
      edit->setProperty("Refused", false);
      edit->setStyleSheet({});
      edit->setToolTip(edit->property("PlainHint").toString());
    }
    return;
  }
  if (!marked) {
    // The ordinary tool tip is saved only on the first refusal; saved on a second one, it would be
    // the earlier message, and clearing the mark would bring that back as the hint.
    edit->setProperty("PlainHint", edit->toolTip());
    edit->setProperty("Refused", true);
    edit->setStyleSheet("background-color: #ffd0d0;");
  }
  edit->setToolTip(plat::QStringFromCp1250(refusal));
}

std::optional<double> EditNumber(QLineEdit* edit, const plat::NumberField& field, bool tell) {
  if (!edit) return std::nullopt;
  std::string refusal;
  const std::optional<double> v = plat::ReadNumberField(plat::Cp1250FromQString(edit->text()), field, &refusal);
  MarkRefused(edit, v ? std::string_view() : std::string_view(refusal));
  if (!v && tell) plat::ShowMessage(refusal, kRefusedCaption, plat::AskIcon::Warning);
  return v;
}

void TellRefusalOnLeave(QLineEdit* edit, const plat::NumberField& field, std::function<void()> restore) {
  if (!edit) return;
  // With `edit` as context object the connection ends with the edit, so the captured pointer is
  // not used after it.
  QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, field, restore = std::move(restore)] {
    if (!edit->property("Refused").toBool()) return;
    if (EditNumber(edit, field, true) || !restore) return;
    restore();
    // Reading the restored text again clears the mark.
    EditNumber(edit, field);
  });
}

void TellRefusalOnLeave(QLineEdit* edit, std::function<void()> restore) {
  if (!edit) return;
  QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, restore = std::move(restore)] {
    if (!edit->property("Refused").toBool()) return;
    // MarkRefused left the message in the tool tip.
    plat::ShowMessage(plat::Cp1250FromQString(edit->toolTip()), kRefusedCaption, plat::AskIcon::Warning);
    if (restore) restore();
    MarkRefused(edit, {});
  });
}

}  // namespace launcher
