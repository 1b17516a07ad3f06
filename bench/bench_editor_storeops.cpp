// The group memory and the whole-store clean-ups over a large store, each beside a plain loop over
// the same records: adding remembered objects back, folding the poles of duplicate pole models
// and setting textures from a position list of 100 000 lines beside one loop that reads each
// record's count, kind, links and points; remembering the objects by the group's tracks beside a
// loop that copies the same slots into a new array, with the peak memory growth of the remember
// told against the store's size (counter "peak_x_store").
//
// The store is generated once: 1 000 000 records, of which 200 000 named tracks marked as the
// group, 100 000 objects standing by them (50 000 poles on 1 000 pole models of 500 names, 50 000
// point objects without texture), and 699 000 terrain points. Every run starts from the generated
// bytes, put back outside the timing, so that each operation and its yardstick meet the store in
// the same state (freshly loaded). Each benchmark is repeated and reported by its median.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "editor/Groupmemory.h"
#include "editor/Storeops.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

using store::VsfRecord;

constexpr int kRecords = 1000000;
constexpr int kTracks = 200000, kPoles = 50000, kPointObjects = 50000, kPoleModels = 1000;
constexpr int kTerrain = kRecords - kTracks - kPoles - kPointObjects - kPoleModels;
constexpr int32_t kMetre = 8192;

struct Generated {
  std::unique_ptr<store::BinManager> store;
  std::string file;       // the store as saved, put back by loading it
  std::string textures;   // "inctex.txt": 100 000 lines, half of them for no object
  editor::GroupMemory memory;  // the objects remembered from the generated store
  int64_t storeBytes = 0;
};

Generated& Make() {
  static Generated g = [] {
    Generated out;
    out.store = std::make_unique<store::BinManager>(kRecords + 600);
    store::BinManager& s = *out.store;
    store::CurrentStore = &s;
    std::vector<uint32_t> models;
    for (int i = 0; i < kPoleModels; ++i) {
      VsfRecord* m = s.Allocate(0x2080, 1, false);
      store::SetRecordText(m, "trakcja/slup-" + std::to_string(i % 500) + ".inc");
      if (!models.empty()) {
        s.RecordAt(models.back())->end2Link = store::IdOfRecord(m);
        m->end1Link = models.back();
      }
      models.push_back(store::IdOfRecord(m));
    }
    // Tracks 20 m long in rows 10 m apart; every fourth carries a pole and a point object beside it.
    std::vector<uint32_t> tracks;
    for (int i = 0; i < kTracks; ++i) {
      const int32_t x = (i % 1000) * 20 * kMetre, y = (i / 1000) * 10 * kMetre;
      VsfRecord* t = s.Allocate(0x4001, 1, false);
      t->End1() = store::MakePoint(x, y);
      t->Control1() = store::MakePoint(x + 5 * kMetre, y);
      t->Control2() = store::MakePoint(x + 15 * kMetre, y);
      t->End2() = store::MakePoint(x + 20 * kMetre, y);
      t->length = 20 * kMetre;
      store::SetCurveText(t, "t" + std::to_string(i));
      store::SetRecordMark(t, 2);
      tracks.push_back(store::IdOfRecord(t));
    }
    for (int i = 0; i < kPoles; ++i) {
      VsfRecord* t = s.RecordAt(tracks[size_t(i) * 4]);
      VsfRecord* p = s.Allocate(0x8080, 1, false);
      p->nameLink = store::IdOfRecord(t);
      p->Control1() = store::MakePoint(t->End1().x + 5 * kMetre, t->End1().y + 3 * kMetre);
      p->word84 = models[size_t(i) % models.size()];
      p->value = 1;
    }
    for (int i = 0; i < kPointObjects; ++i) {
      VsfRecord* t = s.RecordAt(tracks[size_t(i) * 4 + 2]);
      VsfRecord* o = s.Allocate(0xA080, 1, false);
      o->nameLink = store::IdOfRecord(t);
      o->Control1() = store::MakePoint(t->End1().x + 10 * kMetre, t->End1().y + 4 * kMetre);
      const int32_t x = o->Control1().x, y = o->Control1().y;
      out.textures += editor::TextureKey(x, y) + "=tekstury/dom" + std::to_string(i % 100) + "\r\n";
      out.textures += editor::TextureKey(x, y + 5 * kMetre) + "=tekstury/nic\r\n";
    }
    for (int i = 0; i < kTerrain; ++i) {
      VsfRecord* p = s.Allocate(0x1000, 1, false);
      p->Control1() = store::MakePoint((i % 4000) * 5 * kMetre, (i / 4000) * 5 * kMetre, 100 * kMetre);
    }
    out.storeBytes = int64_t(s.SlotCount()) * store::kSlotBytes;
    const auto file = bench_support::BenchDir() / "storeops.vsf";
    s.SaveToFile(file);
    std::ifstream in(file, std::ios::binary);
    out.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    out.memory.RememberObjects(s);
    return out;
  }();
  store::CurrentStore = g.store.get();
  return g;
}

void PutBack(Generated& g) {
  g.store->LoadFromBytes(g.file.data(), g.file.size());
  store::CurrentStore = g.store.get();
}

// Resident set and its peak since the last reset, in bytes (Linux).
int64_t StatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stoll(line.substr(key.size())) * 1024;
  return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

int64_t PlainLoop(const store::BinManager& s) {
  int64_t sum = 0;
  for (int n = 1; n < s.SlotCount(); ++n) {
    const VsfRecord* r = s.SlotAt(n);
    if (r->count < 1) continue;
    sum += r->kind.Get() + r->nameLink + r->end1Link + r->end2Link + r->baseLink + r->word84 + r->word88;
    for (const store::StorePoint& p : r->points) sum += p.x + p.y + p.z;
  }
  return sum;
}

// The loop changes nothing, but the store is put back before every run all the same: the others
// meet a store just copied back, and so does it.
void BM_Yardstick_PlainLoop(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
    benchmark::DoNotOptimize(PlainLoop(*g.store));
  }
}

void BM_AddRemembered(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
    editor::ToolOutcome o = g.memory.AddObjects(*g.store);
    benchmark::DoNotOptimize(o);
    if (o.Refused()) state.SkipWithError(o.refusal.c_str());
  }
}

void BM_DuplicatePoleModels(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
    editor::ToolOutcome o = editor::FoldDuplicatePoleModels(*g.store);
    benchmark::DoNotOptimize(o);
  }
}

void BM_TexturesFromList(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    state.PauseTiming();
    PutBack(g);
    state.ResumeTiming();
    std::string leftover;
    editor::ToolOutcome o = editor::TexturesFromList(*g.store, g.textures, &leftover);
    benchmark::DoNotOptimize(o);
    benchmark::DoNotOptimize(leftover);
  }
}

// The same slots copied by a loop into a new array, as the memory takes them.
void BM_Yardstick_PlainCopy(benchmark::State& state) {
  Generated& g = Make();
  for (auto _ : state) {
    const store::BinManager& s = *g.store;
    std::vector<VsfRecord> copy(size_t(s.SlotCount()));
    for (int n = 0; n < s.SlotCount(); ++n) std::memcpy(&copy[size_t(n)], s.SlotAt(n), sizeof(VsfRecord));
    benchmark::DoNotOptimize(copy.data());
  }
}

void BM_RememberObjects(benchmark::State& state) {
  Generated& g = Make();
  double peak = 0;
  for (auto _ : state) {
    // A memory of its own, empty like the editor's before its first remember.
    state.PauseTiming();
    auto memory = std::make_unique<editor::GroupMemory>();
    const int64_t before = StatusBytes("VmRSS");
    ResetPeak();
    state.ResumeTiming();
    editor::ToolOutcome o = memory->RememberObjects(*g.store);
    benchmark::DoNotOptimize(o);
    state.PauseTiming();
    const int64_t grown = StatusBytes("VmHWM") - before;
    if (double(grown) / double(g.storeBytes) > peak) peak = double(grown) / double(g.storeBytes);
    memory.reset();
    state.ResumeTiming();
  }
  state.counters["peak_x_store"] = peak;
}

}  // namespace

#define VARNOLET_MEDIAN(b) BENCHMARK(b)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
// Those that change the store put it back before every run (a load of 128 MB outside the
// timing): a few runs each.
#define VARNOLET_MEDIAN_FEW(b) VARNOLET_MEDIAN(b)->Iterations(3)
VARNOLET_MEDIAN_FEW(BM_Yardstick_PlainLoop);
VARNOLET_MEDIAN_FEW(BM_AddRemembered);
VARNOLET_MEDIAN_FEW(BM_DuplicatePoleModels);
VARNOLET_MEDIAN_FEW(BM_TexturesFromList);
VARNOLET_MEDIAN(BM_Yardstick_PlainCopy);
VARNOLET_MEDIAN_FEW(BM_RememberObjects);

BENCHMARK_MAIN();
