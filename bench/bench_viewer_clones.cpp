// "Synchr." over 400 000 tracks: a cloned group of 4 000 tracks laid 5 cm beside 4 000 of the
// others (its partners, later in the list), among 392 000 tracks of a grid of lines.
//
// Yardstick in the same run: BM_Yardstick_GridPairs puts the ends of the tracks outside the group
// in a plain hash grid of 1 m squares and pairs each group track's ends with the partners there,
// reading the same tracks and changing nothing. Aim: within 2 times it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Presets.h"

namespace {

constexpr int kTracks = 400000, kGroup = 4000;

std::string TrackLine(int i, double x, double z) {
  char b[256];
  std::snprintf(b, sizeof b,
                "node -1 0 t%d track normal 25 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 %.2f 0 %.2f 0 0 0 0 "
                "0 0 0 %.2f 0 %.2f 0 0 endtrack\n",
                i, x, z, x - 25, z);
  return b;
}

struct CloneScenery {
  SymScenery* scenery = nullptr;
  std::vector<SymTrack*> tracks;
  CloneScenery() {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::string text;
    text.reserve(size_t(kTracks) * 170);
    // The group first, then the rest; the first kGroup of the rest are the partners.
    for (int i = 0; i < kGroup; ++i) text += TrackLine(i, -25.0 * i + 0.05, 0.05);
    for (int i = kGroup; i < kTracks; ++i) {
      const int k = i - kGroup;
      text += TrackLine(i, -25.0 * (k % 4000), 50.0 * (k / 4000));
    }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "clones.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\clones.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    const SymList* list = scenery->List(symtype::Track);
    for (int i = 0; list && i < list->Count(); ++i) tracks.push_back(dynamic_cast<SymTrack*>(list->ObjectAt(i)));
  }
  // The group as it was cloned: the synchronisation moves it onto its partners, so each pass
  // starts from the same offset.
  void Reset() {
    for (int i = 0; i < kGroup && i < int(tracks.size()); ++i) {
      SymTrack* t = tracks[size_t(i)];
      t->SetGroupMark(viewer::kCloneGroupBit);
      t->point1 = SymPoint{-25.0 * i + 0.05, 0, 0.05};
      t->point2 = SymPoint{-25.0 * i - 24.95, 0, 0.05};
    }
  }
};

CloneScenery& Clones() {
  static CloneScenery c;
  return c;
}

void BM_SyncClones(benchmark::State& state) {
  CloneScenery& c = Clones();
  if (int(c.tracks.size()) != state.range(0)) state.SkipWithError("wrong track count");
  for (auto _ : state) {
    state.PauseTiming();
    c.Reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(viewer::SyncClones(*c.scenery).tracks);
  }
}
BENCHMARK(BM_SyncClones)->Arg(kTracks)->Unit(benchmark::kMillisecond);

void BM_Yardstick_GridPairs(benchmark::State& state) {
  CloneScenery& c = Clones();
  for (auto _ : state) {
    state.PauseTiming();
    c.Reset();
    state.ResumeTiming();
    std::unordered_map<uint64_t, std::vector<int32_t>> ends1, ends2;
    auto key = [](double x, double z) {
      return uint64_t(int64_t(std::floor(x))) * 0x9E3779B97F4A7C15ull ^ uint64_t(int64_t(std::floor(z)));
    };
    std::vector<SymTrack*> group;
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      SymTrack* t = c.tracks[i];
      if (t->GroupMark() & viewer::kCloneGroupBit) {
        group.push_back(t);
        continue;
      }
      const SymPoint p1 = t->point1, p2 = t->point2;
      ends1[key(p1.x, p1.z)].push_back(int32_t(i));
      ends2[key(p2.x, p2.z)].push_back(int32_t(i));
    }
    size_t pairs = 0;
    for (SymTrack* a : group) {
      const SymPoint p1 = a->point1, p2 = a->point2;
      for (double dx = -1; dx <= 1; ++dx)
        for (double dz = -1; dz <= 1; ++dz) {
          if (auto it = ends1.find(key(p1.x + dx, p1.z + dz)); it != ends1.end())
            for (int32_t b : it->second) pairs += SymPoint::Distance(p1, c.tracks[size_t(b)]->point1) < 0.2;
          if (auto it = ends2.find(key(p2.x + dx, p2.z + dz)); it != ends2.end())
            for (int32_t b : it->second) pairs += SymPoint::Distance(p2, c.tracks[size_t(b)]->point2) < 0.2;
        }
    }
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(BM_Yardstick_GridPairs)->Arg(kTracks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
