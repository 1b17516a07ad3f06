#pragma once
// The 18 built-in turnout templates: two-slot layer-0x77 records outside any store, built once at
// start from integer tables in micrometres, with a descriptor of each template's characteristic
// values, and the lookup of a template by turnout type code.
#include <array>
#include <cstdint>

#include "store/Binclass.h"

namespace store {

// Characteristic values of a template, in the order the switch tools read them.
struct TurnoutTemplate {
  double radius;          // the radius in metres when the main track is curved (negative), else 0
  double absRadius;       // |radius| in metres
  int32_t radiusMetres;   // |radius| in whole metres
  int32_t mainLengthMm;   // main track length
  int32_t centreX;        // the centre's x from the main track's start, micrometres
  int32_t extraX;         // P[9]
  int32_t centreXStored;  // the centre's x as the record keeps it (word 96)
  int32_t typeCode;       // the type code in millimetres (negative)
  int32_t speed;          // km/h
  struct {
    int32_t x, y;
  } points[8];              // main track e1, c1, c2, e2, branch e1, c1, c2, e2 (x from the start)
  double branchAngle;       // radians
  const char* designation;  // the template list's name (Windows-1250), or none
};

inline constexpr int kTurnoutTemplateCount = 18;

// Descriptors of the built-in templates, in the order of their numbers 1..18.
const std::array<TurnoutTemplate, kTurnoutTemplateCount>& BuiltInTurnoutTemplates();
// Record (first of its two slots) of built-in template `number` (1..18); none outside.
const VsfRecord* TurnoutTemplateRecord(int number);
// The template record for a turnout type code; none for codes naming no template and for
// codes of 0 and above.
const VsfRecord* TurnoutTemplateByCode(int32_t code);

// An entry of the turnout-template dialog's list.
struct TurnoutTemplateChoice {
  const char* designation;  // Windows-1250
  int32_t code;
};
const std::array<TurnoutTemplateChoice, 16>& TurnoutTemplateChoices();

}  // namespace store
