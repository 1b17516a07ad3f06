#pragma once
// Parameter schemas: every statement class describes its parameters as a sequence of
// one-character codes answered one entry at a time by SymItem::ParamSchema. One generic reader
// (SymItem::Parse) and the generic writers (SymItem::ToText, SymItem::WriteTo) walk it.
//
// Codes and the member type each one binds (SymField::value):
//   '@' literal word            ' ' nothing                 '^' end of schema
//   ';' end of statement at the end of its line             '=' closing word (literal)
//   '?' optional closing word   '|' jump (the schema set the index)   '~' line break when written
//   'E' word list (literal); aux = word to write            'S' std::string or SymString
//   'D' 'P' double or SymNumber 'I' int32_t   'W' int16_t   'B' uint8_t
//   '1' '2' uint32_t colour     '3' SymPoint or SymNumberPoint
//   '6' SymPoint6               '8' SymVertices (see SetVertex)
//   'O' 'Y' uint8_t word number 'X' SymTexture              'F' SymCustomValue
//   'G' SymDynSetting           'M' SymMemory               '%' SymItem* (sound file)
//   'U' int32_t point count     'V' std::vector<SymPoint> (the points the 'U' before it read)
//   'T' a word of a SymEntries (SymField::slot), read and written as 'S' is
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/Symbuffer.h"
#include "scenery/Symstring.h"

// A few words of a statement kept in one text: each word after its length (one byte, or 255 and
// four bytes for a longer word). An include's file name and parameters, or a launcher's key and
// event names, as separate strings cost several times their bytes; the words are read a few
// times while the scenery loads and seldom changed. Word i is found by walking the words before
// it, so this is for short lists.
class SymEntries {
 public:
  SymEntries() = default;
  SymEntries(std::initializer_list<std::string_view> words) { Assign(words.begin(), words.end()); }
  SymEntries(const std::vector<std::string>& words) { Assign(words.begin(), words.end()); }
  SymEntries& operator=(std::initializer_list<std::string_view> words) {
    Assign(words.begin(), words.end());
    return *this;
  }
  SymEntries& operator=(const std::vector<std::string>& words) {
    Assign(words.begin(), words.end());
    return *this;
  }
  template <class It>
  void Assign(It first, It last) {
    // Made whole in a text of this thread that keeps its room (the words may lie in this list),
    // then copied once into the list.
    thread_local std::string text;
    text.clear();
    for (; first != last; ++first) Append(text, *first);
    text_ = std::string_view(text);
  }

  int size() const;
  bool empty() const { return text_.empty(); }
  // Word `i` (0 <= i < size()); valid until the words change.
  std::string_view operator[](int i) const;
  void Set(int i, std::string_view word);
  // Sets word `i`, growing the list with empty words up to it where it is shorter.
  void Put(int i, std::string_view word);
  void push_back(std::string_view word);
  // Grows to `n` words with empty ones (never shrinks).
  void resize(int n);
  void clear() { text_.clear(); }
  std::vector<std::string> ToVector() const;
  // The words as views into the list (valid until it changes): the first `most` of them into
  // `out`; how many there are.
  int Views(std::string_view* out, int most) const;
  bool operator==(const std::vector<std::string>& words) const;

  // A long list is built in one text and taken whole (push_back copies the list each time):
  // Append adds `word` with its length to `text`, Adopt takes the words so built.
  static void Append(std::string& text, std::string_view word);
  void Adopt(std::string_view text) { text_ = text; }
  // The words one after another: the word at byte `at` of the list (0: the first), `at` moved on
  // to the next one; the list ends where `at` reaches Bytes().
  std::string_view Next(size_t& at) const { return WordAt(at, &at); }
  size_t Bytes() const { return text_.size(); }

 private:
  // The word starting at `at` (its length field): where its bytes begin and how many.
  std::string_view WordAt(size_t at, size_t* next) const;
  size_t Offset(int i) const;

  // Most lists are short enough to stand inside the object, and they change as a whole.
  SymString text_;
};

// One schema entry's binding. `writing` is set by the walker before each call so that a schema
// can keep its reading side effects (counters, modes) out of a write.
struct SymField {
  bool writing = false;
  void* value = nullptr;
  std::string_view literal;
  int slot = 0;            // the word of a 'T' binding, the vertex of an '8' one
  bool shortText = false;  // an 'S' binding of a SymString
  bool sharedText = false;  // ... read as a shared word (SymString::Shared)
  bool narrow = false;     // a 'D' 'P' binding of a SymNumber, a '3' one of a SymNumberPoint

  template <class T>
  void Set(T& member) {
    value = &member;
  }
  void Set(SymString& member) {
    value = &member;
    shortText = true;
  }
  // A file word, which many statements repeat: read into the process-wide copy.
  void SetShared(SymString& member) {
    Set(member);
    sharedText = true;
  }
  void Set(SymNumber& member) {
    value = &member;
    narrow = true;
  }
  void Set(SymNumberPoint& member) {
    value = &member;
    narrow = true;
  }
  // The value of a 'D' or 'P' binding, and the point of a '3' one.
  double Number() const {
    return narrow ? static_cast<const SymNumber*>(value)->Value() : *static_cast<const double*>(value);
  }
  SymPoint Point() const {
    return narrow ? static_cast<const SymNumberPoint*>(value)->Point() : *static_cast<const SymPoint*>(value);
  }
  void Word(std::string_view w) { literal = w; }
  // Binds word `i` of `words` (code 'T').
  void SetWord(SymEntries& words, int i) {
    value = &words;
    slot = i;
  }
  // Binds vertex `i` of `list` (code '8'): written from it; read, a vertex is appended instead.
  // A negative `i` binds a list read as a triangle node's: vertices each after the word "end", so
  // the usual ones after the first are taken with it (SymBuffer::ReadVertexRun).
  void SetVertex(SymVertices& list, int i) {
    value = &list;
    slot = i;
  }
};

// A memory-cell value: a text and two numbers, each of which may be unset ("*").
struct SymMemory {
  enum : uint8_t { TextUnset = 1, FirstUnset = 2, SecondUnset = 4 };
  SymNumber first, second;
  SymString text;
  uint8_t unset = 0;

  // "text first second"; unset parts as "*", numbers in the general form.
  std::string ToText() const;
  bool operator==(const SymMemory&) const = default;
};

// A value that reads and writes itself (schema code 'F': the vehicle reference of a dynamic node).
class SymCustomValue {
 public:
  // 0 when read, else the failure code.
  virtual int Read(SymBuffer& buffer, SymPos& pos, SymItem& statement) = 0;
  virtual std::string Text() const = 0;

 protected:
  ~SymCustomValue() = default;
};

// The word lists of the language.
namespace symwords {
inline constexpr std::string_view Occupancy = ";nobody;headdriver;reardriver;passenger;conductor;connected;";
inline constexpr std::string_view TrackKinds =
    ";normal;switch;turn;road;cross;river;tributary;flat;mountains;canyon;tunnel;bridge;bank;hardened;"
    "covered;"
    "mountain;";
}  // namespace symwords

// A word list (";a;b;c;") whose words are known once, when the program is built: a token written
// as the list has it is found by its bytes, without the case-blind look-up SymBuffer::ReadEnum
// makes. Only words that are their own lower case (ASCII, no capitals) are kept so; a token that
// matches none of them is left to ReadEnum.
class SymWordList {
 public:
  consteval explicit SymWordList(std::string_view list) : list_(list) {
    int count = 0;
    for (size_t at = list.find(';'), next; at != std::string_view::npos; at = next) {
      next = list.find(';', at + 1);
      if (next == std::string_view::npos) break;
      const size_t begin = at + 1, length = next - begin;
      ++count;
      bool own = length > 0 && length <= kLongest && count < 256;
      for (size_t i = begin; i < next; ++i)
        if ((list[i] >= 'A' && list[i] <= 'Z') || static_cast<unsigned char>(list[i]) >= 0x80) own = false;
      if (!own || words_ == kMost) continue;
      Word& w = word_[words_];
      w.number = static_cast<uint8_t>(count);
      // The bytes as two words of 8, lowest byte first, the rest zero.
      for (size_t i = 0; i < length; ++i)
        w.bytes[i / 8] |= uint64_t{static_cast<unsigned char>(list[begin + i])} << (8 * (i % 8));
      // Chained by length, in the list's order (of two equal words the first is found).
      uint8_t* link = &first_[length];
      while (*link) link = &word_[*link - 1].next;
      *link = static_cast<uint8_t>(++words_);
    }
  }
  std::string_view List() const { return list_; }
  // The 1-based number of the list's word that `token` is byte for byte; 0 when none of the kept
  // words is. `room`: the token's bytes are followed by at least 16 - size() readable bytes.
  int Exact(std::string_view token, bool room) const {
    const size_t n = token.size();
    if (n == 0 || n > kLongest) return 0;
    uint64_t t[2] = {0, 0};
    if (room) {
      // Two loads, the bytes beyond the token masked off.
      std::memcpy(t, token.data(), sizeof t);
      if (n < 8) {
        t[0] &= (uint64_t{1} << (8 * n)) - 1;
        t[1] = 0;
      } else if (n < 16) {
        t[1] &= (uint64_t{1} << (8 * (n - 8))) - 1;
      }
    } else {
      for (size_t i = 0; i < n; ++i)
        t[i / 8] |= uint64_t{static_cast<unsigned char>(token[i])} << (8 * (i % 8));
    }
    for (uint8_t k = first_[n]; k; k = word_[k - 1].next)
      if (word_[k - 1].bytes[0] == t[0] && word_[k - 1].bytes[1] == t[1]) return word_[k - 1].number;
    return 0;
  }

 private:
  static constexpr size_t kLongest = 15;
  static constexpr int kMost = 32;
  struct Word {
    uint64_t bytes[2] = {0, 0};
    uint8_t number = 0;  // its 1-based number in the list
    uint8_t next = 0;    // the next kept word of its length (1-based; 0: none)
  };
  std::string_view list_;
  Word word_[kMost] = {};
  uint8_t first_[kLongest + 1] = {};
  int words_ = 0;
};

// ReadListWord's other tokens: ReadEnum from where the read began (`before`, the token start
// `start`).
int ReadListWordAgain(SymBuffer& buffer, SymPos& pos, SymPos before, SymPos start, std::string_view list);

// SymBuffer::ReadEnum(pos, words.List()), with the usual token (one that is no comment, written as
// the list has it) read as a plain token and found in `words` by its bytes. In line: the readers
// take a word of a list for nearly every statement.
inline int ReadListWord(SymBuffer& buf, SymPos& pos, const SymWordList& words) {
  // ReadEnum takes the first token that is no comment line, lowered, and looks it up in the list:
  // the same token, when it is no comment, is the one the plain reader gives here, and written as
  // the list has it, it is the same word. Any other token is read again by ReadEnum from where
  // this read began (the line feeds passed are counted once either way). No token (the end of the
  // text, or an include file's empty parameter) is what ReadEnum finds there too, having made the
  // same read.
  const SymPos before = pos, start = buf.TokenStart();
  std::string_view token;
  if (buf.NextTokenView(pos, token) == 0) return 0;
  if (!(token.size() >= 2 && token[0] == '/' && token[1] == '/')) {
    // A token inside the text with 16 bytes of it from its start is compared in two loads.
    const bool room = token.data() >= buf.TextBegin() && buf.TextEnd() - token.data() >= 16;
    if (const int n = words.Exact(token, room)) return n;
  }
  return ReadListWordAgain(buf, pos, before, start, words.List());
}

// The generic walkers behind SymItem::Parse, SymItem::ToText and SymItem::WriteTo.
int SchemaRead(SymItem& item, SymBuffer* buffer, SymPos& pos, bool inComment);
// The steps of SchemaRead around the fields, for a class that reads its own fields straight (in
// the order and with the failure codes of its schema, which still describes them): the start
// (the item's source, line, span and state), and the end of a statement at its closing word
// (the comment after it, the read end and the line breaks), which answers 0.
// (From the start on, the item's source is this buffer: its span is set in it without asking.)
inline void SchemaReadBegin(SymItem& item, SymBuffer& buffer, bool inComment) {
  item.BeginReadIn(buffer, inComment);
}
int SchemaReadEnd(SymItem& item, SymBuffer& buffer, SymPos& pos);
// The closing word of the schema's code '=' and the end after it: 0, or '=' for another word.
int SchemaReadClosing(SymItem& item, SymBuffer& buffer, SymPos& pos, std::string_view closing);
// A memory-cell value as the schema's code 'M' reads it: 0, or 'M' when it fails.
int SchemaReadMemory(SymBuffer& buffer, SymPos& pos, SymMemory& value);
// The schema text of a statement (stream form: patterns of files, trailing text, "//" prefix of
// inactive statements), without the line breaks that follow it.
std::string SchemaText(const SymItem& item, bool stream);
// What WriteTo writes of the statement with its bytes as read left aside: a statement marked
// changed in the writer's layout from its fields (its head, its schema's text, what followed it),
// any other as WriteTo writes it.
std::string FieldsWritten(const SymItem& item);

// Strips a texture extension (".bmp", ".tga", ".dds", ".tex", ".mat", ".jpg", ".png", any case).
std::string StripTextureExt(std::string_view name);
