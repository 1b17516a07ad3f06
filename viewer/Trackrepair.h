#pragma once
// The viewer's one-click repairs of the entry picked last, without a window: a track's ends pulled
// onto its neighbours or laid along the frozen direction, the 190 m switch rebuilt, straight and
// curve swapped, two straights merged, splits, the radius tools, shortening, the angle remembered,
// the search by name, the coordinates pasted, the include's file changed, the ballast removed, and
// a crossing made from two roads. TFTeren (Fterenrepair.cpp) turns its buttons into these calls.
//
// Every tool changes the scenery through the track's own setters and marks what it changed, so
// that the next save writes it; a tool either completes or leaves the scenery as it was. An end a
// tool moves takes the neighbour joined there along (its touching end follows and it is fitted
// again), so no joint that was closed is torn; where the neighbour could not follow, nothing is
// stored and the refusal says why.
#include <cstdint>
#include <optional>
#include <string>

#include "scenery/Symtrack.h"
#include "viewer/Terenpick.h"

class SymInclude;
class SymList;
class SymScenery;
class SymTrack;
class SymTraction;
class SymTriangles;

namespace viewer {

// ---- one track ----

// "Napraw wybrany obiekt". With `lockOn` ("Blokada") a straight or a switch is laid along the
// frozen direction `direction` (radians) from the end whose neighbour is not a straight; in every
// other case the track and its two neighbours are fitted onto each other. `radiusShown` is set
// when the window caption is to show the track's radius.
struct FixOutcome : EditOutcome {
  bool radiusShown = false;
};
FixOutcome FixTrack(SymTrack& track, bool lockOn, double direction);

// "Napraw rozjazd 190m -27138": a switch gets a 27.138 m straight main branch (unless it has that
// length already) and the branch of the 190 m turnout on the side it turns to now. Not a switch,
// or a switch whose ends coincide: nothing.
EditOutcome RebuildSwitch27138(SymTrack& track);

// "Zamiana: prosty <--> łuk": a switch's two far neighbours change places, a straight becomes a
// curve (handles a third of the chord), a curve without a vertical radius a straight. `changed`
// false: nothing was done (a curve with a vertical radius).
EditOutcome SwapStraightAndCurve(SymTrack& track);

// A straight that "Redukuj proste" may merge: straight, not a switch, level (Point1.y == Point2.y
// exactly), no cant at either end and all six event names empty. In line: the group tools ask it
// of every track of a scenery.
inline bool IsReducibleStraight(const SymTrack& t) {
  if (!t.IsStraight() || t.IsSwitch()) return false;
  if (t.point1.y != t.point2.y || t.Cant(1) != 0 || t.Cant(2) != 0) return false;
  for (int i = 0; i < 3; ++i)
    if (!t.Event(i).empty() || !t.EventAll(i).empty()) return false;
  return true;
}
// The longest statement text "Redukuj proste" takes (characters).
inline constexpr int kMergeTextLimit = 400;
// Merges the neighbour at Point1 into `track` when both are reducible, alike and shorter than
// 480 m together: the track runs on to the neighbour's far end and takes its link there, the
// neighbour is removed from the scenery (written no more). False, nothing changed, otherwise.
bool MergeStraight(SymTrack& track);
// "Redukuj proste": MergeStraight for a straight whose text is at most kMergeTextLimit long.
bool ReduceStraight(SymTrack& track);

// "Podziel na dwa" on the track layers: the track split midway between its signals (or at its
// middle); a switch is not split. The new half, or null.
SymTrack* SplitTrack(SymTrack& track);
// On the triangle layer: the handle row of "Uchwyt toru" (1, 4 or 5) names the corner; any other
// row splits nothing. The new node, or null.
SymTriangles* SplitTriangleAt(SymTriangles& node, int handleRow);
// On the catenary layer: the span linked to its neighbours, then split in two. The new half.
SymTraction* SplitSpan(SymTraction& span);

// "Popraw łuk": a curve without a vertical radius fitted with the radius from its end tangents.
bool FixArc(SymTrack& track);
// "±R": the sign of a curve's radius turned (not a switch); a positive result is no irregular
// curve.
bool FlipRadius(SymTrack& track);
// "P:": a curve of no positive radius beside a circular arc takes that arc's radius as a
// transition curve (first toward Point2's neighbour, then toward Point1's).
bool TransitionRadius(SymTrack& track);

// "Skróć 1" / "Skróć 2": the end (1 or 2) moved to the track's middle, its neighbour following.
// Point1 of a switch or a crossing stays (its branch starts there).
EditOutcome ShortenTrack(SymTrack& track, int end);

// "Zapamiętaj kąt": the direction of the track (or, for a triangle node, of the slope of its first
// three vertices) brought into [-pi/2, pi/2]; nullopt when there is none (a level node).
std::optional<double> TrackAngle(const SymTrack& track);
std::optional<double> SlopeAngle(const SymTriangles& node);
double HalfTurnAngle(double radians);

// "Szukaj": the track of that name (without case, the text trimmed), or null.
SymTrack* FindTrackNamed(const SymScenery* scenery, const std::string& text);
// The caption of a name not found (a long name cut, so the caption stays a caption).
std::string NotFoundCaption(const std::string& name);

// "Wklej współrzędne": the target takes the source's geometry (both branches between two
// switches), chainage, length and running values, and its name when it has none. The target's
// links at ends that moved away from their neighbours are cut on both sides. False for the same
// track.
bool PasteCoordinates(SymTrack& target, const SymTrack& source);

// "Usuń podsypkę z odcinka": no ballast texture any more.
void RemoveBallast(SymTrack& track);

// "Zmień INC": the picture a vegetation include shows ("textures\" + its parameter 1) as a path
// inside the root; empty when the include is no vegetation or the name leaves the root.
std::string VegetationPicture(const SymInclude& include);
// Takes a file chosen in the catalogue as the include's file when it names one inside the root's
// "scenery\"; false (nothing changed) for an empty or escaping name, or the same file.
bool TakeCatalogueChoice(SymInclude& include, const std::string& chosen);

// ---- crossings from two roads ----

// "Zrób skrzyżowanie (wspólny P1)": of exactly two road ends lying within 1 m of the selected
// road's Point1, the one heading along it becomes its second branch (a road running into the
// point reversed); the road becomes a crossing and the other road is removed. When neither end
// heads along the road nothing is made. The road taken, or null.
SymTrack* CrossingAtCommonStart(SymTrack& road, const SymList& tracks);
// "Zrób skrzyzowanie z przecinających prostych": the first road whose chord crosses the selected
// straight road's (strictly, each one's ends on both sides of the other's line) and whose Point1
// lies within 300 m becomes its second branch; handles of a third of the shorter chord. The road
// taken, or null.
SymTrack* CrossingOfStraights(SymTrack& road, const SymList& tracks);

}  // namespace viewer
