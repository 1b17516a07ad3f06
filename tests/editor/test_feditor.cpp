#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPalette>
#include <QTimer>
#include <algorithm>

#include "editor/Feditor.h"
#include "shell/Globals.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using testing_support::P;

namespace {

// An editor window over a root whose "vsfdata\" holds one small store.
class EditorWindowTest : public ::testing::Test {
 protected:
  EditorWindowTest() {
    store::BinManager bin;
    testing_support::StoreBuilder build(bin);
    build.Straight(P(0, 0), P(100, 0));
    build.Straight(P(0, 0), P(0, 50), 0x7101);
    bin.Header()->zoom = 12;
    std::filesystem::create_directories(scratch / "vsfdata");
    EXPECT_TRUE(bin.SaveToFile(scratch / "vsfdata/A.VSF"));
    store::CurrentStore = nullptr;
    window = new TFEditor();
    window->resize(900, 700);
    window->show();
    QApplication::processEvents();
  }
  ~EditorWindowTest() override { delete window; }

  testing_support::ScratchDir scratch;
  testing_support::WorkingDir cwd{scratch.path()};
  TFEditor* window = nullptr;
};

TEST_F(EditorWindowTest, OpensTheFirstStoreWithTracksAsTheEditLayer) {
  EXPECT_EQ(window->FileName, "A.VSF");
  EXPECT_EQ(window->Store.SlotCount(), 3);
  EXPECT_EQ(window->View.ZoomShift, 12);
  EXPECT_EQ(window->LiBoZoom->currentRow(), 5);
  EXPECT_EQ(window->Paint.EditLayer, editor::kLayerTracks);
  EXPECT_TRUE(window->WarstwaItems[1]->isChecked());
  EXPECT_FALSE(window->Image1->Picture.isNull());
}

TEST_F(EditorWindowTest, LayerMenusFollowTheirRules) {
  // Choosing the edit layer again does not repaint.
  window->TimerAutoSave->stop();
  window->WarstwaClick(1);
  EXPECT_FALSE(window->TimerAutoSave->isActive());
  window->WarstwaClick(2);
  EXPECT_TRUE(window->TimerAutoSave->isActive());
  EXPECT_TRUE(window->Paint.VisibleLayers & editor::kLayerCrossSections);
  // Hiding the edited group does nothing; hiding another one works.
  window->mmViewClick(editor::kLayerGradelines);
  EXPECT_TRUE(window->Paint.VisibleLayers & editor::kLayerGradelines);
  window->mmViewClick(editor::kLayerSignals);
  EXPECT_FALSE(window->Paint.VisibleLayers & editor::kLayerSignals);
  EXPECT_FALSE(window->WidokItems[3]->isChecked());
  window->mmwWszystkieClick();
  EXPECT_EQ(window->Paint.VisibleLayers, editor::kAllLayers);
  EXPECT_TRUE(window->WidokItems[3]->isChecked());
}

// The lock follows its tick and closes or opens every dangerous operation.
// The menus keep their places whatever the edit layer: a click meant for "Operacje" never opens
// "Warstwa". The layer's name shows above the tools, which keep their places too.
TEST_F(EditorWindowTest, MenusKeepTheirPlacesWhenTheEditLayerChanges) {
  window->resize(1024, 560);  // a small screen's width
  QMenuBar* bar = window->menuBar();
  auto places = [&] {
    std::vector<std::pair<QString, QRect>> out;
    for (QAction* a : bar->actions())
      if (a->isVisible()) out.emplace_back(a->text(), bar->actionGeometry(a));
    return out;
  };
  window->WarstwaClick(1);
  QApplication::processEvents();
  const auto before = places();
  ASSERT_GE(before.size(), 4u);
  // All of them on the bar, none behind its overflow button.
  for (const auto& [title, place] : before) EXPECT_LE(place.right(), bar->width()) << title.toStdString();
  const QRect map = window->centralWidget()->geometry();
  const QRect zoom = window->LiBoZoom->geometry();
  for (int tag : {0, 2, 3, 4, 5, 6, 7, 1}) {
    window->WarstwaClick(tag);
    QApplication::processEvents();
    EXPECT_EQ(places(), before) << tag;
    EXPECT_TRUE(window->LaEditLayer->text().endsWith(window->WarstwaItems[size_t(tag)]->text())) << tag;
    EXPECT_EQ(window->centralWidget()->geometry(), map) << tag;
    EXPECT_EQ(window->LiBoZoom->geometry(), zoom) << tag;
    // Every menu still opens where it stood: the bar's point in the middle of "Operacje" is it.
    for (const auto& [title, place] : before) EXPECT_EQ(bar->actionAt(place.center())->text(), title) << tag;
  }
  EXPECT_EQ(window->Warstwa->title(), "Warstwa");
}

TEST_F(EditorWindowTest, LockDisablesTheDangerousItems) {
  window->MmoBlokada->setChecked(true);
  window->MmoBlokadaClick();
  EXPECT_TRUE(window->DangerousLocked);
  for (QAction* a : window->DangerousItems) EXPECT_FALSE(a->isEnabled());
  window->MmoBlokada->setChecked(false);
  window->MmoBlokadaClick();
  EXPECT_FALSE(window->DangerousLocked);
  // Every dangerous operation has its tool now: all of them open with the lock.
  for (QAction* a : window->DangerousItems) EXPECT_TRUE(a->isEnabled());
}

TEST_F(EditorWindowTest, LocateRequestsChooseTheLayerAndCentreTheView) {
  store::VsfRecord* grade = window->Store.SlotAt(2);
  ASSERT_EQ(grade->Layer(), 0x71);
  window->State.LocateTarget = grade;
  window->State.LocatePending = true;
  window->FormActivate();
  EXPECT_EQ(window->Paint.EditLayer, editor::kLayerGradelines);
  EXPECT_EQ(window->Paint.Selected, grade);
  EXPECT_EQ(window->View.ViewCentreX, grade->points[1].x);
  EXPECT_FALSE(window->State.LocatePending);
  // A selection deleted meanwhile is dropped before the repaint.
  store::ClearSlot(grade);
  store::RepaintNeeded = true;
  window->FormActivate();
  EXPECT_EQ(window->Paint.Selected, nullptr);
}

TEST_F(EditorWindowTest, WheelZoomsWithCtrlAndScrollsWithout) {
  window->ChBoRolka->setChecked(true);
  const int z = window->View.ZoomShift;
  const int32_t y = window->View.ViewCentreY;
  window->FormMouseWheel(120, false, false);
  EXPECT_EQ(window->View.ZoomShift, z);
  EXPECT_GT(window->View.ViewCentreY, y);
  window->FormMouseWheel(120, true, false);
  EXPECT_EQ(window->View.ZoomShift, z - 1);
  EXPECT_EQ(window->LiBoZoom->currentRow(), editor::MapView::ZoomIndexOf(z - 1));
}

}  // namespace

// The launcher's colours reach the editor only while the scheme's lists keep the window colour.
TEST(EditorColours, TheSchemeIsAppliedWhenItsListsKeepTheWindowColour) {
  const struct {
    uint32_t colours[4];
    bool applied;
  } rows[] = {
      {{0x00123456, clWindow, clInfoBk, clBtnFace}, true},
      {{0x00123456, 0x00C7C5B7, clInfoBk, 0x008CBB8D}, false},
  };
  uint32_t saved[4];
  std::copy(ProgramColours, ProgramColours + 4, saved);
  for (const auto& row : rows) {
    testing_support::ScratchDir scratch;
    testing_support::WorkingDir cwd{scratch.path()};
    std::copy(row.colours, row.colours + 4, ProgramColours);
    auto* window = new TFEditor();
    QWidget* left = window->findChild<QWidget*>("PanelLeft");
    ASSERT_NE(left, nullptr);
    const QColor first(0x56, 0x34, 0x12);
    EXPECT_EQ(left->palette().color(QPalette::Window) == first, row.applied);
    EXPECT_EQ(window->palette().color(QPalette::Window) == first, row.applied);
    delete window;
  }
  std::copy(saved, saved + 4, ProgramColours);
}
