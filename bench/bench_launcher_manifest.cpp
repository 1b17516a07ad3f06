// The CSV manifest of a scenery that names 2 000 files of 64 KB beside its yardstick: the CRC-32
// of the same files read in a loop. Each manifest run measures every file again, as the first run
// after a load does; it may take at most 1.3 times the yardstick.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/Crc.h"
#include "launcher/Manifest.h"
#include "platform/FileIo.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr size_t kBytes = 64 * 1024;

std::string FileName(int n) { return "s" + std::to_string(n) + ".wav"; }

fs::path Root() { return bench_support::BenchDir() / "manifest"; }

SymScenery& Loaded() {
  static std::unique_ptr<SymScenery> s;
  if (!s) {
    InstallStatementParser();
    fs::create_directories(Root() / "scenery");
    fs::create_directories(Root() / "sounds" / "paka");
    std::string text;
    std::string bytes(kBytes, '\0');
    for (int n = 0; n < kFiles; ++n) {
      for (size_t i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<size_t>(n) * 7) >> 3);
      plat::WriteFileAtomic(Root() / "sounds" / "paka" / FileName(n), bytes);
      text += "node 200 0 s" + std::to_string(n) + " sound 0 0 0 paka/" + FileName(n) + " endsound\r\n";
    }
    plat::WriteFileAtomic(Root() / "scenery" / "paka.scn", text);
    fs::current_path(Root());
    s = std::make_unique<SymScenery>(nullptr, "scenery\\paka.scn");
    CurrentScenery = s.get();
    s->Load(true);
  }
  CurrentScenery = s.get();
  return *s;
}

void BM_ManifestCsv(benchmark::State& state) {
  SymScenery& s = Loaded();
  const std::vector<launcher::ManifestEntry> files = launcher::ManifestFiles(s);
  int count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 1; i < files.size(); ++i) {
      files[i].file->size = -1;
      files[i].file->crc = 0;
      files[i].file->age = 0;
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(launcher::CsvManifestText(s, count));
  }
  state.counters["files"] = count;
}

void BM_PlainCrc(benchmark::State& state) {
  Loaded();
  std::vector<fs::path> paths;
  for (int n = 0; n < kFiles; ++n) paths.push_back(Root() / "sounds" / "paka" / FileName(n));
  for (auto _ : state) {
    uint32_t all = 0;
    for (const fs::path& p : paths) all ^= FileCrc32(p);
    benchmark::DoNotOptimize(all);
  }
  state.counters["files"] = kFiles;
}

}  // namespace

// The manifest measures its files on as many threads as the process has cores: the CPU time of
// every thread counts, on both sides, or a run on several cores would count only the main one's.
BENCHMARK(BM_ManifestCsv)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlainCrc)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
