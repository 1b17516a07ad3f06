#pragma once
// Joints between line records and the guard that keeps them: a geometry edit takes a snapshot,
// and when a joint that was closed before it stands open after it (still linked, its ends apart)
// the edit is undone and refused with a message naming the joint.
#include <cstdint>
#include <memory>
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
// A record without a name reads "odcinek bez nazwy (nr N)".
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

// Which record ends link to each record (see Joints.cpp); the guards find through it the joints
// that only the neighbour still links.
class EndLinkIndex;

// While it lives, every joint guard on `store` finds the ends that link to a record it moved in one
// index of the store's end links, made at the first check that needs it and kept up by each guard
// from what its edit wrote: a tool that guards edit after edit over the whole store pays one pass
// over the store, not one for each edit. Without one, a guard makes its own when it needs it.
class SharedEndLinks {
 public:
  explicit SharedEndLinks(BinManager& store);
  ~SharedEndLinks();
  SharedEndLinks(const SharedEndLinks&) = delete;
  SharedEndLinks& operator=(const SharedEndLinks&) = delete;

 private:
  friend class LocalJointGuard;
  BinManager& store_;
  SharedEndLinks* outer_ = nullptr;
  std::unique_ptr<EndLinkIndex> index_;
};

// The same guard over what an edit writes: for a store-wide tool that edits record after record,
// where a snapshot of the whole store for every edit would cost too much. While it lives, the
// store keeps every slot it hands out as it was before the first write (SlotLog), so the guard
// needs no list of the records the edit may touch and costs a copy of those records: the edit
// takes its records from the store after the guard began. The joints checked are those at the
// ends of the kept records that were closed before the edit, each known from both sides: the
// record's own end links and every end of another record that links to a moved end (so that a
// record whose own link is cleared or damaged cannot hide the joint its neighbour still makes).
class LocalJointGuard {
 public:
  // `scratch`, when given, holds the copies in place of the guard's own log: a tool that guards
  // edit after edit keeps one and spares an allocation for each edit. It is cleared here, and
  // serves one guard at a time.
  explicit LocalJointGuard(BinManager& store, SlotLog* scratch = nullptr);
  ~LocalJointGuard();
  LocalJointGuard(const LocalJointGuard&) = delete;
  LocalJointGuard& operator=(const LocalJointGuard&) = delete;
  std::optional<Joint> FirstTorn() const;
  // Every kept slot as it was: records made meanwhile are free again (and whatever was written
  // to name them was kept and is back too), and the slot count taken back. When a joint was torn,
  // restores so and names the joint.
  void Restore();
  std::optional<std::string> RefuseTorn();
  // The slots kept so far.
  const SlotLog& Kept() const { return log_; }

 private:
  BinManager& store_;
  int slots_ = 0;
  SlotLog own_;
  SlotLog& log_;
  SlotLog* outer_ = nullptr;
  // The index of end links this guard made for itself (no SharedEndLinks on its store).
  mutable std::unique_ptr<EndLinkIndex> ownLinks_;
};

}  // namespace store
