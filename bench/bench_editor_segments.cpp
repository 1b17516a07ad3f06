// Dividing too long tracks on a store of 100,000 tracks of 1000 m, beside the bare splits it
// makes (as many SplitSegmentInTwo calls over a list); repairing one selected segment on a store
// of 200,000 slots, beside a bare scan of every slot's kind and ends.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "editor/Segmentedit.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"

namespace {

constexpr int kTracks = 100000;
constexpr int32_t kMetre = 8192;

// 100,000 straights of 1000 m, 10 m apart, unlinked.
std::unique_ptr<store::BinManager> LongTracks() {
  auto s = std::make_unique<store::BinManager>(kTracks * 4 + 64);
  store::CurrentStore = s.get();
  for (int i = 0; i < kTracks; ++i) {
    store::VsfRecord* r = s->Allocate(0x4001, 1, false);
    const int32_t y = (i % 1000) * 10 * kMetre, x = (i / 1000) * 1100 * kMetre;
    r->End1() = store::MakePoint(x, y);
    r->Control1() = store::MakePoint(x + 1000 * kMetre / 3, y);
    r->Control2() = store::MakePoint(x + 2000 * kMetre / 3, y);
    r->End2() = store::MakePoint(x + 1000 * kMetre, y);
    r->length = 1000 * kMetre;
  }
  return s;
}

void BM_DivideLongTracks(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<store::BinManager> s = LongTracks();
    state.ResumeTiming();
    benchmark::DoNotOptimize(editor::DivideLongTracks());
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_DivideLongTracks)->Unit(benchmark::kMillisecond);

// The same 300,000 splits (each track into halves, then each half again) over a list.
void BM_BareSplits(benchmark::State& state) {
  std::vector<store::VsfRecord*> list;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<store::BinManager> s = LongTracks();
    list.clear();
    for (int i = 1; i <= kTracks; ++i) list.push_back(s->SlotAt(i));
    state.ResumeTiming();
    for (store::VsfRecord* r : list) {
      store::VsfRecord* half = store::SplitSegmentInTwo(r);
      store::SplitSegmentInTwo(r);
      store::SplitSegmentInTwo(half);
    }
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}
BENCHMARK(BM_BareSplits)->Unit(benchmark::kMillisecond);

constexpr int kSlots = 200000;

// 200,000 straights 50 m long, none of them near the selected one's ends.
store::BinManager& RepairStore() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 64);
    store::CurrentStore = m.get();
    for (int i = 0; i < kSlots - 1; ++i) {
      store::VsfRecord* r = m->Allocate(0x4001, 1, false);
      const int32_t y = (i % 1000) * 10 * kMetre, x = (i / 1000) * 60 * kMetre;
      r->End1() = store::MakePoint(x, y);
      r->Control1() = store::MakePoint(x + 50 * kMetre / 3, y);
      r->Control2() = store::MakePoint(x + 100 * kMetre / 3, y);
      r->End2() = store::MakePoint(x + 50 * kMetre, y);
      r->length = 50 * kMetre;
    }
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

store::VsfRecord* Selected() {
  store::BinManager& s = RepairStore();
  store::VsfRecord* r = s.SlotAt(kSlots / 2);
  r->End1() = store::MakePoint(-5000 * kMetre, -5000 * kMetre);
  r->End2() = store::MakePoint(-4950 * kMetre, -5000 * kMetre);
  r->end1Link = 0, r->end2Link = 0;
  return r;
}

void BM_ObjectFix(benchmark::State& state) {
  store::VsfRecord* sel = Selected();
  for (auto _ : state) benchmark::DoNotOptimize(editor::RepairObject(sel, {}));
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_ObjectFix)->Unit(benchmark::kMillisecond);

// One pass over every slot: its kind and whether an end lies within 1 m of a point.
void BM_BareScan(benchmark::State& state) {
  store::BinManager& s = RepairStore();
  const store::StorePoint at = Selected()->End1();
  for (auto _ : state) {
    int found = 0;
    const int count = s.SlotCount();
    for (int i = 1; i < count; ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      if ((r->kind & 0xFF00) != 0x4000) continue;
      found += store::PointDistanceSq2D(r->points[0], at) <= double(kMetre) * kMetre ||
               store::PointDistanceSq2D(r->points[3], at) <= double(kMetre) * kMetre;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
