#pragma once
// Joints between line records and the guard that keeps them: a geometry edit takes a snapshot,
// and when a joint that was closed before it stands open after it (still linked, its ends apart)
// the edit is undone and refused with a message naming the joint.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Binman.h"

namespace store {

// Two line ends linked to each other: record A's end (0 end 1, 1 end 2, 3 the branch) and the
// end of B that A's link names. A turnout's main start and branch start (end 2 of the same
// record) make a joint too. Slots, so a joint outlives the pointers of a replaced store.
struct Joint {
  int slotA = 0;
  int endA = 0;
  int slotB = 0;
  int endB = 0;
  double gap = 0;  // planar distance of the two ends, in units
};

// How far a closed joint may open by rounding before it counts as torn (5 mm, in units).
inline constexpr double kJointSlack = 41;

// Every joint of the store's line records (groups 4 to 7), each once.
std::vector<Joint> LinkedJoints(const BinManager& store);
// The joint's present gap; none when A no longer links B at that end.
std::optional<double> JointGap(const BinManager& store, const Joint& j);
// "odcinek <name> (nr N) koniec 2 – odcinek <name> (nr M) koniec 1: 2.00 m", Windows-1250.
std::string DescribeJoint(const BinManager& store, const Joint& j, double gap);

class JointGuard {
 public:
  // Takes the store's slots and its closed joints (ends within kTouchUnits).
  explicit JointGuard(BinManager& store);
  // The first joint closed at the snapshot that is still linked and now opened by more than
  // kJointSlack; none when every one holds.
  std::optional<Joint> FirstTorn() const;
  // The store as it was at the snapshot; slots appended since are freed and the count taken
  // back.
  void Restore();
  // When a joint was torn: restores the store and gives the message naming it; else none.
  std::optional<std::string> RefuseTorn();

 private:
  BinManager& store_;
  int slots_ = 0;
  std::vector<VsfRecord> image_;
  std::vector<Joint> closed_;
};

// The same guard over a few records: their bytes and the closed joints at their ends. For a
// store-wide tool that edits record after record, where a snapshot of the whole store for every
// edit would cost too much; the edit must change no record outside the given ones but those it
// makes.
class LocalJointGuard {
 public:
  LocalJointGuard(BinManager& store, const std::vector<int>& recordSlots);
  ~LocalJointGuard();
  LocalJointGuard(const LocalJointGuard&) = delete;
  LocalJointGuard& operator=(const LocalJointGuard&) = delete;
  std::optional<Joint> FirstTorn() const;
  // The given records as they were; the records made meanwhile are freed, every link to them
  // cleared through the link table, and the slot count taken back when nothing above it is
  // left. When a joint was torn, restores so and names the joint.
  void Restore();
  std::optional<std::string> RefuseTorn();

 private:
  struct Kept {
    int slot;
    VsfRecord bytes;
  };
  BinManager& store_;
  int slots_ = 0;
  std::vector<Kept> kept_;
  std::vector<Joint> closed_;
  std::vector<int> made_;  // first slots of the records allocated since the snapshot
  std::vector<int>* outerLog_ = nullptr;
};

}  // namespace store
