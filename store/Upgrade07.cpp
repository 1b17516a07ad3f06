// Version 7 to 8: curve offsets move from metres to store units; cross sections keep the curve
// bits only on whole-kilometre chainages.
#include "store/Gradelines.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom7(BinManager& s) {
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (HasCurveGeometry(r) && (r->kind & 7) != 1 && (r->kind & 0x18) != 0x18) {
      r->offset = int32_t(uint32_t(r->offset.Get() & 0xFFFF) * 8192u);
    } else if (IsCrossSection(r) && (r->kind & 3) != 0 && (r->value & ~7) % 100000 != 0) {
      r->kind &= uint16_t(~3);
    }
  });
  // Stitches of grade lines are fitted again to the moved curves.
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (IsLevelLineStitch(r)) FitLevelLineStitch(r);
  });
}

}  // namespace store
