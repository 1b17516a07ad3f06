// The terrain triangle tools of "Pliki wg typu": files by texture and by cell, mapping, heights,
// normals, the shrink by the origin and the include texture list.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>

#include "ViewerTestSupport.h"
#include "scenery/Symfile.h"
#include "scenery/Symtriangles.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Tritools.h"

namespace {

// Two textures: two grass triangles sharing the edge (0,0,0)-(10,0,10), one raised at a corner; a
// vertical wall of trawa.tga; an asphalt patch with vertices at x 11.9 and 12.
std::string TriFixture(const std::string& origin = "500 250") {
  return "//$g PUWG1992 " + origin +
         "\r\n"
         "node -1 0 a triangles trawa.TGA\r\n"
         "0 0 0 0 1 0 0 0 end\r\n10 0 10 0 1 0 0 0 end\r\n10 0 0 0 1 0 0 0\r\nendtri\r\n"
         "node -1 0 b triangles trawa.TGA\r\n"
         "0 0 0 0 1 0 0 0 end\r\n0 5 10 0 1 0 0 0 end\r\n10 0 10 0 1 0 0 0\r\nendtri\r\n"
         "node -1 0 w triangles trawa.tga\r\n"
         "20 0 20 0 1 0 0 0 end\r\n20 3 20 0 1 0 0 0 end\r\n20 0 24 0 1 0 0 0\r\nendtri\r\n"
         "node -1 0 o triangles asfalt\r\n"
         "11.9 0.05 1 0 1 0 0 0 end\r\n12 0.2 1 0 1 0 0 0 end\r\n11.9 0 -11.9 0 1 0 0 0\r\nendtri\r\n";
}

class TriTools : public SceneryFixture {
 protected:
  // A further load in one test: the working folder given back first, the old scenery gone.
  SymScenery& Reload(const std::string& text) {
    if (scenery) {
      CurrentScenery = scenery.get();
      scenery->Clear();
      scenery.reset();
    }
    wd.reset();
    return Load(text);
  }
  SymTriangles& Node(int i) {
    const SymList* list = scenery->List(symtype::Triangles);
    return *dynamic_cast<SymTriangles*>(list->ObjectAt(i));
  }
  std::string Saved(const std::string& name) { return testing_support::ReadFile(dir / "scenery" / name); }
  // How many triangle entries a written file gives when loaded as a scenery of its own.
  int TrianglesIn(const std::string& name) {
    SymScenery other(nullptr, "scenery\\" + name);
    SymScenery* keep = CurrentScenery;
    CurrentScenery = &other;
    other.Load(true);
    const SymList* list = other.List(symtype::Triangles);
    const int n = list ? list->Count() : -1;
    other.Clear();
    CurrentScenery = keep;
    return n;
  }
};

TEST(TriToolsNames, TextureAndCellCodeReachFileNamesOnlyWhenSafe) {
  EXPECT_EQ(viewer::TextureOfListLine("trawa.TGA=1"), "trawa");
  EXPECT_EQ(viewer::TextureOfListLine("trawa.tga"), "trawa.tga");
  EXPECT_EQ(viewer::TextureOfListLine("textures\\pkp/trawa.TGA=3"), "trawa");
  for (const char* bad : {"", "..", "a..b", "c:x", "a\\b", "a/b", "a|b"}) EXPECT_FALSE(viewer::SafeTextureName(bad)) << bad;
  EXPECT_TRUE(viewer::SafeTextureName("trawa.tga"));
  for (const char* bad : {"", "M1D", "../x", "MYDAB", "M D"}) EXPECT_FALSE(viewer::SafeCellCode(bad)) << bad;
  EXPECT_TRUE(viewer::SafeCellCode("MYD"));
  EXPECT_TRUE(viewer::SafeCellCode("myd"));
}

TEST_F(TriTools, TextureFilesHoldTheMatchingEntriesAndLoad) {
  Load(TriFixture());
  const std::string t = viewer::TextureOfListLine("trawa.TGA=1");
  std::string error;
  ASSERT_TRUE(viewer::SaveTrianglesByTexture(*scenery, t, false, false, &error)) << error;
  ASSERT_TRUE(viewer::SaveTrianglesByTexture(*scenery, t, true, false, &error)) << error;
  EXPECT_EQ(TrianglesIn("trawa.SCM"), 3);  // trawa.tga contains "trawa" too
  EXPECT_EQ(TrianglesIn("!trawa.SCM"), 1);
  EXPECT_NE(Saved("trawa.SCM").find("0 5 10 0 1 0 0 0 end\r\n"), std::string::npos);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Node(i).IsModified());
  // An existing file is not replaced unasked; names leaving the folder are refused.
  EXPECT_FALSE(viewer::SaveTrianglesByTexture(*scenery, t, false, false, &error));
  EXPECT_FALSE(viewer::SaveTrianglesByTexture(*scenery, "..\\..\\x", false, true, &error));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.SCM"));
}

TEST_F(TriTools, CellSplitCountsSquaresFromAnOriginInKilometresOrMetres) {
  store::CellFile cells;
  cells.SetCodeAt(499, 250, "MYD");  // the grass triangles: mean x > 0 lies west of the origin
  for (const char* origin : {"500 250", "500000 250000", "500400.5 250900"}) {
    SCOPED_TRACE(origin);
    Reload(TriFixture(origin));
    std::string error;
    ASSERT_TRUE(viewer::SplitTrianglesByCell(*scenery, cells, "MYD", true, &error)) << error;
    const std::string in = Saved("tri-MYD.SCM");
    EXPECT_EQ(in.rfind(std::string("//$g PUWG1992 ") + origin + "\r\n\r\nnode -1 0 a", 0), 0u) << in;
    EXPECT_EQ(TrianglesIn("tri-MYD.SCM"), 3);
    EXPECT_EQ(TrianglesIn("!tri-MYD.SCM"), 1);
  }
  Reload(TriFixture());
  std::string error;
  EXPECT_FALSE(viewer::SplitTrianglesByCell(*scenery, cells, "..", true, &error));
  // A code the map does not hold puts everything outside.
  ASSERT_TRUE(viewer::SplitTrianglesByCell(*scenery, cells, "QQQ", true, &error)) << error;
  EXPECT_EQ(TrianglesIn("!tri-QQQ.SCM"), 4);
}

TEST_F(TriTools, RemapRepeatsThePatternAndNormalises) {
  struct Case {
    double period, modulo;
    double u1, v1;  // vertex 1 (10, 0, 10) of entry a
  };
  // The mean of a is (6.67, 3.33): with k = 1/5 it snaps to (5, 5); with k = 0 it is (0, 0).
  for (const Case& c : {Case{0, 0, -2, 2}, Case{5, 0, -2, 2}, Case{5, 1, -1, 1}, Case{5, 0.5, -1, 1}, Case{10, 0, -1, 1}}) {
    SCOPED_TRACE(c.period);
    SCOPED_TRACE(c.modulo);
    Reload(TriFixture());
    EXPECT_EQ(viewer::RemapTriangleTexture(*scenery, "trawa", c.period, c.modulo), 3);
    const SymVertex v = Node(0).vertices[1];
    EXPECT_NEAR(v.u, c.u1, 1e-12);
    EXPECT_NEAR(v.v, c.v1, 1e-12);
    EXPECT_TRUE(Node(0).IsModified());
    EXPECT_FALSE(Node(3).IsModified());
  }
}

TEST_F(TriTools, HeightsScaleAboveTenCentimetresOnly) {
  Load(TriFixture());
  EXPECT_EQ(viewer::ScaleTriangleHeights(*scenery, "asfalt", 0.5, false), 1);
  EXPECT_DOUBLE_EQ(Node(3).vertices[0].y, 0.05);
  EXPECT_DOUBLE_EQ(Node(3).vertices[1].y, 0.1);
  EXPECT_EQ(viewer::ScaleTriangleHeights(*scenery, "asfalt", std::nan(""), false), 0);
  // Only the group's entries when asked.
  EXPECT_EQ(viewer::ScaleTriangleHeights(*scenery, "trawa", 2, true), 0);
  Node(1).flags |= symflag::Moved;
  EXPECT_EQ(viewer::ScaleTriangleHeights(*scenery, "trawa", 2, true), 1);
  EXPECT_DOUBLE_EQ(Node(1).vertices[1].y, 10);
  EXPECT_DOUBLE_EQ(Node(2).vertices[1].y, 3);
}

TEST_F(TriTools, NormalsAreSharedAtSharedVerticesAndSavedWithTheRestAsItWas) {
  Load(TriFixture() +
       "node -1 0 s triangles stok\r\n"
       "0 0 100 0 1 0 0 0 end\r\n0 0 110 0 1 0 0 0 end\r\n10 -0.015 100 0 1 0 0 0\r\nendtri\r\n"
       "node -1 0 t triangles stok\r\n"
       "0 0 200 0 1 0 0 0 end\r\n0 0 210 0 1 0 0 0 end\r\n10 -0.04 200 0 1 0 0 0 end\r\n5 5 5 0 1 0 0 0\r\nendtri\r\n");
  EXPECT_EQ(viewer::SmoothTriangleNormals(*scenery, "trawa", false), 3);
  auto normal = [&](int node, int vertex) { return Node(node).vertices[size_t(vertex)].Normal(); };
  // (0,0,0) and (10,0,10) are shared by a and b: one normal; b's own corner keeps b's face.
  EXPECT_EQ(normal(0, 0), normal(1, 0));
  EXPECT_EQ(normal(0, 1), normal(1, 2));
  EXPECT_NE(normal(1, 1), normal(0, 0));
  EXPECT_DOUBLE_EQ(normal(0, 2).y, 1);
  // The wall faces +x.
  EXPECT_EQ(normal(2, 0), (SymPoint{1, 0, 0}));
  // A slope of 0.0015 has its x put to 0; one of 0.004 keeps it. The fourth vertex of t adds nothing.
  EXPECT_EQ(viewer::SmoothTriangleNormals(*scenery, "stok", false), 2);
  EXPECT_EQ(normal(4, 0), (SymPoint{0, 1, 0}));
  EXPECT_DOUBLE_EQ(normal(5, 0).x, 0.004);
  EXPECT_EQ(normal(5, 3), (SymPoint{0, 0, 0}));
  EXPECT_FALSE(Node(3).IsModified());

  std::string error;
  ASSERT_TRUE(SaveFileItems(*scenery, &error)) << error;
  const std::string text = Saved("test.scn");
  EXPECT_NE(text.find("node -1 0 o triangles asfalt\r\n11.9 0.05 1 0 1 0 0 0 end\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find('\n', text.find("node -1 0 a")) - 1, text.find('\r', text.find("node -1 0 a")));
  Reload(text);
  EXPECT_EQ(normal(1, 0), normal(0, 0));
  EXPECT_DOUBLE_EQ(normal(2, 0).x, 1);
}

TEST_F(TriTools, LargeEntriesAreSmoothedWithoutALimitOrAHang) {
  Load(TriFixture());
  SymTriangles& big = Node(3);
  big.vertices.clear();
  // 100 000 vertices in one entry, a strip of triangles along x: beyond 4096 vertices per entry.
  for (int i = 0; i < 100000; ++i) {
    SymVertex v;
    const int t = i / 3, k = i % 3;
    v.x = (t + (k == 1 ? 1 : 0)) * 1.0;
    v.z = k == 2 ? 1 : 0;
    big.vertices.push_back(v);
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(viewer::SmoothTriangleNormals(*scenery, "asfalt", false), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // Vertex 4099 (triangle 1366, its second corner) shares x 1367 with triangle 1367's first.
  EXPECT_EQ(big.vertices[4099].Normal(), big.vertices[4101].Normal());
  EXPECT_DOUBLE_EQ(std::fabs(big.vertices[4099].ny), 1);
  // The left-over vertex adds no face but takes the normal of the position it stands on.
  EXPECT_EQ(big.vertices[99999].Normal(), big.vertices[99997].Normal());
}

// An entry emptied or left with two vertices goes through every tool: a defined result, no NaN.
TEST_F(TriTools, EmptyAndShortEntriesGiveDefinedResults) {
  Load(TriFixture());
  Node(0).vertices.clear();
  SymVertex v = Node(1).vertices[0];
  Node(1).vertices.clear();
  Node(1).vertices.push_back(v);
  Node(1).vertices.push_back(v);
  store::CellFile cells;
  std::string error;
  EXPECT_TRUE(viewer::SplitTrianglesByCell(*scenery, cells, "MYD", true, &error)) << error;
  viewer::RemapTriangleTexture(*scenery, "trawa", 5, 1);
  viewer::ScaleTriangleHeights(*scenery, "trawa", -1, false);
  viewer::SmoothTriangleNormals(*scenery, "trawa", false);
  viewer::ShrinkNearOrigin(*scenery);
  for (int i = 0; i < 4; ++i)
    for (size_t k = 0; k < Node(i).vertices.size(); ++k) {
      const SymVertex w = Node(i).vertices[k];
      for (double d : {w.x, w.y, w.z, w.nx, w.ny, w.nz, w.u, w.v}) EXPECT_TRUE(std::isfinite(d));
    }
  EXPECT_EQ(Node(1).vertices[0].Normal(), (SymPoint{0, 0, 0}));
  double value = 0;
  for (const char* junk : {"abc", "", "1,5,5", "nan", "inf"}) EXPECT_FALSE(viewer::EditNumber(junk, value)) << junk;
  EXPECT_TRUE(viewer::EditNumber("-1", value));
  EXPECT_TRUE(viewer::EditNumber("0,5", value));
  EXPECT_DOUBLE_EQ(value, 0.5);
}

TEST_F(TriTools, ShrinkTakesXBelowTwelveOnly) {
  Load(TriFixture());
  EXPECT_EQ(viewer::ShrinkNearOrigin(*scenery), 4);
  EXPECT_DOUBLE_EQ(Node(3).vertices[0].x, 11.9 * 0.7619047619047619);
  EXPECT_DOUBLE_EQ(Node(3).vertices[0].z, 1 * 0.7619047619047619);
  EXPECT_DOUBLE_EQ(Node(3).vertices[1].x, 12);
  EXPECT_DOUBLE_EQ(Node(3).vertices[2].z, -11.9 * 0.7619047619047619);
  EXPECT_DOUBLE_EQ(Node(2).vertices[0].x, 20);
}

TEST_F(TriTools, IncludeTextureListNamesTexturedIncludes) {
  Load(TriFixture() +
       "include sk1.inc trawa2 1 2 3 end\r\n"
       "include sk1.inc none 1 2 3 end\r\n"
       "include sk1.inc x 1 2 end\r\n");
  const std::string text = viewer::IncludeTextureText(*scenery);
  EXPECT_EQ(text.find("none"), std::string::npos) << text;
  EXPECT_EQ(text.find("=x"), std::string::npos) << text;
  std::string error;
  EXPECT_TRUE(viewer::IncludeTextureList(*scenery, &error)) << error;
  EXPECT_EQ(testing_support::ReadFile(dir / "inctex.txt"), text);
}

}  // namespace

namespace {

// The sample's tekstury.scn with the sample's cell map: the whole scenery lies in the cell PRZ.
TEST_F(TriTools, SampleTexturesLieInTheirCell) {
  const auto sample = testing_support::SourceDir() / "sample";
  std::filesystem::create_directories(dir / "gisdata");
  std::filesystem::copy_file(sample / "gisdata" / "PUWG1992.DEF", dir / "gisdata" / "PUWG1992.DEF");
  Load(testing_support::ReadFile(sample / "scenery" / "tekstury.scn"));
  const std::string keepFolder = GisDataFolder;
  store::CellFile* keepMap = store::CurrentCellFile;
  GisDataFolder = "gisdata\\";
  store::CurrentCellFile = nullptr;
  store::CellFile& cells = viewer::CellMapFor(*scenery);
  ASSERT_TRUE(cells.Loaded());
  EXPECT_EQ(cells.CodeAt(500, 300), "PRZ");
  std::string error;
  EXPECT_TRUE(viewer::SplitTrianglesByCell(*scenery, cells, "PRZ", false, &error)) << error;
  delete store::CurrentCellFile;
  store::CurrentCellFile = keepMap;
  GisDataFolder = keepFolder;
  EXPECT_EQ(TrianglesIn("tri-PRZ.SCM"), 4);
  EXPECT_EQ(TrianglesIn("!tri-PRZ.SCM"), 0);
  ASSERT_TRUE(viewer::SaveTrianglesByTexture(*scenery, viewer::TextureOfListLine("trawa.TGA=1"), false, false, &error));
  EXPECT_EQ(TrianglesIn("trawa.SCM"), 2);
}

}  // namespace
