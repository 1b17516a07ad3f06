// Points between the store and the text scenery both ways (heights of normal tracks 0.18 m up, far
// and damaged points refused), and the store's tracks compared with the text's by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "editor/Sceneryexchange.h"
#include "scenery/Symclass.h"
#include "scenery/Symparser.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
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

namespace {

// A straight text track of kind `kind` from (x1, y, 0) to (x2, y, 0).
std::string TextTrack(const std::string& name, const char* kind, double x1, double x2, double y = 1.0) {
  const std::string ys = std::to_string(y);
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat novis\r\n" + std::to_string(x1) +
         " " + ys + " 0 0 0 0 0 0 0 0 " + std::to_string(x2) + " " + ys + " 0 0 0 endtrack\r\n";
}

// A switch: main branch (x, 1, 0) to (x - 20, 1, 0), the branch curving to z = 2.
std::string TextSwitch(const std::string& name, double x) {
  auto n = [](double v) { return std::to_string(v); };
  return "node -1 0 " + name + " track switch 0 1.435 0.25 20 25 1 flat novis\r\n" + n(x) + " 1 0 0 0 0 0 0 0 0 " +
         n(x - 20) + " 1 0 0 0 " + n(x) + " 1 0 0 -7 0 0 7 0 -0.5 " + n(x - 20) + " 1 2 0 300 endtrack\r\n";
}

// Scenery text and a store matching it by name, both loaded and current while it lives.
struct ExchangeFixture {
  testing_support::ScratchDir dir;
  std::unique_ptr<testing_support::WorkingDir> wd;
  std::unique_ptr<SymScenery> scenery;
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b{s};

  explicit ExchangeFixture(const std::string& text) {
    InstallStatementParser();
    testing_support::WriteFile(dir / "scenery" / "wym.scn", text);
    wd = std::make_unique<testing_support::WorkingDir>(dir.path());
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\wym.scn");
    CurrentScenery = scenery.get();
    EXPECT_TRUE(scenery->Load(true));
    store::CurrentStore = &s;
  }
  ~ExchangeFixture() { CurrentScenery = nullptr; }
  SymTrack* T(const char* name) { return editor::TextTrackNamed(*scenery, name); }
  VsfRecord* Named(VsfRecord* r, const char* name) {
    store::SetCurveText(r, name);
    return r;
  }
};

}  // namespace

TEST(SceneryExchange, FetchByNameTakesTheTextGeometryOrRefusesWhole) {
  ExchangeFixture f(TextTrack("A", "normal", 0, -10) + TextTrack("R", "road", 0, -10) +
                    TextTrack("F", "normal", 0, 1e6) + TextSwitch("KO_5a", 100));
  VsfRecord* a = f.Named(f.b.Straight(P(5, 5), P(15, 5)), "A");
  VsfRecord* r = f.Named(f.b.Straight(P(5, 5), P(15, 5), 0x5001), "R");
  VsfRecord* far = f.Named(f.b.Straight(P(5, 5), P(15, 5)), "F");
  VsfRecord* sw = f.Named(f.b.Turnout(1, P(0, 40), 0, true), "KO_5a");
  VsfRecord* lost = f.Named(f.b.Straight(P(5, 5), P(15, 5)), "nic");
  ASSERT_TRUE(f.T("A") && f.T("R") && f.T("KO_5a"));

  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, a, {}), editor::Exchange::Done);
  EXPECT_EQ(a->End1().z.Get(), 9667);  // 1.18 m: normal tracks stand 0.18 m higher in the store
  EXPECT_EQ(a->End2().x.Get(), 10 * 8192);  // x west in the text
  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, r, {}), editor::Exchange::Done);
  EXPECT_EQ(r->End1().z.Get(), 8192);

  const std::string before = testing_support::Bytes(f.s);
  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, far, {}), editor::Exchange::Refused);
  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, lost, {}), editor::Exchange::Nothing);
  EXPECT_EQ(testing_support::Bytes(f.s), before);

  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, sw, {}), editor::Exchange::Done);
  VsfRecord* second = store::SecondSlot(sw);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(sw->End1().x.Get(), -100 * 8192);
  EXPECT_EQ(second->End2().y.Get(), 2 * 8192);
  EXPECT_EQ(second->End2().z.Get(), 9667);
  EXPECT_EQ(second->Control1().x.Get(), -(100 - 7) * 8192);
}

TEST(SceneryExchange, SendMovesTheTextTrackWithChainageRollsAndTurnoutHalves) {
  ExchangeFixture f(TextTrack("A", "normal", 0, -10) + TextSwitch("KO_5a", 100) + TextSwitch("KO_5b", 200) +
                    TextTrack("none", "normal", 300, 290));
  VsfRecord* a = f.Named(f.b.Straight(P(-3, 4, 1.18), P(-3, 24, 1.18)), "A");
  a->value = 12345678;
  a->nameLink = store::kSlotBytes;  // chainage goes only with a name link
  a->end1Byte = 15;
  VsfRecord* swA = f.Named(f.b.Turnout(1, P(0, 40, 0.18), 0, true), "KO_5a");
  VsfRecord* swB = f.Named(f.b.Turnout(1, P(0, 80, 0.18), 0, true), "KO_5b");
  VsfRecord* nameless = f.Named(f.b.Straight(P(50, 0, 0.18), P(60, 0, 0.18)), "none");
  store::SetRecordMark(a, 2);

  editor::SendOptions exact, rounded;
  rounded.roundChainage = true;
  ASSERT_EQ(editor::SendTrack(*f.scenery, a, nullptr, exact), editor::Exchange::Done);
  SymTrack* t = f.T("A");
  EXPECT_NEAR(t->Point(1).Point().x, 3, 1e-4);
  EXPECT_NEAR(t->Point(2).Point().z, 24, 1e-4);
  EXPECT_NEAR(t->Point(1).Point().y, 1.0, 1e-3);
  EXPECT_DOUBLE_EQ(t->chainage.Value(), 12345.678);
  EXPECT_DOUBLE_EQ(t->Cant(1), 1.5);
  EXPECT_EQ(store::RecordMark(a), 0);
  editor::SendTrack(*f.scenery, a, nullptr, rounded);
  EXPECT_DOUBLE_EQ(t->chainage.Value(), 12346);
  EXPECT_TRUE(t->IsModified());

  // ..a: the first slot is the main geometry; ..b: the second slot is, the first the branch.
  ASSERT_EQ(editor::SendTrack(*f.scenery, swA, nullptr, exact), editor::Exchange::Done);
  ASSERT_EQ(editor::SendTrack(*f.scenery, swB, nullptr, exact), editor::Exchange::Done);
  double x = 0, y = 0, z = 0;
  editor::StoreToScene(swA->End2(), {}, x, y, z);
  EXPECT_NEAR(f.T("KO_5a")->Point(2).Point().x, x, 1e-3);
  editor::StoreToScene(store::SecondSlot(swB)->End2(), {}, x, y, z);
  EXPECT_NEAR(f.T("KO_5b")->Point(2).Point().x, x, 1e-3);
  EXPECT_NEAR(f.T("KO_5b")->Point(2).Point().z, z, 1e-3);
  editor::StoreToScene(swB->End2(), {}, x, y, z);
  EXPECT_NEAR(f.T("KO_5b")->Point(4).Point().z, z, 1e-3);

  // A nameless record goes to the viewer's pick, or nowhere; it is marked done either way.
  SymList* tracks = f.scenery->List(symtype::Track);
  SymTrack* picked = static_cast<SymTrack*>(tracks->ObjectAt(tracks->IndexOf("none")));
  store::SetRecordMark(nameless, 2);
  EXPECT_EQ(editor::SendTrack(*f.scenery, nameless, nullptr, exact), editor::Exchange::Done);
  EXPECT_EQ(store::RecordMark(nameless), 0);
  EXPECT_NEAR(picked->Point(1).Point().x, 300, 1e-4);
  editor::SendTrack(*f.scenery, nameless, picked, exact);
  EXPECT_NEAR(picked->Point(1).Point().x, -50, 1e-4);
}

TEST(SceneryExchange, GroupSendTakesTheMarkedTracksWithCounterpartsOnly) {
  ExchangeFixture f(TextTrack("A", "normal", 0, -10) + TextTrack("B", "normal", -10, -20));
  VsfRecord* a = f.Named(f.b.Straight(P(0, 5, 0.18), P(10, 5, 0.18)), "A");
  VsfRecord* b = f.Named(f.b.Straight(P(10, 5, 0.18), P(20, 5, 0.18)), "B");
  VsfRecord* c = f.Named(f.b.Straight(P(20, 5, 0.18), P(30, 5, 0.18)), "C");
  a->value = 5000;
  store::SetRecordMark(a, 2);
  store::SetRecordMark(b, 0);
  store::SetRecordMark(c, 2);
  EXPECT_EQ(editor::SendGroup(*f.scenery), 1);
  EXPECT_NEAR(f.T("A")->Point(1).Point().z, 5, 1e-4);
  EXPECT_NEAR(f.T("B")->Point(1).Point().z, 0, 1e-4);  // not in the group
  EXPECT_EQ(f.T("A")->chainage.Value(), 0);            // the group send leaves chainage alone
  EXPECT_EQ(store::RecordMark(a), 0);
  EXPECT_EQ(store::RecordMark(c), 2);
}

TEST(SceneryExchange, NamesComeFromTheTextNeighbourAndGoToANamelessPick) {
  const std::string longName(200, 'x');
  ExchangeFixture f(TextTrack("A", "normal", 0, -10) + TextTrack("B", "normal", -10, -20) +
                    TextTrack("P", "normal", 100, 90) + TextTrack(longName, "normal", 90, 80) +
                    TextTrack("none", "normal", 300, 290));
  VsfRecord* a = f.Named(f.b.Straight(P(0, 0), P(10, 0)), "A");
  VsfRecord* s = f.Named(f.b.Straight(P(10, 0), P(20, 0)), "none");
  f.b.Join(a, 1, s, 0);
  f.T("A")->SetLink(1, SymTrack::Link(f.T("B"), 0));
  f.T("P")->SetLink(1, SymTrack::Link(f.T(longName.c_str()), 0));
  ASSERT_TRUE(editor::NameFromNeighbours(*f.scenery, s));
  EXPECT_EQ(store::GetObjectName(s), "B");
  EXPECT_FALSE(editor::NameFromNeighbours(*f.scenery, s));  // B has a counterpart now

  // A name the record cannot hold is not cut short; a looped neighbour ends at once.
  VsfRecord* p = f.Named(f.b.Straight(P(-100, 0), P(-90, 0)), "P");
  VsfRecord* q = f.Named(f.b.Straight(P(-90, 0), P(-80, 0)), "none");
  f.b.Join(p, 1, q, 0);
  const bool named = editor::NameFromNeighbours(*f.scenery, q);
  EXPECT_EQ(store::GetObjectName(q), named ? longName : "none");
  VsfRecord* loop = f.Named(f.b.Straight(P(-200, 0), P(-190, 0)), "none");
  f.b.Join(loop, 0, loop, 1);
  EXPECT_FALSE(editor::NameFromNeighbours(*f.scenery, loop));

  SymList* tracks = f.scenery->List(symtype::Track);
  SymTrack* picked = static_cast<SymTrack*>(tracks->ObjectAt(tracks->IndexOf("none")));
  EXPECT_FALSE(editor::SendName(s, nullptr));
  VsfRecord* nameless = f.Named(f.b.Straight(P(0, 9), P(5, 9)), "none");
  EXPECT_FALSE(editor::SendName(nameless, picked));
  VsfRecord* d = f.Named(f.b.Straight(P(0, 9), P(5, 9)), "D");
  ASSERT_TRUE(editor::SendName(d, picked));
  EXPECT_EQ(picked->Name(), "D");
  EXPECT_EQ(f.T("D"), picked);
  EXPECT_FALSE(editor::SendName(d, picked));  // only a nameless pick is named
}
