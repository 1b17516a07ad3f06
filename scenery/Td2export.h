#pragma once
// The Train Driver 2 station file "station.sc" from a loaded text scenery, without the window:
// the TD2 numbers of the tracks (a switch takes eight), the switch templates by length, the track,
// switch and signal lines, and the fitting of switches of two lengths to TD2's templates.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SymList;
class SymScenery;
class SymTrack;

// The TD2 numbers of one export, by track: a switch's number n reserves n .. n+7; a start piece
// absorbed into the switch after it holds -(n+6) (-1 while numbering). Tracks the export did not
// number (disabled ones) answer 0. `next` is the first number left free.
class Td2Numbers {
 public:
  int32_t next = 0;
  int32_t Of(const SymTrack* t) const;
  void Set(const SymTrack* t, int32_t n);
  // Room for `n` tracks without growing.
  void Reserve(size_t n);

 private:
  // An open-addressed table by address: a scenery's tracks are many, and a node per track would
  // cost more than the rest of the export.
  std::vector<std::pair<const SymTrack*, int32_t>> slots_;
  size_t used_ = 0;
  size_t Slot(const SymTrack* t) const;
};

// "EdFirstTD2": the integer it holds, 1 when it holds none.
int32_t Td2FirstNumber(std::string_view text);

// Numbers the enabled tracks of the index in its order from `first`.
Td2Numbers NumberTd2Tracks(const SymList& tracks, int32_t first);

// The template of a switch `length` metres long (with an absorbed start piece) and of that
// handedness (SymTrack::SwitchHandedness: below 0 "L"): k = length x 10 rounded; k 88 has none.
struct Td2Template {
  int32_t k = 0;
  std::string text;  // ";Rz 60E1-300-1_9 L,jea29_l-none;"; empty for none
  int subTracks = 5;
};
Td2Template Td2SwitchTemplate(double length, double handedness);

// The signal conversion table: "include file=TD2 objects" lines. Lines without "=", with an empty
// name, or holding control bytes are left out; the first line of a name holds (names compare
// without case).
using Td2Table = std::vector<std::pair<std::string, std::string>>;
Td2Table ReadTd2Table(std::string_view text);
// The objects of an include file the table lacks.
inline constexpr std::string_view kTd2DefaultObjects =
    "dynamic_rs_y,slup-ps-y,5k-b-yny,drab-5k-y,,,,,,,light07,light04,light05,light03,light01";

struct Td2Options {
  int32_t first = 1;           // "EdFirstTD2"
  bool affectTerrain = false;  // "Wpływ na teren"
  bool withSignals = false;    // "Eksportuj sygnalizację"
};
// The whole "station.sc" (CR LF lines). The numbers are left in `numbers` when given. A number
// that cannot be written (NaN, an infinity, 1e30) gives no text: "" and the statement named in
// `error`.
std::string Td2StationText(const SymScenery& scenery, const Td2Options& options, const Td2Table& table,
                           Td2Numbers* numbers = nullptr, std::string* error = nullptr);

// "Popraw szablony rozjazdów pod TD2": switches whose chord (from an absorbed start piece's far
// end when there is one) lies in 27.0..27.3 m or 33.1..33.5 m take the template's chord and branch
// end; the joined tracks follow the moved ends. Answers how many switches changed.
int FitTd2SwitchTemplates(const SymList& tracks);
