// A line extended or split on a damaged store: the new record takes r's words only through the one
// check of copied links, and a neighbour is re-pointed only where its joint with r is known from
// both records. A joint known from one side (r names the neighbour, the neighbour's end names
// another record) leaves the neighbour's end link as it was; the word is named.
#include <gtest/gtest.h>

#include <vector>

#include "store/Binman.h"
#include "store/Editing.h"
#include "store/Links.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct EditingCopies : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  // r -> after is known from r only: after's end 1 names `other` (and `other` names it back).
  VsfRecord* r = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* after = b.Straight(P(100, 0), P(150, 0));
  VsfRecord* other = b.Straight(P(100, 50), P(100, 0));
  void SetUp() override {
    r->end2Link = IdOfRecord(after);
    b.Join(other, 1, after, 0);
    ASSERT_EQ(after->end1Link.Get(), IdOfRecord(other) + 1);
  }
  uint32_t Nowhere() const { return uint32_t(s.SlotCount() + 300) * kSlotBytes; }
};

}  // namespace

TEST_F(EditingCopies, ASplitRePointsNoNeighbourWhoseEndNamesAnotherRecord) {
  std::vector<LinkLeft> left;
  VsfRecord* half = SplitSegmentInTwo(r, &left);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(after->end1Link.Get(), IdOfRecord(other) + 1);
  EXPECT_EQ(other->end2Link.Get(), IdOfRecord(after));
  EXPECT_EQ(half->end2Link.Get(), 0u);
  EXPECT_EQ(r->end2Link.Get(), IdOfRecord(half));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].slot, SlotOf(r));
  EXPECT_EQ(left[0].at, 16);
  // A joint known from both records is carried over to the half.
  VsfRecord* x = b.Straight(P(0, 200), P(100, 200));
  VsfRecord* y = b.Straight(P(100, 200), P(150, 200));
  b.Join(x, 1, y, 0);
  VsfRecord* xh = SplitSegmentInTwo(x);
  ASSERT_NE(xh, nullptr);
  EXPECT_EQ(xh->end2Link.Get(), IdOfRecord(y));
  EXPECT_EQ(y->end1Link.Get(), IdOfRecord(xh) + 1);
}

TEST_F(EditingCopies, AnExtensionTakesNoDamagedWordAndNoNeighbourKnownFromOneSide) {
  r->nameLink = Nowhere();
  r->word84 = Nowhere() + kSlotBytes;
  const uint32_t name = r->nameLink.Get(), w84 = r->word84.Get();
  std::vector<LinkLeft> left;
  VsfRecord* n = ExtendAtEnd(r, 1, nullptr, 0, 20, &left);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->nameLink.Get(), 0u);
  EXPECT_EQ(n->word84.Get(), 0u);
  EXPECT_EQ(r->nameLink.Get(), name);
  EXPECT_EQ(r->word84.Get(), w84);
  // The neighbour's end link is its own: not re-pointed at the new record, nor its end moved.
  EXPECT_EQ(after->end1Link.Get(), IdOfRecord(other) + 1);
  EXPECT_EQ(after->End1(), P(100, 0));
  EXPECT_EQ(n->end2Link.Get(), 0u);
  EXPECT_EQ(r->end2Link.Get(), IdOfRecord(n));
  EXPECT_EQ(n->end1Link.Get(), IdOfRecord(r) + 1);
  EXPECT_EQ(left.size(), 3u);
}
