// "Przekrój z rowami wg terenu" with "25 na raz" on a store of 200 000 slots holding 20 000
// terrain triangles and a gradeline with 25 free cross sections, each step redrawn as the window
// shows it; beside it the yardstick: 25 bare passes reading the kind and the point +32 of every
// slot (what a redraw's search for nearby tracks cannot do with less).
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "canvas/Qtcanvas.h"
#include "editor/Crosstemplates.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Terrain.h"

namespace {

constexpr int kSlots = 200000;
constexpr int kTriangles = 20000;
constexpr int kSections = 25;
constexpr int32_t kMetre = 8192;

struct Fixture {
  std::unique_ptr<store::BinManager> bin = std::make_unique<store::BinManager>(kSlots + 16);
  std::vector<store::VsfRecord*> sections;
  std::vector<std::vector<unsigned char>> shapes;  // the sections as built, to start each run alike
};

Fixture& Generated() {
  static Fixture f = [] {
    Fixture m;
    store::CurrentStore = m.bin.get();
    // Terrain: 100 x 100 squares of 20 m, two triangles each, rising 1 in 200 to the east; the
    // gradeline runs through the middle row.
    for (int row = 0; row < 100; ++row)
      for (int col = 0; col < 100; ++col) {
        auto corner = [&](int c, int r) {
          return store::MakePoint(c * 20 * kMetre, (r - 50) * 20 * kMetre,
                                  (100 * kMetre) + c * 20 * kMetre / 200);
        };
        const store::StorePoint a = corner(col, row), b = corner(col + 1, row), c = corner(col + 1, row + 1),
                                d = corner(col, row + 1);
        for (auto [p, q, r] : {std::tuple{a, b, c}, {a, c, d}}) {
          store::VsfRecord* t = m.bin->Allocate(0x3000, 1, false);
          t->Control1() = p, t->Control2() = q, t->End2() = r;
          store::UpdateTriangleCentre(t);
        }
      }
    store::VsfRecord* g = m.bin->Allocate(0x7101, 1, false);
    g->End1() = store::MakePoint(0, 0, 103 * kMetre);
    g->End2() = store::MakePoint(2000 * kMetre, 0, 113 * kMetre);
    g->SetU16At(80, 780);
    g->Bytes()[82] = g->Bytes()[83] = 25;
    store::VsfRecord* prev = nullptr;
    for (int i = 0; i < kSections; ++i) {
      store::VsfRecord* x = m.bin->Allocate(0x7200, 1, false);
      const int32_t at = (500 + 20 * i) * kMetre;
      x->value = at / kMetre * 1000;
      x->nameLink = store::IdOfRecord(g);
      const int32_t z = 103 * kMetre + at / 200;
      x->Control2() = store::MakePoint(at, 0, z);
      x->Control1() = store::MakePoint(at, kMetre, z);
      x->End1() = store::MakePoint(at, 3 * kMetre, z), x->End2() = store::MakePoint(at, -3 * kMetre, z);
      if (prev) {
        prev->end2Link = store::IdOfRecord(x);
        x->end1Link = store::IdOfRecord(prev) | 1;
      }
      prev = x;
      m.sections.push_back(x);
    }
    for (store::VsfRecord* x : m.sections) m.shapes.emplace_back(x->Bytes(), x->Bytes() + 128);
    // Filler records up to 200 000 slots: tracks far away from the sections.
    while (m.bin->SlotCount() < kSlots) {
      store::VsfRecord* r = m.bin->Allocate(0x4001, 1, false);
      r->Control1() = store::MakePoint(-5000 * kMetre, 5000 * kMetre, 0);
    }
    return m;
  }();
  store::CurrentStore = f.bin.get();
  return f;
}

void BM_TwentyFiveRun(benchmark::State& state) {
  Fixture& f = Generated();
  QImage picture(400, 300, QImage::Format_RGB32);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < f.sections.size(); ++i) std::memcpy(f.sections[i], f.shapes[i].data(), 128);
    state.ResumeTiming();
    // As the window runs it: the triangles indexed for the run, each step drawn.
    editor::TerrainProbe probe;
    probe.IndexTriangles();
    canvas::QtCanvas canvas(picture);
    store::VsfRecord* shown = editor::RunOnSections(
        f.sections.front(), true,
        [&](store::VsfRecord* k) {
          editor::ShapeOutcome out = editor::ComputeProfile(k, editor::ProfileMode::Terrain, probe);
          editor::DrawCrossSection(canvas, k, probe);
          return out;
        },
        nullptr);
    benchmark::DoNotOptimize(shown);
  }
  // Every section was computed (and so locked), none refused.
  for (const store::VsfRecord* k : f.sections)
    if (!(k->word84 & 1u)) state.SkipWithError("a cross section was not computed");
}
BENCHMARK(BM_TwentyFiveRun)->Unit(benchmark::kMillisecond);

void BM_TwentyFiveBareScans(benchmark::State& state) {
  Fixture& f = Generated();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int pass = 0; pass < kSections; ++pass)
      for (int n = 1; n < f.bin->SlotCount(); ++n) {
        const store::VsfRecord* r = f.bin->SlotAt(n);
        sum += r->kind.Get() + r->points[store::kControl1].x.Get();
      }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_TwentyFiveBareScans)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
