// The error checker without its window: the run over the categories, the lines and their
// records, and the kind-filtered checks on small built stores, damaged ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "CheckFixture.h"
#include "editor/Errorcheck.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using namespace plat::literals;
using namespace error_tests;

TEST(ErrorCategories, HoldTheFiftyFiveItemsInOrderWithTheirCodes) {
  const auto& t = ErrorCategories();
  ASSERT_EQ(t.size(), 55u);
  EXPECT_EQ(t.front().item, "1000=Tory: zerowe odcinki");
  EXPECT_EQ(t[10].item, "1010=Tory: powinien być łuk pionowy "_cp);
  EXPECT_EQ(t.back().item, "4009=Słupy: \"void\" na końcu listy"_cp);
  for (const auto& c : t) EXPECT_EQ(editor::CategoryCode(c.item), c.code) << c.item;
  EXPECT_EQ(editor::CategoryCode("x12=abc"), -1);
  EXPECT_EQ(editor::CategoryCode("no equals"), -2);
  EXPECT_EQ(editor::CategoryCode("=empty"), -1);
}

TEST_F(ErrorChecks, AnEmptyStoreListsOnlyTheTotalOrZeroSummaries) {
  std::vector<bool> all(ErrorCategories().size(), true);
  EXPECT_EQ(checker.Run(all), 0);
  EXPECT_EQ(Texts(checker), std::vector<std::string>{"Łącznie błędów: 0"_cp.data()});
  for (int32_t e : checker.firstLine) EXPECT_EQ(e, -1);

  checker.showZeroSummaries = true;
  std::vector<bool> again(ErrorCategories().size(), true);
  checker.Run(again);
  // One summary with 0 per check that ran (but the gradeline topology, which never adds one),
  // then the total.
  const size_t checks = size_t(std::count(again.begin(), again.end(), true));
  ASSERT_EQ(checker.lines.size(), checks);
  EXPECT_EQ(checker.lines[0].text, "Zerowe odcinki: 0");
  for (const auto& l : checker.lines) EXPECT_EQ(l.id, 0u);
  for (int32_t e : checker.firstLine) EXPECT_EQ(e, -1) << "a category with nothing found selects nothing";
}

TEST_F(ErrorChecks, CategoriesWithoutACheckAreUntickedAndSelectNothing) {
  for (int code : {1007, 1008, 1009, 1111, 2010, 3010, 4001}) {
    auto ticked = Ticked({code});
    checker.firstLine[IndexOf(code)] = 5;
    checker.Run(ticked);
    EXPECT_FALSE(ticked[IndexOf(code)]) << code;
    EXPECT_EQ(checker.firstLine[IndexOf(code)], -1) << code;
    EXPECT_EQ(checker.lines.size(), 1u) << code;
  }
}

TEST_F(ErrorChecks, TwoFaultyCategoriesPointAtTheirFirstFaultLines) {
  VsfRecord* track = Named(b.Straight(P(0, 0), P(10, 0), 0x4000), "bezier");  // a free Bezier
  VsfRecord* pole = Placed(0x8000, P(5, 3), nullptr);                         // no parent
  auto ticked = Ticked({1004, 4000});
  EXPECT_EQ(checker.Run(ticked), 2);
  ASSERT_EQ(checker.lines.size(), 5u);
  EXPECT_EQ(checker.lines[0].text, "bezier jest krzywą B:"_cp.data());
  EXPECT_EQ(checker.RecordOfLine(0), track);
  EXPECT_EQ(checker.lines[1].text, "Błędne geometrie: 1"_cp.data());
  EXPECT_EQ(checker.lines[2].text, NameOf(pole) + " - nieprawidłowy nadrzędny"_cp.data());
  EXPECT_EQ(checker.lines[3].text, "Nieprzyklejone słupy: 1"_cp.data());
  EXPECT_EQ(checker.lines[4].text, "Łącznie błędów: 2"_cp.data());
  EXPECT_EQ(checker.firstLine[IndexOf(1004)], 0);
  EXPECT_EQ(checker.firstLine[IndexOf(4000)], 2);
  EXPECT_EQ(checker.RecordOfLine(1), nullptr);
  EXPECT_EQ(checker.RecordOfLine(2), pole);
}

TEST_F(ErrorChecks, LinesGiveTheirRecordOnlyWhileItIsStillTheOneListed) {
  VsfRecord* pole = Placed(0x8000, P(5, 3), nullptr);
  VsfRecord* other = Placed(0x8000, P(6, 3), nullptr);
  auto ticked = Ticked({4000});
  checker.Run(ticked);
  ASSERT_EQ(checker.RecordOfLine(0), pole);
  // Freed: refused.
  pole->count = -1;
  EXPECT_EQ(checker.RecordOfLine(0), nullptr);
  pole->count = 1;
  // The slot now holds another kind of object: refused.
  pole->kind = 0x4001;
  EXPECT_EQ(checker.RecordOfLine(0), nullptr);
  pole->kind = 0x8000;
  EXPECT_EQ(checker.RecordOfLine(1), other);
  // Another store current: never addressed.
  {
    BinManager another;
    EXPECT_EQ(checker.RecordOfLine(1), nullptr);
  }
  CurrentStore = &store;
  EXPECT_EQ(checker.RecordOfLine(1), other);
  // The same store read anew: its change word says so.
  store.changeWord = 0xFFFFFFFFu;
  EXPECT_EQ(checker.RecordOfLine(1), nullptr);
  EXPECT_EQ(checker.RecordOfLine(99), nullptr);
}

TEST_F(ErrorChecks, ChainLinksOfGradelinesAndPoles) {
  auto g = b.GradeLine({P(0, 0), P(10, 0), P(20, 0)});
  VsfRecord* section = store.Allocate(0x7280, 1, false);
  g[0]->end1Link = IdOfRecord(section) + 1;  // a gradeline starting at its cross section
  g[1]->end2Link = IdOfRecord(section);      // ... and a cross section at its end 2
  EXPECT_EQ(Run(2002), 1);
  EXPECT_EQ(checker.lines[0].text,
            NameOf(g[1]) + " nie jest tego samego typu co "_cp.data() + NameOf(section));
  EXPECT_EQ(checker.lines[1].text, "Źle połączone niwelety: 1"_cp.data());

  // A pole joined to itself loses the link silently.
  VsfRecord* self = Placed(0x8000, P(0, 5), nullptr);
  self->end1Link = IdOfRecord(self) + 1;
  // Two poles joined end 1 to end 1: reported once, by the first.
  VsfRecord* p1 = Placed(0x8000, P(10, 5), nullptr);
  VsfRecord* p2 = Placed(0x8000, P(20, 5), nullptr);
  SetPlateText(p1, "K1");
  SetPlateText(p2, "K2");
  p1->end1Link = IdOfRecord(p2);
  p2->end1Link = IdOfRecord(p1);
  EXPECT_EQ(Run(4002), 1);
  EXPECT_EQ(self->end1Link, 0u);
  ASSERT_EQ(checker.lines.size(), 2u);
  EXPECT_EQ(checker.lines[0].text, NameOf(p1) + " nieprawidłowo połączony z "_cp.data() + NameOf(p2));
  EXPECT_EQ(checker.RecordOfLine(0), p1);
  EXPECT_EQ(checker.lines[1].text, "Źle połączone słupy: 1"_cp.data());
}

TEST_F(ErrorChecks, GeometryOfStraightsAgainstTheirDirectionLine) {
  VsfRecord* dir = b.DirectionLine(P(0, -50), P(400, -40));
  VsfRecord* sound = b.Parallel(dir, M(2), P(20, 0), P(380, 0));
  VsfRecord* moved = b.Parallel(dir, M(6.5), P(20, 0), P(380, 0));
  moved->End2().y += 3;             // 3 units off the parallel
  b.Straight(P(0, 10), P(50, 10));  // no base: never a line
  VsfRecord* arc = b.Arc(P(0, 20), P(30, 25), M(300), true);
  arc->offset = 0;
  EXPECT_EQ(Run(1004), 2);
  EXPECT_EQ(checker.lines[0].text, NameOf(moved) + " ma niespójną odległość od kierunkowej"_cp.data());
  EXPECT_EQ(checker.lines[1].text, NameOf(arc) + " ma zerowy promień"_cp.data());
  EXPECT_FALSE(std::any_of(checker.lines.begin(), checker.lines.end(),
                           [&](const auto& l) { return l.id == IdOfRecord(sound); }));
}

TEST_F(ErrorChecks, AGradelineOnATurnoutIsTurnedToItsBranch) {
  VsfRecord* turnout = b.Turnout(4, P(0, 0), 0, true);
  VsfRecord* branch = BranchSlot(turnout);
  ASSERT_NE(branch, nullptr);
  // A gradeline straight along the branch's chord, 1 m to the side of it.
  const double phi = LineNormalAngle(turnout, 3);
  const double d = LineNormalDistance(turnout, 3);
  VsfRecord* g = b.Straight(P(0, 0), P(10, 0), 0x7101);
  g->End1() = turnout->End1();
  g->End2() = branch->End2();
  SetAlongCoordinate(g->End1(), nullptr, phi, d + M(1));
  SetAlongCoordinate(g->End2(), nullptr, phi, d + M(1));
  g->baseLink = IdOfRecord(turnout);
  g->offset = M(1);
  EXPECT_EQ(Run(2004), 0);
  EXPECT_EQ(g->baseLink & 0x7F, 3u);
}

TEST_F(ErrorChecks, FilesOfSignalsAndFoulingPoints) {
  VsfRecord* track = b.Straight(P(0, 0), P(100, 0));
  // A type-2 signal of layer 0x90 needs a file of kind 0x2490.
  VsfRecord* good = Placed(0x9002, P(10, 3), track);
  good->word84 = IdOfRecord(File(0x2490, "sem2"));
  VsfRecord* bad = Placed(0x9002, P(20, 3), track);
  bad->word84 = IdOfRecord(File(0x2090, "sem2"));
  VsfRecord* removed = Placed(0x9F02, P(30, 3), track);  // "Sygnały usunięte": never checked
  removed->word84 = bad->word84;
  // A fouling point without a file: unset, but no kind to compare.
  VsfRecord* fouling = Placed(0xA500, P(40, 3), track);
  EXPECT_EQ(Run(3001), 1);
  EXPECT_EQ(checker.lines[0].text, NameOf(bad) + " ma niezgodny typ pliku");
  EXPECT_EQ(checker.lines[1].text, "Niezgodny typ pliku dla sygnałów: 1"_cp.data());
  EXPECT_EQ(Run(3901), 0);
  EXPECT_EQ(Run(3902), 1);
  EXPECT_EQ(checker.lines[0].text, NameOf(fouling) + " nie ma ustawionego pliku");
  EXPECT_EQ(checker.lines[1].text, "Nieokreślone ukresy: 1"_cp.data());
  // A file of another layer for a fouling point; a file record with no text.
  fouling->word84 = IdOfRecord(File(0x20A6, "ukres"));
  EXPECT_EQ(Run(3901), 1);
  good->word84 = IdOfRecord(File(0x2490, ""));
  EXPECT_EQ(Run(3002), 1);
  EXPECT_EQ(checker.RecordOfLine(0), good);
}

TEST_F(ErrorChecks, ParentsAndTheNearestTrack) {
  auto g = b.GradeLine({P(0, 10), P(50, 10)});
  VsfRecord* onGradeline = Placed(0x8000, P(5, 12), g[0]);
  VsfRecord* t1 = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* t2 = b.Straight(P(100, 0), P(200, 0));
  b.Chain({t1, t2});
  VsfRecord* near = Placed(0x8000, P(50, 3), t1);
  VsfRecord* far = Placed(0x8000, P(150, 3), t1);  // stands by t2
  VsfRecord* orphan = Placed(0x9000, P(70, -3), nullptr);
  EXPECT_EQ(Run(4000), 1);
  EXPECT_EQ(checker.lines[0].text, NameOf(onGradeline) + " - nieprawidłowy nadrzędny"_cp.data());
  EXPECT_EQ(Run(3000), 1);
  EXPECT_EQ(checker.RecordOfLine(0), orphan);
  EXPECT_EQ(Run(4005), 1);
  EXPECT_EQ(checker.lines[0].text, NameOf(far) + " nie jest przypisane do najbliższego toru"_cp.data());
  EXPECT_EQ(checker.RecordOfLine(0), far);
  EXPECT_EQ(checker.lines[1].text, "Źle ustawione słupy: 1"_cp.data());
  (void)near;
}

TEST_F(ErrorChecks, DamagedStoresGiveLinesOrNothingAndNeverHang) {
  VsfRecord* a = b.Straight(P(0, 0), P(10, 0), 0x7101);
  VsfRecord* c = b.Straight(P(10, 0), P(20, 0), 0x7101);
  VsfRecord* freed = store.Allocate(0x7101, 1, false);
  freed->count = -1;
  a->end1Link = IdOfRecord(freed);                           // a link to a free slot
  a->end2Link = 0x7FFFFF80u;                                 // past the store
  c->end1Link = IdOfRecord(c) + 1;                           // a self-link
  c->end2Link = IdOfRecord(a) + 1;                           // a loop back to a's end 2...
  a->baseLink = IdOfRecord(c), c->baseLink = IdOfRecord(a);  // ...and bases naming each other
  VsfRecord* pole = Placed(0x8000, P(5, 2), freed);
  pole->end1Link = 0xFFFFFF81u;
  pole->word84 = IdOfRecord(freed);
  // A turnout claimed at the very end of a block: its branch slot would lie in another block.
  while (store.SlotCount() % BinManager::kBlockSlots != BinManager::kBlockSlots - 1)
    store.Allocate(0xA000, 1, false);
  VsfRecord* cut = store.Allocate(0x4011, 1, false);
  cut->count = 2;
  cut->kind = 0x4011;
  VsfRecord* joined = b.Straight(P(0, 50), P(10, 50));
  joined->end1Link = IdOfRecord(cut) + 3;
  // Angles that are not numbers, wires and chords of no length, a drive in a freed slot.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  VsfRecord* turnout = b.Turnout(4, P(0, 80), 0, false);
  BranchSlot(turnout)->SetF32At(76, nan);
  VsfRecord* drive = store.Allocate(0x2404, 1, false);
  drive->count = -1;
  BranchSlot(turnout)->SetU32At(100, IdOfRecord(drive));
  VsfRecord* gantry = Placed(0xA800, P(0, 90), nullptr);
  gantry->angle = nan;
  VsfRecord* w1 = Placed(0x8000, P(0, 91), nullptr);
  VsfRecord* w2 = Placed(0x8000, P(0, 92), nullptr);
  w1->end2Link = IdOfRecord(w2), w1->baseLink = IdOfRecord(gantry);
  VsfRecord* s1 = Placed(0x9006, P(5, 90), nullptr);
  VsfRecord* s2 = Placed(0x9005, P(5, 95), nullptr);
  s1->angle = nan, s2->word96 = IdOfRecord(s1);
  b.Straight(P(0, 70), P(0, 70));
  std::vector<bool> all(ErrorCategories().size(), true);
  checker.Run(all);
  EXPECT_EQ(c->end1Link, 0u);
  EXPECT_GT(checker.lines.size(), 1u);
  for (const auto& l : checker.lines) {
    std::string lower = l.text;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower.find("nan"), std::string::npos) << l.text;
    EXPECT_EQ(lower.find("inf"), std::string::npos) << l.text;
  }
}
