/*
 * Sends questions through one process-wide pointer, looked up on each call, so a newly installed
 * asker takes effect at once. While it is null, a built-in asker prints the question and answers
 * without waiting.
 */
#include "platform/Asker.h"

#include <cstdio>

#include "platform/Text1250.h"

namespace plat {

namespace {

class QuietAsker : public Asker {
 public:
  AskAnswer Ask(std::string_view text, std::string_view caption, AskButtons buttons, AskIcon) override {
    std::fprintf(stderr, "%s: %s\n", Utf8FromCp1250(caption).c_str(), Utf8FromCp1250(text).c_str());
    switch (buttons) {
      case AskButtons::Ok: return AskAnswer::Ok;
      case AskButtons::OkCancel: return AskAnswer::Cancel;
      // YesNo and YesNoCancel both end here: No, even where Cancel is offered.
      default: return AskAnswer::No;
    }
  }
};

QuietAsker quietAsker;
Asker* current = nullptr;

}  // namespace

Asker& CurrentAsker() { return current ? *current : quietAsker; }
void SetAsker(Asker* asker) { current = asker; }

AskAnswer Ask(std::string_view text, std::string_view caption, AskButtons buttons, AskIcon icon) {
  return CurrentAsker().Ask(text, caption, buttons, icon);
}

void ShowMessage(std::string_view text, std::string_view caption, AskIcon icon) {
  CurrentAsker().Ask(text, caption, AskButtons::Ok, icon);
}

AskAnswer ScriptedAsker::Ask(std::string_view text, std::string_view caption, AskButtons buttons, AskIcon) {
  asked_.push_back({std::string(text), std::string(caption), buttons});
  // With Yes pushed once and fallback Ok, the first question gets Yes, the next Ok.
  if (answers_.empty()) return fallback_;
  AskAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

// Nested scopes must end in reverse order, as each puts back the asker it found.
AskerScope::AskerScope(Asker* asker) : previous_(current) { current = asker; }
AskerScope::~AskerScope() { current = previous_; }

}  // namespace plat
