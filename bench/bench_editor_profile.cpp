// The longitudinal profile of a 100 km gradeline in a 200 000-slot store over terrain: its full
// redraw at zoom 10 on 1200 x 900 beside one QPainter polyline through the same points on the
// same image, and its opening (marks, axis, terrain samples) beside one pass over the slots and
// as many terrain lookups as the opening makes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "canvas/Qtcanvas.h"
#include "editor/Profileview.h"
#include "store/Binman.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Terrain.h"

namespace {

using store::VsfRecord;

constexpr int kSlots = 200000;
constexpr int kWidth = 1200, kHeight = 900;
constexpr int32_t kUnitsPerM = 8192;
constexpr int32_t kStartMm = 120000000;

store::StorePoint Pt(double xm, double ym, double zm) {
  return store::MakePoint(int32_t(xm * kUnitsPerM), int32_t(ym * kUnitsPerM), int32_t(zm * kUnitsPerM));
}

void Link(VsfRecord* a, VsfRecord* b) {
  a->end2Link = store::IdOfRecord(b);
  b->end1Link = store::IdOfRecord(a) + 1;
}

// Heights rise and fall gently along the line: 200 m plus a wave of 10 m over 5 km.
double Height(double xm) {
  return 200 + 10 * ((int(xm) / 2500) % 2 ? 1 - (int(xm) % 2500) / 2500.0 : (int(xm) % 2500) / 2500.0);
}

struct Scene {
  store::BinManager store{kSlots + 64};
  VsfRecord* first = nullptr;
  Scene() {
    // 100 gradeline records of 1 km along the x axis.
    std::vector<VsfRecord*> grade;
    for (int k = 0; k < 100; ++k) {
      VsfRecord* g = store.Allocate(0x7101, 1, false);
      g->End1() = Pt(k * 1000.0, 0, 210), g->End2() = Pt((k + 1) * 1000.0, 0, 210);
      g->Control1() = Pt(k * 1000.0 + 333, 0, 210), g->Control2() = Pt(k * 1000.0 + 667, 0, 210);
      g->length = 1000 * kUnitsPerM;
      g->value = kStartMm + k * 1000000;
      g->word96 = uint32_t(g->value + 1000000);
      if (!grade.empty()) Link(grade.back(), g);
      grade.push_back(g);
    }
    first = grade[0];
    // 2 000 cross sections every 50 m, a break at every tenth.
    std::vector<VsfRecord*> sections;
    for (int i = 0; i < 2000; ++i) {
      const double x = i * 50.0;
      VsfRecord* s = store.Allocate(i % 10 == 0 ? 0x7280 : 0x7200, 1, false);
      s->value = kStartMm + i * 50000;
      s->End1() = Pt(x, 5, Height(x) - 1), s->End2() = Pt(x, -5, Height(x) - 1);
      s->Control1() = Pt(x, 7, Height(x)), s->Control2() = Pt(x, 0, Height(x));
      s->nameLink = store::IdOfRecord(grade[size_t(i / 20)]);
      s->SetU16At(72, 1000);
      if (!sections.empty()) Link(sections.back(), s);
      sections.push_back(s);
    }
    grade[0]->nameLink = store::IdOfRecord(sections[0]);
    // 4 000 track segments of 25 m on the gradeline, in a chain.
    VsfRecord* previous = nullptr;
    std::vector<VsfRecord*> tracks;
    for (int i = 0; i < 4000; ++i) {
      const double x = i * 25.0;
      VsfRecord* t = store.Allocate(0x4001, 1, false);
      t->End1() = Pt(x, 0, Height(x)), t->End2() = Pt(x + 25, 0, Height(x + 25));
      t->Control1() = Pt(x + 8, 0, Height(x + 8)), t->Control2() = Pt(x + 17, 0, Height(x + 17));
      t->length = 25 * kUnitsPerM;
      t->value = kStartMm + i * 25000;
      t->nameLink = store::IdOfRecord(grade[size_t(i / 40)]);
      if (previous) Link(previous, t);
      previous = t;
      tracks.push_back(t);
    }
    // 3 000 poles with their spans and 500 signals along the track.
    VsfRecord* pole = nullptr;
    for (int i = 0; i < 3000; ++i) {
      const double x = i * 33.3;
      VsfRecord* p = store.Allocate(0x8080, 1, false);
      p->nameLink = store::IdOfRecord(tracks[size_t(std::min(int(x / 25), 3999))]);
      p->value = kStartMm + int32_t(x * 1000);
      p->End1() = Pt(x, 3, Height(x)), p->Control1() = Pt(x, 3, Height(x) + 8);
      p->Control2() = Pt(x, 3, Height(x) + 6), p->End2() = Pt(x, 3, Height(x) + 6);
      if (pole) Link(pole, p);
      pole = p;
    }
    for (int i = 0; i < 500; ++i) {
      const double x = i * 200.0 + 10;
      VsfRecord* s = store.Allocate(0x9080, 1, false);
      s->nameLink = store::IdOfRecord(tracks[size_t(int(x / 25))]);
      s->value = kStartMm + int32_t(x * 1000);
      s->End1() = Pt(x, -3, Height(x) + 5), s->Control1() = Pt(x, -3, Height(x));
      s->SetU32At(104, 1 | 2 << 3 | 3 << 6);
    }
    // Terrain: strips of 100 m, two triangles each.
    for (int k = 0; k < 1000; ++k) {
      const double x0 = k * 100.0, x1 = x0 + 100;
      for (int t = 0; t < 2; ++t) {
        VsfRecord* tri = store.Allocate(0x3000, 1, false);
        tri->Control1() = Pt(x0, -300, Height(x0) - 3);
        tri->Control2() = t ? Pt(x1, 300, Height(x1) - 3) : Pt(x1, -300, Height(x1) - 3);
        tri->End2() = t ? Pt(x0, 300, Height(x0) - 3) : Pt(x1, 300, Height(x1) - 3);
        store::UpdateTriangleCentre(tri);
      }
    }
    // The rest of the store: tracks and objects elsewhere, of no gradeline.
    while (store.SlotCount() < kSlots) {
      const int i = store.SlotCount();
      VsfRecord* r = store.Allocate(i % 3 ? 0x4001 : 0xA000, 1, false);
      r->End1() = Pt((i % 500) * 40.0, 2000 + (i / 500) * 40.0, 150);
      r->End2() = Pt((i % 500) * 40.0 + 30, 2000 + (i / 500) * 40.0, 150);
      r->length = 30 * kUnitsPerM;
    }
  }
};

Scene& TheScene() {
  static std::unique_ptr<Scene> scene = std::make_unique<Scene>();
  return *scene;
}

editor::profile::ProfileView OpenedView() {
  Scene& s = TheScene();
  editor::profile::ProfileView v;
  v.selected = s.first;
  editor::profile::OpenProfile(v, s.store);
  v.centreX = kWidth / 2, v.centreY = kHeight / 2;
  v.SetZoom(10);
  // Centred on the middle of the line.
  v.viewX = v.WorldX(kStartMm + 50000000);
  v.viewY = 205 * kUnitsPerM;
  return v;
}

void BM_ProfileDraw(benchmark::State& st) {
  Scene& s = TheScene();
  editor::profile::ProfileView v = OpenedView();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : st) {
    canvas::QtCanvas canvas(image);
    editor::profile::DrawProfile(canvas, v, s.store);
  }
}
BENCHMARK(BM_ProfileDraw)->Unit(benchmark::kMillisecond);

// The yardstick: one polyline through the points the drawing places (each record's points and
// the terrain samples), on the same image.
void BM_PlainPolyline(benchmark::State& st) {
  Scene& s = TheScene();
  editor::profile::ProfileView v = OpenedView();
  std::vector<QPoint> points;
  for (int n = 1; n < s.store.SlotCount(); ++n) {
    VsfRecord* r = s.store.SlotAt(n);
    if (!(r->flags & 8) || store::IsTriangle(r)) continue;
    for (int i = 0; i < 4; ++i) {
      const canvas::ScreenPoint p = v.ToScreen(v.WorldX(r->value), r->points[i].z);
      points.emplace_back(p.x, p.y);
    }
  }
  for (int i = v.firstSample; i < v.lastSample; ++i) {
    const canvas::ScreenPoint p = v.ToScreen(v.WorldX(int64_t(i) * 10000), v.samples[size_t(i)]);
    points.emplace_back(p.x, p.y);
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (auto _ : st) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(0x8D, 0xBB, 0x8C));
    painter.setPen(Qt::black);
    painter.drawPolyline(points.data(), int(points.size()));
  }
  st.counters["points"] = double(points.size());
}
BENCHMARK(BM_PlainPolyline)->Unit(benchmark::kMillisecond);

void BM_ProfileOpen(benchmark::State& st) {
  Scene& s = TheScene();
  for (auto _ : st) {
    editor::profile::ProfileView v;
    v.selected = s.first;
    editor::profile::OpenProfile(v, s.store);
    benchmark::DoNotOptimize(v.samples.data());
  }
}
BENCHMARK(BM_ProfileOpen)->Unit(benchmark::kMillisecond);

// The yardstick: one pass over the slots and a terrain lookup at every point the opening samples
// (every 10 m of the line), with the same triangle cache.
void BM_BareScanAndLookups(benchmark::State& st) {
  Scene& s = TheScene();
  store::CurrentStore = &s.store;
  for (auto _ : st) {
    int marked = 0;
    for (int n = 1; n < s.store.SlotCount(); ++n) marked += (s.store.SlotAt(n)->flags & 8) != 0;
    VsfRecord* cache = nullptr;
    double sum = 0;
    for (int i = kStartMm / 10000; i < kStartMm / 10000 + 10000; ++i) {
      store::StorePoint p{};
      double direction = 0;
      store::PointAtChainage(s.first, i * 10000, p, direction);
      sum += store::TerrainHeightAt(p, &cache, false);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(marked);
  }
}
BENCHMARK(BM_BareScanAndLookups)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // the texts of the labels need fonts
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
