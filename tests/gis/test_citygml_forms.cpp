// CityGML files as they are written: the same building in CityGML 1.0 under other prefixes with
// one "gml:pos" per position and in CityGML 2.0 under a default namespace with "gml:posList"
// (tests/gis/fixtures) reads alike, and every ring (an L-shaped ground and roof, an L-shaped and a
// comb-shaped wall, a ring with a repeated point) is cut inside itself; files that yield nothing
// write nothing and say why.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/Xml.h"
#include "gis/Citygml.h"
#include "gis/Citygmltext.h"
#include "launcher/LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using gis::RingVertex;

namespace {

constexpr double kFormsE0 = 500000, kFormsN0 = 250000;

struct FormsV {
  double x, y, z;
};
FormsV FormsSub(FormsV a, FormsV b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FormsV FormsCross(FormsV a, FormsV b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double FormsDot(FormsV a, FormsV b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
FormsV FormsAt(const RingVertex& r) { return {r.x, r.y, r.z}; }

// The ring's vector area (Newell), twice over.
FormsV FormsTwiceRingArea(const std::vector<RingVertex>& ring, int n) {
  FormsV a{0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const FormsV c = FormsCross(FormsAt(ring[size_t(k)]), FormsAt(ring[size_t((k + 1) % n)]));
    a = {a.x + c.x, a.y + c.y, a.z + c.z};
  }
  return a;
}

// What a cut of the ring gives: its triangles, their areas added, and whether every one turns as
// the ring does.
struct FormsCutCheck {
  int triangles = 0, problems = 0;
  double ringArea = 0, sum = 0;
  bool sameTurn = true;
};
FormsCutCheck FormsCheckCut(std::vector<RingVertex> ring) {
  FormsCutCheck c;
  const int n = int(ring.size()) - 1;
  const FormsV normal = FormsTwiceRingArea(ring, n);
  c.ringArea = std::sqrt(FormsDot(normal, normal)) / 2;
  std::vector<int> positions, triangles;
  c.problems = gis::TriangulateRing(ring.data(), int(ring.size()), positions, triangles);
  c.triangles = int(triangles.size() / 3);
  for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const FormsV a = FormsAt(ring[size_t(triangles[t])]), b = FormsAt(ring[size_t(triangles[t + 1])]),
            d = FormsAt(ring[size_t(triangles[t + 2])]);
    const FormsV twice = FormsCross(FormsSub(b, a), FormsSub(d, a));
    c.sum += std::sqrt(FormsDot(twice, twice)) / 2;
    if (FormsDot(twice, normal) < 0) c.sameTurn = false;
  }
  return c;
}

fs::path FormsFixture(const char* name) { return testing_support::SourceDir() / "tests" / "gis" / "fixtures" / name; }

struct FormsRead {
  std::vector<std::string> ids;
  std::vector<int> kinds;
  std::vector<std::vector<RingVertex>> rings;
  gis::CityGmlWalk walk;
};
FormsRead FormsWalk(const std::string& text) {
  FormsRead r;
  XMLFile xml;
  EXPECT_EQ(xml.Parse(text), -1);
  gis::RingWork work(4);
  r.walk = gis::WalkCityGml(xml, kFormsE0, kFormsN0, work, [](gis::SurfaceKind) { return true; },
                            [&](const gis::CityGmlSurface& s, gis::RingWork& w) {
                              r.ids.push_back(s.polygonId + "/" + s.key);
                              r.kinds.push_back(int(s.kind));
                              r.rings.emplace_back(w.vertices.begin(), w.vertices.begin() + w.count);
                            });
  return r;
}

TEST(CityGmlForms, PrefixesDefaultNamespaceAndPositionListsReadAlike) {
  const FormsRead v1 = FormsWalk(testing_support::ReadFile(FormsFixture("budynek_citygml10.gml")));
  const FormsRead v2 = FormsWalk(testing_support::ReadFile(FormsFixture("budynek_citygml20.gml")));
  for (const FormsRead* r : {&v1, &v2}) {
    EXPECT_TRUE(r->walk.model);
    EXPECT_EQ(r->walk.buildings, 1);
    // The surface under a prefix bound to another namespace is not CityGML's.
    EXPECT_EQ(r->walk.surfaces, 5);
    EXPECT_EQ(r->walk.rings, 5);
    EXPECT_EQ(r->ids, (std::vector<std::string>{"B1_G/B1", "B1_WL/B1", "B1_WC/B1", "B1_WR/B1", "B1_R/B1"}));
    EXPECT_EQ(r->kinds, (std::vector<int>{1, 2, 2, 2, 3}));
  }
  ASSERT_EQ(v1.rings.size(), v2.rings.size());
  for (size_t s = 0; s < v1.rings.size(); ++s) {
    ASSERT_EQ(v1.rings[s].size(), v2.rings[s].size()) << s;
    for (size_t k = 0; k < v1.rings[s].size(); ++k) {
      EXPECT_EQ(v1.rings[s][k].x, v2.rings[s][k].x) << s << " " << k;
      EXPECT_EQ(v1.rings[s][k].y, v2.rings[s][k].y) << s << " " << k;
      EXPECT_EQ(v1.rings[s][k].z, v2.rings[s][k].z) << s << " " << k;
    }
  }
  // The ground's first corner on scenery axes: x westwards, y up, z northwards.
  EXPECT_EQ(v2.rings[0][0].x, 0);
  EXPECT_EQ(v2.rings[0][1].x, -20);
  EXPECT_EQ(v2.rings[0][0].y, 100);
  EXPECT_EQ(v2.rings[0][2].z, 10);

  // Every ring is cut inside itself, in its own plane: L ground and roof, L and comb walls
  // (upright), and a wall whose ring repeats a position.
  const int expected[] = {4, 6, 11, 2, 4};
  const double areas[] = {300, 29, 63, 200, 300};
  for (size_t s = 0; s < v2.rings.size(); ++s) {
    const FormsCutCheck c = FormsCheckCut(v2.rings[s]);
    EXPECT_EQ(c.triangles, expected[s]) << v2.ids[s];
    EXPECT_EQ(c.problems, 0) << v2.ids[s];
    EXPECT_NEAR(c.ringArea, areas[s], 1e-9) << v2.ids[s];
    EXPECT_NEAR(c.sum, c.ringArea, 1e-9 * c.ringArea) << v2.ids[s];
    EXPECT_TRUE(c.sameTurn) << v2.ids[s];
  }
}

// The problem count counts the rings that are not simple or not plane, and only those; such rings
// still give triangles of their positions.
TEST(CityGmlForms, ProblemsAreRingsNotSimpleOrNotPlane) {
  auto ring = [](const std::vector<FormsV>& corners) {
    std::vector<RingVertex> r;
    for (const FormsV& c : corners) r.push_back({c.x, c.y, c.z, 0, 0, 0});
    r.push_back(r.front());
    return r;
  };
  const struct {
    const char* name;
    std::vector<FormsV> corners;
    int problems;
  } cases[] = {
      {"plane L, tilted", {{0, 0, 0}, {20, 5, 0}, {20, 10, 10}, {10, 7.5, 10}, {10, 12.5, 20}, {0, 10, 20}}, 0},
      {"square 5 mm off its plane", {{0, 0, 0}, {10, 0, 0}, {10, 0.005, 10}, {0, 0, 10}}, 0},
      {"square 30 cm off its plane", {{0, 0, 0}, {10, 0, 0}, {10, 0.3, 10}, {0, 0, 10}}, 1},
      {"edge crossing another", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {4, 0, 10}, {4, 0, -3}, {2, 0, -3}, {2, 0, 5}, {0, 0, 5}}, 1},
      {"one reflex corner, crossing", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {-2, 0, 4}, {3, 0, 12}}, 1},
      {"bow tie", {{0, 0, 0}, {10, 0, 10}, {10, 0, 0}, {0, 0, 10}}, 1},
  };
  for (const auto& c : cases) {
    std::vector<RingVertex> r = ring(c.corners);
    std::vector<int> positions, triangles;
    EXPECT_EQ(gis::TriangulateRing(r.data(), int(r.size()), positions, triangles), c.problems) << c.name;
    EXPECT_GE(triangles.size(), 3 * (c.corners.size() - 2) - 3) << c.name;
    for (const int v : triangles) EXPECT_LT(v, int(c.corners.size())) << c.name;
  }
}

TEST(CityGmlForms, PositionListsByTheirDimension) {
  auto model = [](const std::string& ring) {
    return "<CityModel xmlns='http://www.opengis.net/citygml/2.0' xmlns:b='http://www.opengis.net/citygml/building/2.0'"
           " xmlns:gml='http://www.opengis.net/gml'><cityObjectMember><b:Building><b:boundedBy><b:WallSurface>"
           "<b:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id='W_1'><gml:exterior>"
           "<gml:LinearRing>" +
           ring + "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
                  "</b:lod2MultiSurface></b:WallSurface></b:boundedBy></b:Building></cityObjectMember></CityModel>";
  };
  const struct {
    const char* ring;
    int positions;
  } cases[] = {
      {"<gml:posList>500000 250000 1\t500001 250000 1\n500001 250001 1 500000 250000 1</gml:posList>", 4},
      {"<gml:posList srsDimension='2'>500000 250000 500001 250000 500001 250001 500000 250000</gml:posList>", 4},
      {"<gml:posList dimension='2'> 500000 250000 500001 250000 500001 250001 500000 250000 </gml:posList>", 4},
      {"<gml:posList srsDimension='3'>500000 250000 1 500001 250000</gml:posList>", 0},       // not whole
      {"<gml:posList>500000 250000 1 x 250000 1 500001 250001 1 500000 250000 1</gml:posList>", 0},  // no number
      {"<gml:posList srsDimension='4'>1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16</gml:posList>", 0},
      {"<gml:pos>500000 250000 1</gml:pos><gml:posList>500001 250000 1 500001 250001 1</gml:posList>"
       "<gml:pos>500000 250000 1</gml:pos>", 4},
  };
  for (const auto& c : cases) {
    const FormsRead r = FormsWalk(model(c.ring));
    ASSERT_EQ(r.rings.size(), 1u) << c.ring;
    EXPECT_EQ(int(r.rings[0].size()), c.positions) << c.ring;
    EXPECT_EQ(r.walk.rings, c.positions ? 1 : 0) << c.ring;
  }
  // Every number reads as the strict reading of its text does, plain decimals or not.
  for (const char* number : {"500020.125", "-0.5", "0.1", "123456789012345", "1234567890123456789", "1e3", "+7",
                             "7.", ".25", "4503599627370497.5", "99999.99999999999"}) {
    const std::string text = number;
    XMLFile xml;
    ASSERT_EQ(xml.Parse(model("<gml:posList srsDimension='2'>" + text + " 0 1 0 1 1 " + text + " 0</gml:posList>")), -1);
    gis::RingWork work(4);
    std::vector<double> read;
    gis::WalkCityGml(xml, 0, 0, work, [](gis::SurfaceKind) { return true; },
                     [&](const gis::CityGmlSurface&, gis::RingWork& w) {
                       for (int k = 0; k < w.count; ++k) read.push_back(-w.vertices[size_t(k)].x);
                     });
    double strict = 0;
    ASSERT_TRUE(plat::StrictToDouble(text, strict)) << text;
    ASSERT_EQ(read.size(), 4u) << text;
    EXPECT_TRUE(testing_support::SameBits(read[0], strict)) << text;
  }
  // A sweep of numbers of every length either side of the point, signed or not, some with an
  // exponent, in one list over blanks, tabs and new lines: each reads to the strict reading's bits.
  std::mt19937_64 random(137);
  std::vector<std::string> numbers;
  std::string list;
  for (int k = 0; k < 20000; ++k) {
    std::string n = random() % 3 == 0 ? "-" : "";
    const int whole = int(random() % 18), after = random() % 4 == 0 ? -1 : int(random() % 18);
    for (int d = 0; d < whole; ++d) n += char('0' + random() % 10);
    if (after >= 0) n += '.';
    for (int d = 0; d < after; ++d) n += char('0' + random() % 10);
    if (whole + std::max(after, 0) == 0) n += '7';
    if (random() % 16 == 0) n += "e" + std::to_string(int(random() % 40) - 20);
    numbers.push_back(n);
    list += n + (k % 7 == 0 ? "\n" : k % 5 == 0 ? "\t" : " ");
  }
  XMLFile sweptXml;
  ASSERT_EQ(sweptXml.Parse(model("<gml:posList srsDimension='2'>" + list + "</gml:posList>")), -1);
  gis::RingWork sweptWork(4);
  std::vector<RingVertex> swept;
  gis::WalkCityGml(sweptXml, 0, 0, sweptWork, [](gis::SurfaceKind) { return true; },
                   [&](const gis::CityGmlSurface&, gis::RingWork& w) {
                     swept.assign(w.vertices.begin(), w.vertices.begin() + w.count);
                   });
  // The list does not end where it began: the ring is closed by its first position again.
  ASSERT_EQ(swept.size(), numbers.size() / 2 + 1);
  EXPECT_TRUE(testing_support::SameBits(swept.back().x, swept[0].x));
  EXPECT_TRUE(testing_support::SameBits(swept.back().z, swept[0].z));
  for (size_t k = 0; k < numbers.size(); ++k) {
    double strict = 0;
    ASSERT_TRUE(plat::StrictToDouble(numbers[k], strict)) << numbers[k];
    // Eastings are taken from the origin (0 - v), northings less it (v - 0, every bit kept).
    const double read = k % 2 ? swept[k / 2].z : swept[k / 2].x, expected = k % 2 ? strict - 0.0 : 0.0 - strict;
    EXPECT_TRUE(testing_support::SameBits(read, expected)) << numbers[k];
  }
  const FormsRead two = FormsWalk(model(cases[1].ring));
  EXPECT_EQ(two.rings[0][2].x, -1);
  EXPECT_EQ(two.rings[0][2].z, 1);
  EXPECT_EQ(two.rings[0][2].y, 0);
}

class CityGmlNothing : public RootTest {
 protected:
  gis::CityGmlTextResult Convert(const std::string& gml) {
    MakeDir("gisdata/CityGML");
    MakeDir("scenery");
    Write("gisdata/CityGML/pusty.gml", gml);
    return gis::WriteCityGmlScenery((root_ / "gisdata/CityGML/pusty.gml").string(), {"PUWG1992", kFormsE0, kFormsN0}, {},
                                    work);
  }
  gis::RingWork work{30};
};

// A file that yields no building, no surface or no ring (an empty one included) is told as such
// and writes nothing: no scenery file, no options list.
TEST_F(CityGmlNothing, SaysWhatIsMissingAndWritesNothing) {
  const std::string path = (root_ / "gisdata/CityGML/pusty.gml").string();
  const std::string model = "<core:CityModel xmlns:core='http://www.opengis.net/citygml/2.0'>";
  const struct {
    std::string text, says;
  } cases[] = {
      {"", "Plik " + path + " jest pusty"},
      {"<?xml version='1.0'?>\n<!-- nic -->\n", "Plik " + path + " jest pusty"},
      {"<?xml version='1.0'?><kml><Document/></kml>", "W pliku " + path + " nie ma modelu CityGML (core:CityModel)"},
      {"<CityModel xmlns='http://example.com/other'><cityObjectMember/></CityModel>",
       "W pliku " + path + " nie ma modelu CityGML (core:CityModel)"},
      {model + "</core:CityModel>", "W pliku " + path + std::string(" nie ma budynków"_cp)},
      {model + "<core:cityObjectMember><bldg:Building><bldg:boundedBy><bldg:ClosureSurface/></bldg:boundedBy>"
               "</bldg:Building></core:cityObjectMember></core:CityModel>",
       "W pliku " + path + std::string(" nie ma powierzchni budynków LoD2"_cp)},
      {model + "<core:cityObjectMember><bldg:Building><bldg:boundedBy><bldg:RoofSurface><bldg:lod2MultiSurface>"
               "<gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id='K_1'><gml:exterior><gml:LinearRing>"
               "<gml:posList>1 2 3 4 5 6</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
               "</gml:surfaceMember></gml:MultiSurface></bldg:lod2MultiSurface></bldg:RoofSurface></bldg:boundedBy>"
               "</bldg:Building></core:cityObjectMember></core:CityModel>",
       "W pliku " + path + " nie ma obrysów powierzchni (gml:pos, gml:posList)"_cp.data()},
  };
  for (const auto& c : cases) {
    const gis::CityGmlTextResult r = Convert(c.text);
    EXPECT_FALSE(r.written) << c.text;
    EXPECT_EQ(r.caption, "Nic nie zapisano. " + c.says) << c.text;
    EXPECT_FALSE(Exists("scenery/pusty.scm")) << c.text;
    EXPECT_FALSE(Exists("scenery/bliskopusty.scm")) << c.text;
    EXPECT_FALSE(Exists("gisdata/CityGML/pusty.txt")) << c.text;
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "scenery"), fs::directory_iterator()), 0) << c.text;
  }
  // A file cut short is an error, as before.
  const std::string whole = testing_support::ReadFile(FormsFixture("budynek_citygml20.gml"));
  const gis::CityGmlTextResult cut = Convert(whole.substr(0, whole.size() - 40));
  EXPECT_FALSE(cut.read);
  EXPECT_GT(cut.failedAt, 0);
  EXPECT_FALSE(Exists("scenery/pusty.scm"));
  // The whole file converts: five surfaces, 27 triangles, no problem.
  const gis::CityGmlTextResult done = Convert(whole);
  EXPECT_TRUE(done.written) << done.caption;
  EXPECT_EQ(done.nodes, 5);
  EXPECT_EQ(done.caption, "Zapisano plik pusty.scm, problemy: 0");
  EXPECT_TRUE(Exists("scenery/pusty.scm"));
}

}  // namespace
