#pragma once
// Editing of the selected segment: repair (ends joined to neighbours within 1 m), freeing,
// splitting, dividing too long tracks, reversing, equalising a straight run and deleting. Plain
// functions on CurrentStore; the window repaints and draws the markers they hand back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/Arcs.h"
#include "store/Binclass.h"

namespace editor {

// Two ends touch within this many units (1 m).
inline constexpr double kTouchDistance = 8192;
// A track is too long beyond this chord (351 m).
inline constexpr double kLongestTrack = 2875392;

struct SegmentHooks : GeometryHooks {
  // The arc rebuild of a curved record at its own radius; its refusal (a joint it would have
  // torn, Windows-1250) when it refused: the repair calling it is refused as a whole.
  std::function<std::optional<std::string>(store::VsfRecord*, int32_t radius)> rebuildArc;
  bool verticalArcs = false;  // "Naprawiaj też łuki pionowe"
};

GeometryOutcome RepairObject(store::VsfRecord* sel, const SegmentHooks& hooks);
GeometryOutcome FreeObject(store::VsfRecord* sel);
// The new second half, or none.
store::VsfRecord* SplitSelected(store::VsfRecord* sel, GeometryOutcome* out = nullptr);
// Halves every too long track of the store until none is left; a segment whose halves would be
// no shorter (a looped curve) is left as it is and counted in `skipped`.
GeometryOutcome DivideLongTracks();
GeometryOutcome ReverseSelected(store::VsfRecord* sel, const GeometryHooks& hooks);
// Equal lengths for the straight run through the selection (no repaint: the dots show it).
GeometryOutcome EqualiseRun(store::VsfRecord* sel);
// Deletes a scenery object or triangle; the record to select next (none when there is none).
// `deleted` tells whether anything was deleted.
store::VsfRecord* DeleteSelected(store::VsfRecord* sel, bool& deleted);

}  // namespace editor
