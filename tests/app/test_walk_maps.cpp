// A user's walk through the map window's zoom families, tiles, tile download and printing, from
// the launcher's "Podgląd terenu (edytor SCM)" on the sample scenery, offscreen. Nothing of it
// edits the scenery.
#include <QCheckBox>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <filesystem>
#include <map>

#include "PdfFacts.h"
#include "TileTestSupport.h"
#include "common/Mapy.h"
#include "launcher/Fmain.h"
#include "launcher/LauncherTest.h"
#include "platform/QtText.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"
#include "viewer/Viewtiles.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().string()] = testing_support::ReadFile(e.path());
  return files;
}

}  // namespace

class MapWalk : public RootTest {
 protected:
  void SetUp() override {
    for (const char* folder : {"scenery", "gisdata"})
      fs::copy(testing_support::SourceDir() / "sample" / folder, root_ / folder,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Write("vk45.ini", "");
    OpenIni();
    Faces().viewer = [] { return static_cast<QWidget*>(TerenWindow()); };
    WebClientFactory() = [this] { return static_cast<WebServiceClient*>(&client); };
    OrthoSetFolder = "pl4000px";
  }
  void TearDown() override {
    delete FTeren;
    delete FMain;
    ForgetWebClient(&client);
    WebClientFactory() = nullptr;
    delete CurrentMapy;
    CurrentMapy = nullptr;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
  }
  tile_test::RecordingTileClient client;
};

TEST_F(MapWalk, FamiliesTilesDownloadAndPrintOnTheSample) {
  new TFMain();
  FMain->show();
  auto rows = FMain->ListBoxSc->findItems("przyklad", Qt::MatchExactly);
  ASSERT_EQ(rows.size(), 1);
  FMain->ListBoxSc->setCurrentItem(rows.front());
  FMain->ListBoxScClick();
  ASSERT_NE(CurrentScenery, nullptr);
  SymScenery* scenery = CurrentScenery;
  const auto before = FilesBelow(root_ / "scenery");
  FMain->Button3Click();
  ASSERT_NE(FTeren, nullptr);
  TFTeren& w = *FTeren;
  ASSERT_TRUE(w.isVisible());
  // On the first camera, "1000px/km" at 125 px a km.
  EXPECT_EQ(w.View.ZoomShift, 12);
  EXPECT_EQ(w.View.ViewCentreX, -614399);  // 600 m west, toward zero
  const int32_t cx = w.View.ViewCentreX, cy = w.View.ViewCentreY;

  // "1024px/km" and back: the same ground point, the same zoom.
  w.Bu1024px->click();
  EXPECT_EQ(w.LiBoZoom->count(), 12);
  EXPECT_NEAR(w.View.ViewCentreX, cx * 1.024, 1);
  w.Bu1000px->click();
  EXPECT_NEAR(w.View.ViewCentreX, cx, 1);
  EXPECT_NEAR(w.View.ViewCentreY, cy, 1);
  EXPECT_EQ(w.View.ZoomShift, 12);

  // "Tło mapy": the sample's kilometre tiles round the station, then its 100 m and 4 km ones.
  w.ChBoMap->click();
  EXPECT_EQ(CurrentMapy->ImageCount(), 4);
  w.LiBoZoom->setCurrentRow(7);  // shift 5: the orthophoto set "pl4k'21", its four tiles meet here
  w.LiBoZoomClick();
  EXPECT_EQ(CurrentMapy->ImageCount(), 4 + 4);
  w.Bu1024px->click();
  EXPECT_EQ(w.View.ZoomShift, 7);
  w.LiBoZoom->setCurrentRow(6);  // shift 12: 4 km tiles
  w.LiBoZoomClick();
  EXPECT_EQ(CurrentMapy->ImageCount(), 4 + 4 + 1);

  // One download: the 4 km tile under the centre, which the sample has not.
  w.BuGeoportal->click();
  ASSERT_EQ(client.orders.size(), 1u);
  EXPECT_EQ(client.orders[0].file, "gisdata\\pl128px\\49602480.jpg");
  EXPECT_EQ(client.orders[0].size, 4000);
  EXPECT_TRUE(Exists("gisdata/pl128px/49602480.jpg"));
  w.Bu1000px->click();

  // "Drukuj", lying, into a PDF.
  const std::string pdf = (root_ / "teren.pdf").string();
  w.PrintDialogExec = [&pdf](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  };
  w.PageControl1->setCurrentWidget(w.TaShWydruk);
  w.ChBoPoziomo->click();
  w.ChBoDrukOb->click();
  w.BuDruk->click();
  const std::string bytes = testing_support::ReadFile(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  const pdf_check::Facts facts = pdf_check::Read(bytes);
  EXPECT_EQ(facts.pages, 1);
  EXPECT_GT(facts.width, facts.height);
  EXPECT_EQ(facts.title, "Teren z Varnolet");
  EXPECT_TRUE(asker_.Questions().empty());

  // Nothing was edited: no entry marked, and the files write back as they were.
  ASSERT_EQ(CurrentScenery, scenery);
  for (int type = 0; type <= 38; ++type) {
    const SymList* list = scenery->List(type);
    for (int i = 0; list && i < list->Count(); ++i) EXPECT_FALSE(list->ObjectAt(i)->IsModified()) << type;
  }
  std::string error;
  ASSERT_TRUE(SaveFileItems(*scenery, &error)) << error;
  EXPECT_TRUE(FilesBelow(root_ / "scenery") == before);
}
