#pragma once
// The group memory of the editor: a private copy of the whole store taken while the old tracks
// are marked as the group, with the records to keep flagged in the copy, so that after the tracks
// are drawn again (or brought in from another file) the flagged records come back moved by the
// difference of the two stores' origins and linked to the current records. Three kinds: objects
// standing by the group's tracks, a gradeline with its cross sections, and the direction lines
// the group's lines hang on.
//
// Each add completes or leaves the store as it was: every refusal is found before the first
// change, and a failure on the way (no memory for a new record) puts back what was changed and
// frees what was made. A link of the copy that names a slot past the copy, or a record neither
// matched nor added, becomes no link in the store.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/Gradeline.h"
#include "editor/Nametable.h"
#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace editor {

class GroupMemory {
 public:
  // What was remembered last (the tag of the "Grupa" menu's separator): 0 nothing yet.
  enum Kind { kNone = 0, kObjects = 1, kGradeline = 2, kDirections = 3 };

  // "Zapamiętaj obiekty przy torach w grupie" and its two siblings: the memory is replaced by a
  // copy of `store` (which must be current) and the records to keep flagged; the caption counts
  // them. The kind changes only when at least one record was flagged.
  ToolOutcome RememberObjects(const store::BinManager& store);
  ToolOutcome RememberGradeline(const store::BinManager& store);
  ToolOutcome RememberDirections(const store::BinManager& store);

  // "Dodaj zapamiętane z przeliczeniem", "Dodaj zapamiętaną niweletę", "Dodaj zapamiętane
  // przypisanie kierunkowych": into `store` (current). The memory stays for further adds.
  ToolOutcome AddObjects(store::BinManager& store);
  ToolOutcome AddGradeline(store::BinManager& store);
  ToolOutcome AddDirections(store::BinManager& store);

  bool HasMemory() const { return slots_.size() > 0; }
  int MemoryKind() const { return kind_; }
  int MemoryCount() const { return int(slots_.size()); }
  // Whether the adding item of `kind` may be used ("Grupa" opening).
  bool CanAdd(int kind) const { return HasMemory() && kind_ == kind; }
  // Whether the copy of slot s counts as remembered (low two mark bits exactly 2).
  bool Remembered(int s) const;
  void Clear();

 private:
  struct Shift {
    int64_t dx = 0, dy = 0;
  };
  void Copy(const store::BinManager& store);
  // Names of the remembered records, read while the remembered store was current.
  void KeepNames(const store::BinManager& store);
  bool ComputeShift(const store::BinManager& store, Shift& shift, std::string& refusal) const;
  // Whether every point of the copy of slot s (and its second slot with `second`) stays inside
  // 32 bits once shifted.
  bool ShiftFits(int s, int points, bool second, const Shift& shift) const;
  uint32_t Remap(uint32_t word, const std::vector<uint32_t>& map) const;
  bool HasSecondSlot(int s) const;
  // A record made from the copy of slot s keeps no link of the remembered store: every link word
  // not in `handled` (offsets of its first slot; 128 and up those of its second) becomes 0, and a
  // text kept in a text record gets a text record of this store.
  void Settle(store::VsfRecord* r, int s, std::initializer_list<int> handled, bool clearOthers = true) const;

  // Whether the remembered placed objects, shifted, all stay inside 32 bits.
  bool ObjectsFit(const Shift& shift) const;

  std::vector<store::VsfRecord> slots_;
  std::vector<int> remembered_;        // the slots that count as remembered, in order
  // The names the remembered tracks and name records are matched by, each once with its number
  // (the key of a name record is its kind and name), and the remembered of each kind in order
  // with the number of its name: an add then looks up each track of the store once and finds
  // what each remembered record matched by its number. Made at the remember, as the memory is
  // added from again and again.
  struct Named {
    int slot;
    uint32_t name;
  };
  NameTable trackNames_, recordNames_;
  std::vector<Named> rememberedTracks_, rememberedNameRecords_;
  std::vector<int> rememberedObjects_;  // placed objects
  // The least and greatest coordinates of the remembered placed objects' points (both slots, and
  // a point object's own point), for the check that a shift keeps them inside 32 bits.
  int64_t objectMin_[2] = {0, 0}, objectMax_[2] = {-1, -1};
  std::vector<uint32_t> map_;          // an add's slot of the copy -> ID in the store, kept
  // An add's list of the store's tracks and name records with their names, kept likewise.
  struct Seen {
    uint64_t hash;
    const char* name;
    uint32_t length;
    uint32_t id;  // the record's ID, its lowest bit set for a track
  };
  std::vector<Seen> seen_;
  std::vector<uint8_t> second_;        // 1 where the copy's second slot lies behind it in the store
  std::vector<std::string> names_;     // by slot; empty for records not named
  // Texts kept in text records of the remembered store, by slot of the record showing them.
  std::unordered_map<int, std::string> texts_;
  int kind_ = kNone;
};

}  // namespace editor
