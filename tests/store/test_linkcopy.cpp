// Link words copied out of a record: only a link naming a live record of a kind that word may name
// is copied. An end link naming a record of another kind (a pole's end naming a track, a track's end
// naming a pole) is damage as much as one naming a free slot, and is left and named.
#include <gtest/gtest.h>

#include <vector>

#include "store/Binman.h"
#include "store/Linkcopy.h"
#include "store/Linktable.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::P;

TEST(LinkCopy, AnEndLinkIsCopiedOnlyToARecordOfAKindItsEndMayName) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* track = b.Straight(P(0, 0), P(50, 0));
  VsfRecord* road = b.Straight(P(50, 0), P(90, 0), 0x5001);
  VsfRecord* pole = store::CreateRecord(0x8001, 1, false);
  VsfRecord* pole2 = store::CreateRecord(0x8001, 1, false);
  VsfRecord* gantry = store::CreateRecord(0xA801, 2, false);
  VsfRecord* object = store::CreateRecord(0xA001, 1, false);
  struct Case {
    VsfRecord* holder;
    VsfRecord* named;
    bool copied;
  };
  const Case cases[] = {
      {track, road, true},      {pole, pole2, true},    {pole, gantry, true}, {gantry, pole, true},
      {pole, track, false},     {track, pole, false},   {track, object, false}, {object, pole, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.holder->kind.Get()) + " -> " + std::to_string(c.named->kind.Get()));
    const uint32_t word = store::IdOfRecord(c.named) + 1;
    c.holder->end2Link = word;
    EXPECT_EQ(store::LinkCopiable(s, store::SlotOf(c.holder), word, store::LinkRole::End), c.copied);
    std::vector<store::LinkLeft> left;
    EXPECT_EQ(store::CopiedWord(s, c.holder, 16, &left), c.copied ? word : 0u);
    EXPECT_EQ(left.size(), c.copied ? 0u : 1u);
    EXPECT_EQ(c.holder->end2Link.Get(), word);  // the source keeps its word either way
    c.holder->end2Link = 0;
  }
}
