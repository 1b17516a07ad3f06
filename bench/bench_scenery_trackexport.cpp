// The track exchange texts of a large scenery (the line export with its signals, the XML file and
// the list lines) beside a yardstick: a bare loop that writes the same track lines' numbers with
// the same number formatter and nothing else (no chain walk, no signal look-up, no attribute
// text). The tracks are made in memory: chains of ten numbered tracks, every fifth track naming
// a signal through its event, the signals in the scenery's include index.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtrackexport.h"

namespace {

constexpr int kTracks = 200000;
constexpr int kChainLength = 10;

struct Network {
  SymScenery scenery{nullptr, "scenery\\bench.scn"};
  std::vector<std::unique_ptr<SymTrack>> tracks;
  std::vector<std::unique_ptr<SymInclude>> signals;
  std::vector<SymTrackChain> chains;

  Network() {
    CurrentScenery = &scenery;
    scenery.BuildIndex();
    SymList* includeIndex = scenery.List(symtype::Include);
    for (int i = 0; i < kTracks; ++i) {
      const int chain = i / kChainLength, inChain = i % kChainLength;
      auto t = std::make_unique<SymTrack>(nullptr);
      t->SetNodeName("c" + std::to_string(chain));
      t->kind = symtrack::Normal;
      const double x = inChain * 25.125, z = chain * 7.5;
      t->point1 = {x, 0.25, z};
      t->point2 = {x + 25.125, 0.5, z + (inChain % 3 == 0 ? 1.5 : 0)};
      if (inChain % 3 == 0) {
        t->vector1 = {8.375, 0, 0};
        t->vector2 = {-8.375, 0, -0.5};
      }
      t->SetVelocity(100);
      t->SetGroupNumber(inChain + 1);
      if (inChain > 0) {
        tracks.back()->SetLink(1, {t.get(), symtrack::ToPoint1});
        t->SetLink(0, {tracks.back().get(), symtrack::ToPoint2});
      }
      if (i % 5 == 0) {
        auto s = std::make_unique<SymInclude>(nullptr);
        s->SetWords(
            {"ss3pkz.inc", "s" + std::to_string(i), std::to_string(x + 2), "0", std::to_string(z), "0"});
        includeIndex->Add(std::string(s->Word(1)) + "=SS3PKZ.INC", s.get());
        t->SetEvent(1, std::string(s->Word(1)) + "_sem_info");
        signals.push_back(std::move(s));
      }
      if (inChain == 0) chains.push_back({t->Name(), t.get()});
      tracks.push_back(std::move(t));
    }
  }
};

Network& TheNetwork() {
  static Network network;
  return network;
}

void BM_ExportUtr(benchmark::State& state) {
  Network& n = TheNetwork();
  for (auto _ : state) benchmark::DoNotOptimize(TrackUtrFileText(n.chains));
  state.SetItemsProcessed(state.iterations() * kTracks);
}

void BM_ExportXml(benchmark::State& state) {
  Network& n = TheNetwork();
  for (auto _ : state) benchmark::DoNotOptimize(TrackXmlFileText(n.chains));
  state.SetItemsProcessed(state.iterations() * kTracks);
}

void BM_ExportList(benchmark::State& state) {
  Network& n = TheNetwork();
  for (auto _ : state) {
    std::string out;
    for (const auto& t : n.tracks) out += t->ListLine();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}

// The numbers of every track line and nothing else.
void BM_FormatYardstick(benchmark::State& state) {
  Network& n = TheNetwork();
  for (auto _ : state) {
    std::string out;
    for (const auto& t : n.tracks) {
      out += "track";
      out += FormatExportPoint(t->point1);
      out += FormatExportControl(t->vector1, t->point1, t->point2);
      out += FormatExportControl(t->vector2, t->point2, t->point1);
      out += FormatExportPoint(t->point2);
      out += " -1 -1 0 0\n";
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}

BENCHMARK(BM_ExportUtr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatYardstick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
