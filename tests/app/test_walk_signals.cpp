// A user's walk through the signal tools on the sample station, offscreen: the launcher in user
// mode 2 opens "stacja" and its map (tracks joined, bindings read from its SEMAFORY.TXT), writes
// the buffer stops and the bindings; on the map "Wszystkie" lists the signals, a click and
// "Przyklej" tie KO_A to the line track, and "Wstaw blokadę liniową" names the block to Xylowo.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "launcher/LauncherTest.h"
#include "platform/Cp1250Literal.h"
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

class SignalWalk : public ViewerWalkTest {
 protected:
  static std::string Title(const QWidget& w) { return plat::Cp1250FromQString(w.windowTitle()); }
};

TEST_F(SignalWalk, StationSignalsStickAndFormALineBlock) {
  new TFMain();
  FMain->show();
  Choose("stacja");
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_TRUE(w.isVisible());
  // Mode 2 joined the tracks and read the bindings of the station's SEMAFORY.TXT: the W4 board
  // is bound only there.
  ASSERT_EQ(Named("xa")->LinkByCode(1).track, Named("l1"));
  auto* board = dynamic_cast<SymInclude*>(CurrentScenery->List(symtype::Include)->ObjectOfName("W4_KO"));
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->Track(), Named("ha"));

  // "Generuj plik nullstop" after the join writes the free ends' stops.
  ASSERT_TRUE(FMain->BuSPT4->isEnabled());
  FMain->BuSPT4->click();
  const std::string stops = Read("scenery/nullstop/stacja.inc");
  EXPECT_NE(stops.find("include nullstop/track.inc none -100 0 0 90 0 0 end\r\n"), std::string::npos) << stops;
  // The bindings saved come back as they were read.
  const std::string bindings = Read("scenery/stacja/SEMAFORY.TXT");
  FMain->BuSignalSave->click();
  EXPECT_EQ(Read("scenery/stacja/SEMAFORY.TXT"), bindings);

  // "Sygnały" lists every signal; the first is KO_A, bound to the track before it.
  w.PageControl1->setCurrentWidget(w.TaShSignal);
  ASSERT_GE(w.LiBoSignal->count(), 8);
  EXPECT_EQ(w.LiBoSignal->item(0)->text().toStdString(), "KO_A=ha");
  EXPECT_EQ(w.LiBoSignal->item(6)->text().toStdString(), "W4_KO=ha");

  // A click on l1, then "Przyklej" with KO_A's row: the heading faces along l1 from its point 1.
  w.LiBoZoom->setCurrentRow(6);
  w.LiBoZoomClick();
  const auto [u, v] = w.View.R(50, 0);
  w.View.ViewCentreX = u;
  w.View.ViewCentreY = v;
  w.DrawView(true);
  const canvas::ScreenPoint p = w.View.S(w.View.R(50, 0.5));
  w.Image1MouseDown(p.x, p.y);
  w.Image1MouseUp(p.x, p.y);
  ASSERT_EQ(viewer::SelectedTrack, Named("l1"));
  w.LiBoSignal->setCurrentRow(0);
  w.Button11->click();
  EXPECT_EQ(Named("l1")->Event(1), "KO_A_sem_info");
  EXPECT_TRUE(Named("l1")->IsModified());
  EXPECT_EQ(w.LiBoSignal->item(0)->text().toStdString(), "KO_A=l1");
  EXPECT_EQ(viewer::SelectedTrack, Named("l1"));  // the jump to the signal selects its track

  // "Wstaw blokadę liniową" from l1: XY's home signal B one way, KO's A the other.
  w.PageControl1->setCurrentWidget(w.TaShLinie);
  w.BuBlokadaLin->click();
  EXPECT_EQ(Title(w), "Wstawiona blokada liniowa: XY1-KO1");
  EXPECT_EQ(Named("xa")->EventAll(1), "++XY1-KO1");
  EXPECT_EQ(Named("ha")->EventAll(1), "++XY1-KO1");

  // "Odwróć" on the triangles layer only redraws; on the tracks layer it turns the track.
  w.View.ActiveLayer = symtype::Triangles;
  w.Button28->click();
  EXPECT_EQ(Named("l1")->point1.x, 0);
  w.View.ActiveLayer = symtype::Track;
  w.Button28->click();
  EXPECT_EQ(Named("l1")->point1.x, 100);
  EXPECT_EQ(Named("l1")->Event(2), "KO_A_sem_info");

  // A row that stands for no include: a double-click and "Przyklej" do nothing.
  w.LiBoSignal->addItem("X=");
  w.LiBoSignal->setCurrentRow(w.LiBoSignal->count() - 1);
  w.LiBoSignalDblClick();
  w.Button11Click();
  EXPECT_EQ(viewer::SelectedTrack, Named("l1"));

  // Another scenery chosen: the rows of the old one go.
  Choose("przyklad");
  EXPECT_EQ(w.LiBoSignal->count(), 0);
  // The launcher's reports of the joined ends, one for each scenery chosen, and the question about
  // the track turned above are the walk's messages.
  ASSERT_EQ(asker_.Questions().size(), 3u);
}
