// Naming operations over built stores: unique names of tracks and signals (repeated names,
// turnouts a-d, the cell option), the list files "ikony.txt" and "nazwy.txt" (damaged lines,
// keys that cannot be written), the spellings of repeaters and block signals, line prefixes of
// TOP signs along gradelines (a closed chain ends the walk), "#" before names that may repeat,
// and the naming-range markers from a damaged ".CSV".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/Nametable.h"
#include "editor/Naming.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/EditorState.h"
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

// Gives each test an empty store and a scratch folder as its working folder. The cached root path
// is cleared on entry because the tests open files by relative names such as "ikony.txt", and a
// root remembered from an earlier test would point to that test's folder.
class Naming : public ::testing::Test {
 protected:
  Naming() : cwd_(root_.path()) { plat::RootPath::ClearCache(); }
  // A null name leaves the record unnamed, and such a record reads back as "none". The tests rely
  // on slots following the order of these calls, since slot order decides which of several equal
  // names is kept.
  VsfRecord* Track(double y, const char* name, uint16_t kind = 0x4001) {
    VsfRecord* t = b_.Straight(P(100, y), P(120, y), kind);
    if (name) store::SetCurveText(t, name);
    return t;
  }
  // Signals stand on one spot, since these tests look at type and text; the track matters to the
  // line prefixes, which are found through it.
  VsfRecord* Sign(int type, const char* name, VsfRecord* track = nullptr) {
    VsfRecord* s = b_.Signal(type, P(105, 2), track, nullptr);
    if (name) store::SetObjectText(s, name);
    return s;
  }
  std::string File(const std::string& name) { return testing_support::ReadFile(root_.path() / name); }

  // Declaration order matters: cwd_ is built from root_.path() and b_ from store_. Destruction
  // runs backwards, so cwd_ goes before the folder it names and b_ before the store it fills.
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  store::BinManager store_;
  StoreBuilder b_{store_};
};

TEST_F(Naming, UnnamedTracksGetNumbersUnlessThatIsOk) {
  VsfRecord* a = Track(0, nullptr);
  VsfRecord* named = Track(10, "t1");
  VsfRecord* c = Track(20, nullptr);
  VsfRecord* road = Track(30, nullptr, 0x5001);
  // A mark left from earlier work has to be gone when the operation ends; the RecordMark check
  // below holds it to that.
  store::SetRecordMark(a, 2);
  int changed = 0;
  editor::ToolOutcome o = editor::UniqueNames(store_, false, {}, {}, &changed);
  ASSERT_FALSE(o.Refused());
  EXPECT_EQ(o.caption, "Zmienionych nazw: 2");
  EXPECT_EQ(store::GetCurveText(a), "t2");  // t1 is taken
  EXPECT_EQ(store::GetCurveText(named), "t1");
  EXPECT_EQ(store::GetCurveText(c), "t3");
  EXPECT_EQ(store::GetCurveText(road), "none");
  EXPECT_EQ(store::RecordMark(a), 0);

  VsfRecord* d = Track(40, nullptr);
  editor::UniqueNameOptions ok;
  ok.unnamedOk = true;
  ASSERT_FALSE(editor::UniqueNames(store_, false, ok, {}).Refused());
  EXPECT_EQ(store::GetCurveText(d), "none");
  // The second argument picks what is named: false handles tracks and leaves the road of kind
  // 0x5001 as "none", true handles roads and numbers them with "d".
  ASSERT_FALSE(editor::UniqueNames(store_, true, {}, {}).Refused());
  EXPECT_EQ(store::GetCurveText(road), "d1");
}

TEST_F(Naming, RepeatedTurnoutsAndTracksAreRenumbered) {
  VsfRecord* first = b_.Turnout(1, P(0, 0), 0, false);
  VsfRecord* second = b_.Turnout(1, P(0, 50), 0, false);
  VsfRecord* third = b_.Turnout(1, P(0, 100), 0, false);
  store::SetCurveText(first, "zw3b");
  store::SetCurveText(second, "zw3b");
  store::SetCurveText(third, "zw3");  // "zw3b" ending in b makes "zw3" taken
  VsfRecord* t1 = Track(200, "Tor");
  VsfRecord* t2 = Track(210, "tor");  // names compare ignoring case
  // Kind 0x4009 stays out of the renaming, so its repeated "Tor" survives.
  VsfRecord* skipped = Track(220, "Tor", 0x4009);
  ASSERT_FALSE(editor::UniqueNames(store_, false, {}, {}).Refused());
  EXPECT_EQ(store::GetCurveText(first), "zw3b");
  // The suffix letter is split off before a number is chosen and put back after it: "zw3b" becomes
  // z1001 plus b. The next turnout goes on to z1002, so two turnouts do not share a number that
  // differs by letter alone.
  EXPECT_EQ(store::GetCurveText(second), "z1001b");
  EXPECT_EQ(store::GetCurveText(third), "z1002");
  EXPECT_EQ(store::GetCurveText(t1), "Tor");
  EXPECT_EQ(store::GetCurveText(t2), "t1");
  EXPECT_EQ(store::GetCurveText(skipped), "Tor");
}

// A name kept by an earlier track is taken by a turnout met later with a suffix letter: that
// track is renumbered in its slot's place among the others (before a later repeated name).
TEST_F(Naming, ANameTakenByALaterTurnoutRenumbersItsKeeperInSlotOrder) {
  // Slot order here is keeper, kept, repeated, turnout. The clash over "zw5" shows up at the
  // turnout, after "abc" has been found to repeat "Abc"; numbering on the spot would give t1 to
  // repeated. Numbers therefore have to wait for the whole scan and then go out in slot order:
  // keeper t1, repeated t2.
  VsfRecord* keeper = Track(0, "zw5");
  VsfRecord* kept = Track(10, "Abc");
  VsfRecord* repeated = Track(20, "abc");
  VsfRecord* turnout = b_.Turnout(1, P(0, 50), 0, false);
  store::SetCurveText(turnout, "zw5a");
  int changed = 0;
  ASSERT_FALSE(editor::UniqueNames(store_, false, {}, {}, &changed).Refused());
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(store::GetCurveText(keeper), "t1");
  EXPECT_EQ(store::GetCurveText(kept), "Abc");
  EXPECT_EQ(store::GetCurveText(repeated), "t2");
  EXPECT_EQ(store::GetCurveText(turnout), "zw5a");
}

// Renames held through an edit are logged once each, from the first text to the last, in the
// order first renamed; one renamed back to where it started is not logged.
TEST_F(Naming, HeldRenamesLogFirstToLastTextInOrder) {
  VsfRecord* a = Track(0, "a1");
  VsfRecord* c = Track(10, "c1");
  VsfRecord* d = Track(20, "d1");
  VsfRecord* e = Track(30, "e1");
  {
    store::RenameLogHold hold;
    store::SetObjectText(a, "a2");
    store::SetObjectText(c, "c2");
    store::SetObjectText(d, "d2");
    store::SetObjectText(c, "c3 z dłuższą nazwą niż mieści rekord toru"_cp);
    store::SetObjectText(d, "d1");
    // At the flush a has gone from a1 to a2, c from c1 through c2 to c3, which makes one line, and
    // d is back at d1, which makes none.
    ASSERT_TRUE(store::FlushHeldRenames());
  }
  EXPECT_EQ(File("renamed.txt"), "a1=a2\r\nc1=c3 z dłuższą nazwą niż mieści rekord toru\r\n"_cp);
  {
    store::RenameLogHold hold;
    store::SetObjectText(e, "e2");
    store::SetObjectText(a, "a3");
    // Dropping forgets the log entries but does not undo the texts: e still reads "e2". Its next
    // rename starts from there, so the line is e2=e3 and not e1=e3.
    store::DropHeldRenames();
    store::SetObjectText(e, "e3");
    ASSERT_TRUE(store::FlushHeldRenames());
  }
  EXPECT_EQ(File("renamed.txt"), "a1=a2\r\nc1=c3 z dłuższą nazwą niż mieści rekord toru\r\ne2=e3\r\n"_cp);
}

// The table the unique names are checked against: Polish letters without case, names longer
// than one hashed word that differ only at the end, growth past its first size, and exact
// comparison keeping the first number of a name.
TEST(NameTable, NamesMatchWithoutCaseAndKeepTheirFirstNumber) {
  editor::NameTable t(editor::NameCase::Ignored);
  EXPECT_TRUE(t.Add(std::string("Łąka_przy_stacji_1"_cp)));
  EXPECT_FALSE(t.Add(std::string("łĄKA_PRZY_STACJI_1"_cp)));
  EXPECT_TRUE(t.Add(std::string("Łąka_przy_stacji_2"_cp)));
  EXPECT_TRUE(t.Add(std::string("Łąka_przy_stacji_"_cp)));
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(t.Add("n" + std::to_string(i)));
  // Three spellings ending in 1, 2 and nothing, plus n0 to n4999; the refused duplicate does not
  // count.
  EXPECT_EQ(t.Size(), 5003u);
  EXPECT_TRUE(t.Contains(std::string("ŁĄKA_PRZY_STACJI_2"_cp)));
  EXPECT_TRUE(t.Contains("N4999"));
  EXPECT_FALSE(t.Contains("n5000"));
  EXPECT_FALSE(t.Contains(std::string("Laka_przy_stacji_1")));
  // The empty name is absent until it is added, so the table has to tell it apart from an unused
  // place.
  EXPECT_FALSE(t.Contains(""));
  EXPECT_TRUE(t.Add(""));
  EXPECT_TRUE(t.Contains(""));

  // Plain ASCII folded a word at a time: only a-z change, not the characters beside them.
  editor::NameTable words(editor::NameCase::Ignored);
  // "`" and "{" lie just outside a-z, and clearing bit 0x20 would turn them into "@" and "[".
  // Folding must leave them alone, or the swapped spelling below would match. With 18 characters
  // the text also runs past two eight-byte words, so a difference in its last character sits in a
  // short tail.
  EXPECT_TRUE(words.Add("a`b{c@d[e_z~A0xyz{"));
  EXPECT_TRUE(words.Contains("A`B{C@D[E_Z~a0XYZ{"));
  EXPECT_FALSE(words.Contains("A@B[C`D{E_Z~a0XYZ{"));
  EXPECT_FALSE(words.Contains("a`b{c@d[e_z~A0xyz["));
  // The first eight bytes are plain ASCII and "ł" comes in the next word, so one name needs both
  // ways of folding.
  EXPECT_TRUE(words.Add(std::string("abcdefghłijk"_cp)));
  EXPECT_TRUE(words.Contains(std::string("ABCDEFGHŁIJK"_cp)));
  // Names are kept in whole words padded with zeros: a name ending in a zero byte, or one word
  // long, is no other name.
  EXPECT_TRUE(words.Add(std::string("ab\0", 3)));
  // After padding, both names fill one word with the same bytes, so the length has to be compared
  // too. The same goes for "abcdefgh" with and without a ninth zero byte.
  EXPECT_FALSE(words.Contains("ab"));
  EXPECT_TRUE(words.Add("ab"));
  EXPECT_TRUE(words.Add("abcdefgh"));
  EXPECT_FALSE(words.Contains("abcdefg"));
  EXPECT_FALSE(words.Contains(std::string("abcdefgh\0", 9)));
  EXPECT_TRUE(words.Contains("ABCDEFGH"));
  EXPECT_EQ(words.Size(), 5u);

  editor::NameTable exact;
  EXPECT_TRUE(exact.TryAdd("Tor", 7).second);
  EXPECT_TRUE(exact.Add("tor"));
  // TryAdd returns a pointer to the stored number and whether the name was new. A repeat leaves
  // the stored 7 in place and the 9 is dropped.
  const auto [value, added] = exact.TryAdd("Tor", 9);
  EXPECT_FALSE(added);
  EXPECT_EQ(*value, 7u);
  ASSERT_NE(exact.Find("tor"), nullptr);
  EXPECT_EQ(exact.Find("TOR"), nullptr);
}

TEST_F(Naming, PolishNamesClashWithoutCaseAndNewNamesSkipTakenOnes) {
  VsfRecord* first = Track(0, nullptr);
  VsfRecord* second = Track(10, nullptr);
  VsfRecord* taken = Track(20, "T1");
  VsfRecord* third = Track(30, nullptr);
  store::SetCurveText(first, "Łąka"_cp);
  store::SetCurveText(second, "łĄKA"_cp);
  store::SetCurveText(third, "ŁĄKA"_cp);
  int changed = 0;
  // "T1" sits in a later slot than second, yet second must skip t1, so the names in the store have
  // to be gathered before the first number is given. Numbering during the scan would leave t1
  // beside T1, which clash without case.
  ASSERT_FALSE(editor::UniqueNames(store_, false, {}, {}, &changed).Refused());
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(store::GetCurveText(first), std::string("Łąka"_cp));
  EXPECT_EQ(store::GetCurveText(second), "t2");  // "T1" holds t1 without case
  EXPECT_EQ(store::GetCurveText(taken), "T1");
  EXPECT_EQ(store::GetCurveText(third), "t3");
}

TEST_F(Naming, CellOptionPrefixesByTheSquare) {
  fs::create_directories(root_.path() / "gisdata");
  store::CellFile m;
  m.SetCodeAt(500, 300, "ABQ");
  m.SetCodeAt(501, 300, "KYZ");
  ASSERT_TRUE(m.SaveToFile("gisdata\\T.DEF"));
  store::CellFile loaded;
  ASSERT_TRUE(loaded.LoadFromFile("gisdata\\T.DEF"));
  // Squares are one kilometre wide: x 100 m plus the origin 500000 is 500100, square 500, code
  // ABQ. x 1100 falls in square 501, code KYZ, and x -1000 in square 499, which has no code.
  const editor::CellContext grid{&loaded, 500000, 300000};
  VsfRecord* a = Track(0, "ab_tor");
  VsfRecord* b = Track(10, "ab_tor");
  VsfRecord* outside = b_.Straight(P(-1000, 0), P(-980, 0));
  store::SetCurveText(outside, "ab_tor");
  VsfRecord* moved = b_.Straight(P(1100, 0), P(1120, 0));
  store::SetCurveText(moved, "ab_x");
  VsfRecord* digits = b_.Straight(P(1100, 10), P(1120, 10));
  store::SetCurveText(digits, "ab_12");
  editor::UniqueNameOptions o;
  o.withCellCode = true;
  ASSERT_FALSE(editor::UniqueNames(store_, false, o, grid).Refused());
  EXPECT_EQ(store::GetCurveText(a), "ab_tor");
  // The prefix is the code in lower case, with the Q of ABQ left out. Where no code is set it is
  // "aaa". A prefix from another square is swapped, ab_x to kyz_x, but a name whose rest is
  // digits, as in ab_12, stays whole although its square is KYZ.
  EXPECT_EQ(store::GetCurveText(b), "ab_t1");
  EXPECT_EQ(store::GetCurveText(outside), "aaa_t1");
  EXPECT_EQ(store::GetCurveText(moved), "kyz_x");
  EXPECT_EQ(store::GetCurveText(digits), "ab_12");
}

TEST_F(Naming, SignalsGetHashNumbers) {
  VsfRecord* unnamed = Sign(1, nullptr);
  VsfRecord* a = Sign(2, "W4");
  VsfRecord* b = Sign(3, "w4");
  VsfRecord* c = Sign(1, "S#1");
  VsfRecord* d = Sign(1, "S#1");
  VsfRecord* typeZero = Sign(0, "W4");
  VsfRecord* taken = Sign(1, "#1");
  ASSERT_FALSE(editor::UniqueSignalNames(store_).Refused());
  // "#1" is held by the signal in the last slot, so existing names must be known before the first
  // number is chosen.
  EXPECT_EQ(store::GetObjectText(unnamed), "#2");
  EXPECT_EQ(store::GetObjectText(a), "W4");
  // A repeated name gets "#" and a number, while one that already ends in "#1" has that number
  // replaced: S#1 becomes S#2, not S#1#1. Type 0 is passed over, so its W4 may repeat.
  EXPECT_EQ(store::GetObjectText(b), "w4#1");
  EXPECT_EQ(store::GetObjectText(c), "S#1");
  EXPECT_EQ(store::GetObjectText(d), "S#2");
  EXPECT_EQ(store::GetObjectText(typeZero), "W4");
  EXPECT_EQ(store::GetObjectText(taken), "#1");
}

TEST_F(Naming, IconListIsReadDamagedAndWrittenSorted) {
  std::string list = "zeta=0x0102\r\n";
  list += "bez rownasie\r\n";
  list += std::string("\x01\x02=\xFF", 4) + "\r\n";
  list += "alfa=0x00A5\n";
  list += "alfa=0x0001\n";  // a repeated key: the first counts
  list += "beta=nonsens\r\n";
  testing_support::WriteFile(root_.path() / "ikony.txt", list);
  VsfRecord* alfa = b_.FileRecord(0x2090, "alfa");
  // The key stops before "//", so this record looks up beta. The value in that line is no number,
  // which reads as 0 and replaces the 0x00FF set here.
  VsfRecord* beta = b_.FileRecord(0x2091, "beta//komentarz");
  beta->SetU16At(28, 0x00FF);
  VsfRecord* gamma = b_.FileRecord(0x2092, "gamma");
  // The high byte 0x30 has bits in its upper four, so the key, which the list lacks, is added as
  // gamma=0x3012.
  gamma->SetU16At(28, 0x3012);
  VsfRecord* low = b_.FileRecord(0x2093, "niska");
  low->SetU16At(28, 0x0512);  // no bit in the upper four of the high byte: not listed
  VsfRecord* eq = b_.FileRecord(0x2094, "a=b");
  eq->SetU16At(28, 0x4012);  // a key with "=" cannot be written
  ASSERT_FALSE(editor::SyncIcons(store_, "ikony.txt").Refused());
  EXPECT_EQ(alfa->U16At(28), 0x00A5);
  EXPECT_EQ(beta->U16At(28), 0);
  // Lines of no use to the icons are written back too: the raw bytes and the line without "=".
  // Both alfa lines stay, and sorting compares their whole text, which puts 0x0001 before 0x00A5.
  // Bare "\n" endings come out as "\r\n".
  EXPECT_EQ(File("ikony.txt"), std::string("\x01\x02=\xFF\r\n", 6) +
                                   "alfa=0x0001\r\nalfa=0x00A5\r\nbeta=nonsens\r\nbez rownasie\r\ngamma=0x3012\r\n"
                                   "zeta=0x0102\r\n");
  // Run again: nothing new, the file stays byte for byte.
  const std::string once = File("ikony.txt");
  ASSERT_FALSE(editor::SyncIcons(store_, "ikony.txt").Refused());
  EXPECT_EQ(File("ikony.txt"), once);
}

TEST_F(Naming, W4NamesFollowTheListAndNewKeysAreAdded) {
  // The key is the text before "#": W4#3 looks up W4 and keeps its number, giving W4L#3. An empty
  // value, as for pusty, leaves the name as it is.
  testing_support::WriteFile(root_.path() / "nazwy.txt", "W4=W4L\r\npusty=\r\n");
  VsfRecord* a = Sign(1, "W4#3");
  // Nothing stands before the "#", so there is no key to look up and no line is added for it.
  VsfRecord* hash = Sign(1, "#W4");
  VsfRecord* empty = Sign(1, "pusty#1");
  VsfRecord* fresh = Sign(1, "NOWY#2");
  VsfRecord* other = Sign(2, "INNY#2");
  ASSERT_FALSE(editor::FixW4Names(store_, "nazwy.txt").Refused());
  EXPECT_EQ(store::GetObjectText(a), "W4L#3");
  EXPECT_EQ(store::GetObjectText(hash), "#W4");
  EXPECT_EQ(store::GetObjectText(empty), "pusty#1");
  EXPECT_EQ(store::GetObjectText(fresh), "NOWY#2");
  EXPECT_EQ(store::GetObjectText(other), "INNY#2");
  // NOWY is added with an empty value, while INNY is absent because its signal is of type 2.
  // Sorting ignores case; by plain byte order pusty would come after W4.
  EXPECT_EQ(File("nazwy.txt"), "NOWY=\r\npusty=\r\nW4=W4L\r\n");
}

TEST_F(Naming, AMissingListIsCreated) {
  Sign(1, "A#1");
  ASSERT_FALSE(editor::FixW4Names(store_, "nazwy.txt").Refused());
  EXPECT_EQ(File("nazwy.txt"), "A=\r\n");
  // The store holds no icon records, so there is nothing to list, but the file is created all the
  // same.
  ASSERT_FALSE(editor::SyncIcons(store_, "ikony.txt").Refused());
  EXPECT_TRUE(fs::exists(root_.path() / "ikony.txt"));
}

TEST_F(Naming, RepeaterAndBlockSignalSpellings) {
  struct Case {
    int type;
    const char* name;
    const char* expected;
  };
  // Type 6 moves the Roman number in front of "Sp" and drops the underscores next to them, reading
  // a small l as I; a name with two "sp" parts stays. Type 7 puts LK before a leading number of
  // two or three digits and turns "linia8" into LK8, but leaves four digits and the number 0. Type
  // 4 corrects spellings such as lk8-x and LK8x to LK8_x. Type 1 is not touched.
  const std::vector<Case> cases = {
      {6, "Kato_II_Sp_x", "Kato_IISpx"},  {6, "Kato_SpIII_x", "Kato_IIISpx"}, {6, "Kat_lSP_x", "Kat_ISpx"},
      {6, "sp_II_Sp", "sp_II_Sp"},         {6, "ab_sp_I_Sp", "ab_sp_I_Sp"},     {7, "12_A", "LK12_A"},
      {7, "123-A_b", "LK123_A_b"},             {7, "1234_A", "1234_A"},             {7, "linia8_A", "LK8_A"},
      {7, "linia0_A", "linia0_A"},         {7, "linia_A", "linia_A"},           {7, "lk8_A", "LK8_A"},
      {7, "x-1", "x-1"},                   {4, "lk8-x", "LK8_x"},               {4, "LK8x", "LK8_x"},
      {4, "LK12", "LK12"},                 {4, "LK", "LK"},                     {4, "LK8_x", "LK8_x"},
      {1, "lk8-x", "lk8-x"},
  };
  std::vector<VsfRecord*> signs;
  for (const Case& c : cases) signs.push_back(Sign(c.type, c.name));
  const editor::ToolOutcome o = editor::FixRepeaterNames(store_);
  ASSERT_FALSE(o.Refused());
  int changed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(store::GetObjectText(signs[i]), cases[i].expected) << cases[i].name;
    // The expected count is taken from the rows, so a new row needs no other change. Here 9 of the
    // 19 names change.
    changed += std::string(cases[i].name) != cases[i].expected;
  }
  EXPECT_EQ(o.caption, std::string("Poprawionych nazw sygnalizatorów: "_cp) + std::to_string(changed));
}

TEST_F(Naming, TopSignsTakeTheLineOfTheirGradelineChain) {
  std::vector<VsfRecord*> line = b_.GradeLine({P(0, 0), P(100, 0), P(200, 0), P(300, 0)});
  store::SetObjectText(line[0], "LK8.123");
  store::SetObjectText(line[1], "km 1");
  VsfRecord* track = Track(5, "t1");
  // Ties the track to the third gradeline. The walk from there passes "km 1", which names no line,
  // and reaches "LK8.123"; the part before the dot becomes the prefix, giving LK8_W5.
  track->nameLink = store::IdOfRecord(line[2]);
  VsfRecord* top = Sign(4, "W5", track);
  // Already names a line, so it keeps its 9 and has its spelling put right; the LK8 of the chain
  // is not added in front.
  VsfRecord* already = Sign(4, "lk9-W5", track);
  // A closed chain without an "LK" gradeline: the walk ends and the name stays.
  std::vector<VsfRecord*> ring = b_.GradeLine({P(0, 500), P(100, 500), P(100, 600)});
  // Joins the last end to the first start, so a walk that stopped only where a neighbour is
  // missing would go round without end.
  b_.Join(ring.back(), 1, ring.front(), 0);
  VsfRecord* ringTrack = Track(510, "t2");
  ringTrack->nameLink = store::IdOfRecord(ring[1]);
  VsfRecord* lost = Sign(4, "W6", ringTrack);
  // Has no track, so there is no gradeline to take a line from.
  VsfRecord* loose = Sign(4, "W7");
  const editor::ToolOutcome o = editor::AddLinePrefixesToTop(store_);
  ASSERT_FALSE(o.Refused());
  EXPECT_EQ(store::GetObjectText(top), "LK8_W5");
  EXPECT_EQ(store::GetObjectText(already), "LK9_W5");
  EXPECT_EQ(store::GetObjectText(lost), "W6");
  EXPECT_EQ(store::GetObjectText(loose), "W7");
  EXPECT_EQ(o.caption, "Poprawionych nazw TOP: 2");
}

TEST_F(Naming, HashGoesBeforeNamesThatMayRepeat) {
  VsfRecord* w13 = Sign(1, "w13");
  VsfRecord* prefixed = Sign(2, "W11_abc");
  VsfRecord* unique = Sign(1, "W4");
  VsfRecord* high = Sign(5, "W13");
  VsfRecord* hashed = Sign(1, "#W13");
  // Names match without case and may go on after the listed part, as w13 and W11_abc show, and
  // their spelling is kept. Type 5 is left alone even with a listed name, and a name that starts
  // with "#" gets no second one.
  const editor::ToolOutcome o = editor::MarkNonUniqueNames(store_, editor::NonUniqueSignNames());
  EXPECT_EQ(editor::NonUniqueSignNames().size(), 35u);
  EXPECT_EQ(store::GetObjectText(w13), "#w13");
  EXPECT_EQ(store::GetObjectText(prefixed), "#W11_abc");
  EXPECT_EQ(store::GetObjectText(unique), "W4");
  EXPECT_EQ(store::GetObjectText(high), "W13");
  EXPECT_EQ(store::GetObjectText(hashed), "#W13");
  EXPECT_EQ(o.caption, std::string("Zmienionych nazw sygnałów (dodany #): 2"_cp));
}

TEST_F(Naming, RangeMarkersAreMadeAnewFromADamagedCsv) {
  fs::create_directories(root_.path() / "gisdata");
  std::string csv = "Warszawa,1992,500100,300200,750\r\n";
  csv += std::string("\"Kraków, okolice\",1992,500300.5,300400,1500\n"_cp);
  csv += "Inny,2000,500100,300200,10\n";
  csv += "Daleko,1992,1e400,300200,10\n";  // an unreadable number reads 0: far outside, skipped
  csv += "Braki,1992,500100,300200\n";  // no radius: 0
  csv += "bez przecinka\n";
  csv += "Promien,1992,500100,300200,1e400\n";  // a radius of 0
  testing_support::WriteFile(root_.path() / "gisdata/PUWG1992.CSV", csv);
  VsfRecord* old = b_.store.Allocate(0xA700, 1, false);
  store::SetObjectText(old, "Stary");
  VsfRecord* track = Track(0, "t1");
  old->nameLink = store::IdOfRecord(track);
  track->word96 = store::IdOfRecord(old);  // a link to the old marker must go with it
  // Taken before the update, which frees this record and may put another marker in its place.
  const int oldSlot = store::SlotOf(old);
  editor::ToolOutcome o = editor::UpdateNamingRanges(store_, "gisdata\\PUWG1992.CSV", "PUWG1992", 500000, 300000);
  ASSERT_FALSE(o.Refused()) << o.refusal;
  // Seven lines give four markers: Warszawa, Kraków, Braki and Promien. Inny belongs to system
  // 2000, Daleko lies far outside, and one line has no comma at all.
  EXPECT_EQ(o.caption, std::string("Zasięgów nazewnictwa dodano: 4, usunięto: 1"_cp));
  EXPECT_TRUE(o.repaint);
  std::vector<VsfRecord*> markers;
  store_.EachCountedSlot([&](VsfRecord* r) {
    if (r->Layer() == 0xA7) markers.push_back(r);
  });
  ASSERT_EQ(markers.size(), 4u);
  EXPECT_EQ(store::SlotOf(markers[0]), oldSlot);  // the freed slot is used again
  // The slot holds a new marker by now, so a link left here would tie the track to Warszawa.
  EXPECT_EQ(track->word96, 0u);
  std::vector<std::string> names;
  for (VsfRecord* m : markers) names.push_back(store::GetObjectText(m));
  EXPECT_EQ(names[1], "Kraków, okolice"_cp);
  // 500300.5 - 500000 = 300.5 m, which at 8192 units a metre is 2461696. The comma inside the
  // quotes must not split the name, or the columns after it would shift by one.
  EXPECT_EQ(markers[1]->points[1].x, 300 * 8192 + 4096);
  EXPECT_FLOAT_EQ(markers[0]->F32At(100), 750.0f);
  EXPECT_FLOAT_EQ(markers[2]->F32At(100), 0.0f);
  EXPECT_FLOAT_EQ(markers[3]->F32At(100), 0.0f);

  // Another coordinate system: the markers only go.
  o = editor::UpdateNamingRanges(store_, "gisdata\\PUWG1992.CSV", "GK", 500000, 300000);
  EXPECT_EQ(o.caption, std::string("Zasięgów nazewnictwa dodano: 0, usunięto: 4"_cp));
  // The call before removed the four markers, so with an empty file name there is nothing to add
  // or remove, and no repaint is asked for.
  o = editor::UpdateNamingRanges(store_, "", "PUWG1992", 500000, 300000);
  EXPECT_EQ(o.caption, std::string("Zasięgów nazewnictwa dodano: 0, usunięto: 0"_cp));
  EXPECT_FALSE(o.repaint);
}

TEST_F(Naming, ListLinesRefuseKeysThatCannotBeWritten) {
  editor::NameList list;
  list.Parse("b=1\r\na=2\nc");
  // A "=" in the key or a line break in either part would make the written line read back as
  // something else, so Add refuses and leaves the list as it was.
  EXPECT_FALSE(list.Add("x=y", "1"));
  EXPECT_FALSE(list.Add("x\ny", "1"));
  EXPECT_FALSE(list.Add("x", "1\r"));
  EXPECT_FALSE(list.Add("", "1"));
  // Add does not look for an equal key: B goes in beside b, though a lookup ignores case and finds
  // the earlier value.
  EXPECT_TRUE(list.Add("B", "3"));
  EXPECT_EQ(list.Value("B"), "1");  // the first of a repeated key
  // Sorting ignores case, so b and B stand together between a and c, and the last line gains the
  // "\r\n" it lacked in the input.
  EXPECT_EQ(list.Text(), "a=2\r\nb=1\r\nB=3\r\nc\r\n");
}

}  // namespace
