#pragma once
// Joining switches that a converter left split into pieces: a short switch entry whose straight
// and diverging branches are continued by plain tracks becomes one switch entry shaped by a
// built-in turnout template, and the start of a long switch is levelled onto the grade of the
// track before it. No window and no file: the caller writes the report and redraws.
#include <cstdint>
#include <string>

class SymScenery;
class SymTrack;

namespace viewer {

struct SplitSwitchJoin {
  int32_t joined = 0;      // groups made into one switch
  int32_t candidates = 0;  // short switches examined (also those whose pieces do not fit)
  int32_t levelled = 0;    // long switches whose start took the grade before them
  std::string report;      // the lines of "szablony.csv", CR LF each
};

// "Aktualizuj szablony rozjazdów (łączenie)": every switch of the track list in list order.
// Pieces replaced by a join are marked converted (neither drawn nor written); a group that fails
// any length window keeps its geometry (only a near-straight continuation may be straightened).
SplitSwitchJoin JoinSplitSwitches(SymScenery& scenery);

// A switch longer than 24 m whose start meets the start of the track before it: its start (and
// that track's) goes onto the grade line through both far ends. True when something moved.
bool LevelLongSwitch(SymTrack& s);

// The turnout template's distance from the joint before the switch to the blade tip and its
// points 5 and 6 (the diverging branch's inner points), micrometres; false for a code naming no
// template.
struct TemplateGeometry {
  double lead = 0;
  double p5x = 0, p5y = 0, p6x = 0, p6y = 0;
};
bool TemplateGeometryByCode(int32_t code, TemplateGeometry& out);

}  // namespace viewer
