#pragma once
// Small pieces shared by the imports of text sceneries into the editor's store: the header slot
// of an imported store, resolving an event name to the record it addresses, and an item's
// comments.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class SymItem;

namespace convert {

// Lower-case names of an import's signals and signs (and power-source keys) to record IDs; the
// first entry of a name is kept.
using NameIds = std::unordered_map<std::string, uint32_t>;

// Fills slot 0 of CurrentStore for a store made from CurrentScenery: kind 1, the version, zoom 17,
// the scenery's coordinate system and origin in whole kilometres when its "//$g" reference names an
// 8-character system, else "VK45-424" and origin 0. Nothing without slot 0.
void WriteStoreHeader(int version);

// The record ID (plus the end code that the stripped pattern gives) of an event name, 0 when the
// name carries no known pattern (`strip`) or is not listed.
uint32_t LookupEventTarget(const NameIds& list, std::string_view name, bool strip);

// The comment lines that stood before the item's statement, joined by CR LF.
std::string ItemCommentText(const SymItem& item);
// The comment on the item's own line after its statement, from its "//" (the export writes it
// back after the statement as it stands).
std::string ItemLineComment(const SymItem& item);

}  // namespace convert
