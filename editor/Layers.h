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

// Colour modes of "Kolorowanie torów i dróg": 0 layer colours, 1 for the orthophoto map, 2 group
// marks; from 3 on (the "(*)" modes) the colour comes from what the track links to.
inline constexpr int kColourModeGroups = 2;
inline constexpr int kColourModeCount = 7;

// Switches the colour mode: -1 picks the mode for the map background. The "(*)" modes remember
// the visible groups and, with `tracksOnly`, show tracks, roads and rivers alone; the plain modes
// bring the remembered groups back. The mode in force.
int ChangeColourMode(int mode, bool mapBackground, bool tracksOnly, uint32_t& visibleLayers,
                     uint32_t& savedVisibleLayers);

}  // namespace editor
