/*
 * Edits poles, gantries and other placed objects in store::CurrentStore or the store passed in,
 * where records name each other by link words. Bits 7 and up of a link give a slot, bits 1..6 a
 * further slot of the same record, bit 0 an end or a side. LiveRecord and LinkedSlot turn a link
 * into a record and give none for a dead one, so the edits go through them before touching a
 * neighbour. An edit changes links, point, facing or lateral offset first and mostly ends in
 * store::ReshapeObject. Scans start at slot 1 and stop at the first null slot. Lengths are 8192
 * units to the metre.
 */
#include "editor/Catenary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/Text1250.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/EditorState.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Terrain.h"
#include "store/Texts.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr double kPi = std::numbers::pi;

// Store arithmetic on 32-bit words: a damaged value (NaN, 1e30) gives a defined word instead of
// an undefined conversion.
int64_t Trunc(double v) {
  // NaN and infinities become 0. The clamp at 9.0e18 lies just inside the int64_t range (about
  // 9.22e18), so the cast is defined for what remains.
  if (!std::isfinite(v)) return 0;
  return int64_t(std::fmax(-9.0e18, std::fmin(9.0e18, v)));
}
// Keeps the low 32 bits: 2147483648 comes out as -2147483648 instead of overflowing.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Halves round upward, not away from zero: 2.5 gives 3, -2.5 gives -2.
int32_t Round32(double v) { return Wrap(Trunc(std::floor(v + 0.5))); }
// Subtracting as unsigned keeps the smallest value defined: it has no positive counterpart and
// stays itself.
int32_t Negated(int32_t v) { return int32_t(0u - uint32_t(v)); }
int16_t Negated16(int16_t v) { return int16_t(uint16_t(0u - uint16_t(v))); }

// Squares of the gantry index: 100 m, the farthest a gantry is looked for.
constexpr int64_t kCell = 819200;
// Rounds toward minus infinity, where plain division would merge the squares on both sides of
// zero: -1 / 819200 gives -1, not 0. The divisor must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
double Heading(const VsfRecord* r) { return Finite(r->angle); }

bool IsGantry(const VsfRecord* r) { return r && (r->Layer() == 0xA8 || r->Layer() == 0xA9); }
// The mask keeps the top four bits and bit 2. Bit 2 clear is a sign for a pole; set, as in the
// next test, it is a signal for a gantry beam.
bool IsSignOnPole(const VsfRecord* r) { return r && (r->kind & 0xF004) == 0x9000; }
bool IsGantrySignal(const VsfRecord* r) { return r && (r->kind & 0xF004) == 0x9004; }

// The object's file record (a name record), none when the link is damaged.
VsfRecord* FileOf(const VsfRecord* r) {
  VsfRecord* f = LiveRecord(r->word84);
  return store::IsNameRecord(f) ? f : nullptr;
}

void Mark(int i, const StorePoint& p) {
  if (store::CurrentEditorState) store::CurrentEditorState->markerPoints[i] = p;
}

void ReshapeLinked(uint32_t link) {
  VsfRecord* n = LiveRecord(link);
  if (store::IsPole(n)) store::ReshapeObject(n, 0);
}

double PlanarDistance(const StorePoint& a, const StorePoint& b) {
  // The coordinates are widened before subtracting, since the difference of two far 32-bit values
  // may not fit in 32 bits.
  return std::hypot(double(a.x) - double(b.x), double(a.y) - double(b.y));
}

// A gantry's beam reach in units: its span, at least 4.4 m.
double BeamReach(const VsfRecord* g) {
  // The float at offset 100 is the span in metres. A span of 10 gives 81920 units; 3 would give
  // 24576 and is raised to 36044 (4.4 m), as is a damaged one.
  const float span = g->F32At(100);
  double w = std::isfinite(span) ? std::trunc(8192.0 * double(span)) : 0;
  return w < 36044 ? 36044 : w;
}

// The beam point at distance d from the gantry's point, when it lies within 2 m of p.
bool OnBeam(const VsfRecord* g, const StorePoint& p, double d, StorePoint& q) {
  // The beam may be overshot by 1 m (8192 units). This test comes before q is written, so q means
  // something to a caller only when the result is true.
  if (d > BeamReach(g) + 8192) return false;
  const double a = Heading(g);
  // The beam runs from the gantry's point along (sin a, -cos a): at heading 0 toward smaller y, at
  // a quarter turn toward larger x.
  q = store::MakePoint(Wrap(Trunc(g->points[1].x + d * std::sin(a))),
                       Wrap(Trunc(g->points[1].y - d * std::cos(a))), p.z);
  return store::PointDistance2D(q, p) <= 16384;
}

// The signal of type 4..7 glued onto a gantry's beam.
bool GlueSignalToGantry(store::BinManager& s, VsfRecord* sig) {
  for (int i = 0; i < 3; ++i) Mark(i, StorePoint{});
  const StorePoint& p = sig->Control1();
  // The first gantry in store order whose beam fits is taken, even if a later one is nearer. Only
  // x and y of the signal move; its height is left to the reshape.
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* g = s.SlotAt(n);
    if (!g) break;
    if (g->count < 1 || !IsGantry(g) || g == sig) continue;
    const double d = store::PointDistance2D(g->Control1(), p);
    StorePoint q;
    if (!OnBeam(g, p, d, q)) continue;
    q.z = 0;
    Mark(0, q);
    Mark(1, g->Control1());
    sig->Control1().x = q.x.Get();
    sig->Control1().y = q.y.Get();
    const double a = Heading(g);
    const double dx = double(sig->End1().x) - double(sig->Control1().x);
    const double dy = double(sig->End1().y) - double(sig->Control1().y);
    // Bit 0 holds the side. The sum projects the vector from the new point to End1 onto the beam
    // direction, and a negative result sets the bit. With a = 0 and dy = 100 it is -100, so the
    // bit is set. It is taken before the reshape, while End1 is still the old one.
    sig->baseLink = store::IdOfRecord(g) | (-dy * std::cos(a) + dx * std::sin(a) < 0 ? 1u : 0u);
    store::ReshapeObject(sig, 0);
    return true;
  }
  return false;
}

// Where the record's far end lies: its point plus its length along its heading (a procedural
// gantry: its span across its heading).
bool FarEnd(const VsfRecord* r, double& x, double& y) {
  double len, h;
  if (r->Layer() == 0xA9) {
    // Adding 1.5 pi to the heading gives the direction (sin a, -cos a), the same one OnBeam
    // follows.
    len = Finite(r->F32At(100)) * 8192.0;
    h = Heading(r) + 1.5 * kPi;
  } else {
    const VsfRecord* f = FileOf(r);
    if (!f) return false;
    // The file holds the length in millimetres: 25000 * 8.192 = 204800 units, which is 25 m.
    len = f->I32At(20) * 8.192;
    h = Heading(r);
  }
  x = double(r->points[1].x) + len * std::cos(h);
  y = double(r->points[1].y) + len * std::sin(h);
  return std::isfinite(x) && std::isfinite(y);
}

// An outline, vehicle or gantry chained behind the object before it.
GlueResult ChainToPredecessor(store::BinManager& s, VsfRecord* obj) {
  // Works in two ways: an object already linked at end 1 is lined up again behind that
  // predecessor, and an unlinked one first looks for a predecessor. A link that is set but dead,
  // or that names the object itself, starts no search and leaves the object unglued.
  GlueResult out;
  VsfRecord* pred = obj->end1Link >= 128 ? LiveRecord(obj->end1Link) : nullptr;
  if (pred == obj) pred = nullptr;
  if (!pred && obj->end1Link < 128) {
    // The limit shrinks with each better match, so the nearest far end under 10 m wins, and on a
    // tie the earlier record in store order.
    double best = 81920;  // 10 m
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      if (!r) break;
      if (r == obj || r->count < 1 || r->Layer() != obj->Layer() || !FileOf(r)) continue;
      // Measured between the two objects' own points, not to the far end, so it also bounds how
      // long a predecessor can be.
      if (PlanarDistance(r->Control1(), obj->Control1()) >= 409600) continue;  // 50 m
      double x, y;
      if (!FarEnd(r, x, y)) continue;
      const double d = std::hypot(x - double(obj->Control1().x), y - double(obj->Control1().y));
      if (d < best) best = d, pred = r;
    }
    if (!pred) return out;
    // Both directions are written together: the predecessor's end 2 names this object, and this
    // object's end 1 names the predecessor with bit 0 set for its end 2.
    pred->end2Link = store::IdOfRecord(obj);
    obj->end1Link = store::IdOfRecord(pred) | 1u;
    if (pred->Layer() == 0xA9) obj->kind = uint16_t(obj->kind & ~0x80);
    out.glued = true;
  }
  if (!pred || pred->Layer() != obj->Layer()) return out;
  const VsfRecord* f = FileOf(pred);
  if (!f) return out;
  const double h = std::atan2(double(obj->Control1().y) - double(pred->Control1().y),
                              double(obj->Control1().x) - double(pred->Control1().x));
  const bool procedural = pred->Layer() == 0xA9;
  // The predecessor is turned to face the object, which is then set exactly one length away. A
  // procedural gantry's beam lies a quarter turn behind its heading, so its heading gets a quarter
  // turn more than the line between the points.
  pred->angle = float(procedural ? h + kPi / 2 : h);
  const double len = procedural ? Finite(pred->F32At(100)) * 8192.0 : f->I32At(20) * 8.192;
  obj->Control1().x = Wrap(int64_t(pred->Control1().x) + Round32(len * std::cos(h)));
  obj->Control1().y = Wrap(int64_t(pred->Control1().y) + Round32(len * std::sin(h)));
  store::ReshapeObject(pred, 0);
  store::ReshapeObject(obj, 0);
  out.glued = true;
  out.dotAt = pred;
  return out;
}

}  // namespace

// Dividing drops the low seven bits, so a link with an end bit or slot index gives the same first
// slot: 387 / 128 = 3. A count below 1 marks a second or free slot, which is refused.
VsfRecord* LiveRecord(uint32_t link) {
  store::BinManager* s = store::CurrentStore;
  if (!s || link < store::kSlotBytes) return nullptr;
  const int64_t slot = link / store::kSlotBytes;
  if (slot >= s->SlotCount()) return nullptr;
  VsfRecord* r = s->SlotAt(slot);
  return r && r->count >= 1 && r->kind != 0 ? r : nullptr;
}

// Link 1282 is 10 * 128 + 2: record at slot 10, index 1, so slot 11. Index 0 gives the record
// itself, and an index not below the record's count gives none.
VsfRecord* LinkedSlot(uint32_t link) {
  VsfRecord* r = LiveRecord(link);
  const int k = int((link >> 1) & 63);
  if (!r || k == 0) return r;
  if (k >= r->count) return nullptr;
  store::BinManager* s = store::CurrentStore;
  const int64_t first = link / store::kSlotBytes;
  if (first + k >= s->SlotCount()) return nullptr;
  VsfRecord* slot = s->SlotAt(first + k);
  return slot == r + k ? slot : nullptr;  // never across a block's end
}

// The reverse of LinkedSlot: slot 11, second of the record at slot 10, gives (1408 - 128) | 2 =
// 1282.
uint32_t LinkToSlot(const VsfRecord* slot) {
  store::BinManager* s = store::CurrentStore;
  if (!slot || !s) return 0;
  const uint32_t id = store::IdOfRecord(slot);
  if (id == 0) return 0;
  if (slot->count >= 1) return id;
  // A second slot: the object before it claims it.
  const int n = int(id / store::kSlotBytes);
  // Walks back to the nearest slot with a count. That record owns the slot only if its count
  // reaches this far; a gap in memory means another block and ends the search with 0.
  for (int k = 1; k < 64 && n - k >= 1; ++k) {
    VsfRecord* r = s->SlotAt(n - k);
    if (!r || r != slot - k) return 0;
    if (r->count >= 1) return r->count > k ? (id - uint32_t(k) * store::kSlotBytes) | uint32_t(k << 1) : 0;
  }
  return 0;
}

// ---- gantries listed once ----

GantryIndex::GantryIndex(const store::BinManager& s) {
  // Filling in slot order is what Find relies on when it stops at the first fit of a square.
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (r->count >= 1 && IsGantry(r)) Add(n, r);
  }
}

// The square is worked out from the gantry's point at this moment and the pointer is kept as it
// is. A gantry moved or deleted afterwards is not followed, so the index must be rebuilt then.
void GantryIndex::Add(int slot, VsfRecord* g) {
  cells_[CellKey(FloorDiv(g->points[1].x, kCell), FloorDiv(g->points[1].y, kCell))].push_back({slot, g});
}

VsfRecord* GantryIndex::Find(const VsfRecord* pole, double* along, StorePoint* point) const {
  if (!pole || cells_.empty()) return nullptr;
  const StorePoint& p = pole->points[1];
  const int64_t cx = FloorDiv(p.x, kCell), cy = FloorDiv(p.y, kCell);
  const Entry* best = nullptr;
  StorePoint bestQ{};
  double bestD = 0;
  // A square is as wide as the search distance, so a gantry within 100 m cannot lie beyond the
  // neighbouring squares.
  for (int64_t i = cx - 1; i <= cx + 1; ++i) {
    for (int64_t j = cy - 1; j <= cy + 1; ++j) {
      auto cell = cells_.find(CellKey(i, j));
      if (cell == cells_.end()) continue;
      for (const Entry& e : cell->second) {
        // Store order decides between gantries that both fit; each square lists in store order.
        if (best && e.slot > best->slot) break;
        if (e.gantry == pole) continue;
        const double d = store::PointDistance2D(p, e.gantry->points[1]);
        if (d > 819200) continue;
        StorePoint q;
        if (!OnBeam(e.gantry, p, d, q)) continue;
        best = &e, bestQ = q, bestD = d;
        break;
      }
    }
  }
  if (!best) return nullptr;
  if (along) *along = bestD;
  if (point) *point = bestQ;
  return best->gantry;
}

// ---- turning and mirroring ----

bool TurnObject(VsfRecord* obj) {
  // The pole neighbours at both wire ends are re-shaped after the object, so they are worked out
  // against its new state.
  if (!store::IsPlacedObject(obj)) return false;
  if (obj->Layer() == 0xA9) {
    store::FlipObjectSide(obj);
  } else if (obj->value != 0) {
    obj->value = Negated(obj->value);
    if (store::IsPole(obj) && obj->baseLink >= 128) obj->baseLink ^= 1u;
  } else {
    obj->value = -1;
  }
  store::ReshapeObject(obj, 0);
  const bool reglue = IsSignOnPole(obj) && obj->baseLink >= 128;
  ReshapeLinked(obj->end1Link);
  ReshapeLinked(obj->end2Link);
  return reglue;
}

bool MirrorObject(VsfRecord* obj) {
  if (!store::IsPlacedObject(obj)) return false;
  obj->SetU16At(80, uint16_t(Negated16(obj->I16At(80))));
  // The bit is raised just for the reshape, so that the call works with it set, and is then taken
  // back. An object that had it before keeps it.
  if (!(obj->kind & 0x80)) {
    obj->kind = uint16_t(obj->kind | 0x80);
    store::ReshapeObject(obj, 0);
    obj->kind = uint16_t(obj->kind & ~0x80);
  } else {
    store::ReshapeObject(obj, 0);
  }
  ReshapeLinked(obj->end1Link);
  ReshapeLinked(obj->end2Link);
  return store::IsPole(obj);
}

bool SwapGantryLegs(VsfRecord* g) {
  // Refused while a wire hangs at either end, because nothing here would turn the neighbours'
  // links.
  if (!g || g->count < 1 || g->Layer() != 0xA9 || g->end2Link != 0 || g->end1Link >= 128) return false;
  const double span = Finite(g->F32At(100));
  const double a = Heading(g);
  // Steps one span along the beam direction to the far leg. Once the heading is turned by half a
  // turn below, the beam leads from there back to the old point.
  g->Control1().x = Wrap(int64_t(g->Control1().x) + Round32(std::sin(a) * span * 8192));
  g->Control1().y = Wrap(int64_t(g->Control1().y) - Round32(std::cos(a) * span * 8192));
  if (g->kind & 0x80) {
    // The offset is in millimetres, so the step is 1000 * span, its sign taken from the old
    // facing: facing -1, span 10 and offset 3000 give -7000. This must come before the facing is
    // negated.
    const double lateral = g->value < 0 ? g->I16At(80) - 1000 * span : g->I16At(80) + 1000 * span;
    g->SetU16At(80, uint16_t(Wrap(Trunc(lateral))));
  }
  g->value = g->value == 0 ? -1 : Negated(g->value);
  // Subtracting for positive headings and adding for the rest keeps a heading from -pi to pi
  // within that range.
  g->angle = float(a > 0 ? a - kPi : a + kPi);
  store::ReshapeObject(g, 0);
  const uint32_t id = store::IdOfRecord(g);
  store::BinManager* s = store::CurrentStore;
  for (int n = 1; s && n < s->SlotCount(); ++n) {
    VsfRecord* r = s->SlotAt(n);
    if (!r) break;
    // The reversed beam changes the sign of the side test used when gluing, so bit 0 of the poles
    // on this gantry flips with it.
    if (r->count >= 1 && store::IsPole(r) && (r->baseLink & ~0x7Fu) == id) {
      r->baseLink ^= 1u;
      store::ReshapeObject(r, 0);
    }
  }
  return true;
}

// ---- doubling ----

VsfRecord* DoublePole(store::BinManager& s, VsfRecord* r, const std::function<void()>& refused) {
  // A record of two slots already is left alone: copying its first slot would lose the second.
  if (!r || r->count != 1 || !(store::IsPole(r) || IsGantry(r))) return nullptr;
  // Makes sure the pointer is a live record of the current store, since the links below are
  // followed through that store.
  if (LiveRecord(store::IdOfRecord(r)) != r) return nullptr;
  const VsfRecord* file = FileOf(r);
  if (!file || store::GetObjectName(const_cast<VsfRecord*>(file)).find("zwis") != std::string::npos) {
    if (refused) refused();
    return nullptr;
  }
  VsfRecord* d = r;
  // The free slot behind, when the store hands it out (never one a damaged link names).
  const bool inPlace = s.TakeSlotBehind(r);
  if (!inPlace) {
    const uint32_t oldId = store::IdOfRecord(r);
    d = s.Allocate(r->kind, 2, false);
    if (!d || d->count != 2) return nullptr;
    std::memcpy(static_cast<void*>(d), r, store::kSlotBytes);
    store::DropDamagedLinksOfCopy(s, r, d, nullptr);
    const uint32_t newId = store::IdOfRecord(d);
    // The neighbours are moved to the new ID: the one before names its end 1 (bit 0 clear), the
    // one after its end 2 (bit 0 set). LinkedSlot also reaches a neighbour that is the second slot
    // of a double pole.
    if (VsfRecord* p = LinkedSlot(r->end1Link); p && p != r) p->end2Link = newId;
    if (VsfRecord* n = LinkedSlot(r->end2Link); n && n != r) n->end1Link = newId | 1u;
    // The old record lets go of the neighbours before it is deleted further down, as they now
    // belong to the copy.
    r->end1Link = 0;
    r->end2Link = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* o = s.SlotAt(n);
      if (!o) break;
      // Poles and signals glued to the old record follow to the new ID, and their low seven bits,
      // which hold the side, are kept.
      if (o->count >= 1 && (store::IsPole(o) || store::IsSignalOfType(o, -1)) && o != r &&
          (o->baseLink & ~0x7Fu) == oldId)
        o->baseLink = newId | (o->baseLink & 0x7Fu);
    }
  }
  // The copied slot brought along a count of 1, so the count is set for both ways. Callers must go
  // on with the returned record, since the old one is deleted when the record moved.
  d->count = 2;
  VsfRecord* second = d + 1;
  std::memcpy(static_cast<void*>(second), d, store::kSlotBytes);
  // A count of 0 marks a second slot, which LiveRecord refuses and LinkToSlot traces back to its
  // owner. The wires stay with the first slot, so the copied wire links are cleared.
  second->count = 0;
  second->end1Link = 0;
  second->end2Link = 0;
  // The second pole's links are the first's: a damaged one is not handed on.
  for (int at : {4, 68, 84, 88, 92}) second->SetU32At(at, store::CopiedWord(s, d, at, nullptr));
  second->word108 = 0;
  second->SetU16At(112, 0);
  second->SetU16At(120, 0);
  if (inPlace) {
    s.ResetHints();
  } else {
    store::DeleteRecord(r);
  }
  return d;
}

// ---- gluing ----

bool GlueToGantryListed(VsfRecord* pole, const GantryIndex& gantries) {
  if (!pole) return false;
  const VsfRecord* file = FileOf(pole);
  // Lower case, so the name tests below do not depend on how the file name is written.
  const std::string n =
      file ? plat::LowerCase1250(store::GetObjectName(const_cast<VsfRecord*>(file))) : std::string();
  auto has = [&n](const char* what) { return n.find(what) != std::string::npos; };
  if (!has("/-") && !has("zw")) return store::GlueToGantry(pole);  // a side bracket needs no gantry
  Mark(0, StorePoint{});
  Mark(1, StorePoint{});
  double along = 0;
  StorePoint q{};
  VsfRecord* g = gantries.Find(pole, &along, &q);
  if (!g) return false;
  if (has("/-") && !has("zw") && !has("kot") && along < 8192) {
    // A cross wire this close to the gantry's point hangs at the point itself.
    pole->kind = uint16_t(pole->kind & ~0x80);
    q.x = g->Control1().x.Get(), q.y = g->Control1().y.Get();
  }
  Mark(0, q);
  Mark(1, g->Control1());
  pole->Control1().x = q.x.Get();
  pole->Control1().y = q.y.Get();
  const double a = Heading(g);
  const double dx = double(pole->End1().x) - double(pole->Control1().x);
  const double dy = double(pole->End1().y) - double(pole->Control1().y);
  // The same side rule as for signals: bit 0 is set when End1, seen from the new point, lies
  // against the beam direction.
  pole->baseLink = store::IdOfRecord(g) | (-dy * std::cos(a) + dx * std::sin(a) < 0 ? 1u : 0u);
  store::ReshapeObject(pole, 0);
  return true;
}

// The order of the tests decides: poles come first, then gantry signals, then the layers. Where
// nothing fits, the object is left alone and the result says not glued.
GlueResult GlueObject(store::BinManager& s, VsfRecord* obj, const GlueHooks& hooks) {
  GlueResult out;
  if (!obj || obj->count < 1) return out;
  if (store::IsPole(obj)) {
    if (store::WireKindOf(obj, 15) == 1) {
      VsfRecord* g =
          hooks.gantries ? hooks.gantries->Find(obj, nullptr, nullptr) : store::FindGantryNear(obj, false);
      // Asked only when a gantry is in reach, and before gluing, so that the glue works on the
      // pole as changed by the answer.
      if (g && hooks.askDropper && hooks.askDropper()) store::SetWireKind(obj, 2);
    }
    out.glued = hooks.gantries ? GlueToGantryListed(obj, *hooks.gantries) : store::GlueToGantry(obj);
    return out;
  }
  if (IsGantrySignal(obj)) {
    out.glued = GlueSignalToGantry(s, obj);
    return out;
  }
  const uint8_t layer = obj->Layer();
  if (layer == 0xA5) {
    for (int i = 0; i < 3; ++i) Mark(i, StorePoint{});
    // A reshape alone does not count as gluing, so the result stays false.
    store::ReshapeObject(obj, 0);
    return out;
  }
  if (layer == 0xA6) {
    VsfRecord* cache = nullptr;
    obj->Control1().z = Wrap(Trunc(store::TerrainHeightAt(obj->Control1(), &cache, false)));
    out.glued = true;
    return out;
  }
  if (layer == 0xA0 || (layer >= 0xB0 && layer <= 0xBF) || IsGantry(obj)) return ChainToPredecessor(s, obj);
  if (IsSignOnPole(obj)) {
    // The sign onto the nearest pole is the signs' own tool.
    if (hooks.glueSign) hooks.glueSign(obj);
    return out;
  }
  return out;
}

// ---- pole families ----

int SwitchPoleFamily(store::BinManager& s, VsfRecord* pole, const FamilySwitch& which) {
  if (!store::IsPole(pole) || pole->count < 1) return 0;
  // The file records of kind 0x2080 by name, the first in store order for each.
  std::unordered_map<std::string, VsfRecord*> files;
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    // try_emplace keeps the first record of a name; later ones with the same name are ignored.
    if (r->count >= 1 && r->kind == 0x2080) files.try_emplace(store::GetObjectName(r), r);
  }
  int moved = 0;
  std::unordered_set<const VsfRecord*> met;
  auto retype = [&](VsfRecord* p) {
    VsfRecord* f = FileOf(p);
    if (!f) return;
    std::string name = store::GetObjectName(f);
    const size_t at = name.find(which.search);
    if (at == std::string::npos || at + 1 >= name.size()) return;
    // The letter after the start of the match is replaced: \"SB165\" with 'T' becomes \"ST165\".
    // If the store has no file record of the new name, the pole keeps its file and is not counted.
    name[at + 1] = which.letter;
    auto it = files.find(name);
    if (it == files.end()) return;
    p->word84 = store::IdOfRecord(it->second);
    ++moved;
  };
  // Both walks share this set, so in a ring the backward walk does not retype the poles the
  // forward one has done.
  met.insert(pole);
  retype(pole);
  for (bool forward : {true, false}) {
    VsfRecord* p = pole;
    for (;;) {
      const uint32_t link = forward ? p->end2Link : p->end1Link;
      if (link & 0x7Eu) break;  // a double pole's slot
      VsfRecord* n = LiveRecord(link);
      // A ring of wired poles ends where it began.
      if (!store::IsPole(n) || !met.insert(n).second) break;
      retype(n);
      p = n;
    }
  }
  return moved;
}

// ---- small fixes ----

bool GlueToTrackEnd2(VsfRecord* obj) {
  if (!store::IsPlacedObject(obj) || obj->nameLink < 128) return false;
  // Bit 0 names end 2 of the track. FollowUpAdded recognises an outline placed this way by its end
  // 1 link and track link naming the same record.
  obj->end1Link = (obj->nameLink & ~0x7Fu) | 1u;
  store::ReshapeObject(obj, 0);
  return true;
}

VsfRecord* GlueToNearerTrack(store::BinManager& s, VsfRecord* obj, bool* changed) {
  if (changed) *changed = false;
  if (!store::IsPlacedObject(obj)) return nullptr;
  VsfRecord* track = LiveRecord(obj->nameLink);
  if (!store::HasCurveGeometry(track)) return nullptr;
  VsfRecord* seg = store::NearestOnSegment(track, obj->Control1(), nullptr, false);
  if (!seg || seg->count < 1) return nullptr;
  if (seg != track) {
    obj->nameLink = store::IdOfRecord(seg);
    // When the new segment runs the opposite way, facing and lateral offset are both negated, so
    // that they mean the same on the ground as before.
    if ((obj->kind & 0x80) && !store::SameChordDirection(track, seg)) {
      obj->value = Negated(obj->value);
      obj->SetU16At(80, uint16_t(Negated16(obj->I16At(80))));
    }
    store::ReshapeObject(obj, 0);
    if (changed) *changed = true;
  }
  // Objects other than signals return none even after a move, so a caller learns of the move
  // through `changed`.
  if (!store::IsSignalOfType(obj, -1)) return nullptr;
  const uint32_t id = store::IdOfRecord(obj);
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    if (r->count < 1 || !store::IsPathSegment(r)) continue;
    for (int at : {96, 100}) {
      const uint32_t link = r->U32At(at);
      if (link < 128 || (link & ~0x7Fu) != id) continue;
      // Rewrites links that already name this signal: kept on the chosen segment, cleared on the
      // others. A chosen segment without such a link gets none here.
      r->SetU32At(at, r == seg ? id : 0u);
    }
  }
  return seg;
}

// In a row, end 2 names the next pole with bit 0 clear and end 1 the previous one with bit 0 set.
// The walk goes back to the first pole, then forward swapping the two. A pole with ID 256 between
// 128 and 384 has 129 and 384; afterwards end 1 is 385 and end 2 is 128.
int ReversePoleList(VsfRecord* pole) {
  if (!store::IsPole(pole)) return 0;
  std::unordered_set<const VsfRecord*> met{pole};
  VsfRecord* q = pole;
  // Back to the first pole of the row.
  for (;;) {
    if (!(q->end1Link & 1u)) break;
    VsfRecord* p = LinkedSlot(q->end1Link);
    // A step back is taken only if the previous pole names this one in return; a one-sided link
    // ends the row.
    if (!store::IsPole(p) || (p->end2Link & ~1u) != LinkToSlot(q) || !met.insert(p).second) break;
    q = p;
  }
  met.clear();
  int turned = 0;
  while (!(q->end2Link & 1u)) {
    met.insert(q);
    // The old link is saved because the swap overwrites it, and it is still needed to reach the
    // next pole.
    const uint32_t a = q->end2Link;
    const uint32_t qLink = LinkToSlot(q);
    q->end2Link = q->end1Link & ~1u;
    q->end1Link = a ? a | 1u : 0u;
    ++turned;
    VsfRecord* n = LinkedSlot(a);
    if (!store::IsPole(n)) break;
    // The next pole is not turned yet, so its end 1 must still name this one. A pole met before
    // closes a ring, and turning it again would undo the work.
    if ((n->end1Link & ~1u) != qLink || met.count(n)) break;
    q = n;
  }
  return turned;
}

// ---- adding the next one ----

AddMemory RememberBeforeAdd(VsfRecord* sp, bool signalInLine) {
  // Holds plain pointers, so it must be used while the remembered records still exist at the same
  // place.
  AddMemory m;
  if (!sp) return m;
  if (sp->Layer() == 0xA0 && sp->end1Link >= 128) m.outline = sp;
  if (store::IsSignalOfType(sp, -1) && signalInLine) m.signal = sp;
  return m;
}

AddFollowUp FollowUpAdded(const AddMemory& m, VsfRecord* n, VsfRecord* line, bool placeOnMap,
                          int32_t& pendingAction) {
  AddFollowUp f;
  if (!n) return f;
  if (VsfRecord* p = m.outline) {
    // The outline stands at the end of its own track, not behind another outline, so the new one
    // is put at end 2 of its own track and no chain is made.
    if ((p->end1Link & ~0x7Fu) == (p->nameLink & ~0x7Fu)) {
      n->end1Link = (n->nameLink & ~0x7Fu) | 1u;
      store::ReshapeObject(n, 0);
      f.repaint = true;
      return f;
    }
    // The new outline starts at the old one's second control point with both links set. GlueObject
    // then finds end 1 linked, skips its search and takes the direction from these two points.
    n->Control1() = p->Control2();
    n->end1Link = store::IdOfRecord(p) | 1u;
    p->end2Link = store::IdOfRecord(n);
    n->angle = p->angle.Get();
    f.glue = true;
    return f;
  }
  if (VsfRecord* sig = m.signal; sig && line) {
    // A signal 100 m or more from the line's End1 is not copied; the new object is then placed by
    // the next click, if that is wanted.
    if (store::PointDistance2D(sig->Control1(), line->End1()) >= 819200) {
      if (placeOnMap) pendingAction = 6;
      return f;
    }
    // Works on a copy of the point, so the remembered signal itself stays where it is.
    StorePoint p = sig->Control1();
    store::ProjectOntoSegment(line, p, nullptr, false);
    n->Control1() = p;
    n->SetU16At(80, sig->U16At(80));
    n->value = sig->value.Get();
    store::ReshapeObject(n, 0);
    f.show = true;
    pendingAction = 0;
    return f;
  }
  if (placeOnMap) pendingAction = 6;
  return f;
}

}  // namespace editor
