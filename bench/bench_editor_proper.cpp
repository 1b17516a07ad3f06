// The property dialog's work when it opens on a track (its chain and its page's lists from a scan
// of the whole store) beside a bare scan that reads each slot's kind, and the chain list of a
// name record in a chain of 20 000 beside a bare walk that follows the +16 links and reads each
// text. The store is generated: 200 000 slots, chained tracks of 20 m with a few texture records,
// and a chain of 20 000 name records (pole files) with the listed one in its middle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "editor/Propercore.h"
#include "editor/Properrrr.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 200000;
constexpr int kNames = 20000;
constexpr int kRun = 50;  // tracks chained into one line

struct Generated {
  std::unique_ptr<store::BinManager> store;
  store::VsfRecord* track = nullptr;
  store::VsfRecord* name = nullptr;
};

Generated& Store() {
  static Generated g = [] {
    Generated out;
    out.store = std::make_unique<store::BinManager>(kSlots + 16);
    store::BinManager& s = *out.store;
    store::CurrentStore = &s;
    for (int i = 0; i < 10; ++i) {
      store::SetRecordText(s.Allocate(0x2040, 1, false), "tekstura/szyna" + std::to_string(i));
      store::SetRecordText(s.Allocate(0x2140, 1, false), "tekstura/podsypka" + std::to_string(i));
    }
    store::VsfRecord* previous = nullptr;
    for (int i = 0; i < kNames; ++i) {
      store::VsfRecord* n = s.Allocate(0x2080, 1, false);
      store::SetRecordText(n, "scenery/slupy/slup" + std::to_string(i) + ".inc");
      if (previous) {
        previous->end2Link = store::IdOfRecord(n);
        n->end1Link = store::IdOfRecord(previous) | 1;
      }
      if (i == kNames / 2) out.name = n;
      previous = n;
    }
    previous = nullptr;
    for (int i = 0; s.SlotCount() < kSlots; ++i) {
      store::VsfRecord* r = s.Allocate(0x4001, 1, false);
      for (int p = 0; p < 4; ++p)
        r->points[p] = store::MakePoint((i % 1000) * 8192 * 20 + p * 8192 * 6, (i / 1000) * 8192 * 10, 0);
      r->length = 8192 * 20;
      r->width1 = r->width2 = 1435;
      if (previous && i % kRun != 0) {
        previous->end2Link = store::IdOfRecord(r);
        r->end1Link = store::IdOfRecord(previous) | 1;
      }
      if (i == kRun * 100 + kRun / 2) out.track = r;
      previous = r;
    }
    return out;
  }();
  store::CurrentStore = g.store.get();
  return g;
}

void BM_OpenOnTrack(benchmark::State& state) {
  Generated& g = Store();
  if (editor::BuildChainList(g.track).size() != size_t(kRun)) state.SkipWithError("the run was not listed");
  std::vector<editor::ChainEntry> list;
  for (auto _ : state) {
    editor::BuildChainList(g.track, 0, list);
    const editor::TabChoice tabs = editor::ChooseTabs(g.track);
    const editor::RrrLists lists = editor::BuildRrrLists(g.track);
    benchmark::DoNotOptimize(list.data());
    benchmark::DoNotOptimize(tabs);
    benchmark::DoNotOptimize(lists.file[0].data());
  }
}
BENCHMARK(BM_OpenOnTrack)->Unit(benchmark::kMillisecond);

void BM_BareKindScan(benchmark::State& state) {
  Generated& g = Store();
  // The yardstick: each slot's kind word read once.
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 1; i < g.store->SlotCount(); ++i) sum += g.store->SlotAt(i)->kind;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareKindScan)->Unit(benchmark::kMillisecond);

void BM_NameChainList(benchmark::State& state) {
  Generated& g = Store();
  const size_t listed = editor::BuildChainList(g.name).size();
  if (listed != size_t(kNames))
    state.SkipWithError(("the chain was not listed: " + std::to_string(listed)).c_str());
  // The dialog keeps its list between refreshes, as here.
  std::vector<editor::ChainEntry> list;
  for (auto _ : state) {
    editor::BuildChainList(g.name, 0, list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_NameChainList)->Unit(benchmark::kMillisecond);

void BM_BareChainWalk(benchmark::State& state) {
  Generated& g = Store();
  // The yardstick: from the chain's first record the +16 links are followed and each text is
  // read into a string.
  store::VsfRecord* first = g.name;
  while (store::VsfRecord* before = store::NeighbourAtStart(first)) first = before;
  for (auto _ : state) {
    size_t chars = 0;
    for (store::VsfRecord* r = first; r; r = store::NeighbourAtEnd(r)) chars += store::ReadNameText(r).size();
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(BM_BareChainWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
