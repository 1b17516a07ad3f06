#pragma once
// Older VSF format versions, each with its name, and the check of a header before a file is
// taken in. The steps that bring a store from one version to the next live in UpgradeNN.cpp,
// one function a version, listed in one table in Upgrade.cpp.
#include <cstdint>
#include <string>

#include "store/Vsfheader.h"

namespace store {

class BinManager;

// Each version names what changed when it was introduced. Entries are only added at the end.
enum class VsfVersion : int32_t {
  NameAtOffset4 = 0,       // "PUWG" at header offset 4, the origin at offset 8
  LineGroups = 1,          // line kinds in groups 4 to 7; name kinds by surface
  PathWidths = 2,          // path widths at both ends; cross sections on the grade line
  GradeLineWidthCode = 3,  // grade-line width as a compact code in decimetres
  ProfileBytes = 4,        // profile bytes 80-83 on tracks and roads; links inside the store
  ObjectSides = 5,         // placed objects on the side their offset says
  PoleChains = 6,          // pole chains linked end to end; vehicles out of group 13
  SignalTypes = 7,         // signal types in the kind; plates shared by poles
  OffsetsInUnits = 8,      // curve offsets in store units instead of metres
  BranchCentres = 9,       // turnout branches keep their arc centre distance; curve limits
  EndWidths = 10,          // width at end 2; flag bit 6 on cross sections and grade lines
  SlotCounts = 11,         // slot counts (turnouts two slots)
  SurfaceNames = 12,       // surface name records for cross sections and stitches
  HeaderKind = 13,         // header of kind 0x0001; count and flags bytes in their places
  CrossSectionDepth = 14,  // cross sections 0.78 m deep; grade-line width bytes exchanged
  ProfilesInNames = 15,    // profiles kept in name records
  BaseEndCodes = 16,       // base links with end codes; current layout
  Accepted = 17,           // read unchanged
  SwappedNameLink = 18,    // name link and value word exchanged
};

static_assert(int(VsfVersion::BaseEndCodes) == kVsfVersionCurrent);
static_assert(int(VsfVersion::Accepted) == kVsfVersionAccepted);

// Whether a header can be taken in: any version from 0 on; from version 13 on the header's kind
// must be that of a header. False with a reason otherwise.
bool CheckVsfHeader(const VsfHeader* h, std::string* error);

// The oldest layout: the coordinate-system name at offset 4.
bool IsNameAtOffset4(const VsfHeader* h);

}  // namespace store
