// "Napraw wszystkie rozjazdy" on 20 000 turnouts in chains (turnout, straight, turnout, ...),
// beside the bare placement of every turnout from its template.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "editor/Turnouts.h"
#include "store/Binman.h"
#include "store/Editing.h"
#include "store/Switches.h"

namespace {

// Times a repair pass over all turnouts of a generated store against placing the same turnouts
// straight from their template. Build runs before each timing loop, so generation is not counted,
// and each benchmark gets a store of its own. Both loops report turnouts as items, which makes
// their rates comparable, and main sets one time against the other with a limit of three times.
constexpr int kSwitches = 20000;
constexpr int kChainLength = 50;  // turnouts per chain
constexpr int32_t kUnits = 8192;

// The pointers in switches lead into store, so they last only as long as the manager does. Moving
// the struct moves just the unique_ptr and leaves them valid.
struct Generated {
  std::unique_ptr<store::BinManager> store;
  std::vector<store::VsfRecord*> switches;
};

Generated Build() {
  Generated g;
  // Three records per turnout, two for itself and one for the straight behind it: 60 000, with 64
  // to spare.
  g.store = std::make_unique<store::BinManager>(3 * kSwitches + 64);
  store::BinManager& s = *g.store;
  const store::VsfRecord* tpl = store::TurnoutTemplateByCode(-25890);
  for (int c = 0; c < kSwitches / kChainLength; ++c) {
    const int32_t y = c * 100 * kUnits;
    store::VsfRecord* prev = nullptr;
    for (int i = 0; i < kChainLength; ++i) {
      const int32_t x = i * 40 * kUnits;
      store::VsfRecord* t = s.Allocate(0x4011, 2, false);
      store::VsfRecord* second = t + 1;
      second->kind = 0x401A;
      t->End1() = store::MakePoint(x, y, 0);
      t->End2() = store::MakePoint(x + 26 * kUnits, y + (i % 3) * 100, 0);
      second->word108 = uint32_t(-25890);
      store::PlaceTurnoutFromTemplate(t, tpl, true, kUnits, 0);
      // Set again so that the end is known whatever the placement left there. It lies 0, 100 or
      // 200 raw units aside by i % 3, and the straight copies it, so the two still meet.
      t->End2() = store::MakePoint(x + 26 * kUnits, y + (i % 3) * 100, 0);
      store::VsfRecord* gap = s.Allocate(0x4001, 1, false);
      gap->End1() = t->End2();
      gap->End2() = store::MakePoint(x + 40 * kUnits, y, 0);
      t->end2Link = store::IdOfRecord(gap);
      // A link is the neighbour's id, plus 1 where the joint is at that neighbour's End2.
      gap->end1Link = store::IdOfRecord(t) + 1;
      if (prev) {
        prev->end2Link = store::IdOfRecord(t);
        t->end1Link = store::IdOfRecord(prev) + 1;
        second->end1Link = t->end1Link.Get();
      }
      prev = gap;
      g.switches.push_back(t);
    }
  }
  return g;
}

void BM_RepairAllSwitches(benchmark::State& state) {
  Generated g = Build();
  store::CurrentStoreScope scope;
  store::CurrentStore = g.store.get();
  const editor::TurnoutRepairHooks hooks;
  for (auto _ : state) {
    editor::RepairAllResult r = editor::RepairAllTurnouts(*g.store, hooks);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kSwitches);
}
BENCHMARK(BM_RepairAllSwitches)->Unit(benchmark::kMillisecond);

void BM_BarePlaceFromTemplate(benchmark::State& state) {
  Generated g = Build();
  store::CurrentStoreScope scope;
  store::CurrentStore = g.store.get();
  const store::VsfRecord* tpl = store::TurnoutTemplateByCode(-25890);
  for (auto _ : state) {
    for (store::VsfRecord* t : g.switches) store::PlaceTurnoutFromTemplate(t, tpl, true, kUnits, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSwitches);
}
BENCHMARK(BM_BarePlaceFromTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The names must match the registered benchmarks.
  return bench_support::RatioMain(
      argc, argv, {{"repair of all switches/bare placement", "BM_RepairAllSwitches", "BM_BarePlaceFromTemplate", "<= 3 x"}});
}
