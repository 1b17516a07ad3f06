#pragma once
// The names the property dialog gives record fields: the same fields mean different things for
// different kinds and layers, so captions come from five "name=value" tables looked up by a short
// key built from the record's kind or layer. The parameter table also tells where a name record's
// parameter lies (its slot character) and how the stored integer is scaled (its unit character).
// All texts are Windows-1250.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/Binclass.h"

namespace editor {

// The five tables, rows "name=value" in their order.
const std::vector<std::string>& ParameterTable();  // texture, relation, parameter and angle labels
const std::vector<std::string>& Fix80Table();      // captions of the 0x80 kind bit box by layer key
const std::vector<std::string>& Fix40Table();      // captions of the 0x40 kind bit box by layer key
const std::vector<std::string>& P6Table();         // labels of placement parameter 6
const std::vector<std::string>& P7Table();         // labels of placement parameter 7

// The value of the first row whose name equals `key` (letter case ignored); empty when none.
std::string RowValue(const std::vector<std::string>& table, std::string_view key);
// The name and value of a row ("name=value"; a row without '=' is all name).
std::string RowName(const std::string& row);
std::string RowText(const std::string& row);

// Key of a name record's parameters: three upper-case hexadecimal digits, 2, sub-layer, target
// group ("204" for kinds 0x2004 and 0x2040..0x204F, "212" for 0x2120).
std::string ParameterKey(uint16_t kind);
// Key of the flag tables: "40" for tracks, roads and rivers, the layer for 0x7N, else the group.
std::string LayerKey(uint8_t layer);
// Key of the placement tables: point objects their layer, signals 0x90 + type, others the group.
std::string PlacementKey(uint16_t kind);

// One parameter of a name record.
struct ParameterRow {
  std::string name;   // key, slot character and optional unit character
  char slot = 0;      // '0'..'9', 'A'..'Z', 'a'..'z'; 'r'/'R' the placement angle
  char unit = 0;      // 0, 'c', 'd', 'k', 'm', 'x'
  std::string label;  // before ';'
  std::string hint;   // after ';', may be empty
};
// The caption of a name record's file field (its key row's value); empty when the key has none.
std::string ParameterCaption(uint16_t kind);
// The parameters of a name record, in table order. Signal files of keys 2, even digit, 9 take
// the rows of "209"; a key without a row has none.
std::vector<ParameterRow> ParametersOf(uint16_t kind);

// Where a slot character points in a name record, and the stored integer there (signed for
// '0'..'9' and 'a'..'z', unsigned for 'A'..'Z', the low 12 bits of +50 for the angle). False
// for a character that names no slot.
bool SlotOffset(char slot, int& offset, int& width);
bool ReadSlot(const store::VsfRecord* r, char slot, int64_t& value);
// The stored value as the dialog shows it under the unit character.
std::string ShowScaled(int64_t value, char unit);

// Labels of the track tab's two texture lists: group digit 4, 5 or 6 and "_1"/"_2", or
// "_sw1"/"_sw2" for a turnout; `which` is 1 or 2.
std::string TextureLabel(uint8_t layer, bool turnout, int which);
// Captions of the two flag boxes; the fallbacks "Blokada główna" and "Dodatkowy parametr".
std::string Fix80Caption(uint8_t layer);
std::string Fix40Caption(uint8_t layer);
// Labels of placement parameters 6 and 7; empty hides the edit.
std::string P6Label(uint16_t kind);
std::string P7Label(uint16_t kind);

}  // namespace editor
