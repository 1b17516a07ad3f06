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

}  // namespace editor
