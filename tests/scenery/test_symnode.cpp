// Nodes of the simple kinds: read, written back as read, rebuilt in the grammar they were read
// with, moved and turned; damaged nodes become error items.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "StatementTestSupport.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symnode.h"
#include "scenery/Symparser.h"
#include "scenery/Symtriangles.h"

namespace {

using symtest::As;

// Each kind in the form its writer gives it: unchanged it writes its bytes, rebuilt the same text.
TEST(SymNodeTest, EveryKindRoundTripsAndRebuildsAsRead) {
  const char* const texts[] = {
      "node 300 0 s1 sound 1 2 3 none endsound",
      "node -1 0 mc1 memcell 1 2 3 * 5 * track1 endmemcell",
      "node 300 0 el1 eventlauncher 1 2 3 1.5 none 0 ev1 none end",
      "node 300 0 el2 eventlauncher 1 2 3 1.5 k 2 ev1 ev2 condition mc1 * 1 * end",
      "node -1 0 ps1 tractionpowersource 1 2 3 3000 1 0.5 400 0.2 10 20 end",
      "node -1 0 ps2 tractionpowersource 1 2 3 3000 1 0.5 400 0.2 10 20 norecuperation end",
      "node -1 0 ps3 tractionpowersource 1 2 3 3000 1 0.5 400 0.2 10 20 section end",
      "node 500 0 a1 model 1 2 3 90 dom.t3d none endmodel",
      "node 500 0 a2 model 1 2 3 90 sem.t3d none lights 1 0 1 endmodel",
      "node -1 0 l1 lines 255 0 0 2 0 0 0 1 0 0 1 0 1 endline",
      "node -1 0 l2 line_strip 0 255 0 1 0 0 0 5 0 5 endline",
      "node -1 0 l3 line_loop 0 0 255 1 0 0 0 5 0 5 5 0 0 endline",
  };
  for (const char* t : texts) {
    auto p = symtest::ParseFirst(t);
    ASSERT_NE(p.item, nullptr) << t;
    EXPECT_EQ(p.code, 0) << t;
    EXPECT_EQ(symtest::Written(*p.item), t);
    p.item->MarkModified();
    EXPECT_EQ(symtest::Written(*p.item), std::string(t) + "\r\n");
  }
}

// A node's name reads back the same wherever it is kept: as its place in the text it was read
// from, inside the object (up to 7 bytes), or in a block of its own; a renamed node is rebuilt
// with the new name, which may be a view into the old one.
TEST(SymNodeTest, NamesReadBackWhereverKept) {
  const std::string longName(70000, 'n');
  const char* const names[] = {"", "a", "m1234567", "mc1234567", "\xb3\xf3" "d\xbf", "seven_7", "eight_88"};
  for (const std::string& read : {std::string("mc1"), std::string("a_name_longer_than_the_inner_room"), longName}) {
    const std::string text = "node -1 0 " + read + " memcell 1 2 3 * 5 * track1 endmemcell";
    auto p = symtest::ParseFirst(text);
    ASSERT_EQ(p.code, 0) << read.size();
    auto* n = As<SymMemCell>(p.item);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->NodeName(), read);
    EXPECT_EQ(n->Name(), read);
    EXPECT_EQ(symtest::Written(*n), text);
    for (const char* name : names) {
      n->Rename(name);
      EXPECT_EQ(n->NodeName(), name) << read.size();
      EXPECT_EQ(symtest::Written(*n), "node -1 0 " + std::string(name) + " memcell 1 2 3 * 5 * track1 endmemcell\r\n");
      if (*name == 0) continue;
      n->Rename(n->NodeName().substr(1));  // a view into the name it replaces
      EXPECT_EQ(n->NodeName(), name + 1);
    }
  }
}

// A launcher's words read as given; a condition cell a tool sets is written with the value.
TEST(SymNodeTest, LauncherWordsReadAndSet) {
  auto p = symtest::ParseFirst("node 300 0 el1 eventlauncher 1 2 3 1.5 none 0 ev1 none end");
  auto* l = As<SymEventLauncher>(p.item);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Key(), "none");
  EXPECT_EQ(l->FirstEvent(), "ev1");
  EXPECT_EQ(l->SecondEvent(), "none");
  EXPECT_EQ(l->ConditionCell(), "");
  l->SetKey("k");
  l->SetSecondEvent("ev2");
  l->SetConditionCell("mc1");
  l->EditConditionValue().text = "wolny";
  l->MarkModified();
  EXPECT_EQ(symtest::Written(*l), "node 300 0 el1 eventlauncher 1 2 3 1.5 k 0 ev1 ev2 condition mc1 wolny 0 0 end\r\n");
}

// The condition's value reads and rebuilds the same whether the launcher only marks it (none, or
// every part unset) or keeps it whole; a value changed by a tool is written, and one set back to
// every part unset again.
TEST(SymNodeTest, LauncherConditionValueKeptAsRead) {
  struct Row {
    const char* value;  // as read after the cell
    const char* text;   // SymMemory::ToText, as a rebuilt launcher writes it
  };
  const Row rows[] = {{"* * *", "* * *"}, {"wolny 1 *", "wolny 1 *"}, {"x -0 0", "x 0 0"}, {"x 0 0", "x 0 0"}};
  for (const Row& r : rows) {
    const std::string text =
        std::string("node 300 0 el1 eventlauncher 1 2 3 1.5 k 2 ev1 ev2 condition mc ") + r.value + " end";
    auto p = symtest::ParseFirst(text);
    ASSERT_EQ(p.code, 0) << text;
    auto* l = As<SymEventLauncher>(p.item);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ConditionValue().ToText(), r.text);
    EXPECT_EQ(std::signbit(l->ConditionValue().first.Value()), r.value[2] == '-') << text;
    l->MarkModified();
    const std::string head = "node 300 0 el1 eventlauncher 1 2 3 1.5 k 2 ev1 ev2 condition mc ";
    EXPECT_EQ(symtest::Written(*l), head + r.text + " end\r\n");
    l->EditConditionValue().first = 2;
    l->EditConditionValue().unset &= ~SymMemory::FirstUnset;
    EXPECT_EQ(symtest::Written(*l).find(std::string("condition mc ") + r.text), std::string::npos) << text;
    EXPECT_EQ(l->ConditionValue().first, 2);
  }
  auto p = symtest::ParseFirst("node 300 0 el1 eventlauncher 1 2 3 1.5 k 2 ev1 ev2 end");
  auto* l = As<SymEventLauncher>(p.item);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->ConditionValue(), SymMemory{});
}

// Words read as they stand in the text, long or short, with and without a condition: answered,
// rebuilt, and kept when one of them is changed.
TEST(SymNodeTest, LauncherWordsAsReadThenChanged) {
  struct Row {
    const char* text;
    const char* words[4];
  };
  const Row rows[] = {
      {"node 300 0 el1 eventlauncher 1 2 3 1.5 none 0 a_long_event_name_1 none end",
       {"none", "a_long_event_name_1", "none", ""}},
      {"node 300 0 el2 eventlauncher 1 2 3 1.5 k 2 ev1 ev2 condition a_long_cell_name * 1 * end",
       {"k", "ev1", "ev2", "a_long_cell_name"}},
      {"node 300 0 el3 eventlauncher 1 2 3 1.5 k\r\n 2 ev1\t;ev2 condition mc 0 0 0 end", {"k", "ev1", "ev2", "mc"}},
  };
  for (const Row& r : rows) {
    auto p = symtest::ParseFirst(r.text);
    ASSERT_EQ(p.code, 0) << r.text;
    auto* l = As<SymEventLauncher>(p.item);
    const std::string_view words[4] = {l->Key(), l->FirstEvent(), l->SecondEvent(), l->ConditionCell()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], r.words[i]) << r.text << ' ' << i;
    l->MarkModified();
    const std::string rebuilt = symtest::Written(*l);
    l->SetFirstEvent("x");
    EXPECT_EQ(l->Key(), r.words[0]) << r.text;
    EXPECT_EQ(l->FirstEvent(), "x") << r.text;
    EXPECT_EQ(l->SecondEvent(), r.words[2]) << r.text;
    EXPECT_EQ(l->ConditionCell(), r.words[3]) << r.text;
    l->SetFirstEvent(r.words[1]);
    EXPECT_EQ(symtest::Written(*l), rebuilt) << r.text;
  }
}

TEST(SymNodeTest, FieldsOfTheKinds) {
  auto mc = symtest::ParseFirst("node -1 0 mc1 memcell 1 2 3 * 5 * track1 endmemcell");
  auto* m = As<SymMemCell>(mc.item);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->value.unset, SymMemory::TextUnset | SymMemory::SecondUnset);
  EXPECT_EQ(m->value.first, 5);
  EXPECT_EQ(m->trackName, "track1");

  auto terrain = symtest::ParseFirst("node 499.6 0 t1 terrain 1 2 3 0 teren.t3d none endmodel");
  auto* t = As<SymNodeModel>(terrain.item);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->TypeId(), symtype::Model);
  t->MarkModified();
  EXPECT_EQ(symtest::Written(*t), "node 500 0 t1 model 1 2 3 0 teren.t3d none endmodel\r\n");

  // Twelve lights: all read and written back (the original kept eight).
  std::string many = "node 500 0 a model 0 0 0 0 x.t3d none lights";
  for (int i = 0; i < 12; ++i) many += i % 2 ? " 1" : " 0.5";
  many += " endmodel";
  auto lit = symtest::ParseFirst(many);
  ASSERT_EQ(As<SymNodeModel>(lit.item)->Lights().size(), 12u);
  lit.item->MarkModified();
  EXPECT_EQ(symtest::Written(*lit.item), many + "\r\n");

  // A thousand line points.
  std::string line = "node -1 0 l lines 1 2 3 1";
  for (int i = 0; i < 1000; ++i) line += " " + std::to_string(i) + " 0 " + std::to_string(-i);
  line += " endline";
  auto lines = symtest::ParseFirst(line);
  ASSERT_EQ(As<SymLines>(lines.item)->points.size(), 1000u);
  lines.item->MarkModified();
  EXPECT_TRUE(symtest::Written(*lines.item) == line + "\r\n");

  SymPoint at;
  As<SymNode>(mc.item)->Position(at);
  EXPECT_EQ(at, SymPoint(1, 2, 3));
}

TEST(SymNodeTest, MovingAndTurning) {
  auto model = symtest::ParseFirst("node 500 0 a1 model 1 2 3 10 dom.t3d none endmodel");
  auto* m = As<SymNodeModel>(model.item);
  m->Transform(SymTransform(1, 0, 0, 0, 30, 1));
  EXPECT_EQ(m->angle, 340);
  EXPECT_EQ(m->position, SymPoint(2, 2, 3));
  EXPECT_EQ(symtest::Written(*m), "node 500 0 a1 model 2 2 3 340 dom.t3d none endmodel\r\n");
  m->UpdateGeometry();
  EXPECT_EQ(m->MapRect()[0], -1999);
  EXPECT_EQ(m->MapRect()[1], -2999);
  m->Transform(SymTransform(0, 0, 0, 0, -1e300, 1));  // a huge turn ends
  EXPECT_GE(m->angle, 0);
  EXPECT_LT(m->angle, 360);
}

TEST(SymNodeTest, NumbersReadBackAsTheTextGaveThem) {
  // Numbers of the small statements are kept in 4 bytes: each reads back the double the text
  // reader makes of its token, whether it has a short decimal code or not, and a rebuilt statement
  // writes them as before.
  const char* const tokens[] = {
      "4123.41",          "-1392.1", "0",   "-0", "1000", "123456789.123456", "1e3", "-0.000000000000003",
      "99999999999999.9", "0.1",     "+7.5"};
  for (const char* x : tokens) {
    const std::string text =
        std::string("node 500 ") + x + " m1 model " + x + " 2 " + x + " " + x + " dom.t3d none endmodel";
    auto parsed = symtest::ParseFirst(text);
    auto* m = As<SymNodeModel>(parsed.item);
    ASSERT_NE(m, nullptr) << x;
    EXPECT_EQ(parsed.code, 0) << x;
    double expected = 0;
    ASSERT_TRUE(plat::StrictToDouble(x, expected)) << x;
    for (double got : {double(m->minRange), double(m->position.x), double(m->position.z), double(m->angle)})
      EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << x;
    EXPECT_EQ(symtest::Written(*m), text) << x;
    m->MarkModified();
    EXPECT_EQ(symtest::Written(*m), "node 500 " + plat::FormatFloat("0", expected) + " m1 model " +
                                        FormatPoint({expected, 2, expected}) + ' ' +
                                        plat::FormatFloat("0.######", expected) +
                                        " dom.t3d none endmodel\r\n")
        << x;
  }
  // Memory values: the same numbers, each part independent of the others.
  auto cell = symtest::ParseFirst("node -1 0 mc1 memcell 1 2 3 Tm 123456789.123456 -0 t1 endmemcell");
  auto* c = As<SymMemCell>(cell.item);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(double(c->value.first), 123456789.123456);
  EXPECT_TRUE(std::signbit(double(c->value.second)));
  SymMemCell copy(nullptr);
  copy.value = c->value;
  c->value.first = 1.0 / 3;
  EXPECT_EQ(double(copy.value.first), 123456789.123456);
  EXPECT_EQ(double(c->value.first), 1.0 / 3);
}

// A model's and a sound's map point follows the position, the origin blocks around the node and
// the map scale as they stand when asked, with no geometry update in between.
TEST(SymNodeTest, MapPointFollowsMovesAndTheScale) {
  InstallStatementParser();
  SymBuffer b(nullptr,
              "origin 10 0 20\r\nnode 500 0 a model 1 2 3 0 x.t3d none endmodel\r\n"
              "node 300 0 s sound 1 2 3 none endsound\r\nendorigin\r\n"
              "node 500 0 b model 1 2 3 0 x.t3d none endmodel\r\n");
  b.Load();
  std::vector<SymItem*> nodes;
  for (SymItem* c = b.firstChild; c; c = c->Next()) {
    if (c->TypeId() == symtype::Model || c->TypeId() == symtype::Sound) nodes.push_back(c);
    for (SymItem* d = c->FirstChild(); d; d = d->Next()) nodes.push_back(d);
  }
  ASSERT_EQ(nodes.size(), 3u);
  auto* inOrigin = As<SymNodeModel>(nodes[0]);
  auto* sound = As<SymNodeSound>(nodes[1]);
  auto* outside = As<SymNodeModel>(nodes[2]);
  ASSERT_TRUE(inOrigin && sound && outside);
  const double scale = MapScale;
  MapScale = 1000;
  struct Row {
    const char* what;
    std::array<int32_t, 4> box;
  };
  auto expect = [](const std::array<int32_t, 4>& got, const Row& r) {
    EXPECT_EQ(got, r.box) << r.what;
  };
  expect(inOrigin->MapRect(), {"in the block", {-10999, -22999, -10999, -22999}});
  expect(sound->MapRect(), {"sound in the block", {-10999, -22999, -10999, -22999}});
  expect(outside->MapRect(), {"outside", {-999, -2999, -999, -2999}});
  inOrigin->Transform(SymTransform(1, 0, 0, 0, 0, 1));
  sound->Transform(SymTransform(0, 0, -2, 0, 0, 1));
  expect(inOrigin->MapRect(), {"moved", {-11999, -22999, -11999, -22999}});
  expect(sound->MapRect(), {"sound moved", {-10999, -20999, -10999, -20999}});
  MapScale = 10;
  expect(inOrigin->MapRect(), {"another scale", {-119, -229, -119, -229}});
  outside->position.x = 1e300;  // far beyond the map: saturates
  expect(outside->MapRect(), {"far", {-2147483647, -29, -2147483647, -29}});
  MapScale = scale;
}

// The light values live beside the model: set on a model without them, cleared again, kept with
// the model's comment on its line.
TEST(SymNodeTest, ModelLightsSetAndCleared) {
  auto p = symtest::ParseFirst("node 500 0 a model 1 2 3 0 x.t3d none endmodel // note");
  auto* m = As<SymNodeModel>(p.item);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(m->Lights().empty());
  EXPECT_EQ(m->Trailing(), "// note");
  m->EditLights() = {1, 0.5};
  m->MarkModified();
  EXPECT_EQ(symtest::Written(*m), "node 500 0 a model 1 2 3 0 x.t3d none lights 1 0.5 endmodel // note\r\n");
  m->EditLights().clear();
  EXPECT_EQ(symtest::Written(*m), "node 500 0 a model 1 2 3 0 x.t3d none endmodel // note\r\n");
  EXPECT_EQ(m->Trailing(), "// note");

  auto lit = symtest::ParseFirst("node 500 0 a model 1 2 3 0 x.t3d none lights 0 1 endmodel");
  auto* l = As<SymNodeModel>(lit.item);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Lights(), (std::vector<double>{0, 1}));
  l->SetTrailing("// later");
  EXPECT_EQ(l->Lights(), (std::vector<double>{0, 1}));
  l->MarkModified();
  EXPECT_EQ(symtest::Written(*l), "node 500 0 a model 1 2 3 0 x.t3d none lights 0 1 endmodel // later\r\n");
}

// A model's file and texture are kept as one pair, made on the stack when it is short and in a
// text of the thread when it is not: pairs around that edge read back whole, models alike share
// one, and either word set from a view into the pair itself comes back as it was set.
TEST(SymNodeTest, ModelWordsAroundTheShortPairsEdge) {
  // 238 gives a pair of 256 bytes with its sizes.
  for (size_t fileSize : {size_t{1}, size_t{100}, size_t{237}, size_t{238}, size_t{239}, size_t{600}}) {
    const std::string file = std::string(fileSize, 'f') + ".t3d", texture = "tex" + std::to_string(fileSize);
    const std::string text = "node 500 0 a model 1 2 3 0 " + file + " " + texture + " endmodel";
    auto first = symtest::ParseFirst(text), second = symtest::ParseFirst(text);
    auto* m = As<SymNodeModel>(first.item);
    auto* alike = As<SymNodeModel>(second.item);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(alike, nullptr);
    EXPECT_EQ(m->ModelFile(), file);
    EXPECT_EQ(m->Texture(), texture);
    EXPECT_EQ(m->ModelFile().data(), alike->ModelFile().data()) << fileSize;
    m->SetTexture(m->ModelFile().substr(2));
    EXPECT_EQ(m->Texture(), file.substr(2));
    m->SetModelFile(m->Texture().substr(1));
    EXPECT_EQ(m->ModelFile(), file.substr(3));
    EXPECT_EQ(alike->ModelFile(), file);
    m->MarkModified();
    EXPECT_EQ(symtest::Written(*m),
              "node 500 0 a model 1 2 3 0 " + file.substr(3) + " " + file.substr(2) + " endmodel\r\n");
  }
}

TEST(SymNodeTest, DamagedNodesBecomeErrorItems) {
  struct Row {
    const char* text;
    int errors;
  };
  const Row rows[] = {
      {"node -1 0 mc1 memcell 1 2", 1},                                           // cut mid-statement
      {"node -1 0 mc1 memcell 1 2 3 a x 0 t endmemcell\r\nsky a endsky\r\n", 1},  // a bad number
      {"node -1 0 l1 lines 255 0 0 2 0 0 0 1 0 0\r\nsky a endsky\r\n", 1},        // no "endline"
      {"node 300 0 el eventlauncher 1 2 3 1 k 0 a b other\r\nsky a endsky\r\n", 1},
      {"node -1 0 ps tractionpowersource 1 2 3 1 1 1 1 1 1 1 other end\r\n", 1},
      {"node 500 0 a model 1e300 2 3 1e300 x.t3d none endmodel\r\n", 0},
      {"node 500 0 a model 1 2 3 0 x.t3d none lights 1 2 x endmodel\r\n", 1},
      {"node -1 0 x unknownkind 1 2 3 endunknown\r\nsky a endsky\r\n", 0},  // skipped words
  };
  InstallStatementParser();
  for (const Row& r : rows) {
    SymBuffer b(nullptr, r.text);
    b.Load();
    int errors = 0;
    for (SymItem* c = b.firstChild; c; c = c->Next()) errors += c->TypeId() == symtype::Error;
    EXPECT_EQ(errors, r.errors) << r.text;
    EXPECT_EQ(Written(b), r.text);
    for (SymItem* c = b.firstChild; c; c = c->Next()) c->UpdateGeometry();  // saturates, no overflow
  }
}

}  // namespace

namespace {

const char* const kTriangle =
    "node -1 0 t1 triangles none\r\n"
    "0 0 0 0 1 0 0 0 end\r\n"
    "10 0 0 0 1 0 1 0 end\r\n"
    "0 0 10 0 1 0 0 1\r\n"
    "endtri";

TEST(SymTrianglesTest, ReadWrittenAndRebuilt) {
  auto p = symtest::ParseFirst(kTriangle);
  auto* t = As<SymTriangles>(p.item);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(t->Count(), 3);
  EXPECT_EQ(symtest::Written(*t), kTriangle);
  t->MarkModified();
  EXPECT_EQ(symtest::Written(*t), std::string(kTriangle) + "\r\n");

  // Twenty thousand vertices read and write back whole (the original's array held 10 000).
  std::string big = "node -1 0 t2 triangle_strip none\r\n";
  for (int i = 0; i < 20000; ++i)
    big += std::to_string(i) + " 0 0 0 1 0 0 0" + (i + 1 < 20000 ? " end\r\n" : "\r\n");
  big += "endtri";
  auto strip = symtest::ParseFirst(big);
  ASSERT_EQ(As<SymTriangles>(strip.item)->Count(), 20000);
  strip.item->MarkModified();
  EXPECT_TRUE(symtest::Written(*strip.item) == big + "\r\n");  // (no diff of 700 KB on failure)
}

// Vertices as the usual text writes them are kept in its decimals (32 bytes each); a number with
// no such decimal, or a tool's move, puts the node's vertices in doubles. The values and a
// rebuilt node's text are those of the doubles either way.
TEST(SymTrianglesTest, VerticesKeepTheTextsDecimals) {
  auto usual = symtest::ParseFirst(
      "node -1 0 t triangles none -1.5 -0 2 0.00001 1 0 0.25 1 end 10 0 0 0 1 0 1 0 end 0 0 10 0 1 0 0 1 endtri");
  auto other = symtest::ParseFirst(
      "node -1 0 t triangles none -1.5 -0 2 0 1 0 1e-20 1 end 10 0 0 0 1 0 1 0 end 0 0 10 0 1 0 0 1 endtri");
  auto* a = As<SymTriangles>(usual.item);
  auto* b = As<SymTriangles>(other.item);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->vertices.Decimal());
  EXPECT_EQ(a->vertices.BlockBytes(), 3u * 32);
  EXPECT_FALSE(b->vertices.Decimal());
  const SymVertex v = a->vertices[0];
  EXPECT_EQ(v.x, -1.5);
  EXPECT_TRUE(std::signbit(v.y));
  EXPECT_EQ(v.nx, 0);  // a normal's noise is dropped
  EXPECT_FALSE(std::signbit(v.nx));
  EXPECT_EQ(v.u, 0.25);
  EXPECT_EQ(b->vertices[0].u, 1e-20);
  for (size_t i = 1; i < 3; ++i) {
    const SymVertex p = a->vertices[i], q = b->vertices[i];
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << i;
  }
  a->MarkModified();
  EXPECT_EQ(symtest::Written(*a), "node -1 0 t triangles none\r\n-1.5 0 2 0 1 0 0.25 1 end\r\n10 0 0 0 1 0 1 0 end\r\n"
                                  "0 0 10 0 1 0 0 1\r\nendtri\r\n");
  a->Transform(SymTransform(1, 0, 0, 0, 0, 1));
  EXPECT_FALSE(a->vertices.Decimal());
  EXPECT_EQ(a->vertices[0].x, -0.5);
  EXPECT_EQ(a->vertices[2].z, 10);
}

// The usual vertex lines are kept as their places in the node's text: two bytes a vertex beside
// the text, each read from there as the number-by-number reader reads it. A copy holds the
// numbers themselves and outlives the text; a change takes the vertices out of the text first.
TEST(SymTrianglesTest, UsualVerticesStayPlacesInTheText) {
  static const char* const kVertices[] = {
      "-9235 246.83 5444.5 -0.081 0.939 0.185 30.8872 38.8052",
      "+3 -0 -0.0 0.00009 -0.00001 0.0001 5. -.5",
      "12345678 -1234567.8 1.2345678 0.1234567 99999999 .9999999 -9 0",
      "1\t2\t3\t0\t1\t0\t0.5\t0.5",
      "1 2 3\r\n0 1 0\r\n0.5 0.5",
      "0 0 0 -0.00009 0.00010 -0.0001 0 0",
  };
  std::string text = "node -1 0 t triangles grass\r\n";
  for (const char* v : kVertices) text += std::string(v) + " end\r\n";
  text += "1 2 3 0 1 0 0 0\r\nendtri\r\n// " + std::string(100, 'x') + "\r\n";
  const size_t n = std::size(kVertices) + 1;
  // Each vertex as the number-by-number reader makes it.
  std::vector<SymVertex> expected;
  {
    SymBuffer b(nullptr, text);
    b.StartReading();
    SymPos pos = b.TextBegin() + text.find("grass") + 5;
    for (size_t i = 0; i < n; ++i) {
      SymVertex v;
      ASSERT_EQ(b.ReadVertex8(pos, v), 0) << i;
      expected.push_back(v);
      std::string word;
      b.NextToken(pos, word);
    }
  }
  auto same = [&](const SymVertices& got, const char* what) {
    ASSERT_EQ(got.size(), n) << what;
    for (size_t i = 0; i < n; ++i) {
      const SymVertex v = got[i];
      EXPECT_EQ(std::memcmp(&v, &expected[i], sizeof v), 0) << what << " " << i;
      const SymPoint p = got.Position(i);
      EXPECT_TRUE(p == expected[i].Position()) << what << " " << i;
    }
  };

  SymVertices copy;
  {
    auto parsed = symtest::ParseFirst(text);
    auto* t = As<SymTriangles>(parsed.item);
    ASSERT_TRUE(t);
    ASSERT_EQ(parsed.code, 0);
    EXPECT_TRUE(t->vertices.InText());
    EXPECT_EQ(t->vertices.BlockBytes(), sizeof(const char*) + 2 * n);
    same(t->vertices, "in the text");
    size_t walked = 0;
    for (const SymVertex v : t->vertices) EXPECT_EQ(std::memcmp(&v, &expected[walked++], sizeof v), 0);
    EXPECT_EQ(walked, n);
    EXPECT_EQ(symtest::Written(*t), text.substr(0, text.find("endtri") + 8));

    copy = t->vertices;
    EXPECT_FALSE(copy.InText());
    EXPECT_TRUE(copy.Decimal());

    // A change takes the vertices out of the text; the others keep their values.
    t->vertices.Set(1, SymVertex{7, 8, 9, 0, 1, 0, 0.25, 0.75});
    EXPECT_FALSE(t->vertices.InText());
    EXPECT_EQ(t->vertices[1].x, 7);
    for (size_t i = 0; i < n; ++i) {
      if (i == 1) continue;
      const SymVertex v = t->vertices[i];
      EXPECT_EQ(std::memcmp(&expected[i], &v, sizeof v), 0) << i;
    }
  }
  // The copy outlives the text it was read from.
  same(copy, "copied");
  SymVertices taken = std::move(copy);
  same(taken, "moved");
  taken.push_back(SymVertex{1, 1, 1, 0, 1, 0, 0, 0});
  EXPECT_EQ(taken.size(), n + 1);
}

// A vertex that cannot be kept as a place (of another form, or too far from the node's first)
// puts the node's vertices in decimals; every vertex still reads as written.
TEST(SymTrianglesTest, VerticesOfOtherFormsLeaveTheText) {
  const std::string tail = "endtri\r\n// " + std::string(100, 'x') + "\r\n";
  const std::string odd = "node -1 0 t triangles none\r\n1 2 3 0 1 0 0 0 end\r\n1 2 3 0 1 0 1e1 0 end\r\n"
                          "0 0 10 -0.000099999 1 0 0 1 end\r\n5 5 5 0 1 0 0.5 0.5\r\n" + tail;
  auto a = symtest::ParseFirst(odd);
  auto* t = As<SymTriangles>(a.item);
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->vertices.InText());
  ASSERT_EQ(t->Count(), 4);
  EXPECT_EQ(t->vertices[1].u, 10);
  EXPECT_EQ(t->vertices[2].nx, 0);
  EXPECT_EQ(t->vertices[3].x, 5);

  // 3000 vertices of about 40 bytes: those past 64 KB from the first cannot be places.
  std::string far = "node -1 0 t triangle_strip none\r\n";
  for (int i = 0; i < 3000; ++i) far += std::to_string(i) + ".25 0 0 0 1 0 0.125 0.5 end\r\n";
  far += "1 1 1 0 1 0 0 0\r\n" + tail;
  auto b = symtest::ParseFirst(far);
  auto* s = As<SymTriangles>(b.item);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->Count(), 3001);
  EXPECT_FALSE(s->vertices.InText());
  for (int i : {0, 1, 1700, 2999}) {
    EXPECT_EQ(s->vertices[i].x, i + 0.25) << i;
    EXPECT_EQ(s->vertices[i].u, 0.125) << i;
  }
}

TEST(SymTrianglesTest, DrawingValues) {
  auto p = symtest::ParseFirst(kTriangle);
  auto* t = As<SymTriangles>(p.item);
  t->UpdateGeometry();
  ASSERT_NE(t->Drawing(), nullptr);
  ASSERT_EQ(t->Drawing()->drawingPoints.size(), 3u);
  EXPECT_EQ(t->Drawing()->drawingPoints[1], std::make_pair(-9999, 0));
  EXPECT_EQ(t->mapRect[0], -9999);
  EXPECT_EQ(t->mapRect[3], 0);
  EXPECT_EQ(t->mapRect[1], -9999);
  EXPECT_EQ(t->centre, SymPoint(10.0 / 3, 0, 10.0 / 3));
  EXPECT_EQ(t->Drawing()->meanNormal, SymPoint(0, 1, 0));
  SymPoint c;
  t->Position(c);
  EXPECT_EQ(c, t->centre);
}

TEST(SymTrianglesTest, SplittingAndDividing) {
  SymBuffer b(nullptr, std::string(kTriangle) + "\r\nsky a endsky\r\n");
  InstallStatementParser();
  b.Load();
  auto* t = As<SymTriangles>(b.firstChild);
  ASSERT_NE(t, nullptr);
  SymTriangles* half = t->SplitTriangle(2);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(t->Next(), half);
  EXPECT_EQ(half->Next()->TypeId(), symtype::Sky);
  EXPECT_EQ(half->Name(), "t1");
  EXPECT_EQ(t->vertices[1].x, 5);  // the midpoint of vertices 0 and 1
  EXPECT_EQ(half->vertices[0].x, 5);
  EXPECT_EQ(t->vertices[2].z, 10);  // both keep vertex 2
  EXPECT_EQ(half->vertices[2].z, 10);

  auto cross = symtest::ParseFirst(
      "node -1 0 d triangles g 999.5 0 0 0 1 0 0 0 end 1000.5 0 0 0 1 0 1 0 end 999.5 0 1 0 1 0 0 1 endtri");
  auto* d = As<SymTriangles>(cross.item);
  EXPECT_EQ(d->DivideInTwo(2), 0);
  EXPECT_EQ(d->vertices[1].x, 1000);
  auto* other = As<SymTriangles>(d->Next());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->vertices[0].x, 1000);
  auto inside = symtest::ParseFirst(
      "node -1 0 e triangles g 1 0 1 0 1 0 0 0 end 2 0 1 0 1 0 1 0 end 1 0 2 0 1 0 0 1 endtri");
  EXPECT_EQ(As<SymTriangles>(inside.item)->DivideInTwo(2), -1);
  auto four = symtest::ParseFirst(
      "node -1 0 f triangle_fan g 1 0 1 0 1 0 0 0 end 2 0 1 0 1 0 1 0 end 1 0 2 0 1 0 0 1 end 3 0 3 0 1 0 0 "
      "0 endtri");
  EXPECT_EQ(As<SymTriangles>(four.item)->SplitTriangle(0), nullptr);
}

TEST(SymTrianglesTest, DamagedTriangleNodes) {
  const char* const texts[] = {
      "node -1 0 t triangles g 0 0 0 0 1 0 0 0 end 1 0 0 0 1 0 0 0 endtri\r\nsky a endsky\r\n",  // two
                                                                                                 // vertices
      "node -1 0 t triangles g 0 0 0 0 1 0 0 0 other 1 0 0 endtri\r\nsky a endsky\r\n",
      "node -1 0 t triangles g 0 0 0 0 1\r\n",
      "node -1 0 t triangles g 1e300 0 -1e300 0 1 0 0 0 end 1 0 0 0 1 0 0 0 end 0 0 1 0 1 0 0 0 endtri\r\n",
  };
  InstallStatementParser();
  const int errors[] = {1, 1, 1, 0};
  for (size_t i = 0; i < std::size(texts); ++i) {
    SymBuffer b(nullptr, texts[i]);
    b.Load();
    int n = 0;
    for (SymItem* c = b.firstChild; c; c = c->Next()) {
      c->UpdateGeometry();
      n += c->TypeId() == symtype::Error;
    }
    EXPECT_EQ(n, errors[i]) << texts[i];
    EXPECT_EQ(Written(b), texts[i]);
  }
}

}  // namespace
