// The viewer's mesh tools and exports on small text sceneries written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "support/TestSupport.h"
#include "viewer/Meshtools.h"
#include "viewer/Profileregion.h"
#include "viewer/ViewerTestSupport.h"

namespace {

// A node of `texture` with the vertices given as "x y z nx ny nz u v" each.
std::string MeshNode(const std::string& texture, const std::vector<std::string>& vertices) {
  // The closing "endtri" is added whatever the list holds, so an empty list still gives a node,
  // one with a texture and no vertices. " end" separates vertices and therefore does not follow
  // the last one.
  std::string s = "node -1 0 none triangles " + texture + "\r\n";
  for (size_t i = 0; i < vertices.size(); ++i) s += vertices[i] + (i + 1 < vertices.size() ? " end\r\n" : "\r\n");
  return s + "endtri\r\n";
}

class MeshTools : public SceneryFixture {
 protected:
  // Gives the nodes in list order, which the tests rely on when they index them in the order of
  // the loaded text. A scenery without a triangles list gives an empty vector. The pointers refer
  // to the scenery's own nodes, so later edits show through them.
  std::vector<SymTriangles*> Nodes() {
    std::vector<SymTriangles*> out;
    const SymList* list = scenery->List(symtype::Triangles);
    for (int i = 0; list && i < list->Count(); ++i) out.push_back(dynamic_cast<SymTriangles*>(list->ObjectAt(i)));
    return out;
  }
  // Saves the scenery and reads the file back, so a test can check what reaches the disk rather
  // than what is in memory. A failed save is reported with its error text, but the read still
  // follows.
  std::string Saved() {
    std::string error;
    EXPECT_TRUE(SaveFileItems(*scenery, &error)) << error;
    return testing_support::ReadFile(dir / "scenery" / "test.scn");
  }
};

TEST_F(MeshTools, RoundingCountsOnlyVerticesOffTheMillimetreGrid) {
  // The first node lies on the grid already (3.05 and 0.001 are not whole multiples of 0.001 in
  // binary, and must still count as on it).
  Load(MeshNode("trawa", {"1 3.05 3 0 1 0 0 0", "4 5 0.001 0 1 0 0 0", "7 8 -2.675 0 1 0 0 0"}) +
       MeshNode("trawa", {"1.0004 2 3 0 1 0 0 0", "4 5.0006 6 0 1 0 0 0", "7 8 9 0.0004 1 0 0 0"}));
  // The count is of vertices, not nodes: 1.0004 goes to 1 and 5.0006 to 5.001, both in the second
  // node. The 0.0004 is part of a normal and does not count here.
  EXPECT_EQ(viewer::RoundCoordinates(*scenery), 2);
  EXPECT_EQ(viewer::ChangedCaption(2), "Zmienione tr\xF3jk\xB9ty: 2");
  const auto nodes = Nodes();
  // A node with nothing to round must not be marked as modified.
  EXPECT_EQ(nodes[0]->flags & symflag::Modified, 0u);
  const SymTriangles& node = *nodes[1];
  EXPECT_EQ(node.vertices[0].x, 1.0);
  EXPECT_EQ(node.vertices[1].y, 5.001);
  // Normals are rounded by their own pass: only 0.0004 is off the grid, and it becomes 0.
  EXPECT_EQ(viewer::RoundNormals(*scenery), 1);
  EXPECT_EQ(node.vertices[2].nx, 0.0);
}

TEST_F(MeshTools, OnlyNormalsLongerThanUnitAreNormalised) {
  // The normals' lengths are 0.999, just over 1.2 and 2, so only the last two are longer than one.
  Load(MeshNode("trawa", {"0 0 0 0 0 0.999 0 0", "1 0 0 0.002 0 1.2 0 0", "0 0 1 0 0 2 0 0"}));
  ASSERT_EQ(Nodes().size(), 1u);
  SymTriangles& node = *Nodes()[0];
  // The vertex is copied, changed and put back with Set.
  SymVertex broken = node.vertices[2];
  broken.nx = std::nan("");
  node.vertices.Set(2, broken);
  // The third normal would count with its nz of 2, but the NaN in nx makes its length NaN as well,
  // so one vertex remains.
  EXPECT_EQ(viewer::NormaliseNormals(*scenery), 1);
  EXPECT_EQ(node.vertices[0].nz, 0.999);
  // Dividing by the length gives about 0.00167 for nx and 0.9999986 for nz. Exactly 0 and 1 are
  // expected, so the result is also rounded, and more coarsely than to thousandths, which would
  // leave 0.002.
  EXPECT_EQ(node.vertices[1].nx, 0.0);
  EXPECT_EQ(node.vertices[1].nz, 1.0);
  EXPECT_TRUE(std::isnan(node.vertices[2].nx)) << "a normal that is not a number is left as it is";
}

TEST_F(MeshTools, FlatNormalsTakeEachTrianglesFaceAndSkipNodesWithoutTexture) {
  Load(MeshNode("trawa", {"0 0 0 0 0 0 0 0", "0 0 2 0 0 0 0 0", "2 0 0 0 0 0 0 0", "5 5 5 0 0 0 0 0"}) +
       MeshNode("none", {"0 0 0 0 0 0 0 0", "0 0 2 0 0 0 0 0", "2 0 0 0 0 0 0 0"}) +
       MeshNode("trawa", {"0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "1 1 1 0 0 0 0 0"}));
  // The two are the first and the third node: a triangle without area still counts, while the
  // "none" node does not.
  EXPECT_EQ(viewer::FlatNormalsWithEdges(*scenery), 2);
  const auto nodes = Nodes();
  // The edges from the first vertex are (0, 0, 2) and (2, 0, 0). Their cross product is (0, 4, 0),
  // which at unit length points straight up.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(nodes[0]->vertices[k].ny, 1.0);
  EXPECT_EQ(nodes[0]->vertices[3].ny, 0.0) << "a vertex after the last whole triangle stays";
  EXPECT_EQ(nodes[1]->vertices[0].ny, 0.0);
  // Dividing by the zero length of this cross product would give NaN, which never compares equal
  // to 0.
  EXPECT_EQ(nodes[2]->vertices[0].nx, 0.0) << "no area: a zero normal";
}

TEST_F(MeshTools, WallTrianglesLeadWithTheirLowVertex) {
  std::vector<std::string> nine(9, "0 0 0 0 0 1 0 0");
  nine[1] = "0 3 0 0 0 1 0 0";
  // One low vertex in second place; a wall whose first triangle already leads with its low
  // vertex; nine vertices.
  Load(MeshNode("mur", {"0 3 0 0 0 1 0 0", "0 0 0 0 0 1 0 0", "4 3 0 0 0 1 0 0"}) +
       MeshNode("mur", {"0 0 0 0 0 1 0 0", "0 3 0 0 0 1 0 0", "4 3 0 0 0 1 0 0", "0 3 0 0 0 1 0 0",
                        "0 0 0 0 0 1 0 0", "4 3 0 0 0 1 0 0"}) +
       MeshNode("mur", nine));
  const auto nodes = Nodes();
  SymTriangles& one = *nodes[0];
  EXPECT_TRUE(viewer::SortTextureVertices(one));
  EXPECT_EQ(one.vertices[0].y, 0.0);
  // The vertices are rotated, not swapped: high, low, far becomes low, far, high, which keeps the
  // winding and so the side the triangle faces. Swapping the first two would leave x = 0 here.
  EXPECT_EQ(one.vertices[1].x, 4.0);
  SymTriangles& wall = *nodes[1];
  // Once the first triangle leads with its low vertex, the call stops at false, although the
  // second one starts at height 3.
  EXPECT_FALSE(viewer::SortTextureVertices(wall));
  EXPECT_EQ(wall.vertices[3].y, 3.0) << "the second triangle is left unsorted";
  EXPECT_EQ(wall.flags & symflag::Modified, 0u);
  EXPECT_FALSE(viewer::SortTextureVertices(*nodes[2])) << "only nodes of 3 or 6 vertices";
}

TEST_F(MeshTools, AHalfSortedWallIsStillSavedAsTheViewerShowsIt) {
  // The first triangle is rotated, the second needs nothing: false, yet the file must follow.
  Load(MeshNode("mur", {"0 3 0 0 0 1 0 0", "0 0 0 0 0 1 0 0", "4 3 0 0 0 1 0 0", "0 0 0 0 0 1 0 0",
                        "0 3 0 0 0 1 0 0", "4 3 0 0 0 1 0 0"}));
  SymTriangles& wall = *Nodes()[0];
  // The result does not tell whether vertices moved: the first triangle has been rotated here
  // although the call returns false. The Modified flag is what records the change.
  EXPECT_FALSE(viewer::SortTextureVertices(wall));
  EXPECT_NE(wall.flags & symflag::Modified, 0u);
  const std::string saved = Saved();
  // In the loaded text the vertex at height 3 comes first, so this order holds only if the rotated
  // vertices were written.
  EXPECT_LT(saved.find("0 0 0 0 0 1"), saved.find("0 3 0 0 0 1")) << saved;
}

TEST_F(MeshTools, RemovalByTextureTakesTheSelectedNodeAndLeavesTheFile) {
  Load(MeshNode("dach", {"0 5 0 0 1 0 0 0", "0 5 4 0 1 0 0 0", "4 5 0 0 1 0 0 0"}) +
       MeshNode("mur", {"0 0 0 0 0 1 0 0", "0 3 0 0 0 1 0 0", "4 3 0 0 0 1 0 0"}) +
       MeshNode("dach", {"9 5 0 0 1 0 0 0", "9 5 4 0 1 0 0 0", "13 5 0 0 1 0 0 0"}));
  const auto nodes = Nodes();
  // The node passed in only supplies the texture: the first node shares "dach" and goes with it,
  // so the count is 2.
  EXPECT_EQ(viewer::RemoveByTexture(*scenery, *nodes[2]), 2);
  EXPECT_EQ(viewer::RemovedCaption(2), "Usuni\xEAtych tr\xF3jk\xB9t\xF3w: 2");
  // Removal clears the Active flag and keeps the object, so the pointers collected earlier can
  // still be read.
  EXPECT_EQ(nodes[0]->flags & symflag::Active, 0u);
  EXPECT_NE(nodes[1]->flags & symflag::Active, 0u);
  const std::string saved = Saved();
  EXPECT_EQ(saved.find("dach"), std::string::npos) << saved;
  EXPECT_NE(saved.find("mur"), std::string::npos) << saved;
}

TEST_F(MeshTools, TheGroupFlipMirrorsTracksAboutTwentyCentimetres) {
  Load("node -1 0 t1 track normal 10 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n"
       "0 0.2 0 0\r\n0 0.5 0\r\n0 -0.3 0\r\n10 1.0 0 0\r\n0\r\nendtrack\r\n" +
       MeshNode("trawa", {"0 1 0 0 1 0 0 0", "0 2 1 0 1 0 0 0", "1 3 0 0 1 0 0 0"}));
  auto* track = First<SymTrack>(symtype::Track);
  ASSERT_NE(track, nullptr);
  // The Moved flag is what makes an item part of the group; the triangles do not get it.
  track->flags |= symflag::Moved;
  track->vector1 = SymPoint{0, 0.5, 0};
  track->vector2 = SymPoint{0, -0.3, 0};
  EXPECT_EQ(viewer::FlipGroupHeights(*scenery), 1) << "the triangles are not in the group";
  // Heights become 0.4 - y: 0.2 stays where it is and 1.0 becomes -0.6. The control vectors are
  // offsets from their points, so they only change sign: 0.5 becomes -0.5.
  EXPECT_DOUBLE_EQ(track->point1.Point().y, 0.2);
  EXPECT_DOUBLE_EQ(track->point2.Point().y, -0.6);
  EXPECT_DOUBLE_EQ(track->vector1.Point().y, -0.5);
  EXPECT_DOUBLE_EQ(track->vector2.Point().y, 0.3);
  EXPECT_EQ(Nodes()[0]->vertices[0].y, 1.0);
}

TEST_F(MeshTools, DamagedNodesGiveADefinedResult) {
  // The nodes have none, one, two and four vertices, so no count is a whole number of triangles.
  Load(MeshNode("trawa", {}) + MeshNode("trawa", {"1 1 1 0 0 0 0 0"}) +
       MeshNode("trawa", {"1 1 1 0 0 0 0 0", "2 2 2 0 0 0 0 0"}) +
       MeshNode("trawa", {"9 1 1 0 0 5 0 0", "1 1 1 0 0 5 0 0", "0 0 0 0 0 5 0 0", "3 3 3 0 0 5 0 0"}));
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // loaded.
  ASSERT_FALSE(Nodes().empty());
  SymTriangles& last = *Nodes().back();
  SymVertex broken = last.vertices[0];
  broken.x = std::nan("");
  broken.nz = std::numeric_limits<double>::infinity();
  last.vertices.Set(0, broken);
  // These passes go over the whole scenery, damaged nodes included, and their counts are not
  // checked: what matters is that each one returns.
  viewer::FlatNormalsWithEdges(*scenery);
  viewer::MapFixed(*scenery);
  viewer::RoundCoordinates(*scenery);
  viewer::NormaliseNormals(*scenery);
  for (SymTriangles* node : Nodes()) {
    viewer::ReverseTriangles(*node);
    viewer::SortTextureVertices(*node);
  }
  // A default profile is still accepted, and the node then carries BadMark 1.
  EXPECT_TRUE(viewer::HeightsFromProfile(*scenery, last, viewer::HeightProfile{}));
  EXPECT_EQ(last.BadMark, 1);
  const auto path = dir / "zapis.obj";
  EXPECT_TRUE(viewer::WriteObj(*scenery, path));
  EXPECT_TRUE(viewer::WriteFoundationPoints(*scenery, dir / "f.txt", 0, 0));
}

TEST_F(MeshTools, ObjExportWritesEachTriangleWithItsOwnVerticesAndReversedFace) {
  // The same node is loaded twice to show that equal vertices are not shared between triangles.
  const std::string one = MeshNode("trawa", {"1 2 3 0 1 0 0.5 0.25", "4 5 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"});
  Load(one + one + MeshNode("trawa", {"0 0 0 0 1 0 0 0", "1 0 0 0 1 0 0 0", "0 0 1 0 1 0 0 0"}));
  Nodes()[2]->flags &= ~symflag::Active;  // taken out: not exported
  const auto path = dir / "zapis.obj";
  std::string error;
  ASSERT_TRUE(viewer::WriteObj(*scenery, path, &error)) << error;
  // Negative OBJ indices count back from the last vertex written, so -1 is "7 8 9" and the face
  // runs third, second, first. Being relative, they are the same for every triangle, which is why
  // two equal nodes give the same text twice.
  const std::string group =
      "v 1 2 3\r\nv 4 5 6\r\nv 7 8 9\r\nvt 0.5 0.25\r\nvt 1 0\r\nvt 0 1\r\n"
      "vn 0 1 0\r\nvn 0 1 0\r\nvn 0 1 0\r\nf -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n";
  EXPECT_EQ(testing_support::ReadFile(path), group + group);
}

// Every number of a triangle goes through the writers' number rule: positions, normals and
// texture coordinates (these in the general format) are written up to plat::kLargestWritten, and
// a triangle holding one past it (1e20, 999e18, 1e30, -1e300) or no number is left out and
// counted, never written as "999000000000000000000", "1e+30" or "nan".
TEST_F(MeshTools, ObjExportLeavesOutTrianglesWhoseNumbersCannotBeWritten) {
  Load(MeshNode("trawa", {"1 2 3 0 1 0 1e30 -1e300", "4 5 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"}) +
       MeshNode("trawa", {"1 2 3 0 1 0 0.00001 1e14", "4 5 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"}) +
       MeshNode("trawa", {"1 2 3 0 1 0 0.5 0.25", "4 5 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"}) +
       MeshNode("trawa", {"1 2 3 0 1 0 0 1e20", "4 5 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"}) +
       MeshNode("trawa", {"999000000000000000000 5 6 0 1 0 0 0", "4 5 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"}) +
       MeshNode("trawa", {"1 2 3 0 1 0 0 0", "4 -2e15 6 0 1 0 1 0", "7 8 9 0 1 0 0 1"}));
  ASSERT_EQ(Nodes().size(), 6u);
  // This node's numbers can all be written until one v becomes NaN; that single value is enough to
  // drop the whole triangle.
  SymVertex none = Nodes()[2]->vertices[1];
  none.v = std::nan("");
  Nodes()[2]->vertices.Set(1, none);
  const auto path = dir / "zapis.obj";
  std::string error;
  // Starting at -1 shows that the export really sets the count.
  int skipped = -1;
  ASSERT_TRUE(viewer::WriteObj(*scenery, path, &error, &skipped)) << error;
  // Only the second node is written. The last one falls out for a position of -2e15 while a
  // texture coordinate of 1e14 passes, so the limit lies between those sizes.
  EXPECT_EQ(skipped, 5);
  EXPECT_EQ(testing_support::ReadFile(path),
            "v 1 2 3\r\nv 4 5 6\r\nv 7 8 9\r\nvt 1E-5 100000000000000\r\nvt 1 0\r\nvt 0 1\r\n"
            "vn 0 1 0\r\nvn 0 1 0\r\nvn 0 1 0\r\nf -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n");
}

// A horizontal triangle with a position past the number rule leaves the foundation points too.
TEST_F(MeshTools, FoundationPointsLeaveOutTrianglesWhoseNumbersCannotBeWritten) {
  std::string error;
  int skipped = -1;
  Load(MeshNode("dach", {"10 5 20 0 1 0 0 0", "12 5 20 0 1 0 0 0", "10 5 24 0 1 0 0 0"}) +
       MeshNode("dach", {"1e30 5 20 0 1 0 0 0", "12 5 20 0 1 0 0 0", "10 5 24 0 1 0 0 0"}) +
       MeshNode("dach", {"999000000000000000000 5 20 0 1 0 0 0", "12 5 20 0 1 0 0 0", "10 5 24 0 1 0 0 0"}));
  ASSERT_TRUE(viewer::WriteFoundationPoints(*scenery, dir / "f.txt", 0, 0, &error, &skipped)) << error;
  // In each of the two left out, only the first vertex has an x past the limit, yet none of its
  // three points is written.
  EXPECT_EQ(skipped, 2);
  EXPECT_EQ(testing_support::ReadFile(dir / "f.txt"), "-10 20 5\r\n-12 20 5\r\n-10 24 5\r\n");
}

TEST_F(MeshTools, FoundationPointsComeOnlyFromHorizontalTriangles) {
  Load(MeshNode("dach", {"10 5 20 0 1 0 0 0", "12 5 20 0 1 0 0 0", "10 5 24 0 1 0 0 0"}) +
       MeshNode("mur", {"0 0 0 1 0 0 0 0", "0 3 0 1 0 0 0 0", "0 3 4 1 0 0 0 0"}) +
       MeshNode("droga", {"0 0 0 0 1 0 0 0", "1 0 0 0 1 0 0 0", "0 0 1 0 1 0 0 0"}));
  ASSERT_EQ(Nodes().size(), 3u);
  SymVertex almost = Nodes()[2]->vertices[0];
  // This triangle is flat by its positions, but the stored normals decide, and a sideways part of
  // 0.0000001 in one vertex already excludes it.
  almost.nx = 0.0000001;
  Nodes()[2]->vertices.Set(0, almost);
  const auto path = dir / "fundamenty.txt";
  // Each line holds the second offset minus x, the first offset plus z, and the height: 600000 -
  // 10 = 599990, 5000000 + 20 = 5000020, then 5.
  ASSERT_TRUE(viewer::WriteFoundationPoints(*scenery, path, 5000000, 600000));
  EXPECT_EQ(testing_support::ReadFile(path), "599990 5000020 5\r\n599988 5000020 5\r\n599990 5000024 5\r\n");
}

TEST_F(MeshTools, AnExportThatCannotBeWrittenIsTold) {
  Load(MeshNode("trawa", {"1 2 3 0 1 0 0 0", "4 5 6 0 1 0 0 0", "7 8 9 0 1 0 0 0"}));
  std::string error;
  // The folder "brak" is not created, so the file cannot be opened; the export must return false
  // and fill in the error text.
  EXPECT_FALSE(viewer::WriteObj(*scenery, dir / "brak" / "zapis.obj", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
