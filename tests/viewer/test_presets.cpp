// Clone synchronisation: "Synchr." and "Syn. OI" over a cloned group and its partners.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include <string>

#include "ViewerTestSupport.h"
#include "platform/Numbers.h"
#include "scenery/Symtrack.h"
#include "viewer/Fteren.h"
#include "viewer/Presets.h"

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
