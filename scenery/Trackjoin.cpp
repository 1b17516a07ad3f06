#include "scenery/Trackjoin.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "scenery/Symlist.h"
#include "scenery/Symtrack.h"

namespace {

// Every link needs the two tracks' first points this close (ConnectIfNear3D/2D).
constexpr double kFirstPointReach = 1000;

// A cell of the grid over the horizontal plane. A coordinate whose cell number would not fit
// keeps its own bits as its key: a double that large differs from any other by far more than
// a cell, so ends near it lie exactly on it.
struct CellKey {
  int64_t x = 0, z = 0;
  uint8_t huge = 0;  // bit 0: x is kept as bits, bit 1: z
  bool operator==(const CellKey&) const = default;
};

struct Entry {
  int32_t track;
  int32_t end;  // link index 0, 1 or 3; -1 for a track kept by its first point
};

// End points bucketed by cell. The cell edge is a power of two, so that x / edge is exact and a
// point's cell and side within it follow from its coordinates without rounding.
class EndGrid {
 public:
  // The edge is over eight times the reach: the points within reach of a point lie in its own
  // cell, unless it lies within reach of a side, and then also in the cell beyond that side (at
  // most four cells, mostly one). The reach is widened a little against the rounding of the
  // distance rules.
  explicit EndGrid(double reach) {
    const double wide = reach * 1.0001;
    edge_ = std::ldexp(1.0, std::ilogb(std::fmax(8 * wide, 0x1p-40)) + 1);
    border_ = wide / edge_;
  }

  // False for a point that no distance rule can find near anything (an infinite or undefined x
  // or z): it is left out.
  bool KeyOf(const SymPoint& p, CellKey& key) const {
    int sx, sz;
    return KeyOf(p, key, sx, sz);
  }
  // The same with the side of the cell within reach of the point along x and z: -1 the lower,
  // +1 the upper, 0 none (always 0 for a coordinate kept as bits).
  bool KeyOf(const SymPoint& p, CellKey& key, int& sideX, int& sideZ) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
    key.huge = 0;
    key.x = Axis(p.x, key.huge, 1, sideX);
    key.z = Axis(p.z, key.huge, 2, sideZ);
    return true;
  }

  // Enters an entry; returns its number, by which its cell is known after Build.
  int32_t Add(const CellKey& key, Entry e) {
    added_.push_back({key, Hash(key), e});
    return static_cast<int32_t>(added_.size() - 1);
  }
  int32_t CellOfEntry(int32_t added) const { return cellOf_[static_cast<size_t>(added)]; }

  // Finds the cell of every entry and groups the entries by cell. The table never grows (it has
  // room for as many cells as entries), so its slots can be fetched ahead of their turn: the
  // entries come in the list's order, near in the scenery but scattered over the table.
  void Build() {
    size_t cap = 16;
    while (cap < added_.size() * 2) cap <<= 1;
    slots_.assign(cap, Slot());
    mask_ = cap - 1;
    cellOf_.resize(added_.size());
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < added_.size(); ++i) {
      if (i + kAhead < added_.size()) __builtin_prefetch(&slots_[added_[i + kAhead].hash & mask_]);
      const Added& a = added_[i];
      Slot& slot = SlotOf(a.key, a.hash);
      if (slot.cell < 0) {
        slot = {static_cast<uint32_t>(a.hash >> 32), static_cast<int32_t>(keys_.size())};
        keys_.push_back(a.key);
        size_.push_back(0);
      }
      cellOf_[i] = slot.cell;
      ++size_[static_cast<size_t>(slot.cell)];
    }
    start_.resize(size_.size());
    int32_t at = 0;
    for (size_t c = 0; c < size_.size(); ++c) {
      start_[c] = at;
      at += size_[c];
    }
    entries_.resize(added_.size());
    std::vector<int32_t> fill = start_;
    for (size_t i = 0; i < added_.size(); ++i)
      entries_[static_cast<size_t>(fill[static_cast<size_t>(cellOf_[i])]++)] = added_[i].entry;
    added_.clear();
    added_.shrink_to_fit();
  }

  // Calls keep(entry) for every entry of the cells that can hold points within reach of `p`; an
  // entry for which it answers false is dead for good and leaves its cell. `own` is p's cell when
  // known (saves a look-up), else -1.
  template <class Keep>
  void Scan(const SymPoint& p, int32_t own, Keep&& keep) {
    CellKey key;
    int sx, sz;
    if (!KeyOf(p, key, sx, sz)) return;
    for (int i = 0; i < (sx ? 2 : 1); ++i)
      for (int j = 0; j < (sz ? 2 : 1); ++j) {
        CellKey k = key;
        k.x += i ? sx : 0;
        k.z += j ? sz : 0;
        const int32_t c = i == 0 && j == 0 && own >= 0 ? own : Find(k);
        if (c < 0) continue;
        Entry* e = entries_.data() + start_[static_cast<size_t>(c)];
        int32_t& n = size_[static_cast<size_t>(c)];
        for (int32_t m = 0; m < n;) {
          if (keep(e[m]))
            ++m;
          else
            e[m] = e[--n];
        }
      }
  }

 private:
  // A slot of the open-addressed table: the cell (-1 empty) and a tag of its key's hash, so that
  // a look-up of an empty neighbour cell reads the table alone.
  struct Slot {
    uint32_t tag = 0;
    int32_t cell = -1;
  };

  int64_t Axis(double v, uint8_t& huge, uint8_t bit, int& side) const {
    const double q = v / edge_;
    if (std::fabs(q) < 0x1p62) {
      const double f = std::floor(q), within = q - f;
      side = within < border_ ? -1 : 1 - within < border_ ? 1 : 0;
      return static_cast<int64_t>(f);
    }
    huge |= bit;
    side = 0;
    return std::bit_cast<int64_t>(v);
  }

  static uint64_t Mix(uint64_t h) {
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
  }
  static uint64_t Hash(const CellKey& k) {
    return Mix(static_cast<uint64_t>(k.x) ^ Mix(static_cast<uint64_t>(k.z) + k.huge));
  }

  // The slot of a key: its own, or the empty one where it belongs.
  Slot& SlotOf(const CellKey& k, uint64_t h) {
    const uint32_t tag = static_cast<uint32_t>(h >> 32);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.cell < 0 || (s.tag == tag && keys_[static_cast<size_t>(s.cell)] == k)) return s;
    }
  }

  int32_t Find(const CellKey& k) { return SlotOf(k, Hash(k)).cell; }

  struct Added {
    CellKey key;
    uint64_t hash;
    Entry entry;
  };
  double edge_ = 1, border_ = 0;
  std::vector<Added> added_;
  std::vector<int32_t> cellOf_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::vector<CellKey> keys_;
  std::vector<int32_t> start_, size_;
  std::vector<Entry> entries_;
};

int FreeEnds(const SymTrack& t) {
  int n = 0;
  for (int i : {0, 1, 3})
    if (!t.links[i].track) ++n;
  return n;
}

template <bool Horizontal>
int64_t Join(const std::vector<SymTrack*>& tracks, bool checkCant, double tolerance,
             TrackJoinProgress progress) {
  const int32_t n = static_cast<int32_t>(tracks.size());
  auto report = [](std::atomic<int32_t>* counter, int32_t v) {
    if (counter) counter->store(v, std::memory_order_relaxed);
  };
  // Whether two points may be near by the distance rule of the connection: the rule's own sum,
  // with the square of the reach widened by far more than any rounding of either, so that the
  // connection itself makes the exact decision.
  auto near = [](const SymPoint& a, const SymPoint& b, double r) {
    const double dx = a.x - b.x, dy = Horizontal ? 0 : a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz < r * r * (1 + 0x1p-30);
  };
  int64_t freeBefore = 0;
  for (const SymTrack* t : tracks)
    if (t) freeBefore += FreeEnds(*t);
  // "Near" is d² < tolerance²: with that 0 or undefined nothing is near, and nothing joins.
  if (tolerance * tolerance > 0) {
    // Up to the first-point reach the grid holds the ends and finds ends within the tolerance;
    // beyond it, it holds first points and finds those within the reach every link needs.
    const double reach = std::fabs(tolerance);
    const bool byEnds = reach <= kFirstPointReach;
    EndGrid grid(byEnds ? reach : kFirstPointReach);
    CellKey key;
    // The entry of every end entered (track × 3 + 0, 1, 2 for ends 1, 2, 4), to know its cell.
    std::vector<int32_t> entryOf(static_cast<size_t>(n) * 3, -1);
    auto slot = [](int32_t track, int end) { return static_cast<size_t>(track) * 3 + (end == 3 ? 2 : end); };
    for (int32_t i = 0; i < n; ++i) {
      const SymTrack* t = tracks[static_cast<size_t>(i)];
      if (!t) continue;
      if (!byEnds) {
        if (!t->IsFullyConnected() && grid.KeyOf(t->point1, key))
          entryOf[slot(i, 0)] = grid.Add(key, {i, -1});
        continue;
      }
      for (int end : {0, 1, 3}) {
        if (end == 3 && !t->IsSwitch()) break;
        if (!t->links[end].track && grid.KeyOf(t->Point(end + 1), key))
          entryOf[slot(i, end)] = grid.Add(key, {i, end});
      }
    }
    grid.Build();
    auto cellOf = [&](int32_t track, int end) {
      const int32_t e = entryOf[slot(track, end)];
      return e < 0 ? -1 : grid.CellOfEntry(e);
    };

    std::vector<int32_t> partners;
    for (int32_t a = 0; a < n; ++a) {
      report(progress.outer, a);
      // The tracks lie apart in memory; the ones a little ahead are fetched while this one joins.
      if (a + 8 < n)
        if (const SymTrack* ahead = tracks[static_cast<size_t>(a + 8)]) {
          __builtin_prefetch(&ahead->point1);
          __builtin_prefetch(&ahead->links);
        }
      SymTrack* ta = tracks[static_cast<size_t>(a)];
      if (!ta || ta->IsFullyConnected()) continue;
      partners.clear();
      // Later tracks that could still take a link with this one; any other pair of the loop
      // would make none, since free ends only get fewer while joining.
      auto alive = [&](const Entry& e) {
        if (e.track <= a) return false;
        const SymTrack* tb = tracks[static_cast<size_t>(e.track)];
        return e.end < 0 ? !tb->IsFullyConnected() : !tb->links[e.end].track;
      };
      if (byEnds) {
        for (int end : {0, 1, 3}) {
          if (end == 3 && !ta->IsSwitch()) break;
          if (ta->links[end].track) continue;
          const SymPoint& p = ta->Point(end + 1);
          grid.Scan(p, cellOf(a, end), [&](const Entry& e) {
            if (!alive(e)) return false;
            const SymTrack* tb = tracks[static_cast<size_t>(e.track)];
            if (!(ta->IsSwitch() && tb->IsSwitch()) && near(p, tb->Point(e.end + 1), tolerance))
              partners.push_back(e.track);
            return true;
          });
        }
      } else {
        grid.Scan(ta->point1, cellOf(a, 0), [&](const Entry& e) {
          if (!alive(e)) return false;
          const SymTrack* tb = tracks[static_cast<size_t>(e.track)];
          if (!(ta->IsSwitch() && tb->IsSwitch()) && near(ta->point1, tb->point1, kFirstPointReach))
            partners.push_back(e.track);
          return true;
        });
      }
      if (partners.empty()) continue;
      std::sort(partners.begin(), partners.end());
      partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
      for (int32_t b : partners) {
        if (ta->IsFullyConnected()) break;
        report(progress.inner, b);
        SymTrack* tb = tracks[static_cast<size_t>(b)];
        if (tb->IsFullyConnected()) continue;
        if (Horizontal)
          ta->ConnectIfNear2D(*tb, checkCant, tolerance);
        else
          ta->ConnectIfNear3D(*tb, checkCant, tolerance);
      }
    }
  }
  report(progress.outer, n);
  int64_t freeAfter = 0;
  for (const SymTrack* t : tracks)
    if (t) freeAfter += FreeEnds(*t);
  return (freeBefore - freeAfter) / 2;
}

}  // namespace

int64_t JoinAllTracks(const std::vector<SymTrack*>& tracks, bool checkCant, double tolerance, bool horizontal,
                      TrackJoinProgress progress) {
  return horizontal ? Join<true>(tracks, checkCant, tolerance, progress)
                    : Join<false>(tracks, checkCant, tolerance, progress);
}

std::vector<SymTrack*> TracksOf(const SymList& list) {
  std::vector<SymTrack*> tracks;
  tracks.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i)
    if (auto* t = dynamic_cast<SymTrack*>(list.ObjectAt(i))) tracks.push_back(t);
  return tracks;
}
