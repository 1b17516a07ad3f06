// The viewer's tab "Druty" and its power-fault button, offscreen: a span picked on the wire layer
// shows both heights and the measured one without ticking "Ustaw" (typing does), the buttons move,
// add, turn and remove, the power list filters, "INC" makes the pole window through the face
// registry, and the log's power faults are loaded once and stepped through with the view.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QWidget>
#include <cmath>
#include <functional>
#include <utility>
#include <filesystem>

#include "ViewerTestSupport.h"
#include "WindowFixture.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "scenery/Sympasses.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "shell/Globals.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"

namespace {

std::string TabSpan(const std::string& name, const std::string& power, const std::string& a, const std::string& b,
                    const std::string& a2, const std::string& b2) {
  return "node -1 0 " + name + " traction " + power + " 3000 1600 0.0178 cu 1 0\r\n" + a + "\r\n" + b + "\r\n" + a2 +
         "\r\n" + b2 + "\r\n0.7 5 2 0 vis\r\nendtraction\r\n";
}

// A straight along x from 0 to 100, two spans 5.43 m over its rail top (the first 0.2 beside the
// axis at its point 1), a pole at the first span's point 1 and a span of another power source.
const std::string kTabScenery =
    "node -1 0 prosty track normal 100 1.435 0.25 20 25 1 flat vis\r\nrail 4 grass 1 0.2 1.5\r\n"
    "0 0 0 0\r\n0 0 0 0 0 0\r\n100 0 0 0 0\r\nendtrack\r\n"
    "include tr/slup.inc 20 5.61 0.2 30 end\r\n" +
    TabSpan("d1", "pz_a", "20 5.61 0.2", "60 5.61 -0.1", "20 7 0.2", "60 7 -0.1") +
    TabSpan("d2", "pz_a", "60 5.61 -0.1", "90 5.61 0.2", "60 7 -0.1", "90 7 0.2") +
    TabSpan("d3", "pz_b", "200 5.61 0", "240 5.61 0", "200 7 0", "240 7 0");

class WiresTabTest : public TerenWindowFixture<> {
 protected:
  void SetUp() override {
    TerenWindowFixture::SetUp();
    savedPoleConfig = Faces().poleConfig;
  }
  void TearDown() override {
    Faces().poleConfig = savedPoleConfig;
    TerenWindowFixture::TearDown();
  }
  TFTeren& Open() {
    Load(kTabScenery);
    LinkAllNeighbours(*scenery);
    return ShowAt(0, 0);
  }
  void Click(double x, double z) {
    const canvas::ScreenPoint p = window->View.S(window->View.R(x, z));
    window->Image1MouseDown(p.x, p.y);
    window->Image1MouseUp(p.x, p.y);
  }
  SymTraction* Span(int i) { return dynamic_cast<SymTraction*>(scenery->List(symtype::Traction)->ObjectAt(i)); }
  std::string Text(const QLineEdit* e) { return plat::Cp1250FromQString(e->text()); }
  std::function<QWidget*()> savedPoleConfig;
};

TEST_F(WiresTabTest, APickShowsTheHeightsAndOnlyTypingTicksUstaw) {
  TFTeren& w = Open();
  EXPECT_EQ(Text(w.EdWireUp), "5,25");
  EXPECT_FALSE(w.ChBoWireV->isChecked());
  EXPECT_TRUE(w.ChBoDrutAuto->isChecked());
  EXPECT_EQ(w.ChBoDrutAuto->parentWidget(), w.TaShWires);
  w.PageControl1->setCurrentWidget(w.TaShWires);
  w.ChBoDruty->click();
  ASSERT_EQ(w.View.ActiveLayer, symtype::Traction);
  Click(40, 0.05);
  ASSERT_EQ(viewer::SelectedWire, Span(0));
  EXPECT_EQ(Text(w.EdWireWys1), "5.43");
  EXPECT_EQ(Text(w.EdWireWys2), "5.43");
  EXPECT_EQ(Text(w.EdWireUp), "5.43");
  EXPECT_FALSE(w.ChBoWireV->isChecked());
  EXPECT_EQ(viewer::SelectedTrack, scenery->List(symtype::Track)->ObjectAt(0));
  // "Przyklej" on point 1 (the row "Point1"): to the other side, 0.3 m off the axis.
  w.RaGrPointSetItems[1]->setChecked(true);  // "CVect1" chooses point 1 too
  w.BuDrutPrzyklej->click();
  EXPECT_TRUE(w.RaGrPointSetItems[0]->isChecked());
  EXPECT_NEAR(Span(0)->wire1[0].z, -0.3, 1e-9);
  EXPECT_NEAR(Span(0)->wire1[0].x, 20, 1e-9);
  // Typing a height ticks "Ustaw"; "Ustaw wys." then sets point 2.
  w.RaGrPointSetItems[3]->setChecked(true);
  w.EdWireUp->setText("5,3");
  EXPECT_TRUE(w.ChBoWireV->isChecked());
  w.BuDrutWys->click();
  EXPECT_NEAR(Span(0)->wire1[1].y, 5.48, 1e-9);
  EXPECT_NEAR(Span(1)->wire1[0].y, 5.48, 1e-9);
  EXPECT_TRUE(asker.Questions().empty());
  // A height that is none moves no end, by either button, and says which field takes what.
  for (const char* junk : {"abc", "1e999", "", "nan", "-0", "20.5", "5.3x"}) {
    SCOPED_TRACE(junk);
    const size_t asked = asker.Questions().size();
    w.EdWireUp->setText(junk);
    for (QPushButton* b : {w.BuDrutWys, w.BuDrutPrzyklej}) b->click();
    EXPECT_NEAR(Span(0)->wire1[1].y, 5.48, 1e-9);
    EXPECT_NEAR(Span(0)->wire1[1].z, -0.1, 1e-9);
    ASSERT_EQ(asker.Questions().size(), asked + 2);
    EXPECT_NE(asker.Questions().back().text.find("Wysokość nad główką szyny [m]\" przyjmuje liczbę od 0 do 20"_cp),
              std::string::npos)
        << asker.Questions().back().text;
  }
}

TEST_F(WiresTabTest, ThePowerListIsFilledOnceAndFiltersTheSpans) {
  TFTeren& w = Open();
  w.PageControl1->setCurrentWidget(w.TaShWires);
  ASSERT_EQ(w.ChLiBoPower->count(), 2);
  EXPECT_EQ(w.ChLiBoPower->item(1)->text(), "pz_b");
  EXPECT_EQ(Span(2)->group, 1);
  w.PageControl1->setCurrentWidget(w.TabSheet3);
  w.PageControl1->setCurrentWidget(w.TaShWires);
  EXPECT_EQ(w.ChLiBoPower->count(), 2);
  w.ChLiBoPowerClick(1);
  EXPECT_EQ(w.View.PowerFilter, 1);
  w.ChLiBoPowerClick(1);
  EXPECT_EQ(w.View.PowerFilter, -1);
  EXPECT_TRUE(w.ChLiBoPower->selectedItems().isEmpty());
  // The list names the scenery's sources: another scenery gets its own.
  w.ChLiBoPowerClick(0);
  wd.reset();
  Load("sky a endsky\r\n");
  EXPECT_EQ(w.ChLiBoPower->count(), 0);
  EXPECT_EQ(w.View.PowerFilter, -1);
}

TEST_F(WiresTabTest, AddTurnCopyRemoveAndThePoleWindow) {
  TFTeren& w = Open();
  SymTraction* d1 = Span(0);
  SymInclude* pole = d1->Pole(0);
  ASSERT_NE(pole, nullptr);
  // Nothing selected: the buttons do nothing.
  for (QPushButton* b : {w.BuWireAdd, w.Button20, w.BuWireDel}) b->click();
  EXPECT_EQ(scenery->List(symtype::Traction)->Count(), 3);
  // "Dodaj" from the pole: d1 has no neighbour at point 1, so the new span comes before it.
  viewer::ViewerSelection.Set(viewer::Held::Item, pole, CurrentScenery);
  w.BuWireAdd->click();
  ASSERT_EQ(scenery->List(symtype::Traction)->Count(), 4);
  auto* added = dynamic_cast<SymTraction*>(viewer::SelectedWire);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Neighbour(1), d1);
  EXPECT_NEAR(added->wire1[0].x, -20, 1e-9);
  // On d1, with neighbours at both ends now, it only links again.
  viewer::ViewerSelection.Set(viewer::Held::Item, nullptr, CurrentScenery);
  viewer::ViewerSelection.Set(viewer::Held::Wire, d1, CurrentScenery);
  w.BuWireAdd->click();
  EXPECT_EQ(scenery->List(symtype::Traction)->Count(), 4);
  EXPECT_EQ(viewer::SelectedWire, d1);
  // "Słup" on the added span: the pole at its end 2 (d1's) is copied to its free end 1.
  viewer::ViewerSelection.Set(viewer::Held::Wire, added, CurrentScenery);
  w.Button20->click();
  added->LinkNeighbours();
  ASSERT_NE(added->Pole(0), nullptr);
  EXPECT_EQ(added->Pole(0)->Position().x, -20);
  // "Słup" on the pole turns it.
  viewer::ViewerSelection.Set(viewer::Held::Wire, nullptr, CurrentScenery);
  viewer::ViewerSelection.Set(viewer::Held::Item, pole, CurrentScenery);
  w.Button20->click();
  EXPECT_EQ(pole->Angle(), 210);
  EXPECT_EQ(pole->GetParameter(4), "210");
  // "Usuń": the span, then the pole.
  viewer::ViewerSelection.Set(viewer::Held::Wire, added, CurrentScenery);
  w.BuWireDel->click();
  EXPECT_TRUE(added->IsConverted());
  EXPECT_EQ(viewer::SelectedWire, nullptr);
  EXPECT_EQ(d1->Neighbour(0), nullptr);
  w.BuWireDel->click();
  EXPECT_TRUE(pole->IsConverted());
  EXPECT_EQ(viewer::SelectedItem, nullptr);
  EXPECT_EQ(d1->Pole(0), nullptr);
  // "INC" makes the pole window through the registry, without showing it.
  int made = 0;
  QWidget poleWindow;
  Faces().poleConfig = [&] {
    ++made;
    return &poleWindow;
  };
  w.Button26->click();
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(poleWindow.isVisible());
  Faces().poleConfig = nullptr;
  w.Button26->click();  // a build without the editor: nothing
  EXPECT_TRUE(asker.Questions().empty());
}

// "Usuń" names what it removed in the status line, and the title no longer names the span that
// is gone; with nothing chosen it says so.
TEST_F(WiresTabTest, RemovingSaysWhatWentAndTheTitleLetsGoOfIt) {
  TFTeren& w = Open();
  w.PageControl1->setCurrentWidget(w.TaShWires);
  w.ChBoDruty->click();
  Click(40, 0.05);
  ASSERT_EQ(viewer::SelectedWire, Span(0));
  ASSERT_NE(plat::Cp1250FromQString(w.windowTitle()).find("d1"), std::string::npos);
  w.BuWireDel->click();
  EXPECT_TRUE(Span(0)->IsConverted());
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()).find("d1"), std::string::npos)
      << plat::Cp1250FromQString(w.windowTitle());
  EXPECT_EQ(plat::Cp1250FromQString(w.statusBar()->currentMessage()).rfind("Usunięto przęsło d1"_cp, 0), 0u)
      << plat::Cp1250FromQString(w.statusBar()->currentMessage());
  ASSERT_EQ(viewer::SelectedItem, nullptr);
  w.BuWireDel->click();
  EXPECT_NE(plat::Cp1250FromQString(w.statusBar()->currentMessage()).find("nic nie usunięto"_cp), std::string::npos)
      << plat::Cp1250FromQString(w.statusBar()->currentMessage());
}

TEST_F(WiresTabTest, PowerFaultsAreLoadedOnceAndSteppedThroughInListOrder) {
  TFTeren& w = Open();
  const QString designed = w.BuOverHeadErr->text();
  EXPECT_EQ(plat::Cp1250FromQString(designed), "Wczytaj zaniki WN z errors.txt");
  // No log: told, and still to be loaded.
  w.BuOverHeadErr->click();
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("errors.txt"), std::string::npos);
  EXPECT_EQ(w.OverHeadErrTag, -1);
  EXPECT_EQ(w.BuOverHeadErr->text(), designed);

  testing_support::WriteFile(dir / "errors.txt",
                             "Torvida\r\nVoltage loss: EN57 at 10 5 20\r\nBad sound: a.wav\r\n"
                             "Pant. break: EP07 at 30,6,40\r\nBad power: ET22 at 50 7 60\r\n");
  w.BuOverHeadErr->click();
  EXPECT_EQ(plat::Cp1250FromQString(w.BuOverHeadErr->text()), "Pokaż kolejny zanik"_cp);
  EXPECT_EQ(w.OverHeadErrTag, 1);
  EXPECT_EQ(w.LiBoZoom->currentRow(), w.View.ZoomBase - 7);
  EXPECT_EQ(w.View.ZoomShift, 7);
  const auto at = [&](double x, double z) {
    const auto [u, v] = w.View.R(x, z);
    return std::abs(w.View.ViewCentreX - u) <= 1 && std::abs(w.View.ViewCentreY - v) <= 1;
  };
  EXPECT_TRUE(at(50, 60));  // the last marker
  // The scenery's includes: the pole, then the three markers; steps from position 1 wrap.
  for (auto [x, z] : {std::pair{10.0, 20.0}, {30.0, 40.0}, {50.0, 60.0}, {10.0, 20.0}}) {
    w.BuOverHeadErr->click();
    EXPECT_TRUE(at(x, z)) << x;
  }
  EXPECT_EQ(asker.Questions().size(), 1u);
  // The log is read once: new lines make no more markers.
  EXPECT_EQ(scenery->List(symtype::Include)->Count(), 4);
}

}  // namespace

namespace {

// The menu "Sieć" on the same scenery: each command reports in the caption.
TEST_F(WiresTabTest, TheNetworkMenuReportsInTheCaption) {
  TFTeren& w = Open();
  const auto caption = [&] { return plat::Cp1250FromQString(w.windowTitle()); };
  QStringList items;
  for (QAction* a : w.mmSiec->actions()) items << a->objectName();
  EXPECT_EQ(items.size(), 12);
  w.mmPoliczWysiegniki->trigger();
  EXPECT_EQ(caption(), "Nieprawidłowych wysięgników: 0"_cp);
  EXPECT_EQ(w.View.ActiveLayer, symtype::Traction);
  w.mmZnajdzWysiegnik->trigger();
  EXPECT_EQ(caption(), "Nieprawidłowych wysięgników: 0"_cp);
  // d1 and d2 run one way; d3 stands alone with no pole: found from the start, then again.
  w.Znajdzsekcje1Click();
  EXPECT_EQ(caption(), "Nie znaleziono nieuporządkowanych przęseł"_cp);
  w.PrzsloBezMocowanClick();
  EXPECT_EQ(caption(), "Znalenione przęsło bez mocowania od punktu 2"_cp);
  EXPECT_EQ(viewer::SelectedWire, Span(0));
  EXPECT_EQ(w.WireSearchIndex, 1);
  w.PrzsloBezMocowanClick();
  EXPECT_EQ(viewer::SelectedWire, Span(1));
  w.Odwrocprzeslo1Click();
  EXPECT_EQ(Span(1)->wire1[0].x, 90);
  w.Uporzadkujsekcje1Click();
  EXPECT_EQ(Span(1)->wire1[0].x, 90);
  EXPECT_EQ(Span(0)->wire1[0].x, 60);  // d1 turned to run d2's way
  w.PrzeslaPolaczClick();
  EXPECT_EQ(caption().rfind("Połączone przęsła: "_cp, 0), 0u);
  w.PrzeslaSsotujClick();
  EXPECT_EQ(caption().rfind("Przemieszczone mocowania: ", 0), 0u);
  w.Zerujparametryregulacji1Click();
  EXPECT_EQ(caption(), "Zmodyfikowane mocowania: 0");
  w.Przeliczizolatory1Click();
  EXPECT_EQ(caption(), "Poprawione izolatory: 0");
  // The result stands in the status bar too, the one place of every command's result.
  EXPECT_EQ(w.statusBar()->currentMessage(), w.windowTitle());
  // The pole table: made when missing (no caption), then rows; a damaged one is told.
  w.setWindowTitle("x");
  w.KorygujWysokoscLinyNosnejClick();
  EXPECT_EQ(caption(), "x");
  EXPECT_TRUE(std::filesystem::exists(dir / "o-vk45" / "ince1.dbf") ||
              std::filesystem::exists(dir / "o-vk45" / "INCE1.DBF"));
  w.KorygujWysokoscLinyNosnejClick();
  EXPECT_EQ(caption(), "Skorygowane liny nośne: 0"_cp);
  testing_support::WriteFile(dir / "o-vk45" / "ince1.dbf", "damaged");
  w.KorygujWysokoscLinyNosnejClick();
  EXPECT_EQ(caption().rfind("Nie można użyć tabeli"_cp, 0), 0u);
  EXPECT_TRUE(asker.Questions().empty());
}

}  // namespace
