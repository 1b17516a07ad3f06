/*
 * Carries a line's end point from one record to another, and turns typed text into a place or a
 * record on the map. RememberPoint fills a PointMemory; SetFromMemory later ties another record to
 * the remembered object, by a link alone or by moving an end onto the point and joining it. The
 * memory outlives a plain link but loses its object after a join. The remaining functions read
 * coordinates, slot numbers and names without changing the store; their callers act on the answer.
 */
#include "editor/Points.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/Funkcje.h"
#include "common/Puwg.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Terrain.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

// The end code of the remembered point for joins: 0 end 1, 1 end 2, 3 a turnout's branch.
uint32_t JoinCode(int index) { return index == kPointEnd1 ? 0 : index == kPointEnd2 ? 1 : 3; }

// Covers layers 0x10 to 0x1F.
bool IsLoosePoint(const VsfRecord* r) { return r && (r->Layer() & 0xF0) == 0x10; }

// Where the line a1-a2 crosses the line b1-b2; false for parallel or degenerate lines.
bool MeetingPoint(store::StorePoint& out, const VsfRecord* a, const VsfRecord* b) {
  if (!a || !b) return false;
  // Only points 0 and 3 are used, so a curved record counts as the straight line through its ends.
  return store::IntersectLines(out, a->points[0], a->points[3], b->points[3], b->points[0]);
}

}  // namespace

// On false the memory keeps its earlier contents, since nothing is written before the point is
// found.
bool RememberPoint(VsfRecord* s, VsfRecord* selectedPoint, int item, PointMemory& m) {
  if (!s) return false;
  const store::StorePoint* p = nullptr;
  if (item == kPointEnd1) {
    p = &s->points[0];
  } else if (item == kPointEnd2) {
    p = &s->points[3];
  } else if (item == kPointBranch && store::IsTrackSwitch(s)) {
    if (VsfRecord* branch = store::BranchSlot(s)) p = &branch->points[3];
  }
  if (!p) return false;
  m.index = item;
  m.x = p->x, m.y = p->y, m.z = p->z;
  // The coordinates still come from `s`, but a selected point of layer 0xA4 becomes the object
  // that later links name.
  m.object = selectedPoint && selectedPoint->Layer() == 0xA4 ? selectedPoint : s;
  return true;
}

std::string MemoryHint(const PointMemory& m) {
  return "x=" + plat::FormatFloat("0.###", m.x / store::kUnitsPerMetre) +
         ", y=" + plat::FormatFloat("0.###", m.y / store::kUnitsPerMetre) +
         ", z=" + plat::FormatFloat("0.###", m.z / store::kUnitsPerMetre);
}

// The cases run in order and the first that fits returns, so moving one changes which rule a pair
// of records gets. Linked leaves the memory ready for use on further records; only Joined empties
// it.
SetFromMemoryResult SetFromMemory(store::BinManager& store, VsfRecord* s, PointMemory& mem, int item,
                                  uint32_t editLayer, VsfRecord* point) {
  using R = SetFromMemoryResult;
  VsfRecord* m = mem.object;
  if (!s || !m || s == m) return R::Nothing;
  // The id leaves its low seven bits free (one slot is 128 bytes), which is why end codes can be
  // or-ed into it below.
  const uint32_t c = store::IdOfRecord(m);
  if (c == 0) return R::Nothing;  // the remembered object is not in this store any more
  const int sl = s->Layer(), ml = m->Layer();
  const bool mSection = store::IsCrossSection(m);

  // 1. A cross section hangs on a line or takes a gradeline or wall as its name.
  if (store::IsCrossSection(s) && !mSection) {
    if (store::IsPathSegment(m) || ml == 0x70)
      s->baseLink = c;
    else if (store::IsLevelLineOrWall(m))
      s->nameLink = c;
    return R::Linked;
  }
  // 2. Gradeline stitching on a cross section.
  if (sl == 0x73 && mSection) {
    s->baseLink = c;
    if (s->word80 == 0) s->word80 = 1;
    store::FitLevelLineStitch(s);
    return R::Linked;
  }
  // 3. A wall on a cross section, by its nearer end.
  if (sl == 0x79 && mSection) {
    // Squared distances are enough for comparing. The wall's first point decides, and a tie goes
    // to end 1.
    const bool nearEnd2 = store::PointDistanceSq3D(s->points[0], m->points[3]) <
                          store::PointDistanceSq3D(s->points[0], m->points[0]);
    s->nameLink = c | (nearEnd2 ? 1u : 0u);
    s->SetU16At(80, 2);
    return R::Linked;
  }
  // 4. A triangle's vertex on the remembered end or point.
  if (store::IsTriangle(s)) {
    // The item chooses the corner of the triangle being edited, while mem.index chooses the place
    // on the remembered record. Corner 0 means the item has no corner, and no vertex is set.
    const int corner = item == kPointEnd1                                 ? 1
                       : item == kPointEnd2                               ? 2
                       : (item == kPointControl1 || item == kPointBranch) ? 3
                                                                          : 0;
    if (store::IsPathSegment(m) || mSection || store::IsForestWall(m)) {
      // The shift folds the remembered index into an end number: 1 gives 0, 4 gives 1 and 5 gives
      // 2.
      if (corner) store::SetTriangleVertex(s, corner, m, (mem.index - 1) >> 1);
    } else if (IsLoosePoint(m)) {
      // Triangles of layer 0x32 accept loose points of layer 0x12 only.
      if (sl == 0x32 && ml != 0x12) return R::Nothing;
      if (corner) store::SetTriangleVertex(s, corner, m, 0);
    }
    return R::Linked;
  }
  // 5. A curve on a curve-parameters record.
  if (ml == 0x78 && (store::IsPathSegment(s) || store::IsLevelLine(s)) && store::IsCurveKind(s)) {
    s->baseLink = c;
    return R::Linked;
  }
  // 6. A pole or a clearance post on a track.
  if ((editLayer == 16 || editLayer == 32) && point && (store::IsPole(point) || point->Layer() == 0xA5) &&
      store::IsPathSegment(m)) {
    // The first track goes into nameLink and a second, different one into baseLink. Shifting by 7
    // compares slots without the end bits, so the same track is not entered twice. With both links
    // taken nothing changes.
    if (point->nameLink < 128) {
      point->nameLink = c;
    } else if (point->baseLink < 128 && (point->nameLink >> 7) != (c >> 7)) {
      point->baseLink = c;
      store::ReshapeObject(point, 0);
    }
    return R::Linked;
  }
  // 7. By the item: end 1 or end 2 of S goes to the remembered point and joins it.
  if (item == kPointEnd1) {
    if (!mSection) {
      if (ml == 0xA4 && store::IsTrack(s)) s->end1Link = c;
    } else if (store::IsLevelLineOrWall(s)) {
      // A free end, or one that already meets a section, is tied to this section alone. Where
      // another level line follows, the joint belongs to both, so that neighbour's point 3 is
      // moved too.
      VsfRecord* n = store::NeighbourAtStart(s);
      if (!n || store::IsCrossSection(n)) {
        s->end1Link = c;
        if (store::NameRecordOf(m) == s) {
          s->kind = uint16_t(s->kind | 0x80);
          s->nameLink = c;
        }
        // `g` is the line to cross with the section: `s` itself when it has a base, else the path
        // segment a marked level line names in word84. Without either, the section's point 2 is
        // taken; with parallel lines the present point stays.
        VsfRecord* g = store::BaseRecordOf(s) ? s : nullptr;
        if (!g && store::IsLevelLineMarked(s)) {
          VsfRecord* t = store::RecordById(s->word84);
          if (store::IsPathSegment(t)) g = t;
        }
        store::StorePoint meet = s->points[0];
        if (g && MeetingPoint(meet, g, m))
          s->points[0] = meet;
        else if (!g)
          s->points[0] = m->points[2];
      } else if (store::IsLevelLine(n)) {
        s->kind = uint16_t(s->kind | 0x80);
        s->nameLink = c;
        // The line to cross is sought in turn: `s` if it has a base, then the section's base, then
        // the section's name record.
        VsfRecord* g = store::BaseRecordOf(s)   ? s
                       : store::BaseRecordOf(m) ? store::BaseRecordOf(m)
                                                : store::NameRecordOf(m);
        store::StorePoint meet = s->points[0];
        if (g && MeetingPoint(meet, g, m)) s->points[0] = meet;
        s->value = m->value;
        store::MoveObjectPoint(n, 3, s->points[0].x, s->points[0].y);
      }
    }
    store::MoveObjectPoint(s, 0, mem.x, mem.y);
    if (store::LinksMatch(s, m)) store::ConnectEnd(s, 0, m, JoinCode(mem.index));
  } else if (item == kPointEnd2) {
    if (!mSection) {
      store::MoveObjectPoint(s, 3, mem.x, mem.y);
      store::ConnectEnd(s, 1, m, JoinCode(mem.index));
    } else if (store::IsLevelLine(s)) {
      VsfRecord* n = store::NeighbourAtEnd(s);
      if (!n || store::IsCrossSection(n)) {
        // End 2 may hang only on a section that already names this line; otherwise the memory is
        // kept.
        if (store::NameRecordOf(m) != s) return R::Nothing;
        s->end2Link = c;
        store::StorePoint meet = s->points[3];
        if (MeetingPoint(meet, s, m)) s->points[3] = meet;
      } else if (store::IsLevelLine(n)) {
        s->kind = uint16_t(s->kind | 0x80);
        s->nameLink = c;
        VsfRecord* g = store::BaseRecordOf(s) ? s : store::RecordById(m->nameLink);
        store::StorePoint meet = s->points[0];
        if (g && MeetingPoint(meet, g, m)) s->points[0] = meet;
        s->value = m->value;
        store::MoveObjectPoint(n, 3, s->points[0].x, s->points[0].y);
      }
    } else if (store::IsTriangle(s)) {
      store::SetTriangleVertex(s, 2, m, (mem.index - 1) >> 1);
    }
  } else {
    return R::Nothing;
  }
  // Runs after the links and points are set, because the shape is worked out anew from them.
  store::ReshapeSegment(s, 0);
  (void)store;
  // Dropping the object makes a second call answer Nothing until a point is remembered again.
  mem.object = nullptr;
  return R::Joined;
}

// Expects latitude first: "52.25, 21.5" loses its blank and splits at the comma into 52.25 and
// 21.5.
std::optional<ViewCentre> ParseWgsJump(std::string_view text, int32_t originEastM, int32_t originNorthM) {
  std::string t(text);
  // The degree sign is the single byte B0 in code page 1250.
  if (size_t deg = t.find('\xB0'); deg != std::string::npos) t.erase(deg, 1);
  // Blanks beside the separators go, however many there are.
  for (size_t p = 0; p < t.size();) {
    if (t[p] == ' ' && ((p + 1 < t.size() && (t[p + 1] == ',' || t[p + 1] == ';')) ||
                        (p > 0 && (t[p - 1] == ',' || t[p - 1] == ';')))) {
      t.erase(p, 1);
      // Stepping back lets the blank before the removed one be tested again, now that it touches
      // the separator.
      if (p > 0) --p;
      continue;
    }
    ++p;
  }
  // Positions as the readout's own code counts them: 1-based, 0 when absent.
  auto pos = [&t](char ch) {
    size_t p = t.find(ch);
    return p == std::string::npos ? size_t(0) : p + 1;
  };
  const size_t d = pos('.'), c = pos(','), s = pos(' ');
  std::string first, second;
  // A point ahead of the first comma shows that the comma separates the numbers. A further comma
  // ends the second one, so "52.2,21.0,100" gives 21.0.
  if (d > 0 && c > 0 && d < c) {
    first = t.substr(0, c - 1);
    second = t.substr(c);
    if (size_t next = second.find(','); next != std::string::npos) second.resize(next);
  } else {
    size_t p = s < c ? s : c;
    if (p == 0) p = t.size();
    if (p > 0) first = t.substr(0, p - 1);
    if (p < t.size()) second = t.substr(p);
  }
  const double lat = TextToFloat(first), lon = TextToFloat(second);
  if (lon == 0 || !std::isfinite(lat) || !std::isfinite(lon)) return std::nullopt;
  // Longitude goes in x and latitude in y; the conversion replaces them with east and north
  // metres.
  MapPoint m{lon, lat};
  LatLonToPuwg(m);
  if (!std::isfinite(m.x) || !std::isfinite(m.y) || m.x < 0 || m.x > 1000000 || m.y < 0 || m.y > 1000000)
    return std::nullopt;
  const double x = std::round((m.x - originEastM) * store::kUnitsPerMetre);
  const double y = std::round((m.y - originNorthM) * store::kUnitsPerMetre);
  // A point further than the view can reach from this file's origin leaves the view alone.
  constexpr double kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  // Must precede the casts, since converting a double outside the int32_t range is undefined.
  if (x < kMin || x > kMax || y < kMin || y > kMax) return std::nullopt;
  return ViewCentre{int32_t(x), int32_t(y)};
}

// '<' takes a byte position and '>' a slot number: "<1280" and ">10" both find slot 10, as 1280 /
// 128 = 10.
std::optional<int> SlotSearch(store::BinManager& store, std::string_view text) {
  if (text.empty() || (text[0] != '<' && text[0] != '>')) return std::nullopt;
  long long n = 0;
  if (!plat::StrictToInt(text.substr(1), n)) n = 0;
  if (text[0] == '<') n >>= 7;
  // Keeps 17 bits, so the slot number is at most 131071. Unreadable text has become 0 and is
  // refused next.
  n &= 0x1FFFF;
  if (n == 0 || n >= store.SlotCount()) return std::nullopt;
  const VsfRecord* r = store.SlotAt(n);
  if (!r || r->count < 1 || r->Layer() < 0x30 || r->Layer() > 0xBF) return std::nullopt;
  return int(n);
}

// Looks strictly after `after` and does not wrap round, so passing the last answer back finds the
// next match. Slot 0 is never examined, which leaves 0 free to mean none. The whole text must
// match.
int SearchByName(store::BinManager& store, int after, std::string_view text, uint32_t editLayer) {
  if (text.empty()) return 0;
  const bool objects = editLayer == 32;
  for (int i = std::max(after, 0) + 1; i < store.SlotCount(); ++i) {
    VsfRecord* r = store.SlotAt(i);
    if (!r) break;
    if (r->count < 1) continue;
    if (objects) {
      if (!store::IsPlacedObject(r) || store::GetObjectName(r) != text) continue;
    } else {
      if (!(store::IsPathSegment(r) || store::IsLevelLine(r)) || store::GetObjectText(r) != text) continue;
    }
    return i;
  }
  return 0;
}

// Curves and direction lines always qualify. A cross section needs flag 0x40 and a name record
// other than a level line.
bool NameBoxRenames(VsfRecord* s) {
  if (!s) return false;
  if (store::HasCurveGeometry(s) || s->Layer() == 0x70) return true;
  if (store::IsCrossSection(s) && (s->flags & 0x40)) {
    VsfRecord* name = store::NameRecordOf(s);
    return name && !store::IsLevelLine(name);
  }
  return false;
}

}  // namespace editor
