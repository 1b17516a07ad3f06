#pragma once
// Link words copied out of a record into another record or another word (a split's second half,
// a copy of a remembered record, the other route of a turnout): only a link that names a live
// record is copied; a damaged one stays where it was and is named, so that the damage of a
// damaged store does not spread.
#include <cstdint>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Linktable.h"
#include "store/Linkcopy.h"

namespace store {

class BinManager;

// Whether `word`, a link of `role` held by the record in slot `holder`, is sound to copy: it names a
// slot holding a record (not free, not inside another record, not past the store) other than the
// holder. An end, name or base word of 1 to 127 names the header slot: damage; 0 is no link and is
// copied as it is.
bool LinkCopiable(const BinManager& store, int holder, uint32_t word, LinkRole role);

// A damaged link word a copy left where it was: the record holding it, the word's byte in the
// record (128 and on: its second slot), and the word.
struct LinkLeft {
  int slot = 0;
  int at = 0;
  uint32_t word = 0;
};

// After `copy` was made as a byte copy of `source` (first slots of records of `store`, the copy's
// words not yet changed): every link word of the copy, end links aside (the copier sets those),
// that is not copiable is cleared in the copy, and the source keeps it. Appends them to `left`;
// the number cleared.
int DropDamagedLinksOfCopy(const BinManager& store, const VsfRecord* source, VsfRecord* copy,
                           std::vector<LinkLeft>* left);

// A word of the record `from` (a record of `store`: its first slot; `at` the word's byte in the
// record, 128 and on its second slot) read to be written into another record or word: a link word
// of the one link table that is not copiable gives 0 and is appended to `left`; any other word is
// the word as it stands. Every copy of a single link word out of a record goes through here.
uint32_t CopiedWord(const BinManager& store, const VsfRecord* from, int at, std::vector<LinkLeft>* left);
// The same on the current store (with none, the word as it stands: there is nothing to judge it by).
uint32_t CopiedWord(const VsfRecord* from, int at, std::vector<LinkLeft>* left = nullptr);

// "; niepoprawne łącza nieskopiowane: N (nr 12 +84: slot 1000; ...)", Windows-1250; empty for none.
std::string LinksLeftText(const std::vector<LinkLeft>& left);

}  // namespace store
