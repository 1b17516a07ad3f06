// Nearest segment and projection from a chain's start on a store of 1 M records (chains of 500
// straights), beside a bare walk over the same links and a brute-force scan of all ends; layer
// statistics beside a bare pass over kind and length words.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Links.h"
#include "store/Storewide.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kChainLength = 500;
constexpr int kChains = kRecords / kChainLength;
constexpr int32_t kStep = 20 * 8192;  // 20 m segments

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kRecords + 16);
    for (int c = 0; c < kChains; ++c) {
      store::VsfRecord* prev = nullptr;
      const int32_t y = c * 50 * 8192;
      for (int i = 0; i < kChainLength; ++i) {
        store::VsfRecord* r = m->Allocate(uint16_t(0x4001 + (c % 8) * 0x100), 1, false);
        const int32_t x0 = i * kStep, x1 = x0 + kStep;
        r->End1() = store::MakePoint(x0, y, 0);
        r->Control1() = store::MakePoint(x0 + kStep / 3, y, 0);
        r->Control2() = store::MakePoint(x1 - kStep / 3, y, 0);
        r->End2() = store::MakePoint(x1, y, 0);
        r->length = kStep;
        if (prev) {
          r->end1Link = store::IdOfRecord(prev) + 1;
          prev->end2Link = store::IdOfRecord(r);
        }
        prev = r;
      }
    }
    m->Header()->workTime = 100000;
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

// The start of chain c and a point beside its 490th segment.
store::VsfRecord* ChainStart(int c) { return Generated().SlotAt(1 + int64_t(c % kChains) * kChainLength); }
store::StorePoint Target(int c) {
  return store::MakePoint(490 * kStep + kStep / 2, (c % kChains) * 50 * 8192 + 3 * 8192, 0);
}

void BM_NearestOnSegment(benchmark::State& state) {
  Generated();
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store::NearestOnSegment(ChainStart(c), Target(c), nullptr, false));
    ++c;
  }
}
BENCHMARK(BM_NearestOnSegment);

void BM_ProjectOntoSegment(benchmark::State& state) {
  Generated();
  int c = 0;
  for (auto _ : state) {
    store::StorePoint p = Target(c);
    double dir;
    bool heightSet = false;
    benchmark::DoNotOptimize(store::ProjectOntoSegment(ChainStart(c), p, &dir, false, &heightSet));
    ++c;
  }
}
BENCHMARK(BM_ProjectOntoSegment);

// Yardstick: the same 490 steps over the links, with no distances.
void BM_BareWalk(benchmark::State& state) {
  Generated();
  int c = 0;
  for (auto _ : state) {
    store::VsfRecord* r = ChainStart(c);
    uint8_t flag = 1;
    for (int i = 0; i < 490 && r; ++i) r = store::NeighbourByDirection(r, flag);
    benchmark::DoNotOptimize(r);
    ++c;
  }
}
BENCHMARK(BM_BareWalk);

// What an index-free search of the whole store would cost: every slot's two ends.
void BM_BruteForceScan(benchmark::State& state) {
  store::BinManager& s = Generated();
  int c = 0;
  for (auto _ : state) {
    const store::StorePoint p = Target(c);
    double best = 1e300;
    store::VsfRecord* found = nullptr;
    for (int n = 1; n < s.SlotCount(); ++n) {
      store::VsfRecord* r = s.SlotAt(n);
      double d = std::min(store::PointDistanceSq2D(p, r->End1()), store::PointDistanceSq2D(p, r->End2()));
      if (d < best) best = d, found = r;
    }
    benchmark::DoNotOptimize(found);
    ++c;
  }
}
BENCHMARK(BM_BruteForceScan)->Unit(benchmark::kMillisecond);

void BM_LayerStatistics(benchmark::State& state) {
  Generated();
  uint32_t counts[256];
  int32_t lengths[256];
  for (auto _ : state) benchmark::DoNotOptimize(store::LayerStatistics(counts, lengths, 0));
}
BENCHMARK(BM_LayerStatistics)->Unit(benchmark::kMillisecond);

// Yardstick: one pass adding up each slot's layer count and length word.
void BM_BarePassOverKindAndLength(benchmark::State& state) {
  store::BinManager& s = Generated();
  for (auto _ : state) {
    uint32_t counts[256] = {};
    int64_t lengths[256] = {};
    for (int n = 1; n < s.SlotCount(); ++n) {
      const store::VsfRecord* r = s.SlotAt(n);
      const int layer = r->Layer();
      ++counts[layer];
      lengths[layer] += r->length.Get();
    }
    benchmark::DoNotOptimize(counts);
    benchmark::DoNotOptimize(lengths);
  }
}
BENCHMARK(BM_BarePassOverKindAndLength)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
