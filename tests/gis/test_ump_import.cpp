// The mapping project's polylines into a new PUWG store: segments, names, links, textures and the
// shift as the map text and UMP.INI ask, templates for new types, and damaged texts ending with a
// message naming the line or a defined result.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "gis/Newstore.h"
#include "gis/Umpimport.h"
#include "platform/Ini.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Cell.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "support/TestSupport.h"
#include "UmpTestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using ump_test::Object;

namespace {

// Origin of the store: 632 km east, 480 km north (636 and 486 rounded down to multiples of 8).
constexpr double kOriginEast = 632000, kOriginNorth = 480000;

// Each test gets its own folder, an empty store loaded from disk and a UMP.INI with two types, the
// railway 0x14 in layer 0x40 and the road 0x1 in layer 0x50. Settings replaces the INI, Run
// imports a map text, and Made picks out what that run added. The store is kept between runs of
// one test, so records pile up and only firstNew_ tells the runs apart.
class UmpImport : public ::testing::Test {
 protected:
  // CurrentStore is a global, so it is cleared after the load: the import under test gets its
  // store as an argument and has to work with no current one.
  UmpImport() {
    std::string error;
    EXPECT_TRUE(gis::WriteEmptyStore(dir_ / "nowy.vsf", 636000, 486000, &error)) << error;
    EXPECT_EQ(store_.LoadFromFile(dir_ / "nowy.vsf"), store::VsfLoad::Loaded);
    store::CurrentStore = nullptr;
    Settings(ump_test::Section("0x14", "rail", "0x40", "1.435", "szyna", "podsypka", "100") +
             ump_test::Section("0x1", "road", "0x50", "7", "asfalt", "asfalt", "120"));
  }
  // The body runs before store_ is destroyed, so the global cannot be left pointing at a dead
  // store for the next test.
  ~UmpImport() override { store::CurrentStore = nullptr; }

  // Has to come before Run, which opens the INI anew each time. The text is the whole file: types
  // it leaves out become unknown.
  void Settings(const std::string& text) { testing_support::WriteFile(dir_ / "UMP.INI", text); }
  gis::UmpImportResult Run(const std::string& map, const gis::UmpImportOptions& options = {}) {
    testing_support::WriteFile(dir_ / "mapa.txt", map);
    plat::IniFile ini(dir_ / "UMP.INI");
    // Taken before the import: new records go into slots from this number upward.
    const int before = store_.SlotCount();
    gis::UmpImportResult r = gis::ImportUmpPolylines(store_, dir_ / "mapa.txt", ini, options);
    firstNew_ = before;
    return r;
  }
  // Records made by the last run, of the given layer (-1: all).
  std::vector<VsfRecord*> Made(int layer = -1) const {
    // Slots of kind 0 hold no record and are passed over. The layer is the high byte of the kind:
    // 0x4001 is in layer 0x40, 0x2140 in 0x21.
    std::vector<VsfRecord*> out;
    for (int n = firstNew_; n < store_.SlotCount(); ++n)
      if (VsfRecord* r = store_.SlotAt(n); r->kind != 0 && (layer < 0 || r->Layer() == layer)) out.push_back(r);
    return out;
  }
  // GetCurveText is given a record but no store, so store_ is made the current one for the call.
  std::string CurveText(VsfRecord* r) {
    store::CurrentStoreScope scope;
    store::CurrentStore = &store_;
    return store::GetCurveText(r);
  }
  // Metres from the origin to store units of 1/8192 m, rounded to the nearest: 636000 - 632000 =
  // 4000 m gives 32768000. The result fits 32 bits only below 262144 m.
  static int32_t U(double metres) { return int32_t(std::floor(metres * 8192 + 0.5)); }

  testing_support::ScratchDir dir_;
  store::BinManager store_;
  // Slot count before the last run; a test that imports without Run has to set it itself.
  int firstNew_ = 0;
};

// Three points give two segments and two points give one, so the two objects make three tracks.
// The names "szyna" and "podsypka" from UMP.INI are looked up again for the second object rather
// than stored twice.
TEST_F(UmpImport, RailwayMakesLinkedStraightsWithTexturesOncePerName) {
  const gis::UmpImportResult r =
      Run(Object("0x14", "Linia 8", {{636000, 486000}, {636100, 486000}, {636200, 486050}}) +
          Object("0x14", "Linia 9", {{636000, 486200}, {636100, 486200}}));
  ASSERT_TRUE(r.imported) << r.error;
  const std::vector<VsfRecord*> tracks = Made(0x40);
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(r.textures, 2);  // "szyna" and "podsypka", once for both objects
  const std::vector<VsfRecord*> rail = Made(0x20), ballast = Made(0x21);
  ASSERT_EQ(rail.size(), 1u);
  ASSERT_EQ(ballast.size(), 1u);
  EXPECT_EQ(rail[0]->kind, 0x2040);
  EXPECT_EQ(ballast[0]->kind, 0x2140);
  EXPECT_EQ(ballast[0]->U32At(24), 1435u);
  EXPECT_EQ(ballast[0]->U16At(30), 600);
  EXPECT_EQ(ballast[0]->U16At(32), 900);
  EXPECT_EQ(ballast[0]->U16At(38), 900);
  for (VsfRecord* t : tracks) {
    EXPECT_EQ(t->kind, 0x4001);  // a straight
    // The INI gives the width in metres, the record holds millimetres: 1.435 becomes 1435.
    EXPECT_EQ(t->width1, 1435);
    EXPECT_EQ(t->width2, 1435);
    EXPECT_EQ(t->limit, 100);
    EXPECT_EQ(t->word84, store_.IdOfAddress(rail[0]));
    EXPECT_EQ(t->word88, store_.IdOfAddress(ballast[0]));
    EXPECT_EQ(t->length, store::PointDistance2D(t->End1(), t->End2()));
  }
  // Two units are about a quarter of a millimetre, which leaves room for rounding on the way from
  // the map text.
  EXPECT_NEAR(tracks[0]->End1().x, U(636000 - kOriginEast), 2);
  EXPECT_NEAR(tracks[0]->End1().y, U(486000 - kOriginNorth), 2);
  EXPECT_NEAR(tracks[1]->End2().x, U(636200 - kOriginEast), 2);
  // The first object's two segments are joined; the second object starts apart.
  EXPECT_EQ(tracks[0]->end2Link, store_.IdOfAddress(tracks[1]));
  // A link is the neighbour's id, plus 1 when it is the neighbour's second end that is met. The
  // first track's end 2 meets end 1 of the second, so that link is the bare id, while the way back
  // carries the 1. Zero means a free end.
  EXPECT_EQ(tracks[1]->end1Link, store_.IdOfAddress(tracks[0]) + 1);
  EXPECT_EQ(tracks[2]->end1Link, 0u);
  EXPECT_EQ(tracks[1]->end2Link, 0u);
}

// The road's section names "asfalt" for both textures. The record made for the first role, in
// layer 0x20, serves the second as well, so layer 0x21 stays empty and both words hold the same
// id.
TEST_F(UmpImport, SameTextureNameInBothRolesIsOneRecord) {
  Run(Object("0x1", "Droga", {{636000, 486000}, {636100, 486000}}));
  const std::vector<VsfRecord*> roads = Made(0x50);
  ASSERT_EQ(roads.size(), 1u);
  EXPECT_EQ(Made(0x20).size(), 1u);
  EXPECT_TRUE(Made(0x21).empty());
  EXPECT_EQ(roads[0]->word84, roads[0]->word88);
  EXPECT_EQ(roads[0]->width1, 7000);
  EXPECT_EQ(roads[0]->limit, 120);
  EXPECT_EQ(CurveText(roads[0]), "Droga");
}

// An unlabelled railway segment is named "t" and its own slot number, so each segment of one
// object gets a different name. The textures are allocated before the segments, which is why the
// filling stops two slots short of 300.
TEST_F(UmpImport, RailwayNamesCarryTheSlotNumber) {
  // Filled so that the two textures take slots 298 and 299 and the segments 300 and 301.
  while (store_.SlotCount() < 298) store_.Allocate(0x1000, 1, false);
  store::CurrentStore = nullptr;
  Run(Object("0x14", "", {{636000, 486000}, {636100, 486000}, {636200, 486000}}));
  const std::vector<VsfRecord*> tracks = Made(0x40);
  ASSERT_EQ(tracks.size(), 2u);
  // An id divided by 128 gives the slot.
  EXPECT_EQ(store_.IdOfAddress(tracks[0]) / 128, 300u);
  EXPECT_EQ(CurveText(tracks[0]), "t300");
  EXPECT_EQ(CurveText(tracks[1]), "t301");
}

// A label this long goes into a text record of its own, and the segments hold its id in word108
// instead of a copy each.
TEST_F(UmpImport, LongRoadLabelIsStoredOnceAndShared) {
  const std::string label = "Droga krajowa numer 7 abc";  // 25 characters
  ASSERT_EQ(label.size(), 25u);
  const gis::UmpImportResult r =
      Run(Object("0x1", label, {{636000, 486000}, {636100, 486000}, {636200, 486000}, {636300, 486000}}));
  EXPECT_EQ(r.nameRecords, 1);
  // Layer 0x20 also holds the "asfalt" texture, so the text record has to be told from it by its
  // kind.
  const std::vector<VsfRecord*> names = Made(0x20);
  VsfRecord* shared = nullptr;
  for (VsfRecord* n : names)
    if (n->kind == store::kKindText) shared = n;
  ASSERT_NE(shared, nullptr);
  // The count leaves out the first user: three segments give 2.
  EXPECT_EQ(shared->value, 2);  // three segments share it
  for (VsfRecord* road : Made(0x50)) {
    EXPECT_EQ(road->word108, store_.IdOfAddress(shared));
    EXPECT_EQ(CurveText(road), "Droga_krajowa_numer_7_abc");
  }
}

// After "~[...]" the blanks at both ends are dropped, and a "~" with no bracket gives an empty
// label. Without "~" nothing is trimmed, so the last blank of "Ulica  Dluga " becomes an
// underscore too. Each inner blank gives its own underscore; runs are not merged.
TEST_F(UmpImport, LabelsAreCutAndBlanksBecomeUnderscores) {
  const struct {
    const char* rest;
    const char* label;
  } cases[] = {{"~[0x1f] Rzeka Probna", "Rzeka_Probna"},
               {"~bez", ""},
               {"Ulica  Dluga ", "Ulica__Dluga_"},
               {"~[x]   Nad  wodą ", "Nad__wodą"}};
  for (const auto& c : cases) EXPECT_EQ(gis::UmpLabelOf(c.rest), c.label) << c.rest;
}

// Each shifted point moves square to the segment that arrives at it. The corner at (636100,
// 486000) is reached eastwards and moves 1.5 m north; the last point is reached northwards and
// moves 1.5 m west, to 636098.5. The first point has no arriving segment and stays.
TEST_F(UmpImport, ShiftMovesEveryPointButTheFirstToTheLeft) {
  gis::UmpImportOptions options;
  options.shiftMm = 1500;
  Run(Object("0x14", "L", {{636000, 486000}, {636100, 486000}, {636100, 486100}}), options);
  const std::vector<VsfRecord*> tracks = Made(0x40);
  ASSERT_EQ(tracks.size(), 2u);
  // Same rounding as U, with the same two units of play; the 1.5 m shift is 12288 units, so a
  // missing shift cannot pass.
  auto near = [](int32_t got, double want) { return std::abs(got - std::floor(want * 8192 + 0.5)) <= 2; };
  // Eastwards the left is north; northwards it is west.
  EXPECT_TRUE(near(tracks[0]->End1().x, 636000 - kOriginEast));
  EXPECT_TRUE(near(tracks[0]->End1().y, 486000 - kOriginNorth));
  EXPECT_TRUE(near(tracks[0]->End2().x, 636100 - kOriginEast)) << tracks[0]->End2().x;
  EXPECT_TRUE(near(tracks[0]->End2().y, 486001.5 - kOriginNorth)) << tracks[0]->End2().y;
  EXPECT_TRUE(near(tracks[1]->End2().x, 636098.5 - kOriginEast)) << tracks[1]->End2().x;
  EXPECT_TRUE(near(tracks[1]->End2().y, 486100 - kOriginNorth)) << tracks[1]->End2().y;
  // Roads are never shifted.
  Run(Object("0x1", "D", {{636000, 486000}, {636100, 486000}}), options);
  EXPECT_TRUE(near(Made(0x50)[0]->End2().y, 486000 - kOriginNorth));
}

// Refitting changes the shape of segments but not their number: five points still give four.
TEST_F(UmpImport, ShortSegmentsAreRefittedWithJointsClosed) {
  Run(Object("0x14", "K", {{636000, 486000}, {636010, 486001}, {636020, 486003}, {636030, 486006}, {636130, 486020}}));
  const std::vector<VsfRecord*> tracks = Made(0x40);
  ASSERT_EQ(tracks.size(), 4u);
  for (size_t i = 0; i + 1 < tracks.size(); ++i) {
    // Compared exactly, with no tolerance: neighbours have to share the very same end point after
    // the refit.
    EXPECT_EQ(tracks[i]->End2().x, tracks[i + 1]->End1().x) << i;
    EXPECT_EQ(tracks[i]->End2().y, tracks[i + 1]->End1().y) << i;
    EXPECT_EQ(tracks[i]->end2Link, store_.IdOfAddress(tracks[i + 1])) << i;
  }
  // The 10 m pieces were re-fitted as curves; the last, 100 m, stays straight.
  EXPECT_NE(tracks[1]->kind & 7, 1);
  EXPECT_EQ(tracks[3]->kind & 7, 1);
}

// Joints across a point that the cell filter leaves out: 0.99 m is joined (and closed), 1 m is not.
TEST_F(UmpImport, EndsCloserThanOneMetreAreLinked) {
  store::CellFile cells;
  for (int row = 480; row <= 490; ++row) {
    // A cell's number is the kilometre rounded to the nearest, so column 636 ends at easting
    // 636500: 636499.5 lies in BCD, while 636500.49 and 636500.5 lie in XYZ.
    cells.SetIdAt(636, row, store::CellFile::IdFromCode("BCD"));
    cells.SetIdAt(637, row, store::CellFile::IdFromCode("XYZ"));
  }
  std::string error;
  ASSERT_TRUE(cells.SaveToFile((dir_ / "cells.def").string(), &error)) << error;
  store::CellFile loaded;
  ASSERT_TRUE(loaded.LoadFromFile((dir_ / "cells.def").string(), &error)) << error;
  gis::UmpImportOptions options;
  // The cell filter works only with everyCell off. The options hold a pointer, so the loaded cells
  // have to outlive the runs.
  options.everyCell = false;
  options.cells = &loaded;
  options.cellId = store::CellFile::IdFromCode("BCD");
  // The third point lies in the other cell, so the segment ending there is left out, and two roads
  // remain with the gap between them. The gap is added to both coordinates and each is measured by
  // itself: 0.99 m each way is linked although the straight distance is 1.4 m.
  for (const double gap : {0.99, 1.0}) {
    const double bx = 636499.5, by = 486000;
    const gis::UmpImportResult r = Run(
        Object("0x1", "D", {{636000, 486000}, {bx, by}, {bx + gap, by + gap}, {636300, 486100}}), options);
    const std::vector<VsfRecord*> roads = Made(0x50);
    ASSERT_EQ(roads.size(), 2u) << gap << r.error;
    const bool linked = roads[0]->end2Link == store_.IdOfAddress(roads[1]);
    EXPECT_EQ(linked, gap < 1.0) << gap;
    EXPECT_EQ(roads[1]->end1Link != 0, gap < 1.0) << gap;
    if (linked) {
      EXPECT_EQ(roads[1]->End1().x, roads[0]->End2().x);
      EXPECT_EQ(roads[1]->End1().y, roads[0]->End2().y);
    } else {
      // One metre is 8192 units: an unlinked end keeps its own place.
      EXPECT_NEAR(roads[1]->End1().x - roads[0]->End2().x, 8192, 1);
    }
  }
  // A segment is made when its end point lies in the cell; a point of the other cell makes none.
  Run(Object("0x1", "D", {{636100, 486000}, {636900, 486000}, {636200, 486000}}), options);
  // Of the points at 636100, 636900 and 636200 only the last ends a segment inside the cell. That
  // segment still starts at the outside point 636900.
  ASSERT_EQ(Made(0x50).size(), 1u);
  EXPECT_NEAR(Made(0x50)[0]->End1().x, U(636900 - kOriginEast), 2);
}

// A line of n points gives n - 1 segments, so a single point gives none.
TEST_F(UmpImport, PointCountsGiveSegmentCounts) {
  Run(Object("0x1", "A", {{636000, 486000}}));
  EXPECT_TRUE(Made(0x50).empty());
  Run(Object("0x1", "A", {{636000, 486000}, {636010, 486000}, {636020, 486000}, {636030, 486000}}));
  EXPECT_EQ(Made(0x50).size(), 3u);
}

// The first run writes a section for type 0x6 into UMP.INI. The second finds it there and adds no
// other, but the template's placeholders, trackcode 0x00 among them, still make no record.
TEST_F(UmpImport, UnknownTypeLeavesTemplateAndImportsNothing) {
  for (int run = 0; run < 2; ++run) {
    const gis::UmpImportResult r = Run(Object("0x6", "Ulica", {{636000, 486000}, {636100, 486000}}));
    EXPECT_TRUE(r.imported);
    EXPECT_EQ(r.templates, run == 0 ? 1 : 0);
    EXPECT_TRUE(Made().empty());
  }
  plat::IniFile ini(dir_ / "UMP.INI");
  EXPECT_EQ(ini.ReadSection("POLYLINE.Type=0x6"),
            (std::vector<std::string>{"opis", "tracktype", "trackcode", "width", "side", "slope", "height", "velocity"}));
  EXPECT_EQ(ini.ReadString("POLYLINE.Type=0x6", "opis", ""), "????");
  EXPECT_EQ(ini.ReadString("POLYLINE.Type=0x6", "trackcode", ""), "0x00");
}

// Codes outside the path-segment layers would make signals, poles or wrapped kinds.
TEST_F(UmpImport, TrackcodeOutsideThePathLayersCreatesNothing) {
  // 0x3f and 0x70 lie just outside the allowed 0x40 to 0x6F. 0x140 would become 0x40 if cut to a
  // byte, so the range has to be checked on the full number.
  for (const char* code : {"0x14", "0x3f", "0x70", "0x90", "0x140", "-1", "0x4000"}) {
    Settings(ump_test::Section("0x14", "rail", code, "1.435", "szyna", "podsypka", "100"));
    const gis::UmpImportResult r = Run(Object("0x14", "L", {{636000, 486000}, {636100, 486000}}));
    EXPECT_TRUE(r.imported) << code;
    // Made without a layer counts textures too: a refused code leaves not even those behind.
    EXPECT_TRUE(Made().empty()) << code;
  }
  Settings(ump_test::Section("0x14", "rail", "0x6f", "1.435", "szyna", "podsypka", "100"));
  Run(Object("0x14", "L", {{636000, 486000}, {636100, 486000}}));
  EXPECT_EQ(Made(0x6F).size(), 1u);
}

// The check reads the coordinate system in the store's header, and a refusal comes before any
// record is made.
TEST_F(UmpImport, StoreOutsidePuwgIsRefused) {
  store_.Header()->coordinateSystem[0] = 'X';
  const gis::UmpImportResult r = Run(Object("0x1", "D", {{636000, 486000}, {636100, 486000}}));
  EXPECT_FALSE(r.imported);
  EXPECT_NE(r.error.find("PUWG"), std::string::npos);
  EXPECT_TRUE(Made().empty());
}

// Damaged texts: a bad number ends the run naming its line, what came before stays; other damage
// has a defined result.
TEST_F(UmpImport, DamagedTextsEndWithAMessageOrADefinedResult) {
  const std::string good = Object("0x1", "D", {{636000, 486000}, {636100, 486000}});
  const std::string far = ump_test::Data0({{636000, 486000}, {636100, 486000}});
  // Rows with an error put a good object first, and its one segment has to survive. "beyond 32
  // bits" keeps just its first segment: northing 800000 is 320000 m from the origin, past the
  // 262144 m that fit. In "far south" the last point is in range, but both before it are not, so
  // no segment has two usable ends.
  const struct {
    const char* name;
    std::string text;
    int segments;
    bool error;
  } cases[] = {
      {"no [END]", "[POLYLINE]\r\nType=0x1\r\n" + far + "\r\n", 1, false},
      {"no comma", good + "[POLYLINE]\r\nType=0x1\r\nData0=(52.1 21.0)\r\n[END]\r\n", 1, true},
      {"no bracket", good + "[POLYLINE]\r\nType=0x1\r\nData0=(52.1,21.0\r\n[END]\r\n", 1, true},
      {"nan", good + "[POLYLINE]\r\nType=0x1\r\nData0=(nan,21.0),(52.1,21.0)\r\n[END]\r\n", 1, true},
      {"1e400", good + "[POLYLINE]\r\nType=0x1\r\nData0=(52.1,21.0),(1e400,21.0)\r\n[END]\r\n", 1, true},
      {"blank", good + "[POLYLINE]\r\nType=0x1\r\nData0=( 52.1,21.0)\r\n[END]\r\n", 1, true},
      {"empty Data0", "[POLYLINE]\r\nType=0x1\r\nData0=\r\n[END]\r\n" + good, 1, false},
      {"beyond 32 bits", Object("0x1", "D", {{636000, 486000}, {636100, 486000}, {636100, 800000}, {636200, 800000}}),
       1, false},
      {"far south", "[POLYLINE]\r\nType=0x1\r\nData0=(0,19),(0,19.1),(52,19)\r\n[END]\r\n", 0, false},
      {"long label", Object("0x1", std::string(1000, 'x'), {{636000, 486000}, {636100, 486000}}) +
                         Object("0x14", std::string(1000, 'y'), {{636000, 486000}, {636100, 486000}}),
       2, false},
      {"type with ]", "[POLYLINE]\r\nType=0x1]\r\n" + far + "\r\n[END]\r\n", 0, false},
  };
  for (const auto& c : cases) {
    const gis::UmpImportResult r = Run(c.text);
    int segments = 0;
    for (VsfRecord* m : Made())
      if (m->Layer() >= 0x40 && m->Layer() <= 0x6F) ++segments;
    EXPECT_EQ(segments, c.segments) << c.name;
    EXPECT_EQ(!r.error.empty(), c.error) << c.name << ": " << r.error;
    EXPECT_EQ(r.imported, !c.error) << c.name;
    if (c.error) {
      EXPECT_EQ(r.error.rfind("Wiersz 10: ", 0), 0u) << c.name << ": " << r.error;
    }
  }
  // A type line with "]" names no section and writes none; one with "=" gets its template.
  plat::IniFile ini(dir_ / "UMP.INI");
  EXPECT_FALSE(ini.SectionExists("POLYLINE.Type=0x1]"));
  const gis::UmpImportResult r = Run("[POLYLINE]\r\nType=0x1=2\r\n" + far + "\r\n[END]\r\n");
  EXPECT_EQ(r.templates, 1);
  // ini was opened before this run, yet is expected to show the section the run wrote through its
  // own IniFile.
  EXPECT_EQ(ini.ReadString("POLYLINE.Type=0x1=2", "tracktype", ""), "?");
}

// "abc" is no number, and 66 m would be 66000 mm, more than 16 bits hold. Either ends the run at
// the second object and keeps the first. Type 0x2 shares layer 0x50 with the good road, so a count
// of 1 there also shows that the bad one made nothing.
TEST_F(UmpImport, BadSettingEndsTheRunNamingIt) {
  Settings(ump_test::Section("0x14", "rail", "0x40", "abc", "szyna", "podsypka", "100") +
           ump_test::Section("0x1", "road", "0x50", "7", "asfalt", "asfalt", "120") +
           ump_test::Section("0x2", "road", "0x50", "66", "asfalt", "asfalt", "120"));
  const std::string first = Object("0x1", "D", {{636000, 486000}, {636100, 486000}});
  for (const char* type : {"0x14", "0x2"}) {
    const gis::UmpImportResult r = Run(first + Object(type, "L", {{636000, 486000}, {636100, 486000}}));
    EXPECT_EQ(Made(0x50).size(), 1u) << type;
    EXPECT_TRUE(Made(0x40).empty()) << type;
    EXPECT_NE(r.error.find("width"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.rfind("Wiersz 11: ", 0), 0u) << r.error;
  }
}

// A text of 200 MB with a "Data0=" line beyond what a line may hold: read line by line, the long
// line passed over, the objects after it imported, memory kept small.
TEST_F(UmpImport, HugeTextIsReadLineByLine) {
  {
    // Written piece by piece instead of through Run, so the test itself never holds the whole text
    // in memory.
    std::FILE* f = std::fopen((dir_ / "mapa.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string filler = std::string(1023, ';') + "\n";
    std::string chunk, numbers;
    for (int i = 0; i < 1024; ++i) chunk += filler;
    // 12 characters 32768 times are 393216 bytes; written 180 times they make about 70.8 million
    // in one line.
    for (int i = 0; i < 32768; ++i) numbers += "(52.1,21.0),";
    std::fputs("[POLYLINE]\r\nType=0x1\r\nData0=", f);
    for (int i = 0; i < 180; ++i) std::fwrite(numbers.data(), 1, numbers.size(), f);  // 70 MB in one line
    std::fputs("\r\n[END]\r\n", f);
    // One copy follows the long line and one ends the file, to show that reading picks up again
    // and goes on to the end.
    const std::string good = Object("0x1", "D", {{636000, 486000}, {636100, 486000}});
    std::fwrite(good.data(), 1, good.size(), f);
    for (int i = 0; i < 130; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
  }
  plat::IniFile ini(dir_ / "UMP.INI");
  // Run is bypassed here, so the mark that Made starts from is set by hand.
  firstNew_ = store_.SlotCount();
  gis::UmpImportResult r;
  const long grownKb = testing_support::PeakMemoryGrowthKb(
      [&] { r = gis::ImportUmpPolylines(store_, dir_ / "mapa.txt", ini, {}); });
  EXPECT_TRUE(r.imported) << r.error;
  EXPECT_EQ(r.skippedLines, 1);
  // The filler alone is 130 times 1024 lines of 1 KB.
  EXPECT_GT(r.lines, 130 * 1024);
  // The object whose "Data0=" line was passed over has no points and makes no segment.
  EXPECT_EQ(Made(0x50).size(), 2u);
  // The text is about 197 MB in units of 1024 KB, so holding it whole would break the 160 MB
  // limit.
  EXPECT_LT(grownKb, 160 * 1024);
}

}  // namespace
