// Turnouts rebuilt from their templates: codes, pre-blade pieces, guesses by length, sides, the
// pass over all turnouts, crossing names, the turnout number and the compound switches.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "editor/Turnouts.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Joints.h"
#include "store/Linktable.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Switches.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

const editor::TurnoutRepairHooks kHooks{};

int LiveRecords(store::BinManager& s) {
  int n = 0;
  for (int i = 1; i < s.SlotCount(); ++i)
    if (s.SlotAt(i)->kind != 0 && s.SlotAt(i)->count > 0) ++n;
  return n;
}

double Metres(int32_t units) { return units / 8192.0; }

}  // namespace

TEST(TurnoutRepair, NormalisesWidthsAndRewritesOldCodes) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false, 0x41);
  VsfRecord* second = t + 1;
  t->width1 = 0, t->width2 = 0, second->width1 = 0, second->width2 = 0;
  second->word108 = 0xFF00A27Au;  // the older form of 41594
  ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
  EXPECT_EQ(t->width1, 1520);
  EXPECT_EQ(t->width2, 1520);
  EXPECT_EQ(second->width1, 1520);
  EXPECT_EQ(second->I32At(108), -41594);
  EXPECT_TRUE(t->kind & 0x80) << "Rz 500-1:12 keeps a fixed shape";
  EXPECT_EQ(t->length, store::RoundToInt(39452 * 8.192));
  EXPECT_EQ(t->End2().x, store::RoundToInt(39452000 * 0.008192));
  EXPECT_EQ(second->End1(), t->End1());
}

TEST(TurnoutRepair, PreBladePieceIsSplitOffOnce) {
  struct Case {
    int number;
    int32_t code;
    double pieceMetres;
    int32_t left;
  } cases[] = {{3, -33230, 1.484, -31746}, {5, -27138, 1.248, -25890}, {3, -33500, 1.484, -31746}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    VsfRecord* before = b.Straight(P(-20, 0), P(0, 0));
    VsfRecord* t = b.Turnout(c.number, P(0, 0), 0, false);
    b.Join(before, 1, t, 0);
    (t + 1)->SetU32At(108, uint32_t(c.code));
    const int records = LiveRecords(s);
    ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
    EXPECT_EQ(LiveRecords(s), records + 1);
    VsfRecord* piece = store::NeighbourAtStart(t);
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(piece, before);
    EXPECT_EQ(piece->length, store::RoundToInt(c.pieceMetres * 8192));
    EXPECT_EQ(store::NeighbourAtEnd(piece), before);
    EXPECT_EQ((t + 1)->I32At(108), c.left);
    EXPECT_NEAR(Metres(t->End1().x), c.pieceMetres, 1e-3);
    ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
    EXPECT_EQ(LiveRecords(s), records + 1) << "a second repair splits nothing";
  }
}

TEST(TurnoutRepair, GuessesTheTemplateFromTheLength) {
  struct Case {
    double chord;
    int width;
    double mainLength;  // metres of the template chosen
  } cases[] = {
      {26, 1435, 25.890},  // Rz 190-1:9
      {26, 750, 10.285},   // Wąskotorowy 11m
      {70, 1435, 31.746},  // class 11: none chosen, Rz 300-1:9
      {10, 1435, 8.8},     // Rk 190-1:9
      {3, 1435, 5.0},      // Tramwajowy 5m
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chord);
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
    t->End2() = P(c.chord, 0);
    t->width1 = uint16_t(c.width);
    (t + 1)->SetU32At(108, uint32_t(-1));
    ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
    EXPECT_NEAR(Metres(t->length), c.mainLength, 1e-3);
  }
}

TEST(TurnoutRepair, FixedShapeKeepsItsLengthAndSkipsTheGuess) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
  t->End2() = P(70, 0);
  t->kind |= 0x80;
  t->length = 12345;
  (t + 1)->SetU32At(108, uint32_t(-25890));
  ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
  EXPECT_NEAR(Metres(t->End2().x), 25.890, 1e-3) << "Rz 190-1:9 as coded, not the guess for 70 m";
}

TEST(TurnoutRepair, BranchOnSideOneIsMirrored) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* left = b.Turnout(6, P(0, 0), 0, false);
  VsfRecord* right = b.Turnout(6, P(0, 10), 0, true);
  ASSERT_TRUE(editor::RepairTurnout(left, false, kHooks));
  ASSERT_TRUE(editor::RepairTurnout(right, false, kHooks));
  EXPECT_GT((left + 1)->End2().y, 0);
  EXPECT_EQ((right + 1)->End2().y.Get() - M(10), -(left + 1)->End2().y.Get());
  EXPECT_GT((left + 1)->angle, 0.0f);
  EXPECT_EQ((right + 1)->angle, -(left + 1)->angle);
}

TEST(TurnoutRepair, RefusesWhatIsNoTurnoutOrNamesNoTemplate) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* track = b.Straight(P(0, 0), P(10, 0));
  VsfRecord* t = b.Turnout(6, P(0, 0), 0, false);
  const store::StorePoint end2 = t->End2();
  EXPECT_FALSE(editor::RepairTurnout(nullptr, false, kHooks));
  EXPECT_FALSE(editor::RepairTurnout(track, false, kHooks));
  for (uint32_t word : {uint32_t(-42009), store::IdOfRecord(track), 0x80000000u, 0x7FFFFF80u}) {
    (t + 1)->SetU32At(108, word);
    EXPECT_FALSE(editor::RepairTurnout(t, false, kHooks)) << word;
    EXPECT_EQ(t->End2(), end2);
  }
}

TEST(TurnoutRepair, TemplateRecordOfTheStoreShapesTheTurnout) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* tpl = s.Allocate(0x7791, 2, false);
  std::memcpy(static_cast<void*>(tpl), store::TurnoutTemplateByCode(-25890), 2 * store::kSlotBytes);
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, false);
  (t + 1)->SetU32At(108, store::IdOfRecord(tpl));
  ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
  EXPECT_NEAR(Metres(t->End2().x), 25.890, 1e-3);
  EXPECT_EQ((t + 1)->U32At(108), store::IdOfRecord(tpl));
  tpl->value = 0;  // a scale of 0 reads as 1: coordinates far out of range, refused
  EXPECT_FALSE(editor::RepairTurnout(t, false, kHooks));
}

TEST(TurnoutRepair, TurnoutMeetsTheBranchTrackOnItsBase) {
  // A base line along x, the turnout on it, its branch's straight on a base at 1:9.
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* axis = b.DirectionLine(P(-50, 0), P(100, 0));
  VsfRecord* skew = b.DirectionLine(P(30, 0), P(30 + 90, 10));
  VsfRecord* t = b.Turnout(6, P(3, 0), 0, false);
  t->baseLink = store::IdOfRecord(axis);
  VsfRecord* after = b.Parallel(skew, 0, P(30 + 27, 3), P(30 + 45, 5));
  b.Join(t, 3, after, 0);
  ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
  // The axes cross at x = 30 m; the centre of Rz 190-1:9 lies 9.275 m behind its end 2 side start.
  EXPECT_NEAR(Metres(t->End1().x), 30 - 9.275, 0.01);
  EXPECT_NEAR(Metres(t->End1().y), 0, 0.01);
}

TEST(TurnoutRepair, CrossingHalfDrawnInThreePiecesBecomesOneTurnout) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* t = b.Turnout(14, P(0, 0), 0, false);
  const store::StorePoint branchEnd = (t + 1)->End2();
  VsfRecord* m1 = b.Straight(t->End2(), P(8.8 + 18.34, 0));
  VsfRecord* far = b.Straight(m1->End2(), P(60, 0));
  const double bx = Metres(branchEnd.x), by = Metres(branchEnd.y);
  VsfRecord* b1 = b.Straight(branchEnd, P(bx + 12.245, by));
  VsfRecord* b2 = b.Straight(b1->End2(), P(bx + 12.245 + 6.09, by));
  VsfRecord* beyond = b.Straight(b2->End2(), P(bx + 40, by));
  b.Join(t, 1, m1, 0), b.Join(m1, 1, far, 0);
  b.Join(t, 3, b1, 0), b.Join(b1, 1, b2, 0), b.Join(b2, 1, beyond, 0);
  // A record elsewhere that still names a freed piece loses that link.
  VsfRecord* stray = b.Straight(P(0, 50), P(10, 50));
  stray->end2Link = store::IdOfRecord(b2);
  ASSERT_TRUE(editor::RepairTurnout(t, false, kHooks));
  EXPECT_EQ(m1->kind, 0);
  EXPECT_EQ(b1->kind, 0);
  EXPECT_EQ(b2->kind, 0);
  EXPECT_EQ(stray->end2Link, 0u);
  EXPECT_EQ(store::NeighbourAtEnd(t), far);
  EXPECT_EQ(far->end1Link, store::IdOfRecord(t) | 1u);
  EXPECT_EQ(store::RecordById((t + 1)->end2Link), beyond);
  EXPECT_EQ(beyond->end1Link, store::IdOfRecord(t) | 3u);
  EXPECT_NEAR(Metres(t->End2().x), 27.138, 1e-3);
  EXPECT_TRUE(t->kind & 0x80);
  EXPECT_EQ((t + 1)->I32At(108), -8800) << "the code is not changed by the joining";
}

TEST(TurnoutRepairAll, RepairsInBaseOrderAndStopsOnACycle) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* t1 = b.Turnout(6, P(0, 0), 0, false);
  VsfRecord* t2 = b.Turnout(6, P(0, 50), 0, false);
  VsfRecord* s1 = b.Straight(P(30, 2), P(40, 3));
  VsfRecord* s2 = b.Straight(P(30, 52), P(40, 53));
  b.Join(t1, 3, s1, 0);
  b.Join(t2, 3, s2, 0);
  // Each branch track hangs on the other turnout: neither can go first.
  s1->baseLink = store::IdOfRecord(t2);
  s2->baseLink = store::IdOfRecord(t1);
  t1->End2() = P(30, 0), t2->End2() = P(30, 50);
  const auto started = std::chrono::steady_clock::now();
  editor::RepairAllResult r = editor::RepairAllTurnouts(s, kHooks);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(r.deferred, 2);
  EXPECT_EQ(r.repaired, 0);
  EXPECT_EQ(store::RecordMark(t1) & 2, 2) << "deferred turnouts stay marked";

  // Without the cycle both are repaired, the second after the first.
  s2->baseLink = 0;
  r = editor::RepairAllTurnouts(s, kHooks);
  EXPECT_EQ(r.deferred, 0);
  EXPECT_EQ(r.repaired, 2);
  EXPECT_NEAR(Metres(t1->End2().x), 25.890, 1e-3);
}

TEST(TurnoutRepairAll, TrackWhoseBaseComesLaterStaysMarked) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* track = b.Arc(P(0, 0), P(20, 5), M(100), true);
  VsfRecord* later = b.Arc(P(0, 10), P(20, 15), M(100), true);
  track->baseLink = store::IdOfRecord(later);
  b.Turnout(6, P(0, 500), 0, false);  // a store without a turnout is left as it is
  editor::RepairAllTurnouts(s, kHooks);
  EXPECT_EQ(store::RecordMark(track) & 2, 2);
  EXPECT_EQ(store::RecordMark(later) & 2, 0);
}

namespace {

// Moves a record's points (both slots of a turnout) by dx metres east.
void ShiftEast(VsfRecord* r, double dx) {
  for (int k = 0; k < (r->count >= 2 ? 2 : 1); ++k)
    for (store::StorePoint& p : r[k].points) p.x = p.x + M(dx);
}

// The store's slots, each as its bytes.
std::vector<std::string> SlotImages(store::BinManager& s) {
  store::SlotLog* const was = s.LogSlots(nullptr);
  std::vector<std::string> out;
  for (int n = 0; n < s.SlotCount(); ++n) out.emplace_back(reinterpret_cast<const char*>(s.SlotAt(n)), store::kSlotBytes);
  s.LogSlots(was);
  return out;
}

}  // namespace

// The repair of one switch writes more than the switch and the records at its ends: the partner of
// a double switch two records ahead (and the first switch, seen from the second), the second half of
// a one-sided double switch, the branch track and the records along a crossing half. Every slot it
// writes is kept by the guard around it, and the guard's undo gives the store back byte for byte.
TEST(TurnoutRepairAll, TheGuardKeepsEverySlotARepairWrites) {
  struct Case {
    const char* name;
    std::function<VsfRecord*(testing_support::StoreBuilder&, VsfRecord* selected)> build;
    bool reachesPastItsEnds;  // some repair writes a record its ends do not name
  };
  const std::vector<Case> cases = {
      {"double switch",
       [](testing_support::StoreBuilder&, VsfRecord* sel) {
         VsfRecord* f = editor::BuildDoubleSwitch(sel, 0);
         if (f) (f + 1)->word108 = uint32_t(-8800);  // an 8.8 m code: the double-switch check runs
         return f;
       },
       true},
      {"one-sided double switch",
       [](testing_support::StoreBuilder&, VsfRecord* sel) { return editor::BuildOneSidedDoubleSwitch(sel, 1); }, true},
      {"crossing switch",
       [](testing_support::StoreBuilder& b, VsfRecord* sel) {
         VsfRecord* first = editor::BuildCrossingSwitch(sel);
         // The halves on the crossing track stand on its own axis: each half is then placed from
         // the crossing of the two axes.
         std::vector<VsfRecord*> crossingHalves;
         store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
           const std::string name = store::GetObjectText(r);
           if (store::IsTrackSwitch(r) && !name.empty() && (name.back() == 'a' || name.back() == 'c'))
             crossingHalves.push_back(r);
         });
         if (crossingHalves.size() != 2) return static_cast<VsfRecord*>(nullptr);
         VsfRecord* skew = b.DirectionLine(crossingHalves[0]->End1(), crossingHalves[1]->End1());
         for (VsfRecord* h : crossingHalves) h->baseLink = store::IdOfRecord(skew);
         return first;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::CurrentStoreScope keep;
    store::BinManager s;
    store::CurrentStore = &s;
    testing_support::StoreBuilder b(s);
    VsfRecord* axis = b.DirectionLine(P(-10, 0), P(300, 0));
    VsfRecord* sel = b.Parallel(axis, 0, P(0, 0), P(20, 0));
    ASSERT_NE(c.build(b, sel), nullptr);
    // Every switch drawn 0.4 m off, so that each repair moves what it reaches.
    std::vector<int> switches;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (store::IsTrackSwitch(r) && store::BranchSlot(r)) switches.push_back(store::SlotOf(r));
    });
    ASSERT_GE(switches.size(), 2u);
    for (int slot : switches) ShiftEast(s.SlotAt(slot), 0.4);
    bool past = false;
    for (int slot : switches) {
      SCOPED_TRACE(slot);
      const std::vector<std::string> before = SlotImages(s);
      // What a guard given the switch and the records its ends name would have kept.
      std::set<int> ends{slot, slot + 1};
      for (uint32_t link : {s.SlotAt(slot)->end1Link.Get(), s.SlotAt(slot)->end2Link.Get(), s.SlotAt(slot + 1)->end2Link.Get()})
        if (link >= 128) ends.insert({int(link / 128), int(link / 128) + 1});
      {
        store::LocalJointGuard guard(s);
        editor::RepairTurnout(s.SlotAt(slot), false, kHooks);
        const std::vector<std::string> after = SlotImages(s);
        for (size_t n = 1; n < after.size(); ++n) {
          if (n < before.size() && after[n] == before[n]) continue;
          EXPECT_TRUE(guard.Kept().Holds(int(n))) << "slot " << n << " written but not kept";
          past = past || !ends.count(int(n));
        }
        guard.Restore();
      }
      EXPECT_EQ(SlotImages(s), before) << "the undo gives every slot back";
    }
    EXPECT_EQ(past, c.reachesPastItsEnds);
  }
}

// The guard around a repair costs a copy of what the repair may write, not of what it only reads:
// in a chain of switches and straights, the switches beyond the straights at the repaired one's
// ends are looked at (the straights are re-fitted between them, the one behind is asked whether it
// is a partner) but neither they nor their branch slots are kept.
TEST(TurnoutRepairAll, TheGuardKeepsNoRecordTheRepairOnlyReads) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  store::CurrentStore = &s;
  testing_support::StoreBuilder b(s);
  VsfRecord* before = b.Turnout(6, P(0, 0), 0, false);
  VsfRecord* repaired = b.Turnout(6, P(40, 0), 0, false);
  VsfRecord* after = b.Turnout(6, P(80, 0), 0, false);
  VsfRecord* in = b.Straight(before->End2(), repaired->End1());
  VsfRecord* out = b.Straight(repaired->End2(), after->End1());
  b.Join(before, 1, in, 0), b.Join(in, 1, repaired, 0);
  b.Join(repaired, 1, out, 0), b.Join(out, 1, after, 0);
  repaired->End2().y = repaired->End2().y + M(0.1);  // so that the repair moves what it reaches
  const int slot = store::SlotOf(repaired);
  store::LocalJointGuard guard(s);
  ASSERT_TRUE(editor::RepairTurnout(s.SlotAt(slot), false, kHooks));
  for (VsfRecord* kept : {repaired, repaired + 1, in, out})
    EXPECT_TRUE(guard.Kept().Holds(store::SlotOf(kept))) << "slot " << store::SlotOf(kept);
  for (VsfRecord* read : {before, before + 1, after, after + 1})
    EXPECT_FALSE(guard.Kept().Holds(store::SlotOf(read))) << "slot " << store::SlotOf(read);
  EXPECT_FALSE(guard.RefuseTorn()) << "the straights follow the switch";
}

// "Napraw wszystkie rozjazdy" on a double switch whose repair is refused: the first switch would
// open the joint at its branch end to a switch that does not follow it, and so would the second,
// whose repair moves the first. Both stay as they were, partner included, and every joint closed
// before stays closed.
TEST(TurnoutRepairAll, ARefusedDoubleSwitchLeavesItsPartnerAsItWas) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  store::CurrentStore = &s;
  testing_support::StoreBuilder b(s);
  VsfRecord* axis = b.DirectionLine(P(-10, 0), P(300, 0));
  VsfRecord* sel = b.Parallel(axis, 0, P(0, 0), P(20, 0));
  VsfRecord* f = editor::BuildDoubleSwitch(sel, 0);
  ASSERT_NE(f, nullptr);
  (f + 1)->word108 = uint32_t(-8800);
  VsfRecord* between = store::NeighbourAtEnd(f);
  VsfRecord* g = store::NeighbourAtEnd(between);
  ASSERT_TRUE(store::IsTrackSwitch(g));
  // The partner drawn 0.4 m too far, the straight between following it.
  ShiftEast(g, 0.4);
  between->End2() = g->End1();
  // At the first switch's branch end, 0.5 m off the template, a switch that no repair moves.
  (f + 1)->End2().y = (f + 1)->End2().y + M(0.5);
  VsfRecord* x = b.Turnout(4, (f + 1)->End2(), -0.2, true);
  (x + 1)->word108 = uint32_t(-42009);
  b.Join(f, 3, x, 0);
  const std::vector<store::Joint> joints = store::LinkedJoints(s);
  const std::vector<std::string> before = SlotImages(s);
  const int watched[] = {store::SlotOf(f), store::SlotOf(f) + 1, store::SlotOf(g), store::SlotOf(g) + 1,
                         store::SlotOf(x), store::SlotOf(x) + 1};

  const editor::RepairAllResult result = editor::RepairAllTurnouts(s, kHooks);
  EXPECT_GE(result.refused, 1);
  const std::vector<std::string> after = SlotImages(s);
  // Where the points of each stand (bytes 20 to 67: end 1, the two controls, end 2); the fields a
  // switch's own repair fills in (widths, marks) may change.
  for (int n : watched)
    EXPECT_EQ(after[size_t(n)].substr(20, 48), before[size_t(n)].substr(20, 48)) << "slot " << n;
  EXPECT_GT(store::Dx(g->End1(), f->End1()), 0) << "the partner stays ahead of the first switch";
  EXPECT_GT(store::Dx(between->End2(), between->End1()), 0) << "the straight between runs forwards";
  for (const store::Joint& j : joints) {
    const std::optional<double> gap = store::JointGap(s, j);
    if (j.gap <= store::kTouchUnits && gap) {
      EXPECT_LE(*gap, j.gap + store::kJointSlack) << store::DescribeJoint(s, j, *gap);
    }
  }
}

TEST(TurnoutNumber, NameTakesTheNumber) {
  // Renaming a record logs the change to "renamed.txt" in the working folder.
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* crossing = b.Turnout(14, P(0, 0), 0, false);
  VsfRecord* plain = b.Turnout(6, P(0, 20), 0, false);
  struct Case {
    VsfRecord* r;
    const char* name;
    const char* typed;
    const char* result;  // none: refused
  } cases[] = {
      {crossing, "ZB_12b", "7", "ZB_7b"}, {crossing, "ZB_12b", "1234", nullptr}, {plain, "ZB", "5", "ZB_5"},
      {plain, "Z", "5", nullptr},         {plain, "ZB", "x5", nullptr},          {plain, "ZB", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.typed);
    store::SetObjectText(c.r, c.name);
    auto name = editor::TurnoutNameWithNumber(c.r, c.typed);
    if (c.result) {
      ASSERT_TRUE(name.has_value());
      EXPECT_EQ(*name, c.result);
    } else {
      EXPECT_FALSE(name.has_value());
    }
  }
}

TEST(CompoundSwitches, CrossingSwitchOnATwentyMetreStraight) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* axis = b.DirectionLine(P(-10, 0), P(100, 0));
  VsfRecord* sel = b.Parallel(axis, 0, P(0, 0), P(20, 0));
  ASSERT_NE(sel->baseLink, 0u);
  VsfRecord* first = editor::BuildCrossingSwitch(sel);
  ASSERT_NE(first, nullptr);
  // R: the one-slot copy of the selection laid on the skew.
  VsfRecord* r = nullptr;
  std::vector<VsfRecord*> halves;
  for (int i = 1; i < s.SlotCount(); ++i) {
    VsfRecord* x = s.SlotAt(i);
    if (store::IsTrackSwitch(x) && x->count == 2) halves.push_back(x);
    if (!r && x != sel && x->kind == sel->kind && x->count == 1 &&
        std::abs(Metres(x->End1().x) - 47.0736) < 0.01)
      r = x;
  }
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(Metres(r->End1().y), -1.1621, 1e-3);
  EXPECT_NEAR(Metres(r->End2().x), 53.1284, 1e-3);
  EXPECT_NEAR(Metres(r->End2().y), -1.8348, 1e-3);
  ASSERT_EQ(halves.size(), 4u);
  std::string stem;
  std::string letters;
  for (VsfRecord* h : halves) {
    std::string name = store::GetObjectText(h);
    ASSERT_GE(name.size(), 2u);
    if (stem.empty()) stem = name.substr(0, name.size() - 1);
    EXPECT_EQ(name.substr(0, name.size() - 1), stem);
    letters += name.back();
  }
  std::sort(letters.begin(), letters.end());
  EXPECT_EQ(letters, "abcd");
}

TEST(CompoundSwitches, BuildersNeedAStraightTrackOnABase) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* loose = b.Straight(P(0, 0), P(20, 0));
  EXPECT_EQ(editor::BuildCrossingSwitch(loose), nullptr);
  EXPECT_EQ(editor::BuildDoubleSwitch(loose, 0), nullptr);
  EXPECT_EQ(editor::BuildOneSidedDoubleSwitch(loose, 1), nullptr);
  EXPECT_EQ(editor::BuildDoubleSwitch(nullptr, 0), nullptr);
}

TEST(CompoundSwitches, DoubleSwitchesAreChainsOfTemplates) {
  for (int side : {0, 1}) {
    store::BinManager s;
    testing_support::StoreBuilder b(s);
    VsfRecord* axis = b.DirectionLine(P(-10, 0), P(200, 0));
    VsfRecord* sel = b.Parallel(axis, 0, P(0, 0), P(20, 0));
    VsfRecord* f = editor::BuildDoubleSwitch(sel, side);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((f + 1)->kind & 1, side);
    EXPECT_EQ(store::GetObjectText(f), "z" + std::to_string(store::IdOfRecord(f) / 128));
    VsfRecord* g = store::NeighbourAtEnd(store::NeighbourAtEnd(f));
    ASSERT_TRUE(store::IsTrackSwitch(g));
    EXPECT_EQ((g + 1)->kind & 1, 1 - side);
    EXPECT_NEAR(Metres(store::PointDistance2D(f->End1(), g->End1())), 10.523, 0.01);

    VsfRecord* sel2 = b.Parallel(axis, M(20), P(0, 0), P(20, 0));
    VsfRecord* one = editor::BuildOneSidedDoubleSwitch(sel2, side);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ((one + 1)->I32At(108), -41566);
    EXPECT_TRUE(editor::RepairTurnout(one, false, kHooks));
  }
}

TEST(CompoundSwitches, PushByPointFourMovesTheWholeSwitch) {
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* t = b.Turnout(6, P(0, 0, 3), 0, false);
  VsfRecord* after = b.Straight(P(30, 2.5, 3), P(40, 4, 3));
  b.Join(t, 3, after, 0);
  const store::StorePoint start = t->End1();
  const double dx = after->End1().x - (t + 1)->End2().x, dy = after->End1().y - (t + 1)->End2().y;
  ASSERT_TRUE(editor::PushTurnoutToBranchNeighbour(t));
  EXPECT_EQ((t + 1)->End2().x, after->End1().x);
  EXPECT_EQ((t + 1)->End2().y, after->End1().y);
  EXPECT_EQ(t->End1().x, start.x + dx);
  EXPECT_EQ(t->End1().y, start.y + dy);
  EXPECT_EQ(t->End1().z, start.z) << "heights stay";
  VsfRecord* alone = b.Turnout(6, P(0, 40), 0, false);
  EXPECT_FALSE(editor::PushTurnoutToBranchNeighbour(alone));
  EXPECT_EQ(editor::FitOneSidedDoubleSwitch(alone), nullptr) << "code -25890 is no double switch";
}

TEST(TurnoutRepair, NonsenseStoresEnd) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  for (uint32_t seed = 500; seed <= 530; ++seed) {
    std::string bytes = testing_support::NonsenseStore(seed, 300);
    store::BinManager s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      editor::RepairTurnout(r, n % 2 == 0, kHooks);
      if (n % 7 == 0) editor::PushTurnoutToBranchNeighbour(r);
      if (n % 11 == 0) editor::FitOneSidedDoubleSwitch(r);
      editor::TurnoutNameWithNumber(r, "12");
    }
    editor::RepairAllTurnouts(s, kHooks);
    editor::FixCrossingNames(s, kHooks);
  }
}

// A double switch built on a straight whose name and profile words are damaged (naming slots
// without a record): none of the records it makes takes them, and each is named.
TEST(CompoundSwitches, ADoubleSwitchCopiesNoDamagedWordOfItsStraight) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  store::CurrentStore = &s;
  testing_support::StoreBuilder b(s);
  VsfRecord* axis = b.DirectionLine(P(-10, 0), P(300, 0));
  VsfRecord* sel = b.Parallel(axis, 0, P(0, 0), P(20, 0));
  const uint32_t nowhere = uint32_t(s.SlotCount() + 500) * store::kSlotBytes;
  sel->nameLink = nowhere;
  sel->word84 = nowhere + store::kSlotBytes;
  const int before = s.SlotCount();
  std::vector<store::LinkLeft> left;
  ASSERT_NE(editor::BuildDoubleSwitch(sel, 0, &left), nullptr);
  EXPECT_FALSE(left.empty());
  for (int n = before; n < s.SlotCount(); ++n) {
    const VsfRecord* r = s.SlotAt(n);
    if (r->count < 1) continue;
    EXPECT_NE(r->nameLink.Get(), nowhere) << "nr " << n;
    EXPECT_NE(r->word84.Get(), nowhere + store::kSlotBytes) << "nr " << n;
  }
  EXPECT_EQ(sel->nameLink.Get(), nowhere);
}
