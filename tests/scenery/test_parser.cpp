// The statement parser: items, remarks, error items, spans and their keys, and that writing a
// parsed text back gives the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symevent.h"
#include "scenery/Symfile.h"
#include "scenery/Symparser.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "support/TestSupport.h"

namespace {

std::vector<SymItem*> Children(const SymPack& p) {
  std::vector<SymItem*> v;
  for (SymItem* c = p.firstChild; c; c = c->Next()) v.push_back(c);
  return v;
}

// The children without the holders of raw text (remarks without line breaks).
std::vector<SymItem*> Statements(const SymPack& p) {
  std::vector<SymItem*> v;
  for (SymItem* c = p.firstChild; c; c = c->Next())
    if (!(c->TypeId() == symtype::Remark && c->LineBreaks() == 0)) v.push_back(c);
  return v;
}

// A block statement for the tests: "testblock <words> endblock"; the word "bad" fails it with 'X'.
class TestBlock : public SymItem {
 public:
  explicit TestBlock(SymPack* owner) : SymItem(owner) {}
  std::string EndKeyword() const override { return "endblock"; }
  int Parse(SymBuffer* b, SymPos& pos, bool inComment) override {
    SetSource(b);
    if (!SpanBegin()) SetSpanBegin(b->TokenStart());
    std::string t;
    while (b->NextToken(pos, t)) {
      if (t == "endblock") return 0;
      if (t == "bad") return 'X';
    }
    return '=';
  }
};
const SymStatementRegistrar kTestBlock("testblock", CreateStatement<TestBlock>);

// A statement that hands its own keyword back: the loop must still move on.
class TestGiveBack : public SymItem {
 public:
  explicit TestGiveBack(SymPack* owner) : SymItem(owner) {}
  int Parse(SymBuffer* b, SymPos& pos, bool) override {
    SetSource(b);
    SetSpanBegin(b->TokenStart());
    pos = SpanBegin();
    return 0;
  }
};
const SymStatementRegistrar kTestGiveBack("testgiveback", CreateStatement<TestGiveBack>);

// Stand-ins for the block statements (their own classes come later), reading their bodies with the
// statement parser as the real ones do.
class TestOrigin : public SymPack {
 public:
  explicit TestOrigin(SymPack* owner) : SymPack(owner) {}
  uint8_t TypeId() const override { return symtype::Origin; }
  int Parse(SymBuffer* b, SymPos& pos, bool inComment) override {
    SetSource(b);
    if (!SpanBegin()) SetSpanBegin(b->TokenStart());
    SymPoint p;
    if (int e = b->ReadPoint(pos, p)) return e;
    ParseBody(*b, pos, false);
    std::string t;
    b->NextToken(pos, t);
    return t == "endorigin" ? 0 : '=';
  }
};
const SymStatementRegistrar kTestOrigin("testorigin", CreateStatement<TestOrigin>);

class TestTrainSet : public SymPack {
 public:
  explicit TestTrainSet(SymPack* owner) : SymPack(owner) {}
  std::string name, note;
  uint8_t TypeId() const override { return symtype::TrainSet; }
  std::string Name() const override { return name; }
  bool TakeCommentLine(SymBuffer& b, std::string_view marker, SymPos& pos, SymItem*&) override {
    if (marker != "$o") return false;
    b.RestOfLine(pos, note);
    return true;
  }
  int Parse(SymBuffer* b, SymPos& pos, bool inComment) override {
    SetSource(b);
    if (!SpanBegin()) SetSpanBegin(b->TokenStart());
    b->NextToken(pos, name);
    ParseBody(*b, pos, false);
    std::string t;
    SymPos at = pos;
    b->NextToken(pos, t);
    if (t == "trainset") pos = at;
    return 0;
  }
};
const SymStatementRegistrar kTestTrainSet("testtrainset", CreateStatement<TestTrainSet>);

class SymParserTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallStatementParser(); }
  // Parses a text into a buffer (no scenery current).
  std::unique_ptr<SymBuffer> Parse(std::string_view text) {
    auto b = std::make_unique<SymBuffer>(nullptr, text);
    b->Load();
    return b;
  }
  // The text read by the parser, with its shortcuts, gives the items, error codes, lines, trailing
  // comments, line breaks, spans, read ends and write-back of a reading of every token.
  void ExpectAsEveryToken(const std::string& text);
};

TEST_F(SymParserTest, SpansReachTheNextStatement) {
  auto b = Parse("sky cloudy endsky\r\n\r\ntime 12 00 endtime");
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->TypeId(), symtype::Sky);
  EXPECT_EQ(items[0]->SourceSpan(), "sky cloudy endsky\r\n\r\n");
  EXPECT_EQ(Written(*b), "sky cloudy endsky\r\n\r\ntime 12 00 endtime");
}

TEST_F(SymParserTest, CommentsBecomeRemarks) {
  auto b = Parse("// include a.inc end\r\n");
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->TypeId(), symtype::Remark);
  EXPECT_EQ(items[0]->Comment(), "// include a.inc end");

  b = Parse("// one\r\n// two\n//three\r\nsky x endtime\r\n// four\r\n");
  items = Statements(*b);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->Comment(), "// one\r\n// two\r\n//three");
  EXPECT_EQ(items[1]->TypeId(), symtype::Error);
  EXPECT_EQ(items[2]->TypeId(), symtype::Remark);  // after an error item a new remark starts
  EXPECT_EQ(items[2]->Comment(), "// four");
}

// A remark's text is its comment lines as the parser joins them, whether the lines stand in the
// source as joined (CRLF, no blanks before the next "//") or not; a tool's change of the text
// leaves the source as it was.
TEST_F(SymParserTest, RemarkTextsAsJoinedAndChanged) {
  struct Row {
    const char* text;
    const char* comment;
  };
  const Row rows[] = {
      {"// one\r\n// two\r\nsky x endsky\r\n", "// one\r\n// two"},
      {"// one\n// two\nsky x endsky\r\n", "// one\r\n// two"},
      {"  // one\r\n   // two\r\n\tsky x endsky\r\n", "// one\r\n// two"},
      {"// one \r\n//\r\n//three\r\n", "// one \r\n//\r\n//three"},
      {"//a\r\n\r\n//b\r\n", "//a\r\n//b"},
      {"// \xb9\xea\r\n// \r\n", "// \xb9\xea\r\n// "},
  };
  for (const Row& r : rows) {
    auto b = Parse(r.text);
    auto items = Statements(*b);
    ASSERT_FALSE(items.empty()) << r.text;
    SymItem* remark = items[0];
    ASSERT_EQ(remark->TypeId(), symtype::Remark) << r.text;
    EXPECT_EQ(remark->Comment(), r.comment) << r.text;
    EXPECT_EQ(remark->Text(), r.comment) << r.text;
    EXPECT_EQ(Written(*b), r.text);
    remark->MutableComment() += "!";
    EXPECT_EQ(remark->Comment(), std::string(r.comment) + "!") << r.text;
    remark->AddComment("next");
    EXPECT_EQ(remark->Comment(), std::string(r.comment) + "!\r\n//next") << r.text;
    EXPECT_EQ(b->Content(), r.text);
    remark->SetComment("// other");
    EXPECT_EQ(remark->Comment(), "// other") << r.text;
  }
}

TEST_F(SymParserTest, UnknownWordsStayInThePreviousSpan) {
  auto b = Parse("sky a endsky blah sky x endsky");
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->SourceSpan(), "sky a endsky blah ");
  EXPECT_EQ(static_cast<SymSky*>(items[1])->model, "x");
}

// Readings keep the words found not to be keywords from one reading to the next: a keyword
// registered in between is still recognised by the next reading.
class LateKeyword : public SymItem {
 public:
  using SymItem::SymItem;
  uint8_t TypeId() const override { return symtype::Sky; }
  int Parse(SymBuffer*, SymPos&, bool) override { return 0; }
};

TEST_F(SymParserTest, AKeywordRegisteredBetweenReadingsIsRecognised) {
  auto before = Parse("sky a endsky lateparserword sky b endsky");
  EXPECT_EQ(Statements(*before).size(), 2u);
  RegisterStatement("lateparserword", CreateStatement<LateKeyword>);
  auto after = Parse("sky a endsky lateparserword sky b endsky");
  auto items = Statements(*after);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(dynamic_cast<LateKeyword*>(items[1]), nullptr);
}

TEST_F(SymParserTest, BlockCommentsAreSkippedWhole) {
  for (std::string text : {"/* a node b */ sky x endsky", "/* 2*3 a/b sky q endsky */ sky x endsky",
                           "/*x*/ sky x endsky", "/* line\r\n sky y endsky\r\n*/\r\nsky x endsky"}) {
    SCOPED_TRACE(text);
    auto b = Parse(text);
    int skies = 0;
    for (SymItem* c : Children(*b))
      if (c->TypeId() == symtype::Sky) {
        ++skies;
        EXPECT_EQ(static_cast<SymSky*>(c)->model, "x");
      }
    EXPECT_EQ(skies, 1);
    EXPECT_EQ(Written(*b), text);
  }
  // Line feeds inside a block comment still count for the lines of later statements.
  auto b = Parse("/* a\n b\n c */\nsky x\n");
  auto items = Statements(*b);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back()->TypeId(), symtype::Error);
  EXPECT_EQ(items.back()->line, 4);
}

TEST_F(SymParserTest, FailedStatementsBecomeErrorItems) {
  // Without a closing word: the error takes the rest of the failing line, so the next statement
  // on it is not read.
  auto b = Parse("sky cloudy\r\ntime 1 2 3 endtime\r\nsky z endsky\r\n");
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  auto* err = static_cast<SymError*>(items[0]);
  EXPECT_EQ(err->TypeId(), symtype::Error);
  EXPECT_EQ(err->code, '=');
  EXPECT_EQ(err->Text(1), "sky cloudy\r\n");
  EXPECT_EQ(err->Comment(), "time 1 2 3 endtime");
  EXPECT_EQ(items[1]->TypeId(), symtype::Sky);

  // With a closing word the error reaches past it, and reading goes on after it.
  b = Parse("testblock a bad b\r\n c endblock\r\nsky z endsky\r\n");
  items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->ErrorCode(), 'X');
  EXPECT_EQ(items[0]->SourceSpan(), "testblock a bad b\r\n c endblock\r\n");
  EXPECT_EQ(items[1]->TypeId(), symtype::Sky);

  // A memory-cell value that is no number fails that statement alone.
  b = Parse("event e1 putvalues 0 none 1 2 3 txt abc 5 endevent\r\nsky z endsky\r\n");
  items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->ErrorCode(), 'M');
  EXPECT_EQ(items[1]->TypeId(), symtype::Sky);

  // An unknown event kind is an error item with 'E'.
  b = Parse("event e6 rain 0 none endevent\r\n");
  items = Statements(*b);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0]->ErrorCode(), 'E');
  EXPECT_EQ(Written(*b), "event e6 rain 0 none endevent\r\n");
}

// Every byte of a text belongs to some item: written back, the text is the same.
TEST_F(SymParserTest, WritingBackKeepsEveryByte) {
  using namespace std::string_literals;
  const std::string texts[] = {
      ""s,
      "   \r\n\r\n"s,
      "junk words only"s,
      "\r\n\r\nsky a endsky\r\n"s,
      "sky a endsky\r\ntrailing"s,
      "sky a endsky /* open comment"s,
      "sky a endsky\r\nendorigin\r\nsky b endsky\r\n"s,
      "endtrainset sky b endsky"s,
      "sky a endsky\r\n*/"s,
      "sky a endsky\rtime 1 2 3 endtime\rjunk\r"s,
      "sky a endsky\ntime 1 2 3 endtime\n// note\n\n"s,
      "// only a comment"s,
      "\x01\x02\xff\xfe sky \x00 endsky"s,
      "description a b\r\nc enddescription // n\r\nconfig x endconfig"s,
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto b = Parse(text);
    EXPECT_EQ(Written(*b), text);
  }
}

TEST_F(SymParserTest, AStatementThatReadsNothingDoesNotStallTheLoop) {
  auto b = Parse("testgiveback testgiveback sky a endsky");
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[2]->TypeId(), symtype::Sky);
  EXPECT_EQ(Written(*b), "testgiveback testgiveback sky a endsky");
}

TEST_F(SymParserTest, StrayClosingWordEndsReadingButKeepsTheText) {
  auto b = Parse("sky a endsky\r\nendorigin\r\nsky b endsky\r\n");
  int skies = 0;
  for (SymItem* c : Children(*b)) skies += c->TypeId() == symtype::Sky;
  EXPECT_EQ(skies, 1);
  EXPECT_EQ(Written(*b), "sky a endsky\r\nendorigin\r\nsky b endsky\r\n");
}

TEST_F(SymParserTest, BlocksReadTheirBodiesAndCloseAtTheirWord) {
  const std::string text =
      "testorigin 1 0 0 testorigin 2 0 0\r\nsky a endsky\r\nendorigin sky b endsky endorigin\r\nsky c "
      "endsky\r\n";
  auto b = Parse(text);
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(items[0]->TypeId(), symtype::Origin);
  auto outer = Children(*static_cast<SymPack*>(items[0]));
  ASSERT_EQ(outer.size(), 2u);
  EXPECT_EQ(outer[0]->TypeId(), symtype::Origin);
  EXPECT_EQ(outer[1]->TypeId(), symtype::Sky);
  EXPECT_EQ(static_cast<SymPack*>(outer[0])->firstChild->TypeId(), symtype::Sky);
  EXPECT_EQ(items[1]->TypeId(), symtype::Sky);
  EXPECT_EQ(Written(*b), text);

  // A train set ends at the next "trainset"; comment lines at a line start are offered to it.
  b = Parse("testtrainset a\r\n//$o uwaga\r\nsky x endsky\r\ntrainset b endtrainset");
  items = Statements(*b);
  ASSERT_FALSE(items.empty());
  auto* set = static_cast<TestTrainSet*>(items[0]);
  ASSERT_EQ(set->TypeId(), symtype::TrainSet);
  EXPECT_EQ(set->note, "uwaga");
  ASSERT_EQ(set->ChildCount(), 1);
  EXPECT_EQ(set->firstChild->TypeId(), symtype::Sky);
  EXPECT_EQ(Written(*b), "testtrainset a\r\n//$o uwaga\r\nsky x endsky\r\ntrainset b endtrainset");
}

// Only a live "trainset" begins the next train set: a commented one is a remark of the body.
TEST_F(SymParserTest, ACommentedTrainSetWordDoesNotEndATrainSet) {
  auto b = Parse("testtrainset a\r\nsky x endsky\r\n//trainset b\r\ntime 1 2 3 endtime\r\nendtrainset\r\n");
  auto* set = dynamic_cast<TestTrainSet*>(b->firstChild);
  ASSERT_NE(set, nullptr);
  std::vector<uint8_t> types;
  for (SymItem* c = set->firstChild; c; c = c->Next()) types.push_back(c->TypeId());
  EXPECT_EQ(types, (std::vector<uint8_t>{symtype::Sky, symtype::Remark, symtype::Time}));
}

TEST_F(SymParserTest, StatementsInsideCommentsAreInactive) {
  auto b = Parse("//testinc a.inc end\r\n// testinc a.inc end\r\n//sky a endsky\r\n");
  auto items = Statements(*b);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->TypeId(), symtype::Include);
  EXPECT_FALSE(items[0]->IsActive());
  EXPECT_EQ(items[1]->TypeId(), symtype::Remark);  // the rest are plain comment lines
  EXPECT_EQ(items[1]->Comment(), "// testinc a.inc end\r\n//sky a endsky");
}

// A buffer of its own class reads every token through the tokeniser, without the shortcut that
// plain texts take past numbers and known words.
class EveryToken : public SymBuffer {
 public:
  using SymBuffer::SymBuffer;
  int NextToken(SymPos& pos, std::string& token) override { return SymBuffer::NextToken(pos, token); }
};

void SymParserTest::ExpectAsEveryToken(const std::string& text) {
  SCOPED_TRACE(text);
  auto fast = Parse(text);
  EveryToken slow(nullptr, text);
  slow.Load();
  auto a = Children(*fast), b = Children(slow);
  ASSERT_EQ(a.size(), b.size());
  const auto at = [](SymPos p, const SymBuffer& buffer) { return p ? p - buffer.TextBegin() : -1; };
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i]->TypeId(), b[i]->TypeId()) << i;
    EXPECT_EQ(a[i]->ErrorCode(), b[i]->ErrorCode()) << i;
    EXPECT_EQ(a[i]->line, b[i]->line) << i;
    EXPECT_EQ(a[i]->Trailing(), b[i]->Trailing()) << i;
    EXPECT_EQ(a[i]->LineBreaks(), b[i]->LineBreaks()) << i;
    EXPECT_EQ(at(a[i]->SpanBegin(), *fast), at(b[i]->SpanBegin(), slow)) << i;
    EXPECT_EQ(at(a[i]->ReadEnd(), *fast), at(b[i]->ReadEnd(), slow)) << i;
    EXPECT_EQ(at(a[i]->SpanEnd(), *fast), at(b[i]->SpanEnd(), slow)) << i;
  }
  EXPECT_EQ(fast->line, slow.line);
  EXPECT_EQ(Written(*fast), text);
}

// The shortcut changes nothing: the same items, spans, lines and error codes as reading every
// token, on random texts of numbers, words, keywords, comments and line ends.
TEST_F(SymParserTest, ShortcutPastPlainTokensChangesNothing) {
  const char* pool[] = {"1",           "-2.5",
                        "3e2",         ".5",
                        "+7",          "end",
                        "rail",        "vis",
                        "normal",      "x",
                        "sky",         "endsky",
                        "time",        "endtime",
                        "atmo",        "endatmo",
                        "camera",      "endcamera",
                        "event",       "lights",
                        "multiple",    "endevent",
                        "FirstInit",   "config",
                        "endconfig",   "testblock",
                        "endblock",    "bad",
                        "// c",        "/* c */",
                        "/*",          "*/",
                        "description", "enddescription",
                        "rotate",      "ąę"_cp.data(),
                        "a//b",        "1/*x*/",
                        "endorigin",   "(p1)"};
  const char* gaps[] = {" ", " ", " ", "\r\n", "\n", "\t", ";", "\r\n\r\n", "  "};
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      text += pool[rng() % (sizeof pool / sizeof *pool)];
      text += gaps[rng() % (sizeof gaps / sizeof *gaps)];
    }
    ExpectAsEveryToken(text);
  }
}

// Words with slashes in them (a keyword before the slash begins no statement), which the shortcut
// cuts where a comment begins, not at any slash: the same items, spans and write-back as reading
// every token.
TEST_F(SymParserTest, WordsWithSlashesReadAsEveryToken) {
  const char* texts[] = {
      "sky a/b endsky\r\nx/",
      "sky 1/2 endsky 3/ time 1 2 3 endtime /",
      "a/b//c\r\nsky a endsky\r\nx//",
      "w/ x/*y*/ sky a endsky w/x/y",
      "q/sky endsky/ sky a endsky\r\n//sky/ b\r\nz/*",
      "sky a endsky 1/",
      "sky/x sky a endsky time/1 2 3 endtime",
  };
  for (const char* text : texts) ExpectAsEveryToken(text);
}

// What follows a statement's closing word, which a plain text passes in one go when no comment
// follows it: the same trailing comment, read end, line breaks, lines and spans as reading every
// token, also where a slash that begins no comment, separators or the end of the text follow.
TEST_F(SymParserTest, StatementEndsReadAsEveryToken) {
  const char* texts[] = {
      "sky a endsky",
      "sky a endsky\r\n",
      "sky a endsky // c\r\nsky b endsky\r\n",
      "sky a endsky\t;//c\ntime 1 2 3 endtime",
      "sky a endsky//",
      "sky a endsky /",
      "sky a endsky /x\r\nsky b endsky",
      "sky a endsky/ sky b endsky",
      "sky a endsky ;\r\n\r\n  time 1 2 3 endtime \n\n\n",
      "time 1 2 3 endtime   ",
      "time 1 2 3 endtime;;\r\n;//x;y\r\n\r\nsky a endsky /* b */\r\n",
      "atmo 1 2 3 4 5 6 endatmo\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nsky a endsky",
  };
  for (const char* text : texts) ExpectAsEveryToken(text);
}

TEST(SymIncludeKeyTest, KeysFollowTheNamingRules) {
  struct Row {
    std::vector<std::string> entries;
    bool pole;
    std::string key;
  };
  const Row rows[] = {
      {{"sem/SS-a.inc", "S1", "1", "2", "3"}, false, "S1=SEM/SS-A.INC"},
      {{"w4.inc", "W", "1"}, false, "W=W4"},
      {{"a\\W5x.inc", "K", "1"}, false, "K=W5"},
      {{"W9.inc", "n", "1", "2", "3", "4", "six"}, false, "n=W9/six"},
      {{"W9.inc", "n", "1"}, false, "n=W9/"},  // a missing entry reads as empty
      {{"W11a.inc", "x", "1"}, false, "x=W11"},
      {{"W11a.inc", "none", "1", "2", "3"}, false, "@1,3=W11a.inc"},
      {{"rezonator.inc", "r", "0"}, false, "r=REZONATOR"},
      {{"przejazd1.inc", "p", "0"}, false, "p=PRZEJAZD"},
      {{"tr/slup.inc", "1", "2", "3", "45"}, true, "@1,3=tr/slup.inc"},
      {{"dom.inc", "a", "10", "0", "20"}, false, "@10,20=dom.inc"},
  };
  for (const Row& r : rows) EXPECT_EQ(IncludeSignalKey(r.entries, r.pole), r.key) << r.entries[0];
  // Every signal's two letters, in either case, make a signal's key; near misses do not.
  for (std::string name : {"SS", "sk", "ZS", "zK", "MS", "mk", "TS", "Tk", "SB", "ps", "SZ"}) {
    std::string upper = name + "1.INC";
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(IncludeSignalKey({name + "1.inc", "S", "1", "2", "3"}, false), "S=" + upper) << name;
  }
  for (std::string name : {"S", "SA", "PK", "KS", "ZB", "M", "BS"})
    EXPECT_EQ(IncludeSignalKey({name + ".inc", "S", "1", "2", "3"}, false), "@1,3=" + name + ".inc") << name;
}

// A loaded include is indexed under the key its entries give, read in place from the statement.
TEST(SymParserIndexTest, IncludesAreIndexedUnderTheirSignalKeys) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "scenery" / "s.scn",
                             "include sem/SS-a.inc S1 1 2 3 end\r\n"
                             "include W9.inc n 1 2 3 4 six end\r\n"
                             "include W9.inc m 1 end\r\n"
                             "include dom.inc a 10 0 20 end\r\n"
                             "include two.inc a end\r\n");
  testing_support::WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymList* includes = s.List(symtype::Include);
  ASSERT_NE(includes, nullptr);
  std::vector<std::string> keys;
  for (int i = 0; i < includes->Count(); ++i) keys.push_back(includes->TextAt(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"S1=SEM/SS-A.INC", "n=W9/six", "m=W9/", "@10,20=dom.inc"}));
  CurrentScenery = nullptr;
}

// Error items are indexed by file and line; statements by name; events only of "putvalues".
TEST(SymParserIndexTest, ItemsAreIndexedInTheCurrentScenery) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "scenery" / "a.inc",
                             "sky a endsky\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nsky b\r\n");
  testing_support::WriteFile(
      dir / "scenery" / "s.scn",
      "event p1 putvalues 0 none 1 2 3 ShuntAllow 0 0 endevent\r\n"
      "event s1 switch 0 zw1 1 endevent\r\ncamera 1 2 3 0 90 0 4 endcamera\r\nsky q\r\n");
  testing_support::WorkingDir wd(dir.path());
  SymScenery s(nullptr, "scenery\\s.scn");
  CurrentScenery = &s;
  s.Load(true);
  SymFile* inc = SymScenery::FindOrLoadFile(&s, &s, symtype::IncludeFile, true, "scenery\\a.inc");
  ASSERT_NE(inc, nullptr);
  ASSERT_TRUE(inc->Load(true));
  SymList* errors = s.List(symtype::Error);
  ASSERT_NE(errors, nullptr);
  EXPECT_GE(errors->IndexOf("scenery\\a.inc, 12"), 0);
  EXPECT_GE(errors->IndexOf("4"), 0);
  EXPECT_EQ(s.List(symtype::Event)->Count(), 1);
  EXPECT_NE(s.List(symtype::Event)->ObjectOf("P1"), nullptr);
  EXPECT_NE(s.List(symtype::Camera)->ObjectOf("4"), nullptr);

  // A destroyed statement leaves its index.
  SymItem* ev = s.List(symtype::Event)->ObjectAt(0);
  delete s.Remove(ev);
  EXPECT_EQ(s.List(symtype::Event)->Count(), 0);
  CurrentScenery = nullptr;
}

}  // namespace

namespace {

// An error item is keyed by the line where its statement begins: a statement left open is found
// broken only lines later (or after skipping to its closing word), and the key names the line to
// look at, where the error item's text begins too.
TEST(SymParserIndexTest, ErrorsAreKeyedByTheirStatementsFirstLine) {
  struct Row {
    const char* text;
    const char* key;
  };
  const Row rows[] = {
      {"sky cloudy\r\n\r\ntime 1 2 3 endtime\r\n", "1"},
      {"sky a endsky\r\ntestblock a\r\nb\r\nbad\r\nc endblock\r\nsky x endsky\r\n", "2"},
      {"\r\n\r\ncamera x\r\n", "3"},
      // The event's head reads on to the next line before its kind is found unknown.
      {"\r\n\r\n\r\n\r\n\r\n\r\nevent event event\r\nsky b endsky\r\n", "7"},
  };
  for (const Row& r : rows) {
    testing_support::ScratchDir dir;
    testing_support::WriteFile(dir / "scenery" / "e.scn", r.text);
    testing_support::WorkingDir wd(dir.path());
    SymScenery s(nullptr, "scenery\\e.scn");
    CurrentScenery = &s;
    s.Load(true);
    SymList* errors = s.List(symtype::Error);
    ASSERT_EQ(errors->Count(), 1) << r.text;
    EXPECT_EQ(errors->TextAt(0), r.key) << r.text;
    EXPECT_EQ(errors->ObjectAt(0)->line, std::stoi(r.key));
    EXPECT_EQ(Written(s), r.text);
    CurrentScenery = nullptr;
  }
}

}  // namespace
