/*
 * Checks the map that assigns a cell id to each square of a 1000 by 1000 grid, in memory and as
 * file bytes. A square holds the id shifted left by two with flag bits below it; a table entry per
 * id holds the centre, the extents and an offset into a pool of zero-terminated names. The tests
 * go from codes through squares, names and extents to whole files, cut files and a sample map.
 * Some read the saved bytes directly, so the file layout is fixed here as well as the behaviour of
 * CellFile.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "platform/Cp1250Literal.h"
#include "store/Cell.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

// The file is the grid, then the id table, then the name pool, with nothing between them.
constexpr size_t kTableAt = CellFile::kGridBytes;
constexpr size_t kPoolAt = CellFile::kGridBytes + CellFile::kIdTableBytes;

// Reads a little-endian word. The casts to uint8_t matter where char is signed: a byte of 0x80 or
// more would otherwise extend its sign over the high byte.
uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }

}  // namespace

TEST(CellCodes, IdsAndCodes) {
  // A code is a base 26 number, except that 23 as the first letter is written Z, not X: 15548 = 23
  // * 676 is ZAA. The last id is 16383 = 24 * 676 + 6 * 26 + 3, hence YGD. Ids outside the range
  // give AAA, the same text as id 0.
  struct {
    int id;
    const char* code;
  } rows[] = {{0, "AAA"},     {1, "AAB"},     {26, "ABA"},    {675, "AZZ"}, {15547, "WZZ"}, {15548, "ZAA"},
              {16223, "ZZZ"}, {16224, "YAA"}, {16383, "YGD"}, {-1, "AAA"},  {16384, "AAA"}};
  for (const auto& r : rows) EXPECT_EQ(CellCodeFromId(r.id), r.code) << r.id;
  // Reading accepts X and Z alike as a first letter. A single letter gives 0, and two letters
  // count as the first two places, so AB is 26. A plus sign counts as Q, 16, while the digit in
  // a1Z adds nothing.
  struct {
    const char* code;
    int id;
  } reads[] = {{"AAA", 0},
               {"ZAB", CellFile::IdFromCode("XAB")},
               {"XAB", 23 * 676 + 1},
               {"b", 0},
               {"", 0},
               {"AB", 26},
               {"A+A", 16 * 26},
               {"a1Z", 25},
               {"YGD", 16383}};
  for (const auto& r : reads) EXPECT_EQ(CellFile::IdFromCode(r.code), r.id) << r.code;
  // The value is id * 4 + 1, so ABQ, id 42, is 169. A missing third letter and a digit both read
  // as Q here, unlike in IdFromCode, where AB is 26 and not 42.
  struct {
    const char* code;
    uint16_t value;
  } values[] = {{"A", 0},
                {"", 0},
                {"AB", CellValueFromCode("ABQ")},
                {"ABQ", uint16_t((26 + 16) << 2 | 1)},
                {"abc", CellValueFromCode("ABC")},
                {"A1C", CellValueFromCode("AQC")},
                {"ZAA", uint16_t(15548 << 2 | 1)},
                {"YGD", uint16_t(16383 << 2 | 1)},
                {"YGE", 0},  // past the last id: it would wrap onto another cell
                {"YZZ", 0}};
  for (const auto& r : values) EXPECT_EQ(CellValueFromCode(r.code), r.value) << r.code;
}

TEST(CellFile, SquaresAndFlags) {
  CellFile f;
  f.SetCellAndSave(10, 20, CellValueFromCode("ABC"));
  EXPECT_EQ(f.CodeAt(10, 20), "ABC");
  EXPECT_EQ(f.ValueAt(10, 20) & 3, 1);
  f.SetCodeAt(10, 20, "XYZ");  // the flag bits stay
  // X is read in but never written back as a first letter, so the code returns as ZYZ.
  EXPECT_EQ(f.CodeAt(10, 20), "ZYZ");
  EXPECT_EQ(f.ValueAt(10, 20) & 3, 1);
  // Writes outside the grid are dropped, and reads there give id 0. A caller cannot tell such a
  // read from a square that really holds id 0.
  for (auto [c, r] : {std::pair{-1, 0}, {0, -1}, {1000, 0}, {0, 1000}}) {
    f.SetIdAt(c, r, 5);
    EXPECT_EQ(f.IdAt(c, r), 0);
    EXPECT_EQ(f.CodeAt(c, r), "AAA");
  }
  f.SetIdAt(999, 999, 7);
  EXPECT_EQ(f.IdAt(999, 999), 7);
  f.SetIdAt(11, 20, 7);
  // AAH is id 7. Its squares go to 0 wherever they lie, flag bits included, and other ids keep
  // theirs.
  f.ClearCode("AAH");
  EXPECT_EQ(f.ValueAt(999, 999), 0);
  EXPECT_EQ(f.ValueAt(11, 20), 0);
  EXPECT_EQ(f.CodeAt(10, 20), "ZYZ");
}

TEST(CellFile, Names) {
  CellFile f;
  EXPECT_FALSE(f.SetNameOfId(-1, "x"));
  EXPECT_FALSE(f.SetNameOfId(16384, "x"));
  EXPECT_EQ(f.NameOfId(16384), "");
  ASSERT_TRUE(f.SetNameOfId(0, std::string("Kraków"_cp)));
  EXPECT_EQ(f.NameOfId(0),
            std::string("Kraków"_cp));  // offset 0 is "no name": the first name starts after it
  // The pool size is also the offset at which the next appended name will start.
  size_t pool = f.PoolSize();
  ASSERT_TRUE(f.SetNameOfCode("ABC", "Wola"));
  uint16_t at = f.Entry(CellFile::IdFromCode("ABC")).nameOffset;
  EXPECT_EQ(at, pool);
  ASSERT_TRUE(f.SetNameOfId(CellFile::IdFromCode("ABC"), "Ola"));  // shorter: in place
  EXPECT_EQ(f.Entry(CellFile::IdFromCode("ABC")).nameOffset, at);
  EXPECT_EQ(f.NameOfId(CellFile::IdFromCode("ABC")), "Ola");
  ASSERT_TRUE(f.SetNameOfId(CellFile::IdFromCode("ABC"), std::string("Mokotów"_cp)));  // longer: appended
  EXPECT_GT(f.Entry(CellFile::IdFromCode("ABC")).nameOffset, at);
  // Wola takes 5 bytes and Mokotów 8, each with its closing zero; in code page 1250 the ó is a
  // single byte. Ola reused the place of Wola and added nothing.
  EXPECT_EQ(f.PoolSize(), pool + 5 + 8);  // the old bytes stay
  EXPECT_EQ(f.NameOfId(CellFile::IdFromCode("ABC")), std::string("Mokotów"_cp));
  EXPECT_EQ(f.NameOfId(0), std::string("Kraków"_cp));
}

TEST(CellFile, NamesBeyondSixteenBitOffsetsCompactThePool) {
  CellFile f;
  std::string name(200, 'n');
  // Renaming one cell again and again leaves dead names behind.
  for (int i = 0; i < 400; ++i) {
    name[0] = char('a' + i % 26);
    // Each name is one byte longer than the last, so none fits in the old place and each is
    // appended. The 400 names add up to about 160,000 bytes, far beyond what a 16-bit offset
    // reaches, unless dead ones are removed.
    name += 'x';
    ASSERT_TRUE(f.SetNameOfId(5, name)) << i;
  }
  // Only the start of a name must lie within 16 bits; the last name may run past that limit by its
  // own length and closing zero.
  EXPECT_LE(f.PoolSize(), 0x10000u + name.size() + 1);
  EXPECT_EQ(f.NameOfId(5), name);
  ASSERT_TRUE(f.SetNameOfId(6, std::string("Szósta"_cp)));
  EXPECT_EQ(f.NameOfId(5), name);
  // Live names alone past 64 KiB: no further name can be placed.
  std::string big(300, 'b');
  int id = 10;
  while (f.SetNameOfId(id, big)) ++id;
  // Each name takes 301 bytes, so a little over 200 of them fit below 65536. The loop ends on the
  // id that was refused, which must be left without a name.
  EXPECT_GT(id, 200);
  EXPECT_EQ(f.NameOfId(id), "");
  EXPECT_EQ(f.NameOfId(5), name);
  EXPECT_EQ(f.NameOfId(id - 1), big);
}

TEST(CellFile, Extents) {
  CellFile f;
  // The width stops at 255, since it is stored in one byte. The centre follows the capped width:
  // 100 + 255 / 2 = 227, not the middle of the 300 columns.
  for (int c = 100; c < 400; ++c) f.SetIdAt(c, 50, 3);  // 300 columns
  f.SetIdAt(120, 52, 3);
  f.SetIdAt(7, 8, 4);
  f.SetIdAt(0, 0, 0);
  f.UpdateExtents();
  struct {
    int id, width, height, centreColumn, centreRow;
  } rows[] = {{3, 255, 3, 100 + 127, 51}, {4, 1, 1, 7, 8}, {5, 0, 0, 0, 0}};
  for (const auto& r : rows) {
    const CellFile::IdEntry& e = f.Entry(r.id);
    EXPECT_EQ(e.width, r.width) << r.id;
    EXPECT_EQ(e.height, r.height) << r.id;
    EXPECT_EQ(e.centreColumn, r.centreColumn) << r.id;
    EXPECT_EQ(e.centreRow, r.centreRow) << r.id;
  }
  f.ClearId(4);
  f.UpdateExtents();
  EXPECT_EQ(f.Entry(4).width, 0);
  EXPECT_EQ(f.Entry(4).centreColumn, 7);  // a centre is written only for cells with squares
}

TEST(CellFile, CheckAssign) {
  CellFile f;
  auto v = [](int id) { return uint16_t(id << 2 | 1); };
  f.SetIdAt(500, 500, 1);                                // a one-square cell
  for (int c = 600; c < 620; ++c) f.SetIdAt(c, 600, 2);  // a long cell
  f.SetIdAt(700, 700, 3), f.SetIdAt(701, 700, 3);        // a small two-square cell
  f.UpdateExtents();
  // The rows show the order of the tests: value 0 passes anywhere, and border squares and a square
  // that already holds the id give -1. An id without squares passes. For id 1, touching only at a
  // corner gives 1 and lying apart gives 3. Lengthening the row of id 2 or 3 gives 2, and a square
  // beside the middle of the long row gives 4.
  struct {
    int c, r;
    uint16_t value;
    int status;
  } rows[] = {
      {5, 5, 0, 0},         {0, 500, v(1), -1},   {999, 500, v(1), -1}, {500, 0, v(1), -1},
      {500, 999, v(1), -1}, {500, 500, v(1), -1}, {10, 10, v(9), 0},    {501, 501, v(1), 1},
      {501, 500, v(1), 0},  {620, 600, v(2), 2},  {610, 601, v(2), 4},  {702, 700, v(3), 2},
      {700, 701, v(3), 0},  {300, 300, v(1), 3},
  };
  for (const auto& r : rows) EXPECT_EQ(f.CheckAssign(r.c, r.r, r.value), r.status) << r.c << "," << r.r;
}

TEST(CellFile, FilesLoadSaveAndSaveOneSquare) {
  ScratchDir dir;
  std::string name = (dir / "PUWG1992.DEF").string();
  CellFile f;
  f.SetCellAndSave(10, 20, CellValueFromCode("ABC"));  // no file remembered: memory only
  ASSERT_TRUE(f.SetNameOfCode("ABC", "Centrum"));
  ASSERT_TRUE(f.SaveToFile(name));
  std::string bytes = ReadFile(name);
  ASSERT_EQ(bytes.size(), kPoolAt + f.PoolSize());
  // The grid is stored row by row, two bytes a square.
  EXPECT_EQ(U16(bytes, (20 * 1000 + 10) * 2), CellValueFromCode("ABC"));
  // An entry is 8 bytes: centre column, centre row and name offset as words, then the width as a
  // byte at 6.
  size_t entry = kTableAt + 8 * size_t(CellFile::IdFromCode("ABC"));
  EXPECT_EQ(U16(bytes, entry), 10);
  EXPECT_EQ(U16(bytes, entry + 2), 20);
  EXPECT_EQ(bytes.substr(kPoolAt + U16(bytes, entry + 4), 8), std::string("Centrum\0", 8));
  EXPECT_EQ(uint8_t(bytes[entry + 6]), 1);

  CellFile g;
  ASSERT_TRUE(g.LoadFromFile(name));
  EXPECT_TRUE(g.Loaded());
  EXPECT_EQ(g.CodeAt(10, 20), "ABC");
  EXPECT_EQ(g.NameOfId(CellFile::IdFromCode("ABC")), "Centrum");
  ASSERT_TRUE(g.SaveToFile(name));
  EXPECT_EQ(ReadFile(name), bytes);  // byte for byte

  // One square changed in the file; squares changed only in memory stay as they are on disk.
  g.SetIdAt(30, 30, 77);
  ASSERT_TRUE(g.SetCellAndSave(11, 20, CellValueFromCode("ABC")));
  std::string after = ReadFile(name);
  EXPECT_EQ(U16(after, (20 * 1000 + 11) * 2), CellValueFromCode("ABC"));
  EXPECT_EQ(U16(after, (30 * 1000 + 30) * 2), 0);
  EXPECT_EQ(uint8_t(after[entry + 6]), 2);  // the extents follow
  EXPECT_FALSE(CellFile().SaveCell("", 1, 1));
  // Saving one square needs an existing file; a missing one is refused and not created.
  EXPECT_FALSE(g.SaveCell((dir / "none.DEF").string(), 1, 1));
  EXPECT_FALSE(std::filesystem::exists(dir / "none.DEF"));
  // A file that cannot be written: the save says so.
  ::chmod(name.c_str(), 0444);
  // Root may write despite the file mode, so the check would fail for it.
  if (::geteuid() != 0) {
    EXPECT_FALSE(g.SetCellAndSave(12, 20, CellValueFromCode("ABC")));
  }
}

TEST(CellFile, DamagedFiles) {
  ScratchDir dir;
  std::string name = (dir / "X.DEF").string();
  std::string grid(CellFile::kGridBytes, '\0');
  // The low byte of a square holding id 3 with flag 1: 3 * 4 + 1 = 13.
  grid[(5 * 1000 + 5) * 2] = 4 * 3 + 1;
  std::string table(CellFile::kIdTableBytes, '\0');
  table[8 * 3 + 4] = 1;                                 // id 3 named at offset 1
  // The offset is 0x01F0 = 496, while the longest pool below has 6 bytes. Such an entry must read
  // as no name.
  table[8 * 4 + 4] = char(0xF0), table[8 * 4 + 5] = 1;  // id 4 named past the pool
  struct {
    const char* what;
    std::string bytes;
    bool loads;
    const char *name3, *name4;
    // Without a stored pool the size is 1: the zero byte at offset 0 that stands for "no name".
    size_t pool;
  } rows[] = {
      {"empty", "", false, "", "", 0},
      {"cut in the grid", grid.substr(0, 1999999), false, "", "", 0},
      {"grid only", grid, true, "", "", 1},
      {"table cut", grid + table.substr(0, 1000), true, "", "", 1},
      {"table without pool", grid + table, true, "", "", 1},
      {"pool without its last zero", grid + table + std::string("\0Wola", 5), true, "Wola", "", 5},
      {"pool", grid + table + std::string("\0Wola\0", 6), true, "Wola", "", 6},
  };
  for (const auto& r : rows) {
    WriteFile(name, r.bytes);
    CellFile f;
    // Marks the map before loading: a load that succeeds clears the square, one that fails leaves
    // it. The file name is remembered in both cases.
    f.SetIdAt(1, 1, 9);
    EXPECT_EQ(f.LoadFromFile(name), r.loads) << r.what;
    EXPECT_EQ(f.FileName(), name) << r.what;
    EXPECT_EQ(f.Loaded(), r.loads) << r.what;
    EXPECT_EQ(f.IdAt(1, 1), r.loads ? 0 : 9) << r.what;  // a failed load keeps the map
    if (!r.loads) continue;
    EXPECT_EQ(f.IdAt(5, 5), 3) << r.what;
    EXPECT_EQ(f.NameOfId(3), r.name3) << r.what;
    EXPECT_EQ(f.NameOfId(4), r.name4) << r.what;
    EXPECT_EQ(f.PoolSize(), r.pool) << r.what;
  }
  CellFile f;
  std::string why;
  EXPECT_FALSE(f.LoadFromFile((dir / "missing.DEF").string(), &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(f.FileName(), (dir / "missing.DEF").string());
}

TEST(CellFile, SampleCellMap) {
  std::string name = (testing_support::SourceDir() / "sample/gisdata/PUWG1992.DEF").string();
  CellFile f;
  ASSERT_TRUE(f.LoadFromFile(name));
  EXPECT_EQ(f.CodeAt(500, 300), "PRZ");
  EXPECT_EQ(f.CodeAt(501, 301), "WSC");
  EXPECT_EQ(f.CodeAt(637, 486), "WAW");  // under the other sample store's origin
  EXPECT_EQ(f.NameOfId(CellFile::IdFromCode("WAW")), "Warszawa");
  EXPECT_EQ(f.NameOfId(CellFile::IdFromCode("PRZ")), std::string("Przykład"_cp));
  EXPECT_EQ(f.NameOfId(CellFile::IdFromCode("WSC")), std::string("Wschód"_cp));
  std::string before = ReadFile(name);
  // Recomputing must change nothing, so the copy can be compared with the sample byte for byte.
  f.UpdateExtents();  // the stored extents are the map's own
  ScratchDir dir;
  ASSERT_TRUE(f.SaveToFile((dir / "copy.DEF").string()));
  EXPECT_EQ(ReadFile(dir / "copy.DEF"), before);
}
