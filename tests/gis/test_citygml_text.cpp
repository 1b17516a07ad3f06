// CityGML buildings written as scenery text: golden texts of one small building converted as
// bodies, as foundations, split into an include from (0, 0, 0) and in zero mode; the marks '<'
// and '-' with their ignore ticks; a second ground ring in split mode, walls and roofs before
// their ground (both CityGML forms) and in a building with none, polygon ids made safe; damaged
// files and rings giving a defined result and no stray file.
// VARNOLET_WRITE_GOLDEN writes the golden texts instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/Puwg.h"
#include "gis/Citygmltext.h"
#include "launcher/LauncherTest.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "shell/Globals.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTextE0 = 500000, kTextN0 = 250000;

std::string TextPos(double e, double n, double h) {
  return "<gml:pos>" + plat::FloatToStr(kTextE0 + e) + " " + plat::FloatToStr(kTextN0 + n) + " " +
         plat::FloatToStr(h) + "</gml:pos>";
}

using Corner = std::vector<double>;  // e, n, h

std::string TextSurface(const char* kind, const std::string& id, const std::vector<Corner>& ring, bool close = true) {
  std::string t = std::string("<bldg:boundedBy><") + kind +
                  "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id=\"" + id +
                  "\"><gml:exterior><gml:LinearRing>";
  for (const Corner& c : ring) t += TextPos(c[0], c[1], c[2]);
  if (close) t += TextPos(ring[0][0], ring[0][1], ring[0][2]);
  return t + "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
             "</bldg:lod2MultiSurface></" + kind + "></bldg:boundedBy>\n";
}

// A box building of key `key` with its south-east corner at (e, n): ground, four walls, roof.
std::string TextBuilding(const std::string& key, double e, double n, bool secondGround = false,
                         bool groundLast = false) {
  const double e1 = e + 10, n1 = n + 8;
  std::string t = "<core:cityObjectMember><bldg:Building>\n";
  const std::string ground =
      TextSurface("bldg:GroundSurface", key + "_G", {{e, n, 100}, {e, n1, 100}, {e1, n1, 100}, {e1, n, 100}});
  if (!groundLast) t += ground;
  const double c[5][2] = {{e, n}, {e1, n}, {e1, n1}, {e, n1}, {e, n}};
  for (int w = 0; w < 4; ++w)
    t += TextSurface("bldg:WallSurface", key + "_W" + std::to_string(w),
                     {{c[w][0], c[w][1], 100}, {c[w + 1][0], c[w + 1][1], 100}, {c[w + 1][0], c[w + 1][1], 106},
                      {c[w][0], c[w][1], 106}});
  if (secondGround)
    t += TextSurface("bldg:GroundSurface", key + "_G2",
                     {{e + 20, n, 101}, {e + 20, n1, 101}, {e1 + 20, n1, 101}, {e1 + 20, n, 101}});
  t += TextSurface("bldg:RoofSurface", key + "_R", {{e, n, 106}, {e1, n, 106}, {e1, n1, 106}, {e, n1, 106}});
  if (groundLast) t += ground;
  return t + "</bldg:Building></core:cityObjectMember>\n";
}

std::string TextModel(const std::string& members) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<core:CityModel>\n" + members + "</core:CityModel>\n";
}

class CityGmlText : public RootTest {
 protected:
  // Writes the file gisdata/CityGML/<name>.gml (and the options list when given) and converts it.
  gis::CityGmlTextResult Convert(const std::string& gml, const gis::CityGmlTextOptions& options,
                                 const std::string& marks = "", const std::string& name = "budynki") {
    MakeDir("gisdata/CityGML");
    MakeDir("scenery");
    Write("gisdata/CityGML/" + name + ".gml", gml);
    if (!marks.empty()) Write("gisdata/CityGML/" + name + ".txt", marks);
    gis::CityGmlTextTarget target{"PUWG1992", kTextE0, kTextN0};
    return gis::WriteCityGmlScenery((root_ / ("gisdata/CityGML/" + name + ".gml")).string(), target, options, work);
  }
  // Compares a written file with its golden text.
  void Golden(const std::string& written, const char* golden) {
    const fs::path file = testing_support::SourceDir() / "tests" / "gis" / "golden" / golden;
    if (std::getenv("VARNOLET_WRITE_GOLDEN")) testing_support::WriteFile(file, written);
    EXPECT_EQ(written, testing_support::ReadFile(file)) << golden;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  gis::RingWork work{30};
  const std::string header = "//$g PUWG1992 500 250\r\n\r\n";
};

TEST_F(CityGmlText, BodiesGiveSixNodesAndAnEmptyLine) {
  const gis::CityGmlTextResult r = Convert(TextModel(TextBuilding("B1", 10, 5)), {});
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.outputName, "budynki.scm");
  EXPECT_EQ(r.nodes, 6);
  EXPECT_EQ(r.caption, "Zapisano plik budynki.scm, problemy: 0");
  const std::string main = Read("scenery/budynki.scm");
  EXPECT_EQ(main.rfind(header, 0), 0u);
  EXPECT_EQ(Count(main, "node -1 0 "), 6u);
  EXPECT_EQ(Count(main, " triangles asphaltdark1\r\n"), 1u);
  EXPECT_EQ(Count(main, " triangles beton2\r\n"), 4u);
  EXPECT_EQ(Count(main, " triangles roof/karpiowka\r\n"), 1u);
  EXPECT_EQ(main.substr(main.size() - 10), "endtri\r\n\r\n");
  EXPECT_EQ(Read("scenery/bliskobudynki.scm"), header);
  // The building's key joined the options list with an empty mark.
  EXPECT_EQ(Read("gisdata/CityGML/budynki.txt"), "B1=\r\n");
  Golden(main, "citygml_bodies.scm");
}

TEST_F(CityGmlText, FoundationsGiveOneGroundNodePerTriangle) {
  gis::CityGmlTextOptions o;
  o.foundations = true;
  const gis::CityGmlTextResult r = Convert(TextModel(TextBuilding("B1", 10, 5)), o);
  ASSERT_TRUE(r.written) << r.caption;
  const std::string main = Read("scenery/budynki.scm");
  EXPECT_EQ(r.nodes, 2);
  EXPECT_EQ(Count(main, "node -1 0 B1_G triangles asphaltdark1\r\n"), 2u);
  EXPECT_EQ(Count(main, "endtri\r\n"), 2u);
  EXPECT_EQ(main.find("beton2"), std::string::npos);
  Golden(main, "citygml_foundations.scm");
}

TEST_F(CityGmlText, SplitWritesAnIncludeFromTheOrigin) {
  gis::CityGmlTextOptions o;
  o.split = true;
  const gis::CityGmlTextResult r = Convert(TextModel(TextBuilding("B1", 10, 5)), o);
  ASSERT_TRUE(r.written) << r.caption;
  // The include is named by the geographic position of the ground ring's first vertex.
  MapPoint geo{kTextE0 + 10, kTextN0 + 5};
  PuwgToLatLon(geo);
  const std::string name = plat::FormatFloat("0.00000", geo.y) + "," + plat::FormatFloat("0.00000", geo.x) + ".inc";
  EXPECT_EQ(r.lastInclude, name);
  EXPECT_EQ(r.includes, 1);
  EXPECT_EQ(r.caption, "Zapisano plik " + name + ", problemy: 0, plik\xF3w budynk\xF3w: 1");
  ASSERT_TRUE(Exists("scenery/" + name));
  const std::string inc = Read("scenery/" + name);
  EXPECT_EQ(inc.rfind("//B1;" + name + ";Varnolet " + ProgramVersion + "\r\n\r\norigin (p2) (p3) (p4)\r\n\r\n", 0), 0u);
  EXPECT_EQ(inc.substr(inc.size() - 13), "\r\nendorigin\r\n");
  // The ground ring starts at the origin.
  EXPECT_NE(inc.find("node -1 0 B1_G triangles asphaltdark1\r\n"), std::string::npos);
  EXPECT_NE(inc.find("\r\n0 0 0 "), std::string::npos);
  EXPECT_EQ(Read("scenery/budynki.scm"), header + "include " + name + " none -10 100 5 0 end\r\n");
  Golden(inc, "citygml_split.inc");
}

TEST_F(CityGmlText, ZeroModeStartsTheGroundAtHeightZero) {
  gis::CityGmlTextOptions o;
  o.zero = true;
  const gis::CityGmlTextResult r = Convert(TextModel(TextBuilding("B1", 10, 5)), o);
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.outputName, "zerobudynki.scm");
  ASSERT_TRUE(Exists("scenery/zerobudynki.scm"));
  ASSERT_TRUE(Exists("scenery/bliskozerobudynki.scm"));
  const std::string main = Read("scenery/zerobudynki.scm");
  EXPECT_NE(main.find("asphaltdark1\r\n-10 0 5 "), std::string::npos) << main.substr(0, 200);
  EXPECT_EQ(main.find(" 100 "), std::string::npos);
  Golden(main, "citygml_zero.scm");
}

TEST_F(CityGmlText, MarksSendBuildingsNearOrLeaveThemOut) {
  const std::string gml = TextModel(TextBuilding("B1", 10, 5) + TextBuilding("B2", 40, 5));
  const std::string bodies = testing_support::ReadFile(testing_support::SourceDir() / "tests" / "gis" / "golden" /
                                                       "citygml_bodies.scm");
  // '<': B1's nodes and its closing empty line go to the near file.
  gis::CityGmlTextResult r = Convert(gml, {}, "B1=<\r\nB2=-\r\n");
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(Read("scenery/bliskobudynki.scm"), bodies);
  EXPECT_EQ(Count(Read("scenery/budynki.scm"), "node "), 0u);
  // With "Do jednego pliku - ignoruj (<)?" they stay in the main file.
  gis::CityGmlTextOptions o;
  o.nearIgnore = true;
  r = Convert(gml, o, "B1=<\r\nB2=-\r\n");
  EXPECT_EQ(Read("scenery/budynki.scm").rfind(bodies, 0), 0u);
  EXPECT_EQ(Read("scenery/bliskobudynki.scm"), header);
  // With "Wszystkie - ignoruj (-)?" B2 is converted too, after B1 in the main file.
  o.minusIgnore = true;
  r = Convert(gml, o, "B1=<\r\nB2=-\r\n");
  EXPECT_EQ(Count(Read("scenery/budynki.scm"), "node "), 12u);
  // '+' and any other mark convert normally.
  r = Convert(gml, {}, "B1=+\r\nB2=x\r\n");
  EXPECT_EQ(Count(Read("scenery/budynki.scm"), "node "), 12u);
  EXPECT_EQ(Read("gisdata/CityGML/budynki.txt"), "B1=+\r\nB2=x\r\n");
}

TEST_F(CityGmlText, SplitFinishesTheIncludeAtASecondGroundRing) {
  gis::CityGmlTextOptions o;
  o.split = true;
  const gis::CityGmlTextResult r = Convert(TextModel(TextBuilding("B1", 10, 5, true)), o);
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.includes, 2);
  const std::string main = Read("scenery/budynki.scm");
  EXPECT_EQ(Count(main, "include "), 2u);
  EXPECT_NE(main.find(" none -10 100 5 0 end\r\n"), std::string::npos);
  EXPECT_NE(main.find(" none -30 101 5 0 end\r\n"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(root_ / "scenery")) {
    if (entry.path().extension() != ".inc") continue;
    const std::string inc = testing_support::ReadFile(entry.path());
    EXPECT_EQ(Count(inc, "origin (p2) (p3) (p4)"), 1u);
    EXPECT_EQ(Count(inc, "endorigin"), 1u) << entry.path();
  }
}

// The nodes of a scenery text ("node ... endtri"), sorted, with `from` read as `to` in them.
std::vector<std::string> NodesOf(const std::string& text, const std::string& from = "", const std::string& to = "") {
  std::vector<std::string> nodes;
  for (size_t at = text.find("node -1 0 "); at != std::string::npos; at = text.find("node -1 0 ", at + 1)) {
    std::string node = text.substr(at, text.find("endtri\r\n", at) + 8 - at);
    for (size_t k = from.empty() ? std::string::npos : node.find(from); k != std::string::npos; k = node.find(from, k))
      node.replace(k, from.size(), to), k += to.size();
    nodes.push_back(node);
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

// Walls and roofs before their building's ground ring (CityGML 1.0 with gml:pos and other
// prefixes, 2.0 with gml:posList and a default namespace): B1 has its ground last, B2, 100 m
// east, after its first wall. Every surface reaches the text, each building's in its own include
// moved by its own origin, node for node what the file with the ground first gives.
TEST_F(CityGmlText, WallsAndRoofsBeforeTheGroundAreAllWritten) {
  const fs::path fixtures = testing_support::SourceDir() / "tests" / "gis" / "fixtures";
  auto clearIncludes = [&] {
    for (const auto& entry : fs::directory_iterator(root_ / "scenery"))
      if (entry.path().extension() == ".inc") fs::remove(entry.path());
  };
  auto includes = [&] {
    std::vector<std::string> texts;
    for (const auto& entry : fs::directory_iterator(root_ / "scenery"))
      if (entry.path().extension() == ".inc") texts.push_back(testing_support::ReadFile(entry.path()));
    return texts;
  };
  for (const char* form : {"citygml10", "citygml20"}) {
    SCOPED_TRACE(form);
    const std::string groundFirst = testing_support::ReadFile(fixtures / (std::string("budynek_") + form + ".gml"));
    const std::string wallsFirst =
        testing_support::ReadFile(fixtures / (std::string("budynki_sciany_przed_podstawa_") + form + ".gml"));
    const std::vector<std::string> ids = {"B1_WL", "B1_WC", "B1_WR", "B1_R", "B1_G",
                                          "B2_WL", "B2_G",  "B2_WC", "B2_WR", "B2_R"};

    // Bodies into the main file: all ten surfaces, B1's nodes as the ground-first file gives them.
    gis::CityGmlTextResult r = Convert(groundFirst, {}, "", "jeden");
    ASSERT_TRUE(r.written) << r.caption;
    const std::vector<std::string> one = NodesOf(Read("scenery/jeden.scm"));
    ASSERT_EQ(one.size(), 5u);
    r = Convert(wallsFirst, {});
    ASSERT_TRUE(r.written) << r.caption;
    EXPECT_EQ(r.nodes, 10);
    EXPECT_EQ(r.orphanSurfaces, 0);
    EXPECT_EQ(r.caption, "Zapisano plik budynki.scm, problemy: 0");
    const std::string main = Read("scenery/budynki.scm");
    for (const std::string& id : ids) EXPECT_EQ(Count(main, "node -1 0 " + id + " triangles "), 1u) << id;
    std::vector<std::string> b1;
    for (const std::string& node : NodesOf(main))
      if (node.rfind("node -1 0 B1_", 0) == 0) b1.push_back(node);
    EXPECT_EQ(b1, one);
    // Each building is followed by its empty line.
    EXPECT_EQ(Count(main, "endtri\r\n\r\n"), 2u);

    // Split: one include per building, every surface moved by its own building's origin, so
    // B2's include holds B1's nodes under B2's ids.
    gis::CityGmlTextOptions split;
    split.split = true;
    clearIncludes();
    r = Convert(groundFirst, split, "", "jeden");
    ASSERT_EQ(includes().size(), 1u);
    const std::vector<std::string> oneSplit = NodesOf(includes()[0]);
    clearIncludes();
    r = Convert(wallsFirst, split);
    ASSERT_TRUE(r.written) << r.caption;
    EXPECT_EQ(r.includes, 2);
    EXPECT_EQ(r.nodes, 10);
    EXPECT_EQ(r.orphanSurfaces, 0);
    EXPECT_EQ(r.caption, "Zapisano plik " + r.lastInclude + ", problemy: 0, plik\xF3w budynk\xF3w: 2");
    ASSERT_EQ(includes().size(), 2u);
    for (const std::string& inc : includes()) EXPECT_EQ(NodesOf(inc, "B2_", "B1_"), oneSplit);

    // Zero: heights from each building's ground, walls and roof before it included.
    gis::CityGmlTextOptions zero;
    zero.zero = true;
    r = Convert(groundFirst, zero, "", "jeden");
    const std::vector<std::string> oneZero = NodesOf(Read("scenery/zerojeden.scm"));
    r = Convert(wallsFirst, zero);
    EXPECT_EQ(r.nodes, 10);
    EXPECT_EQ(r.orphanSurfaces, 0);
    b1.clear();
    for (const std::string& node : NodesOf(Read("scenery/zerobudynki.scm")))
      if (node.rfind("node -1 0 B1_", 0) == 0) b1.push_back(node);
    EXPECT_EQ(b1, oneZero);
  }
}

// Enough buildings for the walk to run on threads: each one's walls and roof, before its ground,
// still reach the text, in its own include.
TEST_F(CityGmlText, WallsBeforeTheGroundReachTheTextOnThreadsToo) {
  std::string members;
  for (int b = 0; b < 600; ++b)
    members += TextBuilding("T" + std::to_string(b), 20.0 * (b % 40), 20.0 * (b / 40), false, true);
  gis::CityGmlTextOptions split;
  split.split = true;
  const gis::CityGmlTextResult r = Convert(TextModel(members), split);
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.buildings, 600);
  EXPECT_EQ(r.nodes, 600 * 6);
  EXPECT_EQ(r.includes, 600);
  EXPECT_EQ(r.orphanSurfaces, 0);
  size_t walls = 0;
  for (const auto& entry : fs::directory_iterator(root_ / "scenery")) {
    if (entry.path().extension() != ".inc") continue;
    const std::string inc = testing_support::ReadFile(entry.path());
    walls += Count(inc, " triangles beton2\r\n");
    // Every node of the include is its own building's, moved to its ground's first corner.
    const size_t at = inc.find("node -1 0 T");
    ASSERT_NE(at, std::string::npos);
    const std::string key = inc.substr(at + 10, inc.find('_', at) - at - 10);
    EXPECT_EQ(Count(inc, "node -1 0 " + key + "_"), 6u) << entry.path();
    EXPECT_EQ(Count(inc, "node -1 0 "), 6u) << entry.path();
  }
  EXPECT_EQ(walls, 600u * 4);
}

TEST_F(CityGmlText, SurfacesWithoutAGroundAndUnsafeIdsAreHandled) {
  // A building with no ground ring at all: without an origin to move to (split or zero mode) its
  // walls cannot be written, and the caption counts them; a building with nothing converted in
  // split mode leaves no include line. Otherwise they go where the building's mark sends them.
  std::string walls = "<core:cityObjectMember><bldg:Building>\n" +
                      TextSurface("bldg:WallSurface", "W_1", {{0, 0, 100}, {5, 0, 100}, {5, 0, 104}, {0, 0, 104}}) +
                      "</bldg:Building></core:cityObjectMember>\n";
  gis::CityGmlTextOptions o;
  o.split = true;
  gis::CityGmlTextResult r = Convert(TextModel(walls), o);
  EXPECT_TRUE(r.written);
  EXPECT_EQ(r.orphanSurfaces, 1);
  EXPECT_EQ(r.includes, 0);
  EXPECT_EQ(Read("scenery/budynki.scm"), header);
  EXPECT_EQ(r.caption, "Zapisano plik budynki.scm, problemy: 0, plik\xF3w budynk\xF3w: 0, pomini\xEAto \x9C"
                       "cian i dach\xF3w bez podstawy budynku: 1");
  o = {};
  o.zero = true;
  r = Convert(TextModel(walls), o);
  EXPECT_EQ(r.orphanSurfaces, 1);
  EXPECT_EQ(Count(Read("scenery/zerobudynki.scm"), "node "), 0u);
  r = Convert(TextModel(walls), {}, "W=<\r\n");
  EXPECT_EQ(r.orphanSurfaces, 0);
  EXPECT_EQ(r.nodes, 1);
  EXPECT_EQ(r.caption, "Zapisano plik budynki.scm, problemy: 0");
  EXPECT_EQ(Read("scenery/budynki.scm"), header);
  EXPECT_EQ(Count(Read("scenery/bliskobudynki.scm"), "node -1 0 W_1 triangles beton2\r\n"), 1u);

  // Ids enter the head line only as letters, digits, "_", "-" and "."; an empty one is "none".
  std::string odd = "<core:cityObjectMember><bldg:Building>\n" +
                    TextSurface("bldg:GroundSurface", "a b&quot;c\r\nnode 1_G", {{0, 0, 1}, {0, 5, 1}, {5, 5, 1}}) +
                    TextSurface("bldg:RoofSurface", "", {{0, 0, 4}, {0, 5, 4}, {5, 5, 4}}) +
                    "</bldg:Building></core:cityObjectMember>\n";
  r = Convert(TextModel(odd), {});
  const std::string main = Read("scenery/budynki.scm");
  EXPECT_NE(main.find("node -1 0 a_b_c__node_1_G triangles asphaltdark1\r\n"), std::string::npos) << main;
  EXPECT_NE(main.find("node -1 0 none triangles roof/karpiowka\r\n"), std::string::npos) << main;
  EXPECT_EQ(gis::SafeNodeName("ID-1465.x_y-z"), "ID-1465.x_y-z");
}

TEST_F(CityGmlText, DamagedFilesAndRingsGiveADefinedResult) {
  // A missing file and a broken one write nothing.
  MakeDir("scenery");
  gis::CityGmlTextResult r =
      gis::WriteCityGmlScenery((root_ / "brak.gml").string(), {"PUWG1992", kTextE0, kTextN0}, {}, work);
  EXPECT_EQ(r.failedAt, 0);
  EXPECT_EQ(r.caption.rfind("B\xB3\xB9" "d wczytania pliku (bajt 0)", 0), 0u) << r.caption;
  EXPECT_FALSE(Exists("scenery/brak.scm"));
  const std::string whole = TextModel(TextBuilding("B1", 10, 5));
  r = Convert(whole.substr(0, whole.size() / 2), {});
  EXPECT_GT(r.failedAt, 0);
  EXPECT_FALSE(Exists("scenery/budynki.scm"));
  EXPECT_FALSE(Exists("scenery/bliskobudynki.scm"));

  // A ring of two positions and an empty ring are skipped; numbers beyond range write no INF.
  std::string bad = "<core:cityObjectMember><bldg:Building>\n" +
                    TextSurface("bldg:GroundSurface", "K_G", {{0, 0, 1}, {0, 5, 1}, {5, 5, 1}, {5, 0, 1}}) +
                    TextSurface("bldg:WallSurface", "K_W1", {{0, 0, 1}, {0, 5, 1}}, false) +
                    "<bldg:boundedBy><bldg:WallSurface><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember>"
                    "<gml:Polygon gml:id=\"K_W2\"><gml:exterior><gml:LinearRing>"
                    "<gml:pos>1e999 250000 1</gml:pos><gml:pos>500000 250000 1</gml:pos>"
                    "<gml:pos>500000 250005 1</gml:pos><gml:pos>1e999 250000 1</gml:pos>"
                    "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
                    "</bldg:lod2MultiSurface></bldg:WallSurface></bldg:boundedBy>\n"
                    "<bldg:boundedBy><bldg:RoofSurface></bldg:RoofSurface></bldg:boundedBy>\n"
                    "<bldg:boundedBy/>\n"
                    "</bldg:Building></core:cityObjectMember>\n";
  r = Convert(TextModel(bad), {});
  EXPECT_TRUE(r.written);
  // A number beyond range reads as 0 (TextToFloat): that wall is a ring like any other.
  EXPECT_EQ(r.nodes, 2);
  EXPECT_EQ(r.skippedRings, 2);
  const std::string main = Read("scenery/budynki.scm");
  EXPECT_EQ(main.find("INF"), std::string::npos);
  EXPECT_EQ(main.find("NAN"), std::string::npos);
}

// Positions that read as numbers but lie nowhere on Earth (1e308 m) would give normals of no
// number and coordinates of hundreds of digits: such a surface is skipped and the caption says so.
TEST_F(CityGmlText, FarPositionsAreSkippedAndCounted) {
  std::string far = "<core:cityObjectMember><bldg:Building>\n" +
                    TextSurface("bldg:GroundSurface", "F_G", {{0, 0, 1}, {0, 5, 1}, {5, 5, 1}, {5, 0, 1}}) +
                    TextSurface("bldg:WallSurface", "F_W", {{0, 0, 1}, {1e308, 0, 1}, {1e308, 0, 1e308}, {0, 0, 4}}) +
                    TextSurface("bldg:RoofSurface", "F_R", {{0, 0, 4}, {0, -1e308, 4}, {5, 5, 4}}) +
                    "</bldg:Building></core:cityObjectMember>\n";
  const gis::CityGmlTextResult r = Convert(TextModel(far), {});
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.nodes, 1);
  EXPECT_EQ(r.skippedRings, 2);
  EXPECT_EQ(r.caption, "Zapisano plik budynki.scm, problemy: 0, pomini\xEAto powierzchni: 2");
  const std::string main = Read("scenery/budynki.scm");
  EXPECT_EQ(main.find("NAN"), std::string::npos);
  EXPECT_EQ(main.find("nan"), std::string::npos);
  EXPECT_EQ(main.find("F_W"), std::string::npos);
  EXPECT_EQ(main.find("F_R"), std::string::npos);
  EXPECT_EQ(main.find("00000000000"), std::string::npos) << main;
}

// A building of key `key` spanning east e..e + 10 and north n..n + 8 whose ground ring starts at
// its corner (startEast, n): two houses of a terrace, one east of the other, start at the corner
// of the wall they share.
std::string TerraceHouse(const std::string& key, double e, double n, double startEast) {
  const double e1 = e + 10, n1 = n + 8;
  const std::vector<Corner> west = {{e, n, 100}, {e, n1, 100}, {e1, n1, 100}, {e1, n, 100}};
  const std::vector<Corner> east = {{e1, n, 100}, {e, n, 100}, {e, n1, 100}, {e1, n1, 100}};
  std::string t = "<core:cityObjectMember><bldg:Building>\n" +
                  TextSurface("bldg:GroundSurface", key + "_G", startEast == e ? west : east);
  const double c[5][2] = {{e, n}, {e1, n}, {e1, n1}, {e, n1}, {e, n}};
  for (int w = 0; w < 4; ++w)
    t += TextSurface("bldg:WallSurface", key + "_W" + std::to_string(w),
                     {{c[w][0], c[w][1], 100}, {c[w + 1][0], c[w + 1][1], 100}, {c[w + 1][0], c[w + 1][1], 106},
                      {c[w][0], c[w][1], 106}});
  t += TextSurface("bldg:RoofSurface", key + "_R", {{e, n, 106}, {e1, n, 106}, {e1, n1, 106}, {e, n1, 106}});
  return t + "</bldg:Building></core:cityObjectMember>\n";
}

// Split mode names a building's include by the position of its ground ring's first corner at five
// decimals (about a metre): the two houses of every terrace pair below share that name. Each
// building still gets a file of its own ("_2" for the later one), placed once, and the caption
// counts the files and the names that took a suffix.
TEST_F(CityGmlText, SplitWritesEveryBuildingOnceWhenNeighboursShareAName) {
  std::string members;
  constexpr int kPairs = 30;
  for (int p = 0; p < kPairs; ++p) {
    const double e = 30.0 * (p % 6), n = 20.0 * (p / 6);
    members += TerraceHouse("A" + std::to_string(p), e, n, e + 10);
    members += TerraceHouse("B" + std::to_string(p), e + 10, n, e + 10);
  }
  gis::CityGmlTextOptions split;
  split.split = true;
  const gis::CityGmlTextResult r = Convert(TextModel(members), split);
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.buildings, 2 * kPairs);
  EXPECT_EQ(r.includes, 2 * kPairs);
  EXPECT_EQ(r.nodes, 2 * kPairs * 6);
  EXPECT_EQ(r.renamedFiles, kPairs);
  EXPECT_NE(r.caption.find(", plik\xF3w budynk\xF3w: 60, "), std::string::npos) << r.caption;
  EXPECT_NE(r.caption.find("z przyrostkiem _2\x85): 30"), std::string::npos) << r.caption;

  // The first pair's later house took its neighbour's name with "_2".
  MapPoint geo{kTextE0 + 10, kTextN0};
  PuwgToLatLon(geo);
  const std::string first = plat::FormatFloat("0.00000", geo.y) + "," + plat::FormatFloat("0.00000", geo.x);
  ASSERT_TRUE(Exists("scenery/" + first + ".inc"));
  ASSERT_TRUE(Exists("scenery/" + first + "_2.inc"));
  EXPECT_EQ(Read("scenery/" + first + ".inc").rfind("//A0;" + first + ".inc;", 0), 0u);
  EXPECT_EQ(Read("scenery/" + first + "_2.inc").rfind("//B0;" + first + "_2.inc;", 0), 0u);

  // Every include line names a file of its own, and every building's six nodes stand in one file.
  const std::string main = Read("scenery/budynki.scm");
  std::vector<std::string> placed;
  for (size_t at = main.find("include "); at != std::string::npos; at = main.find("include ", at + 1))
    placed.push_back(main.substr(at + 8, main.find(' ', at + 8) - at - 8));
  std::sort(placed.begin(), placed.end());
  EXPECT_EQ(placed.size(), size_t(2 * kPairs));
  EXPECT_EQ(std::adjacent_find(placed.begin(), placed.end()), placed.end());
  std::vector<std::string> keys;
  for (const std::string& name : placed) {
    ASSERT_TRUE(Exists("scenery/" + name)) << name;
    const std::string inc = Read("scenery/" + name);
    const size_t at = inc.find("node -1 0 ");
    ASSERT_NE(at, std::string::npos) << name;
    const std::string key = inc.substr(at + 10, inc.find('_', at) - at - 10);
    EXPECT_EQ(Count(inc, "node -1 0 " + key + "_"), 6u) << name;
    EXPECT_EQ(Count(inc, "node -1 0 "), 6u) << name;
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
  EXPECT_EQ(keys.size(), size_t(2 * kPairs));
}

// The city files of the sample root, split: every building once, in an include of its own.
TEST_F(CityGmlText, SampleCitiesSplitWriteEveryBuildingOnce) {
  const fs::path folder = testing_support::SourceDir() / "sample" / "gisdata" / "CityGML";
  gis::CityGmlTextOptions split;
  split.split = true;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".gml") continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    fs::remove_all(root_ / "scenery");
    MakeDir("scenery");
    MakeDir("gisdata/CityGML");
    Write("gisdata/CityGML/miasto.gml", testing_support::ReadFile(entry.path()));
    const gis::CityGmlTextResult r = gis::WriteCityGmlScenery((root_ / "gisdata/CityGML/miasto.gml").string(),
                                                              {"PUWG1992", 637000, 486000}, split, work);
    ASSERT_TRUE(r.written) << r.caption;
    EXPECT_GT(r.buildings, 0);
    EXPECT_EQ(r.includes, r.buildings);
    int written = 0;
    for (const auto& inc : fs::directory_iterator(root_ / "scenery")) written += inc.path().extension() == ".inc";
    EXPECT_EQ(written, r.buildings);
    EXPECT_EQ(Count(Read("scenery/miasto.scm"), "include "), size_t(r.buildings));
  }
  EXPECT_GT(files, 0);
}

// A ring too long to cut gives no triangle: the surface is not written, and the caption says so.
TEST_F(CityGmlText, ASurfaceCutIntoNoTriangleIsCountedAndTold) {
  std::vector<Corner> circle;
  for (int k = 0; k < 2100; ++k)
    circle.push_back({50 + 20 * std::cos(k * 2 * std::numbers::pi / 2100), 50 + 20 * std::sin(k * 2 * std::numbers::pi / 2100), 100});
  const std::string building = "<core:cityObjectMember><bldg:Building>\n" +
                               TextSurface("bldg:GroundSurface", "C_G", circle) +
                               TextSurface("bldg:RoofSurface", "C_R", {{0, 0, 106}, {10, 0, 106}, {10, 8, 106}}) +
                               "</bldg:Building></core:cityObjectMember>\n";
  const gis::CityGmlTextResult r = Convert(TextModel(building), {});
  ASSERT_TRUE(r.written) << r.caption;
  EXPECT_EQ(r.nodes, 1);
  EXPECT_EQ(r.uncutSurfaces, 1);
  EXPECT_EQ(Count(Read("scenery/budynki.scm"), "node -1 0 C_G "), 0u);
  EXPECT_NE(r.caption.find(", pomini\xEAto powierzchni, kt\xF3rych nie podzielono na tr\xF3jk\xB9ty: 1"), std::string::npos)
      << r.caption;
}

// The plain and the zero mode write files of their own whatever the CityGML file is named, so
// neither run replaces the other's output.
TEST_F(CityGmlText, PlainAndZeroModesNameTheirFilesApart) {
  const std::string gml = TextModel(TextBuilding("B1", 10, 5));
  gis::CityGmlTextOptions zero;
  zero.zero = true;
  for (const std::string file : {".citygml", "budynki.gml", "Dom.GML", "bez_rozszerzenia", ".gml", "a.gml.gml"}) {
    SCOPED_TRACE(file);
    fs::remove_all(root_ / "scenery");
    MakeDir("scenery");
    MakeDir("gisdata/CityGML");
    Write("gisdata/CityGML/" + file, gml);
    const std::string path = (root_ / "gisdata/CityGML" / file).string();
    const gis::CityGmlTextResult plain = gis::WriteCityGmlScenery(path, {"PUWG1992", kTextE0, kTextN0}, {}, work);
    const gis::CityGmlTextResult zeroed = gis::WriteCityGmlScenery(path, {"PUWG1992", kTextE0, kTextN0}, zero, work);
    ASSERT_TRUE(plain.written && zeroed.written) << plain.caption << zeroed.caption;
    const std::vector<std::string> names = {plain.outputName, "blisko" + plain.outputName, zeroed.outputName,
                                            "blisko" + zeroed.outputName};
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(plat::LowerCase1250(names[i]), plat::LowerCase1250(names[j]));
    // Each run's text is still there after the other: absolute heights and heights from zero.
    EXPECT_NE(Read("scenery/" + plain.outputName).find(" 100 "), std::string::npos);
    EXPECT_EQ(Read("scenery/" + zeroed.outputName).find(" 100 "), std::string::npos);
    EXPECT_NE(Read("scenery/" + zeroed.outputName).find("node -1 0 B1_G"), std::string::npos);
  }
}

}  // namespace
