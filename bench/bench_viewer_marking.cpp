// The viewer's walks over joined tracks: "Grupa rozlewna" marking a network of 100 000 tracks and
// back, and the spread of switch isolations along a group's chain of 100 000 tracks that stands
// in the index against its own order (which repeated passes would walk once per track).
//
// Yardstick in the same run: BM_Yardstick_PlainFlood floods the same links (arg 0 the network,
// arg 1 the chain) from the same start and back in one bare loop: the links read from the same
// tracks, a byte per track found by its address in a table made before the timing, no rules, no
// marks, no texts. Aim: each walk within 3 times its yardstick.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "scenery/Symtrack.h"
#include "viewer/Terenisol.h"
#include "viewer/Terenmark.h"

namespace {

constexpr int kTracks = 100000;

struct Network {
  std::vector<std::unique_ptr<SymTrack>> owned;
  std::vector<SymTrack*> tracks;  // in index order

  SymTrack* Add(uint8_t kind) {
    owned.push_back(std::make_unique<SymTrack>(nullptr));
    owned.back()->kind = kind;
    tracks.push_back(owned.back().get());
    return owned.back().get();
  }
  void Link(int a, int ea, int b, int eb) {
    tracks[a]->SetLink(ea, {tracks[b], eb});
    tracks[b]->SetLink(eb, {tracks[a], ea});
  }
};

// A main line with a switch every 50 tracks whose branch leads into a siding of 10 tracks that
// rejoins nothing.
Network& TheNetwork() {
  static Network* n = [] {
    auto* net = new Network();
    int line = -1;
    while (int(net->tracks.size()) < kTracks) {
      const int i = int(net->tracks.size());
      const bool sw = i % 60 == 25;
      net->Add(sw ? symtrack::Switch : symtrack::Normal);
      if (line >= 0) net->Link(line, 1, i, 0);
      line = i;
      if (sw) {
        int prev = i, prevEnd = 3;
        for (int k = 0; k < 10 && int(net->tracks.size()) < kTracks; ++k) {
          const int s = int(net->tracks.size());
          net->Add(symtrack::Normal);
          net->Link(prev, prevEnd, s, 0);
          prev = s;
          prevEnd = 1;
        }
      }
    }
    return net;
  }();
  return *n;
}

// A group's chain: the last track of the index carries the switch isolation, every other one the
// group, and the chain runs from it back to the first track of the index.
Network& TheChain() {
  static Network* n = [] {
    auto* net = new Network();
    for (int i = 0; i < kTracks; ++i) net->Add(symtrack::Normal);
    // Point 1 of each track meets point 2 of the one before it in the index: from the last track
    // the chain runs back to the first.
    for (int i = 0; i + 1 < kTracks; ++i) net->Link(i + 1, 0, i, 1);
    return net;
  }();
  return *n;
}

void ResetChain(Network& chain) {
  for (int i = 0; i < kTracks; ++i) chain.tracks[i]->SetIsolated(i == kTracks - 1 ? "KO_Iz7" : "KO_Ig1");
}

void BM_MarkGroup(benchmark::State& state) {
  Network& net = TheNetwork();
  SymTrack& start = *net.tracks[kTracks / 2];
  int32_t marked = 0;
  for (auto _ : state) {
    // Marks the network with 2, then takes the marks again: one click each way.
    marked = viewer::WalkMarks(start, 0, 2, viewer::WalkRule::AllLinks);
    marked += viewer::WalkMarks(start, 2, 0, viewer::WalkRule::AllLinks);
    benchmark::DoNotOptimize(marked);
  }
  state.counters["marked"] = double(marked);
  state.SetItemsProcessed(state.iterations() * marked);
}
BENCHMARK(BM_MarkGroup)->Unit(benchmark::kMillisecond);

void BM_SpreadIsolations(benchmark::State& state) {
  Network& chain = TheChain();
  int32_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetChain(chain);
    state.ResumeTiming();
    changed = viewer::SpreadSwitchIsolations(chain.tracks);
    benchmark::DoNotOptimize(changed);
  }
  state.counters["changed"] = double(changed);
  state.SetItemsProcessed(state.iterations() * changed);
}
BENCHMARK(BM_SpreadIsolations)->Unit(benchmark::kMillisecond);

void BM_Yardstick_PlainFlood(benchmark::State& state) {
  Network& net = state.range(0) == 0 ? TheNetwork() : TheChain();
  SymTrack* start = net.tracks[state.range(0) == 0 ? kTracks / 2 : kTracks - 1];
  // A byte per track, found by the track's address in an open table made once.
  size_t size = 16;
  while (size < 2 * net.tracks.size()) size *= 2;
  const size_t mask = size - 1;
  std::vector<const SymTrack*> keys(size, nullptr);
  std::vector<uint8_t> seen(size, 0);
  auto slot = [&](const SymTrack* t) {
    size_t h = size_t((uint64_t(reinterpret_cast<uintptr_t>(t)) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & mask;
    while (keys[h] && keys[h] != t) h = (h + 1) & mask;
    return h;
  };
  for (const SymTrack* t : net.tracks) keys[slot(t)] = t;
  std::vector<SymTrack*> stack;
  int32_t reached = 0;
  for (auto _ : state) {
    // There and back, as the marking's two clicks.
    for (uint8_t from : {uint8_t(0), uint8_t(1)}) {
      reached = 0;
      stack.assign(1, start);
      while (!stack.empty()) {
        SymTrack* t = stack.back();
        stack.pop_back();
        uint8_t& s = seen[slot(t)];
        if (s != from) continue;
        s = uint8_t(1 - from);
        ++reached;
        for (int code = 0; code < 4; ++code)
          if (SymTrack* n = t->LinkByCode(code).track) stack.push_back(n);
      }
    }
    benchmark::DoNotOptimize(reached);
  }
  state.counters["reached"] = double(reached);
  state.SetItemsProcessed(state.iterations() * reached * 2);
}
BENCHMARK(BM_Yardstick_PlainFlood)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
