#pragma once
// The error checker's window; its lists and checks come with the checker's own work. The editor
// opens it from "Błędy".
#include "launcher/Standin.h"

class TFErrors : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFErrors(QWidget* parent = nullptr);
};

extern TFErrors* FErrors;
// Creates the window on first use.
TFErrors* ErrorsWindow();
