#pragma once
// The ATS companion window, opened in an ATS folder. Closing it ends the program.
#include "launcher/Standin.h"

class TF_ATS : public StandInWindow {
  Q_OBJECT
 public:
  explicit TF_ATS(QWidget* parent = nullptr);
  ~TF_ATS() override;
};

extern TF_ATS* F_ATS;
TF_ATS* AtsWindow();
