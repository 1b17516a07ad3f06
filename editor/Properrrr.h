#pragma once
// The plain rules of the property dialog's page "Tor, droga, rzeka" (track, road and river
// segments): which name records its lists offer, the turnout template codes, the default turnout
// ballast, the numbers and the cants handed on to the neighbours, the signals per direction, the
// isolated section and the platform heights. All on store::CurrentStore; texts are Windows-1250.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/Numberfield.h"
#include "editor/Propercore.h"
#include "store/Binclass.h"

namespace editor {

// An item of a list: its text and the link word it stands for (0 for "none"/"default").
struct LinkItem {
  std::string text;
  uint32_t object = 0;
};

// A turnout: track kinds with the turnout bit and a real second slot.
bool IsRrrTurnout(const store::VsfRecord* r);
// The segment's second slot for a turnout; none otherwise.
store::VsfRecord* TurnoutSecond(store::VsfRecord* r);

// The 15 built-in templates of the template list, after "none".
const std::vector<LinkItem>& BuiltInTemplateItems();
// Older stores' template codes (0xFF000000 + length) as the built-in codes of today; any
// other code unchanged.
int32_t CurrentTemplateCode(int32_t code);

// The lists of the page: files 0..5, templates, isolated sections.
struct RrrLists {
  std::vector<LinkItem> file[6];
  std::vector<LinkItem> templates;
  std::vector<LinkItem> isolated;
};
// Whether an isolated-section record is offered for the segment: no centre, or its centre
// within 1000 m of the segment's first control point (5000 m when its text holds "@").
bool IsolatedSectionNear(store::VsfRecord* section, const store::VsfRecord* segment);
RrrLists BuildRrrLists(store::VsfRecord* segment);
// The index of the item standing for `object`; -1 when none does.
int IndexOfObject(const std::vector<LinkItem>& items, uint32_t object);

// The default turnout ballast: +88 cleared when nothing is chosen (and the list is long or the
// layer is not 0x40); then a long turnout without ballast gets "varnolet\z" + side + size, when
// the list has it. Returns the index to choose (-1 none).
std::string DefaultBallastName(const store::VsfRecord* turnout);
int ApplyDefaultBallast(store::VsfRecord* segment, const std::vector<LinkItem>& ballast, int chosen);

// The six numbers of the page as typed. `changed` names the one the user edited (0 width 1,
// 1 width 2, 2 and 3 the cants, 4 the speed, 5 the vertical arc; -1 all): the others are stored
// as they are, so that a field whose shown value does not read back to its byte (the vertical
// arc's decade code) keeps the byte.
struct RrrNumbers {
  double width1 = 0, width2 = 0, roll1 = 0, roll2 = 0, speed = -1, vradius = 0;
  int changed = -1;
};
// Stores them. Refused with a message (and nothing stored) for widths over 65.535 m and cants
// beyond 12.7°, which the record's fields cannot hold. `width2Follows` tells that width 2 took
// width 1's new value (the two were equal before).
// The field of each of the six numbers, in the order of `changed`.
const NumberField& RrrField(int which);
Refusal StoreRrrNumbers(store::VsfRecord* segment, const RrrNumbers& n, bool& width2Follows);
// Hands the segment's cants to the neighbours joined at its ends, so that joined ends agree.
void CopyCantsToNeighbours(store::VsfRecord* segment);
// ">>": the speed byte of the entries after `from`, up to the first that already has it.
int CopySpeedOnwards(const std::vector<ChainEntry>& list, int from);

// Signals: direction 0 the word +96 (1->2), 1 the word +100 (2->1).
int SignalOffset(int direction);
// The signals within 500 m of the segment (other than itself), for the drop-down.
std::vector<LinkItem> NearbySignals(store::VsfRecord* segment);
// The control mode (low 7 bits) of a signal word.
void SetSignalMode(store::VsfRecord* segment, int direction, int mode);
// Modes 0 and 1: the chosen item's link in place of the old one, the mode kept.
void SetSignalLink(store::VsfRecord* segment, int direction, uint32_t object);
// Modes 2 and more: the typed text in the segment's signal-text record (made on first use).
void SetSignalText(store::VsfRecord* segment, int direction, std::string_view text);
// "X": a signal that names the segment as its parent forgets it; the word is cleared.
void ClearSignal(store::VsfRecord* segment, int direction);
// The signal-text record's kind when an old one still has 0x90 as its low byte.
void RenewSignalTextKind(store::VsfRecord* segment, int direction);

// Platform heights (layer 0x5F): mm above the gradeline at P[0]..P[3], then by `mode` 1 even
// from Z0 to Z3, 2 all as Z0, 3 all as Z3. The segment is reshaped and its heights fitted. When
// the reshape would tear a closed joint nothing is stored: the refusal naming it (Windows-1250).
std::optional<std::string> StorePlatformHeights(store::VsfRecord* segment, const double metres[4], int mode);

// "Edytuj listę" of the isolated section: the linked record, or a new one named after the
// segment with "_It1", linked and chained with the other name records.
store::VsfRecord* IsolatedSectionOf(store::VsfRecord* segment);
// "Do śąsiednich": the segment's section handed to its neighbours up to the stop signals; the
// number of neighbours that took it.
int SpreadIsolatedSection(store::VsfRecord* segment);

// The name-record lists' links and new kinds of the edit buttons 0..5.
uint32_t EditButtonLink(store::VsfRecord* segment, int which);
uint16_t EditButtonNewKind(const store::VsfRecord* segment, int which);
// Stores a list's choice: 0, 1 into +84/+88; 2..5 into the turnout's second slot (+84, +88, +96,
// +100 with the drive's side and colour).
void StoreFileChoice(store::VsfRecord* segment, int which, uint32_t object);
// The turnout's template: second slot +108, and the length lock set.
void StoreTemplateChoice(store::VsfRecord* segment, int32_t code);

}  // namespace editor
