#include "store/Reshape.h"

#include <cmath>
#include <numbers>

#include "store/Binman.h"
#include "store/Binpoint.h"

namespace store {

namespace {
double NormalAngle(const StorePoint& from, const StorePoint& to) {
  double dx = double(to.x) - double(from.x), dy = double(to.y) - double(from.y);
  return std::fmod(std::atan2(dy, dx) + std::numbers::pi + std::numbers::pi / 2, std::numbers::pi);
}
int32_t NormalDistance(double phi, const StorePoint& p) {
  return RoundToInt(std::cos(phi) * double(p.x) + std::sin(phi) * double(p.y));
}
}  // namespace

void StoreOffsetAndAngle(VsfRecord* r) {
  if (!r) return;
  if (!IsTrackSwitch(r)) {
    double phi = NormalAngle(r->End1(), r->End2());
    r->offset = NormalDistance(phi, r->End1());
    if (r->Layer() == 0x70)
      r->angle = float(phi);
    else
      r->fixedAngle = float(phi);
    return;
  }
  if (r->baseLink >= 128) return;
  VsfRecord* second = SecondSlot(r);
  if (!second) return;
  double mainPhi = NormalAngle(r->Control2(), r->End2());
  second->SetU32At(120, uint32_t(NormalDistance(mainPhi, r->End2())));
  double branchPhi = NormalAngle(second->Control2(), second->End2());
  second->SetU32At(124, uint32_t(NormalDistance(branchPhi, second->End2())));
}

}  // namespace store
