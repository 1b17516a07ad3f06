// Include statements: entries, kinds by folder and name, values read by kind, moving and turning,
// writing, and expansion with parameters (marks, origins, skip list, the filtered writer).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "StatementTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Symevent.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrainset.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

SymInclude* AsInclude(SymItem* item) { return dynamic_cast<SymInclude*>(item); }

TEST(SymIncludeTest, KindsAndValuesByFolderAndName) {
  struct Row {
    const char* text;
    int count;
    uint8_t kind;
    SymPoint position;
    double angle;
    double arm;
    int number;
    const char* label;
  };
  const Row rows[] = {
      {"include a.inc end", 1, symkind::Other, {}, 0, 0, 0, ""},
      {"include tr/x.inc 1 2 3 45 end", 6, symkind::Pole, {1, 2, 3}, 45, 0, 0, ""},
      {"include tr/we/x.inc 1 2 3 45 end", 5, symkind::Other, {}, 0, 0, 0, ""},  // "/we": no pole
      {"include TR/x.inc 1 2 3 45 end", 5, symkind::Other, {}, 0, 0, 0, ""},     // folder rule has case
      {"include a/tr/bramka.inc 1 2 3 45 9 end", 6, symkind::Pole, {1, 2, 3}, 45, 0, 9, ""},
      {"include tr/polbramka-2t-770.inc 1 2 3 45 end", 6, symkind::Pole, {1, 2, 3}, 45, 0, -7, ""},
      {"include tra/s-3dk.inc a 1 0 2 0 end", 6, symkind::ArmPole, {1, 0, 2}, 0, 2.7, 0, ""},
      {"include tra/s-3dkk.inc a 1 0 2 0 end", 6, symkind::ArmPole, {1, 0, 2}, 0, 2.4, 0, ""},
      {"include tra/s-3kkk.inc a 1 0 2 0 end", 6, symkind::ArmPole, {1, 0, 2}, 0, 1.8, 0, ""},
      {"include s/SS1.inc S1 1 2 3 90 5 end", 7, symkind::Signal, {1, 2, 3}, 90, 0, 0, ""},
      {"include s/ps2.inc S1 1 2 3 90 end", 6, symkind::Indicator, {1, 2, 3}, 90, 0, 0, ""},
      {"include s/sbl.inc S1 1 2 3 90 end", 6, symkind::BlockSignal, {1, 2, 3}, 90, 0, 0, ""},
      {"include p/slhm.inc a 1 2 3 0 0 1 2 5 end", 10, symkind::ChainagePost, {1, 2, 3}, 0, 0, 0, "12.5"},
      {"include t/VSFTEXT.inc Stacja_Dabrowa 1 2 3 0 end",
       6,
       symkind::Text,
       {1, 2, 3},
       0,
       0,
       0,
       "Stacja Dabrowa"},
      {"include x/koziol1.inc a 1 2 3 0 end", 6, symkind::BufferStop, {1, 2, 3}, 0, 0, 0, ""},
      {"include x/varnolet_n.inc a 1 2 3 0 end", 6, symkind::Drive, {1, 2, 3}, 0, 0, 0, ""},
      {"include x/tree1.inc a 1 2 3 0 x 0.25 end", 8, symkind::Tree, {1, 2, 3}, 0, 0, 250, ""},
      {"include x/przejazd.inc a 1 2 3 0 end", 6, symkind::Crossing, {1, 2, 3}, 0, 0, 0, ""},
      {"include x/w5.inc a 1 2 3 0 end", 6, symkind::W5, {1, 2, 3}, 0, 0, 0, ""},
  };
  for (const Row& r : rows) {
    auto p = symtest::ParseFirst(r.text);
    SymInclude* inc = AsInclude(p.item);
    ASSERT_NE(inc, nullptr) << r.text;
    EXPECT_EQ(p.code, 0) << r.text;
    EXPECT_EQ(inc->Count(), r.count) << r.text;
    EXPECT_EQ(inc->kind, r.kind) << r.text;
    EXPECT_EQ(inc->Position(), r.position) << r.text;
    EXPECT_EQ(inc->Angle(), r.angle) << r.text;
    EXPECT_DOUBLE_EQ(inc->Arm(), r.arm) << r.text;
    EXPECT_EQ(inc->Number(), r.number) << r.text;
    EXPECT_EQ(inc->Label(), r.label) << r.text;
    EXPECT_EQ(symtest::Written(*inc), r.text) << r.text;  // unchanged: as read
  }
  auto pole = symtest::ParseFirst("include tr/x.inc 1 2 3 45 end");
  EXPECT_EQ(AsInclude(pole.item)->GetParameter(5), "none");
  EXPECT_EQ(AsInclude(pole.item)->Anchor(), SymPoint(1, 2, 3));
  auto arm = symtest::ParseFirst("include tra/s-3dk.inc a 1 0 2 0 end");
  EXPECT_NEAR(AsInclude(arm.item)->Anchor().x, 3.7, 1e-12);
}

TEST(SymIncludeTest, NineteenParametersAtMost) {
  std::string nineteen = "include a.inc";
  for (int i = 1; i <= 19; ++i) nineteen += " p" + std::to_string(i);
  auto ok = symtest::ParseFirst(nineteen + " end");
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(AsInclude(ok.item)->Count(), 20);
  auto bad = symtest::ParseFirst(nineteen + " p20 end");
  EXPECT_EQ(bad.code, '=');
  auto open = symtest::ParseFirst("include a.inc 1 2");
  EXPECT_EQ(open.code, '=');
}

TEST(SymIncludeTest, ChangedIncludesAreRebuilt) {
  auto turned = symtest::ParseFirst("include x/abc.inc a 1 2 3 10 end // note\r\n");
  SymInclude* inc = AsInclude(turned.item);
  inc->Transform(SymTransform(0, 0, 0, 0, 30, 1));
  EXPECT_EQ(inc->Angle(), 340);
  EXPECT_EQ(symtest::Written(*inc), "include x/abc.inc a 1 2 3 340 end // note\r\n");
  inc->MoveTo({1.23456, 0, -5});
  EXPECT_EQ(symtest::Written(*inc), "include x/abc.inc a 1.235 0 -5 340 end // note\r\n");

  auto pole = symtest::ParseFirst("include tr/p1.inc 1 0 0 0 slup end");
  SymInclude* p = AsInclude(pole.item);
  p->ConvertPoleKind("~tra/wysiegnik-3d.inc", 3);
  EXPECT_EQ(p->kind, symkind::ArmPole);
  EXPECT_EQ(p->Angle(), 180);
  EXPECT_EQ(symtest::Written(*p), "include tra/wysiegnik-3d.inc tr/slup 4 0 0 180 end");

  auto commented = symtest::ParseFirst("//include a.inc 1 end");
  SymInclude* c = AsInclude(commented.item);
  EXPECT_FALSE(c->IsActive());
  c->SetParameter(0, "scenery\\a\\b.inc");
  EXPECT_EQ(c->GetParameter(0), "a/b.inc");
  EXPECT_EQ(symtest::Written(*c), "//include a/b.inc 1 end");
  c->SetParameter(0, "Scenery\\a.inc");
  EXPECT_EQ(c->GetParameter(0), "Scenery/a.inc");
  c->SetParameter(7, "x");  // outside the entries: nothing
  EXPECT_EQ(c->Count(), 2);
  c->kind = symkind::Hidden;
  EXPECT_EQ(symtest::Written(*c), "");
}

TEST(SymIncludeTest, DrawingPointsOfAPoleArm) {
  auto pole = symtest::ParseFirst("include tra/s.inc a 1 0 2 90 end");
  SymInclude* p = AsInclude(pole.item);
  p->UpdateGeometry();
  EXPECT_EQ(p->MapPoint(0)[0], -999);  // truncated toward zero
  EXPECT_EQ(p->MapPoint(0)[1], -1999);
  EXPECT_EQ(p->MapPoint(1)[0], -998);  // 3 m across the heading
  EXPECT_EQ(p->MapPoint(1)[1], 1001);
}

// An include of a plain text keeps no copy of its words while they stand in that text as they
// are; a padded pole keeps its own. Either way every word, the position and the heading read as
// they were read, and a change of one word leaves the place read from the words as it was.
TEST(SymIncludeTest, WordsInTheTextOrOwnReadTheSame) {
  struct Row {
    const char* text;
    bool inSource;
    std::vector<std::string> words;
    SymPoint position;
    double angle;
  };
  const Row rows[] = {
      {"include s/SS1.inc S1 1.5 2 -3.25 90 5 end",
       true,
       {"s/SS1.inc", "S1", "1.5", "2", "-3.25", "90", "5"},
       {1.5, 2, -3.25},
       90},
      {"include   a.inc ;x; //y end", true, {"a.inc", "x", "//y"}, {}, 0},
      {"include tr/x.inc 1 2 3 45 slup end", true, {"tr/x.inc", "1", "2", "3", "45", "slup"}, {1, 2, 3}, 45},
      {"include tr/x.inc 1 2 3 45 end", false, {"tr/x.inc", "1", "2", "3", "45", "none"}, {1, 2, 3}, 45},
      {"include tr/x.inc 1 2 end", false, {"tr/x.inc", "1", "2", "end", "", ""}, {1, 2, 0}, 0},
  };
  for (const Row& r : rows) {
    auto p = symtest::ParseFirst(r.text);
    SymInclude* inc = AsInclude(p.item);
    ASSERT_NE(inc, nullptr) << r.text;
    EXPECT_EQ(inc->WordsInSource(), r.inSource) << r.text;
    EXPECT_EQ(inc->WordList(), r.words) << r.text;
    ASSERT_EQ(inc->Count(), static_cast<int>(r.words.size())) << r.text;
    for (int i = 0; i < inc->Count(); ++i) EXPECT_EQ(inc->Word(i), r.words[i]) << r.text << " " << i;
    EXPECT_EQ(inc->Word(inc->Count()), "") << r.text;
    EXPECT_EQ(inc->Word(-1), "") << r.text;
    EXPECT_EQ(inc->Position(), r.position) << r.text;
    EXPECT_EQ(inc->Angle(), r.angle) << r.text;
    EXPECT_FALSE(inc->HasPlace()) << r.text;
    EXPECT_EQ(symtest::Written(*inc), r.text) << r.text;

    // A word that held the position changes: the place stays as read, the line is rebuilt.
    const int first = inc->kind == symkind::Pole ? 1 : 2;
    if (inc->Count() > first) {
      inc->SetParameter(first, "77");
      EXPECT_FALSE(inc->WordsInSource()) << r.text;
      EXPECT_EQ(inc->Word(first), "77") << r.text;
      EXPECT_EQ(inc->Position(), r.position) << r.text;
      EXPECT_EQ(inc->Angle(), r.angle) << r.text;
    }
  }
}

// An include's words are read a block of the text at a time; they are the tokens the plain
// tokeniser reads from the same text, one by one, and the reading ends where it would have: the
// same position, token start and line, for words of every length at every distance from the end
// of the text, with comments inside and at the start of words, separators of every kind, line
// feeds and a missing "end".
TEST(SymIncludeTest, WordsAreTheTokensOfTheLine) {
  std::vector<std::string> lines;
  std::vector<std::string> words = {"a", "s/SS1.inc", "end", "x//y", "//c", "/*d", "a/*b*/", "///", "/", "u/",
                                    std::string(15, 'w'), "(p1)", "-3.25", "\xA5\xB9"};
  for (size_t n : {14u, 15u, 16u, 17u, 31u, 33u}) words.push_back(std::string(n, 'L') + ".inc");
  const std::vector<std::string> gaps = {" ", "  ", "\t", ";", " ; ", "\r\n", "\n", "\r\n\r\n  ",
                                         std::string("\0", 1)};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int k = 0; k < 3000; ++k) {
    std::string line = "include";
    const int count = static_cast<int>(next(24));
    for (int i = 0; i < count; ++i) {
      line += next(5) == 0 ? gaps[next(static_cast<uint32_t>(gaps.size()))] : std::string(" ");
      line += words[next(static_cast<uint32_t>(words.size()))];
    }
    if (next(4) != 0) line += next(2) ? " end" : " end // a remark";
    if (next(3) == 0) line += "\r\nnode 1 0 a model 0 0 0 0 m.t3d none endmodel\r\n";
    lines.push_back(line);
  }
  for (const char* line :
       {"include", "include ", "include a", "include a end", "include  end end", "include a //end", "include a/*x end"})
    lines.push_back(line);
  for (const std::string& line : lines) {
    // By the plain tokeniser: the file name, then the parameters up to "end", twenty at most.
    SymBuffer plain(nullptr, line);
    plain.StartReading();
    SymPos at = plain.TextBegin();
    std::string_view token;
    plain.NextTokenView(at, token);  // "include"
    std::vector<std::string> expected;
    bool ended = false;
    for (int i = 0; i <= SymInclude::kMaxEntries; ++i) {
      if (plain.NextTokenView(at, token) == 0) break;
      if (i > 0 && token == "end") {
        ended = true;
        break;
      }
      expected.emplace_back(token);
    }

    SymBuffer b(nullptr, line);
    SymPos pos = nullptr;
    bool inComment = false;
    SymItem* item = symtest::MakeFirst(b, pos, inComment);
    SymInclude* inc = AsInclude(item);
    ASSERT_NE(inc, nullptr) << line;
    const int code = inc->Parse(&b, pos, inComment);
    if (!ended) {
      EXPECT_EQ(code, '=') << testing::PrintToString(line);
      EXPECT_EQ(pos - b.TextBegin(), at - plain.TextBegin()) << testing::PrintToString(line);
      EXPECT_EQ(b.TokenStart() - b.TextBegin(), plain.TokenStart() - plain.TextBegin())
          << testing::PrintToString(line);
      EXPECT_EQ(b.line, plain.line) << testing::PrintToString(line);
      continue;
    }
    EXPECT_EQ(code, 0) << testing::PrintToString(line);
    ASSERT_EQ(inc->Count(), static_cast<int>(expected.size())) << testing::PrintToString(line);
    ASSERT_TRUE(inc->WordsInSource()) << testing::PrintToString(line);
    std::string_view all[SymInclude::kMaxEntries + 1];
    EXPECT_EQ(inc->Words(all), inc->Count());
    for (int i = 0; i < inc->Count(); ++i) {
      EXPECT_EQ(all[i], expected[i]) << testing::PrintToString(line) << " " << i;
      EXPECT_EQ(inc->Word(i), expected[i]) << testing::PrintToString(line) << " " << i;
    }
    EXPECT_EQ(inc->WordList(), expected) << testing::PrintToString(line);
    // The key the index makes of the words the parse found, and made again from the line.
    std::string key, again;
    const bool keyed = IncludeSignalKey(*inc, key);
    EXPECT_EQ(IncludeSignalKey(*inc, again), keyed);
    EXPECT_EQ(key, again) << testing::PrintToString(line);
  }
}

// The index's key is made from the words as they stand when it is asked for: read from the line
// right after the parse, or from words a tool changed since.
TEST(SymIncludeTest, TheKeyFollowsTheWords) {
  auto first = symtest::ParseFirst("include s/SS1.inc S1 1 2 3 90 end\r\n");
  SymInclude* inc = AsInclude(first.item);
  ASSERT_NE(inc, nullptr);
  inc->SetParameter(1, "S7");
  std::string key;
  ASSERT_TRUE(IncludeSignalKey(*inc, key));
  EXPECT_EQ(key, "S7=S/SS1.INC");
  auto second = symtest::ParseFirst("include s/SS1.inc S2 1 2 3 90 end\r\n");
  SymInclude* other = AsInclude(second.item);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(IncludeSignalKey(*inc, key));
  EXPECT_EQ(key, "S7=S/SS1.INC");
  ASSERT_TRUE(IncludeSignalKey(*other, key));
  EXPECT_EQ(key, "S2=S/SS1.INC");
}

// What a tool sets reads back exactly, though the line is written with the decimals of the text.
TEST(SymIncludeTest, AMovedIncludeKeepsTheValuesItWasGiven) {
  auto read = symtest::ParseFirst("include s/ss1.inc S1 1 2 3 10 end\r\n");
  SymInclude* inc = AsInclude(read.item);
  ASSERT_NE(inc, nullptr);
  inc->MoveTo({1.25, -0.5, 4});
  EXPECT_EQ(inc->Position(), SymPoint(1.25, -0.5, 4));
  EXPECT_EQ(inc->Angle(), 10);
  EXPECT_EQ(symtest::Written(*inc), "include s/ss1.inc S1 1.25 -0.5 4 10 end\r\n");
  const SymPoint to(1.234567891, -0.1, 1e-7);
  inc->SetPosition(to);
  EXPECT_EQ(inc->Position(), to);
  inc->SetAngle(12.3456789);
  EXPECT_EQ(inc->Angle(), 12.3456789);
  inc->SetNumber(2);
  inc->SetTrack(inc);
  EXPECT_EQ(inc->Number(), 2);
  EXPECT_EQ(inc->Track(), inc);
  inc->SetTrack(nullptr);
  // Read again from another text, the place comes from the new words.
  SymBuffer b(nullptr, "tr/x.inc 4 5 6 7 slup end");
  SymPos pos = b.TextBegin();
  inc->kind = symkind::Other;
  ASSERT_EQ(inc->Parse(&b, pos, false), 0);
  EXPECT_EQ(inc->kind, symkind::Pole);
  EXPECT_EQ(inc->Position(), SymPoint(4, 5, 6));
  EXPECT_EQ(inc->Angle(), 7);
  EXPECT_EQ(inc->Number(), 2);  // numbers of other kinds are not cleared by a new reading
}

// Parameters past the ninth, missing ones and broken placeholders, through an include that
// expands its file, and an include inside that file whose words the parameters made.
TEST(SymIncludeTest, PlaceholdersPastTheNinthAndMissingOnes) {
  ScratchDir dir;
  WriteFile(dir / "scenery" / "x.scn", "include sub.inc a b c d e f g h i j k end\r\n");
  WriteFile(dir / "scenery" / "sub.inc",
            "event x_(p11) multiple 0 none (p12) (p1 x(p10)y endevent\r\n"
            "include leaf.inc (p10) (p13) end\r\n");
  WriteFile(dir / "scenery" / "leaf.inc", "event (p1)_leaf multiple 0 none (p2) endevent\r\n");
  WorkingDir wd(dir.path());
  InstallStatementParser();
  SymScenery s(nullptr, "scenery\\x.scn");
  CurrentScenery = &s;
  ASSERT_TRUE(s.Load(true));
  s.ExpandIncludes(1);
  auto* inc = AsInclude(s.firstChild);
  ASSERT_NE(inc, nullptr);
  EXPECT_TRUE(inc->WordsInSource());
  auto* m = dynamic_cast<SymMultiple*>(inc->firstChild);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->EventName(), "x_k");
  EXPECT_EQ(m->NameList(), (std::vector<std::string>{"", "(p1", "xjy"}));
  auto* leaf = m ? AsInclude(m->Next()) : nullptr;
  ASSERT_NE(leaf, nullptr);
  EXPECT_FALSE(leaf->WordsInSource());
  EXPECT_EQ(leaf->WordList(), (std::vector<std::string>{"leaf.inc", "j", ""}));
  auto* inner = leaf ? dynamic_cast<SymMultiple*>(leaf->firstChild) : nullptr;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->EventName(), "j_leaf");
  EXPECT_EQ(inner->NameList(), (std::vector<std::string>{""}));
  CurrentScenery = nullptr;
}

// The fixture root: pole, arm, signal, chainage-post and text includes with parameters, an origin
// block, a timetable and vehicles whose files differ in case from the text.
class SymExpansionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    CopyFixtureRoot(dir.path());
  }
  void TearDown() override { CurrentScenery = nullptr; }
  ScratchDir dir;
};

TEST_F(SymExpansionTest, IncludesExpandWithTheirParametersAndMarks) {
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\linia.scn");
  CurrentScenery = &s;
  ASSERT_TRUE(s.Load(true));
  EXPECT_EQ(s.List(symtype::Error)->Count(), 0);
  const std::string original = ReadFile(dir / "scenery" / "linia.scn");
  EXPECT_EQ(Written(s), original);

  s.ExpandIncludes(1);
  EXPECT_EQ(s.refusedIncludes, 0);
  std::vector<SymInclude*> found;
  for (SymItem* c = s.firstChild; c; c = c->Next()) {
    if (auto* inc = AsInclude(c); inc && inc->kind == symkind::Signal) found.push_back(inc);
    if (auto* o = dynamic_cast<SymOrigin*>(c))
      for (SymItem* d = o->firstChild; d; d = d->Next())
        if (auto* inc = AsInclude(d)) found.push_back(inc);
  }
  ASSERT_EQ(found.size(), 2u);
  // The same file, two copies: each with its own values; the one inside the origin block carries
  // the block's mark and offset although the other include named the file first.
  auto* outside = dynamic_cast<SymEvent*>(found[0]->firstChild);
  auto* inside = dynamic_cast<SymEvent*>(found[1]->firstChild);
  ASSERT_NE(outside, nullptr);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(outside->EventName(), "S1_zwolnij");
  EXPECT_EQ(inside->EventName(), "S2_zwolnij");
  EXPECT_FALSE(outside->flags & symflag::InOrigin);
  EXPECT_TRUE(inside->flags & symflag::InOrigin);
  SymPoint o;
  inside->Origin(o);
  EXPECT_EQ(o, SymPoint(100, 0, 0));

  // The chainage post and the text include read their labels.
  bool post = false, text = false;
  for (SymItem* c = s.firstChild; c; c = c->Next())
    if (auto* inc = AsInclude(c)) {
      post |= inc->kind == symkind::ChainagePost && inc->Label() == "12.5";
      text |= inc->kind == symkind::Text && inc->Label() == "Stacja Dąbrowa"_cp;
    }
  EXPECT_TRUE(post);
  EXPECT_TRUE(text);
  // Expanded or not, the scenery writes back its own text.
  EXPECT_EQ(Written(s), original);

  // The launcher's file: expanded includes after "FirstInit" give their statements with values.
  ASSERT_TRUE(s.WriteFiltered("scenery\\$linia.scn", nullptr, 0));
  const std::string filtered = ReadFile(dir / "scenery" / "$linia.scn");
  EXPECT_EQ(filtered.find("(p"), std::string::npos) << filtered;
  EXPECT_NE(filtered.find("event S1_zwolnij"), std::string::npos) << filtered;
}

TEST_F(SymExpansionTest, WhichIncludesExpand) {
  WriteFile(dir / "scenery" / "x.scn",
            "include a.inc end\r\ninclude a.inc 1 end\r\ninclude a.inc 1 2 end\r\n//include a.inc end\r\n");
  WriteFile(dir / "scenery" / "a.inc", "sky (p1) endsky\r\n");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\x.scn");
  CurrentScenery = &s;
  s.Load(true);
  auto expanded = [&] {
    std::vector<bool> v;
    for (SymItem* c = s.firstChild; c; c = c->Next()) v.push_back(c->FirstChild() != nullptr);
    return v;
  };
  s.ExpandIncludes(0);  // two parameters or more only on request; commented ones never
  EXPECT_EQ(expanded(), (std::vector<bool>{true, true, false, false}));
  s.ExpandIncludes(1);
  EXPECT_EQ(expanded(), (std::vector<bool>{true, true, true, false}));

  SymScenery t(nullptr, "scenery\\x.scn");
  CurrentScenery = &t;
  t.Load(true);
  IncludeSkipList->Add("scenery\\a.inc");
  t.ExpandIncludes(1);
  IncludeSkipList->Delete(IncludeSkipList->IndexOf("scenery\\a.inc"));
  for (SymItem* c = t.firstChild; c; c = c->Next()) EXPECT_EQ(c->FirstChild(), nullptr);

  // The list as it stands when the walk asks: another file listed in its place (as many entries
  // as when it was skipped), the file expands; listed under another spelling of its name, not.
  for (const auto& [listed, expands] :
       {std::pair{"scenery\\b.inc", true}, std::pair{"SCENERY\\A.INC", false}}) {
    IncludeSkipList->Add(listed);
    SymScenery u(nullptr, "scenery\\x.scn");
    CurrentScenery = &u;
    u.Load(true);
    u.ExpandIncludes(1);
    IncludeSkipList->Delete(IncludeSkipList->IndexOf(listed));
    std::vector<bool> v;
    for (SymItem* c = u.firstChild; c; c = c->Next()) v.push_back(c->FirstChild() != nullptr);
    EXPECT_EQ(v, (std::vector<bool>{expands, expands, expands, false})) << listed;
  }
}

// The words of an include line are kept in one text: words of any length (also empty and past
// 255 bytes) come back as set, also when one is replaced by a part of another.
// Includes inside origin blocks of an included file expand, at any depth of blocks, beside blocks
// that hold none; each include several times over, each copy with its own values.
TEST_F(SymExpansionTest, IncludesInBlocksOfIncludedFiles) {
  WriteFile(dir / "scenery" / "x.scn", "include a.inc 5 end\r\ninclude a.inc 6 end\r\n");
  WriteFile(dir / "scenery" / "a.inc",
            "origin 1 0 0\r\ninclude b.inc (p1) end\r\nendorigin\r\n"
            "origin 2 0 0\r\nnode 1 0 m model 0 0 0 0 m.t3d none endmodel\r\nendorigin\r\n"
            "origin 3 0 0\r\norigin 0 1 0\r\nnode 1 0 n model 0 0 0 0 m.t3d none endmodel\r\n"
            "include b.inc 7(p1) end\r\nendorigin\r\nendorigin\r\n");
  WriteFile(dir / "scenery" / "b.inc", "sky (p1) endsky\r\n");
  WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\x.scn");
  CurrentScenery = &s;
  ASSERT_TRUE(s.Load(true));
  s.ExpandIncludes(1);
  EXPECT_EQ(s.refusedIncludes, 0);
  // Every include below the two of the scenery, with the depth of blocks it stands in.
  std::vector<std::pair<std::string, int>> found;
  auto visit = [&found](auto& self, const SymItem* item, int depth) -> void {
    for (const SymItem* c = item->FirstChild(); c; c = c->Next()) {
      if (c->TypeId() == symtype::Include) {
        const SymItem* sky = c->FirstChild();
        SymStringStream out;
        if (sky) WriteWithValues(*sky, out, 0);
        found.emplace_back(sky ? out.text : std::string("(not expanded)"), depth);
      } else if (c->TypeId() == symtype::Origin) {
        self(self, c, depth + 1);
      }
    }
  };
  for (const SymItem* c = s.firstChild; c; c = c->Next()) visit(visit, c, 0);
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{{"sky 5 endsky\r\n", 1},
                                                             {"sky 75 endsky\r\n", 2},
                                                             {"sky 6 endsky\r\n", 1},
                                                             {"sky 76 endsky\r\n", 2}}));
}

// A file that includes the next one twice multiplies what lies below it, whether the includes
// stand in it or in blocks of blocks: the expansion stops at the same level, and the same includes
// are refused, either way.
TEST_F(SymExpansionTest, IncludesInBlocksCountAsBranches) {
  constexpr int kLevels = kMaxIncludeBranching + 3;
  auto file = [](const char* folder, int i) {
    return std::string("scenery/") + folder + "/t" + std::to_string(i) + ".inc";
  };
  for (int i = 0; i < kLevels; ++i) {
    const std::string plain = "include plain/t" + std::to_string(i + 1) + ".inc end\r\n";
    WriteFile(dir / file("plain", i), plain + plain);
    const std::string inBlocks = "origin 0 0 0\r\norigin 1 0 0\r\ninclude blocks/t" + std::to_string(i + 1) +
                                 ".inc end\r\nendorigin\r\nendorigin\r\n";
    WriteFile(dir / file("blocks", i), inBlocks + inBlocks);
  }
  WriteFile(dir / file("plain", kLevels), "sky a endsky\r\n");
  WriteFile(dir / file("blocks", kLevels), "sky a endsky\r\n");
  WorkingDir wd(dir.path());
  int refused[2] = {};
  int skies[2] = {};
  for (int k = 0; k < 2; ++k) {
    WriteFile(dir / "scenery" / "e.scn", k == 0 ? "include plain/t0.inc end\r\n" : "include blocks/t0.inc end\r\n");
    SymScenery s(nullptr, "scenery\\e.scn");
    CurrentScenery = &s;
    ASSERT_TRUE(s.Load(true));
    s.ExpandIncludes(1);
    refused[k] = s.refusedIncludes;
    auto count = [&skies, k](auto& self, const SymItem* item) -> void {
      for (const SymItem* c = item->FirstChild(); c; c = c->Next()) {
        if (c->TypeId() == symtype::Sky) ++skies[k];
        self(self, c);
      }
    };
    count(count, &s);
    CurrentScenery = nullptr;
  }
  EXPECT_GT(refused[0], 0);
  EXPECT_EQ(refused[1], refused[0]);
  EXPECT_EQ(skies[1], skies[0]);
}

TEST(SymEntries, KeepWordsOfAnyLength) {
  const std::string longWord(300, 'x');
  SymEntries e{"tr/slup.inc", "", longWord, "5"};
  EXPECT_EQ(e.size(), 4);
  EXPECT_EQ(e, (std::vector<std::string>{"tr/slup.inc", "", longWord, "5"}));
  e.Set(1, e[0].substr(0, 2));
  e.Set(2, "y");
  e.Set(0, longWord + "z");
  e.Set(7, "beyond");  // no such word: nothing changes
  EXPECT_EQ(e.ToVector(), (std::vector<std::string>{longWord + "z", "tr", "y", "5"}));
  e.resize(6);
  e.resize(2);  // never shrinks
  EXPECT_EQ(e.size(), 6);
  EXPECT_EQ(e[5], "");
  EXPECT_EQ(e[6], "");
  e.clear();
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(e.size(), 0);
}

TEST_F(SymExpansionTest, SavingChildrenReplacesTheFileOrReportsWhyNot) {
  WorkingDir wd(dir.path());
  SymBuffer b(nullptr, "sky a endsky\r\n");
  b.Load();
  ASSERT_TRUE(b.SaveChildrenToFile("scenery\\out.inc"));
  EXPECT_EQ(ReadFile(dir / "scenery" / "out.inc"), "sky a endsky\r\n");
  std::string why;
  EXPECT_FALSE(b.SaveChildrenToFile((dir / "missing" / "folder" / "x.inc").string(), &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace

