#pragma once
// What the editor tells about the selection without the window: the caption line of a selected
// line record, the turnout-number rule, the gradeline chooser's entries, the checks run when a
// point object is shown (signal links, put-back beside its track, repeaters, pole spans) and the
// small preview pictures. All work on the store given (made current by the caller).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/Binclass.h"

namespace store {
class BinManager;
}  // namespace store
namespace canvas {
class MapCanvas;
}  // namespace canvas

namespace editor {

// The chord's heading of a line minus pi/2, in 0..2pi: (cos a, sin a) points to the right of
// the direction of travel.
double ChordNormalAngle(const store::VsfRecord* r);

// Whether a turnout's name leaves its number to the turnout-number controls: true unless the
// first "_" is followed by a digit and the number in the next 10 characters is at most 1000.
bool TurnoutNumberControlsShown(std::string_view text);

// The selection after the window's rules: a continuation slot gives way to the slot before it,
// and links of a track to signals without a type are cleared (they name no signal to show).
store::VsfRecord* NormaliseSelection(store::BinManager& store, store::VsfRecord* r);

// How the window shows a selected line record.
struct SelectionView {
  std::string caption;  // the window caption (Windows-1250)
  std::string name;     // the name box
  bool switchControls = false;
  bool locked = false;
  std::optional<std::string> arch;        // the arc-radius box, when the record is an arc
  store::VsfRecord* gradeline = nullptr;  // the gradeline the chooser should show
  bool crossSection = false;              // the cross-section picture is drawn
  bool curve = false;                     // SelectedCurve rather than LocateTarget
};
SelectionView DescribeSelection(store::VsfRecord* r);

// The first record of a gradeline chain (walking end-1 neighbours while they are gradelines,
// stopping at a repeat); none for none.
store::VsfRecord* GradelineChainStart(store::VsfRecord* g);
// Every chain start of the store's gradelines with its text and ID, sorted by text.
std::vector<std::pair<std::string, uint32_t>> GradelineChooserEntries(store::BinManager& store);

// --- a shown point object ---

// Enters a typed signal in the track's links for its direction (+96 same sign of the chainage
// word, +100 the other).
void EnterSignalLinks(store::VsfRecord* track, store::VsfRecord* signal);
// Puts an object lying more than 500 m from its track back beside it at its lateral distance;
// true when it moved.
bool PutBackBeside(store::VsfRecord* track, store::VsfRecord* obj);
// The main signal a repeater belongs to: the name looked for in the signal list, or nothing when
// the signal's file does not make it a repeater.
std::optional<std::string> RepeaterMainName(std::string_view fileText, std::string_view ownText);
// One line of the signal list: the text before "=" names a signal, `id` its record.
struct SignalEntry {
  std::string text;
  uint32_t id = 0;
};
// Links a repeater without a main signal to the one the list names; true when linked.
bool LinkRepeater(store::VsfRecord* signal, const std::vector<SignalEntry>& list);
// Checks a pole's span links both ways and mends them; `ask`(text, caption) answers "Rozłączyć?".
// Answers the number of links changed.
int CheckPoleLinks(store::BinManager& store, store::VsfRecord* pole,
                   const std::function<bool(std::string_view, std::string_view)>& ask);

// --- previews ---

// The position picture of an object: its tracks within 400 m in cross section, a pole's outline
// and a cross for the object.
void DrawPositionPreview(canvas::MapCanvas& canvas, store::BinManager& store, store::VsfRecord* obj);
// The cross section's shape and its reference point; false when the record is none.
bool DrawCrossSectionPreview(canvas::MapCanvas& canvas, store::VsfRecord* section);
// The catalogue picture's name (with '\') for an object's file and parameter texts.
std::string CatalogueThumbnailName(std::string_view fileText, std::string_view parameterText);
// The catalogue picture of an object on disk under `root`: none when the object has no file
// record, the name leaves the root or the file is missing.
std::optional<std::filesystem::path> CatalogueThumbnailFile(store::VsfRecord* obj);

}  // namespace editor
