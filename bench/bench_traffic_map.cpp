// The traffic server's map on a 1200 x 900 image of a 500 000-slot store (rows of 100 m tracks,
// every tenth occupied, every hundredth pending), beside plain yardsticks over the same slots:
//   BM_ServerDrawMap/shift: a full drawing at shifts 9, 13 and 17 (a few tracks, a district, the
//     whole store); BM_PlainLines/shift: QPainter lines between the ends of the slots that the
//     same view keeps (the same culling rectangle), in the same pens.
//   BM_ServerDrawPartial: a partial drawing (only the blinking records) of the whole store;
//     BM_BareScan: the slots' flag bytes read in a plain loop.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdint>

#include "canvas/Qtcanvas.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Editing.h"
#include "traffic/Servermap.h"

namespace {

constexpr int kSlots = 500'000;
constexpr int kPerRow = 1000;
constexpr int32_t kMetre = 8192;
constexpr int kWidth = 1200, kHeight = 900;

store::BinManager& Store() {
  static store::BinManager* s = [] {
    auto* m = new store::BinManager;
    store::CurrentStoreScope keep;
    store::CurrentStore = m;
    for (int i = 0; i < kSlots - 1; ++i) {
      store::VsfRecord* r = m->Allocate(0x4001, 1, false);
      const int32_t x = (i % kPerRow) * 100 * kMetre, y = (i / kPerRow) * 50 * kMetre;
      r->points[0] = store::MakePoint(x, y);
      r->points[1] = store::MakePoint(x + 33 * kMetre, y);
      r->points[2] = store::MakePoint(x + 67 * kMetre, y);
      r->points[3] = store::MakePoint(x + 100 * kMetre, y);
      r->length = 100 * kMetre;
      if (i % 100 == 0)
        store::SetRecordMark(r, 1);
      else if (i % 10 == 0)
        store::SetRecordMark(r, 2);
    }
    return m;
  }();
  return *s;
}

// The middle of the store, so that at shift 17 the image holds all of it.
ServerMapView View(int shift) {
  ServerMapView v;
  v.centreX = 50'000 * kMetre;
  v.centreY = 12'500 * kMetre;
  v.halfW = kWidth / 2;
  v.halfH = kHeight / 2;
  v.zoomShift = shift;
  return v;
}

void BM_ServerDrawMap(benchmark::State& state) {
  store::BinManager& s = Store();
  const ServerMapView view = View(static_cast<int>(state.range(0)));
  ServerMapOptions options;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    canvas::QtCanvas canvas(image);
    ServerMapPainter(canvas, view, s, options).Draw(true);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

void BM_PlainLines(benchmark::State& state) {
  store::BinManager& s = Store();
  const ServerMapView view = View(static_cast<int>(state.range(0)));
  const int z = view.zoomShift;
  // The rectangle the painter culls by: the image and 300 m around it.
  const int64_t margin = 300 * kMetre;
  const int64_t x0 = view.centreX - (int64_t(kWidth + 1) << z) - margin, x1 = view.centreX + (int64_t(kWidth - 1) << z) + margin;
  const int64_t y0 = view.centreY - (int64_t(kHeight + 1) << z) - margin, y1 = view.centreY + (int64_t(kHeight - 1) << z) + margin;
  auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter p(&image);
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      if (!store::IsInRectangle(r, clamp(x0), clamp(y0), clamp(x1), clamp(y1))) continue;
      p.setPen(QColor::fromRgb(store::RecordMark(r) == 2 ? 0xFF0000 : 0x808080));
      const canvas::ScreenPoint a = view.ToScreen(r->points[0].x, r->points[0].y);
      const canvas::ScreenPoint b = view.ToScreen(r->points[3].x, r->points[3].y);
      p.drawLine(a.x, a.y, b.x, b.y);
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

void BM_ServerDrawPartial(benchmark::State& state) {
  store::BinManager& s = Store();
  const ServerMapView view = View(17);
  ServerMapOptions options;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    canvas::QtCanvas canvas(image);
    ServerMapPainter(canvas, view, s, options).Draw(false);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

void BM_BareScan(benchmark::State& state) {
  store::BinManager& s = Store();
  for (auto _ : state) {
    int odd = 0;
    for (int i = 1; i < s.SlotCount(); ++i) odd += s.SlotAt(i)->flags & 1;
    benchmark::DoNotOptimize(odd);
  }
  state.SetItemsProcessed(state.iterations() * kSlots);
}

}  // namespace

BENCHMARK(BM_ServerDrawMap)->Arg(9)->Arg(13)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLines)->Arg(9)->Arg(13)->Arg(17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerDrawPartial)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
