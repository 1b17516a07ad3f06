#pragma once
// The traffic server's map without its window: the view (centre, half size, zoom, the store's
// plane origin) and the painter that draws the server's store on a canvas, coloured by the marks,
// switch positions and aspect words the server keeps. Tests draw on a recording canvas.
#include <array>
#include <cstdint>
#include <string>

#include "canvas/Mapcanvas.h"

class TMapy;
namespace store {
class BinManager;
class CellFile;
struct VsfHeader;
struct VsfRecord;
}  // namespace store

// Pen colour by record mark; odd marks blink to the even mark below. Marks 32-63 (the server
// never gives them) take the colour of the mark 32 below, so a stray high mark still reads.
extern const std::array<uint32_t, 32> MarkColours;
uint32_t MarkColour(int mark);
// Lamp colour by a lamp's colour digit (0 unlit grey, 1 red, 2 green, 3 orange, 4 blue, 5 white).
extern const std::array<uint32_t, 8> LampColours;

struct SignalLampRow {
  uint32_t lampWord;  // one octal digit per lamp from the mast's foot, trailing 7s removed
  uint8_t masks[8];   // lit lamps by aspect index
  uint8_t extra[4];   // added lamps by bits 4-5 of the aspect word
};
extern const std::array<SignalLampRow, 31> SignalLampTable;

// The lamp word with its trailing octal 7s removed (what the table rows hold).
uint32_t StripTrailingSevens(uint32_t code);
// The lit lamps of a signal: bit j lamp j, bit 16 + j lamp j blinking. `known` false (and
// nothing lit) when the lamp word is in no row; words of 0 or from 0x40000000 light nothing and
// are not looked up.
uint32_t LitLamps(uint32_t lampWord, uint16_t aspectWord, bool* known = nullptr);

// What the map shows of a store: one pixel is 2 << ZoomShift store units, north up.
struct ServerMapView {
  int32_t centreX = 0, centreY = 0;
  int32_t halfW = 200, halfH = 200;
  int32_t zoomShift = 15;
  // The store's plane origin (east, north) in metres and millimetres.
  int64_t originM[2] = {0, 0};
  int64_t originMm[2] = {0, 0};

  // Pixels are kept within this far off the image, so 32-bit figures never overflow.
  static constexpr int32_t kScreenLimit = 1 << 22;

  int64_t PixelSize() const { return int64_t(2) << zoomShift; }
  canvas::ScreenPoint ToScreen(int64_t x, int64_t y) const;
  void ToStore(int px, int py, int64_t& x, int64_t& y) const;
  // Takes the origin of a "PUWG" or "VK45" header; any other coordinate system has origin 0
  // (never the origin of a store shown before).
  void SetOriginFrom(const store::VsfHeader& header);
};

// The boxes of the "Scenerie" tab and the state the painter reads besides the store.
struct ServerMapOptions {
  enum Tri { Off, Greyed, On };
  bool tiles = false;      // "Tło mapy"
  Tri tracks = On;         // "Tory"
  Tri ends = Greyed;       // "Końce"
  bool nullTrack = false;  // "Nulltrack"
  bool traction = false;   // "Sieć trakcyjna"
  bool cells = false;      // "Przydziały komórek"
  int blinkPhase = 0;
  const store::VsfRecord* selectedSegment = nullptr;
  // `SignalFrame` (left, top, right, bottom in store units); drawn when not empty.
  int32_t signalFrame[4] = {0, 0, 0, 0};
};

// The tile set of a zoom: folder, tile side in mm, in pixels and the picture width expected;
// none (folder empty) outside shifts 8..15.
struct TileSet {
  const char* folder = "";
  int64_t sideMm = 0;
  int pixels = 0;
  int expectedWidth = 0;
  bool exactWidth = false;
  int64_t Number(int64_t column, int64_t row) const;
};
TileSet TileSetOf(int zoomShift);

class ServerMapPainter {
 public:
  ServerMapPainter(canvas::MapCanvas& canvas, const ServerMapView& view, const store::BinManager& store,
                   const ServerMapOptions& options)
      : c_(canvas), v_(view), store_(store), o_(options) {}

  // Tiles and cells come from these; none draws none.
  TMapy* mapy = nullptr;
  const store::CellFile* cells = nullptr;

  // Full: the whole picture on black. Partial: only blinking records and signals over the picture.
  void Draw(bool full);

  // The lamp word (trailing 7s removed) of the last signal whose word is in no table row; 0: none.
  uint32_t unknownLampCode = 0;

 private:
  void DrawTiles();
  void DrawSegment(const store::VsfRecord* rec, const store::VsfRecord* first, int firstSlot, int style,
                   bool showEnds, bool showLoose);
  void DrawCatenary(const store::VsfRecord* rec);
  void DrawMast(const store::VsfRecord* first);
  void DrawGrid();
  int Mark(const store::VsfRecord* first) const;

  canvas::MapCanvas& c_;
  const ServerMapView& v_;
  const store::BinManager& store_;
  const ServerMapOptions& o_;
  uint32_t pen_ = 0xFFFFFF;  // a segment of no colour group keeps the pen of the one before
};
