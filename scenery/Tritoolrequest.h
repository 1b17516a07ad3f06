#pragma once
// What the triangle tools of "Pliki wg typu" and "Debugger" hand to the program's hook: the tool,
// the chosen texture, the edits as typed and the group check box. The launcher does not link the
// viewer, which does the work.
#include <string>
#include <string_view>

namespace launcher {

enum class TriangleTool { ByTexture, WithoutTexture, ByCell, Remap, Heights, Normals, Shrink, IncludeTextures };

// How a tool ended: `done` with the result line (what changed, how many, which files), or not
// with the reason.
struct TriangleToolOutcome {
  bool done = false;
  std::string text;
};

struct TriangleToolRequest {
  TriangleTool tool = TriangleTool::ByTexture;
  std::string texture;  // T: the name part of the chosen texture line
  std::string cell;     // "Kod komórki"
  std::string period, modulo, factor;  // the edits as typed
  bool groupOnly = false;              // "Modyfikuj tylko dodane do grupy"
};

// The texture T of a line of the texture list: the part before "=", without folders, with a
// trailing ".TGA" (upper case exactly) removed.
inline std::string TextureOfListLine(std::string_view line) {
  std::string name(line.substr(0, line.find('=')));
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".TGA") == 0) name.resize(name.size() - 4);
  return name;
}

}  // namespace launcher
