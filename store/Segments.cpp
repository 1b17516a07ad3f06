/*
 * Works out what one line record's cubic gives: deflection, length, arc centre, the point at a
 * distance, and the normal form of a straight (the angle and distance of its normal from the
 * origin). Angle and distance queries climb the base links through AngleAt and DistanceAt, which
 * fall back on the record's own ends when the chain gives no answer or grows too deep. The low
 * seven bits of a base link travel along as the end code and pick the line of the base that is
 * meant. Length and arc centre build on ArcOfSegment, whose sign tells the side of the curve. Only
 * the angle query writes to records.
 */
#include "store/Segments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "common/Puwg.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Vsfheader.h"

namespace store {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// The stored files were made with this rounded full turn, not the exact 2 pi.
constexpr double kTurn = 6.28318530718;

// Low three kind bits: 1 is a straight; SegmentTrueLength has a formula each for 2 and 3, for 6
// and 7, and for the rest.
int CurveType(const VsfRecord* r) { return r->kind & 7; }

// Normal angle of the line from a to b, folded into 0..pi.
double NormalAngleOf(const StorePoint& a, const StorePoint& b) {
  // atan2 gives -pi..pi, so the added 3/2 pi keeps the argument of fmod positive and the result in
  // 0..pi. A line due east gives 3/2 pi, one due west 5/2 pi, and both fold to pi/2: the direction
  // of travel does not matter.
  return std::fmod(std::atan2(Dy(b, a), Dx(b, a)) + std::numbers::pi + kHalfPi, std::numbers::pi);
}

double AngleAt(const VsfRecord* r, uint32_t end, int depth);
int32_t DistanceAt(const VsfRecord* r, uint32_t end, int depth);

// The geometry's own answer: a turnout's main line or branch at end 2, otherwise the chord.
double GeometricAngle(const VsfRecord* r, uint32_t code) {
  // End code 0, and code 3 without a branch slot, fall through to the chord.
  if (IsTrackSwitch(r)) {
    const VsfRecord* second = BranchSlot(r);
    if (code == 1) return NormalAngleOf(r->points[kControl2], r->points[kEnd2]);
    if (code == 3 && second) return NormalAngleOf(second->points[kControl2], second->points[kEnd2]);
  }
  return NormalAngleOf(r->points[kEnd1], r->points[kEnd2]);
}

// Tries the sources in order: an angle stored in the record, then the base's angle (turned for a
// turnout), then the record's own points. The order matters, since a stored angle must win over a
// base link that may still be set.
double AngleAt(const VsfRecord* cr, uint32_t end, int depth) {
  auto* r = const_cast<VsfRecord*>(cr);  // the query repairs the two faults it meets
  const uint32_t code = end & 0x7F;
  const int layer = r->Layer();
  if (layer == 0x70 || (layer & 0xC0) == 0x80) return r->angle;
  if (layer < 0x70 && (r->kind & 0x405F) == 0x4041) return r->fixedAngle;
  VsfRecord* base = RecordById(r->baseLink);
  if (base && base->Layer() < 0x40) {
    r->baseLink = 0;
    base = nullptr;
  }
  // A record that is its own base would otherwise recurse down to the depth limit; its fixed angle
  // ends the query at once.
  if (base == r) {
    r->kind |= 0x40;
    return r->fixedAngle;
  }
  if (base && depth < kMaxBaseDepth) {
    const VsfRecord* second = IsTrackSwitch(r) ? BranchSlot(r) : nullptr;
    auto baseAngle = [&] { return AngleAt(base, r->baseLink, depth + 1); };
    // The main line of a turnout at end 2: parallel to the base without a template, otherwise
    // turned by an angle.
    if (second && code == 1) {
      int32_t t = TemplateCodeOf(second);
      if ((r->kind & 0xF) == 1 || t == kNoTemplateCode) return baseAngle();
      const VsfRecord* tpl = t >= 128 ? RecordById(uint32_t(t)) : nullptr;
      if (tpl) {
        double a = tpl->angle;
        // Bit 0 of the second slot's kind picks the side of the turn. With the base at 1.50 and a
        // template angle of 0.10 the result is 1.40 when the bit is set and 1.60 when clear. The
        // added pi keeps a small base angle from going negative before the fold.
        return std::fmod((second->kind & 1) ? baseAngle() - a + std::numbers::pi : baseAngle() + a + std::numbers::pi, std::numbers::pi);
      }
      // Codes from 0 to 127, or a template record that is not found, leave the turnout's own
      // branch angle, here subtracted; the branch query below adds it.
      return std::fmod(baseAngle() - second->angle + std::numbers::pi, std::numbers::pi);
    }
    if (second && code == 3) return std::fmod(baseAngle() + second->angle + std::numbers::pi, std::numbers::pi);
    if (IsStraightOrTurnout(r)) return AngleAt(base, r->baseLink, depth + 1);
    // Other kinds take only the angle of a direction line (layer 0x70); on any other base their
    // own points decide.
    if (base->Layer() == 0x70) return base->angle;
  }
  return GeometricAngle(r, code);
}

// Distance of the chord from the origin along its normal, rounded to a unit. A chord due east at y
// = 500 has phi = pi/2, so the result is 500; a negative result means the line lies on the other
// side of the origin.
int32_t ChordDistance(const VsfRecord* r) {
  double phi = NormalAngleOf(r->points[kEnd1], r->points[kEnd2]);
  const StorePoint& e1 = r->points[kEnd1];
  return ToInt32(std::floor(std::cos(phi) * double(e1.x) + 0.5 + std::sin(phi) * double(e1.y)));
}

// For a based straight or level line the stored offset is relative to its base, so distances add
// up along the chain: an offset of 400 on a base at 1000 gives 1400. Elsewhere the offset is
// already the full distance, or the points give it.
int32_t DistanceAt(const VsfRecord* r, uint32_t end, int depth) {
  const uint32_t code = end & 0x7F;
  const int layer = r->Layer();
  if (layer == 0x70 || layer == 0xA3) return r->offset;
  if (IsTrackSwitch(r) && (code == 1 || code == 3)) {
    const VsfRecord* second = BranchSlot(r);
    if (code == 1 && ((r->kind & 0xF) == 1 || !second)) return r->offset;
    // The second slot keeps ready distances for both lines: byte 120 for the main line at end 2,
    // byte 124 for the branch.
    if (second) return second->I32At(code == 1 ? 120 : 124);
    return ChordDistance(r);
  }
  if ((r->kind & 0xE05F) == 0x4041) return r->offset;
  if ((IsStraightOrTurnout(r) || IsLevelLine(r)) && r->baseLink != 0) {
    const VsfRecord* base = RecordById(r->baseLink);
    if (base == r) return r->offset;
    if (depth >= kMaxBaseDepth) return ChordDistance(r);
    // A link to a record that is not found counts as a base at distance 0.
    int32_t b = base ? DistanceAt(base, r->baseLink, depth + 1) : 0;
    return int32_t(uint32_t(b) + uint32_t(r->offset.Get()));  // the file's 32-bit sum
  }
  return ChordDistance(r);
}

}  // namespace

// Heading at end 2 minus heading at end 1. A straight, or a control point lying on its end, gives
// 0, because a tangent of no length has no heading.
double ArcOfSegment(const VsfRecord* r) {
  if (!r || CurveType(r) == 1) return 0;
  const StorePoint *e1 = &r->points[kEnd1], *c1 = &r->points[kControl1];
  const StorePoint *c2 = &r->points[kControl2], *e2 = &r->points[kEnd2];
  if ((e2->x == c2->x && e2->y == c2->y) || (c1->x == e1->x && c1->y == e1->y)) return 0;
  // Headings jump at pi, so the difference is brought back by one turn: from 170 to -170 degrees
  // gives -340, which becomes a left turn of 20.
  double d = std::atan2(Dy(*e2, *c2), Dx(*e2, *c2)) - std::atan2(Dy(*c1, *e1), Dx(*c1, *e1));
  if (d < -std::numbers::pi)
    d += kTurn;
  else if (d > std::numbers::pi)
    d -= kTurn;
  return d;
}

// In PUWG1992 both points become earth-centred x, y, z in metres and the straight line through
// space is measured; otherwise the plain distance counts, with the height difference: 300 across,
// 400 up gives 500.
int32_t EllipsoidDistance(const StorePoint& p1, const StorePoint& p2) {
  const VsfHeader* header = CurrentHeader();
  if (header && std::memcmp(header->coordinateSystem, "PUWG1992", 8) == 0) {
    const TmEllipsoid& el = Puwg1992Grid.ellipsoid;
    auto cartesian = [&el](const StorePoint& p, double out[3]) {
      MapPoint m{double(p.x) / kUnitsPerMetre + StoreOriginX, double(p.y) / kUnitsPerMetre + StoreOriginY};
      PuwgToLatLon(m);
      double lambda = m.x * 0.017453292519943295, phi = m.y * 0.017453292519943295;
      double h = double(p.z) / kUnitsPerMetre + 30.0;  // stored heights lie 30 m above the ellipsoid
      double e2 = el.e * el.e, s = std::sin(phi);
      // n is the ellipsoid's radius of curvature across the meridian at this latitude; the factor
      // 1 - e2 shortens it for the polar axis.
      double n = el.a / std::sqrt(1 - e2 * s * s);
      out[0] = (n + h) * std::cos(phi) * std::cos(lambda);
      out[1] = (n + h) * std::cos(phi) * std::sin(lambda);
      out[2] = ((1 - e2) * n + h) * s;
    };
    double a[3], b[3];
    cartesian(p1, a), cartesian(p2, b);
    return ToInt32(
        std::floor(std::hypot(std::hypot(a[0] - b[0], a[1] - b[1]), a[2] - b[2]) * kUnitsPerMetre + 0.5));
  }
  // hypot(d, 0) is d itself: a level pair needs one hypot.
  const double planar = std::hypot(Dx(p1, p2), Dy(p1, p2)), dz = Dz(p1, p2);
  return ToInt32(std::floor((dz == 0 ? planar : std::hypot(planar, dz)) + 0.5));
}

int32_t SegmentTrueLength(const VsfRecord* r) {
  if (!r) return 0;
  const StorePoint* p = r->points;
  int32_t c = EllipsoidDistance(p[kEnd1], p[kEnd2]);
  const int type = CurveType(r);
  if (type == 1) return c;  // a straight needs no arc
  // Half the deflection; the sign is dropped since length does not depend on the side.
  double h = std::fabs(ArcOfSegment(r)) / 2;
  switch (type) {
    case 2:
    case 3:
      // Arc over chord is h / sin(h). A quarter circle has h = pi/4, so a chord of 1000 gives
      // 1110. At h = 0 the division would be 0 / 0, hence the chord itself.
      return h == 0 ? c : ToInt32(double(c) * h / std::sin(h));
    case 6:
    case 7:
      // The mean of the chord and the full arc over it: for the same quarter turn and a chord of
      // 1000 this gives 1055.
      return h == 0 ? c : ToInt32(double(c) / 2 * (h / std::sin(h) + 1));
    default: {
      // Mean of the chord and the control polygon. Four distances can pass 32 bits, so the sum is
      // kept in 64.
      int64_t sum = int64_t(c) + EllipsoidDistance(p[kEnd1], p[kControl1]) +
                    EllipsoidDistance(p[kControl1], p[kControl2]) + EllipsoidDistance(p[kControl2], p[kEnd2]);
      return ToInt32(double(sum / 2));
    }
  }
}

bool ArcCentreFromNormals(const VsfRecord* r, StorePoint& out) {
  if (!r) return false;
  const StorePoint *e1 = &r->points[kEnd1], *c1 = &r->points[kControl1];
  const StorePoint *c2 = &r->points[kControl2], *e2 = &r->points[kEnd2];
  // The tangent at each end turned a right angle clockwise (32-bit sums, as the file's).
  auto turned = [](const StorePoint& end, const StorePoint& ctrl) {
    // Only the direction of the normal counts for the meeting point, so the turned point may lie
    // at any distance from the end.
    StorePoint q = end;
    q.x = int32_t(uint32_t(end.x.Get()) + uint32_t(int32_t(Dy(ctrl, end))));
    q.y = int32_t(uint32_t(end.y.Get()) - uint32_t(int32_t(Dx(ctrl, end))));
    return q;
  };
  return IntersectLines(out, *e1, turned(*e1, *c1), *e2, turned(*e2, *c2));
}

bool ArcCentreFromTangents(StorePoint& out, const StorePoint& a1, const StorePoint& a2, const StorePoint& b1,
                           const StorePoint& b2) {
  if ((a1.x == a2.x && a1.y == a2.y) || (b1.x == b2.x && b1.y == b2.y)) return false;
  // Each tangent turned a right angle about its own point.
  StorePoint qa = a1, qb = b2;
  qa.x = int32_t(uint32_t(a1.x.Get()) - uint32_t(int32_t(Dy(a2, a1))));
  qa.y = int32_t(uint32_t(a1.y.Get()) + uint32_t(int32_t(Dx(a2, a1))));
  qb.x = int32_t(uint32_t(b2.x.Get()) - uint32_t(int32_t(Dy(b1, b2))));
  qb.y = int32_t(uint32_t(b2.y.Get()) + uint32_t(int32_t(Dx(b1, b2))));
  return IntersectLines(out, a1, qa, b2, qb);
}

// Walks the cubic in 256 chords, using up the distance, and interpolates in the chord where it
// runs out. Negative or non-finite distances count as 0. Only x and y of out are written.
bool PointAtDistance(const VsfRecord* r, double distance, StorePoint& out, double& direction) {
  // A grade line or cross section hangs on the line it follows (bounded: a base loop in a file).
  for (int depth = 0; r && (IsLevelLine(r) || IsCrossSection(r)) && depth < kMaxBaseDepth; ++depth) {
    const VsfRecord* base = BaseRecordOf(r);
    if (!base || base == r || !HasCurveGeometry(base)) break;
    r = base;
  }
  if (!r || !HasCurveGeometry(r)) return false;
  const StorePoint* p = r->points;
  auto at = [&](double t, double& x, double& y) {
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    x = b0 * double(p[0].x) + b1 * double(p[1].x) + b2 * double(p[2].x) + b3 * double(p[3].x);
    y = b0 * double(p[0].y) + b1 * double(p[1].y) + b2 * double(p[2].y) + b3 * double(p[3].y);
  };
  auto heading = [&](double t) {
    const double u = 1 - t;
    double dx = 3 * u * u * Dx(p[1], p[0]) + 6 * u * t * Dx(p[2], p[1]) + 3 * t * t * Dx(p[3], p[2]);
    double dy = 3 * u * u * Dy(p[1], p[0]) + 6 * u * t * Dy(p[2], p[1]) + 3 * t * t * Dy(p[3], p[2]);
    // A control point on its end makes the derivative vanish there; the chord then gives the
    // heading.
    if (dx == 0 && dy == 0) dx = Dx(p[3], p[0]), dy = Dy(p[3], p[0]);
    return std::atan2(dy, dx);
  };
  // Arc length by a fixed polyline of the curve: enough for the editor's short segments.
  constexpr int kSteps = 256;
  double px, py, t = 0;
  at(0, px, py);
  double left = std::isfinite(distance) ? std::max(distance, 0.0) : 0.0;
  for (int i = 1; i <= kSteps && left > 0; ++i) {
    double x, y;
    at(double(i) / kSteps, x, y);
    const double step = std::hypot(x - px, y - py);
    if (step >= left) {
      // With 4 units left and a chord of 10, t lands four tenths into step i.
      t = (double(i - 1) + (step > 0 ? left / step : 0)) / kSteps;
      left = 0;
      break;
    }
    left -= step, px = x, py = y, t = double(i) / kSteps;
  }
  double x, y;
  at(t, x, y);
  out.x = ToInt32(std::floor(x + 0.5));
  out.y = ToInt32(std::floor(y + 0.5));
  direction = heading(t);
  return true;
}

// Tries the centre of a curve-parameters base, then the stored radius, then the normals at the
// ends. The last may fail and leave out as it was.
void ArcCentreOf(const VsfRecord* r, StorePoint& out) {
  if (!r) return;
  const VsfRecord* base = RecordById(r->baseLink);
  if (IsCurveParams(base)) {
    out = base->points[kControl2];
    return;
  }
  if ((r->kind & 0xC006) == 0x4002) {
    const StorePoint &e1 = r->points[kEnd1], &e2 = r->points[kEnd2];
    double mx = (double(e1.x) + double(e2.x)) / 2, my = (double(e1.y) + double(e2.y)) / 2;
    double h = std::hypot(double(e1.x) - mx, double(e1.y) - my);
    bool turnout = (r->kind & 0x10) != 0;
    double radius = r->offset;
    if (turnout && !(r->kind & 0x08)) {
      const VsfRecord* second = BranchSlot(r);
      if (second) radius = second->I32At(116);
    }
    // No circle through both ends has a radius below half the chord, and the square root below
    // would get a negative number, so the radius is raised: half chord 3000 with radius 2000
    // becomes 3150.
    if (std::fabs(radius) < h) radius = turnout ? 1.05 * h : double(RoundToInt(1.05 * h));
    double d = std::sqrt(radius * radius - h * h);
    if (ArcOfSegment(r) < 0) d = -d;
    // (sin theta, cos theta) is the unit normal to the left of the chord. Ends at (0, 0) and
    // (6000, 0) with radius 5000 give d = 4000 and a centre at (3000, 4000) for a left curve; a
    // right curve has d negated.
    double theta = std::atan2(double(e1.y) - double(e2.y), double(e2.x) - double(e1.x));
    out.x = RoundToInt(std::sin(theta) * d + mx);
    out.y = RoundToInt(std::cos(theta) * d + my);
    return;
  }
  ArcCentreFromNormals(r, out);
}

double LineNormalAngle(VsfRecord* r, uint32_t end) { return r ? AngleAt(r, end, 0) : 0; }

int32_t LineNormalDistance(const VsfRecord* r, uint32_t end) { return r ? DistanceAt(r, end, 0) : 0; }

bool IsAheadOnSegment(const VsfRecord* seg, const StorePoint& p, const VsfRecord* other) {
  if (!seg || !other) return false;
  double dx = Dx(p, seg->points[kEnd1]), dy = Dy(p, seg->points[kEnd1]);
  // At end 1 itself there is no direction from end 1 to p, so the way on to end 2 is used.
  if (dx == 0 && dy == 0) dx = Dx(seg->points[kEnd2], p), dy = Dy(seg->points[kEnd2], p);
  const StorePoint& c1 = other->points[kControl1];
  return Dx(c1, p) * dx + Dy(c1, p) * dy > 0;
}

// The sign of the dot product decides: chords at right angles, or one of no length, do not count
// as the same way.
bool SameChordDirection(const VsfRecord* a, const VsfRecord* b) {
  if (!a || !b) return false;
  return Dx(a->points[kEnd2], a->points[kEnd1]) * Dx(b->points[kEnd2], b->points[kEnd1]) +
             Dy(a->points[kEnd2], a->points[kEnd1]) * Dy(b->points[kEnd2], b->points[kEnd1]) >
         0;
}

}  // namespace store
