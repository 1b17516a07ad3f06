// The installer's package index, archive catalogue and downloads of missing archives against a
// local server, and the installer window offscreen.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <cstdio>

#include "addons/ClientTest.h"
#include "addons/Finstall.h"
#include "addons/Installer.h"
#include "common/Crc.h"
#include "common/Dbf.h"
#include "common/Files.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"

using testing_support::HttpReply;

namespace {

// Pads to eight upper-case digits, so 0x1A2B becomes "0001A2B" with one more zero in front,
// "00001A2B". The catalogue's CRC column is compared with this exact text, so neither padding nor
// case may change.
std::string HexWord(uint32_t v) {
  char b[12];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}
// Starts from all ones and returns the running value as it stands, with no closing inversion. Find
// is asked for this value, so it must match what the catalogue computes for a file with the same
// bytes.
uint32_t CrcOf(const std::string& bytes) {
  return Crc32Update(bytes.data(), static_cast<int64_t>(bytes.size()), 0xFFFFFFFF);
}
// Builds one [ARCHIVES] line as name=length,CRC,date; for "a.7z" holding "AAAA" the value starts
// with 4, then the eight CRC digits. The fixed date comes back later: the window test expects
// "Data: 2015-04-26", and a downloaded file must carry the date of its archive line.
std::string ArchiveLine(const std::string& name, const std::string& bytes) {
  return name + "=" + std::to_string(bytes.size()) + "," + HexWord(CrcOf(bytes)) + ",2015-04-26 12:30:00";
}

// Every test starts with the install folder in place and a fresh asker, so the questions counted
// and the answers queued belong to that test alone. A test that needs an answer pushes it before
// the click that asks.
class Installer : public ClientTest {
 protected:
  Installer() {
    MakeDir("download/install");
    asker_ = plat::ScriptedAsker();
  }
  // Each call replaces the session held by the fixture, so a reference from an earlier call
  // dangles afterwards. Finish all checks on one session before asking for the next.
  AddonSession& NewSession() {
    session_ = std::make_unique<AddonSession>();
    session_->scriptPath = "download\\install\\p.V_I";
    session_->serverPath = "/install/p.v_i";
    return *session_;
  }
  std::unique_ptr<AddonSession> session_;
};

}  // namespace

TEST(PackIndex, TypesVersionsAndPackages) {
  // EN57.v2 folds into the type en57, since types are compared without case, while Versions
  // matches the case and returns only en57.v1. The dot in a.b and .x stands too near the start to
  // cut a type there, so both stay whole.
  std::vector<std::string> cat = {"en57.v1=a", "EN57.v2=b", "a.b=c", "solo=d", ".x=e"};
  EXPECT_EQ(packindex::Types(cat), (std::vector<std::string>{"en57", "a.b", "solo", ".x"}));
  EXPECT_EQ(packindex::Versions(cat, "en57"), (std::vector<std::string>{"en57.v1"}));
  EXPECT_TRUE(packindex::Versions(cat, "a.b").empty()) << "the version match cuts a.b to a";
  EXPECT_EQ(packindex::Versions(cat, "solo"), (std::vector<std::string>{"solo"}));
  // A value starting with * points to another script: pkg leads to "other", and its description is
  // read from the key "*other". Keys that start with * serve only as such targets and are left out
  // of the package list.
  std::vector<std::string> ver = {"pkg=*other", "*other=Opis innego", "plain=Zwykły"};
  EXPECT_EQ(packindex::Packages(ver), (std::vector<std::string>{"pkg", "plain"}));
  packindex::Package p = packindex::Resolve(ver, "pkg");
  EXPECT_EQ(p.script, "other");
  EXPECT_EQ(p.description, "Opis innego");
  EXPECT_EQ(packindex::Resolve(ver, "plain").script, "plain");
}

TEST_F(Installer, CatalogueFindsArchivesByLengthAndCrcComputingEachOnce) {
  Write("download/a.7z", "AAAA");
  Write("download/b.7z", "BBBB");
  Write("download/c.txt", "CCCC");
  // Holds the same bytes as a.7z under a name with a leading dot. The count of 2 shows that such
  // files stay out, along with c.txt.
  Write("download/.hidden.7z", "AAAA");
  Write("mine/renamed.ZIP", "ZZZZZ");
  OpenIni();
  auto catalogue = std::make_unique<ArchiveCatalogue>();
  ArchiveCatalogue& cat = *catalogue;
  cat.Prepare();
  EXPECT_TRUE(Exists("download/install/PACKS.DBF"));
  cat.Rebuild(PackageFolderNames());
  EXPECT_EQ(cat.Count(), 2u) << "[DIRS] without keys catalogues download only";
  // Both archives are four bytes long, so length alone can't decide and both CRCs are computed
  // here. The later search for "AAAA" is answered from those stored values, which is why the
  // counter stays at 2.
  EXPECT_EQ(cat.Find(4, CrcOf("BBBB")), "download\\b.7z");
  EXPECT_EQ(cat.CrcComputed(), 2);
  EXPECT_EQ(cat.Find(4, CrcOf("AAAA")), "download\\a.7z");
  EXPECT_EQ(cat.CrcComputed(), 2) << "each CRC is computed once per rebuild";
  EXPECT_EQ(cat.Find(4, 0x12345678), "");

  // One key in [DIRS] replaces the default folder instead of adding to it: after this rebuild the
  // table holds one record, from mine, and the two from download are gone.
  ProgramIni->WriteString("DIRS", "mine", "1");
  cat.Rebuild(PackageFolderNames());
  EXPECT_EQ(cat.Find(5, CrcOf("ZZZZZ")), "mine\\renamed.ZIP") << "found under another name";
  // The table holds the records with their computed CRCs.
  DBFile db;
  // The catalogue is destroyed before the table is opened, so the checks below read what it left
  // on disk and not a file it still holds open.
  catalogue.reset();
  ASSERT_TRUE(db.Open("download\\install\\PACKS.DBF", dbReadShared));
  ASSERT_EQ(db.RecordCount(), 1);
  db.Go(1);
  EXPECT_EQ(db.GetString("PATH"), "mine\\renamed.ZIP");
  EXPECT_EQ(db.GetString("CRC"), HexWord(CrcOf("ZZZZZ")));
  EXPECT_EQ(db.GetInteger("LEN"), 5);
}

// A name's extension is tested in place with ASCII letters folded, an ASCII name taken as it
// stands: each name, in ASCII or not, is catalogued exactly when its extension folded through
// code page 1250 is one of the five, and is found under its name in that code page.
TEST_F(Installer, CatalogueTakesEachNameAsItsFoldedExtensionSays) {
  // The near misses matter as much as the hits: a longer extension (h.7zz), a closing dot or
  // space, no dot at all (n 7z), an archive extension that isn't the last one (l.exe.bak), and
  // Polish letters that resemble ASCII ones but must not fold into them (y.żip).
  const std::vector<std::string> onDisk = {"a.7z",  "b.7Z",      "c.Zip",     "d.EXE",   "e.rar",   "f.wav",
                                           "g.wAv", "h.7zz",     "i.zip.",    "j",       "k.ex",    "l.exe.bak",
                                           "m..7z", "n 7z",      "o.7z ",     "zażółć.7z", "źle.ZIP", "x.ząp",
                                           "Ż.EXĘ", "y.żip",     "q.rar.7z", "r.RaR"};
  // A plain restatement of the rule to compare against. It cuts at the last dot, so q.rar.7z is
  // judged by ".7Z" and passes, while i.zip. leaves only "." and fails.
  auto plain = [](const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = plat::UpperCase1250(name.substr(dot));
    return ext.size() <= 4 && (ext == ".EXE" || ext == ".RAR" || ext == ".ZIP" || ext == ".7Z" || ext == ".WAV");
  };
  size_t catalogued = 0;
  for (size_t i = 0; i < onDisk.size(); ++i) {
    // The file is created under its UTF-8 name, but the catalogue is asked and answers in code
    // page 1250, so the expected path is built from the converted name.
    const std::string name = plat::Cp1250FromUtf8(onDisk[i]);
    EXPECT_EQ(ArchiveCatalogue::CataloguedName(name), plain(name)) << onDisk[i];
    catalogued += plain(name);
    // File i gets i + 1 bytes, so no two files share a length and Find can't return a neighbour by
    // mistake.
    Write("download/" + onDisk[i], std::string(i + 1, 'x'));
  }
  // Guards against a list or rule that lets almost nothing through, where the comparisons would
  // pass without proving much. With the present names, 12 of the 22 qualify.
  ASSERT_GT(catalogued, 10u);
  OpenIni();
  ArchiveCatalogue cat;
  cat.Rebuild({"download"});
  EXPECT_EQ(cat.Count(), catalogued);
  for (size_t i = 0; i < onDisk.size(); ++i) {
    const std::string name = plat::Cp1250FromUtf8(onDisk[i]);
    EXPECT_EQ(cat.Find(int64_t(i + 1), CrcOf(std::string(i + 1, 'x'))), plain(name) ? "download\\" + name : "")
        << onDisk[i];
  }
}

TEST_F(Installer, DamagedOrReadOnlyCatalogueStillFinds) {
  Write("download/a.7z", "AAAA");
  Write("download/install/PACKS.DBF", "garbage");
  {
    // The inner scope closes this catalogue before the table's permissions change, so the next one
    // meets the read-only file from the start.
    ArchiveCatalogue cat;
    cat.Rebuild({"download"});
    EXPECT_EQ(cat.Find(4, CrcOf("AAAA")), "download\\a.7z");
    EXPECT_TRUE(cat.IsOpen()) << "a damaged table is made anew";
  }
  std::filesystem::permissions(root_ / "download/install/PACKS.DBF", std::filesystem::perms::owner_read);
  ArchiveCatalogue ro;
  ro.Rebuild({"download"});
  // Only the search is required to work here; whether the table could be opened is left unchecked,
  // because finding archives must not depend on it.
  EXPECT_EQ(ro.Find(4, CrcOf("AAAA")), "download\\a.7z");
}

TEST_F(Installer, DownloadsMissingArchivesKeepingOnlyCheckedFiles) {
  // Real archives: a download of an archive is tested whole before it is kept.
  auto archiveOf = [](const std::string& text) {
    // The scratch folder lives until the lambda returns. The archive's bytes are read into the
    // return value before the folder goes, and only after 7-Zip has finished writing.
    testing_support::ScratchDir dir;
    testing_support::WriteFile(dir / "x.txt", text);
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    p.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "x.7z", "x.txt"});
    p.waitForFinished();
    return testing_support::ReadFile(dir / "x.7z");
  };
  const std::string good = archiveOf("good archive bytes"), other = archiveOf("other bytes!!");
  server_.Route("/bad/a.7z", HttpReply::Text("wrong bytes"));
  server_.Route("/good/a.7z", HttpReply::Text(good));
  server_.Route("/b.7z", HttpReply::Text(other));
  // Four lines offer a.7z: one gives "not found", one the wrong bytes, and two lead to the good
  // copy. The key B.7z differs in case from the archive b.7z, and ../c.7z would land outside the
  // download folder.
  Write("download/install/p.V_I",
        "[INFO]\r\nreloadscn=\r\n[ARCHIVES]\r\n" + ArchiveLine("a.7z", good) + "\r\n" +
            ArchiveLine("b.7z", other) + "\r\n" + ArchiveLine("../c.7z", other) +
            "\r\n[DOWNLOAD]\r\n/missing.7z=a.7z\r\n/bad/a.7z=a.7z\r\n" + Url("other.test", "/good/a.7z") +
            "=a.7z\r\n/good/a.7z=a.7z\r\n/b.7z=B.7z\r\n");
  OpenIni();
  // This flag is global, so it is cleared before the pass to show that the pass itself raised it,
  // and cleared again afterwards so that it doesn't leak into later tests.
  SceneryListStale = false;
  AddonSession& s = NewSession();
  EXPECT_FALSE(s.DownloadMissing()) << "downloaded archives still count as missing in this pass";
  EXPECT_TRUE(SceneryListStale) << "an empty reloadscn raises the reload";
  SceneryListStale = false;
  EXPECT_EQ(Read("download/a.7z"), good);
  EXPECT_EQ(s.archives[0].info.extra, "download\\a.7z");
  EXPECT_FALSE(Exists("download/a.7z.part"));
  EXPECT_FALSE(Exists("download/b.7z")) << "[DOWNLOAD] values name archives with their case";
  EXPECT_FALSE(Exists("c.7z"));
  // File times are counted in days here, so 2.0 / 86400 allows two seconds of rounding. The kept
  // file takes the date from its archive line, not the time of the download.
  EXPECT_NEAR(GetFileDateTime(root_ / "download/a.7z"), s.archives[0].info.date, 2.0 / 86400);
  std::vector<std::string> paths;
  for (const auto& r : server_.Requests()) paths.push_back(r.path);
  // Addresses are tried in the script's order until one yields a file that passes the checks.
  // /good/a.7z therefore appears once although two lines lead to it, and /b.7z is never requested.
  EXPECT_EQ(paths, (std::vector<std::string>{"/missing.7z", "/bad/a.7z", "/good/a.7z"}));
  EXPECT_FALSE(s.notes.empty());

  // A second pass finds it in "download"; with only b.7z missing, a.7z is not looked at.
  AddonSession& again = NewSession();
  // A filled missingArchives limits the pass to the archives it names, without regard to case.
  // b.7z is still absent, but it isn't on the list, so the pass returns true.
  again.missingArchives = {"A.7Z"};
  EXPECT_TRUE(again.DownloadMissing());
  EXPECT_EQ(again.archives[0].info.extra, "download\\a.7z");
  AddonSession& only = NewSession();
  // None of the script's archives bears this name, so a.7z is skipped even though it is on disk,
  // and its path stays empty.
  only.missingArchives = {"x.7z"};
  EXPECT_TRUE(only.DownloadMissing());
  EXPECT_TRUE(only.archives[0].info.extra.empty());
}

TEST_F(Installer, WindowBrowsesTheIndexAndOpensAPackage) {
  const std::string archive = "0123456789";
  // The three versions make two types, en57 and solo. en57.std has one package that points to the
  // script "other"; en57.new has two, one of them pointing out of the folder.
  Write("download/install/install.ini",
        "[DYNAMIC]\r\nen57.std=Standard\r\nen57.new=Nowe\r\nsolo=Jeden\r\n[en57.std]\r\npkg=*other\r\n*other="
        "Opis "
        "innej\r\n[solo]\r\none=Jedyna\r\n[en57.new]\r\nbad=*../x\r\nok=Dobra\r\n");
  Write("download/install/other.V_I",
        "[INFO]\r\npl=krótki\r\nrequires=9.0\r\n[PL]\r\nLinia opisu\r\n[PREVIEW]\r\n"
        "a.jpg=Pierwszy\r\nb.JPG=Drugi\r\nc.jpg=Trzeci\r\nx.png=nie\r\n[ARCHIVES]\r\n" +
            ArchiveLine("p.7z", archive) + "\r\n");
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::blue);
  for (const char* name : {"a_.jpg", "b_.jpg", "c_.jpg", "a.jpg"})
    img.save(QString::fromStdString((root_ / "download/install" / name).string()), "JPG");
  // Overwrites the real thumbnail just saved. The file is still there, so nothing is fetched for
  // it, but it can't be decoded as a picture.
  Write("download/install/b_.jpg", "not a picture");
  OpenIni();
  TFInstall w;
  w.OpenPending();
  EXPECT_EQ(w.windowTitle(), plat::QStringFromCp1250("Instalator dodatków"_cp));
  EXPECT_EQ(w.TaCoCat->currentIndex(), 1);
  EXPECT_EQ(server_.RequestCount(), 0u) << "the index exists and is young";
  ASSERT_EQ(w.LiBoType->count(), 2);
  // The click handlers are called directly and work on the current row, so the row must be set
  // before each call.
  w.LiBoType->setCurrentRow(1);
  w.LiBoTypeClick();
  EXPECT_EQ(w.LiBoPacks->count(), 1) << "one version and one package are chosen at once";
  EXPECT_EQ(w.ScriptPath(), "download\\install\\one.V_I");
  EXPECT_TRUE(w.BuInstFile->isEnabled());

  w.LiBoType->setCurrentRow(0);
  w.LiBoTypeClick();
  ASSERT_EQ(w.LiBoVer->count(), 2);
  w.LiBoVer->setCurrentRow(0);
  // This version has a single package, so it is chosen along with the version and its script is
  // read at once. The path comes from "*other", not from the key pkg.
  w.LiBoVerClick();
  EXPECT_EQ(w.ScriptPath(), "download\\install\\other.V_I");
  // The text is the [PL] section followed by a line made from requires=9.0; the requirement is
  // shown even when the program meets it.
  EXPECT_EQ(w.MeDescr->toPlainText().toStdString(), "Linia opisu\nWymagana wersja instalatora: 9.0");
  EXPECT_TRUE(w.BuVerify->isEnabled()) << "9.0 is older than the program";
  // Two previews are shown; b's thumbnail is no picture, so it takes no place and c comes next.
  EXPECT_EQ(w.PreviewNames(), (std::vector<std::string>{"a.jpg", "c.jpg"}));
  EXPECT_FALSE(w.Image1->isHidden());
  EXPECT_FALSE(w.Image2->isHidden());
  EXPECT_EQ(w.LaSize->text().toStdString(), "Rozmiar: 10 B") << "a small archive shows its bytes";
  EXPECT_EQ(w.LaDate->text().toStdString(), "Data: 2015-04-26");
  // Pictures are numbered from 1, so this opens the first preview. The full a.jpg was saved above,
  // which keeps the server out of it.
  w.ImageClick(1);
  EXPECT_EQ(w.lastFullPreview, "download\\install\\a.jpg");

  w.LiBoVer->setCurrentRow(1);
  w.LiBoVerClick();
  // With two packages none is chosen for the user, so a row has to be picked before a script path
  // can be expected.
  ASSERT_EQ(w.LiBoPacks->count(), 2);
  w.LiBoPacks->setCurrentRow(0);
  w.LiBoPacksClick();
  EXPECT_TRUE(w.ScriptPath().empty()) << "a script name from the index that leaves the folder is refused";
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(Installer, WindowFetchesScriptsAndRefusesNewerOnes) {
  // No index is on disk in this test, so OpenPending has to fetch it from here before the type
  // list can fill.
  server_.Route("/installini.php", HttpReply::Text("[DYNAMIC]\r\ntyp.v=x\r\n[typ.v]\r\nnew=Nowa\r\n"));
  server_.Route("/install/new.v_i", HttpReply::Text("[INFO]\r\npl=Nowa\r\nrequires=99.1\r\n"));
  OpenIni();
  TFInstall w;
  w.OpenPending();
  ASSERT_EQ(w.LiBoType->count(), 1);
  w.LiBoType->setCurrentRow(0);
  w.LiBoTypeClick();
  EXPECT_TRUE(w.BuInstFile->isEnabled());
  // The answer must be queued before the press, because the question about the newer version comes
  // up while the click is still being handled.
  asker_.Push(plat::AskAnswer::Cancel);
  w.BuInstFileClick();
  // The script is saved even though its requirement isn't met: 99.1 can only be read once the file
  // has arrived. The refusal shows in the question and in the disabled button.
  EXPECT_TRUE(Exists("download/install/new.V_I"));
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(asker_.Questions()[0].caption, "Wymagana wersja instalatora: 99.1");
  EXPECT_FALSE(w.BuVerify->isEnabled());
  // The index is young: a second press fetches nothing.
  size_t before = server_.RequestCount();
  w.BuTypesGetClick();
  EXPECT_EQ(server_.RequestCount(), before);
}

// Every download of the window that fails says what, from where and why: the index, a script, a
// preview's thumbnail and picture, an archive. Each here meets the server's "not found".
TEST_F(Installer, WindowSaysWhatDidNotArriveAndWhy) {
  OpenIni();
  // The text of the first question from `from` on that holds `what`; empty when none does.
  auto said = [&](size_t from, const std::string& what) {
    for (size_t i = from; i < asker_.Questions().size(); ++i)
      if (asker_.Questions()[i].text.find(what) != std::string::npos) return asker_.Questions()[i].text;
    return std::string();
  };
  const std::string failed = "Nie udało się pobrać "_cp.data(), notFound = "HTTP 404";
  {
    // Neither an index file nor a route for it exists yet, so opening the window makes the request
    // that fails. The scope ends this window before the index is written by hand below.
    TFInstall w;
    w.OpenPending();
    const std::string text = said(0, failed + "download\\install\\install.ini z /installini.php: ");
    EXPECT_NE(text.find(notFound), std::string::npos) << text;
    EXPECT_TRUE(w.BuTypesGet->isEnabled()) << "the index may be asked for again";
    EXPECT_TRUE(w.BuTypesGet->toolTip().isEmpty());
  }
  Write("download/install/install.ini", "[DYNAMIC]\r\ntyp.v=x\r\n[typ.v]\r\nnew=Nowa\r\n");
  {
    // An index fetched a moment ago is not asked for again: the button is grey and says why.
    TFInstall w;
    w.OpenPending();
    w.BuTypesGetClick();
    EXPECT_FALSE(w.BuTypesGet->isEnabled());
    EXPECT_FALSE(w.BuTypesGet->toolTip().isEmpty());
  }
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::blue);
  // Only the first thumbnail is supplied, so once the script arrives, b_.jpg is the one that has
  // to be fetched and fails.
  img.save(QString::fromStdString((root_ / "download/install/a_.jpg").string()), "JPG");
  TFInstall w;
  w.OpenPending();
  ASSERT_EQ(w.LiBoType->count(), 1);
  w.LiBoType->setCurrentRow(0);
  w.LiBoTypeClick();
  ASSERT_TRUE(w.BuInstFile->isEnabled());
  size_t asked = asker_.Questions().size();
  w.BuInstFileClick();
  std::string text = said(asked, failed + "download\\install\\new.V_I z /install/new.v_i: ");
  EXPECT_NE(text.find(notFound), std::string::npos) << text;
  EXPECT_TRUE(w.BuInstFile->isEnabled()) << "the script may be asked for again";

  // The route is added after the first failure, so the second press of the same button gets the
  // script and goes on to its previews.
  server_.Route("/install/new.v_i",
                HttpReply::Text("[INFO]\r\npl=Nowa\r\n[PREVIEW]\r\na.jpg=Pierwszy\r\nb.jpg=Drugi\r\n[ARCHIVES]\r\n" +
                                ArchiveLine("one.7z", "archive bytes") + "\r\n[DOWNLOAD]\r\n/one.7z=one.7z\r\n"));
  asked = asker_.Questions().size();
  w.BuInstFileClick();
  EXPECT_EQ(w.PreviewNames(), std::vector<std::string>{"a.jpg"});
  text = said(asked, failed + "download\\install\\b_.jpg z /install/b_.jpg: ");
  EXPECT_NE(text.find(notFound), std::string::npos) << text;

  asked = asker_.Questions().size();
  // The thumbnail a_.jpg is on disk but the full a.jpg is neither there nor on the server. After
  // the failed fetch, lastFullPreview has to stay empty.
  w.ImageClick(1);
  EXPECT_TRUE(w.lastFullPreview.empty());
  text = said(asked, failed + "download\\install\\a.jpg z /install/a.jpg: ");
  EXPECT_NE(text.find(notFound), std::string::npos) << text;

  asked = asker_.Questions().size();
  w.BuDownloadClick();
  text = said(asked, failed + "one.7z z /one.7z: ");
  EXPECT_NE(text.find(notFound), std::string::npos) << text;
}

TEST_F(Installer, CommandLineScriptThatCannotBeOpenedIsReported) {
  OpenIni();
  Write("download/install/install.ini", "");
  StandaloneStart = 1;
  PendingInstallerScript = (root_ / "nope.v_i").string();
  TFInstall w;
  w.OpenPending();
  // Reset before the checks, since a failing ASSERT leaves the test at once and would leave the
  // global set for the tests that follow.
  StandaloneStart = 0;
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("nope.v_i"), std::string::npos);
  EXPECT_FALSE(w.isVisible());
}

TEST_F(Installer, SamplePackageIsBrowsedOfflineAndItsArchiveFound) {
  // The fixture has already made download/install, so the copy has to merge into existing folders
  // and replace files that are there.
  std::filesystem::copy(
      testing_support::SourceDir() / "sample" / "download", root_ / "download",
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  OpenIni();
  TFInstall w;
  w.OpenPending();
  ASSERT_EQ(w.LiBoType->count(), 1);
  w.LiBoType->setCurrentRow(0);
  w.LiBoTypeClick();
  EXPECT_EQ(w.ScriptPath(), "download\\install\\przyklad.V_I");
  EXPECT_NE(w.MeDescr->toPlainText().indexOf("textures\\przyklad\\kostka.bmp"), -1);
  EXPECT_EQ(w.PreviewNames(), (std::vector<std::string>{"przyklad1.jpg", "przyklad2.jpg"}));
  EXPECT_TRUE(w.BuDownload->isEnabled());
  w.BuDownloadClick();
  // The press finds the archive by its length and CRC in the download folder, records its path and
  // leaves nothing to fetch, so the button goes grey without a request.
  EXPECT_FALSE(w.BuDownload->isEnabled()) << "the archive lies in download";
  EXPECT_EQ(w.Session().archives[0].info.extra, "download\\przyklad.7z");
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(Installer, ScriptTypeIsRegisteredForTheUsersDesktop) {
  testing_support::ScratchDir data;
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned. Afterwards
  // old serves only to tell whether the variable was set, so that an unset one is removed and not
  // left empty.
  std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  std::string error;
  // The path has a space and quotes on purpose. In the Exec line the whole path must be quoted and
  // each inner quote preceded by a backslash, with %f outside the quotes.
  EXPECT_TRUE(RegisterScriptType("/opt/var nolet/\"x\"", error)) << error;
  if (old)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  std::string desktop = testing_support::ReadFile(data / "applications/varnolet-addon.desktop");
  EXPECT_NE(desktop.find("Exec=\"/opt/var nolet/\\\"x\\\"\" %f"), std::string::npos) << desktop;
  EXPECT_NE(testing_support::ReadFile(data / "mime/packages/varnolet-addon.xml").find("*.v_i"),
            std::string::npos);
}

// "Pobierz paczkę" always ends with its result: what came, or that every archive is there; the
// index is replaced only by an index, and a refused one leaves the list and the button as they
// were, with the cause told.
TEST_F(Installer, TheWindowTellsWhatItsDownloadsCameTo) {
  const std::string index = "[DYNAMIC]\r\npak.v=Paczka\r\n[pak.v]\r\npak=Paczka\r\n";
  Write("download/install/install.ini", index);
  Write("download/a.7z", "AAAA");
  Write("download/install/pak.V_I", "[INFO]\r\npl=Paczka\r\n[ARCHIVES]\r\n" + ArchiveLine("a.7z", "AAAA") +
                                        "\r\n[DOWNLOAD]\r\n/pliki/a.7z=a.7z\r\n");
  OpenIni();
  TFInstall w;
  w.OpenPending();
  ASSERT_EQ(w.LiBoType->count(), 1);
  w.LiBoType->setCurrentRow(0);
  w.LiBoTypeClick();
  ASSERT_EQ(w.ScriptPath(), "download\\install\\pak.V_I");
  ASSERT_TRUE(w.BuDownload->isEnabled());
  // Opening the window and choosing the package may have asked something already, so only the
  // growth by exactly one question is checked.
  const size_t asked = asker_.Questions().size();
  w.BuDownloadClick();
  ASSERT_EQ(asker_.Questions().size(), asked + 1) << "the press says what it found";
  EXPECT_EQ(asker_.Questions().back().text,
            std::string("Wszystkie archiwa paczki są już na dysku:\na.7z (download\\a.7z)"_cp));
  EXPECT_FALSE(w.BuDownload->isEnabled());
  EXPECT_EQ(server_.RequestCount(), 0u);

  // A notice of the server's in place of the index: the index and its list stay, the button
  // stays for another try, and the cause is told.
  server_.Route("/installini.php", HttpReply::Text("Przerwa techniczna do 12:00.\r\n"));
  // Sets the index an hour back so that it no longer counts as young; otherwise the press would
  // fetch nothing and the refused reply would never be met.
  fs::last_write_time(root_ / "download/install/install.ini", fs::file_time_type::clock::now() - std::chrono::hours(1));
  w.BuTypesGetClick();
  EXPECT_EQ(Read("download/install/install.ini"), index);
  EXPECT_EQ(w.LiBoType->count(), 1);
  EXPECT_TRUE(w.BuTypesGet->isEnabled());
  EXPECT_NE(asker_.Questions().back().text.find("nie jest plikiem INI"), std::string::npos)
      << asker_.Questions().back().text;
}
