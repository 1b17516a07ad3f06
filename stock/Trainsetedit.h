#pragma once
// The rules of the launcher's train-set editor that need no window: what the vehicle panel shows
// of a coupling and a brake setting, the name a vehicle takes with its occupancy, the rule that
// keeps one head driver in a set, loads and the totals of the information grid.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class SymTrainSet;
class SymNodeDynamic;
class SymChkFile;

namespace setedit {

// Occupancy words of a vehicle (1-based, as the vehicle line stores them).
enum Occupancy : uint8_t {
  Nobody = 1,
  HeadDriver = 2,
  RearDriver = 3,
  Passenger = 4,
  Conductor = 5,
  Connected = 6
};

// The bits the coupling panel ticks for a coupling number: a negative number n shows 128 - n.
int CouplingBitsShown(int number);
// The coupling number of the ticked bits (bit i ticked adds 2 to the power i).
int CouplingFromTicks(const std::vector<bool>& ticks);

// The coupling text after a brake choice: item 1 or later gives "B" and the item caption's first
// character; item 0 empties a text that begins with "B" and keeps any other; no choice (-1)
// keeps the text.
std::string BrakeTextAfterChoice(int item, const std::string& itemCaption, const std::string& text);
// The brake item a coupling text chooses: for a text beginning with "B", the item whose caption
// begins with the text's second character (the first item when none does); otherwise item 0.
int BrakeItemOf(const std::string& text, const std::vector<std::string>& itemCaptions);

// The vehicle's name once its occupancy changes: drivers lose a trailing "-", passengers,
// conductors and connected vehicles gain one, "nobody" keeps the name.
std::string NameForOccupancy(std::string name, int occupancy);

// A vehicle counts in its set when it is enabled, carries no error code and is not converted.
bool CountsInSet(const SymNodeDynamic& vehicle);
// Keeps one head driver: the first counted head driver keeps its place; every later one becomes
// "nobody" and the counted vehicle before it gains the coupling bits 1, 2 and 4. Without any head
// driver, the first counted "nobody" whose initial occupancy was not "nobody" gets it back.
void ApplyDriverRule(SymTrainSet& set);
// The vehicle that stands before `vehicle` in its set, enabled or not; null when none.
SymNodeDynamic* PreviousVehicle(const SymTrainSet& set, const SymNodeDynamic* vehicle);

// The Polish caption the vehicle panel shows for an occupancy (1 to 6); the vehicle line keeps
// its word ("nobody", "headdriver", ...). Empty outside 1 to 6.
std::string OccupancyCaption(int occupancy);
// The Polish caption shown for a load word of the vehicle files ("Passengers" shows as
// "pasażerowie", compared in lower case); a word without one is shown as it stands.
std::string LoadTypeCaption(const std::string& word);
// The load word a shown or typed text stands for: the word of a known caption, else the text.
std::string LoadTypeWord(const std::string& shown);

// The load count of an edit's text: a whole number within 16 bits, else 0.
int16_t LoadCountOf(const std::string& text);
// Kilograms per load unit: 1000, or for "pieces" by the load type (compared in lower case).
double LoadUnitMass(const std::string& loadQ, const std::string& loadType);

struct TrainSetTotals {
  int count = 0;
  double length = 0;   // m
  double mass = 0;     // kg
  double vmax = 1000;  // the lowest maximum speed; 1000 when none is below
};
// The totals of the enabled vehicles of a set; `physics` gives a vehicle's loaded physics file
// (null when it has none), which adds its length, mass with the load and maximum speed.
TrainSetTotals TotalsOf(const SymTrainSet& set,
                        const std::function<const SymChkFile*(SymNodeDynamic&)>& physics);
// The values of column 1 of the information grid: one text per line of the grid's "n=caption"
// list (2 track, 3 velocity, 4 count, 5 length, 6 mass in t, 7 lowest Vmax below 1000; others
// stay empty).
std::vector<std::string> InfoGridValues(const std::vector<std::string>& infoLines, const SymTrainSet& set,
                                        const TrainSetTotals& totals);

}  // namespace setedit
