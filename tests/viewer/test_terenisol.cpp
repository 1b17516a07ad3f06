// The isolated sections of the viewer without a window: the switch isolation's name rule, the
// tool that makes them at switches (on station KO grown by a throat of its own), the spread over
// a group's chain against the passes the rule describes, damaged input, the sections in view and
// a section coloured, and a scenery saved after the tool that loads and joins as before.
#include <algorithm>
#include <filesystem>
#include <random>

#include "KoStation.h"
#include "ViewerTestSupport.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "viewer/Terenisol.h"
#include "viewer/Terenview.h"
#include "viewer/Topolog.h"

namespace fs = std::filesystem;

namespace {

bool HoldsPart(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The spread as the rule reads: passes over the tracks in index order until one changes nothing.
// A name that holds "_Iz" takes nothing (it would copy for ever when it also holds "_Ig").
int32_t SpreadByPasses(const std::vector<SymTrack*>& tracks) {
  auto gives = [](const SymTrack* t) { return t && t->kind == symtrack::Normal && HoldsPart(t->Isolated(), "_Iz"); };
  int32_t changed = 0;
  for (bool again = true; again;) {
    again = false;
    for (SymTrack* t : tracks) {
      if (t->kind != symtrack::Normal || !HoldsPart(t->Isolated(), "_Ig") || HoldsPart(t->Isolated(), "_Iz")) continue;
      const SymTrack* a = t->LinkByCode(0).track;
      const SymTrack* b = t->LinkByCode(1).track;
      const SymTrack* from = gives(a) ? a : gives(b) ? b : nullptr;
      if (!from) continue;
      t->SetIsolated(from->Isolated());
      ++changed;
      again = true;
    }
  }
  return changed;
}

// A random tangle of `n` tracks: chains, rings, switches and ends linked at random, isolations
// from a few switch isolations, one group and none; the index in a random order. The same seed
// gives the same tangle.
std::vector<std::unique_ptr<SymTrack>> MakeTangle(uint32_t seed, int n, std::vector<SymTrack*>& index) {
  std::mt19937 random(seed);
  std::vector<std::unique_ptr<SymTrack>> all;
  for (int i = 0; i < n; ++i) {
    all.push_back(std::make_unique<SymTrack>(nullptr));
    SymTrack* t = all.back().get();
    const uint32_t r = random() % 20;
    t->kind = r < 2 ? symtrack::Switch : r < 3 ? symtrack::Road : symtrack::Normal;
    const uint32_t s = random() % 10;
    t->SetIsolated(s < 1 ? "KO_Iz" + std::to_string(random() % 4 + 1) : s < 8 ? "KO_Ig1" : s < 9 ? "" : "KO_It1");
  }
  for (int k = 0; k < n; ++k) {
    SymTrack* a = all[random() % n].get();
    SymTrack* b = all[random() % n].get();
    const int ea = a->IsSwitch() ? int(random() % 4) : int(random() % 2);
    const int eb = b->IsSwitch() ? int(random() % 4) : int(random() % 2);
    if (a == b && ea == eb) continue;
    KoStation::Link(a, ea, b, eb);
  }
  index.clear();
  for (const auto& t : all) index.push_back(t.get());
  std::shuffle(index.begin(), index.end(), random);
  return all;
}

}  // namespace

// The rule's cases: a capital first, "_" third or fourth, a number 1.. without leading zeros and
// within 32 bits, a last a..d left out.
TEST(SwitchIsolationName, FollowsTheNamingRule) {
  const struct {
    const char* name;
    const char* isolation;
  } cases[] = {
      {"KO_7", "KO_Iz7"},     {"Ko_7", "Ko_Iz7"},    {"KOX_3", "KOX_Iz3"},     {"KO_12a", "KO_Iz12"},
      {"KO_12b", "KO_Iz12"},  {"KO_12d", "KO_Iz12"}, {"KO_2147483647", "KO_Iz2147483647"},
      {"KO_07", ""},          {"ko_7", ""},          {"KOXYZ_7", ""},          {"KO_A7", ""},
      {"K_7", ""},            {"_", ""},             {"KO_", ""},              {"KO_0", ""},
      {"KO_99999999999999999999", ""},                {"KO_2147483648", ""},   {"KO_12e", ""},
      {"KO_1ab", ""},         {"KO_1 2", ""},        {"", ""},                 {"KO_a", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(viewer::SwitchIsolationName(c.name), c.isolation) << c.name;
}

// Station KO with its grown throat: every switch takes its own isolation, a group it replaces is
// listed once, neighbours follow unless a signal bounds them or they carry another switch's
// isolation (a conflict only beyond 5 m), the chain of the group follows track by track, and the
// marks tell added (1), already right (2) and conflicts (3).
TEST(MakeSwitchIsolations, StationKoWithItsThroat) {
  KoStation ko;
  ko.GrowSwitchHead();
  SymTopologia list;
  list.IsolationMap = {"KO_Iz12=", "junk without a sign", ""};
  const viewer::IsolationCounts counts = viewer::MakeSwitchIsolations(ko.Index(), list);

  EXPECT_EQ(ko.SW7->Isolated(), "KO_Iz7");
  EXPECT_EQ(ko.SW7->GroupMark(), 1);
  EXPECT_TRUE(ko.SW7->IsModified());
  // s7 ends at the home signal where it touches KO_7: it keeps the group.
  EXPECT_EQ(ko.S7->Isolated(), "KO_Ig1");
  EXPECT_EQ(ko.S7->GroupMark(), 0);
  EXPECT_FALSE(ko.S7->IsModified());
  EXPECT_EQ(ko.C1->Isolated(), "KO_Iz7");
  EXPECT_EQ(ko.C1->GroupMark(), 1);
  // The chain stands against the index's order: two passes' worth, found at once.
  EXPECT_EQ(ko.C2->Isolated(), "KO_Iz7");
  EXPECT_EQ(ko.C3->Isolated(), "KO_Iz7");
  EXPECT_TRUE(ko.C3->IsModified());
  // 4.9 m of another switch's isolation: left alone, not counted; 5.1 m: a conflict.
  EXPECT_EQ(ko.K49->Isolated(), "KO_Iz12");
  EXPECT_EQ(ko.K49->GroupMark(), 0);
  EXPECT_EQ(ko.K51->Isolated(), "KO_Iz12");
  EXPECT_EQ(ko.K51->GroupMark(), 3);
  EXPECT_EQ(ko.SW8->Isolated(), "KO_Iz8");
  EXPECT_EQ(ko.E8->Isolated(), "KO_Iz8");
  // Both halves of the double switch: one isolation.
  EXPECT_EQ(ko.SW12a->Isolated(), "KO_Iz12");
  EXPECT_EQ(ko.SW12b->Isolated(), "KO_Iz12");
  EXPECT_EQ(ko.SW12a->GroupMark(), 2);
  EXPECT_EQ(ko.SW12b->GroupMark(), 2);
  // A name off the rule is not touched.
  EXPECT_EQ(ko.SW07->Isolated(), "KO_Ig1");
  EXPECT_FALSE(ko.SW07->IsModified());
  // The station's own throats: KO_1 and the halves of KO_5 replace their groups; KO_12 was right.
  EXPECT_EQ(ko.SW1->Isolated(), "KO_Iz1");
  EXPECT_EQ(ko.SW5a->Isolated(), "KO_Iz5");
  EXPECT_EQ(ko.SW5c->Isolated(), "KO_Iz5");
  EXPECT_EQ(ko.SW12->GroupMark(), 2);
  EXPECT_EQ(ko.HA->Isolated(), "KO_ItA");

  EXPECT_EQ(counts.added, 11);
  EXPECT_EQ(counts.unchanged, 5);
  EXPECT_EQ(counts.conflicts, 1);
  EXPECT_TRUE(counts.groupReplaced);
  EXPECT_EQ(viewer::IsolationCaption(counts), "Dodane: 11, bez zmian: 5, konflikty: 1");
  // KO_Iz12 was listed already (its line stays as it was); the junk stays for the user to see.
  std::vector<std::string> lines = list.IsolationMap;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "KO_Iz12=", "KO_Iz1=KO_Ig1", "KO_Iz5=KO_Ig2", "KO_Iz7=KO_Ig1",
                                             "junk without a sign"}));
}

// The list's names are found without case, and a signal of another kind (a speed board) does not
// bound a section while a shunting signal does.
TEST(MakeSwitchIsolations, ListedNamesAndSignalKinds) {
  KoStation ko;
  ko.GrowSwitchHead();
  ko.boards.clear();
  ko.Hang(ko.S7, 0, symkind::Sign);
  ko.Hang(ko.C1, 1, symkind::Shunting);
  SymTopologia list;
  list.IsolationMap = {"ko_iz7=KO_Ig9"};
  viewer::MakeSwitchIsolations(ko.Index(), list);
  EXPECT_EQ(ko.S7->Isolated(), "KO_Iz7");
  EXPECT_EQ(ko.C1->Isolated(), "KO_Ig1");
  EXPECT_EQ(std::count_if(list.IsolationMap.begin(), list.IsolationMap.end(),
                          [](const std::string& l) { return l.rfind("KO_Iz7", 0) == 0 || l.rfind("ko_iz7", 0) == 0; }),
            1);
  // With the chain bounded at c1 nothing reaches c2 and c3.
  EXPECT_EQ(ko.C2->Isolated(), "KO_Ig1");
}

// The walk gives every track what repeated passes in index order give it, on tangles of chains,
// rings and switches in any order; a tangle without a group replaced is not spread.
TEST(SpreadSwitchIsolations, MatchesRepeatedPasses) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::vector<SymTrack*> byWalk, byPasses;
    const auto a = MakeTangle(seed, 5 + int(seed % 7) * 9, byWalk);
    const auto b = MakeTangle(seed, 5 + int(seed % 7) * 9, byPasses);
    const int32_t walked = viewer::SpreadSwitchIsolations(byWalk);
    const int32_t passed = SpreadByPasses(byPasses);
    ASSERT_EQ(walked, passed) << "seed " << seed;
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i]->Isolated(), b[i]->Isolated()) << "seed " << seed << " track " << i;
  }
}

// A ring of group tracks with one switch isolation fills and ends; a ring without one, and a
// track whose name holds both "_Ig" and "_Iz" beside its twin, end with nothing copied.
TEST(SpreadSwitchIsolations, RingsEnd) {
  KoStation ring;
  std::vector<SymTrack*> tracks;
  for (int i = 0; i < 50; ++i) tracks.push_back(ring.Add("r" + std::to_string(i), "KO_Ig1"));
  for (int i = 0; i < 50; ++i) KoStation::Link(tracks[i], 1, tracks[(i + 1) % 50], 0);
  EXPECT_EQ(viewer::SpreadSwitchIsolations(tracks), 0);
  tracks[20]->SetIsolated("KO_Iz3");
  EXPECT_EQ(viewer::SpreadSwitchIsolations(tracks), 49);
  for (SymTrack* t : tracks) EXPECT_EQ(t->Isolated(), "KO_Iz3");

  KoStation twins;
  SymTrack* a = twins.Add("a", "X_Ig_Iz1");
  SymTrack* b = twins.Add("b", "X_Ig_Iz2");
  KoStation::Link(a, 1, b, 0);
  KoStation::Link(b, 1, a, 0);
  EXPECT_EQ(viewer::SpreadSwitchIsolations({a, b}), 0);
  EXPECT_EQ(a->Isolated(), "X_Ig_Iz1");
}

// Damaged input: switches without links, a switch linked to itself, names off the rule; nothing
// breaks and nothing off the rule changes.
TEST(MakeSwitchIsolations, DamagedInput) {
  KoStation ko;
  SymTrack* alone = ko.Add("KO_3", "KO_Ig4", true);
  SymTrack* self = ko.Add("KO_4", "", true);
  KoStation::Link(self, 1, self, 3);
  for (const char* name : {"_", "KO_", "KO_0", "KO_99999999999999999999"}) ko.Add(name, "KO_Ig4", true);
  SymTopologia list;
  const viewer::IsolationCounts counts = viewer::MakeSwitchIsolations(ko.Index(), list);
  EXPECT_EQ(alone->Isolated(), "KO_Iz3");
  EXPECT_EQ(self->Isolated(), "KO_Iz4");
  EXPECT_EQ(self->GroupMark(), 2);  // it meets itself, already right
  EXPECT_GE(counts.added, 2);
  for (const auto& t : ko.all) {
    const std::string_view name = t->NodeName();
    if (name == "_" || name == "KO_" || name == "KO_0" || name.size() > 10) {
      EXPECT_EQ(t->Isolated(), "KO_Ig4") << name;
    }
  }
}

namespace {

std::string IsoNum(double v) { return plat::FormatFloat("0.####", v); }

std::string IsoTrackText(const std::string& name, SymPoint a, SymPoint b, const std::string& tail) {
  auto p = [](const SymPoint& q) { return IsoNum(q.x) + " " + IsoNum(q.y) + " " + IsoNum(q.z); };
  return "node -1 0 " + name + " track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n" + p(a) +
         " 0\r\n0 0 0\r\n0 0 0\r\n" + p(b) + " 0\r\n0\r\n" + tail + "endtrack\r\n";
}

// s7 (to the home signal KO_S at its end 2) ==| KO_7 -- c1 -- c2, the branch to k (4.9 m, KO_Iz12).
const std::string kThroat =
    "// g\xB3owica\r\n" + IsoTrackText("s7", {0, 0, 0}, {50, 0, 0}, "event2 KO_S_sem_info\r\nisolated KO_Ig1\r\n") +
    "node -1 0 KO_7 track switch 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n50 0 0 0\r\n0 0 0\r\n0 0 "
    "0\r\n80 0 0 0\r\n0\r\n50 0 0 0\r\n0 0 0\r\n0 0 0\r\n80 0 3 0\r\n0\r\nisolated KO_Ig1\r\nendtrack\r\n" +
    IsoTrackText("c1", {80, 0, 0}, {120, 0, 0}, "isolated KO_Ig1\r\n") +
    IsoTrackText("c2", {120, 0, 0}, {160, 0, 0}, "isolated KO_Ig1\r\n") +
    IsoTrackText("k", {80, 0, 3}, {84.9, 0, 3}, "isolated KO_Iz12\r\n") + "include ss3.inc KO_S 48 0 -2.6 90 5 end\r\n";

class IsolSceneryTest : public SceneryFixture {
 protected:
  SymTrack* Named(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery->List(symtype::Track)->ObjectOf(name));
  }
  std::vector<SymTrack*> Index() { return TracksOf(*scenery->List(symtype::Track)); }
  void Join() { JoinAllTracks(Index(), false, 0.01); }
  // Every link as "name end -> name end", sorted.
  std::vector<std::string> Links() {
    std::vector<std::string> links;
    for (SymTrack* t : Index())
      for (int code = 0; code < 4; ++code) {
        if (code >= 2 && !t->HasBranchBlock()) continue;
        const SymTrack::Link l = t->LinkByCode(code);
        if (l.track) links.push_back(t->Name() + " " + std::to_string(code) + " -> " + l.track->Name() + " " +
                                     std::to_string(l.code));
      }
    std::sort(links.begin(), links.end());
    return links;
  }
  // Saves as "Zapisz główny plik" does; the copy aside is `backup`.
  void SaveAndReload() {
    std::string error;
    backup = NextEditName(scenery->fileName);
    ASSERT_TRUE(viewer::SaveMainFile(*scenery, backup, &error)) << error;
    CurrentScenery = scenery.get();
    scenery->Clear();
    scenery = std::make_unique<SymScenery>(nullptr, "scenery\\test.scn");
    CurrentScenery = scenery.get();
    scenery->Load(true);
    Join();
  }
  std::string backup;
  std::string MainText() {
    std::string text;
    plat::ReadWholeFile(dir / "scenery" / "test.scn", text);
    return text;
  }
};

}  // namespace

// After the tool the main file is saved with its copy aside, the changed tracks written with their
// new isolation and every other byte as read (CR LF kept); loaded and joined again it has the same
// links and the isolations, and no group mark reaches the file.
TEST_F(IsolSceneryTest, SavedAfterTheToolLoadsWithTheSameLinks) {
  Load(kThroat);
  Join();
  ASSERT_NE(Named("s7")->LinkEventInclude("KO_S_sem_info", 0), nullptr);
  const std::vector<std::string> links = Links();
  ASSERT_EQ(links.size(), 8u);
  SymTopologia list;
  const viewer::IsolationCounts counts = viewer::MakeSwitchIsolations(Index(), list);
  EXPECT_EQ(counts.added, 3);
  EXPECT_EQ(Named("c2")->Isolated(), "KO_Iz7");
  EXPECT_EQ(Named("s7")->Isolated(), "KO_Ig1");
  SaveAndReload();
  EXPECT_EQ(Links(), links);
  for (const char* name : {"KO_7", "c1", "c2"}) EXPECT_EQ(Named(name)->Isolated(), "KO_Iz7") << name;
  EXPECT_EQ(Named("s7")->Isolated(), "KO_Ig1");
  EXPECT_EQ(Named("KO_7")->GroupMark(), 0);
  std::string expected = kThroat;
  for (size_t at = 0; (at = expected.find("isolated KO_Ig1", at)) != std::string::npos; at += 15)
    if (at > expected.find("KO_7 track")) expected.replace(at, 15, "isolated KO_Iz7");
  EXPECT_EQ(MainText(), expected);
  std::string aside;
  const auto asidePath = plat::Root().Resolve(backup);
  ASSERT_TRUE(asidePath && plat::ReadWholeFile(*asidePath, aside)) << backup;
  EXPECT_EQ(aside, kThroat);
}

// A throat in an included file: the include's file is written by its pack, and loads as well.
TEST_F(IsolSceneryTest, ThroatInAnIncludeIsWrittenByItsPack) {
  testing_support::WriteFile(dir / "scenery" / "glowica.inc", kThroat);
  // Includes are expanded as the text is read from "FirstInit" on.
  Load("FirstInit\r\ninclude glowica.inc end\r\n");
  Join();
  SymTrack* sw = Named("KO_7");
  ASSERT_NE(sw, nullptr);
  auto* pack = sw->Owner();
  ASSERT_NE(pack, nullptr);
  const std::vector<std::string> links = Links();
  SymTopologia list;
  viewer::MakeSwitchIsolations(Index(), list);
  std::string error;
  ASSERT_TRUE(pack->SaveChildrenToFile("scenery\\glowica.inc", &error)) << error;
  SaveAndReload();
  EXPECT_EQ(Links(), links);
  EXPECT_EQ(Named("c2")->Isolated(), "KO_Iz7");
  std::string text;
  plat::ReadWholeFile(dir / "scenery" / "glowica.inc", text);
  EXPECT_NE(text.find("isolated KO_Iz7\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

// "Wyszukaj" lists the isolations of the live tracks in view once each, without case; a tick
// marks every track of its section, in view or not, and the untick clears them.
TEST_F(IsolSceneryTest, SectionsInViewAndOneColoured) {
  Load(kThroat + IsoTrackText("far", {5000, 0, 0}, {5050, 0, 0}, "isolated KO_Iz7\r\n") +
       IsoTrackText("ko", {0, 0, 10}, {40, 0, 10}, "isolated ko_ig1\r\n") + "//" +
       IsoTrackText("dead", {0, 0, 20}, {40, 0, 20}, "isolated KO_Dead\r\n"));
  viewer::TerenView view;
  Show(view);
  view.ViewCentreX = view.R(80, 0).first;
  view.ViewCentreY = view.R(80, 0).second;
  view.VisibleRect = view.Visible(800, 600);
  std::vector<std::string> names = viewer::IsolationsInView(*scenery, view);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KO_Ig1", "KO_Iz12"}));
  EXPECT_EQ(viewer::MarkIsolation(*scenery, "KO_Iz7", true), 1);
  Join();
  SymTopologia list;
  viewer::MakeSwitchIsolations(Index(), list);
  // KO_7, c1, c2, s7 (no signal bound here) and the far one.
  EXPECT_EQ(viewer::MarkIsolation(*scenery, "KO_Iz7", true), 5);
  EXPECT_EQ(Named("far")->GroupMark(), 1);
  EXPECT_EQ(viewer::MarkIsolation(*scenery, "KO_Iz7", false), 5);
  EXPECT_EQ(Named("far")->GroupMark(), 0);
}
