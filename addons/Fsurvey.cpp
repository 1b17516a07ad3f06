#include "addons/Fsurvey.h"

#include "platform/Cp1250Literal.h"

TFSurvey* FSurvey = nullptr;

TFSurvey::TFSurvey(QWidget* parent)
    : StandInWindow("FSurvey", "Wiadomość do autora"_cp.data(), nullptr, parent) {
  FSurvey = this;
}
