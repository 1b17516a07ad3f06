// The start-up sequence of the splash window: from the settings to the face it opens.
#include <QApplication>
#include <QWidget>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "launcher/Fsplash.h"
#include "platform/Cp1250Literal.h"
#include "shell/Progress.h"

namespace {

// Fires the splash window's timer step by hand in a scratch folder and checks which face it opens.
// SetUp registers face makers that hand out plain widgets and counts the installer's calls. A test
// writes files, queues answers in asker_ and calls Run; the results are then read from the
// returned face, the widgets and globals such as Purpose and StandaloneStart. TearDown restores
// PATH and deletes the windows.
class Splash : public RootTest {
 protected:
  void SetUp() override {
    faces_.editor = [this] { return Make(editor_, "editor"); };
    faces_.installer = [this] { return Make(installer_, "installer"); };
    faces_.installerOpenPending = [this] { ++pending_; };
    faces_.installerVerify = [this] { ++verified_; };
    faces_.ats = [this] { return Make(ats_, "ats"); };
    faces_.bve = [this] { return Make(bve_, "bve"); };
    Faces() = faces_;
    // Copied before setenv replaces the variable, as the pointer from getenv need not stay valid
    // after that.
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    ::setenv("PATH", (config_.path()).c_str(), 1);  // no 7-Zip to be found
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    delete FMain;
    delete FProgress;
    FProgress = nullptr;
    for (QWidget* w : {editor_, installer_, ats_, bve_}) delete w;
  }
  std::string savedPath_;
  // Creates the widget on first use and hands back the same one afterwards, so a pointer that is
  // still null shows that the face was never asked for.
  QWidget* Make(QWidget*& w, const char* name) {
    if (!w) {
      w = new QWidget();
      w->setObjectName(name);
    }
    return w;
  }
  // Runs the sequence the way the timer would, without waiting for it.
  Face Run(const QStringList& params = {}) {
    TFSplash splash(params, QString::fromStdString((root_ / "varnolet").string()));
    splash.TimerTimer();
    hidden_ = splash.isHidden();
    return splash.ChosenFace();
  }

  FaceWindows faces_;
  QWidget* editor_ = nullptr;
  QWidget* installer_ = nullptr;
  QWidget* ats_ = nullptr;
  QWidget* bve_ = nullptr;
  int pending_ = 0, verified_ = 0;
  bool hidden_ = false;
};

}  // namespace

TEST_F(Splash, SimulatorFolderOpensTheLauncher) {
  MakeDir("Scenery");
  Write("VK45.INI", "width 800\r\n");
  Write("varnolet/install.ini", "old");
  // No VARNOLET.INI exists yet, so the question reports the setting as missing; the Ok answer then
  // stores thread=0.
  Write("download/varnolet.fix", "[VARNOLET]\r\nthread=0\r\n");
  asker_.Push(plat::AskAnswer::Ok);  // the 7-Zip message
  asker_.Push(plat::AskAnswer::Ok);  // the fix file's question
  EXPECT_EQ(Run(), Face::Launcher);
  EXPECT_TRUE(hidden_);
  EXPECT_EQ(Purpose, "vk45");
  ASSERT_TRUE(FMain);
  EXPECT_TRUE(FMain->isVisible());
  EXPECT_FALSE(FMain->ControlsUpdating);  // shown: the show handler ran
  ASSERT_TRUE(FProgress);
  EXPECT_FALSE(FProgress->isVisible());
  EXPECT_FALSE(Exists("varnolet/install.ini"));
  EXPECT_TRUE(Exists("download"));
  EXPECT_EQ(ExeName, "VARNOLET");
  ASSERT_EQ(asker_.Questions().size(), 2u);
  EXPECT_EQ(asker_.Questions()[0].caption, "Nie posiadasz programu 7-Zip");
  EXPECT_EQ(asker_.Questions()[1].text, "[VARNOLET] thread=0\nObecnie: brak tego ustawienia"_cp);
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "thread", ""), "0");
  EXPECT_EQ(StandaloneStart, 0);
}

TEST_F(Splash, OtherFoldersOpenTheirFaces) {
  EXPECT_EQ(Run(), Face::Editor);
  ASSERT_TRUE(editor_);
  EXPECT_TRUE(editor_->isVisible());
  EXPECT_EQ(StandaloneStart, 1);

  MakeDir("data/maps");
  Write("ats.exe", "");
  EXPECT_EQ(Run(), Face::Ats);
  EXPECT_EQ(Purpose, "ats");
  ASSERT_TRUE(ats_);
  EXPECT_TRUE(ats_->isVisible());
}

TEST_F(Splash, ParametersOpenTheInstaller) {
  // Even an empty settings file keeps the program in this folder; with parameters and no
  // VARNOLET.INI it would move to the executable's folder.
  Write("VARNOLET.INI", "");
  EXPECT_EQ(Run({"paczka.v_i"}), Face::Installer);
  EXPECT_EQ(StandaloneStart, 1);
  EXPECT_TRUE(installer_);
  EXPECT_EQ(pending_, 1);
  EXPECT_EQ(verified_, 1);
}

TEST_F(Splash, WaitingNewVersionClosesTheProgramBeforeAnyFace) {
  // Day 1 is long past, so the check is due. The hook then sets FileToRun, which ends the start
  // before a face is made.
  Write("VARNOLET.INI", "[VARNOLET]\r\nchecktime=1\r\n");
  CheckProgramVersionHook = [] { FileToRun = "download\\nowa.exe"; };
  asker_.Push(plat::AskAnswer::Ok);  // 7-Zip message
  asker_.Push(plat::AskAnswer::Ok);  // check now?
  Run();
  EXPECT_EQ(editor_, nullptr);
  EXPECT_EQ(Purpose, "none");
}

TEST_F(Splash, StationModeSkipsTheUpdateCheck) {
  // The date is due, so only usermode=-1 holds the check back; checktime must stay at 1 as well.
  Write("VARNOLET.INI", "[VARNOLET]\r\nusermode=-1\r\nchecktime=1\r\n");
  int checks = 0;
  CheckProgramVersionHook = [&] { ++checks; };
  Run();
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "checktime", ""), "1");
}

TEST_F(Splash, AScriptGivenRelativeToTheStartFolderIsFoundAfterTheFolderChange) {
  // A double click on a script starts the program in the script's folder, where no VARNOLET.INI
  // lies: the program moves to its own folder, and the script must still be the same file.
  testing_support::ScratchDir downloads;
  testing_support::WriteFile(downloads / "dodatek.v_i", "[dodatek]\r\n");
  Write("VARNOLET.INI", "");
  // Declared after downloads and therefore destroyed before it, so the scratch folder outlives its
  // use as the working folder.
  testing_support::WorkingDir start(downloads.path());
  // This global outlives a test, so it is emptied before the run and again at the end.
  PendingInstallerScript.clear();
  EXPECT_EQ(Run({"dodatek.v_i"}), Face::Installer);
  EXPECT_EQ(std::filesystem::current_path(), root_.path());
  EXPECT_EQ(PendingInstallerScript, (downloads / "dodatek.v_i").string());
  PendingInstallerScript.clear();
}
