#pragma once
// The viewer's repairs of a picked track, without a window.
#include "scenery/Symtrack.h"

namespace viewer {

// A straight that "Redukuj proste" may merge with its neighbour: a plain straight (not a switch),
// level to the bit (Point1.y == Point2.y), without cant at either end and without any of the six
// event names.
bool IsReducibleStraight(const SymTrack& track);

}  // namespace viewer
