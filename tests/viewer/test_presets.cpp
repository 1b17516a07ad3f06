// Clone synchronisation: "Synchr." and "Syn. OI" over a cloned group and its partners.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "WindowFixture.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Presets.h"
#include "viewer/Profileregion.h"
#include "viewer/Terenpick.h"

namespace {

std::string Track(const std::string& name, double x1, double z1, double x2, double z2, double radius = 0,
                  const std::string& tail = "") {
  auto n = [](double v) { return plat::FloatToStr(v); };
  return "node -1 0 " + name + " track normal 25 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 " + n(x1) +
         " 0 " + n(z1) + " 0 0 0 0 0 0 0 " + n(x2) + " 0 " + n(z2) + " 0 " + n(radius) + tail + " endtrack\r\n";
}

class CloneSync : public SceneryFixture {
 protected:
  SymTrack& T(const char* name) {
    return *dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  void Group(const char* name) { T(name).SetGroupMark(viewer::kCloneGroupBit); }
};

TEST_F(CloneSync, PartnersAfterTheGroupTrackGiveEndsShapeAndName) {
  Load(Track("before", 0.1, 0.1, 25.1, 0.05, 500) +  // a partner before the clone: never used
       Track("kopia", 0, 0, 25, 0) +                   // the clone
       Track("samex", 100, 0, 125, 0) +                 // a clone whose partner shares its x
       Track("far", 200, 0, 225, 0) +                   // a clone with no partner near
       Track("orig", 0.1, 0.1, 25.1, 0.05, 300) + Track("origx", 100, 0.1, 125.1, 0.1, 200));
  for (const char* g : {"kopia", "samex", "far"}) Group(g);
  EXPECT_EQ(viewer::SyncClones(*scenery).tracks, 2);
  // "orig" stands after the clone: its ends and radius are taken; "before" is not.
  SymTrack& clone = T("kopia");
  EXPECT_DOUBLE_EQ(clone.point1.Point().x, 0.1);
  EXPECT_DOUBLE_EQ(clone.point2.Point().z, 0.05);
  EXPECT_DOUBLE_EQ(double(clone.radius), 300);
  EXPECT_TRUE(clone.IsModified());
  // Point 1 equal in x: left where it is; point 2 differs in both and is taken.
  EXPECT_DOUBLE_EQ(T("samex").point1.Point().z, 0);
  EXPECT_DOUBLE_EQ(T("samex").point2.Point().x, 125.1);
  EXPECT_FALSE(T("far").IsModified());
  EXPECT_FALSE(T("before").IsModified());
}

TEST_F(CloneSync, IsolationsGoOnlyToGroupTracksWithoutOne) {
  Load(Track("a", 0, 0, 25, 0) + Track("b", 50, 0, 75, 0, 0, " isolated KO_It1") + Track("c", 100, 0, 125, 0) +
       Track("pa", 0.3, 0.3, 25.3, 0.3, 0, " isolated KO_It2") +
       Track("pb", 50.3, 0, 75.3, 0, 0, " isolated KO_It3") + Track("pc", 100.8, 0, 125, 0, 0, " isolated KO_It4"));
  for (const char* g : {"a", "b", "c"}) Group(g);
  EXPECT_EQ(viewer::SyncCloneIsolations(*scenery).tracks, 1);
  EXPECT_EQ(T("a").Isolated(), "KO_It2");
  EXPECT_EQ(T("b").Isolated(), "KO_It1");  // kept
  EXPECT_EQ(T("c").Isolated(), "");        // 0.8 m away
}

// The hidden buttons of tab "Komórki": made invisible, and each sets the tolerance and synchronises.
TEST_F(CloneSync, HiddenButtonsSynchroniseTheLoadedScenery) {
  Load(Track("kopia", 0, 0, 25, 0) + Track("orig", 0.1, 0.1, 25.1, 0.1, 0, " isolated KO_It2"));
  Group("kopia");
  auto window = std::make_unique<TFTeren>();
  ASSERT_NE(window->Button14, nullptr);
  EXPECT_FALSE(window->Button14->isVisibleTo(window.get()));
  EXPECT_FALSE(window->Button15->isVisibleTo(window.get()));
  window->EdiDebugTol->setText("7");
  window->Button15Click();
  EXPECT_EQ(window->EdiDebugTol->text(), "1.5");
  EXPECT_EQ(T("kopia").Isolated(), "KO_It2");
  window->Button14Click();
  EXPECT_DOUBLE_EQ(T("kopia").point1.Point().x, 0.1);
  window.reset();
}

}  // namespace

// ---- area and cut presets ----
namespace {

std::string CutTrack(const std::string& name, double x1, double y1, double z1, double x2, double y2, double z2,
                     double radius = 0, const std::string& vectors = "0 0 0 0 0 0") {
  auto n = [](double v) { return plat::FloatToStr(v); };
  return "node -1 0 " + name + " track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" +
         n(x1) + " " + n(y1) + " " + n(z1) + " 0\r\n" + vectors + "\r\n" + n(x2) + " " + n(y2) + " " + n(z2) +
         " 0 " + n(radius) + "\r\nendtrack\r\n";
}

// A line along x: a 0..100, b 100..200 rising 2 m and turning 10 m aside (a curve), c 200..300.
const std::string kCutLine = CutTrack("a", 0, 0, 0, 100, 0, 0) +
                             CutTrack("b", 100, 0, 0, 200, 2, 10, 800, "30 0.5 2 -30 -0.5 -2") +
                             CutTrack("c", 200, 2, 10, 300, 2, 10) +
                             "node -1 0 m1 model 250 2 10 0 drzewo.t3d none endmodel\r\n";

viewer::CutPreset CutOfB(double at = 150) {
  viewer::CutPreset p;
  p.rects = {{320, -50, 160, 50}};
  p.crossings = {{"b", viewer::cutaxis::X, at, true, at, at, true, 0}};
  p.filePrefix = "!";
  return p;
}

std::vector<std::string> PresetJoins(const SymScenery& s) {
  std::vector<std::string> out;
  for (SymTrack* t : TracksOf(*s.List(symtype::Track)))
    for (int code = 0; code < 2; ++code)
      if (const SymTrack::Link l = t->LinkByCode(code); l.track)
        out.push_back(t->Name() + ":" + std::to_string(code) + "-" + l.track->Name() + ":" + std::to_string(l.code));
  std::sort(out.begin(), out.end());
  return out;
}

class CutPresets : public SceneryFixture {
 protected:
  SymTrack* T(const char* name) { return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name)); }
  void LoadJoined(const std::string& text) {
    Load(text);
    JoinAllTracks(TracksOf(*scenery->List(symtype::Track)), false, 0.01);
  }
  static bool Moved(const SymItem* e) { return e && (e->flags & symflag::Moved); }
  viewer::TerenView view;
};

// The crossing track is halved on the line x = 150: both halves start on the line (its z and y
// taken along the chord), both are straight, the outer ends and their joints stay, the group takes
// what lies in the rectangle, and save and reload give the same joins.
TEST_F(CutPresets, SplitOnTheLineKeepsOuterJointsAndSurvivesSaveAndReload) {
  LoadJoined(kCutLine);
  const viewer::CutSplit split = viewer::ApplyCutPreset(view, *scenery, CutOfB());
  ASSERT_NE(split.track, nullptr);
  ASSERT_NE(split.second, nullptr);
  SymTrack& first = *T("b");
  SymTrack& second = *T("ba");
  EXPECT_EQ(split.track, &first);
  EXPECT_EQ(split.second, &second);
  for (SymTrack* half : {&first, &second}) {
    EXPECT_DOUBLE_EQ(half->point1.x, 150) << half->Name();
    EXPECT_DOUBLE_EQ(half->point1.z, 5) << half->Name();
    EXPECT_DOUBLE_EQ(half->point1.y, 1) << half->Name();
    EXPECT_TRUE(half->IsStraight()) << half->Name();
    EXPECT_DOUBLE_EQ(double(half->radius), 0);
    EXPECT_NEAR(half->Length(), SymPoint::Distance(half->point1, half->point2), 1e-9);
    EXPECT_TRUE(half->IsModified());
  }
  // The outer ends where they were, joined to their neighbours at one point.
  EXPECT_DOUBLE_EQ(first.point2.x, 100);
  EXPECT_DOUBLE_EQ(second.point2.x, 200);
  EXPECT_EQ(first.LinkByCode(1).track, T("a"));
  EXPECT_EQ(T("a")->LinkByCode(1).track, &first);
  EXPECT_EQ(T("a")->LinkByCode(1).code, 1);
  EXPECT_EQ(second.LinkByCode(1).track, T("c"));
  EXPECT_EQ(T("c")->LinkByCode(0).track, &second);
  EXPECT_EQ(first.LinkByCode(0).track, &second);
  EXPECT_EQ(second.LinkByCode(0).track, &first);
  EXPECT_EQ(SymPoint(first.point2), SymPoint(T("a")->point2));
  EXPECT_EQ(SymPoint(second.point2), SymPoint(T("c")->point1));
  // The group: the half inside from x 160 on, c and the tree; not a, nor the half outside.
  EXPECT_TRUE(Moved(&second));
  EXPECT_TRUE(Moved(T("c")));
  EXPECT_TRUE(Moved(First<SymItem>(symtype::Model)));
  EXPECT_FALSE(Moved(&first));
  EXPECT_FALSE(Moved(T("a")));
  EXPECT_TRUE(view.RegionValid);
  EXPECT_EQ(view.RegionParams[0], 0);
  EXPECT_EQ(view.SeparatedFileName, "scenery\\!test.scn");

  const std::vector<std::string> joins = PresetJoins(*scenery);
  EXPECT_EQ(joins.size(), 6u);
  std::string error;
  ASSERT_TRUE(SaveFileItems(*scenery, &error)) << error;
  const std::string saved = testing_support::ReadFile(dir / "scenery" / "test.scn");
  EXPECT_EQ(saved.find("nan"), std::string::npos);
  SymScenery again(nullptr, "scenery\\test.scn");
  SymScenery* shown = CurrentScenery;
  CurrentScenery = &again;
  again.Load(true);
  JoinAllTracks(TracksOf(*again.List(symtype::Track)), false, 0.01);
  EXPECT_EQ(PresetJoins(again), joins);
  again.Clear();
  CurrentScenery = shown;
}

// Which track is split: by name, only when its ends lie on the two sides of the line (and its
// bounds, unless the candidate has none); the first accepted candidate wins; a fixed value on the
// other axis; nothing split for a missing track, a switch, an end on the line. The region and the
// group are set in every case.
TEST_F(CutPresets, CrossingTrackCases) {
  using viewer::CutCrossing;
  using viewer::cutaxis::X;
  using viewer::cutaxis::Z;
  struct Case {
    const char* what;
    std::vector<CutCrossing> crossings;
    const char* split;  // the track split, or null
    double x, z;        // its start afterwards
  } cases[] = {
      {"missing", {{"nie_ma", X, 150, true, 150, 150, true, 0}}, nullptr, 0, 0},
      {"end on the line", {{"b", X, 100, true, 100, 100, true, 0}}, nullptr, 0, 0},
      {"line beyond the track", {{"b", X, 250, false, 0, 0, true, 0}}, nullptr, 0, 0},
      {"bounds not straddled", {{"b", X, 150, true, 90, 150, true, 0}}, nullptr, 0, 0},
      {"second name without bounds", {{"b", X, 150, true, 90, 150, true, 0}, {"c", X, 250, false, 0, 0, false, 7}},
       "c", 250, 7},
      {"fixed x on a z line", {{"b", Z, 2.5, true, 0, 10, false, 123}}, "b", 123, 2.5},
      {"switch", {{"zw", X, 420, false, 0, 0, true, 0}}, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadJoined(kCutLine +
               "node -1 0 zw track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n"
               "400 0 0 0\r\n0 0 0\r\n0 0 0\r\n440 0 0 0\r\n0\r\n400 0 0 0\r\n0 0 0\r\n0 0 0\r\n"
               "440 0 3 0\r\n0\r\nendtrack\r\n");
    viewer::CutPreset preset = CutOfB();
    preset.crossings = c.crossings;
    ASSERT_NE(T("b"), nullptr);
    ASSERT_NE(T("zw"), nullptr);
    const SymPoint b1 = T("b")->point1;
    const viewer::CutSplit split = viewer::ApplyCutPreset(view, *scenery, preset);
    if (c.split) {
      ASSERT_NE(split.track, nullptr);
      EXPECT_EQ(split.track->Name(), c.split);
      EXPECT_DOUBLE_EQ(split.track->point1.x, c.x);
      EXPECT_DOUBLE_EQ(split.track->point1.z, c.z);
      EXPECT_EQ(SymPoint(split.second->point1), SymPoint(split.track->point1));
    } else {
      EXPECT_EQ(split.track, nullptr);
      EXPECT_EQ(T("ba"), nullptr);
      EXPECT_EQ(SymPoint(T("b")->point1), b1);
      EXPECT_FALSE(T("b")->IsModified());
      EXPECT_EQ(T("b")->radius.Value(), 800);
    }
    // Region and group as always: b reaches x 200 inside the rectangle.
    EXPECT_TRUE(view.RegionValid);
    EXPECT_TRUE(Moved(T("c")));
    EXPECT_TRUE(Moved(c.split && std::string(c.split) == "b" ? T("ba") : T("b")));
    EXPECT_FALSE(Moved(T("a")));
    scenery->Clear();
    scenery.reset();
    CurrentScenery = nullptr;
    wd.reset();  // the next load enters the folder again
    view.RegionValid = false;
  }
}

// A second rectangle adds to the group; an empty prefix writes nothing; the separated name keeps the
// scenery's folders.
TEST_F(CutPresets, SecondRectangleAndSeparatedName) {
  LoadJoined(kCutLine);
  viewer::CutPreset preset = CutOfB();
  preset.rects = {{10, -50, -10, 50}, {320, -50, 260, 50}};
  preset.filePrefix = {};
  int adds = 0;
  viewer::ApplyCutPreset(view, *scenery, preset, [&] {
    ++adds;
    viewer::AddRegionToMovedSet(view, *scenery);
  });
  EXPECT_EQ(adds, 2);
  EXPECT_TRUE(Moved(T("a")));
  EXPECT_TRUE(Moved(T("c")));
  EXPECT_FALSE(Moved(T("b")));
  EXPECT_FALSE(Moved(T("ba")));
  EXPECT_EQ(view.RegionCorners[0].x, 320);
  EXPECT_EQ(view.SeparatedFileName, "");
  const struct {
    const char* file;
    const char* prefix;
    const char* name;
  } names[] = {{"scenery\\a.scn", "!", "scenery\\!a.scn"},
               {"a.scn", "!", "!a.scn"},
               {"scenery\\x\\y.scn", "cut_", "scenery\\x\\cut_y.scn"},
               {"scenery\\a.scn", "", ""}};
  for (const auto& n : names) EXPECT_EQ(viewer::SeparatedFileNameFor(n.file, n.prefix), n.name) << n.file;
}

// The table is replaced whole and filled in order; an arc takes its angle map from both neighbours
// and stays on; an arc whose box reaches beyond its radius, or that stands last, is reported off.
TEST(AreaPresets, TableReplacedAndArcsDerived) {
  using namespace viewer::areatype;
  std::vector<viewer::TransformArea> table(5);
  viewer::AreaPreset preset;
  preset.rows = {{Rigid, 0, 100, -50, 50, 0, 0, 0},
                 {Arc, 100, 200, -50, 50, 150, -1000, 1000},
                 {Rigid, 200, 300, -50, 50, 0, -1, 0.2}};
  preset.arcs = {1};
  viewer::AreaPresetOutcome out = viewer::ApplyAreaPreset(table, preset);
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(out.areas, 3);
  EXPECT_TRUE(out.arcsOff.empty());
  EXPECT_EQ(viewer::AreaPresetCaption(out), "");
  EXPECT_EQ(table[1].Type, Arc);
  // The end turned by 0.2 degrees takes that much off the arc's angle: each end's angle is taken
  // about the centre's image under the neighbour on that side.
  const double span = 2 * std::asin(50.0 / 1000);
  EXPECT_NEAR(table[1].ArcScale, (span - 0.2 * std::numbers::pi / 180) / span, 1e-9);
  EXPECT_EQ(table[2].Shift.dz, 1);

  preset.rows[1].r = 40;  // the box's ends 50 m from the centre
  preset.rows.push_back({Arc, 300, 400, -50, 50, 350, -1000, 1000});
  preset.arcs = {1, 3};
  out = viewer::ApplyAreaPreset(table, preset);
  EXPECT_EQ(out.arcsOff, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(table[1].Type, Off);
  EXPECT_NE(viewer::AreaPresetCaption(out), "");
  EXPECT_EQ(viewer::ApplyAreaPreset(table, viewer::AreaPreset{}).areas, 0);
  EXPECT_TRUE(table.empty());
}

// The shipped presets fit the sample's wycinek.scn: every arc bends, every box has an area, every
// crossing track is there and is split, and the view jump follows the view units' rule.
TEST_F(CutPresets, ShippedPresetsFitTheSampleScenery) {
  for (const viewer::AreaPreset& p : viewer::ShippedAreaPresets()) {
    SCOPED_TRACE(p.name);
    std::vector<viewer::TransformArea> table;
    EXPECT_TRUE(viewer::ApplyAreaPreset(table, p).arcsOff.empty());
    for (int32_t arc : p.arcs) EXPECT_EQ(table[size_t(arc)].Type, viewer::areatype::Arc);
    for (const viewer::AreaRow& r : p.rows) EXPECT_TRUE(r.x1 < r.x2 && r.z1 < r.z2);
    if (p.view) {
      view.UnitsPerMetre = 1024;
      viewer::CentreViewOn(view, *p.view);
      EXPECT_EQ(view.ViewCentreX, -int32_t(std::floor(p.view->x * 1024 + 0.5)));
      EXPECT_EQ(view.ViewCentreY, -int32_t(std::floor(p.view->z * 1024 + 0.5)));
    }
  }
  EXPECT_GE(viewer::ShippedAreaPresets().size(), 2u);
  const std::string sample = testing_support::ReadFile(testing_support::SourceDir() / "sample" / "scenery" /
                                                       "wycinek.scn");
  for (const viewer::CutPreset& p : viewer::ShippedCutPresets()) {
    SCOPED_TRACE(p.name);
    LoadJoined(sample);
    const viewer::CutSplit split = viewer::ApplyCutPreset(view, *scenery, p);
    ASSERT_NE(split.track, nullptr);
    EXPECT_TRUE(Moved(split.track) != Moved(split.second));
    scenery->Clear();
    scenery.reset();
    CurrentScenery = nullptr;
    wd.reset();  // the next load enters the folder again
  }
}

}  // namespace

// ---- the presets in the window ----
namespace {

class PresetWindowTest : public TerenWindowFixture<> {
 protected:
  TFTeren& Open() { return Show(); }
  SymTrack* Named(const char* name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::string Caption() const { return plat::Cp1250FromQString(window->windowTitle()); }
};

// The menu lists every area preset; the cut presets and "Przelicz auto." stand on "Komórki", the box
// in one row with "Przelicz obszary". Without "Przelicz auto." a preset only shows its areas; with
// it the scenery is mapped once a showing however often a preset is chosen.
TEST_F(PresetWindowTest, AreaPresetShowsAndMapsOnceAShowing) {
  Load(CutTrack("e", 400, 0, 0, 450, 0, 0));
  TFTeren& w = Open();
  ASSERT_NE(w.mmPoprawki, nullptr);
  EXPECT_EQ(w.mmPoprawki->menuAction()->objectName(), "mmPoprawki");
  ASSERT_EQ(w.AreaPresetItems.size(), viewer::ShippedAreaPresets().size());
  for (QAction* a : w.AreaPresetItems) EXPECT_TRUE(w.mmPoprawki->actions().contains(a));
  ASSERT_FALSE(w.CutPresetButtons.empty());
  for (QPushButton* b : w.CutPresetButtons) EXPECT_EQ(b->parentWidget(), w.TabSheet4);
  EXPECT_EQ(w.ChBoObszaryPrzelicz->parentWidget(), w.TabSheet4);
  bool together = false;
  for (QHBoxLayout* row : w.TabSheet4->findChildren<QHBoxLayout*>())
    together = together || (row->indexOf(w.Button13) >= 0 && row->indexOf(w.ChBoObszaryPrzelicz) >= 0);
  EXPECT_TRUE(together);
  EXPECT_FALSE(w.ChBoObszaryPrzelicz->isChecked());

  w.AreaPresetItems[0]->trigger();
  EXPECT_TRUE(w.ChBoAreas->isChecked());
  EXPECT_EQ(w.View.TransformAreas.size(), viewer::ShippedAreaPresets()[0].rows.size());
  EXPECT_EQ(Named("e")->point1.z.Value(), 0);
  EXPECT_FALSE(Named("e")->IsModified());
  EXPECT_TRUE(w.Button13->isEnabled());

  w.ChBoObszaryPrzelicz->click();
  w.AreaPresetItems[0]->trigger();
  EXPECT_EQ(Named("e")->point1.z.Value(), 2);
  EXPECT_EQ(Named("e")->point2.z.Value(), 2);
  EXPECT_FALSE(w.Button13->isEnabled());
  // Chosen again: shown, not mapped a second time.
  w.AreaPresetItems[0]->trigger();
  EXPECT_EQ(Named("e")->point1.z.Value(), 2);
  EXPECT_NE(Caption().find("wykonano"), std::string::npos);
  // Shown again, the recompute serves once more.
  w.hide();
  w.show();
  QApplication::processEvents();
  w.AreaPresetItems[0]->trigger();
  EXPECT_EQ(Named("e")->point1.z.Value(), 4);
  EXPECT_TRUE(asker.Questions().empty());
}

// The further button centres the view on its preset's point, then loads the preset, whose arc bends.
TEST_F(PresetWindowTest, ViewButtonCentresThenApplies) {
  Load(CutTrack("e", 400, 0, 0, 450, 0, 0));
  TFTeren& w = Open();
  ASSERT_FALSE(w.AreaPresetViewButtons.empty());
  size_t index = 0;
  while (!viewer::ShippedAreaPresets()[index].view) ++index;
  const viewer::AreaPreset& preset = viewer::ShippedAreaPresets()[index];
  w.AreaPresetViewButtons[0]->click();
  EXPECT_EQ(w.View.ViewCentreX, -int32_t(std::floor(preset.view->x * w.View.UnitsPerMetre + 0.5)));
  EXPECT_EQ(w.View.ViewCentreY, -int32_t(std::floor(preset.view->z * w.View.UnitsPerMetre + 0.5)));
  ASSERT_EQ(w.View.TransformAreas.size(), preset.rows.size());
  for (int32_t arc : preset.arcs) EXPECT_EQ(w.View.TransformAreas[size_t(arc)].Type, viewer::areatype::Arc);
  EXPECT_TRUE(w.ChBoAreas->isChecked());
}

// A cut preset clears the groups, splits the crossing track and selects it, marks the group and
// names the separated file; with "Przelicz auto." it also removes the rest, written to that file.
// Chosen again (the track now ends on the line) or without the track, it still marks the group.
TEST_F(PresetWindowTest, CutPresetMarksTheGroupAndWithAutoRemovesTheRest) {
  Load(testing_support::ReadFile(testing_support::SourceDir() / "sample" / "scenery" / "wycinek.scn"));
  JoinAllTracks(TracksOf(*scenery->List(symtype::Track)), false, 0.01);
  TFTeren& w = Open();
  Named("w1")->SetGroupMark(2);
  Named("w1")->flags |= symflag::Moved;
  w.EdSetAngle->setText("30");
  w.CutPresetButtons[0]->click();
  EXPECT_EQ(Named("w1")->GroupMark(), 0);
  EXPECT_FALSE(Named("w1")->flags & symflag::Moved);
  EXPECT_EQ(viewer::SelectedTrack, Named("w2"));
  EXPECT_EQ(Named("w2")->point1.x.Value(), 150);
  EXPECT_TRUE(Named("w2a")->flags & symflag::Moved);
  EXPECT_FALSE(Named("w2")->flags & symflag::Moved);
  EXPECT_EQ(w.View.RegionParams[0], 0);
  EXPECT_EQ(w.EdSetAngle->text(), "0");
  EXPECT_EQ(w.View.SeparatedFileName, "scenery\\!test.scn");
  EXPECT_FALSE(Named("w1")->IsConverted());

  w.ChBoObszaryPrzelicz->click();
  w.CutPresetButtons[0]->click();
  EXPECT_EQ(Named("w2aa"), nullptr);  // not split again
  EXPECT_TRUE(Named("w1")->IsConverted());
  EXPECT_TRUE(Named("w2")->IsConverted());
  EXPECT_FALSE(Named("w2a")->IsConverted());
  EXPECT_FALSE(Named("w3")->IsConverted());
  EXPECT_NE(Caption().find("Zapisano i usunięto obiektów: "_cp), std::string::npos);
  const std::string cut = testing_support::ReadFile(dir / "scenery" / "!test.scn");
  EXPECT_NE(cut.find("node -1 0 w1 "), std::string::npos);
  EXPECT_EQ(cut.find("node -1 0 w3 "), std::string::npos);
  EXPECT_TRUE(asker.Questions().empty());
}

TEST_F(PresetWindowTest, CutPresetWithoutItsTrackStillMarksTheGroup) {
  Load(CutTrack("x1", 100, 0, 0, 200, 0, 0) + CutTrack("x2", 200, 0, 0, 300, 0, 0));
  TFTeren& w = Open();
  w.CutPresetButtons[0]->click();
  EXPECT_NE(Caption().find("w2"), std::string::npos);
  EXPECT_TRUE(Named("x1")->flags & symflag::Moved);
  EXPECT_TRUE(Named("x2")->flags & symflag::Moved);
  EXPECT_FALSE(Named("x1")->IsModified());
  EXPECT_TRUE(w.View.RegionValid);
}

}  // namespace

namespace {

struct NoteAsker : plat::Asker {
  std::vector<std::string> texts;
  plat::AskAnswer Ask(std::string_view text, std::string_view, plat::AskButtons, plat::AskIcon) override {
    texts.emplace_back(text);
    return plat::AskAnswer::Ok;
  }
};

}  // namespace

// "Połącz tory" on tab "Napraw" hands its tolerance, read as metres, to the launcher's join through
// the face registry (no launcher window needed); a text that is no tolerance joins nothing and says
// why. Either way the field goes back to its default.
TEST_F(CloneSync, JoinButtonHandsItsToleranceToTheLaunchersJoin) {
  Load(Track("a", 0, 0, 25, 0));
  std::vector<double> joins;
  Faces().joinTracks = [&](double tolerance) { joins.push_back(tolerance); };
  NoteAsker asker;
  plat::AskerScope scope(&asker);
  auto window = std::make_unique<TFTeren>();
  window->BuSPT1->setEnabled(true);
  const struct {
    const char* text;
    bool joins;
    double metres;
  } rows[] = {{"7", true, 0.007}, {" 2,5 ", true, 0.0025}, {"0", true, 0}, {"abc", false, 0}, {"-1", false, 0},
              {"10001", false, 0}};
  for (const auto& row : rows) {
    joins.clear();
    asker.texts.clear();
    window->EdiDebugTol->setText(row.text);
    window->BuSPT1Click();
    EXPECT_EQ(window->EdiDebugTol->text(), "1.5") << row.text;
    if (row.joins) {
      ASSERT_EQ(joins.size(), 1u) << row.text;
      EXPECT_DOUBLE_EQ(joins[0], row.metres) << row.text;
      EXPECT_TRUE(asker.texts.empty()) << row.text;
    } else {
      EXPECT_TRUE(joins.empty()) << row.text;
      ASSERT_EQ(asker.texts.size(), 1u) << row.text;
      EXPECT_NE(asker.texts[0].find("Tolerancja [mm]"), std::string::npos) << asker.texts[0];
    }
  }
  // Without a launcher the button does nothing.
  Faces().joinTracks = nullptr;
  window->EdiDebugTol->setText("7");
  window->BuSPT1Click();
  EXPECT_EQ(window->EdiDebugTol->text(), "7");
  window.reset();
}
