#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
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
