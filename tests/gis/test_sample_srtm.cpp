// The sample root's SRTM tile sample/gisdata/SRTM/n52e021.hgt: our own hills over the degree
// square that holds the sample store's area (52.2 N, 21.0 E), made by the code below; the test
// makes it again and compares. With VARNOLET_WRITE_SAMPLE set, it writes it instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "common/Srtm.h"
#include "support/TestSupport.h"

namespace {

// Rolling hills between about 239 and 253 m: the 24-bit height picture shows them from black to
// white. Row 0 is the northern edge, column 0 the western.
int16_t SampleHill(int r, int c) {
  const double tau = 2 * std::numbers::pi;
  const double h = 246 + 5 * std::sin(tau * c / 17) * std::cos(tau * r / 23) + 2 * std::sin(tau * (r + 2 * c) / 61);
  return int16_t(std::lround(h));
}

std::string SampleTile() {
  std::string out;
  out.reserve(size_t(kSrtmSide) * kSrtmSide * 2);
  for (int r = 0; r < kSrtmSide; ++r)
    for (int c = 0; c < kSrtmSide; ++c) {
      const uint16_t v = uint16_t(SampleHill(r, c));
      out += char(v >> 8);
      out += char(v & 0xFF);
    }
  return out;
}

}  // namespace

TEST(SampleSrtm, TileIsMadeByTheCodeAbove) {
  const std::filesystem::path file = testing_support::SourceDir() / "sample" / "gisdata" / "SRTM" / "n52e021.hgt";
  const std::string tile = SampleTile();
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) testing_support::WriteFile(file, tile);
  ASSERT_EQ(testing_support::ReadFile(file).size(), tile.size());
  EXPECT_TRUE(testing_support::ReadFile(file) == tile);
  // The sample's area lies in the tile's upper half, which the editor's and the viewer's loads
  // take from this tile.
  SRTM g;
  g.Load(file.parent_path().string() + "/", 21.0, 52.0);
  const double h = g.HeightAt(21.006, 52.223);
  EXPECT_GT(h, 238);
  EXPECT_LT(h, 254);
}
