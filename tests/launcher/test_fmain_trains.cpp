// The train sets of the launcher: the start list, the choice of a set and its mission text, the
// vehicle argument, the clipboard and the store of sets.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>
#include <functional>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "stock/Dynamics.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

// Sets of pkp vehicles (cab kinds known from the sample's library) with various timetables.
const char* const kScenery =
    "trainset none t0 0 0\r\n"
    "node -1 0 E1 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "node -1 0 P1 dynamic pkp\\bd bd-01 111a 0 passenger 3 0 enddynamic\r\n"
    "endtrainset\r\n"
    "trainset rozklad t1 10.25 0.05\r\n"
    "//$o -prowadzony przez komputer\r\n"
    "node -1 0 E2 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "endtrainset\r\n"
    "trainset 007 t2 0 0\r\n"
    "node -1 0 E3 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "endtrainset\r\n"
    "trainset 12 t3 0 0\r\n"
    "node -1 0 E4 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "endtrainset\r\n"
    "trainset 13 t4 0 0\r\n"
    "node -1 0 E5 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
    "endtrainset\r\n";

class TrainSets : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample" / "dynamic", root_ / "dynamic",
             fs::copy_options::recursive);
    Write("vk45.ini", "");
    Write("scenery/zestawy.scn", kScenery);
    Write("scenery/12.txt", "linia 12\r\n\r\n");
    OpenIni().WriteString("VARNOLET", "lang", "pl");
    TFMain::WriteClipboard = [this](const std::string& t) { clipboard_ = t; };
    TFMain::ReadClipboard = [this] { return clipboard_; };
  }
  void TearDown() override {
    delete FMain;
    TFMain::WriteClipboard = writeClipboard_;
    TFMain::ReadClipboard = readClipboard_;
  }
  // The clipboard hooks as the program has them, put back after each test.
  std::function<void(const std::string&)> writeClipboard_ = TFMain::WriteClipboard;
  std::function<std::string()> readClipboard_ = TFMain::ReadClipboard;
  void Open() {
    new TFMain();
    FMain->show();
    auto items = FMain->ListBoxSc->findItems("zestawy", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
  }
  std::vector<std::string> StartList() const {
    std::vector<std::string> rows;
    for (int i = 0; i < FMain->ListBoxSk->count(); ++i) rows.push_back(S(FMain->ListBoxSk->item(i)->text()));
    return rows;
  }
  std::string Choose(int row) {
    FMain->ListBoxSk->setCurrentRow(row);
    FMain->ListBoxSkClick();
    return S(FMain->RichEditMisja->toPlainText());
  }
  std::string clipboard_;
};

TEST_F(TrainSets, StartListAndMissionTexts) {
  Open();
  // The set whose description begins with "-" is left out for new users.
  EXPECT_EQ(StartList(), (std::vector<std::string>{"E1+Bd", "007: E3", "12: E4", "13: E5"}));
  EXPECT_EQ(Choose(0), "Prowadzimy ET22 (E1).\n[Ten skład nie został opisany.]"_cp);
  EXPECT_EQ(Choose(1), "Nazwa składu: 007\nProwadzimy ET22 (E3).\n[Ten skład nie został opisany.]"_cp);
  EXPECT_FALSE(FMain->MeRozklad->isVisible());
  EXPECT_EQ(Choose(2), "Nazwa składu: 12\nProwadzimy ET22 (E4).\n[Ten skład nie został opisany.]"_cp);
  EXPECT_TRUE(FMain->MeRozklad->isVisible());
  EXPECT_EQ(S(FMain->MeRozklad->toPlainText()), "     linia 12");
  // A number without its timetable file adds no name.
  EXPECT_EQ(Choose(3), "Prowadzimy ET22 (E5).\n[Ten skład nie został opisany.]"_cp);
  // The chosen row again only brings the timetable back.
  Choose(2);
  FMain->TimeTableHide();
  Choose(2);
  EXPECT_TRUE(FMain->MeRozklad->isVisible());
}

TEST_F(TrainSets, ExpertsSeeEverySetWithItsStartPoint) {
  UserMode = 2;
  Open();
  ASSERT_EQ(StartList().size(), 5u);
  EXPECT_EQ(StartList()[1], "E2");
  EXPECT_EQ(Choose(1),
            "Pojazd prowadzony przez komputer.\nprowadzony przez komputer\n\n"
            "Punkt startowy: t1 (10.3m)\nPrędkość początkowa: 0.1km/h"_cp);
}

TEST_F(TrainSets, VehicleArgumentFollowsThePassengerBox) {
  Open();
  Choose(0);
  auto* set = FMain->ChosenTrainSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(FMain->DrivableVehicles(set, 3), "E1");
  FMain->ChBoPassenger->setChecked(true);
  EXPECT_EQ(FMain->DrivableVehicles(set, 3), "P1");
  Choose(1);
  EXPECT_EQ(FMain->DrivableVehicles(FMain->ChosenTrainSet(), 3), "");  // no passenger vehicle
}

TEST_F(TrainSets, ClipboardReplacesVehiclesOnlyWhenItHoldsSome) {
  Open();
  Choose(0);
  FMain->MenuSkEdCopyClick(2);
  EXPECT_EQ(clipboard_,
            "trainset none none 0 0\r\n"
            "node -1 0 E1 dynamic PKP\\ET22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n\r\n"
            "node -1 0 P1 dynamic PKP\\BD bd-01 111a 0 passenger 3 0 enddynamic\r\n\r\n"
            "endtrainset\r\n");
  QAction* replace = FMain->PopupMenuSk->findChild<QAction*>("MenuSkV");
  ASSERT_NE(replace, nullptr);
  for (const char* damaged :
       {"", "trainset", "endtrainset x y", "\x01\x02\xff", "trainset none none 0 0\r\n"}) {
    clipboard_ = damaged;
    Choose(1);
    Choose(0);
    FMain->MenuSkClick(replace);
    EXPECT_EQ(StartList()[0], "E1+Bd") << damaged;
  }
  clipboard_ =
      "trainset none none 0 0\r\nnode -1 0 N1 dynamic pkp\\et22 et22-001 201e 0 headdriver 3 0 enddynamic\r\n"
      "endtrainset\r\n";
  Choose(1);
  Choose(0);
  FMain->MenuSkClick(replace);
  EXPECT_EQ(StartList()[0], "N1");
  // The text's own set block joins neither the scenery's index nor the list of its sets.
  EXPECT_EQ(FMain->ListedScenery->List(symtype::TrainSet)->Count(), 5);
  EXPECT_EQ(FMain->ListViewT->topLevelItemCount(), 5);
  EXPECT_TRUE(FMain->CheckBoxTemp->isChecked());
  EXPECT_FALSE(FMain->CheckBoxTemp->isEnabled());
}

TEST_F(TrainSets, StoredSetsComeBackThroughTheMenu) {
  // Damaged stored sets: lines that are no vehicles, a block closed inside, binary bytes.
  ProgramIni->WriteString("TRAINSET", "TRAINSET1", "zepsuty");
  ProgramIni->WriteString("TRAINSET1", "00", "endtrainset trainset \x01\xff node -1");
  ProgramIni->WriteString("TRAINSET1", "01", "node 1 2 3 dynamic");
  Open();
  Choose(2);
  FMain->MenuSkAClick();
  EXPECT_EQ(ProgramIni->ReadString("TRAINSET", "TRAINSET0", ""), "12: E4");
  EXPECT_EQ(ProgramIni->ReadString("TRAINSET0", "00", ""),
            "node -1 0 E4 dynamic PKP\\ET22 et22-001 201e 0 headdriver 3 0 enddynamic");
  ASSERT_GE(FMain->ListViewM->topLevelItemCount(), 1);
  EXPECT_EQ(S(FMain->ListViewM->topLevelItem(0)->text(1)), "trainset0");
  QAction* stored = nullptr;
  for (QAction* a : FMain->PopupMenuSk->actions())
    if (a->property("Tag").toInt() == 0 && !stored) stored = a;
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(S(stored->text()), "Zamień na: 12: E4"_cp);
  Choose(0);
  FMain->MenuSkClick(stored);
  EXPECT_EQ(StartList()[0], "E4");

  // The damaged set replaces nothing.
  QAction* damaged = FMain->PopupMenuSk->actions().back();
  EXPECT_EQ(S(damaged->text()), "Zamień na: zepsuty"_cp);
  Choose(0);
  FMain->MenuSkClick(damaged);
  EXPECT_EQ(StartList()[0], "E4");

  const int rows = FMain->ListViewM->topLevelItemCount();
  FMain->ListViewM->setCurrentItem(FMain->ListViewM->topLevelItem(0));
  FMain->MenuSkMaDelClick();
  EXPECT_FALSE(ProgramIni->SectionExists("TRAINSET0"));
  EXPECT_TRUE(ProgramIni->ValueExists("TRAINSET", "TRAINSET0"));
  EXPECT_EQ(FMain->ListViewM->topLevelItemCount(), rows - 1);
  for (QAction* a : FMain->PopupMenuSk->actions()) EXPECT_NE(S(a->text()), "Zamień na: 12: E4"_cp);
}

// A store the user made read-only keeps its set: the user is told, the list keeps the row.
TEST_F(TrainSets, RefusedDeleteFromTheStoreIsShown) {
  Open();
  Choose(2);
  FMain->MenuSkAClick();
  ASSERT_TRUE(ProgramIni->SectionExists("TRAINSET0"));
  const int rows = FMain->ListViewM->topLevelItemCount();
  ASSERT_GE(rows, 1);
  const size_t asked = asker_.Questions().size();
  fs::permissions(root_ / "VARNOLET.INI", fs::perms::owner_read);
  FMain->ListViewM->setCurrentItem(FMain->ListViewM->topLevelItem(0));
  FMain->MenuSkMaDelClick();
  fs::permissions(root_ / "VARNOLET.INI", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  const std::string& message = asker_.Questions().back().text;
  EXPECT_NE(message.find("VARNOLET.INI"), std::string::npos) << message;
  EXPECT_NE(message.find("tylko do odczytu"_cp), std::string::npos) << message;
  EXPECT_TRUE(ProgramIni->SectionExists("TRAINSET0"));
  EXPECT_EQ(FMain->ListViewM->topLevelItemCount(), rows);
  bool offered = false;
  for (QAction* a : FMain->PopupMenuSk->actions())
    offered = offered || S(a->text()) == "Zamień na: 12: E4"_cp;
  EXPECT_TRUE(offered);
}

// "Popraw pojazdy": a vehicle missing from the library takes its replacement, and the simulator
// can start; "Losuj tekstury" draws the skins anew.
TEST_F(TrainSets, VehicleButtonsRunTheVehiclePasses) {
  Write("scenery/zestawy.scn",
        "trainset none t0 0 0\r\n"
        "node -1 0 E1 dynamic pkp\\et99 none 999x 0 headdriver 3 0 enddynamic\r\n"
        "node -1 0 P1 dynamic pkp\\bd none 111a 0 passenger 3 0 enddynamic\r\n"
        "endtrainset\r\n");
  Open();
  ASSERT_NE(FMain->ListedScenery, nullptr);
  EXPECT_EQ(FMain->ListedScenery->vehiclesFound, 0);
  EXPECT_FALSE(FMain->BuTrainSet->isHidden());
  auto* library = dynamic_cast<DynamicInfo*>(CurrentDynamicInfo);
  ASSERT_NE(library, nullptr);
  // The replacement table lives in the settings file; the button reads it into the library.
  ProgramIni->WriteString("DYNAMIC", "PKP\\ET99\\999X", "pkp\\et22\\201e");
  FMain->BuTrainSetClick(0);
  EXPECT_EQ(FMain->ListedScenery->vehiclesFound, 1);
  EXPECT_FALSE(FMain->ButtonStart->isHidden());
  EXPECT_TRUE(FMain->BuTrainSet->isHidden());
  auto* set = dynamic_cast<SymTrainSet*>(FMain->ListedScenery->List(symtype::TrainSet)->ObjectAt(0));
  ASSERT_NE(set, nullptr);
  auto* engine = dynamic_cast<SymNodeDynamic*>(set->firstChild);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->files.folder, "pkp\\et22");
  EXPECT_EQ(engine->files.model, "201e");

  auto* wagon = dynamic_cast<SymNodeDynamic*>(engine->Next());
  ASSERT_NE(wagon, nullptr);
  FMain->BuTexRndClick();
  // The simulator, the time files and the store get the skin without its extension.
  EXPECT_TRUE(wagon->files.skin == "BD-01" || wagon->files.skin == "BD-02") << wagon->files.skin;
  EXPECT_NE(wagon->files.skinFile, nullptr);
  EXPECT_NE(wagon->ToText().find("pkp\\bd " + wagon->files.skin + " 111a "), std::string::npos) << wagon->ToText();
}

// Both vehicle commands refill the start list; the set the user had chosen stays chosen and
// shown, with a word on why its vehicle names may read differently now.
TEST_F(TrainSets, VehicleCommandsKeepTheChosenSet) {
  Open();
  ASSERT_EQ(Choose(2), "Nazwa składu: 12\nProwadzimy ET22 (E4).\n[Ten skład nie został opisany.]"_cp);
  SymTrainSet* chosen = FMain->ChosenTrainSet();
  ASSERT_NE(chosen, nullptr);
  struct Command {
    std::function<void()> run;
    std::string note;
  } commands[] = {
      {[] { FMain->BuTexRndClick(); }, FMain->MessageText("texrnd")},
      {[] { FMain->BuTrainSetClick(0); }, FMain->MessageText("fixed")},
  };
  for (const Command& c : commands) {
    c.run();
    EXPECT_EQ(FMain->ChosenTrainSet(), chosen);
    EXPECT_EQ(FMain->ListBoxSk->currentRow(), 2);
    const std::string shown = S(FMain->RichEditMisja->toPlainText());
    EXPECT_EQ(shown.substr(0, shown.find('\n')), c.note);
    EXPECT_NE(shown.find("Prowadzimy ET22 (E4)."), std::string::npos) << shown;
    EXPECT_TRUE(FMain->ButtonStart->isEnabled());
  }
  EXPECT_FALSE(FMain->MessageText("texrnd").empty());
}

}  // namespace

// The timetable comes back when the mission text is entered and goes when it is clicked or
// entered itself.
TEST_F(TrainSets, EnteringTheMissionTextBringsTheTimetableBack) {
  Open();
  Choose(2);
  ASSERT_TRUE(FMain->MeRozklad->isVisible());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(FMain->MeRozklad->viewport(), &press);
  EXPECT_FALSE(FMain->MeRozklad->isVisible());
  QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(FMain->RichEditMisja, &in);
  EXPECT_TRUE(FMain->MeRozklad->isVisible());
  QApplication::sendEvent(FMain->MeRozklad, &in);
  EXPECT_FALSE(FMain->MeRozklad->isVisible());
  // A set without a timetable has nothing to bring back.
  Choose(0);
  QApplication::sendEvent(FMain->RichEditMisja, &in);
  EXPECT_FALSE(FMain->MeRozklad->isVisible());
}
