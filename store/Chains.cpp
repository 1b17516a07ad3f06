/*
 * Finds the segment of a linked chain nearest to a point, drops the point onto that segment's
 * curve, and walks runs of like segments. Both projection functions go through Project, which gets
 * its segment from NearestOnSegment and then treats straights, arcs and transitions separately;
 * the directed form only turns the resulting direction. The walks step with NeighbourByDirection,
 * whose flag tells which end to leave by and is updated on the way, so the old flag is kept where
 * the chainage needs both. Projection also writes editor markers and can alter a transition
 * record.
 */
#include "store/Chains.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Segments.h"

namespace store {

namespace {

constexpr double kHalfPi = 1.5707963267948966;
// 1000 / 8192: a store unit is 1/8192 m, so a length of 8192 units gives 1000 mm.
constexpr double kMmPerUnitK = 0.1220703125;
// Bisection on a transition stops here at the latest; 0.4 units is reached after ~40 halvings
// of any length a store can hold.
constexpr int kMaxBisectionSteps = 200;

double Distance(const StorePoint& a, const StorePoint& b) { return std::hypot(Dx(a, b), Dy(a, b)); }

bool HasNameLink(const VsfRecord* r) { return r->nameLink >= 128; }
bool HasVerticalCurve(const VsfRecord* r) { return DecodeDecadeSize(r->radiusCode) != 0; }

// 32-bit arithmetic of the stored chainages.
int32_t Neg(int32_t v) { return int32_t(0u - uint32_t(v)); }
int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Abs(int32_t v) { return v < 0 ? Neg(v) : v; }
int32_t LengthMm(const VsfRecord* r, bool negative) {
  int32_t mm = RoundToInt(double(r->length.Get()) * kMmPerUnitK);
  return negative ? Neg(mm) : mm;
}

// Chainage after a step from prev to cur; dir and old are the flags after and before it.
void StepChainage(const VsfRecord* prev, const VsfRecord* cur, bool dir, bool old, int32_t& out) {
  if (HasNameLink(prev)) {
    out = Abs(prev->value);
    return;
  }
  if (!cur) return;
  // The result is worked out afresh from cur's stored value, so nothing adds up over a long walk.
  // With both flags set, prev 1000 mm and cur 2000 mm long, a value of 5000 gives 5000 - 1000 =
  // 4000, and -5000 gives -(-5000 - 2000) = 7000.
  int32_t q = cur->value;
  if (dir != old) q = Neg(q);
  if ((cur->value > 0) == dir) {
    q = Add(q, LengthMm(prev, old));
    if (!old) q = Neg(q);
  } else {
    q = Add(q, LengthMm(cur, old));
    if (old) q = Neg(q);
  }
  out = q;
}

// Chainage when the walk's answer is cur itself.
int32_t FinalChainage(const VsfRecord* prev, const VsfRecord* cur, bool dir, bool old) {
  if (HasNameLink(cur)) return Abs(cur->value);
  // The counterpart of StepChainage, starting from prev's value. With both flags set and prev 1000
  // mm long, 5000 gives 6000; with cur 2000 mm long, -5000 gives 3000.
  int32_t q = prev->value;
  if (dir != old) q = Neg(q);
  if ((prev->value > 0) == old) {
    q = Add(q, LengthMm(prev, !dir));
    if (!dir) q = Neg(q);
  } else {
    q = Add(q, LengthMm(cur, !dir));
    if (dir) q = Neg(q);
  }
  return q;
}

// The turnout slot whose side p lies on: the branch when p is on its side of the main chord.
VsfRecord* SlotOnSideOf(VsfRecord* r, const StorePoint& p) {
  if (!IsTrackSwitch(r)) return r;
  VsfRecord* second = BranchSlot(r);
  if (!second) return r;
  // A point exactly on the chord gives 0 and counts as right.
  bool left = CrossProduct2D(r->End1(), r->End2(), r->End1(), p) > 0;
  bool branchRight = (second->kind & 1) != 0;
  return left != branchRight ? second : r;
}

// Direction of the vector a -> b, or `fallback` when it is zero.
double DirectionOr(const StorePoint& a, const StorePoint& b, double fallback) {
  double dx = Dx(b, a), dy = Dy(b, a);
  return dx == 0 && dy == 0 ? fallback : std::atan2(dy, dx);
}

// A marker counts as set when its x is not 0; the arc case then leaves it alone, while the
// transition case overwrites it.
void SetMarker(int i, const StorePoint& p, bool onlyWhenUnset = false) {
  if (!CurrentEditorState) return;
  StorePoint& m = CurrentEditorState->markerPoints[i];
  if (onlyWhenUnset && m.x != 0) return;
  m = p;
}

// The projection itself; q receives the record the point was dropped on.
int Project(VsfRecord* start, StorePoint& p, double* direction, bool followBranch, bool* heightSet,
            VsfRecord*& q) {
  q = NearestOnSegment(start, p, nullptr, followBranch);
  if (!q) return -1;
  if (IsLevelLine(q)) {
    VsfRecord* section = RecordById(q->nameLink);
    if (IsCrossSection(section) && IsPathSegment(BaseRecordOf(section))) {
      q = NearestOnSegment(BaseRecordOf(section), p, nullptr, followBranch);
      if (!q) return -1;
    }
  }
  if (followBranch) q = SlotOnSideOf(q, p);
  const StorePoint e1 = q->End1(), e2 = q->End2();
  switch (q->kind & 7) {
    case 1: {
      // The angle is that of the line's normal, so p keeps its place along the line and takes the
      // line's own distance across it. The ends do not limit the result.
      SetAlongCoordinate(p, &p, LineNormalAngle(q, 0), LineNormalDistance(q, 0));
      if (direction) *direction = std::atan2(Dy(e2, e1), Dx(e2, e1));
      if (heightSet && !HasVerticalCurve(q)) {
        // p already lies on the line here. With heights 100 and 200 at the ends, a chord of 1000
        // and p 250 from end 1, the height is 125.
        double chord = Distance(e2, e1);
        // Coincident ends have no slope: the height is end 1's.
        p.z = chord == 0 ? e1.z.Get() : ToInt32(Distance(p, e1) * Dz(e2, e1) / chord + double(e1.z));
        *heightSet = true;
      }
      return 0;
    }
    case 2:
    case 3: {
      StorePoint c = MakePoint(0, 0, 0);
      ArcCentreOf(q, c);
      SetMarker(2, c, true);
      double theta = std::atan2(Dy(p, c), Dx(p, c));
      const VsfRecord* second = IsTrackSwitch(q) ? BranchSlot(q) : nullptr;
      double radius = std::fabs(second ? double(second->I32At(116)) : double(q->offset));
      // Moves p along its ray from the centre: with centre (0, 0) and radius 1000, the point (300,
      // 400) goes to (600, 800).
      p.x = ToInt32(std::floor(std::cos(theta) * radius + double(c.x) + 0.5));
      p.y = ToInt32(std::floor(std::sin(theta) * radius + double(c.y) + 0.5));
      // The tangent is square to the radius; the cross product picks which of its two ways to
      // take. The angle is not reduced to one turn.
      if (direction) *direction = theta - kHalfPi + (CrossProduct2D(c, p, e1, p) > 0 ? std::numbers::pi : 0);
      if (heightSet && !HasVerticalCurve(q)) {
        if (e1.z == e2.z || radius == 0) {
          p.z = e1.z.Get();
          *heightSet = true;
        } else {
          double ax = Dx(e1, c), ay = Dy(e1, c), bx = Dx(e2, c), by = Dy(e2, c);
          double px = Dx(p, c), py = Dy(p, c);
          // The cross product of two radii is the radius squared times the sine of the angle
          // between them. The height follows the ratio of the angles from end 1: p at 30 degrees
          // of a 60 degree arc gets half the rise.
          double k = bx * ay - by * ax;
          if (k != 0) {
            // Rounded points can put the sines a hair beyond 1.
            auto arcsin = [radius](double v) {
              return std::asin(std::clamp(v / radius / radius, -1.0, 1.0));
            };
            double whole = arcsin(k);
            p.z = whole == 0 ? e1.z.Get()
                             : ToInt32(arcsin(px * ay - py * ax) * Dz(e2, e1) / whole + double(e1.z));
            *heightSet = true;
          }
        }
      }
      return 0;
    }
    case 6:
    case 7: {
      VsfRecord* params = RecordById(q->baseLink);
      if (!IsCurveParams(params)) {
        // Kind 6 becomes 2 and 7 becomes 3 in the record itself, so this call answers -1 and a
        // later one takes the arc case.
        q->kind &= uint16_t(~4);  // without its parameters the transition is an arc of that side
        return -1;
      }
      const bool atEnd2 = (q->baseLink & 1) != 0;
      const StorePoint s = atEnd2 ? params->End2() : params->End1();
      const double phi = std::atan2(Dy(params->Control1(), s), Dx(params->Control1(), s));
      const double len = params->I32At(atEnd2 ? 100 : 88);
      const bool present = (params->kind & (atEnd2 ? 1 : 2)) != 0;
      const bool otherWay = (params->nameLink & (atEnd2 ? 2u : 1u)) != 0;
      const double radius = q->offset;
      // The curve is y = cc * x^3 along the tangent at s. Radius 600 and length 60 give cc = 1 /
      // 216000, so y is 1 at x = 60. A cc of 0 leaves a straight line.
      double cc = present && radius != 0 && len != 0 ? 1.0 / (6.0 * radius * len) : 0.0;
      if (otherWay) cc = -cc;
      SetMarker(0, p);
      const double cs = std::cos(phi), sn = std::sin(phi);
      const double px = Dx(p, s), py = Dy(p, s);
      // Turns p into a frame with its origin at s and u along phi. The v axis is mirrored, which
      // makes the same formula its own inverse in framePoint.
      const double u = cs * px + sn * py, v = sn * px - cs * py;
      auto dist = [&](double x, double y) { return std::hypot(x - u, y - v); };
      double xlo = 0, ylo = 0, xhi = len, yhi = cc * len * len * len;
      double dlo = dist(xlo, ylo), dhi = dist(xhi, yhi), xm = 0, ym = 0, dm = dlo;
      for (int step = 0; step < kMaxBisectionSteps; ++step) {
        xm = (xlo + xhi) / 2, ym = cc * xm * xm * xm, dm = dist(xm, ym);
        // The end farther from the point moves to the middle, so the bracket closes in on the near
        // part of the curve.
        if (dlo > dhi)
          xlo = xm, ylo = ym, dlo = dm;
        else
          xhi = xm, yhi = ym, dhi = dm;
        if (std::hypot(xhi - xlo, yhi - ylo) <= 0.4) break;
      }
      auto framePoint = [&](double x, double y) {
        StorePoint f = s;
        f.x = Add(RoundToInt(cs * x + sn * y), s.x);
        f.y = Add(RoundToInt(sn * x - cs * y), s.y);
        return f;
      };
      SetMarker(1, framePoint(xlo, ylo));
      SetMarker(2, framePoint(xhi, yhi));
      const StorePoint p0 = p;
      StorePoint m = framePoint(xm, ym);
      p.x = m.x.Get(), p.y = m.y.Get();
      if (direction) {
        // Well off the curve, the direction is square to the line from p to the dropped point.
        // Close to it, rounding would spoil that angle, so the slope 3 * cc * x^2 is used instead.
        if (dm > 30.0)
          *direction = std::atan2(Dx(p0, p), Dy(p, p0)) + (CrossProduct2D(e1, p, e1, p0) > 0 ? std::numbers::pi : 0);
        else
          *direction = phi - std::atan2(3 * cc * xm * xm, 1.0) + (atEnd2 != ((q->kind & 1) != 0) ? std::numbers::pi : 0);
      }
      // With ends of unequal height a transition gives none: p.z and heightSet stay as passed, so
      // the caller must set heightSet to false beforehand.
      if (heightSet && !HasVerticalCurve(q) && e1.z == e2.z) {
        p.z = e1.z.Get();
        *heightSet = true;
      }
      return 0;
    }
    default:
      return -1;
  }
}

}  // namespace

VsfRecord* NearestOnSegment(VsfRecord* start, const StorePoint& p, int32_t* chainage, bool followBranch) {
  if (!start) return nullptr;
  double d1 = Distance(p, start->End1()), d2 = Distance(p, start->End2());
  uint8_t flag = d2 < d1 ? 1 : 0;
  double best = std::min(d1, d2);
  VsfRecord *prev2 = nullptr, *prev = start, *cur = start;
  bool old = flag;
  int32_t q = chainage ? *chainage : 0;
  for (int steps = 1;; ++steps) {
    prev2 = prev;
    prev = cur;
    old = flag;
    VsfRecord* from = followBranch ? SlotOnSideOf(cur, p) : cur;
    cur = NeighbourByDirection(from, flag);
    if (chainage) StepChainage(prev, cur, flag, old, q);
    // The chain ends here, turns back or has links that do not agree, so prev is the answer
    // without a look at its normals.
    if (cur == prev2 || !cur || !LinksMatch(cur, prev)) {
      if (chainage) *chainage = q;
      return prev;
    }
    double d = Distance(p, flag ? cur->End2() : cur->End1());
    if (steps > kMaxNearestSteps) return nullptr;
    // d is taken at cur's far end. Once it stops shrinking, the nearest joint is the one between
    // prev and cur.
    if (d < best)
      best = d;
    else
      break;
  }
  // The walk stopped between prev and cur: prev is the answer when p lies between its end normals.
  const StorePoint& entry = old ? prev->End1() : prev->End2();
  const StorePoint& exit = old ? prev->End2() : prev->End1();
  const StorePoint& entryCtrl = old ? prev->Control1() : prev->Control2();
  const StorePoint& exitCtrl = old ? prev->Control2() : prev->Control1();
  double chord = DirectionOr(entry, exit, 0.0);
  double a = DirectionOr(entry, entryCtrl, chord);
  double b = DirectionOr(exitCtrl, exit, chord);
  auto along = [](const StorePoint& pt, double angle) {
    return double(pt.x) * std::cos(angle) + double(pt.y) * std::sin(angle);
  };
  bool t1 = along(p, a) < along(entry, a);
  bool t2 = along(p, b) < along(exit, b);
  // On a straight walked from x = 0 to 100, p at 60 is past the entry but short of the exit, so
  // the flags differ and prev is it. At 110 both are false and cur is taken.
  if (t1 != t2) {
    if (chainage) *chainage = q;
    return prev;
  }
  // q holds the chainage for an answer of prev, so cur needs its own.
  if (chainage) *chainage = FinalChainage(prev, cur, flag, old);
  return cur;
}

int ProjectOntoSegment(VsfRecord* start, StorePoint& p, double* direction, bool followBranch,
                       bool* heightSet) {
  VsfRecord* q = nullptr;
  return Project(start, p, direction, followBranch, heightSet, q);
}

int ProjectOntoSegmentDirected(VsfRecord* start, StorePoint& p, double* direction, bool followBranch,
                               bool* heightSet) {
  VsfRecord* q = nullptr;
  int result = Project(start, p, direction, followBranch, heightSet, q);
  if (result == 0 && direction) {
    bool straight = (q->kind & 7) == 1;
    // A value of 0 turns the direction on curves but not on straights.
    if (straight ? q->value < 0 : q->value <= 0) *direction += std::numbers::pi;
  }
  return result;
}

VsfRecord* WalkChain(const VsfRecord* ref, VsfRecord*& cur, int& dirFlag, int& count, uint16_t value,
                     uint16_t mask) {
  uint8_t dir = dirFlag > 0;
  // The first neighbour found brings this to 0, so from A through B and C, with an unlike D
  // beyond, the count is 2. It stays -1 when cur has no neighbour.
  count = -1;
  VsfRecord* next = cur;
  if (!ref || !cur) return cur;
  // A run cannot be longer than the store; a longer walk goes round a ring.
  const int limit = CurrentStore ? CurrentStore->SlotCount() : 0;
  for (;;) {
    cur = next;
    next = NeighbourByDirection(cur, dir);
    if (!next) return cur;
    ++count;
    dirFlag = dir ? 1 : 0;
    if (!KindsMatch(next, ref->kind)) return next;
    // Value 2 with mask 6 accepts kinds whose low three bits are 2 or 3.
    bool alike = value != 0 ? (next->kind & mask) == value : IsCurveKind(next);
    if (!alike || count > limit) return next;
  }
}

}  // namespace store
