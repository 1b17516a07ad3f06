#pragma once
// Clone synchronisation of the viewer: a group of tracks copied from others (a clone) aligned
// with the tracks it was copied against. "Synchr." takes the partner's ends, shape and values;
// "Syn. OI" its isolated-section name. A partner is a track outside the group that stands after
// the group's track in the track list.
#include <cstdint>

class SymScenery;

namespace viewer {

// The group of the synchronisation: bit 1 of the track's group mark.
constexpr int32_t kCloneGroupBit = 2;

struct SyncCount {
  int32_t tracks = 0;  // group tracks changed
};

// "Synchr.": every group track whose end lies within 0.2 m of a later partner's end takes that
// end (when both x and z differ; a switch's branch start follows its main start), and when both
// ends matched (or the first, between two switches) the partner's curve, cants, lengths, friction,
// sound distance, quality and damage flag, and its name when it has none.
SyncCount SyncClones(SymScenery& scenery);
// "Syn. OI": a group track without an isolated-section name whose ends each lie within 0.7 m of a
// later partner's takes the partner's name.
SyncCount SyncCloneIsolations(SymScenery& scenery);

}  // namespace viewer
