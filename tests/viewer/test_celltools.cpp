// The viewer's cell tools without a window: the square of a point, cell codes put into names under
// a cell map made by the test, naming ranges read from CSV texts of every kind (and damaged ones),
// the range found for a point, names and events fixed by ranges, a scenery saved after the tools
// that loads and joins as before, and the group written into a cell's folder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Celltools.h"
#include "viewer/Terenview.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kCellOriginX = 500000, kCellOriginY = 250000;

// A straight track from (x1, 0, z1) to (x2, 0, z2); `kind` "normal" or the like.
std::string CellTrack(const std::string& name, double x1, double z1, double x2, double z2,
                      const std::string& tail = "", const std::string& kind = "normal") {
  auto n = [](double v) { return std::to_string(int(v)); };
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         n(x1) + " 0 " + n(z1) + " 0\r\n0 0 0\r\n0 0 0\r\n" + n(x2) + " 0 " + n(z2) + " 0\r\n0\r\n" + tail +
         "endtrack\r\n";
}

// A switch from (x, 0, z): its main branch 30 m along x, the second 3 m aside.
std::string CellSwitch(const std::string& name, double x, double z) {
  auto n = [](double v) { return std::to_string(int(v)); };
  return "node -1 0 " + name + " track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" + n(x) +
         " 0 " + n(z) + " 0\r\n0 0 0\r\n0 0 0\r\n" + n(x + 30) + " 0 " + n(z) + " 0\r\n0\r\n" + n(x) + " 0 " + n(z) +
         " 0\r\n0 0 0\r\n0 0 0\r\n" + n(x + 30) + " 0 " + n(z + 3) + " 0\r\n0\r\nendtrack\r\n";
}

// The map of the tests: ABC over the square of scene x in (0, 1000], z in [0, 1000) under the
// origin (500 km, 250 km), WYZ over the next one west (x in (1000, 2000]).
store::CellFile CellMapOfTest() {
  store::CellFile m;
  m.SetCodeAt(499, 250, "ABC");
  m.SetCodeAt(498, 250, "WYZ");
  m.UpdateExtents();
  return m;
}

class CellToolsTest : public SceneryFixture {
 protected:
  void SetUp() override {
    SceneryFixture::SetUp();
    GisDataFolder = "gisdata\\";
  }
  SymScenery& LoadCells(const std::string& body) {
    return Load("//$g PUWG1992 500000 250000\r\n" + body);
  }
  SymTrack* Track(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Tracks() { return TracksOf(*scenery->List(symtype::Track)); }
  // Sorted: a rename moves the track's key in the index.
  std::vector<std::string> TrackNames() {
    std::vector<std::string> names;
    for (SymTrack* t : Tracks()) names.push_back(t->Name());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> SignalNames() {
    std::vector<std::string> names;
    const SymList* list = scenery->List(symtype::Include);
    for (int i = 0; list && i < list->Count(); ++i)
      names.push_back(viewer::EntryAt<SymInclude>(*list, i)->GetParameter(1));
    return names;
  }
  // Every link as "name end -> name end", sorted.
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : Tracks())
      for (int code = 0; code < 4; ++code) {
        if (code >= 2 && !t->HasBranchBlock()) continue;
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track)
          links.push_back(t->Name() + " " + std::to_string(code) + " -> " + l.track->Name() + " " +
                          std::to_string(l.code));
      }
    std::sort(links.begin(), links.end());
    return links;
  }
  void SaveAndReload() {
    std::string error;
    ASSERT_TRUE(SaveFileItems(*scenery, &error)) << error;
    CurrentScenery = scenery.get();
    scenery->Clear();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    JoinAllTracks(Tracks(), false, 0.01);
  }
  std::string MainText() { return testing_support::ReadFile(dir / "scenery" / "test.scn"); }
};

}  // namespace

// The square of a point: column from the distance west of the origin, row from the north; points
// off the grid (or not numbers) have none, and the map answers 0 there.
TEST(CellOfPoint, SquaresOfTheGridAndOffIt) {
  const store::CellFile map = CellMapOfTest();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, z;
    bool inside;
    int column, row;
    const char* code;
  } cases[] = {
      {0.5, 0, true, 499, 250, "ABC"},     {1000, 999.9, true, 499, 250, "ABC"}, {0, 0, true, 500, 250, ""},
      {1000.5, 10, true, 498, 250, "WYZ"}, {500, -0.1, true, 499, 249, ""},       {500, 1000, true, 499, 251, ""},
      {500001, 0, false, 0, 0, ""},       {-500001, 0, false, 0, 0, ""},        {0, -250001, false, 0, 0, ""},
      {0, 750000, false, 0, 0, ""},       {nan, 0, false, 0, 0, ""},            {0, inf, false, 0, 0, ""},
      {-inf, 0, false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    int column = -7, row = -7;
    EXPECT_EQ(viewer::CellSquareOfPoint(kCellOriginX, kCellOriginY, c.x, c.z, column, row), c.inside);
    if (c.inside) {
      EXPECT_EQ(column, c.column);
      EXPECT_EQ(row, c.row);
    }
    const int id = viewer::CellOfPoint(map, kCellOriginX, kCellOriginY, c.x, c.z);
    EXPECT_EQ(id == 0 ? std::string() : store::CellCodeFromId(id), c.code);
  }
}

// In the cell ABC: numbers and plain lower-case names take the code, a switch with its first
// letter in capital; an old prefix is replaced only when a name follows it; capitals, "none",
// names outside every cell and commented-out tracks stay. Signals take the capital code unless
// they hold "_"; other includes stay.
TEST_F(CellToolsTest, CellCodesGoIntoNames) {
  LoadCells(CellTrack("123", 10, 10, 60, 10) + CellSwitch("123", 100, 10) + CellTrack("t1", 200, 10, 250, 10) +
            CellTrack("xy_ab", 300, 10, 350, 10) + CellTrack("xy_12", 300, 20, 350, 20) +
            CellTrack("x_12", 300, 30, 350, 30) + CellTrack("abcd_1", 300, 40, 350, 40) +
            CellTrack("abc_1", 300, 50, 350, 50) + CellTrack("Xy", 300, 60, 350, 60) +
            CellTrack("none", 300, 70, 350, 70) + CellTrack("w1", 1100, 10, 1150, 10) +
            CellTrack("far", -5000, 10, -4950, 10) + CellTrack("old1", 400, 10, 450, 10) +
            "include ss3.inc S1 48 0 2 90 5 end\r\ninclude ss3.inc S_2 48 0 4 90 5 end\r\n"
            "include ss3.inc S3 -5000 0 4 90 5 end\r\ninclude drzewo.inc D1 48 0 6 90 5 end\r\n");
  // A commented-out entry (its ActiveFlag clear) keeps its name.
  Track("old1")->SetActive(false);
  const store::CellFile map = CellMapOfTest();
  const viewer::NameCounts counts = viewer::AddCellCodesToNames(*scenery, map, kCellOriginX, kCellOriginY);
  std::vector<std::string> names{"abc_123", "Abc_123", "abc_t1", "abc_ab", "xy_12", "x_12",
                                 "abcd_1",  "abc_1",   "Xy",     "none",   "wyz_w1", "far", "old1"};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(TrackNames(), names);
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"Abc_S1", "S_2", "S3", "D1"}));
  EXPECT_EQ(counts.added, 5);
  EXPECT_EQ(counts.changed, 1);
  EXPECT_EQ(viewer::CellCodesCaption(counts), std::string("Dopisano kodów komórek: 5, zmieniono: 1"_cp));
  // A second run finds every name done.
  const viewer::NameCounts again = viewer::AddCellCodesToNames(*scenery, map, kCellOriginX, kCellOriginY);
  EXPECT_EQ(again.added + again.changed, 0);
}

// Saved after the codes and the range prefixes, the scenery keeps every other byte (CR LF too),
// loads with the new names and joins as before.
TEST_F(CellToolsTest, SavedAfterTheToolsLoadsAndJoinsAsBefore) {
  const std::string text = "//$g PUWG1992 500000 250000\r\n// stacja\r\n" + CellTrack("t1", 100, 10, 150, 10) +
                           CellSwitch("7", 150, 10) + CellTrack("t2", 180, 10, 230, 10, "event1 Sp1_info\r\n") +
                           CellTrack("t3", 180, 13, 230, 13) + "include ss3.inc S1 148 0 2 90 5 end\r\n" +
                           CellTrack("far", -5000, 0, -4950, 0);
  Load(text);
  JoinAllTracks(Tracks(), false, 0.01);
  std::vector<std::string> links = Links();
  ASSERT_GE(links.size(), 6u);
  const store::CellFile map = CellMapOfTest();
  viewer::AddCellCodesToNames(*scenery, map, kCellOriginX, kCellOriginY);
  std::vector<viewer::NamingRange> ranges;
  ASSERT_EQ(viewer::ParseNamingRanges("Ko=Kolo,0,100,10,500\r\n", "PUWG1992", kCellOriginX, kCellOriginY, ranges), 1);
  const viewer::NameCounts fixed = viewer::FixNamesByRanges(*scenery, ranges);
  EXPECT_EQ(fixed.changed, 2);  // Abc_7 and Abc_S1 take Ko
  EXPECT_EQ(fixed.events, 1);
  SaveAndReload();
  for (std::string& l : links)
    for (auto [from, to] : {std::pair<std::string, std::string>{"t1 ", "abc_t1 "}, {"t2 ", "abc_t2 "},
                            {"t3 ", "abc_t3 "}, {"7 ", "Ko_7 "}})
      for (size_t at = 0; (at = l.find(from, at)) != std::string::npos; at += to.size())
        if (at == 0 || l[at - 1] == ' ') l.replace(at, from.size(), to);
  std::sort(links.begin(), links.end());
  EXPECT_EQ(Links(), links);
  EXPECT_EQ(Track("abc_t2")->Event(1), "Ko_Sp1_info");
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"Ko_S1"}));
  const std::string saved = MainText();
  EXPECT_EQ(saved.rfind("//$g PUWG1992 500000 250000\r\n// stacja\r\nnode -1 0 abc_t1 track", 0), 0u) << saved;
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), std::count(saved.begin(), saved.end(), '\r')) << saved;
  EXPECT_NE(saved.find("node -1 0 abc_t3 track normal"), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(saved.size() - CellTrack("far", -5000, 0, -4950, 0).size()), CellTrack("far", -5000, 0, -4950, 0));
}

// The range lines of every kind: scene coordinates (0), PUWG 1992 (1, and 1992 only for a
// scenery in that system), the prefix before "=", and lines that give no range dropped.
TEST(NamingRanges, LinesOfEveryKindAndDamagedOnes) {
  const struct {
    const char* line;
    const char* system;
    bool kept;
    double x, z, radius;
    const char* prefix;
  } cases[] = {
      {"Abc=Some place,0,100,-20,50", "PUWG1992", true, 100, -20, 50, "Abc"},
      {"Ko=Kolo,1,499900,250030,300", "GK", true, 100, 30, 300, "Ko"},
      {"Ko=Kolo,1992,499900,250030,300", "PUWG1992", true, 100, 30, 300, "Ko"},
      {"Ko=Kolo,1992,499900,250030,300", "GK", false, 0, 0, 0, ""},
      {"Ko=Kolo,1992,499900,250030,300", "puwg1992", false, 0, 0, 0, ""},
      {"Bez znaku rownosci,0,1,2,3", "PUWG1992", true, 1, 2, 3, ""},
      {"\"Q=Kolo, stacja\",0,1,2,3", "PUWG1992", true, 1, 2, 3, "Q"},
      {"Ab=x, 1 ,1,2,3", "PUWG1992", true, 500000 - 1, 2 - 250000, 3, "Ab"},
      {"Ab=x,2,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x,1.0,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x,zero,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x;0;1;2;3", "PUWG1992", false, 0, 0, 0, ""},
      {"\"Ab=x,0,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x,0,1,2", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x,0,1,2,-5", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x,0,1,2,nan", "PUWG1992", false, 0, 0, 0, ""},
      {"Ab=x,0,nan,2,5", "PUWG1992", true, 0, 2, 5, "Ab"},
      {"Ab=x,0,1e999,2,5", "PUWG1992", true, 0, 2, 5, "Ab"},
      {"Ab=x,0,1,2,1e999", "PUWG1992", false, 0, 0, 0, ""},
      {"A b=x,0,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"A\tb=x,0,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"A//b=x,0,1,2,3", "PUWG1992", false, 0, 0, 0, ""},
      {"=x,0,1,2,3", "PUWG1992", true, 1, 2, 3, ""},
      {",0,1,2,3", "PUWG1992", true, 1, 2, 3, ""},
      {"", "PUWG1992", false, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<viewer::NamingRange> ranges;
    const int32_t added = viewer::ParseNamingRanges(c.line, c.system, kCellOriginX, kCellOriginY, ranges);
    ASSERT_EQ(added, c.kept ? 1 : 0);
    ASSERT_EQ(ranges.size(), size_t(added));
    if (!c.kept) continue;
    EXPECT_EQ(ranges[0].x, c.x);
    EXPECT_EQ(ranges[0].z, c.z);
    EXPECT_EQ(ranges[0].radius, c.radius);
    EXPECT_EQ(viewer::NamingRangePrefix(ranges[0]), c.prefix);
  }
  // Several lines, ends of any kind, kept in their order.
  std::vector<viewer::NamingRange> ranges;
  EXPECT_EQ(viewer::ParseNamingRanges("A=a,0,1,1,1\nno comma here\r\nB=b,0,2,2,2\rC=c,0,3,3,3", "GK", kCellOriginX,
                                      kCellOriginY, ranges),
            3);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[2].name, "C=c");
}

// Lines of a megabyte (of letters, of quotes, of commas) end in a defined result, not in a hang (a
// quiet machine takes about a second under the sanitizers).
TEST(NamingRanges, MegabyteLinesGiveADefinedResultQuickly) {
  const std::string mb(1 << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  std::vector<viewer::NamingRange> ranges;
  EXPECT_EQ(viewer::ParseNamingRanges("Ab=" + mb + ",0,1,2,3", "PUWG1992", 0, 0, ranges), 1);
  EXPECT_EQ(ranges.back().name.size(), mb.size() + 3);
  EXPECT_EQ(viewer::ParseNamingRanges(std::string(1 << 20, '"') + ",0,1,2,3", "PUWG1992", 0, 0, ranges), 1);
  EXPECT_EQ(viewer::ParseNamingRanges("\"" + mb + "\"\"" + std::string(1 << 20, '"') + ",0", "PUWG1992", 0, 0, ranges), 0);
  EXPECT_EQ(viewer::ParseNamingRanges(std::string(1 << 20, ','), "PUWG1992", 0, 0, ranges), 0);
  EXPECT_EQ(viewer::ParseNamingRanges(std::string(1 << 20, '\n'), "PUWG1992", 0, 0, ranges), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// The range of a point: strictly inside, the first listed of overlapping ones; none without ranges.
TEST(NamingRanges, TheFirstCircleHoldingThePointStrictly) {
  std::vector<viewer::NamingRange> ranges;
  EXPECT_EQ(viewer::FindNamingRange(ranges, 0, 0), -1);
  ASSERT_EQ(viewer::ParseNamingRanges("A=a,0,0,0,100\r\nB=b,0,150,0,100\r\n", "GK", 0, 0, ranges), 2);
  const struct {
    double x, z;
    int range;
  } cases[] = {{0, 0, 0}, {99.99, 0, 0}, {100, 0, 1}, {0, 100, -1}, {75, 0, 0}, {200, 0, 1}, {250, 0, -1},
               {std::numeric_limits<double>::quiet_NaN(), 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(viewer::FindNamingRange(ranges, c.x, c.z), c.range) << c.x << " " << c.z;
}

// In the range Abc: switches and signals get the prefix (an old one with a capital replaced),
// other tracks keep their names, "info" events of every track get it by the rule; a first field
// without "=" gives names "_" alone.
TEST_F(CellToolsTest, NamesAndEventsFixedByRanges) {
  LoadCells(CellSwitch("12", 0, 0) + CellSwitch("Xy_5", 0, 10) + CellSwitch("xy_6", 0, 20) +
            CellSwitch("Abc_7", 0, 30) + CellTrack("t1", 0, 40, 30, 40, "event1 Sp12_info\r\nevent2 info1\r\n") +
            CellTrack("t2", 0, 50, 30, 50, "event1 Xyz_info\r\nevent2 To_x_info\r\n") +
            CellTrack("t3", 0, 60, 30, 60, "event1 a_info\r\nevent2 Sp12_stop\r\n") +
            CellSwitch("99", 5000, 0) + CellSwitch("77", -5000, 0) +
            "include ss3.inc S1 5 0 2 90 5 end\r\ninclude ss3.inc Xy_S2 5 0 4 90 5 end\r\n"
            "include ss3.inc none 5 0 4 90 5 end\r\ninclude drzewo.inc D1 5 0 6 90 5 end\r\n");
  std::vector<viewer::NamingRange> ranges;
  ASSERT_EQ(viewer::ParseNamingRanges("Abc=Some place,0,0,0,1000\r\nbez opisu,0,5000,0,100\r\n", "PUWG1992",
                                      kCellOriginX, kCellOriginY, ranges),
            2);
  const viewer::NameCounts counts = viewer::FixNamesByRanges(*scenery, ranges);
  std::vector<std::string> names{"Abc_12", "Abc_5", "xy_6", "Abc_7", "t1", "t2", "t3", "_99", "77"};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(TrackNames(), names);
  EXPECT_EQ(Track("t1")->Event(1), "Abc_Sp12_info");
  EXPECT_EQ(Track("t1")->Event(2), "Abc_info1");
  EXPECT_EQ(Track("t2")->Event(1), "Xyz_info");
  EXPECT_EQ(Track("t2")->Event(2), "Abc_To_x_info");
  EXPECT_EQ(Track("t3")->Event(1), "Abc_a_info");
  EXPECT_EQ(Track("t3")->Event(2), "Sp12_stop");
  EXPECT_TRUE(Track("t1")->IsModified());
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"Abc_S1", "Abc_S2", "none", "D1"}));
  EXPECT_EQ(counts.added, 3);
  EXPECT_EQ(counts.changed, 2);
  EXPECT_EQ(counts.events, 4);
  EXPECT_EQ(viewer::RangeNamesCaption(counts), std::string("Dopisano przedrostków: 3, zmieniono: 2w eventach: 4"_cp));
  // No ranges: nothing changes.
  const viewer::NameCounts none = viewer::FixNamesByRanges(*scenery, {});
  EXPECT_EQ(none.added + none.changed + none.events, 0);
}

// The ranges file: the system's ".CSV" in the GIS folder, else "nazwy.csv"; a system name that is
// no plain name never reaches a path; loading again replaces the ranges; no file leaves none.
TEST_F(CellToolsTest, TheRangesFileOfTheSystem) {
  LoadCells("");
  testing_support::WriteFile(dir / "gisdata" / "PUWG1992.CSV", "G=gis,0,1,2,3\r\n");
  testing_support::WriteFile(dir / "nazwy.csv", "N=nazwy,0,1,2,3\r\nM=nazwy,0,1,2,3\r\n");
  testing_support::WriteFile(dir / "X.CSV", "X=outside,0,1,2,3\r\n");
  std::vector<viewer::NamingRange> ranges;
  std::string file;
  EXPECT_EQ(viewer::LoadNamingRanges("gisdata\\", "PUWG1992", 0, 0, ranges, &file), 1);
  EXPECT_EQ(file, "gisdata\\PUWG1992.CSV");
  EXPECT_EQ(viewer::LoadNamingRanges("gisdata\\", "GK", 0, 0, ranges, &file), 2);
  EXPECT_EQ(file, "nazwy.csv");
  EXPECT_EQ(ranges.size(), 2u);
  EXPECT_EQ(viewer::LoadNamingRanges("gisdata\\", "..\\X", 0, 0, ranges, &file), 2);
  EXPECT_EQ(file, "nazwy.csv");
  fs::remove(dir / "nazwy.csv");
  EXPECT_EQ(viewer::LoadNamingRanges("gisdata\\", "GK", 0, 0, ranges, &file), 0);
  EXPECT_TRUE(ranges.empty());
}

// The group into the cell's folder: active tracks of mark 2 and the includes bound to them, in the
// scenery's order; mark 3 and a commented-out member stay out; an empty group makes an empty file.
TEST_F(CellToolsTest, GroupIntoTheCellFolder) {
  const std::string in1 = CellTrack("g1", 0, 0, 50, 0), in2 = CellTrack("g2", 50, 0, 100, 0);
  LoadCells(in1 + CellTrack("g3", 100, 0, 150, 0) + CellTrack("g4", 150, 0, 200, 0) + in2 +
            CellTrack("o1", 200, 0, 250, 0) + "include ss3.inc S1 48 0 2 90 5 end\r\n");
  const std::string main = MainText();
  std::string message;
  // Nothing in the group yet: an empty file.
  ASSERT_TRUE(viewer::SaveGroupToCell(*scenery, "ABC", message)) << message;
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "vkABC" / "T.SCM"), "");
  Track("g1")->SetGroupMark(2);
  Track("g2")->SetGroupMark(2);
  Track("g3")->SetGroupMark(3);
  Track("g4")->SetGroupMark(2);
  Track("g4")->SetActive(false);  // commented out
  const SymList* includes = scenery->List(symtype::Include);
  ASSERT_EQ(includes->Count(), 1);
  viewer::EntryAt<SymInclude>(*includes, 0)->SetTrack(Track("g2"));
  ASSERT_TRUE(viewer::SaveGroupToCell(*scenery, "ABC", message)) << message;
  EXPECT_EQ(message, "Zapisano scenery\\vkABC\\T.SCM");
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "vkABC" / "T.SCM"),
            in1 + in2 + "include ss3.inc S1 48 0 2 90 5 end\r\n");
  EXPECT_EQ(MainText(), main);
  EXPECT_FALSE(Track("g1")->IsModified());
}

// Codes other than three capitals are refused before anything is made; a folder that cannot be
// made is named and nothing is written.
TEST_F(CellToolsTest, BadCodesAndFoldersThatCannotBeMade) {
  LoadCells(CellTrack("g1", 0, 0, 50, 0));
  Track("g1")->SetGroupMark(2);
  std::string message;
  for (const char* code : {"", "AB", "ABCD", "abc", "A/B", "..", "A.B", "A B", "\xA3\xD3W"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(viewer::ValidCellCode(code));
    EXPECT_FALSE(viewer::SaveGroupToCell(*scenery, code, message));
  }
  EXPECT_TRUE(viewer::ValidCellCode("ZQX"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "scenery"), fs::directory_iterator()), 1);
  // "vkDEF" is a file: the folder cannot be made there.
  testing_support::WriteFile(dir / "scenery" / "vkDEF", "mine");
  EXPECT_FALSE(viewer::SaveGroupToCell(*scenery, "DEF", message));
  EXPECT_NE(message.find("scenery\\vkDEF"), std::string::npos) << message;
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "vkDEF"), "mine");
}
