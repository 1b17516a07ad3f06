#pragma once
// The points tab without the window: remembering one point of an object and joining another
// object's point to it, the WGS84 jump, the search of the "Linie" tab and which names the name
// box may change. All on the store given (made current by the caller).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/Binclass.h"

namespace store {
class BinManager;
}  // namespace store

namespace editor {

// The items of "Punkt obiektu".
enum PointItem {
  kPointNone = 0,
  kPointEnd1 = 1,
  kPointControl1 = 2,
  kPointControl2 = 3,
  kPointEnd2 = 4,
  kPointBranch = 5
};

// One remembered point (store units), the object it belongs to and the item it was taken by.
struct PointMemory {
  int32_t x = 0, y = 0, z = 0;
  store::VsfRecord* object = nullptr;
  int index = 0;
};

// "Zapisz współrzędne do pamięci": false when the item names no point of the selection.
bool RememberPoint(store::VsfRecord* selected, store::VsfRecord* selectedPoint, int item,
                   PointMemory& memory);
// The button's hint after a point was remembered: "x=…, y=…, z=…" in metres.
std::string MemoryHint(const PointMemory& memory);

// What "Ustaw współrzędne z pamięci" did.
enum class SetFromMemoryResult {
  Nothing,  // no rule applied: no repaint
  Linked,   // links or a vertex were set: repaint
  Joined,   // a point was moved and joined: repaint; the memory is used up
};
// Applies the first rule that fits the selection S, the remembered object and the item chosen.
SetFromMemoryResult SetFromMemory(store::BinManager& store, store::VsfRecord* selected, PointMemory& memory,
                                  int item, uint32_t editLayer, store::VsfRecord* selectedPoint);

// A typed "latitude, longitude" as a view centre relative to the origin (store units); none when
// the text gives no second number or the point lies outside the plane grid.
struct ViewCentre {
  int32_t x = 0, y = 0;
};
std::optional<ViewCentre> ParseWgsJump(std::string_view text, int32_t originEastM, int32_t originNorthM);

// "<ID" or ">slot": the slot to show; none for other texts or a slot that holds nothing to show.
std::optional<int> SlotSearch(store::BinManager& store, std::string_view text);
// The next slot after `after` whose record is named `text` (placed objects by name while the
// object layers are edited, else tracks, roads, rivers and gradelines by text); 0 when none.
int SearchByName(store::BinManager& store, int after, std::string_view text, uint32_t editLayer);

// Whether the name box renames the selection.
bool NameBoxRenames(store::VsfRecord* selected);

}  // namespace editor
