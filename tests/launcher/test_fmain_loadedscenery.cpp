// The loaded scenery is one fact: after every command that changes the loaded scenery, its train
// sets or the list's rows, a click on another scenery answered "Anuluj" leaves the list showing
// the loaded scenery's row, and "Uruchom symulator" starts the stand-in simulator on the loaded
// scenery under its own name, with its own text in the temporary file.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Freplace.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Structuretree.h"
#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Unsavedwork.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

// przyklad's memory cell as an entry edit leaves it: the unsaved work a click on another row asks
// about, and a mark of the loaded scenery's own text in the temporary file.
constexpr const char* kEditedCell = "node -1 0 mc_blok memcell 130 1 3 blok_zajety 0 0 t1 endmemcell";
// A set of one vehicle as the clipboard or the store gives it.
constexpr const char* kOtherSet =
    "trainset none none 0 0\r\nnode -1 0 EN57-9001s dynamic PKP\\EN57 en57-001s 6bs 0 headdriver 119 0 "
    "enddynamic\r\nendtrainset\r\n";

class LoadedScenery : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* leftover : {"VARNOLET.INI", "standin-run.txt", "VK45.EXE"}) fs::remove(root_ / leftover);
    fs::copy_file(STANDIN_SIMULATOR, root_ / "VK45.EXE");
    OpenIni().WriteString("VARNOLET", "lang", "pl");
    TFMain::ReadClipboard = [] { return std::string(kOtherSet); };
    TFMain::ShowReplaceDialog = [](TFReplace&) {};
  }
  void TearDown() override {
    delete FMain;
    TFMain::ReadClipboard = readClipboard_;
    TFMain::ShowReplaceDialog = showReplace_;
  }
  std::function<std::string()> readClipboard_ = TFMain::ReadClipboard;
  std::function<void(TFReplace&)> showReplace_ = TFMain::ShowReplaceDialog;

  void Open(int mode) {
    UserMode = int8_t(mode);
    // The launcher closed before takes the settings with it.
    if (!ProgramIni) OpenIni();
    new TFMain();
    FMain->show();
    // No start dialog: the start goes on at once.
    FMain->ChBoOpis->setChecked(false);
  }
  // A click on a row of the scenery list.
  void Click(const std::string& name) {
    auto rows = FMain->ListBoxSc->findItems(plat::QStringFromCp1250(name), Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1) << name;
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
  }
  void ChooseTrainSet() {
    ASSERT_GE(FMain->ListBoxSk->count(), 1);
    FMain->ListBoxSk->setCurrentRow(0);
    FMain->ListBoxSkClick();
  }
  // The entry edit that leaves unsaved work in przyklad's main file.
  void EditCell() {
    ASSERT_NE(CurrentScenery, nullptr);
    SymItem* cell = CurrentScenery->List(symtype::MemCell)->ObjectOf("mc_blok");
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(launcher::ReplaceEntryText(*cell, kEditedCell), nullptr);
  }
  size_t UnsavedQuestions() const {
    size_t n = 0;
    for (const auto& q : asker_.Questions()) n += q.text.rfind(launcher::kUnsavedQuestion, 0) == 0;
    return n;
  }
  std::string CurrentRow() const {
    const QListWidgetItem* row = FMain->ListBoxSc->currentItem();
    return row && row->isSelected() ? plat::Cp1250FromQString(row->text()) : std::string();
  }
  std::string WaitForRecord() {
    for (int i = 0; i < 1000; ++i) {
      if (Exists("standin-run.txt")) {
        std::string record = Read("standin-run.txt");
        if (record.find("--- end ---") != std::string::npos && record.rfind("--- end ---") > record.find("scenery\\"))
          return record;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Exists("standin-run.txt") ? Read("standin-run.txt") : std::string();
  }
  // A key pressed on the scenery list, as the user presses it.
  static void Key(int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(FMain->ListBoxSc, &press);
  }
  // The mouse pressed on one row of the list and let go over another.
  static void Drag(const std::string& from, const std::string& to) {
    QListWidget* list = FMain->ListBoxSc;
    auto at = [list](const std::string& name) {
      auto rows = list->findItems(plat::QStringFromCp1250(name), Qt::MatchExactly);
      if (rows.size() != 1) return QPointF(-1, -1);
      list->scrollToItem(rows.front());
      return QPointF(list->visualItemRect(rows.front()).center());
    };
    const QPointF start = at(from);
    QMouseEvent press(QEvent::MouseButtonPress, start, list->viewport()->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &press);
    const QPointF end = at(to);
    QMouseEvent move(QEvent::MouseMove, end, list->viewport()->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, list->viewport()->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &release);
  }
  QAction* StoredSetItem() const {
    for (QAction* a : FMain->PopupMenuSk->actions())
      if (a->property("Tag").toInt() == 0) return a;
    return nullptr;
  }
};

}  // namespace

// Every control that changes the loaded scenery, its train sets or the list's rows, then a click on
// "kursy" answered "Anuluj", then the start.
TEST_F(LoadedScenery, TheStartTakesTheLoadedSceneryAfterEveryControlAndACancelledClick) {
  struct Row {
    const char* control;
    int mode;  // the user mode the launcher opens in
    std::function<void()> run;
  };
  const Row rows[] = {
      {"a click on its row", 2, [] {}},
      {"a click on its row again", 2, [this] { Click("przyklad"); }},
      {"a double click (activation) on its row", 2,
       [] { emit FMain->ListBoxSc->itemActivated(FMain->ListBoxSc->currentItem()); }},
      {"\"SCM\" answered \"Anuluj\"", 2,
       [this] {
         EditCell();
         asker_.Push(plat::AskAnswer::Cancel);
         FMain->ButtonSCM->click();
       }},
      {"\"Losuj tekstury\"", 2, [] { FMain->BuTexRnd->click(); }},
      {"\"Losuj tekstury\", then its row again answered \"Anuluj\"", 2,
       [this] {
         FMain->BuTexRnd->click();
         EditCell();
         asker_.Push(plat::AskAnswer::Cancel);
         Click("przyklad");
       }},
      {"\"Popraw pojazdy\"", 2, [] { FMain->BuTrainSetClick(0); }},
      {"the train-set menu: the clipboard's set", 2,
       [] { FMain->MenuSkClick(FMain->PopupMenuSk->findChild<QAction*>("MenuSkV")); }},
      {"the train-set menu: a stored set", 2,
       [this] {
         FMain->MenuSkAClick();  // the chosen set into the store
         QAction* stored = StoredSetItem();
         ASSERT_NE(stored, nullptr);
         FMain->MenuSkClick(stored);
       }},
      {"the End key answered \"Anuluj\"", 2,
       [this] {
         EditCell();
         asker_.Push(plat::AskAnswer::Cancel);
         Key(Qt::Key_End);
       }},
      {"a press on its row let go over \"stacja\" answered \"Anuluj\"", 2,
       [this] {
         EditCell();
         asker_.Push(plat::AskAnswer::Cancel);
         Drag("przyklad", "stacja");
       }},
      {"the mode switch up (rows join the list)", 1,
       [] {
         FMain->ComboBoxTryb->setCurrentIndex(2);
         FMain->ComboBoxTrybChange();
       }},
      {"the mode switch down answered \"Anuluj\"", 2,
       [this] {
         EditCell();
         asker_.Push(plat::AskAnswer::Cancel);
         FMain->ComboBoxTryb->setCurrentIndex(1);
         FMain->ComboBoxTrybChange();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.control);
    for (const char* leftover : {"standin-run.txt", "scenery/$przyklad.scn", "scenery/$kursy.scn"})
      fs::remove(root_ / leftover);
    Open(row.mode);
    Click("przyklad");
    SymScenery* const loaded = FMain->LoadedScenery();
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->fileName, "scenery\\przyklad.scn");
    ChooseTrainSet();
    row.run();
    ASSERT_EQ(FMain->LoadedScenery(), loaded);
    EXPECT_EQ(CurrentRow(), "przyklad");
    // The unsaved work the click on "kursy" asks about.
    EditCell();
    const size_t asked = UnsavedQuestions();
    asker_.Push(plat::AskAnswer::Cancel);
    Click("kursy");
    ASSERT_EQ(UnsavedQuestions(), asked + 1);
    EXPECT_NE(asker_.Questions().back().text.find("przyklad.scn"), std::string::npos);

    // The list, the title and the launcher all name the loaded scenery.
    EXPECT_EQ(FMain->LoadedScenery(), loaded);
    EXPECT_EQ(CurrentRow(), "przyklad");
    EXPECT_EQ(FMain->LoadedSceneryName(), "przyklad");
    EXPECT_EQ(plat::Cp1250FromQString(FMain->windowTitle()).rfind("Przykładowa linia Żółw - Dąbrowa :: "_cp, 0), 0u)
        << S(FMain->windowTitle());

    // The start: its file named after the loaded scenery, holding the loaded scenery's text.
    ChooseTrainSet();
    ASSERT_TRUE(FMain->ButtonStart->isEnabled());
    FMain->ButtonStart->click();
    const std::string record = WaitForRecord();
    EXPECT_NE(record.find("arguments: -s $przyklad.scn -v "), std::string::npos)
        << record << asker_.Questions().back().text;
    EXPECT_NE(record.find("--- scenery\\$przyklad.scn ---"), std::string::npos) << record;
    EXPECT_FALSE(Exists("scenery/$kursy.scn"));
    const std::string written = Exists("scenery/$przyklad.scn") ? Read("scenery/$przyklad.scn") : std::string();
    EXPECT_NE(written.find("//$n Przykładowa linia Żółw - Dąbrowa\r\n"_cp), std::string::npos);
    EXPECT_NE(written.find(kEditedCell), std::string::npos);
    EXPECT_EQ(written.find("//$n Kursy"), std::string::npos);
    delete FMain;
  }
}

// The store the export wrote belongs to the scenery it was written from: once that scenery goes
// (the list refilled, or it is loaded anew from its file), "Edytor scenerii" no longer opens it.
TEST_F(LoadedScenery, TheExportedStoreGoesWithItsScenery) {
  const auto savedHook = TFMain::ImportStoreHook;
  TFMain::ImportStoreHook = [](SymScenery& scenery, std::string& store) {
    store = scenery.fileName == "scenery\\przyklad.scn" ? "przyklad_1.VSF" : "inna_1.VSF";
    return std::string();
  };
  std::vector<std::string> opened;
  Faces().editorOpenStore = [&](const std::string& name) {
    opened.push_back(name);
    return true;
  };
  struct Row {
    const char* way;
    std::function<void()> run;
  };
  const Row rows[] = {
      {"the list refilled", [] { FMain->ButtonFTClick(0); }},
      {"loaded anew after \"Losuj tekstury\"",
       [this] {
         FMain->BuTexRnd->click();
         asker_.Push(plat::AskAnswer::No);  // the textures drawn are let go
         Click("przyklad");
       }},
      {"the mode switch down", [] {
         FMain->ComboBoxTryb->setCurrentIndex(1);
         FMain->ComboBoxTrybChange();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    Open(2);
    Click("przyklad");
    ChooseTrainSet();
    FMain->BuBinSave3Click();
    ASSERT_TRUE(FMain->BuEditor->isEnabled());
    opened.clear();
    FMain->BuEditorClick();
    EXPECT_EQ(opened, std::vector<std::string>{"przyklad_1.VSF"});
    row.run();
    opened.clear();
    FMain->BuEditorClick();
    EXPECT_TRUE(opened.empty()) << opened.front();
    delete FMain;
  }
  TFMain::ImportStoreHook = savedHook;
}


// The keys and a press dragged to another row move the list's current row without a click: the row
// they leave current is chosen as a click chooses it, and the start takes it.
TEST_F(LoadedScenery, TheRowTheKeysOrADragLeaveIsTheLoadedOne) {
  struct Row {
    const char* way;
    std::function<void()> run;
    const char* shown;  // the row left current and loaded ("" for the row below przyklad)
  };
  const Row rows[] = {
      {"Down", [] { Key(Qt::Key_Down); }, ""},
      {"Home", [] { Key(Qt::Key_Home); }, "!robocza"},
      {"End", [] { Key(Qt::Key_End); }, "zwrotnice"},
      {"a typed \"k\"", [] { Key(Qt::Key_K, "k"); }, "kursy"},
      {"a press on przyklad let go over kursy", [] { Drag("przyklad", "kursy"); }, "kursy"},
      {"a press on kursy let go over kursy (a click)", [] { Drag("kursy", "kursy"); }, "kursy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    for (const char* leftover : {"standin-run.txt", "scenery/$przyklad.scn", "scenery/$kursy.scn"})
      fs::remove(root_ / leftover);
    Open(2);
    Click("przyklad");
    const int below = FMain->ListBoxSc->currentRow() + 1;
    ASSERT_LT(below, FMain->ListBoxSc->count());
    const std::string expected =
        *row.shown ? row.shown : plat::Cp1250FromQString(FMain->ListBoxSc->item(below)->text());
    row.run();
    EXPECT_EQ(CurrentRow(), expected);
    ASSERT_NE(FMain->LoadedScenery(), nullptr);
    EXPECT_EQ(FMain->LoadedSceneryName(), expected);
    EXPECT_EQ(FMain->LoadedScenery()->fileName, "scenery\\" + expected + ".scn");
    delete FMain;
  }
}

// A key that moves no row chooses none: with no scenery chosen, the row the list makes current as it
// takes the focus stays unloaded through Shift, Tab and Ctrl+C, and so does the loaded one after a
// click on it.
TEST_F(LoadedScenery, AKeyThatMovesNoRowChoosesNone) {
  Open(2);
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(FMain->ListBoxSc, &focus);
  const int shown = FMain->ListBoxSc->currentRow();
  for (int key : {int(Qt::Key_Shift), int(Qt::Key_Tab), int(Qt::Key_C)}) {
    SCOPED_TRACE(key);
    QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_C ? Qt::ControlModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(FMain->ListBoxSc, &press);
    EXPECT_EQ(FMain->LoadedScenery(), nullptr);
    EXPECT_EQ(FMain->ListBoxSc->currentRow(), shown);
  }
  Click("przyklad");
  SymScenery* const loaded = FMain->LoadedScenery();
  EditCell();
  Key(Qt::Key_Shift);
  EXPECT_EQ(FMain->LoadedScenery(), loaded);
  EXPECT_EQ(UnsavedQuestions(), 0u);
}
