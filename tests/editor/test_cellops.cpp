// The cell map against the store: prefixes, the names around the view, "komorki.txt" out and in
// (fixed columns, two passes, damaged lines), the cut to one cell leaving no link to a freed
// slot, squares merged from a second map, cell codes written into names and codes written twice
// taken out, and a failure on the way that leaves the store and the map file as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "editor/Cellops.h"
#include "editor/Picking.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Linktable.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// The store's origin lies at the south-west corner of square (500, 300).
constexpr int32_t kEast = 500000, kNorth = 300000;

using testing_support::Bytes;

struct Square {
  int column, row;
  const char* code;
  const char* name;
};

class CellOps : public ::testing::Test {
 protected:
  CellOps() : cwd_(root_.path()) {
    plat::RootPath::ClearCache();
    fs::create_directories(root_.path() / "gisdata");
  }
  // A map with these squares written to gisdata\<name> and loaded back from it.
  store::CellFile Map(const std::vector<Square>& squares, const std::string& name = "gisdata\\TEST.DEF") {
    store::CellFile m;
    for (const Square& s : squares) {
      m.SetCodeAt(s.column, s.row, s.code);
      m.SetNameOfCode(s.code, s.name);
    }
    m.UpdateExtents();
    EXPECT_TRUE(m.SaveToFile(name));
    store::CellFile loaded;
    EXPECT_TRUE(loaded.LoadFromFile(name));
    return loaded;
  }
  editor::CellContext Grid(const store::CellFile& m) { return {&m, kEast, kNorth}; }
  // Every link word of the store that names a slot no record starts at.
  int LinksToFreeSlots() {
    int n = 0;
    for (int slot = 1; slot < store_.SlotCount(); ++slot)
      if (store_.SlotAt(slot)->kind == 0) n += int(store::LinksToSlots(store_, slot, 1).size());
    return n;
  }
  std::string File(const std::string& name) { return testing_support::ReadFile(root_.path() / name); }

  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  store::BinManager store_;
  StoreBuilder b_{store_};
};

TEST_F(CellOps, PrefixDropsAThirdQOnly) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ABQ", "ab_"}, {"ABC", "abc_"}, {"QQA", "qqa_"}, {"WAW", "waw_"}, {"QAQ", "qa_"}};
  for (const auto& [code, prefix] : cases) EXPECT_EQ(editor::CellPrefix(store::CellFile::IdFromCode(code)), prefix);
}

TEST_F(CellOps, NamesAroundTheViewSkipNegativeSquaresAndRepeats) {
  // Near the grid's south-west corner: the view centre lies in square (3, 2).
  store::CellFile m = Map({{0, 0, "ABC", "Zero"}, {1, 1, "ABC", "Zero"}, {12, 2, "ABD", "Daleko"},
                           {4, 3, "ABE", "Blisko"}, {13, 2, "ABF", "Poza"}});
  editor::CellContext grid{&m, 3000, 2000};
  const auto names = editor::CellNamesAround(grid, 100, 100);
  std::vector<std::string> got;
  for (const auto& n : names) got.push_back(n.second);
  // Columns -7..12 and rows -8..11 around it: (13, 2) lies outside, the repeated cell shows once.
  EXPECT_EQ(got, (std::vector<std::string>{"Zero", "Blisko", "Daleko"}));
  EXPECT_EQ(names[0].first, store::CellFile::IdFromCode("ABC"));
  EXPECT_TRUE(editor::CellNamesAround({nullptr, 0, 0}, 0, 0).empty());
}

TEST_F(CellOps, ListGoesOutInFixedColumnsAndComesBackOnceOnly) {
  store::CellFile m = Map({{501, 300, "ABC", "Pierwsza"}, {7, 12, "ABD", "Druga"}, {0, 5, "ABE", "Brzeg"}});
  EXPECT_EQ(editor::ExportCellList(m), "ABE,000005,Brzeg\r\nABD,007012,Druga\r\nABC,501300,Pierwsza\r\n");
  EXPECT_EQ(editor::WriteCellList(m, "gisdata\\komorki.txt"), "");
  const std::string list = File("gisdata/komorki.txt");

  store::CellFile fresh = Map({}, "gisdata\\NOWA.DEF");
  int squares = 0;
  editor::ToolOutcome o = editor::ImportCellList(fresh, list, &squares);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  // Column 0 (or row 0) is exported but not read back.
  EXPECT_EQ(squares, 2);
  EXPECT_EQ(fresh.CodeAt(501, 300), "ABC");
  EXPECT_EQ(fresh.ValueAt(501, 300), store::CellFile::IdFromCode("ABC") * 4);
  EXPECT_EQ(fresh.NameOfId(store::CellFile::IdFromCode("ABD")), "Druga");
  EXPECT_EQ(fresh.ValueAt(0, 5), 0);
  store::CellFile saved;
  ASSERT_TRUE(saved.LoadFromFile("gisdata\\NOWA.DEF"));
  EXPECT_EQ(saved.CodeAt(7, 12), "ABD");

  // The second run stops at the first square, and neither the map nor its file changes.
  const std::string file = File("gisdata/NOWA.DEF");
  o = editor::ImportCellList(fresh, list);
  EXPECT_EQ(o.refusal, "Komórka w 007012 jest już przypisana"_cp);
  EXPECT_EQ(File("gisdata/NOWA.DEF"), file);
}

TEST_F(CellOps, DamagedListLinesAreSkipped) {
  store::CellFile m = Map({}, "gisdata\\NOWA.DEF");
  std::string list = "ABC,010020,Dobra\r\n";
  list += "short\r\n";                                  // too short
  list += "ABC;010021;Srednik\n";                       // no commas where they belong
  list += "ABC,0x0020,Nie liczba\n";                    // column not a number: 0, skipped
  list += std::string("\x01\xFF\x00,011020,", 11) + "Binarna\r";  // odd code, kept as its id
  list += "ABD,012020," + std::string(5000, 'x') + "\n";  // a long name
  list += "ABC,010020,Powtorzona\n";                    // the same square again
  list += "bez przecinkow i konca";
  int squares = 0;
  const editor::ToolOutcome o = editor::ImportCellList(m, list, &squares);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_EQ(squares, 4);
  EXPECT_EQ(m.CodeAt(10, 20), "ABC");
  EXPECT_EQ(m.NameOfId(store::CellFile::IdFromCode("ABC")), "Powtorzona");
  EXPECT_EQ(m.ValueAt(10, 21), 0);
  EXPECT_EQ(m.ValueAt(11, 20), 0);  // an odd code reads as "AAA": no cell
  EXPECT_EQ(m.NameOfId(store::CellFile::IdFromCode("ABD")).size(), 5000u);
}

TEST_F(CellOps, ImportNeedsALoadedMapAndKeepsTheMapWhenItCannotBeSaved) {
  store::CellFile empty;
  EXPECT_TRUE(editor::ImportCellList(empty, "ABC,010020,Dobra\r\n").Refused());
  EXPECT_FALSE(fs::exists(root_.path() / "gisdata/TEST.DEF"));

  store::CellFile m = Map({{1, 1, "ABC", "Stara"}});
  // A folder in the map file's place: the save fails.
  fs::remove(root_.path() / "gisdata/TEST.DEF");
  fs::create_directories(root_.path() / "gisdata/TEST.DEF/x");
  const editor::ToolOutcome o = editor::ImportCellList(m, "ABD,010020,Nowa\r\n");
  EXPECT_TRUE(o.Refused());
  EXPECT_EQ(m.ValueAt(10, 20), 0);
  EXPECT_EQ(m.NameOfId(store::CellFile::IdFromCode("ABD")), "");
  EXPECT_EQ(m.CodeAt(1, 1), "ABC");
}

TEST_F(CellOps, CutKeepsOneCellAndLeavesNoLinkToAFreedSlot) {
  // The origin at the grid's western edge: squares west of it lie outside the grid.
  store::CellFile m = Map({{0, 300, "ABC", "Nasza"}, {1, 300, "ABD", "Obca"}});
  // A run of tracks east from the middle of ABC into ABD, a signal on a track of each cell, a
  // track outside the grid.
  std::vector<VsfRecord*> run = b_.Run(60, P(600, 500));  // 20 m each: 600 m .. 1800 m
  VsfRecord* file = b_.FileRecord(0x2090, "sem");
  VsfRecord* ours = b_.Signal(1, P(700, 505), run[2], file);
  VsfRecord* theirs = b_.Signal(1, P(1500, 505), run[50], file);
  VsfRecord* far = b_.Straight(P(-600, 500), P(-580, 500));
  const int lastOurs = 19;  // the track from 980 m to 1000 m
  ASSERT_LT(run[lastOurs]->points[1].x, P(1000, 0).x);
  ASSERT_GT(run[lastOurs + 1]->points[1].x, P(1000, 0).x);
  const int theirSlot = store::SlotOf(run[lastOurs + 1]);

  int deleted = 0;
  const uint16_t tag = uint16_t(store::CellFile::IdFromCode("ABC") * 4 + 1);
  const editor::ToolOutcome o = editor::CutToCell(store_, {&m, 0, kNorth}, tag, &deleted);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_EQ(deleted, 40 + 1);
  EXPECT_EQ(run[lastOurs]->kind, 0x4001);
  EXPECT_EQ(run[lastOurs]->end2Link, 0u);  // the joint into the other cell is open
  EXPECT_EQ(run[lastOurs + 1]->kind, 0);
  EXPECT_EQ(theirs->kind, 0);
  EXPECT_NE(ours->kind, 0);
  EXPECT_NE(far->kind, 0);  // squares outside the grid stay
  EXPECT_EQ(LinksToFreeSlots(), 0);
  EXPECT_TRUE(store::LinksToSlots(store_, theirSlot, 1).empty());
}

// The square of a point in whole numbers is the square the formula in doubles gives, also on a
// square's edge, where the doubles may land a hair below the edge, and far out.
TEST(CellSquare, WholeNumbersGiveTheSquareTheDoublesGive) {
  auto byDoubles = [](int32_t units, int32_t originM) {
    return int64_t(std::floor(units / 8192000.0 + originM * 0.001));
  };
  const int32_t origins[] = {0, 1, -7, 300000, 500000, 500123, 999999, 123457, -250001};
  const int32_t wide[] = {0, 1, -1, 4096, INT32_MAX, INT32_MIN, INT32_MAX - 5, INT32_MIN + 5};
  int checked = 0;
  for (int32_t e : origins)
    for (int32_t n : origins) {
      std::vector<int32_t> xs(std::begin(wide), std::end(wide)), ys = xs;
      // Around every edge of a square the stores' units reach from this origin.
      for (int64_t k = -270; k <= 1270; ++k)
        for (int64_t d = -2; d <= 2; ++d) {
          const int64_t x = k * 8192000 - int64_t(e) * 8192 + d, y = k * 8192000 - int64_t(n) * 8192 + d;
          if (x >= INT32_MIN && x <= INT32_MAX) xs.push_back(int32_t(x));
          if (y >= INT32_MIN && y <= INT32_MAX) ys.push_back(int32_t(y));
        }
      for (size_t i = 0; i < xs.size(); ++i) {
        const int32_t x = xs[i], y = ys[i % ys.size()];
        const int64_t c = byDoubles(x, e), r = byDoubles(y, n);
        int column = -1, row = -1;
        const bool inside = c >= 0 && c < 1000 && r >= 0 && r < 1000;
        ASSERT_EQ(editor::CellSquareAt(x, y, e, n, column, row), inside) << x << " " << y << " " << e << " " << n;
        if (inside) {
          ASSERT_EQ(column, c) << x << " " << e;
          ASSERT_EQ(row, r) << y << " " << n;
        }
        ++checked;
      }
    }
  EXPECT_GT(checked, 100000);
}

// A pass a block at a time sees the slots a pass slot by slot sees, over several blocks and
// with free slots among them.
TEST(CellSquare, APassByBlocksSeesEverySlotOnce) {
  store::BinManager s;
  std::vector<VsfRecord*> made;
  for (int i = 0; i < 3 * store::BinManager::kBlockSlots + 17; ++i) made.push_back(s.Allocate(0x4001, 1, false));
  for (size_t i = 0; i < made.size(); i += 7) store::ClearSlot(made[i]);
  std::vector<VsfRecord*> bySlot, byBlock;
  std::vector<int> numbers;
  s.EachCountedSlot([&](VsfRecord* r) { bySlot.push_back(r); });
  s.EachSlotByBlock([&](int n, VsfRecord* r) {
    EXPECT_EQ(r, s.SlotAt(n));
    if (r->count >= 1) byBlock.push_back(r);
    numbers.push_back(n);
  });
  EXPECT_GT(s.LastBlock(), 1);
  EXPECT_EQ(byBlock, bySlot);
  ASSERT_EQ(numbers.size(), size_t(s.SlotCount() - 1));
  for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], int(i) + 1);
}

TEST_F(CellOps, NoMapOrNoCellCutsNothing) {
  store::CellFile m = Map({{500, 300, "ABC", "Nasza"}});
  b_.Run(3, P(1200, 500));
  const std::string before = Bytes(store_);
  EXPECT_FALSE(editor::CutToCell(store_, Grid(m), 0).Refused());
  store::CellFile unloaded;
  EXPECT_FALSE(editor::CutToCell(store_, Grid(unloaded), 4).Refused());
  EXPECT_EQ(Bytes(store_), before);
}

TEST_F(CellOps, TracksGoToOneHeight) {
  VsfRecord* t = b_.Straight(P(0, 0, 10), P(20, 0, 12));
  VsfRecord* g = b_.GradeLine({P(0, 0, 5), P(30, 0, 6)})[0];
  ASSERT_FALSE(editor::TracksToSeaLevel(store_).Refused());
  for (const store::StorePoint& p : t->points) EXPECT_EQ(p.z, 5570);
  EXPECT_NE(g->points[0].z, 5570);
}

TEST_F(CellOps, MergeFillsOnlyFreeSquaresAndCounts) {
  store::CellFile m = Map({{10, 10, "ABC", "Nasza"}});
  Map({{10, 10, "ABD", "Obca"}, {11, 10, "ABD", "Obca"}, {12, 10, "ABD", "Obca"}}, "gisdata\\TEST.WLN");
  int added = 0;
  editor::ToolOutcome o = editor::MergeCells(m, "gisdata\\TEST.WLN", &added);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  EXPECT_EQ(added, 2);
  EXPECT_EQ(o.caption, "Dodano kwadratów kilometrowych: 2"_cp);
  EXPECT_EQ(m.CodeAt(10, 10), "ABC");
  EXPECT_EQ(m.CodeAt(12, 10), "ABD");
  store::CellFile saved;
  ASSERT_TRUE(saved.LoadFromFile("gisdata\\TEST.DEF"));
  EXPECT_EQ(saved.CodeAt(11, 10), "ABD");
  EXPECT_EQ(saved.CodeAt(10, 10), "ABC");

  // A second map of the wrong size, or none: refused, the map file as it was.
  const std::string file = File("gisdata/TEST.DEF");
  testing_support::WriteFile(root_.path() / "gisdata/TEST.WLN", std::string(1000, '\x05'));
  EXPECT_TRUE(editor::MergeCells(m, "gisdata\\TEST.WLN").Refused());
  EXPECT_TRUE(editor::MergeCells(m, "gisdata\\BRAK.WLN").Refused());
  store::CellFile unloaded;
  EXPECT_TRUE(editor::MergeCells(unloaded, "gisdata\\TEST.WLN").Refused());
  EXPECT_EQ(File("gisdata/TEST.DEF"), file);
}

TEST_F(CellOps, CodesGoIntoNamesByTheCellUnderP0) {
  store::CellFile m = Map({{500, 300, "ABC", "Nasza"}, {501, 300, "ABQ", "Kju"}});
  struct Case {
    double x;
    const char* name;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {100, "tor1", "abc_tor1"},          // no "_": the prefix in front
      {100, "xyz_tor", "abc_tor"},        // another cell's prefix replaced
      {1100, "xyz_tor", "ab_tor"},        // a cell ending in Q: two letters
      {1100, "ab_tor", "ab_tor"},         // its own prefix already
      {100, "Tor", "Tor"},                // a capital letter
      {100, "lk8_tor", "lk8_tor"},        // a line prefix
      {100, "w4_x", "w4_x"},              // "w" and a digit before a prefix-like "_"
      {100, "#W4", "#W4"},                // a "#"
      {100, "a_b", "abc_a_b"},            // "_" too early for a prefix
      {100, "abcde_x", "abc_abcde_x"},    // "_" too late for a prefix
      {-3000, "poza", "poza"},            // in a square of no cell
      {100, "t55", "abc_t55"},            // a letter and a number, kept as a code
  };
  std::vector<VsfRecord*> records;
  for (const Case& c : cases) {
    VsfRecord* t = b_.Straight(P(c.x, 10), P(c.x + 20, 10));
    store::SetCurveText(t, c.name);
    records.push_back(t);
  }
  VsfRecord* sig = b_.Signal(6, P(150, 12), records[0], nullptr);
  sig->points[0] = P(150, 12);
  store::SetObjectText(sig, "pow_1");
  ASSERT_FALSE(editor::CellCodesIntoNames(store_, Grid(m)).Refused());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(store::GetCurveText(records[i]), cases[i].expected) << i;
  EXPECT_EQ(store::GetObjectText(sig), "abc_1");
  // Every rename logged, in one file.
  const std::string log = File("renamed.txt");
  EXPECT_NE(log.find("tor1=abc_tor1\r\n"), std::string::npos);
  EXPECT_NE(log.find("pow_1=abc_1\r\n"), std::string::npos);
  EXPECT_NE(log.find("t55=abc_t55\r\n"), std::string::npos);
}

TEST_F(CellOps, DoubleCodesGoOnceAndAaaGoesOffPlainSegments) {
  VsfRecord* plain = b_.Straight(P(0, 0), P(20, 0));
  store::SetCurveText(plain, "abc_ABC_abc_tor");
  VsfRecord* aaa = b_.Straight(P(0, 10), P(20, 10));
  store::SetCurveText(aaa, "aaa_aaa_t5");
  VsfRecord* turnout = b_.Turnout(1, P(0, 50), 0, false);
  store::SetCurveText(turnout, "aaa_AAA_z1001");
  VsfRecord* top = b_.Straight(P(0, 80), P(20, 80));
  store::SetCurveText(top, "AAA_aaa_t9");
  VsfRecord* sign = b_.Signal(4, P(10, 82), top, nullptr);
  top->word96 = store::IdOfRecord(sign);
  VsfRecord* single = b_.Straight(P(0, 30), P(20, 30));
  store::SetCurveText(single, "abc_tor");
  const editor::ToolOutcome o = editor::RemoveDoubleCodes(store_);
  ASSERT_FALSE(o.Refused());
  EXPECT_EQ(o.caption, "Poprawionych nazw: 4");
  EXPECT_EQ(store::GetCurveText(plain), "abc_tor");
  EXPECT_EQ(store::GetCurveText(aaa), "t5");
  EXPECT_EQ(store::GetCurveText(turnout), "aaa_z1001");
  EXPECT_EQ(store::GetCurveText(top), "AAA_t9");  // a TOP sign on it: prefix kept as it was
  EXPECT_EQ(store::GetCurveText(single), "abc_tor");
}

TEST_F(CellOps, AFailedRenameLogLeavesTheStoreAsItWas) {
  store::CellFile m = Map({{500, 300, "ABC", "Nasza"}});
  VsfRecord* t = b_.Straight(P(100, 10), P(120, 10));
  store::SetCurveText(t, "tor");
  // Names longer than a record holds inline go into text records: those made are taken back.
  VsfRecord* longer = b_.Straight(P(200, 10), P(220, 10));
  store::SetCurveText(longer, "bardzo_dluga_nazwa_toru");
  fs::create_directories(root_.path() / "renamed.txt");
  const std::string before = Bytes(store_);
  const editor::ToolOutcome o = editor::CellCodesIntoNames(store_, Grid(m));
  EXPECT_TRUE(o.Refused());
  EXPECT_EQ(Bytes(store_).substr(0, before.size()), before);
  for (int slot = before.size() / store::kSlotBytes; slot < store_.SlotCount(); ++slot)
    EXPECT_EQ(store_.SlotAt(slot)->kind, 0);
  EXPECT_EQ(Bytes(store_), before) << "the text record made leaves no slot behind";
  EXPECT_EQ(store::GetCurveText(t), "tor");
}

// Records freed with their slots cleared at Commit stay whole until the rename log is written
// (links to them go at once): undone, or with a log that cannot be written, the store is as it
// was byte for byte; committed, the slots are free and nothing links to them.
TEST_F(CellOps, RecordsClearedAtCommitStayWholeUntilTheLogIsWritten) {
  std::vector<VsfRecord*> run = b_.Run(6, P(100, 10));
  store::SetCurveText(run[0], "tor");
  ASSERT_NE(run[2]->end2Link, 0u);
  const std::string before = Bytes(store_);
  enum Ending { Undone, LogFails, Committed };
  for (Ending ending : {Undone, LogFails, Committed}) {
    SCOPED_TRACE(int(ending));
    if (ending == LogFails) fs::create_directories(root_.path() / "renamed.txt");
    {
      editor::WholeStoreEdit edit(store_, editor::FreedSlots::ClearedAtCommit);
      edit.Rename(run[0], "nowy");
      edit.Free(run[3]);
      edit.Free(run[4]);
      EXPECT_EQ(edit.FreeMarked(), 2);
      EXPECT_EQ(run[3]->kind, 0x4001);
      EXPECT_EQ(run[2]->end2Link, 0u);
      if (ending == Undone)
        edit.Restore();
      else
        EXPECT_EQ(edit.Commit(), ending == Committed);
    }
    if (ending == LogFails) fs::remove(root_.path() / "renamed.txt");
    if (ending != Committed) {
      EXPECT_EQ(Bytes(store_), before);
      continue;
    }
    EXPECT_EQ(run[3]->kind, 0);
    EXPECT_EQ(run[4]->kind, 0);
    EXPECT_EQ(LinksToFreeSlots(), 0);
    EXPECT_EQ(store::GetCurveText(run[0]), "nowy");
    EXPECT_EQ(File("renamed.txt"), "tor=nowy\r\n");
  }
}

// A rename keeps only the text words of a record whose text lies there; touched whole before or
// after, renamed again into and out of a text record, every byte still comes back, the text
// records made are taken back, and a name record (its text elsewhere) comes back too.
TEST_F(CellOps, RenamesUndoneWithOtherChangesPutEveryByteBack) {
  std::vector<VsfRecord*> run = b_.Run(3, P(100, 10));
  store::SetCurveText(run[0], "tor");
  store::SetCurveText(run[1], "bardzo_dluga_nazwa_toru");
  VsfRecord* fileName = b_.NameRecord(0x2090, "sem");
  VsfRecord* sign = b_.Signal(1, P(105, 12), run[0], fileName);
  store::SetObjectText(sign, "S1");
  const std::string before = Bytes(store_);
  const int slotsBefore = store_.SlotCount();
  {
    editor::WholeStoreEdit edit(store_);
    edit.Rename(run[0], "nowy");
    edit.Touch(run[0]);
    run[0]->points[0].z = 77;
    edit.Rename(run[0], "jeszcze_dluzsza_nazwa_toru");
    edit.Rename(run[0], "");
    edit.Touch(run[1]);
    run[1]->offset = 5;
    edit.Rename(run[1], "krotka");
    edit.Rename(run[2], "inna_bardzo_dluga_nazwa");
    edit.Rename(fileName, "semafor");
    edit.Rename(sign, "S2");
    EXPECT_EQ(store::GetCurveText(run[0]), "none");
    EXPECT_EQ(store::GetCurveText(run[2]), "inna_bardzo_dluga_nazwa");
    edit.Restore();
  }
  EXPECT_EQ(Bytes(store_).substr(0, before.size()), before);
  for (int slot = slotsBefore; slot < store_.SlotCount(); ++slot) EXPECT_EQ(store_.SlotAt(slot)->kind, 0);
  EXPECT_EQ(store_.SlotCount(), slotsBefore) << "the text records made leave no slots behind";
  EXPECT_EQ(store::GetCurveText(run[1]), "bardzo_dluga_nazwa_toru");
}

// Records freed at once leave their slots to records made later in the same operation: a later
// free keeps the links to those, and a record freed twice is freed once.
TEST_F(CellOps, ASlotFreedAtOnceAndTakenAgainKeepsItsLinksAtTheNextFree) {
  std::vector<VsfRecord*> run = b_.Run(6, P(100, 10));
  editor::WholeStoreEdit edit(store_);
  edit.Free(run[3]);
  edit.Free(run[3]);
  EXPECT_EQ(edit.FreeMarked(), 1);
  ASSERT_EQ(run[3]->kind, 0);
  VsfRecord* made = store::CreateRecord(0x4001, 1, true);
  ASSERT_EQ(made, run[3]);
  edit.Made(made);
  edit.Touch(run[2]);
  run[2]->end2Link = store::IdOfRecord(made);
  edit.Free(run[5]);
  EXPECT_EQ(edit.FreeMarked(), 1);
  EXPECT_EQ(run[2]->end2Link, store::IdOfRecord(made));
  EXPECT_EQ(run[4]->end2Link, 0u);
  ASSERT_TRUE(edit.Commit());
  EXPECT_EQ(made->kind, 0x4001);
  EXPECT_EQ(LinksToFreeSlots(), 0);
}

// A store-wide undo point keeps its bytes in many chunks, and chunks of a finished one are used
// again: a second operation over bytes left by the first still puts back every record, those of
// two slots too, in the order that undoes a record changed twice.
TEST_F(CellOps, AnUndoPointOverManyRecordsPutsEachBackAlsoOnReusedMemory) {
  std::vector<VsfRecord*> tracks;
  for (int i = 0; i < 12000; ++i) tracks.push_back(b_.Straight(P(10.0 * i, 0), P(10.0 * i + 10, 0)));
  std::vector<VsfRecord*> turnouts;
  for (int i = 0; i < 50; ++i) turnouts.push_back(b_.Turnout(1, P(20.0 * i, 100), 0, false));
  const std::string before = Bytes(store_);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    {
      editor::WholeStoreEdit edit(store_);
      for (size_t i = 0; i < tracks.size(); ++i) {
        edit.Touch(tracks[i]);
        tracks[i]->points[0].z = int32_t(i + 1);
        if (i % 3 == 0) edit.Free(tracks[i]);
      }
      for (VsfRecord* t : turnouts) {
        edit.Touch(t);
        t->points[0].z = 7;
        store::SecondSlot(t)->points[0].z = 7;
      }
      // A record changed again after others keeps its first bytes.
      edit.Touch(tracks[1]);
      tracks[1]->points[0].z = -1;
      EXPECT_EQ(edit.FreeMarked(), 4000);
      EXPECT_EQ(tracks[0]->kind, 0);
      edit.Restore();
    }
    EXPECT_EQ(Bytes(store_), before);
  }
}

}  // namespace
