// The ATS NG route tile of a large store (100 000 tracks: chains of straights and arcs with a
// turnout every 20 records) beside a plain walk over the same slots that fills one element per
// track from its record, without numbering or links; and the reading of that tile beside reading
// the file and summing its words.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSupport.h"
#include "foreign/AtsNg.h"
#include "platform/FileIo.h"
#include "store/Binman.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

struct BigStore {
  store::BinManager bin;
  fs::path folder = bench_support::BenchDir() / "tile";
  int tracks = 0;

  BigStore() {
    testing_support::StoreBuilder build(bin);
    for (int row = 0; row < 500; ++row) {
      const double y = 300.0 * row;
      double x = 0;
      VsfRecord* last = nullptr;
      for (int block = 0; block < 10; ++block) {
        VsfRecord* t = build.Turnout(1, P(x, y), 0, false);
        if (last) build.Join(last, 1, t, 0);
        x = double(t->End2().x.Get()) / 8192.0;
        last = t;
        ++tracks;
        for (int s = 0; s < 19; ++s) {
          // Every fourth record a shallow arc there and back, so the chain stays on its row.
          VsfRecord* r = s % 4 == 3 ? build.Arc(P(x, y), P(x + 10, y + (s % 8 == 3 ? 0.5 : -0.5)), M(100), s % 8 == 3)
                                    : build.Straight(P(x, y), P(x + 10, y));
          if (s % 4 == 0 && s > 0) r->End1() = last->End2();
          build.Join(last, 1, r, 0);
          last = r;
          x += 10;
          ++tracks;
        }
      }
    }
    fs::create_directories(folder);
    foreign::AtsSector tile;
    tile.BuildFromScene(bin);
    tile.SaveToFolder(folder);
  }
};

BigStore& Big() {
  static BigStore big;
  return big;
}

void BM_BuildTile(benchmark::State& state) {
  BigStore& big = Big();
  for (auto _ : state) {
    foreign::AtsSector tile;
    tile.BuildFromScene(big.bin);
    benchmark::DoNotOptimize(tile.Count());
  }
  state.counters["tracks"] = big.tracks;
}
BENCHMARK(BM_BuildTile)->Unit(benchmark::kMillisecond);

void BM_TileSlotWalk(benchmark::State& state) {
  BigStore& big = Big();
  store::CurrentStoreScope scope;
  store::CurrentStore = &big.bin;
  std::vector<foreign::AtsElement> elements(size_t(big.tracks));
  for (auto _ : state) {
    size_t k = 0;
    for (int n = 1; n < big.bin.SlotCount(); ++n) {
      const VsfRecord* r = big.bin.SlotAt(n);
      if (!r || r->count < 1 || !store::IsTrack(r)) continue;
      foreign::AtsElement& e = elements[k++];
      e.Init(store::IsStraightSegment(r) ? foreign::kAtsStraight : foreign::kAtsArc);
      e.FromRecord(r);
    }
    benchmark::DoNotOptimize(elements.data());
  }
}
BENCHMARK(BM_TileSlotWalk)->Unit(benchmark::kMillisecond);

void BM_LoadTile(benchmark::State& state) {
  BigStore& big = Big();
  const fs::path file = big.folder / foreign::kAtsTileName;
  for (auto _ : state) {
    foreign::AtsSector tile;
    tile.LoadFromFile(file);
    benchmark::DoNotOptimize(tile.Count());
  }
  state.counters["bytes"] = double(fs::file_size(file));
}
BENCHMARK(BM_LoadTile)->Unit(benchmark::kMillisecond);

void BM_ReadWords(benchmark::State& state) {
  BigStore& big = Big();
  const fs::path file = big.folder / foreign::kAtsTileName;
  for (auto _ : state) {
    std::string data;
    plat::ReadWholeFile(file, data);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
      sum += uint32_t(uint8_t(data[i])) | uint32_t(uint8_t(data[i + 1])) << 8 | uint32_t(uint8_t(data[i + 2])) << 16 |
             uint32_t(uint8_t(data[i + 3])) << 24;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReadWords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
