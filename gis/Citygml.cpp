#include "gis/Citygml.h"

#include <algorithm>
#include <cmath>

#include "common/Funkcje.h"
#include "common/Xml.h"
#include "platform/FileIo.h"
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

double CornerCosine(V3 a, V3 b, V3 c) {
  const V3 u = Sub(b, a), w = Sub(c, a);
  const double lu = Len(u), lw = Len(w);
  if (lu == 0 || lw == 0) return 0;
  return Dot(u, w) / (lu * lw);
}

// Rings longer than this look up their lens candidates in a grid.
constexpr int kLensGridFrom = 48;

// A uniform grid over the box of a ring's vertices, about one vertex a cell; axes along which the
// ring does not extend get one cell.
class LensGrid {
 public:
  void Build(const RingVertex* P, int n) {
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
    cells_.assign(size_t(count_[0]) * size_t(count_[1]) * size_t(count_[2]), {});
    for (int k = 0; k < n; ++k) {
      const int c[3] = {Cell(0, P[k].x), Cell(1, P[k].y), Cell(2, P[k].z)};
      cells_[Index(c)].push_back(k);
    }
  }
  // Every vertex in the cells that the box centre +- radius touches.
  template <typename F>
  void Visit(V3 centre, double radius, F f) const {
    const double c[3] = {centre.x, centre.y, centre.z};
    int from[3], to[3];
    for (int a = 0; a < 3; ++a) {
      from[a] = Cell(a, c[a] - radius);
      to[a] = Cell(a, c[a] + radius);
    }
    int k[3];
    for (k[0] = from[0]; k[0] <= to[0]; ++k[0])
      for (k[1] = from[1]; k[1] <= to[1]; ++k[1])
        for (k[2] = from[2]; k[2] <= to[2]; ++k[2])
          for (int v : cells_[Index(k)]) f(v);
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
  std::vector<std::vector<int>> cells_;
};

std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

}  // namespace

SurfaceKind SurfaceKindOf(std::string_view name) {
  if (name == "bldg:GroundSurface") return SurfaceKind::Ground;
  if (name == "bldg:WallSurface") return SurfaceKind::Wall;
  if (name == "bldg:RoofSurface") return SurfaceKind::Roof;
  return SurfaceKind::Other;
}

std::string BuildingKey(std::string_view id) {
  const size_t cut = id.find('_');
  return cut == std::string_view::npos ? std::string() : std::string(id.substr(0, cut));
}

CityGmlNames CityGmlNamesOf(std::string_view path) {
  std::string lower(path);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const size_t at = lower.find(".gml");
  if (at == std::string::npos) return {};
  const std::string stem(path.substr(0, at + 1));  // through the dot
  const size_t slash = stem.find_last_of("\\/");
  return {stem + "txt", (slash == std::string::npos ? stem : stem.substr(slash + 1)) + "scm"};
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

void RingWork::Add(const RingVertex& v) {
  if (count >= capacity) {
    capacity *= 2;
    Allocate();
  }
  vertices[size_t(count++)] = v;
}

CityGmlWalk WalkCityGml(const XMLFile& xml, double originEast, double originNorth, RingWork& work,
                        const std::function<bool(SurfaceKind)>& wanted,
                        const std::function<void(const CityGmlSurface&, RingWork&)>& visit,
                        const std::function<void()>& buildingDone) {
  CityGmlWalk walk;
  static constexpr std::string_view kPolygon =
      "/bldg:lod2MultiSurface/gml:MultiSurface/gml:surfaceMember/gml:Polygon";
  for (XMLTag* member = xml.Find("core:CityModel/core:cityObjectMember"); member; member = member->NextSibling()) {
    if (member->Name() != "core:cityObjectMember") continue;
    ++walk.buildings;
    for (XMLTag* bound = member->Find("core:cityObjectMember/bldg:Building/bldg:boundedBy"); bound;
         bound = bound->NextSibling()) {
      XMLTag* surfaceTag = bound->FirstChild();
      if (!surfaceTag) continue;
      CityGmlSurface surface;
      surface.kind = SurfaceKindOf(surfaceTag->Name());
      if (surface.kind == SurfaceKind::Other || !wanted(surface.kind)) continue;
      const std::string polygon = std::string(surfaceTag->Name()) + std::string(kPolygon);
      surfaceTag->GetValue(polygon + "/@gml:id", surface.polygonId);
      surface.key = BuildingKey(surface.polygonId);
      work.count = 0;
      std::string text;
      for (XMLTag* pos = surfaceTag->Find(polygon + "/gml:exterior/gml:LinearRing/gml:pos"); pos;
           pos = pos->NextSibling()) {
        if (pos->Name() != "gml:pos") continue;
        text.clear();
        pos->GetValue("gml:pos", text);
        work.Add(RingVertexOf(text, originEast, originNorth));
      }
      ++walk.surfaces;
      visit(surface, work);
    }
    if (buildingDone) buildingDone();
  }
  return walk;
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
    if (e > b) lines_.push_back(bytes.substr(b, e - b));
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

int TriangulateRing(RingVertex* P, int count, std::vector<int>& positions, std::vector<int>& triangles) {
  const int n = count - 1;
  if (n < 3) return 0;
  if (count > kMaxRingVertices) return 1;
  int problems = 0;
  if (positions.size() < size_t(n) + 2) positions.resize(size_t(n) + 2);
  std::vector<int>& R = positions;  // positions 1..m
  int m = n;
  for (int k = 1; k <= n; ++k) R[size_t(k)] = k % n;
  auto at = [&](int i) -> int {
    if (i <= 0) i += m;
    if (i > m) i -= m;
    return R[size_t(i)];
  };
  auto P3 = [&](int vertex) { return Pos(P[vertex]); };

  V3 centre{0, 0, 0};
  for (int k = 0; k < n; ++k) centre = {centre.x + P[k].x, centre.y + P[k].y, centre.z + P[k].z};
  centre = {centre.x / n, centre.y / n, centre.z / n};
  int farVertex = 0;
  double farDist = -1;
  for (int k = 0; k < n; ++k) {
    const double d = Len(Sub(P3(k), centre));
    if (d > farDist) farDist = d, farVertex = k;
  }
  for (int k = 0; k < n; ++k) {
    const V3 t = Cross(Sub(P3(k), P3((k + n - 1) % n)), Sub(P3((k + 1) % n), P3(k)));
    P[k].nx = t.x, P[k].ny = t.y, P[k].nz = t.z;
  }
  const V3 t0 = Normal(P[0]);
  const double s = Dot(t0, Normal(P[farVertex])) > 0 ? 1 : -1;
  int concave = 0;
  for (int k = 1; k < n; ++k)
    if (s * Dot(t0, Normal(P[k])) < 0) ++concave;
  const bool careful = concave >= 2;

  // Vertices still in the ring, bucketed in a grid over the ring's box: the lens around a short
  // diagonal looks at the few cells near it instead of the whole ring. Small rings are walked.
  std::vector<char> inRing(size_t(n), 1);
  LensGrid grid;
  const bool useGrid = n > kLensGridFrom;
  if (useGrid) grid.Build(P, n);

  auto lensPasses = [&](int i, int d) {
    const V3 B = P3(at(i)), C = P3(at(i + d));
    int gPos = ((i + 2 * d + m) % m + m) % m;
    const V3 G = P3(at(gPos == 0 ? m : gPos));
    const V3 D = Sub(G, B);
    const double L = Len(D);
    const V3 c = Cross(D, Normal(P[at(i + d)]));
    const double cB = Dot(c, B);
    const double sideC = Dot(c, C) - cB;
    auto fails = [&](int vertex) {
      const V3 X = P3(vertex);
      return sideC * (Dot(c, X) - cB) > 0 && Len(Sub(B, X)) <= L && Len(Sub(G, X)) <= L;
    };
    if (useGrid) {
      const int skip[4] = {at(i), at(i - 1), at(i + 1), at(gPos == 0 ? m : gPos)};
      bool passes = true;
      grid.Visit(B, L, [&](int vertex) {
        if (!passes || !inRing[size_t(vertex)]) return;
        if (std::find(std::begin(skip), std::end(skip), vertex) != std::end(skip)) return;
        if (fails(vertex)) passes = false;
      });
      return passes;
    }
    const int skip[4] = {i % m, (i + m - 1) % m, (i + 1) % m, gPos};
    for (int j = 0; j < m; ++j) {
      if (std::find(std::begin(skip), std::end(skip), j) != std::end(skip)) continue;
      if (fails(at(j == 0 ? m : j))) return false;
    }
    return true;
  };

  auto addTriangle = [&](int a, int b, int c) {
    triangles.push_back(a);
    triangles.push_back(b);
    triangles.push_back(c);
  };

  int reflexSeen = m;
  while (m >= 4) {
    int cand = -1, last = -1, prev = -1, fallback = -1;
    if (reflexSeen >= 1) {
      reflexSeen = 0;
      double best = 0;
      auto visitPair = [&](int i, int d) {
        const V3 A = P3(at(i - d)), B = P3(at(i)), C = P3(at(i + d));
        const double h = d * s * Dot(t0, Cross(Sub(B, A), Sub(C, B)));
        if (h > 0) return;
        ++reflexSeen;
        if (cand == i) cand = prev;
        prev = cand;
        if (cand >= 0 && h >= best) {
          last = i;
          return;
        }
        if (!careful || lensPasses(i, d)) {
          cand = i + d;
          best = h;
        }
        last = i;
      };
      for (int i = 1; i <= m; ++i) visitPair(i, +1);
      for (int i = m; i >= 2; --i) visitPair(i, -1);
      if (cand > m) cand = 1;
      if (cand < 0 && last >= 1) {
        const V3 from = P3(at(last));
        double farthest = 0;
        for (int k = 1; k <= m; ++k) {
          if (k == last) continue;
          const V3 d = Sub(P3(at(k)), from);
          const double q = Dot(d, d);
          if (q > farthest) farthest = q, fallback = k;
        }
      }
    }
    if (reflexSeen == 0) {
      cand = -1, last = -1;
      double best = 0;
      for (int i = 1; i <= m; ++i) {
        const double c = CornerCosine(P3(at(i)), P3(at(i - 1)), P3(at(i + 1)));
        if (c > 0.9848) {
          if (last < 0) last = i;
        } else if (c > best || cand < 0) {
          cand = i, best = c;
        }
      }
    }
    if (cand < 0) {
      if (fallback >= 0) {
        cand = fallback;
      } else {
        cand = last >= 1 ? last : 1;
        ++problems;
      }
    }
    if (cand == 0) cand = m;
    addTriangle(at(cand - 1), at(cand), at(cand + 1));
    inRing[size_t(at(cand))] = 0;
    if (cand < m) {
      R.erase(R.begin() + cand);
      R.push_back(0);
    } else {
      // The last position leaves: the ring goes on from the old second position.
      const int first = R[1];
      for (int k = 1; k <= m - 2; ++k) R[size_t(k)] = R[size_t(k) + 1];
      R[size_t(m) - 1] = first;
    }
    --m;
  }
  addTriangle(at(m), at(1), at(2));
  return problems;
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
