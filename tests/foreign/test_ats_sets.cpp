// Track and road sets as files: the three files of a set, the text form, the switch legs and the
// route table, and damaged files (counts, lengths, vertex counts, NaN numbers). The set checked in
// under tests/foreign/data is read and dumped as its text beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foreign/Ats2009.h"
#include "platform/Cp1250Literal.h"
#include "support/TestSupport.h"

using foreign::AtsKomplet;
using foreign::AtsPolyline;
using foreign::AtsSwitch;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WriteFile;

namespace {

std::string Word(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Two polylines and two switches (entries 0 unused), as the format's tables lay them out.
void SmallSet(AtsKomplet& set) {
  set.Clear();
  set.AllocatePolylines(3);
  set.AllocateSwitches(2);
  AtsPolyline& a = set.polylines[1];
  a.vertexCount = 2;
  a.vertices[0].x = 1.5f, a.vertices[0].y = -2.25f, a.vertices[0].value = 1.435f;
  a.vertices[1].number = 4, a.vertices[1].x = 101.0f, a.vertices[1].y = 0.0005f;
  a.vertices[1].value = 36.0f, a.vertices[1].flags = 3;
  AtsPolyline& b = set.polylines[2];
  b.vertexCount = 1;
  b.vertices[0].x = -7.0f;
  AtsSwitch& s = set.switches[1];
  s.x = 1.5f, s.y = -2.25f;
  s.legs[0] = 1, s.legs[1] = -2, s.legs[2] = 0;
  s.springDirection = 1, s.operation = 3, s.decoderLines = 5;
}

}  // namespace

TEST(AtsSets, FilesAreTheListsAsTheyStand) {
  ScratchDir dir;
  AtsKomplet set;
  SmallSet(set);
  ASSERT_TRUE(set.SaveToFiles(dir / "linia"));
  EXPECT_EQ(ReadFile(dir / "liniad.dat"), Word(3) + Word(2));
  const std::string lines = ReadFile(dir / "linia.dat");
  ASSERT_EQ(lines.size(), 3u * 2412);
  EXPECT_EQ(lines.substr(2412, 4), Word(2));                // vertex count
  EXPECT_EQ(lines.substr(2412 + 4 + 24, 4), Word(4));       // vertex 1's stop number
  EXPECT_EQ(lines.substr(2412 + 4 + 24 + 16, 4), Word(3));  // its flags
  const std::string points = ReadFile(dir / "liniar.dat");
  ASSERT_EQ(points.size(), 2u * 104);
  EXPECT_EQ(points.substr(104 + 8, 12), Word(1) + Word(uint32_t(-2)) + Word(0));
  EXPECT_EQ(points.substr(104 + 96, 8), Word(3) + Word(5));

  AtsKomplet back;
  std::string error;
  ASSERT_TRUE(back.LoadFromFiles(dir / "linia", &error)) << error;
  std::string a, b;
  set.WriteText(a);
  back.WriteText(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(back.polylines[1].vertices[1].value, 36.0f);

  // The window saves edited switches alone.
  back.switches[1].operation = 0;
  ASSERT_TRUE(back.SaveSwitches(dir / "linia"));
  EXPECT_EQ(ReadFile(dir / "linia.dat"), lines);
  EXPECT_EQ(ReadFile(dir / "liniar.dat").substr(104 + 96, 4), Word(0));
}

TEST(AtsSets, TextFormOfASet) {
  AtsKomplet set;
  SmallSet(set);
  std::string text;
  set.WriteText(text);
  EXPECT_EQ(text,
            "//rozjazdy (2):\r\n"
            "r1: { 1.500, -2.250, {1, -2, 0, 0 }, {}, {1, 0 }, 3, 5}\r\n"
            "\r\n"
            "//linie (3):\r\n"
            "{ 2, { //linia 1\r\n"
            "{ 0, 1.500, -2.250, 1.435, 0, 0},\r\n"
            "{ 4, 101.000, 0.001, 36.000, 3, 0},\r\n"
            "...} 0, 0}\r\n"
            "\r\n"
            "{ 1, { //linia 2\r\n"
            "{ 0, -7.000, 0.000, 0.000, 0, 0},\r\n"
            "...} 0, 0}\r\n"
            "\r\n");

  // One switch entry: the header with its count and no switch lines.
  AtsKomplet lone;
  lone.AllocateSwitches(1);
  lone.AllocatePolylines(1);
  text.clear();
  lone.WriteText(text);
  EXPECT_EQ(text, "//rozjazdy (1):\r\n\r\n//linie (1):\r\n");
}

TEST(AtsSets, SwitchLegsAndRouteTable) {
  AtsKomplet set;
  SmallSet(set);
  set.polylines[1].startSwitch = 0;
  set.polylines[2].endSwitch = 9;  // already set: kept
  set.AllocateSwitches(3);
  set.switches[1].legs[0] = 1, set.switches[1].legs[1] = -2;
  // Legs naming no polyline of the set (a damaged file) are passed over.
  set.switches[2].legs[0] = 3, set.switches[2].legs[1] = -3;
  set.switches[2].legs[2] = std::numeric_limits<int32_t>::min();
  set.ResolveSwitchLegs();
  EXPECT_EQ(set.polylines[1].startSwitch, 1);
  EXPECT_EQ(set.polylines[2].endSwitch, 9);

  AtsSwitch s{};
  s.legs[0] = 7, s.legs[1] = -8, s.legs[2] = 9;
  s.FillRouteTable();
  const int32_t want[16] = {-8, 7, 7, 7, 9, 7, 7, 7, -8, 7, 7, 7, 9, 7, 7, 7};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.routes[i], want[i]) << i;
}

// Counts that are negative, 2^31 or beyond what the files hold, short and long files and vertex
// counts outside 0..100: a message, and lists no longer than the files back.
TEST(AtsSets, DamagedFilesAreToldAndBounded) {
  ScratchDir dir;
  AtsKomplet good;
  SmallSet(good);
  ASSERT_TRUE(good.SaveToFiles(dir / "linia"));
  const std::string lines = ReadFile(dir / "linia.dat");
  const std::string points = ReadFile(dir / "liniar.dat");
  std::string badVertices = lines;
  std::memcpy(badVertices.data() + 2412, Word(101).data(), 4);
  std::memcpy(badVertices.data() + 2 * 2412, Word(uint32_t(-1)).data(), 4);

  struct Case {
    const char* name;
    std::string counts, lines, points;
    int polylines, switches;
  };
  const Case cases[] = {
      {"negative counts", Word(uint32_t(-3)) + Word(uint32_t(-1)), lines, points, 0, 0},
      {"2^31", Word(0x80000000u) + Word(2), lines, points, 0, 2},
      {"counts beyond the files", Word(2000000000) + Word(1000000000), lines, points, 3, 2},
      {"short lists", Word(3) + Word(2), lines.substr(0, 3000), points.substr(0, 50), 2, 1},
      {"long lists", Word(3) + Word(2), lines + "xx", points + std::string(104, '\1'), 3, 2},
      {"short counts", Word(3).substr(0, 3), lines, points, 3, 0},
      {"vertex counts", Word(3) + Word(2), badVertices, points, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "bladd.dat", c.counts);
    WriteFile(dir / "blad.dat", c.lines);
    WriteFile(dir / "bladr.dat", c.points);
    AtsKomplet set;
    std::string error;
    EXPECT_FALSE(set.LoadFromFiles(dir / "blad", &error));
    EXPECT_NE(error.find("uszkodzony"), std::string::npos) << error;
    EXPECT_EQ(set.PolylineCount(), c.polylines);
    EXPECT_EQ(set.SwitchCount(), c.switches);
    for (const AtsPolyline& p : set.polylines) {
      EXPECT_GE(p.vertexCount, 0);
      EXPECT_LE(p.vertexCount, 100);
    }
    std::string text;
    set.WriteText(text);  // every count read is usable
    set.ResolveSwitchLegs();
  }
}

TEST(AtsSets, MissingFilesFailWithTheReason) {
  ScratchDir dir;
  AtsKomplet good;
  SmallSet(good);
  for (const char* missing : {"d.dat", ".dat", "r.dat"}) {
    SCOPED_TRACE(missing);
    ASSERT_TRUE(good.SaveToFiles(dir / "droga"));
    std::filesystem::path gone = dir / "droga";
    gone += missing;
    std::filesystem::remove(gone);
    AtsKomplet set;
    std::string error;
    EXPECT_FALSE(set.LoadFromFiles(dir / "droga", &error));
    EXPECT_NE(error.find("Nie można otworzyć pliku"_cp), std::string::npos) << error;
    EXPECT_NE(error.find(std::string("droga") + missing), std::string::npos) << error;
  }
}

// The switches and polylines refer to each other by number, so an entry whose number cannot be
// written (NaN, an infinity, a 1e30 position) is not left out: the whole text is refused with the
// first such entry named, and the file written before stays as it was.
TEST(AtsSets, ANumberThatCannotBeWrittenRefusesTheWholeText) {
  struct Row {
    const char* label;
    void (*spoil)(AtsKomplet&);
    const char* named;
  } rows[] = {
      {"vertex NaN",
       [](AtsKomplet& s) { s.polylines[1].vertices[0].x = std::numeric_limits<float>::quiet_NaN(); },
       "linia 1, punkt 0"},
      {"switch -inf", [](AtsKomplet& s) { s.switches[1].y = -std::numeric_limits<float>::infinity(); },
       "rozjazd r1"},
      {"vertex 1e30", [](AtsKomplet& s) { s.polylines[1].vertices[1].value = 1e30f; }, "linia 1, punkt 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    AtsKomplet set;
    SmallSet(set);
    r.spoil(set);
    std::string text = "before", error;
    EXPECT_FALSE(set.WriteText(text, &error));
    EXPECT_EQ(text, "before");
    EXPECT_NE(error.find(r.named), std::string::npos) << error;
    EXPECT_NE(error.find("nieokreśloną lub zbyt dużą"_cp), std::string::npos) << error;
  }
  AtsKomplet set;
  SmallSet(set);
  std::string text;
  EXPECT_TRUE(set.WriteText(text));
  for (const char* bad : {"NAN", "INF", "nan", "inf"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
}

// The track set of sample/vsfdata/tramwaj.vsf, checked in with the text it reads as: a reader
// change that moves a field shows here against a file no writer of this run made.
TEST(AtsSets, CheckedInTrackSetReadsAsItsDump) {
  const auto data = testing_support::SourceDir() / "tests/foreign/data";
  AtsKomplet set;
  std::string error;
  ASSERT_TRUE(set.LoadFromFiles(data / "linia", &error)) << error;
  std::string text;
  set.WriteText(text);
  EXPECT_EQ(text, ReadFile(data / "linia.txt"));
}
