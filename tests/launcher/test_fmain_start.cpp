// A new user on a copy of the sample root: a scenery, a train set, its mission and picture, and
// "Uruchom symulator", which starts the stand-in simulator; the record it leaves is read back.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Fstart.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "support/WhenReady.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

class StartRoad : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* leftover : {"VARNOLET.INI", "standin-run.txt", "VK45.EXE"}) fs::remove(root_ / leftover);
    fs::copy_file(STANDIN_SIMULATOR, root_ / "VK45.EXE");
    OpenIni().WriteString("VARNOLET", "lang", "pl");
  }
  void TearDown() override { delete FMain; }

  void Open() {
    new TFMain();
    FMain->show();
  }
  void ChooseScenery(const std::string& name) {
    auto items = FMain->ListBoxSc->findItems(plat::QStringFromCp1250(name), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name;
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
  }
  void ChooseTrainSet(int row) {
    FMain->ListBoxSk->setCurrentRow(row);
    FMain->ListBoxSkClick();
  }
  // Presses a button of the start dialog once it shows.
  void AnswerStartDialog(const char* button) {
    answers_.push_back(std::make_unique<testing_support::WhenReady>(
        [] { return FMain && FMain->FStart && FMain->FStart->isVisible(); },
        [button] { FMain->FStart->findChild<QPushButton*>(button)->click(); }));
  }
  // The answers the test asked for, ended with it.
  std::vector<std::unique_ptr<testing_support::WhenReady>> answers_;
  std::string WaitForRecord() {
    for (int i = 0; i < 500; ++i) {
      if (Exists("standin-run.txt")) {
        std::string record = Read("standin-run.txt");
        if (record.find("--- end ---") != std::string::npos &&
            record.rfind("--- end ---") > record.find("scenery\\"))
          return record;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Exists("standin-run.txt") ? Read("standin-run.txt") : std::string();
  }
};

TEST_F(StartRoad, ANewUserStartsTheSampleScenery) {
  Open();  // takes the simulator's own settings over once
  ProgramIni->WriteString("TORVIDA", "fullscreen", "1");
  ProgramIni->WriteString("TORVIDA", "width", "1280");
  ChooseScenery("kursy");
  ASSERT_EQ(FMain->ListBoxSk->count(), 2);
  EXPECT_EQ(S(FMain->ListBoxSk->item(0)->text()), "kursy1: EN57-1001s+EN57-rb");
  EXPECT_EQ(S(FMain->ListBoxSk->item(1)->text()), "ET22-001+Bd+Bd");
  EXPECT_FALSE(FMain->ButtonStart->isEnabled());
  ChooseTrainSet(0);
  // The mission, the timetable, the train's picture and the start button.
  const std::string mission = S(FMain->RichEditMisja->toPlainText());
  EXPECT_EQ(mission,
            "Nazwa składu: kursy1\nProwadzimy EN57 (EN57-1001s).\n"
            "Osobowy Dąbrowa - Zalesie zespołem EN57, według rozkładu jazdy."_cp);
  EXPECT_TRUE(FMain->MeRozklad->isVisible());
  EXPECT_EQ(S(FMain->MeRozklad->toPlainText()).substr(0, 16), "     Rozkład jaz"_cp);
  EXPECT_EQ(FMain->ImageTrain->pixmap().size(), QSize(160, 30));
  ASSERT_TRUE(FMain->ButtonStart->isEnabled());

  AnswerStartDialog("Button2");
  FMain->ButtonStart->click();
  const std::string record = WaitForRecord();
  EXPECT_NE(record.find("arguments: -s $kursy.scn -v EN57-1001s\n"), std::string::npos) << record;
  EXPECT_NE(record.find("--- VK45.INI ---\n// Torvida settings of the sample root\nfullscreen yes\nwidth "
                        "1280\nheight 768\n"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("--- scenery\\$kursy.scn ---\n//$n Kursy"), std::string::npos) << record;
  EXPECT_NE(record.find("trainset none t2 50 0"), std::string::npos) << record;
  EXPECT_NE(Read("scenery/$kursy.scn").find("trainset kursy1 t1 10 30\r\n//$o Osobowy"), std::string::npos);
  // The start dialog described the vehicle from the Polish start file.
  EXPECT_EQ(S(FMain->FStart->RichEdit->toPlainText()).substr(0, 45),
            "Prowadzisz elektryczny zespół trakcyjny EN57."_cp);
  EXPECT_TRUE(FMain->FStart->BitBtn[1]->isEnabledTo(FMain->FStart->Panel1));   // "Pełny ekran": on
  EXPECT_FALSE(FMain->FStart->BitBtn[2]->isEnabledTo(FMain->FStart->Panel1));  // "Tryb testowy": off
  EXPECT_FALSE(FMain->ButtonStart->isEnabled());
  EXPECT_TRUE(asker_.Questions().empty());
}

TEST_F(StartRoad, TheStartDialogCanStopOrSendToTheSettings) {
  Open();
  ChooseScenery("kursy");
  ChooseTrainSet(1);
  AnswerStartDialog("BuCancel");
  FMain->ButtonStart->click();
  EXPECT_FALSE(Exists("standin-run.txt"));
  EXPECT_EQ(S(FMain->FStart->RichEdit->toPlainText()).substr(0, 39),
            "Prowadzisz lokomotywę elektryczną ET22."_cp);

  ChooseTrainSet(1);
  AnswerStartDialog("Button1");
  FMain->ButtonStart->click();
  EXPECT_EQ(FMain->PageControl1->currentWidget(), FMain->TabShSet);
  EXPECT_FALSE(Exists("standin-run.txt"));
}

TEST_F(StartRoad, AFailedStartIsToldAndTheLauncherStaysOpen) {
  ProgramIni->WriteString("TORVIDA", "autoclose", "1");
  ProgramIni->WriteString("TORVIDA", "startinfo", "0");
  UserMode = 1;
  Write("VK45.EXE", "MZ a program of another system");
  Open();
  ChooseScenery("kursy");
  ChooseTrainSet(0);
  FMain->ButtonStart->click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("runner"), std::string::npos);
  EXPECT_TRUE(FMain->isVisible());
}

// A set whose text names its vehicles' folder in lower case: what the launcher writes for the
// simulator (the temporary scenery, a time file) and the set it stores name the folder in upper
// case, as the simulator's files do; the scenery's own file stays as it was.
TEST_F(StartRoad, TheLauncherWritesVehicleFoldersInUpperCase) {
  std::string text = Read("scenery/kursy.scn");
  for (size_t at; (at = text.find("PKP\\EN57")) != std::string::npos;) text.replace(at, 8, "pkp\\en57");
  Write("scenery/kursy.scn", text);
  ProgramIni->WriteString("TORVIDA", "startinfo", "0");
  UserMode = 1;
  Open();
  ChooseScenery("kursy");
  ChooseTrainSet(0);
  ASSERT_TRUE(FMain->ButtonStart->isEnabled());
  FMain->ButtonStart->click();
  const std::string record = WaitForRecord();
  EXPECT_NE(record.find("--- scenery\\$kursy.scn ---"), std::string::npos) << record;
  const std::string temporary = Read("scenery/$kursy.scn");
  EXPECT_NE(temporary.find("EN57-1001s dynamic PKP\\EN57 en57-001s 6bs"), std::string::npos) << temporary;
  EXPECT_NE(temporary.find("EN57-1001r dynamic PKP\\EN57 en57-001r 6bb"), std::string::npos) << temporary;
  EXPECT_EQ(temporary.find("pkp\\en57"), std::string::npos) << temporary;
  EXPECT_EQ(Read("scenery/kursy.scn"), text);

  // The set stored in the settings and its copy on the clipboard.
  ChooseTrainSet(0);
  FMain->MenuSkAClick();
  const std::string stored = ProgramIni->ReadString("TRAINSET0", "00", "");
  EXPECT_NE(stored.find("dynamic PKP\\EN57 en57-001s"), std::string::npos) << stored;
  std::string clipboard;
  const auto savedClipboard = TFMain::WriteClipboard;
  TFMain::WriteClipboard = [&](const std::string& t) { clipboard = t; };
  FMain->MenuSkEdCopyClick(2);
  TFMain::WriteClipboard = savedClipboard;
  EXPECT_NE(clipboard.find("dynamic PKP\\EN57 en57-001r"), std::string::npos) << clipboard;

  // A time file of the sets.
  FMain->MaEdTime->setText("1200");
  FMain->BuTimeSaveClick(FMain->BuTimeSave);
  bool found = false;
  for (const auto& e : fs::recursive_directory_iterator(root_.path()))
    if (e.path().filename().string().rfind("time", 0) == 0 && e.path().extension() == ".sct") {
      const std::string sct = testing_support::ReadFile(e.path());
      EXPECT_NE(sct.find("dynamic PKP\\EN57 en57-001s"), std::string::npos) << sct;
      EXPECT_EQ(sct.find("pkp\\en57"), std::string::npos) << sct;
      found = true;
    }
  EXPECT_TRUE(found);
  // The loaded scenery itself is unchanged: nothing to save.
  EXPECT_EQ(Read("scenery/kursy.scn"), text);
}

}  // namespace
