// The normal tool of "Pliki wg typu" over 300 000 vertices: 100 000 triangles of one texture on a
// grid of 2 m squares, every inner vertex shared by six triangles of neighbouring entries.
//
// Yardstick in the same run: BM_Yardstick_NormalsHash reads the same vertices of the same entries,
// sums the face normals per position in a hash map keyed by the position's 1 cm cell, normalises
// the sums and writes them back through the same setter: one lookup per vertex, none of the tool's
// rules (the first position within 1 cm wins, the rounding, the group). Aim: within 3 times it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "viewer/Tritools.h"

namespace {

constexpr int kColumns = 250, kRows = 200;  // 50 000 squares, two triangles each

std::string Vertex(int c, int r, bool last) {
  char b[96];
  std::snprintf(b, sizeof b, "%d %.2f %d 0 1 0 0 0%s\n", -2 * c, 0.01 * ((c * 7 + r * 3) % 50), 2 * r,
                last ? "" : " end");
  return b;
}

struct TriangleScenery {
  SymScenery* scenery = nullptr;
  std::vector<SymTriangles*> nodes;
  TriangleScenery() {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::string text;
    text.reserve(size_t(kColumns) * kRows * 2 * 120);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        text += "node -1 0 none triangles trawa\n" + Vertex(c, r, false) + Vertex(c + 1, r, false) +
                Vertex(c + 1, r + 1, true) + "endtri\n";
        text += "node -1 0 none triangles trawa\n" + Vertex(c, r, false) + Vertex(c + 1, r + 1, false) +
                Vertex(c, r + 1, true) + "endtri\n";
      }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "tri.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\tri.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    const SymList* list = scenery->List(symtype::Triangles);
    for (int i = 0; list && i < list->Count(); ++i) nodes.push_back(dynamic_cast<SymTriangles*>(list->ObjectAt(i)));
  }
};

TriangleScenery& Scenery() {
  static TriangleScenery s;
  return s;
}

void BM_SmoothNormals(benchmark::State& state) {
  TriangleScenery& s = Scenery();
  if (s.nodes.size() * 3 != size_t(state.range(0))) state.SkipWithError("wrong vertex count");
  for (auto _ : state) benchmark::DoNotOptimize(viewer::SmoothTriangleNormals(*s.scenery, "trawa", false));
}
BENCHMARK(BM_SmoothNormals)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_NormalsHash(benchmark::State& state) {
  TriangleScenery& s = Scenery();
  for (auto _ : state) {
    std::unordered_map<uint64_t, SymPoint> sums;
    sums.reserve(size_t(state.range(0)));
    std::vector<SymPoint*> at;
    at.reserve(size_t(state.range(0)));
    auto key = [](const SymPoint& p) {
      return uint64_t(int64_t(std::floor(p.x * 100))) * 0x9E3779B97F4A7C15ull ^
             uint64_t(int64_t(std::floor(p.y * 100))) * 0xC2B2AE3D27D4EB4Full ^
             uint64_t(int64_t(std::floor(p.z * 100))) * 0x165667B19E3779F9ull;
    };
    for (SymTriangles* node : s.nodes) {
      const SymPoint a = node->vertices.Position(0), b = node->vertices.Position(1), c = node->vertices.Position(2);
      const double ax = a.x - c.x, ay = a.y - c.y, az = a.z - c.z, bx = b.x - c.x, by = b.y - c.y, bz = b.z - c.z;
      const SymPoint f{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
      for (const SymPoint& p : {a, b, c}) {
        SymPoint& sum = sums[key(p)];
        sum.x += f.x, sum.y += f.y, sum.z += f.z;
        at.push_back(&sum);
      }
    }
    for (auto& [k, p] : sums) {
      const double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      if (l > 0) p.x /= l, p.y /= l, p.z /= l;
    }
    size_t i = 0;
    for (SymTriangles* node : s.nodes)
      for (size_t j = 0; j < 3; ++j, ++i) {
        SymVertex v = node->vertices[j];
        v.nx = at[i]->x, v.ny = at[i]->y, v.nz = at[i]->z;
        node->vertices.Set(j, v);
      }
    benchmark::DoNotOptimize(sums.size());
  }
}
BENCHMARK(BM_Yardstick_NormalsHash)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
