#include "scenery/Endgrid.h"

#include <cmath>

namespace {

// Cell numbers are kept within ±2^52, where every whole number is a double: coordinates beyond
// fall into the outermost cells, whose neighbours are still the cells next to them, and the
// numbers of neighbouring cells never overflow.
constexpr double kCellLimit = 4503599627370496.0;

uint64_t Mix(int64_t cx, int64_t cz) {
  uint64_t h = static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(cz) + 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

}  // namespace

int64_t EndGrid::CellOf(double v) const {
  double c = std::floor(v / cellSize_);
  if (c != c) c = 0;  // an undefined coordinate: any cell will do, nothing passes the box test
  if (c > kCellLimit) c = kCellLimit;
  if (c < -kCellLimit) c = -kCellLimit;
  return static_cast<int64_t>(c);
}

size_t EndGrid::SlotOf(int64_t cx, int64_t cz) const {
  const size_t mask = cells_.size() - 1;
  size_t s = static_cast<size_t>(Mix(cx, cz)) & mask;
  while (cells_[s].count >= 0 && (cells_[s].cx != cx || cells_[s].cz != cz)) s = (s + 1) & mask;
  return s;
}

void EndGrid::Build(const SymPoint* points, size_t count, double tolerance) {
  points_.assign(points, points + count);
  entries_.clear();
  cells_.clear();
  tolerance_ = tolerance;
  // A negative or undefined tolerance admits nothing; 0 still admits equal coordinates.
  none_ = !(tolerance >= 0) || count == 0;
  if (none_) return;
  // Cells at least as wide as the tolerance, so that every near point lies in the query's cell
  // or one of its eight neighbours. Wider cells are as right, only slower: a tolerance below a
  // micrometre (0 too) gets micrometre cells, so that no coordinate of a real scenery crowds
  // into the clamped outermost cells; an infinite one puts every point into one cell.
  cellSize_ = tolerance > 1e-6 ? tolerance : 1e-6;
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
