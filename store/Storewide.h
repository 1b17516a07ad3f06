#pragma once
// What concerns a store as a whole: the editor option words with the settings records that keep
// word 0 in a store, and shifting whole ranges of records by a plane offset.
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// Four process-wide option words; only word 0 is kept in stores. Word 0 starts with the
// defaults of the option table.
inline constexpr uint32_t kDefaultOptionWord0 = 0x000C3F9F;
extern uint32_t OptionWords[4];
// The settings record in use (a pointer into CurrentStore), or none.
extern VsfRecord* CurrentSettingsRecord;

// Makes the settings record (kind 0x2002) with the given key current, or with key -1 the one
// with the greatest key; copies its word 20 into option word 0. Without one the option words
// stay. Clears the editor's pending selection and asks for a repaint either way.
void LoadOptionsRecord(int32_t key);

// Moves every record of layers 0x40-0xBF from slot `firstSlot` on by (dx, dy) store units and
// renews the normal form of straights that hang on moved bases. With `pointsAndTriangles`,
// points and triangles move too and the range ends at the next boundary record.
void ShiftRecordsBy(int32_t firstSlot, int32_t dx, int32_t dy, bool pointsAndTriangles);

}  // namespace store
