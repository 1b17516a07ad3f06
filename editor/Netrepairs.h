#pragma once
// The provisional repairs of the catenary data ("Operacje" > "Prowizoryczne poprawki sieci")
// without the window: each runs over the whole store (or the selected pole) and reports a count
// in the caption. All on store::CurrentStore.
#include <string_view>

#include "editor/Signals.h"
#include "store/Binclass.h"

namespace editor {

// "Informacja": the text and caption of its message box.
std::string_view NetRepairsInfoText();
std::string_view NetRepairsInfoCaption();

// "Resetuj typy słupów (0x8F na 0x80)".
SignalOutcome ResetPoleTypes();
// "Odwróć słupom flagę wysokości sieci".
SignalOutcome FlipWireHeightLock();
// "Przełóż latarnie do warstwy 0x8E".
SignalOutcome LampsToOwnLayer();
// "Bramki do warstwy 0xA8 i 0xA9".
SignalOutcome GantriesToOwnLayers();
// "Napraw wysięgniki krzyżowe".
SignalOutcome RepairCrossBrackets();
// "Napraw kotwienia na słupach podwójnych".
SignalOutcome RepairDoublePoleAnchoring();
// "Uzupełnij powiazania z torami".
SignalOutcome CompleteTrackLinks();
// "Rozdziel podwójny słup na dwa" on the selected double pole or gantry.
SignalOutcome SplitDoublePole(store::VsfRecord* pole);
// "Delikatnie przyklej zwisy do bramek".
SignalOutcome GentlyGlueDroppers();

}  // namespace editor
