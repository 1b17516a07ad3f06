// Tracks and catenary spans on the viewer's map: their view-unit caches and their layers.
//
// The scenery model reads "track" and "traction" nodes as text until their classes come; until
// then these have nothing to refresh or draw.
#include "editor/Mapcanvas.h"
#include "scenery/Symscenery.h"
#include "viewer/Terenview.h"

namespace viewer {

void UpdateTrackCaches(SymScenery& scenery, int32_t extents[4]) {}

void UpdateSpanCaches(SymScenery& scenery) {}

void DrawTracks(TerenView& view, editor::MapCanvas& canvas, SymScenery& scenery, const TrackSwitches& sw) {}

void DrawSpans(TerenView& view, editor::MapCanvas& canvas, SymScenery& scenery) {}

}  // namespace viewer
