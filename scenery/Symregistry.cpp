#include "scenery/Symregistry.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// The parser asks for every word of a scenery, and almost none is a keyword: a word is turned
// away by its length and first byte before any comparison, without hashing it.
struct Table {
  std::vector<std::unique_ptr<SymStatementEntry>> entries;  // stable addresses for callers
  std::array<std::vector<const SymStatementEntry*>, 256> byFirstByte;
  uint64_t lengths = 0;  // bit n: a keyword of n bytes exists (n < 64)
  bool longKeywords = false;
  std::atomic<uint32_t> version{1};
};

// Built on first use, so registrars in any object file may run in any order.
Table& TheTable() {
  static Table table;
  return table;
}

SymBodyParser& Parser() {
  static SymBodyParser parser = nullptr;
  return parser;
}

}  // namespace

void RegisterStatement(std::string_view keyword, SymStatementFactory create, bool inComment) {
  if (keyword.empty()) return;
  Table& t = TheTable();
  auto& bucket = t.byFirstByte[static_cast<unsigned char>(keyword[0])];
  for (const SymStatementEntry* e : bucket) {
    if (e->keyword == keyword) {
      auto* entry = const_cast<SymStatementEntry*>(e);
      entry->create = create;
      entry->inComment = inComment;
      t.version.fetch_add(1, std::memory_order_release);
      return;
    }
  }
  t.entries.push_back(
      std::make_unique<SymStatementEntry>(SymStatementEntry{std::string(keyword), create, inComment}));
  bucket.push_back(t.entries.back().get());
  if (keyword.size() < 64)
    t.lengths |= uint64_t{1} << keyword.size();
  else
    t.longKeywords = true;
  t.version.fetch_add(1, std::memory_order_release);
}

uint32_t StatementTableVersion() { return TheTable().version.load(std::memory_order_acquire); }

const SymStatementEntry* FindStatement(std::string_view keyword) {
  if (keyword.empty()) return nullptr;
  const Table& t = TheTable();
  if (keyword.size() < 64 ? !(t.lengths >> keyword.size() & 1) : !t.longKeywords) return nullptr;
  for (const SymStatementEntry* e : t.byFirstByte[static_cast<unsigned char>(keyword[0])])
    if (e->keyword == keyword) return e;
  return nullptr;
}

void SetStatementParser(SymBodyParser parser) { Parser() = parser; }

SymBodyParser StatementParser() { return Parser(); }
