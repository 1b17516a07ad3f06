#include "viewer/Presets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace viewer {

namespace {

bool InCloneGroup(const SymTrack& t) { return (t.GroupMark() & kCloneGroupBit) != 0; }

double Distance3(const SymPoint& a, const SymPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The tracks outside the group by the x and z of one end, in 1 m squares: the partners near a
// point are found without a scan of the whole list.
class EndGrid {
 public:
  void Add(const SymPoint& p, int32_t index) {
    if (std::isfinite(p.x) && std::isfinite(p.z)) cells_[Key(Cell(p.x), Cell(p.z))].push_back(index);
  }
  // The indexes after `after` whose end lies within `radius` (at most 1 m) in x and z of `p`.
  void Near(const SymPoint& p, int32_t after, std::vector<int32_t>& out) const {
    if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
    const int64_t cx = Cell(p.x), cz = Cell(p.z);
    for (int64_t x = cx - 1; x <= cx + 1; ++x)
      for (int64_t z = cz - 1; z <= cz + 1; ++z) {
        auto it = cells_.find(Key(x, z));
        if (it == cells_.end()) continue;
        for (int32_t i : it->second)
          if (i > after) out.push_back(i);
      }
  }

 private:
  static int64_t Cell(double v) {
    const double c = std::floor(v);
    return c > 4e18 ? int64_t(4e18) : c < -4e18 ? int64_t(-4e18) : static_cast<int64_t>(c);
  }
  static uint64_t Key(int64_t x, int64_t z) { return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(z); }
  std::unordered_map<uint64_t, std::vector<int32_t>> cells_;
};

struct TrackTable {
  std::vector<SymTrack*> tracks;  // in list order
  EndGrid ends1, ends2;
  explicit TrackTable(const SymScenery& scenery) {
    const SymList* list = scenery.List(symtype::Track);
    for (int i = 0; list && i < list->Count(); ++i) tracks.push_back(dynamic_cast<SymTrack*>(list->ObjectAt(i)));
    for (size_t i = 0; i < tracks.size(); ++i) {
      SymTrack* t = tracks[i];
      if (!t || InCloneGroup(*t)) continue;
      ends1.Add(t->point1, int32_t(i));
      ends2.Add(t->point2, int32_t(i));
    }
  }
  // The partners of group track `a` near either end, in list order, each once.
  std::vector<int32_t> Partners(int32_t a) const {
    std::vector<int32_t> found;
    ends1.Near(tracks[size_t(a)]->point1, a, found);
    ends2.Near(tracks[size_t(a)]->point2, a, found);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }
};

// One end of A onto B's when they are close and differ in both x and z; whether it matched.
bool TakeEnd(SymTrack& a, const SymTrack& b, int end, bool switches, bool& changed) {
  SymPoint pa = a.Point(end);
  const SymPoint pb = b.Point(end);
  if (!(Distance3(pa, pb) < 0.2)) return false;
  if (pa.x != pb.x && pa.z != pb.z) {
    a.Point(end) = pb;
    changed = true;
  }
  if (end == 1 && switches && a.Point(3).x != a.point1.x) {
    a.Point(3) = SymPoint(a.point1);
    changed = true;
  }
  return true;
}

}  // namespace

SyncCount SyncClones(SymScenery& scenery) {
  SyncCount count;
  if (!scenery.HasLists()) return count;
  const TrackTable table(scenery);
  for (size_t ai = 0; ai < table.tracks.size(); ++ai) {
    SymTrack* a = table.tracks[ai];
    if (!a || !InCloneGroup(*a)) continue;
    bool changed = false;
    // Partners are searched 1 m around A's ends as they were: a taken end moves less than 0.2 m.
    for (int32_t bi : table.Partners(int32_t(ai))) {
      const SymTrack& b = *table.tracks[size_t(bi)];
      const bool switches = a->IsSwitch() && b.IsSwitch();
      const bool end1 = TakeEnd(*a, b, 1, switches, changed);
      const bool end2 = TakeEnd(*a, b, 2, false, changed);
      if (!((end1 && end2) || (end1 && switches))) continue;
      a->radius = b.radius;
      a->vector1 = b.vector1;
      a->vector2 = b.vector2;
      a->SetCant(1, b.Cant(1));
      a->SetCant(2, b.Cant(2));
      if (a->IsSwitch()) {
        a->SetCant(3, b.Cant(3));
        a->SetCant(4, b.Cant(4));
        a->Vector(3) = SymPoint(b.Vector(3));
        a->Vector(4) = SymPoint(b.Vector(4));
        a->Point(4) = SymPoint(b.Point(4));
        a->Radius2() = b.Radius2();
      }
      a->chainage = b.chainage;
      a->SetLength(b.Length());
      a->SetValueB(b.ValueB());
      a->SetValueC(b.ValueC());
      a->SetValueD(b.ValueD());
      a->SetValueE(b.ValueE());
      changed = true;
      const std::string name = a->Name();
      if (name.empty() || name == "none") a->Rename(b.Name());
    }
    if (changed) {
      a->MarkModified();
      ++count.tracks;
    }
  }
  return count;
}

SyncCount SyncCloneIsolations(SymScenery& scenery) {
  SyncCount count;
  if (!scenery.HasLists()) return count;
  const TrackTable table(scenery);
  for (size_t ai = 0; ai < table.tracks.size(); ++ai) {
    SymTrack* a = table.tracks[ai];
    if (!a || !InCloneGroup(*a) || !a->Isolated().empty()) continue;
    for (int32_t bi : table.Partners(int32_t(ai))) {
      const SymTrack& b = *table.tracks[size_t(bi)];
      if (!(Distance3(a->point1, b.point1) < 0.7 && Distance3(a->point2, b.point2) < 0.7)) continue;
      if (b.Isolated().empty()) continue;
      a->SetIsolated(b.Isolated());
      a->MarkModified();
      ++count.tracks;
      break;
    }
  }
  return count;
}

}  // namespace viewer
