#pragma once
// Turnouts rebuilt from their templates, without the window: the repair of one turnout, of all
// turnouts in dependency order, the names of crossing-switch halves, the turnout number, and the
// compound switches built at the end of a straight and slid into place. All on CurrentStore (the
// caller makes its store current); the window repaints.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"
#include "store/Linkcopy.h"
#include "store/Switches.h"

namespace store {
class BinManager;
}  // namespace store

namespace editor {

// What the repair asks of the window around it.
struct TurnoutRepairHooks {
  // The radius tool applied to a record with a radius (store units, 0: the record's own); its
  // refusal (a joint its own guard kept, Windows-1250) refuses the turnout's repair as a whole.
  std::function<std::optional<std::string>(store::VsfRecord*, int32_t radius)> radiusTool;
  // Makes a record the selection and shows it (the partner of a double switch while it is repaired).
  std::function<void(store::VsfRecord*)> showSelection;
};

// A template as the repair reads it: the built-in descriptor or one derived from a template
// record of layer 0x77.
struct RepairTemplate {
  store::TurnoutTemplate d{};
  int number = 0;  // the built-in's number (1..18), 0 for a template record
  bool fixed = false;
};

// The template a template record describes; none for a record that is no usable template (not
// of layer 0x77, no second slot, a scale or points that give no finite geometry).
std::optional<RepairTemplate> TemplateFromRecord(const store::VsfRecord* r);

// Repairs one track switch. `partnerCall` is set when the repair repairs the partner of a double
// switch (it then starts no partner repair of its own). The switch must be a whole turnout: its
// first slot counts two slots, the slot behind it (in the same block) is a track turnout's branch
// and starts no record of its own, and its end, branch-end and base links name records; a record
// that is not whole is never repaired into the slot behind it. False, with nothing written and
// the reason in `refusal` ("rozjazd <name> (nr N): ...", Windows-1250), when the record is no
// whole turnout, is the second half of "Rpj 190-1:9", names a template the store lacks, or when
// the repair would open a joint that was closed before it (the repair runs under a joint guard
// of its own: every record it wrote, its partner's and the new pieces included, is put back).
// `notes` gets the links the repair did not copy because they name no record.
bool RepairTurnout(store::VsfRecord* r, bool partnerCall, const TurnoutRepairHooks& hooks,
                   std::string* refusal = nullptr, std::vector<std::string>* notes = nullptr);

// How one guarded repair ended, for the lines of the commands.
enum class TurnoutRepairEnd : uint8_t {
  Repaired,
  Refused,  // no whole turnout, or its code or template refused: nothing written
  Torn,     // the repair would have opened a closed joint: everything it wrote put back
};
struct TurnoutRepairOutcome {
  TurnoutRepairEnd end = TurnoutRepairEnd::Refused;
  std::string why;                  // "rozjazd <name> (nr N): ..." unless repaired
  std::vector<std::string> notes;  // links not copied because they name no record
};
TurnoutRepairOutcome RepairTurnoutGuarded(store::VsfRecord* r, bool partnerCall, const TurnoutRepairHooks& hooks);

// "rozjazd <name> (nr N)" of a record of the current store, Windows-1250: how the repair's lines
// name a turnout.
std::string TurnoutLabel(store::VsfRecord* r);

// "Napraw wszystkie rozjazdy". `progress` gets (slot, slot count, deferred so far) every tenth
// slot; `passEnded` is called after each pass. A store without a whole turnout is left as it is,
// marks included, and no pass runs (`passes` 0); otherwise `starting` is called first (the
// editor clears the group marks there). Turnout records that are not whole are neither marked nor
// written, and are named in `leftOut` with the turnouts the repair refuses (see RepairTurnout).
struct RepairAllResult {
  int passes = 0;
  int repaired = 0;
  int deferred = 0;  // left marked after the last pass (a cycle of bases)
  // Turnouts whose repair would have opened a closed joint: left as they were, the first one named
  // with the joint ("rozjazd <name> (nr N): <joint>").
  int refused = 0;
  std::string firstRefusal;
  // Each turnout left as it was before any repair was tried, "rozjazd <name> (nr N): why".
  std::vector<std::string> leftOut;
  // Tracks, roads, rivers and gradelines left unfitted because fitting them would have opened a
  // closed joint (each put back as it was), the first one's joint named.
  int tracksRefused = 0;
  std::string firstTrackRefusal;
  // Tracks, roads, rivers and gradelines the passes re-fitted that moved (or moved a neighbour),
  // and the slots of the first few.
  int tracksFitted = 0;
  std::vector<int> fittedSlots;
  // Straight gradelines on a turnout whose base link was made to name its branch, and the slots of
  // the first few.
  int branchBases = 0;
  std::vector<int> branchBaseSlots;
  // Tracks, roads, rivers and gradelines left unfitted and marked because their base was never
  // fitted (a base later in the store, a cycle of bases), and the slots of the first few.
  int tracksDeferred = 0;
  std::vector<int> deferredSlots;
  // Links the repairs did not copy into a branch slot or a new piece because they name no record.
  std::vector<std::string> linksNotCopied;
};
RepairAllResult RepairAllTurnouts(store::BinManager& store, const TurnoutRepairHooks& hooks,
                                  const std::function<void(int, int, int)>& progress = {},
                                  const std::function<void()>& passEnded = {},
                                  const std::function<void()>& starting = {});
// The line the editor shows when the repair of all switches ends: how many were repaired, deferred
// and left as they were (the first few named with the reason), the lines on bases fitted and left
// unfitted, the links not copied, or that the store holds none.
std::string RepairAllResultLine(const RepairAllResult& result);

// "Napraw tylko nazwy krzyżowych": the names of crossing halves completed, then every switch
// repaired, each under the joint guard as the repair of all does: a repair that would open a
// closed joint is put back and counted. Turnout records that are not whole are neither renamed
// nor repaired and are named with the reason.
struct CrossingNamesResult {
  int namesFixed = 0;
  int repaired = 0;
  int refused = 0;  // repairs put back because they would have opened a closed joint
  std::string firstRefusal;
  // Each turnout left as it was, "rozjazd <name> (nr N): why" (not whole, its code or template
  // refused, or a joint the repair would have opened).
  std::vector<std::string> leftOut;
  std::vector<std::string> linksNotCopied;
  int turnouts = 0;  // track turnout records met
};
CrossingNamesResult FixCrossingNames(store::BinManager& store, const TurnoutRepairHooks& hooks);
// The line the editor shows when the name fix ends: names fixed, turnouts repaired and those left
// (the first few named with the reason), or that the store holds no turnout.
std::string CrossingNamesResultLine(const CrossingNamesResult& result);

// "Zmień": the switch's new name with the typed number, or none when the name is not accepted.
std::optional<std::string> TurnoutNameWithNumber(store::VsfRecord* r, std::string_view typed);

// Compound switches at end 2 of the selected straight track with a base. Each answers the record
// to repair next (the first switch), or none when its precondition failed.
// Damaged words of the records they extend (see store::ExtendAtEnd) are appended to `left`.
store::VsfRecord* BuildCrossingSwitch(store::VsfRecord* selected, std::vector<store::LinkLeft>* left = nullptr);
store::VsfRecord* BuildDoubleSwitch(store::VsfRecord* selected, int side, std::vector<store::LinkLeft>* left = nullptr);
store::VsfRecord* BuildOneSidedDoubleSwitch(store::VsfRecord* selected, int side,
                                            std::vector<store::LinkLeft>* left = nullptr);
// "Dosuń rozjazd punktem 4": false when the switch has no record at its branch end.
bool PushTurnoutToBranchNeighbour(store::VsfRecord* r);
// "Dosuń podwojny jednostronny": the record to repair, or none.
store::VsfRecord* FitOneSidedDoubleSwitch(store::VsfRecord* r);

// The built-in number of a template name used by the compound switches.
int BuiltInNumberOf(std::string_view designation);

}  // namespace editor
