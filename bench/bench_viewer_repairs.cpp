// The two crossing searches of menu "Linia" ("Zrób skrzyżowanie (wspólny P1)" and "Zrób
// skrzyzowanie z przecinających prostych") over a generated scenery of N tracks (the argument),
// half of them roads, for a road that has no partner: each search reads the whole track list and
// makes nothing, so every run does the same work.
//
// Yardstick in the same run: BM_Yardstick_ScanTracks, a plain loop over the same track list
// reading each track's kind, flags and Point1. Aim: both searches together within 2 times it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "BenchSupport.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Trackrepair.h"

namespace {

struct RoadScenery {
  SymScenery* scenery = nullptr;
  SymTrack* lonely = nullptr;
  explicit RoadScenery(int count) {
    InstallStatementParser();
    const std::filesystem::path dir = bench_support::BenchDir() / ("repairs" + std::to_string(count));
    std::string text;
    text.reserve(size_t(count) * 150);
    char line[160];
    for (int i = 0; i < count; ++i) {
      // 200 tracks a row, 25 m each, rows 20 m apart; every other one a road.
      const int x = (i % 200) * 25, z = (i / 200) * 20;
      const bool road = i % 2 == 1;
      text += "node -1 0 t" + std::to_string(i) + (road ? " track road 0 6" : " track normal 0 1.435");
      std::snprintf(line, sizeof line, " 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 %d 0 %d 0 0 0 0 0 0 0 %d 0 %d 0 0 endtrack\n",
                    x, z, x + 25, z);
      text += line;
    }
    // The road without a partner, far from every other track.
    text += "node -1 0 lonely track road 0 6 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
            "-90000 0 -90000 0 0 0 0 0 0 0 -89950 0 -90000 0 0 endtrack\n";
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "repairs.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\repairs.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    lonely = dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf("lonely"));
  }
};

RoadScenery& TheRoads(int count) {
  static std::unordered_map<int, RoadScenery*> made;
  RoadScenery*& s = made[count];
  if (!s) s = new RoadScenery(count);
  CurrentScenery = s->scenery;
  return *s;
}

void BM_CrossingSearch(benchmark::State& state) {
  RoadScenery& s = TheRoads(int(state.range(0)));
  const SymList& tracks = *s.scenery->List(symtype::Track);
  if (!s.lonely) {
    state.SkipWithError("no road to search from");
    return;
  }
  for (auto _ : state) {
    SymTrack* a = viewer::CrossingAtCommonStart(*s.lonely, tracks);
    SymTrack* b = viewer::CrossingOfStraights(*s.lonely, tracks);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(state.iterations() * tracks.Count());
}
BENCHMARK(BM_CrossingSearch)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_ScanTracks(benchmark::State& state) {
  RoadScenery& s = TheRoads(int(state.range(0)));
  const SymList& tracks = *s.scenery->List(symtype::Track);
  for (auto _ : state) {
    double sum = 0;
    int32_t roads = 0;
    const int n = tracks.Count();
    for (int i = 0; i < n; ++i) {
      const auto* t = static_cast<const SymTrack*>(tracks.ObjectAt(i));
      if (t->kind == symtrack::Road && t->IsActive()) ++roads;
      sum += t->point1.x + t->point1.y + t->point1.z;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(roads);
  }
  state.SetItemsProcessed(state.iterations() * tracks.Count());
}
BENCHMARK(BM_Yardstick_ScanTracks)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
