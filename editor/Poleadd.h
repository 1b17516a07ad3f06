#pragma once
// The pole chooser's work without its window: the store's pole files, their preview pictures and
// the new pole standing on a line or continuing a row of poles.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/Binclass.h"
#include "store/Linkcopy.h"

namespace editor {

// One line of the chooser: the file's text up to its last "." and the file record's ID.
struct PoleFileLine {
  std::string text;  // Windows-1250
  uint32_t id = 0;
};
// Every pole file of the current store (kinds 0x2080..0x208F), in store order.
std::vector<PoleFileLine> PoleFiles();
// The picture "mini\" + line + ".jpg" of the root ('/' read as '\'); none when it is missing or
// the name would leave the root.
std::optional<std::filesystem::path> PolePreviewFile(const std::string& line);
// The file record of an ID remembered from a click, when it still is a pole file.
store::VsfRecord* PoleFileRecord(uint32_t id);

// A new pole of `holders` wire holders (1 or 2) of the pole file `file` (none: kind 0x8000 and no
// file), standing on `line` when given, then continuing after `handed` when that pole matches.
// None when the store cannot make it. Damaged link words of the poles it continues are not
// copied, and are appended to `left`.
store::VsfRecord* AddPole(store::VsfRecord* file, int holders, store::VsfRecord* line,
                          store::VsfRecord* handed, std::vector<store::LinkLeft>* left = nullptr);

}  // namespace editor
