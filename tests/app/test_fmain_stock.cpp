// The owned-stock tab with its physics grid and texture sub-tabs, the exchange of description
// lists with the web service and their packing, and the vehicle data tab "Dynamic.dat".
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "addons/ClientTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/Process.h"
#include "platform/QtText.h"
#include "scenery/Symscenery.h"
#include "shell/Unpack7z.h"
#include "stock/Dynamics.h"
#include "support/WindowText.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;

namespace {

using testing_support::S;

// The fixture builds a small vehicle tree under the scratch root: three folders, et22, en57 and
// bd, with four models between them, each with a physics file, a model file and a place in its
// folder's textures.txt. The launcher window is created last, so it starts with the whole tree on
// disk. A test that needs other start data must delete the window and make a new one, and one that
// adds files later has to ask for a rescan.
class StockTabs : public ClientTest {
 protected:
  void SetUp() override {
    // These two brake values are read back by the physics grid test: NBpA=4 shows as "4" and
    // MaxBP=0.5 as "0.50000". The other physics files are empty.
    Write("dynamic/pkp/et22/201e.fiz", "Param. M=80000\r\nBrake: BrakeType=Oerlikon NBpA=4 MaxBP=0.5\r\n");
    Write("dynamic/pkp/et22/201e.mmd", "cab1model: kabina.t3d\r\n");
    Write("dynamic/pkp/et22/kabina.t3d", "x");
    Sparse("dynamic/pkp/et22/et22-001.tga", 500);
    // The folder's textures.txt leaves this second texture out, so the check has exactly one
    // unlisted file to draft a line for.
    Sparse("dynamic/pkp/et22/et22-002.tga", 100);
    Write("dynamic/pkp/et22/textures.txt", "!=e,ET22\r\n*201E=?\r\net22-001.tga=201E,ET22 // zielona\r\n");
    // Two models share one folder here, which lets a test move between rows of the vehicle list
    // without changing the folder.
    for (const char* m : {"6bs", "6bb"}) {
      Write(std::string("dynamic/pkp/en57/") + m + ".fiz", "");
      Write(std::string("dynamic/pkp/en57/") + m + ".mmd", "");
    }
    Sparse("dynamic/pkp/en57/en57-001s.tga", 400);
    Sparse("dynamic/pkp/en57/en57-001r.tga", 400);
    Write("dynamic/pkp/en57/textures.txt",
          "!=z,EN57-s,EN57-rb\r\n*6BS=?\r\n*6BB=?\r\nen57-001s.tga=6BS,EN57-s\r\nen57-001r.tga=6BB,EN57-"
          "rb\r\n");
    Write("dynamic/pkp/bd/111a.fiz", "");
    Write("dynamic/pkp/bd/111a.mmd", "");
    Sparse("dynamic/pkp/bd/bd-01.tga", 400);
    Write("dynamic/pkp/bd/textures.txt", "!=B,Bd\r\n*111A=?\r\nbd-01.tga=111A,Bd\r\n");
    // After the comment line a record takes four lines: code, description, cab number and a blank.
    // The 7 given to en57 is outside the known cab kinds 0 to 2; the vehicle data test expects it
    // to show and be saved as 0.
    Write("dynamic/pkp/dynamic.dat",
          "// lista\r\nsm42\r\nLokomotywa SM42\r\n1\r\n\r\nen57\r\nEZT\r\n7\r\n\r\n"
          "et22\r\nET22\r\n2\r\n\r\n");
    MakeDir("textures/mini");
    QImage mini(120, 60, QImage::Format_RGB888);
    mini.fill(Qt::darkGreen);
    mini.save(QString::fromStdString((root_ / "textures" / "mini" / "ET22.bmp").string()), "BMP");
    // The result of new is not kept, because the tests reach the window through the global FMain
    // and TearDown deletes it through the same pointer.
    new TFMain();
    FMain->show();
  }
  void TearDown() override {
    delete FMain;
    // RunPacker is a static member and outlives the window. A test may have put a lambda there
    // that refers to its own local variables, so it has to be replaced before the next test.
    TFMain::RunPacker = kept_;
  }
  void Sparse(const std::string& name, uintmax_t kb) {
    // resize_file needs an existing file, so an empty one is written first and then stretched.
    // Sparse(name, 500) gives 500 * 1024 = 512000 bytes without writing any content.
    Write(name, "");
    fs::resize_file(root_ / name, kb * 1024);
  }
  void ShowStock() { FMain->PageControl1->setCurrentWidget(FMain->TabShDyn); }
  // Looks through the top-level rows for an exact match in column 0 and returns null when there is
  // none, so a caller can also use it to ask whether a model is listed.
  QTreeWidgetItem* Row(QTreeWidget* view, const std::string& caption) {
    for (int i = 0; i < view->topLevelItemCount(); ++i)
      if (S(view->topLevelItem(i)->text(0)) == caption) return view->topLevelItem(i);
    return nullptr;
  }
  // Only the current item is set and no click handler is called: the change of row has to drive
  // the window. The ASSERT leaves this helper, not the calling test, when the model is missing.
  void Choose(const std::string& model) {
    QTreeWidgetItem* row = Row(FMain->ListViewTabor, model);
    ASSERT_TRUE(row) << model;
    FMain->ListViewTabor->setCurrentItem(row);
  }
  std::vector<std::string> Captions(QTreeWidget* view, int column = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < view->topLevelItemCount(); ++i) out.push_back(S(view->topLevelItem(i)->text(column)));
    return out;
  }
  std::string GridValue(const std::string& key) {
    // Row 0 holds the column headings, so the search starts at 1. The "(none)" returned for a
    // missing key cannot be mistaken for a key that is present with an empty or zero value.
    for (int r = 1; r < FMain->StGridChk->rowCount(); ++r)
      if (FMain->StGridChk->item(r, 0) && S(FMain->StGridChk->item(r, 0)->text()) == key)
        return S(FMain->StGridChk->item(r, 1)->text());
    return "(none)";
  }
  // Initialised when the fixture object is built, before SetUp and the test body, so it holds the
  // packer as it was before a test replaced it.
  decltype(TFMain::RunPacker) kept_ = TFMain::RunPacker;
};

// "Sprawdź posiadany tabor" whose scan cannot write its list tells the user, with the reasons.
TEST_F(StockTabs, AScanThatCannotWriteItsFilesIsTold) {
  ShowStock();
  // Makes a folder with the name of the list file. It cannot be opened for writing, and with "x"
  // inside it a plain remove fails too.
  MakeDir("dynamic/tabor.txt/x");
  const size_t asked = asker_.Questions().size();
  FMain->ButtonTaborClick(FMain->ButtonTabor);
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("tabor.txt"), std::string::npos)
      << asker_.Questions().back().text;
  // The failed write costs only the file: all four models, 201E, 6BS, 6BB and 111A, are still in
  // the list.
  EXPECT_EQ(Captions(FMain->ListViewTabor).size(), 4u);
}

TEST_F(StockTabs, TheOwnedStockListSortsAndShowsAVehicle) {
  ShowStock();
  EXPECT_EQ(Captions(FMain->ListViewTabor).size(), 4u);
  EXPECT_FALSE(FMain->BuTexSpakuj->isVisible());  // the list of the first scan was removed
  // At the start the list is sorted by folder; a click there turns the direction, a click on the
  // models keeps it.
  EXPECT_EQ(FMain->ListViewTabor->property("Tag").toInt(), 2);
  FMain->ListViewColumnClick(FMain->ListViewTabor, 1);
  // The size of Tag is the sorted column plus one and its sign is the direction. It goes from 2
  // (column 1, ascending) to -2 on the click on the same column, then to -1 on column 0, where the
  // descending direction is carried over.
  EXPECT_EQ(FMain->ListViewTabor->property("Tag").toInt(), -2);
  EXPECT_EQ(Captions(FMain->ListViewTabor, 1).front(), "PKP\\ET22");
  FMain->ListViewColumnClick(FMain->ListViewTabor, 0);
  EXPECT_EQ(FMain->ListViewTabor->property("Tag").toInt(), -1);
  EXPECT_EQ(Captions(FMain->ListViewTabor), (std::vector<std::string>{"6BS", "6BB", "201E", "111A"}));

  Choose("201E");
  EXPECT_EQ(FMain->CurrentVehicleFolder, "PKP\\ET22");
  EXPECT_EQ(FMain->CurrentVehicleModel, "201E");
  EXPECT_FALSE(FMain->ImageTabor->pixmap().isNull());
  // The texture tab: the folder's textures and models, the chosen texture's entry and comment.
  EXPECT_EQ(FMain->LiBoTex->count(), 1);
  EXPECT_EQ(S(FMain->ChBoModel[0]->text()), "201E");
  EXPECT_TRUE(FMain->ChBoModel[0]->isChecked());
  EXPECT_EQ(S(FMain->EdModel[0]->text()), "ET22");
  EXPECT_EQ(S(FMain->MeTexRem->toPlainText()), "zielona");
  EXPECT_EQ(S(FMain->PaTexName->text()), "et22-001.tga");
  // CRC-32 once per chosen texture.
  FMain->BuTexCRCClick();
  const std::string crc = S(FMain->BuTexCRC->text());
  EXPECT_EQ(crc.substr(0, 6), "CRC32=");
  // Six characters of "CRC32=" and eight hexadecimal digits for the 32 bits make 14.
  EXPECT_EQ(crc.size(), 14u);
  // Choosing a texture again, even the same one, puts the plain caption back, so a sum cannot be
  // taken for that of another texture.
  FMain->LiBoTexClick();
  EXPECT_EQ(S(FMain->BuTexCRC->text()), "CRC32");
  // A texture that is gone has no sum: the user is told which file could not be read.
  fs::remove(root_ / "dynamic/pkp/et22/et22-001.tga");
  const size_t asked = asker_.Questions().size();
  FMain->BuTexCRCClick();
  EXPECT_EQ(S(FMain->BuTexCRC->text()), "CRC32");
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("et22-001.tga"), std::string::npos);
  // The file is put back at its old size, so the rest of the test works on the folder as SetUp
  // left it.
  Sparse("dynamic/pkp/et22/et22-001.tga", 500);

  // "Charakterystyka": the grid is loaded when the sub-tab shows, section by section.
  EXPECT_EQ(FMain->ShownPhysicsFile, nullptr);
  FMain->PaCoTabor->setCurrentWidget(FMain->TabShChk);
  ASSERT_NE(FMain->ShownPhysicsFile, nullptr);
  FMain->TabCoChk->setCurrentIndex(4);  // "Brake:"
  EXPECT_EQ(S(FMain->StGridChk->item(0, 1)->text()), "Wartość"_cp);
  EXPECT_EQ(GridValue("NBpA"), "4");
  EXPECT_EQ(GridValue("MaxBP"), "0.50000");
  // Another model while the textures show: the grid waits for its sub-tab.
  FMain->PaCoTabor->setCurrentWidget(FMain->TabShTex);
  Choose("111A");
  // A Tag of 0 goes with a grid that has not been loaded for the chosen vehicle. It still holds
  // the values of 201E, so NBpA reads 4 until the sub-tab is shown again.
  EXPECT_EQ(FMain->TabShChk->property("Tag").toInt(), 0);
  EXPECT_EQ(GridValue("NBpA"), "4");
  FMain->PaCoTabor->setCurrentWidget(FMain->TabShChk);
  EXPECT_EQ(GridValue("NBpA"), "0");  // a physics file without the section
}

TEST_F(StockTabs, RowsOfOneFolderRunTheCheckOnce) {
  ShowStock();
  Choose("6BS");
  const std::string checked = S(FMain->MeTextures->toPlainText());
  // This line is not in the folder's textures.txt; the check that runs when the row is chosen has
  // added it to the text.
  EXPECT_NE(checked.find("**6BB=6BS,S-R,SB-R,SB-RB"), std::string::npos);
  // An edit that has not been saved. Had the step to 6BB run the check or read the file again, the
  // text would be replaced, so finding it unchanged below shows that rows of one folder share one
  // check.
  FMain->MeTextures->setPlainText("!=z,EN57-s\n*6BS=?\n*6BB=?\nen57-001s.tga=6BS,EN57-s\n");
  EXPECT_TRUE(FMain->BuTexSave->isEnabled());
  Choose("6BB");
  EXPECT_EQ(S(FMain->MeTextures->toPlainText()), "!=z,EN57-s\n*6BS=?\n*6BB=?\nen57-001s.tga=6BS,EN57-s\n");
  EXPECT_EQ(FMain->LiBoTex->count(), 1);
  EXPECT_EQ(S(FMain->ChBoModel[1]->text()), "6BB");
  // The folder has two models, so the third box is hidden. isVisibleTo asks whether the box would
  // show if its tab did; isVisible would also be false just because another tab is in front.
  EXPECT_FALSE(FMain->ChBoModel[2]->isVisibleTo(FMain->TabShTex));
}

TEST_F(StockTabs, ADraftedListIsSavedAndIndexed) {
  ShowStock();
  Choose("201E");
  FMain->EdTexMin->setText("48");
  FMain->BuTexCheckClick();
  // The lines already in the file stay as they are and the drafted ones follow. The unlisted
  // texture gets the same 201E,ET22 as its neighbour, with its file name in capitals.
  EXPECT_EQ(S(FMain->MeTextures->toPlainText()),
            "!=e,ET22\n*201E=?\net22-001.tga=201E,ET22 // zielona\n@201E=1\nET22-002.TGA=201E,ET22");
  EXPECT_FALSE(FMain->BuTexSave->isEnabled());  // nothing the user must save yet
  // Counts as an edit by the user, unlike the draft before it, and so enables the save button.
  FMain->MeTextures->appendPlainText("NONE=201E,ET22");
  ASSERT_TRUE(FMain->BuTexSave->isEnabled());
  FMain->BuTexSaveClick();
  EXPECT_FALSE(FMain->BuTexSave->isEnabled());
  const std::string saved = Read("dynamic/pkp/et22/textures.txt");
  // The text box separates lines with \n, while the file is written with \r\n.
  EXPECT_NE(saved.find("ET22-002.TGA=201E,ET22\r\n"), std::string::npos);
  // The index is opened anew from disk, which shows that saving the list wrote the index too. The
  // keys are full names with backslashes, grouped under the description.
  plat::IniFile index(root_ / "dynamic" / "textures.ini");
  EXPECT_EQ(index.ReadString("ET22", "PKP\\ET22\\ET22-002.TGA", ""), "201E,ET22");
}

TEST_F(StockTabs, DescriptionsOfOneFolderComeFromTheService) {
  ShowStock();
  Choose("201E");
  FMain->ChBoTexOver->setChecked(false);
  // The answer mixes the cases of a merge with overwriting switched off: "?" takes the new value
  // X, the entry already set for et22-001 stays, and NONE is added. The model name with a path in
  // it and the texture that has no file in the folder are dropped.
  server_.Action("texget",
                 HttpReply::Text("!=e,ET22\r\n*201E=X // nadpisane\r\n*ZLY\\..=1\r\n"
                                 "et22-001.tga=201E,ET22-B\r\nNONE=201E,ET22\r\nET22-009.TGA=1\r\n"));
  FMain->BuTexGetClick();
  // NONE is not in the file beforehand, so its appearance shows that the answer was merged and
  // saved.
  SpinUntil([&] { return Read("dynamic/pkp/et22/textures.txt").find("NONE") != std::string::npos; });
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().FormField("dir"), "PKP\\ET22");
  EXPECT_EQ(FMain->EdTexMin->text().toStdString(), "48");
  const std::string saved = Read("dynamic/pkp/et22/textures.txt");
  EXPECT_NE(saved.find("*201E=X // nadpisane"), std::string::npos);               // "?" gives way
  EXPECT_NE(saved.find("et22-001.tga=201E,ET22 // zielona"), std::string::npos);  // set: kept
  EXPECT_NE(saved.find("NONE=201E,ET22"), std::string::npos);
  EXPECT_EQ(saved.find("ZLY"), std::string::npos);
  EXPECT_EQ(saved.find("ET22-009"), std::string::npos);

  // Answers the merge passes over.
  for (const char* answer : {"", "\x01\x02\xff", "plain line\r\n", "ET22-001.TGA=x\r\n"}) {
    server_.Action("texget", HttpReply::Text(answer));
    FMain->BuTexGetClick();
  }
  EXPECT_NE(Read("dynamic/pkp/et22/textures.txt").find("*201E=X"), std::string::npos);
}

// The user picks another vehicle while the descriptions are on their way: they are merged into
// and saved to the folder they were asked for; the folder shown keeps its own list.
TEST_F(StockTabs, ALateAnswerGoesToTheFolderItWasAskedFor) {
  ShowStock();
  Choose("201E");
  FMain->ChBoTexOver->setChecked(false);
  const std::string en57 = Read("dynamic/pkp/en57/textures.txt");
  HttpReply late = HttpReply::Text("!=e,ET22\r\n*201E=X // nadpisane\r\nNONE=201E,ET22\r\n");
  // The answer takes 400 ms and the timer below fires after 50, so the row changes while the
  // request is still open. The timer is set before the click so that it works whether or not the
  // click itself waits for the answer.
  late.delayMs = 400;
  server_.Action("texget", late);
  bool moved = false;
  QTimer::singleShot(50, FMain, [&] {
    Choose("6BS");
    moved = true;
  });
  FMain->BuTexGetClick();
  SpinUntil([&] { return Read("dynamic/pkp/et22/textures.txt").find("NONE") != std::string::npos; });
  // Without the change of row during the wait, the checks that follow would pass without testing
  // anything.
  ASSERT_TRUE(moved);
  const std::string saved = Read("dynamic/pkp/et22/textures.txt");
  EXPECT_NE(saved.find("*201E=X // nadpisane"), std::string::npos);
  EXPECT_NE(saved.find("et22-001.tga=201E,ET22 // zielona"), std::string::npos);
  EXPECT_EQ(Read("dynamic/pkp/en57/textures.txt"), en57);
  const std::string shown = S(FMain->MeTextures->toPlainText());
  EXPECT_NE(shown.find("EN57"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ET22"), std::string::npos) << shown;
}

TEST_F(StockTabs, AllFoldersTakeTheirSectionsOfTheCollection) {
  // Each section is named after its folder. The file also holds a texture value that climbs out
  // with ".." and a section whose folder lies outside the tree; neither may leave a trace.
  Write("download/textuall.txt",
        "[PKP\\ET22]\r\n!=e,ET22\r\n*201E=E // z serwera\r\n[PKP\\BD]\r\n"
        "*111A=B\r\nbd-01.tga=..\\..\\x\r\n[..\\..\\ZLE]\r\n*X=1\r\n");
  ShowStock();
  FMain->ChBoTexAll->setChecked(true);
  FMain->BuTexGetClick();
  EXPECT_EQ(server_.RequestCount(), 0u);  // the collection is fresh
  EXPECT_NE(Read("dynamic/pkp/et22/textures.txt").find("*201E=E // z serwera"), std::string::npos);
  const std::string bd = Read("dynamic/pkp/bd/textures.txt");
  EXPECT_NE(bd.find("*111A=B"), std::string::npos);
  EXPECT_NE(bd.find("bd-01.tga=111A,Bd"), std::string::npos);
  // A run over all folders clears the box and disables it, which is why the second half of this
  // test enables it again before checking it.
  EXPECT_FALSE(FMain->ChBoTexAll->isChecked());
  EXPECT_FALSE(FMain->ChBoTexAll->isEnabled());
  EXPECT_FALSE(Exists("ZLE"));

  // A damaged collection merges nothing and harms nothing.
  std::string junk;
  // 7919 is odd, so the low byte runs through all 256 values before it repeats, line ends and
  // brackets included. The largest product, about 792 million, still fits an int.
  for (int i = 0; i < 100000; ++i) junk += static_cast<char>((i * 7919) & 0xFF);
  Write("download/textuall.txt", junk);
  FMain->ChBoTexAll->setEnabled(true);
  FMain->ChBoTexAll->setChecked(true);
  FMain->BuTexGetClick();
  EXPECT_NE(Read("dynamic/pkp/bd/textures.txt").find("*111A=B"), std::string::npos);
}

TEST_F(StockTabs, AStaleCollectionIsFetchedFirst) {
  // Nothing has written download/textuall.txt in this test, so the collection has to be fetched
  // before it can be merged.
  server_.Route("/update1/textuall.php", HttpReply::Text("[PKP\\BD]\r\n*111A=Z\r\n"));
  ShowStock();
  FMain->ChBoTexAll->setChecked(true);
  FMain->BuTexGetClick();
  EXPECT_EQ(Read("download/textuall.txt"), "[PKP\\BD]\r\n*111A=Z\r\n");
  EXPECT_NE(Read("dynamic/pkp/bd/textures.txt").find("*111A=Z"), std::string::npos);
}

TEST_F(StockTabs, PackingRunsSevenZipOverAListFile) {
  std::vector<std::string> args;
  std::string listed, folder;
  fs::path stagedIn;
  // 7-Zip runs in the root and writes the archive into a fresh folder of the root, which goes
  // when the archive has moved over "textures.7z".
  TFMain::RunPacker = [&](const std::string&, const std::vector<std::string>& a, const plat::WorkFolder& f) {
    args = a;
    folder = f.Path().string();
    // The path is resolved during the run, because the folder is gone afterwards. The list file is
    // read here for the same reason.
    stagedIn = fs::canonical(fs::path(a.at(1)).parent_path());
    listed = Read("dynamic/textures7z.txt");
    testing_support::WriteFile(a.at(1), "7z " + listed);
    return std::string();
  };
  OpenIni().WriteString("VARNOLET", "7zip", "/usr/bin/true");
  FMain->Button6Click();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "a");
  EXPECT_EQ(args[2], "@dynamic/textures7z.txt");
  const fs::path made = args[1];
  EXPECT_EQ(made.filename(), "textures.7z");
  // Both sides are made canonical, since the scratch root may itself be reached through a link.
  EXPECT_EQ(fs::canonical(folder), fs::canonical(root_.path()));
  EXPECT_EQ(stagedIn.parent_path(), fs::canonical(root_.path()));
  EXPECT_FALSE(fs::exists(stagedIn));
  EXPECT_EQ(Read("textures.7z"), "7z " + listed);
  EXPECT_EQ(
      listed,
      "dynamic/pkp/bd/textures.txt\r\ndynamic/pkp/en57/textures.txt\r\ndynamic/pkp/et22/textures.txt\r\n");
  EXPECT_FALSE(Exists("dynamic/textures7z.txt"));
  // The packing by tabor.txt takes its names from this file. The second one leads out of "dynamic"
  // through ".." and is left out; the first reaches the packer with forward slashes.
  Write("dynamic/tabor.txt", "dynamic\\pkp\\bd\\textures.txt\r\ndynamic\\..\\VARNOLET.INI\r\n");
  FMain->BuTexSpakujClick();
  EXPECT_EQ(listed, "dynamic/pkp/bd/textures.txt\r\n");
  EXPECT_TRUE(asker_.Questions().empty());
  // A failed run is told.
  TFMain::RunPacker = [](const std::string&, const std::vector<std::string>&, const plat::WorkFolder&) {
    // The packer returns the reason of a failure as text, and an empty string when it reports
    // success.
    return std::string("7-Zip: 2");
  };
  FMain->Button6Click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(Read("textures.7z").rfind("7z ", 0), 0u);  // a failed run leaves the archive
  // A run that says it succeeded but made no archive is a failure too.
  fs::remove(root_ / "textures.7z");
  TFMain::RunPacker = [](const std::string&, const std::vector<std::string>&, const plat::WorkFolder&) {
    return std::string();
  };
  FMain->Button6Click();
  ASSERT_EQ(asker_.Questions().size(), 2u);
  EXPECT_NE(asker_.Questions().back().text.find("7-Zip nie utworzył archiwum"_cp), std::string::npos);
  EXPECT_FALSE(Exists("textures.7z"));
}

// 7-Zip never writes "textures.7z" by name: planted as a link out of the root (dangling, or to an
// archive outside), the link is replaced by the archive made in the root, or the packing fails;
// the outside stays as it was.
TEST_F(StockTabs, TheRealSevenZipNeverWritesThroughALinkedArchive) {
  const std::string sevenZip = plat::Find7ZipExecutable();
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip";
  OpenIni().WriteString("VARNOLET", "7zip", sevenZip);
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "src" / "stare.txt", "stare");
  // Builds a real archive outside the root with one known file in it. Its bytes are kept in "old",
  // and the name stare.txt later tells whether the new archive grew from this one.
  ASSERT_TRUE(plat::RunProgram(sevenZip, {"a", "-bd", (outside / "stary.7z").string(), "stare.txt"},
                               outside / "src").Ok());
  fs::remove_all(outside / "src");
  const std::string old = testing_support::ReadFile(outside / "stary.7z");
  for (const char* target : {"brak.7z", "stary.7z"}) {
    SCOPED_TRACE(target);
    // Removes the link or archive itself, not what a link points to. On the first pass there is
    // nothing to remove, which is no error.
    fs::remove(root_ / "textures.7z");
    fs::create_symlink(outside / target, root_ / "textures.7z");
    FMain->Button6Click();
    EXPECT_TRUE(asker_.Questions().empty());
    EXPECT_EQ(testing_support::ReadFile(outside / "stary.7z"), old);
    EXPECT_FALSE(fs::exists(outside / "brak.7z"));
    // symlink_status does not follow a link. Plain status would report a regular file even if
    // textures.7z were still a link to the archive outside.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "textures.7z")));
    std::vector<ArchiveEntry> entries;
    std::string error;
    ASSERT_TRUE(ListArchiveEntries("textures.7z", entries, error)) << error;
    std::vector<std::string> names;
    for (const ArchiveEntry& e : entries)
      if (!e.folder) names.push_back(e.path);
    EXPECT_NE(std::find(names.begin(), names.end(), "dynamic/pkp/bd/textures.txt"), names.end());
    // "a" adds to the archive it found: the old one's file is kept.
    EXPECT_EQ(std::count(names.begin(), names.end(), "stare.txt"), target == std::string("stary.7z") ? 1 : 0);
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside.path())) ++entries;
  // The one entry left outside is stary.7z, so no temporary or new file was written there either.
  EXPECT_EQ(entries, 1u);
}

TEST_F(StockTabs, TheRealSevenZipPacksTheLists) {
  const std::string sevenZip = plat::Find7ZipExecutable();
  if (sevenZip.empty()) GTEST_SKIP() << "no 7-Zip";
  OpenIni().WriteString("VARNOLET", "7zip", sevenZip);
  FMain->Button6Click();
  EXPECT_TRUE(asker_.Questions().empty());
  ASSERT_TRUE(Exists("textures.7z"));
  // Without 7-Zip the user is told.
  OpenIni().WriteString("VARNOLET", "7zip", "");
  ::setenv("PATH", "/nonexistent", 1);
  // The setting is empty and PATH leads nowhere, so no packer can be found. The archive of the
  // first run still exists, so the question is what shows the failure.
  FMain->Button6Click();
  EXPECT_EQ(asker_.Questions().size(), 1u);
}

TEST_F(StockTabs, TheVehicleDataTabEditsMovesAndSaves) {
  UserMode = 1;
  FMain->ApplyUserMode(false);
  EXPECT_TRUE(FMain->PageControl1->isTabVisible(FMain->PageControl1->indexOf(FMain->TabShDD)));
  FMain->PageControl1->setCurrentWidget(FMain->TabShDD);
  QTreeWidget* view = FMain->ListViewDD;
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"EN57", "ET22", "SM42"}));  // sorted by code
  // The file gives en57 the number 7, which is no known kind, and the row falls back to 0.
  EXPECT_EQ(S(view->topLevelItem(0)->text(2)), "0 - bez wnętrza"_cp);
  EXPECT_EQ(FMain->LaDDCount->text().toStdString(), "3");
  // Back to the file's order, then the last row up and the first neither up nor down further.
  FMain->BuDD1Click();
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"SM42", "EN57", "ET22"}));
  view->setCurrentItem(view->topLevelItem(0));
  EXPECT_EQ(S(FMain->EdDD1->text()), "SM42");
  EXPECT_EQ(FMain->ComboBoxDD->currentIndex(), 1);
  EXPECT_FALSE(FMain->BuDdUp->isEnabled());
  view->setCurrentItem(view->topLevelItem(2));
  EXPECT_FALSE(FMain->BuDdDown->isEnabled());
  FMain->BuDdUpClick();
  // Showing the file's order again proves that the move changed the list behind the view and not
  // just the rows: ET22 now stands before EN57.
  FMain->BuDD1Click();
  EXPECT_EQ(Captions(view), (std::vector<std::string>{"SM42", "ET22", "EN57"}));
  // Add, change and delete by the code.
  FMain->EdDD1->setText("ep09");
  // A code that is not in the list can be added, and one that is can be deleted. The comparison
  // ignores case, as "sm42" finds SM42 below.
  EXPECT_TRUE(FMain->BuDDAdd->isEnabled());
  FMain->EdDD2->setText("lokomotywa ep09");
  FMain->BuDdUpperClick();
  FMain->ComboBoxDD->setCurrentIndex(1);
  FMain->BuDDAddClick();
  EXPECT_EQ(Captions(view).back(), "EP09");
  FMain->EdDD1->setText("sm42");
  EXPECT_TRUE(FMain->BuDDDel->isEnabled());
  FMain->BuDDDelClick();
  EXPECT_EQ(FMain->LaDDCount->text().toStdString(), "3");
  FMain->BuDDOKClick();
  // The saved file keeps the comment line and the moved order, has no SM42, writes the codes in
  // capitals and stores EN57's unknown 7 as 0.
  EXPECT_EQ(
      Read("dynamic/pkp/dynamic.dat"),
      "// lista\r\nET22\r\nET22\r\n2\r\n\r\nEN57\r\nEZT\r\n0\r\n\r\nEP09\r\nLOKOMOTYWA EP09\r\n1\r\n\r\n");
  // Without the library the rows give the cab kinds.
  SymVehicleLibrary* library = CurrentDynamicInfo;
  // With the library out of the way CabKindOf has to search the rows: "et22" gives 2, and the
  // deleted "sm42" gives 0 like any unknown code. The pointer is put back at the end because the
  // library is still in use elsewhere.
  CurrentDynamicInfo = nullptr;
  EXPECT_EQ(FMain->CabKindOf("et22"), 2);
  EXPECT_EQ(FMain->CabKindOf("ep09"), 1);
  EXPECT_EQ(FMain->CabKindOf("sm42"), 0);
  CurrentDynamicInfo = library;
}

TEST_F(StockTabs, DamagedVehicleDataFilesShowWhatCanBeRead) {
  // SetUp has already made a window from the good file. It must go first, since the data is read
  // when a new window is made.
  delete FMain;
  std::string junk = "// x\r\n";
  for (int i = 0; i < 5000; ++i) junk += static_cast<char>((i * 31) & 0xFF);
  Write("dynamic/pkp/dynamic.dat", junk);
  new TFMain();
  FMain->show();
  FMain->PageControl1->setCurrentWidget(FMain->TabShDD);
  // The junk may yield no rows at all, which is accepted. A row that does appear must show a cab
  // kind of 0, 1 or 2.
  for (int i = 0; i < FMain->ListViewDD->topLevelItemCount(); ++i)
    EXPECT_EQ(S(FMain->ListViewDD->topLevelItem(i)->text(2)).substr(0, 1).find_first_of("012"), 0u);
  // No file: no list, no tab, nothing written.
  delete FMain;
  fs::remove(root_ / "dynamic" / "pkp" / "dynamic.dat");
  new TFMain();
  FMain->show();
  EXPECT_EQ(FMain->VehicleDataList, nullptr);
  UserMode = 2;
  FMain->ApplyUserMode(false);
  EXPECT_FALSE(FMain->PageControl1->isTabVisible(FMain->PageControl1->indexOf(FMain->TabShDD)));
  // With no list loaded, saving must not create an empty data file.
  FMain->BuDDOKClick();
  EXPECT_FALSE(Exists("dynamic/pkp/dynamic.dat"));
}

TEST_F(StockTabs, VehiclesInstalledMeanwhileAreScannedOnActivation) {
  ShowStock();
  Write("dynamic/pkp/sm42/6d.fiz", "");
  Write("dynamic/pkp/sm42/6d.mmd", "");
  Write("dynamic/pkp/sm42/textures.txt", "!=s,SM42\r\n*6D=?\r\n");
  Sparse("dynamic/pkp/sm42/sm42-001.tga", 1);
  Write("dynamic/pkp/sm42/textures.txt", "!=s,SM42\r\n*6D=?\r\nsm42-001.tga=6D,SM42\r\n");
  // The window was made before these files existed, so the 6D row can come only from the scan that
  // this flag requests. The next activation runs it and clears the flag.
  StockRescanPending = true;
  FMain->FormActivate();
  EXPECT_FALSE(StockRescanPending);
  EXPECT_TRUE(Row(FMain->ListViewTabor, "6D"));
}

}  // namespace
