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

// End points bucketed by cell. The cell edge is a power of two above the reach, so that x / edge
// is exact and two points within the reach lie in the same or neighbouring cells.
class EndGrid {
 public:
  explicit EndGrid(double reach) {
    const double want = std::fmax(reach * 1.0001, 0x1p-40);
    edge_ = std::ldexp(1.0, std::ilogb(want) + 1);
  }

  // False for a point that no distance rule can find near anything (an infinite or undefined x
  // or z): it is left out.
  bool KeyOf(const SymPoint& p, CellKey& key) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return false;
    key.huge = 0;
    key.x = Axis(p.x, key.huge, 1);
    key.z = Axis(p.z, key.huge, 2);
    return true;
  }

  void Add(const CellKey& key, Entry e) { pending_.push_back({key, e}); }

  // Groups the added entries by cell.
  void Build() {
    size_t cap = 16;
    while (cap < pending_.size() * 2) cap <<= 1;
    slots_.assign(cap, -1);
    mask_ = cap - 1;
    std::vector<int32_t> cellOf(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
      size_t h = Hash(pending_[i].key) & mask_;
      while (slots_[h] >= 0 && keys_[static_cast<size_t>(slots_[h])] != pending_[i].key) h = (h + 1) & mask_;
      if (slots_[h] < 0) {
        slots_[h] = static_cast<int32_t>(keys_.size());
        keys_.push_back(pending_[i].key);
        size_.push_back(0);
      }
      cellOf[i] = slots_[h];
      ++size_[static_cast<size_t>(slots_[h])];
    }
    start_.resize(size_.size());
    int32_t at = 0;
    for (size_t c = 0; c < size_.size(); ++c) {
      start_[c] = at;
      at += size_[c];
    }
    entries_.resize(pending_.size());
    std::vector<int32_t> fill = start_;
    for (size_t i = 0; i < pending_.size(); ++i)
      entries_[static_cast<size_t>(fill[static_cast<size_t>(cellOf[i])]++)] = pending_[i].entry;
    pending_.clear();
    pending_.shrink_to_fit();
  }

  // Calls keep(entry) for every entry of the cells around `key`; an entry for which it answers
  // false is dead for good and leaves the cell.
  template <class Keep>
  void Scan(const CellKey& key, Keep&& keep) {
    const int xs = key.huge & 1 ? 0 : 1, zs = key.huge & 2 ? 0 : 1;
    for (int dx = -xs; dx <= xs; ++dx)
      for (int dz = -zs; dz <= zs; ++dz) {
        CellKey k = key;
        k.x += dx;
        k.z += dz;
        const int32_t c = Find(k);
        if (c < 0) continue;
        Entry* e = entries_.data() + start_[static_cast<size_t>(c)];
        int32_t& n = size_[static_cast<size_t>(c)];
        for (int32_t i = 0; i < n;) {
          if (keep(e[i]))
            ++i;
          else
            e[i] = e[--n];
        }
      }
  }

 private:
  struct Pending {
    CellKey key;
    Entry entry;
  };

  int64_t Axis(double v, uint8_t& huge, uint8_t bit) const {
    const double q = v / edge_;
    if (std::fabs(q) < 0x1p62) return static_cast<int64_t>(std::floor(q));
    huge |= bit;
    return std::bit_cast<int64_t>(v);
  }

  static size_t Hash(const CellKey& k) {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<uint64_t>(k.z) + k.huge) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }

  int32_t Find(const CellKey& k) const {
    for (size_t h = Hash(k) & mask_;; h = (h + 1) & mask_) {
      const int32_t c = slots_[h];
      if (c < 0 || keys_[static_cast<size_t>(c)] == k) return c;
    }
  }

  double edge_ = 1;
  std::vector<Pending> pending_;
  std::vector<int32_t> slots_;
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
  auto near = [](const SymPoint& a, const SymPoint& b, double r) {
    return Horizontal ? WithinDistance2D(a, b, r) : WithinDistance3D(a, b, r);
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
    for (int32_t i = 0; i < n; ++i) {
      const SymTrack* t = tracks[static_cast<size_t>(i)];
      if (!t) continue;
      if (!byEnds) {
        if (!t->IsFullyConnected() && grid.KeyOf(t->point1, key)) grid.Add(key, {i, -1});
        continue;
      }
      for (int end : {0, 1, 3}) {
        if (end == 3 && !t->IsSwitch()) break;
        if (!t->links[end].track && grid.KeyOf(t->Point(end + 1), key)) grid.Add(key, {i, end});
      }
    }
    grid.Build();

    std::vector<int32_t> partners;
    for (int32_t a = 0; a < n; ++a) {
      report(progress.outer, a);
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
          if (!grid.KeyOf(p, key)) continue;
          grid.Scan(key, [&](const Entry& e) {
            if (!alive(e)) return false;
            const SymTrack* tb = tracks[static_cast<size_t>(e.track)];
            if (!(ta->IsSwitch() && tb->IsSwitch()) && near(p, tb->Point(e.end + 1), tolerance))
              partners.push_back(e.track);
            return true;
          });
        }
      } else if (grid.KeyOf(ta->point1, key)) {
        grid.Scan(key, [&](const Entry& e) {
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
