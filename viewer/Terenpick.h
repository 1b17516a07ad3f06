#pragma once
// The mouse on the viewer's map without a window: what a click picks on the active layer, the
// one-click edits armed before it (track handles, the region rectangle's edges, moves of an
// include, poles and span ends on the wire layer), the caption that names the pick, the picture
// of a picked model, the pointer readouts of the points tab and the origin entry. TFTeren
// (Fteren.h) turns its mouse and edit events into these calls.
//
// ViewerSelection is the one selection other tools read (the editor's exchange with the loaded
// text scenery, the track and span repairs).
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Numberfield.h"
#include "scenery/Symscenery.h"
#include "scenery/Sympoint.h"
#include "viewer/Viewunits.h"

class SymItem;
class SymInclude;
class SymTrack;
class SymTraction;
class SRTM;

namespace viewer {

// ---- the selection other tools read ----

// The entry the viewer's last pick left selected: the picked track on the track layers, the
// triangle node on layer 12, the sound node on layer 20; none after a pick that found nothing or
// only an include, a span or a pole.
//
// It also holds the window's selection globals (SelectedTrack, SelectedWire, SelectedItem,
// MemoryTrack, Terenview.h): they are read anywhere and written only through Set. It follows the
// scenery its entries belong to: when that scenery is cleared (another one chosen, a reload) or
// destroyed, the selection lets go by itself, the globals too, so no reader is left holding a
// freed statement. A tool that deletes a single entry calls Forget with it.
class ViewerSelectionHolder {
 public:
  // The window's selection globals.
  enum class Held { Track, Wire, Item, Memory };

  ViewerSelectionHolder();
  ViewerSelectionHolder(const ViewerSelectionHolder&) = delete;
  ViewerSelectionHolder& operator=(const ViewerSelectionHolder&) = delete;

  // The selected entry, or null.
  SymItem* Entry() const { return entry_; }
  // The selected entry when it is a track, else null.
  SymTrack* Track() const;
  // The scenery the entry belongs to (null with no entry).
  SymScenery* Scenery() const { return entry_ ? watch_.Scenery() : nullptr; }
  explicit operator bool() const { return entry_ != nullptr; }

  // Selects `entry` of `scenery` (null entry: nothing).
  void Set(SymItem* entry, SymScenery* scenery);
  // Puts `entry` of `scenery` into one of the globals (null: empties it; an entry that is no
  // include empties SelectedItem). An entry of another scenery than the one followed so far lets
  // go of everything held from that one first.
  void Set(Held global, SymItem* entry, SymScenery* scenery);
  void Clear();
  // Lets go of the selected entry and of every global.
  void ClearAll();
  // Lets go of `entry` wherever the viewer holds it (the selection and the globals), before it is
  // destroyed.
  void Forget(const SymItem* entry);

 private:
  // From now on follows `scenery`; what was held from another one is let go.
  void Follow(SymScenery* scenery);

  SymItem* entry_ = nullptr;
  SceneryWatch watch_;
};
extern ViewerSelectionHolder ViewerSelection;
using Held = ViewerSelectionHolder::Held;

// ---- picking ----

// A click's distance beyond which nothing is picked (view units, |du| + |dv|).
inline constexpr int64_t kPickReach = 0x80000;
// From this zoom shift on a click searches nothing.
inline constexpr int32_t kNoPickShift = 13;

struct PickResult {
  SymItem* track = nullptr;     // a track; on layer 12 a triangle node, on layer 20 a sound
  SymTraction* wire = nullptr;  // a catenary span (layer 7)
  SymInclude* item = nullptr;   // an include: a pole on layer 7, any other on the track layers
  bool searched = false;        // false at shift 13 and more (nothing was looked at)
};

// The entry of `layer` (a type id of the layer menu: 6, 10, 18 tracks and includes, 7 spans and
// poles, 12 triangle nodes, 20 sounds) nearest to the view point (u, v), from the entries' view
// caches. Of equal distances the first one visited in the scenery's per-type lists wins; an
// include beats a track only when strictly nearer, a pole beats a span when nearer than half the
// span's distance (the span's doubled sum is halved before the poles are tried). Tracks are picked
// whether active or not, every other entry only while active.
PickResult PickEntry(SymScenery* scenery, uint8_t layer, int32_t zoomShift, int64_t u, int64_t v);

// A released button: a pan when the pointer was dragged by more than 200 square pixels since the
// last press or move, else a click.
inline bool ReleaseIsPan(bool dragged, int64_t dx, int64_t dy) { return dragged && dx * dx + dy * dy > 200; }

// Where a pixel of the image lies: view units (u, v) and scene metres (x, z).
struct ClickPoint {
  int64_t u = 0, v = 0;
  double x = 0, z = 0;
};
ClickPoint ClickAt(const ViewUnits& view, int32_t px, int32_t py);

// The window caption that names a pick on a layer; empty to leave the caption as it is (a wire
// layer pick that found nothing).
std::string SelectionCaption(uint8_t layer, const PickResult& pick);

// The direction of a track from Point1 to Point2 in radians, in [0, pi].
double DirectionAngle(const SymTrack& track);
// The angle in degrees as "EdSetAngle" shows it.
std::string DirectionText(double radians);

// ---- armed edits ----

// The rows of "Uchwyt toru" (values of PointSetMode 1..8) and the other armed actions.
namespace pointset {
enum : int32_t {
  None = 0,
  Point1 = 1,
  CVect1 = 2,
  CVect2 = 3,
  Point2 = 4,
  Point3 = 5,
  CVect3 = 6,
  CVect4 = 7,
  Point4 = 8,
  RegionLeftBottom = 100,
  RegionRightBottom = 101,
  RegionRightTop = 102,
  RegionLeftTop = 103,
  MoveInclude = 200,
};
}

// What an armed edit did.
struct EditOutcome {
  bool changed = false;  // something was stored (the map is redrawn)
  std::string refusal;   // why nothing was stored, for the user; empty when not refused
};

// Moves the handle `mode` (1..8) of a track to the scene point (x, z): points are replaced (their
// height kept), control vectors stored relative to their own end, each rounded to 0.0001. A moved
// end that is joined takes its neighbour along: the neighbour's touching end gets the point and is
// fitted again, then the track. At Point1 and Point2 of a straight normal track or road joined to
// another such straight, the point first goes onto the line through the neighbour's far end and
// the track's other end, unless `breakStraight` (menu "Linia", "Psucie prostoliniiowości?"). A
// joint with a switch is not moved (the switch would have to change): refused, nothing stored.
EditOutcome MoveTrackHandle(SymTrack& track, int32_t mode, double x, double z, bool breakStraight);

// The region rectangle's edges from a click with mode 100..103 ("L-D", "P-D", "P-G", "L-G"):
// corners[0] holds the left (x) and bottom (z) edges, corners[2] the right and top ones. `click`
// is the scene point, (px, py) its pixel and the image `width` x `height`; `halfMetres` is
// UnitsPerPixel / 2 / UnitsPerMetre. Without a valid rectangle the two edges the button does not
// name are placed halfway to the image's border.
void EditRegionEdges(SymPoint corners[4], bool& valid, int32_t mode, double x, double z, int32_t px,
                     int32_t py, int32_t width, int32_t height, double halfMetres);

// Moves an include so that it stands at (x, z), its height and heading kept.
EditOutcome MoveIncludeTo(SymInclude& include, double x, double z);

// The wire layer: mode 1 moves the pole to (x, z); mode 4 turns it toward (x, z), and a gantry
// (kind 0xA9 or 0xAA with a width) farther than 5 m from the click takes the rounded distance as
// its width (parameter 5 or 6). A pole short of the parameters that hold its place is refused.
EditOutcome EditPole(SymInclude& pole, int32_t mode, double x, double z);

// ---- the model picture ----

// The picture of an include under "o-vk45\" ('\' separated, as the root names files): a tree by
// its parameter 1, grass likewise, any other include by its file with "_.jpg" for ".inc".
std::string ThumbnailName(const SymInclude& include);
// The picture's bytes when the name lies inside the root's "o-vk45\" folder and the file starts as
// a JPEG does; empty otherwise (nothing read).
std::string ReadThumbnail(const std::string& name);

// ---- pointer readouts and the origin ----

// The points tab's texts for a pointer at pixel (px, py).
struct PointerReadout {
  std::string x, z;    // scene metres, "0.###"
  std::string square;  // the PUWG 1992 hectometre square, "00000000"
  std::string wgs;     // "50.12345°, 19.54321° " (Windows-1250)
  std::string height;  // the SRTM height, "0.###"; empty without a grid
  double lat = 0, lon = 0;
};
PointerReadout ReadPointer(const ViewUnits& view, int32_t geoOriginX, int32_t geoOriginY, int32_t px, int32_t py,
                           const SRTM* heights);

// The origin as the viewer keeps it: a value below 1000 is kilometres, any other is cut down to
// whole kilometres.
int32_t NormaliseOrigin(int64_t metres);
// The origin's values derived for the tiles and the terrain tools.
struct OriginDerived {
  int32_t tileBase = 0;             // OriginTileBase: Y div 100 + X * 100 - 80
  int32_t xMm = 0, yMm = 0;         // GeoOriginXMm, GeoOriginYMm
  double lonDegrees = 0, latDegrees = 0;  // OriginDegrees, each toward zero to whole degrees
};
OriginDerived DeriveOrigin(int32_t x, int32_t y);
// "Współrzędna X/Y środka": kilometres or metres, a whole number whose metres fit millimetres in
// 32 bits.
const plat::NumberField& OriginField(bool y);
// The integer an origin edit holds; nothing (with `refusal`) for a text that is no whole number of
// the field's range.
std::optional<int64_t> OriginEntry(const std::string& text, bool y, std::string* refusal = nullptr);

}  // namespace viewer
