// The editor and the traffic server work in the expert mode while they show; the launcher beside
// them, and after them, keeps the face and the questions of the mode the user chose ("Tryb").
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "LauncherTest.h"
#include "app/Faces.h"
#include "editor/Feditor.h"
#include "launcher/Fmain.h"
#include "shell/Globals.h"
#include "shell/Usermode.h"
#include "traffic/Fserver.h"

namespace fs = std::filesystem;

namespace {

class LauncherUserMode : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    OpenIni().WriteString("VARNOLET", "lang", "pl");
    WireFaces();
  }
  void TearDown() override {
    delete FEditor;
    FEditor = nullptr;
    delete FServer;
    FServer = nullptr;
    delete FMain;
    Faces() = FaceWindows();
    UserMode = 0;
  }
  void OpenLauncher(int mode) {
    UserMode = int8_t(mode);
    if (!ProgramIni) OpenIni();
    ProgramIni->WriteString("VARNOLET", "usermode", std::to_string(mode));
    new TFMain();
    FMain->show();
    QApplication::processEvents();
  }
  void Choose(const char* name) {
    auto rows = FMain->ListBoxSc->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1) << name;
    FMain->ListBoxSc->setCurrentItem(rows.front());
    FMain->ListBoxScClick();
  }
  bool TabShown(QWidget* page) const {
    return FMain->PageControl1->isTabVisible(FMain->PageControl1->indexOf(page));
  }
  // The face of "prosty": no tab nor button of the higher modes.
  void ExpectSimpleFace(const std::string& when) {
    for (QWidget* page : {FMain->TabShModels, FMain->TabShPacks, FMain->TabShLFil, FMain->TabShStru,
                          FMain->TabShDebugger, FMain->TabShTD2})
      EXPECT_FALSE(TabShown(page)) << when << ": " << page->objectName().toStdString();
    EXPECT_FALSE(FMain->BuFServer->isVisibleTo(FMain)) << when;
    EXPECT_FALSE(FMain->ButtonSCN->isVisibleTo(FMain)) << when;
    EXPECT_FALSE(FMain->GroupBoxExe->isVisibleTo(FMain)) << when;
    EXPECT_EQ(FMain->ComboBoxTryb->currentIndex(), 0) << when;
  }
};

const std::pair<const char*, std::function<QWidget*()>> kExpertFaces[] = {
    {"editor", [] { return Faces().editor(); }}, {"server", [] { return Faces().server(); }}};

}  // namespace

// "prosty" stays "prosty" while the editor or the server shows, and after it closed; the process
// runs in the expert mode only while one of them shows.
TEST_F(LauncherUserMode, TheSimpleFaceStaysBesideAndAfterTheExpertWindows) {
  for (const auto& [face, open] : kExpertFaces) {
    SCOPED_TRACE(face);
    OpenLauncher(0);
    QWidget* window = open();
    ASSERT_NE(window, nullptr);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(UserMode, 3);
    EXPECT_EQ(ChosenUserMode(), 0);
    FMain->ButtonFTClick(0);
    ExpectSimpleFace("beside the window, list refilled");
    Choose("przyklad");
    ExpectSimpleFace("beside the window, scenery chosen");
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(UserMode, 0);
    FMain->ButtonFTClick(0);
    ExpectSimpleFace("after the window");
    Choose("przyklad");
    ExpectSimpleFace("after the window, scenery chosen");
    ASSERT_TRUE(ProgramIni);
    EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "usermode", ""), "0");
    delete FMain;
  }
}

// Both windows open, one closing: the other still holds the expert mode; "Tryb" changed meanwhile
// is the user's mode when the last one closes, and the launcher shows it at once.
TEST_F(LauncherUserMode, AModeChosenMeanwhileComesBackWhenTheLastWindowCloses) {
  OpenLauncher(0);
  QWidget* editor = Faces().editor();
  QWidget* server = Faces().server();
  editor->show();
  server->show();
  QApplication::processEvents();
  FMain->ComboBoxTryb->setCurrentIndex(1);
  FMain->ComboBoxTrybChange();
  EXPECT_EQ(ChosenUserMode(), 1);
  EXPECT_EQ(UserMode, 3);
  EXPECT_TRUE(FMain->BuFServer->isVisibleTo(FMain));  // "normalny"
  EXPECT_FALSE(TabShown(FMain->TabShModels));         // not "specjalny"
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "usermode", ""), "1");
  editor->close();
  QApplication::processEvents();
  EXPECT_EQ(UserMode, 3);
  server->close();
  QApplication::processEvents();
  EXPECT_EQ(UserMode, 1);
}

// "specjalny": the map offers to join the tracks and binds the signals while the editor shows,
// as it does without it.
TEST_F(LauncherUserMode, TheMapOfSpecialModeStillAsksToJoinBesideTheEditor) {
  OpenLauncher(2);
  QWidget viewer;
  Faces().viewer = [&] { return &viewer; };
  Faces().editor()->show();
  QApplication::processEvents();
  Choose("przyklad");
  const size_t asked = asker_.Questions().size();
  asker_.Push(plat::AskAnswer::No);
  FMain->Button3Click();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("Tory tej scenerii"), std::string::npos)
      << asker_.Questions().back().text;
  viewer.hide();
}
