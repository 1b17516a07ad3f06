#pragma once
// The user mode the user chose ("Tryb", [VARNOLET] "usermode") and the expert mode the editor and
// the traffic server raise while one of them is open.
//
// Each of those windows holds `UserMode` at 3 while it shows; the last one to hide gives the
// process the user's own mode back. The launcher, open beside them, shows its face and asks its
// questions by ChosenUserMode(), never by the raised value.
#include <cstdint>

// The mode the user chose: `UserMode` itself while no window holds the expert mode.
int8_t ChosenUserMode();
// The user chose `mode` (the launcher's "Tryb"): it is `UserMode` at once, or when the last
// window holding the expert mode hides.
void SetChosenUserMode(int8_t mode);

// `holder` shows: `UserMode` is 3 until it releases it. Holding twice is holding once.
void HoldExpertMode(const void* holder);
// `holder` hid or goes: when no window holds the expert mode any longer, `UserMode` is the
// user's own mode again. A holder that holds nothing releases nothing.
void ReleaseExpertMode(const void* holder);
// Whether any window holds the expert mode now.
bool ExpertModeHeld();
