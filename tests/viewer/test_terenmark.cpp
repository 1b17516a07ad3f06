// Marking tracks into groups and the memory point, without a window: the six rows of "Rodzaj
// zaznaczania" on a line with a switch and a curve, the direction of a straight run, long chains
// and rings walked without deep calls, the marks cleared; "M:=P" with the origin of its block,
// "P:=M" on tracks (joints kept), spans and triangle nodes (the texture fit, a flat axis kept),
// and a scenery saved after each edit that loads and joins as before.
#include <cmath>
#include <numbers>

#include "KoStation.h"
#include "ViewerTestSupport.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Terenmark.h"
#include "viewer/Terenpick.h"

namespace mm = viewer::markmode;
namespace ps = viewer::pointset;

namespace {

std::string MarkNum(double v) { return plat::FormatFloat("0.####", v); }
std::string MarkPoint(const SymPoint& p) { return MarkNum(p.x) + " " + MarkNum(p.y) + " " + MarkNum(p.z); }

std::string MarkTrack(const std::string& name, SymPoint a, SymPoint b, SymPoint v1 = {}, SymPoint v2 = {}) {
  return "node -1 0 " + name + " track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         MarkPoint(a) + " 0\r\n" + MarkPoint(v1) + "\r\n" + MarkPoint(v2) + "\r\n" + MarkPoint(b) + " 0\r\n0\r\nendtrack\r\n";
}

// z1 ==| a -- b -- c (curve) -- d, the branch of z1 to e.
//   z1: (0,0,-30) to (0,0,0), branch to (2,0,0); a: to (0,0,100); b: to (0,0,200);
//   c: a curve to (10,0,300); d: to (10,0,400); e: (2,0,0) to (2,0,50).
const std::string kLine =
    "node -1 0 z1 track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n0 0 -30 0\r\n0 0 0\r\n"
    "0 0 0\r\n0 0 0 0\r\n0\r\n0 0 -30 0\r\n0 0 0\r\n0 0 0\r\n2 0 0 0\r\n0\r\nendtrack\r\n" +
    MarkTrack("a", {0, 0, 0}, {0, 0, 100}) + MarkTrack("b", {0, 0, 100}, {0, 0, 200}) +
    MarkTrack("c", {0, 0, 200}, {10, 0, 300}, {0, 0, 40}, {0, 0, -40}) + MarkTrack("d", {10, 0, 300}, {10, 0, 400}) +
    MarkTrack("e", {2, 0, 0}, {2, 0, 50});

class MarkTest : public SceneryFixture {
 protected:
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Index() { return TracksOf(*scenery->List(symtype::Track)); }
  void Join() { JoinAllTracks(Index(), false, 0.01); }
  // The marks of the line's tracks, in the order z1 a b c d e.
  std::string Marks() {
    std::string marks;
    for (const char* n : {"z1", "a", "b", "c", "d", "e"}) marks += std::to_string(Named(n)->GroupMark());
    return marks;
  }
  viewer::MarkOutcome Click(const char* name, int32_t mode) { return viewer::MarkTracks(*Named(name), mode, runA, runB); }
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : Index())
      for (int code = 0; code < 4; ++code) {
        if (code >= 2 && !t->HasBranchBlock()) continue;
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track) links.push_back(t->Name() + std::to_string(code) + l.track->Name() + std::to_string(l.code));
      }
    std::sort(links.begin(), links.end());
    return links;
  }
  void SaveAndReload() {
    std::string error;
    ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
    CurrentScenery = scenery.get();
    scenery->Clear();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    Join();
  }
  SymPoint runA, runB;
};

}  // namespace

// Mode 1 toggles one track and lets it go; mode 3 the same with 3; mode 2 floods the unmarked
// network (the branch too) and stops at marks 1 and 3, and on a track of 2 unmarks exactly its
// connected 2s; mode 0 does nothing.
TEST_F(MarkTest, LimitsRotationPointsAndFloods) {
  Load(kLine);
  Join();
  EXPECT_EQ(Click("a", mm::Plain).marked, 0);
  viewer::MarkOutcome out = Click("c", mm::Limit);
  EXPECT_TRUE(out.deselect);
  EXPECT_EQ(Marks(), "000100");
  Click("c", mm::Limit);
  EXPECT_EQ(Marks(), "000000");
  Click("c", mm::Limit);
  Click("e", mm::RotationPoint);
  EXPECT_EQ(Marks(), "000103");
  out = Click("b", mm::Flood);
  EXPECT_FALSE(out.deselect);
  EXPECT_EQ(out.marked, 3);
  EXPECT_EQ(Marks(), "222103");
  Click("e", mm::RotationPoint);  // e unmarked: the next flood reaches it through the branch
  Click("a", mm::Flood);          // a is 2: its 2s go
  EXPECT_EQ(Marks(), "000100");
  Click("a", mm::Flood);
  EXPECT_EQ(Marks(), "222102");
  Click("d", mm::Flood);
  EXPECT_EQ(Marks(), "222122");
}

// Mode 4 marks the straight run through the switch's route up to the curve and gives its
// direction; mode 5 goes through the switch's route ends but never into its branch end.
TEST_F(MarkTest, StraightRunsAndPaths) {
  Load(kLine);
  Join();
  viewer::MarkOutcome out = Click("b", mm::StraightRun);
  EXPECT_EQ(Marks(), "222000");
  ASSERT_TRUE(out.runKnown);
  EXPECT_EQ(runA, SymPoint(0, 0, 200));
  EXPECT_EQ(runB, SymPoint(0, 0, -30));
  EXPECT_EQ(viewer::DirectionText(out.runAngle), "180");
  Click("b", mm::StraightRun);
  EXPECT_EQ(Marks(), "000000");
  out = Click("e", mm::Path);
  EXPECT_FALSE(out.runKnown);
  EXPECT_EQ(Marks(), "000002");  // e meets z1 at its branch end
  Click("e", mm::Path);
  Click("a", mm::Path);
  EXPECT_EQ(Marks(), "222220");
}

// A single straight track: Point2 north gives 180, east gives 90 (x runs west).
TEST_F(MarkTest, DirectionOfASingleStraight) {
  Load(MarkTrack("n", {0, 0, 0}, {0, 0, 100}) + MarkTrack("w", {500, 0, 0}, {600, 0, 0}));
  viewer::MarkOutcome out = viewer::MarkTracks(*Named("n"), mm::StraightRun, runA, runB);
  ASSERT_TRUE(out.runKnown);
  EXPECT_EQ(viewer::DirectionText(out.runAngle), "180");
  out = viewer::MarkTracks(*Named("w"), mm::StraightRun, runA, runB);
  ASSERT_TRUE(out.runKnown);
  EXPECT_EQ(viewer::DirectionText(out.runAngle), "90");
}

// Chains and rings of 200 000 tracks are walked by every rule without running out of stack.
TEST(MarkWalk, LongChainsAndRings) {
  KoStation ring;
  constexpr int kCount = 200000;
  std::vector<SymTrack*> tracks;
  tracks.reserve(kCount);
  for (int i = 0; i < kCount; ++i) tracks.push_back(ring.Add("r", ""));
  for (int i = 0; i + 1 < kCount; ++i) KoStation::Link(tracks[i], 1, tracks[i + 1], 0);
  EXPECT_EQ(viewer::WalkMarks(*tracks[kCount / 2], 0, 2, viewer::WalkRule::AllLinks), kCount);
  KoStation::Link(tracks[kCount - 1], 1, tracks[0], 0);
  EXPECT_EQ(viewer::WalkMarks(*tracks[7], 2, 0, viewer::WalkRule::Path), kCount);
  SymPoint a, b;
  EXPECT_EQ(viewer::WalkMarks(*tracks[0], 0, 2, viewer::WalkRule::StraightRun, &a, &b), kCount);
}

// "Skasuj informacje o grupach" takes every group mark and the moved set of every kind, and
// touches nothing else (nothing modified, the flags kept).
TEST_F(MarkTest, ClearingTakesMarksAndTheMovedSet) {
  Load(kLine + "include sign.inc s1 10 0 30 0 end\r\n");
  Join();
  Click("a", mm::Flood);
  SymItem* include = scenery->List(symtype::Include)->ObjectAt(0);
  include->flags |= symflag::Moved;
  Named("b")->flags |= symflag::Moved;
  const uint32_t flags = Named("b")->flags & ~symflag::Moved;
  viewer::ClearGroups(*scenery);
  EXPECT_EQ(Marks(), "000000");
  EXPECT_FALSE(include->flags & symflag::Moved);
  EXPECT_EQ(Named("b")->flags, flags);
  EXPECT_FALSE(Named("b")->IsModified());
}

// "M:=P" with "Point2" on a track in an origin block of (1000, 0, 500) remembers Point2 plus the
// offset; "P:=M" into a track of another block puts it at the same place in the scene, its
// neighbour's end along, and the file keeps both joints after a save.
TEST_F(MarkTest, MemoryPointAcrossOriginBlocks) {
  Load("origin 1000 0 500\r\n" + MarkTrack("o", {0, 0, 0}, {10, 0, 5}) + "endorigin\r\n" +
       MarkTrack("p", {0, 0, 0}, {20, 0, 0}) + MarkTrack("q", {20, 0, 0}, {40, 0, 0}));
  Join();
  const viewer::MemoryTake take = viewer::TakeMemoryPoint(6, ps::Point2, Named("o"), nullptr, nullptr);
  ASSERT_TRUE(take.reached && take.taken);
  EXPECT_EQ(take.entry, Named("o"));
  EXPECT_EQ(take.point, SymPoint(1010, 0, 505));
  EXPECT_EQ(viewer::MemoryHint(take.point), "x=1010, y=0, z=505");
  // Point4 of a track without a branch, or a row that names no point: nothing taken.
  EXPECT_FALSE(viewer::TakeMemoryPoint(6, ps::Point4, Named("o"), nullptr, nullptr).taken);
  EXPECT_FALSE(viewer::TakeMemoryPoint(6, ps::CVect1, Named("o"), nullptr, nullptr).taken);
  EXPECT_FALSE(viewer::TakeMemoryPoint(6, ps::Point1, nullptr, nullptr, nullptr).reached);

  const std::vector<std::string> links = Links();
  const viewer::EditOutcome out = viewer::PutPointOnTrack(*Named("p"), ps::Point2, SymPoint(25, 1, 2));
  ASSERT_TRUE(out.refusal.empty()) << out.refusal;
  EXPECT_EQ(Named("p")->point2.Point(), SymPoint(25, 1, 2));
  EXPECT_EQ(Named("q")->point1.Point(), SymPoint(25, 1, 2));
  EXPECT_TRUE(Named("q")->IsModified());
  SaveAndReload();
  EXPECT_EQ(Links(), links);
  EXPECT_EQ(Named("q")->point1.Point(), SymPoint(25, 1, 2));
  // Into the block: the scene point 1010, 0, 505 is 10, 0, 5 inside it.
  ASSERT_TRUE(viewer::PutPointOnTrack(*Named("o"), ps::Point1, SymPoint(1003, 0, 501)).changed);
  EXPECT_EQ(Named("o")->point1.Point(), SymPoint(3, 0, 1));
}

// A joint with a switch is not moved: refused, nothing stored.
TEST_F(MarkTest, PutPointRefusesAJointWithASwitch) {
  Load(kLine);
  Join();
  const SymPoint before = Named("a")->point1;
  const viewer::EditOutcome out = viewer::PutPointOnTrack(*Named("a"), ps::Point1, SymPoint(1, 0, 1));
  EXPECT_FALSE(out.changed);
  EXPECT_NE(out.refusal.find("z1"), std::string::npos);
  EXPECT_EQ(Named("a")->point1.Point(), before);
  EXPECT_FALSE(Named("a")->IsModified());
}

// A span's end takes the point with the carrier wire kept above it; its neighbour follows and the
// scenery loads with the spans still meeting.
TEST_F(MarkTest, PutPointOnASpan) {
  auto span = [](const std::string& name, double x1, double x2) {
    return "node -1 0 " + name + " traction pz 3000 1600 0.0178 cu 1 0\r\n" + MarkNum(x1) + " 5.6 0\r\n" +
           MarkNum(x2) + " 5.6 0\r\n" + MarkNum(x1) + " 7 0\r\n" + MarkNum(x2) + " 7 0\r\n0.7 5 2 0 vis\r\nendtraction\r\n";
  };
  Load(span("w1", 0, 50) + span("w2", 50, 100));
  auto* w1 = First<SymTraction>(symtype::Traction);
  ASSERT_NE(w1, nullptr);
  SymTraction* w2 = dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(1));
  if (w1->NodeName() != "w1") std::swap(w1, w2);
  ASSERT_TRUE(viewer::PutPointOnSpan(*w1, ps::Point2, SymPoint(55, 6, 1)));
  EXPECT_EQ(w1->wire1[1], SymPoint(55, 6, 1));
  EXPECT_EQ(w1->wire2[1], SymPoint(55, 7.4, 1));
  EXPECT_EQ(w2->wire1[0], SymPoint(55, 6, 1));
  EXPECT_FALSE(viewer::PutPointOnSpan(*w1, ps::CVect1, SymPoint(0, 0, 0)));
  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, NextEditName(scenery->fileName), &error)) << error;
  CurrentScenery = scenery.get();
  scenery->Clear();
  scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
  CurrentScenery = scenery.get();
  scenery->Load(true);
  const SymList* spans = scenery->List(symtype::Traction);
  ASSERT_EQ(spans->Count(), 2);
  auto* a = dynamic_cast<SymTraction*>(spans->ObjectAt(0));
  auto* b = dynamic_cast<SymTraction*>(spans->ObjectAt(1));
  if (a->NodeName() != "w1") std::swap(a, b);
  EXPECT_EQ(a->wire1[1], b->wire1[0]);
  EXPECT_EQ(a->wire2[1], b->wire2[0]);
}

// The texture fit of a triangle with UVs: u follows x and v follows z along the pair of vertices
// farthest apart; a vertex put by "P:=M" takes u and v from it. A triangle whose vertices share
// one x keeps that vertex's u (no slope, no infinity, no NaN). Nodes under three vertices take
// the point and keep their texture.
TEST_F(MarkTest, TriangleTextureFit) {
  Load("node -1 0 none triangles grass\r\n0 0 0 0 1 0 0 0 end\r\n10 0 0 0 1 0 1 0 end\r\n0 0 20 0 1 0 0 2\r\nendtri\r\n"
       "node -1 0 none triangles grass\r\n5 0 0 0 1 0 0.3 0 end\r\n5 0 10 0 1 0 0.3 1 end\r\n5 1 20 0 1 0 0.3 2\r\n"
       "endtri\r\n");
  const SymList* list = scenery->List(symtype::Triangles);
  ASSERT_EQ(list->Count(), 2);
  auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(0));
  auto* flat = dynamic_cast<SymTriangles*>(list->ObjectAt(1));
  if (node->vertices[0].x != 0) std::swap(node, flat);
  const viewer::TextureFit fit = viewer::FitTexture(*node);
  ASSERT_TRUE(fit.uKnown && fit.vKnown);
  EXPECT_DOUBLE_EQ(fit.a, 0.1);
  EXPECT_DOUBLE_EQ(fit.c, 0.1);
  ASSERT_TRUE(viewer::PutPointOnTriangle(*node, ps::Point3, SymPoint(4, 1, 30)));
  const SymVertex v = node->vertices[2];
  EXPECT_EQ(v.Position(), SymPoint(4, 1, 30));
  EXPECT_DOUBLE_EQ(v.u, 0.4);
  EXPECT_DOUBLE_EQ(v.v, 3.0);
  EXPECT_TRUE(node->IsModified());
  // Point4 names no vertex of a triangle.
  EXPECT_FALSE(viewer::PutPointOnTriangle(*node, ps::Point4, SymPoint(0, 0, 0)));

  const viewer::TextureFit none = viewer::FitTexture(*flat);
  EXPECT_FALSE(none.uKnown);
  EXPECT_TRUE(none.vKnown);
  ASSERT_TRUE(viewer::PutPointOnTriangle(*flat, ps::Point2, SymPoint(8, 0, 15)));
  EXPECT_EQ(flat->vertices[1].u, 0.3);
  EXPECT_DOUBLE_EQ(flat->vertices[1].v, 1.5);
  EXPECT_TRUE(std::isfinite(flat->vertices[1].u));

  SymTriangles small(nullptr);
  small.vertices.push_back(SymVertex{1, 2, 3, 0, 1, 0, 0.5, 0.25});
  EXPECT_EQ(viewer::VertexOfMode(ps::Point2, 1), -1);
  ASSERT_TRUE(viewer::PutPointOnTriangle(small, ps::Point1, SymPoint(7, 8, 9)));
  EXPECT_EQ(small.vertices[0].Position(), SymPoint(7, 8, 9));
  EXPECT_EQ(small.vertices[0].u, 0.5);
  SymTriangles none0(nullptr);
  EXPECT_FALSE(viewer::PutPointOnTriangle(none0, ps::Point1, SymPoint(7, 8, 9)));
  EXPECT_FALSE(viewer::TakeMemoryPoint(12, ps::Point1, &none0, nullptr, nullptr).taken);
}

// The vertices the rows name: 0, 1, 2 of a triangle; the last but one and the last of a larger
// node.
TEST(MarkVertices, RowsNameVertices) {
  const struct {
    int32_t mode, count, vertex;
  } cases[] = {{ps::Point1, 3, 0}, {ps::Point2, 3, 1}, {ps::Point3, 3, 2}, {ps::Point4, 3, -1},
               {ps::Point3, 6, 4}, {ps::Point4, 6, 5}, {ps::Point4, 4, 3}, {ps::CVect1, 6, -1},
               {ps::Point1, 0, -1}, {ps::Point3, 2, 0}, {ps::Point3, 1, -1}};
  for (const auto& c : cases) EXPECT_EQ(viewer::VertexOfMode(c.mode, c.count), c.vertex) << c.mode << " " << c.count;
}
