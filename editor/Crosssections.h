#pragma once
// The cross-section tools of the editor without the window: the chains of cross sections sorted
// by chainage, profiles reset, texts and links repaired, objects moved to a cross section's
// height, and the places of the cross sections added around gradient breaks. All on
// store::CurrentStore.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/Gradeline.h"
#include "store/Binclass.h"

namespace editor {

// The part of the map shown, in store units.
struct ScreenWindow {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool Holds(const store::StorePoint& p) const {
    return double(p.x) >= minX && double(p.x) <= maxX && double(p.y) >= minY && double(p.y) <= maxY;
  }
};

// Every cross section taken out of its chain and put back by chainage; cross sections of no
// gradeline (not XY-locked) are removed.
void RelinkCrossSections();
// "Resetuj profile poprzeczne" from the selection on; false when it is no cross section.
bool ResetProfiles(store::VsfRecord* selected);
struct RepairCounts {
  int names = 0, links = 0;
};
// "Poprzeczki: popraw błędy i przelicz wysokość".
RepairCounts RepairCrossSections();
// "Przelicz obiekty do wysokości poprzeczki": the checks and the height difference d in units.
ToolOutcome CheckShiftToSection(store::VsfRecord* selected, int32_t& d);
// Adds d to the objects in the window at most d / 2 high; the number moved.
int ShiftObjects(const ScreenWindow& window, int32_t d);
// "Podnieś obiekty na wysokość poprzeczki"; the number raised, -1 without a cross section.
int RaiseObjects(store::VsfRecord* selected, const ScreenWindow& window);

// One cross section to add beside a break: where (chainage in metres, as typed) and what to copy.
struct BreakAddition {
  store::VsfRecord* brk = nullptr;       // the Z-locked cross section
  double chainageM = 0;                  // the new section's chainage, metres
  std::vector<unsigned char> kept;       // the break's 128 bytes as they were
  store::VsfRecord* copyFrom = nullptr;  // the section whose profile the new one takes (none: kept)
};
// Turns every break into the half form and lists the sections to add; `corrected` counts the
// breaks changed.
std::vector<BreakAddition> PlanBreakAdditions(int& corrected);
// Gives a newly added cross section the kept values of its break.
void FillAddedSection(store::VsfRecord* added, const BreakAddition& plan);

}  // namespace editor
