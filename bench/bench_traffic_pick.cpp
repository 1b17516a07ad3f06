// The dispatcher's click on the traffic server's map over a 500 000-slot store (rows of 100 m
// tracks, every 100th a two-slot switch, every 50th followed by a main signal beside it), beside
// a plain yardstick over the same slots in the same store:
//   BM_PickAt: a click at 2 px/m in the middle of the store, picking the nearest track, switch or
//     signal and showing it (name, length, gradient);
//   BM_BareScan: one loop over the slots through SlotAt, reading each slot's kind and both
//     control points.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "traffic/ServerCore.h"

namespace {

constexpr int kSlots = 500'000;
constexpr int kPerRow = 1000;
constexpr int32_t kMetre = 8192;

ServerCore& Core() {
  static ServerCore* core = [] {
    std::filesystem::current_path(bench_support::BenchDir());
    auto* c = new ServerCore;
    store::BinManager& s = c->Store();
    store::CurrentStoreScope keep;
    store::CurrentStore = &s;
    for (int i = 0; s.SlotCount() < kSlots - 2; ++i) {
      const bool turnout = i % 100 == 0;
      store::VsfRecord* r = s.Allocate(turnout ? 0x4011 : 0x4001, turnout ? 2 : 1, false);
      const int32_t x = (i % kPerRow) * 100 * kMetre, y = (i / kPerRow) * 50 * kMetre;
      for (store::VsfRecord* slot = r; slot != r + (turnout ? 2 : 1); ++slot) {
        slot->points[0] = store::MakePoint(x, y);
        slot->points[1] = store::MakePoint(x + 33 * kMetre, y);
        slot->points[2] = store::MakePoint(x + 67 * kMetre, y);
        slot->points[3] = store::MakePoint(x + 100 * kMetre, y);
      }
      if (turnout) r[1].kind = 0x401A;
      r->length = 100 * kMetre;
      store::SetCurveText(r, "t" + std::to_string(i));
      if (i % 50 == 0) {
        store::VsfRecord* signal = s.Allocate(0x9005, 1, false);
        signal->points[1] = store::MakePoint(x + 50 * kMetre, y + 5 * kMetre);
        signal->SetU32At(104, 1 | 2 << 3);
      }
    }
    c->ZoomShift = 11;
    return c;
  }();
  return *core;
}

void BM_PickAt(benchmark::State& state) {
  ServerCore& core = Core();
  // Near the middle row, 2 m off a track's first control point.
  core.ViewCentre[0] = (kPerRow / 2 * 100 + 33) * kMetre;
  core.ViewCentre[1] = (kSlots / kPerRow / 4 * 50 + 2) * kMetre;
  for (auto _ : state) {
    core.PickAt(600, 450, 600, 450);
    benchmark::DoNotOptimize(core.SelectedSegment);
  }
  if (!core.SelectedSegment) state.SkipWithError("the click picked nothing");
  state.SetItemsProcessed(state.iterations() * core.Store().SlotCount());
}

void BM_BareScan(benchmark::State& state) {
  store::BinManager& s = Core().Store();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      sum += r->kind.Get() + r->points[1].x + r->points[1].y + r->points[2].x + r->points[2].y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * s.SlotCount());
}

}  // namespace

BENCHMARK(BM_PickAt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
