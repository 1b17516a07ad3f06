#pragma once
// A gradeline for the profile tests: straight east from the origin in records of 1 km, its
// chainage starting at 120 km, cross sections every 500 m (the lowest at 203.7 m), and terrain
// triangles at 200 m under it with a gap between 3 and 6 km.
#include <memory>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Terrain.h"
#include "support/StoreBuilder.h"

namespace profile_test {

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

inline constexpr int32_t kStartMm = 120000000;

struct ProfileStore {
  explicit ProfileStore(int km = 10, int32_t startMm = kStartMm, bool terrain = true) {
    std::vector<store::StorePoint> points;
    for (int k = 0; k <= km; ++k) points.push_back(P(k * 1000.0, 0, 210));
    grade = build.GradeLine(points, startMm);
    for (VsfRecord* g : grade) g->word96 = uint32_t(g->value + int32_t(g->length * store::kMmPerUnit + 0.5));
    for (int i = 0; i <= 2 * km; ++i) {
      const double x = i * 500.0;
      const double h = i == 3 ? 203.7 : 205 + (i % 4);
      VsfRecord* s = Section(x, startMm + i * 500000, h, i % 2 == 0 ? 0x7280 : 0x7200);
      s->nameLink = store::IdOfRecord(grade[std::min<size_t>(size_t(i / 2), grade.size() - 1)]);
      sections.push_back(s);
    }
    build.Chain(sections);
    for (VsfRecord* g : grade) g->nameLink = store::IdOfRecord(sections[0]);
    if (terrain)
      for (int k = 0; k < km; ++k)
        if (k < 3 || k >= 6) Strip(k * 1000.0, (k + 1) * 1000.0, 200);
  }

  VsfRecord* Section(double x, int32_t chainage, double h, uint16_t kind) {
    VsfRecord* s = store.Allocate(kind, 1, false);
    s->value = chainage;
    s->End1() = P(x, 4, h - 0.5);
    s->Control1() = P(x, 6, h - 0.2);
    s->Control2() = P(x, 0, h);
    s->End2() = P(x, -4, h - 0.5);
    s->SetU16At(72, 1000);
    return s;
  }

  // Two triangles covering x0..x1 and 200 m either side of the line.
  void Strip(double x0, double x1, double h) {
    auto tri = [&](store::StorePoint a, store::StorePoint b, store::StorePoint c) {
      VsfRecord* t = store.Allocate(0x3000, 1, false);
      t->Control1() = a, t->Control2() = b, t->End2() = c;
      store::UpdateTriangleCentre(t);
    };
    tri(P(x0, -200, h), P(x1, -200, h), P(x1, 200, h));
    tri(P(x0, -200, h), P(x1, 200, h), P(x0, 200, h));
  }

  store::BinManager store{4096};
  testing_support::StoreBuilder build{store};
  std::vector<VsfRecord*> grade, sections;
};

}  // namespace profile_test
