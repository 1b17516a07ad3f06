#pragma once
// Grade lines (layer 0x71) and their cross sections (layer 0x72): chainages of points and points
// of chainages, the profile height with vertical curves at its break points, and the 13
// offset/height pairs of a cross section. Chainages are millimetres. All on CurrentStore.
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// Chainage of p along the grade line through `r` (or the track a marked grade line follows);
// -1 when none. `found` receives the record measured on.
int32_t ChainageAtPoint(VsfRecord* r, const StorePoint& p, VsfRecord** found = nullptr);
// The point and heading at a chainage along the grade line through `r`; the record used, or none
// beyond the line's ends.
VsfRecord* PointAtChainage(VsfRecord* r, int32_t chainage, StorePoint& out, double& direction);
// Sets p's z to the profile height at the chainage, between the break points around it (written
// to a and b); with `second`, its z follows the slope there at `sign`. False without a height.
bool CrossSectionAtChainage(VsfRecord* r, int32_t chainage, StorePoint& p, VsfRecord** a, VsfRecord** b,
                            int sign, StorePoint* second = nullptr);
bool CrossSectionAtPoint(VsfRecord* r, StorePoint& p, StorePoint* second, int sign);
// The vertical curve at a break point: its tangent length and centre height, in units.
bool VerticalCurveAt(VsfRecord* s, int32_t& tangent, int32_t& centreHeight);
// The length of the vertical arc at a break point, in units (twice its tangent); false when the
// break has none.
bool CrossSectionIntervalOf(VsfRecord* s, int32_t& interval);
// The cross section's 13 (offset, height) pairs in metres, left to right; 0 when fewer fit.
int CrossSectionValues(const VsfRecord* s, double* offsets, double* heights, int capacity);
// Height at p by its foot on the chord.
int32_t HeightOnSegmentAt(const VsfRecord* r, const StorePoint& p);
// Whether the grade line's profile start and its first cross section name each other; when not,
// the grade line takes the name link of the profile's first grade line.
bool RepairLevelLineLink(VsfRecord* g);
// Places a cross section on its grade line (or track): chainage, centre, height, heading, ends
// and the default reference point (with a small random spread).
bool PlaceCrossSection(VsfRecord* s);
// Moves point 0..4 of a cross section (4: its reference point); false for other indices.
bool MoveCrossSectionPoint(VsfRecord* s, int index, int32_t x, int32_t y);
// Fits a stitch record to the two lines it joins.
bool FitLevelLineStitch(VsfRecord* r);
// Heights of a segment's ends (and controls) from its grade line, else from the terrain; then
// its chainage, and the objects and neighbours that follow it.
bool RecomputeSegmentHeights(VsfRecord* s);

}  // namespace store
