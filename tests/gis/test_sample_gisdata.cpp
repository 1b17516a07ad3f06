// The sample root's GIS data: sample/gisdata/NMT/slaskie.txt (a 100 m NMT-100 grid over the
// area of sample/vsfdata/przyklad.vsf), NMT/gdyniaosm.txt (OSM points 0.3 m east of the sample
// store's track ends), NMT/punkty_kml.txt (a KML LineString beside the first straight) and
// pl692x654.jpg (our own overview drawing) are made by the code below; the test makes them again
// and compares. With VARNOLET_WRITE_SAMPLE set, it writes them instead.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "common/Puwg.h"
#include "gis/Newstore.h"
#include "gis/Terrainpoints.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path folder = testing_support::SourceDir() / "sample" / "gisdata";
  return folder;
}

std::string Column(double v) {
  std::string t = plat::FormatFloat("0.00", v);
  return std::string(t.size() < 9 ? 9 - t.size() : 0, ' ') + t;
}

// East 636.5 to 638 km, north 485.5 to 487 km; the ground rises 1 m in 100 m to the north.
std::string Slaskie() {
  std::string out;
  for (int north = 485500; north <= 487000; north += 100)
    for (int east = 636500; east <= 638000; east += 100)
      out += Column(east) + " " + Column(north) + " " + Column(100 + (north - 486000) / 100.0) + "\r\n";
  return out;
}

std::string LatLon(double east, double north) {
  MapPoint m{east, north};
  PuwgToLatLon(m);
  return plat::FormatFloat("0.0000000000", m.y) + " " + plat::FormatFloat("0.0000000000", m.x);
}

std::string GdyniaOsm() {
  store::BinManager s;
  EXPECT_EQ(s.LoadFromFile(testing_support::SourceDir() / "sample" / "vsfdata" / "przyklad.vsf"),
            store::VsfLoad::Loaded);
  const double east = s.Header()->OriginEastKm() * 1000.0, north = s.Header()->OriginNorthKm() * 1000.0;
  std::set<std::pair<int32_t, int32_t>> ends;
  std::string out;
  s.EachCountedSlot([&](store::VsfRecord* r) {
    if (r->Layer() != gis::kTrackLayer) return;
    for (const store::StorePoint& p : {r->End1(), r->End2()})
      if (ends.insert({p.x, p.y}).second)
        out += LatLon(east + p.x / 8192.0 + 0.3, north + p.y / 8192.0) + "\r\n";
  });
  store::CurrentStore = nullptr;
  return out;
}

std::string PunktyKml() {
  std::string line = "<LineString><coordinates>";
  for (int i = 0; i < 3; ++i) {
    MapPoint m{637000.0 + 50 * i, 486000.0 + 10};
    PuwgToLatLon(m);
    line += (i ? " " : "") + plat::FormatFloat("0.0000000000", m.x) + "," + plat::FormatFloat("0.0000000000", m.y) +
            ",100.1";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml>\r\n<Placemark><name>Przyklad</name>\r\n" + line +
         "</coordinates></LineString>\r\n</Placemark>\r\n</kml>\r\n";
}

// A rough outline of the country, one pixel a kilometre, and a dot on the sample scenery.
QImage Overview() {
  QImage picture(692, 654, QImage::Format_RGB32);
  picture.fill(qRgb(214, 232, 246));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  auto at = [](int eastKm, int northKm) {
    return QPoint(eastKm - gis::kOverviewEastKm, 654 + gis::kOverviewNorthKm - northKm);
  };
  const QPolygon land({at(215, 600), at(330, 700), at(470, 760), at(560, 740), at(690, 725), at(800, 700),
                       at(860, 560), at(830, 420), at(860, 280), at(780, 190), at(700, 140), at(560, 150),
                       at(470, 230), at(360, 280), at(260, 360), at(190, 500)});
  p.setPen(QPen(QColor(90, 110, 70), 2));
  p.setBrush(QColor(226, 236, 200));
  p.drawPolygon(land);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 40, 40));
  p.drawEllipse(at(637, 486), 4, 4);
  return picture;
}

}  // namespace

TEST(SampleGisData, PointFilesAreMadeByTheCodeAbove) {
  const struct {
    const char* name;
    std::string text;
  } files[] = {{"NMT/slaskie.txt", Slaskie()}, {"NMT/gdyniaosm.txt", GdyniaOsm()}, {"NMT/punkty_kml.txt", PunktyKml()}};
  for (const auto& f : files) {
    if (std::getenv("VARNOLET_WRITE_SAMPLE")) testing_support::WriteFile(Folder() / f.name, f.text);
    EXPECT_EQ(testing_support::ReadFile(Folder() / f.name), f.text) << f.name;
  }
  EXPECT_EQ(std::count(files[0].text.begin(), files[0].text.end(), '\n'), 16 * 16);
}

TEST(SampleGisData, OverviewIsOurDrawingAtOnePixelAKilometre) {
  const fs::path file = Folder() / std::string(gis::kOverviewFile);
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(Overview().save(QString::fromStdString(file.string()), "JPG", 85));
  }
  QImage shown;
  ASSERT_TRUE(shown.load(QString::fromStdString(file.string()), "JPG"));
  EXPECT_EQ(shown.size(), QSize(692, 654));
}
