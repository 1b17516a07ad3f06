// The grouped import (v.2): sceneries written by the tests are loaded in a scratch root, imported
// type by type, and the saved store read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "convert/ImporterV2.h"
#include "platform/Ini.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

namespace {

using store::StorePoint;
using store::VsfRecord;
using testing_support::WriteFile;

using convert_test::TrackText;

// A triangles node of the given vertices ("x y z" each; normal up, texture coordinates u v).
std::string TriText(const std::string& texture, const std::vector<std::string>& vertices,
                    const std::vector<std::string>& uv = {}) {
  // With no vertices the result is just the header line and "endtri", an empty node. Every vertex
  // line but the last closes with " end", and a vertex without its own entry in uv gets "0 0".
  std::string s = "node -1 0 none triangles " + texture + "\r\n";
  for (size_t i = 0; i < vertices.size(); ++i)
    s += vertices[i] + " 0 1 0 " + (i < uv.size() ? uv[i] : std::string("0 0")) +
         (i + 1 < vertices.size() ? " end\r\n" : "\r\n");
  return s + "endtri\r\n";
}

// Gives each test its own settings file, so that an import which writes settings changes the
// scratch VARNOLET.INI and not the program's own.
class ImportV2Test : public convert_test::SceneryStoreTest {
 protected:
  void SetUp() override {
    SceneryStoreTest::SetUp();
    savedIni_ = std::move(ProgramIni);
    // This must follow the base SetUp and the saving move: the path is built from dir_, and the
    // assignment destroys whatever ProgramIni still holds.
    ProgramIni = std::make_unique<plat::IniFile>(dir_ / "VARNOLET.INI");
  }
  void TearDown() override {
    // The scratch settings object is destroyed by this assignment, before the base class tears
    // down.
    ProgramIni = std::move(savedIni_);
    SceneryStoreTest::TearDown();
  }
  // Reads the saved file back only when the import succeeded. After a failed one the lookups would
  // still see the store of an earlier import, so the tests assert r.saved before they look at
  // records.
  convert::ImportV2Result Import(bool traffic = false, int layer = 0) {
    convert::ImportV2Result r = convert::ImportSceneryV2(*scenery_, convert::ImportV2Options{traffic, layer});
    if (r.saved) ReadSaved(r.fileName);
    return r;
  }
  uint32_t Id(VsfRecord* r) { return bin_.IdOfAddress(r); }

  std::unique_ptr<plat::IniFile> savedIni_;
};

// One node of each track kind, placed 10 m apart. Store coordinates count 8192 units to the metre,
// store x is the negated scenery x, store y is the scenery z, and store z is the height.
TEST_F(ImportV2Test, TrackKindsLiftAndTheBytesTheRecordCarries) {
  // 0.5 unit above zero: lifted before rounding it stays at 1475, rounded first it would be 1476.
  const std::string y = "0.00006103515625";
  Load(TrackText("t1", "normal", "0 " + y + " 0", "0 " + y + " 10") +
       TrackText("c1", "cross", "10 0 0", "10 0 10", "10 0 0 0 0 0 0 0 0 0 11 0 10 0 0") +
       TrackText("u1", "turn", "20 0 0", "20 0 10") + TrackText("r1", "road", "30 0 0", "30 0 10") +
       TrackText("w1", "river", "40 0 0", "40 0 10") +
       TrackText("zw1", "switch", "50 0 0", "50 0 25.9", "50 0 0 0 0 0 0 0 0 0 51 0 25.88 0 0"));
  const convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  EXPECT_EQ(bin_.Header()->version, 16) << "brought up to the current version";
  VsfRecord* t1 = Named(4, "t1");
  ASSERT_TRUE(t1);
  EXPECT_EQ(t1->kind, 0x4001);
  // The two numbers in the note above fit a lift between 1474.5 and 1475 units, about 0.18 m. With
  // 0.5 added the sum still rounds to 1475.
  EXPECT_EQ(t1->End1().z.Get(), 1475);
  // Quality, damage flag, environment and friction (bytes +80 .. +83) went with the upgrade
  // into the profile of the record that +84 links.
  VsfRecord* profile = bin_.RecordAt(t1->word84);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->U16At(28), 25);
  EXPECT_EQ(profile->U16At(30), 1);
  EXPECT_EQ(profile->U16At(32), 0);    // flat, visible
  EXPECT_EQ(profile->U16At(34), 250);  // friction 0.25 in hundredths, then tenfold
  EXPECT_EQ(t1->value, 0);             // no declared length in v.2
  // The crossing is written with a second path, yet like the turntable it becomes an ordinary
  // track record that fills a single slot.
  for (const char* name : {"c1", "u1"}) {
    VsfRecord* t = Named(4, name);
    ASSERT_TRUE(t) << name;
    EXPECT_EQ(t->kind, 0x4001) << name;
    EXPECT_EQ(t->count, 1) << name;
  }
  ASSERT_TRUE(Named(5, "r1"));
  EXPECT_EQ(Named(5, "r1")->kind, 0x5001);
  // The height stays at 0, so the lift given to the track t1 is not applied to roads.
  EXPECT_EQ(Named(5, "r1")->End1().z.Get(), 0);
  EXPECT_EQ(Named(6, "w1")->kind, 0x6001);
  VsfRecord* sw = Named(4, "zw1");
  ASSERT_TRUE(sw);
  EXPECT_EQ(sw->kind, 0x4091);
  // The switch fills two slots: the first carries the count 2, the continuation behind it the
  // count 0. Code that walks the slots can therefore skip continuations by testing for a count
  // below 1.
  ASSERT_EQ(sw->count, 2);
  EXPECT_EQ(sw->Next()->count, 0);
  EXPECT_EQ(sw->Next()->End2().x.Get(), -51 * 8192);
  // The main path runs from z 0 to 25.9, and its length is kept in millimetres with a negative
  // sign.
  EXPECT_EQ(sw->Next()->I32At(108), -25900);
  // The diverging path goes 1 m aside over 25.88 m, which gives an angle of about 0.0386 rad.
  EXPECT_NEAR(sw->Next()->F32At(76), std::atan2(1.0, 25.88), 1e-5);  // not the length's bits
  // The rail texture and the switch's second texture; roads and rivers have their own.
  EXPECT_EQ(OfKind(0x2004).size(), 2u);
  auto* track = static_cast<SymTrack*>(scenery_->List(symtype::Track)->ObjectOf("t1"));
  // The record's text is compared with the track's own texture text, so a shortened or altered
  // name would fail here.
  EXPECT_EQ(Text(profile), track->Texture1Text()) << "the whole key";
}

// A node is used only when its vertex count is a multiple of three. Nodes of four and five
// vertices give no triangle at all, not even from their first three vertices, and each counts as
// incomplete.
TEST_F(ImportV2Test, TriangleNodesOfThreeToSixVerticesAndTheirLoosePoints) {
  Load(TriText("grass", {"0 0 0", "10 0 0", "0 0 10"}) +                                    // 1 triangle
       TriText("grass", {"20 0 0", "30 0 0", "20 0 10", "30 0 10"}) +                       // 4: none
       TriText("grass", {"40 0 0", "50 0 0", "40 0 10", "50 0 10", "45 0 15"}) +            // 5: none
       TriText("grass", {"60 0 0", "70 0 0", "60 0 10", "61 0 0", "70 0 10", "60 0 20"}));  // 6: 2
  const convert::ImportV2Result r = Import(false, 2);
  ASSERT_TRUE(r.saved) << r.error;
  EXPECT_EQ(r.incompleteNodes, 2);
  // The layer passed to the import appears in the third hex digit from the right: layer 2 makes
  // 0x3200 triangles and 0x1200 points, where layer 0 gives 0x3000 and 0x1000.
  auto tris = OfKind(0x3200);
  ASSERT_EQ(tris.size(), 3u);
  EXPECT_EQ(r.triangles, 3);
  // The six-vertex node: vertices 0, 1, 4 and 0, 4, 5.
  EXPECT_EQ(tris[1]->points[1].x.Get(), -60 * 8192);
  EXPECT_EQ(tris[1]->points[2].x.Get(), -70 * 8192);
  EXPECT_EQ(tris[1]->points[3].y.Get(), 10 * 8192);
  EXPECT_EQ(tris[2]->points[2].x.Get(), -70 * 8192);
  EXPECT_EQ(tris[2]->points[3].y.Get(), 20 * 8192);
  // Both share vertex 0 and vertex 4 through one loose point each.
  EXPECT_EQ(tris[1]->U32At(68), tris[2]->U32At(68));
  EXPECT_EQ(tris[1]->U32At(76), tris[2]->U32At(72));
  // Three points come from the first node and four from the six-vertex node. Its vertices 2 and 3
  // belong to no triangle and leave no point behind, nor do the incomplete nodes.
  EXPECT_EQ(OfKind(0x1200).size(), 7u);
  VsfRecord* p = bin_.RecordAt(tris[0]->U32At(72));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->kind, 0x1200);
  EXPECT_EQ(p->End1().x.Get(), -10 * 8192);
  // Mean point, upward normal, texture inside [0, 1].
  EXPECT_EQ(tris[0]->End1().x.Get(), store::RoundToInt(-10 * 8192 / 3.0));
  EXPECT_EQ(tris[0]->I16At(96), 0);
  EXPECT_EQ(tris[0]->Bytes()[108], 0);
}

// The limit is just under a centimetre, as 0.01 m is 81.92 units. It holds for each axis by
// itself: the second node's first vertex is 81 units off on two axes, about 115 in a straight
// line, and still shares the point.
TEST_F(ImportV2Test, VerticesEightyOneUnitsApartShareAPointEightyTwoDoNot) {
  const double unit = 1.0 / 8192;
  // std::to_string keeps six decimals, which is fine enough here: 81 units become 0.009888 m, or
  // 81.003 units, and round back to 81.
  auto at = [&](double units) { return std::to_string(units * unit); };
  Load(TriText("grass", {"0 0 0", "10 0 0", "0 0 10"}) +
       TriText("grass", {at(-81) + " 0 " + at(81), "20 0 0", "0 0 20"}) +
       TriText("grass", {at(-82) + " 0 0", "30 0 0", "0 0 30"}, {"0 0", "0 5", "0 1"}) +
       TriText("grass", {"50 0 0", "60 0 0", "50 0 10"}, {"2 2", "2 2", "2 2"}));
  const convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  auto tris = OfKind(0x3000);
  ASSERT_EQ(tris.size(), 4u);
  EXPECT_EQ(tris[1]->U32At(68), tris[0]->U32At(68));
  // The second node's vertex made no point of its own, so this one is measured from the point at
  // zero, 82 units away.
  EXPECT_NE(tris[2]->U32At(68), tris[0]->U32At(68));
  // log2 5 is 2.32, stored as the whole number 2.
  EXPECT_EQ(tris[2]->Bytes()[108], 2);  // v over 0 .. 5: log2 5
  EXPECT_EQ(tris[3]->Bytes()[108], 1);  // outside [0, 1] but no range
}

// Checks the index against the plain linear search on the same points. When several points lie
// within reach the index must return the one added first, because the result decides which point
// the triangles share.
TEST(LoosePointIndex, GivesTheFirstMadePointAsThePlainSearchDoes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> near(-400, 400), far(-2000000000, 2000000000);
  convert::LoosePointIndex index;
  std::vector<convert::LoosePointIndex::Point> plain;
  for (int i = 0; i < 20000; ++i) {
    // Nine points in ten are crowded into a small box, so many of them find a neighbour. Every
    // tenth lies far out, where the difference of two coordinates can reach 4 000 000 000 and no
    // longer fits 32 bits.
    const bool wide = i % 10 == 0;
    const convert::LoosePointIndex::Point p{wide ? far(random) : near(random), near(random) / 4,
                                            wide ? far(random) : near(random)};
    const int expected = convert::FirstLoosePointPlain(plain, p);
    ASSERT_EQ(index.Find(p), expected) << i;
    if (expected < 0) {
      // The index and the plain list grow together and in the same order, so a position means the
      // same point in both.
      index.Add(p);
      plain.push_back(p);
    }
  }
  // Guards against a run in which nearly every point was merged and the comparison had little to
  // search.
  EXPECT_GT(plain.size(), 100u);
}

// The P and L poles are written with the same heading 0 and end up half a turn apart, which is how
// a single L file can serve both sides.
TEST_F(ImportV2Test, TrPolesTurnToTheLeftFileAndTrLKeepsItsOwnHeading) {
  Load(
      "include tr/P-slup.inc 0 0 0 0 x end\r\n"
      "include tr/L-slup.inc 10 0 0 0 x end\r\n"
      "include tr/bramka-1.inc 20 0 0 0 7.5 end\r\n");
  const convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  auto poles = OfKind(0x8F00);
  ASSERT_EQ(poles.size(), 2u);
  auto files = OfKind(0x208F);
  ASSERT_EQ(files.size(), 1u) << "both poles name the left file";
  EXPECT_EQ(Text(files[0]), "tr/L-slup.inc");
  EXPECT_NEAR(poles[0]->angle.Get(), std::numbers::pi / 2, 1e-6);
  EXPECT_NEAR(poles[1]->angle.Get(), -std::numbers::pi / 2, 1e-6);
  // Set 2.5 m aside across the heading.
  EXPECT_EQ(poles[0]->Control1().x.Get(), store::RoundToInt(20480 * std::sin(std::numbers::pi / 2)));
  EXPECT_EQ(poles[0]->I16At(112), -2500);
  EXPECT_EQ(poles[0]->U16At(122), 1650);
  auto gantries = OfKind(0xA100);
  ASSERT_EQ(gantries.size(), 1u);
  // The last parameter of the include line, 7.5, is carried into the record.
  EXPECT_NEAR(gantries[0]->F32At(100), 7.5f, 1e-6);
  ASSERT_EQ(OfKind(0x20A1).size(), 1u);
  EXPECT_EQ(OfKind(0x20A1)[0]->U32At(20), 600u);
}

// Imports the same text twice, first plainly and then for traffic control, so the first half
// proves that the objects missing from the second would otherwise be there.
TEST_F(ImportV2Test, TrafficControlVariantLeavesOutTreesArmPolesAndTriangles) {
  const std::string text =
      "include tra/wysiegnik.inc 0 0 0 0 x end\r\n"
      "include tree_sosna.inc 5 0 0 0 x 3 4 end\r\n"
      "include obiekty/dom.inc 9 0 9 0 x end\r\n" +
      TriText("grass", {"0 0 0", "10 0 0", "0 0 10"});
  Load(text);
  convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  EXPECT_EQ(OfKind(0x8000).size(), 1u);
  EXPECT_EQ(OfKind(0xA600).size(), 1u);
  EXPECT_EQ(OfKind(0x3000).size(), 1u);
  // The default "-" is returned only if the key was not written, which tells an untouched setting
  // from an empty one.
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", "-"), "-") << "the plain import keeps the settings";
  EXPECT_TRUE(std::filesystem::exists(dir_ / "include.txt"));

  Load(text);
  r = Import(true);
  ASSERT_TRUE(r.saved) << r.error;
  // The result names the file with its folder, while the setting written by this variant holds the
  // bare file name.
  EXPECT_EQ(r.fileName, "vsfdata\\t_2.VSF");
  EXPECT_EQ(OfKind(0x8000).size(), 0u);
  EXPECT_EQ(OfKind(0xA600).size(), 0u);
  EXPECT_EQ(OfKind(0x3000).size(), 0u);
  // The loose points go together with the triangles that would have used them.
  EXPECT_EQ(OfKind(0x1000).size(), 0u);
  EXPECT_EQ(OfKind(0xA000).size(), 1u);
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", ""), "t_2.VSF");
}

// The signal s1 names s2, which stands later in the text, so the link can be set only once both
// signals are known.
TEST_F(ImportV2Test, ModelsSignalsAndEventsWithoutNewEventRecords) {
  Load(
      "include sem/SS_a.inc s1 0 0 0 0 x s2 end\r\n"
      "include sem/SS_b.inc s2 0 0 50 0 x none end\r\n"
      "node -1 0 dom1 model 5 0 5 90 models/dom.t3d none endmodel\r\n"
      "node -1 0 dom2 model 9 0 5 0 models/dom.t3d dach endmodel\r\n" +
      TrackText("t1", "normal", "0 0 0", "0 0 10", "", "event1 s1_s1 event2 nobody"));
  const convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  VsfRecord* s1 = Named(9, "s1");
  VsfRecord* s2 = Named(9, "s2");
  VsfRecord* t1 = Named(4, "t1");
  ASSERT_TRUE(s1 && s2 && t1);
  EXPECT_EQ(s1->word96.Get(), Id(s2)) << "the next signal";
  // "s1_s1" is resolved to the signal s1, and the link stores that signal's id plus one. The first
  // event goes to +100 and the second to +96.
  EXPECT_EQ(t1->word100.Get(), Id(s1) + 1);
  EXPECT_EQ(t1->word96.Get(), 0u) << "an unknown event links nothing";
  EXPECT_TRUE(OfKind(0x2E40).empty());
  auto files = OfKind(0x20A0);
  // Both models name the same file, so they share one file record, stored without the "models/"
  // folder.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Text(files[0]), "dom.t3d");
  EXPECT_EQ(files[0]->U32At(20), 5000u);
  ASSERT_EQ(OfKind(0x21A0).size(), 1u) << "one texture, none for \"none\"";
  VsfRecord* dom1 = Named(0xA, "dom1");
  ASSERT_TRUE(dom1);
  EXPECT_EQ(dom1->word84.Get(), Id(files[0]));
  EXPECT_EQ(dom1->word88.Get(), 0u);
  // The 90 degrees of the text read back as pi, not pi/2.
  EXPECT_NEAR(dom1->angle.Get(), std::numbers::pi, 1e-6);
  // Reshaped by its file's 5 m by 5 m: its corners lie around the position.
  for (const StorePoint& p : dom1->points) {
    EXPECT_LE(std::abs(p.x.Get() + 5 * 8192), 5 * 8192);
    EXPECT_LE(std::abs(p.y.Get() - 5 * 8192), 5 * 8192);
  }
}

// The span stands in the text before both poles, so the pole cannot be looked up among objects
// already read. The second pole is 0.0005 m, about 4 units, from the first: both are within reach,
// and the first one wins.
TEST_F(ImportV2Test, SpanWithoutStartPoleTakesThePoleStandingWithinAMillimetre) {
  Load(
      "node -1 0 p1 traction zasilanie 3000 1600 0.0178 cu 1 0\r\n0 6 0\r\n0 6 50\r\n0 7 0\r\n0 7 50\r\n"
      "0.7 5 2 0 vis\r\nendtraction\r\n"
      "include tr/slup-a.inc 0 6 0 0 x end\r\n"
      "include tr/slup-b.inc 0.0005 6 0 0 x end\r\n");
  const convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  auto poles = OfKind(0x8F00);
  ASSERT_EQ(poles.size(), 2u);
  EXPECT_EQ(poles[0]->Control2().z.Get(), 6 * 8192) << "the first pole within reach";
  // The span's far end, at z 50, is written into the chosen pole. The other pole must stay without
  // it.
  EXPECT_EQ(poles[0]->End2().y.Get(), 50 * 8192);
  EXPECT_NE(poles[1]->End2().y.Get(), 50 * 8192);
}

TEST_F(ImportV2Test, DamagedTriangleNodesGiveRecordsWithoutNaNOrHang) {
  std::string text = TriText("grass", {"1e300 0 0", "-1e300 0 0", "0 0 1e12"}) +
                     TriText("grass", {"nan 0 0", "1 0 0", "0 0 1"}) +
                     TriText(std::string(300, 't'), {"1 1 1", "1 1 1", "1 1 1"}) +
                     "node -1 0 none triangles grass\r\nendtri\r\n";
  std::vector<std::string> many;
  // A grid 300 vertices wide. 100 000 is 3 times 33 333 plus 1, so the node is refused as a whole,
  // after its full length has been read.
  for (int i = 0; i < 100000; ++i) many.push_back(std::to_string(i % 300) + " 0 " + std::to_string(i / 300));
  text += TriText("grass", many);
  Load(text);
  const convert::ImportV2Result r = Import();
  ASSERT_TRUE(r.saved) << r.error;
  auto tris = OfKind(0x3000);
  // The two records come from the first node and from the one with three equal vertices.
  ASSERT_EQ(tris.size(), 2u) << r.triangles;
  EXPECT_EQ(r.incompleteNodes, 1);  // 100 000 vertices are no multiple of 3
  // Vertices that are no number or out of reach are clamped; equal vertices share one point.
  EXPECT_EQ(tris[0]->points[1].x.Get(), -INT32_MAX);
  EXPECT_EQ(tris[0]->points[2].x.Get(), INT32_MAX);
  EXPECT_EQ(tris[0]->points[3].y.Get(), INT32_MAX);
  EXPECT_EQ(tris[1]->U32At(68), tris[1]->U32At(72));
  EXPECT_EQ(tris[1]->U32At(68), tris[1]->U32At(76));
}

// The sample store exported as text, the text imported by v.2: its terrain triangles come back
// with their vertices, and vertices shared in the store share one loose point.
TEST(ImportV2RoundTrip, ExportedTerrainTrianglesComeBack) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd(scratch.path());
  store::CurrentStoreScope keep;
  // Loading a store takes its origin and options into process-wide values.
  struct Restore {
    double x = store::StoreOriginX, y = store::StoreOriginY;
    uint32_t words[4];
    store::VsfRecord* record = store::CurrentSettingsRecord;
    Restore() { std::copy(std::begin(store::OptionWords), std::end(store::OptionWords), words); }
    ~Restore() {
      store::StoreOriginX = x, store::StoreOriginY = y;
      std::copy(std::begin(words), std::end(words), store::OptionWords);
      store::CurrentSettingsRecord = record;
    }
  } restore;
  store::BinManager original;
  ASSERT_EQ(original.LoadFromFile(testing_support::SourceDir() / "sample" / "vsfdata" / "eksport.vsf"),
            store::VsfLoad::Loaded);
  store::CurrentStore = &original;
  VsfRecord* file = original.SlotAt(1);
  convert::SceneryExporter exporter(original);
  for (const convert::ExportOptionCode& o : convert::kExportOptionCodes)
    exporter.options.*o.flag = file->U16At(20 + 2 * (o.code >> 4)) >> (o.code & 15) & 1;
  // Set after the loop, because the options stored in the file may have switched triangles off.
  exporter.options.triangles = true;
  // A constant in place of random numbers makes the exported text the same on every run.
  exporter.randomBelow = [](int) { return 0; };
  std::string error;
  ASSERT_TRUE(exporter.Export(file, store::ReadNameText(file), "scenery\\EXPORT.INC", &error)) << error;
  // The store's triangles as sets of vertices.
  std::multiset<std::vector<int64_t>> expected;
  std::set<std::vector<int64_t>> corners;
  for (int i = 1; i < original.SlotCount(); ++i) {
    VsfRecord* r = original.SlotAt(i);
    // Skips empty slots and continuation slots, then keeps group 3 records with bit 0x80 set.
    if (!r || r->count < 1 || r->Group() != 3 || !(r->kind & 0x80)) continue;
    std::vector<int64_t> v;
    for (int k = 1; k <= 3; ++k) {
      corners.insert({r->points[k].x.Get(), r->points[k].y.Get(), r->points[k].z.Get()});
      v.push_back(r->points[k].x.Get()), v.push_back(r->points[k].y.Get()), v.push_back(r->points[k].z.Get());
    }
    expected.insert(v);
  }
  ASSERT_GE(expected.size(), 2u) << "the sample has terrain triangles";

  InstallStatementParser();
  SymScenery* previous = CurrentScenery;
  auto scenery = std::make_unique<SymScenery>(nullptr, "scenery\\EXPORT.SCN");
  CurrentScenery = scenery.get();
  ASSERT_TRUE(scenery->Load());
  scenery->ExpandIncludes(0);
  const convert::ImportV2Result r = convert::ImportSceneryV2(*scenery, {});
  // The scenery is destroyed while CurrentScenery still points to it; only then is the previous
  // one put back.
  scenery.reset();
  CurrentScenery = previous;
  ASSERT_TRUE(r.saved) << r.error;
  store::BinManager back;
  // substr(8) drops the leading "vsfdata\", so the path is joined from its parts.
  ASSERT_EQ(back.LoadFromFile(scratch / "vsfdata" / r.fileName.substr(8)), store::VsfLoad::Loaded);
  // Every terrain triangle of the store has an imported triangle with the same corners (1 mm);
  // the triangles written from stitching and sections come as well and are not looked at.
  auto near = [](const std::vector<int64_t>& c, const StorePoint& p) {
    return std::llabs(c[0] - p.x.Get()) <= 8 && std::llabs(c[1] - p.y.Get()) <= 8 &&
           std::llabs(c[2] - p.z.Get()) <= 8;
  };
  std::map<std::vector<int64_t>, std::set<uint32_t>> pointsAt;
  int matched = 0;
  for (const std::vector<int64_t>& tri : expected) {
    bool any = false;
    for (int i = 1; i < back.SlotCount() && !any; ++i) {
      VsfRecord* t = back.SlotAt(i);
      if (!t || t->count < 1 || t->kind != 0x3000) continue;
      int hits = 0;
      for (int k = 1; k <= 3; ++k)
        for (int c = 0; c < 3; ++c) hits += near({tri[3 * c], tri[3 * c + 1], tri[3 * c + 2]}, t->points[k]);
      if (hits != 3) continue;
      any = true;
      for (int k = 1; k <= 3; ++k) {
        VsfRecord* p = back.RecordAt(t->U32At(64 + 4 * k));
        ASSERT_TRUE(p && p->kind == 0x1000);
        // Files the point id under the exact corner of the original store, not under the imported
        // position, so a rounding difference of a few units cannot split one corner into two
        // entries.
        for (int c = 0; c < 3; ++c)
          if (const std::vector<int64_t> corner{tri[3 * c], tri[3 * c + 1], tri[3 * c + 2]};
              near(corner, t->points[k]))
            pointsAt[corner].insert(t->U32At(64 + 4 * k));
      }
    }
    matched += any;
  }
  EXPECT_EQ(size_t(matched), expected.size());
  EXPECT_EQ(pointsAt.size(), corners.size());
  for (const auto& [corner, ids] : pointsAt) EXPECT_EQ(ids.size(), 1u) << "one loose point per corner";
  // Two triangles with a common edge have 4 corners, not 6. Without such sharing in the sample,
  // the check for one point per corner would prove nothing.
  EXPECT_LT(corners.size(), 3 * expected.size()) << "the sample's triangles share corners";
}

}  // namespace
