#pragma once
// The editor's map painter: the whole map drawn from scratch on every call (background, tiles,
// every visible record in the style of its layer, the kilometre grid, cell codes, the print
// frame, the selection's extras, markers and construction figures). A plain class over a canvas,
// so the drawing is tested without a window.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "canvas/Mapcanvas.h"
#include "editor/Mapview.h"
#include "store/Binclass.h"

class QImage;

namespace store {
class BinManager;
class CellFile;
}  // namespace store

namespace editor {

// Layer-group bits of EditLayer and VisibleLayers.
enum LayerBits : uint32_t {
  kLayerDirection = 1,
  kLayerTracks = 2,
  kLayerGradelines = 4,
  kLayerSignals = 8,
  kLayerTraction = 16,
  kLayerPointObjects = 32,
  kLayerWalls = 64,
  kLayerTerrain = 128,
  kLayerCrossSections = 256,
  kLayerStitching = 512,
  kLayerArcParams = 1024,
  kAllLayers = 0xFFFFFFFFu,
};

// The display check boxes of the editor's panels.
struct MapDisplay {
  bool map = false;         // "Tło mapy"
  bool archBlue = false;    // "Łuki niebieskim"
  int tracks = 1;           // "Tory": 0 no record drawn, 1 all, 2 (grey) no path segments or objects
  int ends = 2;             // "Końce": 0 none, 1 always, 2 (grey) below zoom 12
  bool nullTrack = true;    // "Nulltrack": circles at open ends
  bool polygon = false;     // "Trapezy na łukach"
  bool cells = false;       // "Przydziały komórek"
  bool printArea = false;   // "Obszar drukowany"
  bool horizontal = false;  // "Poziomo"
};

// A compound arc's construction figure: five world points.
struct CompoundArcFigure {
  store::StorePoint a, b, c, d, e;
};

// What the painter reads of the editor window besides the view.
struct PaintState {
  store::VsfRecord* Selected = nullptr;
  store::VsfRecord* SelectedPoint = nullptr;
  store::VsfRecord* DirectionLine = nullptr;
  uint32_t DirectionLineEnd = 0;
  uint32_t EditLayer = 0;
  uint32_t VisibleLayers = kAllLayers;
  int ColourMode = 0;
  bool GroupColouring = false;
  uint32_t StraightColour = 0, ArcColour = 0, LightPenColour = 0xFFFFFF;
  uint32_t MarkColours[4] = {0, 0xFF00FF, 0x00FFFF, 0x0000FF};
  int32_t PointObjectBox[4] = {0, 0, 0, 0};
  int PrintScale = 4;  // the scale is 1 : 200000 / PrintScale
  int PrintArea[4] = {0, 0, 0, 0};
  int32_t OriginEastM = 0, OriginNorthM = 0;
  uint32_t Background = 9223053;                    // the colour scheme's fourth colour
  const store::StorePoint* MarkerPoints = nullptr;  // three points; none drawn when null
  std::vector<CompoundArcFigure> CompoundArcFigures;
  std::string TileSetFolder = "pl4k'21";
  const QImage* Icons = nullptr;  // the 8 x 8 icon sheet of signals
};

// The colours of the speed colouring; `limit` in km/h, -1 when the track has none.
uint32_t SpeedColour(int limit);
// The colours of the environment colouring, by the low four bits of the code.
uint32_t EnvironmentColour(int code);
// The files of the tiles under the map: the 100 m set's folder, "pl1topo" and "pl500px".
std::string TileFileName(const std::string& setFolder, int tileMetres, int64_t eastMetres,
                         int64_t northMetres, bool topographic);

class MapPainter {
 public:
  MapPainter(MapCanvas& canvas, MapView& view, PaintState& state, const MapDisplay& display,
             store::BinManager* store);

  // The tile picture of a file below the GIS data folder (none when missing); by default the
  // process's tile cache.
  std::function<const QImage*(const std::string& path, int width)> tiles;
  // The cell map; by default the process's one when it is loaded.
  const store::CellFile* cells = nullptr;

  void Draw();

 private:
  ScreenPoint S(const store::StorePoint& p) const { return view_.WorldToScreen(p.x, p.y); }
  ScreenPoint S(int64_t x, int64_t y) const { return view_.WorldToScreen(x, y); }
  void Pen(uint32_t colour, int width = 1, PenStyle style = PenStyle::Solid);
  void Brush(uint32_t colour);
  void Label(ScreenPoint p, const std::string& text);

  void DrawTiles();
  void DrawRecords();
  void DrawLine(store::VsfRecord* slot, store::VsfRecord* head, int style);
  void DrawTriangle(store::VsfRecord* r);
  void DrawHeightPoint(store::VsfRecord* r);
  void DrawPole(store::VsfRecord* r);
  void DrawSignal(store::VsfRecord* r);
  void DrawPlacedObject(store::VsfRecord* r, int style);
  void DrawStitching(store::VsfRecord* r);
  void DrawPlateTick(ScreenPoint at, int code, float angle, int sign);
  void DrawGrid();
  void DrawCells();
  void DrawPrintFrame();
  void DrawSelectedExtras();
  void DrawMarkers();

  MapCanvas& canvas_;
  MapView& view_;
  PaintState& state_;
  const MapDisplay& display_;
  store::BinManager* store_;
  int z_ = 15;
  int32_t clip_[4] = {0, 0, 0, 0};
  bool ends_ = false, openEnds_ = false, polygon_ = false, near_ = false, gradelines_ = false;
  bool grey_ = false;
  uint32_t signalId_ = 0;
  ScreenPoint signalAt_;
  uint32_t pen_ = 0, brush_ = 0;
  int penWidth_ = 1;
};

}  // namespace editor
