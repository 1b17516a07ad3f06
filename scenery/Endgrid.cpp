#include "scenery/Endgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell numbers are kept within ±2^48: there a quotient is exact to 1/16 of a cell, so two points
// within the tolerance never land two cells apart; coordinates beyond fall into the outermost
// cells, and the numbers of neighbouring cells never overflow.
constexpr double kCellLimit = 281474976710656.0;

// A cell number of a coordinate for cells of width `size`.
int64_t CellNumber(double v, double size) {
  double c = std::floor(v / size);
  if (c != c) c = 0;  // an undefined coordinate: any cell will do, nothing passes the box test
  if (c > kCellLimit) c = kCellLimit;
  if (c < -kCellLimit) c = -kCellLimit;
  return static_cast<int64_t>(c);
}

// Cells four tolerances wide: the box around a point (two tolerances wide) then touches one or two
// cells a side. A tolerance below a micrometre (0 too) counts as one, so that no coordinate of a
// real scenery crowds into the clamped outermost cells; an infinite one makes one cell of all.
double CellSize(double tolerance) { return 4 * std::max(tolerance, 1e-6); }

uint64_t Mix(int64_t cx, int64_t cz) {
  uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(cz) + 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

}  // namespace

int64_t EndGrid::CellOf(double v) const { return CellNumber(v, cellSize_); }

size_t EndGrid::SlotOf(int64_t cx, int64_t cz) const {
  const size_t mask = cells_.size() - 1;
  // Cells of one 4 x 4 block start in one run of 16 slots, so that the neighbours a query reads
  // lie close together in memory.
  size_t s =
      static_cast<size_t>((Mix(cx >> 2, cz >> 2) << 4) | static_cast<uint64_t>((cx & 3) << 2 | (cz & 3))) &
      mask;
  while (cells_[s].count >= 0 && (cells_[s].cx != cx || cells_[s].cz != cz)) s = (s + 1) & mask;
  return s;
}

void EndGrid::Build(const SymPoint* points, size_t count, double tolerance) {
  size_ = count;
  entries_.clear();
  cells_.clear();
  tolerance_ = tolerance;
  // A negative or undefined tolerance admits nothing; 0 still admits equal coordinates.
  none_ = !(tolerance >= 0) || count == 0;
  if (none_) return;
  cellSize_ = CellSize(tolerance);
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  cells_.assign(size, Cell{});
  std::vector<uint32_t> slotOf(count);
  for (size_t i = 0; i < count; ++i) {
    const int64_t cx = CellOf(points[i].x), cz = CellOf(points[i].z);
    const size_t s = SlotOf(cx, cz);
    Cell& c = cells_[s];
    if (c.count < 0) c = Cell{cx, cz, 0, 0};
    ++c.count;
    slotOf[i] = static_cast<uint32_t>(s);
  }
  int32_t next = 0;
  for (Cell& c : cells_)
    if (c.count > 0) {
      c.begin = next;
      next += c.count;
    }
  // Filled in index order, so each cell's entries are ascending; `begin` moves on while filling
  // and is put back after.
  entries_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    Cell& c = cells_[slotOf[i]];
    entries_[static_cast<size_t>(c.begin++)] = Entry{points[i].x, points[i].z, static_cast<int32_t>(i)};
  }
  for (Cell& c : cells_)
    if (c.count > 0) c.begin -= c.count;
}

std::vector<int32_t> EndGrid::Near(const SymPoint& q) const {
  std::vector<int32_t> out;
  ForEachNear(q, [&](size_t i) {
    out.push_back(static_cast<int32_t>(i));
    return true;
  });
  return out;
}

void EndNeighbours::Build(const SymPoint* points, size_t count, double t) {
  size_ = count;
  offsets_.assign(count + 1, 0);
  indices_.clear();
  crowded_ = false;
  points_.clear();
  grid_ = EndGrid();
  if (count == 0 || !(t >= 0)) return;
  // Lists of at most this many entries in all (a real scenery has one to three a point).
  const size_t most = 32 * count + 4096;
  // Points sorted by column of cells (x), then by z: the points near one lie in its own column and
  // the two beside it, each within a run of z that moves forward as the sweep does.
  const double size = CellSize(t);
  struct Key {
    int64_t column;
    double z;
    double x;  // kept here, so that the sweep reads the sorted keys alone
    int32_t index;
  };
  // A point with an undefined z is near nothing (no box test passes with it) and stays out of
  // the sort, whose order needs comparable values.
  std::vector<Key> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double z = points[i].z;
    if (z == z) keys.push_back(Key{CellNumber(points[i].x, size), z, points[i].x, static_cast<int32_t>(i)});
  }
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.column != b.column ? a.column < b.column : a.z != b.z ? a.z < b.z : a.index < b.index;
  });
  std::vector<std::pair<int32_t, int32_t>> pairs;
  pairs.reserve(count);
  struct Run {
    size_t begin = 0, end = 0, at = 0;
  };
  size_t previousBegin = 0, previousEnd = 0;  // the column before, when it is the one beside
  const size_t live = keys.size();
  for (size_t b = 0; b < live;) {
    const int64_t column = keys[b].column;
    size_t e = b;
    while (e < live && keys[e].column == column) ++e;
    size_t nextEnd = e;
    while (nextEnd < live && keys[nextEnd].column == keys[e].column) ++nextEnd;
    Run runs[3];
    int n = 0;
    if (previousEnd > previousBegin && keys[previousBegin].column == column - 1)
      runs[n++] = Run{previousBegin, previousEnd, previousBegin};
    runs[n++] = Run{b, e, b};
    if (e < live && keys[e].column == column + 1) runs[n++] = Run{e, nextEnd, e};
    for (size_t k = b; k < e; ++k) {
      const Key& q = keys[k];
      const double m = (std::fabs(keys[k].z) + t) * 1e-14;
      const double low = keys[k].z - t - m, high = keys[k].z + t + m;
      for (int r = 0; r < n; ++r) {
        Run& run = runs[r];
        while (run.at < run.end && keys[run.at].z < low) ++run.at;
        for (size_t j = run.at; j < run.end && !(keys[j].z > high); ++j) {
          if (j == k) continue;
          const double ax = keys[j].x - q.x, az = keys[j].z - q.z;
          if (!(ax <= t && -ax <= t && az <= t && -az <= t)) continue;
          if (pairs.size() >= most) {
            crowded_ = true;
            points_.assign(points, points + count);
            grid_.Build(points, count, t);
            return;
          }
          pairs.emplace_back(keys[k].index, keys[j].index);
        }
      }
    }
    previousBegin = b;
    previousEnd = e;
    b = e;
  }
  // Grouped by point, each group ascending.
  for (const auto& pr : pairs) ++offsets_[static_cast<size_t>(pr.first) + 1];
  for (size_t i = 0; i < count; ++i) offsets_[i + 1] += offsets_[i];
  indices_.resize(pairs.size());
  std::vector<int64_t> fill(offsets_.begin(), offsets_.end() - 1);
  for (const auto& pr : pairs)
    indices_[static_cast<size_t>(fill[static_cast<size_t>(pr.first)]++)] = pr.second;
  for (size_t i = 0; i < count; ++i)
    std::sort(indices_.begin() + offsets_[i], indices_.begin() + offsets_[i + 1]);
}

std::vector<int32_t> EndNeighbours::Of(size_t i) const {
  std::vector<int32_t> out;
  ForEach(i, [&](size_t j) {
    out.push_back(static_cast<int32_t>(j));
    return true;
  });
  return out;
}
