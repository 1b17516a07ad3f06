#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct Reshape : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  uint32_t saved = OptionWords[0];
  ~Reshape() override { OptionWords[0] = saved; }
};

}  // namespace

TEST_F(Reshape, RecomputeTurnsAnyLineIntoAStraight) {
  VsfRecord* arc = b.Arc(MakePoint(0, 0, 0), MakePoint(M(30), M(10), M(3)), M(100), true);
  arc->end1Byte = 12, arc->end2Byte = -7;
  OptionWords[0] |= 1u << 13;
  RecomputeSegment(arc);
  EXPECT_EQ(arc->kind & 7, 1);
  EXPECT_EQ(arc->end1Byte, 0);
  EXPECT_EQ(arc->end2Byte, 0);
  EXPECT_EQ(arc->Control1(), MakePoint(M(10), RoundToInt(M(10) / 3.0), M(1)));
  EXPECT_EQ(arc->Control2(), MakePoint(M(20), RoundToInt(M(20) / 3.0), M(2)));
  EXPECT_EQ(arc->length, EllipsoidDistance(arc->End1(), arc->End2()));
  // Without the option the cant stays.
  OptionWords[0] &= ~(1u << 13);
  VsfRecord* other = b.Arc(MakePoint(0, 0), MakePoint(M(30), M(10)), M(100), true);
  other->end1Byte = 12;
  RecomputeSegment(other);
  EXPECT_EQ(other->end1Byte, 12);
}

// The control points at the thirds, rounded half up as RoundToInt rounds, wherever the ends lie:
// negative sums and sums that leave a third or two thirds, up to the ends of the coordinate range.
TEST_F(Reshape, RecomputeRoundsTheThirdsHalfUp) {
  const int32_t values[] = {0, 1, 2, -1, -2, -3, 4, -5, 8191, -8191, 1000003, -1000003, INT32_MAX, INT32_MIN};
  auto third = [](int32_t a, int32_t b) { return RoundToInt((2.0 * a + double(b)) / 3); };
  for (int32_t a : values)
    for (int32_t c : values) {
      SCOPED_TRACE(std::to_string(a) + " " + std::to_string(c));
      VsfRecord* line = b.Straight(MakePoint(a, c, a), MakePoint(c, a, -1));
      line->End1() = MakePoint(a, c, a), line->End2() = MakePoint(c, a, -1);
      RecomputeSegment(line);
      EXPECT_EQ(line->Control1(), MakePoint(third(a, c), third(c, a), third(a, -1)));
      EXPECT_EQ(line->Control2(), MakePoint(third(c, a), third(a, c), third(-1, a)));
    }
}

TEST_F(Reshape, RecomputeWithAVerticalCurveAndForTrams) {
  VsfRecord* line = b.Straight(MakePoint(0, 0), MakePoint(M(50), 0));
  EncodeDecadeSize(line->radiusCode, 100);  // 100 m
  RecomputeSegment(line);
  const double m = std::tan(std::asin(0.25) / 2) * 100 * 4 / 3;  // about 16.94 m
  EXPECT_NEAR(line->Control1().x / 8192.0, m, 1e-3);
  EXPECT_NEAR((M(50) - line->Control2().x) / 8192.0, m, 1e-3);
  VsfRecord* tram = b.Straight(MakePoint(0, 0), MakePoint(M(50), 0), 0x4801);
  tram->Control1() = MakePoint(5, 5, 5);
  RecomputeSegment(tram);
  EXPECT_EQ(tram->Control1(), MakePoint(5, 5, 5));
}

TEST_F(Reshape, RecomputeKeepsLinesOnTheirBase) {
  VsfRecord* dir = b.DirectionLine(MakePoint(0, M(-50)), MakePoint(M(400), M(-50)));
  VsfRecord* t = b.Parallel(dir, M(4), P(10, 0), P(90, 0));
  t->End1() = P(10, 7), t->End2() = P(90, -3);  // dragged off its parallel
  RecomputeSegment(t);
  EXPECT_EQ(t->End1().y, M(-46));
  EXPECT_EQ(t->End2().y, M(-46));
  EXPECT_EQ(t->End1().x, M(10));
  // A text with "*" tries grid points along the line and keeps the nearest: end 1 itself when
  // one of them falls back onto it, as it does on a line parallel to an axis.
  SetCurveText(t, "tor*");
  t->End1() = P(999, -40);
  RecomputeSegment(t);
  EXPECT_EQ(t->End1(), P(999, -46));
  EXPECT_EQ(t->End1().y, M(-46));
}

TEST_F(Reshape, ReshapeArcsBetweenNeighbours) {
  // A lone arc without a requested radius keeps its offset and rebuilds its handles.
  VsfRecord* arc = b.Arc(MakePoint(M(100), 0), MakePoint(0, M(100)), M(100), true);
  StorePoint c1 = arc->Control1(), c2 = arc->Control2();
  ASSERT_TRUE(ReshapeSegment(arc, 0));
  EXPECT_EQ(arc->offset, M(100));
  EXPECT_LE(std::abs(arc->Control1().x - c1.x) + std::abs(arc->Control1().y - c1.y), 2);
  EXPECT_LE(std::abs(arc->Control2().x - c2.x) + std::abs(arc->Control2().y - c2.y), 2);
  EXPECT_EQ(arc->kind & 1, 0) << "a left-hand curve";
  // Coincident ends: false and nothing changes.
  VsfRecord* dot = b.Arc(MakePoint(5, 5), MakePoint(5, 5), 100, true);
  VsfRecord before = *dot;
  EXPECT_FALSE(ReshapeSegment(dot, 0));
  EXPECT_EQ(std::memcmp(&before, dot, sizeof before), 0);
  // An arc between two straights meets them tangentially.
  VsfRecord* s1 = b.Straight(P(-50, 0), P(0, 0));
  VsfRecord* bend = b.Arc(P(0, 0), P(50, 50), M(50), true);
  VsfRecord* s2 = b.Straight(P(50, 50), P(50, 100));
  b.Chain({s1, bend, s2});
  bend->offset = 0;
  bend->kind = 0x4006;  // a transition without parameters is fitted from its neighbours too
  ASSERT_TRUE(ReshapeSegment(bend, 0));
  EXPECT_NEAR(ArcOfSegment(bend), std::numbers::pi / 2, 1e-3);
  EXPECT_NEAR(bend->offset / 8192.0, 50, 0.01);
  // Kinds it does not handle.
  EXPECT_FALSE(ReshapeSegment(b.Turnout(4, P(0, 0), 0, false), 0));
  EXPECT_FALSE(ReshapeSegment(s.Allocate(0x7200, 1, false), 0));
}

TEST_F(Reshape, StraightFromATurntable) {
  VsfRecord* table = s.Allocate(0xA400, 1, false);
  table->Control1() = P(100, 100);
  table->SetF32At(100, 12.0f);
  VsfRecord* track = b.Straight(P(100, 100), P(100, 200));
  track->end1Link = IdOfRecord(table);
  ASSERT_TRUE(ReshapeSegment(track, 0));
  EXPECT_EQ(track->End1(), P(100, 112));
}

TEST_F(Reshape, TurnoutSideAndDirectionLines) {
  VsfRecord* left = b.Turnout(4, P(0, 0), 0, false);
  VsfRecord* right = b.Turnout(4, P(0, 0), 0, true);
  EXPECT_GT(TurnoutSideOf(left), 0);
  EXPECT_LT(TurnoutSideOf(right), 0);
  EXPECT_EQ(TurnoutSideOf(b.Turnout(4, P(0, 0), 0, false, 0x50)), 0) << "a road junction";
  // Neighbours both curved: only the track record is set parallel.
  VsfRecord* a1 = b.Arc(P(-40, 10), P(0, 0), M(100), false);
  VsfRecord* t = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* a2 = b.Arc(P(100, 0), P(140, 10), M(100), true);
  b.Chain({a1, t, a2});
  VsfRecord* line = b.DirectionLine(P(0, 5), P(1, 5));
  EXPECT_EQ(FitDirectionLineToTrack(line, t), 1);
  EXPECT_EQ(line->End1(), P(-10, 0));
  EXPECT_EQ(line->End2(), P(110, 0));
  EXPECT_EQ(t->baseLink, IdOfRecord(line));
  EXPECT_TRUE(line->kind & 0x80);
  // A straight run of three.
  VsfRecord* u1 = b.Straight(P(0, 20), P(50, 20));
  VsfRecord* u2 = b.Straight(P(50, 20), P(100, 20));
  VsfRecord* u3 = b.Straight(P(100, 20), P(150, 20));
  b.Chain({u1, u2, u3});
  VsfRecord* line2 = b.DirectionLine(P(0, 5), P(1, 5));
  EXPECT_EQ(FitDirectionLineToTrack(line2, u2), 3);
  EXPECT_EQ(line2->End1(), P(-10, 20));
  EXPECT_EQ(FitDirectionLineToTrack(t, u2), 0) << "not a direction line";
}
