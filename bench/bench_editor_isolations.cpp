// The isolated sections over a store of 1 000 000 records: 100 000 named tracks, 20 000 turnouts
// "KO_<n>" each between two of them, 5 000 isolation records "KO_Iz<n>" (the first turnouts'),
// and plain unnamed tracks for the rest; beside a plain yardstick over the same records:
//   BM_MakeSwitchIsolations: "Zrób odcinki izolowane przy rozjazdach" (after its first run every
//     turnout is linked already: the steady state a user re-running it meets);
//   BM_IsolationCentres: "Policz współrzędne izolacji";
//   BM_SendGroup: "Prześlij współrzędne odcinków w grupie do SCN" with 5 000 of the named tracks
//     in the group and a loaded text scenery holding a track for each named one;
//   BM_Yardstick_PlainLoop: one loop over the slots reading each record's count, kind, name link
//     and points.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "editor/Isolations.h"
#include "editor/Sceneryexchange.h"
#include "platform/FileIo.h"
#include "scenery/Symclass.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kRecords = 1'000'000;
constexpr int kNamed = 100'000;
constexpr int kTurnouts = 20'000;
constexpr int kIsolations = 5'000;
constexpr int32_t kMetre = 8192;
constexpr int kGrouped = 5'000;

// The named tracks, in the order made.
std::vector<store::VsfRecord*> namedTracks;

store::BinManager& IsoStore() {
  static store::BinManager* s = [] {
    auto* m = new store::BinManager;
    store::CurrentStoreScope keep;
    store::CurrentStore = m;
    for (int i = 0; i < kIsolations; ++i) {
      store::VsfRecord* r = m->Allocate(0x2F40, 1, false);
      store::SetObjectText(r, "KO_Iz" + std::to_string(i + 1));
    }
    store::VsfRecord* before = nullptr;
    int named = 0;
    for (int i = 0; i < kRecords - kIsolations; ++i) {
      const bool turnout = i % 5 == 2 && i / 5 < kTurnouts;
      store::VsfRecord* r = m->Allocate(turnout ? 0x4011 : 0x4001, turnout ? 2 : 1, false);
      if (turnout) r[1].kind = 0x401A;
      const int32_t x = (i % 1000) * 20 * kMetre, y = (i / 1000) * 10 * kMetre;
      r->End1() = store::MakePoint(x, y);
      r->Control1() = store::MakePoint(x + 7 * kMetre, y);
      r->Control2() = store::MakePoint(x + 13 * kMetre, y);
      r->End2() = store::MakePoint(x + 20 * kMetre, y);
      r->length = 20 * kMetre;
      if (turnout)
        store::SetCurveText(r, "KO_" + std::to_string(i / 5 + 1));
      else if (named < kNamed) {
        store::SetCurveText(r, "t" + std::to_string(named++));
        namedTracks.push_back(r);
      }
      // Each record's end 1 meets the end 2 of the one before.
      if (before) {
        r->end1Link = store::IdOfRecord(before) | 1;
        before->end2Link = store::IdOfRecord(r);
      }
      before = r;
    }
    return m;
  }();
  return *s;
}

void BM_MakeSwitchIsolations(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  store::CurrentStoreScope keep;
  store::CurrentStore = &s;
  for (auto _ : state) benchmark::DoNotOptimize(editor::MakeSwitchIsolations());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_IsolationCentres(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  store::CurrentStoreScope keep;
  store::CurrentStore = &s;
  editor::MakeSwitchIsolations();  // the sections hold their turnouts and neighbours
  for (auto _ : state) editor::IsolationCentres();
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// A text track for every named store track, where the store has it.
SymScenery& TextOfTracks() {
  static std::unique_ptr<SymScenery> scenery = [] {
    store::BinManager& s = IsoStore();
    store::CurrentStoreScope keep;
    store::CurrentStore = &s;
    std::string text;
    text.reserve(size_t(kNamed) * 120);
    auto metres = [](int32_t units) { return std::to_string(units / kMetre); };
    for (store::VsfRecord* r : namedTracks) {
      text += "node -1 0 " + store::GetObjectName(r) + " track normal 0 1.435 0.25 20 25 1 flat novis\r\n";
      text += metres(-r->End1().x) + " 0 " + metres(r->End1().y) + " 0 0 0 0 0 0 0 ";
      text += metres(-r->End2().x) + " 0 " + metres(r->End2().y) + " 0 0 endtrack\r\n";
    }
    InstallStatementParser();
    const std::filesystem::path root = bench_support::BenchDir() / "isolations";
    std::filesystem::create_directories(root / "scenery");
    plat::WriteFileAtomic(root / "scenery" / "tory.scn", text);
    std::filesystem::current_path(root);
    auto made = std::make_unique<SymScenery>(nullptr, "scenery\\tory.scn");
    CurrentScenery = made.get();
    made->Load(true);
    return made;
  }();
  CurrentScenery = scenery.get();
  return *scenery;
}

void BM_SendGroup(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  SymScenery& scenery = TextOfTracks();
  store::CurrentStoreScope keep;
  store::CurrentStore = &s;
  editor::SetSceneOffsets(scenery, 0, 0);
  // Marks left by the other benchmarks are no group.
  s.EachCountedSlot([](store::VsfRecord* r) { store::SetRecordMark(r, 0); });
  int sent = 0;
  for (auto _ : state) {
    // The group again (the send clears its marks): every 20th named track.
    for (size_t i = 0; i < namedTracks.size(); i += namedTracks.size() / kGrouped)
      store::SetRecordMark(namedTracks[i], 2);
    sent = editor::SendGroup(scenery);
  }
  if (sent != kGrouped) state.SkipWithError("not every grouped track was sent");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Yardstick_PlainLoop(benchmark::State& state) {
  store::BinManager& s = IsoStore();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      const store::VsfRecord* r = s.SlotAt(n);
      if (r->count < 1) continue;
      sum += r->kind.Get() + r->nameLink.Get() + r->points[0].x + r->points[0].y + r->points[3].x + r->points[3].y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_MakeSwitchIsolations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IsolationCentres)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
