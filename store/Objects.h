#pragma once
// Objects placed along lines (poles, signals, point objects, vehicles): re-deriving an object from
// the line it belongs to, moving and turning it, its height offset from the track's profile, and
// the outline of a point object. All on CurrentStore.
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// Re-derives the object from its line: position at its lateral offset, direction, height and the
// group's derived points. Bit 1 of `flags` rebuilds a pole's arms. False for no object or a group
// that has no placement.
bool ReshapeObject(VsfRecord* obj, int flags);
// ReshapeObject on every placed object whose name link names the record.
void ReshapeObjectsOn(const VsfRecord* line);
bool MoveObjectTo(VsfRecord* obj, int32_t x, int32_t y);
// The track's ballast height, negated, as the object's height offset.
void UpdateClearanceFromTrack(VsfRecord* obj);
// Turns the object to the other side of its line; false for a gate hanging on a line end.
bool FlipObjectSide(VsfRecord* obj);
// A 16-bit angle word: tenths of a degree in its low 12 bits, placement flags in its top 4.
double AngleOf12Bits(uint16_t word);
int PlacementFlags(uint16_t word);
// Sets the top 4 bits of the angle word at offset 6 of a placement block to value mod 16; the
// angle in the low 12 bits stays.
void SetWordHighNibble(unsigned char* block, int value);
// Sets the low 12 bits of the angle word at offset 6 of a placement block to the angle in tenths
// of a degree, rounded and brought into 0..3599; the top 4 bits stay.
void SetAngleTenths(unsigned char* block, double degrees);
// Sets the four corners of a point object or vehicle about p at angle theta.
bool PlaceObjectOutline(VsfRecord* obj, const StorePoint& p, double theta);

}  // namespace store
