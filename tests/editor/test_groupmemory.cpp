// The group memory over two built stores 1 km apart: objects by the group's tracks remembered and
// added back onto redrawn tracks, moved by the origins' difference and linked to the current
// records; gradelines added as copies; direction lines reused within 1 m and made anew beyond;
// damaged memories and shifts leaving 32 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/Groupmemory.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Linktable.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

std::vector<VsfRecord*> Layer(store::BinManager& s, uint8_t layer) {
  std::vector<VsfRecord*> out;
  s.EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() == layer) out.push_back(r);
  });
  return out;
}

using testing_support::Bytes;

// Every link word of the store names a record in use.
void ExpectNoDanglingLinks(store::BinManager& s) {
  s.EachCountedSlot([&](VsfRecord* r) {
    for (const store::LinkField& f : store::LinkFieldsOf(r)) {
      const uint32_t w = (r + f.slot)->U32At(f.offset);
      if (w < 128) continue;
      VsfRecord* t = s.RecordAt(w);
      EXPECT_TRUE(t && t->count >= 1) << "slot " << store::SlotOf(r) << " +" << f.offset << " names " << w;
    }
  });
}

VsfRecord* Named(StoreBuilder& b, VsfRecord* r, const char* name) {
  store::SetCurveText(r, name);
  (void)b;
  return r;
}

// Store A: tracks "t1" and "t2" of the group, "t3" outside it; a pole and a two-slot pole by t1, a
// signal by t2, a pole by t3; origin 501 km east.
struct Remembered {
  store::BinManager a;
  VsfRecord *t1, *t2, *t3, *pole, *twin, *signal, *far;
  Remembered() {
    StoreBuilder b(a);
    t1 = Named(b, b.Straight(P(0, 0), P(100, 0)), "t1");
    t2 = Named(b, b.Straight(P(0, 10), P(100, 10)), "t2");
    t3 = Named(b, b.Straight(P(0, 50), P(100, 50)), "t3");
    store::SetRecordMark(t1, 2);
    store::SetRecordMark(t2, 2);
    VsfRecord* model = b.FileRecord(0x2080, "slup.inc");
    pole = b.Pole(P(10, 3), t1, model);
    twin = b.Pole(P(20, 3), t1, model, 1, 0, 2);
    signal = b.Signal(0, P(30, 13), t2, b.FileRecord(0x2090, "sem.inc"));
    far = b.Pole(P(10, 53), t3, model);
    a.Header()->SetOriginKm(501, 300);
  }
};

TEST(GroupMemory, ObjectsComeBackOntoRedrawnTracksShiftedAndRelinked) {
  Remembered m;
  editor::GroupMemory memory;
  store::CurrentStore = &m.a;
  editor::ToolOutcome o = memory.RememberObjects(m.a);
  EXPECT_EQ(o.caption, std::string("Zapamiętane obiekty: 3"_cp));
  EXPECT_EQ(memory.MemoryKind(), editor::GroupMemory::kObjects);
  EXPECT_TRUE(memory.CanAdd(editor::GroupMemory::kObjects));
  EXPECT_FALSE(memory.CanAdd(editor::GroupMemory::kGradeline));
  const int32_t poleX = m.pole->points[1].x, twinX = m.twin->points[1].x;

  store::BinManager now;
  StoreBuilder b(now);
  VsfRecord* u1 = Named(b, b.Straight(P(5, 1), P(95, 1)), "t1");
  Named(b, b.Straight(P(5, 11), P(95, 11)), "t2 new");
  now.Header()->SetOriginKm(500, 300);
  o = memory.AddObjects(now);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_TRUE(o.repaint);
  // The result counts what was added.
  EXPECT_EQ(o.caption, "Dodano obiektów: 3, nowych nazw: 2"_cp);

  std::vector<VsfRecord*> poles = Layer(now, 0x80);
  ASSERT_EQ(poles.size(), 2u);
  EXPECT_EQ(poles[0]->points[1].x.Get(), poleX + 8192000);
  EXPECT_EQ(poles[0]->nameLink.Get(), store::IdOfRecord(u1));
  // Both slots of the two-slot pole moved.
  ASSERT_EQ(poles[1]->count, 2);
  EXPECT_EQ(poles[1]->points[1].x.Get(), twinX + 8192000);
  EXPECT_EQ(poles[1][1].points[1].x.Get(), twinX + 8192000);
  // The model had no namesake here: made anew, outside the chains of the remembered store.
  VsfRecord* model = now.RecordAt(poles[0]->word84);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->kind.Get(), 0x2080);
  EXPECT_EQ(store::ReadNameText(model), "slup.inc");
  EXPECT_EQ(model->end1Link.Get(), 0u);
  EXPECT_EQ(poles[1]->word84.Get(), poles[0]->word84.Get());
  // The signal's track was renamed: it comes back without a parent.
  std::vector<VsfRecord*> sigs = Layer(now, 0x90);
  ASSERT_EQ(sigs.size(), 1u);
  EXPECT_EQ(sigs[0]->nameLink.Get(), 0u);
  ExpectNoDanglingLinks(now);

  // The memory stays: a second add makes a second set.
  memory.AddObjects(now);
  EXPECT_EQ(Layer(now, 0x80).size(), 4u);
}

TEST(GroupMemory, RememberingNothingKeepsTheKindAndAddingWithoutMemoryIsTold) {
  editor::GroupMemory memory;
  store::BinManager empty;
  StoreBuilder b(empty);
  b.Straight(P(0, 0), P(10, 0));
  EXPECT_EQ(memory.AddObjects(empty).caption, std::string("Nie ma zapamiętanych obiektów"_cp));
  Remembered m;
  store::CurrentStore = &m.a;
  memory.RememberObjects(m.a);
  store::CurrentStore = &empty;
  EXPECT_EQ(memory.RememberObjects(empty).caption, std::string("Zapamiętane obiekty: 0"_cp));
  EXPECT_TRUE(memory.CanAdd(editor::GroupMemory::kObjects));
}

TEST(GroupMemory, LinksPastTheMemoryAndShiftsPast32BitsAreNoHarm) {
  Remembered m;
  m.pole->word84 = 0x7FFFFF80u;   // past every store
  m.signal->word88 = 0x7FFFFF81u;
  editor::GroupMemory memory;
  store::CurrentStore = &m.a;
  memory.RememberObjects(m.a);
  store::BinManager now;
  StoreBuilder b(now);
  Named(b, b.Straight(P(5, 1), P(95, 1)), "t1");
  now.Header()->SetOriginKm(500, 300);
  ASSERT_FALSE(memory.AddObjects(now).Refused());
  EXPECT_EQ(Layer(now, 0x80)[0]->word84.Get(), 0u);
  ExpectNoDanglingLinks(now);

  // 600 km away: every shifted x would leave 32 bits; nothing is added.
  store::BinManager distant;
  StoreBuilder d(distant);
  Named(d, d.Straight(P(5, 1), P(95, 1)), "t1");
  distant.Header()->SetOriginKm(1101, 300);
  const std::string before = Bytes(distant);
  editor::ToolOutcome o = memory.AddObjects(distant);
  EXPECT_TRUE(o.Refused());
  EXPECT_EQ(Bytes(distant), before);
}

// Of two tracks of the remembered name the first in slot order is matched, and the reach of the
// shift is judged by the one object that would leave 32 bits, however many others stay inside.
TEST(GroupMemory, TheFirstNamesakeIsMatchedAndOneObjectOutOfReachRefusesTheAdd) {
  Remembered m;
  StoreBuilder ab(m.a);
  VsfRecord* model = ab.FileRecord(0x2080, "slup2.inc");
  ab.Pole(P(200, 3), m.t1, model);  // 200 m east: the farthest point of the memory
  editor::GroupMemory memory;
  store::CurrentStore = &m.a;
  memory.RememberObjects(m.a);

  store::BinManager now;
  StoreBuilder b(now);
  Named(b, b.Straight(P(5, 21), P(95, 21)), "t0");
  VsfRecord* firstT1 = Named(b, b.Straight(P(5, 1), P(95, 1)), "t1");
  VsfRecord* secondT1 = Named(b, b.Straight(P(5, 31), P(95, 31)), "t1");
  now.Header()->SetOriginKm(500, 300);
  ASSERT_FALSE(memory.AddObjects(now).Refused());
  std::vector<VsfRecord*> poles = Layer(now, 0x80);
  ASSERT_EQ(poles.size(), 3u);
  for (VsfRecord* p : poles) EXPECT_EQ(p->nameLink.Get(), store::IdOfRecord(firstT1));
  EXPECT_NE(store::IdOfRecord(firstT1), store::IdOfRecord(secondT1));

  // 262 km west of the memory: the poles at 10 and 20 m would stay inside 32 bits, the one at
  // 200 m would not.
  store::BinManager west;
  StoreBuilder w(west);
  Named(w, w.Straight(P(5, 1), P(95, 1)), "t1");
  west.Header()->SetOriginKm(501 - 262, 300);
  const std::string before = Bytes(west);
  EXPECT_TRUE(memory.AddObjects(west).Refused());
  EXPECT_EQ(Bytes(west), before);
  // 261 km: all stay inside.
  store::BinManager nearer;
  StoreBuilder nb(nearer);
  Named(nb, nb.Straight(P(5, 1), P(95, 1)), "t1");
  nearer.Header()->SetOriginKm(501 - 261, 300);
  EXPECT_FALSE(memory.AddObjects(nearer).Refused());
  EXPECT_EQ(Layer(nearer, 0x80).size(), 3u);
}

TEST(GroupMemory, GradelinesAreAddedAsLinkedCopiesEveryTime) {
  store::BinManager a;
  StoreBuilder b(a);
  std::vector<VsfRecord*> line = b.GradeLine({P(0, 0), P(50, 0), P(100, 0)});
  for (VsfRecord* r : line) store::SetRecordMark(r, 2);
  b.GradeLine({P(0, 40), P(50, 40)});  // not of the group
  a.Header()->SetOriginKm(500, 300);
  editor::GroupMemory memory;
  store::CurrentStore = &a;
  EXPECT_EQ(memory.RememberGradeline(a).caption, std::string("Zapamiętane obiekty: 2"_cp));
  EXPECT_EQ(memory.MemoryKind(), editor::GroupMemory::kGradeline);

  store::BinManager now;
  StoreBuilder nb(now);
  nb.GradeLine({P(0, 0), P(50, 0), P(100, 0)});  // drawn again: never matched
  now.Header()->SetOriginKm(500, 300);
  EXPECT_EQ(memory.AddGradeline(now).caption, std::string("Dodanych obiektów: 2"_cp));
  EXPECT_EQ(memory.AddGradeline(now).caption, std::string("Dodanych obiektów: 2"_cp));
  std::vector<VsfRecord*> all = Layer(now, 0x71);
  ASSERT_EQ(all.size(), 6u);
  // The first added pair is chained to itself, not to the remembered store's slots.
  EXPECT_EQ(all[2]->end2Link.Get() / 128, uint32_t(store::SlotOf(all[3])));
  EXPECT_EQ(all[3]->end1Link.Get() / 128, uint32_t(store::SlotOf(all[2])));
  ExpectNoDanglingLinks(now);
}

TEST(GroupMemory, DirectionLinesWithin1mAreReusedAndFartherOnesMadeAnew) {
  struct Case {
    double moved;
    int fresh;
  };
  for (Case c : {Case{0.5, 0}, Case{3.0, 1}}) {
    SCOPED_TRACE(c.moved);
    store::BinManager a;
    StoreBuilder b(a);
    VsfRecord* dir = b.DirectionLine(P(0, 0), P(100, 0));
    VsfRecord* par = Named(b, b.Parallel(dir, M(4), P(0, 0), P(100, 0)), "p1");
    store::SetRecordMark(par, 2);
    a.Header()->SetOriginKm(500, 300);
    editor::GroupMemory memory;
    store::CurrentStore = &a;
    EXPECT_EQ(memory.RememberDirections(a).caption, std::string("Zapamiętane powiązania: 1"_cp));

    store::BinManager now;
    StoreBuilder nb(now);
    VsfRecord* dir2 = nb.DirectionLine(P(c.moved, 0), P(100 + c.moved, 0));
    VsfRecord* track = Named(nb, nb.Straight(P(0, 4), P(100, 4)), "p1");
    now.Header()->SetOriginKm(500, 300);
    const std::string expect = std::string("Przyklejonych odcinków: 1, nowych linii kierunkowych: "_cp) + std::to_string(c.fresh);
    EXPECT_EQ(memory.AddDirections(now).caption, expect);
    std::vector<VsfRecord*> lines = Layer(now, 0x70);
    ASSERT_EQ(lines.size(), size_t(1 + c.fresh));
    EXPECT_EQ(track->baseLink.Get() / 128, uint32_t(store::SlotOf(c.fresh ? lines[1] : dir2)));
    EXPECT_EQ(track->offset.Get(), par->offset.Get());
    ExpectNoDanglingLinks(now);
  }
}

}  // namespace
