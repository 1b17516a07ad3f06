// The old ear clipping (kept for rings with no plane) against a plain rendering of its steps: the ring as an array of positions
// shifted on every cut, every scan over the whole ring and every lens checked against every
// other position. The cut keeps vertex numbers, turn normals and its own bookkeeping out of
// that array, so on any ring (generated simple polygons, staircases with collinear runs,
// repeated points, walls and roofs, rings that are not simple, numbers that are none) both must
// give the same triangles in the same order, the same problem count and the same normals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "gis/Citygml.h"
#include "support/TestSupport.h"

namespace {

using gis::RingVertex;
using PlainV3 = std::array<double, 3>;

PlainV3 PlainSub(const PlainV3& a, const PlainV3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
PlainV3 PlainCross(const PlainV3& a, const PlainV3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double PlainDot(const PlainV3& a, const PlainV3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double PlainLen(const PlainV3& a) { return std::sqrt(PlainDot(a, a)); }

struct PlainCutResult {
  std::vector<int> triangles;
  int problems = 0;
};

// The steps one by one, nothing kept between them but the position array.
PlainCutResult PlainCutSteps(std::vector<RingVertex>& P) {
  PlainCutResult out;
  const int N = int(P.size());
  const int n = N - 1;
  if (n < 3) return out;
  if (N > gis::kMaxRingVertices) {
    out.problems = 1;
    return out;
  }
  auto pos = [&](int v) -> PlainV3 { return {P[size_t(v)].x, P[size_t(v)].y, P[size_t(v)].z}; };
  auto turn = [&](int v) -> PlainV3 { return {P[size_t(v)].nx, P[size_t(v)].ny, P[size_t(v)].nz}; };

  // 1: positions 1..m, R[k] = k mod n.
  std::vector<int> R(size_t(n) + 1);
  int m = n;
  for (int k = 1; k <= n; ++k) R[size_t(k)] = k % n;
  auto at = [&](int i) {
    while (i < 1) i += m;
    while (i > m) i -= m;
    return R[size_t(i)];
  };
  // 2: the centroid and the first farthest vertex.
  PlainV3 centre{0, 0, 0};
  for (int k = 0; k < n; ++k) centre = {centre[0] + P[size_t(k)].x, centre[1] + P[size_t(k)].y, centre[2] + P[size_t(k)].z};
  centre = {centre[0] / n, centre[1] / n, centre[2] / n};
  int F = 0;
  double farDist = -1;
  for (int k = 0; k < n; ++k) {
    const double d = PlainLen(PlainSub(pos(k), centre));
    if (d > farDist) farDist = d, F = k;
  }
  // 3: turn normals, kept for the whole cut.
  for (int k = 0; k < n; ++k) {
    const PlainV3 t = PlainCross(PlainSub(pos(k), pos((k + n - 1) % n)), PlainSub(pos((k + 1) % n), pos(k)));
    P[size_t(k)].nx = t[0], P[size_t(k)].ny = t[1], P[size_t(k)].nz = t[2];
  }
  // 4, 5: orientation and carefulness.
  const PlainV3 T0 = turn(0);
  const double s = PlainDot(T0, turn(F)) > 0 ? 1 : -1;
  int concave = 0;
  for (int k = 1; k < n; ++k)
    if (s * PlainDot(T0, turn(k)) < 0) ++concave;
  const bool careful = concave >= 2;

  // 9: the lens of the ear at (i, d) against every other position.
  auto lensPasses = [&](int i, int d) {
    const int g = (i + 2 * d + m) % m;
    const PlainV3 B = pos(at(i)), C = pos(at(i + d)), G = pos(at(g == 0 ? m : g));
    const PlainV3 D = PlainSub(G, B);
    const double L = PlainLen(D);
    const PlainV3 c = PlainCross(D, turn(at(i + d)));
    const double sideC = PlainDot(c, C) - PlainDot(c, B);
    for (int j = 0; j < m; ++j) {
      if (j == i % m || j == (i + m - 1) % m || j == (i + 1) % m || j == g) continue;
      const PlainV3 X = pos(at(j == 0 ? m : j));
      const double sideX = PlainDot(c, X) - PlainDot(c, B);
      if (sideC * sideX > 0 && PlainLen(PlainSub(B, X)) <= L && PlainLen(PlainSub(G, X)) <= L) return false;
    }
    return true;
  };

  int reflexSeen = m;  // 6
  while (m >= 4) {
    int cand = -1, last = -1, prev = -1, fallback = -1;  // 7
    if (reflexSeen >= 1) {                               // 8
      reflexSeen = 0;
      double best = 0;
      std::vector<std::pair<int, int>> pairs;
      for (int i = 1; i <= m; ++i) pairs.emplace_back(i, +1);
      for (int i = m; i >= 2; --i) pairs.emplace_back(i, -1);
      for (const auto& [i, d] : pairs) {
        const PlainV3 A = pos(at(i - d)), B = pos(at(i)), C = pos(at(i + d));
        const double h = d * s * PlainDot(T0, PlainCross(PlainSub(B, A), PlainSub(C, B)));
        if (h > 0) continue;
        ++reflexSeen;
        if (cand == i) cand = prev;
        prev = cand;
        if (cand >= 0 && h >= best) {
          last = i;
          continue;
        }
        if (!careful || lensPasses(i, d)) {
          cand = i + d;
          best = h;
        }
        last = i;
      }
      if (cand > m) cand = 1;
      if (cand < 0 && last >= 1) {
        double farthest = 0;
        for (int k = 1; k <= m; ++k) {
          if (k == last) continue;
          const PlainV3 d = PlainSub(pos(at(k)), pos(at(last)));
          if (PlainDot(d, d) > farthest) farthest = PlainDot(d, d), fallback = k;
        }
      }
    }
    if (reflexSeen == 0) {  // 10
      cand = -1, last = -1;
      double best = 0;
      for (int i = 1; i <= m; ++i) {
        const PlainV3 u = PlainSub(pos(at(i - 1)), pos(at(i))), w = PlainSub(pos(at(i + 1)), pos(at(i)));
        const double lu = PlainLen(u), lw = PlainLen(w);
        const double c = lu == 0 || lw == 0 ? 0 : PlainDot(u, w) / (lu * lw);
        if (c > 0.9848) {
          if (last < 0) last = i;
        } else if (c > best || cand < 0) {
          cand = i, best = c;
        }
      }
    }
    if (cand < 0) {  // 11
      if (fallback >= 0) {
        cand = fallback;
      } else {
        cand = last >= 1 ? last : 1;
        ++out.problems;
      }
    }
    if (cand == 0) cand = m;  // 12
    out.triangles.insert(out.triangles.end(), {at(cand - 1), at(cand), at(cand + 1)});  // 13
    if (cand < m) {
      R.erase(R.begin() + cand);
    } else {
      std::vector<int> next{0};
      for (int k = 2; k <= m - 1; ++k) next.push_back(R[size_t(k)]);
      next.push_back(R[1]);
      R = next;
    }
    --m;
  }
  out.triangles.insert(out.triangles.end(), {at(m), at(1), at(2)});  // 14
  return out;
}

// Corners (a, b) laid into a plane of the scenery: the ground (x, z), a wall (x, y) or a roof
// tilted about the x axis; closed by repeating the first.
std::vector<RingVertex> LaidRing(const std::vector<std::pair<double, double>>& corners, int plane) {
  std::vector<RingVertex> ring;
  for (const auto& [a, b] : corners) {
    if (plane == 0) ring.push_back({a, 100, b, 0, 0, 0});
    else if (plane == 1) ring.push_back({a, b, 7, 0, 0, 0});
    else ring.push_back({a, 100 + 0.6 * b, 0.8 * b, 0, 0, 0});
  }
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

using CornerList = std::vector<std::pair<double, double>>;

// A star around the origin: sorted angles, radii at random; simple, with many concave corners.
CornerList StarCorners(std::mt19937& rng, int count, bool grid) {
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> angles;
  for (int k = 0; k < count; ++k) angles.push_back(unit(rng) * 2 * M_PI);
  std::sort(angles.begin(), angles.end());
  CornerList c;
  for (double a : angles) {
    const double r = 20 + 80 * unit(rng);
    double x = r * std::cos(a), z = r * std::sin(a);
    if (grid) x = std::round(x), z = std::round(z);
    c.emplace_back(x, z);
  }
  return c;
}

// A staircase over whole metres: equal heights side by side give collinear runs, equal steps
// give ties everywhere.
CornerList StairCorners(std::mt19937& rng, int steps, int heights) {
  std::uniform_int_distribution<int> h(1, heights);
  CornerList c;
  for (int k = 0; k < steps; ++k) {
    const double top = h(rng);
    c.emplace_back(k * 2.0, top);
    c.emplace_back(k * 2.0 + 2, top);
  }
  c.emplace_back(steps * 2.0, 0);
  c.emplace_back(0, 0);
  return c;
}

void ExpectSameCut(std::vector<RingVertex> ring, const std::string& name) {
  std::vector<RingVertex> plain = ring;
  const PlainCutResult want = PlainCutSteps(plain);
  std::vector<int> positions, triangles;
  const int problems = gis::ClipRingEars(ring.data(), int(ring.size()), positions, triangles);
  EXPECT_EQ(problems, want.problems) << name;
  ASSERT_EQ(triangles, want.triangles) << name;
  for (size_t k = 0; k < ring.size(); ++k) {
    ASSERT_TRUE(testing_support::SameBits(ring[k].nx, plain[k].nx) && testing_support::SameBits(ring[k].ny, plain[k].ny) &&
                testing_support::SameBits(ring[k].nz, plain[k].nz))
        << name << " vertex " << k;
  }
}

TEST(CityGmlRing, CutAgreesWithThePlainSteps) {
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<double> unit(0, 1);
  int cases = 0;
  // Simple polygons below and above the size where the lens looks in a grid, both ways round.
  for (const int count : {4, 5, 7, 12, 30, 47, 48, 49, 60, 100, 160}) {
    for (int round = 0; round < 6; ++round) {
      CornerList c = StarCorners(rng, count, round % 2 == 1);
      if (round >= 4) std::reverse(c.begin(), c.end());
      ExpectSameCut(LaidRing(c, round % 3), "star " + std::to_string(count) + "/" + std::to_string(round));
      ++cases;
    }
  }
  // Staircases: many concave corners, collinear runs, ties between equal corners.
  for (const int steps : {2, 3, 10, 30, 100}) {
    for (const int heights : {1, 2, 5}) {
      CornerList c = StairCorners(rng, steps, heights);
      ExpectSameCut(LaidRing(c, steps % 3), "stairs " + std::to_string(steps) + "/" + std::to_string(heights));
      std::reverse(c.begin(), c.end());
      ExpectSameCut(LaidRing(c, 0), "reversed stairs " + std::to_string(steps) + "/" + std::to_string(heights));
      cases += 2;
    }
  }
  // L shapes of every proportion, then with their corners repeated and edges split in line.
  for (int k = 0; k < 40; ++k) {
    const double w = 1 + std::floor(unit(rng) * 30), h = 1 + std::floor(unit(rng) * 30);
    const double a = std::floor(unit(rng) * w), b = std::floor(unit(rng) * h);
    CornerList c = {{0, 0}, {w, 0}, {w, b}, {a, b}, {a, h}, {0, h}};
    ExpectSameCut(LaidRing(c, k % 3), "L " + std::to_string(k));
    CornerList split;
    for (size_t i = 0; i < c.size(); ++i) {
      const auto& p = c[i];
      const auto& q = c[(i + 1) % c.size()];
      split.push_back(p);
      if (k % 2 == 0) split.push_back(p);  // a repeated position
      split.emplace_back((p.first + q.first) / 2, (p.second + q.second) / 2);
    }
    ExpectSameCut(LaidRing(split, k % 3), "split L " + std::to_string(k));
    cases += 2;
  }
  // Rings that are no polygon at all: random points, points on one line, all alike, and
  // numbers that are none, in rings short enough to walk and long enough for the grid.
  for (const int count : {6, 20, 70, 150}) {
    CornerList wild, line, same;
    for (int k = 0; k < count; ++k) {
      wild.emplace_back(std::round(unit(rng) * 20), std::round(unit(rng) * 20));
      line.emplace_back(std::round(unit(rng) * 50), 3);
      same.emplace_back(1, 2);
    }
    CornerList odd = wild;
    odd[size_t(count / 3)].first = NAN;
    odd[size_t(count / 2)].second = INFINITY;
    odd[size_t(count - 1)] = {1e300, -1e300};
    for (const auto& [name, c] : {std::pair<const char*, const CornerList&>{"wild", wild}, {"line", line},
                                  {"same", same}, {"odd", odd}}) {
      ExpectSameCut(LaidRing(c, 0), std::string(name) + " " + std::to_string(count));
      ++cases;
    }
  }
  // The benchmark's comb.
  CornerList comb;
  for (int k = 0; k < 40; ++k)
    comb.insert(comb.end(), {{k * 10.0, 20}, {k * 10.0 + 5, 20}, {k * 10.0 + 5, 5}, {k * 10.0 + 10, 5}});
  comb.insert(comb.end(), {{400, 0}, {0, 0}});
  ExpectSameCut(LaidRing(comb, 0), "comb");
  EXPECT_GT(cases, 150);
}

}  // namespace
