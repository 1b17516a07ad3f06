// The isolated sections of the editor's store: the colours of isolation names, the switch
// isolation a turnout's name gives, switch isolations carried to the neighbours (shared halves, short
// pieces between turnouts, conflicts), the fetch from a loaded text scenery run twice, the repair of
// damaged links and names, and the sections' centres.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/Isolations.h"
#include "editor/Switchcare.h"
#include "scenery/Symclass.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

constexpr int kIsoLink = 80;

store::StorePoint IsoEast(const store::StorePoint& p, double metres) {
  return store::MakePoint(p.x + M(metres), p.y, p.z);
}

VsfRecord* IsoRecord(store::BinManager& s, const char* name) {
  VsfRecord* r = s.Allocate(0x2F40, 1, false);
  store::SetObjectText(r, name);
  return r;
}

VsfRecord* IsoNamed(VsfRecord* r, const char* name) {
  store::SetCurveText(r, name);
  return r;
}

int IsoCount(store::BinManager& s) {
  int n = 0;
  for (int i = 1; i < s.SlotCount(); ++i)
    if (s.SlotAt(i)->count >= 1 && (s.SlotAt(i)->kind & 0xFFF0) == 0x2F40) ++n;
  return n;
}

std::string IsoNameOf(VsfRecord* r) {
  VsfRecord* iso = store::RecordById(r->U32At(kIsoLink));
  return iso ? store::GetObjectName(iso) : std::string();
}

}  // namespace

TEST(Isolations, SwitchIsolationNamesFollowTheTurnoutsNumber) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"KO_12a", "KO_Iz12"}, {"KO_12/3", "KO_Iz12"}, {"KO_-5", "KO_Iz-5"}, {"ABC_7d", "ABC_Iz7"},
      {"K_5", ""},           {"KO_05", ""},          {"KO_+5", ""},        {"KO_0", ""},
      {"KO_12x", ""},        {"KO_-", ""},           {"none", ""},         {"_", ""},
      {"@", ""},             {"", ""},               {"KO_a", ""},         {std::string(200, 'W'), ""},
      {"KO_" + std::string(197, '1'), ""},
  };
  for (const auto& [name, wanted] : cases) EXPECT_EQ(editor::SwitchIsolationName(name), wanted) << name;
}

TEST(Isolations, ColoursOfIsolationNames) {
  struct Case {
    const char* name;
    bool set;
    uint32_t colour;
  };
  const std::vector<Case> cases = {
      {"KO_Iz12", true, 215 * 256 + 0xFF0000}, {"KO_ItA", true, 255 + 0xFF0000},
      {"KO_ItC", true, 215 + 0xFF0000},        {"KO_It3", true, 195 * 256 + 0xFF},
      {"KO_Ig2", true, 215 * 256 + 0xFF00FF},  {"KO_It", true, 0},
      {"KO_Iz3@x", true, 195 * 256 + 0xFF0000}, {"stacja@tor.2", true, 0x808080},
      {"stacja@tor.1", true, 0xC0C0C0},         {"stacja@", true, 0},
      {"zwykla", false, 0x123456},
  };
  for (const Case& c : cases) {
    uint32_t colour = 0x123456;
    EXPECT_EQ(editor::IsolationColour(c.name, colour), c.set) << c.name;
    EXPECT_EQ(colour, c.colour) << c.name;
  }
}

// The halves of a double turnout share one new record; a short piece between two turnouts keeps
// the other one's isolation, a longer one or one ending in a plain track is a conflict; a turnout
// naming another isolation is a conflict and its neighbours are left alone.
TEST(Isolations, SwitchIsolationsAreMadeAndCarriedToTheNeighbours) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* a7 = IsoNamed(b.Turnout(1, P(0, 0), 0, false), "KO_7a");
  VsfRecord* b7 = IsoNamed(b.Turnout(1, P(0, 50), 0, false), "KO_7b");
  VsfRecord* t12 = IsoNamed(b.Turnout(1, P(0, 100), 0, false), "KO_12/3");
  VsfRecord* k5 = IsoNamed(b.Turnout(1, P(0, 150), 0, false), "K_5");
  VsfRecord* m5 = IsoNamed(b.Turnout(1, P(0, 250), 0, false), "KO_-5");
  // Between two turnouts, 4.9 m.
  VsfRecord* t20 = IsoNamed(b.Turnout(1, P(200, 0), 0, false), "KO_20");
  VsfRecord* s20 = b.Straight(t20->End2(), IsoEast(t20->End2(), 4.9));
  VsfRecord* t21 = IsoNamed(b.Turnout(1, s20->End2(), 0, false), "KO_21");
  b.Join(t20, 1, s20, 0);
  b.Join(s20, 1, t21, 0);
  // 6 m long.
  VsfRecord* t30 = IsoNamed(b.Turnout(1, P(400, 0), 0, false), "KO_30");
  VsfRecord* s30 = b.Straight(t30->End2(), IsoEast(t30->End2(), 6));
  b.Join(t30, 1, s30, 0);
  // 4.9 m, then a plain track.
  VsfRecord* t40 = IsoNamed(b.Turnout(1, P(600, 0), 0, false), "KO_40");
  VsfRecord* s40 = b.Straight(t40->End2(), IsoEast(t40->End2(), 4.9));
  VsfRecord* p40 = b.Straight(s40->End2(), IsoEast(s40->End2(), 100));
  b.Join(t40, 1, s40, 0);
  b.Join(s40, 1, p40, 0);
  // Already in another isolation.
  VsfRecord* t50 = IsoNamed(b.Turnout(1, P(800, 0), 0, false), "KO_50");
  VsfRecord* s50 = b.Straight(t50->End2(), IsoEast(t50->End2(), 50));
  b.Join(t50, 1, s50, 0);
  // Looped: a turnout whose end 2 names itself.
  VsfRecord* t60 = IsoNamed(b.Turnout(1, P(1000, 0), 0, false), "KO_60");
  t60->end2Link = store::IdOfRecord(t60) + 1;
  VsfRecord* iz21 = IsoRecord(s, "KO_Iz21");
  s20->SetU32At(kIsoLink, store::IdOfRecord(iz21));
  s30->SetU32At(kIsoLink, store::IdOfRecord(IsoRecord(s, "KO_Iz31")));
  s40->SetU32At(kIsoLink, store::IdOfRecord(IsoRecord(s, "KO_Iz41")));
  t50->SetU32At(kIsoLink, store::IdOfRecord(IsoRecord(s, "KO_Iz99")));
  const int before = IsoCount(s);

  const editor::IsolationCounts c = editor::MakeSwitchIsolations();
  EXPECT_EQ(c.added, 9);  // a7, b7, t12, m5, t20, t21, t30, t40, t60
  EXPECT_EQ(c.unchanged, 1);  // s20 seen from t21
  EXPECT_EQ(c.conflicts, 3);  // s30, s40, t50
  EXPECT_EQ(editor::MakeCaption(c), "Dodane: 9, bez zmian: 1, konflikty: 3");
  EXPECT_EQ(IsoNameOf(a7), "KO_Iz7");
  EXPECT_EQ(a7->U32At(kIsoLink), b7->U32At(kIsoLink));
  EXPECT_EQ(store::RecordMark(b7), 1);
  EXPECT_EQ(IsoNameOf(t12), "KO_Iz12");
  EXPECT_EQ(IsoNameOf(m5), "KO_Iz-5");
  EXPECT_EQ(k5->U32At(kIsoLink), 0u);
  EXPECT_EQ(store::RecordMark(k5), 0);
  EXPECT_EQ(t21->U32At(kIsoLink), store::IdOfRecord(iz21));  // found by name, not made again
  EXPECT_EQ(IsoNameOf(s20), "KO_Iz21");
  EXPECT_EQ(store::RecordMark(s20), 2);
  EXPECT_EQ(store::RecordMark(s30), 3);
  EXPECT_EQ(store::RecordMark(s40), 3);
  EXPECT_EQ(store::RecordMark(t50), 3);
  EXPECT_EQ(s50->U32At(kIsoLink), 0u);
  EXPECT_EQ(store::RecordMark(s50), 0);
  EXPECT_EQ(IsoCount(s), before + 7);  // KO_Iz7, 12, -5, 20, 30, 40, 60
  EXPECT_EQ(iz21->U32At(44), 235u * 256 + 0xFF0000);

  // Again: everything already right but the conflicts.
  const editor::IsolationCounts again = editor::MakeSwitchIsolations();
  EXPECT_EQ(again.added, 0);
  EXPECT_EQ(again.conflicts, 3);
  EXPECT_EQ(IsoCount(s), before + 7);
}

// Run twice, the fetch adds links first and finds them agreeing the second time, making no new
// record; a track named "none" is marked, a disagreeing link is kept.
TEST(Isolations, FetchingFromTheSceneryTwiceAddsThenAgrees) {
  InstallStatementParser();
  testing_support::ScratchDir dir;
  auto track = [](const char* name, const char* isolated, int x) {
    return std::string("node -1 0 ") + name + " track normal 0 1.435 0.25 20 25 1 flat novis\r\n" +
           std::to_string(x) + " 0 0 0 0 0 0 0 0 0 " + std::to_string(x + 10) + " 0 0 0 0" +
           (isolated[0] ? std::string(" isolated ") + isolated : std::string()) + " endtrack\r\n";
  };
  testing_support::WriteFile(dir / "scenery" / "iso.scn",
                             track("A1", "IA", 0) + track("A2", "IB", 10) + track("A3", "IB", 20) +
                                 track("A5", "", 30));
  testing_support::WorkingDir wd(dir.path());
  SymScenery scenery(nullptr, "scenery\\iso.scn");
  CurrentScenery = &scenery;
  ASSERT_TRUE(scenery.Load(true));

  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* a1 = b.Straight(P(0, 0), P(10, 0));
  store::SetCurveText(a1, "A1");
  VsfRecord* a2 = b.Straight(P(10, 0), P(20, 0));
  store::SetCurveText(a2, "A2");
  VsfRecord* a3 = b.Straight(P(20, 0), P(30, 0));
  store::SetCurveText(a3, "A3");
  VsfRecord* a4 = b.Straight(P(30, 0), P(40, 0));
  store::SetCurveText(a4, "A4");
  VsfRecord* unnamed = b.Straight(P(40, 0), P(50, 0));
  store::SetCurveText(unnamed, "none");
  a2->SetU32At(kIsoLink, store::IdOfRecord(IsoRecord(s, "IB")));
  a3->SetU32At(kIsoLink, store::IdOfRecord(IsoRecord(s, "IX")));
  const uint32_t a3Link = a3->U32At(kIsoLink);

  const editor::FetchCounts first = editor::FetchIsolations(scenery);
  EXPECT_EQ(editor::FetchCaption(first), "Sprawdzone: 3, zgodne: 1, niezgodne: 1, dodane: 1");
  EXPECT_EQ(IsoNameOf(a1), "IA");
  EXPECT_EQ(store::RecordMark(a1), 1);
  EXPECT_EQ(store::RecordMark(a2), 2);
  EXPECT_EQ(store::RecordMark(a3), 3);
  EXPECT_EQ(a3->U32At(kIsoLink), a3Link);
  EXPECT_EQ(store::RecordMark(a4), 0);
  EXPECT_EQ(store::RecordMark(unnamed), 3);
  const int records = IsoCount(s);

  const editor::FetchCounts second = editor::FetchIsolations(scenery);
  EXPECT_EQ(editor::FetchCaption(second), "Sprawdzone: 3, zgodne: 2, niezgodne: 1, dodane: 0");
  EXPECT_EQ(store::RecordMark(a1), 2);
  EXPECT_EQ(IsoCount(s), records);
  CurrentScenery = nullptr;
}

// Links to no isolation, to a freed slot or past the end are cleared (a later record would adopt
// them); "ko_Iz5" becomes "Ko_Iz5" and "KO_lt2" becomes "KO_It2".
TEST(Isolations, RepairClearsDamagedLinksAndMendsNames) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* lower = IsoRecord(s, "ko_Iz5");
  VsfRecord* ell = IsoRecord(s, "KO_lt2");
  VsfRecord* good = b.Straight(P(0, 0), P(10, 0));
  good->SetU32At(kIsoLink, store::IdOfRecord(lower));
  VsfRecord* toTrack = b.Straight(P(10, 0), P(20, 0));
  toTrack->SetU32At(kIsoLink, store::IdOfRecord(good));
  VsfRecord* toFreed = b.Straight(P(20, 0), P(30, 0));
  VsfRecord* freed = s.Allocate(0x2F40, 1, false);
  toFreed->SetU32At(kIsoLink, store::IdOfRecord(freed));
  freed->count = 0;
  freed->kind = 0;
  VsfRecord* pastEnd = b.Straight(P(30, 0), P(40, 0));
  pastEnd->SetU32At(kIsoLink, 0x7FFFFF80u);

  const editor::IsolationRepairCounts c = editor::RepairIsolations();
  EXPECT_EQ(editor::RepairCaption(c), "Naprawionych izolacji: 3, nazw: 1");
  EXPECT_EQ(store::GetObjectText(lower), "Ko_Iz5");
  EXPECT_EQ(store::GetObjectText(ell), "KO_It2");
  EXPECT_EQ(good->U32At(kIsoLink), store::IdOfRecord(lower));
  for (VsfRecord* r : {toTrack, toFreed, pastEnd}) EXPECT_EQ(r->U32At(kIsoLink), 0u);
}

TEST(Isolations, CentresAreTheMeanOfEndsAndArcControlPoints) {
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* section = IsoRecord(s, "KO_It1");
  VsfRecord* empty = IsoRecord(s, "KO_It2");
  empty->SetU32At(20, 77);
  VsfRecord* straight = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* arc = s.Allocate(0x4003, 1, false);
  arc->End1() = P(100, 0);
  arc->Control1() = P(130, 0);
  arc->Control2() = P(160, 10);
  arc->End2() = P(190, 30);
  const uint32_t id = store::IdOfRecord(section);
  straight->SetU32At(kIsoLink, id);
  arc->SetU32At(kIsoLink, id | 3);  // end bits in the link do not matter
  VsfRecord* road = s.Allocate(0x5001, 1, false);  // only tracks count
  road->End1() = P(1000, 1000);
  road->SetU32At(kIsoLink, id);

  editor::IsolationCentres();
  EXPECT_EQ(section->I32At(8), 2);
  // Ends (50, 0) and (145, 15), controls (145, 5): three points.
  EXPECT_EQ(section->I32At(20), store::RoundToInt((50.0 + 145 + 145) * 8192 / 3 / 8.192));
  EXPECT_EQ(section->I32At(24), store::RoundToInt((0.0 + 15 + 5) * 8192 / 3 / 8.192));
  EXPECT_EQ(empty->I32At(8), 0);
  EXPECT_EQ(empty->I32At(20), 0);
}

// A failure on the way (no memory for the second new isolation record) leaves every record as it
// was and frees the record made, even where the new records opened a block: the slot count is
// taken back, so the file saved is the one saved before.
TEST(Isolations, AFailureOnTheWayLeavesTheStoreAsItWas) {
  testing_support::ScratchDir dir;
  store::CurrentStoreScope keep;
  store::BinManager s;
  testing_support::StoreBuilder b(s);
  VsfRecord* colour = IsoRecord(s, "KO_Iz7");
  std::vector<VsfRecord*> tracks;
  for (int i = 1; i <= 3; ++i) {
    VsfRecord* t = IsoNamed(b.Turnout(1, P(100.0 * i, 0), 0, false), ("KO_" + std::to_string(i)).c_str());
    VsfRecord* after = b.Straight(t->End2(), IsoEast(t->End2(), 30));
    b.Join(t, 1, after, 0);
    store::SetRecordMark(after, 5);
    tracks.push_back(after);
  }
  // Fill the first block: the new records open the next one.
  while (s.SlotCount() < s.FirstBlockSlots()) b.Straight(P(0, -50), P(10, -50));
  const int slotCount = s.SlotCount();
  const std::string before = testing_support::Bytes(s);
  ASSERT_TRUE(s.SaveToFile(dir / "before.vsf"));

  static int made;
  made = 0;
  editor::MakeMaintenanceRecord = [](uint16_t kind, int n, bool reuse) -> VsfRecord* {
    if (++made == 2) throw std::bad_alloc();
    return store::CreateRecord(kind, n, reuse);
  };
  const editor::IsolationCounts failed = editor::MakeSwitchIsolations();
  editor::MakeMaintenanceRecord = &store::CreateRecord;
  EXPECT_TRUE(failed.failed);
  EXPECT_NE(editor::MakeCaption(failed).find("nie powiod"), std::string::npos);
  EXPECT_TRUE(testing_support::Bytes(s).substr(0, before.size()) == before) << "every record as it was";
  for (int n = slotCount; n < s.SlotCount(); ++n)
    EXPECT_LT(s.SlotAt(n)->count, 1) << "the made record is freed";
  EXPECT_EQ(s.SlotCount(), slotCount);
  ASSERT_TRUE(s.SaveToFile(dir / "after.vsf"));
  EXPECT_TRUE(testing_support::ReadFile(dir / "after.vsf") == testing_support::ReadFile(dir / "before.vsf"))
      << "the file saved as before";

  // The same run without the failure does its work, in the block it opens.
  const editor::IsolationCounts done = editor::MakeSwitchIsolations();
  EXPECT_FALSE(done.failed);
  EXPECT_EQ(done.added, 6);
  EXPECT_EQ(IsoCount(s), 4);
  EXPECT_EQ(IsoNameOf(tracks[2]), "KO_Iz3");
  EXPECT_GT(s.SlotCount(), slotCount);
  EXPECT_NE(colour->U32At(44), 0u);
}
