// Points between the store and the text scenery both ways (heights of normal tracks 0.18 m up, far
// and damaged points refused), and the store's tracks compared with the text's by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "editor/Sceneryexchange.h"
#include "scenery/Symclass.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::P;

// The store counts lengths in 1/8192 m and turns the axes: text x becomes store x with its sign
// flipped, text z becomes store y, and text y, the height, becomes store z.
TEST(SceneryExchange, PointsGoBothWaysAndFarOrDamagedOnesAreRefused) {
  store::StorePoint p{};
  ASSERT_TRUE(editor::SceneToStore(0, 1.0, 0, {}, 0.18, p));
  // 1.0 m raised by 0.18 is 1.18 m, and 1.18 * 8192 = 9666.56 rounds to 9667. Without the raise
  // the same point gives exactly 8192.
  EXPECT_EQ(p.z.Get(), 9667);
  ASSERT_TRUE(editor::SceneToStore(0, 1.0, 0, {}, 0, p));
  EXPECT_EQ(p.z.Get(), 8192);
  const editor::SceneOffsets off{1234.5, -678.25};
  ASSERT_TRUE(editor::SceneToStore(1000.125, 3.5, -200.75, off, 0, p));
  // The offset is taken off on the way into the store: 1000.125 - 1234.5 = -234.375 m, times -8192
  // = 1920000 units. This and the other two coordinates come to whole units, so the way back,
  // which adds the offset again, can be compared exactly rather than with a tolerance.
  EXPECT_EQ(p.x.Get(), std::lround((1000.125 - 1234.5) * -8192));
  EXPECT_EQ(p.y.Get(), std::lround((-200.75 + 678.25) * 8192));
  double x = 0, y = 0, z = 0;
  editor::StoreToScene(p, off, x, y, z);
  EXPECT_DOUBLE_EQ(x, 1000.125);
  EXPECT_DOUBLE_EQ(y, 3.5);
  EXPECT_DOUBLE_EQ(z, -200.75);

  const store::StorePoint untouched = store::MakePoint(1, 2, 3);
  // A signed 32-bit count of 1/8192 m ends at 2^31 / 8192 = 262144 m, so 262144.5 and -262145 lie
  // just past its two ends. NaN and the huge values must be caught before a conversion to an
  // integer, which is undefined for them in C++.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 262144.5, -262145.0}) {
    // The output is set afresh for each bad value and each axis is tried in turn; a refusal on the
    // second or third axis must not leave the first one already written to x.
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
  // Text tracks of 10 m along x, laid end to end by the start given: "A" runs from 0 to 10 and "B"
  // from 10 to 20. The nine zeros after x are height, z, roll and the two control vectors.
  auto track = [](const char* name, int x) {
    return std::string("node -1 0 ") + name + " track normal 0 1.435 0.25 20 25 1 flat novis\r\n" +
           std::to_string(x) + " 0 0 0 0 0 0 0 0 0 " + std::to_string(x + 10) + " 0 0 0 0 endtrack\r\n";
  };
  testing_support::WriteFile(dir / "scenery" / "por.scn", track("A", 0) + track("B", 10));
  testing_support::WorkingDir wd(dir.path());
  // The path is relative, so the working directory has to be the scratch one before the scenery is
  // loaded.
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
  // Ends are counted from 0 here: end 2 of one record meets end 1 of the next, giving the chain a,
  // C, nameless, B. The topology check below depends on this direction, as it judges a record by
  // what stands at its end 1.
  b.Join(a, 1, c, 0);
  b.Join(c, 1, nameless, 0);
  b.Join(nameless, 1, after, 0);

  // The marks tell three cases apart: 0 for a name the text has, 2 for a name it lacks, 1 for a
  // nameless record. Two records end with a mark other than 0 but the result is 1, so it must not
  // be read as the number of marked records.
  EXPECT_EQ(editor::MarkTracksWithoutCounterpart(scenery), 1);
  EXPECT_EQ(store::RecordMark(a), 0);
  EXPECT_EQ(store::RecordMark(c), 2);
  EXPECT_EQ(store::RecordMark(nameless), 1);
  EXPECT_EQ(store::RecordMark(after), 0);

  // 5 is a value none of the expected verdicts uses, so a 5 found afterwards shows that the check
  // left that record's mark alone.
  for (VsfRecord* r : {a, c, nameless, after}) store::SetRecordMark(r, 5);
  editor::MarkInconsistentTopology(scenery);
  EXPECT_EQ(store::RecordMark(a), 5);         // no neighbour at end 1
  EXPECT_EQ(store::RecordMark(c), 0);         // after "a", which the text has
  EXPECT_EQ(store::RecordMark(nameless), 2);  // after "C", which it has not
  EXPECT_EQ(store::RecordMark(after), 5);     // after a nameless one: kept
  // The global points at a local scenery, so it is cleared before that object goes out of scope.
  CurrentScenery = nullptr;
}

namespace {

// A straight text track of kind `kind` from (x1, y, 0) to (x2, y, 0).
std::string TextTrack(const std::string& name, const char* kind, double x1, double x2, double y = 1.0) {
  // The height is written at both ends. The eight zeros behind it are z, roll and two control
  // vectors, and the last three are z, roll and radius; zero control vectors and radius make the
  // track straight.
  const std::string ys = std::to_string(y);
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat novis\r\n" + std::to_string(x1) +
         " " + ys + " 0 0 0 0 0 0 0 0 " + std::to_string(x2) + " " + ys + " 0 0 0 endtrack\r\n";
}

// A switch: main branch (x, 1, 0) to (x - 20, 1, 0), the branch curving to z = 2.
std::string TextSwitch(const std::string& name, double x) {
  auto n = [](double v) { return std::to_string(v); };
  // Two tracks follow each other in one entry: points 1 and 2 are the main branch, points 3 and 4
  // the diverging one. The control vectors (-7, 0, 0) and (7, 0, -0.5) are relative to their own
  // ends, unlike the store's control points.
  return "node -1 0 " + name + " track switch 0 1.435 0.25 20 25 1 flat novis\r\n" + n(x) + " 1 0 0 0 0 0 0 0 0 " +
         n(x - 20) + " 1 0 0 0 " + n(x) + " 1 0 0 -7 0 0 7 0 -0.5 " + n(x - 20) + " 1 2 0 300 endtrack\r\n";
}

// Scenery text and a store matching it by name, both loaded and current while it lives.
struct ExchangeFixture {
  // Members are destroyed in reverse order, so the scenery and the working directory go before the
  // scratch directory they depend on, and the store goes before the scope that keeps the current
  // one.
  testing_support::ScratchDir dir;
  // Held by pointer, as the scenery below, because neither can be made until the constructor body
  // has written the text file.
  std::unique_ptr<testing_support::WorkingDir> wd;
  std::unique_ptr<SymScenery> scenery;
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b{s};

  // The order matters: the parser is installed and the file written first, then the directory is
  // entered, and the scenery becomes the current one before it loads.
  explicit ExchangeFixture(const std::string& text) {
    InstallStatementParser();
    testing_support::WriteFile(dir / "scenery" / "wym.scn", text);
    wd = std::make_unique<testing_support::WorkingDir>(dir.path());
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\wym.scn");
    CurrentScenery = scenery.get();
    EXPECT_TRUE(scenery->Load(true));
    store::CurrentStore = &s;
  }
  // A destructor body runs before the members are destroyed, so the global is cleared while the
  // scenery still exists, also when a failed ASSERT leaves the test early.
  ~ExchangeFixture() { CurrentScenery = nullptr; }
  SymTrack* T(const char* name) { return editor::TextTrackNamed(*scenery, name); }
  // Hands the record back so that building and naming it fit in one expression.
  VsfRecord* Named(VsfRecord* r, const char* name) {
    store::SetCurveText(r, name);
    return r;
  }
};

}  // namespace

TEST(SceneryExchange, FetchByNameTakesTheTextGeometryOrRefusesWhole) {
  // "F" starts at 0, which fits the store, and ends at 1000 km, which does not. A fetch that wrote
  // point by point would leave its first end changed.
  ExchangeFixture f(TextTrack("A", "normal", 0, -10) + TextTrack("R", "road", 0, -10) +
                    TextTrack("F", "normal", 0, 1e6) + TextSwitch("KO_5a", 100));
  // The records start away from their text tracks, so a fetch that did nothing could not pass for
  // one that worked.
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
  // A road gets no raise: 1.0 m in the text stays 8192 units.
  EXPECT_EQ(r->End1().z.Get(), 8192);

  // One image serves both calls below: a refused fetch and one that finds no track of that name
  // must each leave the whole store as it was, not just the record asked about.
  const std::string before = testing_support::Bytes(f.s);
  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, far, {}), editor::Exchange::Refused);
  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, lost, {}), editor::Exchange::Nothing);
  EXPECT_EQ(testing_support::Bytes(f.s), before);

  EXPECT_EQ(editor::FetchTrackByName(*f.scenery, sw, {}), editor::Exchange::Done);
  // For a name ending in "a" the main branch goes to the first slot and the diverging one to the
  // second. The turnout is raised by 0.18 m like a normal track, hence 9667 for a height of 1 m.
  VsfRecord* second = store::SecondSlot(sw);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(sw->End1().x.Get(), -100 * 8192);
  EXPECT_EQ(second->End2().y.Get(), 2 * 8192);
  EXPECT_EQ(second->End2().z.Get(), 9667);
  // The text's control vector is added to its end before the conversion: 100 - 7 = 93 m, so the
  // store holds the absolute point at -93 * 8192.
  EXPECT_EQ(second->Control1().x.Get(), -(100 - 7) * 8192);
}

TEST(SceneryExchange, SendMovesTheTextTrackWithChainageRollsAndTurnoutHalves) {
  ExchangeFixture f(TextTrack("A", "normal", 0, -10) + TextSwitch("KO_5a", 100) + TextSwitch("KO_5b", 200) +
                    TextTrack("none", "normal", 300, 290));
  // The store height of 1.18 m must come out as 1.0 in the text, since a send takes off the 0.18 m
  // that a fetch adds.
  VsfRecord* a = f.Named(f.b.Straight(P(-3, 4, 1.18), P(-3, 24, 1.18)), "A");
  // The chainage is held in thousandths of a metre: 12345678 stands for 12345.678, and rounding
  // gives 12346.
  a->value = 12345678;
  a->nameLink = store::kSlotBytes;  // chainage goes only with a name link
  // The roll is held in tenths, so 15 becomes a cant of 1.5 in the text.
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
  // A completed send clears the mark, which takes the record out of the group that is still to be
  // sent.
  EXPECT_EQ(store::RecordMark(a), 0);
  // The same record is sent again with the other option, so the whole number must replace the
  // exact chainage already in the text.
  editor::SendTrack(*f.scenery, a, nullptr, rounded);
  EXPECT_DOUBLE_EQ(t->chainage.Value(), 12346);
  EXPECT_TRUE(t->IsModified());

  // ..a: the first slot is the main geometry; ..b: the second slot is, the first the branch.
  ASSERT_EQ(editor::SendTrack(*f.scenery, swA, nullptr, exact), editor::Exchange::Done);
  ASSERT_EQ(editor::SendTrack(*f.scenery, swB, nullptr, exact), editor::Exchange::Done);
  // The expected places come from converting the store's own ends, so the checks below test which
  // slot went to which pair of text points, not the conversion itself.
  double x = 0, y = 0, z = 0;
  editor::StoreToScene(swA->End2(), {}, x, y, z);
  EXPECT_NEAR(f.T("KO_5a")->Point(2).Point().x, x, 1e-3);
  editor::StoreToScene(store::SecondSlot(swB)->End2(), {}, x, y, z);
  EXPECT_NEAR(f.T("KO_5b")->Point(2).Point().x, x, 1e-3);
  EXPECT_NEAR(f.T("KO_5b")->Point(2).Point().z, z, 1e-3);
  // For "KO_5b" the first slot's far end must arrive at point 4, the end of the text's diverging
  // branch.
  editor::StoreToScene(swB->End2(), {}, x, y, z);
  EXPECT_NEAR(f.T("KO_5b")->Point(4).Point().z, z, 1e-3);

  // A nameless record goes to the viewer's pick, or nowhere; it is marked done either way.
  SymList* tracks = f.scenery->List(symtype::Track);
  SymTrack* picked = static_cast<SymTrack*>(tracks->ObjectAt(tracks->IndexOf("none")));
  store::SetRecordMark(nameless, 2);
  EXPECT_EQ(editor::SendTrack(*f.scenery, nameless, nullptr, exact), editor::Exchange::Done);
  EXPECT_EQ(store::RecordMark(nameless), 0);
  // With no pick, the text track that also bears the name "none" must stay at 300: "none" stands
  // for having no name and is not looked up as one.
  EXPECT_NEAR(picked->Point(1).Point().x, 300, 1e-4);
  editor::SendTrack(*f.scenery, nameless, picked, exact);
  EXPECT_NEAR(picked->Point(1).Point().x, -50, 1e-4);
}

// Three cases side by side: "A" is marked and in the text, "B" is in the text but not marked, "C"
// is marked but not in the text. Only the first is sent, so the result is 1.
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
  // The text track lay at z = 0 and the record at y = 5, so 5 shows that the geometry was sent.
  EXPECT_NEAR(f.T("A")->Point(1).Point().z, 5, 1e-4);
  EXPECT_NEAR(f.T("B")->Point(1).Point().z, 0, 1e-4);  // not in the group
  EXPECT_EQ(f.T("A")->chainage.Value(), 0);            // the group send leaves chainage alone
  EXPECT_EQ(store::RecordMark(a), 0);
  // A record that could not be sent keeps its mark, so it still shows as waiting.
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
  // The name is found by going round through the text: the nameless record hangs on end 2 of "A",
  // the text track "A" leads from its point 2 to "B", so the record is "B".
  f.T("A")->SetLink(1, SymTrack::Link(f.T("B"), 0));
  f.T("P")->SetLink(1, SymTrack::Link(f.T(longName.c_str()), 0));
  ASSERT_TRUE(editor::NameFromNeighbours(*f.scenery, s));
  EXPECT_EQ(store::GetObjectName(s), "B");
  // A second call must not give the same name again once a record in the store bears it.
  EXPECT_FALSE(editor::NameFromNeighbours(*f.scenery, s));  // B has a counterpart now

  // A name the record cannot hold is not cut short; a looped neighbour ends at once.
  VsfRecord* p = f.Named(f.b.Straight(P(-100, 0), P(-90, 0)), "P");
  VsfRecord* q = f.Named(f.b.Straight(P(-90, 0), P(-80, 0)), "none");
  f.b.Join(p, 1, q, 0);
  // Whether 200 characters fit is left open. Either outcome passes as long as the result and the
  // record agree: the whole name with true, the old one with false.
  const bool named = editor::NameFromNeighbours(*f.scenery, q);
  EXPECT_EQ(store::GetObjectName(q), named ? longName : "none");
  VsfRecord* loop = f.Named(f.b.Straight(P(-200, 0), P(-190, 0)), "none");
  // The record's end 1 is joined to its own end 2, so a walk along the neighbours comes straight
  // back to where it started.
  f.b.Join(loop, 0, loop, 1);
  EXPECT_FALSE(editor::NameFromNeighbours(*f.scenery, loop));

  SymList* tracks = f.scenery->List(symtype::Track);
  SymTrack* picked = static_cast<SymTrack*>(tracks->ObjectAt(tracks->IndexOf("none")));
  EXPECT_FALSE(editor::SendName(s, nullptr));
  VsfRecord* nameless = f.Named(f.b.Straight(P(0, 9), P(5, 9)), "none");
  // A record without a name has none to give, even to a valid pick.
  EXPECT_FALSE(editor::SendName(nameless, picked));
  VsfRecord* d = f.Named(f.b.Straight(P(0, 9), P(5, 9)), "D");
  ASSERT_TRUE(editor::SendName(d, picked));
  EXPECT_EQ(picked->Name(), "D");
  // Looking the track up by its new name shows that the list's index follows the renaming and not
  // just the track's own field.
  EXPECT_EQ(f.T("D"), picked);
  EXPECT_FALSE(editor::SendName(d, picked));  // only a nameless pick is named
}

namespace {

// A signal include of sygnaly/SS1.inc named `name` at (x, 0, z), heading 90.
std::string SignalInclude(const std::string& name, double x, double z) {
  return "include sygnaly/SS1.inc " + name + " " + std::to_string(x) + " 0 " + std::to_string(z) +
         " 90 end\r\n";
}

// A triangle entry named `name` with the given vertices (x y z each; normal up, texture 0 0).
std::string TextTriangles(const std::string& name, const std::vector<SymPoint>& v) {
  std::string t = "node -1 0 " + name + " triangles grass\r\n";
  // Each vertex but the last is closed by "end"; the last is followed by "endtri", which closes
  // the entry.
  for (size_t i = 0; i < v.size(); ++i)
    t += std::to_string(v[i].x) + " " + std::to_string(v[i].y) + " " + std::to_string(v[i].z) + " 0 1 0 0 0" +
         (i + 1 < v.size() ? " end\r\n" : "\r\nendtri\r\n");
  return t;
}

SymTriangles* TrianglesNamed(SymScenery& s, const char* name) {
  // The type is checked before the static_cast, which would not notice an object of another kind.
  SymItem* item = s.List(symtype::Triangles)->ObjectOf(name);
  return item && item->TypeId() == symtype::Triangles ? static_cast<SymTriangles*>(item) : nullptr;
}

SymInclude* IncludeNamed(SymScenery& s, const char* name) {
  // A dynamic_cast gives null for an object of another type and for a null pointer alike, so
  // callers have one case to test.
  return dynamic_cast<SymInclude*>(s.List(symtype::Include)->ObjectOfName(name));
}

}  // namespace

TEST(SceneryExchange, SignalsTakeTheirIncludeOrTheNearestOfTheirFileWithin200m) {
  ExchangeFixture f(SignalInclude("A", 100, 50) + SignalInclude("X", 30, 30) + SignalInclude("Y", 10, 10) +
                    SignalInclude("Z", 600, 250) + "include sygnaly/W4.inc W 5 0 5 0 end\r\n");
  VsfRecord* file = f.b.FileRecord(0x2090, "sygnaly/SS1.inc");
  VsfRecord* a = f.Named(f.b.Signal(0, P(0, 0), nullptr, file), "A");
  VsfRecord* b = f.Named(f.b.Signal(0, P(0, 0), nullptr, file), "B");
  // Store x -600 is text x 600, which puts this signal exactly 250 m from "Z"; the other includes
  // of its file are farther still, "A" at about 502 m.
  VsfRecord* far = f.Named(f.b.Signal(0, P(-600, 0), nullptr, file), "C");
  VsfRecord* nameless = f.Named(f.b.Signal(0, P(0, 0), nullptr, file), "none");
  ASSERT_NE(IncludeNamed(*f.scenery, "A"), nullptr);

  // By its name wherever it stands; without an include of its name, the nearest of its file.
  EXPECT_EQ(editor::FetchSignal(*f.scenery, a, {}), editor::Exchange::Done);
  EXPECT_EQ(a->points[1].x.Get(), -100 * 8192);
  EXPECT_EQ(a->points[1].y.Get(), 50 * 8192);
  EXPECT_EQ(editor::FetchSignal(*f.scenery, b, {}), editor::Exchange::Done);
  // Seen from (0, 0), "Y" is about 14 m away, "X" about 42 m and the W4 include about 7 m. The
  // last is passed over because its file differs from the signal's.
  EXPECT_EQ(b->points[1].x.Get(), -10 * 8192);  // Y, not X nor the W4 include nearer still
  EXPECT_EQ(b->points[1].y.Get(), 10 * 8192);
  // Z stands 0 m east but 250 m north: beyond reach, nothing changes.
  const std::string before = testing_support::Bytes(f.s);
  EXPECT_EQ(editor::FetchSignal(*f.scenery, far, {}), editor::Exchange::Nothing);
  EXPECT_EQ(testing_support::Bytes(f.s), before);
  store::SetRecordMark(nameless, 2);
  EXPECT_EQ(editor::FetchSignal(*f.scenery, nameless, {}), editor::Exchange::Done);
  EXPECT_EQ(store::RecordMark(nameless), 0);
  EXPECT_EQ(editor::FetchSignal(*f.scenery, nullptr, {}), editor::Exchange::Nothing);

  // The send: the include of the signal's name takes its place and heading (+ 90 degrees).
  SymInclude* inc = IncludeNamed(*f.scenery, "A");
  a->points[1] = P(-20, 30, 1);
  a->angle = 0.0f;
  // With these offsets store x -20 becomes 20 + 5 = 25 and store y 30 becomes 30 - 7 = 23. The
  // height of 1 m goes over unchanged, as signals have no 0.18 m difference.
  const editor::SceneOffsets off{5, -7};
  ASSERT_EQ(editor::SendSignal(*f.scenery, a, off), editor::Exchange::Done);
  EXPECT_NEAR(inc->Position().x, 25, 1e-9);
  EXPECT_NEAR(inc->Position().y, 1, 1e-9);
  EXPECT_NEAR(inc->Position().z, 23, 1e-9);
  EXPECT_NEAR(inc->Angle(), 90, 1e-9);
  EXPECT_TRUE(inc->IsModified());
  // The text written out must carry the new place and heading too, not just the object's fields.
  EXPECT_NE(inc->ToText().find(" 25 1 23 90"), std::string::npos) << inc->ToText();
  EXPECT_EQ(editor::SendSignal(*f.scenery, b, off), editor::Exchange::Nothing);  // no search here

  // A heading that is not a number is refused whole.
  a->angle = std::numeric_limits<float>::quiet_NaN();
  // The new place is a valid one, so the include staying at x = 25 shows that the heading is
  // checked before the position is written.
  a->points[1] = P(-90, 90);
  EXPECT_EQ(editor::SendSignal(*f.scenery, a, off), editor::Exchange::Refused);
  EXPECT_NEAR(inc->Position().x, 25, 1e-9);
}

TEST(SceneryExchange, TerrainTrianglesGoBothWaysInMillimetres) {
  // "t3" has the three vertices a store triangle needs and "t4" one too many. "tfar" has three,
  // but its second lies past the store's range while its first fits.
  ExchangeFixture f(TextTriangles("t3", {{0, 0, 20}, {10, 0, 20}, {0, 0, 40}}) +
                    TextTriangles("t4", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}) +
                    TextTriangles("tfar", {{0, 0, 0}, {1e300, 0, 0}, {1, 0, 1}}));
  SymTriangles* t3 = TrianglesNamed(*f.scenery, "t3");
  SymTriangles* t4 = TrianglesNamed(*f.scenery, "t4");
  SymTriangles* tfar = TrianglesNamed(*f.scenery, "tfar");
  ASSERT_TRUE(t3 && t4 && tfar);
  const store::StorePoint a = store::MakePoint(12345, -67890, 4321), b = store::MakePoint(-8191, 3, 100001),
                          c = store::MakePoint(77777, 88888, -5);
  VsfRecord* tri = f.b.Triangle(a, b, c);
  const editor::SceneOffsets off{1234.5, -678.25};

  ASSERT_EQ(editor::SendTriangle(tri, t3, off), editor::Exchange::Done);
  // Worked through: -12345 / 8192 = -1.50696 m, rounded to the millimetre -1.507, plus the offset
  // 1232.993. The rounding is done before the offset is added.
  EXPECT_DOUBLE_EQ(t3->vertices[0].x, std::floor(-12345 / 8192.0 * 1000 + 0.5) / 1000 + 1234.5);
  EXPECT_DOUBLE_EQ(t3->vertices[0].z, std::floor(-67890 / 8192.0 * 1000 + 0.5) / 1000 - 678.25);
  EXPECT_DOUBLE_EQ(t3->vertices[1].y, std::floor(100001 / 8192.0 * 1000 + 0.5) / 1000);
  EXPECT_DOUBLE_EQ(t3->vertices[1].ny, 1);  // normals and texture stay
  EXPECT_TRUE(t3->IsModified());

  // Back again: the same points up to the millimetre.
  tri->points[1] = tri->points[2] = tri->points[3] = store::MakePoint(0, 0, 0);
  ASSERT_EQ(editor::FetchTriangle(tri, t3, off), editor::Exchange::Done);
  const store::StorePoint want[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // A millimetre is 8.192 units, so rounding to it loses at most 4.096, and rounding back to
    // whole units at most 0.5 more: less than 5 together.
    EXPECT_NEAR(tri->points[1 + i].x.Get(), want[i].x.Get(), 5) << i;
    EXPECT_NEAR(tri->points[1 + i].y.Get(), want[i].y.Get(), 5) << i;
    EXPECT_NEAR(tri->points[1 + i].z.Get(), want[i].z.Get(), 5) << i;
  }

  // Other vertex counts, no pick, a selection of another kind, a point past the store: nothing.
  VsfRecord* track = f.b.Straight(P(0, 0), P(10, 0));
  const std::string before = testing_support::Bytes(f.s);
  EXPECT_EQ(editor::FetchTriangle(tri, t4, off), editor::Exchange::Nothing);
  EXPECT_EQ(editor::SendTriangle(tri, t4, off), editor::Exchange::Nothing);
  EXPECT_EQ(editor::FetchTriangle(tri, nullptr, off), editor::Exchange::Nothing);
  EXPECT_EQ(editor::SendTriangle(nullptr, t3, off), editor::Exchange::Nothing);
  EXPECT_EQ(editor::FetchTriangle(track, t3, off), editor::Exchange::Nothing);
  EXPECT_EQ(editor::FetchTriangle(tri, tfar, off), editor::Exchange::Refused);
  // This covers the refused "tfar" as well: its first vertex fits, yet the triangle must not have
  // taken it.
  EXPECT_EQ(testing_support::Bytes(f.s), before);
  EXPECT_DOUBLE_EQ(t4->vertices[1].x, 1);
}

TEST(SceneryExchange, WallTextureRunsFromItsStartOverTheRepeatLength) {
  ExchangeFixture f(
      TextTriangles("w6", {{0, 0, 0}, {0, 3, 0}, {30, 0, 0}, {30, 3, 0}, {0, 3, 0}, {30, 3, 0}}) +
      TextTriangles("t3", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}));
  SymTriangles* w6 = TrianglesNamed(*f.scenery, "w6");
  SymTriangles* t3 = TrianglesNamed(*f.scenery, "t3");
  ASSERT_TRUE(w6 && t3);
  VsfRecord* texture = f.s.Allocate(0x2179, 1, false);
  store::SetRecordText(texture, "mur.bmp");
  VsfRecord* wall = f.b.Straight(P(0, 0), P(30, 0), 0x7901);
  // Two units meet here: the start is in thousandths of a metre, 45 m, while the length is in
  // store units, 30 m.
  wall->value = 45000;
  wall->length = 30 * 8192;
  wall->word84 = store::IdOfRecord(texture);

  ASSERT_EQ(editor::SendWall(wall, w6), editor::Exchange::Done);
  // With a repeat of 36 m the start is 45 / 36 = 1.25, of which the fraction 0.25 is kept, and the
  // end is 0.25 + 30 / 36. The tolerance of 1e-12 holds the result to eight decimals: an unrounded
  // 1.083333... would differ by about 3e-9 and fail.
  const double u[6] = {0.25, 0.25, 1.08333333, 1.08333333, 0.25, 1.08333333};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(w6->vertices[size_t(i)].u, u[i], 1e-12) << i;
  // Sending a wall therefore also writes to the store, in the texture's record and not in the
  // wall's.
  EXPECT_EQ(texture->I32At(20), 36000);  // the texture's unset repeat gets its defaults
  EXPECT_EQ(texture->I32At(24), 18000);
  EXPECT_TRUE(w6->IsModified());

  // The texture's own repeat length; a wall naming no texture runs over 36 m.
  texture->SetU32At(20, 10000);
  ASSERT_EQ(editor::SendWall(wall, w6), editor::Exchange::Done);
  // Over 10 m the start is 45 / 10 = 4.5, so 0.5 is kept, and the 30 m of wall add three repeats:
  // 3.5.
  EXPECT_NEAR(w6->vertices[0].u, 0.5, 1e-12);
  EXPECT_NEAR(w6->vertices[2].u, 3.5, 1e-12);
  wall->word84 = 0;
  ASSERT_EQ(editor::SendWall(wall, w6), editor::Exchange::Done);
  EXPECT_NEAR(w6->vertices[0].u, 0.25, 1e-12);

  // Without a wall selected, or with a pick of three vertices: nothing.
  VsfRecord* track = f.b.Straight(P(0, 0), P(10, 0));
  EXPECT_EQ(editor::SendWall(track, w6), editor::Exchange::Nothing);
  EXPECT_EQ(editor::SendWall(nullptr, w6), editor::Exchange::Nothing);
  EXPECT_EQ(editor::SendWall(wall, t3), editor::Exchange::Nothing);
  // The pick refused for its vertex count must keep the texture coordinates it was loaded with.
  EXPECT_DOUBLE_EQ(t3->vertices[1].u, 0);
}
