// An ATS 2009 map set imported into a VSF file: straights and arcs between tangent points with
// the tangent cut to fit short legs, turnouts linked by their switch legs, trams as three-slot
// vehicles, the Elbląg header, damaged sets, and the caller's store left as it was.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <string>

#include "TramSample.h"
#include "foreign/Ats2009.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using foreign::AtsKomplet;
using foreign::AtsMap;
using foreign::AtsPolyline;
using store::VsfRecord;
using testing_support::M;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

namespace {

// A loaded VSF file with its records by name.
struct ImportedFile {
  store::BinManager* before = store::CurrentStore;  // current again once the file is read
  store::BinManager bin;
  std::map<std::string, VsfRecord*> named;
  int turnouts = 0, straights = 0, arcs = 0, vehicles = 0;

  explicit ImportedFile(const fs::path& file) {
    std::string error;
    EXPECT_EQ(bin.LoadFromFile(file, &error), store::VsfLoad::Loaded) << error;
    store::CurrentStore = &bin;
    // Every slot, so that the bogie slots of a vehicle are found by their names too.
    for (int n = 1; n < bin.SlotCount(); ++n) {
      VsfRecord* r = bin.SlotAt(n);
      const uint16_t kind = r->kind.Get();
      if (kind == 0 || kind == 0x2004 || kind == 0x2104 || kind == 0x20B0 || kind == 0x2020) continue;
      if ((kind & 0x18) == 0x18) continue;  // a turnout's second slot
      named[store::GetCurveText(r)] = r;
      turnouts += (kind & 0xF01F) == 0x4011 || (kind & 0xF01F) == 0x5011;
      straights += (kind & 0x0FFF) == 1;
      arcs += (kind & 0x0FFE) == 2;  // the load sets bit 0 by the side the arc turns to
      vehicles += kind == 0xB000;
    }
    store::CurrentStore = before;
  }
  VsfRecord* operator[](const std::string& name) const {
    auto it = named.find(name);
    return it == named.end() ? nullptr : it->second;
  }
  uint32_t Id(const VsfRecord* r) const { return bin.IdOfAddress(r); }
  // Every link between two segments joins two points that lie together.
  void ExpectJointsClosed() const {
    for (const auto& [name, r] : named) {
      if ((r->kind.Get() & 0x0FFF) == 0 || (r->kind.Get() & 0x0FFF) > 3) continue;
      for (int end = 0; end < 2; ++end) {
        const uint32_t link = end == 0 ? r->end1Link.Get() : r->end2Link.Get();
        if (!link) continue;
        VsfRecord* other = bin.RecordAt(link);
        ASSERT_NE(other, nullptr) << name;
        if ((other->kind.Get() & 0x10) != 0) continue;  // turnouts stand at one point
        const store::StorePoint& mine = r->points[end == 0 ? store::kEnd1 : store::kEnd2];
        const store::StorePoint& theirs = other->points[(link & 0x7F) == 0 ? store::kEnd1 : store::kEnd2];
        EXPECT_LE(std::abs(mine.x.Get() - theirs.x.Get()) + std::abs(mine.y.Get() - theirs.y.Get()), 2) << name;
      }
    }
  }
};

void Vertices(AtsPolyline& line, std::initializer_list<std::array<double, 3>> points) {
  line.vertexCount = int32_t(points.size());
  int k = 0;
  for (const auto& v : points) {
    line.vertices[k].x = float(v[0]), line.vertices[k].y = float(v[1]), line.vertices[k].value = float(v[2]);
    ++k;
  }
}

// A map set with `polylines` track polylines (entry 0 the unused copy) and `switches` switches.
void Tracks(AtsMap& map, int polylines, int switches) {
  map.lines.Clear();
  map.lines.AllocatePolylines(polylines);
  map.lines.AllocateSwitches(switches);
}

class AtsImport : public ::testing::Test {
 protected:
  fs::path Import(AtsMap& map, const std::string& name = "probna.VSF") {
    const fs::path file = scratch / name;
    std::string error;
    EXPECT_TRUE(map.ImportToStore(file, &error, &leftOut)) << error;
    EXPECT_EQ(store::CurrentStore, &caller);
    EXPECT_EQ(map.store, nullptr);
    return file;
  }
  ScratchDir scratch;
  foreign_test::KeepStoreOrigin origin;
  store::BinManager caller;  // the editor's store, current throughout
  int leftOut = -1;
};

}  // namespace

TEST_F(AtsImport, TwoVerticesGiveOneStraight) {
  AtsMap map;
  Tracks(map, 2, 1);
  Vertices(map.lines.polylines[1], {{{1, 2, 1.435}}, {{101, 2, 36}}});
  ImportedFile f(Import(map));
  ASSERT_EQ(f.straights, 1);
  EXPECT_EQ(f.arcs + f.turnouts + f.vehicles, 0);
  VsfRecord* s = f["t1_p1"];
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind.Get(), 0x4001);
  EXPECT_EQ(s->End1(), testing_support::P(1, 2));
  EXPECT_EQ(s->End2(), testing_support::P(101, 2));
  EXPECT_NEAR(s->length.Get(), M(100), 2);
  EXPECT_EQ(s->width1.Get(), 1435);
  EXPECT_EQ(s->width2.Get(), 1435);
  const VsfRecord* rail = f.bin.RecordAt(s->word84);
  const VsfRecord* bed = f.bin.RecordAt(s->word88);
  ASSERT_TRUE(rail && bed);
  EXPECT_EQ(rail->kind.Get(), 0x2004);
  EXPECT_EQ(store::ReadNameText(rail), "Rail_screw_used1");
  EXPECT_EQ(store::ReadNameText(bed), "TpBpS-new2");
  // No scenery of Elbląg: the new store's header as it stands.
  EXPECT_NE(std::string(f.bin.Header()->coordinateSystem, 8), "PUWG1992");
}

// Legs of 10.5 m at a right angle cannot hold R 50: the radius becomes 10 m (written back into
// the set) and the arc starts 0.5 m after the previous vertex. Both sets: the road set starts at
// polyline 0 and is 6 m wide.
TEST_F(AtsImport, ARadiusTooLargeForItsLegsIsCutToWholeMetres) {
  AtsMap map;
  Tracks(map, 2, 1);
  Vertices(map.lines.polylines[1], {{{0, 0, 1.435}}, {{10.5, 0, 50}}, {{10.5, 10.5, 36}}});
  map.roads.AllocatePolylines(1);
  Vertices(map.roads.polylines[0], {{{100, 0, 6}}, {{200, 0, 0.01}}, {{200, 100, 36}}});
  ImportedFile f(Import(map));
  EXPECT_EQ(map.lines.polylines[1].vertices[1].value.Get(), 10.0f);
  VsfRecord* in = f["t1_p1"];
  VsfRecord* arc = f["t1_r1"];
  VsfRecord* out = f["t1_p2"];
  ASSERT_TRUE(in && arc && out);
  EXPECT_EQ(in->End2(), testing_support::P(0.5, 0));
  EXPECT_EQ(arc->End1(), testing_support::P(0.5, 0));
  EXPECT_EQ(arc->End2(), testing_support::P(10.5, 10));
  EXPECT_EQ(out->End1(), testing_support::P(10.5, 10));
  EXPECT_EQ(arc->kind.Get(), 0x4002);
  EXPECT_EQ(arc->offset.Get(), 10 * 8192);
  EXPECT_EQ(arc->length.Get(), int32_t(std::numbers::pi / 2 * 10 * 8192));
  // Quarter circle: the handles lie 4/3 tan(22.5°) R along the tangents.
  const double h = std::tan(std::numbers::pi / 8) * 4 / 3;
  EXPECT_EQ(arc->Control1(), testing_support::P(0.5 + 10 * h, 0));
  EXPECT_EQ(arc->Control2(), testing_support::P(10.5, 10 - 10 * h));
  EXPECT_EQ(in->end2Link.Get(), f.Id(arc));
  EXPECT_EQ(arc->end1Link.Get(), f.Id(in) + 1);
  EXPECT_EQ(arc->end2Link.Get(), f.Id(out));
  EXPECT_EQ(out->end1Link.Get(), f.Id(arc) + 1);
  f.ExpectJointsClosed();

  VsfRecord* road = f["t0_r1"];
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(road->kind.Get(), 0x5002);
  EXPECT_EQ(road->width1.Get(), 6000);
  ASSERT_NE(f["t0_p1"], nullptr);
  EXPECT_EQ(f["t0_p1"]->kind.Get(), 0x5001);
  EXPECT_EQ(f.straights, 4);
  EXPECT_EQ(f.arcs, 2);
}

// Polylines 1 and 2 start at switch 1 (legs +1, +2), polyline 3 ends there (leg -3): end 1, end 2
// and the diverging end. Switch 2 is named by no polyline and goes; the names tell operation and
// spring direction.
TEST_F(AtsImport, SwitchLegsLinkTheTurnoutEnds) {
  AtsMap map;
  Tracks(map, 4, 4);
  Vertices(map.lines.polylines[1], {{{0, 0, 1.435}}, {{-50, 0, 36}}});
  Vertices(map.lines.polylines[2], {{{0, 0, 1.435}}, {{30, 0, 0.01}}, {{60, 0, 36}}});
  Vertices(map.lines.polylines[3], {{{60, 20, 1.435}}, {{20, 0, 50}}, {{0, 0, 36}}});
  map.lines.switches[1] = {};
  map.lines.switches[1].legs[0] = 1, map.lines.switches[1].legs[1] = 2, map.lines.switches[1].legs[2] = -3;
  map.lines.switches[1].operation = 1;
  map.lines.switches[2].x = 500;
  map.lines.switches[3].legs[0] = 9;  // names a polyline the set does not have
  map.lines.switches[3].springDirection = 1;
  map.lines.polylines[3].startSwitch = 77;  // no such switch
  map.lines.ResolveSwitchLegs();
  ImportedFile f(Import(map));
  EXPECT_EQ(f.turnouts, 1);
  VsfRecord* t = f["a2001"];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(f["z2002"], nullptr);
  EXPECT_EQ(f["z1003"], nullptr);
  VsfRecord* second = t->Next();
  EXPECT_EQ(t->kind.Get(), 0x4011);
  EXPECT_EQ(second->kind.Get(), 0x401A);
  EXPECT_EQ(second->I32At(108), -5000);
  EXPECT_EQ(second->width1.Get(), 1435);
  EXPECT_EQ(second->word84.Get(), t->word84.Get());
  EXPECT_EQ(second->End2(), t->End1());

  VsfRecord* p1 = f["t1_p1"];
  VsfRecord* p2 = f["t2_p1"];
  VsfRecord* p3 = f["t3_p2"];
  ASSERT_TRUE(p1 && p2 && p3);
  EXPECT_EQ(t->end1Link.Get(), f.Id(p1));
  EXPECT_EQ(p1->end1Link.Get(), f.Id(t));
  EXPECT_EQ(t->end2Link.Get(), f.Id(p2));
  EXPECT_EQ(p2->end1Link.Get(), f.Id(t) + 1);
  EXPECT_EQ(second->end2Link.Get(), f.Id(p3) + 1);
  EXPECT_EQ(p3->end2Link.Get(), f.Id(t) + 3);
  // A vertex with its legs in line is no arc: the two straights meet there.
  EXPECT_EQ(f["t2_r1"], nullptr);
  EXPECT_EQ(f["t2_p1"]->end2Link.Get(), f.Id(f["t2_p2"]));
  f.ExpectJointsClosed();
}

// Damaged sets give a VSF file all the same: legs naming missing polylines, polylines of 0 or 1
// vertex, repeated vertices (legs of no length), a fold back onto itself, radius 0 and 1e30,
// numbers that are none.
TEST_F(AtsImport, DamagedSetsGiveADefinedFile) {
  AtsMap map;
  Tracks(map, 9, 2);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  Vertices(map.lines.polylines[2], {{{5, 5, 1}}});
  Vertices(map.lines.polylines[3], {{{0, 0, 1}}, {{0, 0, 50}}, {{10.5, 0, 50}}, {{10.5, 0, 50}}, {{10.5, 10.5, 36}}});
  Vertices(map.lines.polylines[4], {{{0, 0, 1}}, {{10.5, 0, 0}}, {{10.5, 10.5, 1e30}}, {{21, 10.5, 36}}});
  Vertices(map.lines.polylines[5], {{{0, 0, 1}}, {{10, 0, 50}}, {{0, 0, 36}}});
  Vertices(map.lines.polylines[6], {{{0, 0, 1}}, {{nan, 0, 50}}, {{10, inf, nan}}, {{20, 10, 36}}});
  Vertices(map.lines.polylines[7], {{{3, 3, 1}}, {{3, 3, 36}}});
  map.lines.polylines[8].vertexCount = 5000;  // cut to 100 zero vertices
  map.lines.polylines[8].startSwitch = -4, map.lines.polylines[8].endSwitch = 1;
  map.lines.switches[1].legs[0] = 44, map.lines.switches[1].legs[1] = -8, map.lines.switches[1].legs[2] = 3;
  map.lines.polylines[3].startSwitch = 1;
  ImportedFile f(Import(map));
  // The repeated vertices are passed over; the arc at (10.5, 0) is cut to its 10.5 m legs, and
  // the set's diverging leg holds the polyline's first straight.
  ASSERT_NE(f["t3_r3"], nullptr);
  EXPECT_EQ(f["t3_r1"], nullptr);
  EXPECT_EQ(f["t3_r2"], nullptr);
  EXPECT_EQ(map.lines.polylines[3].vertices[3].value.Get(), 10.0f);
  ASSERT_NE(f["z2001"], nullptr);
  ASSERT_NE(f["t3_p3"], nullptr);
  EXPECT_EQ(f["z2001"]->Next()->end2Link.Get(), f.Id(f["t3_p3"]));
  EXPECT_EQ(f["z2001"]->end1Link.Get(), 0u);
  EXPECT_EQ(f["z2001"]->end2Link.Get(), 0u);
  // Folded back onto itself: two straights meeting at the fold; numbers that are none: the
  // vertices holding them are passed over.
  ASSERT_NE(f["t5_p2"], nullptr);
  EXPECT_EQ(f["t5_p1"]->end2Link.Get(), f.Id(f["t5_p2"]));
  ASSERT_NE(f["t6_p3"], nullptr);
  EXPECT_EQ(f["t6_p3"]->End2(), testing_support::P(20, 10));
  // Radius 0 is a plain joint; 1e30 is cut to what the legs hold.
  EXPECT_EQ(f["t4_r1"], nullptr);
  EXPECT_EQ(f["t4_p1"]->end2Link.Get(), f.Id(f["t4_p2"]));
  ASSERT_NE(f["t4_r2"], nullptr);
  EXPECT_EQ(map.lines.polylines[4].vertices[2].value.Get(), 10.0f);
  // Nothing of no length is stored.
  EXPECT_EQ(f["t7_p1"], nullptr);
  EXPECT_EQ(f["t8_p99"], nullptr);
  for (const auto& [name, r] : f.named) {
    SCOPED_TRACE(name);
    if ((r->kind.Get() & 0x0FFF) == 1) {
      EXPECT_FALSE(r->End1() == r->End2());
    }
  }
  f.ExpectJointsClosed();
}

// Trams 1 .. count - 1 become vehicles of three slots with two model records each (read back, the
// slots are the body and its two bogies, each a vehicle of its own); tram 0 never.
// A tram at numbers that are none is left out and counted.
TEST_F(AtsImport, TramsBecomeThreeSlotVehicles) {
  AtsMap map;
  map.SetTramCount(1);
  ImportedFile none(Import(map));
  EXPECT_EQ(none.vehicles, 0);
  EXPECT_EQ(leftOut, 0);

  ScratchDir folder;
  testing_support::WriteFile(folder / "tram.dat", std::string(foreign::AtsTrams::kFileBytes, '\0'));
  testing_support::WriteFile(folder / "trams.txt", "x\r\ndata\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt\r\n");
  ASSERT_TRUE(map.trams.LoadFromFolder(folder.path()));
  map.SetTramCount(4);
  auto place = [&](int n, float x1, float y1, float x2, float y2, float a1, float a2) {
    foreign::AtsTram& t = map.trams.Data().trams[n];
    t.SetFloat(foreign::AtsTram::kBogieX, x1), t.SetFloat(foreign::AtsTram::kBogieX + 1, x2);
    t.SetFloat(foreign::AtsTram::kBogieY, y1), t.SetFloat(foreign::AtsTram::kBogieY + 1, y2);
    t.SetFloat(foreign::AtsTram::kAngle, a1), t.SetFloat(foreign::AtsTram::kAngle + 1, a2);
    t.words[foreign::AtsTram::kSideNumber] = 1300 + n;
  };
  place(1, 10, 20, 10, 30, 0, 0);
  place(2, 50, 0, 60, 0, 90, 90);
  place(3, std::nanf(""), 0, 0, 0, 0, 0);
  ImportedFile f(Import(map));
  EXPECT_EQ(leftOut, 1);
  EXPECT_EQ(f.vehicles, 6);
  VsfRecord* body = f["tram1_1301"];
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Control1(), testing_support::P(10, 25));
  EXPECT_FLOAT_EQ(body->angle.Get(), float(-std::numbers::pi / 2));
  VsfRecord* w0 = f["tram1_w0"];
  VsfRecord* w1 = f["tram1_w1"];
  ASSERT_TRUE(w0 && w1);
  EXPECT_EQ(w0, body + 1);
  EXPECT_EQ(w1, body + 2);
  EXPECT_EQ(w0->kind.Get(), 0xB000);
  EXPECT_EQ(w0->Control1(), testing_support::P(10, 20));
  EXPECT_EQ(w1->Control1(), testing_support::P(10, 30));
  VsfRecord* bodyModel = f.bin.RecordAt(body->word84);
  VsfRecord* bogieModel = f.bin.RecordAt(w0->word84);
  ASSERT_TRUE(bodyModel && bogieModel);
  EXPECT_NE(bodyModel, bogieModel);
  EXPECT_EQ(w1->word84.Get(), w0->word84.Get());
  EXPECT_EQ(store::ReadNameText(bodyModel), "data\\trams\\Poland0000\\Gdansk0000\\y2006\\t1250.txt");
  EXPECT_EQ(bodyModel->End1(), store::MakePoint(8000, 2500));
  EXPECT_EQ(bogieModel->End1(), store::MakePoint(2000, 2000));
  // Tram 2 has no line in "trams.txt": the default model.
  VsfRecord* second = f["tram2_1302"];
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(store::ReadNameText(f.bin.RecordAt(second->word84)), "data//trams//poland0000//gop0000000//y2002//n____.txt");
  EXPECT_FLOAT_EQ(second->angle.Get(), 0.0f);
  EXPECT_EQ(f["tram3_1303"], nullptr);
}

// "elblag0" in the path gives the header of that scenery; a path that cannot be written fails
// with the reason, and either way the caller's store is current and unchanged.
TEST_F(AtsImport, HeaderOfElblagAndAFailedSave) {
  AtsMap map;
  Tracks(map, 2, 1);
  Vertices(map.lines.polylines[1], {{{1, 2, 1.435}}, {{101, 2, 36}}});
  caller.Allocate(0x4001, 1, false)->End2() = testing_support::P(5, 5);
  const std::string before = testing_support::Bytes(caller);
  ImportedFile f(Import(map, "elblag0000.VSF"));
  EXPECT_EQ(std::string(f.bin.Header()->coordinateSystem, 8), "PUWG1992");
  EXPECT_EQ(f.bin.Header()->OriginEastKm(), 526);
  EXPECT_EQ(f.bin.Header()->OriginNorthKm(), 699);

  std::string error;
  EXPECT_FALSE(map.ImportToStore(scratch / "missing/x.VSF", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(store::CurrentStore, &caller);
  EXPECT_EQ(map.store, nullptr);
  EXPECT_EQ(testing_support::Bytes(caller), before);
}

// The map set of sample/ats (the export of the tram sample) imports into a VSF file whose tracks
// run in linked chains through both turnouts, with the sample's trams.
TEST_F(AtsImport, TheSampleSceneryImportsLinked) {
  AtsMap map;
  std::string error;
  ASSERT_TRUE(map.LoadFromFolder(testing_support::SourceDir() / "sample/ats/data/maps/probna", &error)) << error;
  ImportedFile f(Import(map));
  EXPECT_EQ(f.turnouts, 2);
  EXPECT_GT(f.straights, 2);
  EXPECT_GE(f.arcs, 1);
  int linked = 0;
  for (const auto& [name, r] : f.named)
    if ((r->kind.Get() & 0xF000) == 0x4000) linked += r->end1Link.Get() != 0 || r->end2Link.Get() != 0;
  EXPECT_EQ(linked, f.turnouts + f.straights + f.arcs);
  f.ExpectJointsClosed();
  EXPECT_EQ(f.vehicles + leftOut * 3, (map.TramCount() - 1) * 3);
}
