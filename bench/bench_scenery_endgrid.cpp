// Finding, for every end point of a large scenery, the end points within 0.01 m: the end grid
// (cells in one open-addressing table, points grouped by cell, answers in index order) beside a
// yardstick, a plain hash grid (std::unordered_map from cell to the points' indices) answering
// the same question in no particular order. Both count the same pairs.
//
// The ends are those of generated chains of tracks (every inner end shared by two tracks, a few
// switches adding a third), 50 000 and 400 000 tracks over a 40 km square.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "scenery/Endgrid.h"

namespace {

constexpr double kTolerance = 0.01;

// Two ends per track: chains of 20..200 tracks of 10..60 m walking across the square, every
// 30th track a switch whose branch end is one more point.
const std::vector<SymPoint>& Ends(int tracks) {
  static std::unordered_map<int, std::vector<SymPoint>> made;
  auto& ends = made[tracks];
  if (!ends.empty()) return ends;
  std::mt19937_64 gen(7);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  int n = 0;
  while (n < tracks) {
    SymPoint p(real(-20000, 20000), real(0, 300), real(-20000, 20000));
    double heading = real(0, 6.283);
    const int chain = 20 + static_cast<int>(gen() % 180);
    for (int i = 0; i < chain && n < tracks; ++i, ++n) {
      heading += real(-0.05, 0.05);
      const double len = real(10, 60);
      SymPoint q(p.x + len * std::cos(heading), p.y, p.z + len * std::sin(heading));
      ends.push_back(p);
      ends.push_back(q);
      if (n % 30 == 0)
        ends.emplace_back(p.x + len * std::cos(heading + 0.1), p.y, p.z + len * std::sin(heading + 0.1));
      p = q;
    }
  }
  return ends;
}

bool Near(const SymPoint& a, const SymPoint& b) {
  return SymPoint::DistanceSquared(a, b) < kTolerance * kTolerance;
}

void Report(benchmark::State& state, int64_t pairs, size_t ends) {
  state.counters["pairs"] = static_cast<double>(pairs);
  state.counters["ends"] = static_cast<double>(ends);
}

void BM_EndGridNear(benchmark::State& state) {
  const auto& ends = Ends(static_cast<int>(state.range(0)));
  int64_t pairs = 0;
  for (auto _ : state) {
    EndGrid grid(ends, kTolerance);
    pairs = 0;
    for (size_t i = 0; i < ends.size(); ++i)
      grid.ForEachNear(ends[i], [&](size_t j) {
        pairs += j != i && Near(ends[i], ends[j]);
        return true;
      });
    benchmark::DoNotOptimize(pairs);
  }
  Report(state, pairs, ends.size());
}

void BM_EndNeighbours(benchmark::State& state) {
  const auto& ends = Ends(static_cast<int>(state.range(0)));
  int64_t pairs = 0;
  for (auto _ : state) {
    EndNeighbours all(ends, kTolerance);
    pairs = 0;
    for (size_t i = 0; i < ends.size(); ++i)
      all.ForEach(i, [&](size_t j) {
        pairs += Near(ends[i], ends[j]);
        return true;
      });
    benchmark::DoNotOptimize(pairs);
  }
  Report(state, pairs, ends.size());
}

void BM_HashGridYardstick(benchmark::State& state) {
  const auto& ends = Ends(static_cast<int>(state.range(0)));
  int64_t pairs = 0;
  auto key = [](int64_t cx, int64_t cz) {
    return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cz);
  };
  for (auto _ : state) {
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    for (size_t i = 0; i < ends.size(); ++i) {
      const auto cx = static_cast<int64_t>(std::floor(ends[i].x / kTolerance));
      const auto cz = static_cast<int64_t>(std::floor(ends[i].z / kTolerance));
      cells[key(cx, cz)].push_back(static_cast<int32_t>(i));
    }
    pairs = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
      const auto cx = static_cast<int64_t>(std::floor(ends[i].x / kTolerance));
      const auto cz = static_cast<int64_t>(std::floor(ends[i].z / kTolerance));
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto it = cells.find(key(cx + dx, cz + dz));
          if (it == cells.end()) continue;
          for (int32_t j : it->second)
            pairs += static_cast<size_t>(j) != i && Near(ends[i], ends[static_cast<size_t>(j)]);
        }
    }
    benchmark::DoNotOptimize(pairs);
  }
  Report(state, pairs, ends.size());
}

BENCHMARK(BM_EndGridNear)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndNeighbours)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashGridYardstick)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
