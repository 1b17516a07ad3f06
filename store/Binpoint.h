#pragma once
// Geometry on integer store points (1/8192 m). No state; nothing allocated but the texts.
#include <cstdint>
#include <string>

#include "store/Binclass.h"

namespace store {

// floor(v + 0.5): halves go towards +infinity.
int32_t RoundToInt(double v);
// Truncation towards zero that saturates: results outside the int32 range are not defined by
// the geometry, but must not be undefined behaviour either (NaN gives 0).
int32_t ToInt32(double v);

// Differences a - b taken in 32 bits, as the store's own arithmetic does.
inline double Dx(const StorePoint& a, const StorePoint& b) {
  return double(int32_t(uint32_t(a.x.Get()) - uint32_t(b.x.Get())));
}
inline double Dy(const StorePoint& a, const StorePoint& b) {
  return double(int32_t(uint32_t(a.y.Get()) - uint32_t(b.y.Get())));
}
inline double Dz(const StorePoint& a, const StorePoint& b) {
  return double(int32_t(uint32_t(a.z.Get()) - uint32_t(b.z.Get())));
}
// Inline: the store-wide checks call these for every end of every record.
inline double PointDistanceSq3D(const StorePoint& a, const StorePoint& b) {
  const double dx = Dx(a, b), dy = Dy(a, b), dz = Dz(a, b);
  return dx * dx + dy * dy + dz * dz;
}
inline double PointDistanceSq2D(const StorePoint& a, const StorePoint& b) {
  const double dx = Dx(a, b), dy = Dy(a, b);
  return dx * dx + dy * dy;
}
// Planar distance rounded; capped at the largest int32.
int32_t PointDistance2D(const StorePoint& a, const StorePoint& b);
int32_t PointDistance3D(const StorePoint& a, const StorePoint& b);
// True when x or y differ by more than one unit (z is not compared).
bool PointsDiffer(const StorePoint& a, const StorePoint& b);
// out = rounded mean of a and b (out may be a or b).
void PointMidpoint(StorePoint& out, const StorePoint& a, const StorePoint& b);
// Intersections set out.x and out.y and answer true; parallel or degenerate lines leave out alone.
bool IntersectNormalFormLines(StorePoint& out, double phi1, double d1, double phi2, double d2);
bool IntersectLines(StorePoint& out, const StorePoint& p1, const StorePoint& p2, const StorePoint& p3,
                    const StorePoint& p4);
bool IntersectNormalLines(StorePoint& out, const StorePoint& p, const StorePoint& q, double a, double b);
// The vertex of a curve's tangent polygon: where the line through end1 and control1 meets the line
// through control2 and end2, rounded to whole units (x and y; z is left). False, with out left,
// when a pair of points coincides or the lines are parallel (|determinant| below 1e-12).
bool TangentIntersection(StorePoint& out, const StorePoint& end1, const StorePoint& control1,
                         const StorePoint& end2, const StorePoint& control2);
// Keeps the point's coordinate across direction theta and sets its coordinate along it.
void SetAlongCoordinate(StorePoint& out, const StorePoint* src, double theta, double along);
double DotProduct2D(const StorePoint& p1, const StorePoint& p2, const StorePoint& p3, const StorePoint& p4);
double CrossProduct2D(const StorePoint& p1, const StorePoint& p2, const StorePoint& p3, const StorePoint& p4);
double SinAngleBetween(const StorePoint& p1, const StorePoint& p2, const StorePoint& p3,
                       const StorePoint& p4);
// The scenery-text form "x height z" in metres (x = -east, z = north).
std::string FormatPointText(const StorePoint& p, int32_t heightOffset, std::string* out = nullptr);
std::string FormatPointOffsetText(const StorePoint& p, const StorePoint* base, std::string* out = nullptr);
double ArcRadiusFromDeflection(const StorePoint& a, const StorePoint& b, const StorePoint& c, double l);
// Splits the cubic Bezier p (4 points) at its parameter midpoint: p keeps the first half, q gets
// the second. Every intermediate point is rounded.
void SplitBezierHalf(StorePoint* p, StorePoint* q);
inline void HalveBezier(StorePoint* p, StorePoint* q) { SplitBezierHalf(p, q); }

}  // namespace store
