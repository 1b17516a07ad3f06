// "Generuj teren" over an NMT-100 grid of 1000 x 1000 points (100 m apart, a million lines) into
// w.ini and teren2.scm in a scratch folder removed after each run, beside a yardstick that reads
// the same columns with std::from_chars and writes as many vertex lines (three numbers by
// std::to_chars and a tail) through the same file writer. Counters give the nodes written and
// the growth of the peak memory over the first run, per point.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "BenchSupport.h"
#include "gis/Nmtterrain.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"

namespace {

using bench_support::BenchDir;

constexpr int kGrid = 1000;
constexpr double kEast = 400000, kNorth = 400000;

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Column(double v) {
  std::string t = plat::FormatFloat("0.00", v);
  return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t;
}

const std::filesystem::path& GridFile() {
  static const std::filesystem::path file = [] {
    std::filesystem::path f = BenchDir() / "grid.txt";
    std::ofstream out(f, std::ios::binary);
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i)
        out << Column(kEast + 100.0 * i) + " " + Column(kNorth + 100.0 * j) + " " +
                   Column(200 + ((i * 7 + j * 13) % 50) * 0.25) + "\r\n";
    return f;
  }();
  return file;
}

std::filesystem::path FreshFolder() {
  const std::filesystem::path dir = BenchDir() / "run";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  return dir;
}

int64_t gTriangles = 0;

void BM_NmtTerrain(benchmark::State& state) {
  GridFile();
  long growthKb = -1;
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path dir = FreshFolder();
    const long before = PeakKb();
    state.ResumeTiming();
    const gis::NmtTerrainResult r = gis::WriteNmtTerrain(GridFile(), kEast, kNorth, dir / "w.ini", dir / "teren2.scm");
    state.PauseTiming();
    if (growthKb < 0) growthKb = PeakKb() - before;
    if (!r.written) state.SkipWithError(r.error.c_str());
    gTriangles = r.triangles;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.ResumeTiming();
  }
  state.counters["triangles"] = double(gTriangles);
  state.counters["peak_growth_bytes_per_point"] = double(growthKb) * 1024 / (double(kGrid) * kGrid);
}
BENCHMARK(BM_NmtTerrain)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same lines read, the same index lines and as many vertex lines written, nothing looked up.
void BM_Yardstick_ReadFormat(benchmark::State& state) {
  GridFile();
  if (gTriangles == 0) {
    const std::filesystem::path dir = FreshFolder();
    gTriangles = gis::WriteNmtTerrain(GridFile(), kEast, kNorth, dir / "w.ini", dir / "teren2.scm").triangles;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path dir = FreshFolder();
    state.ResumeTiming();
    std::ifstream in(GridFile(), std::ios::binary);
    plat::AtomicFileWriter index(dir / "w.ini"), terrain(dir / "teren2.scm");
    std::string line, out;
    char digits[32];
    auto put = [&](std::string& to, double v) {
      const auto r = std::to_chars(digits, digits + sizeof digits, v);
      to.append(digits, r.ptr);
      to += ' ';
    };
    int64_t lines = 0, vertexLines = 3 * gTriangles;
    while (std::getline(in, line)) {
      double e = 0, n = 0, h = 0;
      std::from_chars(line.data(), line.data() + 9, e);
      std::from_chars(line.data() + 10, line.data() + 19, n);
      std::from_chars(line.data() + 20, line.data() + 29, h);
      put(out, (e - kEast) * 8192);
      put(out, (n - kNorth) * 8192);
      put(out, h * 8192);
      out += "\r\n";
      if (out.size() >= (1u << 20)) index.Write(out), out.clear();
      ++lines;
    }
    index.Write(out);
    out.clear();
    // Vertex lines spread over the points read.
    for (int64_t k = 0; k < vertexLines; ++k) {
      const double x = double(k % kGrid) * 100, y = double(k / kGrid % kGrid) * 100;
      put(out, -x);
      put(out, 200 + double(k % 50) * 0.25);
      put(out, y);
      out += "0 1 0 -3 -1 end\r\n";
      if (out.size() >= (1u << 20)) terrain.Write(out), out.clear();
    }
    terrain.Write(out);
    benchmark::DoNotOptimize(index.Commit() && terrain.Commit());
    benchmark::DoNotOptimize(lines);
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Yardstick_ReadFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
