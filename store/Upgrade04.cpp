// Version 4 to 5: placed objects stand on the side their offset says.
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom4(BinManager&) {
  // Still to come: each placed object re-shaped (ReshapeObject); one whose control 1 then moved
  // more than 100 units gets the 16-bit word at 80 and its value negated and is re-shaped again.
}

}  // namespace store
