#pragma once
// Creation of statements by keyword. Each statement class registers its keyword where it is
// defined (a SymStatementRegistrar at namespace scope); the parser asks FindStatement for the
// keyword it read. The scenery library is linked whole, so every registrar in it runs.
#include <cstdint>
#include <string>
#include <string_view>

#include "scenery/Symclass.h"

// Creates the statement for its keyword, owned by `owner`. Heading readers (nodes, events) read
// from `buffer` at `pos`; simple statements ignore them. May return null (nothing made: the words
// that follow are then skipped) or an error item.
using SymStatementFactory = SymItem* (*)(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment);

struct SymStatementEntry {
  std::string keyword;
  SymStatementFactory create = nullptr;
  bool inComment = false;  // recognised inside a "//" comment too ("include", "incfile")
};

// Registers (or replaces) the factory of a keyword; keywords match exactly (case-sensitive).
void RegisterStatement(std::string_view keyword, SymStatementFactory create, bool inComment = false);
// The entry of a keyword, or null.
const SymStatementEntry* FindStatement(std::string_view keyword);
// Changes whenever a keyword is registered or replaced: what a reader learnt of the table (words
// that are no keywords) holds while this stays the same.
uint32_t StatementTableVersion();

struct SymStatementRegistrar {
  SymStatementRegistrar(std::string_view keyword, SymStatementFactory create, bool inComment = false) {
    RegisterStatement(keyword, create, inComment);
  }
};

// The factory of a class whose constructor takes only the owner.
template <class T>
SymItem* CreateStatement(SymPack& owner, SymBuffer&, SymPos&, bool) {
  return new T(&owner);
}

// The statement parser behind SymPack::Parse (the parser installs it). Without one, packs read
// nothing.
using SymBodyParser = bool (*)(SymPack& pack, SymBuffer& buffer, SymPos& pos, bool inComment);
void SetStatementParser(SymBodyParser parser);
SymBodyParser StatementParser();
