#include "store/Reshape.h"

#include <cmath>
#include <numbers>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Segments.h"

namespace store {

namespace {
constexpr double kPi = std::numbers::pi;

double NormalAngle(const StorePoint& from, const StorePoint& to) {
  return std::fmod(std::atan2(Dy(to, from), Dx(to, from)) + kPi + kPi / 2, kPi);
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
  VsfRecord* second = BranchSlot(r);
  if (!second) return;
  VsfRecord* base = r->baseLink >= 128 ? RecordById(r->baseLink) : nullptr;
  double branchPhi;
  if (base) {
    // The main line and the branch turn from the base's normal angle.
    const double baseAngle = LineNormalAngle(base, r->baseLink);
    if ((r->kind & 7) != 1) {
      int32_t code = TemplateCodeOf(second);
      const VsfRecord* tpl = code >= 128 ? RecordById(uint32_t(code)) : nullptr;
      double d;
      if (code == -41566 || code == kNoTemplateCode)
        d = baseAngle + kPi;
      else if (tpl)
        d = (second->kind & 1) ? baseAngle - tpl->angle + kPi : baseAngle + tpl->angle + kPi;
      else
        d = baseAngle - second->angle + kPi;
      second->SetU32At(120, uint32_t(NormalDistance(std::fmod(d, kPi), r->End2())));
    }
    branchPhi = std::fmod(baseAngle + second->angle + kPi, kPi);
  } else {
    second->SetU32At(120, uint32_t(NormalDistance(NormalAngle(r->Control2(), r->End2()), r->End2())));
    branchPhi = NormalAngle(second->Control2(), second->End2());
  }
  second->SetU32At(124, uint32_t(NormalDistance(branchPhi, second->End2())));
}

}  // namespace store
