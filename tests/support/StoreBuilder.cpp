/*
 * Puts records straight into a store for tests, without going through the editor's commands. A
 * typical method allocates a record, sets its points, derives control points and length from them,
 * and last writes the links to other records by ID. Chain, Join, Wire and OneWay then connect
 * records that exist already. The constructor makes the given store the global CurrentStore, so a
 * second builder on another store redirects that global. Methods that build rows keep record
 * pointers across further allocations and so rely on these staying valid.
 */
#include "support/StoreBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Switches.h"
#include "store/Terrain.h"
#include "store/Texts.h"

namespace testing_support {

using namespace store;

namespace {

// Needs both ends set. Puts the control points at one and two thirds of the chord, which makes the
// cubic curve a straight line run through evenly: ends at 0 and 300 give 100 and 200. The factor
// 2.0 moves the sums to double, so large coordinates cannot overflow an integer.
void ThirdsAndLength(VsfRecord* r) {
  const StorePoint a = r->End1(), b = r->End2();
  r->Control1() = MakePoint(RoundToInt((2.0 * a.x + b.x) / 3), RoundToInt((2.0 * a.y + b.y) / 3),
                            RoundToInt((2.0 * a.z + b.z) / 3));
  r->Control2() = MakePoint(RoundToInt((a.x + 2.0 * b.x) / 3), RoundToInt((a.y + 2.0 * b.y) / 3),
                            RoundToInt((a.z + 2.0 * b.z) / 3));
  // Layer 0x70, such as the 0x7001 of DirectionLine, keeps its length field as it was.
  if (r->Layer() != 0x70) r->length = SegmentTrueLength(r);
}

}  // namespace

StoreBuilder::StoreBuilder(BinManager& s) : store(s) { CurrentStore = &store; }

// Switch kinds get two slots, but only the first one is filled here; Turnout fills both.
VsfRecord* StoreBuilder::Straight(const StorePoint& a, const StorePoint& b, uint16_t kind) {
  VsfRecord* r = store.Allocate(kind, KindIsTrackSwitch(kind) ? 2 : 1, false);
  r->End1() = a, r->End2() = b;
  ThirdsAndLength(r);
  return r;
}

// Builds a circular arc from a to b as one cubic curve. The low three bits of the kind are
// replaced by 2 for left or 3 for right, so 0x4001 becomes 0x4002 or 0x4003. The ends must lie
// apart in plan, as the chord length is a divisor.
VsfRecord* StoreBuilder::Arc(const StorePoint& a, const StorePoint& b, int32_t radius, bool left,
                             uint16_t kind) {
  VsfRecord* r = store.Allocate(uint16_t((kind & ~7) | 2 | (left ? 0 : 1)), 1, false);
  r->End1() = a, r->End2() = b;
  double dx = Dx(b, a), dy = Dy(b, a), chord = std::hypot(dx, dy), h = chord / 2;
  // A radius below half the chord cannot reach both ends, so it is raised to a half circle; the
  // offset field still gets the radius as asked.
  double rad = std::max(double(radius), h);
  // Signed distance from the chord's middle to the centre, positive to the left of the direction a
  // to b. With a at (0,0), b at (6,0) and radius 5, h is 3 and d is 4, so the centre is (3,4) for
  // left and (3,-4) for right.
  double d = std::sqrt(rad * rad - h * h) * (left ? 1 : -1);
  double cx = (double(a.x) + b.x) / 2 - dy / chord * d, cy = (double(a.y) + b.y) / 2 + dx / chord * d;
  double a1 = std::atan2(a.y - cy, a.x - cx), a2 = std::atan2(b.y - cy, b.x - cx);
  double sweep = 2 * std::asin(h / rad);
  // The usual handle length for a cubic that follows an arc. In the same example the tangent of a
  // quarter of the sweep is 1/3, which gives k = 4/3 * 1/3 * 5, about 2.22.
  double k = 4.0 / 3.0 * std::tan(sweep / 4) * rad;
  // The tangents are the radius directions turned a quarter, counterclockwise for a left arc; the
  // handle at b is subtracted because it points back along the curve.
  double t1 = a1 + (left ? 1 : -1) * std::numbers::pi / 2, t2 = a2 + (left ? 1 : -1) * std::numbers::pi / 2;
  r->Control1() = MakePoint(RoundToInt(a.x + k * std::cos(t1)), RoundToInt(a.y + k * std::sin(t1)), a.z);
  r->Control2() = MakePoint(RoundToInt(b.x - k * std::cos(t2)), RoundToInt(b.y - k * std::sin(t2)), b.z);
  r->offset = radius;
  r->length = SegmentTrueLength(r);
  return r;
}

// Stores the parameters of a curve, not a curve: the control points hold the meeting point and the
// centre, and no length is computed.
VsfRecord* StoreBuilder::CurveParams(const StorePoint& s1, const StorePoint& meet, const StorePoint& centre,
                                     const StorePoint& s2, const StorePoint& i1, int32_t l1,
                                     const StorePoint& i2, int32_t l2, uint16_t kindBits) {
  VsfRecord* r = store.Allocate(uint16_t(0x7400 | kindBits), 1, false);
  r->End1() = s1, r->Control1() = meet, r->Control2() = centre, r->End2() = s2;
  // Only x and y of the two extra points are kept; the third word of each group holds the length,
  // not a height.
  r->SetU32At(80, uint32_t(i1.x.Get())), r->SetU32At(84, uint32_t(i1.y.Get())), r->SetU32At(88, uint32_t(l1));
  r->SetU32At(92, uint32_t(i2.x.Get())), r->SetU32At(96, uint32_t(i2.y.Get())),
      r->SetU32At(100, uint32_t(l2));
  r->SetU16At(116, 0xFFFF);  // no cant
  return r;
}

VsfRecord* StoreBuilder::Transition(const StorePoint& a, const StorePoint& b, int32_t radius,
                                    VsfRecord* params, bool atEnd2) {
  VsfRecord* r = store.Allocate(0x4006, 1, false);
  r->End1() = a, r->End2() = b;
  // IDs are multiples of 128, so the low bits are free for the end: parameters in slot 5 give 640
  // for the first end and 641 for the second.
  r->baseLink = IdOfRecord(params) + (atEnd2 ? 1 : 0);
  r->offset = radius;
  ThirdsAndLength(r);
  return r;
}

// Copies a two-slot template: the main track goes to the first slot, the branch to the second.
// Points are moved so that the template's first end falls on `at`, then scaled, mirrored for a
// right turnout and turned by the heading.
VsfRecord* StoreBuilder::Turnout(int number, const StorePoint& at, double heading, bool right,
                                 uint16_t layer) {
  const VsfRecord* tpl = TurnoutTemplateRecord(number);
  const VsfRecord* tplBranch = tpl + 1;
  const bool curved = (tpl->kind & 7) == 3;
  VsfRecord* r = store.Allocate(uint16_t(layer << 8 | 0x10 | (curved ? 3 : 1)), 2, false);
  VsfRecord* second = r + 1;
  second->kind = uint16_t(layer << 8 | 0x18 | 2 | (right ? 1 : 0));
  const double scale = 8192.0 / tpl->value;  // template units per metre in its value word
  const double c = std::cos(heading), s = std::sin(heading);
  const StorePoint origin = tpl->points[kEnd1];
  auto place = [&](const StorePoint& q) {
    // Mirroring must come before the turn, so that it happens across the turnout's own axis. At
    // scale 1 and a heading of a quarter turn, the template point (10,2) lands at (-2,10) from
    // `at` for left and (2,10) for right.
    double x = (double(q.x) - origin.x) * scale, y = (double(q.y) - origin.y) * scale * (right ? -1 : 1);
    return MakePoint(at.x + RoundToInt(c * x - s * y), at.y + RoundToInt(s * x + c * y), at.z);
  };
  // Both tracks use the main track's origin, which keeps the branch in place relative to it.
  for (int i = 0; i < 4; ++i)
    r->points[i] = place(tpl->points[i]), second->points[i] = place(tplBranch->points[i]);
  r->length = SegmentTrueLength(r);
  // These values are copied as the template has them; only the points are scaled.
  second->offset = tplBranch->offset.Get();
  second->angle = tplBranch->angle.Get();
  second->word108 = tplBranch->word108.Get();
  second->word116 = uint32_t(tpl->offset.Get());
  r->offset = tpl->offset.Get();
  StoreOffsetAndAngle(r);
  return r;
}

VsfRecord* StoreBuilder::DirectionLine(const StorePoint& a, const StorePoint& b) {
  VsfRecord* r = store.Allocate(0x7001, 1, false);
  r->End1() = a, r->End2() = b;
  ThirdsAndLength(r);
  StoreOffsetAndAngle(r);
  return r;
}

// The given ends are first adjusted with the base's normal angle and its normal distance plus the
// offset. The control points and length come after that, so they follow the adjusted ends.
VsfRecord* StoreBuilder::Parallel(VsfRecord* base, int32_t offset, const StorePoint& a, const StorePoint& b,
                                  uint16_t kind) {
  VsfRecord* r = store.Allocate(kind, 1, false);
  double phi = LineNormalAngle(base, 0), d = double(LineNormalDistance(base, 0)) + offset;
  r->End1() = a, r->End2() = b;
  SetAlongCoordinate(r->End1(), nullptr, phi, d);
  SetAlongCoordinate(r->End2(), nullptr, phi, d);
  r->baseLink = IdOfRecord(base);
  r->offset = offset;
  ThirdsAndLength(r);
  return r;
}

// Joins n points by n - 1 records and gives each its starting chainage in millimetres. Starting at
// 1000 with pieces of 5000 and 7000 mm, the values are 1000 and 6000. Fewer than two points give
// an empty list.
std::vector<VsfRecord*> StoreBuilder::GradeLine(const std::vector<StorePoint>& points, int32_t startMm) {
  std::vector<VsfRecord*> records;
  int64_t chainage = startMm;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    VsfRecord* r = Straight(points[i], points[i + 1], 0x7101);
    r->value = int32_t(chainage);
    chainage += RoundToInt(r->length * kMmPerUnit);
    records.push_back(r);
  }
  Chain(records);
  return records;
}

// Links the second end of each record to the first end of the next; the two outer ends are left
// alone. Ends count from 0 here and in Join.
void StoreBuilder::Chain(const std::vector<VsfRecord*>& records) {
  for (size_t i = 0; i + 1 < records.size(); ++i) Join(records[i], 1, records[i + 1], 0);
}

void StoreBuilder::Join(VsfRecord* a, int endA, VsfRecord* b, int endB) {
  ConnectEnd(a, endA, b, uint32_t(endB));
}

// --- catenary: pole types, wired poles, gantries, signals ---

std::vector<VsfRecord*> StoreBuilder::PoleFiles(const std::vector<const char*>& names, uint16_t kind) {
  std::vector<VsfRecord*> files;
  for (const char* n : names) {
    VsfRecord* f = store.Allocate(kind, 1, false);
    SetRecordText(f, n);
    // Neighbours name each other by plain IDs, the earlier one through its second link and the
    // later one through its first.
    if (!files.empty()) {
      files.back()->end2Link = IdOfRecord(f);
      f->end1Link = IdOfRecord(files.back());
    }
    files.push_back(f);
  }
  return files;
}

VsfRecord* StoreBuilder::Pole(VsfRecord* track, const StorePoint& p, VsfRecord* file, uint16_t kind,
                              int16_t heightMm) {
  VsfRecord* pole = store.Allocate(kind, 1, false);
  pole->Control1() = p;
  pole->nameLink = track ? IdOfRecord(track) : 0;
  pole->value = 1;
  // The cast keeps the bits of a negative height: -200 is stored as 0xFF38.
  pole->SetU16At(82, uint16_t(heightMm));
  pole->word84 = file ? IdOfRecord(file) : 0;
  ReshapeObject(pole, 0);
  return pole;
}

std::vector<VsfRecord*> StoreBuilder::PoleRow(VsfRecord* track, const std::vector<StorePoint>& at,
                                              VsfRecord* file, uint16_t kind) {
  std::vector<VsfRecord*> row;
  for (const StorePoint& p : at) {
    row.push_back(Pole(track, p, file, kind));
    if (row.size() >= 2) Wire(row[row.size() - 2], row.back());
  }
  // Pole reshaped each record before its wires were complete, so the row is reshaped again once
  // the links stand.
  for (VsfRecord* r : row) ReshapeObject(r, 0);
  return row;
}

// Links a's second end to b's first, in both directions. `a` may point at the second slot of a
// two-slot pole, known by its count of 0; its ID is then taken from the slot before. If that pole
// starts in slot 5, b gets 640 | 2 | 1 = 643, otherwise 641.
void StoreBuilder::Wire(VsfRecord* a, VsfRecord* b, int slotB) {
  // A second slot is named by its record's ID with the slot index in bits 1..6.
  const uint32_t from = a->count == 0 ? IdOfRecord(a - 1) | 2u : IdOfRecord(a);
  a->end2Link = IdOfRecord(b) | uint32_t(slotB << 1);
  (b + slotB)->end1Link = from | 1u;
}

VsfRecord* StoreBuilder::Gantry(const StorePoint& p, double heading, float spanMetres, VsfRecord* file,
                                uint16_t kind) {
  VsfRecord* g = store.Allocate(kind, 1, false);
  g->Control1() = p;
  g->angle = float(heading);
  g->SetF32At(100, spanMetres);
  g->value = 1;
  g->word84 = file ? IdOfRecord(file) : 0;
  return g;
}

VsfRecord* StoreBuilder::Signal(int type, VsfRecord* track, const StorePoint& p, VsfRecord* file) {
  // Only the low three bits of the type count, so they cannot spill into the rest of the kind.
  VsfRecord* s = store.Allocate(uint16_t(0x9080 | (type & 7)), 1, false);
  s->Control1() = p;
  s->nameLink = track ? IdOfRecord(track) : 0;
  s->value = 1;
  s->SetU16At(80, 3000);
  s->word84 = file ? IdOfRecord(file) : 0;
  ReshapeObject(s, 0);
  return s;
}

// --- signals, signs, poles and hectometre posts ---

VsfRecord* StoreBuilder::FileRecord(uint16_t kind, std::string_view text) {
  VsfRecord* f = store.Allocate(kind, 1, false);
  SetRecordText(f, text);
  LinkIntoChain(f, f);
  return f;
}

// Unlike the overload that takes the track before the point, this one uses 0x90C0, takes facing
// and lateral offset from the caller and does not reshape the record.
VsfRecord* StoreBuilder::Signal(int type, const StorePoint& at, VsfRecord* track, VsfRecord* file, int32_t facing,
                                int16_t lateral) {
  VsfRecord* s = store.Allocate(uint16_t(0x90C0 | (type & 7)), 1, false);
  s->points[kControl1] = at;
  s->nameLink = track ? IdOfRecord(track) : 0u;
  s->word84 = file ? IdOfRecord(file) : 0u;
  s->value = facing;
  s->SetU16At(80, uint16_t(lateral));
  return s;
}

VsfRecord* StoreBuilder::Pole(const StorePoint& at, VsfRecord* track, VsfRecord* file, int32_t facing, float heading,
                              int slots, uint16_t layer) {
  VsfRecord* p = store.Allocate(uint16_t(layer << 8), slots, false);
  // The slots of one record lie side by side, and each gets the same point, links and heading, so
  // that Wire can attach to either slot of a two-slot pole.
  for (int i = 0; i < slots; ++i) {
    VsfRecord* q = p + i;
    q->points[kControl1] = at;
    q->nameLink = track ? IdOfRecord(track) : 0u;
    q->word84 = file ? IdOfRecord(file) : 0u;
    q->value = facing;
    q->angle = heading;
  }
  return p;
}

VsfRecord* StoreBuilder::PostFile(std::string_view text, int16_t baseMm) {
  VsfRecord* f = FileRecord(0x2072, text);
  f->SetU16At(46, uint16_t(baseMm));
  return f;
}

// Property dialog fixtures.
std::vector<VsfRecord*> StoreBuilder::Run(int n, const StorePoint& origin, uint16_t kind, bool ring) {
  std::vector<VsfRecord*> records;
  for (int i = 0; i < n; ++i) {
    const StorePoint a = MakePoint(origin.x + M(20.0 * i), origin.y, origin.z);
    const StorePoint b = MakePoint(origin.x + M(20.0 * (i + 1)), origin.y, origin.z);
    records.push_back(Straight(a, b, kind));
  }
  Chain(records);
  // The ring is closed by links only: three records still run from 0 to 60 m. A single record is
  // not joined to itself.
  if (ring && n > 1) Join(records.back(), 1, records.front(), 0);
  return records;
}

VsfRecord* StoreBuilder::NameRecord(uint16_t kind, std::string_view text) {
  VsfRecord* r = store.Allocate(kind, 1, false);
  SetRecordText(r, text);
  LinkIntoChain(r, nullptr);
  return r;
}

VsfRecord* StoreBuilder::RoadJunction(const StorePoint& a, const StorePoint& b) {
  VsfRecord* r = store.Allocate(0x5001, 2, false);
  r->End1() = a, r->End2() = b;
  ThirdsAndLength(r);
  return r;
}

// Writes a's link and leaves b untouched, for tests that need a joint known from one side only;
// Join goes through ConnectEnd instead.
void StoreBuilder::OneWay(VsfRecord* a, int endA, VsfRecord* b, int endB) {
  (endA == 0 ? a->end1Link : a->end2Link) = IdOfRecord(b) | uint32_t(endB);
}

VsfRecord* StoreBuilder::LoosePoint(const StorePoint& p, uint16_t kind) {
  VsfRecord* r = store.Allocate(kind, 1, false);
  r->Control1() = p;
  return r;
}

VsfRecord* StoreBuilder::Triangle(const StorePoint& a, const StorePoint& b, const StorePoint& c, uint16_t kind) {
  VsfRecord* r = store.Allocate(kind, 1, false);
  r->points[1] = a, r->points[2] = b, r->points[3] = c;
  // Must follow the three corners, since the centre depends on them.
  UpdateTriangleCentre(r);
  return r;
}

VsfRecord* StoreBuilder::TriangleOn(VsfRecord* a, VsfRecord* b, VsfRecord* c, uint16_t kind) {
  VsfRecord* r = Triangle(a->Control1(), b->Control1(), c->Control1(), kind);
  // In these triangles the offset and length fields hold the IDs of the second and third point.
  // The corners themselves were copied, so moving a point record later does not move them.
  r->baseLink = IdOfRecord(a), r->offset = int32_t(IdOfRecord(b)), r->length = int32_t(IdOfRecord(c));
  return r;
}

}  // namespace testing_support
