#pragma once
// The survey and message window; its polls and posts come with the web-service work. Mode 0 is
// a free message to the author.
#include "launcher/Standin.h"

class TFSurvey : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFSurvey(QWidget* parent = nullptr);
  int Mode = 0;
};

extern TFSurvey* FSurvey;
