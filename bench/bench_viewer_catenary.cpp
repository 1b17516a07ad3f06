// The catenary checks of the viewer's menu "Sieć" over the generated scenery (ViewerBenchScenery.h:
// 100 000 tracks, 50 000 spans end to end along 100 lines, 10 000 poles), loaded once: the count of
// wrong cantilevers, one search for an unfastened span from the first one, and the insulator pass,
// each as one menu command runs it.
//
// Yardstick in the same run: BM_Yardstick_LinkGrid, LinkAllNeighbours on the same spans (the plain
// grid over the span ends and pole anchors), as the checks link each span they look at.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchSupport.h"
#include "ViewerBenchScenery.h"
#include "scenery/Symlist.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "viewer/Terencatenary.h"

namespace {

using namespace viewer_bench;

void BM_CatenaryChecks(benchmark::State& state) {
  Fixture& f = TheFixture();
  LinkAllNeighbours(*f.scenery);
  int64_t wrong = 0, unfastened = 0, insulators = 0;
  for (auto _ : state) {
    wrong = viewer::CheckCantilevers(*f.scenery, false).count;
    // One search from the first span, as one click makes it.
    int32_t index = 0;
    unfastened = viewer::FindUnfastenedSpan(*f.scenery, index).span ? 1 : 0;
    insulators = viewer::RecomputeInsulators(*f.scenery);
  }
  state.counters["wrong"] = double(wrong);
  state.counters["unfastened"] = double(unfastened);
  state.counters["insulators"] = double(insulators);
}
BENCHMARK(BM_CatenaryChecks)->Unit(benchmark::kMillisecond);

void BM_Yardstick_LinkGrid(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) LinkAllNeighbours(*f.scenery);
  state.counters["spans"] = double(f.scenery->List(symtype::Traction)->Count());
}
BENCHMARK(BM_Yardstick_LinkGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
