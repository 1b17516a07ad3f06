// The viewer's redraw and its cache refresh over a generated scenery of 100 000 tracks (straights,
// arcs and switches, joined end to end as a loaded scenery is after "Połącz tory") with catenary
// spans, terrain triangles, includes, models and sounds in proportion, loaded once.
//
// Yardsticks in the same run: BM_PlainLines draws one QPainter line per visible track between its
// ends on the same image (after the same background fill); BM_BareViewUnits computes the same
// view units as BM_UpdateExtents in one bare pass over the entries' fields.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "canvas/Qtcanvas.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenview.h"

namespace {

constexpr int kLines = 100;           // parallel lines 50 m apart
constexpr int kTracksPerLine = 1000;  // 25 m each: 25 km a line
constexpr int kImageWidth = 1200, kImageHeight = 900;

std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

std::string TrackText(int line, int i) {
  const double z = line * 50.0, x1 = -i * 25.0, x2 = x1 - 25.0;
  std::string head = "node -1 0 t" + std::to_string(line) + "_" + std::to_string(i) + " track ";
  const std::string look = " 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 ";
  if (i % 50 == 25) {  // a switch with its branch bending away
    return head + "switch" + look + Number(x1) + " 0 " + Number(z) + " 0 0 0 0 0 0 0 " + Number(x2) + " 0 " +
           Number(z) + " 0 0 " + Number(x1) + " 0 " + Number(z) + " 0 -8 0 0 8 0 -0.5 " + Number(x2) + " 0 " +
           Number(z + 1) + " 0 300 endtrack\n";
  }
  if (i % 10 == 5) {  // an arc of a large radius
    return head + "normal" + look + Number(x1) + " 0 " + Number(z) + " 0 -8.3 0 0.1 8.3 0 0.1 " + Number(x2) +
           " 0 " + Number(z) + " 0 3000 endtrack\n";
  }
  return head + "normal" + look + Number(x1) + " 0 " + Number(z) + " 0 0 0 0 0 0 0 " + Number(x2) + " 0 " +
         Number(z) + " 0 0 endtrack\n";
}

struct Fixture {
  SymScenery* scenery = nullptr;
  viewer::TerenView view;

  Fixture() {
    InstallStatementParser();
    const auto dir = bench_support::BenchDir();
    std::string text;
    text.reserve(size_t(kLines) * kTracksPerLine * 120);
    for (int line = 0; line < kLines; ++line) {
      for (int i = 0; i < kTracksPerLine; ++i) {
        text += TrackText(line, i);
        const double x = -i * 25.0 - 12.5, z = line * 50.0;
        // Per ten tracks: one terrain triangle node beside the line and two includes.
        if (i % 10 == 0) {
          text += "node -1 0 none triangles grass\n" + Number(x) + " 0 " + Number(z + 5) +
                  " 0 1 0 0 0 end\n" + Number(x - 20) + " 0 " + Number(z + 5) + " 0 1 0 0 0 end\n" +
                  Number(x) + " 0 " + Number(z + 25) + " 0 1 0 0 0\nendtri\n";
          text += "include SS_b.inc S" + std::to_string(line) + "_" + std::to_string(i) + " " + Number(x) +
                  " 0 " + Number(z - 3) + " 90 end\n";
          text += "include tr/slup.inc " + Number(x) + " 0 " + Number(z + 3) + " 0 end\n";
        }
        // A span of the overhead line every 50 m, its wires 5.6 and 7 m above the track.
        if (i % 2 == 0)
          text += "node -1 0 w" + std::to_string(line) + "_" + std::to_string(i) +
                  " traction zasilanie 3000 1600 0.0178 cu 1 0\n" + Number(-i * 25.0) + " 5.6 " + Number(z) +
                  "\n" + Number(-i * 25.0 - 50) + " 5.6 " + Number(z) + "\n" + Number(-i * 25.0) + " 7 " +
                  Number(z) + "\n" + Number(-i * 25.0 - 50) + " 7 " + Number(z) +
                  "\n0.7 5 2 0 vis\nendtraction\n";
        if (i % 50 == 0)
          text += "node 500 0 m" + std::to_string(line) + "_" + std::to_string(i) + " model " + Number(x) +
                  " 0 " + Number(z + 10) + " 0 dom.t3d none endmodel\n";
        if (i % 200 == 0)
          text += "node 80 0 s" + std::to_string(line) + "_" + std::to_string(i) + " sound " + Number(x) +
                  " 0 " + Number(z + 10) + " ptaki.wav endsound\n";
      }
    }
    std::filesystem::create_directories(dir / "scenery");
    std::FILE* f = std::fopen((dir / "scenery" / "bench.scn").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::filesystem::current_path(dir);
    scenery = new SymScenery(nullptr, "scenery\\bench.scn");
    CurrentScenery = scenery;
    scenery->Load(true);
    // Joined end to end, as the launcher's track join leaves a scenery.
    const SymList* tracks = scenery->List(symtype::Track);
    for (int line = 0; line < kLines; ++line) {
      SymTrack* previous = nullptr;
      for (int i = 0; i < kTracksPerLine; ++i) {
        auto* t =
            dynamic_cast<SymTrack*>(tracks->ObjectOf("t" + std::to_string(line) + "_" + std::to_string(i)));
        if (!t) continue;
        if (previous) {
          previous->SetLink(1, {t, symtrack::ToPoint1});
          t->SetLink(0, {previous, symtrack::ToPoint2});
        }
        previous = t;
      }
    }
    view.SetFamily(viewer::kFamily1000px);
    view.PanStep256 = false;
    view.HalfWidth = kImageWidth / 2;
    view.HalfHeight = kImageHeight / 2;
    view.UpdateExtents(scenery);
    view.UpdateGeoOrigin(*scenery);
    view.NotShownYet = false;
    // As the window sets it for a scenery outside PUWG 1992: no map sheet designations.
    view.Options.MapSheets = false;
    // The middle of the generated area.
    const auto [u, v] = view.R(-12500, 2500);
    view.ViewCentreX = u;
    view.ViewCentreY = v;
  }
};

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

void SetShift(viewer::TerenView& v, int shift) {
  v.ZoomShift = shift;
  v.UnitsPerPixel = 2 << shift;
}

void BM_DrawView(benchmark::State& state) {
  Fixture& f = TheFixture();
  SetShift(f.view, int(state.range(0)));
  QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    canvas::QtCanvas canvas(image);
    f.view.DrawView(canvas, f.scenery);
  }
}
BENCHMARK(BM_DrawView)->Arg(3)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_PlainLines(benchmark::State& state) {
  Fixture& f = TheFixture();
  viewer::TerenView& v = f.view;
  SetShift(v, int(state.range(0)));
  v.VisibleRect = v.Visible(kImageWidth, kImageHeight);
  QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
  const SymList* tracks = f.scenery->List(symtype::Track);
  int64_t drawn = 0;
  for (auto _ : state) {
    image.fill(QColor(0x99, 0xB7, 0xB4));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    drawn = 0;
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = static_cast<SymTrack*>(tracks->ObjectAt(i));
      if (!v.ShowsBox(t->MapRect())) continue;
      const auto a = v.S(t->MapPoints()[0], t->MapPoints()[1]), b = v.S(t->MapPoints()[6], t->MapPoints()[7]);
      painter.drawLine(a.x, a.y, b.x, b.y);
      ++drawn;
    }
  }
  state.counters["tracks"] = double(drawn);
}
BENCHMARK(BM_PlainLines)->Arg(3)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_UpdateExtents(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) f.view.UpdateExtents(f.scenery);
}
BENCHMARK(BM_UpdateExtents)->Unit(benchmark::kMillisecond);

// The same view units straight from the fields: every track's four points and box, every
// triangle vertex, include position, span end and box, model and sound position.
void BM_BareViewUnits(benchmark::State& state) {
  Fixture& f = TheFixture();
  const double s = f.view.UnitsPerMetre;
  auto unit = [s](double m) { return int32_t(std::trunc(-s * m + 0.5)); };
  int64_t sum = 0;
  for (auto _ : state) {
    int32_t box[4] = {2147483647, 2147483647, -2147483647, -2147483647};
    const SymList* tracks = f.scenery->List(symtype::Track);
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = static_cast<SymTrack*>(tracks->ObjectAt(i));
      const int32_t u1 = unit(t->point1.x), v1 = unit(t->point1.z), u2 = unit(t->point2.x),
                    v2 = unit(t->point2.z);
      int32_t m[8] = {u1,
                      v1,
                      unit(t->point1.x + t->vector1.x),
                      unit(t->point1.z + t->vector1.z),
                      unit(t->point2.x + t->vector2.x),
                      unit(t->point2.z + t->vector2.z),
                      u2,
                      v2};
      benchmark::DoNotOptimize(m);
      box[0] = std::min({box[0], u1, u2}), box[1] = std::min({box[1], v1, v2});
      box[2] = std::max({box[2], u1, u2}), box[3] = std::max({box[3], v1, v2});
    }
    const SymList* triangles = f.scenery->List(symtype::Triangles);
    for (int i = 0; i < triangles->Count(); ++i) {
      auto* n = static_cast<SymTriangles*>(triangles->ObjectAt(i));
      SymTriangles::View* view = n->Drawing();
      for (size_t k = 0; view && k < n->vertices.size() && k < view->drawingPoints.size(); ++k)
        view->drawingPoints[k] = {unit(n->vertices.Position(k).x), unit(n->vertices.Position(k).z)};
    }
    const SymList* includes = f.scenery->List(symtype::Include);
    for (int i = 0; i < includes->Count(); ++i) {
      auto* inc = static_cast<SymInclude*>(includes->ObjectAt(i));
      const SymPoint p = inc->Position();
      inc->SetMapPoint(0, unit(p.x), unit(p.z));
    }
    const SymList* spans = f.scenery->List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i) {
      auto* w = static_cast<SymTraction*>(spans->ObjectAt(i));
      for (int k = 0; k < 2; ++k)
        w->drawing[k][0] = unit(w->wire1[k].x), w->drawing[k][1] = unit(w->wire1[k].z);
      w->mapRect[0] = std::min(w->drawing[0][0], w->drawing[1][0]);
      w->mapRect[2] = std::max(w->drawing[0][0], w->drawing[1][0]);
      w->mapRect[1] = std::min(w->drawing[0][1], w->drawing[1][1]);
      w->mapRect[3] = std::max(w->drawing[0][1], w->drawing[1][1]);
    }
    auto spot = [&](auto* n) {
      const int32_t at[4] = {unit(n->position.x), unit(n->position.z), unit(n->position.x), unit(n->position.z)};
      benchmark::DoNotOptimize(at);
    };
    for (int type : {symtype::Model, symtype::Sound}) {
      const SymList* list = f.scenery->List(type);
      for (int i = 0; i < list->Count(); ++i) {
        if (type == symtype::Model)
          spot(static_cast<SymNodeModel*>(list->ObjectAt(i)));
        else
          spot(static_cast<SymNodeSound*>(list->ObjectAt(i)));
      }
    }
    sum += box[0];
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareViewUnits)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Texts need fonts, and fonts an application; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
