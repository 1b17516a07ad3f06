#pragma once
// The layer configuration of the open store: each of the 256 layers may have a colour record
// (kind 0x0100 + layer) holding its own name and two colours. The layer window lists the layers
// of a group with their names and counts and saves a layer's record; the work is here.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/Binclass.h"

namespace store {
class BinManager;
}

namespace editor {

// The group list's items ("0x0 Pomocnicze" ... "0xF ..."), Windows-1250.
const std::array<std::string_view, 16>& LayerGroupItems();

// The slot of the colour record of `layer` in `store` (the last one when there are several), or 0.
int ColourRecordSlot(const store::BinManager& store, int layer);
store::VsfRecord* FindColourRecord(store::BinManager& store, int layer);

// Record counts and line lengths (millimetres) of every layer.
struct LayerCounts {
  uint32_t counts[256] = {};
  int32_t lengths[256] = {};
};
// Counts the layers of `store` (which must be the current store).
void CountLayers(LayerCounts& out);

// Line g of the counter memo: the number of records of group g, empty when there are none.
std::string GroupCountLine(const LayerCounts& c, int group);

// One item of the layer list: "0x" and the layer in two hexadecimal digits, then the layer's name
// (its colour record's own, else the built-in one) after a blank, its record count after a tab
// and its line length in km after " - " (each only when there is one). `store` must be current.
std::string LayerListItem(store::BinManager& store, int layer, const LayerCounts& c);

// A colour as the edits show it: "0x" and eight hexadecimal digits.
std::string ColourText(int32_t colour);
// A colour typed by the user: decimal, or hexadecimal after "0x" or "$"; 0 when it is no number.
int32_t ParseColourText(std::string_view text);

// The edits' texts for `layer`: its colour record's name and colours, or no name and the
// colours in force.
struct LayerEdits {
  std::string name, colour1, colour2;
  int slot = 0;  // the colour record's slot, 0 without one
};
LayerEdits EditsForLayer(store::BinManager& store, int layer);

// Saves a layer's name and colours into its colour record (the one at slot `remembered` when it
// is that layer's, else found again, else made without taking free slots) and into the colour
// tables at once. `store` must be current. The record's slot.
int SaveLayer(store::BinManager& store, int layer, int remembered, std::string_view name,
              std::string_view colour1, std::string_view colour2);

}  // namespace editor
