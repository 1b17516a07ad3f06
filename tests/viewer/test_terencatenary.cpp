// The catenary checks of the viewer's menu "Sieć" without a window: cantilevers at a bend (wrong,
// right, flipped twice, not examined, a straight line), sections whose neighbours run the other way
// or carry another wire count, a section ordered, spans without a pole found in turn, carrier
// heights from a pole table made by the test (three rows, then a correction; damaged tables change
// nothing), and section insulators straightened once; every command saved and loaded again with
// the same ends and links; damaged pole tables and spans of no length or with points that are not
// numbers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "common/Dbf.h"
#include "scenery/Sympasses.h"
#include "scenery/Symtraction.h"
#include "viewer/Terencatenary.h"

namespace {

std::string NetNum(double v) {
  char b[48];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// A span from a to b (x, y, z of the contact wire), the carrier `lift` above, `wires` wires.
std::string Net(const std::string& name, const std::string& power, SymPoint a, SymPoint b, double lift = 1.4,
                int wires = 2) {
  auto p = [](const SymPoint& q) { return NetNum(q.x) + " " + NetNum(q.y) + " " + NetNum(q.z); };
  return "node -1 0 " + name + " traction " + power + " 3000 1600 0.0178 cu 1 0\r\n" + p(a) + "\r\n" + p(b) + "\r\n" +
         p({a.x, a.y + lift, a.z}) + "\r\n" + p({b.x, b.y + lift, b.z}) + "\r\n0.7 5 " + std::to_string(wires) +
         " 0 vis\r\nendtraction\r\n";
}

// At x0: a span n from x0 - 50 to x0 (its point 2 at the pole), then span s from x0 bending 5 m
// toward +z over 50 m (or straight); an arm pole of 2.4 m ("-3k") or 3 m ("-3d") at 90 degrees whose
// arm ends at the joint.
std::string Bend(const std::string& tag, double x0, const std::string& file, double arm, bool straight = false) {
  return "include " + file + " beton " + NetNum(x0) + " 5.6 " + NetNum(arm) + " 90 end\r\n" +
         Net("n" + tag, "zas", {x0 - 50, 5.6, 0}, {x0, 5.6, 0}) +
         Net("s" + tag, "zas", {x0, 5.6, 0}, {x0 + 50, 5.6, straight ? 0.0 : 5.0});
}

class CatenaryTest : public SceneryFixture {
 protected:
  SymScenery& Open(const std::string& text) {
    for (const char* f : {"tr/izosek.inc", "tr/a.inc", "tr/b.inc", "tr/c.inc"})
      testing_support::WriteFile(dir / "scenery" / f, "// s\xb3up\r\n");
    Load(text);
    scenery->ExpandIncludes(0);
    LinkAllNeighbours(*scenery);
    return *scenery;
  }
  SymTraction* Span(const std::string& name) {
    const SymList* spans = scenery->List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i)
      if (auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i)); s && s->NodeName() == name) return s;
    return nullptr;
  }
};

TEST_F(CatenaryTest, CantileversAtABendAreCountedFoundAndSwapped) {
  Open(Bend("1", 0, "tra/slup-3k.inc", 2.4) + Bend("2", 1000, "tra/slup-3d.inc", 3.0) +
       Bend("3", 2000, "tra/slup/l--3k.inc", 2.4) + Bend("4", 3000, "tra/slup.inc", 0) +
       Bend("5", 4000, "tra/prosty-3k.inc", 2.4, true));
  LinkSpansToPoles(*scenery);  // the anchors of poles without an arm
  ASSERT_NE(Span("s1")->Pole(0), nullptr);
  ASSERT_NE(Span("s4")->Pole(0), nullptr);
  SymPoint b, p;
  EXPECT_TRUE(viewer::WrongCantilever(*Span("s1"), &b, &p));
  EXPECT_GT(b.z, 0.99);
  EXPECT_NEAR(p.z, -1, 1e-12);
  EXPECT_FALSE(viewer::WrongCantilever(*Span("s2")));  // "-3d": the arm points into the bend
  EXPECT_FALSE(viewer::WrongCantilever(*Span("s3")));  // "/l-" and "-3k": flipped twice
  EXPECT_FALSE(viewer::WrongCantilever(*Span("s4")));  // neither text: not examined
  EXPECT_FALSE(viewer::WrongCantilever(*Span("s5")));  // b = 0
  EXPECT_FALSE(viewer::WrongCantilever(*Span("n1")));  // no neighbour at point 1

  EXPECT_EQ(viewer::CheckCantilevers(*scenery, false).count, 1);
  const viewer::CantileverCheck found = viewer::CheckCantilevers(*scenery, true);
  ASSERT_EQ(found.span, Span("s1"));
  EXPECT_EQ(found.pole->GetParameter(0), "tra/slup-3D.inc");
  EXPECT_TRUE(found.pole->IsModified());
  EXPECT_EQ(viewer::CheckCantilevers(*scenery, false).count, 0);
  // Nothing wrong left: the search finds none and changes nothing.
  const viewer::CantileverCheck none = viewer::CheckCantilevers(*scenery, true);
  EXPECT_EQ(none.span, nullptr);
  EXPECT_EQ(none.count, 0);
}

TEST_F(CatenaryTest, SectionsAreFoundInTurnAndOrderedBothWays) {
  // a -> b with three wires (another count at b's point 1), c runs the other way into b's point 2.
  Open(Net("a", "z", {0, 6, 0}, {50, 6, 0}) + Net("b", "z", {50, 6, 0}, {100, 6, 0}, 1.4, 3) +
       Net("c", "z", {150, 6, 0}, {100, 6, 0}, 1.4, 3) + Net("d", "z", {200, 6, 0}, {150, 6, 0}, 1.4, 3) +
       Net("e", "z", {200, 6, 0}, {250, 6, 0}, 1.4, 3));
  int32_t index = 0;
  viewer::SectionFinding f = viewer::FindUnorderedSection(*scenery, index);
  EXPECT_EQ(f.span, Span("a"));
  EXPECT_EQ(f.type, 4);
  EXPECT_EQ(index, 1);
  f = viewer::FindUnorderedSection(*scenery, index);
  EXPECT_EQ(f.span, Span("b"));
  EXPECT_EQ(f.type, 3);  // another wire count at point 1 before the wrong way at point 2
  // Ordered from b: c and d turn, e already runs b's way.
  EXPECT_EQ(viewer::OrderSection(*Span("b")), 2);
  for (const char* n : {"a", "b", "c", "d"}) {
    SCOPED_TRACE(n);
    SymTraction* s = Span(n);
    if (s->Neighbour(1)) {
      EXPECT_EQ(s->NeighbourEnd(1), 0);
    }
    if (s->Neighbour(0)) {
      EXPECT_EQ(s->NeighbourEnd(0), 1);
    }
  }
  EXPECT_EQ(Span("c")->wire1[0].x, 100);
  index = 0;
  f = viewer::FindUnorderedSection(*scenery, index);
  EXPECT_EQ(f.span, Span("a"));  // only the wire counts differ now
  EXPECT_EQ(f.type, 4);
  // Unfastened spans: none has a pole; the search shares the index and wraps past the end.
  index = 4;
  f = viewer::FindUnfastenedSpan(*scenery, index);
  EXPECT_EQ(f.span, Span("e"));
  EXPECT_EQ(f.type, 1);
  EXPECT_EQ(index, 5);
  f = viewer::FindUnfastenedSpan(*scenery, index);
  EXPECT_EQ(f.span, Span("a"));
}

TEST_F(CatenaryTest, ARingIsOrderedOnlySoFarAndEnds) {
  // Four spans closing a square, every second one turned.
  Open(Net("r1", "z", {0, 6, 0}, {50, 6, 0}) + Net("r2", "z", {50, 6, 50}, {50, 6, 0}) +
       Net("r3", "z", {50, 6, 50}, {0, 6, 50}) + Net("r4", "z", {0, 6, 0}, {0, 6, 50}));
  viewer::OrderSection(*Span("r1"));
  for (const char* n : {"r1", "r2", "r3", "r4"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Span(n)->NeighbourEnd(1), 0);
  }
}

// The walks link once for all spans: that gives the links a link of every span in list order gives.
TEST_F(CatenaryTest, LinkingAllAtOnceGivesWhatLinkingEachInTurnGives) {
  const std::string text = Bend("1", 0, "tra/slup-3k.inc", 2.4) + Bend("2", 1000, "tra/slup-3d.inc", 3.0) +
                           Net("a", "z", {5000, 6, 0}, {5050, 6, 0}) + Net("b", "z", {5100, 6, 0}, {5050, 6, 0}) +
                           Net("c", "z", {5100, 6, 0}, {5150, 6, 0}) + Net("d", "z", {5050, 6, 0}, {5050, 6, 50});
  auto links = [&] {
    std::vector<std::string> out;
    const SymList* spans = scenery->List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i) {
      auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i));
      for (int end = 0; end < 2; ++end)
        out.push_back(std::string(s->NodeName()) + ":" +
                      (s->Neighbour(end) ? std::string(s->Neighbour(end)->NodeName()) : std::string("-")) + "/" +
                      std::to_string(s->NeighbourEnd(end)) + "/" + (s->Pole(end) ? s->Pole(end)->GetParameter(0) : "-"));
    }
    return out;
  };
  Load(text);
  LinkAllNeighbours(*scenery);
  const std::vector<std::string> all = links();
  wd.reset();
  Load(text);
  const SymList* spans = scenery->List(symtype::Traction);
  for (int i = 0; i < spans->Count(); ++i) dynamic_cast<SymTraction*>(spans->ObjectAt(i))->LinkNeighbours();
  EXPECT_EQ(links(), all);
  EXPECT_NE(std::find(all.begin(), all.end(), "a:b/1/-"), all.end());
}

class CarrierTableTest : public CatenaryTest {
 protected:
  // Three pole files at the ends of two spans; the carrier 1.4 m over the contact wire.
  void SetUp() override {
    CatenaryTest::SetUp();
    Open("include tr/a.inc 0 6 0 0 end\r\ninclude tr/b.inc 50 6 0 0 end\r\ninclude tr/c.inc 100 6 0 0 end\r\n" +
         Net("p", "z", {0, 6, 0}, {50, 6, 0}) + Net("q", "z", {50, 6, 0}, {100, 6, 0}));
    std::filesystem::create_directories(dir / "o-vk45");
  }
  std::string Table() const { return (dir / "o-vk45" / "ince1.dbf").string(); }
};

TEST_F(CarrierTableTest, RowsAreAddedThenAnApprovedRowCorrectsItsPoles) {
  // No table: it is made, nothing else.
  viewer::CarrierCorrection r = viewer::CorrectCarrierHeights(*scenery, Table());
  EXPECT_TRUE(r.created);
  EXPECT_EQ(r.added, 0);
  // Three pole files not in it: three rows, no height changed.
  r = viewer::CorrectCarrierHeights(*scenery, Table());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.added, 3);
  EXPECT_EQ(r.corrected, 0);
  EXPECT_FALSE(Span("p")->IsModified());
  {
    DBFile t;
    ASSERT_TRUE(t.Open(Table(), dbReadWrite));
    ASSERT_EQ(t.RecordCount(), 3);
    t.Go(2);
    // The loaded file's name, in lower case with '/' as the catalogue keeps it.
    EXPECT_EQ(t.GetString("PLIK").substr(0, 16), "scenery/tr/b.inc");
    EXPECT_FALSE(t.GetBool("OK"));
    EXPECT_DOUBLE_EQ(t.GetFloat("V1"), 1.4);
    t.SetBool("OK", true);
    t.SetFloat("V0", 0.5);
    t.SetFloat("V1", 2.1);
    ASSERT_TRUE(t.Close());
  }
  // The approved pole b: both spans' ends there go 1.6 m above the contact wire.
  r = viewer::CorrectCarrierHeights(*scenery, Table());
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(r.corrected, 2);
  EXPECT_NEAR(Span("p")->wire2[1].y, 7.6, 1e-9);
  EXPECT_NEAR(Span("q")->wire2[0].y, 7.6, 1e-9);
  EXPECT_NEAR(Span("p")->wire2[0].y, 7.4, 1e-9);
  EXPECT_TRUE(Span("p")->IsModified());
  EXPECT_EQ(viewer::CorrectCarrierHeights(*scenery, Table()).corrected, 0);
}

TEST_F(CarrierTableTest, ADamagedTableChangesNoSpanAndThrowsNothing) {
  for (const std::string& bytes : {std::string("\x03\x7b\x01", 3), std::string(40, '\0'), std::string(600, 'x')}) {
    testing_support::WriteFile(Table(), bytes);
    viewer::CarrierCorrection r;
    EXPECT_NO_THROW(r = viewer::CorrectCarrierHeights(*scenery, Table()));
    EXPECT_NE(r.error, "");
    EXPECT_FALSE(Span("p")->IsModified());
  }
  // A table without PLIK.
  DBFile t;
  ASSERT_TRUE(t.Create(Table(), "C20NAZWA,L1OK,N6.3V0,N6.3V1"));
  const viewer::CarrierCorrection r = viewer::CorrectCarrierHeights(*scenery, Table());
  EXPECT_NE(r.error, "");
  EXPECT_FALSE(Span("q")->IsModified());
}

TEST_F(CatenaryTest, InsulatorsAreStraightenedOnceBetweenTheirNeighbours) {
  // Three lines: at x 0 a 1.8 m "*" span rising 0.3 m, its insulator 0.49 m beside its middle; at
  // x 1000 one of 1.81 m; at x 2000 a 1.8 m one whose insulator stands 0.5 m away.
  auto line = [](const std::string& t, double x0, double length, double off) {
    const double m = x0 + 50 + length / 2;
    return Net("l" + t, "z", {x0, 6, 0}, {x0 + 50, 6, 0}) +
           Net("i" + t, "*", {x0 + 50, 6, 0}, {x0 + 50 + length, 6.3, 0}) +
           Net("r" + t, "z", {x0 + 50 + length, 6.3, 0}, {x0 + 100 + length, 6, 0}) + "include tr/izosek.inc " +
           NetNum(m) + " 6 " + NetNum(off) + " 30 end\r\n";
  };
  Open(line("1", 0, 1.8, 0.49) + line("2", 1000, 1.81, 0) + line("3", 2000, 1.8, 0.5));
  SymInclude* last = nullptr;
  EXPECT_EQ(viewer::RecomputeInsulators(*scenery, &last), 2);
  EXPECT_EQ(last, nullptr);  // the last short span's insulator stood 0.5 m away
  SymTraction* i1 = Span("i1");
  // The far ends: (0, 6, 0) and (101.8, 6, 0); the insulator lies on that line, 1 m long.
  EXPECT_NEAR(i1->wire1[0].z, 0, 1e-9);
  EXPECT_NEAR(i1->wire1[1].z, 0, 1e-9);
  EXPECT_NEAR(i1->wire1[1].x - i1->wire1[0].x, 1, 1e-9);
  EXPECT_NEAR(i1->wire1[0].y, 6, 1e-9);
  EXPECT_NEAR(i1->wire2[0].y - i1->wire1[0].y, 0.6, 1e-9);
  EXPECT_EQ(i1->visible, 0);
  EXPECT_EQ(i1->secondReal, 0.6);
  EXPECT_EQ(Span("l1")->wire1[1], i1->wire1[0]);
  EXPECT_EQ(Span("r1")->wire1[0], i1->wire1[1]);
  // The insulator on the chord too, its heading written into its parameters.
  SymInclude* insulator = nullptr;
  for (int k = 0; k < scenery->List(symtype::Include)->Count(); ++k)
    if (auto* inc = dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectAt(k)); inc && inc->Position().x < 100)
      insulator = inc;
  ASSERT_NE(insulator, nullptr);
  EXPECT_NEAR(insulator->Position().z, 0, 1e-9);
  EXPECT_EQ(insulator->GetParameter(4), "0");
  EXPECT_FALSE(Span("i2")->IsModified());
  EXPECT_FALSE(Span("i3")->IsModified());
  EXPECT_EQ(viewer::RecomputeInsulators(*scenery), 0);

  // Saved as "Zapisz główny plik" saves, loaded again: the same ends, links and the insulator.
  const SymPoint e0 = i1->wire1[0], e1 = i1->wire1[1];
  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, "scenery\\test_1.scn", &error)) << error;
  const std::string saved = testing_support::ReadFile(dir / "scenery" / "test.scn");
  EXPECT_EQ(saved.find("\n\n"), std::string::npos);
  EXPECT_NE(saved.find("include tr/izosek.inc 2050.9 6 0.5 30 end\r\n"), std::string::npos);  // as read
  wd.reset();
  Open(saved);
  EXPECT_NEAR(SymPoint::Distance(Span("i1")->wire1[0], e0), 0, 1e-4);
  EXPECT_NEAR(SymPoint::Distance(Span("i1")->wire1[1], e1), 0, 1e-4);
  EXPECT_EQ(Span("i1")->Neighbour(0), Span("l1"));
  EXPECT_EQ(Span("i1")->Neighbour(1), Span("r1"));
  EXPECT_EQ(Span("i1")->visible, 0);
  EXPECT_EQ(viewer::RecomputeInsulators(*scenery), 0);
}


// Every command of the menu, then "Zapisz główny plik" and the file loaded again: joined once
// more, the spans have the same ends, neighbours and poles as they had before the save.
class CatenarySaveTest : public CarrierTableTest {
 protected:
  // A wrong cantilever, sections that run both ways with two wire counts, an insulator, and the
  // three pole files of the table.
  static std::string Scene() {
    return Bend("1", 1000, "tra/slup-3k.inc", 2.4) + Bend("2", 2000, "tra/slup-3d.inc", 3.0) +
           Net("a", "z", {3000, 6, 0}, {3050, 6, 0}) + Net("b", "z", {3050, 6, 0}, {3100, 6, 0}, 1.4, 3) +
           Net("c", "z", {3150, 6, 0}, {3100, 6, 0}, 1.4, 3) + Net("d", "z", {3200, 6, 0}, {3150, 6, 0}) +
           Net("l", "z", {4000, 6, 0}, {4050, 6, 0}) + Net("i", "*", {4050, 6, 0}, {4051.8, 6.3, 0}) +
           Net("r", "z", {4051.8, 6.3, 0}, {4101.8, 6, 0}) + "include tr/izosek.inc 4050.9 6 0.4 30 end\r\n" +
           "include tr/a.inc 0 6 0 0 end\r\ninclude tr/b.inc 50 6 0 0 end\r\ninclude tr/c.inc 100 6 0 0 end\r\n" +
           Net("p", "z", {0, 6, 0}, {50, 6, 0}) + Net("q", "z", {50, 6, 0}, {100, 6, 0});
  }
  // Joined as the walks join: every span's ends, neighbours and poles, sorted by span name.
  std::vector<std::string> Joined() {
    LinkAllNeighbours(*scenery);
    LinkSpansToPoles(*scenery);
    std::vector<std::string> out;
    const SymList* spans = scenery->List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i) {
      auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i));
      if (!s) continue;
      std::string row = std::string(s->NodeName()) + ":";
      for (const SymPoint& q : {s->wire1[0], s->wire1[1], s->wire2[0], s->wire2[1]})
        row += NetNum(std::round(q.x * 1e4) / 1e4) + "," + NetNum(std::round(q.y * 1e4) / 1e4) + "," +
               NetNum(std::round(q.z * 1e4) / 1e4) + " ";
      for (int end = 0; end < 2; ++end) {
        row += s->Neighbour(end) ? std::string(s->Neighbour(end)->NodeName()) + "/" + std::to_string(s->NeighbourEnd(end)) : "-";
        const SymInclude* pole = s->Pole(end);
        row += " " + (pole ? pole->GetParameter(0) + "@" + NetNum(std::round(pole->Position().x * 1e4) / 1e4) + "," +
                                 NetNum(std::round(pole->Position().z * 1e4) / 1e4) + "," + NetNum(pole->Angle())
                           : std::string("-")) + " ";
      }
      row += "v" + std::to_string(s->visible);
      out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The pole table with every pole file approved for a carrier 1.6 m above the contact wire.
  void ApproveAllRows() {
    DBFile t;
    ASSERT_TRUE(t.Open(Table(), dbReadWrite));
    for (int32_t r = 1; r <= t.RecordCount(); ++r) {
      t.Go(r);
      t.SetBool("OK", true);
      t.SetFloat("V0", 0.5);
      t.SetFloat("V1", 2.1);
    }
    ASSERT_TRUE(t.Close());
  }
};

TEST_F(CatenarySaveTest, EveryCommandSavedAndLoadedAgainKeepsItsEndsAndLinks) {
  struct Case {
    const char* name;
    std::function<int()> run;  // something the command changed, to show it ran
    bool swapsPole = false;
  };
  const std::vector<Case> cases = {
      {"count cantilevers", [this] { return viewer::CheckCantilevers(*scenery, false).count; }},
      {"find a cantilever", [this] { return viewer::CheckCantilevers(*scenery, true).count; }, true},
      {"find a section",
       [this] {
         int32_t index = 0;
         return viewer::FindUnorderedSection(*scenery, index).type;
       }},
      {"reverse a span",
       [this] {
         Span("c")->Reverse();
         return 1;
       }},
      {"order a section", [this] { return viewer::OrderSection(*Span("b")); }},
      {"find an unfastened span",
       [this] {
         int32_t index = 0;
         return viewer::FindUnfastenedSpan(*scenery, index).type;
       }},
      {"carrier heights",
       [this] {
         viewer::CorrectCarrierHeights(*scenery, Table());
         viewer::CorrectCarrierHeights(*scenery, Table());
         ApproveAllRows();
         return viewer::CorrectCarrierHeights(*scenery, Table()).corrected;
       }},
      {"insulators", [this] { return viewer::RecomputeInsulators(*scenery); }},
      {"link spans to poles", [this] { return LinkSpansToPoles(*scenery) + 1; }},
      {"move poles before spans", [this] { return MovePolesBeforeSpans(*scenery); }},
      {"reset regulation", [this] { return ResetPoleParams67(*scenery) + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wd.reset();
    std::filesystem::remove_all(dir / "o-vk45");
    std::filesystem::create_directories(dir / "o-vk45");
    Open(Scene());
    EXPECT_GT(c.run(), 0);
    std::vector<std::string> before = Joined();
    if (c.swapsPole) {
      // The swapped type's arm reaches elsewhere: loaded again, that pole holds the joint no more
      // (the user moves it next); everything else as it was.
      for (std::string& row : before)
        if (const size_t k = row.find(" tra/slup-3D.inc@"); k != std::string::npos)
          row.replace(k, row.find(' ', k + 1) - k, " -");
    }
    std::string error;
    ASSERT_TRUE(viewer::SaveMainFile(*scenery, "scenery\\test_1.scn", &error)) << error;
    const std::string saved = testing_support::ReadFile(dir / "scenery" / "test.scn");
    for (size_t at = saved.find('\n'); at != std::string::npos; at = saved.find('\n', at + 1))
      ASSERT_EQ(saved[at - 1], '\r') << at;
    wd.reset();
    Open(saved);
    EXPECT_EQ(Joined(), before);
  }
}


// Pole tables damaged on the disk: records cut off or of a length their fields do not make, an
// index of the catalogue's that is not an index. A table that cannot be read is told and changes
// no span; one cut inside its last record loses that row only; a garbage index is passed by.
TEST_F(CarrierTableTest, CutRecordsAndADamagedIndexAreToldOrReadRowByRow) {
  ASSERT_TRUE(viewer::CorrectCarrierHeights(*scenery, Table()).created);
  ASSERT_EQ(viewer::CorrectCarrierHeights(*scenery, Table()).added, 3);
  const std::string good = testing_support::ReadFile(Table());
  ASSERT_GT(good.size(), 40u);
  struct Case {
    const char* name;
    std::string bytes;
    bool told;  // an error in the caption; otherwise the rows that are whole are used
  };
  std::string oddLength = good;
  oddLength[10] = char(uint8_t(oddLength[10]) + 3);  // the header's record length, 3 bytes too long
  const std::vector<Case> cases = {
      {"the last record cut off", good.substr(0, good.size() - 7), false},  // its pole's row comes again
      {"records of another length", oddLength, true},
      {"a header cut inside its fields", good.substr(0, 40), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteFile(Table(), c.bytes);
    viewer::CarrierCorrection r;
    EXPECT_NO_THROW(r = viewer::CorrectCarrierHeights(*scenery, Table()));
    EXPECT_EQ(r.error.empty(), !c.told) << r.error;
    EXPECT_EQ(r.added, c.told ? 0 : 1);
    EXPECT_EQ(r.corrected, 0);
    EXPECT_FALSE(Span("p")->IsModified());
    EXPECT_FALSE(Span("q")->IsModified());
  }

  // A sound table whose index file is garbage: the rows are found all the same, and found once.
  testing_support::WriteFile(Table(), good);
  {
    DBFile t;
    ASSERT_TRUE(t.Open(Table(), dbReadWrite));
    t.Go(2);
    t.SetBool("OK", true);
    t.SetFloat("V0", 0.5);
    t.SetFloat("V1", 2.1);
    ASSERT_TRUE(t.Close());
  }
  int indexFiles = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "o-vk45"))
    if (e.path().filename() != "ince1.dbf") {
      testing_support::WriteFile(e.path(), std::string(300, '\x7f'));
      ++indexFiles;
    }
  ASSERT_GT(indexFiles, 0);
  viewer::CarrierCorrection r;
  EXPECT_NO_THROW(r = viewer::CorrectCarrierHeights(*scenery, Table()));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(r.corrected, 2);
  EXPECT_NEAR(Span("p")->wire2[1].y, 7.6, 1e-9);
  EXPECT_NEAR(Span("q")->wire2[0].y, 7.6, 1e-9);
}

// Spans of no length, spans with points that are not numbers and a ring of spans: every command
// of the menu runs over them without a crash and writes no point that is not a number.
TEST_F(CatenaryTest, SpansOfNoLengthOrNoNumbersBreakNoCommand) {
  const double nan = std::nan("");
  Open(Net("z0", "z", {0, 6, 0}, {0, 6, 0}) + Net("z1", "z", {0, 6, 0}, {50, 6, 0}) +
       Net("zi", "*", {50, 6, 0}, {50, 6, 0}) + "include tr/izosek.inc 50 6 0 30 end\r\n" +
       Net("z2", "z", {50, 6, 0}, {100, 6, 0}) + Net("n0", "z", {500, 6, 0}, {550, 6, 0}) +
       Net("n1", "z", {550, 6, 0}, {600, 6, 0}) + "include tra/slup-3k.inc beton 550 6 2.4 90 end\r\n" +
       Net("r1", "z", {1000, 6, 0}, {1050, 6, 0}) + Net("r2", "z", {1050, 6, 0}, {1000, 6, 0}));
  const SymList* spans = scenery->List(symtype::Traction);
  ASSERT_EQ(spans->Count(), 8);
  // A text "nan" is no number to the loader; points not numbers come from elsewhere in memory.
  Span("n0")->wire1[0].y = nan;
  Span("n0")->wire1[1].z = nan;
  std::filesystem::create_directories(dir / "o-vk45");
  const std::string table = (dir / "o-vk45" / "ince1.dbf").string();
  int32_t index = 0;
  EXPECT_NO_THROW({
    viewer::CheckCantilevers(*scenery, false);
    viewer::CheckCantilevers(*scenery, true);
    for (int k = 0; k < 10; ++k) viewer::FindUnorderedSection(*scenery, index);
    for (int k = 0; k < 10; ++k) viewer::FindUnfastenedSpan(*scenery, index);
    for (const char* n : {"z0", "zi", "n0", "r1"}) viewer::OrderSection(*Span(n));
    viewer::RecomputeInsulators(*scenery);
    viewer::CorrectCarrierHeights(*scenery, table);
    viewer::CorrectCarrierHeights(*scenery, table);
    LinkSpansToPoles(*scenery);
    MovePolesBeforeSpans(*scenery);
    ResetPoleParams67(*scenery);
  });
  for (int i = 0; i < spans->Count(); ++i) {
    auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i));
    if (!s || s->NodeName() == "n0") continue;
    SCOPED_TRACE(std::string(s->NodeName()));
    for (const SymPoint& q : {s->wire1[0], s->wire1[1], s->wire2[0], s->wire2[1]})
      EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
  }
  // The insulator of no length lies on its neighbours' line all the same, 1 m long.
  EXPECT_NEAR(SymPoint::Distance(Span("zi")->wire1[0], Span("zi")->wire1[1]), 1, 1e-9);
  EXPECT_NEAR(Span("zi")->wire1[0].z, 0, 1e-9);
}

}  // namespace
