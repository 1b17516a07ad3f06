#pragma once
// The part of the editor window's state that the record store reads and writes. The editor
// window owns one instance and installs it in CurrentEditorState while it is open; the
// store works without one (tools and tests).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/Binclass.h"

namespace store {

// An old text of a renamed object and the slot number of that object.
struct RenamedObject {
  std::string oldText;  // Windows-1250
  int32_t slot = 0;
};

struct EditorState {
  // The selected line record whose description the editor shows, and the record to select when
  // the window is next activated. Both point into the current store, so the store sets them to
  // none whenever its blocks are freed.
  VsfRecord* Selected = nullptr;
  VsfRecord* LocateTarget = nullptr;
  // Requests read when the window is activated, together with LocateTarget.
  bool LocatePending = false;
  bool SelectPending = false;

  // Installed when a scenery is opened (none before): renames append the object's old text here
  // once per slot.
  std::optional<std::vector<RenamedObject>> renamedObjects;

  // Markers 1 to 3 drawn as coloured check points, in store units; written by geometry
  // operations as a visual check only.
  StorePoint markerPoints[3] = {};

  // Terrain height source: 0 triangles of layers 0x30-0x37, 1 points of layers 0x10 and 0x11.
  int32_t terrainHeightMode = 0;

  // Loose points weighed by the last height lookup that was asked to collect them; never grows
  // beyond usedHeightPointsCapacity.
  std::vector<const StorePoint*> usedHeightPoints;
  size_t usedHeightPointsCapacity = 0;

  // Forgets every pointer into the store (its blocks are about to be freed or replaced).
  void ForgetStorePointers() {
    Selected = nullptr;
    LocateTarget = nullptr;
    SelectedCurve = nullptr;
    usedHeightPoints.clear();
  }

  // The line record (a curve) whose parameters the editor's tools work on; the profile window
  // hands its selection over here.
  VsfRecord* SelectedCurve = nullptr;
};

}  // namespace store
