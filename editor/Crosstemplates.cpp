/*
 * Computes, presets, edits and draws the profile of a cross section: ten stored point pairs, two
 * end points and a lock bit. ComputeProfile takes terrain heights from a TerrainProbe and slopes
 * from a template, built in or loaded by LoadVariant into the shared WorkingTemplate, and works on
 * a copy so that a refusal changes nothing. Presets and typed cells write the pairs directly after
 * their range check. RunOnSections repeats an operation along the chain, and the drawing functions
 * show the result at 10 pixels per metre. Call IndexTriangles before a long run of lookups, while
 * the triangles stay unchanged.
 */
#include "editor/Crosstemplates.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "canvas/Mapcanvas.h"
#include "common/Funkcje.h"
#include "common/Puwg.h"
#include "common/Srtm.h"
#include "editor/Numberfield.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Editing.h"
#include "store/EditorState.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Terrain.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

// The low 7 bits of a reference word carry flags, such as the lock in bit 0 of +84, so they are
// masked off before the record is looked up.
constexpr uint32_t kIdBits = ~uint32_t(0x7F);
// The limit is symmetric and leaves out -32768, so a value that fits still fits after its sign is
// turned, as SetGridCell does for the left side.
constexpr int32_t kI16Limit = 32767;
// A skew this close to a right angle would stretch the section without bound.
constexpr double kSmallestSkewCosine = 0.01;

// The 32.767 m in the text is kI16Limit in millimetres; the two must change together.
constexpr std::string_view kTooLarge =
    "Przekrój nie zmieniony: wymiar przekracza 32.767 m (nasyp, wykop, szerokość lub głębokość "
    "podtorza zbyt duże)."_cp;
constexpr std::string_view kSkewTooLarge = "Przekrój nie zmieniony: skos poprzeczki bliski 90°."_cp;
constexpr std::string_view kNoDirection = "Przekrój nie zmieniony: poprzeczka nie ma kierunku."_cp;

bool Fits(int32_t mm) { return mm >= -kI16Limit && mm <= kI16Limit; }

// Pairs 0..4 belong to the end 1 side from the outermost point inward, pairs 5..9 to the end 2
// side from the innermost outward; the profile code stores offsets as positive outward on both
// sides. Callers check Fits first, because the cast wraps: 40000 would be stored as -25536.
void SetPair(VsfRecord& w, int k, int32_t offset, int32_t height) {
  w.SetU16At(88 + 4 * k, uint16_t(int16_t(offset)));
  w.SetU16At(90 + 4 * k, uint16_t(int16_t(height)));
}

// The name record counts as the gradeline if it is a level line; callers must handle null, for
// which DepthMm gives 780 mm and HalfWidthM gives 0.
VsfRecord* GradelineOf(const VsfRecord* cs) {
  VsfRecord* g = store::NameRecordOf(cs);
  return store::IsLevelLine(g) ? g : nullptr;
}
int32_t DepthMm(const VsfRecord* g) { return g ? int32_t(g->U16At(80)) : 780; }
// Bytes 82 (left) and 83 (right) decode to decimetres, hence the factor 0.1.
double HalfWidthM(const VsfRecord* g, bool left) {
  return g ? store::DecodeCompactValue(g->Bytes()[left ? 82 : 83]) * 0.1 : 0.0;
}

VsfRecord* TemplateSetOf(const VsfRecord* cs) {
  VsfRecord* r = store::RecordById(cs->word84 & kIdBits);
  return r && r->kind == kKindTemplateSet && r != cs ? r : nullptr;
}

double Plan(const StorePoint& a, const StorePoint& b) { return std::sqrt(store::PointDistanceSq2D(a, b)); }

// The nearest cross section along the chain without bit 0x20; none at the end or on a ring.
VsfRecord* WideningNeighbour(VsfRecord* cs, bool forward) {
  // The step limit ends the walk on a ring that does not lead back to cs, which the test against
  // cs alone would not catch.
  VsfRecord* r = cs;
  for (int steps = 0; steps < store::kMaxChainSteps; ++steps) {
    r = forward ? store::NeighbourAtEnd(r) : store::NeighbourAtStart(r);
    if (!r || r == cs || !store::IsCrossSection(r)) return nullptr;
    if (!(r->kind & 0x20)) return r;
  }
  return nullptr;
}

CrossTemplate Table(std::initializer_list<double> a, std::initializer_list<double> b,
                    std::initializer_list<double> c, std::initializer_list<double> d) {
  CrossTemplate t;
  size_t i = 0;
  for (auto row : {a, b, c, d})
    for (double x : row) t.v[i++] = x;
  return t;
}

const std::array<CrossTemplate, 4> kBuiltIn = {
    Table({0.6, 0.6, 1.6, 2.35, 2.75, 3.5}, {0, 1.5, 1.5, 1.5, 1.5, 1.5}, {0, 0, 0, -0.5, -0.5, 0},
          {0, -1, -1, -1, -1, -1}),
    Table({0.95, 1.7, 2.1, 2.85, 3.85, 3.85}, {0, 0, 0, 0, 0, 1.5}, {0, -0.5, -0.5, 0, 0, 0},
          {0, 0, 0, 0, 0, -1}),
    Table({0.95, 0.95, 0.95, 1.7, 2.1, 2.85}, {0, 0, 0, 1.5, 1.5, 1.5}, {0, 0, 0, -0.5, -0.5, 0},
          {0, 0, 0, -1, -1, -1}),
    Table({0.95, 1.7, 2.1, 2.85, 2.85, 2.85}, {0, 0, 0, 1.5, 1.5, 1.5}, {0, -0.5, -0.5, 0, 0, 0},
          {0, 0, 0, -1, -1, -1}),
};

}  // namespace

// A number outside 0..3 is clamped to the nearest table, so the reference returned is valid for
// any argument.
const CrossTemplate& BuiltInCrossTemplate(int which) { return kBuiltIn[size_t(std::clamp(which, 0, 3))]; }
// This must stay below kBuiltIn: both are set up at program start in order of definition, and this
// one copies from the other. It is shared state that keeps the last variant loaded between calls.
CrossTemplate WorkingTemplate = BuiltInCrossTemplate(kEmbankment);
SRTM* CurrentSrtm = nullptr;

struct TriangleIndex {
  static constexpr int kShift = 19;            // squares of 64 m
  static constexpr int64_t kWideCells = 1024;  // a triangle over more squares is asked everywhere
  struct Entry {
    int slot;
    const VsfRecord* triangle;
  };
  std::unordered_map<uint64_t, std::vector<Entry>> cells;
  std::vector<Entry> wide;

  // The cast of cy to 32 bits keeps the sign bits of a negative square number from spilling into
  // the half that holds cx.
  static uint64_t Key(int64_t cx, int64_t cy) { return uint64_t(cx) << 32 ^ uint64_t(uint32_t(cy)); }

  // The height of p in the triangle, NaN outside it: the store's own rule for triangle records.
  static double HeightIn(const VsfRecord* t, const StorePoint& p) {
    // These tests mirror the filter in IndexTriangles, and the square of half-side `value` around
    // end 1 is the same one used there to choose the cells. If the two drift apart, lookups miss
    // triangles.
    if (t->count < 1 || t->Layer() < 0x30 || t->Layer() > 0x37) return NAN;
    const int32_t extent = t->value;
    if (extent < 1) return NAN;
    const StorePoint& centre = t->points[store::kEnd1];
    if (std::fabs(store::Dx(p, centre)) > extent || std::fabs(store::Dy(p, centre)) > extent) return NAN;
    const StorePoint &a = t->points[store::kControl1], &b = t->points[store::kControl2],
                     &c = t->points[store::kEnd2];
    // The corners are wound so that inner points give no positive product. Zero is accepted, so a
    // point on an edge counts as inside.
    if (store::CrossProduct2D(a, p, a, b) > 0 || store::CrossProduct2D(b, p, b, c) > 0 ||
        store::CrossProduct2D(c, p, c, a) > 0)
      return NAN;
    // The height comes from the plane through the corners, with (pa, pb, pc) as its normal. For a
    // = (0,0,0), b = (10,0,5), c = (0,10,0) the normal is (-50, 0, 100), and at x = 4 the height
    // is 0 - (-50 * 4) / 100 = 2.
    const double bx = store::Dx(b, a), by = store::Dy(b, a), bz = store::Dz(b, a);
    const double cx = store::Dx(c, a), cy = store::Dy(c, a), cz = store::Dz(c, a);
    const double pa = by * cz - bz * cy, pb = bz * cx - cz * bx, pc = cy * bx - by * cx;
    // A triangle with no area in plan has no height to give, and the division below would fail.
    if (pc == 0) return NAN;
    return double(a.z) - (pa * store::Dx(p, a) + pb * store::Dy(p, a)) / pc;
  }

  // The first triangle in slot order that holds p (the cached one asked first), as the store
  // searches; its height in units, or the store's no-height value.
  double HeightAt(const StorePoint& p, VsfRecord** cache) const {
    if (*cache) {
      const double z = HeightIn(*cache, p);
      if (!std::isnan(z)) return z;
    }
    static const std::vector<Entry> none;
    // One square is enough, because a triangle is entered in all the squares its extent touches
    // unless it is in `wide`.
    auto it = cells.find(Key(int64_t(p.x) >> kShift, int64_t(p.y) >> kShift));
    const std::vector<Entry>& near = it == cells.end() ? none : it->second;
    size_t i = 0, j = 0;
    // Merges two lists that are both ascending by slot, so that where triangles overlap the lowest
    // slot wins, whichever list it is in. This relies on IndexTriangles filling them in slot
    // order.
    while (i < near.size() || j < wide.size()) {
      const Entry& e =
          j >= wide.size() || (i < near.size() && near[i].slot < wide[j].slot) ? near[i++] : wide[j++];
      const double z = HeightIn(e.triangle, p);
      if (!std::isnan(z)) {
        *cache = const_cast<VsfRecord*>(e.triangle);
        return z;
      }
    }
    *cache = nullptr;
    return store::kNoHeight;
  }
};

void TerrainProbe::IndexTriangles() {
  // The old index is dropped first, so an early return leaves none and HeightAt falls back to the
  // store's own search. That also happens for a height mode other than 0.
  index.reset();
  const int mode = store::CurrentEditorState ? store::CurrentEditorState->terrainHeightMode : 0;
  if (!store::CurrentStore || mode != 0) return;
  auto built = std::make_shared<TriangleIndex>();
  store::BinManager& bin = *store::CurrentStore;
  for (int n = 1; n < bin.SlotCount(); ++n) {
    const VsfRecord* t = bin.SlotAt(n);
    if (!t) break;
    if (t->count < 1 || t->Layer() < 0x30 || t->Layer() > 0x37 || t->value < 1) continue;
    const StorePoint& c = t->points[store::kEnd1];
    const int64_t e = t->value;
    // 64-bit sums keep centre minus or plus extent from overflowing near the edge of the int32
    // range; the shift rounds down for negative coordinates too.
    const int64_t x0 = (int64_t(c.x) - e) >> TriangleIndex::kShift,
                  x1 = (int64_t(c.x) + e) >> TriangleIndex::kShift;
    const int64_t y0 = (int64_t(c.y) - e) >> TriangleIndex::kShift,
                  y1 = (int64_t(c.y) + e) >> TriangleIndex::kShift;
    // Keeps one huge triangle from filling the map: 32 x 32 = 1024 squares are still entered one
    // by one, 33 x 32 = 1056 go to `wide`.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > TriangleIndex::kWideCells) {
      built->wide.push_back({n, t});
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y) built->cells[TriangleIndex::Key(x, y)].push_back({n, t});
  }
  index = std::move(built);
}

// Since 0 is also a real height, a caller that must tell missing terrain apart has to read `found`
// after the call.
double TerrainProbe::HeightAt(const StorePoint& p) {
  double h;
  if (srtm) {
    // Store units become metres and the origin is added before the conversion, which rewrites m in
    // place from plane coordinates to the geographic ones the SRTM lookup takes.
    MapPoint m{double(p.x) / store::kUnitsPerMetre + originEastM,
               double(p.y) / store::kUnitsPerMetre + originNorthM};
    PuwgToLatLon(m);
    h = srtm->HeightAt(m.x, m.y);
  } else {
    h = (index ? index->HeightAt(p, &cache) : store::TerrainHeightAt(p, &cache, false)) /
        store::kUnitsPerMetre;
    if (h <= -10000.0)
      h = 0, found = false;
    else
      found = true;
  }
  if (!std::isfinite(h))
    h = 0, found = false;
  else if (srtm)
    found = true;
  return h;
}

// The first fitting variant in chain order wins, so the order of limits matters: with 500 mm
// before 2000 mm, h = 0.8 passes over the first and loads the second. A limit equal to h does not
// match.
bool LoadVariant(const VsfRecord* cs, uint16_t sideKind, double h) {
  if (!cs) return false;
  VsfRecord* set = TemplateSetOf(cs);
  if (!set) return false;
  // Sets that continue with each other are walked once each; any other ring ends the walk too.
  std::unordered_set<const VsfRecord*> met{set};
  const double limitMm = h * 1000.0;
  for (VsfRecord* r = store::NeighbourAtEnd(set); r && met.insert(r).second; r = store::NeighbourAtEnd(r)) {
    if (r->kind == kKindTemplateSet) continue;
    // A record of any other kind ends the search, so variants linked behind it are not reached.
    if (r->kind != kKindVariantLeft && r->kind != kKindVariantRight && r->kind != kKindVariantBoth)
      return false;
    if ((r->kind != sideKind && r->kind != kKindVariantBoth) || !(double(r->value.Get()) > limitMm)) continue;
    // Six points of 8 bytes each: A and B as hundredths at +0 and +2, flags at +6. A word of 150
    // gives 1.5; bit 0x400 sets C to -0.5 and bit 0x200 sets D to -1.
    for (int i = 0; i < 6; ++i) {
      const int at = 32 + 8 * i;
      const uint16_t flags = r->U16At(at + 6);
      WorkingTemplate.v[size_t(i)] = r->U16At(at) * 0.01;
      WorkingTemplate.v[size_t(6 + i)] = r->U16At(at + 2) * 0.01;
      WorkingTemplate.v[size_t(12 + i)] = (flags & 0x400) ? -0.5 : 0.0;
      WorkingTemplate.v[size_t(18 + i)] = (flags & 0x200) ? -1.0 : 0.0;
    }
    return true;
  }
  return false;
}

ShapeOutcome ComputeProfile(VsfRecord* cs, ProfileMode mode, TerrainProbe& probe) {
  // An empty outcome means the call does not apply here: nothing changed and there is no reason to
  // show. Records with bit 0x20 and without bit 4 fall under this.
  if (!store::IsCrossSection(cs) || (cs->kind & 0x24) == 0x20) return {};
  if (mode == ProfileMode::Definition && (cs->word84 & 1)) return {};
  // The shape is made on a copy: a refusal on the way leaves the record as it was.
  VsfRecord w = *cs;
  // Terrain and Bridgehead lock the section, which makes later Definition runs skip it; Definition
  // leaves the bit alone so that it can be recomputed.
  if (mode != ProfileMode::Definition) w.word84 |= 1u;
  VsfRecord* g = GradelineOf(cs);
  // u is the sub-grade level relative to the centre point in metres, negative downward: 780 mm
  // gives -0.78.
  const double u = -DepthMm(g) * 0.001;
  double vL = HalfWidthM(g, true), vR = HalfWidthM(g, false);

  // Widening on curves, from the chord angles to the neighbours on both sides.
  const StorePoint centre = w.Control2();
  // The result is half the plan distance in metres times tan(e / 4), the height of an arc above
  // its chord when the chord spans the angle e. For 50 m and 0.1 rad that is 25 * tan(0.025),
  // about 0.63 m.
  auto widening = [&](VsfRecord* a, VsfRecord* b, VsfRecord* other) {
    if (!other) return 0.0;
    const double e = store::ChordAngleBetween(a, b);
    if (e == 0) return 0.0;
    return Plan(other->Control2(), centre) * (1.0 / 16384.0) * std::tan(e / 4);
  };
  VsfRecord* p = WideningNeighbour(cs, false);
  VsfRecord* n = WideningNeighbour(cs, true);
  const double bL = widening(p, cs, p), bR = widening(cs, n, n);
  // Both values must point the same way; a missing neighbour gives 0 and agrees with either. With
  // 0.3 and 0.5 the left half-width loses 0.1 m and the right gains 0.5 - 0.1 = 0.4 m; the branch
  // below mirrors this.
  if (bL >= 0 && bR >= 0 && bL + bR > 0.1) {
    vL -= 0.1;
    vR += std::max(bL, bR) - 0.1;
  } else if (bL <= 0 && bR <= 0 && bL + bR < -0.1) {
    vL += std::max(-bR, -bL) - 0.1;
    vR -= 0.1;
  }

  // Direction and skew.
  double f = 1, c = 0, s = 0;
  bool fromLine = false;
  const double ex = store::Dx(w.End2(), w.End1()), ey = store::Dy(w.End2(), w.End1());
  if (!store::IsCrossSectionMarked(cs) && (cs->kind & 3) == 0) {
    // The low 12 bits hold the skew in tenths of a degree. A value of 300 is 30°, so f is about
    // 1.155 and the distances across the section are stretched by that factor.
    const double skew = (cs->I16At(72) & 0xFFF) * 0.1 * std::numbers::pi / 180.0;
    const double cosine = std::cos(skew);
    if (std::fabs(cosine) < kSmallestSkewCosine) return {false, std::string(kSkewTooLarge)};
    f = 1 / cosine;
    VsfRecord* base = store::BaseRecordOf(cs);
    if (base && base->Layer() == 0x70) {
      const double lx = store::Dx(base->End2(), base->End1()), ly = store::Dy(base->End2(), base->End1());
      if (lx != 0 || ly != 0) {
        const double j = std::atan2(ly, lx);
        c = std::cos(j), s = std::sin(j);
        // A section pointing against its direction line keeps pointing its own way.
        if (c * ex + s * ey < 0) c = -c, s = -s;
        fromLine = true;
      }
    }
  }
  // Without a usable direction line the section keeps the direction of its own ends, which is
  // undefined when they coincide in plan.
  if (!fromLine) {
    const double len = std::hypot(ex, ey);
    if (len == 0) return {false, std::string(kNoDirection)};
    c = ex / len, s = ey / len;
  }

  double o = Plan(w.End1(), centre), q = Plan(w.End2(), centre);
  const double centreTerrain = probe.HeightAt(centre);
  bool fits = true;

  // Shapes one side: finds the ground height k at the end, derives h and the template from it,
  // then places the end and the five inner points. It updates the half-width, the reach and the
  // end through references, and clears `fits` instead of returning early.
  auto side = [&](bool left) {
    double k = centreTerrain;
    double& v = left ? vL : vR;
    double& reach = left ? o : q;
    StorePoint& end = left ? w.End1() : w.End2();
    const uint32_t heightFixed = left ? kSetLeftHeightFixed : kSetRightHeightFixed;
    const uint32_t endFixed = left ? kSetLeftEndFixed : kSetRightEndFixed;
    const uint32_t fromOther = left ? kSetLeftFromOther : kSetRightFromOther;
    const double sign = left ? -1.0 : 1.0;
    // The end's position depends on the ground height there, and that height on the position, so
    // the two are refined in turn. Ten passes bound the loop on ground where they do not settle.
    for (int pass = 0; pass < 10; ++pass) {
      VsfRecord* set = TemplateSetOf(&w);
      const uint32_t options = set ? set->U32At(8) : 0;
      if (options & heightFixed) {
        k = end.z / store::kUnitsPerMetre;
      } else if (options & fromOther) {
        // The other gradeline is named at +24 for the left and +28 for the right. Its height is
        // taken at the chainage nearest this end and lowered by its own depth: 120.00 m with 780
        // mm gives k = 119.22.
        VsfRecord* other = store::RecordById(set->U32At(left ? 24 : 28));
        if (store::IsLevelLine(other)) {
          VsfRecord* found = nullptr;
          const int32_t chainage = store::ChainageAtPoint(other, end, &found);
          StorePoint at = end;
          VsfRecord* on = store::IsLevelLine(found) ? found : other;
          if (store::CrossSectionAtChainage(on, chainage, at, nullptr, nullptr, 0)) end.z = at.z;
          k = end.z / store::kUnitsPerMetre - on->U16At(80) * 0.001;
        }
      } else {
        k = probe.HeightAt(end);
      }
      // h is the formation's height above the ground, positive on an embankment and negative in a
      // cut. A centre at 100 m, u = -0.78 and ground at 97.22 m give h = 2.
      const double h = centre.z / store::kUnitsPerMetre + u - k, sh = std::fabs(h);
      CrossTemplate t;
      if (set) {
        LoadVariant(&w, left ? kKindVariantLeft : kKindVariantRight, h);
        t = WorkingTemplate;
      } else if (mode == ProfileMode::Bridgehead) {
        t = BuiltInCrossTemplate(h > 0 ? kLowEmbankment : kShallowCut);
      } else {
        t = BuiltInCrossTemplate(h > 0.5    ? kEmbankment
                                 : h < -0.5 ? kCut
                                 : h > 0    ? kLowEmbankment
                                            : kShallowCut);
      }
      const double before = reach;
      // With a fixed end the sum is solved the other way round: the end stays and the half-width v
      // gives way. The reach then does not change, so one pass is enough.
      if (options & endFixed)
        v = reach / store::kUnitsPerMetre / f - t.A(5) - t.B(5) * sh;
      else
        reach = (v + t.A(5) + t.B(5) * sh) * f * store::kUnitsPerMetre;
      // Five of the six template points go into the pairs; the sixth is the end point itself,
      // placed below. With left pairs stored outermost first, i = 0 goes to pair 4 there and to
      // pair 5 on the right.
      for (int i = 0; i < 5; ++i) {
        const int32_t off = store::RoundToInt((v + t.A(i) + t.B(i) * sh) * f * 1000);
        const int32_t ht = store::RoundToInt((t.D(i) * h + t.C(i) + u) * 1000);
        if (!Fits(off) || !Fits(ht)) fits = false;
        SetPair(w, left ? 4 - i : 5 + i, off, ht);
      }
      if (!(options & endFixed)) {
        end.x = store::RoundToInt(centre.x + sign * c * reach);
        end.y = store::RoundToInt(centre.y + sign * s * reach);
      }
      end.z = store::RoundToInt(k * store::kUnitsPerMetre);
      // Coordinates are int32, so a reach near their limit cannot be stored; the values already
      // rounded sit in the copy and are dropped with it.
      if (!std::isfinite(reach) || std::fabs(reach) > 2e9) fits = false;
      // Written as a negated comparison so that a NaN reach also ends the loop.
      if (!(std::fabs(reach - before) > 0.001)) break;
    }
  };
  side(true);
  side(false);

  // Puts the ten points on the straight line between the two ends. Ends 10 m apart at -2 m and -1
  // m, with the centre midway, give k = 0.1 and z0 = -1500 mm; a point 2000 mm to the left gets
  // -200 - 1500 = -1700 mm.
  if (mode == ProfileMode::Bridgehead) {
    const double r = Plan(w.End1(), w.End2()) / store::kUnitsPerMetre;
    const double d = Plan(w.End1(), centre) / store::kUnitsPerMetre;
    if (r > 0) {
      const double k = store::Dz(w.End2(), w.End1()) / store::kUnitsPerMetre / r;
      const double z0 = store::Dz(w.End1(), centre) / 8.192 + d * 1000 * k;
      for (int i = 0; i < 10; ++i) {
        const double off = int16_t(w.U16At(88 + 4 * i));
        const int32_t ht = store::RoundToInt((i < 5 ? -off : off) * k + z0);
        if (!Fits(ht)) fits = false;
        w.SetU16At(90 + 4 * i, uint16_t(int16_t(ht)));
      }
    }
  }
  // The single exit for all range failures, placed before the copy is written back so that cs is
  // still untouched.
  if (!fits) return {false, std::string(kTooLarge)};
  *cs = w;
  store::RepaintNeeded = true;
  return {true, {}};
}

// With bit 0x20 set the shape is left alone and just the lock is set. Otherwise the ten points
// collapse onto the centre at sub-grade depth and the ends take that height while keeping their
// place in plan. A depth over 32767 mm is refused before anything is written.
ShapeOutcome FlattenUnderStation(VsfRecord* cs) {
  if (!store::IsCrossSection(cs)) return {};
  if (!(cs->kind & 0x20)) {
    const int32_t depth = DepthMm(GradelineOf(cs));
    if (!Fits(depth)) return {false, std::string(kTooLarge)};
    for (int k = 0; k < 10; ++k) SetPair(*cs, k, 0, -depth);
    cs->End1().z = store::RoundToInt(double(cs->Control2().z) - store::RoundToInt(depth * 8.192));
    cs->End2().z = cs->End1().z.Get();
  }
  cs->word84 |= 1u;
  store::RepaintNeeded = true;
  return {true, {}};
}

ShapeOutcome ZeroSide(VsfRecord* cs, bool left) {
  if (!store::IsCrossSection(cs) || (cs->kind & 0x20)) return {};
  const int32_t edge = store::RoundToInt(HalfWidthM(GradelineOf(cs), left) * 1000);
  if (!Fits(edge)) return {false, std::string(kTooLarge)};
  // The height comes from pair 4, the innermost left point, for either side. Anything above -180
  // mm is replaced: -150 becomes -780, while -180 stays.
  int32_t height = cs->I16At(90 + 16);
  if (height > -180) height = -780;
  for (int k = left ? 0 : 5, e = k + 5; k < e; ++k) SetPair(*cs, k, edge, height);
  cs->word84 |= 1u;
  store::RepaintNeeded = true;
  return {true, {}};
}

ShapeOutcome SetGridCell(VsfRecord* cs, int row, int column, const std::string& text) {
  if (!store::IsCrossSection(cs) || row < 1 || row > 13 || column < 1 || column > 2) return {};
  // Rows 1, 7 and 13 are the left end, the centre and the right end, which have no pair. Rows 2..6
  // map to pairs 0..4 and rows 8..12 to pairs 5..9.
  if (row == 1 || row == 7 || row == 13) return {};
  const int k = row <= 6 ? row - 2 : row - 3;
  // Millimetres in a signed 16-bit word: a text that is no such length changes nothing.
  static const NumberField kDimension{"Wymiar przekroju [m]"_cp, -kI16Limit / 1000.0, kI16Limit / 1000.0};
  std::string refusal;
  const std::optional<double> metres = ReadNumberField(text, kDimension, &refusal);
  if (!metres) return {false, refusal};
  const int32_t mm = store::RoundToInt(*metres * 1000);
  // The grid shows left offsets as negative while the record keeps them positive: -2.5 typed in
  // row 6 is stored as 2500 in pair 4.
  const int32_t stored = column == 1 && k <= 4 ? -mm : mm;
  if (!Fits(stored)) return {false, std::string(kTooLarge)};
  cs->SetU16At(88 + 4 * k + (column == 1 ? 0 : 2), uint16_t(int16_t(stored)));
  store::RepaintNeeded = true;
  return {true, {}};
}

std::vector<std::array<std::string, 2>> GridTexts(const VsfRecord* cs) {
  double h[13], v[13];
  std::vector<std::array<std::string, 2>> rows;
  // The result is empty unless all 13 points could be read, so callers must not index rows
  // unchecked.
  if (!cs || store::CrossSectionValues(cs, h, v, 13) != 13) return rows;
  for (int i = 0; i < 13; ++i)
    rows.push_back({plat::FormatFloat("0.000", h[i]), plat::FormatFloat("0.000", v[i])});
  return rows;
}

VsfRecord* NextFreeSection(VsfRecord* cs, bool forward) {
  if (!cs) return nullptr;
  // The set of visited sections also catches a ring that cs merely leads into, where a comparison
  // with cs would never match.
  std::unordered_set<const VsfRecord*> met{cs};
  VsfRecord* r = cs;
  for (int steps = 0; steps < store::kMaxChainSteps; ++steps) {
    r = forward ? store::NeighbourAtEnd(r) : store::NeighbourAtStart(r);
    if (!r || !store::IsCrossSection(r) || !met.insert(r).second) return nullptr;
    if (store::IsCrossSectionFree(r)) return r;
  }
  return nullptr;
}

// A refusal does not stop the run; the first text is kept. Starting on the first of three free
// sections in an open chain, the third gets the operation 23 times. After 25 full moves the
// section returned is the next one, not yet worked on.
VsfRecord* RunOnSections(VsfRecord* cs, bool twentyFive, const std::function<ShapeOutcome(VsfRecord*)>& op,
                         std::string* refusal) {
  std::unordered_set<const VsfRecord*> run;
  const int times = twentyFive ? 25 : 1;
  for (int i = 0; i < times && cs; ++i) {
    ShapeOutcome out = op(cs);
    if (refusal && refusal->empty()) *refusal = out.refusal;
    run.insert(cs);
    if (!twentyFive) break;
    VsfRecord* next = NextFreeSection(cs, true);
    if (next && run.count(next)) break;
    if (next) cs = next;
  }
  return cs;
}

SectionControls ControlsFor(const VsfRecord* cs) {
  SectionControls k;
  if (!cs) return k;
  k.text = store::IsCrossSectionHalf(cs);
  // This is the bit the presets and the Terrain and Bridgehead modes set, so running one of them
  // closes computing and opens the point grid.
  k.locked = cs->word84 & 1u;
  k.templateSet = TemplateSetOf(cs) != nullptr;
  return k;
}

namespace {

// Colours are 0x00BBGGRR, with red in the lowest byte.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGreen = 0x008000, kRed = 0x0000FF;
constexpr uint32_t kMaroon = 0x000080, kLime = 0x00FF00;

// Signed plan distance of p from the centre: negative towards end 1.
double SignedOffset(const VsfRecord* cs, const StorePoint& p) {
  const StorePoint& centre = cs->points[store::kControl2];
  const double d = Plan(p, centre) / store::kUnitsPerMetre;
  // The dot product with the direction from end 1 to end 2 supplies the sign alone; the size is
  // the full plan distance, not its projection on the section.
  const double dot = store::Dx(p, centre) * store::Dx(cs->points[store::kEnd2], cs->points[store::kEnd1]) +
                     store::Dy(p, centre) * store::Dy(cs->points[store::kEnd2], cs->points[store::kEnd1]);
  return dot < 0 ? -d : d;
}

// The two marks stand 15 pixels apart, 1.5 m at the drawing's scale. The pen is put back to width
// 1 for the lines that follow.
void Rails(canvas::MapCanvas& c, int x, int y, uint32_t colour) {
  c.SetPen(colour, 2);
  c.Line({x - 7, y}, {x - 7, y + 2});
  c.Line({x + 8, y}, {x + 8, y + 2});
  c.SetPen(colour, 1);
}

}  // namespace

bool DrawCrossSection(canvas::MapCanvas& c, VsfRecord* cs, TerrainProbe& probe) {
  // The picture is cleared before the checks, so a missing section leaves an empty one instead of
  // the previous drawing.
  c.Fill(kWhite);
  if (!cs) return false;
  double hs[13], vs[13];
  if (store::CrossSectionValues(cs, hs, vs, 13) != 13) return false;
  const int cx = c.Width() / 2, cy = c.Height() / 2;
  auto px = [&](double h) { return cx + store::RoundToInt(10 * h); };
  // Screen y grows downward, so heights are subtracted from the middle line.
  auto py = [&](double v) { return cy - store::RoundToInt(10 * v); };
  c.SetPen(kBlack, 1);
  canvas::ScreenPoint shape[13];
  for (int i = 0; i < 13; ++i) shape[i] = {px(hs[i]), py(vs[i])};
  c.Polyline(shape, 13);

  const StorePoint& centre = cs->Control2();
  if (cs->kind & 3) {
    const StorePoint& post = cs->Control1();
    const int x = px(SignedOffset(cs, post)), y = py(store::Dz(post, centre) / store::kUnitsPerMetre);
    canvas::ScreenPoint figure[4] = {{x - 3, y + 15}, {x - 3, y}, {x + 3, y}, {x + 3, y + 15}};
    c.Polyline(figure, 4);
  }

  bool track = false;
  if (store::CurrentStore) {
    store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
      // Compares squares to spare a root per slot; 3276800 units are 400 m.
      if (r->Group() != 4 || store::PointDistanceSq2D(r->Control1(), centre) >= 3276801.0 * 3276801.0) return;
      StorePoint p = centre;
      double direction = 0;
      bool heightSet = false;
      if (store::ProjectOntoSegment(r, p, &direction, false, &heightSet) != 0) return;
      // From a foot point between the track's ends the two ends lie in opposite directions, so a
      // positive product means it falls outside the track.
      const double along = store::Dx(r->End1(), p) * store::Dx(r->End2(), p) +
                           store::Dy(r->End1(), p) * store::Dy(r->End2(), p);
      if (along > 0) return;
      // Without a height of its own the track is drawn level with the centre, and in red instead
      // of green.
      if (!heightSet) p.z = centre.z.Get();
      const int x = px(SignedOffset(cs, p)), y = py(store::Dz(p, centre) / store::kUnitsPerMetre);
      const VsfRecord* b = store::RecordById(r->word88);
      // A missing record or a zero field takes the fallback. With fallbacks throughout, a = 16, k
      // = (1500 + 900) * 0.01 = 24 and h = 6 pixels.
      auto field = [&](int at, int fallback) {
        const int v = b ? (at == 36 ? int(b->U16At(at)) : int(b->I16At(at))) : 0;
        return v != 0 ? v : fallback;
      };
      const int a = store::RoundToInt(field(32, 3235) * 0.005);
      const int k = store::RoundToInt((field(32, 3000) * 0.5 + field(36, 900)) * 0.01);
      const int h = store::RoundToInt(field(30, 600) * 0.01);
      const uint32_t colour = heightSet ? kGreen : kRed;
      c.SetPen(colour, 1);
      canvas::ScreenPoint bed[5] = {
          {x - k, y + h + 2}, {x - a, y + 2}, {x + a, y + 2}, {x + k, y + h + 2}, {x - k, y + h + 2}};
      c.Polyline(bed, 5);
      Rails(c, x, y, colour);
      track = true;
    });
  }
  // Stands in when no track was drawn. The half-widths decode to decimetres, and at this scale one
  // decimetre is one pixel, so kL and kR need no conversion.
  if (VsfRecord* g = GradelineOf(cs); !track && g) {
    const int32_t depth = DepthMm(g);
    const int h = store::RoundToInt(depth * 0.01), s = store::RoundToInt(depth * 0.015);
    const int kL = store::DecodeCompactValue(g->Bytes()[82]), kR = store::DecodeCompactValue(g->Bytes()[83]);
    c.SetPen(kMaroon, 1);
    canvas::ScreenPoint bed[4] = {
        {cx - kL, cy + h}, {cx + s - kL, cy + 2}, {cx + kR - s, cy + 2}, {cx + kR, cy + h}};
    c.Polyline(bed, 4);
    Rails(c, cx + store::RoundToInt((kR - kL) * 0.5), cy, kMaroon);
  }
  // The lookup is made for its side effect on `found`; the height itself is not used.
  if (probe.srtm) return false;
  probe.HeightAt(centre);
  return probe.found;
}

bool DrawTerrainLine(canvas::MapCanvas& c, const VsfRecord* cs, TerrainProbe& probe) {
  if (!cs) return false;
  const StorePoint& centre = cs->points[store::kControl2];
  const double ex = store::Dx(cs->points[store::kEnd2], cs->points[store::kEnd1]);
  const double ey = store::Dy(cs->points[store::kEnd2], cs->points[store::kEnd1]);
  const double len = std::hypot(ex, ey);
  if (len == 0 || c.Width() <= 0) return false;
  // One pixel column is 0.1 m, which is 819.2 units, matching the scale of DrawCrossSection so
  // that the two pictures line up.
  const double step = 819.2;
  const int cx = c.Width() / 2, cy = c.Height() / 2;
  std::vector<canvas::ScreenPoint> line;
  line.reserve(size_t(c.Width()));
  int missing = 0;
  for (int x = 0; x < c.Width(); ++x) {
    const double d = (x - cx) * step;
    const StorePoint p = store::MakePoint(store::RoundToInt(centre.x + ex / len * d),
                                          store::RoundToInt(centre.y + ey / len * d), centre.z);
    const double t = probe.HeightAt(p);
    // Columns without terrain still get a point, at height 0, so the line has one point per
    // column. The line is drawn even when the result is false.
    if (!probe.found) ++missing;
    line.push_back({x, cy - store::RoundToInt(10 * t - centre.z * 10.0 / store::kUnitsPerMetre)});
  }
  c.SetPen(kLime, 1);
  c.Polyline(line.data(), int(line.size()));
  return missing <= c.Height() / 2;
}

}  // namespace editor
