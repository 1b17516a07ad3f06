// Version 0 to 1: the header gets its coordinate-system name at offset 56 and the origin at 64;
// line kinds move into groups 4 to 7 and name kinds say their surface.
#include <cstring>

#include "platform/Text1250.h"
#include "store/Texts.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

namespace {

// Old line kinds 0x200-0x2FF, in four ranges of 64, and what each range adds.
uint16_t MovedLineKind(uint16_t kind) {
  if (kind < 0x200 || kind > 0x2FF) return kind;
  static constexpr uint16_t kAdd[4] = {0x3E00, 0x4DC0, 0x5D80, 0x6D40};
  return uint16_t(kind + kAdd[(kind - 0x200) >> 6]);
}

}  // namespace

void UpgradeFrom0(BinManager& s) {
  VsfHeader* h = s.Header();
  uint32_t origin = uint32_t(h->version.Get());  // the old offset 8
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->origin = origin;
  h->version = int(VsfVersion::LineGroups);
  h->workTime = 0;
  ForEachSlot(s, [](VsfRecord* r, int) {
    r->kind = MovedLineKind(r->kind);
    if (r->Group() == 3) {
      r->kind |= 0x4000;
    } else if (r->kind == 0x2001 || r->kind == 0x2002) {
      std::string head = plat::LowerCase1250(NameTextOf(r).substr(0, 5));
      uint16_t low = head == "river" ? 6 : head == "aspha" ? 5 : 4;
      r->kind = uint16_t((r->kind == 0x2001 ? 0x2000 : 0x2100) | low);
    } else if (r->Layer() == 0x72) {
      StorePoint& c1 = r->Control1();
      c1.x = int32_t(r->word80.Get());
      c1.y = int32_t(r->word84.Get());
      c1.z = int32_t(r->word88.Get());
      r->Control2().z = c1.z.Get();
      r->word80 = 0;
      r->word84 = 0;
    }
  });
}

}  // namespace store
