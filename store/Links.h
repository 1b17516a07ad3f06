#pragma once
// Links between records: end links kept symmetrical, one-way links, chains, reversing, and
// deleting a record so that no link is left naming it. All on CurrentStore.
#include <cstdint>

#include "store/Binclass.h"
#include "store/Binman.h"

namespace store {

// Walks bounded by this many steps, so a looped chain read from a file cannot hang a walk.
inline constexpr int kMaxChainSteps = 10000;

// Inline, as RecordById: every edit that follows a track asks them.
inline VsfRecord* NeighbourAtStart(const VsfRecord* r) { return r ? RecordById(r->end1Link) : nullptr; }
inline VsfRecord* NeighbourAtEnd(const VsfRecord* r) { return r ? RecordById(r->end2Link) : nullptr; }
// Next record of a walk: leaves by end 2 when `flag` is non-zero, by end 1 otherwise; `flag`
// then names the far end of the returned record.
VsfRecord* NeighbourByDirection(const VsfRecord* r, uint8_t& flag);
// The point of `r` at the end a link with end code `code` names: end 1, end 2 or the branch's
// end; null for any other code or a branch without its second slot.
StorePoint* PointAtEnd(VsfRecord* r, uint32_t code);
// flags: 1 end 1, 2 end 2, 8 a turnout's second slot too; -1 all and the name link.
void DetachEnds(VsfRecord* r, int flags);
void DetachEndsFull(VsfRecord* r, int flags);
// Connects r's end (0 end 1, 1 end 2, 3 branch) to the target named by `link` (an end code
// alone is completed with the target's ID); the target's back link follows when it shares
// r's layer. Returns 0.
int ConnectEnd(VsfRecord* r, int end, VsfRecord* target, uint32_t link);
int ConnectEndById(VsfRecord* r, int end, uint32_t link);
void DetachLineEnds(VsfRecord* r);
int ConnectLineEnd(VsfRecord* r, int end, uint32_t link);
void InsertAfter(VsfRecord* a, VsfRecord* n);
void ReverseSegment(VsfRecord* r);
// Attaches a line to a grade line; the number of placed objects flipped, -1 without a grade line.
int AssignLevelLine(VsfRecord* r, VsfRecord* gradeLine);
bool LinkIntoChain(VsfRecord* r, VsfRecord* other);
// Deletes a record and every link to it; the record where editing continues, or none.
VsfRecord* DeleteRecord(VsfRecord* r);

// The link word of `target` that a link with end code `code` names (end 1, end 2, or the branch
// in a turnout's second slot); none for codes that name no word.
LeU32* BackLinkWord(VsfRecord* target, uint32_t code);

}  // namespace store
