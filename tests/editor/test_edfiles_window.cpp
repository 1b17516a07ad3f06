// The editor window on a copy of the sample root: a user picks a track, drags the map, saves
// twice and finds two numbered versions and two save-log records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QRadioButton>
#include <cmath>
#include <filesystem>

#include "common/Dbf.h"
#include "editor/Feditor.h"
#include "editor/Picking.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class SampleEditor : public ::testing::Test {
 protected:
  SampleEditor() : cwd_(root_.path()), scope_(&asker_) {
    fs::copy(sample_, root_.path(), fs::copy_options::recursive);
    for (const char* stray : {"vsfdata/vsfdata.dbf"}) fs::remove(root_.path() / stray);
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    ProgramIni = std::make_unique<plat::IniFile>(root_.path() / "VARNOLET.INI");
    ProgramIni->WriteString("VSFDATA", "VSFDATA", "przyklad.vsf");
  }
  ~SampleEditor() override { ProgramIni.reset(); }

  fs::path sample_ = fs::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root_;
  testing_support::WorkingDir cwd_;
  plat::ScriptedAsker asker_{plat::AskAnswer::Cancel};
  plat::AskerScope scope_;
};

// Brings the first track of the store under the finest zoom and clicks on it.
store::VsfRecord* ClickFirstTrack(TFEditor& editor, editor::ScreenPoint& at) {
  store::VsfRecord* track = nullptr;
  for (int s = 1; s < editor.Store.SlotCount() && !track; ++s) {
    store::VsfRecord* r = editor.Store.SlotAt(s);
    if (r->count > 0 && editor::LinePickable(r, 2, 0xFFFFFFFFu)) track = r;
  }
  if (!track) return nullptr;
  editor.View.ViewCentreX = track->points[1].x;
  editor.View.ViewCentreY = track->points[1].y;
  editor.SetZoom(6);
  editor.View.UpdateDrawCentre();
  at = editor.View.WorldToScreen(track->points[1].x, track->points[1].y);
  editor.Image1MouseDown(0, at.x, at.y);
  editor.Image1MouseUp(0, at.x, at.y);
  return track;
}

}  // namespace

TEST_F(SampleEditor, PickDragAndSaveTwice) {
  auto editor = std::make_unique<TFEditor>();
  editor->show();
  QApplication::processEvents();
  ASSERT_EQ(editor->FileName, "przyklad.vsf");
  editor->WarstwaClick(1);

  editor::ScreenPoint at;
  store::VsfRecord* track = ClickFirstTrack(*editor, at);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(editor->Paint.Selected, track);

  // A drag of 30 pixels to the east pans the map by as much.
  const int32_t before = editor->View.ViewCentreX;
  editor->Image1MouseDown(editor::ssLeft, 100, 100);
  editor->Image1MouseMove(editor::ssLeft, 120, 100);
  editor->Image1MouseUp(0, 130, 100);
  EXPECT_EQ(editor->View.ViewCentreX, before - 30 * editor->View.UnitsPerPixel);
  EXPECT_EQ(editor->Paint.Selected, track);  // a drag picks nothing

  editor->BuSaveClick();
  editor->BuSaveClick();
  EXPECT_EQ(editor->FileName, "przyklad_2.vsf");
  EXPECT_TRUE(fs::exists(root_.path() / "vsfdata" / "przyklad_1.vsf"));
  EXPECT_TRUE(fs::exists(root_.path() / "vsfdata" / "przyklad_2.vsf"));
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", ""), "przyklad_2.vsf");
  DBFile log;
  ASSERT_TRUE(log.Open("vsfdata\\vsfdata.dbf", dbReadShared));
  EXPECT_EQ(log.RecordCount(), 2);
  EXPECT_EQ(editor->LiBoTeren->findItems("przyklad_2.vsf", Qt::MatchFixedString).size(), 1);
}

TEST_F(SampleEditor, AFileThatDoesNotLoadIsNotKept) {
  testing_support::WriteFile(root_.path() / "vsfdata" / "zly.vsf", "not a store");
  auto editor = std::make_unique<TFEditor>();
  const int slotCount = editor->Store.SlotCount();
  EXPECT_FALSE(editor->OpenScenery("zly.vsf"));
  EXPECT_EQ(editor->FileName, "przyklad.vsf");
  EXPECT_EQ(editor->Store.SlotCount(), slotCount);
  EXPECT_EQ(ProgramIni->ReadString("VSFDATA", "VSFDATA", ""), "przyklad.vsf");
}

TEST_F(SampleEditor, GroupClicksFloodAndClear) {
  auto editor = std::make_unique<TFEditor>();
  editor->show();
  QApplication::processEvents();
  editor->WarstwaClick(1);
  editor->RaGrMark[2]->setChecked(true);
  editor->RaGrMarkClick();
  editor::ScreenPoint at;
  store::VsfRecord* track = ClickFirstTrack(*editor, at);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(store::RecordMark(track), 2);
  EXPECT_TRUE(editor->Paint.GroupColouring);
  editor->BuNoGroupClick();
  EXPECT_EQ(store::RecordMark(track), 0);
  EXPECT_EQ(editor->MarkingMode, 0);
  // A click right after the window is activated belongs to the activation.
  editor->FormActivate();
  editor->Image1MouseUp(0, at.x, at.y);
  EXPECT_EQ(store::RecordMark(track), 0);
}

namespace {

double Heading(const store::StorePoint& from, const store::StorePoint& to) {
  return std::atan2(double(to.y) - double(from.y), double(to.x) - double(from.x));
}

}  // namespace

// A user moves the start of a turnout, saves, opens the saved version and finds the turnout
// whole: the branch starts where the main line starts and leaves it as the turnout repair shaped
// it after the move (its template's shape).
TEST_F(SampleEditor, MovedTurnoutIsSavedWhole) {
  auto editor = std::make_unique<TFEditor>();
  editor->show();
  QApplication::processEvents();
  editor->WarstwaClick(1);
  int slot = 0;
  for (int s = 1; s < editor->Store.SlotCount() && !slot; ++s)
    if (store::IsTrackSwitch(editor->Store.SlotAt(s))) slot = s;
  ASSERT_NE(slot, 0) << "the sample has a track turnout";
  store::VsfRecord* turnout = editor->Store.SlotAt(slot);
  store::VsfRecord* branch = editor->Store.SecondSlotOf(turnout);
  const store::StorePoint start = turnout->End1();

  editor->ShowSelection(turnout);
  editor->View.ViewCentreX = start.x;
  editor->View.ViewCentreY = start.y;
  editor->SetZoom(6);
  editor->View.UpdateDrawCentre();
  editor->RaGrPointSet[1]->setChecked(true);  // "Point1 - P[0]"
  editor->BuPointSetClick();
  ASSERT_EQ(editor->PendingAction, 1);
  editor::ScreenPoint at = editor->View.WorldToScreen(start.x, start.y);
  at.x += 12, at.y -= 7;  // 1.5 m east, 0.9 m north
  editor->Image1MouseDown(0, at.x, at.y);
  editor->Image1MouseUp(0, at.x, at.y);
  ASSERT_NE(turnout->End1().x.Get(), start.x.Get());
  const double opening =
      Heading(branch->End1(), branch->Control1()) - Heading(turnout->End1(), turnout->Control1());

  editor->BuSaveClick();
  store::BinManager saved;
  ASSERT_EQ(saved.LoadFromFile(root_.path() / "vsfdata" / editor->FileName), store::VsfLoad::Loaded);
  store::VsfRecord* main = saved.SlotAt(slot);
  ASSERT_TRUE(store::IsTrackSwitch(main));
  store::VsfRecord* savedBranch = saved.SecondSlotOf(main);
  EXPECT_EQ(savedBranch->End1().x.Get(), main->End1().x.Get());
  EXPECT_EQ(savedBranch->End1().y.Get(), main->End1().y.Get());
  EXPECT_NEAR(Heading(savedBranch->End1(), savedBranch->Control1()) - Heading(main->End1(), main->Control1()),
              opening, 1e-3);
}

#include <QTimer>

#include "convert/Fexport.h"

// The editor's export of the sample store eksport.vsf writes signals, objects, a train set,
// terrain, catenary and forest walls; the editor loads the sample's cell map for it, so the train
// set's track carries its cell prefix.
TEST_F(SampleEditor, ExportWritesSignalsObjectsAndTrainSet) {
  auto editor = std::make_unique<TFEditor>();
  ASSERT_TRUE(editor->OpenScenery("eksport.vsf"));
  // The dialog is modal: the export button is pressed from inside its loop, and a dialog still
  // open a little later is closed so that a failure cannot hang the test.
  QTimer::singleShot(0, [] { FExport->BuExportSCNClick(); });
  // Tied to the editor: once the editor (and with it the dialog) is gone the timer must not fire.
  QTimer::singleShot(5000, editor.get(), [] {
    if (FExport) FExport->close();
  });
  editor->Button16Click();
  EXPECT_TRUE(FExport->LastError.empty()) << FExport->LastError;
  std::string text = testing_support::ReadFile(root_.path() / "scenery" / "EXPORT.SCN");
  for (const char* expected :
       {"include sem/sp4.inc IIISp12 ", "node -1 0 budka model ",
        "\r\ntrainset none PRZ_t1 40 0.0\r\nnode -1 0 EN57-1 dynamic ", "node -1 0 none  triangles grass\r\n",
        "node -1 0 12.3 triangles grass\r\n", "include tra/hm.inc 0012300 ", "node -1 0 r3 traction ",
        "include tr/slup-2j.inc ", "node -1 0 none triangles las1\r\n",
        "node -1 0 s12.3 triangles grass\r\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}
