// Addresses of map-tile orders: the tile mirror's pre-cut tiles and the national map service's
// WMS requests, by layer and tile set.
#include <gtest/gtest.h>

#include "addons/Fclient.h"

namespace {

const std::string kMirror = "http://mirror.test", kWms = "http://wms.test";

// Fixes the position at 512300, 638400, so the tests vary only the size, pixels, layer, source and
// tile set.
std::string Address(int size, int pixels, const std::string& layer, bool geocache, const std::string& set) {
  return MapTileAddress(512300, 638400, size, pixels, layer, geocache, set, kMirror, kWms);
}

// The length is checked first because the subtraction is unsigned and would wrap around for a text
// shorter than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TEST(MapTileAddress, MirrorFolderComesFromTheSizeAndTheLayer) {
  // The folder number is pixels per 1000 units: 400 pixels over 100 units give 4000, and 500 over
  // 1000 give 500. The name joins both coordinates divided by 100, 5123 and 6384.
  EXPECT_EQ(Address(100, 400, "ORTOFOTOMAPA", true, "pl4k'21"), kMirror + "/gisdata/pl4000px/51236384.jpg");
  EXPECT_EQ(Address(1000, 500, "ORTOFOTOMAPA", true, "pl4k'21"), kMirror + "/gisdata/pl500px/51236384.jpg");
  EXPECT_EQ(Address(100, 400, "TOPO_10_42", true, "pl4k'21"), kMirror + "/gisdata/pl1topo/51236384.jpg");
  // Names keep four digits a coordinate.
  EXPECT_EQ(MapTileAddress(51200, 63800, 100, 400, "ORTOFOTOMAPA", true, "", kMirror, kWms),
            kMirror + "/gisdata/pl4000px/05120638.jpg");
}

TEST(MapTileAddress, WmsRequestsByLayerAndSet) {
  const std::string common =
      "&width=400&height=400&layers=Raster&format=image/jpeg&TRANSPARENT=FALSE&styles=";
  const std::string timed = kWms +
                            "/wss/service/img/guest/ORTO_TIME/MapServer/"
                            "WMSServer?SERVICE=WMS&REQUEST=GetMap&version=1.3.0&CRS=EPSG:2180&TIME=";
  // The set's two digits select the year, but '96 below is sent as 2000. The box runs from the
  // position to position plus size, with the second coordinate first under version 1.3.0.
  EXPECT_EQ(Address(100, 400, "ORTOFOTOMAPA", false, "pl4k'15"),
            timed + "2015" + common + "&bbox=638400,512300,638500,512400");
  EXPECT_EQ(Address(100, 400, "ORTOFOTOMAPA", false, "pl4k'96"),
            timed + "2000" + common + "&bbox=638400,512300,638500,512400");
  // Version 1.1.1 takes the box in the opposite order, so 512300 comes first here. Mixing up the
  // two orders would ask for a different place.
  EXPECT_EQ(Address(100, 400, "ORTOFOTOMAPA", false, "pl4kcien"),
            kWms +
                "/wss/service/PZGIK/NMT/GRID1/WMS/"
                "ShadedRelief?SERVICE=WMS&REQUEST=GetMap&version=1.1.1&SRS=EPSG%3A2180" +
                common + "&bbox=512300,638400,512400,638500");
  const std::string standard = Address(100, 400, "ORTOFOTOMAPA", false, "pl4k'21");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(standard.rfind(kWms + "/wss/service/PZGIK/ORTO/WMS/StandardResolution?", 0), 0u) << standard;
  // The topographic layer outweighs the set: '15 would give a timed address for the orthophoto,
  // but here it doesn't.
  const std::string topo = Address(1000, 1000, "TOPO_10_42", false, "pl4k'15");
  EXPECT_EQ(topo.rfind(kWms + "/wss/service/img/guest/TOPO/MapServer/WMSServer?", 0), 0u) << topo;
  EXPECT_TRUE(EndsWith(topo, "&bbox=638400,512300,639400,513300")) << topo;
}
