#pragma once
// The signal tools of the editor without the window: the signal list, tying a signal or any
// placed object to a track, the search for a sign not glued to a pole, and the two one-off
// passes over all signals (the 2.25 m / 0.78 m offsets and the level-crossing renumbering).
// All on store::CurrentStore; shared by the sign and network tools.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"

namespace editor {

// What a signal, sign or network tool asks of the window once it has done its work.
struct SignalOutcome {
  store::VsfRecord* line = nullptr;   // made Selected before anything else
  store::VsfRecord* point = nullptr;  // made SelectedPoint and shown
  int layerTag = -1;                  // the "Warstwa" item to switch to (3 signals, 4 traction, 5 objects)
  std::string caption;                // the window's new caption, when not empty
  std::string refusal;                // not empty: shown under "Nie wykonano"
  store::VsfRecord* offender = nullptr;
  bool repaint = false;
  bool changed = false;  // the store was changed
  bool Refused() const { return !refusal.empty(); }
};

// The edit-layer items of the "Warstwa" menu the tools switch to.
inline constexpr int kLayerItemSignals = 3, kLayerItemTraction = 4, kLayerItemObjects = 5;

// The text of an object's file record (+84), or an empty view when the link names no name
// record. Points into the record: valid while the store is.
std::string_view FileNameOf(const store::VsfRecord* obj);
// The text of a name record, or an empty view for any other record.
std::string_view NameTextOf(const store::VsfRecord* name);
// Whether `text` contains `lowerNeedle` (lower-case ASCII) ignoring the case of ASCII letters.
bool ContainsNoCase(std::string_view text, std::string_view lowerNeedle);
// The signal type a signal file record's kind carries (bits 9..11).
inline int FileRecordType(const store::VsfRecord* f) { return (f->kind >> 9) & 7; }
// A new one-slot name record of `kind` holding `text`, chained with the records of its kind.
store::VsfRecord* MakeFileRecord(uint16_t kind, std::string_view text);
// The i16 lateral (+80) and vertical (+82) offsets of a placed object, in mm.
inline int16_t LateralOffset(const store::VsfRecord* r) { return r->I16At(80); }
inline int16_t VerticalOffset(const store::VsfRecord* r) { return r->I16At(82); }
inline void SetLateralOffset(store::VsfRecord* r, int v) { r->SetU16At(80, uint16_t(int16_t(v))); }
inline void SetVerticalOffset(store::VsfRecord* r, int v) { r->SetU16At(82, uint16_t(int16_t(v))); }

// One line of the signal list: its text and its record.
struct SignalListItem {
  std::string text;  // Windows-1250: the signal's text "=" its track's text [" [" base "]"]
  store::VsfRecord* record = nullptr;
};
// The list item text of a signal.
std::string SignalItemText(store::VsfRecord* signal);
// Every signal of the store in store order (re-shaping those that stand at height 0); with
// `onlyLoose` only those not tied to a track.
std::vector<SignalListItem> SignalList(bool onlyLoose);
// The same into `out` (cleared first; its room is kept for the next fill).
void FillSignalList(bool onlyLoose, std::vector<SignalListItem>& out);

// The path segment with a point nearest to the object's position (Manhattan, under 500 m; the
// earlier one on a tie), or none.
store::VsfRecord* NearestPathSegment(const store::VsfRecord* obj);
// "Przypisz do zaznaczonego toru": ties `point` (or, for a signal, `listed` when given) to
// `selected`, or with none selected to the nearest path segment. `trackText` receives the
// track's text when a signal was tied.
SignalOutcome AssignToTrack(store::VsfRecord* point, store::VsfRecord* selected, store::VsfRecord* listed,
                            std::string* trackText = nullptr);

// "Ws.": the next sign not glued to a pole after slot `from`; 0 when there is none.
int NextUngluedSign(int from);

// "Sygnalizacja na 2.25 od toru i 0.78 w dół"; the number of signals changed.
int OffsetRule225();

// "Przełóż TOP do typu 4 sygnałów"; the caption tells the counts (or that there was no TOP).
SignalOutcome RenumberLevelCrossings();

}  // namespace editor
