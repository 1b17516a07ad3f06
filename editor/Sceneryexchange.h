#pragma once
// Between the editor's store and the loaded text scenery: points converted both ways (the text's
// metres with x west, z north and y up; the store's 1/8192 m with X east, Y north and Z up, both
// shifted by the scenery's store offsets), and the store's tracks compared with the text's by name.
#include <cstdint>

#include "store/Binclass.h"

class SymScenery;
class SymItem;
class SymTrack;

namespace editor {

struct SceneOffsets {
  double x = 0, y = 0;  // SymScenery::storeOffsetX and storeOffsetZ
};

// A text point in store units; `dz` metres are added to the height (0.18 for normal and switch
// tracks, whose store heights stand that much above the text's). False, `out` untouched, for a
// point that is not a number or whose units leave 32 bits: never a wrapped coordinate.
bool SceneToStore(double x, double y, double z, const SceneOffsets& offsets, double dz, store::StorePoint& out);
// A store point in text metres (x, y up, z).
void StoreToScene(const store::StorePoint& p, const SceneOffsets& offsets, double& x, double& y, double& z);

// Stores the offsets between the text and the store into `scenery` (east: the scenery's plane x
// less the editor's origin; north: the editor's origin less the plane y; plane coordinates below
// 1000 are kilometres) and answers them. Every exchange of coordinates starts here.
SceneOffsets SetSceneOffsets(SymScenery& scenery, double originEastM, double originNorthM);

// What an exchange did with the record it was given.
enum class Exchange {
  Done,           // written (or, for a nameless record, only marked 0)
  Nothing,        // not a record of its kind, or no counterpart: nothing changed
  Refused,        // a point past what the store holds: nothing changed
};

// The text track named like `name` (no case), or null.
SymTrack* TextTrackNamed(SymScenery& scenery, const std::string& name);

// "Pobierz współrzędne z SCN wg nazwy" on the tracks' layer: the path segment `s` takes the ends
// and controls of the text track of its name (a turnout's second slot the branch), heights of
// normal and switch tracks 0.18 m up. Every point is converted before any is written, so a point
// the store cannot hold leaves the record as it was.
Exchange FetchTrackByName(SymScenery& scenery, store::VsfRecord* s, const SceneOffsets& offsets);

struct SendOptions {
  bool roundChainage = false;  // "Zaokrąglaj kilometraż torów do 1m"
};
// "Prześlij współrzędne obiektu do SCN" on the tracks' layer: the text track named like `s` (for
// a nameless `s`, `picked`, the track the viewer has selected, if any) takes the geometry of
// `s`; a turnout half named ..b or ..d sends its second slot as the main geometry. A named plain
// track sends its vertical radius, rolls, radius and chainage too. The scenery must be the
// current one (its offsets are read by the track).
Exchange SendTrack(SymScenery& scenery, store::VsfRecord* s, SymTrack* picked, const SendOptions& options);
// "Prześlij współrzędne odcinków w grupie do SCN": every path segment of the marked group (mark
// bit 2) with a text counterpart sends its geometry and vertical radius and is marked 0. Answers
// how many were sent.
int SendGroup(SymScenery& scenery);
// "Ustal nazwę wg sąsiadów": a track without a text counterpart takes the name of the text track
// that follows the counterpart of its neighbour at end 1. True when it was renamed.
bool NameFromNeighbours(SymScenery& scenery, store::VsfRecord* s);
// "Prześlij nazwę do SCN": the nameless text track `picked` takes the name of the path segment
// `s`. True when it was renamed.
bool SendName(store::VsfRecord* s, SymTrack* picked);

// "Pobierz współrzędne z SCN wg nazwy" on the signals' layer: the placed signal `g` takes the
// position of its include: the one the scenery's include index lists under the signal's text, or
// else, among the includes of the signal's file, the nearest in plan within 200 m each way. Done
// when it moved (or, for a nameless signal, was only marked 0); Nothing without such an include.
Exchange FetchSignal(SymScenery& scenery, store::VsfRecord* g, const SceneOffsets& offsets);
// "Prześlij współrzędne obiektu do SCN" on the signals' layer: the include the index lists under
// the signal's text takes its position and heading. A heading that is not a number is refused.
Exchange SendSignal(SymScenery& scenery, store::VsfRecord* g, const SceneOffsets& offsets);
// The terrain's layer both ways: the selected terrain triangle `t` and `picked`, the viewer's
// triangle entry of exactly three vertices. Without both nothing happens (Nothing). The send
// rounds every coordinate to whole millimetres before the offsets apply.
Exchange FetchTriangle(store::VsfRecord* t, SymItem* picked, const SceneOffsets& offsets);
Exchange SendTriangle(store::VsfRecord* t, SymItem* picked, const SceneOffsets& offsets);
// The walls' layer: the viewer's triangle entry of exactly six vertices takes the texture u of
// the selected wall `w`, from its start distance and length over its texture's repeat length
// (36 m when the wall names no texture record); without both nothing happens.
Exchange SendWall(store::VsfRecord* w, SymItem* picked);

// "Zaznacz tory bez odpowiednika": every track's mark 1 when it has no name, 0 when the text
// scenery has a track of its name, 2 otherwise. Answers how many have no counterpart.
int MarkTracksWithoutCounterpart(SymScenery& scenery);
// "Zaznacz niespójną topologię": every track with a neighbour at end 1 whose neighbour has a
// name: mark 0 when the text scenery has a track of the neighbour's name, else 2.
void MarkInconsistentTopology(SymScenery& scenery);

}  // namespace editor
