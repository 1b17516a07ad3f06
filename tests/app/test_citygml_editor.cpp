// The editor's "Importuj fundamenty CityGML…" on the sample: sample/gisdata/CityGML/<sheet>.gml
// (three buildings of our own beside przyklad.vsf's tracks, ground, four walls and a roof each,
// named by the map sheet of the view the editor opens with) is made by the code below; the test
// makes it again and compares (VARNOLET_WRITE_SAMPLE writes it instead), then imports it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <array>
#include <cstdlib>
#include <filesystem>

#include "common/Puwg.h"
#include "editor/EditorSample.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"

namespace fs = std::filesystem;

namespace {

// przyklad.vsf: origin 637 km east, 486 km north; the editor opens on (200 m, 28 m) from it.
constexpr double kSampleE0 = 637000, kSampleN0 = 486000;

std::string SampleSheet() {
  MapPoint centre{kSampleE0 + 200, kSampleN0 + 28};
  PuwgToLatLon(centre);
  return MapSheetCode(centre, -1);
}

std::string SampleGml() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<core:CityModel xmlns:core=\"http://www.opengis.net/citygml/2.0\" "
      "xmlns:bldg=\"http://www.opengis.net/citygml/building/2.0\" xmlns:gml=\"http://www.opengis.net/gml\">\r\n";
  auto pos = [](double e, double n, double h) {
    return "<gml:pos>" + std::to_string(int(kSampleE0 + e)) + "." + std::to_string(int(e * 10) % 10) + " " +
           std::to_string(int(kSampleN0 + n)) + ".0 " + std::to_string(int(h)) + ".0</gml:pos>";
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
  const struct {
    const char* key;
    double e, n;
  } buildings[] = {{"PL.VARNOLET.1", 150, 10}, {"PL.VARNOLET.2", 170, 10}, {"PL.VARNOLET.3", 190, 12}};
  for (const auto& b : buildings) {
    const double e0 = b.e, n0 = b.n, e1 = b.e + 12, n1 = b.n + 8;
    const std::string k = b.key;
    out += "<core:cityObjectMember><bldg:Building gml:id=\"" + k + "\">\r\n";
    out += surface("bldg:GroundSurface", k + "_G", {{e0, n0, 100}, {e0, n1, 100}, {e1, n1, 100}, {e1, n0, 100}});
    const double c[5][2] = {{e0, n0}, {e1, n0}, {e1, n1}, {e0, n1}, {e0, n0}};
    for (int w = 0; w < 4; ++w)
      out += surface("bldg:WallSurface", k + "_W" + std::to_string(w),
                     {{c[w][0], c[w][1], 100}, {c[w + 1][0], c[w + 1][1], 100}, {c[w + 1][0], c[w + 1][1], 106},
                      {c[w][0], c[w][1], 106}});
    out += surface("bldg:RoofSurface", k + "_R", {{e0, n0, 106}, {e1, n0, 106}, {e1, n1, 106}, {e0, n1, 106}});
    out += "</bldg:Building></core:cityObjectMember>\r\n";
  }
  return out + "</core:CityModel>\r\n";
}

class CityGmlEditor : public editor_test::EditorSampleTest {};

TEST_F(CityGmlEditor, SampleFoundationsBesideTheTrack) {
  const fs::path sample = testing_support::SourceDir() / "sample" / "gisdata" / "CityGML" / (SampleSheet() + ".gml");
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) testing_support::WriteFile(sample, SampleGml());
  ASSERT_EQ(testing_support::ReadFile(sample), SampleGml()) << sample;

  fs::create_directories(root_ / "gisdata" / "CityGML");
  const fs::path copy = root_ / "gisdata" / "CityGML" / sample.filename();
  fs::copy_file(sample, copy);
  TFEditor& e = Open();
  std::string offered;
  e.OpenDialogGML = [&](const std::string& start) {
    offered = start;
    return copy.string();
  };
  for (const bool triangles : {false, true}) {
    e.CityGMLtrojkaty1->setChecked(triangles);
    const int before = e.Store.SlotCount();
    e.ImportujCityGML1->trigger();
    QApplication::processEvents();
    EXPECT_EQ(fs::path(offered).lexically_relative(root_.path()).generic_string().empty()
                  ? fs::path(offered).generic_string()
                  : fs::path(offered).lexically_relative(root_.path()).generic_string(),
              "gisdata/CityGML/" + SampleSheet() + ".gml")
        << "the dialog offers the sheet's file, not a pattern";
    int points = 0, tris = 0, others = 0;
    for (int n = before; n < e.Store.SlotCount(); ++n) {
      const store::VsfRecord* r = e.Store.SlotAt(n);
      if (r->Layer() == 0x12) ++points;
      else if (r->Layer() == 0x32) ++tris;
      else if (r->kind != 0) ++others;
    }
    // Three ground rings of four corners; the second run finds its points again.
    EXPECT_EQ(points, triangles ? 0 : 12) << triangles;
    EXPECT_EQ(tris, triangles ? 6 : 0) << triangles;
    EXPECT_EQ(others, 0);
    // The rings went into the store: the title names the file read and what was added, no .scm.
    EXPECT_EQ(e.windowTitle().toStdString(), "Przetworzono plik " + SampleSheet() + ".gml: dodano obrysów 3, punktów " +
                                                 std::to_string(triangles ? 0 : 12) + ", trójkątów " +
                                                 std::to_string(triangles ? 6 : 0) + "; problemy: 0");
  }
  EXPECT_EQ(testing_support::ReadFile(root_ / "gisdata" / "CityGML" / (SampleSheet() + ".txt")),
            "PL.VARNOLET.1=\r\nPL.VARNOLET.2=\r\nPL.VARNOLET.3=\r\n");
  // Cancelled, or a pattern chosen: nothing happens.
  const int slotCount = e.Store.SlotCount();
  for (const std::string& answer : {std::string(), (root_ / "gisdata" / "*.gml").string()}) {
    e.OpenDialogGML = [&](const std::string&) { return answer; };
    e.ImportujCityGML1->trigger();
  }
  EXPECT_EQ(e.Store.SlotCount(), slotCount);
}

}  // namespace
