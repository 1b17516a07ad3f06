#pragma once
// The steps of the VSF upgrade chain, one a version (Upgrade.cpp runs them in order), and what
// they share. Every step works on the store being upgraded, which is CurrentStore meanwhile.
#include <cstdint>
#include <string>
#include <vector>

#include "store/Binman.h"

namespace store {

void UpgradeFrom0(BinManager& s);
void UpgradeFrom1(BinManager& s);
void UpgradeFrom2(BinManager& s);
void UpgradeFrom3(BinManager& s);
void UpgradeFrom4(BinManager& s);
void UpgradeFrom5(BinManager& s);
void UpgradeFrom6(BinManager& s);
void UpgradeFrom7(BinManager& s);
void UpgradeFrom8(BinManager& s);
void UpgradeFrom9(BinManager& s);
void UpgradeFrom10(BinManager& s);
void UpgradeFrom11(BinManager& s);
void UpgradeFrom12(BinManager& s);
void UpgradeFrom13(BinManager& s);
void UpgradeFrom14(BinManager& s);
void UpgradeFrom15(BinManager& s);
// Versions 18 and above: read as 17.
void UpgradeFromSwapped(BinManager& s);
// The repair pass every store of version 16 gets, upgraded ones too. When `repaired` is given,
// the first slot of each record whose bytes (its own or the slot behind it) the pass changed is
// added to it, in slot order, so that the load can tell what it put right.
void RepairVersion16(BinManager& s, std::vector<int>* repaired = nullptr);

// Calls f(record, slot) for slots 1 to SlotCount() - 1 (the count read again each time, so
// records a step creates are visited too).
template <typename F>
void ForEachSlot(BinManager& s, F&& f) {
  for (int n = 1; n < s.SlotCount(); ++n)
    if (VsfRecord* r = s.SlotAt(n)) f(r, n);
}

// The record a link names when it lies inside the store and is no free slot; else none.
VsfRecord* LinkedRecord(const BinManager& s, uint32_t link);
// Width 2 of a path from its neighbour at end 2 (versions 10 and 12).
void SetEndWidthFromNeighbour(const BinManager& s, VsfRecord* r);
// A record's name text (name records and layer 0x01), empty for others and for none.
std::string NameTextOf(const VsfRecord* r);

}  // namespace store
