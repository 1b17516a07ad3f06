#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/Random.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Terrain.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct Gradelines : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  // A cross section at a chainage (m) with a height (m); marked: a profile break point.
  VsfRecord* Section(double chainage, double height, bool marked = true, int16_t radiusTens = 0) {
    VsfRecord* x = s.Allocate(marked ? 0x7280 : 0x7200, 1, false);
    x->value = int32_t(chainage * 1000);
    x->Control2() = P(chainage, 0, height);
    x->End1() = P(chainage, 3, height + 0.5);
    x->End2() = P(chainage, -4, height - 1);
    x->SetU16At(72, uint16_t(radiusTens));
    return x;
  }
};

}  // namespace

TEST_F(Gradelines, PointsAndChainagesAlongStraights) {
  auto g = b.GradeLine({P(0, 0), P(100, 0), P(200, 0), P(300, 0)}, 1000);
  struct Case {
    int32_t chainage;
    int segment;  // -1: none
    double x;
  } cases[] = {{1000, 0, 0},     {101000, 1, 100}, {100999, 0, 99.999}, {101001, 1, 100.001},
               {301000, 2, 300}, {301001, -1, 0},  {999, -1, 0}};
  for (const Case& c : cases) {
    StorePoint p = MakePoint(0, 0, 0);
    double dir = 9;
    VsfRecord* got = PointAtChainage(g[1], c.chainage, p, dir);
    EXPECT_EQ(got, c.segment < 0 ? nullptr : g[c.segment]) << c.chainage;
    if (got) {
      EXPECT_NEAR(p.x / 8192.0, c.x, 0.001);
      EXPECT_EQ(dir, 0);
    }
  }
  VsfRecord* found = nullptr;
  EXPECT_EQ(ChainageAtPoint(g[0], P(150, 2), &found), 151000);
  EXPECT_EQ(found, g[1]);
  EXPECT_EQ(ChainageAtPoint(g[0], P(-5, 0)), 1000 - 5000) << "behind end 1 of the first";
  EXPECT_EQ(ChainageAtPoint(b.Straight(P(0, 0), P(10, 0)), P(5, 0)), -1) << "not a grade line";
}

TEST_F(Gradelines, PointsAndChainagesAlongAnArc) {
  VsfRecord* arc = b.Arc(MakePoint(M(100), 0), MakePoint(0, M(100)), M(100), true, 0x7102);
  arc->value = 0;
  const double quarter = 100 * std::acos(-1.0) / 2 * 1000;  // mm along the arc's centre line
  ASSERT_NEAR(arc->length * 0.1220703125, quarter, 1);
  StorePoint p = MakePoint(0, 0, 0);
  double dir = 0;
  ASSERT_EQ(PointAtChainage(arc, int32_t(quarter / 2), p, dir), arc);
  EXPECT_NEAR(p.x / 8192.0, 100 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(p.y / 8192.0, 100 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(dir, 3 * std::acos(-1.0) / 4, 1e-4);
  EXPECT_NEAR(ChainageAtPoint(arc, p), quarter / 2, 2);
}

TEST_F(Gradelines, ProfileHeightsBetweenBreakPoints) {
  auto g = b.GradeLine({P(0, 0), P(300, 0)});
  VsfRecord* a = Section(0, 0);
  VsfRecord* mid = Section(50, 7, false);  // not a break point: passed over
  VsfRecord* c = Section(100, 2);
  VsfRecord* d = Section(200, 2);
  b.Chain({a, mid, c, d});
  g[0]->nameLink = IdOfRecord(mid);
  struct Case {
    double chainage, height;
  } cases[] = {{0, 0}, {50, 1}, {99, 1.98}, {150, 2}, {250, 2}, {200, 2}};
  for (const Case& k : cases) {
    StorePoint p = P(k.chainage, 0, -99);
    VsfRecord *ra = nullptr, *rb = nullptr;
    ASSERT_TRUE(CrossSectionAtChainage(g[0], int32_t(k.chainage * 1000), p, &ra, &rb, 1)) << k.chainage;
    EXPECT_NEAR(p.z / 8192.0, k.height, 0.001) << k.chainage;
  }
  // The second point follows the slope.
  StorePoint p = P(50, 0), q = P(50, 10);
  ASSERT_TRUE(CrossSectionAtChainage(g[0], 50000, p, nullptr, nullptr, 1, &q));
  EXPECT_NEAR((q.z - p.z) / 8192.0, 10 * 0.02, 0.001);
  EXPECT_FALSE(CrossSectionAtChainage(g[0], -1, p, nullptr, nullptr, 1));
  // Two break points at one chainage share no span: the height is that of the one the chainage
  // stands on (the later in the chain), with no division by their zero span.
  VsfRecord* twin = Section(200, 9);
  b.Chain({d, twin});
  p = P(210, 0);
  ASSERT_TRUE(CrossSectionAtChainage(g[0], 200000, p, nullptr, nullptr, 1));
  EXPECT_NEAR(p.z / 8192.0, 9, 0.001);
  // A name link that names no cross section is cleared.
  g[0]->nameLink = IdOfRecord(g[0]);
  EXPECT_FALSE(CrossSectionAtChainage(g[0], 1000, p, nullptr, nullptr, 1));
  EXPECT_EQ(g[0]->nameLink, 0u);
}

TEST_F(Gradelines, VerticalCurvesAtBreakPoints) {
  auto g = b.GradeLine({P(0, 0), P(300, 0)});
  VsfRecord* a = Section(0, 0);
  VsfRecord* crest = Section(100, 2, true, 100);  // a crest of radius 1000 m
  VsfRecord* c = Section(200, 0);
  b.Chain({a, crest, c});
  g[0]->nameLink = IdOfRecord(a);
  int32_t tangent = 0, centre = 0;
  ASSERT_TRUE(VerticalCurveAt(crest, tangent, centre));
  const double u = 2 * std::asin(0.02);  // the gradients are slope lengths over 100 m
  EXPECT_NEAR(tangent / 8192.0, 1000 * u / 2, 0.01);
  EXPECT_LT(centre, crest->Control2().z.Get()) << "the centre of a crest lies below it";
  // Heights on the curve, on either side of the break point, lie below both gradients.
  for (double s : {-15.0, -5.0, 5.0, 15.0}) {
    StorePoint p = P(100 + s, 0);
    ASSERT_TRUE(CrossSectionAtChainage(g[0], int32_t((100 + s) * 1000), p, nullptr, nullptr, 1));
    const double line = 2 - std::fabs(s) * 0.02;
    const double drop = (tangent / 8192.0 - std::fabs(s)) * (tangent / 8192.0 - std::fabs(s)) / 2000;
    EXPECT_NEAR(p.z / 8192.0, line - drop, 0.01) << s;
  }
  // A radius whose tangent would pass three quarters of a span is cut to fit.
  VsfRecord* tight = Section(100, 2, true, 30000);
  VsfRecord* a2 = Section(0, 0);
  VsfRecord* c2 = Section(200, 0);
  b.Chain({a2, tight, c2});
  ASSERT_TRUE(VerticalCurveAt(tight, tangent, centre));
  EXPECT_EQ(tight->I16At(72), int16_t(std::floor(0.1 * 100 / u)));
  // Without a neighbour there is no curve.
  EXPECT_FALSE(VerticalCurveAt(Section(500, 1), tangent, centre));
}

TEST_F(Gradelines, CrossSectionValuesAndChordHeights) {
  VsfRecord* x = Section(10, 1);
  x->SetU16At(88, 1500), x->SetU16At(90, uint16_t(-200));
  x->SetU16At(108, 2500), x->SetU16At(110, 300);
  double off[13], h[13];
  EXPECT_EQ(CrossSectionValues(x, off, h, 12), 0);
  ASSERT_EQ(CrossSectionValues(x, off, h, 13), 13);
  EXPECT_NEAR(off[0], -3, 1e-9);
  EXPECT_NEAR(h[0], 0.5, 1e-9);
  EXPECT_NEAR(off[1], -1.5, 1e-9);
  EXPECT_NEAR(h[1], -0.2, 1e-9);
  EXPECT_EQ(h[6], -0.78);
  EXPECT_NEAR(off[7], 2.5, 1e-9);
  EXPECT_NEAR(off[12], 4, 1e-9);
  EXPECT_NEAR(h[12], -1, 1e-9);
  VsfRecord* level = b.Straight(P(0, 0, 5), P(10, 0, 5));
  EXPECT_EQ(HeightOnSegmentAt(level, P(300, 40)), M(5));
  VsfRecord* slope = b.Straight(P(0, 0, 0), P(10, 0, 1));
  EXPECT_EQ(HeightOnSegmentAt(slope, P(4, 3)), M(0.4));
  VsfRecord* dot = b.Straight(P(1, 1, 2), P(1, 1, 3));
  EXPECT_EQ(HeightOnSegmentAt(dot, P(4, 3)), M(2));
}

TEST_F(Gradelines, PlacingAndMovingCrossSections) {
  plat::SeedRandom(7);
  auto g = b.GradeLine({P(0, 0, 10), P(100, 0, 10)});
  VsfRecord* a = Section(0, 10);
  VsfRecord* c = Section(100, 12);
  b.Chain({a, c});
  g[0]->nameLink = IdOfRecord(a);
  VsfRecord* x = s.Allocate(0x7200, 1, false);  // unmarked: its height comes from the profile
  x->nameLink = IdOfRecord(g[0]);
  x->Control1() = P(40, 20, 0);
  x->Control2() = P(40, 0, 0);
  x->End1() = P(40, 0.5, 0), x->End2() = P(40, -0.5, 0);
  ASSERT_TRUE(PlaceCrossSection(x));
  EXPECT_EQ(x->value, 40000);
  EXPECT_EQ(x->Control2().x, M(40));
  EXPECT_EQ(x->Control2().y, 0);
  EXPECT_NEAR(x->Control2().z / 8192.0, 10.8, 0.001);
  EXPECT_NEAR(x->angle, -std::acos(-1.0) / 2, 1e-6);  // across the line, pointing right
  // Ends less than 2 m apart: the smaller side (the second of two equal ones) is spread to 2 m.
  EXPECT_EQ(x->End1().y, M(0.5));
  EXPECT_EQ(x->End2().y, -M(2));
  // The default reference point lies left, (0 + 3) * 0.1 m from the centre for a grade line of no
  // width, plus up to 0.2 m of spread.
  EXPECT_EQ(x->Control1().x, M(40));
  EXPECT_GE(x->Control1().y, RoundToInt(3 * 819.2));
  EXPECT_LE(x->Control1().y, RoundToInt(3 * 819.2) + 1636);
  // A hand-placed reference within 820 units of every default the spread can give is kept.
  const StorePoint kept =
      MakePoint(x->Control1().x + 500, RoundToInt(3 * 819.2) + 818, x->Control2().z - 411);
  x->Control1() = kept;
  PlaceCrossSection(x);
  EXPECT_EQ(x->Control1().x, kept.x);
  EXPECT_EQ(x->Control1().y, kept.y);
  EXPECT_EQ(x->Control1().z, kept.z);
  // Point moves: index 2 changes nothing, indices past 4 are refused, an end slides onto the line.
  VsfRecord before = *x;
  EXPECT_TRUE(MoveCrossSectionPoint(x, 2, 1, 1));
  EXPECT_EQ(std::memcmp(&before, x, sizeof before), 0);
  EXPECT_FALSE(MoveCrossSectionPoint(x, 5, 1, 1));
  ASSERT_TRUE(MoveCrossSectionPoint(x, 3, M(45), M(-6)));
  EXPECT_EQ(x->End2().x, M(40));
  EXPECT_EQ(x->End2().y, M(-6));
}

TEST_F(Gradelines, LinkRepairAndStitches) {
  // The profile's first grade line is g[1]: an unmarked first record is not stepped onto.
  auto g = b.GradeLine({P(0, 0), P(100, 0), P(200, 0), P(300, 0)});
  VsfRecord* a = Section(0, 0);
  VsfRecord* c = Section(100, 1);
  b.Chain({a, c});
  g[1]->nameLink = IdOfRecord(a);
  a->nameLink = IdOfRecord(g[1]);
  g[2]->nameLink = IdOfRecord(c);
  EXPECT_TRUE(RepairLevelLineLink(g[2]));
  a->nameLink = 0;
  EXPECT_FALSE(RepairLevelLineLink(g[2]));
  EXPECT_EQ(g[2]->nameLink, IdOfRecord(a)) << "takes the first grade line's cross section";
  // A stitch between two lines: the nearer ends, and the records passed from there.
  VsfRecord* other = b.Straight(P(210, 5), P(260, 5), 0x7101);
  VsfRecord* st = s.Allocate(0x7300, 1, false);
  st->nameLink = IdOfRecord(g[0]);
  st->baseLink = IdOfRecord(other);
  st->word80 = 20;
  ASSERT_TRUE(FitLevelLineStitch(st));
  EXPECT_EQ(st->nameLink, IdOfRecord(g[0]) | 1);
  EXPECT_EQ(st->baseLink, IdOfRecord(other));
  EXPECT_EQ(st->End1(), other->End1());
  EXPECT_EQ(st->Control1(), g[0]->End2());
  EXPECT_EQ(st->word80, 2u) << "the chain beyond g[0]'s end 2 holds two records";
  EXPECT_EQ(st->U32At(88), IdOfRecord(g[1]));
}

TEST_F(Gradelines, SegmentHeightsFromTheProfileOrTheTerrain) {
  auto g = b.GradeLine({P(0, 0), P(300, 0)});
  VsfRecord* a = Section(0, 0);
  VsfRecord* c = Section(200, 4);
  b.Chain({a, c});
  g[0]->nameLink = IdOfRecord(a);
  VsfRecord* track = b.Straight(P(50, 0, 9), P(150, 0, 9));
  track->nameLink = IdOfRecord(g[0]);
  ASSERT_TRUE(RecomputeSegmentHeights(track));
  EXPECT_NEAR(track->End1().z / 8192.0, 1, 0.001);
  EXPECT_NEAR(track->End2().z / 8192.0, 3, 0.001);
  EXPECT_NEAR(track->Control1().z / 8192.0, 1 + 100.0 / 3 * 0.02, 0.002);
  EXPECT_EQ(track->value, 50000);
  EXPECT_EQ(track->kind & 0x20, 0) << "an even grade";
  // Without a grade line: the terrain under the ends, plus the rail height of its surface record.
  VsfRecord* t = s.Allocate(0x3000, 1, false);
  t->Control1() = P(-100, -100, 5), t->Control2() = P(500, -100, 5), t->End2() = P(-100, 500, 5);
  UpdateTriangleCentre(t);
  VsfRecord* surface = s.Allocate(0x2040, 1, false);
  surface->SetU16At(30, 500);
  VsfRecord* road = b.Straight(P(10, 10, 0), P(20, 10, 0), 0x5001);
  road->word88 = IdOfRecord(surface);
  RecomputeSegmentHeights(road);
  EXPECT_EQ(road->End1().z, M(5.5));
  EXPECT_EQ(road->End2().z, M(5.5));
}
