// Verification and installation of add-on packages in a scratch root: dates within the allowed
// hour shifts, alternative layouts, the installation mark, deletions, every unpacking mode with
// the real 7-Zip, subsets, terrain caches, texture descriptions and hostile input.
#include <sys/stat.h>

#include <QDateEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdio>

#include "addons/ClientTest.h"
#include "addons/Finstall.h"
#include "addons/Installer.h"
#include "common/Crc.h"
#include "common/Files.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"

namespace fs = std::filesystem;

namespace {

// Eight upper-case digits with leading zeros, so a small value such as 0xAB becomes "000000AB".
// The 12-byte buffer has room for those eight and the terminator.
std::string Hex(uint32_t v) {
  char b[12];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}
// Seeds the sum with all ones and does no final inversion of its own. Files and archives listed in
// a test script both go through here, so their sums follow one convention.
uint32_t Crc(const std::string& s) {
  return Crc32Update(s.data(), static_cast<int64_t>(s.size()), 0xFFFFFFFF);
}
// The moment that Line writes out as text. The two must stay equal: a file stamped with kDate by
// Put matches its script entry only because both say 2015-04-26 12:30:00.
const double kDate = [] {
  plat::CivilTime t;
  t.year = 2015, t.month = 4, t.day = 26, t.hour = 12, t.minute = 30;
  return plat::EncodeDateTime(t);
}();
// Builds one script entry as path=size,CRC,date and, if given, the archive that supplies the file.
// Line("b.txt", "bbbbb") gives "b.txt=5,", the CRC of those five bytes, the fixed date and a line
// end. The same form serves [VERIFY] and [ARCHIVES], and size and CRC come from the bytes passed
// in, not from the disk.
std::string Line(const std::string& path, const std::string& bytes, const std::string& archive = "") {
  return path + "=" + std::to_string(bytes.size()) + "," + Hex(Crc(bytes)) + ",2015-04-26 12:30:00" +
         (archive.empty() ? "" : "," + archive) + "\r\n";
}

// Fixture that gives each test a scratch root with an add-on script, files of known date and real
// archives. Put and Line are a pair: the same bytes passed to both make a file that checks as
// good, and different bytes of equal length make one that fails on its CRC alone.
class Install : public ClientTest {
 protected:
  Install() { MakeDir("download/install"); }
  // The date is set after the write, since writing the file would stamp it with the current time.
  void Put(const std::string& name, const std::string& bytes, double date = kDate) {
    Write(name, bytes);
    SetFileDateTime(root_ / name, date);
  }
  // An archive made by the real 7-Zip from files under a staging folder.
  std::string Pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // Declared before the working-folder guard below, so it is destroyed after it: the process has
    // left the staging folder by the time that folder is removed.
    testing_support::ScratchDir src;
    for (const auto& [path, bytes] : files) testing_support::WriteFile(src / path, bytes);
    std::string out;
    // The archive's path is absolute because 7z runs inside the staging folder, while the file
    // names stay relative so that the entries are stored without a leading folder. The "a" command
    // adds to an archive that already exists, so a name should be packed once per test.
    std::vector<std::string> args{"7z", "a", "-bd", (root_ / "download" / name).string()};
    for (const auto& f : files) args.push_back(f.first);
    testing_support::WorkingDir in(src.path());
    EXPECT_TRUE(testing_support::RunAndCapture(args, out)) << out;
    return Read("download/" + name);
  }
  // Writes the script and loads it into a fresh session without checking anything. The session it
  // replaces is destroyed, so a reference kept from an earlier call dangles after the next one.
  AddonSession& Open(const std::string& script) {
    Write("download/install/t.v_i", script);
    session_ = std::make_unique<AddonSession>();
    session_->scriptPath = "download\\install\\t.v_i";
    session_->OpenScript();
    return *session_;
  }
  // Owns the session behind the reference that Open returns; it stays empty in tests that only use
  // the window or a session of their own.
  std::unique_ptr<AddonSession> session_;
};

}  // namespace

TEST_F(Install, DatesMatchWithinHourShiftsAndNewerRightFilesAreRepaired) {
  const std::string b = "bytes";
  struct Row {
    double shiftSeconds;
    bool good;
  };
  // Whole shifts of one or two hours pass in either direction with a slack of two seconds: 7202 is
  // two hours plus 2 s, -7198 two hours less 2 s. Half an hour is no whole shift and fails. Three
  // hours is out of range, but there a newer file with the right bytes is repaired and an older
  // one is not.
  const Row rows[] = {{0, true},    {2, true},     {-2, true},    {3600, true},     {-3601, true},
                      {7202, true}, {-7198, true}, {1800, false}, {3 * 3600, true}, {-3 * 3600, false}};
  std::string script = "[VERIFY]\r\n";
  for (size_t i = 0; i < std::size(rows); ++i) {
    std::string name = "f" + std::to_string(i) + ".txt";
    // Dates count in days, so a shift in seconds is divided by 86400. The loop index becomes the
    // file name, which is how f8.txt below is the row three hours newer.
    Put(name, b, kDate + rows[i].shiftSeconds / 86400);
    script += Line(name, b, "p.7z");
  }
  AddonSession& s = Open(script);
  LoadFileList(s.script.get(), "VERIFY", s.verify);
  s.CheckFiles(s.verify, false);
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ((s.verify[i].info.state & fiGood) != 0, rows[i].good) << "shift " << rows[i].shiftSeconds;
  EXPECT_NEAR(GetFileDateTime(root_ / "f8.txt"), kDate, 2.0 / 86400)
      << "the 3 h newer file took the entry's time";
  // The rows of 1800 s and of minus three hours both fail and both name p.7z, yet the archive is
  // listed once.
  EXPECT_EQ(s.missingArchives, std::vector<std::string>{"p.7z"});
}

// Scores are hundredths of a percent, rounded down. A "+" entry asks only that the file exists,
// and a path that climbs out of the root counts as a failed entry.
TEST_F(Install, ScoresQuickChecksAndPlusEntries) {
  Put("a.txt", "aaa");
  Put("b.txt", "wrong");
  Write("c.txt", "c");
  // "wrong" and "bbbbb" are both five bytes long, so b.txt fails the full check on its CRC but
  // passes the quick one.
  AddonSession& s = Open("[VERIFY]\r\n" + Line("a.txt", "aaa") + Line("b.txt", "bbbbb") +
                         "c.txt=+\r\nd.txt=+\r\n../x=+\r\n");
  LoadFileList(s.script.get(), "VERIFY", s.verify);
  // Two of the five entries hold, a.txt and c.txt, which makes 4000. The quick check further down
  // adds b.txt and gets three of five, 6000.
  EXPECT_EQ(s.CheckFiles(s.verify, false), 4000);
  // The failing entries name no archive, which is recorded as a single "*" however many there are.
  EXPECT_EQ(s.missingArchives, std::vector<std::string>{"*"});
  EXPECT_EQ(s.verify[3].info.state, 0u) << "a missing + entry has no bit to paint";
  EXPECT_EQ(s.CheckFiles(s.verify, true), 6000) << "the quick check never compares CRC or date";
  FileList three;
  LoadFileList(s.script.get(), "VERIFY", three);
  // Leaves a.txt, b.txt and c.txt. The second is then pointed at a.txt, whose three bytes do not
  // fit its size of 5, so two of three hold: 6666 and not 6667.
  three.resize(3);
  three[1].path = "a.txt";
  EXPECT_EQ(s.CheckFiles(three, false), 6666);
}

TEST_F(Install, AlternativeLayoutsMarksAndDeletions) {
  OpenIni();
  Put("dynamic/new/x.mat", "mat");
  Write("old.txt", "o");
  Write("garbage.txt", "g");
  AddonSession& s =
      Open("[VERIFY]\r\n" + Line("dynamic\\old\\x.mat", "mat") +
           "[DIRS.1]\r\ndynamic\\old=dynamic\\other\r\n[DIRS.2]\r\ndynamic\\old=dynamic\\new\r\n"
           "[DELETE]\r\nold.txt=+,*\r\ngone.txt=+,1,*,*,abandoned\r\ngarbage.txt=1,0,*,*,renamed:x.txt\r\n");
  // The entry's own folder does not exist and neither does the one [DIRS.1] offers, so the match
  // comes from [DIRS.2]. The chosen layout is written back into the entry's path, as the next
  // check shows.
  EXPECT_EQ(s.Verify(), 10000);
  EXPECT_EQ(s.verify[0].path, "dynamic\\new\\x.mat");
  EXPECT_EQ(ProgramIni->ReadString("INSTALLED", "t.v_i", ""), "") << "only a first check of 100% is marked";
  // gone.txt is left out because there is no such file to delete. Of the reason "renamed:x.txt"
  // only the part before the colon is returned.
  auto del = s.DeletionCandidates();
  ASSERT_EQ(del.size(), 2u);
  EXPECT_EQ(del[1], (std::pair<std::string, std::string>{"garbage.txt", "renamed"}));

  // The window opens the script in a session of its own, so nothing found by s above carries over.
  TFInstall w;
  w.OpenInstaller((root_ / "download/install/t.v_i").string(), 0);
  EXPECT_EQ(w.lastScore, 10000);
  EXPECT_EQ(asker_.Questions().back().text, "100.00%\nPlików dodatku na miejscu: 1/1"_cp);
  EXPECT_EQ(asker_.Questions().back().caption, "Stan zainstalowania:");
  ASSERT_EQ(w.LiViDelete->topLevelItemCount(), 2);
  // The window puts garbage.txt first although it is the second candidate, so item numbers here
  // must not be taken as indexes into del.
  EXPECT_EQ(w.LiViDelete->topLevelItem(0)->text(1).toStdString(), "Zmiana nazwy");
  w.LiViDelete->topLevelItem(0)->setCheckState(0, Qt::Checked);
  // Deletes the ticked item only: garbage.txt goes from the disk and from the list, while old.txt
  // keeps both its file and its item.
  w.Button2Click();
  EXPECT_FALSE(Exists("garbage.txt"));
  EXPECT_TRUE(Exists("old.txt"));
  ASSERT_EQ(w.LiViDelete->topLevelItemCount(), 1);
  Write("VARNOLET.INI", "[x]\r\n");
  w.Session().notes.clear();
  // A listed file that cannot be deleted keeps its item.
  w.LiViDelete->topLevelItem(0)->setText(0, "VARNOLET.INI");
  w.Button3Click();
  EXPECT_EQ(w.LiViDelete->topLevelItemCount(), 1);
  EXPECT_TRUE(Exists("VARNOLET.INI"));
}

TEST_F(Install, FirstCompleteCheckMarksAndReportPaintsFailures) {
  OpenIni();
  Put("a.txt", "aaa");
  Open("[VERIFY]\r\n" + Line("a.txt", "aaa"));
  TFInstall w;
  // The last argument is the report flag. With 1 the grid lists good entries too; the later calls
  // pass 0 and list the failing ones.
  w.OpenInstaller((root_ / "download/install/t.v_i").string(), 1);
  EXPECT_EQ(ProgramIni->ReadString("INSTALLED", "t.v_i", "").size(), 16u);
  EXPECT_EQ(w.StringGrid->rowCount(), 1) << "with the report flag every entry is shown";
  // Same length and same date as the a.txt on disk, so the CRC is its only mismatch, while m.txt
  // is missing altogether. That gives the two failing rows checked below.
  Write("download/install/t.v_i", "[VERIFY]\r\n" + Line("a.txt", "bbb", "p.7z") + "m.txt=+\r\n");
  w.OpenInstaller((root_ / "download/install/t.v_i").string(), 0);
  // The share says what it counts: 0 of the 2 listed files are in place.
  EXPECT_EQ(asker_.Questions().back().text, "0.00%\nPlików dodatku na miejscu: 0/2"_cp);
  ASSERT_EQ(w.StringGrid->rowCount(), 2);
  // Under "%" the share of the given properties that hold: 3 of 4 (the CRC differs).
  EXPECT_EQ(w.StringGrid->item(0, 0)->text().toStdString(), "75");
  // The share column is wide enough for "100".
  EXPECT_GT(w.StringGrid->columnWidth(0), w.StringGrid->fontMetrics().horizontalAdvance("100"));
  EXPECT_EQ(w.StringGrid->item(0, 0)->toolTip().toStdString(), "Stan: BF");
  // Only the cell of the property that failed is painted. The missing m.txt in the second row
  // gives no size, CRC or date, so its cell stays plain.
  EXPECT_EQ(w.StringGrid->item(0, 3)->background().color(), QColor(0xFF, 0x80, 0x80));
  EXPECT_EQ(w.StringGrid->item(0, 2)->background().style(), Qt::NoBrush);
  EXPECT_EQ(w.StringGrid->item(1, 1)->background().style(), Qt::NoBrush);
  EXPECT_TRUE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TaShReport)));
  // Selecting a row also selects, in the list of archives, the one that supplies that row's file.
  w.StringGridSelectCell(0);
  EXPECT_EQ(w.LiBoPaczki->currentItem()->text().toStdString(), "p.7z");
  // A script that lists no file to check says so rather than showing a bare "0.00%".
  Write("download/install/t.v_i", "[VERIFY]\r\n");
  w.OpenInstaller((root_ / "download/install/t.v_i").string(), 0);
  EXPECT_EQ(asker_.Questions().back().text, "0.00%\nSkrypt dodatku nie wymienia plików do sprawdzenia."_cp);
}

// The date of "Nowe od" reads as the program's language writes it, whatever the system's locale.
TEST_F(Install, TheNewSinceDateIsWrittenInPolish) {
  // Keeps the current default so that it can be put back. The C locale is in force only while the
  // window is built, and the text is read after the default is restored, so the Polish form has to
  // come from the window itself.
  const QLocale system;
  QLocale::setDefault(QLocale::c());
  TFInstall w;
  QLocale::setDefault(system);
  const QString shown = w.DateTimePicker1->text();
  EXPECT_EQ(shown, QLocale(QLocale::Polish).toString(QDate::currentDate(), QLocale::ShortFormat));
  // A letter here would be a month name, as locales that spell out the month in their short dates
  // would show.
  for (const QChar c : shown) EXPECT_FALSE(c.isLetter()) << shown.toStdString();
}

// One script drives the modes raw, temp, one and copy together with caches and texture lists, so
// the expectations depend on the files laid out first. Mode miss gets a second script at the end.
TEST_F(Install, ModesSubsetsCachesAndTextures) {
  OpenIni();
  Put("keep.txt", "old keep");
  Put("one.txt", "old one");
  Put("miss.txt", "old miss");
  // Four caches against the masks "lin*" and "abc.sbt". A leading "$" is ignored in matching, so
  // $lin2 and $abc go, but case counts, so Lin3 stays.
  Write("scenery/lin1.sbt", "");
  Write("scenery/$lin2.sbt", "");
  Write("scenery/Lin3.sbt", "");
  Write("scenery/$abc.sbt", "");
  Write("dynamic/pkp/textures.txt", "a=1\r\nb=2\r\n");
  Write("dynamic/textures.ini", "x");
  // Holds r.bmp, which sub.7z holds too, and unlisted.txt, which is in no other archive. The
  // script calls each of the two a subset of the other, so unlisted.txt turning up shows that the
  // circle did not drop both.
  std::string raw = Pack("raw.7z", {{"textures/r.bmp", "R"}, {"extra/unlisted.txt", "U"}});
  std::string tmp = Pack("tmp.7z", {{"in/t.txt", "T"}, {"in/keep.txt", "new keep"}});
  std::string one = Pack("one.7z", {{"deep/one.txt", "new one"}, {"deep/miss.txt", "new miss"}});
  std::string sub = Pack("sub.7z", {{"textures/r.bmp", "R"}});
  Write("download/plain.wav", "PLAIN");
  // Under an archive's own section "*" names the mode and the other lines map target=entry. The
  // line wild.txt=*.txt gives a wildcard where one entry is needed, and "..\out" lies outside
  // "dynamic"; these are the two refusals counted below.
  std::string script = "[VERIFY]\r\n" + Line("textures\\r.bmp", "R", "sub.7z") +
                       Line("extra\\unlisted.txt", "U", "raw.7z") + Line("t.txt", "T", "tmp.7z") +
                       Line("one.txt", "new one", "one.7z") + Line("c\\copy.bin", "PLAIN", "plain.wav") +
                       "[ARCHIVES]\r\n" + Line("raw.7z", raw) + Line("sub.7z", sub) + Line("tmp.7z", tmp) +
                       Line("one.7z", one) + Line("plain.wav", "PLAIN") +
                       "[SUBSET]\r\nsub.7z=raw.7z\r\nraw.7z=sub.7z\r\n[SBT]\r\nlin*=1\r\nabc.sbt=1\r\n"
                       "[raw.7z]\r\n*=raw\r\n[sub.7z]\r\n*=raw\r\n[tmp.7z]\r\n*=temp\r\nt.txt=in\\t."
                       "txt\r\nkeep.txt=in\\keep.txt\r\n"
                       "[one.7z]\r\n*=one\r\none.txt=deep\\one.txt\r\nwild.txt=*.txt\r\n"
                       "[plain.wav]\r\n*=copy\r\nc\\copy.bin=x\r\n"
                       "[textures.txt]\r\ndynamic\\pkp=tex\r\n..\\out=tex\r\n[tex]\r\na=\r\nb=3\r\nc=4\r\n";
  AddonSession& s = Open(script);
  // Nothing presets missingArchives or verified here, so the archives to unpack have to come from
  // a check of the [VERIFY] entries.
  s.Install();
  // The wildcard name and the folder outside "dynamic" are refused, each with a line.
  EXPECT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(Read("textures/r.bmp"), "R");
  EXPECT_TRUE(Exists("extra/unlisted.txt")) << "raw writes every file of the archive";
  EXPECT_EQ(Read("t.txt"), "T");
  EXPECT_EQ(Read("keep.txt"), "old keep") << "temp leaves existing targets";
  // Mode one replaces the old file, in contrast to keep.txt above, which mode temp left alone.
  EXPECT_EQ(Read("one.txt"), "new one");
  EXPECT_FALSE(Exists("wild.txt"));
  // Mode copy does not unpack: the downloaded file itself becomes the target, and the "x" to the
  // right of it names no entry.
  EXPECT_EQ(Read("c/copy.bin"), "PLAIN");
  EXPECT_FALSE(Exists("scenery/lin1.sbt"));
  EXPECT_FALSE(Exists("scenery/$lin2.sbt"));
  EXPECT_TRUE(Exists("scenery/Lin3.sbt"));
  EXPECT_FALSE(Exists("scenery/$abc.sbt"));
  // The [tex] lines merge into the file key by key: an empty value removes a, b changes from 2 to
  // 3, and c is added.
  EXPECT_EQ(Read("dynamic/pkp/textures.txt"), "b=3\r\nc=4\r\n");
  EXPECT_EQ(ProgramIni->ReadString("textures.txt", "dynamic\\pkp\\textures.txt", ""), "1");
  EXPECT_FALSE(Exists("dynamic/textures.ini"));
  EXPECT_FALSE(Exists("out/textures.txt"));
  EXPECT_TRUE(StockRescanPending);
  // The flag is global, so it is cleared here to keep it from leaking into tests that run later.
  StockRescanPending = false;
  struct stat st {};
  ::stat((root_ / "textures/r.bmp").c_str(), &st);
  // 0111 masks the execute bits of owner, group and others; an unpacked file must carry none of
  // them.
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_FALSE(Exists("temp")) << "the work folder is removed, and the \"temp\" made for it";

  // Mode miss keeps an existing target; a second installation has nothing left to do.
  Write("download/install/t.v_i", "[VERIFY]\r\n" + Line("miss.txt", "new miss", "one.7z") + "[ARCHIVES]\r\n" +
                                      Line("one.7z", one) +
                                      "[one.7z]\r\n*=miss\r\nmiss.txt=deep\\miss.txt\r\n");
  // Replaces the session that s refers to, so s must not be used from here on. The script is read
  // back from the file just written, and Open writes the same text again.
  AddonSession& m = Open(Read("download/install/t.v_i"));
  m.Install();
  EXPECT_EQ(Read("miss.txt"), "old miss");
}

TEST_F(Install, HostileArchivesAndPathsLeaveTheRootUnchanged) {
  OpenIni().WriteString("x", "y", "z");
  // Taken before the installation and compared whole afterwards, so a partial change to the
  // program's settings would show as well.
  const std::string ini = Read("VARNOLET.INI");
  // A raw archive that carries the program's own settings file beside a harmless one. The harmless
  // file must still arrive, so the refusal concerns the entry and not the archive.
  std::string bad = Pack("bad.7z", {{"VARNOLET.INI", "evil"}, {"ok.txt", "ok"}});
  // An archive with an entry climbing out of the root, written by hand with 7-Zip's own switch.
  std::string out;
  testing_support::ScratchDir src;
  testing_support::WriteFile(src / "x", "x");
  {
    testing_support::WorkingDir in(src.path());
    testing_support::RunAndCapture(
        {"7z", "a", "-bd", "-spf", (root_ / "download/up.7z").string(), (src / "x").string()}, out);
  }
  std::string up = Read("download/up.7z");
  AddonSession& s = Open("[VERIFY]\r\nok.txt=+,*,*,*,bad.7z\r\n/abs.txt=+\r\n[ARCHIVES]\r\n" +
                         Line("bad.7z", bad) + Line("up.7z", up) +
                         "[bad.7z]\r\n*=raw\r\n[up.7z]\r\n*=raw\r\n"
                         "[DELETE]\r\nVARNOLET.INI=+\r\n");
  // "*" is what a check records when a failing entry names no archive. It is used because up.7z
  // appears in no [VERIFY] entry, so naming bad.7z alone would not bring it in.
  s.missingArchives = {"*"};
  // Makes Install take missingArchives as set above and not run a check that would fill it anew.
  s.verified = true;
  s.Install();
  EXPECT_EQ(Read("VARNOLET.INI"), ini);
  EXPECT_EQ(Read("ok.txt"), "ok");
  EXPECT_FALSE(s.notes.empty());
  // The script's [DELETE] lists this file, yet a direct request is refused too, as is the path
  // climbing out of the root below.
  EXPECT_FALSE(s.DeleteListedFile("VARNOLET.INI"));
  EXPECT_FALSE(s.DeleteListedFile("..\\x"));
}

TEST_F(Install, InstallingUnverifiedChecksFirstAndTheSampleInstallsFromTheWindow) {
  // The fixture has already made download/install in the root, so the sample is merged into an
  // existing tree.
  fs::copy(testing_support::SourceDir() / "sample" / "download", root_ / "download",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  OpenIni();
  TFInstall w;
  w.OpenPending();
  // The row is chosen before the click handler is called, since it is that choice that enables the
  // install button.
  w.LiBoType->setCurrentRow(0);
  w.LiBoTypeClick();
  ASSERT_TRUE(w.BuInstall->isEnabled());
  w.BuInstallClick();
  EXPECT_TRUE(Exists("textures/przyklad/kostka.bmp"));
  EXPECT_EQ(w.lastScore, 10000);
  // Eight characters cover "100.00%" and the line break, which leaves out the count of files that
  // follows.
  EXPECT_EQ(asker_.Questions().back().text.substr(0, 8), "100.00%\n");
  EXPECT_FALSE(ProgramIni->ReadString("INSTALLED", "przyklad.V_I", "").empty());
}

// Folders the root lacks go in whole; one the root has in another case is joined, never doubled.
TEST_F(Install, RawUnpackingMovesNewFoldersWholeAndJoinsFoldersInAnotherCase) {
  OpenIni();
  Write("Textures/old.bmp", "OLD");
  Write("scenery/Tracks/keep.scm", "K");
  testing_support::ScratchDir src;
  // The spellings are deliberate: "textures" and "TRACKS" meet folders the root has in another
  // case, NewPack and Models are new, and Dup holds two names differing only in case, which needs
  // a staging disk that tells cases apart.
  const std::vector<std::pair<std::string, std::string>> files{
      {"textures/new.bmp", "NEW"},
      {"scenery/NewPack/a.scm", "A"},
      {"scenery/NewPack/sub/b.scm", "B"},
      {"scenery/TRACKS/t.scm", "T"},
      {"Models/run.sh", "#!/bin/sh"},
      {"Dup/a.txt", "1"},
      {"Dup/A.txt", "2"},
  };
  for (const auto& [path, bytes] : files) testing_support::WriteFile(src / path, bytes);
  // Execute bits have to be set before packing so that the archive stores them. Pack offers no
  // moment for that, which is why this archive is made by hand.
  fs::permissions(src / "Models/run.sh",
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  std::string out;
  {
    testing_support::WorkingDir in(src.path());
    ASSERT_TRUE(testing_support::RunAndCapture(
        {"7z", "a", "-bd", (root_ / "download/fold.7z").string(), "textures", "scenery", "Models", "Dup"},
        out))
        << out;
  }
  // Raw unpacking needs no script, so a bare session is enough.
  AddonSession s;
  ASSERT_TRUE(s.UnpackAddonArchive("download\\fold.7z"));
  EXPECT_TRUE(s.notes.empty());
  EXPECT_EQ(Read("Textures/new.bmp"), "NEW");
  EXPECT_EQ(Read("Textures/old.bmp"), "OLD");
  EXPECT_FALSE(fs::exists(root_ / "textures")) << "no second folder beside Textures";
  EXPECT_EQ(Read("scenery/NewPack/a.scm"), "A");
  EXPECT_EQ(Read("scenery/NewPack/sub/b.scm"), "B");
  EXPECT_EQ(Read("scenery/Tracks/t.scm"), "T");
  EXPECT_EQ(Read("scenery/Tracks/keep.scm"), "K");
  EXPECT_FALSE(fs::exists(root_ / "scenery/TRACKS"));
  struct stat st {};
  ASSERT_EQ(::stat((root_ / "Models/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0u) << "a folder moved whole still loses execute bits";
  // Two names differing only in case become one file, as they would on the simulator's disk.
  int dup = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ / "Dup")) ++dup;
  EXPECT_EQ(dup, 1);
  EXPECT_FALSE(Exists("temp")) << "the work folder is removed, and the \"temp\" made for it";
  // A "temp" the user had stays, with what it holds.
  Write("temp/mine.txt", "mine");
  // The same archive goes in again over its own files, so targets that already exist are no
  // obstacle in this mode.
  ASSERT_TRUE(s.UnpackAddonArchive("download\\fold.7z"));
  EXPECT_EQ(Read("temp/mine.txt"), "mine");
  int inTemp = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_ / "temp")) ++inTemp;
  // Counts the entries of "temp" to show that only mine.txt is left and the work folder made
  // beside it is gone.
  EXPECT_EQ(inTemp, 1);
}

// Mode "one" touches a user's file only once every new file of the archive is staged and checked:
// a damaged archive, a missing entry, bytes other than the script's or a failed download leave
// every file as it was, and say why.
TEST_F(Install, ModeOneReplacesNothingUnlessEveryNewFileArrivedAndChecksOut) {
  OpenIni();
  struct Case {
    const char* what;
    std::string archive;  // bytes of one.7z; empty: never there, and its download fails
    std::string verifiedA;
  };
  std::string good = Pack("good.7z", {{"deep/a.txt", "new a"}, {"deep/b.txt", "new b"}});
  std::string lacking = Pack("lacking.7z", {{"deep/a.txt", "new a"}});
  // Only a.txt differs from what the script promises. Its sound b.txt must stay out as well, which
  // shows that the archive is taken whole or not at all.
  std::string other = Pack("other.7z", {{"deep/a.txt", "other"}, {"deep/b.txt", "new b"}});
  const Case cases[] = {
      {"damaged archive", good.substr(0, good.size() / 2) + std::string(40, 'x'), "new a"},
      {"entry missing", lacking, "new a"},
      {"bytes not those of the script", other, "new a"},
      {"download failed", "", "new a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("a.txt", "user a");
    Put("b.txt", "user b");
    // Clears the previous case's archive, so that in the last case there is none to find. Removing
    // a file that does not exist is no error.
    fs::remove(root_ / "download/one.7z");
    if (!c.archive.empty()) Write("download/one.7z", c.archive);
    // The archive's size and CRC are taken from the very bytes on disk, damaged or not, so it
    // passes its own check and the fault has to be found while unpacking or comparing the files.
    AddonSession& s = Open("[VERIFY]\r\n" + Line("a.txt", c.verifiedA, "one.7z") + Line("b.txt", "new b", "one.7z") +
                           "[ARCHIVES]\r\n" + Line("one.7z", c.archive.empty() ? std::string("an archive found nowhere") : c.archive) +
                           "[DOWNLOAD]\r\nhttp://files.varnolet.test/one.7z=one.7z\r\n"
                           "[one.7z]\r\n*=one\r\na.txt=deep\\a.txt\r\nb.txt=deep\\b.txt\r\n");
    // Stands in for the network: it fails at once and gives a reason, which has to appear word for
    // word at the end of the first note.
    s.download = [](const std::string&, const std::string&, const FetchKind&, std::string* why) {
      *why = "Brak połączenia z siecią."_cp.data();
      return false;
    };
    s.missingArchives = {"one.7z"};
    s.verified = true;
    s.Install();
    EXPECT_EQ(Read("a.txt"), "user a");
    EXPECT_EQ(Read("b.txt"), "user b");
    // Stops the test here if there is no note, since front() on an empty list is undefined.
    ASSERT_FALSE(s.notes.empty());
    if (c.archive.empty()) {
      EXPECT_EQ(s.notes.front(), "Nie udało się pobrać one.7z z http://files.varnolet.test/one.7z: "
                                 "Brak połączenia z siecią."_cp.data());
    }
  }
  // The sound archive replaces both.
  Write("download/one.7z", good);
  AddonSession& s = Open("[VERIFY]\r\n" + Line("a.txt", "new a", "one.7z") + Line("b.txt", "new b", "one.7z") +
                         "[ARCHIVES]\r\n" + Line("one.7z", good) +
                         "[one.7z]\r\n*=one\r\na.txt=deep\\a.txt\r\nb.txt=deep\\b.txt\r\n");
  s.missingArchives = {"one.7z"};
  s.verified = true;
  s.Install();
  EXPECT_EQ(Read("a.txt"), "new a");
  EXPECT_EQ(Read("b.txt"), "new b");
  EXPECT_TRUE(s.notes.empty()) << (s.notes.empty() ? "" : s.notes.front());
}

// Deletes of [DELETE] and [SBT] never reach through a folder of the root that links elsewhere.
TEST_F(Install, DeletesStayInsideTheRootThroughLinkedFolders) {
  OpenIni();
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "victim.txt", "keep");
  testing_support::WriteFile(outside / "abc.sbt", "keep");
  // Both folders are links to the same outside folder: "linked" is reached by a [DELETE] path,
  // "scenery" by the search for terrain caches.
  fs::create_directory_symlink(outside.path(), root_ / "linked");
  fs::create_directory_symlink(outside.path(), root_ / "scenery");
  AddonSession& s = Open("[VERIFY]\r\n" + Line("x.txt", "x") + "[SBT]\r\nabc.sbt=1\r\n[DELETE]\r\nlinked\\victim.txt=+\r\n");
  // With missingArchives left empty there is nothing to unpack, but the terrain caches of [SBT]
  // are still gone through.
  s.verified = true;
  s.Install();
  EXPECT_TRUE(fs::exists(outside / "abc.sbt"));
  EXPECT_FALSE(s.DeleteListedFile("linked\\victim.txt"));
  EXPECT_TRUE(fs::exists(outside / "victim.txt"));
  EXPECT_FALSE(s.notes.empty());
}

// A raw unpacking brings the archive's empty folders; a file that meets a user's folder of the
// same name stops the whole unpacking with a word, as the checked unpacking does, and the launcher
// shows it.
TEST_F(Install, RawUnpackingKeepsEmptyFoldersAndReportsAFileBlockedByAFolder) {
  OpenIni();
  testing_support::ScratchDir src;
  testing_support::WriteFile(src / "ok.txt", "ok");
  fs::create_directories(src / "empty/inner");
  std::string out;
  {
    testing_support::WorkingDir in(src.path());
    // Passes the folder "empty" itself to 7z so that it is stored although it holds no file; Pack
    // names files only and could not do that.
    ASSERT_TRUE(testing_support::RunAndCapture({"7z", "a", "-bd", (root_ / "download/e.7z").string(), "ok.txt", "empty"}, out))
        << out;
  }
  AddonSession s;
  ASSERT_TRUE(s.UnpackAddonArchive("download\\e.7z"));
  EXPECT_TRUE(fs::is_directory(root_ / "empty/inner"));
  EXPECT_EQ(Read("ok.txt"), "ok");

  // Clears what the first unpacking left, so that the folder "ok.txt" is the only conflict and the
  // absence of "empty" afterwards means that nothing was moved.
  fs::remove(root_ / "ok.txt");
  MakeDir("ok.txt");  // the user's folder where the archive has a file
  fs::remove_all(root_ / "empty");
  const size_t asked = asker_.Questions().size();
  // Unlike the session's method, which leaves its notes to the caller, this function also shows
  // the reason, hence the comparison with the earlier number of questions.
  EXPECT_FALSE(InstallAddonArchive("download\\e.7z"));
  EXPECT_TRUE(fs::is_directory(root_ / "ok.txt"));
  EXPECT_FALSE(fs::exists(root_ / "empty")) << "nothing moves once a conflict is found";
  ASSERT_GT(asker_.Questions().size(), asked);
  EXPECT_NE(asker_.Questions().back().text.find("ok.txt"), std::string::npos);
}

// The notes of an installation are shown when it ends and stay on its report.
TEST_F(Install, InstallationNotesAreShownWhenItEndsAndOnTheReport) {
  OpenIni();
  Put("a.txt", "user a");
  // The archive is sound but lacks deep/a.txt, the one entry the script wants, so mode one gives
  // up and a.txt stays.
  std::string lacking = Pack("one.7z", {{"deep/x.txt", "x"}});
  Write("download/install/t.v_i", "[VERIFY]\r\n" + Line("a.txt", "new a", "one.7z") + "[ARCHIVES]\r\n" +
                                      Line("one.7z", lacking) + "[one.7z]\r\n*=one\r\na.txt=deep\\a.txt\r\n");
  TFInstall w;
  w.OpenInstaller((root_ / "download/install/t.v_i").string(), 0);
  const size_t asked = asker_.Questions().size();
  w.BuInstallClick();
  EXPECT_EQ(Read("a.txt"), "user a");
  const auto& q = asker_.Questions();
  // Two texts follow the click, the notes and then the score of a new check. The order matters to
  // the indexes used below.
  ASSERT_GE(q.size(), asked + 2);
  EXPECT_NE(q[q.size() - 2].text.find("deep\\a.txt"), std::string::npos) << q[q.size() - 2].text;
  EXPECT_EQ(q.back().text.substr(0, 6), "0.00%\n");
  EXPECT_TRUE(w.PageControl->isTabVisible(w.PageControl->indexOf(w.TaShReport)));
  EXPECT_NE(w.MeNotes->toPlainText().toStdString().find("deep\\a.txt"), std::string::npos);
  // Tests isHidden because the window is never shown here: isVisible would be false even for a
  // memo meant to be seen.
  EXPECT_FALSE(w.MeNotes->isHidden());
}

// A script opened at start-up is checked once: its score is not shown twice before anything happens.
TEST_F(Install, AScriptOpenedAtStartUpIsCheckedOnce) {
  OpenIni();
  Put("a.txt", "aaa");
  Write("download/install/t.v_i", "[VERIFY]\r\n" + Line("a.txt", "bbb"));
  TFInstall w;
  // Counted after the window is built, so the loop below sees only what opening and VerifyOnce
  // ask.
  const size_t asked = asker_.Questions().size();
  w.OpenInstaller((root_ / "download/install/t.v_i").string(), 0);
  // OpenInstaller has already checked the script and shown a score, so this call must find the
  // work done and stay silent.
  w.VerifyOnce();
  int scores = 0;
  for (size_t i = asked; i < asker_.Questions().size(); ++i)
    scores += asker_.Questions()[i].caption == "Stan zainstalowania:";
  EXPECT_EQ(scores, 1);
}

// An add-on whose entries differ only in case is refused with the names the archive gives them,
// which are the names they would take in the simulator's folder: never the installation's own
// work folder. Nothing reaches the root, and the work folder goes.
TEST_F(Install, ACaseClashNamesTheArchivesEntriesNotTheWorkFolder) {
  OpenIni();
  // readme.txt clashes with nothing; its absence from the root afterwards shows that the whole
  // archive is refused and not just the two folders.
  Pack("clash.7z", {{"Scenery/a.scn", "a"}, {"scenery/b.scn", "b"}, {"readme.txt", "r"}});
  const size_t asked = asker_.Questions().size();
  EXPECT_FALSE(InstallAddonArchive("download\\clash.7z"));
  // Exactly one text, so the refusal is not repeated by the unpacking and its caller.
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  const std::string said = asker_.Questions().back().text;
  EXPECT_EQ(said,
            "Archiwum download\\clash.7z zawiera dwa wpisy o nazwach różniących się tylko wielkością "
            "liter: Scenery i scenery"_cp)
      << said;
  EXPECT_EQ(said.find("varnolet-"), std::string::npos) << said;
  EXPECT_EQ(said.find("temp"), std::string::npos) << said;
  EXPECT_FALSE(Exists("Scenery"));
  EXPECT_FALSE(Exists("scenery"));
  EXPECT_FALSE(Exists("readme.txt"));
  EXPECT_FALSE(Exists("temp"));
}

// An archive's file whose place in the root is a link leading out of it: refused, the file out
// there untouched, and the refusal names the file as every text does (with '\', from the root).
TEST_F(Install, AFileOnALinkOutIsRefusedAndNamedWithBackslashes) {
  OpenIni();
  testing_support::ScratchDir outside, src;
  testing_support::WriteFile(outside / "out.txt", "outside");
  fs::create_directories(root_ / "scenery/pack");
  // The folders on the way are real ones in the root and only the last name is a link, so checking
  // the parent folder alone would not notice that the path leads out.
  fs::create_symlink(outside / "out.txt", root_ / "scenery/pack/out.txt");
  testing_support::WriteFile(src / "scenery/pack/out.txt", "from the archive");
  std::string out;
  {
    testing_support::WorkingDir in(src.path());
    ASSERT_TRUE(testing_support::RunAndCapture({"7z", "a", "-bd", (root_ / "download/out.7z").string(), "scenery"}, out))
        << out;
  }
  AddonSession s;
  // The result is not looked at: the test rests on the outside file and on the wording of the
  // notes.
  s.UnpackAddonArchive("download\\out.7z");
  EXPECT_EQ(testing_support::ReadFile(outside / "out.txt"), "outside");
  std::string notes;
  for (const std::string& note : s.notes) notes += note + "\n";
  EXPECT_NE(notes.find("scenery\\pack\\out.txt"), std::string::npos) << notes;
  // The path must not appear with forward slashes in any note, not even beside the form with
  // backslashes.
  EXPECT_EQ(notes.find("scenery/pack"), std::string::npos) << notes;
}
