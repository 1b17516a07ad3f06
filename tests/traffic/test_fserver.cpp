// The server's window, headless, as a user works it on the sample's store: chooses the store,
// starts the server, watches two simulators log in, one throw a switch and the other confirm it,
// kicks a user and stops the server.
#include <gtest/gtest.h>

#include <QLabel>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include "ServerFixture.h"
#include "shell/Globals.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "support/TestSupport.h"
#include "store/Binman.h"
#include "traffic/Fserver.h"

using namespace traffic_test;
using namespace plat::literals;

namespace {

std::filesystem::path SampleStore() { return testing_support::SourceDir() / "sample/vsfdata/ruch.vsf"; }

QStringList Cells(QTreeWidgetItem* item) {
  QStringList cells;
  for (int i = 0; i < item->columnCount(); ++i) cells << item->text(i);
  return cells;
}

}  // namespace

TEST(SampleServerStore, IsWhatTheFixtureBuildsAndRoundTrips) {
  testing_support::ScratchDir scratch;
  WriteTestStore(scratch.path());
  const std::string expected = testing_support::ReadFile(scratch / "vsfdata/linia.vsf");
  ASSERT_FALSE(expected.empty());
  if (std::getenv("VARNOLET_WRITE_SAMPLES")) testing_support::WriteFile(SampleStore(), expected);
  EXPECT_EQ(testing_support::ReadFile(SampleStore()), expected)
      << "sample/vsfdata/ruch.vsf differs from the store the fixture builds";
}

TEST(ServerWindow, AUserStartsTheServerOnTheSampleAndTwoSimulatorsShareASwitch) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "vsfdata/ruch.vsf", testing_support::ReadFile(SampleStore()));
  testing_support::WorkingDir cwd(dir.path());
  const int8_t savedMode = UserMode;
  {
    TFServer window;
    EXPECT_EQ(window.windowTitle(), "Server ruchu");
    EXPECT_EQ(FServer, &window);
    window.show();
    EXPECT_EQ(UserMode, 3);
    ASSERT_EQ(window.LiBoTeren->count(), 1);
    EXPECT_EQ(window.LiBoTeren->currentItem()->text(), "ruch.vsf");
    EXPECT_EQ(window.EdAddress->text(), "127.0.0.1");
    EXPECT_EQ(window.LiBoSignal->count(), 3);

    window.EdPort->setText("0");
    window.BuStart->click();
    ServerCore& core = window.Core();
    ASSERT_TRUE(core.Listening());
    window.Refresh();
    EXPECT_EQ(window.BuStart->text(), "Zatrzymaj serwer");
    EXPECT_TRUE(window.GrBoTeren->isHidden());

    Peer a(core.ListeningPort()), b(core.ListeningPort());
    ASSERT_TRUE(a.WaitFrames(1) && b.WaitFrames(1));
    EXPECT_EQ(a.Texts(0).front(), ExeName + "," + ProgramVersion + ",ruch.vsf");
    ASSERT_TRUE(a.Login("anna"));
    ASSERT_TRUE(b.Login("jan,haslo"));
    ASSERT_TRUE(
        loopback::WaitFor([&] { return core.users.size() == 2 && core.users[1].cells[ucNazwa] == "jan"; }));

    ASSERT_TRUE(a.Report("zw12_1"));
    // The window's own 500 ms timer carries the state to the other simulator.
    ASSERT_TRUE(b.WaitFrames(2));
    EXPECT_EQ(b.Texts(2), std::vector<std::string>{"zw12:-"});
    ASSERT_TRUE(b.Report("zw12_1"));
    ASSERT_TRUE(loopback::WaitFor([&] {
      window.Refresh();
      return window.LiViTask->topLevelItemCount() == 1 &&
             Cells(window.LiViTask->topLevelItem(0)) == QStringList{"zw12", "-", "v", "v"};
    }));
    QTreeWidgetItem* header = window.LiViTask->headerItem();
    EXPECT_EQ(header->text(2), "anna#0");
    EXPECT_EQ(header->text(3), "jan#1");
    ASSERT_EQ(window.LiViUser->topLevelItemCount(), 2);
    EXPECT_EQ(window.LiViUser->topLevelItem(1)->text(2), "jan");
    EXPECT_FALSE(window.Memo1->toPlainText().contains("haslo"));

    window.LiViUser->setCurrentItem(window.LiViUser->topLevelItem(1));
    window.ButtonKick->click();
    EXPECT_TRUE(b.WaitClosed());

    window.BuStart->click();
    window.Refresh();
    EXPECT_EQ(window.BuStart->text(), "Uruchom serwer");
    EXPECT_FALSE(window.GrBoTeren->isHidden());
    EXPECT_TRUE(window.Memo1->toPlainText().endsWith(plat::QStringFromCp1250("Serwer wyłączony\n"_cp)));
    EXPECT_TRUE(a.WaitClosed());
  }
  EXPECT_EQ(FServer, nullptr);
  UserMode = savedMode;
}

// No control of the window is grey without saying why in its tool tip; the register button, which
// has nothing to act on, is one of them.
TEST(ServerWindow, EveryGreyControlSaysWhy) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "vsfdata/ruch.vsf", testing_support::ReadFile(SampleStore()));
  testing_support::WorkingDir cwd(dir.path());
  const int8_t savedMode = UserMode;
  {
    TFServer window;
    window.show();
    EXPECT_FALSE(window.BuRegister->isEnabled());
    EXPECT_FALSE(window.BuRegister->toolTip().isEmpty());
    int grey = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
      // Labels carry no command; a tab bar's scroll arrows are Qt's own.
      if (!w->testAttribute(Qt::WA_ForceDisabled) || qobject_cast<QLabel*>(w) ||
          qobject_cast<QTabBar*>(w->parentWidget()))
        continue;
      ++grey;
      EXPECT_FALSE(w->toolTip().isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_GT(grey, 1);
  }
  UserMode = savedMode;
}

// The controls that act on what is not built yet stay off and say why; the aspect list waits for
// a chosen signal.
TEST(ServerWindow, MapControlsWaitForTheMapAndTheAspectListForASignal) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "vsfdata/ruch.vsf", testing_support::ReadFile(SampleStore()));
  testing_support::WorkingDir cwd(dir.path());
  const int8_t savedMode = UserMode;
  {
    TFServer window;
    window.show();
    for (QWidget* w : std::initializer_list<QWidget*>{window.BuSwitch, window.BuMinus, window.Button6,
                                                      window.LiBoLights}) {
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
      EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
    // The map is drawn: its boxes work, but "Tory" only matters over a background.
    for (QWidget* w : std::initializer_list<QWidget*>{window.ChBoMap, window.ChBoEnds, window.ChBoNull,
                                                      window.ChBoTraction, window.ChBoCell})
      EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(window.ChBoTracks->isEnabled());
    EXPECT_EQ(window.ChBoTracks->checkState(), Qt::Checked);
    // The page "Stacje" says why it holds no list instead of standing empty.
    const QLabel* stations = window.findChild<QLabel*>("LaStacje");
    ASSERT_NE(stations, nullptr);
    EXPECT_FALSE(stations->text().isEmpty());
    ASSERT_GT(window.LiBoSignal->count(), 0);
    emit window.LiBoSignal->itemClicked(window.LiBoSignal->item(0));
    EXPECT_TRUE(window.LiBoLights->isEnabled());
    // Once the map is there its controls work.
    window.Core().drawMap = [](bool) {};
    // A switch chosen on the map: its buttons work.
    store::BinManager& st = window.Core().Store();
    for (int i = 1; i < st.SlotCount(); ++i)
      if (store::IsTrackSwitch(st.SlotAt(i))) {
        window.Core().ShowSelection(st.SlotAt(i));
        break;
      }
    window.Refresh();
    EXPECT_TRUE(window.BuSwitch->isEnabled());
    window.ChBoMap->click();
    EXPECT_TRUE(window.ChBoTracks->isEnabled());
    EXPECT_TRUE(window.BuSwitch->toolTip().isEmpty());
  }
  UserMode = savedMode;
}
