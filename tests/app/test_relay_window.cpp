// The "Multiplayer" window offscreen: its controls and timer, profiles from the settings file,
// and the whole walk: the launcher starts the stand-in simulator, the window finds it and logs
// in to the traffic server on 127.0.0.1; the simulator's event reaches the server and the
// server's task comes back to the simulator as a record.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <thread>

#include "RelayFixture.h"
#include "ServerFixture.h"
#include "shell/Globals.h"
#include "launcher/Simstart.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "traffic/Srkvk45.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;
using namespace plat::literals;
using relay_test::EnvSet;

namespace {

using testing_support::S;

// Keeps the program's settings file as it was.
class ProgramIniScope {
 public:
  explicit ProgramIniScope(const fs::path& file) : kept_(std::move(ProgramIni)) {
    ProgramIni = std::make_unique<plat::IniFile>(file);
  }
  ~ProgramIniScope() { ProgramIni = std::move(kept_); }

 private:
  std::unique_ptr<plat::IniFile> kept_;
};

class RelayWindowTest : public ::testing::Test {
 protected:
  ~RelayWindowTest() override {
    delete VK45SRK;
    loopback::Settle();
  }
  testing_support::ScratchDir runtime, config, root;
  EnvSet runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
  EnvSet configEnv{"XDG_CONFIG_HOME", config.path().string()};
};

}  // namespace

TEST_F(RelayWindowTest, TheWindowHasItsControlsAndItsTimerOutlivesAFailedConnect) {
  ProgramIniScope ini(root / "VARNOLET.INI");
  Faces().relay = [] { return static_cast<QWidget*>(RelayWindow()); };
  OpenRelayWindow();
  ASSERT_NE(VK45SRK, nullptr);
  TVK45SRK* w = VK45SRK;
  OpenRelayWindow();  // a second press shows the same window
  EXPECT_EQ(VK45SRK, w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(S(w->windowTitle()), "Multiplayer");
  EXPECT_EQ(S(w->EdAddress->text()), "127.0.0.1");
  EXPECT_EQ(S(w->EdPort->text()), "42400");
  EXPECT_EQ(S(w->EdLogin->text()), "");  // no built-in login or password
  EXPECT_EQ(S(w->EdPass->text()), "");
  EXPECT_EQ(w->EdPass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(S(w->EditVK45->text()), "VK45");
  EXPECT_EQ(S(w->Edit2->text()), "50");
  EXPECT_FALSE(w->BuSave->isEnabled());
  EXPECT_EQ(w->ProgressBar1->maximum(), 20);
  EXPECT_EQ(w->Timer1->interval(), 100);
  EXPECT_EQ(w->CoBoRozkaz->count(), 13);
  EXPECT_EQ(w->CoBoRozkaz->maxVisibleItems(), 16);
  w->CoBoRozkaz->setCurrentIndex(w->CoBoRozkaz->findText("SetVelocity"));
  EXPECT_EQ(S(w->LaParam1->text()), std::string("Prędkość"_cp));
  EXPECT_EQ(S(w->LaParam2->text()), std::string("Następna prędkość"_cp));
  w->CoBoRozkaz->setCurrentIndex(w->CoBoRozkaz->findText("Emergency_brake"));
  EXPECT_EQ(S(w->LaParam1->text()), "Ignorowany");

  // Nobody listens on the port: the attempt fails, the log says so, the timer goes on ticking.
  w->ChBoRetry->setChecked(true);
  w->EdPort->setText("1");  // a port below 1024 that nothing on the test machine offers
  w->BuLogin->click();
  ASSERT_TRUE(loopback::WaitFor([&] { return !w->Core().ConnectPending(); }, 30000));
  const int refresh = w->Core().windowRefresh;
  ASSERT_TRUE(loopback::WaitFor([&] { return w->Core().windowRefresh >= refresh + 3; }, 30000));
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_EQ(w->Core().connected, 0);
  EXPECT_NE(S(w->Memo1->toPlainText()).find("127.0.0.1:1"), std::string::npos);
  Faces().relay = nullptr;
}

TEST_F(RelayWindowTest, ShowingTheWindowLoadsTheFirstProfile) {
  {
    plat::IniFile ini(root / "VARNOLET.INI");
    ini.WriteString("connect0", "name", "Klub");
    ini.WriteString("connect0", "ip", "10.0.0.7");
    ini.WriteString("connect0", "login", "gracz");
    ini.WriteString("connect0", "retry", "1");
    ini.WriteString("connect0", "save", "0");
    ini.WriteString("connect3", "name", "Dom");
  }
  ProgramIniScope ini(root / "VARNOLET.INI");
  TVK45SRK* w = RelayWindow();
  w->show();
  loopback::Settle();
  ASSERT_EQ(w->CoBoConnect->count(), 2);
  EXPECT_EQ(S(w->CoBoConnect->itemText(1)), "Dom");
  EXPECT_EQ(w->CoBoConnect->itemData(1).toInt(), 3);
  EXPECT_EQ(S(w->EdAddress->text()), "10.0.0.7");
  EXPECT_EQ(S(w->EdLogin->text()), "gracz");
  EXPECT_TRUE(w->ChBoRetry->isChecked());
  EXPECT_FALSE(w->BuSave->isEnabled());  // "save" = 0

  // A typed name may be saved; it becomes "connect1", the first free number.
  w->CoBoConnect->setEditText("Nowy");
  EXPECT_TRUE(w->BuSave->isEnabled());
  w->EdPass->setText("haslo");
  w->BuSave->click();
  EXPECT_EQ(ProgramIni->ReadString("connect1", "name", ""), "Nowy");
  EXPECT_EQ(ProgramIni->ReadString("connect1", "ip", ""), "10.0.0.7");
  EXPECT_EQ(testing_support::ReadFile(root / "VARNOLET.INI").find("haslo"), std::string::npos);
}

class RelayWalk : public traffic_test::ServerTest {
 protected:
  testing_support::ScratchDir runtime, config;
  EnvSet runtimeEnv{"XDG_RUNTIME_DIR", runtime.path().string()};
  EnvSet configEnv{"XDG_CONFIG_HOME", config.path().string()};
};

TEST_F(RelayWalk, TheStandInSimulatorAndTheServerTalkThroughTheWindow) {
  Start();
  fs::copy_file(STANDIN_SIMULATOR, dir / "VK45.EXE");
  testing_support::WriteFile(dir / "standin-link.txt", "# the stand-in's records\r\n2 zw12_1\r\n");

  std::unique_ptr<TVK45SRK> w(RelayWindow());
  w->show();
  w->EdPort->setText(QString::number(server->ListeningPort()));
  w->EdLogin->setText("gracz");
  w->BuLogin->click();
  ASSERT_TRUE(Wait([&] { return w->Core().connected == 1; }));
  ASSERT_TRUE(Wait([&] { return __builtin_popcount(~server->FreeSlotMask) == 1; }));

  std::string error;
  ASSERT_TRUE(StartSimulator("VK45.EXE", {}, "", &error)) << error;
  ASSERT_TRUE(Wait([&] { return fs::exists(runtime / "varnolet-link-VK45"); }));
  w->Button7->click();
  ASSERT_TRUE(Wait([&] { return S(w->Edit1->text()) != "0"; })) << S(w->Memo1->toPlainText());

  // The simulator's event reaches the server, which throws its switch.
  ASSERT_TRUE(Wait([&] { return MemoHas("Event: zw12_1"); }));
  EXPECT_EQ(SwitchPosition("zw12"), 1);
  EXPECT_NE(S(w->Memo1->toPlainText()).find("zw12_1"), std::string::npos);

  // The dispatcher's task goes to the simulator as a type-2 record.
  ASSERT_NE(server->AddObjectTask(Record("S1"), "_s2", ""), nullptr);
  server->Timer1Timer();
  const fs::path run = dir / "standin-run.txt";
  ASSERT_TRUE(Wait([&] { return testing_support::ReadFile(run).find("received: type 2 text s1_s2") != std::string::npos; }))
      << testing_support::ReadFile(run);
  EXPECT_NE(S(w->Memo1->toPlainText()).find("[Z SERWERA] Event: S1_s2"), std::string::npos);

  // Closing the window closes the link; the stand-in ends.
  w.reset();
  ASSERT_TRUE(Wait([&] { return testing_support::ReadFile(run).find("link: closed") != std::string::npos; }));
}
