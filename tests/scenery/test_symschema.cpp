#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "StatementTestSupport.h"
#include "scenery/Symevent.h"
#include "scenery/Symfile.h"
#include "scenery/Symnode.h"
#include "scenery/Symregistry.h"
#include "scenery/Symschema.h"
#include "scenery/Symstatements.h"

namespace {

using symtest::ParseFirst;
using symtest::Written;

// A statement whose schema a test spells out: entries of (code, binding) in order.
class Probe : public SymItem {
 public:
  struct Entry {
    char code;
    void* value = nullptr;
    std::string_view literal = {};
  };
  Probe() : SymItem(nullptr) {}
  std::vector<Entry> schema;
  char ParamSchema(int& index, SymField& f, int&) override {
    if (index < 0 || index >= static_cast<int>(schema.size())) return '^';
    const Entry& e = schema[static_cast<size_t>(index)];
    f.value = e.value;
    f.literal = e.literal;
    return e.code;
  }
};

// Reads `text` (after its first word) with a probe's schema.
struct ProbeRead {
  ProbeRead(std::string_view text, std::vector<Probe::Entry> entries, bool inComment = false)
      : buffer(nullptr, text) {
    probe.schema = std::move(entries);
    buffer.StartReading();
    pos = buffer.TextBegin();
    std::string keyword;
    buffer.NextToken(pos, keyword);
    code = probe.Parse(&buffer, pos, inComment);
  }
  SymBuffer buffer;
  Probe probe;
  SymPos pos;
  int code;
};

TEST(SymSchema, SkyReadsAndWrites) {
  auto r = ParseFirst("sky cloudy endsky");
  ASSERT_EQ(r.code, 0);
  auto* sky = static_cast<SymSky*>(r.item);
  EXPECT_EQ(sky->model, "cloudy");
  EXPECT_TRUE(sky->IsActive());
  EXPECT_EQ(sky->line, 1);
  EXPECT_EQ(sky->SpanBegin(), r.buffer->TextBegin());
  sky->MarkModified();
  EXPECT_EQ(Written(*sky), "sky cloudy endsky\r\n");
  EXPECT_EQ(sky->ToText(), "sky cloudy endsky\r\n\r\n");
  sky->SetActive(false);
  EXPECT_EQ(Written(*sky), "//sky cloudy endsky\r\n");
}

TEST(SymSchema, UnchangedStatementsAreTheirSourceBytes) {
  const std::string text = "sky cloudy  endsky // here\r\n\r\n   time 1 2 3 endtime";
  auto r = ParseFirst(text);
  ASSERT_EQ(r.code, 0);
  const std::string span = text.substr(0, text.find("time"));
  EXPECT_EQ(Written(*r.item), span);
  EXPECT_EQ(r.item->ToText(), span + "\r\n\r\n");  // the span does not end in a line break
  EXPECT_EQ(r.item->Trailing(), "// here");
  EXPECT_EQ(r.item->LineBreaks(), 2);

  auto bare = ParseFirst("sky a endsky\nx");
  EXPECT_EQ(Written(*bare.item), "sky a endsky\n");  // bare line feeds stay as they were
  EXPECT_EQ(bare.item->ToText(), "sky a endsky\n\r\n\r\n");

  SymSky loose(nullptr);  // built in memory, never read: no span
  EXPECT_EQ(Written(loose), "");
  EXPECT_EQ(loose.ToText(), "");
}

// A statement's end read at once (a plain text, an include file) gives what its steps one by one
// give: the trailing comment, read end, line breaks and the next word's start, and the next word
// as read after it, with the line then counted (an include file's placeholder and its highest
// number too).
TEST(SymSchema, StatementEndsReadAsTheirSteps) {
  const char* texts[] = {"end",         "end\r\n",     "end\r\n\r\nx",  "end // c\r\nx", "end\t;//c\nx",
                         "end /x\n",    "end\t/",      "end\t//",       "end \n(p1) y",  "end\n\n(p2)x\ny",
                         "end ;;",      "end   ",      "end\n(p1)\nz", "end (p3)",     "end\r\n(p9) q"};
  const std::string_view params[] = {"inc", "one", "two"};
  for (bool include : {false, true}) {
    for (const char* text : texts) {
      SCOPED_TRACE(testing::Message() << (include ? "include file: " : "plain: ") << text);
      auto make = [&]() -> std::unique_ptr<SymBuffer> {
        if (!include) {
          auto b = std::make_unique<SymBuffer>(nullptr, text);
          b->StartReading();
          return b;
        }
        auto f = std::make_unique<SymIncFile>(nullptr, "a.inc", true);
        f->SetText(text);
        f->StartReading();
        f->SetParameters(params, 3);
        return f;
      };
      auto atOnce = make(), bySteps = make();
      SymRemark a(atOnce.get()), b(bySteps.get());
      a.SetSource(atOnce.get());
      b.SetSource(bySteps.get());
      SymPos pa = atOnce->TextBegin(), pb = bySteps->TextBegin();
      std::string word;
      atOnce->NextToken(pa, word);
      bySteps->NextToken(pb, word);
      ASSERT_EQ(word, "end");
      EXPECT_EQ(SchemaReadEnd(a, *atOnce, pa), 0);
      bySteps->TakeTrailing(pb, b);
      b.SetReadEndIn(*bySteps, pb);
      b.SetLineBreaks(bySteps->SkipToken(pb));
      const auto at = [](SymPos p, const SymBuffer& buffer) { return p ? p - buffer.TextBegin() : -1; };
      EXPECT_EQ(at(pa, *atOnce), at(pb, *bySteps));
      EXPECT_EQ(at(atOnce->TokenStart(), *atOnce), at(bySteps->TokenStart(), *bySteps));
      // (An include file's steps read the next word ahead, and with it the line end after it: the
      // lines are compared once the next word is read, as the statement loop reads it next.)
      if (!include) {
        EXPECT_EQ(atOnce->line, bySteps->line);
      }
      EXPECT_EQ(a.Trailing(), b.Trailing());
      EXPECT_EQ(a.LineBreaks(), b.LineBreaks());
      EXPECT_EQ(at(a.ReadEnd(), *atOnce), at(b.ReadEnd(), *bySteps));
      std::string na, nb;
      EXPECT_EQ(atOnce->NextToken(pa, na), bySteps->NextToken(pb, nb));
      EXPECT_EQ(na, nb);
      EXPECT_EQ(atOnce->line, bySteps->line);
      EXPECT_EQ(at(pa, *atOnce), at(pb, *bySteps));
      if (include) {
        EXPECT_EQ(static_cast<SymIncFile&>(*atOnce).HighestParameter(),
                  static_cast<SymIncFile&>(*bySteps).HighestParameter());
      }
    }
  }
}

TEST(SymSchema, FailuresReturnTheEntryCode) {
  EXPECT_EQ(ParseFirst("sky cloudy endtime").code, '=');
  EXPECT_EQ(ParseFirst("sky").code, 'S');
  std::string model;
  ProbeRead noEnd("kw a", {{'@'}, {'S', &model}});
  EXPECT_EQ(noEnd.code, '^');
  EXPECT_EQ(model, "a");
  SymBuffer* none = nullptr;
  SymSky sky(nullptr);
  SymPos pos = nullptr;
  EXPECT_EQ(sky.Parse(none, pos, false), 1);
}

TEST(SymSchema, OptionalClosingWord) {
  double a = 0, b = 0;
  const std::vector<Probe::Entry> schema = {
      {'@'}, {'D', &a}, {'?', nullptr, "endatmo"}, {'P', &b}, {'=', nullptr, "endatmo"}};
  ProbeRead shortForm("atmo 1 endatmo // c\r\nnext", schema);
  EXPECT_EQ(shortForm.code, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(shortForm.probe.Trailing(), "// c");
  a = b = 0;
  ProbeRead longForm("atmo 1 0.5 endatmo", schema);
  EXPECT_EQ(longForm.code, 0);
  EXPECT_EQ(b, 0.5);
}

TEST(SymSchema, NumberPatternsDifferBetweenTextAndFile) {
  double d = 1.23456, p = 1.23456789;
  int32_t i = -7;
  int16_t w = -3;
  uint8_t by = 200;
  Probe probe;
  probe.schema = {{'@', nullptr, "kw"}, {'D', &d}, {'P', &p}, {'I', &i}, {'W', &w}, {'B', &by},
                  {'=', nullptr, "end"}};
  probe.flags |= symflag::Modified | symflag::Active;
  EXPECT_EQ(Written(probe), "kw 1.235 1.234568 -7 -3 200 end\r\n");
  EXPECT_EQ(probe.ToText(), "kw 1.23456 1.2345679 -7 -3 200 end\r\n\r\n");
}

TEST(SymSchema, TrailingCommentSurvivesARebuild) {
  double v = 0;
  ProbeRead r("track 5 endtrack // check\r\n\r\nnode",
              {{'@', nullptr, "track"}, {'D', &v}, {'=', nullptr, "endtrack"}});
  ASSERT_EQ(r.code, 0);
  r.probe.SetState(r.probe.LineBreaks());
  v = 6;
  EXPECT_EQ(Written(r.probe), "track 6 endtrack // check\r\n\r\n");

  uint8_t none = 0;
  ProbeRead semi("x 1 // tail\nnext", {{'@', nullptr, "x"}, {'B', &none}, {';'}});
  ASSERT_EQ(semi.code, 0);
  semi.probe.MarkModified();
  EXPECT_EQ(Written(semi.probe), "x 1 // tail\r\n");
  EXPECT_EQ(semi.probe.ToText(), "x 1\r\n\r\n");

  // Whatever separators stood before the comment, the rebuilt text reads back with the same
  // comment (a blank and a tab are kept; a control byte becomes a blank once).
  const char* const spaced[] = {"track 5 endtrack  \t// a\r\n", "track 5 endtrack\t// a\r\n",
                                "track 5 endtrack\x0c\x01// a\r\n"};
  for (const char* text : spaced) {
    ProbeRead first(text, {{'@', nullptr, "track"}, {'D', &v}, {'=', nullptr, "endtrack"}});
    ASSERT_EQ(first.code, 0) << text;
    first.probe.MarkModified();
    const std::string once = Written(first.probe);
    ProbeRead second(once, {{'@', nullptr, "track"}, {'D', &v}, {'=', nullptr, "endtrack"}});
    ASSERT_EQ(second.code, 0) << text;
    second.probe.MarkModified();
    EXPECT_EQ(Written(second.probe), once) << text;
  }
  ProbeRead kept("track 5 endtrack  \t// a\r\n",
                 {{'@', nullptr, "track"}, {'D', &v}, {'=', nullptr, "endtrack"}});
  kept.probe.MarkModified();
  EXPECT_EQ(Written(kept.probe), "track 5 endtrack  \t// a\r\n");
}

TEST(SymSchema, WordCodes) {
  uint8_t kind = 9, occupancy = 9;
  ProbeRead r("t Canyon bogus headdriver",
              {{'@', nullptr, "t"}, {'Y', &kind}, {'Y', &kind}, {'O', &occupancy}, {';'}});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(occupancy, 2);
  EXPECT_EQ(kind, 0);  // a kind not in the list reads as 0 ...
  r.probe.MarkModified();
  EXPECT_EQ(Written(r.probe), "t ERROR ERROR headdriver\r\n");  // ... and is written "ERROR"
  ProbeRead bad("t nobodyx", {{'@'}, {'O', &occupancy}, {';'}});
  EXPECT_EQ(bad.code, 'O');
}

TEST(SymSchema, MemoryCellValues) {
  struct Case {
    const char* text;
    int code;
    const char* written;
  };
  const Case cases[] = {
      {"m * 1 * end", 0, "m * 1 * end"},
      {"m txt 1.5 -2e3 end", 0, "m txt 1.5 -2000 end"},
      {"m (p1) (p2) 3 end", 0, "m 0 0 3 end"},  // unexpanded include parameters count as 0
      {"m a b c end", 'M', ""},                 // a bad number fails this statement only
      {"m a 1", 'M', ""},
  };
  for (const Case& c : cases) {
    SymMemory m;
    ProbeRead r(c.text, {{'@', nullptr, "m"}, {'M', &m}, {'=', nullptr, "end"}});
    EXPECT_EQ(r.code, c.code) << c.text;
    if (c.code) continue;
    r.probe.MarkModified();
    r.probe.SetActive(true);
    EXPECT_EQ(Written(r.probe), std::string(c.written) + "\r\n") << c.text;
    EXPECT_EQ(r.probe.ToText(), "m end\r\n\r\n");  // the display text leaves the value out
  }
  SymMemory m;
  m.unset = SymMemory::TextUnset | SymMemory::SecondUnset;
  m.first = 0.1;
  EXPECT_EQ(m.ToText(), "* 0.1 *");
}

TEST(SymSchema, PointListsGrowWithTheText) {
  std::string text = "line";
  for (int i = 0; i < 450; ++i) text += " " + std::to_string(i) + " 0 " + std::to_string(-i);
  text += " endline";
  int32_t count = 0;
  std::vector<SymPoint> points;
  ProbeRead r(text, {{'@'}, {'U', &count}, {'V', &points}, {'=', nullptr, "endline"}});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(count, 450);
  ASSERT_EQ(points.size(), 450u);
  EXPECT_EQ(points[449], SymPoint(449, 0, -449));

  // A text that ends before a word beginning with "end": the list stops at the end of the text.
  int32_t count2 = -1;
  std::vector<SymPoint> points2;
  ProbeRead cut("line 1 2 3 4 5", {{'@'}, {'U', &count2}, {'V', &points2}, {'=', nullptr, "endline"}});
  EXPECT_EQ(cut.code, '=');
  EXPECT_EQ(count2, 2);  // the second point stays with what its reader stored
  ASSERT_EQ(points2.size(), 2u);
  EXPECT_EQ(points2[1], SymPoint(4, 5, 0));

  int32_t none = -1;
  std::vector<SymPoint> untouched = {SymPoint(1, 1, 1)};
  ProbeRead empty("line endline", {{'@'}, {'U', &none}, {'V', &untouched}, {'=', nullptr, "endline"}});
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(untouched.size(), 1u);  // no points: the field keeps what it had
}

TEST(SymSchema, TexturesAndSoundsThroughTheScenery) {
  // A texture file object as the loaded scenery would give it.
  struct FileItem : SymItem {
    explicit FileItem(std::string n) : SymItem(nullptr), name(std::move(n)) {}
    std::string Name() const override { return name; }
    std::string name;
  };
  static std::vector<std::string> asked;
  asked.clear();  // the test may run more than once in a process
  static FileItem rail("rail.bmp"), horn("horn.wav");
  SymSceneryHooks saved = SceneryHooks;
  SymScenery* savedScenery = CurrentScenery;
  int standIn = 0;
  CurrentScenery = reinterpret_cast<SymScenery*>(&standIn);
  SceneryHooks = SymSceneryHooks();
  SceneryHooks.findOrLoadFile = [](SymScenery&, SymItem*, int kind, bool, std::string_view name) -> SymItem* {
    asked.push_back(std::to_string(kind) + ":" + std::string(name));
    return kind == symtype::Texture ? static_cast<SymItem*>(&rail) : &horn;
  };
  SymTexture t;
  SymItem* sound = nullptr;
  ProbeRead r("x material ambient: 255 0 0 endmaterial rail horn.wav",
              {{'@', nullptr, "x"}, {'X', &t}, {'%', &sound}, {';'}});
  CurrentScenery = savedScenery;
  SceneryHooks = saved;
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(asked, (std::vector<std::string>{"34:textures\\rail", "37:sounds\\horn.wav"}));
  EXPECT_EQ(t.file, &rail);
  EXPECT_EQ(sound, &horn);
  r.probe.MarkModified();
  EXPECT_EQ(Written(r.probe), "x material ambient: 255 0 0 endmaterial rail horn.wav\r\n");
  EXPECT_EQ(r.probe.ToText(), "x rail\r\n\r\n");
}

TEST(SymSchema, ColoursAndPointsAreWrittenAsPointText) {
  uint32_t reals = 255 + 128 * 256, bytes = 1 + 2 * 256 + 3 * 65536;
  SymPoint p(1.5, 0, -2.25);
  SymVertices v;  // vertex 0 of the list
  v.push_back(SymVertex{1, 2, 3, 0, 1, 0, 0.5, 0.25});
  SymDynSetting g;
  g.Parse("3.abc");
  Probe probe;
  probe.schema = {{'@', nullptr, "kw"}, {'1', &reals}, {'2', &bytes}, {'3', &p}, {'8', &v}, {'G', &g}, {';'}};
  probe.flags |= symflag::Modified | symflag::Active;
  EXPECT_EQ(Written(probe), "kw 1 0.502 0 1 2 3 1.5 0 -2.25 1 2 3 0 1 0 0.5 0.25 3.abc\r\n");
}

TEST(SymSchema, AWalkThatLoopsStops) {
  // A schema that jumps back forever without reading must not hang the reader or the writer.
  struct Looper : SymItem {
    Looper() : SymItem(nullptr) {}
    char ParamSchema(int& index, SymField&, int&) override {
      if (index == 0) return '@';
      index = 0;
      return '|';
    }
  };
  Looper looper;
  SymBuffer buffer(nullptr, std::string_view("x y"));
  buffer.StartReading();
  SymPos pos = buffer.TextBegin();
  EXPECT_NE(looper.Parse(&buffer, pos, false), 0);
  looper.MarkModified();
  looper.SetActive(true);
  EXPECT_EQ(Written(looper), "\r\n");
}

TEST(SymSchema, NumbersIgnoreTheLocale) {
  const char* comma = nullptr;
  for (const char* name : {"pl_PL.UTF-8", "pl_PL.utf8", "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_ALL, name)) {
      comma = name;
      break;
    }
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed";
  auto r = ParseFirst("light 0.5 -1.25 2e1 1 0.5 0 1 1 1 0 0 0 endlight");
  r.item->MarkModified();
  const std::string written = Written(*r.item);
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(written, "light 0.5 -1.25 20 1 0.502 0 1 1 1 0 0 0 endlight\r\n");
  EXPECT_EQ(ParseFirst("sky a endsky").code, 0);
}

TEST(SymSchema, TextureExtensions) {
  struct Case {
    const char* name;
    const char* stripped;
  };
  for (const Case& c : {Case{"rail.bmp", "rail"}, Case{"a\\rail.TGA", "a\\rail"}, Case{"x.Dds", "x"},
                        Case{"x.gif", "x.gif"}, Case{"tex", "tex"}, Case{".mat", ""}}) {
    EXPECT_EQ(StripTextureExt(c.name), c.stripped) << c.name;
  }
}

// A word read into a list of words lands at its place, the list growing with empty words up to
// it: as growing the list and then setting the word, also for long words and a word taken from
// the list itself.
TEST(SymEntries, PutGrowsTheListUpToTheWord) {
  const std::string longWord(300, 'x');
  const std::vector<std::string> start = {"sig.inc", longWord, "", "5"};
  for (size_t have = 0; have <= start.size(); ++have) {
    for (int slot = 0; slot < 6; ++slot) {
      for (const std::string& word : {std::string(), std::string("w"), longWord + "y"}) {
        const std::vector<std::string> words(start.begin(), start.begin() + static_cast<long>(have));
        SymEntries grown(words), put(words);
        grown.resize(slot + 1);
        grown.Set(slot, word);
        put.Put(slot, word);
        EXPECT_EQ(put.ToVector(), grown.ToVector()) << have << " " << slot;
      }
    }
  }
  SymEntries own(start);
  own.Put(0, own[1].substr(1));
  own.Put(5, own[0]);
  EXPECT_EQ(own.ToVector(),
            (std::vector<std::string>{longWord.substr(1), longWord, "", "5", "", longWord.substr(1)}));
}

}  // namespace

// Statement words stand inside the object up to 15 bytes and in a block of their own beyond:
// every length around that edge keeps its bytes, its ending zero, copies, moves and assignments
// from a part of itself.
TEST(SymString, WordsOfEveryLengthAroundTheInnerRoom) {
  for (size_t n : {0u, 1u, 14u, 15u, 16u, 17u, 40u}) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
    SymString s(text);
    EXPECT_EQ(s.size(), n);
    EXPECT_EQ(s, text);
    EXPECT_EQ(std::string(s.c_str()), text);
    SymString copy = s;
    SymString moved = std::move(copy);
    EXPECT_EQ(moved, text);
    EXPECT_TRUE(copy.empty());
    moved = moved.view().substr(n / 2);  // a part of itself
    EXPECT_EQ(moved, text.substr(n / 2));
    moved += "XYZ";
    EXPECT_EQ(moved, text.substr(n / 2) + "XYZ");
    EXPECT_EQ("<" + s + ">", "<" + text + ">");
  }
  SymString zero(std::string_view("a\0b", 3));  // a word with a zero byte in it keeps its length
  EXPECT_EQ(zero.size(), 3u);
}

// Words on both sides of the edge read and write back, also when the statement is rebuilt.
TEST(SymString, StatementWordsRoundTrip) {
  for (const char* text :
       {"node 500 0 a1 model 1 2 3 10 dom.t3d none endmodel",
        "node 500 0 a_name_of_twenty_b model 1 2 3 10 obiekty/dom_0123456789.t3d tekstura_dluga endmodel",
        "node -1 0 mc_cell_of_sixteen memcell 1 2 3 blok_wolny_i_dlugi 0 0 t_track_of_16_ch endmemcell",
        "event ev_of_exactly_15 updatevalues 0 target_of_16_chr Tm 40 0 endevent",
        "event ev1 multiple 0 none ev_a_long_event_name_1 ev2 endevent"}) {
    const std::string line = std::string(text) + "\r\n";
    auto parsed = ParseFirst(line);
    ASSERT_NE(parsed.item, nullptr) << text;
    EXPECT_EQ(parsed.code, 0) << text;
    EXPECT_EQ(Written(*parsed.item), line);
    parsed.item->MarkModified();
    EXPECT_EQ(Written(*parsed.item), line);
  }
}

namespace {

struct StraightRead {
  int code = -1;
  ptrdiff_t pos = -1, tokenStart = -1;
  std::string written;
};

// Reads the statement in `text` with its class's reader, or with the generic walk of its schema
// (for a model, with the words taken in afterwards as its reader takes them in).
StraightRead ReadStatement(const std::string& text, bool walk) {
  StraightRead r;
  SymBuffer b(nullptr, text);
  SymPos pos = nullptr;
  bool inComment = false;
  SymItem* item = symtest::MakeFirst(b, pos, inComment);
  if (!item) return r;
  auto* model = dynamic_cast<SymNodeModel*>(item);
  const auto binding = [&](int index) {
    SymField f;
    int aux = 0;
    item->ParamSchema(index, f, aux);
    return static_cast<std::string*>(f.value);
  };
  if (walk && model) *binding(3) = *binding(4) = "";
  r.code = walk ? SchemaRead(*item, &b, pos, false) : item->Parse(&b, pos, false);
  if (walk && model) model->SetLook(*binding(3), *binding(4));
  r.pos = pos - b.TextBegin();
  r.tokenStart = b.TokenStart() - b.TextBegin();
  item->MarkModified();
  r.written = Written(*item);
  return r;
}

}  // namespace

// The kinds a scenery has by the ten thousand read their fields straight rather than walking
// their schemas entry by entry: both ways give the same answer, stop at the same place and leave
// the same fields, for whole statements and for many damaged forms of them.
TEST(SymSchema, TheUsualStatementsReadStraightAsTheirSchemasDo) {
  const std::vector<std::string> statements = {
      "node 300 0 el1 eventlauncher -1875.92 1 3114.87 2 none 0 ev_a none condition mc1 * * * end",
      "node 300 0 el2 eventlauncher 1 2 3 2.5 k 10 ev_a ev_b end // note\r\n",
      "node 300 0 el3 eventlauncher 1 2 3 2.5 k 10 ev_a ev_b condition mc1 text 1.5 -2 end\r\n\r\n",
      "node -1 0 mc1 memcell 1522.19 1 -1356.18 blok_wolny 0 0 t1 endmemcell",
      "node -1 0 mc2 memcell 1 2 3 * 1e300 (p1 none endmemcell",
      "node 1000 0 m1 model 3536.08 236.181 150.92 141.021 obiekty/dom22.t3d none endmodel",
      "node 1000 0 m2 model 1 2 3 -0 a.t3d tex lights 0.5 1 0 endmodel",
      "event ev1 switch 0.5 zw1 1 endevent",
      "event ev2 visible 0 zw1 0 endevent",
      "event ev3 putvalues 2.5 none 1055.21 0 1532.73 ShuntAllow 0 0 endevent",
      "event ev4 updatevalues 0 mc1 Tm 40 0 endevent",
      "event ev5 addvalues 0 mc1 Tm 40 * condition memcompare * 1 2 endevent",
      "event ev6 lights 0 sem 1 0 2 3 0 1 1 1 2 2 2 3 3 3 0 0 1 1 endevent",
      "event ev7 lights 0 sem 1 2 other",
  };
  const std::vector<std::string> extra = {
      "end", "endevent", "endmodel", "endmemcell", "condition", "memcompare", "lights", "x",
      "*",   "-0",       "1e300",    "(p1",        "//",        "0",          "3",      "4"};
  const std::vector<std::string> texts = symtest::DamagedForms(statements, extra, 200);
  for (const std::string& text : texts) {
    const StraightRead straight = ReadStatement(text, false), walked = ReadStatement(text, true);
    EXPECT_EQ(straight.code, walked.code) << text;
    EXPECT_EQ(straight.pos, walked.pos) << text;
    EXPECT_EQ(straight.tokenStart, walked.tokenStart) << text;
    EXPECT_EQ(straight.written, walked.written) << text;
  }
  for (const std::string& text : statements) EXPECT_EQ(ReadStatement(text, false).code, 0) << text;
}

namespace {
constexpr SymWordList kKindWords(symwords::TrackKinds);
constexpr SymWordList kDigitWords(";endevent;0;1;2;3;");
constexpr SymWordList kGapWords(";endtri;;end;");
constexpr SymWordList kUnopenedWords("a;b;c;");
constexpr SymWordList kLetterWords(";x;\xB3\xF3\x64\xBF;");  // "łódż": its bytes are never compared here
}  // namespace

// A word of a list read by its bytes answers as SymBuffer::ReadEnum does: the word number, where the
// reading stops, the token start, the line counted, and the read after it, through the plain
// tokeniser and the include files' (whose parameters may be empty or a whole word), for tokens
// written as the list has them and for every other form that ReadEnum takes up itself.
TEST(SymSchema, ListWordsReadAsReadEnumReadsThem) {
  const std::vector<std::string> texts = {"normal",
                                          "switch x",
                                          "Switch",
                                          "SWITCH",
                                          "sw",
                                          "normalx",
                                          "mountain",
                                          "mountains\r\n",
                                          "covered;",
                                          " \r\n\r\n  turn\r\nx",
                                          "// c\nturn",
                                          "// c\r\n// d\r\n  flat y",
                                          "//",
                                          "//c",
                                          "",
                                          " ",
                                          "\r\n",
                                          "0",
                                          "3",
                                          "4",
                                          "00",
                                          "endevent",
                                          "ENDEVENT",
                                          "endevent;x",
                                          ";;0 1",
                                          "0//c\n1",
                                          "1/*c*/ 2",
                                          "\t\n2\n",
                                          "end",
                                          "endtri",
                                          "endtr",
                                          "a",
                                          "b",
                                          "c",
                                          "\xA3\xD3\x44\xAF",
                                          "\xB3\xF3\x64\xBF",
                                          std::string("x\0y", 3),
                                          "(p1)",
                                          "(p2) 0",
                                          "(p3)",
                                          "(p1)x",
                                          "0(p2)",
                                          "tunnel                                   x",
                                          "bridge\n                                       "};
  const SymWordList* lists[] = {&kKindWords, &kDigitWords, &kGapWords, &kUnopenedWords, &kLetterWords};
  const std::string_view params[] = {"endevent", "", "Normal"};
  int fast = 0;
  for (const std::string& text : texts) {
    for (const SymWordList* words : lists) {
      for (bool include : {false, true}) {
        auto make = [&](std::unique_ptr<SymBuffer>& b) {
          if (include) {
            auto f = std::make_unique<SymIncFile>(nullptr, "x.inc", true);
            f->SetText(text);
            f->StartReading();
            f->SetParameters(params, 3);
            b = std::move(f);
          } else {
            b = std::make_unique<SymBuffer>(nullptr, text);
            b->StartReading();
          }
        };
        std::unique_ptr<SymBuffer> byBytes, byEnum;
        make(byBytes);
        make(byEnum);
        SymPos a = byBytes->TextBegin(), b = byEnum->TextBegin();
        const int word = ReadListWord(*byBytes, a, *words);
        EXPECT_EQ(word, byEnum->ReadEnum(b, words->List())) << text << " in " << words->List();
        EXPECT_EQ(a - byBytes->TextBegin(), b - byEnum->TextBegin()) << text << " in " << words->List();
        EXPECT_EQ(byBytes->TokenStart() - byBytes->TextBegin(), byEnum->TokenStart() - byEnum->TextBegin())
            << text << " in " << words->List();
        EXPECT_EQ(byBytes->line, byEnum->line) << text << " in " << words->List();
        std::string next1, next2;
        EXPECT_EQ(byBytes->NextToken(a, next1), byEnum->NextToken(b, next2)) << text;
        EXPECT_EQ(next1, next2) << text;
        EXPECT_EQ(byBytes->line, byEnum->line) << text;
        fast += word != 0;
      }
    }
  }
  EXPECT_GT(fast, 40);
  // The kept words are those written in the list's own lower case, by their numbers.
  EXPECT_EQ(kKindWords.Exact("normal", false), 1);
  EXPECT_EQ(kKindWords.Exact("mountain", false), 16);
  EXPECT_EQ(kKindWords.Exact("Normal", false), 0);
  EXPECT_EQ(kGapWords.Exact("end", false), 3);
  EXPECT_EQ(kUnopenedWords.Exact("a", false), 0);
  EXPECT_EQ(kUnopenedWords.Exact("c", false), 2);
  EXPECT_EQ(kLetterWords.Exact("\xB3\xF3\x64\xBF", false), 0);
}
