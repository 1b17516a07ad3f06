// Links, chains, fitting and the geometry taken from the editor's store.
#include "scenery/Symtrack.h"

// Placeholders until the operations are written.
void SymTrack::Reverse() {}
bool SymTrack::FitToNeighbours(double) { return true; }
