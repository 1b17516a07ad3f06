// The point-object page's lists beside bare scans of the same store: the related-signal list
// (every signal of the class within 2000 m) beside a scan that reads each slot's kind and P[1]
// once, and "Kolory dla wszystkich sem." (every signal's light code from its file name) beside a
// scan that reads each signal's file text and lower-cases it. The store is generated: 200 000
// slots, 30 000 of them signals on a 100 m grid, naming 64 signal files.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "editor/Propsigns.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 200000;
constexpr int kSignals = 30000;
constexpr int kFiles = 64;

const char* const kNames[] = {"s2zc.inc", "s3zcp.inc", "s5zpcpz.inc", "sbl3a.inc", "tsop.inc", "w4.inc"};

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 16);
    store::CurrentStore = m.get();
    std::vector<uint32_t> files;
    for (int f = 0; f < kFiles; ++f) {
      store::VsfRecord* r = m->Allocate(uint16_t(0x2A90), 1, false);
      store::SetRecordText(r, "sygnaly/Typ" + std::to_string(f) + "/" + kNames[f % 6]);
      files.push_back(store::IdOfRecord(r));
    }
    const int every = (kSlots - kFiles) / kSignals;
    for (int i = kFiles + 1; i < kSlots; ++i) {
      const bool signal = (i - kFiles) % every == 0;
      store::VsfRecord* r = m->Allocate(signal ? uint16_t(0x9080 + i % 8) : uint16_t(0x4001), 1, false);
      const int cell = i / 7;
      r->Control1() = store::MakePoint((cell % 400) * 8192 * 100, (cell / 400) * 8192 * 100, 0);
      if (signal) r->word84 = files[size_t(i) % files.size()];
    }
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

// A signal of class 4..7 in the middle of the grid.
store::VsfRecord* Shown() {
  store::BinManager& s = Generated();
  for (int i = s.SlotCount() / 2; i < s.SlotCount(); ++i)
    if (store::VsfRecord* r = s.SlotAt(i); r->Group() == 9 && (r->kind & 4)) return r;
  return nullptr;
}

void BM_RelatedSignalsAround(benchmark::State& state) {
  store::VsfRecord* shown = Shown();
  size_t n = editor::proper::RelatedSignals(shown, false).size();
  if (n == 0) state.SkipWithError("no signal around");
  for (auto _ : state) benchmark::DoNotOptimize(editor::proper::RelatedSignals(shown, false));
  state.counters["listed"] = double(n);
}
BENCHMARK(BM_RelatedSignalsAround)->Unit(benchmark::kMillisecond);

void BM_BareSignalScan(benchmark::State& state) {
  store::BinManager& s = Generated();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      if (r->Group() == 9 && (r->kind & 4)) sum += r->points[1].x.Get() + r->points[1].y.Get();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareSignalScan)->Unit(benchmark::kMillisecond);

void BM_SignLights(benchmark::State& state) {
  Generated();
  for (auto _ : state) benchmark::DoNotOptimize(editor::proper::DeriveAllSignalCodes());
}
BENCHMARK(BM_SignLights)->Unit(benchmark::kMillisecond);

void BM_BareFileNameScan(benchmark::State& state) {
  store::BinManager& s = Generated();
  for (auto _ : state) {
    size_t sum = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      store::VsfRecord* r = s.SlotAt(i);
      if (r->Group() != 9) continue;
      store::VsfRecord* f = store::RecordById(r->word84);
      if (f) sum += plat::LowerCase1250(store::GetObjectText(f)).size();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareFileNameScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
