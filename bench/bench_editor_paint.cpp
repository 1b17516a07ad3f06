// Repainting the editor's map of a 500 000-slot store at four zoom levels beside plain QPainter
// lines between the ends of the same slots (those inside the same clip box), on the same image.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "bench/BenchRatio.h"
#include "canvas/Qtcanvas.h"
#include "editor/Mappainter.h"
#include "store/Binman.h"
#include "store/Editing.h"
#include "store/Storewide.h"

namespace {

constexpr int kSlots = 500000;
constexpr int kWidth = 1200, kHeight = 900;

// Tracks in chains (straights and arcs with widths), roads, rivers, grade lines, cross sections,
// terrain triangles, poles, signals and placed objects over a 20 km square; every point of a
// record lies within 30 m of its first one.
store::BinManager& Store() {
  static std::unique_ptr<store::BinManager> bin = [] {
    auto s = std::make_unique<store::BinManager>(kSlots + 64);
    store::ResetLayerColours();
    static const uint16_t kinds[] = {0x4001, 0x4002, 0x4001, 0x5001, 0x6002, 0x7101,
                                     0x7201, 0x3000, 0x8000, 0x9007, 0xA000};
    store::VsfRecord* previous = nullptr;
    for (int i = 1; i < kSlots; ++i) {
      const uint16_t kind = kinds[i % 11];
      store::VsfRecord* r = s->Allocate(kind, 1, false);
      const int32_t x = (i % 700) * 8192 * 28, y = (i / 700) * 8192 * 28;
      r->End1() = store::MakePoint(x, y);
      r->Control1() = store::MakePoint(x + 8192 * 8, y + 8192 * 2);
      r->Control2() = store::MakePoint(x + 8192 * 16, y + 8192 * 3);
      r->End2() = store::MakePoint(x + 8192 * 25, y + 8192 * 4);
      r->length = 8192 * 25;
      r->width1 = r->width2 = kind < 0x5000 ? 1435 : 0;
      r->limit = 255;
      if (kind == 0xA000) {
        // A placed object's fourth point Q (+92/+96, its outline's corner) lies by the object, as
        // in a real store. Left at zero it was the store's origin, kilometres away, and every
        // object drew two lines across the whole picture: a map no scenery gives.
        r->SetU32At(92, uint32_t(x + 8192 * 12));
        r->SetU32At(96, uint32_t(y + 8192 * 10));
      }
      if (previous && kind < 0x5000) {
        r->end1Link = store::IdOfRecord(previous) + 1;
        previous->end2Link = store::IdOfRecord(r);
      }
      previous = kind < 0x5000 ? r : nullptr;
    }
    return s;
  }();
  return *bin;
}

struct Scene {
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
  editor::MapView view;
  editor::PaintState state;
  editor::MapDisplay display;
  explicit Scene(int z) {
    view.ScreenCentreX = kWidth / 2, view.ScreenCentreY = kHeight / 2;
    view.SetZoom(z);
    view.ViewCentreX = 8192 * 9800, view.ViewCentreY = 8192 * 9800;
    state.EditLayer = editor::kLayerTracks;
  }
};

void BM_DrawMap(benchmark::State& st) {
  store::BinManager& s = Store();
  Scene scene(int(st.range(0)));
  for (auto _ : st) {
    canvas::QtCanvas canvas(scene.image);
    editor::MapPainter painter(canvas, scene.view, scene.state, scene.display, &s);
    painter.cells = nullptr;
    painter.Draw();
  }
}
BENCHMARK(BM_DrawMap)->Arg(6)->Arg(10)->Arg(13)->Arg(17)->Unit(benchmark::kMillisecond);

// The yardstick: one line between the ends of each slot that the painter's clip box keeps.
void BM_PlainLines(benchmark::State& st) {
  store::BinManager& s = Store();
  Scene scene(int(st.range(0)));
  scene.view.UpdateDrawCentre();
  const int z = scene.view.ZoomShift;
  const int64_t cx = scene.view.ViewCentreX, cy = scene.view.ViewCentreY;
  const int32_t clip[4] = {int32_t(cx + ((-1 - 2 * int64_t(kWidth / 2)) << z) - 2457600),
                           int32_t(cy - ((2 * int64_t(kHeight) - kHeight - 1) << z) - 2457600),
                           int32_t(cx + ((2 * int64_t(kWidth) - kWidth - 1) << z) + 2457600),
                           int32_t(cy + ((int64_t(kHeight) + 1) << z) + 2457600)};
  int64_t drawn = 0;
  for (auto _ : st) {
    scene.image.fill(Qt::white);
    QPainter p(&scene.image);
    drawn = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      const int32_t x = r->points[1].x, y = r->points[1].y;
      if (x <= clip[0] || x >= clip[2] || y <= clip[1] || y >= clip[3]) continue;
      const editor::ScreenPoint a = scene.view.WorldToScreen(r->points[0].x, r->points[0].y);
      const editor::ScreenPoint b = scene.view.WorldToScreen(r->points[3].x, r->points[3].y);
      p.drawLine(a.x, a.y, b.x, b.y);
      ++drawn;
    }
  }
  st.counters["lines"] = double(drawn);
}
BENCHMARK(BM_PlainLines)->Arg(6)->Arg(10)->Arg(13)->Arg(17)->Unit(benchmark::kMillisecond);

// The bare scan under both: each slot's kind and key point against the clip box.
void BM_BareScan(benchmark::State& st) {
  store::BinManager& s = Store();
  for (auto _ : st) {
    int64_t inside = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      inside += r->kind != 0 && r->points[1].x > 0;
    }
    benchmark::DoNotOptimize(inside);
  }
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return bench_support::RatioMain(argc, argv,
                                  {{"map at zoom 6/plain lines", "BM_DrawMap/6", "BM_PlainLines/6", "<= 4 x"},
                                   {"map at zoom 10/plain lines", "BM_DrawMap/10", "BM_PlainLines/10", "<= 4 x"},
                                   {"map at zoom 13/plain lines", "BM_DrawMap/13", "BM_PlainLines/13", "<= 4 x"},
                                   {"map at zoom 17/plain lines", "BM_DrawMap/17", "BM_PlainLines/17", "<= 4 x"}});
}
