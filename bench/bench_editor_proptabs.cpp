// "Policz użycie" of the property dialog beside a bare scan that reads each record's link words
// +80..+104 once. The store is generated: 200 000 slots, 2 000 texture name records listed, and
// tracks, poles and signals naming them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/Propfiles.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 200000;
constexpr int kNames = 2000;

struct Generated {
  std::unique_ptr<store::BinManager> store;
  std::vector<uint32_t> ids;
};

Generated& Store() {
  static Generated g = [] {
    Generated out;
    out.store = std::make_unique<store::BinManager>(kSlots + 16);
    store::CurrentStore = out.store.get();
    for (int i = 0; i < kNames; ++i) {
      store::VsfRecord* r = out.store->Allocate(0x2004, 1, false);
      store::SetRecordText(r, "tekstura" + std::to_string(i) + ".bmp");
      out.ids.push_back(store::IdOfRecord(r));
    }
    for (int i = kNames + 1; i < kSlots; ++i) {
      const int kind = i % 5 == 0 ? 0x8000 : i % 7 == 0 ? 0x9000 : 0x4001;
      store::VsfRecord* r = out.store->Allocate(uint16_t(kind), 1, false);
      r->word84 = out.ids[size_t(i % kNames)];
      r->word88 = out.ids[size_t((i * 7) % kNames)] + 1;
      r->word80 = i % 3 == 0 ? out.ids[size_t((i * 13) % kNames)] : 0;
      if (kind == 0x8000) r->SetU32At(92, out.ids[size_t((i * 3) % kNames)]);
    }
    return out;
  }();
  store::CurrentStore = g.store.get();
  return g;
}

void BM_CountUsers(benchmark::State& state) {
  Generated& g = Store();
  for (auto _ : state) benchmark::DoNotOptimize(editor::CountUsers(*g.store, g.ids));
}
BENCHMARK(BM_CountUsers)->Unit(benchmark::kMillisecond);

// The yardstick: every record's words +80..+104 read once and summed.
void BM_BareLinkScan(benchmark::State& state) {
  Generated& g = Store();
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int n = 1; n < g.store->SlotCount(); ++n) {
      const store::VsfRecord* r = g.store->SlotAt(n);
      if (!r || r->kind == 0) continue;
      for (int o = 80; o <= 104; o += 4) sum += r->U32At(o) >> 7;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareLinkScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
