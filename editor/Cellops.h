#pragma once
// The cell map (km squares of the national grid) against the open store, without the window:
// cell prefixes of names, the cells around the view, the list file "komorki.txt", the cut of the
// store to one cell, all tracks at one height, squares merged from a second map, cell codes
// written into names and codes written twice taken out. Each operation completes or leaves the
// store and the map file as they were: refusals and reads come first, and a failure on the way
// puts back every record changed, made or freed (WholeStoreEdit) and the map as it was loaded.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/Gradeline.h"
#include "editor/Switchcare.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace store {
class BinManager;
class CellFile;
}  // namespace store

namespace editor {

// The cell map as the operations see it: none when it is not loaded; the store's origin in
// whole metres (the square of a point is origin / 1000 + floor(units / 8192000)).
struct CellContext {
  const store::CellFile* cells = nullptr;
  int32_t originEastM = 0, originNorthM = 0;
  bool Loaded() const;
  // The id of the square under a store point; 0 outside the grid, without a cell or a map.
  int IdUnder(const store::StorePoint& p) const;
};

// The lower-case code of a cell and "_"; a code ending in "q" gives two letters ("ab_").
std::string CellPrefix(int id);

// The names of the cells of the 20 x 20 km around the square of the view centre (columns and
// rows -10 .. +9 from it), each once, in order of first appearance, with their ids.
std::vector<std::pair<int, std::string>> CellNamesAround(const CellContext& grid, int32_t viewX, int32_t viewY);

// An undo point over a whole-store operation that renames, makes and frees records. Renames
// are logged to "renamed.txt" once, at Commit; records freed (and text records that a rename
// leaves without a user) are cleared from every link of the store in one pass at FreeMarked or
// Commit. Destroyed without Commit, it puts the store back.
// When the records freed are cleared from their slots. At once (FreeMarked), so that the
// operation sees them free and may reuse their slots: their bytes are kept for a restore. At
// Commit, after the rename log is written: until then they stay whole (only links to them from
// other records go, kept as any change), so a restore has nothing of theirs to put back and a cut
// of half the store copies none of it. For an operation that reads no freed record again and
// makes no record in a freed slot (the slots are not free before Commit).
enum class FreedSlots { ClearedAtOnce, ClearedAtCommit };

class WholeStoreEdit {
 public:
  explicit WholeStoreEdit(store::BinManager& s, FreedSlots freed = FreedSlots::ClearedAtOnce);
  ~WholeStoreEdit();
  WholeStoreEdit(const WholeStoreEdit&) = delete;
  WholeStoreEdit& operator=(const WholeStoreEdit&) = delete;

  void Touch(store::VsfRecord* r) { undo_.Touch(r); }
  void Made(store::VsfRecord* r) { undo_.Made(r); }
  // SetObjectText (or SetCurveText, which logs no rename) under the undo point; a text record
  // made for a long name is taken back at a restore, one left without a user is freed.
  void Rename(store::VsfRecord* r, std::string_view text, bool curveText = false);
  // Rename (an object text) by a caller that has read the record's object text already: `oldText`
  // as store::GetObjectText gives it, which may lie in the record's own bytes.
  void RenameFrom(store::VsfRecord* r, std::string_view oldText, std::string_view text);
  // The record (both its slots) goes at the next FreeMarked or Commit.
  void Free(store::VsfRecord* r);
  // Free for a record whose slot number the caller knows (a pass over the slots).
  void FreeAt(store::VsfRecord* r, size_t slot);
  // Frees the records marked so far (with ClearedAtCommit: clears every link to them, and their
  // slots at Commit); the number freed.
  int FreeMarked();
  // Frees what is marked and logs the renames; false (the store put back) when the log could
  // not be written.
  bool Commit(std::string* error = nullptr);
  // Puts the store back as it was before the first change.
  void Restore();
  size_t Touched() const { return undo_.Touched(); }

 private:
  enum class Setter { Object, ObjectFrom, Curve };
  void Rename(store::VsfRecord* r, std::string_view text, Setter setter, std::string_view known);
  void ClearSlots(const std::vector<store::VsfRecord*>& records);
  store::BinManager& store_;
  store::BinManager* savedCurrent_;
  StoreUndo undo_;
  store::RenameLogHold hold_;
  std::vector<store::VsfRecord*> doomed_;  // each record once, in the order freed
  std::vector<bool> freed_;                 // by slot: the slots of doomed_, second slots too
  FreedSlots freedSlots_;
  size_t pending_ = 0;  // doomed_[0, pending_): freed, their slots cleared at Commit
  size_t renamedListSize_ = 0;
  bool done_ = false;
};

// Runs `work` under one undo point: a refusal, a failed commit or an exception on the way puts
// the store back, and the latter two are reported as refusals.
ToolOutcome RunWholeStoreEdit(store::BinManager& s, const std::function<ToolOutcome(WholeStoreEdit&)>& work,
                              FreedSlots freed = FreedSlots::ClearedAtOnce);

// The text of "komorki.txt" for the whole map: every square with a named cell, columns outer,
// rows inner, as "ABC,cccrrr,name" and CR LF.
std::string ExportCellList(const store::CellFile& cells);
// Writes the list to `file` (a name below the root) at once; the reason on failure.
std::string WriteCellList(const store::CellFile& cells, const std::string& file);

// Reads "komorki.txt" into the map and saves the map to its own file. Refused, with nothing
// changed, when the map is not loaded, when a listed square is already assigned ("Komórka w ...
// jest już przypisana") or when the map cannot be saved. Lines for column 0 or row 0, and lines
// not of the fixed form, are skipped. `squares` counts the squares assigned.
ToolOutcome ImportCellList(store::CellFile& cells, std::string_view text, int* squares = nullptr);

// "Usuń wszystko z innych komórek": every path segment and placed object whose P1 lies in a
// square of the grid assigned to another cell than `tag` (a cell value) is deleted.
ToolOutcome CutToCell(store::BinManager& s, const CellContext& grid, uint16_t tag, int* deleted = nullptr);
// "Wszystkie tory na 0 n.p.m.": the four points of every path segment at 0.68 m.
ToolOutcome TracksToSeaLevel(store::BinManager& s);
// "Połącz komórki": squares of the second map `secondFile` that the loaded map leaves free are
// copied into it, and the map saved to its own file. Refused when the map is not loaded or the
// second map cannot be read.
ToolOutcome MergeCells(store::CellFile& cells, const std::string& secondFile, int* added = nullptr);
// "Dodaj kody komórek do nazw (wyt. 2018)".
ToolOutcome CellCodesIntoNames(store::BinManager& s, const CellContext& grid);
// "Usuń podwójne kody komórek".
ToolOutcome RemoveDoubleCodes(store::BinManager& s);

}  // namespace editor
