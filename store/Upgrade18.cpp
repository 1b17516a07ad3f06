// Versions 18 and above are read as version 17.
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFromSwapped(BinManager& s) {
  // Newer files keep the name link and the value word the other way round.
  s.Header()->version = int(VsfVersion::Accepted);
  ForEachSlot(s, [](VsfRecord* r, int) {
    uint32_t a = r->nameLink;
    r->nameLink = uint32_t(r->value);
    r->value = int32_t(a);
  });
}

}  // namespace store
