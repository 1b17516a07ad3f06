/*
 * Keeps export settings inside store records and prepares what a dialog shows and accepts for
 * them. A target's option bits and cell ids live directly in its record, so edits go through small
 * word accessors that ignore a null target, and nothing is cached beside the record. Label
 * builders turn layer groups into list texts, drawing on the store's layer names. Output names are
 * proposed, checked for extension and root, and tested for files written by something else.
 */
#include "convert/ExportTargets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/Cp1250Literal.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Texts.h"

namespace convert {

using store::VsfRecord;

namespace {

constexpr int kCellWordOffsets[kMaxTargetCells] = {124, 120, 122};

// The layers that hold removed tracks, poles and signals are left out of a new target.
bool HasRemovedLayer(int group) { return group == 4 || group == 8 || group == 9; }

}  // namespace

void SetDefaultRanges(VsfRecord* target) {
  // 0x7FFF clears only bit 15, the last layer of groups 4, 8 and 9; the other groups start with
  // all 16 bits set.
  for (int g = 0; g < 16; ++g) SetRangeWord(target, g, HasRemovedLayer(g) ? 0x7FFF : 0xFFFF);
}

VsfRecord* NewExportTarget(store::BinManager& store, std::string_view name) {
  store::CurrentStoreScope scope;
  store::CurrentStore = &store;
  VsfRecord* r = store.Allocate(store::kKindSceneryName, 1, false);
  SetDefaultRanges(r);
  store::SetRecordText(r, name);
  return r;
}

std::vector<VsfRecord*> ExportTargets(const store::BinManager& store) {
  std::vector<VsfRecord*> out;
  for (int i = 1; i < store.SlotCount(); ++i) {
    // The returned pointers refer to records still held by the store; empty slots are skipped.
    VsfRecord* r = store.SlotAt(i);
    if (r && r->count == 1 && r->kind == store::kKindSceneryName) out.push_back(r);
  }
  return out;
}

uint16_t RangeWord(const VsfRecord* target, int group) {
  // A null target or a group outside 0..15 reads as 0, the same as a group with every layer off.
  return target && group >= 0 && group < 16 ? target->U16At(kTargetRangeOffset + 2 * group) : 0;
}

void SetRangeWord(VsfRecord* target, int group, uint16_t word) {
  if (target && group >= 0 && group < 16) target->SetU16At(kTargetRangeOffset + 2 * group, word);
}

void SetOptionBit(VsfRecord* target, int tag, bool on) {
  if (!target || tag <= 0) return;
  // The low four bits of the tag pick the bit and the next four the word: tag 0x4F is bit 15 of
  // group 4. Bit 0 of group 0 would need tag 0, so it cannot be reached here.
  const int group = (tag >> 4) & 15;
  const uint16_t bit = uint16_t(1u << (tag & 15));
  const uint16_t word = RangeWord(target, group);
  SetRangeWord(target, group, on ? uint16_t(word | bit) : uint16_t(word & ~bit));
}

bool OptionBit(const VsfRecord* target, int tag) {
  return target && tag > 0 && (RangeWord(target, (tag >> 4) & 15) >> (tag & 15) & 1);
}

int GroupState(uint16_t word, int group, bool loading) {
  if (word == 0) return 0;
  // 0x7FFF in group 4 gives 1 while loading but 2 afterwards, when a cleared last layer counts as
  // a partial choice.
  if (word == 0xFFFF || (loading && word == 0x7FFF && HasRemovedLayer(group))) return 1;
  return 2;
}

const std::array<std::string_view, 16>& GroupItems() {
  static const std::array<std::string_view, 16> kItems = {
      "0x0 Ustawienia", "0x1 Grupy warstw", "0x2 Ustawienia", "0x3 Trójkąty"_cp,
      "0x4 Tory",       "0x5 Drogi",        "0x6 Rzeki",      "0x7 Pomocnicze",
      "0x8 Słupy"_cp,   "0x9 Sygnały"_cp,   "0xA Punktowe",   "0xB Pojazdy",
      "0xC Pomocnicze", "0xD Dźwięki"_cp,   "0xE Eventy",     "0xF ..."};
  return kItems;
}

constexpr std::string_view kUnusedItem = "Nie używane"_cp;

std::vector<std::string> RangeItemLabels(int group) {
  const std::string unused(kUnusedItem);
  std::vector<std::string> out;
  if (group == 0) {
    static const std::string_view kSettings[] = {
        kUnusedItem,        "FirstInit + pojazdy", "Kody komórek"_cp,       "Kozły w Point2"_cp,
        "Dekle peronów"_cp, "Podsypki torów"_cp,   "Podsypki rozjazdów"_cp, "Ograniczenia na ł."_cp,
        "Słupy"_cp};
    for (std::string_view t : kSettings) out.emplace_back(t);
    char hex[8];
    // The nine named settings fill bits 0 to 8; these seven, "0x09" to "0x0F", complete the 16
    // labels.
    for (int b = 9; b < 16; ++b) {
      std::snprintf(hex, sizeof hex, "0x%02X", b);
      out.push_back(std::string("Ustawienie ") + hex);
    }
  } else if (group == 1) {
    // Bits 3 to 15 of group 1 reuse the group list's own texts, so bit 4 reads "0x4 Tory".
    for (int b = 0; b < 16; ++b) out.push_back(b < 3 ? unused : std::string(GroupItems()[size_t(b)]));
  } else if (group == 2 || group < 0 || group > 15) {
    out.assign(16, unused);
  } else {
    // Entry 0x40, bit 0 of group 4, serves as the sign that the shared name table has been filled;
    // it is built on first need.
    if (store::LayerNames[0x40].empty()) store::BuildLayerNames();
    for (int b = 0; b < 16; ++b) out.push_back(store::LayerNames[size_t(group * 16 + b)]);
    if (group == 7) {
      out[1] = "Tr. podtorza";
      out[2] = std::string("Słupki hm"_cp);
    }
  }
  return out;
}

// Zero words are skipped, so positions in the result need not match the words: 0 at +124 and 5 at
// +120 give {5}, and writing that back moves 5 to +124.
std::vector<int> TargetCells(const VsfRecord* target) {
  std::vector<int> ids;
  if (!target) return ids;
  for (int offset : kCellWordOffsets)
    if (int id = target->U16At(offset) & 0x3FFF) ids.push_back(id);
  return ids;
}

void SetTargetCells(VsfRecord* target, const std::vector<int>& ids) {
  if (!target) return;
  // Words without an id are cleared to 0 and ids past the third are dropped. Writing id 7 over
  // 0xC005 gives 0xC007.
  for (int k = 0; k < kMaxTargetCells; ++k) {
    const int id = k < int(ids.size()) ? ids[size_t(k)] & 0x3FFF : 0;
    const int offset = kCellWordOffsets[k];
    target->SetU16At(offset, uint16_t((target->U16At(offset) & 0xC000) | id));
  }
}

std::vector<int> CellsOfStore(const store::BinManager& store, const store::CellFile& cells,
                              int32_t originEastM, int32_t originNorthM) {
  std::vector<bool> seen(store::CellFile::kIds, false);
  for (int i = 1; i < store.SlotCount(); ++i) {
    const VsfRecord* r = store.SlotAt(i);
    if (!r || r->count < 1 || !store::IsSceneryObject(r)) continue;
    // The export files a record under the square of its second point.
    const double column = std::floor(originEastM * 0.001 + r->points[1].x / 8192000.0);
    const double row = std::floor(originNorthM * 0.001 + r->points[1].y / 8192000.0);
    // The test comes before the casts to int, so only columns and rows inside the grid reach IdAt.
    if (column < 0 || column >= store::CellFile::kSide || row < 0 || row >= store::CellFile::kSide) continue;
    const int id = cells.IdAt(int(column), int(row));
    if (id > 0 && id < store::CellFile::kIds) seen[size_t(id)] = true;
  }
  std::vector<int> out;
  // Walking the flags by index yields each id once and in ascending order, however many records
  // share a cell.
  for (int id = 1; id < store::CellFile::kIds; ++id)
    if (seen[size_t(id)]) out.push_back(id);
  return out;
}

std::string ProposedTargetName(std::string_view vsfName) {
  const size_t slash = vsfName.find_last_of("\\/");
  // The folder goes first, so an underscore or dot in its name cannot cut the result:
  // "a_b\Line_12.vsf" becomes "scenery\Line.scn". With neither character in the file name, all of
  // it is kept.
  if (slash != std::string_view::npos) vsfName.remove_prefix(slash + 1);
  size_t end = vsfName.find('_');
  if (end == std::string_view::npos) end = vsfName.find('.');
  return "scenery\\" + std::string(vsfName.substr(0, end)) + ".scn";
}

std::optional<int> ParseShift(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text == "-") return 0;
  // from_chars does not accept a leading plus, so it is removed here; a lone "+" then leaves
  // nothing to parse and is refused.
  if (text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "12km", which from_chars would otherwise read as
  // 12.
  if (ec != std::errc() || end != text.data() + text.size() || value < -128 || value > 127)
    return std::nullopt;
  return value;
}

std::string CheckTargetName(std::string_view name) {
  const std::string shown(name);
  if (name.empty()) return std::string("Nie podano nazwy pliku eksportu."_cp);
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("\\/");
  // A dot before the last slash belongs to a folder, so "a.scn\b" counts as having no extension.
  // Lower-casing lets ".SCN" pass.
  std::string ext = dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)
                        ? std::string()
                        : plat::LowerCase1250(std::string(name.substr(dot)));
  if (ext != ".scn" && ext != ".scm" && ext != ".inc" && ext != ".ctr")
    return std::string("Eksport zapisuje tylko pliki scenerii (.scn, .scm, .inc, .ctr): "_cp) + shown;
  if (!plat::Root().Resolve(name))
    return std::string("Nazwa pliku eksportu wychodzi poza folder symulatora: "_cp) + shown;
  return {};
}

bool IsForeignFile(std::string_view name) {
  std::optional<std::filesystem::path> path = plat::Root().Resolve(name);
  if (!path) return false;
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return false;
  static constexpr std::string_view kSignature = "// generated by Varnolet";
  std::string head;
  // A file that cannot be read counts as foreign, so the user is asked before it is replaced; so
  // does one too short to hold the signature.
  return !plat::ReadFilePrefix(*path, kSignature.size(), head) || head != kSignature;
}

ForeignExports& ForeignExportHooks() {
  // One instance is shared by all callers and created on the first call. Its functions start
  // empty, and calling an empty std::function throws, so test a hook before using it.
  static ForeignExports hooks;
  return hooks;
}

}  // namespace convert
