// Split switches joined onto turnout templates: the length and distance windows just inside and
// outside, the group's links and geometry after a join, the long form with its further piece,
// the 11 m form, levelling of long switches, the report lines, damaged groups, and the joins kept
// through a save and a reload.
#include <algorithm>
#include <cmath>

#include "ViewerTestSupport.h"
#include "platform/Numbers.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Switchjoin.h"
#include "viewer/Terenview.h"

namespace {

std::string SjNum(double v) { return plat::FormatFloat("0.####", v); }
std::string SjPoint(const SymPoint& p) { return SjNum(p.x) + " " + SjNum(p.y) + " " + SjNum(p.z); }

std::string SjTrack(const std::string& name, SymPoint a, SymPoint b, double radius = 0, SymPoint v1 = {},
                    SymPoint v2 = {}) {
  return "node -1 0 " + name + " track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         SjPoint(a) + " 0\r\n" + SjPoint(v1) + "\r\n" + SjPoint(v2) + "\r\n" + SjPoint(b) + " 0\r\n" + SjNum(radius) +
         "\r\nendtrack\r\n";
}

std::string SjSwitch(const std::string& name, SymPoint a, SymPoint b, SymPoint c, SymPoint d, double r2 = 0) {
  return "node -1 0 " + name + " track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         SjPoint(a) + " 0\r\n0 0 0\r\n0 0 0\r\n" + SjPoint(b) + " 0\r\n0\r\n" + SjPoint(c) + " 0\r\n0 0 0\r\n0 0 0\r\n" +
         SjPoint(d) + " 0\r\n" + SjNum(r2) + "\r\nendtrack\r\n";
}

// A short switch "S1" of `length` at the origin, its straight continuation "I" to x = q, its
// diverging continuation "D" and the tracks before and beyond.
std::string SjGroup(double length, double q, const std::string& name = "S1", double iRadius = 0) {
  const SymPoint tip(0, 0, 0), branch(length - 0.02, 0, 0.5), far(q, 0, 2.5);
  const SymPoint iv1 = iRadius ? SymPoint(3, 0, 0.02) : SymPoint(), iv2 = iRadius ? SymPoint(-3, 0, 0.02) : SymPoint();
  return SjTrack("pre", {-10, 0, 0}, tip) + SjSwitch(name, tip, {length, 0, 0}, tip, branch, 190) +
         SjTrack("I", {length, 0, 0}, {q, 0, 0}, iRadius, iv1, iv2) + SjTrack("D", branch, far) +
         SjTrack("post", {q, 0, 0}, {q + 20, 0, 0}) + SjTrack("dpost", far, {q + 20, 0, 5});
}

class SplitJoinTest : public SceneryFixture {
 protected:
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Index() { return TracksOf(*scenery->List(symtype::Track)); }
  void Join() { JoinAllTracks(Index(), false, 0.01); }
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : Index()) {
      if (t->IsConverted()) continue;
      for (int code = 0; code < 4; ++code) {
        if (code >= 2 && !t->HasBranchBlock()) continue;
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track) links.push_back(t->Name() + std::to_string(code) + ">" + l.track->Name() + std::to_string(l.code));
      }
    }
    std::sort(links.begin(), links.end());
    return links;
  }
  viewer::SplitSwitchJoin Run(const std::string& text) {
    Load(text);
    Join();
    return viewer::JoinSplitSwitches(*scenery);
  }
};

}  // namespace

// Each window of the short switch's length and of the distance to the straight continuation's
// far end, just inside and just outside.
TEST_F(SplitJoinTest, LengthAndDistanceWindows) {
  struct Case {
    double length, q;
    int candidates, joined;
  } cases[] = {
      {8.8, 24.59, 1, 0},  {8.8, 24.61, 1, 1},  {8.8, 24.79, 1, 1}, {8.8, 24.81, 1, 0}, {8.8, 25.21, 1, 1},
      {8.8, 25.29, 1, 1},  {8.8, 25.35, 1, 0},  {8.8, 28.61, 1, 1}, {8.8, 28.71, 1, 0}, {8.8, 10.51, 1, 1},
      {8.8, 10.61, 1, 0},  {8.71, 24.7, 1, 1},  {8.69, 24.7, 0, 0}, {8.89, 24.7, 1, 1}, {8.91, 24.7, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SjNum(c.length) + " " + SjNum(c.q));
    const viewer::SplitSwitchJoin r = Run(SjGroup(c.length, c.q));
    EXPECT_EQ(r.candidates, c.candidates);
    EXPECT_EQ(r.joined, c.joined);
    EXPECT_EQ(Named("D")->IsConverted(), c.joined == 1);
    TearDown();
    SetUp();
  }
}

// After a join S runs from the blade tip to the former far end of I, I runs from the tip back to
// the former start of S, the tracks around are linked to them, D is gone; saved and reloaded,
// joining the tracks gives the same links.
TEST_F(SplitJoinTest, JoinLinksAndGeometryKeptThroughSave) {
  const viewer::SplitSwitchJoin r = Run(SjGroup(8.8, 24.7));
  ASSERT_EQ(r.joined, 1);
  SymTrack* s = Named("S1");
  SymTrack* i = Named("I");
  EXPECT_EQ(s->point2.Point(), SymPoint(24.7, 0, 0));
  EXPECT_EQ(i->point2.Point(), SymPoint(0, 0, 0));
  EXPECT_EQ(i->point1.Point(), SymPoint(1.248, 0, 0));
  EXPECT_EQ(s->point1.Point(), SymPoint(1.248, 0, 0));
  EXPECT_EQ(s->Point(3).Point(), SymPoint(1.248, 0, 0));
  EXPECT_EQ(s->Point(4).Point(), SymPoint(24.7, 0, 2.5));
  EXPECT_TRUE(s->IsStraight());
  EXPECT_EQ(s->Radius2(), 190);
  // A level group: no heights in the diverging handles.
  EXPECT_EQ(s->Vector(3).Point().y, 0);
  EXPECT_EQ(s->Vector(4).Point().y, 0);
  // Right-hand here: the branch's second inner point lies on the side of the branch (z > 0).
  EXPECT_GT(s->Point(4).Point().z + s->Vector(4).Point().z, 0.5);
  EXPECT_TRUE(s->IsModified());
  EXPECT_TRUE(Named("D")->IsConverted());
  const std::vector<std::string> expected = {"I0>S10", "I1>pre1", "S10>I0", "S11>post0", "S13>dpost0",
                                             "dpost0>S13", "post0>S11", "pre1>I1"};
  EXPECT_EQ(Links(), expected);
  EXPECT_EQ(r.report.substr(0, 20), "S1,8.8,0,190,15.9,0,");

  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
  scenery->Clear();
  scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
  CurrentScenery = scenery.get();
  scenery->Load(true);
  Join();
  EXPECT_EQ(Named("D"), nullptr);
  EXPECT_EQ(Links(), expected);
  // A second run finds nothing more to join.
  EXPECT_EQ(viewer::JoinSplitSwitches(*scenery).joined, 0);
}

// The heights of the diverging handles follow the grade of the group.
TEST_F(SplitJoinTest, SlopingGroupGivesGradedHandles) {
  Load(SjTrack("pre", {-10, -0.247, 0}, {0, 0, 0}) + SjSwitch("S1", {0, 0, 0}, {8.8, 0.088, 0}, {0, 0, 0}, {8.78, 0.088, -0.5}) +
       SjTrack("I", {8.8, 0.088, 0}, {24.7, 0.247, 0}) + SjTrack("D", {8.78, 0.088, -0.5}, {24.7, 0.247, -2.5}));
  Join();
  ASSERT_EQ(viewer::JoinSplitSwitches(*scenery).joined, 1);
  SymTrack* s = Named("S1");
  EXPECT_NEAR(s->point1.Point().y, 0.0125, 0.0001);
  EXPECT_GT(s->Vector(3).Point().y, 0);
  EXPECT_LT(s->Vector(4).Point().y, 0);
  // Left-hand: the branch's second inner point lies on the other side.
  EXPECT_LT(s->Point(4).Point().z + s->Vector(4).Point().z, -0.5);
  EXPECT_EQ(Named("pre")->LinkByCode(1).track, Named("I"));
}

// Names of double-slip parts are passed over; a near-straight continuation is straightened, one
// of smaller radius stays curved and the group is reported but not joined.
TEST_F(SplitJoinTest, CrossingPartsAndCurvedContinuations) {
  viewer::SplitSwitchJoin r = Run(SjGroup(8.8, 24.7, "K1a"));
  EXPECT_EQ(r.candidates, 0);
  EXPECT_EQ(r.report, "");
  TearDown();
  SetUp();
  r = Run(SjGroup(8.8, 24.7, "S1", -3500));
  EXPECT_EQ(r.candidates, 1);
  EXPECT_EQ(r.joined, 1);
  EXPECT_NE(r.report.find("S1,8.8,"), std::string::npos);
  TearDown();
  SetUp();
  r = Run(SjGroup(8.8, 24.7, "S1", 2500));
  ASSERT_FALSE(Named("I")->IsStraight());
  EXPECT_EQ(r.joined, 0);
  EXPECT_FALSE(r.report.empty());
  EXPECT_FALSE(Named("D")->IsConverted());
}

// The long form: I 18.35 m, D 12.25 m and a further piece N of 6.1 m, joined by template
// -25890; N's far neighbour ends on the switch's branch.
TEST_F(SplitJoinTest, LongFormTakesTheFurtherPiece) {
  const SymPoint b(8.78, 0, 0.5), dEnd(21.0, 0, 1.6), nEnd(27.08, 0, 2.1);
  Load(SjTrack("pre", {-10, 0, 0}, {}) + SjSwitch("S1", {}, {8.8, 0, 0}, {}, b, 190) +
       SjTrack("I", {8.8, 0, 0}, {27.15, 0, 0}) + SjTrack("D", b, dEnd) + SjTrack("N", dEnd, nEnd) +
       SjTrack("nout", nEnd, {40, 0, 4}));
  Join();
  ASSERT_NEAR(Named("D")->Length(), 12.25, 0.05);
  ASSERT_NEAR(Named("N")->Length(), 6.1, 0.05);
  const viewer::SplitSwitchJoin r = viewer::JoinSplitSwitches(*scenery);
  EXPECT_EQ(r.joined, 1);
  EXPECT_TRUE(Named("N")->IsConverted());
  EXPECT_EQ(Named("S1")->Point(4).Point(), nEnd);
  EXPECT_EQ(Named("S1")->LinkByCode(3).track, Named("nout"));
  EXPECT_EQ(Named("nout")->LinkByCode(0).code, 3);
}

// The 11 m form: I and D of 22.25 m, joined by template -31746 with its own lead.
TEST_F(SplitJoinTest, ElevenMetreForm) {
  const SymPoint b(10.98, 0, 0.6), far(33.2, 0, 1.8);
  Load(SjSwitch("S11", {}, {11, 0, 0}, {}, b) + SjTrack("I", {11, 0, 0}, {33.25, 0, 0}) + SjTrack("D", b, far));
  Join();
  ASSERT_NEAR(Named("D")->Length(), 22.25, 0.05);
  const viewer::SplitSwitchJoin r = viewer::JoinSplitSwitches(*scenery);
  EXPECT_EQ(r.candidates, 1);
  EXPECT_EQ(r.joined, 1);
  EXPECT_EQ(Named("S11")->point1.Point(), SymPoint(1.484, 0, 0));
  EXPECT_EQ(r.report, "");
}

// A long switch takes the grade line through both far ends at its start; the track before it
// follows. Far ends one above the other give nothing.
TEST_F(SplitJoinTest, LongSwitchLevelled) {
  Load(SjTrack("B", {0, 0.5, 0}, {-20, 0, 0}) + SjSwitch("L", {0, 0.5, 0}, {30, 3, 0}, {0, 0.5, 0}, {30, 3, 2}));
  Join();
  viewer::SplitSwitchJoin r = viewer::JoinSplitSwitches(*scenery);
  EXPECT_EQ(r.levelled, 1);
  const double g = std::floor((0.06 * SymPoint::Distance({0, 0.5, 0}, {-20, 0, 0})) * 10000 + 0.5) * 0.0001;
  EXPECT_NEAR(Named("L")->point1.Point().y, g, 1e-9);
  EXPECT_NEAR(Named("B")->point1.Point().y, g, 1e-9);
  EXPECT_EQ(Named("L")->Point(3).Point(), Named("L")->point1.Point());
  TearDown();
  SetUp();
  Load(SjTrack("B", {0, 0.5, 0}, {30, 0, 0}) + SjSwitch("L", {0, 0.5, 0}, {30, 3, 0}, {0, 0.5, 0}, {30, 3, 2}));
  Join();
  r = viewer::JoinSplitSwitches(*scenery);
  EXPECT_EQ(r.levelled, 0);
  EXPECT_EQ(Named("L")->point1.Point().y, 0.5);
}

// Damaged groups: a switch without its branch, a D linked back to S, a continuation linked to
// itself; all give a defined result and change no links.
TEST_F(SplitJoinTest, DamagedGroupsAreLeft) {
  Load(SjGroup(8.8, 24.7));
  Join();
  Named("D")->SetLink(1, {Named("S1"), 0});
  std::vector<std::string> before = Links();
  viewer::SplitSwitchJoin r = viewer::JoinSplitSwitches(*scenery);
  EXPECT_EQ(r.joined, 0);
  EXPECT_EQ(Links(), before);
  TearDown();
  SetUp();
  Load(SjGroup(8.8, 24.7));
  Join();
  Named("S1")->SetLink(3, {});
  r = viewer::JoinSplitSwitches(*scenery);
  EXPECT_EQ(r.candidates, 1);
  EXPECT_EQ(r.joined, 0);
  EXPECT_EQ(r.report, "");
  TearDown();
  SetUp();
  Load(SjGroup(8.8, 24.7));
  Join();
  Named("I")->SetLink(1, {Named("I"), 1});
  before = Links();
  EXPECT_EQ(viewer::JoinSplitSwitches(*scenery).joined, 0);
  EXPECT_EQ(Links(), before);
}

// Templates by code: the lead from the joint to the blade tip.
TEST(SplitJoinTemplates, LeadsByCode) {
  viewer::TemplateGeometry t;
  const struct {
    int32_t code;
    double lead;
  } leads[] = {{-25222, 1248000}, {-28624, 1248000}, {-25890, 1248000}, {-31746, 1484000}, {-9275, 1248000}};
  for (const auto& l : leads) {
    ASSERT_TRUE(viewer::TemplateGeometryByCode(l.code, t)) << l.code;
    EXPECT_EQ(t.lead, l.lead) << l.code;
    EXPECT_GT(t.p6x, t.p5x) << l.code;
  }
  EXPECT_FALSE(viewer::TemplateGeometryByCode(-1, t));
}

// The windows of the 11 m form (I, D and the distance) and of the long form (I, D, N and the
// distance), just inside and just outside.
TEST_F(SplitJoinTest, ElevenMetreAndLongFormWindows) {
  struct Eleven {
    double iEnd, dLength, q;
    int joined;
  } eleven[] = {
      {33.21, 22.25, 33.21, 1}, {33.29, 22.25, 33.29, 1}, {33.19, 22.25, 33.19, 0},
      {33.31, 22.25, 33.31, 0}, {33.25, 22.21, 33.25, 1}, {33.25, 22.31, 33.25, 0},
  };
  for (const Eleven& c : eleven) {
    SCOPED_TRACE("11 m " + SjNum(c.iEnd) + " " + SjNum(c.dLength));
    const SymPoint b(10.98, 0, 0.6), far(10.98 + std::sqrt(c.dLength * c.dLength - 1.2 * 1.2), 0, 1.8);
    Load(SjSwitch("S11", {}, {11, 0, 0}, {}, b) + SjTrack("I", {11, 0, 0}, {c.iEnd, 0, 0}) + SjTrack("D", b, far));
    Join();
    EXPECT_EQ(viewer::JoinSplitSwitches(*scenery).joined, c.joined);
    TearDown();
    SetUp();
  }
  struct Long {
    double iEnd, dLength, nLength;
    int joined;
  } longs[] = {
      {27.15, 12.25, 6.1, 1},  {27.09, 12.25, 6.1, 0}, {27.19, 12.25, 6.1, 1}, {27.21, 12.25, 6.1, 0},
      {27.15, 12.21, 6.1, 1},  {27.15, 12.19, 6.1, 0}, {27.15, 12.31, 6.1, 0}, {27.15, 12.25, 6.19, 1},
      {27.15, 12.25, 6.21, 0}, {27.15, 12.25, 5.99, 0},
  };
  for (const Long& c : longs) {
    SCOPED_TRACE("long " + SjNum(c.iEnd) + " " + SjNum(c.dLength) + " " + SjNum(c.nLength));
    const SymPoint b(8.78, 0, 0.5), dEnd(8.78 + std::sqrt(c.dLength * c.dLength - 1.1 * 1.1), 0, 1.6);
    const SymPoint nEnd(dEnd.x + std::sqrt(c.nLength * c.nLength - 0.25), 0, 2.1);
    Load(SjSwitch("S1", {}, {8.8, 0, 0}, {}, b, 190) + SjTrack("I", {8.8, 0, 0}, {c.iEnd, 0, 0}) +
         SjTrack("D", b, dEnd) + SjTrack("N", dEnd, nEnd));
    Join();
    EXPECT_EQ(viewer::JoinSplitSwitches(*scenery).joined, c.joined);
    TearDown();
    SetUp();
  }
}

// Before the -9275 template a track beyond I that meets I with its end 2 and starts at a switch
// is turned round.
TEST_F(SplitJoinTest, ShortTemplateTurnsTheTrackBeyond) {
  const SymPoint b(8.78, 0, 0.5);
  Load(SjSwitch("S1", {}, {8.8, 0, 0}, {}, b, 190) + SjTrack("I", {8.8, 0, 0}, {10.55, 0, 0}) +
       SjTrack("D", b, {10.5, 0, 2}) + SjSwitch("W", {30, 0, 0}, {50, 0, 0}, {30, 0, 0}, {50, 0, 1}) +
       SjTrack("R", {30, 0, 0}, {10.55, 0, 0}));
  Join();
  SymTrack* r = Named("R");
  ASSERT_EQ(Named("I")->LinkByCode(1).track, r);
  ASSERT_EQ(Named("I")->LinkByCode(1).code, 1);
  EXPECT_EQ(viewer::JoinSplitSwitches(*scenery).joined, 1);
  EXPECT_EQ(r->point1.Point(), SymPoint(10.55, 0, 0));
  EXPECT_EQ(r->LinkByCode(1).track, Named("W"));
}
