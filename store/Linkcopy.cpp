/*
 * Decides which link words may travel with copied record data and keeps the rejected ones out.
 * Both copying paths, clearing links in a finished byte copy and reading a single word, walk the
 * link table and put each link to the same test. A rejected word becomes 0 at the destination,
 * stays in the source and can be collected in a list, which is finally turned into message text.
 */
#include "store/Linkcopy.h"

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"

namespace store {

bool LinkCopiable(const BinManager& s, int holder, uint32_t word, LinkRole role) {
  if (word == 0) return true;
  if (word < uint32_t(kSlotBytes)) return role == LinkRole::Attached;
  // The division drops the low bits, which can carry an end code: with 128-byte slots, word 1281
  // gives slot 10.
  const int64_t n = word / kSlotBytes;
  if (n == holder || n >= s.SlotCount()) return false;
  const VsfRecord* t = s.ReadSlotAt(n);
  if (!t || t->kind == kKindFree || t->count < 1) return false;
  // An end link naming a record of a kind its end may not join is damage too.
  if (role == LinkRole::End) {
    // The kind check needs a readable holder; without one, the link passes on the target checks
    // alone.
    const VsfRecord* h = holder > 0 && holder < s.SlotCount() ? s.ReadSlotAt(holder) : nullptr;
    if (h && !EndLinkMayName(h->kind, t->kind)) return false;
  }
  return true;
}

int DropDamagedLinksOfCopy(const BinManager& s, const VsfRecord* source, VsfRecord* copy,
                           std::vector<LinkLeft>* left) {
  if (!source || !copy) return 0;
  // The holder is the source's slot, so a link back to the source is refused and the list names
  // the record that still has the bad word.
  const int holder = int(s.IdOfAddress(source) / kSlotBytes);
  int cleared = 0;
  for (const LinkField& f : LinkFieldsOf(copy)) {
    if (f.role == LinkRole::End) continue;
    VsfRecord* slot = f.slot == 0 ? copy : f.slot == 1 ? s.SecondSlotOf(copy) : nullptr;
    if (!slot) continue;
    // A turnout's type word holds a built-in code, not a link, when its top byte is 0xFF.
    if (f.slot == 1 && f.offset == 108 && (slot->U32At(108) >> 24) == 0xFF) continue;
    const uint32_t word = slot->U32At(f.offset);
    if (LinkCopiable(s, holder, word, f.role)) continue;
    // The slot must reach the log before the word is cleared, or an undo would bring back the
    // cleared value.
    s.KeepBeforeWrite(s.SlotLogInUse(), slot);
    slot->SetU32At(f.offset, 0u);
    ++cleared;
    if (left) left->push_back({holder, f.slot * kSlotBytes + f.offset, word});
  }
  return cleared;
}

uint32_t CopiedWord(const BinManager& s, const VsfRecord* from, int at, std::vector<LinkLeft>* left) {
  if (!from || at < 0 || at % 4 != 0) return 0;
  const VsfRecord* slot = at < kSlotBytes ? from : s.SecondSlotOf(from);
  if (!slot) return 0;
  // For example, byte 236 is offset 108 of the second slot.
  const uint32_t word = slot->U32At(at % kSlotBytes);
  for (const LinkField& f : LinkFieldsOf(from)) {
    if (f.slot * kSlotBytes + f.offset != at) continue;
    if (f.slot == 1 && f.offset == 108 && (word >> 24) == 0xFF) break;
    const int holder = int(s.IdOfAddress(from) / kSlotBytes);
    if (LinkCopiable(s, holder, word, f.role)) break;
    if (left) left->push_back({holder, at, word});
    return 0;
  }
  return word;
}

uint32_t CopiedWord(const VsfRecord* from, int at, std::vector<LinkLeft>* left) {
  // The second slot is found through a store, so without one only bytes of the first slot can be
  // read.
  if (!CurrentStore) return from && at >= 0 && at + 4 <= kSlotBytes ? from->U32At(at) : 0u;
  return CopiedWord(*CurrentStore, from, at, left);
}

std::string LinksLeftText(const std::vector<LinkLeft>& left) {
  if (left.empty()) return {};
  constexpr size_t kNamed = 5;
  std::string t = std::string("; niepoprawne łącza nieskopiowane: "_cp) + std::to_string(left.size()) + " (";
  for (size_t i = 0; i < left.size() && i < kNamed; ++i)
    t += (i ? "; " : "") + std::string("nr ") + std::to_string(left[i].slot) + " +" +
         std::to_string(left[i].at) + ": slot " + std::to_string(left[i].word / kSlotBytes);
  // With seven entries, five are named and the text ends in "i 2 innych".
  if (left.size() > kNamed) t += "; i " + std::to_string(left.size() - kNamed) + " innych";
  return t + ")";
}

}  // namespace store
