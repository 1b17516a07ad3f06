#pragma once
// Points of the simulator's scene frame: x and z span the horizontal plane, y is the height, all
// in metres. Plain values and free functions; nothing here keeps state.
#include <cstdint>
#include <string>
#include <string_view>

struct SymTransform;

struct SymPoint {
  double x = 0, y = 0, z = 0;

  SymPoint() = default;
  SymPoint(double ax, double ay, double az) : x(ax), y(ay), z(az) {}

  void Set(double ax, double ay, double az) { x = ax, y = ay, z = az; }
  void Clear() { x = y = z = 0; }
  void Add(const SymPoint& p) { x += p.x, y += p.y, z += p.z; }
  void Subtract(const SymPoint& p) { x -= p.x, y -= p.y, z -= p.z; }
  double LengthSquared() const { return x * x + y * y + z * z; }
  double Length() const;
  static double DistanceSquared(const SymPoint& a, const SymPoint& b);
  static double Distance(const SymPoint& a, const SymPoint& b);
  // Every field to the nearest 0.0001 (floor after adding half a unit, as the stored files expect).
  void Round4();
  void Midpoint(const SymPoint& a, const SymPoint& b);
  void MidpointRounded(const SymPoint& a, const SymPoint& b);
  // Move by the offsets, then turn about the vertical axis through the frame's origin.
  void Transform(const SymTransform& t);

  bool operator==(const SymPoint&) const = default;
};

// A move followed by a turn about the vertical axis. The default has all fields 0 (cosine 0
// too), so it is no identity; whoever builds one keeps sine, angle and cosine in agreement.
struct SymTransform {
  double dx = 0, dy = 0, dz = 0;
  double sine = 0;
  double angle = 0;  // degrees
  double cosine = 0;

  SymTransform() = default;
  SymTransform(double ox, double oy, double oz, double s, double angleDeg, double c)
      : dx(ox), dy(oy), dz(oz), sine(s), angle(angleDeg), cosine(c) {}
  void Clear() { *this = SymTransform(); }
};

// One vertex of a triangle node: position, normal (not kept at unit length), texture u and v.
struct SymVertex {
  double x = 0, y = 0, z = 0;
  double nx = 0, ny = 0, nz = 0;
  double u = 0, v = 0;

  SymPoint Position() const { return {x, y, z}; }
  SymPoint Normal() const { return {nx, ny, nz}; }
};

// A point with two further numbers, and one with three (schema readers of the wider records).
struct SymPoint5 {
  SymPoint p;
  double a = 0, b = 0;
};
struct SymPoint6 {
  SymPoint p;
  double a = 0, b = 0, c = 0;
};

// A number with an optional text: written "7" or "3.abc".
struct SymDynSetting {
  int32_t number = 0;
  std::string text;

  void Parse(std::string_view source);
  void SetNumber(int32_t n) { number = n; }
  std::string ToText() const;
};

// A map coordinate: the value truncated toward zero, saturated at the 32-bit range (a scene value
// of 1e300 must not become an undefined conversion).
int32_t MapUnit(double v);

// An angle in degrees brought into [0, 360); 0 for an infinite or undefined one.
double WrapDegrees(double angle);

// Measures.
double RoundedDistance(const SymPoint& a, const SymPoint& b);
double HypotXZ(const SymPoint& v);
// True when the vector has no horizontal part (0 in x and z).
inline bool ZeroInXZ(const SymPoint& v) { return v.x == 0 && v.z == 0; }
double HorizontalDistance(const SymPoint& a, const SymPoint& b);
bool WithinDistance2D(const SymPoint& a, const SymPoint& b, double r);
bool WithinDistance3D(const SymPoint& a, const SymPoint& b, double r);
// Cosine of the angle at a between a->b and a->c; 0 when either side has no length.
double AngleCosine(const SymPoint& a, const SymPoint& b, const SymPoint& c);

// Horizontal-plane geometry: only x and z of `out` are written. False when the lines are nearly
// parallel or a line is given by two coinciding points; `out` is then left alone.
bool IntersectNormalFormLinesXZ(SymPoint& out, double theta1, double d1, double theta2, double d2);
bool IntersectLinesByAngle(SymPoint& out, const SymPoint& p, double alpha, const SymPoint& q, double beta);
bool IntersectLinesXZ(SymPoint& out, const SymPoint& a, const SymPoint& b, const SymPoint& c,
                      const SymPoint& d);
bool ProjectOntoLine(SymPoint& p, const SymPoint& a, const SymPoint& b);
// Where the perpendiculars at a and at b to the directions a->a2 and b->b2 meet: with the tangents
// at the two ends of an arc, its centre. False for a zero-length direction or parallel ones.
bool ArcCentreFromTangentsXZ(SymPoint& out, const SymPoint& a, const SymPoint& a2, const SymPoint& b,
                             const SymPoint& b2);

// Vertices.
void PlaneNormal(SymVertex& v, const SymPoint& a, const SymPoint& b);
void TransformPlacement(SymVertex& v, const SymTransform& t);
void VertexMidpoint(SymVertex& out, const SymVertex& a, const SymVertex& b);

// Texts of points in scenery files and exports.
std::string FormatPoint(const SymPoint& p);   // "0.####" each, one blank between
std::string FormatPoint3(const SymPoint& p);  // "0.###" each
std::string FormatNormal(const SymVertex& v);
std::string PointNormalText(const SymVertex& v);
std::string FormatTriangleVertex(const SymVertex& v);
std::string FormatVertex(double x, double y, double z, double u, double v);
std::string FormatPointShifted(const SymPoint& p, double x0, double y0);
std::string FormatXmlPoint(const SymPoint& p, std::string_view name);
std::string FormatExportPoint(const SymPoint& p, const SymPoint* offset = nullptr);
std::string FormatExportControl(const SymPoint& a, const SymPoint& b, const SymPoint& c);
