// Version 6 to 7: poles of one type share their plate word; signals get their type in the kind;
// turnouts say their side; names of vehicles follow them to group 11.
#include <string>
#include <unordered_map>

#include "platform/Text1250.h"
#include "store/Reshape.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"

namespace store {

namespace {

// The signal type of a signal's name: the two characters after the last '/' or '\'.
uint16_t SignalKindBits(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  std::string two = plat::UpperCase1250(name.substr(slash == std::string::npos ? 0 : slash + 1, 2));
  if (two.empty()) return 0;
  static constexpr std::pair<const char*, uint16_t> kTypes[] = {{"W4.W5", 0x200},    {"W6.RE", 0x400},
                                                                {"W9", 0x800},       {"MS.SS.ZS.SK", 0xA00},
                                                                {"TS.PS.TK", 0xC00}, {"SB", 0xE00}};
  for (auto [list, bits] : kTypes)
    if (std::string_view(list).find(two) != std::string_view::npos) return bits;
  return 0;
}

}  // namespace

void UpgradeFrom6(BinManager& s) {
  std::unordered_map<std::string, uint32_t> plates;
  ForEachSlot(s, [&](VsfRecord* r, int) {
    if (IsPole(r)) {
      std::string type = NameTextOf(LinkedRecord(s, r->word84));
      if (type.empty()) return;
      if (r->word88 >= 128)
        plates.emplace(type, r->word88);
      else if (auto it = plates.find(type); it != plates.end())
        r->word88 = it->second;
    } else if (IsTrackSwitch(r)) {
      VsfRecord* second = UncountedSlotBehind(r);
      if (second && !(second->kind & 1) && TurnoutSideOf(r) < 0) second->kind |= 1;
    } else if (IsNameRecord(r) && (r->LowKind() & 0xF0) == 0xD0) {
      r->kind -= 0x20;
    } else if ((r->kind & 0xF007) == 0x9000) {
      VsfRecord* type = LinkedRecord(s, r->word84);
      if (!type) return;
      if ((type->Layer() & 0x0F) == 0) r->kind |= SignalKindBits(NameTextOf(type));
      r->kind += uint16_t((type->Layer() >> 1) & 7);
    }
  });
}

}  // namespace store
