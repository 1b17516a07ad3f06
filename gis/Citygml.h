#pragma once
// CityGML LoD2 building files, shared by the editor's foundation import and the viewer: the
// surfaces of each building read from the landed XML tree (first polygon, exterior ring, as
// "gml:pos" or "gml:posList" positions) with their positions turned to scenery axes, the
// per-building options list kept beside the file, and the cutting of a ring into triangles.
#include <cstdint>
#include <functional>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Text1250.h"

class XMLFile;

namespace gis {

// A ring position on scenery axes (x growing westwards, y up, z northwards) with a normal.
struct RingVertex {
  double x = 0, y = 0, z = 0, nx = 0, ny = 0, nz = 0;
};

enum class SurfaceKind { Other = 0, Ground = 1, Wall = 2, Roof = 3 };
SurfaceKind SurfaceKindOf(std::string_view elementName);

// The polygon id up to its first "_"; empty without one.
std::string BuildingKey(std::string_view polygonId);

// The options file ("<file>.txt") and the output name ("<file name>.scm") of a chosen path: the
// path cut after the dot of the first ".gml" (any case) in its file name, its folders left alone;
// both empty without one.
struct CityGmlNames {
  std::string optionsFile, outputName;
};
CityGmlNames CityGmlNamesOf(std::string_view path);

// Where the open dialog for a CityGML file starts: the first file of `folder` (by name) whose
// name ends in "<sheet>.gml" (any case), or the folder itself when none does; never a pattern.
std::filesystem::path CityGmlStartPath(const std::filesystem::path& folder, const std::string& sheet);

// A "gml:pos" text: easting, northing and height split at single blanks, each read with
// TextToFloat (an empty field is 0), turned to scenery axes about the origin (metres).
RingVertex RingVertexOf(std::string_view text, double originEast, double originNorth);

// The work arrays a window keeps for its whole life: vertices with a capacity doubled when a ring
// fills it, ring positions (capacity + 2) and triangle numbers (3 x capacity).
struct RingWork {
  explicit RingWork(int initialCapacity) : capacity(initialCapacity) { Allocate(); }
  int capacity;
  std::vector<RingVertex> vertices;
  std::vector<int> positions;
  std::vector<int> triangles;
  int count = 0;  // vertices of the ring read so far
  // Appends a vertex, doubling the capacity (and the other arrays) when full.
  void Add(const RingVertex& v) {
    if (count >= capacity) {
      capacity *= 2;
      Allocate();
    }
    vertices[size_t(count++)] = v;
  }
  void Allocate();
};

// One bounded surface of a building; its ring lies in the walk's work arrays.
struct CityGmlSurface {
  SurfaceKind kind = SurfaceKind::Other;
  std::string polygonId;
  std::string key;
};

// Walks every building of the tree ("core:CityModel/core:cityObjectMember", then
// "bldg:Building/bldg:boundedBy" and each bounding element's first child). Names are matched by
// namespace (CityGML 1.0 or 2.0, GML) and local name, whatever prefix the file gives them; a
// prefix the file does not declare is taken as the usual one ("core", "bldg", "gml"). Surfaces
// whose kind `wanted` refuses are passed over unread; for the others the first polygon's exterior
// ring is read into `work` ("gml:pos" one position each, "gml:posList" all of them by its
// "srsDimension", 3 when not given; a list that cannot be read leaves the ring empty; a ring of
// three positions or more whose last does not repeat the first gets the first again) and
// `visit` is called. `buildingDone`, when given, is called after the last surface of every building
// (surfaces taken or not).
struct CityGmlWalk {
  bool model = false;  // the file holds a city model
  int buildings = 0, surfaces = 0;
  int rings = 0;  // surfaces taken whose ring has at least four positions
};
CityGmlWalk WalkCityGml(const XMLFile& xml, double originEast, double originNorth, RingWork& work,
                        const std::function<bool(SurfaceKind)>& wanted,
                        const std::function<void(const CityGmlSurface&, RingWork&)>& visit,
                        const std::function<void()>& buildingDone = {});

// A ring cut by WalkAndCutCityGml: its positions as TriangulateRing left them, the triangles'
// vertex numbers (three a triangle) and TriangulateRing's result.
struct CutRing {
  RingVertex* vertices;
  int count;
  const int* triangles;
  int triangleCount;
  int problems;
};

// WalkCityGml with every ring cut by TriangulateRing, the buildings parted among `threads`
// threads (0: the machine's cores, at most 4; one for a file of a few hundred buildings). In
// rounds of up to 512 buildings a thread, the threads walk and cut runs of 32 buildings, each
// run into arrays of its own, taking the next run when free; `visit` and `buildingDone` are then
// called on the caller's thread in the file's order, with what cutting WalkCityGml's rings one
// after another gives, whatever the number of threads. `wanted` is called on any of them.
CityGmlWalk WalkAndCutCityGml(const XMLFile& xml, double originEast, double originNorth,
                              const std::function<bool(SurfaceKind)>& wanted,
                              const std::function<void(const CityGmlSurface&, const CutRing&)>& visit,
                              const std::function<void()>& buildingDone = {}, int threads = 0);

// What a walk found nothing of, as the command tells it ("W pliku <path> nie ma ..."): no
// element at all, no city model, no building, no surface of the kinds taken, or no ring of four
// positions; empty when it found rings.
std::string CityGmlNothingFound(const XMLFile& xml, const CityGmlWalk& walk, std::string_view path);

// The options list beside a CityGML file: "key=mark" lines. A key asked for and missing is added
// with an empty mark and the list is marked changed. Keys are single lines without "=".
class CityGmlBodyOptions {
 public:
  // Loads the list (none when the file is missing); `file` may be empty (nothing is kept).
  void Load(const std::string& file);
  // The mark text of the key (its value), adding the key when missing.
  std::string Mark(std::string_view key);
  // Stores the mark text of the key (added when missing) and marks the list changed.
  void SetMark(std::string_view key, std::string_view mark);
  bool Changed() const { return changed_; }
  // Writes a changed list back to its file; false with a reason when that failed.
  bool Save(std::string* error = nullptr);
  const std::vector<std::string>& Lines() const { return lines_; }
  // A key as the list keeps it: line breaks, "=" and control characters become "_".
  static std::string CleanKey(std::string_view key);

 private:
  // The line of a key (lower case), the first of equal keys; made on the first look-up.
  size_t* LineOf(const std::string& key);
  std::string file_;
  std::vector<std::string> lines_;
  std::unordered_map<std::string, size_t> index_;
  bool indexed_ = false;
  bool changed_ = false;
};

// Rings longer than this are not cut.
inline constexpr int kMaxRingVertices = 2000;

// Cuts a closed ring of `count` positions (the last repeating the first) into triangles of
// vertex numbers, appended to `triangles`, each inside the ring and turning as the ring does:
// n - 2 of them for a simple ring of n distinct positions, cut in the ring's own plane. Returns 1
// for a ring that is not simple or not plane (a ring with no area or no numbers is cut by the old
// ear clipping into count - 3 triangles, its normals then overwritten), else 0. `positions` is a
// work array of the caller. A ring whose last position does not repeat its first is taken as
// closed after it: all `count` positions are corners (numbers up to count - 1), as if the first
// followed the last. Nothing for fewer than three corners; nothing and 1 for more than
// kMaxRingVertices positions with the closing one.
int TriangulateRing(RingVertex* vertices, int count, std::vector<int>& positions, std::vector<int>& triangles);

// The ear clipping the rings were cut with before, kept for the rings that have no plane to cut
// them in (no area, no numbers, crossing themselves): count - 3 triangles of any ring, the
// vertices' normals overwritten with their turn normals; the number of steps that found no
// proper ear. Its triangles may leave a ring that has two concave corners or more. Nothing for
// fewer than four positions or more than kMaxRingVertices (counted as one problem).
int ClipRingEars(RingVertex* vertices, int count, std::vector<int>& positions, std::vector<int>& triangles);

// Gives every vertex used by a triangle the unit normal of the last triangle that uses it.
void SetFlatNormals(RingVertex* vertices, const int* triangles, int triangleCount);

}  // namespace gis
