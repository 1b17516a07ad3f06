#pragma once
// What a line record's cubic curve gives without walking a chain: deflection, true length on
// the ground, arc centres, the normal form of straight lines (with the bases they hang on) and
// two direction checks. All on CurrentStore.
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// Template code of a turnout placed without a template (word 108 of its second slot).
inline constexpr int32_t kNoTemplateCode = -42009;

// Base chains are followed at most this deep; a deeper chain (a loop in a file) is answered
// from the record's own geometry.
inline constexpr int kMaxBaseDepth = 256;

// Deflection in radians, -pi..pi, positive turning left.
double ArcOfSegment(const VsfRecord* r);
// Distance in units: on the ellipsoid for stores in "PUWG1992", else in store coordinates.
int32_t EllipsoidDistance(const StorePoint& p1, const StorePoint& p2);
// True length of the curve in units (what the length word keeps).
int32_t SegmentTrueLength(const VsfRecord* r);
// The arc's centre (x, y; z too from a curve-parameters record).
void ArcCentreOf(const VsfRecord* r, StorePoint& out);
// The meeting point of the normals at both ends; false (out unchanged) when they do not meet.
bool ArcCentreFromNormals(const VsfRecord* r, StorePoint& out);
// The meeting point of the line through a1 square to a1->a2 and the line through b2 square to
// b1->b2; false (out unchanged) when a pair coincides or the lines are parallel.
bool ArcCentreFromTangents(StorePoint& out, const StorePoint& a1, const StorePoint& a2, const StorePoint& b1,
                           const StorePoint& b2);
// The point at `distance` units along the record's curve from end 1 and the heading there
// (radians, atan2 of the tangent); grade lines and cross sections are measured on the line they
// are based on. Distances beyond the ends give the ends. False for a record without a curve.
bool PointAtDistance(const VsfRecord* r, double distance, StorePoint& out, double& direction);
// Normal angle (0 <= phi < pi) and distance of a straight at an end (low bits of `end`: 0 end 1,
// 1 end 2, 3 a turnout's branch), through the bases it hangs on. The angle query clears a base
// link to a record below layer 0x40 and gives a record based on itself the fixed-angle flag.
double LineNormalAngle(VsfRecord* r, uint32_t end);
int32_t LineNormalDistance(const VsfRecord* r, uint32_t end);
// Whether the other record's control 1 lies ahead of p along seg.
bool IsAheadOnSegment(const VsfRecord* seg, const StorePoint& p, const VsfRecord* other);
// Whether the chords of a and b point the same way.
bool SameChordDirection(const VsfRecord* a, const VsfRecord* b);

// The template code in a turnout's second slot (word 108).
inline int32_t TemplateCodeOf(const VsfRecord* second) { return second ? second->I32At(108) : 0; }

}  // namespace store
