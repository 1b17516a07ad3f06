#pragma once
// The terrain triangle tools of the launcher's page "Pliki wg typu" and of "Debugger": triangles
// of one texture or one km cell written to files of their own, the texture mapped as a repeating
// pattern, heights scaled, smooth normals, the area by the origin shrunk, and the textures of the
// textured includes listed. Only the scenery's "triangles" entries are used (no strips or fans).
// A tool that changes the scenery changes it through the vertex setters and marks each entry it
// changed; the save tools write them.
#include <cstdint>
#include <string>
#include <string_view>

class SymScenery;
class SymTriangles;
namespace store {
class CellFile;
}
namespace launcher {
struct TriangleToolRequest;
struct TriangleToolOutcome;
}

namespace viewer {

// The texture T of a line of the texture list: the part before "=", without folders, with a
// trailing ".TGA" (upper case exactly) removed.
std::string TextureOfListLine(std::string_view line);
// Whether T may stand in a file name: not empty, no folder separators, no drive, no "..", no
// control characters.
bool SafeTextureName(std::string_view texture);
// Whether a cell code typed by the user may stand in a file name: one to four letters.
bool SafeCellCode(std::string_view code);

// The triangle entries whose texture's file name contains T (`without`: those with a texture that
// does not) into "scenery\<T>.SCM" ("scenery\!<T>.SCM"). The scenery is not changed. An existing
// file is replaced only with `replace`. False with the reason when refused or not written.
bool SaveTrianglesByTexture(const SymScenery& scenery, const std::string& texture, bool without,
                            bool replace, std::string* error);
// The file names SaveTrianglesByTexture and SplitTrianglesByCell write (below the root).
std::string TextureFileName(const std::string& texture, bool without);
std::string CellFileName(const std::string& code, bool outside);

// The shared cell map, made on first use; an empty map takes the scenery's coordinate system's
// ".DEF" from the GIS folder when the system's name is a valid one and the file is there.
store::CellFile& CellMapFor(const SymScenery& scenery);
// The entries whose mean lies in a square of the cell `code` into "scenery\tri-<code>.SCM", the
// others into "scenery\!tri-<code>.SCM", both under the "//$g" header of the scenery's origin.
// The squares are counted from the origin normalised to whole kilometres as the viewer does (an
// origin given in metres or in kilometres lands on the same square).
bool SplitTrianglesByCell(const SymScenery& scenery, const store::CellFile& cells, const std::string& code,
                          bool replace, std::string* error);

// The square column and row of a point of the scenery (x east negated, z north), false when it
// lies beyond any square number.
bool CellSquareOf(const SymScenery& scenery, double x, double z, int& column, int& row);

// Texture coordinates repeating every `period` metres (0: 5) on the entries whose texture's bare
// name equals T; `modulo` (0: absolute coordinates; a value below 1 acts as 1) keeps each entry's
// coordinates near zero. How many entries changed.
int RemapTriangleTexture(SymScenery& scenery, const std::string& texture, double period, double modulo);
// Heights above 0.1 m multiplied by `factor` on the entries whose texture's file name contains T
// (with `groupOnly` only those added to the group). How many vertices changed; a factor that is
// no finite number changes nothing.
int ScaleTriangleHeights(SymScenery& scenery, const std::string& texture, double factor, bool groupOnly);
// One normal per shared position (vertices within 1 cm), the normalised sum of the face normals
// met there, rounded to 0.001; x and z below 0.002 become 0. How many entries were written.
int SmoothTriangleNormals(SymScenery& scenery, const std::string& texture, bool groupOnly);
// Vertices within 12 m of the origin in x and z pulled in by 16/21. How many entries.
int ShrinkNearOrigin(SymScenery& scenery);
// "x,z=texture" for every textured include into "inctex.txt" of the working folder.
bool IncludeTextureList(const SymScenery& scenery, std::string* error);
// The same lines as one text (CR LF after each).
std::string IncludeTextureText(const SymScenery& scenery);

// The launcher's buttons, set as its hook by the program: the edits read, the tool run, and what
// the user must be told (the result: what changed and which files; or why nothing was done).
// Files are replaced: the launcher asked first.
launcher::TriangleToolOutcome TriangleToolForLauncher(SymScenery& scenery, const launcher::TriangleToolRequest& request);
// An edit's number: ',' or '.' as the decimal point; false for anything else.
bool EditNumber(const std::string& text, double& value);

// Whether the entry is a plain "triangles" entry (not a strip or a fan).
bool IsPlainTriangles(const SymTriangles& node);

}  // namespace viewer
