// A click's pick on the track layer and the pointer readouts of "Punkty", over the generated
// scenery of 100 000 tracks (ViewerBenchScenery.h), loaded once.
//
// Yardsticks in the same run: BM_Yardstick_PlainScan finds the same nearest entries for the same
// clicks in one bare loop over the tracks' inner points and the includes' points, read from the
// same entries (same sum, no layer rules, no checks); BM_Yardstick_ProjectFormat projects the same pointers with PuwgToLatLon and
// writes the five numbers with std::to_chars. Aims: the pick within 1.5 times its yardstick, the
// readout within 2 times its yardstick.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ViewerBenchScenery.h"
#include "common/Puwg.h"
#include "viewer/Terenpick.h"

namespace {

using namespace viewer_bench;

constexpr int kClicks = 1000;

// Clicks spread over the generated area, near and between the lines.
std::vector<std::pair<int64_t, int64_t>> Clicks(const viewer::TerenView& view) {
  std::vector<std::pair<int64_t, int64_t>> clicks;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < kClicks; ++i) {
    const double x = -double(next() % 25000), z = double(next() % 5000) - 25;
    const auto [u, v] = view.R(x, z);
    clicks.emplace_back(u, v);
  }
  return clicks;
}

void BM_PickTrack(benchmark::State& state) {
  Fixture& f = TheFixture();
  const auto clicks = Clicks(f.view);
  const int32_t shift = int32_t(state.range(0));
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& [u, v] : clicks) {
      const viewer::PickResult r = viewer::PickEntry(f.scenery, symtype::Track, shift, u, v);
      found += r.track != nullptr || r.item != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["picked"] = double(found);
  state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_PickTrack)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_Yardstick_PlainScan(benchmark::State& state) {
  Fixture& f = TheFixture();
  const auto clicks = Clicks(f.view);
  const SymList* tracks = f.scenery->List(symtype::Track);
  const SymList* includes = f.scenery->List(symtype::Include);
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& [u, v] : clicks) {
      int64_t best = viewer::kPickReach;
      const void* taken = nullptr;
      for (int i = 0; i < tracks->Count(); ++i) {
        const auto* t = static_cast<const SymTrack*>(tracks->ObjectAt(i));
        const int32_t* m = t->MapPoints();
        for (int at : {4, 2})
          if (const int64_t d = std::llabs(m[at] - u) + std::llabs(m[at + 1] - v); d < best) best = d, taken = t;
      }
      for (int i = 0; i < includes->Count(); ++i) {
        const auto* inc = static_cast<const SymInclude*>(includes->ObjectAt(i));
        if (inc->kind == symkind::Pole || inc->kind == symkind::ArmPole) continue;
        const int32_t* p = inc->MapPoint(0);
        if (const int64_t d = std::llabs(p[0] - u) + std::llabs(p[1] - v); d < best) best = d, taken = inc;
      }
      found += taken != nullptr;
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["picked"] = double(found);
  state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_Yardstick_PlainScan)->Unit(benchmark::kMillisecond);

void BM_PointerReadout(benchmark::State& state) {
  Fixture& f = TheFixture();
  size_t length = 0;
  for (auto _ : state) {
    for (int i = 0; i < kClicks; ++i) {
      const viewer::PointerReadout r = viewer::ReadPointer(f.view, 488000, 320000, i % 1200, i % 900, nullptr);
      length += r.x.size() + r.z.size() + r.square.size() + r.wgs.size();
    }
  }
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_PointerReadout)->Unit(benchmark::kMicrosecond);

void BM_Yardstick_ProjectFormat(benchmark::State& state) {
  Fixture& f = TheFixture();
  const viewer::TerenView& v = f.view;
  size_t length = 0;
  char buffer[5][32];
  for (auto _ : state) {
    for (int i = 0; i < kClicks; ++i) {
      const double x = -double((int64_t(i % 1200) - v.HalfWidth) * v.UnitsPerPixel + v.ViewCentreX) / v.UnitsPerMetre;
      const double z = -double((int64_t(i % 900) - v.HalfHeight) * v.UnitsPerPixel + v.ViewCentreY) / v.UnitsPerMetre;
      const double square = std::floor((488000 - x + 0.5) * 0.01) * 10000 + std::floor((320000 + z + 0.5) * 0.01);
      MapPoint p{488000 - x, 320000 + z};
      PuwgToLatLon(p);
      const double values[5] = {x, z, square, p.y, p.x};
      const int precision[5] = {3, 3, 0, 5, 5};
      for (int k = 0; k < 5; ++k)
        length += size_t(std::to_chars(buffer[k], buffer[k] + 32, values[k], std::chars_format::fixed, precision[k]).ptr -
                         buffer[k]);
    }
  }
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(state.iterations() * kClicks);
}
BENCHMARK(BM_Yardstick_ProjectFormat)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
