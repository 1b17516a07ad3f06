#include "viewer/Trackrepair.h"

namespace viewer {

bool IsReducibleStraight(const SymTrack& track) {
  if (!track.IsStraight() || track.IsSwitch()) return false;
  if (!(track.point1.y.Value() == track.point2.y.Value())) return false;
  if (track.Cant(1) != 0 || track.Cant(2) != 0) return false;
  for (int n = 0; n < 3; ++n)
    if (!track.Event(n).empty() || !track.EventAll(n).empty()) return false;
  return true;
}

}  // namespace viewer
