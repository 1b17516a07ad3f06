// Tracing the track and road sets out of an editor store: the tangent polygons of chains, the
// polyline slots of turnout legs, stop markers, open road chains, and stores that are damaged
// (loops, freed slots, a turnout without its second slot). The store is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "TramSample.h"
#include "foreign/Ats2009.h"
#include "platform/FileIo.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using foreign::AtsKomplet;
using foreign::AtsPolyline;
using foreign::AtsWalk;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct V {
  double x, y, value;
  int number = 0, flags = 0;
};

void ExpectLine(const AtsPolyline& line, const std::vector<V>& want, double tolerance = 2e-3) {
  ASSERT_EQ(line.vertexCount, int(want.size()));
  for (size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE("vertex " + std::to_string(k));
    const foreign::AtsVertex& v = line.vertices[k];
    EXPECT_NEAR(v.x, want[k].x, tolerance);
    EXPECT_NEAR(v.y, want[k].y, tolerance);
    EXPECT_NEAR(v.value, want[k].value, 1e-3);
    EXPECT_EQ(v.number, want[k].number);
    EXPECT_EQ(v.flags, want[k].flags);
  }
}

double Mx(const store::StorePoint& p) { return double(p.x.Get()) / 8192; }
double My(const store::StorePoint& p) { return double(p.y.Get()) / 8192; }

// The whole store as bytes: what a tracing must leave as it was.
std::string TraceImage(const store::BinManager& bin) {
  std::string out;
  for (int n = 0; n < bin.SlotCount(); ++n)
    if (const VsfRecord* r = bin.SlotAt(n)) out.append(reinterpret_cast<const char*>(r), 128);
  return out;
}

VsfRecord* GaugedTrack(VsfRecord* r, uint16_t mm = 1435) {
  r->width1 = mm;
  return r;
}

}  // namespace

// One chain traced by itself: the format's vertex rules for straights, joints, arcs and the
// direction of travel.
TEST(AtsTrace, ChainsBecomeTangentPolygons) {
  struct Case {
    const char* name;
    std::vector<V> want;
    void (*build)(StoreBuilder&, VsfRecord*&, uint8_t&);
  };
  const Case cases[] = {
      {"two straights in line: start, joint (moved 0.04 m left), end",
       {{0, 0, 1.435}, {20, 0.04, 0.01}, {40, 0, 36}},
       [](StoreBuilder& b, VsfRecord*& first, uint8_t& d) {
         first = GaugedTrack(b.Straight(P(0, 0), P(20, 0)));
         b.Chain({first, b.Straight(P(20, 0), P(40, 0))});
         d = 1;
       }},
      {"three straights: every second joint moves",
       {{0, 0, 1.435}, {20, 0.04, 0.01}, {40, 0, 0.01}, {60, 0, 36}},
       [](StoreBuilder& b, VsfRecord*& first, uint8_t& d) {
         first = GaugedTrack(b.Straight(P(0, 0), P(20, 0)));
         b.Chain({first, b.Straight(P(20, 0), P(40, 0)), b.Straight(P(40, 0), P(60, 0))});
         d = 1;
       }},
      {"straight, arc, straight: the arc's tangent points are no vertices",
       {{0, 0, 1.435}, {70, 0, 50}, {70, 80, 36}},
       [](StoreBuilder& b, VsfRecord*& first, uint8_t& d) {
         first = GaugedTrack(b.Straight(P(0, 0), P(20, 0)));
         b.Chain({first, b.Arc(P(20, 0), P(70, 50), M(50), true), b.Straight(P(70, 50), P(70, 80))});
         d = 1;
       }},
      {"an arc without its radius word: the radius from its geometry",
       {{0, 0, 1.435}, {70, 0, 50}, {70, 80, 36}},
       [](StoreBuilder& b, VsfRecord*& first, uint8_t& d) {
         first = GaugedTrack(b.Straight(P(0, 0), P(20, 0)));
         VsfRecord* arc = b.Arc(P(20, 0), P(70, 50), M(50), true);
         arc->offset = 0;
         b.Chain({first, arc, b.Straight(P(70, 50), P(70, 80))});
         d = 1;
       }},
      {"walked from end 2, across a reversed record",
       {{40, 0, 2.0}, {20, -0.04, 0.01}, {0, 0, 36}},
       [](StoreBuilder& b, VsfRecord*& first, uint8_t& d) {
         first = GaugedTrack(b.Straight(P(20, 0), P(40, 0)), 2000);
         b.Join(first, 0, b.Straight(P(20, 0), P(0, 0)), 0);
         d = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::BinManager bin;
    StoreBuilder build(bin);
    VsfRecord* first = nullptr;
    uint8_t d = 1;
    c.build(build, first, d);
    const std::string before = TraceImage(bin);
    AtsKomplet set;
    set.AllocatePolylines(2);
    AtsWalk walk(bin);
    VsfRecord* stop = first;
    EXPECT_EQ(set.TraceChain(walk, 1, first, false, d, &stop), 0);  // a free end's code
    EXPECT_EQ(stop, nullptr);
    ExpectLine(set.polylines[1], c.want);
    EXPECT_EQ(walk.Mark(first), 0);
    EXPECT_EQ(TraceImage(bin), before);
  }
  store::BinManager bin;
  AtsKomplet set;
  set.AllocatePolylines(1);
  AtsWalk walk(bin);
  EXPECT_EQ(set.TraceChain(walk, 0, nullptr, false, 1), -1);
  EXPECT_EQ(set.polylines[0].vertexCount, 0);
}

TEST(AtsTrace, StoreWithoutTurnoutsGivesOneEntryOfEach) {
  store::BinManager bin;
  StoreBuilder build(bin);
  build.Chain({build.Straight(P(0, 0), P(20, 0)), build.Straight(P(20, 0), P(40, 0))});
  AtsKomplet tracks, roads;
  foreign::BuildAtsSets(bin, tracks, roads);
  EXPECT_EQ(tracks.SwitchCount(), 1);
  EXPECT_EQ(tracks.PolylineCount(), 1);
  EXPECT_EQ(tracks.polylines[0].vertexCount, 0);  // tracks touching no turnout are not exported
  EXPECT_EQ(roads.PolylineCount(), 0);
}

TEST(AtsTrace, TurnoutWithAFreeEnd1SideGetsAnEmptyPolyline) {
  store::BinManager bin;
  StoreBuilder build(bin);
  VsfRecord* t = GaugedTrack(build.Turnout(1, P(10, 5), 0, false));
  store::SetCurveText(t, "a1");
  AtsKomplet tracks, roads;
  foreign::BuildAtsSets(bin, tracks, roads);
  ASSERT_EQ(tracks.SwitchCount(), 2);
  const foreign::AtsSwitch& s = tracks.switches[1];
  EXPECT_EQ(s.legs[0], 1);
  EXPECT_EQ(s.legs[1], 2);
  EXPECT_EQ(s.legs[2], 3);
  EXPECT_EQ(s.operation, 1);
  EXPECT_EQ(s.springDirection, 1);
  EXPECT_NEAR(s.x, 10, 1e-3);
  EXPECT_NEAR(s.y, 5, 1e-3);
  ASSERT_EQ(tracks.PolylineCount(), 4);
  const AtsPolyline& free1 = tracks.polylines[1];
  EXPECT_EQ(free1.vertexCount, 0);
  EXPECT_EQ(free1.startSwitch, 1);
  EXPECT_EQ(free1.endSwitch, 0);
  EXPECT_NEAR(free1.vertices[0].x, 10, 1e-3);
  EXPECT_NEAR(free1.vertices[0].y, 5, 1e-3);
  // The straight track alone, and the diverging track with the turnout's 50.0 at its vertex; a
  // free end ties the polyline to no switch (not back to its own).
  ExpectLine(tracks.polylines[2], {{10, 5, 1.435}, {Mx(t->End2()), My(t->End2()), 36}});
  EXPECT_EQ(tracks.polylines[2].endSwitch, 0);
  ASSERT_EQ(tracks.polylines[3].vertexCount, 3);
  EXPECT_EQ(tracks.polylines[3].vertices[1].value, 50.0f);
  EXPECT_EQ(tracks.polylines[3].endSwitch, 0);
  EXPECT_EQ(s.legs[0], 1);
  const int32_t routes[16] = {2, 1, 1, 1, 3, 1, 1, 1, 2, 1, 1, 1, 3, 1, 1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.routes[i], routes[i]);
  // Entry 0 repeats entry 1.
  EXPECT_EQ(tracks.switches[0].legs[2], 3);
  EXPECT_EQ(tracks.polylines[0].startSwitch, 1);
}

TEST(AtsTrace, TrackLeavingAndReenteringItsTurnoutGetsNoSlot) {
  store::BinManager bin;
  StoreBuilder build(bin);
  VsfRecord* t = build.Turnout(1, P(0, 0), 0, false);
  VsfRecord* a = build.Straight(t->End2(), P(60, 30));
  VsfRecord* b = build.Straight(P(60, 30), t->Next()->End2());
  build.Join(t, 1, a, 0);
  build.Chain({a, b});
  build.Join(b, 1, t, 3);
  AtsKomplet tracks, roads;
  foreign::BuildAtsSets(bin, tracks, roads);
  ASSERT_EQ(tracks.SwitchCount(), 2);
  EXPECT_EQ(tracks.switches[1].legs[0], 1);
  EXPECT_EQ(tracks.switches[1].legs[1], 0);
  EXPECT_EQ(tracks.switches[1].legs[2], 0);
  EXPECT_EQ(tracks.PolylineCount(), 2);
}

// Two turnouts: the chain between them is traced once, by the lower number, and its far end is
// tied to the leg it reaches; turnouts touching at their ends 1 get a polyline of two vertices.
TEST(AtsTrace, ChainsBetweenTurnoutsAreTiedToBoth) {
  struct Case {
    const char* name;
    int farLeg;  // leg of turnout 2 that the chain reaches
  };
  for (const Case& c : {Case{"end 1", 0}, Case{"end 2", 1}, Case{"branch", 2}, Case{"face to face", 0}}) {
    SCOPED_TRACE(c.name);
    const bool face = std::string(c.name) == "face to face";
    store::BinManager bin;
    StoreBuilder build(bin);
    VsfRecord* t1 = GaugedTrack(build.Turnout(1, P(0, 0), 0, false));
    const double x1 = Mx(t1->End2());
    VsfRecord* t2 = nullptr;
    if (face) {
      t2 = build.Turnout(1, P(0, 0), 3.14159265358979, false);
      build.Join(t1, 0, t2, 0);
    } else {
      VsfRecord* s = build.Straight(t1->End2(), P(x1 + 30, 0));
      build.Join(t1, 1, s, 0);
      if (c.farLeg == 0) {
        t2 = build.Turnout(1, P(x1 + 30, 0), 0, false);
        build.Join(s, 1, t2, 0);
      } else {
        // Turnout 2 points back at turnout 1; the chain comes in by its end 2 or its branch.
        t2 = build.Turnout(1, P(x1 + 100, 0), 3.14159265358979, c.farLeg == 2);
        VsfRecord* u = build.Straight(P(x1 + 30, 0), c.farLeg == 1 ? t2->End2() : t2->Next()->End2());
        build.Chain({s, u});
        build.Join(u, 1, t2, c.farLeg == 1 ? 1 : 3);
      }
    }
    AtsKomplet tracks, roads;
    foreign::BuildAtsSets(bin, tracks, roads);
    ASSERT_EQ(tracks.SwitchCount(), 3);
    const int b = face ? tracks.switches[1].legs[0] : tracks.switches[1].legs[1];
    ASSERT_GT(b, 0);
    const AtsPolyline& line = tracks.polylines[size_t(b)];
    EXPECT_EQ(line.startSwitch, 1);
    EXPECT_EQ(line.endSwitch, 2);
    EXPECT_EQ(tracks.switches[2].legs[c.farLeg], -b);
    if (face) {
      ExpectLine(line, {{0, 0, 1.435}, {0, 0, 36}});
    } else {
      // The last vertex is turnout 2's end 1 whichever way the chain comes in.
      ASSERT_GE(line.vertexCount, 2);
      EXPECT_NEAR(line.vertices[line.vertexCount - 1].x, Mx(t2->End1()), 2e-3);
      EXPECT_NEAR(line.vertices[line.vertexCount - 1].y, My(t2->End1()), 2e-3);
      EXPECT_EQ(line.vertices[line.vertexCount - 1].value, 36.0f);
    }
  }
}

// Stop markers on the tracks of a leg: the number from the name, the flag bit by the word and
// the direction of travel; a second link to the same marker read once; other markers ignored.
TEST(AtsTrace, StopMarkersMarkTheirVertex) {
  struct Case {
    const char* name;
    const char* marker;
    int offset;     // 96, 100, or 0 both
    bool reversed;  // the track runs against the direction of travel
    int number, flags;
  };
  const Case cases[] = {
      {"p by word 96 along", "p1003", 96, false, 3, 1},
      {"p by word 100 along", "p1003", 100, false, 3, 2},
      {"q by word 96 against", "q1004", 96, true, 4, 2},
      {"q by word 100 against", "q1004", 100, true, 4, 1},
      {"both words, one marker", "p1005", 0, false, 5, 1},
      {"number not above 1000", "p1000", 96, false, 0, 0},
      {"another letter", "r1003", 96, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::BinManager bin;
    StoreBuilder build(bin);
    VsfRecord* t = GaugedTrack(build.Turnout(1, P(0, 0), 0, false));
    const double x1 = Mx(t->End2());
    VsfRecord* s =
        c.reversed ? build.Straight(P(x1 + 30, 0), t->End2()) : build.Straight(t->End2(), P(x1 + 30, 0));
    build.Join(t, 1, s, c.reversed ? 1 : 0);
    VsfRecord* m = build.Signal(1, P(x1 + 10, 2), s, nullptr);
    store::SetCurveText(m, c.marker);
    const uint32_t id = store::IdOfRecord(m);
    if (c.offset != 100) s->word96 = id;
    if (c.offset != 96) s->word100 = id;
    const std::string before = TraceImage(bin);
    AtsKomplet tracks, roads;
    foreign::BuildAtsSets(bin, tracks, roads);
    const AtsPolyline& line = tracks.polylines[size_t(tracks.switches[1].legs[1])];
    ASSERT_EQ(line.vertexCount, 2);
    EXPECT_EQ(line.vertices[1].number, c.number);
    EXPECT_EQ(line.vertices[1].flags, c.flags);
    EXPECT_EQ(TraceImage(bin), before);  // the duplicate link stays where it is
  }
}

TEST(AtsTrace, OpenRoadChainsFromEitherEnd) {
  store::BinManager bin;
  StoreBuilder build(bin);
  VsfRecord* line = build.DirectionLine(P(-100, 0), P(100, 0));
  auto road = [&](double xa, double xb, bool based) {
    VsfRecord* r = GaugedTrack(build.Straight(P(xa, 0), P(xb, 0), 0x5001), 7000);
    if (based) r->baseLink = store::IdOfRecord(line);
    return r;
  };
  // Both free ends are ends 2: the chain starts from the first one in slot order.
  VsfRecord* a = road(20, 0, true);
  VsfRecord* b = road(20, 40, true);
  build.Join(a, 0, b, 0);
  road(50, 60, false);  // no base: not exported
  AtsKomplet tracks, roads;
  foreign::BuildAtsSets(bin, tracks, roads);
  ASSERT_EQ(roads.PolylineCount(), 1);
  ExpectLine(roads.polylines[0], {{0, 0, 7}, {20, 0.04, 0.01}, {40, 0, 36}});
  EXPECT_EQ(roads.switches.size(), 0u);
}

// A chain whose other free end lies on a road without a base counts half in the road set's
// size; such chains are added behind it instead of being written past it.
TEST(AtsTrace, RoadChainsBeyondTheCountAreAdded) {
  store::BinManager bin;
  StoreBuilder build(bin);
  VsfRecord* line = build.DirectionLine(P(-100, 0), P(100, 0));
  for (int i = 0; i < 3; ++i) {
    VsfRecord* based = build.Straight(P(0, 10 * i), P(20, 10 * i), 0x5001);
    based->baseLink = store::IdOfRecord(line);
    build.Chain({based, build.Straight(P(20, 10 * i), P(40, 10 * i), 0x5001)});
  }
  AtsKomplet tracks, roads;
  const foreign::AtsTraceReport report = foreign::BuildAtsSets(bin, tracks, roads);
  ASSERT_EQ(roads.PolylineCount(), 3);
  EXPECT_EQ(report.addedRoadChains, 2);
  for (int i = 0; i < 3; ++i)
    ExpectLine(roads.polylines[size_t(i)],
               {{0, 10.0 * i, 0}, {20, 10.0 * i + 0.04, 0.01}, {40, 10.0 * i, 36}});
}

// A chain longer than a polyline holds stops at vertex 99; the rest is left out and told.
TEST(AtsTrace, LongChainsStopAtTheLastVertex) {
  store::BinManager bin;
  StoreBuilder build(bin);
  VsfRecord* t = build.Turnout(1, P(0, 0), 0, false);
  const double x1 = Mx(t->End2());
  std::vector<VsfRecord*> run{t};
  for (int i = 0; i < 150; ++i) run.push_back(build.Straight(P(x1 + 10 * i, 0), P(x1 + 10 * i + 10, 0)));
  VsfRecord* t2 = build.Turnout(1, P(x1 + 1500, 0), 0, false);
  run.push_back(t2);
  build.Chain(run);
  AtsKomplet tracks, roads;
  const foreign::AtsTraceReport report = foreign::BuildAtsSets(bin, tracks, roads);
  EXPECT_EQ(report.cutChains, 1);
  const AtsPolyline& line = tracks.polylines[size_t(tracks.switches[1].legs[1])];
  ASSERT_EQ(line.vertexCount, 100);
  EXPECT_EQ(line.vertices[99].value, 36.0f);
  EXPECT_NEAR(line.vertices[99].x, x1 + 990, 0.05);
  EXPECT_EQ(line.endSwitch, 0);
  EXPECT_EQ(tracks.switches[2].legs[0], 0);
}

// Damaged stores: loops of one-way links, links to freed slots and past the store, a branch link
// to a record without a branch, a turnout without its second slot. A bounded walk and a defined
// result, never a write past a polyline.
TEST(AtsTrace, DamagedStoresGiveBoundedResults) {
  struct Case {
    const char* name;
    void (*damage)(StoreBuilder&, VsfRecord* t);
    int boundedWalks;
  };
  const Case cases[] = {
      {"a loop of records that add no vertex",
       [](StoreBuilder& b, VsfRecord* t) {
         // Curve kinds with straight handles: their tangents never meet.
         VsfRecord* x = b.Straight(t->End2(), P(60, 0), 0x4002);
         VsfRecord* y = b.Straight(P(60, 0), P(90, 0), 0x4002);
         b.Join(t, 1, x, 0);
         b.Chain({x, y});
         b.OneWay(y, 1, x, 0);
       },
       2},
      {"a loop of straights",
       [](StoreBuilder& b, VsfRecord* t) {
         VsfRecord* x = b.Straight(t->End2(), P(60, 0));
         VsfRecord* y = b.Straight(P(60, 0), P(90, 0));
         b.Join(t, 1, x, 0);
         b.Chain({x, y});
         b.OneWay(y, 1, x, 0);
       },
       1},
      {"a link to a freed slot and one past the store",
       [](StoreBuilder& b, VsfRecord* t) {
         VsfRecord* x = b.Straight(t->End2(), P(60, 0));
         VsfRecord* gone = b.Straight(P(60, 0), P(90, 0));
         b.Join(t, 1, x, 0);
         b.Join(x, 1, gone, 0);
         store::ClearSlot(gone);
         t->Next()->end2Link = uint32_t(b.store.SlotCount() + 40) * 128;
         t->end1Link = store::IdOfRecord(x) + 5;  // no end has code 5
       },
       0},
      {"a branch link to a record without a branch",
       [](StoreBuilder& b, VsfRecord* t) {
         VsfRecord* x = b.Straight(t->End2(), P(60, 0));
         b.Join(t, 1, x, 0);
         b.OneWay(x, 1, x, 3);
       },
       0},
      {"a turnout without its second slot",
       [](StoreBuilder& b, VsfRecord* t) {
         VsfRecord* lone = b.store.Allocate(0x4011, 1, false);
         lone->End1() = P(200, 0), lone->End2() = P(230, 0);
         lone->Control1() = P(210, 0), lone->Control2() = P(220, 0);
         VsfRecord* x = b.Straight(t->End2(), P(200, 0));
         b.Join(t, 1, x, 0);
         b.Join(x, 1, lone, 3);  // no branch to link: the link stays one way
         x->end2Link = store::IdOfRecord(lone) | 3;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store::BinManager bin;
    StoreBuilder build(bin);
    VsfRecord* t = build.Turnout(1, P(0, 0), 0, false);
    c.damage(build, t);
    const std::string before = TraceImage(bin);
    AtsKomplet tracks, roads;
    const foreign::AtsTraceReport report = foreign::BuildAtsSets(bin, tracks, roads);
    EXPECT_EQ(report.boundedWalks, c.boundedWalks);
    for (const AtsPolyline& line : tracks.polylines) {
      EXPECT_GE(line.vertexCount, 0);
      EXPECT_LE(line.vertexCount, 100);
    }
    for (const foreign::AtsSwitch& s : tracks.switches)
      for (int leg : {0, 1, 2}) EXPECT_LT(std::abs(int(s.legs[leg])), tracks.PolylineCount());
    EXPECT_EQ(TraceImage(bin), before);
  }
}

// Building the sets reads the store and changes nothing in it: the editor's marks (such as those
// of "Porównaj") stay, no turnout number is left in a second slot, no stop link is cleared and
// no curve is re-fitted.
TEST(AtsTrace, BuildingTheSetsLeavesTheStoreAsItWas) {
  store::BinManager bin;
  foreign_test::BuildTramSample(bin);
  for (int n = 1; n < bin.SlotCount(); ++n)
    if (VsfRecord* r = bin.SlotAt(n); r && r->count >= 1) store::SetRecordMark(r, 1 + n % 5);
  for (int n = 1; n < bin.SlotCount(); ++n)
    if (VsfRecord* r = bin.SlotAt(n); r && (r->kind & 7) == 2) r->offset = 0;
  const std::string before = TraceImage(bin);
  AtsKomplet tracks, roads;
  store::BinManager* current = store::CurrentStore;
  store::BinManager other;
  store::CurrentStore = &other;
  foreign::BuildAtsSets(bin, tracks, roads);
  EXPECT_EQ(store::CurrentStore, &other);
  store::CurrentStore = current;
  EXPECT_EQ(TraceImage(bin), before);
  EXPECT_GT(tracks.PolylineCount(), 1);
}

// sample/vsfdata/tramwaj.vsf is the builder's store byte for byte, loads and saves back
// unchanged, and traces into the track set checked in under tests/foreign/data and the two open
// road chains. VARNOLET_WRITE_SAMPLES=1 writes the sample and the set anew.
TEST(AtsTrace, TramSampleTracesIntoItsSets) {
  testing_support::ScratchDir scratch;
  store::BinManager built;
  foreign_test::BuildTramSample(built);
  ASSERT_TRUE(built.SaveToFile(scratch / "built.vsf"));
  const std::string expected = testing_support::ReadFile(scratch / "built.vsf");
  const auto file = foreign_test::TramSampleFile();
  const auto data = testing_support::SourceDir() / "tests/foreign/data";
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    ASSERT_TRUE(plat::WriteFileAtomic(file, expected));
  }
  const std::string bytes = testing_support::ReadFile(file);
  EXPECT_EQ(bytes, expected) << "sample/vsfdata/tramwaj.vsf differs from the store the builder makes";

  store::BinManager loaded;
  std::string error;
  ASSERT_EQ(loaded.LoadFromFile(file, &error), store::VsfLoad::Loaded) << error;
  AtsKomplet tracks, roads;
  const foreign::AtsTraceReport report = foreign::BuildAtsSets(loaded, tracks, roads);
  EXPECT_EQ(report.cutChains + report.boundedWalks + report.addedRoadChains, 0);
  ASSERT_TRUE(loaded.SaveToFile(scratch / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(scratch / "again.vsf"), bytes);

  ASSERT_TRUE(tracks.SaveToFiles(scratch / "linia"));
  std::string text;
  tracks.WriteText(text);
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    ASSERT_TRUE(tracks.SaveToFiles(data / "linia"));
    ASSERT_TRUE(plat::WriteFileAtomic(data / "linia.txt", text));
  }
  for (const char* name : {"liniad.dat", "linia.dat", "liniar.dat", "linia.txt"}) {
    SCOPED_TRACE(name);
    const std::string mine =
        std::string(name) == "linia.txt" ? text : testing_support::ReadFile(scratch / name);
    EXPECT_EQ(mine, testing_support::ReadFile(data / name));
  }

  // Two spring turnouts; the chain between them owned by the first; the free branch of the
  // second; stop 1 behind the first turnout, stop 2 at the end of the arc's chain.
  ASSERT_EQ(tracks.SwitchCount(), 3);
  ASSERT_EQ(tracks.PolylineCount(), 6);
  EXPECT_EQ(tracks.switches[1].legs[1], 2);
  EXPECT_EQ(tracks.switches[2].legs[0], -2);
  EXPECT_EQ(tracks.switches[1].springDirection, 1);
  EXPECT_EQ(tracks.switches[2].springDirection, 0);
  EXPECT_EQ(tracks.switches[2].operation, 1);
  EXPECT_EQ(tracks.polylines[1].vertices[1].number, 1);
  EXPECT_EQ(tracks.polylines[4].vertices[1].value, 25.0f);
  EXPECT_EQ(tracks.polylines[4].vertices[2].number, 2);
  EXPECT_EQ(tracks.polylines[4].vertices[2].flags, 1);
  ASSERT_EQ(roads.PolylineCount(), 2);
  ExpectLine(roads.polylines[0], {{-40, -20, 6}, {0, -19.96, 0.01}, {40, -20, 36}});
  ExpectLine(roads.polylines[1], {{80, -20, 6}, {100, -19.96, 0.01}, {120, -20, 36}});
}

// sample/linia.dat, which the launcher's "Linia.dat" dump reads from the root, is the polyline
// file traced from sample/vsfdata/tramwaj.vsf, never edited by hand. VARNOLET_WRITE_SAMPLES=1
// writes it anew.
TEST(AtsTrace, SampleRootLiniaIsTracedFromTheTramSample) {
  testing_support::ScratchDir scratch;
  store::BinManager loaded;
  std::string error;
  ASSERT_EQ(loaded.LoadFromFile(foreign_test::TramSampleFile(), &error), store::VsfLoad::Loaded) << error;
  AtsKomplet tracks, roads;
  foreign::BuildAtsSets(loaded, tracks, roads);
  ASSERT_TRUE(tracks.SaveToFiles(scratch / "linia", &error)) << error;
  const std::string traced = testing_support::ReadFile(scratch / "linia.dat");
  ASSERT_EQ(traced.size(), size_t(tracks.PolylineCount()) * sizeof(foreign::AtsPolyline));
  const auto file = testing_support::SourceDir() / "sample" / "linia.dat";
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    ASSERT_TRUE(plat::WriteFileAtomic(file, traced));
  }
  EXPECT_EQ(testing_support::ReadFile(file), traced) << "sample/linia.dat differs from the trace of tramwaj.vsf";
}

// Stores of nonsense records (kinds, counts and links drawn from what real records use): the
// tracing ends, keeps every polyline and leg inside its set and writes nothing into the store.
TEST(AtsTrace, NonsenseStoresTraceWithinBounds) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes = testing_support::NonsenseStore(seed, 300);
    store::BinManager bin;
    if (bin.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) continue;
    const std::string before = TraceImage(bin);
    AtsKomplet tracks, roads;
    foreign::BuildAtsSets(bin, tracks, roads);
    EXPECT_EQ(TraceImage(bin), before);
    for (const AtsKomplet* set : {&tracks, &roads}) {
      for (const AtsPolyline& line : set->polylines) {
        ASSERT_GE(line.vertexCount, 0);
        ASSERT_LE(line.vertexCount, 100);
        ASSERT_LT(line.startSwitch, std::max(set->SwitchCount(), 1));
        ASSERT_LT(line.endSwitch, std::max(set->SwitchCount(), 1));
      }
      for (const foreign::AtsSwitch& s : set->switches)
        for (int leg : {0, 1, 2}) ASSERT_LT(std::abs(int(s.legs[leg])), set->PolylineCount());
    }
  }
}
