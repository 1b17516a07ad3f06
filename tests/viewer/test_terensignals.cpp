// The viewer's signal tools on small sceneries the tests write: the signal lists, sticking a
// signal to a track (and the file written back as read around the changed track), events read
// as event2, the walk to home signals and the line block between them, and tracks that begin too
// far from their signal.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "viewer/Terensignals.h"

namespace {

// A straight normal track on one line (or of another kind), with what follows its radius.
std::string SigTrack(const std::string& name, const std::string& p1, const std::string& p2,
                     const std::string& extra = "", const std::string& kind = "normal") {
  return "node -1 0 " + name + " track " + kind + " 0 1.435 0.25 20 25 1 flat novis " + p1 + " 0 0 0 0 0 0 0 " + p2 +
         " 0 0" + (extra.empty() ? "" : " " + extra) + " endtrack\r\n";
}

std::string SigInclude(const std::string& file, const std::string& name, const std::string& place) {
  return "include " + file + " " + name + " " + place + " end\r\n";
}

class SignalTools : public SceneryFixture {
 protected:
  // A scenery loaded before lets go of its statements while it is the current one.
  SymScenery& Fresh(const std::string& text) {
    if (scenery) {
      CurrentScenery = scenery.get();
      scenery->Clear();
    }
    wd.reset();  // the working folder goes back before the next one is entered
    return Load(text);
  }
  // The file as saved, read again.
  void Reload() {
    CurrentScenery = scenery.get();
    scenery->Clear();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
  }
  SymTrack* Track(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  SymInclude* Include(const std::string& name) {
    return dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectOfName(name));
  }
  void Join() { JoinAllTracks(TracksOf(*scenery->List(symtype::Track)), true, 0.0015); }
  std::set<std::string> Links() {
    std::set<std::string> out;
    for (SymTrack* t : TracksOf(*scenery->List(symtype::Track)))
      for (int l = 0; l < 2; ++l)
        if (const SymTrack* p = t->LinkByCode(l).track) out.insert(t->Name() + "/" + std::to_string(l) + "=" + p->Name());
    return out;
  }
  static std::vector<std::string> Texts(const std::vector<viewer::SignalRow>& rows) {
    std::vector<std::string> out;
    for (const viewer::SignalRow& r : rows) out.push_back(r.Text());
    return out;
  }
};

TEST_F(SignalTools, ListsNameRowsByParameterAndSortWithoutCase) {
  Fresh(SigTrack("t1", "0 0 0", "10 0 0", "event2 KO_A_sem_info") +
       SigInclude("sem/ss1.inc", "KO_A", "10 0 -2 90") + SigInclude("sem/ts1.inc", "ko_z", "10 0 2 90") +
       SigInclude("sem/w4.inc", "none", "20 0 2 0") + SigInclude("sem/w5.inc", "L1", "30 0 2 0") +
       SigInclude("drzewa/tree1.inc", "D1", "30 0 9 0"));
  Track("t1")->LinkEventInclude("KO_A_sem_info", 1);
  EXPECT_EQ(Texts(viewer::AllSignalRows(*scenery)),
            (std::vector<std::string>{"KO_A=t1", "ko_z=", "L1=", "sem/w4.inc="}));
  EXPECT_EQ(Texts(viewer::UnboundSignalRows(*scenery)), (std::vector<std::string>{"L1=", "none="}));
  EXPECT_EQ(viewer::AllSignalRows(*scenery)[0].include, Include("KO_A"));
}

TEST_F(SignalTools, StickingWritesTheEventOfTheEndTheSignalFaces) {
  struct Row {
    const char* what;
    std::string include, track;
    int end;
    std::string event, name;
  } rows[] = {
      {"a semaphore facing along the track", SigInclude("sem/ss1.inc", "S1", "2 0 -2 90"), "t", 1, "S1_sem_info", "t"},
      {"s = 0 counts as end 2", SigInclude("sem/ss1.inc", "S1", "2 0 -2 0"), "t", 2, "S1_sem_info", "t"},
      {"W5 at end 2 names a track none", SigInclude("W5/w5_l.inc", "L1", "8 0 -2 270"), "none", 2, "lineinfo:L1", "L1"},
      {"W4", SigInclude("sem\\W4.inc", "P1", "2 0 -2 90"), "t", 1, "P1_stopinfo", "t"},
      {"a distant signal", SigInclude("sem/ts2.inc", "Od", "2 0 -2 90"), "t", 1, "Od_sem_distinfo", "t"},
      {"W4 at end 1 keeps the name none", SigInclude("sem/w4.inc", "P2", "2 0 -2 90"), "none", 1, "P2_stopinfo",
       "none"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string before = "// tory\r\n" + SigTrack("inny", "-10 0 0", "0 0 0");
    Fresh(before + SigTrack(r.track, "0 0 0", "10 0 0") + r.include);
    SymTrack* t = Track(r.track);
    SymInclude* g = dynamic_cast<SymInclude*>(scenery->List(symtype::Include)->ObjectAt(0));
    ASSERT_TRUE(t && g);
    const viewer::StickOutcome out = viewer::StickSignal(*g, *t);
    ASSERT_TRUE(out.changed) << out.refusal;
    EXPECT_EQ(out.end, r.end);
    EXPECT_EQ(t->Event(r.end), r.event);
    EXPECT_EQ(t->Event(3 - r.end), "");
    EXPECT_EQ(g->Track(), t);
    EXPECT_EQ(g->Number(), r.end - 1);
    EXPECT_EQ(t->Attached(r.end - 1), g);
    EXPECT_EQ(t->Name(), r.name);
    EXPECT_EQ(Track(r.name), t);
    EXPECT_TRUE(t->IsModified());
    // Saved: the changed track carries its event, the rest of the file is as it was read.
    std::string error;
    ASSERT_TRUE(SaveFileItems(*scenery, &error)) << error;
    const std::string saved = testing_support::ReadFile(dir / "scenery" / "test.scn");
    EXPECT_EQ(saved.rfind(before, 0), 0u) << saved;
    EXPECT_NE(saved.find("event" + std::to_string(r.end) + " " + r.event), std::string::npos) << saved;
    EXPECT_NE(saved.find(r.include), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\n\n"), std::string::npos);  // CR LF kept
  }
}

TEST_F(SignalTools, StickingToATrackWithoutNumbersIsRefused) {
  Fresh(SigTrack("t", "0 0 0", "10 0 0") + SigInclude("sem/ss1.inc", "S1", "2 0 -2 90"));
  Track("t")->point2 = SymPoint(std::numeric_limits<double>::quiet_NaN(), 0, 0);
  const viewer::StickOutcome out = viewer::StickSignal(*Include("S1"), *Track("t"));
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.refusal.empty());
  EXPECT_EQ(Include("S1")->Track(), nullptr);
  EXPECT_EQ(Track("t")->Event(1), "");
}

TEST_F(SignalTools, SignalEventsInEvent1TurnTheirTracks) {
  Fresh(SigTrack("r1", "0 0 0", "10 0 0", "event1 KO_C_sem_info") + SigTrack("r2", "0 0 5", "10 0 5", "event1 X_sem_info") +
       SigTrack("r3", "0 0 9", "10 0 9", "event1 _sem_info") +
       SigTrack("r4", "0 0 12", "10 0 12", "event1 A_sem_info event2 B_sem_info") +
       SigTrack("r5", "0 0 15", "10 0 15", "event1 D_sem_info", "road") +
       SigTrack("r6", "0 0 18", "10 0 18", "event1 sem_info"));
  EXPECT_EQ(viewer::ReverseSignalEvents(*scenery), 2);
  EXPECT_EQ(Track("r1")->Event(2), "KO_C_sem_info");
  EXPECT_EQ(Track("r1")->Event(1), "");
  EXPECT_EQ(Track("r1")->point1.x, 10);
  EXPECT_EQ(Track("r2")->Event(2), "X_sem_info");
  for (const char* kept : {"r3", "r4", "r5", "r6"}) EXPECT_EQ(Track(kept)->point1.x, 0) << kept;
}

TEST_F(SignalTools, LineBlockBetweenTwoHomeSignals) {
  // xa - l1 - ha: home signal B of XY at the west end, A of KO at the east end.
  const std::string line = SigTrack("xa", "-100 0 0", "0 0 0", "event2 XY_B_sem_info") + SigTrack("l1", "0 0 0", "100 0 0") +
                           SigTrack("ha", "100 0 0", "200 0 0", "event2 KO_A_sem_info") +
                           SigTrack("hb", "200 0 0", "300 0 0");
  struct Row {
    const char* count;
    std::string block;
  } rows[] = {{"1", "XY1-KO1"}, {" 3 ", "XY3-KO3"}, {"0", "XY1-KO1"}, {"abc", "XY1-KO1"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.count);
    Fresh(line);
    Join();
    const viewer::LineBlockOutcome out = viewer::InsertLineBlock(*Track("l1"), r.count);
    ASSERT_TRUE(out.inserted) << out.message;
    EXPECT_EQ(out.name, r.block);
    EXPECT_EQ(Track("xa")->EventAll(1), "++" + r.block);
    EXPECT_EQ(Track("l1")->EventAll(2), "--" + r.block);  // after xa's point 2, met at its point 1
    EXPECT_EQ(Track("ha")->EventAll(1), "++" + r.block);
    EXPECT_EQ(Track("hb")->EventAll(2), "--" + r.block);
    EXPECT_TRUE(Track("hb")->IsModified());
  }
  // KO with letter B and ZA with letter A give KO1-ZA1; the order of the letters decides.
  Fresh(SigTrack("k", "-100 0 0", "0 0 0", "event2 KO_B_sem_info") + SigTrack("m", "0 0 0", "100 0 0") +
       SigTrack("z", "100 0 0", "200 0 0", "event2 ZA_C_sem_info"));
  Join();
  EXPECT_EQ(viewer::InsertLineBlock(*Track("m"), "").name, "ZA2-KO2");
  // A track that carries the home signal itself stops both searches.
  Fresh(line);
  Join();
  EXPECT_EQ(viewer::InsertLineBlock(*Track("ha"), "1").name, "KO1-KO1");
}

TEST_F(SignalTools, LineBlockSearchesTellTheFirstSideThatFailed) {
  const std::string sw =
      "node -1 0 zw1 track switch 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 34 0 0 0 0 0 0 0 0 11.3 0 0 "
      "-11.2 0 1.3 33.9 0 1.9 0 300 endtrack\r\n";
  struct Row {
    const char* what;
    std::string text, selected;
    std::string message;
  } rows[] = {
      {"no track beyond point 1", SigTrack("a", "0 0 0", "10 0 0"), "a", "Brak kolejnego odcinka toru od strony punktu 1"},
      {"a switch beyond point 2",
       SigTrack("w", "-20 0 0", "-10 0 0", "event2 XY_A_sem_info") + SigTrack("a", "-10 0 0", "0 0 0") + sw, "a",
       "Nieprawidłowy typu toru (zwrotnica?) od strony punktu 2"_cp.data()},
      {"SBL and TOP are passed",
       SigTrack("w", "-20 0 0", "-10 0 0", "event2 SBL1_sem_info") + SigTrack("a", "-10 0 0", "0 0 0", "event2 top_sem_info"),
       "a", "Brak kolejnego odcinka toru od strony punktu 1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Fresh(r.text);
    Join();
    const viewer::LineBlockOutcome out = viewer::InsertLineBlock(*Track(r.selected), "1");
    EXPECT_FALSE(out.inserted);
    EXPECT_EQ(out.message, r.message);
    EXPECT_EQ(Track(r.selected)->EventAll(1), "");
  }
  // A road named lk... is walked as a normal track; a ring without home signals stops at 1000.
  Fresh(SigTrack("w", "-20 0 0", "-10 0 0", "event2 XY_A_sem_info") + SigTrack("LKa", "-10 0 0", "0 0 0", "", "road") +
       SigTrack("b", "0 0 0", "10 0 0", "event2 KO_B_sem_info"));
  Join();
  SymTrack* t = Track("b");
  bool dir = false;
  EXPECT_EQ(viewer::ParseSignalInfo(t, dir), 0);
  EXPECT_EQ(t, Track("b"));
  t = Track("LKa");
  EXPECT_EQ(viewer::ParseSignalInfo(t, dir), 0);
  EXPECT_EQ(t, Track("w"));
  Fresh(SigTrack("p", "0 0 0", "10 0 0") + SigTrack("q", "10 0 0", "0 0 0"));
  Join();
  t = Track("p");
  dir = true;
  EXPECT_EQ(viewer::ParseSignalInfo(t, dir), 4);
  EXPECT_EQ(viewer::InsertLineBlock(*Track("p"), "1").message, "Za dużo odcinków torów od strony punktu 1"_cp.data());
}

TEST_F(SignalTools, TooLongTracksFrom18mAndTheirShorteningTo15m) {
  Fresh(SigTrack("p", "-10 0 0", "0 0 0") + SigTrack("a", "0 0 0", "30 0 0", "event2 S1_sem_info") +
       SigTrack("b", "0 0 10", "30 0 10", "event2 S2_sem_info") + SigInclude("sem/ss1.inc", "S1", "18.1 0 0 90") +
       SigInclude("sem/ss1.inc", "S2", "18 0 10 90"));
  Track("a")->LinkEventInclude("S1_sem_info", 1);
  Track("b")->LinkEventInclude("S2_sem_info", 1);
  Join();
  const std::set<std::string> joined = Links();
  SymList& tracks = *scenery->List(symtype::Track);
  int32_t position = 0;
  viewer::LongTrack found = viewer::FindTooLongTrack(tracks, position);
  ASSERT_EQ(found.track, Track("a"));
  EXPECT_NEAR(found.distance, 18.1, 1e-9);
  EXPECT_EQ(viewer::TooLongCaption(found.distance), "Odległość P1 od sygnału równa 18.1m"_cp.data());
  // b at 18.0 m is passed; the search wraps to a again.
  EXPECT_EQ(viewer::FindTooLongTrack(tracks, position).track, Track("a"));
  EXPECT_FALSE(viewer::ShortenTrackTo15(*Track("b")).changed);

  const viewer::ShortenOutcome out = viewer::ShortenTrackTo15(*Track("a"));
  ASSERT_TRUE(out.changed) << out.refusal;
  EXPECT_NEAR(Track("a")->point1.x, 3.1, 1e-9);
  EXPECT_NEAR(Track("p")->point2.x, 3.1, 1e-9);  // the straight track before follows
  EXPECT_NEAR(viewer::SignalDistance(*Track("a")), 15, 1e-9);
  EXPECT_TRUE(Track("p")->IsModified());
  EXPECT_EQ(viewer::FindTooLongTrack(tracks, position).track, nullptr);
  // Saved and read again, the tracks join as they were joined.
  std::string error;
  ASSERT_TRUE(SaveFileItems(*scenery, &error)) << error;
  Reload();
  Join();
  EXPECT_EQ(Links(), joined);
}

TEST_F(SignalTools, TooLongSearchOnNothingAndShorteningWithoutRoom) {
  SymList empty;
  int32_t position = 5;
  EXPECT_EQ(viewer::FindTooLongTrack(empty, position).track, nullptr);
  EXPECT_EQ(position, 0);
  // The signal 25 m from point 1 of a 2 m track: point 1 would pass point 2.
  Fresh(SigTrack("p", "-10 0 0", "0 0 0") + SigTrack("a", "0 0 0", "2 0 0", "event2 S1_sem_info") +
       SigInclude("sem/ss1.inc", "S1", "25 0 0 90"));
  Track("a")->LinkEventInclude("S1_sem_info", 1);
  Join();
  const viewer::ShortenOutcome out = viewer::ShortenTrackTo15(*Track("a"));
  EXPECT_FALSE(out.changed);
  EXPECT_FALSE(out.refusal.empty());
  EXPECT_EQ(Track("a")->point1.x, 0);
  EXPECT_FALSE(Track("a")->IsModified());
}

}  // namespace
