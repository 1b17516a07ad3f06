#pragma once
// The contact wire between poles: cutting it, the overlap of a tension section (the span over
// four poles and the repair of an anchoring), droppers corrected and glued to their gantries, a
// wired row copied to the other track of a group, and the statistics of wire heights
// ("statsieci.csv"). Plain functions on store::CurrentStore.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "editor/Catenary.h"
#include "store/Binclass.h"
#include "store/Binman.h"

namespace editor {

// "Kasuj drut": the pole's wire to the next pole is cut (the next one's back link only when it
// is a pole). False for no pole.
bool CutWire(store::VsfRecord* pole);

// Adds the next pole of the row behind the given one ("Dodaj nowy" with nothing chosen in the
// list) and answers it, or none when nothing was added.
using PoleAdder = std::function<store::VsfRecord*(store::VsfRecord* after)>;

struct SpanOutcome {
  store::VsfRecord* selectedPoint = nullptr;  // the pole selected at the end (none: cleared)
  int added = 0;
  bool focusAdd = false;  // Enter adds the next pole
};
// "Przęsło naprężania na 4 słupy" from the selected pole A: A becomes an anchor, and four poles
// B..E start a new wire from the pole two behind A. Stops where the poles it needs are missing
// (those added stay). `wire` is "Łącz drutem"; with `placeOnMap` PendingAction becomes 6.
SpanOutcome TensionSpan(store::VsfRecord* a, bool wire, bool placeOnMap, const PoleAdder& add,
                        int32_t& pendingAction);

// "Napraw kotwienie" from the selected pole Q: Q is doubled (when single) and the overlap behind
// it is rebuilt with one or two new poles. Stops when the doubling was refused or the poles it
// needs are missing. The pole to show.
store::VsfRecord* RepairAnchoring(store::BinManager& s, store::VsfRecord* q, bool wire, const PoleAdder& add,
                                  const std::function<void()>& doublingRefused);

struct DropperCounts {
  int brackets = 0;  // facings turned
  int gantries = 0;  // base sides changed
};
// "Skoryguj parametry zwisów": every pole on a track with a gradeline faces the side its arm
// points to, and its base side follows.
DropperCounts CorrectDroppers(store::BinManager& s);
// "Przyklej zwisy do bramek": the correction, then every dropper and cross wire glued to its
// gantry (gantries listed once). The number of droppers tried; `last` the last one.
int GlueDroppers(store::BinManager& s, const GlueHooks& hooks, DropperCounts* corrected = nullptr,
                 store::VsfRecord** last = nullptr);

// "Kopiuj sieć z toru w grupie": the wired row from pole `start` copied to track `track`, facing
// and offset mirrored, for as long as the poles' tracks carry group mark bit 2. With `swapArms`
// (option "Słupy: zmieniaj wysięgniki D/K przy kopiowaniu") arms and cross brackets change side.
// The number of copies.
int CopyNetwork(store::BinManager& s, store::VsfRecord* start, store::VsfRecord* track, bool swapArms);

// Wire heights in classes of 0.1 m from 4.0 m (class 0 holds everything lower, class 30 the
// rest).
using HeightClasses = std::array<int, 31>;
HeightClasses WireHeightClasses(store::BinManager& s);
// The text of "statsieci.csv" (Windows-1250, "\r\n" lines).
std::string WireStatisticsText(const HeightClasses& classes);
// Writes the file through a temporary one; false with the reason.
bool WriteWireStatistics(const std::filesystem::path& file, const HeightClasses& classes,
                         std::string* error = nullptr);

}  // namespace editor
