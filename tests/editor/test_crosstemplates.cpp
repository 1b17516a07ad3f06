// Cross sections shaped without the window: the computation from terrain and templates in its
// three modes, the set options, the presets and the point grid, walking to free cross sections,
// the terrain from triangles and from an SRTM window, the drawing, the template sets of the
// templates page, and the refusals that keep a cross section whole where its i16 pairs would
// wrap or the input is damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "canvas/RecordingCanvas.h"
#include "common/Puwg.h"
#include "common/Srtm.h"
#include "editor/Crosstemplates.h"
#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Links.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using namespace editor;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Restores the process-wide working table after each test.
struct WorkingTableGuard {
  CrossTemplate saved = WorkingTemplate;
  ~WorkingTableGuard() { WorkingTemplate = saved; }
};

struct CrossTemplates : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  WorkingTableGuard guard;
  VsfRecord* g = nullptr;
  std::vector<VsfRecord*> sections;
  VsfRecord* tri[2] = {};
  TerrainProbe probe;
  static constexpr double kCentreZ = 10.78;  // the sub-grade 0.78 m lower lies at 10 m

  void SetUp() override {
    g = b.GradeLine({P(0, 0, kCentreZ), P(400, 0, kCentreZ)}, 0)[0];
    g->SetU16At(80, 780);
    g->Bytes()[82] = 25, g->Bytes()[83] = 25;  // half-widths 2.5 m
    Plane(8.0);
  }
  // Two triangles over (-100..500, -100..100) at height z metres.
  void Plane(double z) {
    const StorePoint c[4] = {P(-100, -100, z), P(500, -100, z), P(500, 100, z), P(-100, 100, z)};
    const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t) {
      if (!tri[t]) tri[t] = s.Allocate(0x3000, 1, false);
      for (int i = 0; i < 3; ++i) tri[t]->points[1 + i] = c[corners[t][i]];
      UpdateTriangleCentre(tri[t]);
    }
  }
  // A cross section at x metres across the gradeline (end 1 left, north), chained after the last.
  VsfRecord* Section(double x, uint16_t kind = 0x7200) {
    VsfRecord* k = s.Allocate(kind, 1, false);
    k->nameLink = IdOfRecord(g);
    k->value = int32_t(x * 1000);
    k->End1() = P(x, 3, kCentreZ);
    k->Control1() = P(x, 1, kCentreZ);
    k->Control2() = P(x, 0, kCentreZ);
    k->End2() = P(x, -4, kCentreZ);
    if (!sections.empty()) b.Join(sections.back(), 1, k, 0);
    sections.push_back(k);
    return k;
  }
  int Offset(const VsfRecord* k, int pair) const { return int16_t(k->U16At(88 + 4 * pair)); }
  int Height(const VsfRecord* k, int pair) const { return k->I16At(90 + 4 * pair); }
  std::vector<unsigned char> Bytes(const VsfRecord* k) const { return {k->Bytes(), k->Bytes() + 128}; }
  // A set named `name` with the default variants (with ditches).
  VsfRecord* DefaultSet(const std::string& name = "default") {
    return AddDefaultVariants(nullptr, name, true);
  }
};

}  // namespace

TEST_F(CrossTemplates, LevelTerrainTwoMetresBelowTheSubGradeGivesTheEmbankment) {
  VsfRecord* k = Section(100);
  ShapeOutcome out = ComputeProfile(k, ProfileMode::Terrain, probe);
  ASSERT_TRUE(out.changed);
  const int offsets[5] = {3100, 6100, 7100, 7850, 8250}, heights[5] = {-780, -2780, -2780, -3280, -3280};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Offset(k, 4 - i), offsets[i]) << i;
    EXPECT_EQ(Height(k, 4 - i), heights[i]) << i;
    EXPECT_EQ(Offset(k, 5 + i), offsets[i]) << i;
    EXPECT_EQ(Height(k, 5 + i), heights[i]) << i;
  }
  EXPECT_EQ(k->End1().x, M(100));
  EXPECT_EQ(k->End1().y, M(9.0));
  EXPECT_EQ(k->End2().y, M(-9.0));
  EXPECT_EQ(k->End1().z, M(8.0));
  EXPECT_EQ(k->word84 & 1, 1u) << "computed by hand: locked against \"Przelicz\"";
  EXPECT_TRUE(RepaintNeeded);
}

TEST_F(CrossTemplates, TheHeightAboveTerrainPicksTheBuiltInTemplate) {
  struct Case {
    double terrain;  // metres; the sub-grade lies at 10 m
    ProfileMode mode;
    int which;
  } cases[] = {
      {9.7, ProfileMode::Terrain, kLowEmbankment},
      {10.3, ProfileMode::Terrain, kShallowCut},
      {10.6, ProfileMode::Terrain, kCut},
      {7.0, ProfileMode::Terrain, kEmbankment},
      {7.0, ProfileMode::Bridgehead, kLowEmbankment},
      {11.0, ProfileMode::Bridgehead, kShallowCut},
  };
  for (const Case& c : cases) {
    Plane(c.terrain);
    VsfRecord* k = Section(100 + double(sections.size()));
    ASSERT_TRUE(ComputeProfile(k, c.mode, probe).changed);
    const CrossTemplate& t = BuiltInCrossTemplate(c.which);
    const double h = 10.0 - c.terrain;
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(Offset(k, 4 - i), RoundToInt((2.5 + t.A(i) + t.B(i) * std::fabs(h)) * 1000))
          << c.terrain << " point " << i;
    if (c.mode == ProfileMode::Terrain) {
      EXPECT_EQ(Height(k, 3), RoundToInt((t.D(1) * h + t.C(1) - 0.78) * 1000));
    }
  }
}

TEST_F(CrossTemplates, CurvesWidenTheFormationOnTheirOutside) {
  // Three sections 100 m apart whose chords turn by 0.1 rad each way, then the other way.
  for (double turn : {0.1, -0.1}) {
    sections.clear();
    VsfRecord* three[3];
    for (int i = 0; i < 3; ++i) {
      three[i] = Section(100 * (i + 1) - 100 + (turn < 0 ? 50 : 0));
      const double a = (i - 1) * turn;
      const StorePoint c = three[i]->Control2();
      three[i]->End1() =
          MakePoint(RoundToInt(c.x - std::sin(a) * M(3)), RoundToInt(c.y + std::cos(a) * M(3)), c.z);
      three[i]->End2() =
          MakePoint(RoundToInt(c.x + std::sin(a) * M(4)), RoundToInt(c.y - std::cos(a) * M(4)), c.z);
    }
    VsfRecord* k = three[1];
    const double bl = 100 * 8192 / 16384.0 * std::tan(ChordAngleBetween(three[0], k) / 4);
    const double br = 100 * 8192 / 16384.0 * std::tan(ChordAngleBetween(k, three[2]) / 4);
    ASSERT_GT(std::fabs(bl + br), 0.1);
    ASSERT_TRUE(ComputeProfile(k, ProfileMode::Terrain, probe).changed);
    double vl = 2.5, vr = 2.5;
    if (turn > 0)
      vl -= 0.1, vr += std::max(bl, br) - 0.1;
    else
      vl += std::max(-br, -bl) - 0.1, vr -= 0.1;
    EXPECT_EQ(Offset(k, 4), RoundToInt((vl + 0.6) * 1000)) << turn;
    EXPECT_EQ(Offset(k, 5), RoundToInt((vr + 0.6) * 1000)) << turn;
  }
}

TEST_F(CrossTemplates, TheBridgeheadLaysEveryPointOnTheLineBetweenTheEnds) {
  Plane(7.0);
  VsfRecord* k = Section(100);
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Bridgehead, probe).changed);
  // Both ends lie on the terrain at 7 m: the points are 3.78 m below the centre.
  for (int pair = 0; pair < 10; ++pair) EXPECT_EQ(Height(k, pair), -3780) << pair;
}

TEST_F(CrossTemplates, TextsAndLockedSectionsAreLeftAsTheyAre) {
  VsfRecord* text = Section(100, 0x7220);
  VsfRecord* locked = Section(110);
  locked->word84 = 1;
  const auto textBefore = Bytes(text), lockedBefore = Bytes(locked);
  EXPECT_FALSE(ComputeProfile(text, ProfileMode::Terrain, probe).changed);
  EXPECT_EQ(Bytes(text), textBefore);
  EXPECT_FALSE(ComputeProfile(locked, ProfileMode::Definition, probe).changed);
  EXPECT_EQ(Bytes(locked), lockedBefore);
  EXPECT_FALSE(ZeroSide(text, true).changed);
  // "Płasko pod stacją" locks a cross section with a text but leaves its shape.
  text = Section(120, 0x7220);
  const auto shape = Bytes(text);
  EXPECT_TRUE(FlattenUnderStation(text).changed);
  EXPECT_EQ(text->word84 & 1, 1u);
  EXPECT_EQ(std::memcmp(text->Bytes() + 88, shape.data() + 88, 40), 0);
}

TEST_F(CrossTemplates, AVariantAppliesWhileTheHeightIsBelowItsLimit) {
  VsfRecord* set = NewTemplateSet();
  VsfRecord* v = AddVariant(set, 2);
  v->value = 500;
  for (int i = 0; i < 6; ++i) v->SetU16At(32 + 8 * i, uint16_t(100 + i)), v->SetU16At(38 + 8 * i, 0x700);
  ChooseSet(set);
  VsfRecord* k = Section(100);
  k->word84 = IdOfRecord(set);
  WorkingTemplate = BuiltInCrossTemplate(kCut);
  EXPECT_TRUE(LoadVariant(k, kKindVariantLeft, 0.4));
  EXPECT_DOUBLE_EQ(WorkingTemplate.A(5), 1.05);
  EXPECT_DOUBLE_EQ(WorkingTemplate.C(0), -0.5);
  EXPECT_DOUBLE_EQ(WorkingTemplate.D(0), -1.0);
  WorkingTemplate = BuiltInCrossTemplate(kCut);
  EXPECT_FALSE(LoadVariant(k, kKindVariantRight, 0.5)) << "500 mm is not above h = 0.5 m";
  EXPECT_DOUBLE_EQ(WorkingTemplate.A(0), 0.95) << "the table keeps what it held";
}

TEST_F(CrossTemplates, TheDefaultSetComputesLikeTheBuiltInTemplates) {
  VsfRecord* set = DefaultSet();
  ASSERT_NE(set, nullptr);
  VsfRecord* k = Section(100);
  k->word84 = IdOfRecord(set);
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Definition, probe).changed);
  EXPECT_EQ(Offset(k, 0), 8250);
  EXPECT_EQ(Height(k, 0), -3280);
  EXPECT_EQ(k->End1().y, M(9.0));
  EXPECT_EQ(k->word84 & 1, 0u) << "\"Przelicz\" leaves the section open to the next recomputation";
  // "default-e" has no ditches: the embankment's berm stays level.
  VsfRecord* plain = AddDefaultVariants(nullptr, "default-e", false);
  VsfRecord* k2 = Section(110);
  k2->word84 = IdOfRecord(plain);
  ASSERT_TRUE(ComputeProfile(k2, ProfileMode::Definition, probe).changed);
  EXPECT_EQ(Height(k2, 1), -2780);
}

TEST_F(CrossTemplates, SetOptionsFixTheEndsOrTakeHeightsFromAnotherGradeline) {
  VsfRecord* set = DefaultSet();
  VsfRecord* k = Section(100);
  k->word84 = IdOfRecord(set);
  // End 1 fixed at 3 m: the half-width follows (3 - 3.5 - 1.5 * 2 = -3.5), end 1 stays.
  set->SetU32At(8, 6 | kSetLeftEndFixed | kSetRightHeightFixed);
  k->End2().z = M(9.0);  // end 2's height kept: h = 1 m
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Definition, probe).changed);
  EXPECT_EQ(k->End1().y, M(3));
  EXPECT_EQ(Offset(k, 4), RoundToInt((-3.5 + 0.6) * 1000));
  EXPECT_EQ(k->End2().z, M(9.0));
  EXPECT_EQ(k->End2().y, M(-(2.5 + 3.5 + 1.5 * 1.0)));
  // The left end's height from another gradeline 1.5 m above the terrain, sub-grade 0.5 m.
  VsfRecord* other = b.GradeLine({P(-50, 20, 9.5), P(250, 20, 9.5)}, 0)[0];
  other->SetU16At(80, 500);
  VsfRecord* otherSection = s.Allocate(0x7280, 1, false);
  otherSection->nameLink = IdOfRecord(other);
  otherSection->Control2() = P(0, 20, 9.5);
  otherSection->End1() = P(0, 22, 9.5), otherSection->End2() = P(0, 18, 9.5);
  other->nameLink = IdOfRecord(otherSection);
  set->SetU32At(8, 6 | kSetLeftFromOther);
  set->SetU32At(24, IdOfRecord(other));
  k->word84 = IdOfRecord(set);
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Definition, probe).changed);
  EXPECT_EQ(k->End1().z, M(9.0)) << "the other gradeline's height less its sub-grade";
}

TEST_F(CrossTemplates, ShapesThatWouldWrapTheI16PairsAreRefusedWhole) {
  // A 30 m embankment: the slopes reach beyond 32.767 m.
  Plane(-20.0);
  VsfRecord* k = Section(100);
  const auto before = Bytes(k);
  ShapeOutcome out = ComputeProfile(k, ProfileMode::Terrain, probe);
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.refusal.empty());
  EXPECT_EQ(Bytes(k), before);
  // A 40 m sub-grade depth for the flat preset, a 50 m half-width for "Zeruj".
  g->SetU16At(80, 40000);
  EXPECT_FALSE(FlattenUnderStation(k).refusal.empty());
  g->SetU16At(80, 780);
  g->Bytes()[82] = EncodeCompactValue(500);
  EXPECT_FALSE(ZeroSide(k, true).refusal.empty());
  EXPECT_TRUE(ZeroSide(k, false).changed);
  // A typed 40 m.
  EXPECT_FALSE(SetGridCell(k, 3, 1, "40").refusal.empty());
  EXPECT_FALSE(SetGridCell(k, 3, 2, "-1e30").refusal.empty());
  // A text that is no length, an emptied cell: refused, naming the field and its range.
  for (const char* junk : {"abc", "", "1e999", "nan", "2,5m"}) {
    const ShapeOutcome out = SetGridCell(k, 3, 2, junk);
    EXPECT_FALSE(out.changed) << junk;
    EXPECT_NE(out.refusal.find("przyjmuje liczbę od -32.767 do 32.767"_cp), std::string::npos) << junk;
  }
  EXPECT_EQ(std::memcmp(k->Bytes() + 88, before.data() + 88, 20), 0) << "the left pairs stayed";
}

TEST_F(CrossTemplates, ASkewNearARightAngleIsRefused) {
  VsfRecord* k = Section(100);
  k->SetU16At(72, 900);
  const auto before = Bytes(k);
  EXPECT_FALSE(ComputeProfile(k, ProfileMode::Terrain, probe).refusal.empty());
  EXPECT_EQ(Bytes(k), before);
  k->SetU16At(72, 300);  // 30 degrees: stretched by 1 / cos
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Terrain, probe).changed);
  EXPECT_EQ(Offset(k, 4), RoundToInt(3.1 / std::cos(std::acos(-1.0) / 6) * 1000));
}

TEST_F(CrossTemplates, ADirectionLineOrientsTheSectionWhicheverWayItRuns) {
  VsfRecord* k = Section(100);
  VsfRecord* line = b.DirectionLine(P(100, 50), P(100, -50));  // runs south, as end 1 to end 2
  k->baseLink = IdOfRecord(line);
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Terrain, probe).changed);
  EXPECT_EQ(k->End1().y, M(9.0));
  ReverseSegment(line);
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Terrain, probe).changed);
  EXPECT_EQ(k->End1().y, M(9.0)) << "a line pointing against the section is taken turned round";
}

TEST_F(CrossTemplates, ThePresetsAndTheGridWriteThePairs) {
  g->SetU16At(80, 500);
  VsfRecord* k = Section(100);
  ASSERT_TRUE(FlattenUnderStation(k).changed);
  for (int pair = 0; pair < 10; ++pair) EXPECT_EQ(Height(k, pair), -500);
  EXPECT_EQ(k->End1().z, M(kCentreZ) - RoundToInt(500 * 8.192));
  EXPECT_EQ(k->End2().z, k->End1().z);
  struct Zero {
    int next;      // height of the left point next to the centre, mm
    int expected;  // height the zeroed side gets
  } zeros[] = {{-100, -780}, {-300, -300}};
  for (Zero z : zeros) {
    k->SetU16At(90 + 16, uint16_t(int16_t(z.next)));
    ASSERT_TRUE(ZeroSide(k, true).changed);
    for (int pair = 0; pair < 5; ++pair) {
      EXPECT_EQ(Height(k, pair), z.expected);
      EXPECT_EQ(Offset(k, pair), 2500);
    }
  }
  struct Cell {
    int row, column;
    const char* text;
    int at;  // byte offset written
    int value;
  } cells[] = {
      {3, 1, "-2.5", 92, 2500}, {9, 1, "2.5", 112, 2500}, {9, 2, "-1,25", 114, -1250}, {4, 2, "0", 98, 0}};
  for (const Cell& c : cells) {
    ASSERT_TRUE(SetGridCell(k, c.row, c.column, c.text).changed) << c.row;
    EXPECT_EQ(k->I16At(c.at), c.value) << c.row;
  }
  const auto before = Bytes(k);
  for (int row : {0, 1, 7, 13, 14}) EXPECT_FALSE(SetGridCell(k, row, 1, "5").changed) << row;
  EXPECT_FALSE(SetGridCell(k, 3, 0, "5").changed);
  EXPECT_EQ(Bytes(k), before);
  const auto rows = GridTexts(k);
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[2][0], "-2.500");
  EXPECT_EQ(rows[6][1], "-0.500");
}

TEST_F(CrossTemplates, ArrowsSkipSectionsThatAreNotFreeAndStopOnARing) {
  VsfRecord* a = Section(100);
  Section(110, 0x7280);
  Section(120, 0x7220);
  VsfRecord* d = Section(130);
  EXPECT_EQ(NextFreeSection(a, true), d);
  EXPECT_EQ(NextFreeSection(d, false), a);
  EXPECT_EQ(NextFreeSection(d, true), nullptr);
  // A ring of sections none of which is free ends the walk.
  VsfRecord* m1 = Section(200, 0x7280);
  VsfRecord* m2 = Section(210, 0x7280);
  b.Join(m2, 1, m1, 0);
  EXPECT_EQ(NextFreeSection(m1, true), nullptr);
}

TEST_F(CrossTemplates, TheTwentyFiveRunRepeatsTheLastAtTheEndAndStopsOnARing) {
  std::vector<VsfRecord*> chain;
  for (int i = 0; i < 11; ++i) chain.push_back(Section(100 + 10 * i));
  int runs = 0;
  std::vector<VsfRecord*> seen;
  auto op = [&](VsfRecord* k) {
    ++runs;
    seen.push_back(k);
    return ComputeProfile(k, ProfileMode::Terrain, probe);
  };
  EXPECT_EQ(RunOnSections(chain[0], true, op, nullptr), chain.back());
  EXPECT_EQ(runs, 25);
  EXPECT_EQ(seen[24], chain.back());
  // A ring of three: each one once.
  VsfRecord* r1 = Section(300);
  Section(310);
  VsfRecord* r3 = Section(320);
  b.Join(r3, 1, r1, 0);
  runs = 0;
  RunOnSections(r1, true, op, nullptr);
  EXPECT_EQ(runs, 3);
  runs = 0;
  RunOnSections(r1, false, op, nullptr);
  EXPECT_EQ(runs, 1);
}

TEST_F(CrossTemplates, ContinuationSetsThatNameEachOtherEndTheVariantWalk) {
  VsfRecord* a = NewTemplateSet();
  VsfRecord* bset = NewTemplateSet();
  VsfRecord* va = AddVariant(a, 0);
  va->value = -1000;
  ChooseSet(a);
  SetContinuation(a, bset);
  SetContinuation(bset, a);
  VsfRecord* k = Section(100);
  k->word84 = IdOfRecord(a);
  EXPECT_FALSE(LoadVariant(k, kKindVariantLeft, 2.0));
  // With the run the computation still ends, keeping the table it had.
  EXPECT_TRUE(ComputeProfile(k, ProfileMode::Definition, probe).changed);
}

TEST_F(CrossTemplates, DamagedLinksAndTerrainEndInADefinedResult) {
  VsfRecord* k = Section(100);
  VsfRecord* free = s.Allocate(0x7200, 1, false);
  ClearSlot(free);
  VsfRecord* orphan = s.Allocate(kKindVariantBoth, 1, false);
  orphan->nameLink = 0x7FFFFF00u;  // names no set
  for (uint32_t link : {IdOfRecord(free), IdOfRecord(k), IdOfRecord(g), IdOfRecord(orphan), 0xFFFFFF80u}) {
    k->word84 = link;
    EXPECT_TRUE(ComputeProfile(k, ProfileMode::Terrain, probe).changed) << link;
    EXPECT_FALSE(LoadVariant(k, kKindVariantLeft, 0));
    EXPECT_FALSE(ControlsFor(k).templateSet);
  }
  // A variant chain looping on itself.
  VsfRecord* set = NewTemplateSet();
  VsfRecord* v = AddVariant(set, 0);
  v->value = -5;
  set->end2Link = IdOfRecord(v);
  v->end2Link = IdOfRecord(v);
  k->word84 = IdOfRecord(set);
  EXPECT_FALSE(LoadVariant(k, kKindVariantLeft, 0));
  // Terrain heights that are no numbers or absurd: a degenerate triangle and a 1e30-high one.
  for (double z : {std::numeric_limits<double>::quiet_NaN(), 1e30}) {
    SCOPED_TRACE(z);
    tri[0]->points[1].z = std::isnan(z) ? 0 : INT32_MAX;
    tri[0]->points[2] = tri[0]->points[1];  // degenerate
    tri[1]->points[2].z = INT32_MAX;
    UpdateTriangleCentre(tri[0]);
    UpdateTriangleCentre(tri[1]);
    k->word84 = 0;
    ShapeOutcome out = ComputeProfile(k, ProfileMode::Terrain, probe);
    EXPECT_TRUE(out.changed || !out.refusal.empty());
  }
  // A drawing on no pixels.
  RecordingCanvas none(0, 0);
  DrawCrossSection(none, k, probe);
  EXPECT_FALSE(DrawTerrainLine(none, k, probe));
}

TEST_F(CrossTemplates, TerrainComesFromTheSrtmWindowWhenOneIsLoaded) {
  SRTM window;
  window.lon0 = 19, window.lat0 = 52;
  std::fill(window.heights.begin(), window.heights.end(), int16_t(123));
  MapPoint inside{19.5, 52.5};
  LatLonToPuwg(inside);
  TerrainProbe srtm;
  srtm.srtm = &window;
  srtm.originEastM = std::floor(inside.x), srtm.originNorthM = std::floor(inside.y);
  EXPECT_NEAR(srtm.HeightAt(P(0, 0)), 123.0, 1e-9);
  EXPECT_TRUE(srtm.found);
  // A section 125.78 m high over it: the sub-grade 2 m above the SRTM terrain.
  VsfRecord* k = Section(100);
  for (StorePoint* p : {&k->End1(), &k->Control1(), &k->Control2(), &k->End2()}) p->z = M(125.78);
  ASSERT_TRUE(ComputeProfile(k, ProfileMode::Terrain, srtm).changed);
  EXPECT_EQ(Offset(k, 0), 8250);
  EXPECT_EQ(Height(k, 0), -3280);
  EXPECT_EQ(k->End1().z, M(123));
  srtm.originEastM += 200000;  // off the window's degree
  EXPECT_EQ(srtm.HeightAt(P(0, 0)), 0.0);
  // Without SRTM data the triangles: 8 m, and nothing off them.
  EXPECT_DOUBLE_EQ(probe.HeightAt(P(10, 10)), 8.0);
  EXPECT_TRUE(probe.found);
  EXPECT_EQ(probe.HeightAt(P(1000, 1000)), 0.0);
  EXPECT_FALSE(probe.found);
}

TEST_F(CrossTemplates, TheTriangleIndexFindsWhatTheStoreFinds) {
  // Overlapping triangles of other heights, one spreading over kilometres, one degenerate.
  for (auto [a, c, d] : {std::tuple{P(0, 0, 1), P(30, 0, 2), P(0, 30, 3)},
                         {P(-3000, -3000, 5), P(3000, -3000, 5), P(0, 3000, 6)},
                         {P(10, 10, 0), P(10, 10, 0), P(20, 20, 0)}}) {
    VsfRecord* t = s.Allocate(0x3100, 1, false);
    t->points[1] = a, t->points[2] = c, t->points[3] = d;
    UpdateTriangleCentre(t);
  }
  TerrainProbe indexed;
  indexed.IndexTriangles();
  ASSERT_TRUE(indexed.index);
  for (double x = -150; x <= 550; x += 7.3)
    for (double y = -150; y <= 150; y += 6.1) {
      const double plain = probe.HeightAt(P(x, y));
      const bool found = probe.found;
      EXPECT_EQ(indexed.HeightAt(P(x, y)), plain) << x << " " << y;
      EXPECT_EQ(indexed.found, found);
    }
}

TEST_F(CrossTemplates, TheDrawingShowsTracksWithin400MetresThatTheCentreFallsOn) {
  VsfRecord* k = Section(100);
  k->kind = 0x7201;  // with a post
  RecordingCanvas c(400, 300);
  EXPECT_TRUE(DrawCrossSection(c, k, probe)) << "a triangle lies under the centre";
  auto has = [&](const std::string& part) {
    for (const auto& op : c.ops)
      if (op.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(c.Has("fill FFFFFF"));
  EXPECT_TRUE(c.Has("polyline 187,165 187,150 193,150 193,165 000000")) << "the post 1 m left of the centre";
  EXPECT_TRUE(has(" 000080")) << "the sub-grade without tracks";
  const size_t withoutTracks = c.ops.size();
  // Only the sub-grade (maroon) without tracks; a track 450 m away and one whose projection
  // falls beyond its ends change nothing.
  b.Straight(P(100 - 450, -50), P(100 - 450, 50));
  b.Straight(P(300, -100), P(310, -100));
  RecordingCanvas c2(400, 300);
  DrawCrossSection(c2, k, probe);
  EXPECT_EQ(c2.ops, c.ops);
  // A track 2 m right of the centre running along the gradeline is drawn instead.
  b.Straight(P(50, -2, kCentreZ), P(150, -2, kCentreZ));
  RecordingCanvas c3(400, 300);
  DrawCrossSection(c3, k, probe);
  EXPECT_NE(c3.ops, c.ops);
  EXPECT_GE(c3.ops.size(), withoutTracks);
  // The terrain line: 8 m, 2.78 m below the centre, across the picture.
  RecordingCanvas line(40, 30);
  EXPECT_TRUE(DrawTerrainLine(line, k, probe));
  ASSERT_FALSE(line.ops.empty());
  EXPECT_NE(line.ops.back().find("0,43"), std::string::npos) << line.ops.back();
}

TEST_F(CrossTemplates, TheTemplatesPageAddsListsShowsAndSavesSets) {
  VsfRecord* def = AddDefaultVariants(nullptr, "default", true);
  VsfRecord* plain = AddDefaultVariants(nullptr, "default-e", false);
  ASSERT_TRUE(def && plain);
  EXPECT_EQ(AddDefaultVariants(nullptr, "default", true), nullptr) << "twice makes it once";
  EXPECT_EQ(AddDefaultVariants(nullptr, "default-e", false), nullptr);
  ASSERT_EQ(TemplateSets().size(), 2u);
  EXPECT_EQ(SectionDefinitions().size(), 2u);

  SetView view = ChooseSet(def);
  EXPECT_EQ(view.name, "default");
  ASSERT_EQ(view.variants.size(), 4u);
  EXPECT_EQ(view.variants[0].text, "(L+P) < -0.5m");
  EXPECT_EQ(view.variants[3].text, "(L+P) < 100000m");
  ASSERT_EQ(view.next.size(), 2u);
  EXPECT_EQ(view.next[1].record, plain);
  EXPECT_EQ(view.nextIndex, 0);
  EXPECT_FALSE(view.newVariantEnabled);
  EXPECT_FALSE(view.defaultDefinitionEnabled);

  VariantView shown = ShowVariant(view.variants[0].record);
  EXPECT_EQ(shown.cells[1][0], "Poziom [m]");
  EXPECT_EQ(shown.cells[1][1], "0.95");
  EXPECT_EQ(shown.cells[4][2], "1") << "the cut's ditch";
  EXPECT_EQ(shown.cells[3][6], "1");
  EXPECT_EQ(shown.limit, "-0.5");
  EXPECT_EQ(shown.side, 2);
  EXPECT_EQ(ShowVariant(ChooseSet(plain).variants[0].record).cells[4][2], "0") << "no ditches in default-e";

  // Saving: "default" becomes "sec" and its slot; the cells, limit and side go into the variant.
  SetEdit edit;
  edit.name = "default";
  edit.options = kSetLeftEndFixed | 0x10000;
  edit.other1 = IdOfRecord(g);
  edit.variant = view.variants[1].record;
  edit.cells = ShowVariant(edit.variant).cells;
  edit.cells[1][1] = "1,25";
  edit.cells[3][1] = "1";
  edit.cells[5][1] = "0";
  edit.limit = "0.25";
  edit.side = 1;
  // A cell or limit that is no number of its range saves nothing and names the cell.
  {
    const std::vector<uint8_t> before(edit.variant->Bytes(), edit.variant->Bytes() + kSlotBytes);
    const uint32_t options = def->U32At(8);
    const struct {
      int row, column;
      const char* text;
      const char* named;
    } junk[] = {{1, 1, "abc", "Poziom [m] 1"}, {2, 3, "1e999", "Pochylenie 3"}, {1, 2, "-0.5", "Poziom [m] 2"},
                {3, 1, "x", "Teren [0/1] 1"},  {4, 6, "2", "Rów [0/1] 6"},    {5, 1, "", "Blokada [0/1] 1"},
                {0, 0, "6O", "Wysokość graniczna [m]"}};
    for (const auto& j : junk) {
      SetEdit bad = edit;
      if (j.row == 0)
        bad.limit = j.text;
      else
        bad.cells[size_t(j.row)][size_t(j.column)] = j.text;
      std::string refusal;
      EXPECT_EQ(SaveSet(def, bad, &refusal), "") << j.text;
      EXPECT_NE(refusal.find(std::string("Pole \"") + plat::Cp1250FromUtf8(j.named) + "\""), std::string::npos)
          << refusal;
      EXPECT_EQ(std::vector<uint8_t>(edit.variant->Bytes(), edit.variant->Bytes() + kSlotBytes), before);
      EXPECT_EQ(def->U32At(8), options);
    }
  }
  EXPECT_EQ(SaveSet(def, edit), "sec" + std::to_string(SlotOf(def)));
  EXPECT_EQ(def->U32At(8), 6u | kSetLeftEndFixed);
  EXPECT_EQ(def->U32At(24), IdOfRecord(g));
  EXPECT_EQ(edit.variant->U16At(32), 125);
  EXPECT_EQ(edit.variant->U16At(38), 0x300);
  EXPECT_EQ(edit.variant->value, 250);
  EXPECT_EQ(edit.variant->kind, kKindVariantRight);
  view = ChooseSet(def);
  EXPECT_EQ(view.variants[1].text, "(P) < 0.25m");
  EXPECT_EQ(view.options, kSetLeftEndFixed);
  ASSERT_EQ(view.other1.size(), 1u);

  // Continuation, a new empty set, its one variant.
  SetContinuation(def, plain);
  EXPECT_EQ(ChooseSet(def).nextIndex, 1);
  VsfRecord* fresh = NewTemplateSet();
  EXPECT_EQ(GetObjectText(fresh), "new" + std::to_string(SlotOf(fresh)));
  view = ChooseSet(fresh);
  EXPECT_TRUE(view.newVariantEnabled);
  EXPECT_TRUE(view.defaultDefinitionEnabled);
  EXPECT_EQ(AddDefaultVariants(fresh, "", true), nullptr);
  EXPECT_EQ(ChooseSet(fresh).variants.size(), 4u);
  VsfRecord* added = AddVariant(fresh, 1);
  EXPECT_EQ(added->kind, kKindVariantRight);
  EXPECT_EQ(added->nameLink, IdOfRecord(fresh) + 6);
  EXPECT_EQ(ChooseSet(fresh).variants.size(), 5u);
}

TEST_F(CrossTemplates, OtherGradelinesAreThoseOfSectionsWithin200Metres) {
  VsfRecord* k = Section(100);
  VsfRecord* near = b.GradeLine({P(0, 30), P(300, 30)}, 0)[0];
  VsfRecord* far = b.GradeLine({P(0, 300), P(300, 300)}, 0)[0];
  for (auto [line, y] : {std::pair{near, 30.0}, {near, 31.0}, {far, 300.0}}) {
    VsfRecord* o = s.Allocate(0x7200, 1, false);
    o->nameLink = IdOfRecord(line);
    o->Control1() = P(100, y);
  }
  Section(110);  // the same gradeline: not listed
  const auto lines = OtherGradelines(k);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].record, near);
  EXPECT_TRUE(OtherGradelines(g).empty());
}
