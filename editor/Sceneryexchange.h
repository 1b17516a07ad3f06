#pragma once
// Between the editor's store and the loaded text scenery: points converted both ways (the text's
// metres with x west, z north and y up; the store's 1/8192 m with X east, Y north and Z up, both
// shifted by the scenery's store offsets), and the store's tracks compared with the text's by name.
#include <cstdint>

#include "store/Binclass.h"

class SymScenery;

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

// "Zaznacz tory bez odpowiednika": every track's mark 1 when it has no name, 0 when the text
// scenery has a track of its name, 2 otherwise. Answers how many have no counterpart.
int MarkTracksWithoutCounterpart(SymScenery& scenery);
// "Zaznacz niespójną topologię": every track with a neighbour at end 1 whose neighbour has a
// name: mark 0 when the text scenery has a track of the neighbour's name, else 2.
void MarkInconsistentTopology(SymScenery& scenery);

}  // namespace editor
