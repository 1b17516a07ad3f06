#include "editor/Feditor.h"

#include "launcher/Globals.h"

TFEditor* FEditor = nullptr;

TFEditor::TFEditor(QWidget* parent)
    : StandInWindow("FEditor", "Varnolet :: Edytor scenerii", [] { QuitIfStandalone(); }, parent) {
  FEditor = this;
}

TFEditor::~TFEditor() {
  if (FEditor == this) FEditor = nullptr;
}

TFEditor* EditorWindow() { return FEditor ? FEditor : new TFEditor(); }
