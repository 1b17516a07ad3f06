// The naming operations over a large store: unique track names, cell codes written into the
// names of tracks and signals, and the cut of the store to one cell (half of it deleted), each
// beside one plain loop over the same records that reads each record's kind, P0 and curve text
// (the least a pass over names must do). The store is generated once: 1 000 000 records, of
// which 150 000 named tracks and 150 000 named signals (half of the names repeated), the rest
// unnamed roads, spread over ten km squares of two cells. Each run starts from the generated
// bytes, put back outside the timing; renames are logged under a scratch root. Each benchmark
// is repeated and reported by its median.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "editor/Cellops.h"
#include "editor/Naming.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/Texts.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kTracks = 150000, kSignals = 150000;
constexpr int32_t kKm = 8192000;
constexpr int32_t kEast = 500000, kNorth = 300000;

struct Generated {
  std::unique_ptr<store::BinManager> store;
  std::vector<unsigned char> bytes;  // slots 0 .. SlotCount - 1 as generated
  store::CellFile cells;
};

Generated& Make() {
  static Generated g = [] {
    Generated out;
    std::filesystem::current_path(bench_support::BenchDir());
    plat::RootPath::ClearCache();
    std::filesystem::create_directories(bench_support::BenchDir() / "gisdata");
    // Squares 500..504 east belong to cell ABC, 505..509 to ABQ.
    for (int c = 500; c < 510; ++c)
      for (int r = 300; r < 302; ++r) out.cells.SetCodeAt(c, r, c < 505 ? "ABC" : "ABQ");
    out.cells.SetNameOfCode("ABC", "Pierwsza");
    out.cells.SetNameOfCode("ABQ", "Druga");
    out.cells.SaveToFile("gisdata\\BENCH.DEF");
    out.cells.LoadFromFile("gisdata\\BENCH.DEF");

    out.store = std::make_unique<store::BinManager>(kRecords + 600);
    store::BinManager& s = *out.store;
    store::CurrentStore = &s;
    for (int i = 0; i < kRecords; ++i) {
      // Ten squares in a row east (the first three hold the named records), two rows north.
      const int32_t x = (i % 10) * kKm + ((i / 10) % 20) * (kKm / 20) + 1000;
      const int32_t y = ((i / 200) % 4000) * 4096 + 1000;
      uint16_t kind = 0x5001;
      static_assert(kTracks + kSignals == kRecords * 3 / 10);
      if (i % 10 < 3) kind = (i / 10) % 2 ? 0x9081 : 0x4001;
      store::VsfRecord* r = s.Allocate(kind, 1, false);
      r->End1() = store::MakePoint(x, y);
      r->Control1() = store::MakePoint(x + 8192, y);
      r->Control2() = store::MakePoint(x + 16384, y);
      r->End2() = store::MakePoint(x + 24576, y);
      if (kind != 0x5001) {
        // Half repeated from a pool of a thousand names, half unique.
        std::string name = (i / 10) % 4 < 2 ? "r" + std::to_string(i % 1000) : "u" + std::to_string(i);
        store::SetCurveText(r, name);
      }
    }
    out.bytes.resize(size_t(s.SlotCount()) * store::kSlotBytes);
    for (int n = 0; n < s.SlotCount(); ++n)
      std::memcpy(out.bytes.data() + size_t(n) * store::kSlotBytes, s.SlotAt(n), store::kSlotBytes);
    return out;
  }();
  store::CurrentStore = g.store.get();
  return g;
}

void PutBack(Generated& g) {
  store::BinManager& s = *g.store;
  const int n0 = int(g.bytes.size() / store::kSlotBytes);
  for (int n = 0; n < s.SlotCount(); ++n) {
    if (n < n0)
      std::memcpy(s.SlotAt(n), g.bytes.data() + size_t(n) * store::kSlotBytes, store::kSlotBytes);
    else
      std::memset(static_cast<void*>(s.SlotAt(n)), 0, store::kSlotBytes);
  }
  std::filesystem::remove(bench_support::BenchDir() / "renamed.txt");
}

editor::CellContext Grid(Generated& g) { return {&g.cells, kEast, kNorth}; }

void BM_Yardstick_PlainLoop(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    int64_t sum = 0;
    g.store->EachCountedSlot([&](store::VsfRecord* r) {
      sum += r->kind.Get() + r->points[0].x;
      sum += int64_t(store::GetCurveText(r).size());
    });
    benchmark::DoNotOptimize(sum);
  }
}

void BM_UniqueTrackNames(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    int changed = 0;
    editor::UniqueNames(*g.store, false, {}, Grid(g), &changed);
    benchmark::DoNotOptimize(changed);
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
  }
}

void BM_CellCodesIntoNames(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    editor::ToolOutcome o = editor::CellCodesIntoNames(*g.store, Grid(g));
    benchmark::DoNotOptimize(o);
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
  }
}

void BM_CutToCell(benchmark::State& state) {
  Generated& g = Make();
  const uint16_t tag = uint16_t(store::CellFile::IdFromCode("ABC") * 4 + 1);
  for (auto _ : state) {
    int deleted = 0;
    editor::CutToCell(*g.store, Grid(g), tag, &deleted);
    benchmark::DoNotOptimize(deleted);
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
  }
}

}  // namespace

#define VARNOLET_MEDIAN(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
VARNOLET_MEDIAN(BM_Yardstick_PlainLoop);
VARNOLET_MEDIAN(BM_UniqueTrackNames);
VARNOLET_MEDIAN(BM_CellCodesIntoNames);
VARNOLET_MEDIAN(BM_CutToCell);

BENCHMARK_MAIN();
