// The viewer window's zoom families, tile sets, tile download and printing, offscreen: the map
// sets' settings, a recording web-service client for the orders, and the print dialog answered by
// the test with a PDF file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <chrono>
#include <filesystem>

#include "PdfFacts.h"
#include "TileTestSupport.h"
#include "ViewerTestSupport.h"
#include "canvas/Mapcanvas.h"
#include "common/Mapy.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"

namespace fs = std::filesystem;


class FterenMaps : public SceneryFixture {
 protected:
  FterenMaps() : scope(&asker) {}
  void SetUp() override {
    SceneryFixture::SetUp();
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
    OrthoSetFolder = "pl4000px";
  }
  void TearDown() override {
    window.reset();
    ForgetWebClient(&client);
    WebClientFactory() = nullptr;
    delete CurrentMapy;
    CurrentMapy = nullptr;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
    SceneryFixture::TearDown();
  }
  static std::string Track(double x1, double z1, double x2, double z2) {
    auto n = [](double v) { return std::to_string(v); };
    return "node -1 0 t track normal 0 1.435 0.25 20 25 1 flat vis rail 4 grass 1 0.2 1.5 " + n(x1) + " 0 " +
           n(z1) + " 0 0 0 0 0 0 0 " + n(x2) + " 0 " + n(z2) + " 0 0 endtrack\n";
  }
  void LoadTracks() {
    Load("//$g PUWG1992 500000 250000\ncamera 0 5 0 0 90 0 endcamera\n" + Track(0, 0, -100, 0) +
         Track(-100, 0, -200, 50));
  }
  TFTeren& Open() {
    ProgramIni = std::make_unique<plat::IniFile>(dir / "VARNOLET.INI");
    if (!map4k.empty()) ProgramIni->WriteString("VARNOLET", "map4k", map4k);
    WebClientFactory() = [this] { return static_cast<WebServiceClient*>(&client); };
    window = std::make_unique<TFTeren>();
    window->resize(900, 700);
    window->show();
    QApplication::processEvents();
    return *window;
  }
  // Counts the redraws that reach the tile layer (with "Tło mapy" checked).
  int* CountRedraws(TFTeren& w) {
    auto count = std::make_shared<int>(0);
    w.ChBoMap->setChecked(true);
    w.View.DrawTiles = [count](canvas::MapCanvas&) { ++*count; };
    counter = count;
    return count.get();
  }
  void Zoom(TFTeren& w, int row) {
    w.LiBoZoom->setCurrentRow(row);
    w.LiBoZoomClick();
  }
  std::string Ini(const char* key) { return ProgramIni->ReadString("VARNOLET", key, "(none)"); }

  plat::ScriptedAsker asker;
  plat::AskerScope scope;
  tile_test::RecordingTileClient client;
  std::unique_ptr<TFTeren> window;
  std::string map4k;
  std::shared_ptr<int> counter;
};

// The family buttons: shift 4 to "1024px/km" gives its last row (shift 7), back gives row 5; the
// 1996 family tells that its maps are not ready; no row selected is ZoomBase + 1.
TEST_F(FterenMaps, FamilyButtonsKeepTheCentreAndTheZoom) {
  LoadTracks();
  TFTeren& w = Open();
  w.View.ViewCentreX = 512345;
  w.View.ViewCentreY = -204800;
  Zoom(w, 8);
  ASSERT_EQ(w.View.ZoomShift, 4);
  w.Bu1024px->click();
  EXPECT_EQ(w.LiBoZoom->count(), 12);
  EXPECT_EQ(w.LiBoZoom->currentRow(), 11);
  EXPECT_EQ(w.View.ZoomShift, 7);
  EXPECT_DOUBLE_EQ(MapScale, 1048.576);  // the caches follow the family
  EXPECT_NEAR(w.View.ViewCentreX, 512345 * 1.024, 1);
  w.Bu1000px->click();
  EXPECT_EQ(w.LiBoZoom->count(), 10);
  EXPECT_EQ(w.LiBoZoom->currentRow(), 5);
  EXPECT_EQ(w.View.ZoomShift, 7);
  EXPECT_NEAR(w.View.ViewCentreX, 512345, 1);
  EXPECT_DOUBLE_EQ(MapScale, 1024);
  w.Orto1996->trigger();
  EXPECT_TRUE(w.View.Orto1996Family);
  EXPECT_EQ(w.LiBoZoom->item(5)->text().toStdString(), "3779.5px/km");
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(asker.Questions()[0].text, "Pobieranie map w przygotowaniu");
  EXPECT_EQ(asker.Questions()[0].caption, "Śląskie 1996"_cp);
  w.LiBoZoom->setCurrentRow(-1);
  w.LiBoZoomClick();
  EXPECT_EQ(w.View.ZoomShift, 13);
}

// The tile set: read from "map4k" at construction (a value leading out of the GIS folder counts
// as "pl4000px"), chosen in "Orto 4000px/km", written with "geocache" and handed to the client.
TEST_F(FterenMaps, MapSetMenuReadsAndWritesTheSettings) {
  struct Row {
    const char* value;
    const char* folder;
    const char* checked;
    bool buffered;
  } rows[] = {{"", "pl4k'21", "pl4k'21", false},
              {"pl4k'09", "pl4k'09", "pl4k'09", false},
              {"pl4000px", "pl4000px", "pl4000px", true},
              {"mojefoto", "mojefoto", "pl4000px", true},
              {"..\\..\\Windows", "pl4000px", "pl4000px", true},
              {"pl4k'96", "pl4k'96", "pl4000px", true}};
  LoadTracks();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    map4k = r.value;
    TFTeren& w = Open();
    EXPECT_EQ(OrthoSetFolder, r.folder);
    int checked = 0;
    for (QAction* a : w.mmMapSets) {
      checked += a->isChecked();
      if (a->isChecked()) {
        EXPECT_EQ(a->text().toStdString(), r.checked);
      }
    }
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(w.mmBuforowanieMap->isChecked(), r.buffered);
    window.reset();
    fs::remove(dir / "VARNOLET.INI");
  }
  map4k.clear();
  TFTeren& w = Open();
  CreateWebClient();
  ASSERT_EQ(WebClient(), &client);
  EXPECT_FALSE(w.ChBoMap->isChecked());
  w.mmMapSets[0]->trigger();  // "pl4000px"
  EXPECT_EQ(OrthoSetFolder, "pl4000px");
  EXPECT_EQ(Ini("map4k"), "pl4000px");
  EXPECT_EQ(Ini("geocache"), "1");
  EXPECT_EQ(client.mirror.back(), true);
  EXPECT_TRUE(w.ChBoMap->isChecked());
  EXPECT_TRUE(w.mmBuforowanieMap->isChecked());
  w.mmMapSets[6]->trigger();  // "pl4k'19"
  EXPECT_EQ(Ini("map4k"), "pl4k'19");
  EXPECT_EQ(Ini("geocache"), "0");
  EXPECT_EQ(client.mirror.back(), false);
  EXPECT_TRUE(w.mmMapSets[6]->isChecked());
  EXPECT_FALSE(w.mmMapSets[0]->isChecked());
  // The hidden 1996 set by its tag; the editor's relief set is no set of the viewer.
  w.pl4000pxClick(-40001996);
  EXPECT_EQ(OrthoSetFolder, "pl4k'96");
  w.pl4000pxClick(-40000001);
  EXPECT_EQ(OrthoSetFolder, "pl4k'96");
  EXPECT_EQ(Ini("map4k"), "pl4k'96");
  // "Buforowanie map" switches to the buffered set and back to the newest one.
  w.mmBuforowanieMap->trigger();
  EXPECT_EQ(OrthoSetFolder, "pl4000px");
  w.mmBuforowanieMap->trigger();
  EXPECT_EQ(OrthoSetFolder, "pl4k'21");
}

// "Pobierz z Geoportalu": at shift 8 of "1024px/km" nothing at all, at shift 9 only a redraw;
// in "1000px/km" one order for the tile under the centre, the tile reloaded into the cache.
TEST_F(FterenMaps, DownloadButtonByFamilyAndShift) {
  LoadTracks();
  map4k = "pl4k'21";
  TFTeren& w = Open();
  int* redraws = CountRedraws(w);
  w.Bu1024px->click();
  auto status = [&w] { return plat::Cp1250FromQString(w.statusBar()->currentMessage()); };
  w.View.ZoomShift = 8;
  *redraws = 0;
  w.BuGeoportal->click();
  EXPECT_EQ(*redraws, 0);
  // Nothing to fetch at this zoom: that is said, not left to a click that does nothing.
  EXPECT_NE(status().find("nie ma kafla do pobrania"), std::string::npos) << status();
  w.statusBar()->clearMessage();
  w.View.ZoomShift = 9;
  w.BuGeoportal->click();
  EXPECT_EQ(*redraws, 1);
  EXPECT_NE(status().find("nie ma kafla do pobrania"), std::string::npos) << status();
  EXPECT_TRUE(client.orders.empty());

  w.Bu1000px->click();
  Zoom(w, 7);  // shift 5: 100 m tiles
  *redraws = 0;
  w.BuGeoportal->click();
  ASSERT_EQ(client.orders.size(), 1u);
  EXPECT_EQ(client.orders[0].file, "gisdata\\pl4k'21\\50002500.jpg");
  EXPECT_EQ(client.orders[0].x, 500000);
  EXPECT_EQ(client.orders[0].y, 250000);
  EXPECT_EQ(client.orders[0].size, 100);
  EXPECT_EQ(client.orders[0].pixels, 400);
  EXPECT_EQ(client.orders[0].layer, "ORTOFOTOMAPA");
  EXPECT_EQ(client.modalRuns, 1);
  EXPECT_EQ(*redraws, 1);
  ASSERT_NE(CurrentMapy->GetTile("pl4k'21\\50002500.jpg", 400, false), nullptr);
  EXPECT_EQ(status(), "Pobrano kafel gisdata\\pl4k'21\\50002500.jpg");
  // Present: no order and no redraw, unless the download is forced ("G"); it says so.
  w.statusBar()->clearMessage();
  w.BuGeoportal->click();
  EXPECT_EQ(client.orders.size(), 1u);
  EXPECT_EQ(*redraws, 1);
  EXPECT_EQ(
      status(),
      "Kafel gisdata\\pl4k'21\\50002500.jpg już jest; nic nie pobrano (Shift+G pobiera go ponownie)."_cp);
  w.ForceTileDownload = true;
  w.BuGeoportal->click();
  EXPECT_EQ(client.orders.size(), 2u);
  // A forced download that brings nothing (and where the client tells no cause) keeps the tile
  // and says so, not "fetched"; it can be asked again.
  client.deliver = false;
  const size_t before = asker.Questions().size();
  w.statusBar()->clearMessage();
  w.BuGeoportal->click();
  EXPECT_EQ(client.orders.size(), 3u);
  ASSERT_EQ(asker.Questions().size(), before + 1);
  EXPECT_EQ(
      asker.Questions().back().text,
      "Nie pobrano kafla gisdata\\pl4k'21\\50002500.jpg; poprzedni pozostaje. Shift+G pobiera go ponownie."_cp);
  EXPECT_NE(status(), "Pobrano kafel gisdata\\pl4k'21\\50002500.jpg");
  // The tile kept is an older one (the recording client writes the same picture in place).
  const fs::path tile = dir / "gisdata" / "pl4k'21" / "50002500.jpg";
  fs::last_write_time(tile, fs::last_write_time(tile) - std::chrono::hours(1));
  client.deliver = true;
  w.BuGeoportal->click();
  EXPECT_EQ(client.orders.size(), 4u);
  EXPECT_EQ(status(), "Pobrano kafel gisdata\\pl4k'21\\50002500.jpg");
  // A refused order leaves the map as it was, redrawn, and says why.
  client.refuse = true;
  const size_t asked = asker.Questions().size();
  w.BuGeoportal->click();
  EXPECT_EQ(client.modalRuns, 4);
  EXPECT_EQ(*redraws, 5);
  ASSERT_EQ(asker.Questions().size(), asked + 1);
  EXPECT_NE(asker.Questions().back().text.find("Nie pobrano kafla gisdata\\pl4k'21\\50002500.jpg"), std::string::npos);
}

// "Tło mapy" draws the tiles of the GIS folder under the tracks.
TEST_F(FterenMaps, MapBackgroundShowsTheTiles) {
  LoadTracks();
  tile_test::WriteJpeg(dir / "gisdata" / "pl500px" / "49902490.jpg", 500, 500);
  tile_test::WriteJpeg(dir / "gisdata" / "pl500px" / "50002490.jpg", 500, 500);
  TFTeren& w = Open();
  EXPECT_TRUE(w.ChBoMap->isEnabled());
  w.ChBoMap->click();
  ASSERT_TRUE(w.ChBoMap->isChecked());
  EXPECT_EQ(w.View.ZoomShift, 12);
  EXPECT_EQ(CurrentMapy->ImageCount(), 2);
  EXPECT_TRUE(fs::is_directory(dir / "gisdata" / "pl500px"));
  // A pixel of a tile south-east of the centre is no longer the background.
  const QImage shown = w.findChild<QWidget*>("Image1")->grab().toImage();
  EXPECT_NE(shown.pixelColor(w.View.HalfWidth + 30, w.View.HalfHeight + 30), QColor(0x99, 0xB7, 0xB4));
}

class FterenPrint : public FterenMaps {
 protected:
  // The dialog's answer: print to this PDF (none: the user cancels).
  void AnswerWithPdf(TFTeren& w, const std::string& file) {
    w.PrintDialogExec = [this, file](QPrinter& printer) {
      ++dialogs;
      if (file.empty()) return false;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(file));
      return true;
    };
  }
  int dialogs = 0;
};

// "Drukuj" writes one page, lying or standing as "Poziomo" says, titled "Teren z Varnolet"; the
// map's palette is back afterwards.
TEST_F(FterenPrint, PrintsOnePageOfTheChosenOrientation) {
  LoadTracks();
  TFTeren& w = Open();
  const uint32_t rails = w.View.ColourStraight;
  for (bool landscape : {true, false}) {
    SCOPED_TRACE(landscape);
    const std::string file = (dir / (landscape ? "lying.pdf" : "standing.pdf")).string();
    AnswerWithPdf(w, file);
    w.ChBoPoziomo->setChecked(landscape);
    w.BuDruk->click();
    const pdf_check::Facts facts = pdf_check::Read(testing_support::ReadFile(file));
    EXPECT_EQ(facts.pages, 1);
    EXPECT_EQ(facts.width > facts.height, landscape);
    EXPECT_EQ(facts.title, "Teren z Varnolet");
    EXPECT_GT(w.PrintPageWidth, 0);
    EXPECT_GT(w.DotsPerKmX, 0);
    EXPECT_EQ(w.View.ColourStraight, rails);
  }
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(asker.Questions().empty());
}

// A scenery without tracks prints nothing and shows no dialog.
TEST_F(FterenPrint, NoTracksNoDialog) {
  Load("camera 0 5 0 0 90 0 endcamera\ninclude a.inc end\n");
  TFTeren& w = Open();
  AnswerWithPdf(w, (dir / "x.pdf").string());
  w.BuDruk->click();
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(fs::exists(dir / "x.pdf"));
}

// A cancelled dialog: nothing. A PDF that cannot be written: told.
TEST_F(FterenPrint, CancelAndAnUnwritableFile) {
  LoadTracks();
  TFTeren& w2 = Open();
  AnswerWithPdf(w2, "");
  w2.BuDruk->click();
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(asker.Questions().empty());
  const std::string unwritable = (dir / "brak" / "folderu" / "x.pdf").string();
  AnswerWithPdf(w2, unwritable);
  w2.BuDruk->click();
  EXPECT_FALSE(fs::exists(unwritable));
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("Nie można drukować"_cp), std::string::npos);
}

// The print file the dialog names, planted in the root as a link out of it: the sheet is refused
// with the reason told, and nothing outside changes.
TEST_F(FterenPrint, APrintFileLinkedOutOfTheRootIsRefused) {
  LoadTracks();
  TFTeren& w = Open();
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "kept.pdf", "outside");
  fs::create_symlink(outside / "kept.pdf", dir / "print.pdf");
  AnswerWithPdf(w, (dir / "print.pdf").string());
  w.BuDruk->click();
  EXPECT_EQ(testing_support::ReadFile(outside / "kept.pdf"), "outside");
  EXPECT_TRUE(fs::is_symlink(dir / "print.pdf"));
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("odnośnik prowadzi poza folder symulatora"_cp), std::string::npos)
      << asker.Questions()[0].text;
  // A plain file of the root gets the sheet.
  AnswerWithPdf(w, (dir / "druk.pdf").string());
  w.BuDruk->click();
  EXPECT_EQ(pdf_check::Read(testing_support::ReadFile(dir / "druk.pdf")).pages, 1);
  EXPECT_EQ(asker.Questions().size(), 1u);
}

// "Skala wydruku" sets the factor and, with "Obszar drukowania", redraws the frame: 174 x 120 at
// shift 12 and "1:5 000" lying.
TEST_F(FterenPrint, ScaleAndFrameOnTheMap) {
  LoadTracks();
  TFTeren& w = Open();
  EXPECT_EQ(w.PrintScale, 40);
  EXPECT_TRUE(w.RaGrSkalaItems[2]->isChecked());
  EXPECT_TRUE(w.ChBoDrukOb->isEnabled());
  EXPECT_EQ(w.ChBoDrukOb->toolTip(), QString::fromUtf8("Pokazuj obszar drukowania A4 na podglądzie."));
  w.ChBoPoziomo->click();
  w.ChBoDrukOb->click();
  EXPECT_EQ(w.View.PrintRect[2] - w.View.PrintRect[0], 174);
  EXPECT_EQ(w.View.PrintRect[3] - w.View.PrintRect[1], 120);
  w.RaGrSkalaItems[0]->click();  // "1:1 000": 256 div 200 = 1 pixel a cm
  EXPECT_EQ(w.PrintScale, 200);
  EXPECT_EQ(w.View.PrintRect[2] - w.View.PrintRect[0], 29);
}
