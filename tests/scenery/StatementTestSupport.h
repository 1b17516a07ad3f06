#pragma once
// Reading single statements from in-memory text without the statement parser: the keyword goes
// through the keyword registry, the statement reads itself, and its span ends where the next
// token begins (as the parser sets it).
#include <memory>
#include <string>
#include <string_view>

#include "scenery/Symbuffer.h"
#include "scenery/Symregistry.h"

namespace symtest {

struct Parsed {
  std::unique_ptr<SymBuffer> buffer;
  SymItem* item = nullptr;  // owned by the buffer (its first child)
  int code = -1;            // what Parse answered
  SymPos pos = nullptr;     // the reading position after Parse
};

inline Parsed ParseFirst(std::string_view text) {
  Parsed r;
  r.buffer = std::make_unique<SymBuffer>(nullptr, text);
  SymBuffer& b = *r.buffer;
  b.StartReading();
  SymPos pos = b.TextBegin();
  std::string keyword;
  b.NextToken(pos, keyword);
  bool inComment = false;
  if (keyword.rfind("//", 0) == 0) {
    inComment = true;
    keyword.erase(0, 2);
  }
  const SymStatementEntry* entry = FindStatement(keyword);
  if (!entry) return r;
  r.item = entry->create(b, b, pos, inComment);
  if (!r.item) return r;
  b.firstChild = r.item;
  r.code = r.item->Parse(&b, pos, inComment);
  r.pos = pos;
  SymPos next = pos;
  std::string token;
  r.item->SetSpanEnd(b.NextToken(next, token) > 0 ? b.TokenStart() : b.TextEnd());
  return r;
}

inline std::string Written(const SymItem& item) {
  SymStringStream out;
  item.WriteTo(out);
  return out.text;
}

}  // namespace symtest
