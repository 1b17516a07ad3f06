// The editor window on a copy of the sample root: a user picks a track, drags the map, saves
// twice and finds two numbered versions and two save-log records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QRadioButton>
#include <cmath>
#include <filesystem>

#include "SampleEditor.h"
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
