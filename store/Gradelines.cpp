/*
 * Converts between plan positions and chainages in millimetres along grade lines, and derives
 * profile heights, cross-section geometry and segment heights from them. A point is first measured
 * on the nearest record of its line; the chainage then picks the break points around it, and the
 * height comes from the straight grade between them or from a vertical circle near one of them.
 * Placing or moving a cross section and recomputing a segment both run on this path. The records
 * of CurrentStore are the shared state, and lookups may write to them too: curve results are
 * cached, radii shortened and dead links cleared.
 */
#include "store/Gradelines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "store/EditorState.h"
#include "platform/Random.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Editing.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Terrain.h"

namespace store {

namespace {

// A metre is 8192 units, so this is exactly 1 / 8.192 and the inverse of kUnits; 81920 units
// become 10000 mm.
constexpr double kMm = 0.1220703125;  // millimetres per unit
constexpr double kUnits = 8.192;      // units per millimetre

// The centre point of a cross section, control 2, carries its profile height.
int32_t HeightOf(const VsfRecord* s) { return s->points[kControl2].z; }

// Every record of a chain from its first one (end-1 links), while `keep` holds; bounded by the
// store's size so that a ring ends the walk.
template <typename Keep>
std::vector<VsfRecord*> ChainOf(VsfRecord* r, Keep keep) {
  std::vector<VsfRecord*> chain;
  if (!r || !CurrentStore) return chain;
  const int limit = CurrentStore->SlotCount();
  VsfRecord* first = r;
  for (int steps = 0; steps < limit; ++steps) {
    VsfRecord* prev = NeighbourAtStart(first);
    // On a ring the backward walk stops when it would return to r, leaving first as the record
    // just after r. The forward walk then ends on meeting first again, so no record is collected
    // twice.
    if (!prev || prev == r || !keep(prev)) break;
    first = prev;
  }
  for (VsfRecord* q = first; q && keep(q) && int(chain.size()) < limit; q = NeighbourAtEnd(q)) {
    if (!chain.empty() && q == first) break;
    chain.push_back(q);
  }
  return chain;
}

// The fraction of the straight's chord at which p's foot lies, negative behind end 1.
double FractionOnStraight(VsfRecord* s, const StorePoint& p) {
  // The result is not clamped: a foot past end 2 gives more than 1, and one behind end 1 gets its
  // sign from the dot product, since a distance alone cannot be negative.
  const double len = PointDistance2D(s->End1(), s->End2());
  if (len == 0) return 0;  // no chord: end 1
  StorePoint foot = p;
  SetAlongCoordinate(foot, &p, LineNormalAngle(s, 0), LineNormalDistance(s, 0));
  const double f = PointDistance2D(foot, s->End1()) / len;
  return DotProduct2D(s->End1(), s->End2(), s->End1(), foot) < 0 ? -f : f;
}

// Gives p's share of the arc from end 1, as angles about the centre. Which of the two arcs between
// the ends is meant follows from where p lies, not from the record's turning side, so p has to be
// on or near the arc.
double FractionOnArc(const VsfRecord* s, const StorePoint& p) {
  StorePoint c = MakePoint(0, 0, 0);
  ArcCentreOf(s, c);
  double a1 = std::atan2(Dy(s->points[kEnd1], c), Dx(s->points[kEnd1], c));
  double a2 = std::atan2(Dy(s->points[kEnd2], c), Dx(s->points[kEnd2], c));
  double ap = std::atan2(Dy(p, c), Dx(p, c));
  double span, part;
  // Angles from atan2 jump at half a turn, so ap is lifted above the smaller end angle before
  // comparing. With a1 = 3.0, a2 = -3.0 and ap = -3.1, ap becomes 3.183, which exceeds a1: span is
  // 0.283, part is 0.183, and the fraction is about 0.65.
  if (a1 > a2) {
    if (ap < a2) ap += 2 * std::numbers::pi;
    if (ap > a1)
      span = a2 + 2 * std::numbers::pi - a1, part = ap - a1;
    else
      span = a1 - a2, part = a1 - ap;
  } else {
    if (ap < a1) ap += 2 * std::numbers::pi;
    if (ap > a2)
      span = a1 + 2 * std::numbers::pi - a2, part = a1 + 2 * std::numbers::pi - ap;
    else
      span = a2 - a1, part = ap - a1;
  }
  return span == 0 ? 0 : std::fabs(part) / std::fabs(span);
}

}  // namespace

// Finds the nearest record, takes p's fraction of its length and adds the chainage at which that
// record starts. Callers such as CrossSectionAtPoint treat a negative result as no chainage, which
// covers both -1 and a point before the start of the line.
int32_t ChainageAtPoint(VsfRecord* r, const StorePoint& p, VsfRecord** found) {
  VsfRecord* grade = NearestOnSegment(r, p, nullptr, false);
  if (!IsLevelLine(grade)) return -1;
  VsfRecord* s = grade;
  int32_t base = grade->value;
  // A marked grade line with a track link has its distances measured on the track's own records.
  // The base is then what NearestOnSegment writes for the track, in place of the grade line's
  // stored value.
  if (IsLevelLineMarked(grade) && grade->word84 >= 128) {
    VsfRecord* track = RecordById(grade->word84);
    if (!IsPathSegment(track)) return -1;
    base = 0;
    s = NearestOnSegment(track, p, &base, false);
  }
  if (!IsLevelLine(s) && !IsPathSegment(s)) return -1;
  if (found) *found = s;
  double f;
  switch (s->kind & 7) {
    case 1:
      f = FractionOnStraight(s, p);
      break;
    case 2:
    case 3:
      f = FractionOnArc(s, p);
      break;
    case 6:
    case 7: {
      StorePoint q = p;
      double dir = 0;
      ProjectOntoSegmentDirected(s, q, &dir, false);
      const VsfRecord* params = RecordById(s->baseLink);
      if (!IsCurveParams(params)) return -1;
      // The low bit of the link picks one of the two ends of the parameter record: point 0 with
      // its length at byte 88, or point 3 with its length at byte 100. PointAtChainage decodes it
      // the same way, so the two must change together.
      const int e = (s->baseLink & 1) ? 3 : 0;
      const double len = params->I32At(e & 1 ? 100 : 88);
      const StorePoint& pe = params->points[e];
      // Turning the direction towards control 1 back by a quarter turn makes the expression below
      // the distance from pe along the tangent. The fraction is therefore taken on the tangent,
      // matching the x that PointAtChainage uses.
      const double phi =
          std::atan2(Dy(params->points[kControl1], pe), Dx(params->points[kControl1], pe)) - std::numbers::pi / 2;
      const double along = (-double(q.x) * std::sin(phi) + double(q.y) * std::cos(phi)) -
                           (-double(pe.x) * std::sin(phi) + double(pe.y) * std::cos(phi));
      f = len == 0 ? 0 : along / len;
      // The distance was measured from the chosen end of the parameters; a record whose low kind
      // bit differs runs the other way, so its fraction is counted from the opposite end.
      if ((e & 1) != (s->kind & 1)) f = 1 - f;
      break;
    }
    default:
      return -1;
  }
  // Chainage grows along the grade line, so the fraction is turned round on a track record laid
  // against it. For example, length 81920, f = 0.25 and base 10000 give 2500 + 10000 = 12500 mm.
  // The sum is unsigned so that damaged values wrap instead of overflowing.
  if (!SameChordDirection(s, grade)) f = 1 - f;
  return int32_t(uint32_t(RoundToInt(s->length * f * kMm)) + uint32_t(base));
}

// Sets x, y and the heading but leaves out.z alone; heights come from CrossSectionAtChainage.
// Stored values must rise towards end 2 for the walk to arrive at the right record.
VsfRecord* PointAtChainage(VsfRecord* r, int32_t chainage, StorePoint& out, double& direction) {
  if (!r || !CurrentStore) return nullptr;
  const int limit = CurrentStore->SlotCount();
  VsfRecord* s = r;
  // Back to a record that starts at or before the chainage, then forward to one that reaches it.
  // Each loop has its own step limit against rings, and the range test afterwards rejects a walk
  // that stopped short.
  for (int steps = 0; s && chainage < s->value && steps < limit; ++steps) s = NeighbourAtStart(s);
  for (int steps = 0; s && chainage > s->value + s->length * kMm && steps < limit; ++steps)
    s = NeighbourAtEnd(s);
  if (!s || chainage < s->value || chainage > s->value + s->length * kMm) return nullptr;
  const double d = (double(chainage) - double(s->value)) * kUnits;
  const double f = s->length == 0 ? 0 : d / double(s->length);
  const StorePoint &e1 = s->End1(), &e2 = s->End2();
  switch (s->kind & 7) {
    case 2:
    case 3: {
      StorePoint c = MakePoint(0, 0, 0);
      ArcCentreOf(s, c);
      const double a1 = std::atan2(Dy(e1, c), Dx(e1, c)), a2 = std::atan2(Dy(e2, c), Dx(e2, c));
      // The remainder folds the difference into half a turn either way: from 3.0 to -3.0 it is
      // 0.283, not -6. Its sign also tells the turning side, which decides whether the heading is
      // a quarter turn ahead of or behind the radius.
      const double delta = std::remainder(a2 - a1, 2 * std::numbers::pi);
      const double a = a1 + f * delta;
      const double radius = std::fabs(double(s->offset));
      out.x = RoundToInt(double(c.x) + radius * std::cos(a));
      out.y = RoundToInt(double(c.y) + radius * std::sin(a));
      direction = a + (delta >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
      return s;
    }
    case 6:
    case 7: {
      const VsfRecord* params = RecordById(s->baseLink);
      if (!IsCurveParams(params)) {
        // Without its parameters the record loses the curve bit, so kind 6 becomes 2 and 7 becomes
        // 3. This call still fails, but later calls treat the record as a plain arc.
        s->kind &= uint16_t(~4);
        return nullptr;
      }
      const int e = (s->baseLink & 1) ? 3 : 0;
      const double len = params->I32At(e & 1 ? 100 : 88);
      double radius = s->offset;
      if (radius == 0) radius = PointDistance2D(params->points[kControl2], params->points[e]);
      const bool reversed = (e & 1) != (s->kind & 1);
      const double x = (reversed ? 1 - f : f) * len;
      // The offset from the tangent is a cubic parabola, x cubed over 6 * len * radius, so it is
      // zero at the chosen end and grows towards the arc. Bit 0 or 1 of the parameters' name link,
      // one for each end, puts it on the other side.
      double y = len == 0 || radius == 0 ? 0 : -x * x * x / (6 * len * radius);
      if (params->nameLink & (e == 0 ? 1u : 2u)) y = -y;
      const StorePoint& pe = params->points[e];
      const double phi = std::atan2(Dy(params->points[kControl1], pe), Dx(params->points[kControl1], pe));
      out.x = ToInt32(double(pe.x) + std::cos(phi) * x + std::sin(phi) * y);
      out.y = ToInt32(double(pe.y) + std::sin(phi) * x - std::cos(phi) * y);
      direction =
          phi + (x == 0 ? 0 : std::atan2(3 * y / x, 1.0)) + (reversed ? std::numbers::pi : 0) - (s->value < 0 ? std::numbers::pi : 0);
      return s;
    }
    default:
      out.x = ToInt32(double(e1.x) + std::trunc(f * Dx(e2, e1)));
      out.y = ToInt32(double(e1.y) + std::trunc(f * Dy(e2, e1)));
      direction = std::atan2(Dy(e2, e1), Dx(e2, e1));
      return s;
  }
}

bool VerticalCurveAt(VsfRecord* s, int32_t& tangent, int32_t& centreHeight) {
  tangent = 0, centreHeight = 0;
  if (!IsCrossSectionMarked(s)) return false;
  // Words 100 and 104 lie where CrossSectionValues reads the fourth and fifth left pairs, so only
  // records with bit 0x20 and without 0x04 use them as a cache. In word 104, 0 means not computed,
  // 0x80000000 no curve, 0xFFFFFFFF no neighbour on either side, and other values are the tangent.
  const bool caches = (s->kind & 0x24) == 0x20;
  if (caches && s->U32At(104) != 0) {
    tangent = int32_t(s->U32At(104) & 0x7FFFFFFF);
    centreHeight = s->I32At(100);
    return s->U32At(104) != 0xFFFFFFFFu;
  }
  auto store = [&](uint32_t t, int32_t h) {
    if (caches) s->SetU32At(104, t), s->SetU32At(100, uint32_t(h));
  };
  // The neighbouring break points (or the last cross section reached) on either side.
  auto neighbour = [s](bool forward) -> VsfRecord* {
    VsfRecord* last = nullptr;
    const int limit = CurrentStore ? CurrentStore->SlotCount() : 0;
    VsfRecord* q = s;
    for (int steps = 0; steps < limit; ++steps) {
      q = forward ? NeighbourAtEnd(q) : NeighbourAtStart(q);
      if (!IsCrossSection(q) || q == s) break;
      last = q;
      if (IsCrossSectionMarked(q)) break;
    }
    return last;
  };
  VsfRecord* prev = neighbour(false);
  VsfRecord* next = neighbour(true);
  if (!prev || !next) {
    store(prev || next ? 0x80000000u : 0xFFFFFFFFu, 0);
    return false;
  }
  const double sh = HeightOf(s), nh = IsCrossSectionMarked(next) ? HeightOf(next) : sh;
  // Values are in metres from here. Chainage differences count as lengths along the slope, so the
  // level distances follow by Pythagoras; a height step longer than its slope length has no
  // solution and is cached as no curve.
  const double c = (double(s->value) - prev->value) * 0.001, dz1 = (sh - HeightOf(prev)) / 8192;
  const double f = (double(next->value) - s->value) * 0.001, dz2 = (nh - sh) / 8192;
  if (c <= 0 || f <= 0 || c * c - dz1 * dz1 < 0 || f * f - dz2 * dz2 < 0) {
    store(0x80000000u, 0);
    return false;
  }
  const double m = std::sqrt(c * c - dz1 * dz1), l = std::sqrt(f * f - dz2 * dz2);
  // The signed angle between the two grades, from their cross and dot products: positive where the
  // line bends upwards (a sag), negative at a crest. Angles below about 3.5e-6 count as a straight
  // grade.
  const double angle = std::atan2(dz2 * m - dz1 * l, m * l + dz1 * dz2), u = std::fabs(angle);
  if (std::cos(u) >= 0.999999999994) {
    store(0x80000000u, 0);
    return false;
  }
  // The radius is stored in tens of metres, and the tangent uses the small-angle form radius *
  // angle / 2.
  double radius = s->I16At(72) * 10.0;
  double t = std::fabs(radius * u) / 2;
  for (double side : {c, f}) {
    // A tangent over three quarters of the way to a neighbour has its radius cut, in the record
    // itself, until it covers about half. With radius 10000 m, angle 0.02 and side 120 m, the
    // tangent is 100 m, above 90; 600 is stored, giving 6000 m and 60 m.
    if (t > 0.75 * side) {
      s->SetU16At(72, uint16_t(int16_t(std::clamp(std::floor(0.1 * side / u), -32768.0, 32767.0))));
      radius = s->I16At(72) * 10.0;
      t = std::fabs(radius * u) / 2;
    }
  }
  tangent = RoundToInt(t * 8192);
  const double g = std::atan2(dz1, m);
  // The centre lies on the bisector of the two grades, above the break in a sag and below it at a
  // crest, which the sign of the angle selects.
  const double reach = std::sqrt(t * t + radius * radius) * (angle < 0 ? -1 : 1);
  centreHeight = ToInt32(sh + RoundToInt(std::cos(g + angle / 2) * reach * 8192));
  // A tangent that rounds to 0 is stored as 0x80000000, because a plain 0 would make the next call
  // compute it again.
  store(tangent == 0 ? 0x80000000u : uint32_t(tangent), centreHeight);
  return u > 0.0002;
}

bool CrossSectionIntervalOf(VsfRecord* s, int32_t& interval) {
  int32_t tangent = 0, centre = 0;
  VerticalCurveAt(s, tangent, centre);
  // Doubled in 64 bits and capped, since twice a large tangent would overflow an int32_t.
  interval = tangent > 0 ? int32_t(std::min<int64_t>(int64_t(tangent) * 2, INT32_MAX)) : 0;
  return interval > 0;
}

bool CrossSectionAtChainage(VsfRecord* r, int32_t chainage, StorePoint& p, VsfRecord** outA, VsfRecord** outB,
                            int sign, StorePoint* second) {
  if (!r || chainage < 0) return false;
  VsfRecord* x = RecordById(r->nameLink);
  if (!IsCrossSection(x)) {
    // A link to a record of another kind is cleared. One to a slot without a record (a damaged
    // store's) is left as the file has it: a height asked for does not change the grade line,
    // and the store never gives that slot to a new record.
    if (r->nameLink < 128 || (x && x->kind != kKindFree && x->count >= 1)) r->nameLink = 0;
    return false;
  }
  // The break points around the chainage: the last one at or before it and the first one after.
  VsfRecord *a = nullptr, *b = nullptr;
  // Chain order is taken as chainage order: a keeps being replaced while values are not past the
  // chainage, and b is set once. Before the first or after the last break point both become the
  // same record, and its height holds level.
  for (VsfRecord* q : ChainOf(x, [](const VsfRecord* c) { return IsCrossSection(c); })) {
    if (!IsCrossSectionMarked(q)) continue;
    if (q->value <= chainage)
      a = q;
    else if (!b)
      b = q;
  }
  if (!a) a = b;
  if (!b) b = a;
  if (!a) return false;
  if (outA) *outA = a;
  if (outB) *outB = b;
  double slope = 0;
  if (a == b || a->value == b->value) {
    p.z = HeightOf(a);  // two break points at one chainage leave no span to share: A's height
  } else {
    const double span = double(b->value) - a->value, d = double(chainage) - a->value;
    const double gradient = std::atan2(double(HeightOf(b)) - HeightOf(a), span * kUnits);
    // The slope is height per distance with no unit left. Breaks at 1000 and 11000 mm with heights
    // 8192 and 16384 give 0.1, and at 3500 mm the straight grade gives 8192 * 0.75 + 16384 * 0.25
    // = 10240.
    slope = (double(HeightOf(b)) - HeightOf(a)) / span * kMm;
    bool onCurve = false;
    // On the vertical circle of a break point's curve near either end of the span.
    auto circle = [&](VsfRecord* brk, double fromBreak, double turn) {
      int32_t t, h;
      if (onCurve || !VerticalCurveAt(brk, t, h) || t < 1) return;
      if (!(fromBreak * kUnits > 0 && fromBreak * kUnits <= t)) return;
      double xr = brk->I16At(72) * 81920.0;
      // The distance left to the tangent point, where the circle meets the straight grade. There y
      // is 0 and the angle equals the gradient, so height and slope join without a step; turn
      // mirrors the angle for the break at the far end.
      const double y = t - fromBreak * kUnits;
      double ang = turn * -std::atan2(y, xr);
      // With the centre below the break the curve is a crest and its upper side is used; otherwise
      // the radius is negated to give the lower side of a sag.
      if (HeightOf(brk) >= h)
        ang = -ang;
      else
        xr = -xr;
      ang += gradient;
      p.z = RoundToInt(xr * std::cos(ang)) + h;
      slope = std::sin(ang);
      onCurve = true;
    };
    circle(a, d, 1);
    circle(b, span - d, -1);
    if (!onCurve) p.z = RoundToInt(HeightOf(a) * (1 - d / span) + HeightOf(b) * d / span);
  }
  // This needs p.z already set. The second point is carried along the slope by its plan distance
  // from p, with sign +1 where it lies towards higher chainage and -1 where it lies towards lower.
  if (second)
    second->z = ToInt32(double(p.z) + RoundToInt(sign * std::sqrt(PointDistanceSq2D(p, *second)) * slope));
  return true;
}

bool CrossSectionAtPoint(VsfRecord* r, StorePoint& p, StorePoint* second, int sign) {
  int32_t chainage = ChainageAtPoint(r, p);
  return chainage >= 0 && CrossSectionAtChainage(r, chainage, p, nullptr, nullptr, sign, second);
}

int CrossSectionValues(const VsfRecord* s, double* offsets, double* heights, int capacity) {
  if (!s || capacity < 13) return 0;
  const StorePoint& centre = s->points[kControl2];
  // Index 0 is end 1, 1 to 5 the stored left pairs, 6 the centre, 7 to 11 the right pairs and 12
  // end 2. The ends are converted from units and the pairs from millimetres; left offsets are
  // negative.
  offsets[0] = -std::sqrt(PointDistanceSq2D(centre, s->points[kEnd1])) / 8192;
  heights[0] = Dz(s->points[kEnd1], centre) / 8192;
  for (int i = 0; i < 5; ++i) {
    offsets[1 + i] = -0.001 * s->U16At(88 + 4 * i);
    heights[1 + i] = 0.001 * s->I16At(90 + 4 * i);
    offsets[7 + i] = 0.001 * s->U16At(108 + 4 * i);
    heights[7 + i] = 0.001 * s->I16At(110 + 4 * i);
  }
  const VsfRecord* named = RecordById(s->nameLink);
  offsets[6] = 0;
  heights[6] = named ? -0.001 * named->U16At(80) : -0.78;
  offsets[12] = std::sqrt(PointDistanceSq2D(centre, s->points[kEnd2])) / 8192;
  heights[12] = Dz(s->points[kEnd2], centre) / 8192;
  return 13;
}

int32_t HeightOnSegmentAt(const VsfRecord* r, const StorePoint& p) {
  if (!r) return 0;
  const StorePoint &e1 = r->points[kEnd1], &e2 = r->points[kEnd2];
  if (e1.z == e2.z &&
      ((r->kind & 7) != 0 || (r->points[kControl1].z == e1.z && r->points[kControl2].z == e1.z)))
    return e1.z;
  const double chordSq = PointDistanceSq2D(e1, e2);
  if (chordSq == 0) return e1.z;  // no chord to measure along: end 1's height
  // The dot product over the squared chord is the fraction of the chord at p's foot. On a chord of
  // 10000 with the foot at 2500, heights 100 and 500 give 200. Past end 2 the slope simply
  // continues.
  const double f = std::fabs(DotProduct2D(e1, e2, e1, p)) / chordSq;
  return RoundToInt(Dz(e2, e1) * f + double(e1.z));
}

bool RepairLevelLineLink(VsfRecord* g) {
  if (!g || !CurrentStore) return false;
  const int limit = CurrentStore->SlotCount();
  // Walks back over records of one kind joined end 2 to end 1.
  auto first = [limit](VsfRecord* r, auto accept) {
    for (int steps = 0; r && steps < limit; ++steps) {
      VsfRecord* prev = (r->end1Link & 0x7F) == 1 ? NeighbourAtStart(r) : nullptr;
      if (!prev || prev == r || !accept(prev)) break;
      r = prev;
    }
    return r;
  };
  VsfRecord* x = RecordById(g->nameLink);
  VsfRecord* firstX =
      IsCrossSection(x) ? first(x, [](const VsfRecord* q) { return IsCrossSection(q); }) : nullptr;
  // An unmarked grade line with no predecessor is not accepted as the start, so the walk stops at
  // the record after it.
  VsfRecord* firstG = first(
      g, [](const VsfRecord* q) { return IsLevelLine(q) && (NeighbourAtStart(q) || IsLevelLineMarked(q)); });
  // True means the links were found intact. After g has been given a new name link the result is
  // still false.
  if (firstX && firstG && RecordById(firstG->nameLink) == firstX && RecordById(firstX->nameLink) == firstG)
    return true;
  if (firstG && RecordById(firstG->nameLink))
    if (const uint32_t name = CopiedWord(firstG, 4)) g->nameLink = name;
  return false;
}

bool PlaceCrossSection(VsfRecord* s) {
  if (!s) return true;
  VsfRecord* g = RecordById(s->nameLink);
  if (!IsLevelLine(g)) g = nullptr;
  const bool fixed = IsCrossSectionFixed(s);
  VsfRecord* base = RecordById(s->baseLink);
  // The base link survives only on a fixed cross section, on one that its grade line names back,
  // or where it leads to layer 0x70; otherwise it is cleared before it can steer the placement
  // below.
  if (!fixed && !(g && RecordById(g->nameLink) == s) && !(base && base->Layer() == 0x70)) {
    s->baseLink = 0;
    base = nullptr;
  }
  const StorePoint oldCentre = s->Control2();
  double dir = double(s->angle) + std::numbers::pi / 2;
  if (!std::isfinite(dir)) dir = 0;
  // Unless fixed, the reference point decides the chainage and the name link moves to the record
  // measured on. A fixed one keeps its stored chainage, and its centre is found from that or from
  // its base track.
  if (g && !fixed) {
    VsfRecord* found = nullptr;
    int32_t chainage = ChainageAtPoint(g, s->Control1(), &found);
    if (chainage >= 0 && found) {
      s->value = chainage;
      s->nameLink = IdOfRecord(found);
      ProjectOntoSegmentDirected(found, s->Control2(), &dir, false);
      g = IsLevelLine(found) ? found : g;
    }
  } else if (IsPathSegment(base)) {
    s->Control2().x = s->Control1().x.Get(), s->Control2().y = s->Control1().y.Get();
    ProjectOntoSegment(base, s->Control2(), &dir, false);
  } else if (g) {
    StorePoint c = s->Control2();
    if (PointAtChainage(g, s->value, c, dir)) s->Control2().x = c.x.Get(), s->Control2().y = c.y.Get();
  }
  double h = dir - std::numbers::pi / 2;
  // Word 72 has two uses: on a marked cross section it is the vertical radius, on these unmarked
  // ones its low 12 bits are a skew in tenths of a degree, so 900 adds a quarter turn.
  if (!IsCrossSectionMarked(s) && (s->LowKind() & 0x83) == 0) h += (s->U16At(72) & 0xFFF) * std::numbers::pi / 1800;
  // A damaged stored angle may be far outside a turn: fold it first, so the step below is one.
  if (std::fabs(h) > 2 * std::numbers::pi) h = std::fmod(h, 2 * std::numbers::pi);
  if (h <= -std::numbers::pi) h += 2 * std::numbers::pi;
  // An unmarked cross section takes its height from the profile. A marked one defines the profile,
  // so its height stays and its cached curve is dropped for VerticalCurveAt to compute again.
  if (!IsCrossSectionMarked(s) && g) {
    CrossSectionAtChainage(g, s->value, s->Control2(), nullptr, nullptr, 1);
  } else if ((s->kind & 0x24) == 0x20) {
    s->SetU32At(104, 0);
  }
  s->angle = float(h);
  const StorePoint& c = s->Control2();
  // The half widths are measured before the ends are rewritten, so the ends keep their distance
  // from the new centre. If the ends are less than 2 m apart, the shorter half becomes 2 m.
  double a = std::sqrt(PointDistanceSq2D(s->End1(), c)), b = std::sqrt(PointDistanceSq2D(s->End2(), c));
  if (PointDistanceSq2D(s->End1(), s->End2()) < 16384.0 * 16384.0) (a < b ? a : b) = 16384;
  const double ch = std::cos(h), sh = std::sin(h);
  s->End1().x = ToInt32(double(c.x) - a * ch), s->End1().y = ToInt32(double(c.y) - a * sh);
  s->End2().x = ToInt32(double(c.x) + b * ch), s->End2().y = ToInt32(double(c.y) + b * sh);
  // The default reference point, a little apart from any other so that they stay apart on the map.
  const int mode = s->kind & 3;
  const VsfRecord* named = RecordById(s->nameLink);
  StorePoint reference = s->Control1();
  // Mode 1 keeps the reference point's place in plan and shifts its height with the centre. Mode 2
  // puts it on the right, other modes on the left; 819.2 units are 0.1 m, so the default 29 means
  // 2.9 m plus the spread.
  if (mode == 1) {
    reference.z = ToInt32(double(c.z) + Dz(s->Control1(), oldCentre));
  } else {
    if (!fixed) {
      const bool right = mode == 2;
      const double w = named ? DecodeCompactValue(named->Bytes()[right ? 83 : 82]) + 3 : 29;
      const double reach = (w * 819.2 + plat::RandomBelow(819) + plat::RandomBelow(819)) * (right ? 1 : -1);
      reference.x = ToInt32(double(c.x) + reach * ch), reference.y = ToInt32(double(c.y) + reach * sh);
    }
    reference.z = ToInt32(double(c.z) + plat::RandomBelow(410) + plat::RandomBelow(410) - 820);
  }
  StorePoint& stored = s->Control1();
  // The stored point is replaced only when it is more than about 0.1 m off in plan, or 0.2 m in
  // height, so small differences do not shift it.
  if (std::fabs(Dx(stored, reference)) > 820 || std::fabs(Dy(stored, reference)) > 820)
    stored.x = reference.x.Get(), stored.y = reference.y.Get();
  if (std::fabs(Dz(stored, reference)) > 1640) stored.z = reference.z.Get();
  return true;
}

bool MoveCrossSectionPoint(VsfRecord* s, int index, int32_t x, int32_t y) {
  if (!s || index < 0 || index > 4) return false;
  if (index == 2) return true;
  if (index == 4) {
    s->Control1().x = x, s->Control1().y = y;
    // Placement reads the mode, so a non-zero one is set to 1 first; otherwise PlaceCrossSection
    // could move the point back to its default side.
    s->kind |= 0x40;
    if (s->kind & 3) s->kind = uint16_t((s->kind & ~3) | 1);
    PlaceCrossSection(s);
    // The link is read again because the placement may have changed it. If this cross section
    // heads the profile, the start of the grade line follows: g takes its chainage, and the
    // previous record's point 3 moves to the centre.
    VsfRecord* g = RecordById(s->nameLink);
    if (IsLevelLine(g) && RecordById(g->nameLink) == s) {
      VsfRecord* prev = NeighbourAtStart(g);
      if (IsLevelLine(prev)) {
        g->value = s->value.Get();
        MoveObjectPoint(prev, 3, s->Control2().x, s->Control2().y);
      }
    }
    return true;
  }
  StorePoint& p = s->points[index == 0 ? kEnd1 : index == 1 ? kControl1 : kEnd2];
  p.x = x, p.y = y;
  const double h = s->angle;
  const double normal = h + std::numbers::pi / 2;
  // Replaces q's component across the cross section with that of the other point, so q stays on
  // the line at heading h and a dragged end can only slide along it.
  auto onLine = [&](StorePoint& q, const StorePoint& through) {
    SetAlongCoordinate(q, &q, normal,
                       std::cos(normal) * double(through.x) + std::sin(normal) * double(through.y));
  };
  if (index == 1 && !(s->flags & 0x40)) {
    onLine(s->Control2(), s->Control1());
    PlaceCrossSection(s);
    return true;
  }
  onLine(p, s->Control2());
  if (index == 1) s->kind = uint16_t((s->kind & ~3) | 1);
  return true;
}

bool FitLevelLineStitch(VsfRecord* r) {
  if (!r) return true;
  VsfRecord* a = RecordById(r->nameLink);
  VsfRecord* b = RecordById(r->baseLink);
  if (!a || !b) return true;
  auto nearer = [](const VsfRecord* line, const StorePoint& to) {
    return PointDistanceSq2D(line->points[kEnd1], to) < PointDistanceSq2D(line->points[kEnd2], to) ? 0u : 1u;
  };
  const uint32_t ea = nearer(a, b->Control2()), eb = nearer(b, a->Control2());
  r->nameLink = IdOfRecord(a) | ea;
  r->baseLink = IdOfRecord(b) | eb;
  // word80 holds the number of records wanted, at most 10, which fill bytes 88 to 127. The number
  // found is written back, so a short walk also lowers the request for the next fit.
  uint32_t count = std::min<uint32_t>(r->word80, 10);
  r->End1() = eb ? b->End2() : b->End1();
  r->Control1() = ea ? a->End2() : a->End1();
  uint8_t flag = uint8_t(ea);
  VsfRecord* q = a;
  uint32_t stored = 0;
  const int limit = CurrentStore ? CurrentStore->SlotCount() : 0;
  for (int steps = 0; stored < count && steps < limit; ++steps) {
    q = NeighbourByDirection(q, flag);
    if (!q) break;
    if (q->kind & 0x20) continue;
    r->SetU32At(88 + 4 * int(stored), IdOfRecord(q) | (flag ? 0u : 1u));
    ++stored;
  }
  r->word80 = stored;
  // Bit 0x40 records the side on which control 2 lies, and is left alone while bit 0x80 is set.
  if (!(r->kind & 0x80)) {
    if (CrossProduct2D(r->End1(), r->Control1(), r->Control1(), r->Control2()) > 0)
      r->kind |= 0x40;
    else
      r->kind &= uint16_t(~0x40);
  }
  return true;
}

namespace {

// The grade line for a segment's end: the one its neighbour there names, else its own, searched
// along its chain for the record nearest to the end.
VsfRecord* GradeLineAt(VsfRecord* s, VsfRecord* neighbour, const StorePoint& end) {
  VsfRecord* g = neighbour ? RecordById(neighbour->nameLink) : nullptr;
  if (!IsLevelLine(g)) g = RecordById(s->nameLink);
  if (!IsLevelLine(g)) return nullptr;
  VsfRecord* nearest = NearestOnSegment(g, end, nullptr, false);
  return IsLevelLine(nearest) ? nearest : nullptr;
}

// The height of the rails above the terrain: the named surface record's millimetres.
double RailHeight(const VsfRecord* s) {
  if (!IsPathSegment(s)) return 0;
  const VsfRecord* surface = RecordById(s->word88);
  return surface ? surface->I16At(30) * kUnits : 0;
}

}  // namespace

bool RecomputeSegmentHeights(VsfRecord* s) {
  if (!s) return true;
  VsfRecord* branch = IsTrackSwitch(s) ? BranchSlot(s) : nullptr;
  VsfRecord* g1 = GradeLineAt(s, NeighbourAtStart(s), s->End1());
  VsfRecord* g2 = GradeLineAt(s, NeighbourAtEnd(s), s->End2());
  VsfRecord *breakA = nullptr, *breakB = nullptr;
  auto fromTerrain = [s](StorePoint& end, StorePoint& control, bool curved) {
    const double z = TerrainHeightAt(end, nullptr, false);
    // The limit is -10000 m in units; at or below it the lookup found no terrain and the old
    // height stays.
    if (z <= -81920000) return;  // no terrain there
    end.z = RoundToInt(z + RailHeight(s));
    if (!curved) return;
    const double len = std::sqrt(PointDistanceSq2D(s->End1(), s->End2()));
    const double dir = std::atan2(Dy(control, end), Dx(control, end));
    StorePoint ahead = end;
    ahead.x = RoundToInt(double(end.x) + len * std::cos(dir)),
    ahead.y = RoundToInt(double(end.y) + len * std::sin(dir));
    const double za = TerrainHeightAt(ahead, nullptr, false);
    if (za > -81920000) control.z = RoundToInt(za + RailHeight(s));
  };
  const bool curved = (s->kind & 7) != 1;
  if (g1) {
    // Control 1 lies ahead of end 1, and control 2 behind end 2, so the sign for the second end is
    // the reverse of this one.
    const int sign = SameChordDirection(s, g1) ? 1 : -1;
    int32_t chainage = ChainageAtPoint(g1, s->End1());
    if (chainage >= 0) {
      CrossSectionAtChainage(g1, chainage, s->End1(), &breakA, &breakB, sign, &s->Control1());
      if (branch) {
        branch->End1().z = s->End1().z.Get();
        // The call writes the height of the point it is given, so a copy is passed and only the
        // branch's control changes; the branch end already has the shared height.
        StorePoint e = branch->End1();
        CrossSectionAtChainage(g1, chainage, e, nullptr, nullptr, sign, &branch->Control1());
      }
    }
  } else {
    fromTerrain(s->End1(), s->Control1(), curved);
  }
  if (g2) {
    const int sign = SameChordDirection(s, g2) ? -1 : 1;
    int32_t chainage = ChainageAtPoint(g2, s->End2());
    if (chainage >= 0)
      CrossSectionAtChainage(g2, chainage, s->End2(), &breakA, &breakB, sign, &s->Control2());
  } else {
    fromTerrain(s->End2(), s->Control2(), curved);
  }
  if (CurrentEditorState && breakA && breakB) {
    CurrentEditorState->markerPoints[0] = breakA->Control2();
    CurrentEditorState->markerPoints[2] = breakB->Control2();
  }
  VsfRecord* g = g1 ? g1 : g2;
  if (g && !(s->flags & 0x40)) {
    // The lower chainage of the segment is stored, negative when it runs against the grade line:
    // one lying between 5000 and 8000 mm with end 2 at 5000 gets -5000.
    s->value = SameChordDirection(s, g) ? ChainageAtPoint(g, s->End1()) : -ChainageAtPoint(g, s->End2());
    const VsfRecord* named = RecordById(s->nameLink);
    bool repoint = g1 == g2 && g1 != named;
    if (!repoint && named && (OptionWords[0] & (1u << 14))) repoint = true;
    if (repoint) {
      VsfRecord* nearest = NearestOnSegment(g, s->Control1(), nullptr, false);
      if (IsLevelLine(nearest)) s->nameLink = IdOfRecord(nearest);
    }
  }
  // This layer has its four heights stored in millimetres; they replace what was computed above,
  // so they must be applied after it.
  if (s->Layer() == 0x5F) {
    s->End1().z = RoundToInt(s->I16At(116) * kUnits), s->Control1().z = RoundToInt(s->I16At(118) * kUnits);
    s->Control2().z = RoundToInt(s->I16At(120) * kUnits), s->End2().z = RoundToInt(s->I16At(122) * kUnits);
  }
  if (IsPathSegment(s)) {
    const double e1 = s->End1().z, e2 = s->End2().z, c1 = s->Control1().z, c2 = s->Control2().z;
    // Heights are even on a straight when the controls sit at thirds: ends 0 and 300 need about
    // 100 and 200. On a curve only the sums are compared. More than 3 units off sets bit 0x20.
    const bool uneven =
        curved ? std::fabs(c1 + c2 - e1 - e2) > 3
               : std::fabs(c1 - (e1 + (e2 - e1) / 3)) > 3 || std::fabs(c2 - (e1 + 2 * (e2 - e1) / 3)) > 3;
    if (uneven)
      s->kind |= 0x20;
    else
      s->kind &= uint16_t(~0x20);
    for (int off : {96, 100})
      if (VsfRecord* attached = RecordById(s->U32At(off)); IsPlacedObject(attached))
        ReshapeObject(attached, 0);
  }
  // Neighbours and objects come last because the segment's heights, value and kind bit must be
  // final before anything that depends on them is reshaped.
  ReshapeSegment(NeighbourAtStart(s), 0);
  ReshapeSegment(NeighbourAtEnd(s), 0);
  if (branch) ReshapeSegment(NeighbourAtEnd(branch), 0);
  ReshapeObjectsOn(s);
  return true;
}

}  // namespace store
