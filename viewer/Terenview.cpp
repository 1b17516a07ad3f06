/*
 * Holds the view's colours, map centre and geographic origin, and loads the terrain data that
 * belongs to the place in view. The geographic centre is worked out from the origin and the view
 * centre, so UpdateGeoOrigin has to run before the water shapes are looked up. UpdateExtents
 * refreshes the cached geometry of the scenery's items, which the drawing code then reads. Lookup
 * tables for layers and include styles stand beside it, as does the preparation of the data
 * folders.
 */
#include "viewer/Terenview.h"

#include <filesystem>
#include <system_error>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"

namespace viewer {

namespace {

// LayerByTag uses the tag as an index, so each row must stay at the position of its tag, and its
// upper limit of 5 must follow when a row is added.
const LayerRow kLayers[] = {
    {0, "Linie i sygnały"_cp.data(), 0, 0, 6, true},
    {1, "Druty i słupy"_cp.data(), 0, 1, 7, true},
    {2, "Trójkąty"_cp.data(), 1, 0, 12, true},
    {3, "Modele pasywne"_cp.data(), -1, -1, 10, false},
    {4, "Dźwięki otoczenia"_cp.data(), -1, -1, 20, true},
    {5, "Komórki pamięci"_cp.data(), -1, -1, 18, false},
};

}  // namespace

const LayerRow* LayerByTag(int tag) { return tag >= 0 && tag <= 5 ? &kLayers[tag] : nullptr; }

// Several kinds share a style, and a kind without a case of its own gets the grey default, so the
// answer is always usable.
IncludeStyle StyleOfKind(uint8_t kind) {
  using L = IncludeLabel;
  switch (kind) {
    case 0xA0:
      return {0x0000FF, L::Param1};
    case 0xA1:
      return {0x00C0FF, L::Param1};
    case 0xA2:
      return {0x00FF00, L::Param1};
    case 0xA3:
      return {0xFF4040, L::Param1};
    case 0xA4:
    case 0xA6:
    case 0xA7:
      return {0x00FFFF, L::Param0Below7};
    case 0xA5:
      return {0xFF00FF, L::Param1};
    case 0xA8:
      return {0x00FFFF, L::Param1};
    case 0xA9:
    case 0xAA:
      return {0x00B0FF, L::Param0Below7};
    case 0xAB:
      return {0x008000, L::None};
    case 0xAC:
      return {0xC0C0C0, L::Param1};
    case 0xAE:
      return {0x008000, L::Param0Below7};
    case 0xAF:
      return {0x0000FF, L::Param1};
    case 0xB0:
      return {0xC0C0C0, L::Label};
    case 0xB1:
      return {0xC0C0C0, L::None};
    case 0xB3:
      return {0xFF00FF, L::Param1};
    case 0xB4:
      return {0x0000FF, L::Param1};
    case 0xB6:
    case 0xB7:
      return {0xFF00FF, L::Param0Below7};
    default:  // 0xAD, 0xB2, 0xB5 and kinds no rule gives
      return {0xC0C0C0, L::Param0Below7};
  }
}

TerenView::TerenView() = default;
TerenView::~TerenView() = default;

void TerenView::ApplyMapPalette(bool mapBackground, bool blueArcs) {
  const uint32_t rail = mapBackground ? 0x0000FF : 0x000000;
  const uint32_t road = mapBackground ? 0x00FFFF : 0xFFFFFF;
  ColourStraight = rail;
  ColourRoad = road;
  if (blueArcs) {
    ColourArc = ColourRoadArc = 0xFF0000;
    ColourArcOther = 0xFF80E0;
    ColourRoadArcOther = 0xFFC0C0;
  } else {
    ColourArc = ColourArcOther = rail;
    ColourRoadArc = ColourRoadArcOther = road;
  }
  // Keeps ungrouped rails in the same colour when groups are shown.
  GroupColours[0] = ColourStraight;
}

// Touches the curve colours only. Straight colours and group colour 0 stay as ApplyMapPalette left
// them, so both should be given the same background setting.
void TerenView::ApplyArcPalette(bool mapBackground, bool blueArcs) {
  if (blueArcs) {
    ColourArc = ColourRoadArc = 0xFF0000;
    ColourArcOther = ColourRoadArcOther = 0xFF8080;
    return;
  }
  ColourArc = ColourArcOther = mapBackground ? 0x0000FF : 0x000000;
  ColourRoadArc = ColourRoadArcOther = mapBackground ? 0x00FFFF : 0xFFFFFF;
}

void TerenView::UpdateGeoOrigin(const SymScenery& scenery) {
  GeoOriginX = GeoOriginFrom(scenery.originX);
  GeoOriginY = GeoOriginFrom(scenery.originY);
  // Millimetres of an origin beyond 2147 km do not fit; such an origin is no PUWG 1992 point.
  auto mm = [](int32_t m) { return m > 2147483 || m < -2147483 ? 0 : m * 1000; };
  GeoOriginXMm = mm(GeoOriginX);
  GeoOriginYMm = mm(GeoOriginY);
}

void TerenView::UpdateExtents(SymScenery* scenery) {
  if (!scenery || !scenery->HasLists()) return;
  MapScale = UnitsPerMetre;
  // Starts with the minimum above the maximum so that the first track end replaces both. Only
  // tracks widen the extents, so without any track they stay inverted.
  Extents[0] = Extents[1] = 2147483647;
  Extents[2] = Extents[3] = -2147483647;
  UpdateTrackCaches(*scenery, Extents);
  for (int type : {symtype::Include, symtype::Triangles, symtype::TriangleStrip, symtype::TriangleFan}) {
    const SymList* list = scenery->List(type);
    for (int i = 0; list && i < list->Count(); ++i)
      if (SymItem* item = list->ObjectAt(i)) item->UpdateGeometry();
  }
  UpdateSpanCaches(*scenery);
  for (int type : {symtype::Model, symtype::Sound}) {
    const SymList* list = scenery->List(type);
    for (int i = 0; list && i < list->Count(); ++i)
      if (SymItem* item = list->ObjectAt(i)) item->UpdateGeometry();
  }
}

void TerenView::CentreOnFirstCamera(const SymScenery& scenery) {
  // A centre of exactly 0, 0 counts as not set yet. Any other centre is kept, so a later call does
  // not move the view.
  if (ViewCentreX != 0 || ViewCentreY != 0) return;
  const SymList* cameras = scenery.List(symtype::Camera);
  if (!cameras || cameras->Count() == 0) return;
  auto* camera = dynamic_cast<const SymCamera*>(cameras->ObjectAt(0));
  if (!camera) return;
  const auto [u, v] = R(camera->placement.p.x, camera->placement.p.z);
  ViewCentreX = u;
  ViewCentreY = v;
}

void TerenView::CentreGeographic(double& lon, double& lat) const {
  // The view's second axis grows southwards, hence the minus sign for the north coordinate.
  MapPoint p{GeoOriginX + ViewCentreX / UnitsPerMetre, GeoOriginY - ViewCentreY / UnitsPerMetre};
  PuwgToLatLon(p);
  lon = p.x;
  lat = p.y;
}

bool TerenView::LoadWaterShapes(const std::string& gisDataFolder, std::string& path) {
  double lon = 0, lat = 0;
  CentreGeographic(lon, lat);
  // Folder and name are simply joined, so gisDataFolder must end with a separator. The path is
  // filled in before loading, so the caller can name the file after a failure too.
  path = gisDataFolder + "SWBD\\" + SwbdTileName(lon, lat) + ".shp";
  auto shapes = std::make_unique<TShapeFile>();
  std::error_code ec;
  const std::filesystem::path file = plat::Root().ResolveUser(path);
  if (!std::filesystem::is_regular_file(file, ec) || !shapes->Load(file)) {
    // Dropping the earlier shapes keeps the water of another tile from being shown here.
    ShapeFile.reset();
    return false;
  }
  // The shapes are projected before the view takes them over, so it never holds unprojected ones.
  shapes->Project();
  ShapeFile = std::move(shapes);
  return true;
}

std::string TerenView::LoadHeights(const std::string& gisDataFolder, double lon, double lat) {
  // The grid is created on first use and kept for later loads.
  if (!HeightGrid) HeightGrid = std::make_unique<SRTM>();
  return HeightGrid->Load(gisDataFolder + "SRTM\\", lon, lat);
}

void PrepareGisFolders(const std::string& gisDataFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const plat::RootPath& root = plat::Root();
  // Without a gisdata folder an existing maps folder is renamed to it; only when there is none is
  // an empty one made.
  if (!root.Exists("gisdata")) {
    if (auto maps = root.Resolve("maps"); maps && root.Exists("maps"))
      plat::MovePath(*maps, maps->parent_path() / "gisdata", ec);
    else if (auto gis = root.Resolve("gisdata"))
      plat::MakeFolder(*gis, ec);
  }
  for (const char* name : {"SRTM", "SWBD"}) {
    const fs::path target = root.ResolveUser(gisDataFolder + name);
    // An existing target is left as it is, so data already in place is not replaced.
    if (fs::exists(target, ec) || !root.Exists(name)) continue;
    // gisDataFolder may point elsewhere, and a folder is moved only when its target stays inside
    // the root. A failed move is not reported, and the next folder is still tried.
    if (auto old = root.Resolve(name); old && plat::WriteStaysInsideRoot(target)) plat::MovePath(*old, target, ec);
  }
}

}  // namespace viewer
