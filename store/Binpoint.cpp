/*
 * Plane and space geometry on points with 32-bit integer coordinates: distances, line
 * intersections, angles, arc radii, curve splitting and text. Calculations run in double, and
 * results that go back into a point are mostly rounded by RoundToInt. The line functions all
 * reduce their input to a normal angle and a distance from the origin, then meet in
 * IntersectNormalFormLines. Nothing here keeps state between calls.
 */
#include "store/Binpoint.h"

#include <climits>
#include <cmath>
#include <numbers>

#include "platform/Numbers.h"

namespace store {

// Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundToInt(double v) { return ToInt32(std::floor(v + 0.5)); }

int32_t ToInt32(double v) {
  // The negated test also catches NaN, which becomes 0; casting it or an out-of-range value would
  // be undefined.
  if (!(v >= double(INT32_MIN))) return v != v ? 0 : INT32_MIN;
  if (v > double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

int32_t PointDistance2D(const StorePoint& a, const StorePoint& b) {
  double d = std::floor(std::hypot(Dx(a, b), Dy(a, b)) + 0.5);
  return d > 2147483647.0 ? INT32_MAX : int32_t(d);
}

int32_t PointDistance3D(const StorePoint& a, const StorePoint& b) {
  return ToInt32(std::floor(std::hypot(std::hypot(Dx(a, b), Dy(a, b)), Dz(a, b)) + 0.5));
}

// Tolerates one unit on each axis, as rounding can cause, and ignores height.
bool PointsDiffer(const StorePoint& a, const StorePoint& b) {
  return std::fabs(Dx(a, b)) > 1 || std::fabs(Dy(a, b)) > 1;
}

// All three results are computed before out is written, so out may be a or b; SplitBezierHalf
// relies on this.
void PointMidpoint(StorePoint& out, const StorePoint& a, const StorePoint& b) {
  int32_t x = RoundToInt((double(a.x) + double(b.x)) * 0.5);
  int32_t y = RoundToInt((double(a.y) + double(b.y)) * 0.5);
  int32_t z = RoundToInt((double(a.z) + double(b.z)) * 0.5);
  out.x = x, out.y = y, out.z = z;
}

// Each line is x*cos(phi) + y*sin(phi) = d. With phi1 = 0, d1 = 5, phi2 = 90 degrees and d2 = 7
// the result is (5, 7). Near-parallel lines give false and leave out untouched; z is never
// written.
bool IntersectNormalFormLines(StorePoint& out, double phi1, double d1, double phi2, double d2) {
  double det = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2);
  if (det > -1e-12 && det < 1e-12) return false;
  out.x = RoundToInt((d1 * std::sin(phi2) - d2 * std::sin(phi1)) / det);
  out.y = RoundToInt((d2 * std::cos(phi1) - d1 * std::cos(phi2)) / det);
  return true;
}

bool IntersectLines(StorePoint& out, const StorePoint& p1, const StorePoint& p2, const StorePoint& p3,
                    const StorePoint& p4) {
  // Two equal points give no direction, yet atan2(0, 0) would still return an angle.
  if ((p1.x == p2.x && p1.y == p2.y) || (p3.x == p4.x && p3.y == p4.y)) return false;
  double phi1 = std::atan2(Dy(p2, p1), Dx(p2, p1)) - std::numbers::pi / 2;
  double phi2 = std::atan2(Dy(p4, p3), Dx(p4, p3)) - std::numbers::pi / 2;
  double d1 = std::cos(phi1) * double(p1.x) + std::sin(phi1) * double(p1.y);
  double d2 = std::cos(phi2) * double(p3.x) + std::sin(phi2) * double(p3.y);
  return IntersectNormalFormLines(out, phi1, d1, phi2, d2);
}

bool TangentIntersection(StorePoint& out, const StorePoint& end1, const StorePoint& control1,
                         const StorePoint& end2, const StorePoint& control2) {
  return IntersectLines(out, end1, control1, control2, end2);
}

bool IntersectNormalLines(StorePoint& out, const StorePoint& p, const StorePoint& q, double a, double b) {
  double d1 = std::cos(a) * double(p.x) + std::sin(a) * double(p.y);
  double d2 = std::cos(b) * double(q.x) + std::sin(b) * double(q.y);
  return IntersectNormalFormLines(out, a, d1, b, d2);
}

// Moves the point along direction theta until its coordinate there is `along`, keeping its
// coordinate across. With theta 0, (3, 4) and along 10 give (10, 4). Without src, out itself is
// moved; z stays as it is in out.
void SetAlongCoordinate(StorePoint& out, const StorePoint* src, double theta, double along) {
  const StorePoint& p = src ? *src : out;
  double s = std::sin(theta), c = std::cos(theta);
  double u = -double(p.x) * s + double(p.y) * c;
  int32_t x = RoundToInt(along * c - u * s);
  int32_t y = RoundToInt(along * s + u * c);
  out.x = x, out.y = y;
}

double DotProduct2D(const StorePoint& p1, const StorePoint& p2, const StorePoint& p3, const StorePoint& p4) {
  return Dx(p2, p1) * Dx(p4, p3) + Dy(p2, p1) * Dy(p4, p3);
}

double CrossProduct2D(const StorePoint& p1, const StorePoint& p2, const StorePoint& p3,
                      const StorePoint& p4) {
  return Dx(p2, p1) * Dy(p4, p3) - Dy(p2, p1) * Dx(p4, p3);
}

double SinAngleBetween(const StorePoint& p1, const StorePoint& p2, const StorePoint& p3,
                       const StorePoint& p4) {
  double l1 = std::hypot(Dx(p2, p1), Dy(p2, p1)), l2 = std::hypot(Dx(p4, p3), Dy(p4, p3));
  // A zero-length side gives 0, the same answer as parallel sides.
  if (l1 == 0 || l2 == 0) return 0;
  return CrossProduct2D(p1, p2, p3, p4) / (l1 * l2);
}

std::string FormatPointText(const StorePoint& p, int32_t h, std::string* out) {
  std::string t = plat::FormatFloat("0.#### ", -double(p.x) / 8192.0);
  t += plat::FormatFloat("0.#### ", (double(p.z) + double(h)) / 8192.0);
  t += plat::FormatFloat("0.####", double(p.y) / 8192.0);
  if (out) *out = t;
  return t;
}

std::string FormatPointOffsetText(const StorePoint& p, const StorePoint* base, std::string* out) {
  if (!base) return FormatPointText(p, 0, out);
  StorePoint d{int32_t(Dx(p, *base)), int32_t(Dy(p, *base)), int32_t(Dz(p, *base))};
  return FormatPointText(d, 0, out);
}

double ArcRadiusFromDeflection(const StorePoint& a, const StorePoint& b, const StorePoint& c, double l) {
  double theta = std::atan2(Dy(a, b), Dx(a, b)) + std::numbers::pi / 2;
  double d = std::floor(std::cos(theta) * double(b.x) + 0.5 + std::sin(theta) * double(b.y));
  // q becomes the foot of c on the line through a and b, so alpha is the angle at a between that
  // line and c. At 45 degrees, l = 100 gives about 241.
  StorePoint q = c;
  SetAlongCoordinate(q, &c, theta, d);
  double alpha = std::atan2(std::hypot(Dx(c, q), Dy(c, q)), std::hypot(Dx(q, a), Dy(q, a)));
  if (0.0001 * l > alpha) return 20000;
  // Reached only when l is zero or less, since a positive l has already returned 20000; keeps the
  // division from a zero tangent.
  if (alpha == 0) return 1;
  return l / std::tan(alpha / 2);
}

void SplitBezierHalf(StorePoint* p, StorePoint* q) {
  StorePoint m;
  // The old end must be saved first, because p[3] becomes the split point. For x values 0, 8, 16,
  // 24, p ends as 0, 4, 8, 12 and q as 12, 16, 20, 24.
  q[3] = p[3];
  PointMidpoint(m, p[1], p[2]);
  PointMidpoint(p[1], p[0], p[1]);
  PointMidpoint(q[2], p[2], p[3]);
  PointMidpoint(p[2], p[1], m);
  PointMidpoint(q[1], m, q[2]);
  PointMidpoint(p[3], p[2], q[1]);
  q[0] = p[3];
}

}  // namespace store
