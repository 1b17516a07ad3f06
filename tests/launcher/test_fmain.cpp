// The launcher window's life: what it reads, repairs and writes from opening to closing.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "shell/Language.h"
#include "launcher/Fsplash.h"
#include "shell/Globals.h"
#include "shell/QtColours.h"
#include "shell/Screenfit.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

// The Launcher tests open a real TFMain on a scratch root, work its controls and check the
// settings file, the registry store, the folders and the messages asked. Control runs in a fixed
// order: the settings object exists first, the constructor reads and repairs, show() fills the
// lists and lets changes be stored, and close() saves the rest and frees the window. The window,
// the settings, the user mode and the current scenery are globals, so tests set and clear them
// with care. The ScreenFit test alone needs no window, only rectangles.
class CloseCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Close) ++closes;
    // False passes the event on, so the watched window still closes as usual and the filter only
    // counts.
    return false;
  }
  int closes = 0;
};

class Launcher : public RootTest {
 protected:
  void SetUp() override {
    MakeDir("scenery");
    // Empty files will do, since the scenery list goes by file names. The upper-case extension and
    // the .inc file test its pattern.
    Write("scenery/td.scn", "");
    Write("scenery/Linia 1.SCN", "");
    Write("scenery/inne.inc", "");
    Write("vk45.ini", "fullscreen yes\r\nwidth 1280\r\ndebuglog no\r\n");
    Write("INSTALL.BAT", "del *.*");
    Write("2fcv-ub/VARNOLET.exe", "old");
  }
  void TearDown() override {
    // This runs before the base fixture resets ProgramIni and the scratch folders go, so a window
    // left open by a test is destroyed while its settings still exist.
    if (FMain) delete FMain;
  }
  static void FlushDeletes() {
    // processEvents alone does not carry out deleteLater, so the deferred deletes are sent by
    // name. Without this a closed window would still exist when the test looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

}  // namespace

TEST_F(Launcher, ConstructorReadsSettingsAndMakesOneTimeRepairs) {
  Write("VARNOLET.INI",
        "[VARNOLET]\r\nversion=1.0.78.4402\r\n[TORVIDA]\r\nautoclose=1\r\n$.scn=0\r\nstartinfo=0\r\n"
        "[VK45.EXE]\r\nwidth=640\r\n");
  plat::IniFile& ini = OpenIni();
  UserMode = 2;
  new TFMain();
  ASSERT_TRUE(FMain);
  // Neither the settings nor the fresh registry store names a language, so Polish is what remains.
  EXPECT_EQ(FMain->LanguageCode, "pl");
  // The flag stays set until the first show, and while it is set a changed check box is not
  // stored.
  EXPECT_TRUE(FMain->ControlsUpdating);
  EXPECT_TRUE(FMain->ChBoClose->isChecked());
  EXPECT_FALSE(FMain->CheckBoxTemp->isChecked());
  EXPECT_FALSE(FMain->ChBoOpis->isChecked());
  EXPECT_EQ(FMain->ComboBoxTryb->currentIndex(), 2);
  EXPECT_EQ(FMain->PageControl1->currentWidget(), FMain->TabShWczyta);
  EXPECT_EQ(FMain->windowTitle().toStdString(),
            "Wybierz scenerię :: Torvida VK45-424 :: Varnolet " + ProgramVersion);
  // VK45.INI imported into [TORVIDA], the texture extension read.
  EXPECT_EQ(ini.ReadString("TORVIDA", "fullscreen", ""), "1");
  // The 1280 comes from vk45.ini; the 640 in the [VK45.EXE] section does not win, and that section
  // is gone afterwards.
  EXPECT_EQ(ini.ReadString("TORVIDA", "width", ""), "1280");
  // Nothing in the settings names an extension here, so this is the default.
  EXPECT_EQ(TextureExtension, "DDS");
  // Upgrades below the stored version only, then the version and the purpose.
  // "1.0.78.4402" lies below "16.2.115.11578" only; its step leaves a log level of 0 alone.
  EXPECT_EQ(ini.ReadString("TORVIDA", "debuglog", ""), "0");
  // The stored version is raised to the running one, so the upgrade steps that compare against it
  // do not apply again at the next start.
  EXPECT_EQ(ini.ReadString("VARNOLET", "version", ""), ProgramVersion);
  EXPECT_EQ(ini.ReadString("VARNOLET", "purpose", ""), "vk45");
  EXPECT_FALSE(ini.SectionExists("VK45.EXE"));
  // Folders made, an old installer's batch file and an old update's leftovers removed.
  EXPECT_TRUE(Exists("varnolet"));
  EXPECT_TRUE(Exists("textures/mini"));
  EXPECT_FALSE(Exists("INSTALL.BAT"));
  EXPECT_FALSE(Exists("2fcv-ub"));
  // The colour scheme: the stored colours are written back in their hexadecimal form.
  EXPECT_EQ(ini.ReadString("VARNOLET", "color2", ""), "0x80000018");
  EXPECT_EQ(FMain->CoBoColors->currentIndex(), 3);
}

TEST_F(Launcher, StationModesReplaceTheModeList) {
  OpenIni();
  UserMode = -2;
  new TFMain();
  // A negative mode swaps in a list of three entries. Mode -2 is the one at index 1, and the Tag
  // of -1 less that index gives -2 again.
  ASSERT_EQ(FMain->ComboBoxTryb->count(), 3);
  EXPECT_EQ(FMain->ComboBoxTryb->currentIndex(), 1);
  EXPECT_EQ(FMain->ComboBoxTryb->property("Tag").toInt(), -1);
}

TEST_F(Launcher, ShowFillsListsFromSettingsAndRegistry) {
  Write("VARNOLET.INI",
        "[VARNOLET]\r\nversion=22.3.157.17266\r\n[TORVIDA]\r\ndefaultext=tga\r\nsetsky=1\r\n[SKY]\r\nczyste=sky1.t3d\r\n[T3D]\r\nm1=models\\a.t3d\r\n"
        "bare\r\n[DIRS]\r\n/mnt/paczki=1\r\n");
  plat::IniFile& ini = OpenIni();
  new TFMain();
  FMain->show();
  EXPECT_FALSE(FMain->ControlsUpdating);
  // The setting is written as "tga" and comes out in capitals.
  EXPECT_EQ(TextureExtension, "TGA");
  EXPECT_FALSE(ini.ValueExists("TORVIDA", "setsky"));
  ASSERT_EQ(FMain->CoBoSky->count(), 1);
  EXPECT_EQ(FMain->CoBoSky->itemText(0).toStdString(), "czyste=sky1.t3d");
  // Only the value of "m1=models\a.t3d" is shown, while the line without "=" is kept whole. The
  // sky list above shows its entry with name and value.
  EXPECT_EQ(FMain->MeDelE3d->toPlainText().toStdString(), "models\\a.t3d\nbare");
  // The list has one folder more than [DIRS] names, because the launcher adds an entry of its own.
  ASSERT_EQ(FMain->LiBoCat->count(), 2);
  EXPECT_EQ(FMain->LiBoCat->item(0)->text().toStdString(), "/mnt/paczki");
  ASSERT_EQ(FMain->ListBoxSc->count(), 2);  // .scn files without their extension, sorted
  EXPECT_EQ(FMain->ListBoxSc->item(0)->text().toStdString(), "Linia 1");
  EXPECT_EQ(FMain->ListBoxSc->item(1)->text().toStdString(), "td");
  EXPECT_FALSE(FMain->ButtonStart->isEnabled());  // no scenery and train set chosen yet
}

TEST_F(Launcher, CheckBoxesStoreOnlyAfterTheFirstShow) {
  plat::IniFile& ini = OpenIni();
  new TFMain();
  // The constructor leaves ControlsUpdating set, so this change must not reach the settings.
  FMain->ChBoMini->setChecked(true);  // still being set up: not stored
  EXPECT_FALSE(ini.ValueExists("TORVIDA", "mini"));
  FMain->show();
  // Qt signals a toggle only when the state changes. Going through false makes the next line a
  // real change, whatever state show() left.
  FMain->ChBoMini->setChecked(false);
  FMain->ChBoMini->setChecked(true);
  EXPECT_EQ(ini.ReadString("TORVIDA", "mini", ""), "1");
}

TEST_F(Launcher, CloseSavesChangedFoldersAndEndsTheProgram) {
  // No OpenIni here: the splash window creates ProgramIni, and the launcher must find it.
  auto* splash = new TFSplash();  // opens the settings object; its start-up timer never runs here
  CloseCounter counter;
  splash->installEventFilter(&counter);
  new TFMain();
  FMain->show();
  FMain->LiBoCat->addItem("/srv/paczki");
  // The Tag marks the folder list as changed, which an added item alone does not do in this test.
  FMain->LiBoCat->setProperty("Tag", 1);
  // A QPointer turns null when its object is destroyed, so it can be asked after the close; a
  // plain pointer could not.
  QPointer<TFMain> window(FMain);
  window->close();
  FlushDeletes();
  EXPECT_TRUE(window.isNull());  // freed on close
  EXPECT_EQ(FMain, nullptr);
  EXPECT_FALSE(ProgramIni);      // the launcher frees the settings object
  // Closing the launcher also closes the splash window, exactly once, and that ends the program.
  EXPECT_EQ(counter.closes, 1);
  // A second IniFile reads the file from disk, so the check does not rest on values still held in
  // memory.
  plat::IniFile check(root_ / "VARNOLET.INI");
  EXPECT_EQ(check.ReadSection("DIRS").back(), "/srv/paczki");
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\VK45\\Dirs", false));
  // The key's unnamed value holds the number of folders and the entries are named from "0". The
  // launcher's own folder is "0", so the added one is "1". A missing value would give -1.
  EXPECT_EQ(reg.ReadInteger("").value_or(-1), 2);
  EXPECT_EQ(reg.ReadString("1"), "/srv/paczki");
  // The splash was closed but not freed. It goes before the counter, which is still installed on
  // it.
  delete splash;
}

TEST_F(Launcher, SettingsThatCannotBeSavedAreReported) {
  // A plain file takes the name of the folder, so no settings file can be created below it and
  // every save fails.
  Write("blocked", "a file where the settings' folder should be");
  ProgramIni = std::make_unique<plat::IniFile>(root_ / "blocked" / "VARNOLET.INI");
  new TFMain();
  FMain->show();
  EXPECT_TRUE(asker_.Questions().empty());  // opening shows no message
  FMain->ChBoMini->setChecked(true);
  // One refused save gives one message, and it names the file.
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("VARNOLET.INI"), std::string::npos);
  FMain->LiBoCat->addItem("/srv/paczki");
  FMain->LiBoCat->setProperty("Tag", 1);
  FMain->close();
  FlushDeletes();
  // Closing adds a single message, though there are several things to save.
  EXPECT_EQ(asker_.Questions().size(), 2u);
}

// The vehicle library's scan that cannot write its index says so once, naming the file and why.
TEST_F(Launcher, RefusedLibraryIndexIsShown) {
  std::filesystem::copy(testing_support::SourceDir() / "sample" / "dynamic", root_ / "dynamic",
                        std::filesystem::copy_options::recursive);
  Write("dynamic/textures.ini", "");
  // The index exists but may only be read, so the scan during show() can read it and fails when it
  // writes.
  std::filesystem::permissions(root_ / "dynamic" / "textures.ini", std::filesystem::perms::owner_read);
  OpenIni();
  new TFMain();
  FMain->show();
  // Write access comes back before the checks, so a failing one does not leave the file read-only.
  std::filesystem::permissions(root_ / "dynamic" / "textures.ini",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Other messages may have been asked too, so only those that name the index are counted.
  int shown = 0;
  for (const auto& q : asker_.Questions())
    if (q.text.find("dynamic\\textures.ini") != std::string::npos) {
      ++shown;
      EXPECT_NE(q.text.find("tylko do odczytu"_cp), std::string::npos) << q.text;
    }
  EXPECT_EQ(shown, 1);
  // The refused write must not have emptied or changed the file either; it was empty from the
  // start and gained nothing.
  EXPECT_EQ(Read("dynamic/textures.ini"), "");
}

TEST_F(Launcher, LoginIsWrittenOnlyWhenEdited) {
  Write("VARNOLET.INI", "[serwer]\r\nuser=jan\r\npass=00000000000000000000000000000000\r\n");
  OpenIni();
  new TFMain();
  // The first item added to an empty combo box becomes the current one, so show() reads the login
  // from the section of that name.
  FMain->CoBoServer->addItem("serwer");
  FMain->show();
  EXPECT_EQ(FMain->EUser->text().toStdString(), "jan");
  EXPECT_TRUE(LauncherLoginComplete());
  FMain->close();
  FlushDeletes();
  // The key is a credential: it moved into the user's own registry store, readable by its owner
  // alone; the user name stays where it was.
  EXPECT_EQ(Read("VARNOLET.INI").find("[serwer]\r\nuser=jan\r\n["), 0u);
  EXPECT_EQ(Read("VARNOLET.INI").find("pass="), std::string::npos);
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\Login\\serwer", false));
  EXPECT_EQ(reg.ReadString("pass"), "00000000000000000000000000000000");
  // All permission bits are compared, so any right for the group or for others fails the test, not
  // just a missing right of the owner.
  EXPECT_EQ(std::filesystem::status(plat::Registry::StorePath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Launcher, EditedKeyGoesToTheRegistryStoreOnly) {
  OpenIni();
  new TFMain();
  FMain->CoBoServer->addItem("serwer");
  FMain->show();
  FMain->EUser->setText("ewa");
  FMain->EPass->setText("0123456789abcdef0123456789abcdef");
  // QLineEdit reports textEdited only for typing, not for setText, so the test sets the flag
  // itself.
  FMain->LoginChanged = true;
  FMain->close();
  FlushDeletes();
  const std::string ini = Read("VARNOLET.INI");
  EXPECT_NE(ini.find("user=ewa"), std::string::npos);
  // Half of the key is searched for, so a shortened copy in the settings file would be found as
  // well.
  EXPECT_EQ(ini.find("0123456789abcdef"), std::string::npos);
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\Login\\serwer", false));
  EXPECT_EQ(reg.ReadString("pass"), "0123456789abcdef0123456789abcdef");
}

TEST_F(Launcher, JobsRunOnTheChosenScenery) {
  std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  OpenIni();
  // The progress window is made before the launcher and deleted after it, so it is there for the
  // launcher's whole life.
  FProgress = new TFProgress();
  new TFMain();
  ASSERT_TRUE(FMain->HelperScenery);
  // The launcher's helper scenery is its own and must not become the current one.
  EXPECT_EQ(CurrentScenery, nullptr);
  {
    SymScenery scenery(nullptr, "scenery\\przyklad.scn");
    scenery.BuildIndex();
    CurrentScenery = &scenery;
    FMain->JobCode = 0;
    FProgress->Start(255);  // on the worker thread, the window polling it
    // Start returns when the job is over, so the counter already stands at its full 1000, and the
    // items loaded can be counted.
    EXPECT_EQ(FProgress->Counter(0), 1000);
    EXPECT_GT(scenery.ItemCount(), 10);
    FMain->JobCode = 4;
    // Both join counts at 0 are the state before any track was joined; the progress must then read
    // 0.
    FMain->JoinOuter = 0;
    FMain->JoinInner = 0;
    int32_t counters[8] = {};
    FMain->ReadJobProgress(counters);
    EXPECT_EQ(counters[3], 0);
    // The scenery lives in this block only, so the global has to let go of it before the block
    // ends.
    CurrentScenery = nullptr;
  }
  delete FMain;
  EXPECT_EQ(CurrentScenery, nullptr);
  delete FProgress;
  FProgress = nullptr;
}

TEST_F(Launcher, ConnectTracksJoinsWithTheFieldsToleranceInMillimetres) {
  // Two tracks whose ends lie 2 mm apart.
  Write("scenery/join.scn",
        "node -1 0 t1 track normal 0 1.435 0.25 20 25 1 flat novis 0 0 0 0 0 0 0 0 0 0 10 0 0 0 0 endtrack\r\n"
        "node -1 0 t2 track normal 0 1.435 0.25 20 25 1 flat novis 10.002 0 0 0 0 0 0 0 0 0 20 0 0 0 0 endtrack\r\n");
  OpenIni();
  new TFMain();
  struct Row {
    const char* field;
    bool joined;
  } rows[] = {{"2,5", true}, {"1.5", false}};
  // The gap is 10.002 - 10 = 0.002 m, or 2 mm. "2,5" is wider and joins, which also shows that a
  // decimal comma is understood; "1.5" is narrower and does not.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    // Each row loads a scenery of its own, so a link made in the first cannot pass for one in the
    // second.
    SymScenery scenery(nullptr, "scenery\\join.scn");
    CurrentScenery = &scenery;
    scenery.Load(true);
    SymList* tracks = scenery.List(symtype::Track);
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->Count(), 2);
    FMain->TabShDebugEnter();
    EXPECT_TRUE(FMain->BuSPT1->isEnabled());
    FMain->EdiDebugTol->setText(r.field);
    FMain->BuSPT1Click();
    auto* t1 = dynamic_cast<SymTrack*>(tracks->ObjectOf("t1"));
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->LinkByCode(1).track != nullptr, r.joined);
    // The join says what it did.
    ASSERT_FALSE(asker_.Questions().empty());
    // Messages pile up over both rows, so the last one belongs to this click.
    EXPECT_EQ(asker_.Questions().back().text, LauncherText("joined", r.joined ? "1" : "0"));
    // After the click the field is back at 1.5, even when 2,5 was typed.
    EXPECT_EQ(FMain->EdiDebugTol->text().toStdString(), "1.5");
    // The click turns the button off, and entering the tab with a loaded scenery turns it on
    // again, as at the start of the next row.
    EXPECT_FALSE(FMain->BuSPT1->isEnabled());
    EXPECT_EQ(FMain->JoinOuter.load(), 2);
    scenery.Clear();
    CurrentScenery = nullptr;
  }
  // With no current scenery, entering the tab leaves the button off.
  FMain->TabShDebugEnter();
  EXPECT_FALSE(FMain->BuSPT1->isEnabled());
}

TEST_F(Launcher, CloseClearsTheChosenScenery) {
  std::filesystem::copy(testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  OpenIni();
  new TFMain();
  FMain->show();
  SymScenery scenery(nullptr, "scenery\\przyklad.scn");
  scenery.BuildIndex();
  CurrentScenery = &scenery;
  scenery.Load(true);
  // A filled scenery is needed here, or finding it empty after the close would prove nothing.
  ASSERT_GT(scenery.ItemCount(), 10);
  FMain->close();
  FlushDeletes();
  EXPECT_EQ(CurrentScenery, nullptr);
  // The test owns this scenery on its stack: the close may empty it and drop the global, but must
  // not delete it.
  EXPECT_EQ(scenery.FirstChild(), nullptr);
}

TEST_F(Launcher, UserModeChoosesTheVisibleTabs) {
  OpenIni();
  new TFMain();
  FMain->show();
  // The tab widget is asked, not the page, because a page that is not the current tab is invisible
  // even when its tab is shown.
  auto visible = [](QWidget* tab) { return FMain->PageControl1->isTabVisible(FMain->PageControl1->indexOf(tab)); };
  EXPECT_TRUE(visible(FMain->TabShTrains));
  EXPECT_FALSE(visible(FMain->TabShStru));
  EXPECT_FALSE(visible(FMain->TabShModels));
  UserMode = 2;
  FMain->ApplyUserMode(true);
  EXPECT_TRUE(visible(FMain->TabShStru));
  EXPECT_TRUE(visible(FMain->TabShModels));
  // isHidden tells whether the control itself was hidden; isVisible would also depend on the tab
  // it stands on.
  EXPECT_FALSE(FMain->CoBoColors->isHidden());
  UserMode = -1;
  FMain->ApplyUserMode(false);
  EXPECT_FALSE(visible(FMain->TabShTrains));
  EXPECT_FALSE(visible(FMain->TabShDyn));
  EXPECT_TRUE(FMain->BuEditor->isHidden());
  EXPECT_TRUE(FMain->CoBoColors->isHidden());
}

// A chosen scenery takes the installer's place; with nothing chosen again (the list refilled by
// a pattern button, the welcome shown) "Instalator dodatków" is back.
TEST_F(Launcher, TheInstallerComesBackWhenNoSceneryIsChosen) {
  OpenIni();
  UserMode = 2;
  new TFMain();
  FMain->show();
  auto choose = [] {
    // The row is looked up anew each time, since refilling the list replaces its items.
    auto rows = FMain->ListBoxSc->findItems("td", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    FMain->ListBoxSc->setCurrentItem(rows.front());
    // Setting the current item is no mouse click, so the handler is called directly.
    FMain->ListBoxScClick();
  };
  ASSERT_TRUE(!FMain->BuInstall->isHidden());
  for (int pattern : {0, 2}) {  // "SCN", "INC"
    choose();
    EXPECT_FALSE(!FMain->BuInstall->isHidden()) << pattern;
    FMain->ButtonFTClick(pattern);
    EXPECT_TRUE(!FMain->BuInstall->isHidden()) << pattern;
    // After "INC" the list holds no "td", so the scenery pattern is put back for the next choice.
    FMain->ButtonFTClick(0);
  }
}

TEST(ScreenFit, AWindowOpensInsideTheFreeArea) {
  // Room for the window's borders: 4 left, right and below, 30 for the title bar above. The fitted
  // rectangle is the area inside them.
  const QMargins frame(4, 30, 4, 4);
  struct Case {
    QSize wanted;
    QRect available, expected;
  } cases[] = {
      {{900, 640}, {0, 0, 1024, 568}, {62, 30, 900, 534}},     // 1024 x 600 with a panel below
      {{900, 640}, {0, 32, 1024, 568}, {62, 62, 900, 534}},    // the panel above
      {{900, 640}, {0, 0, 1920, 1050}, {510, 218, 900, 640}},  // room enough: centred
      {{900, 640}, {0, 0, 640, 480}, {4, 30, 632, 446}},
      {{900, 640}, {1920, 0, 1024, 600}, {1982, 30, 900, 566}},  // a second screen
  };
  // In the first case the width fits: (1024 - 908) / 2 = 58, plus the border of 4, gives x = 62.
  // The height does not: 568 - 34 leaves 534 of the 640 wanted, starting at y = 30. On the second
  // screen the same 62 is added to 1920.
  for (const Case& c : cases)
    EXPECT_EQ(FittedGeometry(c.wanted, c.available, frame), c.expected) << c.available.x();
}

TEST_F(Launcher, FitsA1024x600Screen) {
  OpenIni();
  UserMode = 3;  // every tab and group shown
  new TFMain();
  FMain->show();
  FMain->ApplyUserMode(true);
  // This works out at 900 x 534, as in the first case of the ScreenFit test.
  const QRect fitted = FittedGeometry(QSize(900, 640), QRect(0, 0, 1024, 568), QMargins(4, 30, 4, 4));
  FMain->setGeometry(fitted);
  QApplication::processEvents();
  // Layouts, not fixed sizes: the window takes the fitted size on every tab, and "Wyjście" lies
  // inside it.
  for (int i = 0; i < FMain->PageControl1->count(); ++i) {
    FMain->PageControl1->setCurrentIndex(i);
    QApplication::processEvents();
    // A layout will not let a window shrink below its minimum hint, so one tab with too large a
    // hint would push the window past the fitted size.
    EXPECT_LE(FMain->minimumSizeHint().width(), fitted.width()) << i;
    EXPECT_LE(FMain->minimumSizeHint().height(), fitted.height()) << i;
    EXPECT_EQ(FMain->size(), fitted.size()) << i;
  }
  FMain->PageControl1->setCurrentWidget(FMain->TabShWczyta);
  QApplication::processEvents();
  // A widget's position is relative to its parent, so the corner is mapped to the window before
  // the two rectangles are compared.
  const QRect quit(FMain->ButtonQuit->mapTo(FMain, QPoint(0, 0)), FMain->ButtonQuit->size());
  EXPECT_TRUE(FMain->rect().contains(quit));
  // Opened on the screen it has, the window lies inside its free area.
  delete FMain;
  // A new window is needed, because the first one had its geometry set by the test.
  new TFMain();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(available.contains(FMain->geometry()))
      << FMain->geometry().width() << "x" << FMain->geometry().height();
}

TEST_F(Launcher, ControlsReturnToWhatIsStoredWhenASaveFails) {
  Write("blocked", "a file where the settings' folder should be");
  // The sample file is completed with the columns of both list views, since English is only taken
  // with a whole file.
  Write("download/lang-en.ini",
        testing_support::ReadFile(testing_support::SourceDir() / "sample" / "download" / "lang-en.ini") +
            "\r\n[ListViewT]\r\n0.Caption=Name\r\n1.Caption=Track\r\n2.Caption=Set\r\n3.Caption=Drive\r\n"
            "[ListViewM]\r\n0.Caption=Name\r\n1.Caption=Track\r\n2.Caption=Set\r\n3.Caption=Drive\r\n");
  Write("download/lang-pl.ini", "[FMain]\r\nButtonQuit.Caption=Wyjscie\r\n");
  plat::Registry reg;
  // The locale is set in the scratch registry store, so the language does not depend on the
  // machine that runs the test.
  ASSERT_TRUE(reg.OpenKey("Control Panel\\International", true));
  reg.WriteString("LocaleName", "en-GB");
  ProgramIni = std::make_unique<plat::IniFile>(root_ / "blocked" / "VARNOLET.INI");
  UserMode = 3;
  new TFMain();
  FMain->show();
  ASSERT_EQ(FMain->LanguageCode, "en");  // nothing stored: the locale's language, with a whole file
  const int scheme = FMain->CoBoColors->currentIndex();
  uint32_t colours[4];
  // A copy is kept because the array is global and choosing a scheme may overwrite it.
  std::copy(ProgramColours, ProgramColours + 4, colours);

  FMain->ChBoMini->setChecked(true);
  // The box falls back to unchecked, the value still in force after the failed save.
  EXPECT_FALSE(FMain->ChBoMini->isChecked());

  // A scheme other than the current one is picked, or there would be no change to take back.
  FMain->CoBoColors->setCurrentIndex(scheme == 1 ? 2 : 1);
  // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the test
  // emits it.
  emit FMain->CoBoColors->activated(FMain->CoBoColors->currentIndex());
  EXPECT_EQ(FMain->CoBoColors->currentIndex(), scheme);
  EXPECT_TRUE(std::equal(colours, colours + 4, ProgramColours));

  // Polish chosen and not stored: back to the language the settings give.
  const int english = FMain->CoBoLang->currentIndex();
  FMain->CoBoLang->setCurrentIndex(english == 0 ? 1 : 0);
  emit FMain->CoBoLang->activated(FMain->CoBoLang->currentIndex());
  EXPECT_EQ(FMain->CoBoLang->currentIndex(), english);
  EXPECT_EQ(FMain->LanguageCode, "en");
  // The captions must return to English as well, not just the code and the combo box.
  EXPECT_EQ(FMain->ButtonQuit->text().toStdString(), "Exit");
  // One message for each of the three refused saves: the check box, the colour scheme and the
  // language.
  EXPECT_EQ(asker_.Questions().size(), 3u);
}

// A colour scheme paints every list and memo of the launcher with colour 1 and the text panes
// with colour 2, on whatever tab or page they stand.
TEST_F(Launcher, ColourSchemesPaintEveryListAndTextPane) {
  OpenIni();
  UserMode = 3;
  new TFMain();
  FMain->show();
  FMain->CoBoColors->setCurrentIndex(2);  // "Torvida 2004"
  emit FMain->CoBoColors->activated(2);
  const QColor list = ToQColor(ProgramColours[1]), text = ToQColor(ProgramColours[2]);
  // If the scheme had the same colour for both, the table below could not tell a list from a text
  // pane.
  ASSERT_NE(list, text);
  const std::pair<const char*, QColor> painted[] = {
      {"ListBoxSc", list},    {"MeRozklad", list},     {"RichEditMisja", list}, {"ListViewTabor", list},
      {"MeTextures", list},   {"ListViewDD", list},    {"StringGridSk", list},  {"LiBoSkType", list},
      {"LiBoSkMini", list},   {"LiBoSkTex", list},     {"ListViewM", list},     {"ListViewT", list},
      {"TreeViewM", list},    {"ChLiBoAddons", list},  {"ChLiBoLog", list},     {"ListBoxEXE", list},
      {"RichEDescr", text},   {"RichEditLic", text},   {"MeAddonLink", text},   {"StringGridTransform", text},
      {"StringGrid1", text}};
  for (const auto& [name, colour] : painted) {
    // The search goes by object name through all descendants, so it reaches widgets on tabs that
    // are not shown. Renaming one in the window breaks its row here.
    QWidget* w = FMain->findChild<QWidget*>(name);
    ASSERT_TRUE(w) << name;
    // Base is the palette role for the background of lists and text fields.
    EXPECT_EQ(w->palette().color(QPalette::Base), colour) << name;
  }
}

