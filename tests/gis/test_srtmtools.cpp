// The editor's SRTM files: the tile a download fetches and its address, the kilometre square of
// the view with its file names, the height picture in both formats, and damaged tiles loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "gis/Srtmtools.h"
#include "platform/Numbers.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

namespace {

// The grid of tile n52e021 as SRTM::Load leaves it, filled with heights f(row, column).
template <typename F>
SRTM GridOf(F f) {
  SRTM g;
  g.lon0 = 21 + 0.00041;
  g.lat0 = 52 - 0.00042;
  for (int r = 0; r < kSrtmSide; ++r)
    for (int c = 0; c < kSrtmSide; ++c) g.heights[size_t(r) * kSrtmSide + c] = int16_t(f(r, c));
  return g;
}

// A tile file of heights f(row, column), big-endian.
template <typename F>
std::string HgtBytes(F f) {
  std::string out;
  out.reserve(size_t(kSrtmSide) * kSrtmSide * 2);
  for (int r = 0; r < kSrtmSide; ++r)
    for (int c = 0; c < kSrtmSide; ++c) {
      const uint16_t v = uint16_t(int16_t(f(r, c)));
      out += char(v >> 8);
      out += char(v & 0xFF);
    }
  return out;
}

// The square of the sample's area: 637 km east, 486 km north (52.2 N, 21.0 E).
constexpr gis::KmSquare kSquare{637000, 486000};

double HeightAtMetres(const SRTM& g, double east, double north) {
  MapPoint p{east, north};
  PuwgToLatLon(p);
  return g.HeightAt(p.x, p.y);
}

}  // namespace

// The download fetches the tile that holds the point (cut down); the loader's own names round.
TEST(SrtmTools, DownloadNameHoldsThePoint) {
  const struct {
    double lon, lat;
    const char* name;
  } rows[] = {{21.3, 52.7, "n52e021.hgt"}, {21.0, 52.0, "n52e021.hgt"}, {20.9999, 51.9999, "n51e020.hgt"},
              {5.5, 8.5, "n08e005.hgt"},   {179.9, 89.9, "n89e179.hgt"}, {-0.5, 52, ""},
              {21, -0.1, ""},              {21, 90, ""},                 {NAN, 52, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.lon) + " " + std::to_string(row.lat));
    EXPECT_EQ(gis::SrtmDownloadName(row.lon, row.lat), row.name);
  }
  EXPECT_EQ(SrtmTileName(21.3, 52.7), "n53e021.hgt");
}

TEST(SrtmTools, DownloadAddressNeedsAnHttpBase) {
  const struct {
    const char *host, *url;
  } rows[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt"},
      {"https://dane.test/lustro/", "https://dane.test/lustro/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt"},
      {" http://dane.test ", "http://dane.test/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt"},
      {"", ""},
      {"dane.test", ""},
      {"ftp://dane.test", ""},
      {"http://", ""},
      {"http:///x", ""},
      {"http://dane test", ""},
      {"http://dane.test/?a=", ""},
      {"http://dane.test\\x", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(gis::SrtmDownloadUrl(row.host, "n52e021.hgt"), row.url);
  }
}

// Origin 496 km east, 296 km north, the view 4 123 m east and 4 456 m north of it.
TEST(SrtmTools, SquareAndFileNames) {
  gis::KmSquare s = gis::SquareOf(4123 * 8192.0, 4456 * 8192.0, 496000, 296000);
  EXPECT_EQ(s.east, 500000);
  EXPECT_EQ(s.north, 300000);
  EXPECT_EQ(gis::SrtmTerrainName(s), "scenery\\50003000.scm");
  EXPECT_EQ(gis::HeightPictureName(s), "50003000.bmp");
  // West and south of the origin the square is the one below, not the one toward the origin.
  s = gis::SquareOf(-1 * 8192.0, -999.5 * 8192.0, 496000, 296000);
  EXPECT_EQ(s.east, 495000);
  EXPECT_EQ(s.north, 295000);
  EXPECT_EQ(gis::SrtmTerrainName(s), "scenery\\49502950.scm");
}

// The terrain text and the height picture of a square are named from its corner: over the whole
// plane of PUWG 1992 (Poland and a margin) no two squares share a name.
TEST(SrtmTools, NoTwoSquaresShareAFileName) {
  std::unordered_set<std::string> terrain, pictures;
  size_t squares = 0;
  for (int64_t east = 100000; east <= 900000; east += 5000)
    for (int64_t north = 100000; north <= 850000; north += 1000, ++squares) {
      terrain.insert(gis::SrtmTerrainName({east, north}));
      pictures.insert(gis::HeightPictureName({east, north}));
    }
  EXPECT_EQ(terrain.size(), squares);
  EXPECT_EQ(pictures.size(), squares);
}

TEST(SrtmTools, GreyOfHeights) {
  const struct {
    float h;
    int grey;
  } rows[] = {{-100, 0}, {239, 0}, {240, 0}, {240.03f, 1}, {246.4f, 128}, {252.7f, 254},
              {252.75f, 255}, {400, 255}, {NAN, 0}};
  for (const auto& row : rows) EXPECT_EQ(gis::HeightGrey(row.h), row.grey) << row.h;
}

// The picture: one metre a pixel, row 0 (the top) on the southern edge, column 0 on the western;
// 24-bit grey or the heights' float bits.
TEST(SrtmTools, HeightPictureInBothFormats) {
  testing_support::ScratchDir dir;
  // Heights rising 1 m a row to the north (row 0 of the grid is its northern edge), 246 m at the
  // square's centre, so the greys stay between black and white.
  MapPoint centre{kSquare.east + 500.0, kSquare.north + 500.0};
  PuwgToLatLon(centre);
  const int r0 = int((52 - 0.00042 + 1 - centre.y) * 1200);
  const SRTM g = GridOf([r0](int r, int) { return 246 + r0 - r; });
  const fs::path grey = dir / "grey.bmp", bits = dir / "float.bmp";
  ASSERT_TRUE(gis::WriteHeightPicture(g, kSquare, false, grey));
  ASSERT_TRUE(gis::WriteHeightPicture(g, kSquare, true, bits));

  const QImage picture(QString::fromStdString(grey.string()));
  ASSERT_EQ(picture.size(), QSize(1024, 1024));
  EXPECT_EQ(ReadFile(grey).size(), 54u + 1024 * 1024 * 3);
  EXPECT_EQ(ReadFile(grey)[28], 24);
  for (const auto& [s, r] : {std::pair{0, 0}, {1023, 0}, {0, 1023}, {512, 300}, {1023, 1023}}) {
    SCOPED_TRACE(std::to_string(s) + " " + std::to_string(r));
    const float h = float(HeightAtMetres(g, kSquare.east + s, kSquare.north + r));
    EXPECT_EQ(qRed(picture.pixel(s, r)), gis::HeightGrey(h));
    EXPECT_EQ(qGreen(picture.pixel(s, r)), qBlue(picture.pixel(s, r)));
  }
  // North is down: the picture grows lighter toward its bottom.
  EXPECT_LT(qRed(picture.pixel(500, 10)), qRed(picture.pixel(500, 1010)));

  const std::string raw = ReadFile(bits);
  ASSERT_EQ(raw.size(), 54u + 1024 * 1024 * 4);
  EXPECT_EQ(raw[28], 32);
  auto stored = [&](int s, int r) {  // rows stored from the bottom of the picture up
    float h;
    std::memcpy(&h, raw.data() + 54 + size_t(1023 - r) * 4096 + size_t(s) * 4, 4);
    return h;
  };
  for (const auto& [s, r] : {std::pair{0, 0}, {1023, 0}, {0, 1023}, {700, 222}}) {
    const float h = float(HeightAtMetres(g, kSquare.east + s, kSquare.north + r));
    EXPECT_EQ(stored(s, r), h) << s << " " << r;
  }
  EXPECT_GT(stored(0, 1023), stored(0, 0) + 9);  // 1 km north: eleven rows of a metre each
}

TEST(SrtmTools, PictureThatCannotBeWrittenIsTold) {
  testing_support::ScratchDir dir;
  const SRTM g = GridOf([](int, int) { return 250; });
  WriteFile(dir / "old.bmp", "old");
  ::chmod((dir / "old.bmp").c_str(), 0444);
  std::string why;
  EXPECT_FALSE(gis::WriteHeightPicture(g, kSquare, false, dir / "old.bmp", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ReadFile(dir / "old.bmp"), "old");
  ::chmod((dir / "old.bmp").c_str(), 0644);
  why.clear();
  EXPECT_FALSE(gis::WriteHeightPicture(g, kSquare, false, dir / "no" / "x.bmp", &why));
  EXPECT_FALSE(why.empty());
}

// Tiles as they may arrive: empty, short, longer than a tile, all voids, with a ramp of voids.
TEST(SrtmTools, DamagedTilesLoadAsDefinedHeights) {
  testing_support::ScratchDir dir;
  const std::string folder = dir.path().string() + "/";
  const std::string tile = HgtBytes([](int r, int) { return 100 + (1200 - r) / 12; });
  const struct {
    const char* what;
    std::string bytes;
    double south, north;  // heights near the southern and northern edge at 21.5 E
  } rows[] = {
      {"whole", tile, 100, 200},
      {"empty", "", 0, 0},
      {"short", tile.substr(0, tile.size() / 2 + 1), 0, 200},  // the southern rows missing
      {"long", tile + std::string(5000, '\x01'), 100, 200},
      {"all voids", HgtBytes([](int, int) { return -32768; }), 0, 0},
      {"voids below a row", HgtBytes([](int r, int) { return r < 600 ? 150 : -32768; }), 150, 150},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(dir / "n52e021.hgt", row.bytes);
    SRTM g;
    g.Load(folder, 21.5, 52.4);  // the whole tile
    EXPECT_NEAR(g.HeightAt(21.5, 52.001), row.south, 0.5);
    EXPECT_NEAR(g.HeightAt(21.5, 52.99), row.north, 1.5);
    for (int16_t h : g.heights) ASSERT_GE(h, -10000);
  }
}

// The readout's text of a grid height under a store point.
TEST(SrtmTools, ReadoutOfTheGridHeight) {
  const SRTM g = GridOf([](int, int) { return 250; });
  EXPECT_EQ(gis::SrtmHeightText(g, 100 * 8192.0, 200 * 8192.0, 637000, 486000), "250.0");
  const SRTM ramp = GridOf([](int r, int) { return 1440 - r; });
  const double h = HeightAtMetres(ramp, 637000 + 100, 486000 + 200);
  EXPECT_EQ(gis::SrtmHeightText(ramp, 100 * 8192.0, 200 * 8192.0, 637000, 486000), plat::FormatFloat("0.0##", h));
}
