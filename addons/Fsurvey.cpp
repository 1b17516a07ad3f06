#include "addons/Fsurvey.h"

#include "launcher/Language.h"
#include "launcher/Webservice.h"
#include "platform/Cp1250Literal.h"

TFSurvey* FSurvey = nullptr;

// The window takes the launcher's language; a new one made for the language file leaves FSurvey as it was.
namespace {
[[maybe_unused]] const bool kLanguageWindow =
    RegisterLanguageWindow("FSurvey", [] { return MadeKeeping(FSurvey); });
}  // namespace

TFSurvey::TFSurvey(QWidget* parent)
    : StandInWindow("FSurvey", "Wiadomość do autora"_cp.data(), nullptr, parent) {
  FSurvey = this;
}

TFSurvey::~TFSurvey() {
  if (FSurvey == this) FSurvey = nullptr;
}

bool TFSurvey::ChooseSurvey() {
  LoadSurveyState();
  return SurveyPendingMessage != 0;
}

TFSurvey* SurveyWindow() {
  if (!FSurvey) new TFSurvey();
  return FSurvey;
}
