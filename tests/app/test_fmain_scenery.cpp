// The launcher's first tab as a user meets it: the scenery list and a click on one of its rows,
// which loads the scenery and shows its title, description, links and picture.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "shell/Language.h"
#include "launcher/Scenerylist.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "viewer/Fsterow.h"
#include "support/WindowText.h"

namespace {

using testing_support::S;

class SceneryTab : public RootTest {
 protected:
  void SetUp() override {
    MakeDir("scenery");
    Write("vk45.ini", "");
    OpenIni();
    desktop_ = DocumentOpenerRef();
    DocumentOpenerRef() = [this](const std::string& url) {
      opened_.push_back(url);
      return true;
    };
  }
  void TearDown() override {
    delete FMain;
    DocumentOpenerRef() = desktop_;
  }
  void Open() {
    new TFMain();
    FMain->show();
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < FMain->ListBoxSc->count(); ++i) rows.push_back(S(FMain->ListBoxSc->item(i)->text()));
    return rows;
  }
  void Click(const std::string& row) {
    auto items = FMain->ListBoxSc->findItems(plat::QStringFromCp1250(row), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << row;
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
  }
  void WritePicture(const std::string& name, int w, int h) {
    MakeDir("scenery/images");
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QString::fromStdString((root_ / name).string()), "JPG"));
  }
  QSize Shown() const { return FMain->ImageScn->pixmap().size(); }

  DocumentOpener desktop_;
  std::vector<std::string> opened_;
};

}  // namespace

TEST_F(SceneryTab, RowsFollowTheUserModeAndTheFileTypeButtons) {
  for (const char* f : {"scenery/linia.scn", "scenery/$.scn", "scenery/$linia.scn", "scenery/!robocza.scn",
                        "scenery/dodatek.inc", "scenery/stacje/peron.inc", "scenery/stacje/inna.scn"})
    Write(f, "");
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"linia"}));
  EXPECT_TRUE(FMain->ButtonSCN->isHidden());

  UserMode = 2;
  FMain->ButtonFTClick(0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"!robocza", "linia"}));
  EXPECT_FALSE(FMain->ButtonSCN->isHidden());
  EXPECT_TRUE(FMain->SceneryMode);

  FMain->ButtonFTClick(2);  // INC: one folder deep too, with the extension shown
  EXPECT_EQ(Rows(), (std::vector<std::string>{"dodatek.inc", "stacje\\peron.inc"}));
  EXPECT_FALSE(FMain->SceneryMode);
  EXPECT_EQ(FMain->ListPattern, "*.inc");

  // The temporary sceneries carry no name: then the one named "$linia" is the user's own.
  ProgramIni->WriteString("TORVIDA", "$sceneryfile", "0");
  FMain->ButtonFTClick(0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"!robocza", "$linia", "linia"}));

  // An installation marks the list stale; the window's next activation refills it.
  Write("scenery/nowa.scn", "");
  SceneryListStale = true;
  FMain->FormActivate();
  EXPECT_FALSE(SceneryListStale);
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(SceneryTab, ChoosingARowShowsTheScenery) {
  Write("scenery/opis.txt", "opis");
  Write("scenery/setup.exe", "MZ");
  MakeDir("scenery/folder");
  WritePicture("scenery/images/widok.jpg", 64, 32);
  Write("scenery/vista_2011-a.scn",
        std::string("//$n Linia Żółw - Dąbrowa\r\n"_cp) +
            "//$d Pierwsza linia opisu.\r\n//$d Druga linia.\r\n"
            "//$f x scenery\\opis.txt Opis trasy\r\n//$f x scenery\\setup.exe Instalator\r\n"
            "//$f x scenery\\folder Folder\r\n//$i widok.jpg\r\n"
            "node -1 0 t1 track normal 100 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 0 0 0 0 0 0 0 "
            "0 0 0 5 "
            "0 0 0 0 endtrack\r\n");
  Open();
  Click("vista_2011-a");
  ASSERT_NE(CurrentScenery, nullptr);
  EXPECT_EQ(CurrentScenery, FMain->ListedScenery);
  EXPECT_GT(CurrentScenery->ItemCount(), 1);
  EXPECT_EQ(S(FMain->windowTitle()),
            std::string("Linia Żółw - Dąbrowa :: Torvida VK45-424 :: Varnolet "_cp) + ProgramVersion);
  EXPECT_EQ(S(FMain->RichEDescr->toPlainText()), "Pierwsza linia opisu.\nDruga linia.");
  EXPECT_EQ(FMain->SceneryDataFolder, "varnolet\\vista");
  // Only the document gets a button; the program and the folder do not.
  EXPECT_FALSE(FMain->BuFile1->isHidden());
  EXPECT_EQ(S(FMain->BuFile1->text()), "Opis trasy");
  EXPECT_EQ(HintOf(FMain->BuFile1), "scenery\\opis.txt");
  EXPECT_TRUE(FMain->BuFile2->isHidden());
  EXPECT_TRUE(FMain->BuFile3->isHidden());
  EXPECT_EQ(Shown(), QSize(64, 32));
  // All referenced files are there: the simulator can start, no vehicles to fix.
  EXPECT_FALSE(FMain->ButtonStart->isHidden());
  EXPECT_TRUE(FMain->BuTrainSet->isHidden());

  FMain->BuFileClick(FMain->BuFile1);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].substr(0, 8), "file:///");
  EXPECT_NE(opened_[0].find("scenery/opis.txt"), std::string::npos);
  EXPECT_TRUE(asker_.Questions().empty());
  // A link no program opens is told, with the file it names.
  DocumentOpenerRef() = [](const std::string&) { return false; };
  FMain->BuFileClick(FMain->BuFile1);
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("scenery\\opis.txt"), std::string::npos);
  EXPECT_TRUE(FMain->BuMulti->isEnabled());

  // A second click on the loaded row loads nothing again; it only disables the editor button.
  FMain->BuEditor->setEnabled(true);
  Write("scenery/vista_2011-a.scn", "//$n Inna\r\n");
  Click("vista_2011-a");
  EXPECT_FALSE(FMain->BuEditor->isEnabled());
  EXPECT_EQ(S(FMain->windowTitle()).substr(0, 6), "Linia ");
}

TEST_F(SceneryTab, DamagedSceneriesShowWhatTheyCan) {
  WritePicture("scenery/images/dobry.jpg", 40, 20);
  std::string jpeg = Read("scenery/images/dobry.jpg");
  Write("scenery/images/obciety.jpg", jpeg.substr(0, 40));
  Write("scenery/images/png.jpg", "\x89PNG\r\n\x1A\n");
  Write("scenery/images/pusty.jpg", "");
  // A header claiming 40000 x 40000 pixels.
  std::string huge = jpeg;
  const size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (size_t i : {sof + 5, sof + 7}) {
    huge[i] = static_cast<char>(40000 >> 8);
    huge[i + 1] = static_cast<char>(40000 & 0xFF);
  }
  Write("scenery/images/ogromny.jpg", huge);
  std::string binary(4096, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7919 % 251);
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "//$d " + std::string(100, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"binarna", binary},
      {"pusta", ""},
      {"duza", "//$n " + std::string(5000, 'n') + "\r\n" + lines},
      {"ogromny", "//$i ogromny.jpg\r\n"},
      {"obciety", "//$i obciety.jpg\r\n"},
      {"png", "//$i png.jpg\r\n"},
      {"pusty", "//$i pusty.jpg\r\n"},
      {"folder", "//$i .\r\n//$f a scenery Folder\r\n"},
      {"poza", "//$i ..\\..\\..\\etc\\passwd\r\n//$f a ..\\..\\passwd Poza\r\n//$f a /etc/passwd Poza\r\n"},
      {"bez_slow", "//$f\r\n//$f a\r\n//$i\r\n//$n\r\n"},
  };
  for (const Case& c : cases) Write(std::string("scenery/") + c.name + ".scn", c.text);
  Open();
  const QSize builtIn = Shown();
  ASSERT_FALSE(builtIn.isEmpty());
  for (const Case& c : cases) {
    Click(c.name);
    EXPECT_EQ(CurrentScenery, FMain->ListedScenery) << c.name;
    EXPECT_TRUE(FMain->BuFile1->isHidden()) << c.name;
    if (std::string(c.name) != "obciety") {
      EXPECT_EQ(Shown(), builtIn) << c.name;
    }
    EXPECT_LE(FMain->RichEDescr->toPlainText().size(), 100000) << c.name;
    EXPECT_LE(FMain->windowTitle().size(), 300) << c.name;
  }
  EXPECT_TRUE(opened_.empty());
}

TEST_F(SceneryTab, RefillingFreesTheRowsAndTheChosenScenery) {
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  Open();
  Click("przyklad");
  ASSERT_TRUE(FMain->SceneryChain);
  EXPECT_GT(CurrentScenery->ItemCount(), 10);
  EXPECT_EQ(S(FMain->BuFile1->text()), "Opis szlaku");
  EXPECT_EQ(Shown(), QImage(QString::fromStdString((root_ / "scenery/images/przyklad.jpg").string())).size());
  FMain->ButtonFTClick(0);
  EXPECT_EQ(CurrentScenery, nullptr);
  EXPECT_EQ(FMain->ListedScenery, nullptr);
  EXPECT_EQ(FMain->ListBoxSc->property("Tag").toInt(), -1);
  Click("przyklad");  // loads again after a refill
  EXPECT_GT(CurrentScenery->ItemCount(), 10);
}

TEST_F(SceneryTab, SampleWorkSceneryWritesBackByteForByte) {
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  const std::string before = Read("scenery/!robocza.scn");
  SymScenery scenery(nullptr, "scenery\\!robocza.scn");
  CurrentScenery = &scenery;
  ASSERT_TRUE(scenery.Load(true));
  EXPECT_EQ(scenery.List(symtype::Error)->Count(), 0);
  std::string error;
  ASSERT_TRUE(SaveFileItems(scenery, &error)) << error;
  EXPECT_EQ(Read("scenery/!robocza.scn"), before);
  CurrentScenery = nullptr;
}

// A scenery that loads with unreadable statements or missing includes says so, with where; a
// clean one shows only its description.
TEST_F(SceneryTab, ChoosingASceneryTellsWhatCouldNotBeRead) {
  Write("scenery/zepsuta.scn",
        "//$d Opis.\r\nnode -1 0 t1 track normal 100 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 0 0 "
        "0 0 0 0 "
        "0 0 0 0 5 0 0 0 0 endtrack\r\ninclude brak.inc end\r\ninclude brak2.inc end\r\n"
        "node -1 0 x track endtrack\r\n");
  Write("scenery/smieci.scn", std::string("\x01\x02 smieci <> {}\r\n\xFF\xFE\r\n"));
  Write("scenery/czysta.scn", "//$d Opis.\r\ntime 8:00 5:20 20:10 endtime\r\n");
  Open();
  Click("zepsuta");
  const std::string shown = S(FMain->RichEDescr->toPlainText());
  EXPECT_NE(shown.find("Nieczytelne polecenia: "_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("scenery\\zepsuta.scn, 5: node -1 0 x track endtrack"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Brakujące pliki włączane (include): 2"_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("scenery\\zepsuta.scn, 3: brak.inc"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Opis."), std::string::npos) << shown;
  Click("smieci");
  EXPECT_NE(S(FMain->RichEDescr->toPlainText()).find("nie zawiera żadnego polecenia"_cp), std::string::npos)
      << S(FMain->RichEDescr->toPlainText());
  Click("czysta");
  EXPECT_EQ(S(FMain->RichEDescr->toPlainText()), "Opis.");
}

// After a refill no row is chosen: the title, description and links of the scenery chosen
// before go with it.
TEST_F(SceneryTab, RefillShowsNoOldSceneryTitle) {
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  Open();
  const QString welcomeTitle = FMain->windowTitle();
  const QString welcome = FMain->RichEDescr->toPlainText();
  Click("przyklad");
  ASSERT_NE(FMain->windowTitle(), welcomeTitle);
  FMain->ButtonFTClick(0);
  EXPECT_EQ(FMain->windowTitle(), welcomeTitle);
  EXPECT_EQ(FMain->RichEDescr->toPlainText(), welcome);
  EXPECT_TRUE(FMain->BuFile1->isHidden());
  Click("kursy");
  EXPECT_NE(S(FMain->windowTitle()).find("Kursy próbne"_cp), std::string::npos);
}

// The export of the editor writes "EXPORT.SCN" and marks the list stale: the launcher lists the
// new file when it is next activated, without the "SCN" button.
TEST_F(SceneryTab, AnExportedSceneryIsListedOnTheNextActivation) {
  Write("scenery/linia.scn", "");
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"linia"}));
  Write("scenery/EXPORT.SCN", "");
  SceneryListStale = true;
  FMain->FormActivate();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"EXPORT", "linia"}));

  // The scenery chosen before the export stays chosen, showing what its file says now.
  Write("scenery/linia.scn", "//$d Stary opis.\r\ncamera 1 2 3 0 0 0 endcamera\r\n");
  FMain->ButtonFTClick(0);
  Click("linia");
  ASSERT_EQ(S(FMain->RichEDescr->toPlainText()), "Stary opis.");
  Write("scenery/linia.scn", "//$d Nowy opis.\r\ncamera 1 2 3 0 0 0 endcamera\r\n");
  Write("scenery/A.SCN", "");
  SceneryListStale = true;
  FMain->FormActivate();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "EXPORT", "linia"}));
  ASSERT_NE(FMain->ListBoxSc->currentItem(), nullptr);
  EXPECT_EQ(S(FMain->ListBoxSc->currentItem()->text()), "linia");
  EXPECT_EQ(S(FMain->RichEDescr->toPlainText()), "Nowy opis.");
  ASSERT_NE(FMain->ListedScenery, nullptr);
  EXPECT_EQ(CurrentScenery, FMain->ListedScenery);
}

// The sample's first scenery can be started at once; one without a set to drive says so in the
// start list, where that line cannot be chosen.
TEST_F(SceneryTab, SampleStartsAndSetlessSceneriesSaySo) {
  for (const char* folder : {"scenery", "dynamic"})
    std::filesystem::copy(
        testing_support::SourceDir() / "sample" / folder, root_ / folder,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  Write("scenery/pusta.scn", std::string("//$d Bez składów.\r\n"_cp));
  Open();
  Click("przyklad");
  ASSERT_EQ(FMain->ListBoxSk->count(), 1);
  EXPECT_NE(FMain->ChosenTrainSet(), nullptr);
  EXPECT_TRUE(FMain->ButtonStart->isVisible());
  EXPECT_TRUE(FMain->ButtonStart->isEnabled());
  Click("pusta");
  ASSERT_EQ(FMain->ListBoxSk->count(), 1);
  EXPECT_EQ(S(FMain->ListBoxSk->item(0)->text()), FMain->MessageText("nosets"));
  EXPECT_FALSE(FMain->ListBoxSk->item(0)->flags() & Qt::ItemIsSelectable);
  // Drawn as text, not greyed out of sight, and whole.
  EXPECT_TRUE(FMain->ListBoxSk->item(0)->flags() & Qt::ItemIsEnabled);
  EXPECT_TRUE(FMain->ListBoxSk->wordWrap());
  FMain->ListBoxSk->setCurrentRow(0);
  FMain->ListBoxSkClick();
  EXPECT_EQ(FMain->ChosenTrainSet(), nullptr);
  EXPECT_FALSE(FMain->ButtonStart->isEnabled());
}

// "Podgląd terenu (edytor SCM)": nothing without a loaded scenery, then the map window, made once
// by its opener and shown modeless.
TEST_F(SceneryTab, TerrainPreviewOpensTheViewerForALoadedScenery) {
  Write("scenery/linia.scn", "camera 1 2 3 0 0 0 endcamera\r\n");
  QWidget* viewer = nullptr;
  int made = 0;
  Faces().viewer = [&] { return viewer ? viewer : (++made, viewer = new QWidget()); };
  Open();
  FMain->Button3Click();
  EXPECT_EQ(made, 0);
  Click("linia");
  FMain->Button3Click();
  FMain->Button3Click();
  EXPECT_EQ(made, 1);
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_FALSE(viewer->isModal());
  delete viewer;
}

// The map gets the whole scenery in every user mode: the includes before "FirstInit" are loaded
// too (the editor leaves the process in mode 3 once it has been open).
TEST_F(SceneryTab, TerrainPreviewLoadsEveryIncludeInEveryMode) {
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  QWidget viewer;
  Faces().viewer = [&] { return &viewer; };
  std::vector<int> tracks;
  for (int mode : {0, 1, 2, 3}) {
    UserMode = static_cast<int8_t>(mode);
    OpenIni();
    Open();
    Click("przyklad");
    FMain->Button3Click();
    ASSERT_NE(CurrentScenery, nullptr);
    tracks.push_back(CurrentScenery->List(symtype::Track)->Count());
    delete FMain;
  }
  EXPECT_GT(tracks[0], 3);
  EXPECT_EQ(tracks, std::vector<int>(4, tracks[0]));
  Faces() = FaceWindows();
}

// The mode selector: the mode is kept in the settings, the hidden sceneries come and go with it,
// and the pages of the higher modes show only with a scenery loaded.
TEST_F(SceneryTab, ModeSelectorStoresTheModeAndShowsItsRows) {
  for (const char* f : {"scenery/linia.scn", "scenery/!robocza.scn"}) Write(f, "");
  UserMode = 0;
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"linia"}));
  FMain->ComboBoxTryb->setCurrentIndex(2);
  FMain->ComboBoxTrybChange();
  EXPECT_EQ(UserMode, 2);
  EXPECT_EQ(ProgramIni->ReadInteger("VARNOLET", "usermode", 0), 2);
  FMain->ButtonFTClick(0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"!robocza", "linia"}));
  Click("linia");
  auto debugger = [] {
    return FMain->PageControl1->isTabVisible(FMain->PageControl1->indexOf(FMain->TabShDebugger));
  };
  EXPECT_TRUE(debugger());

  FMain->ComboBoxTryb->setCurrentIndex(0);
  FMain->ComboBoxTrybChange();
  EXPECT_EQ(UserMode, 0);
  EXPECT_EQ(ProgramIni->ReadInteger("VARNOLET", "usermode", 2), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"linia"}));
  EXPECT_FALSE(debugger());
}

// Mode 2 brings the "!" sceneries into the list where they sort, without a refill: the chosen row
// and the loaded scenery stay the same scenery, in the list and on the next click.
TEST_F(SceneryTab, HiddenScenariesJoinWhereTheySortAndTheChosenRowStays) {
  for (const char* f : {"scenery/alfa.scn", "scenery/linia.scn", "scenery/!robocza.scn", "scenery/!zapas.scn"})
    Write(f, "");
  UserMode = 0;
  Open();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alfa", "linia"}));
  Click("linia");
  SymScenery* loaded = CurrentScenery;
  ASSERT_NE(loaded, nullptr);
  FMain->ComboBoxTryb->setCurrentIndex(2);
  FMain->ComboBoxTrybChange();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"!robocza", "!zapas", "alfa", "linia"}));
  ASSERT_NE(FMain->ListBoxSc->currentItem(), nullptr);
  EXPECT_EQ(FMain->ListBoxSc->currentItem()->text().toStdString(), "linia");
  EXPECT_EQ(FMain->ListBoxSc->property("Tag").toInt(), FMain->ListBoxSc->currentRow());
  EXPECT_EQ(CurrentScenery, loaded);
  // The same row clicked again is the loaded scenery: nothing is loaded anew.
  FMain->ListBoxScClick();
  EXPECT_EQ(CurrentScenery, loaded);
  // Each row still carries its own scenery.
  for (int i = 0; i < FMain->ListBoxSc->count(); ++i) {
    auto* s = static_cast<SymScenery*>(FMain->ListBoxSc->item(i)->data(Qt::UserRole).value<void*>());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->FileName().find(FMain->ListBoxSc->item(i)->text().toStdString()), std::string::npos);
  }
}

// The road a user takes to a traffic-control script: load "stacja", open the generator from the
// debugger page, search the station and its routes. The road joins the tracks the generator walks
// and says how many ends it joined.
TEST_F(SceneryTab, TrafficGeneratorFromTheLauncherFindsTheStationsRoutes) {
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "scenery", root_ / "scenery",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy(testing_support::SourceDir() / "sample" / "izolacje.txt", root_ / "izolacje.txt");
  UserMode = 2;
  Faces().trafficGenerator = [](int mode) {
    if (!FSterow) new TFSterow();
    FSterow->Run(mode);
  };
  Open();
  Click("stacja");
  ASSERT_NE(CurrentScenery, nullptr);
  const size_t asked = asker_.Questions().size();
  FMain->Button26Click();
  ASSERT_NE(FSterow, nullptr);
  ASSERT_GT(asker_.Questions().size(), asked);
  const std::string said = asker_.Questions()[asked].text;
  EXPECT_EQ(said.rfind(LauncherText("joined", ""), 0), 0u) << said;
  EXPECT_NE(said, LauncherText("joined", "0"));
  FSterow->BuStWyszukajClick();
  ASSERT_EQ(FSterow->LiBoStacje->count(), 1);
  FSterow->LiBoStacje->setCurrentRow(0);
  FSterow->LiBoStacjeClick();
  FSterow->BuPrzebiegiClick();
  EXPECT_EQ(FSterow->LiViPrzebieg->topLevelItemCount(), 10);
  EXPECT_TRUE(FSterow->BuSkrypt->isEnabled());
  delete FSterow;
  Faces() = FaceWindows();
}

// "Informacje i pomoc" shows with a readme, opens it and hides; a readme that nothing opens is
// told to the user.
TEST_F(SceneryTab, HelpOpensTheReadmeOrSaysWhyNot) {
  Write("readme.html", "<html></html>");
  Open();
  ASSERT_FALSE(FMain->BuHelp->isHidden());
  FMain->BuHelp->click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0].substr(0, 8), "file:///");
  EXPECT_NE(opened_[0].find("readme.html"), std::string::npos);
  EXPECT_TRUE(FMain->BuHelp->isHidden());
  EXPECT_TRUE(asker_.Questions().empty());
  DocumentOpenerRef() = [](const std::string&) { return false; };
  FMain->BuHelpClick();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("readme.html"), std::string::npos);
}

// A chosen scenery takes the place of the installer and the help; the track files of "TD2" wait
// for every include, and the time files are listed only for a scenery that can be started.
TEST_F(SceneryTab, AChosenSceneryHidesTheInstallerAndSwitchesItsTools) {
  const std::string tracks =
      "node -1 0 t1 track normal 100 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 0 0 0 0 0 0 0 "
      "0 0 0 5 0 0 0 0 endtrack\r\n";
  Write("scenery/linia.scn", tracks);
  Write("scenery/linia.scm", tracks);
  MakeDir("varnolet/linia");
  Write("varnolet/linia/time0800.sct", "time 8:00 5:00 20:00 endtime\r\n");
  Open();
  EXPECT_FALSE(FMain->BuInstall->isHidden());
  EXPECT_FALSE(FMain->BuExportUtr->isEnabled());
  EXPECT_FALSE(FMain->BuExportXML->isEnabled());
  EXPECT_FALSE(FMain->BuExportUtr->toolTip().isEmpty()) << "a grey button says why";

  Click("linia");
  EXPECT_TRUE(FMain->BuInstall->isHidden());
  EXPECT_TRUE(FMain->BuHelp->isHidden());
  EXPECT_FALSE(FMain->CheckBoxTemp->isHidden());
  EXPECT_FALSE(FMain->BuTexRnd->isHidden());
  EXPECT_FALSE(FMain->ListBoxTime->isHidden());
  ASSERT_EQ(FMain->ListBoxTime->count(), 1);
  EXPECT_EQ(S(FMain->ListBoxTime->item(0)->text()), "08:00");
  // "Wczytaj wszystkie include bez parametrów" switches the track files on.
  FMain->Button2Click();
  EXPECT_TRUE(FMain->BuExportUtr->isEnabled());
  EXPECT_TRUE(FMain->BuExportXML->isEnabled());
  FMain->BuSPT4->setEnabled(true);  // as after a join

  // Outside the scenery mode the time files of the same data folder stay unlisted.
  FMain->ButtonFTClick(1);
  Click("linia.scm");
  EXPECT_EQ(FMain->SceneryDataFolder, "varnolet\\linia");
  EXPECT_TRUE(FMain->ListBoxTime->isHidden());
  EXPECT_EQ(FMain->ListBoxTime->count(), 0);
  EXPECT_FALSE(FMain->BuExportUtr->isEnabled());
  EXPECT_FALSE(FMain->BuExportXML->isEnabled());
  EXPECT_FALSE(FMain->BuSPT4->isEnabled()) << "a scenery chosen anew is not joined yet";
}
