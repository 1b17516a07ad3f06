#include "store/Upgrade.h"

#include <cstring>

#include "platform/Cp1250Literal.h"
#include "store/Texts.h"
#include "store/UpgradeSteps.h"

namespace store {

namespace {

struct UpgradeStep {
  VsfVersion from;
  void (*run)(BinManager&);
};

// The chain: each step runs on a store of its version, after the version was set to the next.
constexpr UpgradeStep kUpgradeSteps[] = {
    {VsfVersion::LineGroups, UpgradeFrom1},         {VsfVersion::PathWidths, UpgradeFrom2},
    {VsfVersion::GradeLineWidthCode, UpgradeFrom3}, {VsfVersion::ProfileBytes, UpgradeFrom4},
    {VsfVersion::ObjectSides, UpgradeFrom5},        {VsfVersion::PoleChains, UpgradeFrom6},
    {VsfVersion::SignalTypes, UpgradeFrom7},        {VsfVersion::OffsetsInUnits, UpgradeFrom8},
    {VsfVersion::BranchCentres, UpgradeFrom9},      {VsfVersion::EndWidths, UpgradeFrom10},
    {VsfVersion::SlotCounts, UpgradeFrom11},        {VsfVersion::SurfaceNames, UpgradeFrom12},
    {VsfVersion::HeaderKind, UpgradeFrom13},        {VsfVersion::CrossSectionDepth, UpgradeFrom14},
    {VsfVersion::ProfilesInNames, UpgradeFrom15},
};

bool Fail(std::string* error, std::string_view why) {
  if (error) *error = std::string(why);
  return false;
}

}  // namespace

bool IsNameAtOffset4(const VsfHeader* h) {
  return std::memcmp(reinterpret_cast<const char*>(h) + 4, "PUWG", 4) == 0;
}

bool CheckVsfHeader(const VsfHeader* h, std::string* error) {
  if (IsNameAtOffset4(h)) return true;
  int version = h->version;
  if (version < 0) return Fail(error, "To nie jest plik VSF (błędna wersja w nagłówku)"_cp);
  // Headers before version 13 have no kind of their own. Later ones are of kind 0x0001; a store
  // that was only ever allocated into may still carry kind 0 there. Anything else is no header.
  if (version >= int(VsfVersion::HeaderKind) && h->kind != kKindBoundary && h->kind != kKindFree)
    return Fail(error, "To nie jest plik VSF (błędny nagłówek)"_cp);
  return true;
}

bool UpgradeVsf(BinManager& s, std::string* error, std::vector<int>* repaired) {
  VsfHeader* h = s.Header();
  if (!h) return true;
  if (!CheckVsfHeader(h, error)) return false;
  CurrentStoreScope keep;
  CurrentStore = &s;
  if (IsNameAtOffset4(h) || h->version == int(VsfVersion::NameAtOffset4)) UpgradeFrom0(s);
  for (const UpgradeStep& step : kUpgradeSteps) {
    if (h->version != int(step.from)) continue;
    h->version = int(step.from) + 1;
    step.run(s);
  }
  if (h->version >= int(VsfVersion::SwappedNameLink)) UpgradeFromSwapped(s);
  if (h->version == int(VsfVersion::BaseEndCodes)) RepairVersion16(s, repaired);
  JoinAppendedStores(s);
  return true;
}

VsfRecord* LinkedRecord(const BinManager& s, uint32_t link) {
  if (link < kSlotBytes || link / kSlotBytes >= uint32_t(s.SlotCount())) return nullptr;
  VsfRecord* r = s.RecordAt(link);
  return r && r->kind != kKindFree ? r : nullptr;
}

std::string NameTextOf(const VsfRecord* r) {
  if (!r || (!IsNameRecord(r) && r->Layer() != 0x01)) return {};
  return ReadNameText(r);
}

}  // namespace store
