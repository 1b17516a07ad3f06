// The loaded scenery and its unsaved work: whatever takes its place (another row of the list, the
// pattern buttons that refill the list) asks first while a file would be saved with another text
// than the disk holds, and nothing else does; "Tak" saves every changed file (includes too), "Nie"
// drops the changes, "Anuluj" keeps the scenery and the list's choice. A result line and a result
// shown in the title belong to the scenery and go with it, and a result title gives way to the
// window's own title with the next result.
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Structuretree.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Unsavedwork.h"
#include "support/WindowText.h"

namespace {

using testing_support::S;

constexpr const char* kTrack1 =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n";
constexpr const char* kTrack1Moved =
    "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 12 0 0 0 0 endtrack";
constexpr const char* kTrack2 =
    "node -1 0 t2 track normal 0 1.435 0.25 20 25 1 flat novis 30 0 0 0 0 0 0 0 0 0 40 0 0 0 0 endtrack\r\n";
constexpr const char* kTrack2Moved =
    "node -1 0 t2 track normal 0 1.435 0.25 20 25 1 flat novis 30 0 0 0 0 0 0 0 0 0 44 0 0 0 0 endtrack";

class UnsavedScenery : public RootTest {
 protected:
  void SetUp() override {
    MakeDir("scenery");
    Write("vk45.ini", "");
    // "a": a track in its own text and one in an include expanded at load.
    Write("scenery/a.scn", std::string("FirstInit\r\ninclude a.inc end\r\n") + kTrack2);
    Write("scenery/a.inc", kTrack1);
    Write("scenery/b.scn", kTrack2);
    OpenIni();
    UserMode = 2;
    new TFMain();
    FMain->show();
    Choose("a");
  }
  void TearDown() override { delete FMain; }
  void Choose(const char* name) {
    auto rows = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1) << name;
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
  }
  SymItem* Track(const char* name) { return CurrentScenery->List(symtype::Track)->ObjectOf(name); }
  // Moves t1's end (in the include) and t2's end (in the main file), as the entry edit does.
  void Edit() {
    ASSERT_NE(launcher::ReplaceEntryText(*Track("t1"), kTrack1Moved), nullptr);
    ASSERT_NE(launcher::ReplaceEntryText(*Track("t2"), kTrack2Moved), nullptr);
    ASSERT_EQ(launcher::ChangedFiles(*CurrentScenery).size(), 2u);
  }
  std::string Loaded() const { return CurrentScenery ? CurrentScenery->fileName : std::string(); }
  std::string ChosenRow() const {
    return FMain->ListBoxSc->currentItem() ? S(FMain->ListBoxSc->currentItem()->text()) : std::string();
  }
  // The edit copies of a.scn and a.inc beside them.
  int Copies() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_ / "scenery"))
      n += e.path().filename().string().rfind("a_", 0) == 0;
    return n;
  }
  size_t UnsavedQuestions() const {
    size_t n = 0;
    for (const auto& q : asker_.Questions()) n += q.text.rfind(launcher::kUnsavedQuestion, 0) == 0;
    return n;
  }
};

}  // namespace

// Each way the scenery can give way, with each answer.
TEST_F(UnsavedScenery, ChangedWorkIsAskedAboutOnEveryReplacement) {
  struct Case {
    const char* way;
    plat::AskAnswer answer;
  };
  const Case cases[] = {{"row", plat::AskAnswer::Cancel}, {"row", plat::AskAnswer::No}, {"row", plat::AskAnswer::Yes},
                        {"SCN", plat::AskAnswer::Cancel}, {"SCN", plat::AskAnswer::No}, {"SCN", plat::AskAnswer::Yes}};
  for (const Case& c : cases) {
    const std::string label = std::string(c.way) + " answer " + std::to_string(int(c.answer));
    Write("scenery/a.scn", std::string("FirstInit\r\ninclude a.inc end\r\n") + kTrack2);
    Write("scenery/a.inc", kTrack1);
    for (const auto& e : std::filesystem::directory_iterator(root_ / "scenery"))
      if (e.path().filename().string().rfind("a_", 0) == 0) std::filesystem::remove(e.path());
    if (Loaded() != "scenery\\a.scn") Choose("a");
    Edit();
    const size_t asked = UnsavedQuestions();
    asker_.Push(c.answer);
    if (std::string(c.way) == "row") {
      Choose("b");
    } else {
      FMain->ButtonFTClick(0);
    }
    ASSERT_EQ(UnsavedQuestions(), asked + 1) << label;
    const std::string question = asker_.Questions().back().text;
    EXPECT_NE(question.find("a.scn"), std::string::npos) << question;
    EXPECT_NE(question.find("a.inc"), std::string::npos) << question;
    EXPECT_EQ(asker_.Questions().back().buttons, plat::AskButtons::YesNoCancel) << label;
    if (c.answer == plat::AskAnswer::Cancel) {
      // The scenery, its changes and the list's choice stay.
      EXPECT_EQ(Loaded(), "scenery\\a.scn") << label;
      EXPECT_EQ(ChosenRow(), "a") << label;
      EXPECT_EQ(FMain->ListBoxSc->count(), 2) << label;
      EXPECT_EQ(launcher::ChangedFiles(*CurrentScenery).size(), 2u) << label;
      EXPECT_EQ(Read("scenery/a.inc"), kTrack1) << label;
      continue;
    }
    EXPECT_NE(Loaded(), "scenery\\a.scn") << label;
    if (c.answer == plat::AskAnswer::No) {
      EXPECT_EQ(Read("scenery/a.inc"), kTrack1) << label;
      EXPECT_EQ(Copies(), 0) << label;
    } else {
      // Both files written, each beside the copy of its old text; the result line says so.
      EXPECT_NE(Read("scenery/a.inc").find(" 12 0 0 0 0 endtrack"), std::string::npos) << label;
      EXPECT_NE(Read("scenery/a.scn").find(" 44 0 0 0 0 endtrack"), std::string::npos) << label;
      EXPECT_EQ(Copies(), 2) << label;
      EXPECT_NE(FMain->ResultLine().find("a.inc"), std::string::npos) << FMain->ResultLine();
    }
  }
}

// A file whose text is what the disk holds is no unsaved work, whatever command touched it: no
// question, nothing listed on "Zapis zmian" (a main file saved by "Zapisz główny plik" too).
TEST_F(UnsavedScenery, NothingIsAskedWhenNothingDiffersFromTheDisk) {
  // A command marked the main file (as binding signals or joining tracks does), but its text is
  // what the disk holds.
  CurrentScenery->flags |= symflag::Modified;
  EXPECT_TRUE(launcher::ChangedFiles(*CurrentScenery).empty());
  EXPECT_TRUE(launcher::UnsavedWork(CurrentScenery).empty());

  ASSERT_NE(launcher::ReplaceEntryText(*Track("t2"), kTrack2Moved), nullptr);
  ASSERT_EQ(launcher::ChangedFiles(*CurrentScenery).size(), 1u);
  FMain->BuSaveClick();  // "Zapisz główny plik"
  EXPECT_NE(Read("scenery/a.scn").find(" 44 0 0 0 0 endtrack"), std::string::npos);
  FMain->BuSaveRefreshClick();
  EXPECT_EQ(FMain->ChLiBoFiles->count(), 0);

  const size_t asked = asker_.Questions().size();
  Choose("b");
  EXPECT_EQ(asker_.Questions().size(), asked);
  EXPECT_EQ(Loaded(), "scenery\\b.scn");
}

// "Połączono par końców torów: 7" of one scenery is not a result of the next; a title that showed
// a count goes back to the window's own title with the next result.
TEST_F(UnsavedScenery, ResultsGoWithTheirSceneryAndTheTitleComesBack) {
  const QString own = FMain->windowTitle();
  FMain->BuItemsSortClick();
  EXPECT_EQ(S(FMain->windowTitle()), "Liczba przemieszczeń: 0"_cp.data());
  EXPECT_FALSE(FMain->ResultLine().empty());
  FMain->Button29Click();  // another command with a result of its own
  EXPECT_EQ(FMain->windowTitle(), own);
  EXPECT_NE(FMain->ResultLine().find("przechyłki"_cp.data()), std::string::npos) << FMain->ResultLine();

  FMain->BuItemsSortClick();
  Choose("b");
  EXPECT_EQ(FMain->ResultLine(), "");
  EXPECT_NE(S(FMain->windowTitle()).find("b.scn"), std::string::npos) << S(FMain->windowTitle());

  FMain->ShowResult("Połączono par końców torów: 7"_cp.data());
  FMain->ButtonFTClick(1);
  EXPECT_EQ(FMain->ResultLine(), "");
}

// "Tak" with a file that cannot be written: the user is told, and the scenery with all its changes
// stays chosen, so nothing is lost by a failed save.
TEST_F(UnsavedScenery, AFailedSaveKeepsTheScenery) {
  Edit();
  ::chmod((root_ / "scenery/a.inc").c_str(), 0444);
  const size_t asked = asker_.Questions().size();
  asker_.Push(plat::AskAnswer::Yes);
  Choose("b");
  ::chmod((root_ / "scenery/a.inc").c_str(), 0644);
  ASSERT_EQ(asker_.Questions().size(), asked + 2);  // the question, then why the scenery stays
  EXPECT_NE(asker_.Questions().back().text.find("a.inc"), std::string::npos) << asker_.Questions().back().text;
  EXPECT_EQ(Loaded(), "scenery\\a.scn");
  EXPECT_EQ(ChosenRow(), "a");
  EXPECT_EQ(Read("scenery/a.inc"), kTrack1);
  ASSERT_EQ(launcher::ChangedFiles(*CurrentScenery).size(), 1u);  // the main file was written
  EXPECT_EQ(launcher::ChangedFiles(*CurrentScenery).front().name, "a.inc");
}

// A mode below 2 refills the list: the loaded scenery's unsaved work is asked about before
// anything of the new mode happens. "Anuluj", or "Tak" whose save fails, leaves the selector on
// the old mode with its settings and rows, the stored mode as it was and the scenery with its
// changes; "Nie" lets the scenery go and the mode change goes on, asked once.
TEST_F(UnsavedScenery, AModeChangeAnsweredAnulujLeavesTheOldMode) {
  struct Window {
    int mode, selector, rows;
    bool globals, halser, traction, vbo;
    int feedback;
    std::string ini, loaded;
    bool operator==(const Window&) const = default;
  };
  const auto now = [this] {
    return Window{UserMode,
                  FMain->ComboBoxTryb->currentIndex(),
                  FMain->ListBoxSc->count(),
                  FMain->ChBoGlobals->isChecked(),
                  FMain->ChBoHalser->isChecked(),
                  FMain->ChBoTraction->isChecked(),
                  FMain->ChBoVBO->isChecked(),
                  FMain->CoBoFeedback->currentIndex(),
                  ProgramIni->ReadString("VARNOLET", "usermode", "none"),
                  Loaded()};
  };
  Write("scenery/!ukryta.scn", kTrack2);  // a row that modes below 2 do not list
  FMain->ButtonFTClick(0);
  Choose("a");
  {
    // The new mode would tick "Używa globalnych ustawień VK45.INI".
    const QSignalBlocker quiet(FMain->ChBoGlobals);
    FMain->ChBoGlobals->setChecked(false);
  }
  ASSERT_EQ(FMain->ListBoxSc->count(), 3);
  for (const char* way : {"Anuluj", "failed save"}) {
    SCOPED_TRACE(way);
    Edit();
    if (std::string(way) == "failed save") ::chmod((root_ / "scenery/a.inc").c_str(), 0444);
    const Window before = now();
    const std::string ini = Read("VARNOLET.INI");
    const size_t asked = UnsavedQuestions();
    asker_.Push(std::string(way) == "Anuluj" ? plat::AskAnswer::Cancel : plat::AskAnswer::Yes);
    FMain->ComboBoxTryb->setCurrentIndex(0);
    FMain->ComboBoxTrybChange();
    ::chmod((root_ / "scenery/a.inc").c_str(), 0644);
    EXPECT_EQ(UnsavedQuestions(), asked + 1);
    const Window after = now();
    EXPECT_EQ(after.mode, 2);
    EXPECT_EQ(after.selector, 2);
    EXPECT_EQ(after.rows, 3);
    EXPECT_FALSE(after.globals);
    EXPECT_EQ(after.ini, "none");
    EXPECT_TRUE(after == before);
    // The failed save notes the edit copy of the main file it wrote; "Anuluj" writes nothing.
    if (std::string(way) == "Anuluj") {
      EXPECT_EQ(Read("VARNOLET.INI"), ini);
    }
    EXPECT_EQ(Read("scenery/a.inc"), kTrack1);
    ASSERT_NE(CurrentScenery, nullptr);
    EXPECT_FALSE(launcher::ChangedFiles(*CurrentScenery).empty());
    // A fresh load of "a" for the next way.
    Write("scenery/a.scn", std::string("FirstInit\r\ninclude a.inc end\r\n") + kTrack2);
    asker_.Push(plat::AskAnswer::No);
    FMain->ButtonFTClick(0);
    Choose("a");
  }

  Edit();
  const size_t asked = UnsavedQuestions();
  asker_.Push(plat::AskAnswer::No);
  FMain->ComboBoxTryb->setCurrentIndex(0);
  FMain->ComboBoxTrybChange();
  EXPECT_EQ(UnsavedQuestions(), asked + 1);
  EXPECT_EQ(UserMode, 0);
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "usermode", ""), "0");
  EXPECT_EQ(FMain->ListBoxSc->count(), 2);  // "!ukryta" left the list
  EXPECT_TRUE(FMain->ChBoGlobals->isChecked());
  EXPECT_EQ(Read("scenery/a.inc"), kTrack1);
}

// The list's refresh after an export asks once: "Anuluj" keeps the scenery and its changes, and
// neither the next activations (the question's own box closing is one) nor anything else asks
// again until a new export marks the list stale once more.
TEST_F(UnsavedScenery, ACancelledRefreshIsNotAskedAgainUntilSomethingNewHappens) {
  Edit();
  Write("scenery/EXPORT.SCN", "");
  const size_t asked = UnsavedQuestions();
  asker_.Push(plat::AskAnswer::Cancel);
  SceneryListStale = true;
  FMain->FormActivate();
  ASSERT_EQ(UnsavedQuestions(), asked + 1);
  for (int i = 0; i < 3; ++i) FMain->FormActivate();
  EXPECT_EQ(UnsavedQuestions(), asked + 1);
  EXPECT_EQ(Loaded(), "scenery\\a.scn");
  EXPECT_EQ(ChosenRow(), "a");
  EXPECT_EQ(FMain->ListBoxSc->count(), 2);  // not refilled
  EXPECT_EQ(launcher::ChangedFiles(*CurrentScenery).size(), 2u);

  // Another export: asked again, and "Nie" lets the list follow the disk.
  asker_.Push(plat::AskAnswer::No);
  SceneryListStale = true;
  FMain->FormActivate();
  EXPECT_EQ(UnsavedQuestions(), asked + 2);
  EXPECT_EQ(FMain->ListBoxSc->count(), 3);
  EXPECT_FALSE(SceneryListStale);
  FMain->FormActivate();
  EXPECT_EQ(UnsavedQuestions(), asked + 2);
}
