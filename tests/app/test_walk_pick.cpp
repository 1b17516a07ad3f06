// A user's walk with the mouse on the map of the sample scenery, opened from the launcher's
// "Podgląd terenu (edytor SCM)" in user mode 2 (tracks joined), offscreen: a click names a track,
// "Point2" and a click move the joint with its neighbour, a tree shows its picture, and the
// readouts of "Punkty" follow the pointer.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>

#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "launcher/LauncherTest.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "ViewerWalkTest.h"

namespace fs = std::filesystem;

class PickWalk : public ViewerWalkTest {
 protected:
};

TEST_F(PickWalk, ClickEditPictureAndReadoutsOnTheSample) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuSPT1Click();  // the tracks joined first: the map would ask for it
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_TRUE(w.isVisible());
  // 8 pixels a metre, on the joint of t1 and t2 at x = 250.
  w.LiBoZoom->setCurrentRow(6);
  w.LiBoZoomClick();
  const auto [u, v] = w.View.R(250, 0);
  w.View.ViewCentreX = u;
  w.View.ViewCentreY = v;
  w.DrawView(true);

  Click(w, 500.0 / 3, 0);
  auto* t1 = dynamic_cast<SymTrack*>(viewer::SelectedTrack);
  ASSERT_NE(t1, nullptr);
  EXPECT_EQ(t1->Name(), "t1");
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()).rfind("Wybrany tor: t1 (", 0), 0u)
      << w.windowTitle().toStdString();
  EXPECT_EQ(viewer::ViewerSelection.Track(), t1);
  SymTrack* t2 = t1->LinkByCode(1).track;
  ASSERT_NE(t2, nullptr);  // joined by the launcher in user mode 2
  EXPECT_EQ(t2->Name(), "t2");

  // "Point2", "Ustaw punkt" and a click beside the joint: it slides along the straight line.
  w.PageControl1->setCurrentWidget(w.TabSheetPunkty);
  w.RaGrPointSetItems[3]->click();
  w.BuPointSet->click();
  Click(w, 260, 2);
  EXPECT_NEAR(t1->point2.x, 260, 0.2);
  EXPECT_EQ(t1->point2.z, 0);
  EXPECT_EQ(t2->point1.Point(), t1->point2.Point());
  EXPECT_TRUE(t1->IsModified());
  EXPECT_TRUE(t2->IsModified());

  // The pine by the road shows its picture from o-vk45.
  const auto [tu, tv] = w.View.R(320, -40);
  w.View.ViewCentreX = tu;
  w.View.ViewCentreY = tv;
  w.DrawView(true);
  Click(w, 320, -40);
  ASSERT_NE(viewer::SelectedItem, nullptr);
  EXPECT_EQ(viewer::SelectedItem->GetParameter(1), "sosna1");
  EXPECT_FALSE(w.ImMini->isHidden());
  EXPECT_FALSE(w.ImMini->pixmap().isNull());

  // The readouts under the pointer: the tree's place in the scene and in the plane grid.
  const canvas::ScreenPoint p = w.View.S(w.View.R(320, -40));
  w.Image1MouseMove(false, p.x, p.y);
  EXPECT_NEAR(w.EditWspX->text().toDouble(), 320, 0.2);
  EXPECT_NEAR(w.EditWspZ->text().toDouble(), -40, 0.2);
  EXPECT_EQ(w.EdPUWG1992->text().toStdString(), "49962499");  // 499680 east, 249960 north
  EXPECT_FALSE(w.EdWGS84->text().isEmpty());
  // The one message is the launcher's report of the joined ends: the edits asked nothing.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].text.rfind("Po", 0), 0u);
}
