#pragma once
// The one table of link words: for every record kind, which words of its slots hold the ID of
// another record. Delete, relocation of appended stores and every other pass that must find or
// move links read it, so a link word added to a kind is added here once and followed everywhere.
#include <cstdint>
#include <functional>
#include <vector>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace store {

// Two line ends touch when they lie at most this far apart in the plane (1 m, in store units).
// DeleteRecord joins the neighbours of a deleted line only where their ends touch.
inline constexpr double kTouchUnits = 8192;

// What a link word does: end links are kept symmetrical with the target's back link; a name
// link is taken over by a neighbour when its target is deleted; a base link carries the base's
// side bits with it; the rest point one way at attached records (names, files, signals, points).
enum class LinkRole : uint8_t { End, Name, Base, Attached };

struct LinkField {
  int slot = 0;    // 0 the record's first slot, 1 the one behind it, ...
  int offset = 0;  // byte offset inside that slot
  LinkRole role = LinkRole::Attached;
};

// The link words that `r` (a record's first slot) carries as it stands: words whose meaning
// depends on their content (word 108, a stitch's point list) are listed only while they hold a
// link. Words of a second slot are listed only when the record's count gives it one. Free
// slots, second slots and records of count below 1 carry none.
std::vector<LinkField> LinkFieldsOf(const VsfRecord* r);
// The same into `out` (emptied first), for a pass over every record that reuses one list.
void LinkFieldsInto(const VsfRecord* r, std::vector<LinkField>& out);

// Whether an end link of a record of kind `holder` may name a record of kind `target`: lines
// (groups 4 to 7: tracks, roads, rivers, their turnouts) join lines; a pole (group 8) joins poles
// and the gantries it is anchored to (layers 0xA8 and 0xA9), which join poles back; every other
// record joins records of its own group. An end link naming any other kind is damage: never
// followed for a write.
bool EndLinkMayName(uint16_t holder, uint16_t target);

// Calls visit(slot, offset, role) for every link word of `r` that holds an ID (128 or more); the
// slot is r or one behind it in r's block (a word whose slot lies past the block is left).
void EachLink(VsfRecord* r, const std::function<void(VsfRecord* slot, int offset, LinkRole role)>& visit);

// Adds `delta` to every link word of `r` that holds an ID: the relocation of an appended store.
void RelocateLinks(VsfRecord* r, uint32_t delta);

// Clears every link word of the store that names one of the `slots` slots from `first` on (any
// end code), those of that record itself excepted: end links and attached links become 0, a name
// link becomes `heir` (0 for none), a base link becomes 0 and its record loses what hung on that
// base (kind bit 2 of a sided kind, the cant bytes of a curve). The number of words changed.
// DeleteRecord calls it; so may any pass that frees slots by other means.
int ClearLinksToSlots(BinManager& store, int first, int slots, uint32_t heir);

// The same for many records freed at once, in one pass over the store: `freed` is indexed by slot
// number (slots past its end are not freed) and marks every slot that goes, second slots
// included. Records that go themselves are left; a name link becomes 0. `beforeChange` is told
// of each record before its first word changes (an undo point keeps its bytes). The number of
// words changed.
int ClearLinksToSlotSet(BinManager& store, const std::vector<bool>& freed,
                        const std::function<void(VsfRecord*)>& beforeChange = {});

// Clears every link word of `r` (a record of the store, new or about to be changed) that names a
// slot holding no record: past the store's end, free, or inside another record. For a record made
// as a copy of another, so that the damage of a damaged store is not copied into new records. The
// number of words cleared.
int ClearLinksToNothing(const BinManager& store, VsfRecord* r);

// Every link word of the store that names one of the `slots` slots from `first` on, for checks
// that report what still points at a record.
struct LinkHolder {
  VsfRecord* record;  // the first slot of the record holding the word
  VsfRecord* slot;    // the slot holding it
  int offset;
  LinkRole role;
};
std::vector<LinkHolder> LinksToSlots(const BinManager& store, int first, int slots);

}  // namespace store
