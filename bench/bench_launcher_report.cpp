// "Raport plików" over a large root (20 000 report files in 2 000 folders), beside a yardstick
// over the same tree: walking it and computing the CRC-32 of every report file, which any report
// must do at the least.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/Crc.h"
#include "launcher/Launchertools.h"
#include "platform/RootPath.h"

namespace fs = std::filesystem;

namespace {

// 20 x 100 x 10 gives the 20 000 files. kFiles may not exceed the ten entries of kExt, which the
// file number indexes.
constexpr int kGroups = 20, kFolders = 100, kFiles = 10;

// Built on the first call and kept for the run. Both benchmarks call it before their loops, so
// writing the files is not timed.
const fs::path& Tree() {
  static const fs::path root = [] {
    const fs::path r = bench_support::BenchDir() / "report";
    static const char* const kExt[] = {".fiz", ".chk", ".mmd", ".scn", ".inc",
                                       ".t3d", ".ctr", ".scm", ".exe", ".fiz"};
    std::string body(2048, 'x');
    for (int g = 0; g < kGroups; ++g)
      for (int f = 0; f < kFolders; ++f) {
        const fs::path dir = r / ("g" + std::to_string(g)) / ("f" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < kFiles; ++i) {
          // One byte changes per file and stays changed for the next ones: g=1, f=2, i=3 puts 'g'
          // at offset 3.
          body[i] = static_cast<char>('a' + (g + f + i) % 26);
          std::ofstream(dir / ("file" + std::to_string(i) + kExt[i]), std::ios::binary) << body;
        }
        std::ofstream(dir / "notes.txt", std::ios::binary) << "not reported";
      }
    return r;
  }();
  return root;
}

void BM_FileReport(benchmark::State& state) {
  const fs::path root = Tree();
  std::error_code ec;
  fs::current_path(root, ec);
  // Cleared after the change of directory, so that no path cached under an earlier one is used.
  plat::RootPath::ClearCache();
  size_t lines = 0;
  for (auto _ : state) {
    std::vector<std::string> out;
    ReportFolder(out, "");
    lines = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_FileReport)->Unit(benchmark::kMillisecond);

void BM_Yardstick_WalkAndCrc(benchmark::State& state) {
  const fs::path root = Tree();
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    uint32_t all = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file() || !IsReportFile(entry.path().filename().string())) continue;
      std::FILE* f = std::fopen(entry.path().c_str(), "rb");
      if (!f) continue;
      // The register starts at all ones and is carried from block to block uncomplemented, hence
      // the ~ around each update. The 2048-byte files fit the 64 KiB buffer in one read; an empty
      // file would give ~0xFFFFFFFF = 0.
      uint32_t reg = 0xFFFFFFFFu;
      size_t n;
      while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        reg = ~Crc32Update(buffer.data(), static_cast<int64_t>(n), reg);
      std::fclose(f);
      // XOR makes the sum independent of the order in which the directories are walked, which is
      // unspecified.
      all ^= ~reg;
    }
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_Yardstick_WalkAndCrc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
