// The joint guards know each joint from both of its records: a record whose own end link is
// cleared or damaged (to itself, to the header slot, past the store, into a ring of two or three
// records) still makes a joint with a neighbour that links to it, and an edit moving its end
// away from that neighbour is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"

using namespace store;

namespace {

constexpr int kMetre = 8192;

struct BothSides : ::testing::Test {
  BinManager store;
  VsfRecord* Track(int x1, int x2, int y = 0) {
    VsfRecord* r = store.Allocate(0x4001, 1, false);
    r->End1() = MakePoint(x1, y, 0);
    r->End2() = MakePoint(x2, y, 0);
    return r;
  }
  std::string Image() const {
    return std::string(reinterpret_cast<const char*>(store.ReadSlotAt(0)),
                       size_t(store.SlotCount()) * kSlotBytes);
  }
};

// How a record's own end link is damaged: `a` the record, `c` and `d` two far records the ring
// kinds use.
struct OwnLinkDamage {
  const char* name;
  std::function<uint32_t(int a, int c, int d, BinManager& s)> word;  // the new word of a's end 2
};

const OwnLinkDamage kDamages[] = {
    {"cleared", [](int, int, int, BinManager&) { return 0u; }},
    {"to itself", [](int a, int, int, BinManager&) { return uint32_t(a) * kSlotBytes; }},
    {"to the header slot", [](int, int, int, BinManager&) { return 1u; }},
    {"past the end",
     [](int, int, int, BinManager& s) { return uint32_t(s.SlotCount() + 900) * kSlotBytes | 1; }},
    {"a ring of two",
     [](int a, int c, int, BinManager& s) {
       s.SlotAt(c)->end1Link = uint32_t(a) * kSlotBytes | 1;
       return uint32_t(c) * kSlotBytes;
     }},
    {"a ring of three",
     [](int a, int c, int d, BinManager& s) {
       s.SlotAt(c)->end1Link = uint32_t(d) * kSlotBytes;
       s.SlotAt(d)->end1Link = uint32_t(a) * kSlotBytes | 1;
       return uint32_t(c) * kSlotBytes;
     }},
};

}  // namespace

// The edit's own guard: the moved record's end link is damaged, its neighbour still links it.
// The neighbour lies both after and before the damaged record in the store.
TEST_F(BothSides, LocalGuardMeasuresTheJointFromTheNeighbour) {
  for (const OwnLinkDamage& d : kDamages)
    for (bool neighbourFirst : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (neighbourFirst ? ", neighbour in a lower slot" : ""));
      store.Clear();
      VsfRecord* b0 = neighbourFirst ? Track(10 * kMetre, 20 * kMetre) : nullptr;
      VsfRecord* a = Track(0, 10 * kMetre);
      VsfRecord* b = b0 ? b0 : Track(10 * kMetre, 20 * kMetre);
      const int c = SlotOf(Track(0, 10 * kMetre, 500 * kMetre));
      const int dd = SlotOf(Track(0, 10 * kMetre, 900 * kMetre));
      ConnectEnd(a, 1, b, 0);
      const int slotA = SlotOf(a), slotB = SlotOf(b);
      store.SlotAt(slotA)->end2Link = d.word(slotA, c, dd, store);
      ASSERT_EQ(store.SlotAt(slotB)->end1Link, uint32_t(slotA) * kSlotBytes | 1);
      const std::string before = Image();

      // The whole-store guard knows it too.
      JointGuard whole(store);
      {
        LocalJointGuard guard(store);
        store.SlotAt(slotA)->End2().x -= 3 * kMetre;
        const std::optional<Joint> torn = guard.FirstTorn();
        ASSERT_TRUE(torn.has_value()) << "a joint only the neighbour links, opened by 3 m";
        EXPECT_EQ(torn->slotA, slotB);
        EXPECT_EQ(torn->endA, 0);
        EXPECT_EQ(torn->slotB, slotA);
        EXPECT_EQ(torn->endB, 1);
        EXPECT_NEAR(torn->gap, 3 * kMetre, 1);
        const std::optional<Joint> wholeTorn = whole.FirstTorn();
        ASSERT_TRUE(wholeTorn.has_value());
        EXPECT_NEAR(wholeTorn->gap, 3 * kMetre, 1);
        const std::optional<std::string> why = guard.RefuseTorn();
        ASSERT_TRUE(why.has_value());
        EXPECT_NE(why->find("(nr " + std::to_string(slotB) + ") koniec 1"), std::string::npos) << *why;
      }
      EXPECT_EQ(Image(), before) << "the refused edit put back";

      // Moving the end within the slack, or moving it with the neighbour, keeps the joint.
      {
        LocalJointGuard guard(store);
        store.SlotAt(slotA)->End2().x += 20;
        EXPECT_FALSE(guard.FirstTorn().has_value());
        guard.Restore();
      }
      {
        LocalJointGuard guard(store);
        store.SlotAt(slotA)->End2().y += 5 * kMetre;
        store.SlotAt(slotB)->End1().y += 5 * kMetre;
        EXPECT_FALSE(guard.FirstTorn().has_value());
        guard.Restore();
      }
    }
}

// A turnout's branch end whose own link is cleared: the track beyond still links it.
TEST_F(BothSides, BranchEndKnownFromTheTrackBeyond) {
  VsfRecord* t = store.Allocate(0x4011, 2, false);
  t->End1() = MakePoint(0, 0, 0);
  t->End2() = MakePoint(30 * kMetre, 0, 0);
  VsfRecord* branch = store.SecondSlotOf(t);
  branch->kind = 0x4019;
  branch->End1() = MakePoint(0, 0, 0);
  branch->End2() = MakePoint(30 * kMetre, 3 * kMetre, 0);
  const int slotT = SlotOf(t);
  VsfRecord* beyond = Track(30 * kMetre, 40 * kMetre);
  beyond->End1() = MakePoint(30 * kMetre, 3 * kMetre, 0);
  beyond->end1Link = uint32_t(slotT) * kSlotBytes | 3;
  const int slotBeyond = SlotOf(beyond);
  LocalJointGuard guard(store);
  store.SecondSlotOf(store.SlotAt(slotT))->End2().y += 2 * kMetre;
  const std::optional<Joint> torn = guard.FirstTorn();
  ASSERT_TRUE(torn.has_value());
  EXPECT_EQ(torn->slotA, slotBeyond);
  EXPECT_EQ(torn->slotB, slotT);
  EXPECT_EQ(torn->endB, 3);
}

// Guards sharing one index of end links (a tool guarding edit after edit) see the links an edit
// before them wrote: a neighbour linked by the first edit is measured by the second.
TEST_F(BothSides, SharedIndexFollowsTheLinksEachEditWrites) {
  VsfRecord* a = Track(0, 10 * kMetre);
  VsfRecord* other = Track(50 * kMetre, 60 * kMetre);
  VsfRecord* b = Track(10 * kMetre, 20 * kMetre);
  const int slotA = SlotOf(a), slotB = SlotOf(b), slotOther = SlotOf(other);
  SharedEndLinks shared(store);
  {
    // The first edit makes the index (a moved end) and is kept.
    LocalJointGuard guard(store);
    store.SlotAt(slotOther)->End2().x += kMetre;
    EXPECT_FALSE(guard.FirstTorn().has_value());
  }
  {
    // The second links B to A, from B's side only.
    LocalJointGuard guard(store);
    store.SlotAt(slotB)->end1Link = uint32_t(slotA) * kSlotBytes | 1;
    EXPECT_FALSE(guard.FirstTorn().has_value());
  }
  LocalJointGuard guard(store);
  store.SlotAt(slotA)->End2().x -= 2 * kMetre;
  const std::optional<Joint> torn = guard.FirstTorn();
  ASSERT_TRUE(torn.has_value()) << "the link written by the edit before is known";
  EXPECT_EQ(torn->slotA, slotB);
}

// A tool that guards edit after edit over a large store pays one pass over it for the ends that
// link to what it moves, not one for each edit: 2,000 guarded edits on a store of 100,000 slots
// take less than three times one whole-store guard (a pass over every record, the yardstick in the
// same run; they take a fifth of it), where an index made for each edit takes some seventeen times.
TEST(BothSidesSpeed, GuardedEditsShareOneIndexOfEndLinks) {
  BinManager store(100000);
  constexpr int kTracks = 100000 - 8;
  for (int i = 0; i < kTracks; ++i) {
    VsfRecord* r = store.Allocate(0x4001, 1, false);
    r->End1() = MakePoint(i * 10 * kMetre, 0, 0);
    r->End2() = MakePoint((i + 1) * 10 * kMetre, 0, 0);
  }
  // Each track linked from its neighbour only: every moved end is looked up among the links to it.
  for (int i = 2; i < kTracks; ++i) store.SlotAt(i + 1)->end1Link = uint32_t(i) * kSlotBytes | 1;
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  { JointGuard whole(store); }
  const auto yardstick = Clock::now() - t0;
  SlotLog scratch;
  const auto t1 = Clock::now();
  {
    SharedEndLinks shared(store);
    for (int e = 0; e < 2000; ++e) {
      LocalJointGuard guard(store, &scratch);
      const int slot = 2 + (e * 37) % (kTracks - 4);
      store.SlotAt(slot)->End2().y += 1;  // within the slack
      ASSERT_FALSE(guard.FirstTorn().has_value());
    }
  }
  const auto edits = Clock::now() - t1;
  EXPECT_LT(edits, 3 * yardstick) << "edits " << std::chrono::duration<double, std::milli>(edits).count()
                                  << " ms, whole-store guard "
                                  << std::chrono::duration<double, std::milli>(yardstick).count() << " ms";
}
