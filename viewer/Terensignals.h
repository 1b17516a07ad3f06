#pragma once
// The signal tools of the viewer without the window: the signal lists of tab "Sygnały", sticking
// a signal to a track, signal events read as event2, the walk to the next home signal and the
// line block between two of them, and the search for tracks that begin too far from their
// signal. TFTeren's tabs "Sygnały" and "Linie" (Fterensignals.cpp) call these.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SymInclude;
class SymList;
class SymScenery;
class SymTrack;

namespace viewer {

// One row of the signal list: "name=track" with the include it stands for (null for a row that
// "Przyklej" added for a name the list did not hold).
struct SignalRow {
  std::string name, track;
  SymInclude* include = nullptr;
  std::string Text() const { return name + "=" + track; }
};

// "Wszystkie": every signal-like include (classes 160..168, 179, 180) by its parameter 1 (its
// file name when that is "none"); "Nie przypisane": the unbound semaphores, block and shunting
// signals, W4, resonators, W5 and WK by parameter 1. Both in case-insensitive order of their text.
std::vector<SignalRow> AllSignalRows(const SymScenery& scenery);
std::vector<SignalRow> UnboundSignalRows(const SymScenery& scenery);

// "Przyklej": binds `signal` to `track` at the end its heading faces (end 1 when the heading
// points along the track from point 1), writes the event that names it into that end's event
// (stop, line or semaphore information) and names a track "none" after a signal at its end 2.
struct StickOutcome {
  bool changed = false;
  int end = 0;          // 1 or 2
  std::string event;    // the text written
  std::string refusal;  // why nothing was done, for the user
};
StickOutcome StickSignal(SymInclude& signal, SymTrack& track);

// "Odczyt sygnalizatorów jako Event2": normal tracks whose semaphore information stands in event1
// only are reversed. Answers how many.
int ReverseSignalEvents(const SymScenery& scenery);

// The walk from `track` towards point 2 (`towardsPoint2`) or point 1 to the first track whose
// event2 names a home signal (not "SBL", not "TOP"): 0 found (track and direction left on it),
// 1 no further track, 2 a track that is neither normal nor named "LK...", 4 a thousand steps
// without one.
int ParseSignalInfo(SymTrack*& track, bool& towardsPoint2);

// "Wstaw blokadę liniową": the line block between the home signals found both ways from
// `selected`, numbered by `countText` (EdBlokadaLin); on failure the message naming the side.
struct LineBlockOutcome {
  bool inserted = false;
  std::string name;     // the block, "KO1-ZA1"
  std::string message;  // why none was inserted
};
LineBlockOutcome InsertLineBlock(SymTrack& selected, std::string_view countText);

// The distance from a track's point 1 to the semaphore, shunting signal, W4 or W5 bound at its
// end 2; 0 without one.
double SignalDistance(const SymTrack& track);
// A signal farther than this from point 1 is reported by "Za długi tor".
inline constexpr double kTooLongSignal = 18.0;

// "Za długi tor": from `position` on, wrapping once, the next track whose signal lies more than
// 18 m from its point 1; `position` is left after it. Null (and no wrap left) when none does.
struct LongTrack {
  SymTrack* track = nullptr;
  double distance = 0;
};
LongTrack FindTooLongTrack(const SymList& tracks, int32_t& position);
// The caption of a found track: "Odległość P1 od sygnału równa 18.1m".
std::string TooLongCaption(double distance);

// "Tor na 15m": point 1 moves along the straight track so that the signal stands 15 m from it,
// and the straight track before it follows. Refused (nothing stored) when the track is no such
// case or has no length to move along.
struct ShortenOutcome {
  bool changed = false;
  std::string refusal;
};
ShortenOutcome ShortenTrackTo15(SymTrack& track);

}  // namespace viewer
