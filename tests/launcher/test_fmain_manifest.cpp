// The debugger page's manifests and differential package as a user meets them on the sample
// root (offscreen): przyklad.scn gives przyklad.ini, przyklad.csv, przyklad.txt and paczka.7z
// against download\przyklad.7z; an old package goes only after a question; 7-Zip absent or
// failing is told and leaves the old package as it was.
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "LauncherTest.h"
#include "platform/Cp1250Literal.h"
#include "launcher/Fmain.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace {

class ManifestWindow : public RootTest {
 protected:
  void SetUp() override {
    fs::copy(testing_support::SourceDir() / "sample", root_.path(), fs::copy_options::recursive);
    Write("VARNOLET.INI", "");
    OpenIni();
    UserMode = 2;
    packer_ = TFMain::RunPacker;
    new TFMain();
    FMain->show();
    FMain->OpenDialogPack = [this] { return chosen_; };
  }
  void TearDown() override {
    delete FMain;
    TFMain::RunPacker = packer_;
  }
  void LoadSample() {
    auto items = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    FMain->ListBoxSc->setCurrentItem(items.front());
    FMain->ListBoxScClick();
    ASSERT_NE(CurrentScenery, nullptr);
    FMain->Button2Click();  // "Wczytaj wszystkie include": the set is whole, the tools come on
  }
  size_t Asked() const { return asker_.Questions().size(); }
  std::string LastQuestion() const { return asker_.Questions().empty() ? "" : asker_.Questions().back().text; }

  std::string chosen_ = "download/przyklad.7z";
  decltype(TFMain::RunPacker) packer_;
};

TEST_F(ManifestWindow, TheSampleGivesItsManifestsAndPackage) {
  // Without a scenery the buttons stay grey and do nothing.
  EXPECT_FALSE(FMain->BuManifestIni->isEnabled());
  FMain->BuManifestIniClick();
  EXPECT_FALSE(Exists("przyklad.ini"));

  LoadSample();
  ASSERT_TRUE(FMain->BuManifestIni->isEnabled());
  FMain->BuManifestIni->click();
  FMain->BuManifestCsv->click();
  EXPECT_FALSE(FMain->BuManifestIni->isEnabled());
  EXPECT_FALSE(FMain->BuManifestCsv->isEnabled());
  const std::string csv = Read("przyklad.csv");
  EXPECT_EQ(csv.rfind("SCENERY:scenery/przyklad.scn,", 0), 0u) << csv;
  EXPECT_NE(csv.find("scenery/przyklad/tory.inc,"), std::string::npos) << csv;
  // The result names the manifest written.
  EXPECT_EQ(FMain->ResultLine().rfind("Zapisano plik przyklad.csv (opisanych plików: "_cp.data(), 0), 0u)
      << FMain->ResultLine();
  EXPECT_NE(plat::IniFile(root_ / "przyklad.ini").ReadString("SCENERY", "files", ""), "");

  if (plat::Find7ZipExecutable().empty()) GTEST_SKIP() << "no 7-Zip";
  FMain->BuManifest7z->click();
  const std::string list = Read("przyklad.txt");
  EXPECT_EQ(list.rfind("scenery/przyklad.scn\r\n", 0), 0u) << list;
  EXPECT_EQ(list.find('\\'), std::string::npos) << list;
  ASSERT_TRUE(Exists("paczka.7z")) << LastQuestion();
  const std::string made = Read("paczka.7z");

  // Again, with the old package there: kept when the user says no, replaced when yes. The list
  // of the first run is there too, and is replaced only on a question of its own.
  asker_.Push(plat::AskAnswer::Yes);
  asker_.Push(plat::AskAnswer::No);
  FMain->BuManifest7z->click();
  EXPECT_NE(LastQuestion().find("paczka.7z"), std::string::npos);
  EXPECT_EQ(Read("paczka.7z"), made);
  Write("paczka.7z", "stara");
  asker_.Push(plat::AskAnswer::Yes);
  asker_.Push(plat::AskAnswer::Yes);
  FMain->BuManifest7z->click();
  EXPECT_NE(Read("paczka.7z"), "stara");
  EXPECT_EQ(Read("paczka.7z").rfind("7z\xBC\xAF", 0), 0u);
  for (const auto& e : fs::directory_iterator(root_.path()))
    EXPECT_EQ(e.path().filename().string().rfind("paczka.7z.~", 0), std::string::npos) << e.path();
}

TEST_F(ManifestWindow, AFailingOrAbsentPackerIsToldAndTheOldPackageStays) {
  LoadSample();
  Write("paczka.7z", "stara");
  TFMain::RunPacker = [](const std::string&, const std::vector<std::string>&, const plat::WorkFolder&) {
    return std::string("7-Zip: 2");
  };
  asker_.Push(plat::AskAnswer::Yes);
  const size_t before = Asked();
  FMain->BuManifest7z->click();
  if (plat::Find7ZipExecutable().empty()) GTEST_SKIP() << "no 7-Zip";
  ASSERT_EQ(Asked(), before + 2);  // the question, then what went wrong
  EXPECT_NE(LastQuestion().find("7-Zip: 2"), std::string::npos) << LastQuestion();
  EXPECT_EQ(Read("paczka.7z"), "stara");

  // Cancelling the dialog, or naming no file, starts nothing.
  bool ran = false;
  TFMain::RunPacker = [&ran](const std::string&, const std::vector<std::string>&, const plat::WorkFolder&) {
    ran = true;
    return std::string();
  };
  chosen_.clear();
  asker_.Push(plat::AskAnswer::Yes);  // the list of the run before is replaced
  FMain->BuManifest7z->click();
  chosen_ = "download/brak.7z";
  asker_.Push(plat::AskAnswer::Yes);
  FMain->BuManifest7z->click();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(Exists("przyklad.txt"));

  // No 7-Zip at all: told, nothing run.
  ::setenv("PATH", "/nonexistent", 1);
  chosen_ = "download/przyklad.7z";
  asker_.Push(plat::AskAnswer::Yes);
  FMain->BuManifest7z->click();
  EXPECT_FALSE(ran);
  EXPECT_EQ(Read("paczka.7z"), "stara");
}

}  // namespace
