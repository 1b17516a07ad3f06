// The end-point grid against the plain loop it stands for: the same points near every query, in
// the same order, for ordinary and damaged input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "scenery/Endgrid.h"

namespace {

// What the plain loop over every point finds: the box of the grid's promise, in index order.
std::vector<int32_t> PlainNear(const std::vector<SymPoint>& points, const SymPoint& q, double t) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < points.size(); ++i)
    if (std::fabs(points[i].x - q.x) <= t && std::fabs(points[i].z - q.z) <= t)
      out.push_back(static_cast<int32_t>(i));
  return out;
}

// The grid for the queries, and the neighbours of every point (the plain loop leaving the point
// itself out).
void ExpectAsPlainLoop(const std::vector<SymPoint>& points, double t, const std::vector<SymPoint>& queries) {
  EndGrid grid(points.data(), points.size(), t);
  for (const SymPoint& q : queries)
    ASSERT_EQ(grid.Near(q), PlainNear(points, q, t)) << "tolerance " << t << " at " << q.x << " " << q.z;
  EndNeighbours all(points, t);
  ASSERT_EQ(all.Size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    std::vector<int32_t> expected = PlainNear(points, points[i], t);
    std::erase(expected, static_cast<int32_t>(i));
    ASSERT_EQ(all.Of(i), expected) << "tolerance " << t << " point " << i;
  }
}

TEST(EndGridTest, FindsWhatThePlainLoopFindsInItsOrder) {
  std::mt19937 gen(7);
  // Ends on a coarse lattice so that many coincide or lie exactly one tolerance apart.
  std::uniform_int_distribution<int> lattice(-40, 40);
  std::uniform_real_distribution<double> jitter(-0.003, 0.003);
  std::vector<SymPoint> points;
  for (int i = 0; i < 3000; ++i)
    points.emplace_back(lattice(gen) * 0.5 + (i % 3 ? 0 : jitter(gen)), jitter(gen),
                        lattice(gen) * 0.5 + (i % 5 ? 0 : jitter(gen)));
  std::vector<SymPoint> queries = points;
  for (int i = 0; i < 300; ++i)
    queries.emplace_back(lattice(gen) * 0.25, 0, lattice(gen) * 0.25 + jitter(gen));
  for (double t : {0.0, 0.004, 0.01, 0.5, 3.0, 1000.0}) ExpectAsPlainLoop(points, t, queries);
}

TEST(EndGridTest, DamagedInputIsAnsweredAsThePlainLoopWould) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<SymPoint> points = {{1e300, 0, 1e300}, {1e300, 0, 1e300}, {-1e300, 0, 5},     {inf, 0, 0},
                                  {nan, 0, 0},       {0, 0, nan},       {0, 0, 0},          {1e-300, 0, 0},
                                  {-inf, 0, -inf},   {1e299, 0, 1e300}, {4.5e15, 0, 4.5e15}};
  std::vector<SymPoint> queries = points;
  queries.emplace_back(0, 0, 0.004);
  for (double t : {0.0, 1e-300, 0.004, 1e300, inf, -1.0, nan}) ExpectAsPlainLoop(points, t, queries);
  EXPECT_TRUE(EndGrid(points.data(), points.size(), nan).Near({0, 0, 0}).empty());
  EXPECT_TRUE(EndGrid(nullptr, 0, 1).Near({0, 0, 0}).empty());
  EXPECT_EQ(EndNeighbours(nullptr, 0, 1).Size(), 0u);
}

TEST(EndGridTest, TenThousandEndsAtOnePointAndAnEarlyStop) {
  std::vector<SymPoint> points(10000, SymPoint(5, 1, 5));
  points.emplace_back(5.02, 1, 5);
  EndGrid grid(points, 0.01);
  EXPECT_EQ(grid.Near({5, 0, 5}).size(), 10000u);
  EXPECT_EQ(grid.Near({5.015, 0, 5}), std::vector<int32_t>{10000});
  // A pass that takes the first near point stops at it.
  int visited = 0;
  size_t first = 99;
  grid.ForEachNear({5, 0, 5}, [&](size_t i) {
    ++visited;
    first = i;
    return false;
  });
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(first, 0u);
  // Every end at the point has the 9 999 others.
  // Every end at the point has the 9 999 others, answered by queries: listed, they would make a
  // hundred million entries.
  EndNeighbours all(points, 0.01);
  EXPECT_TRUE(all.Crowded());
  EXPECT_EQ(all.Of(0).size(), 9999u);
  EXPECT_EQ(all.Of(10000), std::vector<int32_t>{});
  size_t firstOf7 = 0;
  all.ForEach(7, [&](size_t j) {
    firstOf7 = j;
    return false;
  });
  EXPECT_EQ(firstOf7, 0u);
}

TEST(EndGridTest, MergesNeighbouringCellsInIndexOrder) {
  // Four points around a cell corner, given in an order that no single cell keeps.
  const std::vector<SymPoint> points = {
      {1.001, 0, 1.001}, {0.999, 0, 0.999}, {1.001, 0, 0.999}, {0.999, 0, 1.001}};
  EndGrid grid(points, 1.0);
  EXPECT_EQ(grid.Near({1, 0, 1}), (std::vector<int32_t>{0, 1, 2, 3}));
}

}  // namespace
