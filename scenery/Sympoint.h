#pragma once
// Points of the simulator's scene frame: x and z span the horizontal plane, y is the height, all
// in metres. Plain values and free functions; nothing here keeps state.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A number as the text wrote it, in 32 bits: a sign, the count of digits after the point (0..15)
// and the digits as a whole number below 2^27. Its double is the digits divided by the power of
// ten, the one rounding the text reader makes, so it reads back bit for bit what was read.
namespace symdecimal {
constexpr uint32_t kDigitsLimit = 1u << 27;
inline constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// False when the digits or the decimals do not fit.
inline bool Encode(uint64_t digits, int decimals, bool negative, uint32_t& code) {
  if (digits >= kDigitsLimit || decimals < 0 || decimals > 15) return false;
  code =
      (negative ? 0x80000000u : 0u) | static_cast<uint32_t>(decimals) << 27 | static_cast<uint32_t>(digits);
  return true;
}
inline double Value(uint32_t code) {
  const double v = static_cast<double>(code & (kDigitsLimit - 1)) / kPowersOfTen[(code >> 27) & 15];
  return code >> 31 ? -v : v;
}
// The code whose Value is `v` bit for bit, when there is one with at most 15 decimals.
bool FromDouble(double v, uint32_t& code);
// A whole token that is a plain decimal (a sign, 1 to 15 digits, a point among them) as its
// digits, decimals and sign; false for any other token. Its value is what plat::StrictToDouble
// makes of the token: the digits and the power of ten are exact, the one division rounds.
bool Parse(std::string_view token, uint64_t& digits, int& decimals, bool& negative);
}  // namespace symdecimal

// A number of a statement in 4 bytes. The numbers of the many small statements are short
// decimals as the text wrote them: such a number keeps its decimal code (symdecimal) and reads
// back bit for bit the double the text reader made. The geometry tools round to whole
// ten-thousandths by multiplying with 0.0001, which seldom gives the double of the decimal: such a
// number keeps its whole ten-thousandths under the pattern of 14 decimals. Any other double (a
// tool's result, -1e300, a third, a NaN) goes to a slot of a process-wide store and reads back
// exactly as well; its code is the one pattern symdecimal gives a negative number with 15
// decimals, whose digits are then the slot's index (the few decimals with 14 decimals, or
// negative with 15, that a text may give go to a slot too). A copy takes a
// slot of its own, the same number set again reuses its slot, and the slot is freed with the
// number. Numbers on several threads may take and free slots at the same time.
class SymNumber {
 public:
  SymNumber() = default;
  SymNumber(double v) { Set(v); }
  SymNumber(const SymNumber& other) : code_(other.code_) {
    if (InSlot()) code_ = kSlotMark | TakeSlot(other.Wide());
  }
  SymNumber(SymNumber&& other) noexcept : code_(other.code_) { other.code_ = 0; }
  SymNumber& operator=(const SymNumber& other) {
    if (other.InSlot())
      SetWide(other.Wide());
    else
      SetCode(other.code_);
    return *this;
  }
  SymNumber& operator=(SymNumber&& other) noexcept {
    if (this != &other) {
      Release();
      code_ = other.code_;
      other.code_ = 0;
    }
    return *this;
  }
  SymNumber& operator=(double v) {
    Set(v);
    return *this;
  }
  ~SymNumber() { Release(); }

  operator double() const { return Value(); }
  double Value() const { return (code_ & kRareForms) != kRareForms ? symdecimal::Value(code_) : RareValue(); }

  SymNumber& operator+=(double v) { return *this = Value() + v; }
  SymNumber& operator-=(double v) { return *this = Value() - v; }
  SymNumber& operator*=(double v) { return *this = Value() * v; }
  SymNumber& operator/=(double v) { return *this = Value() / v; }

  void Set(double v);
  // The number a text gave as its decimal (1 to 15 digits as a whole number, how many of them
  // stand after the point, the sign): its value is the digits divided by the power of ten.
  void SetDecimal(uint64_t digits, int decimals, bool negative) {
    uint32_t code;
    if (symdecimal::Encode(digits, decimals, negative, code) && PlainCode(code)) {
      SetCode(code);
      return;
    }
    const double v = static_cast<double>(digits) / symdecimal::kPowersOfTen[decimals];
    SetWide(negative ? -v : v);
  }
  // SetDecimal for digits below symdecimal::kDigitsLimit with at most 13 decimals, given as their
  // code (symdecimal::Encode): such a code is always kept as it is.
  void SetShortDecimal(uint32_t code) { SetCode(code); }
  // Whether the number is kept in its 4 bytes (false: in a slot of the store).
  bool Decimal() const { return !InSlot(); }

  // Slots of the store in use (all threads), for tests.
  static size_t SlotsInUse();

 private:
  static constexpr uint32_t kSlotMark = 0xF8000000u;  // negative, 15 decimals
  static constexpr uint32_t kRareForms = 0x70000000u;  // 14 or 15 decimals
  static constexpr uint32_t kTimesForm = 0x70000000u;  // 14 decimals: whole ten-thousandths
  static constexpr uint32_t kFormMask = 0x78000000u;
  // A code of symdecimal that is kept as it is (neither the slot's pattern nor the multiplied one).
  static bool PlainCode(uint32_t code) {
    return (code & kSlotMark) != kSlotMark && (code & kFormMask) != kTimesForm;
  }
  double RareValue() const {
    if (InSlot()) return Wide();
    if ((code_ & kFormMask) != kTimesForm) return symdecimal::Value(code_);
    const double v = static_cast<double>(code_ & (symdecimal::kDigitsLimit - 1)) * 0.0001;
    return code_ >> 31 ? -v : v;
  }
  static constexpr uint32_t kBlockBits = 12;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;
  bool InSlot() const { return (code_ & kSlotMark) == kSlotMark; }
  double Wide() const { return *SlotAddress(code_ & ~kSlotMark); }
  void SetCode(uint32_t code) {
    Release();
    code_ = code;
  }
  void SetWide(double v) {
    if (InSlot())
      *SlotAddress(code_ & ~kSlotMark) = v;
    else
      code_ = kSlotMark | TakeSlot(v);
  }
  void Release() {
    if (InSlot()) FreeSlot(code_ & ~kSlotMark);
    code_ = 0;
  }
  static double* SlotAddress(uint32_t slot);
  static uint32_t TakeSlot(double v);
  static void FreeSlot(uint32_t slot);

  uint32_t code_ = 0;  // 0 is +0.0
};

// A point of three such numbers (12 bytes for 24): a statement's place in the scene.
struct SymNumberPoint {
  SymNumber x, y, z;

  SymNumberPoint() = default;
  SymNumberPoint(const SymPoint& p) : x(p.x), y(p.y), z(p.z) {}
  SymNumberPoint& operator=(const SymPoint& p) {
    x = p.x, y = p.y, z = p.z;
    return *this;
  }
  operator SymPoint() const { return Point(); }
  SymPoint Point() const { return {x, y, z}; }
  // By value, as SymPoint compares.
  bool operator==(const SymNumberPoint& o) const { return Point() == o.Point(); }
  bool operator==(const SymPoint& p) const { return Point() == p; }

  void Set(double ax, double ay, double az) { x = ax, y = ay, z = az; }
  // As SymPoint::Transform.
  void Transform(const SymTransform& t) {
    SymPoint p = Point();
    p.Transform(t);
    *this = p;
  }
};

// A vertex line as the reader's usual case takes it: from `line`, the first byte of its first
// number, eight short decimals each after blanks, within 64 bytes, with at least 72 bytes of the
// text readable from `line`. False for any other line (the codes then all 0); else the numbers'
// decimal codes (a normal below 0.0001 as 0), and `after` one past the last number. The one decoding of such lines, for
// the reader and for vertices kept as their place in the text alike.
namespace symvertexline {
bool Decode(const char* line, uint32_t (&codes)[8], const char** after = nullptr);
}  // namespace symvertexline

// The vertices of a triangle node. Terrain is most of a large scenery's numbers, and each number
// comes as a short decimal. A node read from the usual text keeps its vertices as their places in
// that text (two bytes a vertex: the text is kept anyway, to write the node back as it was, and
// a statement's text stays unchanged while the statement lives), and reads each vertex from there
// when asked. Vertices set one by one keep their 32-bit decimals (symdecimal) while every number
// has one, 32 bytes a vertex instead of 64; a vertex given as doubles (a tool moved or split the
// node, or a number did not fit) turns the whole list into doubles. Any change to vertices kept
// as places, and any copy of them, first takes them out of the text into decimals. However kept,
// a vertex reads back as the same doubles; it is handed out by value.
class SymVertices {
 public:
  SymVertices() = default;
  SymVertices(const SymVertices& other) { CopyFrom(other); }
  SymVertices(SymVertices&& other) noexcept { Take(other); }
  SymVertices& operator=(const SymVertices& other);
  SymVertices& operator=(SymVertices&& other) noexcept;
  ~SymVertices() { Release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  SymVertex operator[](size_t i) const { return At(i); }
  SymVertex At(size_t i) const {
    if (wide_) return static_cast<const SymVertex*>(data_)[i];
    uint32_t line[8];
    const uint32_t* c = Codes(i, line);
    return {symdecimal::Value(c[0]), symdecimal::Value(c[1]), symdecimal::Value(c[2]),
            symdecimal::Value(c[3]), symdecimal::Value(c[4]), symdecimal::Value(c[5]),
            symdecimal::Value(c[6]), symdecimal::Value(c[7])};
  }
  SymPoint Position(size_t i) const {
    if (wide_) return static_cast<const SymVertex*>(data_)[i].Position();
    uint32_t line[8];
    const uint32_t* c = Codes(i, line);
    return {symdecimal::Value(c[0]), symdecimal::Value(c[1]), symdecimal::Value(c[2])};
  }
  void Set(size_t i, const SymVertex& v);
  void push_back(const SymVertex& v);
  // Appends a vertex given as the codes of its eight numbers (x y z nx ny nz u v).
  void PushDecimals(const uint32_t (&codes)[8]);
  // Appends a vertex kept as its place in the text: `line` is a line symvertexline::Decode takes,
  // in a text that stays as it is while these vertices (or the list they are handed to by
  // TakeRead) live. False, and nothing appended, where the vertex cannot be kept so (the list holds
  // vertices of another kind, or the place lies too far from the first vertex's).
  bool PushPlace(const char* line);
  // The reader's list into a node's (this): vertices kept as places stay places, in a block of
  // their own size; any other kind is copied as a copy would.
  void TakeRead(const SymVertices& reader);
  // Empties the list; its memory is kept for the next vertices of the same kind.
  void clear() {
    size_ = 0;
    wide_ = false;
  }
  // Whether the vertices are kept as decimals, in the text or as codes (false: as doubles).
  bool Decimal() const { return !wide_; }
  // Whether the vertices are kept as their places in the text.
  bool InText() const { return inText_ && size_ != 0; }
  // Bytes of the vertices' own memory block.
  size_t BlockBytes() const;

  class const_iterator {
   public:
    using value_type = SymVertex;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(const SymVertices* list, size_t i) : list_(list), i_(i) {}
    SymVertex operator*() const { return list_->At(i_); }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const SymVertices* list_ = nullptr;
    size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  void CopyFrom(const SymVertices& other);
  void Take(SymVertices& other);
  void Release();
  void Widen();
  void Grow();
  // Vertices kept as places put into codes (nothing for any other kind).
  void OutOfText();
  // The codes of vertex i: where they lie, or decoded from the text into `room`.
  const uint32_t* Codes(size_t i, uint32_t (&room)[8]) const {
    if (!inText_) return static_cast<const uint32_t*>(data_) + 8 * i;
    symvertexline::Decode(FirstPlace() + Offsets()[i], room);
    return room;
  }

  // Vertices kept as places lie in a block of where the first one stands (a pointer) and each
  // one's distance from there (two bytes a vertex, as many as the capacity).
  static size_t PlaceBlockBytes(size_t capacity) { return sizeof(const char*) + capacity * sizeof(uint16_t); }
  const char* FirstPlace() const {
    const char* first;
    std::memcpy(&first, data_, sizeof first);
    return first;
  }
  void SetFirstPlace(const char* first) { std::memcpy(data_, &first, sizeof first); }
  uint16_t* Offsets() const {
    return reinterpret_cast<uint16_t*>(static_cast<char*>(data_) + sizeof(const char*));
  }

  void* data_ = nullptr;  // 8 codes per vertex, a SymVertex each when wide, or a block of places
  uint32_t size_ = 0;
  uint32_t capacity_ : 30 = 0;
  uint32_t wide_ : 1 = 0;
  uint32_t inText_ : 1 = 0;  // data_ is a block of places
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
