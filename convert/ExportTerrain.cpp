// Ground meshes of the scenery export: terrain triangles, grade-line stitchings, the ground
// along chains of cross sections with their hectometre posts, and the fan that joins a forest
// wall to a cross-section chain.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "convert/Eventtext.h"
#include "convert/Exporter.h"
#include "convert/Templates.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"

namespace convert {

using plat::FormatFloat;
using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// Two cross sections farther apart than this (mm of chainage) are not joined by ground.
constexpr int64_t kLongestSectionGap = 250000;
// Closer than this (mm) the diagonal of a quad follows the heights.
constexpr int64_t kCloseSections = 2500;

// Indices into the twelve points of a profile (0 left end, 1..10 profile points, 11 right end);
// the repeats fold the ditch of a side that rises away from the axis.
constexpr int kProfileIndex[4][16] = {
    {0, 1, 2, 3, 4, 5, 5, 5, 6, 6, 6, 7, 8, 9, 10, 11},
    {0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 8, 9, 10, 11, 11, 11},
    {0, 0, 0, 1, 2, 3, 4, 5, 6, 6, 6, 7, 8, 9, 10, 11},
    {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11},
};

VsfRecord* Linked(uint32_t link) { return link ? store::RecordById(link) : nullptr; }

// The texture of a mesh: the name record of `kind` linked by `link`, its sizes (mm) as repeats
// per metre; "grass" and 0.2 per metre without one.
struct Texture {
  std::string name = "grass";
  double east = 0.2, north = 0.2;
};
Texture TextureOf(uint32_t link, uint16_t kind, bool repairGrass) {
  Texture t;
  VsfRecord* r = Linked(link);
  if (!r || r->kind != kind) return t;
  t.name = OneWordName(store::GetObjectName(r)).Text();
  // "grass" is written at 5 m a repeat whatever its record holds (the record stays as it is).
  const bool grass = repairGrass && t.name == "grass";
  const int32_t east = grass ? 5000 : r->I32At(20), north = grass ? 5000 : r->I32At(24);
  if (east != 0) t.east = 1000.0 / east;
  if (north != 0) t.north = 1000.0 / north;
  return t;
}

// Whole millimetres of a store coordinate, in metres.
double Mm(int32_t v) { return store::RoundToInt(double(v) * 1000.0 / 8192.0) / 1000.0; }

struct Vec {
  double e, n, u;
};
Vec Sub(const Vec& a, const Vec& b) { return {a.e - b.e, a.n - b.n, a.u - b.u}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a.n * b.u - a.u * b.n, a.u * b.e - a.e * b.u, a.e * b.n - a.n * b.e};
}
Vec MmPoint(const StorePoint& p) { return {Mm(p.x), Mm(p.y), Mm(p.z)}; }

// A triangles node's text ends its last vertex with "\r\nendtri" where the others have " end".
void CloseTriangles(std::string& text) {
  text.resize(text.size() - 4);
  text += "\r\nendtri\r\n\r\n";
}

// The point a stitching's link word names: end 1 of the linked record for end code 0, end 2
// for 1; none when the link leads nowhere.
const StorePoint* LinkPoint(uint32_t link) {
  VsfRecord* r = Linked(link & ~1u);
  if (!r) return nullptr;
  return (link & 1) ? &r->points[store::kEnd2] : &r->points[store::kEnd1];
}

// The next record of a cross-section chain that is not a half section; none at a chain's end or
// when the walk comes round to where it began.
VsfRecord* NextWhole(VsfRecord* from, bool atEnd) {
  VsfRecord* r = from;
  for (int step = 0; step < store::kMaxChainSteps; ++step) {
    r = atEnd ? store::NeighbourAtEnd(r) : store::NeighbourAtStart(r);
    if (!r || r == from) return nullptr;
    if (!(r->kind & 0x20)) return r;
  }
  return nullptr;
}

// Profile point k of a cross section: distance from the axis (mm, unsigned) and height (mm).
uint16_t ProfileDistance(const VsfRecord* r, int k) { return r->U16At(88 + 4 * k); }
int16_t ProfileHeight(const VsfRecord* r, int k) { return r->I16At(90 + 4 * k); }

int Variant(const VsfRecord* r) {
  return (ProfileHeight(r, 2) >= ProfileHeight(r, 1) ? 2 : 0) +
         (ProfileHeight(r, 7) >= ProfileHeight(r, 8) ? 1 : 0);
}

// Unit direction of a section line, in store units per millimetre; false for a zero length.
bool SectionDirection(const VsfRecord* r, double& ue, double& un) {
  const double dx = double(r->points[3].x) - double(r->points[0].x);
  const double dy = double(r->points[3].y) - double(r->points[0].y);
  const double mm = std::hypot(dx, dy) * 1000.0 / 8192.0;
  if (!(mm > 0) || !std::isfinite(mm)) return false;
  ue = dx / mm;
  un = dy / mm;
  return true;
}

// Profile point k of record r placed around its axis point; `reversed` reads the record from its
// other side.
StorePoint ProfilePoint(const VsfRecord* r, int k, bool reversed, double ue, double un) {
  const int source = reversed ? 9 - k : k;
  double d = ProfileDistance(r, source);
  if ((k < 5) != reversed) d = -d;
  const StorePoint& axis = r->points[2];
  return StorePoint{
      int32_t(uint32_t(axis.x.Get()) + uint32_t(store::RoundToInt(d * ue))),
      int32_t(uint32_t(axis.y.Get()) + uint32_t(store::RoundToInt(d * un))),
      int32_t(uint32_t(axis.z.Get()) + uint32_t(store::RoundToInt(ProfileHeight(r, source) * 8.192)))};
}

}  // namespace

namespace {

// TriangleText appended to `t` in place (a terrain is hundreds of thousands of triangles); false,
// with nothing appended, for a vertical or degenerate one.
bool AppendTriangle(std::string& t, bool useNormal, const StorePoint& a, const StorePoint& b,
                    const StorePoint& c, double repeatEast, double repeatNorth, const TriangleNormal& g) {
  static constexpr plat::FloatPattern kMetres{"0.### "}, kRepeat{"0.###### "}, kLastRepeat{"0.######"};
  const Vec pa = MmPoint(a), pb = MmPoint(b), pc = MmPoint(c);
  Vec n = Cross(Sub(pa, pb), Sub(pc, pb));
  if (n.u == 0) return false;
  if (useNormal) n = n.u > 0 ? Vec{g.east, g.north, g.up} : Vec{-g.east, -g.north, -g.up};
  const double length = std::sqrt(n.e * n.e + n.n * n.n + n.u * n.u);
  if (!(length > 0) || !std::isfinite(length)) return false;
  n = {n.e / length, n.n / length, n.u / length};
  if (std::fabs(n.e) < 0.0005) n.e = 0;
  if (std::fabs(n.n) < 0.0005) n.n = 0;
  const Vec* order[3] = {&pb, &pa, &pc};
  Vec written{-n.e, n.u, n.n};
  if (n.u < 0) {
    order[0] = &pa, order[1] = &pb;
    written = {n.e, -n.u, -n.n};
  }
  // The normal's text is written once, in the first vertex, and copied into the other two.
  char normal[32];
  size_t normalSize = 0;
  for (const Vec* v : order) {
    t += "\r\n";
    plat::AppendFloat(t, kMetres, -v->e);
    plat::AppendFloat(t, kMetres, v->u);
    plat::AppendFloat(t, kMetres, v->n);
    if (normalSize == 0) {
      const size_t at = t.size();
      plat::AppendFloat(t, kMetres, written.e);
      plat::AppendFloat(t, kMetres, written.n);
      plat::AppendFloat(t, kMetres, written.u);
      normalSize = t.size() - at;  // three components of a unit vector: at most 21 characters
      t.copy(normal, std::min(normalSize, sizeof normal), at);
    } else {
      t.append(normal, normalSize);
    }
    plat::AppendFloat(t, kRepeat, v->e * repeatEast);
    plat::AppendFloat(t, kLastRepeat, v->n * repeatNorth);
    t += " end";
  }
  return true;
}

}  // namespace

std::string TriangleText(bool useNormal, const StorePoint& a, const StorePoint& b, const StorePoint& c,
                         double repeatEast, double repeatNorth, const TriangleNormal& g) {
  std::string t;
  AppendTriangle(t, useNormal, a, b, c, repeatEast, repeatNorth, g);
  return t;
}

std::string TriangleVertexText(const StorePoint& p, int32_t height, bool more) {
  return FormatFloat("0.### ", -double(p.x) / 8192) + FormatFloat("0.### ", double(height) / 8192) +
         FormatFloat("0.### ", double(p.y) / 8192) + "0 1 0 " +
         FormatFloat("0.###### ", double(p.x) / 20480) + FormatFloat("0.######", double(p.y) / 20480) +
         (more ? " end\r\n" : "\r\nendtri\r\n\r\n");
}

void SceneryExporter::WriteTerrainTriangle(VsfRecord* r) {
  if (!options.triangles || !(r->kind & 0x80)) return;
  const Texture tex = TextureOf(r->word80, 0x2030, true);
  std::string& t = recordText;
  t = "node -1 0 none  triangles ";
  t += tex.name;
  if (!AppendTriangle(t, false, r->points[1], r->points[2], r->points[3], tex.east, tex.north, {})) {
    t.clear();
    return;
  }
  CloseTriangles(t);
}

int SceneryExporter::ContiguousSlots(VsfRecord* r) const {
  const int first = store::SlotOf(r);
  int n = 1;
  while (n < r->count && first + n < store_.SlotCount() && store_.SlotAt(first + n) == r + n) ++n;
  return n;
}

void SceneryExporter::WriteStitching(VsfRecord* r) {
  if (!options.stitching) return;
  const Texture tex = TextureOf(r->word84, 0x2173, false);
  // The further link words stop where the record's own slots end, whatever the count says.
  const int n = std::min<int>(r->U32At(80) > 0x7FFFFFFF ? 0x7FFFFFFF : int(r->U32At(80)),
                              (ContiguousSlots(r) * store::kSlotBytes - 88) / 4);
  auto further = [&](int i) { return r->U32At(88 + 4 * i); };
  const StorePoint* first = LinkPoint(r->nameLink);
  const StorePoint* second = LinkPoint(r->U32At(68));
  if (!first || !second) return;
  std::vector<const StorePoint*> points;
  points.reserve(size_t(n) + 2);
  auto add = [&](const StorePoint* p) {
    if (p) points.push_back(p);
  };
  const uint32_t startCode = n > 0 ? (further(0) & 1) : (r->nameLink & 1);
  const StorePoint* start = LinkPoint((r->nameLink & ~1u) | startCode);
  if (!(r->kind & 0x40)) {
    add(first);
    add(second);
    for (int i = 0; i < n; ++i) add(LinkPoint(further(i)));
  } else if (n % 2 == 1) {
    for (int i = n - 1; i >= 0; --i) add(LinkPoint(further(i)));
    add(second);
    add(start);
  } else {
    for (int i = n - 1; i >= 1; i -= 2) {
      const StorePoint* p = LinkPoint(further(i - 1));
      if (!p) continue;
      add(p);
      add(LinkPoint(further(i)));
    }
    add(start);
    add(second);
  }
  std::string& t = recordText;
  t = "//szycie niwelet\r\nnode -1 0 none  triangles ";
  t += tex.name;
  bool any = false;
  for (size_t j = 2; j < points.size(); ++j) {
    const StorePoint& p0 = (r->kind & 0x20) ? *points[0] : *points[j - 2];
    any = AppendTriangle(t, false, p0, *points[j - 1], *points[j], tex.east, tex.north, {}) || any;
  }
  if (!any) {
    t.clear();
    return;
  }
  CloseTriangles(t);
}

void SceneryExporter::WriteCrossSection(VsfRecord* a) {
  if (options.groupOnly && store::RecordMark(a) != 2) return;
  if (options.sectionTerrain && !(a->kind & 0x24)) {
    VsfRecord* b = NextWhole(a, true);
    if (b) {
      if (int64_t(b->value) - int64_t(a->value) > kLongestSectionGap) return;
      const Texture tex = TextureOf(a->word84, 0x2172, false);
      VsfRecord* c = b;
      const StorePoint* startB = &b->points[0];
      const StorePoint* startC = &c->points[3];
      bool reversedB = false, reversedC = false;
      const uint32_t link = a->word80;
      if ((link & 7) >= 2) {
        VsfRecord* other = Linked(link & ~7u);
        const bool flip = link & 1;
        if (store::IsCrossSection(other) && (link & 2)) {
          b = other;
          startB = &other->points[flip ? 3 : 0];
          reversedB = flip;
        }
        if (store::IsCrossSection(other) && (link & 4)) {
          c = other;
          startC = &other->points[flip ? 3 : 0];
          reversedC = !flip;
        }
      }
      double uaE, uaN, ubE, ubN, ucE, ucN;
      if (!SectionDirection(a, uaE, uaN) || !SectionDirection(b, ubE, ubN) || !SectionDirection(c, ucE, ucN))
        return;
      std::array<StorePoint, 12> pa, pb;
      pa[0] = a->points[0], pa[11] = a->points[3];
      pb[0] = *startB, pb[11] = *startC;
      for (int k = 0; k < 10; ++k) {
        pa[k + 1] = ProfilePoint(a, k, false, uaE, uaN);
        pb[k + 1] = k < 5 ? ProfilePoint(b, k, reversedB, ubE, ubN) : ProfilePoint(c, k, reversedC, ucE, ucN);
      }
      const int* ta = kProfileIndex[Variant(a)];
      const int* tb = kProfileIndex[Variant(b)];

      // One normal for the track bed between the ditches, so the bed is shaded evenly.
      const Vec p = MmPoint(pa[ta[4]]), q = MmPoint(pb[tb[4]]), rr = MmPoint(pb[tb[3]]);
      Vec g = Cross(Sub(p, q), Sub(rr, q));
      int mask = 0x1C1C;
      if (g.u == 0) {
        g = {0, 0, 1};
        mask = 0;
      } else if (g.u < 0) {
        g = {-g.e, -g.n, -g.u};
      }
      const TriangleNormal normal{g.e, g.n, g.u};
      const int64_t gap = int64_t(a->value) - int64_t(b->value);
      const bool close = (gap < 0 ? -gap : gap) < kCloseSections;
      std::string& t = recordText;
      t = "node -1 0 " + plat::FloatToStr(a->value * 0.001) + " triangles " + tex.name;
      const size_t headSize = t.size();
      bool any = false;
      auto tri = [&](bool flag, const StorePoint& x, const StorePoint& y, const StorePoint& z) {
        any = AppendTriangle(t, flag, x, y, z, tex.east, tex.north, normal) || any;
      };
      for (int i = 14; i >= 0; --i) {
        const StorePoint &a0 = pa[ta[i]], &a1 = pa[ta[i + 1]], &b0 = pb[tb[i]], &b1 = pb[tb[i + 1]];
        const bool flag = (mask >> i) & 1;
        const bool heights =
            close && std::fabs(double(a0.z) - double(b1.z)) >= std::fabs(double(a1.z) - double(b0.z));
        if (heights || !close) {
          if (!(b1 == b0)) tri(flag, a1, b1, b0);
          if (!(a1 == a0)) tri(flag, a1, b0, a0);
        } else {
          if (!(a1 == a0)) tri(flag, a1, b1, a0);
          if (!(b1 == b0)) tri(flag, a0, b1, b0);
        }
      }
      if (any) {
        CloseTriangles(t);
      } else {
        // A flat strip just under the axes keeps the node a valid mesh.
        const int32_t ha = a->points[2].z - 6390, hb = b->points[2].z - 6390;
        t.resize(headSize);
        t += "\r\n" + TriangleVertexText(a->points[3], ha, true) +
             TriangleVertexText(b->points[3], hb, true) + TriangleVertexText(b->points[0], hb, true) +
             TriangleVertexText(a->points[3], ha, true) + TriangleVertexText(b->points[0], hb, true) +
             TriangleVertexText(a->points[0], ha, false);
      }
    }
  }
  if (options.hectometre && (a->kind & 0x03) && a->word80 != 0) {
    VsfRecord* post = Linked(a->word80);
    if (post && post->kind == 0x2072) {
      std::string name = std::to_string(a->value.Get());
      if (name.size() < 7) name.insert(0, 7 - name.size(), '0');
      const StorePoint& p1 = a->points[1];
      const double angle = std::isfinite(a->angle.Get()) ? a->angle * kRadToDeg : 0.0;
      recordText += ExpandIncludeTemplate("include " + store::TextAfterEquals(post) + " end\r\n\r\n", name,
                                          -double(p1.x), double(p1.z) + post->I16At(46) * 8.192, double(p1.y),
                                          angle, 0, 0);
    }
  }
}

void SceneryExporter::AppendWallFan(VsfRecord* r) {
  const uint16_t count = r->U16At(80);
  VsfRecord* c0 = Linked(r->nameLink & ~1u);
  if (count == 0 || !store::IsCrossSection(c0)) return;
  const int e = (r->nameLink & 1) ? 3 : 0;
  Texture tex;
  if (VsfRecord* g = Linked(c0->word84); g && g->kind == 0x2172) {
    tex.name = OneWordName(store::GetObjectName(g)).Text();
    if (g->I32At(20) != 0) tex.east = 1000.0 / g->I32At(20);
    if (g->I32At(24) != 0) tex.north = 1000.0 / g->I32At(24);
  }
  std::string& t = recordText;
  const size_t before = t.size();
  t += "node -1 0 s" + plat::FloatToStr(c0->value * 0.001) + " triangles " + tex.name;
  bool any = AppendTriangle(t, false, r->End1(), r->End2(), c0->points[e], tex.east, tex.north, {});
  VsfRecord* prev = c0;
  for (int k = 1; k < count; ++k) {
    VsfRecord* next = NextWhole(prev, e == 3);
    if (!next || next == c0) break;  // the chain ends, or closes into a ring
    any =
        AppendTriangle(t, false, r->End2(), next->points[e], prev->points[e], tex.east, tex.north, {}) || any;
    prev = next;
  }
  if (!any) {
    t.resize(before);
    return;
  }
  CloseTriangles(t);
}

}  // namespace convert
