// Damaged sceneries load without a crash or a hang, mark what is broken with error items, and
// still write back the bytes they were read from.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

#include "SceneryTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "support/TestSupport.h"

namespace {

using namespace std::string_literals;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes in each
// run and a failing junk case can be repeated.
std::string Junk(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

struct Case {
  const char* name;
  // A std::string because some texts hold zero bytes, which would end a plain C string early.
  std::string text;
  int minErrors;  // error items expected at least
};

// googletest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its text, which may be 64 KB of junk.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SymDamagedTest : public ::testing::TestWithParam<Case> {};

// Each case becomes d.scn beside the same set of include files, so a case needs only its own text
// to reach a self-inclusion, a ring or a growing name. The text is loaded, expanded, written back
// and cleared, which takes the damaged items through their whole life.
TEST_P(SymDamagedTest, LoadsSafelyAndWritesBackItsBytes) {
  const Case& c = GetParam();
  ScratchDir dir;
  WriteFile(dir / "scenery" / "d.scn", c.text);
  WriteFile(dir / "scenery" / "self.inc", "FirstInit\r\ntestinc self.inc end\r\nsky s endsky\r\n");
  WriteFile(dir / "scenery" / "ring1.inc", "testinc ring2.inc end\r\n");
  WriteFile(dir / "scenery" / "ring2.inc", "FirstInit\r\ntestinc ring1.inc end\r\n");
  // Includes itself under a name one level longer each time: every level is another file object.
  WriteFile(dir / "scenery" / "grow.inc", "testinc x/../(p0) 1 end\r\n");
  // The same with the include statement itself.
  WriteFile(dir / "scenery" / "iself.inc", "include iself.inc end\r\nsky s endsky\r\n");
  // This ring has no FirstInit in either file, unlike ring2.inc above.
  WriteFile(dir / "scenery" / "iring1.inc", "include iring2.inc end\r\n");
  WriteFile(dir / "scenery" / "iring2.inc", "include iring1.inc end\r\n");
  WriteFile(dir / "scenery" / "igrow.inc", "include x/../(p0) 1 end\r\n");
  // Called as "include p.inc e1 end", p1 is e1 while p2 and p300 have no value, so substitution
  // has to cope with numbers past the end of the list.
  WriteFile(dir / "scenery" / "p.inc", "sky (p300) endsky\r\nevent (p1) multiple 0 none (p2) endevent\r\n");
  WorkingDir wd(dir.path());
  InstallStatementParser();
  SymScenery s(nullptr, "scenery\\d.scn");
  // Must be set before Load: TestInclude::Parse looks its file up through this global while the
  // text is being read.
  CurrentScenery = &s;
  ASSERT_TRUE(s.Load(true));
  s.ExpandIncludes(1);
  // Compared after the expansion on purpose: the children an include has taken over must not show
  // up in the text of the file that includes them.
  EXPECT_EQ(Written(s), c.text);
  // A lower bound, since one damaged place may leave several error items.
  EXPECT_GE(s.List(symtype::Error)->Count(), c.minErrors);
  EXPECT_LE(s.Progress(1), 1000);
  EXPECT_GE(s.Progress(1), 0);
  s.Clear();
  // The count ends at 1, not 0, even with all children gone; limits on ItemCount have to allow for
  // that one.
  EXPECT_EQ(s.ItemCount(), 1);
  CurrentScenery = nullptr;
}

// A 0 in the last column does not promise a load without error items, it only demands none; such
// cases check survival and the bytes written back. The name becomes part of the test's name, so it
// must be unique and made of letters, digits and underscores.
const Case kCases[] = {
    {"empty", "", 0},
    {"unclosed_sky", "sky cloudy", 1},
    {"unclosed_sky_then_statement", "sky cloudy\r\ntime 1 2 3 endtime\r\n", 1},
    {"unclosed_description", "description a b c\r\n d e\r\n", 1},
    {"unclosed_config", "config\r\n joinduplicatedevents no\r\n", 1},
    {"unclosed_event", "event e1 multiple 0 none a b c", 1},
    {"unclosed_block_comment", "sky a endsky\r\n/* never closed\r\nsky b endsky\r\n", 0},
    {"unclosed_include", "testinc a.inc 1 2 3\r\n", 1},
    {"garbage_lines",
     "xx yy\r\n;;;;\r\n////\r\nend endtrack endtri\r\n}{ ][\r\n12 34 .5.\r\nsky a endsky\r\n", 0},
    {"numbers_where_words_go", "camera a b c d e f endcamera\r\natmo x y z endatmo\r\nrotate 1 x 3\r\n", 3},
    {"unknown_event_kind", "event e6 rain 0 none endevent\r\nevent e7\r\n", 2},
    {"bad_memory_value", "event e1 putvalues 0 none 1 2 3 txt abc 5 endevent\r\nsky a endsky\r\n", 1},
    {"missing_include", "testinc nothere.inc end\r\nFirstInit\r\ntestinc gone/x.inc 1 2 end\r\n", 0},
    {"include_of_itself", "FirstInit\r\ntestinc self.inc end\r\n", 0},
    {"include_ring", "FirstInit\r\ntestinc ring1.inc end\r\n", 0},
    {"include_names_growing", "FirstInit\r\ntestinc grow.inc 1 end\r\n", 0},
    // "testorigin" (a block reading its body with the parser) is registered in test_parser.cpp.
    // Each failing block must not send the reading back over what its inner blocks read.
    {"blocks_never_closed",
     [] {
       // None of the 60 blocks is closed, so each one lies inside those before it. If every
       // failing block had its body read a second time, the work would double per level, towards
       // 2^60 readings, and the test would hang.
       std::string s;
       for (int i = 0; i < 60; ++i) s += "testorigin 0 0 0\r\nsky a endsky\r\n";
       return s;
     }(),
     1},
    // Deeper than any scenery nests: the innermost bodies read nothing instead of the stack running out.
    {"blocks_nested_beyond_reason",
     [] {
       // Each line opens a block inside the previous one, so the depth grows with every line up to
       // 20000.
       std::string s;
       for (int i = 0; i < 20000; ++i) s += "testorigin 0 0 0\r\n";
       return s;
     }(),
     1},
    {"include_out_of_root", "FirstInit\r\ntestinc ../../../etc/passwd end\r\ntestinc /etc/passwd end\r\n", 0},
    {"real_include_of_itself", "include iself.inc end\r\n", 0},
    {"real_include_ring", "include iring1.inc end\r\n", 0},
    {"real_include_names_growing", "include igrow.inc 1 end\r\n", 0},
    {"real_include_of_itself_while_reading", "FirstInit\r\ninclude iself.inc end\r\n", 0},
    {"include_twenty_tokens",
     "include a.inc 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\r\nsky a endsky\r\n", 1},
    {"include_p300", "include p.inc e1 end\r\n", 0},
    {"include_out_of_root_real", "include ../../etc/passwd end\r\ninclude c:/x.inc 1 end\r\n", 0},
    {"unclosed_trainset",
     "trainset a t1 0 10\r\nnode -1 0 v dynamic LOCO none L t 0 nobody 0 0 enddynamic\r\n", 0},
    {"origin_without_point", "origin 1 2 x\r\nsky a endsky\r\nendorigin\r\n", 1},
    {"cut_vehicle_line", "node -1 0 v dynamic LOCO none\r\n", 1},
    {"vehicle_out_of_root", "node -1 0 v dynamic ../../../ETC ../../x passwd t 0 nobody 0 0 enddynamic\r\n",
     0},
    {"stray_closing_words", "endorigin\r\nsky a endsky\r\nendtrainset\r\n", 0},
    {"binary_junk", Junk(64 * 1024, 1), 0},
    {"binary_junk_after_statements", "sky a endsky\r\ntime 1 2 3 endtime\r\n" + Junk(4096, 2), 0},
    {"nul_bytes", "sky a\0endsky\0\0time 1 2 3 endtime"s, 0},
    {"cr_only_lines", "// head\rsky a endsky\rtime 1 2 3 endtime\rsky b\r", 1},
    {"lf_only_lines", "// head\nsky a endsky\n\ntime 1 2 3\n", 1},
    {"only_comments", "// a\r\n// b\r\n/* c */", 0},
    {"long_line", std::string(200000, 'x') + " sky a endsky", 0},
    {"many_tokens_in_include",
     "testinc a.inc " +
         [] {
           // With no "end" in the text, TestInclude gathers a.inc and the 5000 words, runs out of
           // tokens and answers '=', which accounts for the one error expected.
           std::string s;
           for (int i = 0; i < 5000; ++i) s += "p ";
           return s;
         }(),
     1},
};

INSTANTIATE_TEST_SUITE_P(SymSet, SymDamagedTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Files that would expand without end (a chain of 10 000, or each including the next twice over
// 30 levels) stop at the nesting limit, and the scenery reports what it left unexpanded.
TEST(SymDamagedIncludeTest, EndlessExpansionsStopAndAreReported) {
  ScratchDir dir;
  // c9999.inc names c10000.inc, which is never written, so the chain is finite; it is the nesting
  // limit that has to stop it long before.
  for (int i = 0; i < 10000; ++i)
    WriteFile(dir / "scenery" / "chain" / ("c" + std::to_string(i) + ".inc"),
              "include chain/c" + std::to_string(i + 1) + ".inc end\r\n");
  // Every level doubles the expansion: t0 alone would yield 2^30 skies, over a billion, though no
  // file includes itself. A check for rings cannot catch this.
  for (int i = 0; i < 30; ++i) {
    const std::string next = "include tree/t" + std::to_string(i + 1) + ".inc end\r\n";
    WriteFile(dir / "scenery" / "tree" / ("t" + std::to_string(i) + ".inc"), next + next);
  }
  WriteFile(dir / "scenery" / "tree" / "t30.inc", "sky a endsky\r\n");
  WriteFile(dir / "scenery" / "ring" / "a.inc", "include ring/b.inc end\r\n");
  WriteFile(dir / "scenery" / "ring" / "b.inc", "include ring/a.inc end\r\n");
  struct Row {
    const char* text;
    // The most items the expanded scenery may hold: for the chain two per nesting level plus 100
    // spare, for the tree 2^19 = 524288 against the 2^30 skies of a full expansion.
    int maxItems;
  };
  const Row rows[] = {
      {"include chain/c0.inc end\r\n", 2 * kMaxIncludeDepth + 100},
      {"include tree/t0.inc end\r\n", 1 << 19},
      {"include ring/a.inc end\r\n", 100},
  };
  WorkingDir wd(dir.path());
  InstallStatementParser();
  for (const Row& r : rows) {
    WriteFile(dir / "scenery" / "e.scn", r.text);
    // A new scenery for each row, so refusals counted for one cannot pass for those of the next.
    SymScenery s(nullptr, "scenery\\e.scn");
    CurrentScenery = &s;
    s.Load(true);
    s.ExpandIncludes(1);
    EXPECT_GT(s.refusedIncludes, 0) << r.text;
    ASSERT_FALSE(s.includeReport.empty()) << r.text;
    // The report is capped, so its size is not the number of refusals; refusedIncludes is checked
    // separately for that.
    EXPECT_LE(s.includeReport.size(), SymScenery::kMaxReports);
    EXPECT_LE(s.ItemCount(), r.maxItems) << r.text;
    EXPECT_EQ(Written(s), r.text);
    CurrentScenery = nullptr;
  }
}

// A file that includes itself stops at the second visit instead of recursing.
TEST(SymDamagedIncludeTest, SelfInclusionIsRefusedOnce) {
  // Both files use testinc, so the refusal is seen through TestInclude::Load: when the file's own
  // Load answers false, the statement takes no children and stays empty.
  ScratchDir dir;
  WriteFile(dir / "scenery" / "self.inc", "FirstInit\r\ntestinc self.inc end\r\nsky s endsky\r\n");
  WriteFile(dir / "scenery" / "d.scn", "FirstInit\r\ntestinc self.inc end\r\n");
  WorkingDir wd(dir.path());
  InstallStatementParser();
  SymScenery s(nullptr, "scenery\\d.scn");
  CurrentScenery = &s;
  // ExpandIncludes is not called here; the outer include must already have its children when Load
  // returns.
  s.Load(true);
  // The first child comes from FirstInit, the second is the include.
  SymItem* inc = s.firstChild->Next();
  ASSERT_EQ(inc->TypeId(), symtype::Include);
  SymItem* inner = nullptr;
  int skies = 0;
  // Looks at direct children only. The sky stands behind the nested include in self.inc, so a
  // count of 1 shows that reading went on past the refusal and that the file's content arrived
  // once.
  for (SymItem* c = inc->FirstChild(); c; c = c->Next()) {
    if (c->TypeId() == symtype::Include) inner = c;
    skies += c->TypeId() == symtype::Sky;
  }
  EXPECT_EQ(skies, 1);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->FirstChild(), nullptr);  // the second visit was refused
  CurrentScenery = nullptr;
}

}  // namespace
