// The signal list of a store of 200 000 slots (a tenth signals, a tenth poles) beside a bare scan
// that reads each slot's count and layer and, for a signal, its track; the nine batch repairs of
// the catenary beside nine bare passes that read each slot's kind and its file record's kind.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/Netrepairs.h"
#include "editor/Signals.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 200000;

struct Fixture {
  // The manager sits on the heap, so handing the fixture out of its builder leaves CurrentStore
  // and doublePole pointing into the same store.
  std::unique_ptr<store::BinManager> bin = std::make_unique<store::BinManager>(kSlots + 16);
  store::VsfRecord* doublePole = nullptr;
};

Fixture& Generated() {
  static Fixture f = [] {
    Fixture m;
    store::CurrentStore = m.bin.get();
    store::VsfRecord* files[4];
    const char* names[4] = {"pkp/sb165-3krk.inc", "pkp/lampa1.inc", "pkp/zwis1d.inc", "pkp/sb165-kotwa.inc"};
    for (int i = 0; i < 4; ++i) {
      files[i] = m.bin->Allocate(0x2080, 1, false);
      store::SetRecordText(files[i], names[i]);
    }
    store::VsfRecord* signalFile = m.bin->Allocate(0x2A90, 1, false);
    store::SetRecordText(signalFile, "pkp/s2.inc");
    store::VsfRecord* track = nullptr;
    store::VsfRecord* previousPole = nullptr;
    // The bound is on slots, not on i, since the file records take slots too. Ten steps give one
    // track, one signal, one pole and seven terrain points, and case 0 comes first so that a track
    // exists before a signal or pole links to it.
    for (int i = 0; m.bin->SlotCount() < kSlots; ++i) {
      // At 8192 units per step x stays within 32 bits: i is below 200 000, so x is below 1 638 400
      // 000.
      const int32_t x = i * 8192;
      switch (i % 10) {
        case 0: {
          track = m.bin->Allocate(0x4001, 1, false);
          track->End1() = store::MakePoint(x, 0, 8192);
          track->End2() = store::MakePoint(x + 10 * 8192, 0, 8192);
          track->Control1() = store::MakePoint(x + 3 * 8192, 0, 8192);
          track->Control2() = store::MakePoint(x + 6 * 8192, 0, 8192);
          store::SetCurveText(track, "tor" + std::to_string(i));
          break;
        }
        case 1: {
          store::VsfRecord* s = m.bin->Allocate(uint16_t(0x90C5), 1, false);
          s->Control1() = store::MakePoint(x, 3 * 8192, 8192);
          s->nameLink = store::IdOfRecord(track);
          s->word84 = store::IdOfRecord(signalFile);
          // The signed value goes into an unsigned 16-bit field as its two's complement, so -780
          // is stored as 64756.
          s->SetU16At(82, uint16_t(int16_t(-780)));
          store::SetCurveText(s, "S" + std::to_string(i));
          break;
        }
        case 2: {
          store::VsfRecord* p = m.bin->Allocate(0x8000, i % 1000 == 2 ? 2 : 1, false);
          // The poles at i = 2, 1002, 2002 and so on have a count of 2; the fixture keeps the last
          // of them for SplitDoublePole.
          if (p->count == 2) m.doublePole = p;
          p->Control1() = store::MakePoint(x, -3 * 8192, 8192);
          // Every other pole (i = 2, 22, 42) gets no track, so the repairs meet both linked and
          // unlinked poles. The file index is 0, 1, 2, 3 for i = 2, 12, 22, 32, so the unlinked
          // ones use files 0 and 2.
          p->nameLink = (i % 20 == 2) ? 0u : store::IdOfRecord(track);
          p->word84 = store::IdOfRecord(files[(i / 10) % 4]);
          p->value = 1;
          if (previousPole) {
            p->end1Link = store::IdOfRecord(previousPole) | 1;
            previousPole->end2Link = store::IdOfRecord(p);
          }
          previousPole = p;
          break;
        }
        default: {
          store::VsfRecord* r = m.bin->Allocate(0x1000, 1, false);  // terrain points
          r->Control1() = store::MakePoint(x, 8192, 8192);
        }
      }
    }
    return m;
  }();
  // Set on each call, not just when the store is built, because the editor functions timed here
  // take no store argument.
  store::CurrentStore = f.bin.get();
  return f;
}

void BM_FillSignalList(benchmark::State& state) {
  // Called for its effect alone: the store is built before the timing starts and made current.
  Generated();
  // The list is filled again and again, as the window fills its list box.
  std::vector<editor::SignalListItem> list;
  for (auto _ : state) {
    editor::FillSignalList(false, list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_FillSignalList)->Unit(benchmark::kMillisecond);

void BM_BareScan(benchmark::State& state) {
  const store::BinManager& s = *Generated().bin;
  for (auto _ : state) {
    size_t n = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      if (r->count < 1 || r->Layer() != 0x90) continue;
      n += store::RecordById(r->nameLink) != nullptr;
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

void BM_ProvisionalRepairs(benchmark::State& state) {
  Fixture& f = Generated();
  for (auto _ : state) {
    editor::ResetPoleTypes();
    editor::FlipWireHeightLock();
    editor::LampsToOwnLayer();
    editor::GantriesToOwnLayers();
    editor::RepairCrossBrackets();
    editor::RepairDoublePoleAnchoring();
    editor::CompleteTrackLinks();
    editor::SplitDoublePole(f.doublePole);
    editor::GentlyGlueDroppers();
    // The double pole is made one record of two slots again, so that the next round has something
    // to split. Nothing else is put back: later rounds meet the other records as the round before
    // left them.
    if (f.doublePole) f.doublePole->count = 2, f.doublePole[1].count = 0;
  }
}
BENCHMARK(BM_ProvisionalRepairs)->Unit(benchmark::kMillisecond);

void BM_BarePasses(benchmark::State& state) {
  const store::BinManager& s = *Generated().bin;
  for (auto _ : state) {
    uint32_t sum = 0;
    // One pass for each of the nine repair calls in BM_ProvisionalRepairs; the two counts must
    // change together for the comparison to hold.
    for (int pass = 0; pass < 9; ++pass)
      for (int i = 1; i < s.SlotCount(); ++i) {
        const store::VsfRecord* r = s.SlotAt(i);
        if (r->count < 1) continue;
        sum += r->kind;
        // Words below 128 are taken as no link and cost no lookup.
        if (const store::VsfRecord* f = r->word84 >= 128 ? store::RecordById(r->word84) : nullptr)
          sum += f->kind;
      }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BarePasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
