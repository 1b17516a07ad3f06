#pragma once
// The BVE route lister, opened in a BVE folder. Closing it ends the program.
#include "launcher/Standin.h"

class TF_BVE : public StandInWindow {
  Q_OBJECT
 public:
  explicit TF_BVE(QWidget* parent = nullptr);
  ~TF_BVE() override;
};

extern TF_BVE* F_BVE;
TF_BVE* BveWindow();
