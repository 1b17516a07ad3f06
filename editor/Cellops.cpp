#include "editor/Cellops.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "editor/Picking.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/EditorState.h"
#include "store/Linktable.h"

using store::VsfRecord;

namespace editor {

// ---- the grid ----

bool CellContext::Loaded() const { return cells && cells->Loaded(); }

int CellContext::IdUnder(const store::StorePoint& p) const {
  if (!Loaded()) return 0;
  int column = 0, row = 0;
  if (!CellSquareAt(p.x, p.y, originEastM, originNorthM, column, row)) return 0;
  return cells->IdAt(column, row);
}

std::string CellPrefix(int id) {
  std::string key = plat::LowerCase1250(store::CellCodeFromId(id));
  if (key.size() == 3 && key[2] == 'q') key.resize(2);
  return key + "_";
}

std::vector<std::pair<int, std::string>> CellNamesAround(const CellContext& grid, int32_t viewX, int32_t viewY) {
  std::vector<std::pair<int, std::string>> out;
  if (!grid.Loaded()) return out;
  const int c0 = int(std::floor(grid.originEastM * 0.001 + viewX / 8192000.0));
  const int r0 = int(std::floor(grid.originNorthM * 0.001 + viewY / 8192000.0));
  std::unordered_set<std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250> seen;
  for (int c = c0 - 10; c < c0 + 10; ++c)
    for (int r = r0 - 10; r < r0 + 10; ++r) {
      if (c < 0 || r < 0 || c >= store::CellFile::kSide || r >= store::CellFile::kSide) continue;
      const int id = grid.cells->ValueAt(c, r) / 4;
      if (id == 0) continue;
      std::string name = grid.cells->NameOfId(id);
      if (name.empty() || !seen.insert(name).second) continue;
      out.emplace_back(id, std::move(name));
    }
  return out;
}

// ---- the undo point ----

namespace {

// The list of records to free keeps its memory for the next operation: a cut lists half the
// store, and fresh pages for it cost more than the listing.
struct DoomedSpare {
  std::mutex guard;
  std::vector<VsfRecord*> list;
};
DoomedSpare& SpareDoomed() {
  static auto* spare = new DoomedSpare;  // never destroyed, as an operation may end at exit
  return *spare;
}

}  // namespace

WholeStoreEdit::WholeStoreEdit(store::BinManager& s, FreedSlots freed)
    : store_(s), savedCurrent_(store::CurrentStore), undo_(s), freedSlots_(freed) {
  {
    DoomedSpare& spare = SpareDoomed();
    std::lock_guard<std::mutex> lock(spare.guard);
    doomed_.swap(spare.list);
    doomed_.clear();
  }
  store::CurrentStore = &s;
  if (store::CurrentEditorState && store::CurrentEditorState->renamedObjects)
    renamedListSize_ = store::CurrentEditorState->renamedObjects->size();
}

WholeStoreEdit::~WholeStoreEdit() {
  if (!done_) Restore();
  store::CurrentStore = savedCurrent_;
  doomed_.clear();
  DoomedSpare& spare = SpareDoomed();
  std::lock_guard<std::mutex> lock(spare.guard);
  if (doomed_.capacity() > spare.list.capacity()) doomed_.swap(spare.list);
}

void WholeStoreEdit::Rename(VsfRecord* r, std::string_view text, bool curveText) {
  Rename(r, text, curveText ? Setter::Curve : Setter::Object, {});
}

void WholeStoreEdit::RenameFrom(VsfRecord* r, std::string_view oldText, std::string_view text) {
  Rename(r, text, Setter::ObjectFrom, oldText);
}

void WholeStoreEdit::Rename(VsfRecord* r, std::string_view text, Setter setter, std::string_view known) {
  if (!r) return;
  const bool curveWord = r->Group() != 2 && r->Layer() != 0x01;
  // A text kept in the curve word (inline, coded or as a link to a text record) changes only the
  // words from 108 on; a name record's text fills most of it.
  if (curveWord)
    undo_.TouchPart(r, 108, int(store::kSlotBytes) - 108);
  else
    Touch(r);
  const uint32_t before = r->word108;
  VsfRecord* oldText = nullptr;
  if (curveWord && before != 0 && (before & 0x7F) == 0) {
    oldText = store::RecordById(before);
    if (oldText && oldText->kind == store::kKindText) {
      Touch(oldText);
      // The last user of a text record lets go of it: it is freed with the others in one pass,
      // not by a delete that walks the whole store for each.
      if (text.empty() && oldText->value == 0) {
        oldText->value = 1;
        Free(oldText);
      }
    } else {
      oldText = nullptr;
    }
  }
  if (setter == Setter::Curve)
    store::SetCurveText(r, text);
  else if (setter == Setter::ObjectFrom)
    store::SetObjectTextFrom(r, known, text);
  else
    store::SetObjectText(r, text);
  const uint32_t after = r->word108;
  if (curveWord && after != before && after != 0 && (after & 0x7F) == 0)
    if (VsfRecord* made = store::RecordById(after); made && made->kind == store::kKindText) Made(made);
}

void WholeStoreEdit::Free(VsfRecord* r) {
  if (!r || r->count < 1) return;
  FreeAt(r, store_.IdOfAddress(r) / store::kSlotBytes);
}

void WholeStoreEdit::FreeAt(VsfRecord* r, size_t slot) {
  if (!r || r->count < 1) return;
  // Marked while the record is at hand: a cut frees half a store, and reading each record again
  // later would wait for memory once more for each.
  if (slot == 0) return;
  VsfRecord* second = r->count > 1 ? store_.SecondSlotOf(r) : nullptr;
  if (freed_.size() < slot + 2) freed_.resize(std::max(slot + 2, size_t(store_.SlotCount()) + 1), false);
  if (freed_[slot]) return;
  freed_[slot] = true;
  if (second) freed_[slot + 1] = true;
  doomed_.push_back(r);
  // Cleared only after the log is written: nothing of it changes before, nothing to keep.
  if (freedSlots_ == FreedSlots::ClearedAtCommit) return;
  Touch(r);
  if (second) Touch(second);
}

int WholeStoreEdit::FreeMarked() {
  if (doomed_.size() == pending_) return 0;
  // Records freed earlier and not yet cleared (ClearedAtCommit) are still marked: they are
  // going too. The links skip the records that go, so each one's second slot is found as it was.
  store::ClearLinksToSlotSet(store_, freed_, [this](VsfRecord* o) { Touch(o); });
  const int n = int(doomed_.size() - pending_);
  if (freedSlots_ == FreedSlots::ClearedAtCommit) {
    pending_ = doomed_.size();
  } else {
    // Their slots are free now and may be taken by records made later in the operation.
    for (VsfRecord* r : doomed_) {
      const size_t slot = store_.IdOfAddress(r) / store::kSlotBytes;
      freed_[slot] = false;
      if (slot + 1 < freed_.size()) freed_[slot + 1] = false;
    }
    ClearSlots(doomed_);
    doomed_.clear();
  }
  store::RepaintNeeded = true;
  return n;
}

void WholeStoreEdit::ClearSlots(const std::vector<VsfRecord*>& records) {
  // One clear for each run of neighbouring slots (a cut frees records side by side), and the
  // store's free-slot hints reset once for all.
  unsigned char *runStart = nullptr, *runEnd = nullptr;
  auto clearRun = [&] {
    if (runStart) std::memset(runStart, 0, size_t(runEnd - runStart));
  };
  for (VsfRecord* r : records) {
    const bool second = r->count > 1 && store_.SecondSlotOf(r);
    auto* begin = reinterpret_cast<unsigned char*>(r);
    if (begin != runEnd) {
      clearRun();
      runStart = begin;
    }
    runEnd = begin + (second ? 2 : 1) * store::kSlotBytes;
  }
  clearRun();
  if (!records.empty()) store_.ResetHints();
}

bool WholeStoreEdit::Commit(std::string* error) {
  FreeMarked();
  if (!store::FlushHeldRenames()) {
    Restore();
    if (error) *error = std::string("Nie można zapisać pliku renamed.txt"_cp);
    return false;
  }
  // Nothing can fail from here: the records freed whole so far are cleared now.
  ClearSlots(doomed_);
  doomed_.clear();
  freed_.clear();
  pending_ = 0;
  done_ = true;
  return true;
}

void WholeStoreEdit::Restore() {
  store::DropHeldRenames();
  doomed_.clear();  // those freed but not cleared yet are as they were
  freed_.clear();
  pending_ = 0;
  undo_.Restore();
  if (store::CurrentEditorState && store::CurrentEditorState->renamedObjects) {
    auto& list = *store::CurrentEditorState->renamedObjects;
    if (list.size() > renamedListSize_) list.resize(renamedListSize_);
  }
  done_ = true;
}

namespace {

ToolOutcome Refuse(std::string_view text) {
  ToolOutcome o;
  o.refusal = std::string(text);
  return o;
}


// The three characters of `text` from `at` (0-based) as a number; 0 when they are not one.
int Digits(std::string_view text, size_t at) {
  std::string_view part = text.substr(at, 3);
  int v = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
  if (ec != std::errc() || end != part.data() + part.size() || v < 0) return 0;
  return v;
}

std::string SixDigits(int v) {
  std::string s = std::to_string(v);
  return std::string(s.size() < 6 ? 6 - s.size() : 0, '0') + s;
}

// The first place of `c` in a short text, byte by byte: a library search of a text made a moment
// ago waits for the stores that made it.
size_t PlaceOf(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == c) return i;
  return std::string_view::npos;
}

bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- "komorki.txt" ----

std::string ExportCellList(const store::CellFile& cells) {
  std::string out;
  std::vector<std::string> names(store::CellFile::kIds);
  std::vector<char> named(store::CellFile::kIds, 0);
  for (int c = 0; c < store::CellFile::kSide; ++c)
    for (int r = 0; r < store::CellFile::kSide; ++r) {
      const int id = cells.IdAt(c, r);
      if (id == 0) continue;
      if (!named[size_t(id)]) named[size_t(id)] = 1, names[size_t(id)] = cells.NameOfId(id);
      const std::string& name = names[size_t(id)];
      if (name.empty()) continue;
      out += store::CellCodeFromId(id);
      out += ',';
      out += SixDigits(c * 1000 + r);
      out += ',';
      out += name;
      out += "\r\n";
    }
  return out;
}

std::string WriteCellList(const store::CellFile& cells, const std::string& file) {
  std::string why;
  if (!plat::WriteFileAtomic(plat::Root().ResolveUser(file), ExportCellList(cells), &why)) return why;
  return {};
}

ToolOutcome ImportCellList(store::CellFile& cells, std::string_view text, int* squares) {
  if (squares) *squares = 0;
  if (!cells.Loaded()) return Refuse("Brak wczytanej mapy komórek"_cp);
  struct Line {
    int id, column, row;
    std::string_view square, name;
  };
  std::vector<Line> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    if (line.size() < 12 || line[3] != ',' || line[10] != ',') continue;
    const int column = Digits(line, 4), row = Digits(line, 7);
    if (column == 0 || row == 0) continue;
    lines.push_back({store::CellFile::IdFromCode(line.substr(0, 3)), column, row, line.substr(4, 6), line.substr(11)});
  }
  // First pass: a square assigned already stops the import before anything changes.
  for (const Line& l : lines)
    if (cells.ValueAt(l.column, l.row) != 0)
      return Refuse(std::string("Komórka w "_cp) + std::string(l.square) + std::string(" jest już przypisana"_cp));
  store::CellFile before = cells;
  for (const Line& l : lines) {
    cells.SetValueAt(l.column, l.row, uint16_t(l.id * 4));
    if (!cells.SetNameOfId(l.id, l.name)) {
      cells = std::move(before);
      return Refuse(std::string("Za dużo nazw komórek w mapie "_cp) + cells.FileName());
    }
  }
  cells.UpdateExtents();
  std::string why;
  if (!cells.SaveToFile(cells.FileName(), &why)) {
    cells = std::move(before);
    return Refuse(why);
  }
  if (squares) *squares = int(lines.size());
  ToolOutcome o;
  o.repaint = true;
  return o;
}

// ---- the store against the grid ----

ToolOutcome CutToCell(store::BinManager& s, const CellContext& grid, uint16_t tag, int* deleted) {
  if (deleted) *deleted = 0;
  if (!grid.Loaded() || tag == 0) return {};
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    s.EachSlotByBlock([&](int n, VsfRecord* r) {
      if (r->count < 1 || (!store::IsPathSegment(r) && !store::IsPlacedObject(r))) return;
      int column = 0, row = 0;
      if (!CellSquareAt(r->points[1].x, r->points[1].y, grid.originEastM, grid.originNorthM, column, row)) return;
      if ((grid.cells->ValueAt(column, row) ^ tag) >= 4) edit.FreeAt(r, size_t(n));
    });
    const int n = edit.FreeMarked();
    if (deleted) *deleted = n;
    ToolOutcome o;
    o.repaint = true;
    return o;
  }, FreedSlots::ClearedAtCommit);  // makes nothing, reads no freed record again
}

ToolOutcome TracksToSeaLevel(store::BinManager& s) {
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    s.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsPathSegment(r)) return;
      edit.Touch(r);
      for (store::StorePoint& p : r->points) p.z = 5570;
    });
    return ToolOutcome{};
  });
}

ToolOutcome MergeCells(store::CellFile& cells, const std::string& secondFile, int* added) {
  if (added) *added = 0;
  if (!cells.Loaded() || cells.FileName().empty()) return Refuse("Brak wczytanej mapy komórek"_cp);
  store::CellFile second;
  std::string why;
  if (!second.LoadFromFile(secondFile, &why)) return Refuse(why);
  store::CellFile before = cells;
  int n = 0;
  for (int r = 0; r < store::CellFile::kSide; ++r)
    for (int c = 0; c < store::CellFile::kSide; ++c) {
      const uint16_t v = second.ValueAt(c, r);
      if (v == 0 || cells.ValueAt(c, r) != 0) continue;
      cells.SetValueAt(c, r, v);
      ++n;
    }
  if (n > 0 && !cells.SaveToFile(cells.FileName(), &why)) {
    cells = std::move(before);
    return Refuse(why);
  }
  if (added) *added = n;
  ToolOutcome o;
  o.caption = std::string("Dodano kwadratów kilometrowych: "_cp) + std::to_string(n);
  return o;
}

ToolOutcome CellCodesIntoNames(store::BinManager& s, const CellContext& grid) {
  if (!grid.cells) return {};
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    int tooLong = 0;
    std::vector<std::string> keys(store::CellFile::kIds);
    std::string made, renamed;
    store::CurveTextRoom room;
    s.EachSlotByBlock([&](int, VsfRecord* r) {
      if (r->count < 1) return;
      // Path segments and signals: their object text is their curve text.
      if (!store::IsPathSegment(r) && !store::IsSignalOfType(r, -1)) return;
      // The name first: most segments have none, and the square of a point costs more to find.
      // A name kept in the record's own bytes is read there, not copied: a copy read back at
      // once waits for its own stores.
      std::string_view name;
      if (!store::CurveTextInPlace(r, name, &room)) {
        made = store::GetObjectText(r);
        name = made;
      }
      if (name.empty() || name[0] == '#' || name[0] == '*' || Upper(name[0]) || name == "none" ||
          PlaceOf(name, '#') != std::string_view::npos || name.starts_with("lk"))
        return;
      const int id = grid.IdUnder(r->points[0]);
      if (id <= 0 || id >= store::CellFile::kIds) return;
      std::string& key = keys[size_t(id)];
      if (key.empty()) key = CellPrefix(id);
      const size_t u = PlaceOf(name, '_') + 1;  // 0 without one
      if (u < 3 || u > 4)
        renamed.assign(key).append(name);
      else if (Lower(name[0]) && !(name[0] == 'w' && name.size() > 1 && Digit(name[1])))
        renamed.assign(key).append(name.substr(u));
      else
        return;
      if (renamed == name) return;
      // A name the record cannot hold whole is left as it is rather than cut short.
      if (renamed.size() > 75) {
        ++tooLong;
        return;
      }
      edit.RenameFrom(r, name, renamed);
    });
    ToolOutcome o;
    o.repaint = true;
    if (tooLong > 0) o.caption = std::string("Pominięto zbyt długie nazwy: "_cp) + std::to_string(tooLong);
    return o;
  });
}

ToolOutcome RemoveDoubleCodes(store::BinManager& s) {
  return RunWholeStoreEdit(s, [&](WholeStoreEdit& edit) {
    int n = 0;
    s.EachCountedSlot([&](VsfRecord* r) {
      if (!store::IsPathSegment(r)) return;
      std::string name = store::GetCurveText(r);
      const size_t u = name.find('_') + 1;
      if (u != 3 && u != 4) return;
      bool removed = false;
      while (name.size() >= 2 * u && plat::EqualNoCase1250(std::string_view(name).substr(u, u),
                                                            std::string_view(name).substr(0, u))) {
        name.erase(u, u);
        removed = true;
      }
      if (!removed) return;
      ++n;
      auto topSignal = [](uint32_t link) {
        VsfRecord* t = link >= 128 ? store::RecordById(link) : nullptr;
        return t && t->count >= 1 && store::IsSignalOfType(t, -1) && (t->kind & 7) >= 4;
      };
      if (!(r->kind & 0x10) && !topSignal(r->word96) && !topSignal(r->word100)) {
        for (size_t i = 0; i < u; ++i) name[i] = char(plat::LowerCase1250(static_cast<unsigned char>(name[i])));
        if (name.starts_with("aaa_")) name.erase(0, 4);
      }
      edit.Rename(r, name);
    });
    ToolOutcome o;
    o.repaint = true;
    o.caption = std::string("Poprawionych nazw: "_cp) + std::to_string(n);
    return o;
  });
}

ToolOutcome RunWholeStoreEdit(store::BinManager& s, const std::function<ToolOutcome(WholeStoreEdit&)>& work,
                              FreedSlots freed) {
  try {
    WholeStoreEdit edit(s, freed);
    ToolOutcome o = work(edit);
    if (o.Refused()) {
      edit.Restore();
      return o;
    }
    std::string why;
    if (!edit.Commit(&why)) return Refuse(why);
    return o;
  } catch (const std::exception&) {
    return Refuse("Operacja nie powiodła się (brak pamięci); plik pozostał bez zmian."_cp);
  }
}

}  // namespace editor
