// Version 2 to 3: the width of a grade line becomes a compact code of decimetres.
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom2(BinManager& s) {
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (!IsLevelLine(r)) return;
    int mm = r->U16At(82);
    if (mm < 1435 || mm > 10000) mm = r->word84 == 0 ? 2600 + 2250 : 2600;
    uint8_t code = EncodeCompactValue(int(mm * 0.01 + 0.5));
    r->Bytes()[82] = code;
    r->Bytes()[83] = code;
  });
}

}  // namespace store
