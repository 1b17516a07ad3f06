#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "platform/Cp1250Literal.h"
#include "support/TestSupport.h"

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

constexpr int16_t kVoid = -32768;

// An SRTM3 tile of heights f(row, column), big-endian, optionally cut after `bytes`.
std::string HgtTile(const std::function<int16_t(int, int)>& f,
                    size_t bytes = size_t(kSrtmSide) * kSrtmSide * 2) {
  std::string out;
  out.reserve(size_t(kSrtmSide) * kSrtmSide * 2);
  for (int r = 0; r < kSrtmSide; ++r) {
    for (int c = 0; c < kSrtmSide; ++c) {
      uint16_t v = uint16_t(f(r, c));
      out += char(v >> 8);
      out += char(v & 0xFF);
    }
  }
  out.resize(bytes);
  return out;
}

// Tiles whose heights tell the tile and the row apart: (latitude - 50) * 1000 + row.
void WriteRowTiles(const ScratchDir& dir, std::initializer_list<int> lats) {
  for (int lat : lats)
    WriteFile(dir / SrtmTileName(19, lat),
              HgtTile([lat](int r, int) { return int16_t((lat - 50) * 1000 + r); }));
}

std::string Folder(const ScratchDir& dir) { return dir.path().string() + "/"; }

}  // namespace

TEST(Srtm, TileNames) {
  struct {
    double lon, lat;
    const char *hgt, *swbd;
  } rows[] = {
      {19.0, 52.0, "n52e019.hgt", "e019n52e"},   {19.0, 52.5, "n53e019.hgt", "e019n53e"},
      {19.49, 52.49, "n52e019.hgt", "e019n52e"}, {19.5, 52.0, "n52e020.hgt", "e020n52e"},
      {5.0, 7.0, "n07e005.hgt", "e005n07e"},     {120.2, 9.6, "n10e120.hgt", "e120n10e"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SrtmTileName(r.lon, r.lat), r.hgt) << r.lon << " " << r.lat;
    EXPECT_EQ(SwbdTileName(r.lon, r.lat), r.swbd) << r.lon << " " << r.lat;
  }
  EXPECT_EQ(SwapHeight(0x1234), 0x3412);
  EXPECT_EQ(SwapHeight(int16_t(0x80FF)), int16_t(0xFF80));
}

TEST(Srtm, WindowsWholeAndSplit) {
  ScratchDir dir;
  WriteRowTiles(dir, {51, 52, 53});
  struct {
    double lat, lat0;
    int row;
    int16_t height;
  } rows[] = {
      // Whole tile 52.
      {52.3, 52.0, 0, 2000},
      {52.3, 52.0, 1200, 3200},
      {52.25, 52.0, 700, 2700},
      // Northern half of tile 51 below, southern half of tile 52 above.
      {52.1, 51.5, 0, 2600},
      {52.1, 51.5, 599, 3199},
      {52.1, 51.5, 600, 1000},
      {52.1, 51.5, 1200, 1600},
      // Fraction at 0.5 and above: tile 52 below, tile 53 above.
      {52.7, 52.5, 0, 3600},
      {52.7, 52.5, 599, 4199},
      {52.7, 52.5, 600, 2000},
      {52.5, 52.5, 1200, 2600},
  };
  SRTM w;
  for (const auto& r : rows) {
    w.Load(Folder(dir), 19.4, r.lat);
    EXPECT_NEAR(w.lat0, r.lat0 - 0.00042, 1e-12) << r.lat;
    EXPECT_NEAR(w.lon0, 19.00041, 1e-12) << r.lat;
    EXPECT_EQ(w.H(r.row, 17), r.height) << r.lat << " row " << r.row;
  }
}

TEST(Srtm, MissingAndShortTilesReadAsZero) {
  ScratchDir dir;
  SRTM w;
  w.Load(Folder(dir), 19.4, 52.3);
  for (double lat : {52.0, 52.4, 52.99}) EXPECT_EQ(w.HeightAt(19.5, lat), 0.0);
  // Half of row 2 is there: the rest of the window stays 0.
  WriteFile(dir / "n52e019.hgt",
            HgtTile([](int, int) { return int16_t(7); }, kSrtmSide * 2 * 2 + 601 * 2 + 1));
  w.Load(Folder(dir), 19.4, 52.3);
  EXPECT_EQ(w.H(1, 1200), 7);
  EXPECT_EQ(w.H(2, 600), 7);
  EXPECT_EQ(w.H(2, 601), 0);
  EXPECT_EQ(w.H(900, 5), 0);
}

// A tile whose samples lie the other way round (little-endian) reads as heights of up to 32 km:
// it is refused with a message naming it and its part of the window stays 0. Heights the Earth
// has, from the Dead Sea to Everest, and voids are read as ever.
TEST(Srtm, TilesWithHeightsOffTheEarthAreRefused) {
  ScratchDir dir;
  std::string swapped = HgtTile([](int r, int c) { return SwapHeight(int16_t(80 + (r + c) % 220)); });
  WriteFile(dir / "n52e019.hgt", swapped);
  WriteFile(dir / "n53e019.hgt", HgtTile([](int r, int c) -> int16_t {
              if (r == 700 && c == 3) return kVoid;
              if (r == 700 && c == 4) return -430;
              return r == 900 && c == 5 ? 8848 : 120;
            }));
  SRTM w;
  const std::string whole = w.Load(Folder(dir), 19.4, 52.3);
  EXPECT_NE(whole.find("n52e019.hgt"), std::string::npos) << whole;
  EXPECT_EQ(whole.rfind("Odrzucono plik SRTM n52e019.hgt: ", 0), 0u) << whole;
  for (const auto& [r, c] : {std::pair{0, 0}, {600, 600}, {1200, 1200}}) EXPECT_EQ(w.H(r, c), 0) << r;
  // Split over a refused southern tile and a sound northern one: the northern rows are read.
  const std::string split = w.Load(Folder(dir), 19.4, 52.7);
  EXPECT_EQ(split.rfind("Odrzucono plik SRTM n52e019.hgt: ", 0), 0u) << split;
  EXPECT_EQ(w.H(0, 0), 120);
  EXPECT_EQ(w.H(100, 3), 120);  // the void took the height above
  EXPECT_EQ(w.H(100, 4), -430);
  EXPECT_EQ(w.H(300, 5), 8848);
  EXPECT_EQ(w.H(900, 0), 0);
  // The sound tile alone: no message.
  EXPECT_EQ(w.Load(Folder(dir), 19.4, 53.3), "");
  EXPECT_EQ(w.H(900, 5), 8848);
  // The same samples the right way round are taken.
  std::string sound = HgtTile([](int r, int c) { return int16_t(80 + (r + c) % 220); });
  WriteFile(dir / "n52e019.hgt", sound);
  EXPECT_EQ(w.Load(Folder(dir), 19.4, 52.3), "");
  EXPECT_EQ(w.H(0, 5), 85);
}

// The result line of a load names the tiles read and their count, or says why no height came.
TEST(Srtm, LoadResultNamesTheTilesOrWhyNone) {
  ScratchDir dir;
  SRTM w;
  w.Load(Folder(dir), 19.4, 52.3);
  EXPECT_EQ(w.LoadResult("gis\\SRTM\\", ""), "Nie wczytano danych SRTM: brak pełnego kafla n52e019.hgt w katalogu gis\\SRTM\\"_cp);
  WriteFile(dir / "n52e019.hgt", HgtTile([](int, int) { return int16_t(120); }));
  w.Load(Folder(dir), 19.4, 52.3);
  EXPECT_EQ(w.LoadResult("x", ""), "Wczytano dane SRTM: n52e019.hgt (kafli: 1)");
  // Split: one tile there, the other missing.
  w.Load(Folder(dir), 19.4, 52.1);
  EXPECT_EQ(w.LoadResult("x", ""), "Wczytano dane SRTM: n52e019.hgt (kafli: 1); brak pełnego kafla n51e019.hgt (wysokości 0)"_cp);
  WriteFile(dir / "n52e019.hgt", HgtTile([](int r, int c) { return SwapHeight(int16_t(80 + (r + c) % 220)); }));
  const std::string refused = w.Load(Folder(dir), 19.4, 52.3);
  EXPECT_EQ(w.LoadResult("x", refused), "Nie wczytano danych SRTM: "_cp.data() + refused);
}

TEST(Srtm, VoidsTakeTheHeightAbove) {
  ScratchDir dir;
  WriteFile(dir / "n52e019.hgt", HgtTile([](int r, int c) -> int16_t {
              if (c == 5 && (r == 10 || r == 11)) return kVoid;  // a run: the last valid height above
              if (c == 6 && r == 1200) return kVoid;
              if (c == 7 && r == 0) return kVoid;  // top row: the height below
              if (c == 8 && r <= 1) return kVoid;  // top row over a void: first valid below
              if (c == 9) return kVoid;            // a column of voids only
              return int16_t(100 + r);
            }));
  SRTM w;
  w.Load(Folder(dir), 19.4, 52.3);
  struct {
    int row, col;
    int16_t height;
  } rows[] = {{10, 5, 109}, {11, 5, 109}, {12, 5, 112}, {1200, 6, 1299}, {0, 7, 101},
              {0, 8, 102},  {1, 8, 102},  {2, 8, 102},  {0, 9, 0},       {700, 9, 0}};
  for (const auto& r : rows) EXPECT_EQ(w.H(r.row, r.col), r.height) << r.row << "," << r.col;
}

TEST(Srtm, HeightAtInterpolates) {
  ScratchDir dir;
  WriteFile(dir / "n52e019.hgt", HgtTile([](int r, int c) { return int16_t(r + 2 * c); }));
  SRTM w;
  w.Load(Folder(dir), 19.4, 52.3);
  auto lon = [&](double c) { return w.lon0 + c / 1200; };
  auto lat = [&](double r) { return w.lat0 + 1 - r / 1200; };
  struct {
    double col, row, height;
  } rows[] = {{10, 20, 40}, {10.5, 20, 41},     {10, 20.5, 40.5},  {10.25, 20.75, 41.25},
              {0, 0, 0},    {1200, 1200, 3600}, {1200, 600, 3000}, {1199.5, 1200, 3599}};
  for (const auto& r : rows)
    EXPECT_NEAR(w.HeightAt(lon(r.col), lat(r.row)), r.height, 1e-6) << r.col << "," << r.row;
  for (auto [x, y] : {std::pair{-1e-6, 600.0}, {1200 + 1e-6, 600.0}, {600.0, -1e-6}, {600.0, 1200 + 1e-6}})
    EXPECT_EQ(w.HeightAt(lon(x), lat(y)), 0.0) << x << "," << y;
}

TEST(SrtmTerrain, VertexLine) {
  SRTM w;
  w.heights[size_t(1200 - 3) * kSrtmSide + 4] = 123;
  EXPECT_EQ(SrtmVertexLine(w, 4, 3, true, 0, 0, 1000.0, 1000.0),
            "-1000 123 1000 0 1 0 0.976074  1.999023  end\r\n");
  EXPECT_EQ(SrtmVertexLine(w, 4, 3, false, 2.5, 10, 0, 0),
            "-10 123 2.5 0 1 0 -0.000488  1.022461 \nendtri\r\n\r\n");
}

TEST(SrtmTerrain, Normals) {
  SRTM w;
  ComputeSrtmNormals(w);
  for (auto [k, r] : {std::pair{0, 0}, {600, 600}, {1200, 5}, {3, 1199}})
    EXPECT_EQ(w.normals[size_t(k) * kSrtmSide + r], (std::array<int16_t, 3>{0, 32767, 0}));
  // A slope rising 115 m per sample eastwards: gx = 115, nx = 115 / sqrt(115^2 + 57.5^2).
  for (int r = 0; r < kSrtmSide; ++r)
    for (int k = 0; k < kSrtmSide; ++k) w.heights[size_t(r) * kSrtmSide + k] = int16_t(k * 115 % 30000);
  ComputeSrtmNormals(w);
  auto n = w.normals[size_t(10) * kSrtmSide + 10];
  EXPECT_EQ(n[0], int16_t(115 / std::sqrt(115.0 * 115 + 3306.25) * 32767));
  EXPECT_EQ(n[2], 0);
  EXPECT_EQ(n[1], int16_t(std::sqrt(1 - std::pow(115 / std::sqrt(115.0 * 115 + 3306.25), 2)) * 32767));
}

TEST(SrtmTerrain, WritesCellsInsideTheRectangle) {
  ScratchDir dir;
  WriteFile(dir / "n52e019.hgt", HgtTile([](int, int) { return int16_t(150); }));
  SRTM w;
  w.Load(Folder(dir), 19.4, 52.3);
  // A rectangle around a sample near (19.5, 52.5), about 200 m a side.
  MapPoint centre{w.lon0 + 600 / 1200.0, w.lat0 + 600 / 1200.0};
  LatLonToPuwg(centre);
  std::string file = (dir / "out.scm").string();
  ASSERT_TRUE(
      WriteSrtmTerrain(w, file, centre.x - 100, centre.y + 100, centre.x + 100, centre.y - 100, 0, 0));
  std::string text = ReadFile(file);
  size_t nodes = 0;
  for (size_t at = 0; (at = text.find("node -1 0 none triangles", at)) != std::string::npos; ++at) ++nodes;
  // Samples 57.5 m apart east and 92.75 m north inside 200 m: 3 or 4 columns, 2 or 3 rows.
  EXPECT_GE(nodes, 2u * 3 * 2);
  EXPECT_LE(nodes, 2u * 4 * 3);
  EXPECT_EQ(
      text.rfind("node -1 0 none triangles material ambient: 255 255 255 diffuse: 255 255 255 specular: "
                 "229.5 229.5 229.5 endmaterial (p1)\n",
                 0),
      0u);
  EXPECT_NE(text.find(" 150 "), std::string::npos);
  EXPECT_NE(text.find("//600 600\r\n"), std::string::npos);
  // A rectangle between samples writes an empty file over the old one.
  ASSERT_TRUE(WriteSrtmTerrain(w, file, centre.x + 1, centre.y + 2, centre.x + 2, centre.y + 1, 0, 0));
  EXPECT_EQ(ReadFile(file), "");
  // A folder that is not there: reported, nothing announced as written.
  std::string why;
  EXPECT_FALSE(WriteSrtmTerrain(w, (dir / "no/such/out.scm").string(), 0, 1, 1, 0, 0, 0, &why));
  EXPECT_FALSE(why.empty());
}
