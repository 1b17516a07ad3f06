// The "Linie" tab's name search beside a bare scan that compares each slot's inline text bytes,
// and showing a point object (the position preview over every track within 400 m) beside a bare
// scan that reads each slot's kind and P[1]. The store is generated: 200 000 slots of named
// tracks and roads on a 100 m grid, the searched name at the end.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstring>
#include <memory>
#include <string>

#include "canvas/Qtcanvas.h"
#include "editor/Points.h"
#include "editor/Selection.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

namespace {

constexpr int kSlots = 200000;

std::string NameOf(int i) { return (i % 3 == 0 ? "Tor*" : "Droga*") + std::to_string(i); }

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 16);
    store::CurrentStore = m.get();
    for (int i = 1; i < kSlots; ++i) {
      store::VsfRecord* r = m->Allocate(i % 3 == 0 ? 0x4001 : 0x5001, 1, false);
      for (int p = 0; p < 4; ++p)
        r->points[p] =
            store::MakePoint((i % 1000) * 8192 * 100 + p * 8192 * 30, (i / 1000) * 8192 * 100, 4096);
      r->length = 8192 * 90;
      store::SetCurveText(r, NameOf(i));
    }
    std::memcpy(m->Header()->coordinateSystem, "PUWG1992", 8);
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

// The last track's name.
std::string Wanted() {
  int i = kSlots - 1;
  while (i % 3 != 0) --i;
  return NameOf(i);
}

void BM_SearchByName(benchmark::State& state) {
  store::BinManager& s = Generated();
  const std::string name = Wanted();
  if (editor::SearchByName(s, 0, name, 2) == 0) state.SkipWithError("the name was not found");
  for (auto _ : state) benchmark::DoNotOptimize(editor::SearchByName(s, 0, name, 2));
}
BENCHMARK(BM_SearchByName)->Unit(benchmark::kMillisecond);

void BM_BareNameScan(benchmark::State& state) {
  store::BinManager& s = Generated();
  // The yardstick: each slot's inline text bytes compared with the wanted ones, no decoding.
  const std::string name = Wanted();
  for (auto _ : state) {
    int found = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      if (r->count < 1 || r->Group() != 4) continue;
      if (std::memcmp(r->Bytes() + 109, name.data(), name.size()) == 0) found = i;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BareNameScan)->Unit(benchmark::kMillisecond);

void BM_ShowPointObject(benchmark::State& state) {
  store::BinManager& s = Generated();
  static store::VsfRecord* obj = [&] {
    store::VsfRecord* o = s.Allocate(0xA101, 1, false);
    for (auto& p : o->points) p = store::MakePoint(500 * 8192 * 100, 100 * 8192 * 100 + 8192 * 3, 4096);
    return o;
  }();
  QImage picture(200, 150, QImage::Format_RGB32);
  canvas::QtCanvas canvas(picture);
  for (auto _ : state) editor::DrawPositionPreview(canvas, s, obj);
}
BENCHMARK(BM_ShowPointObject)->Unit(benchmark::kMillisecond);

void BM_BareScan(benchmark::State& state) {
  store::BinManager& s = Generated();
  // The yardstick: the kind and P[1] of every slot read and tested against a 400 m box.
  const int64_t ox = 500LL * 8192 * 100, oy = 100LL * 8192 * 100;
  for (auto _ : state) {
    int near = 0;
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      if (r->count < 1 || r->Group() != 4) continue;
      const int64_t dx = r->points[1].x - ox, dy = r->points[1].y - oy;
      near += dx * dx + dy * dy <= int64_t(3276800) * 3276800;
    }
    benchmark::DoNotOptimize(near);
  }
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
