#pragma once
// The viewer's batch tools for the triangle meshes of the loaded text scenery, without a window:
// flat normals, a fixed texture mapping, heights from the remembered profile, rounding and
// normalising, the vertex order of wall triangles, removal by texture, the group's height flip,
// and the two exports (Wavefront OBJ and the foundation points of horizontal triangles).
//
// Every tool walks all vertices of a node, whatever window of them its text writes, three at a
// time; a node's vertices after its last whole triangle are left alone. Only "triangles" nodes are
// meshes of consecutive triples (strips and fans share vertices between triangles), so only those
// are handled. A changed node is marked modified, and where its map values depend on the change
// they are made again; nothing here writes the scenery.
#include <cstdint>
#include <filesystem>
#include <string>

class SymScenery;
class SymTriangles;

namespace viewer {

struct HeightProfile;

// "Przelicz wektory normalne z kantami": every node with a texture, live or not: each triangle's
// vertices take the triangle's face normal (a cross product of its edges, made of unit length when
// it is off by more than 1 %, zero for a triangle of no area). The number of nodes changed.
int32_t FlatNormalsWithEdges(SymScenery& scenery);

// "Mapuj Dalmo1": every vertex of every live node gets the fixed spherical mapping about its centre
// point. A vertex at that very point has no direction from it: it keeps its u and v. The number
// of nodes remapped.
int32_t MapFixed(SymScenery& scenery);

// "Przelicz trójkąt do profilu pionowego (z pamięci)": each vertex of `node` takes the profile's
// height (at -0.18 m plus the profile), and the first vertex closer than 1 mm to it horizontally in
// every live node whose centre lies within 1 km takes the same height. The node gets the repair
// mark (`BadMark`). False, and nothing changed, for a node not in a scenery's triangle list.
bool HeightsFromProfile(SymScenery& scenery, SymTriangles& node, const HeightProfile& profile);

// "Zaokrąglij współrzędne do 1mm" / "Zaokrąglij normalne do 1mm": x, y, z (or the normal) of every
// vertex of every live node rounded to whole millimetres. The number of vertices changed.
int32_t RoundCoordinates(SymScenery& scenery);
int32_t RoundNormals(SymScenery& scenery);

// "Normalizuj wektory normalne": normals longer than unit (squared length above 1.002) made of unit
// length, rounded to 1 mm, components under 0.005 set to 0. The number of nodes changed.
int32_t NormaliseNormals(SymScenery& scenery);

// "Odwróć": the second and third vertex of each triangle exchange places, so the winding turns;
// the normals keep their values.
void ReverseTriangles(SymTriangles& node);

// The vertices of a wall node (3 or 6 vertices) rotated so that each triangle leads with its low
// vertex. False at the first triangle that cannot be sorted or needs nothing (a triangle already
// led by its low vertex, or with none or all three low); triangles rotated before that stay
// rotated and the node is then marked modified all the same, so a save keeps what was changed.
bool SortTextureVertices(SymTriangles& node);

// "Sortuj wierzchołki z teksturą zaznaczonego": every live node with the texture of `selected`
// (one with a texture) sorted as above; `last` becomes the last node handled. The number sorted.
int32_t SortByTexture(SymScenery& scenery, const SymTriangles& selected, SymTriangles** last = nullptr);

// "Usuń trójkąty z teksturą wskazanego": every live node with the texture of `selected`, `selected`
// included, is taken out (neither drawn nor written) and marked modified, so that its file is
// written without it. The number removed.
int32_t RemoveByTexture(SymScenery& scenery, const SymTriangles& selected);

// "Zmień znak współrzędnej pionowej" over the group (the moved set): track heights mirrored about
// 0.2 m, includes in the group or attached to a member about 5.8 m (poles) or 0, triangle heights
// negated, catenary spans in the group or on a member pole mirrored about 5.8 m with each carrier
// kept as far above its contact wire as before. The number of entries changed.
int32_t FlipGroupHeights(SymScenery& scenery);

// "Eksportuj trójkąty do OBJ": every live node's triangles as OBJ lines (three "v", three "vt",
// three "vn" and a face of relative indices each), written in pieces through a file put in place
// when whole. False with the reason when the file cannot be written. A triangle holding a number
// that no formatter writes (no number, or 1e21 and more) is left out and counted in `skipped`.
bool WriteObj(const SymScenery& scenery, const std::filesystem::path& file, std::string* error = nullptr,
              int* skipped = nullptr);

// "Eksportuj wierzchołki poziomych jako fundamenty": the vertices of every horizontal triangle
// (every vertex normal with nx and nz exactly 0) of the live nodes, as "easting northing height"
// lines shifted by the view's origin in metres (easting = originEast - x, northing = z +
// originNorth).
// Triangles whose points cannot be written are left out and counted in `skipped`, as in WriteObj.
bool WriteFoundationPoints(const SymScenery& scenery, const std::filesystem::path& file, double originNorth,
                           double originEast, std::string* error = nullptr, int* skipped = nullptr);

// The count captions: "Zmienione trójkąty: 3" and the others, in the program's code page.
std::string ChangedCaption(int32_t count);
std::string SortedCaption(int32_t count);
std::string RemovedCaption(int32_t count);

}  // namespace viewer
