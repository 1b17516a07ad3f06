// Building foundations into the store: ground rings in view near a segment become points (shared
// within 81 units) and, when asked, triangles bound to them; rings out of view, far from every
// segment, walls and roofs add nothing; the options list gains a line per building.
#include <gtest/gtest.h>

#include <filesystem>

#include "gis/Foundations.h"
#include "gis/Newstore.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using store::VsfRecord;

namespace {

// The store's origin: 632 km east, 480 km north; a track from 4000 m to 4100 m east at 6000 m north.
constexpr double kE0 = 632000, kN0 = 480000;

std::string GmlPos(double e, double n, double h) {
  return "<gml:pos>" + std::to_string(e) + " " + std::to_string(n) + " " + std::to_string(h) + "</gml:pos>";
}

std::string GmlBuilding(const std::string& key, const char* kind, const std::vector<std::pair<double, double>>& plan) {
  std::string ring;
  for (const auto& [e, n] : plan) ring += GmlPos(kE0 + e, kN0 + n, 120);
  ring += GmlPos(kE0 + plan[0].first, kN0 + plan[0].second, 120);
  return std::string("<core:cityObjectMember><bldg:Building><bldg:boundedBy><") + kind +
         "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id=\"" + key +
         "_1\"><gml:exterior><gml:LinearRing>" + ring + "</gml:LinearRing></gml:exterior></gml:Polygon>"
         "</gml:surfaceMember></gml:MultiSurface></bldg:lod2MultiSurface></" + kind +
         "></bldg:boundedBy></bldg:Building></core:cityObjectMember>";
}

std::vector<std::pair<double, double>> Square(double e, double n, double side = 10) {
  return {{e, n}, {e + side, n}, {e + side, n + side}, {e, n + side}};
}

class Foundations : public ::testing::Test {
 protected:
  Foundations() {
    std::string error;
    EXPECT_TRUE(gis::WriteEmptyStore(dir_ / "f.vsf", 636000, 486000, &error)) << error;
    EXPECT_EQ(store_.LoadFromFile(dir_ / "f.vsf"), store::VsfLoad::Loaded);
    testing_support::StoreBuilder b(store_);
    b.Straight(testing_support::P(4000, 6000), testing_support::P(4100, 6000));
    store::CurrentStore = nullptr;
  }
  ~Foundations() override { store::CurrentStore = nullptr; }
  gis::FoundationResult Run(const std::string& buildings, bool triangles, gis::MapRect view = kView) {
    testing_support::WriteFile(dir_ / "M-34-1.gml", "<?xml version=\"1.0\"?><core:CityModel>" + buildings +
                                                        "</core:CityModel>");
    return gis::ImportFoundations(store_, (dir_ / "M-34-1.gml").string(), view, triangles, work_, ids_);
  }
  std::vector<VsfRecord*> Layer(int layer) const {
    std::vector<VsfRecord*> out;
    store_.EachCountedSlot([&](VsfRecord* r) {
      if (r->Layer() == layer) out.push_back(r);
    });
    return out;
  }
  // 3500..4500 m east, 5500..6500 m north.
  static constexpr gis::MapRect kView{3500 * 8192.0, 5500 * 8192.0, 4500 * 8192.0, 6500 * 8192.0};

  testing_support::ScratchDir dir_;
  store::BinManager store_;
  gis::RingWork work_{200};
  std::vector<uint32_t> ids_;
};

TEST_F(Foundations, GroundRingsNearTheTrackBecomePointsAndTriangles) {
  // A beside the track, B sharing A's east corners (one 5 mm off), C beside the track out of view, D 300 m
  // from the track's P[1], E with one corner in view 200 m from it; walls and roofs of A.
  const std::string text =
      GmlBuilding("A", "bldg:GroundSurface", Square(4040, 6010)) +
      GmlBuilding("B", "bldg:GroundSurface", {{4050.005, 6010}, {4060, 6010}, {4060, 6020}, {4050, 6020}}) +
      GmlBuilding("C", "bldg:GroundSurface", Square(3400, 6010)) +
      GmlBuilding("D", "bldg:GroundSurface", Square(4033, 6300)) +
      GmlBuilding("E", "bldg:GroundSurface", {{4033, 6200}, {4033, 7000}, {4000, 7000}, {4000, 6650}}) +
      GmlBuilding("A", "bldg:WallSurface", Square(4040, 6010)) + GmlBuilding("A", "bldg:RoofSurface", Square(4040, 6010));
  const gis::FoundationResult r = Run(text, true);
  ASSERT_TRUE(r.read);
  EXPECT_EQ(r.rings, 3);  // A, B, E
  EXPECT_EQ(r.points, 10);  // B shares two corners with A
  EXPECT_EQ(r.reusedPoints, 2);
  EXPECT_EQ(r.problems, 0);
  EXPECT_EQ(r.caption.rfind("Przetworzono plik M-34-1.gml: dodano obrysów 3, punktów 10, trójkątów "_cp, 0), 0u) << r.caption;
  EXPECT_EQ(r.caption.find(".scm"), std::string::npos) << "nothing is written to a text scenery";
  const std::vector<VsfRecord*> points = Layer(0x12), triangles = Layer(0x32);
  ASSERT_EQ(points.size(), 10u);
  EXPECT_EQ(points[0]->Control1().x, testing_support::M(4040));
  EXPECT_EQ(points[0]->Control1().y, testing_support::M(6010));
  EXPECT_EQ(points[0]->Control1().z, testing_support::M(120));
  EXPECT_EQ(points[0]->flags & 63, 1);
  ASSERT_EQ(triangles.size(), 6u);
  for (VsfRecord* t : triangles)
    for (int k = 0; k < 3; ++k) {
      VsfRecord* p = store_.RecordAt(t->U32At(68 + 4 * k));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->Layer(), 0x12);
      EXPECT_EQ(t->points[1 + k].x, p->Control1().x);
    }
  // One line per building, walls and roofs included.
  EXPECT_EQ(testing_support::ReadFile(dir_ / "M-34-1.txt"), "A=\r\nB=\r\nC=\r\nD=\r\nE=\r\n");
}

TEST_F(Foundations, UntickedMakesOnlyPointsAndBadFilesChangeNothing) {
  const gis::FoundationResult r = Run(GmlBuilding("A", "bldg:GroundSurface", Square(4040, 6010)), false);
  EXPECT_EQ(r.points, 4);
  EXPECT_TRUE(Layer(0x32).empty());
  const int slotCount = store_.SlotCount();
  // Again: the points are there and are shared.
  EXPECT_EQ(Run(GmlBuilding("A", "bldg:GroundSurface", Square(4040, 6010)), false).reusedPoints, 4);
  EXPECT_EQ(store_.SlotCount(), slotCount);

  const gis::FoundationResult missing =
      gis::ImportFoundations(store_, (dir_ / "brak.gml").string(), kView, true, work_, ids_);
  EXPECT_EQ(missing.caption, "Błąd wczytania pliku (bajt 0)"_cp.data() + (dir_ / "brak.gml").string());
  const gis::FoundationResult truncated = Run("<core:cityObjectMember><bldg:Building", true);
  EXPECT_FALSE(truncated.read);
  // A corner beyond the store's range drops its ring; short rings are skipped.
  const gis::FoundationResult far = Run(
      GmlBuilding("F", "bldg:GroundSurface", {{4040, 6010}, {4050, 6010}, {4050, 900000}}) +
          GmlBuilding("G", "bldg:GroundSurface", {{4040, 6010}, {4050, 6010}}),
      true);
  EXPECT_EQ(far.rings, 0);
  EXPECT_EQ(far.skippedRings, 2);
  EXPECT_EQ(store_.SlotCount(), slotCount);
}

// A file that yields no building or no ground surface is told as such; the store and the options
// list stay as they were.
TEST_F(Foundations, AFileYieldingNothingSaysSoAndChangesNothing) {
  const int slotCount = store_.SlotCount();
  const std::string path = (dir_ / "M-34-1.gml").string();
  EXPECT_EQ(Run("", true).caption, "Nic nie zaimportowano. W pliku "_cp.data() + path + " nie ma budynków"_cp.data());
  EXPECT_EQ(Run(GmlBuilding("W", "bldg:WallSurface", Square(4040, 6010)), true).caption,
            "Nic nie zaimportowano. W pliku "_cp.data() + path + " nie ma powierzchni budynków LoD2"_cp.data());
  testing_support::WriteFile(dir_ / "M-34-1.gml", "");
  EXPECT_EQ(gis::ImportFoundations(store_, path, kView, true, work_, ids_).caption,
            "Nic nie zaimportowano. Plik " + path + " jest pusty");
  EXPECT_FALSE(fs::exists(dir_ / "M-34-1.txt"));
  EXPECT_EQ(store_.SlotCount(), slotCount);
}

}  // namespace
