// A user's walk through the terrain tools and the CityGML conversion on przyklad.scn, offscreen:
// the viewer opened from the launcher, "Stała wysokość" over the terrain's region, "M:=P" on the
// track t3 and "Uklep pod torem" (the platform's nodes tamped and drawn red), "Konwertuj bryły
// CityGML" with the sample's sheet file (sample/gisdata/CityGML/<sheet>.gml, three buildings by
// the station, made by the code below and compared; VARNOLET_WRITE_SAMPLE writes it), the written
// scenery loaded with six nodes a building, "Zapisz" keeping the changed nodes; and a broken
// CityGML file reported in the caption with nothing written.
#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTabWidget>
#include <array>
#include <cstdlib>
#include <QStatusBar>
#include <filesystem>
#include <string>
#include <vector>

#include "ViewerWalkTest.h"
#include "common/Puwg.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/QtText.h"
#include "scenery/Symtriangles.h"
#include "support/WindowTexts.h"
#include "viewer/Terenpick.h"

namespace fs = std::filesystem;

namespace {

// przyklad.scn: "//$g PUWG1992 500000.5 250000", the view opening on its first camera (600, -12).
constexpr double kWalkE0 = 500000, kWalkN0 = 250000;

std::string WalkSheet() {
  MapPoint centre{kWalkE0 - 600, kWalkN0 - 12};
  PuwgToLatLon(centre);
  return MapSheetCode(centre, -1);
}

// Three box buildings north and south of the station's tracks, with ids of the national form:
// "ID-", four characters, 44 characters of key, then "_" and the surface.
std::string WalkGml() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\" "
      "xmlns:bldg=\"http://www.opengis.net/citygml/building/2.0\" xmlns:gml=\"http://www.opengis.net/gml\">\r\n";
  auto pos = [](double x, double z, double h) {
    return "<gml:pos>" + plat::FloatToStr(kWalkE0 - x) + " " + plat::FloatToStr(kWalkN0 + z) + " " +
           plat::FloatToStr(h) + "</gml:pos>";
  };
  auto surface = [&](const char* kind, const std::string& id, const std::vector<std::array<double, 3>>& ring) {
    std::string text = std::string("<bldg:boundedBy><") + kind +
                       "><bldg:lod2MultiSurface><gml:MultiSurface><gml:surfaceMember><gml:Polygon gml:id=\"" + id +
                       "\"><gml:exterior><gml:LinearRing>";
    for (const auto& p : ring) text += pos(p[0], p[1], p[2]);
    text += pos(ring[0][0], ring[0][1], ring[0][2]);
    return text + "</gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
                  "</bldg:lod2MultiSurface></" + kind + "></bldg:boundedBy>\r\n";
  };
  // Scene x and z of the south-east corner, the building's size and its height.
  const struct {
    char number;
    double x, z, w, d, h;
  } buildings[] = {{'1', 520, 12, 14, 9, 7}, {'2', 545, 12, 10, 8, 6}, {'3', 560, -22, 20, 10, 9}};
  for (const auto& b : buildings) {
    const std::string key = std::string("ID-0001-7d3f2c1a-0b4e-4c5d-9e8f-00000000000") + b.number;
    // x grows westwards: the building runs from x to x + w and from z to z + d.
    const double x0 = b.x, x1 = b.x + b.w, z0 = b.z, z1 = b.z + b.d, h0 = 0, h1 = b.h;
    out += "<core:cityObjectMember><bldg:Building gml:id=\"" + key + "\">\r\n";
    out += surface("bldg:GroundSurface", key + "_G", {{x0, z0, h0}, {x1, z0, h0}, {x1, z1, h0}, {x0, z1, h0}});
    const double c[5][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}, {x0, z0}};
    for (int w = 0; w < 4; ++w)
      out += surface("bldg:WallSurface", key + "_W" + std::to_string(w),
                     {{c[w][0], c[w][1], h0}, {c[w + 1][0], c[w + 1][1], h0}, {c[w + 1][0], c[w + 1][1], h1},
                      {c[w][0], c[w][1], h1}});
    out += surface("bldg:RoofSurface", key + "_R", {{x0, z0, h1}, {x0, z1, h1}, {x1, z1, h1}, {x1, z0, h1}});
    out += "</bldg:Building></core:cityObjectMember>\r\n";
  }
  return out + "</core:CityModel>\r\n";
}

class TrianglesWalk : public ViewerWalkTest {
 protected:
  TFTeren& Open() {
    new TFMain();
    FMain->show();
    Choose("przyklad");
    FMain->Button3Click();
    EXPECT_NE(FTeren, nullptr);
    return *FTeren;
  }
  static SymTriangles* Peron() {
    const SymList* list = CurrentScenery->List(symtype::Triangles);
    for (int i = 0; list && i < list->Count(); ++i)
      if (auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i)); node && node->NodeName() == "peron") return node;
    return nullptr;
  }
  static SymTriangles* Terrain() {
    const SymList* list = CurrentScenery->List(symtype::Triangles);
    for (int i = 0; list && i < list->Count(); ++i)
      if (auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i)); node && node->vertices.size() == 6 &&
                                                                        node->vertices[0].x == -50)
        return node;
    return nullptr;
  }
};

TEST_F(TrianglesWalk, FlattenTampConvertAndSaveOnTheSample) {
  const fs::path sample = testing_support::SourceDir() / "sample" / "gisdata" / "CityGML" / (WalkSheet() + ".gml");
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) testing_support::WriteFile(sample, WalkGml());
  ASSERT_EQ(testing_support::ReadFile(sample), WalkGml()) << sample;
  fs::create_directories(root_ / "gisdata" / "CityGML");
  fs::copy_file(sample, root_ / "gisdata" / "CityGML" / sample.filename());

  TFTeren& w = Open();
  // The tab "Trójkąty" holds the heights and the SRTM load; "Uklep pod torem" stands on "Napraw".
  EXPECT_EQ(w.BuSRTMload->parentWidget(), w.TaShTrojkaty);
  EXPECT_EQ(w.BuUklepTri->parentWidget(), w.TaShNapraw);
  EXPECT_EQ(w.Button5->parentWidget(), w.TabSheet3);
  EXPECT_EQ(w.EdWys->text(), "281.5");
  w.PageControl1->setCurrentWidget(w.TaShTrojkaty);

  // "Stała wysokość" over a region holding the whole terrain node.
  w.View.RegionCorners[0] = {560, 0, -60};
  w.View.RegionCorners[2] = {-60, 0, 560};
  w.View.RegionValid = true;
  w.UpdateRegionRect();
  w.EdWysMin->setText("-1");
  w.EdWysMax->setText("1");
  w.BuYSet->click();
  SymTriangles* terrain = Terrain();
  ASSERT_NE(terrain, nullptr);
  for (size_t k = 0; k < terrain->vertices.size(); ++k) EXPECT_EQ(terrain->vertices[k].y, 281.5) << k;
  EXPECT_TRUE(terrain->IsModified());

  // "M:=P" on Point1 of t3, then "Uklep pod torem": the platform 26 m off is tamped and red.
  const SymPoint platformBefore = Peron()->vertices.Position(0);
  w.mmWarstwaClick(0);
  w.LiBoZoom->setCurrentRow(3);
  w.LiBoZoomClick();
  const auto [u, v] = w.View.R(600, 0);
  w.View.ViewCentreX = u;
  w.View.ViewCentreY = v;
  w.DrawView(true);
  Click(w, 600, 0);
  ASSERT_EQ(viewer::SelectedTrack, Named("t3"));
  w.RaGrPointSetItems[0]->setChecked(true);
  w.BuMem->click();
  EXPECT_EQ(w.View.MemoryPoint, SymPoint(533.8478, 0, 0));
  w.BuUklepTri->click();
  EXPECT_TRUE(w.ChBoTriBad->isChecked());
  EXPECT_TRUE(w.View.RegionValid);
  EXPECT_EQ(w.View.RegionCorners[0].x, 533.8478 + 50);
  SymTriangles* peron = Peron();
  ASSERT_NE(peron, nullptr);
  EXPECT_EQ(peron->BadMark, 1);
  EXPECT_LT(peron->vertices[0].y, platformBefore.y);
  EXPECT_TRUE(peron->IsModified());
  int red = 0;
  const QImage& map = w.MapImage();
  for (int y = 0; y < map.height(); ++y)
    for (int x = 0; x < map.width(); ++x) red += map.pixel(x, y) == qRgb(255, 0, 0);
  EXPECT_GT(red, 0);

  // "Konwertuj bryły CityGML": the dialog offers the view's sheet; the file chosen is written.
  std::string offered;
  w.OpenDialogGML = [&](const std::string& start) {
    offered = start;
    return (root_ / "gisdata" / "CityGML" / sample.filename()).string();
  };
  w.KonwertujBrylyCityGML1->trigger();
  EXPECT_NE(offered.find("CityGML"), std::string::npos);
  EXPECT_EQ(fs::path(offered).filename().string(), WalkSheet() + ".gml") << offered;
  EXPECT_EQ(offered.find('*'), std::string::npos) << "a file, not a pattern: " << offered;
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()), "Zapisano plik " + WalkSheet() + ".scm, problemy: 0");
  // The status line names both files written, not only the title.
  const std::string status = plat::Cp1250FromQString(w.statusBar()->currentMessage());
  EXPECT_NE(status.find("scenery\\" + WalkSheet() + ".scm"), std::string::npos) << status;
  EXPECT_NE(status.find("scenery\\blisko" + WalkSheet() + ".scm"), std::string::npos) << status;
  ASSERT_TRUE(Exists("scenery/" + WalkSheet() + ".scm"));
  ASSERT_TRUE(Exists("scenery/blisko" + WalkSheet() + ".scm"));
  EXPECT_TRUE(Exists("gisdata/CityGML/" + WalkSheet() + ".txt"));

  // "Zapisz" writes the main file; the changed nodes stay as the tools left them.
  w.mmZapiszClick();
  EXPECT_EQ(Peron()->BadMark, 1);
  EXPECT_EQ(Terrain()->vertices[0].y, 281.5);

  // The written scenery loads with six nodes a building.
  SymScenery written(nullptr, "scenery\\" + WalkSheet() + ".scm");
  SymScenery* shown = CurrentScenery;
  CurrentScenery = &written;
  written.Load(true);
  const SymList* nodes = written.List(symtype::Triangles);
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->Count(), 18);
  written.Clear();
  CurrentScenery = shown;
}

TEST_F(TrianglesWalk, BrokenCityGmlAndNoMemoryPointWriteNothing) {
  MakeDir("gisdata/CityGML");
  Write("gisdata/CityGML/zly.gml", "<?xml version=\"1.0\"?><core:CityModel><core:cityObjectMember><bldg:Bui");
  TFTeren& w = Open();
  w.OpenDialogGML = [&](const std::string&) { return (root_ / "gisdata" / "CityGML" / "zly.gml").string(); };
  w.KonwertujFundamentyCityGML->trigger();
  EXPECT_EQ(plat::Cp1250FromQString(w.windowTitle()).rfind("Błąd wczytania pliku (bajt "_cp, 0), 0u);
  EXPECT_FALSE(Exists("scenery/zly.scm"));
  // A cancelled dialog and a pattern do nothing.
  w.OpenDialogGML = [](const std::string& start) { return start; };
  w.KonwertujBrylyCityGML1->trigger();
  w.OpenDialogGML = [](const std::string&) { return std::string(); };
  w.KonwertujBrylyCityGML1->trigger();

  // Tamping without a memorised point refuses; the other tools with nothing selected do nothing.
  viewer::ViewerSelection.Set(viewer::Held::Memory, nullptr, CurrentScenery);
  const size_t asked = asker_.Questions().size();
  w.BuUklepTri->click();
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  EXPECT_NE(asker_.Questions().back().text.find("M:=P"), std::string::npos);
  EXPECT_FALSE(Peron()->BadMark);
  for (QAction* a : {w.mmtObetnij12, w.mmtObetnij34, w.Podzielnadwa1, w.Oznaczodwrocone1}) a->trigger();
  for (QPushButton* b : {w.Button8, w.Button21, w.BuGradient, w.Button5, w.BuCityGMLblisko}) b->click();
  // A height that is no number of its range is refused, naming its field; nothing changes.
  const double before = Terrain()->vertices[0].y;
  w.View.RegionCorners[0] = {560, 0, -60};
  w.View.RegionCorners[2] = {-60, 0, 560};
  w.EdWysMin->setText("-1000");
  w.EdWysMax->setText("1000");
  for (const char* junk : {"abc", "", "1e999", "nan", "6O", "1e6"}) {
    w.EdWys->setText(junk);
    w.BuYSet->click();
    EXPECT_EQ(Terrain()->vertices[0].y, before) << junk;
    EXPECT_NE(asker_.Questions().back().text.find("Pole \"Wysokość [m]\" przyjmuje liczbę od -100000 do 100000"_cp),
              std::string::npos)
        << junk;
  }
  for (QAction* a : {w.Importujnormalnie1, w.pomiprzyimportowaniu1, w.zapiszwosobnympliku1}) a->trigger();
}

}  // namespace

// Every caption of the viewer with its tools, the triangle tab's among them, reads as written.
TEST_F(TrianglesWalk, NoCaptionIsMisreadFromAnotherCodePage) {
  TFTeren& w = Open();
  EXPECT_EQ(w.BuCityGMLblisko->text().toStdString(), "CityGML: bryła do inego pliku (<)");
  for (const QString& text : testing_support::ShownTexts(&w))
    EXPECT_FALSE(testing_support::LooksMisread(text)) << text.toStdString();
}
