// "Generuj teren": NMT-100 grids into w.ini and teren2.scm. Squares cut by their outlier corner,
// the first of equal keys counting, 0 m and missing corners, damaged lines, files that cannot be
// replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gis/Nmtterrain.h"
#include "platform/Numbers.h"
#include "store/Binpoint.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

constexpr double kOriginEast = 636000, kOriginNorth = 485000;

// A grid line in the fixed columns: east, north and height, each nine characters wide.
std::string GridLine(double east, double north, double height) {
  auto column = [](double v) {
    std::string t = plat::FormatFloat("0.00", v);
    return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t;
  };
  return column(east) + " " + column(north) + " " + column(height) + "\r\n";
}

// Grid point (i, j) of a grid whose south-west point lies 12.5 m east of the origin.
std::string At(int i, int j, double height) {
  return GridLine(kOriginEast + 12.5 + 100 * i, kOriginNorth + 100 * j, height);
}

// The shapes written, in order, told by the tail of each node's last vertex.
std::vector<std::string> Shapes(const std::string& text) {
  std::vector<std::string> out;
  const struct {
    const char *tail, *shape;
  } kinds[] = {{" 0 1 0 -1 3 endtri\r\n", "T1"},
               {" 0 1 0 1 1 endtri\r\n", "T2"},
               {" 0 1 0 1 3 endtri\r\n", "T3"},
               {" 0 1 0 3 1 endtri\r\n", "T4"}};
  for (size_t at = text.find("endtri"); at != std::string::npos; at = text.find("endtri", at + 1)) {
    const size_t start = text.rfind('\n', at) + 1;
    const std::string line = text.substr(start, text.find('\n', at) + 1 - start);
    for (const auto& k : kinds)
      if (line.size() >= std::string(k.tail).size() && line.ends_with(k.tail)) out.push_back(k.shape);
  }
  return out;
}

class NmtTerrain : public ::testing::Test {
 protected:
  gis::NmtTerrainResult Run(const std::string& grid) {
    WriteFile(dir / "grid.txt", grid);
    return gis::WriteNmtTerrain(dir / "grid.txt", kOriginEast, kOriginNorth, dir / "w.ini", dir / "teren2.scm");
  }
  std::string Terrain() const { return ReadFile(dir / "teren2.scm"); }
  testing_support::ScratchDir dir;
};

}  // namespace

// A 3 x 3 grid: four squares, each cut along the diagonal its outlier decides, every byte as the
// simulator reads it (the second tail of each shape with its blank before the line end).
TEST_F(NmtTerrain, GoldenThreeByThree) {
  const gis::NmtTerrainResult r = Run(At(0, 0, 100) + At(1, 0, 100) + At(2, 0, 100) +  //
                                      At(0, 1, 100) + At(1, 1, 104) + At(2, 1, 100) +  //
                                      At(0, 2, 100) + At(1, 2, 100) + At(2, 2, 100.25));
  ASSERT_TRUE(r.written) << r.error;
  EXPECT_EQ(r.points, 9);
  EXPECT_EQ(r.triangles, 8);
  EXPECT_EQ(ReadFile(dir / "w.ini"),
            "102400_0=819200\r\n921600_0=819200\r\n1740800_0=819200\r\n"
            "102400_819200=819200\r\n921600_819200=851968\r\n1740800_819200=819200\r\n"
            "102400_1638400=819200\r\n921600_1638400=819200\r\n1740800_1638400=821248\r\n");
  const char* node = "node -1 0 none triangles grassgreen1\r\n";
  const std::string golden =
      // (0, 0): 100 100 100 104, the outlier NE: P-E-NE and N-P-NE.
      std::string(node) + "-12.5 100 0 0 1 0 -3 -1 end\r\n" + "-112.5 100 0 0 1 0 1 -1 end \r\n" +
      "-112.5 104 100 0 1 0 1 3 endtri\r\n" + node + "-12.5 100 100 0 1 0 -1 1 end\r\n" +
      "-12.5 100 0 0 1 0 -1 -3 end \r\n" + "-112.5 104 100 0 1 0 3 1 endtri\r\n" + "\r\n" +
      // (1, 0): 100 100 104 100, the outlier N: P-E-N and N-E-NE.
      node + "-112.5 100 0 0 1 0 -3 -1 end\r\n" + "-212.5 100 0 0 1 0 3 -1 end \r\n" +
      "-112.5 104 100 0 1 0 -1 3 endtri\r\n" + node + "-112.5 104 100 0 1 0 -3 1 end\r\n" +
      "-212.5 100 0 0 1 0 1 -3 end \r\n" + "-212.5 100 100 0 1 0 1 1 endtri\r\n" + "\r\n" +
      // (0, 1): 100 104 100 100, the outlier E.
      node + "-12.5 100 100 0 1 0 -3 -1 end\r\n" + "-112.5 104 100 0 1 0 1 -1 end \r\n" +
      "-112.5 100 200 0 1 0 1 3 endtri\r\n" + node + "-12.5 100 200 0 1 0 -1 1 end\r\n" +
      "-12.5 100 100 0 1 0 -1 -3 end \r\n" + "-112.5 100 200 0 1 0 3 1 endtri\r\n" + "\r\n" +
      // (1, 1): 104 100 100 100.25, the outlier P.
      node + "-112.5 104 100 0 1 0 -3 -1 end\r\n" + "-212.5 100 100 0 1 0 3 -1 end \r\n" +
      "-112.5 100 200 0 1 0 -1 3 endtri\r\n" + node + "-112.5 100 200 0 1 0 -3 1 end\r\n" +
      "-212.5 100 100 0 1 0 1 -3 end \r\n" + "-212.5 100.25 200 0 1 0 1 1 endtri\r\n" + "\r\n";
  EXPECT_EQ(Terrain(), golden);
  // Each vertex is the store's point text of its point.
  EXPECT_EQ(store::FormatPointOffsetText(store::MakePoint(921600, 1638400, 821248), nullptr), "-112.5 100.25 200");
}

// One square of four corners (P, E, N, NE): the shapes its heights give.
TEST_F(NmtTerrain, SquareShapesByOutlierAndMissingCorners) {
  const struct {
    double p, e, n, ne;
    std::vector<std::string> shapes;
  } rows[] = {
      {100, 100, 100, 104, {"T3", "T4"}},  // NE farthest from the mean: cut along P-NE
      {100, 100, 100, 100, {"T1", "T2"}},  // all equal: P stays the outlier, cut along E-N
      {104, 100, 100, 100, {"T1", "T2"}},
      {100, 104, 100, 100, {"T3", "T4"}},
      {100, 100, 104, 100, {"T1", "T2"}},
      {100, 0, 100, 100, {"T4"}},          // E at 0 m is missing: only N-P-NE stands
      {100, 100, 0, 100, {}},              // N missing and the outlier: neither T1 nor T2
      {100, 100, 100, 0, {}},              // NE missing and the outlier: neither T3 nor T4
      {0, 100, 100, 100, {"T1", "T2"}},    // P's own height is not asked for
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.p) + " " + std::to_string(row.e) + " " + std::to_string(row.n) + " " +
                 std::to_string(row.ne));
    const gis::NmtTerrainResult r = Run(At(0, 0, row.p) + At(1, 0, row.e) + At(0, 1, row.n) + At(1, 1, row.ne));
    ASSERT_TRUE(r.written) << r.error;
    EXPECT_EQ(Shapes(Terrain()), row.shapes);
    // The border points (E, N, NE) have no square of their own.
    EXPECT_EQ(r.triangles, int64_t(row.shapes.size()));
    EXPECT_EQ(Terrain().empty(), row.shapes.empty());
  }
  // A lone point writes nothing, but its index line.
  const gis::NmtTerrainResult lone = Run(At(0, 0, 100));
  ASSERT_TRUE(lone.written);
  EXPECT_EQ(Terrain(), "");
  EXPECT_EQ(ReadFile(dir / "w.ini"), "102400_0=819200\r\n");
}

// Damaged grids: a key twice (the first counts, both stay in the index), a gap, "nan", lines too
// short, too long or beyond 32-bit store units (skipped), blank lines.
TEST_F(NmtTerrain, DamagedGridsGiveDefinedResults) {
  const std::string grid = At(0, 0, 100) + At(1, 0, 100) + At(0, 1, 100) + At(1, 1, 100) +
                           At(1, 0, 104) +  // a second E: the first one's height counts
                           "\r\n   \r\n636000.00 485000\r\n" + std::string(5000, '7') + "\r\n" +
                           GridLine(936000, 485000, 100) +  // 300 km east: beyond 32-bit units
                           At(5, 5, 100) + At(6, 5, 100) + At(6, 6, 100) +  // a gap: no N of (5, 5)
                           GridLine(kOriginEast + 12.5 + 800, kOriginNorth + 800, 0).replace(20, 9, "      nan") +
                           At(9, 8, 100) + At(8, 9, 100) + At(9, 9, 100);  // (8, 8) is "nan"
  const gis::NmtTerrainResult r = Run(grid);
  ASSERT_TRUE(r.written) << r.error;
  EXPECT_EQ(r.skipped, 3);  // the short line, the long one and the far point
  EXPECT_EQ(r.points, 12);
  const std::string index = ReadFile(dir / "w.ini");
  EXPECT_NE(index.find("921600_0=819200\r\n"), std::string::npos);
  EXPECT_NE(index.find("921600_0=851968\r\n"), std::string::npos);
  // (0, 0) as four equal corners; (5, 5) lacks N: its E-NE side alone has no shape of T1 or T2,
  // and with the outlier P nothing of T3 and T4 is asked; (8, 8) at "nan" reads as 0 m and still
  // stands on its three neighbours.
  EXPECT_EQ(Shapes(Terrain()), (std::vector<std::string>{"T1", "T2", "T1", "T2"}));
  EXPECT_NE(Terrain().find("-112.5 100 0 0 1 0 3 -1 end \r\n"), std::string::npos);
  EXPECT_EQ(Terrain().find("-112.5 104 0"), std::string::npos);
}

// Files that cannot be written are told; the old terrain text and index stay as they were.
TEST_F(NmtTerrain, UnwritableFilesAreToldAndKept) {
  const std::string grid = At(0, 0, 100) + At(1, 0, 100) + At(0, 1, 100) + At(1, 1, 100);
  WriteFile(dir / "teren2.scm", "old terrain");
  WriteFile(dir / "w.ini", "old index");
  ::chmod((dir / "teren2.scm").c_str(), 0444);
  gis::NmtTerrainResult r = Run(grid);
  EXPECT_FALSE(r.written);
  EXPECT_NE(r.error.find("teren2.scm"), std::string::npos) << r.error;
  EXPECT_EQ(Terrain(), "old terrain");
  EXPECT_EQ(ReadFile(dir / "w.ini"), "old index");
  ::chmod((dir / "teren2.scm").c_str(), 0644);

  // A grid that cannot be read.
  r = gis::WriteNmtTerrain(dir / "none.txt", kOriginEast, kOriginNorth, dir / "w.ini", dir / "teren2.scm");
  EXPECT_FALSE(r.opened);
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(Terrain(), "old terrain");

  // A folder that is not there.
  WriteFile(dir / "grid.txt", grid);
  r = gis::WriteNmtTerrain(dir / "grid.txt", kOriginEast, kOriginNorth, dir / "no" / "w.ini", dir / "no" / "t.scm");
  EXPECT_FALSE(r.written);
  EXPECT_FALSE(r.error.empty());
}
