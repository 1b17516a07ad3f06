// The isolated sections over a store of 1 000 000 records: 100 000 named tracks, 20 000 turnouts
// "KO_<n>" each between two of them, 5 000 isolation records "KO_Iz<n>" (the first turnouts'),
// and plain unnamed tracks for the rest; beside a plain yardstick over the same records:
//   BM_MakeSwitchIsolations: "Zrób odcinki izolowane przy rozjazdach" (after its first run every
//     turnout is linked already: the steady state a user re-running it meets);
//   BM_IsolationCentres: "Policz współrzędne izolacji";
//   BM_Yardstick_PlainLoop: one loop over the slots reading each record's count, kind, name link
//     and points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "editor/Isolations.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kNamed = 100'000;
constexpr int kTurnouts = 20'000;
constexpr int kIsolations = 5'000;
constexpr int32_t kMetre = 8192;

store::BinManager& IsoStore() {
  static store::BinManager* s = [] {
    auto* m = new store::BinManager;
    store::CurrentStoreScope keep;
    store::CurrentStore = m;
    for (int i = 0; i < kIsolations; ++i) {
      store::VsfRecord* r = m->Allocate(0x2F40, 1, false);
      store::SetObjectText(r, "KO_Iz" + std::to_string(i + 1));
    }
    store::VsfRecord* before = nullptr;
    int named = 0;
    for (int i = 0; i < kRecords - kIsolations; ++i) {
      const bool turnout = i % 5 == 2 && i / 5 < kTurnouts;
      store::VsfRecord* r = m->Allocate(turnout ? 0x4011 : 0x4001, turnout ? 2 : 1, false);
      if (turnout) r[1].kind = 0x401A;
      const int32_t x = (i % 1000) * 20 * kMetre, y = (i / 1000) * 10 * kMetre;
      r->End1() = store::MakePoint(x, y);
      r->Control1() = store::MakePoint(x + 7 * kMetre, y);
      r->Control2() = store::MakePoint(x + 13 * kMetre, y);
      r->End2() = store::MakePoint(x + 20 * kMetre, y);
      r->length = 20 * kMetre;
      if (turnout)
        store::SetCurveText(r, "KO_" + std::to_string(i / 5 + 1));
      else if (named < kNamed)
        store::SetCurveText(r, "t" + std::to_string(named++));
      // Each record's end 1 meets the end 2 of the one before.
      if (before) {
        r->end1Link = store::IdOfRecord(before) | 1;
        before->end2Link = store::IdOfRecord(r);
      }
      before = r;
    }
    return m;
  }();
  return *s;
}

void BM_MakeSwitchIsolations(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  store::CurrentStoreScope keep;
  store::CurrentStore = &s;
  for (auto _ : state) benchmark::DoNotOptimize(editor::MakeSwitchIsolations());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_IsolationCentres(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  store::CurrentStoreScope keep;
  store::CurrentStore = &s;
  editor::MakeSwitchIsolations();  // the sections hold their turnouts and neighbours
  for (auto _ : state) editor::IsolationCentres();
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Yardstick_PlainLoop(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      const store::VsfRecord* r = s.SlotAt(n);
      if (r->count < 1) continue;
      sum += r->kind.Get() + r->nameLink.Get() + r->points[0].x + r->points[0].y + r->points[3].x + r->points[3].y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_MakeSwitchIsolations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsolationCentres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
