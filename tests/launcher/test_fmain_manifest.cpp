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

  // The pack's staging folders in the root (a link put in one's place is none).
  std::vector<fs::path> StagingFolders() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(root_.path()))
      if (e.path().filename().string().rfind(".varnolet-7z-", 0) == 0 && !e.is_symlink()) found.push_back(e.path());
    return found;
  }
  void ExpectOutsideUntouched() const {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside_.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only kept.txt stays outside";
    EXPECT_EQ(testing_support::ReadFile(outside_ / "kept.txt"), "outside");
  }

  std::string chosen_ = "download/przyklad.7z";
  decltype(TFMain::RunPacker) packer_;
  testing_support::ScratchDir outside_;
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

// 7-Zip enters the root by a held descriptor and writes the package into a staging folder of the
// root handed to it by its descriptor; only a package made by a run that succeeded is moved over
// paczka.7z, through the checked move. A staging folder swapped for a link out of the root right
// before 7-Zip starts gets nothing written outside (the run is refused, saying so, the old package
// kept); a paczka.7z planted as a link out is replaced as the link, even by a packer that writes
// its archive by the name it is given, following links.
TEST_F(ManifestWindow, AFolderOrPackageSwappedForALinkOutGetsNothingWrittenOutside) {
  if (plat::Find7ZipExecutable().empty()) GTEST_SKIP() << "no 7-Zip";
  testing_support::WriteFile(outside_ / "kept.txt", "outside");
  LoadSample();
  Write("paczka.7z", "stara");

  // The real 7-Zip, its staging folder swapped just before it starts.
  int swapped = 0;
  TFMain::RunPacker = [&](const std::string& program, const std::vector<std::string>& args,
                          const plat::WorkFolder& folder) {
    const std::vector<fs::path> staging = StagingFolders();
    EXPECT_EQ(staging.size(), 1u) << "7-Zip writes into a staging folder of the root";
    if (staging.size() == 1) {
      fs::rename(staging[0], root_ / "przeniesiony");
      fs::create_directory_symlink(outside_.path(), staging[0]);
      ++swapped;
    }
    return packer_(program, args, folder);
  };
  asker_.Push(plat::AskAnswer::Yes);  // replace paczka.7z
  FMain->BuManifest7z->click();
  EXPECT_EQ(swapped, 1);
  ExpectOutsideUntouched();
  EXPECT_NE(LastQuestion().find("podmieniony"), std::string::npos) << LastQuestion();
  EXPECT_EQ(Read("paczka.7z"), "stara");
  EXPECT_TRUE(fs::is_empty(root_ / "przeniesiony")) << "what 7-Zip wrote is removed";
  fs::remove(root_ / "przeniesiony");

  // A packer that writes by the name it is given, following links, with paczka.7z planted as a
  // link out just before it starts: it writes into the staging folder, and the link is replaced.
  TFMain::RunPacker = [&](const std::string&, const std::vector<std::string>& args, const plat::WorkFolder& folder) {
    fs::remove(root_ / "paczka.7z");
    fs::create_symlink(outside_ / "paczka.7z", root_ / "paczka.7z");
    std::string name;
    for (const std::string& a : args)
      if (a.rfind("-up0q0x2z0!", 0) == 0) name = a.substr(a.find('!') + 1);
    return packer_("/bin/sh", {"-c", "printf nowa > \"$1\"", "sh", name}, folder);
  };
  asker_.Push(plat::AskAnswer::Yes);  // replace the list
  asker_.Push(plat::AskAnswer::Yes);  // replace paczka.7z
  FMain->BuManifest7z->click();
  ExpectOutsideUntouched();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "paczka.7z")));
  EXPECT_EQ(Read("paczka.7z"), "nowa");
  EXPECT_EQ(FMain->ResultLine().rfind("Zapisano przyklad.txt i paczka.7z", 0), 0u) << FMain->ResultLine();

  // A run that fails after writing part of its archive, or ends well writing none, leaves the old
  // package as it was and is told.
  struct Row {
    const char* what;
    const char* script;
    const char* told;
  };
  const Row rows[] = {
      {"a failing run", "printf pol > \"$1\"; exit 2", "kodem 2"},
      {"a run writing nothing", "exit 0", "nie utworzy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Write("paczka.7z", "stara");
    TFMain::RunPacker = [&](const std::string&, const std::vector<std::string>& args,
                            const plat::WorkFolder& folder) {
      std::string name;
      for (const std::string& a : args)
        if (a.rfind("-up0q0x2z0!", 0) == 0) name = a.substr(a.find('!') + 1);
      return packer_("/bin/sh", {"-c", row.script, "sh", name}, folder);
    };
    asker_.Push(plat::AskAnswer::Yes);
    asker_.Push(plat::AskAnswer::Yes);
    FMain->BuManifest7z->click();
    EXPECT_NE(LastQuestion().find(row.told), std::string::npos) << LastQuestion();
    EXPECT_EQ(Read("paczka.7z"), "stara");
  }

  // The real 7-Zip again: the package is made and moved into place, and no staging folder is left.
  TFMain::RunPacker = packer_;
  asker_.Push(plat::AskAnswer::Yes);
  asker_.Push(plat::AskAnswer::Yes);
  FMain->BuManifest7z->click();
  EXPECT_EQ(Read("paczka.7z").rfind("7z\xBC\xAF", 0), 0u) << LastQuestion();
  EXPECT_TRUE(StagingFolders().empty());
  ExpectOutsideUntouched();
}

}  // namespace
