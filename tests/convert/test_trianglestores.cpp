// Triangles of a loaded scenery turned into wall, road and outline stores: small sceneries
// written by the tests, the stores and text files read back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/Trianglestores.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace {

using store::VsfRecord;
using testing_support::WriteFile;

// Builds one triangles node. The word "end" separates vertices and the last vertex goes without
// it, so a non-empty `extra` first closes the third vertex and then adds a fourth, which makes a
// node the converter does not take.
std::string Tri(const std::string& a, const std::string& b, const std::string& c,
                const std::string& texture = "mur", const std::string& extra = "") {
  std::string s = "node -1 0 none triangles " + texture + "\r\n" + a + " 0 1 0 0 0 end\r\n" + b +
                  " 0 1 0 0 0 end\r\n" + c + " 0 1 0 0 0";
  if (!extra.empty()) s += " end\r\n" + extra + " 0 1 0 0 0";
  return s + "\r\nendtri\r\n";
}

// Two stacked quads of a 4 m by 10 m road, the second layer `lift` metres above the first.
std::string StackedQuads(double x, double lift = 0.05) {
  auto p = [&](double px, double y, double z) {
    return std::to_string(x + px) + " " + std::to_string(y) + " " + std::to_string(z);
  };
  std::string s;
  // Each layer is two triangles sharing the diagonal from (0, 0) to (4, 10), so it has four
  // distinct corners and the two layers together have eight, the number a group needs to make a
  // record.
  for (double y : {0.0, lift}) {
    s += Tri(p(0, y, 0), p(0, y, 10), p(4, y, 10), "asfalt");
    s += Tri(p(0, y, 0), p(4, y, 10), p(4, y, 0), "asfalt");
  }
  return s;
}

class TriangleStoreTest : public convert_test::SceneryStoreTest {
 protected:
  void Load(const std::string& text) { SceneryStoreTest::Load(text, false); }
  // The saved store is read back only on success, so a test must check `saved` before it looks at
  // records through OfKind.
  convert::TriangleStoreResult Convert(convert::TriangleStore what) {
    convert::TriangleStoreResult r = convert::ConvertTriangles(*scenery_, what);
    if (r.saved) ReadSaved(r.fileName);
    return r;
  }
  // The format version the file was written with (loading brings it up to date).
  int FileVersion(const convert::TriangleStoreResult& r) {
    // Dropping eight characters removes the "vsfdata\" prefix, which leaves the bare file name to
    // join to the scratch folder. The version is the little-endian 16-bit word at bytes 8 and 9; a
    // file shorter than 12 bytes gives -1.
    const std::string bytes = testing_support::ReadFile(dir_ / "vsfdata" / r.fileName.substr(8));
    return bytes.size() < 12 ? -1 : int(uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8);
  }
  std::string Text(VsfRecord* r) { return NameText(r); }
};

// Each pair of bits compares one coordinate of B or C with A: 01 is lower, 10 higher, 11 level to
// within about 0.1, and 00 stands for a NaN. From the low end the pairs are z of B, z of C, y of
// B, y of C, x of B, x of C. The first case therefore reads 01 01 11 10 01 01 from the low end,
// which is 0x5B5.
TEST(WallCode, SixDifferencesMakeTheTwelveBits) {
  const struct {
    SymPoint a, b, c;
    int code;
  } cases[] = {
      {{0, 0, 0}, {-1, 0, -1}, {-1, 3, -1}, 0x5B5},  // B level with A, C above, both lower in x and z
      {{0, 0, 0}, {-1, 0, 0}, {-1, 3, -1}, 0x5B7},   // the same with B.z = A.z
      {{0, 0, 0}, {0, -3, 0}, {-1, 0, -1}, 0x7D7},   // A-C level, B straight below A
      {{0, 0, 0}, {0.05, 0.2, -0.2}, {0.2, -0.2, 0.05}, 0xB6D},  // near 0.1 each way
      {{0, 0, 0}, {std::nan(""), 0, 0}, {0, 0, 0}, 0xCFF},       // no number: no value
  };
  for (const auto& c : cases) EXPECT_EQ(convert::WallCode(c.a, c.b, c.c), c.code) << std::hex << c.code;
}

TEST_F(TriangleStoreTest, VerticalTrianglesBecomeWallsAndTheRestGoesToTheTextFile) {
  // The first and third nodes are upright and become walls. In the second, B is not straight under
  // C, the fourth lies flat, and the fifth has four vertices.
  Load(Tri("0 0 0", "-1 0 -1", "-1 3 -1") + Tri("10 0 0", "9 0 0", "9 3 -1") +
       Tri("20 0 0", "20 -3 0", "19 0 -1", "cegla") + Tri("30 0 0", "31 0 0", "30 0 1") +
       Tri("50 0 0", "49 0 -1", "49 3 -1", "mur", "48 0 0"));
  const convert::TriangleStoreResult r = Convert(convert::TriangleStore::Walls);
  ASSERT_TRUE(r.saved) << r.error;
  EXPECT_EQ(r.fileName, "vsfdata\\walls_1.VSF");
  EXPECT_EQ(FileVersion(r), 12);
  auto walls = OfKind(0x7901);
  ASSERT_EQ(walls.size(), 2u);
  // Scenery x changes sign and scenery z becomes store y, both times 8192: B at (-1, 0, -1) gives
  // x 8192 and y -8192. The second wall runs from A to C, the level pair of its triangle, so it
  // goes from -20 to -19.
  EXPECT_EQ(walls[0]->End1().x.Get(), 0);
  EXPECT_EQ(walls[0]->End2().x.Get(), 8192);
  EXPECT_EQ(walls[0]->End2().y.Get(), -8192);
  EXPECT_EQ(walls[1]->End1().x.Get(), -20 * 8192);
  EXPECT_EQ(walls[1]->End2().x.Get(), -19 * 8192);
  auto textures = OfKind(0x2179);
  ASSERT_EQ(textures.size(), 2u);
  EXPECT_EQ(Text(textures[0]), "mur");
  EXPECT_EQ(walls[0]->word84.Get(), bin_.IdOfAddress(textures[0]));
  // The length is that of the edge from A to C in thousandths: the differences 1, 3 and 1 give the
  // root of 11, about 3.317 m, stored as 3317.
  EXPECT_EQ(textures[0]->U32At(20), uint32_t(store::RoundToInt(std::sqrt(11.0) * 1000)));
  EXPECT_EQ(textures[0]->I32At(24), 0);
  const std::string text = testing_support::ReadFile(dir_ / "scenery" / "!walls.SCM");
  // A rejected node is preceded by a comment line with its wall code in hex. The file has to open
  // with the second node, as the first became a wall.
  EXPECT_EQ(text.find("//poziomy 5B7\r\nnode -1 0 none triangles mur\r\n10 0 0"), 0u) << text;
  EXPECT_NE(text.find("//poziomy EFB\r\n"), std::string::npos) << "the flat one";
  EXPECT_EQ(r.textNodes, 2) << "the four-vertex node is not taken";
}

TEST_F(TriangleStoreTest, WallsV2RunBetweenTheTwoLowVertices) {
  // The first triangle has its low edge from B to C, 2 m long, which gives the wall's ends and the
  // 2000 in its texture record. The second rises only 0.05 m and must give no wall.
  Load(Tri("0 3 0", "0 0 0", "2 0 0") + Tri("10 0 0", "12 0 0", "11 0.05 0"));
  const convert::TriangleStoreResult r = Convert(convert::TriangleStore::WallsV2);
  ASSERT_TRUE(r.saved) << r.error;
  auto walls = OfKind(0x7901);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(walls[0]->End1().x.Get(), 0);
  EXPECT_EQ(walls[0]->End2().x.Get(), -2 * 8192);
  ASSERT_EQ(OfKind(0x2179).size(), 1u);
  EXPECT_EQ(OfKind(0x2179)[0]->U32At(20), 2000u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "scenery" / "!walls.SCM"));
}

TEST_F(TriangleStoreTest, TwoStackedQuadsGiveOneRoadWithTheShortEdgeAsWidth) {
  // The leading node is a flat quad written as one node with four vertices. It must go to the text
  // file without disturbing the group that follows it.
  Load(
      "node -1 0 none triangles asfalt\r\n0 0 0 0 1 0 0 0 end\r\n1 0 0 0 1 0 0 0 end\r\n1 0 1 0 1 0 0 0 "
      "end\r\n"
      "0 0 1 0 1 0 0 0\r\nendtri\r\n" +
      StackedQuads(0));
  const convert::TriangleStoreResult r = Convert(convert::TriangleStore::Roads);
  ASSERT_TRUE(r.saved) << r.error;
  EXPECT_EQ(r.fileName, "vsfdata\\roads_1.VSF");
  EXPECT_EQ(FileVersion(r), 11);
  auto roads = OfKind(0x5F01);
  ASSERT_EQ(roads.size(), 1u);
  EXPECT_EQ(roads[0]->width1, 4000);
  EXPECT_EQ(roads[0]->width2, 4000);
  // The road runs along the middle of the 4 m side, so x is -2 m, and from the far end at 10 m
  // back to 0.
  EXPECT_EQ(roads[0]->End1().x.Get(), -2 * 8192);
  EXPECT_EQ(roads[0]->End1().y.Get(), 10 * 8192);
  EXPECT_EQ(roads[0]->End2().y.Get(), 0);
  // The road takes the height of the upper layer: 0.05 m is 409.6 store units before rounding.
  EXPECT_EQ(roads[0]->End1().z.Get(), store::RoundToInt(0.05 * 8192));
  auto textures = OfKind(0x205F);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(Text(textures[0]), "asfalt");
  EXPECT_EQ(textures[0]->U32At(20), 4000u);
  EXPECT_EQ(r.textNodes, 1) << "the four-vertex node";
  const std::string text = testing_support::ReadFile(dir_ / "scenery" / "!roads.SCM");
  EXPECT_EQ(text.find("node -1 0 none triangles asfalt\r\n0 0 0"), 0u);
}

TEST_F(TriangleStoreTest, OutlinedObjectFromTheGroupWithItsFileRecord) {
  Load(StackedQuads(0));
  const convert::TriangleStoreResult r = Convert(convert::TriangleStore::Outlines);
  ASSERT_TRUE(r.saved) << r.error;
  EXPECT_EQ(r.fileName, "vsfdata\\0xA100_1.VSF");
  auto objects = OfKind(0xA100);
  ASSERT_EQ(objects.size(), 1u);
  VsfRecord* o = objects[0];
  auto files = OfKind(0x20A1);
  ASSERT_EQ(files.size(), 1u);
  // Only the last eight characters are compared, so whatever path stands before the file name does
  // not matter here.
  EXPECT_EQ(Text(files[0]).substr(Text(files[0]).size() - 8), "farm.inc");
  EXPECT_EQ(files[0]->U16At(50) >> 12, 5);
  EXPECT_EQ(o->word84.Get(), bin_.IdOfAddress(files[0]));
  ASSERT_EQ(OfKind(0x21A1).size(), 1u);
  EXPECT_EQ(OfKind(0x21A1)[0]->U32At(20), 1000u);
  // The outline's corners follow the quad round: P1 at (0, 10), P2 at (4, 10), P3 at (4, 0), with
  // x negated in the store. The floats at 100 and 104 are its two side lengths in metres.
  EXPECT_EQ(o->End2().y.Get(), 10 * 8192);      // P1
  EXPECT_EQ(o->Control2().x.Get(), -4 * 8192);  // P2
  EXPECT_EQ(o->I32At(92), -4 * 8192);           // P3
  EXPECT_FLOAT_EQ(o->F32At(100), 4.0f);
  EXPECT_FLOAT_EQ(o->F32At(104), 10.0f);
  EXPECT_NEAR(o->angle.Get(), std::numbers::pi / 2, 1e-6);  // P0 to P1 runs north
}

TEST_F(TriangleStoreTest, GoingBackToTheRestartMarkEndsAndWritesTheNodesBetween) {
  // A road, then a lone pair that starts the mark, then a lone triangle: the pair goes to the
  // text file, the lone triangle starts a group of its own, which never makes a record and so
  // goes there too.
  Load(StackedQuads(0) + Tri("100 0 0", "100 0 5", "105 0 5", "asfalt") +
       Tri("100 0 0", "105 0 5", "105 0 0", "asfalt") + Tri("200 0 0", "200 0 5", "205 0 5", "asfalt") +
       StackedQuads(300) + StackedQuads(300));
  const convert::TriangleStoreResult r = Convert(convert::TriangleStore::Roads);
  ASSERT_TRUE(r.saved) << r.error;
  // The last two roads have identical coordinates, and the three roads loaded give two records.
  EXPECT_EQ(OfKind(0x5F01).size(), 2u);
  const std::string text = testing_support::ReadFile(dir_ / "scenery" / "!roads.SCM");
  // The line break in front ties the match to the start of a vertex line, so the digits cannot be
  // found inside a longer number.
  EXPECT_NE(text.find("\r\n100 0 0 "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n200 0 0 "), std::string::npos) << text;
  // The pair counts as two nodes and the lone triangle as one.
  EXPECT_EQ(r.textNodes, 3);
}

// Triangles of a group that never reaches eight points are not taken: they go to the text file,
// also when the group is the last one; a triangle lying over a group of six or seven points
// keeps the group.
TEST_F(TriangleStoreTest, GroupsThatMakeNoRecordGoToTheTextFile) {
  struct Case {
    const char* what;
    std::string scenery;
    size_t records;
    int textNodes;
  };
  const std::string quad = Tri("0 0 0", "0 0 10", "4 0 10", "asfalt") + Tri("0 0 0", "4 0 10", "4 0 0", "asfalt");
  // Distinct corners decide the outcome: the quad has 4, this triangle brings 3 more for 7, and
  // layer2 adds just (4, 0.05, 0) to reach 8.
  const std::string layer1 = Tri("0 0.05 0", "0 0.05 10", "4 0.05 10", "asfalt");
  const std::string layer2 = Tri("0 0.05 0", "4 0.05 10", "4 0.05 0", "asfalt");
  const std::string over = Tri("0 0.5 0", "0 0.5 10", "4 0.5 10", "asfalt");
  const Case cases[] = {
      {"a quad and one layer triangle at the end", quad + layer1, 0, 3},
      {"a lone triangle before a road", Tri("50 0 0", "50 0 5", "55 0 5", "asfalt") + StackedQuads(0), 1, 1},
      {"a triangle over seven points", quad + layer1 + over + layer2, 1, 0},
  };
  for (const Case& c : cases) {
    // Roads and outlines must group the triangles alike; both write their leftovers to !roads.SCM,
    // so the same text check serves for the two.
    for (auto what : {convert::TriangleStore::Roads, convert::TriangleStore::Outlines}) {
      Load(c.scenery);
      const convert::TriangleStoreResult r = Convert(what);
      ASSERT_TRUE(r.saved) << r.error;
      EXPECT_EQ(OfKind(what == convert::TriangleStore::Roads ? 0x5F01 : 0xA100).size(), c.records) << c.what;
      EXPECT_EQ(r.textNodes, c.textNodes) << c.what;
      const std::string text = testing_support::ReadFile(dir_ / "scenery" / "!roads.SCM");
      size_t nodesInText = 0;
      // Every node closes with one "endtri", so counting the word checks the reported number
      // against what was really written.
      for (size_t at = text.find("endtri"); at != std::string::npos; at = text.find("endtri", at + 1)) ++nodesInText;
      EXPECT_EQ(nodesInText, size_t(c.textNodes)) << c.what;
    }
  }
}

TEST_F(TriangleStoreTest, FilesThatCannotBeWrittenAreReported) {
  Load(StackedQuads(0));
  WriteFile(dir_ / "vsfdata", "a file where the folder should be");
  // A folder holding an entry takes the text file's name, so that write fails as well and both
  // error strings get filled.
  std::filesystem::create_directories(dir_ / "scenery" / "!roads.SCM" / "x");
  const convert::TriangleStoreResult r = convert::ConvertTriangles(*scenery_, convert::TriangleStore::Roads);
  EXPECT_FALSE(r.saved);
  EXPECT_FALSE(r.error.empty());
  EXPECT_FALSE(r.textError.empty());
  const std::string message = convert::TrianglesForLauncher(*scenery_, 2);
  EXPECT_NE(message.find("!roads.SCM"), std::string::npos) << message;
}

// Written, the launcher's message names the store and the text file with their counts.
TEST_F(TriangleStoreTest, TheLaunchersMessageNamesTheFilesWritten) {
  Load(StackedQuads(0));
  const std::string message = convert::TrianglesForLauncher(*scenery_, 2);
  // Searching backwards from position 0 tests for a prefix. All four triangles go into the road,
  // yet the text file must still be reported as written.
  EXPECT_EQ(message.rfind("Zapisano vsfdata\\roads", 0), 0u) << message;
  EXPECT_NE(message.find("Zapisano scenery\\!roads.SCM"), std::string::npos) << message;
  EXPECT_EQ(message.find("Nie "), std::string::npos) << message;
}

TEST_F(TriangleStoreTest, DamagedNodesGiveRecordsOrTextLinesWithoutNaN) {
  std::string text = Tri("nan 0 0", "1e300 0 0", "0 inf 0") +
                     Tri("1 1 1", "1 1 1", "1 1 1", std::string(300, 'm')) +
                     "node -1 0 none triangles mur\r\nendtri\r\n";
  std::string many = "node -1 0 none triangles mur\r\n";
  // One node with 100001 vertices tests size; the nodes above it bring NaN, infinity, huge
  // numbers, three equal points, a 300-character texture name and no vertices at all.
  for (int i = 0; i < 100000; ++i)
    many += std::to_string(i % 7) + " 0 " + std::to_string(i / 7) + " 0 1 0 0 0 end\r\n";
  text += many + "0 0 0 0 1 0 0 0\r\nendtri\r\n";
  for (int k = 0; k < 3; ++k) text += StackedQuads(50.0 * k);
  Load(text);
  for (auto what : {convert::TriangleStore::Walls, convert::TriangleStore::WallsV2,
                    convert::TriangleStore::Roads, convert::TriangleStore::Outlines}) {
    const convert::TriangleStoreResult r = Convert(what);
    ASSERT_TRUE(r.saved) << r.error;
    // Only the Outlines pass produces these records, so for the other kinds this loop has nothing
    // to check.
    for (VsfRecord* o : OfKind(0xA100)) EXPECT_TRUE(std::isfinite(o->F32At(100)));
  }
  // This reads the store left by the last pass, so Outlines must stay last in the list. The three
  // records are the roads at 0, 50 and 100.
  EXPECT_EQ(OfKind(0xA100).size(), 3u);
}

}  // namespace
