#pragma once
// Editing operations on line records: joint checks, extending a line by a straight or a turnout
// from a template, splitting, setting a line parallel to a base, moving points, fitting control
// points, snapping ends to loose points and binding a record to a base line. All on
// CurrentStore, in place; the caller repaints.
#include <cstdint>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Linkcopy.h"

namespace store {

// Whether this record's end (with the control point next to it) meets the neighbour's end named
// by `neighbourEnd` smoothly: within 5 units and with parallel tangents.
bool JointIsSound(const VsfRecord* neighbour, const StorePoint& end, const StorePoint& control,
                  uint32_t neighbourEnd);
// '1' or '2' for the first broken end, 0 when both are sound (a missing neighbour is sound).
int FindBrokenJoint(const VsfRecord* r);
// Extends r at an end (0, 1, or 3 a turnout's branch) by a straight of `metres` (negative: the new
// record ends at r), or by a turnout from `tpl` on side `sideBit`. The new record, or none. The new
// record takes r's words through the one check of copied links, and the neighbour at that end only
// where the joint is known from both records; a word left is appended to `left`.
VsfRecord* ExtendAtEnd(VsfRecord* r, int end, const VsfRecord* tpl, int sideBit, double metres,
                       std::vector<LinkLeft>* left = nullptr);
// Builds a turnout's two slots from a template: end 1 is set; (ux, uy) is the heading in units
// per metre.
void PlaceTurnoutFromTemplate(VsfRecord* r, const VsfRecord* tpl, bool notMirrored, double ux, double uy);
void PlaceTemplatePoints(VsfRecord* dst, const VsfRecord* tplSlot, int sign, double heightFactor, double s,
                         double c);
// Splits a segment at its curve's middle; the new second half, or none (turnouts are not split).
// The half takes only the links of the record that name a live record: a damaged one stays with
// the first half alone and is added to `left` (see Linkcopy.h). A neighbour at end 2 that names
// that end back but is of a kind the new half may not join would be left naming the split point:
// then nothing is split, none is returned, and `refusal` describes the joint that would open.
VsfRecord* SplitSegmentInTwo(VsfRecord* r, std::vector<LinkLeft>* left = nullptr, std::string* refusal = nullptr);
// Whether the record reaches into the rectangle (x0, y0, x1, y1).
bool RecordTouchesRectangle(const VsfRecord* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Sets the line parallel to `base` at `offset` units (no base: only the offset is kept); false
// only when the line is its own base.
bool SetParallelToBase(VsfRecord* line, VsfRecord* base, int32_t offset, uint32_t end);
// SetParallelToBase for lines of groups 4 to 6 (and some of group 7); 0 for anything else.
int SetLineParallelToBase(VsfRecord* line, VsfRecord* base, int32_t offset, uint32_t end);
// Moves point 0..3 to (x, y); false for a bad index or a control point of a straight.
bool MoveSegmentPoint(VsfRecord* r, int index, int32_t x, int32_t y);
// As MoveSegmentPoint; an end of a straight slides along its own line to where the cutting line
// through (x, y) crosses it.
bool MoveSegmentPointAlong(VsfRecord* r, int index, int32_t x, double cutAngle, int32_t y);
// Moves a point as the mouse drags it; a direction line turns about its other end and takes the
// lines built on it along. False for a bad index, a control point of a straight, or no movement.
bool DragSegmentPoint(VsfRecord* r, int index, int32_t x, int32_t y);
// The angle between two records' chords; 0 when a chord is empty.
double ChordAngleBetween(const VsfRecord* a, const VsfRecord* b);
// Positive when p lies left of the record's chord.
double SideOfChord(const VsfRecord* r, const StorePoint& p);
// Sets the control points to the curve type's shape from the ends.
void FitControlPoints(VsfRecord* r);
// Ends within 5 m of a loose point take its position.
bool SnapEndsToPoints(VsfRecord* r);
// Binds a line record to a base line at a fixed angle.
bool AttachToBaseLine(VsfRecord* r, const VsfRecord* line);

// Fits a curve-parameters record (layer 0x74) to the arc its name link names and the two straights
// around it: tangent meeting point, centre, outer and inner ends. False when it cannot.
bool FitCurveParameters(VsfRecord* params);

// Dispatchers over record kinds.
int FindBrokenJointOfLine(const VsfRecord* r);
int MoveObjectPoint(VsfRecord* r, int index, int32_t x, int32_t y);
bool IsInRectangle(const VsfRecord* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace store
