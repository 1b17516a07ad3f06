#pragma once
// Derived geometry that follows an edit of a line record.
#include "store/Binclass.h"

namespace store {

// Stores the normal form of a straight in the record: the normal angle (folded into 0..pi) and
// the distance from the origin. Direction lines keep the angle in their length word, other
// lines in the fixed-angle word. Track turnouts get the normal distance of the main line at
// end 2 and of the branch: turned from the base's normal angle by the template's or their own
// branch angle when they hang on a base, from their own control-2 to end-2 directions when not.
void StoreOffsetAndAngle(VsfRecord* r);

}  // namespace store
