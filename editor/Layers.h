#pragma once
// The editor's layer groups: which one is edited, which are drawn, and the group a record
// belongs to when another window asks the editor to show it.
#include <cstdint>

namespace editor {

// The "Warstwa" item (tag 0..7) for a record's layer byte when a locate request shows it; -1
// keeps the edit layer (groups without an item of their own).
int EditLayerTagForLayer(int layer);

// A "Widok" item clicked: its bit joins the drawn groups when it was not ticked, and leaves them
// when it was, unless it is the edited group (which is always drawn). The new mask.
uint32_t ToggleVisibleLayer(uint32_t visible, uint32_t bit, uint32_t editLayer);

}  // namespace editor
