#pragma once
// The viewer's terrain triangle tools without a window: heights set inside the region (flat, a
// raised bell, tamped under a track), the meshes scaled, triangles cut off a node or split on the
// kilometre grid, suspect nodes marked (inverted, vanishing), the group bit given, and a vertical
// edge lifted. Every node whose vertices change is marked modified, so saving writes it.
//
// Positions are compared in scene coordinates (a node's origin blocks added); a vertex is inside
// the region when its x and z lie strictly between the region's bounds.
#include <cstdint>
#include <string>

#include "scenery/Sympoint.h"

class SymItem;
class SymInclude;
class SymScenery;
class SymTriangles;

namespace viewer {

class TerenView;

// The region's bounds as the tools read them (corner 0 and corner 2 of the region rectangle).
struct RegionBounds {
  double x1 = 0, x2 = 0, z1 = 0, z2 = 0;
  // Strictly between both pairs of bounds, in either order; never for a coordinate not a number.
  bool Inside(double x, double z) const;
  double CentreX() const { return (x1 + x2) / 2; }
  double CentreZ() const { return (z1 + z2) / 2; }
  double HalfX() const;
  double HalfZ() const;
};
RegionBounds RegionOf(const TerenView& view);

// What a height tool did.
struct ToolCount {
  int32_t vertices = 0;  // vertices given a new height
  int32_t nodes = 0;     // nodes marked modified
};

// "Stała wysokość": every vertex inside the region whose height lies in hmin..hmax takes h.
ToolCount SetConstantHeight(SymScenery& scenery, const RegionBounds& region, double h, double hmin, double hmax);

// "Spadek ze środka": a bell from hmax at the region's centre down to hmin at its rim; a vertex
// below the bell is raised onto it, none is lowered.
ToolCount RaiseBell(SymScenery& scenery, const RegionBounds& region, double hmin, double hmax);

// "Uklep pod torem": the region becomes the 100 m square around `memory` (shown), the target is
// 0.2 m below it, or the ballast height of `memoryItem` below it when that is a track with one.
double TampTarget(const SymPoint& memory, const SymItem* memoryItem);
void SetTampRegion(TerenView& view, const SymPoint& memory);
// Vertices within 5 m of the point take the target, farther ones a share of it fading to nothing
// halfway out; changed nodes are marked modified and to be corrected.
ToolCount TampUnderTrack(SymScenery& scenery, const SymPoint& memory, double target);

// "Skaluj": every vertex of every triangles node scaled by the fixed factors below.
inline constexpr double kScaleX = 0.45364209798669314, kScaleY = 0.47524410265272615,
                        kScaleZ = 0.6481721545242416;
ToolCount ScaleTriangles(SymScenery& scenery);

// "Oznacz odwrócone trójkąty": active one-triangle nodes facing down, or without area, are marked.
// The number marked.
int32_t MarkInvertedTriangles(SymScenery& scenery);
// "Oznacz znikające trójkąty": nodes reaching more than 200 m (strips 300 m) out of the
// kilometre cell of their mean are marked. The number marked.
int32_t MarkVanishingTriangles(SymScenery& scenery);

// Cuts the first triangle (side 12) or the last (side 34) off a node whose vertex window holds
// at least two triangles; the triangle leaves the node. False (nothing changed) otherwise.
bool CutTriangle(SymTriangles& node, bool side12);

// "Podziel na dwa na siatce 1km" with the handle row of "Uchwyt toru" (0 Point1, 3 Point2,
// 4 Point3: the edge opposite vertex 0, 1, 2).
enum class DivideOutcome { Divided, NotCrossing, NoVertex };
DivideOutcome DivideOnGrid(SymTriangles& node, int handleRow);

// "Dodaj do grupy": the selection (kind 6 or 12: `node`, kind 7: `span`) and with a node the
// selected include get the group bit. False when the kind has nothing to add.
bool AddSelectionToGroup(int kind, SymItem* node, SymItem* span, SymInclude* include);

// "Przyklej": the first pair (0,1), (1,2), (2,0) of a one-triangle node with equal x; when its z
// are equal too it is the vertical edge a-b and a's height becomes base + |y_b - y_a|. False when
// the node has no such edge.
bool GlueVerticalEdge(SymTriangles& node, double base);

// The per-building mark of the CityGML conversion ("Importuj normalnie" '+', "Pomiń przy
// importowaniu (-)" '-', "Zapisuj w osobnym pliku (<)" '<') from the selected node, named by its
// polygon id ("ID-" and 44 characters of building key). The options list is the one beside
// GisDataFolder + "CityGML\<4 characters after ID->_<map sheet of the node's first vertex>.gml".
struct BuildingMarkOutcome {
  bool applied = false;     // the node names a building: its nodes were marked to be corrected
  bool saved = false;       // the list was written with the new mark
  std::string key;          // the building key (44 characters)
  std::string optionsFile;  // the list's file (Windows-1250)
  int32_t marked = 0;       // nodes of the building marked
  std::string error;        // the list could not be written
};
BuildingMarkOutcome MarkBuilding(SymScenery& scenery, SymItem* selected, char mark, const std::string& gisDataFolder,
                                 double originEast, double originNorth);

}  // namespace viewer
