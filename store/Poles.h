#pragma once
// Derived points of poles. The pole's own point is control 1 and its heading the float in the
// length word; the foot, arm tip and wire end follow from them.
#include "store/Binclass.h"

namespace store {

// Sets the foot point (end 1) 3 m to the left of the pole's point across its heading, and the
// arm tip (control 2) and wire end (end 2) to the pole's point. `trackPoint` and `rebuild` are
// for the arm and wire values taken from the pole's type, which the scenery conversion adds.
void UpdatePoleGeometry(VsfRecord* pole, const StorePoint* trackPoint, bool rebuild);

}  // namespace store
