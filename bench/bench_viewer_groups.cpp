// The viewer's group and transform tools over a scenery of 400 000 tracks (400 lines of 1000 tracks
// of 25 m, each fifth sloped, each seventh with an event, each fiftieth a switch): "Zaznacz tory
// redukowalne" marking every track, and "Przelicz obszary" taking every track end through a table
// of 38 areas (rigid strips with blends between them, across the whole scenery).
//
// Yardsticks in the same run, on the same tracks in the same memory state:
// - BM_Yardstick_ReadFields: a plain loop over the fields the rule reads (kind, straight, the two
//   heights, the two cants, the six event names), one int written per track into an array.
//   Aim: BM_MarkReducible within 1.5 times it.
// - BM_Yardstick_TransformPoints: the same look-up (FindTransformArea) and SymPoint::Transform of
//   both ends, on end points copied into an array before the timing. Aim: BM_TransformAreas
//   within 3 times it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "viewer/Groupedit.h"
#include "viewer/Trackrepair.h"
#include "viewer/Transformareas.h"

namespace {

constexpr int kLines = 400, kPerLine = 1000;

std::string GbNumber(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

struct GroupsScenery {
  SymScenery* scenery = nullptr;
  std::vector<SymTrack*> tracks;
  std::vector<viewer::TransformArea> areas;

  GroupsScenery() {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::string text;
    text.reserve(size_t(kLines) * kPerLine * 170);
    const std::string look = " 0 1.435 0.25 20 25 1 flat vis rail 4 grass 0.2 0.5 1.1 ";
    for (int line = 0; line < kLines; ++line)
      for (int i = 0; i < kPerLine; ++i) {
        const double z = line * 50.0, x1 = -i * 25.0, x2 = x1 - 25.0;
        const double y2 = i % 5 == 2 ? 0.05 : 0;
        const std::string name = "t" + std::to_string(line) + "_" + std::to_string(i);
        if (i % 50 == 25) {
          text += "node -1 0 " + name + " track switch" + look + GbNumber(x1) + " 0 " + GbNumber(z) +
                  " 0 0 0 0 0 0 0 " + GbNumber(x2) + " 0 " + GbNumber(z) + " 0 0 " + GbNumber(x1) + " 0 " +
                  GbNumber(z) + " 0 -8 0 0 8 0 -0.5 " + GbNumber(x2) + " 0 " + GbNumber(z + 1) + " 0 300 endtrack\n";
          continue;
        }
        text += "node -1 0 " + name + " track normal" + look + GbNumber(x1) + " 0 " + GbNumber(z) +
                " 0 0 0 0 0 0 0 " + GbNumber(x2) + " " + GbNumber(y2) + " " + GbNumber(z) + " 0 0 " +
                (i % 7 == 3 ? "event1 " + name + "_sem_info " : std::string()) + "endtrack\n";
      }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "groups.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\groups.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    tracks = TracksOf(*scenery->List(symtype::Track));
    // The map's units, as a shown scenery has them.
    for (SymTrack* t : tracks) t->UpdateGeometry();
    // 38 strips across x from 1 km east of the scenery to 1 km west of it: rigid ones moving by a
    // millimetre with blends between them, the first and last rigid.
    areas.resize(38);
    const double west = -kPerLine * 25.0 - 1000, east = 1000, step = (east - west) / 38;
    for (int k = 0; k < 38; ++k) {
      const double x1 = west + k * step, x2 = k == 37 ? east : x1 + step;
      const int32_t type = (k % 2 == 1 && k != 37) ? viewer::areatype::BlendX : viewer::areatype::Rigid;
      viewer::SetTransformArea(areas[size_t(k)], type, x1, x2, -1000, kLines * 50.0 + 1000, 0.001 * (k % 3),
                               -0.001, 0);
    }
  }
};

GroupsScenery& TheScenery() {
  static GroupsScenery* s = new GroupsScenery();
  return *s;
}

void BM_MarkReducible(benchmark::State& state) {
  GroupsScenery& g = TheScenery();
  int32_t count = 0;
  for (auto _ : state) {
    count = viewer::GroupFromProperty(*g.scenery, viewer::GroupProperty::Reducible);
    benchmark::DoNotOptimize(count);
  }
  state.counters["members"] = double(count);
  state.SetItemsProcessed(state.iterations() * int64_t(g.tracks.size()));
}
BENCHMARK(BM_MarkReducible)->Arg(kLines * kPerLine)->Unit(benchmark::kMillisecond);

void BM_Yardstick_ReadFields(benchmark::State& state) {
  GroupsScenery& g = TheScenery();
  std::vector<int32_t> marks(g.tracks.size());
  int32_t count = 0;
  for (auto _ : state) {
    count = 0;
    for (size_t i = 0; i < g.tracks.size(); ++i) {
      const SymTrack& t = *g.tracks[i];
      bool m = t.straight && t.kind != symtrack::Switch && t.point1.y.Value() == t.point2.y.Value() &&
               t.Cant(1) == 0 && t.Cant(2) == 0;
      for (int n = 0; m && n < 3; ++n) m = t.Event(n).empty() && t.EventAll(n).empty();
      marks[i] = m ? 2 : 0;
      count += m;
    }
    benchmark::DoNotOptimize(marks.data());
    benchmark::DoNotOptimize(count);
  }
  state.counters["members"] = double(count);
  state.SetItemsProcessed(state.iterations() * int64_t(g.tracks.size()));
}
BENCHMARK(BM_Yardstick_ReadFields)->Arg(kLines * kPerLine)->Unit(benchmark::kMillisecond);

void BM_TransformAreas(benchmark::State& state) {
  GroupsScenery& g = TheScenery();
  viewer::TransformRequest request;
  request.areaMode = true;
  int32_t mapped = 0;
  for (auto _ : state) {
    const viewer::TransformOutcome out = viewer::TransformScenery(*g.scenery, g.areas, request);
    mapped = out.mapped;
    benchmark::DoNotOptimize(mapped);
  }
  state.counters["mapped"] = double(mapped);
  state.SetItemsProcessed(state.iterations() * int64_t(g.tracks.size()));
}
BENCHMARK(BM_TransformAreas)->Arg(kLines * kPerLine)->Unit(benchmark::kMillisecond);

void BM_Yardstick_TransformPoints(benchmark::State& state) {
  GroupsScenery& g = TheScenery();
  std::vector<SymPoint> ends;
  ends.reserve(g.tracks.size() * 2);
  for (SymTrack* t : g.tracks) {
    ends.push_back(t->point1);
    ends.push_back(t->point2);
  }
  int32_t mapped = 0;
  for (auto _ : state) {
    mapped = 0;
    for (SymPoint& p : ends) {
      SymTransform first, second;
      if (viewer::FindTransformArea(g.areas, p, first, second) < 0) continue;
      p.Transform(first);
      p.Transform(second);
      ++mapped;
    }
    benchmark::DoNotOptimize(ends.data());
  }
  state.counters["mapped"] = double(mapped / 2);
  state.SetItemsProcessed(state.iterations() * int64_t(g.tracks.size()));
}
BENCHMARK(BM_Yardstick_TransformPoints)->Arg(kLines * kPerLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
