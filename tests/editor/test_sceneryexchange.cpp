// Points between the store and the text scenery both ways (heights of normal tracks 0.18 m up, far
// and damaged points refused), and the store's tracks compared with the text's by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "editor/Sceneryexchange.h"
#include "scenery/Symclass.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::P;

TEST(SceneryExchange, PointsGoBothWaysAndFarOrDamagedOnesAreRefused) {
  store::StorePoint p{};
  ASSERT_TRUE(editor::SceneToStore(0, 1.0, 0, {}, 0.18, p));
  EXPECT_EQ(p.z.Get(), 9667);
  ASSERT_TRUE(editor::SceneToStore(0, 1.0, 0, {}, 0, p));
  EXPECT_EQ(p.z.Get(), 8192);
  const editor::SceneOffsets off{1234.5, -678.25};
  ASSERT_TRUE(editor::SceneToStore(1000.125, 3.5, -200.75, off, 0, p));
  EXPECT_EQ(p.x.Get(), std::lround((1000.125 - 1234.5) * -8192));
  EXPECT_EQ(p.y.Get(), std::lround((-200.75 + 678.25) * 8192));
  double x = 0, y = 0, z = 0;
  editor::StoreToScene(p, off, x, y, z);
  EXPECT_DOUBLE_EQ(x, 1000.125);
  EXPECT_DOUBLE_EQ(y, 3.5);
  EXPECT_DOUBLE_EQ(z, -200.75);

  const store::StorePoint untouched = store::MakePoint(1, 2, 3);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 262144.5, -262145.0}) {
    p = untouched;
    EXPECT_FALSE(editor::SceneToStore(bad, 0, 0, {}, 0, p)) << bad;
    EXPECT_FALSE(editor::SceneToStore(0, bad, 0, {}, 0, p)) << bad;
    EXPECT_FALSE(editor::SceneToStore(0, 0, bad, {}, 0, p)) << bad;
    EXPECT_EQ(p.x.Get(), 1);
  }
}

TEST(SceneryExchange, TracksWithoutCounterpartAndInconsistentTopologyAreMarked) {
  InstallStatementParser();
  testing_support::ScratchDir dir;
  auto track = [](const char* name, int x) {
    return std::string("node -1 0 ") + name + " track normal 0 1.435 0.25 20 25 1 flat novis\r\n" +
           std::to_string(x) + " 0 0 0 0 0 0 0 0 0 " + std::to_string(x + 10) + " 0 0 0 0 endtrack\r\n";
  };
  testing_support::WriteFile(dir / "scenery" / "por.scn", track("A", 0) + track("B", 10));
  testing_support::WorkingDir wd(dir.path());
  SymScenery scenery(nullptr, "scenery\\por.scn");
  CurrentScenery = &scenery;
  ASSERT_TRUE(scenery.Load(true));

  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* a = b.Straight(P(0, 0), P(10, 0));
  store::SetCurveText(a, "a");  // names compare without case, as the text's index does
  VsfRecord* c = b.Straight(P(10, 0), P(20, 0));
  store::SetCurveText(c, "C");
  VsfRecord* nameless = b.Straight(P(20, 0), P(30, 0));
  store::SetCurveText(nameless, "none");
  VsfRecord* after = b.Straight(P(30, 0), P(40, 0));
  store::SetCurveText(after, "B");
  b.Join(a, 1, c, 0);
  b.Join(c, 1, nameless, 0);
  b.Join(nameless, 1, after, 0);

  EXPECT_EQ(editor::MarkTracksWithoutCounterpart(scenery), 1);
  EXPECT_EQ(store::RecordMark(a), 0);
  EXPECT_EQ(store::RecordMark(c), 2);
  EXPECT_EQ(store::RecordMark(nameless), 1);
  EXPECT_EQ(store::RecordMark(after), 0);

  for (VsfRecord* r : {a, c, nameless, after}) store::SetRecordMark(r, 5);
  editor::MarkInconsistentTopology(scenery);
  EXPECT_EQ(store::RecordMark(a), 5);         // no neighbour at end 1
  EXPECT_EQ(store::RecordMark(c), 0);         // after "a", which the text has
  EXPECT_EQ(store::RecordMark(nameless), 2);  // after "C", which it has not
  EXPECT_EQ(store::RecordMark(after), 5);     // after a nameless one: kept
  CurrentScenery = nullptr;
}
