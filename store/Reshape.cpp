/*
 * Brings a segment's stored shape back in line with its neighbours and its base: ends, cubic
 * control points, cant, length and side bit. ReshapeSegment first pulls the ends to the joints,
 * then leaves straights to RecomputeSegment and shapes curves from a parameters record or, without
 * one, from the neighbours' tangents. RecomputeSegment goes from a line's normal angle and
 * distance to its points, and StoreOffsetAndAngle goes from points back to those values.
 * FitDirectionLineToTrack uses both to lay a line along a run of straight track and make that run
 * parallel to it.
 */
#include "store/Reshape.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace store {

namespace {

double NormalAngle(const StorePoint& from, const StorePoint& to) {
  // fmod keeps the sign of its argument, so one and a half pi is added to make it positive; the
  // result is the same for both directions of a line. A line along x gives pi / 2, and
  // NormalDistance is then its y.
  return std::fmod(std::atan2(Dy(to, from), Dx(to, from)) + std::numbers::pi + std::numbers::pi / 2, std::numbers::pi);
}
int32_t NormalDistance(double phi, const StorePoint& p) {
  return RoundToInt(std::cos(phi) * double(p.x) + std::sin(phi) * double(p.y));
}
}  // namespace

void StoreOffsetAndAngle(VsfRecord* r) {
  if (!r) return;
  if (!IsTrackSwitch(r)) {
    double phi = NormalAngle(r->End1(), r->End2());
    r->offset = NormalDistance(phi, r->End1());
    if (r->Layer() == 0x70)
      r->angle = float(phi);
    else
      r->fixedAngle = float(phi);
    return;
  }
  // A switch keeps two distances in its second slot: +120 for the main line and +124 for the
  // branch.
  VsfRecord* second = BranchSlot(r);
  if (!second) return;
  VsfRecord* base = r->baseLink >= 128 ? RecordById(r->baseLink) : nullptr;
  double branchPhi;
  if (base) {
    // The main line and the branch turn from the base's normal angle.
    const double baseAngle = LineNormalAngle(base, r->baseLink);
    if ((r->kind & 7) != 1) {
      int32_t code = TemplateCodeOf(second);
      const VsfRecord* tpl = code >= 128 ? RecordById(uint32_t(code)) : nullptr;
      double d;
      if (code == -41566 || code == kNoTemplateCode)
        d = baseAngle + std::numbers::pi;
      else if (tpl)
        d = (second->kind & 1) ? baseAngle - tpl->angle + std::numbers::pi : baseAngle + tpl->angle + std::numbers::pi;
      else
        d = baseAngle - second->angle + std::numbers::pi;
      // The pi added above keeps a difference of angles positive for fmod, which folds the half
      // turn away again: a base angle of 0.5 comes back as 0.5.
      second->SetU32At(120, uint32_t(NormalDistance(std::fmod(d, std::numbers::pi), r->End2())));
    }
    branchPhi = std::fmod(baseAngle + second->angle + std::numbers::pi, std::numbers::pi);
  } else {
    second->SetU32At(120, uint32_t(NormalDistance(NormalAngle(r->Control2(), r->End2()), r->End2())));
    branchPhi = NormalAngle(second->Control2(), second->End2());
  }
  second->SetU32At(124, uint32_t(NormalDistance(branchPhi, second->End2())));
}

namespace {

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// Drops a point onto the line of normal angle phi and distance d.
void DropOnto(StorePoint& p, double phi, double d) { SetAlongCoordinate(p, nullptr, phi, d); }

// The 50 m grid point near end 1 that lies on the line (phi, d), or end 1 when none is near.
void SnapToGrid(VsfRecord* r, double phi, double d) {
  const StorePoint e1 = r->End1();
  // Gives the signed remainder to the nearest whole kilometre, 8192000 units. For x = 8601700 and
  // g = -1 the sum is 8192100 and the remainder 100, which makes 8601600 the candidate.
  auto fold = [](int64_t v) {
    v %= 8192000;
    if (v > 4096000) v -= 8192000;
    if (v < -4096000) v += 8192000;
    return v;
  };
  double best = 8192000;
  StorePoint chosen = e1;
  for (int g = -2; g <= 2; ++g) {
    for (int h = -2; h <= 2; ++h) {
      int64_t l = fold(int64_t(g) * 409600 + e1.x), v = fold(int64_t(h) * 409600 + e1.y);
      StorePoint c = e1;
      // Just the coordinate with the smaller remainder moves to its grid line; DropOnto then
      // brings the point back onto the segment's line.
      if (std::llabs(v) < std::llabs(l))
        c.y = ToInt32(double(e1.y) - double(v));
      else
        c.x = ToInt32(double(e1.x) - double(l));
      DropOnto(c, phi, d);
      double dist = std::hypot(Dx(c, e1), Dy(c, e1));
      if (dist < best) best = dist, chosen = c;
    }
  }
  r->End1().x = chosen.x.Get(), r->End1().y = chosen.y.Get();
}

// A cant angle in tenths of a degree from a cant and the distance it is measured over; the byte
// holds at most 12.7 degrees either way.
int8_t CantByte(double v, double cant, double distance) {
  // A cant of 150 over 1500 is asin(0.1), about 5.74 degrees, stored as 57. Clamping the quotient
  // keeps asin from returning NaN; callers have to rule out a distance of 0.
  double a = std::asin(std::clamp(v * cant / distance, -1.0, 1.0)) / std::numbers::pi * 1800;
  return int8_t(std::clamp(RoundToInt(a), -127, 127));
}

// The cant distance of a curve-parameters record, put in range: 0 and 0xFFFF mean none.
int CantDistance(VsfRecord* b) {
  int d = b->U16At(116);
  // A value such as 500 is replaced by 1500 in the record itself, so reshaping a segment can
  // change its parameters record.
  if (d != 0xFFFF && d != 0 && (d < 1000 || d > 10000)) b->SetU16At(116, uint16_t(d = 1500));
  return d;
}

// The point of a neighbour that a link word's end code names.
const StorePoint& JoinedPoint(const VsfRecord* nb, uint32_t link) {
  // Bit 1 outranks bit 0: bit 0 counts when bit 1 is clear or the neighbour has no branch slot.
  if (link & 2) {
    if (const VsfRecord* second = BranchSlot(nb)) return second->points[kEnd2];
  }
  return nb->points[(link & 1) ? kEnd2 : kEnd1];
}

// Direction of a -> b, or `fallback` for a zero vector.
double Heading(const StorePoint& a, const StorePoint& b, double fallback) {
  double dx = Dx(b, a), dy = Dy(b, a);
  return dx == 0 && dy == 0 ? fallback : std::atan2(dy, dx);
}

double FoldedTurn(double h) {
  // Two atan2 results can differ by up to a full turn; 5.8 radians one way is about 0.483 the
  // other, and the smaller turn is returned.
  h = std::fabs(h);
  return h > std::numbers::pi ? 6.28318530718 - h : h;
}

}  // namespace

void SyncBranchStart(VsfRecord* r) {
  if (!r || (r->kind & 0x1F) != 0x11 || r->Group() == 4) return;
  if (VsfRecord* second = BranchSlot(r)) second->End1() = r->End1();
}

void RecomputeSegment(VsfRecord* r) {
  if (!r) return;
  // The test needs the old low bits of kind, because the next line makes the record straight.
  if ((OptionWords[0] & (1u << 13)) && (r->kind & 7) != 1) r->end1Byte = 0, r->end2Byte = 0;
  r->kind = uint16_t((r->kind & ~7) | 1);
  VsfRecord* base = RecordById(r->baseLink);
  if (r->Layer() == 0x70 && r->baseLink >= 128 && (r->kind & 0x40) && base) {
    double len = PointDistance2D(r->End1(), r->End2());
    double a = LineNormalAngle(base, 0) + double(r->F32At(80));
    // a is a normal angle, so the line itself runs along (-sin a, cos a). End 1 and the length
    // stay while end 2 swings round: with a = 0 it lands len further in y.
    r->End2().x = ToInt32(double(r->End1().x) - std::floor(std::sin(a) * len + 0.5));
    r->End2().y = ToInt32(double(r->End1().y) + std::floor(std::cos(a) * len + 0.5));
  } else if (r->baseLink != 0) {
    double phi = LineNormalAngle(r, 0), d = LineNormalDistance(r, 0);
    if (Contains(GetCurveText(r), '*'))
      SnapToGrid(r, phi, d);
    else
      DropOnto(r->End1(), phi, d);
    DropOnto(r->End2(), phi, d);
    if (r->count >= 2 && (r->kind & 0x1F) == 0x11) SyncBranchStart(r);
  }
  if (r->Layer() != 0x48) {  // trams of 1435 mm keep their control points
    StorePoint &e1 = r->End1(), &e2 = r->End2();
    if (r->radiusCode != 0) {
      double vertical = DecodeDecadeSize(r->radiusCode) * kUnitsPerMetre;
      double len = PointDistance2D(e1, e2);
      // alpha is half the arc's turn. A chord of 100 m on a radius of 1000 m gives about 0.05 and
      // m about 33.35 m, close to a third of the chord. A chord at least as long as the radius
      // takes 1.0, which also keeps a zero radius out of the division.
      double alpha = len >= vertical ? 1.0 : std::asin(len * 0.5 / vertical);
      double m = std::tan(alpha * 0.5) * vertical * 4 * (1.0 / 3.0);
      if (e1.x != e2.x || e1.y != e2.y) {
        double h = std::atan2(Dy(e2, e1), Dx(e2, e1));
        int32_t mx = RoundToInt(m * std::cos(h)), my = RoundToInt(m * std::sin(h));
        r->Control1().x = ToInt32(double(e1.x) + mx), r->Control1().y = ToInt32(double(e1.y) + my);
        r->Control2().x = ToInt32(double(e2.x) - mx), r->Control2().y = ToInt32(double(e2.y) - my);
      }
    } else {
      // RoundToInt((2a + b) / 3) in integers: 6 ((2a + b) / 3 + 1/2) floored by 6. Exact, as the
      // quotient lies a sixth or more from every half; between a and b, so inside the range.
      auto third = [](const LeI32& a, const LeI32& b) {
        // For a = 0 and b = -4, n is -5: the division gives 0 and the remainder test lowers it to
        // -1.
        const int64_t n = 2 * (2 * int64_t(a.Get()) + b.Get()) + 3;
        return int32_t(n / 6 - (n % 6 < 0 ? 1 : 0));
      };
      // Written word by word as the words lie (on a little-endian host): points built aside byte
      // by byte and copied whole would be read back before their bytes land.
      auto put = [](LeI32& field, int32_t v) {
        if constexpr (std::endian::native == std::endian::little)
          std::memcpy(&field, &v, sizeof v);
        else
          field = v;
      };
      StorePoint &c1 = r->Control1(), &c2 = r->Control2();
      put(c1.x, third(e1.x, e2.x)), put(c1.y, third(e1.y, e2.y)), put(c1.z, third(e1.z, e2.z));
      put(c2.x, third(e2.x, e1.x)), put(c2.y, third(e2.y, e1.y)), put(c2.z, third(e2.z, e1.z));
    }
  }
  // A segment with bit 0x80 keeps its stored length. On layer 0x71 the value at +100 is an added
  // fraction: 0.02 turns 50000 into 51000.
  if (r->Layer() != 0x70 && r->Layer() != 0x72 && !(r->kind & 0x80)) {
    int32_t len = SegmentTrueLength(r);
    r->length = r->Layer() == 0x71 ? RoundToInt((double(r->F32At(100)) + 1) * len) : len;
  }
}

bool ReshapeSegment(VsfRecord* r, int32_t radius) {
  if (!r || !CurrentStore) return false;
  const uint16_t kind = r->kind;
  // Layers 0x40 to 0x71 and 0x79 get past the next test, except group 4 records with bit 4 set.
  const int layer = r->Layer();
  if (kind < 0x4000 || layer == 0x78 || (layer >= 0x72 && layer != 0x79) || (kind & 0xF010) == 0x4010)
    return false;
  if (layer == 0x70) {
    // The result is false although the direction line has just been recomputed, so false does not
    // mean unchanged.
    RecomputeSegment(r);
    return false;
  }
  // The neighbours are only read: a guarded edit need not keep them.
  const VsfRecord* q = ReadRecordById(r->end1Link);
  const VsfRecord* n = ReadRecordById(r->end2Link);
  auto counts = [&](const VsfRecord* nb, bool atEnd1) {
    // A damaged link that names the record itself names no neighbour: its own end is no joint.
    if (!nb || nb == r) return false;
    // These layers join their own layer, and 0xA4 at end 1; the others join what shares the high
    // four bits, such as 0x60 with 0x63.
    if ((layer >= 0x40 && layer <= 0x5F) || layer == 0x71)
      return nb->Layer() == layer || (atEnd1 && nb->Layer() == 0xA4);
    return (nb->Layer() >> 4) == (layer >> 4);
  };
  if (!counts(q, true)) q = nullptr;
  if (!counts(n, false)) n = nullptr;
  if (q) r->End1() = JoinedPoint(q, r->end1Link);
  if (n) {
    if (IsTrackSwitch(n))
      r->End2() = JoinedPoint(n, r->end2Link);
    else
      r->End2() = n->points[(r->end2Link & 0x7F) != 0 ? kEnd2 : kEnd1];
  }
  if ((r->kind & 0xF) == 1) {
    if (q && q->Layer() == 0xA4 && !Contains(GetCurveText(r), '*')) {
      // End 1 first goes to the centre, so that the chord is measured from there, and then moves
      // toward end 2 by the radius at +100. A radius of 10 m puts it 81920 units out; 1 m or less
      // leaves it at the centre.
      r->End1().x = q->points[kControl1].x.Get(), r->End1().y = q->points[kControl1].y.Get();
      double chord = std::hypot(Dx(r->End2(), r->End1()), Dy(r->End2(), r->End1()));
      double tableRadius = double(q->F32At(100)) * kUnitsPerMetre;
      if (chord > 0 && q->F32At(100) > 1.0f) {
        r->End1().x = ToInt32(double(r->End1().x) + Dx(r->End2(), r->End1()) / chord * tableRadius);
        r->End1().y = ToInt32(double(r->End1().y) + Dy(r->End2(), r->End1()) / chord * tableRadius);
      }
    }
    RecomputeSegment(r);
    return true;
  }
  StorePoint& e1 = r->End1();
  StorePoint& e2 = r->End2();
  if (e1.x == e2.x && e1.y == e2.y) return false;
  VsfRecord* b = RecordById(r->baseLink);
  if (IsCurveParams(b)) {
    const int cantDistance = CantDistance(b);
    const bool cant = cantDistance != 0xFFFF && cantDistance != 0 && r->kind <= 0x7000;
    const StorePoint centre = b->Control2();
    if ((r->kind & 7) == 0) r->kind = uint16_t(r->kind | 6);
    int type = r->kind & 7;
    // An arc between a straight and a curve becomes a transition: type 2 or 3 turns into 6 or 7
    // and takes the second branch below.
    if ((type == 2 || type == 3) &&
        ((IsStraightOrTurnout(q) && IsCurveKind(n)) || (IsStraightOrTurnout(n) && IsCurveKind(q)))) {
      r->kind |= 4;
      type = r->kind & 7;
    }
    const double v = ArcOfSegment(r) > 0 ? -1 : 1;
    if (type == 2 || type == 3) {
      double a1 = std::atan2(Dy(e1, centre), Dx(e1, centre)), a2 = std::atan2(Dy(e2, centre), Dx(e2, centre));
      double f = r->offset;
      // Summed in double: a damaged store's far centre and offset saturate instead of overflowing.
      const double cx = centre.x, cy = centre.y;
      e1.x = RoundToInt(cx + f * std::cos(a1)), e1.y = RoundToInt(cy + f * std::sin(a1));
      e2.x = RoundToInt(cx + f * std::cos(a2)), e2.y = RoundToInt(cy + f * std::sin(a2));
      double turn = FoldedTurn(a2 - a1);
      // The usual cubic handle for an arc, 4/3 tan(turn / 4) times the radius. A quarter circle of
      // 100 m gets handles of about 55.23 m.
      double p = std::tan(turn / 4) * f * 4 * (1.0 / 3.0);
      auto handles = [&](double sign) {
        r->Control1().x = RoundToInt(double(e1.x) + std::sin(a1) * p * sign);
        r->Control1().y = RoundToInt(double(e1.y) - std::cos(a1) * p * sign);
        r->Control2().x = RoundToInt(double(e2.x) - std::sin(a2) * p * sign);
        r->Control2().y = RoundToInt(double(e2.y) + std::cos(a2) * p * sign);
      };
      handles(1);
      // The first try assumes one sense of rotation. With the wrong one the handles point outward,
      // the control points lie further apart than the ends, and the sign is turned.
      if (PointDistance2D(r->Control1(), r->Control2()) > PointDistance2D(e1, e2)) handles(-1);
      if (cant) {
        int8_t c = CantByte(v, b->Bytes()[112], cantDistance);
        r->end1Byte = c, r->end2Byte = c;
      }
    } else if (type == 6 || type == 7) {
      if (v > 0)
        r->kind |= 1;
      else
        r->kind &= uint16_t(~1);
      const StorePoint p5 = MakePoint(b->I32At(80), b->I32At(84)), p6 = MakePoint(b->I32At(92), b->I32At(96));
      const StorePoint meet = b->Control1();
      if (IsStraightOrTurnout(n)) {
        bool near = PointDistanceSq2D(e2, p5) < PointDistanceSq2D(e2, p6);
        // Bit 0 of the link tells which half of the parameters record applies, and bit 1 that the
        // arc is at end 1. This case is tested first, so it decides when both neighbours are
        // straight.
        r->baseLink = (r->baseLink & ~3u) | (near ? 0u : 1u) | 2u;
        const StorePoint& inner = near ? p5 : p6;
        e1.x = inner.x.Get(), e1.y = inner.y.Get();
        if (IsTrackSwitch(n)) {
          e2 = n->points[(r->end2Link & 1) ? kEnd2 : kEnd1];
        } else {
          const StorePoint& outer = near ? b->End1() : b->End2();
          e2.x = outer.x.Get(), e2.y = outer.y.Get();
        }
        // With bit 0 set, Control1 is where the arc's tangent at end 1 meets the line through end
        // 2 and meet. Control2, halfway to end 2, lies on that same line, so the curve arrives
        // along it.
        if (b->kind & 1)
          IntersectNormalLines(r->Control1(), e1, e2, std::atan2(Dy(e1, centre), Dx(e1, centre)),
                               std::atan2(Dy(e2, meet), Dx(e2, meet)) + std::numbers::pi / 2);
        else
          r->Control1().x = RoundToInt((2.0 * e1.x + e2.x) / 3),
          r->Control1().y = RoundToInt((2.0 * e1.y + e2.y) / 3);
        PointMidpoint(r->Control2(), r->Control1(), e2);
        if (cant) {
          // The arc side takes the cant from byte 112 or 113, and the straight side goes to 0
          // unless bit 2 of the parameters record's kind is set.
          r->end1Byte = CantByte(v, b->Bytes()[near ? 112 : 113], cantDistance);
          if (!(b->kind & 4)) r->end2Byte = 0;
        }
      } else if (IsStraightOrTurnout(q)) {
        // The mirror case: the arc is at end 2, bit 1 of the link stays clear, and bits 1 and 3 of
        // the parameters record's kind do the work of bits 0 and 2 above.
        bool near = PointDistanceSq2D(e1, p5) < PointDistanceSq2D(e1, p6);
        r->baseLink = (r->baseLink & ~3u) | (near ? 0u : 1u);
        const StorePoint& inner = near ? p5 : p6;
        e2.x = inner.x.Get(), e2.y = inner.y.Get();
        if (IsTrackSwitch(q)) {
          e1 = q->points[(r->end1Link & 1) ? kEnd2 : kEnd1];
        } else {
          const StorePoint& outer = near ? b->End1() : b->End2();
          e1.x = outer.x.Get(), e1.y = outer.y.Get();
        }
        if (b->kind & 2)
          IntersectNormalLines(r->Control2(), e2, e1, std::atan2(Dy(e2, centre), Dx(e2, centre)),
                               std::atan2(Dy(e1, meet), Dx(e1, meet)) + std::numbers::pi / 2);
        else
          r->Control2().x = RoundToInt((2.0 * e2.x + e1.x) / 3),
          r->Control2().y = RoundToInt((2.0 * e2.y + e1.y) / 3);
        PointMidpoint(r->Control1(), e1, r->Control2());
        if (cant) {
          r->end2Byte = CantByte(v, b->Bytes()[near ? 112 : 113], cantDistance);
          if (!(b->kind & 8)) r->end1Byte = 0;
        }
      }
    }
    r->length = SegmentTrueLength(r);
  } else {
    // Directions at the ends from the neighbours' tangents there, else the record's own.
    const double chord = std::atan2(Dy(e2, e1), Dx(e2, e1));
    double a1, a2;
    // Both angles point the way from end 1 to end 2: a1 runs from the neighbour's control point
    // into the joint, a2 from the other joint to that neighbour's control point. Their difference
    // is the curve's turn.
    if (q) {
      uint32_t code = r->end1Link & 0x7F;
      const VsfRecord* branch = (code & 2) ? BranchSlot(q) : nullptr;
      if (branch)
        a1 = Heading(branch->points[kControl2], branch->points[kEnd2], chord);
      else if (code & 1)
        a1 = Heading(q->points[kControl2], q->points[kEnd2], chord);
      else
        a1 = Heading(q->points[kControl1], q->points[kEnd1], chord);
    } else {
      a1 = Heading(e1, r->Control1(), chord);
    }
    if (n) {
      uint32_t code = r->end2Link & 0x7F;
      const VsfRecord* branch = (code & 2) ? BranchSlot(n) : nullptr;
      if (branch)
        a2 = Heading(branch->points[kEnd2], branch->points[kControl2], chord);
      else if (code & 1)
        a2 = Heading(n->points[kEnd2], n->points[kControl2], chord);
      else
        a2 = Heading(n->points[kEnd1], n->points[kControl1], chord);
    } else {
      a2 = Heading(r->Control2(), e2, chord);
    }
    const double t = PointDistance2D(e2, e1);
    // End directions a full turn apart are one direction.
    double h = FoldedTurn(a2 - a1);
    // FoldedTurn's two pi is rounded and leaves about 4e-13 for a full turn. Taken as a real turn,
    // that would give a huge radius below instead of the 1000000 used for no turn.
    if (h < 1e-12) h = 0;
    const int type = r->kind & 7;
    double want = radius;
    // Below kind 0x7000, bit 0x80 or an arc called with radius 0 keeps the stored offset.
    // Otherwise a radius of 0 lets chord and turn decide: 100 m with a turn of 0.2 gives about
    // 500.8 m.
    if (r->kind < 0x7000 && ((r->kind & 0x80) || (radius == 0 && (type == 2 || type == 3)))) want = r->offset;
    double l = want > 0 ? want : h == 0 ? 1000000.0 : 0.5 * t / std::sin(0.5 * h);
    l = std::fabs(l);
    if (type != 2 && type != 3) r->offset = ToInt32(l);
    double k = std::tan(h / 4) * l * 4 * (1.0 / 3.0);
    // An end without a neighbour keeps its control point, which also gave its direction above.
    if (q) {
      r->Control1().x = ToInt32(double(e1.x) + k * std::cos(a1) + 0.5);
      r->Control1().y = ToInt32(double(e1.y) + k * std::sin(a1) + 0.5);
    }
    if (n) {
      r->Control2().x = ToInt32(double(e2.x) - k * std::cos(a2) + 0.5);
      r->Control2().y = ToInt32(double(e2.y) - k * std::sin(a2) + 0.5);
    }
    if (!(r->kind & 0x80)) r->length = SegmentTrueLength(r);
  }
  SetCurveSideBit(r);
  return true;
}

void SetCurveSideBit(VsfRecord* r) {
  if (!r || !(r->kind & 2)) return;
  // Reads Control1, so the control points have to be final before the call. One lying on the chord
  // gives 0 and sets the bit.
  if (CrossProduct2D(r->End1(), r->End2(), r->End1(), r->Control1()) >= 0)
    r->kind |= 1;
  else
    r->kind &= uint16_t(~1);
}

double TurnoutSideOf(const VsfRecord* r) {
  if (!r || (r->kind & 0xF01F) != 0x4011) return 0;
  const VsfRecord* second = BranchSlot(r);
  // The sign tells on which side of the main line the branch ends; the size grows with the lengths
  // and is no angle. A record that is not a turnout gives 0 as well.
  return second ? CrossProduct2D(r->points[kEnd1], r->points[kEnd2], r->points[kEnd1], second->points[kEnd2])
                : 0;
}

int FitDirectionLineToTrack(VsfRecord* line, VsfRecord* track) {
  if (!line || line->Layer() != 0x70 || !track || track->Layer() >= 0x70) return 0;
  StorePoint a = track->End1(), b = track->End2();
  std::vector<VsfRecord*> sides[2];
  // A run cannot be longer than the store; a longer walk goes round a ring.
  const int limit = CurrentStore ? CurrentStore->SlotCount() : 0;
  // Side 0 leaves the track through end 1 and pushes a outward. Side 1 leaves through end 2 and
  // pushes b, measuring against the a that the first walk reached.
  for (int side = 0; side < 2; ++side) {
    VsfRecord* cur = track;
    uint8_t flag = uint8_t(side);
    for (int steps = 0; steps < limit; ++steps) {
      uint32_t link = flag ? cur->end2Link : cur->end1Link;
      if ((link & 0x7F) >= 3) break;
      uint8_t next = flag;
      VsfRecord* nb = NeighbourByDirection(cur, next);
      if (!nb || !KindsMatch(nb, track->kind) || (nb->kind & 7) != 1) break;
      const StorePoint& far = next ? nb->End2() : nb->End1();
      double len = std::hypot(Dx(b, a), Dy(b, a));
      // The quotient is the far end's distance from the line a-b as extended so far; more than
      // 2048 units, 0.25 m, ends the run.
      if (len == 0 || std::fabs(CrossProduct2D(a, b, a, far)) / len > 2048) break;
      (side == 0 ? a : b) = far;
      sides[side].push_back(nb);
      cur = nb, flag = next;
    }
  }
  const double theta = std::atan2(Dy(b, a), Dx(b, a));
  const double cx = 81920 * std::cos(theta), cy = 81920 * std::sin(theta);
  line->End1().x = ToInt32(double(a.x) - cx), line->End1().y = ToInt32(double(a.y) - cy);
  line->End2().x = ToInt32(double(b.x) + cx), line->End2().y = ToInt32(double(b.y) + cy);
  RecomputeSegment(line);
  // Offset and angle are derived from the ends, so this follows the lines that set them and comes
  // before the segments take the line as their base.
  StoreOffsetAndAngle(line);
  line->kind |= 0x80;
  // Starts at 1 for the track itself, which is set on both passes of the outer loop but counted
  // once: runs of 2 and 3 segments give 6.
  int count = 1;
  for (const auto& run : sides) {
    SetParallelToBase(track, line, 0, 0);
    for (VsfRecord* r : run) SetParallelToBase(r, line, 0, 0), ++count;
  }
  return count;
}

}  // namespace store
