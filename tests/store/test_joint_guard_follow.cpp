#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"

using namespace store;

namespace {

struct Split : ::testing::Test {
  BinManager store;
  VsfRecord* Track(int x1, int x2) {
    VsfRecord* r = store.Allocate(0x4001, 1, false);
    r->End1() = MakePoint(x1, 0, 0);
    r->End2() = MakePoint(x2, 0, 0);
    return r;
  }
  // Splits the record in `slot` at `mid` as a split does: the new second half takes the record's
  // far joint, its end put at `farEnd`.
  void SplitAt(int slot, int mid, int farEnd) {
    VsfRecord* a = store.SlotAt(slot);
    VsfRecord* far = RecordById(a->end2Link);
    const int farEndOf = int(a->end2Link & 0x7F);
    VsfRecord* half = store.Allocate(0x4001, 1, false);
    a = store.SlotAt(slot);
    half->End1() = MakePoint(mid, 0, 0);
    half->End2() = MakePoint(farEnd, 0, 0);
    a->End2() = MakePoint(mid, 0, 0);
    ConnectEnd(half, 1, far, farEndOf);
    ConnectEnd(a, 1, half, 0);
  }
};

}  // namespace

// A split hands the joint at the record's far end to the new second half: the guard over the
// edit follows the joint there, so a second half whose end left the neighbour tears it.
TEST_F(Split, GuardFollowsAJointHandedToTheSecondHalf) {
  VsfRecord* a = Track(0, 81920);
  VsfRecord* b = Track(81920, 163840);
  ConnectEnd(a, 1, b, 0);
  const int slotA = SlotOf(a), slotB = SlotOf(b);
  const std::string before(reinterpret_cast<const char*>(store.SlotAt(0)),
                           size_t(store.SlotCount()) * kSlotBytes);
  const int slots = store.SlotCount();
  {
    LocalJointGuard guard(store);
    SplitAt(slotA, 40960, 81920 - 4 * 8192);  // the second half ends 4 m short of B
    const std::optional<Joint> torn = guard.FirstTorn();
    ASSERT_TRUE(torn.has_value()) << "a joint passed to the new half and opened by 4 m";
    EXPECT_EQ(torn->slotB, slotB);
    EXPECT_NE(torn->slotA, slotA) << "named by the record that holds it now";
    EXPECT_NEAR(torn->gap, 4 * 8192, 1);
    EXPECT_TRUE(guard.RefuseTorn().has_value());
  }
  EXPECT_EQ(store.SlotCount(), slots);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.SlotAt(0)), size_t(slots) * kSlotBytes), before);

  // A split that keeps the far end where it was keeps the joint.
  LocalJointGuard guard(store);
  SplitAt(slotA, 40960, 81920);
  EXPECT_FALSE(guard.FirstTorn().has_value());
  EXPECT_EQ(RecordById(store.SlotAt(slotB)->end1Link)->End2().x, 81920);
}

// A joint of records without a name tells them by their slots, never by the word "none".
TEST_F(Split, UnnamedRecordsAreNamedBySlot) {
  VsfRecord* a = Track(0, 81920);
  VsfRecord* b = Track(81920, 163840);
  ConnectEnd(a, 1, b, 0);
  const Joint j{SlotOf(a), 1, SlotOf(b), 0, 8192};
  const std::string text = DescribeJoint(store, j, 8192);
  EXPECT_EQ(text.find("none"), std::string::npos) << text;
  EXPECT_NE(text.find("odcinek bez nazwy (nr " + std::to_string(SlotOf(a)) + ") koniec 2"), std::string::npos)
      << text;
  EXPECT_NE(text.find("odcinek bez nazwy (nr " + std::to_string(SlotOf(b)) + ") koniec 1"), std::string::npos)
      << text;
}

// A tool's whole-store guard run inside a store-wide edit (a turnout repair calling the radius
// tool) reads the store for its snapshot: the edit's guard is handed no slot the tool only read.
TEST_F(Split, AWholeStoreGuardInsideALocalOneReadsWithoutHandingOut) {
  VsfRecord* a = Track(0, 81920);
  VsfRecord* b = Track(81920, 163840);
  ConnectEnd(a, 1, b, 0);
  const int slotB = SlotOf(b);
  LocalJointGuard outer(store);
  {
    JointGuard tool(store);
    EXPECT_FALSE(tool.FirstTorn().has_value());
  }
  EXPECT_EQ(outer.Kept().Entries().size(), 0u);
  // What the tool writes is still kept by the edit's guard, and taken back by it.
  {
    JointGuard tool(store);
    store.SlotAt(slotB)->End1().x = 90000;
    ASSERT_TRUE(tool.RefuseTorn().has_value());
  }
  EXPECT_TRUE(outer.Kept().Holds(slotB));
  EXPECT_EQ(store.SlotAt(slotB)->End1().x, 81920);
}
