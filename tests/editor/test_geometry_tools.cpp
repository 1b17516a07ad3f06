// The geometry tools on stores made by StoreBuilder: arcs between straights, straight <-> arc,
// compound arcs refused where they have no solution, repair within 1 m, dividing long tracks,
// equalising a run, direction-line distances, and damaged stores.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "editor/Arcs.h"
#include "editor/Directions.h"
#include "editor/Mappainter.h"
#include "editor/Segmentedit.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::StorePoint;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Every slot's bytes, to see that a refused tool left the store alone.
std::string Image(store::BinManager& s) {
  std::string bytes;
  for (int i = 0; i < s.SlotCount(); ++i)
    bytes.append(reinterpret_cast<const char*>(s.SlotAt(i)->Bytes()), store::kSlotBytes);
  return bytes;
}

double Chord(const VsfRecord* r) {
  return std::hypot(store::Dx(r->points[3], r->points[0]), store::Dy(r->points[3], r->points[0]));
}

void ExpectAt(const StorePoint& p, double xm, double ym, double tolerance = 0.05) {
  EXPECT_NEAR(double(p.x) / 8192, xm, tolerance);
  EXPECT_NEAR(double(p.y) / 8192, ym, tolerance);
}

struct GeometryTools : ::testing::Test {
  GeometryTools() {
    store::CurrentStore = &s;
    store::CurrentEditorState = &state;
  }
  ~GeometryTools() override {
    store::CurrentEditorState = nullptr;
    store::CurrentStore = nullptr;
    store::OptionWords[0] = options;
  }
  // Straight A - selection - straight B around a 90 degree bend at (0, 0).
  void Bend() {
    A = b.Straight(P(-500, 0), P(-50, 0));
    sel = b.Arc(P(-50, 0), P(0, 50), M(50), true);
    B = b.Straight(P(0, 50), P(0, 500));
    b.Chain({A, sel, B});
  }
  uint32_t options = store::OptionWords[0];
  store::BinManager s;
  store::EditorState state;
  StoreBuilder b{s};
  VsfRecord *A = nullptr, *sel = nullptr, *B = nullptr;
};

TEST_F(GeometryTools, Arc190OnARightAngleBend) {
  Bend();
  state.markerPoints[0] = P(1, 1);
  const editor::GeometryOutcome out = editor::SetArcRadius(sel, editor::kRadius190, {});
  ASSERT_TRUE(out.changed);
  EXPECT_EQ(sel->offset.Get(), 1556480);
  // Tangent points 190 m from the vertex, handles 0.5523 R along the tangents.
  ExpectAt(sel->points[0], -190, 0);
  ExpectAt(sel->points[3], 0, 190);
  ExpectAt(sel->points[1], -190 + 0.5523 * 190, 0, 0.1);
  ExpectAt(sel->points[2], 0, 190 - 0.5523 * 190, 0.1);
  // The straights follow the arc's ends.
  ExpectAt(A->points[3], -190, 0);
  ExpectAt(B->points[0], 0, 190);
  // The persistent markers are cleared, the transient ones recorded: vertex, centre, tangents.
  for (const StorePoint& m : state.markerPoints) EXPECT_EQ(m.x.Get() | m.y.Get(), 0);
  ASSERT_EQ(out.dots.size(), 4u);
  EXPECT_EQ(out.dots[0].colour, editor::kMarkGreen);
  EXPECT_NEAR(out.dots[0].x, 0, 2);
  EXPECT_EQ(out.dots[1].colour, editor::kMarkRed);
  EXPECT_NEAR(out.dots[1].x / 8192, -190, 0.01);
  EXPECT_NEAR(out.dots[1].y / 8192, 190, 0.01);
  ASSERT_TRUE(out.endAngle.has_value());
  EXPECT_NEAR(*out.endAngle, 0, 1e-6);  // from the centre to the second tangent point: east
}

TEST_F(GeometryTools, TooLargeARadiusIsCutToWhatTheShorterTangentAllows) {
  Bend();
  // 800 m does not fit on 500 m tangents: one metre below the largest radius.
  ASSERT_TRUE(editor::SetArcRadius(sel, M(800), {}).changed);
  EXPECT_EQ(sel->offset.Get(), M(499));
}

TEST_F(GeometryTools, AFarVertexLeavesOneDotAndTheStoreAlone) {
  A = b.Straight(P(0, 0), P(100, 0));
  sel = b.Arc(P(100, 0), P(200, 10), M(1000), true);
  B = b.Straight(P(200, 10), P(300, 10.5));
  b.Chain({A, sel, B});
  const std::string before = Image(s);
  const editor::GeometryOutcome out = editor::SetArcRadius(sel, editor::kRadius190, {});
  EXPECT_EQ(Image(s), before);
  ASSERT_EQ(out.dots.size(), 1u);
  EXPECT_NEAR(out.dots[0].x / 8192, -1800, 1);
}

TEST_F(GeometryTools, RadiusTextDefaultsTo500mAndRefusesJunk) {
  for (const char* text : {"", "  ", "0"}) EXPECT_EQ(editor::RadiusFromText(text), 4096000) << text;
  EXPECT_EQ(editor::RadiusFromText("190"), 1556480);
  EXPECT_EQ(editor::RadiusFromText("12,5"), 102400);
  EXPECT_EQ(editor::RadiusFromText("-190"), -1556480);
  for (const char* junk : {"abc", "1e999", "nan", "6O", "300000", "-0x10"}) {
    std::string refusal;
    EXPECT_EQ(editor::RadiusFromText(junk, &refusal), std::nullopt) << junk;
    EXPECT_EQ(refusal, editor::NumberFieldRefusal(editor::RadiusField())) << junk;
  }
}

TEST_F(GeometryTools, StraightAndArcSwapBothWays) {
  Bend();
  VsfRecord* mid = b.Straight(P(0, 600), P(0, 700));
  ASSERT_TRUE(editor::SwapStraightArc(sel, {}).changed);
  EXPECT_EQ(sel->kind & 7, 1);
  EXPECT_EQ(sel->offset.Get(), 0);
  ASSERT_TRUE(editor::SwapStraightArc(mid, {}).changed);
  EXPECT_GE(mid->kind & 7, 2);  // an arc, to whichever side
  // A straight on its own becomes an arc of the default 500 m, never one of radius 0.
  EXPECT_EQ(mid->offset.Get(), editor::kRadius500);
}

// A straight turned into an arc between two straights that meet at an angle keeps the radius its
// handles were drawn with, so the export's speed and the property window's V.max agree.
TEST_F(GeometryTools, StraightTurnedIntoAnArcStoresItsRadius) {
  VsfRecord* before = b.Straight(P(-100, 0), P(0, 0));
  VsfRecord* mid = b.Straight(P(0, 0), P(100, 0));
  const double turn = std::atan(0.5);
  VsfRecord* after = b.Straight(P(100, 0), P(100 + 100 * std::cos(turn), 100 * std::sin(turn)));
  b.Chain({before, mid, after});
  ASSERT_TRUE(editor::SwapStraightArc(mid, {}).changed);
  EXPECT_GE(mid->kind & 7, 2);
  const double expected = 0.5 * 100 / std::sin(0.5 * turn);  // metres
  EXPECT_NEAR(mid->offset.Get() / 8192.0, expected, 0.5);
}

TEST_F(GeometryTools, SwapOnABasedTurnoutFirstFreesItThenSwapsItsRoutes) {
  VsfRecord* line = b.DirectionLine(P(-100, 0), P(200, 0));
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, true);
  VsfRecord* second = store::BranchSlot(t);
  ASSERT_NE(second, nullptr);
  VsfRecord* main = b.Straight(t->points[3], P(200, 0));
  VsfRecord* side = b.Straight(second->points[3], P(200, -20));
  b.Join(t, 1, main, 0);
  b.Join(t, 3, side, 0);
  t->baseLink = store::IdOfRecord(line);
  const StorePoint mainEnd = t->points[3], branchEnd = second->points[3];
  const uint16_t hand = second->kind;
  int fixes = 0;
  editor::GeometryHooks hooks;
  hooks.switchFix = [&](VsfRecord* r) -> std::optional<std::string> {
    fixes += r == t;
    return std::nullopt;
  };

  ASSERT_TRUE(editor::SwapStraightArc(t, hooks).changed);
  EXPECT_EQ(t->baseLink.Get(), 0u);
  EXPECT_EQ(t->points[3], mainEnd);
  EXPECT_EQ(fixes, 0);

  ASSERT_TRUE(editor::SwapStraightArc(t, hooks).changed);
  const uint32_t id = store::IdOfRecord(t);
  EXPECT_EQ(second->kind.Get(), uint16_t(hand ^ 1));
  EXPECT_EQ(t->points[3], branchEnd);
  EXPECT_EQ(second->points[3], mainEnd);
  EXPECT_EQ(t->end2Link.Get(), store::IdOfRecord(side));
  EXPECT_EQ(second->end2Link.Get(), store::IdOfRecord(main));
  EXPECT_EQ(side->end1Link.Get(), id | 1);
  EXPECT_EQ(main->end1Link.Get(), id | 3);
  EXPECT_EQ(fixes, 1);
}

TEST_F(GeometryTools, CompoundArcWithoutASolutionIsRefused) {
  // The joint lies 150 m off tangent A, farther than arc 1's diameter of 100 m.
  VsfRecord* aux = b.Straight(P(100, 150), P(110, 150), 0x7801);
  A = b.Straight(P(-500, 0), P(0, 0));
  VsfRecord* arc1 = b.Arc(P(0, 0), P(100, 150), M(50), true);
  VsfRecord* arc2 = b.Arc(P(100, 150), P(300, 200), M(400), false);
  B = b.Straight(P(300, 200), P(600, 200));
  b.Chain({A, arc1, arc2, B});
  arc1->baseLink = arc2->baseLink = store::IdOfRecord(aux);
  std::vector<editor::CompoundArcFigure> figures(3);
  const std::string before = Image(s);
  const editor::GeometryOutcome out = editor::CompoundArc(arc1, true, {}, figures);
  EXPECT_FALSE(out.changed);
  EXPECT_EQ(Image(s), before);
  EXPECT_TRUE(figures.empty());  // earlier figures vanish all the same
  // A joint on tangent A's line with tangent B parallel to it: the common tangent runs along
  // B, and arc 2's radius would divide by 1 - cos 0.
  {
    store::BinManager flat;
    StoreBuilder fb(flat);
    VsfRecord* faux = fb.Straight(P(100, 0), P(110, 0), 0x7801);
    VsfRecord* fa = fb.Straight(P(-500, 0), P(0, 0));
    VsfRecord* f1 = fb.Arc(P(0, 0), P(100, 0), M(300), true);
    VsfRecord* f2 = fb.Arc(P(100, 0), P(200, 50), M(300), true);
    VsfRecord* fb2 = fb.Straight(P(200, 50), P(500, 50));
    fb.Chain({fa, f1, f2, fb2});
    f1->baseLink = f2->baseLink = store::IdOfRecord(faux);
    const std::string flatBefore = Image(flat);
    EXPECT_FALSE(editor::CompoundArc(f1, true, {}, figures).changed);
    EXPECT_EQ(Image(flat), flatBefore);
    store::CurrentStore = &s;
  }
  // Nothing without the auxiliary curve either.
  arc1->baseLink = arc2->baseLink = 0;
  EXPECT_FALSE(editor::CompoundArc(arc1, false, {}, figures).changed);
}

TEST_F(GeometryTools, RepairJoinsEndsWithinOneMetre) {
  struct Case {
    double gap;
    bool joined;
  };
  for (const Case c : {Case{0.9, true}, Case{1.1, false}}) {
    store::BinManager fresh;
    StoreBuilder fb(fresh);
    VsfRecord* first = fb.Straight(P(0, 0), P(100, 0));
    VsfRecord* second = fb.Straight(P(100 + c.gap, 0), P(200, 0));
    editor::RepairObject(second, {});
    EXPECT_EQ(second->end1Link.Get() == (store::IdOfRecord(first) | 1), c.joined) << c.gap;
    EXPECT_EQ(first->end2Link.Get() == store::IdOfRecord(second), c.joined) << c.gap;
  }
  store::CurrentStore = &s;
}

TEST_F(GeometryTools, LongTracksAreHalvedTo250m) {
  VsfRecord* track = b.Straight(P(0, 0), P(1000, 0));
  b.Straight(P(0, 10), P(300, 10));  // short enough
  const editor::GeometryOutcome out = editor::DivideLongTracks();
  EXPECT_TRUE(out.changed);
  std::vector<double> chords;
  for (int i = 1; i < s.SlotCount(); ++i)
    if (s.SlotAt(i)->kind != 0) chords.push_back(Chord(s.SlotAt(i)) / 8192);
  ASSERT_EQ(chords.size(), 5u);
  int quarters = 0;
  for (double c : chords) quarters += std::fabs(c - 250) < 0.01;
  EXPECT_EQ(quarters, 4);
  ExpectAt(track->points[0], 0, 0);
  ExpectAt(track->points[3], 250, 0);
  EXPECT_EQ(out.skipped, 0);
}

TEST_F(GeometryTools, ALoopedCurveIsLeftAndCounted) {
  VsfRecord* loop = s.Allocate(0x4002, 1, false);
  loop->points[0] = P(0, 0), loop->points[1] = P(2000, 1000), loop->points[2] = P(-2000, 1000);
  loop->points[3] = P(400, 0);
  const std::string before = Image(s);
  const auto start = std::chrono::steady_clock::now();
  const editor::GeometryOutcome out = editor::DivideLongTracks();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(out.skipped, 1);
  EXPECT_EQ(Image(s), before);
}

TEST_F(GeometryTools, EqualisingFiveStraightsGivesEqualLengths) {
  std::vector<VsfRecord*> run;
  double x = 0;
  for (double length : {10, 20, 30, 40, 50}) {
    run.push_back(b.Straight(P(x, 0), P(x + length, 0)));
    x += length;
  }
  b.Chain(run);
  const editor::GeometryOutcome out = editor::EqualiseRun(run[2]);
  ASSERT_TRUE(out.changed);
  EXPECT_FALSE(out.repaint);  // the dots show the result
  for (size_t i = 0; i < run.size(); ++i) {
    ExpectAt(run[i]->points[0], 30.0 * double(i), 0, 0.001);
    ExpectAt(run[i]->points[3], 30.0 * double(i + 1), 0, 0.001);
  }
  EXPECT_EQ(out.dots.size(), 2u + 4u);  // the outer ends and each joint
  // An arc is not equalised.
  VsfRecord* arc = b.Arc(P(0, 100), P(50, 120), M(300), true);
  EXPECT_FALSE(editor::EqualiseRun(arc).changed);
}

TEST_F(GeometryTools, DirectionLineDistanceMeasuredMovedAndZeroed) {
  VsfRecord* line = b.DirectionLine(P(0, 0), P(200, 0));
  VsfRecord* s1 = b.Straight(P(0, 4), P(10, 4));
  VsfRecord* s2 = b.Straight(P(10, 5), P(40, 5));
  b.Chain({s1, s2});
  store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
  editor::DirectionState d;
  EXPECT_TRUE(editor::ChooseDirectionLine(d, line, 7, {}).done);
  EXPECT_EQ(d.line, line);
  EXPECT_EQ(line->nameLink.Get(), 7u);  // took the ortho code
  EXPECT_TRUE(line->kind & 0x80);
  // Drawn against another tile set: chosen again, it asks for that set.
  EXPECT_EQ(editor::ChooseDirectionLine(d, line, 7, {}).mapSource, 0);
  EXPECT_EQ(editor::ChooseDirectionLine(d, line, 9, {}).mapSource, 7);
  EXPECT_EQ(editor::MeasureDistance(d, nullptr), "4.75");
  EXPECT_EQ(d.pathRecord, s1);

  ASSERT_TRUE(editor::SetRunDistance(d, 2.5, {}));
  for (VsfRecord* r : {s1, s2}) {
    EXPECT_NEAR(std::fabs(double(r->points[0].y)) / 8192, 2.5, 0.001);
    EXPECT_NEAR(std::fabs(double(r->points[3].y)) / 8192, 2.5, 0.001);
    EXPECT_EQ(store::RecordMark(r), 0);
  }
  // No marked run: the selection's own run is measured and its mark given back.
  const std::string again = editor::MeasureDistance(d, s1);
  EXPECT_NEAR(std::fabs(std::stod(again)), 2.5, 1e-4);
  EXPECT_EQ(store::RecordMark(s1), 0);
  // The whole run moves: s1 alone would be torn from s2 (refused, see test_joint_keeping_tools).
  store::SetRecordMark(s1, 2), store::SetRecordMark(s2, 2);
  ASSERT_TRUE(editor::SetRunDistance(d, 0, {}));
  EXPECT_NEAR(double(s1->points[0].y), 0, 1);
  EXPECT_NEAR(double(s1->points[3].y), 0, 1);
  EXPECT_EQ(s1->offset.Get(), 0);

  // Without a measured run or a direction line nothing moves.
  editor::DirectionState none;
  EXPECT_FALSE(editor::SetRunDistance(none, 1, {}));
  EXPECT_EQ(editor::MeasureDistance(none, s1), "");
}

TEST_F(GeometryTools, ATrackBecomesItsOwnDirectionLineOrAsksForOne) {
  VsfRecord* track = b.Straight(P(0, 0), P(100, 0));
  editor::DirectionState d;
  using Answer = editor::SelfDirectionAnswer;
  EXPECT_FALSE(editor::ChooseDirectionLine(d, track, 0, [] { return Answer::Cancel; }).done);
  EXPECT_EQ(d.line, nullptr);
  EXPECT_TRUE(editor::ChooseDirectionLine(d, track, 0, [] { return Answer::Yes; }).addLine);
  EXPECT_EQ(d.line, nullptr);
  ASSERT_TRUE(editor::ChooseDirectionLine(d, track, 0, [] { return Answer::No; }).done);
  EXPECT_EQ(d.line, track);
  EXPECT_EQ(track->baseLink.Get(), store::IdOfRecord(track));
  EXPECT_TRUE(track->kind & 0x40);
}

TEST_F(GeometryTools, ATurnoutChosenTwiceFlipsBetweenItsRoutes) {
  VsfRecord* line = b.DirectionLine(P(-100, 0), P(200, 0));
  VsfRecord* t = b.Turnout(1, P(0, 0), 0, true);
  t->kind = uint16_t((t->kind & ~7u) | 2);
  t->baseLink = store::IdOfRecord(line);
  editor::DirectionState d;
  ASSERT_TRUE(editor::ChooseDirectionLine(d, t, 0, {}).done);
  EXPECT_EQ(d.end & 3, 1u);
  ASSERT_TRUE(editor::ChooseDirectionLine(d, t, 0, {}).done);
  EXPECT_EQ(d.end & 3, 3u);
  ASSERT_TRUE(editor::ChooseDirectionLine(d, t, 0, {}).done);
  EXPECT_EQ(d.end & 3, 1u);
}

TEST(DistanceLimit, OptionBit3Keeps500m) {
  EXPECT_FALSE(editor::DistanceAllowed("501", true));
  EXPECT_TRUE(editor::DistanceAllowed("-500", true));
  EXPECT_TRUE(editor::DistanceAllowed("500.9", true));
  EXPECT_TRUE(editor::DistanceAllowed("501", false));
}

TEST_F(GeometryTools, AuxiliaryBindingFollowsTheBaseLink) {
  VsfRecord* aux = b.Straight(P(0, 0), P(100, 0), 0x7801);
  VsfRecord* arc = b.Arc(P(0, 1), P(50, 10), M(300), true);
  EXPECT_EQ(editor::AuxiliaryBinding(arc), -2);
  arc->baseLink = store::IdOfRecord(aux);
  EXPECT_EQ(editor::AuxiliaryBinding(arc), 0);
  ASSERT_TRUE(editor::SetAuxiliaryBinding(arc, 3));
  EXPECT_EQ(arc->baseLink.Get(), store::IdOfRecord(aux) | 6);
  EXPECT_EQ(editor::AuxiliaryBinding(arc), 3);
  ASSERT_TRUE(editor::SetAuxiliaryBinding(arc, -1));
  EXPECT_EQ(arc->baseLink.Get(), 0u);
  EXPECT_FALSE(editor::SetAuxiliaryBinding(arc, 1));
}

TEST(RadiusTable, Has255LinesEndingInCrLf) {
  const std::string table = editor::RadiusCompressionTable();
  size_t lines = 0;
  for (size_t at = table.find("\r\n"); at != std::string::npos; at = table.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 255u);
  EXPECT_EQ(table.substr(0, 2), "1\t");
}

// Every tool on every record of damaged stores: no hang, no read outside the store, no point
// written from a value that is no number.
TEST(GeometryToolsDamaged, NonsenseStoresEndWell) {
  store::CurrentStoreScope scope;
  store::EditorState state;
  store::CurrentEditorState = &state;
  const uint32_t options = store::OptionWords[0];
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 150);
    store::BinManager s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
    store::CurrentStore = &s;
    editor::SegmentHooks hooks;
    hooks.zeroDeterminantStops = [] { return false; };
    hooks.rebuildArc = [&](VsfRecord* r, int32_t radius) {
      return editor::SetArcRadius(r, radius, hooks).refusal;
    };
    std::vector<editor::CompoundArcFigure> figures;
    editor::DirectionState d;
    const int count = s.SlotCount();
    for (int i = 1; i < count && i < s.SlotCount(); ++i) {
      VsfRecord* r = s.SlotAt(i);
      if (!r || r->kind == 0) continue;
      editor::SetArcRadius(r, editor::kRadius190, hooks);
      editor::SetArcRadius(r, 0, hooks);
      editor::SwapStraightArc(r, hooks);
      editor::CompoundArc(r, false, hooks, figures);
      editor::CompoundArc(r, true, hooks, figures);
      editor::RepairObject(r, hooks);
      editor::ReverseSelected(r, hooks);
      editor::EqualiseRun(r);
      editor::ChooseDirectionLine(d, r, 1, [] { return editor::SelfDirectionAnswer::No; });
      editor::MeasureDistance(d, r);
      editor::SetRunDistance(d, 3, {});
      editor::SetAuxiliaryBinding(r, 2);
      if (i % 7 == 0) editor::SplitSelected(r);
    }
    editor::DivideLongTracks();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120)) << seed;
  }
  store::CurrentEditorState = nullptr;
  store::OptionWords[0] = options;
}

}  // namespace

namespace {

std::string StoreBytes(const store::BinManager& s) {
  std::string out;
  for (int n = 0; n < s.SlotCount(); ++n)
    out.append(reinterpret_cast<const char*>(s.SlotAt(n)), store::kSlotBytes);
  return out;
}

struct ArcSampleParts {
  VsfRecord *bend = nullptr, *joint = nullptr, *longTrack = nullptr;
};

// sample/vsfdata/luki.vsf: a bend of two straights joined by an unshaped arc (try "Łuk 190m"),
// a compound arc on an auxiliary curve between two tangents ("Koszowy #1"/"#2"), and a 1000 m
// track ("Podziel zbyt długie tory").
ArcSampleParts BuildArcSample(StoreBuilder& b) {
  b.store.Allocate(store::kKindText, 1, false);  // brings the header
  store::SetRecordText(b.store.SlotAt(1), "Łuki do wypróbowania"_cp);
  ArcSampleParts parts;
  VsfRecord* a = b.Straight(P(-500, 0), P(-60, 0));
  parts.bend = b.Arc(P(-60, 0), P(0, 60), M(60), true);
  VsfRecord* c = b.Straight(P(0, 60), P(0, 500));
  b.Chain({a, parts.bend, c});
  // Tangent A heads east, tangent B north; the auxiliary curve at the joint heads north-east.
  VsfRecord* aux = b.Straight(P(380, -220), P(390, -210), 0x7801);
  VsfRecord* ta = b.Straight(P(0, -300), P(200, -300));
  VsfRecord* arc1 = b.Arc(P(200, -300), P(380, -220), M(150), true);
  VsfRecord* arc2 = b.Arc(P(380, -220), P(500, -50), M(250), true);
  VsfRecord* tb = b.Straight(P(500, -50), P(500, 100));
  b.Chain({ta, arc1, arc2, tb});
  arc1->baseLink = arc2->baseLink = store::IdOfRecord(aux);
  parts.joint = arc1;
  parts.longTrack = b.Straight(P(-500, -600), P(500, -600));
  for (int i = 1; i < b.store.SlotCount(); ++i)
    if (store::IsPathSegment(b.store.SlotAt(i))) b.store.SlotAt(i)->limit = 255;
  return parts;
}

TEST(ArcSample, IsMadeByTheBuilderAndTheToolsWorkOnIt) {
  store::CurrentStoreScope scope;
  const auto file = testing_support::SourceDir() / "sample" / "vsfdata" / "luki.vsf";
  store::BinManager made;
  StoreBuilder b(made);
  BuildArcSample(b);
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(made.SaveToFile(file));
  }
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(file), store::VsfLoad::Loaded);
  EXPECT_EQ(StoreBytes(loaded), StoreBytes(made));
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir.path() / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "again.vsf"), testing_support::ReadFile(file));

  store::CurrentStore = &made;
  const ArcSampleParts parts = BuildArcSample(b);  // a second copy further on in the same store
  ASSERT_TRUE(editor::SetArcRadius(parts.bend, editor::kRadius190, {}).changed);
  EXPECT_EQ(parts.bend->offset.Get(), editor::kRadius190);
  std::vector<editor::CompoundArcFigure> figures;
  ASSERT_TRUE(editor::CompoundArc(parts.joint, false, {}, figures).changed);
  ASSERT_EQ(figures.size(), 2u);
  // The joint sits between the two arcs' tangent points on the common tangent (y = x - 600 m).
  EXPECT_NEAR(double(parts.joint->points[3].x) / 8192, 385.4, 0.2);
  EXPECT_NEAR(double(parts.joint->points[3].y) / 8192, -214.6, 0.2);
  EXPECT_NEAR(double(figures[0].b.x) / 8192, 300, 0.1);   // vertex of arc 1
  EXPECT_NEAR(double(figures[1].b.y) / 8192, -100, 0.1);  // vertex of arc 2
  // "Koszowy #2": the common tangent from arc 1's radius; arc 2 takes the radius that fits.
  const ArcSampleParts third = BuildArcSample(b);
  const editor::GeometryOutcome second = editor::CompoundArc(third.joint, true, {}, figures);
  ASSERT_TRUE(second.changed);
  ASSERT_TRUE(second.caption.has_value());
  EXPECT_EQ(second.caption->rfind("Promie\xF1 dla drugiej strony: ", 0), 0u);
  VsfRecord* arc2 = store::NeighbourAtEnd(third.joint);
  ASSERT_NE(arc2, nullptr);
  EXPECT_GE(arc2->offset.Get(), editor::kSmallestRadius);
  EXPECT_EQ(*second.caption, std::string("Promie\xF1 dla drugiej strony: ") +
                                 std::to_string(int(std::floor(arc2->offset.Get() / 8192.0 + 0.5))));
  const editor::GeometryOutcome divided = editor::DivideLongTracks();
  EXPECT_NEAR(Chord(parts.longTrack) / 8192, 250, 0.01);
  EXPECT_EQ(divided.skipped, 0);
}

}  // namespace

// An arc next to a straight turnout gives the turnout half of it as its straight continuation, on
// the turnout's base: a damaged base link of the turnout (naming no record) gives no base to take.
// The tool is refused, nothing written, and the link named.
TEST_F(GeometryTools, AnArcTakesNoDamagedBaseFromTheTurnoutBesideIt) {
  A = b.Turnout(1, P(-400, 0), 0, false);
  sel = b.Arc(A->End2(), P(0, 50), M(400), true);
  B = b.Straight(P(0, 50), P(0, 500));
  b.Chain({A, sel, B});
  const uint32_t nowhere = uint32_t(s.SlotCount() + 300) * store::kSlotBytes;
  A->baseLink = nowhere;
  const std::string before = Image(s);
  const int slotsBefore = s.SlotCount();
  const editor::GeometryOutcome out = editor::SetArcRadius(sel, editor::kRadius190, {});
  EXPECT_FALSE(out.changed);
  ASSERT_TRUE(out.refusal.has_value());
  EXPECT_NE(out.refusal->find(" +68: slot "), std::string::npos) << *out.refusal;
  EXPECT_EQ(Image(s).substr(0, before.size()), before);
  for (int n = slotsBefore; n < s.SlotCount(); ++n) EXPECT_LT(s.SlotAt(n)->count, 1) << "nr " << n;
}
