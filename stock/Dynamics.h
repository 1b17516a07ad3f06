#pragma once
// The vehicle library of "dynamic\" as far as the text model uses it: the replacement list of
// missing vehicles, the record of vehicles already used by a scenery, and vehicle matching.
// Scanning "dynamic\" and choosing skins belong to the library proper; until it fills the
// catalogue, matching offers nothing.
#include <string>
#include <string_view>

#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"

class DynamicInfo : public SymVehicleLibrary {
 public:
  // "FOLDER\MODEL=folder\model" entries (the missing vehicle upper-cased).
  SymList replacements;
  // Vehicles already matched for the scenery ("folder\skin" texts).
  SymList used;

  const SymList& ReplacementList() const override { return replacements; }
  void ClearUsage() override { used.Clear(); }
  std::string MatchVehicle(const SymDynamic* vehicle, const SymDynamic* previous) override;
  // The vehicle that replaces a missing one ("" when none), looked up without case.
  std::string ReplacementFor(std::string_view folderAndModel) const {
    return replacements.ValueOf(folderAndModel);
  }
};

// The name, or the set's model name upper-cased when the name is empty; either without a trailing
// "_DUMB", "DUMB" or "WRAK".
std::string NormalizedModelName(std::string_view setModelName, std::string_view name);
