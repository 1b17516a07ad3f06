// The error checker's kind-filtered categories over a generated store (200 000 slots of tracks,
// gradelines, cross sections, signals, fouling points and poles, one record in ten faulty),
// lines kept in the checker's model, beside 13 bare passes that read each slot's count and
// layer (the least any 13 scans must do); and the two checks that compare objects with every
// track beside a bare loop of the same pairs' distances.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "editor/Errorcheck.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"

namespace {

constexpr int kSlots = 200000;
// The categories served by the kind-filtered checks.
constexpr int kKindFilteredCodes[] = {1004, 2002, 2004, 3000, 3001, 3002, 3005,
                                      3901, 3902, 3905, 4000, 4002, 4005};

// Point n of a line: runs of 1000 points 20 m apart in x, rows 100 m apart in y; `row` moves
// gradelines and placed objects off the tracks.
store::StorePoint At(int n, double row) {
  return store::MakePoint((n % 1000) * 20 * 8192, (n / 1000) * 100 * 8192 + int32_t(row * 8192), 0);
}

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 16);
    store::VsfRecord* signalFile = m->Allocate(0x2090, 1, false);
    store::SetRecordText(signalFile, "sem");
    store::VsfRecord* foulingFile = m->Allocate(0x20A5, 1, false);
    store::SetRecordText(foulingFile, "ukres");
    store::VsfRecord *track = nullptr, *grade = nullptr, *pole = nullptr;
    int tracks = 0, grades = 0;
    for (int i = 3; i < kSlots; ++i) {
      const int k = i % 10;
      const bool faulty = (i / 10) % 10 == 0;
      const uint16_t kind = k < 4    ? (faulty && k == 0 ? 0x4000 : 0x4001)
                            : k == 4 ? 0x7101
                            : k == 5 ? 0x7280
                            : k == 6 ? 0x9000
                            : k == 7 ? 0xA500
                                     : 0x8000;
      store::VsfRecord* r = m->Allocate(kind, 1, false);
      const uint32_t id = store::IdOfRecord(r);
      if (k < 5) {
        int& n = k < 4 ? tracks : grades;
        const double row = k < 4 ? 0 : 50;
        r->End1() = r->Control1() = At(n, row);
        r->End2() = r->Control2() = At(n + 1, row);
        store::VsfRecord*& prev = k < 4 ? track : grade;
        // A chain ends with its row; a faulty record is not linked back to.
        if (prev && (n + 1) % 1000 != 0) {
          r->end1Link = store::IdOfRecord(prev) + 1;
          if (!faulty) prev->end2Link = id;
        }
        prev = (n + 1) % 1000 ? r : nullptr;
        ++n;
      } else if (k == 5) {
        r->Control1() = At(grades, 52);
        if (grade) r->nameLink = store::IdOfRecord(grade);
      } else {
        // Beside the last track; a faulty one three segments further on.
        r->Control1() = At(tracks + (faulty ? 3 : 0), k == 8 ? -3 : 3);
        r->Control1().x -= 10 * 8192;
        if (track && !(faulty && k == 8)) r->nameLink = store::IdOfRecord(track);
        if (k == 6) r->word84 = store::IdOfRecord(faulty ? foulingFile : signalFile);
        if (k == 7 && !faulty) r->word84 = store::IdOfRecord(foulingFile);
        if (k >= 8) {
          if (pole) {
            r->end1Link = store::IdOfRecord(pole) + 1;
            if (!faulty) pole->end2Link = id;
          }
          pole = r;
        }
      }
    }
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

void BM_KindFilteredRun(benchmark::State& state) {
  Generated();
  const auto& table = editor::ErrorCategories();
  size_t lines = 0;
  for (auto _ : state) {
    std::vector<bool> ticked(table.size(), false);
    for (size_t i = 0; i < table.size(); ++i)
      for (int code : kKindFilteredCodes)
        if (table[i].code == code) ticked[i] = true;
    editor::ErrorChecker checker;
    benchmark::DoNotOptimize(checker.Run(ticked));
    lines = checker.lines.size();
  }
  state.counters["lines"] = double(lines);
}
BENCHMARK(BM_KindFilteredRun)->Unit(benchmark::kMillisecond);

// Yardstick: 13 passes over every slot reading its count and layer.
void BM_BareScans(benchmark::State& state) {
  store::BinManager& s = Generated();
  for (auto _ : state) {
    uint64_t seen = 0;
    for (int pass = 0; pass < 13; ++pass) {
      const uint8_t layer = uint8_t(0x40 + pass);
      for (int j = 1; j < s.SlotCount(); ++j) {
        const store::VsfRecord* r = s.SlotAt(j);
        if (r->count >= 1 && r->Layer() == layer) ++seen;
      }
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_BareScans)->Unit(benchmark::kMillisecond);

// The laborious pair checks: 2 000 turnouts with drives and 2 000 posts among 100 000 track
// slots spread over 20 x 20 km (200 rows 100 m apart, each a chain of 500 straights of 40 m).
constexpr int kRows = 200, kPerRow = 500, kTurnouts = 2000, kPosts = 2000;

store::BinManager& Pairs() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kRows * kPerRow + 2 * kTurnouts + kPosts + 16);
    auto at = [](double x, double y) { return store::MakePoint(int32_t(x * 8192), int32_t(y * 8192), 0); };
    for (int row = 0; row < kRows; ++row) {
      store::VsfRecord* prev = nullptr;
      for (int i = 0; i < kPerRow; ++i) {
        store::VsfRecord* r = m->Allocate(0x4001, 1, false);
        r->End1() = at(i * 40.0, row * 100.0);
        r->End2() = at(i * 40.0 + 40, row * 100.0);
        r->Control1() = at(i * 40.0 + 13.3, row * 100.0);
        r->Control2() = at(i * 40.0 + 26.7, row * 100.0);
        r->length = 40 * 8192;
        if (prev) {
          r->end1Link = store::IdOfRecord(prev) + 1;
          prev->end2Link = store::IdOfRecord(r);
        }
        prev = r;
      }
    }
    store::VsfRecord* drive = m->Allocate(0x2404, 1, false);
    drive->Bytes()[44] = 1;
    drive->SetU16At(48, 2500);
    for (int i = 0; i < kTurnouts; ++i) {
      // A turnout on a siding 4 m beside a row; every tenth one's drive stands by the main track.
      const double x = (i * 97 % kPerRow) * 40.0 + 5, y = (i % kRows) * 100.0 - (i % 10 ? 6 : 3);
      store::VsfRecord* t = m->Allocate(0x4011, 2, false);
      t->End1() = at(x, y), t->Control1() = at(x + 10, y), t->Control2() = at(x + 20, y),
      t->End2() = at(x + 30, y);
      store::VsfRecord* second = store::BranchSlot(t);
      second->SetU32At(108, uint32_t(-5000));
      second->SetU32At(100, store::IdOfRecord(drive));
    }
    for (int i = 0; i < kPosts; ++i) {
      store::VsfRecord* c = m->Allocate(0x7281, 1, false);
      c->Control1() = at((i * 61 % kPerRow) * 40.0 + 20, (i % kRows) * 100.0 + (i % 10 ? 3 : 1.5));
    }
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

void BM_DriveClearance(benchmark::State& state) {
  Pairs();
  int found = 0;
  for (auto _ : state) {
    editor::ErrorChecker checker;
    checker.stopLimit = 1000000000;
    found = checker.RunCode(1113);
  }
  state.counters["faults"] = double(found);
}
BENCHMARK(BM_DriveClearance)->Unit(benchmark::kMillisecond);

void BM_PostCollisions(benchmark::State& state) {
  Pairs();
  int found = 0;
  for (auto _ : state) {
    editor::ErrorChecker checker;
    found = checker.RunCode(2901);
  }
  state.counters["faults"] = double(found);
}
BENCHMARK(BM_PostCollisions)->Unit(benchmark::kMillisecond);

// Yardstick: every turnout against every track slot, the bare 400 m distance test.
void BM_PairDistances(benchmark::State& state) {
  store::BinManager& s = Pairs();
  std::vector<const store::VsfRecord*> turnouts, tracks;
  for (int j = 1; j < s.SlotCount(); ++j) {
    const store::VsfRecord* r = s.SlotAt(j);
    if (r->count < 1) continue;
    if (store::IsTrackSwitch(r)) turnouts.push_back(r);
    if (store::IsTrack(r)) tracks.push_back(r);
  }
  for (auto _ : state) {
    int64_t near = 0;
    for (const store::VsfRecord* t : turnouts)
      for (const store::VsfRecord* k : tracks)
        near += store::PointDistance2D(k->points[store::kControl1], t->points[store::kEnd1]) <= 3276800;
    benchmark::DoNotOptimize(near);
  }
}
BENCHMARK(BM_PairDistances)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
