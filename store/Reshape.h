#pragma once
// Derived geometry that follows an edit of a line record: straights rebuilt from their ends (on
// their bases), curves re-fitted between their neighbours, normal forms stored for the lines
// that hang on a record, and direction lines laid along a straight run of track.
#include "store/Binclass.h"

namespace store {

// Makes the record a straight: its ends dropped onto its base's parallel (snapped to the 50 m
// grid when its text holds "*"), control points at the thirds (or for a vertical curve at its
// tangent points), the true length stored.
void RecomputeSegment(VsfRecord* r);
// Re-fits a segment between its neighbours (requested radius in units, 0 none): ends joined,
// arcs and transitions rebuilt (from a curve-parameters base when it has one), cant set, the
// side bit and the true length stored. False for kinds it does not handle and for a curve whose
// ends coincide.
bool ReshapeSegment(VsfRecord* r, int32_t radius);
// The side bit of a curve (kind bit 0 where kind bit 0x02 is set): set when the cross product
// (end 2 - end 1) x (control 1 - end 1) is not negative, else clear. Every load of the current
// version gives a one-slot curve this bit, and every re-fit and every tool that makes a curve sets
// it so, so that what a tool stores reads back as stored.
void SetCurveSideBit(VsfRecord* r);
// A straight two-slot record outside the tracks: the branch starts where the main line does.
void SyncBranchStart(VsfRecord* r);
// Stores the normal form of a straight in the record: the normal angle (folded into 0..pi) and
// the distance from the origin. Direction lines keep the angle in their length word, other
// lines in the fixed-angle word. Track turnouts get the normal distance of the main line at
// end 2 and of the branch: turned from the base's normal angle by the template's or their own
// branch angle when they hang on a base, from their own control-2 to end-2 directions when not.
void StoreOffsetAndAngle(VsfRecord* r);
// For a straight track turnout: positive when the branch ends left of the main line; else 0.
double TurnoutSideOf(const VsfRecord* r);
// Lays the direction line along the straight run of track through `track` (10 m beyond each end)
// and hangs the run on it; the number of records set parallel, 0 when not possible.
int FitDirectionLineToTrack(VsfRecord* line, VsfRecord* track);

}  // namespace store
