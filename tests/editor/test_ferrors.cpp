// The error checker's window with the editor: ticks, the run, a category click, "Pokaż obiekt"
// and the editor's key "b", over the sample's faulty store.
#include <gtest/gtest.h>

#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <filesystem>

#include "editor/Feditor.h"
#include "editor/Errorcheck.h"
#include "editor/Ferrors.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"
#include "support/TestSupport.h"

using namespace plat::literals;

namespace {

int RowOf(int code) {
  const auto& t = editor::ErrorCategories();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i].code == code) return int(i);
  return -1;
}

// The editor over a root holding the sample's faulty store, and the checker opened from its menu.
class ErrorWindowTest : public ::testing::Test {
 protected:
  ErrorWindowTest() {
    std::filesystem::create_directories(scratch / "vsfdata");
    std::filesystem::copy_file(testing_support::SourceDir() / "sample/vsfdata/bledy.vsf",
                               scratch / "vsfdata/bledy.vsf");
    store::CurrentStore = nullptr;
    editor = new TFEditor();
    editor->show();
    QApplication::processEvents();
  }
  ~ErrorWindowTest() override {
    delete FErrors;
    delete editor;
    store::CurrentStore = nullptr;
    store::StoreOriginX = store::StoreOriginY = 0;
  }
  void PressB() {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(editor, &key);
  }

  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  TFEditor* editor = nullptr;
};

TEST_F(ErrorWindowTest, AUserListsTheFaultsJumpsToOneAndStepsToTheEnd) {
  ASSERT_EQ(editor->FileName, "bledy.vsf");
  EXPECT_FALSE(editor->ErrorWalk);
  editor->Wyszukiwarkabdw1Click();
  ASSERT_NE(FErrors, nullptr);
  TFErrors* w = FErrors;
  EXPECT_TRUE(editor->ErrorWalk);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Wyszukiwarka błędów w VSF"));
  ASSERT_EQ(w->CheckListBox1->count(), 55);
  for (int i = 0; i < 55; ++i) EXPECT_EQ(w->CheckListBox1->item(i)->checkState(), Qt::Checked) << i;
  EXPECT_EQ(w->ComboBox1->currentText(), "50");
  EXPECT_EQ(w->Label2->text(), QString::fromUtf8("Znalezione błędy:"));
  EXPECT_EQ(w->CheckBox1->text(), QString::fromUtf8("Jedynie policz błędy"));
  EXPECT_TRUE(w->ChBoZatrzymaj->isChecked());

  w->Button1Click();
  // A code without a check keeps the user's tick: it is grey and its tool tip says the run
  // passes it over.
  EXPECT_EQ(w->CheckListBox1->item(RowOf(1007))->checkState(), Qt::Checked);
  EXPECT_FALSE(w->CheckListBox1->item(RowOf(1007))->toolTip().isEmpty());
  EXPECT_EQ(w->CheckListBox1->item(RowOf(1004))->checkState(), Qt::Checked);
  const int lines = w->ListBox1->count();
  ASSERT_GT(lines, 2);
  EXPECT_TRUE(w->ListBox1->item(lines - 1)->text().startsWith(QString::fromUtf8("Łącznie błędów: ")));

  // A click on the poles' link category selects its fault line.
  w->CheckListBox1->setCurrentRow(RowOf(4002));
  w->CheckListBox1Click();
  const int row = w->ListBox1->currentRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(w->ListBox1->item(row)->text(), "K1 nieprawidłowo połączony z K2");

  // "Pokaż obiekt" on a summary line does nothing and leaves the window open.
  w->ListBox1->setCurrentRow(row + 1);
  w->Button2Click();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(editor->State.LocatePending);
  // On the fault line it hands the pole over and closes; the editor shows it as a placed object.
  w->ListBox1->setCurrentRow(row);
  w->Button2Click();
  EXPECT_FALSE(w->isVisible());
  ASSERT_TRUE(editor->State.LocatePending);
  store::VsfRecord* pole = editor->State.LocateTarget;
  ASSERT_NE(pole, nullptr);
  editor->FormActivate();
  EXPECT_EQ(editor->Paint.SelectedPoint, pole);
  EXPECT_FALSE(editor->State.LocatePending);
  EXPECT_EQ(editor->Paint.EditLayer, 1u << 4) << "the catenary layer";

  // "b" with no line selected examines line 1 first (line 0 is passed): a track, selected and
  // shown with its text as the editor's caption.
  w->ListBox1->setCurrentRow(-1);
  w->ListBox1->clearSelection();
  PressB();
  ASSERT_EQ(w->Checker.lines[0].text, "tor2 nie jest styczny od P2 z krzywa");
  EXPECT_EQ(w->ListBox1->currentRow(), 2) << "line 1 is a summary";
  EXPECT_EQ(plat::Cp1250FromQString(editor->windowTitle()), "krzywa jest krzywą B:"_cp);
  ASSERT_NE(editor->Paint.Selected, nullptr);
  EXPECT_EQ(editor->Paint.EditLayer, 1u << 1);
  int faultLines = 0;
  for (size_t i = 3; i < w->Checker.lines.size(); ++i) faultLines += w->Checker.lines[i].id != 0;
  // Steps pass over summaries to the end; then error walking stops.
  int steps = 1;
  while (editor->ErrorWalk && steps < 100) {
    PressB();
    ++steps;
  }
  EXPECT_FALSE(editor->ErrorWalk);
  EXPECT_EQ(steps, 1 + faultLines + 1) << "the first step, one per further fault line, one that finds none";
}

TEST_F(ErrorWindowTest, TicksSurviveHidingAndALineNeverNamesAnotherFilesRecord) {
  editor->Wyszukiwarkabdw1Click();
  TFErrors* w = FErrors;
  w->CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  w->close();
  editor->Wyszukiwarkabdw1Click();
  EXPECT_EQ(w->CheckListBox1->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(w->CheckListBox1->item(1)->checkState(), Qt::Checked);

  w->ChBoZerowe->setChecked(true);
  std::vector<Qt::CheckState> before;
  for (int i = 0; i < w->CheckListBox1->count(); ++i) before.push_back(w->CheckListBox1->item(i)->checkState());
  w->Button1Click();
  // A search leaves the user's ticks as they were; a category without its check is grey and
  // says why.
  for (int i = 0; i < w->CheckListBox1->count(); ++i) {
    QListWidgetItem* item = w->CheckListBox1->item(i);
    EXPECT_EQ(item->checkState(), before[size_t(i)]) << i;
    if (!editor::ErrorChecker::CategoryHasCheck(size_t(i))) {
      EXPECT_FALSE(item->toolTip().isEmpty()) << i;
    }
  }
  // The same file read again: its lines no longer hand records over, and "b" stops at once.
  ASSERT_TRUE(editor->OpenScenery("bledy.vsf"));
  for (int i = 0; i < w->ListBox1->count(); ++i) {
    w->ListBox1->setCurrentRow(i);
    w->Button2Click();
    EXPECT_FALSE(editor->State.LocatePending) << i;
  }
  w->ListBox1->setCurrentRow(-1);
  PressB();
  EXPECT_FALSE(editor->ErrorWalk);
}

TEST(ErrorWindow, TheStopLimitFollowsItsControls) {
  TFErrors w;
  EXPECT_EQ(w.StopLimit(), 50);
  w.ComboBox1->setCurrentText("20");
  EXPECT_EQ(w.StopLimit(), 20);
  // A limit that is no whole number of its range is refused with the field's name, not taken as 50.
  for (const char* junk : {"abc", "", "1e999", "nan", "6O", "0", "2.5"}) {
    w.ComboBox1->setCurrentText(junk);
    std::string refusal;
    EXPECT_EQ(w.StopLimit(&refusal), std::nullopt) << junk;
    EXPECT_NE(refusal.find("Zatrzymuj pracochłonne po ...\" przyjmuje liczbę całkowitą od 1 do 1000000000"_cp),
              std::string::npos)
        << refusal;
  }
  w.ChBoZatrzymaj->setChecked(false);
  EXPECT_EQ(w.StopLimit(), 1000000000);
  // Clicking a category while the result list is empty does nothing.
  w.CheckListBox1->setCurrentRow(3);
  w.CheckListBox1Click();
  EXPECT_EQ(w.ListBox1->currentRow(), -1);
}

}  // namespace

TEST_F(ErrorWindowTest, CountOnlyKeepsTheSummariesAndExportWritesTheList) {
  // Both were live in the window and did nothing.
  editor->Wyszukiwarkabdw1Click();
  ASSERT_NE(FErrors, nullptr);
  TFErrors* w = FErrors;
  w->Button1Click();
  const int full = w->ListBox1->count();
  std::vector<std::string> summaries;
  for (size_t i = 0; i < w->Checker.lines.size(); ++i)
    if (w->Checker.lines[i].id == 0) summaries.push_back(w->Checker.lines[i].text);
  ASSERT_LT(int(summaries.size()), full);

  w->CheckBox1->setChecked(true);
  w->Button1Click();
  ASSERT_EQ(w->ListBox1->count(), int(summaries.size()));
  for (int i = 0; i < w->ListBox1->count(); ++i)
    EXPECT_EQ(plat::Cp1250FromQString(w->ListBox1->item(i)->text()), summaries[size_t(i)]);
  // A category's line is its summary now: one ending in its count.
  int categories = 0;
  for (int32_t first : w->FirstLineOfCategory) {
    if (first < 0) continue;
    ++categories;
    ASSERT_LT(first, w->ListBox1->count());
    EXPECT_NE(w->Checker.lines[size_t(first)].text.find(": "), std::string::npos);
  }
  EXPECT_GT(categories, 0);

  const std::filesystem::path out = scratch.path() / "lista.txt";
  w->ChooseExportFile = [&] { return out; };
  w->Button3Click();
  std::string expected;
  for (const std::string& s : summaries) expected += s + "\r\n";
  EXPECT_EQ(testing_support::ReadFile(out), expected);
}

// "Pokaż obiekt" on a signal's line, with a track selected before: the editor selects that signal
// alone, chooses it in the signal list and names it in the caption, whether it stands by a track
// or by none. Once the caption and the selection stayed on a track.
TEST_F(ErrorWindowTest, ShowObjectOnASignalLineSelectsTheSignal) {
  editor->Wyszukiwarkabdw1Click();
  TFErrors* w = FErrors;
  w->Button1Click();
  store::VsfRecord* track = nullptr;
  editor->Store.EachCountedSlot([&](store::VsfRecord* r) {
    if (!track && store::IsPathSegment(r)) track = r;
  });
  ASSERT_NE(track, nullptr);
  int shown = 0;
  for (int i = 0; i < w->ListBox1->count(); ++i) {
    store::VsfRecord* r = w->Checker.RecordOfLine(size_t(i));
    if (!r || !store::IsSignalOfType(r, -1)) continue;
    SCOPED_TRACE(w->Checker.lines[size_t(i)].text);
    ++shown;
    editor->ShowSelection(track);
    w->ListBox1->setCurrentRow(i);
    w->Button2Click();
    editor->FormActivate();
    EXPECT_EQ(editor->Paint.SelectedPoint, r);
    EXPECT_EQ(editor->Paint.Selected, nullptr) << "no track is selected";
    const std::string caption = plat::Cp1250FromQString(editor->windowTitle());
    EXPECT_EQ(caption, std::string("Wybrany sygnał: "_cp) + store::GetObjectText(r));
    EXPECT_EQ(caption.find("odcinek"), std::string::npos) << caption;
    QListWidgetItem* chosen = editor->LiBoSignal->currentItem();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->data(Qt::UserRole).toUInt(), store::IdOfRecord(r));
  }
  EXPECT_GE(shown, 3) << "the sample lists faults of several signals";
}
