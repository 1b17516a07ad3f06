#pragma once
// "Dodaj nowy obiekt": one new object of the store per press, placed, linked and filled from the
// selection, the selected point object and the side buttons. The window copies its controls in,
// runs the tool and copies the changed controls back; everything else is done here on
// store::CurrentStore, so the tool runs without a window.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "editor/Numberfield.h"
#include "store/Binclass.h"
#include "store/Linkcopy.h"

namespace editor {

// The rows of "ListBoxNew", in order: caption (Windows-1250) and the kind created (0: the pole
// chooser creates the pole).
struct NewObjectRow {
  std::string_view caption;
  uint16_t kind;
};
inline constexpr int kNewObjectRows = 22;
const NewObjectRow& NewObjectRowAt(int row);
inline constexpr int kRowPole = 7, kRowCurveParams = 13;

// The side buttons "P1", "P2" and "P4".
enum class AddSide { P1 = 1, P2 = 2, P4 = 4 };

// What the tool asks of the window it runs for; an empty hook does nothing (and a missing
// question answers yes).
struct AddObjectHooks {
  // "Operacja może być bez sensu!" for curve parameters on a radius of 4 km or more.
  std::function<bool(std::string_view text, std::string_view caption)> askOkCancel;
  std::function<void()> openPoleChooser;      // row 7: TFPost::ShowForPole
  std::function<void()> chooseTractionLayer;  // row 7: traction becomes the edit layer
  std::function<void(store::VsfRecord*)> showSelection;
  std::function<void(store::VsfRecord*)> showPointObject;
  std::function<void()> openProperties;       // the property dialog of the selection
  std::function<void()> clearSignalList;      // "LiBoSignal" is filled again later
  std::function<void()> switchFix;            // the turnout repair of the new selection
  std::function<void()> relinkCrossSections;  // cross sections back into chainage order
  std::function<void()> repaint;
};

class AddObjectTool {
 public:
  // The controls and editor state read and written by a press.
  int row = -1;            // ListBoxNew's chosen row, -1 none
  bool newSwitch = false;  // "Rozwidlenie (zwrotnica)"
  std::string editId;      // "Odległość (Id) [m]", Windows-1250
  AddSide side = AddSide::P1;
  store::VsfRecord* selected = nullptr;
  store::VsfRecord* selectedPoint = nullptr;
  int32_t viewCentreX = 0, viewCentreY = 0;
  int32_t orthoCode = 0;
  int32_t pendingAction = 0;
  store::VsfRecord* directionLine = nullptr;
  uint32_t directionLineEnd = 0;

  AddObjectHooks hooks;
  // Set when a press added nothing because a field was refused: the message to show.
  std::string refusal;
  // Set when a press added a record: the result line (Windows-1250) naming the new record, every
  // other record the press changed, and the damaged link words it did not copy.
  std::string result;

  // One press of "Dodaj nowy obiekt": the record made (none when nothing was added, also when
  // the pole chooser was opened).
  store::VsfRecord* Add();

  // "Odległość (Id) [m]": a cross section's chainage; empty takes the selected gradeline's.
  static const NumberField& ChainageField();
  // The cross-section spacing in mm from the option "Poprzeczki: co ile na łukach".
  static int32_t CrossSectionSpacing();
  // "słup=KK.H+MM.D" of a chainage in mm.
  static std::string PostText(int32_t chainage);

 private:
  store::VsfRecord* AddRecord();
  // A word of `from` (its byte `at`) for the new record: a damaged link word gives 0 and is named.
  uint32_t Taken(const store::VsfRecord* from, int at);
  bool Allowed(int row, uint16_t& kind);
  void TurnoutRule(store::VsfRecord* obj);
  // Group-7 selections; false when the object was dropped.
  bool GroupSeven(store::VsfRecord* obj, bool& relink);
  bool CrossSectionOnChain(store::VsfRecord* obj, store::VsfRecord* chain, bool& relink);
  void Poles(store::VsfRecord* obj);
  void Signal(store::VsfRecord* obj);
  void PointObject(store::VsfRecord* obj, bool vehicle);
  bool CurveParams(store::VsfRecord* obj);
  // Places and links a new line at the chosen side of the selection.
  void Lines(store::VsfRecord* obj);
  void Finish(store::VsfRecord* obj, bool relink);
  void Repaint();

  store::VsfRecord* tpl_ = nullptr;
  int32_t dx_ = 0, dy_ = 0;
  bool treatAsTrack_ = false;
  std::optional<double> chainage_;  // editId read, metres; none when empty
  std::vector<store::LinkLeft> left_;  // damaged link words not copied by this press
};

}  // namespace editor
