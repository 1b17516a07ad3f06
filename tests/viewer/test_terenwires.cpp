// The catenary tools of the viewer without a window: the wire's height over the track below each
// span end, "Przyklej" onto the stagger of straights and arcs (with and without cant) and along the
// neighbour's grade, the pole's half turn, "Dodaj", removal that lets go of every link, the writes
// that keep every other byte, and the power faults of the simulator's log as markers that never
// reach a file.
#include <chrono>
#include <cstdio>
#include <cmath>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "scenery/Sympasses.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "viewer/Terenwires.h"

namespace {

std::string WiresTrack(const std::string& name, const std::string& geometry) {
  return "node -1 0 " + name + " track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         geometry + "\r\nendtrack\r\n";
}

std::string WiresSpan(const std::string& name, const std::string& a, const std::string& b, double lift = 1.4) {
  auto above = [lift](const std::string& p) {
    double x = 0, y = 0, z = 0;
    std::sscanf(p.c_str(), "%lf %lf %lf", &x, &y, &z);
    char text[96];
    std::snprintf(text, sizeof text, "%.10g %.10g %.10g", x, y + lift, z);
    return std::string(text);
  };
  return "node -1 0 " + name + " traction zasilanie 3000 1600 0.0178 cu 1 0\r\n" + a + "\r\n" + b + "\r\n" +
         above(a) + "\r\n" + above(b) + "\r\n0.7 5 2 0 vis\r\nendtraction\r\n";
}

// A straight (1000..1100 along x), a graded straight, an arc of radius 300 from (0, 0) turning
// toward +z and the same arc at x + 3000 with a cant of 5.71 degrees (tangent 0.1); spans 5.43 m
// above the rail top, ends 0.2 and -0.1 beside the axis, an end over the straight's Point1, poles.
const std::string kWiresMain = "include siec.inc end\r\n";
const std::string kWiresTracks =
    WiresTrack("prosty", "1000 0 0 0\r\n0 0 0 0 0 0\r\n1100 0 0 0 0") +
    WiresTrack("spad", "2000 1 0 0\r\n0 0 0 0 0 0\r\n2100 3 0 0 0") +
    WiresTrack("luk", "0 0 0 0\r\n20.0166834 0 0 -19.6176824 0 -3.9767011\r\n59.6007992 0 5.9800266 0 300") +
    WiresTrack("lukp", "3000 0 0 5.71\r\n20.0166834 0 0 -19.6176824 0 -3.9767011\r\n3059.6007992 0 5.9800266 5.71 300");
const std::string kWiresNet =
    "// sie\xe6\r\ninclude tr/slup.inc 1020 5.61 0.2 90 end\r\n" + WiresSpan("s1", "1020 5.61 0.2", "1060 5.61 -0.1") +
    "include tr/slup.inc 1060 5.61 -0.1 30 end\r\n" + WiresSpan("s2", "1060 5.61 -0.1", "1090 5.61 0.2") +
    WiresSpan("s3", "1000 9 0.1", "960 6 0.1") + WiresSpan("s4", "1000 9 0.1", "1040 7 0.1") +
    WiresSpan("g1", "2050 7.61 0", "2080 8.21 0") +
    WiresSpan("a1", "29.950025 5.61 1.4987504", "41.8629344 5.61 2.9352011") +
    WiresSpan("a2", "3029.950025 5.61 1.4987504", "3041.8629344 5.61 2.9352011") +
    "include tr/slup.inc 5000 5 0 200 end\r\ninclude tr/slup.inc 5010 5 0 0 end\r\n"
    "include tr/slup.inc 5020 5 end\r\ninclude inne/lampa.inc 1 2 end\r\n";

class WiresTest : public SceneryFixture {
 protected:
  void SetUp() override {
    SceneryFixture::SetUp();
    testing_support::WriteFile(dir / "scenery" / "siec.inc", kWiresTracks + kWiresNet);
    Load(kWiresMain);
    scenery->ExpandIncludes(0);
    LinkAllNeighbours(*scenery);
  }
  SymTraction* Span(const std::string& name) {
    const SymList* spans = scenery->List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i)
      if (auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i)); s && s->NodeName() == name) return s;
    return nullptr;
  }
  SymTrack* Track(const std::string& name) { return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name)); }
  // The include of siec.inc, and a pole in it by its x (a bare pole: NaN).
  SymInclude* NetFile() {
    for (SymItem* c = scenery->firstChild; c; c = c->Next())
      if (auto* inc = dynamic_cast<SymInclude*>(c)) return inc;
    return nullptr;
  }
  SymInclude* Pole(double x) {
    SymInclude* last = nullptr;
    for (SymItem* c = NetFile()->firstChild; c; c = c->Next())
      if (auto* inc = dynamic_cast<SymInclude*>(c)) {
        last = inc;
        if (inc->kind == symkind::Pole && inc->Count() >= 5 && inc->Position().x == x) return inc;
      }
    return std::isnan(x) ? last : nullptr;
  }
  viewer::WireEndResult Tool(SymTraction& span, int end, int button, bool set = false, double up = 0) {
    viewer::WireEndRequest q;
    q.end = end;
    q.button = button;
    q.setHeight = set;
    q.wantedHeight = up;
    return viewer::EditWireEnd(scenery.get(), span, q);
  }
  // Writes siec.inc and the main file as the viewer's saves do, then loads them again.
  void SaveAndReload() {
    std::string error;
    ASSERT_TRUE(NetFile()->SaveChildrenToFile("scenery\\siec.inc", &error)) << error;
    ASSERT_TRUE(viewer::SaveMainFile(*scenery, "scenery\\test_1.scn", &error)) << error;
    const std::string main = testing_support::ReadFile(dir / "scenery" / "test.scn");
    wd.reset();  // the working folder goes back before Load enters it again
    Load(main);
    scenery->ExpandIncludes(0);
    LinkAllNeighbours(*scenery);
  }
};

TEST_F(WiresTest, HeightsOverStraightsAndArcsAndNoneOverAnEndPoint) {
  ASSERT_NE(Track("luk"), nullptr);
  EXPECT_NEAR(Track("luk")->ArcCentre().x, 0, 1e-3);
  EXPECT_NEAR(Track("luk")->ArcCentre().z, 300, 1e-3);
  struct Case {
    const char* span;
    int end;
    const char* h1;
    const char* h2;
    const char* track;
  } cases[] = {
      {"s1", 0, "5.43", "5.43", "prosty"}, {"g1", 1, "5.43", "5.43", "spad"},
      {"a1", 0, "5.43", "5.43", "luk"},    {"a2", 1, "5.43", "5.43", "lukp"},
      {"s3", 0, "", "", nullptr},  // over Point1 exactly: over no track
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.span);
    SymTraction* s = Span(c.span);
    ASSERT_NE(s, nullptr);
    const SymPoint before = s->wire1[c.end];
    const viewer::WireEndResult r = Tool(*s, c.end, viewer::wirebutton::None);
    EXPECT_EQ(r.height[0], c.h1);
    EXPECT_EQ(r.height[1], c.h2);
    EXPECT_EQ(r.measured, c.track ? "5.43" : "");
    EXPECT_EQ(r.track, c.track ? Track(c.track) : nullptr);
    EXPECT_EQ(s->wire1[c.end], before);
    EXPECT_FALSE(s->IsModified());
  }
  // The pole at s1's point 1 stood by no track: now it stands by the straight.
  EXPECT_EQ(Span("s1")->Pole(0)->Track(), Track("prosty"));
}

TEST_F(WiresTest, GlueGoesToTheOtherSideOfTheAxisOrOntoTheArcsStagger) {
  SymTraction* s1 = Span("s1");
  Tool(*s1, 0, viewer::wirebutton::Glue);  // +0.2 beside: to -0.3, same along, height kept
  EXPECT_NEAR(s1->wire1[0].x, 1020, 1e-9);
  EXPECT_NEAR(s1->wire1[0].z, -0.3, 1e-9);
  EXPECT_NEAR(s1->wire1[0].y, 5.61, 1e-9);
  EXPECT_NEAR(s1->wire2[0].z, -0.3, 1e-9);
  // The pole and the neighbour follow the end.
  EXPECT_NEAR(s1->Pole(0)->Position().z, -0.3, 1e-9);
  Tool(*s1, 1, viewer::wirebutton::Glue);  // -0.1: to +0.3
  EXPECT_NEAR(s1->wire1[1].z, 0.3, 1e-9);
  EXPECT_EQ(Span("s2")->wire1[0], s1->wire1[1]);
  // "Ustaw" with "5,25": the end 5.25 m over the rail top.
  Tool(*s1, 1, viewer::wirebutton::Height, true, 5.25);
  EXPECT_NEAR(s1->wire1[1].y, 5.43, 1e-9);
  EXPECT_NEAR(s1->wire2[1].y, 6.83, 1e-9);

  const SymPoint c0 = Track("luk")->ArcCentre(), c1 = Track("lukp")->ArcCentre();
  SymTraction* a1 = Span("a1");
  SymTraction* a2 = Span("a2");
  Tool(*a1, 0, viewer::wirebutton::Glue);
  Tool(*a2, 0, viewer::wirebutton::Glue);
  EXPECT_NEAR(std::hypot(a1->wire1[0].x - c0.x, a1->wire1[0].z - c0.z), 300.4, 1e-3);
  EXPECT_NEAR(std::hypot(a2->wire1[0].x - c1.x, a2->wire1[0].z - c1.z), 299.84, 1e-3);
  EXPECT_TRUE(a1->IsModified());
}

TEST_F(WiresTest, GlueOverNoTrackFollowsTheNeighboursGradeOrOnlyRedraws) {
  SymTraction* s3 = Span("s3");
  ASSERT_EQ(s3->Neighbour(0), Span("s4"));
  const viewer::WireEndResult r = Tool(*s3, 0, viewer::wirebutton::Glue);
  EXPECT_TRUE(r.changed);
  // 6 at the other end, 7 at the neighbour's far end 80 m away: 6.5 over the 40 m to the end.
  EXPECT_NEAR(s3->wire1[0].y, 6.5, 1e-9);
  EXPECT_EQ(s3->wire1[0].x, 1000);
  EXPECT_EQ(Span("s4")->wire1[0], s3->wire1[0]);
  // Its other end has no neighbour and is over no track: nothing moves.
  const SymPoint before = s3->wire1[1];
  EXPECT_FALSE(Tool(*s3, 1, viewer::wirebutton::Glue).changed);
  EXPECT_EQ(s3->wire1[1], before);
  // "Ustaw wys." without "Ustaw" over a track keeps the height and stores nothing.
  SymTraction* g1 = Span("g1");
  EXPECT_FALSE(Tool(*g1, 0, viewer::wirebutton::Height).changed);
  EXPECT_FALSE(g1->IsModified());
}

TEST_F(WiresTest, PoleHalfTurnsAreWrittenIntoTheParameters) {
  EXPECT_EQ(viewer::HalfTurn(30), 210);
  EXPECT_EQ(viewer::HalfTurn(200), 20);
  EXPECT_EQ(viewer::HalfTurn(0), 180);
  EXPECT_EQ(viewer::HalfTurn(-90), 90);
  struct Case {
    double x;
    const char* angle;
  } cases[] = {{1060, "210"}, {5000, "20"}, {5010, "180"}};
  for (const Case& c : cases) {
    SymInclude* pole = Pole(c.x);
    ASSERT_NE(pole, nullptr);
    ASSERT_EQ(pole->kind, symkind::Pole);
    ASSERT_TRUE(viewer::TurnPole(*pole));
    EXPECT_EQ(pole->GetParameter(4), c.angle);
    EXPECT_TRUE(pole->IsModified());
  }
  // A pole given only part of its place is turned all the same; an include of another kind whose
  // parameters hold no place is not.
  SymInclude* shortPole = Pole(5020);
  ASSERT_NE(shortPole, nullptr);
  ASSERT_TRUE(viewer::TurnPole(*shortPole));
  EXPECT_EQ(shortPole->GetParameter(2), "5");
  EXPECT_EQ(shortPole->GetParameter(4), "180");
  SymInclude* lamp = Pole(std::nan(""));
  ASSERT_NE(lamp, nullptr);
  ASSERT_NE(lamp->kind, symkind::Pole);
  EXPECT_FALSE(viewer::TurnPole(*lamp));
  EXPECT_EQ(lamp->Angle(), 0);
  EXPECT_FALSE(lamp->IsModified());
}

TEST_F(WiresTest, EditsSaveAndReloadWithTheirLinksAndNothingElseChanged) {
  const std::string netBefore = testing_support::ReadFile(dir / "scenery" / "siec.inc");
  // Nothing changed: both files written back byte for byte.
  SaveAndReload();
  ASSERT_NE(Span("s1"), nullptr);
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "siec.inc"), netBefore);
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "test.scn"), kWiresMain);
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "test_1.scn"), kWiresMain);

  // "Przyklej" on s1's point 2, "Dodaj" before s1 (no neighbour there), the pole copied to s2's
  // free end.
  Tool(*Span("s1"), 1, viewer::wirebutton::Glue);
  SymTraction* s1 = Span("s1");
  ASSERT_EQ(s1->Neighbour(0), nullptr);
  SymTraction* added = s1->AppendSpan(false);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(s1->Next(), added);
  added->LinkNeighbours();
  EXPECT_EQ(added->Neighbour(1), s1);
  EXPECT_NEAR(added->wire1[0].x, 980, 1e-9);
  Span("s2")->CopyPoleToFreeEnd();
  SaveAndReload();

  const std::string net = testing_support::ReadFile(dir / "scenery" / "siec.inc");
  EXPECT_EQ(net.find("\n\n"), std::string::npos);  // no bare line end: CR LF kept
  EXPECT_EQ(net.rfind(WiresSpan("s3", "1000 9 0.1", "960 6 0.1") + WiresSpan("s4", "1000 9 0.1", "1040 7 0.1")) !=
                std::string::npos,
            true);
  s1 = Span("s1");
  ASSERT_NE(s1, nullptr);
  EXPECT_NEAR(s1->wire1[1].z, 0.3, 1e-9);
  ASSERT_NE(s1->Neighbour(0), nullptr);
  EXPECT_EQ(s1->Neighbour(0)->wire1[1], s1->wire1[0]);
  EXPECT_EQ(s1->Neighbour(1), Span("s2"));
  ASSERT_NE(Span("s2")->Pole(1), nullptr);
  EXPECT_EQ(Span("s2")->Pole(1)->Position().x, 1090);
  EXPECT_EQ(Span("s3")->Neighbour(0), Span("s4"));
  EXPECT_EQ(scenery->List(symtype::Traction)->Count(), 8);
}

TEST_F(WiresTest, ARemovedSpanLetsGoOfItsLinksAndIsNotWritten) {
  SymTraction* s1 = Span("s1");
  SymTraction* s2 = Span("s2");
  ASSERT_EQ(s2->Neighbour(0), s1);
  SymInclude* pole = s1->Pole(1);
  ASSERT_NE(pole, nullptr);
  viewer::RemoveSpan(*s1);
  EXPECT_EQ(s2->Neighbour(0), nullptr);
  // "Dodaj" on s2 fills the gap instead of finding the removed span again.
  s2->LinkNeighbours();
  EXPECT_EQ(s2->Neighbour(0), nullptr);
  SymTraction* added = s2->AppendSpan(false);
  ASSERT_NE(added, nullptr);
  added->LinkNeighbours();
  EXPECT_EQ(s2->Neighbour(0), added);
  // The pole removed: the span that stood on it takes no other pole there from it.
  viewer::RemovePole(*pole);
  EXPECT_EQ(s2->Pole(0), nullptr);
  s2->LinkNeighbours();
  EXPECT_EQ(s2->Pole(0), nullptr);
  SaveAndReload();
  const std::string net = testing_support::ReadFile(dir / "scenery" / "siec.inc");
  EXPECT_EQ(net.find(" s1 "), std::string::npos);
  // A removed include stays in its file commented out, so nothing of the user's text is lost.
  EXPECT_EQ(net.find("\ninclude tr/slup.inc 1060 "), std::string::npos);
  EXPECT_NE(net.find("\n//include tr/slup.inc 1060 "), std::string::npos);
  EXPECT_EQ(Span("s1"), nullptr);
}

TEST_F(WiresTest, PowerListNumbersEachSpansSource) {
  const std::vector<std::string> names = viewer::PowerSources(*scenery);
  EXPECT_EQ(names, std::vector<std::string>{"zasilanie"});
  EXPECT_EQ(Span("a2")->group, 0);
}

// ---- power faults ----

TEST(PowerFaultLines, KeywordsAreExactAndPlacesFollowTheAtRule) {
  EXPECT_TRUE(viewer::IsPowerFault("Voltage loss:"));
  EXPECT_TRUE(viewer::IsPowerFault("Pant. break:"));
  EXPECT_TRUE(viewer::IsPowerFault("Bad power:"));
  EXPECT_TRUE(viewer::IsPowerFault("Bad traction:"));
  for (const char* k : {"voltage loss:", "Voltage Loss:", "Bad sound:", "Voltage loss", " Voltage loss:"})
    EXPECT_FALSE(viewer::IsPowerFault(k)) << k;
  struct Case {
    const char* rest;
    bool made;
    double x, y, z;
  } cases[] = {
      {" EN57-1 at 100.5 7 -3", true, 100.5, 7, -3},
      {" EN57-1 at 100.5,7,-3", true, 100.5, 7, -3},
      {" EN57-1 at 100.5, 7, -3", true, 100.5, 7, -3},
      {" EN57-1 at  100,5 7 -3", true, 100, 5, 7},  // a comma separates
      {" \"EN57 1\" at 1 2 3", true, 1, 2, 3},
      {" EN57-1 at 1 2", false, 0, 0, 0},            // two numbers: too few items
      {" a b c 4 5 6", true, 4, 5, 6},               // no "at": items 3 to 5
      {" a b c d", true, 0, 0, 0},                   // four items: no place
      {" a b", false, 0, 0, 0},
      {" x at nan 1e400 -0", true, 0, 0, 0},         // numbers that cannot be read are 0
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    double x = -1, y = -1, z = -1;
    EXPECT_EQ(viewer::FaultPlace(c.rest, x, y, z), c.made);
    if (!c.made) continue;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
  }
}

class PowerFaultTest : public SceneryFixture {};

TEST_F(PowerFaultTest, MarkersAreIndexedSteppedThroughAndNeverWritten) {
  const std::string main = "include tr/slup.inc 1 2 3 0 end\r\n// uwaga\r\nsky a endsky\r\n";
  Load(main);
  const std::string log =
      "Voltage loss: EN57-1 at 10 5 20\r\n"  // the first line is not read
      "Voltage loss: EN57-1 at 100 5 200\r\n"
      "voltage loss: EN57-1 at 1 1 1\r\n"
      "Bad sound: x.wav\r\n"
      "\r\n"
      "Pant. break: EP07 at 300,6,-40\n"
      "Bad power: a b c 7 8 9\r"
      "Bad traction: at 1 2\r\n"
      "no colon here\r\n";
  const std::vector<SymInclude*> markers = viewer::LoadPowerFaults(*scenery, log);
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0]->Position(), SymPoint(100, 5, 200));
  EXPECT_EQ(markers[1]->Position(), SymPoint(300, 6, -40));
  EXPECT_EQ(markers[2]->Position(), SymPoint(7, 8, 9));
  EXPECT_EQ(markers[1]->GetParameter(1), "Pant. break:");
  EXPECT_EQ(markers[0]->kind, symkind::Hidden);
  const SymList* includes = scenery->List(symtype::Include);
  ASSERT_EQ(includes->Count(), 4);
  EXPECT_EQ(includes->TextAt(2), "Pant. break");
  // The marker's view point is where the map draws it.
  EXPECT_NEAR(markers[0]->MapPoint(0)[0], -100 * MapScale, 1);
  EXPECT_NEAR(markers[0]->MapPoint(0)[1], -200 * MapScale, 1);
  EXPECT_FALSE(scenery->IsModified());

  // Steps from position 1: the three markers in list order, then the first again.
  int32_t tag = 1;
  EXPECT_EQ(viewer::NextFaultMarker(includes, tag), markers[0]);
  EXPECT_EQ(viewer::NextFaultMarker(includes, tag), markers[1]);
  EXPECT_EQ(viewer::NextFaultMarker(includes, tag), markers[2]);
  EXPECT_EQ(tag, 4);
  EXPECT_EQ(viewer::NextFaultMarker(includes, tag), markers[0]);

  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, "scenery\\test_1.scn", &error)) << error;
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "test.scn"), main);
}

TEST_F(PowerFaultTest, NoMarkerOrNoIncludeStepsWithoutIndexing) {
  Load("sky a endsky\r\n");
  int32_t tag = 1;
  EXPECT_EQ(viewer::NextFaultMarker(scenery->List(symtype::Include), tag), nullptr);
  EXPECT_EQ(viewer::NextFaultMarker(nullptr, tag), nullptr);
  wd.reset();
  Load("include tr/slup.inc 1 2 3 0 end\r\ninclude tr/slup.inc 4 5 6 0 end\r\n");
  tag = 1;
  EXPECT_EQ(viewer::NextFaultMarker(scenery->List(symtype::Include), tag), nullptr);
  EXPECT_LE(tag, 2);
}

TEST_F(PowerFaultTest, DamagedLogsMakeNoMarkerAndAHugeLineIsCapped) {
  Load("sky a endsky\r\n");
  const char raw[] = "\x00\xff\x01:\x02\r\n\x00Voltage loss:\xfe\xfe\r\n";
  const std::string binary(raw, sizeof raw - 1);
  for (const std::string& log : {std::string(), std::string("Voltage loss: at 1 2 3"), binary,
                                 std::string("\r\n\r\n\r\n")})
    EXPECT_TRUE(viewer::LoadPowerFaults(*scenery, log).empty());
  // A 100 MB line: read to its cap, quickly.
  std::string huge = "header\r\nVoltage loss: x at 1 2 3 ";
  huge.append(100u << 20, '7');
  huge += "\r\nBad power: y at 4 5 6\r\n";
  const auto start = std::chrono::steady_clock::now();
  const std::vector<SymInclude*> markers = viewer::LoadPowerFaults(*scenery, huge);
  // A few tenths of a second on a quiet machine, a second or two under the sanitizers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0]->Position(), SymPoint(1, 2, 3));
  EXPECT_EQ(markers[1]->Position(), SymPoint(4, 5, 6));
}

}  // namespace
