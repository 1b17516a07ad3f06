// Repair of all terrain triangles: 50 000 triangles bound to 26 000 loose points (a 130 by 200
// grid, 10 m apart) with every neighbour link cleared, beside a yardstick that pairs the same
// triangles' edges through a plain std::unordered_map keyed by the two vertex IDs and writes the
// neighbour links, checking nothing else. Counters give the links written and the growth of the
// peak memory over the first repair.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gis/Triangles.h"
#include "store/Binman.h"
#include "store/Terrain.h"

namespace {

constexpr int kColumns = 130, kRows = 200;  // 26 000 points
constexpr int kTriangles = 50000;
constexpr int32_t kSpacing = 10 * 8192;

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::unique_ptr<store::BinManager> MakeStore() {
  auto s = std::make_unique<store::BinManager>(kColumns * kRows + kTriangles + 16);
  s->Allocate(0x2000, 1, false);
  std::vector<uint32_t> ids;
  ids.reserve(size_t(kColumns) * kRows);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      store::VsfRecord* p = s->Allocate(uint16_t((c + r) % 2 ? 0x1000 : 0x1100), 1, false);
      p->Control1() = store::MakePoint(c * kSpacing, r * kSpacing, (c * 7 + r * 3) % 50 * 8192);
      ids.push_back(s->IdOfAddress(p));
    }
  auto point = [&](int c, int r) { return s->RecordAt(ids[size_t(r * kColumns + c)]); };
  int made = 0;
  for (int r = 0; r + 1 < kRows && made < kTriangles; ++r)
    for (int c = 0; c + 1 < kColumns && made < kTriangles; ++c) {
      const store::VsfRecord* corner[2][3] = {{point(c, r), point(c + 1, r), point(c + 1, r + 1)},
                                              {point(c, r), point(c + 1, r + 1), point(c, r + 1)}};
      for (int k = 0; k < 2 && made < kTriangles; ++k, ++made) {
        store::VsfRecord* t = s->Allocate(0x3000, 1, false);
        for (int v = 0; v < 3; ++v) {
          t->points[v + 1] = corner[k][v]->points[store::kControl1];
          t->SetU32At(68 + 4 * v, s->IdOfAddress(corner[k][v]));
        }
        store::UpdateTriangleCentre(t);
      }
    }
  return s;
}

int64_t gLinks = 0;

void BM_RepairAllTriangles(benchmark::State& state) {
  long growthKb = -1;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = MakeStore();
    store::CurrentStore = s.get();
    const long before = PeakKb();
    state.ResumeTiming();
    gis::RepairCounts counts;
    gis::RepairAllTriangles(&counts);
    state.PauseTiming();
    if (growthKb < 0) growthKb = PeakKb() - before;
    gLinks = counts.links;
    store::CurrentStore = nullptr;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["links"] = double(gLinks);
  state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
}
BENCHMARK(BM_RepairAllTriangles)->Unit(benchmark::kMillisecond)->Iterations(5);

// The triangles' edges keyed by their two vertex IDs in a plain map; the second triangle of an
// edge links with the first, both ways.
void BM_Yardstick_EdgeMap(benchmark::State& state) {
  int64_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = MakeStore();
    store::CurrentStore = s.get();
    state.ResumeTiming();
    std::unordered_map<uint64_t, std::pair<store::VsfRecord*, int>> open;
    links = 0;
    s->EachCountedSlot([&](store::VsfRecord* t) {
      if (!store::IsTriangle(t)) return;
      static constexpr int kEdge[3][3] = {{68, 72, 4}, {72, 76, 12}, {76, 68, 16}};
      for (const auto& e : kEdge) {
        const uint32_t a = t->U32At(e[0]), b = t->U32At(e[1]);
        const uint64_t key = uint64_t(std::min(a, b)) << 32 | std::max(a, b);
        auto [it, fresh] = open.try_emplace(key, t, e[2]);
        if (fresh) continue;
        t->SetU32At(e[2], s->IdOfAddress(it->second.first));
        it->second.first->SetU32At(it->second.second, s->IdOfAddress(t));
        links += 2;
      }
    });
    state.PauseTiming();
    store::CurrentStore = nullptr;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["links"] = double(links);
}
BENCHMARK(BM_Yardstick_EdgeMap)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
