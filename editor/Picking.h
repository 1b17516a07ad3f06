#pragma once
// What the mouse does on the editor map without the window: telling a click from a drag,
// picking the nearest record of the layer group being edited, the group marks (floods and the
// "Grupa" commands), the cell map under a click and the map actions a button arms.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Linkcopy.h"

namespace store {
class BinManager;
class CellFile;
}  // namespace store

namespace editor {

struct MapView;

// The shift state of a mouse event: modifier keys and held buttons.
enum ShiftState : uint32_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32,
};

// The coordinate readout under the mouse: local metres, the 100 m square of the plane grid
// ("poza obsz." outside it), the terrain height ("" where there is none) and WGS84.
struct Readout {
  std::string x, y, square, z, wgs;
};
Readout ReadoutAt(int32_t x, int32_t y, int32_t unitsPerMetre, int32_t originEastM, int32_t originNorthM,
                  store::VsfRecord** heightHint);

// A release: ignored (no press seen since activation), the end of a drag, or a click.
enum class ReleaseKind { Ignored, DragEnd, Click };
ReleaseKind ClassifyRelease(int dragState, int32_t pressX, int32_t pressY, int32_t x, int32_t y);
// Pans the view by the mouse's travel from (fromX, fromY) to (x, y).
void DragPan(MapView& view, int32_t fromX, int32_t fromY, int32_t x, int32_t y);

// Picks are within 500 m (Manhattan, store units).
inline constexpr uint64_t kPickReach = 4096000;

// Whether a line record may be picked while `editLayer` is edited.
bool LinePickable(const store::VsfRecord* r, uint32_t editLayer, uint32_t visibleLayers);
// The nearest candidate of `editLayer` to (x, y); none beyond reach. `pointObject` tells
// whether it goes to SelectedPoint (signals, poles, point objects) rather than Selected.
store::VsfRecord* PickNearest(const store::BinManager& store, uint32_t editLayer, uint32_t visibleLayers,
                              int32_t x, int32_t y, bool* pointObject = nullptr);

// Gives `to` to every record connected to `r` through records marked `from` (MarkingMode 3 and
// 4 walk the continuous path; 4 straight segments only). Iterative. Answers the records marked.
int FloodGroup(store::BinManager& store, store::VsfRecord* r, int from, int to, int markingMode);
// "Zaznacz dłuższe niż 500m": mark 2 on track, road and river segments over 480 m, 0 on others.
int MarkLongSegments(store::BinManager& store, int32_t unitsPerMetre);
// "Odcinki przyklejone do tej kierunkowej".
int MarkGluedTo(store::BinManager& store, store::VsfRecord* selected);
// "Wszystkie zależne od tej kierunkowej".
int MarkDependentOn(store::BinManager& store, store::VsfRecord* selected);
// "Skasuj informacje o grupach": mark 0 on every line record.
void ClearGroupMarks(store::BinManager& store);

// The km square of a world point; false outside the 1000 x 1000 grid.
bool CellSquareAt(int32_t x, int32_t y, int32_t originEastM, int32_t originNorthM, int& column, int& row);
// A cell id's three letters ("AAA" for 0; a first 'X' shows as 'Z').
std::string CellCodeText(int id);
// "Rozmiar: W×H" with " (za mała)" or " (za duża)".
std::string CellSizeText(int width, int height);

// The main line's and the branch's points of a track turnout before a move.
struct TurnoutPoints {
  store::StorePoint main[4], branch[4];
};
// After a point of a track turnout moved: the branch starts where the main line starts and
// leaves it along the main line's heading, and both are re-fitted to their ends, so a turnout is
// never stored torn.
void KeepTurnoutWhole(store::VsfRecord* r, const TurnoutPoints& before);

// The point moves of PendingAction 1..5 on a line record: point a - 1 of `r` goes to (x, y), its
// neighbour follows and both are re-fitted. `fixTurnout` runs the turnout repair. False when
// nothing moved.
bool MoveSelectedPoint(store::VsfRecord* r, int action, int32_t x, int32_t y,
                       const std::function<void(store::VsfRecord*)>& fixTurnout);

// The questions a move of a direction line's end asks first, when the line has no base: the move
// turns the line round (its new chord points against the old one), or shortens it below 70 %.
enum DirectionLineWarning : int { dlwNone = 0, dlwReverse = 1, dlwShorten = 2 };
// For PendingAction 1 (end 1 goes to (x, y)) and 4 (end 2); other actions and lines on a base
// ask nothing.
int DirectionLineWarnings(const store::VsfRecord* line, int action, int32_t x, int32_t y);

// Placing the selected point object at (x, y) (action 6). `precision` is the "Dokładność" item
// for an object whose lateral distance is still free: 0 "blokada" (2.8 m), 1 "1cm", 2 "10cm",
// 3 "1mm" (left free). `askUnglue` is asked before a glued signal leaves its object; with
// `moveGlued` the poles and signals glued to a moved object go along. False when nothing moved.
bool PlacePointObject(store::BinManager& store, store::VsfRecord* obj, int32_t x, int32_t y, int precision,
                      bool moveGlued, const std::function<bool()>& askUnglue);

// Wiring (action 7) or anchoring (action 8) the selected pole `s` to the record nearest to
// (x, y) within 10 m: the links of both are set. `confirmReplace` is asked before a pole already
// wired to the target is cut off. The target, or none when nothing was linked. Damaged link words
// of `s` that an unnamed target would take are left out and appended to `left`. An anchoring whose
// ends are joined already (known so from both records) writes nothing and says why in `refused`.
store::VsfRecord* WireOrAnchor(store::BinManager& store, store::VsfRecord* s, int action, int32_t x,
                               int32_t y, const std::function<bool()>& confirmReplace,
                               std::vector<store::LinkLeft>* left = nullptr,
                               std::string* refused = nullptr);

}  // namespace editor
