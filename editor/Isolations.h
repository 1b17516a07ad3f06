#pragma once
// The isolated sections (track circuits) of the editor's store: the colour an isolation name is
// shown in, the switch isolation a turnout's name gives, switch isolations made for every turnout
// and carried to its neighbours, isolation names fetched from the loaded text scenery, damaged
// links and names repaired, and each section's centre. All on store::CurrentStore. Each
// operation completes or leaves the store as it was: a failure on the way (no memory for a new
// record) puts back every record changed and frees every record made, and says so in `failed`.
#include <cstdint>
#include <string>
#include <string_view>

class SymScenery;

namespace editor {

// The colour (0x00BBGGRR) of an isolation name: switch ("_Iz"), station-track ("_It") and group
// ("_Ig") isolations by their number or letter, names with "@" grey by their ".1"/".2" ending.
// False, `colour` untouched, for a name that sets no colour.
bool IsolationColour(std::string_view name, uint32_t& colour);

// The switch isolation of a turnout's name ("KO_12a" and "KO_12/3" give "KO_Iz12"); empty for a
// name whose "_" is not its third or fourth character or whose number is not plainly written.
std::string SwitchIsolationName(std::string_view turnoutName);

struct IsolationCounts {
  int added = 0, unchanged = 0, conflicts = 0;
  bool failed = false;
};
// "Zrób odcinki izolowane przy rozjazdach": colours the isolation names, gives every turnout its
// switch isolation and carries it to the neighbours; marks 1 added, 2 already right, 3 conflict.
IsolationCounts MakeSwitchIsolations();
std::string MakeCaption(const IsolationCounts& counts);

struct FetchCounts {
  int checked = 0, agree = 0, disagree = 0, added = 0;
  bool failed = false;
};
// "Pobierz izolację z SCN": the scenery's isolation names for store tracks of the same name that
// have none; an existing link is never replaced, only marked when it disagrees.
FetchCounts FetchIsolations(SymScenery& scenery);
std::string FetchCaption(const FetchCounts& counts);

struct IsolationRepairCounts {
  int repaired = 0, names = 0;
  bool failed = false;
};
// "Napraw wadliwe izolacje": links to records that are no isolation, or to no record at all (a
// freed slot or one past the end, which a later record would adopt), are cleared; names written
// "_lz"/"_lt"/"_lg" become "_Iz"/"_It"/"_Ig", and a lower-case first letter of a marked name is
// raised.
IsolationRepairCounts RepairIsolations();
std::string RepairCaption(const IsolationRepairCounts& counts);

// "Policz współrzędne izolacji": each isolation record's track count (+8) and mean position
// (+20, +24, millimetres east and north), in one pass over the tracks. False when it failed.
bool IsolationCentres();

}  // namespace editor
