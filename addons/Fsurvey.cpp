#include "addons/Fsurvey.h"

#include "launcher/Webservice.h"
#include "platform/Cp1250Literal.h"

TFSurvey* FSurvey = nullptr;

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
