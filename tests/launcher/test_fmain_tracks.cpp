// The debugger page's track tools in the launcher window: the page as it is entered, the join and
// the buffer-stop file after it, a tolerance that is no number, sorting, the faulty tracks set
// aside, and the main file saved (or kept when it cannot be written).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <filesystem>
#include <memory>
#include <string>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "shell/Language.h"
#include "support/WindowText.h"

namespace {

using testing_support::S;

// Two tracks 1 mm apart (so "Połącz tory" joins them) with free outer ends, east to west.
constexpr const char* kDebugPair =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n"
    "node -1 0 t2 track normal 0 1.435 0.25 20 25 1 flat novis 10.001 0 0 0 0 0 0 0 0 0 20 0 0 0 0 endtrack\r\n";

class DebugPage : public RootTest {
 protected:
  void SetUp() override {
    MakeDir("scenery");
    Write("vk45.ini", "");
    OpenIni();
    new TFMain();
  }
  void TearDown() override {
    if (scenery_) {
      CurrentScenery = scenery_.get();
      scenery_->Clear();
    }
    scenery_.reset();
    CurrentScenery = nullptr;
    delete FMain;
  }
  SymScenery& Open(const std::string& text) {
    Write("scenery/dbg.scn", text);
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\dbg.scn");
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    FMain->SceneryFolder = "scenery\\dbg";
    FMain->TabShDebugEnter();
    return *scenery_;
  }
  SymTrack* Track(const std::string& name) {
    return dynamic_cast<SymTrack*>(scenery_->List(symtype::Track)->ObjectOf(name));
  }
  std::unique_ptr<SymScenery> scenery_;
};

TEST_F(DebugPage, EnteringTheJoinAndTheBufferStops) {
  ASSERT_EQ(FMain->CoBoTriTo->count(), 7);
  EXPECT_EQ(S(FMain->CoBoTriTo->itemText(0)).rfind("0x30: ", 0), 0u);
  FMain->TabShDebugEnter();
  EXPECT_FALSE(FMain->BuSPT1->isEnabled());
  EXPECT_FALSE(FMain->Button4->isEnabled());
  EXPECT_EQ(FMain->CoBoTriTo->currentIndex(), 4);
  FMain->CoBoTriTo->setCurrentIndex(2);

  Open(kDebugPair);
  EXPECT_TRUE(FMain->BuSPT1->isEnabled());
  EXPECT_TRUE(FMain->Button4->isEnabled());
  EXPECT_EQ(FMain->CoBoTriTo->currentIndex(), 2);  // chosen on the first visit only
  EXPECT_FALSE(FMain->BuSPT4->isEnabled());

  // A tolerance that is no number joins nothing and says which field takes what.
  FMain->EdiDebugTol->setText(plat::QStringFromCp1250("półtora"_cp));
  FMain->BuSPT1Click();
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(asker_.Questions().back().text.find("Tolerancja [mm]"), std::string::npos);
  EXPECT_EQ(Track("t1")->LinkByCode(1).track, nullptr);
  EXPECT_FALSE(FMain->BuSPT4->isEnabled());
  EXPECT_EQ(S(FMain->EdiDebugTol->text()), "1.5");

  FMain->BuSPT1Click();
  EXPECT_EQ(Track("t1")->LinkByCode(1).track, Track("t2"));
  EXPECT_FALSE(FMain->BuSPT1->isEnabled());
  ASSERT_TRUE(FMain->BuSPT4->isEnabled());
  FMain->BuSPT4->click();
  EXPECT_FALSE(FMain->BuSPT4->isEnabled());
  // Grey now because it was used, not because the tracks wait for a join.
  EXPECT_NE(S(FMain->BuSPT4->toolTip()).find("wygenerowano po ostatnim"), std::string::npos)
      << S(FMain->BuSPT4->toolTip());
  EXPECT_EQ(S(FMain->BuSPT4->toolTip()).find("Czynne po"), std::string::npos);
  const std::string lines =
      "include nullstop/track.inc none 0 0 0 90 0 0 end\r\ninclude nullstop/track.inc none 20 0 0 -90 0 0 end\r\n";
  EXPECT_EQ(Read("scenery/nullstop/dbg.inc"), lines);
  // The result names the file written and its count.
  EXPECT_EQ(FMain->ResultLine(), "Zapisano plik scenery\\nullstop\\dbg.inc (wpisów: 2)"_cp);
  EXPECT_EQ(S(FMain->MeFiles->toPlainText()) + "\n",
            "include nullstop/track.inc none 0 0 0 90 0 0 end\ninclude nullstop/track.inc none 20 0 0 -90 0 0 end\n");
  EXPECT_EQ(FMain->MeFiles->lineWrapMode(), QTextEdit::NoWrap);
}

TEST_F(DebugPage, SortingCountsItsSwapsAndFaultyTracksAreSetAsideOnce) {
  // t2 first, though t1 lies east of it (x grows to the west): one swap, then none.
  const std::string pair = kDebugPair;
  const size_t second = pair.find("node", 1);
  Open(pair.substr(second) + pair.substr(0, second));
  FMain->BuItemsSortClick();
  EXPECT_EQ(S(FMain->windowTitle()), "Liczba przemieszczeń: 1"_cp.data());
  FMain->BuItemsSortClick();
  EXPECT_EQ(S(FMain->windowTitle()), "Liczba przemieszczeń: 0"_cp.data());
  EXPECT_EQ(FMain->ResultLine(), "Sortowanie torów od wschodu, liczba przemieszczeń: 0"_cp.data());

  // A track of the main file that lost its length: its key is its line alone.
  scenery_->Clear();
  Open(std::string(kDebugPair) +
       "node -1 0 t3 track normal 0 1.435 0.25 20 25 1 flat novis 5 0 5 0 0 0 0 0 0 0 5 0 9 0 0 endtrack\r\n");
  ASSERT_NE(Track("t3"), nullptr);
  Track("t3")->point2 = Track("t3")->point1;
  Track("t3")->SetLength(0);
  SymList& errors = *scenery_->List(symtype::Error);
  const int before = errors.Count();
  FMain->Button4Click();
  EXPECT_EQ(Track("t3"), nullptr);
  ASSERT_EQ(errors.Count(), before + 1);
  EXPECT_EQ(errors.TextAt(before), "3");
  EXPECT_FALSE(FMain->Button4->isEnabled());
}

// The repairs of the page end with a count in the result line, also when they change nothing;
// without a scenery each says why nothing happened.
TEST_F(DebugPage, RepairsSayWhatTheyChanged) {
  Open(kDebugPair);
  struct Row {
    QPushButton* button;
    const char* result;
  } rows[] = {
      {FMain->Button29, "Poprawione przechyłki torów: 0"},
      {FMain->BuSzablony34m, "Rozjazdy dopasowane do szablonu 34 m: 0"},
      {FMain->BuSignalSearch, "Dowiązane semafory (przez zdarzenia torów): 0"},
      {FMain->Button22, "Naprawa dróg: połączeń 0"},
  };
  for (const Row& r : rows) {
    FMain->ShowResult("");
    r.button->setEnabled(true);
    r.button->click();
    EXPECT_EQ(FMain->ResultLine().rfind(plat::Cp1250FromUtf8(r.result), 0), 0u) << r.result << " / " << FMain->ResultLine();
  }
  CurrentScenery = nullptr;
  for (const Row& r : rows) {
    FMain->ShowResult("");
    r.button->click();
    EXPECT_EQ(FMain->ResultLine().rfind("Brak wybranej scenerii", 0), 0u) << FMain->ResultLine();
  }
  CurrentScenery = scenery_.get();
}

TEST_F(DebugPage, SaveKeepsABackupAndAFailedSaveKeepsTheFile) {
  Open(kDebugPair);
  Track("t1")->SetEvent(1, "S1_sem_info");
  Track("t1")->MarkModified();
  FMain->BuSaveClick();
  EXPECT_NE(Read("scenery/dbg.scn").find("event1 S1_sem_info"), std::string::npos);
  EXPECT_EQ(Read("scenery/dbg_1.scn"), kDebugPair);
  EXPECT_TRUE(asker_.Questions().empty());

  const std::string saved = Read("scenery/dbg.scn");
  std::filesystem::permissions(root_ / "scenery" / "dbg.scn", std::filesystem::perms::owner_read);
  Track("t2")->SetEvent(2, "S2_sem_info");
  Track("t2")->MarkModified();
  FMain->BuSaveClick();
  EXPECT_EQ(Read("scenery/dbg.scn"), saved);
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("scenery\\dbg.scn"), std::string::npos);
}

TEST_F(DebugPage, BindingsSaveAndLoadThroughTheSceneryFolder) {
  Open(std::string(kDebugPair) + "include sem/ss1.inc S1 9 0 2 90 end\r\n");
  Track("t1")->SetEvent(2, "S1_sem_info");
  // No binding file yet: "Wczytaj powiązanie" binds by the events.
  FMain->BuSignalLoadClick();
  auto* s1 = dynamic_cast<SymInclude*>(scenery_->List(symtype::Include)->ObjectOfName("S1"));
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->Track(), Track("t1"));
  FMain->BuSignalSaveClick();
  EXPECT_EQ(Read("scenery/dbg/SEMAFORY.TXT"), "S1=t1\r\n");
  // A folder outside "scenery\" is refused, and said so.
  FMain->SceneryFolder = "scenery\\..\\..";
  FMain->BuSignalSaveClick();
  ASSERT_EQ(asker_.Questions().size(), 1u);
}

}  // namespace
