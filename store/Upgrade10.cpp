// Version 10 to 11: slots carry their count; turnouts are two-slot records.
#include "store/Editing.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom10(BinManager& s) {
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    r->count = 1;
    if (r->kind == 0x7401 || r->kind == 0x7402) {
      r->kind |= 0x03;
      FitCurveParameters(r);  // fitted again with both transitions
    } else if (IsTrackSwitch(r)) {
      VsfRecord* second = UncountedSlotBehind(r);
      if (!second || n + 1 >= s.SlotCount()) continue;  // no second slot: a record of one slot
      r->count = 2;
      second->count = 0;
      second->kind = uint16_t((second->kind & 0xFF) | (r->kind & 0xFF00));
      ++n;  // the second slot is part of this record
    }
  }
}

}  // namespace store
