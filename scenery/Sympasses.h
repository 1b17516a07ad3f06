#pragma once
// Passes over a whole loaded scenery through its indexes. Two fit the scenery's vehicles to the
// vehicle library (`CurrentDynamicInfo`): every vehicle gets a skin the library has, and vehicles
// the library lacks are replaced by its replacement list. Three repair the overhead line: span
// ends are linked to the pole includes that carry them, each span's first pole is moved right
// before the span in its file, and two parameters of pole includes are cleared.
//
// Each pass does nothing for a scenery without indexes; the vehicle passes also do nothing
// without a vehicle library.
class SymScenery;
class SymNodeDynamic;

// The skin the library matches for the vehicle (after `previous`, the vehicle before it in its
// train set, or null) becomes the vehicle's skin; an empty answer leaves it as it is.
void ResolveVehicle(SymNodeDynamic& node, const SymNodeDynamic* previous);
// Every vehicle anew: standing vehicles alone, train sets vehicle after vehicle.
void MatchVehicles(SymScenery& scenery);
// Vehicles whose physics file is missing take the library's replacement; a vehicle without one
// clears the scenery's vehicles found flag. Vehicles without a skin file get one matched.
void ReplaceVehicles(SymScenery& scenery);

// Does what SymTraction::LinkNeighbours on every span of the index, in index order, does, through
// grids over the pole anchors and the span ends instead of a loop over every pair.
void LinkAllNeighbours(SymScenery& scenery);
// Links span ends to the pole includes whose anchors lie closer than 0.01 m, and chains a span
// that ends at a pole to the span that starts there. Answers how many first ends were linked.
int LinkSpansToPoles(SymScenery& scenery);
// Moves each span's first pole (from the same file) right before the span; answers the moves.
int MovePolesBeforeSpans(SymScenery& scenery);
// Sets parameters 6 and 7 of pole includes (not gates, not chainage boards) to "0" where either
// is not 0; answers the includes changed.
int ResetPoleParams67(SymScenery& scenery);
