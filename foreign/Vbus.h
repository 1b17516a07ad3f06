#pragma once
// Virtual Bus files of an editor store: the street lamps ("latarnie.ms1") and the road network
// of one 4 km by 4 km square ("<square>.MS2"), written by the export dialog's tab "Virtual Bus".
#include <cstdint>
#include <optional>
#include <string>

#include "store/Binman.h"

namespace foreign {

// "L1 x,y,angle" CR LF for every named pole (its name neither "s0" nor empty), in slot order:
// the pole's position in metres without the origin, its direction in degrees minus 90.
std::string VBusLampsText(store::BinManager& store, int* skipped = nullptr);

// A 4 km square of the absolute grid: its west and south edges in absolute metres and in the
// store's local metres.
struct VBusSquareEdges {
  int64_t west = 0, south = 0;          // absolute metres, multiples of 4000
  double localWest = 0, localSouth = 0;  // the same less the origin
};
// The square holding the selected line record's first control point (cut down to the grid, as
// the button's hint says); none without a line record.
std::optional<VBusSquareEdges> VBusSquare(const store::VsfRecord* selected, double originEastM, double originNorthM,
                                          double unitsPerMetre);
// The roads of the square: nodes at every distinct road end of a road starting inside it (at
// most 2048), and one connection for every road both of whose ends are nodes.
std::string VBusRoadsText(store::BinManager& store, const VBusSquareEdges& square, double unitsPerMetre);
// "52407000.MS2": the west edge / 100 times 10000 plus the south edge / 100.
std::string VBusFileName(const VBusSquareEdges& square);

// The dialog's buttons: each file in the simulator's root, replacing an older one; true with the
// result line naming it, false with the reason when it cannot be written. With nothing to export
// (no named pole; no selected line record or no road in its square) nothing is written and the
// reason starts with convert::kNothingToExport.
bool ExportVBusLamps(store::BinManager& store, std::string* error);
bool ExportVBusRoads(store::BinManager& store, const store::VsfRecord* selected, double originEastM,
                     double originNorthM, double unitsPerMetre, std::string* error);
// "TEST.UTR": it would be empty, so it is not written (an older one stays); false with the
// reason, starting with convert::kNothingToExport.
bool ExportEmptyUtr(std::string* message);

}  // namespace foreign
