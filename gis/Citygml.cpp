#include "gis/Citygml.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <numbers>
#include <system_error>
#include <thread>

#include <geos_c.h>

#include "common/Funkcje.h"
#include "common/Xml.h"
#include "gis/Xmlnames.h"
#include "platform/FileIo.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"

namespace gis {

namespace {

struct V3 {
  double x, y, z;
};
V3 Pos(const RingVertex& v) { return {v.x, v.y, v.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(V3 a) { return std::sqrt(Dot(a, a)); }
V3 Normal(const RingVertex& v) { return {v.nx, v.ny, v.nz}; }

// Two positions alike (the same number, or no number, on every axis): a ring's last position
// repeating its first.
bool SameCoordinate(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
bool SamePosition(const RingVertex& a, const RingVertex& b) {
  return SameCoordinate(a.x, b.x) && SameCoordinate(a.y, b.y) && SameCoordinate(a.z, b.z);
}

double CornerCosine(V3 a, V3 b, V3 c) {
  const V3 u = Sub(b, a), w = Sub(c, a);
  const double lu = Len(u), lw = Len(w);
  if (lu == 0 || lw == 0) return 0;
  return Dot(u, w) / (lu * lw);
}

// Rings longer than this look up their lens candidates in a grid.
constexpr int kLensGridFrom = 48;

// A uniform grid over the box of a ring's vertices, about one vertex a cell; axes along which the
// ring does not extend get one cell. The vertices of a cell lie side by side; a vertex cut off
// the ring is taken out of its cell.
class LensGrid {
 public:
  // Buckets the vertices whose bit is set in `inRing` (of the n vertices of P).
  void Build(const RingVertex* P, int n, const std::vector<uint64_t>& inRing) {
    lo_ = hi_ = Pos(P[0]);
    for (int k = 1; k < n; ++k) {
      lo_ = {std::min(lo_.x, P[k].x), std::min(lo_.y, P[k].y), std::min(lo_.z, P[k].z)};
      hi_ = {std::max(hi_.x, P[k].x), std::max(hi_.y, P[k].y), std::max(hi_.z, P[k].z)};
    }
    const double ext[3] = {hi_.x - lo_.x, hi_.y - lo_.y, hi_.z - lo_.z};
    double volume = 1;
    int axes = 0;
    for (double e : ext)
      if (e > 0 && std::isfinite(e)) volume *= e, ++axes;
    const double side = axes ? std::pow(volume / n, 1.0 / axes) : 1;
    for (int a = 0; a < 3; ++a) {
      const double cells = ext[a] > 0 && std::isfinite(ext[a]) && side > 0 ? std::ceil(ext[a] / side) : 1;
      count_[a] = int(std::clamp(cells, 1.0, 4096.0));
      size_[a] = ext[a] > 0 && std::isfinite(ext[a]) ? ext[a] / count_[a] : 1;
    }
    const size_t cells = size_t(count_[0]) * size_t(count_[1]) * size_t(count_[2]);
    start_.assign(cells + 1, 0);
    live_.assign(cells, 0);
    cellOf_.resize(size_t(n));
    where_.resize(size_t(n));
    items_.resize(size_t(n));
    for (int k = 0; k < n; ++k) {
      const int c[3] = {Cell(0, P[k].x), Cell(1, P[k].y), Cell(2, P[k].z)};
      cellOf_[size_t(k)] = Index(c);
      if ((inRing[size_t(k) >> 6] >> (k & 63)) & 1) ++start_[cellOf_[size_t(k)] + 1];
    }
    for (size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
    for (int k = 0; k < n; ++k) {
      if (!((inRing[size_t(k) >> 6] >> (k & 63)) & 1)) continue;
      const size_t c = cellOf_[size_t(k)];
      where_[size_t(k)] = start_[c] + live_[c]++;
      items_[where_[size_t(k)]] = k;
    }
  }
  // Takes a vertex out of its cell (the last of the cell takes its place).
  void Remove(int v) {
    const size_t c = cellOf_[size_t(v)];
    const size_t at = where_[size_t(v)], lastAt = start_[c] + --live_[c];
    const int moved = items_[lastAt];
    items_[at] = moved, where_[size_t(moved)] = at;
    items_[lastAt] = v, where_[size_t(v)] = lastAt;
  }
  // Every vertex in the cells that the box centre +- radius touches (all of them when the box is
  // no number or endless), until f returns true.
  template <typename F>
  void Visit(V3 centre, double radius, F f) const {
    const double c[3] = {centre.x, centre.y, centre.z};
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      const bool whole = !std::isfinite(c[a] - radius) || !std::isfinite(c[a] + radius);
      from[a] = whole ? 0 : Cell(a, c[a] - radius);
      to[a] = whole ? count_[a] - 1 : Cell(a, c[a] + radius);
    }
    int k[3];
    for (k[2] = from[2]; k[2] <= to[2]; ++k[2])
      for (k[1] = from[1]; k[1] <= to[1]; ++k[1])
        for (k[0] = from[0]; k[0] <= to[0]; ++k[0]) {
          const size_t cell = Index(k);
          for (size_t i = start_[cell], e = start_[cell] + live_[cell]; i < e; ++i)
            if (f(items_[i])) return;
        }
  }

 private:
  int Cell(int axis, double v) const {
    const double lo = axis == 0 ? lo_.x : axis == 1 ? lo_.y : lo_.z;
    const double at = (v - lo) / size_[axis];
    // Out of the box (or no number) clamps to the edge cells, which hold every vertex there.
    if (!(at >= 0)) return 0;
    return at >= count_[axis] ? count_[axis] - 1 : int(at);
  }
  size_t Index(const int* c) const { return (size_t(c[2]) * size_t(count_[1]) + size_t(c[1])) * size_t(count_[0]) + size_t(c[0]); }

  V3 lo_{}, hi_{};
  int count_[3] = {1, 1, 1};
  double size_[3] = {1, 1, 1};
  std::vector<size_t> start_, live_, cellOf_, where_;
  std::vector<int> items_;
};

std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

}  // namespace

namespace {
// A surface kind by its local name in the building namespace.
SurfaceKind KindOfLocal(std::string_view local) {
  if (local == "GroundSurface") return SurfaceKind::Ground;
  if (local == "WallSurface") return SurfaceKind::Wall;
  if (local == "RoofSurface") return SurfaceKind::Roof;
  return SurfaceKind::Other;
}
}  // namespace

SurfaceKind SurfaceKindOf(std::string_view name) {
  return name.substr(0, 5) == "bldg:" ? KindOfLocal(name.substr(5)) : SurfaceKind::Other;
}

namespace {
std::string_view KeyOf(std::string_view id) {
  const size_t cut = id.find('_');
  return cut == std::string_view::npos ? std::string_view() : id.substr(0, cut);
}
}  // namespace

std::string BuildingKey(std::string_view id) { return std::string(KeyOf(id)); }

CityGmlNames CityGmlNamesOf(std::string_view path) {
  std::string lower(path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  // Only the file name is searched: a folder such as "export.gml.d" is no extension.
  const size_t nameAt = lower.find_last_of("\\/") + 1;  // 0 without a folder
  const size_t at = lower.find(".gml", nameAt);
  if (at == std::string::npos) return {};
  const std::string stem(path.substr(0, at + 1));  // through the dot
  return {stem + "txt", stem.substr(nameAt) + "scm"};
}

std::filesystem::path CityGmlStartPath(const std::filesystem::path& folder, const std::string& sheet) {
  const std::string tail = plat::LowerCase1250(sheet + ".gml");
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = plat::LowerCase1250(it->path().filename().string());
    if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0 &&
        it->is_regular_file(ec))
      found.push_back(it->path());
  }
  if (found.empty()) return folder;
  return *std::min_element(found.begin(), found.end());
}

RingVertex RingVertexOf(std::string_view text, double originEast, double originNorth) {
  const size_t first = text.find(' ');
  const std::string_view e = text.substr(0, first);
  std::string_view rest = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
  const size_t second = rest.find(' ');
  const std::string_view n = rest.substr(0, second);
  const std::string_view h = second == std::string_view::npos ? std::string_view() : rest.substr(second + 1);
  RingVertex v;
  v.x = originEast - TextToFloat(e);
  v.y = TextToFloat(h);
  v.z = TextToFloat(n) - originNorth;
  return v;
}

void RingWork::Allocate() {
  vertices.resize(size_t(capacity));
  positions.resize(size_t(capacity) + 2);
  triangles.resize(size_t(capacity) * 3);
}


namespace {

// The namespaces a CityGML LoD2 building file is read in (CityGML 1.0 and 2.0 alike).
enum class Ns { None, Core, Building, Gml };

Ns NamespaceOf(std::string_view uri) {
  if (uri == "http://www.opengis.net/citygml/1.0" || uri == "http://www.opengis.net/citygml/2.0") return Ns::Core;
  if (uri == "http://www.opengis.net/citygml/building/1.0" || uri == "http://www.opengis.net/citygml/building/2.0")
    return Ns::Building;
  if (uri == "http://www.opengis.net/gml") return Ns::Gml;
  return Ns::None;
}

// The elements walked down to the one at hand, each with the prefixes it declares. A prefix
// declared nowhere is taken as the one the CityGML files are written with ("core", "bldg",
// "gml"), so a file that leaves its declarations out reads as before.
struct Scope {
  Scope(const Scope* o, const XMLTag* t)
      : outer(o), tag(t), declares(DeclaresNamespaces(t)), decider(declares ? this : o ? o->decider : nullptr) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  const Scope* outer;
  const XMLTag* tag;
  bool declares;          // the tag declares prefixes
  const Scope* decider;   // the innermost scope that declares any, this one or one around it
  // The prefixes looked up through this scope, when it declares some (it decides them all);
  // left unset until then.
  struct Known {
    const char* prefix;
    size_t size;
    Ns ns;
  };
  mutable Known known[4];
  mutable int knownCount = 0;
};

Ns Declared(const Scope* scope, std::string_view prefix) {
  for (; scope; scope = scope->outer) {
    if (!scope->declares) continue;
    if (const std::optional<std::string_view> uri = DeclaredNamespace(scope->tag, prefix)) return NamespaceOf(*uri);
  }
  if (prefix == "core") return Ns::Core;
  if (prefix == "bldg") return Ns::Building;
  if (prefix == "gml") return Ns::Gml;
  return Ns::None;
}

Ns Resolve(const Scope* scope, std::string_view prefix) {
  // The innermost scope that declares anything decides, with those around it.
  scope = scope ? scope->decider : nullptr;
  if (!scope) return Declared(nullptr, prefix);
  for (int k = 0; k < scope->knownCount; ++k) {
    const Scope::Known& known = scope->known[k];
    if (known.size != prefix.size()) continue;
    size_t c = 0;
    while (c < known.size && known.prefix[c] == prefix[c]) ++c;
    if (c == known.size) return known.ns;
  }
  const Ns ns = Declared(scope, prefix);
  if (scope->knownCount < 4) scope->known[scope->knownCount++] = {prefix.data(), prefix.size(), ns};
  return ns;
}

// Whether the name's local part (after its first colon) is `local`, with the part before that
// colon (empty without one) in `prefix`: XmlLocalName and XmlPrefix at once, from the end.
template <size_t N>
bool LocalNameIs(std::string_view name, const char (&local)[N], std::string_view& prefix) {
  constexpr size_t size = N - 1;
  if (name.size() < size) return false;
  const size_t at = name.size() - size;
  if (at > 0 && name[at - 1] != ':') return false;
  if (std::memcmp(name.data() + at, local, size) != 0) return false;
  for (size_t k = 0; k + 1 < at; ++k)
    if (name[k] == ':') return false;
  prefix = at == 0 ? std::string_view() : name.substr(0, at - 1);
  return true;
}

// An element of that namespace and local name; `outer` is the scope around the element.
template <size_t N>
bool Is(const XMLTag* tag, const Scope* outer, Ns ns, const char (&local)[N]) {
  std::string_view prefix;
  if (!tag->IsElement() || !LocalNameIs(tag->Name(), local, prefix)) return false;
  if (!tag->FirstAttribute() || !DeclaresNamespaces(tag)) return Resolve(outer, prefix) == ns;
  const Scope here{outer, tag};
  return Resolve(&here, prefix) == ns;
}

// The first child of `tag` (in `scope`, whose innermost tag is `tag`) of that name.
template <size_t N>
const XMLTag* Child(const XMLTag* tag, const Scope* scope, Ns ns, const char (&local)[N]) {
  for (const XMLTag* c = tag->FirstChild(); c; c = c->NextSibling())
    if (Is(c, scope, ns, local)) return c;
  return nullptr;
}

// The first child element, comments and declarations passed over.
const XMLTag* FirstElement(const XMLTag* tag) {
  for (const XMLTag* c = tag->FirstChild(); c; c = c->NextSibling())
    if (c->IsElement() && !c->Name().empty() && c->Name()[0] != '!' && c->Name()[0] != '?') return c;
  return nullptr;
}

SurfaceKind KindOf(const XMLTag* surface, const Scope* outer) {
  const Scope here{outer, surface};
  if (Resolve(&here, XmlPrefix(surface->Name())) != Ns::Building) return SurfaceKind::Other;
  return KindOfLocal(XmlLocalName(surface->Name()));
}

// An attribute of that namespace and local name (`scope`'s innermost tag holding it).
const XMLTag* Attribute(const XMLTag* tag, const Scope* scope, Ns ns, std::string_view local) {
  for (const XMLTag* a = tag->FirstAttribute(); a; a = a->NextSibling())
    if (XmlLocalName(a->Name()) == local && !XmlPrefix(a->Name()).empty() && Resolve(scope, XmlPrefix(a->Name())) == ns)
      return a;
  return nullptr;
}

// The "srsDimension" (or GML 3.0's "dimension") of a position list, looked up from the list
// outwards; 3 when none says.
int DimensionOf(const XMLTag* list, const Scope* scope) {
  const Scope here{scope, list};
  for (const Scope* s = &here; s; s = s->outer)
    for (const XMLTag* a = s->tag->FirstAttribute(); a; a = a->NextSibling())
      if (a->Name() == "srsDimension" || (s == &here && a->Name() == "dimension")) {
        long long d = 0;
        return plat::StrictToInt(a->Text(), d) && d > 0 && d < 16 ? int(d) : 0;
      }
  return 3;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The digits at p appended to `digits` (wrapping past 19 of them, which the count then tells),
// two at a time while two are left; p moved past them, their count returned.
inline long DigitRun(const char*& p, const char* end, uint64_t& digits) {
  const char* const from = p;
  while (end - p >= 2) {
    const unsigned a = unsigned(p[0] - '0'), b = unsigned(p[1] - '0');
    if (a >= 10) return p - from;
    if (b >= 10) {
      digits = digits * 10 + a;
      return ++p - from;
    }
    digits = digits * 100 + (a * 10 + b);
    p += 2;
  }
  if (p < end && unsigned(*p - '0') < 10) digits = digits * 10 + uint64_t(*p++ - '0');
  return p - from;
}

// The numbers of a position list, parted by white space, each to `take`. Plain decimals of up to
// 15 digits ("-500020.125"), as the files write them, are read in the same pass: the digits and
// the power of ten are both exact, so one division rounds as reading the text does. Anything
// else goes the strict way. False at a value that is no number.
template <typename Take>
bool EachNumber(std::string_view text, Take take) {
  static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text.data();
  const char* const end = p + text.size();
  while (true) {
    while (p < end && Blank(*p)) ++p;
    if (p == end) return true;
    const char* const start = p;
    const bool negative = *p == '-';
    p += negative;
    uint64_t digits = 0;
    long count = DigitRun(p, end, digits);
    int fraction = 0;
    if (p < end && *p == '.') {
      ++p;
      fraction = int(DigitRun(p, end, digits));
      count += fraction;
    }
    if (p == end || Blank(*p)) {
      if (count > 0 && count <= 15) {
        const double v = double(digits) / kTens[fraction];
        take(negative ? -v : v);
        continue;
      }
    }
    while (p < end && !Blank(*p)) ++p;
    double v = 0;
    if (!plat::StrictToDouble(std::string_view(start, size_t(p - start)), v)) return false;
    take(v);
  }
}

// A "gml:posList": positions of `dimension` numbers (easting, northing and height; a height of 0
// when there are two) over any white space. False when a value is no number, the count is no
// multiple of the dimension or the dimension is neither 2 nor 3.
bool ReadPositionList(std::string_view text, int dimension, double originEast, double originNorth, RingWork& work) {
  if (dimension != 2 && dimension != 3) return false;
  double value[3] = {0, 0, 0};
  int have = 0;
  const bool numbers = EachNumber(text, [&](double v) {
    value[have] = v;
    if (++have == dimension) {
      RingVertex r;
      r.x = originEast - value[0];
      r.z = value[1] - originNorth;
      r.y = dimension == 3 ? value[2] : 0;
      work.Add(r);
      have = 0;
    }
  });
  return numbers && have == 0;
}

}  // namespace

namespace {

// The buildings of the model's children [from, to) (`inModel` the model's scope), each surface
// taken read into `work` and handed to `visit`, `buildingDone` after each building; counted
// into `walk`.
template <typename Visit, typename Done>
void WalkMembers(const XMLTag* from, const XMLTag* to, const Scope& inModel, double originEast, double originNorth,
                 RingWork& work, const std::function<bool(SurfaceKind)>& wanted, CityGmlWalk& walk, Visit&& visit,
                 Done&& buildingDone) {
  CityGmlSurface surface;  // one for the walk, its texts' room kept from surface to surface
  for (const XMLTag* member = from; member != to; member = member->NextSibling()) {
    if (!Is(member, &inModel, Ns::Core, "cityObjectMember")) continue;
    ++walk.buildings;
    const Scope inMember{&inModel, member};
    const XMLTag* building = Child(member, &inMember, Ns::Building, "Building");
    const Scope inBuilding{&inMember, building};
    for (const XMLTag* bound = building ? building->FirstChild() : nullptr; bound; bound = bound->NextSibling()) {
      if (!Is(bound, &inBuilding, Ns::Building, "boundedBy")) continue;
      const Scope inBound{&inBuilding, bound};
      const XMLTag* surfaceTag = FirstElement(bound);
      if (!surfaceTag) continue;
      surface.kind = KindOf(surfaceTag, &inBound);
      if (surface.kind == SurfaceKind::Other || !wanted(surface.kind)) continue;
      // surface / lod2MultiSurface / MultiSurface / surfaceMember / Polygon / exterior / LinearRing
      const Scope s0{&inBound, surfaceTag};
      const XMLTag* multi = Child(surfaceTag, &s0, Ns::Building, "lod2MultiSurface");
      const Scope s1{&s0, multi};
      const XMLTag* surfaces = multi ? Child(multi, &s1, Ns::Gml, "MultiSurface") : nullptr;
      const Scope s2{&s1, surfaces};
      const XMLTag* memberOf = surfaces ? Child(surfaces, &s2, Ns::Gml, "surfaceMember") : nullptr;
      const Scope s3{&s2, memberOf};
      const XMLTag* polygon = memberOf ? Child(memberOf, &s3, Ns::Gml, "Polygon") : nullptr;
      const Scope s4{&s3, polygon};
      const XMLTag* exterior = polygon ? Child(polygon, &s4, Ns::Gml, "exterior") : nullptr;
      const Scope s5{&s4, exterior};
      const XMLTag* ring = exterior ? Child(exterior, &s5, Ns::Gml, "LinearRing") : nullptr;
      const Scope s6{&s5, ring};
      surface.polygonId.clear();
      if (polygon)
        if (const XMLTag* id = Attribute(polygon, &s4, Ns::Gml, "id")) surface.polygonId.assign(id->Text());
      surface.key.assign(KeyOf(surface.polygonId));
      work.count = 0;
      // Positions one by one ("gml:pos") or as one list ("gml:posList"); a list that cannot be
      // read leaves the ring empty, which the callers skip and count.
      // The ring's prefix is looked up once for all its positions that declare none of their own.
      std::string_view lastPrefix;
      Ns lastNs = Ns::None;
      bool haveLast = false;
      for (const XMLTag* pos = ring ? ring->FirstChild() : nullptr; pos; pos = pos->NextSibling()) {
        if (!pos->IsElement()) continue;
        const std::string_view local = XmlLocalName(pos->Name()), prefix = XmlPrefix(pos->Name());
        const bool one = local == "pos";
        if (!one && local != "posList") continue;
        Ns ns;
        if (DeclaresNamespaces(pos)) {
          const Scope here{&s6, pos};
          ns = Resolve(&here, prefix);
        } else {
          if (!haveLast || prefix != lastPrefix) lastNs = Resolve(&s6, prefix), lastPrefix = prefix, haveLast = true;
          ns = lastNs;
        }
        if (ns != Ns::Gml) continue;
        if (one) {
          work.Add(RingVertexOf(pos->Text(), originEast, originNorth));
        } else {
          if (!ReadPositionList(pos->Text(), DimensionOf(pos, &s6), originEast, originNorth, work)) {
            work.count = 0;
            break;
          }
        }
      }
      // A ring whose last position does not repeat its first is closed here, so that every
      // caller gets its last corner.
      if (work.count >= 3 && !SamePosition(work.vertices[0], work.vertices[size_t(work.count - 1)])) {
        const RingVertex first = work.vertices[0];
        work.Add(first);
      }
      ++walk.surfaces;
      if (work.count >= 4) ++walk.rings;
      visit(surface, work);
    }
    buildingDone();
  }
}

const XMLTag* CityModelOf(const XMLFile& xml) {
  for (const XMLTag* t = xml.Root(); t; t = t->NextSibling())
    if (Is(t, nullptr, Ns::Core, "CityModel")) return t;
  return nullptr;
}

}  // namespace

CityGmlWalk WalkCityGml(const XMLFile& xml, double originEast, double originNorth, RingWork& work,
                        const std::function<bool(SurfaceKind)>& wanted,
                        const std::function<void(const CityGmlSurface&, RingWork&)>& visit,
                        const std::function<void()>& buildingDone) {
  CityGmlWalk walk;
  const XMLTag* model = CityModelOf(xml);
  if (!model) return walk;
  walk.model = true;
  const Scope inModel{nullptr, model};
  WalkMembers(model->FirstChild(), nullptr, inModel, originEast, originNorth, work, wanted, walk, visit, [&] {
    if (buildingDone) buildingDone();
  });
  return walk;
}

namespace {

// The buildings of a run of the model's children, walked and cut by one thread: the surfaces
// taken, their rings as TriangulateRing left them, and where each building ended.
struct alignas(64) WalkPart {  // on lines of its own: runs side by side are written at once
  const XMLTag* from = nullptr;
  const XMLTag* to = nullptr;
  CityGmlWalk walk;
  struct Surface {
    SurfaceKind kind;
    size_t idEnd;  // the polygon id ends here in `ids`, its key is the first keySize bytes
    size_t keySize;
  };
  std::vector<Surface> surfaces;
  std::string ids;
  std::vector<RingVertex> vertices;
  std::vector<size_t> vertexStart{0}, triangleStart{0};
  std::vector<int> triangles, problems;
  std::vector<size_t> buildingEnds;  // the surfaces taken when each building ended
  std::exception_ptr failure;

  void Walk(const XMLTag* model, double originEast, double originNorth, const std::function<bool(SurfaceKind)>& wanted) {
    try {
      const Scope inModel{nullptr, model};  // each thread its own: scopes keep what they looked up
      RingWork work(30);
      std::vector<int> positions;
      WalkMembers(
          from, to, inModel, originEast, originNorth, work, wanted, walk,
          [&](const CityGmlSurface& surface, RingWork& w) {
            ids += surface.polygonId;
            surfaces.push_back({surface.kind, ids.size(), surface.key.size()});
            problems.push_back(TriangulateRing(w.vertices.data(), w.count, positions, triangles));
            triangleStart.push_back(triangles.size());
            vertices.insert(vertices.end(), w.vertices.begin(), w.vertices.begin() + std::max(w.count, 0));
            vertexStart.push_back(vertices.size());
          },
          [&] { buildingEnds.push_back(surfaces.size()); });
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

// Buildings fewer than this a thread are walked by one thread; a round walks up to
// kWalkRoundMembers a thread, in runs of kWalkRunMembers.
constexpr size_t kWalkPartMembers = 128, kWalkRoundMembers = 512, kWalkRunMembers = 32;

}  // namespace

CityGmlWalk WalkAndCutCityGml(const XMLFile& xml, double originEast, double originNorth,
                              const std::function<bool(SurfaceKind)>& wanted,
                              const std::function<void(const CityGmlSurface&, const CutRing&)>& visit,
                              const std::function<void()>& buildingDone, int threads) {
  CityGmlWalk walk;
  const XMLTag* model = CityModelOf(xml);
  if (!model) return walk;
  walk.model = true;
  if (threads <= 0) threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  std::vector<const XMLTag*> children;
  for (const XMLTag* c = model->FirstChild(); c; c = c->NextSibling()) children.push_back(c);
  // A round of buildings at a time, so that the rings kept stay few whatever the file's size.
  const size_t round = size_t(threads) * kWalkRoundMembers;
  CityGmlSurface surface;
  for (size_t first = 0; first < children.size(); first += round) {
    const size_t count = std::min(round, children.size() - first);
    // Runs of a few buildings, taken by whichever thread is free: a thread the machine keeps
    // waiting holds up one run, not a share of the round.
    const size_t partCount = (count + kWalkRunMembers - 1) / kWalkRunMembers;
    std::vector<WalkPart> parts(partCount);
    for (size_t k = 0; k < partCount; ++k) {
      parts[k].from = children[first + k * kWalkRunMembers];
      const size_t end = first + std::min(count, (k + 1) * kWalkRunMembers);
      parts[k].to = end < children.size() ? children[end] : nullptr;
    }
    std::atomic<size_t> next{0};
    auto walkRuns = [&] {
      for (size_t k; (k = next.fetch_add(1)) < partCount;) parts[k].Walk(model, originEast, originNorth, wanted);
    };
    {
      std::vector<std::thread> workers;
      const size_t threadCount = std::clamp(count / kWalkPartMembers, size_t(1), size_t(threads));
      try {
        while (workers.size() + 1 < threadCount) workers.emplace_back(walkRuns);
      } catch (const std::system_error&) {
        // No more threads to be had: those there are walk it all.
      }
      walkRuns();
      for (std::thread& t : workers) t.join();
    }
    for (WalkPart& part : parts) {
      if (part.failure) std::rethrow_exception(part.failure);
      walk.buildings += part.walk.buildings, walk.surfaces += part.walk.surfaces, walk.rings += part.walk.rings;
      size_t s = 0, idFrom = 0;
      for (const size_t end : part.buildingEnds) {
        for (; s < end; ++s) {
          const WalkPart::Surface& at = part.surfaces[s];
          surface.kind = at.kind;
          surface.polygonId.assign(part.ids, idFrom, at.idEnd - idFrom);
          surface.key.assign(part.ids, idFrom, at.keySize);
          idFrom = at.idEnd;
          const size_t v = part.vertexStart[s], t = part.triangleStart[s];
          visit(surface, {part.vertices.data() + v, int(part.vertexStart[s + 1] - v), part.triangles.data() + t,
                          int((part.triangleStart[s + 1] - t) / 3), part.problems[s]});
        }
        if (buildingDone) buildingDone();
      }
    }
  }
  return walk;
}

std::string CityGmlNothingFound(const XMLFile& xml, const CityGmlWalk& walk, std::string_view path) {
  const std::string file = "W pliku "_cp.data() + std::string(path);
  bool element = false;  // beside declarations and comments
  for (const XMLTag* t = xml.Root(); t && !element; t = t->NextSibling())
    element = t->IsElement() && !t->Name().empty() && t->Name()[0] != '?' && t->Name()[0] != '!';
  if (!element) return "Plik "_cp.data() + std::string(path) + " jest pusty"_cp.data();
  if (!walk.model) return file + " nie ma modelu CityGML (core:CityModel)"_cp.data();
  if (walk.buildings == 0) return file + " nie ma budynków"_cp.data();
  if (walk.surfaces == 0) return file + " nie ma powierzchni budynków LoD2"_cp.data();
  if (walk.rings == 0) return file + " nie ma obrysów powierzchni (gml:pos, gml:posList)"_cp.data();
  return {};
}

std::string CityGmlBodyOptions::CleanKey(std::string_view key) {
  std::string k(key);
  for (char& c : k)
    if (c == '=' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return k;
}

void CityGmlBodyOptions::Load(const std::string& file) {
  file_ = file;
  lines_.clear();
  index_.clear();
  indexed_ = false;
  changed_ = false;
  if (file.empty()) return;
  std::string bytes;
  if (!plat::ReadWholeFile(file, bytes)) return;
  size_t b = 0;
  while (b < bytes.size()) {
    size_t e = bytes.find_first_of("\r\n", b);
    if (e == std::string::npos) e = bytes.size();
    if (e > b) {
      lines_.push_back(bytes.substr(b, e - b));
    }
    b = e + 1;
  }
}

size_t* CityGmlBodyOptions::LineOf(const std::string& key) {
  if (!indexed_) {
    index_.clear();
    for (size_t i = 0; i < lines_.size(); ++i) index_.emplace(plat::LowerCase1250(NameOf(lines_[i])), i);
    indexed_ = true;
  }
  auto it = index_.find(plat::LowerCase1250(key));
  return it == index_.end() ? nullptr : &it->second;
}

std::string CityGmlBodyOptions::Mark(std::string_view rawKey) {
  const std::string key = CleanKey(rawKey);
  if (const size_t* at = LineOf(key)) {
    const std::string& line = lines_[*at];
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
  }
  lines_.push_back(key + "=");
  index_.emplace(plat::LowerCase1250(key), lines_.size() - 1);
  changed_ = true;
  return {};
}

void CityGmlBodyOptions::SetMark(std::string_view rawKey, std::string_view mark) {
  const std::string key = CleanKey(rawKey);
  const std::string line = key + "=" + CleanKey(mark);
  changed_ = true;
  if (const size_t* at = LineOf(key)) {
    lines_[*at] = line;
    return;
  }
  lines_.push_back(line);
  index_.emplace(plat::LowerCase1250(key), lines_.size() - 1);
}

bool CityGmlBodyOptions::Save(std::string* error) {
  if (!changed_ || file_.empty()) return true;
  std::string bytes;
  for (const std::string& line : lines_) bytes += line + "\r\n";
  if (!plat::WriteFileAtomic(file_, bytes, error)) return false;
  changed_ = false;
  return true;
}

namespace {

// The turn height of a corner B between A (behind, in the scan's direction d) and C (ahead):
// positive for a corner that turns the ring's way, zero or less (or no number) for a concave one.
double TurnHeight(int d, double s, V3 t0, V3 A, V3 B, V3 C) { return d * s * Dot(t0, Cross(Sub(B, A), Sub(C, B))); }

// Bit sets over the ring's vertex numbers, walked upwards or downwards a word at a time.
using BitWords = std::vector<uint64_t>;
void SetBit(BitWords& w, int v, bool on) {
  const uint64_t bit = uint64_t(1) << (v & 63);
  if (on) w[size_t(v) >> 6] |= bit;
  else w[size_t(v) >> 6] &= ~bit;
}

// Calls f(v) for every set bit v in [from, to), upwards.
template <typename F>
void EachBitUp(const BitWords& w, int from, int to, F&& f) {
  if (from >= to) return;
  for (int word = from >> 6; word <= (to - 1) >> 6; ++word) {
    uint64_t bits = w[size_t(word)];
    if (word == from >> 6) bits &= ~uint64_t(0) << (from & 63);
    if (word == (to - 1) >> 6 && (to & 63)) bits &= ~(~uint64_t(0) << (to & 63));
    while (bits) {
      f(word * 64 + std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
}

constexpr double kNoCorner = std::numeric_limits<double>::infinity();

// One ring cut into triangles, following the plain steps position for position (see
// TriangulateRing below for how it keeps its bookkeeping). Kept by the thread and reused, so a
// ring of a size seen before allocates nothing.
class RingCut {
 public:
  int Run(RingVertex* P, int n, int* next, std::vector<int>& triangles);

 private:
  static size_t Slot(int v, int di) { return 2 * size_t(v) + size_t(di); }
  V3 At(int v) const { return Pos(P_[v]); }
  int Ahead(int v, int di) const { return di == 0 ? next_[v] : prev_[size_t(v)]; }
  void MeasureCorner(int v);
  void MeasureCosine(int v) { cosine_[size_t(v)] = CornerCosine(At(v), At(prev_[size_t(v)]), At(next_[v])); }
  void Dirty(int di, int v) { wordDirty_[di][size_t(v) >> 6] = 1; }
  bool LensPasses(int v, int di) {
    const int8_t known = lens_[Slot(v, di)];
    return known ? known == 1 : CheckLens(v, di);
  }
  bool CheckLens(int v, int di);
  void ForgetLens(int v, int di);
  double WordLow(int di, int word);
  bool SkipWord(int di, int word);
  void VisitPair(int i, int di);
  void Skipped(uint64_t bits, int lastBit);
  void ScanUp(int di, int from, int to);
  void ScanDown(int di, int from, int to);
  template <typename F>
  void EachInRing(F&& f) const {
    EachBitUp(inRing_, head_, n_, f);
    EachBitUp(inRing_, 0, head_, f);
  }
  void Cut(int c, std::vector<int>& triangles);

  RingVertex* P_ = nullptr;
  int* next_ = nullptr;  // the vertex after each one in the ring
  int n_ = 0, m_ = 0, head_ = 0;
  double s_ = 1;
  V3 t0_{};
  bool careful_ = false, useGrid_ = false, gridBuilt_ = false, haveCosines_ = false;
  std::vector<int> prev_;     // the vertex before each one
  std::vector<double> h_[2];  // turn heights of each corner scanned forwards (0) and backwards (1)
  std::vector<double> cosine_;
  BitWords inRing_, concave_[2], failing_[2];
  // Lenses per vertex and direction: 0 not known, 1 passes, 2 fails; a failed lens sits in the
  // list of the vertex found inside it and is forgotten when that vertex is cut off.
  std::vector<int8_t> lens_;
  std::vector<int> blocker_, blockedNext_, blockedPrev_, blockedFirst_;
  // Per 64 vertices and direction: the lowest turn height among concave corners whose lens is
  // not known to fail (kNoCorner for none; no number counts as the lowest).
  std::vector<double> wordLow_[2];
  std::vector<char> wordDirty_[2];
  LensGrid grid_;
  // The concave scan of one step.
  int cand_ = -1, last_ = -1, prevCand_ = -1, reflexSeen_ = 0;
  double best_ = 0;
  bool checkNext_ = false;  // the pair before changed the candidate: the next one may take it back
};

void RingCut::MeasureCorner(int v) {
  const V3 A = At(prev_[size_t(v)]), B = At(v), C = At(next_[v]);
  const double h[2] = {TurnHeight(+1, s_, t0_, A, B, C), TurnHeight(-1, s_, t0_, C, B, A)};
  for (int di = 0; di < 2; ++di) {
    h_[di][size_t(v)] = h[di];
    SetBit(concave_[di], v, !(h[di] > 0));
    Dirty(di, v);
  }
}

bool RingCut::CheckLens(int v, int di) {
  const size_t slot = Slot(v, di);
  const int tip = Ahead(v, di), far = Ahead(tip, di);
  const V3 B = At(v), C = At(tip), G = At(far);
  const V3 D = Sub(G, B);
  const double L = Len(D);
  const V3 c = Cross(D, Normal(P_[tip]));
  const double cB = Dot(c, B);
  const double sideC = Dot(c, C) - cB;
  const int skip[4] = {v, prev_[size_t(v)], next_[v], far};
  int found = -1;
  auto inside = [&](int vertex) {
    if (std::find(std::begin(skip), std::end(skip), vertex) != std::end(skip)) return false;
    const V3 X = At(vertex);
    if (sideC * (Dot(c, X) - cB) > 0 && Len(Sub(B, X)) <= L && Len(Sub(G, X)) <= L) found = vertex;
    return found >= 0;
  };
  if (useGrid_) {
    if (!gridBuilt_) grid_.Build(P_, n_, inRing_), gridBuilt_ = true;
    // The lens lies within sqrt(3)/2 L of the diagonal's middle; a little more, so that no
    // rounding leaves out a vertex on its rim.
    const V3 middle{(B.x + G.x) / 2, (B.y + G.y) / 2, (B.z + G.z) / 2};
    const double reach = std::max({std::abs(middle.x), std::abs(middle.y), std::abs(middle.z)});
    grid_.Visit(middle, 0.87 * L + (L + reach) * 1e-9, inside);
  } else {
    for (int k = 0, vertex = head_; k < m_ && !inside(vertex); ++k) vertex = next_[vertex];
  }
  if (found < 0) {
    lens_[slot] = 1;
    return true;
  }
  lens_[slot] = 2;
  blocker_[slot] = found;
  blockedPrev_[slot] = -1;
  blockedNext_[slot] = blockedFirst_[size_t(found)];
  if (blockedNext_[slot] >= 0) blockedPrev_[size_t(blockedNext_[slot])] = int(slot);
  blockedFirst_[size_t(found)] = int(slot);
  SetBit(failing_[di], v, true);
  Dirty(di, v);
  return false;
}

void RingCut::ForgetLens(int v, int di) {
  const size_t slot = Slot(v, di);
  if (lens_[slot] == 2) {
    const int before = blockedPrev_[slot], after = blockedNext_[slot];
    if (before >= 0) blockedNext_[size_t(before)] = after;
    else blockedFirst_[size_t(blocker_[slot])] = after;
    if (after >= 0) blockedPrev_[size_t(after)] = before;
    SetBit(failing_[di], v, false);
    Dirty(di, v);
  }
  lens_[slot] = 0;
}

double RingCut::WordLow(int di, int word) {
  if (wordDirty_[di][size_t(word)]) {
    double low = kNoCorner;
    uint64_t bits = concave_[di][size_t(word)] & ~failing_[di][size_t(word)];
    while (bits) {
      const double h = h_[di][size_t(word) * 64 + size_t(std::countr_zero(bits))];
      if (std::isnan(h)) low = -kNoCorner;
      else low = std::min(low, h);
      bits &= bits - 1;
    }
    wordLow_[di][size_t(word)] = low;
    wordDirty_[di][size_t(word)] = 0;
  }
  return wordLow_[di][size_t(word)];
}

// A pair changes nothing but the count, `last` and `prevCand_` when it is concave and either its
// lens is known to fail or a candidate is held and its turn is no sharper than the best: such a
// word of pairs is passed over whole.
bool RingCut::SkipWord(int di, int word) {
  if (checkNext_) return false;
  const double low = WordLow(di, word);
  if (cand_ < 0) return low == kNoCorner;
  return !std::isnan(best_) && low >= best_;
}

void RingCut::Skipped(uint64_t bits, int lastBit) {
  reflexSeen_ += std::popcount(bits);
  last_ = lastBit;
  prevCand_ = cand_;
}

void RingCut::VisitPair(int i, int di) {
  const double h = h_[di][size_t(i)];
  ++reflexSeen_;
  if (cand_ == i) cand_ = prevCand_;
  prevCand_ = cand_;
  checkNext_ = false;
  if (cand_ >= 0 && h >= best_) {
    last_ = i;
    return;
  }
  if (!careful_ || LensPasses(i, di)) {
    cand_ = Ahead(i, di);
    best_ = h;
    checkNext_ = true;
  }
  last_ = i;
}

void RingCut::ScanUp(int di, int from, int to) {
  if (from >= to) return;
  for (int word = from >> 6; word <= (to - 1) >> 6; ++word) {
    uint64_t bits = concave_[di][size_t(word)];
    if (word == from >> 6) bits &= ~uint64_t(0) << (from & 63);
    if (word == (to - 1) >> 6 && (to & 63)) bits &= ~(~uint64_t(0) << (to & 63));
    if (!bits) continue;
    if (SkipWord(di, word)) {
      Skipped(bits, word * 64 + 63 - std::countl_zero(bits));
      continue;
    }
    for (; bits; bits &= bits - 1) VisitPair(word * 64 + std::countr_zero(bits), di);
  }
}

void RingCut::ScanDown(int di, int from, int to) {
  if (from >= to) return;
  for (int word = (to - 1) >> 6; word >= from >> 6; --word) {
    uint64_t bits = concave_[di][size_t(word)];
    if (word == from >> 6) bits &= ~uint64_t(0) << (from & 63);
    if (word == (to - 1) >> 6 && (to & 63)) bits &= ~(~uint64_t(0) << (to & 63));
    if (!bits) continue;
    if (SkipWord(di, word)) {
      Skipped(bits, word * 64 + std::countr_zero(bits));
      continue;
    }
    while (bits) {
      const int top = 63 - std::countl_zero(bits);
      VisitPair(word * 64 + top, di);
      bits &= ~(uint64_t(1) << top);
    }
  }
}

void RingCut::Cut(int c, std::vector<int>& triangles) {
  const int a = prev_[size_t(c)], b = next_[c];
  triangles.push_back(a);
  triangles.push_back(c);
  triangles.push_back(b);
  // Taking the first or the last position starts the ring at the old second one.
  if (c == head_ || c == prev_[size_t(head_)]) head_ = next_[head_];
  next_[a] = b, prev_[size_t(b)] = a;
  --m_;
  SetBit(inRing_, c, false);
  if (gridBuilt_) grid_.Remove(c);
  for (int di = 0; di < 2; ++di) {
    ForgetLens(c, di);
    SetBit(concave_[di], c, false);
    Dirty(di, c);
  }
  // Lenses that failed only because of the vertex cut off are not known any more.
  for (int slot = blockedFirst_[size_t(c)]; slot >= 0; slot = blockedNext_[size_t(slot)]) {
    const int v = slot / 2, di = slot % 2;
    lens_[size_t(slot)] = 0;
    SetBit(failing_[di], v, false);
    Dirty(di, v);
  }
  blockedFirst_[size_t(c)] = -1;
  MeasureCorner(a);
  MeasureCorner(b);
  if (haveCosines_) MeasureCosine(a), MeasureCosine(b);
  // Lenses that reach over the cut: those of the two corners before it and the two after.
  for (const int v : {prev_[size_t(a)], a, b, next_[b]}) ForgetLens(v, 0), ForgetLens(v, 1);
}

int RingCut::Run(RingVertex* P, int n, int* next, std::vector<int>& triangles) {
  P_ = P, next_ = next, n_ = n, m_ = n;
  prev_.resize(size_t(n));
  for (int k = 0; k < n; ++k) next[k] = (k + 1) % n, prev_[size_t(k)] = (k + n - 1) % n;
  head_ = 1;  // position 1 holds vertex 1; position n holds vertex 0
  int problems = 0;

  V3 centre{0, 0, 0};
  for (int k = 0; k < n; ++k) centre = {centre.x + P[k].x, centre.y + P[k].y, centre.z + P[k].z};
  centre = {centre.x / n, centre.y / n, centre.z / n};
  int farVertex = 0;
  double farDist = -1;
  for (int k = 0; k < n; ++k) {
    const double d = Len(Sub(At(k), centre));
    if (d > farDist) farDist = d, farVertex = k;
  }
  for (int k = 0; k < n; ++k) {
    const V3 t = Cross(Sub(At(k), At((k + n - 1) % n)), Sub(At((k + 1) % n), At(k)));
    P[k].nx = t.x, P[k].ny = t.y, P[k].nz = t.z;
  }
  t0_ = Normal(P[0]);
  s_ = Dot(t0_, Normal(P[farVertex])) > 0 ? 1 : -1;
  int concave = 0;
  for (int k = 1; k < n; ++k)
    if (s_ * Dot(t0_, Normal(P[k])) < 0) ++concave;
  careful_ = concave >= 2;
  // Small rings are walked; long ones look up the vertices near a lens in a grid, built when
  // the first lens is checked.
  useGrid_ = n > kLensGridFrom;
  gridBuilt_ = haveCosines_ = false;

  const size_t words = (size_t(n) + 63) / 64;
  inRing_.assign(words, 0);
  for (int di = 0; di < 2; ++di) {
    concave_[di].assign(words, 0);
    failing_[di].assign(words, 0);
    h_[di].resize(size_t(n));
    wordLow_[di].resize(words);
    wordDirty_[di].assign(words, 1);
  }
  lens_.assign(2 * size_t(n), 0);
  blocker_.resize(2 * size_t(n));
  blockedNext_.resize(2 * size_t(n));
  blockedPrev_.resize(2 * size_t(n));
  blockedFirst_.assign(size_t(n), -1);
  for (int k = 0; k < n; ++k) SetBit(inRing_, k, true), MeasureCorner(k);

  reflexSeen_ = m_;
  while (m_ >= 4) {
    // Vertex numbers, not positions; -1 for none.
    cand_ = -1, last_ = -1, prevCand_ = -1;
    int fallback = -1;
    if (reflexSeen_ >= 1) {
      reflexSeen_ = 0;
      best_ = 0;
      checkNext_ = false;
      // Positions 1..m forwards, then m..2 backwards (position 1, the head, is not).
      ScanUp(0, head_, n);
      ScanUp(0, 0, head_);
      ScanDown(1, 0, head_);
      ScanDown(1, head_ + 1, n);
      if (cand_ < 0 && last_ >= 0) {
        const V3 from = At(last_);
        double farthest = 0;
        for (int k = 0, v = head_; k < m_; ++k, v = next[v]) {
          if (v == last_) continue;
          const V3 d = Sub(At(v), from);
          const double q = Dot(d, d);
          if (q > farthest) farthest = q, fallback = v;
        }
      }
    }
    if (reflexSeen_ == 0) {
      if (!haveCosines_) {
        cosine_.resize(size_t(n));
        EachInRing([&](int v) { MeasureCosine(v); });
        haveCosines_ = true;
      }
      cand_ = -1, last_ = -1;
      double best = 0;
      EachInRing([&](int i) {
        const double c = cosine_[size_t(i)];
        if (c > 0.9848) {
          if (last_ < 0) last_ = i;
        } else if (c > best || cand_ < 0) {
          cand_ = i, best = c;
        }
      });
    }
    if (cand_ < 0) {
      if (fallback >= 0) {
        cand_ = fallback;
      } else {
        cand_ = last_ >= 0 ? last_ : head_;
        ++problems;
      }
    }
    Cut(cand_, triangles);
  }
  triangles.push_back(prev_[size_t(head_)]);
  triangles.push_back(head_);
  triangles.push_back(next_[head_]);
  return problems;
}

}  // namespace

// The ring is kept as links between vertex numbers with its first position (the head), not as
// an array of positions: a cut position leaves in constant time, and the vertices keep their
// order (the ring only loses vertices, and taking the last position only moves the start on by
// one). A corner's turn heights, its cosine and the lens of the ear it starts depend only on the
// corner and its next two neighbours, so they are kept and worked out again only beside a cut; a
// lens that failed stays failed while the vertex inside it stays in the ring. The concave scan
// walks only the concave corners, in position order, a word of bits at a time, and passes over a
// word none of whose pairs can change the choice. The choices made are those of the plain steps,
// position for position.
int ClipRingEars(RingVertex* P, int count, std::vector<int>& positions, std::vector<int>& triangles) {
  const int n = count - 1;
  if (n < 3) return 0;
  if (count > kMaxRingVertices) return 1;
  if (positions.size() < size_t(n) + 2) positions.resize(size_t(n) + 2);
  thread_local RingCut cut;
  return cut.Run(P, n, positions.data(), triangles);
}

namespace {

// Positions farther from the ring's plane than this (metres, or a billionth of the ring's reach
// when that is more) make a ring that is not plane.
constexpr double kPlaneTolerance = 0.01;

// One GEOS context per thread, its messages dropped.
class Geos {
 public:
  Geos() : handle_(GEOS_init_r()) {}
  ~Geos() { GEOS_finish_r(handle_); }
  Geos(const Geos&) = delete;
  Geos& operator=(const Geos&) = delete;
  GEOSContextHandle_t operator*() const { return handle_; }

 private:
  GEOSContextHandle_t handle_;
};

struct GeosGeometry {
  GEOSContextHandle_t h;
  GEOSGeometry* g;
  ~GeosGeometry() {
    if (g) GEOSGeom_destroy_r(h, g);
  }
};

struct Plane2 {
  double x, y;
};
double Turn(Plane2 a, Plane2 b, Plane2 c) { return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x); }

// The ring's distinct positions in its own plane (turning anticlockwise there) and what was
// found on the way.
struct PlaneRing {
  std::vector<Plane2> at;  // per distinct position
  std::vector<int> vertex;  // its vertex number
  bool plane = true;
};

// False when the ring has no plane (no area, or no numbers).
bool ToPlane(const RingVertex* P, int n, PlaneRing& ring) {
  const V3 o = Pos(P[0]);
  V3 normal{0, 0, 0};  // Newell's normal: twice the ring's vector area
  double reach = 0;
  for (int k = 0; k < n; ++k) {
    const V3 a = Sub(Pos(P[k]), o), b = Sub(Pos(P[k + 1 == n ? 0 : k + 1]), o);
    normal = {normal.x + (a.y - b.y) * (a.z + b.z), normal.y + (a.z - b.z) * (a.x + b.x),
              normal.z + (a.x - b.x) * (a.y + b.y)};
    reach = std::max(reach, Dot(a, a));  // squared until the end: the root keeps the order
  }
  reach = std::sqrt(reach);
  const double twiceArea = Len(normal);
  if (!std::isfinite(twiceArea) || !std::isfinite(reach) || !(twiceArea > 1e-12 * reach * reach)) return false;
  const V3 w{normal.x / twiceArea, normal.y / twiceArea, normal.z / twiceArea};
  // u along the axis the normal leans on least, then v = w x u: (u, v, w) right-handed, so the
  // ring turns anticlockwise in (u, v).
  V3 axis{1, 0, 0};
  if (std::abs(w.y) < std::abs(w.x) && std::abs(w.y) <= std::abs(w.z)) axis = {0, 1, 0};
  else if (std::abs(w.z) < std::abs(w.x) && std::abs(w.z) < std::abs(w.y)) axis = {0, 0, 1};
  V3 u = Cross(axis, w);
  const double lu = Len(u);
  u = {u.x / lu, u.y / lu, u.z / lu};
  const V3 v = Cross(w, u);
  V3 centre{0, 0, 0};
  for (int k = 0; k < n; ++k) centre = {centre.x + P[k].x - o.x, centre.y + P[k].y - o.y, centre.z + P[k].z - o.z};
  const double off = Dot(w, {centre.x / n, centre.y / n, centre.z / n});
  const double tolerance = std::max(kPlaneTolerance, reach * 1e-9);
  ring.at.clear();
  ring.vertex.clear();
  ring.plane = true;
  for (int k = 0; k < n; ++k) {
    const V3 a = Sub(Pos(P[k]), o);
    if (std::abs(Dot(w, a) - off) > tolerance) ring.plane = false;
    const Plane2 q{Dot(u, a), Dot(v, a)};
    // A position repeating the one before it adds nothing.
    if (!ring.at.empty() && ring.at.back().x == q.x && ring.at.back().y == q.y) continue;
    ring.at.push_back(q);
    ring.vertex.push_back(k);
  }
  while (ring.at.size() > 1 && ring.at.back().x == ring.at[0].x && ring.at.back().y == ring.at[0].y)
    ring.at.pop_back(), ring.vertex.pop_back();
  return ring.at.size() >= 3;
}

// A ring whose every corner turns left (or goes straight on) and which goes round once: its
// edges' directions turn one way, less than half a turn at a time, and pass the x axis's
// direction once.
bool Convex(const PlaneRing& ring) {
  const size_t m = ring.at.size();
  auto upper = [](double dx, double dy) { return dy > 0 || (dy == 0 && dx > 0); };
  int rounds = 0;
  for (size_t k = 0; k < m; ++k) {
    const Plane2 a = ring.at[k == 0 ? m - 1 : k - 1], b = ring.at[k], c = ring.at[k + 1 == m ? 0 : k + 1];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double cross = ux * vy - uy * vx;
    if (cross < 0 || (cross == 0 && ux * vx + uy * vy < 0)) return false;
    if (!upper(ux, uy) && upper(vx, vy)) ++rounds;
  }
  return rounds == 1;
}

// The one corner of the ring that turns right, when there is exactly one (and no corner turns
// back on itself); -1 otherwise.
int OneReflexCorner(const PlaneRing& ring) {
  const size_t m = ring.at.size();
  int reflex = -1;
  for (size_t k = 0; k < m; ++k) {
    const Plane2 a = ring.at[k == 0 ? m - 1 : k - 1], b = ring.at[k], c = ring.at[k + 1 == m ? 0 : k + 1];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double cross = ux * vy - uy * vx;
    if (cross == 0 && ux * vx + uy * vy < 0) return -1;
    if (cross < 0) {
      if (reflex >= 0) return -1;
      reflex = int(k);
    }
  }
  return reflex;
}

// Whether the corner r sees the whole ring: seen from it, the other positions follow one another
// strictly anticlockwise (each triangle of the fan from r turning left, clearly above rounding)
// and sweep less than a full turn. Then no two edges can cross, and the fan from r lies inside
// the ring. (A simple ring with one reflex corner is always so.)
bool SeesAll(const PlaneRing& ring, size_t r) {
  const size_t m = ring.at.size();
  const Plane2 o = ring.at[r];
  const Plane2 first = ring.at[(r + 1) % m];
  const double fx = first.x - o.x, fy = first.y - o.y;
  auto upper = [&](Plane2 p) {  // in the half turn from the first direction on
    const double x = (p.x - o.x) * fx + (p.y - o.y) * fy, y = fx * (p.y - o.y) - fy * (p.x - o.x);
    return y > 0 || (y == 0 && x > 0);
  };
  for (size_t j = 1; j + 1 < m; ++j) {
    const Plane2 a = ring.at[(r + j) % m], b = ring.at[(r + j + 1) % m];
    const double ax = a.x - o.x, ay = a.y - o.y, bx = b.x - o.x, by = b.y - o.y;
    const double cross = ax * by - ay * bx;
    if (!(cross > 1e-12 * (std::abs(ax) + std::abs(ay)) * (std::abs(bx) + std::abs(by)))) return false;
    if (!upper(a) && upper(b)) return false;  // passed the first direction again: a full turn
  }
  return true;
}

// GEOS's constrained Delaunay triangulation of the ring's polygon, mapped back to vertex numbers
// and turned as the ring turns. False (nothing appended) when the ring is not simple.
bool Delaunay(const PlaneRing& ring, std::vector<int>& triangles) {
  thread_local Geos geos;
  GEOSContextHandle_t h = *geos;
  const size_t m = ring.at.size();
  thread_local std::vector<double> xy;
  xy.clear();
  for (size_t k = 0; k <= m; ++k) xy.push_back(ring.at[k % m].x), xy.push_back(ring.at[k % m].y);
  GEOSCoordSequence* sequence = GEOSCoordSeq_copyFromBuffer_r(h, xy.data(), unsigned(m + 1), 0, 0);
  if (!sequence) return false;
  GEOSGeometry* shell = GEOSGeom_createLinearRing_r(h, sequence);
  if (!shell) return false;
  const GeosGeometry polygon{h, GEOSGeom_createPolygon_r(h, shell, nullptr, 0)};
  if (!polygon.g || GEOSisValid_r(h, polygon.g) != 1) return false;
  const GeosGeometry cut{h, GEOSConstrainedDelaunayTriangulation_r(h, polygon.g)};
  if (!cut.g) return false;
  // Positions looked up by their plane coordinates, which GEOS hands back as given.
  struct Key {
    double x, y;
    int index;
  };
  thread_local std::vector<Key> keys;
  keys.resize(m);
  for (size_t k = 0; k < m; ++k) keys[k] = {ring.at[k].x, ring.at[k].y, int(k)};
  auto less = [](const Key& a, const Key& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
  std::sort(keys.begin(), keys.end(), less);
  const size_t from = triangles.size();
  const int count = GEOSGetNumGeometries_r(h, cut.g);
  for (int t = 0; t < count; ++t) {
    const GEOSGeometry* piece = GEOSGetGeometryN_r(h, cut.g, t);
    const GEOSGeometry* outline = piece ? GEOSGetExteriorRing_r(h, piece) : nullptr;
    const GEOSCoordSequence* corners = outline ? GEOSGeom_getCoordSeq_r(h, outline) : nullptr;
    unsigned size = 0;
    if (!corners || !GEOSCoordSeq_getSize_r(h, corners, &size) || size < 3) {
      triangles.resize(from);
      return false;
    }
    int index[3];
    for (unsigned c = 0; c < 3; ++c) {
      Key key{0, 0, 0};
      GEOSCoordSeq_getXY_r(h, corners, c, &key.x, &key.y);
      const auto it = std::lower_bound(keys.begin(), keys.end(), key, less);
      if (it == keys.end() || it->x != key.x || it->y != key.y) {
        triangles.resize(from);
        return false;
      }
      index[c] = it->index;
    }
    if (Turn(ring.at[size_t(index[0])], ring.at[size_t(index[1])], ring.at[size_t(index[2])]) < 0)
      std::swap(index[1], index[2]);
    for (const int i : index) triangles.push_back(ring.vertex[size_t(i)]);
  }
  return true;
}

}  // namespace

// The ring is cut in its own plane: a convex ring as a fan from its first position, a ring with
// one reflex corner that sees all of it (an L) as a fan from that corner, any other by GEOS's
// constrained Delaunay triangulation, so every triangle lies inside the ring and their
// areas add up to the ring's. A simple ring of n distinct positions gives n - 2 triangles. Rings
// that cannot be cut so (no area, no numbers, crossing or touching themselves) are cut by the
// old ear clipping and counted, as are rings whose positions leave their plane. A ring whose
// last position does not repeat its first is closed: its last position is a corner like the
// others.
int TriangulateRing(RingVertex* P, int count, std::vector<int>& positions, std::vector<int>& triangles) {
  const bool open = count >= 3 && !SamePosition(P[0], P[count - 1]);
  const int n = open ? count : count - 1;
  if (n < 3) return 0;
  if (n + 1 > kMaxRingVertices) return 1;
  // The old ear clipping takes closed rings only: an open one is closed in a copy, whose normals
  // then come back.
  auto clip = [&] {
    if (!open) {
      ClipRingEars(P, count, positions, triangles);
      return;
    }
    thread_local std::vector<RingVertex> closed;
    closed.assign(P, P + count);
    closed.push_back(P[0]);
    ClipRingEars(closed.data(), count + 1, positions, triangles);
    std::copy(closed.begin(), closed.begin() + count, P);
  };
  thread_local PlaneRing ring;
  if (!ToPlane(P, n, ring)) {
    clip();
    return 1;
  }
  const size_t m = ring.vertex.size();
  int reflex = -1;
  if (Convex(ring)) {
    for (size_t k = 1; k + 1 < m; ++k)
      triangles.insert(triangles.end(), {ring.vertex[0], ring.vertex[k], ring.vertex[k + 1]});
  } else if ((reflex = OneReflexCorner(ring)) >= 0 && SeesAll(ring, size_t(reflex))) {
    for (size_t j = 1; j + 1 < m; ++j)
      triangles.insert(triangles.end(), {ring.vertex[size_t(reflex)], ring.vertex[(size_t(reflex) + j) % m],
                                         ring.vertex[(size_t(reflex) + j + 1) % m]});
  } else if (!Delaunay(ring, triangles)) {
    clip();
    return 1;
  }
  return ring.plane ? 0 : 1;
}

void SetFlatNormals(RingVertex* P, const int* triangles, int triangleCount) {
  for (int t = 0; t < triangleCount; ++t) {
    const int a = triangles[3 * t], b = triangles[3 * t + 1], c = triangles[3 * t + 2];
    V3 N = Cross(Sub(Pos(P[b]), Pos(P[a])), Sub(Pos(P[c]), Pos(P[a])));
    const double L = Len(N);
    if (std::abs(L - 1) > 0.01) {
      const double k = L == 0 ? 0 : 1 / L;
      N = {N.x * k, N.y * k, N.z * k};
    }
    for (int v : {a, b, c}) P[v].nx = N.x, P[v].ny = N.y, P[v].nz = N.z;
  }
}

}  // namespace gis
