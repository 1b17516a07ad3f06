// sample/vsfdata/teren.vsf: a small terrain store of ours for the editor's terrain commands:
// loose points of layers 0x10 and 0x11 at 100 m on a 20 m grid, triangles over its western part
// bound to the points but without neighbour links, one of their points moved 3 m east with an
// NMT-100 point left at its old place, the grid's eastern part open to growth, a track on a bed
// record with 0.9 m of ballast and a tree. The test builds it and checks that the file in the
// sample root is exactly that store and loads and saves byte for byte. With
// VARNOLET_WRITE_SAMPLE set it writes the file instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gis/Terrainpoints.h"
#include "platform/FileIo.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::P;

namespace {

void BuildTerrainSample(store::BinManager& bin) {
  testing_support::StoreBuilder build(bin);
  VsfRecord* file = bin.Allocate(store::kKindSceneryName, 1, false);
  // The export file's layer masks as the sample export store has them, so the dialog exports it.
  for (int g = 0; g < 16; ++g) file->SetU16At(20 + 2 * g, g == 4 || g == 8 || g == 9 ? 0x7FFF : 0xFFFF);
  store::SetRecordText(file, "scenery\\teren.scn");
  store::VsfHeader* head = bin.Header();
  std::memcpy(head->coordinateSystem, "PUWG1992", 8);
  head->SetOriginKm(637, 486);
  head->version = 16;
  head->viewX = testing_support::M(60), head->viewY = testing_support::M(40), head->zoom = 10;

  // 7 x 5 points, x 0..120 m, y 0..80 m; NMT-100 points where (column + row) is even.
  std::vector<VsfRecord*> grid;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 7; ++col)
      grid.push_back(build.LoosePoint(P(col * 20, row * 20, 100), (col + row) % 2 ? 0x1000 : 0x1100));
  auto at = [&](int col, int row) { return grid[size_t(row * 7 + col)]; };
  // Triangles over columns 0..2, counter-clockwise, no neighbour links.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 2; ++col) {
      build.TriangleOn(at(col, row), at(col + 1, row), at(col + 1, row + 1));
      build.TriangleOn(at(col, row), at(col + 1, row + 1), at(col, row + 1));
    }
  // A point moved after the triangles were bound to it; an NMT-100 point stands at its old place.
  at(1, 2)->Control1() = P(23, 40, 100);
  build.LoosePoint(P(20, 40, 100), 0x1100);

  VsfRecord* bed = build.NameRecord(0x2100, "TpD1");
  bed->SetU16At(36, 900);
  VsfRecord* track = build.Straight(P(90, -20, 0), P(90, 100, 0));
  track->length = testing_support::M(120);  // the plane length, whatever the projection
  store::SetObjectText(track, "teren1");
  track->word88 = store::IdOfRecord(bed);
  // A tree as the KML import makes one: every point on its place, scale 1 both ways.
  VsfRecord* tree = bin.Allocate(gis::kKindKmlPoint, 1, false);
  for (store::StorePoint& p : tree->points) p = P(110, 30, 0);
  tree->SetF32At(100, 1.0f), tree->SetF32At(104, 1.0f);
}

std::filesystem::path SampleFile() { return testing_support::SourceDir() / "sample/vsfdata/teren.vsf"; }

}  // namespace

TEST(SampleTerrain, IsWhatTheBuilderMakesAndRoundTrips) {
  store::BinManager built;
  BuildTerrainSample(built);
  testing_support::ScratchDir scratch;
  ASSERT_TRUE(built.SaveToFile(scratch / "built.vsf"));
  const std::string expected = testing_support::ReadFile(scratch / "built.vsf");
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(plat::WriteFileAtomic(SampleFile(), expected));
  }
  const std::string bytes = testing_support::ReadFile(SampleFile());
  EXPECT_EQ(bytes, expected) << "sample/vsfdata/teren.vsf differs from the store the builder makes";

  store::BinManager loaded;
  std::string error;
  ASSERT_EQ(loaded.LoadFromFile(SampleFile(), &error), store::VsfLoad::Loaded) << error;
  ASSERT_TRUE(loaded.SaveToFile(scratch / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(scratch / "again.vsf"), bytes);
}
