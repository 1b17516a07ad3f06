// A user's walk through the switch tools on the sample "zwrotnice.scn", opened from the launcher in
// user mode 2 (tracks joined), offscreen: "Przelicz podsypki rozjazdów" splits the drive off the
// switch's equipment and aligns both, "Przelicz tory pod kozłami" on the picked track lays the
// pieces behind its buffer stop, "Aktualizuj szablony rozjazdów (łączenie)" joins the split
// switch and writes "szablony.csv", "Zapisz główny plik" keeps them.
#include <QAction>
#include <QListWidget>
#include <filesystem>

#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "launcher/LauncherTest.h"
#include "platform/Asker.h"
#include "platform/FileIo.h"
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

class SwitchWalk : public ViewerWalkTest {
 protected:
};

TEST_F(SwitchWalk, EquipmentAndBufferStopOnTheSample) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("zwrotnice", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuSPT1Click();  // the tracks joined first: the map would ask for it
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;

  w.Button24->trigger();
  const SymList* includes = CurrentScenery->List(symtype::Include);
  const SymInclude* ballast = nullptr;
  const SymInclude* drive = nullptr;
  for (int i = 0; i < includes->Count(); ++i) {
    auto* inc = dynamic_cast<const SymInclude*>(includes->ObjectAt(i));
    if (inc->Word(0) == "2-5-13/r34000_l.inc") ballast = inc;
    if (inc->Word(0) == "varnolet/r-wz_l.inc") drive = inc;
  }
  ASSERT_NE(ballast, nullptr);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(ballast->Word(5), "90");
  EXPECT_EQ(drive->Word(5), "90");
  // The bare piece before the switch meets it with its start: the ballast stands at its far end.
  EXPECT_EQ(ballast->Position(), SymPoint(-6, 0, 0));

  // "kz" picked, its buffer stop 1 m beyond the end.
  viewer::ViewerSelection.Set(viewer::Held::Track, Named("kz"), CurrentScenery);
  w.Button23->trigger();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Przeliczonych kozłów: 1"));
  ASSERT_NE(Named("kzaaa"), nullptr);
  EXPECT_EQ(Named("kzaaa")->point2.Point(), SymPoint(61.64, 0, 0));

  w.mmZapisz->trigger();
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "scenery" / "zwrotnice.scn", text));
  EXPECT_NE(text.find("varnolet/r-wz_l.inc R1"), std::string::npos);
  EXPECT_NE(text.find(" kzaaa track normal"), std::string::npos);
  EXPECT_NE(text.find("koziolbeton.inc B1 60 0 0 90"), std::string::npos) << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

// The split switch R2 of the sample joined onto its template: the caption counts it, the report
// "szablony.csv" lands in the root, and the saved scenery keeps the join (R2d is gone, R2 runs
// to the far end of R2i).
TEST_F(SwitchWalk, SplitSwitchJoinedOnTheSample) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("zwrotnice", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuSPT1Click();  // the tracks joined first: the map would ask for it
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;

  ASSERT_NE(w.AktualizujSzablony1, nullptr);
  w.AktualizujSzablony1->trigger();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Przerobionych rozjazdów: 1 z 1, poprawione Y w: 0"));
  std::string report;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "szablony.csv", report));
  EXPECT_EQ(report.substr(0, 7), "R2,8.8,");
  EXPECT_EQ(Named("R2")->point2.Point(), SymPoint(24.7, 0, 50));

  w.mmZapisz->trigger();
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "scenery" / "zwrotnice.scn", text));
  EXPECT_EQ(text.find(" R2d track"), std::string::npos);
  EXPECT_NE(text.find(" R2 track switch"), std::string::npos);
  EXPECT_NE(text.find("24.7 0 50 0\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

// A report that cannot be written (a folder stands where "szablony.csv" goes) is reported; the
// joins made stay in the scenery.
TEST_F(SwitchWalk, RefusedReportIsReportedAndTheJoinStays) {
  fs::create_directories(root_ / "szablony.csv" / "x");
  plat::ScriptedAsker asker;
  plat::AskerScope scope{&asker};
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("zwrotnice", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  FMain->BuSPT1Click();  // the tracks joined first: the map would ask for it
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  const size_t asked = asker.Questions().size();
  FTeren->AktualizujSzablony1->trigger();
  ASSERT_EQ(asker.Questions().size(), asked + 1);
  EXPECT_EQ(asker.Questions().back().text.rfind("Nie zapisano pliku szablony.csv", 0), 0u);
  EXPECT_EQ(FTeren->windowTitle(), QString::fromUtf8("Przerobionych rozjazdów: 1 z 1, poprawione Y w: 0"));
  EXPECT_TRUE(Named("R2d")->IsConverted());
  EXPECT_TRUE(fs::is_directory(root_ / "szablony.csv"));
}
