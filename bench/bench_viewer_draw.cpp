// The viewer's redraw and its cache refresh over the generated scenery of 100 000 tracks
// (ViewerBenchScenery.h), loaded once.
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
#include "bench/BenchRatio.h"
#include "ViewerBenchScenery.h"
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

using namespace viewer_bench;

// Writes both zoom fields together so that they agree: shift 3 gives 2 << 3 = 16 units per pixel,
// shift 12 gives 8192. The view belongs to the shared fixture, so a shift stays set until the next
// call.
void SetShift(viewer::TerenView& v, int shift) {
  v.ZoomShift = shift;
  v.UnitsPerPixel = 2 << shift;
}

void BM_DrawView(benchmark::State& state) {
  Fixture& f = TheFixture();
  SetShift(f.view, int(state.range(0)));
  QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
  for (auto _ : state) {
    // A new canvas for each pass, so its set-up and tear-down count in the time, as the painter's
    // do in BM_PlainLines.
    canvas::QtCanvas canvas(image);
    f.view.DrawView(canvas, f.scenery);
  }
}
BENCHMARK(BM_DrawView)->Arg(3)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

void BM_PlainLines(benchmark::State& state) {
  Fixture& f = TheFixture();
  viewer::TerenView& v = f.view;
  SetShift(v, int(state.range(0)));
  // Set by hand because DrawView is not called here. It has to follow SetShift, or the rectangle
  // would be taken at the zoom an earlier benchmark left behind.
  v.VisibleRect = v.Visible(kImageWidth, kImageHeight);
  QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
  const SymList* tracks = f.scenery->List(symtype::Track);
  int64_t drawn = 0;
  for (auto _ : state) {
    image.fill(QColor(0x99, 0xB7, 0xB4));
    // The painter lives for one pass only, so the next fill meets an image that is not being
    // painted on.
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // Restarted in each pass, so the counter reports the tracks of one redraw and not their sum
    // over the iterations.
    drawn = 0;
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = static_cast<SymTrack*>(tracks->ObjectAt(i));
      if (!v.ShowsBox(t->MapRect())) continue;
      // Map points are x, z pairs: 0 and 1 hold the first end, 6 and 7 the second. The pairs
      // between them are the curve's control points, which a straight line leaves out.
      const auto a = v.S(t->MapPoints()[0], t->MapPoints()[1]), b = v.S(t->MapPoints()[6], t->MapPoints()[7]);
      painter.drawLine(a.x, a.y, b.x, b.y);
      ++drawn;
    }
  }
  state.counters["tracks"] = double(drawn);
}
// The same arguments as BM_DrawView, since main pairs the two by zoom.
BENCHMARK(BM_PlainLines)->Arg(3)->Arg(6)->Arg(9)->Arg(12)->Unit(benchmark::kMillisecond);

// Sets no zoom of its own: the view keeps the shift of whichever drawing benchmark ran last.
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
  // Negates the axis and cuts toward zero after adding a half. With s = 100, m = -1.236 gives
  // 123.6 + 0.5 = 124.1, hence 124. The product has to fit 32 bits, as the cast is undefined
  // beyond them.
  auto unit = [s](double m) { return int32_t(std::trunc(-s * m + 0.5)); };
  int64_t sum = 0;
  for (auto _ : state) {
    // Starts inside out, minima at the top of the range and maxima at the bottom, so the first
    // track replaces all four.
    int32_t box[4] = {2147483647, 2147483647, -2147483647, -2147483647};
    const SymList* tracks = f.scenery->List(symtype::Track);
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = static_cast<SymTrack*>(tracks->ObjectAt(i));
      const int32_t u1 = unit(t->point1.x), v1 = unit(t->point1.z), u2 = unit(t->point2.x),
                    v2 = unit(t->point2.z);
      // vector1 and vector2 are offsets from their own ends, so they are added in metres before
      // the conversion. The order is that of MapPoints: end, two control points, end.
      int32_t m[8] = {u1,
                      v1,
                      unit(t->point1.x + t->vector1.x),
                      unit(t->point1.z + t->vector1.z),
                      unit(t->point2.x + t->vector2.x),
                      unit(t->point2.z + t->vector2.z),
                      u2,
                      v2};
      // The inner points are read by nothing else; without this the compiler could drop their
      // conversion and the yardstick would do less work.
      benchmark::DoNotOptimize(m);
      box[0] = std::min({box[0], u1, u2}), box[1] = std::min({box[1], v1, v2});
      box[2] = std::max({box[2], u1, u2}), box[3] = std::max({box[3], v1, v2});
    }
    const SymList* triangles = f.scenery->List(symtype::Triangles);
    for (int i = 0; i < triangles->Count(); ++i) {
      auto* n = static_cast<SymTriangles*>(triangles->ObjectAt(i));
      SymTriangles::View* view = n->Drawing();
      // A node without a drawing view is skipped, and the smaller of the two sizes bounds the
      // loop, because drawingPoints is filled in place and not resized.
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
      // Same order as box above: minimum x, minimum z, maximum x, maximum z. Both wire ends must
      // be converted first.
      w->mapRect[0] = std::min(w->drawing[0][0], w->drawing[1][0]);
      w->mapRect[2] = std::max(w->drawing[0][0], w->drawing[1][0]);
      w->mapRect[1] = std::min(w->drawing[0][1], w->drawing[1][1]);
      w->mapRect[3] = std::max(w->drawing[0][1], w->drawing[1][1]);
    }
    // A model or sound is a single point, so its box is that point twice. Nothing is stored in the
    // node; DoNotOptimize keeps the four conversions.
    auto spot = [&](auto* n) {
      const int32_t at[4] = {unit(n->position.x), unit(n->position.z), unit(n->position.x), unit(n->position.z)};
      benchmark::DoNotOptimize(at);
    };
    for (int type : {symtype::Model, symtype::Sound}) {
      const SymList* list = f.scenery->List(type);
      for (int i = 0; i < list->Count(); ++i) {
        // The cast is unchecked, so the node type has to match the list being walked.
        if (type == symtype::Model)
          spot(static_cast<SymNodeModel*>(list->ObjectAt(i)));
        else
          spot(static_cast<SymNodeSound*>(list->ObjectAt(i)));
      }
    }
    // Gives the box a use: with no reader, the search for its minimum could be removed.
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
  // Rows name benchmarks as function, slash, argument, so a change to the Arg lists has to be
  // repeated here. BM_UpdateExtents and BM_BareViewUnits have no row.
  return bench_support::RatioMain(argc, argv,
                                  {{"viewer map at zoom 3/plain lines", "BM_DrawView/3", "BM_PlainLines/3", "<= 4 x"},
                                   {"viewer map at zoom 6/plain lines", "BM_DrawView/6", "BM_PlainLines/6", "<= 4 x"},
                                   {"viewer map at zoom 9/plain lines", "BM_DrawView/9", "BM_PlainLines/9", "<= 4 x"},
                                   {"viewer map at zoom 12/plain lines", "BM_DrawView/12", "BM_PlainLines/12",
                                    "<= 4 x"}});
}
