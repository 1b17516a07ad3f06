// The dispatcher's selection on the server's map: picking tracks, switches and signals, a
// segment's length and gradient, a chosen signal bound to its track and put back beside it, its
// aspect list, and switches thrown by tasks (double crossovers with a route task), on a small
// store; damaged links select nothing; tasks reach only users that logged in.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace plat::literals;
using namespace traffic_test;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

constexpr uint32_t kLamps5132 = 05132;  // octal digits 5, 1, 3, 2 from the highest

VsfRecord* PickSignal(store::BinManager& s, const char* name, const store::StorePoint& at, VsfRecord* track,
                      int32_t facing, uint32_t lamps) {
  VsfRecord* r = s.Allocate(0x9005, 1, false);
  r->Control1() = at;
  r->End1() = store::MakePoint(at.x, at.y + M(0.5), at.z);
  r->nameLink = track ? store::IdOfRecord(track) : 0u;
  r->value = facing;
  r->SetU16At(80, 3000);
  r->SetU32At(104, lamps);
  store::SetCurveText(r, name);
  return r;
}

// vsfdata/wybor.vsf: a plain track "tor_a" with the switch "zw5" 10 m north of it, a rising track
// and a track of no length, the track "tor_b" with the signal "Sfar" 600 m north of its first
// control point and "Snear" 400 m south, crossovers "zw7_" (type -8800) and "zw8_" (8 m long), and
// damaged records far off: a switch without its second slot, signals whose track link names
// slot 0, a slot past the end or a free slot, a crossover half in a ring, 10 000 signals at one
// point.
void WritePickStore(const std::filesystem::path& root) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  store::SetCurveText(b.Straight(P(0, 0), P(100, 0)), "tor_a");
  VsfRecord* zw5 = b.Turnout(1, P(0, 10), 0, false);
  store::SetCurveText(zw5, "zw5");
  zw5->Next()->word108 = 0;
  zw5->length = M(27);
  store::SetCurveText(b.Straight(P(0, -50, 0), P(100, -50, 1)), "tor_g");
  store::SetCurveText(b.Straight(P(300, -80), P(300, -80)), "tor_0");
  VsfRecord* torB = b.Straight(P(1000, 0), P(1100, 0));
  store::SetCurveText(torB, "tor_b");
  const store::StorePoint c1 = torB->Control1();
  PickSignal(s, "Sfar", store::MakePoint(c1.x, c1.y + M(600), 0), torB, 1, kLamps5132);
  PickSignal(s, "Snear", store::MakePoint(c1.x, c1.y - M(400), 0), torB, -1, Lights({1, 2}));
  Crossover(b, P(0, 200), "zw7_", -8800, 0);
  Crossover(b, P(0, 300), "zw8_", 0, M(8));

  VsfRecord* bad = s.Allocate(0x4011, 1, false);  // a switch's kind, but one slot
  bad->End1() = P(3000, 0);
  bad->Control1() = P(3010, 0);
  bad->Control2() = P(3020, 0);
  bad->End2() = P(3030, 0);
  store::SetCurveText(bad, "zw_bad");
  PickSignal(s, "Szero", P(3000, 100), nullptr, 1, Lights({1}));
  PickSignal(s, "Spast", P(3000, 200), nullptr, 1, Lights({1}))->nameLink = 0x7FFFFF80u;
  VsfRecord* freed = PickSignal(s, "Sfree", P(3000, 300), nullptr, 1, 0xFFFFFFFFu);
  auto ring = Crossover(b, P(3000, 400), "zw9_", -8800, 0);
  ring[0]->end2Link = store::IdOfRecord(ring[0]) + 1;  // its own end 2
  ring[0]->Next()->end2Link = store::IdOfRecord(ring[0]->Next());
  for (int i = 0; i < 10000; ++i) PickSignal(s, "Stlum", P(5000, 5000), nullptr, 1, Lights({1, 2}));
  // "Sfree" names a slot that was freed.
  VsfRecord* gone = s.Allocate(0x4001, 1, false);
  freed->nameLink = store::IdOfRecord(gone);
  gone->count = 0;
  gone->kind = 0;
  std::filesystem::create_directories(root / "vsfdata");
  std::string error;
  ASSERT_TRUE(s.SaveToFile(root / "vsfdata" / "wybor.vsf", &error)) << error;
}

class PickTest : public ServerTest {
 protected:
  PickTest() {
    WritePickStore(dir.path());
    server->ListStores();
    server->LiBoTerenClick("wybor.vsf");
    EXPECT_EQ(server->storeFileName, "wybor.vsf");
    server->ZoomShift = 11;
  }
  // A click `dx`, `dy` metres off the point (the view centred on it).
  void ClickNear(const store::StorePoint& p, double dx = 0, double dy = 0) {
    server->ViewCentre[0] = p.x + M(dx);
    server->ViewCentre[1] = p.y + M(dy);
    server->PickAt(200, 200, 200, 200);
  }
  VsfRecord* Named(const std::string& name) {
    VsfRecord* r = Record(name);
    EXPECT_NE(r, nullptr) << name;
    return r;
  }
  void StartOn() {
    server->portText = "0";
    server->BuStartClick();
    ASSERT_TRUE(server->Listening());
  }
};

TEST_F(PickTest, TheNearestTrackOrSignalIsPickedAndOnlySwitchesSkipsPlainTracks) {
  struct Case {
    bool onlySwitches;
    const char* near;  // the record whose control point 1 the click is near
    double dx, dy;
    int zoom;
    const char* picked;  // nullptr: nothing
  };
  const std::vector<Case> cases = {
      {false, "tor_a", 0, 1, 11, "tor_a"},
      {true, "tor_a", 0, 1, 11, "zw5"},  // the switch beside it instead
      {false, "zw5", 0, -1, 11, "zw5"},
      {true, "tor_a", 0, -600, 11, nullptr},  // nothing within 500 m but plain tracks
      {false, "tor_a", 0, 1, 16, nullptr},    // too coarse to pick
      {false, "tor_a", 0, 1, 15, "tor_a"},
  };
  for (const Case& c : cases) {
    server->onlySwitches = c.onlySwitches;
    server->ZoomShift = c.zoom;
    ClickNear(Named(c.near)->Control1(), c.dx, c.dy);
    if (!c.picked) {
      EXPECT_EQ(server->SelectedSegment, nullptr) << c.dy;
      EXPECT_EQ(server->caption, "Nie wybrano toru");
    } else {
      EXPECT_EQ(server->SelectedSegment, Named(c.picked)) << c.picked << " " << c.dy;
      EXPECT_EQ(server->trackName, c.picked);
      EXPECT_EQ(server->tabWanted, ServerCore::PreviewTab::Tracks);
    }
  }
  // A signal is picked by its first control point and chosen in the signal list.
  server->onlySwitches = true;
  ClickNear(Named("Snear")->Control1(), 3, 3);
  EXPECT_EQ(server->SelectedSignal, Named("Snear"));
  EXPECT_EQ(server->tabWanted, ServerCore::PreviewTab::Signals);
  ASSERT_GE(server->chosenSignal, 0);
  EXPECT_EQ(server->signalList[size_t(server->chosenSignal)].record, Named("Snear"));
  EXPECT_EQ(server->trackName, "tor_b");
}

TEST_F(PickTest, ASegmentShowsItsLengthAndGradientAndOneOfNoLengthNoGradient) {
  server->ShowSelection(Named("tor_g"));
  EXPECT_EQ(server->caption, "Wybrany odcinek: tor_g, długość: 100.005m, pochylenie: 10‰"_cp);
  EXPECT_EQ(server->SelectedCurveRecord, Named("tor_g"));
  server->ShowSelection(Named("tor_0"));
  EXPECT_EQ(server->caption, "Wybrany odcinek: tor_0, długość: 0m"_cp);
  // A turnout's second slot stands for the turnout.
  server->ShowSelection(Named("zw5")->Next());
  EXPECT_EQ(server->SelectedSegment, Named("zw5"));
  EXPECT_EQ(server->caption, "Wybrany odcinek: zw5, długość: 27m, pochylenie: 0‰"_cp);
  server->ShowSelection(nullptr);
  EXPECT_EQ(server->caption, "Nie wybrano toru");
  EXPECT_EQ(server->SelectedCurveRecord, nullptr);
  EXPECT_EQ(server->SelectedOtherRecord, nullptr);
}

// A signal 600 m from its track's first control point is put beside the track (in memory only), one
// 400 m off keeps its place; both are bound to the track's slots by direction, framed and listed.
TEST_F(PickTest, AFarSignalIsPutBesideItsTrackANearOneStaysAndBothAreBound) {
  const std::string file = testing_support::ReadFile(dir / "vsfdata/wybor.vsf");
  VsfRecord* track = Named("tor_b");
  VsfRecord* far = Named("Sfar");
  VsfRecord* near = Named("Snear");
  const store::StorePoint nearBefore = near->Control1();
  const store::StorePoint c1 = track->Control1();

  server->ZoomShift = 14;
  server->SelectSignal(far, true);
  EXPECT_EQ(server->SelectedSegment, track);
  EXPECT_EQ(far->Control1().x.Get(), c1.x.Get());
  EXPECT_EQ(far->Control1().y.Get(), c1.y + int32_t(std::floor(3000 * 8.192 + 0.5)));
  EXPECT_NEAR(far->angle.Get(), -std::numbers::pi / 2, 1e-6);
  EXPECT_LT(std::abs(far->End1().y - far->Control1().y), M(1));  // the mast's foot came along
  EXPECT_EQ(track->U32At(96), store::IdOfRecord(far));
  EXPECT_EQ(track->U32At(100), 0u);
  EXPECT_EQ(far->I32At(72), store::PointDistance2D(track->End1(), track->Control1()));
  EXPECT_EQ(server->ViewCentre[0], far->Control1().x);
  EXPECT_EQ(server->ViewCentre[1], far->Control1().y);
  EXPECT_EQ(server->ZoomShift, 11);
  EXPECT_EQ(server->TrackingPause, 10);
  EXPECT_EQ(server->SignalFrame[1], far->Control1().y - 24000);

  server->SelectSignal(near, false);
  EXPECT_EQ(near->Control1().y.Get(), nearBefore.y.Get());
  EXPECT_EQ(track->U32At(96), store::IdOfRecord(far));
  EXPECT_EQ(track->U32At(100), store::IdOfRecord(near));  // it faces the other way
  EXPECT_EQ(testing_support::ReadFile(dir / "vsfdata/wybor.vsf"), file);  // the file is untouched

  // None: the chosen one again.
  server->SelectSignal(nullptr, false);
  EXPECT_EQ(server->SelectedSignal, near);
}

TEST_F(PickTest, TheLampWord5132ListsItsAspectsAndShowsMs2AndSz) {
  EXPECT_EQ(LampLetters(kLamps5132), "bcp2");
  server->SelectSignal(Named("Sfar"), false);
  EXPECT_EQ(server->lights,
            (std::vector<std::string>{"S1 - c", "S4 - p*", "S5 - p", "Sz - b*", "Ms2 - b"}));
  EXPECT_TRUE(server->ms2Shown);
  EXPECT_TRUE(server->szShown);
}

TEST_F(PickTest, ASimpleSwitchThrownByTheThirdItemBothWays) {
  StartOn();
  auto peer = Connect();  // a listener keeps the tasks listed
  ASSERT_TRUE(peer->Login("anna"));
  ASSERT_TRUE(Wait([&] { return MemoHas("Logowanie: anna"); }));
  server->RaGrSwitchCfgClick(2);
  VsfRecord* zw5 = Named("zw5");
  server->ShowSelection(zw5);
  server->BuSwitchClick();
  EXPECT_EQ(SwitchPosition("zw5"), 1);
  ASSERT_NE(Row("zw5"), nullptr);
  const TServerTask* task = Row("zw5")->task.get();
  EXPECT_EQ(task->wanted, "+");
  EXPECT_EQ(task->dropWhenConfirmed, 0);
  EXPECT_EQ(task->record, zw5);
  server->Timer1Timer();
  ASSERT_TRUE(Wait([&] { return peer->Texts(2).size() == 1; }));
  EXPECT_EQ(peer->Texts(2)[0], "zw5+");
  ASSERT_TRUE(peer->Report("zw5_1"));
  ASSERT_TRUE(Wait([&] { return (Row("zw5")->task->confirmedMask & 1) != 0; }));
  server->Timer1Timer();
  EXPECT_NE(Row("zw5"), nullptr);  // kept after confirmation

  server->Button6Click();  // "Na wprost": back to straight
  EXPECT_EQ(SwitchPosition("zw5"), 0);
  ASSERT_NE(Row("zw5"), nullptr);
  EXPECT_EQ(Row("zw5")->task->wanted, "-");
  EXPECT_EQ(Row("zw5")->task->dropWhenConfirmed, 1);
  server->Button6Click();  // already straight: nothing
  EXPECT_EQ(SwitchPosition("zw5"), 0);
}

// Thrown straight, "_a" of a crossover (by its type, or by its 8 m) makes the route task "ac" under
// the base name, dropped when confirmed, and two half tasks that are not broadcast.
TEST_F(PickTest, ACrossoverHalfThrownStraightGivesTheRouteAcAndUnsentHalves) {
  StartOn();
  auto peer = Connect();
  ASSERT_TRUE(peer->Login("anna"));
  server->RaGrSwitchCfgClick(0);
  for (const char* base : {"zw7_", "zw8_"}) {
    SCOPED_TRACE(base);
    const std::string a = std::string(base) + "a", bName = std::string(base) + "b";
    const std::string route = std::string(base).substr(0, 3);
    server->tasks.clear();
    server->ShowSelection(Named(a));
    server->BuMinusClick();  // "Na bok"
    EXPECT_EQ(SwitchPosition(a), 1);
    EXPECT_EQ(SwitchPosition(std::string(base) + "c"), 1);  // two links along the branch
    ASSERT_NE(Row(route), nullptr);
    EXPECT_EQ(Row(route)->task->wanted, "ad");
    EXPECT_EQ(Row(route)->task->record, nullptr);
    server->Timer1Timer();  // told, so throwing back is a new order rather than a cancellation

    server->Button6Click();  // "Na wprost"
    EXPECT_EQ(SwitchPosition(a), 0);
    EXPECT_EQ(SwitchPosition(bName), 0);
    ASSERT_NE(Row(route), nullptr);
    EXPECT_EQ(Row(route)->task->wanted, "ac");
    EXPECT_EQ(Row(route)->task->dropWhenConfirmed, 1);
    for (const std::string& half : {a, bName}) {
      ASSERT_NE(Row(half), nullptr) << half;
      EXPECT_EQ(Row(half)->task->wanted, "+");
      EXPECT_EQ(Row(half)->task->sendMask & ~server->FreeSlotMask, 0u) << half;
    }
    EXPECT_EQ(Row(bName)->task->record, Named(bName));
    server->Timer1Timer();
    ASSERT_TRUE(Wait([&] {
      for (const std::string& t : peer->Texts(2))
        if (t == route + "ac") return true;
      return false;
    }));
    // Only route tasks were broadcast, never a half.
    for (const std::string& t : peer->Texts(2)) EXPECT_EQ(t.find('_'), std::string::npos) << t;
  }
}

TEST_F(PickTest, DamagedLinksSelectNothingOrListNoAspectsAndNeverCrash) {
  // A switch without its second slot: selected, but nothing to throw.
  VsfRecord* bad = Named("zw_bad");
  ClickNear(bad->Control1());
  EXPECT_EQ(server->SelectedSegment, bad);
  server->BuSwitchClick();
  server->BuMinusClick();
  EXPECT_TRUE(server->tasks.empty());
  // Track links to slot 0, past the end, to a freed slot: the signal is chosen, no track is.
  for (const char* name : {"Szero", "Spast", "Sfree"}) {
    server->SelectSignal(Named(name), true);
    EXPECT_EQ(server->SelectedSignal, Named(name)) << name;
    EXPECT_EQ(server->SelectedSegment, nullptr) << name;
    EXPECT_EQ(server->ViewCentre[0], Named(name)->Control1().x) << name;
  }
  // A lamp word of 11 octal digits.
  EXPECT_EQ(LampLetters(0xFFFFFFFFu), "p");
  EXPECT_EQ(AspectEntries(LampLetters(0xFFFFFFFFu)), (std::vector<std::string>{"S4 - p*", "S5 - p"}));
  EXPECT_TRUE(AspectEntries(LampLetters(07777)).empty());
  // A crossover half whose links run in a ring.
  server->ShowSelection(Named("zw9_a"));
  server->BuSwitchClick();
  server->BuSwitchClick();
  EXPECT_EQ(SwitchPosition("zw9_a"), 0);
  // 10 000 signals at one point: one of them.
  ClickNear(P(5000, 5000), 1, 1);
  ASSERT_NE(server->SelectedSignal, nullptr);
  EXPECT_EQ(store::GetObjectText(server->SelectedSignal), "Stlum");
  // A record from outside the server's store is none.
  store::VsfRecord stray{};
  stray.kind = 0x4001;
  server->ShowSelection(&stray);
  EXPECT_EQ(server->SelectedSegment, nullptr);
}

// With a password set, a connection that has not logged in hears no task until it does.
TEST_F(ServerTest, TasksReachOnlyUsersThatLoggedIn) {
  server->password = "tajne";
  Start();
  auto peer = Connect();
  server->SelectedSignal = Record("S1");
  server->ZamknijClick();
  ASSERT_EQ(server->tasks.size(), 1u);
  server->Timer1Timer();
  loopback::Settle();
  EXPECT_TRUE(peer->Texts(2).empty());
  ASSERT_TRUE(peer->Login("anna,tajne"));
  ASSERT_TRUE(Wait([&] { return MemoHas("Logowanie: anna"); }));
  server->Timer1Timer();
  ASSERT_TRUE(Wait([&] { return peer->Texts(2).size() == 1; }));
  EXPECT_EQ(peer->Texts(2)[0], "S1_s1");
}

}  // namespace
