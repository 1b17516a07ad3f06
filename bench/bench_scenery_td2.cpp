// The Train Driver 2 station file of a large scenery beside its yardstick: a bare loop that writes
// the same numbers of every track, switch and signal line with the same number formatter and
// nothing else (no numbering, no templates, no connections, no table look-up). The station may
// take at most twice the loop. The scenery is made in memory, as bench_scenery_trackexport makes
// its own: 200 000 tracks in chains, every hundredth a 27.1 m switch, 10 000 signal includes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Td2export.h"

namespace {

// Signal i belongs to track i * (kTracks / kSignals), so kTracks must stay a multiple of kSignals,
// or the stride is cut short and the signals no longer spread over all the tracks. Here the stride
// is 20 and the last signal, 9999, takes track 199980.
constexpr int kTracks = 200000;
constexpr int kSwitchEvery = 100;
constexpr int kSignals = 10000;

// The scenery is declared first and so destroyed last: the tracks and signals go while the lists
// that were handed their raw pointers still exist.
struct Td2Network {
  SymScenery scenery{nullptr, "scenery\\td2bench.scn"};
  std::vector<std::unique_ptr<SymTrack>> tracks;
  std::vector<std::unique_ptr<SymInclude>> signals;
  Td2Table table;

  Td2Network() {
    CurrentScenery = &scenery;
    scenery.BuildIndex();
    SymList* index = scenery.List(symtype::Track);
    SymList* includes = scenery.List(symtype::Include);
    for (int i = 0; i < kTracks; ++i) {
      auto t = std::make_unique<SymTrack>(nullptr);
      t->SetActive(true);
      t->SetNodeName("t" + std::to_string(i));
      // Tracks 0, 100, 200 and so on are switches, 2 000 in all. Track 300 also divides by 3 but
      // stays a switch, because the curve branch comes second.
      const bool sw = i % kSwitchEvery == 0;
      t->kind = sw ? symtrack::Switch : symtrack::Normal;
      // Rows of 1 000 tracks, 7.5 m apart. The integer division picks the row: track 1001 starts
      // at x = 27.125, z = 7.5.
      const double x = (i % 1000) * 27.125, z = (i / 1000) * 7.5;
      const double length = sw ? 27.1 : 27.125;
      t->point1 = {x, 0.25, z};
      t->point2 = {x + length, 0.5, z};
      if (sw) {
        // The diverging branch starts at the switch's own point 1 and ends 1.8 m to the side of
        // the straight one.
        t->Point(3) = {x, 0.25, z};
        t->Point(4) = {x + 27, 0.5, z + 1.8};
        t->Radius2() = 190;
      } else if (i % 3 == 0) {
        t->vector1 = {9, 0, 0.25};
        t->vector2 = {-9, 0, 0.25};
        t->radius = 1500;
        t->straight = 0;
      }
      t->Check();
      // The first track of a row has no predecessor. For the others tracks.back() is still the
      // previous track, as t is pushed only at the end of the loop, and the link is set from both
      // sides.
      if (i > 0 && i % 1000 != 0) {
        tracks.back()->SetLink(1, {t.get(), symtrack::ToPoint1});
        t->SetLink(0, {tracks.back().get(), symtrack::ToPoint2});
      }
      // The list gets the raw pointer before the move below. Moving the unique_ptr leaves the
      // track at its address, so the pointer stays good.
      index->Add(t->Name(), t.get());
      tracks.push_back(std::move(t));
    }
    for (int i = 0; i < kSignals; ++i) {
      auto s = std::make_unique<SymInclude>(nullptr);
      s->SetActive(true);
      s->kind = symkind::Signal;
      const SymTrack& t = *tracks[static_cast<size_t>(i) * (kTracks / kSignals)];
      // Word 1 is the name that the include index uses as its key below. The signal stands 2 m
      // along from its track's start and 2.5 m aside.
      s->SetWords({"ss5zpcpbi.inc", "s" + std::to_string(i), std::to_string(t.point1.x + 2), "0",
                   std::to_string(t.point1.z - 2.5), "90"});
      s->SetTrack(tracks[static_cast<size_t>(i) * (kTracks / kSignals)].get());
      includes->Add(std::string(s->Word(1)), s.get());
      signals.push_back(std::move(s));
    }
    // The key must equal word 0 of the signals above for this row to apply to them.
    table = ReadTd2Table(
        "ss5zpcpbi.inc=dynamic_rs,slup-ps-p,5k-ps-p,drab-5k-p,,,,,,,light07,light04,light05,light03,light01,,,\r\n");
  }
};

// Built on the first call and shared by both benchmarks. Both call it ahead of their timing loop,
// so making the network is not measured.
Td2Network& TheTd2Network() {
  static Td2Network network;
  return network;
}

void BM_Td2Station(benchmark::State& state) {
  Td2Network& n = TheTd2Network();
  Td2Options o;
  o.first = 301;
  o.withSignals = true;
  size_t size = 0;
  for (auto _ : state) {
    const std::string text = Td2StationText(n.scenery, o, n.table);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  // Only tracks count as items, here and in the yardstick, so the two rates compare directly
  // although signals are written too.
  state.SetItemsProcessed(state.iterations() * kTracks);
}

// The numbers each line carries, written with the same formatter, and the same fixed texts
// appended once a line.
void BM_Td2PlainFormat(benchmark::State& state) {
  Td2Network& n = TheTd2Network();
  for (auto _ : state) {
    std::string out;
    int64_t k = 0;
    for (const auto& t : n.tracks) {
      const SymPoint p1 = t->point1, p2 = t->point2;
      const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The angle is turned to degrees and shifted into 0 to 360; the slope is per mille of the
      // length d, which must not be zero. A plain track here has dx = 27.125, dy = 0.25, dz = 0,
      // giving a = 180 and g = 250 / 27.12615, about 9.216.
      const double a = std::atan2(dz, dx) * 57.29577951308232 + 180, g = 1000 * dy / d;
      if (t->IsSwitch()) {
        out += "TrackStructure;";
        out += std::to_string(++k);
        for (double v : {-p1.z, p1.y, -p1.x, a}) {
          out += ';';
          plat::AppendFloat(out, "0.#####", v);
        }
        // Nine numbers counted up from k, with no look-up of what is really connected.
        for (int i = 0; i < 9; ++i) {
          out += ':';
          out += std::to_string(k + i);
        }
        out += ";*:1,;80;60;\r\n";
        continue;
      }
      out += "Track;";
      out += std::to_string(++k);
      for (double v : {-p1.z, p1.y, -p1.x, a, d, double(t->radius), g, g, -t->Cant(1), -t->Cant(2)}) {
        out += ';';
        plat::AppendFloat(out, "0.#####", v);
      }
      out += std::to_string(k - 1);
      out += std::to_string(k + 1);
      out += ";IIIB_normal,balast_normal1,Rail1;;\r\n";
    }
    // The signals carry on the tracks' numbering, so the first one is 200001.
    for (const auto& s : n.signals) {
      const SymPoint p = s->Position();
      out += "TrackObject;";
      out += std::to_string(++k);
      for (double v : {-p.z, p.y + 0.18, -p.x, 90 - s->Angle()}) {
        out += ';';
        plat::AppendFloat(out, "0.#####", v);
      }
      out += ";Untagged;0;\r\n";
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kTracks);
}

}  // namespace

BENCHMARK(BM_Td2Station)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Td2PlainFormat)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
