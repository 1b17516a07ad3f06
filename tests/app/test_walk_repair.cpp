// A user's walk through the one-click repairs on the sample "naprawy.scn", opened from the launcher
// in user mode 2 (tracks joined), offscreen: each track found with "Szukaj", "Redukuj proste"
// merges p2 with p1, "Napraw rozjazd 190m -27138" rebuilds Z1, "Zrób skrzyżowanie (wspólny P1)"
// makes one cross of the fork at d1, the X of x1 and x2 becomes another, and "Zapisz główny plik"
// keeps them.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <string>

#include "ViewerWalkTest.h"
#include "launcher/Fmain.h"
#include "platform/FileIo.h"
#include "scenery/Symtrack.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"

class RepairWalk : public ViewerWalkTest {
 protected:
  static void Find(TFTeren& w, const char* name) {
    w.EdSearch->setText(name);
    w.BuSearch->click();
    ASSERT_EQ(viewer::SelectedTrack, Named(name)) << name;
  }
};

TEST_F(RepairWalk, RepairsOnTheSampleAreSaved) {
  new TFMain();
  FMain->show();
  Choose("naprawy");
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_EQ(Named("p2")->LinkByCode(0).track, Named("p1"));

  Find(w, "p2");
  w.BuRedukcja->click();
  EXPECT_TRUE(Named("p1")->IsConverted());
  EXPECT_EQ(Named("p2")->point1.Point(), SymPoint(0, 0, 0));
  EXPECT_EQ(Named("p2")->LinkByCode(0).track, Named("p0"));

  Find(w, "Z1");
  w.Bu27138->click();
  EXPECT_EQ(Named("Z1")->point2.Point(), SymPoint(27.138, 0, 40));
  EXPECT_EQ(Named("z2")->point1.Point(), SymPoint(27.138, 0, 40));
  EXPECT_EQ(Named("z3")->point1.Point(), Named("Z1")->Point(4).Point());

  Find(w, "d1");
  w.Skrzyzowanie3->trigger();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Zrobiło się skrzyżowanie"));
  EXPECT_TRUE(Named("d2")->IsConverted());
  EXPECT_EQ(Named("d1")->kind, symtrack::Cross);

  Find(w, "x1");
  w.Skrzyzowanie4->trigger();
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Zaznaczony odcinek poprzeczny"));
  EXPECT_TRUE(Named("x2")->IsConverted());

  w.mmZapisz->trigger();
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile(root_ / "scenery" / "naprawy.scn", text));
  for (const char* gone : {" p1 track", " d2 track", " x2 track"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  EXPECT_NE(text.find(" d1 track cross"), std::string::npos);
  EXPECT_NE(text.find(" x1 track cross"), std::string::npos);
  EXPECT_NE(text.find("27.138 0 40 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("//$n Naprawy jednym klikni"), std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}
