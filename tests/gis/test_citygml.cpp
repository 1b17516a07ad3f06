// CityGML building files: rings cut into triangles that cover the ring (square, the 7-position L,
// careful rings whose lens refuses an ear), the names and keys, the walk over a LoD2 file written
// here (closure surfaces and building parts pass by), the options list beside the file, and
// damaged files and rings ending in a defined result.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/Xml.h"
#include "gis/Citygml.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using gis::RingVertex;

namespace {

// A closed ring in the x-z plane (y up) from (x, z) corners.
std::vector<RingVertex> PlanRing(const std::vector<std::pair<double, double>>& corners) {
  std::vector<RingVertex> ring;
  for (const auto& [x, z] : corners) ring.push_back({x, 0, z, 0, 0, 0});
  // Repeats the first corner, so a ring of n corners has n + 1 positions: the square has 5. The
  // counts and loops of these tests rely on this closing position.
  ring.push_back(ring.front());
  return ring;
}

double PlanArea(const std::vector<RingVertex>& v, int a, int b, int c) {
  // Half the absolute cross product of two sides, with y ignored: (0,0), (10,0), (10,10) gives 0.5
  // * |10 * 10 - 10 * 0| = 50. Being absolute, a triangle turned over or lying outside the ring
  // adds to a sum instead of cancelling out, so a wrong cut shows as too much area.
  return 0.5 * std::abs((v[b].x - v[a].x) * (v[c].z - v[a].z) - (v[c].x - v[a].x) * (v[b].z - v[a].z));
}

double RingArea(const std::vector<RingVertex>& v) {
  double twice = 0;
  // The shoelace sum. It needs a closed ring, since the edge back to the start is just the last
  // pair of positions. For the 10 by 10 square the terms are 0, 100, 100 and 0, so the area is 200
  // / 2 = 100. Writing k + 1 < size keeps an empty ring from wrapping below zero.
  for (size_t k = 0; k + 1 < v.size(); ++k) twice += v[k].x * v[k + 1].z - v[k + 1].x * v[k].z;
  return 0.5 * std::abs(twice);
}

struct Cut {
  // Three ring positions per triangle, one after the other.
  std::vector<int> triangles;
  int problems = 0;
};
Cut CutRing(std::vector<RingVertex>& ring) {
  Cut c;
  // Working storage for the cut; its contents are dropped, and just the triangles and the returned
  // problem count are kept.
  std::vector<int> positions;
  c.problems = gis::TriangulateRing(ring.data(), int(ring.size()), positions, c.triangles);
  return c;
}

TEST(CityGmlRing, TrianglesCoverTheRing) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> corners;
  } rings[] = {
      {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"L", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}},
      {"U (careful)", {{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}}},
      {"comb (careful)",
       {{0, 0}, {50, 0}, {50, 20}, {40, 20}, {40, 5}, {30, 5}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}}},
      {"clockwise L", {{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {20, 0}}},
  };
  for (const auto& r : rings) {
    std::vector<RingVertex> ring = PlanRing(r.corners);
    // Measured before the cut, which gets the ring as writable data, so the expected area cannot
    // depend on what the cut does to it.
    const double area = RingArea(ring);
    const Cut c = CutRing(ring);
    // n corners give n - 2 triangles, and the closing position makes that size - 3: the L has 7
    // positions, hence 4 triangles and 12 numbers. It is an ASSERT because the loop below reads in
    // threes.
    ASSERT_EQ(c.triangles.size(), 3 * (ring.size() - 3)) << r.name;
    EXPECT_EQ(c.problems, 0) << r.name;
    double sum = 0;
    for (size_t t = 0; t < c.triangles.size(); t += 3) {
      // The closing position must not be named by a triangle, as it doubles position 0. The check
      // also stops the test before a number beyond the ring is used as an index.
      for (size_t k = 0; k < 3; ++k) ASSERT_LT(c.triangles[t + k], int(ring.size()) - 1) << r.name;
      sum += PlanArea(ring, c.triangles[t], c.triangles[t + 1], c.triangles[t + 2]);
    }
    EXPECT_NEAR(sum, area, 1e-9) << r.name;
  }
}

// Long rings look up their lens candidates in a grid: the cut still covers the ring.
TEST(CityGmlRing, LongCombsAreCoveredToo) {
  for (const int teeth : {20, 128}) {
    std::vector<std::pair<double, double>> corners;
    for (int k = 0; k < teeth; ++k) {
      const double x = k * 10.0;
      // A tooth is 5 of top and 5 of gap. Tops cycle through 20, 21, 22 and gaps through 5, 4, so
      // neighbouring teeth do not all line up. With the two bottom corners and the closing
      // position a comb has 4 * teeth + 3 positions: 83 for 20 teeth, 515 for 128.
      corners.insert(corners.end(), {{x, 20 + (k % 3)}, {x + 5, 20 + (k % 3)}, {x + 5, 5 - (k % 2)}, {x + 10, 5 - (k % 2)}});
    }
    corners.insert(corners.end(), {{teeth * 10.0, 0}, {0, 0}});
    std::vector<RingVertex> ring = PlanRing(corners);
    const double area = RingArea(ring);
    const Cut c = CutRing(ring);
    ASSERT_EQ(c.triangles.size(), 3 * (ring.size() - 3)) << teeth;
    double sum = 0;
    for (size_t t = 0; t < c.triangles.size(); t += 3)
      sum += PlanArea(ring, c.triangles[t], c.triangles[t + 1], c.triangles[t + 2]);
    // Looser than for the short rings: up to 512 triangles over a comb 1280 wide are added here,
    // and their rounding adds up.
    EXPECT_NEAR(sum, area, 1e-6) << teeth;
    EXPECT_EQ(c.problems, 0) << teeth;
  }
}

TEST(CityGmlRing, OldEarClippingCutsTheEarAfterItsConcaveCorner) {
  // Seven positions, one concave corner (vertex 3): not careful; the first ear's tip is vertex 4.
  std::vector<RingVertex> ring = PlanRing({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}});
  ASSERT_EQ(ring.size(), 7u);
  Cut c;
  std::vector<int> positions;
  // Calls the ear clipper directly, so the result does not depend on which method TriangulateRing
  // would choose for this ring.
  c.problems = gis::ClipRingEars(ring.data(), int(ring.size()), positions, c.triangles);
  ASSERT_EQ(c.triangles.size(), 12u);
  // A triangle is stored as the position before the tip, then the tip: vertex 4 is the corner (10,
  // 20) and vertex 3 the concave corner (10, 10).
  EXPECT_EQ(c.triangles[1], 4);
  EXPECT_EQ(c.triangles[0], 3);
}

TEST(CityGmlRing, FlatNormalsAreUnitAndFaceTheRingsSide) {
  std::vector<RingVertex> ring = PlanRing({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const Cut c = CutRing(ring);
  // The last argument counts triangles, not numbers: 6 / 3 = 2 for the square.
  gis::SetFlatNormals(ring.data(), c.triangles.data(), int(c.triangles.size() / 3));
  for (int k = 0; k < 4; ++k) {
    // The ring lies in the plane y = 0, so a unit normal can only be 1 or -1 along y, with nothing
    // along x. The loop stops at 4 because no triangle names the closing position.
    EXPECT_NEAR(std::abs(ring[k].ny), 1, 1e-12) << k;
    EXPECT_EQ(ring[k].nx, 0) << k;
  }
}

// Rings of 0-3 positions, repeated or collinear positions, numbers that are none, and a ring too
// long to cut: a defined result, quickly.
TEST(CityGmlRing, DegenerateRingsEndDefined) {
  // Even 3 positions are too few: once closed, such a ring has just two corners.
  for (int count = 0; count < 4; ++count) {
    std::vector<RingVertex> ring(static_cast<size_t>(count));
    EXPECT_TRUE(CutRing(ring).triangles.empty()) << count;
  }
  std::vector<RingVertex> triangle = PlanRing({{0, 0}, {1, 0}, {0, 1}});
  EXPECT_EQ(CutRing(triangle).triangles, (std::vector<int>{0, 1, 2}));
  std::vector<RingVertex> same(9);
  // The size - 3 rule holds whatever the shape: nine equal positions still give 6 triangles, all
  // without area. Callers can rely on the count, not on the triangles being useful.
  EXPECT_EQ(CutRing(same).triangles.size(), 3u * 6);
  std::vector<RingVertex> line = PlanRing({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  EXPECT_EQ(CutRing(line).triangles.size(), 3u * 3);
  // Beside NAN and INFINITY, 1e300 is finite but overflows as soon as two such coordinates are
  // multiplied.
  std::vector<RingVertex> odd = PlanRing({{0, 0}, {NAN, 0}, {1e300, 1e300}, {0, INFINITY}});
  EXPECT_EQ(CutRing(odd).triangles.size(), 3u * 2);

  std::vector<RingVertex> huge;
  // 100000 steps of 0.0001 radians make 10 radians, so the ring runs about 1.6 times round the
  // circle and overlaps itself.
  for (int k = 0; k < 100000; ++k) huge.push_back({std::cos(k * 1e-4), 0, std::sin(k * 1e-4), 0, 0, 0});
  huge.push_back(huge.front());
  const auto t0 = std::chrono::steady_clock::now();
  const Cut c = CutRing(huge);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_TRUE(c.triangles.empty());
  // A ring refused for its length is reported as one problem with no triangles, which tells it
  // from the rings of 0 to 3 positions only by this count.
  EXPECT_EQ(c.problems, 1);
}

// A file of many buildings with rings of every sort (walls, gables, Ls, stepped walls and combs
// for GEOS, rings crossing themselves or leaving their plane, a repeated position, lists that
// cannot be read, surfaces not taken, members without a building, prefixes declared again on
// the way), each moved a little: walked and cut on threads it gives, surface for surface and
// building for building, the walk and ring cutting of one thread.
TEST(CityGmlRing, ThreadsWalkAndCutAsOneThreadDoes) {
  // The fixed seed makes the file the same from run to run, but the standard leaves the
  // distributions' method to the library, so other platforms may get other coordinates. The checks
  // below therefore compare two walks of one text or use loose minimums.
  std::mt19937 random(137);
  std::uniform_real_distribution<double> shift(-500, 500), jitter(-0.01, 0.01), turn(0, 6.283185307179586);
  // The last shape must stay at index 7, which the corner writer below tests for.
  const std::vector<std::vector<std::pair<double, double>>> shapes = {
      {{0, 0}, {20, 0}, {20, 8}, {0, 8}},
      {{0, 0}, {15, 0}, {15, 8}, {7.5, 11}, {0, 8}},
      {{0, 0}, {20, 0}, {20, 8}, {10, 8}, {10, 15}, {0, 15}},
      {{0, 0}, {30, 0}, {30, 4}, {20, 4}, {20, 6}, {10, 6}, {10, 4}, {0, 4}},
      {{0, 0}, {50, 0}, {50, 20}, {40, 20}, {40, 5}, {30, 5}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}},
      {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {5, 12}},  // crosses itself
      {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}},  // a repeated position
      {{0, 0}, {10, 0}, {10, 10}, {0, 10}},            // leaves its plane below
  };
  const char* kinds[] = {"WallSurface", "RoofSurface", "GroundSurface", "ClosureSurface"};
  // Captures the generator by reference: each call goes on from where the last one stopped, so a
  // later, smaller file is not the beginning of the earlier one.
  auto make = [&](int buildings) {
  std::string text =
      "<CityModel xmlns='http://www.opengis.net/citygml/2.0' xmlns:bldg='http://www.opengis.net/citygml/building/2.0' "
      "xmlns:gml='http://www.opengis.net/gml'>\n";
  char number[96];  // three numbers of up to 24 characters, each with a space
  for (int b = 0; b < buildings; ++b) {
    // Hits 5, 102, 199 and so on: 16 of the 1500 members, and one of the first 40.
    if (b % 97 == 5) {
      text += "<cityObjectMember><Other/></cityObjectMember>\n";
      continue;
    }
    // Every eleventh building names the building namespace "b" on its member.
    const std::string bldg = b % 11 == 3 ? "b:" : "bldg:";
    text += b % 11 == 3 ? "<cityObjectMember xmlns:b='http://www.opengis.net/citygml/building/1.0'>" : "<cityObjectMember>";
    text += "<" + bldg + "Building>";
    for (int f = 0; f < 1 + b % 5; ++f) {
      const size_t shape = size_t(random() % shapes.size());
      const double a = turn(random), e = shift(random), n = shift(random), h = 100 + shift(random) / 10;
      const bool wall = random() % 2 == 0;
      std::string list;
      auto put = [&](std::pair<double, double> c, size_t k) {
        const auto [u, v] = c;
        double x, y, z;
        // A wall uses u along the direction a and v as height; otherwise u and v are turned by a
        // in plan at one height. With a = 0 the corner (20, 8) becomes (e + 20, n, h + 8) or (e +
        // 20, n + 8, h).
        if (wall) x = e + u * std::cos(a), y = n + u * std::sin(a), z = h + v;
        else x = e + u * std::cos(a) - v * std::sin(a), y = n + u * std::sin(a) + v * std::cos(a), z = h;
        // In a flat ring this lifts the third corner 1 out of the plane; in an upright wall the
        // same step moves it within the wall.
        if (shape == 7 && k == 2) z += 1;
        // 17 significant digits bring a double back exactly. The order in which the two jitters
        // are drawn is up to the compiler, which does no harm as both walks read the same text.
        std::snprintf(number, sizeof number, "%.17g %.17g %.17g ", x + jitter(random), y + jitter(random), z);
        list += number;
      };
      for (size_t k = 0; k < shapes[shape].size(); ++k) put(shapes[shape][k], k);
      // The closing position gets jitter of its own, so it may miss the first by up to 0.02 in x
      // and in y: these rings are closed only nearly. Passing 0 keeps it from being lifted.
      put(shapes[shape][0], 0);
      if (random() % 50 == 0) list += "x";  // cannot be read
      const std::string kind = kinds[random() % 4];
      // The part before the underscore becomes the key, so all polygons of building 12 share
      // "B12".
      const std::string id = "B" + std::to_string(b) + "_" + std::to_string(f);
      text += "<" + bldg + "boundedBy><" + bldg + kind + "><" + bldg + "lod2MultiSurface><gml:MultiSurface>"
              "<gml:surfaceMember><gml:Polygon gml:id='" + id + "'><gml:exterior><gml:LinearRing>"
              "<gml:posList>" + list + "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
              "</gml:surfaceMember></gml:MultiSurface></" + bldg + "lod2MultiSurface></" + bldg + kind + "></" +
              bldg + "boundedBy>";
    }
    text += "</" + bldg + "Building></cityObjectMember>\n";
  }
  text += "</CityModel>\n";
  return text;
  };
  XMLFile xml;
  // Parse answers -1 for a text read to its end without damage, otherwise the position where it
  // failed.
  ASSERT_EQ(xml.Parse(make(1500)), -1);

  struct Seen {
    std::vector<std::string> surfaces;  // kind, id and key, ring and triangles, problems
    int buildingsDone = 0, problems = 0;
    gis::CityGmlWalk walk;
  };
  auto surfaceText = [](const gis::CityGmlSurface& s, const RingVertex* v, int count, const int* t, int triangles,
                        int problems) {
    std::string r = std::to_string(int(s.kind)) + " " + s.polygonId + " " + s.key + " " + std::to_string(problems);
    // Takes the vertices as raw bytes, so the comparison is exact to the bit and holds for NAN
    // too. The max keeps a negative count from turning into a huge size.
    r.append(reinterpret_cast<const char*>(v), size_t(std::max(count, 0)) * sizeof(RingVertex));
    for (int k = 0; k < 3 * triangles; ++k) r += " " + std::to_string(t[k]);
    return r;
  };
  auto wanted = [](gis::SurfaceKind k) { return k != gis::SurfaceKind::Roof; };
  Seen serial;
  // Starts smaller than the shortest ring written above, 5 positions, so the arrays have to grow
  // during the walk.
  gis::RingWork work(4);
  std::vector<int> positions, triangles;
  serial.walk = gis::WalkCityGml(
      xml, 600000, 400000, work, wanted,
      [&](const gis::CityGmlSurface& s, gis::RingWork& w) {
        // The vector is reused from ring to ring; emptied here, it gives a record with this ring's
        // triangles alone.
        triangles.clear();
        const int problems = gis::TriangulateRing(w.vertices.data(), w.count, positions, triangles);
        serial.problems += problems;
        // Each record ends with the number of buildings finished so far, so the comparison also
        // catches a building reported too early or too late among its surfaces.
        serial.surfaces.push_back(surfaceText(s, w.vertices.data(), w.count, triangles.data(),
                                              int(triangles.size() / 3), problems) +
                                  " after " + std::to_string(serial.buildingsDone));
      },
      [&] { ++serial.buildingsDone; });
  // Without these minimums two walks that both found nothing would agree. The file holds 4454
  // polygons, of which about half, some 2227, are walls or grounds.
  ASSERT_GT(serial.problems, 300);
  ASSERT_GT(serial.walk.rings, 2000);
  for (const int threads : {1, 2, 4, 0}) {
    Seen cut;
    cut.walk = gis::WalkAndCutCityGml(
        xml, 600000, 400000, wanted,
        [&](const gis::CityGmlSurface& s, const gis::CutRing& r) {
          // These counters and vectors have no lock: the callbacks must come one at a time,
          // whatever the number of cutting threads, and in file order, because surface k is
          // compared with surface k.
          cut.problems += r.problems;
          cut.surfaces.push_back(surfaceText(s, r.vertices, r.count, r.triangles, r.triangleCount, r.problems) +
                                 " after " + std::to_string(cut.buildingsDone));
        },
        [&] { ++cut.buildingsDone; }, threads);
    EXPECT_EQ(cut.walk.model, serial.walk.model) << threads;
    EXPECT_EQ(cut.walk.buildings, serial.walk.buildings) << threads;
    EXPECT_EQ(cut.walk.surfaces, serial.walk.surfaces) << threads;
    EXPECT_EQ(cut.walk.rings, serial.walk.rings) << threads;
    EXPECT_EQ(cut.buildingsDone, serial.buildingsDone) << threads;
    EXPECT_EQ(cut.problems, serial.problems) << threads;
    ASSERT_EQ(cut.surfaces.size(), serial.surfaces.size()) << threads;
    for (size_t k = 0; k < cut.surfaces.size(); ++k) ASSERT_EQ(cut.surfaces[k], serial.surfaces[k]) << threads << " surface " << k;
  }
  // No model, and a model of a few buildings (one thread).
  XMLFile none;
  // Well-formed XML without a city model: parsing succeeds, and it is the walk that reports the
  // model as absent.
  ASSERT_EQ(none.Parse("<a/>"), -1);
  EXPECT_FALSE(gis::WalkAndCutCityGml(none, 0, 0, wanted, [](const gis::CityGmlSurface&, const gis::CutRing&) {}).model);
  XMLFile few;
  ASSERT_EQ(few.Parse(make(40)), -1);
  int fewSurfaces = 0;
  // Member 5 of these 40 holds no building, yet 40 is expected: the count goes by city object
  // members. The empty braces stand in the place of the building callback, which may thus be left
  // out.
  EXPECT_EQ(gis::WalkAndCutCityGml(few, 0, 0, wanted, [&](const gis::CityGmlSurface&, const gis::CutRing&) { ++fewSurfaces; }, {}, 4).buildings, 40);
  // The 39 real buildings hold 119 polygons, about half of them walls or grounds, so 30 leaves
  // ample room for chance.
  EXPECT_GT(fewSurfaces, 30);
}

TEST(CityGmlNames, KeysNamesAndPositions) {
  // The key ends before the first underscore, not the last; with no underscore, or one in front,
  // it is empty.
  EXPECT_EQ(gis::BuildingKey("PL.PZGiK.994.BDOT10k_abc_def"), "PL.PZGiK.994.BDOT10k");
  EXPECT_EQ(gis::BuildingKey("bezpodkreslenia"), "");
  EXPECT_EQ(gis::BuildingKey("_x"), "");
  // The extension is matched without case and a backslash counts as a folder separator. The
  // options file keeps the folder, while the output name drops it.
  const gis::CityGmlNames n = gis::CityGmlNamesOf("gisdata\\CityGML\\M-34-1.GmL");
  EXPECT_EQ(n.optionsFile, "gisdata\\CityGML\\M-34-1.txt");
  EXPECT_EQ(n.outputName, "M-34-1.scm");
  // The name is cut at its first ".gml", so a doubled extension goes completely.
  EXPECT_EQ(gis::CityGmlNamesOf("/a/b.gml.gml").optionsFile, "/a/b.txt");
  EXPECT_TRUE(gis::CityGmlNamesOf("/a/b.xml").optionsFile.empty());
  EXPECT_TRUE(gis::CityGmlNamesOf("/a/b.xml").outputName.empty());
  // Only the file name is cut: a folder whose name holds ".gml" is part of the path.
  const gis::CityGmlNames inFolder = gis::CityGmlNamesOf("/dane/export.gml.d/arkusz.gml");
  EXPECT_EQ(inFolder.optionsFile, "/dane/export.gml.d/arkusz.txt");
  EXPECT_EQ(inFolder.outputName, "arkusz.scm");
  EXPECT_EQ(gis::CityGmlNamesOf("C:\\a.GML\\b.Gml").optionsFile, "C:\\a.GML\\b.txt");
  EXPECT_TRUE(gis::CityGmlNamesOf("/dane/export.gml.d/arkusz.xml").optionsFile.empty());
  EXPECT_TRUE(gis::CityGmlNamesOf("/dane/export.gml.d/arkusz.xml").outputName.empty());

  // East is mirrored and north becomes z: x = 637000 - 637010.5 = -10.5 and z = 486020.25 - 486000
  // = 20.25. The height passes to y unchanged.
  const RingVertex v = gis::RingVertexOf("637010.5 486020.25 210.5", 637000, 486000);
  EXPECT_DOUBLE_EQ(v.x, -10.5);
  EXPECT_DOUBLE_EQ(v.z, 20.25);
  EXPECT_DOUBLE_EQ(v.y, 210.5);
  // Each single blank ends a number, so the second of two blanks yields an empty one, read as 0: z
  // = 0 - 486000, and 486020 moves on to the height.
  const RingVertex two = gis::RingVertexOf("637010  486020", 637000, 486000);  // two blanks
  EXPECT_DOUBLE_EQ(two.x, -10);
  EXPECT_DOUBLE_EQ(two.z, -486000);
  EXPECT_DOUBLE_EQ(two.y, 486020);
  // Missing numbers count as 0, which leaves x = 5 - 0 and z = 0 - 7.
  const RingVertex none = gis::RingVertexOf("", 5, 7);
  EXPECT_DOUBLE_EQ(none.x, 5);
  EXPECT_DOUBLE_EQ(none.z, -7);
}

std::string Pos(double e, double n, double h) {
  return "<gml:pos>" + std::to_string(e) + " " + std::to_string(n) + " " + std::to_string(h) + "</gml:pos>";
}

std::string Surface(const char* kind, const std::string& id, const std::vector<std::pair<double, double>>& corners) {
  std::string ring;
  for (const auto& [e, n] : corners) ring += Pos(e, n, 100);
  ring += Pos(corners[0].first, corners[0].second, 100);
  // Writes one gml:pos element per position, where the threaded test uses a single gml:posList.
  // The inner ring of one position is there to be passed by: a square must still be seen with 5
  // positions, not 6.
  return std::string("<bldg:boundedBy><") + kind +
         "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id=\"" + id +
         "\"><gml:exterior><gml:LinearRing>" + ring +
         "</gml:LinearRing></gml:exterior><gml:interior><gml:LinearRing>" + Pos(1, 1, 1) +
         "</gml:LinearRing></gml:interior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
         "</bldg:lod2MultiSurface></" +
         kind + "></bldg:boundedBy>";
}

TEST(CityGmlWalk, SurfacesOfEveryBuildingAlongThePaths) {
  const std::vector<std::pair<double, double>> square = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  const std::string text =
      "<?xml version=\"1.0\"?><core:CityModel><core:cityObjectMember><bldg:Building>" +
      Surface("bldg:GroundSurface", "B1_g", square) + Surface("bldg:WallSurface", "B1_w", square) +
      Surface("bldg:ClosureSurface", "B1_c", square) + Surface("bldg:RoofSurface", "B1_r", square) +
      "</bldg:Building></core:cityObjectMember><core:cityObjectMember><bldg:Building><bldg:consistsOfBuildingPart>"
      "<bldg:BuildingPart>" +
      Surface("bldg:GroundSurface", "B2_g", square) +
      "</bldg:BuildingPart></bldg:consistsOfBuildingPart></bldg:Building></core:cityObjectMember>"
      "<core:cityObjectMember><bldg:Building>" +
      Surface("bldg:GroundSurface", "bez", {{30, 30}, {40, 30}, {40, 40}}) +
      "<bldg:boundedBy/></bldg:Building></core:cityObjectMember></core:CityModel>";
  XMLFile xml;
  // The prefixes are not declared anywhere in this text, and it must parse all the same.
  ASSERT_EQ(xml.Parse(text), -1);
  gis::RingWork work(2);
  std::vector<std::string> seen;
  std::vector<int> sizes;
  const gis::CityGmlWalk walk = gis::WalkCityGml(
      xml, 0, 0, work, [](gis::SurfaceKind k) { return k != gis::SurfaceKind::Roof; },
      [&](const gis::CityGmlSurface& s, gis::RingWork& w) {
        seen.push_back(std::to_string(int(s.kind)) + ":" + s.polygonId + ":" + s.key);
        sizes.push_back(w.count);
      });
  EXPECT_EQ(walk.buildings, 3);
  // Left out are B1_c, a closure surface, B1_r, refused by the filter, and B2_g, which sits in a
  // building part; that building still counts among the three. "bez" has no underscore and so no
  // key.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:B1_g:B1", "2:B1_w:B1", "1:bez:"}));
  EXPECT_EQ(sizes, (std::vector<int>{5, 5, 4}));
  EXPECT_GE(work.capacity, 5);  // doubled from 2
  // The positions array is kept two entries longer than the vertex capacity and has to grow along
  // with it.
  EXPECT_EQ(work.positions.size(), size_t(work.capacity) + 2);
  // The work arrays hold the last ring read.
  EXPECT_EQ(work.vertices[0].x, -30);
  // The last ring starts at east 30, north 30 with the origin at 0, 0, so only x changes its sign.
  EXPECT_EQ(work.vertices[0].z, 30);
}

TEST(CityGmlWalk, DamagedFilesEndWithThePosition) {
  testing_support::ScratchDir dir;
  XMLFile missing;
  // A file that cannot be opened reports position 0, which differs from the -1 of success.
  EXPECT_EQ(missing.Open((dir / "brak.gml").string()), 0);
  const std::string nested = std::string(100000, '<') + "a>";
  for (const std::string& text : {std::string("<core:CityModel><core:cityObjectMember><bldg:Building>"),
                                  std::string(50000, '<'), nested}) {
    XMLFile xml;
    const int64_t at = xml.Parse(text);
    gis::RingWork work(4);
    int surfaces = 0;
    // The walk runs although parsing failed, so it must cope with whatever part of the tree
    // exists. The filter takes every kind, so the zero surfaces come from the document itself.
    gis::WalkCityGml(xml, 0, 0, work, [](gis::SurfaceKind) { return true; },
                     [&](const gis::CityGmlSurface&, gis::RingWork&) { ++surfaces; });
    EXPECT_NE(at, -1);
    EXPECT_EQ(surfaces, 0);
  }
}

TEST(CityGmlOptions, KeysAreAddedOnceAndWrittenBesideTheFile) {
  testing_support::ScratchDir dir;
  const std::string file = (dir / "arkusz.txt").string();
  testing_support::WriteFile(file, "B1=-\r\nB2=<x\r\nB3=\r\n");
  gis::CityGmlBodyOptions options;
  options.Load(file);
  EXPECT_EQ(options.Mark("B1"), "-");
  EXPECT_EQ(options.Mark("b2"), "<x");
  // A key listed with an empty mark answers like an unknown one, but it is already in the list, so
  // asking for it changes nothing.
  EXPECT_EQ(options.Mark("B3"), "");
  EXPECT_FALSE(options.Changed());
  EXPECT_EQ(options.Mark("B4"), "");
  EXPECT_EQ(options.Mark("B4"), "");
  // The equals signs and line ends in a key become underscores, one for each character. Written as
  // they are, they would start a new line "B1=+" and give B1 a second mark.
  EXPECT_EQ(options.Mark("zły=klucz\r\nB1=+"), "");
  EXPECT_TRUE(options.Changed());
  ASSERT_TRUE(options.Save());
  // Old lines keep their order and new keys follow in the order they were first asked for, B4 once
  // despite two calls.
  EXPECT_EQ(testing_support::ReadFile(file), "B1=-\r\nB2=<x\r\nB3=\r\nB4=\r\nzły_klucz__B1_+=\r\n");
  // No file name: nothing is written.
  gis::CityGmlBodyOptions none;
  none.Load("");
  none.Mark("X");
  // With no file name, as for a map without the ".gml" extension, saving succeeds even though a
  // key was added.
  EXPECT_TRUE(none.Save());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
