// The debugger page's chores without the window: pole includes exchanged by the table, posts
// renumbered about a mirror number, clone files merged and track lines sorted by their keys.
#include <cmath>

#include "launcher/Chores.h"
#include "launcher/LauncherTest.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symparser.h"
#include "scenery/Symstatements.h"

namespace fs = std::filesystem;

namespace {

// The tests run the launcher's chores on small inputs and check both the counts they return and
// what they leave behind. For the pole and post tests the fixture writes a scenery of nine
// includes, loads it and then each include in it, and keeps it in CurrentScenery until TearDown.
// Those tests change that one scenery step by step, so a later expectation rests on the calls
// before it. The rule, clone and track line tests need only vectors of strings, and the line file
// tests work on files in the scratch root.
class SceneryChores : public RootTest {
 protected:
  void SetUp() override {
    InstallStatementParser();
    MakeDir("scenery/tr");
    // Include(n) counts these lines from 0: poles at 0 to 4, posts at 5 to 8. The last four
    // parameters of posts 5 to 7 spell 0465, 0510 and 1200; post 8 stops before them.
    Write("scenery/s.scn",
          "include tr/p-stb1-3k.inc 10 0 20 90 slup end\r\n"
          "include tr/L-STB1-3D.inc 30 0 20 0 slup end\r\n"
          "include tr/l-stb1-3k.inc 50 0 20 0 slup end\r\n"
          "include tr/inny.inc 70 0 20 0 slup end\r\n"
          "include tr/brak-3k.inc 80 0 20 0 slup end\r\n"
          "include obiekty/slhm.inc a 1 0 2 0 0 4 6 5 end\r\n"
          "include obiekty/slhm.inc a 1 0 3 0 0 5 1 0 end\r\n"
          "include obiekty/slhm.inc a 1 0 4 0 1 2 0 0 end\r\n"
          "include obiekty/slhm.inc a 1 0 5 0 end\r\n");
    // tr/brak-3k.inc is left out on purpose, to stand for a missing file. L-STB1-3D.inc exists
    // only in small letters, so finding it must ignore case.
    for (const char* f : {"tr/p-stb1-3k.inc", "tr/l-stb1-3d.inc", "tr/l-stb1-3k.inc", "tr/inny.inc"})
      Write(std::string("scenery/") + f, "// pole\r\n");
    MakeDir("scenery/obiekty");
    Write("scenery/obiekty/slhm.inc", "// post\r\n");
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\s.scn");
    CurrentScenery = scenery_.get();
    ASSERT_TRUE(scenery_->Load(true));
    for (SymItem* c = scenery_->firstChild; c; c = c->Next())
      if (c->TypeId() == symtype::Include) c->AsPack()->Load(true);
  }
  void TearDown() override {
    // Emptied and freed before the global is set to null, so the next test does not start with a
    // pointer to a dead scenery.
    scenery_->Clear();
    scenery_.reset();
    CurrentScenery = nullptr;
  }
  SymInclude* Include(int n) {
    // The && lets n go down only on an include, so other items take no index. Running past the
    // last include gives nullptr.
    for (SymItem* c = scenery_->firstChild; c; c = c->Next())
      if (c->TypeId() == symtype::Include && n-- == 0) return static_cast<SymInclude*>(c);
    return nullptr;
  }
  std::unique_ptr<SymScenery> scenery_;
};

TEST(PoleRules, DefaultTableAndShifts) {
  const std::vector<launcher::PoleRule> rules = launcher::ParsePoleRules(launcher::DefaultPoleRules());
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[2].from, "tr\\l-stb1-3k.inc");
  // The tilde is a mark, not part of the name: the exchange below yields "tra/sb165-3k.inc" and
  // turns that pole by 180°.
  EXPECT_EQ(rules[2].to, "~tra/sb165-3k.inc");
  EXPECT_EQ(rules[0].shift, 2.4);
  EXPECT_EQ(rules[1].shift, 3.0);
  const auto more = launcher::ParsePoleRules({"no rule here", "a=b", "x3d=y3k", "x=", "=y"});
  // Only the line without "=" is dropped; "x=" and "=y" still count as rules, which makes four of
  // five.
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[0].shift, 2.4);
  EXPECT_EQ(more[1].shift, 2.4);  // "3k" counts before "3d"
}

TEST_F(SceneryChores, PolesExchangedByTheFirstRuleTurnedAndMovedOnlyTheMovedSetWhenAsked) {
  const auto rules = launcher::ParsePoleRules(launcher::DefaultPoleRules());
  // None belongs to the moved set yet: nothing changes.
  EXPECT_EQ(launcher::ExchangePoles(*scenery_, rules, true), 0);
  EXPECT_EQ(Include(0)->kind, symkind::Pole);
  Include(2)->flags |= symflag::Moved;
  EXPECT_EQ(launcher::ExchangePoles(*scenery_, rules, true), 1);
  SymInclude* turned = Include(2);
  EXPECT_EQ(turned->kind, symkind::ArmPole);
  EXPECT_EQ(turned->GetParameter(0), "tra/sb165-3k.inc");
  EXPECT_NEAR(turned->Angle(), 180, 1e-9);
  // Turned by 180°, then 2.4 m along the new heading.
  EXPECT_NEAR(std::hypot(turned->Position().x - 50, turned->Position().z - 20), 2.4, 1e-3);
  EXPECT_TRUE(turned->IsModified());

  // The two are poles 0 and 1: number 2 was exchanged above, 3 has no rule and 4 has no file.
  EXPECT_EQ(launcher::ExchangePoles(*scenery_, rules, false), 2);
  EXPECT_EQ(Include(0)->GetParameter(0), "tra/sb165-3k.inc");
  EXPECT_NEAR(Include(0)->Angle(), 90, 1e-9);
  // Letters and separators of the file name do not matter; a "3d" rule moves 3 m.
  EXPECT_EQ(Include(1)->GetParameter(0), "tra/sb165-3d.inc");
  EXPECT_NEAR(std::hypot(Include(1)->Position().x - 30, Include(1)->Position().z - 20), 3.0, 1e-3);
  // No rule, or a file that is missing: left alone; an exchanged pole is no plain pole any more.
  EXPECT_EQ(Include(3)->kind, symkind::Pole);
  EXPECT_EQ(Include(4)->kind, symkind::Pole);
  EXPECT_EQ(launcher::ExchangePoles(*scenery_, rules, false), 0);
}

TEST_F(SceneryChores, PostsMirroredAboutMAndNumbersPast9999Refused) {
  // The result is the distance from the mirror number, without a sign: 500 - 465 = 35 and 510 -
  // 500 = 10.
  EXPECT_EQ(launcher::MirroredPostNumber(465, 500), 35);
  EXPECT_EQ(launcher::MirroredPostNumber(510, 500), 10);
  launcher::PostReport r = launcher::RenumberPosts(*scenery_, 500);
  EXPECT_EQ(r.renumbered, 3);
  EXPECT_EQ(r.refused, 0);
  auto digits = [&](int n) {
    std::string d;
    // Parameters are joined whole, so one that holds two characters shows up as a five-digit
    // number.
    for (int p = 6; p <= 9; ++p) d += Include(n)->GetParameter(p);
    return d;
  };
  EXPECT_EQ(digits(5), "0035");
  EXPECT_EQ(digits(6), "0010");
  // 1200 about 500 gives 700, padded back to four digits.
  EXPECT_EQ(digits(7), "0700");
  EXPECT_EQ(Include(5)->Label(), "3.5");
  // A post without its digits is no numbered post.
  EXPECT_EQ(Include(8)->Count(), 6);
  // 9999 about 0 stays four digits; a number that would need five is refused, not cut.
  Include(5)->SetParameter(6, "9");
  Include(5)->SetParameter(7, "9");
  Include(5)->SetParameter(8, "9");
  Include(5)->SetParameter(9, "9");
  // With the 0, 1, 0 that follow, the post now reads 12010, which mirrored about 0 keeps its five
  // digits.
  Include(6)->SetParameter(6, "12");
  r = launcher::RenumberPosts(*scenery_, 0);
  // Posts 5 (9999) and 7 (0700) count as renumbered although their numbers stay the same.
  EXPECT_EQ(r.renumbered, 2);
  EXPECT_EQ(r.refused, 1);
  EXPECT_EQ(digits(5), "9999");
  EXPECT_EQ(digits(6), "12010");
}

TEST(CloneLines, CommonLinesTakenFromEveryFileFirstMatchWithoutCase) {
  std::vector<std::vector<std::string>> files{
      {"a", "B", "c", "a", "d", ""},
      {"x", "A", "b", "a", "", "c"},
      {"b", "a", "A", "", "e"},
  };
  const std::vector<std::string> common = launcher::TakeCommonLines(files);
  // The first file gives the order and the spelling. Its second "a" is common too, because each
  // other file still has an unused one; "c" is missing from the third file and stays.
  EXPECT_EQ(common, (std::vector<std::string>{"a", "B", "a", ""}));
  EXPECT_EQ(files[0], (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(files[1], (std::vector<std::string>{"x", "c"}));
  EXPECT_EQ(files[2], (std::vector<std::string>{"e"}));
  // Empty files have nothing in common.
  std::vector<std::vector<std::string>> empty{{}, {"a"}};
  EXPECT_TRUE(launcher::TakeCommonLines(empty).empty());
  EXPECT_EQ(empty[1], std::vector<std::string>{"a"});
}

TEST(TrackLines, KeysAndSortingByThem) {
  std::string key;
  EXPECT_TRUE(launcher::TrackKey("node 1 0 t track x;k1;k2;k3 rest", key));
  EXPECT_EQ(key, "k2");
  EXPECT_TRUE(launcher::TrackKey("a track x;k1;k2", key));
  EXPECT_EQ(key, "k2");
  // The key is the second field after the track's first one, so a line that ends at k1 has none.
  // In the next case "track" is not a word of its own.
  EXPECT_FALSE(launcher::TrackKey("a track x;k1", key));
  EXPECT_FALSE(launcher::TrackKey("atrack x;k1;k2;k3", key));

  std::vector<std::string> a{"// head", "n track x;1;Key1;z", "other", "n track y;2;key2;z"};
  EXPECT_EQ(launcher::KeysOfTrackLines(a), 2);
  // Each track line is replaced by its key in place, letters as written, and the other lines keep
  // their positions.
  EXPECT_EQ(a, (std::vector<std::string>{"// head", "Key1", "other", "key2"}));
  std::vector<std::string> b{"m track q;9;KEY2;w", "m track q;9;key1;w", "m track q;9;key1;v", "free"};
  EXPECT_EQ(launcher::SortTrackLines(a, b), 2);
  // Every key in a takes the first line of b with that key, whatever the case. The taken line
  // leaves an empty one in b, so the second key1 line, ending in v, stays behind.
  EXPECT_EQ(a, (std::vector<std::string>{"// head", "m track q;9;key1;w", "other", "m track q;9;KEY2;w"}));
  EXPECT_EQ(b, (std::vector<std::string>{"", "", "m track q;9;key1;v", "free"}));
}

class LineFiles : public RootTest {};

TEST_F(LineFiles, LineEndsKeptNamesConfinedMissingTold) {
  MakeDir("scenery");
  Write("scenery/lf.scm", "a\nb\nc");
  launcher::LineFile f;
  std::string error;
  ASSERT_TRUE(launcher::ReadLineFile("scenery\\LF.scm", f, error)) << error;
  EXPECT_EQ(f.lines, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.lineEnd, "\n");
  ASSERT_TRUE(launcher::WriteLineFile("scenery\\out.scm", f, error)) << error;
  // The last line gains the line end it lacked when read.
  EXPECT_EQ(Read("scenery/out.scm"), "a\nb\nc\n");
  Write("scenery/crlf.scm", "x\r\n\r\ny\r\n");
  // The same LineFile is used again, so reading must replace the old lines and line end, not add
  // to them.
  ASSERT_TRUE(launcher::ReadLineFile("scenery\\crlf.scm", f, error));
  EXPECT_EQ(f.lines, (std::vector<std::string>{"x", "", "y"}));
  EXPECT_EQ(launcher::LineFileText(f), "x\r\n\r\ny\r\n");
  Write("scenery/empty.scm", "");
  ASSERT_TRUE(launcher::ReadLineFile("scenery\\empty.scm", f, error));
  EXPECT_TRUE(f.lines.empty());

  EXPECT_FALSE(launcher::ReadLineFile("scenery\\none.scm", f, error));
  EXPECT_NE(error.find("none.scm"), std::string::npos);
  EXPECT_FALSE(launcher::ReadLineFile("..\\x.scm", f, error));
  EXPECT_FALSE(launcher::WriteLineFile("..\\x.scm", f, error));
  EXPECT_FALSE(launcher::WriteLineFile("/tmp/x.scm", f, error));
  // A link that leads out of the root is not written through.
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside.path() / "t.scm", "keep");
  fs::create_symlink(outside.path() / "t.scm", root_ / "scenery" / "link.scm");
  EXPECT_FALSE(launcher::WriteLineFile("scenery\\link.scm", f, error));
  // The refusal has to come before the file is opened for writing, or the target would already be
  // cut.
  EXPECT_EQ(testing_support::ReadFile(outside.path() / "t.scm"), "keep");
}

}  // namespace
