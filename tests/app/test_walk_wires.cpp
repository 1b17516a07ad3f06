// A user's walk over the overhead line of the sample scenery, opened from the launcher's
// "Podgląd terenu (edytor SCM)" in user mode 2, offscreen: on tab "Druty" a span picked shows both
// heights, "Przyklej" puts an end onto its stagger, "Dodaj" adds a span, "Słup" turns a pole,
// "Usuń" removes a span; siec.inc is saved and loaded again with the same links, the main file
// stays as it was, and the sample's errors.txt gives markers that the button steps through.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Dbf.h"
#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "launcher/LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Terenpick.h"
#include "ViewerWalkTest.h"

namespace fs = std::filesystem;

namespace {

class WiresWalk : public ViewerWalkTest {
 protected:
  void SetUp() override {
    ViewerWalkTest::SetUp();
    CopySampleFile("errors.txt");
  }
  void Centre(TFTeren& w, double x, double z) {
    const auto [u, v] = w.View.R(x, z);
    w.View.ViewCentreX = u;
    w.View.ViewCentreY = v;
    w.DrawView(true);
  }
  void Click(TFTeren& w, double x, double z) {
    Centre(w, x, z);
    const canvas::ScreenPoint p = w.View.S(w.View.R(x, z));
    w.Image1MouseDown(p.x, p.y);
    w.Image1MouseUp(p.x, p.y);
  }
  static SymTraction* SpanNamed(const std::string& name) {
    const SymList* spans = CurrentScenery->List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i)
      if (auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i)); s && s->NodeName() == name) return s;
    return nullptr;
  }
  // The viewer opened from the launcher on the sample's "przyklad", the sample's pole table beside.
  void OpenNetworkSample() {
    fs::copy(testing_support::SourceDir() / "sample" / "o-vk45", root_ / "o-vk45",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    new TFMain();
    FMain->show();
    Choose("przyklad");
    FMain->Button3Click();
  }
  static SymInclude* NetInclude() {
    for (SymItem* c = CurrentScenery->firstChild; c; c = c->Next())
      if (auto* inc = dynamic_cast<SymInclude*>(c); inc && inc->GetParameter(0) == "przyklad/siec.inc") return inc;
    return nullptr;
  }
};

TEST_F(WiresWalk, SpansEditedSavedAndLoadedAgainOnTheSample) {
  const std::string mainBefore = Read("scenery/przyklad.scn");
  const std::string netBefore = Read("scenery/przyklad/siec.inc");
  new TFMain();
  FMain->show();
  Choose("przyklad");
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  w.LiBoZoom->setCurrentRow(6);
  w.LiBoZoomClick();
  w.PageControl1->setCurrentWidget(w.TaShWires);
  EXPECT_EQ(w.ChLiBoPower->count(), 2);  // the line's and the section insulator's "*"
  w.ChBoDruty->click();
  ASSERT_EQ(w.View.ActiveLayer, symtype::Traction);

  // The first span: 5.6 m wires over the main track at height 0.
  Click(w, 435, 0);
  SymTraction* first = SpanNamed("przeslo1");
  ASSERT_EQ(viewer::SelectedWire, first);
  EXPECT_EQ(plat::Cp1250FromQString(w.EdWireWys1->text()), "5.42");
  EXPECT_EQ(plat::Cp1250FromQString(w.EdWireWys2->text()), "5.42");
  // "Przyklej" on its point 1, 0.3 m to one side: to 0.3 m on the other, its pole with it.
  ASSERT_NE(first->Pole(0), nullptr);
  w.RaGrPointSetItems[0]->setChecked(true);
  w.BuDrutPrzyklej->click();
  EXPECT_NEAR(first->wire1[0].z, 0.3, 1e-9);
  EXPECT_NEAR(first->Pole(0)->Position().z, 0.3, 1e-9);
  // "Dodaj": no span before point 1, so one comes there.
  w.BuWireAdd->click();
  auto* added = dynamic_cast<SymTraction*>(viewer::SelectedWire);
  ASSERT_NE(added, nullptr);
  ASSERT_NE(added, first);
  EXPECT_EQ(added->Neighbour(1), first);
  // "Słup" on the pole between the first and the second span.
  Click(w, 460, 0.3);
  SymInclude* pole = viewer::SelectedItem;
  ASSERT_NE(pole, nullptr);
  EXPECT_EQ(pole->GetParameter(1), "460");
  w.Button20->click();
  EXPECT_EQ(pole->GetParameter(4), "270");
  // "Usuń" on the last span.
  Click(w, 635, 0);
  SymTraction* last = SpanNamed("przeslo5");
  ASSERT_EQ(viewer::SelectedWire, last);
  w.BuWireDel->click();
  EXPECT_EQ(viewer::SelectedWire, nullptr);

  // The power faults of the sample's log: three markers, the last one shown, then from the first.
  w.PageControl1->setCurrentWidget(w.TabSheet3);
  w.BuOverHeadErr->click();
  EXPECT_EQ(w.View.ZoomShift, 7);
  const auto shows = [&](double x, double z) {
    const auto [u, v] = w.View.R(x, z);
    return std::abs(w.View.ViewCentreX - u) <= 1 && std::abs(w.View.ViewCentreY - v) <= 1;
  };
  EXPECT_TRUE(shows(630, -0.1));
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    w.BuOverHeadErr->click();
    for (double x : {455.0, 560.0, 630.0})
      if (shows(x, x == 455 ? 0.05 : x == 560 ? 0.3 : -0.1)) seen.push_back(x);
  }
  EXPECT_EQ(seen, (std::vector<double>{455, 560, 630, 455}));

  // siec.inc written through its include, the main file through "Zapisz główny plik".
  SymInclude* net = NetInclude();
  ASSERT_NE(net, nullptr);
  std::string error;
  ASSERT_TRUE(net->SaveChildrenToFile("scenery\\przyklad\\siec.inc", &error)) << error;
  w.mmZapisz->trigger();
  EXPECT_EQ(Read("scenery/przyklad.scn"), mainBefore);  // the markers reach no file
  EXPECT_EQ(Read("scenery/przyklad_1.scn"), mainBefore);
  const std::string netAfter = Read("scenery/przyklad/siec.inc");
  EXPECT_NE(netAfter, netBefore);
  EXPECT_EQ(netAfter.find("przeslo5"), std::string::npos);
  EXPECT_EQ(netAfter.find("Voltage"), std::string::npos);
  // The lines not edited stay as they were, CR LF and all.
  EXPECT_NE(netAfter.find("include tra/wysiegnik-3k.inc beton 560 5.6 -2.1 270 end\r\n"), std::string::npos);
  for (size_t at = netAfter.find('\n'); at != std::string::npos; at = netAfter.find('\n', at + 1))
    ASSERT_EQ(netAfter[at - 1], '\r') << at;

  // Loaded again: five spans joined end to end, the first glued end where it was put.
  Choose("szlak");
  Choose("przyklad");
  FMain->Button3Click();
  LinkAllNeighbours(*CurrentScenery);
  EXPECT_EQ(CurrentScenery->List(symtype::Traction)->Count(), 10);  // and the five past the station
  first = SpanNamed("przeslo1");
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->wire1[0].z, 0.3, 1e-9);
  ASSERT_NE(first->Neighbour(0), nullptr);
  EXPECT_NEAR(first->Neighbour(0)->wire1[0].x, 360, 1e-9);
  EXPECT_EQ(first->Neighbour(1), SpanNamed("przeslo2"));
  EXPECT_EQ(SpanNamed("przeslo4")->Neighbour(1), nullptr);
  ASSERT_NE(first->Pole(1), nullptr);
  EXPECT_EQ(first->Pole(1)->Angle(), 270);
}

}  // namespace

namespace {

// The menu "Sieć" on the sample: the cantilevers counted and the wrong one shown, the pole table
// of o-vk45 given rows for the sample's pole files, the insulators reported.
TEST_F(WiresWalk, TheNetworkMenuOnTheSample) {
  OpenNetworkSample();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  const auto caption = [&] { return plat::Cp1250FromQString(w.windowTitle()); };
  w.mmPoliczWysiegniki->trigger();
  const std::string counted = caption();
  ASSERT_EQ(counted.rfind("Nieprawidłowych wysięgników: "_cp, 0), 0u) << counted;
  // The station's arm at 560 m and the one on the bend past the station: found in list order,
  // each swapped, then none left.
  EXPECT_EQ(counted, "Nieprawidłowych wysięgników: 2"_cp);
  for (const char* span : {"przeslo4", "przeslo7"}) {
    SCOPED_TRACE(span);
    w.mmZnajdzWysiegnik->trigger();
    auto* found = dynamic_cast<SymTraction*>(viewer::SelectedWire);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), span);
    EXPECT_NE(w.View.HighlightRect[2], 0);
    EXPECT_EQ(found->Pole(0)->GetParameter(0), "tra/wysiegnik-3D.inc");
  }
  w.mmPoliczWysiegniki->trigger();
  EXPECT_EQ(caption(), "Nieprawidłowych wysięgników: 0"_cp);
  w.mmZnajdzWysiegnik->trigger();
  EXPECT_EQ(viewer::SelectedWire, nullptr);
  EXPECT_EQ(caption(), "Nieprawidłowych wysięgników: 0"_cp);

  DBFile before;
  ASSERT_TRUE(before.Open((root_ / "o-vk45" / "INCE1.DBF").string(), dbReadShared));
  const int32_t rows = before.RecordCount();
  before.Close();
  w.KorygujWysokoscLinyNosnejClick();
  EXPECT_EQ(caption(), "Skorygowane liny nośne: 0"_cp);
  DBFile after;
  ASSERT_TRUE(after.Open((root_ / "o-vk45" / "INCE1.DBF").string(), dbReadShared));
  // The sample's table knows its pole files, or gets a row for each: never two for one.
  const int32_t known = after.RecordCount();
  EXPECT_GE(known, rows);
  EXPECT_LE(known, rows + 2);
  after.Close();
  w.KorygujWysokoscLinyNosnejClick();
  DBFile again;
  ASSERT_TRUE(again.Open((root_ / "o-vk45" / "INCE1.DBF").string(), dbReadShared));
  EXPECT_EQ(again.RecordCount(), known);
  again.Close();
  // The sample's insulator straightened between its neighbours, then nothing left to do.
  w.Przeliczizolatory1Click();
  EXPECT_EQ(caption(), "Poprawione izolatory: 2");
  EXPECT_NEAR(SpanNamed("izolator1")->wire1[0].y, SpanNamed("izolator1")->wire1[1].y, 1e-9);
  EXPECT_EQ(SpanNamed("przeslo8")->wire1[1], SpanNamed("izolator1")->wire1[0]);
  w.Przeliczizolatory1Click();
  EXPECT_EQ(caption(), "Poprawione izolatory: 0");
  EXPECT_EQ(asker_.Questions().size(), 1u);  // the launcher's report of the joined track ends
}

}  // namespace

namespace {

// Every command of "Sieć" run on the sample without a pick, then another scenery chosen in the
// launcher: what the command left selected goes with its scenery, and the wire tab's buttons
// pressed afterwards touch nothing of it (under the sanitizers a freed include would be reported).
TEST_F(WiresWalk, NetworkCommandsLetGoWhenAnotherSceneryIsChosen) {
  OpenNetworkSample();
  ASSERT_NE(FTeren, nullptr);
  const QList<QAction*> commands = FTeren->mmSiec->actions();
  ASSERT_EQ(commands.size(), 12);
  for (int i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(plat::Cp1250FromQString(commands[i]->text()));
    Choose("przyklad");
    FMain->Button3Click();
    TFTeren& w = *FTeren;
    w.PageControl1->setCurrentWidget(w.TaShWires);
    FTeren->mmSiec->actions()[i]->trigger();
    Choose("stacja");
    EXPECT_EQ(viewer::SelectedItem, nullptr);
    EXPECT_EQ(viewer::SelectedWire, nullptr);
    EXPECT_EQ(viewer::SelectedTrack, nullptr);
    EXPECT_EQ(viewer::MemoryTrack, nullptr);
    for (QPushButton* b : {w.Button20, w.BuWireAdd, w.BuDrutWys, w.BuDrutPrzyklej, w.BuWireDel}) b->click();
    w.Odwrocprzeslo1Click();
    w.Uporzadkujsekcje1Click();
  }
}

}  // namespace
