// "Przelicz podsypki rozjazdów" over a generated scenery of N switches (the argument), each with
// its ballast include already aligned with it, so that a run reads everything and changes nothing.
//
// Yardstick in the same run: BM_Yardstick_NameLookups looks each include's parameter 1 up in a
// std::unordered_map of the track names (made before the timing) and reads the found track's two
// points, one bare loop over the same include list. Aim: the tool within 2 times its yardstick.
//
// "Aktualizuj szablony rozjazdów (łączenie)" over the same switches, none of which is split
// (34 m, nothing before them), so that a run examines every track and joins none. Yardstick:
// BM_Yardstick_ScanSwitches, a plain loop over the track list reading each track's kind, length
// and first link. Aim: the tool within 2 times its yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "BenchSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Switchjoin.h"
#include "viewer/Switchtools.h"

namespace {

struct SwitchScenery {
  SymScenery* scenery = nullptr;
  explicit SwitchScenery(int count) {
    InstallStatementParser();
    const std::filesystem::path dir = bench_support::BenchDir() / ("switches" + std::to_string(count));
    std::string text;
    text.reserve(size_t(count) * 260);
    char line[128];
    for (int i = 0; i < count; ++i) {
      // 100 switches a row, 40 m apart; each heads east (90 degrees), its ballast on its start.
      const int x = (i % 100) * 40, z = (i / 100) * 10;
      const std::string name = "s" + std::to_string(i);
      text += "node -1 0 " + name + " track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 ";
      std::snprintf(line, sizeof line, "%d 0 %d 0 0 0 0 0 0 0 %d 0 %d 0 0 %d 0 %d 0 0 0 0 0 0 0 %d 0 %d 0 -300 endtrack\n",
                    x, z, x + 34, z, x, z, x + 34, z + 2);
      text += line;
      std::snprintf(line, sizeof line, " %d 0 %d 90 0 0 end\n", x, z);
      text += "include 2-5-13/l34000_r.inc " + name + line;
    }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "switches.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\switches.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
  }
};

SwitchScenery& TheSwitches(int count) {
  static std::unordered_map<int, SwitchScenery*> made;
  SwitchScenery*& s = made[count];
  if (!s) s = new SwitchScenery(count);
  CurrentScenery = s->scenery;
  return *s;
}

void BM_AlignSwitchEquipment(benchmark::State& state) {
  SwitchScenery& s = TheSwitches(int(state.range(0)));
  int32_t changed = 0;
  for (auto _ : state) {
    changed = viewer::AlignSwitchEquipment(*s.scenery);
    benchmark::DoNotOptimize(changed);
  }
  state.counters["changed"] = double(changed);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AlignSwitchEquipment)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_NameLookups(benchmark::State& state) {
  SwitchScenery& s = TheSwitches(int(state.range(0)));
  std::unordered_map<std::string, const SymTrack*> byName;
  const SymList* tracks = s.scenery->List(symtype::Track);
  for (int i = 0; i < tracks->Count(); ++i) {
    const auto* t = static_cast<const SymTrack*>(tracks->ObjectAt(i));
    byName.emplace(std::string(t->NodeName()), t);
  }
  const SymList* includes = s.scenery->List(symtype::Include);
  double sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int i = 0; i < includes->Count(); ++i) {
      const auto* inc = static_cast<const SymInclude*>(includes->ObjectAt(i));
      const auto it = byName.find(std::string(inc->Word(1)));
      if (it != byName.end()) sum += it->second->point2.x - it->second->point1.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Yardstick_NameLookups)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_JoinSplitSwitches(benchmark::State& state) {
  SwitchScenery& s = TheSwitches(int(state.range(0)));
  viewer::SplitSwitchJoin result;
  for (auto _ : state) {
    result = viewer::JoinSplitSwitches(*s.scenery);
    benchmark::DoNotOptimize(result.joined);
  }
  state.counters["joined"] = double(result.joined);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JoinSplitSwitches)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_ScanSwitches(benchmark::State& state) {
  SwitchScenery& s = TheSwitches(int(state.range(0)));
  const SymList* tracks = s.scenery->List(symtype::Track);
  for (auto _ : state) {
    int32_t seen = 0;
    double length = 0;
    for (int i = 0; i < tracks->Count(); ++i) {
      const auto* t = static_cast<const SymTrack*>(tracks->ObjectAt(i));
      if (!t->IsSwitch()) continue;
      length += t->Length();
      if (t->LinkByCode(0).track) ++seen;
    }
    benchmark::DoNotOptimize(seen);
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Yardstick_ScanSwitches)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
