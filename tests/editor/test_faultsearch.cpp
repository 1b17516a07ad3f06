// The store-wide fault search and the quick checks of "Błędy" over small built stores: each
// fault code from a record that has just that fault, the stepping through the passes, the
// repairs made on the way, the one-fault searches, and damaged stores that must give a defined
// answer without reading outside the store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "editor/Faultsearch.h"
#include "editor/Mappainter.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using editor::SearchState;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

constexpr uint32_t kTracks = editor::kLayerTracks;

// A placed object of `kind` at `at` standing on `parent` (none: no parent link).
VsfRecord* Placed(StoreBuilder& b, uint16_t kind, const store::StorePoint& at, VsfRecord* parent) {
  VsfRecord* r = b.store.Allocate(kind, 1, false);
  r->Control1() = at;
  r->End1() = at;
  if (parent) r->nameLink = store::IdOfRecord(parent);
  return r;
}

// The stored length of a climbing segment set to its chord, so that only the climb is a fault.
VsfRecord* Flat(VsfRecord* r) {
  r->length = store::PointDistance2D(r->End1(), r->End2());
  return r;
}

void SetCode(VsfRecord* turnout, int32_t code) { (turnout + 1)->SetU32At(108, uint32_t(code)); }
int32_t CodeOf(const VsfRecord* turnout) { return (turnout + 1)->I32At(108); }

struct FaultCase {
  const char* name;
  int code;
  // Builds the faulty record (after a sound track) and answers it.
  std::function<VsfRecord*(StoreBuilder&)> build;
};

}  // namespace

TEST(FaultSearch, EachFaultCodeComesFromTheRecordThatHasIt) {
  const std::vector<FaultCase> cases = {
      {"free curve with a value word", 1,
       [](StoreBuilder& b) {
         VsfRecord* r = b.Straight(P(0, 100), P(50, 100), 0x4000);
         r->value = 7;
         return r;
       }},
      {"stored length under 12 mm", 2,
       [](StoreBuilder& b) {
         VsfRecord* r = b.Straight(P(0, 100), P(50, 100));
         r->length = 99;
         return r;
       }},
      {"road shorter than 12 mm", 3, [](StoreBuilder& b) { return b.Straight(P(0, 100), P(0.01, 100), 0x5009); }},
      {"track longer than 5 km", 4, [](StoreBuilder& b) { return b.Straight(P(0, 100), P(5001, 100)); }},
      {"length far from the chord", 8,
       [](StoreBuilder& b) {
         VsfRecord* r = b.Straight(P(0, 100), P(50, 100));
         r->length = M(70);
         return r;
       }},
      {"track climbing 3.1 %", 10, [](StoreBuilder& b) { return b.Straight(P(0, 100, 0), P(100, 100, 3.1)); }},
      {"road climbing 2 m over 1 m", 11, [](StoreBuilder& b) { return Flat(b.Straight(P(0, 100, 0), P(1, 100, 2), 0x5001)); }},
      {"marked gradeline with a length error", 9,
       [](StoreBuilder& b) {
         VsfRecord* r = b.GradeLine({P(0, 100), P(50, 100)})[0];
         r->kind = 0x7181;
         r->SetF32At(100, 0.002f);
         return r;
       }},
      {"ends apart at end 1", 31,
       [](StoreBuilder& b) {
         VsfRecord* a = b.Straight(P(0, 100), P(50, 100));
         VsfRecord* r = b.Straight(P(51, 100), P(100, 100));
         b.Join(a, 1, r, 0);
         a->end2Link = 0;  // a one-way link: a's own test stays quiet
         return r;
       }},
      {"ends apart at end 2", 32,
       [](StoreBuilder& b) {
         VsfRecord* r = b.Straight(P(0, 100), P(50, 100));
         VsfRecord* a = b.Straight(P(51, 100), P(100, 100));
         b.Join(r, 1, a, 0);
         r->end2Link = store::IdOfRecord(a);  // a's end 1
         a->end1Link = 0;                     // a one-way link: a's own test stays quiet
         return r;
       }},
      {"control points beyond the chord", 101,
       [](StoreBuilder& b) {
         VsfRecord* r = b.Straight(P(0, 100), P(50, 100));
         r->Control1() = P(120, 100);
         return r;
       }},
      {"placed object without a parent", 5, [](StoreBuilder& b) { return Placed(b, 0xA000, P(5, 5), nullptr); }},
      {"placed object 600 m from its track", 6,
       [](StoreBuilder& b) {
         VsfRecord* t = b.Straight(P(0, 100), P(50, 100));
         return Placed(b, 0xA000, P(0, 700), t);
       }},
      {"stitch without cross sections", 7, [](StoreBuilder& b) { return b.store.Allocate(0x7300, 1, false); }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    store::BinManager s;
    StoreBuilder b(s);
    b.Straight(P(0, 0), P(100, 0));
    VsfRecord* faulty = c.build(b);
    SearchState st;
    editor::SearchOutcome o = editor::FaultSearch(s, st, kTracks);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.found, faulty);
    EXPECT_EQ(st.SearchPos, store::SlotOf(faulty));
    EXPECT_EQ(o.outcome.caption, std::string("!!! B Ł Ą D !!! : "_cp) + std::string(editor::FaultMessage(c.code)));
    EXPECT_EQ(o.placed, store::IsPlacedObject(faulty));
    EXPECT_TRUE(o.centre == faulty->End1());
  }
}

TEST(FaultSearch, SoundLimitsAreNotFaults) {
  store::BinManager s;
  StoreBuilder b(s);
  Flat(b.Straight(P(0, 0, 0), P(1, 0, 1), 0x5001));  // a road 1 m up over 1 m: the limit is more than that
  Flat(b.Straight(P(0, 10, 0), P(100, 10, 2.9)));    // a track of 2.9 %
  VsfRecord* t = b.Turnout(1, P(0, 50), 0, false);
  VsfRecord* behind = b.Straight(P(40, 55), P(60, 55));
  behind->end1Link = store::IdOfRecord(t) | 1u;  // joined to a turnout: that joint is not tested
  SearchState st;
  editor::SearchOutcome o = editor::FaultSearch(s, st, kTracks);
  EXPECT_EQ(o.found, nullptr) << o.code;
  EXPECT_EQ(st.SearchPos, 0);
}

TEST(FaultSearch, TurnoutLengthAThousandTimesItsChordIsRepairedBeforeComparing) {
  for (double factor : {1000.0, 1300.0}) {
    SCOPED_TRACE(factor);
    store::BinManager s;
    StoreBuilder b(s);
    VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
    ASSERT_TRUE(store::IsStraightSegment(t));
    const int32_t chord = store::PointDistance2D(t->End1(), t->End2());
    t->length = int32_t(chord * factor);
    SearchState st;
    editor::SearchOutcome o = editor::FaultSearch(s, st, kTracks);
    EXPECT_EQ(t->length, store::RoundToInt(int32_t(chord * factor) * 0.001));
    // 1.3 times the chord still differs by more than a fifth.
    EXPECT_EQ(o.code, factor == 1000.0 ? 0 : 8);
  }
  // A chord of 3 km: d x 980 passes 32 bits and must not wrap into a repair.
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
  t->End2() = P(3000, 0);
  t->length = M(3000);
  SearchState st;
  editor::FaultSearch(s, st, kTracks);
  EXPECT_EQ(t->length, M(3000));
}

TEST(FaultSearch, ClicksStepThroughThePassesInSlotOrder) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* steep1 = Flat(b.Straight(P(0, 0, 0), P(100, 0, 5)));
  VsfRecord* ctrl = b.Straight(P(0, 20), P(50, 20));
  ctrl->Control2() = P(-60, 20);
  VsfRecord* steep2 = Flat(b.Straight(P(0, 40, 0), P(100, 40, 5)));
  VsfRecord* loose = Placed(b, 0xA000, P(1, 1), nullptr);
  steep1->kind |= 0x80;
  SearchState st;
  auto click = [&] {
    editor::SearchOutcome o = editor::FaultSearch(s, st, kTracks);
    return std::make_pair(o.found, o.code);
  };
  using Step = std::pair<VsfRecord*, int>;
  EXPECT_EQ(click(), Step(steep1, 10));
  EXPECT_EQ(steep1->kind & 0x80, 0) << "a found path segment loses its mark bit";
  EXPECT_EQ(click(), Step(steep2, 10));
  EXPECT_EQ(click(), Step(ctrl, 101)) << "pass 0 has nothing after the second";
  EXPECT_EQ(st.SearchPass, 1);
  EXPECT_EQ(click(), Step(steep1, 10)) << "the earlier passes run again from slot 1";
  steep1->End2().z = 0, steep2->End2().z = 0;  // the user mends pass 0
  EXPECT_EQ(click(), Step(ctrl, 101));
  EXPECT_EQ(click(), Step(loose, 5));
  EXPECT_EQ(st.SearchPass, 2);
  EXPECT_EQ(click(), Step(ctrl, 101));
  ctrl->Control2() = P(30, 20);
  EXPECT_EQ(click(), Step(loose, 5));
  EXPECT_EQ(click(), Step(nullptr, 0)) << "pass 2 continues after the last object it found";
  EXPECT_EQ(st.SearchPos, 0);
  EXPECT_EQ(click(), Step(loose, 5));

  // On another edit layer pass 0 is skipped.
  steep1->End2().z = M(5);
  SearchState other;
  EXPECT_EQ(editor::FaultSearch(s, other, editor::kLayerSignals).found, loose);
  EXPECT_EQ(other.SearchPass, 2);
}

TEST(FaultSearch, SecondSlotSeenAsARecordTakesItsLinksFromTheFirst) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* before = b.Straight(P(-20, 0), P(0, 0));
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
  b.Join(before, 1, t, 0);
  VsfRecord* after = b.Straight(t->Next()->End2(), P(60, -5));
  VsfRecord* branch = t->Next();
  branch->count = 1;  // a damaged count makes the branch a record of its own
  branch->end1Link = 0;
  branch->end2Link = store::IdOfRecord(after) | 1u;  // names the far end: bit 0 wrong
  ASSERT_EQ(branch->kind & 0xF01E, 0x401A);
  SearchState st;
  editor::FaultSearch(s, st, kTracks);
  EXPECT_EQ(branch->end1Link.Get(), t->end1Link.Get());
  EXPECT_EQ(branch->end2Link.Get(), store::IdOfRecord(after));
}

TEST(QuickChecks, UnassignedPolesCountsAllAndShowsTheFirstButNeverLamps) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* track = b.Straight(P(0, 0), P(100, 0));
  Placed(b, 0x8000, P(10, 3), track);
  Placed(b, 0x8E00, P(10, 3), nullptr);  // a lamp
  VsfRecord* first = Placed(b, 0x8000, P(10, 3), nullptr);
  VsfRecord* name = b.FileRecord(0x2080, "slup");
  Placed(b, 0x8000, P(10, 3), name);               // parent without a curve
  Placed(b, 0x8000, P(10, 3), b.store.SlotAt(400));  // a link to a free slot
  editor::SearchOutcome o = editor::UnassignedPoles(s, kTracks);
  EXPECT_EQ(o.found, first);
  EXPECT_TRUE(o.toCatenary);
  EXPECT_TRUE(o.clearSelection);
  EXPECT_TRUE(o.centre == first->Control1());
  EXPECT_EQ(o.outcome.caption, "Znaleziono nieprawidłowych słupów: 3"_cp);
  EXPECT_FALSE(editor::UnassignedPoles(s, editor::kLayerTraction).toCatenary);
}

TEST(QuickChecks, LowSpeedTracksBeforeRoadsAndOnlyOnTheTracksLayer) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* road = b.Straight(P(0, 0), P(10, 0), 0x5001);
  road->limit = 5;
  VsfRecord* stub = b.Straight(P(0, 10), P(0.001, 10));
  stub->limit = 5;  // 8 units long, no link at end 2: not counted
  VsfRecord* slow = b.Straight(P(0, 20), P(10, 20));
  slow->limit = 5;
  b.Straight(P(0, 30), P(10, 30))->limit = 10;
  SearchState st;
  EXPECT_EQ(editor::LowSpeed(s, st, editor::kLayerSignals).found, nullptr);
  EXPECT_EQ(editor::LowSpeed(s, st, kTracks).found, slow);
  EXPECT_EQ(editor::LowSpeed(s, st, kTracks).found, nullptr) << "no track after it, and the road lies before";
  EXPECT_EQ(st.SearchPos, 0);
  slow->limit = 40;
  EXPECT_EQ(editor::LowSpeed(s, st, kTracks).found, road);
}

TEST(QuickChecks, PreBladeTracksByTypeCode) {
  struct Case {
    int32_t code;
    double before;  // metres of the track before the switch; 0: none
    bool joinedAtEnd2;
    bool fault;
  };
  const Case cases[] = {
      {-8800, 6.0, false, false}, {-8800, 6.3, false, true},  {-5000, 1.0, false, false},
      {-5000, 1.2, false, true},  {-9275, 1.2, false, false}, {-42009, 1.0, false, true},
      {-42009, 1.0, true, false}, {-27138, 1.5, false, false}, {-27138, 1.7, false, true},
      {-8800, 0, false, true},    {int32_t(0xFF002260u), 6.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.before << " " << c.joinedAtEnd2);
    store::BinManager s;
    StoreBuilder b(s);
    VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
    t->length = M(27);
    SetCode(t, c.code);
    if (c.before > 0) {
      VsfRecord* q = b.Straight(P(-c.before, 0), P(0, 0));
      if (c.joinedAtEnd2)
        t->end1Link = store::IdOfRecord(q) | 1u;
      else
        t->end1Link = store::IdOfRecord(q);
    }
    SearchState st;
    EXPECT_EQ(editor::PreBladeTracks(s, st, kTracks).found == t, c.fault);
    if (c.code == int32_t(0xFF002260u)) {
      EXPECT_EQ(CodeOf(t), -8800) << "the code is repaired";
    }
  }
}

TEST(QuickChecks, DoubleDoubleSidedSwitchesInTurn) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* a = b.Turnout(1, P(0, 0), 0, false);
  VsfRecord* c = b.Turnout(1, P(0, 50), 0, false);
  VsfRecord* d = b.Turnout(1, P(0, 90), 0, false);
  SetCode(a, -9275), SetCode(c, -5000), SetCode(d, -8027);
  SearchState st;
  EXPECT_EQ(editor::DoubleDoubleSided(s, st, kTracks).found, a);
  EXPECT_EQ(editor::DoubleDoubleSided(s, st, kTracks).found, d);
  EXPECT_EQ(editor::DoubleDoubleSided(s, st, kTracks).found, nullptr);
  EXPECT_EQ(st.SearchPos, 0);
}

TEST(QuickChecks, TurnoutTemplatesAssignsCodesAndReportsChordsThatDoNotFit) {
  store::BinManager s;
  StoreBuilder b(s);
  // Two templates of layer 0x77 (value word: units per metre); one of value 0 is no template.
  VsfRecord* empty = b.store.Allocate(0x7701, 2, false);
  empty->End2() = P(10, 0);
  VsfRecord* t1 = b.store.Allocate(0x7701, 2, false);
  t1->value = 8192, t1->End2().x = M(27.138);
  VsfRecord* t2 = b.store.Allocate(0x7701, 2, false);
  t2->value = 8192, t2->End2().x = M(27.138);
  VsfRecord* fits = b.Turnout(1, P(0, 0), 0, false);
  fits->End2() = P(9.28, 0);
  SetCode(fits, -9275);
  VsfRecord* unknown = b.Turnout(1, P(0, 50), 0, false);
  unknown->End2() = P(27, 50);
  SetCode(unknown, -27138);
  VsfRecord* none = b.Turnout(1, P(0, 100), 0, false);
  SetCode(none, 0);
  none->length = M(27.138) + 20;
  SearchState st;
  editor::SearchOutcome o = editor::TurnoutTemplates(s, st);
  EXPECT_EQ(CodeOf(none), int32_t(store::IdOfRecord(t2))) << "the second template wins";
  EXPECT_EQ(o.found, unknown) << "the first that does not fit, at any slot";
  EXPECT_EQ(o.outcome.caption, "Rozjazdów bez szablonu: 1"_cp);
  // With every turnout coded, the caption gives the chord that does not fit.
  SearchState st2;
  o = editor::TurnoutTemplates(s, st2);
  EXPECT_EQ(o.found, unknown);
  EXPECT_EQ(o.outcome.caption, "Długość rozjazdu [m]: 27"_cp);
  // A coded turnout of more than 100 m of code: the high bits are dropped.
  SetCode(unknown, int32_t(0xFF800000u | 9275u));
  o = editor::TurnoutTemplates(s, st2);
  EXPECT_EQ(CodeOf(unknown), -9275);
  EXPECT_TRUE(editor::ChordFitsCode(-25890, 3191));
  EXPECT_FALSE(editor::ChordFitsCode(-27138, 2714));
}

TEST(QuickChecks, TracksWithoutBallastAreTheGroup) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* bare = b.Straight(P(0, 0), P(10, 0));
  VsfRecord* ballasted = b.Straight(P(0, 10), P(10, 10));
  ballasted->word88 = 128 * 5;
  store::SetRecordMark(ballasted, 2);
  editor::ToolOutcome o = editor::MarkWithoutBallast(s);
  EXPECT_EQ(store::RecordMark(bare), 2);
  EXPECT_EQ(store::RecordMark(ballasted), 0);
  EXPECT_TRUE(o.groupColours && o.repaint);
}

// Links to free slots and past the store, self-links, a turnout whose second slot would lie in
// the next block, any type code, NaN words and a remembered position past the end: every search
// answers, reads nothing outside the store and ends.
TEST(QuickChecks, DamagedStoresGiveADefinedAnswer) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* freed = b.Straight(P(0, 0), P(10, 0));
  for (int i = 0; i < 20; ++i) {
    VsfRecord* r = b.Straight(P(i, 5), P(i + 10, 5));
    r->end1Link = (i % 3 == 0) ? store::IdOfRecord(r) : uint32_t(0x7FFFFF80u - i);
    r->end2Link = store::IdOfRecord(freed) | uint32_t(i & 3);
    r->nameLink = 0xFFFFFF80u;
    r->SetF32At(100, std::numeric_limits<float>::quiet_NaN());
  }
  for (int i = 0; i < 10; ++i) {
    VsfRecord* t = b.Turnout(1 + i, P(0, 20 + 10 * i), 0, i & 1);
    SetCode(t, int32_t(0x9E3779B9u * uint32_t(i + 1)));
    t->end1Link = store::IdOfRecord(t) | 1u;
    (t + 1)->SetF32At(76, std::numeric_limits<float>::quiet_NaN());
  }
  store::ClearSlot(freed);
  // Fill the first block up to its last slot, then a turnout count there.
  while (s.SlotCount() < 511) b.store.Allocate(0xA000, 1, false)->nameLink = 0x7FFFFF80u;
  VsfRecord* edge = b.store.Allocate(0x4011, 1, false);
  edge->count = 2;
  ASSERT_EQ(store::SlotOf(edge), 511);
  ASSERT_EQ(store::BranchSlot(edge), nullptr);
  VsfRecord* tpl = b.store.Allocate(0x7701, 2, false);  // value 0: no template
  tpl->End2() = P(27, 0);

  SearchState st;
  st.SearchPos = 1 << 30;
  for (int i = 0; i < 300; ++i) {
    VsfRecord* r = editor::FaultSearch(s, st, kTracks).found;
    if (!r) continue;
    ASSERT_GE(store::SlotOf(r), 1);
    ASSERT_LT(store::SlotOf(r), s.SlotCount());
    ASSERT_GE(r->count, 1);
  }
  for (auto search : {editor::LowSpeed, editor::PreBladeTracks, editor::DoubleDoubleSided}) {
    SearchState q;
    q.SearchPos = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(search(s, q, kTracks).found, nullptr);
    EXPECT_EQ(q.SearchPos, 0);
    for (int i = 0; i < 50; ++i) {
      if (VsfRecord* r = search(s, q, kTracks).found) {
        ASSERT_LT(store::SlotOf(r), s.SlotCount());
      }
    }
  }
  SearchState q;
  q.SearchPos = -5;
  editor::TurnoutTemplates(s, q);
  editor::UnassignedPoles(s, kTracks);
  editor::MarkWithoutBallast(s);
  EXPECT_EQ(edge->count, 2) << "the damaged turnout is left alone";
}
