// The NMT-100 import near tracks: 1 000 000 grid points (100 m apart over 100 km by 100 km) in
// the 500 m mode, over a store of 10 000 track segments (ten rows of 100 m straights, 10 km
// apart) and 20 000 loose points of layer 0x10, beside a yardstick that reads the same lines and
// allocates as many records as the import makes, checking nothing. Counters give the records
// made and the growth of the peak memory over the first import beside the records' own size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "BenchSupport.h"
#include "gis/Terrainpoints.h"
#include "platform/Numbers.h"
#include "store/Binman.h"

namespace {

using bench_support::BenchDir;

constexpr int kGrid = 1000;         // points per side, 100 m apart
constexpr int kRows = 10;           // track rows
constexpr int kSegments = 1000;     // 100 m straights per row
constexpr int kLoose = 20000;       // loose points
constexpr double kEast = 400000, kNorth = 400000;
const gis::MapRect kScreen{-2.1e9, -2.1e9, 2.1e9, 2.1e9};

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Column(double v) {
  std::string t = plat::FormatFloat("0.00", v);
  return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t;
}

const std::filesystem::path& NmtFile() {
  static const std::filesystem::path file = [] {
    std::filesystem::path f = BenchDir() / "nmt.txt";
    std::ofstream out(f, std::ios::binary);
    std::string line;
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) {
        line = Column(kEast + 100.0 * i) + " " + Column(kNorth + 100.0 * j) + " " + Column(200 + (i + j) % 50) + "\r\n";
        out << line;
      }
    return f;
  }();
  return file;
}

// The store: tracks with their control points at the thirds, loose points scattered over the
// area on a fixed sequence (a few of them on grid points).
std::unique_ptr<store::BinManager> MakeStore() {
  auto s = std::make_unique<store::BinManager>(kRows * kSegments + kLoose + 16);
  s->Allocate(0x2000, 1, false);
  s->Header()->SetOriginKm(int(kEast / 1000), int(kNorth / 1000));
  std::memcpy(s->Header()->coordinateSystem, "PUWG1992", 8);
  for (int r = 0; r < kRows; ++r)
    for (int k = 0; k < kSegments; ++k) {
      store::VsfRecord* t = s->Allocate(0x4001, 1, false);
      const int32_t y = (5000 + 10000 * r) * 8192, x0 = 100 * k * 8192;
      t->End1() = store::MakePoint(x0, y), t->End2() = store::MakePoint(x0 + 100 * 8192, y);
      t->Control1() = store::MakePoint(x0 + 33 * 8192, y), t->Control2() = store::MakePoint(x0 + 67 * 8192, y);
    }
  uint32_t seed = 12345;
  for (int n = 0; n < kLoose; ++n) {
    seed = seed * 1664525u + 1013904223u;
    const int32_t x = int32_t(seed % 100000u) * 8192;
    seed = seed * 1664525u + 1013904223u;
    const int32_t y = int32_t(seed % 100000u) * 8192;
    s->Allocate(0x1000, 1, false)->Control1() = store::MakePoint(x, y);
  }
  return s;
}

int64_t gAdded = 0;

void BM_NmtImportTracks(benchmark::State& state) {
  NmtFile();
  long growthKb = -1;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = MakeStore();
    const long before = PeakKb();
    state.ResumeTiming();
    const gis::ImportCounts c = gis::ImportNmtPoints(*s, NmtFile(), gis::NmtMode::NearTracks, kScreen);
    state.PauseTiming();
    if (growthKb < 0) growthKb = PeakKb() - before;
    gAdded = c.added;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["added"] = double(gAdded);
  state.counters["new_records_MB"] = double(gAdded) * 128 / 1048576.0;
  state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
}
BENCHMARK(BM_NmtImportTracks)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same lines read with the standard library, one record made for each point the import
// makes (the first gAdded lines), nothing checked.
void BM_Yardstick_ReadAllocate(benchmark::State& state) {
  NmtFile();
  if (gAdded == 0) {
    auto s = MakeStore();
    gAdded = gis::ImportNmtPoints(*s, NmtFile(), gis::NmtMode::NearTracks, kScreen).added;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto s = MakeStore();
    state.ResumeTiming();
    std::ifstream in(NmtFile(), std::ios::binary);
    std::string line;
    int64_t made = 0;
    while (std::getline(in, line)) {
      if (made >= gAdded) continue;
      double e = 0, n = 0, h = 0;
      std::from_chars(line.data(), line.data() + 9, e);
      std::from_chars(line.data() + 10, line.data() + 19, n);
      std::from_chars(line.data() + 20, line.data() + 29, h);
      store::VsfRecord* r = s->Allocate(0x1100, 1, false);
      r->Control1() = store::MakePoint(int32_t((e - kEast) * 8192), int32_t((n - kNorth) * 8192), int32_t(h * 8192));
      ++made;
    }
    benchmark::DoNotOptimize(made);
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Yardstick_ReadAllocate)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RatioMain(
      argc, argv, {{"NMT import near tracks/read and allocate", "BM_NmtImportTracks", "BM_Yardstick_ReadAllocate", "<= 3 x"}});
}
