// A user's walk through the isolated sections of the sample station "stacja.scn", opened from the
// launcher's "Podgląd terenu (edytor SCM)" in user mode 2 (tracks joined), offscreen: "Wyszukaj"
// lists the sections in view, a tick colours one, "Zrób odcinki izolowane przy rozjazdach" gives
// the switches their own sections and writes izolacje.txt, "Grupa rozlewna" colours the joined
// network, and '+' and '-' copy a point from one track to another.
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>

#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "launcher/LauncherTest.h"
#include "platform/FileIo.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "ViewerWalkTest.h"

namespace fs = std::filesystem;

class IsolWalk : public ViewerWalkTest {
 protected:
  void SetUp() override {
    ViewerWalkTest::SetUp();
    CopySampleFile("izolacje.txt");
  }
};

TEST_F(IsolWalk, SectionsSwitchIsolationsFloodAndMemoryOnTheSampleStation) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("stacja", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuSPT1Click();  // the tracks joined first: the map would ask for it
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_TRUE(w.isVisible());
  ASSERT_NE(Named("KO_1")->LinkByCode(0).track, nullptr);  // joined by the launcher in user mode 2
  // The western throat in view.
  w.LiBoZoom->setCurrentRow(4);
  w.LiBoZoomClick();
  const auto [u, v] = w.View.R(230, 0);
  w.View.ViewCentreX = u;
  w.View.ViewCentreY = v;
  w.DrawView(true);

  // "Izolow.": the sections in view, and one coloured.
  w.PageControl1->setCurrentWidget(w.TaShIzol);
  w.BuIsolFind->click();
  std::vector<std::string> listed;
  for (int i = 0; i < w.ChLiBoIsol->count(); ++i) listed.push_back(plat::Cp1250FromQString(w.ChLiBoIsol->item(i)->text()));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"KO_Ig1", "KO_It1", "KO_It2", "KO_ItA", "KO_Iz1"}));
  auto found = w.ChLiBoIsol->findItems("KO_It1", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  found.front()->setCheckState(Qt::Checked);
  EXPECT_EQ(Named("t1")->GroupMark(), 1);
  EXPECT_EQ(Named("t2")->GroupMark(), 0);
  EXPECT_TRUE(w.View.ShowGroups);

  // "Operacje" > "Zrób odcinki izolowane przy rozjazdach": KO_1 and KO_2 leave their groups for
  // their own sections, which izolacje.txt already maps to those groups.
  w.RozjazdowIzolacja1->trigger();
  EXPECT_EQ(Named("KO_1")->Isolated(), "KO_Iz1");
  EXPECT_EQ(Named("KO_2")->Isolated(), "KO_Iz2");
  EXPECT_EQ(Named("KO_1")->GroupMark(), 1);
  EXPECT_EQ(Named("t2z")->GroupMark(), 2);
  EXPECT_EQ(Named("t1")->GroupMark(), 3);  // a station track at a switch: a conflict to look at
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Dodane: 2, bez zmian: 2, konflikty: 4");
  std::string list;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "izolacje.txt", list));
  EXPECT_EQ(list, "KO_Iz1=KO_Ig1\r\nKO_Iz2=KO_Ig2\r\n");

  // "Grupy": the marks cleared, then "Grupa rozlewna" on t2 colours the whole joined network.
  w.PageControl1->setCurrentWidget(w.TaShGrupy);
  w.BuNoGroup->click();
  w.RaGrMarkItems[2]->click();
  Click(w, 267.6955 + 232.3046 / 3, 3.8311);
  ASSERT_EQ(viewer::SelectedTrack, Named("t2"));
  const SymList* tracks = CurrentScenery->List(symtype::Track);
  for (int i = 0; i < tracks->Count(); ++i) {
    auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
    EXPECT_EQ(t->GroupMark(), 2) << t->Name();
  }
  w.RaGrMarkItems[0]->click();

  // '+' remembers the far end of l2, '-' puts it at the free end of l1.
  w.PageControl1->setCurrentWidget(w.TabSheetPunkty);
  const auto [u2, v2] = w.View.R(700, 0);
  w.View.ViewCentreX = u2;
  w.View.ViewCentreY = v2;
  w.DrawView(true);
  ASSERT_TRUE(w.FormKeyPress('2'));
  Click(w, 667.6955 + 100.0 / 3, 0);
  ASSERT_EQ(viewer::SelectedTrack, Named("l2"));
  ASSERT_TRUE(w.FormKeyPress('+'));
  EXPECT_EQ(w.View.MemoryPoint, SymPoint(767.6955, 0, 0));
  const auto [u1, v1] = w.View.R(50, 0);
  w.View.ViewCentreX = u1;
  w.View.ViewCentreY = v1;
  w.DrawView(true);
  Click(w, 100.0 / 3, 0);
  ASSERT_EQ(viewer::SelectedTrack, Named("l1"));
  ASSERT_TRUE(w.FormKeyPress('1'));
  ASSERT_TRUE(w.FormKeyPress('-'));
  EXPECT_EQ(Named("l1")->point1.Point(), SymPoint(767.6955, 0, 0));
  EXPECT_EQ(Named("l1")->point2.Point(), Named("ha")->point1.Point());
  EXPECT_TRUE(Named("l1")->IsModified());
}

// The sample station whose switches still carry their throat's group: the menu item gives KP_3
// and the double switch KP_4a/KP_4b their own sections, carries them along the throat (kp_g2 by
// the spread) and lists both replacements in izolacje.txt beside what it held.
TEST_F(IsolWalk, SwitchesLeaveTheirGroupOnTheSampleThroat) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("odcinki", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuSPT1Click();  // the tracks joined first: the map would ask for it
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  w.RozjazdowIzolacja1->trigger();
  // Two switches are never joined to each other, so each half of KP_4 replaces the group itself.
  EXPECT_EQ(Named("KP_3")->Isolated(), "KP_Iz3");
  EXPECT_EQ(Named("kp_g1")->Isolated(), "KP_Iz3");
  EXPECT_EQ(Named("kp_g2")->Isolated(), "KP_Iz3");
  EXPECT_EQ(Named("kp_g3")->Isolated(), "KP_Iz3");
  EXPECT_EQ(Named("kp_g4")->Isolated(), "KP_Iz4");
  EXPECT_EQ(Named("KP_4a")->Isolated(), "KP_Iz4");
  EXPECT_EQ(Named("KP_4b")->Isolated(), "KP_Iz4");
  EXPECT_EQ(Named("kp_t1")->Isolated(), "KP_It1");
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Dodane: 7, bez zmian: 0, konflikty: 2");
  std::string list;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "izolacje.txt", list));
  EXPECT_EQ(list, "KO_Iz1=KO_Ig1\r\nKO_Iz2=KO_Ig2\r\nKP_Iz3=KP_Ig1\r\nKP_Iz4=KP_Ig1\r\n");
}
