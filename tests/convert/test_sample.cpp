// sample/vsfdata/eksport.vsf: a small store of ours with every kind the track export writes and an
// export-file record. The test builds it with the store builder and checks that the file in the
// sample root is exactly that store, loads and saves byte for byte, and exports to scenery text
// that reads back without error items. VARNOLET_WRITE_SAMPLES=1 writes the file anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ConvertTestSupport.h"
#include "convert/Exporter.h"
#include "platform/FileIo.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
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
  for (int code : {1, 3, 4, 5, 6, 7, 21, 22, 25}) SetOption(file, code);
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
  Named(0x2220, "// koniec");
}

std::filesystem::path SampleFile() { return testing_support::SourceDir() / "sample/vsfdata/eksport.vsf"; }

TEST(SampleStore, IsWhatTheBuilderMakesAndRoundTrips) {
  store::BinManager built;
  BuildSample(built);
  testing_support::ScratchDir scratch;
  ASSERT_TRUE(built.SaveToFile(scratch / "built.vsf"));
  std::string expected = testing_support::ReadFile(scratch / "built.vsf");
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) ASSERT_TRUE(plat::WriteFileAtomic(SampleFile(), expected));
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
        "// koniec\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  SymScenery scenery(nullptr, "scenery\\EXPORT.SCN");
  SymScenery* previous = CurrentScenery;
  CurrentScenery = &scenery;
  ASSERT_TRUE(scenery.Load());
  int errors = 0;
  for (SymItem* item = scenery.firstChild; item; item = item->Next())
    errors += item->TypeId() == symtype::Error;
  CurrentScenery = previous;
  EXPECT_EQ(errors, 0) << text;
}

}  // namespace
