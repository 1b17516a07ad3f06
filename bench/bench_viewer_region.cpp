// The viewer's region tools over a generated scenery of 400 000 statements: "Przelicz wysokości"
// with a profile of 74 cross lines over every entry (BM_ProfileHeights), and "Usuń obiekty spoza
// grupy" with half the statements outside the group, written to their file first
// (BM_RemoveOutsideGroup).
//
// Yardsticks in the same run: BM_Yardstick_Interpolate runs the same profile interpolation on
// copies of the same points (the ends and control points of every track, taken before the
// timing) and stores the heights back into the copies; BM_Yardstick_WriteSpans writes the source
// bytes of the same statements to one file through the same atomic writer. Aim: each within 2
// times its yardstick.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "platform/FileIo.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "viewer/Profileregion.h"
#include "viewer/Terenview.h"

namespace {

constexpr int kRows = 400;  // rows 10 m apart, each 1000 tracks of 10 m along z
constexpr double kLength = 10000;

std::string RegionNumber(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

struct RegionBench {
  SymScenery* scenery = nullptr;
  viewer::HeightProfile profile;
  int count = 0;

  explicit RegionBench(int statements) {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::string text;
    text.reserve(size_t(statements) * 130);
    const int perRow = statements / kRows;
    for (int row = 0; row < kRows; ++row)
      for (int i = 0; i < perRow; ++i) {
        const double x = row * 10.0, z1 = i * kLength / perRow, z2 = (i + 1) * kLength / perRow;
        const bool arc = i % 10 == 5;
        text += "node -1 0 r" + std::to_string(row) + "_" + std::to_string(i) +
                " track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 " + RegionNumber(x) + " 0 " +
                RegionNumber(z1) + " 0 " + (arc ? "0.1 0 3 -0.1 0 -3 " : "0 0 0 0 0 0 ") + RegionNumber(x) +
                " 0 " + RegionNumber(z2) + " 0 " + (arc ? "3000" : "0") + " endtrack\n";
      }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "region.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\region.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    count = scenery->List(symtype::Track)->Count();
    // 74 cross lines along the route, rails rising 2 m a line.
    profile.ProfileLines.resize(74);
    for (int k = 0; k < 74; ++k)
      viewer::SetProfileLine(profile.ProfileLines[size_t(k)], k * 100, 0, 100 + 2.0 * k, -1 + k * (kLength + 2) / 73, 0);
    profile.WindowMinX = -1;
    profile.WindowMaxX = 1e9;
  }
};

RegionBench& Bench() {
  static RegionBench b(400000);
  return b;
}

void BM_ProfileHeights(benchmark::State& state) {
  RegionBench& b = Bench();
  for (auto _ : state) benchmark::DoNotOptimize(viewer::LiftHeights(*b.scenery, b.profile, false));
  state.SetItemsProcessed(state.iterations() * b.count);
}
BENCHMARK(BM_ProfileHeights)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_Interpolate(benchmark::State& state) {
  RegionBench& b = Bench();
  std::vector<SymPoint> points;
  const SymList& list = *b.scenery->List(symtype::Track);
  for (int i = 0; i < list.Count(); ++i) {
    const auto* t = static_cast<const SymTrack*>(list.ObjectAt(i));
    SymPoint p1 = t->point1, p2 = t->point2, c1 = p1, c2 = p2;
    c1.Add(t->vector1);
    c2.Add(t->vector2);
    points.insert(points.end(), {p1, c1, c2, p2});
  }
  for (auto _ : state) {
    for (SymPoint& p : points) p.y = b.profile.ProfileHeightAt(p);
    benchmark::DoNotOptimize(points.data());
  }
  state.SetItemsProcessed(state.iterations() * b.count);
}
BENCHMARK(BM_Yardstick_Interpolate)->Unit(benchmark::kMillisecond);

// Every other statement of the scenery file is in the group.
void MarkHalf(SymScenery& s) {
  bool in = false;
  for (SymItem* c = s.FirstChild(); c; c = c->Next()) {
    c->flags &= ~(symflag::Converted | symflag::Moved);
    c->flags |= symflag::Active;
    if ((in = !in)) c->flags |= symflag::Moved;
  }
}

void BM_RemoveOutsideGroup(benchmark::State& state) {
  RegionBench& b = Bench();
  viewer::TerenView view;
  int32_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MarkHalf(*b.scenery);
    // Unchanged statements write their source bytes, as the yardstick does.
    for (SymItem* c = b.scenery->FirstChild(); c; c = c->Next()) c->flags &= ~symflag::Modified;
    state.ResumeTiming();
    removed = viewer::RemoveOutsideMovedSet(view, *b.scenery).count;
  }
  benchmark::DoNotOptimize(removed);
  state.SetItemsProcessed(state.iterations() * b.count);
}
BENCHMARK(BM_RemoveOutsideGroup)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_Yardstick_WriteSpans(benchmark::State& state) {
  RegionBench& b = Bench();
  MarkHalf(*b.scenery);
  std::vector<const SymItem*> outside;
  for (const SymItem* c = b.scenery->FirstChild(); c; c = c->Next())
    if (!(c->flags & symflag::Moved)) outside.push_back(c);
  const std::filesystem::path file = bench_support::BenchDir() / "scenery" / "spans.scm";
  for (auto _ : state) {
    plat::AtomicFileWriter writer(file);
    for (const SymItem* c : outside) writer.Write(c->SourceSpan());
    benchmark::DoNotOptimize(writer.Commit());
  }
  state.SetItemsProcessed(state.iterations() * b.count);
}
BENCHMARK(BM_Yardstick_WriteSpans)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
