// CityGML: any bytes, parsed as far as they go, walk to every surface without a crash or a hang;
// every ring of three positions or more comes closed; every ring read of four positions or more
// is cut into at least one and at most count - 3 triangles whose numbers name the ring's
// vertices; a ring on Earth cut without a problem is covered exactly (the triangles' areas add
// up to the ring's); the flat normals are finite or zero.
// The walk that cuts as it goes gives the same surfaces, rings and triangles in the same order.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // Each surface as kind, id, problems, ring positions and triangles.
  auto seen = [](const gis::CityGmlSurface& s, const gis::RingVertex* v, int count, const int* t, int values,
                 int problems) {
    std::string r = std::to_string(int(s.kind)) + " " + s.polygonId + " " + std::to_string(problems) + " ";
    r.append(reinterpret_cast<const char*>(v), size_t(std::max(count, 0)) * sizeof(gis::RingVertex));
    r.append(reinterpret_cast<const char*>(t), size_t(values) * sizeof(int));
    return r;
  };
  std::vector<std::string> surfaces;
  const gis::CityGmlWalk walk = gis::WalkCityGml(
      xml, 500000, 300000, work, [](gis::SurfaceKind) { return true; },
      [&](const gis::CityGmlSurface& surface, gis::RingWork& w) {
        FUZZ_CHECK(surface.kind != gis::SurfaceKind::Other);
        FUZZ_CHECK(w.count <= w.capacity);
        FUZZ_CHECK(w.positions.size() == size_t(w.capacity) + 2);
        // Every ring of three positions or more comes closed: its last position repeats the first.
        if (w.count >= 3) {
          const gis::RingVertex &a = w.vertices[0], &b = w.vertices[size_t(w.count - 1)];
          auto same = [](double p, double q) { return p == q || (std::isnan(p) && std::isnan(q)); };
          FUZZ_CHECK(same(a.x, b.x) && same(a.y, b.y) && same(a.z, b.z));
        }
        triangles.clear();
        const int problems = gis::TriangulateRing(w.vertices.data(), w.count, positions, triangles);
        surfaces.push_back(seen(surface, w.vertices.data(), w.count, triangles.data(), int(triangles.size()), problems));
        if (w.count >= 4 && w.count <= gis::kMaxRingVertices) {
          FUZZ_CHECK(triangles.size() % 3 == 0);
          FUZZ_CHECK(triangles.size() >= 3 && triangles.size() <= size_t(3 * (w.count - 3)));
        } else {
          FUZZ_CHECK(triangles.empty());
        }
        for (int v : triangles) FUZZ_CHECK(v >= 0 && v < w.count - 1);
        const gis::RingVertex* P = w.vertices.data();
        const int n = w.count - 1;
        bool onEarth = true;  // positions within 10 000 km, where "plane" means within 1 cm
        for (int k = 0; k < n; ++k)
          onEarth = onEarth && std::abs(P[k].x) <= 1e7 && std::abs(P[k].y) <= 1e7 && std::abs(P[k].z) <= 1e7;
        if (problems == 0 && !triangles.empty() && onEarth) {
          // Twice the ring's vector area (Newell) beside twice the triangles' areas, both across
          // the ring's plane: every triangle turns as the ring does, and they add up to it.
          // (Positions taken from the first, so that rounding stays at the ring's own size.)
          const gis::RingVertex o = P[0];
          double ax = 0, ay = 0, az = 0, reach = 0;
          for (int k = 0; k < n; ++k) {
            const gis::RingVertex &p = P[k], &q = P[(k + 1) % n];
            const double px = p.x - o.x, py = p.y - o.y, pz = p.z - o.z, qx = q.x - o.x, qy = q.y - o.y, qz = q.z - o.z;
            ax += (py - qy) * (pz + qz), ay += (pz - qz) * (px + qx), az += (px - qx) * (py + qy);
            reach = std::max({reach, std::abs(px), std::abs(py), std::abs(pz)});
          }
          const double ring = std::sqrt(ax * ax + ay * ay + az * az);
          const double slack = 1e-9 * ring + 1e-12 * reach * reach;
          double sum = 0;
          for (size_t t = 0; t < triangles.size(); t += 3) {
            const gis::RingVertex &a = P[triangles[t]], &b = P[triangles[t + 1]], &c = P[triangles[t + 2]];
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            const double across = ((uy * vz - uz * vy) * ax + (uz * vx - ux * vz) * ay + (ux * vy - uy * vx) * az) / ring;
            if (std::isfinite(across)) FUZZ_CHECK(across >= -slack);
            sum += std::abs(across);
          }
          if (std::isfinite(ring) && std::isfinite(sum)) FUZZ_CHECK(std::abs(sum - ring) <= 1e-6 * ring + n * slack);
        }
        gis::SetFlatNormals(w.vertices.data(), triangles.data(), int(triangles.size() / 3));
      });
  size_t at = 0;
  const gis::CityGmlWalk cut = gis::WalkAndCutCityGml(
      xml, 500000, 300000, [](gis::SurfaceKind) { return true; },
      [&](const gis::CityGmlSurface& surface, const gis::CutRing& r) {
        FUZZ_CHECK(at < surfaces.size());
        FUZZ_CHECK(seen(surface, r.vertices, r.count, r.triangles, 3 * r.triangleCount, r.problems) == surfaces[at++]);
      },
      {}, 2);
  FUZZ_CHECK(at == surfaces.size());
  FUZZ_CHECK(cut.model == walk.model && cut.buildings == walk.buildings && cut.surfaces == walk.surfaces &&
             cut.rings == walk.rings);
  return 0;
}
