// The gradeline and cross-section tools and the profile files on small built stores: lengths,
// chainages and their report, refusals that change nothing, sorting, repairs, breaks, raising
// objects and the texts of "profil.csv" and "niweleta.txt"; damaged stores end in a refusal or a
// defined result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "common/Puwg.h"
#include "editor/Crosssections.h"
#include "editor/Gradeline.h"
#include "editor/Profilefiles.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Runs the gradeline, cross-section and profile-text tools on small stores built in memory and
// compares the records, refusal messages and texts that come back. The fixture gives each of its
// tests a fresh store and a builder initialised from it, so the store has to stay declared first.
// Section and Build499 supply the usual geometry; the tests then set the name, base and end links
// themselves, because the tools find their way from record to record through those links. Bytes
// takes a copy of the store before a call that must be refused, to compare afterwards. The
// nonsense-store test does without the fixture and loads a store of its own for each seed.
struct GradelineTools : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  // A cross section across a gradeline running east, at x metres, chainage in mm.
  VsfRecord* Section(double x, int32_t chainage, uint16_t kind = 0x72C0, double height = 0) {
    // The kind carries the locks the tests rely on: 0x80 locks Z, 0x40 locks XY and 0x20 makes the
    // half form. The default 0x72C0 therefore has both locks, and 0x7200 has none.
    VsfRecord* k = s.Allocate(kind, 1, false);
    k->value = chainage;
    k->End1() = P(x, 3, height);
    k->Control1() = P(x, 1, height);
    // Control point 2 lies on y = 0, the axis of the gradelines these sections cross, so tests
    // that need a height on the axis write its z.
    k->Control2() = P(x, 0, height);
    k->End2() = P(x, -4, height);
    // Minus 90 degrees, the direction from the first end at y = 3 m to the second at y = -4 m.
    k->angle = float(-std::acos(-1.0) / 2);
    return k;
  }
  // Two gradeline records from 0 to 200 and 499 m between sections at 1000 and 1500 m.
  struct Measured {
    // In chain order: s and e are the first and last cross section, g1 and g2 the records between
    // them. Here s is a record and hides the fixture's store of the same name.
    VsfRecord *s, *e, *g1, *g2;
  };
  // The drawn line is 499 m long while the chainages differ by 500 m, so measuring has to spread
  // one metre over it, a stretch of 1/499.
  Measured Build499() {
    Measured m;
    m.s = Section(0, 1000000);
    m.e = Section(499, 1500000);
    auto g = b.GradeLine({P(0, 0), P(200, 0), P(499, 0)}, 1000000);
    m.g1 = g[0], m.g2 = g[1];
    // The low bit of an end link says which end of the neighbour is meant: with | 1 its second
    // end, without it the first. So g1 begins at the second end of s, and g2 ends at the first end
    // of e.
    m.g1->end1Link = IdOfRecord(m.s) | 1;
    m.g2->end2Link = IdOfRecord(m.e);
    m.g1->nameLink = IdOfRecord(m.s);
    // The sections name the gradeline record they lie on, while g1 names the first section. Tools
    // go both ways over these links, so a test that leaves one out cuts the route.
    m.s->nameLink = IdOfRecord(m.g1);
    m.e->nameLink = IdOfRecord(m.g2);
    // The sections form a chain of their own: their end links lead to each other and not back to
    // the gradeline records.
    b.Join(m.s, 1, m.e, 0);
    return m;
  }
  std::vector<unsigned char> Bytes() const {
    std::vector<unsigned char> out;
    // Slot 0 is copied too, and an added slot makes the copy longer, so a comparison catches
    // changes anywhere in the store and not just in the records of the test.
    for (int n = 0; n < s.SlotCount(); ++n) {
      const auto* r = reinterpret_cast<const unsigned char*>(s.SlotAt(n));
      out.insert(out.end(), r, r + kSlotBytes);
    }
    return out;
  }
};

}  // namespace

TEST_F(GradelineTools, AGradelineMeasuredShortGetsItsLengthChainagesAndReport) {
  Measured m = Build499();
  // Started from the second record, the tool has to walk back to g1 before it measures.
  editor::ToolOutcome o = editor::RecalcGradeline(m.g2);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_EQ(o.select, m.g1) << "the chain's first record is selected";
  EXPECT_EQ(o.caption, "Błąd pomiędzy 1km oraz 1.5km (0.5km) wynosi 1.002m - oddal poprzeczki XY"_cp);
  // The stretch is kept at offset 100 as a fraction: (500 - 499) / 499 = 0.002004. Times the 500 m
  // between the sections it gives the 1.002 m of the caption.
  EXPECT_NEAR(m.g1->F32At(100), 1.0 / 499, 1e-7);
  EXPECT_NEAR(m.g2->F32At(100), 1.0 / 499, 1e-7);
  // The stored lengths are the stretched ones: 500 m x 8192 units = 4,096,000, with two units left
  // for rounding the two records.
  EXPECT_NEAR(double(m.g1->length) + m.g2->length, 4096000, 2);
  // The joint is drawn at 200 m, which stretches to 200.4008 m, so the record starts at about
  // 1,200,401 mm.
  EXPECT_NEAR(m.g2->value, 1000000 + 200000 * 500.0 / 499, 1);
  EXPECT_EQ(GetCurveText(m.g2), "n_" + editor::ShortestReal(m.g2->value * 0.001));
  EXPECT_TRUE(m.g2->flags & 0x40);
  EXPECT_NEAR(m.e->value, 1500000, 1);
  // Word 96 holds the chainage at the record's end, which has to equal the start of the next
  // record.
  EXPECT_EQ(m.g1->word96, uint32_t(m.g2->value));
  // Word 84 names the first track of a track-bound gradeline; nothing is bound here, so it stays
  // 0.
  EXPECT_EQ(m.g1->word84, 0u);
}

TEST_F(GradelineTools, RefusalsNameTheirRecordAndChangeNothing) {
  struct Case {
    const char* what;
    std::string_view message;
    std::function<VsfRecord*(Measured&)> damage;  // the record to start from
  };
  // Each damage function spoils a single thing in a sound chain and returns the record the tool is
  // started from, so the message can be put down to that one change.
  std::vector<Case> cases = {
      {"no neighbour at end 1", "Podłącz od strony 1 poprzeczkę albo niweletę."_cp,
       [](Measured& m) {
         m.g1->end1Link = 0;
         return m.g1;
       }},
      {"end bit mismatch: joined at end 2", "Podłącz od strony 1 poprzeczkę albo niweletę."_cp,
       [](Measured& m) {
         // The link still names g1, but without the low bit it means g1's first end, while the two
         // records meet at g1's second.
         m.g2->end1Link = IdOfRecord(m.g1);
         return m.g2;
       }},
      {"zero length", "Zerowa długość?"_cp,
       [](Measured& m) {
         m.e->value = 1000000;
         return m.g1;
       }},
      {"negative length", "Długość mniejsza od zera?"_cp,
       [](Measured& m) {
         m.e->value = 999000;
         return m.g1;
       }},
      {"a forest wall after the gradeline", "Niezgodny typ kolejnego odcinka."_cp,
       [](Measured& m) {
         m.g2->kind = 0x7901;
         return m.g1;
       }},
      {"chainages at the ends of the range", "Długość poza zakresem?"_cp,
       [](Measured& m) {
         // The difference is 4,294,967,295 mm, which would wrap to -1 in 32 bits and look like a
         // negative length. The expected message shows that it has to be caught as out of range.
         m.s->value = INT32_MIN, m.e->value = INT32_MAX;
         return m.g1;
       }},
  };
  for (const Case& c : cases) {
    // Clearing drops the records of the previous case, so its pointers must not be used after
    // this.
    s.Clear();
    Measured m = Build499();
    VsfRecord* start = c.damage(m);
    // Copied after the damage, since the damage itself changes bytes; only what the tool does may
    // show in the comparison.
    const auto before = Bytes();
    editor::ToolOutcome o = editor::RecalcGradeline(start);
    EXPECT_EQ(o.refusal, std::string(c.message)) << c.what;
    EXPECT_EQ(Bytes(), before) << c.what;
  }
}

TEST_F(GradelineTools, AGradelineRingEndsInARefusal) {
  auto g = b.GradeLine({P(0, 0), P(100, 0), P(100, 100)});
  // The last record leads back to the first, so a walk looking for the chain's start or end never
  // meets a section and has to notice that it is going round.
  b.Join(g[1], 1, g[0], 0);
  const auto before = Bytes();
  EXPECT_TRUE(editor::RecalcGradeline(g[0]).Refused());
  EXPECT_EQ(Bytes(), before);
}

TEST_F(GradelineTools, ATrackBoundGradelineMeasuresAlongItsTrack) {
  auto tracks = std::vector<VsfRecord*>{b.Straight(P(-10, 0), P(100, 0)), b.Straight(P(100, 0), P(300, 0))};
  b.Chain(tracks);
  VsfRecord* s0 = Section(0, 5000000);
  VsfRecord* e0 = Section(250, 5250000);
  // The base link tells the measurement which track it begins on. The second track is reached over
  // the joint between the tracks, as the end section has no base link.
  s0->baseLink = IdOfRecord(tracks[0]);
  VsfRecord* g = b.GradeLine({P(0, 0), P(250, 0)}, 5000000)[0];
  g->end1Link = IdOfRecord(s0) | 1;
  g->end2Link = IdOfRecord(e0);
  g->nameLink = IdOfRecord(s0);
  s0->nameLink = IdOfRecord(g);
  e0->nameLink = IdOfRecord(g);
  b.Join(s0, 1, e0, 0);
  editor::ToolOutcome o = editor::RecalcGradeline(g);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_TRUE(IsLevelLineMarked(g));
  EXPECT_EQ(g->word84, IdOfRecord(tracks[0]) + 1) << "the first track, running the same way";
  EXPECT_EQ(g->word88, IdOfRecord(tracks[1]));
  EXPECT_EQ(int32_t(g->word96), 5250000);
  // Along the tracks it is 100 m on the first and 150 m on the second, and the chainages differ by
  // 250,000 mm, so no stretch is left.
  EXPECT_NEAR(g->F32At(100), 0, 1e-6) << "the track is as long as the chainages say";
  EXPECT_NEAR(tracks[1]->value, 5100000, 2) << "the second track starts 100 m after the start";
  // The mask drops the low seven bits of the link, leaving just the record it names to be
  // compared.
  EXPECT_EQ(tracks[1]->nameLink & ~0x7Fu, IdOfRecord(g));
  EXPECT_EQ(o.markers.size(), 4u);
}

TEST_F(GradelineTools, AttachingAGroupReachesExactlyTheEndsDistancePlusTheMargin) {
  VsfRecord* g = b.GradeLine({P(0, 0), P(100, 0)})[0];
  // 819,200 units for the 100 m between the gradeline's ends plus the margin of 2,038,400 make
  // 2,857,600. The limit itself still counts as inside; one unit more does not.
  const double reach = double(M(100)) + 2038400;
  // Control point 1 of a straight lies at its chord's third.
  auto at = [&](double units) {
    const double x = double(g->Control1().x) + units;
    VsfRecord* t = b.Straight(MakePoint(int32_t(x) - 300, 0), MakePoint(int32_t(x) + 600, 0));
    // Written outright so that no rounding of the builder's third can shift the point: the
    // distance between the two first control points is then exactly the units asked for.
    t->Control1() = MakePoint(int32_t(x), g->Control1().y);
    SetRecordMark(t, 2);
    return t;
  };
  VsfRecord* inside = at(reach);
  VsfRecord* outside = at(reach + 1);
  editor::AttachGroup(g);
  EXPECT_EQ(inside->nameLink, IdOfRecord(g));
  // Attaching also takes the record out of the marked group, while one out of reach keeps its mark
  // and can be attached elsewhere.
  EXPECT_EQ(RecordMark(inside), 0);
  EXPECT_EQ(outside->nameLink, 0u);
  EXPECT_EQ(RecordMark(outside), 2);
}

TEST_F(GradelineTools, OneMetreGoesOntoGroupsFourToElevenOnly) {
  VsfRecord* track = b.Straight(P(0, 0, 1), P(10, 0, 1));
  // The leading hex digits of these two kinds, 3 and 2, lie below the range in the test's name, so
  // both keep their 5 m while the track goes from 1 m to 2 m.
  VsfRecord* triangle = s.Allocate(0x3000, 1, false);
  VsfRecord* name = s.Allocate(0x2080, 1, false);
  triangle->End1() = P(0, 0, 5);
  name->End1() = P(0, 0, 5);
  editor::AddMetreToHeights();
  EXPECT_EQ(track->End1().z, M(2));
  EXPECT_EQ(track->End2().z, M(2));
  EXPECT_EQ(triangle->End1().z, M(5));
  EXPECT_EQ(name->End1().z, M(5));
}

TEST_F(GradelineTools, ReversingWithPostsChecksTheFiftyMetreRule) {
  // 104,997 m is 3 m short of a multiple of 50 m and passes; 104,980 m is 20 m short and is
  // refused. A section close to the multiple is thus accepted, not just one exactly on it.
  for (auto [first, refused] : {std::pair{104997000, false}, std::pair{104980000, true}}) {
    s.Clear();
    VsfRecord* k1 = Section(0, first, 0x72C3);
    VsfRecord* kn = Section(500, first + 500000, 0x72C0);
    VsfRecord* g = b.GradeLine({P(0, 0), P(500, 0)}, first)[0];
    g->end1Link = IdOfRecord(k1) | 1;
    g->nameLink = IdOfRecord(k1);
    k1->nameLink = kn->nameLink = IdOfRecord(g);
    b.Join(k1, 1, kn, 0);
    // Two different values, so that their exchange on reversal can be seen: byte 82 ends up with
    // the 20 of byte 83.
    g->Bytes()[82] = 10, g->Bytes()[83] = 20;
    VsfRecord* track = b.Straight(P(0, 2), P(100, 2));
    track->nameLink = IdOfRecord(g), track->value = first + 10000;
    const auto before = Bytes();
    editor::ToolOutcome o = editor::ReverseGradeline(g);
    if (refused) {
      EXPECT_EQ(o.refusal,
                std::string("Jeśli są słupki, pierwsza poprzeczka musi być wielokrotnością 50m."_cp));
      EXPECT_EQ(o.offender, k1);
      EXPECT_EQ(Bytes(), before);
      continue;
    }
    ASSERT_FALSE(o.Refused()) << o.refusal;
    // The two end sections trade chainages, so the range of the gradeline stays the same while its
    // direction turns.
    EXPECT_EQ(k1->value, first + 500000);
    EXPECT_EQ(kn->value, first);
    EXPECT_EQ(g->Bytes()[82], 20);
    EXPECT_EQ(g->End1().x, M(500)) << "the gradeline runs the other way";
    EXPECT_EQ(k1->kind & 1, 0) << "the post side bit turns";
    // A point 10 m after the old start is 490 m after the new one. For the accepted case that is
    // 104,997,000 + 490,000 = 105,487,000 mm, and the minus sign stands for the opposite
    // direction.
    EXPECT_EQ(track->value, -(first + 490000)) << "the track now runs against the chainage";
  }
}

TEST_F(GradelineTools, SortingLinksCrossSectionsByChainageAndDropsOrphans) {
  VsfRecord* g = b.GradeLine({P(0, 0), P(300, 0)})[0];
  VsfRecord* a = Section(0, 0, 0x72C0);
  VsfRecord* c = Section(200, 200000, 0x7200);
  VsfRecord* bb = Section(100, 100000, 0x7200);
  VsfRecord* orphan = Section(150, 150000, 0x7200);
  g->nameLink = IdOfRecord(a);
  for (VsfRecord* k : {a, bb, c}) k->nameLink = IdOfRecord(g);
  orphan->nameLink = 0;
  // The chain is joined in the order 0, 200, 100 m, so sorting has to put bb between a and c and
  // leave c without a neighbour at its second end.
  b.Join(a, 1, c, 0);
  b.Join(c, 1, bb, 0);
  editor::RelinkCrossSections();
  EXPECT_EQ(NeighbourAtEnd(a), bb);
  EXPECT_EQ(NeighbourAtEnd(bb), c);
  EXPECT_EQ(NeighbourAtEnd(c), nullptr);
  // Removal leaves the slot in place with a count of 0, which is what the test reads here.
  EXPECT_EQ(orphan->count, 0) << "a cross section of no gradeline is removed";
}

TEST_F(GradelineTools, RepairMendsTheFirstCommaAndStaleLinks) {
  VsfRecord* half = Section(0, 0, 0x7220);
  SetCurveText(half, "a,Z=1,Z=2");
  VsfRecord* full = Section(10, 10000, 0x7200);
  // These are profile words 3, 4, 6 and 7 of the ten that start at offset 90, four bytes apart.
  // Word 5 at offset 110 is left out, and the repair has to fill it with the 500 on both sides.
  for (int off : {102, 106, 114, 118}) full->SetU16At(off, 500);
  full->word80 = 5;  // names nothing
  const editor::RepairCounts counts = editor::RepairCrossSections();
  // Just the first comma is replaced; it becomes the semicolon without which
  // RecommendedHeightsText passes a section over.
  EXPECT_EQ(GetCurveText(half), "a;Z=1,Z=2");
  EXPECT_EQ(full->I16At(110), 500);
  EXPECT_EQ(full->word80, 0u);
  EXPECT_EQ(counts.names, 1);
  EXPECT_EQ(counts.links, 1);
}

TEST_F(GradelineTools, ResetGivesEveryProfileWordMinus780) {
  VsfRecord* a = Section(0, 0, 0x7200, 10);
  VsfRecord* half = Section(10, 10000, 0x7220, 10);
  // The reset is called on the first section alone and reaches the half form through this joint.
  b.Join(a, 1, half, 0);
  half->SetU32At(88, 77);
  EXPECT_TRUE(editor::ResetProfiles(a));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a->I16At(90 + 4 * i), -780);
  // The profile words are millimetres relative to the axis height: 0.78 m x 8192 = 6389.76 units,
  // so 81,920 - 6389.76 rounds to 75,530.
  EXPECT_EQ(a->End1().z, RoundToInt(M(10) - 6389.76));
  EXPECT_EQ(half->U32At(88), 77u) << "the half form keeps its words";
  // False means that the record given is no cross section.
  EXPECT_FALSE(editor::ResetProfiles(b.Straight(P(0, 0), P(1, 0))));
}

TEST_F(GradelineTools, ABreakWithATwoMetreArcGetsSectionsTwoAndAHalfMetresAway) {
  VsfRecord* g = b.GradeLine({P(0, 0), P(300, 0)})[0];
  VsfRecord* p = Section(50, 50000, 0x7200);
  VsfRecord* z = Section(100, 100000, 0x72A0);  // Z-locked half form
  VsfRecord* n = Section(150, 150000, 0x7200);
  z->SetU32At(104, 8192);  // a tangent of 1 m kept by the half form
  for (VsfRecord* k : {p, z, n}) k->nameLink = IdOfRecord(g);
  b.Join(p, 1, z, 0);
  b.Join(z, 1, n, 0);
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int corrected = -1;
  auto plans = editor::PlanBreakAdditions(corrected);
  EXPECT_EQ(corrected, 0);
  // The tangents of 1 m make the arc run from 99 m to 101 m. One section is planned on each side,
  // 2.5 m from the break at 100 m, and each copies the neighbouring section on its own side.
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_DOUBLE_EQ(plans[0].chainageM, 97.5);
  EXPECT_DOUBLE_EQ(plans[1].chainageM, 102.5);
  EXPECT_EQ(plans[0].copyFrom, p);
  EXPECT_EQ(plans[1].copyFrom, n);
}

TEST_F(GradelineTools, ShiftingRaisesOnlyLowObjectsInTheWindowOnce) {
  const editor::ScreenWindow window{double(M(-100)), double(M(-100)), double(M(100)), double(M(100))};
  VsfRecord* low = b.Straight(P(0, 0, 1.5), P(10, 0, 1.5));
  VsfRecord* high = b.Straight(P(0, 5, 1.6), P(10, 5, 1.6));
  VsfRecord* far = b.Straight(P(500, 0, 0), P(510, 0, 0));
  const int32_t d = M(3);
  // Of the three, just the straight at 1.5 m is raised: 1.6 m is already too high and the far one
  // lies outside the window. At 4.5 m the raised straight is itself over the limit, so a repeated
  // call cannot lift it twice.
  EXPECT_EQ(editor::ShiftObjects(window, d), 1);
  EXPECT_EQ(low->End1().z, M(4.5));
  EXPECT_EQ(high->End1().z, M(1.6));
  EXPECT_EQ(far->End1().z, 0);
  EXPECT_EQ(editor::ShiftObjects(window, d), 0) << "nothing the second time";
}

TEST_F(GradelineTools, ShiftNeedsALockedSectionOnALevelTrack) {
  VsfRecord* t = b.Straight(P(0, 0, 2), P(10, 0, 2));
  VsfRecord* k = Section(5, 0, 0x7280, 5);
  int32_t d = 0;
  EXPECT_EQ(editor::CheckShiftToSection(k, d).refusal, std::string("Przyklej poprzeczkę do toru!"_cp));
  k->baseLink = IdOfRecord(t);
  EXPECT_FALSE(editor::CheckShiftToSection(k, d).Refused());
  // The shift is the section's height less the track's: 5 m - 2 m = 3 m.
  EXPECT_EQ(d, M(3));
  t->End2().z = 0;
  EXPECT_EQ(editor::CheckShiftToSection(k, d).refusal, std::string("Tor musi być poziomy!"_cp));
  // The track is still sloping at this point, so the message expected next also fixes the order of
  // the checks: the Z lock comes before the level track.
  k->kind = 0x7200;
  EXPECT_EQ(editor::CheckShiftToSection(k, d).refusal, std::string("Zaznacz poprzeczkę z blokadą Z!"_cp));
}

TEST_F(GradelineTools, RaisingLeavesObjectsOutsideTheWindow) {
  const editor::ScreenWindow window{double(M(-100)), double(M(-100)), double(M(100)), double(M(100))};
  VsfRecord* k = Section(0, 0, 0x7200, 50);
  VsfRecord* in = b.Straight(P(0, 0, 0), P(10, 0, 0));
  VsfRecord* out = b.Straight(P(500, 0, 0), P(510, 0, 0));
  VsfRecord* pole = s.Allocate(0x8000, 1, false);
  pole->Control1() = P(1, 1, 0);
  // The count of 2 is made up of the near straight and the pole, whose position is read from
  // control point 1.
  EXPECT_EQ(editor::RaiseObjects(k, window), 2);
  EXPECT_EQ(in->End2().z, M(50));
  EXPECT_EQ(out->End2().z, 0);
  EXPECT_EQ(pole->Control1().z, M(50));
  // Started from a straight instead of a cross section the tool answers -1, which cannot be taken
  // for a count.
  EXPECT_EQ(editor::RaiseObjects(in, window), -1);
}

TEST_F(GradelineTools, TheBreakFileHoldsTheLockedSectionsAndTheTerrainFileAll) {
  VsfRecord* a = Section(0, 1000000, 0x7280, 100);
  VsfRecord* mid = Section(10, 1010000, 0x7200, 101);
  VsfRecord* c = Section(20, 1020500, 0x7240, 102);
  b.Join(a, 1, mid, 0);
  b.Join(mid, 1, c, 0);
  a->angle = 0.5f;
  auto text = editor::ProfileBreaksText(a, false);
  ASSERT_TRUE(text);
  // The chainage of 1,000,000 mm is written in metres and the angle of 0.5 rad in degrees, about
  // 28.65.
  EXPECT_EQ(*text, "1000,0,100,0," + editor::ShortestReal(double(0.5f) * 180 / std::acos(-1.0)) + "\r\n");
  // The walk goes forward from the section given: a lies behind mid and is not listed, and c locks
  // XY but not Z.
  EXPECT_EQ(*editor::ProfileBreaksText(mid, false), "");
  EXPECT_EQ(*editor::ProfileBreaksText(mid, true), "") << "no terrain: no lines";
  // A record that is no cross section gives no text at all, which differs from the empty text of a
  // chain without matching sections.
  EXPECT_FALSE(editor::ProfileBreaksText(b.Straight(P(0, 0), P(1, 0)), false));
  EXPECT_EQ(editor::ShortestReal(-0.0), "0");
  // Past the number rule (an angle of 1e30 radians, no number): "0", told to the sink.
  plat::NumberSink sink;
  EXPECT_EQ(editor::ShortestReal(1e30 * 180 / std::acos(-1.0)), "0");
  EXPECT_EQ(editor::ShortestReal(std::nan("")), "0");
  // Both refusals are counted, the oversized number and the NaN; the -0.0 above was written
  // normally and before the sink existed.
  EXPECT_EQ(sink.Refused(), 2);
}

TEST_F(GradelineTools, RecommendedHeightsTakeOnlySemicolonTexts) {
  VsfRecord* a = Section(0, 1000000, 0x7220);
  VsfRecord* bb = Section(10, 1010000, 0x7220);
  VsfRecord* c = Section(20, 1020000, 0x7200);
  b.Join(a, 1, bb, 0);
  b.Join(bb, 1, c, 0);
  SetCurveText(a, "x;Z=101,25");
  SetCurveText(bb, "x,Z=102");
  int count = 0;
  // Started from the last section, yet the height of the first is expected, so the sections before
  // the given one are read as well. The decimal comma of "101,25" comes out as a point.
  auto text = editor::RecommendedHeightsText(c, count);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "1000,101.25\r\n");
  EXPECT_EQ(count, 1);
}

TEST_F(GradelineTools, WgsPointsEveryFiveMetresFromTheNextMultiple) {
  VsfRecord* g = b.GradeLine({P(0, 0), P(100, 0)}, 12345600)[0];
  // Bit 0x80 in the kind marks a track-bound record. The end of the test takes it away again and
  // then gets no text.
  g->kind = 0x7181;
  auto line = editor::WgsPointsText(g, 0, 500000, 300000);
  auto right = editor::WgsPointsText(g, 2, 500000, 300000);
  ASSERT_TRUE(line && right);
  EXPECT_EQ(line->substr(0, 6), "12.35,");
  int lines = 0;
  for (char ch : *line) lines += ch == '\n';
  // The record starts at 12,345.6 m and ends at 12,445.6 m. Multiples of 5 m from 12,350 to 12,445
  // make (12,445 - 12,350) / 5 + 1 = 20 lines.
  EXPECT_EQ(lines, 20) << "12.35 .. 12.445 km";
  // The first point is 12,350 - 12,345.6 = 4.4 m along the line, which runs east from the given
  // origin.
  MapPoint on{500000 + 4.4, 300000};
  PuwgToLatLon(on);
  EXPECT_EQ(line->substr(0, line->find("\r\n")),
            "12.35," + plat::FormatFloat("0.0000000", on.y) + "," + plat::FormatFloat("0.0000000", on.x));
  // The latitude starts after the six characters of "12.35," and takes ten: two digits, the point
  // and seven decimals.
  const double latOn = std::stod(line->substr(6, 10)), latRight = std::stod(right->substr(6, 10));
  EXPECT_LT(latRight, latOn) << "+2 m to the right of a line running east lies south";
  // A point that is no number (an origin far off, a side that reads as none) is left out, never
  // written as "nan" or an empty field.
  for (const auto& [side, east] : {std::pair{0.0, 1e300}, std::pair{std::nan(""), 500000.0}}) {
    auto none = editor::WgsPointsText(g, side, east, 300000);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, "");
  }
  g->kind = 0x7101;
  EXPECT_FALSE(editor::WgsPointsText(g, 0, 0, 0)) << "no track-bound record";
}

TEST_F(GradelineTools, TheParameterFileGivesStretchAndCumulatedErrors) {
  VsfRecord* k = Section(0, 1000000, 0x72C0);
  auto g = b.GradeLine({P(0, 0), P(500, 0), P(600, 0)}, 1000000);
  g[0]->nameLink = IdOfRecord(k);
  g[0]->SetF32At(100, 0.002f);
  g[1]->kind = 0x7181;
  g[1]->value = 1500000;
  std::string caption;
  auto text = editor::GradelineParametersText(g[1], caption);
  ASSERT_TRUE(text);
  // A stretch of 0.002 is +0.200 %, and over 500 m it adds 1 m. With a single row the cumulated
  // columns at the end repeat the three before them.
  EXPECT_EQ(*text,
            "od [km]\tdo [km]\t[km]\t[%]\t[m]\t[km]\t[%]\t[m]\r\n"
            "1\t1.5\t0.5\t+0.200\t+1.000\t0.5\t+0.200\t+1.000\r\n\r\n");
  EXPECT_EQ(caption, "Błąd pomiędzy 1km oraz 1.5km (0.5km) wynosi 1m - oddal poprzeczki XY"_cp);
  g[1]->value = 1000000;  // no length: no stretch and no division
  EXPECT_EQ(*editor::GradelineParametersText(g[1], caption),
            "od [km]\tdo [km]\t[km]\t[%]\t[m]\t[km]\t[%]\t[m]\r\n\r\n");
}

TEST_F(GradelineTools, AfterSaveAndReloadTheMeasuredRecordsStay) {
  Measured m = Build499();
  ASSERT_FALSE(editor::RecalcGradeline(m.g1).Refused());
  testing_support::ScratchDir dir;
  const int32_t length = m.g2->length, value = m.g2->value;
  // The slot number finds the same record in the reloaded store, where pointers into the old one
  // mean nothing.
  const int slot = SlotOf(m.g2);
  ASSERT_TRUE(s.SaveToFile(dir.path() / "m.vsf"));
  BinManager again;
  ASSERT_EQ(again.LoadFromFile(dir.path() / "m.vsf"), VsfLoad::Loaded);
  CurrentStore = &again;
  VsfRecord* g2 = again.SlotAt(slot);
  EXPECT_EQ(int32_t(g2->length), length);
  EXPECT_EQ(int32_t(g2->value), value);
  EXPECT_EQ(GetCurveText(g2), editor::ChainageText(value));
  // The reloaded store is destroyed when the test ends, so the global pointer has to leave it
  // first.
  CurrentStore = &s;
}

TEST(GradelineToolsDamaged, EveryToolEndsOnNonsenseStores) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    BinManager bin;
    const std::string bytes = testing_support::NonsenseStore(seed, 300);
    // A seed whose bytes the loader turns down has nothing to run the tools on and is passed over.
    if (bin.LoadFromBytes(bytes.data(), bytes.size()) != VsfLoad::Loaded) continue;
    CurrentStore = &bin;
    // Wider than any 32-bit coordinate, so the window shuts no record out of the raising.
    const editor::ScreenWindow window{-1e12, -1e12, 1e12, 1e12};
    // Random bytes may already read as NaN at offset 100. Those slots are noted first, so that the
    // check at the end blames the tools just for values they wrote themselves.
    std::set<int> nanBefore;
    for (int n = 1; n < bin.SlotCount(); ++n)
      if (VsfRecord* r = bin.SlotAt(n); r && std::isnan(r->F32At(100))) nanBefore.insert(n);
    for (int n = 1; n < bin.SlotCount(); n += 7) {
      VsfRecord* r = bin.SlotAt(n);
      if (!r || r->count < 1) continue;
      editor::RecalcGradeline(r);
      editor::RelinkToNearest(r);
      editor::AttachGroup(r);
      editor::ReverseGradeline(r);
      // The flag follows the slot number, so both the trial and the changing form of the arc tool
      // are run.
      editor::TwoSidedArc(r, n % 2 == 0);
      int count = 0;
      std::string caption;
      editor::ProfileBreaksText(r, false);
      editor::RecommendedHeightsText(r, count);
      editor::WgsPointsText(r, 2, 500000, 300000);
      editor::GradelineParametersText(r, caption);
      editor::ResetProfiles(r);
      editor::RaiseObjects(r, window);
      int32_t d = 0;
      editor::CheckShiftToSection(r, d);
    }
    int corrected = 0;
    // The tools that work on the whole store come last and meet whatever the calls on single
    // records have left behind.
    editor::PlanBreakAdditions(corrected);
    editor::RepairCrossSections();
    editor::RelinkCrossSections();
    editor::AddMetreToHeights();
    for (int n = 1; n < bin.SlotCount(); ++n)
      if (VsfRecord* r = bin.SlotAt(n); r && IsLevelLine(r) && !nanBefore.count(n)) {
        EXPECT_FALSE(std::isnan(r->F32At(100))) << seed << " slot " << n;
      }
  }
  // The store of the last seed is gone once its loop body ends, so the global pointer must not
  // keep its address.
  CurrentStore = nullptr;
}

TEST_F(GradelineTools, TheTwoSidedArcMarksItsEndsAndMakesTheSegmentReachThem) {
  VsfRecord* g = b.GradeLine({P(0, 0), P(300, 0)})[0];
  VsfRecord* a = Section(0, 0, 0x7280, 0);
  VsfRecord* z = Section(100, 100000, 0x7280, 1);
  VsfRecord* c = Section(200, 200000, 0x7280, 0);
  g->nameLink = IdOfRecord(a);
  for (VsfRecord* k : {a, z, c}) k->nameLink = IdOfRecord(g);
  b.Join(a, 1, z, 0);
  b.Join(z, 1, c, 0);
  VsfRecord* t = b.Straight(P(90, 0), P(110, 0));
  // The arc tool gets from the segment to the gradeline over this link, and from there to the
  // first section. That is why clearing the gradeline's own name link at the end brings the
  // refusal.
  t->nameLink = IdOfRecord(g);
  t->value = 90000;
  z->SetU16At(72, 300);  // 3 km
  bool tooSmall = true;
  editor::ToolOutcome test = editor::TwoSidedArc(t, false, &tooSmall);
  ASSERT_FALSE(test.Refused()) << test.refusal;
  EXPECT_FALSE(tooSmall);
  // The gradients of +-1 % meet at 0.02 rad: tangents of 3 km x 0.02 / 2 = 30 m.
  ASSERT_EQ(test.markers.size(), 2u);
  EXPECT_NEAR(test.markers[0].first.x / 8192.0, 70, 0.05);
  EXPECT_EQ(test.markers[0].second, 0x00FFFFu);
  EXPECT_NEAR(test.markers[1].first.x / 8192.0, 130, 0.05);
  EXPECT_EQ(test.markers[1].second, 0xFFFF00u);
  EXPECT_EQ(t->End1().x, M(90)) << "the test changes no segment";
  editor::TwoSidedArc(t, true);
  EXPECT_NEAR(t->End1().x / 8192.0, 70, 0.05);
  EXPECT_NEAR(t->End2().x / 8192.0, 130, 0.05);
  EXPECT_GT(DecodeDecadeSize(t->radiusCode), 0);

  // All three sections now stand at 0 m, so the gradients on both sides are equal and there is
  // nothing to round off.
  z->Control2().z = 0;  // no break left
  editor::TwoSidedArc(t, false, &tooSmall);
  EXPECT_TRUE(tooSmall);
  g->nameLink = 0;
  EXPECT_EQ(editor::TwoSidedArc(t, false).refusal, std::string("Nie znaleziona poprzeczka Z."_cp));
}

TEST_F(GradelineTools, CrossSectionsFollowTheNearestGradelineRecordUpToALockedOne) {
  auto g = b.GradeLine({P(0, 0), P(100, 0), P(200, 0), P(300, 0)});
  VsfRecord* k1 = Section(50, 50000, 0x7200);
  VsfRecord* k2 = Section(150, 150000, 0x7200);
  VsfRecord* k3 = Section(250, 250000, 0x7240);
  g[0]->nameLink = IdOfRecord(k1);
  // All start on the first record. By position the section at 150 m belongs to the second, and the
  // one at 250 m would belong to the third if it were not locked.
  for (VsfRecord* k : {k1, k2, k3}) k->nameLink = IdOfRecord(g[0]);
  b.Join(k1, 1, k2, 0);
  b.Join(k2, 1, k3, 0);
  editor::RelinkToNearest(g[0]);
  EXPECT_EQ(k1->nameLink, IdOfRecord(g[0]));
  EXPECT_EQ(k2->nameLink, IdOfRecord(g[1]));
  EXPECT_EQ(k3->nameLink, IdOfRecord(g[0])) << "an XY-locked section ends the walk";
}

TEST_F(GradelineTools, HeightsOfAGradelinesSegmentsAreFittedAndMarked) {
  VsfRecord* g = b.GradeLine({P(0, 0), P(300, 0)})[0];
  VsfRecord* a = Section(0, 0, 0x7280, 10);
  VsfRecord* c = Section(300, 300000, 0x7280, 13);
  g->nameLink = IdOfRecord(a);
  a->nameLink = c->nameLink = IdOfRecord(g);
  b.Join(a, 1, c, 0);
  VsfRecord* on = b.Straight(P(100, 0), P(200, 0));
  VsfRecord* other = b.Straight(P(100, 50), P(200, 50));
  on->nameLink = IdOfRecord(g);
  editor::ToolOutcome o = editor::FitHeights(g);
  EXPECT_TRUE(o.groupColours);
  EXPECT_EQ(RecordMark(on), 2);
  EXPECT_EQ(RecordMark(other), 0);
  // From 10 m to 13 m over 300 m is a rise of 1 %, so the segment from 100 m to 200 m gets 11 m
  // and 12 m.
  EXPECT_NEAR(on->End1().z / 8192.0, 11, 0.01);
  EXPECT_NEAR(on->End2().z / 8192.0, 12, 0.01);
  EXPECT_EQ(editor::FitHeights(a).select, g) << "a cross section hands over to its gradeline";
}

TEST_F(GradelineTools, AGradelineFollowsTheMarkedTrackPath) {
  EXPECT_EQ(editor::GradelineFromTrackPath().refusal,
            std::string("Nie znaleziono odcinka z niweletą w grupie"_cp));
  VsfRecord* line = b.DirectionLine(P(-100, 0), P(300, 0));
  VsfRecord* g = b.Parallel(line, 0, P(-50, 0), P(0, 0), 0x7101);
  VsfRecord* t = b.Parallel(line, 0, P(0, 0), P(100, 0));
  // An eighth of a circle of 100 m radius that starts along the straight: 100 + 70.7 = 170.7 east
  // and 100 - 70.7 = 29.3 north.
  VsfRecord* arc = b.Arc(P(100, 0), P(170.7, 29.3), M(100), true);
  b.Join(t, 1, arc, 0);
  // The one marked segment with a name link tells the tool which gradeline to extend; the arc gets
  // its link from the tool.
  t->nameLink = IdOfRecord(g);
  SetRecordMark(t, 2);
  SetRecordMark(arc, 2);
  editor::ToolOutcome o = editor::GradelineFromTrackPath();
  ASSERT_FALSE(o.Refused()) << o.refusal;
  // The gradeline and the marked straight lie on the same direction line, so g is lengthened and
  // just the arc needs a new record.
  EXPECT_EQ(o.caption, "Dodano odcinków: 1"_cp);
  EXPECT_EQ(g->End2().x, t->End2().x) << "the straight continues the gradeline's straight";
  VsfRecord* n = NeighbourAtEnd(g);
  ASSERT_TRUE(IsLevelLine(n));
  EXPECT_EQ(n->kind & 7, 2) << "an arc record for the arc";
  EXPECT_EQ(n->End2().x, arc->End2().x);
  EXPECT_EQ(arc->nameLink, IdOfRecord(n));
  EXPECT_EQ(RecordMark(t), 0);
  VsfRecord* other = b.Straight(P(0, 50), P(10, 50));
  other->nameLink = IdOfRecord(g);
  SetRecordMark(other, 2);
  // The successful run took the mark off, so it is set again. Two marked segments now carry a name
  // link, and the tool cannot tell where to begin.
  SetRecordMark(t, 2);
  EXPECT_EQ(editor::GradelineFromTrackPath().refusal,
            std::string("Więcej niż jeden odcinek w grupie ma przypisaną niweletę"_cp));
}

// Through a turnout the gradeline follows the marked path: entered at the common end it takes the
// branch when only the branch goes on marked; entered through the branch end it walks the branch
// back to the common end. Either way the turnout's second slot is what the gradeline copies.
TEST_F(GradelineTools, AGradelineTakesATurnoutsBranchWhereThePathGoes) {
  for (const bool fromBranchEnd : {false, true}) {
    SCOPED_TRACE(fromBranchEnd ? "entered through the branch end" : "entered at the common end");
    BinManager fresh;
    StoreBuilder fb{fresh};
    VsfRecord* turnout = fb.Turnout(1, P(100, 0), 0, true);
    // A turnout takes two neighbouring slots, and the second holds the branch.
    VsfRecord* branch = turnout->Next();
    VsfRecord *t = nullptr, *g = nullptr, *after = nullptr, *aside = nullptr;
    if (!fromBranchEnd) {
      VsfRecord* line = fb.DirectionLine(P(-100, 0), P(300, 0));
      g = fb.Parallel(line, 0, P(-50, 0), P(0, 0), 0x7101);
      t = fb.Parallel(line, 0, P(0, 0), P(100, 0));
      // The builder numbers the turnout's ends: 0 is the common end, 1 the main track's and 3 the
      // branch's.
      fb.Join(t, 1, turnout, 0);
      // The main track goes on unmarked, the branch marked.
      aside = fb.Straight(turnout->End2(), MakePoint(turnout->End2().x + M(50), turnout->End2().y, 0));
      fb.Join(turnout, 1, aside, 0);
      const StorePoint e = branch->End2();
      after = fb.Straight(e, MakePoint(e.x + M(40), e.y - M(10), 0));
      fb.Join(turnout, 3, after, 0);
    } else {
      // The path comes onto the branch end from beyond it and leaves at the common end.
      const StorePoint e = branch->End2();
      const double dx = Dx(e, branch->Control2()), dy = Dy(e, branch->Control2()), len = std::hypot(dx, dy);
      // Gives a point m metres beyond the branch end, on the line through the branch's last
      // control point and its end, so that the incoming straight meets the branch without a kink.
      auto ahead = [&](double m) {
        return MakePoint(e.x + int32_t(dx / len * M(m)), e.y + int32_t(dy / len * M(m)), 0);
      };
      VsfRecord* line = fb.DirectionLine(ahead(300), ahead(-10));
      g = fb.Parallel(line, 0, ahead(150), ahead(100), 0x7101);
      t = fb.Parallel(line, 0, ahead(100), e);
      fb.Join(t, 1, turnout, 3);
      after = fb.Straight(P(50, 0), P(100, 0));
      // This straight is drawn towards the turnout and joined by its second end, so the path
      // leaving the common end runs along it backwards.
      fb.Join(after, 1, turnout, 0);
    }
    t->nameLink = IdOfRecord(g);
    // Both slots of the turnout are marked, but the straight on the main track is not; the marks
    // are what sends the path into the branch.
    for (VsfRecord* r : {t, turnout, branch, after}) SetRecordMark(r, 2);
    editor::ToolOutcome o = editor::GradelineFromTrackPath();
    ASSERT_FALSE(o.Refused()) << o.refusal;
    EXPECT_EQ(o.caption, "Dodano odcinków: 2"_cp) << "the branch's arc and the straight after it";
    VsfRecord* arc = NeighbourAtEnd(g);
    ASSERT_TRUE(IsLevelLine(arc));
    // An arc record (walked backwards the branch's right-hand arc turns left).
    EXPECT_EQ(arc->kind & 7, fromBranchEnd ? (branch->kind & 7) ^ 1 : branch->kind & 7);
    EXPECT_EQ(arc->End1().x, t->End2().x);
    // Walked back from the branch end, the arc finishes where the branch starts, so the end to
    // compare changes with the direction.
    EXPECT_EQ(arc->End2().x, fromBranchEnd ? branch->End1().x : branch->End2().x);
    EXPECT_EQ(arc->End2().y, fromBranchEnd ? branch->End1().y : branch->End2().y);
    EXPECT_EQ(branch->nameLink, IdOfRecord(arc));
    VsfRecord* last = NeighbourAtEnd(arc);
    ASSERT_TRUE(IsLevelLine(last));
    EXPECT_EQ(after->nameLink, IdOfRecord(last));
    EXPECT_EQ(RecordMark(turnout), 0);
    EXPECT_EQ(RecordMark(branch), 0);
    if (aside) {
      EXPECT_EQ(aside->nameLink, 0u) << "the unmarked main track is left alone";
    }
  }
}

TEST_F(GradelineTools, SectionsBetweenBreaksTakeTheProfileHeightAfterMeasuring) {
  Measured m = Build499();
  m.s->Control2().z = M(10);
  m.e->Control2().z = M(20);
  VsfRecord* mid = Section(250, 1250000, 0x7200, 3);
  mid->End1().z = M(3.5);
  mid->nameLink = IdOfRecord(m.g2);
  // These two joints put the new section between the two that Build499 had joined directly.
  b.Join(m.s, 1, mid, 0);
  b.Join(mid, 1, m.e, 0);
  ASSERT_FALSE(editor::RecalcGradeline(m.g1).Refused());
  StorePoint expected = mid->Control2();
  // The expected height is worked out from the chainage the section has after measuring, so this
  // has to follow the call above.
  ASSERT_TRUE(CrossSectionAtChainage(NameRecordOf(mid), mid->value, expected, nullptr, nullptr, 1));
  EXPECT_EQ(mid->Control2().z, expected.z);
  // The section is halfway between axis heights of 10 m and 20 m, hence 15 m; the metre of stretch
  // shifts this by about 0.01 m at most.
  EXPECT_NEAR(mid->Control2().z / 8192.0, 15, 0.05);
  // Its first end stood 0.5 m above the axis before the move and must still do so: the whole
  // section is moved, not just the point on the axis.
  EXPECT_EQ(mid->End1().z - mid->Control2().z, M(3.5) - M(3)) << "the section keeps its shape";
}
