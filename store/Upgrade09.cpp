// Version 9 to 10: paths get a width at end 2; cross sections and grade lines keep their flag in
// flag bit 6; transition curves of tracks are fitted again.
#include "store/Reshape.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

// Width 2 from the neighbour at end 2 when that neighbour continues the path the same way.
void SetEndWidthFromNeighbour(const BinManager& s, VsfRecord* r) {
  VsfRecord* n = LinkedRecord(s, r->end2Link);
  r->width2 = n && (n->end2Link & 0x7F) == 0 ? n->width1.Get() : r->width1.Get();
}

void UpgradeFrom9(BinManager& s) {
  ForEachSlot(s, [&s](VsfRecord* r, int) {
    if (IsPathSegment(r)) SetEndWidthFromNeighbour(s, r);
    if (IsCrossSection(r))
      r->flags |= 0x40;
    else if (IsLevelLine(r))
      r->flags = uint8_t((r->flags & ~0x40) | ((r->kind & 0x80) ? 0x40 : 0));
    else if (IsTrack(r) && (r->kind & 6) == 6 && (r->kind & 0x18) != 0x18)  // no turnout's second slot
      ReshapeSegment(r, 0);
  });
}

}  // namespace store
