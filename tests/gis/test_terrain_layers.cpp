// Terrain layers of the store as a whole: gluing objects onto the terrain by either height
// source, removing a layer pair or the terrain of an area, marking triangles for export and
// turning them face up.
#include <gtest/gtest.h>

#include <cstring>

#include "TerrainFixture.h"
#include "gis/Terrainlayers.h"
#include "store/Binpoint.h"
#include "store/Terrain.h"

using namespace gis_test;

namespace {

class TerrainLayers : public TerrainStore {
 protected:
  // A bed record whose +36 holds the ballast height in millimetres.
  VsfRecord* Bed(uint16_t mm) {
    VsfRecord* bed = build.NameRecord(0x2100, "TpD1");
    bed->SetU16At(36, mm);
    return bed;
  }
  static void ExpectHeights(const VsfRecord* r, int32_t z) {
    for (const StorePoint& p : r->points) EXPECT_EQ(p.z.Get(), z);
  }
};

}  // namespace

// The lift of tracks and roads comes from their bed record, at least 0.1 m; forest walls sit on
// the ground. Under both height sources.
TEST_F(TerrainLayers, GlueLiftsLinesByTheirBallast) {
  struct Case {
    const char* what;
    uint16_t kind;
    int bedMm;  // -1: no bed record
    int32_t lift;
  };
  const Case cases[] = {
      {"track on 0.9 m of ballast", 0x4001, 900, 7373},
      {"track on 5 cm: below 0.1 m", 0x4001, 50, 6390},
      {"track without a bed record", 0x4001, -1, 6390},
      {"road without a bed record", 0x5001, -1, 1638},
      {"road on 0.5 m", 0x5001, 500, 4096},
      {"forest wall", 0x7901, 900, 0},
  };
  for (int mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode ? ", points" : ", triangles"));
      bin.Clear();
      state.terrainHeightMode = mode;
      if (mode == 0) {
        FlatGround(100);
      } else {
        for (double x : {-30.0, 30.0})
          for (double y : {-30.0, 0.0, 30.0, 60.0, 90.0}) build.LoosePoint(P(x, y, 100), 0x1100);
      }
      VsfRecord* line = build.Straight(P(0, 0, 3), P(0, 50, 7), c.kind);
      if (c.bedMm >= 0) line->word88 = Id(Bed(uint16_t(c.bedMm)));
      const gis::GlueCounts glued = gis::GlueToTerrain(false);
      EXPECT_EQ(glued.points, 4);
      ExpectHeights(line, M(100) + c.lift);
    }
  }
}

// Objects on a gradeline follow it; a signal bound to a track keeps its height; a free tree
// takes the terrain's, only when the unlocked objects are glued too; no height, no change.
TEST_F(TerrainLayers, GlueLeavesBoundObjectsAndPointsWithoutHeight) {
  FlatGround(100);
  VsfRecord* grade = build.Straight(P(0, 0, 5), P(0, 100, 5), 0x7101);
  VsfRecord* onGrade = build.Straight(P(0, 0, 5), P(0, 100, 5));
  onGrade->nameLink = Id(grade);
  VsfRecord* track = build.Straight(P(10, 0, 5), P(10, 100, 5));
  VsfRecord* signal = bin.Allocate(0x9001, 1, false);
  signal->nameLink = Id(track);
  signal->Control1() = P(12, 50, 7);
  VsfRecord* tree = bin.Allocate(0xA600, 1, false);
  tree->Control1() = P(-20, 50, 7);
  VsfRecord* far = build.Straight(P(5000, 0, 5), P(5000, 100, 5));

  gis::GlueToTerrain(false);
  EXPECT_EQ(onGrade->End1().z.Get(), M(5));
  EXPECT_EQ(track->End1().z.Get(), M(100) + 6390);
  EXPECT_EQ(tree->Control1().z.Get(), M(7)) << "lines only";
  gis::GlueToTerrain(true);
  EXPECT_EQ(signal->Control1().z.Get(), M(7));
  EXPECT_EQ(tree->Control1().z.Get(), M(100));
  EXPECT_EQ(far->End1().z.Get(), M(5)) << "outside the terrain";
  EXPECT_EQ(grade->End1().z.Get(), M(5)) << "a gradeline is no track";
}

// A layer pair goes with every link to it: no triangle of another layer keeps the ID of a freed
// point or names a freed neighbour, and no neighbour inherits a freed triangle's link.
TEST_F(TerrainLayers, LayerPairRemovalCountsAndUnlinks) {
  VsfRecord* kept = build.LoosePoint(P(0, 0, 1), 0x1000);
  VsfRecord* a = build.LoosePoint(P(10, 0, 1), 0x1200);
  VsfRecord* b = build.LoosePoint(P(10, 10, 1), 0x1200);
  VsfRecord* c = build.LoosePoint(P(0, 10, 1), 0x1280);
  VsfRecord* gone1 = build.TriangleOn(kept, a, b, 0x3200);
  VsfRecord* gone2 = build.TriangleOn(kept, b, c, 0x3200);
  VsfRecord* stays = build.TriangleOn(kept, a, c, 0x3000);
  stays->nameLink = Id(gone1), stays->end1Link = Id(gone2), stays->end2Link = Id(gone1);

  const gis::RemovedCounts removed = gis::RemoveTerrainLayers(2);
  EXPECT_EQ(removed.points, 3);
  EXPECT_EQ(removed.triangles, 2);
  EXPECT_EQ(kept->count, 1);
  EXPECT_EQ(stays->count, 1);
  EXPECT_EQ(stays->baseLink.Get(), Id(kept));
  EXPECT_EQ(stays->offset.Get(), 0);
  EXPECT_EQ(stays->nameLink.Get(), 0u);
  EXPECT_EQ(stays->end1Link.Get(), 0u);
  ExpectNoLinkToFreedSlots();

  EXPECT_EQ(gis::RemoveTerrainLayers(2).points, 0);
  for (int outside : {-1, 6, 0x20}) EXPECT_EQ(gis::RemoveTerrainLayers(outside).points, 0);
  EXPECT_EQ(kept->count, 1);
}

// The area removal frees the layer-0x10 points and layer-0x30 triangles with x + y above -5450 m,
// and unlinks them as the layer removal does.
TEST_F(TerrainLayers, AreaRemovalUnlinksLikeTheLayerRemoval) {
  const double bound = -5450.0 / 2;  // x = y: x + y = -5450 m on the bound
  VsfRecord* inside = build.LoosePoint(P(0, 0, 1), 0x1000);
  VsfRecord* outside = build.LoosePoint(P(bound - 1, bound - 1, 1), 0x1000);
  VsfRecord* onBound = build.LoosePoint(P(bound, bound, 1), 0x1000);
  VsfRecord* otherLayer = build.LoosePoint(P(5, 0, 1), 0x1100);
  VsfRecord* far1 = build.LoosePoint(P(bound - 10, bound - 10, 1), 0x1000);
  VsfRecord* far2 = build.LoosePoint(P(bound - 10, bound - 20, 1), 0x1000);
  VsfRecord* gone = build.TriangleOn(inside, otherLayer, far1, 0x3000);
  VsfRecord* kept31 = build.TriangleOn(inside, otherLayer, far1, 0x3100);
  kept31->nameLink = Id(gone);
  VsfRecord* keptFar = build.TriangleOn(outside, far1, far2, 0x3000);

  const gis::RemovedCounts removed = gis::RemoveTerrainArea();
  EXPECT_EQ(removed.points, 1);
  EXPECT_EQ(removed.triangles, 1);
  EXPECT_EQ(inside->count, 0);
  EXPECT_EQ(outside->count, 1);
  EXPECT_EQ(onBound->count, 1) << "on the bound stays";
  EXPECT_EQ(otherLayer->count, 1);
  EXPECT_EQ(keptFar->count, 1);
  EXPECT_EQ(kept31->baseLink.Get(), 0u) << "the freed point's ID is gone";
  EXPECT_EQ(kept31->nameLink.Get(), 0u);
  ExpectNoLinkToFreedSlots();
}

TEST_F(TerrainLayers, MarkForExportSetsKindBitOnEveryTriangle) {
  std::vector<VsfRecord*> ground = FlatGround(1);
  ground.push_back(build.Triangle(P(0, 0), P(1, 0), P(0, 1), 0x3580));
  VsfRecord* point = build.LoosePoint(P(0, 0), 0x1000);
  EXPECT_EQ(gis::MarkTrianglesForExport(), 3);
  for (VsfRecord* t : ground) EXPECT_EQ(t->kind & 0x80, 0x80);
  EXPECT_EQ(ground[2]->kind.Get(), 0x3580);
  EXPECT_EQ(point->kind.Get(), 0x1000);
}

// Clockwise and degenerate triangles of layer 0x30 turn, with their links; counter-clockwise
// ones, other layers and triangles without extent stay.
TEST_F(TerrainLayers, FlipTurnsClockwiseAndDegenerateTrianglesOfLayer30) {
  struct Case {
    const char* what;
    StorePoint a, b, c;
    uint16_t kind;
    bool noExtent;
    bool turns;
  };
  const Case cases[] = {
      {"clockwise", P(0, 0), P(0, 10), P(10, 0), 0x3000, false, true},
      {"counter-clockwise", P(0, 0), P(10, 0), P(0, 10), 0x3000, false, false},
      {"on one line", P(0, 0), P(5, 5), P(10, 10), 0x3000, false, true},
      {"clockwise, exported", P(0, 0), P(0, 10), P(10, 0), 0x3080, false, true},
      {"clockwise on layer 0x31", P(0, 0), P(0, 10), P(10, 0), 0x3100, false, false},
      {"clockwise without extent", P(0, 0), P(0, 10), P(10, 0), 0x3000, true, false},
      {"clockwise far from the origin", P(260000, 260000), P(260000, 260010), P(260010, 260000), 0x3000, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bin.Clear();
    VsfRecord* t = build.Triangle(c.a, c.b, c.c, c.kind);
    if (c.noExtent) t->value = 0;
    t->nameLink = 0x1000, t->end1Link = 0x2000, t->end2Link = 0x3000;
    t->baseLink = 0x4000, t->SetU32At(72, 0x5000), t->SetU32At(76, 0x6000);
    EXPECT_EQ(gis::FlipTrianglesFaceUp(), c.turns ? 1 : 0);
    EXPECT_TRUE(t->points[1] == c.a);
    EXPECT_TRUE(t->points[2] == (c.turns ? c.c : c.b));
    EXPECT_TRUE(t->points[3] == (c.turns ? c.b : c.c));
    EXPECT_EQ(t->nameLink.Get(), c.turns ? 0x3000u : 0x1000u);
    EXPECT_EQ(t->end1Link.Get(), 0x2000u);
    EXPECT_EQ(t->end2Link.Get(), c.turns ? 0x1000u : 0x3000u);
    EXPECT_EQ(t->U32At(72), c.turns ? 0x6000u : 0x5000u);
    EXPECT_EQ(t->U32At(76), c.turns ? 0x5000u : 0x6000u);
  }
}
