// sample/vsfdata/eksport.vsf: a small store of ours with every kind the track export writes and an
// export-file record. The test builds it with the store builder and checks that the file in the
// sample root is exactly that store, loads and saves byte for byte, and exports to scenery text
// that reads back without error items. VARNOLET_WRITE_SAMPLES=1 writes the file anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <vector>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "platform/FileIo.h"
#include "scenery/Symdynamic.h"
#include "scenery/Syminclude.h"
#include "scenery/Symnode.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtrainset.h"
#include "scenery/Symtriangles.h"
#include "store/Binman.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using convert_test::Id;
using convert_test::Named;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// Option bits of the export-file record: weather and FirstInit, buffer stops, platform caps,
// track beds, switch beds, curve limits, roads and rivers without grade lines, signs.
void SetOption(VsfRecord* r, int code) {
  r->SetU16At(20 + 2 * (code >> 4), uint16_t(r->U16At(20 + 2 * (code >> 4)) | 1u << (code & 15)));
}

void BuildSample(store::BinManager& bin) {
  testing_support::StoreBuilder build(bin);
  VsfRecord* file = bin.Allocate(store::kKindSceneryName, 1, false);
  std::memcpy(bin.Header()->coordinateSystem, "PUWG1992", 8);
  bin.Header()->SetOriginKm(500, 300);
  bin.Header()->version = 16;
  for (int g = 0; g < 16; ++g) file->SetU16At(20 + 2 * g, g == 4 || g == 8 || g == 9 ? 0x7FFF : 0xFFFF);
  for (int code : {1, 3, 4, 5, 6, 7, 8, 21, 22, 24, 25, 26}) SetOption(file, code);
  store::SetRecordText(file, "scenery\\EXPORT.SCN");

  VsfRecord* rail = Named(0x2040, "rail_screw_used1");
  rail->SetU32At(20, 4000), rail->SetU32At(24, 25000), rail->SetU16At(28, 20), rail->SetU16At(34, 150);
  VsfRecord* bed = Named(0x2100, "TpD1");
  bed->SetU16At(30, 200), bed->SetU16At(32, 3200), bed->SetU16At(36, 600);
  VsfRecord* platform = Named(0x2100, "PlatePlatform3_side");
  platform->SetU16At(30, 760), platform->SetU16At(32, 2500);
  VsfRecord* event = Named(0x2E40, "przejazd_info");
  VsfRecord* section = Named(0x2F40, "izolacja1");
  Named(0x2220, "// Eksport przykładowego magazynu");

  auto track = [&](VsfRecord* r, const char* name) {
    store::SetObjectText(r, name);
    r->word84 = Id(rail), r->word88 = Id(bed), r->limit = 255;
    return r;
  };
  VsfRecord* a = track(build.Straight(P(0, 0, 100), P(0, 120, 100)), "t1");
  a->value = 1000;
  a->word80 = Id(section);
  a->word100 = Id(event) | 2;
  VsfRecord* b = track(build.Arc(P(0, 120, 100), P(20, 230, 100), M(400), false), "t2");
  b->value = 1120;
  VsfRecord* c = track(build.Straight(P(20, 230, 100), P(40, 330, 100)), "t3");
  build.Chain({a, b, c});
  store::WriteCompactLimit(c, 80);

  VsfRecord* sw = bin.Allocate(0x4011, 2, false);
  store::SetObjectText(sw, "zw1");
  sw->End1() = P(60, 0, 100), sw->Control1() = P(60, 11, 100), sw->Control2() = P(60, 22, 100),
  sw->End2() = P(60, 33.23, 100);
  sw->length = M(33.23), sw->limit = 255, sw->word84 = Id(rail), sw->word88 = Id(bed);
  VsfRecord* branch = sw->Next();
  branch->kind = 0x4013;
  branch->End1() = P(60, 0, 100), branch->Control1() = P(60.1, 11, 100),
  branch->Control2() = P(60.7, 22, 100), branch->End2() = P(61.6, 33, 100);
  branch->SetU32At(116, uint32_t(M(300)));

  VsfRecord* road = build.Straight(P(100, 0, 100), P(100, 60, 100), 0x5001);
  store::SetObjectText(road, "peron1");
  road->word88 = Id(platform), road->limit = 255;
  VsfRecord* river = build.Straight(P(140, 0, 98), P(150, 80, 98), 0x6001);
  store::SetObjectText(river, "rzeka");
  river->limit = 255;

  // Signals and signs: a main signal by its include, a sign without a file record (the default
  // include), a sign as a text model.
  VsfRecord* semFile = Named(0x2095, "sem\\sp4.inc");
  semFile->SetU32At(4, 1);
  VsfRecord* semaphore = bin.Allocate(0x9505, 1, false);
  semaphore->points[1] = P(3, 110, 100), semaphore->angle = 0.0f, semaphore->word84 = Id(semFile);
  store::SetObjectText(semaphore, "IIISp12-a_A");
  VsfRecord* w4 = bin.Allocate(0x9101, 1, false);
  w4->points[1] = P(3, 60, 100), w4->angle = 0.0f, w4->SetU16At(92, 120);
  store::SetObjectText(w4, "W4_1");
  VsfRecord* signModel = Named(0x2090, "znaki\\w6.t3d");
  VsfRecord* w6 = bin.Allocate(0x9000, 1, false);
  w6->points[1] = P(-3, 80, 100), w6->angle = 1.5f, w6->word84 = Id(signModel);
  store::SetObjectText(w6, "W6_1");

  // Point objects: a house by its include scaled against its base size, a hut as a model.
  VsfRecord* houseFile = Named(0x20A0, "obiekty\\dom.inc");
  VsfRecord* houseName = Named(0x21A0, "dom1");
  houseName->SetU32At(20, 8000), houseName->SetU32At(24, 6000);
  VsfRecord* house = bin.Allocate(0xA000, 1, false);
  house->points[1] = P(30, 40, 101), house->angle = 0.5f, house->word84 = Id(houseFile);
  house->word88 = Id(houseName), house->SetF32At(100, 16), house->SetF32At(104, 6);
  store::SetObjectText(house, "dom_a");
  VsfRecord* hutFile = Named(0x20A0, "obiekty\\budka.e3d");
  VsfRecord* hut = bin.Allocate(0xA000, 1, false);
  hut->points[1] = P(-20, 10, 100), hut->angle = 0.0f, hut->word84 = Id(hutFile);
  store::SetObjectText(hut, "budka");

  // A catenary pole with a chainage plate, and a second pole: a wire span runs from the first to
  // the second. (The hectometre table stands on a pole of its own below: its mark "#" is the
  // first byte of the text, which a pole's name takes.)
  VsfRecord* plate = Named(0x2080, "tra\\sb165-3d.inc");
  VsfRecord* poleFile = Named(0x2080, "tra\\slup-3d.inc");
  VsfRecord* pole = bin.Allocate(0x8000, 1, false);
  pole->points[0] = P(-4, 70, 100), pole->points[1] = P(-4, 70, 100);
  pole->value = 1070000, pole->SetU32At(92, Id(plate));
  store::SetObjectText(pole, "s1");
  VsfRecord* pole2 = bin.Allocate(0x8000, 1, false);
  pole2->points[0] = P(-4, 120, 100), pole2->points[1] = P(-4, 120, 100);
  store::SetObjectText(pole2, "s2");
  pole->points[2] = P(-2, 70, 106), pole->points[3] = P(-2, 71, 106);
  pole2->points[2] = P(-2, 120, 106), pole2->points[3] = P(-2, 121, 106);
  for (VsfRecord* p : {pole, pole2}) p->word84 = Id(poleFile), p->angle = 0.0f;
  pole->end2Link = Id(pole2), pole2->end1Link = Id(pole);

  // Poles of the other include forms along the road: by its second point (scheme 15), a "tr/"
  // pole with its second name, and a template; spans run from one to the next, and a cross wire
  // hangs on a gantry beside them.
  VsfRecord* byPoint = Named(0x2080, "tra\\slupek-2k.inc");
  byPoint->SetU32At(4, 15);
  VsfRecord* trPole = Named(0x2080, "tr\\slup-2j.inc");
  trPole->SetU32At(4, 17);
  VsfRecord* templated = Named(0x2080, "tra\\slup-*T.inc *T *X *Y *Z *A");
  VsfRecord* second = Named(0x2080, "r1");
  VsfRecord* row[3];
  const VsfRecord* rowFiles[3] = {byPoint, trPole, templated};
  for (int i = 0; i < 3; ++i) {
    row[i] = bin.Allocate(0x8000, 1, false);
    const double north = 5 + 50.0 * i;
    row[i]->points[0] = P(104, north, 100), row[i]->points[1] = P(104, north, 100);
    row[i]->points[2] = P(102.5, north, 105.5), row[i]->points[3] = P(102.5, north + 1, 105.5);
    row[i]->word84 = Id(rowFiles[i]), row[i]->word88 = Id(second), row[i]->angle = 0.0f;
    store::SetObjectText(row[i], ("r" + std::to_string(i + 3)).c_str());
  }
  for (int i = 0; i < 2; ++i) row[i]->end2Link = Id(row[i + 1]), row[i + 1]->end1Link = Id(row[i]);
  VsfRecord* gantryFile = Named(0x20A0, "tra\\bramka.inc");
  VsfRecord* gantry = bin.Allocate(0xA800, 1, false);
  gantry->points[1] = P(110, 80, 100), gantry->angle = float(std::numbers::pi / 2),
  gantry->word84 = Id(gantryFile);
  gantry->SetF32At(100, 12);
  store::SetObjectText(gantry, "bramka1");
  VsfRecord* crossWire = bin.Allocate(0x8000, 1, false);
  crossWire->points[0] = crossWire->points[1] = P(115, 80, 100);
  crossWire->points[2] = crossWire->points[3] = P(115, 80, 106);
  crossWire->word84 = Id(Named(0x2080, "tra\\-2.inc")), crossWire->baseLink = Id(gantry);
  store::SetObjectText(crossWire, "p1");

  // Terrain: two triangles of grass (its sizes are repaired by the export) and one without a
  // texture record.
  VsfRecord* grass = Named(0x2030, "grass");
  const double corners[3][3][2] = {
      {{-20, -20}, {20, -20}, {-20, 20}}, {{20, -20}, {20, 20}, {-20, 20}}, {{20, 20}, {60, 20}, {20, 60}}};
  for (int t = 0; t < 3; ++t) {
    VsfRecord* tri = bin.Allocate(0x3080, 1, false);
    for (int v = 0; v < 3; ++v)
      tri->points[v + 1] = P(corners[t][v][0] + 200, corners[t][v][1], 99 + v * 0.5);
    if (t < 2) tri->word80 = Id(grass);
    store::UpdateTriangleCentre(tri);
  }

  // A chain of three cross sections across the first track with a hectometre post on the first,
  // a stitching between track and road ends, and a forest wall whose ground fan reaches the
  // sections' right ends.
  VsfRecord* post = Named(0x2072, "hm=tra\\hm.inc *T *X *Y *Z *A");
  post->SetU16At(46, uint16_t(-300));
  VsfRecord* meadow = Named(0x2172, "grass");
  meadow->SetU32At(20, 4000), meadow->SetU32At(24, 4000);
  VsfRecord* sections[3];
  for (int i = 0; i < 3; ++i) {
    const double north = 10 + 20.0 * i;
    VsfRecord* x = sections[i] = bin.Allocate(i == 0 ? 0x7201 : 0x7200, 1, false);
    x->value = 12300 + 20000 * i;
    x->points[0] = P(-8, north, 100.5), x->points[1] = P(-4, north, 100), x->points[2] = P(0, north, 100);
    x->points[3] = P(8, north, 100.5);
    x->angle = 0.0f, x->word84 = Id(meadow);
    const int distances[5] = {7000, 5500, 4500, 3500, 2000}, heights[5] = {500, -300, -800, -300, -200};
    for (int k = 0; k < 5; ++k) {
      x->SetU16At(88 + 4 * k, uint16_t(distances[k])), x->SetU16At(90 + 4 * k, uint16_t(heights[k]));
      x->SetU16At(88 + 4 * (9 - k), uint16_t(distances[k])),
          x->SetU16At(90 + 4 * (9 - k), uint16_t(heights[k]));
    }
    if (i > 0) sections[i - 1]->end2Link = Id(x), x->end1Link = Id(sections[i - 1]) + 1;
  }
  sections[0]->word80 = Id(post);
  VsfRecord* stitch = bin.Allocate(0x7300, 1, false);
  stitch->nameLink = Id(a) + 1, stitch->SetU32At(68, Id(road));
  stitch->SetU32At(80, 2), stitch->SetU32At(88, Id(river)), stitch->SetU32At(92, Id(road) + 1);
  VsfRecord* wallType = Named(0x2179, "las1");
  wallType->SetU32At(20, 30000), wallType->SetU32At(24, 15000);
  VsfRecord* wall = bin.Allocate(0x7900, 1, false);
  wall->End1() = P(30, 10, 100), wall->End2() = P(30, 50, 100), wall->length = M(40), wall->value = 50000;
  wall->word84 = Id(wallType), wall->nameLink = Id(sections[0]) + 1, wall->SetU16At(80, 3);

  // A train of two coupled vehicles on the first track.
  VsfRecord* model = Named(0x20B0, "PKP/EN57/EN57.mmd");
  VsfRecord* skin = Named(0x21B0, "PKP/EN57/en57-1");
  VsfRecord* head = bin.Allocate(0xB000, 1, false);
  VsfRecord* tail = bin.Allocate(0xB000, 1, false);
  for (VsfRecord* v : {head, tail}) v->nameLink = Id(a), v->word84 = Id(model), v->word88 = Id(skin);
  head->points[0] = P(0, 20, 100), head->points[1] = P(0, 40, 100), head->SetF32At(100, 1000);
  tail->points[0] = P(0, 0, 100), tail->points[1] = P(0, 20, 100), tail->SetF32At(100, 3000);
  head->end2Link = Id(tail), tail->end1Link = Id(head);
  store::SetObjectText(head, "EN57-1");
  store::SetObjectText(tail, "EN57-1b");
  Named(0x2220, "// koniec");

  // A pole with a hectometre table at 40 m of the line (rounded, hectometre 0.0): the table's
  // mark stands where the name would.
  VsfRecord* table = bin.Allocate(0x8000, 1, false);
  table->points[0] = table->points[1] = P(-4, 40, 100);
  table->points[2] = P(-2, 40, 106), table->points[3] = P(-2, 41, 106);
  table->word84 = Id(Named(0x2080, "tra\\slup-r1.inc")), table->angle = 0.0f, table->value = 40000;
  store::SetPlateText(table, "#0");
}

std::filesystem::path SampleFile() { return testing_support::SourceDir() / "sample/vsfdata/eksport.vsf"; }

TEST(SampleStore, IsWhatTheBuilderMakesAndRoundTrips) {
  store::BinManager built;
  BuildSample(built);
  testing_support::ScratchDir scratch;
  ASSERT_TRUE(built.SaveToFile(scratch / "built.vsf"));
  std::string expected = testing_support::ReadFile(scratch / "built.vsf");
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) {
    ASSERT_TRUE(plat::WriteFileAtomic(SampleFile(), expected));
  }
  std::string bytes = testing_support::ReadFile(SampleFile());
  EXPECT_EQ(bytes, expected) << "sample/vsfdata/eksport.vsf differs from the store the builder makes";

  store::BinManager loaded;
  std::string error;
  ASSERT_EQ(loaded.LoadFromFile(SampleFile(), &error), store::VsfLoad::Loaded) << error;
  ASSERT_TRUE(loaded.SaveToFile(scratch / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(scratch / "again.vsf"), bytes);
}

TEST(SampleStore, ExportsTextThatLoadsWithoutErrorItems) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd(scratch.path());
  store::BinManager bin;
  ASSERT_EQ(bin.LoadFromFile(SampleFile()), store::VsfLoad::Loaded);
  store::CurrentStore = &bin;
  VsfRecord* file = bin.SlotAt(1);
  ASSERT_EQ(file->kind, store::kKindSceneryName);
  convert::SceneryExporter exporter(bin);
  for (const convert::ExportOptionCode& o : convert::kExportOptionCodes)
    exporter.options.*o.flag = file->U16At(20 + 2 * (o.code >> 4)) >> (o.code & 15) & 1;
  exporter.randomBelow = [](int) { return 0; };
  std::string error;
  ASSERT_TRUE(exporter.Export(file, store::ReadNameText(file), "scenery\\EXPORT.INC", &error)) << error;
  std::string text = testing_support::ReadFile(scratch / "scenery/EXPORT.SCN");
  for (const char* expected :
       {"node -1 0 t1 track normal 1 1.435 0.15 25 20 0 flat vis\r\nrail_screw_used1 4 TpD1 ",
        "\r\nevent1 przejazd_info\r\nisolated izolacja1\r\nendtrack", "node -1 0 zw1 track switch ",
        "include 6-9-9/r33230.inc zw1 ", "node -1 0 peron1 track road ",
        "node -1 0 none track road 0 0 0 0 0 0 flat vis\r\n", "node -1 0 rzeka track river ",
        "include koziolbeton.inc none ", "\r\nvelocity 80\r\n", "sky skj_day1.t3d endsky\r\n",
        "// koniec\r\n", "include sem/sp4.inc IIISp12 -3 100 110 90 A none end\r\n",
        "include W5.inc W4_1 -3 100 60 90 0 0 120 0 end\r\n",
        "node -1 0 W6_1 model 3 100 80 175.9437 znaki/w6.t3d none endmodel\r\n",
        "include obiekty/dom.inc dom1 -30 101 40 298.6479 16 6 2 1 end\r\n",
        "node -1 0 budka model 20 100 10 270 obiekty/budka.t3d none endmodel\r\n",
        "\r\nFirstInit\r\n\r\n\r\ntrainset none t1 40 0.0\r\n"
        "node -1 0 EN57-1 dynamic PKP\\EN57 en57-1 EN57 0.0 headdriver 0 0 enddynamic\r\n"
        "node -1 0 EN57-1b dynamic PKP\\EN57 en57-1 EN57 0.0 passenger 0 0 enddynamic\r\n"
        "endtrainset\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  SymScenery scenery(nullptr, "scenery\\EXPORT.SCN");
  SymScenery* previous = CurrentScenery;
  CurrentScenery = &scenery;
  ASSERT_TRUE(scenery.Load());
  int errors = 0;
  std::map<std::string, SymPoint> includes, models, byFile;
  std::vector<std::string> vehicles;
  std::vector<SymTraction*> spans;
  std::vector<SymTriangles*> triangles;
  for (SymItem* item = scenery.firstChild; item; item = item->Next()) {
    errors += item->TypeId() == symtype::Error;
    if (auto* include = dynamic_cast<SymInclude*>(item); include && include->Count() > 1)
      includes.emplace(std::string(include->Word(1)), include->Position()),
          byFile[std::string(include->Word(0))] = include->Position();
    if (auto* node = dynamic_cast<SymNodeModel*>(item)) models[node->Name()] = node->position;
    if (auto* span = dynamic_cast<SymTraction*>(item)) spans.push_back(span);
    if (auto* mesh = dynamic_cast<SymTriangles*>(item)) triangles.push_back(mesh);
    if (auto* set = dynamic_cast<SymTrainSet*>(item)) {
      EXPECT_EQ(set->track, "t1");
      for (SymItem* v = set->firstChild; v; v = v->Next())
        if (auto* vehicle = dynamic_cast<SymNodeDynamic*>(v)) vehicles.push_back(vehicle->Name());
    }
  }
  CurrentScenery = previous;
  EXPECT_EQ(errors, 0) << text;
  // Signals and objects come back where the store has them (x = -east, height, north).
  auto near = [](const SymPoint& p, double x, double y, double z) {
    return std::fabs(p.x - x) < 0.001 && std::fabs(p.y - y) < 0.001 && std::fabs(p.z - z) < 0.001;
  };
  EXPECT_TRUE(near(includes["IIISp12"], -3, 100, 110));
  EXPECT_TRUE(near(includes["W4_1"], -3, 100, 60));
  EXPECT_TRUE(near(includes["dom1"], -30, 101, 40));
  EXPECT_TRUE(near(models["W6_1"], 3, 100, 80));
  EXPECT_TRUE(near(models["budka"], 20, 100, 10));
  EXPECT_EQ(vehicles, (std::vector<std::string>{"EN57-1", "EN57-1b"}));
  // Every wire span comes back with its four points: the poles' second points.
  const double spanEnds[3][2] = {{70, 120}, {5, 55}, {55, 105}};
  const double spanX[3] = {2, -102.5, -102.5}, spanH[3] = {106, 105.5, 105.5};
  ASSERT_EQ(spans.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SymTraction* found = nullptr;
    for (SymTraction* span : spans)
      if (near(span->wire1[0], spanX[i], spanH[i], spanEnds[i][0])) found = span;
    ASSERT_NE(found, nullptr) << i;
    EXPECT_TRUE(near(found->wire1[1], spanX[i], spanH[i], spanEnds[i][1])) << i;
    EXPECT_TRUE(near(found->wire2[0], spanX[i], spanH[i], spanEnds[i][0])) << i;
    EXPECT_TRUE(near(found->wire2[1], spanX[i], spanH[i], spanEnds[i][1])) << i;
  }
  // Every pole include where the store has it: the first pole by its plate, the second by its
  // own include, the "tr/" pole and the template by their positions; the pole by its second point
  // gives that point first.
  EXPECT_TRUE(near(includes["s1"], 4, 100, 70));
  EXPECT_TRUE(near(byFile["tra/slup-3d.inc"], 4, 100, 120));
  EXPECT_TRUE(near(byFile["tr/slup-2j.inc"], -102.5, 105.5, 55));  // "tr/": second point, then r1
  EXPECT_TRUE(near(includes["r1"], -104, 100, 105));               // the template
  EXPECT_NE(text.find("include tra/slupek-2k.inc -102.5 105.5 5 270 end\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("include tr/slup-2j.inc -102.5 105.5 55 270 r1 end\r\n"), std::string::npos);
  EXPECT_TRUE(near(byFile["tra/-2.inc"], -115, 100, 80));  // the cross wire beside the gantry
  // The hectometre table the sample claims: its line after its pole's, at the pole's foot.
  EXPECT_TRUE(near(byFile["tra/slup-r1.inc"], 4, 100, 40));
  EXPECT_NE(text.find("include tra/tablhm#5.inc tbhm 4 100 40 "), std::string::npos) << text;
  EXPECT_NE(text.find(" 0 0 0 0 end\r\n", text.find("include tra/tablhm#5.inc")), std::string::npos);
  // Terrain, the stitching, two meshes between the three sections, the wall and its fan: every
  // triangles node of whole triangles.
  for (const char* expected : {"include tra/hm.inc 0012300 4 99.7 10 0 end\r\n", "//szycie niwelet\r\n",
                               "node -1 0 12.3 triangles grass\r\n", "node -1 0 32.3 triangles grass\r\n",
                               "node -1 0 none triangles las1\r\n", "node -1 0 s12.3 triangles grass\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  EXPECT_EQ(triangles.size(), 8u);
  for (SymTriangles* node : triangles) {
    EXPECT_GT(node->Count(), 0);
    EXPECT_EQ(node->Count() % 3, 0) << node->Name();
  }
}

}  // namespace

// ---- the shifted export ----

#include <regex>

#include "convert/ExportTargets.h"
#include "convert/Fexport.h"
#include "platform/Asker.h"

namespace {

// The export of the sample through the dialog, plain or shifted by `eastKm`; its text with every
// number replaced by "#", so that only what the shift may not change is compared.
std::string ExportedShape(int eastKm, std::string* raw) {
  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd(scratch.path());
  plat::ScriptedAsker asker;
  plat::AskerScope askerScope{&asker};
  store::BinManager bin;
  EXPECT_EQ(bin.LoadFromFile(SampleFile()), store::VsfLoad::Loaded);
  store::CurrentStoreScope keep;
  store::CurrentStore = &bin;
  VsfRecord* file = bin.SlotAt(1);
  file->Bytes()[convert::kTargetShiftEast] = uint8_t(int8_t(eastKm));
  std::string text;
  {
    TFExport dialog;
    dialog.ExportStore = &bin;
    dialog.ExportVsfName = "eksport.vsf";
    dialog.ExportDate = "2026-12-14";
    dialog.show();
    dialog.BuExportSCNv2Click();
    EXPECT_TRUE(dialog.LastError.empty()) << dialog.LastError;
    text = testing_support::ReadFile(scratch / "scenery/EXPORT.SCN");
  }
  *raw = text;
  return std::regex_replace(text, std::regex("-?[0-9]+(\\.[0-9]+)?(e-?[0-9]+)?"), "#");
}

}  // namespace

// Shifted 2 km, the sample exports the same statements as unshifted: the isolated section, both
// vehicles and the stitching keep their links, only the coordinates move.
TEST(SampleStore, ShiftedExportKeepsEveryLink) {
  std::string plain, shifted;
  const std::string plainShape = ExportedShape(0, &plain);
  const std::string shiftedShape = ExportedShape(2, &shifted);
  ASSERT_FALSE(plain.empty());
  EXPECT_NE(shifted, plain);
  EXPECT_NE(shifted.find("isolated izolacja1"), std::string::npos) << shifted;
  EXPECT_NE(shifted.find("node -1 0 EN57-1 dynamic PKP\\EN57 en57-1 EN57 0.0 headdriver 0 0 enddynamic\r\n"),
            std::string::npos)
      << shifted;
  EXPECT_EQ(shiftedShape, plainShape);
}
