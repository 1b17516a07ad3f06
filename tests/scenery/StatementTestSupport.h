#pragma once
// Reading single statements from in-memory text without the statement parser: the keyword goes
// through the keyword registry, the statement reads itself, and its span ends where the next
// token begins (as the parser sets it).
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symbuffer.h"
#include "scenery/Symregistry.h"
#include "scenery/Symschema.h"

namespace symtest {

// The item as the statement class it should be, or null.
template <class T>
T* As(SymItem* item) {
  return dynamic_cast<T*>(item);
}

struct Parsed {
  std::unique_ptr<SymBuffer> buffer;
  SymItem* item = nullptr;  // owned by the buffer (its first child)
  int code = -1;            // what Parse answered
  SymPos pos = nullptr;     // the reading position after Parse
};

// The statement the buffer's text begins with, made by its keyword's entry as the parser makes it
// and not yet read, as the buffer's first child; `pos` is where its reading goes on, `inComment`
// whether the keyword stood behind "//". Null where the keyword names no statement.
inline SymItem* MakeFirst(SymBuffer& b, SymPos& pos, bool& inComment) {
  b.StartReading();
  pos = b.TextBegin();
  std::string keyword;
  b.NextToken(pos, keyword);
  inComment = false;
  if (keyword.rfind("//", 0) == 0) {
    inComment = true;
    keyword.erase(0, 2);
  }
  const SymStatementEntry* entry = FindStatement(keyword);
  SymItem* item = entry ? entry->create(b, b, pos, inComment) : nullptr;
  if (item) b.firstChild = item;
  return item;
}

inline Parsed ParseFirst(std::string_view text) {
  Parsed r;
  r.buffer = std::make_unique<SymBuffer>(nullptr, text);
  SymBuffer& b = *r.buffer;
  SymPos pos = nullptr;
  bool inComment = false;
  r.item = MakeFirst(b, pos, inComment);
  if (!r.item) return r;
  r.code = r.item->Parse(&b, pos, inComment);
  r.pos = pos;
  SymPos next = pos;
  std::string token;
  r.item->SetSpanEnd(b.NextToken(next, token) > 0 ? b.TokenStart() : b.TextEnd());
  return r;
}

// Damaged forms of a statement's text, for tests that hold two ways of reading it together: the
// text cut after each of its words from the fifth, each such word made a bad one ("x"), and
// `more` forms made by a fixed sequence of dropped, repeated and swapped words and of words of
// `extra` put in.
inline std::vector<std::string> DamagedForms(const std::string& text, const std::vector<std::string>& extra,
                                             int more) {
  std::vector<std::string> forms{text};
  std::vector<size_t> ends;
  for (size_t i = 1; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) <= 32 && static_cast<unsigned char>(text[i - 1]) > 32)
      ends.push_back(i);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > 32) ends.push_back(text.size());
  for (size_t k = 4; k < ends.size(); ++k) {
    forms.push_back(text.substr(0, ends[k]));
    const size_t begin = text.find_last_of(" \t\r\n", ends[k] - 1) + 1;
    forms.push_back(text.substr(0, begin) + "x" + text.substr(ends[k]));
  }
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) > 32) ++j;
    if (j > i) words.emplace_back(text.substr(i, j - i));
    i = j;
  }
  if (words.size() < 7) return forms;
  uint64_t state = 0x9E3779B97F4A7C15ull ^ text.size();
  const auto next = [&state](size_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>((state >> 33) % n);
  };
  for (int f = 0; f < more; ++f) {
    std::vector<std::string> w = words;
    for (int changes = 1 + static_cast<int>(next(3)); changes > 0; --changes) {
      // The first five words (the head of a node or an event) stay, so the same class reads the rest.
      const size_t at = 5 + next(w.size() - 5);
      switch (next(4)) {
        case 0:
          w.erase(w.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 1:
          w.insert(w.begin() + static_cast<std::ptrdiff_t>(at), w[at]);
          break;
        case 2:
          std::swap(w[at], w[5 + next(w.size() - 5)]);
          break;
        default:
          if (!extra.empty()) w[at] = extra[next(extra.size())];
          break;
      }
      if (w.size() <= 5) break;
    }
    std::string form;
    for (const std::string& word : w) form += (form.empty() ? "" : " ") + word;
    forms.push_back(form);
  }
  return forms;
}

// The damaged forms of each of the texts, one after the other.
inline std::vector<std::string> DamagedForms(const std::vector<std::string>& texts,
                                             const std::vector<std::string>& extra, int more) {
  std::vector<std::string> all;
  for (const std::string& text : texts) {
    std::vector<std::string> forms = DamagedForms(text, extra, more);
    all.insert(all.end(), std::make_move_iterator(forms.begin()), std::make_move_iterator(forms.end()));
  }
  return all;
}

// The statement as written; a marked one in the writer's layout from its fields (a marked one
// whose fields still write its bytes is written as read: test_marksasread.cpp).
inline std::string Written(const SymItem& item) { return FieldsWritten(item); }

}  // namespace symtest
