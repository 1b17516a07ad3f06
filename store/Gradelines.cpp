#include "store/Gradelines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Links.h"
#include "store/Segments.h"

namespace store {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMm = 0.1220703125;  // millimetres per unit
constexpr double kUnits = 8.192;      // units per millimetre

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
  const double len = PointDistance2D(s->End1(), s->End2());
  if (len == 0) return 0;  // no chord: end 1
  StorePoint foot = p;
  SetAlongCoordinate(foot, &p, LineNormalAngle(s, 0), LineNormalDistance(s, 0));
  const double f = PointDistance2D(foot, s->End1()) / len;
  return DotProduct2D(s->End1(), s->End2(), s->End1(), foot) < 0 ? -f : f;
}

double FractionOnArc(const VsfRecord* s, const StorePoint& p) {
  StorePoint c = MakePoint(0, 0, 0);
  ArcCentreOf(s, c);
  double a1 = std::atan2(Dy(s->points[kEnd1], c), Dx(s->points[kEnd1], c));
  double a2 = std::atan2(Dy(s->points[kEnd2], c), Dx(s->points[kEnd2], c));
  double ap = std::atan2(Dy(p, c), Dx(p, c));
  double span, part;
  if (a1 > a2) {
    if (ap < a2) ap += 2 * kPi;
    if (ap > a1)
      span = a2 + 2 * kPi - a1, part = ap - a1;
    else
      span = a1 - a2, part = a1 - ap;
  } else {
    if (ap < a1) ap += 2 * kPi;
    if (ap > a2)
      span = a1 + 2 * kPi - a2, part = a1 + 2 * kPi - ap;
    else
      span = a2 - a1, part = ap - a1;
  }
  return span == 0 ? 0 : std::fabs(part) / std::fabs(span);
}

}  // namespace

int32_t ChainageAtPoint(VsfRecord* r, const StorePoint& p, VsfRecord** found) {
  VsfRecord* grade = NearestOnSegment(r, p, nullptr, false);
  if (!IsLevelLine(grade)) return -1;
  VsfRecord* s = grade;
  int32_t base = grade->value;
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
      const int e = (s->baseLink & 1) ? 3 : 0;
      const double len = params->I32At(e & 1 ? 100 : 88);
      const StorePoint& pe = params->points[e];
      const double phi =
          std::atan2(Dy(params->points[kControl1], pe), Dx(params->points[kControl1], pe)) - kPi / 2;
      const double along = (-double(q.x) * std::sin(phi) + double(q.y) * std::cos(phi)) -
                           (-double(pe.x) * std::sin(phi) + double(pe.y) * std::cos(phi));
      f = len == 0 ? 0 : along / len;
      if ((e & 1) != (s->kind & 1)) f = 1 - f;
      break;
    }
    default:
      return -1;
  }
  if (!SameChordDirection(s, grade)) f = 1 - f;
  return int32_t(uint32_t(RoundToInt(s->length * f * kMm)) + uint32_t(base));
}

VsfRecord* PointAtChainage(VsfRecord* r, int32_t chainage, StorePoint& out, double& direction) {
  if (!r || !CurrentStore) return nullptr;
  const int limit = CurrentStore->SlotCount();
  VsfRecord* s = r;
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
      const double delta = std::remainder(a2 - a1, 2 * kPi);
      const double a = a1 + f * delta;
      const double radius = std::fabs(double(s->offset));
      out.x = RoundToInt(double(c.x) + radius * std::cos(a));
      out.y = RoundToInt(double(c.y) + radius * std::sin(a));
      direction = a + (delta >= 0 ? kPi / 2 : -kPi / 2);
      return s;
    }
    case 6:
    case 7: {
      const VsfRecord* params = RecordById(s->baseLink);
      if (!IsCurveParams(params)) {
        s->kind &= uint16_t(~4);
        return nullptr;
      }
      const int e = (s->baseLink & 1) ? 3 : 0;
      const double len = params->I32At(e & 1 ? 100 : 88);
      double radius = s->offset;
      if (radius == 0) radius = PointDistance2D(params->points[kControl2], params->points[e]);
      const bool reversed = (e & 1) != (s->kind & 1);
      const double x = (reversed ? 1 - f : f) * len;
      double y = len == 0 || radius == 0 ? 0 : -x * x * x / (6 * len * radius);
      if (params->nameLink & (e == 0 ? 1u : 2u)) y = -y;
      const StorePoint& pe = params->points[e];
      const double phi = std::atan2(Dy(params->points[kControl1], pe), Dx(params->points[kControl1], pe));
      out.x = ToInt32(double(pe.x) + std::cos(phi) * x + std::sin(phi) * y);
      out.y = ToInt32(double(pe.y) + std::sin(phi) * x - std::cos(phi) * y);
      direction =
          phi + (x == 0 ? 0 : std::atan2(3 * y / x, 1.0)) + (reversed ? kPi : 0) - (s->value < 0 ? kPi : 0);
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
  const double c = (double(s->value) - prev->value) * 0.001, dz1 = (sh - HeightOf(prev)) / 8192;
  const double f = (double(next->value) - s->value) * 0.001, dz2 = (nh - sh) / 8192;
  if (c <= 0 || f <= 0 || c * c - dz1 * dz1 < 0 || f * f - dz2 * dz2 < 0) {
    store(0x80000000u, 0);
    return false;
  }
  const double m = std::sqrt(c * c - dz1 * dz1), l = std::sqrt(f * f - dz2 * dz2);
  const double angle = std::atan2(dz2 * m - dz1 * l, m * l + dz1 * dz2), u = std::fabs(angle);
  if (std::cos(u) >= 0.999999999994) {
    store(0x80000000u, 0);
    return false;
  }
  double radius = s->I16At(72) * 10.0;
  double t = std::fabs(radius * u) / 2;
  for (double side : {c, f}) {
    if (t > 0.75 * side) {
      s->SetU16At(72, uint16_t(int16_t(std::clamp(std::floor(0.1 * side / u), -32768.0, 32767.0))));
      radius = s->I16At(72) * 10.0;
      t = std::fabs(radius * u) / 2;
    }
  }
  tangent = RoundToInt(t * 8192);
  const double g = std::atan2(dz1, m);
  const double reach = std::sqrt(t * t + radius * radius) * (angle < 0 ? -1 : 1);
  centreHeight = int32_t(sh) + RoundToInt(std::cos(g + angle / 2) * reach * 8192);
  store(tangent == 0 ? 0x80000000u : uint32_t(tangent), centreHeight);
  return u > 0.0002;
}

bool CrossSectionAtChainage(VsfRecord* r, int32_t chainage, StorePoint& p, VsfRecord** outA, VsfRecord** outB,
                            int sign, StorePoint* second) {
  if (!r || chainage < 0) return false;
  VsfRecord* x = RecordById(r->nameLink);
  if (!IsCrossSection(x)) {
    r->nameLink = 0;
    return false;
  }
  // The break points around the chainage: the last one at or before it and the first one after.
  VsfRecord *a = nullptr, *b = nullptr;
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
  if (a == b) {
    p.z = HeightOf(a);
  } else {
    const double span = double(b->value) - a->value, d = double(chainage) - a->value;
    const double gradient = std::atan2(double(HeightOf(b)) - HeightOf(a), span * kUnits);
    slope = (double(HeightOf(b)) - HeightOf(a)) / span * kMm;
    bool onCurve = false;
    // On the vertical circle of a break point's curve near either end of the span.
    auto circle = [&](VsfRecord* brk, double fromBreak, double turn) {
      int32_t t, h;
      if (onCurve || !VerticalCurveAt(brk, t, h) || t < 1) return;
      if (!(fromBreak * kUnits > 0 && fromBreak * kUnits <= t)) return;
      double xr = brk->I16At(72) * 81920.0;
      const double y = t - fromBreak * kUnits;
      double ang = turn * -std::atan2(y, xr);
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
  const double f = std::fabs(DotProduct2D(e1, e2, e1, p)) / chordSq;
  return RoundToInt(Dz(e2, e1) * f + double(e1.z));
}

}  // namespace store
