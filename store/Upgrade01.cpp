// Version 1 to 2: paths get their widths at both ends, cross sections lie on their grade line,
// and signals and cross sections learn the records they belong to.
#include <cmath>

#include "store/Texts.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

void UpgradeFrom1(BinManager& s) {
  uint32_t nameOfCrossSections = 0;
  ForEachSlot(s, [&](VsfRecord* r, int) {
    if (r->kind == 0x2072) {
      std::string text = NameTextOf(r);
      size_t at = text.find(";*X;*Z;*Y;");
      if (at != std::string::npos) text.replace(at, 10, ";*X;*Y;*Z;");
      if (text == "varnolet/slhms*N.inc slhm;*X;*Y;*Z;*A;*8;*7;*6;*5")
        text = "varnolet/slhm*N.inc slhms *X *Y *Z *A *8 *7 *6 *5";
      SetRecordText(r, text);
      nameOfCrossSections = IdOfRecord(r);
    } else if (IsPathSegment(r)) {
      uint16_t width = IsTrack(r) ? uint16_t(GaugeOfLayer(r->Layer())) : 6500;
      r->width1 = width;
      r->width2 = width;
      r->word96 = 0;
      r->word100 = 0;
    } else if (IsCrossSection(r) && !(r->kind & 0x40)) {
      double dx = double(r->Control1().x) - r->Control2().x, dy = double(r->Control1().y) - r->Control2().y;
      // Control 1 more than 15 m from control 2: it goes a third of the way along the section.
      if (std::sqrt(dx * dx + dy * dy) > 122880) {
        r->Control1().x = int32_t((2 * int64_t(r->End1().x) + r->End2().x) / 3);
        r->Control1().y = int32_t((2 * int64_t(r->End1().y) + r->End2().y) / 3);
        r->Control1().z = r->Control2().z.Get();
      }
      r->kind = uint16_t((r->kind & ~3) | (2 + ((r->value / 100000) & 1)));
    }
  });
  ForEachSlot(s, [&](VsfRecord* r, int) {
    if (r->Group() == 9) {
      VsfRecord* seg = LinkedRecord(s, r->nameLink);
      if (seg && IsPathSegment(seg)) {
        seg->word96 = IdOfRecord(r);
        r->Control1().z = seg->Control1().z.Get();
      }
    } else if (IsCrossSection(r) && nameOfCrossSections) {
      r->word80 = nameOfCrossSections;
    }
  });
}

}  // namespace store
