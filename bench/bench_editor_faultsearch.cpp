// The store-wide fault search (one click over a clean store: all three passes), the turnout
// template check, the fouling-point markers behind 20 000 switches of the group and the buffer
// stops on free track ends, each beside one plain loop over the same records that reads each
// slot's count, kind and end links and the planar distance of its two ends (the least any pass
// over the store must do). The store is generated once: 1 000 000 slots of chained tracks with
// 20 000 grouped turnouts, their markers and stops in place, so that every run finds the same
// store; the group marks the marker run clears are put back outside the timing. Each benchmark
// is repeated and reported by its median.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/Faultsearch.h"
#include "editor/Mappainter.h"
#include "editor/Switchcare.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 1000000;
constexpr int kTurnouts = 20000;
constexpr int32_t kM = 8192;

store::VsfRecord* Line(store::BinManager& s, uint16_t kind, const store::StorePoint& a, const store::StorePoint& b) {
  store::VsfRecord* r = s.Allocate(kind, 1, false);
  r->End1() = a, r->End2() = b;
  r->Control1() = store::MakePoint(a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3);
  r->Control2() = store::MakePoint(a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3);
  r->length = store::PointDistance2D(a, b);
  r->limit = 100;
  return r;
}

struct Generated {
  std::unique_ptr<store::BinManager> store;
  std::vector<store::VsfRecord*> turnouts;
  store::VsfRecord* fouling = nullptr;
  store::VsfRecord* bufferStop = nullptr;
};

Generated& Make() {
  static Generated g = [] {
    Generated out;
    out.store = std::make_unique<store::BinManager>(kSlots + 600);
    store::BinManager& s = *out.store;
    // Two turnout templates first, as a real store keeps them.
    for (int k = 0; k < 2; ++k) {
      store::VsfRecord* t = s.Allocate(0x7701, 2, false);
      t->value = kM;
      t->End2() = store::MakePoint(27138 * kM / 1000, 0);
    }
    store::VsfRecord* ukres = s.Allocate(0x20A5, 1, false);
    store::SetRecordText(ukres, "ukres");
    store::VsfRecord* kozio = s.Allocate(0x20A0, 1, false);
    store::SetRecordText(kozio, "koziol");
    // Switches south of the tracks: a 27 m straight main and a branch turning off by 1.8 m,
    // each followed by a track.
    for (int i = 0; i < kTurnouts; ++i) {
      const int32_t x = (i % 100) * 200 * kM, y = -(i / 100 + 10) * 100 * kM;
      store::VsfRecord* t = s.Allocate(0x4011, 2, false);
      store::VsfRecord* br = t + 1;
      br->kind = 0x401A;
      t->End1() = store::MakePoint(x, y);
      t->Control1() = store::MakePoint(x + 9 * kM, y);
      t->Control2() = store::MakePoint(x + 18 * kM, y);
      t->End2() = store::MakePoint(x + 27 * kM, y);
      t->length = 27 * kM;
      t->limit = 100;
      br->End1() = t->End1();
      br->Control1() = store::MakePoint(x + 9 * kM, y);
      br->Control2() = store::MakePoint(x + 18 * kM, y + kM / 2);
      br->End2() = store::MakePoint(x + 27 * kM, y + 18 * kM / 10);
      br->angle = 0.105f;
      br->SetU32At(108, uint32_t(-27138));
      store::VsfRecord* main = Line(s, 0x4001, t->End2(), store::MakePoint(x + 80 * kM, y));
      store::VsfRecord* side = Line(s, 0x4001, br->End2(), store::MakePoint(x + 80 * kM, y + 7 * kM));
      t->end2Link = store::IdOfRecord(main);
      main->end1Link = store::IdOfRecord(t) | 1u;
      br->end2Link = store::IdOfRecord(side);
      side->end1Link = store::IdOfRecord(t) | 3u;
      out.turnouts.push_back(t);
    }
    // Rows of 1000 chained 20 m tracks fill the store.
    store::VsfRecord* prev = nullptr;
    for (int n = 0; s.SlotCount() < kSlots - 2; ++n) {
      const int32_t x = (n % 1000) * 20 * kM, y = (n / 1000) * 100 * kM;
      store::VsfRecord* r = Line(s, 0x4001, store::MakePoint(x, y), store::MakePoint(x + 20 * kM, y));
      if (prev && n % 1000) {
        r->end1Link = store::IdOfRecord(prev) | 1u;
        prev->end2Link = store::IdOfRecord(r);
      }
      prev = r;
    }
    // The patterns, and one run of each operation so that the markers and stops are in place.
    out.fouling = s.Allocate(0xA5C0, 1, false);
    out.fouling->Control1() = store::MakePoint(-50 * kM, out.turnouts[0]->End1().y);
    out.fouling->word84 = store::IdOfRecord(ukres);
    out.fouling->nameLink = store::IdOfRecord(out.turnouts[0]);
    out.fouling->SetF32At(104, 4.5f);
    out.bufferStop = s.Allocate(0xA0C0, 1, false);
    out.bufferStop->word84 = store::IdOfRecord(kozio);
    out.bufferStop->nameLink = store::IdOfRecord(prev);
    out.bufferStop->Control1() = prev->End2();
    for (store::VsfRecord* t : out.turnouts) store::SetRecordMark(t, 2);
    editor::AddFoulingMarkers(s, out.fouling, true);
    editor::AddBufferStops(s, out.bufferStop);
    return out;
  }();
  store::CurrentStore = g.store.get();
  return g;
}

// The yardstick: one loop reading count, kind, links and the chord of every record.
void BM_Yardstick_PlainLoop(benchmark::State& state) {
  store::BinManager& s = *Make().store;
  for (auto _ : state) {
    int64_t sum = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      const store::VsfRecord* r = s.SlotAt(n);
      if (!r) break;
      if (r->count < 1) continue;
      sum += r->kind + (r->end1Link >> 7) + (r->end2Link >> 7) + store::PointDistance2D(r->points[0], r->points[3]);
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_FaultSearch(benchmark::State& state) {
  store::BinManager& s = *Make().store;
  for (auto _ : state) {
    editor::SearchState st;
    benchmark::DoNotOptimize(editor::FaultSearch(s, st, editor::kLayerTracks).found);
  }
}

void BM_TurnoutTemplates(benchmark::State& state) {
  store::BinManager& s = *Make().store;
  for (auto _ : state) {
    editor::SearchState st;
    benchmark::DoNotOptimize(editor::TurnoutTemplates(s, st).found);
  }
}

void BM_FoulingMarkers(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    state.PauseTiming();
    for (store::VsfRecord* t : g.turnouts) store::SetRecordMark(t, 2);
    state.ResumeTiming();
    benchmark::DoNotOptimize(editor::AddFoulingMarkers(*g.store, g.fouling, true).caption);
  }
}

void BM_BufferStops(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    int added = 0;
    editor::AddBufferStops(*g.store, g.bufferStop, &added);
    benchmark::DoNotOptimize(added);
  }
}

#define VARNOLET_MEDIAN(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
VARNOLET_MEDIAN(BM_Yardstick_PlainLoop);
VARNOLET_MEDIAN(BM_FaultSearch);
VARNOLET_MEDIAN(BM_TurnoutTemplates);
VARNOLET_MEDIAN(BM_FoulingMarkers);
VARNOLET_MEDIAN(BM_BufferStops);

}  // namespace

BENCHMARK_MAIN();
