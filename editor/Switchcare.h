#pragma once
// Maintenance of switches and open track ends over the whole store, without the window:
// fouling-point markers behind the switches of the group, ballast models of switches, buffer
// stops on free track ends, the class bits of switch drives, a drive copied to switches without
// one, and tiny cant values taken off switches. Each operation completes or leaves the store as
// it was: refusals come before the first change, and a failure on the way (no memory for a new
// record) puts back every record changed and frees every record made.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "editor/Gradeline.h"
#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace editor {

// Makes the records these operations add (store::CreateRecord); a test puts a failing one here.
using RecordMaker = store::VsfRecord* (*)(uint16_t kind, int slotCount, bool reuse);
extern RecordMaker MakeMaintenanceRecord;

// The undo point of one whole-store operation: the store's slot count when it is made, the
// bytes of every record before its first change, and the records made since. Restore frees the
// records made, puts the bytes back (so a slot freed on the way and taken again by a new record
// holds its old record again), then takes the slot count back: the records appended at the end
// leave no empty slots behind for a save to write.
class StoreUndo {
 public:
  // On store::CurrentStore as it is now; made before the first change.
  StoreUndo();
  explicit StoreUndo(store::BinManager& store);
  // A record made by this operation needs no bytes kept: it goes at a restore anyway.
  void Touch(store::VsfRecord* r) {
    if (!made_.empty() && IsMade(r)) return;
    journal_.Touch(r);
  }
  // Only `length` bytes of r's first slot from `offset` are changed.
  void TouchPart(store::VsfRecord* r, int offset, int length) {
    if (!made_.empty() && IsMade(r)) return;
    journal_.TouchPart(r, offset, length);
  }
  // TouchPart for a record in use before the operation made any: not looked for among those made.
  void TouchPartOfOld(store::VsfRecord* r, int offset, int length) { journal_.TouchPart(r, offset, length); }
  void Made(store::VsfRecord* r) {
    if (r) made_.push_back(r);
  }
  void Restore();
  size_t Touched() const { return journal_.Size(); }

 private:
  store::BinManager* store_;
  int slotCount_;
  // The records made are looked up only when a record is touched after them: an operation that
  // makes a hundred thousand records and touches none builds no set of them.
  bool IsMade(const store::VsfRecord* r);
  RecordJournal journal_;
  std::vector<store::VsfRecord*> made_;  // in the order made (a slot made twice comes twice)
  std::unordered_set<const store::VsfRecord*> madeSet_;
  size_t indexed_ = 0;  // made_[0, indexed_) are in madeSet_
};

// "Dodaj ukresy do rozjazdów w grupie" (add) and "Sprawdź ukresy dla rozjazdów w grupie" (not
// add) with `pattern` the selected placed object. Leaves the last intersection and marker place
// in marker points 1 and 2 of the editor state, and the group cleared.
ToolOutcome AddFoulingMarkers(store::BinManager& store, store::VsfRecord* pattern, bool add);
// "Przypisz modele podsypek do zwrotnic".
ToolOutcome AssignSwitchBallast(store::BinManager& store);
// "Powiel kozły na niepodłączonych P2" with `pattern` the selected placed object; does nothing
// unless it is a buffer stop with a model standing on a track. `added` counts the new stops.
ToolOutcome AddBufferStops(store::BinManager& store, store::VsfRecord* pattern, int* added = nullptr);
// "Uruchom podgląd napędów rozjazdów".
ToolOutcome ClassifyDrives(store::BinManager& store);
// "Kopiuj napęd do rozjazdów, gdzie brakuje" from the selected turnout.
ToolOutcome CopyDrive(store::BinManager& store, store::VsfRecord* selected);
// "Usuń mikroprzechyłki rozjazdów pochodzących z SCN".
ToolOutcome RemoveMicroCant(store::BinManager& store);

}  // namespace editor
