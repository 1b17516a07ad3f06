// Version 15 to 16: base links carry end codes (3 for a turnout's branch); crossings and
// clearance posts change their layer and sizes; platform and road widths are full widths.
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom15(BinManager& s) {
  ForEachSlot(s, [&s](VsfRecord* r, int) {
    if (IsPathSegment(r) && r->baseLink > 127) {
      if ((r->baseLink & 0x7F) >= 4) r->baseLink &= ~0x7Fu;
      VsfRecord* base = LinkedRecord(s, r->baseLink);
      if ((r->baseLink & 0x7F) == 0 && base && IsTrackSwitch(base)) r->baseLink |= 3;
      return;
    }
    if (r->Layer() == 0xA2) {
      r->kind = uint16_t((r->kind & 0xFF) | 0xA600);
    } else if (r->Layer() == 0xA5) {
      float v = r->F32At(104);
      if (v < 1.75f) v = 1.75f;
      r->SetF32At(104, v * 2);
    } else if ((r->kind == 0x2104 || (r->kind >= 0x2140 && r->kind <= 0x214F)) && r->U16At(32) < 2000) {
      int add = r->LowKind() == 0x41 ? 1520 : r->LowKind() == 0x45 ? 750 : 1435;
      uint16_t w = uint16_t(r->U16At(32) * 2 + add);
      r->SetU16At(32, w);
      r->SetU16At(34, w);
    }
  });
}

}  // namespace store
