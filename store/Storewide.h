#pragma once
// What concerns a store as a whole: the editor option words with the option table that names
// them and the settings records that keep word 0 in a store, layer statistics and colours,
// shifting whole ranges of records by a plane offset, and names passed along pole chains.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/Binclass.h"

namespace store {

// Four process-wide option words; only word 0 is kept in stores. Word 0 starts with the
// defaults of the option table.
inline constexpr uint32_t kDefaultOptionWord0 = 0x000C3F9F;
extern uint32_t OptionWords[4];
// The settings record in use (a pointer into CurrentStore), or none.
extern VsfRecord* CurrentSettingsRecord;

// Option codes: bits 0-4 the first bit, bits 5-6 the word, bit 7 set for no option, bits 8 and up
// the width (1 an on/off switch).
inline constexpr int32_t OptionCode(int width, int word, int firstBit) {
  return width * 256 + word * 32 + firstBit;
}
// A switch answers its bit in place (callers test it for non-zero), a wider option its number;
// a code naming no option answers `fallback`.
int32_t OptionValue(int32_t code, int32_t fallback);
// Sets the option (a switch from bit 0 of value); returns value, or -1 for a code naming none.
int32_t SetOptionValue(int32_t code, int32_t value);

// One option of the editor's option menu, read from the built-in option table.
struct EditorOption {
  int32_t code = 0;
  std::string caption;                              // Windows-1250
  std::vector<std::pair<int, std::string>> values;  // named values of a wider option
};
// The option table text as built in (Windows-1250, CR LF lines "key=caption").
std::string_view EditorOptionsText();
// The options the table defines, in its order (read once).
const std::vector<EditorOption>& EditorOptions();
// Reads an option table text; lines whose key defines nothing are passed over.
std::vector<EditorOption> ParseEditorOptions(std::string_view text);

// Makes the settings record (kind 0x2002) with the given key current, or with key -1 the one
// with the greatest key; copies its word 20 into option word 0. Without one the option words
// stay. Clears the editor's pending selection and asks for a repaint either way.
void LoadOptionsRecord(int32_t key);

// Makes the settings record with the given key current (a new one stamped with the local time
// when there is none) and stores option word 0 in it.
void SaveOptionsRecord(int32_t key);

// Slot counts and line lengths (mm) per layer over the whole store. Returns the newest statistics
// record when it is younger than minAge work seconds (any age with 0, at least 300 otherwise),
// else a new one holding as many layers as 26 words take; none when there is nothing to hold.
// Records stamped after the store's work time are freed. `fullLengths`, when given, gets the
// lengths unsaturated (a layer may hold more than 2147 km).
VsfRecord* LayerStatistics(uint32_t counts[256], int32_t lengths[256], int32_t minAge,
                           int64_t* fullLengths = nullptr);

// First and second colour of every layer (0x00BBGGRR; -1 none).
extern int32_t LayerColours[2][256];
void ResetLayerColours();
// The defaults, then the colours of the store's colour records (layer 0x01).
void LoadLayerColours();

// Gives poles without a name the name link of a named neighbouring pole; the number changed.
int PropagateNames();

// Moves every record of layers 0x40-0xBF from slot `firstSlot` on by (dx, dy) store units and
// renews the normal form of straights that hang on moved bases. With `pointsAndTriangles`,
// points and triangles move too and the range ends at the next boundary record.
void ShiftRecordsBy(int32_t firstSlot, int32_t dx, int32_t dy, bool pointsAndTriangles);

}  // namespace store
