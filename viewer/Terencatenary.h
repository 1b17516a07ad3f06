#pragma once
// The checks and batch repairs of the viewer's menu "Sieć" without a window: cantilevers that
// point the wrong way, spans whose neighbours run the other way or carry another number of wires,
// the order of a tension section, spans without a pole, the carrier wire's height by pole type
// from the pole table "o-vk45\ince1.dbf", and section insulators straightened between their
// neighbours. TFTeren's menu "Sieć" (Fterencatenary.cpp) turns its items into these calls.
#include <cstdint>
#include <string>

#include "scenery/Sympoint.h"

class SymInclude;
class SymScenery;
class SymTraction;

namespace viewer {

// ---- cantilevers ----

struct CantileverCheck {
  int count = 0;                 // wrong cantilevers counted (finding: 0 or 1)
  SymTraction* span = nullptr;   // the span at whose point 1 the first wrong one stands (finding)
  SymInclude* pole = nullptr;
  SymPoint bisector, arm;        // b and p of the finding, unit horizontal vectors (y 0)
};
// Whether the cantilever of the pole at point 1 of `span` (as linked) points away from the bend;
// false also when the span has no neighbour or pole there, the line runs straight through (b = 0)
// or the pole is no "-3k"/"-3d" cantilever. `b` and `p` get the bisector and the arm's direction.
bool WrongCantilever(SymTraction& span, SymPoint* b = nullptr, SymPoint* p = nullptr);
// Counts the wrong cantilevers (find false), or finds the first: its type letter swapped
// ("3k" <-> "3D"/"3K") in the pole's first parameter, the search stopped there.
CantileverCheck CheckCantilevers(SymScenery& scenery, bool find);

// ---- sections ----

struct SectionFinding {
  SymTraction* span = nullptr;
  int type = 0;  // 1..4 for the unordered section, 1..2 (the end without a pole) for the other
};
// The next span from `index` on (wrapping it to 0 when past the list) whose neighbour touches it
// end to end the wrong way (types 1, 2) or carries another wire count (types 3, 4); `index` goes
// past the finding and stays as it was without one.
SectionFinding FindUnorderedSection(SymScenery& scenery, int32_t& index);
// The next span from `index` on without a pole at one of its ends; `index` as above.
SectionFinding FindUnfastenedSpan(SymScenery& scenery, int32_t& index);
// Reverses the neighbours of the span so that the chain runs its way, at most 31 steps a side;
// the spans reversed.
int OrderSection(SymTraction& span);
inline constexpr int kOrderSteps = 30;

// ---- carrier heights from the pole table ----

// The pole table; the object catalogue keeps its rows in the same table (its fields, its index on
// PLIK and PARAM), so a missing one is made as the catalogue makes it.
inline constexpr const char* kPoleTable = "o-vk45\\ince1.dbf";
struct CarrierCorrection {
  bool created = false;  // the table was missing: made empty, nothing else done
  int corrected = 0;     // span ends whose carrier height changed
  int added = 0;         // rows added for pole files the table did not know
  std::string error;     // the table could not be used: no span changed
};
// Sets the carrier wire above each end with a pole whose file the table approves (OK) to V1 - V0
// above the contact wire when it differs by more than 0.002 m; a pole file the table lacks gets a
// row (OK false, V1 the present height).
CarrierCorrection CorrectCarrierHeights(SymScenery& scenery, const std::string& table = kPoleTable);

// ---- section insulators ----

inline constexpr double kInsulatorSpan = 1.8;   // longest "*" span taken for an insulator
inline constexpr double kInsulatorReach = 0.5;  // an "izosek" pole closer than this to its middle
// Straightens every "*" span of an insulator between the far ends of its neighbours; the ends
// changed. `last` gets the insulator pole of the last short span examined (or null).
int RecomputeInsulators(SymScenery& scenery, SymInclude** last = nullptr);

}  // namespace viewer
