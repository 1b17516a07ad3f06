// The viewer's OBJ export of a scenery of 200 000 triangles (20 000 nodes of ten), beside a
// yardstick that writes the same numbers in the same line layout with std::to_chars through the
// same file writer. Both write a file of the same size into the same folder, each run anew, so
// both meet the same memory state.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/FileIo.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "viewer/Meshtools.h"

namespace {

constexpr int kNodes = 20000, kTrianglesPerNode = 10;

struct MeshScenery {
  std::unique_ptr<SymScenery> scenery;
  std::vector<SymVertex> vertices;  // the same vertices, copied for the yardstick

  // Writes the scenery as text, loads it through the parser and copies the vertices out in list
  // order, so that every three in a row form one triangle.
  MeshScenery() {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::filesystem::create_directories(dir / "scenery");
    std::string text;
    // About 48 characters a vertex, 28.8 million in all. This only spares regrowth; longer lines
    // still fit.
    text.reserve(size_t(kNodes) * kTrianglesPerNode * 3 * 48);
    char b[160];
    for (int n = 0; n < kNodes; ++n) {
      text += "node -1 0 none triangles trawa\n";
      // 200 nodes a row, 40 m apart both ways: node 201 starts at x 40, z 40.
      const double x0 = (n % 200) * 40.0, z0 = (n / 200) * 40.0;
      for (int t = 0; t < kTrianglesPerNode; ++t) {
        for (int k = 0; k < 3; ++k) {
          // Corners run (x, z), (x, z + 4), (x + 4, z), and ten triangles 4 m apart fill the
          // node's 40 m. Triangle 2 of node 201 has (48, 40), (48, 44) and (52, 40).
          const double x = x0 + t * 4 + (k == 2 ? 4 : 0), z = z0 + (k == 1 ? 4 : 0);
          const double y = 100 + std::sin(x * 0.01) * 3 + z * 0.001;
          // "end" separates vertices, so the node's last one goes without it and endtri follows.
          std::snprintf(b, sizeof b, "%.3f %.3f %.3f 0 1 0 %.4f %.4f%s\n", x, y, z, x * 0.025, z * 0.025,
                        t == kTrianglesPerNode - 1 && k == 2 ? "" : " end");
          text += b;
        }
      }
      text += "endtri\n";
    }
    std::FILE* f = std::fopen((dir / "scenery" / "mesh.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    // Closing flushes the text, which must be on disk before Load reads it.
    std::fclose(f);
    // The scenery path below is relative and resolves against this folder.
    std::filesystem::current_path(dir);
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\mesh.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    const SymList* list = scenery->List(symtype::Triangles);
    for (int i = 0; list && i < list->Count(); ++i)
      if (auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i)))
        for (size_t k = 0; k < node->vertices.size(); ++k) vertices.push_back(node->vertices[k]);
  }
};

// Built on the first call. Both benchmarks call it ahead of their loops, which keeps generating
// and loading out of the timing.
MeshScenery& Mesh() {
  static MeshScenery mesh;
  return mesh;
}

void BM_ObjExport(benchmark::State& state) {
  MeshScenery& mesh = Mesh();
  const auto file = bench_support::BenchDir() / "zapis.obj";
  for (auto _ : state) {
    std::string error;
    if (!viewer::WriteObj(*mesh.scenery, file, &error)) state.SkipWithError(error.c_str());
  }
  state.counters["bytes"] = double(std::filesystem::file_size(file));
  state.SetItemsProcessed(state.iterations() * int64_t(mesh.vertices.size() / 3));
}
BENCHMARK(BM_ObjExport)->Unit(benchmark::kMillisecond);

// to_chars without a precision gives the shortest text that reads back as the same double, at most
// 24 characters, so the buffer suffices. It writes no terminator; the returned pointer marks the
// end.
void Put(std::string& out, double v) {
  char b[32];
  out.append(b, std::to_chars(b, b + sizeof b, v).ptr);
}

void BM_Yardstick_ToChars(benchmark::State& state) {
  MeshScenery& mesh = Mesh();
  const auto file = bench_support::BenchDir() / "yardstick.obj";
  // Kept outside the loops: clear() leaves the capacity, so later triangles reuse the memory.
  std::string text;
  for (auto _ : state) {
    plat::AtomicFileWriter out(file);
    // Comparing t + 2 avoids unsigned wrap-around on an empty vector and skips an incomplete last
    // triangle: 7 vertices give t = 0 and 3.
    for (size_t t = 0; t + 2 < mesh.vertices.size(); t += 3) {
      text.clear();
      for (size_t k = t; k < t + 3; ++k) {
        const SymVertex& v = mesh.vertices[k];
        text += "v ", Put(text, v.x), text += ' ', Put(text, v.y), text += ' ', Put(text, v.z), text += "\r\n";
      }
      for (size_t k = t; k < t + 3; ++k) {
        const SymVertex& v = mesh.vertices[k];
        text += "vt ", Put(text, v.u), text += ' ', Put(text, v.v), text += "\r\n";
      }
      for (size_t k = t; k < t + 3; ++k) {
        const SymVertex& v = mesh.vertices[k];
        text += "vn ", Put(text, v.nx), text += ' ', Put(text, v.ny), text += ' ', Put(text, v.nz), text += "\r\n";
      }
      // Negative OBJ indices count back from the latest element, so the same line serves every
      // triangle with no running number; -1 is the corner written last.
      text += "f -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n";
      out.Write(text);
    }
    if (!out.Commit()) state.SkipWithError(out.Error().c_str());
  }
  state.counters["bytes"] = double(std::filesystem::file_size(file));
  state.SetItemsProcessed(state.iterations() * int64_t(mesh.vertices.size() / 3));
}
BENCHMARK(BM_Yardstick_ToChars)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
