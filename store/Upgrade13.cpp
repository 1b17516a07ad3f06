// Version 13 to 14: cross sections lie 0.78 m below their reference line; the width bytes of
// grade lines change places.
#include <cstring>

#include "store/Binpoint.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom13(BinManager& s) {
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (IsCrossSection(r) && !IsCrossSectionHalf(r)) {
      std::memset(r->Bytes() + 88, 0, 40);
      int32_t z = RoundToInt(double(r->Control2().z) - 6389.76);  // 0.78 m
      r->Control1().z = z;
      r->End1().z = z;
      r->End2().z = z;
      for (int at = 90; at <= 126; at += 4) r->SetU16At(at, uint16_t(-780));
    } else if (IsLevelLine(r)) {
      unsigned char* b = r->Bytes();
      uint8_t a = EncodeCompactValue(DecodeCompactValue(b[83])),
              c = EncodeCompactValue(DecodeCompactValue(b[82]));
      b[82] = a, b[83] = c;
    }
  });
}

}  // namespace store
