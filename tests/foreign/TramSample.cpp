#include "TramSample.h"

#include <cstring>

#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace foreign_test {

using store::VsfRecord;
using testing_support::P;

namespace {

constexpr uint16_t kTramGaugeMm = 1435;
constexpr uint16_t kRoadWidthMm = 6000;

VsfRecord* Track(VsfRecord* r) {
  r->width1 = kTramGaugeMm, r->width2 = kTramGaugeMm;
  return r;
}

// A stop marker: a marker of kind 0x9001 named 'p' or 'q' and 1000 + the stop number.
VsfRecord* StopMarker(testing_support::StoreBuilder& build, VsfRecord* track, const store::StorePoint& at,
                      const char* name) {
  VsfRecord* m = build.Signal(1, at, track, nullptr);
  store::SetCurveText(m, name);
  return m;
}

}  // namespace

void BuildTramSample(store::BinManager& bin) {
  testing_support::StoreBuilder build(bin);
  VsfRecord* file = bin.Allocate(store::kKindSceneryName, 1, false);
  std::memcpy(bin.Header()->coordinateSystem, "PUWG1992", 8);
  bin.Header()->SetOriginKm(500, 300);
  bin.Header()->version = 16;
  // The scenery export's layer choices (a word of layer bits per group): every layer.
  for (int g = 0; g < 16; ++g) file->SetU16At(20 + 2 * g, 0xFFFF);
  store::SetRecordText(file, "scenery\\TRAMWAJ.SCN");

  // The first turnout at the origin heading east, its branch to the left; the second one 60 m
  // beyond its end 2, its branch to the right and left free.
  VsfRecord* t1 = Track(build.Turnout(1, P(0, 0), 0, false));
  Track(t1->Next());
  store::SetCurveText(t1, "a1");
  const store::StorePoint t1End2 = t1->End2();
  const double x1 = double(t1End2.x.Get()) / 8192.0;
  VsfRecord* t2 = Track(build.Turnout(1, P(x1 + 60, 0), 0, true));
  Track(t2->Next());
  store::SetCurveText(t2, "a0");
  const double x2 = double(t2->End2().x.Get()) / 8192.0;

  // Leg 0 of the first turnout: a straight to the west with stop 1.
  VsfRecord* west = Track(build.Straight(P(-40, 0), P(0, 0)));
  build.Join(west, 1, t1, 0);
  west->word96 = store::IdOfRecord(StopMarker(build, west, P(-20, 2), "p1001"));

  // Between the turnouts: two straights in line.
  VsfRecord* s1 = Track(build.Straight(t1End2, P(x1 + 30, 0)));
  VsfRecord* s2 = Track(build.Straight(P(x1 + 30, 0), P(x1 + 60, 0)));
  build.Chain({s1, s2});
  build.Join(t1, 1, s1, 0);
  build.Join(s2, 1, t2, 0);

  // Beyond the first turnout's branch: a straight on in the branch's direction.
  VsfRecord* branch = t1->Next();
  const store::StorePoint b2 = branch->End2(), c2 = branch->Control2();
  const double bx = double(b2.x.Get()) / 8192, by = double(b2.y.Get()) / 8192;
  const double dx = double(b2.x.Get() - c2.x.Get()), dy = double(b2.y.Get() - c2.y.Get());
  const double len = std::hypot(dx, dy);
  VsfRecord* b1 = Track(build.Straight(b2, P(bx + 40 * dx / len, by + 40 * dy / len)));
  build.Join(t1, 3, b1, 0);

  // Beyond the second turnout: a straight, a left arc of 25 m through a quarter turn, and a
  // straight north with stop 2, linked from both stop words.
  VsfRecord* s3 = Track(build.Straight(t2->End2(), P(x2 + 20, 0)));
  VsfRecord* arc = Track(build.Arc(P(x2 + 20, 0), P(x2 + 45, 25), testing_support::M(25), true));
  VsfRecord* s4 = Track(build.Straight(P(x2 + 45, 25), P(x2 + 45, 55)));
  build.Chain({s3, arc, s4});
  build.Join(t2, 1, s3, 0);
  const uint32_t stop2 = store::IdOfRecord(StopMarker(build, s4, P(x2 + 47, 40), "q1002"));
  s4->word96 = stop2, s4->word100 = stop2;

  // Roads on a direction line 20 m south: one chain running east, one whose two free ends are
  // both end 2, and one road without a base.
  VsfRecord* line = build.DirectionLine(P(-60, -20), P(200, -20));
  auto road = [&](double xa, double xb, double y, bool based) {
    VsfRecord* r = build.Straight(P(xa, y), P(xb, y), 0x5001);
    r->width1 = kRoadWidthMm, r->width2 = kRoadWidthMm;
    if (based) r->baseLink = store::IdOfRecord(line);
    return r;
  };
  VsfRecord* r1 = road(-40, 0, -20, true);
  VsfRecord* r2 = road(0, 40, -20, true);
  build.Chain({r1, r2});
  VsfRecord* ra = road(100, 80, -20, true);
  VsfRecord* rb = road(100, 120, -20, true);
  build.Join(ra, 0, rb, 0);
  road(-40, 40, -40, false);
}

std::filesystem::path TramSampleFile() { return testing_support::SourceDir() / "sample/vsfdata/tramwaj.vsf"; }

}  // namespace foreign_test
