// Version 3 to 4: links that reach beyond the store are dropped; placed objects are re-derived
// from their lines; tracks and roads get their profile bytes; the two surface kinds get their
// texture offsets.
#include "store/Objects.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom3(BinManager& s) {
  const uint32_t last = uint32_t(s.SlotCount()) * kSlotBytes + 127;
  ForEachSlot(s, [last](VsfRecord* r, int) {
    for (LeU32* link : {&r->end1Link, &r->end2Link, &r->nameLink})
      if (*link > last) *link = 0;
    unsigned char* b = r->Bytes();
    if (IsTrack(r)) {
      b[80] = 20, b[81] = IsTrackSwitch(r) ? 2 : 0, b[82] = 0, b[83] = 15;
    } else if (IsRoad(r)) {
      b[80] = 15, b[81] = 0, b[82] = 0, b[83] = 85;
    } else if (r->kind == 0x2004) {
      r->End1().x = 4000, r->End1().y = 25000;
    } else if (r->kind == 0x2005) {
      r->End1().x = 6000, r->End1().y = -1000;
    } else if (IsPlacedObject(r)) {
      ReshapeObject(r, 0);
    }
  });
}

}  // namespace store
