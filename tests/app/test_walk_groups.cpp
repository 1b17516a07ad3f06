// A user's walk through the group and transform tools on the sample naprawy.scn, offscreen: the
// tracks joined by the launcher's "Połącz tory" and the viewer opened, "Dodaj do grupy tory > 500m"
// counting the 1.2 km straight, "Podziel dłuższe tory" halving it, "Transformuj" with dx 10 moving
// it all, "Zapisz główny plik", and the file loaded again with the same joins. Then a damaged file:
// every tool gives a defined result and nothing that is no number reaches the file.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "ViewerWalkTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Trackjoin.h"
#include "viewer/Fteren.h"

namespace {

class GroupsWalk : public ViewerWalkTest {
 protected:
  // The tracks of this walk's block ("g_..."), by name.
  static std::vector<SymTrack*> OwnTracks(SymScenery& s) {
    std::vector<SymTrack*> out;
    for (SymTrack* t : TracksOf(*s.List(symtype::Track)))
      if (t->Name().rfind("g_", 0) == 0) out.push_back(t);
    std::sort(out.begin(), out.end(), [](SymTrack* a, SymTrack* b) { return a->Name() < b->Name(); });
    return out;
  }
  static std::vector<std::string> OwnJoins(SymScenery& s) {
    std::vector<std::string> out;
    for (SymTrack* t : OwnTracks(s))
      for (int code = 0; code < 2; ++code)
        if (const SymTrack::Link l = t->LinkByCode(code); l.track)
          out.push_back(t->Name() + ":" + std::to_string(code) + "-" + l.track->Name() + ":" + std::to_string(l.code));
    // Halves share their names ("a" added), so the order among them is no part of the answer.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(GroupsWalk, MarkDivideTransformAndSaveOnTheSample) {
  new TFMain();
  FMain->show();
  Choose("naprawy");
  // "Połącz tory" on the debugger page first, as the sample's README asks.
  FMain->BuSPT1Click();
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_TRUE(w.isVisible());

  w.BuMarkLong->trigger();
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Znaleziono odcinków zbyt długich: 1"_cp);
  EXPECT_EQ(Named("g_prosta")->GroupMark(), 2);

  w.Edit1->setText("500");
  w.BuDivide->click();
  std::vector<SymTrack*> straight;
  for (SymTrack* t : OwnTracks(*CurrentScenery))
    if (t->Name().rfind("g_prosta", 0) == 0) straight.push_back(t);
  ASSERT_EQ(straight.size(), 4u);
  for (SymTrack* t : straight) EXPECT_NEAR(t->Length(), 300, 1e-9) << t->Name();
  const std::vector<std::string> joins = OwnJoins(*CurrentScenery);
  // The piece stays joined to the straight's first quarter, the quarters to one another.
  EXPECT_EQ(Named("g_kawalek")->LinkByCode(0).track, Named("g_prosta"));
  EXPECT_EQ(joins.size(), 12u);

  w.EdDx->setText("10");
  w.BuSptTrans->click();
  EXPECT_EQ(Named("g_kawalek")->point2.x.Value(), -1211.5);
  EXPECT_EQ(Named("g_podsypka1")->point1.x.Value(), -10);
  for (SymTrack* t : TracksOf(*CurrentScenery->List(symtype::Track))) EXPECT_TRUE(t->IsModified()) << t->Name();
  EXPECT_EQ(w.EdDx->text(), "0");

  w.mmZapiszClick();
  const std::string saved = Read("scenery/naprawy.scn");
  EXPECT_NE(saved.find("// grupy\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("nan"), std::string::npos);
  SymScenery again(nullptr, "scenery\\naprawy.scn");
  SymScenery* shown = CurrentScenery;
  CurrentScenery = &again;
  again.Load(true);
  JoinAllTracks(TracksOf(*again.List(symtype::Track)), false, 0.01);
  EXPECT_EQ(OwnJoins(again), joins);
  EXPECT_EQ(OwnTracks(again).size(), 8u);
  again.Clear();
  CurrentScenery = shown;
}

// A damaged file: a track of no length, one whose numbers stop in junk, one far beyond any map.
// Every tool of the group and the transform runs on it and leaves numbers in the file.
TEST_F(GroupsWalk, DamagedFileGivesDefinedResults) {
  Write("scenery/zly.scn",
        "node -1 0 z0 track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n5 0 5 0\r\n"
        "0 0 0 0 0 0\r\n5 0 5 0 0\r\nendtrack\r\n"
        "node -1 0 z2 track normal 100 1.435 abc\r\n"
        "node -1 0 zf track normal 0 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 0.2 0.5 1.1\r\n0 0 0 0\r\n"
        "0 0 0 0 0 0\r\n90000000 0 0 0 0\r\nendtrack\r\n");
  new TFMain();
  FMain->show();
  Choose("zly");
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  for (QAction* a : {w.BuMarkLong, w.Zaznaczredukowalne1, w.Button12, w.Podniespodsypena06m, w.PoszerzNa13})
    a->trigger();
  w.BuMarkShort->click();
  w.Button19->click();
  w.BuMovedAdd->click();
  w.EdVel->setText("nan");
  w.BuVelSet->click();
  w.Edit1->setText("30");
  w.BuDivide->click();  // 90 000 km: passed over, not split for ever
  w.BuFlat->click();
  w.EdAngle->setText("nan");
  w.BuSptTrans->click();
  w.Button13->click();
  w.mmZapiszClick();
  const std::string saved = Read("scenery/zly.scn");
  for (const char* bad : {"nan", "NAN", "inf", "INF"}) EXPECT_EQ(saved.find(bad), std::string::npos) << bad;
  EXPECT_NE(saved.find("90000000"), std::string::npos);
}

}  // namespace
