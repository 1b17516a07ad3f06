#include "scenery/Symregistry.h"

#include <functional>
#include <unordered_map>

namespace {

struct Hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// Built on first use, so registrars in any object file may run in any order.
std::unordered_map<std::string, SymStatementEntry, Hash, std::equal_to<>>& Table() {
  static std::unordered_map<std::string, SymStatementEntry, Hash, std::equal_to<>> table;
  return table;
}

SymBodyParser& Parser() {
  static SymBodyParser parser = nullptr;
  return parser;
}

}  // namespace

void RegisterStatement(std::string_view keyword, SymStatementFactory create, bool inComment) {
  SymStatementEntry entry{std::string(keyword), create, inComment};
  Table().insert_or_assign(std::string(keyword), std::move(entry));
}

const SymStatementEntry* FindStatement(std::string_view keyword) {
  auto& table = Table();
  auto it = table.find(keyword);
  return it == table.end() ? nullptr : &it->second;
}

void SetStatementParser(SymBodyParser parser) { Parser() = parser; }

SymBodyParser StatementParser() { return Parser(); }
