#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Texts.h"

using namespace store;

namespace {

struct Chain : ::testing::Test {
  BinManager store;
  VsfRecord* Track(int x1, int x2, uint16_t kind = 0x4001) {
    VsfRecord* r = store.Allocate(kind, (kind & 0x18) == 0x10 ? 2 : 1, false);
    r->End1() = MakePoint(x1, 0, 0);
    r->End2() = MakePoint(x2, 0, 0);
    return r;
  }
  static uint32_t Id(const VsfRecord* r) { return IdOfRecord(r); }
};

}  // namespace

TEST_F(Chain, NeighbourByDirectionFollowsReversedJoints) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* b = Track(20, 10);  // drawn the other way
  VsfRecord* c = Track(20, 30);
  ConnectEnd(a, 1, b, 1);  // a's end 2 to b's end 2
  ConnectEnd(b, 0, c, 0);  // b's end 1 to c's end 1
  EXPECT_EQ(a->end2Link, Id(b) + 1);
  EXPECT_EQ(b->end2Link, Id(a) + 1);
  uint8_t flag = 1;
  EXPECT_EQ(NeighbourByDirection(a, flag), b);
  EXPECT_EQ(flag, 0);  // b is left by its end 1
  EXPECT_EQ(NeighbourByDirection(b, flag), c);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(NeighbourByDirection(c, flag), nullptr);
  EXPECT_EQ(NeighbourByDirection(nullptr, flag), nullptr);
}

TEST_F(Chain, ConnectEndClearsStaleBackLinks) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* b = Track(10, 20);
  VsfRecord* c = Track(20, 30);
  ConnectEnd(b, 1, c, 0);
  ASSERT_EQ(c->end1Link, Id(b) + 1);
  ConnectEnd(a, 0, b, 1);  // a's end 1 to b's end 2, which named c
  EXPECT_EQ(c->end1Link, 0u);
  EXPECT_EQ(b->end2Link, Id(a) + 0);
  EXPECT_EQ(a->end1Link, Id(b) + 1);
  // A link word with only an end code takes the target's ID.
  VsfRecord* d = Track(40, 50);
  ConnectEnd(c, 1, d, 1);
  EXPECT_EQ(c->end2Link, Id(d) + 1);
  EXPECT_EQ(d->end2Link, Id(c) + 1);
}

TEST_F(Chain, OtherLayersAreLinkedOneWay) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* road = Track(10, 20, 0x5001);
  ConnectEnd(a, 0, road, 0);
  EXPECT_EQ(a->end1Link, Id(road));
  EXPECT_EQ(road->end1Link, 0u);
  road->end1Link = Id(a);
  DetachEnds(a, 1);
  EXPECT_EQ(a->end1Link, 0u);
  EXPECT_EQ(road->end1Link, Id(a));  // not ours to clear
}

TEST_F(Chain, TurnoutBranchAndEnd1Copy) {
  VsfRecord* t = Track(0, 10, 0x4010);
  VsfRecord* a = Track(-10, 0);
  VsfRecord* b = Track(10, 20);
  ConnectEnd(t, 0, a, 1);
  EXPECT_EQ(t->Next()->end1Link, t->end1Link);
  ConnectEnd(t, 3, b, 0);
  EXPECT_EQ(t->Next()->end2Link, Id(b));
  EXPECT_EQ(b->end1Link, Id(t) + 3);
  uint8_t flag = 0;
  EXPECT_EQ(NeighbourByDirection(b, flag), t);
  // A one-slot record never gets a branch word written behind it.
  VsfRecord* lone = Track(50, 60);
  VsfRecord* after = Track(60, 70);
  ConnectEnd(lone, 3, after, 0);
  EXPECT_EQ(lone->Next()->end2Link, 0u);
  DetachEndsFull(t, -1);
  EXPECT_EQ(t->end1Link, 0u);
  EXPECT_EQ(a->end2Link, 0u);
  EXPECT_EQ(b->end1Link, 0u);
  EXPECT_EQ(t->Next()->end2Link, 0u);
}

TEST_F(Chain, InsertAfter) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* b = Track(10, 20);
  ConnectEnd(a, 1, b, 0);
  VsfRecord* n = Track(5, 6);
  InsertAfter(a, n);
  EXPECT_EQ(a->end2Link, Id(n));
  EXPECT_EQ(n->end1Link, Id(a) + 1);
  EXPECT_EQ(n->end2Link, Id(b));
  EXPECT_EQ(b->end1Link, Id(n) + 1);
}

TEST_F(Chain, ReverseTwiceRestoresTheRecord) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* b = Track(10, 20, 0x5F03);
  VsfRecord* c = Track(20, 30);
  b->kind = 0x4003;
  ConnectEnd(a, 1, b, 0);
  ConnectEnd(b, 1, c, 0);
  b->value = -7;
  b->end1Byte = 5;
  b->end2Byte = -128;
  b->word96 = 111;
  b->Control1() = MakePoint(1, 2, 3);
  VsfRecord before = *b;
  ReverseSegment(b);
  EXPECT_EQ(b->End1(), MakePoint(20, 0, 0));
  EXPECT_EQ(b->value, 7);
  EXPECT_EQ(b->kind, 0x4002);
  EXPECT_EQ(b->end1Byte, -128);  // -(-128) wraps, as 8-bit arithmetic does
  EXPECT_EQ(b->end2Byte, -5);
  EXPECT_EQ(b->word100, 111u);
  EXPECT_EQ(a->end2Link, Id(b) + 1);  // a now meets b's end 2
  EXPECT_EQ(c->end1Link, Id(b) + 0);
  ReverseSegment(b);
  EXPECT_EQ(std::memcmp(&before, b, 128), 0);
  // Platforms exchange their end words too.
  VsfRecord* p = Track(0, 1, 0x5F01);
  p->SetU16At(116, 1), p->SetU16At(118, 2), p->SetU16At(120, 3), p->SetU16At(122, 4);
  ReverseSegment(p);
  EXPECT_EQ(p->U16At(116), 4);
  EXPECT_EQ(p->U16At(118), 3);
}

TEST_F(Chain, AssignLevelLineFlipsObjects) {
  VsfRecord* g = Track(0, 100, 0x7101);
  VsfRecord* r = Track(100, 0);  // against the grade line
  EXPECT_EQ(AssignLevelLine(r, nullptr), -1);
  EXPECT_EQ(AssignLevelLine(r, r), -1);
  EXPECT_EQ(AssignLevelLine(r, g), 0);
  EXPECT_EQ(r->value, -1);
  EXPECT_EQ(r->nameLink, Id(g));
  VsfRecord* s = Track(0, 100);
  s->value = -5;
  VsfRecord* obj = store.Allocate(0x9001, 1, false);
  obj->nameLink = Id(s) + 1;
  obj->SetU16At(80, 300);
  obj->value = 0;
  obj->flags = 0x40;
  EXPECT_EQ(AssignLevelLine(s, g), 1);
  EXPECT_EQ(s->value, 5);
  EXPECT_EQ(obj->I16At(80), -300);
  EXPECT_EQ(obj->value, 1);
  EXPECT_EQ(obj->flags, 0);
}

TEST_F(Chain, DeleteMiddleJoinsTheOuterTwo) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* b = Track(10, 20);
  VsfRecord* c = Track(20, 30);
  ConnectEnd(a, 1, b, 0);
  ConnectEnd(b, 1, c, 0);
  VsfRecord* sig = store.Allocate(0x9001, 1, false);
  sig->nameLink = Id(b);
  sig->word96 = Id(b);
  VsfRecord* xs = store.Allocate(0x7200, 1, false);
  xs->word80 = Id(b);
  xs->word84 = Id(b) + 1;
  VsfRecord* parallel = Track(0, 5, 0x4001);
  parallel->baseLink = Id(b);
  parallel->kind = 0x4005;
  parallel->end1Byte = 3;
  int bSlot = SlotOf(b);
  EXPECT_EQ(DeleteRecord(b), c);
  EXPECT_EQ(store.SlotAt(bSlot)->kind, 0);
  EXPECT_EQ(a->end2Link, Id(c));
  EXPECT_EQ(c->end1Link, Id(a) + 1);
  EXPECT_EQ(sig->nameLink, Id(a));
  EXPECT_EQ(sig->word96, 0u);
  EXPECT_EQ(xs->word80, 0u);
  EXPECT_EQ(xs->word84, 0u);
  EXPECT_EQ(parallel->baseLink, 0u);
  EXPECT_EQ(parallel->kind, 0x4001);
  EXPECT_EQ(parallel->end1Byte, 0);
  EXPECT_TRUE(RepaintNeeded);
}

// The neighbours of a deleted segment are joined only where their ends touch (1 m): a link
// across a 50 m hole is a torn joint, so both ends are left open instead.
TEST_F(Chain, DeleteJoinsTheNeighboursOnlyWhereTheirEndsTouch) {
  struct Case {
    int gap;  // units between the outer two ends
    bool joined;
  } cases[] = {{0, true}, {8192, true}, {8193, false}, {409600, false}};
  for (const Case& c : cases) {
    VsfRecord* a = Track(0, 100000);
    VsfRecord* b = Track(100000, 100000 + c.gap);
    VsfRecord* d = Track(100000 + c.gap, 300000);
    ConnectEnd(a, 1, b, 0);
    ConnectEnd(b, 1, d, 0);
    DeleteRecord(b);
    EXPECT_EQ(a->end2Link, c.joined ? Id(d) : 0u) << c.gap;
    EXPECT_EQ(d->end1Link, c.joined ? Id(a) + 1 : 0u) << c.gap;
  }
  // A turnout's branch whose far neighbour lies away is left open as well.
  VsfRecord* t = Track(0, 100000, 0x4011);
  VsfRecord* branch = SecondSlot(t);
  branch->End2() = MakePoint(100000, 20000, 0);
  VsfRecord* mid = Track(100000, 200000);
  VsfRecord* far = Track(200000, 300000);
  ConnectEnd(t, 3, mid, 0);
  ConnectEnd(mid, 1, far, 0);
  DeleteRecord(mid);
  EXPECT_EQ(branch->end2Link, 0u);
  EXPECT_EQ(far->end1Link, 0u);
}

TEST_F(Chain, DeleteOnlySegment) {
  VsfRecord* a = Track(0, 10);
  VsfRecord* obj = store.Allocate(0xA600, 1, false);
  obj->nameLink = Id(a);
  EXPECT_EQ(DeleteRecord(a), nullptr);
  EXPECT_EQ(obj->nameLink, 0u);
  EXPECT_EQ(DeleteRecord(nullptr), nullptr);
  // A two-slot record frees both slots.
  VsfRecord* t = Track(0, 10, 0x4010);
  int slot = SlotOf(t);
  DeleteRecord(t);
  EXPECT_EQ(store.SlotAt(slot)->kind, 0);
  EXPECT_EQ(store.SlotAt(slot + 1)->kind, 0);
}

TEST_F(Chain, DeleteTakesOnlyTheSecondSlotWithTheRecord) {
  // A count damaged in a file claims three slots: the records behind the second slot stay.
  VsfRecord* t = Track(0, 10);
  VsfRecord* p1 = store.Allocate(0x1000, 1, false);
  VsfRecord* p2 = store.Allocate(0x1000, 1, false);
  t->count = 3;
  DeleteRecord(t);
  EXPECT_EQ(t->kind, 0);
  EXPECT_EQ(p1->kind, 0);
  EXPECT_EQ(p2->kind, 0x1000);
  // A claimed second slot past the end of a block is no slot of the record: nothing outside
  // the block is written, and the first record of the next block stays.
  BinManager s(512);
  while (s.SlotCount() < 511) s.Allocate(0x1000, 1, false);
  VsfRecord* last = s.Allocate(0x4001, 1, false);
  VsfRecord* next = s.Allocate(0x1000, 1, false);
  ASSERT_EQ(SlotOf(last), 511);
  ASSERT_EQ(SlotOf(next), 512);
  last->count = 2;
  DeleteRecord(last);
  EXPECT_EQ(last->kind, 0);
  EXPECT_EQ(next->kind, 0x1000);
}

TEST_F(Chain, NameChainsSortByteByByte) {
  std::vector<VsfRecord*> names;
  for (const char* t : {"b", "a", "c", "B"}) {
    VsfRecord* n = store.Allocate(0x2040, 1, false);
    SetRecordText(n, t);
    names.push_back(n);
  }
  ASSERT_TRUE(LinkIntoChain(names[0], nullptr));  // chain in slot order
  EXPECT_EQ(names[0]->end2Link, Id(names[1]));
  EXPECT_EQ(names[1]->end1Link, Id(names[0]) + 1);
  ASSERT_TRUE(LinkIntoChain(names[0], names[0]));
  VsfRecord* r = names[0];
  while (NeighbourAtStart(r)) r = NeighbourAtStart(r);
  std::string order;
  for (int i = 0; r && i < 10; r = NeighbourAtEnd(r), ++i) order += ReadNameText(r);
  EXPECT_EQ(order, "Babc");
  // A new record without links is inserted, then sorted into place.
  VsfRecord* n = store.Allocate(0x2040, 1, false);
  SetRecordText(n, "aa");
  ASSERT_TRUE(LinkIntoChain(n, n));
  r = n;
  while (NeighbourAtStart(r)) r = NeighbourAtStart(r);
  order.clear();
  for (int i = 0; r && i < 10; r = NeighbourAtEnd(r), ++i) order += ReadNameText(r) + ",";
  EXPECT_EQ(order, "B,a,aa,b,c,");
  VsfRecord* other = store.Allocate(0x2041, 1, false);
  EXPECT_FALSE(LinkIntoChain(n, other));
}

TEST_F(Chain, CrossSectionsJoinTheirGradeLineByChainage) {
  VsfRecord* g0 = Track(0, 100, 0x7101);
  VsfRecord* g1 = Track(100, 200, 0x7101);
  ConnectEnd(g1, 0, g0, 1);
  std::vector<VsfRecord*> xs;
  for (int chainage : {500, 100, 300, 900}) {
    VsfRecord* x = store.Allocate(0x7200, 1, false);
    x->value = chainage;
    x->nameLink = Id(g1);
    ASSERT_TRUE(LinkIntoChain(x, nullptr)) << chainage;
    xs.push_back(x);
  }
  EXPECT_EQ(g0->nameLink, Id(xs[0]));  // the first one in is named by the first grade line
  VsfRecord* r = xs[0];
  for (int i = 0; i < 10 && NeighbourAtStart(r); ++i) r = NeighbourAtStart(r);
  std::vector<int> order;
  for (int i = 0; r && i < 10; r = NeighbourAtEnd(r), ++i) order.push_back(r->value);
  EXPECT_EQ(order, (std::vector<int>{100, 300, 500, 900}));
  VsfRecord* same = store.Allocate(0x7200, 1, false);
  same->value = 500;
  same->nameLink = Id(g1);
  EXPECT_FALSE(LinkIntoChain(same, nullptr));
}

TEST_F(Chain, LoopedChainsFromAFileEndTheWalk) {
  // Two grade lines whose end-1 links name each other: the walk stops instead of hanging.
  VsfRecord* g0 = Track(0, 100, 0x7101);
  VsfRecord* g1 = Track(100, 200, 0x7101);
  g0->end1Link = Id(g1) + 1;
  g1->end1Link = Id(g0) + 1;
  VsfRecord* x = store.Allocate(0x7200, 1, false);
  x->value = 10;
  x->nameLink = Id(g1);
  EXPECT_FALSE(LinkIntoChain(x, nullptr));
  // A cross-section chain that loops.
  VsfRecord* a = store.Allocate(0x7200, 1, false);
  VsfRecord* b = store.Allocate(0x7200, 1, false);
  a->value = 1, b->value = 2;
  a->end2Link = Id(b), b->end2Link = Id(a);
  a->end1Link = Id(b) + 1, b->end1Link = Id(a) + 1;
  VsfRecord* g = Track(0, 100, 0x7101);
  g->nameLink = Id(a);
  VsfRecord* y = store.Allocate(0x7200, 1, false);
  y->value = 50;
  y->nameLink = Id(g);
  EXPECT_FALSE(LinkIntoChain(y, nullptr));
  // A ring of name records has no first record to sort from.
  VsfRecord* n1 = store.Allocate(0x2050, 1, false);
  VsfRecord* n2 = store.Allocate(0x2050, 1, false);
  n1->end1Link = Id(n2) + 1, n2->end1Link = Id(n1) + 1;
  n1->end2Link = Id(n2), n2->end2Link = Id(n1);
  EXPECT_FALSE(LinkIntoChain(n1, n1));
}

TEST_F(Chain, NameChainsLongerThanTenThousandRecordsAreSorted) {
  // 12 000 names chained in slot order, their texts in falling order.
  const int n = 12000;
  std::vector<VsfRecord*> names;
  for (int i = 0; i < n; ++i) {
    VsfRecord* r = store.Allocate(0x2060, 1, false);
    char text[16];
    std::snprintf(text, sizeof text, "n%05d", n - i);
    SetRecordText(r, text);
    names.push_back(r);
  }
  ASSERT_TRUE(LinkIntoChain(names[0], nullptr));
  // Asked from the middle of the chain: the walk back to its first record passes 6 000 records.
  ASSERT_TRUE(LinkIntoChain(names[n / 2], names[n / 2]));
  EXPECT_EQ(NeighbourAtStart(names[n - 1]), nullptr);
  VsfRecord* r = names[n - 1];
  int count = 1;
  for (VsfRecord* next; (next = NeighbourAtEnd(r)); r = next, ++count)
    ASSERT_LT(ReadNameText(r), ReadNameText(next)) << count;
  EXPECT_EQ(count, n);
  EXPECT_EQ(r, names[0]);
}

// The guard over what an edit writes is given no list: whatever the edit reached through the
// store comes back when it is refused. A piece made in front of a record and linked both ways, a
// record moved, a name made in a free place and a record elsewhere naming the piece all go back,
// and the store saves as long as it was.
TEST_F(Chain, RefusedLocalEditPutsBackEverythingItWrote) {
  VsfRecord* a = Track(0, 81920);
  VsfRecord* b = Track(81920, 163840);
  VsfRecord* c = Track(163840, 245760);
  ConnectEnd(a, 1, b, 0);
  ConnectEnd(b, 1, c, 0);
  VsfRecord* name = store.Allocate(0x2001, 1, true);  // a name record, one place before the end
  VsfRecord* gap = store.Allocate(0x2001, 1, true);
  const uint32_t gapId = Id(gap);
  gap->kind = kKindFree, gap->count = 0;  // a free place a new name record will take
  store.ResetHints();
  const int slots = store.SlotCount();
  const int slotA = SlotOf(a), slotB = SlotOf(b), slotName = SlotOf(name);
  const std::string before(reinterpret_cast<const char*>(store.SlotAt(0)), size_t(slots) * kSlotBytes);

  {
    LocalJointGuard guard(store);
    // The edit, each record taken from the store as a tool takes it.
    VsfRecord* ea = store.SlotAt(slotA);
    VsfRecord* eb = RecordById(ea->end2Link);
    VsfRecord* piece = store.Allocate(0x4001, 1, false);
    piece->End1() = ea->End2();
    piece->End2() = MakePoint(90000, 0, 0);
    ConnectEnd(piece, 1, eb, 0);
    ConnectEnd(piece, 0, ea, 1);
    eb->End1() = piece->End2();
    eb->End2().x = 180000;
    VsfRecord* made = store.Allocate(0x2001, 1, true);
    EXPECT_EQ(Id(made), gapId);
    store.SlotAt(slotName)->nameLink = Id(piece);
    eb->nameLink = Id(made);
    EXPECT_TRUE(guard.Kept().Holds(slotB));
    EXPECT_FALSE(guard.Kept().Holds(SlotOf(c))) << "a record the edit never reached is not copied";
    const std::optional<std::string> refused = guard.RefuseTorn();
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->find("nr "), std::string::npos);
  }
  EXPECT_EQ(store.SlotCount(), slots);
  EXPECT_EQ(name->nameLink, 0u) << "the word naming the freed piece is back as it was";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.SlotAt(0)), size_t(slots) * kSlotBytes), before);

  // An edit that keeps its joints hands what it wrote to the guard around it, which can still
  // take all of it back.
  {
    LocalJointGuard outer(store);
    {
      LocalJointGuard inner(store);
      VsfRecord* made = store.Allocate(0x4001, 1, false);
      made->End1() = MakePoint(0, 8192, 0);
      store.SlotAt(slotName)->value = 7;
      EXPECT_FALSE(inner.RefuseTorn().has_value());
    }
    EXPECT_TRUE(outer.Kept().Holds(slotName));
    EXPECT_TRUE(outer.Kept().Holds(slots));
    outer.Restore();
  }
  EXPECT_EQ(store.SlotCount(), slots);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.SlotAt(0)), size_t(slots) * kSlotBytes), before);
}
