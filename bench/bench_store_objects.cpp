// Re-shaping the objects on one track in a store of 1 M records (100 of them stand on it) beside a
// bare pass that reads each slot's count, kind and name link.
#include <benchmark/benchmark.h>

#include <memory>

#include "store/Binman.h"
#include "store/Objects.h"

namespace {

constexpr int kRecords = 1000000;

store::BinManager& Generated(store::VsfRecord** line) {
  static store::VsfRecord* target = nullptr;
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kRecords + 16);
    target = m->Allocate(0x4001, 1, false);
    target->End1() = store::MakePoint(0, 0, 0);
    target->Control1() = store::MakePoint(8192 * 100, 0, 0);
    target->Control2() = store::MakePoint(8192 * 200, 0, 0);
    target->End2() = store::MakePoint(8192 * 300, 0, 0);
    target->length = 8192 * 300;
    store::VsfRecord* other = m->Allocate(0x4001, 1, false);
    for (int i = 2; i < kRecords; ++i) {
      const int k = i % 4;
      store::VsfRecord* r = m->Allocate(k == 0   ? 0x4001
                                        : k == 1 ? 0x9080
                                        : k == 2 ? 0x8000
                                                 : 0x1000,
                                        1, false);
      r->Control1() = store::MakePoint(i * 100, 8192 * 3, 0);
      if (k == 1 || k == 2) r->nameLink = store::IdOfRecord(i % 10000 == 1 ? target : other);
    }
    return m;
  }();
  store::CurrentStore = s.get();
  *line = target;
  return *s;
}

void BM_ReshapeObjectsOn(benchmark::State& state) {
  store::VsfRecord* line;
  Generated(&line);
  for (auto _ : state) store::ReshapeObjectsOn(line);
}
BENCHMARK(BM_ReshapeObjectsOn)->Unit(benchmark::kMillisecond);

// Yardstick: the same pass, finding the objects that name the line without re-shaping them.
void BM_BarePassOverNameLinks(benchmark::State& state) {
  store::VsfRecord* line;
  store::BinManager& s = Generated(&line);
  const uint32_t id = store::IdOfRecord(line);
  for (auto _ : state) {
    int found = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      const store::VsfRecord* r = s.SlotAt(n);
      if (r->count >= 1 && store::IsPlacedObject(r) && (r->nameLink & ~0x7Fu) == id) ++found;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BarePassOverNameLinks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
