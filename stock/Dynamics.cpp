#include "stock/Dynamics.h"

#include "platform/Text1250.h"

std::string DynamicInfo::MatchVehicle(const SymDynamic* vehicle, const SymDynamic* previous) {
  // The catalogue of skins by folder and type comes with the library scan; with none, no skin is
  // offered and nothing is recorded as used.
  return "";
}

std::string NormalizedModelName(std::string_view setModelName, std::string_view name) {
  std::string s = name.empty() ? plat::UpperCase1250(setModelName) : std::string(name);
  auto ends = [&](std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends("_DUMB")) {
    s.resize(s.size() - 5);
  } else if (ends("DUMB") || ends("WRAK")) {
    s.resize(s.size() - 4);
  }
  return s;
}
