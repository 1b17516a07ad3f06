// The viewer's one-click repairs and the crossings from two roads, on small sceneries written by
// the test: the edge cases of each tool, every tool's result saved and loaded again (the joins the
// tool left come back from the join pass), and damaged input.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Structuretree.h"
#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Terenview.h"
#include "viewer/Trackrepair.h"

namespace {

std::string RpNum(double v) { return plat::FormatFloat("0.####", v); }
std::string RpPt(const SymPoint& q) { return RpNum(q.x) + " " + RpNum(q.y) + " " + RpNum(q.z); }

struct RpTrack {
  std::string name;
  std::string kind = "normal";
  SymPoint p1, p2;
  SymPoint v1{}, v2{};
  double radius = 0;
  std::string tail;  // lines before "endtrack"
  // A switch's or a crossing's branch: Point3, CVect3, CVect4, Point4.
  bool branch = false;
  SymPoint p3{}, v3{}, v4{}, p4{};
  std::string head = "1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5";
};

std::string RpText(const RpTrack& t) {
  std::string s = "node -1 0 " + t.name + " track " + t.kind + " 0 " + t.head + "\r\n" + RpPt(t.p1) + " 0\r\n" +
                  RpPt(t.v1) + "\r\n" + RpPt(t.v2) + "\r\n" + RpPt(t.p2) + " 0\r\n" + RpNum(t.radius) + "\r\n";
  if (t.branch)
    s += RpPt(t.p3) + " 0\r\n" + RpPt(t.v3) + "\r\n" + RpPt(t.v4) + "\r\n" + RpPt(t.p4) + " 0\r\n0\r\n";
  return s + t.tail + "endtrack\r\n";
}

RpTrack RpStraight(const std::string& name, SymPoint a, SymPoint b, std::string tail = "") {
  RpTrack t;
  t.name = name;
  t.p1 = a;
  t.p2 = b;
  t.tail = std::move(tail);
  return t;
}

RpTrack RpRoad(const std::string& name, SymPoint a, SymPoint b) {
  RpTrack t = RpStraight(name, a, b);
  t.kind = "road";
  t.head = "6 0.25 20 25 1 flat vis\r\nasfalt 10 grass 1 0.2 1.5";
  return t;
}

RpTrack RpSwitch(const std::string& name, SymPoint p1, SymPoint p2, SymPoint p4) {
  RpTrack t = RpStraight(name, p1, p2);
  t.kind = "switch";
  t.branch = true;
  t.p3 = p1;
  t.v3 = {9, 0, 0};
  t.v4 = {-9, 0, -0.5};
  t.p4 = p4;
  return t;
}

class TrackRepairTest : public SceneryFixture {
 protected:
  // A scenery of these tracks (and more text) in place of the one loaded before, joined.
  void LoadTracks(const std::vector<RpTrack>& tracks, const std::string& more = "") {
    if (scenery) {
      TearDown();
      SetUp();
    }
    text_.clear();
    for (const RpTrack& t : tracks) text_ += RpText(t);
    text_ += more;
    Load(text_);
    Join();
  }
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  SymTrack& T(const std::string& name) {
    SymTrack* t = Named(name);
    EXPECT_NE(t, nullptr) << name;
    return *t;
  }
  const SymList& List() { return *scenery->List(symtype::Track); }
  void Join() { JoinAllTracks(TracksOf(List()), false, 0.01); }
  // Every link of the tracks still written, as "name code -> name code", sorted.
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : TracksOf(List())) {
      if (t->IsConverted()) continue;
      for (int code = 0; code < (t->HasBranchBlock() ? 4 : 2); ++code) {
        const SymTrack::Link l = t->LinkByCode(code);
        if (!l.track) continue;
        EXPECT_FALSE(l.track->IsConverted()) << t->Name() << " links a removed track";
        links.push_back(t->Name() + " " + std::to_string(code) + " -> " + l.track->Name() + " " +
                        std::to_string(l.code));
      }
    }
    std::sort(links.begin(), links.end());
    return links;
  }
  // The joints the join pass makes: every track's ends 1 and 2 and a switch's end 4.
  std::vector<std::string> Joinable() {
    std::vector<std::string> all = Links(), joinable;
    for (const std::string& l : all) {
      const std::string from = l.substr(0, l.find(" -> "));
      const char code = from.back();
      if (code == '2') continue;  // a crossing's start link is not the join pass's
      SymTrack* t = Named(from.substr(0, from.size() - 2));
      if (code == '3' && !t->IsSwitch()) continue;
      const std::string to = l.substr(l.find(" -> ") + 4);
      SymTrack* p = Named(to.substr(0, to.size() - 2));
      if (to.back() == '3' && !p->IsSwitch()) continue;
      if (to.back() == '2') continue;
      joinable.push_back(l);
    }
    return joinable;
  }
  // "Zapisz główny plik", then the scenery loaded and joined again.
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
  // The tool's joins kept through a save and a reload.
  void ExpectJoinsKept() {
    const std::vector<std::string> before = Joinable();
    SaveAndReload();
    EXPECT_EQ(Joinable(), before);
  }
  std::string MainText() {
    std::string text;
    plat::ReadWholeFile(dir / "scenery" / "test.scn", text);
    return text;
  }
  std::string text_;
};

}  // namespace

// ---- "Redukuj proste" ----

// 480 m together is not below 480; 479.9 m is. The merged track runs from the far end of its
// neighbour and takes the link there; the neighbour is gone from the file (a mark on the neighbour
// alone would have left it written), and the saved scenery joins as the tool left it.
TEST_F(TrackRepairTest, MergeNeedsLessThan480MetresAndDropsTheNeighbourFromItsFile) {
  struct Case {
    double first;
    bool merged;
  } cases[] = {{240, false}, {239.9, true}};
  for (const Case& c : cases) {
    LoadTracks({RpStraight("a", {-30, 0, 0}, {0, 0, 0}, "event1 a_sem_info\r\n"),
                RpStraight("n", {0, 0, 0}, {c.first, 0, 0}),
                RpStraight("t", {c.first, 0, 0}, {c.first + 240, 0, 0})});
    ASSERT_EQ(viewer::ReduceStraight(T("t")), c.merged) << c.first;
    if (!c.merged) {
      EXPECT_EQ(T("t").point1.Point(), SymPoint(c.first, 0, 0));
      EXPECT_FALSE(T("n").IsConverted());
      EXPECT_FALSE(T("t").IsModified());
      continue;
    }
    EXPECT_EQ(T("t").point1.Point(), SymPoint(0, 0, 0));
    EXPECT_EQ(T("t").LinkByCode(0).track, Named("a"));
    EXPECT_EQ(T("t").LinkByCode(0).code, 1);
    EXPECT_EQ(T("a").LinkByCode(1).track, Named("t"));
    EXPECT_EQ(T("a").LinkByCode(1).code, 0);
    EXPECT_TRUE(T("n").IsConverted());
    EXPECT_EQ(T("n").LinkByCode(0).track, nullptr);
    ExpectJoinsKept();
    EXPECT_EQ(Named("n"), nullptr);
    EXPECT_EQ(MainText().find(" n track"), std::string::npos);
    EXPECT_NEAR(T("t").Length(), 479.9, 1e-9);
  }
}

// The neighbour standing in an included file: that file is offered for saving too, and saved it
// no longer holds the neighbour (left unmarked, the file would keep it and it would come back).
TEST_F(TrackRepairTest, MergedNeighbourInAnIncludedFileLeavesThatFile) {
  testing_support::WriteFile(dir / "scenery" / "n.inc", RpText(RpStraight("n", {0, 0, 0}, {100, 0, 0})) +
                                                       RpText(RpStraight("k", {0, 0, 90}, {100, 0, 90})));
  Load("FirstInit\r\ninclude n.inc end\r\n" + RpText(RpStraight("t", {100, 0, 0}, {200, 0, 0})));
  Join();
  ASSERT_NE(Named("n"), nullptr);
  ASSERT_TRUE(viewer::ReduceStraight(T("t")));
  std::vector<std::string> names;
  for (const launcher::ChangedFile& changed : launcher::ChangedFiles(*scenery)) {
    names.push_back(changed.name);
    EXPECT_EQ(launcher::SaveChangedFile(changed, [](const std::string& n) { return NextEditName(n); }), "");
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "n.inc"), names.end());
  std::string inc;
  plat::ReadWholeFile(dir / "scenery" / "n.inc", inc);
  EXPECT_EQ(inc.find(" n track"), std::string::npos) << inc;
  EXPECT_NE(inc.find(" k track"), std::string::npos) << inc;
}

// What keeps two straights apart: a text over 400 characters, a field that differs, a neighbour
// that is no reducible straight, a link to the track itself or to a removed track.
TEST_F(TrackRepairTest, MergeRefusals) {
  const std::string longTail = "// " + std::string(420, 'x') + "\r\n";
  RpTrack rough = RpStraight("n", {0, 0, 0}, {100, 0, 0});
  rough.head = "1.435 0.3 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5";  // another friction
  RpTrack cant = RpStraight("n", {0, 0, 0}, {100, 0, 0});
  cant.p2.y = 0.5;
  struct Case {
    const char* what;
    RpTrack n;
    std::string tTail;
  } cases[] = {{"long text", RpStraight("n", {0, 0, 0}, {100, 0, 0}), longTail},
               {"friction", rough, ""},
               {"not level", cant, ""},
               {"event", RpStraight("n", {0, 0, 0}, {100, 0, 0}, "eventall0 x\r\n"), ""}};
  for (const Case& c : cases) {
    LoadTracks({c.n, RpStraight("t", {100, 0, 0}, {200, 0, 0}, c.tTail)});
    ASSERT_NE(Named("t"), nullptr);
    EXPECT_FALSE(viewer::ReduceStraight(T("t"))) << c.what;
    EXPECT_FALSE(T("n").IsConverted()) << c.what;
    EXPECT_EQ(T("t").point1.Point(), SymPoint(100, 0, 0)) << c.what;
  }
  // A self-link and a link onto a removed track.
  LoadTracks({RpStraight("n", {0, 0, 0}, {100, 0, 0}), RpStraight("t", {100, 0, 0}, {200, 0, 0})});
  SymTrack& t = T("t");
  t.SetLink(0, {&t, 1});
  EXPECT_FALSE(viewer::MergeStraight(t));
  t.SetLink(0, {Named("n"), 1});
  T("n").MarkConverted();
  EXPECT_FALSE(viewer::MergeStraight(t));
  EXPECT_EQ(t.point1.Point(), SymPoint(100, 0, 0));
}

TEST_F(TrackRepairTest, ReducibleStraightRule) {
  RpTrack curve = RpStraight("c", {0, 0, 0}, {100, 0, 10});
  curve.v1 = {30, 0, 0};
  curve.v2 = {-30, 0, 0};
  curve.radius = 500;
  LoadTracks({RpStraight("s", {0, 0, 0}, {100, 0, 0}), RpStraight("e", {0, 0, 50}, {100, 0, 50}, "event0 x\r\n"),
              RpStraight("h", {0, 0, 100}, {100, 0.0001, 100}), curve,
              RpSwitch("w", {0, 0, 200}, {27, 0, 200}, {27, 0, 202})});
  EXPECT_TRUE(viewer::IsReducibleStraight(T("s")));
  for (const char* name : {"e", "h", "c", "w"}) EXPECT_FALSE(viewer::IsReducibleStraight(T(name))) << name;
  T("s").SetCant(2, 0.1);
  EXPECT_FALSE(viewer::IsReducibleStraight(T("s")));
}

// ---- "Napraw wybrany obiekt" ----

TEST_F(TrackRepairTest, FixWithTheLockLaysTheStraightAlongTheFrozenDirection) {
  RpTrack curve = RpStraight("c", {-50, 0, -10}, {0, 0, 0});
  curve.v1 = {15, 0, 0};
  curve.v2 = {-15, 0, -3};
  curve.radius = -1;
  // Its Point2 neighbour is a straight, its Point1 neighbour a curve: Point1 moves, Point2 stays.
  LoadTracks({curve, RpStraight("t", {0, 0, 0}, {100, 0, 0.5}), RpStraight("n", {100, 0, 0.5}, {200, 0, 0})});
  const double len = T("t").Length();
  viewer::FixOutcome out = viewer::FixTrack(T("t"), true, 0);
  EXPECT_TRUE(out.changed);
  EXPECT_FALSE(out.radiusShown);
  EXPECT_EQ(T("t").point2.Point(), SymPoint(100, 0, 0.5));
  EXPECT_NEAR(T("t").point1.x, 100 - len, 1e-9);
  EXPECT_NEAR(T("t").point1.z, 0.5, 1e-9);
  // The curve before it follows its end.
  EXPECT_NEAR(SymPoint::Distance(T("c").point2, T("t").point1), 0, 1e-9);
  ExpectJoinsKept();

  // A straight pointing more than pi away from the frozen direction is laid out backwards along it.
  LoadTracks({RpStraight("b", {0, 0, 0}, {-100, 0, -1})});
  const double back = T("b").Length();
  out = viewer::FixTrack(T("b"), true, 0);
  EXPECT_NEAR(T("b").point2.x, -back, 1e-9);
  EXPECT_NEAR(T("b").point2.z, 0, 1e-9);
  // A curve with the lock checked takes the default path and shows its radius.
  LoadTracks({curve, RpStraight("t", {0, 0, 0}, {100, 0, 0})});
  out = viewer::FixTrack(T("c"), true, 0);
  EXPECT_TRUE(out.radiusShown);
}

// ---- "Napraw rozjazd 190m -27138" ----

TEST_F(TrackRepairTest, SwitchRebuiltOnItsSideWithItsNeighboursFollowing) {
  LoadTracks({RpSwitch("w", {0, 0, 0}, {27.5, 0, 0}, {27, 0, 2.5}), RpStraight("m", {27.5, 0, 0}, {60, 0, 0}),
              RpStraight("b", {27, 0, 2.5}, {60, 0, 6})});
  ASSERT_TRUE(viewer::RebuildSwitch27138(T("w")).changed);
  SymTrack& w = T("w");
  EXPECT_NEAR(w.point2.x, 27.138, 1e-12);
  EXPECT_NEAR(w.Length(), 27.138, 1e-12);
  EXPECT_EQ(w.Point(3).Point(), SymPoint(0, 0, 0));
  EXPECT_NEAR(w.Point(4).x, 27.03637825, 1e-12);
  EXPECT_NEAR(w.Point(4).z, 1.83482, 1e-12);
  EXPECT_NEAR(w.Vector(4).z, -0.9989635849, 1e-12);
  EXPECT_EQ(T("m").point1.Point(), w.point2.Point());
  EXPECT_EQ(T("b").point1.Point(), w.Point(4).Point());
  EXPECT_TRUE(w.IsModified());
  ExpectJoinsKept();
  EXPECT_NEAR(T("w").Point(4).z, 1.83482, 1e-4);  // written to 0.0001
}

// Already 27.138 m: Point2 and the main branch stay, the branch is still rebuilt. A switch whose
// handedness is 0 (its branch along the main one) gets the branch on the negative side.
TEST_F(TrackRepairTest, SwitchOfTheRightLengthAndOneOfNoHandedness) {
  RpTrack w = RpSwitch("w", {0, 0, 0}, {27.138, 0, 0}, {27, 0, 0});
  w.v3 = {0, 0, 0};
  w.v4 = {0, 0, 0};
  LoadTracks({w});
  ASSERT_EQ(T("w").SwitchHandedness(), 0);
  ASSERT_TRUE(viewer::RebuildSwitch27138(T("w")).changed);
  EXPECT_EQ(T("w").point2.Point(), SymPoint(27.138, 0, 0));
  EXPECT_NEAR(T("w").Point(4).z, -1.83482, 1e-12);
  EXPECT_NEAR(T("w").Vector(3).x, 9.046, 1e-12);
}

// ---- "Zamiana: prosty <--> łuk", radius tools, "Skróć", "Podziel na dwa" ----

TEST_F(TrackRepairTest, StraightCurveSwapAndTheSwitchNeighboursChangingPlaces) {
  LoadTracks({RpSwitch("w", {0, 0, 0}, {27, 0, 0}, {27, 0, 2}), RpStraight("m", {27, 0, 0}, {60, 0, 0}),
              RpStraight("b", {27, 0, 2}, {60, 0, 5})});
  ASSERT_TRUE(viewer::SwapStraightAndCurve(T("w")).changed);
  EXPECT_EQ(T("w").LinkByCode(1).track, Named("b"));
  EXPECT_EQ(T("w").LinkByCode(3).track, Named("m"));
  EXPECT_EQ(T("b").point1.Point(), SymPoint(27, 0, 0));
  EXPECT_EQ(T("m").point1.Point(), SymPoint(27, 0, 2));
  ExpectJoinsKept();

  LoadTracks({RpStraight("s", {0, 0, 0}, {90, 0, 0})});
  ASSERT_TRUE(viewer::SwapStraightAndCurve(T("s")).changed);
  EXPECT_FALSE(T("s").IsStraight());
  EXPECT_NEAR(T("s").vector1.x, 30, 1e-9);
  ASSERT_TRUE(viewer::SwapStraightAndCurve(T("s")).changed);
  EXPECT_TRUE(T("s").IsStraight());
  EXPECT_EQ(T("s").radius, 0);
  T("s").vector1 = SymPoint(30, 0, 1);
  T("s").vector2 = SymPoint(-30, 0, 1);
  T("s").straight = 0;
  T("s").SetVRadius(5000);
  EXPECT_FALSE(viewer::SwapStraightAndCurve(T("s")).changed);
  EXPECT_FALSE(T("s").IsStraight());
}

TEST_F(TrackRepairTest, RadiusToolsOnlyWhereTheyApply) {
  RpTrack arc = RpStraight("a", {0, 0, 0}, {100, 0, 10});
  arc.v1 = {33, 0, 0};
  arc.v2 = {-33, 0, -3};
  arc.radius = 600;
  RpTrack trans = RpStraight("t", {-50, 0, 0}, {0, 0, 0});
  trans.v1 = {16, 0, 0};
  trans.v2 = {-16, 0, 0.01};
  trans.radius = -700;
  LoadTracks({trans, arc, RpSwitch("w", {0, 0, 50}, {27, 0, 50}, {27, 0, 52}), RpStraight("s", {0, 0, 90}, {9, 0, 90})});
  EXPECT_FALSE(viewer::FlipRadius(T("s")));
  EXPECT_FALSE(viewer::FlipRadius(T("w")));
  EXPECT_FALSE(viewer::TransitionRadius(T("a")));  // a positive radius
  ASSERT_TRUE(viewer::TransitionRadius(T("t")));
  EXPECT_EQ(T("t").radius, -600);
  EXPECT_EQ(T("t").equalHandles, 1);
  ASSERT_TRUE(viewer::FlipRadius(T("t")));
  EXPECT_EQ(T("t").radius, 600);
  EXPECT_EQ(T("t").equalHandles, 0);
}

TEST_F(TrackRepairTest, ShortenMovesTheEndToTheMiddleWithItsNeighbour) {
  LoadTracks({RpStraight("a", {0, 0, 0}, {100, 0, 0}), RpStraight("b", {100, 0, 0}, {150, 0, 0})});
  ASSERT_TRUE(viewer::ShortenTrack(T("a"), 2).changed);
  EXPECT_EQ(T("a").point2.Point(), SymPoint(50, 0, 0));
  EXPECT_EQ(T("b").point1.Point(), SymPoint(50, 0, 0));
  ExpectJoinsKept();
}

TEST_F(TrackRepairTest, SplitOnTheTriangleLayerOnlyForItsThreeHandles) {
  LoadTracks({}, "node -1 0 tri triangles grass\r\n0 0 0 0 1 0 0 0 end\r\n10 0 0 0 1 0 0 0 end\r\n"
                 "0 0 10 0 1 0 0 0\r\nendtri\r\n");
  auto* node = First<SymTriangles>(symtype::Triangles);
  ASSERT_NE(node, nullptr);
  for (int row : {0, 2, 3, 6, 7}) EXPECT_EQ(viewer::SplitTriangleAt(*node, row), nullptr) << row;
  EXPECT_NE(viewer::SplitTriangleAt(*node, 4), nullptr);
}

// ---- "Wklej współrzędne" ----

// From a switch to a plain track only the first branch; a target named "none" takes the source's
// name, and the name index finds it by that name.
TEST_F(TrackRepairTest, PasteFromASwitchToATrackNamedNone) {
  LoadTracks({RpSwitch("w", {0, 0, 0}, {27, 0, 0}, {27, 0, 2}), RpStraight("none", {0, 0, 50}, {10, 0, 50})});
  SymTrack* target = Named("none");
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(viewer::PasteCoordinates(*target, T("w")));
  EXPECT_EQ(target->point2.Point(), SymPoint(27, 0, 0));
  EXPECT_FALSE(target->HasBranchBlock());
  EXPECT_EQ(target->Name(), "w");
  EXPECT_EQ(List().TextAt(List().IndexOfObject(target)), "w");
  EXPECT_EQ(List().IndexOf("none"), -1);
}

// ---- "Szukaj", "Zapamiętaj kąt" ----

TEST_F(TrackRepairTest, SearchAndTheAngle) {
  LoadTracks({RpStraight("Tor_1", {0, 0, 0}, {-10, 0, -10})});
  EXPECT_EQ(viewer::FindTrackNamed(scenery.get(), "  tor_1\t"), Named("Tor_1"));
  const std::string huge(1 << 20, 'q');
  EXPECT_EQ(viewer::FindTrackNamed(scenery.get(), huge), nullptr);
  EXPECT_LT(viewer::NotFoundCaption(huge).size(), 300u);
  EXPECT_NEAR(*viewer::TrackAngle(T("Tor_1")), std::atan2(-10.0, -10.0) + std::numbers::pi, 1e-12);
  EXPECT_NEAR(viewer::HalfTurnAngle(3 * std::numbers::pi / 4), -std::numbers::pi / 4, 1e-12);
  EXPECT_EQ(viewer::HalfTurnAngle(1e308), viewer::HalfTurnAngle(1e308));  // defined, no long loop
}

// ---- crossings from two roads ----

TEST_F(TrackRepairTest, CrossingAtCommonStartNeedsExactlyTwoEnds) {
  // One other road end at the start: no cross.
  LoadTracks({RpRoad("s", {0, 0, 0}, {50, 0, 0}), RpRoad("f", {0, 0, 0}, {40, 0, 20})});
  EXPECT_EQ(viewer::CrossingAtCommonStart(T("s"), List()), nullptr);
  EXPECT_EQ(T("s").kind, symtrack::Road);
  // Two leaving: the one heading the same way is taken.
  LoadTracks({RpRoad("s", {0, 0, 0}, {50, 0, 0}), RpRoad("back", {0, 0, 0}, {-40, 0, 0}),
              RpRoad("f", {0, 0, 0}, {40, 0, 20}), RpRoad("g", {40, 0, 20}, {80, 0, 20})});
  ASSERT_EQ(viewer::CrossingAtCommonStart(T("s"), List()), Named("f"));
  EXPECT_EQ(T("s").kind, symtrack::Cross);
  EXPECT_EQ(T("s").Point(4).Point(), SymPoint(40, 0, 20));
  EXPECT_EQ(T("s").LinkByCode(3).track, Named("g"));
  EXPECT_EQ(T("g").LinkByCode(0).track, Named("s"));
  EXPECT_EQ(T("g").LinkByCode(0).code, 3);
  EXPECT_TRUE(T("f").IsConverted());
  const std::vector<std::string> links = Joinable();
  SaveAndReload();
  EXPECT_EQ(Named("f"), nullptr);
  EXPECT_EQ(T("s").kind, symtrack::Cross);
  EXPECT_EQ(T("s").Point(4).Point(), T("g").point1.Point());
  // The join pass joins no crossing's branch: the main branch's joins come back.
  for (const std::string& l : Joinable()) EXPECT_NE(std::find(links.begin(), links.end(), l), links.end()) << l;
}

// Both head the same way: the first in list order. A road ending at S's Point1 gives a branch
// running from there to its Point1, its cants negated.
TEST_F(TrackRepairTest, CrossingAtCommonStartOrderAndAReversedRoad) {
  LoadTracks({RpRoad("s", {0, 0, 0}, {50, 0, 0}), RpRoad("a", {0, 0, 0}, {40, 0, 20}),
              RpRoad("b", {0, 0, 0}, {40, 0, -20})});
  EXPECT_EQ(viewer::CrossingAtCommonStart(T("s"), List()), Named("a"));

  RpTrack in = RpRoad("r", {40, 0, 20}, {0, 0, 0});
  LoadTracks({RpRoad("s", {0, 0, 0}, {50, 0, 0}), RpRoad("back", {-40, 0, 0}, {0, 0, 0}), in});
  T("r").SetCant(1, 2);
  T("r").SetCant(2, 3);
  ASSERT_EQ(viewer::CrossingAtCommonStart(T("s"), List()), Named("r"));
  EXPECT_EQ(T("s").Point(3).Point(), SymPoint(0, 0, 0));
  EXPECT_EQ(T("s").Point(4).Point(), SymPoint(40, 0, 20));
  EXPECT_EQ(T("s").Cant(3), -3);
  EXPECT_EQ(T("s").Cant(4), -2);

  // Neither heads along S: nothing is made.
  LoadTracks({RpRoad("s", {0, 0, 0}, {50, 0, 0}), RpRoad("u", {0, 0, 0}, {-40, 0, 5}),
              RpRoad("v", {0, 0, 0}, {-40, 0, -5})});
  EXPECT_EQ(viewer::CrossingAtCommonStart(T("s"), List()), nullptr);
  EXPECT_EQ(T("s").kind, symtrack::Road);
  EXPECT_FALSE(T("u").IsConverted());
}

TEST_F(TrackRepairTest, CrossingOfStraights) {
  // Touching at an end (a point on the other's line): no cross; an X: one, handles a third of the
  // shorter chord; a partner farther than 300 m: none.
  LoadTracks({RpRoad("s", {0, 0, 0}, {60, 0, 0}), RpRoad("t", {30, 0, 0}, {30, 0, 40})});
  EXPECT_EQ(viewer::CrossingOfStraights(T("s"), List()), nullptr);
  LoadTracks({RpRoad("s", {0, 0, 0}, {60, 0, 0}), RpRoad("x", {30, 0, -15}, {30, 0, 15}),
              RpRoad("y", {30, 0, 15}, {30, 0, 50})});
  ASSERT_EQ(viewer::CrossingOfStraights(T("s"), List()), Named("x"));
  SymTrack& s = T("s");
  EXPECT_EQ(s.kind, symtrack::Cross);
  EXPECT_NEAR(s.vector1.x, 10, 1e-12);
  EXPECT_NEAR(s.vector2.x, -10, 1e-12);
  EXPECT_NEAR(s.Vector(3).z, 10, 1e-12);
  EXPECT_NEAR(s.Vector(4).z, -10, 1e-12);
  EXPECT_EQ(s.LinkByCode(3).track, Named("y"));
  EXPECT_TRUE(T("x").IsConverted());
  SaveAndReload();
  EXPECT_EQ(Named("x"), nullptr);
  EXPECT_EQ(T("s").kind, symtrack::Cross);
  EXPECT_EQ(T("s").Point(4).Point(), T("y").point1.Point());
  LoadTracks({RpRoad("s", {0, 0, 0}, {1000, 0, 0}), RpRoad("far", {500, 0, -10}, {500, 0, 10})});
  EXPECT_EQ(viewer::CrossingOfStraights(T("s"), List()), nullptr);
}

// ---- damaged input ----

TEST_F(TrackRepairTest, DamagedInputGivesADefinedResult) {
  // Ends a check would refuse at loading are given after it.
  LoadTracks({RpRoad("zero", {0, 0, 0}, {1, 0, 0}), RpRoad("huge", {-1, 0, 0}, {1, 0, 1}),
              RpSwitch("dot", {5, 0, 5}, {6, 0, 5}, {6, 0, 6}), RpStraight("nb", {0, 0, 300}, {27, 0, 300}),
              RpStraight("self", {0, 0, 100}, {50, 0, 100})},
             "include short.inc end\r\n");
  T("zero").point2 = SymPoint(0, 0, 0);
  T("huge").point1 = SymPoint(-1e300, 0, 0);
  T("huge").point2 = SymPoint(1e300, 0, 1);
  T("dot").point2 = SymPoint(5, 0, 5);
  T("dot").Point(4) = SymPoint(5, 0, 5);
  ASSERT_FALSE(T("nb").HasBranchBlock());
  T("nb").kind = symtrack::Switch;
  // A switch whose ends coincide: nothing.
  EXPECT_FALSE(viewer::RebuildSwitch27138(T("dot")).changed);
  EXPECT_EQ(T("dot").Point(4).Point(), SymPoint(5, 0, 5));
  // A switch without its branch: rebuilt all the same, its branch made.
  EXPECT_TRUE(viewer::RebuildSwitch27138(T("nb")).changed);
  // A zero-length road crosses nothing and is crossed by nothing.
  EXPECT_EQ(viewer::CrossingOfStraights(T("zero"), List()), nullptr);
  EXPECT_EQ(viewer::CrossingOfStraights(T("huge"), List()), nullptr);
  EXPECT_EQ(viewer::CrossingAtCommonStart(T("zero"), List()), nullptr);
  // Self-links.
  SymTrack& self = T("self");
  self.SetLink(0, {&self, 1});
  self.SetLink(1, {&self, 0});
  EXPECT_FALSE(viewer::MergeStraight(self));
  viewer::FixTrack(self, false, 0);
  viewer::FixTrack(self, true, 0);
  viewer::ShortenTrack(self, 1);
  viewer::SwapStraightAndCurve(self);
  EXPECT_TRUE(std::isfinite(self.point1.x));
  // An include short of words.
  auto* inc = First<SymInclude>(symtype::Include);
  if (inc) {
    EXPECT_EQ(viewer::VegetationPicture(*inc), "");
    EXPECT_FALSE(viewer::TakeCatalogueChoice(*inc, ""));
  }
}

// A catalogue choice and a tree's picture are names from content: kept inside the root.
TEST_F(TrackRepairTest, IncludeChoicesStayInsideTheRoot) {
  testing_support::WriteFile(dir / "scenery" / "obj" / "a.inc", "");
  testing_support::WriteFile(dir / "textures" / "sosna.bmp", "");
  LoadTracks({RpStraight("s", {0, 0, 0}, {10, 0, 0})});
  SymInclude tree(nullptr);
  tree.kind = symkind::Tree;
  tree.SetWords({"tree.inc", "sosna.bmp"});
  EXPECT_NE(viewer::VegetationPicture(tree), "");
  tree.SetWords({"tree.inc", "..\\..\\etc\\passwd"});
  EXPECT_EQ(viewer::VegetationPicture(tree), "");
  SymInclude other(nullptr);
  other.SetWords({"obj/b.inc", "0"});
  EXPECT_FALSE(viewer::TakeCatalogueChoice(other, "../../outside.inc"));
  EXPECT_FALSE(viewer::TakeCatalogueChoice(other, "/etc/passwd"));
  EXPECT_EQ(other.GetParameter(0), "obj/b.inc");
  EXPECT_TRUE(viewer::TakeCatalogueChoice(other, "obj/a.inc"));
  EXPECT_EQ(other.GetParameter(0), "obj/a.inc");
}

// ---- every tool saved and loaded again ----

// Each tool on a line a - c - b (c a gentle curve) with a loose track x: the joins it leaves in
// memory are the ones the join pass finds in the saved and reloaded scenery, and no end of a
// neighbour is left away from the end it is joined to.
TEST_F(TrackRepairTest, EveryToolsJoinsSurviveSaveAndReload) {
  struct Tool {
    const char* name;
    std::function<void()> run;
  };
  const Tool tools[] = {
      {"fix", [this] { viewer::FixTrack(T("c"), false, 0); }},
      {"fix locked", [this] { viewer::FixTrack(T("a"), true, 0.01); }},
      {"arc", [this] { EXPECT_TRUE(viewer::FixArc(T("c"))); }},
      {"sign", [this] { EXPECT_TRUE(viewer::FlipRadius(T("c"))); }},
      {"swap", [this] { EXPECT_TRUE(viewer::SwapStraightAndCurve(T("a")).changed); }},
      {"shorten 1", [this] { EXPECT_TRUE(viewer::ShortenTrack(T("b"), 1).changed); }},
      {"split", [this] { EXPECT_NE(viewer::SplitTrack(T("a")), nullptr); }},
      {"paste", [this] { EXPECT_TRUE(viewer::PasteCoordinates(T("x"), T("c"))); }},
      {"ballast", [this] { viewer::RemoveBallast(T("b")); }},
  };
  RpTrack c = RpStraight("c", {50, 0, 0}, {100, 0, 1});
  c.v1 = {17, 0, 0};
  c.v2 = {-17, 0, -0.3};
  c.radius = 1250;
  for (const Tool& tool : tools) {
    LoadTracks({RpStraight("a", {0, 0, 0}, {50, 0, 0}), RpStraight("b", {100, 0, 1}, {150, 0, 2}), c,
                RpStraight("x", {0, 0, 500}, {30, 0, 500})});
    tool.run();
    for (SymTrack* t : TracksOf(List()))
      for (int code = 0; code < 2; ++code) {
        if (const SymTrack::Link l = t->LinkByCode(code); l.track) {
          EXPECT_LT(SymPoint::Distance(t->Point(code + 1), l.track->Point(l.code + 1)), 1e-6)
              << tool.name << ": " << t->Name() << " end " << code + 1;
        }
      }
    const std::vector<std::string> before = Joinable();
    SaveAndReload();
    EXPECT_EQ(Joinable(), before) << tool.name;
  }
}
