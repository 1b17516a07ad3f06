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
