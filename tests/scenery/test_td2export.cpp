// The Train Driver 2 station file from small sceneries the tests write: numbering (a switch takes
// eight numbers), switch templates, the lines of tracks, switches and signals, what is left out,
// the conversion table's damaged lines, and the switch template fitting, whose scenery saved and
// read again joins as it was joined.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Td2export.h"
#include "scenery/Trackjoin.h"
#include "support/TestSupport.h"

namespace {

// A track (or switch, with its branch "p3 r3 v3 v4 p4 r4 radius2") on one line.
std::string Td2Line(const std::string& name, const std::string& kind, const std::string& p1, const std::string& p2,
                    const std::string& rest = "0", const std::string& extra = "") {
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat novis " + p1 + " 0 0 0 0 0 0 0 " + p2 +
         " 0 " + rest + (extra.empty() ? "" : " " + extra) + " endtrack\r\n";
}

// A switch from (0, 0, 0) along x, `length` long, its branch turning to +z.
std::string Td2Switch(const std::string& name, const std::string& length, const std::string& branch = "27 0 1.8") {
  return Td2Line(name, "switch", "0 0 0", length + " 0 0", "0 0 0 0 0 10 0 0 -10 0 -0.5 " + branch + " 0 190");
}

class Td2Export : public ::testing::Test {
 protected:
  void SetUp() override { InstallStatementParser(); }
  void TearDown() override { Drop(); }
  void Drop() {
    if (scenery_) {
      CurrentScenery = scenery_.get();
      scenery_->Clear();
    }
    scenery_.reset();
    CurrentScenery = nullptr;
    wd_.reset();
  }
  SymScenery& Load(const std::string& text) {
    Drop();
    if (!text.empty()) testing_support::WriteFile(dir_ / "scenery" / "td2.scn", text);
    wd_ = std::make_unique<testing_support::WorkingDir>(dir_.path());
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\td2.scn");
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    return *scenery_;
  }
  SymList& Tracks() { return *scenery_->List(symtype::Track); }
  SymTrack* Track(const std::string& name) { return dynamic_cast<SymTrack*>(Tracks().ObjectOf(name)); }
  void Join() { JoinAllTracks(TracksOf(Tracks()), true, 0.0015); }
  std::set<std::string> Links() {
    std::set<std::string> out;
    for (SymTrack* t : TracksOf(Tracks()))
      for (int l = 0; l < 4; ++l)
        if (const SymTrack* p = t->LinkByCode(l).track)
          out.insert(t->Name() + "/" + std::to_string(l) + "=" + p->Name() + "/" + std::to_string(t->LinkByCode(l).code));
    return out;
  }
  std::vector<std::string> Lines(const Td2Options& o, const Td2Table& table = {}) {
    const std::string text = Td2StationText(*scenery_, o, table);
    std::vector<std::string> out;
    for (size_t from = 0; from < text.size();) {
      const size_t end = text.find("\r\n", from);
      EXPECT_NE(end, std::string::npos);
      if (end == std::string::npos) break;
      out.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return out;
  }
  testing_support::ScratchDir dir_;
  std::unique_ptr<testing_support::WorkingDir> wd_;
  std::unique_ptr<SymScenery> scenery_;
};

TEST_F(Td2Export, NumbersLinesAndConnections) {
  // One switch, then two normal tracks: 301 (302..308 kept), 309, 310. "b" meets the switch's
  // start (its end code 0: +6), "a" its straight end; "none" writes no name.
  Load(Td2Switch("zw", "27.1") + Td2Line("a", "normal", "27.1 0 0", "37.1 0 0") +
       Td2Line("none", "normal", "0 0 0", "-10 0 0"));
  Join();
  Td2Options o;
  o.first = Td2FirstNumber("301");
  Td2Numbers n;
  Td2StationText(*scenery_, o, {}, &n);
  EXPECT_EQ(n.Of(Track("zw")), 301);
  EXPECT_EQ(n.Of(Track("a")), 309);
  EXPECT_EQ(n.Of(Track("none")), 310);
  EXPECT_EQ(n.next, 311);
  EXPECT_EQ(Lines(o), (std::vector<std::string>{
                          "scv001;Varnolet;4",
                          "TrackStructure;308;Rz 60E1-190-1_9 R,jea29_r-none;0;0;0;0;180;0;307:0:,306::,305::,303::,304::,"
                          "301::309,302::0,;;zw;*:1,;80;60;",
                          "Track;309;Track;0;0;-27.1;0;180;0;10;0;301;0;a;0,0;0,0;;;0;IIIB_normal,balast_normal1,Rail1;;",
                          "Track;310;Track;0;0;0;0;360;0;10;0;307;0;;0,0;0,0;;;0;IIIB_normal,balast_normal1,Rail1;;",
                      }));
  for (const char* text : {"", "abc", "3.5", "99999999999"}) EXPECT_EQ(Td2FirstNumber(text), 1) << text;
  EXPECT_EQ(Td2FirstNumber(" 7 "), 7);
}

// The lines name each other by number: a track with a number that cannot be written (a 1e30 m
// position; shapes that are no numbers are passed over already) gives no station text at all,
// and the track is named.
TEST_F(Td2Export, ANumberThatCannotBeWrittenGivesNoText) {
  for (int field = 0; field < 3; ++field) {
    SCOPED_TRACE(field);
    Load(Td2Line("a", "normal", "27.1 0 0", "37.1 0 0") + Td2Line("b", "normal", "0 0 0", "-10 0 0"));
    SymTrack* b = Track("b");
    if (field == 0) b->point1.x = 1e30;
    if (field == 1) b->point1.z = -1e30;
    if (field == 2) b->point1.y = 1e25;
    std::string error;
    EXPECT_EQ(Td2StationText(*scenery_, Td2Options{}, {}, nullptr, &error), "");
    EXPECT_NE(error.find("b ma liczbę nieokreśloną"_cp), std::string::npos) << error;
  }
}

TEST_F(Td2Export, TemplatesByLengthAndHand) {
  struct Row {
    double length, hand;
    int k;
    std::string text;
    int sub;
  } rows[] = {
      {8.8, 1, 88, "", 0},
      {27.1, -1, 271, ";Rz 60E1-190-1_9 L,jea29_l-none;", 7},
      {34.0, 1, 340, ";Rz 60E1-300-old R,jea29_r-none;", 5},
      {41.6, -1, 416, ";Rz 60E1-500-1_12 L,jea29_l-none;", 5},
      {33.2, 0, 332, ";Rz 60E1-300-1_9 R,jea29_r-none;", 5},
  };
  for (const Row& r : rows) {
    const Td2Template t = Td2SwitchTemplate(r.length, r.hand);
    EXPECT_EQ(t.k, r.k) << r.length;
    EXPECT_EQ(t.text, r.text) << r.length;
    EXPECT_EQ(t.subTracks, r.sub) << r.length;
  }
  // An 8.8 m switch writes nothing but keeps its eight numbers.
  Load(Td2Switch("k", "8.8", "8.7 0 0.5") + Td2Line("t", "normal", "8.8 0 0", "18.8 0 0"));
  Td2Options o;
  o.first = 301;
  const std::vector<std::string> lines = Lines(o);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("Track;309;", 0), 0u) << lines[1];
}

TEST_F(Td2Export, LeftOutTracksAndSignalObjects) {
  // k: radius 10 under a chord of 25; k2 the same curve of radius 100; "zero" loses its length.
  Load("node -1 0 k track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 5 0 5 -5 0 5 25 0 0 0 10 endtrack\r\n"
       "node -1 0 k2 track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 5 0 5 -5 0 5 25 0 0 0 100 endtrack\r\n" +
       Td2Line("zero", "normal", "0 0 12", "10 0 12") + Td2Line("r", "road", "0 0 9", "10 0 9") +
       "include sem/ss1.inc S1 5 1 2 90 end\r\ninclude sem/w4.inc W4a 6 1 2 0 end\r\n"
       "include drzewa/tree1.inc D1 7 1 2 0 end\r\n");
  ASSERT_NE(Track("zero"), nullptr);
  Track("zero")->point2 = Track("zero")->point1;
  Td2Options o;
  o.withSignals = true;
  const Td2Table table = ReadTd2Table(
      "bez znaku\r\n=pusta\r\nsem/SS1.inc=obiekt_s1\r\nsem/ss1.inc=drugi\r\nsem/w4.inc=sign\x01zly\r\n" +
      std::string(1 << 20, 'x') + "=duzo\n");
  ASSERT_EQ(table.size(), 2u);
  const std::vector<std::string> lines = Lines(o, table);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1].rfind("Track;2;Track;", 0), 0u) << lines[1];  // only k2: 1 k, 2 k2, 3 zero, 4 road
  EXPECT_EQ(lines[2], "TrackObject;6;obiekt_s1;-2;1.18;-5;0;0;0;0;95;S1;Untagged;0;");
  EXPECT_EQ(lines[3], "TrackObject;7;" + std::string(kTd2DefaultObjects) + ";-2;1.18;-6;0;90;0;0;95;W4a;Untagged;0;");
}

TEST_F(Td2Export, DamagedTracksExportAndFitWithoutHarm) {
  // "sam": a switch with no neighbours; "petla": joined to itself at both ends and its branch;
  // "zwnan" and "nan": an end that is not a number.
  Load(Td2Switch("sam", "27.1") + Td2Switch("petla", "27.1") + Td2Switch("zwnan", "27.1") +
       Td2Line("nan", "normal", "0 0 50", "10 0 50") + "include sem/ss1.inc S1 5 1 2 90 end\r\n");
  SymTrack& petla = *Track("petla");
  petla.SetLink(0, SymTrack::Link(&petla, 1));
  petla.SetLink(1, SymTrack::Link(&petla, 0));
  petla.SetLink(3, SymTrack::Link(&petla, 2));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Track("zwnan")->point2.x = nan;
  Track("nan")->point2.z = nan;
  Td2Options o;
  o.first = 301;
  o.withSignals = true;
  Td2Numbers n;
  Td2StationText(*scenery_, o, {}, &n);
  EXPECT_EQ(n.Of(Track("sam")), 301);
  EXPECT_EQ(n.Of(&petla), 309);
  EXPECT_EQ(n.next, 326);
  const std::vector<std::string> lines = Lines(o);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find(",301::0,302::0,;;sam;"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(";315:0:,"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find(",309::309,310::309,;;petla;"), std::string::npos) << lines[2];  // as joined: itself
  EXPECT_EQ(lines[3].rfind("TrackObject;327;", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(";0;95;S1;"), std::string::npos) << lines[3];  // bound to no track

  // Both whole switches take the template; the one without a far end is left as it is.
  EXPECT_EQ(FitTd2SwitchTemplates(Tracks()), 2);
  EXPECT_NEAR(Track("sam")->point2.x, 27.11936, 1e-9);
  EXPECT_NEAR(petla.point2.x, 27.11936, 1e-9);
  EXPECT_EQ(petla.LinkByCode(1).track, &petla);
  EXPECT_TRUE(std::isnan(Track("zwnan")->point2.x));
  EXPECT_FALSE(Track("zwnan")->IsModified());
  EXPECT_FALSE(Track("nan")->IsModified());
}

TEST_F(Td2Export, FittingReshapesA27mSwitchAndKeepsItsJoints) {
  Load(Td2Switch("zw", "27.1") + Td2Line("a", "normal", "27.1 0 0", "37.1 0 0") +
       Td2Line("b", "normal", "0 0 0", "-10 0 0") + Td2Line("c", "normal", "27 0 1.8", "37 0 3") +
       "node -1 0 inny track switch 0 1.435 0.25 20 25 1 flat novis 100 0 0 0 0 0 0 0 0 0 134 0 0 0 0 100 0 0 0 10 0 0 "
       "-10 0 -0.5 133.9 0 1.9 0 300 endtrack\r\n");
  Join();
  const std::set<std::string> joined = Links();
  ASSERT_TRUE(joined.count("zw/1=a/0") && joined.count("zw/3=c/0") && joined.count("zw/0=b/0"));
  EXPECT_EQ(FitTd2SwitchTemplates(Tracks()), 1);  // the 34 m switch stays
  SymTrack& zw = *Track("zw");
  EXPECT_NEAR(zw.point1.x, -0.01936, 1e-9);
  EXPECT_NEAR(zw.point2.x, 27.11936, 1e-9);
  EXPECT_NEAR(zw.Point(4).x, -0.01936 + 27.03709, 1e-9);
  EXPECT_NEAR(zw.Point(4).z, 1.834883, 1e-9);
  EXPECT_EQ(zw.Point(3).Point(), zw.point1.Point());
  EXPECT_TRUE(zw.IsModified());
  EXPECT_EQ(Track("a")->point1.Point(), zw.point2.Point());
  EXPECT_EQ(Track("b")->point1.Point(), zw.point1.Point());
  EXPECT_EQ(Track("c")->point1.x, zw.Point(4).x);
  EXPECT_EQ(Track("inny")->point2.x, 134);
  std::string error;
  ASSERT_TRUE(SaveFileItems(*scenery_, &error)) << error;
  Load("");
  Join();
  EXPECT_EQ(Links(), joined);
}

}  // namespace
