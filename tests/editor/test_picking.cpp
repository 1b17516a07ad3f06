// The mouse on the editor map without a window: clicks and drags, picks, group marks, cells.
#include <gtest/gtest.h>

#include <climits>

#include "editor/Mapview.h"
#include "editor/Mappainter.h"
#include "editor/Picking.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "support/DamagedSamples.h"
#include "support/StoreBuilder.h"

using namespace editor;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

TEST(MapMouse, ReleaseIsAClickOrTheEndOfADrag) {
  struct Case {
    int dragState, dx, dy;
    ReleaseKind kind;
  } cases[] = {
      {-1, 0, 0, ReleaseKind::Ignored},  {0, 0, 0, ReleaseKind::Click},
      {1, 14, 0, ReleaseKind::Click},    {1, 15, 0, ReleaseKind::DragEnd},
      {1, 10, 10, ReleaseKind::Click},   {1, 10, 11, ReleaseKind::DragEnd},
      {0, 300, 300, ReleaseKind::Click}, {1, INT_MAX, INT_MAX, ReleaseKind::DragEnd},
  };
  for (const Case& c : cases) {
    const int32_t x = int32_t(int64_t(c.dx) - 0), y = c.dy;
    EXPECT_EQ(ClassifyRelease(c.dragState, 0, 0, x, y), c.kind) << c.dragState << " " << c.dx << " " << c.dy;
  }
}

TEST(MapMouse, DragPansByTheMouseTravel) {
  MapView view;
  view.SetZoom(10);
  view.ViewCentreX = view.ViewCentreY = 1000;
  DragPan(view, 100, 100, 110, 90);  // right and up: the map follows the mouse
  EXPECT_EQ(view.ViewCentreX, 1000 - 10 * view.UnitsPerPixel);
  EXPECT_EQ(view.ViewCentreY, 1000 - 10 * view.UnitsPerPixel);
  DragPan(view, INT_MIN, INT_MIN, INT_MAX, INT_MAX);  // stops at the range's ends
  EXPECT_EQ(view.ViewCentreX, INT_MIN);
  EXPECT_EQ(view.ViewCentreY, INT_MAX);
}

namespace {

// Two parallel tracks, a direction line, a gradeline and a wall.
struct PickFixture : ::testing::Test {
  store::BinManager store;
  testing_support::StoreBuilder b{store};
  VsfRecord* near = b.Straight(P(0, 0), P(90, 0));
  VsfRecord* far = b.Straight(P(0, 30), P(90, 30));
  VsfRecord* line = b.DirectionLine(P(0, 60), P(90, 60));
  VsfRecord* grade = b.GradeLine({P(0, 90), P(90, 90)})[0];
  VsfRecord* wall = b.Straight(P(0, 120), P(90, 120), 0x7901);
  VsfRecord* none = nullptr;
};

}  // namespace

TEST_F(PickFixture, TheEditedLayerDecidesWhatAClickFinds) {
  struct Case {
    uint32_t editLayer;
    double ym;
    VsfRecord* PickFixture::*expected;
  } cases[] = {
      {2, 5, &PickFixture::near}, {2, 25, &PickFixture::far},   {2, 60, &PickFixture::far},
      {1, 5, &PickFixture::line}, {4, 60, &PickFixture::grade}, {64, 5, &PickFixture::wall},
      {0, 5, &PickFixture::none},  // no layer group named: tracks, lines and walls are held back
  };
  for (const Case& c : cases) {
    VsfRecord* got = PickNearest(store, c.editLayer, kAllLayers, M(45), M(c.ym));
    EXPECT_EQ(got, this->*c.expected) << c.editLayer << " at " << c.ym;
  }
}

TEST_F(PickFixture, ReachTiesAndFarClicks) {
  // 500 m is out of reach; a tie goes to the lower slot.
  EXPECT_EQ(PickNearest(store, 2, kAllLayers, M(45), M(-600)), nullptr);
  EXPECT_EQ(PickNearest(store, 2, kAllLayers, M(45), M(15)), near);
  for (int32_t v : {INT_MIN, INT_MAX}) EXPECT_EQ(PickNearest(store, 2, kAllLayers, v, v), nullptr);
  // Hidden arc parameters and stitching cannot be picked.
  EXPECT_FALSE(LinePickable(b.Straight(P(0, 0), P(1, 0), 0x7301), 4, 0));
  EXPECT_TRUE(LinePickable(b.Straight(P(0, 0), P(1, 0), 0x7301), 4, 0x200));
}

namespace {

// A chain of 1 m straights, each joined to the next (200 000 of them stay within the store's
// 262 km coordinate range).
std::vector<VsfRecord*> Chain(testing_support::StoreBuilder& b, int n) {
  std::vector<VsfRecord*> records;
  for (int i = 0; i < n; ++i) records.push_back(b.Straight(P(i * 1.0, 0), P(i * 1.0 + 1, 0)));
  b.Chain(records);
  return records;
}

}  // namespace

TEST(MapGroups, FloodStopsAtLimitersAndClearsAgain) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  std::vector<VsfRecord*> c = Chain(b, 6);
  store::SetRecordMark(c[3], 1);  // a flood limiter
  EXPECT_EQ(FloodGroup(store, c[1], 0, 2, 2), 3);
  std::vector<int> marks;
  for (VsfRecord* r : c) marks.push_back(store::RecordMark(r));
  EXPECT_EQ(marks, (std::vector<int>{2, 2, 2, 1, 0, 0}));
  // The same click on a marked record clears its group.
  EXPECT_EQ(FloodGroup(store, c[0], 2, 0, 2), 0);
  for (int i : {0, 1, 2}) EXPECT_EQ(store::RecordMark(c[size_t(i)]), 0);
}

TEST(MapGroups, PathFloodsKeepOffBranchesAndArcs) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  std::vector<VsfRecord*> c = Chain(b, 3);
  VsfRecord* arc = b.Arc(P(30, 0), P(40, 5), M(300), true);
  b.Join(c[2], 1, arc, 0);
  VsfRecord* branch = b.Straight(P(-10, 0), P(0, 0));
  c[0]->end1Link = store::IdOfRecord(branch) | 3;  // a joint through a turnout's branch
  branch->end2Link = store::IdOfRecord(c[0]) | 0;
  struct Case {
    int mode, marked;
  } cases[] = {{2, 5}, {3, 4}, {4, 3}};
  for (const Case& k : cases) {
    ClearGroupMarks(store);
    EXPECT_EQ(FloodGroup(store, c[0], 0, 2, k.mode), k.marked) << k.mode;
  }
}

TEST(MapGroups, LongChainsAndLoopsNeedNoDeepStack) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  std::vector<VsfRecord*> c = Chain(b, 200000);
  b.Join(c.back(), 1, c.front(), 0);  // a closed loop
  EXPECT_EQ(FloodGroup(store, c[100], 0, 2, 2), 200000);
  // Links at the ends of the ID range name nothing.
  c[5]->end2Link = 0xFFFFFFFFu;
  c[6]->end1Link = 0x7Fu;
  ClearGroupMarks(store);
  EXPECT_EQ(FloodGroup(store, c[5], 0, 2, 2), 200000);
}

TEST(MapGroups, GroupMenuCommands) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  VsfRecord* shortOne = b.Straight(P(0, 0), P(480, 0));
  VsfRecord* longOne = b.Straight(P(0, 10), P(481, 10));
  VsfRecord* line = b.DirectionLine(P(0, 100), P(1000, 100));
  VsfRecord* glued = b.Parallel(line, M(5), P(0, 100), P(500, 100));
  VsfRecord* onGlued = b.Parallel(glued, M(5), P(0, 100), P(500, 100));
  // Two records based on each other reach no line.
  VsfRecord* loopA = b.Straight(P(0, 300), P(10, 300));
  VsfRecord* loopB = b.Straight(P(10, 300), P(20, 300));
  loopA->baseLink = store::IdOfRecord(loopB);
  loopB->baseLink = store::IdOfRecord(loopA);

  EXPECT_EQ(MarkLongSegments(store, 8192), 3);  // the long track and the two parallels
  EXPECT_EQ(store::RecordMark(shortOne), 0);
  EXPECT_EQ(store::RecordMark(longOne), 2);

  ClearGroupMarks(store);
  EXPECT_EQ(MarkGluedTo(store, glued), 1);  // the selection's base is the line
  EXPECT_EQ(store::RecordMark(onGlued), 0);
  EXPECT_EQ(MarkGluedTo(store, shortOne), 0);  // not on a direction line

  ClearGroupMarks(store);
  EXPECT_EQ(MarkDependentOn(store, onGlued), 2);
  EXPECT_EQ(store::RecordMark(onGlued), 2);
  EXPECT_EQ(store::RecordMark(loopA), 0);
  EXPECT_EQ(MarkDependentOn(store, loopA), 0);
}

TEST(MapCells, SquaresCodesAndSizes) {
  struct Square {
    int32_t x, y, originE, originN;
    bool inside;
    int column, row;
  } squares[] = {
      {0, 0, 500000, 300000, true, 500, 300}, {-1, -1, 500000, 300000, true, 499, 299},
      {M(999), M(1000), 0, 0, true, 0, 1},    {0, 0, 1000000, 0, false, 0, 0},
      {INT_MIN, INT_MAX, 0, 0, false, 0, 0},  {INT_MAX, INT_MAX, 900000, 900000, false, 0, 0},
  };
  for (const Square& s : squares) {
    int column = 0, row = 0;
    EXPECT_EQ(CellSquareAt(s.x, s.y, s.originE, s.originN, column, row), s.inside) << s.x;
    if (s.inside) {
      EXPECT_EQ(std::pair(column, row), std::pair(s.column, s.row)) << s.x;
    }
  }
  EXPECT_EQ(CellCodeText(0), "AAA");
  EXPECT_EQ(CellCodeText(676 + 26 + 1), "BBB");
  EXPECT_EQ(CellCodeText(23 * 676), "ZAA");  // an 'X' first letter shows as 'Z'
  EXPECT_EQ(CellSizeText(5, 5), "Rozmiar: 5×5 (za mała)"_cp);
  EXPECT_EQ(CellSizeText(5, 8), "Rozmiar: 5×8"_cp);
  EXPECT_EQ(CellSizeText(25, 8), "Rozmiar: 25×8 (za duża)"_cp);
}

TEST(MapActions, MovingAnEndTakesTheNeighbourAlong) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  std::vector<VsfRecord*> c = Chain(b, 2);
  ASSERT_TRUE(MoveSelectedPoint(c[0], 4, M(12), M(3), nullptr));
  EXPECT_EQ(c[0]->points[3].x.Get(), M(12));
  EXPECT_EQ(c[1]->points[0].x.Get(), M(12));
  EXPECT_EQ(c[1]->points[0].y.Get(), M(3));
  EXPECT_FALSE(MoveSelectedPoint(nullptr, 1, 0, 0, nullptr));
  EXPECT_FALSE(MoveSelectedPoint(c[0], 5, 0, 0, nullptr));  // no branch end on a plain track
}

namespace {

// A placed object of `kind` standing at (xm, ym).
VsfRecord* Placed(uint16_t kind, double xm, double ym, int slotCount = 1) {
  VsfRecord* r = store::CreateRecord(kind, slotCount, false);
  r->points[1] = P(xm, ym);
  return r;
}

}  // namespace

TEST(MapPicks, PointObjectsByEditedLayer) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  b.Straight(P(0, 0), P(10, 0));
  VsfRecord* pole = Placed(0x8001, 0, 0);
  VsfRecord* signal = Placed(0x9002, 5, 0);
  VsfRecord* object = Placed(0xA001, 10, 0);
  VsfRecord* vehicle = Placed(0xB001, 30, 0);
  struct Case {
    uint32_t editLayer;
    double xm;
    VsfRecord* expected;
  } cases[] = {{8, 0, signal}, {16, 9, pole}, {32, 0, object}, {32, 25, vehicle}, {128, 0, nullptr}};
  for (const Case& c : cases) {
    bool point = false;
    EXPECT_EQ(PickNearest(store, c.editLayer, 0xFFFFFFFFu, M(c.xm), 0, &point), c.expected) << c.editLayer;
    EXPECT_EQ(point, c.editLayer != 128);
  }
  // Terrain: a triangle by its centroid, a loose point by P[1].
  VsfRecord* triangle = store::CreateRecord(0x3000, 1, false);
  triangle->points[0] = P(100, 100);
  VsfRecord* loose = Placed(0x1000, 200, 100);
  EXPECT_EQ(PickNearest(store, 128, 0xFFFFFFFFu, M(110), M(100)), triangle);
  EXPECT_EQ(PickNearest(store, 128, 0xFFFFFFFFu, M(160), M(100)), loose);
}

TEST(MapActions, WiringAndAnchoringPoles) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  VsfRecord* type = Placed(0x1000, 500, 500);
  VsfRecord* s = Placed(0x8001, 0, 0);
  s->nameLink = store::IdOfRecord(type);
  s->word84 = 77;
  VsfRecord* t = Placed(0x8001, 50, 0);
  VsfRecord* other = Placed(0x8001, 100, 0);
  const uint32_t sId = store::IdOfRecord(s), tId = store::IdOfRecord(t);

  // Nothing within 10 m of the click.
  EXPECT_EQ(WireOrAnchor(store, s, 7, M(75), 0, nullptr), nullptr);
  ASSERT_EQ(WireOrAnchor(store, s, 7, M(51), 0, nullptr), t);
  EXPECT_EQ(s->end2Link.Get(), tId);
  EXPECT_EQ(t->end1Link.Get(), sId + 1);
  EXPECT_EQ(t->nameLink.Get(), s->nameLink.Get());  // the unnamed pole takes the type
  EXPECT_EQ(t->word84.Get(), 77u);

  // Wiring another pole to t asks first; Cancel leaves the links.
  int asked = 0;
  EXPECT_EQ(WireOrAnchor(store, other, 7, M(50), 0, [&] { return ++asked, false; }), nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s->end2Link.Get(), tId);
  ASSERT_EQ(WireOrAnchor(store, other, 7, M(50), 0, [] { return true; }), t);
  EXPECT_EQ(s->end2Link.Get(), 0u);
  EXPECT_EQ(t->end1Link.Get(), store::IdOfRecord(other) + 1);

  // Anchoring needs a two-slot target: a gantry.
  VsfRecord* gantry = Placed(0xA801, 0, 20, 2);
  VsfRecord* free = Placed(0x8001, 0, 15);
  EXPECT_EQ(WireOrAnchor(store, free, 8, 0, M(15), nullptr), gantry);
  EXPECT_EQ(free->end2Link.Get(), store::IdOfRecord(gantry) + 2);
  EXPECT_EQ(store.SecondSlotOf(gantry)->end1Link.Get(), store::IdOfRecord(free) + 1);
}

// A pole whose end link was damaged to name a track: wiring to it cuts no link of that track, and
// asks nothing (no pole was wired to it). A damaged link word of the wired pole is not copied into
// the unnamed target, and is named.
TEST(MapActions, WiringFollowsNoDamagedEndLinkAndCopiesNoDamagedWord) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  VsfRecord* a = b.Straight(P(0, 20), P(50, 20));
  VsfRecord* c = b.Straight(P(50, 20), P(100, 20));
  a->end2Link = store::IdOfRecord(c);
  c->end1Link = store::IdOfRecord(a) + 1;
  VsfRecord* s = Placed(0x8001, 0, 0);
  s->nameLink = uint32_t(store.SlotCount() + 300) * store::kSlotBytes;  // names no record
  s->word84 = 77;
  VsfRecord* t = Placed(0x8001, 50, 0);
  t->end1Link = store::IdOfRecord(a) + 1;  // damaged: a pole's end names a track
  const uint32_t damagedName = s->nameLink.Get();
  int asked = 0;
  std::vector<store::LinkLeft> left;
  ASSERT_EQ(WireOrAnchor(store, s, 7, M(50), 0, [&] { return ++asked, true; }, &left), t);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(a->end2Link.Get(), store::IdOfRecord(c));
  EXPECT_EQ(c->end1Link.Get(), store::IdOfRecord(a) + 1);
  EXPECT_EQ(t->end1Link.Get(), store::IdOfRecord(s) + 1);
  EXPECT_EQ(s->end2Link.Get(), store::IdOfRecord(t));
  EXPECT_EQ(t->nameLink.Get(), 0u);
  EXPECT_EQ(s->nameLink.Get(), damagedName);
  EXPECT_EQ(t->word84.Get(), 77u);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].slot, store::SlotOf(s));
  EXPECT_EQ(left[0].at, 4);
}

// Wiring a pole whose end 2 is wired already to another pole (which names it back) replaces that
// wire whole: asked first ("Anuluj" writes nothing), then both of its ends are cut, so that the
// other pole names no pole that does not name it.
TEST(MapActions, WiringAPoleWiredAlreadyCutsItsOldWireAtBothEnds) {
  for (const bool confirmed : {false, true}) {
    SCOPED_TRACE(confirmed);
    store::BinManager store;
    testing_support::StoreBuilder b(store);
    VsfRecord* s = Placed(0x8001, 0, 0);
    VsfRecord* q = Placed(0x8001, 0, 50);
    VsfRecord* t = Placed(0x8001, 50, 0);
    const uint32_t sId = store::IdOfRecord(s), qId = store::IdOfRecord(q), tId = store::IdOfRecord(t);
    s->end2Link = qId;
    q->end1Link = sId + 1;
    const std::string before = testing_support::StoreImage(store);
    int asked = 0;
    VsfRecord* wired = WireOrAnchor(store, s, 7, M(50), 0, [&] { return ++asked, confirmed; });
    EXPECT_EQ(asked, 1);
    if (!confirmed) {
      EXPECT_EQ(wired, nullptr);
      EXPECT_EQ(testing_support::StoreImage(store), before);
      continue;
    }
    ASSERT_EQ(wired, t);
    EXPECT_EQ(s->end2Link.Get(), tId);
    EXPECT_EQ(t->end1Link.Get(), sId + 1);
    EXPECT_EQ(q->end1Link.Get(), 0u);
  }
}

// Anchoring writes free ends only: an end of the pole or of the target's second slot that is
// joined already, known so from both records, is not cut from one side; nothing is written and the
// refusal says why. A free end (or one whose word names a record that does not name it back) is
// written as before.
TEST(MapActions, AnchoringCutsNoJointKnownFromBothRecords) {
  for (int joined = 0; joined < 3; ++joined) {
    SCOPED_TRACE(joined);
    store::BinManager store;
    testing_support::StoreBuilder b(store);
    VsfRecord* gantry = Placed(0xA801, 0, 20, 2);
    VsfRecord* s = Placed(0x8001, 0, 15);
    VsfRecord* q = Placed(0x8001, 30, 15);
    VsfRecord* second = store.SecondSlotOf(gantry);
    ASSERT_NE(second, nullptr);
    const uint32_t sId = store::IdOfRecord(s), gId = store::IdOfRecord(gantry), qId = store::IdOfRecord(q);
    if (joined == 1) {  // the pole's end 2 is wired to q, which names it back
      s->end2Link = qId;
      q->end1Link = sId + 1;
    } else if (joined == 2) {  // the gantry's second slot's end 1 is wired from q
      second->end1Link = qId;
      q->end1Link = gId + 2;
    } else {  // a one-sided word: q does not name the second slot back
      second->end1Link = qId;
    }
    const std::string before = testing_support::StoreImage(store);
    std::string refused;
    VsfRecord* t = WireOrAnchor(store, s, 8, 0, M(15), nullptr, nullptr, &refused);
    if (joined == 1) {
      // End 2 in use: the anchor takes end 1, which is free, and the second slot's free end 2.
      EXPECT_EQ(t, gantry);
      EXPECT_EQ(s->end1Link.Get(), gId + 3);
      EXPECT_EQ(second->end2Link.Get(), sId);
      EXPECT_EQ(s->end2Link.Get(), qId);
      EXPECT_EQ(q->end1Link.Get(), sId + 1);
    } else if (joined == 2) {
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(testing_support::StoreImage(store), before);
      EXPECT_NE(refused.find("Nie zakotwiczono"), std::string::npos);
    } else {
      EXPECT_EQ(t, gantry);
      EXPECT_EQ(s->end2Link.Get(), gId + 2);
      EXPECT_EQ(second->end1Link.Get(), sId + 1);
    }
  }
}

TEST(MapActions, PlacingPointObjects) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  b.Straight(P(0, 0), P(100, 0));
  struct Case {
    int precision;
    int16_t lateral;  // mm at +80 afterwards
    bool fixed;
  } cases[] = {{0, 2800, true}, {3, 1234, false}};
  for (const Case& c : cases) {
    VsfRecord* obj = Placed(0xA001, 10, 5);
    obj->SetU16At(80, 1234);
    ASSERT_TRUE(PlacePointObject(store, obj, M(40), M(5), c.precision, false, nullptr));
    EXPECT_EQ(obj->I16At(80), c.lateral) << c.precision;
    EXPECT_EQ((obj->LowKind() & 0x80) != 0, c.fixed);
  }
  // A glued signal asks before it leaves its object; Cancel keeps it where it was.
  VsfRecord* base = Placed(0xA001, 50, 5);
  VsfRecord* signal = Placed(0x9001, 50, 6);
  signal->baseLink = store::IdOfRecord(base);
  EXPECT_FALSE(PlacePointObject(store, signal, M(60), M(6), 3, false, [] { return false; }));
  EXPECT_EQ(signal->points[1].x.Get(), M(50));
  EXPECT_EQ(signal->baseLink.Get(), store::IdOfRecord(base));
  EXPECT_TRUE(PlacePointObject(store, signal, M(60), M(6), 3, false, [] { return true; }));
  EXPECT_EQ(signal->baseLink.Get(), 0u);
  EXPECT_FALSE(PlacePointObject(store, nullptr, 0, 0, 3, false, nullptr));
}
