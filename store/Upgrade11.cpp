// Version 11 to 12: cross sections and stitches name their surface records, which are created
// when missing; turnouts keep their length.
#include <cmath>
#include <cstring>

#include "store/Binpoint.h"
#include "store/Texts.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

namespace {

// Returns the match in the lowest slot. When there is none, it creates a one-slot record in the
// current store, which during an upgrade is the store passed in.
VsfRecord* FirstOfKind(BinManager& s, uint16_t kind) {
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (r && r->kind == kind) return r;
  }
  VsfRecord* r = CreateRecord(kind, 1, true);
  SetRecordText(r, "grass");
  r->SetU16At(28, 0);
  return r;
}

}  // namespace

void UpgradeFrom11(BinManager& s) {
  ForEachSlot(s, [&s](VsfRecord* r, int) {
    // This reads the neighbour's width 1 and writes only width 2, so the order of the slots does
    // not affect the result.
    if (IsPathSegment(r)) SetEndWidthFromNeighbour(s, r);
    if (r->kind == 0x2073) {
      r->kind = 0x2173;
    } else if (IsTrackSwitch(r)) {
      VsfRecord* second = UncountedSlotBehind(r);
      if (second && second->word108 == 0) {
        double dx = double(r->End2().x) - r->End1().x, dy = double(r->End2().y) - r->End1().y;
        // A negative length in millimetres marks a turnout without a template.
        second->word108 = uint32_t(-RoundToInt(std::sqrt(dx * dx + dy * dy) * kMmPerUnit));
      }
    }
  });
  // The search must follow the first pass: a 0x2073 record has become 0x2173 by then and is found
  // here instead of a second one being created.
  const uint32_t surface = IdOfRecord(FirstOfKind(s, 0x2172));
  const uint32_t stitchSurface = IdOfRecord(FirstOfKind(s, 0x2173));
  ForEachSlot(s, [&](VsfRecord* r, int) {
    if (IsCrossSection(r)) {
      VsfRecord* named = LinkedRecord(s, r->word84);
      // A cross section that already names a 0x2172 record keeps its profile bytes and the words
      // at 72 and 74.
      if (named && named->kind == 0x2172) return;
      r->word84 = surface;
      // Clears bytes 88 to 127, the rest of the slot; halves keep theirs.
      if (!IsCrossSectionHalf(r)) std::memset(r->Bytes() + 88, 0, 40);
      r->SetU16At(72, 0);
      r->SetU16At(74, 0);
    } else if (IsLevelLineStitch(r)) {
      VsfRecord* named = LinkedRecord(s, r->word84);
      if (!named || named->kind != 0x2173) r->word84 = stitchSurface;
    }
  });
}

}  // namespace store
