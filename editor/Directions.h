#pragma once
// The current direction line: choosing it, measuring how far a marked run lies from it, moving
// the run to a new distance and binding a line to an auxiliary curve. Plain functions on
// CurrentStore over the window's direction state.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "editor/Arcs.h"
#include "editor/Numberfield.h"
#include "store/Binclass.h"

namespace editor {

struct DirectionState {
  store::VsfRecord* line = nullptr;        // DirectionLine
  uint32_t end = 0;                        // DirectionLineEnd: ID with the end code in the low bits
  store::VsfRecord* pathRecord = nullptr;  // DirectionPathRecord: the first record of the run measured
  uint8_t pathFlag = 1;                    // DirectionPathFlag: the walking direction of that run
};

// What choosing a direction line asks of the window.
struct DirectionChoice {
  bool done = false;     // the choice went through (group marks are to be cleared)
  bool addLine = false;  // Yes: add a separate direction line (through "Dodaj nowy obiekt")
  bool clearSelection = false;
  store::VsfRecord* select = nullptr;  // the record to show as the selection afterwards
  int32_t mapSource = 0;               // a tile-set code to switch to (0 none)
  // The choice would have torn a closed joint: undone, the state as it was; why (Windows-1250).
  std::optional<std::string> refusal;
};

// The answer to "Czy zamiast samo-kierunkowego dodać osobną linię kierunkową?".
enum class SelfDirectionAnswer { Yes, No, Cancel };

DirectionChoice ChooseDirectionLine(DirectionState& d, store::VsfRecord* sel, int32_t orthoCode,
                                    const std::function<SelfDirectionAnswer()>& ask);

// The length-weighted mean distance of the marked run (mark 2) from the direction line, in
// metres; an empty text when nothing was measured. The texts passed run by run go to `caption`.
std::string MeasureDistance(DirectionState& d, store::VsfRecord* sel,
                            const std::function<void(const std::string&)>& caption = {});
// Moves the measured run to `metres` from the direction line; false (nothing changed) without a
// direction line or a measured run, or when the move would tear a closed joint (then undone, and
// `refusal` names the joint).
bool SetRunDistance(DirectionState& d, double metres, const std::function<void(store::VsfRecord*)>& switchFix,
                    std::string* refusal = nullptr);
// The field of "Ustaw nową": a group of tracks lies within 10 km of its direction line, and the
// distance is stored in a 32-bit offset of 1/8192 m.
const NumberField& RunDistanceField();
// Whether "Ustaw nową" may be pressed for the text (the 500 m limit of option bit 3).
bool DistanceAllowed(const std::string& text, bool limitOption);

// The auxiliary-curve binding of a line: -2 when the line is not bound to an auxiliary curve,
// else bits 1..2 of its base link.
int AuxiliaryBinding(const store::VsfRecord* sel);
// Writes a binding mode (0..3) or clears the base link (-1); false when not bound to one.
bool SetAuxiliaryBinding(store::VsfRecord* sel, int mode);

}  // namespace editor
