/*
 * Carries positions, names and texture coordinates between the records of the current store and
 * the items of a loaded text scenery. Tracks and signals find their counterparts mainly by name,
 * with "none" standing for no name; triangles and walls use the item picked in the viewer.
 * SetSceneOffsets has to run first, as point conversions depend on its result. Points coming into
 * the store are converted into local arrays and written only when all of them fit, so a refusal
 * leaves the record whole. The record mark is set to 0 once a track has been exchanged, and the
 * two marking functions set it to show which tracks lack a counterpart.
 */
#include "editor/Sceneryexchange.h"

#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/Signals.h"
#include "platform/Text1250.h"
#include "scenery/Symclass.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

// Store units of a coordinate, or false past what 32 bits hold.
bool ToUnits(double v, int32_t& out) {
  // Rounds to the nearest unit, halves up, so -2.5 becomes -2. The range is tested on the double
  // because converting an out-of-range double to an integer is undefined.
  const double r = std::floor(v + 0.5);
  if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0) return false;
  out = static_cast<int32_t>(r);
  return true;
}

bool HasTrackNamed(SymList* tracks, const std::string& name) { return tracks && tracks->IndexOf(name) >= 0; }

template <class Visit>
void EachTrack(Visit&& visit) {
  // Slot numbers start at 1 and the first null slot ends the walk. Slots with a count below 1 are
  // passed over, so a turnout's branch slot is not visited on its own. Without a store nothing is
  // visited.
  store::BinManager* s = store::CurrentStore;
  if (!s) return;
  for (int n = 1; n < s->SlotCount(); ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && store::IsTrack(r)) visit(r);
  }
}

// Add changes the point it is called on, so the sum is made in a copy.
SymPoint Plus(const SymPoint& a, const SymPoint& b) {
  SymPoint p = a;
  p.Add(b);
  return p;
}

// A turnout and its second slot, or null when the record has none.
VsfRecord* BranchOf(VsfRecord* s) {
  if (!store::IsTrackSwitch(s) || s->count < 2) return nullptr;
  return store::SecondSlot(s);
}

// The values stay in store units with no offsets applied; the track that receives them does the
// conversion.
void ReadSlot(const VsfRecord* r, SymTrack::StorePoint out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = {double(r->points[i].x.Get()), double(r->points[i].y.Get()),
                                        double(r->points[i].z.Get())};
}

// A turnout half named ..b or ..d is the branch of its pair: the text track's main geometry.
bool NamesBranchHalf(std::string_view name) {
  // "12b" and "12D" are branch halves; "12a" and an empty name are not.
  if (name.empty()) return false;
  const char c = name.back();
  return c == 'b' || c == 'd' || c == 'B' || c == 'D';
}

// A turnout's two slots into `t`, the b/d rule deciding which one is its main geometry.
void SendTurnout(SymTrack& t, VsfRecord* s, VsfRecord* second, std::string_view name) {
  // Both slots are sent in either case and only their roles swap: for a name ending in b or d the
  // second slot becomes the main geometry and the first slot the other one. The straight test
  // looks at the record itself, so it is used just when the first slot is the main one.
  SymTrack::StorePoint first[4], branch[4];
  ReadSlot(s, first);
  ReadSlot(second, branch);
  if (NamesBranchHalf(name))
    t.LoadGeometryFromRecord(branch, false, false, first);
  else
    t.LoadGeometryFromRecord(first, store::IsStraightSegment(s), false, branch);
}

// The plain part of a send shared by the single and the group send: vertical radius and geometry.
void SendPlainGeometry(SymTrack& t, VsfRecord* s) {
  // Leaves rolls, radius and chainage alone, so a group send keeps what the text has for them.
  SymTrack::StorePoint main[4];
  ReadSlot(s, main);
  t.SetVRadius(store::DecodeDecadeSize(s->radiusCode));
  t.LoadGeometryFromRecord(main, store::IsStraightSegment(s), false, nullptr);
}

// The single send's plain transfer: the group send's part, then the rolls and the radius (the
// vertical radius for a straight, as the text keeps it).
void SendPlainTransfer(SymTrack& t, VsfRecord* s) {
  // Must come first: it sets the vertical radius that a straight copies into `radius` below.
  SendPlainGeometry(t, s);
  // The end bytes hold tenths, so 25 is sent as 2.5.
  t.SetCant(1, s->end1Byte * 0.1);
  t.SetCant(2, s->end2Byte * 0.1);
  // A curve's offset is in 1/8192 m: 2457600 gives a radius of 300 m.
  t.radius = store::IsStraightSegment(s) ? t.VRadius() : s->offset.Get() / 8192.0;
  t.MarkModified();
}

// A signal's include: the one the scenery's include index keys by the signal's name (the index
// also keys poles by position, so only an include whose first parameter is the name counts).
SymInclude* SignalInclude(SymScenery& scenery, const std::string& text) {
  SymList* list = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  SymItem* item = list ? list->ObjectOfName(text) : nullptr;
  auto* inc = item && item->TypeId() == symtype::Include ? static_cast<SymInclude*>(item) : nullptr;
  // The count is tested first because Word(1) exists only with at least two words.
  return inc && inc->Count() >= 2 && plat::EqualNoCase1250(inc->Word(1), text) ? inc : nullptr;
}

// Of the includes of `file`, the one nearest in plan to (x, z) less than 200 m away each way; the
// first of equal distances.
SymInclude* NearestInclude(SymScenery& scenery, std::string_view file, double x, double z) {
  SymList* list = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  if (!list || file.empty()) return nullptr;
  constexpr double kReach = 200;
  // Any start value above the longest possible distance will do: 200 m each way is about 283 m on
  // the diagonal, so the first include in reach is always taken.
  double best = 1000;
  SymInclude* found = nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    SymItem* item = list->ObjectAt(i);
    if (!item || item->TypeId() != symtype::Include) continue;
    auto* inc = static_cast<SymInclude*>(item);
    if (!plat::EqualNoCase1250(inc->Word(0), file)) continue;
    const SymPoint p = inc->Position();
    const double dx = p.x - x, dz = p.z - z;
    // Not-a-number places fail every comparison and are passed over.
    if (!(std::fabs(dx) < kReach && std::fabs(dz) < kReach)) continue;
    const double d = std::sqrt(dx * dx + dz * dz);
    if (d < best) {
      best = d;
      found = inc;
    }
  }
  return found;
}

// The vertex count must match exactly, because the callers address the vertices by fixed index.
SymTriangles* PickedTriangles(SymItem* picked, int vertices) {
  if (!picked || picked->TypeId() != symtype::Triangles) return nullptr;
  auto* t = static_cast<SymTriangles*>(picked);
  return t->Count() == vertices ? t : nullptr;
}

// To whole millimetres, halves up.
double ToMillimetres(double v) { return std::floor(v * 1000 + 0.5) / 1000; }
// Keeps eight decimals, the precision used for texture coordinates.
double ToHundredMillionths(double v) { return std::floor(v * 100000000 + 0.5) * 1e-8; }

}  // namespace

SceneOffsets SetSceneOffsets(SymScenery& scenery, double originEastM, double originNorthM) {
  // A plane coordinate below 1000 in size is taken as kilometres. With originX 500 and an editor
  // origin of 499000 m east, the x offset is 500000 - 499000 = 1000: the store's origin lies 1000
  // m west of the text's. With originY 234 and 230000 m north, the z offset is -4000.
  auto metres = [](double v) { return std::fabs(v) < 1000 ? v * 1000 : v; };
  scenery.storeOffsetX = metres(scenery.originX) - originEastM;
  scenery.storeOffsetZ = -metres(scenery.originY) + originNorthM;
  return {scenery.storeOffsetX, scenery.storeOffsetZ};
}

SymTrack* TextTrackNamed(SymScenery& scenery, const std::string& name) {
  SymList* tracks = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!tracks) return nullptr;
  const int at = tracks->IndexOf(name);
  SymItem* item = at >= 0 ? tracks->ObjectAt(at) : nullptr;
  // The type is checked before the cast, so an entry of another type in the list counts as no
  // track.
  return item && item->TypeId() == symtype::Track ? static_cast<SymTrack*>(item) : nullptr;
}

Exchange FetchTrackByName(SymScenery& scenery, VsfRecord* s, const SceneOffsets& offsets) {
  if (!store::IsPathSegment(s)) return Exchange::Nothing;
  const std::string name = store::GetObjectName(s);
  // A nameless record has nothing to look up, so it is only marked as dealt with.
  if (name == "none") {
    store::SetRecordMark(s, 0);
    return Exchange::Done;
  }
  SymTrack* t = TextTrackNamed(scenery, name);
  if (!t) return Exchange::Nothing;
  // At a text height of 100 m a normal track gets 100.18 * 8192 = 820674.56, stored as 820675.
  const double dz = t->kind == symtrack::Normal || t->kind == symtrack::Switch ? 0.18 : 0;
  VsfRecord* second = BranchOf(s);
  const bool straight = t->IsStraight();
  // All points first: one the store cannot hold refuses the fetch before anything is written.
  store::StorePoint main[4], branch[4];
  auto conv = [&](const SymPoint& p, store::StorePoint& out) {
    return SceneToStore(p.x, p.y, p.z, offsets, dz, out);
  };
  const SymPoint p1 = t->Point(1), p2 = t->Point(2);
  bool ok = conv(p1, main[0]) && conv(p2, main[3]);
  // The text keeps its control vectors relative to the ends, while the store wants absolute
  // points, hence the sums. A straight has its controls skipped here.
  if (ok && !straight)
    ok = conv(Plus(p1, t->Vector(1)), main[1]) && conv(Plus(p2, t->Vector(2)), main[2]);
  if (ok && second) {
    const SymPoint p3 = t->Point(3), p4 = t->Point(4);
    // The branch goes in the slot's own order: end, control, control, end.
    ok = conv(p3, branch[0]) && conv(Plus(p3, t->Vector(3)), branch[1]) &&
         conv(Plus(p4, t->Vector(4)), branch[2]) && conv(p4, branch[3]);
  }
  if (!ok) return Exchange::Refused;
  s->End1() = main[0];
  s->End2() = main[3];
  if (straight) {
    // Needs the new ends in place, since they are all that the text supplies for a straight.
    store::RecomputeSegment(s);
  } else {
    s->Control1() = main[1];
    s->Control2() = main[2];
  }
  if (second)
    for (int i = 0; i < 4; ++i) second->points[i] = branch[i];
  store::SetRecordMark(s, 0);
  return Exchange::Done;
}

Exchange SendTrack(SymScenery& scenery, VsfRecord* s, SymTrack* picked, const SendOptions& options) {
  if (!store::IsPathSegment(s)) return Exchange::Nothing;
  const std::string name = store::GetObjectName(s);
  if (name == "none") {
    // The picked track gets the plain transfer even when `s` is a turnout. With nothing picked the
    // record is still marked and the answer is Done.
    if (picked) SendPlainTransfer(*picked, s);
    store::SetRecordMark(s, 0);
    return Exchange::Done;
  }
  SymTrack* t = TextTrackNamed(scenery, name);
  if (!t) return Exchange::Nothing;
  if (VsfRecord* second = BranchOf(s)) {
    SendTurnout(*t, s, second, name);
  } else {
    SendPlainTransfer(*t, s);
    // A name link below kSlotBytes refers to no record. A zero value counts as not set and leaves
    // the text's chainage as it is.
    if (s->nameLink >= uint32_t(store::kSlotBytes) && s->value.Get() != 0) {
      // The value is in thousandths of the text's chainage unit: 1234567 gives 1234.567, or 1235
      // when rounding is on.
      const double km = s->value.Get() * 0.001;
      t->chainage = options.roundChainage ? double(store::RoundToInt(km)) : km;
    }
    t->MarkModified();
  }
  store::SetRecordMark(s, 0);
  return Exchange::Done;
}

int SendGroup(SymScenery& scenery) {
  store::BinManager* st = store::CurrentStore;
  if (!st) return 0;
  // Every pair found before anything moves: the look-ups are all that may fail (no memory), and
  // they then leave the store and the scenery as they were.
  std::vector<std::pair<VsfRecord*, SymTrack*>> work;
  for (int n = 1; n < st->SlotCount(); ++n) {
    VsfRecord* r = st->SlotAt(n);
    if (!r) break;
    // Only records whose mark has bit 2 belong to the group; MarkTracksWithoutCounterpart sets
    // that same value.
    if (r->count < 1 || !store::IsPathSegment(r) || !(store::RecordMark(r) & 2)) continue;
    const std::string name = store::GetObjectName(r);
    if (name == "none") continue;
    // A record without a counterpart is left out and keeps its mark, so it stays in the group
    // after the send.
    if (SymTrack* t = TextTrackNamed(scenery, name)) work.emplace_back(r, t);
  }
  for (const auto& [r, t] : work) {
    if (VsfRecord* second = BranchOf(r))
      SendTurnout(*t, r, second, store::GetObjectName(r));
    else
      SendPlainGeometry(*t, r);
    store::SetRecordMark(r, 0);
  }
  return int(work.size());
}

bool NameFromNeighbours(SymScenery& scenery, VsfRecord* s) {
  if (!store::IsPathSegment(s)) return false;
  const std::string own = store::GetObjectName(s);
  // A name that already matches a text track is never replaced.
  if (own != "none" && TextTrackNamed(scenery, own)) return false;
  if (s->end1Link < uint32_t(store::kSlotBytes)) return false;
  VsfRecord* p = store::NeighbourAtStart(s);
  // A track linked to itself would only hand back its own name.
  if (!p || p == s) return false;
  const std::string m = store::GetObjectName(p);
  if (m == "none") return false;
  SymTrack* t = TextTrackNamed(scenery, m);
  if (!t) return false;
  // The low seven bits of the link tell which end of the neighbour is touched; 1 means its end 2.
  // The counterpart is then asked for the text track linked at that same end, and that track's
  // name is the one wanted.
  const bool atEnd2 = (s->end1Link & 0x7F) == 1;
  SymTrack* c = t->LinkByCode(atEnd2 ? 1 : 0).track;
  if (!c) return false;
  const std::string next = c->Name();
  if (next.empty() || next == "none") return false;
  // A name the record cannot hold whole is not stored cut short: the old one comes back.
  const std::string old = store::GetObjectText(s);
  store::SetObjectText(s, next);
  // Reading the name back shows whether it was stored whole, since the write itself reports
  // nothing here.
  if (store::GetObjectName(s) == next) return true;
  store::SetObjectText(s, old);
  return false;
}

bool SendName(VsfRecord* s, SymTrack* picked) {
  if (!picked || !store::IsPathSegment(s)) return false;
  const std::string name = store::GetObjectName(s);
  // Only a text track that still has no name is renamed, so an existing name is never overwritten,
  // and "none" is never sent as a name.
  if (name == "none" || picked->Name() != "none") return false;
  picked->Rename(name);
  return true;
}

Exchange FetchSignal(SymScenery& scenery, VsfRecord* g, const SceneOffsets& offsets) {
  if (!store::IsSignalOfType(g, -1) || g->count < 1) return Exchange::Nothing;
  const std::string text = store::GetObjectText(g);
  if (text == "none") {
    store::SetRecordMark(g, 0);
    return Exchange::Done;
  }
  SymInclude* inc = SignalInclude(scenery, text);
  if (!inc) {
    // No include carries the signal's name, so the search turns to includes of the signal's file
    // near its present place. Point 1 of the record is that place.
    double x = 0, y = 0, z = 0;
    StoreToScene(g->points[1], offsets, x, y, z);
    inc = NearestInclude(scenery, FileNameOf(g), x, z);
  }
  if (!inc) return Exchange::Nothing;
  const SymPoint place = inc->Position();
  store::StorePoint p{};
  // Converted into a local point first, so a place the store cannot hold leaves the signal where
  // it was.
  if (!SceneToStore(place.x, place.y, place.z, offsets, 0, p)) return Exchange::Refused;
  g->points[1] = p;
  // Follows the move so that the reshaping works from the new place.
  store::ReshapeObject(g, 0);
  return Exchange::Done;
}

Exchange SendSignal(SymScenery& scenery, VsfRecord* g, const SceneOffsets& offsets) {
  if (!store::IsSignalOfType(g, -1) || g->count < 1) return Exchange::Nothing;
  const std::string text = store::GetObjectText(g);
  if (text == "none") {
    store::SetRecordMark(g, 0);
    return Exchange::Done;
  }
  SymInclude* inc = SignalInclude(scenery, text);
  // Unlike the fetch, the send does not fall back on the nearest include: without a match by name
  // nothing is written.
  if (!inc) return Exchange::Nothing;
  const double heading = g->angle.Get();
  // Tested before the include is touched, so a refusal changes nothing in the scenery.
  if (!std::isfinite(heading)) return Exchange::Refused;
  SymPoint place;
  StoreToScene(g->points[1], offsets, place.x, place.y, place.z);
  inc->SetPosition(place);
  // The store's heading is in radians and the include's in degrees, a quarter turn further on: 0
  // becomes 90 and pi / 2 becomes 180.
  inc->SetAngle((heading + std::numbers::pi / 2) * 180 / std::numbers::pi);
  // The identity writes the place into the include's words and marks it modified.
  inc->Transform(SymTransform(0, 0, 0, 0, 0, 1));
  inc->UpdateGeometry();
  return Exchange::Done;
}

Exchange FetchTriangle(VsfRecord* t, SymItem* picked, const SceneOffsets& offsets) {
  SymTriangles* tri = PickedTriangles(picked, 3);
  if (!tri || !store::IsTriangle(t) || t->count < 1) return Exchange::Nothing;
  // Collected here first, so a third vertex that does not fit cannot leave the triangle half
  // moved.
  store::StorePoint p[3];
  for (int i = 0; i < 3; ++i) {
    const SymPoint v = tri->vertices.Position(size_t(i));
    if (!SceneToStore(v.x, v.y, v.z, offsets, 0, p[i])) return Exchange::Refused;
  }
  // The corners are points 1 to 3; point 0 is not touched.
  for (int i = 0; i < 3; ++i) t->points[1 + i] = p[i];
  return Exchange::Done;
}

Exchange SendTriangle(VsfRecord* t, SymItem* picked, const SceneOffsets& offsets) {
  SymTriangles* tri = PickedTriangles(picked, 3);
  if (!tri || !store::IsTriangle(t) || t->count < 1) return Exchange::Nothing;
  for (int i = 0; i < 3; ++i) {
    const store::StorePoint& p = t->points[1 + i];
    // The whole vertex is read, changed and set back, so the fields not named here keep their
    // values.
    SymVertex v = tri->vertices[size_t(i)];
    // Does the work of StoreToScene by hand because the rounding has to come before the offset:
    // 8193 units are 1.00012 m and go out as -1 plus the offset. Rounding the sum instead would
    // also round the offset's own fraction.
    v.x = ToMillimetres(-p.x / 8192.0) + offsets.x;
    v.z = ToMillimetres(p.y / 8192.0) + offsets.y;
    v.y = ToMillimetres(p.z / 8192.0);
    tri->vertices.Set(size_t(i), v);
  }
  tri->MarkModified();
  tri->UpdateGeometry();
  return Exchange::Done;
}

Exchange SendWall(VsfRecord* w, SymItem* picked) {
  SymTriangles* tri = PickedTriangles(picked, 6);
  if (!tri || !store::IsForestWall(w) || w->count < 1) return Exchange::Nothing;
  // Repeat length in millimetres, used unless the wall links to a live texture record of the
  // expected kind.
  double repeat = 36000;
  VsfRecord* texture = store::RecordById(w->word84);
  if (w->word84 >= uint32_t(store::kSlotBytes) && texture && texture->count >= 1 && texture->kind == 0x2179) {
    // Missing repeat lengths are filled in for good in the texture record itself, so this send can
    // change the store. It also keeps a zero from becoming the divisor below.
    if (texture->I32At(20) == 0) texture->SetU32At(20, 36000);
    if (texture->I32At(24) == 0) texture->SetU32At(24, 18000);
    repeat = texture->I32At(20);
  }
  const double start = w->value.Get() / repeat;
  // Dropping whole repeats keeps u small without moving the picture. A start of 54000 over 36000
  // is 1.5, so f = 0.5; a wall of 147456 units is 18000 mm, half a repeat, so it ends at g = 1.
  const double f = start - std::trunc(start);
  const double g = ToHundredMillionths(w->length.Get() * 1000.0 / 8192 / repeat + f);
  const double fr = ToHundredMillionths(f);
  // Vertices 0, 1 and 4 lie at the start of the wall, and 2, 3 and 5 at its end. Another vertex
  // order in the entry would skew the texture.
  const double u[6] = {fr, fr, g, g, fr, g};
  for (int i = 0; i < 6; ++i) {
    SymVertex v = tri->vertices[size_t(i)];
    v.u = u[i];
    tri->vertices.Set(size_t(i), v);
  }
  tri->MarkModified();
  tri->UpdateGeometry();
  return Exchange::Done;
}

bool SceneToStore(double x, double y, double z, const SceneOffsets& offsets, double dz, store::StorePoint& out) {
  int32_t ux = 0, uy = 0, uz = 0;
  // The text's x runs west, hence the minus, and its height y becomes the store's z. With an
  // offset of 1000, x = 1001 gives -8192 units, one metre west of the store's origin.
  if (!ToUnits((x - offsets.x) * -8192.0, ux) || !ToUnits((z - offsets.y) * 8192.0, uy) ||
      !ToUnits((y + dz) * 8192.0, uz))
    return false;
  out = store::MakePoint(ux, uy, uz);
  return true;
}

void StoreToScene(const store::StorePoint& p, const SceneOffsets& offsets, double& x, double& y, double& z) {
  // The inverse of SceneToStore with dz = 0: a height raised by 0.18 m on the way in comes back
  // still raised.
  x = p.x * (-1.0 / 8192) + offsets.x;
  z = p.y / 8192.0 + offsets.y;
  y = p.z / 8192.0;
}

int MarkTracksWithoutCounterpart(SymScenery& scenery) {
  // With no track list each named track counts as missing.
  SymList* tracks = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  int missing = 0;
  EachTrack([&](VsfRecord* r) {
    const std::string name = store::GetObjectName(r);
    int mark = 2;
    if (name == "none")
      mark = 1;
    else if (HasTrackNamed(tracks, name))
      mark = 0;
    else
      ++missing;
    store::SetRecordMark(r, mark);
  });
  return missing;
}

void MarkInconsistentTopology(SymScenery& scenery) {
  SymList* tracks = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  EachTrack([&](VsfRecord* r) {
    // No neighbour at end 1, so there is nothing to compare and the track keeps its earlier mark.
    // The same holds for the other early returns.
    if (r->end1Link < store::kSlotBytes) return;
    VsfRecord* before = store::NeighbourAtStart(r);
    // A turnout's branch stands for the turnout.
    if (before && before->count < 1 && (before->kind & 0x18) == 0x18)
      before = store::CurrentStore->SlotAt(int64_t(store::SlotOf(before)) - 1);
    if (!before || before->count < 1) return;
    const std::string name = store::GetObjectName(before);
    if (name == "none") return;
    // The mark goes on the visited track, though it is the neighbour's name that was looked up.
    store::SetRecordMark(r, HasTrackNamed(tracks, name) ? 0 : 2);
  });
}

}  // namespace editor
