// Terrain triangles bound to points: repair of one and of all, and growth across open edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "TerrainFixture.h"
#include "gis/Triangles.h"
#include "store/Terrain.h"

using namespace gis_test;

namespace {

class Triangles : public TerrainStore {
 protected:
  VsfRecord* Pt(double x, double y, double z = 0, uint16_t kind = 0x1000) {
    return build.LoosePoint(P(x, y, z), kind);
  }
  static uint32_t Vertex(const VsfRecord* t, int k) { return t->U32At(k == 1 ? 68 : k == 2 ? 72 : 76); }
  // The store's slots as bytes, for comparing two ways of reaching one result.
  static std::string Bytes(const store::BinManager& s) {
    std::string out;
    for (int n = 0; n < s.SlotCount(); ++n) out.append(reinterpret_cast<const char*>(s.SlotAt(n)), 128);
    return out;
  }
};

}  // namespace

// A vertex whose point moved is bound again to the first point now standing on it; a second point
// there is deleted, and a triangle that was bound to it takes the first.
TEST_F(Triangles, RepairRebindsMovedVertexAndCollapsesTwins) {
  VsfRecord* a = Pt(0, 0, 1);
  VsfRecord* b = Pt(10, 0, 1);
  VsfRecord* c = Pt(0, 10, 1);
  VsfRecord* t = build.TriangleOn(a, b, c);
  a->Control1() = P(1, 1, 1);  // moved away
  VsfRecord* now = Pt(0, 0, 1);
  VsfRecord* twin = Pt(0, 0, 1, 0x1100);
  VsfRecord* d = Pt(-10, 0, 1);
  VsfRecord* other = build.TriangleOn(twin, c, d);
  const uint32_t twinSlot = store::SlotOf(twin);

  const gis::RepairCounts counts = gis::RepairTriangle(t);
  EXPECT_EQ(Vertex(t, 1), Id(now));
  EXPECT_EQ(Vertex(t, 2), Id(b));
  EXPECT_EQ(Vertex(t, 3), Id(c));
  EXPECT_EQ(counts.unbound, 1);
  EXPECT_EQ(counts.rebound, 1);
  EXPECT_EQ(counts.merged, 1);
  EXPECT_EQ(bin.SlotAt(twinSlot)->count, 0);
  EXPECT_EQ(a->count, 1) << "the moved point stays where it went";
  EXPECT_EQ(Vertex(other, 1), Id(now));
  ExpectNoLinkToFreedSlots();
}

// A vertex bound to a track takes the end its end code names: P[0] for 0, P[3] otherwise, for
// every vertex; the centre follows.
TEST_F(Triangles, RepairTakesTrackEndsByEndCode) {
  VsfRecord* s1 = build.Straight(P(0, 0, 2), P(0, 50, 4));
  VsfRecord* s2 = build.Straight(P(30, 0, 6), P(30, 40, 8));
  VsfRecord* t = build.Triangle(P(1, 1), P(2, 2), P(3, 3));
  t->baseLink = Id(s1), t->offset = int32_t(Id(s1) | 1), t->length = int32_t(Id(s2) | 1);
  gis::RepairTriangle(t);
  EXPECT_TRUE(t->points[1] == s1->End1());
  EXPECT_TRUE(t->points[2] == s1->End2());
  EXPECT_TRUE(t->points[3] == s2->End2());
  EXPECT_EQ(Vertex(t, 2), Id(s1) | 1);
  EXPECT_EQ(t->End1().x.Get(), (0 + 0 + M(30)) / 3);
}

// Two triangles sharing two vertices link each other across that edge in both records.
TEST_F(Triangles, RepairLinksNeighboursBothWays) {
  VsfRecord* p1 = Pt(0, 0);
  VsfRecord* p2 = Pt(10, 0);
  VsfRecord* p3 = Pt(0, 10);
  VsfRecord* p4 = Pt(10, -10);
  VsfRecord* t = build.TriangleOn(p3, p1, p2);  // the shared edge is its 2-3
  VsfRecord* u = build.TriangleOn(p2, p1, p4);  // and its neighbour's 1-2
  const gis::RepairCounts counts = gis::RepairTriangle(t);
  EXPECT_EQ(t->end1Link.Get(), Id(u));
  EXPECT_EQ(u->nameLink.Get(), Id(t));
  EXPECT_EQ(t->nameLink.Get(), 0u);
  EXPECT_EQ(t->end2Link.Get(), 0u);
  EXPECT_EQ(counts.links, 2);
}

// Three vertices on NMT-100 points put a triangle on layer 0x31; one other point does not.
TEST_F(Triangles, RepairMovesTrianglesOnNmtPointsToLayer31) {
  VsfRecord* a = Pt(0, 0, 0, 0x1100);
  VsfRecord* b = Pt(10, 0, 0, 0x1100);
  VsfRecord* c = Pt(0, 10, 0, 0x1100);
  VsfRecord* loose = Pt(10, 10, 0, 0x1000);
  VsfRecord* all = build.TriangleOn(a, b, c, 0x3080);
  VsfRecord* mixed = build.TriangleOn(b, loose, c, 0x3000);
  gis::RepairTriangle(all);
  gis::RepairTriangle(mixed);
  EXPECT_EQ(all->kind.Get(), 0x3180);
  EXPECT_EQ(mixed->kind.Get(), 0x3000);
}

// Repairing all gives what repairing the triangles one after another in slot order gives: a mesh
// whose links were all cleared, with a twin point, comes back whole.
TEST_F(Triangles, RepairAllEqualsRepairingOneByOne) {
  auto mesh = [this]() {
    std::vector<VsfRecord*> grid;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) grid.push_back(Pt(x * 10, y * 10, (x * y) % 4, x % 2 ? 0x1100 : 0x1000));
    Pt(20, 20, 0);  // a twin of a grid point
    std::vector<VsfRecord*> tris;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        VsfRecord *a = grid[size_t(y * 6 + x)], *b = grid[size_t(y * 6 + x + 1)];
        VsfRecord *c = grid[size_t(y * 6 + x + 6)], *d = grid[size_t(y * 6 + x + 7)];
        tris.push_back(build.TriangleOn(a, b, d));
        tris.push_back(build.TriangleOn(a, d, c));
      }
    for (VsfRecord* t : tris) t->baseLink = 0, t->offset = 0, t->length = 0;
    return tris;
  };
  std::vector<VsfRecord*> tris = mesh();
  for (VsfRecord* t : tris) gis::RepairTriangle(t);
  const std::string oneByOne = Bytes(bin);

  bin.Clear();
  tris = mesh();
  gis::RepairCounts counts;
  EXPECT_EQ(gis::RepairAllTriangles(&counts), tris.back());
  EXPECT_EQ(Bytes(bin), oneByOne);
  EXPECT_EQ(counts.triangles, 50);
  EXPECT_EQ(counts.rebound, 150);
  EXPECT_EQ(counts.merged, 1);
  // Inner edges are shared: 5 * 4 * 2 across the grid lines, 25 across the diagonals.
  int linked = 0;
  for (VsfRecord* t : tris)
    for (uint32_t l : {t->nameLink.Get(), t->end1Link.Get(), t->end2Link.Get()}) linked += l != 0;
  EXPECT_EQ(linked, 2 * (40 + 25));
  ExpectNoLinkToFreedSlots();

  bin.Clear();
  Pt(0, 0);
  EXPECT_EQ(gis::RepairAllTriangles(), nullptr);
}

namespace {

// The triangle (0,0), (20,0), (0,20) on loose points: its edge 2-3 faces x + y > 20, edge 3-1
// faces x < 0, edge 1-2 faces y < 0.
class Growth : public Triangles {
 protected:
  Growth() : p1(Pt(0, 0)), p2(Pt(20, 0)), p3(Pt(0, 20)) {}
  VsfRecord* T(uint16_t kind = 0x3000) { return build.TriangleOn(p1, p2, p3, kind); }
  VsfRecord *p1, *p2, *p3;
};

}  // namespace

TEST_F(Growth, NothingBeyondTheEdgesAddsNothing) {
  VsfRecord* t = T();
  Pt(5, 5);  // inside
  const int slotsBefore = bin.SlotCount();
  const gis::GrowResult grown = gis::GrowTriangle(t);
  EXPECT_EQ(grown.added, 0);
  EXPECT_EQ(grown.select, t);
  EXPECT_EQ(bin.SlotCount(), slotsBefore);
}

// A copy of a layer-0x32 triangle lands in layer 0x30, linked both ways across the edge, its new
// vertex on the point beyond; the selection goes to the triangle of the last open edge only
// when that edge got one.
TEST_F(Growth, CopyAcrossEdgeLinksBothWaysAndLandsInLayer30) {
  struct Case {
    const char* what;
    double gx, gy;
    int link;           // T's link word across the grown edge
    int newVertex;      // the new triangle's vertex on the point
    int backLink;       // the new triangle's link back to T
    bool selectsNew;
  };
  const Case cases[] = {
      {"edge 2-3", 15, 15, 12, 2, 16, false},
      {"edge 3-1", -8, 10, 16, 3, 4, false},
      {"edge 1-2", 10, -8, 4, 1, 12, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bin.Clear();
    p1 = Pt(0, 0), p2 = Pt(20, 0), p3 = Pt(0, 20);
    VsfRecord* t = T(0x3280);
    t->word80 = 0x1234;
    VsfRecord* g = Pt(c.gx, c.gy, 3);
    const gis::GrowResult grown = gis::GrowTriangle(t);
    ASSERT_EQ(grown.added, 1);
    VsfRecord* q = bin.RecordAt(t->U32At(c.link));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->kind.Get(), 0x3080);
    EXPECT_EQ(q->count, 1);
    EXPECT_EQ(q->U32At(c.backLink), Id(t));
    EXPECT_EQ(Vertex(q, c.newVertex), Id(g));
    EXPECT_TRUE(q->points[c.newVertex] == g->Control1());
    EXPECT_EQ(q->word80.Get(), 0x1234u) << "the first 110 bytes are T's";
    EXPECT_EQ(q->U32At(112), 0u);
    EXPECT_GT(q->value, 0);
    const double cross = (double(q->points[2].x) - q->points[1].x) * (double(q->points[3].y) - q->points[1].y) -
                         (double(q->points[2].y) - q->points[1].y) * (double(q->points[3].x) - q->points[1].x);
    EXPECT_GT(cross, 0) << "counter-clockwise as T";
    EXPECT_EQ(grown.select, c.selectsNew ? q : t);
  }
}

// The point nearest the edge's perpendicular through its middle wins; exported points (kind bit
// 0x80) are never taken.
TEST_F(Growth, BestScoreWinsAndExportedPointsAreSkipped) {
  VsfRecord* t = T();
  VsfRecord* nearEnd = Pt(2, -3);
  VsfRecord* middle = Pt(10, -8, 0, 0x1080);
  gis::GrowResult grown = gis::GrowTriangle(t);
  ASSERT_EQ(grown.added, 1);
  EXPECT_EQ(Vertex(grown.select, 1), Id(nearEnd));

  bin.Clear();
  p1 = Pt(0, 0), p2 = Pt(20, 0), p3 = Pt(0, 20);
  t = T();
  nearEnd = Pt(2, -3);
  middle = Pt(10, -8);
  grown = gis::GrowTriangle(t);
  ASSERT_EQ(grown.added, 1);
  EXPECT_EQ(Vertex(grown.select, 1), Id(middle));
}

// Two points mirrored about the middle of the edge score alike: the one whose height differs less
// from the edge end farther from it is taken.
TEST_F(Growth, EqualScoresGoToTheSmallerHeightStep) {
  struct Case {
    double firstZ, secondZ;
    bool secondWins;
  };
  for (const Case& c : {Case{5, 1, true}, Case{1, 5, false}, Case{2, 2, false}}) {
    bin.Clear();
    p1 = Pt(0, 0), p2 = Pt(20, 0), p3 = Pt(0, 20);
    VsfRecord* t = T();
    VsfRecord* first = Pt(6, -5, c.firstZ);
    VsfRecord* second = Pt(14, -5, c.secondZ);
    const gis::GrowResult grown = gis::GrowTriangle(t);
    ASSERT_EQ(grown.added, 1);
    EXPECT_EQ(Vertex(grown.select, 1), Id(c.secondWins ? second : first)) << c.firstZ << " " << c.secondZ;
  }
}

// Every open edge grows, the new triangles are linked to T, and T's links name them.
TEST_F(Growth, EveryOpenEdgeGrowsOnce) {
  VsfRecord* t = T();
  Pt(15, 15), Pt(-8, 10), Pt(10, -8);
  const gis::GrowResult grown = gis::GrowTriangle(t);
  EXPECT_EQ(grown.added, 3);
  for (int link : {4, 12, 16}) EXPECT_NE(t->U32At(link), 0u);
  EXPECT_EQ(grown.select, bin.RecordAt(t->nameLink));
  EXPECT_EQ(gis::GrowTriangle(t).added, 0) << "no open edge left";
  ExpectNoLinkToFreedSlots();
}

// An edge of zero length (vertices 2 and 3 on twin points) has no side to grow to; the others
// still grow and nothing becomes NaN.
TEST_F(Growth, ZeroLengthEdgeStaysOpen) {
  VsfRecord* t = build.TriangleOn(p1, p2, Pt(20, 0));
  Pt(10, 5), Pt(10, -5), Pt(25, 0);
  const gis::GrowResult grown = gis::GrowTriangle(t);
  EXPECT_EQ(grown.added, 2);
  EXPECT_EQ(t->end1Link.Get(), 0u);
  bin.EachCountedSlot([](VsfRecord* r) {
    if (!store::IsTriangle(r)) return;
    for (const StorePoint& p : r->points) EXPECT_NE(p.x.Get(), INT32_MIN);
    EXPECT_GE(r->value, 0);
  });
}
