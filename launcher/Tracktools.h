#pragma once
// The track repairs of the debugger page without the window: buffer stops for free ends, joined
// ends pulled together, roads after a recalculation, cants, 34 m switch templates, and the
// bindings of signal includes to tracks with the scenery's "SEMAFORY.TXT".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Sympoint.h"
#include "scenery/Trackjoin.h"

class SymList;
class SymScenery;

// True when any coordinate of the point is not 0 (a control vector that is one).
inline bool IsNonZero(const SymPoint& p) { return p.x != 0 || p.y != 0 || p.z != 0; }

namespace launcher {

// The items of "Trójkąty do warstwy:": "0x30: " + the store's name of layer 0x30, up to 0x36.
std::vector<std::string> TriangleLayerItems();

// "Tolerancja [mm]" (scenery/Trackjoin), read as the launcher's window and the viewer read it.
using ::kMaxToleranceMm;
using ::ReadToleranceMm;

// ---- buffer stops ("Generuj plik nullstop") ----

// One "include nullstop/..." line for every free end of every track that is not fully connected:
// end 1, end 2, then a switch's branch end. An end whose direction cannot be told (no control
// vector and no chord, or coordinates that are no numbers) gets no line.
std::vector<std::string> NullstopLines(const SymList& tracks);
// "scenery\nullstop\" + the scenery's file name after its first folder with "inc" for the text
// after its last '.'; "" when the name would leave that folder.
std::string NullstopFileName(const std::string& sceneryFileName);
// Writes the lines (CR LF) to that file inside the root, making its folders; false with the
// reason when it cannot (an existing file is then as it was).
bool WriteNullstopFile(const std::string& fileName, const std::vector<std::string>& lines, std::string* error);

// ---- track repairs ----

// "Napraw nulltrack": for every active track that is not a switch, each joined end meets its
// neighbour: at a switch the end takes the switch's point, else both points take their mean.
// Answers how many tracks were marked modified.
int PullJoinedEnds(const SymList& tracks);

// "Napraw drogi po przeliczeniu": roads with free ends are joined horizontally within `tolerance`
// metres (cants checked); then a road named with "$" gives its end heights to the neighbouring
// roads named without one.
struct RoadRepair {
  int64_t links = 0;
  int heights = 0;  // neighbours whose end height changed
};
RoadRepair RepairRoads(const SymList& tracks, double tolerance);

// "Napraw przechyłki": curved normal tracks get the cant sign that suits the side they turn to.
// Answers how many tracks changed.
int FixCants(const SymList& tracks);

// "Napraw szablony34m": switches whose chord lies in [33.5, 34.5] m get the 34 m template's main
// end, branch and radius; the tracks joined at the moved ends follow them. Answers how many
// switches changed.
int FixSwitchTemplates34m(const SymList& tracks);

// ---- signal bindings ----

// "Dowiąż semafory": every track's event1 and event2 bind the include they name to that end.
// Answers how many bindings were made.
int BindSignalsByEvents(SymScenery& scenery);

// The folder of a scenery's own files: "scenery\" + its short name; "" when the name gives none
// that stays a folder of "scenery\".
std::string SceneryFolderOf(const std::string& sceneryFileName);

// The binding file's text: one line "name=track" (CR LF) for every include with more than two
// parameters, in the order of the include index.
std::string SignalBindingText(const SymScenery& scenery);
// Writes "SEMAFORY.TXT" in `folder` (a folder of "scenery\", made when missing) in one replace.
bool SaveSignalBindings(const SymScenery& scenery, const std::string& folder, std::string* error);

// Binds every unbound include with more than two parameters to the track the text names for it
// (the first line of its name, without case). Lines without "=", with an empty name or value, or
// naming no track are passed over. Answers how many includes were bound.
int ApplySignalBindings(SymScenery& scenery, std::string_view text);
// "Wczytaj powiązanie": the folder's "SEMAFORY.TXT" when it exists (then true), else nothing
// (false: the caller binds by events instead).
bool LoadSignalBindings(SymScenery& scenery, const std::string& folder, int* bound = nullptr);

// ---- the ATS 2009 polyline dump ("Linia.dat") ----

// Each 603-word record of "linia.dat" (little-endian words) as lines: its first two words as
// integers, then a hundred lines of three floats ("0.####") and three integers joined by ",";
// the record's last word is passed over. A record cut short ends the dump after its whole lines.
std::string LiniaDumpText(std::string_view bytes);

}  // namespace launcher
