#pragma once
// Catenary poles, brackets and gantries on the map: turning and mirroring them, swapping a
// gantry's legs, doubling a pole, gluing objects to what they hang on, switching a wired row
// between the SB165, ST165 and SK165 families, and the small fixes of the "Punktowy" menu.
// Plain functions on store::CurrentStore; the window asks its questions through hooks.
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace editor {

// The first slot of the live record a link names; none for links below 128, slots past the
// store's count, free slots and second slots.
store::VsfRecord* LiveRecord(uint32_t link);
// The slot a wire link names: bits 1..6 pick slot k of a multi-slot object when k is below its
// count; none when the object or that slot does not exist.
store::VsfRecord* LinkedSlot(uint32_t link);
// The link word (end bit clear) that names this slot: the object's ID, with the slot index in
// bits 1..6 for a second slot; 0 for a slot that is no live record's.
uint32_t LinkToSlot(const store::VsfRecord* slot);

// The gantries of a store (layers 0xA8 and 0xA9) listed once in store order, so that a batch
// finds a pole's gantry without a store scan per pole.
class GantryIndex {
 public:
  explicit GantryIndex(const store::BinManager& s);
  GantryIndex() = default;
  // Lists a gantry found by the caller's own pass; slots come in store order.
  void Add(int slot, store::VsfRecord* gantry);
  // As store::FindGantryNear: the first gantry in store order at most 100 m from the pole whose
  // beam passes within 2 m of it; `along` and `point` the distance along the beam and the beam
  // point. None when none fits.
  store::VsfRecord* Find(const store::VsfRecord* pole, double* along, store::StorePoint* point) const;

 private:
  struct Entry {
    int slot;
    store::VsfRecord* gantry;
  };
  static int64_t CellKey(int64_t cx, int64_t cy) { return cx * 0x100000000LL + cy; }
  // Gantries by squares of 100 m in store order, so a search looks only at the nine squares
  // around the pole.
  std::unordered_map<int64_t, std::vector<Entry>> cells_;
};

// Turn ("Obróć"): the facing is negated (0 becomes -1), a glued pole's base side flips, a
// procedural gantry turns with the poles glued to it; the object and its wire neighbours are
// re-shaped. True when the object is a sign glued to a pole, which is then glued again.
bool TurnObject(store::VsfRecord* obj);
// Mirror ("Na drugą stronę"): the lateral offset is negated and the object moved there; its wire
// neighbours are re-shaped. True when the object is a pole (which is then turned as well).
bool MirrorObject(store::VsfRecord* obj);
// Swaps the legs of a procedural gantry that has no wires: its point moves to the other leg and
// it faces the other way; the poles glued to it change side. False when refused.
bool SwapGantryLegs(store::VsfRecord* gantry);

// "Podwojny słup": a one-slot pole or gantry becomes a two-slot record, in place when the slot
// behind it is free, else moved to a new record that its wire neighbours and glued objects
// follow. `refused` is told when the record has no file or its file is a dropper ("zwis").
// The double record (the new one when moved), or none when nothing was done.
store::VsfRecord* DoublePole(store::BinManager& s, store::VsfRecord* r, const std::function<void()>& refused);

// store::GlueToGantry with the gantries listed beforehand: the same gantry, point and side.
bool GlueToGantryListed(store::VsfRecord* pole, const GantryIndex& gantries);

// What the glue of one object asks of the window.
struct GlueHooks {
  // "Czy zmienić słup na zwis?": true turns a side bracket near a gantry into a dropper.
  std::function<bool()> askDropper;
  // Gluing a sign of type 0..3 to its pole (the signs' own tool); none leaves the sign as it is.
  std::function<void(store::VsfRecord*)> glueSign;
  // Gantries listed beforehand for batches; none scans the store.
  const GantryIndex* gantries = nullptr;
};
struct GlueResult {
  bool glued = false;                 // the object was moved or chained
  store::VsfRecord* dotAt = nullptr;  // a yellow check dot belongs at this predecessor
};
// "Przyklej" on the object by its kind: a pole onto its gantry or partner, a signal of type 4..7
// onto a gantry's beam, a fouling point re-shaped, a tree onto the terrain, an outline, vehicle
// or gantry chained behind the one before it, a sign onto its pole (through the hook).
GlueResult GlueObject(store::BinManager& s, store::VsfRecord* obj, const GlueHooks& hooks);

// The three items of the family switch: "Zmiana SB165 na ST165" and the others.
struct FamilySwitch {
  std::string_view search;
  char letter;
};
inline constexpr FamilySwitch kSb165ToSt165{"SB165", 'T'}, kSk165ToSt165{"SK165", 'T'},
    kSt165ToSk165{"ST165", 'K'};
// Walks the wire both ways from the pole (stopping at a double pole's slot link, a missing
// neighbour or a pole already met) and moves every pole whose file name holds the search text to
// the file record of kind 0x2080 named with the letter replaced. The number of poles moved.
int SwitchPoleFamily(store::BinManager& s, store::VsfRecord* pole, const FamilySwitch& which);

// "Przyklej kozioł do P2 toru": the object stands at end 2 of its track. False when it has none.
bool GlueToTrackEnd2(store::VsfRecord* obj);
// "Przyklej do bliższego toru": the object moves to the segment of its track's chain nearest to
// it. For a signal the segments' signal links follow and the segment is returned (to be
// selected and assigned); none otherwise or when nothing was found.
store::VsfRecord* GlueToNearerTrack(store::BinManager& s, store::VsfRecord* obj, bool* changed = nullptr);

// "Odwroć listę słupów": the wired row of the pole runs the other way. The number of poles whose
// links were turned.
int ReversePoleList(store::VsfRecord* pole);

// "Dodaj nowy": what is remembered of the selected object before the new one is added, and what
// is done with the new one after.
struct AddMemory {
  store::VsfRecord* outline = nullptr;  // an outline wired at end 1, which the new one continues
  store::VsfRecord* signal = nullptr;   // a signal the new one copies onto the selected line
};
AddMemory RememberBeforeAdd(store::VsfRecord* selectedPoint, bool signalInLine);
struct AddFollowUp {
  bool glue = false;     // glue the new object (it chains itself at the outline's far end)
  bool show = false;     // show the new object
  bool repaint = false;  // repaint the map
};
// Places the new object `n` after the remembered one; `pendingAction` becomes 6 when the next
// click must place it ("Ustaw na mapie" checked) or 0 when it was placed.
AddFollowUp FollowUpAdded(const AddMemory& m, store::VsfRecord* n, store::VsfRecord* selectedLine,
                          bool placeOnMap, int32_t& pendingAction);

}  // namespace editor
