#pragma once
// The viewer's batch tools for the equipment of switches, double-slip crossings and buffer stops
// of the loaded text scenery, without a window: the ballast and drive includes of switches split
// and aligned with their tracks, the pieces behind a buffer stop, the clatter of double-slip
// crossings, EEA5 drives for the group, the straight first branch of switch entries, and the
// pre-blade pieces of double-slip crossings turned round.
//
// A double-slip crossing is four switch entries whose names end in "a" to "d", each about 8.8 m
// long, with short straight pieces before their blades. Every change goes through the entries'
// own fields and marks what it changed; nothing here writes a file.
#include <cstdint>
#include <string>

class SymInclude;
class SymScenery;
class SymTrack;
class SymTriangles;

namespace viewer {

// "Podsypka krzyżowego na INC": the ballast triangles of a double-slip crossing (at least six
// vertices) give way to one include in the chain after them: the crossing's ballast, or "tree.inc"
// for a node of at most 12 vertices, placed between its two farthest upper vertices. The node is
// removed (neither drawn nor written). Null, and nothing changed, for a smaller node.
SymInclude* CrossingBallastFromTriangles(SymScenery& scenery, SymTriangles& node);

// "Przelicz podsypki rozjazdów": every switch-equipment include (kind 0xAC, more than six words)
// in list order: a "zwr..34/65" one is split into its ballast and a drive (WZ, or EEA5 when its
// file names one) placed 0.2 m above; every ballast is turned, tilted and moved onto the track its
// parameter 1 names (or that name with "a", aimed at the one with "c"). The number of includes
// changed.
int32_t AlignSwitchEquipment(SymScenery& scenery);

// "Przelicz tory pod kozłami": behind `selected` (may be null) three pieces are made once when its
// end 2 is free and it carries no piece mark (bit 0x80 of its damage flag); then every plain track
// of speed 0 ending in such pieces has its buffer include (within 2 m of its end) turned, tilted
// and moved onto the end, and the pieces laid out behind it. The number of tracks laid out.
int32_t BufferStopPieces(SymScenery& scenery, SymTrack* selected);

// "Stukot dla roz. krzyżowych": the clatter distances of double-slip crossings and their
// pre-blade and middle pieces.
void CrossingClatter(SymScenery& scenery);

// "Zmień napędy na EEA5": WZ drives of switches in the group (mark 2) become EEA5 drives; the
// track leaves the group. The number of drives changed.
int32_t DrivesToEea5(SymScenery& scenery);

// "W rozjazdach pierwszy prosty": a switch whose straight branch comes second (the first for a
// name ending in "b" or "d") has its branches exchanged; the links and the neighbours' end codes
// follow the ends that moved. The number exchanged.
int32_t FirstBranchStraight(SymScenery& scenery);

// "Odwróć przediglicowe przy krzyżowych": pre-blade pieces of double-slip crossings that meet the
// switch with their end 2 are turned round and straightened, the crossings' radii set to 190 or
// straight. The number turned round.
int32_t ReversePreBladePieces(SymScenery& scenery);

// The shortest decimal text of a number (the parameters' heading and tilt); "0", told to the
// NumberSink, for no number or one of 1e21 and more.
std::string ShortestText(double v);

}  // namespace viewer
