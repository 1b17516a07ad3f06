// The viewer window's rules: construction, showing, the palette boxes, the layer menu, the save
// of the main file and the water shapes; run offscreen over small sceneries written by the tests.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <filesystem>

#include "ViewerTestSupport.h"
#include "canvas/RecordingCanvas.h"
#include "common/Mapy.h"
#include "common/Srtm.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/QtText.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "store/Cell.h"
#include "viewer/Fteren.h"

namespace fs = std::filesystem;

class FterenTest : public SceneryFixture {
 protected:
  FterenTest() : scope(&asker) {}
  void SetUp() override {
    SceneryFixture::SetUp();
    plat::RootPath::ClearCache();
    GisDataFolder = "gisdata\\";
  }
  void TearDown() override {
    window.reset();
    delete CurrentMapy;
    CurrentMapy = nullptr;
    delete store::CurrentCellFile;
    store::CurrentCellFile = nullptr;
    ProgramIni.reset();
    SceneryFixture::TearDown();
  }
  TFTeren& Open() {
    window = std::make_unique<TFTeren>();
    return *window;
  }
  plat::ScriptedAsker asker;
  plat::AskerScope scope;
  std::unique_ptr<TFTeren> window;
};

TEST_F(FterenTest, ConstructionPreparesFoldersUnitsAndPalette) {
  Load("camera 100 5 -30 0 90 0 endcamera\n");
  testing_support::WriteFile(dir / "SRTM" / "n52e019.hgt", "x");
  TFTeren& w = Open();
  EXPECT_EQ(FTeren, &w);
  EXPECT_TRUE(fs::is_directory(dir / "gisdata"));
  EXPECT_TRUE(fs::exists(dir / "gisdata" / "SRTM" / "n52e019.hgt"));  // moved under the GIS folder
  EXPECT_NE(CurrentMapy, nullptr);
  ASSERT_NE(store::CurrentCellFile, nullptr);
  EXPECT_FALSE(store::CurrentCellFile->Loaded());
  EXPECT_TRUE(w.View.NotShownYet);
  EXPECT_EQ(w.View.ActiveLayer, 6);
  EXPECT_EQ(w.View.PowerFilter, -1);
  EXPECT_DOUBLE_EQ(w.View.UnitsPerMetre, 1024);
  EXPECT_EQ(w.LiBoZoom->count(), 10);
  EXPECT_EQ(w.View.ZoomShift, 12);  // shift 16 lies above the list: its first row
  EXPECT_DOUBLE_EQ(MapScale, 1024);
  // "Tło mapy" off: black rails, white roads, "Tory" checked and disabled.
  EXPECT_EQ(w.View.ColourStraight, 0u);
  EXPECT_EQ(w.View.ColourRoadArc, 0xFFFFFFu);
  EXPECT_TRUE(w.ChBoTracks->isChecked());
  EXPECT_FALSE(w.ChBoTracks->isEnabled());
  EXPECT_EQ(w.ChBoEnds->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Podgląd terenu"));
}

TEST_F(FterenTest, OriginFromTheSettingsOnceForASceneryWithoutOne) {
  testing_support::WriteFile(dir / "VARNOLET.INI", "[VARNOLET]\ngeox=abc\ngeoy=321\ngeosystem=XY\n");
  SymScenery& s = Load("camera 100 5 -30 0 90 0 endcamera\n");
  ProgramIni = std::make_unique<plat::IniFile>(dir / "VARNOLET.INI");
  TFTeren& w = Open();
  EXPECT_DOUBLE_EQ(s.originX, 488);  // no integer: the default
  EXPECT_DOUBLE_EQ(s.originY, 321);
  EXPECT_EQ(s.coordinateSystem, "XY");
  w.show();
  EXPECT_EQ(w.View.GeoOriginX, 488000);
  EXPECT_EQ(w.View.GeoOriginY, 321000);
  // The origin entry shows the origin; the centre's fields name it in their tool tips.
  EXPECT_EQ(w.EditX->text().toStdString(), "488000");
  EXPECT_EQ(w.EditY->text().toStdString(), "321000");
  EXPECT_NE(w.EdCentreX->toolTip().indexOf("488000"), -1);
  EXPECT_NE(w.EdCentreY->toolTip().indexOf("321000"), -1);
  EXPECT_FALSE(w.mmGodla->isEnabled());  // not PUWG 1992
  // A scenery loaded later without an origin keeps none: the settings are read at construction.
  w.hide();
  s.originX = s.originY = 0;
  w.show();
  EXPECT_EQ(w.View.GeoOriginX, 0);
}

TEST_F(FterenTest, ShowCentresOnTheFirstCameraOnceAndKeepsTheCentre) {
  Load("//$g PUWG1992 488123.7 320000\ncamera 100 5 -30 0 90 0 endcamera\ncamera 7 0 7 0 0 0 endcamera\n");
  TFTeren& w = Open();
  w.show();
  EXPECT_FALSE(w.View.NotShownYet);
  EXPECT_EQ(w.View.ViewCentreX, -102399);  // trunc(-1024 * 100 + 0.5)
  EXPECT_EQ(w.View.ViewCentreY, 30720);
  EXPECT_EQ(w.View.GeoOriginX, 488000);
  EXPECT_TRUE(w.mmGodla->isEnabled());
  w.View.ViewCentreX = 5;
  w.hide();
  w.show();
  EXPECT_EQ(w.View.ViewCentreX, 5);
}

// Controls whose work is not in this build are disabled with a tool tip saying so; the drawing
// boxes come alive once their hook is set. "Przelicz obszary" and "Pokaż obsz." follow the areas'
// hook, which this build sets.
TEST_F(FterenTest, ControlsWithoutTheirWorkAreDisabledAndSaySo) {
  Load("//$g PUWG1992 488123.7 320000\ncamera 100 5 -30 0 90 0 endcamera\n");
  TFTeren& w = Open();
  w.show();
  // The scaling preview, the areas, the map tiles and the print frame are drawn by this build.
  for (QWidget* c : std::initializer_list<QWidget*>{w.ChBoSkalowanie, w.ChBoAreas, w.Button13, w.ChBoMap,
                                                     w.ChBoDrukOb})
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  const auto areas = w.View.DrawAreas;
  w.View.DrawAreas = nullptr;
  w.hide();
  w.show();
  for (QWidget* c : std::initializer_list<QWidget*>{w.ChBoAreas, w.Button13}) {
    SCOPED_TRACE(c->objectName().toStdString());
    EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(c->toolTip().isEmpty());
  }
  auto nothing = [](canvas::MapCanvas&) {};
  w.View.DrawTiles = w.View.DrawPrintFrame = w.View.DrawAreas = w.View.DrawScalingPreview = nothing;
  w.hide();
  w.show();
  for (QCheckBox* c : {w.ChBoAreas, w.ChBoSkalowanie}) {
    SCOPED_TRACE(c->objectName().toStdString());
    EXPECT_TRUE(c->isEnabled());
    EXPECT_TRUE(c->toolTip().isEmpty());
  }
  EXPECT_TRUE(w.Button13->isEnabled());
  w.View.DrawTiles = w.View.DrawPrintFrame = w.View.DrawScalingPreview = nullptr;
  w.View.DrawAreas = areas;
}

// "Wczytaj SRTM" is offered only when the GIS folder's "SRTM" holds a height tile.
TEST_F(FterenTest, SrtmButtonWaitsForATile) {
  Load("camera 100 5 -30 0 90 0 endcamera\n");
  TFTeren& w = Open();
  w.show();
  EXPECT_FALSE(w.BuSRTMload->isEnabled());
  EXPECT_FALSE(w.BuSRTMload->toolTip().isEmpty());
  testing_support::WriteFile(dir / "gisdata" / "SRTM" / "N52E019.HGT", "x");
  w.hide();
  w.show();
  EXPECT_TRUE(w.BuSRTMload->isEnabled());
  EXPECT_TRUE(w.BuSRTMload->toolTip().isEmpty());
}

TEST_F(FterenTest, NoCameraLeavesTheCentreAtTheOrigin) {
  Load("node -1 0 s sound 0 0 0 a.wav endsound\n");
  TFTeren& w = Open();
  w.show();
  EXPECT_EQ(w.View.ViewCentreX, 0);
  EXPECT_EQ(w.View.ViewCentreY, 0);
}

TEST_F(FterenTest, PaletteBoxes) {
  Load("");
  TFTeren& w = Open();
  w.ChBoMap->setChecked(true);
  w.ChBoMapClick(w.ChBoMap);
  EXPECT_EQ(w.View.ColourStraight, 0x0000FFu);
  EXPECT_EQ(w.View.ColourRoad, 0x00FFFFu);
  EXPECT_EQ(w.View.GroupColours[0], 0x0000FFu);
  EXPECT_TRUE(w.ChBoTracks->isEnabled());
  w.ChBoArchBlue->setChecked(true);
  w.ChBoArchBlueClick(w.ChBoArchBlue);
  EXPECT_EQ(w.View.ColourArc, 0xFF0000u);
  EXPECT_EQ(w.View.ColourArcOther, 0xFF8080u);
  EXPECT_EQ(w.View.ColourRoadArcOther, 0xFF8080u);
  w.ChBoMapClick(w.ChBoMap);  // the same boxes through "Tło mapy"
  EXPECT_EQ(w.View.ColourArcOther, 0xFF80E0u);
  EXPECT_EQ(w.View.ColourRoadArcOther, 0xFFC0C0u);
  w.ChBoTracks->setChecked(false);
  w.ChBoMap->setChecked(false);
  w.ChBoMapClick(w.ChBoMap);
  EXPECT_TRUE(w.ChBoTracks->isChecked());
  EXPECT_FALSE(w.ChBoTracks->isEnabled());
}

TEST_F(FterenTest, LayerMenuByItsTable) {
  Load("");
  TFTeren& w = Open();
  struct Row {
    int tag;
    bool triangles, wires;
    int layer, checkedItem;
  } rows[] = {
      {2, true, false, 12, 2}, {1, false, true, 7, 1},  {4, false, true, 20, 4},
      {3, false, true, 10, 4},  // disabled item: the layer changes, the check mark stays
      {5, false, true, 18, 4}, {0, false, false, 6, 0}, {9, false, false, 6, 0},
  };
  for (const Row& r : rows) {
    viewer::ViewerSelection.Set(viewer::Held::Track, reinterpret_cast<SymItem*>(&w), CurrentScenery);
    viewer::ViewerSelection.Set(viewer::Held::Memory, reinterpret_cast<SymItem*>(&w), CurrentScenery);
    w.mmWarstwaClick(r.tag);
    EXPECT_EQ(w.ChBoTriangles->isChecked(), r.triangles) << r.tag;
    EXPECT_EQ(w.ChBoDruty->isChecked(), r.wires) << r.tag;
    EXPECT_EQ(w.View.ActiveLayer, r.layer) << r.tag;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(w.mmLayers[i]->isChecked(), i == r.checkedItem) << r.tag << " " << i;
    EXPECT_EQ(viewer::SelectedTrack, nullptr);
    EXPECT_EQ(viewer::MemoryTrack, nullptr);
  }
  EXPECT_FALSE(w.mmLayers[3]->isEnabled());
  EXPECT_FALSE(w.mmLayers[5]->isEnabled());
  // "Edycja trójkątów" clicked by the user switches the layer through the menu.
  w.ChBoTriangles->click();
  EXPECT_EQ(w.View.ActiveLayer, 12);
  EXPECT_TRUE(w.mmLayers[2]->isChecked());
  w.ChBoTriangles->click();
  EXPECT_EQ(w.View.ActiveLayer, 6);
}

TEST_F(FterenTest, SaveMainFileKeepsABackupAndReportsAFailure) {
  const std::string text = "// glowny\ncamera 100 5 -30 0 90 0 endcamera\n";
  SymScenery& s = Load(text);
  ProgramIni = std::make_unique<plat::IniFile>(dir / "VARNOLET.INI");
  TFTeren& w = Open();
  w.mmZapiszClick();
  EXPECT_TRUE(asker.Questions().empty());
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "test_1.scn"), text);
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "test.scn"), text);

  // A main file that cannot be replaced: told, never lost.
  s.firstChild->MarkModified();
  ::chmod((dir / "scenery" / "test.scn").c_str(), 0444);
  w.mmZapiszClick();
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_NE(asker.Questions()[0].text.find("Nie zapisano pliku"), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(dir / "scenery" / "test.scn"), text);
  EXPECT_TRUE(fs::exists(dir / "scenery" / "test_2.scn"));
  ::chmod((dir / "scenery" / "test.scn").c_str(), 0644);
}

TEST_F(FterenTest, WithoutASceneryNothingHappens) {
  Load("");
  TFTeren& w = Open();
  CurrentScenery = nullptr;
  w.show();
  EXPECT_TRUE(w.View.NotShownYet);
  w.mmZapiszClick();
  w.DrawView(true);
  EXPECT_TRUE(asker.Questions().empty());
  CurrentScenery = scenery.get();
}

// A cell division that does not arrive is told with the cause.
TEST_F(FterenTest, ACellDivisionThatDoesNotArriveSaysWhy) {
  Load("//$g PUWG1992 500000 250000\n");
  TFTeren& w = Open();
  w.Button7Click();  // no web-service client in this program: nothing can arrive
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(asker.Questions()[0].text.rfind("Nie pobrano pakietu puwg1992.7z", 0), 0u) << asker.Questions()[0].text;
  EXPECT_NE(asker.Questions()[0].text.find("Okno komunikacji z serwerem nie jest dostępne."_cp), std::string::npos)
      << asker.Questions()[0].text;
}

TEST_F(FterenTest, MissingWaterShapesAreToldAndTheBoxCleared) {
  Load("//$g PUWG1992 500000 250000\n");
  TFTeren& w = Open();
  w.show();
  w.ChBoSWBD->setChecked(true);
  w.BuSWBDClick();
  EXPECT_FALSE(w.ChBoSWBD->isChecked());
  EXPECT_EQ(w.View.ShapeFile, nullptr);
  ASSERT_EQ(asker.Questions().size(), 1u);
  EXPECT_EQ(asker.Questions()[0].text.rfind("Brak pliku gisdata\\SWBD\\", 0), 0u);
  EXPECT_NE(asker.Questions()[0].text.find(".shp"), std::string::npos);
  w.BuSRTMloadClick();  // missing tiles leave an empty grid
  EXPECT_NE(w.View.HeightGrid, nullptr);
}

// "Wczytaj dane SRTM" loads the degree square of the scenery's geographic origin, wherever the
// view stands, and a second load reuses the grid.
TEST_F(FterenTest, SrtmLoadTakesTheOriginsDegreeSquare) {
  Load("//$g PUWG1992 637000 486000\n");  // 52.2 N, 21.0 E
  TFTeren& w = Open();
  w.show();
  EXPECT_EQ(w.BuSRTMload->text(), "Wczytaj dane SRTM");
  w.View.ViewCentreX = 150000 * 1024;  // 150 km east: past 23 E
  w.BuSRTMloadClick();
  ASSERT_NE(w.View.HeightGrid, nullptr);
  // No tiles here: the result line says which were missing, and where.
  const std::string result = plat::Cp1250FromQString(w.statusBar()->currentMessage());
  EXPECT_EQ(result.rfind("Nie wczytano danych SRTM: brak pełnych kafli n51e021.hgt, n52e021.hgt"_cp.data(), 0), 0u) << result;
  EXPECT_NE(result.find("SRTM\\"), std::string::npos) << result;
  const SRTM* grid = w.View.HeightGrid.get();
  // The origin's whole degrees, 21 E and 52 N, as SRTM::Load places its window about them.
  EXPECT_NEAR(grid->lon0, 21.00041, 1e-9);
  EXPECT_NEAR(grid->lat0, 51.5 - 0.00042, 1e-9);
  w.BuSRTMloadClick();
  EXPECT_EQ(w.View.HeightGrid.get(), grid);
}

TEST_F(FterenTest, PanButtonsMoveByHalfAScreenStep) {
  Load("");
  TFTeren& w = Open();
  w.show();
  w.LiBoZoom->setCurrentRow(3);  // shift 9
  w.LiBoZoomClick();
  w.Button3Click();
  EXPECT_EQ(w.View.ViewCentreX, 250 << 9);
  w.Button4Click();
  w.Button4Click();
  EXPECT_EQ(w.View.ViewCentreY, 2 * (250 << 9));
  w.Button2Click();
  w.Button1Click();
  EXPECT_EQ(w.View.ViewCentreX, 0);
  EXPECT_EQ(w.View.ViewCentreY, 250 << 9);
  w.View.ViewCentreX = 2147483000;
  w.Button3Click();  // stops at the end of the range
  EXPECT_EQ(w.View.ViewCentreX, 2147483647);
}

namespace {

// A shapefile of one PolygonZ record: one part through the given (longitude, latitude) points.
std::string PolygonShapes(const std::vector<MapPoint>& points) {
  std::string record;
  auto le = [&record](const void* p, size_t n) { record.append(static_cast<const char*>(p), n); };
  const int32_t type = 15, parts = 1, count = int32_t(points.size()), start = 0;
  const double zero = 0;
  le(&type, 4);
  for (int i = 0; i < 4; ++i) le(&zero, 8);  // the box is not read
  le(&parts, 4);
  le(&count, 4);
  le(&start, 4);
  for (const MapPoint& p : points) le(&p.x, 8), le(&p.y, 8);
  for (size_t i = 0; i < points.size() + 2; ++i) le(&zero, 8);  // heights and their range
  auto be = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
  };
  std::string file;
  be(file, 9994);
  file.append(20, '\0');
  be(file, uint32_t((100 + 8 + record.size()) / 2));
  const int32_t version = 1000;
  file.append(reinterpret_cast<const char*>(&version), 4);
  file.append(reinterpret_cast<const char*>(&type), 4);
  file.append(100 - file.size(), '\0');
  be(file, 1);
  be(file, uint32_t(record.size() / 2));
  return file + record;
}

}  // namespace

TEST_F(FterenTest, WaterShapesOfTheAreaAreLoadedAndDrawnInPuwg1992) {
  Load("//$g PUWG1992 500000 250000\n");
  TFTeren& w = Open();
  w.show();
  double lon = 0, lat = 0;
  w.View.CentreGeographic(lon, lat);
  testing_support::WriteFile(dir / "gisdata" / "SWBD" / (SwbdTileName(lon, lat) + ".shp"),
                             PolygonShapes({{lon, lat}, {lon + 0.001, lat}, {lon + 0.001, lat + 0.001}}));
  w.BuSWBDClick();
  EXPECT_TRUE(asker.Questions().empty());
  ASSERT_NE(w.View.ShapeFile, nullptr);
  EXPECT_TRUE(w.ChBoSWBD->isChecked());
  const ShapeRecord* record = w.View.ShapeFile->RecordAt(0);
  ASSERT_NE(record, nullptr);
  // The first point is the view centre, now in PUWG 1992 metres.
  EXPECT_NEAR(record->Point(0)->x, 500000, 0.01);
  EXPECT_NEAR(record->Point(0)->y, 250000, 0.01);
  RecordingCanvas canvas(800, 600);
  w.View.DrawView(canvas, scenery.get());
  EXPECT_EQ(canvas.Count("line"), 2);
  // Drawn from the last part's first point on: the first segment starts at the view centre.
  const std::string start =
      "line " + std::to_string(w.View.HalfWidth) + "," + std::to_string(w.View.HalfHeight) + " ";
  ASSERT_FALSE(canvas.ops.empty());
  EXPECT_EQ(canvas.ops[1].rfind(start, 0), 0u) << canvas.ops[1];
  EXPECT_NE(canvas.ops[1].find(" FF0000"), std::string::npos);
}

// A zoom step keeps the scene point at the middle of the image where it is, also after pans, and
// "Środek widoku" follows the view's centre.
TEST_F(FterenTest, ZoomKeepsTheCentreAndTheCentreIsShown) {
  Load(
      "camera 100 5 -30 0 90 0 endcamera\n"
      "node -1 0 t1 track normal 100 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 0 0 0 0 0 0 0 0 0 "
      "0 5 0 0 0 0 endtrack\n");
  TFTeren& w = Open();
  w.resize(900, 560);
  w.show();
  QApplication::processEvents();
  QWidget* image = nullptr;  // the drawing beside the scroll bar
  for (QWidget* c : w.Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (c != w.ScrollBarV) image = c;
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(w.View.HalfWidth, image->width() / 2);
  ASSERT_EQ(w.View.HalfHeight, image->height() / 2);
  auto middle = [&] { return w.View.ScreenToView(image->width() / 2, image->height() / 2); };
  w.Button3Click();  // ">"
  w.Button4Click();  // "W dół"
  const std::string east = w.EdCentreX->property("centre").toString().toStdString();
  const std::string north = w.EdCentreY->property("centre").toString().toStdString();
  const int32_t unitsPerPixel = w.View.UnitsPerPixel;
  const auto before = middle();
  for (int row : {5, 3, 7, 0}) {
    w.LiBoZoom->setCurrentRow(row);
    w.LiBoZoomClick();
    const auto after = middle();
    EXPECT_LE(std::abs(after.first - before.first), std::max(unitsPerPixel, w.View.UnitsPerPixel)) << row;
    EXPECT_LE(std::abs(after.second - before.second), std::max(unitsPerPixel, w.View.UnitsPerPixel)) << row;
  }
  EXPECT_EQ(w.EdCentreX->property("centre").toString().toStdString(), east);
  w.Button2Click();  // "<" moves the centre west
  EXPECT_LT(std::stoll(w.EdCentreX->property("centre").toString().toStdString()), std::stoll(east));
  EXPECT_EQ(w.EdCentreY->property("centre").toString().toStdString(), north);
  // The fields themselves show it, not only a tool tip.
  EXPECT_EQ(w.EdCentreX->text(), w.EdCentreX->property("centre").toString());
  EXPECT_EQ(w.EdCentreY->text().toStdString(), north);
  EXPECT_TRUE(w.EdCentreX->isReadOnly());
  w.Button1Click();  // "W górę" moves it north
  EXPECT_GT(w.EdCentreY->text().toLongLong(), std::stoll(north));
  w.LiBoZoom->setCurrentRow(2);
  w.LiBoZoomClick();
  EXPECT_EQ(w.EdCentreX->text(), w.EdCentreX->property("centre").toString());
}

// Shown once, the fields hold the first camera's place, not the origin.
TEST_F(FterenTest, CentreFieldsStartAtTheFirstCamera) {
  Load("//$g PUWG1992 488000 320000\ncamera 100 5 -30 0 90 0 endcamera\n");
  TFTeren& w = Open();
  w.show();
  QApplication::processEvents();
  // The view's x runs west: the camera at x = 100, z = -30 stands at 487900, 319970.
  EXPECT_EQ(w.EdCentreX->text().toStdString(), "487900");
  // The origin entry holds the origin, not the centre.
  EXPECT_EQ(w.EditX->text().toStdString(), "488000");
  EXPECT_EQ(w.EdCentreY->text().toStdString(), "319970");
  EXPECT_EQ(w.EdCentreX->property("centre").toString().toStdString(), "487900");
}

// One language: every caption the viewer shows has its English text in the sample's language
// file, the window takes it when it shows after the launcher chose English, and Polish again
// when the launcher goes back.
TEST_F(FterenTest, TheSampleEnglishFileCoversTheWindow) {
  Load("camera 100 5 -30 0 90 0 endcamera\n");
  fs::create_directories(dir / "download");
  for (const char* name : {"lang-en.ini", "lang-pl.ini"})
    fs::copy_file(testing_support::SourceDir() / "sample" / "download" / name, dir / "download" / name);
  TFTeren& w = Open();
  TLanguage english;
  english.Select("en");
  ASSERT_TRUE(english.HasFile());
  EXPECT_EQ(english.MissingCaptions(&w), std::vector<std::string>());
  struct LanguageReset {
    ~LanguageReset() { CurrentLanguage = TLanguage(); }
  } reset;
  CurrentLanguage.Select("en");
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.ChBoTracks->text(), "Tracks");
  EXPECT_EQ(w.Button1->text(), "Up");
  EXPECT_EQ(w.mmZapisz->text(), "Save the main file");
  EXPECT_EQ(w.findChild<QLabel*>("LabelX")->text(), "Centre X coordinate");
  w.hide();
  CurrentLanguage.Select("pl");
  w.show();
  EXPECT_EQ(w.ChBoTracks->text(), "Tory");
  EXPECT_EQ(w.findChild<QLabel*>("LabelX")->text(), QString::fromUtf8("Współrzędna X środka"));
}

// No caption of the window reads as UTF-8 bytes taken for Windows-1250 ("bryĹ‚a" for "bryła"):
// the letters such a misreading makes never stand in a Polish caption.
TEST_F(FterenTest, NoCaptionIsMisreadUtf8) {
  Load("");
  TFTeren& w = Open();
  const QString misread = QString::fromUtf8("ĹÄĂÅ");
  auto check = [&](const QString& text, const QString& where) {
    for (QChar c : misread) EXPECT_FALSE(text.contains(c)) << where.toStdString() << ": " << text.toStdString();
  };
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) check(b->text(), b->objectName());
  for (QLabel* l : w.findChildren<QLabel*>()) check(l->text(), l->objectName());
  for (QAction* a : w.findChildren<QAction*>()) check(a->text(), a->objectName());
  for (QTabWidget* t : w.findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) check(t->tabText(i), t->objectName());
  EXPECT_TRUE(w.findChild<QPushButton*>("BuCityGMLblisko")->text().contains(QString::fromUtf8("bryła")));
}
