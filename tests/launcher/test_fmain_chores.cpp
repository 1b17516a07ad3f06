// The launcher's log tools, drops and debugger chores as a user meets them on the sample root
// (user mode 2, offscreen): missed.txt from the sample's errors.txt, its 44100 Hz sound set to
// 22050 Hz, a picture, a model and an archive dropped on the window and opened by their kind
// (the archive after a question), the clone list kept in [KLONY], and the cell and post tools.
#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>

#include "LauncherTest.h"
#include "launcher/Fmain.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "shell/Fpreview.h"
#include "store/Cell.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;

namespace {

using testing_support::S;

uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

class ChoresWindow : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(), fs::copy_options::recursive);
  }
  void TearDown() override {
    delete FMain;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
  }
  void Open(const std::string& ini = "") {
    Write("VARNOLET.INI", ini);
    OpenIni();
    UserMode = 2;
    new TFMain();
    FMain->show();
  }
  void Drop(const std::vector<fs::path>& files) {
    QMimeData data;
    QList<QUrl> urls;
    for (const fs::path& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f.string())));
    data.setUrls(urls);
    // As the window meets it: the drag enters, then the files are dropped.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(FMain, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(FMain, &drop);
    ASSERT_TRUE(drop.isAccepted());
  }
  size_t Asked() const { return asker_.Questions().size(); }
  std::string LastQuestion() const { return asker_.Questions().empty() ? "" : asker_.Questions().back().text; }
};

TEST_F(ChoresWindow, TheSampleLogGivesMissedTxtAndFixesItsSound) {
  Open();
  const std::string wave = Read("sounds/dzwonek.wav");
  ASSERT_EQ(Get32(wave, 24), 44100u);
  FMain->BuListFile->click();
  EXPECT_EQ(Read("missed.txt"),
            "dynamic\\pkp\\sm42\\sm42.mmd\r\n"
            "scenery\\przyklad\\most.inc\r\n"
            "scenery\\rozklad-nocny.txt\r\n"
            "tory\\podklad-beton.dds\r\n");
  EXPECT_NE(S(FMain->windowTitle()).find("4"), std::string::npos);
  FMain->BuFixWAV->click();
  const std::string fixed = Read("sounds/dzwonek.wav");
  EXPECT_EQ(Get32(fixed, 24), 22050u);
  EXPECT_EQ(Get32(fixed, 28), 44100u);
  EXPECT_EQ(fixed.substr(32), wave.substr(32));
  EXPECT_EQ(Asked(), 0u);
  // Again: nothing left to fix.
  FMain->BuFixWAV->click();
  EXPECT_EQ(Read("sounds/dzwonek.wav"), fixed);
}

TEST_F(ChoresWindow, AMissingLogIsToldAndNothingWritten) {
  fs::remove(root_ / "errors.txt");
  Open();
  const std::string wave = Read("sounds/dzwonek.wav");
  FMain->BuListFile->click();
  EXPECT_FALSE(Exists("missed.txt"));
  ASSERT_EQ(Asked(), 1u);
  EXPECT_NE(LastQuestion().find("errors.txt"), std::string::npos);
  FMain->BuFixWAV->click();
  EXPECT_EQ(Asked(), 2u);
  EXPECT_EQ(Read("sounds/dzwonek.wav"), wave);
}

// A file named as a picture that is none is told, after a picture shown before too, and the
// preview does not show.
TEST_F(ChoresWindow, ADroppedFileNamedAsAPictureThatIsNoneIsTold) {
  Open();
  Write("zdjecie.jpeg", "to nie jest obraz");
  fs::copy_file(root_ / "scenery" / "images" / "przyklad.jpg", root_ / "widok.jpeg");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) Drop({root_ / "widok.jpeg"});
    Drop({root_ / "zdjecie.jpeg"});
    ASSERT_EQ(Asked(), static_cast<size_t>(round + 1));
    EXPECT_NE(LastQuestion().find("zdjecie.jpeg"), std::string::npos);
    EXPECT_FALSE(FPreview && FPreview->isVisible());
  }
}

TEST_F(ChoresWindow, DroppedFilesOpenByTheirKindTheArchiveAfterAQuestion) {
  Open();
  // A text file does nothing.
  Drop({root_ / "errors.txt"});
  EXPECT_EQ(Asked(), 0u);
  EXPECT_FALSE(FPreview && FPreview->isVisible());
  // A picture with a four-letter extension opens in the preview.
  fs::copy_file(root_ / "scenery" / "images" / "przyklad.jpg", root_ / "widok.jpeg");
  Drop({root_ / "widok.jpeg"});
  ASSERT_TRUE(FPreview);
  EXPECT_TRUE(FPreview->isVisible());
  FPreview->hide();
  // A model opens on the model page.
  Drop({root_ / "models" / "skrzynia.t3d"});
  EXPECT_EQ(FMain->PageControl1->currentWidget(), FMain->TabShModels);

  const std::string sevenZip = Find7Zip();
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip";
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside.path() / "scenery" / "nowa.scn", "// nowa\r\n");
  testing_support::WriteFile(outside.path() / "VARNOLET.INI", "[VARNOLET]\r\n");
  std::string out;
  {
    testing_support::WorkingDir wd(outside.path());
    ASSERT_TRUE(testing_support::RunAndCapture({sevenZip, "a", "-bd", "nowa.zip", "scenery/nowa.scn"}, out));
    ASSERT_TRUE(testing_support::RunAndCapture({sevenZip, "a", "-bd", "zla.zip", "scenery/nowa.scn", "VARNOLET.INI"}, out));
  }
  // Declined: nothing lands.
  asker_.Push(plat::AskAnswer::No);
  Drop({outside.path() / "nowa.zip"});
  ASSERT_EQ(Asked(), 1u);
  EXPECT_NE(LastQuestion().find("scenery/nowa.scn"), std::string::npos);
  EXPECT_FALSE(Exists("scenery/nowa.scn"));
  asker_.Push(plat::AskAnswer::Yes);
  Drop({outside.path() / "nowa.zip"});
  EXPECT_EQ(Asked(), 2u);
  EXPECT_EQ(Read("scenery/nowa.scn"), "// nowa\r\n");
  // One that would replace the settings is refused without a question.
  const std::string ini = Read("VARNOLET.INI");
  Drop({outside.path() / "zla.zip"});
  ASSERT_EQ(Asked(), 3u);
  EXPECT_NE(LastQuestion().find("VARNOLET.INI"), std::string::npos);
  EXPECT_EQ(asker_.Questions().back().buttons, plat::AskButtons::Ok);
  EXPECT_EQ(Read("VARNOLET.INI"), ini);
  // A damaged archive is told.
  testing_support::WriteFile(outside.path() / "zepsute.7z", "7z not really");
  Drop({outside.path() / "zepsute.7z"});
  EXPECT_EQ(Asked(), 4u);
}

TEST_F(ChoresWindow, TheCloneListKeptInKlonyAndItsCommonLinesSeparated) {
  Open("[VARNOLET]\r\nklonyfolder=scenery\\wspolne\r\n[KLONY]\r\nk1=klon1.scm\r\nk2=klon2.scm\r\n[INNE]\r\nx=1\r\n");
  FMain->BuKlonyOdczytClick();
  ASSERT_EQ(FMain->ListBoxKlony->count(), 2);
  EXPECT_EQ(S(FMain->ListBoxKlony->item(1)->text()), "k2=klon2.scm");
  // A missing clone file is told; nothing is written.
  FMain->Button15Click();
  ASSERT_EQ(Asked(), 1u);
  EXPECT_NE(LastQuestion().find("klon1.scm"), std::string::npos);
  EXPECT_FALSE(Exists("scenery/wspolne/klony.scm"));

  Write("scenery/klon1.scm", "wspolny\r\nA\r\nWspolny2\r\n");
  Write("scenery/klon2.scm", "B\r\nwspolny2\r\nWSPOLNY\r\n");
  FMain->Button15Click();
  EXPECT_EQ(Asked(), 1u);
  EXPECT_EQ(Read("scenery/wspolne/klony.scm"), "wspolny\r\nWspolny2\r\n");
  EXPECT_EQ(Read("scenery/klon1.scm"), "A\r\n");
  EXPECT_EQ(Read("scenery/klon2.scm"), "B\r\n");

  // A file that would be emptied is asked about; declined, nothing is written.
  Write("scenery/klon1.scm", "c\r\n");
  Write("scenery/klon2.scm", "C\r\nd\r\n");
  asker_.Push(plat::AskAnswer::No);
  FMain->Button15Click();
  EXPECT_EQ(Asked(), 2u);
  EXPECT_EQ(Read("scenery/klon1.scm"), "c\r\n");

  // One file alone is refused: every line would count as common.
  FMain->ListBoxKlony->takeItem(1);
  FMain->Button15Click();
  EXPECT_EQ(Asked(), 3u);
  EXPECT_EQ(Read("scenery/klon1.scm"), "c\r\n");

  // The section is written whole: the removed line leaves it, other sections stay.
  FMain->ListBoxKlony->addItem("k3=klon3.scm");
  FMain->Button28Click();
  EXPECT_EQ(ProgramIni->ReadSectionValues("KLONY"), (std::vector<std::string>{"k1=klon1.scm", "k3=klon3.scm"}));
  EXPECT_EQ(ProgramIni->ReadString("INNE", "x", ""), "1");
}

TEST_F(ChoresWindow, TrackFilesFromTheSettingsAndThePostMirrorChecked) {
  Open("[VARNOLET]\r\nklonya=scenery\\a.scm\r\nklonyb=scenery\\b.scm\r\nslupkim=10000\r\n");
  EXPECT_EQ(S(FMain->Button16->text()), "scenery\\a.scm");
  Write("scenery/a.scm", "n track x;1;K1;z\r\n");
  Write("scenery/b.scm", "m track q;9;k1;w\r\nfree\r\n");
  asker_.Push(plat::AskAnswer::Yes);
  FMain->Button16Click();
  EXPECT_EQ(Read("scenery/a.scm"), "K1\r\n");
  FMain->Button17Click();
  EXPECT_EQ(Read("scenery/posort.scm"), "m track q;9;k1;w\r\n");
  EXPECT_EQ(Read("scenery/zostalo.scm"), "\r\nfree\r\n");
  EXPECT_EQ(Read("scenery/b.scm"), "m track q;9;k1;w\r\nfree\r\n");

  // A mirror number outside 0..9999 is refused with the setting named.
  SymScenery scenery(nullptr, "scenery\\none.scn");
  SymScenery* keep = CurrentScenery;
  CurrentScenery = &scenery;
  const size_t before = Asked();
  FMain->Button30Click();
  ASSERT_EQ(Asked(), before + 1);
  EXPECT_NE(LastQuestion().find("slupkim"), std::string::npos);
  ProgramIni->WriteString("VARNOLET", "slupkim", "500");
  FMain->Button30Click();
  EXPECT_EQ(Asked(), before + 1);
  CurrentScenery = keep;
}

TEST_F(ChoresWindow, TheCellFileLoadsByTheRadioGroupAndTheFieldsShareOneGuard) {
  Open();
  store::CellFile map;
  map.SetIdAt(10, 20, 1);
  std::string error;
  ASSERT_TRUE(map.SaveToFile((root_ / "gisdata" / "PUWG1992.DEF").string(), &error)) << error;
  FMain->RaGrCellFileItem[0]->setChecked(true);  // no such file: an empty map
  ASSERT_TRUE(store::CurrentCellFile);
  EXPECT_FALSE(store::CurrentCellFile->Loaded());
  FMain->RaGrCellFileItem[1]->setChecked(true);
  EXPECT_TRUE(store::CurrentCellFile->Loaded());
  EXPECT_EQ(store::CurrentCellFile->IdAt(10, 20), 1);

  FMain->EdCellHex->setText("0x0D");  // id 3, flag 1
  EXPECT_EQ(S(FMain->EdCellCode->text()), "AAD");
  FMain->EdCellHex->setText("zz");
  EXPECT_EQ(S(FMain->EdCellCode->text()), "AAD");
  FMain->CellFieldsBusy = true;
  FMain->EdCellHex->setText("05");
  EXPECT_EQ(S(FMain->EdCellCode->text()), "AAD");
  FMain->CellFieldsBusy = false;
  EXPECT_FALSE(FMain->Button25->isEnabled());
}

}  // namespace
