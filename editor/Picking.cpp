#include "editor/Picking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/Puwg.h"
#include "editor/Mapview.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Linkcopy.h"
#include "store/Linktable.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Terrain.h"

namespace editor {

using store::VsfRecord;

namespace {

uint64_t Manhattan(int32_t x, int32_t y, const store::StorePoint& p) {
  return uint64_t(std::llabs(int64_t(x) - p.x.Get())) + uint64_t(std::llabs(int64_t(y) - p.y.Get()));
}

// The record a link word names: links below 128 name nothing, and only the first slot of a live
// record counts.
VsfRecord* Linked(const store::BinManager& store, uint32_t link) {
  if (link < store::kSlotBytes) return nullptr;
  VsfRecord* r = store.RecordAt(link);
  return r && r->count > 0 && r->kind.Get() != 0 ? r : nullptr;
}

bool InLineGroups(const VsfRecord* r) { return r->kind.Get() >= 0x4000 && r->kind.Get() <= 0x7FFF; }

// Whether the end word `word` forms a joint known from both records: the end it names (bit 0 the
// end, bit 1 a second slot) names back `self`, the link of the word's own end.
bool JoinedBothWays(const store::BinManager& store, uint32_t word, uint32_t self) {
  VsfRecord* x = Linked(store, word);
  if (!x) return false;
  const VsfRecord* slot = (word & 2) ? store.SecondSlotOf(x) : x;
  if (!slot) return false;
  return ((word & 1) ? slot->end2Link.Get() : slot->end1Link.Get()) == self;
}

}  // namespace

Readout ReadoutAt(int32_t x, int32_t y, int32_t unitsPerMetre, int32_t originEastM, int32_t originNorthM,
                  store::VsfRecord** heightHint) {
  Readout out;
  const double upm = unitsPerMetre > 0 ? unitsPerMetre : 8192;
  const double lx = x / upm, ly = y / upm;
  out.x = plat::FormatFloat("0.###", lx);
  out.y = plat::FormatFloat("0.###", ly);
  const double ex = lx + originEastM, ny = ly + originNorthM;
  if (ex > 0 && ny > 0)
    out.square =
        plat::FormatFloat("00000000", std::floor((ex + 0.5) * 0.01) * 10000 + std::floor((ny + 0.5) * 0.01));
  else
    out.square = "poza obsz.";
  const double h = std::trunc(store::TerrainHeightAt(store::MakePoint(x, y), heightHint, false));
  if (h > -81920000) out.z = plat::FormatFloat("0.0##", h / 8192);
  MapPoint geo{ex, ny};
  PuwgToLatLon(geo);
  out.wgs = plat::FormatFloat("0.00000", geo.y) + std::string("°, "_cp) +
            plat::FormatFloat("0.00000", geo.x) + std::string("° "_cp);
  return out;
}

ReleaseKind ClassifyRelease(int dragState, int32_t pressX, int32_t pressY, int32_t x, int32_t y) {
  if (dragState < 0) return ReleaseKind::Ignored;
  const int64_t dx = int64_t(x) - pressX, dy = int64_t(y) - pressY;
  return dragState > 0 && dx * dx + dy * dy > 200 ? ReleaseKind::DragEnd : ReleaseKind::Click;
}

void DragPan(MapView& view, int32_t fromX, int32_t fromY, int32_t x, int32_t y) {
  view.MoveCentre(-(int64_t(x) - fromX) * view.UnitsPerPixel, (int64_t(y) - fromY) * view.UnitsPerPixel);
}

bool LinePickable(const VsfRecord* r, uint32_t editLayer, uint32_t visibleLayers) {
  const uint16_t kind = r->kind.Get();
  const int layer = r->Layer(), group = r->Group();
  if (group < 4 || group > 7 || (kind & 0x08)) return false;
  if (editLayer != 4 && (layer == 0x71 || layer == 0x73)) return false;
  if (editLayer != 4 && editLayer != 64 && layer == 0x72) return false;
  if (editLayer != 2 && kind >= 0x4000 && kind <= 0x6FFF) return false;
  if (editLayer != 1 && layer == 0x70) return false;
  if (editLayer != 64 && layer == 0x79) return false;
  if (!(visibleLayers & 0x200) && layer == 0x73) return false;
  if (!(visibleLayers & 0x400) && layer == 0x74) return false;
  return true;
}

VsfRecord* PickNearest(const store::BinManager& store, uint32_t editLayer, uint32_t visibleLayers, int32_t x,
                       int32_t y, bool* pointObject) {
  const bool points = editLayer == 8 || editLayer == 16 || editLayer == 32;
  if (pointObject) *pointObject = points;
  uint64_t best = kPickReach;
  VsfRecord* found = nullptr;
  const int n = store.SlotCount();
  for (int s = 1; s < n; ++s) {
    VsfRecord* r = store.SlotAt(s);
    if (!r || r->count < 1) continue;
    const int group = r->Group();
    uint64_t d;
    switch (editLayer) {
      case 8:
        if (group != 9) continue;
        d = Manhattan(x, y, r->points[1]);
        break;
      case 16:
      case 32: {
        if (group < 8 || group > 11) continue;
        if (!store::IsPlacedObject(r) && !store::IsVehicle(r)) continue;
        if ((editLayer == 16) != (group == 8) || group == 9) continue;
        d = Manhattan(x, y, r->points[1]);
        break;
      }
      case 128:
        if (group == 3)
          d = Manhattan(x, y, r->points[0]);
        else if (group == 1)
          d = Manhattan(x, y, r->points[1]);
        else
          continue;
        break;
      default:
        if (!LinePickable(r, editLayer, visibleLayers)) continue;
        d = std::min(Manhattan(x, y, r->points[2]), Manhattan(x, y, r->points[1]));
        break;
    }
    if (d < best) best = d, found = r;
  }
  return found;
}

int FloodGroup(store::BinManager& store, VsfRecord* start, int from, int to, int markingMode) {
  int marked = 0;
  // The walk keeps its own list of records still to visit, so a long chain costs no stack.
  std::vector<VsfRecord*> pending{start};
  while (!pending.empty()) {
    VsfRecord* r = pending.back();
    pending.pop_back();
    if (!r || !InLineGroups(r)) continue;
    const int mark = store::RecordMark(r);
    if (mark == to || mark != from) continue;
    store::SetRecordMark(r, to);
    if (to != 0) ++marked;
    VsfRecord* second = r->count >= 2 ? store.SecondSlotOf(r) : nullptr;
    if ((r->kind.Get() & 0xF01F) == 0x4011 && second) store::SetRecordMark(second, to);
    auto visit = [&](uint32_t link) {
      if (VsfRecord* next = Linked(store, link)) pending.push_back(next);
    };
    if (markingMode == 3 || markingMode == 4) {
      for (uint32_t link : {r->end1Link.Get(), r->end2Link.Get()}) {
        if (link & 2) continue;  // a joint through a turnout's branch
        VsfRecord* next = Linked(store, link);
        if (!next || (markingMode == 4 && (next->kind.Get() & 0xC007) != 0x4001)) continue;
        pending.push_back(next);
      }
    } else {
      visit(r->end1Link.Get());
      visit(r->end2Link.Get());
      if (store::IsTrackSwitch(r) && second) visit(second->end2Link.Get());
    }
  }
  return marked;
}

int MarkLongSegments(store::BinManager& store, int32_t unitsPerMetre) {
  int marked = 0;
  const int64_t limit = int64_t(480) * unitsPerMetre;
  for (int s = 1; s < store.SlotCount(); ++s) {
    VsfRecord* r = store.SlotAt(s);
    if (!r || r->count < 1 || r->kind.Get() < 0x4000 || r->kind.Get() > 0x6FFF) continue;
    store::SetRecordMarkCounted(r, r->length.Get() > limit ? 2 : 0, &marked);
  }
  return marked;
}

namespace {

// The direction line a selection is built on: the selection itself, or (for a curve) its base.
VsfRecord* DirectionLineOf(store::BinManager& store, VsfRecord* selected, bool followChain) {
  VsfRecord* r = selected;
  if (!followChain) {
    if (r && store::HasCurveGeometry(r)) r = Linked(store, r->baseLink.Get());
  } else {
    for (int steps = 0; r && store::HasCurveGeometry(r) && steps <= store.SlotCount(); ++steps)
      r = Linked(store, r->baseLink.Get());
  }
  return r && r->Layer() == 0x70 ? r : nullptr;
}

}  // namespace

int MarkGluedTo(store::BinManager& store, VsfRecord* selected) {
  VsfRecord* line = DirectionLineOf(store, selected, false);
  if (!line) return 0;
  int marked = 0;
  for (int s = 1; s < store.SlotCount(); ++s) {
    VsfRecord* r = store.SlotAt(s);
    if (r && r->count >= 1 && store::HasCurveGeometry(r) && Linked(store, r->baseLink.Get()) == line)
      store::SetRecordMarkCounted(r, 2, &marked);
  }
  return marked;
}

int MarkDependentOn(store::BinManager& store, VsfRecord* selected) {
  VsfRecord* line = DirectionLineOf(store, selected, true);
  if (!line) return 0;
  // Per slot: 0 not known yet, 1 its base chain reaches the line, 2 it does not. Each chain is
  // walked once, so a store of long chains costs a linear pass; a chain that loops ends there.
  const int n = store.SlotCount();
  std::vector<uint8_t> reaches(size_t(n), 0);
  std::vector<int> path;
  int marked = 0;
  for (int s = 1; s < n; ++s) {
    VsfRecord* r = store.SlotAt(s);
    if (!r || r->count < 1 || !store::HasCurveGeometry(r)) continue;
    path.clear();
    uint8_t answer = 2;
    VsfRecord* at = r;
    while (true) {
      if (at == line) {
        answer = 1;
        break;
      }
      if (!at || !store::HasCurveGeometry(at)) break;
      const int slot = store::SlotOf(at);
      if (slot <= 0 || slot >= n) break;
      if (reaches[size_t(slot)] != 0) {
        answer = reaches[size_t(slot)] == 3 ? 2 : reaches[size_t(slot)];
        break;
      }
      reaches[size_t(slot)] = 3;  // on the walk now: meeting it again is a loop
      path.push_back(slot);
      at = Linked(store, at->baseLink.Get());
    }
    for (int p : path) reaches[size_t(p)] = answer;
    if (answer == 1) store::SetRecordMarkCounted(r, 2, &marked);
  }
  return marked;
}

void ClearGroupMarks(store::BinManager& store) {
  for (int s = 1; s < store.SlotCount(); ++s) {
    VsfRecord* r = store.SlotAt(s);
    if (r && r->count >= 1 && r->Group() >= 4 && r->Group() <= 7) store::SetRecordMark(r, 0);
  }
}

namespace {

// floor(units / 8192000 + originM / 1000) as the formula in doubles gives it. Exactly that is
// (units + 8192 originM) / 8192000, whose floor whole numbers give at once unless it is a whole
// number itself; the doubles then may land a hair below it, so only there are they worked out.
// (Elsewhere the exact value lies at least 1 / 8192000 from a whole number, and the doubles
// stray by less than 1e-9.) A cut finds the square of every record of a store this way.
int64_t SquareIndex(int32_t units, int32_t originM) {
  constexpr int64_t kUnitsPerKm = 8192000;
  const int64_t total = int64_t(units) + 8192 * int64_t(originM);
  int64_t q = total / kUnitsPerKm;
  const int64_t rest = total % kUnitsPerKm;
  if (rest < 0) --q;
  if (rest != 0) return q;
  return int64_t(std::floor(units / 8192000.0 + originM * 0.001));
}

}  // namespace

bool CellSquareAt(int32_t x, int32_t y, int32_t originEastM, int32_t originNorthM, int& column, int& row) {
  const int64_t c = SquareIndex(x, originEastM);
  const int64_t r = SquareIndex(y, originNorthM);
  if (c < 0 || c >= 1000 || r < 0 || r >= 1000) return false;
  column = int(c), row = int(r);
  return true;
}

std::string CellCodeText(int id) {
  id = std::clamp(id, 0, 0x3FFF);
  char first = char('A' + id / 676);
  if (first == 'X') first = 'Z';
  return {first, char('A' + (id / 26) % 26), char('A' + id % 26)};
}

std::string CellSizeText(int width, int height) {
  std::string text =
      std::string("Rozmiar: "_cp) + std::to_string(width) + std::string("×"_cp) + std::to_string(height);
  if (width < 6 && height < 6)
    text += " (za mała)"_cp;
  else if (width > 24 || height > 24)
    text += " (za duża)"_cp;
  return text;
}

void KeepTurnoutWhole(VsfRecord* r, const TurnoutPoints& before) {
  VsfRecord* branch = store::SecondSlot(r);
  if (!r || !branch) return;
  auto shift = [](store::StorePoint& p, const store::StorePoint& from, const store::StorePoint& to) {
    p.x = store::RoundToInt(double(p.x) + double(to.x) - double(from.x));
    p.y = store::RoundToInt(double(p.y) + double(to.y) - double(from.y));
  };
  // The main line keeps its shape between its ends: a straight one its control points at the
  // thirds, a curved one the control point beside each end moved along with that end.
  if ((r->kind & 7) == 1) {
    auto third = [](const store::LeI32& a, const store::LeI32& b) {
      return store::RoundToInt((2.0 * a + double(b)) / 3);
    };
    const store::StorePoint e1 = r->End1(), e2 = r->End2();
    r->Control1() = store::MakePoint(third(e1.x, e2.x), third(e1.y, e2.y), third(e1.z, e2.z));
    r->Control2() = store::MakePoint(third(e2.x, e1.x), third(e2.y, e1.y), third(e2.z, e1.z));
  } else {
    shift(r->Control1(), before.main[0], r->End1());
    shift(r->Control2(), before.main[3], r->End2());
  }
  // The branch leaves the main line's start along the main line's heading, turned as much as
  // the main line turned; its far end stays, and its last control point follows that end.
  const double oldHeading = std::atan2(double(before.main[1].y) - double(before.main[0].y),
                                       double(before.main[1].x) - double(before.main[0].x));
  const double newHeading = std::atan2(double(r->Control1().y) - double(r->End1().y),
                                       double(r->Control1().x) - double(r->End1().x));
  const double turn = newHeading - oldHeading, c = std::cos(turn), s = std::sin(turn);
  const double lx = double(before.branch[1].x) - double(before.branch[0].x);
  const double ly = double(before.branch[1].y) - double(before.branch[0].y);
  const store::StorePoint start = r->End1();
  branch->End1().x = start.x.Get(), branch->End1().y = start.y.Get(), branch->End1().z = start.z.Get();
  branch->Control1().x = store::RoundToInt(double(start.x) + c * lx - s * ly);
  branch->Control1().y = store::RoundToInt(double(start.y) + s * lx + c * ly);
  shift(branch->Control2(), before.branch[3], branch->End2());
  r->length = store::SegmentTrueLength(r);
  store::StoreOffsetAndAngle(r);
}

int DirectionLineWarnings(const VsfRecord* line, int action, int32_t x, int32_t y) {
  if (!line || line->baseLink.Get() != 0 || (action != 1 && action != 4)) return dlwNone;
  const store::StorePoint& moved = line->points[action == 1 ? 0 : 3];
  const store::StorePoint& stays = line->points[action == 1 ? 3 : 0];
  const double ox = double(moved.x) - stays.x, oy = double(moved.y) - stays.y;
  const double nx = double(x) - stays.x, ny = double(y) - stays.y;
  int warnings = dlwNone;
  if (ox * nx + oy * ny < 0) warnings |= dlwReverse;
  if (0.7 * std::hypot(ox, oy) > std::hypot(nx, ny)) warnings |= dlwShorten;
  return warnings;
}

bool MoveSelectedPoint(VsfRecord* r, int action, int32_t x, int32_t y,
                       const std::function<void(VsfRecord*)>& fixTurnout) {
  if (!r || action < 1 || action > 5) return false;
  store::BinManager* store = store::CurrentStore;
  // A track turnout is kept whole here until the turnout repair reshapes it from its template.
  TurnoutPoints before;
  VsfRecord* branch = store::IsTrackSwitch(r) ? store::SecondSlot(r) : nullptr;
  if (branch) {
    std::copy(r->points, r->points + 4, before.main);
    std::copy(branch->points, branch->points + 4, before.branch);
  }
  if (action == 5) {
    if (store::IsTrackSwitch(r)) {
      if (!branch) return false;
      store::MoveObjectPoint(branch, 3, x, y);
      branch->kind = uint16_t((branch->kind.Get() & ~1u) | (store::TurnoutSideOf(r) < 0 ? 1u : 0u));
      KeepTurnoutWhole(r, before);
      if (fixTurnout) fixTurnout(r);
      return true;
    }
    if (store::IsCrossSection(r)) return store::MoveObjectPoint(r, 4, x, y) != 0;
    return false;
  }
  if (store::IsTrackSwitch(r) && !branch) return false;
  if (!store::MoveObjectPoint(r, action - 1, x, y)) return false;
  if (store::IsTrackSwitch(r)) {
    KeepTurnoutWhole(r, before);
    if (fixTurnout) fixTurnout(r);
    return true;
  }
  if (store) {
    const uint32_t link = action <= 2 ? r->end1Link.Get() : r->end2Link.Get();
    if (VsfRecord* next = Linked(*store, link)) {
      if ((action == 1 || action == 4) && store::HasCurveGeometry(next))
        store::MoveObjectPoint(next, (link & 0x7F) == 1 ? 3 : 0, x, y);
      store::ReshapeSegment(next, 0);
    }
  }
  store::ReshapeSegment(r, 0);
  return true;
}

bool PlacePointObject(store::BinManager& store, VsfRecord* obj, int32_t x, int32_t y, int precision,
                      bool moveGlued, const std::function<bool()>& askUnglue) {
  if (!obj) return false;
  const store::StorePoint old = obj->points[1];
  const bool signal = store::IsSignalOfType(obj, -1);
  if (signal && obj->baseLink.Get() >= store::kSlotBytes) {
    const double dx = double(x) - old.x.Get(), dy = double(y) - old.y.Get();
    if (std::hypot(dx, dy) > 8192) {
      if (askUnglue && !askUnglue()) return false;
      obj->baseLink = 0;
    }
  }
  if (!(obj->LowKind() & 0x80) && precision >= 0 && precision <= 2) {
    if (precision == 0) {
      obj->SetU16At(80, 2800);
      obj->SetU16At(82, 0);
    } else {
      store::MoveObjectTo(obj, x, y);
      const double step = precision == 1 ? 10 : 100;
      obj->SetU16At(80, uint16_t(int16_t(std::floor(obj->I16At(80) / step + 0.5) * step)));
    }
    obj->kind = uint16_t(obj->kind.Get() | 0x80);
  }
  store::MoveObjectTo(obj, x, y);
  for (uint32_t link : {obj->end1Link.Get(), obj->end2Link.Get()})
    if (VsfRecord* r = Linked(store, link)) store::ReshapeObject(r, 0);
  if (!signal && moveGlued) {
    const int64_t dx = int64_t(obj->points[1].x.Get()) - old.x.Get();
    const int64_t dy = int64_t(obj->points[1].y.Get()) - old.y.Get();
    const int64_t dz = int64_t(obj->points[1].z.Get()) - old.z.Get();
    const uint32_t id = store::IdOfRecord(obj);
    for (int n = 1; n < store.SlotCount(); ++n) {
      VsfRecord* r = store.SlotAt(n);
      if (!r || r->count < 1 || !(store::IsPole(r) || store::IsSignalOfType(r, -1))) continue;
      if (r->baseLink.Get() < store::kSlotBytes || (r->baseLink.Get() & ~0x7Fu) != id) continue;
      for (store::StorePoint& p : r->points) {
        p.x = int32_t(int64_t(p.x.Get()) + dx);
        p.y = int32_t(int64_t(p.y.Get()) + dy);
        p.z = int32_t(int64_t(p.z.Get()) + dz);
      }
      store::ReshapeObject(r, 0);
    }
  }
  return true;
}

VsfRecord* WireOrAnchor(store::BinManager& store, VsfRecord* s, int action, int32_t x, int32_t y,
                        const std::function<bool()>& confirmReplace, std::vector<store::LinkLeft>* left,
                        std::string* refused) {
  if (!s || (action != 7 && action != 8)) return nullptr;
  const bool anchor = action == 8;
  VsfRecord* t = nullptr;
  uint64_t best = 81920;
  for (int n = 1; n < store.SlotCount(); ++n) {
    VsfRecord* r = store.SlotAt(n);
    if (!r || r->count < 1 || r == s || r->kind.Get() == 0) continue;
    if (anchor && r->count < 2) continue;
    const bool gantry = r->count >= 2 && (r->Layer() == 0xA8 || r->Layer() == 0xA9);
    if (!gantry && !store::LinksMatch(r, s)) continue;
    const uint64_t d = Manhattan(x, y, r->points[1]);
    if (d < best) best = d, t = r;
  }
  if (!t) return nullptr;
  const uint32_t sId = store::IdOfRecord(s), tId = store::IdOfRecord(t);
  if (anchor) {
    VsfRecord* second = store.SecondSlotOf(t);
    if (!second) return nullptr;
    // The ends written are free ones: an end already joined, known so from both records, is never
    // cut from one side (its partner would still name it); nothing is written then.
    const bool atEnd1 = s->end2Link.Get() >= store::kSlotBytes;
    if (atEnd1 ? JoinedBothWays(store, s->end1Link.Get(), sId) || JoinedBothWays(store, second->end2Link.Get(), tId + 3)
               : JoinedBothWays(store, s->end2Link.Get(), sId + 1) ||
                     JoinedBothWays(store, second->end1Link.Get(), tId + 2)) {
      if (refused)
        *refused = std::string("Nie zakotwiczono: koniec słupa lub obiektu jest już połączony (rekordy nr "_cp) +
                   std::to_string(store::SlotOf(s)) + " i " + std::to_string(store::SlotOf(t)) + ")";
      return nullptr;
    }
    if (atEnd1) {
      s->end1Link = tId + 3;
      second->end2Link = sId;
    } else {
      s->end2Link = tId + 2;
      second->end1Link = sId + 1;
    }
  } else {
    // The pole wired to t before: its end 2 is cut off only where it names t back. An end link of
    // t that names a record of a kind a pole's end may not join is damage, never followed for a
    // write (the record it names keeps its own links).
    VsfRecord* p = Linked(store, t->end1Link.Get());
    if (p && (!store::EndLinkMayName(t->kind.Get(), p->kind.Get()) || Linked(store, p->end2Link.Get()) != t))
      p = nullptr;
    // The pole's own end 2 wired to another record that names it back: that wire is replaced too,
    // cut at both of its ends (cut from one side only, the other record would still name it).
    VsfRecord* q = Linked(store, s->end2Link.Get());
    const uint32_t qWord = s->end2Link.Get();
    if (q && (q == t || !JoinedBothWays(store, qWord, sId + 1))) q = nullptr;
    if ((p || q) && confirmReplace && !confirmReplace()) return nullptr;
    if (p) p->end2Link = 0;
    if (q) {
      VsfRecord* qSlot = (qWord & 2) ? store.SecondSlotOf(q) : q;
      ((qWord & 1) ? qSlot->end2Link : qSlot->end1Link) = 0u;
    }
    s->end2Link = tId;
    t->end1Link = sId + 1;
    if (Linked(store, t->end2Link.Get()) &&
        Linked(store, t->end2Link.Get()) == Linked(store, t->end1Link.Get()))
      t->end2Link = 0;
    if (Linked(store, s->end1Link.Get()) &&
        Linked(store, s->end1Link.Get()) == Linked(store, s->end2Link.Get()))
      s->end1Link = 0;
  }
  // A target without a name takes the selected pole's type, offsets and kind; a damaged link word
  // of the pole is not copied (it is named in `left`).
  if (t->nameLink.Get() == 0) {
    t->nameLink = store::CopiedWord(store, s, 4, left);
    t->word80 = store::CopiedWord(store, s, 80, left);
    t->kind = uint16_t((t->kind.Get() & 0xFF00) | s->LowKind());
    t->value = s->value.Get();
  }
  if (t->word84.Get() == 0) t->word84 = store::CopiedWord(store, s, 84, left);
  if (t->word88.Get() == 0) t->word88 = store::CopiedWord(store, s, 88, left);
  return t;
}

}  // namespace editor
