/*
 * Checks the conversion between degrees and PUWG 1992 metres, and the codes of map sheets, against
 * fixed values and a table of reference points. The conversions work in place: a MapPoint holding
 * longitude in x and latitude in y comes back with easting and northing, or the reverse. A
 * separate test pins the grid's constants, so a changed one is named there as well as seen in the
 * projected points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Puwg.h"
#include "support/TestSupport.h"

namespace {

struct Reference {
  double lon, lat, east, north;
};

// Points across Poland and a margin around it, projected once by PROJ (see the file's header).
std::vector<Reference> ReadReference() {
  std::ifstream in(testing_support::SourceDir() / "tests/common/data/puwg1992_reference.txt");
  std::vector<Reference> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    // The numbers use a decimal point, whatever the global locale says.
    s.imbue(std::locale::classic());
    Reference r{};
    s >> r.lon >> r.lat >> r.east >> r.north;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace

TEST(Puwg1992, KnownPoints) {
  struct {
    double lon, lat, east, north;
  } rows[] = {{19.0, 52.0, 500000.000, 459309.209},
              {21.01, 52.23, 637231.090, 486786.394},
              {14.2, 53.9, 184816.095, 681281.286}};
  for (auto& r : rows) {
    MapPoint p{r.lon, r.lat};
    LatLonToPuwg(p);
    EXPECT_NEAR(p.x, r.east, 0.0015) << r.lon << " " << r.lat;
    EXPECT_NEAR(p.y, r.north, 0.0015) << r.lon << " " << r.lat;
  }
}

TEST(Puwg1992, MatchesProjWithinAMillimetreBothWays) {
  std::vector<Reference> rows = ReadReference();
  // A file that did not open gives no rows, and the loop below would then pass unchecked.
  ASSERT_GT(rows.size(), 800u);
  // One degree along the equator, about 111319 m, turns errors in degrees into metres; a degree of
  // longitude shrinks with the cosine of the latitude.
  const double kMetresPerDegree = 6378137.0 * 0.017453292519943295;
  for (const Reference& r : rows) {
    MapPoint p{r.lon, r.lat};
    LatLonToPuwg(p);
    EXPECT_NEAR(p.x, r.east, 0.001) << r.lon << " " << r.lat;
    EXPECT_NEAR(p.y, r.north, 0.001) << r.lon << " " << r.lat;
    MapPoint q{r.east, r.north};
    PuwgToLatLon(q);
    EXPECT_NEAR((q.y - r.lat) * kMetresPerDegree, 0.0, 0.001) << r.lon << " " << r.lat;
    EXPECT_NEAR((q.x - r.lon) * kMetresPerDegree * std::cos(r.lat * 0.017453292519943295), 0.0, 0.001)
        << r.lon << " " << r.lat;
    // Our own round trip.
    LatLonToPuwg(q);
    EXPECT_NEAR(q.x, r.east, 0.0002);
    EXPECT_NEAR(q.y, r.north, 0.0002);
  }
}

TEST(Puwg1992, GridRecords) {
  // Addresses are compared, so a copy of the ellipsoid with equal numbers fails.
  EXPECT_EQ(&Puwg1992Grid.ellipsoid, &Grs80Ellipsoid);
  EXPECT_DOUBLE_EQ(Puwg1992Grid.L0, 19.0);
  EXPECT_DOUBLE_EQ(Puwg1992Grid.FN, -5300000.0);
  EXPECT_DOUBLE_EQ(Grs80Ellipsoid.a, 6378137.0);
  EXPECT_DOUBLE_EQ(Grs80Ellipsoid.e, 0.0818191910428);
}

// First row traced: 21.01 lies in column 34 (18 to 24 degrees) and 52.23 in row N (52 to 56). That
// sheet divides 12 by 12: row 11 from the north and column 6 from the west, both from 0, give 11 *
// 12 + 6 + 1 = 139.
TEST(MapSheet, Designations) {
  struct {
    double lon, lat;
    const char* code;
  } rows[] = {
      {21.01, 52.23, "N-34-139-A-c-1-1"},
      {14.2, 53.9, "N-33-77-A-d-2-1"},
      {19.9449, 50.0647, "M-34-64-D-d-2-1"},
      // On a sheet boundary the point belongs to the sheet east and north of it.
      {18.0, 52.0, "N-34-133-C-c-3-3"},
      {17.99999, 51.99999, "M-33-12-B-b-2-2"},
  };
  for (auto& r : rows) EXPECT_EQ(MapSheetCode(MapPoint{r.lon, r.lat}, -1), r.code) << r.lon << " " << r.lat;
}

TEST(MapSheet, PointsOffTheGlobeHaveNoSheet) {
  const double nan = std::nan("");
  // NaN compares false with any bound, so a plain "below or above" test would let it through.
  for (MapPoint p : {MapPoint{nan, 52.0}, MapPoint{21.0, nan}, MapPoint{1e300, 52.0}, MapPoint{21.0, -1e300},
                     MapPoint{180.5, 10.0}, MapPoint{21.0, 90.5}})
    EXPECT_EQ(MapSheetCode(p, -1), "") << p.x << " " << p.y;
  // The edges of the globe still have theirs.
  EXPECT_EQ(MapSheetCode(MapPoint{-180.0, -90.0}, -1).substr(0, 4), "W-1-");
  EXPECT_FALSE(MapSheetCode(MapPoint{180.0, 90.0}, -1).empty());
}
