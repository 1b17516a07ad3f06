// The viewer's printed sheet and its map tile layer.
//
// BM_PrintSheet prints the generated scenery of 100 000 tracks (ViewerBenchScenery.h) on one
// "1:25 000" sheet through a PDF QPrinter, as "Drukuj" does; its yardstick BM_Yardstick_PdfCurves
// draws the same cubics (the tracks on that page, in printer pixels) with a bare QPainter on a
// QPdfWriter of the same page size and resolution. BM_TileLayer draws the tile layer of a 1200 x
// 900 image at shift 8 from a tile cache that already holds the tiles; its yardstick
// BM_Yardstick_StretchImages stretches the same pictures onto the same squares with bare
// drawImage calls.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ViewerBenchScenery.h"
#include "canvas/Qtcanvas.h"
#include "common/Mapy.h"
#include "platform/RootPath.h"
#include "viewer/Viewprint.h"
#include "viewer/Viewtiles.h"

namespace {

using namespace viewer_bench;

constexpr int32_t kScale25000 = 8;

std::string PdfName(const char* stem) { return (bench_support::BenchDir() / (std::string(stem) + ".pdf")).string(); }

// The printer "Drukuj" sets up: A4 lying, the PDF file.
void SetUpPrinter(QPrinter& printer, const std::string& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(file));
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName("Teren z Varnolet");
}

viewer::PrintSetup SetupFor(const QPrinter& printer) {
  viewer::PrintSetup setup;
  setup.printScale = kScale25000;
  setup.landscape = true;
  setup.pageWidth = printer.width();
  setup.pageHeight = printer.height();
  setup.dotsPerInchX = printer.logicalDpiX();
  setup.dotsPerInchY = printer.logicalDpiY();
  return setup;
}

void BM_PrintSheet(benchmark::State& state) {
  Fixture& f = TheFixture();
  f.view.ZoomShift = 12;
  const std::string file = PdfName("sheet");
  int tracks = 0;
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, file);
    canvas::QtCanvas canvas(printer);
    tracks = viewer::PrintSheet(canvas, *f.scenery, f.view, SetupFor(printer)).tracks;
    canvas.End();
  }
  state.counters["tracks"] = tracks;
  state.counters["pdf_kB"] = double(std::filesystem::file_size(file)) / 1024;
}
BENCHMARK(BM_PrintSheet)->Unit(benchmark::kMillisecond);

// The cubics of the tracks on that page in printer pixels, and the grid's lines.
struct PageFigures {
  std::vector<QPointF> curves;  // four points a curve
  std::vector<QLineF> grid;
  QPageLayout layout;
  int resolution = 0;
};

const PageFigures& Figures() {
  static PageFigures figures = [] {
    Fixture& f = TheFixture();
    f.view.ZoomShift = 12;
    PageFigures out;
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, PdfName("measure"));
    out.layout = printer.pageLayout();
    out.resolution = printer.resolution();
    const viewer::PrintSetup setup = SetupFor(printer);
    // The same page, sheet corner and scale as PrintSheet works out.
    struct Collect : canvas::MapCanvas {
      PageFigures* out;
      int Width() const override { return 0; }
      int Height() const override { return 0; }
      void Fill(uint32_t) override {}
      void SetPen(uint32_t, int, canvas::PenStyle) override {}
      void SetBrush(uint32_t) override {}
      void SetHollowBrush() override {}
      void Pixel(canvas::ScreenPoint, uint32_t) override {}
      void Line(canvas::ScreenPoint a, canvas::ScreenPoint b) override { out->grid.emplace_back(a.x, a.y, b.x, b.y); }
      void Polyline(const canvas::ScreenPoint*, int) override {}
      void Bezier(const canvas::ScreenPoint p[4]) override {
        for (int i = 0; i < 4; ++i) out->curves.emplace_back(p[i].x, p[i].y);
      }
      void Ellipse(int, int, int, int) override {}
      void Rectangle(int, int, int, int) override {}
      void Frame(int, int, int, int, uint32_t) override {}
      void Text(canvas::ScreenPoint, std::string_view, uint32_t, bool) override {}
      void Picture(const QImage&, int, int, int) override {}
      void Icon(const QImage&, int, int, int, int) override {}
    } collect;
    collect.out = &out;
    viewer::PrintSheet(collect, *f.scenery, f.view, setup);
    return out;
  }();
  return figures;
}

void BM_Yardstick_PdfCurves(benchmark::State& state) {
  const PageFigures& figures = Figures();
  const std::string file = PdfName("yardstick");
  for (auto _ : state) {
    QPdfWriter writer(QString::fromStdString(file));
    writer.setPageLayout(figures.layout);
    writer.setResolution(figures.resolution);
    QPainter painter(&writer);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
    for (const QLineF& line : figures.grid) painter.drawLine(line);
    painter.setPen(QPen(Qt::black, 0));
    for (size_t i = 0; i + 3 < figures.curves.size(); i += 4) {
      QPainterPath path(figures.curves[i]);
      path.cubicTo(figures.curves[i + 1], figures.curves[i + 2], figures.curves[i + 3]);
      painter.drawPath(path);
    }
    painter.end();
  }
  state.counters["tracks"] = double(figures.curves.size() / 4);
  state.counters["pdf_kB"] = double(std::filesystem::file_size(file)) / 1024;
}
BENCHMARK(BM_Yardstick_PdfCurves)->Unit(benchmark::kMillisecond);

// The tile layer: 100 m tiles of 400 pixels on disk for the whole image, read into the cache once.
struct TileScene {
  viewer::ViewUnits units;
  std::unique_ptr<TMapy> cache;
  std::vector<viewer::TileSpot> spots;
  viewer::TileView View() const {
    viewer::TileView v{units};
    v.geoOriginX = 500000;
    v.geoOriginY = 250000;
    v.geoOriginXMm = 500000000;
    v.geoOriginYMm = 250000000;
    v.width = kImageWidth;
    v.height = kImageHeight;
    v.orthoSet = "pl4k'21";
    return v;
  }
};

TileScene& Tiles() {
  static TileScene scene = [] {
    TileScene s;
    const auto dir = bench_support::BenchDir();
    std::filesystem::current_path(dir);
    plat::RootPath::ClearCache();
    s.units.SetFamily(viewer::kFamily1000px);
    s.units.PanStep256 = false;
    s.units.ZoomShift = 8;
    s.units.UnitsPerPixel = 2 << 8;
    s.units.HalfWidth = kImageWidth / 2;
    s.units.HalfHeight = kImageHeight / 2;
    s.units.ViewCentreX = 1234567;
    s.units.ViewCentreY = -765432;
    s.spots = viewer::VisibleTiles(s.View());
    QImage tile(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) tile.setPixel(x, y, qRgb(x & 255, y & 255, (x * y) & 255));
    for (const viewer::TileSpot& spot : s.spots) {
      std::string name = spot.file;
      std::replace(name.begin(), name.end(), '\\', '/');
      const auto path = dir / "gisdata" / name;
      std::filesystem::create_directories(path.parent_path());
      tile.save(QString::fromStdString(path.string()), "JPG", 85);
    }
    s.cache = std::make_unique<TMapy>("gisdata\\");
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    canvas::QtCanvas canvas(image);
    viewer::DrawTileLayer(s.View(), *s.cache, canvas);  // reads them all once
    return s;
  }();
  return scene;
}

void BM_TileLayer(benchmark::State& state) {
  TileScene& s = Tiles();
  QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    canvas::QtCanvas canvas(image);
    viewer::DrawTileLayer(s.View(), *s.cache, canvas);
  }
  state.counters["tiles"] = double(s.spots.size());
}
BENCHMARK(BM_TileLayer)->Unit(benchmark::kMicrosecond);

void BM_Yardstick_StretchImages(benchmark::State& state) {
  TileScene& s = Tiles();
  std::vector<std::pair<const QImage*, QRect>> pictures;
  for (const viewer::TileSpot& spot : s.spots)
    if (const QImage* tile = s.cache->GetTile(spot.file, spot.pixels, false))
      pictures.emplace_back(tile, QRect(int(spot.x), int(spot.y), int(spot.size), int(spot.size)));
  QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    QPainter painter(&image);
    for (const auto& [tile, rect] : pictures) painter.drawImage(rect, *tile);
  }
  state.counters["tiles"] = double(pictures.size());
}
BENCHMARK(BM_Yardstick_StretchImages)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
