/*
 * Reads building ground outlines from a CityGML file and adds them to the open store as foundation
 * points and, on request, triangles. The store's path segments and ground-layer points are first
 * indexed by square cells. Each ring is then converted to store units and kept only if one of its
 * vertices lies inside the view and near a path segment. Its corners reuse close points or become
 * new ones, which join the index at once so that later rings can share them. Triangle repair and
 * the saving of the options come last and are skipped when the file yielded nothing.
 */
#include "gis/Foundations.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "common/Xml.h"
#include "gis/Triangles.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Objects.h"
#include "store/Terrain.h"

namespace gis {

using store::StorePoint;
using store::VsfRecord;

namespace {

// Records by square cells of the plane, so the questions "a segment within 250 m" and "a point
// within 81 units" look at a few cells instead of the whole store.
class CellIndex {
 public:
  // The cell size affects only speed, not results, but it must be above zero because coordinates
  // are divided by it.
  explicit CellIndex(int64_t cell) : cell_(cell) {}
  void Add(int32_t x, int32_t y, uint32_t id) { cells_[Key(Cell(x), Cell(y))].push_back(id); }
  template <typename Visit>
  void Near(int32_t x, int32_t y, int64_t radius, Visit visit) const {
    // Visits whole cells, so it also yields records beyond the radius and the visitor must measure
    // the distance itself. The sums are made in 64 bits because a coordinate near the 32-bit limit
    // plus the radius would overflow.
    for (int64_t cx = Cell(int64_t(x) - radius); cx <= Cell(int64_t(x) + radius); ++cx)
      for (int64_t cy = Cell(int64_t(y) - radius); cy <= Cell(int64_t(y) + radius); ++cy) {
        auto it = cells_.find(Key(cx, cy));
        if (it == cells_.end()) continue;
        for (uint32_t id : it->second) visit(id);
      }
  }

 private:
  // Rounds down for negative values too. With a cell of 1024, -1 and -1024 fall in cell -1 and
  // -1025 in cell -2; plain division would put -1 and 1 together in a double-width cell 0.
  int64_t Cell(int64_t v) const { return v >= 0 ? v / cell_ : -((-v + cell_ - 1) / cell_); }
  // Two cells may share a key; that only adds candidates, which the distance tests then turn down.
  static uint64_t Key(int64_t cx, int64_t cy) { return uint64_t(cx) * 0x9E3779B97F4A7C15ull ^ uint64_t(cy); }
  int64_t cell_;
  std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;
};

bool Fits(double units) {
  return units >= double(std::numeric_limits<int32_t>::min()) && units <= double(std::numeric_limits<int32_t>::max());
}

}  // namespace

FoundationResult ImportFoundations(store::BinManager& s, const std::string& gmlPath, const MapRect& view,
                                   bool triangles, RingWork& work, std::vector<uint32_t>& pointIds) {
  FoundationResult result;
  store::CurrentStoreScope scope;
  store::CurrentStore = &s;
  const CityGmlNames names = CityGmlNamesOf(gmlPath);
  CityGmlBodyOptions options;
  options.Load(names.optionsFile);
  XMLFile xml;
  result.failedAt = xml.Open(gmlPath, 32);
  // Open gives -1 on success and otherwise the byte where reading stopped. The return comes before
  // the store is changed.
  if (result.failedAt != -1) {
    result.caption = std::string("Błąd wczytania pliku (bajt "_cp) + std::to_string(result.failedAt) + ")" + gmlPath;
    return result;
  }
  result.read = true;
  const store::VsfHeader* header = s.Header();
  // The header gives kilometres and the walk works in metres; without a header the origin is 0, 0.
  const double originEast = header ? header->OriginEastKm() * 1000.0 : 0;
  const double originNorth = header ? header->OriginNorthKm() * 1000.0 : 0;

  CellIndex segments(kFoundationNearness);
  CellIndex points(1024);
  s.EachCountedSlot([&](VsfRecord* r) {
    if (store::IsPathSegment(r)) segments.Add(r->Control1().x, r->Control1().y, s.IdOfAddress(r));
    if (r->Layer() >= 0x10 && r->Layer() <= 0x1F) points.Add(r->Control1().x, r->Control1().y, s.IdOfAddress(r));
  });

  std::vector<StorePoint> units;
  // The buildings are walked and their ground rings cut on the machine's threads; the rings come
  // here in the file's order.
  static_cast<void>(work);
  const CityGmlWalk walk = WalkAndCutCityGml(
      xml, originEast, originNorth, [](SurfaceKind k) { return k == SurfaceKind::Ground; },
      [&](const CityGmlSurface& surface, const CutRing& w) {
        // Marked before any test, so rings that are skipped or lie out of view are noted as well.
        options.Mark(surface.key);  // kept for the viewer; the editor honours no mark
        // A closed ring repeats its first vertex at the end, so fewer than four vertices cannot
        // enclose an area.
        if (w.count < 4) {
          ++result.skippedRings;
          return;
        }
        units.clear();
        bool accepted = false;
        for (int k = 0; k < w.count; ++k) {
          const RingVertex& v = w.vertices[k];
          // Scales to 8192 units a metre and rounds to the nearest one. East is negated and the
          // source's y and z change places: x = 1.5 gives -12288. The results stay doubles until
          // Fits has passed them, since converting an out-of-range double to an integer is
          // undefined.
          const double x = std::floor(-8192 * v.x + 0.5), y = std::floor(8192 * v.z + 0.5),
                       z = std::floor(8192 * v.y + 0.5);
          // A position beyond the store's range would wrap onto another place: the ring is dropped.
          if (!Fits(x) || !Fits(y) || !Fits(z)) {
            ++result.skippedRings;
            return;
          }
          const StorePoint p = store::MakePoint(int32_t(x), int32_t(y), int32_t(z));
          units.push_back(p);
          // Once a vertex is accepted the search stops, but the loop runs on, because all vertices
          // must be converted and range-checked before the first record is allocated.
          if (accepted || !(p.x > view.minX && p.x < view.maxX && p.y > view.minY && p.y < view.maxY)) continue;
          segments.Near(p.x, p.y, kFoundationNearness, [&](uint32_t id) {
            if (!accepted && store::PointDistance2D(s.RecordAt(id)->Control1(), p) < kFoundationNearness)
              accepted = true;
          });
        }
        if (!accepted) return;
        ++result.rings;
        result.problems += w.problems;
        const int* cut = w.triangles;
        // The closing vertex is left out so that the first corner does not get a second entry.
        const int n = w.count - 1;
        pointIds.assign(size_t(n), 0);
        for (int k = 0; k < n; ++k) {
          const StorePoint& p = units[size_t(k)];
          uint32_t best = 0;
          // Starting one above the limit lets a point at exactly kFoundationReuse still count. On
          // equal distances the lowest id wins, so the choice does not depend on the order of
          // visits.
          int32_t bestDistance = kFoundationReuse + 1;
          points.Near(p.x, p.y, kFoundationReuse, [&](uint32_t id) {
            VsfRecord* q = s.RecordAt(id);
            if (!q || q->count < 1 || q->Layer() < 0x10 || q->Layer() > 0x1F) return;
            const int32_t d = store::PointDistance2D(q->Control1(), p);
            if (d < bestDistance || (d == bestDistance && id < best)) bestDistance = d, best = id;
          });
          if (best) {
            ++result.reusedPoints;
          } else {
            VsfRecord* r = s.Allocate(kKindFoundationPoint, 1, false);
            r->Control1() = p;
            store::SetRecordMark(r, 1);
            best = s.IdOfAddress(r);
            points.Add(p.x, p.y, best);
            ++result.points;
          }
          pointIds[size_t(k)] = best;
        }
        if (!triangles) return;
        for (size_t t = 0; t + 2 < 3 * size_t(w.triangleCount); t += 3) {
          VsfRecord* tri = s.Allocate(kKindFoundationTriangle, 1, false);
          for (int k = 0; k < 3; ++k) {
            const uint32_t id = pointIds[size_t(cut[t + size_t(k)])];
            // The corner is copied from the point record and not from the ring, because a reused
            // point may lie slightly off the ring's vertex. The three ids go to bytes 68, 72 and
            // 76.
            tri->points[1 + k] = s.RecordAt(id)->Control1();
            tri->SetU32At(68 + 4 * k, id);
          }
          store::UpdateTriangleCentre(tri);
          ++result.triangles;
        }
      });
  if (std::string nothing = CityGmlNothingFound(xml, walk, gmlPath); !nothing.empty()) {
    // Nothing could be imported: the store and the options list stay as they were.
    result.caption = "Nic nie zaimportowano. "_cp.data() + nothing;
    return result;
  }
  // Done once after all rings, and only if triangles were asked for.
  if (triangles) RepairAllTriangles();
  // The rings went into the open store: the caption names the file read and what it added.
  const size_t slash = gmlPath.find_last_of("\\/");
  result.caption = std::string("Przetworzono plik "_cp) + gmlPath.substr(slash == std::string::npos ? 0 : slash + 1) +
                   ": dodano obrysów "_cp.data() + std::to_string(result.rings) + ", punktów "_cp.data() +
                   std::to_string(result.points) +
                   ", trójkątów "_cp.data() + std::to_string(result.triangles) + "; problemy: " +
                   std::to_string(result.problems);
  // If saving fails without giving a reason, the options file's name stands in, so a failure never
  // leaves optionsError empty.
  if (!options.Save(&result.optionsError) && result.optionsError.empty()) result.optionsError = names.optionsFile;
  return result;
}

}  // namespace gis
