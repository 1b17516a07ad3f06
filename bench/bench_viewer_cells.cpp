// The viewer's naming tools over 400 000 switches spread over 20 x 20 km: "Dodaj kody komórek do
// nazw (z małej)" under a cell map with a cell on every square, and "Popraw nazwy wg zasięgu
// nazewnictwa" with 50 naming ranges. Every name is a number, so each one takes its prefix; the
// names are put back (untimed) before each round.
//
// Yardsticks in the same run: BM_Yardstick_CellPrefix walks the same tracks in a plain loop, each
// midpoint's square and cell code read from the same map and the prefixed name pushed into a
// vector; BM_Yardstick_RangePrefix does the same circle test over the same ranges at point 1 and
// the prefixed name into a vector. Aim: each tool within 3 times its yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"
#include "store/Cell.h"
#include "viewer/Celltools.h"

namespace {

constexpr int32_t kOriginX = 500000, kOriginY = 250000;
constexpr int kRanges = 50;

struct Switches {
  std::vector<std::unique_ptr<SymTrack>> owned;
  std::vector<SymTrack*> tracks;
  std::vector<std::string> names;
  store::CellFile cells;
  std::vector<viewer::NamingRange> ranges;

  explicit Switches(int n) {
    // Every square of the 20 x 20 km a cell of its own.
    for (int c = 480; c < 500; ++c)
      for (int r = 250; r < 270; ++r) cells.SetIdAt(c, r, 1 + (c - 480) * 20 + (r - 250));
    for (int i = 0; i < n; ++i) {
      owned.push_back(std::make_unique<SymTrack>(nullptr));
      SymTrack* t = owned.back().get();
      t->kind = symtrack::Switch;
      t->SetActive(true);  // as read from live text
      // A scatter over x in (0, 20 km), z in (0, 20 km) that repeats no place.
      const double x = 1 + double((i * 7919) % 19998), z = 1 + double((i * 104729) % 19998);
      t->point1 = SymPoint(x, 0, z);
      t->point2 = SymPoint(x + 30, 0, z);
      names.push_back(std::to_string(i));
      t->SetNodeName(names.back());
      tracks.push_back(t);
    }
    // 50 circles of 1.2 km on a 7 x 8 grid of 2.5 km steps (a few points fall between them).
    for (int k = 0; k < kRanges; ++k) {
      viewer::NamingRange r;
      r.name = "R" + std::to_string(k) + "=range";
      r.x = 1250 + 2500.0 * (k % 7);
      r.z = 1250 + 2500.0 * (k / 7);
      r.radius = 1200;
      ranges.push_back(r);
    }
  }
  void PutNamesBack() {
    for (size_t i = 0; i < tracks.size(); ++i) tracks[i]->SetNodeName(names[i]);
  }
};

Switches& TheSwitches(int n) {
  static Switches* s = new Switches(n);
  return *s;
}

void BM_CellCodesInNames(benchmark::State& state) {
  Switches& s = TheSwitches(int(state.range(0)));
  const std::vector<SymInclude*> none;
  viewer::NameCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    s.PutNamesBack();
    state.ResumeTiming();
    counts = viewer::AddCellCodesToNames(s.tracks, none, s.cells, kOriginX, kOriginY);
    benchmark::DoNotOptimize(counts);
  }
  state.counters["added"] = double(counts.added);
  state.SetItemsProcessed(state.iterations() * int64_t(s.tracks.size()));
}
BENCHMARK(BM_CellCodesInNames)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_CellPrefix(benchmark::State& state) {
  Switches& s = TheSwitches(int(state.range(0)));
  std::vector<std::string> out;
  for (auto _ : state) {
    out.clear();
    out.reserve(s.tracks.size());
    for (const SymTrack* t : s.tracks) {
      SymPoint p;
      t->Position(p);
      const int column = int(std::floor((kOriginX - p.x) * 0.001)), row = int(std::floor((kOriginY + p.z) * 0.001));
      const int id = s.cells.IdAt(column, row);
      if (id == 0) continue;
      std::string code = store::CellCodeFromId(id);
      for (char& c : code) c = char(c - 'A' + 'a');
      code[0] = char(code[0] - 'a' + 'A');
      out.push_back(code + "_" + std::string(t->NodeName()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["added"] = double(out.size());
  state.SetItemsProcessed(state.iterations() * int64_t(s.tracks.size()));
}
BENCHMARK(BM_Yardstick_CellPrefix)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_FixNamesByRanges(benchmark::State& state) {
  Switches& s = TheSwitches(int(state.range(0)));
  const std::vector<SymInclude*> none;
  viewer::NameCounts counts;
  for (auto _ : state) {
    state.PauseTiming();
    s.PutNamesBack();
    state.ResumeTiming();
    counts = viewer::FixNamesByRanges(s.tracks, none, s.ranges);
    benchmark::DoNotOptimize(counts);
  }
  state.counters["added"] = double(counts.added);
  state.SetItemsProcessed(state.iterations() * int64_t(s.tracks.size()));
}
BENCHMARK(BM_FixNamesByRanges)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_RangePrefix(benchmark::State& state) {
  Switches& s = TheSwitches(int(state.range(0)));
  std::vector<std::string> out;
  for (auto _ : state) {
    out.clear();
    out.reserve(s.tracks.size());
    for (const SymTrack* t : s.tracks) {
      const double x = t->point1.x, z = t->point1.z;
      size_t k = 0;
      for (; k < s.ranges.size(); ++k) {
        const double dx = x - s.ranges[k].x, dz = z - s.ranges[k].z;
        if (std::sqrt(dx * dx + dz * dz) < s.ranges[k].radius) break;
      }
      if (k == s.ranges.size()) continue;
      const std::string& name = s.ranges[k].name;
      out.push_back(name.substr(0, name.find('=')) + "_" + std::string(t->NodeName()));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["added"] = double(out.size());
  state.SetItemsProcessed(state.iterations() * int64_t(s.tracks.size()));
}
BENCHMARK(BM_Yardstick_RangePrefix)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
