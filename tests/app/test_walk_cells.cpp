// A user's walk through the cell tools on the sample "przyklad.scn", opened from the launcher,
// offscreen: "Przydziały komórek" loads the sample's cell map and draws its cells, "Dodaj kody
// komórek do nazw (z małej)" counts what it added, "Wczytaj zasięgi nazewnictwa" draws the ranges
// round the stations and "Popraw nazwy wg zasięgu nazewnictwa" prefixes names; damaged cell maps
// load nothing; "Pobierz plik z przypisaniem komórek" fetches the package from a local server.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ViewerWalkTest.h"
#include "addons/Fclient.h"
#include "addons/Webtransfer.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Syminclude.h"
#include "scenery/Trackjoin.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "support/HttpTestServer.h"
#include "viewer/Celltools.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;

namespace {

class CellsWalk : public ViewerWalkTest {
 protected:
  void SetUp() override {
    ViewerWalkTest::SetUp();
    MakeDir("gisdata");
    for (const char* name : {"PUWG1992.DEF", "PUWG1992.CSV"})
      fs::copy_file(testing_support::SourceDir() / "sample" / "gisdata" / name, root_ / "gisdata" / name);
  }
  // The viewer over przyklad.scn, its stations in view.
  TFTeren& OpenPrzyklad() {
    new TFMain();
    FMain->show();
    Choose("przyklad");
    FMain->Button3Click();
    TFTeren& w = *FTeren;
    w.LiBoZoom->setCurrentRow(2);
    w.LiBoZoomClick();
    const auto [u, v] = w.View.R(350, 0);
    w.View.ViewCentreX = u;
    w.View.ViewCentreY = v;
    w.DrawView(true);
    return w;
  }
  // The names of the signal-like includes (shunting signal included), sorted.
  static std::vector<std::string> SignalNames() {
    std::vector<std::string> names;
    const SymList* list = CurrentScenery->List(symtype::Include);
    for (int i = 0; i < list->Count(); ++i) {
      const SymInclude* inc = viewer::EntryAt<SymInclude>(*list, i);
      if (inc->kind == symkind::Signal || inc->kind == symkind::Shunting) names.push_back(inc->GetParameter(1));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Caption(const TFTeren& w) { return plat::Cp1250FromQString(w.windowTitle()); }
  // How many pixels of two pictures differ.
  static int Differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height() && y < b.height(); ++y)
      for (int x = 0; x < a.width() && x < b.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  }
};

}  // namespace

TEST_F(CellsWalk, CellsCodesRangesAndPrefixesOnTheSample) {
  TFTeren& w = OpenPrzyklad();
  ASSERT_NE(store::CurrentCellFile, nullptr);
  EXPECT_FALSE(store::CurrentCellFile->Loaded());
  // Without a map "Dodaj kody komórek" does nothing and says nothing.
  const std::string before = Caption(w);
  w.KodKomorki1->trigger();
  EXPECT_EQ(Caption(w), before);
  EXPECT_NE(Named("t1"), nullptr);

  // "Przydziały komórek": the map is loaded and its two cells drawn over the line.
  const QImage plain = w.MapImage().copy();
  w.ChBoCells->click();
  ASSERT_TRUE(w.ChBoCells->isChecked());
  ASSERT_TRUE(store::CurrentCellFile->Loaded());
  EXPECT_GT(Differing(plain, w.MapImage()), 100);
  // Off and on again: the map is not read again (a change made to it stays).
  store::CurrentCellFile->SetCodeAt(10, 10, "ZZA");
  w.ChBoCells->click();
  w.ChBoCells->click();
  EXPECT_EQ(store::CurrentCellFile->CodeAt(10, 10), "ZZA");

  // The cell codes: every named track of przyklad.scn lies in DAB (x 0..1000) or LOW (x < 0).
  w.KodKomorki1->trigger();
  // Nine named tracks and the exit signal Se (Sd stands south of the square, in none).
  EXPECT_EQ(Caption(w), std::string("Dopisano kodów komórek: 10, zmieniono: 0"_cp));
  EXPECT_NE(Named("dab_t1"), nullptr);
  EXPECT_NE(Named("Dab_zw1"), nullptr);
  EXPECT_NE(Named("rzeka1"), nullptr);  // south of the square too
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"Dab_Se", "Sd", "Tm1"}));

  // The ranges: the sample's four lines (two far away, round the editor's store), drawn.
  const QImage withoutRanges = w.MapImage().copy();
  w.WczytajZasiegiNazw1->trigger();
  ASSERT_EQ(w.View.NamingRanges.size(), 4u);
  EXPECT_EQ(w.View.NamingRanges[2].name, std::string("Lw=Łów"_cp));
  EXPECT_GT(Differing(withoutRanges, w.MapImage()), 100);
  EXPECT_EQ(w.FindNamingRange(600, 0), 3);
  EXPECT_EQ(w.FindNamingRange(50, 0), 2);

  // The prefixes of Dąbrowa: its switch and exit signal had the cell's, Sd and Tm1 none.
  w.PoprawNazwy1->trigger();
  EXPECT_EQ(Caption(w), std::string("Dopisano przedrostków: 2, zmieniono: 2w eventach: 0"_cp));
  EXPECT_NE(Named("Db_zw1"), nullptr);
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"Db_Sd", "Db_Se", "Db_Tm1"}));

  // Another scenery chosen: the ranges read for this one go with it.
  Choose("stacja");
  EXPECT_TRUE(w.View.NamingRanges.empty());
}

// Damaged cell maps (cut short, too long, empty) are not loaded: the box draws nothing and the
// codes are not added.
TEST_F(CellsWalk, DamagedCellMapsLoadNothing) {
  const std::string map = Read("gisdata/PUWG1992.DEF");
  TFTeren& w = OpenPrzyklad();
  for (const std::string& bytes : {map.substr(0, map.size() / 2), map + std::string(store::CellFile::kMaxFileBytes, 'x'),
                                   std::string(), std::string(100, '\0')}) {
    SCOPED_TRACE(bytes.size());
    Write("gisdata/PUWG1992.DEF", bytes);
    *store::CurrentCellFile = store::CellFile();
    w.ChBoCells->setChecked(false);
    w.ChBoCells->click();
    EXPECT_FALSE(store::CurrentCellFile->Loaded());
    const std::string before = Caption(w);
    w.KodKomorki1->trigger();
    EXPECT_EQ(Caption(w), before);
    EXPECT_NE(Named("t1"), nullptr);
  }
}

namespace {

// "Pobierz plik z przypisaniem komórek" against a local server: the service's sites reach it and
// the client window is made fresh with short time limits.
class CellsDownload : public CellsWalk {
 protected:
  void SetUp() override {
    CellsWalk::SetUp();
    fs::remove(root_ / "gisdata" / "PUWG1992.DEF");
    ProgramIni->WriteString("VARNOLET", "server", "http://varnolet.test:" + std::to_string(server_.Port()));
    web::MapHost("varnolet.test", "127.0.0.1");
    WebClientFactory() = [] {
      TFClient* c = ClientWindow();
      c->transferTimeoutMs = 3000;
      return static_cast<WebServiceClient*>(c);
    };
  }
  void TearDown() override {
    CellsWalk::TearDown();
    delete FClient;
    WebClientFactory() = nullptr;
    web::ClearHostMap();
    ServerDomain = domain_;
    ServerHost = host_;
  }
  // A failed transfer leaves the client's window open: closed for the test, as a user would.
  void CloseClientLater() {
    QTimer::singleShot(5000, FTeren, [] {
      if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
    });
  }
  // A cell map with the square of przyklad.scn's station in the cell QRS, as ".DEF" bytes.
  static std::string TestCellMap() {
    testing_support::ScratchDir made;
    store::CellFile m;
    m.SetCodeAt(499, 250, "QRS");
    m.UpdateExtents();
    EXPECT_TRUE(m.SaveToFile((made / "m.DEF").string()));
    return testing_support::ReadFile(made / "m.DEF");
  }
  // A 7-Zip archive made in `folder` with these arguments after "a -bd pack.7z".
  static std::string SevenZip(const fs::path& folder, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(folder.string()));
    p.start(QString::fromStdString(Find7Zip()), QStringList{"a", "-bd", "pack.7z"} + args);
    p.waitForFinished();
    return testing_support::ReadFile(folder / "pack.7z");
  }
  static std::string Package(const std::string& name, const std::string& bytes) {
    testing_support::ScratchDir made;
    testing_support::WriteFile(made / name, bytes);
    return SevenZip(made.path(), {QString::fromStdString(name)});
  }
  testing_support::HttpTestServer server_;
  const std::string domain_ = ServerDomain, host_ = ServerHost;
};

}  // namespace

// The package arrives, is unpacked into the GIS folder and its map loaded and shown.
TEST_F(CellsDownload, ThePackageArrivesAndItsMapIsShown) {
  const std::string map = TestCellMap();
  server_.Route("/gisdata/puwg1992.7z", HttpReply::Text(Package("PUWG1992.DEF", map)));
  TFTeren& w = OpenPrzyklad();
  asker_ = plat::ScriptedAsker();  // the launcher told of the joins it made
  EXPECT_FALSE(w.Button7->isHidden());
  EXPECT_TRUE(w.BuCellSave->isHidden());
  CloseClientLater();
  w.Button7->click();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/gisdata/puwg1992.7z");
  EXPECT_EQ(Read("gisdata/PUWG1992.DEF"), map);
  ASSERT_TRUE(store::CurrentCellFile->Loaded());
  EXPECT_EQ(store::CurrentCellFile->CodeAt(499, 250), "QRS");
  EXPECT_TRUE(w.ChBoCells->isChecked());
  EXPECT_TRUE(asker_.Questions().empty());
  w.KodKomorki1->trigger();
  EXPECT_NE(Named("qrs_t1"), nullptr);
}

// A failed download unpacks nothing, not even an archive left from before, and says so; a
// package without the map, or one whose entries would leave the folder, loads nothing either.
TEST_F(CellsDownload, FailuresLoadNothing) {
  const std::string map = TestCellMap();
  TFTeren& w = OpenPrzyklad();
  auto attempt = [&](const char* what) {
    SCOPED_TRACE(what);
    asker_ = plat::ScriptedAsker();
    *store::CurrentCellFile = store::CellFile();
    w.ChBoCells->setChecked(false);
    CloseClientLater();
    w.Button7->click();
    EXPECT_FALSE(store::CurrentCellFile->Loaded());
    EXPECT_FALSE(Exists("gisdata/PUWG1992.DEF"));
    EXPECT_FALSE(w.ChBoCells->isChecked());
    EXPECT_FALSE(asker_.Questions().empty());
  };
  // 404, with a stale archive of a map in "download\".
  Write("download/puwg1992.7z", Package("PUWG1992.DEF", map));
  attempt("404");
  EXPECT_EQ(server_.RequestCount(), 1u);
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(asker_.Questions().back().text.find("puwg1992.7z"), std::string::npos);

  server_.Route("/gisdata/puwg1992.7z", HttpReply::Text(Package("inne.txt", "x")));
  attempt("no map in the package");
  EXPECT_NE(asker_.Questions().back().text.find("gisdata\\PUWG1992.DEF"), std::string::npos);

  testing_support::ScratchDir made;
  testing_support::WriteFile(made / "sub" / "PUWG1992.DEF", map);
  testing_support::WriteFile(made / "x", "x");
  server_.Route("/gisdata/puwg1992.7z", HttpReply::Text(SevenZip(made / "sub", {"-spf", "PUWG1992.DEF", "../x"})));
  attempt("../x");
  EXPECT_FALSE(Exists("x"));
  fs::remove(made / "sub" / "pack.7z");
  server_.Route("/gisdata/puwg1992.7z",
                HttpReply::Text(SevenZip(made / "sub", {"-spf", "PUWG1992.DEF", QString::fromStdString((made / "x").string())})));
  attempt("absolute");
  fs::remove(made / "sub" / "pack.7z");
  fs::create_symlink("/etc", made / "sub" / "etc");
  server_.Route("/gisdata/puwg1992.7z", HttpReply::Text(SevenZip(made / "sub", {"-snl", "PUWG1992.DEF", "etc"})));
  attempt("link");
  EXPECT_FALSE(Exists("gisdata/etc"));
}

// A system name from the scenery's text that is no plain name reaches no URL and no path.
TEST_F(CellsDownload, ASystemNameThatIsNoPlainNameAsksForNothing) {
  TFTeren& w = OpenPrzyklad();
  for (const char* system : {"../PUWG", "PUWG/1992", "C:\\x", "", "PUWG19921"}) {
    SCOPED_TRACE(system);
    CurrentScenery->coordinateSystem = system;
    asker_ = plat::ScriptedAsker();
    w.Button7->click();
    w.ChBoCells->setChecked(false);
    w.ChBoCells->click();
    EXPECT_FALSE(store::CurrentCellFile->Loaded());
    EXPECT_EQ(asker_.Questions().size(), 1u);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// The hidden "Zapis grupy torów": the code typed turns to capitals, the group's track goes into the
// cell's folder, and a file there is replaced only when the user agrees.
TEST_F(CellsWalk, TheGroupIntoTheCellFolder) {
  TFTeren& w = OpenPrzyklad();
  EXPECT_EQ(w.MaEdCellId->text(), "AAA");
  w.MaEdCellId->clear();
  w.MaEdCellId->insert("abc");
  EXPECT_EQ(w.MaEdCellId->text(), "ABC");
  SymTrack* reserve = Named("t_rezerwa");  // the scenery file's own track ("//$r")
  ASSERT_NE(reserve, nullptr);
  reserve->SetGroupMark(2);
  asker_ = plat::ScriptedAsker(plat::AskAnswer::Cancel);
  w.BuCellSaveClick();
  const std::string saved = Read("scenery/vkABC/T.SCM");
  EXPECT_NE(saved.find("t_rezerwa"), std::string::npos) << saved;
  EXPECT_TRUE(asker_.Questions().empty());
  Write("scenery/vkABC/T.SCM", "mine");
  w.BuCellSaveClick();
  EXPECT_EQ(asker_.Questions().size(), 1u);
  EXPECT_EQ(Read("scenery/vkABC/T.SCM"), "mine");
  asker_.Push(plat::AskAnswer::Ok);
  w.BuCellSaveClick();
  EXPECT_EQ(Read("scenery/vkABC/T.SCM"), saved);
}
