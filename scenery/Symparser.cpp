#include "scenery/Symparser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "platform/Text1250.h"
#include "scenery/Symbuffer.h"
#include "scenery/Symfile.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"
#include "scenery/Symschema.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtext.h"

namespace {

SymIncludeEntriesReader includeEntries = nullptr;

// The buffer counts each line feed once, when reading first passes it; a block comment is passed
// here, so its line feeds are counted through the buffer's own counter (reached through a
// pointer to the protected member, named via a derived class).
struct LineCounter : SymBuffer {
  static void Count(SymBuffer& b, SymPos p) {
    auto count = &LineCounter::CountLineFeed;
    (b.*count)(p);
  }
};

// Short words already found not to be keywords ("end", "rail", "none" ... recur on every line of
// a track or a triangle list), so that most of them need no look-up in the keyword table, and the
// short keywords found ("node", "event" ... begin most statements). Kept while the keyword table
// stays as it is; keywords are registered at start-up, before any reading.
class NonKeywords {
 public:
  bool Contains(std::string_view w) const {
    if (w.size() > 8) return false;
    const Slot& s = slots_[Index(Pack(w))];
    return s.length == w.size() && s.bytes == Pack(w);
  }
  void Add(std::string_view w) {
    if (w.empty() || w.size() > 8) return;
    const uint64_t b = Pack(w);
    slots_[Index(b)] = Slot{b, static_cast<uint32_t>(w.size())};
  }
  // Contains, and where the word is not known as none, the keyword kept for it (null when none is
  // kept) from the same look-up.
  bool ContainsElseKeyword(std::string_view w, const SymStatementEntry*& keyword) const {
    keyword = nullptr;
    if (w.empty() || w.size() > 8) return false;
    const uint64_t b = Pack(w);
    const size_t i = Index(b);
    if (slots_[i].length == w.size() && slots_[i].bytes == b) return true;
    if (keywords_[i].length == w.size() && keywords_[i].bytes == b) keyword = keywords_[i].entry;
    return false;
  }
  // The keywords found the same way (the statement of each, null for a word not kept).
  const SymStatementEntry* Keyword(std::string_view w) const {
    if (w.empty() || w.size() > 8) return nullptr;
    const uint64_t b = Pack(w);
    const KeywordSlot& s = keywords_[Index(b)];
    return s.length == w.size() && s.bytes == b ? s.entry : nullptr;
  }
  void AddKeyword(std::string_view w, const SymStatementEntry* entry) {
    if (w.empty() || w.size() > 8) return;
    const uint64_t b = Pack(w);
    keywords_[Index(b)] = KeywordSlot{b, static_cast<uint32_t>(w.size()), entry};
  }

 private:
  struct Slot {
    uint64_t bytes = 0;
    uint32_t length = 0;
  };
  struct KeywordSlot {
    uint64_t bytes = 0;
    uint32_t length = 0;
    const SymStatementEntry* entry = nullptr;
  };
  // The first eight bytes (zeros after a shorter word). Read by two loads of fixed size that may
  // overlap: bytes copied one by one into a number and read back whole stall the processor on
  // every word of the text.
  static uint64_t Pack(std::string_view w) {
    const char* p = w.data();
    const size_t n = w.size() < 8 ? w.size() : 8;
    if constexpr (std::endian::native == std::endian::little) {
      if (n >= 4) return Load<uint32_t>(p) | uint64_t{Load<uint32_t>(p + n - 4)} << (8 * (n - 4));
      if (n >= 2) return Load<uint16_t>(p) | uint64_t{Load<uint16_t>(p + n - 2)} << (8 * (n - 2));
      return n ? static_cast<unsigned char>(*p) : 0;
    }
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
  }
  template <class T>
  static T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static size_t Index(uint64_t v) { return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> 58); }
  Slot slots_[64];
  KeywordSlot keywords_[64];
};

// Byte classes of the shortcut below.
enum : uint8_t { kOther = 0, kSeparator = 1, kNumber = 2, kLetter = 4, kSlash = 8 };
struct ByteClasses {
  uint8_t of[256] = {};
  ByteClasses() {
    for (int c = 0; c <= 32; ++c) of[c] = kSeparator;
    of[static_cast<unsigned char>(';')] = kSeparator;
    for (int c = '0'; c <= '9'; ++c) of[c] = kNumber;
    for (char c : {'-', '+', '.'}) of[static_cast<unsigned char>(c)] = kNumber;
    for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 32] = kLetter;
    of[static_cast<unsigned char>('/')] = kSlash;
  }
};
const ByteClasses kBytes;

// Moves past tokens that the statement loop would only skip one by one: those that begin like a
// number (a digit, a sign or a point), which are never keywords, comments or directives, and
// words already found not to be keywords. Their line feeds are counted as reading would count
// them; `pos` stops at the start of the next other token (or the end of the text). When that token
// is a word that may be a keyword, where it ends is answered (null otherwise): it need not be cut
// again; nor looked up again: `keyword` is the keyword kept for it, if any.
SymPos SkipPlainTokens(SymBuffer& b, SymPos& pos, const NonKeywords& nonKeywords,
                       const SymStatementEntry*& keyword) {
  const SymPos end = b.TextEnd();
  SymPos p = pos, last = nullptr, wordEnd = nullptr;
  while (true) {
    while (p < end && kBytes.of[static_cast<unsigned char>(*p)] == kSeparator) {
      if (*p == '\n') LineCounter::Count(b, p);
      ++p;
    }
    if (p >= end) break;
    const uint8_t first = kBytes.of[static_cast<unsigned char>(*p)];
    if (!(first & (kNumber | kLetter))) break;
    SymPos q = p + 1;
    // The token ends at a separator, or where a comment begins inside it. The text is followed by a
    // NUL, a separator: the loop needs no test of the end but at a slash.
    for (;; ++q) {
      while (!(kBytes.of[static_cast<unsigned char>(*q)] & (kSeparator | kSlash))) ++q;
      if (q >= end || *q != '/' || (q + 1 < end && (q[1] == '/' || q[1] == '*'))) break;
    }
    if (first == kLetter &&
        !nonKeywords.ContainsElseKeyword(std::string_view(p, static_cast<size_t>(q - p)), keyword)) {
      wordEnd = q;
      break;
    }
    last = p;
    p = q;
  }
  if (last) b.SetTokenStart(last);
  pos = p;
  return wordEnd;
}

// Whether `item` reads from `buffer` (asked of every statement made): Source() == &buffer.
bool ReadsFrom(const SymItem& item, const SymBuffer& buffer) {
  if (item.ReadsOwnerAsBuffer()) return item.Owner() == &buffer;
  return item.Source() == &buffer;
}

// Whether a word begins with '/' and then `second`: asked of every word the statement loop reads.
bool SlashThen(std::string_view s, char second) { return s.size() >= 2 && s[0] == '/' && s[1] == second; }

// A commented line that holds a whole vehicle statement: "//node ... dynamic ... enddynamic".
bool IsDisabledVehicleLine(SymPos from, SymPos end) {
  SymPos lineEnd = from;
  while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r') ++lineEnd;
  const std::string_view line(from, static_cast<size_t>(lineEnd - from));
  const size_t kind = line.find(" dynamic ");
  return kind != std::string_view::npos && line.find("enddynamic", kind) != std::string_view::npos;
}

// A remark that holds raw source bytes (text no statement covers), written back as it stands.
SymItem* RawText(SymPack& pack, SymBuffer& buffer, SymPos begin, SymPos end) {
  auto* r = new SymRemark(&pack);
  r->SetSource(&buffer);
  r->SetSpanBegin(begin);
  r->SetSpanEnd(end);
  if (begin && end > begin) r->SetComment(std::string(begin, end));
  r->SetLineBreaks(0);
  return r;
}

void Index(SymItem& item) {
  if (CurrentScenery && CurrentScenery->HasLists()) CurrentScenery->IndexItem(item);
}

// Errors are keyed by the line where the statement starts: the reader may have looked past the
// statement's last line before it failed, so the running counter can name a later line.
std::string ErrorKey(SymBuffer& buffer, int32_t statementLine) {
  std::string line = std::to_string(statementLine);
  if (buffer.TypeId() == symtype::File) {
    if (auto* f = dynamic_cast<SymFile*>(&buffer)) return f->fileName + ", " + line;
  }
  return line;
}

}  // namespace

void SetIncludeEntriesReader(SymIncludeEntriesReader reader) { includeEntries = reader; }

bool ReadIncludeEntries(const SymItem& include, std::vector<std::string>& entries, bool& poleInclude) {
  if (!includeEntries) return false;
  std::string_view first[24];
  const int n = includeEntries(include, first, static_cast<int>(std::size(first)), poleInclude);
  if (n < 0) return false;
  std::vector<std::string_view> all;
  const std::string_view* e = first;
  if (n > static_cast<int>(std::size(first))) {
    all.resize(static_cast<size_t>(n));
    includeEntries(include, all.data(), n, poleInclude);
    e = all.data();
  }
  entries.assign(e, e + n);
  return true;
}

namespace {

// The entries the key is made of: the file's name, the name, and the position words.
constexpr int kKeyEntries = 7;

// The upper case of every byte, at hand: every include's key upper-cases bytes of its name.
struct UpperBytes {
  unsigned char of[256];
  UpperBytes() {
    for (int c = 0; c < 256; ++c) of[c] = plat::UpperCase1250(static_cast<unsigned char>(c));
  }
  char operator()(char c) const { return static_cast<char>(of[static_cast<unsigned char>(c)]); }
};

// The key from the first entries (`e[i]` empty where the include has fewer), into `key`.
void SignalKey(const std::string_view* e, bool poleInclude, std::string& key) {
  static const UpperBytes upper;
  std::string_view base = e[0];
  for (size_t i = base.size(); i > 0; --i)
    if (base[i - 1] == '/' || base[i - 1] == '\\') {
      base.remove_prefix(i);
      break;
    }
  // Only the first bytes of the name choose the rule: they are compared upper-cased, without a copy
  // of the whole name.
  char head[16];
  const size_t n = std::min(base.size(), sizeof head);
  for (size_t i = 0; i < n; ++i) head[i] = upper(base[i]);
  auto starts = [&head, n](std::string_view p) {
    return n >= p.size() && std::memcmp(head, p.data(), p.size()) == 0;
  };
  // Sized once and filled in place (the key is made for every include).
  auto make = [&key](std::initializer_list<std::string_view> parts) {
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    key.resize(size);
    char* out = key.data();
    for (std::string_view part : parts) {
      if (!part.empty()) std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
  };
  // The signals' names: "SS", "SK", "ZS", "ZK", "MS", "MK", "TS", "TK", "SB", "PS", "SZ" (every
  // include asks, so the two letters are compared at once).
  const char a = n >= 2 ? head[0] : 0, b = n >= 2 ? head[1] : 0;
  const bool signal = ((a == 'S' || a == 'Z' || a == 'M' || a == 'T') && (b == 'S' || b == 'K')) ||
                      (a == 'S' && (b == 'B' || b == 'Z')) || (a == 'P' && b == 'S');
  if (signal) {
    make({e[1], "=", e[0]});
    for (size_t i = e[1].size() + 1; i < key.size(); ++i) key[i] = upper(key[i]);
    return;
  }
  if (starts("W4")) return make({e[1], "=W4"});
  if (starts("W5")) return make({e[1], "=W5"});
  if (starts("W9")) return make({e[1], "=W9/", e[6]});
  if (starts("W11") && e[1] != "none") return make({e[1], "=W11"});
  if (starts("REZONATOR")) return make({e[1], "=REZONATOR"});
  if (starts("PRZEJAZD")) return make({e[1], "=PRZEJAZD"});
  if (poleInclude) return make({"@", e[1], ",", e[3], "=", e[0]});
  make({"@", e[2], ",", e[4], "=", e[0]});
}

}  // namespace

std::string IncludeSignalKey(const std::vector<std::string>& entries, bool poleInclude) {
  std::string_view e[kKeyEntries];
  for (size_t i = 0; i < entries.size() && i < kKeyEntries; ++i) e[i] = entries[i];
  std::string key;
  SignalKey(e, poleInclude, key);
  return key;
}

bool IncludeSignalKey(const SymItem& include, std::string& key) {
  bool pole = false;
  std::string_view e[kKeyEntries];
  const int count = includeEntries ? includeEntries(include, e, kKeyEntries, pole) : -1;
  if (count < 3) return false;
  SignalKey(e, pole, key);
  return true;
}

void InstallStatementParser() {
  if (StatementParser() != &ParseStatements) SetStatementParser(&ParseStatements);
}

namespace {
struct ParserAtStart {
  ParserAtStart() { InstallStatementParser(); }
} parserAtStart;
}  // namespace

namespace {

// One body being read: the pack it reads into and the state of its statement loop. A block met in
// the body opens the next level; its body is read there, and this level finishes the block's
// statement when that body ends.
struct Level {
  SymPack* pack = nullptr;
  // A file read into itself is the whole text: every byte must land in some item's span, so that
  // writing the file back loses nothing (text before the first statement, a stray closing word and
  // what follows it, a last skipped word).
  bool wholeText = false;
  bool takesDirectives = false;
  bool lastPassMadeItem = false;
  uint8_t packType = 0;
  SymPos bodyStart = nullptr;
  SymItem* previous = nullptr;
  // Whether `previous` reads from the buffer being read (its span ends where the next word
  // begins): asked at every word, known once for each item.
  bool previousHere = false;
  SymItem* firstAdded = nullptr;
  SymItem* made = nullptr;
  SymPos strayEnd = nullptr;  // a closing word with no block open in this text
  // The block whose body the next level reads, with what finishing its statement needs.
  SymPack* open = nullptr;
  SymPos openStart = nullptr;
  SymPos openToken = nullptr;
  size_t openTokenSize = 0;
  int32_t openLine = 0;
};

// What a reading keeps beside its position: kept on its thread from one reading to the next at
// the same depth (a scenery's includes are read one by one, each a reading of its own), so that a
// reading costs no allocation and starts with the words already found not to be keywords.
struct ReaderState {
  std::vector<Level> levels;
  std::string token;
  NonKeywords nonKeywords;
  uint32_t keywordTable = 0;  // the keyword table the non-keywords were found in
};

ReaderState& StateAt(int depth) {
  thread_local std::vector<std::unique_ptr<ReaderState>> states;
  if (states.size() <= static_cast<size_t>(depth)) states.resize(static_cast<size_t>(depth) + 1);
  auto& state = states[static_cast<size_t>(depth)];
  if (!state) state = std::make_unique<ReaderState>();
  if (state->keywordTable != StatementTableVersion()) {
    state->nonKeywords = NonKeywords();
    state->keywordTable = StatementTableVersion();
  }
  state->levels.clear();
  return *state;
}

class BodyReader {
 public:
  BodyReader(SymBuffer& buffer, SymPos& pos, ReaderState& state)
      : buffer_(buffer),
        pos_(pos),
        textEnd_(buffer.TextEnd()),
        skipPlain_(buffer.PlainTokens()),
        includeFile_(!skipPlain_ && typeid(buffer) == typeid(SymIncFile) ? static_cast<SymIncFile*>(&buffer) : nullptr),
        nonKeywords_(state.nonKeywords),
        token_(state.token),
        levels_(state.levels) {}

  // Reads the body of `pack` with every block in it, level by level.
  void Read(SymPack& pack) {
    levels_.push_back(MakeLevel(pack));
    while (!levels_.empty()) {
      if (Passes(levels_.back())) {
        SymPack& block = *levels_.back().open;
        levels_.push_back(MakeLevel(block));
        continue;
      }
      EndBody(levels_.back());
      levels_.pop_back();
      if (levels_.empty()) break;
      Level& up = levels_.back();
      SymPack* block = up.open;
      up.open = nullptr;
      const int error = block->CloseBlock(buffer_, pos_);
      Finish(up, block, block->TypeId(), error, up.openStart, up.openLine, up.openToken, up.openTokenSize);
    }
  }

 private:
  Level MakeLevel(SymPack& pack) {
    Level l;
    l.pack = &pack;
    l.wholeText = &pack == &buffer_;
    l.bodyStart = pos_;
    l.packType = pack.TypeId();
    l.takesDirectives = l.packType == symtype::Scenery || l.packType == symtype::TrainSet;
    l.previous = pack.LastChild();
    l.previousHere = l.previous && ReadsFrom(*l.previous, buffer_);
    return l;
  }

  void Add(Level& l, SymItem* item) {
    SymPack& pack = *l.pack;
    if (!pack.firstChild) {
      pack.firstChild = item;
    } else if (l.previous) {
      l.previous->AppendToChain(item);
    } else {
      pack.LastChild()->AppendToChain(item);
    }
    if (!l.firstAdded) l.firstAdded = item;
    Index(*item);
    // The heap grows while statements are read; what it grew by is marked for large pages before
    // most of it is touched (page by page, fresh memory costs more than reading the statements).
    if (++added_ % kHeapCheck == 0) SymText::PrepareHeap();
  }

  // Never read the same word twice: a statement that gave its own keyword back is passed.
  void PassKeyword(SymPos tokenStart, size_t tokenSize) {
    if (pos_ <= tokenStart)
      pos_ = tokenStart + std::min<size_t>(std::max<size_t>(1, tokenSize), textEnd_ - tokenStart);
  }

  // The statement loop of one level. Answers true when a block opened (its body is read next, one
  // level down), false when this body ended.
  bool Passes(Level& l) {
    SymPack& pack = *l.pack;
    SymBuffer& buffer = buffer_;
    SymPos& pos = pos_;
    const SymPos textEnd = textEnd_;
    while (pos && pos < textEnd) {
      if (l.made) {
        l.previous = l.made;
        l.previousHere = ReadsFrom(*l.previous, buffer);
      }
      l.made = nullptr;
      bool inComment = false, handled = false;
      l.lastPassMadeItem = false;

      SymPos wordEnd = nullptr;
      const SymStatementEntry* keptKeyword = nullptr;
      if (skipPlain_) {
        wordEnd = SkipPlainTokens(buffer, pos, nonKeywords_, keptKeyword);
        if (pos >= textEnd) {
          if (l.previousHere && buffer.TokenStart() > l.previous->SpanBeginIn(buffer))
            l.previous->SetSpanEndIn(buffer, buffer.TokenStart());
          break;
        }
      }
      // A plain buffer's word is read in place; another buffer's is kept here, as the statement's
      // readers may reuse the buffer's own scratch text.
      std::string_view token;
      if (wordEnd) {
        // The word the skip stopped at, taken as NextTokenView would read it.
        buffer.SetTokenStartIn(pos);
        token = std::string_view(pos, static_cast<size_t>(wordEnd - pos));
        pos = wordEnd;
      } else if (skipPlain_) {
        buffer.NextTokenView(pos, token);
      } else if (includeFile_) {
        // A word read in place in the text stands while the statement is read; one made with a
        // parameter is kept here.
        includeFile_->NextTokenInPlace(pos, token);
        if (!token.empty() && !(token.data() >= buffer.TextBegin() && token.data() < textEnd)) {
          token_.assign(token);
          token = token_;
        }
      } else {
        buffer.NextToken(pos, token_);
        token = token_;
      }
      const SymPos tokenStart = buffer.TokenStart();
      if (l.previousHere) l.previous->SetSpanEndIn(buffer, tokenStart);
      if (token.empty() && pos >= textEnd) break;

      std::string_view word = token;
      if (SlashThen(word, '/')) {
        inComment = true;
        word.remove_prefix(2);
        if (l.takesDirectives && tokenStart == buffer.LineStart()) {
          SymItem* given = nullptr;
          if (pack.TakeCommentLine(buffer, word, pos, given)) {
            handled = true;
            if (given) l.made = given;
          }
        }
      }
      if (!handled && SlashThen(word, '*')) {
        PassBlockComment(tokenStart, inComment);
        handled = true;
      }

      SymItem* item = nullptr;
      int32_t keywordLine = 0;
      if (!handled) {
        if (word == "endorigin" && !inComment) {
          pos = tokenStart;
          if (l.wholeText) l.strayEnd = tokenStart;
          break;
        }
        if (word == "endtrainset" && (!inComment || l.packType == symtype::TrainSet)) {
          pos = tokenStart;
          if (l.wholeText) l.strayEnd = tokenStart;
          break;
        }
        // A commented "//trainset" is a remark like any other comment; only a live one begins the
        // next train set.
        if (word == "trainset" && l.packType == symtype::TrainSet && !inComment) {
          pos = tokenStart;
          break;
        }
        // Every keyword begins with a letter; numbers, the bulk of scenery text, need no look-up.
        const unsigned char first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
        const bool letter = (first | 0x20) >= 'a' && (first | 0x20) <= 'z';
        const SymStatementEntry* entry = nullptr;
        // A word the skip stopped at is known to be no non-keyword.
        if (letter && (wordEnd || !nonKeywords_.Contains(word))) {
          entry = wordEnd ? keptKeyword : nonKeywords_.Keyword(word);
          if (!entry) {
            entry = FindStatement(word);
            if (entry)
              nonKeywords_.AddKeyword(word, entry);
            else
              nonKeywords_.Add(word);
          }
        }
        // Inside a set, a vehicle the editor switched off stands as a commented line; it is read as
        // a disabled vehicle, so stored and pasted sets keep it (it writes back its own bytes).
        const bool disabledVehicle = entry && inComment && l.packType == symtype::TrainSet &&
                                     word == "node" && IsDisabledVehicleLine(tokenStart, textEnd);
        if (entry && (!inComment || entry->inComment || disabledVehicle)) {
          // The keyword's line: heading readers may pass line ends before the statement is made.
          keywordLine = buffer.line;
          item = entry->create(pack, buffer, pos, inComment);
          if (!item) handled = false;  // an unknown node kind: its words are skipped
          if (item && disabledVehicle && item->TypeId() != symtype::Dynamic) {
            // Another node kind behind "//": the line stays a remark.
            delete item;
            item = nullptr;
            pos = tokenStart;
          }
        }
      }

      if (item) {
        const SymPos itemStart = item->SpanBegin();
        const SymPos statementStart = itemStart ? itemStart : tokenStart;
        if (item->line == 0) item->line = keywordLine;
        const int32_t statementLine = item->line;
        const uint8_t t = item->TypeId();
        SymPack* block = t == symtype::Origin || t == symtype::TrainSet ? item->AsPack() : nullptr;
        if (block && block->ReadsBody()) {
          const int error = block->OpenBlock(buffer, pos, inComment);
          if (error == 0) {
            l.open = block;
            l.openStart = statementStart;
            l.openLine = statementLine;
            l.openToken = tokenStart;
            l.openTokenSize = token.size();
            return true;
          }
          Finish(l, item, t, error, statementStart, statementLine, tokenStart, token.size());
          continue;
        }
        const int error = item->Parse(&buffer, pos, inComment);
        Finish(l, item, t, error, statementStart, statementLine, tokenStart, token.size());
        continue;
      }

      if (inComment && !handled && !l.made) TakeRemark(l, tokenStart);

      if (l.made) {
        Add(l, l.made);
        l.lastPassMadeItem = true;
      }
      PassKeyword(tokenStart, token.size());
    }
    return false;
  }

  // A block comment from its first token at `tokenStart` ("/*", or "///*" in a line comment): the
  // reading goes on after it. (Apart from the statement loop, as are the other rare steps.)
  [[gnu::noinline]] void PassBlockComment(SymPos tokenStart, bool inComment) {
    SymBuffer& buffer = buffer_;
    SymPos& pos = pos_;
    const SymPos textEnd = textEnd_;
    // The comment may close inside its own first token ("/*x*/").
    SymPos p = tokenStart + (inComment ? 4 : 2);
    if (p > textEnd) p = textEnd;
    for (SymPos q = pos; q < p; ++q)
      if (*q == '\n') LineCounter::Count(buffer, q);
    while (p < textEnd && !(p + 1 < textEnd && p[0] == '*' && p[1] == '/')) {
      if (*p == '\n') LineCounter::Count(buffer, p);
      ++p;
    }
    if (p < pos) p = pos;
    pos = p;
  }

  // A comment that is no directive and no statement, from its first token at `tokenStart`: one
  // remark collects consecutive lines.
  [[gnu::noinline]] void TakeRemark(Level& l, SymPos tokenStart) {
    SymBuffer& buffer = buffer_;
    SymPos& pos = pos_;
    pos = tokenStart;
    SymItem* none = nullptr;
    if (l.previousHere && l.previous->TypeId() == symtype::Remark && l.previous->LineBreaks() != 0) {
      l.previous->TakeCommentLine(buffer, "+", pos, none);
    } else {
      auto* remark = new SymRemark(l.pack);
      remark->SetSource(&buffer);
      remark->SetSpanBegin(tokenStart);
      remark->line = buffer.line;
      remark->TakeCommentLine(buffer, "*", pos, none);
      l.made = remark;
    }
    delete none;
  }

  // A statement has been read (its body too, for a block): it stands, or becomes an error item.
  // `type` is the item's TypeId() (asked once for each statement).
  void Finish(Level& l, SymItem* item, uint8_t type, int error, SymPos statementStart, int32_t statementLine,
              SymPos tokenStart, size_t tokenSize) {
    const bool checked = error == 0;
    if (checked) error = item->Check();
    if (error != 0) {
      // Apart from the usual path, which then keeps fewer registers.
      Refuse(l, item, error, statementStart, statementLine, tokenStart, tokenSize, checked);
      return;
    }
    SymBuffer& buffer = buffer_;
    if (type == symtype::Include) {
      if (CurrentScenery && CurrentScenery->HasLists() && CurrentScenery->FirstInitSeen())
        item->ExpandIncludes(0);
      if (&buffer == static_cast<SymBuffer*>(CurrentScenery)) ++CurrentScenery->mainIncludes;
    }
    l.made = item;
    Add(l, item);
    l.lastPassMadeItem = true;
    PassKeyword(tokenStart, tokenSize);
  }

  // A statement that failed: read to its end but refused by its check (`checked`), or failed
  // while it was read. It becomes an error item.
  [[gnu::noinline]] void Refuse(Level& l, SymItem* item, int error, SymPos statementStart, int32_t statementLine,
                                SymPos tokenStart, size_t tokenSize, bool checked) {
    SymPack& pack = *l.pack;
    SymBuffer& buffer = buffer_;
    SymPos& pos = pos_;
    const SymPos textEnd = textEnd_;
    if (checked) {
      // Read to its end but refused by its check: the error item covers this statement alone
      // and the reading goes on at the next one, which the statement's reader has reached.
      delete item;
      // Never read the same word twice, also when the refused statement read nothing.
      PassKeyword(tokenStart, tokenSize);
      auto* err = new SymError(&pack, static_cast<uint8_t>(error), statementStart);
      err->SetSource(&buffer);
      err->SetSpanBegin(statementStart);
      err->line = statementLine;
      SymPos end = pos;
      while (end > statementStart && static_cast<unsigned char>(end[-1]) <= 32) --end;
      err->SetComment(std::string(statementStart, end));
      if (CurrentScenery && CurrentScenery->HasLists())
        CurrentScenery->IndexError(*err, ErrorKey(buffer, statementLine));
      l.made = err;
      Add(l, err);
      l.lastPassMadeItem = true;
      return;
    }
    // The word that closes such a statement (each class has its own, or none): the error item
    // reaches it. Asked here, where a statement failed, not of every statement read.
    const std::string endKeyword = item->EndKeyword();
    pos = buffer.TokenStart();
    if (pos < statementStart) pos = statementStart;
    buffer.SetTokenStart(statementStart);
    delete item;
    auto* err = new SymError(&pack, static_cast<uint8_t>(error), pos);
    err->SetSource(&buffer);
    err->SetSpanBegin(statementStart);
    err->line = statementLine;
    if (endKeyword.empty()) {
      SymItem* none = nullptr;
      err->TakeCommentLine(buffer, "*", pos, none);
      delete none;
    } else {
      std::string t;
      while (pos < textEnd) {
        buffer.NextToken(pos, t);
        if (t == endKeyword || (t.empty() && pos >= textEnd)) break;
      }
      err->SetSpanEnd(pos);
    }
    // The reading has got to the end of the error item. An enclosing block that now fails at
    // the end of the text reads no further token, so this token start stands as its failing
    // position: left at this item's start it would send the enclosing block's error back here
    // and the rest would be read again at every level (blocks nested n deep, 2^n readings).
    buffer.SetTokenStart(pos);
    if (CurrentScenery && CurrentScenery->HasLists())
      CurrentScenery->IndexError(*err, ErrorKey(buffer, statementLine));
    l.made = err;
    Add(l, err);
    l.lastPassMadeItem = true;
  }

  // After the last pass of a body: the spans of its first and last items.
  void EndBody(Level& l) {
    SymPack& pack = *l.pack;
    SymBuffer& buffer = buffer_;
    const SymPos textEnd = textEnd_;
    if (l.made) l.previous = l.made;
    if (l.wholeText) {
      SymItem* last = l.previous;
      if (l.strayEnd) {
        // Text after a closing word with no block open is not read, but it is kept.
        if (last && ReadsFrom(*last, buffer)) last->SetSpanEnd(l.strayEnd);
        SymItem* tail = RawText(pack, buffer, l.strayEnd, textEnd);
        if (!pack.firstChild)
          pack.firstChild = tail;
        else
          pack.LastChild()->AppendToChain(tail);
        if (!l.firstAdded) l.firstAdded = tail;
        last = tail;
      } else if (last && ReadsFrom(*last, buffer) && (l.lastPassMadeItem || last->SpanEnd() < textEnd)) {
        last->SetSpanEnd(textEnd);
      }
      // Bytes before the first item (blank lines, taken directives, a skipped word, a block comment).
      SymPos firstBegin = l.firstAdded ? l.firstAdded->SpanBegin() : textEnd;
      if (l.firstAdded && l.firstAdded == pack.firstChild && firstBegin && firstBegin > l.bodyStart) {
        SymItem* head = RawText(pack, buffer, l.bodyStart, firstBegin);
        head->SetNext(pack.firstChild);
        pack.firstChild = head;
      } else if (!l.firstAdded && l.bodyStart < textEnd && !pack.firstChild) {
        pack.firstChild = RawText(pack, buffer, l.bodyStart, textEnd);
      }
    } else if (l.previous && ReadsFrom(*l.previous, buffer) && pos_ >= textEnd &&
               (l.lastPassMadeItem || !l.previous->SpanEnd() ||
                l.previous->SpanEnd() < l.previous->SpanBegin())) {
      // A body the text ends in (a block never closed): its last item reaches the end of the text,
      // also when only separators followed it, so that the block can be written around its
      // children as read.
      l.previous->SetSpanEnd(textEnd);
    }
  }

  SymBuffer& buffer_;
  SymPos& pos_;
  const SymPos textEnd_;
  // Only the buffers that read with the plain tokeniser take the shortcut past numbers and known
  // words: include files substitute parameters while they read, and a buffer class of its own
  // may read differently too.
  const bool skipPlain_;
  // The buffer when it reads with the include files' tokeniser, whose words are read in place.
  SymIncFile* const includeFile_;
  NonKeywords& nonKeywords_;
  static constexpr uint32_t kHeapCheck = 256;
  uint32_t added_ = 0;
  std::string& token_;
  std::vector<Level>& levels_;
};

}  // namespace

bool ParseStatements(SymPack& pack, SymBuffer& buffer, SymPos& pos, bool /*inComment*/) {
  // Nothing to read: no text (an empty file), or a position outside this buffer's text.
  if (!pos || !buffer.HasText() || pos < buffer.TextBegin() || pos > buffer.TextEnd()) return true;
  // Blocks cost no call per level, but a statement may read another file while it is read (an
  // include expanded at once by a class of its own), and hostile text (include names that grow
  // from level to level) could nest such readings until the stack runs out. Beyond a depth no
  // scenery needs, a reading reads nothing: a file keeps its text as it stands.
  thread_local int depth = 0;
  if (depth >= kMaxNestedReadings) {
    if (&pack == &buffer && !pack.firstChild && pos < buffer.TextEnd())
      pack.firstChild = RawText(pack, buffer, pos, buffer.TextEnd());
    return true;
  }
  struct Nesting {
    int& d;
    explicit Nesting(int& v) : d(v) { ++d; }
    ~Nesting() { --d; }
  } nesting(depth);
  BodyReader(buffer, pos, StateAt(depth - 1)).Read(pack);
  return true;
}
