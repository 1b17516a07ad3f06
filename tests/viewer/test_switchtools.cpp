// The switch, crossing and buffer-stop tools of the viewer without a window: the equipment of a
// switch split into ballast and drive and aligned with its track, the pieces behind a buffer stop
// (made once, laid out, the buffer moved onto the end), the clatter of double-slip crossings,
// EEA5 drives for the group, the straight first branch with its links following the ends, the
// pre-blade pieces turned round; damaged input; and the scenery saved after a tool loading and
// joining as the tool left it.
#include <cmath>

#include "ViewerTestSupport.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Switchtools.h"
#include "viewer/Terenview.h"

namespace {

std::string SwNum(double v) { return plat::FormatFloat("0.####", v); }
std::string SwPoint(const SymPoint& p) { return SwNum(p.x) + " " + SwNum(p.y) + " " + SwNum(p.z); }

// A plain track with its clatter distance and damage flag, straight unless handles are given.
std::string SwTrack(const std::string& name, SymPoint a, SymPoint b, double sound = 20, int damage = 1,
                    const std::string& tail = "", SymPoint v1 = {}, SymPoint v2 = {}, double radius = 0) {
  return "node -1 0 " + name + " track normal 0 1.435 0.25 " + SwNum(sound) + " 25 " + std::to_string(damage) +
         " flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" + SwPoint(a) + " 0\r\n" + SwPoint(v1) + "\r\n" + SwPoint(v2) + "\r\n" +
         SwPoint(b) + " 0\r\n" + SwNum(radius) + "\r\n" + tail + "endtrack\r\n";
}

// A switch: the main branch a to b, the second c to d, radii r1 and r2 (handles only when given).
std::string SwSwitch(const std::string& name, SymPoint a, SymPoint b, SymPoint c, SymPoint d, double r1, double r2,
                     double sound = 20, SymPoint v1 = {}, SymPoint v2 = {}, SymPoint v3 = {}, SymPoint v4 = {}) {
  return "node -1 0 " + name + " track switch 0 1.435 0.25 " + SwNum(sound) +
         " 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" + SwPoint(a) + " 0\r\n" + SwPoint(v1) + "\r\n" + SwPoint(v2) +
         "\r\n" + SwPoint(b) + " 0\r\n" + SwNum(r1) + "\r\n" + SwPoint(c) + " 0\r\n" + SwPoint(v3) + "\r\n" +
         SwPoint(v4) + "\r\n" + SwPoint(d) + " 0\r\n" + SwNum(r2) + "\r\nendtrack\r\n";
}

class SwitchToolsTest : public SceneryFixture {
 protected:
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Index() { return TracksOf(*scenery->List(symtype::Track)); }
  void Join() { JoinAllTracks(Index(), false, 0.01); }
  std::vector<SymInclude*> Includes() {
    std::vector<SymInclude*> out;
    const SymList* list = scenery->List(symtype::Include);
    for (int i = 0; list && i < list->Count(); ++i) out.push_back(dynamic_cast<SymInclude*>(list->ObjectAt(i)));
    return out;
  }
  SymInclude* IncludeOf(const std::string& file) {
    for (SymInclude* inc : Includes())
      if (inc->Word(0) == file) return inc;
    return nullptr;
  }
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : Index())
      for (int code = 0; code < 4; ++code) {
        if (code >= 2 && !t->HasBranchBlock()) continue;
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track) links.push_back(t->Name() + std::to_string(code) + ">" + l.track->Name() + std::to_string(l.code));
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
};

}  // namespace

// A "zwrp34..eea5" include is split into the ballast under a 34 m right switch and an EEA5 drive;
// both are turned to the track's heading, the ballast moved to the far end of the bare piece
// before the switch. A second run makes no second drive. Saved and loaded, both are there.
TEST_F(SwitchToolsTest, EquipmentIsSplitAndAligned) {
  Load(SwTrack("pre", {-6, 0, 0}, {0, 0, 0}) +
       SwSwitch("Z1", {0, 0, 0}, {34, 0, 0}, {0, 0, 0}, {34, 0, 2}, 0, -300) +
       "include zwrp34_eea5.inc Z1 1 0 1 0 0 end\r\n");
  Join();
  // pre meets Z1 with its end 2: the ballast goes onto Z1's start.
  ASSERT_EQ(Named("Z1")->LinkByCode(0).code, 1);
  EXPECT_GE(viewer::AlignSwitchEquipment(*scenery), 1);
  SymInclude* ballast = IncludeOf("2-5-13/r34000_l.inc");
  SymInclude* drive = IncludeOf("varnolet/-eea5_l.inc");
  ASSERT_NE(ballast, nullptr);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(ballast->Next(), drive);
  EXPECT_EQ(drive->Count(), 8);
  EXPECT_EQ(drive->Word(1), "Z1");
  EXPECT_EQ(drive->Word(7), "0");
  EXPECT_EQ(ballast->Word(5), "90");
  EXPECT_EQ(drive->Word(5), "90");
  EXPECT_EQ(ballast->Position(), SymPoint(0, 0, 0));
  EXPECT_TRUE(ballast->IsModified());
  const size_t count = Includes().size();
  viewer::AlignSwitchEquipment(*scenery);
  EXPECT_EQ(Includes().size(), count);

  SaveAndReload();
  ASSERT_NE(IncludeOf("2-5-13/r34000_l.inc"), nullptr);
  ASSERT_NE(IncludeOf("varnolet/-eea5_l.inc"), nullptr);
  EXPECT_EQ(IncludeOf("varnolet/-eea5_l.inc")->Word(5), "90");
}

// The drive's file by the table: left-hand and 65 m switches, with and without "eea5"; a file
// shorter than six characters, or with another size, is no switch equipment to split.
TEST_F(SwitchToolsTest, DriveFilesByTheTable) {
  Load(SwSwitch("A", {0, 0, 0}, {34, 0, 0}, {0, 0, 0}, {34, 0, 2}, 0, -300) +
       "include zwrl34.inc A 0 0 0 0 0 end\r\ninclude zwrp65.inc A 0 0 0 0 0 end\r\n"
       "include zwrl65eea5.inc A 0 0 0 0 0 end\r\ninclude zwr3.inc A 0 0 0 0 0 end\r\n"
       "include zwrl99.inc A 0 0 0 0 0 end\r\n");
  viewer::AlignSwitchEquipment(*scenery);
  for (const char* file : {"2-5-13/l34000_r.inc", "varnolet/l-wz_r.inc", "2-5-13/r65000.inc", "varnolet/r-wz_l.inc",
                           "2-5-13/l65000.inc", "varnolet/-eea5_p.inc", "zwr3.inc", "zwrl99.inc"})
    EXPECT_NE(IncludeOf(file), nullptr) << file;
}

// A ballast whose parameter 1 names no track but whose "a" and "c" do is aimed from the first's
// start to the second's; a crossing's ballast ("x34000") stands halfway. A heading within
// 0.00005 of the one written leaves the include as it was; a name of no track leaves it too.
TEST_F(SwitchToolsTest, CrossingHalvesAndHeadingsWithinTheTolerance) {
  Load(SwSwitch("Xa", {0, 0, 0}, {8.8, 0, 0}, {0, 0, 0}, {8.8, 0, 1}, 0, 190) +
       SwSwitch("Xc", {10, 0, 10}, {1.2, 0, 10}, {10, 0, 10}, {1.2, 0, 9}, 0, 190) +
       SwSwitch("Y", {0, 0, 50}, {0, 0, 84}, {0, 0, 50}, {2, 0, 84}, 0, 300) +
       "include 2-5-13/x34000_r.inc X 0 0 0 0 0 end\r\n"
       "include 2-5-13/l34000_r.inc Y 0 0 50 0.00005 0 end\r\n"
       "include 2-5-13/l34000_r.inc nothing 7 0 7 12 0 end\r\n"
       "include 2-5-13/r65000.inc Y 0 0 50 0 0 5 end\r\n");
  viewer::AlignSwitchEquipment(*scenery);
  const std::vector<SymInclude*> incs = Includes();
  SymInclude* x = IncludeOf("2-5-13/x34000_r.inc");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->Position(), SymPoint(5, 0, 5));
  EXPECT_EQ(x->Word(5), "45");
  // A level track levels its ballast.
  ASSERT_NE(IncludeOf("2-5-13/r65000.inc"), nullptr);
  EXPECT_EQ(IncludeOf("2-5-13/r65000.inc")->Word(7), "0");
  for (SymInclude* inc : incs) {
    if (inc->Word(1) == "Y" && inc->Word(0) == "2-5-13/l34000_r.inc") {
      EXPECT_FALSE(inc->IsModified());
      EXPECT_EQ(inc->Word(5), "0.00005");
    }
    if (inc->Word(1) == "nothing") {
      EXPECT_FALSE(inc->IsModified());
      EXPECT_EQ(inc->Position(), SymPoint(7, 0, 7));
    }
  }
}

// Three pieces are made once behind a free end; the buffer 1 m from the end is turned and moved
// onto it, the one 2.5 m away is not touched; the pieces climb 0.66 twice and keep the heights;
// saved and loaded, the pieces join as the tool left them.
TEST_F(SwitchToolsTest, PiecesBehindABufferStop) {
  Load(SwTrack("kz", {0, 0, 0}, {0, 0, 20}, 20, 1, "velocity 40\r\n") + "include koziol.inc B1 0 0 21 0 0 0 end\r\n" +
       SwTrack("far", {50, 0, 0}, {50, 0, 20}, 20, 1, "velocity 40\r\n") + "include koziol.inc B2 50 0 22.5 0 0 0 end\r\n");
  Join();
  SymTrack* kz = Named("kz");
  EXPECT_EQ(viewer::BufferStopPieces(*scenery, kz), 1);
  EXPECT_EQ(kz->Velocity(), 0);
  SymTrack* p1 = Named("kza");
  SymTrack* p2 = Named("kzaa");
  SymTrack* p3 = Named("kzaaa");
  ASSERT_TRUE(p1 && p2 && p3);
  EXPECT_EQ(kz->LinkByCode(1).track, p1);
  EXPECT_EQ(p3->LinkByCode(0).track, p2);
  EXPECT_EQ(p1->ValueE() & 0x80, 0x80);
  EXPECT_EQ(p1->Texture2().file, nullptr);
  EXPECT_EQ(p1->point2.Point(), SymPoint(0, 0.66, 20.66));
  EXPECT_EQ(p2->point2.Point(), SymPoint(0, 0.66, 20.98));
  EXPECT_EQ(p3->point2.Point(), SymPoint(0, 0, 21.64));
  EXPECT_NEAR(SymPoint::Distance(p1->point1, p1->point2), 0.66 * std::sqrt(2.0), 1e-9);
  SymInclude* b1 = nullptr;
  SymInclude* b2 = nullptr;
  for (SymInclude* inc : Includes()) (inc->Word(1) == "B1" ? b1 : b2) = inc;
  ASSERT_TRUE(b1 && b2);
  EXPECT_EQ(b1->Position(), SymPoint(0, 0, 20));
  EXPECT_FALSE(b2->IsModified());
  // Once: a second run makes no more pieces and lays the same ones out again.
  const size_t tracks = Index().size();
  EXPECT_EQ(viewer::BufferStopPieces(*scenery, kz), 1);
  EXPECT_EQ(viewer::BufferStopPieces(*scenery, p3), 1);
  EXPECT_EQ(Index().size(), tracks);

  const std::vector<std::string> links = Links();
  SaveAndReload();
  EXPECT_EQ(Links(), links);
  EXPECT_EQ(Named("kzaaa")->point2.Point(), SymPoint(0, 0, 21.64));
}

// A track of no length gives no direction: passed over, nothing laid out.
TEST_F(SwitchToolsTest, PiecesBehindAZeroLengthTrackArePassedOver) {
  Load(SwTrack("z", {5, 0, 5}, {5, 0, 5}, 20, 1, "velocity 40\r\n"));
  EXPECT_EQ(viewer::BufferStopPieces(*scenery, Named("z")), 0);
  for (SymTrack* t : Index()) {
    EXPECT_TRUE(std::isfinite(t->point2.x)) << t->Name();
    EXPECT_EQ(t->point2.Point(), SymPoint(5, 0, 5)) << t->Name();
  }
}

// Clatter: the crossing part goes silent, its pre-blade piece clatters at 2.25, the middle piece
// of 1.7 takes 1.723 while one of 1.721 stays, the branch's track goes silent.
TEST_F(SwitchToolsTest, ClatterOfDoubleSlipCrossings) {
  Load(SwTrack("p", {0, 0, 0}, {-6.1, 0, 0}, 20) +
       SwSwitch("Ka", {0, 0, 0}, {8.8, 0, 0}, {0, 0, 0}, {8.8, 0, 0.5}, 0, 190, 20) +
       SwTrack("m", {8.8, 0, 0}, {12.25, 0, 0}, 1.7) + SwTrack("br", {8.8, 0, 0.5}, {20, 0, 2}, 20) +
       SwTrack("q", {0, 0, 30}, {-6.1, 0, 30}, 20) +
       SwSwitch("Kb", {0, 0, 30}, {8.8, 0, 30}, {0, 0, 30}, {8.8, 0, 30.5}, 0, 190, 20) +
       SwTrack("n", {8.8, 0, 30}, {12.25, 0, 30}, 1.721));
  Join();
  viewer::CrossingClatter(*scenery);
  EXPECT_EQ(Named("Ka")->ValueC(), -1);
  EXPECT_EQ(Named("p")->ValueC(), 2.25);
  EXPECT_EQ(Named("m")->ValueC(), 1.723);
  EXPECT_EQ(Named("br")->ValueC(), -1);
  EXPECT_EQ(Named("n")->ValueC(), 1.721);
  EXPECT_FALSE(Named("n")->IsModified());
}

// EEA5 drives for the switches of the group; the track leaves the group; others stay.
TEST_F(SwitchToolsTest, DrivesOfTheGroupBecomeEea5) {
  Load(SwSwitch("S1", {0, 0, 0}, {34, 0, 0}, {0, 0, 0}, {34, 0, 2}, 0, -300) +
       SwSwitch("S2", {0, 0, 50}, {34, 0, 50}, {0, 0, 50}, {34, 0, 52}, 0, -300) +
       "include varnolet/L-WZ_r.inc S1 0 0 0 0 0 end\r\ninclude varnolet/r-wz_l.inc S2 0 0 50 0 0 end\r\n");
  Named("S1")->SetGroupMark(2);
  EXPECT_EQ(viewer::DrivesToEea5(*scenery), 1);
  EXPECT_NE(IncludeOf("varnolet/l-eea5_r.inc"), nullptr);
  EXPECT_NE(IncludeOf("varnolet/r-wz_l.inc"), nullptr);
  EXPECT_EQ(Named("S1")->GroupMark(), 0);
}

// A switch "..a" whose second branch is straight, and one "..b" whose first is, trade branches:
// the neighbours stay at the ends they meet and point back at them; saved and loaded the joins
// are those the tool left. A switch read without a second branch is left alone.
TEST_F(SwitchToolsTest, FirstBranchStraightLinksFollowTheEnds) {
  Load(SwSwitch("Wa", {0, 0, 0}, {30, 0, 2}, {0, 0, 0}, {30, 0, 0}, 300, 0, 20, {10, 0, 0}, {-10, 0, -1}) +
       SwTrack("main", {30, 0, 0}, {60, 0, 0}) + SwTrack("side", {30, 0, 2}, {60, 0, 8}) +
       SwSwitch("Wb", {0, 0, 50}, {30, 0, 50}, {0, 0, 50}, {30, 0, 52}, 0, 300, 20, {}, {}, {10, 0, 0}, {-10, 0, -1}) +
       SwTrack("Wc", {0, 0, 90}, {30, 0, 90}));
  Join();
  // A switch without its second branch (the text's reader would not give one; a tool could).
  Named("Wc")->kind = symtrack::Switch;
  SymTrack* w = Named("Wa");
  ASSERT_EQ(w->LinkByCode(1).track, Named("side"));
  ASSERT_EQ(w->LinkByCode(3).track, Named("main"));
  EXPECT_EQ(viewer::FirstBranchStraight(*scenery), 2);
  EXPECT_EQ(w->point2.Point(), SymPoint(30, 0, 0));
  EXPECT_EQ(w->radius, 0);
  EXPECT_EQ(w->Radius2(), 300);
  EXPECT_TRUE(w->IsStraight());
  EXPECT_EQ(w->LinkByCode(1).track, Named("main"));
  EXPECT_EQ(w->LinkByCode(3).track, Named("side"));
  EXPECT_EQ(Named("main")->LinkByCode(0).track, w);
  EXPECT_EQ(Named("main")->LinkByCode(0).code, 1);
  EXPECT_EQ(Named("side")->LinkByCode(0).code, 3);
  EXPECT_EQ(Named("Wb")->point2.Point(), SymPoint(30, 0, 52));
  EXPECT_EQ(Named("Wc")->point2.Point(), SymPoint(30, 0, 90));
  EXPECT_FALSE(Named("Wc")->IsModified());
  EXPECT_FALSE(Named("Wc")->HasBranchBlock());
  Named("Wc")->kind = symtrack::Normal;

  const std::vector<std::string> links = Links();
  SaveAndReload();
  EXPECT_EQ(Links(), links);
}

// Pre-blade pieces that meet the crossing with their end 2 are turned round (and straightened);
// the crossing's radius -185 becomes 190, one of -2500 straight.
TEST_F(SwitchToolsTest, PreBladePiecesTurnedAndRadiiSettled) {
  Load(SwTrack("pa", {-6.1, 0, 0}, {0, 0, 0}, 20, 1, "", {2, 0, 0.5}, {-2, 0, 0}, 500) +
       SwSwitch("Ra", {0, 0, 0}, {8.8, 0, 0.2}, {0, 0, 0}, {8.8, 0, -0.2}, -185, -2500, 20, {3, 0, 0}, {-3, 0, 0},
                {3, 0, 0}, {-3, 0, 0}) +
       SwTrack("pb", {0, 0, 20}, {-6.1, 0, 20}) +
       SwSwitch("Rb", {0, 0, 20}, {8.8, 0, 20}, {0, 0, 20}, {8.8, 0, 21}, 0, 190));
  Join();
  ASSERT_EQ(Named("Ra")->LinkByCode(0).code, 1);
  EXPECT_EQ(viewer::ReversePreBladePieces(*scenery), 1);
  SymTrack* pa = Named("pa");
  EXPECT_EQ(pa->point1.Point(), SymPoint(0, 0, 0));
  EXPECT_TRUE(pa->IsStraight());
  EXPECT_EQ(pa->radius, 0);
  EXPECT_EQ(Named("Ra")->LinkByCode(0).code, 0);
  EXPECT_EQ(Named("Ra")->radius, 190);
  EXPECT_EQ(Named("Ra")->Radius2(), 0);
  EXPECT_EQ(Named("Ra")->Vector(3).Point(), SymPoint());
  EXPECT_FALSE(Named("Rb")->IsModified());
  const std::vector<std::string> links = Links();
  SaveAndReload();
  EXPECT_EQ(Links(), links);
}

// Damaged input: one-character names, includes of seven words naming no track, an empty
// scenery: every tool gives a defined result.
TEST_F(SwitchToolsTest, DamagedInputGivesADefinedResult) {
  Load(SwSwitch("a", {0, 0, 0}, {8.8, 0, 0}, {0, 0, 0}, {8.8, 0, 1}, 0, 0) + SwTrack("b", {0, 0, 0}, {-6, 0, 0}) +
       "include zwrp34.inc nowhere 0 0 0 0 end\r\ninclude koziol.inc x 0 0 0 0 end\r\ninclude zw.inc a end\r\n");
  Join();
  viewer::AlignSwitchEquipment(*scenery);
  viewer::CrossingClatter(*scenery);
  viewer::DrivesToEea5(*scenery);
  viewer::FirstBranchStraight(*scenery);
  viewer::ReversePreBladePieces(*scenery);
  viewer::BufferStopPieces(*scenery, nullptr);
  for (SymTrack* t : Index()) EXPECT_TRUE(std::isfinite(t->point1.x) && std::isfinite(t->point2.z)) << t->Name();
  EXPECT_EQ(viewer::ShortestText(90), "90");
  EXPECT_EQ(viewer::ShortestText(-0.00001), "-0.00001");
  // No number and no endless digits: past the number rule the text is "0", told to the sink.
  plat::NumberSink sink;
  EXPECT_EQ(viewer::ShortestText(std::nan("")), "0");
  EXPECT_EQ(viewer::ShortestText(-1e300), "0");
  EXPECT_EQ(sink.Refused(), 2);
}

namespace {

// A triangle node of `n` vertices: vertex i at (i, height, i % 3) with the two given vertices
// lifted, so that the pair chosen shows.
std::string SwNode(int n, int high1, int high2) {
  std::string text = "node -1 0 none triangles grass\r\n";
  for (int i = 0; i < n; ++i) {
    const double y = i == high1 || i == high2 ? 1 : 0;
    text += SwPoint(SymPoint(i, y, i % 3)) + " 0 1 0 0 0" + (i + 1 < n ? " end\r\n" : "\r\n");
  }
  return text + "endtri\r\n";
}

}  // namespace

// The crossing's ballast from its triangles: a node of 87 vertices takes vertices 48 and 56, one
// of 144 vertices 1 and 142 and 0.2 m more height, any other larger node its two farthest upper
// vertices; a node of at most 12 becomes "tree.inc"; under six vertices nothing happens, and six
// at one point give a defined include. The node is removed and the include written after it.
TEST_F(SwitchToolsTest, CrossingBallastFromTriangles) {
  Load(SwNode(87, 48, 56) + SwNode(144, 1, 142) + SwNode(20, 4, 15) + SwNode(9, 2, 7) + SwNode(5, 0, 1) +
       "node -1 0 none triangles grass\r\n" + std::string("3 1 3 0 1 0 0 0 end\r\n3 1 3 0 1 0 0 0 end\r\n") +
       "3 1 3 0 1 0 0 0 end\r\n3 1 3 0 1 0 0 0 end\r\n3 1 3 0 1 0 0 0 end\r\n3 1 3 0 1 0 0 0\r\nendtri\r\n");
  std::vector<SymTriangles*> nodes;
  const SymList* list = scenery->List(symtype::Triangles);
  for (int i = 0; i < list->Count(); ++i) nodes.push_back(dynamic_cast<SymTriangles*>(list->ObjectAt(i)));
  ASSERT_EQ(nodes.size(), 6u);
  auto byCount = [&](int n) {
    for (SymTriangles* t : nodes)
      if (t->Count() == n && (n != 6 || t->vertices[0].x == 3)) return t;
    return static_cast<SymTriangles*>(nullptr);
  };
  SymInclude* x87 = viewer::CrossingBallastFromTriangles(*scenery, *byCount(87));
  ASSERT_NE(x87, nullptr);
  EXPECT_EQ(x87->Word(0), "2-5-13/x34000_r.inc");
  EXPECT_EQ(x87->Position(), SymPoint(52, 1, 1));
  EXPECT_EQ(x87->Word(1), "none");
  EXPECT_EQ(byCount(87)->Next(), x87);
  EXPECT_TRUE(byCount(87)->IsConverted());
  SymInclude* x144 = viewer::CrossingBallastFromTriangles(*scenery, *byCount(144));
  ASSERT_NE(x144, nullptr);
  EXPECT_NEAR(x144->Position().y, 1.2, 1e-9);
  EXPECT_NEAR(x144->Position().x, 71.5, 1e-9);
  SymInclude* x20 = viewer::CrossingBallastFromTriangles(*scenery, *byCount(20));
  ASSERT_NE(x20, nullptr);
  EXPECT_EQ(x20->Position(), SymPoint(10, 0, 1));  // from vertex 1 the far upper one is 19
  SymInclude* tree = viewer::CrossingBallastFromTriangles(*scenery, *byCount(9));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Word(0), "tree.inc");
  EXPECT_EQ(viewer::CrossingBallastFromTriangles(*scenery, *byCount(5)), nullptr);
  EXPECT_FALSE(byCount(5)->IsConverted());
  SymInclude* point = viewer::CrossingBallastFromTriangles(*scenery, *byCount(6));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->Position(), SymPoint(3, 1, 3));
  EXPECT_TRUE(std::isfinite(point->Angle()));

  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
  std::string text;
  plat::ReadWholeFile(dir / "scenery" / "test.scn", text);
  EXPECT_NE(text.find("include 2-5-13/x34000_r.inc none 52 1 1 "), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(text.find("include tree.inc none"), std::string::npos);
}
