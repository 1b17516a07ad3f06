// The pole, tree and building tables of an ATS 2009 map folder: fixed file sizes, the 10000-row
// capacity, the tree file's limit, little-endian images, and damaged or missing files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>

#include "foreign/Ats2009.h"
#include "support/TestSupport.h"

using foreign::AtsBuildingTable;
using foreign::AtsPoleSet;
using foreign::AtsTreeTable;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

int32_t WordAt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes.at(at + size_t(i)));
  return int32_t(v);
}

float FloatAt(const std::string& bytes, size_t at) {
  const uint32_t v = uint32_t(WordAt(bytes, at));
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

std::string LeWord(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

}  // namespace

// Each add fills rows 0..9999 in order; the 10001st is refused and stores nothing.
TEST(AtsTables, TenThousandRowsThenRefused) {
  struct Case {
    const char* name;
    std::function<int(int)> add;
    std::function<int()> count;
  };
  AtsPoleSet poles;
  AtsTreeTable trees;
  const Case cases[] = {
      {"poles", [&](int i) { return poles.AddPole(i, -i, 0, 0); }, [&] { return poles.PoleCount(); }},
      {"spans", [&](int i) { return poles.AddSpan(i, i + 1, 1, 0, 1); }, [&] { return poles.SpanCount(); }},
      {"trees", [&](int i) { return trees.Add(i, i, 2, 3, 1); }, [&] { return trees.Count(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool inOrder = true;
    for (int i = 0; i < 10000; ++i) inOrder = inOrder && c.add(i) == i;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(c.add(10000), -1);
    EXPECT_EQ(c.count(), 10000);
  }
  EXPECT_EQ(poles.Data().x[9999], 9999.0f);
  EXPECT_EQ(poles.Data().to[9999], 10000);
}

TEST(AtsTables, PoleFileIsTheWholeLittleEndianImage) {
  ScratchDir dir;
  AtsPoleSet empty;
  ASSERT_TRUE(empty.SaveToFile(dir / "slupy.dat"));
  const std::string zeros = ReadFile(dir / "slupy.dat");
  EXPECT_EQ(zeros, std::string(360008, '\0'));

  AtsPoleSet poles;
  ASSERT_EQ(poles.AddPole(12.5, -3.25, std::numbers::pi / 2, 7), 0);
  ASSERT_EQ(poles.AddPole(1, 2, 0, 0), 1);
  ASSERT_EQ(poles.AddSpan(0, 1, 1, 0, 1), 0);
  ASSERT_TRUE(poles.SaveToFile(dir / "slupy.dat"));
  const std::string bytes = ReadFile(dir / "slupy.dat");
  ASSERT_EQ(bytes.size(), 360008u);
  // Column order: count, x, y, angle (degrees), type, span count, from, to, flags A, B, C.
  EXPECT_EQ(bytes.substr(0, 4), LeWord(2));
  EXPECT_EQ(FloatAt(bytes, 4), 12.5f);
  EXPECT_EQ(FloatAt(bytes, 4 + 40000), -3.25f);
  EXPECT_NEAR(FloatAt(bytes, 4 + 80000), 90.0f, 1e-4);
  EXPECT_EQ(WordAt(bytes, 4 + 120000), 7);
  EXPECT_EQ(WordAt(bytes, 160004), 1);
  EXPECT_EQ(WordAt(bytes, 160008 + 40000), 1);      // to
  EXPECT_EQ(WordAt(bytes, 160008 + 4 * 40000), 1);  // flag C
  EXPECT_EQ(WordAt(bytes, 160008 + 3 * 40000), 0);  // flag B

  AtsPoleSet back;
  std::string error;
  ASSERT_TRUE(back.LoadFromFile(dir / "slupy.dat", &error)) << error;
  EXPECT_EQ(back.PoleCount(), 2);
  EXPECT_EQ(back.SpanCount(), 1);
  EXPECT_EQ(back.Data().type[0], 7);
}

TEST(AtsTables, TreeFileIsCutToItsLimit) {
  ScratchDir dir;
  AtsTreeTable trees;
  for (int i = 0; i < 150; ++i) trees.Add(i, 1000 + i, 5, 6, i % 3);
  ASSERT_TRUE(trees.SaveToFile(dir / "drzewa.dat", 100));
  std::string bytes = ReadFile(dir / "drzewa.dat");
  ASSERT_EQ(bytes.size(), 2004u);
  EXPECT_EQ(WordAt(bytes, 0), 100);
  EXPECT_EQ(FloatAt(bytes, 4 + 4 * 99), 99.0f);      // the last x
  EXPECT_EQ(FloatAt(bytes, 404 + 4 * 99), 1099.0f);  // the last y
  EXPECT_EQ(WordAt(bytes, 1604 + 4 * 98), 98 % 3);   // types
  EXPECT_EQ(trees.Count(), 100);

  // Three trees after a clear: three rows and 97 zero rows in each column, whatever the table
  // held before.
  trees.Clear();
  for (int i = 0; i < 3; ++i) trees.Add(10 + i, 20 + i, 1.5, 2.5, 4);
  ASSERT_TRUE(trees.SaveToFile(dir / "drzewa.dat", 100));
  bytes = ReadFile(dir / "drzewa.dat");
  ASSERT_EQ(bytes.size(), 2004u);
  EXPECT_EQ(WordAt(bytes, 0), 3);
  for (int column = 0; column < 5; ++column) {
    const size_t start = 4 + 400 * size_t(column);
    EXPECT_NE(WordAt(bytes, start + 8), 0) << "column " << column;
    EXPECT_EQ(bytes.substr(start + 12, 388), std::string(388, '\0')) << "column " << column;
  }
  EXPECT_EQ(FloatAt(bytes, 4 + 400 * 2 + 4), 1.5f);

  // Limits outside 0..10000 are taken within it.
  ASSERT_TRUE(trees.SaveToFile(dir / "drzewa.dat", 20000));
  EXPECT_EQ(ReadFile(dir / "drzewa.dat").size(), 200004u);
  ASSERT_TRUE(trees.SaveToFile(dir / "drzewa.dat", -5));
  EXPECT_EQ(ReadFile(dir / "drzewa.dat"), LeWord(0));
}

TEST(AtsTables, BuildingFileRoundTripsAndAMissingOneIsEmpty) {
  ScratchDir dir;
  AtsBuildingTable buildings;
  std::string error;
  EXPECT_TRUE(buildings.LoadFromFile(dir / "budynki.dat", &error)) << error;
  EXPECT_EQ(buildings.Count(), 0);

  buildings.Data().count = 2;
  buildings.Data().x[1] = 4.5f, buildings.Data().angle[1] = 45.0f, buildings.Data().type[1] = 3;
  ASSERT_TRUE(buildings.SaveToFile(dir / "budynki.dat"));
  const std::string bytes = ReadFile(dir / "budynki.dat");
  ASSERT_EQ(bytes.size(), 160004u);
  EXPECT_EQ(WordAt(bytes, 120004 + 4), 3);

  AtsBuildingTable back;
  back.Data().count = 9;  // an earlier table is cleared by the read
  ASSERT_TRUE(back.LoadFromFile(dir / "budynki.dat", &error)) << error;
  EXPECT_EQ(back.Count(), 2);
  EXPECT_EQ(back.Data().angle[1], 45.0f);
  std::filesystem::remove(dir / "budynki.dat");
  ASSERT_TRUE(back.LoadFromFile(dir / "budynki.dat", &error));
  EXPECT_EQ(back.Count(), 0);
}

// A missing pole file fails and changes nothing; short, long and miscounted files are read as
// far as they go, reported, and leave counts that never reach past the columns.
TEST(AtsTables, DamagedFilesAreToldAndBounded) {
  ScratchDir dir;
  AtsPoleSet poles;
  poles.AddPole(1, 1, 0, 0);
  std::string error;
  EXPECT_FALSE(poles.LoadFromFile(dir / "slupy.dat", &error));
  EXPECT_NE(error.find("slupy.dat"), std::string::npos) << error;
  EXPECT_EQ(poles.PoleCount(), 1);

  struct Case {
    const char* name;
    std::string bytes;
    int poles, spans;
  };
  std::string full(360008, '\0');
  std::memcpy(full.data(), LeWord(5).data(), 4);
  std::memcpy(full.data() + 160004, LeWord(3).data(), 4);
  std::string miscounted = full;
  std::memcpy(miscounted.data(), LeWord(0x7FFFFFFF).data(), 4);
  std::memcpy(miscounted.data() + 160004, LeWord(0x80000000u).data(), 4);
  const Case cases[] = {
      {"short", full.substr(0, 1000), 5, 2},  // the span count stays as it was
      {"long", full + std::string(5000, 'x'), 5, 3},
      {"counts out of range", miscounted, 10000, 0},
      {"empty", "", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AtsPoleSet set;
    set.AddPole(1, 1, 0, 0);
    set.AddSpan(0, 0, 0, 0, 0), set.AddSpan(0, 0, 0, 0, 0);
    WriteFile(dir / "slupy.dat", c.bytes);
    error.clear();
    EXPECT_FALSE(set.LoadFromFile(dir / "slupy.dat", &error));
    EXPECT_NE(error.find("uszkodzony"), std::string::npos) << error;
    EXPECT_EQ(set.PoleCount(), c.poles);
    EXPECT_EQ(set.SpanCount(), c.spans);
    EXPECT_EQ(set.AddPole(0, 0, 0, 0), c.poles < 10000 ? c.poles : -1);
  }

  AtsBuildingTable buildings;
  WriteFile(dir / "budynki.dat", LeWord(20000) + std::string(100, '\x7f'));
  EXPECT_FALSE(buildings.LoadFromFile(dir / "budynki.dat", &error));
  EXPECT_EQ(buildings.Count(), 10000);
  EXPECT_TRUE(std::isnan(buildings.Data().x[0]) || buildings.Data().x[0] != 0.0f);
}
