#pragma once
// EndGrid: end points (of tracks, catenary spans, pole anchors) sorted into square cells of the
// horizontal plane, so that the points near one point are found by reading at most nine cells
// instead of every point. The points near a query come in ascending order of their index, so a
// pass that takes "the first point in list order that lies near" gets exactly what a plain loop
// over all points would give, whatever the cells hold.
//
// The grid answers a box: points whose x and z lie within the tolerance of the query's. That box
// holds every point within the tolerance in two or three dimensions; the caller applies its own
// exact test (3-D or 2-D, strict or not). Damaged input is answered, never refused: a tolerance of
// 0 finds only equal x and z, a negative or undefined one finds nothing, a huge one degrades to
// the plain loop (one cell), and coordinates such as 1e300 or infinities fall into clamped cells.
// Queries do not change the grid, so threads may share one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scenery/Sympoint.h"

class EndGrid {
 public:
  EndGrid() = default;
  // Sorts `count` points into cells for queries up to `tolerance`; the points are copied.
  EndGrid(const SymPoint* points, size_t count, double tolerance) { Build(points, count, tolerance); }
  EndGrid(const std::vector<SymPoint>& points, double tolerance) { Build(points, tolerance); }
  void Build(const SymPoint* points, size_t count, double tolerance);
  void Build(const std::vector<SymPoint>& points, double tolerance) {
    Build(points.data(), points.size(), tolerance);
  }

  size_t Size() const { return points_.size(); }
  const SymPoint& Point(size_t i) const { return points_[i]; }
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

  std::vector<SymPoint> points_;
  std::vector<Entry> entries_;  // grouped by cell, ascending index within a cell
  std::vector<Cell> cells_;     // open addressing; the size is a power of two
  double tolerance_ = -1;
  double cellSize_ = 1;
  bool none_ = true;  // nothing can lie within the tolerance
};

template <class Visit>
void EndGrid::ForEachNear(const SymPoint& q, Visit&& visit) const {
  if (none_ || cells_.empty()) return;
  const int64_t qx = CellOf(q.x), qz = CellOf(q.z);
  // The ranges of up to nine cells, each ascending in index; merged so the whole is ascending.
  const Entry* at[9];
  const Entry* end[9];
  int ranges = 0;
  for (int64_t dx = -1; dx <= 1; ++dx)
    for (int64_t dz = -1; dz <= 1; ++dz)
      if (const Cell* c = Find(qx + dx, qz + dz)) {
        at[ranges] = entries_.data() + c->begin;
        end[ranges] = at[ranges] + c->count;
        ++ranges;
      }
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
