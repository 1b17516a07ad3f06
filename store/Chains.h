#pragma once
// Chains of linked segments: the segment nearest to a point (with its chainage), dropping a
// point onto a segment's curve with the direction and height there, and walking a run of like
// segments. All on CurrentStore.
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// Steps a nearest-segment walk may take from its start before it gives up.
inline constexpr int kMaxNearestSteps = 500;

// From `start`, the segment of its chain nearest to p (planar), walking towards the nearer end
// of the start while the distance shrinks; none after 500 steps. With `chainage`, the chainage
// in millimetres at the answer. With `followBranch`, a turnout is left by the side p lies on.
VsfRecord* NearestOnSegment(VsfRecord* start, const StorePoint& p, int32_t* chainage, bool followBranch);
// Drops p onto the nearest segment's curve (straight, arc or transition): 0 done, -1 not done
// (p unchanged). Gives the direction there and, where the segment has no vertical curve, the
// height (heightSet becomes true). Writes the editor's check markers. A transition without its
// curve-parameters record becomes an arc.
int ProjectOntoSegment(VsfRecord* start, StorePoint& p, double* direction, bool followBranch,
                       bool* heightSet = nullptr);
// As ProjectOntoSegment, with the direction turned by pi where the chainage runs backwards.
int ProjectOntoSegmentDirected(VsfRecord* start, StorePoint& p, double* direction, bool followBranch,
                               bool* heightSet = nullptr);
// Walks from `cur` in the direction of `dirFlag` while the records match `ref`'s kind and
// (kind & mask) == value (curve kinds when value is 0). `cur` ends on the run's last record,
// `dirFlag` at its far end, `count` at the steps taken; the result is the record beyond the
// run, or the last one when the chain ends.
VsfRecord* WalkChain(const VsfRecord* ref, VsfRecord*& cur, int& dirFlag, int& count, uint16_t value,
                     uint16_t mask);

}  // namespace store
