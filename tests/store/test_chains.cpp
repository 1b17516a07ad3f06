#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Links.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::StoreBuilder;

namespace {

using testing_support::kPi;

struct Chains : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  store::EditorState state;
  Chains() { CurrentEditorState = &state; }
  ~Chains() override { CurrentEditorState = nullptr; }
  // n straights of 100 m along x from the origin, chained.
  std::vector<VsfRecord*> Row(int n, uint16_t kind = 0x4001) {
    std::vector<VsfRecord*> rs;
    for (int i = 0; i < n; ++i)
      rs.push_back(b.Straight(MakePoint(M(100 * i), 0), MakePoint(M(100 * (i + 1)), 0), kind));
    b.Chain(rs);
    return rs;
  }
};

}  // namespace

TEST_F(Chains, NearestWalksTowardsTheNearerEnd) {
  auto rs = Row(5);
  struct Case {
    int start;
    double x, y;
    int expected;
  } cases[] = {
      {0, 350, 2, 3}, {4, 150, -3, 1}, {2, 250, 0, 2}, {0, -30, 0, 0}, {0, 720, 5, 4}, {2, 200, 40, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestOnSegment(rs[c.start], MakePoint(M(c.x), M(c.y)), nullptr, false), rs[c.expected])
        << c.start << " -> " << c.x;
  }
  EXPECT_EQ(NearestOnSegment(nullptr, MakePoint(0, 0), nullptr, false), nullptr);
}

TEST_F(Chains, NearestStopsAtLoopsAndGivesUpAfter500Steps) {
  // Two records linked to each other at both ends: the walk turns back and stops.
  VsfRecord* a = b.Straight(MakePoint(0, 0), MakePoint(M(100), 0));
  VsfRecord* c = b.Straight(MakePoint(M(100), 0), MakePoint(M(200), 0));
  b.Join(a, 1, c, 0);
  c->end2Link = IdOfRecord(a) + 0;
  EXPECT_EQ(NearestOnSegment(a, MakePoint(M(500), 0), nullptr, false), c);
  auto rs = Row(600);
  EXPECT_EQ(NearestOnSegment(rs[0], MakePoint(M(59990), 0), nullptr, false), nullptr);
  EXPECT_EQ(NearestOnSegment(rs[0], MakePoint(M(45010), 0), nullptr, false), rs[450]);
}

TEST_F(Chains, ChainageOfTheNearestGradeLine) {
  // Grade lines of 100 m whose value words hold the chainage at end 1 (mm).
  auto rs =
      b.GradeLine({MakePoint(0, 0), MakePoint(M(100), 0), MakePoint(M(200), 0), MakePoint(M(300), 0)}, 1000);
  struct Case {
    double x;
    int expected;
    int32_t chainage;
  } cases[] = {{150, 1, 101000}, {250, 2, 201000}, {60, 0, 1000}};
  for (const Case& c : cases) {
    int32_t chainage = -7;
    EXPECT_EQ(NearestOnSegment(rs[0], MakePoint(M(c.x), M(1)), &chainage, false), rs[c.expected]);
    EXPECT_EQ(chainage, c.chainage) << c.x;
  }
}

TEST_F(Chains, ProjectionOntoStraightsAndArcs) {
  VsfRecord* line = b.Straight(MakePoint(0, 0, 0), MakePoint(81920, 0, 8192));
  StorePoint p = MakePoint(40960, 500, 0);
  double dir = 9;
  bool heightSet = false;
  ASSERT_EQ(ProjectOntoSegment(line, p, &dir, false, &heightSet), 0);
  EXPECT_EQ(p, MakePoint(40960, 0, 4096));
  EXPECT_EQ(dir, 0);
  EXPECT_TRUE(heightSet);
  // A vertical curve on the segment leaves the height to the profile.
  line->radiusCode = 140;
  heightSet = false;
  p = MakePoint(40960, 500, 0);
  ProjectOntoSegment(line, p, &dir, false, &heightSet);
  EXPECT_FALSE(heightSet);

  VsfRecord* arc = b.Arc(MakePoint(81920, 0), MakePoint(0, 81920), 81920, true);
  p = MakePoint(100000, 100000, 0);
  ASSERT_EQ(ProjectOntoSegment(arc, p, &dir, false, &heightSet), 0);
  EXPECT_EQ(p, MakePoint(57926, 57926, 0));
  EXPECT_NEAR(dir, 3 * kPi / 4, 1e-12);
  EXPECT_EQ(state.markerPoints[2], MakePoint(0, 0, 0));
  // The height along an arc runs with the angle swept from end 1.
  arc->End2().z = 9000;
  p = MakePoint(100000, 100000, 0);
  ProjectOntoSegment(arc, p, &dir, false, &heightSet);
  EXPECT_NEAR(p.z.Get(), 4500, 2);
}

TEST_F(Chains, ProjectionFailures) {
  VsfRecord* curve = b.Straight(MakePoint(0, 0), MakePoint(9000, 0), 0x4004);
  StorePoint p = MakePoint(100, 100, 5);
  EXPECT_EQ(ProjectOntoSegment(curve, p, nullptr, false), -1);
  EXPECT_EQ(p, MakePoint(100, 100, 5));
  // A transition without its curve parameters becomes an arc of the same side.
  VsfRecord* orphan = b.Straight(MakePoint(0, 0), MakePoint(9000, 0), 0x4007);
  EXPECT_EQ(ProjectOntoSegment(orphan, p, nullptr, false), -1);
  EXPECT_EQ(orphan->kind, 0x4003);
  EXPECT_EQ(p, MakePoint(100, 100, 5));
  // A straight whose ends coincide, asked for a height, takes end 1's.
  VsfRecord* dot = b.Straight(MakePoint(50, 50, 700), MakePoint(50, 50, 900));
  bool heightSet = false;
  EXPECT_EQ(ProjectOntoSegment(dot, p, nullptr, false, &heightSet), 0);
  EXPECT_TRUE(heightSet);
  EXPECT_EQ(p.z, 700);
}

TEST_F(Chains, ProjectionOntoATransition) {
  // Transition from S = origin heading east, turning right (frame y to the right), L = 50 m,
  // R = 200 m: y = c x^3 with c = 1 / (6 R L).
  const double L = M(50), R = M(200), c = 1.0 / (6 * R * L);
  VsfRecord* params =
      b.CurveParams(MakePoint(0, 0), MakePoint(M(100), 0), MakePoint(M(50), M(-200)),
                    MakePoint(M(200), M(-100)), MakePoint(M(50), M(-4)), M(50), MakePoint(0, 0), 0, 2);
  VsfRecord* tr =
      b.Transition(MakePoint(0, 0), MakePoint(M(50), RoundToInt(-c * L * L * L)), M(200), params, false);
  const double x = M(30);
  StorePoint onCurve = MakePoint(RoundToInt(x), RoundToInt(-c * x * x * x));
  StorePoint p = onCurve;
  double dir = 0;
  ASSERT_EQ(ProjectOntoSegment(tr, p, &dir, false), 0);
  EXPECT_LE(std::abs(p.x.Get() - onCurve.x.Get()), 1);
  EXPECT_LE(std::abs(p.y.Get() - onCurve.y.Get()), 1);
  EXPECT_NEAR(dir, -std::atan(3 * c * x * x), 1e-3);
  // A point 10 m off the curve lands on it, and its direction is taken across the offset.
  p = MakePoint(RoundToInt(x), RoundToInt(-c * x * x * x) + M(10));
  ASSERT_EQ(ProjectOntoSegment(tr, p, &dir, false), 0);
  EXPECT_LT(std::hypot(double(p.x) - onCurve.x, double(p.y) - onCurve.y), M(1));
  EXPECT_EQ(state.markerPoints[0], MakePoint(RoundToInt(x), RoundToInt(-c * x * x * x) + M(10)));
}

TEST_F(Chains, DirectedProjectionFollowsTheChainageSense) {
  VsfRecord* line = b.Straight(MakePoint(0, 0), MakePoint(81920, 0));
  VsfRecord* arc = b.Arc(MakePoint(81920, 0), MakePoint(0, 81920), 81920, true);
  struct Case {
    VsfRecord* r;
    int32_t value;
    double turn;
  } cases[] = {{line, -1, kPi}, {line, 0, 0}, {line, 5, 0}, {arc, 0, kPi}, {arc, -3, kPi}, {arc, 1, 0}};
  for (const Case& c : cases) {
    c.r->value = c.value;
    StorePoint p1 = MakePoint(60000, 50000), p2 = p1;
    double plain = 0, directed = 0;
    ASSERT_EQ(ProjectOntoSegment(c.r, p1, &plain, false), 0);
    ASSERT_EQ(ProjectOntoSegmentDirected(c.r, p2, &directed, false), 0);
    EXPECT_NEAR(directed - plain, c.turn, 1e-12) << c.value;
    EXPECT_EQ(p1, p2);
  }
}

TEST_F(Chains, WalkChainKeepsToARunOfLikeRecords) {
  VsfRecord* alone = b.Straight(MakePoint(0, 0), MakePoint(100, 0));
  VsfRecord* cur = alone;
  int dir = 1, count = 7;
  EXPECT_EQ(WalkChain(alone, cur, dir, count, 0, 0), alone);
  EXPECT_EQ(cur, alone);
  EXPECT_EQ(count, -1);

  VsfRecord* a1 = b.Arc(MakePoint(0, M(10)), MakePoint(M(10), M(20)), M(50), false);
  VsfRecord* a2 = b.Arc(MakePoint(M(10), M(20)), MakePoint(M(20), M(25)), M(50), false);
  VsfRecord* a3 = b.Arc(MakePoint(M(20), M(25)), MakePoint(M(30), M(27)), M(50), false);
  VsfRecord* st = b.Straight(MakePoint(M(30), M(27)), MakePoint(M(40), M(28)));
  b.Chain({a1, a2, a3, st});
  cur = a1, dir = 1;
  EXPECT_EQ(WalkChain(a1, cur, dir, count, 0, 0), st);
  EXPECT_EQ(cur, a3);
  EXPECT_EQ(count, 2);
  // By kind value and mask: the run of right-hand arcs (kind & 7 == 3).
  cur = a1, dir = 1;
  EXPECT_EQ(WalkChain(a1, cur, dir, count, 3, 7), st);
  // A ring of arcs (a damaged file) ends the walk instead of circling for ever.
  b.Join(a3, 1, a1, 0);
  cur = a1, dir = 1;
  VsfRecord* last = WalkChain(a1, cur, dir, count, 0, 0);
  EXPECT_NE(last, nullptr);
  EXPECT_GT(count, 2);
}
