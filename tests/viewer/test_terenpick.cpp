// Picking on the viewer's map and the one-click edits, without a window: which entry a click
// takes on each layer, the track handles with their neighbours, the region's edges, poles and
// gantries, the model picture's name and reading, the pointer readouts and the origin rule; and
// that every edit saved and loaded again keeps the same joints.
#include <cmath>
#include <filesystem>
#include <limits>

#include "ViewerTestSupport.h"
#include "common/Puwg.h"
#include "common/Srtm.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Terenpick.h"

namespace fs = std::filesystem;
namespace ps = viewer::pointset;

namespace {

std::string Num(double v) { return plat::FormatFloat("0.####", v); }

std::string P(const SymPoint& p) { return Num(p.x) + " " + Num(p.y) + " " + Num(p.z); }

// A track of a kind ("normal" with rail and ballast, or "road"), straight unless handles given.
std::string TrackText(const std::string& name, const std::string& kind, SymPoint a, SymPoint b, SymPoint v1 = {},
                      SymPoint v2 = {}) {
  const std::string look = kind == "road" ? " 0 6 0.25 20 25 1 flat novis\r\n"
                                          : " 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5\r\n";
  return "node -1 0 " + name + " track " + kind + look + P(a) + " 0\r\n" + P(v1) + "\r\n" + P(v2) + "\r\n" + P(b) +
         " 0\r\n0\r\nendtrack\r\n";
}

// The switch of the drawing tests: main branch (0, -10) to (20, -10), branch to (20, -8).
const char* const kSwitch =
    "node -1 0 z1 track switch 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 "
    "0 0 -10 0 0 0 0 0 0 0 20 0 -10 0 0 0 0 -10 0 5 0 1 -5 0 -1 20 0 -8 0 -300 endtrack\r\n";

class PickTest : public SceneryFixture {
 protected:
  SymTrack* TrackNamed(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  void Join() {
    const SymList* list = scenery->List(symtype::Track);
    JoinAllTracks(TracksOf(*list), false, 0.01);
  }
  // Saves the main file as the window's "Zapisz główny plik" does, loads it again and joins.
  void SaveAndReload() {
    std::string error;
    ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
    CurrentScenery = scenery.get();
    scenery->Clear();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    Join();
  }
  std::string MainText() {
    std::string text;
    plat::ReadWholeFile(dir / "scenery" / "test.scn", text);
    return text;
  }
  viewer::TerenView view;
};

// Both ends of every joint of `t` lie on the same point.
void ExpectJointsClosed(const SymTrack& t) {
  for (int code = 0; code < 2; ++code) {
    const SymTrack::Link l = t.LinkByCode(code);
    if (!l.track) continue;
    EXPECT_EQ(t.Point(code + 1).Point(), l.track->Point((l.code & 3) + 1).Point()) << t.Name() << " end " << code + 1;
  }
}

}  // namespace

// Of two tracks whose inner points are equally far from the click, the first in the track list
// stays; an include takes the click from a track only when strictly nearer; at shift 13 and more
// nothing is searched.
TEST_F(PickTest, TracksByTheirInnerPointsTiesToTheFirstIncludesOnlyWhenNearer) {
  // The include stands where its view point is as far from b's first inner point as a whole
  // number of units can make it: x = 10, z = 30 + 1/1024.
  Load(TrackText("a", "normal", {0, 0, 0}, {30, 0, 0}) + TrackText("b", "normal", {0, 0, 20}, {30, 0, 20}) +
       "include sign.inc s1 10 0 30.0009765625 0 end\r\n");
  Show(view);
  const SymTrack* a = TrackNamed("a");
  const SymTrack* b = TrackNamed("b");
  ASSERT_TRUE(a && b);
  // The inner points lie at a third and two thirds of the chord.
  const int32_t u = b->MapPoints()[2];
  const int32_t va = a->MapPoints()[3], vb = b->MapPoints()[3];
  const int64_t mid = (int64_t(va) + vb) / 2;
  viewer::PickResult r = viewer::PickEntry(scenery.get(), 6, 6, u, mid);
  EXPECT_TRUE(r.searched);
  EXPECT_EQ(r.track, a);
  EXPECT_EQ(viewer::SelectionCaption(6, r), "Wybrany tor: a (scenery/test.scn, linia: 1)");
  const auto* s1 = dynamic_cast<const SymInclude*>(scenery->List(symtype::Include)->ObjectAt(0));
  ASSERT_NE(s1, nullptr);
  ASSERT_EQ(s1->MapPoint(0)[0], u);
  const int32_t vi = s1->MapPoint(0)[1];
  ASSERT_EQ((int64_t(vb) - vi) % 2, 0);
  const int64_t between = (int64_t(vb) + vi) / 2;  // as far from both
  r = viewer::PickEntry(scenery.get(), 6, 6, u, between);
  EXPECT_EQ(r.track, b);
  EXPECT_EQ(r.item, nullptr);
  r = viewer::PickEntry(scenery.get(), 6, 6, u, between + (vi < vb ? -1 : 1));  // a unit nearer the include
  EXPECT_EQ(r.track, nullptr);
  ASSERT_NE(r.item, nullptr);
  EXPECT_EQ(r.item->GetParameter(1), "s1");
  EXPECT_EQ(viewer::SelectionCaption(6, r), "Wybrany obiekt: s1 (scenery/test.scn, linia: 15)");
  for (int shift : {13, 18}) {
    r = viewer::PickEntry(scenery.get(), 6, shift, u, va);
    EXPECT_FALSE(r.searched);
    EXPECT_EQ(r.track, nullptr);
    EXPECT_EQ(viewer::SelectionCaption(6, r), "Nie wybrano toru");
  }
  // Far beyond the reach, and a click far off the 32-bit range, pick nothing.
  for (int64_t far : {int64_t(viewer::kPickReach) * 4, int64_t(1) << 50}) {
    r = viewer::PickEntry(scenery.get(), 6, 6, u + far, va);
    EXPECT_EQ(r.track, nullptr);
    EXPECT_EQ(r.item, nullptr);
  }
}

// On the wire layer a span's distance is its two ends summed (twice the midpoint's) and halved
// before the poles are tried: a pole 40 units away beats a span whose midpoint is 70 away, a pole
// 60 away does not beat one 50 away.
TEST_F(PickTest, PolesAgainstTheHalvedSpanSum) {
  // The span's ends at u = 110 (x = -110 / 1024 m); its v sum is 1.
  Load("node -1 0 p1 traction pz 3000 1600 0.0178 cu 1 0\r\n-0.107421875 5.6 -1\r\n-0.107421875 5.6 1\r\n"
       "-0.107421875 7 -1\r\n-0.107421875 7 1\r\n0.7 5 2 0 vis\r\nendtraction\r\n"
       "include tr/slup.inc 0 0 0 0 end\r\n");
  Show(view);
  viewer::PickResult r = viewer::PickEntry(scenery.get(), 7, 6, 40, 0);
  ASSERT_NE(r.item, nullptr);  // pole 40, span (220 - 80 + 1) / 2 = 70
  EXPECT_EQ(r.wire, nullptr);
  EXPECT_EQ(viewer::SelectionCaption(7, r), "Wybrany słup: tr/slup.inc (scenery/test.scn, linia: 8)"_cp);
  r = viewer::PickEntry(scenery.get(), 7, 6, 60, 0);  // pole 60, span (220 - 120 + 1) / 2 = 50
  EXPECT_EQ(r.item, nullptr);
  ASSERT_NE(r.wire, nullptr);
  EXPECT_EQ(viewer::SelectionCaption(7, r), "Wybrane przęsło: p1 (scenery/test.scn, linia: 1)"_cp);
  // Nothing near: the caption is left as it is.
  EXPECT_EQ(viewer::SelectionCaption(7, viewer::PickEntry(scenery.get(), 7, 6, 1 << 24, 0)), "");
}

// Entries whose view caches were never made, or are not live, are not picked where the caches'
// zeros would put them.
TEST_F(PickTest, EntriesWithoutCachesOrCommentedOutAreNotPicked) {
  Load(TrackText("a", "normal", {0, 0, 0}, {30, 0, 0}) + "include sign.inc s1 end\r\n" +
       "//include sign.inc s2 0 0 0 0 end\r\n");
  view.SetFamily(viewer::kFamily1000px);
  // Not shown yet: no caches.
  viewer::PickResult r = viewer::PickEntry(scenery.get(), 6, 6, 0, 0);
  EXPECT_EQ(r.track, nullptr);
  EXPECT_EQ(r.item, nullptr);
  Show(view);
  r = viewer::PickEntry(scenery.get(), 6, 6, 0, 0);  // the short include and the comment at (0, 0)
  EXPECT_EQ(r.item, nullptr);
  EXPECT_EQ(r.track, TrackNamed("a"));
  EXPECT_EQ(viewer::PickEntry(nullptr, 6, 6, 0, 0).track, nullptr);
}

// Arming "Point2" on a straight road joined at Point2 to a straight road and clicking beside the
// joint puts the joint on the line through the neighbour's far end and the track's Point1; with
// "Psucie prostoliniiowości?" the joint goes to the click. Either way the neighbour follows, and
// the saved file, loaded and joined again, has the same joint.
TEST_F(PickTest, AJointOfTwoStraightsStaysOnTheirLineAndSurvivesTheSave) {
  const std::string head = "// roads\r\ncamera 0 5 0 0 0 0 endcamera\r\n";
  const std::string tail = "// end of the roads\r\n";
  Load(head + TrackText("r1", "road", {0, 0, 0}, {50, 0, 0}) + TrackText("r2", "road", {50, 0, 0}, {100, 0, 10}) +
       tail);
  Join();
  Show(view);
  SymTrack* r1 = TrackNamed("r1");
  SymTrack* r2 = TrackNamed("r2");
  ASSERT_EQ(r1->LinkByCode(1).track, r2);
  viewer::EditOutcome out = viewer::MoveTrackHandle(*r1, ps::Point2, 50, 3, false);
  EXPECT_TRUE(out.changed);
  EXPECT_TRUE(out.refusal.empty());
  // The foot of (50, 3) on the line from (100, 10) to (0, 0).
  const double t = (50 * 100 + 3 * 10) / 10100.0;
  EXPECT_NEAR(r1->point2.x, 100 * t, 1e-4);
  EXPECT_NEAR(r1->point2.z, 10 * t, 1e-4);
  EXPECT_EQ(r2->point1.Point(), r1->point2.Point());
  EXPECT_TRUE(r1->IsModified());
  EXPECT_TRUE(r2->IsModified());
  // The cache moved with it: the inner point now lies a third of the way to the new end.
  EXPECT_EQ(r1->MapPoints()[6], view.R(r1->point2.x, r1->point2.z).first);

  out = viewer::MoveTrackHandle(*r1, ps::Point2, 50, 3, true);
  EXPECT_EQ(r1->point2.Point(), SymPoint(50, 0, 3));
  EXPECT_EQ(r2->point1.Point(), SymPoint(50, 0, 3));

  SaveAndReload();
  r1 = TrackNamed("r1");
  r2 = TrackNamed("r2");
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->LinkByCode(1).track, r2);
  EXPECT_EQ(r2->LinkByCode(0).track, r1);
  EXPECT_EQ(r1->point2.Point(), SymPoint(50, 0, 3));
  ExpectJointsClosed(*r1);
  ExpectJointsClosed(*r2);
  // The rest of the file is written back as read, line ends and all.
  const std::string text = MainText();
  EXPECT_EQ(text.rfind(head, 0), 0u);
  EXPECT_NE(text.find(tail), std::string::npos);
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ASSERT_EQ(text[at - 1], '\r') << at;
}

// Point1 and the handles: points replaced with their height kept, vectors relative to their own
// end, all rounded to 0.0001; a moved Point1 takes a curved neighbour along too.
TEST_F(PickTest, HandlesOfTheFirstBranchAndTheNeighbourAtPoint1) {
  Load(TrackText("a", "normal", {0, 1, 0}, {30, 1, 0}) +
       TrackText("b", "normal", {30, 1, 0}, {60, 1, 5}, {10, 0, 0}, {-10, 0, -1}));
  Join();
  Show(view);
  SymTrack* a = TrackNamed("a");
  SymTrack* b = TrackNamed("b");
  ASSERT_EQ(b->LinkByCode(0).track, a);
  EXPECT_TRUE(viewer::MoveTrackHandle(*b, ps::Point1, 30.123456, 0.5, false).changed);
  EXPECT_EQ(b->point1.Point(), SymPoint(30.1235, 1, 0.5));
  EXPECT_EQ(a->point2.Point(), b->point1.Point());
  ExpectJointsClosed(*a);
  viewer::MoveTrackHandle(*a, ps::CVect1, 5, 2, false);
  EXPECT_EQ(a->vector1.Point(), SymPoint(5, 0, 2));
  EXPECT_FALSE(a->IsStraight());
  viewer::MoveTrackHandle(*a, ps::CVect2, 25, -1, false);
  EXPECT_NEAR(a->vector2.x, 25 - 30.1235, 1e-9);
  EXPECT_NEAR(a->vector2.z, -1.5, 1e-9);
  // The branch rows on a track without a branch store nothing.
  const viewer::EditOutcome out = viewer::MoveTrackHandle(*a, ps::Point4, 1, 1, false);
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.refusal.empty());
  EXPECT_FALSE(a->HasBranchBlock());
  SaveAndReload();
  a = TrackNamed("a");
  b = TrackNamed("b");
  EXPECT_EQ(a->LinkByCode(1).track, b);
  EXPECT_EQ(a->vector1.Point(), SymPoint(5, 0, 2));
  ExpectJointsClosed(*a);
  ExpectJointsClosed(*b);
}

// The second branch's rows follow the first branch's pattern: Point3 and Point4 replaced, CVect3
// relative to Point3 and CVect4 relative to Point4. A joint with a switch is not moved from the
// other track: refused, nothing stored.
TEST_F(PickTest, SwitchBranchRowsAndJointsWithASwitch) {
  Load(std::string(kSwitch) + TrackText("d", "normal", {20, 0, -10}, {40, 0, -10}));
  Join();
  Show(view);
  auto* z1 = TrackNamed("z1");
  auto* d = TrackNamed("d");
  ASSERT_TRUE(z1 && d);
  ASSERT_EQ(d->LinkByCode(0).track, z1);
  EXPECT_TRUE(viewer::MoveTrackHandle(*z1, ps::Point3, 1, -11, false).changed);
  EXPECT_EQ(z1->Point(3).Point(), SymPoint(1, 0, -11));
  viewer::MoveTrackHandle(*z1, ps::CVect3, 7, -10, false);
  EXPECT_EQ(z1->Vector(3).Point(), SymPoint(6, 0, 1));
  viewer::MoveTrackHandle(*z1, ps::CVect4, 15, -9, false);
  EXPECT_EQ(z1->Vector(4).Point(), SymPoint(-5, 0, -1));
  viewer::MoveTrackHandle(*z1, ps::Point4, 21, -7, false);
  EXPECT_EQ(z1->Point(4).Point(), SymPoint(21, 0, -7));

  const SymPoint before = d->point1;
  const viewer::EditOutcome out = viewer::MoveTrackHandle(*d, ps::Point1, 22, -12, false);
  EXPECT_FALSE(out.changed);
  EXPECT_NE(out.refusal.find("z1"), std::string::npos);
  EXPECT_EQ(d->point1.Point(), before);
  EXPECT_FALSE(d->IsModified());
  ExpectJointsClosed(*d);
  SaveAndReload();
  z1 = TrackNamed("z1");
  EXPECT_EQ(z1->Vector(3).Point(), SymPoint(6, 0, 1));
  EXPECT_EQ(z1->Point(4).Point(), SymPoint(21, 0, -7));
  ExpectJointsClosed(*TrackNamed("d"));
}

// Damaged numbers: a neighbour whose far end is no number keeps the joint at the click (the
// projection gives nothing), handles of 1e300 neither crash nor open the joint, and a click that
// is no number stores nothing.
TEST_F(PickTest, DamagedHandlesAndClicks) {
  Load(TrackText("r1", "road", {0, 0, 0}, {50, 0, 0}) + TrackText("r2", "road", {50, 0, 0}, {100, 0, 10}));
  Join();
  Show(view);
  SymTrack* r1 = TrackNamed("r1");
  SymTrack* r2 = TrackNamed("r2");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  r2->point2 = SymPoint(nan, 0, nan);
  EXPECT_TRUE(viewer::MoveTrackHandle(*r1, ps::Point2, 50, 3, false).changed);
  EXPECT_EQ(r1->point2.x, 50);
  EXPECT_EQ(r1->point2.z, 3);
  EXPECT_EQ(r2->point1.Point(), r1->point2.Point());
  r1->point1 = SymPoint(1e300, 0, -1e300);
  viewer::MoveTrackHandle(*r1, ps::CVect1, 0, 0, false);
  EXPECT_TRUE(std::isfinite(r1->vector1.x));
  viewer::MoveTrackHandle(*r1, ps::Point2, 40, 1, false);
  EXPECT_EQ(r2->point1.Point(), r1->point2.Point());
  const SymPoint kept = r1->point2;
  EXPECT_FALSE(viewer::MoveTrackHandle(*r1, ps::Point2, nan, 1, false).changed);
  EXPECT_EQ(r1->point2.Point(), kept);
  EXPECT_FALSE(viewer::MoveTrackHandle(*r1, 9, 1, 1, false).changed);
}

// "L-D" with no region yet: the right edge halfway to the image's right border, the top halfway
// to its top; then each button moves its two edges, and an edge set beyond the opposite one
// changes places with it.
TEST_F(PickTest, RegionEdgesFromTheCornerButtons) {
  SymPoint corners[4];
  bool valid = false;
  // A click at pixel (100, 300) of an 800 x 400 image, 0.5 m a pixel (h = 0.25 m).
  viewer::EditRegionEdges(corners, valid, ps::RegionLeftBottom, 10, 20, 100, 300, 800, 400, 0.25);
  EXPECT_TRUE(valid);
  EXPECT_DOUBLE_EQ(corners[0].x, 10);                // left: the click
  EXPECT_DOUBLE_EQ(corners[0].z, 20);                // bottom: the click
  EXPECT_DOUBLE_EQ(corners[2].x, 10 - 700 * 0.25);   // right: halfway to the right border
  EXPECT_DOUBLE_EQ(corners[2].z, 20 + 300 * 0.25);   // top: halfway to the top border
  viewer::EditRegionEdges(corners, valid, ps::RegionRightTop, -50, 60, 0, 0, 800, 400, 0.25);
  EXPECT_DOUBLE_EQ(corners[2].x, -50);
  EXPECT_DOUBLE_EQ(corners[2].z, 60);
  EXPECT_DOUBLE_EQ(corners[0].x, 10);
  // The left edge set right of the right edge: the old right edge becomes the left one.
  viewer::EditRegionEdges(corners, valid, ps::RegionLeftTop, -80, 100, 0, 0, 800, 400, 0.25);
  EXPECT_DOUBLE_EQ(corners[0].x, -50);
  EXPECT_DOUBLE_EQ(corners[2].x, -80);
  EXPECT_DOUBLE_EQ(corners[2].z, 100);
  // The bottom set above the top.
  viewer::EditRegionEdges(corners, valid, ps::RegionRightBottom, -90, 150, 0, 0, 800, 400, 0.25);
  EXPECT_DOUBLE_EQ(corners[0].z, 100);
  EXPECT_DOUBLE_EQ(corners[2].z, 150);
  EXPECT_GE(corners[0].x, corners[2].x);
  EXPECT_LE(corners[0].z, corners[2].z);
}

// Turning a gantry (kind 0xAA, width 12) toward a point 17.6 m away makes it 18 wide, parameter 6
// "18"; toward a point 4 m away only the angle changes. A pole moves by mode 1; one short of the
// parameters that hold its place is refused and keeps its text.
TEST_F(PickTest, PolesMoveAndTurnAndGantriesReachTheClick) {
  Load("include tra/bramka.inc g1 0 0 0 90 12 end\r\ninclude tr/slup.inc 5 0 5 0 end\r\n"
       "include tra/s-3k.inc a 1 2 end\r\n");
  Show(view);
  const SymList* list = scenery->List(symtype::Include);
  auto* gantry = dynamic_cast<SymInclude*>(list->ObjectAt(0));
  auto* pole = dynamic_cast<SymInclude*>(list->ObjectAt(1));
  auto* shortPole = dynamic_cast<SymInclude*>(list->ObjectAt(2));
  ASSERT_TRUE(gantry && pole && shortPole);
  ASSERT_EQ(gantry->kind, symkind::ArmPole);
  ASSERT_EQ(gantry->Number(), 12);
  EXPECT_TRUE(viewer::EditPole(*gantry, ps::Point2, 0, -4).changed);
  EXPECT_EQ(gantry->Number(), 12);
  EXPECT_EQ(gantry->GetParameter(6), "12");
  EXPECT_DOUBLE_EQ(gantry->Angle(), 90);  // atan2(0 - (-4), 0) = 90 degrees
  EXPECT_TRUE(viewer::EditPole(*gantry, ps::Point2, 17.6, 0).changed);
  EXPECT_EQ(gantry->Number(), 18);
  EXPECT_EQ(gantry->GetParameter(6), "18");
  EXPECT_DOUBLE_EQ(gantry->Angle(), 0);
  EXPECT_TRUE(gantry->IsModified());
  EXPECT_EQ(gantry->ToText(), "include tra/bramka.inc g1 0 0 0 0 18 end\r\n");

  EXPECT_TRUE(viewer::EditPole(*pole, ps::Point1, 7, 8).changed);
  EXPECT_EQ(pole->Position(), SymPoint(7, 0, 8));
  EXPECT_EQ(pole->Anchor(), SymPoint(7, 0, 8));

  const std::string before = shortPole->ToText();
  for (int mode : {ps::Point1, ps::Point2}) {
    const viewer::EditOutcome out = viewer::EditPole(*shortPole, mode, 3, 3);
    EXPECT_FALSE(out.changed);
    EXPECT_NE(out.refusal.find("za mało parametrów"_cp), std::string::npos);
  }
  EXPECT_EQ(shortPole->ToText(), before);
  EXPECT_FALSE(shortPole->IsModified());
  EXPECT_FALSE(viewer::MoveIncludeTo(*shortPole, 1, 1).changed);

  SaveAndReload();
  gantry = dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectAt(0));
  EXPECT_EQ(gantry->Number(), 18);
  EXPECT_NE(MainText().find("include tra/s-3k.inc a 1 2 end\r\n"), std::string::npos);
}

// A span end moved on the wire layer takes its neighbour's end along; saved and loaded, the two
// spans still meet.
TEST_F(PickTest, ASpanEndMovesWithItsNeighbour) {
  auto span = [](const std::string& name, double x1, double x2) {
    return "node -1 0 " + name + " traction pz 3000 1600 0.0178 cu 1 0\r\n" + Num(x1) + " 5.6 0\r\n" + Num(x2) +
           " 5.6 0\r\n" + Num(x1) + " 7 0\r\n" + Num(x2) + " 7 0\r\n0.7 5 2 0 vis\r\nendtraction\r\n";
  };
  Load(span("p1", 0, 10) + span("p2", 10, 20));
  Show(view);
  auto* p1 = dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(0));
  p1->MoveEnd(1, 11, -10000, 1);
  auto* p2 = dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(1));
  EXPECT_EQ(p2->wire1[0].x, 11);
  EXPECT_EQ(p2->wire1[0].z, 1);
  SaveAndReload();
  p1 = dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(0));
  p2 = dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(1));
  EXPECT_EQ(p1->wire1[1], p2->wire1[0]);
  EXPECT_EQ(p1->wire1[1].x, 11);
}

// The model picture: trees and grass by their parameter 1, any other include by its file; read
// only inside "o-vk45\" of the root and only when it starts as a JPEG does.
TEST_F(PickTest, ThumbnailNamesAndTheirSafeReading) {
  testing_support::WriteFile(dir / "scenery" / "tree" / "drzewo.inc", "// a tree\r\n");
  testing_support::WriteFile(dir / "scenery" / "lampa.inc", "// a lamp\r\n");
  testing_support::WriteFile(dir / "scenery" / "grass.inc", "// grass\r\n");
  Load("include tree/drzewo.inc oak3 1 0 1 0 end\r\ninclude lampa.inc l 2 0 2 0 end\r\n"
       "include grass.inc kepa 3 0 3 0 end\r\ninclude tree/drzewo.inc ..\\..\\..\\secret 1 0 1 0 end\r\n");
  const SymList* list = scenery->List(symtype::Include);
  ASSERT_EQ(list->Count(), 4);
  auto at = [&](int i) { return dynamic_cast<SymInclude*>(list->ObjectAt(i)); };
  EXPECT_EQ(viewer::ThumbnailName(*at(0)), "o-vk45\\scenery\\tree\\oak3_.jpg");
  EXPECT_EQ(viewer::ThumbnailName(*at(1)), "o-vk45\\scenery\\lampa_.jpg");
  EXPECT_EQ(viewer::ThumbnailName(*at(2)), "o-vk45\\scenery\\grass\\kepa_.jpg");
  const std::string jpeg("\xFF\xD8\xFF\xE0 picture", 12);
  testing_support::WriteFile(dir / "o-vk45" / "scenery" / "tree" / "oak3_.jpg", jpeg);
  testing_support::WriteFile(dir / "o-vk45" / "scenery" / "lampa_.jpg", "<html>not a picture</html>");
  testing_support::WriteFile(dir.path().parent_path() / "secret_.jpg", jpeg);
  EXPECT_EQ(viewer::ReadThumbnail(viewer::ThumbnailName(*at(0))), jpeg);
  EXPECT_EQ(viewer::ReadThumbnail(viewer::ThumbnailName(*at(1))), "");
  EXPECT_EQ(viewer::ReadThumbnail(viewer::ThumbnailName(*at(3))), "");
  EXPECT_EQ(viewer::ReadThumbnail("scenery\\tree\\drzewo.inc"), "");
  EXPECT_EQ(viewer::ReadThumbnail("o-vk45\\..\\scenery\\tree\\drzewo.inc"), "");
  fs::remove(dir.path().parent_path() / "secret_.jpg");
}

// With the origin (488000, 320000) a pointer at x = -52.3, z = 148.9 stands in square 48803201;
// its geographic place and the SRTM height follow.
TEST(PointerReadout, SquareGeographicPlaceAndHeight) {
  viewer::ViewUnits v;
  v.UnitsPerMetre = 10;
  v.UnitsPerPixel = 4;
  v.HalfWidth = 100;
  v.HalfHeight = 50;
  v.ViewCentreX = 523;
  v.ViewCentreY = -1489;
  const viewer::PointerReadout r = viewer::ReadPointer(v, 488000, 320000, 100, 50, nullptr);
  EXPECT_EQ(r.x, "-52.3");
  EXPECT_EQ(r.z, "148.9");
  EXPECT_EQ(r.square, "48803201");
  MapPoint p{488052.3, 320148.9};
  PuwgToLatLon(p);
  EXPECT_DOUBLE_EQ(r.lat, p.y);
  EXPECT_EQ(r.wgs, plat::FormatFloat("0.00000", p.y) + "°, "_cp.data() + plat::FormatFloat("0.00000", p.x) +
                       "° "_cp.data());
  EXPECT_EQ(r.height, "");
  // A pixel further right is 0.4 m further east (x falls).
  EXPECT_EQ(viewer::ReadPointer(v, 488000, 320000, 101, 50, nullptr).x, "-52.7");
  SRTM grid;
  grid.lon0 = std::floor(p.x);
  grid.lat0 = std::floor(p.y);
  std::fill(grid.heights.begin(), grid.heights.end(), int16_t(231));
  EXPECT_EQ(viewer::ReadPointer(v, 488000, 320000, 100, 50, &grid).height, "231");
  // A pointer far off the map still reads numbers.
  const viewer::PointerReadout far = viewer::ReadPointer(v, 488000, 320000, 2000000000, -2000000000, nullptr);
  EXPECT_FALSE(far.x.empty());
  EXPECT_FALSE(far.square.empty());
}

// The origin rule: below 1000 kilometres, else cut to whole kilometres; the tile base and the
// millimetres of (488000, 320000); a text that is no whole number of the range is refused.
TEST(OriginEntry, KilometresWholeKilometresAndTheDerivedValues) {
  struct Case {
    int64_t in;
    int32_t out;
  } cases[] = {{488, 488000}, {488123, 488000}, {488000, 488000}, {999, 999000}, {1000, 1000}, {0, 0}, {-5, -5000}};
  for (const Case& c : cases) EXPECT_EQ(viewer::NormaliseOrigin(c.in), c.out) << c.in;
  const viewer::OriginDerived d = viewer::DeriveOrigin(488000, 320000);
  EXPECT_EQ(d.tileBase, 48803120);
  EXPECT_EQ(d.xMm, 488000000);
  EXPECT_EQ(d.yMm, 320000000);
  MapPoint p{488000, 320000};
  PuwgToLatLon(p);
  EXPECT_DOUBLE_EQ(d.lonDegrees, std::trunc(p.x));
  EXPECT_DOUBLE_EQ(d.latDegrees, std::trunc(p.y));
  EXPECT_EQ(viewer::OriginEntry("488", false), 488);
  EXPECT_EQ(viewer::OriginEntry(" 488000 ", true), 488000);
  for (const char* bad : {"", "48a", "4.5", "abc", "1e999", "nan", "6O", "99999999999999999999999", "2147484"}) {
    std::string refusal;
    EXPECT_EQ(viewer::OriginEntry(bad, true, &refusal), std::nullopt) << bad;
    EXPECT_EQ(refusal, plat::NumberFieldRefusal(viewer::OriginField(true))) << bad;
  }
}

// A pan or a click: more than 200 square pixels of drag pans.
TEST(ReleaseIsPan, FourteenPixelsPanTenDoNot) {
  EXPECT_TRUE(viewer::ReleaseIsPan(true, 14, 14));
  EXPECT_FALSE(viewer::ReleaseIsPan(true, 10, 10));
  EXPECT_FALSE(viewer::ReleaseIsPan(false, 100, 0));
  EXPECT_EQ(viewer::DirectionText(0.5), "28.65");
}
