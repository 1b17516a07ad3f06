// "Zaokrąglenia współrzędnych zgodne z VSF" over a generated scenery of N straight tracks (the
// argument) whose ends lie off the grid; the first run moves them, every later one rounds every
// coordinate again and finds it in place.
// Yardstick in the same run: BM_Yardstick_RoundDoubles, the same rounding (viewer::RoundVsf and
// the comparison) over a std::vector of the same coordinates copied out of the tracks before the
// timing. Aim: the tool within 2 times its yardstick.
//
// "Utwórz unikalne nazwy torów" over N unnamed tracks: every one gets a name, each checked
// against the names in use. The names are set back to "none" between runs, outside the timing.
// Yardstick: BM_Yardstick_NameSet, the same names made and put into a fresh std::unordered_set.
// Aim: the tool within 3 times its yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "BenchSupport.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Exportprep.h"

namespace {

struct ExportScenery {
  SymScenery* scenery = nullptr;
  explicit ExportScenery(int count) {
    InstallStatementParser();
    const std::filesystem::path dir = bench_support::BenchDir() / ("exportprep" + std::to_string(count));
    std::string text;
    text.reserve(size_t(count) * 160);
    char line[256];
    for (int i = 0; i < count; ++i) {
      // 1000 tracks a row, each 20 m long and ending where the next begins, at heights off the grid.
      const double x = (i % 1000) * 20 + 0.12345, z = (i / 1000) * 10 + 0.54321, y = (i % 7) * 0.11111;
      std::snprintf(line, sizeof line,
                    "node -1 0 none track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
                    "%.5f %.5f %.5f 0 0 0 0 0 0 0 %.5f %.5f %.5f 0 0 endtrack\n",
                    x, y, z, x + 20, y, z);
      text += line;
    }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "export.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\export.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
  }
  std::vector<SymTrack*> Tracks() const {
    std::vector<SymTrack*> out;
    const SymList* list = scenery->List(symtype::Track);
    for (int i = 0; i < list->Count(); ++i) out.push_back(static_cast<SymTrack*>(list->ObjectAt(i)));
    return out;
  }
};

ExportScenery& TheScenery(int count) {
  static std::unordered_map<int, ExportScenery*> made;
  ExportScenery*& s = made[count];
  if (!s) s = new ExportScenery(count);
  CurrentScenery = s->scenery;
  return *s;
}

void BM_RoundToVsfGrid(benchmark::State& state) {
  ExportScenery& s = TheScenery(int(state.range(0)));
  int32_t moved = 0;
  for (auto _ : state) {
    moved = viewer::RoundToVsfGrid(*s.scenery);
    benchmark::DoNotOptimize(moved);
  }
  state.counters["moved"] = double(moved);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoundToVsfGrid)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_RoundDoubles(benchmark::State& state) {
  ExportScenery& s = TheScenery(int(state.range(0)));
  std::vector<double> values;
  for (SymTrack* t : s.Tracks())
    for (const SymPoint& p : {t->point1.Point(), t->point2.Point()}) values.insert(values.end(), {p.x, p.y, p.z});
  int32_t moved = 0;
  for (auto _ : state) {
    moved = 0;
    for (size_t i = 0; i < values.size(); i += 3) {
      const double x = viewer::RoundVsf(values[i], 0), y = viewer::RoundVsf(values[i + 1], 0.18),
                   z = viewer::RoundVsf(values[i + 2], 0);
      if (x == values[i] && y == values[i + 1] && z == values[i + 2]) continue;
      values[i] = x, values[i + 1] = y, values[i + 2] = z;
      ++moved;
    }
    benchmark::DoNotOptimize(moved);
    benchmark::ClobberMemory();
  }
  state.counters["moved"] = double(moved);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Yardstick_RoundDoubles)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_UniqueTrackNames(benchmark::State& state) {
  ExportScenery& s = TheScenery(int(state.range(0)));
  const std::vector<SymTrack*> tracks = s.Tracks();
  int32_t named = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (SymTrack* t : tracks)
      if (t->NodeName() != "none") t->Rename("none");
    state.ResumeTiming();
    named = viewer::UniqueTrackNames(*s.scenery);
    benchmark::DoNotOptimize(named);
  }
  state.counters["named"] = double(named);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UniqueTrackNames)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_NameSet(benchmark::State& state) {
  const int count = int(state.range(0));
  TheScenery(count);
  size_t size = 0;
  for (auto _ : state) {
    std::unordered_set<std::string> names;
    for (int i = 1; i <= count; ++i) names.insert("n" + std::to_string(i));
    size = names.size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["named"] = double(size);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Yardstick_NameSet)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
