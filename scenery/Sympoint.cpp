#include "scenery/Sympoint.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/Numbers.h"
#include "scenery/Symnumberstore.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string F3(double v) { return plat::FormatFloat("0.###", v); }
std::string F4(double v) { return plat::FormatFloat("0.####", v); }
std::string F8(double v) { return plat::FormatFloat("0.########", v); }
std::string F9(double v) { return plat::FormatFloat("0.#########", v); }

double Round4Value(double c) { return std::floor(c * 10000 + 0.5) * 0.0001; }

}  // namespace

double SymPoint::Length() const { return std::sqrt(LengthSquared()); }

double SymPoint::DistanceSquared(const SymPoint& a, const SymPoint& b) {
  SymPoint d = a;
  d.Subtract(b);
  return d.LengthSquared();
}

double SymPoint::Distance(const SymPoint& a, const SymPoint& b) { return std::sqrt(DistanceSquared(a, b)); }

void SymPoint::Round4() {
  x = Round4Value(x);
  y = Round4Value(y);
  z = Round4Value(z);
}

void SymPoint::Midpoint(const SymPoint& a, const SymPoint& b) {
  x = (a.x + b.x) / 2;
  y = (a.y + b.y) / 2;
  z = (a.z + b.z) / 2;
}

void SymPoint::MidpointRounded(const SymPoint& a, const SymPoint& b) {
  x = std::floor((a.x + b.x) * 5000 + 0.5) * 0.0001;
  y = std::floor((a.y + b.y) * 5000 + 0.5) * 0.0001;
  z = std::floor((a.z + b.z) * 5000 + 0.5) * 0.0001;
}

void SymPoint::Transform(const SymTransform& t) {
  x += t.dx;
  y += t.dy;
  z += t.dz;
  const double nx = x * t.cosine - z * t.sine;
  const double nz = x * t.sine + z * t.cosine;
  x = nx;
  z = nz;
}

void SymDynSetting::Parse(std::string_view source) {
  const size_t dot = source.find('.');
  std::string_view head = source.substr(0, dot);
  text = dot == std::string_view::npos ? std::string() : std::string(source.substr(dot + 1));
  long long n = 0;
  number = plat::StrictToInt(head, n) && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

std::string SymDynSetting::ToText() const {
  std::string s = std::to_string(number);
  if (!text.empty()) {
    s += '.';
    s += text;
  }
  return s;
}

double RoundedDistance(const SymPoint& a, const SymPoint& b) {
  const double d = SymPoint::Distance(a, b);
  return std::trunc(d * 1000 + 0.5) * 0.001;
}

double HypotXZ(const SymPoint& v) { return std::hypot(v.x, v.z); }

double HorizontalDistance(const SymPoint& a, const SymPoint& b) { return std::hypot(a.x - b.x, a.z - b.z); }

bool WithinDistance2D(const SymPoint& a, const SymPoint& b, double r) {
  const double dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz < r * r;
}

bool WithinDistance3D(const SymPoint& a, const SymPoint& b, double r) {
  return SymPoint::DistanceSquared(a, b) < r * r;
}

double AngleCosine(const SymPoint& a, const SymPoint& b, const SymPoint& c) {
  const SymPoint u{b.x - a.x, b.y - a.y, b.z - a.z};
  const SymPoint w{c.x - a.x, c.y - a.y, c.z - a.z};
  const double lu = std::hypot(std::hypot(u.x, u.y), u.z);
  const double lw = std::hypot(std::hypot(w.x, w.y), w.z);
  if (lu == 0 || lw == 0) return 0;
  return (u.x * w.x + u.y * w.y + u.z * w.z) / (lu * lw);
}

bool IntersectNormalFormLinesXZ(SymPoint& out, double theta1, double d1, double theta2, double d2) {
  const double c1 = std::cos(theta1), s1 = std::sin(theta1);
  const double c2 = std::cos(theta2), s2 = std::sin(theta2);
  const double det = c1 * s2 - s1 * c2;
  if (det > -1e-12 && det < 1e-12) return false;
  out.x = (d1 * s2 - d2 * s1) / det;
  out.z = (d2 * c1 - d1 * c2) / det;
  return true;
}

bool IntersectLinesByAngle(SymPoint& out, const SymPoint& p, double alpha, const SymPoint& q, double beta) {
  const double d1 = p.x * std::cos(alpha) + p.z * std::sin(alpha);
  const double d2 = q.x * std::cos(beta) + q.z * std::sin(beta);
  return IntersectNormalFormLinesXZ(out, alpha, d1, beta, d2);
}

bool IntersectLinesXZ(SymPoint& out, const SymPoint& a, const SymPoint& b, const SymPoint& c,
                      const SymPoint& d) {
  if (b.x - a.x == 0 && b.z - a.z == 0) return false;
  if (d.x - c.x == 0 && d.z - c.z == 0) return false;
  const double t1 = std::atan2(b.z - a.z, b.x - a.x) - kPi / 2;
  const double t2 = std::atan2(d.z - c.z, d.x - c.x) - kPi / 2;
  const double d1 = a.x * std::cos(t1) + a.z * std::sin(t1);
  const double d2 = c.x * std::cos(t2) + c.z * std::sin(t2);
  return IntersectNormalFormLinesXZ(out, t1, d1, t2, d2);
}

bool ProjectOntoLine(SymPoint& p, const SymPoint& a, const SymPoint& b) {
  if (a.x == b.x && a.z == b.z) return false;
  const double theta = std::atan2(b.z - a.z, b.x - a.x);
  SymPoint foot = p;
  if (!IntersectLinesByAngle(foot, a, theta + kPi / 2, p, theta)) return false;
  p.x = foot.x;
  p.z = foot.z;
  return true;
}

bool ArcCentreFromTangentsXZ(SymPoint& out, const SymPoint& a, const SymPoint& a2, const SymPoint& b,
                             const SymPoint& b2) {
  if ((a2.x == a.x && a2.z == a.z) || (b2.x == b.x && b2.z == b.z)) return false;
  // A line in normal form whose normal is the tangent is the perpendicular through the end.
  return IntersectLinesByAngle(out, a, std::atan2(a2.z - a.z, a2.x - a.x), b,
                               std::atan2(b2.z - b.z, b2.x - b.x));
}

void PlaneNormal(SymVertex& v, const SymPoint& a, const SymPoint& b) {
  const SymPoint u{v.x - a.x, v.y - a.y, v.z - a.z};
  const SymPoint w{b.x - v.x, b.y - v.y, b.z - v.z};
  v.nx = u.y * w.z - u.z * w.y;
  v.ny = u.z * w.x - u.x * w.z;
  v.nz = u.x * w.y - u.y * w.x;
}

void TransformPlacement(SymVertex& v, const SymTransform& t) {
  SymPoint p = v.Position();
  p.Transform(t);
  v.x = p.x, v.y = p.y, v.z = p.z;
  const double nx = v.nx * t.cosine - v.nz * t.sine;
  const double nz = v.nx * t.sine + v.nz * t.cosine;
  v.nx = nx;
  v.nz = nz;
}

void VertexMidpoint(SymVertex& out, const SymVertex& a, const SymVertex& b) {
  auto pos = [](double p, double q) { return std::floor((p + q) * 5000 + 0.5) * 0.0001; };
  auto nrm = [](double p, double q) { return std::floor((p + q) * 250) * 0.001; };
  out.x = pos(a.x, b.x);
  out.y = pos(a.y, b.y);
  out.z = pos(a.z, b.z);
  out.nx = nrm(a.nx, b.nx);
  out.ny = nrm(a.ny, b.ny);
  out.nz = nrm(a.nz, b.nz);
  out.u = (a.u + b.u) * 0.5;
  out.v = (a.v + b.v) * 0.5;
}

std::string FormatPoint(const SymPoint& p) { return F4(p.x) + ' ' + F4(p.y) + ' ' + F4(p.z); }

std::string FormatPoint3(const SymPoint& p) { return F3(p.x) + ' ' + F3(p.y) + ' ' + F3(p.z); }

std::string FormatNormal(const SymVertex& v) { return F3(v.nx) + ' ' + F3(v.ny) + ' ' + F3(v.nz); }

std::string PointNormalText(const SymVertex& v) { return FormatPoint(v.Position()) + ' ' + FormatNormal(v); }

std::string FormatTriangleVertex(const SymVertex& v) {
  return FormatPoint3(v.Position()) + ' ' + FormatNormal(v) + ' ' + F9(v.u) + ' ' + F9(v.v);
}

std::string FormatVertex(double x, double y, double z, double u, double v) {
  return F8(x) + ' ' + F8(y) + ' ' + F8(z) + ' ' + plat::FloatToStr(u) + ' ' + plat::FloatToStr(v);
}

std::string FormatPointShifted(const SymPoint& p, double x0, double y0) {
  return F4(x0 - p.x) + ' ' + F4(y0 + p.z) + ' ' + F4(p.y);
}

std::string FormatXmlPoint(const SymPoint& p, std::string_view name) {
  std::string s = "    <point name=\"";
  s += name;
  s += "\" x=\"" + F3(p.x) + "\" y=\"" + F3(p.y) + "\" z=\"" + F3(p.z) + "\" />\n";
  return s;
}

std::string FormatExportPoint(const SymPoint& p, const SymPoint* offset) {
  const SymPoint o = offset ? *offset : SymPoint();
  return ' ' + F3(-(p.x + o.x)) + ' ' + F3(p.z + o.z);
}

std::string FormatExportControl(const SymPoint& a, const SymPoint& b, const SymPoint& c) {
  if (a.x != 0 || a.z != 0) return ' ' + F3(-(a.x + b.x)) + ' ' + F3(a.z + b.z);
  return ' ' + F3(0.01 - (2 * b.x + c.x) / 3) + ' ' + F3((2 * b.z + c.z) / 3);
}

double WrapDegrees(double angle) {
  if (!std::isfinite(angle)) return 0;
  // fmod first: adding 360 to a huge negative angle changes nothing and would never end.
  angle = std::fmod(angle, 360);
  if (angle < 0) angle += 360;
  return angle >= 360 ? 0 : angle;
}

int32_t MapUnit(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return v > 0 ? 2147483647 : -2147483647;
  return static_cast<int32_t>(v);
}

namespace {
// std::nearbyint for a value that is not negative, in line (no call into the maths library): below
// 2^52 adding and taking away 2^52 rounds to a whole number in the current rounding mode, as
// nearbyint does; from 2^52 on every double is whole already.
inline double NearbyWhole(double x) {
  constexpr double kTwo52 = 4503599627370496.0;
  if (!(x < kTwo52)) return x;
  return (x + kTwo52) - kTwo52;
}
}  // namespace

namespace {
// Whether the digits of `magnitude` with k decimals fit below the digits' limit.
bool DigitsFit(double magnitude, int k) {
  return NearbyWhole(magnitude * symdecimal::kPowersOfTen[k]) < symdecimal::kDigitsLimit;
}
// For each count of decimals k, the least magnitude whose digits with k decimals do not fit. The
// product and its rounding grow with the magnitude, so the digits fit for every magnitude below
// it and none from it on: the bound is found by halving over the doubles' bit patterns (which
// order the magnitudes), with the very test it stands for.
struct FitTable {
  std::array<double, 16> bounds;
  // By the binary exponent's bits: how many bounds lie above the binade's least magnitude, and the
  // one bound inside the binade (bounds a tenfold apart leave room for one at most; +inf: none).
  std::array<int8_t, 2048> above;
  std::array<double, 2048> inside;
};
const FitTable& FitBounds() {
  static const FitTable table = [] {
    FitTable t{};
    for (int k = 0; k < 16; ++k) {
      uint64_t fits = 0, fails = std::bit_cast<uint64_t>(static_cast<double>(symdecimal::kDigitsLimit));
      while (fails - fits > 1) {
        const uint64_t mid = fits + (fails - fits) / 2;
        (DigitsFit(std::bit_cast<double>(mid), k) ? fits : fails) = mid;
      }
      t.bounds[size_t(k)] = std::bit_cast<double>(fails);
    }
    for (uint64_t e = 0; e < 2047; ++e) {
      const double low = std::bit_cast<double>(e << 52), high = std::bit_cast<double>((e + 1) << 52);
      int above = 0;
      double inside = std::numeric_limits<double>::infinity();
      for (int k = 1; k <= 15; ++k) {
        const double b = t.bounds[size_t(k)];
        above += b > low;
        if (b > low && b < high) inside = b;
      }
      t.above[e] = static_cast<int8_t>(above);
      t.inside[e] = inside;
    }
    return t;
  }();
  return table;
}
}  // namespace

namespace {
// FromDouble's work, in line where a number is set.
[[gnu::always_inline]] inline bool DecimalOf(double v, uint32_t& code) {
  using namespace symdecimal;
  if (!std::isfinite(v)) return false;
  const bool negative = std::signbit(v);
  const double magnitude = std::fabs(v);
  if (magnitude >= kDigitsLimit) return false;
  // The code with the fewest decimals is wanted, and trying each count costs a division. Any code
  // of d decimals that gives v, its digits times 10^(top - d), is one of top decimals (top the most
  // decimals whose digits still fit) that gives v too: the same quotient, so the same rounding. And
  // times 10^top, v lies within a few units of the last place of those digits (below 4e-8 under
  // the digits' limit), so they are the whole number nearest to it and no other. So: that one
  // candidate is tried once, and its trailing zeros give the fewest decimals.
  if (!(NearbyWhole(magnitude) < kDigitsLimit)) return false;
  // The digits of k decimals fit for every magnitude below the k-th bound and for no other: top is
  // the count of bounds above the magnitude, read from the table of its binade.
  const FitTable& fit = FitBounds();
  const uint64_t binade = std::bit_cast<uint64_t>(magnitude) >> 52;
  const int top = fit.above[binade] - (magnitude >= fit.inside[binade]);
  const double scaled = magnitude * kPowersOfTen[top];
  const double whole = NearbyWhole(scaled);
  if (!(std::fabs(scaled - whole) < 1e-6)) return false;
  // Before the division: when v is the quotient of `whole` by the power, v times the power misses
  // `whole` by two roundings at most, each within whole * 2^-53. A double that lies further off
  // (as most computed ones do) is no such quotient.
  if (std::fabs(scaled - whole) > whole * 0x1p-51) return false;
  uint64_t digits = static_cast<uint64_t>(whole);
  uint32_t c;
  if (!Encode(digits, top, negative, c)) return false;
  const double back = Value(c);
  if (std::memcmp(&v, &back, sizeof v) != 0) return false;
  int decimals = top;
  while (decimals > 0 && digits % 10 == 0) digits /= 10, --decimals;
  return Encode(digits, decimals, negative, code);
}
}  // namespace

bool symdecimal::FromDouble(double v, uint32_t& code) { return DecimalOf(v, code); }

SymVertices& SymVertices::operator=(const SymVertices& other) {
  if (this != &other) {
    Release();
    CopyFrom(other);
  }
  return *this;
}

SymVertices& SymVertices::operator=(SymVertices&& other) noexcept {
  if (this != &other) {
    Release();
    Take(other);
  }
  return *this;
}

void SymVertices::CopyFrom(const SymVertices& other) {
  // A copy holds just its vertices: the reader's working list grows, the nodes' lists do not. A
  // copy of vertices kept as places holds their codes: it may outlive the text they stand in.
  wide_ = other.wide_;
  inText_ = false;
  if (other.size_ == 0) return;
  if (other.inText_) {
    auto* codes = static_cast<uint32_t*>(::operator new(size_t(other.size_) * 8 * sizeof(uint32_t)));
    const char* const first = other.FirstPlace();
    const uint16_t* const offsets = other.Offsets();
    for (uint32_t i = 0; i < other.size_; ++i)
      symvertexline::Decode(first + offsets[i], *reinterpret_cast<uint32_t(*)[8]>(codes + 8 * size_t(i)));
    data_ = codes;
    size_ = capacity_ = other.size_;
    return;
  }
  const size_t bytes = size_t(other.size_) * (wide_ ? sizeof(SymVertex) : 8 * sizeof(uint32_t));
  data_ = ::operator new(bytes);
  std::memcpy(data_, other.data_, bytes);
  size_ = capacity_ = other.size_;
}

void SymVertices::TakeRead(const SymVertices& reader) {
  if (this == &reader) return;
  Release();
  if (!reader.inText_ || reader.size_ == 0) {
    CopyFrom(reader);
    return;
  }
  data_ = ::operator new(PlaceBlockBytes(reader.size_));
  SetFirstPlace(reader.FirstPlace());
  std::memcpy(Offsets(), reader.Offsets(), size_t(reader.size_) * sizeof(uint16_t));
  size_ = capacity_ = reader.size_;
  inText_ = true;
}

void SymVertices::Take(SymVertices& other) {
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  wide_ = other.wide_;
  inText_ = other.inText_;
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
  other.wide_ = other.inText_ = false;
}

void SymVertices::Release() {
  ::operator delete(data_);
  data_ = nullptr;
  size_ = capacity_ = 0;
  wide_ = inText_ = false;
}

size_t SymVertices::BlockBytes() const {
  if (!data_) return 0;
  if (inText_) return PlaceBlockBytes(capacity_);
  return size_t(capacity_) * (wide_ ? sizeof(SymVertex) : 8 * sizeof(uint32_t));
}

void SymVertices::OutOfText() {
  if (!inText_) return;
  if (size_ == 0) {
    // An emptied reader's block of places: the codes start afresh.
    Release();
    return;
  }
  const uint32_t capacity = capacity_ > size_ ? capacity_ : size_;
  auto* codes = static_cast<uint32_t*>(::operator new(size_t(capacity) * 8 * sizeof(uint32_t)));
  const char* const first = FirstPlace();
  const uint16_t* const offsets = Offsets();
  for (uint32_t i = 0; i < size_; ++i)
    symvertexline::Decode(first + offsets[i], *reinterpret_cast<uint32_t(*)[8]>(codes + 8 * size_t(i)));
  ::operator delete(data_);
  data_ = codes;
  capacity_ = capacity;
  inText_ = false;
}

void SymVertices::Grow() {
  const uint32_t capacity = capacity_ < 16 ? 16 : capacity_ * 2;
  if (capacity >= (1u << 30)) throw std::length_error("SymVertices");
  const size_t unit = wide_ ? sizeof(SymVertex) : 8 * sizeof(uint32_t);
  void* data = ::operator new(size_t(capacity) * unit);
  if (size_) std::memcpy(data, data_, size_t(size_) * unit);
  ::operator delete(data_);
  data_ = data;
  capacity_ = capacity;
}

void SymVertices::Widen() {
  OutOfText();
  if (wide_) return;
  const uint32_t capacity = capacity_ > size_ ? capacity_ : size_;
  auto* wide = static_cast<SymVertex*>(::operator new(size_t(capacity ? capacity : 1) * sizeof(SymVertex)));
  for (uint32_t i = 0; i < size_; ++i) new (wide + i) SymVertex(At(i));
  ::operator delete(data_);
  data_ = wide;
  capacity_ = capacity ? capacity : 1;
  wide_ = true;
}

void SymVertices::Set(size_t i, const SymVertex& v) {
  Widen();
  static_cast<SymVertex*>(data_)[i] = v;
}

void SymVertices::push_back(const SymVertex& v) {
  Widen();
  if (size_ == capacity_) Grow();
  new (static_cast<SymVertex*>(data_) + size_) SymVertex(v);
  ++size_;
}

void SymVertices::PushDecimals(const uint32_t (&codes)[8]) {
  OutOfText();
  if (wide_) {
    SymVertex v;
    double* out[8] = {&v.x, &v.y, &v.z, &v.nx, &v.ny, &v.nz, &v.u, &v.v};
    for (int k = 0; k < 8; ++k) *out[k] = symdecimal::Value(codes[k]);
    push_back(v);
    return;
  }
  if (size_ == capacity_) Grow();
  std::memcpy(static_cast<uint32_t*>(data_) + 8 * size_t(size_), codes, sizeof codes);
  ++size_;
}

bool SymVertices::PushPlace(const char* line) {
  if (size_ == 0) {
    // An empty list takes places whatever it held before (its block of another kind goes).
    if (!inText_) Release();
    if (!data_) {
      data_ = ::operator new(PlaceBlockBytes(16));
      capacity_ = 16;
      inText_ = true;
    }
    SetFirstPlace(line);
    Offsets()[0] = 0;
    size_ = 1;
    return true;
  }
  if (!inText_) return false;
  const char* const first = FirstPlace();
  if (line < first || line - first > UINT16_MAX) return false;
  if (size_ == capacity_) {
    const uint32_t capacity = capacity_ * 2;
    if (capacity >= (1u << 30)) return false;
    void* data = ::operator new(PlaceBlockBytes(capacity));
    std::memcpy(data, data_, PlaceBlockBytes(size_));
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
  }
  Offsets()[size_] = static_cast<uint16_t>(line - first);
  ++size_;
  return true;
}

bool symdecimal::Parse(std::string_view token, uint64_t& digits, int& decimals, bool& negative) {
  if (token.size() == 1) {
    // A lone byte ("0", the usual memory value) is a number only as a digit.
    negative = token[0] == '-';
    const unsigned c = static_cast<unsigned char>(token[0]) - '0';
    if (c > 9) return false;
    digits = c;
    decimals = 0;
    return true;
  }
  const char* p = token.data();
  const char* const end = p + token.size();
  negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // The digits before the point and those after it, each run in a loop of its own.
  uint64_t d = 0;
  unsigned c;
  const char* const whole = p;
  while (p < end && (c = static_cast<unsigned char>(*p) - '0') <= 9) {
    d = d * 10 + c;
    ++p;
  }
  ptrdiff_t count = p - whole, after = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    while (p < end && (c = static_cast<unsigned char>(*p) - '0') <= 9) {
      d = d * 10 + c;
      ++p;
    }
    after = p - fraction;
    count += after;
  }
  if (p != end || count == 0 || count > 15) return false;
  digits = d;
  decimals = static_cast<int>(after);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The store of the numbers that have no decimal code: blocks of doubles that never move (a slot
// is read without a lock), taken and freed under a lock, freed slots used again first.

namespace {

constexpr uint32_t kSlotBits = 27;
constexpr uint32_t kBlockBits = 12;
constexpr uint32_t kMaxBlocks = 1u << (kSlotBits - kBlockBits);
std::atomic<double*> gSlotBlocks[kMaxBlocks];

struct SlotStore {
  std::mutex lock;
  std::vector<uint32_t> free;
  uint32_t next = 0;  // slots below it have been handed out
  size_t inUse = 0;
};
// Never destroyed: numbers in objects that outlive the others at the process's end free slots.
SlotStore& Slots() {
  static SlotStore* store = new SlotStore;
  return *store;
}

}  // namespace

double* SymNumber::SlotAddress(uint32_t slot) {
  return gSlotBlocks[slot >> kBlockBits].load(std::memory_order_acquire) + (slot & ((1u << kBlockBits) - 1));
}

uint32_t SymNumber::TakeSlot(double v) {
  static_assert(kBlockBits == SymNumber::kBlockBits);
  SlotStore& store = Slots();
  uint32_t slot;
  {
    std::lock_guard<std::mutex> hold(store.lock);
    if (!store.free.empty()) {
      slot = store.free.back();
      store.free.pop_back();
    } else {
      if (store.next >= (1u << kSlotBits)) throw std::bad_alloc();
      // Room for every slot on the free list, so that freeing one (in a destructor) never
      // allocates.
      if (store.free.capacity() <= store.next)
        store.free.reserve(store.next < 1024 ? 1024 : 2 * size_t(store.next));
      slot = store.next;
      if ((slot & ((1u << kBlockBits) - 1)) == 0)
        gSlotBlocks[slot >> kBlockBits].store(new double[1u << kBlockBits], std::memory_order_release);
      ++store.next;
    }
    ++store.inUse;
  }
  *SlotAddress(slot) = v;
  return slot;
}

void SymNumber::FreeSlot(uint32_t slot) {
  SlotStore& store = Slots();
  std::lock_guard<std::mutex> hold(store.lock);
  // A freed slot forgets its number, so that the store asked as a whole answers for live ones.
  *SlotAddress(slot) = 0;
  store.free.push_back(slot);
  --store.inUse;
}

bool symnumberstore::AllWithin(double limit) {
  SlotStore& store = Slots();
  std::lock_guard<std::mutex> hold(store.lock);
  for (uint32_t first = 0; first < store.next; first += 1u << kBlockBits) {
    const double* block = gSlotBlocks[first >> kBlockBits].load(std::memory_order_acquire);
    const uint32_t count = std::min(store.next - first, 1u << kBlockBits);
    // No early way out inside a block: the loop stays a plain one the compiler widens.
    bool within = true;
    for (uint32_t i = 0; i < count; ++i) within &= std::fabs(block[i]) < limit;
    if (!within) return false;
  }
  return true;
}

size_t SymNumber::SlotsInUse() {
  SlotStore& store = Slots();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.inUse;
}

void SymNumber::Set(double v) {
  // A whole number below the digits' limit (the tools' usual result) is its own code with no
  // decimals, which is what FromDouble finds first.
  const double magnitude = std::fabs(v);
  if (magnitude < symdecimal::kDigitsLimit) {
    const auto digits = static_cast<uint32_t>(magnitude);
    if (static_cast<double>(digits) == magnitude) {
      SetCode((std::signbit(v) ? 0x80000000u : 0u) | digits);
      return;
    }
  }
  uint32_t code;
  if (DecimalOf(v, code) && PlainCode(code)) {
    SetCode(code);
    return;
  }
  // Whole ten-thousandths times 0.0001, as Round4 and MidpointRounded make them.
  const double whole = NearbyWhole(std::fabs(v) * 10000);
  if (whole < symdecimal::kDigitsLimit && whole * 0.0001 == std::fabs(v) && v != 0) {
    SetCode((std::signbit(v) ? 0x80000000u : 0u) | kTimesForm | static_cast<uint32_t>(whole));
    return;
  }
  SetWide(v);
}
