#include "viewer/Presets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <limits>
#include <unordered_map>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Profileregion.h"
#include "viewer/Terenview.h"

namespace viewer {

// ---- area presets ----

AreaPresetOutcome ApplyAreaPreset(std::vector<TransformArea>& table, const AreaPreset& preset) {
  AreaPresetOutcome out;
  // The old table goes whole; the new one starts zeroed.
  std::vector<TransformArea>(preset.rows.size()).swap(table);
  const int n = static_cast<int>(table.size());
  std::vector<bool> derived(preset.arcs.size(), false);
  for (int i = 0; i < n; ++i) {
    const AreaRow& r = preset.rows[size_t(i)];
    SetTransformArea(table[size_t(i)], r.type, r.x1, r.x2, r.z1, r.z2, r.p, r.q, r.r);
    // An arc takes its angle map from both neighbours: the one after it is filled now.
    for (size_t k = 0; k < preset.arcs.size(); ++k)
      if (preset.arcs[k] == i - 1) {
        derived[k] = true;
        if (!ComputeArcArea(table, i - 1) || table[size_t(i - 1)].Type != areatype::Arc)
          out.arcsOff.push_back(preset.arcs[k]);
      }
  }
  // An arc in the last place (or outside the table) never gets a neighbour after it.
  for (size_t k = 0; k < preset.arcs.size(); ++k)
    if (!derived[k]) out.arcsOff.push_back(preset.arcs[k]);
  std::sort(out.arcsOff.begin(), out.arcsOff.end());
  out.arcsOff.erase(std::unique(out.arcsOff.begin(), out.arcsOff.end()), out.arcsOff.end());
  out.areas = n;
  return out;
}

std::string AreaPresetCaption(const AreaPresetOutcome& outcome) {
  if (outcome.arcsOff.empty()) return {};
  std::string text = "Obszary łuków wyłączone (końce poza promieniem lub brak sąsiada): "_cp.data();
  for (size_t k = 0; k < outcome.arcsOff.size(); ++k) {
    if (k) text += ", ";
    text += std::to_string(outcome.arcsOff[k]);
  }
  return text;
}

namespace {

int32_t PresetViewUnits(double metres, double unitsPerMetre) {
  const double u = -std::floor(metres * unitsPerMetre + 0.5);
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (std::isnan(u)) return 0;
  if (u < lo) return std::numeric_limits<int32_t>::min();
  if (u > hi) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(u);
}

}  // namespace

void CentreViewOn(TerenView& view, const ViewPoint& point) {
  view.ViewCentreX = PresetViewUnits(point.x, view.UnitsPerMetre);
  view.ViewCentreY = PresetViewUnits(point.z, view.UnitsPerMetre);
}

// ---- cut presets ----

namespace {

double AlongAxis(const SymPoint& p, int32_t axis) { return axis == cutaxis::X ? p.x : p.z; }

// Whether the track's ends lie on the two sides of the crossing's line (and its bounds).
bool CrossesCut(const SymTrack& t, const CutCrossing& c) {
  const double a = AlongAxis(t.point1, c.axis), b = AlongAxis(t.point2, c.axis);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c.at)) return false;
  // An end on the line would leave a half of no length.
  constexpr double kOnLine = 0.001;
  if (std::fabs(a - c.at) < kOnLine || std::fabs(b - c.at) < kOnLine) return false;
  if (!((a < c.at && c.at < b) || (b < c.at && c.at < a))) return false;
  if (!c.bounded) return true;
  return (a <= c.low && b >= c.high) || (b <= c.low && a >= c.high);
}

}  // namespace

CutSplit SplitAtCut(SymScenery& scenery, const CutPreset& preset) {
  CutSplit out;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!list) return out;
  for (const CutCrossing& c : preset.crossings) {
    auto* t = dynamic_cast<SymTrack*>(list->ObjectOf(c.name));
    if (!t || t->IsConverted() || t->HasBranch() || !CrossesCut(*t, c)) continue;
    // The joint on the line, from the chord as it is before the split.
    const SymPoint p1 = t->point1, p2 = t->point2;
    const double a = AlongAxis(p1, c.axis), b = AlongAxis(p2, c.axis);
    const double f = (c.at - a) / (b - a);
    SymPoint joint(p1.x + f * (p2.x - p1.x), p1.y + f * (p2.y - p1.y), p1.z + f * (p2.z - p1.z));
    if (c.axis == cutaxis::X) {
      joint.x = c.at;
      if (!c.interpolate) joint.z = c.other;
    } else {
      joint.z = c.at;
      if (!c.interpolate) joint.x = c.other;
    }
    joint.Round4();
    if (!std::isfinite(joint.x) || !std::isfinite(joint.y) || !std::isfinite(joint.z)) continue;
    t->straight = 1;
    t->vector1 = SymPoint();
    t->vector2 = SymPoint();
    t->radius = 0;
    t->MarkModified();
    SymTrack* second = t->SplitInTwo(false);
    if (!second) continue;
    // Both halves start at the split: their outer ends (and the joints there) stay as they were.
    t->Reverse();
    for (SymTrack* half : {t, second}) {
      half->point1 = joint;
      half->SetLength(SymPoint::Distance(half->point1, half->point2));
      half->MarkModified();
      half->Check();
      half->UpdateGeometry();
    }
    out.track = t;
    out.second = second;
    return out;
  }
  return out;
}

void SetCutRegion(TerenView& view, const CutRect& rect) {
  view.RegionParams[0] = 0;
  view.RegionCorners[0] = SymPoint(rect.x0, 0, rect.z0);
  view.RegionCorners[2] = SymPoint(rect.x2, 0, rect.z2);
  view.RegionValid = true;
  UpdateRegionRect(view);
}

std::string SeparatedFileNameFor(std::string_view sceneryFile, std::string_view prefix) {
  if (prefix.empty()) return {};
  const size_t slash = sceneryFile.rfind('\\');
  const size_t at = slash == std::string_view::npos ? 0 : slash + 1;
  std::string name(sceneryFile.substr(0, at));
  name += prefix;
  name += sceneryFile.substr(at);
  return name;
}

CutSplit ApplyCutPreset(TerenView& view, SymScenery& scenery, const CutPreset& preset,
                        const std::function<void()>& addToGroup) {
  const CutSplit split = SplitAtCut(scenery, preset);
  for (const CutRect& rect : preset.rects) {
    SetCutRegion(view, rect);
    if (addToGroup)
      addToGroup();
    else
      AddRegionToMovedSet(view, scenery);
  }
  view.SeparatedFileName = SeparatedFileNameFor(scenery.fileName, preset.filePrefix);
  return split;
}

// ---- the shipped presets ----

// The sample's wycinek.scn: a straight line w1..w5 along x from 0 to 500 at z 0, with spans and
// trees beside it.
const std::vector<AreaPreset>& ShippedAreaPresets() {
  using namespace areatype;
  static const std::vector<AreaPreset> presets = {
      {"Wycinek1", "Wycinek szlaku: koniec szlaku przesunięty o 2 m"_cp,
       {{Rigid, -10, 150, -100, 100, 0, 0, 0},
        {BlendX, 150, 350, -100, 100, 0, 0, 0},
        {Rigid, 350, 510, -100, 100, 0, -2, 0}},
       {},
       std::nullopt,
       "",
       {}},
      // The end turns by 0.3 degrees about the line's point at x 250, the middle of the bend,
      // where the arc's circle touches the line: the shift (p, q) is what the turn moves that
      // point by, so it stays where it is and the line keeps its length through the bend.
      {"Wycinek2", "Wycinek szlaku: łuk między x 200 i 300, koniec obrócony"_cp,
       {{Rigid, -10, 200, -100, 100, 0, 0, 0},
        {Arc, 200, 300, -100, 100, 250, -2000, 2000},
        {Rigid, 300, 510, -100, 100, -0.003426938, 1.308990958, 0.3}},
       {1},
       ViewPoint{250, 0},
       "BuWycinek2Widok",
       "Łuk wycinka (widok)"_cp},
  };
  return presets;
}

const std::vector<CutPreset>& ShippedCutPresets() {
  static const std::vector<CutPreset> presets = {
      // w2 split at x 150; the group from x 160 keeps its eastern half, the line to w4 and the
      // first span; the rest goes to scenery\!wycinek.scn.
      {"BuWycinekCut1", "Wycinek: x 160..320"_cp,
       {{320, -50, 160, 50}},
       {{"w2", cutaxis::X, 150, true, 150, 150, true, 0}},
       "!"},
      // w4 split at x 350 on z 0; two rectangles keep w2, w3 and w4's western half. Nothing is
      // written.
      {"BuWycinekCut2", "Wycinek: 2 prostok."_cp,
       {{260, -50, 160, 50}, {340, -50, 290, 50}},
       {{"w4", cutaxis::X, 350, true, 320, 380, false, 0}},
       {}},
  };
  return presets;
}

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
