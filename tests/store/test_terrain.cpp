#include <gtest/gtest.h>

#include <climits>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Terrain.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct Terrain : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  store::EditorState state;
  Terrain() { CurrentEditorState = &state; }
  ~Terrain() override { CurrentEditorState = nullptr; }
  VsfRecord* Triangle(StorePoint a, StorePoint c, StorePoint d, uint16_t kind = 0x3000) {
    VsfRecord* t = s.Allocate(kind, 1, false);
    t->Control1() = a, t->Control2() = c, t->End2() = d;
    UpdateTriangleCentre(t);
    return t;
  }
  VsfRecord* Point(double x, double y, int32_t z) {
    VsfRecord* p = s.Allocate(0x1000, 1, false);
    p->Control1() = MakePoint(M(x), M(y), z);
    return p;
  }
};

}  // namespace

TEST_F(Terrain, TriangleCentreAndHeight) {
  VsfRecord* t = Triangle(MakePoint(0, 0, 0), MakePoint(8192, 0, 0), MakePoint(0, 8192, 8192));
  EXPECT_EQ(t->End1(), MakePoint(2730, 2730, 2730));
  EXPECT_EQ(t->value, 5472);
  VsfRecord* cache = nullptr;
  EXPECT_DOUBLE_EQ(TerrainHeightAt(MakePoint(2000, 2000), &cache, false), 2000);
  EXPECT_EQ(cache, t);
  EXPECT_DOUBLE_EQ(HeightFromTriangles(MakePoint(9000, 9000), &cache), kNoHeight);
  EXPECT_EQ(cache, nullptr);
  // The same corners clockwise hold no point; a cached triangle answers first.
  BinManager other;
  StoreBuilder ob(other);
  VsfRecord* cw = other.Allocate(0x3000, 1, false);
  cw->Control1() = MakePoint(0, 0, 0), cw->Control2() = MakePoint(0, 8192, 8192),
  cw->End2() = MakePoint(8192, 0, 0);
  UpdateTriangleCentre(cw);
  EXPECT_DOUBLE_EQ(HeightFromTriangles(MakePoint(2000, 2000), nullptr), kNoHeight);
  // A cache slot pointing into another store is not trusted.
  VsfRecord* foreign = t;
  EXPECT_DOUBLE_EQ(HeightFromTriangles(MakePoint(2000, 2000), &foreign), kNoHeight);
  CurrentStore = &s;
}

TEST_F(Terrain, SettingCorners) {
  VsfRecord* t = Triangle(MakePoint(0, 0, 0), MakePoint(8192, 0, 0), MakePoint(0, 8192, 0));
  VsfRecord* nb = Triangle(MakePoint(0, 0, 0), MakePoint(-8192, 0, 0), MakePoint(0, 8192, 0));
  t->nameLink = IdOfRecord(nb), nb->end1Link = IdOfRecord(t);
  VsfRecord* track = b.Straight(MakePoint(5, 6, 7), MakePoint(100, 200, 300));
  SetTriangleVertex(t, 2, track, 1);
  EXPECT_EQ(t->Control2(), MakePoint(100, 200, 300));
  EXPECT_EQ(t->U32At(72), IdOfRecord(track) | 1);
  // A loose point 250 m away only renews the centre.
  VsfRecord* far = Point(250, 0, 99);
  StorePoint before = t->End2();
  SetTriangleVertex(t, 3, far, 0);
  EXPECT_EQ(t->End2(), before);
  EXPECT_EQ(t->nameLink, IdOfRecord(nb));
  // A near one takes the corner and cuts the triangle from its neighbours.
  VsfRecord* near = Point(0.5, 1.5, 99);
  SetTriangleVertex(t, 3, near, 0);
  EXPECT_EQ(t->End2(), near->Control1());
  EXPECT_EQ(t->nameLink, 0u);
  EXPECT_EQ(nb->end1Link, 0u);
  SetTriangleVertex(t, 4, near, 0);   // no corner 4
  SetTriangleVertex(t, 1, track, 2);  // a straight has no second slot
  EXPECT_EQ(t->Control1(), MakePoint(0, 0, 0));
}

TEST_F(Terrain, HeightsFromNearbyPoints) {
  state.terrainHeightMode = 1;
  state.usedHeightPointsCapacity = 1;
  Point(10, 0, 100);    // sector 0
  Point(0, 20, 200);    // sector 2
  Point(0, -170, 900);  // beyond 150 m
  double z = TerrainHeightAt(P(0, 0), nullptr, true);
  EXPECT_NEAR(z, (100 / 100.0 + 200 / 400.0) / (1 / 100.0 + 1 / 400.0), 1e-9);
  EXPECT_EQ(state.usedHeightPoints.size(), 1u);
  EXPECT_EQ(state.markerPoints[0], MakePoint(M(10), 0, 100));
  // Exactly on a loose point: its height, whatever else lies around.
  EXPECT_EQ(TerrainHeightAt(P(10, 0), nullptr, false), 100);
  // Only a point beyond 150 m (160 m, inside the 200 m square) gives no height.
  EXPECT_EQ(HeightFromNearbyPoints(P(0, -330), nullptr, false), kNoHeight);
}

TEST_F(Terrain, BoundsOfAllLines) {
  int32_t rect[4];
  BoundsOfAllLines(rect);  // no header yet: nothing happens
  b.Straight(P(0, 0), P(1000, 10));
  b.Straight(P(-5, -5), P(10, 100));
  BoundsOfAllLines(rect);
  EXPECT_EQ(rect[0], M(-5));
  EXPECT_EQ(rect[3], M(100));
  EXPECT_EQ(s.Header()->zoom, 12);  // log2(8192000 + 40960) = 22.97, less 10
  EXPECT_EQ(s.Header()->viewX, (M(-5) + M(1000)) / 2);
  // A store without lines writes the empty extent and leaves the view.
  BinManager empty;
  empty.Allocate(0x1000, 1, false);
  empty.Header()->zoom = 0;
  BoundsOfAllLines(rect);
  EXPECT_EQ(empty.Header()->extentMin[0], INT32_MAX);
  EXPECT_EQ(empty.Header()->extentMax[0], -INT32_MAX);
  EXPECT_EQ(empty.Header()->zoom, 0);
  // A single point keeps the zoom; lines across the whole range do not overflow.
  BinManager wide;
  StoreBuilder wb(wide);
  wb.Straight(MakePoint(INT32_MIN + 1, 0), MakePoint(INT32_MAX, 0));
  BoundsOfAllLines(rect);
  EXPECT_EQ(wide.Header()->zoom, 21);  // log2(2^32 - 2) less 10, truncated
  EXPECT_EQ(wide.Header()->viewX, 0);
  CurrentStore = &s;
}
