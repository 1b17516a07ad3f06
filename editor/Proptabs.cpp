/*
 * Turns the fixed-point coordinates, packed bytes and links of line, arc and gradeline records
 * into display texts, and typed values back into those fields. The slot functions reach their
 * points through SlotOfRecord, which bounds the slot, while the arc calculation takes its radius
 * from the segment ArcParent finds. Both arc writers keep one order: judge the values, take a
 * joint guard, write the bytes, lay the arc out, so a value out of range leaves the record
 * untouched. A link word below 128 joins nothing; otherwise its low seven bits name a slot end and
 * the rest the record. Records are changed in place, and store::CurrentStore and
 * store::RepaintNeeded are state shared with the rest of the program.
 */
#include "editor/Proptabs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Stored lengths are whole units of 1/8192 m, so 12.5 m is kept as 102400.
constexpr double kUnits = 8192.0;

const std::string_view kPointRows[4] = {"", "X (W->E)", "Y (S->N)", "Z (góra)"_cp};
const std::string_view kPointColumns[7] = {"", "Poprzedni", "P[0]", "P[1]", "P[2]", "P[3]", "Następny"_cp};

// One unit is about 0.00012 m, wider than the last of the four decimals, so neighbouring stored
// values still show as different texts.
std::string Metres(int32_t units) { return plat::FormatFloat("0.####", units / kUnits); }

double Normalised(double a) {
  if (!std::isfinite(a)) return 0;
  // fmod keeps the sign of its argument, so a negative remainder is lifted by a full turn: -90
  // degrees becomes 270.
  double n = std::fmod(a, 2 * kPi);
  return n < 0 ? n + 2 * kPi : n;
}

// A double brought into the int range before it is turned into an integer.
int64_t Saturated(double v) {
  // Only NaN differs from itself. It has to be caught here because clamp would pass it on to the
  // integer conversion, which is undefined for it.
  if (!(v == v)) return 0;
  return int64_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The label of the neighbour a link names, and the point it joins.
std::string NeighbourLabel(VsfRecord* nb, uint32_t link) {
  return store::DescribeObject(nb) + " (" + std::to_string(link & 0x7F) + ")";
}

}  // namespace

// ---- "Współrzędne" ----

VsfRecord* SlotOfRecord(VsfRecord* r, int s) {
  // A count of 0 is treated as one slot, so slot 0 can be reached on any record.
  if (!r || s < 0 || s >= std::max<int>(1, r->count)) return nullptr;
  if (s == 0) return r;
  store::BinManager* st = store::CurrentStore;
  if (!st) return nullptr;
  const int first = store::SlotOf(r);
  int b0 = 0, i0 = 0, b1 = 0, i1 = 0;
  // Further slots are found by position after the record's first one. Both positions must lie in
  // the same block, as slots of one record are read only within its block.
  if (!st->Locate(first, b0, i0) || !st->Locate(int64_t(first) + s, b1, i1) || b0 != b1) return nullptr;
  if (first + s >= st->SlotCount()) return nullptr;
  return st->SlotAt(int64_t(first) + s);
}

int PointsSlotMax(const VsfRecord* r) {
  if (!r || r->count == 0) return 1;
  return std::max(0, r->count - 1);
}

double SlotEndAngle(VsfRecord* r, int slot) {
  VsfRecord* sl = SlotOfRecord(r, slot);
  if (!sl) return 0;
  const int layer = r->Layer();
  // Records on these layers carry their direction in the angle field, so their points are not
  // consulted.
  if (layer == 0x70 || layer >= 0xC0) return Normalised(sl->angle);
  // Taking off a quarter turn makes the Y axis the zero direction instead of the X axis that atan2
  // counts from.
  const double chord = Normalised(
      std::atan2(store::Dy(sl->points[3], sl->points[0]), store::Dx(sl->points[3], sl->points[0])) - kPi / 2);
  // Lines that hang on a base or keep a fixed angle take the normal of the bases; it comes in
  // 0..pi and is turned to the half the chord points to.
  if (slot == 0 && store::IsLineKind(r) && (r->baseLink >= 128 || (r->kind & 0x40))) {
    double n = store::LineNormalAngle(r, 0);
    if (!std::isfinite(n)) return chord;
    // The normal is known only up to a half turn. With a normal of 10 and a chord of 200 degrees
    // the difference normalises to 170, which lies between 90 and 270, so the result becomes 190.
    double d = std::fabs(Normalised(n - chord));
    if (d > kPi / 2 && d < 3 * kPi / 2) n += kPi;
    return Normalised(n);
  }
  return chord;
}

bool HasRelativeAngle(const VsfRecord* r) { return r && r->Layer() == 0x70 && r->baseLink > 127; }

std::string SkewText(double a) {
  // At 0 the cotangent has no value. The negated comparison also sends NaN to the empty text; 0.1
  // rad gives 9.96664.
  if (a == 0 || !(std::fabs(a) < 1.5)) return "";
  return plat::FormatFloat("0.#####", 1 / std::tan(a));
}

// Negative skews are mirrored through the positive case, so -1 gives -45 degrees rather than the
// 135 that atan2(1, -1) would return. This keeps results between -90 and 90 degrees.
double AngleOfSkew(double x) { return x >= 0 ? std::atan2(1, x) : -std::atan2(1, -x); }

PointsView FillPoints(VsfRecord* r, int slot) {
  PointsView v;
  VsfRecord* sl = SlotOfRecord(r, slot);
  if (!sl) return v;
  for (int i = 1; i < 4; ++i) v.cells[i][0] = kPointRows[i];
  for (int c = 1; c < 7; ++c) v.cells[0][c] = kPointColumns[c];
  auto coords = [](const store::StorePoint& p, std::string* out) {
    out[0] = Metres(p.x), out[1] = Metres(p.y), out[2] = Metres(p.z);
  };
  // Columns 2 to 5 hold the slot's own points; columns 1 and 6 are left for the neighbours.
  // StorePointCell relies on the same offset of 2.
  for (int c = 0; c < 4; ++c) {
    std::string col[3];
    coords(sl->points[c], col);
    for (int i = 0; i < 3; ++i) v.cells[i + 1][c + 2] = col[i];
  }
  auto neighbour = [&](uint32_t link, int column, std::string& label) {
    // Without a joined record the column and its label stay empty.
    VsfRecord* nb = link >= 128 ? store::RecordById(link) : nullptr;
    if (!nb) return;
    std::string col[3];
    coords(nb->points[(link & 1) ? 3 : 0], col);
    for (int i = 0; i < 3; ++i) v.cells[i + 1][column] = col[i];
    label = NeighbourLabel(nb, link);
  };
  neighbour(sl->end1Link, 1, v.prev);
  neighbour(sl->end2Link, 6, v.next);
  v.manySlots = r->count > 1;
  // The prefix, four digits and the terminator take seven of these eight bytes.
  char kind[8];
  std::snprintf(kind, sizeof kind, "0x%04X", unsigned(sl->kind));
  v.kind = kind;
  v.angle = plat::FormatFloat("0.#####", SlotEndAngle(r, slot) * 180 / kPi);
  v.relative = HasRelativeAngle(r);
  if (v.relative) {
    // The relative angle is kept in radians at +80, where SetRelativeAngle writes it. A value that
    // is not finite is shown as 0 with no skew.
    const double a = r->F32At(80);
    v.anglePlus = plat::FormatFloat("0.#####", std::isfinite(a) ? a * 180 / kPi : 0);
    v.skew = std::isfinite(a) ? SkewText(a) : "";
  }
  return v;
}

const NumberField& PointCellField(int row) {
  static const NumberField fields[3] = {
      {"X (W->E) [m]", kCoordinateMin, kCoordinateMax},
      {"Y (S->N) [m]", kCoordinateMin, kCoordinateMax},
      {"Z (góra) [m]"_cp, kCoordinateMin, kCoordinateMax},
  };
  return fields[std::clamp(row, 1, 3) - 1];
}

bool StorePointCell(VsfRecord* r, int slot, int column, int row, std::string_view text, std::string* refusal) {
  VsfRecord* sl = SlotOfRecord(r, slot);
  // A cell outside the point columns fails without touching the refusal text, which tells it apart
  // from a number the field refuses.
  if (!sl || column < 2 || column > 5 || row < 1 || row > 3) return false;
  const std::optional<double> metres = ReadNumberField(text, PointCellField(row), refusal);
  if (!metres) return false;
  store::StorePoint& p = sl->points[column - 2];
  const int32_t v = store::RoundToInt(*metres * kUnits);
  if (row == 1) p.x = v;
  if (row == 2) p.y = v;
  if (row == 3) p.z = v;
  store::RepaintNeeded = true;
  return true;
}

void FlattenSlot(VsfRecord* r, int slot, bool atEnd2) {
  VsfRecord* sl = SlotOfRecord(r, slot);
  if (!sl) return;
  // The height is copied first because the loop also overwrites the point it came from.
  const int32_t z = sl->points[atEnd2 ? 3 : 0].z;
  for (int i = 0; i < 4; ++i) sl->points[i].z = z;
}

bool HeightFromPrevious(VsfRecord* r, int slot) {
  VsfRecord* sl = SlotOfRecord(r, slot);
  if (!sl || r->end1Link < 128) return false;
  // Bit 0 of the link's low part picks the end and the bits above it the slot: 5 means slot 2,
  // joined at its P[3].
  const uint32_t a = r->end1Link & 0x7F;
  VsfRecord* from = SlotOfRecord(store::RecordById(r->end1Link), int(a >> 1));
  if (!from) return false;
  sl->points[0].z = from->points[(a & 1) ? 3 : 0].z.Get();
  return true;
}

void UnlinkSlotEnd(VsfRecord* r, int slot, int end) {
  // Only this side of the joint is cleared; the link held by the neighbour is not touched.
  if (VsfRecord* sl = SlotOfRecord(r, slot)) (end ? sl->end2Link : sl->end1Link) = 0;
}

const NumberField& RelativeAngleField(bool skew) {
  static const NumberField fields[2] = {{"Kąt względny [°]"_cp, -180, 180}, {"Skos (ctg)", -10000, 10000}};
  return fields[skew ? 1 : 0];
}

bool SetRelativeAngle(VsfRecord* r, double radians) {
  if (!HasRelativeAngle(r) || !std::isfinite(radians)) return false;
  // Bit 0x40 marks the angle as fixed, which SlotEndAngle also looks at. Flag and value are both
  // in place before the line is laid out again.
  r->kind |= 0x40;
  r->SetF32At(80, float(radians));
  store::RecomputeSegment(r);
  store::RepaintNeeded = true;
  return true;
}

// ---- "Łuk" ----

void ComputeCant(CantCase& c) {
  // A freight speed that is missing or above the passenger speed is replaced by the passenger
  // speed, and ComputeArc stores the replaced value.
  if (c.Vf <= 0 || c.Vf > c.Vp) c.Vf = c.Vp;
  // Written as a negated comparison so that NaN also falls back to the minimum of 0.2.
  if (!(c.ap >= 0.2)) c.ap = 0.2;
  if (!(c.af >= 0.2)) c.af = 0.2;
  // The reciprocal of 9.81 m/s2.
  constexpr double kInvG = 0.10193679918450560136;
  if (c.R > 0) {
    c.hLow = 11.8 * c.Vf * c.Vf / c.R + c.s * c.af * kInvG;
    c.hHigh = 11.8 * c.Vp * c.Vp / c.R - c.s * c.ap * kInvG;
    if (c.hLow < 0) c.hLow = 0;
    if (c.hHigh > 150) c.hHigh = 150;
    // The cant is the mean of the two limits to the nearest 5 mm, taken before the limits are
    // rounded themselves. Limits of 62 and 92.6 give 75; rounded first to 60 and 95 they would
    // give 80.
    c.h = std::floor((c.hLow + c.hHigh) * 0.1 + 0.5) * 5;
    c.hLow = std::floor(c.hLow * 0.2 + 0.5) * 5;
    c.hHigh = std::floor(c.hHigh * 0.2 + 0.5) * 5;
  } else {
    c.hLow = c.hHigh = c.h = 0;
  }
  // A cant under 20 mm is dropped altogether, which also makes the ramp length 0.
  if (!(c.h >= 20)) c.h = 0;
  // The lower limit is not capped above, so the mean can still exceed 150 here.
  if (c.h > 150) c.h = 150;
  // For a cant of 100 mm at 120 km/h, formula 0 gives a ramp of 120 m, formula 1 gives 96 m, and
  // formula 2, which ignores speed, gives 40 m.
  switch (c.t) {
    case 1:
      c.L = c.h * c.Vp * 0.008;
      break;
    case 2:
      c.L = c.h * 0.4;
      break;
    default:
      c.L = c.h * c.Vp * 0.01;
  }
}

double CantBaseMetres(uint16_t word) { return word == 0 || word == 0xFFFF ? 1.5 : word * 0.001; }

VsfRecord* ArcParent(const VsfRecord* arc) {
  if (!arc || arc->nameLink < 128) return nullptr;
  VsfRecord* p = store::RecordById(arc->nameLink);
  return store::IsPathSegment(p) && p->count >= 1 ? p : nullptr;
}

ArcView FillArc(VsfRecord* a) {
  ArcView v;
  if (!a) return v;
  // The integer arguments are byte offsets into the record, and bit selects the end's flags: 1 and
  // 4 in the kind for the start, 2 and 8 for the end. Both ends show the cant at +112, since the
  // writers put the same value at +113.
  auto end = [&](ArcEndView& e, int vmin, int vmax, int adop, int at, int ramp, int bit) {
    e.vmin = std::to_string(store::DecodeCompactValue(a->Bytes()[vmin]));
    e.vmax = std::to_string(store::DecodeCompactValue(a->Bytes()[vmax]));
    e.adop = plat::FormatFloat("0.##", a->Bytes()[adop] * 0.01);
    e.at = plat::FormatFloat("0.##", a->Bytes()[at] * 0.01);
    e.rampL = Metres(a->I32At(ramp));
    e.rampH = std::to_string(a->Bytes()[112]);
    e.transition = a->kind & (1 << bit);
    e.keepCant = a->kind & (4 << bit);
  };
  end(v.start, 108, 104, 106, 110, 88, 0);
  end(v.end, 109, 105, 107, 111, 100, 1);
  if (a->Bytes()[114] >= 3) a->Bytes()[114] = 0;
  v.formula = a->Bytes()[114];
  uint16_t base = a->U16At(116);
  v.manual = base == 0 || base == 0xFFFF;
  if (!v.manual) {
    if (base < 300 || base > 10000) a->SetU16At(116, base = 1500);
    v.base = std::to_string(base);
  }
  const VsfRecord* p = ArcParent(a);
  // 32768000 units are exactly 4000 m.
  v.bigRadius = p && p->offset > 32767999;
  return v;
}

ArcComputed ComputeArc(VsfRecord* a, const ArcSpeeds& in) {
  ArcComputed out;
  const VsfRecord* p = ArcParent(a);
  if (!p) return out;
  const int t = std::clamp(in.formula, 0, 2);
  // Both ends are worked out before anything is written, so a refusal at the second one leaves the
  // record as it was.
  for (int e = 0; e < 2; ++e) {
    CantCase& c = out.ends[e];
    c.R = p->offset / kUnits;
    c.Vf = in.vmin[e], c.Vp = in.vmax[e], c.ap = in.adop[e], c.af = in.at[e];
    c.s = CantBaseMetres(a->U16At(116));
    c.t = t;
    ComputeCant(c);
    // One byte keeps an acceleration in hundredths: more than 2.55 would wrap to a small value.
    if (c.ap > 2.555 || c.af > 2.555) {
      // The limit sits half a hundredth above 2.55 because 2.554 still rounds to 255 and fits.
      out.refusal =
          std::string("Przyspieszenie niezrównoważone ponad 2.55 m/s^2 nie mieści się w rekordzie."_cp);
      return out;
    }
  }
  // Laid out anew, the arc must still meet the straights it met: else nothing is stored.
  std::optional<store::JointGuard> joints;
  // The guard is made before the first write because it is asked afterwards whether the new layout
  // tore a joint.
  if (store::CurrentStore) joints.emplace(*store::CurrentStore);
  // Fractions of a speed are cut off, and NaN becomes 0 through Saturated.
  auto speed = [](double v) { return store::EncodeCompactValue(int(Saturated(std::trunc(v)))); };
  auto accel = [](double v) { return uint8_t(std::floor(100 * v + 0.5)); };
  unsigned char* b = a->Bytes();
  for (int e = 0; e < 2; ++e) {
    const CantCase& c = out.ends[e];
    // The values stored are those ComputeCant settled on, which can differ from the typed ones.
    b[108 + e] = speed(c.Vf);
    b[104 + e] = speed(c.Vp);
    b[106 + e] = accel(c.ap);
    b[110 + e] = accel(c.af);
    a->SetU32At(e ? 100 : 88, uint32_t(store::RoundToInt(c.L * kUnits)));
    b[114 + e] = uint8_t(t);
    // The track bars are display only: a range that rounds upside down is shown the right way up.
    int lo = int(Saturated(0.2 * c.hLow)), hi = int(Saturated(0.2 * c.hHigh));
    // clamp below is undefined when its lower bound exceeds the upper, so the swap is needed for
    // more than display. Limits of 60 and 90 mm with a cant of 75 give a bar from 12 to 18 at 15.
    if (lo > hi) std::swap(lo, hi);
    out.barMin[e] = lo, out.barMax[e] = hi;
    out.barPos[e] = std::clamp(int(Saturated(0.2 * c.h)), lo, hi);
  }
  // One cant serves the whole arc, that of the start. The cant computed for the other end affects
  // only its own ramp length and bar. ComputeCant's cap of 150 keeps it within a byte.
  b[112] = b[113] = uint8_t(out.ends[0].h);
  store::FitCurveParameters(a);
  if (std::optional<std::string> torn = joints ? joints->RefuseTorn() : std::nullopt) {
    out.refusal = *torn;
    return out;
  }
  store::RepaintNeeded = true;
  out.done = true;
  return out;
}

const NumberField& ArcField(ArcFieldId id) {
  // Speeds go to the compact byte (630 km/h its last value), accelerations to a byte in
  // hundredths, the cant to a byte in mm; the base word is read back only from 300 to 10000.
  static const NumberField fields[7] = {
      {"Prędkość osobowych [km/h]"_cp, 0, 630},
      {"Przyspi. niezrówn. os. [m/s^2]"_cp, 0, 2.55},
      {"Prędkość towarowych [km/h]"_cp, 0, 630},
      {"Przyspi. niezrówn. tow. [m/s^2]"_cp, 0, 2.55},
      {"Długość rampy [m]"_cp, 0, 10000},
      {"Przechyłka [mm]"_cp, 0, 255},
      {"Baza przechyłki [mm]"_cp, 300, 10000},
  };
  // The id is the index, so the rows must keep the order of ArcFieldId, and a new id needs its row
  // and a higher clamp bound.
  return fields[std::clamp(int(id), 0, 6)];
}

bool StoreEnteredArc(VsfRecord* a, const ArcEntered& in, std::string* refusal) {
  if (!a) return false;
  auto outside = [refusal](double v, ArcFieldId id) {
    const NumberField& f = ArcField(id);
    // NaN fails both comparisons and is therefore refused too.
    if (v >= f.lo && v <= f.hi) return false;
    if (refusal) *refusal = NumberFieldRefusal(f);
    return true;
  };
  // The typed base is not judged when the cant is entered by hand, because 0xFFFF is stored in its
  // place.
  if (outside(in.rampL[0], ArcFieldId::RampL) || outside(in.rampL[1], ArcFieldId::RampL) ||
      outside(in.rampH, ArcFieldId::RampH) || (!in.manual && outside(in.base, ArcFieldId::Base)))
    return false;
  const int32_t h = store::RoundToInt(in.rampH);
  unsigned char* b = a->Bytes();
  const uint8_t t = uint8_t(std::clamp(in.formula, 0, 2));
  const uint32_t l0 = uint32_t(store::RoundToInt(in.rampL[0] * kUnits)),
                 l1 = uint32_t(store::RoundToInt(in.rampL[1] * kUnits));
  const uint16_t base = in.manual ? 0xFFFF : uint16_t(store::RoundToInt(in.base));
  // The comparison is made in stored units, so a typed text that rounds to the same value counts
  // as unchanged; a ramp of 45.5 m is 372736 units.
  if (a->U32At(88) == l0 && a->U32At(100) == l1 && b[112] == h && b[113] == h && b[114] == t && b[115] == t &&
      a->U16At(116) == base)
    return true;  // as stored: laying the arc out again would only move it
  // Laid out anew, the arc and the segments hanging on it must still meet the straights they met:
  // else the change is undone and refused, naming the joint.
  std::optional<store::JointGuard> joints;
  if (store::CurrentStore) joints.emplace(*store::CurrentStore);
  a->SetU32At(88, l0);
  a->SetU32At(100, l1);
  b[112] = b[113] = uint8_t(h);
  b[114] = b[115] = t;
  a->SetU16At(116, base);
  store::FitCurveParameters(a);
  store::RepaintNeeded = true;
  if (in.manual || !store::CurrentStore) return true;
  const uint32_t id = store::IdOfRecord(a);
  store::CurrentStore->EachCountedSlot([&](VsfRecord* s) {
    // Masking off the low seven bits leaves the record part of the link, which is compared with
    // the arc's id.
    if (!store::IsPathSegment(s) || (s->baseLink & ~0x7Fu) != id) return;
    // The listed values are those with bit 1 set. Such segments are shaped anew on the changed
    // arc, while others that name it as their base are released from it.
    switch (s->kind & 7) {
      case 2:
      case 3:
      case 6:
      case 7:
        store::ReshapeSegment(s, 0);
        break;
      default:
        s->baseLink = 0;
    }
  });
  if (std::optional<std::string> torn = joints ? joints->RefuseTorn() : std::nullopt) {
    if (refusal) *refusal = *torn;
    return false;
  }
  return true;
}

void SetArcFlags(VsfRecord* a, bool prz0, bool prz1, bool zero0, bool zero1) {
  if (!a) return;
  // The bit layout must match the one FillArc reads; the start's transition with the end's kept
  // cant gives 9. The kind's higher bits are preserved.
  const int bits = (prz0 ? 1 : 0) | (prz1 ? 2 : 0) | (zero0 ? 4 : 0) | (zero1 ? 8 : 0);
  a->kind = uint16_t((a->kind & ~0xF) | bits);
}

void SetManualCant(VsfRecord* a, bool manual) {
  if (a) a->SetU16At(116, manual ? 0xFFFF : 1500);
}

// ---- "Niweleta" ----

GradelineView FillGradeline(const VsfRecord* g) {
  GradelineView v;
  if (!g) return v;
  // Clearances are compact bytes counting tenths of a metre, while the height at +80 is a plain
  // word in millimetres: 650 shows as 0.65.
  v.left = plat::FormatFloat("0.###", store::DecodeCompactValue(g->Bytes()[82]) * 0.1);
  v.right = plat::FormatFloat("0.###", store::DecodeCompactValue(g->Bytes()[83]) * 0.1);
  v.ground = plat::FormatFloat("0.###", g->U16At(80) * 0.001);
  v.idEnd = plat::FormatFloat("0.###", g->I32At(96) * 0.001);
  return v;
}

namespace {

uint8_t ClearanceByte(double metres) {
  // The value goes down to a whole tenth before its sign is dropped, so 2.37 m becomes 23 but
  // -2.37 m becomes 24. NaN and huge values fail the comparison below and take the fixed large
  // number, avoiding an undefined conversion.
  const double d = std::fabs(std::floor(metres * 10));
  return store::EncodeCompactValue(d < 1e6 ? int(d) : 1000000);
}

}  // namespace

// One byte cannot tell every tenth up to 63.5 m apart, so encoding and decoding shows what will
// really be kept.
double StoredClearance(double metres) { return store::DecodeCompactValue(ClearanceByte(metres)) * 0.1; }

void StoreClearances(VsfRecord* g, double left, double right, double height) {
  if (!g) return;
  g->Bytes()[82] = ClearanceByte(left);
  g->Bytes()[83] = ClearanceByte(right);
  // A height beyond the 16-bit word is kept at its largest value rather than wrapped.
  g->SetU16At(80, uint16_t(std::clamp<int64_t>(store::RoundToInt(std::fabs(height * 1000)), 0, 0xFFFF)));
}

ClearancePair ConfigureClearances(std::string_view tracks, std::string_view clearance,
                                  std::string_view spacing, std::string_view asymmetry) {
  long long n = 1;
  std::string trimmed(tracks);
  // For a text of blanks only, this erases everything, and the next search returns npos, whose
  // successor is 0, so the second erase stays in bounds.
  trimmed.erase(0, trimmed.find_first_not_of(' '));
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  // A track count that cannot be read counts as a single track.
  if (!plat::StrictToInt(trimmed, n)) n = 1;
  return ConfigureClearances(n, TextToFloat(clearance), TextToFloat(spacing), TextToFloat(asymmetry));
}

ClearancePair ConfigureClearances(long long tracks, double clearance, double spacing, double asymmetry) {
  const long long n = std::clamp<long long>(tracks, 1, 1000);
  const double s = std::max(1.0, clearance * 10);
  // Work is done in tenths of a metre, so five times the spacing is half of it: each further track
  // widens either side by half a spacing.
  const double r = std::max(3.6, spacing * 5);
  const double a = asymmetry * 10;
  ClearancePair p;
  // Two tracks with clearance 2.5, spacing 4 and asymmetry 0.2 give 20 + 25 + 2 = 47 tenths, 4.7
  // m, on the left and 4.3 m on the right. A large asymmetry cannot push a side below 0.
  p.left = std::max(0.0, std::floor(double(n - 1) * r + s + a) * 0.1);
  p.right = std::max(0.0, std::floor(double(n - 1) * r + s - a) * 0.1);
  return p;
}

const NumberField& GradelineField(GradelineFieldId id) {
  // A clearance byte holds up to 63.5 m; the height word up to 65.535 m, never below the rail.
  static const NumberField fields[9] = {
      {"Od podtorza do główki szyny [m]"_cp, 0, 65.535},
      {"Skrajnia lewa [m]", 0, 63.5},
      {"Skrajnia prawa [m]", 0, 63.5},
      {"Liczba torów"_cp, 1, 1000, false, {}, true},
      {"Skrajnia toru", 0, 63.5},
      {"Rozstaw torów"_cp, 0, 63.5},
      {"Asymetria", -63.5, 63.5},
      {"Skrajnia lewa", 0, 63.5},
      {"Skrajnia prawa", 0, 63.5},
  };
  // The rows follow the order of GradelineFieldId, whose value is the index.
  return fields[std::clamp(int(id), 0, 8)];
}

int WriteClearancesAlong(VsfRecord* g, double left, double right) {
  int written = 0;
  std::unordered_set<const VsfRecord*> seen;
  // The set of visited records ends the walk on a closed ring, which would otherwise never finish.
  for (VsfRecord* cur = g; store::IsLevelLine(cur) && seen.insert(cur).second;) {
    cur->Bytes()[82] = ClearanceByte(left);
    cur->Bytes()[83] = ClearanceByte(right);
    ++written;
    // Only a neighbour joined by its end 1 continues in the same direction.
    if (cur->end2Link < 128 || (cur->end2Link & 0x7F) != 0) break;
    // Reached only when the link's low bits are 0. A record joined the other way round runs in the
    // opposite direction, where left and right would change places, so it is not written.
    cur = store::NeighbourAtEnd(cur);
  }
  return written;
}

}  // namespace editor
