#pragma once
// The editor's quick searches over the whole store, without the window: the resumable fault
// search of "Znajdź błędny" (three passes, each stopping at the first faulty object and repairing
// a few things on the way), the one-fault searches of the menu "Błędy" and the marking of tracks
// without ballast. Each search stops at one object and says how the window shows it.
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/Gradeline.h"
#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace editor {

// Where the searches stopped last: the slot of the object found (0: none) and the pass of the
// fault search (0, 1 or 2). The window keeps it for its lifetime, across opened files.
struct SearchState {
  int32_t SearchPos = 0;
  int32_t SearchPass = 0;
};

// What a search asks of the window.
struct SearchOutcome {
  ToolOutcome outcome;                // caption and repaint
  store::VsfRecord* found = nullptr;  // selected and shown
  bool placed = false;                // shown as a placed object rather than a line
  store::StorePoint centre{};         // the view centre when a record was found
  bool toCatenary = false;            // switch the edit layer to the catenary first
  bool clearSelection = false;        // drop the selected line before anything else
  int code = 0;                       // the fault search's fault code, 0 when nothing was found
};

// The message of a fault code of the fault search; empty for codes it does not have.
std::string_view FaultMessage(int code);

// "Znajdź błędny": pass 0 (only when `editLayer` is the tracks layer), pass 1, pass 2.
SearchOutcome FaultSearch(store::BinManager& store, SearchState& state, uint32_t editLayer);
// "Nieprzypisany słup": counts the poles not standing on a line and shows the first.
SearchOutcome UnassignedPoles(store::BinManager& store, uint32_t editLayer);
// "Prędkość <10km/h" (tracks layer only).
SearchOutcome LowSpeed(store::BinManager& store, SearchState& state, uint32_t editLayer);
// "Rozjazd bez przediglicowego" (tracks layer only). A turnout with nothing joined at its end 1
// has no pre-blade track at all and is reported.
SearchOutcome PreBladeTracks(store::BinManager& store, SearchState& state, uint32_t editLayer);
// "Rozjazd podwójny dwustronny" (tracks layer only).
SearchOutcome DoubleDoubleSided(store::BinManager& store, SearchState& state, uint32_t editLayer);
// "Rozjazd bez szablonu albo z błędnym", on any layer.
SearchOutcome TurnoutTemplates(store::BinManager& store, SearchState& state);
// "Zaznacz tory bez podsypki": group mark 2 on path segments without ballast, 0 on the others.
ToolOutcome MarkWithoutBallast(store::BinManager& store);

// Whether a chord of k centimetres fits turnout type code `code` (codes outside the table never
// fit).
bool ChordFitsCode(int32_t code, int64_t k);

}  // namespace editor
