// Version 4 to 5: placed objects stand on the side their offset says.
#include <cmath>

#include "store/Objects.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom4(BinManager& s) {
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (!IsPlacedObject(r)) return;
    StorePoint before = r->Control1();
    ReshapeObject(r, 0);
    double dx = double(r->Control1().x) - before.x, dy = double(r->Control1().y) - before.y;
    // An object that jumped more than 100 units stood on the other side: its offset and value
    // change sign and it is placed again.
    if (std::sqrt(dx * dx + dy * dy) > 100) {
      r->SetU16At(80, uint16_t(-r->I16At(80)));
      r->value = int32_t(0u - uint32_t(r->value.Get()));
      ReshapeObject(r, 0);
    }
  });
}

}  // namespace store
