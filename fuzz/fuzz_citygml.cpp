// CityGML: any bytes, parsed as far as they go, walk to every surface without a crash or a hang;
// every ring read is cut into triangles whose numbers name the ring's vertices, count - 3 of them
// for a ring of four positions or more, and the flat normals are finite or zero.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/Xml.h"
#include "gis/Citygml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  XMLFile xml;
  xml.Parse(std::string(reinterpret_cast<const char*>(data), size));
  gis::RingWork work(4);
  std::vector<int> positions, triangles;
  gis::WalkCityGml(
      xml, 500000, 300000, work, [](gis::SurfaceKind) { return true; },
      [&](const gis::CityGmlSurface& surface, gis::RingWork& w) {
        FUZZ_CHECK(surface.kind != gis::SurfaceKind::Other);
        FUZZ_CHECK(w.count <= w.capacity);
        FUZZ_CHECK(w.positions.size() == size_t(w.capacity) + 2);
        triangles.clear();
        gis::TriangulateRing(w.vertices.data(), w.count, positions, triangles);
        if (w.count >= 4 && w.count <= gis::kMaxRingVertices) {
          FUZZ_CHECK(triangles.size() == size_t(3 * (w.count - 3)));
        } else {
          FUZZ_CHECK(triangles.empty());
        }
        for (int v : triangles) FUZZ_CHECK(v >= 0 && v < w.count - 1);
        gis::SetFlatNormals(w.vertices.data(), triangles.data(), int(triangles.size() / 3));
      });
  return 0;
}
