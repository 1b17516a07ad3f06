// The ATS 2009 export of a large store (100 000 records: track chains with a turnout every 20
// segments, poles, trees and stops) beside a plain walk over the same slots that follows each path
// segment's end links once and writes the same bytes.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "BenchSupport.h"
#include "foreign/Ats2009.h"
#include "platform/FileIo.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::P;

namespace {

// Builds one store of 400 rows and times its export, the tracing step alone and a plain walk over
// the same slots. A row holds 10 turnouts, 200 straights, 25 poles, 12 trees and 3 stops, 250
// objects in all. The constructor ends with one export whose files are read back into memory, so
// that the walk can write the same bytes without producing them. All benchmarks share the instance
// from Big, so none of them should alter the store.
struct BigStore {
  store::BinManager bin;
  fs::path folder = bench_support::BenchDir() / "ats";
  std::map<std::string, std::string> files;  // what the export writes, for the yardstick

  BigStore() {
    testing_support::StoreBuilder build(bin);
    int stop = 0;
    for (int row = 0; row < 400; ++row) {
      const double y = 200.0 * row;
      double x = 0;
      VsfRecord* last = nullptr;
      for (int block = 0; block < 10; ++block) {
        VsfRecord* t = build.Turnout(1, P(x, y), 0, false);
        if (last) build.Join(last, 1, t, 0);
        // The turnout's length comes from its template, so x is read back from its far end, raw
        // units over 8192, and the first straight starts there.
        x = double(t->End2().x.Get()) / 8192.0;
        last = t;
        for (int s = 0; s < 20; ++s) {
          VsfRecord* r = build.Straight(P(x, y), P(x + 10, y));
          build.Join(last, 1, r, 0);
          last = r;
          x += 10;
        }
      }
      VsfRecord* pole = nullptr;
      for (int i = 0; i < 25; ++i) {
        VsfRecord* p = bin.Allocate(0x8080, 1, false);
        p->Control1() = P(40.0 * i, y + 3);
        // Low byte 's' (115), next byte 12: 12 * 256 + 115 = 3187.
        p->word108 = uint32_t('s') | 12u << 8;
        // The first pole of a row has no predecessor, so 25 poles give 24 wires.
        if (pole) build.Wire(pole, p);
        pole = p;
      }
      for (int i = 0; i < 12; ++i) {
        VsfRecord* tree = bin.Allocate(0xA601, 1, false);
        tree->Control1() = P(50.0 * i, y - 30);
        tree->SetF32At(104, 2), tree->SetF32At(100, 3);
      }
      for (int i = 0; i < 3; ++i) {
        VsfRecord* m = bin.Allocate(0x9001, 1, false);
        // stop runs on across rows, so the texts p1001 to p2200 are all different.
        store::SetCurveText(m, "p" + std::to_string(1001 + stop++));
      }
    }
    fs::create_directories(folder);
    foreign::AtsMap map;
    map.ExportFromStore(bin, folder);
    for (const auto& e : fs::directory_iterator(folder)) files[e.path().filename().string()] = testing_support::ReadFile(e.path());
  }
};

// Built on the first call, which each benchmark makes before its loop, so construction stays out
// of the timings.
BigStore& Big() {
  static BigStore big;
  return big;
}

void BM_ExportAts2009(benchmark::State& state) {
  BigStore& big = Big();
  for (auto _ : state) {
    // A new map each time, so no export starts with the contents of the one before.
    foreign::AtsMap map;
    benchmark::DoNotOptimize(map.ExportFromStore(big.bin, big.folder));
  }
  state.counters["slots"] = big.bin.SlotCount();
}
BENCHMARK(BM_ExportAts2009)->Unit(benchmark::kMillisecond);

// The tracing alone, to tell it from the writing.
void BM_BuildAtsSets(benchmark::State& state) {
  BigStore& big = Big();
  for (auto _ : state) {
    foreign::AtsKomplet tracks, roads;
    benchmark::DoNotOptimize(foreign::BuildAtsSets(big.bin, tracks, roads));
  }
}
BENCHMARK(BM_BuildAtsSets)->Unit(benchmark::kMillisecond);

void BM_SlotWalkYardstick(benchmark::State& state) {
  BigStore& big = Big();
  const fs::path folder = bench_support::BenchDir() / "yardstick";
  fs::create_directories(folder);
  store::CurrentStoreScope scope;
  // The neighbour functions get only a record, so the store is set here beforehand.
  store::CurrentStore = &big.bin;
  for (auto _ : state) {
    long long sum = 0;
    for (int n = 1; n < big.bin.SlotCount(); ++n) {
      const VsfRecord* r = big.bin.SlotAt(n);
      if (!r || !store::IsPathSegment(r)) continue;
      // Adding up the kinds makes the walk really read each neighbour. An open end yields null and
      // adds nothing.
      if (const VsfRecord* a = store::NeighbourAtStart(r)) sum += a->kind;
      if (const VsfRecord* b = store::NeighbourAtEnd(r)) sum += b->kind;
    }
    benchmark::DoNotOptimize(sum);
    // Goes to a folder of its own, leaving the export's files alone.
    for (const auto& [name, bytes] : big.files) plat::WriteFileAtomic(folder / name, bytes);
  }
}
BENCHMARK(BM_SlotWalkYardstick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
