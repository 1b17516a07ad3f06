// The clean-up before the VSF export and the bookkeeping tools without a window, on small
// sceneries written by the tests: near-straight curves by the length's tolerance, chainage and
// grid rounding (joins kept through a save and a reload), radii between transitions, the 1 m
// straights, arc-parameter includes (never written, no hang on a ring, none for parallel
// normals), unique names past names in use, the replacement list with damaged and unsafe lines,
// the provisional chainage with its six refusals, angles and the hundredth restored.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symnode.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Exportprep.h"
#include "viewer/Terenview.h"

namespace {

// Input may hold numbers no writer prints (a chainage of 1e300): those go in exponent form.
std::string EpNum(double v) {
  return std::fabs(v) < plat::kLargestFormatted ? plat::FormatFloat("0.####", v) : plat::FloatToStr(v);
}
std::string EpPt(const SymPoint& p) { return EpNum(p.x) + " " + EpNum(p.y) + " " + EpNum(p.z); }

// A track statement: kind word, chainage, the four points and the radius (CR LF lines).
std::string EpTrack(const std::string& name, const SymPoint& p1, const SymPoint& v1, const SymPoint& v2,
                    const SymPoint& p2, double radius, double chainage = 0, const char* kind = "normal") {
  return "node -1 0 " + name + " track " + kind + " " + EpNum(chainage) +
         " 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" + EpPt(p1) + " 0\r\n" + EpPt(v1) + "\r\n" +
         EpPt(v2) + "\r\n" + EpPt(p2) + " 0\r\n" + EpNum(radius) + "\r\nendtrack\r\n";
}
// A gentle curve from p1 to p2: handles a third of the chord, bent 0.5 m to one side.
std::string EpCurve(const std::string& name, const SymPoint& p1, const SymPoint& p2, double radius) {
  const SymPoint d((p2.x - p1.x) / 3, 0, (p2.z - p1.z) / 3);
  const double l = std::hypot(d.x, d.z);
  const SymPoint n(-d.z / l * 0.5, 0, d.x / l * 0.5);
  return EpTrack(name, p1, {d.x + n.x, 0, d.z + n.z}, {-d.x + n.x, 0, -d.z + n.z}, p2, radius);
}
std::string EpStraight(const std::string& name, const SymPoint& p1, const SymPoint& p2, double chainage = 0) {
  return EpTrack(name, p1, {}, {}, p2, 0, chainage);
}

// A quarter arc of radius 300 about (0, 0, 300) in two tracks (a1, a2) from (0, 0, 0) heading +x
// to (300, 0, 300) heading +z, between the transitions e0 and e1 and the straights s1 and s2.
std::string EpArcChain(double transitionRadius = -300) {
  const double h = 4.0 / 3 * std::tan(std::numbers::pi / 16) * 300, d = h * std::sqrt(0.5);
  const SymPoint mid(300 * std::sqrt(0.5), 0, 300 - 300 * std::sqrt(0.5));
  return EpStraight("s1", {-100, 0, 0}, {-50, 0, 0}) +
         EpTrack("e0", {-50, 0, 0}, {16.6667, 0, 0}, {-16.6667, 0, 0}, {0, 0, 0}, transitionRadius) +
         EpTrack("a1", {0, 0, 0}, {h, 0, 0}, {-d, 0, -d}, mid, 300) +
         EpTrack("a2", mid, {d, 0, d}, {0, 0, -h}, {300, 0, 300}, 300) +
         EpTrack("e1", {300, 0, 300}, {0, 0, 16.6667}, {0, 0, -16.6667}, {300, 0, 350}, transitionRadius) +
         EpStraight("s2", {300, 0, 350}, {300, 0, 400});
}

class ExportPrepTest : public SceneryFixture {
 public:
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Index() { return TracksOf(*scenery->List(symtype::Track)); }
  void Join() { JoinAllTracks(Index(), false, 0.01); }
  // Every link as "name end -> name end", sorted.
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : Index())
      for (int code = 0; code < 4; ++code) {
        if (code >= 2 && !t->HasBranchBlock()) continue;
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track)
          links.push_back(t->Name() + " " + std::to_string(code) + " -> " + l.track->Name() + " " +
                          std::to_string(l.code));
      }
    std::sort(links.begin(), links.end());
    return links;
  }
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
  // The includes of the scenery's own file, in file order.
  std::vector<SymInclude*> Includes() {
    std::vector<SymInclude*> out;
    for (SymItem* i = scenery->firstChild; i; i = i->Next())
      if (auto* inc = dynamic_cast<SymInclude*>(i)) out.push_back(inc);
    return out;
  }
};

bool EpCrLfOnly(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

}  // namespace

// ---- geometry ----

// The tolerance is the length's 0.0002, at least 1 mm and at most 30 mm: 15 mm off a 100 m chord
// is straightened, 25 mm is not; 10 m curves use 2 mm, 500 m curves the cap. A curve straight in
// plan and bent in height gets the vertical radius 10000 instead.
TEST_F(ExportPrepTest, NearStraightsByTheLengthsTolerance) {
  struct Case {
    double length, offset;
    bool straightened;
  } cases[] = {{100, 0.015, true}, {100, 0.025, false}, {10, 0.0015, true},
               {10, 0.0025, false}, {500, 0.029, true}, {500, 0.031, false}};
  std::string text;
  int i = 0;
  for (const Case& c : cases) {
    const double z = 10.0 * i;
    text += EpTrack("c" + std::to_string(i++), {0, 0, z}, {c.length / 3, 0, c.offset}, {-c.length / 3, 0, c.offset},
                    {c.length, 0, z}, 0);
  }
  text += EpTrack("h", {0, 0, 100}, {33.3333, 1, 0}, {-33.3333, 1, 0}, {100, 0, 100}, 0);
  Load(text);
  EXPECT_EQ(viewer::StraightenNearStraights(*scenery), 3);
  for (i = 0; i < 6; ++i) {
    SymTrack* t = Named("c" + std::to_string(i));
    EXPECT_EQ(t->IsStraight(), cases[i].straightened) << i;
    EXPECT_EQ(t->IsModified(), cases[i].straightened) << i;
    if (cases[i].straightened) {
      EXPECT_EQ(t->vector1.Point(), SymPoint()) << i;
    }
  }
  EXPECT_FALSE(Named("h")->IsStraight());
  EXPECT_EQ(Named("h")->VRadius(), 10000);
}

// Chainage to the millimetre; one too large for millimetres and one that is no number stay.
TEST_F(ExportPrepTest, ChainageToTheMillimetre) {
  Load(EpStraight("a", {0, 0, 0}, {10, 0, 0}, 1234.5675) + EpStraight("b", {10, 0, 0}, {20, 0, 0}, 12000) +
       EpStraight("c", {20, 0, 0}, {30, 0, 0}) + EpStraight("d", {30, 0, 0}, {40, 0, 0}));
  Named("c")->chainage = 1e300;
  Named("d")->chainage = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(viewer::RoundChainage(*scenery), 1);
  EXPECT_DOUBLE_EQ(Named("a")->chainage, 1234.568);
  EXPECT_EQ(double(Named("c")->chainage), 1e300);
  EXPECT_EQ(viewer::RoundChainage(*scenery), 0);
}

// One value on the grid and back: heights go through the store's 0.18 m; what the grid cannot
// hold comes back as it was.
TEST(RoundVsf, OneValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(viewer::RoundVsf(10.0, 0), 10.0);
  EXPECT_EQ(viewer::RoundVsf(10.0, 0.18), 10.0001);
  EXPECT_EQ(viewer::RoundVsf(1.00007, 0), 1.0001);
  EXPECT_EQ(viewer::RoundVsf(1.00006, 0), 1.0);
  EXPECT_EQ(viewer::RoundVsf(1e300, 0), 1e300);
  EXPECT_TRUE(std::isnan(viewer::RoundVsf(nan, 0)));
  for (double v : {0.12345, -17.77777, 12345.6789, 0.00004})
    EXPECT_LT(std::fabs(viewer::RoundVsf(v, 0) - v), 0.0001) << v;
}

// Tracks and a switch ending off the grid: each point moves under 0.1 mm, a second run finds
// nothing, and after a save and a reload the join gives the same links.
TEST_F(ExportPrepTest, GridRoundingKeepsTheJoinsThroughASave) {
  Load("// siatka\r\n" + EpStraight("a", {0.12345, 10, 0.33333}, {10.77777, 10, 0.5}) +
       EpTrack("b", {10.77777, 10, 0.5}, {3.3333, 0, 0.1111}, {-3.3333, 0, -0.2222}, {20.55555, 10.2, 1.11111}, -80) +
       "node -1 0 w track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n20.55555 10.2 1.11111 0\r\n"
       "0 0 0\r\n0 0 0\r\n54.55555 10.2 1.11111 0\r\n0\r\n20.55555 10.2 1.11111 0\r\n0 0 0\r\n0 0 0\r\n54.44444 "
       "10.2 3.13131 0\r\n190\r\nendtrack\r\n");
  Join();
  const std::vector<std::string> links = Links();
  ASSERT_EQ(links.size(), 4u);
  const SymPoint before = Named("a")->point1;
  EXPECT_GT(viewer::RoundToVsfGrid(*scenery), 0);
  const SymPoint after = Named("a")->point1;
  EXPECT_NE(after, before);
  EXPECT_LT(SymPoint::Distance(after, before), 0.0002);
  EXPECT_EQ(viewer::RoundToVsfGrid(*scenery), 0);
  SaveAndReload();
  EXPECT_EQ(Links(), links);
  EXPECT_TRUE(EpCrLfOnly(MainText()));
  EXPECT_NE(MainText().find("// siatka\r\n"), std::string::npos);
  EXPECT_EQ(Named("a")->point1.Point(), after);
}

// Radii between transitions: 600.3 becomes 600 with the transitions at -600, 604.7 becomes 605,
// 600.0 stays and its transitions still get -600, 602.0 changes nothing.
TEST_F(ExportPrepTest, RadiiBetweenTransitions) {
  struct Case {
    double radius, rounded;
    int count;
    double transition;
  } cases[] = {{600.3, 600, 3, -600}, {604.7, 605, 3, -605}, {600.0, 600, 2, -600}, {602.0, 602, 0, -500}};
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const double z = 20.0 * i;
    const std::string n = std::to_string(i);
    text += EpTrack("p" + n, {0, 0, z}, {6, 0, 0}, {-6, 0, -0.1}, {20, 0, z}, -500) +
            EpTrack("t" + n, {20, 0, z}, {6, 0, 0.1}, {-6, 0, 0.1}, {40, 0, z}, cases[i].radius) +
            EpTrack("q" + n, {40, 0, z}, {6, 0, -0.1}, {-6, 0, 0}, {60, 0, z}, -500);
  }
  Load(text);
  Join();
  int total = 0;
  for (const Case& c : cases) total += c.count;
  EXPECT_EQ(viewer::RoundArcRadii(*scenery), total);
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(double(Named("t" + n)->radius), cases[i].rounded) << i;
    EXPECT_EQ(double(Named("p" + n)->radius), cases[i].transition) << i;
    EXPECT_EQ(double(Named("q" + n)->radius), cases[i].transition) << i;
  }
  EXPECT_EQ(viewer::RoundArcRadii(*scenery), 0);
}

// Two pairs of touching transitions before curves get their 1 m straights; a second run finds
// none; the straight is centred on the old joint, and the save keeps every join.
TEST_F(ExportPrepTest, StraightsBetweenTransitionsKeepTheJoins) {
  Load("// przejsciowe\r\n" + EpTrack("p", {0, 0, 0}, {6, 0, 0}, {-6, 0, -0.2}, {20, 0, 0.5}, -500) +
       EpTrack("t", {20, 0, 0.5}, {6, 0, 0.2}, {-6, 0, -0.4}, {40, 0, 2}, -400) +
       EpTrack("u", {40, 0, 2}, {6, 0, 0.4}, {-6, 0, -0.6}, {60, 0, 5}, -300) +
       EpTrack("c", {60, 0, 5}, {6, 0, 0.6}, {-6, 0, -0.8}, {80, 0, 9}, 300));
  Join();
  EXPECT_EQ(viewer::InsertTransitionStraights(*scenery), 2);
  SymTrack* x = Named("pa");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(x->IsStraight());
  EXPECT_NEAR(SymPoint::Distance(x->point1, x->point2), 1, 0.0002);
  EXPECT_NEAR(x->point1.x + x->point2.x, 40, 0.0002);
  EXPECT_EQ(Named("t")->point1.Point(), x->point2.Point());
  EXPECT_EQ(Named("p")->point2.Point(), x->point1.Point());
  EXPECT_EQ(Named("t")->LinkByCode(0).track, x);
  EXPECT_EQ(viewer::InsertTransitionStraights(*scenery), 0);
  const std::vector<std::string> links = Links();
  EXPECT_EQ(links.size(), 10u);
  SaveAndReload();
  EXPECT_EQ(Links(), links);
  EXPECT_TRUE(EpCrLfOnly(MainText()));
}

// The arc between two transitions gets one include at its centre with its radius and the
// transitions' lengths, named by the arc's tracks and the transitions; a second run adds none;
// the saved file holds no include of it.
TEST_F(ExportPrepTest, ArcParametersOfAnArcBetweenTransitions) {
  Load(EpArcChain());
  Join();
  EXPECT_EQ(viewer::AddArcParameters(*scenery), 1);
  SymInclude* arc = Named("a1")->ArcInfo();
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->kind, symkind::ToolMade);
  EXPECT_NEAR(arc->Position().x, 0, 1e-6);
  EXPECT_NEAR(arc->Position().z, 300, 1e-6);
  EXPECT_NEAR(arc->Angle(), 300, 1e-6);
  EXPECT_EQ(arc->Word(0), "arcinfo.inc");
  EXPECT_EQ(arc->Word(6), plat::FloatToStr(Named("e0")->Length()));
  EXPECT_EQ(arc->Word(7), plat::FloatToStr(Named("e1")->Length()));
  EXPECT_EQ(arc->Track(), Named("a1"));
  EXPECT_EQ(scenery->List(symtype::Include)->ObjectOf("arc"), arc);
  for (const char* n : {"e0", "a1", "a2", "e1"}) EXPECT_EQ(Named(n)->ArcInfo(), arc) << n;
  for (const char* n : {"s1", "s2"}) EXPECT_EQ(Named(n)->ArcInfo(), nullptr) << n;
  EXPECT_EQ(viewer::AddArcParameters(*scenery), 0);
  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
  EXPECT_EQ(MainText().find("arcinfo"), std::string::npos);
}

// No include: an arc between straights, a ring of arcs (the walk ends), transitions whose normals
// are parallel (no centre); "Dodaj środek łuku" without a transition at the first end makes none.
TEST_F(ExportPrepTest, ArcsWithoutParameters) {
  Load(EpStraight("b0", {0, 0, 500}, {20, 0, 500}) + EpCurve("b1", {20, 0, 500}, {40, 0, 500}, 300) +
       EpStraight("b2", {40, 0, 500}, {60, 0, 500}) +
       // a ring: four arcs end to end
       EpCurve("r1", {0, 0, 600}, {20, 0, 600}, 300) + EpCurve("r2", {20, 0, 600}, {20, 0, 620}, 300) +
       EpCurve("r3", {20, 0, 620}, {0, 0, 620}, 300) + EpCurve("r4", {0, 0, 620}, {0, 0, 600}, 300) +
       // parallel normals: both transitions head along x
       EpTrack("f0", {0, 0, 700}, {5, 0, 0}, {-5, 0, 0}, {20, 0, 700}, -300) + EpCurve("f1", {20, 0, 700}, {40, 0, 700}, 300) +
       EpTrack("f2", {40, 0, 700}, {5, 0, 0}, {-5, 0, 0}, {60, 0, 700}, -300));
  Join();
  EXPECT_EQ(viewer::AddArcParameters(*scenery), 0);
  EXPECT_EQ(viewer::AddArcMiddle(*scenery, Named("b1")), 0);
  EXPECT_EQ(viewer::AddArcMiddle(*scenery, Named("r1")), 0);
  EXPECT_EQ(viewer::AddArcMiddle(*scenery, nullptr), 0);
  for (SymTrack* t : Index()) EXPECT_EQ(t->ArcInfo(), nullptr) << t->Name();
  EXPECT_EQ(scenery->List(symtype::Include)->ObjectOf("arc"), nullptr);
}

// "Dodaj środek łuku" on the arc's second track makes the same include as the whole tool.
TEST_F(ExportPrepTest, ArcMiddleOfTheSelectedTrack) {
  Load(EpArcChain());
  Join();
  EXPECT_EQ(viewer::AddArcMiddle(*scenery, Named("a2")), 1);
  SymInclude* arc = Named("a2")->ArcInfo();
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(arc->Position().z, 300, 1e-6);
  EXPECT_EQ(Named("e0")->ArcInfo(), arc);
  EXPECT_EQ(viewer::AddArcParameters(*scenery), 0);
}

// ---- names, references, chainage ----

// n1 and z1 for the first unnamed track and switch; a number in use is passed over; a switch
// named "1" gets a z name; K_z1b and L_z1a get 1001 and 1002; a road and a river their own
// letters. The index finds every new name.
TEST_F(ExportPrepTest, UniqueNamesPassOverNamesInUse) {
  const SymPoint o;
  auto sw = [](const std::string& name, double z) {
    return "node -1 0 " + name +
           " track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n0 0 " + EpNum(z) +
           " 0\r\n0 0 0\r\n0 0 0\r\n34 0 " + EpNum(z) + " 0\r\n0\r\n0 0 " + EpNum(z) + " 0\r\n0 0 0\r\n0 0 0\r\n34 0 " +
           EpNum(z + 2) + " 0\r\n0\r\nendtrack\r\n";
  };
  Load(EpStraight("none", {0, 0, 0}, {10, 0, 0}) + sw("none", 10) + EpStraight("n2", {0, 0, 20}, {10, 0, 20}) +
       EpStraight("none", {0, 0, 30}, {10, 0, 30}) + sw("1", 40) + sw("K_z1b", 50) + sw("L_z1a", 60) +
       EpTrack("none", {0, 0, 70}, o, o, {10, 0, 70}, 0, 0, "road") +
       EpTrack("none", {0, 0, 80}, o, o, {10, 0, 80}, 0, 0, "river"));
  EXPECT_EQ(viewer::UniqueTrackNames(*scenery), 8);
  std::vector<std::string> names;
  for (SymItem* i = scenery->firstChild; i; i = i->Next())
    if (auto* t = dynamic_cast<SymTrack*>(i)) names.push_back(t->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "z1", "n2", "n3", "z2", "K_z1001b", "L_z1002a", "d1", "r1"}));
  for (const std::string& n : names) EXPECT_EQ(Named(n)->Name(), n);
  EXPECT_EQ(Named("none"), nullptr);
  EXPECT_EQ(viewer::UniqueTrackNames(*scenery), 0);
}

// The list: names without case and "\" as "/"; lines without "=", empty names and a 1 MB line
// are passed over; an empty value leaves the reference; values that would break the line or
// leave the root are refused and counted apart; includes that are no trees are left.
TEST_F(ExportPrepTest, ReplacementListWithDamagedAndUnsafeLines) {
  Load("include przyklad/tree_sosna.inc drzewa\\sosna.t3d 1 0 1 0 12 6 end\r\n"
       "include przyklad/tree_sosna.inc drzewa/dab.t3d 2 0 1 0 12 6 end\r\n"
       "include przyklad/tree_sosna.inc drzewa/lipa.t3d 3 0 1 0 12 6 end\r\n"
       "include przyklad/tree_sosna.inc drzewa/buk.t3d 4 0 1 0 12 6 end\r\n"
       "include przyklad/tree_sosna.inc drzewa/klon.t3d 5 0 1 0 12 6 end\r\n"
       "include przyklad/dom.inc drzewa/sosna.t3d 6 0 1 0 12 6 end\r\n");
  const std::string list = "DRZEWA/SOSNA.T3D=drzewa/brzoza.t3d\r\nbez rownosci\r\n=pusta\r\ndrzewa/dab.t3d=\r\n"
                           "drzewa/lipa.t3d=../../etc/passwd\r\ndrzewa/buk.t3d=a b.t3d\r\ndrzewa/klon.t3d=/etc/x\r\n" +
                           std::string(1 << 20, 'x') + "\r\n";
  const viewer::ReplaceResult r = viewer::ReplaceFileReferences(*scenery, list);
  EXPECT_EQ(r.replaced, 1);
  EXPECT_EQ(r.refused, 3);
  const std::vector<SymInclude*> inc = Includes();
  ASSERT_EQ(inc.size(), 6u);
  const char* expected[] = {"drzewa/brzoza.t3d", "drzewa/dab.t3d", "drzewa/lipa.t3d",
                            "drzewa/buk.t3d",    "drzewa/klon.t3d", "drzewa/sosna.t3d"};
  for (size_t i = 0; i < inc.size(); ++i) EXPECT_EQ(inc[i]->Word(1), expected[i]) << i;
  EXPECT_TRUE(inc[0]->IsModified());
  EXPECT_FALSE(inc[2]->IsModified());
  EXPECT_EQ(viewer::ReplaceFileReferences(*scenery, "").replaced, 0);
}

// The list is read inside the root; missing, it is reported and nothing is read.
TEST_F(ExportPrepTest, ReplacementListFileInTheRoot) {
  Load("");
  std::string text, error;
  EXPECT_FALSE(viewer::ReadReplacementList(text, error));
  EXPECT_NE(error.find("wymiany.txt"), std::string::npos);
  testing_support::WriteFile(dir / "o-vk45" / "wymiany.txt", "a=b\r\n");
  EXPECT_TRUE(viewer::ReadReplacementList(text, error));
  EXPECT_EQ(text, "a=b\r\n");
}

namespace {

// s (200 m) -- n1 (100 m) -- n2 (100 m), all in the group; b (497 m) before s; a hectometre post.
class ChainageTest : public ExportPrepTest {
 public:
  void Build(double postX, double sChainage = 0, double n2Chainage = 0, double bChainage = 0) {
    Load(EpStraight("b", {-497, 0, 0}, {0, 0, 0}, bChainage) + EpStraight("s", {0, 0, 0}, {200, 0, 0}, sChainage) +
         EpStraight("n1", {200, 0, 0}, {300, 0, 0}) + EpStraight("n2", {300, 0, 0}, {400, 0, 0}, n2Chainage) +
         "include varnolet/slhm7.inc none " + EpNum(postX) + " 0 0 0 0 1 2 3 end\r\n" +
         "include przyklad/dom.inc a 0 0 0 0 0 end\r\n");
    Join();
    for (SymTrack* t : Index()) t->SetGroupMark(2);
    post = Includes()[0];
    ASSERT_EQ(post->kind, symkind::ChainagePost);
    ASSERT_EQ(post->Label(), "12.3");
  }
  std::vector<double> Chainages() {
    std::vector<double> out;
    for (const char* n : {"b", "s", "n1", "n2"}) out.push_back(Named(n)->chainage);
    return out;
  }
  SymInclude* post = nullptr;
};

}  // namespace

// The six refusals, each before any change: no chainage, no group mark, no modified mark moves.
TEST_F(ChainageTest, RefusalsChangeNothing) {
  struct Case {
    const char* why;
    std::function<void(ChainageTest&, SymItem*&, SymInclude*&)> setUp;
    std::string_view message;
  } cases[] = {
      {"no track", [](ChainageTest&, SymItem*& s, SymInclude*&) { s = nullptr; }, "Zaznacz tor"},
      {"an include selected", [](ChainageTest& t, SymItem*& s, SymInclude*&) { s = t.Includes()[1]; }, "Zaznacz tor"},
      {"chainage set, no neighbour in the group",
       [](ChainageTest& t, SymItem*&, SymInclude*&) {
         t.Named("s")->chainage = 2000;
         t.Named("b")->SetGroupMark(0);
         t.Named("n1")->SetGroupMark(0);
       },
       "Tor nie siąsiaduje z torem w grupie (żółtej)"_cp},
      {"not in the group", [](ChainageTest& t, SymItem*&, SymInclude*&) { t.Named("s")->SetGroupMark(0); },
       "Zaznaczony tor nie jest w grupie (żółtej)"_cp},
      {"no post", [](ChainageTest&, SymItem*&, SymInclude*& p) { p = nullptr; },
       "Zaznacz słupek hektometrowy albo wpisz kilometraż do toru"_cp},
      {"not a post", [](ChainageTest& t, SymItem*&, SymInclude*& p) { p = t.Includes()[1]; },
       "Zaznacz słupek hektometrowy albo wpisz kilometraż do toru"_cp},
      {"post far away", [](ChainageTest& t, SymItem*&, SymInclude*&) { t.post->MoveTo(SymPoint(0, 0, 501)); },
       "Słupek jest za daleko od P1 toru"_cp},
      {"post labelled abc", [](ChainageTest& t, SymItem*&, SymInclude*&) { t.post->SetLabel("abc"); },
       "Słupek musi mieć kilometraż > 1.0"_cp},
      {"post below 1 km", [](ChainageTest& t, SymItem*&, SymInclude*&) { t.post->SetLabel("0.9"); },
       "Słupek musi mieć kilometraż > 1.0"_cp},
  };
  for (const Case& c : cases) {
    Build(-30);
    SymItem* selected = Named("s");
    SymInclude* p = post;
    c.setUp(*this, selected, p);
    const std::vector<double> before = Chainages();
    std::vector<int> marks;
    for (SymTrack* t : Index()) marks.push_back(t->GroupMark() * 2 + t->IsModified());
    const viewer::ChainageResult r = viewer::ProvisionalChainage(*scenery, selected, p);
    EXPECT_EQ(r.refusal, c.message) << c.why;
    EXPECT_EQ(Chainages(), before) << c.why;
    std::vector<int> after;
    for (SymTrack* t : Index()) after.push_back(t->GroupMark() * 2 + t->IsModified());
    EXPECT_EQ(after, marks) << c.why;
    TearDown();
    SetUp();
  }
}

// The seed from the post 30 m before Point1 (12330) and 30 m beyond it along the track (12270),
// spread forward over the group; a neighbour already within 1000 m stops the pass, one with 300
// is overwritten.
TEST_F(ChainageTest, SeedFromThePostAndSpread) {
  struct Case {
    double postX, n2;
    double s, n1, n2After;
    int count;
  } cases[] = {{-30, 0, 12330, 12530, 12630, 2},
               {30, 0, 12270, 12470, 12570, 2},
               {-30, 12450, 12330, 12530, 12450, 1},
               {-30, 300, 12330, 12530, 12630, 2}};
  for (const Case& c : cases) {
    Build(c.postX, 0, c.n2);
    Named("b")->SetGroupMark(0);
    const viewer::ChainageResult r = viewer::ProvisionalChainage(*scenery, Named("s"), post);
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(r.count, c.count) << c.postX << " " << c.n2;
    EXPECT_EQ(double(Named("s")->chainage), c.s);
    EXPECT_EQ(double(Named("n1")->chainage), c.n1);
    EXPECT_EQ(double(Named("n2")->chainage), c.n2After);
    EXPECT_TRUE(Named("s")->IsModified());
    TearDown();
    SetUp();
  }
}

// Backwards from a set chainage: the running value falls by each track's length; a neighbour
// 4 m from it keeps its chainage, one 203 m off takes it. A huge chainage gives finite numbers;
// a ring of tracks in the group ends within the step budget.
TEST_F(ChainageTest, BackwardsHugeAndRing) {
  Build(-30, 1000, 0, 499);
  EXPECT_EQ(viewer::ProvisionalChainage(*scenery, Named("s"), nullptr).count, 2);
  EXPECT_EQ(double(Named("b")->chainage), 499);
  TearDown();
  SetUp();
  Build(-30, 1000, 0, 300);
  viewer::ProvisionalChainage(*scenery, Named("s"), nullptr);
  EXPECT_EQ(double(Named("b")->chainage), 503);
  TearDown();
  SetUp();

  Build(-30, 1e300);
  viewer::ProvisionalChainage(*scenery, Named("s"), nullptr);
  for (double c : Chainages()) EXPECT_TRUE(std::isfinite(c)) << c;
  TearDown();
  SetUp();

  Load(EpStraight("r1", {0, 0, 0}, {100, 0, 0}, 2000) + EpStraight("r2", {100, 0, 0}, {100, 0, 100}) +
       EpStraight("r3", {100, 0, 100}, {0, 0, 0}));
  Join();
  for (SymTrack* t : Index()) t->SetGroupMark(2);
  const viewer::ChainageResult r = viewer::ProvisionalChainage(*scenery, Named("r1"), nullptr);
  EXPECT_EQ(r.refusal, "");
  EXPECT_LE(r.count, 301);
}

// Angles outside [0, 360): 370 becomes 10, -90 270, a model's 400 40; angles inside are left.
TEST_F(ExportPrepTest, AnglesNormalised) {
  Load("include obiekty/a.inc a 1 0 2 370 end\r\ninclude obiekty/b.inc b 1 0 2 -90 end\r\n"
       "include obiekty/c.inc c 1 0 2 90 end\r\n"
       "node 500 0 m1 model 5 0 5 400 obiekty/dom.t3d none endmodel\r\n");
  EXPECT_EQ(viewer::NormaliseAngles(*scenery), 3);
  const std::vector<SymInclude*> inc = Includes();
  EXPECT_EQ(inc[0]->Word(5), "10");
  EXPECT_EQ(inc[1]->Word(5), "270");
  EXPECT_FALSE(inc[2]->IsModified());
  EXPECT_EQ(double(First<SymNodeModel>(symtype::Model)->angle), 40);
  EXPECT_EQ(viewer::NormaliseAngles(*scenery), 0);
}

// 250 modified includes in a run lose the mark on the 100th and the 200th; a track breaks a run.
TEST_F(ExportPrepTest, EveryHundredthRestored) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += "include obiekty/a.inc a " + std::to_string(i) + " 0 2 0 end\r\n";
  text += EpStraight("t", {0, 0, 0}, {1, 0, 0});
  for (int i = 0; i < 150; ++i) text += "include obiekty/a.inc a " + std::to_string(i) + " 0 3 0 end\r\n";
  Load(text);
  for (SymInclude* i : Includes()) i->MoveTo(SymPoint(1, 2, 3));
  EXPECT_EQ(viewer::RestoreEveryHundredth(*scenery), 3);
  const std::vector<SymInclude*> inc = Includes();
  for (int i = 0; i < 400; ++i) EXPECT_EQ(inc[i]->IsModified(), i != 99 && i != 199 && i != 349) << i;
}
