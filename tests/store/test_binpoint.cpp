/*
 * Pins the point arithmetic to exact results. Coordinates are whole numbers, so the tables fix how
 * halves are rounded and what happens beyond INT32_MAX. The intersection tests fill the output
 * point with (7, 7, 7) first, which shows that a failed call leaves it alone and a successful one
 * writes x and y but keeps z. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

#include "store/Binpoint.h"

using namespace store;

// Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2. Values beyond the int32_t range
// stop at its limit, so 1e12 becomes INT32_MAX.
TEST(StorePoints, RoundingAndDistances) {
  struct {
    double v;
    int32_t r;
  } rounds[] = {{2.5, 3}, {-2.5, -2}, {-0.5, 0}, {-1.5, -1}, {0.49999, 0}, {1e12, INT32_MAX}};
  for (auto& row : rounds) EXPECT_EQ(RoundToInt(row.v), row.r) << row.v;
  EXPECT_EQ(PointDistance2D(MakePoint(0, 0), MakePoint(3, 4)), 5);
  // The true distance is about 2.83e9, too large for int32_t, so it must stop at the maximum
  // instead of wrapping to a negative number.
  EXPECT_EQ(PointDistance2D(MakePoint(0, 0), MakePoint(2000000000, 2000000000)), INT32_MAX);
  EXPECT_EQ(PointDistance3D(MakePoint(0, 0, 0), MakePoint(2, 3, 6)), 7);
  EXPECT_DOUBLE_EQ(PointDistanceSq3D(MakePoint(1, 1, 1), MakePoint(2, 3, 4)), 14.0);
  EXPECT_DOUBLE_EQ(PointDistanceSq2D(MakePoint(1, 1, 1), MakePoint(2, 3, 4)), 5.0);
  // One unit of difference in x or y still counts as the same place, and z is not compared: the
  // 500 here changes nothing. Two units in either direction make the points differ.
  EXPECT_FALSE(PointsDiffer(MakePoint(10, 10, 0), MakePoint(11, 9, 500)));
  EXPECT_TRUE(PointsDiffer(MakePoint(10, 10, 0), MakePoint(12, 10, 0)));
  EXPECT_TRUE(PointsDiffer(MakePoint(10, 10, 0), MakePoint(10, 8, 0)));
  StorePoint m = MakePoint(1, 2, 3);
  // The output is also the first input, so the call has to work in place.
  PointMidpoint(m, m, MakePoint(2, -3, 4));
  EXPECT_EQ(m, MakePoint(2, 0, 4));  // 1.5 -> 2, -0.5 -> 0, 3.5 -> 4
}

TEST(StorePoints, Intersections) {
  StorePoint out = MakePoint(7, 7, 7);
  // Equal normal angles with distances 10 and 20 mean parallel lines, which have no common point.
  EXPECT_FALSE(IntersectNormalFormLines(out, 0.3, 10, 0.3, 20));
  EXPECT_EQ(out, MakePoint(7, 7, 7));
  // The first line is given by two equal points and so has no direction.
  EXPECT_FALSE(IntersectLines(out, MakePoint(1, 1), MakePoint(1, 1), MakePoint(0, 0), MakePoint(5, 0)));
  EXPECT_EQ(out, MakePoint(7, 7, 7));
  // The x axis and the line x = 100.
  ASSERT_TRUE(
      IntersectLines(out, MakePoint(0, 0), MakePoint(10, 0), MakePoint(100, -50), MakePoint(100, 50)));
  EXPECT_EQ(out, MakePoint(100, 0, 7));
  ASSERT_TRUE(IntersectLines(out, MakePoint(0, 0), MakePoint(10, 10), MakePoint(0, 100), MakePoint(10, 90)));
  EXPECT_EQ(out, MakePoint(50, 50, 7));
  // Normals to headings 0 and pi/2 through (30, 0) and (0, 40) meet at (30, 40).
  ASSERT_TRUE(IntersectNormalLines(out, MakePoint(30, 0), MakePoint(0, 40), 0, std::numbers::pi / 2));
  EXPECT_EQ(out, MakePoint(30, 40, 7));
}

// The vertex of a curve's tangent polygon: end 1 -> control 1 meets control 2 -> end 2.
TEST(StorePoints, TangentIntersection) {
  struct Case {
    const char* name;
    StorePoint e1, c1, e2, c2;
    bool meets;
    StorePoint at;
  };
  // Rows that do not meet expect this value back, and rows that do expect its z of 7. In "rounded"
  // the lines y = x / 3 and y = (10 - x) / 3 meet at (5, 1.67), stored as (5, 2).
  const StorePoint kept = MakePoint(7, 7, 7);
  const Case cases[] = {
      {"quarter turn", MakePoint(0, 0), MakePoint(10, 0), MakePoint(50, 50), MakePoint(50, 40), true,
       MakePoint(50, 0, 7)},
      {"rounded", MakePoint(0, 0), MakePoint(3, 1), MakePoint(10, 0), MakePoint(7, 1), true,
       MakePoint(5, 2, 7)},
      {"in line", MakePoint(0, 0), MakePoint(10, 0), MakePoint(30, 0), MakePoint(20, 0), false, kept},
      {"parallel", MakePoint(0, 0), MakePoint(10, 0), MakePoint(30, 5), MakePoint(20, 5), false, kept},
      {"control 1 on end 1", MakePoint(4, 4), MakePoint(4, 4), MakePoint(30, 5), MakePoint(20, 9), false,
       kept},
      {"control 2 on end 2", MakePoint(0, 0), MakePoint(10, 0), MakePoint(3, 9), MakePoint(3, 9), false,
       kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StorePoint out = kept;
    EXPECT_EQ(TangentIntersection(out, c.e1, c.c1, c.e2, c.c2), c.meets);
    EXPECT_EQ(out, c.at);
  }
}

TEST(StorePoints, FramesAndProducts) {
  StorePoint p = MakePoint(7, 9, 3);
  SetAlongCoordinate(p, nullptr, 0, 100);
  EXPECT_EQ(p, MakePoint(100, 9, 3));
  StorePoint q = MakePoint(0, 0, 5);
  StorePoint src = MakePoint(3, 8, 1);
  // At heading pi/2 the along coordinate is y, which becomes 20. The x across it comes from src,
  // while z stays q's own 5.
  SetAlongCoordinate(q, &src, std::numbers::pi / 2, 20);
  EXPECT_EQ(q, MakePoint(3, 20, 5));
  StorePoint o = MakePoint(0, 0), ex = MakePoint(10, 0), ey = MakePoint(0, 10);
  EXPECT_DOUBLE_EQ(DotProduct2D(o, ex, o, ey), 0);
  EXPECT_DOUBLE_EQ(CrossProduct2D(o, ex, o, ey), 100);
  EXPECT_DOUBLE_EQ(SinAngleBetween(o, ex, o, ey), 1);
  // A vector of zero length gives 0, not a division by zero.
  EXPECT_DOUBLE_EQ(SinAngleBetween(o, o, o, ey), 0);
}

// The text holds -x, z plus the height, then y, each divided by 8192 and cut to four decimals: 1 /
// 8192 = 0.000122 prints as -0.0001. A zero x prints without a minus sign.
TEST(StorePoints, SceneryText) {
  struct {
    StorePoint p;
    int32_t h;
    const char* text;
  } rows[] = {{MakePoint(8192, 16384, 4096), 0, "-1 0.5 2"},
              {MakePoint(-8192, 0, 0), 8192, "1 1 0"},
              {MakePoint(1, 0, 0), 0, "-0.0001 0 0"}};
  for (auto& row : rows) EXPECT_EQ(FormatPointText(row.p, row.h), row.text);
  StorePoint base = MakePoint(8192, 8192, 8192);
  EXPECT_EQ(FormatPointOffsetText(MakePoint(16384, 8192, 8192), &base), "-1 0 0");
  std::string out;
  FormatPointOffsetText(MakePoint(0, 8192, 0), nullptr, &out);
  EXPECT_EQ(out, "0 0 1");
}

TEST(StorePoints, ArcRadiusFromDeflection) {
  // C on the line AB: straight, capped.
  EXPECT_DOUBLE_EQ(ArcRadiusFromDeflection(MakePoint(100, 0), MakePoint(0, 0), MakePoint(200, 0), 50), 20000);
  // A right angle: L / tan(45 deg) = L.
  EXPECT_NEAR(ArcRadiusFromDeflection(MakePoint(100, 0), MakePoint(0, 0), MakePoint(100, 100), 50), 50, 1e-9);
}

TEST(StorePoints, BezierHalvesRoundEveryStep) {
  StorePoint p[4] = {MakePoint(0, 0), MakePoint(3, 0), MakePoint(6, 0), MakePoint(9, 0)};
  StorePoint q[4];
  // Rounding at each halving shows in the result: 0, 3, 6, 9 give 2, 5, 8, then 4, 7, then 6.
  // Rounding the exact curve once would give 0, 2, 3, 5 for the first half. Both halves share the
  // point 6, so no gap opens.
  SplitBezierHalf(p, q);
  int px[4] = {0, 2, 4, 6}, qx[4] = {6, 7, 8, 9};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p[i], MakePoint(px[i], 0)) << i;
    EXPECT_EQ(q[i], MakePoint(qx[i], 0)) << i;
  }
}
