// NMT-100, OSM and KML points into a store: the lines read, the records made, the edge cases of
// distances and of damaged files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Funkcje.h"
#include "common/Puwg.h"
#include "gis/Terrainpoints.h"
#include "platform/Cp1250Literal.h"
#include "gis/Textlines.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::StorePoint;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

constexpr double kEast = 637000, kNorth = 486000;  // the store origin, metres
const gis::MapRect kEverywhere{-2.2e9, -2.2e9, 2.2e9, 2.2e9};

// "eeeeee.ee nnnnnn.nn hhhh.hh": nine columns each, a blank between.
std::string NmtLine(double east, double north, double height) {
  auto col = [](double v) {
    std::string t = plat::FormatFloat("0.00", v);
    return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t;
  };
  return col(east) + " " + col(north) + " " + col(height);
}

class PointImport : public ::testing::Test {
 protected:
  PointImport() : build_(store_) {
    store_.Allocate(0x2000, 1, false);
    store_.Header()->SetOriginKm(int(kEast / 1000), int(kNorth / 1000));
    std::memcpy(store_.Header()->coordinateSystem, "PUWG1992", 8);
  }
  ~PointImport() override { store::CurrentStore = nullptr; }
  fs::path Text(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    testing_support::WriteFile(dir_ / name, text);
    return dir_ / name;
  }
  std::vector<VsfRecord*> OfKind(uint16_t kind) const {
    std::vector<VsfRecord*> out;
    store_.EachCountedSlot([&](VsfRecord* r) {
      if (r->kind == kind) out.push_back(r);
    });
    return out;
  }
  VsfRecord* Loose(double x, double y) {
    VsfRecord* r = store_.Allocate(0x1000, 1, false);
    r->Control1() = P(x, y, 1);
    return r;
  }
  // The NMT line of a point at (x, y) metres from the origin.
  static std::string At(double x, double y, double h = 250) { return NmtLine(kEast + x, kNorth + y, h); }

  testing_support::ScratchDir dir_;
  store::BinManager store_;
  testing_support::StoreBuilder build_;
};

}  // namespace

TEST(NmtLines, FixedColumnsAndDamagedLines) {
  const auto p = gis::ReadNmtLine("  637100.00 486200.50    251.25  \r");
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->east, 637100.0);
  EXPECT_DOUBLE_EQ(p->north, 486200.5);
  EXPECT_DOUBLE_EQ(p->height, 251.25);
  EXPECT_FALSE(gis::ReadNmtLine("637100.00 486200.50 25"));  // 22 characters
  EXPECT_FALSE(gis::ReadNmtLine(""));
  // Letters and words are dropped by the tolerant reading: what is left is read or is 0.
  const auto lettered = gis::ReadNmtLine("abcdefghi jklmnopqr stuvwxyz.");
  ASSERT_TRUE(lettered);
  EXPECT_EQ(lettered->east, 0);
  const auto huge = gis::ReadNmtLine("1e400     nan       1e400    ");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->east, 0);
  EXPECT_EQ(huge->north, 0);
}

// The columns are read the short way whenever they have the usual form; whatever the form, each
// reads as the full number reading reads it: blanks on either side, signs, one point or none,
// up to sixteen digits, two points, a letter, a sign inside.
TEST(NmtLines, ColumnsReadAsTheFullReading) {
  std::vector<std::string> columns = {"0",        "-0",        ".5",        "5.",       "-.25",     "1.2.3",
                                      "12a.5",    "1-2",       "-",         ".",        "",         "  7  ",
                                      "999999999", "123456789012345", "1234567890123456", "0.0000000001",
                                      "1.00000000001", "--1",  "+1",        "1e3",      "  -0.00 ",
                                      " . 123456", "1 2345.67", "-  123.45", " - 12.345", "12345678.", "-12345678",
                                      "  1-234.5", "0000000.0", "-.0000001", "-1234567.", "1234.5678", "\t1234.56"};
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string c;
    if (next() % 3 == 0) c += '-';
    const int digits = 1 + int(next() % 9);
    const int point = int(next() % (digits + 2));  // past the digits: no point
    for (int d = 0; d < digits; ++d) {
      if (d == point) c += '.';
      c += char('0' + next() % 10);
    }
    columns.push_back(std::string(next() % 3, ' ') + c + std::string(next() % 2, ' '));
  }
  for (const std::string& c : columns) {
    const std::string column = c.size() <= 9 ? std::string(9 - c.size(), ' ') + c : c.substr(0, 9);
    const auto p = gis::ReadNmtLine("637100.00 " + column + "    100.00");
    ASSERT_TRUE(p) << "[" << column << "]";
    const double expected = TextToFloat(column);
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(p->north)) << "[" << column << "]";
    else
      EXPECT_EQ(p->north, expected) << "[" << column << "]";
    // The same as the last column of a full line.
    if (column.find_first_not_of(' ') == std::string::npos || column.back() == ' ') continue;  // trimmed away
    const auto h = gis::ReadNmtLine("637100.00 486200.50 " + column);
    ASSERT_TRUE(h) << "[" << column << "]";
    if (std::isnan(expected))
      EXPECT_TRUE(std::isnan(h->height)) << "[" << column << "]";
    else
      EXPECT_EQ(h->height, expected) << "[" << column << "]";
  }
}

TEST(NmtLines, StoreUnitsNeverWrap) {
  EXPECT_EQ(gis::StoreUnits(1.0), 8192);
  EXPECT_EQ(gis::StoreUnits(-0.5 / 8192), 0);  // floor(x + 0.5)
  EXPECT_TRUE(gis::StoreUnits(262143.0));
  EXPECT_FALSE(gis::StoreUnits(262144.0));  // 2^31 units
  EXPECT_TRUE(gis::StoreUnits(-262144.0));
  EXPECT_FALSE(gis::StoreUnits(-262144.001));
  EXPECT_FALSE(gis::StoreUnits(std::nan("")));
  EXPECT_FALSE(gis::StoreUnits(HUGE_VAL));
}

TEST_F(PointImport, WholeScreenTakesTheEdgeAndKeepsAwayFromLoosePoints) {
  Loose(100, 100);
  Loose(200, 100);
  const fs::path f = Text("p.txt", {At(0, 0), At(100.5, 100), At(201.5, 100), At(50, 50), At(50.01, 50),
                                    At(-10, 0), "short", "", NmtLine(999999999, kNorth, 1),
                                    "abcdefghi jklmnopqr stuvwxyz.", "637020.00 486000.00 1e300    ",
                                    "nan       486000.00 1.000000"});
  // The screen is (0, 0) .. (50 m, 100 m): a point on its edge is taken.
  const gis::MapRect screen{0, 0, double(M(50)), double(M(100))};
  store::CurrentStore = nullptr;
  const gis::ImportCounts c = gis::ImportNmtPoints(store_, f, gis::NmtMode::WholeScreen, screen);
  EXPECT_TRUE(c.opened);
  EXPECT_EQ(c.added, 2);  // (0, 0) and (50, 50); 50.01 lies beyond the edge
  const auto made = OfKind(gis::kKindNmtPoint);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->Control1(), P(0, 0, 250));
  EXPECT_EQ(made[1]->Control1(), P(50, 50, 250));
  EXPECT_EQ(store::RecordMark(made[0]), 1);
  EXPECT_EQ(made[0]->count, 1);
  EXPECT_EQ(c.skipped, 6);  // short, empty, beyond 32 bits, lettered (east 0), height beyond, "nan"
  // The result line names what was added and read; an import adding nothing says why.
  EXPECT_EQ(gis::NmtImportResult(c, "p.txt"),
            "Dodano punktów NMT-100: 2 z pliku p.txt (wierszy 12, punktów 6, nieczytelnych wierszy 6)"_cp);
  const gis::ImportCounts none = gis::ImportNmtPoints(store_, f, gis::NmtMode::WholeScreen, {-5, -5, -4, -4});
  EXPECT_EQ(gis::NmtImportResult(none, "p.txt").rfind("Nie dodano punktów NMT-100 z pliku p.txt (wierszy 12"_cp.data(), 0), 0u);
  EXPECT_NE(gis::NmtImportResult(none, "p.txt").find("obszarze"), std::string::npos);
  const gis::ImportCounts missing = gis::ImportNmtPoints(store_, "brak.txt", gis::NmtMode::WholeScreen, screen);
  EXPECT_EQ(gis::NmtImportResult(missing, "brak.txt"), "Nie wczytano punktów NMT-100: nie można odczytać pliku brak.txt"_cp);

  // A file of the root is named within it, with the simulator's separator; one elsewhere as it is.
  {
    testing_support::ScratchDir root, elsewhere;
    testing_support::WorkingDir cwd(root.path());
    const std::string inside = plat::PathTo1250(fs::current_path() / "gisdata" / "NMT" / "p.txt");
    EXPECT_NE(gis::NmtImportResult(c, inside).find(" z pliku gisdata\\NMT\\p.txt ("), std::string::npos)
        << gis::NmtImportResult(c, inside);
    EXPECT_NE(gis::NmtImportResult(missing, inside).find("pliku gisdata\\NMT\\p.txt"), std::string::npos);
    const std::string outside = plat::PathTo1250(elsewhere / "p.txt");
    EXPECT_NE(gis::NmtImportResult(c, outside).find(" z pliku " + outside + " ("), std::string::npos);
  }

  // A loose point 0.5 m away keeps the NMT point out, one 1.5 m away does not; 1 m is inclusive.
  const fs::path g = Text("q.txt", {At(100.5, 100), At(201.5, 100), At(99, 100)});
  EXPECT_EQ(gis::ImportNmtPoints(store_, g, gis::NmtMode::WholeScreen, kEverywhere).added, 1);
  EXPECT_EQ(OfKind(gis::kKindNmtPoint).back()->Control1(), P(201.5, 100, 250));
  // Importing again adds the same points again: only layer 0x10 keeps points away.
  EXPECT_EQ(gis::ImportNmtPoints(store_, f, gis::NmtMode::WholeScreen, screen).added, 2);
  EXPECT_EQ(OfKind(gis::kKindNmtPoint).size(), 5u);
  EXPECT_EQ(store::CurrentStore, nullptr);
}

// The import reads lines of the usual form the short way and checks a height only to fit until
// its point is kept: whatever the columns, each line is taken or skipped, and each record made,
// as the full reading of its columns gives it. Values at and around the store's range.
TEST_F(PointImport, EachLineTakenAsTheFullReadingGivesIt) {
  const std::vector<std::string> easts = {"637100.00", "899143.99", "899144.00", "374856.00", "374855.99",
                                          "   637100", "-637100.0", "637100.5 ", " 637.1e3 "};
  const std::vector<std::string> heights = {"   251.25", "262142.99", "262143.00", "262143.49", "262143.99",
                                            "262144.00", "-262144.0", "-262143.9", "-262144.1", "99999999.",
                                            "-9999999.", "   -0.00", "262143.5", "  0.00001", "1.2.3    "};
  std::vector<std::string> lines;
  for (const std::string& e : easts)
    for (const std::string& h : heights) lines.push_back(e + " 486200.50 " + h);
  // Columns of every width of whole part and of decimals, either sign, about the origin and
  // the ends of the store's range (262 144 m either way).
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  auto column = [&](double around) {
    const int decimals = int(next() % 5);
    const double spread = std::pow(10.0, double(next() % 7));
    const double v = around + (double(next() % 2000001) / 1e6 - 1) * spread;
    std::string t = plat::FormatFloat(decimals ? "0." + std::string(size_t(decimals), '0') : "0", v);
    if (t.size() > 9) t = plat::FormatFloat("0", v);
    return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t;
  };
  for (int i = 0; i < 3000; ++i) {
    const double arounds[] = {kEast, kEast + 262144, kEast - 262144, 0};
    lines.push_back(column(arounds[next() % 4]) + " " + column(kNorth + (i % 2 ? 262144 : -262144)) + " " +
                    column(i % 3 ? 0 : 262144));
  }
  lines.push_back("637100.00 486200.50 1");  // a height column of one character
  lines.push_back("637100.00 486200.50    25");
  int64_t skipped = 0;
  std::vector<StorePoint> expected;
  for (const std::string& line : lines) {
    const std::string_view l = gis::TrimText(line);  // a line is trimmed before its columns are taken
    auto column = [&](size_t from) { return TextToFloat(from < l.size() ? l.substr(from, 9) : std::string_view()); };
    const auto p = l.size() < 24 ? std::nullopt : gis::StorePointOf(column(0), column(10), column(20), kEast, kNorth);
    if (p)
      expected.push_back(*p);
    else
      ++skipped;
  }
  ASSERT_GT(skipped, 500);
  ASSERT_GT(expected.size(), 300u);
  const gis::ImportCounts c =
      gis::ImportNmtPoints(store_, Text("e.txt", lines), gis::NmtMode::WholeScreen, kEverywhere);
  EXPECT_EQ(c.lines, int64_t(lines.size()));
  EXPECT_EQ(c.skipped, skipped);
  EXPECT_EQ(c.added, int64_t(expected.size()));
  const auto made = OfKind(gis::kKindNmtPoint);
  ASSERT_EQ(made.size(), expected.size());
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->Control1(), expected[i]) << i;
}

TEST_F(PointImport, NearTracksAndCrossSectionsByTheirControlPoints) {
  VsfRecord* track = build_.Straight(P(0, 0), P(30, 0));  // P[1] at (10, 0)
  VsfRecord* road = build_.Straight(P(3000, 0), P(3030, 0), 0x5001);
  VsfRecord* marked = store_.Allocate(0x7280, 1, false);
  marked->Control2() = P(1000, 1000);
  marked->flags = 8;
  VsfRecord* plain = store_.Allocate(0x7280, 1, false);
  plain->Control2() = P(5000, 5000);
  ASSERT_EQ(track->Control1(), P(10, 0));
  ASSERT_EQ(road->Control1(), P(3010, 0));
  const fs::path f =
      Text("p.txt", {At(10, 499.9), At(10, 500.1), At(3010, -499), At(1000, 1299.9), At(1000, 1300.1),
                     At(5299, 5000), At(8000, 8000)});
  auto added = [&](gis::NmtMode mode) {
    const size_t before = OfKind(gis::kKindNmtPoint).size();
    gis::ImportNmtPoints(store_, f, mode, kEverywhere);
    std::vector<StorePoint> out;
    const auto all = OfKind(gis::kKindNmtPoint);
    for (size_t i = before; i < all.size(); ++i) out.push_back(all[i]->Control1());
    return out;
  };
  EXPECT_EQ(added(gis::NmtMode::NearTracks), (std::vector<StorePoint>{P(10, 499.9, 250), P(3010, -499, 250)}));
  EXPECT_EQ(added(gis::NmtMode::NearCrossSections),
            (std::vector<StorePoint>{P(1000, 1299.9, 250), P(5299, 5000, 250)}));
  EXPECT_EQ(added(gis::NmtMode::NearMarkedGradeline), (std::vector<StorePoint>{P(1000, 1299.9, 250)}));
  EXPECT_EQ(added(gis::NmtMode::WholeScreen).size(), 7u);
}

TEST_F(PointImport, ThinningKeepsTheLinesNearCrossSections) {
  VsfRecord* x = store_.Allocate(0x7280, 1, false);
  x->Control2() = P(0, 0);
  const fs::path f = Text("p.txt", {"  " + At(0, 976.5), At(0, 976.6), "short", At(-900, 0)});
  testing_support::WriteFile(dir_ / "odsiane4.txt", "old");
  const gis::ThinCounts c = gis::ThinNmtFile(store_, f, dir_ / "odsiane4.txt");
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.written, 2);
  EXPECT_EQ(testing_support::ReadFile(dir_ / "odsiane4.txt"), At(0, 976.5) + "\r\n" + At(-900, 0) + "\r\n");
  // An output that cannot be written leaves what stood there.
  fs::create_directories(dir_ / "taken.txt");
  EXPECT_FALSE(gis::ThinNmtFile(store_, f, dir_ / "taken.txt").error.empty());
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.txt"));
  EXPECT_FALSE(gis::ThinNmtFile(store_, dir_ / "none.txt", dir_ / "odsiane4.txt").error.empty());
  EXPECT_EQ(testing_support::ReadFile(dir_ / "odsiane4.txt"), At(0, 976.5) + "\r\n" + At(-900, 0) + "\r\n");
}

namespace {

// The OSM line of the point at (x, y) metres from the origin and the store point it reads as.
std::pair<std::string, StorePoint> OsmAt(double x, double y) {
  MapPoint m{kEast + x, kNorth + y};
  PuwgToLatLon(m);
  const std::string line = plat::FormatFloat("0.0000000000", m.y) + " " + plat::FormatFloat("0.0000000000", m.x);
  MapPoint back{TextToFloat(line.substr(line.find(' ') + 1)), TextToFloat(line.substr(0, line.find(' ')))};
  LatLonToPuwg(back);
  return {line, *gis::StorePointOf(back.x, back.y, 0, kEast, kNorth)};
}

}  // namespace

TEST_F(PointImport, OsmPointsMoveTrackEndsBelowNinetyCentimetres) {
  const auto [line, p] = OsmAt(100, 100);
  // Ends 0.89 m (moved) and 0.9 m (kept) from the point; heights and control points stay.
  VsfRecord* near = build_.Straight(P(0, 100, 5), StorePoint{p.x + M(0.89), p.y, M(5)});
  VsfRecord* far = build_.Straight(StorePoint{p.x, p.y + M(0.9), M(7)}, P(100, 200, 7));
  // Two tracks joined 0.85 m from the point at a closed joint: both ends come along.
  VsfRecord* a = build_.Straight(P(100, 0), StorePoint{p.x - M(0.85), p.y, 0});
  VsfRecord* b = build_.Straight(StorePoint{p.x - M(0.85), p.y, 0}, P(200, 0));
  build_.Join(a, 1, b, 0);
  const StorePoint nearControl = near->Control2();
  const fs::path f = Text("osm.txt", {line, "54.5", "", "nonsense"});
  const gis::OsmCounts c = gis::CorrectEndsFromOsm(store_, f, kEverywhere);
  EXPECT_EQ(c.moved, 3);
  EXPECT_EQ(near->End2(), (StorePoint{p.x, p.y, M(5)}));
  EXPECT_EQ(near->Control2(), nearControl);
  EXPECT_EQ(far->End1(), (StorePoint{p.x, p.y + M(0.9), M(7)}));
  EXPECT_EQ(a->End2(), (StorePoint{p.x, p.y, 0}));
  EXPECT_EQ(b->End1(), (StorePoint{p.x, p.y, 0}));
  // Off the screen nothing moves.
  const auto [line2, p2] = OsmAt(300, 300);
  VsfRecord* off = build_.Straight(StorePoint{p2.x + M(0.5), p2.y, 0}, P(400, 400));
  const gis::MapRect small{0, 0, double(M(200)), double(M(200))};
  EXPECT_EQ(gis::CorrectEndsFromOsm(store_, Text("o2.txt", {line2}), small).moved, 0);
  EXPECT_EQ(off->End1().x, p2.x + M(0.5));
}

namespace {

// "lon,lat,height" of the point at (x, y) metres from the origin.
std::string KmlTriple(double x, double y, double h) {
  MapPoint m{kEast + x, kNorth + y};
  PuwgToLatLon(m);
  return plat::FormatFloat("0.0000000000", m.x) + "," + plat::FormatFloat("0.0000000000", m.y) + "," +
         plat::FormatFloat("0.##", h);
}

}  // namespace

TEST_F(PointImport, KmlValuesThreeAtATime) {
  const std::string line =
      "  <LineString><coordinates>" + KmlTriple(10, 20, 100) + " " + KmlTriple(30, 40, 105) + " 18.5";
  const gis::KmlCounts c = gis::AddKmlPoints(store_, Text("k.kml", {"<kml>", "junk", line, "<Placemark>"}));
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.added, 2);  // seven values: the seventh is left over
  const auto made = OfKind(gis::kKindKmlPoint);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_NEAR(made[0]->Control1().x, M(10), 2);
  EXPECT_NEAR(made[0]->Control1().y, M(20), 2);
  EXPECT_EQ(made[0]->Control1().z, M(100));
  EXPECT_EQ(made[0]->F32At(100), 1.0f);
  EXPECT_EQ(made[0]->F32At(104), 1.0f);
  EXPECT_NEAR(made[1]->Control1().x, M(30), 2);

  const struct {
    const char* name;
    std::vector<std::string> lines;
    int added;
    bool error;
  } cases[] = {
      {"two values", {"<LineString><coordinates>18.5,54.5"}, 0, false},
      {"four values", {"<LineString><coordinates>" + KmlTriple(0, 0, 1) + ",9"}, 1, false},
      {"no values", {"<LineString><coordinates>"}, 0, false},
      {"empty file", {}, 0, false},
      // The height is read tolerantly: the closing tags make no error.
      {"closing tags", {"<LineString><coordinates>" + KmlTriple(0, 0, 1) + "</coordinates></LineString>"}, 1, false},
      {"no number after a point", {"<LineString><coordinates>" + KmlTriple(0, 0, 1) + " abc,54,1"}, 1, true},
      {"empty value", {"<LineString><coordinates>18.5,,1"}, 0, true},
      // Without a LineString the lines are the values.
      {"lines as values", {"18.5", "54.5", "3", "<kml>", "1", "2"}, 1, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const size_t before = OfKind(gis::kKindKmlPoint).size();
    const gis::KmlCounts r = gis::AddKmlPoints(store_, Text("c.kml", k.lines));
    EXPECT_EQ(r.added, k.added);
    EXPECT_EQ(OfKind(gis::kKindKmlPoint).size() - before, size_t(k.added));
    EXPECT_EQ(!r.error.empty(), k.error) << r.error;
  }
  EXPECT_FALSE(gis::AddKmlPoints(store_, dir_ / "none.kml").opened);
}

// KML as a GPS tool writes it (tests/gis/fixtures/slad_gps.kml): a waypoint, a track of two
// LineStrings in a MultiGeometry with tuples over several lines and blanks, a Polygon's ring, and
// tuples that cannot be read (skipped and counted); the same under a "kml:" prefix.
TEST_F(PointImport, KmlTuplesOfEveryGeometryOverAnyWhiteSpace) {
  const fs::path gps = testing_support::SourceDir() / "tests" / "gis" / "fixtures" / "slad_gps.kml";
  const gis::KmlCounts c = gis::AddKmlPoints(store_, gps);
  EXPECT_TRUE(c.opened);
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.added, 12);
  EXPECT_EQ(c.skipped, 4);
  const auto made = OfKind(gis::kKindKmlPoint);
  ASSERT_EQ(made.size(), 12u);
  auto expect = [&](VsfRecord* r, double lon, double lat, double h) {
    MapPoint m{lon, lat};
    LatLonToPuwg(m);
    EXPECT_NEAR(r->Control1().x, (m.x - kEast) * 8192, 1) << lon;
    EXPECT_NEAR(r->Control1().y, (m.y - kNorth) * 8192, 1) << lat;
    EXPECT_EQ(r->Control1().z, M(h)) << h;
  };
  expect(made[0], 21.0, 52.2, 101.5);
  expect(made[3], 21.003, 52.203, 103);
  expect(made[4], 21.004, 52.204, 0);  // no height: 0
  expect(made[6], 21.006, 52.206, 104.5);
  expect(made[11], 21.02, 52.22, 105);

  // The KML namespace under a prefix; an element of another namespace with a KML name is not read.
  const size_t before = OfKind(gis::kKindKmlPoint).size();
  const gis::KmlCounts prefixed = gis::AddKmlPoints(
      store_, Text("p.kml", {"<?xml version='1.0'?>",
                             "<kml:kml xmlns:kml='http://www.opengis.net/kml/2.2' xmlns:x='http://example.com/x'>",
                             "<kml:Document><kml:Placemark><kml:LineString><kml:coordinates>",
                             "  21.0,52.2,1", "  21.001,52.2,2 ", "</kml:coordinates></kml:LineString>",
                             "<x:Point><x:coordinates>21.0,52.2,9</x:coordinates></x:Point>",
                             "</kml:Placemark></kml:Document></kml:kml>"}));
  EXPECT_EQ(prefixed.added, 2);
  EXPECT_EQ(prefixed.skipped, 0);
  EXPECT_EQ(OfKind(gis::kKindKmlPoint).size() - before, 2u);
  // Coordinates outside a Placemark are not points.
  const gis::KmlCounts outside = gis::AddKmlPoints(
      store_, Text("o.kml", {"<kml xmlns='http://www.opengis.net/kml/2.2'><Document><LookAt>",
                             "<coordinates>21,52,1</coordinates></LookAt><Point><coordinates>21,52,1</coordinates>"
                             "</Point></Document></kml>"}));
  EXPECT_TRUE(outside.opened);
  EXPECT_EQ(outside.added, 0);
}

// Lines of any length: one longer than the limit is passed over and the next is read.
TEST(TextLinesReading, LongLinesAndMissingLineEnds) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "t.txt", "a\r\n" + std::string(3 << 20, 'x') + "\nb\n\nlast");
  gis::TextLines lines(100);
  ASSERT_TRUE(lines.Open(dir / "t.txt"));
  std::vector<std::string> seen;
  std::string_view line;
  bool tooLong = false;
  int longOnes = 0;
  while (lines.Next(line, tooLong)) {
    longOnes += tooLong;
    seen.emplace_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a\r", "", "b", "", "last"}));
  EXPECT_EQ(longOnes, 1);
  EXPECT_FALSE(lines.Open(dir / "none.txt"));
  EXPECT_FALSE(lines.Open(dir.path()));
}

// A text of a gigabyte without one line end is read through in pieces: no point, and memory
// stays that of a small file.
TEST_F(PointImport, GigabyteTextIsReadLineByLine) {
  const fs::path big = dir_ / "big.txt";
  { std::ofstream(big) << At(1, 1); }
  fs::resize_file(big, uint64_t(1) << 30);  // sparse: the rest reads as zero bytes
  { std::ofstream(big, std::ios::app) << "\n" << At(2, 2) << "\n"; }
  gis::ImportCounts c;
  const long grownKb = testing_support::PeakMemoryGrowthKb(
      [&] { c = gis::ImportNmtPoints(store_, big, gis::NmtMode::WholeScreen, kEverywhere); });
  EXPECT_EQ(c.lines, 2);
  EXPECT_EQ(c.added, 1);
  EXPECT_LT(grownKb, 64 * 1024);
}
