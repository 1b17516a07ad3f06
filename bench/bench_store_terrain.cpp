// Terrain heights on a store of 200 000 triangles and 100 000 loose points: from triangles without
// and with the cache slot (along a 10 km line, and inside one triangle), and from nearby points,
// beside a bare scan of the same slots that checks only the layer and a 200 m box.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Terrain.h"

namespace {

constexpr int kColumns = 400, kRows = 250;  // 100 000 squares of 25 m: 10 km by 6.25 km
constexpr int32_t kCell = 25 * 8192;

store::EditorState& State() {
  static store::EditorState state;
  store::CurrentEditorState = &state;
  return state;
}

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(2 * kColumns * kRows + kColumns * kRows + 16);
    auto corner = [](int c, int r) {
      return store::MakePoint(c * kCell, r * kCell,
                              int32_t(8192 * (100 + 5 * std::sin(c * 0.1) + 3 * std::cos(r * 0.07))));
    };
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        // Two counter-clockwise triangles per square.
        for (int half = 0; half < 2; ++half) {
          store::VsfRecord* t = m->Allocate(0x3000, 1, false);
          t->Control1() = corner(c, r);
          t->Control2() = half ? corner(c + 1, r + 1) : corner(c + 1, r);
          t->End2() = half ? corner(c, r + 1) : corner(c + 1, r + 1);
          store::UpdateTriangleCentre(t);
        }
      }
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        store::VsfRecord* p = m->Allocate(0x1000, 1, false);
        p->Control1() = corner(c, r);
        p->Control1().x = p->Control1().x + kCell / 2;
        p->Control1().y = p->Control1().y + kCell / 3;
      }
    }
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

// The 10 km line runs east at y = 3 km; point i of 1000 lies every 10 m.
store::StorePoint OnLine(int i) {
  return store::MakePoint((i % 1000) * 10 * 8192 + 4000, 3000 * 8192 + 1234, 0);
}

void BM_HeightFromTrianglesUncached(benchmark::State& state) {
  Generated();
  State().terrainHeightMode = 0;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store::TerrainHeightAt(OnLine(i++ * 37), nullptr, false));
}
BENCHMARK(BM_HeightFromTrianglesUncached)->Unit(benchmark::kMicrosecond);

// A point no triangle holds: the whole store is scanned, as the yardstick does.
void BM_HeightFromTrianglesWholeScan(benchmark::State& state) {
  Generated();
  State().terrainHeightMode = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(store::TerrainHeightAt(store::MakePoint(-8192, -8192, 0), nullptr, false));
}
BENCHMARK(BM_HeightFromTrianglesWholeScan)->Unit(benchmark::kMicrosecond);

void BM_HeightAlongALineCached(benchmark::State& state) {
  Generated();
  State().terrainHeightMode = 0;
  store::VsfRecord* cache = nullptr;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store::TerrainHeightAt(OnLine(i++), &cache, false));
}
BENCHMARK(BM_HeightAlongALineCached)->Unit(benchmark::kMicrosecond);

void BM_HeightInsideTheCachedTriangle(benchmark::State& state) {
  Generated();
  State().terrainHeightMode = 0;
  store::VsfRecord* cache = nullptr;
  store::TerrainHeightAt(OnLine(500), &cache, false);
  for (auto _ : state) benchmark::DoNotOptimize(store::TerrainHeightAt(OnLine(500), &cache, false));
}
BENCHMARK(BM_HeightInsideTheCachedTriangle)->Unit(benchmark::kMicrosecond);

void BM_HeightFromNearbyPoints(benchmark::State& state) {
  Generated();
  State().terrainHeightMode = 1;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store::TerrainHeightAt(OnLine(i++ * 37), nullptr, false));
}
BENCHMARK(BM_HeightFromNearbyPoints)->Unit(benchmark::kMicrosecond);

// Yardstick: one pass over every slot, checking only the layer and the 200 m box.
void BM_BareScanLayerAndBox(benchmark::State& state) {
  store::BinManager& s = Generated();
  int i = 0;
  for (auto _ : state) {
    const store::StorePoint p = OnLine(i++ * 37);
    int hits = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      const store::VsfRecord* r = s.SlotAt(n);
      const int layer = r->Layer();
      if (layer < 0x10 || layer > 0x37) continue;
      const store::StorePoint& q = r->points[store::kControl1];
      if (std::fabs(store::Dx(q, p)) <= 1638400 && std::fabs(store::Dy(q, p)) <= 1638400) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_BareScanLayerAndBox)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
