#pragma once
// The isolated sections of the loaded text scenery as the viewer's tab "Izolow." and its menu item
// "Zrób odcinki izolowane przy rozjazdach" work on them, without a window: the sections that lie
// in view, a section coloured on the map, and the switch isolations made at every switch with the
// isolation list "izolacje.txt" (SymTopologia) told which group isolation each one replaced.
//
// Everything here changes tracks in memory through their own setters and marks what it changed;
// the group marks it leaves for the map's colours are never written to a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SymScenery;
class SymTopologia;
class SymTrack;

namespace viewer {

class TerenView;

// "Wyszukaj": the isolation names of the live tracks whose map box the last redraw showed, in
// the order of the track index, each once (letter case ignored).
std::vector<std::string> IsolationsInView(const SymScenery& scenery, const TerenView& view);

// A tick on a section: every track of the index (live or not, in view or not) whose isolation is
// exactly `name` gets the group mark 1 when `checked`, else 0. The number of tracks marked.
int32_t MarkIsolation(const SymScenery& scenery, std::string_view name, bool checked);

// The switch isolation of a switch name: the station code and "_" (a capital letter first, the
// "_" third or fourth), "Iz" and the switch's number, written without leading zeros and below
// 2^31; a last letter a..d (the halves of a double switch) is left out. KO_12 and KO_12a give
// KO_Iz12. Empty for a name that does not follow the rule (KO_07, ko_7, KOXYZ_7, KO_A7, KO_).
std::string SwitchIsolationName(std::string_view switchName);

// The result shown in the caption.
struct IsolationCounts {
  int32_t added = 0, unchanged = 0, conflicts = 0;
  bool groupReplaced = false;  // a switch's group isolation gave way to its own
};

// "Zrób odcinki izolowane przy rozjazdach" over the tracks in index order, with the isolation
// list of `list` (read before, written after by the caller). Group marks: 1 added, 2 already
// right, 3 conflict; every other normal track and switch 0. A neighbour whose touching end
// carries a stop signal (kinds 0xA0, 0xA2, 0xA3, 0xA5, 0xB4) bounds the section and is left
// alone. When a group isolation gave way, the group's remaining tracks take the switch
// isolations from their neighbours (SpreadSwitchIsolations).
IsolationCounts MakeSwitchIsolations(const std::vector<SymTrack*>& tracks, SymTopologia& list);

// The spread over the group's remaining normal tracks: a track whose isolation holds "_Ig" (and
// no "_Iz") takes the isolation of its neighbour at point 1, else at point 2, when that neighbour
// is a normal track whose isolation holds "_Iz"; repeated until nothing changes. Each track takes
// what repeated passes in index order would give it (the passes' order decides which neighbour
// wins), found by one walk instead of a pass per track of a chain. The number of tracks changed.
int32_t SpreadSwitchIsolations(const std::vector<SymTrack*>& tracks);

// "Dodane: 3, bez zmian: 1, konflikty: 0".
std::string IsolationCaption(const IsolationCounts& counts);

}  // namespace viewer
