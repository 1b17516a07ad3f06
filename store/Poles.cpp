/*
 * Works out a catenary pole's foot, arm tip and wire end and stores them in the pole's record.
 * Tracks, arm, anchor and wire holding are read from the lower-case name of the type record behind
 * word84, so the order of the substring tests matters. ChangePoleType relinks that word and
 * rebuilds the geometry, while SetWireKind changes just the link. Updating a pole also writes the
 * wire end of the pole before it. In link words the low seven bits are flags, so a value below 128
 * names no record.
 */
#include "store/Poles.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"

namespace store {

namespace {


bool Has(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The pole's file record: the name record its +84 links (kind 0x2080 and its layer).
VsfRecord* FileOf(const VsfRecord* pole) {
  VsfRecord* f = pole && pole->word84 >= 128 ? RecordById(pole->word84) : nullptr;
  return f && f->Layer() == 0x20 ? f : nullptr;
}

std::string TypeName(VsfRecord* file) {
  return file ? plat::LowerCase1250(GetObjectName(file)) : std::string();
}

bool IsGantry(const VsfRecord* r) { return r && (r->Layer() == 0xA8 || r->Layer() == 0xA9); }

// A sum in the store's 32-bit coordinates, wrapped as the file's arithmetic does.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Converting a double outside the int64 range is undefined, so the value is first held within
// 9.0e18 either way, and NaN or infinity becomes 0. Wrap then keeps the low 32 bits: 2147483648
// becomes -2147483648.
int64_t Trunc(double v) {
  if (!std::isfinite(v)) return 0;
  return int64_t(std::fmax(-9.0e18, std::fmin(9.0e18, v)));
}

double Heading(const VsfRecord* r) {
  const double a = r->angle;
  return std::isfinite(a) ? a : 0.0;  // a damaged heading must not turn into wild coordinates
}

// The slot of a multi-slot record that bits 1-6 of a link name; the first slot when the record
// has no such slot.
VsfRecord* SlotNamedBy(VsfRecord* r, uint32_t link) {
  // Link 642 is 640 plus 2, so bits 1-6 give 1 and name the second slot. The address check below
  // holds only when the record's slots lie side by side in memory.
  const int wanted = int((link >> 1) & 63);
  if (!r || wanted == 0 || wanted >= r->count || !CurrentStore) return r;
  const int first = SlotOf(r);
  VsfRecord* s = CurrentStore->SlotAt(first + wanted);
  return s == r + wanted ? s : r;
}

struct Suffix {
  const char* text;
  int tracks, value;
};
constexpr Suffix kCrossSuffixes[] = {{"-3krk", 3, 1}, {"-3krs", 3, 2}, {"-3krd", 3, 3},
                                     {"-2krk", 2, 1}, {"-2krs", 2, 2}, {"-2krd", 2, 3}};
constexpr Suffix kArmRead[] = {{"-3j", 3, 1}, {"-3k", 3, 2}, {"-3d", 3, 3}, {"-3c", 3, 4}, {"-3[", 3, 5},
                               {"-2j", 2, 1}, {"-2k", 2, 2}, {"-2d", 2, 3}, {"-2c", 2, 4}, {"-2[", 2, 5}};
// When a type is changed a bracket counts as the arm it stands in for.
constexpr Suffix kArmChange[] = {{"-3j", 3, 1}, {"-3[", 3, 2}, {"-3k", 3, 2}, {"-3d", 3, 3}, {"-3c", 3, 4},
                                 {"-2j", 2, 1}, {"-2[", 2, 2}, {"-2k", 2, 2}, {"-2d", 2, 3}, {"-2c", 2, 4}};

template <size_t N>
const Suffix* FirstIn(const std::string& name, const Suffix (&table)[N]) {
  for (const Suffix& s : table)
    if (Has(name, s.text)) return &s;
  return nullptr;
}

void ReadType(const std::string& n, bool changing, int& tracks, int& arm, int& anchor, int& cross) {
  tracks = -1;
  // Cross spans are tried first because their text contains an arm's: "-3krk" also holds "-3k" and
  // would read as arm 2.
  if (const Suffix* s = FirstIn(n, kCrossSuffixes)) {
    tracks = s->tracks, cross = s->value, arm = 0;
  } else {
    cross = 0;
    const Suffix* a = changing ? FirstIn(n, kArmChange) : FirstIn(n, kArmRead);
    arm = a ? a->value : 0;
    if (a) tracks = a->tracks;
  }
  // Reached without a count when neither table matched. If -1 remains, ChangePoleType refuses the
  // change unless its caller gives a track count.
  if (tracks < 0) tracks = Has(n, "-3") ? 3 : (Has(n, "-2") || Has(n, "-1")) ? 2 : -1;
  // "-kotwa" is part of "-kotwak", so the longer text has to be tested first. "x-2d-kotwak" reads
  // as tracks 2, arm 3, anchor 1, cross 0.
  anchor = Has(n, "-kotwak") ? 1 : (Has(n, "-kotwap") || Has(n, "-kotwa")) ? 2 : 0;
}

// The anchor test asks whether there is one, not which of the two kinds, and each cross or arm
// number accepts the 3-track and the 2-track spelling alike.
bool TypeFits(const std::string& n, const std::string& prefix, int arm, int anchor, int cross) {
  if (n.rfind(prefix, 0) != 0) return false;
  if (Has(n, "kotwa") != (anchor != 0)) return false;
  switch (cross) {
    case 0:
      if (Has(n, "-3kr") || Has(n, "-2kr")) return false;
      break;
    case 1:
      if (!Has(n, "-3krk") && !Has(n, "-2krk")) return false;
      break;
    case 2:
      if (!Has(n, "-3krs") && !Has(n, "-2krs")) return false;
      break;
    default:
      if (!Has(n, "-3krd") && !Has(n, "-2krd")) return false;
      break;
  }
  static const char* const kArms[5][2] = {
      {nullptr, nullptr}, {"-3j", "-2j"}, {"-3k", "-2k"}, {"-3d", "-2d"}, {"-3c", "-2c"}};
  // Arms 0 and 5 put no condition on the name, and the range test keeps 5 from indexing past the
  // table's five rows.
  if (arm >= 1 && arm <= 4 && !Has(n, kArms[arm][0]) && !Has(n, kArms[arm][1])) return false;
  return true;
}

// Aims the arm tip from the pole's base (hx, hy): the arm's offsets turned to the wire's
// direction d.
void AimArm(VsfRecord* pole, double hx, double hy, double d, int sigma) {
  // (c, s) points across the wire and (-s, c) along it, so b moves the tip sideways and e along
  // the wire. With d = 0, b = 0, e = 1000 and sigma 1 the tip lies 8192 units, 1 m, beyond hx.
  const double c = kUnitsPerMm * std::sin(d), s = -kUnitsPerMm * std::cos(d);
  const double b = pole->I16At(112), e = pole->I16At(116);
  pole->Control2().x = Wrap(Trunc(hx + sigma * double(RoundToInt(b * c - e * s))));
  pole->Control2().y = Wrap(Trunc(hy + sigma * double(RoundToInt(b * s + e * c))));
}

void UpdateSlot(VsfRecord* pole, const StorePoint* trackPoint, bool rebuild, bool secondSlot) {
  const double a = Heading(pole);
  // (c, s) is one millimetre along the pole's axis in store units. At heading 0 it is (0, -8.192),
  // so the foot, 3000 mm against it, lies at y + 24576.
  const double c = kUnitsPerMm * std::sin(a), s = -kUnitsPerMm * std::cos(a);
  const StorePoint position = pole->Control1();
  const double x = position.x, y = position.y;
  pole->End1().x = RoundToInt(x - 3000 * c);
  pole->End1().y = RoundToInt(y - 3000 * s);
  // Tip and wire end restart at the pole's own point, so a pole without arm or neighbours keeps
  // nothing from an earlier position.
  pole->Control2() = position;
  pole->End2() = position;

  VsfRecord* file = FileOf(pole);
  const std::string type = TypeName(file);
  // Three zero words count as having no arm values yet; values already present survive unless a
  // rebuild is asked for.
  if (file && (rebuild || (pole->I16At(112) == 0 && pole->I16At(116) == 0 && pole->I16At(122) == 0))) {
    if (Has(type, "[")) {
      VsfRecord* track = pole->nameLink >= 128 ? RecordById(pole->nameLink) : nullptr;
      if (trackPoint && IsPathSegment(track)) {
        // On a straight track with 2700 mm between pole and track point, b is 300 - 2700 = -2400,
        // and the foot moves from 3 m to 2.4 m on the same side.
        int b = (!IsStraightOrTurnout(track) || (pole->nameLink & 2)) ? 400 : 300;
        b -= RoundToInt(PointDistance2D(*trackPoint, position) * kMmPerUnit);
        pole->SetU16At(112, uint16_t(b));
        pole->SetU16At(120, uint16_t(b));
        pole->End1().x = RoundToInt(x + b * c);
        pole->End1().y = RoundToInt(y + b * s);
      }
      // The bracket keeps an arm shorter than its type's.
      const int16_t keep112 = pole->I16At(112), keep120 = pole->I16At(120);
      // The copy overwrites +112 to +127, so the pole's own values have to be read before it. The
      // type's +28 and +36 land on +112 and +120; the comparison is signed, so -2400 is kept over
      // a larger type value.
      std::memcpy(pole->Bytes() + 112, file->Bytes() + 28, 16);
      if (keep112 < file->I16At(28)) pole->SetU16At(112, uint16_t(keep112));
      if (keep120 < file->I16At(36)) pole->SetU16At(120, uint16_t(keep120));
    } else {
      std::memcpy(pole->Bytes() + 112, file->Bytes() + 28, 16);
    }
    if (secondSlot && Has(type, "kotwa")) {
      // An anchor's second slot carries no arm.
      pole->SetU16At(112, 0);
      pole->SetU16At(114, 0);
      pole->SetU16At(120, 0);
    }
  }

  // The sign of value mirrors the e offset, while b follows the heading. With b at 0 the tip is
  // instead aimed along the wire below, once a neighbour gives a direction.
  const int sigma = pole->value < 0 ? -1 : 1;
  const int b = pole->I16At(112), e = pole->I16At(116), h = pole->I16At(114);
  if (b != 0) {
    pole->Control2().x = Wrap(int64_t(position.x) + RoundToInt(sigma * e * s + b * c));
    pole->Control2().y = Wrap(int64_t(position.y) + RoundToInt(b * s - sigma * e * c));
  }
  pole->Control2().z = Wrap(int64_t(position.z) + RoundToInt(h * kUnitsPerMm));

  const double f = file ? file->I16At(44) : 0;
  const double hx = x + f * c, hy = y + f * s;
  VsfRecord* next = pole->end2Link >= 128 ? RecordById(pole->end2Link) : nullptr;
  VsfRecord* prev = pole->end1Link >= 128 ? RecordById(pole->end1Link) : nullptr;
  // A link back to the pole itself is dropped, or its own tip would serve as the neighbour's.
  if (next == pole) next = nullptr;
  if (prev == pole) prev = nullptr;
  if (IsPole(next) || IsGantry(next)) {
    pole->End2() = SlotNamedBy(next, pole->end2Link)->Control2();
    if (b == 0) {
      AimArm(pole, hx, hy, std::atan2(pole->End2().y - hy, pole->End2().x - hx), sigma);
      if (!file) pole->word84 = pole->word84 & 127;
    }
  } else if (IsPole(prev) && b == 0) {
    if (!file) pole->word84 = CopiedWord(prev, 84);
    const StorePoint& tip = SlotNamedBy(prev, pole->end1Link)->Control2();
    // Aimed along the wire that arrives from the pole before.
    AimArm(pole, hx, hy, std::atan2(hy - tip.y, hx - tip.x), sigma);
    pole->End2() = pole->Control2();
  }
  // The wire of the pole before ends at this tip, so this comes after the tip is final. That
  // pole's own arm is not aimed again here.
  if (IsPole(prev)) SlotNamedBy(prev, pole->end1Link)->End2() = pole->Control2();
}

}  // namespace

void UpdatePoleGeometry(VsfRecord* pole, const StorePoint* trackPoint, bool rebuild) {
  if (!pole) return;
  UpdateSlot(pole, trackPoint, rebuild, false);
  if (pole->count == 2) {
    VsfRecord* second = SecondSlot(pole);
    if (!second) return;
    // The type link is copied after the first slot's update, which may have filled it in or
    // cleared its id.
    second->word84 = CopiedWord(pole, 84);
    second->Control1() = pole->Control1();
    UpdateSlot(second, nullptr, rebuild, true);
    second->angle = pole->angle.Get();
  }
}

bool ParsePoleType(VsfRecord* pole, int& tracks, int& arm, int& anchor, int& cross) {
  VsfRecord* file = FileOf(pole);
  if (!file) {
    tracks = arm = anchor = cross = -1;
    return false;
  }
  ReadType(TypeName(file), false, tracks, arm, anchor, cross);
  return true;
}

bool ChangePoleType(VsfRecord* pole, int tracks, int arm, int anchor, int cross) {
  VsfRecord* file = FileOf(pole);
  if (!file) return false;
  const std::string name = TypeName(file);
  int t, a, an, c;
  ReadType(name, true, t, a, an, c);
  if (tracks < 0) tracks = t;
  if (arm < 0) arm = a;
  if (anchor < 0) anchor = an;
  if (cross < 0) cross = c;
  // An arm and a cross span exclude each other: giving a cross-span pole arm 2 needs cross 0
  // passed along, because the cross kept from the name would be refused here.
  if (tracks < 2 || arm < 0 || cross < 0 || anchor < 0 || (cross != 0 && arm != 0)) return false;
  const size_t dash = name.find('-');
  const std::string prefix = dash == std::string::npos ? name : name.substr(0, dash + 1);

  // Back to the chain's first type, then along it; a ring ends both walks.
  VsfRecord* first = file;
  std::unordered_set<const VsfRecord*> seen{file};
  while (VsfRecord* p = first->end1Link >= 128 ? RecordById(first->end1Link) : nullptr) {
    if (!seen.insert(p).second) break;
    first = p;
  }
  seen.clear();
  for (VsfRecord* r = first; r && seen.insert(r).second;
       r = r->end2Link >= 128 ? RecordById(r->end2Link) : nullptr) {
    if (r->Layer() != 0x20) continue;
    if (!TypeFits(TypeName(r), prefix, arm, anchor, cross)) continue;
    pole->word84 = IdOfRecord(r);
    // The rebuild makes the new type's arm values replace those taken from the old type.
    UpdatePoleGeometry(pole, nullptr, true);
    return true;
  }
  return false;
}

bool OrientPoleType(VsfRecord* pole) {
  if (!pole) return false;
  VsfRecord* before = pole->end1Link >= 128 ? RecordById(pole->end1Link) : nullptr;
  int tracks, arm, anchor, cross;
  if (!IsPole(before) || before == pole || !ParsePoleType(before, tracks, arm, anchor, cross)) return false;
  VsfRecord* track = pole->nameLink >= 128 ? RecordById(pole->nameLink) : nullptr;
  if (!IsPathSegment(track)) return false;
  if (arm == 0) {
    ChangePoleType(pole, tracks, 2, 0, 0);
    return false;
  }
  // 5 - arm pairs 1 with 4 and 2 with 3, so arm 2 on the pole before gives 3 here on straight
  // track. Anchor and cross are passed as 0, so an anchor is not repeated.
  ChangePoleType(pole, tracks, IsStraightOrTurnout(track) ? 5 - arm : arm, 0, 0);
  return true;
}

int WireKindOf(VsfRecord* pole, int limit) {
  if (!pole) return 0;
  const std::string n = TypeName(FileOf(pole));
  int k = 0;
  // The tests run from special to general: "zw" is contained in "zwis1k" and would hide the double
  // droppers if it came first.
  if (limit & 7) {
    if (Has(n, "/p-s") || Has(n, "/l-s") || Has(n, "/s"))
      k = 1;
    else if (Has(n, "zwis1d"))
      k = 2;
    else if (Has(n, "zwis1k") || Has(n, "zwis2k"))
      k = 3;
    else if (Has(n, "zw"))
      k = 2;
    else if (Has(n, "/-"))
      k = 4;
    else if (Has(n, "/podw"))
      k = 5;
  }
  if (uint8_t(limit) > 15 && pole->baseLink >= 128) k += 16;
  // A glued single dropper gives 2 + 16 = 18 with limit -1, where no remainder is taken, and 2
  // with limit 7. Limit 32 has its low three bits clear, so it reports just the glue, 16 or 0.
  return limit > 0 ? k % limit : k;
}

void SetWireKind(VsfRecord* pole, int kind) {
  if (!pole || kind != 2 || !CurrentStore) return;
  std::string n = TypeName(FileOf(pole));
  if (n.empty()) return;
  // A left or right side bracket ("/l-s", "/p-s") reads as the plain bracket "/s".
  size_t side = n.find("/l-");
  if (side == std::string::npos) side = n.find("/p-");
  if (side != std::string::npos) n.erase(side + 1, 2);
  std::string part = n;
  // "abc/l-s-3k" has become "abc/s-3k" here; part turns into "zwis1d-3k" and n into
  // "abc/zwis1d-3k". A name without "/s" is searched for as it stands.
  if (size_t at = n.find("/s"); at != std::string::npos) {
    const size_t dash = n.find('-', at);
    part = "zwis1d" + (dash == std::string::npos ? std::string() : n.substr(dash));
    n = n.substr(0, at + 1) + part;
  }
  VsfRecord* equal = nullptr;
  VsfRecord* containing = nullptr;
  for (int i = 1; i < CurrentStore->SlotCount() && !equal; ++i) {
    VsfRecord* r = CurrentStore->SlotAt(i);
    if (!r || r->kind != 0x2080) continue;
    const std::string name = TypeName(r);
    if (name == n) equal = r;
    // Kept as a fallback; the walk goes on because an exact name in a later slot still wins.
    if (!containing && Has(name, part.c_str())) containing = r;
  }
  if (VsfRecord* found = equal ? equal : containing) pole->word84 = IdOfRecord(found);
}

namespace {

struct GantryHit {
  VsfRecord* gantry = nullptr;
  double along = 0;  // distance from the gantry's point along its beam
  StorePoint point{};
};

GantryHit FindGantry(VsfRecord* pole) {
  GantryHit hit;
  if (!pole || !CurrentStore) return hit;
  const StorePoint& p = pole->Control1();
  for (int i = 1; i < CurrentStore->SlotCount(); ++i) {
    VsfRecord* g = CurrentStore->SlotAt(i);
    if (!IsGantry(g) || g == pole) continue;
    const double d = PointDistance2D(p, g->Control1());
    if (d > 819200) continue;  // 100 m
    const float spanMetres = g->F32At(100);
    // A span of 10 m gives 81920 units and, with the 1 m margin, admits poles up to 90112 away. A
    // value that is not finite ends at the 4.4 m minimum.
    double span = std::isfinite(spanMetres) ? std::trunc(8192.0 * spanMetres) : 0;
    if (span < 36044) span = 36044;  // 4.4 m at least
    if (d > span + 8192) continue;
    const double a = Heading(g);
    // q lies on the beam at the pole's own distance from the gantry's point, so the 2 m test
    // limits the angle off the beam: about 11.5 degrees at 10 m.
    StorePoint q = MakePoint(Wrap(Trunc(g->Control1().x + d * std::sin(a))),
                             Wrap(Trunc(g->Control1().y - d * std::cos(a))), p.z);
    if (PointDistance2D(q, p) > 16384) continue;
    hit.gantry = g, hit.along = d, hit.point = q;
    return hit;
  }
  return hit;
}

void Mark(int i, const StorePoint& p) {
  if (CurrentEditorState) CurrentEditorState->markerPoints[i] = p;
}

}  // namespace

VsfRecord* FindGantryNear(VsfRecord* pole, bool skip) { return skip ? nullptr : FindGantry(pole).gantry; }

void EmptyGlueStep(VsfRecord* pole, VsfRecord* gantry) {
  (void)pole;
  (void)gantry;
}

bool GlueToGantry(VsfRecord* pole) {
  if (!pole) return false;
  // Both markers are cleared first, so a failed glue shows no points from an earlier one.
  Mark(0, StorePoint{});
  Mark(1, StorePoint{});
  const std::string n = TypeName(FileOf(pole));
  if (Has(n, "/-") || Has(n, "zw")) {
    GantryHit hit = FindGantry(pole);
    if (!hit.gantry) return false;
    VsfRecord* g = hit.gantry;
    const double a = Heading(g);
    if (Has(n, "/-") && !Has(n, "zw") && !Has(n, "kot") && hit.along < 8192) {
      // A cross wire this close to the gantry's point hangs at the point itself.
      hit.along = 0;
      pole->kind = uint16_t(pole->kind & ~0x80);
      hit.point.x = g->Control1().x.Get(), hit.point.y = g->Control1().y.Get();
    }
    Mark(0, hit.point);
    Mark(1, g->Control1());
    pole->Control1().x = hit.point.x.Get();
    pole->Control1().y = hit.point.y.Get();
    const double dx = double(pole->End1().x) - double(pole->Control1().x);
    const double dy = double(pole->End1().y) - double(pole->Control1().y);
    // Bit 0 of the link records that the foot lies against the beam's direction. It is worked out
    // from the old foot and the new hanging point, before ReshapeObject runs.
    pole->baseLink = IdOfRecord(g) | (-dy * std::cos(a) + dx * std::sin(a) < 0 ? 1u : 0u);
    ReshapeObject(pole, 0);
    return true;
  }
  if (Has(n, "/s")) {
    const double h = Heading(pole);
    const StorePoint& p = pole->Control1();
    // 87324 units are about 10.66 m, measured toward the side of the foot; a pole of the same
    // layer within 5 m of that spot is taken as the opposite one.
    const StorePoint target =
        MakePoint(Wrap(Trunc(p.x - 87324 * std::sin(h))), Wrap(Trunc(p.y + 87324 * std::cos(h))), p.z);
    Mark(0, target);
    for (int i = 1; i < CurrentStore->SlotCount(); ++i) {
      VsfRecord* q = CurrentStore->SlotAt(i);
      if (!q || q == pole || q->count < 1 || q->Layer() != pole->Layer()) continue;
      if (PointDistance2D(q->Control1(), target) > 40960) continue;  // 5 m
      Mark(1, q->Control1());
      // The distance is measured before the pole moves, since p refers to the point being changed.
      // The pole keeps it but ends up exactly along its own heading from the other pole.
      const double d = PointDistance2D(q->Control1(), p);
      pole->Control1().x = Wrap(Trunc(q->Control1().x + d * std::sin(h)));
      pole->Control1().y = Wrap(Trunc(q->Control1().y - d * std::cos(h)));
      ReshapeObject(pole, 0);
      return true;
    }
  }
  return false;
}

}  // namespace store
