#pragma once
// The state and the work of the text-scenery viewer's map, without a window: the fields that all
// the viewer's handlers share, the drawing palette, the layer menu's table, the view-unit caches
// and extents, and the redraw of every layer onto a map canvas. TFTeren (Fteren.h) holds one and
// turns its controls' events into these calls.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scenery/Symclass.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Sympoint.h"
#include "viewer/Profileregion.h"
#include "viewer/Transformareas.h"
#include "viewer/Viewunits.h"

class SymItem;
class SymInclude;
class SymScenery;
class SymTriangles;
class TShapeFile;
class SRTM;
namespace canvas {
class MapCanvas;
}

namespace viewer {

// The state of the display switches (tab "Wyświetlanie" and the menus), as the form's controls
// stand when the map is drawn.
struct TerenOptions {
  bool MapBackground = false;    // "Tło mapy"
  bool Tracks = true;            // "Tory"
  bool BlueArcs = false;         // "Łuki niebieskim"
  bool ControlPolygons = false;  // "Trapezy na łukach"
  int Ends = 2;                  // "Końce": 0 unchecked, 1 checked, 2 greyed
  bool NullTrack = true;         // "Nulltrack"
  bool SignalBindings = true;    // "Wiązania semaforów"
  bool WaterShapes = false;      // "Kształty danych wodnych"
  bool Triangles = true;         // "Trójkąty terenu"
  bool TrianglesBad = false;     // "Trójkąty terenu do poprawienia"
  bool Wires = true;             // "Druty (sieci trakcyjnej)"
  bool Normals = false;          // "Normalne"
  bool CellAssignments = false;  // "Przydziały komórek"
  bool PrintArea = false;        // "Obszar drukowania"
  bool ScalingPreview = false;   // "Podgląd skalowania"
  bool ShowAreas = false;        // "Pokaż obsz."
  bool MapSheets = true;         // menu "Godła arkuszy map dla CityGML"
};

// Colours are Windows values 0x00BBGGRR.
inline constexpr uint32_t kBackground = 0xB4B799;

// How an include kind is drawn: the dot's colour and which text labels it.
enum class IncludeLabel { Param1, Param0Below7, Label, None };
struct IncludeStyle {
  uint32_t colour;
  IncludeLabel label;
};
IncludeStyle StyleOfKind(uint8_t kind);

// One row of the layer menu "Warstwa": the two edit boxes' states (-1 unchanged), the layer
// (a type id) and whether the item takes the check mark.
struct LayerRow {
  int tag;
  const char* item;
  int triangles, wires;
  uint8_t layer;
  bool checked;
};
// The row of a tag; null for tags outside 0..5.
const LayerRow* LayerByTag(int tag);

// A naming range of the naming tools (loaded by them; drawn here).
struct NamingRange {
  std::string name;
  double x = 0, z = 0, radius = 0;
  int32_t u = 0, v = 0;  // its view point, refreshed by every redraw
};

// Unit globals of the viewer: what is selected (null: nothing). Read here, written only through
// ViewerSelection.Set (Terenpick.h), so that whatever they hold is let go with its scenery.
extern SymItem* const& SelectedTrack;  // a track; on the triangles layer a triangle node, on sounds a sound
extern SymItem* const& SelectedWire;   // a catenary span
extern SymInclude* const& SelectedItem;
extern SymItem* const& MemoryTrack;

class TerenView : public ViewUnits {
 public:
  TerenView();
  ~TerenView();
  TerenView(const TerenView&) = delete;
  TerenView& operator=(const TerenView&) = delete;

  int32_t HighlightRect[4] = {};
  uint32_t ColourStraight = 0, ColourArc = 0, ColourArcOther = 0;
  uint32_t ColourRoad = 0xFFFFFF, ColourRoadArc = 0xFFFFFF, ColourRoadArcOther = 0xFFFFFF;
  uint32_t GroupColours[4] = {0x000000, 0xFF00FF, 0x00FFFF, 0x0000FF};
  int32_t MarkMode = 0;
  bool ShowGroups = false;
  int32_t GeoOriginX = 0, GeoOriginY = 0;
  int32_t GeoOriginXMm = 0, GeoOriginYMm = 0;
  int32_t PrintRect[4] = {};
  std::unique_ptr<TShapeFile> ShapeFile;
  std::unique_ptr<SRTM> HeightGrid;
  SymPoint MemoryPoint;
  int32_t Extents[4] = {1000000, 1000000, -1000000, -1000000};
  bool ScrollUpdating = false;
  bool NotShownYet = true;
  SymPoint RegionCorners[4], RotatedCorners[4];
  int32_t PowerFilter = -1;
  double RegionParams[3] = {0.0, 0.0, 1.0};
  bool RegionValid = false;
  ViewRect VisibleRect;
  uint8_t ActiveLayer = 6;
  std::vector<NamingRange> NamingRanges;  // empty until the naming tools load them
  std::string SeparatedFileName = "scenery\\!wydzielone.SCM";
  // The region's sides, those "Dodaj do grupy" remembered, the stretch between them and the height
  // profile (Profileregion.h).
  NormalLine RegionSides[4], SavedRegionSides[4];
  bool SavedRegionValid = false;
  double ScalingMatrix[6] = {1, 0, 0, 0, 1, 0};
  bool ScalingValid = false;
  HeightProfile Profile = BuiltInProfile();
  TerenOptions Options;
  // The table of transformation areas of "Przelicz obszary" (Transformareas.h), replaced whole by
  // whoever fills it. It starts empty: the areas belong to one scenery's survey.
  std::vector<TransformArea> TransformAreas;
  int32_t TransformAreaCount() const { return static_cast<int32_t>(TransformAreas.size()); }

  // The layers drawn by other tools, called at their places in the redraw when set: the map
  // tiles (step 3), the print frame (15), the transformation areas and the scaling preview (22).
  std::function<void(canvas::MapCanvas&)> DrawTiles, DrawPrintFrame, DrawAreas, DrawScalingPreview;

  // The palette from "Tło mapy" and "Łuki niebieskim" (the "Tło mapy" handler): all six colours
  // and group colour 0.
  void ApplyMapPalette(bool mapBackground, bool blueArcs);
  // The arc colours only (the "Łuki niebieskim" handler).
  void ApplyArcPalette(bool mapBackground, bool blueArcs);

  // The origin update: GeoOriginX/Y (and in millimetres) from the scenery's origin.
  void UpdateGeoOrigin(const SymScenery& scenery);
  // The 4-km tile code origin.
  // Worked out in 64 bits: an origin typed far outside the grid gives a code of no tile, not an
  // overflow.
  int32_t TileCodeOrigin() const { return int32_t(int64_t(GeoOriginX) * 100 + GeoOriginY / 100 - 80); }
  // Refreshes the view units cached in the entries and the extents of the tracks.
  void UpdateExtents(SymScenery* scenery);
  // Centres the view on the scenery's first camera when the centre is still (0, 0).
  void CentreOnFirstCamera(const SymScenery& scenery);

  // The view centre as a geographic point (longitude, latitude in degrees).
  void CentreGeographic(double& lon, double& lat) const;
  // The water-body shapes of the area around the view centre ("SWBD\" under the GIS folder),
  // turned into PUWG 1992 metres. False (and no shapes) when the file is missing or unreadable;
  // `path` names the file tried.
  bool LoadWaterShapes(const std::string& gisDataFolder, std::string& path);
  // The SRTM heights of the degree square at (lon, lat) ("SRTM\" under the GIS folder); a
  // second load reuses the grid.
  // The message of a tile refused by the load, else empty.
  std::string LoadHeights(const std::string& gisDataFolder, double lon, double lat);

  // Whether an entry's view box overlaps the visible rectangle of the last redraw.
  bool ShowsBox(const int32_t box[4]) const {
    return box[2] >= VisibleRect.left && box[0] <= VisibleRect.right && box[3] >= VisibleRect.top &&
           box[1] <= VisibleRect.bottom;
  }

  // The whole map (steps 1 to 20 and 22; the scroll bar of step 21 is the window's).
  void DrawView(canvas::MapCanvas& canvas, SymScenery* scenery);

 private:
  void DrawWaterShapes(canvas::MapCanvas& c);
  void DrawTriangles(canvas::MapCanvas& c, SymScenery& s);
  void DrawSelectedTriangles(canvas::MapCanvas& c, SymTriangles& node);
  void DrawIncludes(canvas::MapCanvas& c, SymScenery& s);
  void DrawSounds(canvas::MapCanvas& c, SymScenery& s);
  void DrawTexts(canvas::MapCanvas& c, SymScenery& s);
  void DrawBadTriangles(canvas::MapCanvas& c, SymScenery& s);
  void DrawGrid(canvas::MapCanvas& c);
  void DrawCells(canvas::MapCanvas& c, int32_t step);
  void DrawFrames(canvas::MapCanvas& c);
  void DrawW4Arcs(canvas::MapCanvas& c);
  void DrawMapSheets(canvas::MapCanvas& c);
  void DrawNamingRanges(canvas::MapCanvas& c);

  // Figures of the notation.
  void Dot(canvas::MapCanvas& c, ScreenPoint p, uint32_t colour);
  void SmallDot(canvas::MapCanvas& c, ScreenPoint p);
  void Ring(canvas::MapCanvas& c, ScreenPoint p, int32_t r);
  void CornerMark(canvas::MapCanvas& c, ScreenPoint p, const char* text);
  void Label(canvas::MapCanvas& c, ScreenPoint p, const std::string& text);
  int width_ = 0, height_ = 0;
};

// The GIS folders in the working folder: "maps" becomes "gisdata" (or "gisdata" is made), and
// "SRTM" and "SWBD" move under the GIS folder where it has none. Failures are ignored.
void PrepareGisFolders(const std::string& gisDataFolder);

// "Zapisz główny plik": the scenery's (Symscenery.h), shared with the launcher's debugger page.
using ::SaveMainFile;

// Entry i of a per-type list as its class: the scenery enters every entry in the list of its own
// type id, so the list's type is the entry's (no cast to check on every redraw).
template <class T>
T* EntryAt(const SymList& list, int i) {
  return static_cast<T*>(list.ObjectAt(i));
}

// Whether an entry is drawn: active and not removed.
inline bool Drawn(const SymItem& item) { return item.IsActive() && !item.IsConverted(); }

// Tracks and catenary spans: their caches (UpdateExtents step 4, spans in step 5) and their layers
// (redraw steps 8 and 13). Terentracks.cpp holds them.
void UpdateTrackCaches(SymScenery& scenery, int32_t extents[4]);
void UpdateSpanCaches(SymScenery& scenery);
struct TrackSwitches {
  bool ends, freeEnds, controlPolygons;
};
void DrawTracks(TerenView& view, canvas::MapCanvas& canvas, SymScenery& scenery, const TrackSwitches& sw);
void DrawSpans(TerenView& view, canvas::MapCanvas& canvas, SymScenery& scenery);

}  // namespace viewer
