#pragma once
// End points (of tracks, catenary spans, pole anchors) near one another, found through square
// cells of the horizontal plane instead of a loop over every pair, in the order the plain loop
// gives: the points near a point come in ascending order of their index, so a pass that takes
// "the first point in list order that lies near" gets exactly what a loop over all points would.
//
// EndNeighbours answers for every point of a set at once (a sweep over the points sorted by cell,
// reading memory in order); EndGrid answers for any point asked, against a set kept in cells.
//
// Both answer a box: points whose x and z lie within the tolerance of the query's. That box
// holds every point within the tolerance in two or three dimensions; the caller applies its own
// exact test (3-D or 2-D, strict or not). Damaged input is answered, never refused: a tolerance of
// 0 finds only equal x and z, a negative or undefined one finds nothing, a huge one degrades to
// the plain loop (one cell), and coordinates such as 1e300 or infinities fall into clamped cells.
// Queries do not change the grid, so threads may share one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scenery/Sympoint.h"

class EndGrid {
 public:
  EndGrid() = default;
  // Sorts `count` points into cells for queries up to `tolerance`; the grid keeps what it needs.
  EndGrid(const SymPoint* points, size_t count, double tolerance) { Build(points, count, tolerance); }
  EndGrid(const std::vector<SymPoint>& points, double tolerance) { Build(points, tolerance); }
  void Build(const SymPoint* points, size_t count, double tolerance);
  void Build(const std::vector<SymPoint>& points, double tolerance) {
    Build(points.data(), points.size(), tolerance);
  }

  size_t Size() const { return size_; }
  double Tolerance() const { return tolerance_; }

  // Calls visit(i) for every point i with |x - q.x| <= tolerance and |z - q.z| <= tolerance, in
  // ascending order of i; stops early when visit returns false.
  template <class Visit>
  void ForEachNear(const SymPoint& q, Visit&& visit) const;
  // The indices ForEachNear would visit.
  std::vector<int32_t> Near(const SymPoint& q) const;

 private:
  struct Entry {
    double x, z;
    int32_t index;
  };
  struct Cell {
    int64_t cx = 0, cz = 0;
    int32_t begin = 0, count = -1;  // count -1: a free slot
  };
  int64_t CellOf(double v) const;
  size_t SlotOf(int64_t cx, int64_t cz) const;  // the slot holding the cell, or a free one
  const Cell* Find(int64_t cx, int64_t cz) const {
    const Cell& c = cells_[SlotOf(cx, cz)];
    return c.count > 0 ? &c : nullptr;
  }

  size_t size_ = 0;
  std::vector<Entry> entries_;  // grouped by cell, ascending index within a cell
  std::vector<Cell> cells_;     // open addressing; the size is a power of two
  double tolerance_ = -1;
  double cellSize_ = 1;
  bool none_ = true;  // nothing can lie within the tolerance
};

template <class Visit>
void EndGrid::ForEachNear(const SymPoint& q, Visit&& visit) const {
  if (none_ || cells_.empty()) return;
  // The cells the box touches: one or two a side, as cells are four tolerances wide. The box is
  // widened by a rounding margin, so that no point the exact test admits lies in a cell not read.
  const double mx = (std::fabs(q.x) + tolerance_) * 1e-14, mz = (std::fabs(q.z) + tolerance_) * 1e-14;
  const int64_t x0 = CellOf(q.x - tolerance_ - mx), z0 = CellOf(q.z - tolerance_ - mz);
  const int64_t x1 = std::min(CellOf(q.x + tolerance_ + mx), x0 + 2);
  const int64_t z1 = std::min(CellOf(q.z + tolerance_ + mz), z0 + 2);
  // The ranges of the cells, each ascending in index; merged so the whole is ascending.
  const Entry* at[9];
  const Entry* end[9];
  int ranges = 0;
  for (int64_t cx = x0; cx <= x1; ++cx)
    for (int64_t cz = z0; cz <= z1; ++cz)
      if (const Cell* c = Find(cx, cz)) {
        at[ranges] = entries_.data() + c->begin;
        end[ranges] = at[ranges] + c->count;
        ++ranges;
      }
  if (ranges == 0) return;
  const double t = tolerance_;
  auto near = [&](const Entry& e) {
    const double ax = e.x - q.x, az = e.z - q.z;
    return ax <= t && -ax <= t && az <= t && -az <= t;
  };
  if (ranges == 1) {
    for (const Entry* e = at[0]; e != end[0]; ++e)
      if (near(*e) && !visit(static_cast<size_t>(e->index))) return;
    return;
  }
  for (;;) {
    int best = -1;
    for (int r = 0; r < ranges; ++r)
      if (at[r] != end[r] && (best < 0 || at[r]->index < at[best]->index)) best = r;
    if (best < 0) return;
    const Entry& e = *at[best]++;
    if (near(e) && !visit(static_cast<size_t>(e.index))) return;
  }
}

// For every point of a set, the other points within the box of the tolerance, ascending. Found
// by one sweep over the points sorted by column and z (memory read in order, several times faster
// than a query per point on large sets) and kept as lists. Where points crowd so that the lists
// would grow beyond a few dozen a point (damaged input: thousands of ends at one spot), nothing is
// listed and each point is answered by a query of an EndGrid instead; the answers are the same.
class EndNeighbours {
 public:
  EndNeighbours() = default;
  EndNeighbours(const SymPoint* points, size_t count, double tolerance) { Build(points, count, tolerance); }
  EndNeighbours(const std::vector<SymPoint>& points, double tolerance) {
    Build(points.data(), points.size(), tolerance);
  }
  void Build(const SymPoint* points, size_t count, double tolerance);

  size_t Size() const { return size_; }
  // Calls visit(j) for every point j near point i (i itself left out), in ascending order of j;
  // stops early when visit returns false.
  template <class Visit>
  void ForEach(size_t i, Visit&& visit) const {
    if (crowded_) {
      grid_.ForEachNear(points_[i], [&](size_t j) { return j == i || visit(j); });
      return;
    }
    for (int64_t k = offsets_[i]; k < offsets_[i + 1]; ++k)
      if (!visit(static_cast<size_t>(indices_[static_cast<size_t>(k)]))) return;
  }
  std::vector<int32_t> Of(size_t i) const;
  // Whether the points crowded so that each is answered by a query.
  bool Crowded() const { return crowded_; }

 private:
  size_t size_ = 0;
  std::vector<int64_t> offsets_;
  std::vector<int32_t> indices_;
  bool crowded_ = false;
  std::vector<SymPoint> points_;  // kept only when crowded
  EndGrid grid_;
};
