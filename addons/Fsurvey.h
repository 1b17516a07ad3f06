#pragma once
// The survey and message window; its polls and posts come with the web-service work. Mode 0 is
// a free message to the author.
#include "launcher/Standin.h"

class TFSurvey : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFSurvey(QWidget* parent = nullptr);
  ~TFSurvey() override;
  // Loads the stored answers and decides whether something waits for the user: this build asks
  // no polls of its own, so only a pending message (SurveyPendingMessage) counts.
  bool ChooseSurvey();
  int Mode = 0;
};

extern TFSurvey* FSurvey;
// The poll window, created on first use.
TFSurvey* SurveyWindow();
