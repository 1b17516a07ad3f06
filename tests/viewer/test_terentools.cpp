// The terrain triangle tools without a window, on text sceneries written here: the region's bounds
// (a vertex on one is left alone), the constant height, the bell that never lowers, the tamping
// with and without a ballast height, the scaling, the inverted and vanishing marks, the cuts from
// either side, the kilometre split, the group bit, the vertical edge; damaged nodes (too few
// vertices, not a multiple of three, not numbers) and an empty region change nothing and crash
// nothing; a changed node is written by "Zapisz" and read back.
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "common/Puwg.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terentools.h"
#include "viewer/Terenview.h"

namespace {

std::string TtNum(double v) { return plat::FormatFloat("0.####", v); }

// A triangles node of the given (x, y, z) vertices.
std::string TtNode(const std::string& name, const std::vector<std::vector<double>>& v) {
  std::string t = "node -1 0 " + name + " triangles grass";
  for (const auto& p : v) t += "\r\n" + TtNum(p[0]) + " " + TtNum(p[1]) + " " + TtNum(p[2]) + " 0 1 0 0 0 end";
  return t + "tri\r\n";
}

std::string TtTrack(const std::string& name, double ballast) {
  return "node -1 0 " + name + " track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass " + TtNum(ballast) +
         " 0.2 1.5\r\n0 5 0 0\r\n0 0 0\r\n0 0 0\r\n0 5 50 0\r\n0\r\nendtrack\r\n";
}

class TerenTools : public SceneryFixture {
 protected:
  // A fresh scenery of the text, the one before cleared and its working folder given back first.
  SymScenery& Load(const std::string& text) {
    if (scenery) {
      scenery->Clear();
      scenery.reset();
      CurrentScenery = nullptr;
    }
    wd.reset();
    return SceneryFixture::Load(text);
  }
  SymTriangles* Node(const char* name) {
    const SymList* list = scenery->List(symtype::Triangles);
    for (int i = 0; list && i < list->Count(); ++i)
      if (auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i)); node && node->NodeName() == name) return node;
    ADD_FAILURE() << "no node " << name << " among " << (list ? list->Count() : -1);
    static SymTriangles none(nullptr);
    return &none;
  }
  static double Y(const SymTriangles* node, int k) { return node->vertices[size_t(k)].y; }
  // The region as "L-D" and "P-G" leave it: x from -10 to 10, z from -10 to 10.
  viewer::RegionBounds region{10, -10, -10, 10};
};

TEST_F(TerenTools, HeightsStayOffTheRegionsBounds) {
  Load(TtNode("in", {{0, 280, 0}, {5, 276, 5}, {-5, 290, 5}}) + TtNode("edge", {{10, 280, 0}, {0, 280, -10}, {9, 280, 9}}));
  const viewer::ToolCount flat = viewer::SetConstantHeight(*scenery, region, 281.5, 275, 285);
  // 290 lies outside 275..285; the vertices on x = 10 and on z = -10 lie on the bounds.
  EXPECT_EQ(flat.vertices, 3);
  EXPECT_EQ(Y(Node("in"), 0), 281.5);
  EXPECT_EQ(Y(Node("in"), 1), 281.5);
  EXPECT_EQ(Y(Node("in"), 2), 290);
  EXPECT_EQ(Y(Node("edge"), 0), 280);
  EXPECT_EQ(Y(Node("edge"), 1), 280);
  EXPECT_EQ(Y(Node("edge"), 2), 281.5);
  EXPECT_TRUE(Node("in")->IsModified());

  // The bell: hmax at the centre, nothing lowered, the bounds and vertices at hmax left alone.
  Load(TtNode("b", {{0, 270, 0}, {5, 284, 0}, {0, 290, 5}}) + TtNode("rim", {{10, 200, 0}, {0, 200, 10}, {-9.99, 270, 0}}) +
       TtNode("off", {{0, 285, 0.5}, {0, 300, 1}, {1, 285, 0}}));
  viewer::RaiseBell(*scenery, region, 275, 285);
  EXPECT_EQ(Y(Node("b"), 0), 285);
  // r = 5 of R = 10: (cos(pi/2) + 1) * 5 + 275 = 280, below the vertex's 284: kept.
  EXPECT_EQ(Y(Node("b"), 1), 284);
  EXPECT_EQ(Y(Node("b"), 2), 290);
  EXPECT_EQ(Y(Node("rim"), 0), 200);
  EXPECT_EQ(Y(Node("rim"), 1), 200);
  EXPECT_NEAR(Y(Node("rim"), 2), 275, 0.001);  // almost at the rim: raised to about hmin
  EXPECT_EQ(Y(Node("off"), 0), 285);
  EXPECT_FALSE(Node("off")->IsModified());
}

TEST_F(TerenTools, TampingTakesTheTargetNearTheTrack) {
  const struct {
    double ballast, target;
  } cases[] = {{0, 4.8}, {0.5, 4.5}};
  for (const auto& c : cases) {
    Load(TtTrack("t", c.ballast) + TtNode("near", {{1, 10, 1}, {-3, 0, 2}, {20, 10, 0}}) +
         TtNode("edge", {{50, 10, 0}, {0, 10, 50}, {0, 10, -50}}));
    const SymItem* track = scenery->List(symtype::Track)->ObjectOf("t");
    const SymPoint m(0, 5, 0);
    EXPECT_EQ(viewer::TampTarget(m, track), c.target);
    viewer::TerenView view;
    viewer::SetTampRegion(view, m);
    EXPECT_TRUE(view.RegionValid);
    EXPECT_EQ(view.RegionCorners[0].x, 50);
    EXPECT_EQ(view.RegionCorners[2].z, 50);
    viewer::TampUnderTrack(*scenery, m, viewer::TampTarget(m, track));
    SymTriangles* near = Node("near");
    EXPECT_EQ(Y(near, 0), c.target);
    EXPECT_EQ(Y(near, 1), c.target);
    // 20 m out: w = cos(((20 - 5) / 45)^2 pi) = cos(pi / 9).
    const double w = std::cos(std::numbers::pi / 9);
    EXPECT_NEAR(Y(near, 2), 10 * (1 - w) + w * c.target, 1e-9);
    EXPECT_EQ(near->BadMark, 1);
    EXPECT_TRUE(near->IsModified());
    EXPECT_EQ(Node("edge")->BadMark, 0);
    EXPECT_EQ(Y(Node("edge"), 0), 10);
  }
  // Without a memorised item the target is 0.2 m below the point.
  EXPECT_EQ(viewer::TampTarget(SymPoint(0, 1, 0), nullptr), 0.8);
}

TEST_F(TerenTools, CutsDropATriangleFromEitherSide) {
  Load(TtNode("six", {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {5, 2, 5}, {6, 2, 5}, {5, 2, 6}}) +
       TtNode("three", {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}}));
  SymTriangles* six = Node("six");
  six->UpdateGeometry();
  const std::string before = six->ToText();
  EXPECT_FALSE(viewer::CutTriangle(*Node("three"), true));
  EXPECT_FALSE(viewer::CutTriangle(*Node("three"), false));
  EXPECT_FALSE(Node("three")->IsModified());
  ASSERT_TRUE(viewer::CutTriangle(*six, true));
  ASSERT_EQ(six->Count(), 3);
  EXPECT_EQ(six->vertices[0].x, 5);
  EXPECT_TRUE(six->IsModified());
  EXPECT_EQ(six->Drawing()->drawingPoints.size(), 3u);
  EXPECT_FALSE(viewer::CutTriangle(*six, false));

  Load(TtNode("six", {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {5, 2, 5}, {6, 2, 5}, {5, 2, 6}}));
  ASSERT_TRUE(viewer::CutTriangle(*Node("six"), false));
  EXPECT_EQ(Node("six")->Count(), 3);
  EXPECT_EQ(Node("six")->vertices[2].z, 1);
  // What is saved is what the map shows: the cut triangle is gone from the text.
  EXPECT_EQ(Node("six")->ToText().find("\n5 2 5"), std::string::npos);
  EXPECT_NE(before.find("\n5 2 5"), std::string::npos);
}

TEST_F(TerenTools, MarksFindInvertedAndVanishingNodes) {
  Load(TtNode("up", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}) + TtNode("down", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}) +
       TtNode("flat", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}) + TtNode("six", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  EXPECT_EQ(viewer::MarkInvertedTriangles(*scenery), 2);
  EXPECT_EQ(Node("up")->BadMark, 0);
  EXPECT_EQ(Node("down")->BadMark, 1);
  EXPECT_EQ(Node("flat")->BadMark, 1);
  EXPECT_EQ(Node("six")->BadMark, 0);  // only one-triangle nodes are judged

  Load(TtNode("inside", {{100, 0, 100}, {900, 0, 100}, {100, 0, 900}}) +
       TtNode("west", {{100, 0, 100}, {1201, 0, 100}, {100, 0, 900}}) +
       TtNode("edge", {{100, 0, 100}, {1200, 0, 100}, {100, 0, -200}}));
  EXPECT_EQ(viewer::MarkVanishingTriangles(*scenery), 1);
  EXPECT_EQ(Node("inside")->BadMark, 0);
  EXPECT_EQ(Node("west")->BadMark, 1);
  EXPECT_EQ(Node("edge")->BadMark, 0);
}

TEST_F(TerenTools, ScalingSplitGroupAndVerticalEdge) {
  Load(TtNode("a", {{10, 10, 10}, {1500, 0, 0}, {1500, 0, 10}}) + TtTrack("t", 0.2));
  ASSERT_EQ(viewer::ScaleTriangles(*scenery).nodes, 1);
  SymTriangles* a = Node("a");
  EXPECT_EQ(a->vertices[0].x, 10 * viewer::kScaleX);
  EXPECT_EQ(a->vertices[0].y, 10 * viewer::kScaleY);
  EXPECT_EQ(a->vertices[0].z, 10 * viewer::kScaleZ);
  EXPECT_TRUE(a->IsModified());

  Load(TtNode("a", {{500, 0, 0}, {1500, 0, 0}, {1500, 0, 10}}) + TtNode("b", {{100, 0, 0}, {200, 0, 0}, {200, 0, 10}}));
  // Point2 (vertex 1) names the edge 0-2, which crosses x = 1000.
  EXPECT_EQ(viewer::DivideOnGrid(*Node("a"), 3), viewer::DivideOutcome::Divided);
  EXPECT_EQ(scenery->List(symtype::Triangles)->Count(), 3);
  EXPECT_EQ(viewer::DivideOnGrid(*Node("b"), 3), viewer::DivideOutcome::NotCrossing);
  EXPECT_EQ(viewer::DivideOnGrid(*Node("b"), 1), viewer::DivideOutcome::NoVertex);

  Load(TtNode("wall", {{0, 0, 0}, {5, 0, 0}, {5, 4, 0}}) + TtNode("none", {{0, 0, 0}, {5, 0, 0}, {5, 4, 1}}) +
       TtTrack("t", 0.2));
  SymTriangles* wall = Node("wall");
  // The pair (0, 1) differs in x; (1, 2) shares x and z: vertex 1 stands base + 4 high.
  EXPECT_TRUE(viewer::GlueVerticalEdge(*wall, 100));
  EXPECT_EQ(Y(wall, 1), 104);
  EXPECT_TRUE(wall->IsModified());
  EXPECT_FALSE(viewer::GlueVerticalEdge(*Node("none"), 100));
  EXPECT_FALSE(Node("none")->IsModified());

  SymItem* track = scenery->List(symtype::Track)->ObjectOf("t");
  EXPECT_FALSE(viewer::AddSelectionToGroup(symtype::Sound, track, nullptr, nullptr));
  EXPECT_FALSE(track->flags & symflag::Moved);
  EXPECT_TRUE(viewer::AddSelectionToGroup(symtype::Triangles, wall, nullptr, nullptr));
  EXPECT_TRUE(wall->flags & symflag::Moved);
  EXPECT_TRUE(viewer::AddSelectionToGroup(symtype::Track, track, nullptr, nullptr));
  EXPECT_TRUE(track->flags & symflag::Moved);
  EXPECT_FALSE(viewer::AddSelectionToGroup(symtype::Traction, nullptr, nullptr, nullptr));
}

TEST_F(TerenTools, DamagedNodesAndAnEmptyRegionChangeNothing) {
  Load(TtNode("two", {{0, 280, 0}, {1, 280, 0}}) + TtNode("four", {{0, 280, 0}, {1, 280, 0}, {0, 280, 1}, {2, 280, 2}}) +
       TtNode("nan", {{0, 280, 0}, {1, 280, 0}, {0, 280, 1}}) + "node -1 0 empty triangles grass endtri\r\n");
  SymTriangles* nan = Node("nan");
  ASSERT_NE(nan, nullptr);
  SymVertex v = nan->vertices[1];
  v.x = std::numeric_limits<double>::quiet_NaN();
  v.y = std::numeric_limits<double>::quiet_NaN();
  nan->vertices.Set(1, v);
  const viewer::RegionBounds empty{};
  EXPECT_EQ(viewer::SetConstantHeight(*scenery, empty, 1, 0, 1000).vertices, 0);
  EXPECT_EQ(viewer::RaiseBell(*scenery, empty, 0, 1000).vertices, 0);
  const viewer::ToolCount flat = viewer::SetConstantHeight(*scenery, region, 281.5, 275, 285);
  // Nodes of fewer than three vertices are error items, in no list; the node of four counts.
  EXPECT_EQ(flat.vertices, 4 + 2);
  EXPECT_TRUE(std::isnan(nan->vertices[1].y));
  viewer::RaiseBell(*scenery, region, 275, 285);
  viewer::TampUnderTrack(*scenery, SymPoint(0, 5, 0), 4.8);
  viewer::TampUnderTrack(*scenery, SymPoint(std::nan(""), 5, 0), 4.8);
  viewer::RaiseBell(*scenery, region, std::nan(""), 285);
  for (int k : {0, 2}) EXPECT_FALSE(std::isnan(nan->vertices[size_t(k)].y));
  viewer::MarkInvertedTriangles(*scenery);
  viewer::MarkVanishingTriangles(*scenery);
  EXPECT_EQ(nan->BadMark, 1);
  EXPECT_FALSE(viewer::CutTriangle(*Node("four"), true));  // one triangle and a stray vertex
  SymTriangles two(nullptr);
  two.vertices.push_back(SymVertex{0, 0, 0});
  two.vertices.push_back(SymVertex{0, 1, 0});
  EXPECT_FALSE(viewer::GlueVerticalEdge(two, 1));
  EXPECT_FALSE(viewer::CutTriangle(two, false));
  EXPECT_EQ(viewer::DivideOnGrid(two, 0), viewer::DivideOutcome::NotCrossing);
  viewer::ScaleTriangles(*scenery);
}

TEST_F(TerenTools, ChangedNodesAreSavedAndReadBack) {
  Load(TtNode("in", {{0, 280, 0}, {5, 276, 5}, {-5, 290, 5}}));
  viewer::SetConstantHeight(*scenery, region, 281.5, 275, 285);
  std::string error;
  ASSERT_TRUE(viewer::SaveMainFile(*scenery, "scenery\\test.bak", &error)) << error;
  scenery->Clear();
  scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
  CurrentScenery = scenery.get();
  scenery->Load(true);
  SymTriangles* in = Node("in");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(Y(in, 0), 281.5);
  EXPECT_EQ(Y(in, 1), 281.5);
  EXPECT_EQ(Y(in, 2), 290);
}

TEST_F(TerenTools, BuildingMarksGoToTheSheetsList) {
  const std::string key = "ID-0001-7d3f2c1a-0b4e-4c5d-9e8f-000000000001";
  Load(TtNode(key + "_G", {{-10, 0, 5}, {-10, 0, 13}, {-20, 0, 13}}) + TtNode(key + "_R", {{-10, 6, 5}, {-10, 6, 13}, {-20, 6, 13}}) +
       TtNode("ID-0001-short_G", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}) +
       TtNode("XX-0001-7d3f2c1a-0b4e-4c5d-9e8f-000000000001_G", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}) +
       TtNode("ID-../.-7d3f2c1a-0b4e-4c5d-9e8f-000000000001_G", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}));
  MapPoint geo{500000 + 10, 250000 + 5};
  PuwgToLatLon(geo);
  const std::string list = "gisdata/CityGML/0001_" + MapSheetCode(geo, -1) + ".txt";
  for (const char* name : {"ID-0001-short_G", "XX-0001-7d3f2c1a-0b4e-4c5d-9e8f-000000000001_G",
                           "ID-../.-7d3f2c1a-0b4e-4c5d-9e8f-000000000001_G"}) {
    EXPECT_FALSE(viewer::MarkBuilding(*scenery, Node(name), '-', "gisdata\\", 500000, 250000).applied) << name;
    EXPECT_EQ(Node(name)->BadMark, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "gisdata"));
  testing_support::WriteFile(dir / list, "other=<\r\n" + key + "=-rest\r\n");
  viewer::BuildingMarkOutcome out = viewer::MarkBuilding(*scenery, Node((key + "_G").c_str()), '<', "gisdata\\", 500000, 250000);
  EXPECT_TRUE(out.applied);
  EXPECT_TRUE(out.saved) << out.error;
  EXPECT_EQ(out.marked, 2);
  EXPECT_EQ(Node((key + "_R").c_str())->BadMark, 1);
  EXPECT_EQ(testing_support::ReadFile(dir / list), "other=<\r\n" + key + "=<rest\r\n");
  // The same mark again leaves the list as it is.
  out = viewer::MarkBuilding(*scenery, Node((key + "_R").c_str()), '<', "gisdata\\", 500000, 250000);
  EXPECT_TRUE(out.applied);
  EXPECT_FALSE(out.saved);
}

}  // namespace
