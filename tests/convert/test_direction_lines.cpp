#include <gtest/gtest.h>

#include <cmath>

#include "ConvertTestSupport.h"
#include "convert/DirectionLines.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using convert::DirectionReadResult;
using convert::ReadDirectionLines;
using convert::ReadWindow;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// A store at the PUWG km (500, 300) with a header naming its system.
class DirectionLines : public ::testing::Test {
 protected:
  DirectionLines() : build(bin) {
    build.Straight(P(5000, 5000), P(5010, 5000));  // the first record brings the header
    bin.Header()->SetOriginKm(500, 300);
    std::memcpy(bin.Header()->coordinateSystem, "PUWG1992", 8);
  }
  int LinesOfLayer70() const {
    int n = 0;
    for (int i = 1; i < bin.SlotCount(); ++i)
      if (const VsfRecord* r = bin.SlotAt(i); r && r->count >= 1 && r->Layer() == 0x70) ++n;
    return n;
  }
  DirectionReadResult Read(std::string_view text, const ReadWindow& window = {},
                           store::CellFile* cells = nullptr) {
    return ReadDirectionLines(bin, text, cells, window, 500000, 300000, "PUWG1992");
  }
  store::BinManager bin;
  testing_support::StoreBuilder build;
};

TEST_F(DirectionLines, ShortLinesAreListedOnlyWhenAskedAndLinesRunWestToEastOrNorth) {
  // Inside one km square.
  build.DirectionLine(P(100, 100), P(300, 100));
  // Across the boundary at x = 1 km, drawn from east to west: it is taken from its P[3].
  VsfRecord* back = build.DirectionLine(P(1200, 500), P(800, 400));
  std::vector<convert::GuideLine> lines = convert::FindDirectionLines(bin, 500, 300, false);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].record, back);
  EXPECT_EQ(lines[0].code1, 500 * 100000 + 300 * 10);
  EXPECT_EQ(lines[0].code2, 501 * 100000 + 300 * 10);
  EXPECT_NEAR(lines[0].x1, M(800), 1);
  EXPECT_GE(lines[0].angle, 0);
  EXPECT_LE(lines[0].angle, 180);
  EXPECT_NEAR(lines[0].angle, std::atan2(100, 400) * 180 / 3.141592653589793, 1e-3);
  EXPECT_EQ(convert::GuideItemText(lines[0]), "50003000\t14.0");
  EXPECT_EQ(convert::FindDirectionLines(bin, 500, 300, true).size(), 2u);
}

TEST_F(DirectionLines, KLinesGiveMetresFromTheSquareOfPointOne) {
  VsfRecord* r = build.DirectionLine(P(2500, 1250.5), P(3500, 1250.5));
  store::SetObjectText(r, "Szlak 1");
  const std::string text = convert::DirectionLinesText(bin, convert::FindDirectionLines(bin, 500, 300, false),
                                                       std::string("PUWG1992\0", 9));
  EXPECT_EQ(text, "K,PUWG1992,50203010,0.0,500,250.5,1500,250.5,\"Szlak 1\"\r\n");
}

TEST_F(DirectionLines, WrittenLinesReadIntoANeighbourStoreAtTheSamePlace) {
  VsfRecord* r = build.DirectionLine(P(-300, 200), P(700, 900));
  store::SetObjectText(r, "S1");
  const std::string text =
      convert::DirectionLinesText(bin, convert::FindDirectionLines(bin, 500, 300, false), "PUWG1992");
  store::BinManager other;
  other.Allocate(0x4001, 1, false);
  other.Header()->SetOriginKm(500, 300);
  DirectionReadResult result = ReadDirectionLines(other, text, nullptr, {}, 500000, 300000, "PUWG1992");
  ASSERT_EQ(result.added, 1);
  VsfRecord* read = nullptr;
  for (int i = 1; i < other.SlotCount(); ++i)
    if (other.SlotAt(i)->Layer() == 0x70) read = other.SlotAt(i);
  ASSERT_NE(read, nullptr);
  EXPECT_NEAR(read->End1().x, M(-300), 2);
  EXPECT_NEAR(read->End1().y, M(200), 2);
  EXPECT_NEAR(read->End2().x, M(700), 2);
  EXPECT_NEAR(read->End2().y, M(900), 2);
  EXPECT_EQ(read->kind & 0xFF80, 0x7080);
  store::CurrentStoreScope scope;
  store::CurrentStore = &other;
  EXPECT_EQ(store::GetObjectName(read), "S1");
}

TEST_F(DirectionLines, ALineReadTwiceOrReversedIsAddedOnce) {
  const std::string line = "K,PUWG1992,50003000,0.0,100,200,900,200,L1\r\n";
  const std::string reversed = "K,PUWG1992,50003000,180.0,900,200.5,100,200,L1\r\n";
  DirectionReadResult r = Read(line + line + reversed);
  EXPECT_EQ(r.added, 1);
  EXPECT_EQ(r.duplicates, 2);
  EXPECT_EQ(LinesOfLayer70(), 1);
}

TEST_F(DirectionLines, TheWindowReachesEightKilometresAroundTheSelection) {
  VsfRecord* selected = build.Straight(P(0, 0), P(0, 100));  // its P[1] lies at (0, 33.3)
  selected->points[1] = P(0, 0);
  const ReadWindow window = convert::WindowAround(selected);
  struct Case {
    const char* code;
    bool read;
  } cases[] = {
      {"50803000", true},   // the corner exactly 8 km east
      {"50003080", true},   // 8 km north
      {"49203000", true},   // 8 km west
      {"50903000", false},  // 9 km east
      {"50003090", false},
  };
  for (const Case& c : cases) {
    DirectionReadResult r = Read(std::string("K,PUWG1992,") + c.code + ",0.0,100,100,900,100\r\n", window);
    EXPECT_EQ(r.added, c.read ? 1 : 0) << c.code;
    EXPECT_EQ(r.outside, c.read ? 0 : 1) << c.code;
  }
  // The window of a store without a selection lies around its origin as well.
  EXPECT_EQ(convert::WindowAround(nullptr).west, -8000);
}

TEST_F(DirectionLines, HalfAKilometreBeyondTheWindowIsSkipped) {
  VsfRecord* selected = build.Straight(P(0, 0), P(0, 100));
  selected->points[1] = P(500, 0);  // the window then reaches 8.5 km east of the origin's corner only
  DirectionReadResult r =
      Read("K,PUWG1992,49203000,0.0,100,100,900,100\r\n", convert::WindowAround(selected));
  EXPECT_EQ(r.outside, 1);  // its corner lies 8.5 km west of the selection
  EXPECT_EQ(LinesOfLayer70(), 0);
}

TEST_F(DirectionLines, LinesOfAnotherSystemAreCountedAndSkipped) {
  DirectionReadResult r = Read("K,GK2000,50003000,0.0,100,100,900,100\r\n");
  EXPECT_EQ(r.otherSystem, 1);
  EXPECT_EQ(r.added, 0);
}

TEST_F(DirectionLines, DamagedLinesAreSkippedWithoutHarm) {
  const std::string megabyte(1 << 20, 'x');
  const char* bad[] = {
      "junk",
      ",,,,,,,,,,",
      "K,PUWG1992,50003000,0.0,100,100,900",  // a field short
      "K,PUWG1992,50003000,0.0,nan,100,900,100",
      "K,PUWG1992,50003000,0.0,1e308,100,900,100",
      "K,PUWG1992,50003000,0.0,-inf,100,900,100",
      "K,PUWG1992,-10,0.0,100,100,900,100",                  // a code off the grid
      "K,PUWG1992,100003000,0.0,100,100,900,100",            // column 1000
      "K,PUWG1992,50003007,0.0,100,100,900,100",             // a last digit: no square's code
      "K,PUWG1992,50013000,0.0,100,100,900,100",             // row 1300: off the grid
      "C,PUWG1992,50003005,ABC,\"x\"",                       // a cell of no square
      "K,PUWG1992,99999999999999999999,0.0,1,1,2,2",         // not a number a code can be
      "K,PUWG1992,50003000,0.0,100,100,100,100",             // zero length
      "K,PUWG1992,50003000,400,100,100,900,100",             // an angle out of range
      "K,PUWG1992,50003000,0.0,100,100,900,100,\"a\x01b\"",  // a control character in the name
      "C,PUWG1992,50003000,A1C,\"x\"",                       // not three letters
  };
  std::string text;
  for (const char* line : bad) text += std::string(line) + "\r\n";
  text += megabyte + "\r\n";
  store::CellFile cells;
  DirectionReadResult r = Read(text, {}, &cells);
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(r.rejected, int(std::size(bad)) + 1);
  EXPECT_FALSE(r.cellsChanged);
  EXPECT_EQ(LinesOfLayer70(), 0);
  for (const char* line : bad) EXPECT_FALSE(convert::ValidExchangeLine(line)) << line;
  EXPECT_TRUE(convert::ValidExchangeLine("K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\n"));
  EXPECT_TRUE(convert::ValidExchangeLine("C,PUWG1992,50003000,ABC,\"Miasto\""));
}

TEST_F(DirectionLines, CellLinesOfOneCodeClearItsOldCellsOnce) {
  store::CellFile cells;
  cells.SetCodeAt(10, 10, "ABC");  // the code's old square, gone after reading
  DirectionReadResult r = Read(
      "C,PUWG1992,50003000,ABC,\"Nowe\"\r\n"
      "C,PUWG1992,50103000,ABC,\"Nowe\"\r\n",
      {}, &cells);
  EXPECT_TRUE(r.cellsChanged);
  EXPECT_EQ(r.cellLines, 2);
  EXPECT_EQ(cells.CodeAt(10, 10), "AAA");
  EXPECT_EQ(cells.CodeAt(500, 300), "ABC");
  EXPECT_EQ(cells.CodeAt(501, 300), "ABC");  // the second line did not clear the first one's square
  EXPECT_EQ(cells.NameOfId(store::CellFile::IdFromCode("ABC")), "Nowe");
  // Written back, the cell gives one C line per square.
  EXPECT_EQ(convert::CellLinesText(cells, store::CellFile::IdFromCode("ABC"), "PUWG1992"),
            "C,PUWG1992,50003000,ABC,\"Nowe\"\r\nC,PUWG1992,50103000,ABC,\"Nowe\"\r\n");
}

TEST_F(DirectionLines, AdditionsKeepNameRecordsWithoutTheirLinks) {
  store::CurrentStore = &bin;
  VsfRecord* texture = convert_test::Named(0x2100, "rail.tga");
  texture->nameLink = 0x1234;
  texture->end1Link = 0x5678;
  convert_test::Named(0x2020, "a text");        // left out
  convert_test::Named(0x2C72, "template set");  // left out
  convert_test::Named(0x2B45, "left out");
  convert_test::Named(0x2140, "model.inc");
  build.Straight(P(0, 0), P(10, 0));  // no name record
  int count = 0;
  const std::string bytes = convert::AdditionsBytes(bin, &count);
  ASSERT_EQ(count, 2);
  ASSERT_EQ(bytes.size(), 2u * store::kSlotBytes);
  VsfRecord first;
  std::memcpy(&first, bytes.data(), store::kSlotBytes);
  EXPECT_EQ(first.kind, 0x2100);
  EXPECT_EQ(first.nameLink, 0u);
  EXPECT_EQ(first.end1Link, 0u);
  std::memcpy(&first, bytes.data() + store::kSlotBytes, store::kSlotBytes);
  EXPECT_EQ(first.kind, 0x2140);
}

TEST_F(DirectionLines, ASignalClosesTheSegmentsNextToItsOwnOnly) {
  VsfRecord* a = build.Straight(P(0, 0), P(100, 0));
  VsfRecord* b = build.Straight(P(100, 0), P(200, 0));
  VsfRecord* c = build.Straight(P(200, 0), P(300, 0));
  build.Join(a, 1, b, 0);
  build.Join(b, 1, c, 0);
  store::CurrentStore = &bin;
  VsfRecord* stop = bin.Allocate(0x9005, 1, false);
  VsfRecord* shunt = bin.Allocate(0x9001, 1, false);
  // b's end 2 is guarded by a stop signal; a's end 1 by a shunting signal, which closes nothing.
  b->word100 = convert_test::Id(stop);
  a->word96 = convert_test::Id(shunt);
  EXPECT_EQ(convert::CloseSignals(bin), 1);
  // c touches b's end 2 with its end 1.
  EXPECT_EQ(c->word96, convert_test::Id(stop) + 1);
  EXPECT_EQ(a->word100, 0u);
  // Again: the filled link is not passed on to the next segment.
  VsfRecord* d = build.Straight(P(300, 0), P(400, 0));
  build.Join(c, 1, d, 0);
  c->word100 = 0;
  EXPECT_EQ(convert::CloseSignals(bin), 0);
  EXPECT_EQ(d->word96, 0u);
}

TEST_F(DirectionLines, ASegmentLinkedToItselfEndsTheClosing) {
  VsfRecord* a = build.Straight(P(0, 0), P(100, 0));
  store::CurrentStore = &bin;
  VsfRecord* stop = bin.Allocate(0x9005, 1, false);
  a->word96 = convert_test::Id(stop);
  a->end2Link = convert_test::Id(a) | 0;  // its end 2 names its own end 1
  EXPECT_EQ(convert::CloseSignals(bin), 0);
  EXPECT_EQ(a->word100, 0u);
}

}  // namespace
