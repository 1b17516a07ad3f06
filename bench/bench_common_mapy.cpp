// The map tile cache taking new 1000-pixel tiles beside a bare decode of the same files, and the
// memory it holds while 300 tiles pass through it (at most 100 images).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/Mapy.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTiles = 300;
constexpr int kFull = 100;  // tiles the cache already holds when the measured ones come
constexpr int kSide = 1000;

// 400 tile files of 1000 x 1000 pixels (a few noisy pictures, linked under 400 names) in a
// scratch folder removed when the program ends: 100 to fill the cache, 300 to measure.
struct Tiles {
  fs::path dir;
  std::vector<std::string> paths;  // tile paths of the cache ("pl1024px\<code>.jpg")
  Tiles() {
    dir = fs::temp_directory_path() / ("varnolet_bench_mapy_" + std::to_string(::getpid()));
    fs::create_directories(dir / "pl1024px");
    std::vector<fs::path> sources;
    for (int k = 0; k < 4; ++k) {
      QImage img(kSide, kSide, QImage::Format_RGB32);
      std::mt19937 gen(unsigned(k + 1));
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          img.setPixel(x, y, qRgb(100 + int(gen() % 40), 140 + int(gen() % 40), 90));
      sources.push_back(dir / ("source" + std::to_string(k) + ".jpg"));
      img.save(QString::fromStdString(sources.back().string()), "JPG", 85);
    }
    for (int i = 0; i < kTiles + kFull; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%04d%04d.jpg", 500 + i % 20, 500 + i / 20);
      fs::create_hard_link(sources[size_t(i) % sources.size()], dir / "pl1024px" / name);
      paths.push_back(std::string("pl1024px\\") + name);
    }
  }
  ~Tiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Tiles& TheTiles() {
  static Tiles t;
  return t;
}

// 300 tiles new to a cache that is full, as while the map is moved: each new tile pushes out the
// farthest one. Memory is counted from the empty cache on.
void BM_GetTileNew(benchmark::State& state) {
  const Tiles& t = TheTiles();
  std::string base = t.dir.string() + "/";
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    size_t before = mallinfo2().uordblks;
    {
      TMapy cache(base);
      for (int i = kTiles; i < kTiles + kFull; ++i) cache.GetTile(t.paths[size_t(i)], 1000, false);
      state.ResumeTiming();
      for (int i = 0; i < kTiles; ++i) {
        const QImage* img = cache.GetTile(t.paths[size_t(i)], 1000, false);
        if (!img) state.SkipWithError("tile missing");
        benchmark::DoNotOptimize(img);
        peak = std::max(peak, size_t(mallinfo2().uordblks) - before);
      }
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
  // The pixels of 101 images: what the cache may hold while a new one comes in.
  state.counters["peak_per_101_images"] = double(peak) / (101.0 * kSide * kSide * 4);
}
BENCHMARK(BM_GetTileNew)->Unit(benchmark::kMillisecond);

// Yardstick: decoding the same files, nothing kept.
void BM_BareDecode(benchmark::State& state) {
  const Tiles& t = TheTiles();
  for (auto _ : state) {
    for (int i = 0; i < kTiles; ++i) {
      const std::string& p = t.paths[size_t(i)];
      std::string file = (t.dir / "pl1024px" / p.substr(9)).string();
      QImage img;
      QImageReader reader(QString::fromStdString(file), "JPG");
      if (!reader.read(&img)) state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(img.constBits());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
