#pragma once
// Catenary poles: their types (read from the name of the pole's file record), the arm and wire
// points derived from position, heading and type, and gluing cross wires, droppers and side
// brackets to the gantry or pole they hang on. All on CurrentStore.
#include "store/Binclass.h"

namespace store {

// Recomputes the foot point (end 1, 3 m to the left of the pole's point across its heading), the
// arm values (+112..+127) and the arm tip (control 2) and wire end (end 2). `trackPoint` is the
// track's axis point the pole was placed from (bracket poles measure their arm from it);
// `rebuild` takes the type's arm values again even when the pole has its own. The neighbouring
// poles' wire ends and a two-slot pole's second slot follow.
void UpdatePoleGeometry(VsfRecord* pole, const StorePoint* trackPoint, bool rebuild);

// The build a pole type's name tells: tracks spanned, arm position (0 none, 1..5), anchor
// (0 none, 1, 2) and cross span (0 none, 1..3). All -1 and false without a file record.
bool ParsePoleType(VsfRecord* pole, int& tracks, int& arm, int& anchor, int& cross);
// Relinks the pole to the type of its type chain with the given build (an argument below 0 keeps
// what the present type says) and recomputes its geometry; false when no type of the chain fits.
bool ChangePoleType(VsfRecord* pole, int tracks, int arm, int anchor, int cross);
// A new pole takes its arm side from the pole before it: alternating on straight track and at
// turnouts, the same side on curves. False when the side could not be taken.
bool OrientPoleType(VsfRecord* pole);

// How a pole holds its wire: 1 side bracket, 2 single dropper, 3 double dropper, 4 cross wire,
// 5 double pole, 0 none; with `limit` above 15, 16 more when glued to a base. Modulo `limit`.
int WireKindOf(VsfRecord* pole, int limit);
// Kind 2 relinks a side bracket to the matching single dropper type; other kinds do nothing.
void SetWireKind(VsfRecord* pole, int kind);
// The first gantry whose beam passes within 2 m of the pole (at most 100 m away and within the
// gantry's span); none with `skip`.
VsfRecord* FindGantryNear(VsfRecord* pole, bool skip);
// Moves a cross wire or dropper onto its gantry's beam, or a side bracket to its distance from
// the pole opposite; the editor's markers show the points found. False when nothing fits.
bool GlueToGantry(VsfRecord* pole);
// A glue step that does nothing, for the tools' table of steps.
void EmptyGlueStep(VsfRecord* pole, VsfRecord* gantry);

}  // namespace store
