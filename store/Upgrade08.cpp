// Version 8 to 9: turnout branches keep the distance to their arc centre; curve parameters get
// their speed limits from the line they serve.
#include <cmath>

#include "store/Editing.h"
#include "store/Segments.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom8(BinManager& s) {
  ForEachSlot(s, [&s](VsfRecord* r, int) {
    if (IsTrackSwitch(r)) {
      VsfRecord* branch = UncountedSlotBehind(r);
      if (!branch) return;
      branch->SetU32At(124, uint32_t(branch->offset.Get()));
      // A straight branch has no centre: no radius.
      StorePoint centre = branch->End1();
      double radius = 0;
      if (ArcCentreFromNormals(branch, centre)) {
        double dx = double(centre.x) - branch->End1().x, dy = double(centre.y) - branch->End1().y;
        radius = std::min(std::sqrt(dx * dx + dy * dy), 2147483647.0);
      }
      branch->offset = int32_t(radius);
    } else if (IsCurveParams(r) && DecodeCompactValue(r->Bytes()[104]) == 0) {
      VsfRecord* seg = LinkedRecord(s, r->nameLink);
      if (!seg || !IsPathSegment(seg)) return;
      int v = ReadCompactLimit(seg);
      if (v <= 0) v = 120;  // no limit on the line (0, or none at all)
      unsigned char* b = r->Bytes();
      b[104] = b[105] = EncodeCompactValue(v);
      b[106] = b[107] = EncodeCompactValue(40);
      b[108] = b[109] = EncodeCompactValue(std::min(v, 80));
      b[110] = b[111] = EncodeCompactValue(60);
    }
  });
  // Every curve-parameter record is fitted with its new limits.
  ForEachSlot(s, [](VsfRecord* r, int) {
    if (IsCurveParams(r)) FitCurveParameters(r);
  });
}

}  // namespace store
