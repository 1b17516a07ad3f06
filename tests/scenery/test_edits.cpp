// Changed statements: a statement rebuilt from its fields keeps the text around it (words the
// parser skipped, comments, blank lines), a statement refused by its check becomes an error item
// of its own, values left empty by an include's parameters still read, and optional values set in
// memory are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "StatementTestSupport.h"
#include "scenery/Symevent.h"
#include "scenery/Symfile.h"
#include "scenery/Symparser.h"
#include "scenery/Symregistry.h"
#include "scenery/Symstatements.h"

namespace {

// Every statement kind in the form its writer gives it, so that a rebuilt statement reads as the
// original.
const char* const kStatements[] = {
    "sky cloudy endsky",
    "time 12 00 x endtime",
    "atmo 1 1 1 10 20 0 0 0 0.5 endatmo",
    "atmo 1 1 1 10 20 0 0 0 endatmo",
    "light 1 2 3 1 1 1 0 0 0 1 0 1 endlight",
    "camera 1 2 3 0 90 0 endcamera",
    "camera 1 2 3 0 90 0 4 endcamera",
    "rotate 0 90 0",
    "description Any words enddescription",
    "config a b endconfig",
    "incfile x.inc 1 2 end",
    "FirstInit",
    "event e1 lights 0 sem1 0 1 0 2 endevent",
    "event e2 animation 0 m rotate sub 1 0 0 2.5 endevent",
    "event e3 trackvel 0 t 40 endevent",
    "event e4 updatevalues 0 mc1 text 1 2 condition memcompare * 1 * endevent",
    "event e5 addvalues 0 mc1 a 1 * endevent",
    "event e6 getvalues 0 t endevent",
    "event e7 putvalues 0 t 1 2 3 txt 1 * endevent",
    "event e8 multiple 0 none ev1 ev2 condition mc 1 * endevent",
    "event e9 switch 2 zw1 1 endevent",
    "event e10 sound 0 s1 1.5 endevent",
    "event e11 whois 0 mc1 endevent",
    "event e12 copyvalues 0 mc1 mc2 3 endevent",
    "event e13 logvalues 0 t endevent",
    "event e14 voltage 0 t p 0.5 endevent",
    "event e15 friction 0 t 0.25 endevent",
    "event e16 visible 0 t 0 endevent",
    "include a.inc end",
    "include tr/x.inc 1 2 3 45 none end",
    "include s/SS1.inc S1 1 2 3 90 5 end",
    "//include old.inc end",
    "origin 1 2 3\r\nsky a endsky\r\nendorigin",
    "trainset none t1 0 10 \r\nnode -1 0 v1 dynamic LOCO none L 0 headdriver 3 0 enddynamic\r\nendtrainset",
    "node -1 0 v2 dynamic LOCO none L t1 0 nobody 0 0 enddynamic",
    "node 300 0 s1 sound 1 2 3 none endsound",
    "node -1 0 mc1 memcell 1 2 3 * 5 * track1 endmemcell",
    "node 300 0 el2 eventlauncher 1 2 3 1.5 k 2 ev1 ev2 condition mc1 * 1 * end",
    "node -1 0 ps2 tractionpowersource 1 2 3 3000 1 0.5 400 0.2 10 20 norecuperation end",
    "node 500 0 a2 model 1 2 3 90 sem.t3d none lights 1 0 1 endmodel",
    "node -1 0 l3 line_loop 0 0 255 1 0 0 0 5 0 5 5 0 0 endline",
    "node -1 0 tr triangles none\r\n0 0 0 0 1 0 0 0 end\r\n1 0 0 0 1 0 0 0 end\r\n0 0 1 0 1 0 0 0\r\nendtri",
};

// What may stand between two statements: blanks, comments, and words no statement of this text
// reads (unknown words, a node kind nobody reads).
const char* const kBetween[] = {
    "\r\n",
    "\r\n\r\n",
    " // after\r\n",
    "\r\nfoo bar\r\n",
    "   baz\r\n\r\n",
    "\r\n// one\r\n// two\r\n",
    "\r\nnode -1 0 n1 strange 1 2 3 endstrange\r\n",
    "\r\n/* a block comment */\r\n",
};

std::string GeneratedScenery() {
  std::string text = "// head\r\n";
  int i = 0;
  for (int round = 0; round < 2; ++round)
    for (const char* s : kStatements) {
      text += s;
      text += kBetween[i++ % std::size(kBetween)];
    }
  return text;
}

std::string Write(const SymPack& p) { return Written(p); }

bool IsStatement(const SymItem& c) {
  const uint8_t t = c.TypeId();
  return t != symtype::Remark && t != symtype::Error;
}

TEST(SymEdits, GeneratedSceneryRoundTripsAndKeepsEveryByteAroundAChangedStatement) {
  const std::string text = GeneratedScenery();
  SymBuffer whole(nullptr, text);
  whole.Load();
  int statements = 0;
  for (SymItem* c = whole.firstChild; c; c = c->Next()) {
    EXPECT_NE(c->TypeId(), symtype::Error) << c->Text();
    statements += IsStatement(*c);
  }
  ASSERT_EQ(statements, 2 * static_cast<int>(std::size(kStatements)));
  EXPECT_EQ(Write(whole), text);

  // Each statement in turn is rebuilt from its fields: nothing else may move.
  for (int n = 0; n < statements; ++n) {
    SymBuffer b(nullptr, text);
    b.Load();
    int k = 0;
    SymItem* changed = nullptr;
    for (SymItem* c = b.firstChild; c && !changed; c = c->Next())
      if (IsStatement(*c) && k++ == n) changed = c;
    ASSERT_NE(changed, nullptr);
    changed->MarkModified();
    EXPECT_EQ(Write(b), text) << "statement " << n << ": " << std::string(changed->SourceSpan());
  }
}

TEST(SymEdits, AChangedStatementKeepsTheSkippedTextAfterIt) {
  const std::string text =
      "sky a endsky\r\nnode -1 0 t1 strange 0 0 0 endstrange\r\nfoo bar\r\ntime 1 2 3 endtime\r\n";
  SymBuffer b(nullptr, text);
  b.Load();
  auto* sky = dynamic_cast<SymSky*>(b.firstChild);
  ASSERT_NE(sky, nullptr);
  sky->model = "overcast";
  sky->MarkModified();
  EXPECT_EQ(
      Write(b),
      "sky overcast endsky\r\nnode -1 0 t1 strange 0 0 0 endstrange\r\nfoo bar\r\ntime 1 2 3 endtime\r\n");
  // Other line breaks set by a tool replace the blanks, not the words.
  sky->SetState(2);
  EXPECT_EQ(Write(b),
            "sky overcast endsky\r\n\r\nnode -1 0 t1 strange 0 0 0 endstrange\r\nfoo bar\r\n"
            "time 1 2 3 endtime\r\n");
}

// A statement that reads its words but whose check refuses them ("testchecked bad ...").
class TestChecked : public SymItem {
 public:
  explicit TestChecked(SymPack* owner) : SymItem(owner) {}
  std::string word;
  uint8_t Check() override { return word == "bad" ? 'K' : 0; }
  char ParamSchema(int& index, SymField& f, int&) override {
    switch (index) {
      case 0:
        f.Word("testchecked");
        return '@';
      case 1:
        f.Set(word);
        return 'S';
      case 2:
        f.Word("endtestchecked");
        return '=';
      default:
        return '^';
    }
  }
};
const SymStatementRegistrar kTestChecked("testchecked", CreateStatement<TestChecked>);

// A statement that reads nothing and is refused: the loop must still move on.
class TestRefusedEmpty : public SymItem {
 public:
  explicit TestRefusedEmpty(SymPack* owner) : SymItem(owner) {}
  int Parse(SymBuffer* b, SymPos& pos, bool) override {
    SetSource(b);
    SetSpanBegin(b->TokenStart());
    pos = SpanBegin();
    return 0;
  }
  uint8_t Check() override { return 'K'; }
};
const SymStatementRegistrar kTestRefusedEmpty("testrefusedempty", CreateStatement<TestRefusedEmpty>);

TEST(SymEdits, AStatementRefusedByItsCheckIsAnErrorItemOfItsOwn) {
  struct Row {
    const char* text;
    std::vector<uint8_t> types;
  };
  const Row rows[] = {
      {"testchecked bad endtestchecked sky a endsky\r\ntime 1 2 3 endtime\r\n",
       {symtype::Error, symtype::Sky, symtype::Time}},
      {"testchecked bad endtestchecked\r\ntestchecked bad endtestchecked\r\nsky a endsky\r\n",
       {symtype::Error, symtype::Error, symtype::Sky}},
      {"testchecked good endtestchecked\r\nsky a endsky\r\n", {symtype::Item, symtype::Sky}},
      {"testrefusedempty sky a endsky\r\n", {symtype::Error, symtype::Sky}},
  };
  for (const Row& r : rows) {
    SymBuffer b(nullptr, r.text);
    b.Load();
    std::vector<uint8_t> types;
    for (SymItem* c = b.firstChild; c; c = c->Next()) types.push_back(c->TypeId());
    EXPECT_EQ(types, r.types) << r.text;
    if (auto* e = dynamic_cast<SymError*>(b.firstChild); e && e->Comment() != "testrefusedempty") {
      EXPECT_EQ(e->code, 'K');
      EXPECT_EQ(e->Text(), "testchecked bad endtestchecked");
    }
    EXPECT_EQ(Write(b), r.text);
  }
}

// An include read with fewer entries than its text names: the missing ones read as empty values
// and the statements still close at their own closing words.
TEST(SymEdits, APlaceholderWithoutAnEntryIsAnEmptyValue) {
  const std::string_view entries[] = {"scenery\\x.inc", "E"};
  SymIncFile f(nullptr, "scenery\\x.inc", true);
  f.SetText(
      "event (p1)_m multiple 0 none (p2)_a (p3)_b endevent\r\n"
      "description (p3) text enddescription\r\n"
      "event u updatevalues 0 mc (p2) (p3) 1 endevent\r\n"
      "sky a endsky\r\n");
  f.SetParameters(entries, 2);
  f.SymBuffer::Load(true);
  std::vector<SymItem*> items;
  for (SymItem* c = f.firstChild; c; c = c->Next()) items.push_back(c);
  ASSERT_EQ(items.size(), 4u);
  auto* m = dynamic_cast<SymMultiple*>(items[0]);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->EventName(), "E_m");
  EXPECT_EQ(m->NameList(), (std::vector<std::string>{"", ""}));
  auto* d = dynamic_cast<SymDescription*>(items[1]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->words, (std::vector<std::string>{"", "text"}));
  auto* u = dynamic_cast<SymUpdateValues*>(items[2]);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->value.text, "0");
  EXPECT_EQ(u->value.first, 0);
  EXPECT_EQ(u->value.second, 1);
  EXPECT_EQ(items[3]->TypeId(), symtype::Sky);
}

TEST(SymEdits, OptionalValuesSetInMemoryAreWritten) {
  auto atmo = symtest::ParseFirst("atmo 1 1 1 10 20 0 0 0 endatmo");
  auto* a = dynamic_cast<SymAtmo*>(atmo.item);
  ASSERT_NE(a, nullptr);
  a->MarkModified();
  EXPECT_EQ(symtest::Written(*a), "atmo 1 1 1 10 20 0 0 0 endatmo\r\n");  // never read, never set
  a->lastValue = 0.3;
  EXPECT_EQ(symtest::Written(*a), "atmo 1 1 1 10 20 0 0 0 0.3 endatmo\r\n");

  auto update = symtest::ParseFirst("event e updatevalues 0 mc a 1 2 endevent");
  auto* u = dynamic_cast<SymUpdateValues*>(update.item);
  ASSERT_NE(u, nullptr);
  u->MarkModified();
  EXPECT_EQ(symtest::Written(*u), "event e updatevalues 0 mc a 1 2 endevent\r\n");
  u->EditConditionValue().text = "x";
  u->EditConditionValue().unset = SymMemory::SecondUnset;
  EXPECT_EQ(symtest::Written(*u), "event e updatevalues 0 mc a 1 2 condition memcompare x 0 * endevent\r\n");
}

}  // namespace
