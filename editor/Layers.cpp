#include "editor/Layers.h"

namespace editor {

int EditLayerTagForLayer(int layer) {
  switch (layer >> 4) {
    case 0x3:
      return 7;  // terrain
    case 0x4:
    case 0x5:
    case 0x6:
      return 1;  // tracks, roads, rivers
    case 0x7:
      return layer == 0x70 ? 0 : (layer == 0x71 || layer == 0x72) ? 2 : 1;
    case 0x8:
      return 4;  // traction network
    case 0x9:
      return 3;  // signals
    case 0xA:
    case 0xB:
      return 5;  // point objects
    default:
      return -1;
  }
}

uint32_t ToggleVisibleLayer(uint32_t visible, uint32_t bit, uint32_t editLayer) {
  if (!(visible & bit)) return visible | bit;
  return bit == editLayer ? visible : visible & ~bit;
}

int ChangeColourMode(int mode, bool mapBackground, bool tracksOnly, uint32_t& visibleLayers,
                     uint32_t& savedVisibleLayers) {
  constexpr uint32_t kTracksOnly = 2;  // the layer-group bit of tracks, roads and rivers
  if (mode < 0) mode = mapBackground ? 1 : 0;
  if (mode >= kColourModeCount) mode = 0;
  if (mode < 3) {
    if (visibleLayers == kTracksOnly) visibleLayers = savedVisibleLayers;
  } else {
    // A second "(*)" mode must not remember the tracks-only view as the user's own.
    if (visibleLayers != kTracksOnly) savedVisibleLayers = visibleLayers;
    if (tracksOnly) visibleLayers = kTracksOnly;
  }
  return mode;
}

}  // namespace editor
