// The longitudinal profile without its window: which records the opening marks, the axis, the
// origin and the view centre, the terrain sampled under the gradeline, the drawing, the pick of
// a cross section, the caption of a selection and the wheel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ProfileFixture.h"
#include "canvas/RecordingCanvas.h"
#include "editor/Profileview.h"
#include "platform/Cp1250Literal.h"
#include "store/EditorState.h"
#include "store/Links.h"

namespace pv = editor::profile;
using profile_test::ProfileStore;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// Opens the profile on a record of the fixture.
pv::ProfileView Open(ProfileStore& f, VsfRecord* selected) {
  pv::ProfileView v;
  v.selected = selected;
  pv::OpenProfile(v, f.store);
  return v;
}

bool Marked(const VsfRecord* r) { return (r->flags & 8) != 0; }

// The picture x of a chainage.
int ScreenX(const pv::ProfileView& v, int32_t chainage) { return v.ToScreen(v.WorldX(chainage), 0).x; }

}  // namespace

TEST(ProfileOpening, MarksTheChainItsSectionsSegmentsAndObjectsOnly) {
  ProfileStore f(4);
  VsfRecord* track = f.build.Straight(P(0, 0, 210), P(1000, 0, 210));
  track->nameLink = store::IdOfRecord(f.grade[1]);
  VsfRecord* pole = f.store.Allocate(0x8080, 1, false);
  pole->nameLink = store::IdOfRecord(track);
  VsfRecord* lone = f.build.GradeLine({P(0, 50), P(100, 50)})[0];
  VsfRecord* stray = f.store.Allocate(0x4001, 1, false);
  stray->flags = 0x40 | 13;  // an old mark: only its low 3 bits stay, the flag bit too

  pv::ProfileView v = Open(f, f.sections[2]);
  for (VsfRecord* r : f.grade) EXPECT_TRUE(Marked(r));
  for (VsfRecord* r : f.sections) EXPECT_TRUE(Marked(r));
  EXPECT_TRUE(Marked(track));
  EXPECT_TRUE(Marked(pole));
  EXPECT_FALSE(Marked(lone));
  EXPECT_EQ(stray->flags, 0x40 | 5);
  // The axis 15 m below the lowest cross section (203.7 m), rounded to 10 m; the 100 km origin.
  EXPECT_EQ(v.baseHeight, M(190));
  EXPECT_EQ(v.origin, 100000000);
  EXPECT_EQ(v.firstSample, 12000);
  EXPECT_EQ(v.lastSample, 12400);
}

TEST(ProfileOpening, CentresOnTheSelectedRecordAboveTheOrigin) {
  ProfileStore f(2);
  VsfRecord* track = f.build.Straight(P(0, 0, 210), P(1000, 0, 210));
  track->nameLink = store::IdOfRecord(f.grade[0]);
  track->value = 150000000;
  pv::ProfileView v = Open(f, track);
  EXPECT_EQ(v.viewX, 409600000);  // 50 km x 8,192,000 units
  EXPECT_EQ(v.viewY, M(210));
  struct Row {
    int64_t smallest;
    int32_t origin;
  };
  for (Row r : {Row{-1, 0},
                {0, 0},
                {100000000, 0},
                {100000001, 100000000},
                {250000000, 200000000},
                {399999999, 300000000},
                {900000000, 400000000}})
    EXPECT_EQ(pv::ChainageOrigin(r.smallest), r.origin) << r.smallest;
}

TEST(ProfileOpening, WithoutGradelineOrCrossSectionsTheAxisIsZero) {
  ProfileStore f(2);
  VsfRecord* loose = f.build.Straight(P(0, 10), P(10, 10));
  pv::ProfileView v = Open(f, loose);
  EXPECT_EQ(v.baseHeight, 0);
  EXPECT_EQ(v.origin, 0);
  pv::ProfileView none = Open(f, nullptr);
  EXPECT_EQ(none.baseHeight, 0);
  // A gradeline whose first record names no cross section.
  for (VsfRecord* g : f.grade) g->nameLink = 0;
  pv::ProfileView bare = Open(f, f.grade[1]);
  EXPECT_EQ(bare.baseHeight, 0);
  EXPECT_TRUE(Marked(f.grade[0]));
  RecordingCanvas canvas;
  pv::DrawProfile(canvas, bare, f.store);
  EXPECT_EQ(canvas.ops.front(), "fill 8CBB8D");
}

// Rings of a damaged chain end the walks; negative chainages sample from 0.
TEST(ProfileOpening, RingsAndNegativeChainagesEndInADefinedView) {
  ProfileStore f(2);
  store::ConnectEnd(f.sections.back(), 1, f.sections.front(), 0);  // the last section leads to the first
  store::ConnectEnd(f.grade.back(), 1, f.grade.front(), 0);
  pv::ProfileView v = Open(f, f.sections[1]);
  EXPECT_EQ(v.baseHeight, M(190));
  for (VsfRecord* r : f.grade) EXPECT_TRUE(Marked(r));
  RecordingCanvas canvas;
  v.SetZoom(10);
  pv::DrawProfile(canvas, v, f.store);
  EXPECT_GT(canvas.Count("polyline"), 0);

  ProfileStore back(2, -5000000);
  pv::ProfileView n = Open(back, back.sections[0]);
  EXPECT_EQ(n.firstSample, 0);
  EXPECT_GE(n.samples.size(), size_t(n.lastSample) + 1);
}

TEST(ProfileSampling, JumpsKilometresOverTheGapAndResamplesTheOneBeforeTerrain) {
  ProfileStore f(10);
  pv::ProfileView v = Open(f, f.grade[0]);
  ASSERT_EQ(v.firstSample, 12000);
  ASSERT_EQ(v.lastSample, 13000);
  // Samples lie at chainage i x 10 m; the line runs a per mille longer than the plan.
  auto planMetres = [&](int i) { return (i * 10000.0 - profile_test::kStartMm) / 1000.0 / 1.0007; };
  int inGap = 0, taken = 0;
  for (int i = v.firstSample; i < v.lastSample; ++i) {
    const double x = planMetres(i);
    const int32_t s = v.samples[size_t(i)];
    if (x < 2990 || (x > 6010 && x < 9990)) {
      EXPECT_EQ(s, M(200)) << i << " at " << x;
    } else if (x > 3010 && x < 5990) {
      EXPECT_FALSE(pv::HasTerrain(s)) << i;
      inGap += s != pv::kNoSample;
    }
    taken += s != pv::kNoSample;
  }
  EXPECT_LE(inGap, 4) << "the gap is crossed in kilometre steps";
  EXPECT_EQ(v.samples[size_t(v.lastSample)], pv::kNoSample);
  // Only pairs that both hold terrain are drawn: one line per such pair.
  int pairs = 0;
  for (int i = v.firstSample + 1; i < v.lastSample; ++i)
    pairs += pv::HasTerrain(v.samples[size_t(i - 1)]) && pv::HasTerrain(v.samples[size_t(i)]);
  RecordingCanvas canvas(12000, 900);  // the whole line at this zoom
  v.SetZoom(12);
  pv::DrawProfile(canvas, v, f.store);
  int red = 0;
  for (const std::string& op : canvas.ops) red += op.rfind("line ", 0) == 0 && op.ends_with(" 0000FF");
  EXPECT_EQ(red, pairs);
  EXPECT_GT(taken, 600);
}

TEST(ProfileSampling, TerrainFromTheStartAndNoneAtAll) {
  ProfileStore none(3, profile_test::kStartMm, false);
  pv::ProfileView v = Open(none, none.grade[0]);
  EXPECT_TRUE(std::none_of(v.samples.begin(), v.samples.end(), pv::HasTerrain));
  // Terrain only beyond the first kilometre: the first kilometre is looked at once.
  ProfileStore late(3, profile_test::kStartMm, false);
  late.Strip(1000, 3000, 150);
  pv::ProfileView w = Open(late, late.grade[0]);
  EXPECT_EQ(w.samples[size_t(w.firstSample) + 150], M(150));
  EXPECT_EQ(w.samples[size_t(w.firstSample) + 250], M(150));
}

TEST(ProfileDrawing, DrawsTheAxisSectionsLabelsAndObjectsByTheSwitches) {
  ProfileStore f(2);
  VsfRecord* track = f.build.Straight(P(0, 0, 210), P(1000, 0, 210));
  track->nameLink = store::IdOfRecord(f.grade[0]);
  track->value = profile_test::kStartMm;
  VsfRecord* pole = f.store.Allocate(0x8080, 1, false);
  pole->nameLink = store::IdOfRecord(track);
  pole->value = profile_test::kStartMm + 100000;
  pole->End1() = P(100, 3, 210), pole->Control1() = P(100, 3, 218);
  VsfRecord* signal = f.store.Allocate(0x9080, 1, false);
  signal->nameLink = store::IdOfRecord(track);
  signal->value = profile_test::kStartMm + 300000;
  signal->End1() = P(300, -3, 215), signal->Control1() = P(300, -3, 210);
  signal->SetU32At(104, 1 | 2 << 3 | 7 << 6 | 3 << 9);  // red, green, a column break, amber
  pv::ProfileView v = Open(f, f.sections[0]);
  v.centreX = 600, v.centreY = 450;
  v.SetZoom(10);

  // A picture wide enough for the whole gradeline at this zoom.
  RecordingCanvas canvas(20000, 900);
  pv::DrawProfile(canvas, v, f.store);
  ASSERT_EQ(canvas.ops.front(), "fill 8CBB8D");
  // The gradeline lies on the axis: its Bezier is flat at the base height.
  const int axisY = v.ToScreen(0, v.baseHeight).y;
  const std::string flat = "," + std::to_string(axisY);
  int axis = 0;
  for (const std::string& op : canvas.ops)
    if (op.rfind("bezier", 0) == 0 && op.find("008000") != std::string::npos) {
      ++axis;
      EXPECT_NE(op.find(flat), std::string::npos) << op;
    }
  EXPECT_EQ(axis, 2);
  // Every cross section stands as a polyline down to the axis.
  EXPECT_EQ(canvas.Count("polyline"), int(f.sections.size()));
  const int x0 = ScreenX(v, f.sections[2]->value);
  const std::string down = std::to_string(x0) + "," + std::to_string(axisY) + " 008000";
  bool found = false;
  for (const std::string& op : canvas.ops) found |= op.rfind("polyline", 0) == 0 && op.ends_with(down);
  EXPECT_TRUE(found);
  // Marked sections carry their height; the whole kilometres their chainage.
  EXPECT_GE(canvas.Count("text"), 1);
  bool height = false, km = false;
  for (const std::string& op : canvas.ops) {
    height |= op.find(" 205 opaque 8CBB8D") != std::string::npos;
    km |= op.find(" 121 opaque") != std::string::npos;
  }
  EXPECT_TRUE(height);
  EXPECT_TRUE(km);
  // The track, the pole (orange) with its dot, the signal's mast and lights.
  EXPECT_EQ(canvas.Count("bezier"), 3);
  EXPECT_EQ(canvas.Count("ellipse"), 1 + 3);
  const int sx = ScreenX(v, signal->value);
  const int head = v.ToScreen(0, signal->End1().z).y;
  const int r = std::max(((1433 >> 10) + 1) >> 1, 4);
  EXPECT_TRUE(canvas.Has("ellipse " + std::to_string(sx - r) + "," + std::to_string(head - r) + " " +
                         std::to_string(sx + r + 1) + "," + std::to_string(head + r + 1) + " 0000FF/0000FF"));
  const int left = sx - r, up = head - 4 * r;  // above the two lights, one radius to the left
  EXPECT_TRUE(canvas.Has("ellipse " + std::to_string(left - r) + "," + std::to_string(up - r) + " " +
                         std::to_string(left + r + 1) + "," + std::to_string(up + r + 1) + " 00C0FF/00C0FF"))
      << "the amber light stands a column to the left";

  // Without "Tory" the track and the signal go; without the network the pole; zoomed out the labels.
  v.options.tracks = v.options.traction = false;
  RecordingCanvas bare(20000, 900);
  pv::DrawProfile(bare, v, f.store);
  EXPECT_EQ(bare.Count("bezier"), 2);
  EXPECT_EQ(bare.Count("ellipse"), 0);
  v.SetZoom(15);
  RecordingCanvas coarse(20000, 900);
  pv::DrawProfile(coarse, v, f.store);
  EXPECT_EQ(coarse.Count("text"), 0);
  // Figures beyond the picture are left out: 300 m of the line fit 1200 pixels at zoom 10.
  v.SetZoom(10);
  RecordingCanvas narrow(1200, 900);
  pv::DrawProfile(narrow, v, f.store);
  EXPECT_EQ(narrow.Count("polyline"), 1);
  EXPECT_EQ(narrow.Count("bezier"), 1);
}

TEST(ProfilePick, TakesTheNearestSectionAtOrBeyondTheClick) {
  ProfileStore f(2);
  pv::ProfileView v = Open(f, f.sections[0]);
  v.centreX = 600;
  v.SetZoom(10);
  const int a = ScreenX(v, f.sections[1]->value), b = ScreenX(v, f.sections[2]->value);
  struct Row {
    int x;
    VsfRecord* picked;
  };
  for (Row r : {Row{a, f.sections[1]},
                {(a + b) / 2, f.sections[2]},
                {b - 1, f.sections[2]},
                {ScreenX(v, f.sections.back()->value) + 5, nullptr},
                {ScreenX(v, f.sections[0]->value) - 3, f.sections[0]}})
    EXPECT_EQ(pv::PickCrossSection(v, f.store, r.x), r.picked) << r.x;
  v.SetZoom(16);
  EXPECT_EQ(pv::PickCrossSection(v, f.store, a), nullptr) << "no pick at coarse zooms";
  // A drag of up to 14 pixels is a click.
  EXPECT_TRUE(pv::IsClick(10, 10));
  EXPECT_TRUE(pv::IsClick(-14, 0));
  EXPECT_FALSE(pv::IsClick(10, 11));
}

TEST(ProfileSelection, CaptionsAndTheEditorsRequests) {
  ProfileStore f(1);
  VsfRecord* track = f.build.Straight(P(0, 0, 10), P(100, 0, 10.5));
  track->length = M(100);
  const std::string caption = pv::SelectionCaption(track);
  EXPECT_NE(caption.find(", długość: 100m, pochylenie: 5‰"_cp), std::string::npos) << caption;
  EXPECT_EQ(caption.rfind("Wybrany odcinek: "_cp, 0), 0u);
  EXPECT_EQ(pv::SelectionCaption(nullptr), "Nie wybrano poprzeczki");
  track->length = 0;
  EXPECT_EQ(pv::SelectionCaption(track).find("pochylenie"), std::string::npos);

  store::EditorState state;
  store::RepaintNeeded = false;
  pv::HandToEditor(&state, f.sections[1]);
  EXPECT_EQ(state.LocateTarget, f.sections[1]);
  EXPECT_TRUE(state.LocatePending);
  EXPECT_TRUE(store::RepaintNeeded);
  pv::HandToEditor(&state, track);
  EXPECT_EQ(state.SelectedCurve, track);
  pv::HandToEditor(&state, nullptr);
  EXPECT_EQ(state.SelectedCurve, nullptr);
  EXPECT_EQ(state.LocateTarget, nullptr);
  store::RepaintNeeded = false;
}

TEST(ProfileWheel, ZoomsAboutTheMouseWithinTheListAndPans) {
  pv::ProfileView v;
  v.centreX = 300, v.centreY = 200;
  v.SetZoom(7);
  v.viewX = 1000000, v.viewY = 2000000;
  const int64_t wx = v.viewX + int64_t(100 - v.centreX) * v.hx, wy = v.viewY - int64_t(50 - v.centreY) * v.hy;
  pv::Wheel(v, 120, pv::WheelAction::Zoom, 100, 50);
  EXPECT_EQ(v.zx, 6);
  EXPECT_EQ(v.viewX + int64_t(100 - v.centreX) * v.hx, wx);
  EXPECT_EQ(v.viewY - int64_t(50 - v.centreY) * v.hy, wy);
  pv::Wheel(v, 120, pv::WheelAction::Zoom, 100, 50);
  EXPECT_EQ(v.zx, 6) << "no finer than 64px/m";
  v.SetZoom(17);
  pv::Wheel(v, -120, pv::WheelAction::Zoom, 100, 50);
  EXPECT_EQ(v.zx, 17) << "no coarser than 31.25px/km";
  EXPECT_EQ(pv::ZoomTexts().front(), "31.25px/km - 32m");
  EXPECT_EQ(pv::ZoomTexts().size(), 12u);
  // A notch pans 30 pixels.
  v.SetZoom(10);
  const int32_t x = v.viewX, y = v.viewY;
  pv::Wheel(v, 120, pv::WheelAction::Horizontal, 0, 0);
  EXPECT_EQ(v.viewX - x, 30 * v.hx);
  pv::Wheel(v, -120, pv::WheelAction::Vertical, 0, 0);
  EXPECT_EQ(v.viewY - y, -30 * v.hy);
  EXPECT_EQ(pv::WheelActionFor(false, false, false), pv::WheelAction::Zoom);
  EXPECT_EQ(pv::WheelActionFor(false, true, false), pv::WheelAction::Vertical);
  EXPECT_EQ(pv::WheelActionFor(true, false, false), pv::WheelAction::Vertical);
  EXPECT_EQ(pv::WheelActionFor(true, true, false), pv::WheelAction::Zoom);
  EXPECT_EQ(pv::WheelActionFor(true, false, true), pv::WheelAction::Horizontal);
  // Pans of 125 pixels, drags by the mouse.
  pv::Pan(v, 1, -1);
  EXPECT_EQ(v.viewX - x - 30 * v.hx, 125 * v.hx);
  pv::DragBy(v, 10, 10);
  EXPECT_EQ(v.viewX - x - 30 * v.hx, 115 * v.hx);
}
