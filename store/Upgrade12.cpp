// Version 12 to 13: the header becomes a record of kind 0x0001; the count byte moves to its
// place and the old one becomes the flags.
#include "store/Editing.h"
#include "store/Reshape.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom12(BinManager& s) {
  VsfHeader* h = s.Header();
  h->kind = kKindBoundary;
  for (int n = 0; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    // The old count byte held what are now the flags; the record mark starts clear.
    r->flags = uint8_t(r->count) & 0xC0;
    r->count = 1;
    if (n > 0 && IsTrackSwitch(r)) {
      VsfRecord* second = UncountedSlotBehind(r);
      if (!second || n + 1 >= s.SlotCount()) continue;
      r->count = 2;
      second->count = 0;
      ++n;
    }
  }
  // Curve parameters are fitted before the segments are re-shaped on them.
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (IsCurveParams(r)) FitCurveParameters(r);
  });
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (r->count > 0 && HasCurveGeometry(r) && (r->kind & 6) == 6) ReshapeSegment(r, 0);
  });
}

}  // namespace store
