// Package listings: which files a package folder lists, the folder of a chosen file, and 7-Zip's
// technical listing turned into package lines, damaged listings included; then the tab "Paczki"
// with the real 7-Zip.
#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <functional>

#include "LauncherTest.h"
#include "common/Files.h"
#include "launcher/Fmain.h"
#include "launcher/Packages.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/Text1250.h"

namespace {

ArchiveFacts Facts(const std::string&) { return {540, 0x0A0B0C0D}; }

// The head 7-Zip writes before the entries, for an archive of the given name.
std::vector<std::string> Head(const std::string& archive = "/tmp/paczki/test.7z") {
  return {"", "7-Zip [64] 16.02", "", "Listing archive: " + archive, "", "--", "Path = " + archive,
          "Type = 7z", "Physical Size = 540", "Solid = +", "", "----------"};
}

void Entry(std::vector<std::string>& l, const std::string& path, const std::string& size, const std::string& date,
           const std::string& crc, bool folder = false) {
  l.push_back("Path = " + path);
  if (!size.empty()) l.push_back("Size = " + size);
  l.push_back("Packed Size = 10");
  if (!date.empty()) l.push_back("Modified = " + date);
  l.push_back(std::string("Attributes = ") + (folder ? "D" : "A"));
  if (!crc.empty()) l.push_back("CRC = " + crc);
  l.push_back("");
}

}  // namespace

TEST(PackageFolder, ListsArchivesByNameAndSize) {
  struct Row {
    const char* name;
    int64_t size;
    bool listed;
  } rows[] = {{"a.7z", 1, true},
              {"B.ZIP", 100, true},
              {"c.rar", 100, true},
              {"setup.Exe", 100, true},
              {"x.zipx", 100, true},  // the extension's first 4 characters
              {".ukryte.7z", 100, false},
              {".", 100, false},
              {"pusty.7z", 0, false},
              {"duzy.7z", 2'097'152'000, false},
              {"prawie.7z", 2'097'151'999, true},
              {"plik.txt", 100, false},
              {"bez_kropki", 100, false},
              {"a.tar.gz", 100, false}};
  for (const Row& r : rows) EXPECT_EQ(ListedAsPackage(r.name, r.size), r.listed) << r.name;
}

TEST(PackageFolder, TheFolderOfAChoiceMustBeLongerThanThreeCharacters) {
  EXPECT_EQ(PackageFolderOfChoice("C:\\plik.exe"), "");
  EXPECT_EQ(PackageFolderOfChoice("/ab/plik.exe"), "");  // "/ab": 3 characters
  EXPECT_EQ(PackageFolderOfChoice("/plik.exe"), "");
  EXPECT_EQ(PackageFolderOfChoice("plik.exe"), "");
  EXPECT_EQ(PackageFolderOfChoice("/abc/plik.exe"), "/abc");
  EXPECT_EQ(PackageFolderOfChoice("D:\\Torvida\\VK45.EXE"), "D:\\Torvida");
}

TEST(PackageListingLines, ArchiveLineThenFilesWithTheNewestDate) {
  std::vector<std::string> l = Head();
  Entry(l, "textures", "0", "2026-12-14 16:24:46", "", true);
  Entry(l, "textures/przyklad/kostka.bmp", "822", "2024-05-01 12:00:00.1234567", "24B70DA2");
  Entry(l, "scenery/pusty.inc", "0", "2025-01-01 00:00:00", "");
  Entry(l, "scenery/b.scn", "5", "2023-02-03 04:05:06", "1");
  PackageListing r = PackageLinesFromListing(l, Facts);
  ASSERT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.archivePath, "/tmp/paczki/test.7z");
  // Folders and empty files give no line; 7-Zip's fractions of a second are dropped.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"PACK:test.7z,540,0A0B0C0D,2024-05-01 12:00:00",
                                               "textures\\przyklad\\kostka.bmp,822,24B70DA2,2024-05-01 12:00:00",
                                               "scenery\\b.scn,5,00000001,2023-02-03 04:05:06"}));
  EXPECT_TRUE(r.leftOut.empty());
}

TEST(PackageListingLines, FoldersOnlyGiveTheArchiveLineEndingWithZero) {
  std::vector<std::string> l = Head();
  Entry(l, "a", "0", "2026-01-01 00:00:00", "", true);
  Entry(l, "a/b", "", "2026-01-01 00:00:00", "", true);
  PackageListing r = PackageLinesFromListing(l, Facts);
  EXPECT_EQ(r.lines, std::vector<std::string>{"PACK:test.7z,540,0A0B0C0D,0"});
  EXPECT_EQ(r.newest, "0");
}

// Each entry starts empty: a value missing from one entry is not the value of the entry before.
TEST(PackageListingLines, AnEntryWithoutCrcOrDateWritesAStarNotTheValuesBefore) {
  std::vector<std::string> l = Head();
  Entry(l, "a.txt", "10", "2020-01-01 00:00:00", "ABCDEF01");
  Entry(l, "b.txt", "20", "", "");
  Entry(l, "c.txt", "30", "2021-01-01 00:00:00", "zz");
  Entry(l, "d.txt", "abc", "2022-01-01 00:00:00", "12345678");
  PackageListing r = PackageLinesFromListing(l, Facts);
  ASSERT_EQ(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[1], "a.txt,10,ABCDEF01,2020-01-01 00:00:00");
  EXPECT_EQ(r.lines[2], "b.txt,20,*,*");
  EXPECT_EQ(r.lines[3], "c.txt,30,*,2021-01-01 00:00:00");  // "CRC = zz" is no CRC
  // "Size = abc" counts as 0: no line, and its date is not the newest.
  EXPECT_EQ(r.lines[0], "PACK:test.7z,540,0A0B0C0D,2021-01-01 00:00:00");
}

TEST(PackageListingLines, DamagedListingsGiveAReasonOrLeaveEntriesOut) {
  {
    PackageListing r = PackageLinesFromListing({"Path = a", "Size = 3", ""}, Facts);
    EXPECT_FALSE(r.listed);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.lines.empty());
  }
  {
    PackageListing r = PackageLinesFromListing({"Listing archive: x.7z"}, Facts);
    EXPECT_TRUE(r.listed);
    EXPECT_FALSE(r.error.empty());
  }
  {
    PackageListing r = PackageLinesFromListing(Head(), [](const std::string&) { return ArchiveFacts(); });
    EXPECT_NE(r.error.find("/tmp/paczki/test.7z"), std::string::npos) << "an unreadable archive is named";
  }
  {
    PackageListing r = PackageLinesFromListing(Head("/tmp/a,b.7z"), Facts);
    EXPECT_FALSE(r.error.empty()) << "a comma in the archive's name would split its line";
  }
  std::vector<std::string> l = Head();
  Entry(l, "ok.txt", "1", "2020-01-01 00:00:00", "00000001");
  Entry(l, "a,b.txt", "1", "2020-01-01 00:00:00", "00000001");
  Entry(l, std::string("zły\x01.txt"), "1", "2020-01-01 00:00:00", "00000001");
  l.push_back("Path = urwany.txt");
  l.push_back("Size = 7");
  PackageListing r = PackageLinesFromListing(l, Facts);
  EXPECT_TRUE(r.error.empty());
  EXPECT_EQ(r.lines.size(), 2u);
  ASSERT_EQ(r.leftOut.size(), 3u);
  EXPECT_EQ(r.leftOut[0].rfind("a,b.txt", 0), 0u);
  EXPECT_EQ(r.leftOut[2].rfind("urwany.txt", 0), 0u);
}

TEST(PackageListingLines, AHundredThousandEntries) {
  std::vector<std::string> l = Head();
  for (int i = 0; i < 100000; ++i)
    Entry(l, "f/" + std::to_string(i) + ".txt", "1", "2020-01-01 00:00:00", "00000001");
  PackageListing r = PackageLinesFromListing(l, Facts);
  EXPECT_EQ(r.lines.size(), 100001u);
  EXPECT_EQ(r.lines.back(), "f\\99999.txt,1,00000001,2020-01-01 00:00:00");
}

TEST(PackageListingLines, DatesReadOnlyInTheListingForm) {
  std::optional<double> d = PackageDate("2024-05-01 12:00:00");
  ASSERT_TRUE(d);
  plat::CivilTime t = plat::DecodeDateTime(*d);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.hour, 12);
  for (const char* bad : {"2024-13-01 12:00:00", "2024-02-30 00:00:00", "zzzz-01-01 00:00:00", "2024-05-01", "0"})
    EXPECT_FALSE(PackageDate(bad)) << bad;
}

// ---- the tab "Paczki" on a root with an archive made by 7-Zip ----

namespace {

class PacksTab : public RootTest {
 protected:
  void SetUp() override {
    if (Find7Zip().empty()) GTEST_SKIP() << "no 7-Zip";
    OpenIni();
    MakeDir("download");
    MakeDir("paczki/src/pusty");
    Write("paczki/src/dynamic/a.txt", "abc");
    Write("paczki/src/zero.txt", "");
    testing_support::ScratchDir dir;
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString((root_ / "paczki" / "src").string()));
    p.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "../pack.7z", "dynamic", "pusty", "zero.txt"});
    p.waitForFinished();
    ASSERT_TRUE(Exists("paczki/pack.7z"));
    p.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "-tzip", "../pack.zip", "dynamic"});
    p.waitForFinished();
    Write("paczki/.ukryta.7z", "x");
    Write("paczki/pusta.zip", "");
    new TFMain();
    FMain->show();
  }
  void TearDown() override { delete FMain; }
  std::string Folder() const { return (root_ / "paczki").string(); }
  std::string Memo() const { return FMain->MeFiles->toPlainText().toStdString(); }
};

}  // namespace

TEST_F(PacksTab, TheFolderGroupSitsOnTheTabAndTheDescriptionShowsFirst) {
  EXPECT_TRUE(FMain->TabShPacks->isAncestorOf(FMain->LiBoCat));
  EXPECT_EQ(FMain->MeFiles->property("Tag").toInt(), -1);
  FMain->PageControl1->setCurrentWidget(FMain->TabShPacks);
  EXPECT_EQ(FMain->MeFiles->property("Tag").toInt(), 0);
  EXPECT_FALSE(FMain->BuPaczkiPomoc->isEnabled());
  EXPECT_NE(FMain->MeFiles->toPlainText().indexOf("pack.txt"), -1);
}

TEST_F(PacksTab, AddingAFolderListsItsArchivesAndMarksTheList) {
  FMain->OpenDialogCat = [] { return std::string("C:\\plik.exe"); };
  const int before = FMain->LiBoCat->count();
  FMain->BuCatAddClick();
  EXPECT_EQ(FMain->LiBoCat->count(), before);
  EXPECT_EQ(FMain->LiBoCat->property("Tag").toInt(), 0);
  FMain->OpenDialogCat = [this] { return Folder() + "/dowolny.exe"; };
  FMain->BuCatAddClick();
  EXPECT_EQ(FMain->LiBoCat->count(), before + 1);
  EXPECT_EQ(FMain->LiBoCat->property("Tag").toInt(), 1);
  // A folder of the root is listed (and kept in the settings) by its name relative to the root.
  EXPECT_EQ(FMain->LiBoCat->currentItem()->text().toStdString(), "paczki");
  EXPECT_TRUE(FMain->BuCatDel->isEnabled());
  ASSERT_EQ(FMain->LiBoPack->count(), 2);
  EXPECT_EQ(FMain->LiBoPack->item(0)->text().toStdString(), "paczki\\pack.7z");
  FMain->BuCatAddClick();  // the same folder again
  EXPECT_EQ(FMain->LiBoCat->count(), before + 1);
  // A folder that is gone leaves the list when the user leaves it.
  FMain->LiBoCat->addItem("/nie/ma/takiego");
  FMain->MeCatExit();
  EXPECT_TRUE(FMain->LiBoCat->findItems("/nie/ma/takiego", Qt::MatchExactly).isEmpty());
  FMain->LiBoCat->setProperty("Tag", 0);
  FMain->BuCatDelClick();
  EXPECT_EQ(FMain->LiBoCat->count(), before);
  EXPECT_EQ(FMain->LiBoCat->property("Tag").toInt(), 1);
}

TEST_F(PacksTab, ListsAnArchiveIntoPackTxtAndDatesTheArchive) {
  FMain->OpenDialogCat = [this] { return Folder() + "/dowolny.exe"; };
  FMain->BuCatAddClick();
  for (const char* archive : {"pack.7z", "pack.zip"}) {
    SCOPED_TRACE(archive);
    FMain->LiBoPack->setCurrentItem(
        FMain->LiBoPack
            ->findItems(QString::fromStdString(std::string("paczki\\") + archive), Qt::MatchExactly)
            .front());
    FMain->LiBoPackClick();
    ASSERT_TRUE(Exists("download/info.txt"));
    FMain->Button9Click();
    EXPECT_EQ(FMain->MeFiles->property("Tag").toInt(), 1);
    EXPECT_FALSE(FMain->BuPackSend->isEnabled()) << "no login";
    const std::string pack = Read("download/pack.txt");
    std::vector<std::string> lines = plat::IniFile::SplitLines(pack);
    ASSERT_EQ(lines.size(), 2u) << pack;  // the archive and a.txt; folders and empty files give none
    EXPECT_EQ(pack.substr(pack.size() - 2), "\r\n");
    EXPECT_EQ(lines[0].rfind(std::string("PACK:") + archive + "," + std::to_string(GetFileSize(root_ / "paczki" / archive)) + ",", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("dynamic\\a.txt,3,352441C2,", 0), 0u) << lines[1];
    // The archive takes the date of its newest file.
    const std::string newest = lines[0].substr(lines[0].rfind(',') + 1);
    EXPECT_NEAR(GetFileDateTime(root_ / "paczki" / archive), *PackageDate(newest), 2.5 / 86400);
  }
}

TEST_F(PacksTab, AListingWhoseNewestDateIsNoDateLeavesTheArchiveAlone) {
  Write("paczki/stale.7z", "not really");
  const double before = GetFileDateTime(root_ / "paczki" / "stale.7z");
  Write("download/info.txt", "Listing archive: " + Folder() + "/stale.7z\n--\n\nPath = a\nSize = 1\nModified = "
                             "9999-99-99 99:99:99\nCRC = 1\n\n");
  FMain->Button9Click();
  EXPECT_NE(Read("download/pack.txt").find("9999-99-99"), std::string::npos);
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(asker_.Questions().back().text.find("9999-99-99"), std::string::npos);
  EXPECT_EQ(GetFileDateTime(root_ / "paczki" / "stale.7z"), before);
}

TEST_F(PacksTab, MissingOrDamagedFilesChangeNothing) {
  Write("download/pack.txt", "stary\r\n");
  FMain->Button9Click();  // no info.txt
  EXPECT_EQ(FMain->MeFiles->property("Tag").toInt(), -1);
  Write("download/info.txt", "ERROR: cannot open\n");
  FMain->Button9Click();
  EXPECT_EQ(Memo(), "");
  EXPECT_EQ(Read("download/pack.txt"), "stary\r\n");
  std::filesystem::remove(root_ / "download" / "pack.txt");
  FMain->Button10Click();
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(FMain->MeFiles->property("Tag").toInt(), 1);
  FMain->BuPackSendClick();  // nothing to send, nothing breaks
}

// 7-Zip's listing reaches "download\info.txt" through the checked writer: a "download" folder
// planted as a link out of the root, or an "info.txt" planted as a link (dangling, or to a file
// outside), changes nothing outside; the listing is refused with the reason in the window, or
// written inside the root.
TEST_F(PacksTab, TheListingNeverLeavesTheRootThroughALink) {
  namespace fs = std::filesystem;
  FMain->OpenDialogCat = [this] { return Folder() + "/dowolny.exe"; };
  FMain->BuCatAddClick();
  struct Row {
    const char* what;
    std::function<void(const fs::path& outside)> plant;
  };
  const std::vector<Row> rows = {
      {"download as a folder link",
       [this](const fs::path& outside) {
         fs::remove_all(root_ / "download");
         fs::create_directory_symlink(outside, root_ / "download");
       }},
      {"info.txt as a dangling link",
       [this](const fs::path& outside) { fs::create_symlink(outside / "info.txt", root_ / "download" / "info.txt"); }},
      {"info.txt as a link to an outside file",
       [this](const fs::path& outside) { fs::create_symlink(outside / "kept.txt", root_ / "download" / "info.txt"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing_support::ScratchDir outside;
    testing_support::WriteFile(outside / "kept.txt", "outside");
    fs::remove_all(root_ / "download");
    MakeDir("download");
    row.plant(outside.path());
    plat::RootPath::ClearCache();
    FMain->LiBoPack->setCurrentRow(0);
    FMain->LiBoPackClick();
    EXPECT_EQ(testing_support::ReadFile(outside / "kept.txt"), "outside");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only kept.txt stays outside";
    const fs::file_status st = fs::symlink_status(root_ / "download" / "info.txt");
    if (fs::is_regular_file(st)) {
      EXPECT_NE(Read("download/info.txt").find("Path = "), std::string::npos);  // written inside
    } else {
      EXPECT_NE(Memo().find(plat::Utf8FromCp1250("odnośnik prowadzi poza folder symulatora"_cp)), std::string::npos)
          << Memo();
    }
  }
}

// The package folder chosen through a link to the root (a home folder's link), with "download"
// reached the same way and an archive of the folder that is a link to an archive outside: the
// listing is written inside the root, and the date box changes no time outside it.
TEST_F(PacksTab, ThroughALinkToTheRootNoListingOrDateLeavesIt) {
  namespace fs = std::filesystem;
  testing_support::ScratchDir home, outside;
  fs::create_directory_symlink(root_.path(), home / "sim");
  fs::copy_file(root_ / "paczki" / "pack.7z", outside / "obce.7z");
  fs::last_write_time(outside / "obce.7z", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  const fs::file_time_type kept = fs::last_write_time(outside / "obce.7z");
  fs::create_directories(root_ / "linked");
  fs::create_symlink(outside / "obce.7z", root_ / "linked" / "obce.7z");
  FMain->OpenDialogCat = [&] { return (home / "sim" / "linked" / "dowolny.exe").string(); };
  FMain->BuCatAddClick();
  ASSERT_EQ(FMain->LiBoPack->count(), 1);
  FMain->ChBoDate->setChecked(true);
  FMain->LiBoPack->setCurrentRow(0);
  FMain->LiBoPackClick();
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "download" / "info.txt"))) << Memo();
  FMain->Button9Click();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root_ / "download" / "pack.txt")));
  EXPECT_EQ(fs::last_write_time(outside / "obce.7z"), kept);
  EXPECT_TRUE(fs::is_symlink(root_ / "linked" / "obce.7z"));
  // The same archive named in a listing by the link to the root: refused all the same.
  Write("download/info.txt", "Listing archive: " + (home / "sim" / "linked" / "obce.7z").string() +
                                 "\n--\n\nPath = a\nSize = 1\nModified = 2020-01-01 12:00:00\nCRC = 1\n\n");
  FMain->Button9Click();
  EXPECT_EQ(fs::last_write_time(outside / "obce.7z"), kept);
}

// A damaged archive: 7-Zip's complaint is shown, the listing it left makes no package lines, and
// "download\pack.txt" and the archive's date stay as they were.
TEST_F(PacksTab, ADamagedArchiveChangesNoPackageFileNorItsDate) {
  namespace fs = std::filesystem;
  std::string bytes = Read("paczki/pack.7z");
  bytes.resize(bytes.size() / 2);
  Write("paczki/zly.7z", bytes);
  fs::last_write_time(root_ / "paczki" / "zly.7z", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  const fs::file_time_type kept = fs::last_write_time(root_ / "paczki" / "zly.7z");
  Write("download/pack.txt", "stary\r\n");
  FMain->OpenDialogCat = [this] { return Folder() + "/dowolny.exe"; };
  FMain->BuCatAddClick();
  const QList<QListWidgetItem*> found = FMain->LiBoPack->findItems("paczki\\zly.7z", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  FMain->LiBoPack->setCurrentItem(found.front());
  FMain->ChBoDate->setChecked(true);
  FMain->LiBoPackClick();
  EXPECT_NE(Memo().find("7-Zip"), std::string::npos) << Memo();
  FMain->Button9Click();
  EXPECT_EQ(Read("download/pack.txt"), "stary\r\n");
  EXPECT_EQ(fs::last_write_time(root_ / "paczki" / "zly.7z"), kept);
}
