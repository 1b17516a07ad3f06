#pragma once
// The multiplayer traffic server window, opened from the launcher.
#include "launcher/Standin.h"

class TFServer : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFServer(QWidget* parent = nullptr);
  ~TFServer() override;
};

extern TFServer* FServer;
TFServer* ServerWindow();
