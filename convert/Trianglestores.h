#pragma once
// Single-triangle terrain nodes of a loaded text scenery turned into records of a new store, so
// that buildings, walls and road ribbons modelled as triangles can be edited in the editor:
// vertical triangles become wall lines, groups of horizontal triangles road segments or outlined
// objects. What is not taken goes into a scenery text file beside the scenery.
#include <string>

class SymScenery;
struct SymPoint;

namespace convert {

enum class TriangleStore {
  Walls,     // walls by the direction code; the other triangles to "scenery\!walls.SCM"
  WallsV2,   // walls between the two low vertices
  Roads,     // road segments; triangles not taken to "scenery\!roads.SCM"
  Outlines,  // outlined objects; triangles not taken to "scenery\!roads.SCM"
};

struct TriangleStoreResult {
  bool saved = false;
  std::string fileName;   // "vsfdata\walls_<n>.VSF" and so on when saved
  std::string error;      // why the store could not be saved
  std::string textFile;   // the text file written ("" for walls v.2)
  std::string textError;  // why it could not be written
  int records = 0;        // wall, road or outlined-object records made
  int textNodes = 0;      // nodes written to the text file
};

// The 12-bit direction code of a triangle A, B, C: per axis (x in bits 11-8, y in 7-4, z in 3-0)
// two bits for C - A above two bits for B - A, each 1 when the difference is -0.1 or less, 2 when
// it is 0.1 or more, 3 when it is nearer to 0 (0 for a difference that is no number).
int WallCode(const SymPoint& a, const SymPoint& b, const SymPoint& c);

// Converts the loaded scenery's triangle nodes into a new store saved in "vsfdata\" under a
// numbered name (CurrentStore for the run, restored afterwards).
TriangleStoreResult ConvertTriangles(SymScenery& scenery, TriangleStore what);

// The launcher's four buttons: the text to show the user ("" when all was written).
std::string TrianglesForLauncher(SymScenery& scenery, int what);

}  // namespace convert
