// Re-linking the cross sections of a store (20 000 sections on 2 000 gradeline records in
// 200 000 slots) beside a bare sort by chainage; measuring a gradeline and writing its chainages
// beside a bare walk over the same chain.
#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "editor/Crosssections.h"
#include "editor/Gradeline.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Segments.h"

namespace {

constexpr int kSlots = 200000;
constexpr int kGradelineChains = 200;
constexpr int kRecordsPerChain = 10;    // 2 000 gradeline records
constexpr int kSectionsPerChain = 100;  // 20 000 cross sections
constexpr int32_t kStep = 100 * 8192;   // 100 m records

struct Fixture {
  std::unique_ptr<store::BinManager> bin = std::make_unique<store::BinManager>(kSlots + 16);
  std::vector<store::VsfRecord*> firstRecords;
};

Fixture& Generated() {
  static Fixture f = [] {
    Fixture m;
    store::CurrentStore = m.bin.get();
    for (int c = 0; c < kGradelineChains; ++c) {
      const int32_t y = c * 50 * 8192;
      store::VsfRecord* start = m.bin->Allocate(0x72C0, 1, false);
      start->End1() = store::MakePoint(0, y + 3 * 8192, 0);
      start->Control2() = store::MakePoint(0, y, 0);
      start->End2() = store::MakePoint(0, y - 3 * 8192, 0);
      store::VsfRecord* end = m.bin->Allocate(0x72C0, 1, false);
      const int32_t x1 = kRecordsPerChain * kStep;
      end->End1() = store::MakePoint(x1, y + 3 * 8192, 0);
      end->Control2() = store::MakePoint(x1, y, 0);
      end->End2() = store::MakePoint(x1, y - 3 * 8192, 0);
      end->value = kRecordsPerChain * 100000 + 500;
      store::VsfRecord* prev = nullptr;
      for (int i = 0; i < kRecordsPerChain; ++i) {
        store::VsfRecord* r = m.bin->Allocate(0x7101, 1, false);
        const int32_t x0 = i * kStep;
        r->End1() = store::MakePoint(x0, y, 0);
        r->Control1() = store::MakePoint(x0 + kStep / 3, y, 0);
        r->Control2() = store::MakePoint(x0 + kStep - kStep / 3, y, 0);
        r->End2() = store::MakePoint(x0 + kStep, y, 0);
        r->length = kStep;
        r->value = i * 100000;
        if (prev) {
          r->end1Link = store::IdOfRecord(prev) + 1;
          prev->end2Link = store::IdOfRecord(r);
        } else {
          r->end1Link = store::IdOfRecord(start) + 1;
          r->nameLink = store::IdOfRecord(start);
          m.firstRecords.push_back(r);
        }
        prev = r;
      }
      prev->end2Link = store::IdOfRecord(end);
      start->nameLink = store::IdOfRecord(m.firstRecords.back());
      end->nameLink = store::IdOfRecord(prev);
    }
    // Sections spread over the store in a shuffled chainage order, between filler records.
    uint32_t seed = 12345;
    for (int c = 0; c < kGradelineChains; ++c)
      for (int k = 0; k < kSectionsPerChain - 2; ++k) {
        seed = seed * 1103515245u + 12345u;
        store::VsfRecord* x = m.bin->Allocate(0x7200, 1, false);
        x->value = int32_t(seed % 999000) + 1000;
        x->nameLink = store::IdOfRecord(m.firstRecords[size_t(c)]);
        for (int filler = 0; filler < 7; ++filler) m.bin->Allocate(0x4001, 1, false);
      }
    // The sections linked in chainage order from the start: re-linking leaves the store as it
    // was, so every benchmark meets the same store whichever of them runs first (the walk along
    // a chain's sections is part of both the tool and its yardstick).
    editor::RelinkCrossSections();
    return m;
  }();
  store::CurrentStore = f.bin.get();
  return f;
}

void BM_RelinkCrossSections(benchmark::State& state) {
  Generated();
  for (auto _ : state) editor::RelinkCrossSections();
}
BENCHMARK(BM_RelinkCrossSections)->Unit(benchmark::kMillisecond);

// Yardstick: collect the sections, sort them by gradeline and chainage, link them in order.
void BM_BareSortByChainage(benchmark::State& state) {
  store::BinManager& bin = *Generated().bin;
  for (auto _ : state) {
    std::vector<store::VsfRecord*> sections;
    for (int n = 1; n < bin.SlotCount(); ++n) {
      store::VsfRecord* r = bin.SlotAt(n);
      if (r->count >= 1 && store::IsCrossSection(r)) sections.push_back(r);
    }
    std::sort(sections.begin(), sections.end(), [](const store::VsfRecord* a, const store::VsfRecord* b) {
      if (a->nameLink != b->nameLink) return a->nameLink < b->nameLink;
      return a->value < b->value;
    });
    for (size_t i = 0; i + 1 < sections.size(); ++i)
      if (sections[i]->nameLink == sections[i + 1]->nameLink) {
        sections[i]->end2Link = store::IdOfRecord(sections[i + 1]);
        sections[i + 1]->end1Link = store::IdOfRecord(sections[i]) | 1;
      }
    benchmark::DoNotOptimize(sections.data());
  }
}
BENCHMARK(BM_BareSortByChainage)->Unit(benchmark::kMillisecond);

// Both lines of a record out of every cache.
void FlushRecord(const store::VsfRecord* r) {
  _mm_clflush(r);
  _mm_clflush(reinterpret_cast<const unsigned char*>(r) + 64);
}

// Before each measured run, the chain's records and its cross sections (with the sections and
// records that bound it) leave the caches: the tool and its yardstick both start from memory, as
// a click on a chain of a large store does. Left as the previous runs leave them, the yardstick's
// smaller footprint kept its chains in the core's own cache while the tool's did not, and the
// ratio followed the machine's load.
void FlushChain(store::VsfRecord* first) {
  for (store::VsfRecord* r = first; store::IsLevelLine(r); r = store::NeighbourAtEnd(r)) {
    FlushRecord(r);
    if (store::VsfRecord* end = store::RecordById(r->end2Link)) FlushRecord(end);
  }
  if (store::VsfRecord* start = store::RecordById(first->end1Link)) FlushRecord(start);
  for (store::VsfRecord* k = store::RecordById(first->nameLink); store::IsCrossSection(k);
       k = store::NeighbourAtEnd(k))
    FlushRecord(k);
  _mm_mfence();
}

void BM_RecalcGradeline(benchmark::State& state) {
  Fixture& f = Generated();
  size_t c = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store::VsfRecord* first = f.firstRecords[c++ % f.firstRecords.size()];
    FlushChain(first);
    state.ResumeTiming();
    auto o = editor::RecalcGradeline(first);
    benchmark::DoNotOptimize(o.caption.data());
  }
}
BENCHMARK(BM_RecalcGradeline);

// Yardstick: one walk along the chain adding true lengths, one writing chainages, one over its
// cross sections.
void BM_BareChainWalk(benchmark::State& state) {
  Fixture& f = Generated();
  size_t c = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store::VsfRecord* first = f.firstRecords[c++ % f.firstRecords.size()];
    FlushChain(first);
    state.ResumeTiming();
    double sum = 0;
    for (store::VsfRecord* r = first; store::IsLevelLine(r); r = store::NeighbourAtEnd(r))
      sum += store::SegmentTrueLength(r);
    double run = first->value * 8.192;
    for (store::VsfRecord* r = first; store::IsLevelLine(r); r = store::NeighbourAtEnd(r)) {
      run += store::SegmentTrueLength(r);
      r->word96 = uint32_t(int32_t(run * 0.1220703125));
    }
    // And the walk along the chain's cross sections, as the tool's last step takes it.
    int sections = 0;
    for (store::VsfRecord* k = store::RecordById(first->nameLink); store::IsCrossSection(k);
         k = store::NeighbourAtEnd(k))
      ++sections;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(sections);
  }
}
BENCHMARK(BM_BareChainWalk);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RatioMain(
      argc, argv, {{"gradeline measured/bare chain walk", "BM_RecalcGradeline", "BM_BareChainWalk", "<= 3 x"}});
}
