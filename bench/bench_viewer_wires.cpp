// The end tool of the viewer's tab "Druty" (the wire's height over the track below both ends of a
// span, as a pick runs it) for 1000 span ends over the generated scenery of 100 000 tracks
// (ViewerBenchScenery.h), loaded once.
//
// Yardstick in the same run: BM_Yardstick_BoxScan, for the same 1000 ends, a bare loop over the
// tracks' midpoints with the same 500 m test, counting the tracks it passes; the tool does that
// scan and the over-the-track tests of the few it passes. BM_Yardstick_ArrayScan runs the test
// over midpoints copied into one array beforehand, for scale.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "BenchSupport.h"
#include "ViewerBenchScenery.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "viewer/Terenwires.h"

namespace {

using namespace viewer_bench;

constexpr int kEnds = 1000;

// Every 25th span of the scenery, both its ends: 1000 ends spread over the whole area.
std::vector<SymTraction*> BenchSpans() {
  std::vector<SymTraction*> spans;
  const SymList* list = TheFixture().scenery->List(symtype::Traction);
  for (int i = 0; i < list->Count() && int(spans.size()) * 2 < kEnds; i += 25)
    spans.push_back(static_cast<SymTraction*>(list->ObjectAt(i)));
  return spans;
}

void BM_WireEndTool(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::vector<SymTraction*> spans = BenchSpans();
  int64_t measured = 0;
  for (auto _ : state) {
    measured = 0;
    for (SymTraction* span : spans)
      for (int end = 0; end < 2; ++end) {
        viewer::WireEndRequest q;
        q.end = end;
        const viewer::WireEndResult r = viewer::EditWireEnd(f.scenery, *span, q);
        measured += !r.measured.empty();
      }
  }
  state.counters["ends"] = double(2 * spans.size());
  state.counters["measured"] = double(measured);
}
BENCHMARK(BM_WireEndTool)->Unit(benchmark::kMillisecond);

void BM_Yardstick_BoxScan(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::vector<SymTraction*> spans = BenchSpans();
  const SymList* tracks = f.scenery->List(symtype::Track);
  int64_t passed = 0;
  for (auto _ : state) {
    passed = 0;
    for (SymTraction* span : spans)
      for (int end = 0; end < 2; ++end) {
        const SymPoint e = span->wire1[end];
        for (int i = 0; i < tracks->Count(); ++i) {
          const auto* t = static_cast<const SymTrack*>(tracks->ObjectAt(i));
          const double mx = (double(t->point1.x) + double(t->point2.x)) * 0.5;
          const double mz = (double(t->point1.z) + double(t->point2.z)) * 0.5;
          passed += std::fabs(mx - e.x) < viewer::kWireSearch && std::fabs(mz - e.z) < viewer::kWireSearch;
        }
      }
    benchmark::DoNotOptimize(passed);
  }
  state.counters["ends"] = double(2 * spans.size());
  state.counters["passed"] = double(passed);
}
BENCHMARK(BM_Yardstick_BoxScan)->Unit(benchmark::kMillisecond);

// The same test over the midpoints copied beforehand into one array: what no scan of the live
// tracks can reach, shown for scale.
void BM_Yardstick_ArrayScan(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::vector<SymTraction*> spans = BenchSpans();
  const SymList* tracks = f.scenery->List(symtype::Track);
  std::vector<SymPoint> mids(size_t(tracks->Count()));
  for (int i = 0; i < tracks->Count(); ++i) static_cast<SymTrack*>(tracks->ObjectAt(i))->Position(mids[size_t(i)]);
  int64_t passed = 0;
  for (auto _ : state) {
    passed = 0;
    for (SymTraction* span : spans)
      for (int end = 0; end < 2; ++end) {
        const SymPoint e = span->wire1[end];
        for (const SymPoint& m : mids)
          passed += std::fabs(m.x - e.x) < viewer::kWireSearch && std::fabs(m.z - e.z) < viewer::kWireSearch;
      }
    benchmark::DoNotOptimize(passed);
  }
  state.counters["passed"] = double(passed);
}
BENCHMARK(BM_Yardstick_ArrayScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
