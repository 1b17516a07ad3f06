// Station topology: the route walks over the in-memory station KO, the station lists over a
// loaded scenery and the isolation list file.
#include <gtest/gtest.h>

#include "KoStation.h"
#include "ViewerTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "viewer/Topolog.h"

namespace {

struct Walk {
  int32_t next;
  TopoRoute route;
};

Walk Trace(SymTopologia& topo, SymTrack* start, int32_t mask) {
  Walk w{0, {}};
  w.route.StartIsolation = start->Isolated();
  w.next = topo.TraceRoute(start, mask, w.route);
  return w;
}

void ExpectRoute(const TopoRoute& r, const char* signal, const char* switches, const char* groups,
                 const char* end, const char* block, const char* km) {
  EXPECT_EQ(r.Signal, signal);
  EXPECT_EQ(r.SwitchStates, switches);
  EXPECT_EQ(r.GroupIsolations, groups);
  EXPECT_EQ(r.EndTrack, end);
  EXPECT_EQ(r.LineBlock, block);
  EXPECT_EQ(r.KmDirection, km);
}

TEST(TopologyRoutes, DepartureThroughTheLeftThroatTrailingBothSwitches) {
  KoStation ko;
  SymTopologia topo;
  topo.SetMode(1);
  const Walk w = Trace(topo, ko.It1b, 0);
  EXPECT_EQ(w.next, -1);  // no facing switch on the way
  ExpectRoute(w.route, "KO_C", "KO_12:+,KO_1:+", "KO_Ig1", "KO_ItA", "KO-XY", "1");
  EXPECT_EQ(w.route.StartIsolation, "KO_It1");
  // The switch section the walk met is listed for the user to map.
  ASSERT_EQ(topo.IsolationMap.size(), 1u);
  EXPECT_EQ(topo.IsolationMap[0], "KO_Iz12=");
}

// Names with Polish letters: a letter after "_It" is a letter whatever its byte (a station track
// named by letter, where the walk goes on to the line block), not a byte below the digits.
TEST(TopologyRoutes, APolishLetterNamesAStationTrackLikeAnyLetter) {
  KoStation ko;
  ko.HA->SetIsolated(std::string("KO_ItŁ"_cp));
  SymTopologia topo;
  topo.SetMode(1);
  const Walk w = Trace(topo, ko.It1b, 0);
  ExpectRoute(w.route, "KO_C", "KO_12:+,KO_1:+", "KO_Ig1", std::string("KO_ItŁ"_cp).c_str(), "KO-XY", "1");
}

TEST(TopologyRoutes, BranchEntryIsDivergingAndAGroupBeforeASignalGivesDash) {
  KoStation ko;
  SymTopologia topo;
  topo.SetMode(1);
  const Walk w = Trace(topo, ko.It2, 0);
  ExpectRoute(w.route, "-", "KO_1:-", "KO_Ig1", "KO_ItA", "KO-XY", "1");
}

TEST(TopologyRoutes, FacingSwitchesGiveTheMasksOfTheAlternatives) {
  KoStation ko;
  SymTopologia topo;
  topo.SetMode(1);
  // Both halves of the double switch straight: written as one, and the last one passed straight
  // offers the next alternative.
  Walk w = Trace(topo, ko.It1a, 1);
  ExpectRoute(w.route, "KO_E", "KO_5:ac", "KO_Ig2", "KO_ItB", "XY-KO", "2");
  EXPECT_EQ(w.next, 9);
  w = Trace(topo, ko.It1a, 9);
  EXPECT_EQ(w.route.SwitchStates, "KO_5a:+,KO_5c:-");
  EXPECT_EQ(w.route.LineBlock, "");  // the branch of KO_5c leads nowhere
  EXPECT_EQ(w.next, 13);
  // KO_5a diverging reaches another station track: the route ends there.
  w = Trace(topo, ko.It1a, 13);
  ExpectRoute(w.route, "KO_E", "KO_5a:-", "KO_Ig2", "KO_It3", "KO_It3", "2");
  EXPECT_EQ(w.next, -1);
}

TEST(TopologyRoutes, FirstFacingSwitchStraightWithMaskOneReturnsFive) {
  KoStation ko;
  ko.Link(ko.SW5a, 1, ko.RB, 0);  // a single facing switch: KO_5c goes
  SymTopologia topo;
  topo.SetMode(1);
  Walk w = Trace(topo, ko.It1b, 1);
  EXPECT_EQ(w.next, 5);
  EXPECT_EQ(w.route.SwitchStates, "KO_5a:+");
  w = Trace(topo, ko.It1b, 5);
  EXPECT_EQ(w.route.SwitchStates, "KO_5a:-");
}

TEST(TopologyRoutes, MappedSwitchSectionCountsAsItsGroupAndEmptyValuesKeepTheName) {
  KoStation ko;
  SymTopologia topo;
  topo.SetMode(1);
  topo.IsolationMap = {"ko_iz12=KO_Ig1"};
  Walk w = Trace(topo, ko.It1b, 0);
  EXPECT_EQ(w.route.GroupIsolations, "KO_Ig1");
  EXPECT_EQ(topo.IsolationMap.size(), 1u);
  // "KO_Ig1=" names the group without a replacement: the group stays.
  topo.IsolationMap = {"KO_Ig1="};
  w = Trace(topo, ko.It1b, 0);
  EXPECT_EQ(w.route.GroupIsolations, "KO_Ig1");
}

TEST(TopologyRoutes, NegativeMaskAndStoreModeTraceNothing) {
  KoStation ko;
  SymTopologia topo;
  TopoRoute r;
  r.StartIsolation = "KO_It1";
  r.Signal = "keep";
  topo.Mode = 1;
  EXPECT_EQ(topo.TraceRoute(ko.It1b, -1, r), -1);
  EXPECT_EQ(r.Signal, "keep");
  topo.Mode = 0;
  EXPECT_EQ(topo.TraceRoute(ko.It1b, 1, r), -1);
  ExpectRoute(r, "", "", "", "", "", "");
  EXPECT_EQ(r.StartIsolation, "KO_It1");
}

TEST(TopologyRoutes, NegativeChainageTurnsTheDirection) {
  KoStation ko;
  ko.It1b->chainage = -1;
  SymTopologia topo;
  topo.SetMode(1);
  EXPECT_EQ(Trace(topo, ko.It1b, 1).route.EndTrack, "KO_ItA");
}

TEST(TopologyRoutes, LoopsEndWithoutHanging) {
  // A ring of one section (the rewind) and a ring behind a group that never meets an end.
  KoStation ring;
  SymTrack* a = ring.Add("a", "KO_It7");
  SymTrack* b = ring.Add("b", "KO_It7");
  SymTrack* c = ring.Add("c", "KO_It7");
  KoStation::Link(a, 1, b, 0);
  KoStation::Link(b, 1, c, 0);
  KoStation::Link(c, 1, a, 0);
  SymTopologia topo;
  topo.SetMode(1);
  TopoRoute r;
  EXPECT_EQ(topo.TraceRoute(a, 0, r), -1);
  EXPECT_EQ(topo.TraceRoute(a, 1, r), -1);

  SymTrack* s = ring.Add("s", "KO_It8");
  SymTrack* g = ring.Add("KO_9", "KO_Ig9", true);
  SymTrack* x = ring.Add("x", "");
  SymTrack* y = ring.Add("y", "");
  KoStation::Link(s, 1, g, 0);
  KoStation::Link(g, 1, x, 0);
  KoStation::Link(x, 1, y, 0);
  KoStation::Link(y, 1, g, 3);  // back into the switch's branch, and round again
  r = {};
  r.StartIsolation = "KO_It8";
  topo.TraceRoute(s, 1, r);
  EXPECT_EQ(r.GroupIsolations, "KO_Ig9");
  EXPECT_EQ(r.LineBlock, "");
}

TEST(TopologyRoutes, DamagedNamesAndEventsGiveDefinedResults) {
  KoStation ko;
  ko.It1a->SetEvent(1, "_sem_info");  // a signal without a name
  ko.HA->SetIsolated("X");            // a name without "_"
  ko.HA->SetEvent(2, "A_sem_info");
  ko.SW1->SetNodeName("d");  // a one-letter switch name ending in a contraction letter
  SymTopologia topo;
  topo.SetMode(1);
  const Walk w = Trace(topo, ko.It1b, 0);
  EXPECT_EQ(w.route.Signal, "-");  // still none when the group comes
  EXPECT_EQ(w.route.SwitchStates, "KO_12:+,d:+");
  EXPECT_EQ(w.route.EndTrack, "A");  // the home signal's name has no "_" to put "It" after
}

// --- station lists over a loaded scenery ---

std::string TrackText(const std::string& name, const std::string& isolated, int x, bool comment = false) {
  const std::string c = comment ? "//" : "";
  std::string t = c + "node -1 0 " + name + " track normal 0 1.435 0.25 20 25 1 flat novis\n";
  t += c + std::to_string(x) + " 0 0 0\n" + c + "0 0 0\n" + c + "0 0 0\n" + c + std::to_string(x + 10) +
       " 0 0 0\n" + c + "0\n";
  if (!isolated.empty()) t += c + "isolated " + isolated + "\n";
  return t + c + "endtrack\n";
}

class TopologyScenery : public SceneryFixture {};

TEST_F(TopologyScenery, StationsTracksAndGroupsOfTheLoadedScenery) {
  Load(TrackText("a", "KO_It1", 0) + TrackText("b", "KO_It2", 10) + TrackText("c", "KO_ItA", 20) +
       TrackText("d", "KO_Ig1", 30) + TrackText("e", "KO_Iz12", 40) + TrackText("f", "KOX_It1", 50) +
       TrackText("g", "ZZ_It1", 60, true) + TrackText("h", "ko_It1", 70) + TrackText("i", "", 80));
  SymTopologia topo;
  ASSERT_TRUE(topo.SetMode(1));
  topo.IsolationMap = {"junk"};
  TopoList stations;
  topo.FindStations(stations);
  ASSERT_EQ(stations.Count(), 2);  // "ko_It1" is the same line as "KO_It1"; ZZ is commented out
  EXPECT_EQ(stations.IndexOf("KO_It1") + stations.IndexOf("KOX_It1"), 1);
  EXPECT_TRUE(topo.IsolationMap.empty());

  TopoList tracks, switches, groups;
  ASSERT_TRUE(topo.FindStationTracks("KO_It1", tracks, &switches, &groups));
  ASSERT_EQ(tracks.Count(), 2);
  EXPECT_EQ(tracks.Text(0), "KO_It1");
  EXPECT_EQ(tracks.Text(1), "KO_It2");
  ASSERT_NE(tracks.At(0).item, nullptr);
  ASSERT_EQ(groups.Count(), 1);
  EXPECT_EQ(groups.Text(0), "KO_Ig1");
  ASSERT_EQ(switches.Count(), 1);
  EXPECT_EQ(switches.Text(0), "KO_Iz12");

  // The mapped switch section joins its group; the lists without a name stay as they were.
  topo.IsolationMap = {"KO_Iz12=KO_Ig2"};
  ASSERT_TRUE(topo.FindStationTracks("KO_It1", tracks, nullptr, &groups));
  EXPECT_EQ(groups.Count(), 2);
  EXPECT_FALSE(topo.FindStationTracks("KOIt1", tracks, nullptr, &groups));
  EXPECT_EQ(groups.Count(), 2);
}

TEST_F(TopologyScenery, PostsSignalsAndTheAnalyser) {
  Load(
      "include ss3.inc KO_A 5 1 -3 0 end\n"
      "include sbl4.inc X_B 7 0 2 0 end\n"
      "include ms2.inc KO_Tm1 9 0 4 0 end\n"
      "include ps.inc KO_P 9 0 4 0 end\n"
      "include ss3.inc none 9 0 4 0 end\n" +
      TrackText("a", "KO_ItA", 0));
  SymTopologia topo;
  topo.SetMode(1);
  TopoList posts;
  topo.FindPosts(posts);
  ASSERT_EQ(posts.Count(), 2);
  EXPECT_EQ(posts.Text(0), "KO");
  EXPECT_EQ(posts.Text(1), "X");
  TopoList signalList;
  topo.FindSignals(signalList, "X");  // a one-letter code has no signalList
  EXPECT_TRUE(signalList.Empty());
  topo.FindSignals(signalList, "KO");
  ASSERT_EQ(signalList.Count(), 2);
  EXPECT_EQ(signalList.Text(0), "KO_A");
  const TopoEntry& a = signalList.At(0);
  EXPECT_EQ(topo.SignalParameter(a, 0), "KO_A");
  EXPECT_EQ(topo.SignalParameter(a, 1), "ss3.inc");
  EXPECT_EQ(topo.SignalParameter(a, 2), "-5");
  EXPECT_EQ(topo.SignalParameter(a, 3), "-3");
  EXPECT_EQ(topo.SignalParameter(a, 4), "1");
  EXPECT_EQ(topo.SignalParameter(a, 5), "brak");
  EXPECT_EQ(topo.SignalParameter(a, 7), "brak");
  EXPECT_EQ(topo.SignalParameter(a, 24), "brak");
}

// --- the isolation list file ---

TEST_F(TopologyScenery, IsolationListIsReadAndWrittenSortedWithCrLf) {
  Load("");
  SymTopologia topo;
  topo.LoadIsolationMap();
  EXPECT_TRUE(topo.IsolationMap.empty());  // no file yet
  testing_support::WriteFile(dir / "izolacje.txt",
                             "ko_Iz5=KO_Ig1\r\nKO_Iz12=\r\nno equals\n=empty name\r\nKO_Iz12=KO_Ig2\r\n" +
                                 std::string(1 << 20, 'x') + "\r\n");
  topo.LoadIsolationMap();
  ASSERT_EQ(topo.IsolationMap.size(), 6u);
  std::string v;
  EXPECT_TRUE(topo.MappedName("KO_IZ12", v));
  EXPECT_EQ(v, "");  // the first line of a name counts
  EXPECT_FALSE(topo.MappedName("no equals", v));
  EXPECT_EQ(topo.IsolationsOfGroup("KO_Ig1"), "ko_Iz5 ");
  EXPECT_EQ(topo.IsolationsOfGroup("KO_Ig"), "ko_Iz5 KO_Iz12 ");
  EXPECT_EQ(topo.IsolationsOfGroup("none"), "");

  topo.IsolationMap = {"KO_Iz12=", "ko_iz10=KO_Ig1", "A=", "KO_Iz12=KO_Ig2"};
  ASSERT_TRUE(topo.SaveIsolationMap());
  EXPECT_EQ(testing_support::ReadFile(dir / "izolacje.txt"),
            "A=\r\nko_iz10=KO_Ig1\r\nKO_Iz12=\r\nKO_Iz12=KO_Ig2\r\n");
}

TEST_F(TopologyScenery, RefusedSaveIsReported) {
  Load("");
  std::filesystem::create_directory(dir / "izolacje.txt");  // a folder in the file's place
  SymTopologia topo;
  topo.IsolationMap = {"A="};
  std::string error;
  EXPECT_FALSE(topo.SaveIsolationMap(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace

// --- store mode ---

namespace {

class TopologyStore : public ::testing::Test {
 protected:
  store::CurrentStoreScope keep;
  store::BinManager s;
  void SetUp() override { store::CurrentStore = &s; }
  // A track segment whose isolation link names a new isolation record.
  store::VsfRecord* Isolated(const std::string& name) {
    store::VsfRecord* iso = s.Allocate(0x2F41, 1, false);
    store::SetObjectText(iso, name);
    store::VsfRecord* t = s.Allocate(0x4001, 1, false);
    t->word80 = store::IdOfRecord(iso);
    return iso;
  }
  store::VsfRecord* Signal(uint16_t kind, const std::string& name) {
    store::VsfRecord* r = s.Allocate(kind, 1, false);
    store::SetObjectText(r, name);
    return r;
  }
};

TEST_F(TopologyStore, SmallLNamesAreMendedAndStationsListed) {
  store::VsfRecord* small = Isolated("KO_lt1");
  store::VsfRecord* other = Isolated("KO_lx1");
  Isolated("KO_It2");
  Isolated("KO_Ig1");
  Isolated("KO_Iz12");
  SymTopologia topo;
  store::CurrentStore = nullptr;
  EXPECT_FALSE(topo.SetMode(0));
  store::CurrentStore = &s;
  ASSERT_TRUE(topo.SetMode(0));
  TopoList stations;
  topo.FindStations(stations);
  ASSERT_EQ(stations.Count(), 1);
  EXPECT_EQ(stations.Text(0), "KO_It1");
  EXPECT_EQ(stations.At(0).record, small);
  EXPECT_EQ(store::GetObjectName(small), "KO_It1");
  EXPECT_EQ(store::GetObjectName(other), "KO_lx1");

  TopoList tracks, switches, groups;
  ASSERT_TRUE(topo.FindStationTracks("KO_It1", tracks, &switches, &groups));
  EXPECT_EQ(tracks.Count(), 2);
  EXPECT_EQ(groups.Count(), 1);
  EXPECT_EQ(switches.Count(), 1);
  // No route is traced over a store.
  TopoRoute r;
  EXPECT_EQ(topo.TraceRoute(nullptr, 1, r), -1);
}

TEST_F(TopologyStore, TracksNamedWithPolishLettersAreNotNumberedTracks) {
  Isolated("KO_It1");
  Isolated(std::string("KO_ItŁ"_cp));
  Isolated(std::string("KO_Itś1"_cp));
  Isolated("KO_It2");
  Isolated(std::string("KO_Igż"_cp));
  SymTopologia topo;
  ASSERT_TRUE(topo.SetMode(0));
  TopoList tracks, groups;
  ASSERT_TRUE(topo.FindStationTracks("KO_It1", tracks, nullptr, &groups));
  ASSERT_EQ(tracks.Count(), 2);
  EXPECT_EQ(tracks.Text(0), "KO_It1");
  EXPECT_EQ(tracks.Text(1), "KO_It2");
  ASSERT_EQ(groups.Count(), 1);
  EXPECT_EQ(groups.Text(0), "KO_Igż"_cp);
}

TEST_F(TopologyStore, PostsAndSignalsOfTheStore) {
  Signal(0x9005, "KO_A");
  Signal(0x9007, "KO_SBL1");
  Signal(0x9006, "X_Tm1");  // a shield: a post, but no stop signal
  Signal(0x9003, "ZZ_W");   // another type: nothing
  SymTopologia topo;
  ASSERT_TRUE(topo.SetMode(0));
  TopoList posts;
  topo.FindPosts(posts);
  ASSERT_EQ(posts.Count(), 2);
  EXPECT_EQ(posts.Text(0), "KO");
  EXPECT_EQ(posts.Text(1), "X");
  TopoList signalList;
  topo.FindSignals(signalList, "KO");
  ASSERT_EQ(signalList.Count(), 2);
  EXPECT_EQ(topo.SignalParameter(signalList.At(0), 0), "KO_A");
  EXPECT_EQ(topo.SignalParameter(signalList.At(0), 1), "brak");
  EXPECT_EQ(topo.SignalParameter(signalList.At(0), 6), "brak");
  EXPECT_EQ(topo.SignalParameter(signalList.At(0), 9), "brak");
  EXPECT_EQ(topo.SignalParameter(signalList.At(0), 13), "brak");
}

}  // namespace
