#pragma once
// The simulator settings of the launcher's settings tab without the window: the executables of the
// root, the per-executable sections of VARNOLET.INI, the three-state check boxes bound to the
// parameter table, the window sizes and the log bits. Values live in [TORVIDA] and in a section
// named after each executable; a per-executable control that shows "grayed" means that the
// executable has no own value and the start takes [TORVIDA]'s.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Ini.h"

// A check box of the settings tab: clear, ticked, or (per executable) without an own value.
enum class BoxState { Clear, Ticked, Grayed };

struct ExeEntry {
  std::string name;  // upper case
  uint64_t size = 0;
};

// '*' and '?' over a whole name, without case.
bool MatchesMask(std::string_view name, std::string_view mask);

// The simulator executables of the root: [TORVIDA] "exemask" (default "*.EXE") over the root's own
// files (a mask naming a folder lists nothing), without this system's programs, those whose
// section says "runable" = 0 and those of 500000 bytes or less; in the folder's order.
std::vector<ExeEntry> ListSimulatorExes(const plat::IniFile& ini);
// "NAME\t<kB> kB\t" for the EXE list, "NAME - <kB> kB" for the selector.
std::string ExeRowText(const ExeEntry& entry, bool listBoxFormat);
// The section of a row: upper case up to and including its first ".EXE"; empty without one.
std::string ExeOfRow(const std::string& row);

// The row's type digit ('1', '2', '4', '6', '8'), 0 for no row.
char ParamType(int row);
std::string ParamKey(int row);

// Stores a check box bound to a parameter row (types 2, 4, 6, 8; type 1 rows are stored by their
// own controls). `exe` is the chosen executable ("" none). False only when a write failed.
bool StoreParamBox(plat::IniFile& ini, int row, BoxState state, const std::string& exe, bool globalsTicked);
// The state a box loads for its row from `section`: in per-executable mode a missing key is grayed.
BoxState LoadParamBox(const plat::IniFile& ini, const std::string& section, int row, bool perExe);
// The integer reading of a box's value: non-numeric text counts as 1.
long long BoxValue(const std::string& text);

// "debuglog" from the log rows: the sum of 2^i over the ticked rows, 3 when the log box is ticked
// and no row is, 0 when the log box is clear.
int DebugLogValue(bool logTicked, uint32_t rowBits);
// The log bits a stored "debuglog" gives (non-numeric text counts as 3).
uint32_t DebugLogBits(const std::string& text);

// The 19 window sizes ("W × H" in Windows-1250; the last ends with a blank).
const std::vector<std::string>& WindowSizeRows();
// The resolution rows: in full screen the given display modes, each size once; else the window
// sizes that fit the screen (width - 10 below its width, height - 30 below its height).
std::vector<std::string> ResolutionRows(bool fullscreen, int screenWidth, int screenHeight,
                                        const std::vector<std::pair<int, int>>& displayModes);
std::string ResolutionText(int width, int height);
// The row showing a stored size: the row of that size, else the last row whose width is not
// above it (row 0 at least); -1 for no rows.
int ResolutionRowFor(const std::vector<std::string>& rows, int width, int height);
// The width and height a row stores ("800 × 600" gives "800" and "600").
bool SplitResolutionRow(const std::string& row, std::string& width, std::string& height);
