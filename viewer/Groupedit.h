#pragma once
// The viewer's groups built from a property of every track, the moved set taken from the group,
// and the batch edits over the grouped tracks ("Ustaw prędkość dla grupy", "Usuń stukot",
// "Podnieś podsypkę", "Ustaw grupie") or over every track ("Podziel dłuższe tory", "Spłaszcz tory",
// the 2-5-13 ballast profile), without a window.
//
// A track is a member of the group for the edits when its mark (SymTrack::GroupMark) is exactly
// 2, and for the moved-set tools when the mark's bit of value 2 is set. The edits use the group
// up: every member they visit loses its mark. Marks and the moved set live in memory only; the
// edits change the tracks through their own setters and mark what they changed, so that the next
// save writes it. Tracks that are removed (converted) are neither marked nor edited.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class SymScenery;
class SymTrack;

namespace viewer {

// The group marks that the tools write.
inline constexpr int32_t kGroupMember = 2;

// ---- a group from a property (the menu "Grupa" and the tab "Grupy") ----
enum class GroupProperty {
  Reducible,   // "Zaznacz tory redukowalne": IsReducibleStraight
  TooLong,     // "Dodaj do grupy tory > 500m": chord squared above 240000 (489.9 m)
  TooShort,    // "<2m": chord squared below 4
  NoChainage,  // "Kilometraż": chainage from 0 to 500
};
bool HasProperty(const SymTrack& track, GroupProperty property);
// Every track's mark becomes 2 where the property holds, else 0. The number of members.
int32_t GroupFromProperty(SymScenery& scenery, GroupProperty property);
// The caption that reports it: "Znaleziono odcinków zbyt długich: 12".
std::string GroupCaption(GroupProperty property, int32_t count);

// ---- the moved set ("Przesuwane": "Dołącz" and "Wyłącz") ----
// The tracks whose mark has the bit of value 2 join (add) or leave the moved set. The number of
// tracks visited.
int32_t MovedSetFromGroup(SymScenery& scenery, bool add);

// ---- edits of the group ----
enum class GroupEdit {
  Velocity,       // "Ustaw prędkość dla grupy": every member, switches too
  NoClatter,      // "Usuń stukot z zaznaczonych torów": sound distance -1, not on switches
  BallastHeight,  // "Podnieś podsypkę na 0.6m": ballast height 0.6, not on switches
  Isolation,      // "Ustaw grupie": the isolated-section name, every member
};
struct GroupEditValue {
  double number = 0;  // the velocity
  std::string text;   // the section's name (Windows-1250)
};
struct GroupEditOutcome {
  int32_t members = 0;  // tracks whose mark was 2 (all lose it)
  int32_t changed = 0;  // members whose field changed (marked modified)
};
GroupEditOutcome EditGroupTracks(SymScenery& scenery, GroupEdit edit, const GroupEditValue& value);
// The result line of an edit of the group (Windows-1250): what changed in how many of the members,
// or, with no member, that the group is empty and nothing changed.
std::string GroupEditResult(std::string_view what, const GroupEditOutcome& outcome);

// The checks of the edits' fields: empty when the text may be used, else the message that refuses
// it (Windows-1250). The velocity is a number of -1..1000 km/h (-1: no limit), read as every
// number field is (platform/Numberfield.h: "", "abc", "6O" refused); a section's name may be
// empty (the name goes) but must stand as one word of the track's statement (IsSceneryWord); the
// edit itself never writes one that does not.
std::string CheckVelocityText(std::string_view text, double& velocity);
std::string CheckIsolationName(std::string_view name);

// ---- edits of every track ----
// The limit of "Podziel dłuższe tory" from "Mks. długość odcinka [m]": the whole number typed
// (1..1000000), 50 when it is below 50; nothing, with `refusal` set, for any other text.
std::optional<int32_t> DivideLimit(std::string_view text, std::string* refusal = nullptr);
struct DivideOutcome {
  int32_t splits = 0;      // halvings made
  int32_t passedOver = 0;  // tracks over the limit left as they are
};
// Halves every track while it is longer than the limit, in passes over the track list (which
// grows while it is walked) until a pass splits nothing. A track that cannot be halved (a switch)
// or that a halving did not shorten is tried once and passed over, as is a track whose length is
// no number or would take more than 65536 pieces.
DivideOutcome DivideLongTracks(SymScenery& scenery, int32_t limit);
// "Spłaszcz tory (Y=0.2m)": every end at height 0.2 and every control vector level, the second
// branch too on switches and crossings, so that no joint opens. The number of tracks.
int32_t FlattenTracks(SymScenery& scenery);
// "Zrób profil 2-5-13 w torach": plain tracks of texture length 4 and ballast width 0.5 whose
// neighbours are missing or plain tracks with a ballast take the slope 1.3, then the slopes are
// carried along the joints (at most 1000 rounds). The number of changes.
int32_t BallastProfile2513(SymScenery& scenery);

}  // namespace viewer
