// The catenary batches on a 200 000-slot store (200 tracks with gradelines, 20 000 wired poles,
// 2 000 droppers under 200 gantries, the rest loose points): "Skoryguj parametry zwisów",
// "Przyklej zwisy do bramek" and the wire-height statistics beside one bare pass that reads every
// pole's links and heights.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "editor/Wires.h"
#include "store/Binman.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace {

constexpr int kSlots = 200000;
constexpr int kTracks = 200;
constexpr int kPolesPerTrack = 100;
constexpr int kDroppersPerGantry = 10;

// Store coordinates hold 8192 units per metre, rounded to the nearest: 503.4 m becomes 4123853. An
// int32_t holds just under 262 144 m either way.
int32_t M(double metres) { return int32_t(std::lround(metres * 8192.0)); }

store::BinManager& Store() {
  // Built on the first call and shared by the benchmarks. Nothing restores it between iterations,
  // so changes made by one batch stay for the next.
  static store::BinManager* s = [] {
    auto* st = new store::BinManager(kSlots + 1024);
    // Set before the records are made, because helpers such as IdOfRecord and ReshapeObject are
    // given no store argument.
    store::CurrentStore = st;
    st->Allocate(store::kKindText, 1, false);
    VsfRecord* pole = st->Allocate(0x2080, 1, false);
    store::SetRecordText(pole, "trakcja/SB165-3k.inc");
    VsfRecord* dropper = st->Allocate(0x2080, 1, false);
    store::SetRecordText(dropper, "trakcja/SB165-zwis1d.inc");
    // The two file records are linked both ways, pole to dropper through end 2 and back through
    // end 1.
    pole->end2Link = store::IdOfRecord(dropper);
    dropper->end1Link = store::IdOfRecord(pole);
    for (int t = 0; t < kTracks; ++t) {
      const double y = 60.0 * t;
      VsfRecord* grade = st->Allocate(0x7101, 1, false);
      grade->End1() = store::MakePoint(0, M(y), M(100));
      grade->End2() = store::MakePoint(M(1000), M(y), M(101));
      VsfRecord* track = st->Allocate(0x4001, 1, false);
      track->End1() = store::MakePoint(0, M(y), M(100));
      track->End2() = store::MakePoint(M(1000), M(y), M(101));
      track->Control1() = store::MakePoint(M(333), M(y), M(100));
      track->Control2() = store::MakePoint(M(667), M(y), M(101));
      track->length = M(1000);
      track->nameLink = store::IdOfRecord(grade);
      VsfRecord* prev = nullptr;
      for (int i = 0; i < kPolesPerTrack; ++i) {
        VsfRecord* p = st->Allocate(0x8080, 1, false);
        // Poles stand every 10 m from x = 5 to x = 995, offset 3 m in y from their track.
        p->Control1() = store::MakePoint(M(5 + 10.0 * i), M(y - 3), 0);
        p->nameLink = store::IdOfRecord(track);
        p->value = 1;
        // The values run from 5000 to 7183 in steps of 37 and start again at pole 60, which gives
        // the statistics a spread of heights.
        p->SetU16At(82, uint16_t(5000 + 37 * (i % 60)));
        p->word84 = store::IdOfRecord(pole);
        if (prev) {
          prev->end2Link = store::IdOfRecord(p);
          // The back link sets the low bit because it meets end 2 of the previous pole; the
          // forward link meets end 1 and leaves it clear.
          p->end1Link = store::IdOfRecord(prev) | 1u;
        }
        // Reshaping comes after the point, track, file and back link are filled in. The forward
        // link is added only when the next pole is made.
        store::ReshapeObject(p, 0);
        prev = p;
      }
      VsfRecord* g = st->Allocate(0xA900, 1, false);
      g->Control1() = store::MakePoint(M(503), M(y - 12), M(100));
      g->angle = float(std::numbers::pi);
      g->SetF32At(100, 24.0f);
      for (int k = 1; k <= kDroppersPerGantry; ++k) {
        VsfRecord* d = st->Allocate(0x8080, 1, false);
        // Droppers lie 0.4 m along the track from the gantry and 2.1 m apart across it: k = 1 is
        // at y - 9.9 and k = 10 at y + 9.
        d->Control1() = store::MakePoint(M(503.4), M(y - 12 + 2.1 * k), 0);
        d->nameLink = store::IdOfRecord(track);
        d->value = 1;
        d->word84 = store::IdOfRecord(dropper);
        store::ReshapeObject(d, 0);
      }
    }
    // The tracks and their equipment take 200 x 113 = 22 600 records, and loose points fill the
    // rest. The count is read after allocation, so at 123456 the point lies at x = 456 m, y = 123
    // m.
    while (st->SlotCount() < kSlots) {
      VsfRecord* p = st->Allocate(0x1000, 1, false);
      p->Control1() = store::MakePoint(M(st->SlotCount() % 1000), M(st->SlotCount() / 1000), M(100));
    }
    return st;
  }();
  // Repeated on every call, since the initialiser runs only once.
  store::CurrentStore = s;
  return *s;
}

void BM_BarePoleScan(benchmark::State& state) {
  store::BinManager& s = Store();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      const VsfRecord* r = s.SlotAt(n);
      // Empty slots are skipped, and the mask lets through layers 0x80 to 0x8F whatever their low
      // digit.
      if (r->count < 1 || (r->Layer() & 0xF0) != 0x80) continue;
      // The first term is widened to 64 bits so that the whole sum is computed in that width.
      sum += int64_t(r->end1Link.Get()) + r->end2Link.Get() + r->nameLink.Get() + r->points[1].z.Get() +
             r->points[0].z.Get();
    }
    benchmark::DoNotOptimize(sum);
  }
}

void BM_CorrectDroppers(benchmark::State& state) {
  store::BinManager& s = Store();
  int corrected = 0;
  // This counter adds up over all iterations, so it depends on how many are run; BM_GlueDroppers
  // reports its last iteration alone.
  for (auto _ : state) corrected += editor::CorrectDroppers(s).brackets;
  state.counters["corrected"] = double(corrected);
}

void BM_GlueDroppers(benchmark::State& state) {
  store::BinManager& s = Store();
  int tried = 0;
  for (auto _ : state) tried = editor::GlueDroppers(s, {});
  state.counters["droppers"] = double(tried);
}

void BM_WireStatistics(benchmark::State& state) {
  store::BinManager& s = Store();
  size_t bytes = 0;
  // Both the classification and the building of the text are timed; only the text's length is
  // kept.
  for (auto _ : state) bytes = editor::WireStatisticsText(editor::WireHeightClasses(s)).size();
  state.counters["bytes"] = double(bytes);
}

}  // namespace

BENCHMARK(BM_BarePoleScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrectDroppers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlueDroppers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WireStatistics)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
