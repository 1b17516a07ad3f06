// Terrain stores read from damaged files: every terrain command ends, stays inside the store and
// leaves no triangle naming a freed slot, whatever its vertex and neighbour links hold.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "TerrainFixture.h"
#include "gis/Terrainlayers.h"
#include "gis/Triangles.h"
#include "store/Binman.h"
#include "store/Terrain.h"
#include "support/Nonsense.h"

using namespace gis_test;

namespace {

// Builds small terrain stores, damages their links, coordinates or slot counts, or loads nonsense,
// and runs the terrain commands over them. The fixture's Build lays the same ground each time, a
// test spoils part of it, and RunEverything then repairs, grows, glues, flips, marks and removes,
// checking between steps for links to freed slots. The node pointers are valid only until the next
// bin.Clear(), so Build must follow each Clear. The members are public because the damage lambdas
// reach them through a TerrainDamaged&.
class TerrainDamaged : public TerrainStore {
 public:
  // Points a b c d under two triangles, a track on a bed record, a tree.
  void Build() {
    a = build.LoosePoint(P(0, 0, 1), 0x1100);
    b = build.LoosePoint(P(20, 0, 2), 0x1100);
    c = build.LoosePoint(P(20, 20, 3), 0x1000);
    d = build.LoosePoint(P(0, 20, 4), 0x1100);
    far = build.LoosePoint(P(10, -15, 2), 0x1000);
    t1 = build.TriangleOn(a, b, c);
    // On another layer than c on purpose: the area removal frees c (x + y = 40 m, above its bound)
    // but not this triangle, whose link to c must then be cleared.
    t2 = build.TriangleOn(a, c, d, 0x3200);
    track = build.Straight(P(5, 5, 0), P(15, 10, 0));
    bed = build.NameRecord(0x2100, "TpD1");
    bed->SetU16At(36, 900);
    track->word88 = Id(bed);
    VsfRecord* tree = bin.Allocate(0xA600, 1, false);
    tree->Control1() = P(8, 12, 0);
  }
  // Every command on the store, in the order a user might give them.
  void RunEverything() {
    // Slot numbers, not pointers: a command may free a triangle, so each one is looked up and its
    // kind tested again before use.
    std::vector<int> triangles;
    bin.EachCountedSlot([&](VsfRecord* r) {
      if (store::IsTriangle(r)) triangles.push_back(store::SlotOf(r));
    });
    gis::RepairAllTriangles();
    ExpectNoLinkToFreedSlots();
    for (int n : triangles)
      if (VsfRecord* t = bin.SlotAt(n); t && store::IsTriangle(t)) gis::RepairTriangle(t);
    for (int n : triangles)
      if (VsfRecord* t = bin.SlotAt(n); t && store::IsTriangle(t)) gis::GrowTriangle(t);
    ExpectNoLinkToFreedSlots();
    for (int mode : {0, 1}) {
      state.terrainHeightMode = mode;
      gis::GlueToTerrain(true);
    }
    // The removals come last, as they free the terrain that the earlier commands work on.
    gis::FlipTrianglesFaceUp();
    gis::MarkTrianglesForExport();
    gis::RemoveTerrainArea();
    ExpectNoLinkToFreedSlots();
    for (int pair = 0; pair < gis::kTerrainLayerPairs; ++pair) gis::RemoveTerrainLayers(pair);
    ExpectNoLinkToFreedSlots();
  }

  VsfRecord *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *far = nullptr;
  VsfRecord *t1 = nullptr, *t2 = nullptr, *track = nullptr, *bed = nullptr;
};

}  // namespace

TEST_F(TerrainDamaged, DamagedLinksGiveADefinedResult) {
  struct Case {
    const char* what;
    std::function<void(TerrainDamaged&)> damage;
  };
  const Case cases[] = {
      {"vertex link to a freed slot", [](TerrainDamaged& f) { store::ClearSlot(f.b); }},
      {"vertex link to a name record", [](TerrainDamaged& f) { f.t1->baseLink = f.Id(f.bed); }},
      {"vertex link to a second slot",
       [](TerrainDamaged& f) {
         VsfRecord* sw = f.bin.Allocate(0x4011, 2, false);
         f.t1->offset = int32_t(f.Id(sw) + 128);
       }},
      {"vertex links past the store",
       [](TerrainDamaged& f) {
         // IDs step by 128 a slot. These are the highest such ID in 31 bits, one that is -128 when
         // read as signed, and the first ID after the last slot.
         f.t1->baseLink = 0x7FFFFF80u, f.t1->offset = int32_t(0xFFFFFF80u);
         f.t2->length = int32_t(uint32_t(f.bin.SlotCount()) * 128);
       }},
      {"end codes up to 127",
       [](TerrainDamaged& f) {
         // The low seven bits of an ID carry the end code, so slot 5 with code 127 is 640 | 127 =
         // 767, still slot 5.
         f.t1->baseLink = f.Id(f.a) | 127, f.t1->offset = int32_t(f.Id(f.track) | 127);
         f.t2->length = int32_t(f.Id(f.track) | 2);
       }},
      {"neighbour ring and self links",
       [](TerrainDamaged& f) {
         // A walk along neighbours that keeps no account of where it has been would circle here
         // for ever; the last link names a point instead of a triangle.
         f.t1->nameLink = f.Id(f.t2), f.t2->nameLink = f.Id(f.t1);
         f.t1->end1Link = f.Id(f.t1), f.t1->end2Link = 0x7FFFFF80u, f.t2->end2Link = f.Id(f.a);
       }},
      {"equal vertices",
       [](TerrainDamaged& f) {
         // points[0] is the centre, so the vertices are 1 to 3, and the centre is computed anew
         // once they coincide.
         for (int k = 1; k <= 3; ++k) f.t1->points[k] = f.a->Control1();
         f.t1->baseLink = f.t1->offset = f.t1->length = int32_t(f.Id(f.a));
         store::UpdateTriangleCentre(f.t1);
       }},
      {"twin points under unbound vertices",
       [](TerrainDamaged& f) {
         // With b itself, four points now share the place of t1's unbound second vertex.
         for (int i = 0; i < 3; ++i) f.build.LoosePoint(f.b->Control1(), 0x1100);
         f.t1->offset = 0, f.t2->baseLink = 0;
       }},
      {"triangle bound to itself", [](TerrainDamaged& f) { f.t1->baseLink = f.Id(f.t1); }},
      {"far coordinates",
       [](TerrainDamaged& f) {
         // Differences between these two points reach 2^32 - 1, beyond 32-bit signed arithmetic.
         f.c->Control1() = store::MakePoint(INT32_MAX, INT32_MAX, INT32_MAX);
         f.far->Control1() = store::MakePoint(INT32_MIN, INT32_MIN, INT32_MIN);
         f.t1->points[3] = f.c->Control1();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    bin.Clear();
    Build();
    k.damage(*this);
    RunEverything();
  }
}

// A record claiming 127 slots in the last slot of a block reaches no record of the next block.
TEST_F(TerrainDamaged, RecordsAtABlockEndStayInTheirBlock) {
  for (uint16_t kind : {uint16_t(0x4001), uint16_t(0x3000), uint16_t(0x1000), uint16_t(0x7901)}) {
    SCOPED_TRACE(kind);
    bin.Clear();
    Build();
    state.terrainHeightMode = 0;
    // Ground under everything, then filler up to the block's last slot.
    build.Triangle(P(-1000, -1000, 50), P(1000, -1000, 50), P(1000, 1000, 50));
    while (bin.SlotCount() < bin.FirstBlockSlots() - 1) bin.Allocate(0x2100, 1, false);
    // Filling stopped one slot short, so this record takes the block's last slot.
    VsfRecord* last = bin.Allocate(kind, 1, false);
    ASSERT_EQ(store::SlotOf(last), bin.FirstBlockSlots() - 1);
    last->points[0] = P(5, 5, 0), last->points[1] = P(6, 5, 0), last->points[2] = P(7, 5, 0);
    last->points[3] = P(8, 5, 0);
    store::UpdateTriangleCentre(kind == 0x3000 ? last : nullptr);
    // Claimed only now, when the record already owns its single slot.
    last->count = 127;
    // It lies at 7 m over the 50 m ground, so gluing that ran on into this slot would change its
    // bytes.
    VsfRecord* next = build.Straight(P(100, 100, 7), P(110, 100, 7), 0x2001);
    ASSERT_EQ(store::SlotOf(next), bin.FirstBlockSlots());
    const std::string before(reinterpret_cast<const char*>(next), 128);
    gis::GlueToTerrain(true);
    gis::FlipTrianglesFaceUp();
    gis::RepairAllTriangles();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(next), 128), before);
    // A track without a bed record is lifted by 6390, so a greater height shows that ground was
    // added to it.
    if (kind == 0x4001) {
      EXPECT_GT(last->End2().z.Get(), 6390) << "its own slot is glued";
    }
    RunEverything();
    EXPECT_EQ(next->count, 1);
  }
}

// Stores of nonsense records: every command ends.
TEST_F(TerrainDamaged, NonsenseStoresEnd) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    const std::string bytes = testing_support::NonsenseStore(seed, 300);
    std::string error;
    ASSERT_EQ(bin.LoadFromBytes(bytes.data(), bytes.size(), &error), store::VsfLoad::Loaded) << error;
    store::CurrentStore = &bin;
    std::vector<int> triangles;
    bin.EachCountedSlot([&](VsfRecord* r) {
      if (store::IsTriangle(r)) triangles.push_back(store::SlotOf(r));
    });
    // Links to freed slots are not checked here; the commands only have to return.
    gis::RepairAllTriangles();
    for (int n : triangles)
      if (VsfRecord* t = bin.SlotAt(n); t && store::IsTriangle(t)) gis::GrowTriangle(t);
    for (int mode : {0, 1}) {
      state.terrainHeightMode = mode;
      gis::GlueToTerrain(true);
    }
    gis::FlipTrianglesFaceUp();
    gis::RemoveTerrainArea();
    for (int pair = 0; pair < gis::kTerrainLayerPairs; ++pair) gis::RemoveTerrainLayers(pair);
  }
}
