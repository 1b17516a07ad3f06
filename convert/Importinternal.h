#pragma once
// Pieces that the text-to-store imports share between their files: the record kind of an include
// and the kinds of its name records, and the preparation of a loaded scenery before an import.
#include <cstdint>

class SymInclude;
class SymScenery;

namespace convert {

namespace importkinds {

// The record kind of an include and the parameter scheme its file record carries.
struct KindScheme {
  uint16_t kind = 0;
  int scheme = 0;
};
// By the include's class and file name, as the statement-order import stores it.
KindScheme KindOfInclude(const SymInclude& inc);
// The kind of a file record (base 0x2000) or variant record (base 0x2100) of objects of kind k.
uint16_t NameKindOf(uint16_t base, uint16_t k);

}  // namespace importkinds

// The east axis runs the other way in the store; the one value with no opposite stays in range.
inline int32_t Negated(int32_t v) { return v == INT32_MIN ? INT32_MAX : -v; }

// Signals bound to the tracks whose events name them, poles to the tracks beside them.
void PrepareSceneryForImport(SymScenery& scenery);

}  // namespace convert
