// Version 5 to 6: poles are chained end 1 to end 2 with matching back links; vehicles leave
// group 13 for group 11.
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom5(BinManager& s) {
  ForEachSlot(s, [&s](VsfRecord* r, int) {
    if (!IsPole(r)) {
      if (r->Group() == 13) r->kind -= 0x2000;
      return;
    }
    uint32_t id = IdOfRecord(r);
    if (r->end1Link == 1) r->end1Link = 0;
    if (r->end1Link != 0) {
      uint32_t link = (r->end1Link & ~0x7Fu) | 1;
      VsfRecord* n = LinkedRecord(s, link);
      if (n && LinksMatch(r, n) && (n->end2Link & ~0x7Fu) == id) {
        r->end1Link = link;
        n->end2Link = id;
      } else {
        r->end1Link = 0;
      }
    }
    if (r->end2Link != 0) {
      uint32_t link = r->end2Link & ~1u;
      VsfRecord* n = LinkedRecord(s, link);
      if (n && LinksMatch(r, n)) {
        r->end2Link = link;
        if (n->end1Link < 128) n->end1Link = id + 1;
      } else {
        r->end2Link = 0;
      }
    }
  });
}

}  // namespace store
