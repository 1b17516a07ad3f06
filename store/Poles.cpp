#include "store/Poles.h"

#include <cmath>

#include "store/Binpoint.h"

namespace store {

void UpdatePoleGeometry(VsfRecord* pole, const StorePoint* trackPoint, bool rebuild) {
  (void)trackPoint;
  (void)rebuild;
  if (!pole) return;
  const double kUnitsPerMm = 8.192;
  double a = pole->angle;
  if (!std::isfinite(a)) a = 0;  // a damaged heading must not turn into wild coordinates
  double c = kUnitsPerMm * std::sin(a), s = -kUnitsPerMm * std::cos(a);
  const StorePoint position = pole->Control1();
  pole->End1().x = RoundToInt(double(position.x) - 3000 * c);
  pole->End1().y = RoundToInt(double(position.y) - 3000 * s);
  pole->Control2() = position;
  pole->End2() = position;
}

}  // namespace store
