// The editor's tab "NMT" on the sample store with the sample's SRTM tile, as a user goes through
// it: heights loaded and freed (the readout and the cross-section window follow), the trial
// terrain text loaded back as triangles, the height picture, the tile download from a local
// server, and the terrain text of the sample's NMT-100 grid.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "addons/Fclient.h"
#include "common/Srtm.h"
#include "editor/Crosstemplates.h"
#include "editor/EditorSample.h"
#include "editor/Fpoprzek.h"
#include "gis/Srtmtools.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "support/HttpTestServer.h"

namespace fs = std::filesystem;

namespace {

class SrtmWindow : public editor_test::EditorSampleTest {
 protected:
  SrtmWindow() {
    fs::create_directories(root_.path() / "gisdata" / "SRTM");
    fs::create_directories(root_.path() / "scenery");
    fs::create_directories(root_.path() / "download");
    fs::copy_file(Sample("gisdata/SRTM/n52e021.hgt"), root_.path() / "gisdata/SRTM/n52e021.hgt");
  }
  ~SrtmWindow() override {
    delete FPoprzek;
    FPoprzek = nullptr;
    window_.reset();
    delete FClient;
    WebClientFactory() = nullptr;
    ServerDomain = domain_;
    ServerHost = host_;
    delete editor::CurrentSrtm;
    editor::CurrentSrtm = nullptr;
  }
  static fs::path Sample(const char* name) { return testing_support::SourceDir() / "sample" / name; }
  static std::string Text(const QString& q) { return plat::Cp1250FromQString(q); }
  // Triangles of a scenery text file of the root, as the viewer and the launcher read it.
  int TrianglesOf(const std::string& name) {
    InstallStatementParser();
    SymScenery scenery(nullptr, name);
    SymScenery* const kept = CurrentScenery;
    CurrentScenery = &scenery;
    scenery.Load(true);
    const SymList* list = scenery.List(symtype::Triangles);
    const int count = list ? list->Count() : 0;
    CurrentScenery = kept;
    return count;
  }
  QImage CrossSectionPicture() {
    QApplication::processEvents();
    return FPoprzek->Image->pixmap().toImage();
  }

  testing_support::HttpTestServer server_;
  const std::string domain_ = ServerDomain, host_ = ServerHost;
};

}  // namespace

TEST_F(SrtmWindow, LoadReadoutCrossSectionTerrainAndPicture) {
  TFEditor& e = Open();
  ASSERT_NE(e.BuSRTMload, nullptr);
  EXPECT_EQ(Text(e.BuSRTMload->text()), "Wczytaj dane SRTM");
  EXPECT_FALSE(e.BuTeren->isEnabled());
  EXPECT_EQ(Text(e.BuTeren->text()).rfind("Generuj teren SCM z SRTM", 0), 0u);
  EXPECT_EQ(Text(e.Button12->text()), std::string("Generuj bitmapę"_cp));
  EXPECT_EQ(Text(e.ChBoFloat->text()), "Zapisuj float na 32 bitach");
  EXPECT_EQ(Text(e.BuNmtTerrain->text()), "Generuj teren");

  // The cross-section window open on the siding's first cross section, its terrain line drawn
  // from the store's triangles.
  store::VsfRecord* section = nullptr;
  for (int n = 1; n < e.Store.SlotCount() && !section; ++n)
    if (store::VsfRecord* r = e.Store.SlotAt(n); store::IsCrossSection(r) && store::IsCrossSectionFree(r)) section = r;
  ASSERT_NE(section, nullptr);
  e.State.LocateTarget = section;
  LoadTemplates();
  ASSERT_NE(FPoprzek, nullptr);
  const QImage fromTriangles = CrossSectionPicture();

  // Load: the caption turns, the grid exists, the tools that read it are offered.
  e.BuSRTMload->click();
  ASSERT_NE(editor::CurrentSrtm, nullptr);
  EXPECT_EQ(Text(e.BuSRTMload->text()), std::string("Usuń dane SRTM"_cp));
  EXPECT_TRUE(e.BuTeren->isEnabled());
  EXPECT_TRUE(e.Button12->isEnabled());
  // The south-east corner of the view lies in the tile's upper half: 51.5 to 52.5 N.
  EXPECT_NEAR(editor::CurrentSrtm->lat0, 51.5, 0.001);
  EXPECT_NEAR(editor::CurrentSrtm->lon0, 21.0, 0.001);
  const QImage fromSrtm = CrossSectionPicture();
  EXPECT_NE(fromSrtm, fromTriangles) << "the terrain line follows the loaded heights";

  // The readout shows the grid's height under the pointer.
  e.PageControl1->setCurrentWidget(e.TabSheet1);
  e.Image1MouseMove(0, 100, 100);
  const std::string z = Text(e.EditWspZ->text());
  ASSERT_FALSE(z.empty());
  EXPECT_GT(std::stod(z), 238);
  EXPECT_LT(std::stod(z), 254);

  // The trial terrain of the view's kilometre square, read back as triangles.
  const gis::KmSquare square = gis::SquareOf(e.View.ViewCentreX, e.View.ViewCentreY, e.OriginEastM, e.OriginNorthM);
  const std::string terrain = gis::SrtmTerrainName(square);
  e.BuTeren->click();
  ASSERT_TRUE(fs::exists(root_.path() / "scenery" / terrain.substr(8))) << terrain;
  EXPECT_GT(TrianglesOf(terrain), 100);
  EXPECT_TRUE(asker_.Questions().empty());

  // The height picture, 24-bit and then 32-bit floats.
  const fs::path picture = root_.path() / gis::HeightPictureName(square);
  e.Button12->click();
  QImage grey(QString::fromStdString(picture.string()));
  ASSERT_EQ(grey.size(), QSize(1024, 1024));
  EXPECT_NE(grey.pixel(0, 0), grey.pixel(500, 500)) << "the sample's hills show";
  e.ChBoFloat->setChecked(true);
  e.Button12->click();
  EXPECT_EQ(fs::file_size(picture), 54u + 1024 * 1024 * 4);

  // A file that cannot be written is told and kept.
  testing_support::WriteFile(picture, "old");
  ::chmod(picture.c_str(), 0444);
  e.Button12->click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find(gis::HeightPictureName(square)), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(picture), "old");
  ::chmod(picture.c_str(), 0644);

  // Free: back to the triangles, the caption and the buttons as they were.
  e.BuSRTMload->click();
  EXPECT_EQ(editor::CurrentSrtm, nullptr);
  EXPECT_EQ(Text(e.BuSRTMload->text()), "Wczytaj dane SRTM");
  EXPECT_FALSE(e.BuTeren->isEnabled());
  EXPECT_EQ(CrossSectionPicture(), fromTriangles);
  e.BuTeren->click();  // nothing without a grid
  EXPECT_EQ(asker_.Questions().size(), 1u);

  // Closing the editor frees a loaded grid.
  e.BuSRTMload->click();
  ASSERT_NE(editor::CurrentSrtm, nullptr);
  e.close();
  EXPECT_EQ(editor::CurrentSrtm, nullptr);
}

// The tile of the view centre from the SRTM3 directory of the settings, through the client.
TEST_F(SrtmWindow, TileDownloadNeedsItsSettingAndLandsInTheGisFolder) {
  TFEditor& e = Open();
  fs::remove(root_.path() / "gisdata/SRTM/n52e021.hgt");
  e.BuSrtmGet->click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("SRTM3"), std::string::npos);
  EXPECT_EQ(server_.RequestCount(), 0u);

  ProgramIni->WriteString("VARNOLET", "server", server_.Base());
  ProgramIni->WriteString("GISDATA", "SRTM3", server_.Base() + "/lustro");
  WebClientFactory() = [] {
    TFClient* c = ClientWindow();
    c->transferTimeoutMs = 3000;
    return static_cast<WebServiceClient*>(c);
  };
  // Each download's guard timer lives as long as that download: none closes a later one.
  auto download = [&e] {
    QObject guard;
    QTimer::singleShot(5000, &guard, [] {
      if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
    });
    e.BuSrtmGet->click();
  };
  // A tile the server does not have: nothing lands, and the window says why.
  download();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/lustro/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt");
  EXPECT_FALSE(fs::exists(root_.path() / "gisdata/SRTM/n52e021.hgt"));
  EXPECT_FALSE(fs::exists(root_.path() / "download/n52e021.hgt"));
  ASSERT_EQ(asker_.Questions().size(), 2u);
  EXPECT_NE(asker_.Questions().back().text.find("n52e021.hgt"), std::string::npos) << asker_.Questions().back().text;
  EXPECT_NE(asker_.Questions().back().text.find("kodem HTTP 404"), std::string::npos) << asker_.Questions().back().text;

  const std::string tile = testing_support::ReadFile(Sample("gisdata/SRTM/n52e021.hgt"));
  server_.Route("/lustro/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt", testing_support::HttpReply::Text(tile));
  download();
  ASSERT_EQ(server_.RequestCount(), 2u);
  EXPECT_TRUE(testing_support::ReadFile(root_.path() / "gisdata/SRTM/n52e021.hgt") == tile);
  EXPECT_FALSE(fs::exists(root_.path() / "download/n52e021.hgt"));
  EXPECT_EQ(asker_.Questions().size(), 2u);
  // A tile put in place says so.
  EXPECT_EQ(e.ResultLine(), "Pobrano plik n52e021.hgt do gisdata\\SRTM\\n52e021.hgt.");
}

// A GIS folder whose SRTM folder is a link out of the root cannot take the tile: that is said
// before anything is fetched, and nothing is left in "download\" or behind the link.
TEST_F(SrtmWindow, ATileThatCannotBePutInPlaceIsToldAndLeavesNothing) {
  TFEditor& e = Open();
  testing_support::ScratchDir outside;
  fs::remove_all(root_.path() / "gisdata/SRTM");
  fs::create_directory_symlink(outside.path(), root_.path() / "gisdata/SRTM");
  ProgramIni->WriteString("VARNOLET", "server", server_.Base());
  ProgramIni->WriteString("GISDATA", "SRTM3", server_.Base() + "/lustro");
  const std::string tile = testing_support::ReadFile(Sample("gisdata/SRTM/n52e021.hgt"));
  server_.Route("/lustro/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt", testing_support::HttpReply::Text(tile));
  WebClientFactory() = [] {
    TFClient* c = ClientWindow();
    c->transferTimeoutMs = 3000;
    return static_cast<WebServiceClient*>(c);
  };
  QObject guard;
  QTimer::singleShot(30000, &guard, [] {
    if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
  });
  e.BuSrtmGetClick();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  const std::string said = asker_.Questions()[0].text;
  EXPECT_NE(said.find("n52e021.hgt"), std::string::npos) << said;
  EXPECT_NE(said.find("gisdata\\SRTM\\n52e021.hgt"), std::string::npos) << said;
  EXPECT_NE(said.find("("), std::string::npos) << "the cause is named: " << said;
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_FALSE(fs::exists(root_.path() / "download/n52e021.hgt"));
  EXPECT_FALSE(fs::exists(outside / "n52e021.hgt"));
}

// "Generuj teren" on the sample's NMT-100 grid: w.ini and teren2.scm, which loads as triangles.
TEST_F(SrtmWindow, NmtGridBecomesTerrainText) {
  fs::create_directories(root_.path() / "gisdata/NMT");
  fs::copy_file(Sample("gisdata/NMT/slaskie.txt"), root_.path() / "gisdata/NMT/slaskie.txt");
  TFEditor& e = Open();
  std::string offered;
  e.OpenDialogNMT = [&](const std::string& start) {
    offered = start;
    return std::string();  // cancelled: nothing happens
  };
  e.BuNmtTerrain->click();
  EXPECT_NE(offered.find("slaskie.txt"), std::string::npos);
  EXPECT_FALSE(fs::exists(root_.path() / "scenery/teren2.scm"));

  e.OpenDialogNMT = [&](const std::string&) { return (root_.path() / "gisdata/NMT/slaskie.txt").string(); };
  e.BuNmtTerrain->click();
  EXPECT_TRUE(asker_.Questions().empty());
  const std::string index = testing_support::ReadFile(root_.path() / "scenery/w.ini");
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 16 * 16);
  // 16 x 16 points: 15 x 15 squares of two triangles.
  EXPECT_EQ(TrianglesOf("scenery\\teren2.scm"), 15 * 15 * 2);

  // A read-only terrain text is told and kept.
  testing_support::WriteFile(root_.path() / "scenery/teren2.scm", "mine");
  ::chmod((root_.path() / "scenery/teren2.scm").c_str(), 0444);
  e.BuNmtTerrain->click();
  ASSERT_EQ(asker_.Questions().size(), 1u);
  EXPECT_NE(asker_.Questions()[0].text.find("teren2.scm"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "scenery/teren2.scm"), "mine");
  ::chmod((root_.path() / "scenery/teren2.scm").c_str(), 0644);
}
