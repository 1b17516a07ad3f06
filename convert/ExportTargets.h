#pragma once
// Export targets kept in the store (one-slot name records of kind 0x2000): their range words,
// cells and shift, the texts of the dialog's layer lists, and the checks an output name passes
// before the export writes to it. No windows here; the export dialog (Fexport) drives it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class BinManager;
class CellFile;
struct VsfRecord;
}  // namespace store

namespace convert {

// Bytes of a target record.
inline constexpr int kTargetTickOffset = 8;    // i32, bit 0: ticked when the dialog opens
inline constexpr int kTargetRangeOffset = 20;  // 16 u16 range words, one per layer group
inline constexpr int kTargetShiftEast = 126;   // i8, km
inline constexpr int kTargetShiftNorth = 127;  // i8, km
inline constexpr int kMaxTargetCells = 3;

// Every layer on but the "removed" last layers of tracks, poles and signals.
void SetDefaultRanges(store::VsfRecord* target);
// A new target in the store, named `name`, with the default ranges.
store::VsfRecord* NewExportTarget(store::BinManager& store, std::string_view name);
// The targets of the store in slot order.
std::vector<store::VsfRecord*> ExportTargets(const store::BinManager& store);

uint16_t RangeWord(const store::VsfRecord* target, int group);
void SetRangeWord(store::VsfRecord* target, int group, uint16_t word);
// Sets or clears the bit an option box's Tag names (Tag = 16 * word + bit); Tag 0 names none.
void SetOptionBit(store::VsfRecord* target, int tag, bool on);
bool OptionBit(const store::VsfRecord* target, int tag);

// A group's state in the group list: 0 off, 1 on, 2 partly. While a target is being loaded the
// default 0x7FFF of tracks, poles and signals counts as on.
int GroupState(uint16_t word, int group, bool loading);
// Items of the group list ("0x0 Ustawienia" ...) and the 16 bit labels of one group.
const std::array<std::string_view, 16>& GroupItems();
std::vector<std::string> RangeItemLabels(int group);

// The cells a target exports (ids, 0 = none): +124 holds the first (the one the dialog's cell
// code edit shows), +120 and +122 the others. The upper two bits of each word are kept.
std::vector<int> TargetCells(const store::VsfRecord* target);
void SetTargetCells(store::VsfRecord* target, const std::vector<int>& ids);
// The cells (ids above 0) in which the store's scenery and placed objects lie, in id order.
std::vector<int> CellsOfStore(const store::BinManager& store, const store::CellFile& cells,
                              int32_t originEastM, int32_t originNorthM);

// "scenery\" + the VSF file's name up to its first "_" (else its first ".") + ".scn".
std::string ProposedTargetName(std::string_view vsfName);
// A shift typed into the dialog: empty or a lone "-" count as 0; nothing for other texts and for
// values outside -128..127 (a byte could not hold them).
std::optional<int> ParseShift(std::string_view text);
// Why an output name cannot be exported to, empty when it can: a scenery text (".scn", ".scm",
// ".inc", ".ctr") inside the simulator's root.
std::string CheckTargetName(std::string_view name);
// Whether the file at the name exists and was not written by an export (its first line does not
// begin with the export's signature): replacing it needs the user's consent.
bool IsForeignFile(std::string_view name);

// The exports to other simulators, filled in by their own module; empty until then.
// A hook that found nothing to write answers false with a message starting with this: the
// dialog shows it as the result, not as a failure.
inline constexpr std::string_view kNothingToExport = "Nic do eksportu";
inline bool NothingToExport(std::string_view message) { return message.starts_with(kNothingToExport); }

struct ForeignExports {
  // False with the reason; true with the result line (the folder and the files written).
  std::function<bool(store::BinManager&, std::string* message)> ats2009, atsRtm, mm2Psdl;
  // Virtual Bus: the street lamps, the roads of the 4 km square holding the selected line record
  // (false and nothing written without one, or without lamps or roads), and the empty "TEST.UTR".
  // True with the result line (the file written), false with the reason.
  std::function<bool(store::BinManager&, std::string* error)> vbusLamps;
  std::function<bool(store::BinManager&, const store::VsfRecord* selected, double originEastM, double originNorthM,
                     double unitsPerMetre, std::string* error)>
      vbusRoads;
  std::function<bool(std::string* error)> utr;
};
ForeignExports& ForeignExportHooks();

}  // namespace convert
