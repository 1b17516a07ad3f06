// Loading an SRTM window beside a bare read of the same tile and a byte swap of its samples.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Srtm.h"

namespace {

// A tile of hills with voids in a patch and scattered, in a scratch folder removed when the program ends.
struct Tile {
  std::filesystem::path dir;
  Tile() {
    dir = std::filesystem::temp_directory_path() / ("varnolet_bench_srtm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string bytes;
    bytes.reserve(size_t(kSrtmSide) * kSrtmSide * 2);
    for (int r = 0; r < kSrtmSide; ++r)
      for (int c = 0; c < kSrtmSide; ++c) {
        bool lake = r >= 500 && r < 540 && c >= 300 && c < 360;  // a patch of voids
        bool speck = (r * 31 + c * 17) % 997 == 0;               // and scattered ones
        int16_t v = lake || speck ? int16_t(-32768) : int16_t((r * 7 + c * 3) % 900);
        uint16_t u = uint16_t(v);
        bytes += char(u >> 8), bytes += char(u & 0xFF);
      }
    FILE* f = std::fopen((dir / SrtmTileName(19, 52)).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~Tile() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Tile& TheTile() {
  static Tile t;
  return t;
}

void BM_SrtmLoad(benchmark::State& state) {
  std::string folder = TheTile().dir.string() + "/";
  SRTM w;
  for (auto _ : state) {
    w.Load(folder, 19.4, 52.3);
    benchmark::DoNotOptimize(w.heights.data());
  }
}
BENCHMARK(BM_SrtmLoad)->Unit(benchmark::kMicrosecond);

// Yardstick: one read of the whole tile and the byte swap, nothing else.
void BM_BareReadAndSwap(benchmark::State& state) {
  std::string file = (TheTile().dir / SrtmTileName(19, 52)).string();
  std::vector<int16_t> h(size_t(kSrtmSide) * kSrtmSide);
  for (auto _ : state) {
    int fd = ::open(file.c_str(), O_RDONLY);
    ssize_t n = ::read(fd, h.data(), h.size() * 2);
    ::close(fd);
    if (n <= 0) state.SkipWithError("read failed");
    for (int16_t& v : h) v = int16_t(uint16_t(uint16_t(v) << 8 | uint16_t(v) >> 8));
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(BM_BareReadAndSwap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
