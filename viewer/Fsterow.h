#pragma once
// The traffic-control script generator; its work comes with the viewer's tools. The editor and
// the launcher open it in file mode (0) or scenery mode (1).
#include "launcher/Standin.h"

class TFSterow : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFSterow(QWidget* parent = nullptr);
  // Chooses "Pracuj z" (0 file mode, 1 scenery mode) and shows the window.
  void Run(int mode);
  int Mode = 0;
};

extern TFSterow* FSterow;
