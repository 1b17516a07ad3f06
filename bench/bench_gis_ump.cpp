// The mapping project's polyline import: a generated map text of 20 000 objects of 20 points
// (half railways, half roads; points 50 m apart over a 40 km square) into an empty PUWG store,
// beside a yardstick that reads the same "Data0=" numbers with std::from_chars and projects them
// with LatLonToPuwg, making no records. Counters give the segments made and the growth of the
// peak memory over the first import beside the new records' own size.
//
// The store's records are fresh memory, and the first touch of a page costs what the machine's
// kernel makes it cost (on a virtual machine tens of microseconds a page, more than the whole
// import's reading). The program keeps the memory a freed store gave back, as the editor does
// after its first store, so the timed imports measure the import; the first, cold import is
// timed apart ("cold_first_ms") and gives the peak growth.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "common/Puwg.h"
#include "gis/Umpimport.h"
#include "platform/Ini.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"

namespace {

using bench_support::BenchDir;

constexpr int kObjects = 20000;
constexpr int kPoints = 20;
constexpr double kEast = 600000, kNorth = 400000;  // the store's origin

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

const std::filesystem::path& MapFile() {
  static const std::filesystem::path file = [] {
    std::filesystem::path f = BenchDir() / "mapa.txt";
    std::ofstream out(f, std::ios::binary);
    uint32_t seed = 4711;
    std::string text;
    for (int o = 0; o < kObjects; ++o) {
      seed = seed * 1664525u + 1013904223u;
      double e = kEast + 5000 + double(seed % 40000u);
      seed = seed * 1664525u + 1013904223u;
      double n = kNorth + 5000 + double(seed % 40000u);
      const bool railway = o % 2 == 0;
      text = "[POLYLINE]\r\nType=" + std::string(railway ? "0x14" : "0x1") + "\r\nLabel=" +
             (railway ? std::string() : "Droga " + std::to_string(o)) + "\r\nData0=";
      for (int p = 0; p < kPoints; ++p) {
        MapPoint m{e, n};
        PuwgToLatLon(m);
        text += (p ? ",(" : "(") + plat::FormatFloat("0.0000000", m.y) + "," + plat::FormatFloat("0.0000000", m.x) + ")";
        e += 40 + (o % 7), n += 30 - (p % 5);
      }
      text += "\r\nEndLevel=4\r\n[END]\r\n\r\n";
      out << text;
    }
    std::ofstream ini(BenchDir() / "UMP.INI", std::ios::binary);
    ini << "[POLYLINE.Type=0x14]\r\ntracktype=rail\r\ntrackcode=0x40\r\ntex1=szyna\r\ntex2=podsypka\r\nvelocity=100\r\n"
           "[POLYLINE.Type=0x1]\r\ntracktype=road\r\ntrackcode=0x50\r\nwidth=7\r\ntex1=asfalt\r\ntex2=pobocze\r\n";
    return f;
  }();
  return file;
}

std::unique_ptr<store::BinManager> EmptyStore() {
  auto s = std::make_unique<store::BinManager>();
  s->Allocate(0x2000, 1, false);
  s->Header()->SetOriginKm(int(kEast / 1000), int(kNorth / 1000));
  std::memcpy(s->Header()->coordinateSystem, "PUWG1992", 8);
  store::CurrentStore = nullptr;
  return s;
}

int64_t gSegments = 0;

[[maybe_unused]] const bool kKeepFreedMemory = [] {
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  return true;
}();

void BM_UmpImport(benchmark::State& state) {
  MapFile();
  long growthKb = 0;
  double coldMs = 0;
  {
    auto s = EmptyStore();
    plat::IniFile ini(BenchDir() / "UMP.INI");
    const long before = PeakKb();
    const auto t0 = std::chrono::steady_clock::now();
    gis::ImportUmpPolylines(*s, MapFile(), ini, {});
    coldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    growthKb = PeakKb() - before;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto s = EmptyStore();
    plat::IniFile ini(BenchDir() / "UMP.INI");
    state.ResumeTiming();
    const gis::UmpImportResult r = gis::ImportUmpPolylines(*s, MapFile(), ini, {});
    state.PauseTiming();
    if (!r.imported) state.SkipWithError(r.error.c_str());
    gSegments = r.segments;
    s.reset();
    state.ResumeTiming();
  }
  state.counters["cold_first_ms"] = coldMs;
  state.counters["segments"] = double(gSegments);
  state.counters["new_records_MB"] = double(gSegments + 4) * 128 / 1048576.0;
  state.counters["peak_growth_MB"] = double(growthKb) / 1024.0;
}
BENCHMARK(BM_UmpImport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same lines read with the standard library; every "Data0=" pair read with std::from_chars
// and projected; no store.
void BM_Yardstick_ParseProject(benchmark::State& state) {
  MapFile();
  for (auto _ : state) {
    std::ifstream in(MapFile(), std::ios::binary);
    std::string line;
    double sum = 0;
    while (std::getline(in, line)) {
      if (line.compare(0, 6, "Data0=") != 0) continue;
      const char* p = line.data() + 6;
      const char* end = line.data() + line.size();
      while (p < end && *p == '(') {
        double lat = 0, lon = 0;
        p = std::from_chars(p + 1, end, lat).ptr + 1;
        p = std::from_chars(p, end, lon).ptr + 2;
        MapPoint m{lon, lat};
        LatLonToPuwg(m);
        sum += m.x + m.y;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Yardstick_ParseProject)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
