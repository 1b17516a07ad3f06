// The profile table and the pasted break heights without the window: the table's name and
// fields, its lines, the comparison of its sections with the gradeline, and the import of
// chainage and height lines into the gradeline's cross sections, with damaged input of each.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ProfileFixture.h"
#include "common/Dbf.h"
#include "editor/Profileimport.h"
#include "editor/Profileview.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
namespace pv = editor::profile;
using profile_test::ProfileStore;
using store::VsfRecord;
using testing_support::M;

namespace {

// One row of the profile table as a test states it: from and to are chainages in kilometres,
// permille goes to POCHOOO and change, in metres, to POCHM. Write stores the rows in the given
// order, so a row's position counted from 1 is the record number the tests later expect back.
struct Section {
  int area, line;
  const char* track;
  double from, to, permille, change;
};

// Gives each test a scratch folder as working directory, so that relative names such as
// gisdata\PL-PLK.DBF lead to the file Path() names absolutely. The cached root is dropped before
// and after, or a root found by one test would be used by the next.
class ProfileTable : public ::testing::Test {
 protected:
  ProfileTable() : cwd_(root_.path()) { plat::RootPath::ClearCache(); }
  ~ProfileTable() override { plat::RootPath::ClearCache(); }

  std::string Path() const { return (root_.path() / "gisdata" / "PL-PLK.DBF").string(); }
  // Creates the table anew on each call: a second Write in a test replaces the earlier rows and
  // record numbers start at 1 again. A failed ASSERT leaves this helper alone; the calling test
  // goes on.
  void Write(const std::vector<Section>& sections) {
    fs::create_directories(root_.path() / "gisdata");
    ASSERT_TRUE(pv::CreateProfileTable(Path()));
    DBFile t;
    ASSERT_TRUE(t.Open(Path(), dbReadWrite));
    for (const Section& s : sections) {
      t.Append(1);
      t.SetInteger("OBSZAR", s.area);
      t.SetInteger("LINIA", s.line);
      t.SetString("TOR", s.track);
      t.SetFloat("KMPOCZ", s.from);
      t.SetFloat("KMKONC", s.to);
      t.SetFloat("POCHOOO", s.permille);
      t.SetFloat("POCHM", s.change);
    }
    // The tests reopen the file by its path, so the rows have to be written out and the file
    // released first.
    ASSERT_TRUE(t.Close());
  }
  // Declared before cwd_, which is built from its path; members are destroyed in reverse order, so
  // the working directory is given up before the folder.
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
};

}  // namespace

TEST_F(ProfileTable, IsCreatedWithItsFieldsAndOnlyAsAPlainNameInTheGisFolder) {
  ASSERT_TRUE(fs::create_directories(root_.path() / "gisdata"));
  const std::string path = pv::ProfileTablePath("gisdata\\", "PL-PLK.DBF");
  EXPECT_EQ(path, "gisdata\\PL-PLK.DBF");
  ASSERT_TRUE(pv::CreateProfileTable(path));
  DBFile t;
  ASSERT_TRUE(t.Open(path, dbReadShared));
  EXPECT_EQ(t.RecordCount(), 0);
  ASSERT_EQ(t.FieldCount(), 23);
  EXPECT_EQ(t.FieldName(0), "OBSZAR");
  EXPECT_EQ(t.FieldName(22), "UWAGI");
  EXPECT_EQ(t.FieldLengthByName("KMPOCZ"), 8);
  EXPECT_EQ(t.FieldDecimals(t.FieldIndex("POCHM")), 3);
  EXPECT_EQ(t.FieldType(t.FieldIndex("TOR")), 'C');
  t.Close();
  // Names with a separator of either kind, a drive letter or nothing but dots could lead out of
  // the folder. They give an empty path, which CreateProfileTable refuses below, so a rejected
  // name creates no file.
  for (const char* name : {"", ".", "..", "..\\PL-PLK.DBF", "../x.dbf", "C:PL.DBF", "a/b.dbf", "\\etc"})
    EXPECT_EQ(pv::ProfileTablePath("gisdata\\", name), "") << name;
  EXPECT_FALSE(pv::CreateProfileTable(""));
  EXPECT_TRUE(pv::ProfileTableLines("gisdata\\missing.dbf").empty());
}

TEST_F(ProfileTable, OffersTheLinesOfItsAreaOnce) {
  Write({{51, 61, "1", 0, 1, 0, 0},
         {51, 61, "2", 0, 1, 0, 0},
         {52, 7, "1", 0, 1, 0, 0},
         {51, 8, "1", 0, 1, 0, 0},
         {51, 61, "1", 1, 2, 0, 0}});
  EXPECT_EQ(pv::ProfileTableLines(Path()), (std::vector<std::string>{"LK61", "LK8"}));
  struct Row {
    const char* text;
    int area, line;
  };
  // The prefix LK stands for area 51 and the digits right behind it give the line. Without the
  // prefix both numbers are 0; without a digit next, as in LKx1, the line alone is 0. At most four
  // digits count, so LK12345 gives 1234.
  for (Row r : {Row{"LK61", 51, 61},
                {"LK8", 51, 8},
                {"LK", 51, 0},
                {"LKx1", 51, 0},
                {"L61", 0, 0},
                {"", 0, 0},
                {"LK12345", 51, 1234}}) {
    const pv::LineKey k = pv::ParseLineText(r.text);
    EXPECT_EQ(k.area, r.area) << r.text;
    EXPECT_EQ(k.line, r.line) << r.text;
  }
  // The name is cut at an underscore or a dot, while a slash stays in it.
  EXPECT_EQ(pv::LineTextOfGradeline("LK61_2"), "LK61");
  EXPECT_EQ(pv::LineTextOfGradeline("LK61/a.b"), "LK61/a");
  EXPECT_EQ(pv::LineTextOfGradeline("LK61"), "LK61");
  double from = 0, to = 0;
  // Records count from 1: number 5 is the last row written, running from 1 to 2 km, while 0 and 6
  // lie just outside the table.
  ASSERT_TRUE(pv::ProfileSectionSpan(Path(), 5, from, to));
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 2);
  EXPECT_FALSE(pv::ProfileSectionSpan(Path(), 6, from, to));
  EXPECT_FALSE(pv::ProfileSectionSpan(Path(), 0, from, to));
}

TEST_F(ProfileTable, ComparesSectionsWithTheGradelineFromTheFirstHeight) {
  ProfileStore f(4);
  Write({{51, 61, "1", 120.0, 121.0, 2.5, 2.5},
         {51, 61, "2", 120.0, 121.0, 9, 9},  // the other track
         {51, 61, "1", 121.0, 122.0, -1.0, -1.0},
         {51, 61, "1", 130.0, 131.0, 0, 5}});  // beyond the gradeline: no row and no change of height
  // Track 1 is compared from a start height of 100 m. Each section's change is added to the
  // running height: 100 + 2.5 = 102.5 at 121 km. The 9 m of track 2 must not enter this sum.
  const pv::Comparison c = pv::CompareWithTable(Path(), f.grade[0], pv::ParseLineText("LK61"), 1, 100);
  EXPECT_EQ(c.memo, (std::vector<std::string>{"120,100", "121,102.5"}));
  ASSERT_EQ(c.rows.size(), 2u);
  // T, Hn (the gradeline at 120 km: 205 m), Hw, Hn - Hw, dT, dH, the gradient.
  EXPECT_EQ(c.rows[0].text, "120\t205\t100\t105\t1\t2.5\t2.5‰\t"_cp);
  EXPECT_EQ(c.rows[0].record, 1);
  // Skipped rows still count in the record number: the second row shown is the third record of the
  // table, because the other track's record lies between.
  EXPECT_EQ(c.rows[1].record, 3);
  // The last end lies beyond the gradeline: no final row; within it the final line closes.
  Write({{51, 61, "1", 120.0, 121.0, 2.5, 2.5}, {51, 61, "1", 121.0, 122.0, -1.0, -1.0}});
  const pv::Comparison d = pv::CompareWithTable(Path(), f.grade[0], pv::ParseLineText("LK61"), 1, 100);
  EXPECT_EQ(d.memo, (std::vector<std::string>{"120,100", "121,102.5", "122,101.5"}));
  ASSERT_EQ(d.rows.size(), 3u);
  EXPECT_EQ(d.rows[2].text, "122\t205\t101.5\t103.5\t\t\t\t");
  // The closing row stands for the end of the last section, 102.5 - 1 = 101.5 m at 122 km. It has
  // no section of its own, hence record 0 and empty length, change and gradient.
  EXPECT_EQ(d.rows[2].record, 0);
  // No line, no table, no gradeline: nothing.
  EXPECT_TRUE(pv::CompareWithTable(Path(), f.grade[0], pv::ParseLineText("LKx"), 1, 100).rows.empty());
  EXPECT_TRUE(pv::CompareWithTable("gisdata\\none.dbf", f.grade[0], {51, 61}, 1, 100).rows.empty());
  // A cross section passed in place of the gradeline is refused too, although the table and the
  // line are good.
  EXPECT_TRUE(pv::CompareWithTable(Path(), f.sections[0], {51, 61}, 1, 100).rows.empty());
}

TEST_F(ProfileTable, ListsNotedHeightsOfCrossSectionsAndUnknownHeights) {
  ProfileStore f(4);
  // A section with a text of its own noting 203.2 m at km 120.6.
  VsfRecord* noted = f.Section(600, 120600000, 204, 0x7220);
  // The name link ties the section to this gradeline; it has to be set before the section is
  // linked into the chain.
  noted->nameLink = store::IdOfRecord(f.grade[0]);
  store::SetObjectText(noted, "pomiar;Z=203.2");
  ASSERT_TRUE(store::LinkIntoChain(noted, nullptr));
  Write({{51, 61, "1", 120.0, 121.0, 5, 5}});
  const pv::Comparison c = pv::CompareWithTable(Path(), f.grade[0], {51, 61}, 1, 200);
  ASSERT_EQ(c.rows.size(), 3u);
  // The section rises 5 m over 1 km from 200 m, so 0.6 km on the table gives 200 + 3 = 203 m. The
  // noted 203.2 m is 0.2 m above that. The noted height adds a row between the start and the
  // closing row.
  EXPECT_EQ(c.rows[1].text, "120.6\t203.2\t203\t0.2\t0.6\t3\t\t");
  // Without Z-locked cross sections the gradeline has no height: "???".
  for (VsfRecord* s : f.sections) s->kind = 0x7200;
  const pv::Comparison u = pv::CompareWithTable(Path(), f.grade[0], {51, 61}, 1, 200);
  ASSERT_FALSE(u.rows.empty());
  // An unknown gradeline height makes the difference unknown as well, but the table's own columns
  // are still filled.
  EXPECT_EQ(u.rows[0].text, "120\t???\t200\t???\t1\t5\t5‰\t"_cp);
}

TEST_F(ProfileTable, DamagedTablesGiveDefinedResults) {
  ProfileStore f(4);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Chainages that are no numbers or beyond any store, and no records at all.
  Write({{51, 61, "1", nan, 121, 1, 1}, {51, 61, "1", 1e30, 121, 1, 1}, {51, 61, "1", 120, 1e30, 1, 1}});
  EXPECT_TRUE(pv::CompareWithTable(Path(), f.grade[0], {51, 61}, 1, 100).rows.empty());
  Write({});
  EXPECT_TRUE(pv::ProfileTableLines(Path()).empty());
  EXPECT_TRUE(pv::CompareWithTable(Path(), f.grade[0], {51, 61}, 1, 100).rows.empty());
  // Other field types: character chainages, a numeric track.
  DBFile t;
  // Replaces the table with one whose area, line and chainages are text and whose track is a
  // number. Area and line must still be read as 51 and 61.
  ASSERT_TRUE(t.Create(Path(), "C4OBSZAR,C4LINIA,N1TOR,C8KMPOCZ,C8KMKONC,C6POCHOOO"));
  ASSERT_TRUE(t.Open(Path(), dbReadWrite));
  t.Append(1);
  t.SetString("OBSZAR", "51"), t.SetString("LINIA", "61"), t.SetInteger("TOR", 1);
  t.SetString("KMPOCZ", "120.000"), t.SetString("KMKONC", "abc");
  ASSERT_TRUE(t.Close());
  EXPECT_EQ(pv::ProfileTableLines(Path()), std::vector<std::string>{"LK61"});
  const pv::Comparison c = pv::CompareWithTable(Path(), f.grade[0], {51, 61}, 1, 100);
  // The end chainage abc is no number, so the count of rows is left open here; a row that does
  // come back must carry text.
  for (const pv::ComparisonRow& r : c.rows) EXPECT_FALSE(r.text.empty());
  // Not a table at all.
  testing_support::WriteFile(Path(), "not a table");
  EXPECT_TRUE(pv::ProfileTableLines(Path()).empty());
  EXPECT_TRUE(pv::CompareWithTable(Path(), f.grade[0], {51, 61}, 1, 100).rows.empty());
}

// ---- the CSV import ----

TEST(ProfileCsv, LinesAreReadBySeparatorAndSkippedWhenTheyHoldNoBreak) {
  // Chainage is in millionths of a kilometre, so 12.5 km is 12500000. For a line that is not read
  // the two numbers are not compared.
  struct Row {
    std::string line;
    bool read;
    int32_t chainage, height;
  };
  // A semicolon or tab separates first, which leaves the comma free as a decimal sign: 12,5;201,3
  // is 12.5 and 201.3. With neither present the comma separates; a blank does not. A height must
  // be above 0, while chainage 0 is allowed, and values too large for the 32-bit result are
  // refused.
  const std::vector<Row> rows = {
      {"12.5;201.30", true, 12500000, M(201.3)},
      {"12.5\t201.30", true, 12500000, M(201.3)},
      {"12.5,201.30", true, 12500000, M(201.3)},
      {"12,5;201,3", true, 12500000, M(201.3)},
      {"12.5;0", false, 0, 0},
      {"12.5;-3", false, 0, 0},
      {"12.5 201.3", false, 0, 0},
      {"", false, 0, 0},
      {"1e308;5", false, 0, 0},
      {"5;1e308", false, 0, 0},
      {"-1;200", false, 0, 0},
      // Text that is no number reads as 0 by the program's one tolerant rule.
      {"nan;200", true, 0, M(200)},
      {std::string(1 << 20, '7') + ";200", true, 0, M(200)},
  };
  for (const Row& r : rows) {
    int32_t c = 0, h = 0;
    EXPECT_EQ(pv::ParseBreakLine(r.line, c, h), r.read) << r.line.substr(0, 20);
    if (!r.read) continue;
    EXPECT_EQ(c, r.chainage) << r.line;
    EXPECT_EQ(h, r.height) << r.line;
  }
}

TEST(ProfileCsv, SetsBreakHeightsAndAddsBreaksWhereNoneIs) {
  ProfileStore f(4);
  pv::ProfileView v;
  v.selected = f.grade[0];
  // Opening the profile marks the gradeline's cross sections, and the import works on marked ones,
  // so this has to come before the first import.
  pv::OpenProfile(v, f.store);
  VsfRecord* at121 = f.sections[2];
  ASSERT_EQ(at121->value, 121000000);
  at121->Control2().z = M(201.3);
  at121->kind = 0x7200;  // a free section becomes a break
  const int before = f.store.SlotCount();

  pv::ImportCounts c = pv::ImportBreakHeights(f.store, {"121;201.30"});
  // The counts follow the height alone: it was 201.3 m already, so the section is reported as
  // unchanged although its kind and flags are rewritten.
  EXPECT_EQ(pv::ImportCaption(c), "Dodane: 0, zmienione: 0, bez zmian: 1");
  EXPECT_EQ(at121->kind, 0x7280);
  EXPECT_EQ(at121->flags, 0x48);
  c = pv::ImportBreakHeights(f.store, {"121\t201.20"});
  EXPECT_EQ(pv::ImportCaption(c), "Dodane: 0, zmienione: 1, bez zmian: 0");
  EXPECT_EQ(at121->Control2().z, M(201.2));

  // The first line adds a break at 121.25 km. The second names the same chainage and finds that
  // new break with the same height, so it counts as unchanged. The last two lines hold no break
  // and enter no count.
  c = pv::ImportBreakHeights(f.store, {"121,25;201,3", "121.25;201.3", "oops", "121.3;0"});
  EXPECT_EQ(pv::ImportCaption(c), "Dodane: 1, zmienione: 0, bez zmian: 1");
  ASSERT_EQ(f.store.SlotCount(), before + 1);
  // The new record takes the slot behind the former last one, whose index is the old slot count.
  VsfRecord* added = f.store.SlotAt(before);
  EXPECT_EQ(added->kind, 0x72A0);
  EXPECT_EQ(added->flags, 0x48);
  EXPECT_EQ(added->value, 121250000);
  EXPECT_EQ(added->Control2().z, M(201.3));
  EXPECT_EQ(added->U16At(72), 1000);
  EXPECT_NE(store::GetObjectText(added).find("załom"_cp), std::string::npos);
  // Linked into the chain in chainage order, on the gradeline near its chainage.
  EXPECT_EQ(store::NeighbourAtStart(added), f.sections[2]);
  EXPECT_EQ(store::NeighbourAtEnd(added), f.sections[3]);
  EXPECT_EQ(store::NeighbourAtEnd(f.sections[2]), added);
  // Coordinates hold 8192 units to the metre. The break at 121.25 km lies 1250 m of chainage
  // beyond 120 km, and y stays near 0 because the new point is placed on the gradeline.
  EXPECT_NEAR(added->Control2().x / 8192.0, 1250 / 1.0007, 1.0);
  EXPECT_NEAR(added->Control2().y / 8192.0, 0, 0.01);
}

TEST(ProfileCsv, WithoutShownCrossSectionsNothingChanges) {
  ProfileStore f(2);  // never opened: no record carries the profile's mark
  const int before = f.store.SlotCount();
  const pv::ImportCounts c = pv::ImportBreakHeights(f.store, {"120.5;300", "125;300"});
  // Lines that find no marked cross section are left out of all three counts, the unchanged one
  // included.
  EXPECT_EQ(pv::ImportCaption(c), "Dodane: 0, zmienione: 0, bez zmian: 0");
  EXPECT_EQ(f.store.SlotCount(), before);
  EXPECT_EQ(f.sections[1]->Control2().z, M(206));
}

// Cross sections naming no gradeline, and a ring of them: a defined result.
TEST(ProfileCsv, CrossSectionsWithoutGradelineOrInARing) {
  ProfileStore f(2);
  pv::ProfileView v;
  v.selected = f.grade[0];
  pv::OpenProfile(v, f.store);
  // The links are cleared after opening, so the sections keep their mark but no longer lead to a
  // gradeline.
  for (VsfRecord* s : f.sections) s->nameLink = 0;
  // Joining the last section's end to the first one's start closes the chain, so a walk from
  // neighbour to neighbour meets no end and has to stop by another rule.
  store::ConnectEnd(f.sections.back(), 1, f.sections.front(), 0);
  const pv::ImportCounts c = pv::ImportBreakHeights(f.store, {"120.75;210"});
  EXPECT_EQ(c.added, 1);
  EXPECT_EQ(pv::CompareWithTable("x.dbf", f.grade[0], {51, 61}, 1, 0).rows.size(), 0u);
}
