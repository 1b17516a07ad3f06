#pragma once
// The scenery editor window. Its map, tools and store come with the editor's own work; this
// window opens and closes as the editor face.
#include "launcher/Standin.h"

class TFEditor : public StandInWindow {
  Q_OBJECT
 public:
  explicit TFEditor(QWidget* parent = nullptr);
  ~TFEditor() override;
};

extern TFEditor* FEditor;
// Creates the editor window on first use.
TFEditor* EditorWindow();
