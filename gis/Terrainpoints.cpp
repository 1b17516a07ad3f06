#include "gis/Terrainpoints.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "common/Funkcje.h"
#include "common/Puwg.h"
#include "common/Xml.h"
#include "gis/Textlines.h"
#include "gis/Xmlnames.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Objects.h"

namespace gis {

using store::StorePoint;
using store::VsfRecord;

namespace {

// Point lines are short; a longer one is no point line and is passed over.
constexpr size_t kPointLineLimit = 1024;
// A LineString line holds a whole track's coordinates.
constexpr size_t kKmlLineLimit = size_t(64) << 20;

constexpr int32_t kLooseRadius = 8192;          // 1 m, inclusive
constexpr int32_t kSectionRadius = 2457600;     // 300 m
constexpr int32_t kTrackRadius = 4096000;       // 500 m
constexpr int32_t kThinRadius = 8000000;        // 976.5625 m
constexpr double kOsmRadius = 7372.8;           // 0.9 m

// A point's place, read once from its store fields (which are kept byte by byte).
struct Xy {
  int32_t x, y;
};

// Points bucketed in square cells, so that a question about the neighbourhood of a point looks
// at a few cells instead of the whole store. The cell is twice the radius asked about, so the
// radius square around a point touches at most two cells each way.
class PointGrid {
 public:
  explicit PointGrid(int64_t radius) : cell_(2 * radius) {}
  // The points are gathered first and put in their cells at the first question after them: one
  // sort and a few flat arrays, where a cell of its own for each point would cost allocations.
  void Add(const StorePoint& p) {
    added_.push_back({Key(Cell(p.x), Cell(p.y)), p});
    sorted_ = false;
    rowsAsked_ = false;
    blockKnown_ = false;
  }
  bool Empty() const { return added_.empty(); }

  // Whether a point of the grid passes `near` (checked only for points in cells the radius
  // square around (x, y) touches).
  template <typename Near>
  bool Any(const Xy& p, int64_t radius, Near near) {
    if (!sorted_) Sort();
    if (!RowsHoldPoints(p.y, radius)) return false;
    const int64_t y0 = askedY0_, y1 = askedY1_;
    // Along a row the point stays in the same columns of cells for many steps: the columns and
    // the cells of the block they make with the rows are kept while they hold.
    const int64_t x = p.x;
    if (!(blockKnown_ && x >= blockFromX_ && x < blockToX_ && y0 == blockY0_ && y1 == blockY1_ &&
          radius == blockRadius_)) {
      const int64_t x0 = Cell(x - radius), x1 = Cell(x + radius);
      // The x for which both columns stay the same.
      blockFromX_ = std::max(x0 * cell_ + radius, x1 * cell_ - radius);
      blockToX_ = std::min((x0 + 1) * cell_ + radius, (x1 + 1) * cell_ - radius);
      blockY0_ = y0, blockY1_ = y1, blockRadius_ = radius;
      blockCount_ = 0;
      blockKnown_ = (x1 - x0 + 1) * (y1 - y0 + 1) <= int64_t(std::size(block_));
      for (int64_t cx = x0; cx <= x1; ++cx)
        for (int64_t cy = y0; cy <= y1; ++cy) {
          const Span cell = Find(Key(cx, cy));
          if (cell.begin == cell.end) continue;
          if (!blockKnown_) {
            for (const StorePoint* q = cell.begin; q != cell.end; ++q)
              if (near(*q)) return true;
          } else {
            block_[blockCount_++] = cell;
          }
        }
      if (!blockKnown_) return false;
    }
    for (int k = 0; k < blockCount_; ++k)
      for (const StorePoint* q = block_[k].begin; q != block_[k].end; ++q)
        if (near(*q)) return true;
    return false;
  }

 private:
  struct Span {
    const StorePoint* begin = nullptr;
    const StorePoint* end = nullptr;
  };
  struct Added {
    uint64_t key;
    StorePoint p;
  };
  // A cell of the index: its key and its points, [begin, end) of points_; end 0 for a free slot.
  struct Slot {
    uint64_t key = 0;
    uint32_t begin = 0, end = 0;
  };

  void Sort() {
    std::stable_sort(added_.begin(), added_.end(), [](const Added& a, const Added& b) { return a.key < b.key; });
    points_.resize(added_.size());
    for (size_t i = 0; i < added_.size(); ++i) points_[i] = added_[i].p;
    size_t cells = 0;
    for (size_t i = 0; i < added_.size(); ++i) cells += i == 0 || added_[i].key != added_[i - 1].key;
    size_t size = 16;
    while (size < 2 * cells) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    std::fill(occupied_.begin(), occupied_.end(), 0);
    rows_.clear();
    for (size_t i = 0; i < added_.size();) {
      size_t j = i;
      while (j < added_.size() && added_[j].key == added_[i].key) ++j;
      const uint64_t key = added_[i].key;
      size_t at = Hash(key) & mask_;
      while (slots_[at].end != 0) at = (at + 1) & mask_;
      slots_[at] = {key, uint32_t(i), uint32_t(j)};
      occupied_[Bit(key) / 64] |= uint64_t(1) << (Bit(key) % 64);
      rows_.push_back(int64_t(int32_t(uint32_t(key))));
      i = j;
    }
    std::sort(rows_.begin(), rows_.end());
    rows_.erase(std::unique(rows_.begin(), rows_.end()), rows_.end());
    for (Recent& r : recent_) r.used = false;
    sorted_ = true;
  }

  // Whether any point lies in the rows of cells y0..y1. A text's points come row by row, so most
  // questions ask about the rows of the one before: the answer is kept, and a row far from every
  // target is passed over without a look at its cells.
  // The rows asked about are left in askedY0_ and askedY1_.
  bool RowsHoldPoints(int32_t y, int64_t radius) {
    if (rowsAsked_ && y == askedY_ && radius == askedRadius_) return rowsHold_;
    askedY0_ = Cell(int64_t(y) - radius), askedY1_ = Cell(int64_t(y) + radius);
    const auto first = std::lower_bound(rows_.begin(), rows_.end(), askedY0_);
    rowsHold_ = first != rows_.end() && *first <= askedY1_;
    rowsAsked_ = true, askedY_ = y, askedRadius_ = radius;
    return rowsHold_;
  }
  std::vector<int64_t> rows_;  // the rows of cells holding points, in order
  bool rowsAsked_ = false, rowsHold_ = false;
  // The cells of the last block asked about (those holding points), for x in [from, to).
  Span block_[9] = {};
  int blockCount_ = 0;
  bool blockKnown_ = false;
  int64_t blockFromX_ = 0, blockToX_ = 0, blockY0_ = 0, blockY1_ = 0, blockRadius_ = 0;
  int32_t askedY_ = 0;
  int64_t askedRadius_ = 0, askedY0_ = 0, askedY1_ = 0;

  // The points of a text come row by row, so the same few cells are asked for again and again:
  // the last answers are kept.
  Span Find(uint64_t key) {
    // Most cells asked for hold nothing: a bit per hashed key answers those without the index.
    if (!(occupied_[Bit(key) / 64] >> (Bit(key) % 64) & 1)) return {};
    for (const Recent& r : recent_)
      if (r.used && r.key == key) return r.cell;
    Span cell;
    for (size_t at = Hash(key) & mask_; slots_[at].end != 0; at = (at + 1) & mask_)
      if (slots_[at].key == key) {
        cell = {points_.data() + slots_[at].begin, points_.data() + slots_[at].end};
        break;
      }
    recent_[next_] = {key, cell, true};
    next_ = (next_ + 1) % std::size(recent_);
    return cell;
  }
  struct Recent {
    uint64_t key = 0;
    Span cell;
    bool used = false;
  };
  Recent recent_[8];
  size_t next_ = 0;
  static constexpr int kOccupiedBits = 20;
  static uint64_t Bit(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> (64 - kOccupiedBits); }
  static uint64_t Hash(uint64_t key) { return (key * 0xD6E8FEB86659FD93ull) >> 32; }
  std::vector<uint64_t> occupied_ = std::vector<uint64_t>((size_t(1) << kOccupiedBits) / 64);

  int64_t Cell(int64_t v) const { return v >= 0 ? v / cell_ : -((-v + cell_ - 1) / cell_); }
  static uint64_t Key(int64_t cx, int64_t cy) { return (uint64_t(uint32_t(cx)) << 32) | uint32_t(cy); }

  int64_t cell_;
  std::vector<Added> added_;
  bool sorted_ = true;
  std::vector<StorePoint> points_;  // by cell
  std::vector<Slot> slots_ = std::vector<Slot>(1);
  size_t mask_ = 0;
};

// Whether PointDistance2D (a, b), the rounded planar distance, is below `limit` (or, with
// `inclusive`, at most `limit`), asked without a square root: rounding x gives below limit exactly
// when x < limit - 0.5 (at most limit when x < limit + 0.5). Differences are taken in 64 bits.
[[gnu::always_inline]] inline bool WithinRounded(const StorePoint& a, const Xy& b, int32_t limit, bool inclusive) {
  const int64_t dx = int64_t(a.x) - int64_t(b.x), dy = int64_t(a.y) - int64_t(b.y);
  if (dx > limit || dx < -limit || dy > limit || dy < -limit) return false;
  const double bound = inclusive ? limit + 0.5 : limit - 0.5;
  return double(dx * dx + dy * dy) < bound * bound;
}

// A search for the nearest target that remembers the last one found: points come along the
// grid, so the next point is mostly near the same target.
class NearTarget {
 public:
  NearTarget(int32_t radius) : grid_(radius), radius_(radius) {}
  void Add(const StorePoint& p) { grid_.Add(p); }
  bool Near(const StorePoint& p) { return Near(Xy{p.x, p.y}); }
  bool Near(const Xy& p) {
    if (haveLast_ && WithinRounded(last_, p, radius_, false)) return true;
    return grid_.Any(p, radius_, [&](const StorePoint& q) {
      if (!WithinRounded(q, p, radius_, false)) return false;
      last_ = q;
      haveLast_ = true;
      return true;
    });
  }

 private:
  PointGrid grid_;
  int32_t radius_;
  StorePoint last_{};
  bool haveLast_ = false;
};

std::pair<double, double> OriginOf(const store::BinManager& s) {
  const store::VsfHeader* h = s.Header();
  if (!h) return {0, 0};
  return {h->OriginEastKm() * 1000.0, h->OriginNorthKm() * 1000.0};
}

// P[2] of every cross section (those with mark bit 8 only, when asked).
void AddCrossSections(const store::BinManager& s, NearTarget& into, bool markedOnly) {
  s.EachCountedSlot([&](VsfRecord* r) {
    if (store::IsCrossSection(r) && (!markedOnly || (r->flags & 8))) into.Add(r->Control2());
  });
}

}  // namespace

namespace {

// TextToFloat of a column, with the usual column ("  -123.45", blanks, a sign, digits and at
// most one point) read at once: the digits make an exact whole number, divided once by the
// exact power of ten, which rounds as the full reading does. Anything else goes the full way.
double ColumnValue(std::string_view text) {
  static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p == ' ') ++p;
  while (end > p && end[-1] == ' ') --end;
  const bool negative = p < end && *p == '-';
  p += negative;
  uint64_t digits = 0;  // past 15 digits it may wrap, and is not used
  int count = 0;
  const char* point = nullptr;
  for (const char* q = p; q < end; ++q) {
    const unsigned d = unsigned(static_cast<unsigned char>(*q)) - '0';
    if (d <= 9) {
      digits = digits * 10 + d;
      ++count;
    } else if (*q == '.' && !point) {
      point = q;
    } else {
      return TextToFloat(text);
    }
  }
  // Every character after the point is a digit.
  const int decimals = point ? int(end - point - 1) : -1;
  if (count == 0 || count > 15 || decimals > 10) return TextToFloat(text);
  const double v = decimals > 0 ? double(digits) / kTens[decimals] : double(digits);
  return negative ? -v : v;
}

// A full nine-character column of the usual form, blanks, a minus perhaps, digits with one point
// among them ("   251.25", "-1234.567", "637100.00"), read eight bytes at a time: without the
// point the nine characters leave eight, which, the blanks and the sign made zeros, are one
// eight-digit whole number. Its value is that number divided by the power of ten of the digits
// after the point, exactly as ColumnValue divides it; it is made only when asked for.
struct NineColumn {
  uint32_t digits = 0;
  int decimals = 0;
  bool negative = false;

  double Value() const {
    static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    const double v = decimals > 0 ? double(digits) / kTens[decimals] : double(digits);
    return negative ? -v : v;
  }
  // Whether the value, whatever its rounding, lies within 262 143 m either way, where its store
  // units surely fit 32 bits.
  bool SurelyInRange() const {
    static constexpr uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    return digits < 262143 * kTens[decimals];
  }
};

// False for any other column (ColumnValue reads it then).
[[gnu::always_inline]] inline bool ReadNineColumn(const char* p, NineColumn& out) {
  static_assert(std::endian::native == std::endian::little, "the first character is taken as the lowest byte");
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t head, tail;  // characters 0-7 and 1-8, the first in the lowest byte
  std::memcpy(&head, p, 8);
  std::memcpy(&tail, p + 1, 8);
  // The point's place k: the eight characters other than it are 0..k-1 of head and k..7 of tail.
  const uint64_t dots = head ^ (kOnes * '.');
  const uint64_t dotMask = ~((((dots & ~kHigh) + ~kHigh) | dots)) & kHigh;  // high bit: a point
  int k;
  if (dotMask) {
    if ((dotMask & (dotMask - 1)) || p[8] == '.') return false;  // two points
    k = __builtin_ctzll(dotMask) / 8;
  } else if (p[8] == '.') {
    k = 8;
  } else {
    return false;
  }
  const uint64_t low = k == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * k)) - 1;
  const uint64_t text = (head & low) | (tail & ~low);
  // Digits have the high half 3 and the low half at most 9 (a carry out of a byte above 0xF9 may
  // only make the next byte look no digit: a column refused, never a wrong value).
  const uint64_t bad =
      ((text & (kOnes * 0xF0)) ^ (kOnes * 0x30)) | (((text + kOnes * 0x06) & (kOnes * 0xF0)) ^ (kOnes * 0x30));
  const uint64_t lead = (((((bad & ~kHigh) + ~kHigh) | bad) & kHigh) >> 7) * 0xFF;  // no digit: all ones
  // Those must come first, before the point, and leave a digit.
  if ((lead & (lead + 1)) || lead == ~uint64_t(0)) return false;
  const int leading = lead ? (64 - __builtin_clzll(lead)) / 8 : 0;
  if (leading > k) return false;
  bool negative = false;
  if (leading) {
    const uint64_t blanks = lead & (kOnes * ' ');
    const uint64_t signAt = uint64_t(0xFF) << (8 * (leading - 1));
    if ((text & lead) != blanks) {
      if ((text & lead) != ((blanks & ~signAt) | (signAt & (kOnes * '-')))) return false;
      negative = true;
    }
  }
  uint64_t digits = ((text & ~lead) | (lead & (kOnes * '0'))) - kOnes * '0';
  digits = ((digits * 10) + (digits >> 8)) & 0x00FF00FF00FF00FFull;
  digits = ((digits * 100) + (digits >> 16)) & 0x0000FFFF0000FFFFull;
  digits = ((digits * 10000) + (digits >> 32)) & 0xFFFFFFFFull;
  out.digits = uint32_t(digits);
  out.decimals = 8 - k;
  out.negative = negative;
  return true;
}

}  // namespace

namespace {

// The three columns of a point line; false for a line too short to hold them. The import reads a
// million of these, so the steps below are inline and hand back no optional (whose flag, written
// apart from its value, the caller then waits for).
[[gnu::always_inline]] inline bool NmtColumns(std::string_view line, NmtPoint& out) {
  line = TrimText(line);
  if (line.size() < 24) return false;
  NineColumn east, north, height;
  if (line.size() >= 29 && ReadNineColumn(line.data(), east) && ReadNineColumn(line.data() + 10, north) &&
      ReadNineColumn(line.data() + 20, height)) {
    out = NmtPoint{east.Value(), north.Value(), height.Value()};
    return true;
  }
  auto column = [&](size_t from) { return from < line.size() ? line.substr(from, 9) : std::string_view(); };
  out = NmtPoint{ColumnValue(column(0)), ColumnValue(column(10)), ColumnValue(column(20))};
  return true;
}

// floor(metres * 8192 + 0.5) when it fits 32 bits: the floor of x fits exactly when x lies in
// [INT32_MIN, INT32_MAX + 1), and there it is the truncation less one for a negative fraction.
[[gnu::always_inline]] inline bool UnitsOf(double metres, int32_t& out) {
  const double x = metres * store::kUnitsPerMetre + 0.5;
  if (!(x >= double(std::numeric_limits<int32_t>::min()) && x < double(std::numeric_limits<int32_t>::max()) + 1.0))
    return false;
  const int64_t whole = int64_t(x);
  out = int32_t(double(whole) > x ? whole - 1 : whole);
  return true;
}

// A whole number of metres kept for the short way below: none beyond a billion metres.
struct WholeOrigin {
  explicit WholeOrigin(double metres)
      : whole(metres == std::floor(metres) && std::abs(metres) <= 1e9), metres(metres), value(whole ? int64_t(metres) : 0) {}
  bool whole;
  double metres;
  int64_t value;
};

template <int64_t Den>
[[gnu::always_inline]] inline void FloorDivide(int64_t num, int64_t& q, int64_t& r) {
  q = num / Den, r = num % Den;
  if (r < 0) r += Den, --q;
}

// UnitsOf(column's value - origin) without the floating-point steps where they cannot matter. With
// d decimals, x = (column - origin) * 8192 + 0.5 is exactly (16384 n + 10^d) / (2 * 10^d) for the
// whole number n = column * 10^d - origin * 10^d, so it moves in steps of 1 / (2 * 10^d); the
// floating-point reading of it errs by less than a hundredth of a step near the ends of 32 bits.
// Unless x is a whole number, where that reading's rounding decides, both floor to the same
// number and tell alike whether it fits: the whole-number division answers then. Other columns
// (more than four decimals, an origin not whole) and whole x go the floating-point way.
[[gnu::always_inline]] inline bool ColumnUnits(const NineColumn& c, const WholeOrigin& origin, int32_t& out) {
  if (origin.whole && c.decimals <= 4) {
    static constexpr int64_t kTens[] = {1, 10, 100, 1000, 10000};
    const int64_t ten = kTens[c.decimals];
    const int64_t n = (c.negative ? -int64_t(c.digits) : int64_t(c.digits)) - origin.value * ten;
    const int64_t num = 2 * int64_t(store::kUnitsPerMetre) * n + ten;
    int64_t q = 0, r = 0;
    switch (c.decimals) {
      case 0: FloorDivide<2>(num, q, r); break;
      case 1: FloorDivide<20>(num, q, r); break;
      case 2: FloorDivide<200>(num, q, r); break;
      case 3: FloorDivide<2000>(num, q, r); break;
      default: FloorDivide<20000>(num, q, r); break;
    }
    if (r != 0) {
      if (q < std::numeric_limits<int32_t>::min() || q > std::numeric_limits<int32_t>::max()) return false;
      out = int32_t(q);
      return true;
    }
  }
  return UnitsOf(c.Value() - origin.metres, out);
}

[[gnu::always_inline]] inline bool PointOf(double east, double north, double height, double originEast,
                                           double originNorth, StorePoint& out) {
  int32_t x, y, z;
  if (!UnitsOf(east - originEast, x) || !UnitsOf(north - originNorth, y) || !UnitsOf(height, z)) return false;
  out = store::MakePoint(x, y, z);
  return true;
}

}  // namespace

std::optional<NmtPoint> ReadNmtLine(std::string_view line) {
  NmtPoint n;
  if (!NmtColumns(line, n)) return std::nullopt;
  return n;
}

std::optional<int32_t> StoreUnits(double metres) {
  int32_t v;
  if (!UnitsOf(metres, v)) return std::nullopt;
  return v;
}

std::optional<StorePoint> StorePointOf(double east, double north, double height, double originEast,
                                       double originNorth) {
  StorePoint p;
  if (!PointOf(east, north, height, originEast, originNorth, p)) return std::nullopt;
  return p;
}

ImportCounts ImportNmtPoints(store::BinManager& s, const std::filesystem::path& file, NmtMode mode,
                             const MapRect& screen) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  ImportCounts counts;
  TextLines lines(kPointLineLimit);
  if (!lines.Open(file)) return counts;
  counts.opened = true;
  const auto [originEast, originNorth] = OriginOf(s);

  // Only loose points of layer 0x10 keep a new point away: the points of an earlier import are
  // of layer 0x11, so importing again adds them again.
  PointGrid loose(kLooseRadius);
  std::optional<NearTarget> targets;
  if (mode == NmtMode::NearTracks) {
    targets.emplace(kTrackRadius);
    s.EachCountedSlot([&](VsfRecord* r) {
      if (store::IsPathSegment(r)) targets->Add(r->Control1());
    });
  } else if (mode == NmtMode::NearCrossSections || mode == NmtMode::NearMarkedGradeline) {
    targets.emplace(kSectionRadius);
    AddCrossSections(s, *targets, mode == NmtMode::NearMarkedGradeline);
  }
  s.EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() == kLooseLayer) loose.Add(r->Control1());
  });

  const WholeOrigin wholeEast(originEast), wholeNorth(originNorth);
  std::string_view line;
  bool tooLong = false;
  while (lines.Next(line, tooLong)) {
    ++counts.lines;
    // A line of the usual form is read the short way; the height, whose value only the points
    // kept need, is only checked to fit while it surely does.
    int32_t x = 0, y = 0, z = 0;
    NineColumn east, north, height;
    const std::string_view text = tooLong ? std::string_view() : TrimText(line);
    bool heightLater = false;
    bool read;
    if (text.size() >= 29 && ReadNineColumn(text.data(), east) && ReadNineColumn(text.data() + 10, north) &&
        ReadNineColumn(text.data() + 20, height)) {
      heightLater = height.SurelyInRange();
      read = ColumnUnits(east, wholeEast, x) && ColumnUnits(north, wholeNorth, y) &&
             (heightLater || UnitsOf(height.Value(), z));
    } else {
      NmtPoint n;
      StorePoint p;
      read = !tooLong && NmtColumns(text, n) && PointOf(n.east, n.north, n.height, originEast, originNorth, p);
      if (read) x = p.x, y = p.y, z = p.z;
    }
    if (!read) {
      ++counts.skipped;
      continue;
    }
    ++counts.points;
    if (!screen.Holds(x, y)) continue;
    const Xy at{x, y};
    if (targets && !targets->Near(at)) continue;
    if (!loose.Empty() &&
        loose.Any(at, kLooseRadius, [&](const StorePoint& q) { return WithinRounded(q, at, kLooseRadius, true); }))
      continue;
    if (heightLater) UnitsOf(height.Value(), z);
    VsfRecord* r = s.Allocate(kKindNmtPoint, 1, false);
    r->Control1() = store::MakePoint(x, y, z);
    store::SetRecordMark(r, 1);
    ++counts.added;
  }
  return counts;
}

std::string NmtImportResult(const ImportCounts& c, const std::string& chosen) {
  // The file chosen in a dialog comes as an absolute path: one of the root is named within it.
  const std::string file = plat::ShownPathName(plat::PathFrom1250(chosen));
  if (!c.opened) return "Nie wczytano punktów NMT-100: nie można odczytać pliku "_cp.data() + file;
  std::string read = "wierszy " + std::to_string(c.lines) + std::string(", punktów "_cp) + std::to_string(c.points);
  if (c.skipped) read += ", nieczytelnych wierszy " + std::to_string(c.skipped);
  if (c.added == 0)
    return "Nie dodano punktów NMT-100 z pliku "_cp.data() + file + " (" + read +
           (c.points ? "): żaden punkt nie leży w wybranym obszarze albo leży przy punkcie warstwy 0x10"_cp.data()
                     : "): plik nie ma punktów"_cp.data());
  return "Dodano punktów NMT-100: "_cp.data() + std::to_string(c.added) + " z pliku " + file + " (" + read + ")";
}

ThinCounts ThinNmtFile(store::BinManager& s, const std::filesystem::path& input, const std::filesystem::path& output) {
  ThinCounts counts;
  TextLines lines(kPointLineLimit);
  if (!lines.Open(input)) {
    counts.error = std::string("Nie można odczytać pliku "_cp) + plat::ShownPathName(input);
    return counts;
  }
  NearTarget sections(kThinRadius);
  AddCrossSections(s, sections, false);
  const auto [originEast, originNorth] = OriginOf(s);

  // Written aside through the checked writer and put in place only whole: the old output stays
  // when the input fails to read.
  plat::AtomicFileWriter out(output);
  if (!out.IsOpen()) {
    counts.error = out.Error();
    return counts;
  }
  std::string_view line;
  bool tooLong = false, written = true;
  while (lines.Next(line, tooLong)) {
    ++counts.lines;
    if (tooLong) continue;
    const std::optional<NmtPoint> n = ReadNmtLine(line);
    const std::optional<StorePoint> p =
        n ? StorePointOf(n->east, n->north, n->height, originEast, originNorth) : std::nullopt;
    if (!p || !sections.Near(*p)) continue;
    const std::string_view kept = TrimText(line);
    written &= out.Write(kept) && out.Write("\r\n");
    ++counts.written;
  }
  if (!written || lines.Failed()) {
    out.Abort();
    counts.error = std::string("Nie można zapisać pliku "_cp) + plat::ShownPathName(output);
    return counts;
  }
  if (!out.Commit()) counts.error = out.Error();
  return counts;
}

std::optional<OsmPoint> ReadOsmLine(std::string_view line) {
  line = TrimText(line);
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return OsmPoint{TextToFloat(line.substr(0, blank)), TextToFloat(line.substr(blank + 1))};
}

OsmCounts CorrectEndsFromOsm(store::BinManager& s, const std::filesystem::path& file, const MapRect& screen) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  OsmCounts counts;
  TextLines lines(kPointLineLimit);
  if (!lines.Open(file)) return counts;
  counts.opened = true;
  const auto [originEast, originNorth] = OriginOf(s);
  std::vector<VsfRecord*> tracks;
  s.EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() == kTrackLayer) tracks.push_back(r);
  });
  const double limitSq = kOsmRadius * kOsmRadius;

  // Moves one end and the touching ends joined to it; each end moved by a non-zero distance counts.
  auto moveEnd = [&](VsfRecord* r, int end, const StorePoint& to) {
    StorePoint& at = r->points[end == 0 ? store::kEnd1 : store::kEnd2];
    const StorePoint was = at;
    if (was.x == to.x && was.y == to.y) return;
    at.x = to.x, at.y = to.y;
    ++counts.moved;
    const uint32_t link = end == 0 ? r->end1Link : r->end2Link;
    VsfRecord* other = link >= 128 ? store::RecordById(link) : nullptr;
    StorePoint* joined = other ? store::PointAtEnd(other, link) : nullptr;
    if (!joined || joined == &at || std::sqrt(store::PointDistanceSq2D(*joined, was)) > store::kTouchUnits) return;
    if (joined->x == to.x && joined->y == to.y) return;
    joined->x = to.x, joined->y = to.y;
    ++counts.moved;
  };

  std::string_view line;
  bool tooLong = false;
  while (lines.Next(line, tooLong)) {
    ++counts.lines;
    const std::optional<OsmPoint> o = tooLong ? std::nullopt : ReadOsmLine(line);
    if (!o) continue;
    MapPoint m{o->longitude, o->latitude};
    LatLonToPuwg(m);
    const std::optional<StorePoint> p = StorePointOf(m.x, m.y, 0, originEast, originNorth);
    if (!p || !screen.Holds(p->x, p->y)) continue;
    for (VsfRecord* r : tracks) {
      if (r->count < 1) continue;
      if (store::PointDistanceSq2D(r->End1(), *p) < limitSq) moveEnd(r, 0, *p);
      if (store::PointDistanceSq2D(r->End2(), *p) < limitSq) moveEnd(r, 1, *p);
    }
  }
  return counts;
}

namespace {

// The values of a comma text: items part at commas; blanks part them too and are dropped
// around them, so "1, 2 3" gives three values and "1,,2" an empty one between.
template <typename Take>
bool EachCommaValue(std::string_view text, Take take) {
  size_t i = 0, n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < n && blank(text[i])) ++i;
  while (i < n) {
    const size_t start = i;
    while (i < n && text[i] != ',' && !blank(text[i])) ++i;
    if (!take(text.substr(start, i - start))) return false;
    while (i < n && blank(text[i])) ++i;
    if (i < n && text[i] == ',') {
      ++i;
      while (i < n && blank(text[i])) ++i;
      if (i == n) return take(std::string_view());
    }
  }
  return true;
}

constexpr std::string_view kLineString = "<LineString><coordinates>";

// KML as the tools write it: an XML tree under the KML namespace (2.0 to 2.2, as the default one
// or under a prefix; a file declaring none is taken as KML too).
bool KmlNamespace(std::string_view uri) {
  return uri == "http://www.opengis.net/kml/2.2" || uri == "http://earth.google.com/kml/2.0" ||
         uri == "http://earth.google.com/kml/2.1" || uri == "http://earth.google.com/kml/2.2";
}

// The elements from the root down to the one at hand, for the namespace of a prefix.
struct KmlScope {
  const KmlScope* outer;
  const XMLTag* tag;
};

bool InKml(const XMLTag* tag, const KmlScope* outer) {
  const std::string_view prefix = XmlPrefix(tag->Name());
  const KmlScope here{outer, tag};
  for (const KmlScope* s = &here; s; s = s->outer)
    if (const std::optional<std::string_view> uri = DeclaredNamespace(s->tag, prefix)) return KmlNamespace(*uri);
  return prefix.empty();
}

std::string_view LocalName(const XMLTag* tag) { return XmlLocalName(tag->Name()); }

// Calls take(coordinates text) for every "coordinates" of a Point, LineString or LinearRing
// (a Polygon's rings, any of them inside a MultiGeometry) of a Placemark, in file order.
template <typename Take>
void EachKmlCoordinates(const XMLTag* tag, const KmlScope* outer, bool inPlacemark, Take& take) {
  for (; tag; tag = tag->NextSibling()) {
    if (!tag->IsElement() || !tag->FirstChild()) continue;
    const KmlScope here{outer, tag};
    const bool kml = InKml(tag, outer);
    const std::string_view local = LocalName(tag);
    const bool placemark = inPlacemark || (kml && local == "Placemark");
    if (placemark && kml && (local == "Point" || local == "LineString" || local == "LinearRing")) {
      for (const XMLTag* c = tag->FirstChild(); c; c = c->NextSibling())
        if (c->IsElement() && LocalName(c) == "coordinates" && InKml(c, &here)) take(c->Text());
      continue;
    }
    EachKmlCoordinates(tag->FirstChild(), &here, placemark, take);
  }
}

bool KmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

namespace {

void AddKmlPoint(store::BinManager& s, const StorePoint& p) {
  VsfRecord* r = s.Allocate(kKindKmlPoint, 1, false);
  for (StorePoint& q : r->points) q = p;
  r->SetF32At(100, 1.0f);
  r->SetF32At(104, 1.0f);
  store::ReshapeObject(r, 0);
}

}  // namespace

KmlCounts AddKmlPoints(store::BinManager& s, const std::filesystem::path& file) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  KmlCounts counts;
  // Plain copies: the lambda below captures them (clang 14 cannot capture structured bindings).
  const auto origin = OriginOf(s);
  const auto originEast = origin.first, originNorth = origin.second;

  // Three values make a point; the first of any triple that is no number ends the run.
  std::string held[3];
  int heldCount = 0;
  auto take = [&](std::string_view value) {
    held[heldCount++] = std::string(value);
    if (heldCount < 3) return true;
    heldCount = 0;
    double lon = 0, lat = 0;
    for (int i = 0; i < 2; ++i) {
      double& v = i == 0 ? lon : lat;
      if (!plat::StrictToDouble(TrimText(held[i]), v)) {
        counts.error = "'" + held[i] + std::string("' nie jest poprawną liczbą"_cp);
        return false;
      }
    }
    const double height = TextToFloat(held[2]);
    MapPoint m{lon, lat};
    LatLonToPuwg(m);
    const std::optional<StorePoint> p = StorePointOf(m.x, m.y, height, originEast, originNorth);
    if (!p) return true;  // off the store's range: no point, the next triple follows
    AddKmlPoint(s, *p);
    ++counts.added;
    return true;
  };

  // A KML file: every tuple "lon,lat[,height]" of its coordinates, tuples parted by any white
  // space over any number of lines; a tuple that is not two or three numbers is skipped and counted.
  {
    XMLFile xml;
    const int64_t parsed = xml.Open(file.string());
    const XMLTag* root = xml.Root();
    while (root && !(root->IsElement() && LocalName(root) == "kml" && InKml(root, nullptr))) root = root->NextSibling();
    if (parsed == -1 && root) {
      counts.opened = true;
      auto tuples = [&](std::string_view text) {
        for (size_t i = 0, n = text.size(); i < n;) {
          while (i < n && KmlBlank(text[i])) ++i;
          if (i == n) break;
          const size_t start = i;
          while (i < n && !KmlBlank(text[i])) ++i;
          const std::string_view tuple = text.substr(start, i - start);
          double value[3] = {0, 0, 0};
          int have = 0;
          bool ok = true;
          for (size_t b = 0; ok && b <= tuple.size();) {
            size_t e = tuple.find(',', b);
            if (e == std::string_view::npos) e = tuple.size();
            ok = have < 3 && plat::StrictToDouble(tuple.substr(b, e - b), value[have]);
            ++have;
            b = e + 1;
          }
          if (!ok || have < 2 || !(std::abs(value[0]) <= 180) || !(std::abs(value[1]) <= 90)) {
            ++counts.skipped;
            continue;
          }
          MapPoint m{value[0], value[1]};
          LatLonToPuwg(m);
          const std::optional<StorePoint> p = StorePointOf(m.x, m.y, value[2], originEast, originNorth);
          if (!p) {
            ++counts.skipped;
            continue;
          }
          AddKmlPoint(s, *p);
          ++counts.added;
        }
      };
      EachKmlCoordinates(root, nullptr, false, tuples);
      return counts;
    }
  }

  TextLines lines(kKmlLineLimit);
  if (!lines.Open(file)) return counts;
  counts.opened = true;
  std::string_view line;
  bool tooLong = false;
  while (lines.Next(line, tooLong)) {
    const std::string_view t = TrimText(line);
    if (!tooLong && t.substr(0, kLineString.size()) == kLineString) {
      EachCommaValue(t.substr(kLineString.size()), take);
      return counts;
    }
  }
  // No LineString: every line is a value.
  if (!lines.Open(file)) return counts;
  while (lines.Next(line, tooLong))
    if (!take(tooLong ? std::string_view("?") : TrimText(line))) break;
  return counts;
}

}  // namespace gis
