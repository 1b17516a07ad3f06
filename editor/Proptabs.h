#pragma once
// Three tabs of the property dialog without the window: the points of a line record slot by slot
// ("Współrzędne"), the cant and ramps of an arc ("Łuk") and the clearances of a gradeline
// ("Niweleta"). Each function works on the record it is given, inside CurrentStore; texts are
// Windows-1250 and numbers use '.'.
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/Numberfield.h"
#include "store/Binclass.h"

namespace editor {

// ---- "Współrzędne" ----

// Slot s of a record, or none when s lies beyond its slot count or outside the record's block
// (a count damaged in a file never reaches another record).
store::VsfRecord* SlotOfRecord(store::VsfRecord* r, int s);
// The last slot index the scroll bar offers: slot count - 1, 1 when the count byte is 0.
int PointsSlotMax(const store::VsfRecord* r);

struct PointsView {
  std::string cells[4][7];  // [row][column]: captions in row 0 and column 0
  std::string prev, next;   // the neighbours' labels, empty without one
  bool manySlots = false;   // the slot scroll bar is shown
  std::string kind;         // "0x" and four upper-case hexadecimal digits
  std::string angle;        // the slot's direction angle at end 1 in degrees
  bool relative = false;    // a direction line on a base: the relative angle and skew are shown
  std::string anglePlus, skew;
};
PointsView FillPoints(store::VsfRecord* r, int slot);
// The direction angle (0..2pi) at end 1 of slot s: a direction line's or an object's stored
// angle, else the normal of the line and the bases it hangs on, turned to the side the slot's
// chord runs to.
double SlotEndAngle(store::VsfRecord* r, int slot);
// The field of a coordinate row (1 X, 2 Y, 3 Z): the range the store can hold.
const NumberField& PointCellField(int row);
// A typed coordinate of column 2..5 (P[0]..P[3]), row 1..3 (x, y, z). False (nothing stored) outside the table's point cells, and for a text the row's field refuses,
// with `refusal` set to the message.
bool StorePointCell(store::VsfRecord* r, int slot, int column, int row, std::string_view text,
                    std::string* refusal = nullptr);
// "Spłaszcz": the heights of the slot's points become that of P[3] (atEnd2) or of P[0].
void FlattenSlot(store::VsfRecord* r, int slot, bool atEnd2);
// "Wys. z poprzedniego": P[0]'s height from the joined point of the neighbour at end 1; false
// without one.
bool HeightFromPrevious(store::VsfRecord* r, int slot);
// The "X" buttons: the link at end 1 (end 0) or end 2 (end 1) of the slot becomes 0.
void UnlinkSlotEnd(store::VsfRecord* r, int slot, int end);
// Whether the record is a direction line hanging on a base (the relative angle applies).
bool HasRelativeAngle(const store::VsfRecord* r);
// The skew text of a relative angle: 1 / tan, empty for 0 and for magnitudes of 1.5 and more.
std::string SkewText(double radians);
// The angle of a skew (cotangent) x: 90 degrees for 0, negative for negative x.
double AngleOfSkew(double x);
// Fixes the relative angle of a direction line at `radians` and lays the line out again.
bool SetRelativeAngle(store::VsfRecord* r, double radians);
// "Kąt względny [°]" and "Skos (ctg)", the two faces of the relative angle.
const NumberField& RelativeAngleField(bool skew);

// ---- "Łuk" ----

// The working set of one end of an arc for ComputeCant.
struct CantCase {
  double R = 0;           // radius, m
  double Vf = 0, Vp = 0;  // freight and passenger speed, km/h
  double s = 1.5;         // cant base, m
  double ap = 0, af = 0;  // unbalanced accelerations, m/s2
  double hLow = 0, hHigh = 0;
  double h = 0;  // cant, mm
  int t = 0;     // ramp-length formula 0..2
  double L = 0;  // ramp length, m
};
void ComputeCant(CantCase& c);
// The cant base in metres of a base word: 1.5 for 0, and for 0xFFFF (cant entered by hand).
double CantBaseMetres(uint16_t word);

// The arc record's parent: the arc segment whose radius the cant is computed from; none when the
// parent word names no track, road or river segment.
store::VsfRecord* ArcParent(const store::VsfRecord* arc);

struct ArcEndView {
  std::string vmin, vmax, adop, at, rampL, rampH;
  bool transition = false, keepCant = false;
};
struct ArcView {
  ArcEndView start, end;
  int formula = 0;
  bool manual = false;  // cant entered by hand: the base is hidden
  std::string base;
  bool bigRadius = false;  // 4000 m or more
};
// Reads the record for the tab. A formula index out of the list becomes 0 and a base word out
// of 300..10000 becomes 1500 (both written back).
ArcView FillArc(store::VsfRecord* arc);

// The typed values of "Przelicz z prędkości i przyspieszenia".
struct ArcSpeeds {
  double vmin[2] = {}, vmax[2] = {}, adop[2] = {}, at[2] = {};
  int formula = 0;
};
struct ArcComputed {
  bool done = false;
  std::string refusal;  // Windows-1250; set when a value does not fit its byte
  CantCase ends[2];
  // Track bars of the two ends: range and position in steps of 5 mm.
  int barMin[2] = {}, barMax[2] = {}, barPos[2] = {};
};
// Computes both ends, stores them and lays the arc out again. Nothing is stored without a parent
// segment, nor when an acceleration would not fit its byte (more than 2.55 m/s2).
ArcComputed ComputeArc(store::VsfRecord* arc, const ArcSpeeds& in);

// The number fields of the arc page.
enum class ArcFieldId { Vmax, Adop, Vmin, At, RampL, RampH, Base };
const NumberField& ArcField(ArcFieldId id);

struct ArcEntered {
  double rampL[2] = {}, rampH = 0;
  int formula = 0;
  bool manual = false;
  double base = 1500;
};
// "Zapisz wprowadzone dane": stores the typed ramps, cant and base, lays the arc out again and,
// unless the cant is entered by hand, re-fits the segments hanging on the record. False with the
// reason when a value lies outside its field's range: then nothing is stored. Values that are
// those stored already store nothing and lay nothing out again (true).
bool StoreEnteredArc(store::VsfRecord* arc, const ArcEntered& in, std::string* refusal);
// The four flag boxes into the kind's low 4 bits.
void SetArcFlags(store::VsfRecord* arc, bool prz0, bool prz1, bool zero0, bool zero1);
// "Przechyłka wpisywana ręcznie": 0xFFFF ticked, 1500 unticked.
void SetManualCant(store::VsfRecord* arc, bool manual);

// ---- "Niweleta" ----

struct GradelineView {
  std::string left, right, ground, idEnd;
};
GradelineView FillGradeline(const store::VsfRecord* g);
// Clearances (m) and the height of the rail head over the sub-grade (m) into +82, +83 and +80.
void StoreClearances(store::VsfRecord* g, double left, double right, double height);
// The clearance bytes' shown value of a typed clearance (what storing it keeps).
double StoredClearance(double metres);
// The configurator: tracks, one track's clearance, spacing and asymmetry as typed.
struct ClearancePair {
  double left = 0, right = 0;
};
ClearancePair ConfigureClearances(std::string_view tracks, std::string_view clearance,
                                  std::string_view spacing, std::string_view asymmetry);
// The same from the values read (tracks, metres).
ClearancePair ConfigureClearances(long long tracks, double clearance, double spacing, double asymmetry);
// The page's number fields: the three stored as typed, the configurator's four and the two
// clearances "Ustaw do końca" writes.
enum class GradelineFieldId { Ground, Left, Right, Tracks, TrackClearance, Spacing, Asymmetry, ChainLeft, ChainRight };
const NumberField& GradelineField(GradelineFieldId id);
// "Ustaw do końca": writes the clearances along the chain from the shown gradeline while each
// next record continues in the same direction; a record met before ends the walk. The number of
// records written.
int WriteClearancesAlong(store::VsfRecord* g, double left, double right);

}  // namespace editor
