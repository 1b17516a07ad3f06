/*
 * Parses short literal documents, a GML city model from the test data and deliberately damaged
 * text, then checks the node tree that results. Parse and Open answer -1 on success and otherwise
 * a position in the text, while Open gives 0 for a file that is missing. Values are read back by
 * paths of names, which start with the name of the node searched from. The tree stays readable
 * after a failed parse, and several tests depend on that.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/Xml.h"
#include "support/TestSupport.h"

using testing_support::ScratchDir;
using testing_support::SourceDir;
using testing_support::WriteFile;

namespace {

std::string Value(XMLFile& x, const char* path, const char* def = "<none>") {
  std::string out = def;
  if (x.Root()) x.Root()->GetValue(path, out);
  return out;
}

}  // namespace

TEST(Xml, TextsAttributesAndSiblingPaths) {
  XMLFile x;
  // Each '#' before a name skips one more sibling of that name: "#p" gives 2, "##p" gives 3, and
  // "###p" runs out. In c, replacing "&amp;" first would turn "&amp;lt;" into "&lt;" and then into
  // "<".
  ASSERT_EQ(x.Parse("<a><b x=\"1\" y='2' z=3/><p>1</p><p>2</p><p>3</p><c>x &amp;lt; y</c></a>"), -1);
  struct Row {
    const char* path;
    const char* value;
  } rows[] = {
      {"a/c", "x &lt; y"},  // "&amp;" is replaced last
      {"a/b/@x", "1"},     {"a/b/@y", "2"},  {"a/b/@z", "3"},      {"a/b/@w", "<none>"}, {"a/p", "1"},
      {"a/#p", "2"},       {"a/##p", "3"},   {"a/###p", "<none>"}, {"a/p/", "1"},        {"a/q", "<none>"},
      {"", "<none>"},      {"/a", "<none>"}, {"b", "<none>"},      {"a/b", ""},          {"A/p", "<none>"},
  };
  for (const Row& r : rows) EXPECT_EQ(Value(x, r.path), r.value) << r.path;
  EXPECT_NE(x.Find("a/b"), nullptr);
  EXPECT_EQ(x.Find("a/b/@x"), nullptr);  // Find answers no attribute node
  EXPECT_EQ(x.Find(""), nullptr);
  XMLTag* b = x.Find("a/b");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->FirstAttribute(), nullptr);
  EXPECT_EQ(b->FirstAttribute()->Name(), "x");
  EXPECT_FALSE(b->FirstAttribute()->IsElement());
  EXPECT_EQ(b->NextSibling()->Name(), "p");
  EXPECT_EQ(x.Find("p", b)->Text(), "1");  // a search from a node goes on through its siblings
}

TEST(Xml, ElementWithChildrenHasNoText) {
  XMLFile x;
  ASSERT_EQ(x.Parse("<a>before<b>in</b>between<c/>after</a>"), -1);
  EXPECT_EQ(Value(x, "a"), "");
  EXPECT_EQ(Value(x, "a/b"), "in");
  EXPECT_EQ(x.Find("a")->FirstChild()->Name(), "b");
}

TEST(Xml, ByteOrderMarkDeclarationAndComments) {
  // The '>' inside the comment and inside the DOCTYPE's brackets must not end those nodes early.
  // Declaration, comment, DOCTYPE and r are siblings at the top level, so Root() is the
  // declaration and "r/v" is reached by going along them.
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- a > b -->\n<!DOCTYPE r [ <!ENTITY e \"boom\"> ]>\n"
      "<r><!--inner--><v>&e; &apos; &#65;</v><?pi data=\"1\"?></r>";
  for (const std::string& bytes : {doc, "\xEF\xBB\xBF" + doc}) {
    XMLFile x;
    ASSERT_EQ(x.Parse(bytes), -1);
    XMLTag* root = x.Root();
    EXPECT_EQ(root->Name(), "?xml");
    EXPECT_EQ(Value(x, "?xml/@encoding"), "UTF-8");
    EXPECT_EQ(root->NextSibling()->Name(), "!--");
    EXPECT_EQ(Value(x, "r/v"), "&e; &apos; &#65;");  // unknown entities stay as written
    EXPECT_EQ(x.Find("r")->FirstChild()->Name(), "!--inner");
    EXPECT_NE(x.Find("r/?pi"), nullptr);
  }
}

TEST(Xml, PositionsOfNodesAndTexts) {
  XMLFile x;
  ASSERT_EQ(x.Parse("<a><b>t</b></a>"), -1);
  XMLTag* b = x.Find("a/b");
  // Offsets count from 0 and the ends are exclusive: "<b>" opens at 3, its text fills only offset
  // 6, and "</b>" takes 7 to 10, so End is 11.
  EXPECT_EQ(b->Start(), 3);
  EXPECT_EQ(b->End(), 11);
  EXPECT_EQ(b->TextStart(), 6);
  EXPECT_EQ(b->TextEnd(), 7);
  EXPECT_EQ(x.Root()->End(), 15);
}

TEST(Xml, CityModelFile) {
  XMLFile x;
  ASSERT_EQ(x.Open((SourceDir() / "tests/common/data/xml_building.gml").string()), -1);
  EXPECT_EQ(Value(x, "core:CityModel/gml:name"),
            "Ulica Łódzka & okolice");  // UTF-8 bytes kept
  XMLTag* member = x.Find("core:CityModel/core:cityObjectMember");
  ASSERT_NE(member, nullptr);
  std::string id = "?";
  member->GetValue("core:cityObjectMember/bldg:Building/@gml:id", id);
  EXPECT_EQ(id, "B1");
  // The id still holds "B1" here, so a failed lookup would show up as the old value.
  member->GetValue("#core:cityObjectMember/bldg:Building/@gml:id", id);
  EXPECT_EQ(id, "B2");
  XMLTag* ring = x.Find(
      "core:CityModel/core:cityObjectMember/bldg:Building/bldg:boundedBy/bldg:WallSurface/gml:Polygon/"
      "gml:exterior/"
      "gml:LinearRing");
  ASSERT_NE(ring, nullptr);
  std::string pos;
  // Counting starts at the ring's first child, so two '#' reach the third gml:pos.
  ring->FirstChild()->GetValue("##gml:pos", pos);
  EXPECT_EQ(pos, "10 0 12.5");
  XMLTag* polygon =
      x.Find("bldg:RoofSurface/gml:Polygon",
             x.Find("core:CityModel/#core:cityObjectMember/bldg:Building/bldg:boundedBy")->FirstChild());
  ASSERT_NE(polygon, nullptr);
  std::string list;
  polygon->GetValue("gml:Polygon/gml:interior/gml:LinearRing/gml:posList", list);
  EXPECT_EQ(list, "7 8 9");
  polygon->GetValue("gml:Polygon/@gml:id", list);
  EXPECT_EQ(list, "P2");
}

TEST(Xml, MissingEmptyAndBlankFiles) {
  ScratchDir dir;
  XMLFile x;
  EXPECT_EQ(x.Open((dir / "none.xml").string()), 0);
  // Root() gives a nameless node even after a failed Open, so a non-null Find does not prove that
  // a document was read; check Open's result.
  EXPECT_EQ(x.Root()->Name(), "");
  EXPECT_EQ(x.Find("anything"), x.Root());  // a node without a name takes the path's
  WriteFile(dir / "blank.xml", " \n\t");
  EXPECT_EQ(x.Open((dir / "blank.xml").string()), -1);
  EXPECT_EQ(x.Parse("just text"), 1);
}

TEST(Xml, BrokenDocumentsStopWhereTheyBreak) {
  struct Row {
    const char* doc;
    // Offset from 0 of the character that cannot be accepted, or the text's length when it ends
    // too early: in the first row "</c>" starts at 6 and its name at 8.
    int64_t at;
  } rows[] = {
      {"<a><b></c></a>", 8},    // mismatched closing tag
      {"<a><b></b>", 10},       // unterminated
      {"<a></a></b>", 7},       // stray closing tag at the top
      {"<a x></a>", 4},         // attribute without value
      {"<a x=\"1></a>", 12},    // unterminated quote
      {"<a x=\"1\"?></a>", 8},  // '?' closes processing instructions only
      {"<></>", 1},             // empty name
      {"<a/ >", 2},
      {"<a><!-- open", 12},
  };
  for (const Row& r : rows) {
    XMLFile x;
    EXPECT_EQ(x.Parse(r.doc), r.at) << r.doc;
  }
  XMLFile x;
  ASSERT_GT(x.Parse("<a><b>1</b><c></d></a>"), 0);
  EXPECT_EQ(Value(x, "a/b"), "1");  // what was read before the fault stays
}

TEST(Xml, NestingDepthIsBounded) {
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "<e>";
    s += "x";
    for (int i = 0; i < depth; ++i) s += "</e>";
    return s;
  };
  XMLFile x;
  EXPECT_EQ(x.Parse(nested(XMLFile::kMaxDepth)), -1);
  EXPECT_GT(x.Parse(nested(XMLFile::kMaxDepth + 2)), 0);
  // The node the parse stopped at stands where it begins, inside its parent.
  XMLTag* deepest = x.Root();
  while (deepest->FirstChild()) deepest = deepest->FirstChild();
  // Each "<e>" is 3 characters long, so the innermost of kMaxDepth + 2 elements starts after
  // kMaxDepth + 1 of them.
  EXPECT_EQ(deepest->Start(), 3 * (XMLFile::kMaxDepth + 1));
  EXPECT_GT(x.Parse(nested(200000)), 0);
}

TEST(Xml, LongSiblingListsAndDamagedInput) {
  std::string many = "<r>";
  // Handling siblings by recursion, one call per node, could exhaust the stack on a list this
  // long.
  for (int i = 0; i < 200000; ++i) many += "<p>" + std::to_string(i) + "</p>";
  many += "<last>end</last></r>";
  XMLFile x;
  ASSERT_EQ(x.Parse(many), -1);
  EXPECT_EQ(Value(x, "r/last"), "end");

  // Every truncation and random damage of a real document ends in an answer, never a crash.
  std::string doc = testing_support::ReadFile(SourceDir() / "tests/common/data/xml_building.gml");
  // An empty document would let the truncation loop pass without a single check and make d.size()
  // below a division by zero.
  ASSERT_FALSE(doc.empty());
  for (size_t cut = 1; cut < doc.size(); cut += 3) {
    XMLFile y;
    const int64_t r = y.Parse(doc.substr(0, cut));
    // Success is possible too, for instance when the cut falls right after a complete declaration.
    EXPECT_TRUE(r == -1 || (r > 0 && r <= static_cast<int64_t>(cut) + 1)) << cut;
    std::string v;
    y.Root()->GetValue("core:CityModel/core:cityObjectMember/bldg:Building/@gml:id", v);
  }
  // The fixed seed repeats the same damage on every run, so a failing round can be reproduced.
  std::mt19937 gen(5);
  const char noise[] = "<>/?='\"&! -#";
  for (int round = 0; round < 500; ++round) {
    std::string d = doc;
    // The - 1 keeps the literal's terminating zero out of the noise.
    for (int k = 0; k < 4; ++k) d[gen() % d.size()] = noise[gen() % (sizeof noise - 1)];
    XMLFile y;
    // The result is not checked, since damaged text may still be well formed; the lookup
    // afterwards must cope with whatever tree is left.
    y.Parse(d);
    std::string v;
    y.Root()->GetValue("core:CityModel/#core:cityObjectMember/bldg:Building/@gml:id", v);
  }
}
