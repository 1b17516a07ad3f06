#pragma once
// Joining the touching ends of all tracks of a scenery ("Połącz tory", the exporters, the roads
// repair): the links of comparing every track with every later one, found through a grid over the
// end points instead of through every pair.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SymList;
class SymScenery;
class SymTrack;

// Where a join reports its progress; a window's timer may read the counters from another thread
// while the join runs. Null counters are not written.
struct TrackJoinProgress {
  std::atomic<int32_t>* outer = nullptr;  // position of the track being joined
  std::atomic<int32_t>* inner = nullptr;  // position of the partner compared last
};

// Links `tracks` exactly as this loop would, whose order decides where three ends meet:
//   for every track a not fully connected, for every later track b not fully connected:
//     a.ConnectIfNear3D(b, checkCant, tolerance)   (ConnectIfNear2D when `horizontal`)
// but compares only tracks that have free ends within the tolerance of each other (or, for a
// tolerance beyond 1000 m, first points within the 1000 m that every link needs). Any
// coordinates, a tolerance of 0 or kilometres, and many ends at one point are handled. Returns
// the number of links made.
int64_t JoinAllTracks(const std::vector<SymTrack*>& tracks, bool checkCant, double tolerance,
                      bool horizontal = false, TrackJoinProgress progress = {});

// "Tolerancja [mm]" read as metres (a comma serves as the decimal point). A text that gives no
// number from 0 to kMaxToleranceMm is refused with a message naming the field and the range.
inline constexpr double kMaxToleranceMm = 10000;
bool ReadToleranceMm(std::string_view text, double& metres, std::string* error);

// The tracks of a track index, in its order.
std::vector<SymTrack*> TracksOf(const SymList& list);

// Tracks whose own check now finds a fault leave the track index for the scenery's list of faulty
// entries, keyed "<file>, <line>" (the line alone for a track not read from a file), so that no
// join or export takes them. Answers how many left; a second call finds none.
int SetAsideFaultyTracks(SymScenery& scenery);
