// Joining the ends of all tracks ("Połącz tory"), beside a yardstick: a plain hash grid
// (std::unordered_map of cells) that finds, for every end point, the end points within the
// tolerance. Both read the ends from the same tracks.
//
// The network: parallel lines of 25 m tracks, every third laid the other way, with a switch every
// twenty tracks whose branch ends on the next line where two of its tracks meet (three ends at one
// point); ends are off by up to half a millimetre, and the tolerance is the launcher's 1.5 mm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"

namespace {

constexpr double kTolerance = 0.0015;

struct Rng {
  uint64_t s = 0x9E3779B97F4A7C15ull;
  double Jitter() {  // -0.0005 .. 0.0005
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (static_cast<double>(s >> 11) / 9007199254740992.0 - 0.5) * 0.001;
  }
};

class Network {
 public:
  explicit Network(int count) {
    const int perLine = 1000;
    Rng rng;
    owned_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const int line = i / perLine, k = i % perLine;
      const double x = k * 25.0, z = line * 5.0;
      auto t = std::make_unique<SymTrack>(nullptr);
      t->kind = k % 20 == 7 ? symtrack::Switch : symtrack::Normal;
      t->point1 = {x + rng.Jitter(), 0, z + rng.Jitter()};
      t->point2 = {x + 25 + rng.Jitter(), 0, z + rng.Jitter()};
      if (t->IsSwitch()) {
        t->Point(3) = t->point1;
        t->Point(4) = {x + 25 + rng.Jitter(), 0, z + 5 + rng.Jitter()};
      } else if (k % 3 == 1) {
        std::swap(t->point1, t->point2);
      }
      tracks.push_back(t.get());
      owned_.push_back(std::move(t));
    }
  }
  void Unlink() {
    for (SymTrack* t : tracks)
      for (int code = 0; code < (t->HasBranchBlock() ? 4 : 2); ++code)
        t->SetLink(code, {nullptr, t->LinkByCode(code).code});
  }
  std::vector<SymTrack*> tracks;

 private:
  std::vector<std::unique_ptr<SymTrack>> owned_;
};

Network& NetworkOf(int count) {
  static std::unordered_map<int, std::unique_ptr<Network>> made;
  auto& n = made[count];
  if (!n) n = std::make_unique<Network>(count);
  return *n;
}

void BM_JoinTracks(benchmark::State& state) {
  Network& net = NetworkOf(static_cast<int>(state.range(0)));
  int64_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    net.Unlink();
    state.ResumeTiming();
    links = JoinAllTracks(net.tracks, true, kTolerance);
  }
  state.counters["links"] = static_cast<double>(links);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GridYardstick(benchmark::State& state) {
  Network& net = NetworkOf(static_cast<int>(state.range(0)));
  int64_t pairs = 0;
  for (auto _ : state) {
    std::vector<SymPoint> ends;
    ends.reserve(net.tracks.size() * 2 + net.tracks.size() / 10);
    for (const SymTrack* t : net.tracks) {
      ends.push_back(t->point1);
      ends.push_back(t->point2);
      if (t->IsSwitch()) ends.push_back(t->Point(4));
    }
    auto key = [](int64_t x, int64_t z) {
      return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(z);
    };
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    for (size_t i = 0; i < ends.size(); ++i) {
      const SymPoint& p = ends[i];
      cells[key(static_cast<int64_t>(std::floor(p.x / kTolerance)),
                static_cast<int64_t>(std::floor(p.z / kTolerance)))]
          .push_back(static_cast<int32_t>(i));
    }
    pairs = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
      const SymPoint& p = ends[i];
      const int64_t cx = static_cast<int64_t>(std::floor(p.x / kTolerance));
      const int64_t cz = static_cast<int64_t>(std::floor(p.z / kTolerance));
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto it = cells.find(key(cx + dx, cz + dz));
          if (it == cells.end()) continue;
          for (int32_t j : it->second)
            if (static_cast<size_t>(j) > i && WithinDistance3D(p, ends[static_cast<size_t>(j)], kTolerance))
              ++pairs;
        }
    }
    benchmark::DoNotOptimize(pairs);
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_JoinTracks)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridYardstick)->Arg(50000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
