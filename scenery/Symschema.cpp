#include "scenery/Symschema.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <typeinfo>

#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Symfile.h"
#include "scenery/Symregistry.h"

namespace {

// A walk that neither reads nor writes anything for this many entries is a schema that loops.
constexpr int kMaxIdleEntries = 1 << 16;

// One part of a memory-cell value: "*" leaves it unset; an unexpanded include parameter "(..."
// counts as "0".
bool ReadMemoryNumber(std::string_view token, SymNumber& value, bool& unset) {
  if (token == "*") {
    unset = true;
    value = 0.0;
    return true;
  }
  // An include parameter left unexpanded, or one that had no entry and read as an empty token.
  if (token.empty() || token[0] == '(') token = "0";
  unset = false;
  // The usual short decimal is kept as the code it reads as; any other form as its double.
  uint64_t digits;
  int decimals;
  bool negative;
  if (symdecimal::Parse(token, digits, decimals, negative)) {
    value.SetDecimal(digits, decimals, negative);
    return true;
  }
  double v;
  if (!plat::StrictToDouble(token, v)) return false;
  value = v;
  return true;
}

std::string ColourText(uint32_t c, bool reals) {
  const double r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return reals ? FormatPoint({r / 255, g / 255, b / 255}) : FormatPoint({r, g, b});
}

std::string MaterialText(const SymTexture& t) {
  std::string parts;
  auto part = [&parts](const char* label, uint32_t c) {
    if (c == 0xFFFFFF) return;
    parts += label;
    parts += std::to_string(c & 0xFF) + ' ' + std::to_string((c >> 8) & 0xFF) + ' ' +
             std::to_string((c >> 16) & 0xFF);
  };
  part(" ambient: ", t.ambient);
  part(" diffuse: ", t.diffuse);
  part(" specular: ", t.specular);
  if (parts.empty()) return parts;
  return "material" + parts + " endmaterial ";
}

std::string FileRefText(const SymItem* file) {
  if (!file) return "none";
  std::string name = file->Name();
  if (name.size() > 100) name.resize(100);
  return name;
}

std::string PatternText(const char* pattern, double v) { return plat::FormatFloat(pattern, v); }

}  // namespace

std::string SymMemory::ToText() const {
  std::string s = (unset & TextUnset) ? std::string("*") : text.str();
  s += ' ';
  s += (unset & FirstUnset) ? std::string("*") : plat::FloatToStr(first);
  s += ' ';
  s += (unset & SecondUnset) ? std::string("*") : plat::FloatToStr(second);
  return s;
}

std::string StripTextureExt(std::string_view name) {
  if (name.size() >= 4) {
    const std::string_view ext = name.substr(name.size() - 4);
    for (const char* known : {".BMP", ".TGA", ".DDS", ".TEX", ".MAT", ".JPG", ".PNG"})
      if (plat::EqualNoCase1250(ext, known)) return std::string(name.substr(0, name.size() - 4));
  }
  return std::string(name);
}

std::ostream& operator<<(std::ostream& out, const SymString& s) { return out << s.view(); }

bool operator==(const std::vector<SymString>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {
// The three words of a memory-cell value taken into `m`: 0, or 'M' when a number is none.
int TakeMemory(std::string_view a, std::string_view b, std::string_view c, SymMemory& m) {
  m.unset = 0;
  if (a.empty() || a[0] == '(') a = "0";
  if (a == "*") {
    m.unset |= SymMemory::TextUnset;
    m.text.clear();
  } else {
    m.text = a;
  }
  bool unset = false;
  if (!ReadMemoryNumber(b, m.first, unset)) return 'M';
  if (unset) m.unset |= SymMemory::FirstUnset;
  if (!ReadMemoryNumber(c, m.second, unset)) return 'M';
  if (unset) m.unset |= SymMemory::SecondUnset;
  return 0;
}
}  // namespace

int SchemaReadMemory(SymBuffer& buf, SymPos& pos, SymMemory& m) {
  // A number that is not one fails this statement alone (it becomes an error item); the rest of
  // the scenery is still read. Views into the text where the buffer reads it as it stands; else
  // copies, as the buffer reuses one text for every word.
  std::string_view a, b, c;
  if (buf.PlainTokens()) {
    if (!buf.NextTokenView(pos, a) || !buf.NextTokenView(pos, b) || !buf.NextTokenView(pos, c)) return 'M';
    return TakeMemory(a, b, c, m);
  }
  std::string copies[3];
  for (std::string& copy : copies)
    if (buf.NextToken(pos, copy) == 0) return 'M';
  return TakeMemory(copies[0], copies[1], copies[2], m);
}

int ReadListWordAgain(SymBuffer& buf, SymPos& pos, SymPos before, SymPos start, std::string_view list) {
  pos = before;
  buf.SetTokenStart(start);
  return buf.ReadEnum(pos, list);
}

namespace {
// A byte the plain tokeniser passes between words (as SymBuffer's separators).
inline bool EndSeparator(char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; }
}  // namespace

int SchemaReadEnd(SymItem& item, SymBuffer& buf, SymPos& pos) {
  // Nearly every statement ends with no comment after its closing word: the separators are then
  // passed once, as TakeTrailing looks for the comment and SkipToken passes them to the next word.
  // An include file's SkipToken reads that word too, but only to find where it starts (the
  // statement loop reads it next, placeholder and line end alike), so its files pass them the
  // same way, the word's start marked also at the end of the text as its tokeniser marks it.
  // A comment, or another buffer, takes the steps one by one.
  const bool plain = buf.PlainTokens();
  if ((plain || typeid(buf) == typeid(SymIncFile)) && pos && pos >= buf.TextBegin()) {
    const char* end = buf.TextEnd();
    SymPos p = pos;
    // The usual end of all: the line ends right after the closing word and the next word begins
    // the next line (the steps below, taken at once).
    if (end - p > 2 && p[0] == '\r' && p[1] == '\n' && !EndSeparator(p[2])) {
      item.ClearTrailing();
      item.SetReadEndIn(buf, pos);
      buf.CountLineFeed(p + 1);
      pos = p + 2;
      buf.SetTokenStartIn(pos);
      item.SetLineBreaks(1);
      return 0;
    }
    while (p < end && EndSeparator(*p) && *p != '\n') ++p;
    if (p + 1 >= end || p[0] != '/' || p[1] != '/') {
      item.ClearTrailing();
      item.SetReadEndIn(buf, pos);
      // No line feed lies before `p`.
      int lfs = 0;
      while (p < end && EndSeparator(*p)) {
        if (*p == '\n') {
          buf.CountLineFeed(p);
          ++lfs;
        }
        ++p;
      }
      if (p < end || !plain) buf.SetTokenStartIn(p);
      pos = p;
      item.SetLineBreaks(lfs);
      return 0;
    }
  }
  buf.TakeTrailing(pos, item);
  item.SetReadEndIn(buf, pos);
  item.SetLineBreaks(buf.SkipToken(pos));
  return 0;
}

int SchemaReadClosing(SymItem& item, SymBuffer& buf, SymPos& pos, std::string_view closing) {
  std::string_view word;
  buf.NextTokenView(pos, word);
  if (word != closing) return '=';
  return SchemaReadEnd(item, buf, pos);
}

int SchemaRead(SymItem& item, SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(item, buf, inComment);

  std::string token;
  std::string_view word;         // a token as a view (valid until the next read)
  std::vector<SymPoint> points;  // what the last 'U' read, for the 'V' after it
  int index = 1, aux = 0, idle = 0;
  for (;;) {
    SymField f;
    const char code = item.ParamSchema(index, f, aux);
    const SymPos before = pos;
    switch (code) {
      case '^':
        return '^';
      case ';':
        return SchemaReadEnd(item, buf, pos);
      case '=':
        return SchemaReadClosing(item, buf, pos, f.literal);
      case '?': {
        const SymPos start = buf.TokenStart();
        buf.NextTokenView(pos, word);
        if (word == f.literal) {
          // Kept so that a rebuilt statement keeps its comment and spacing as well.
          return SchemaReadEnd(item, buf, pos);
        }
        pos = before;
        buf.SetTokenStart(start);
        break;
      }
      case 'E':
        index += buf.ReadEnum(pos, f.literal);
        break;
      case 'S':
        if (buf.NextTokenView(pos, word) == 0) return 'S';
        if (f.sharedText)
          *static_cast<SymString*>(f.value) = SymString::Shared(word);
        else if (f.shortText)
          *static_cast<SymString*>(f.value) = word;
        else
          *static_cast<std::string*>(f.value) = word;
        break;
      case 'T': {
        // Fails as a string field does: the error item is the same.
        if (buf.NextTokenView(pos, word) == 0) return 'S';
        static_cast<SymEntries*>(f.value)->Put(f.slot, word);
        break;
      }
      case 'D':
        if (f.narrow ? buf.ReadDouble(pos, *static_cast<SymNumber*>(f.value))
                     : buf.ReadDouble(pos, *static_cast<double*>(f.value)))
          return 'D';
        break;
      case 'P':
        if (f.narrow ? buf.ReadDoubleP(pos, *static_cast<SymNumber*>(f.value))
                     : buf.ReadDoubleP(pos, *static_cast<double*>(f.value)))
          return 'P';
        break;
      case 'I':
        if (buf.ReadInt(pos, *static_cast<int32_t*>(f.value))) return 'I';
        break;
      case 'W':
        if (buf.ReadWord(pos, *static_cast<int16_t*>(f.value))) return 'W';
        break;
      case 'B':
        if (buf.ReadByte(pos, *static_cast<uint8_t*>(f.value))) return 'B';
        break;
      case '1':
        if (buf.ReadColorReals(pos, *static_cast<uint32_t*>(f.value))) return '1';
        break;
      case '2':
        if (buf.ReadColorBytes(pos, *static_cast<uint32_t*>(f.value))) return '2';
        break;
      case '3':
        if (f.narrow ? buf.ReadPoint(pos, *static_cast<SymNumberPoint*>(f.value))
                     : buf.ReadPoint(pos, *static_cast<SymPoint*>(f.value)))
          return '3';
        break;
      case '6':
        if (buf.ReadPoint6(pos, *static_cast<SymPoint6*>(f.value))) return '6';
        break;
      case '8': {
        auto& list = *static_cast<SymVertices*>(f.value);
        if (buf.ReadVertex8(pos, list)) return '8';
        // A list read vertex after vertex (a triangle node's): the usual ones after it at once.
        if (f.slot < 0) buf.ReadVertexRun(pos, list);
        break;
      }
      case 'O': {
        const int n = buf.ReadEnum(pos, symwords::Occupancy);
        if (n == 0) return 'O';
        *static_cast<uint8_t*>(f.value) = static_cast<uint8_t>(n);
        break;
      }
      case 'Y':
        *static_cast<uint8_t*>(f.value) = static_cast<uint8_t>(buf.ReadEnum(pos, symwords::TrackKinds));
        break;
      case 'X':
        if (buf.ReadTexture(pos, *static_cast<SymTexture*>(f.value))) return 'X';
        break;
      case 'F':
        if (static_cast<SymCustomValue*>(f.value)->Read(buf, pos, item)) return 'F';
        break;
      case 'G':
        buf.NextToken(pos, token);
        static_cast<SymDynSetting*>(f.value)->Parse(token);
        break;
      case 'M':
        if (SchemaReadMemory(buf, pos, *static_cast<SymMemory*>(f.value))) return 'M';
        break;
      case '%': {
        if (buf.NextToken(pos, token) == 0) return '%';
        SymItem* file = nullptr;
        if (CurrentScenery && SceneryHooks.findOrLoadFile)
          file = SceneryHooks.findOrLoadFile(*CurrentScenery, &item, symtype::SoundFile, false,
                                             "sounds\\" + token);
        *static_cast<SymItem**>(f.value) = file;
        break;
      }
      case 'U': {
        // The list grows with the text (the original's fixed 200 would drop or overrun points);
        // it stops at a word beginning with "end", or where the text gives no more tokens.
        points.clear();
        while (!buf.PeekEnd(pos)) {
          const SymPos at = pos;
          SymPoint p;
          buf.ReadPoint(pos, p);
          if (pos == at) break;  // the end of the text
          points.push_back(p);
          if (pos >= buf.TextEnd()) break;
        }
        *static_cast<int32_t*>(f.value) = static_cast<int32_t>(points.size());
        break;
      }
      case 'V':
        if (!points.empty()) *static_cast<std::vector<SymPoint>*>(f.value) = std::move(points);
        points.clear();
        break;
      default:
        break;
    }
    idle = pos == before ? idle + 1 : 0;
    if (idle > kMaxIdleEntries) return code == 'T' ? 'S' : code;
    ++index;
  }
}

// ---------------------------------------------------------------------------------------------
// Entries

namespace {
constexpr unsigned char kLongWord = 255;

// The word of `t` whose length field stands at `at`; `next` the length field of the word after it.
inline std::string_view WordIn(std::string_view t, size_t at, size_t* next) {
  size_t length = static_cast<unsigned char>(t[at]);
  size_t begin = at + 1;
  if (length == kLongWord) {
    length = 0;
    for (int k = 0; k < 4; ++k) length |= size_t{static_cast<unsigned char>(t[at + 1 + k])} << (8 * k);
    begin = at + 5;
  }
  if (next) *next = begin + length;
  return t.substr(begin, length);
}
}  // namespace

std::string_view SymEntries::WordAt(size_t at, size_t* next) const { return WordIn(text_.view(), at, next); }

size_t SymEntries::Offset(int i) const {
  const std::string_view t = text_.view();
  size_t at = 0;
  for (; i > 0 && at < t.size(); --i) WordIn(t, at, &at);
  return at;
}

int SymEntries::size() const {
  const std::string_view t = text_.view();
  int n = 0;
  for (size_t at = 0; at < t.size(); ++n) WordIn(t, at, &at);
  return n;
}

std::string_view SymEntries::operator[](int i) const {
  const size_t at = Offset(i);
  return at < text_.size() ? WordAt(at, nullptr) : std::string_view();
}

void SymEntries::Append(std::string& text, std::string_view word) {
  if (word.size() < kLongWord) {
    text += static_cast<char>(word.size());
  } else {
    text += static_cast<char>(kLongWord);
    for (int k = 0; k < 4; ++k) text += static_cast<char>((word.size() >> (8 * k)) & 0xFF);
  }
  text += word;
}

void SymEntries::push_back(std::string_view word) {
  std::string text = text_.str();
  Append(text, word);
  text_ = text;
}

void SymEntries::Set(int i, std::string_view word) {
  const size_t at = Offset(i);
  if (at >= text_.size()) return;
  size_t next = 0;
  WordAt(at, &next);
  // The word may be a view into this text: the new text is made whole before it replaces the old.
  std::string text(text_.view().substr(0, at));
  Append(text, word);
  text += text_.view().substr(next);
  text_ = text;
}

void SymEntries::Put(int i, std::string_view word) {
  const std::string_view t = text_.view();
  size_t at = 0;
  int n = 0;
  for (; n < i && at < t.size(); ++n) WordIn(t, at, &at);
  // The word may be a view into this text: the new text is made whole before it replaces the old,
  // in a text of this thread that keeps its room (a statement's words are put one by one).
  thread_local std::string text;
  text.clear();
  if (at >= t.size()) {
    text.reserve(t.size() + static_cast<size_t>(i - n) + word.size() + 5);
    text.assign(t);
    text.append(static_cast<size_t>(i - n), '\0');
    Append(text, word);
  } else {
    size_t next = 0;
    WordIn(t, at, &next);
    text.assign(t.substr(0, at));
    Append(text, word);
    text += t.substr(next);
  }
  text_ = text;
}

void SymEntries::resize(int n) {
  const int have = size();
  if (have >= n) return;
  std::string text = text_.str();
  text.append(static_cast<size_t>(n - have), '\0');  // empty words: a zero length each
  text_ = text;
}

std::vector<std::string> SymEntries::ToVector() const {
  const std::string_view t = text_.view();
  std::vector<std::string> words;
  for (size_t at = 0; at < t.size();) words.emplace_back(WordIn(t, at, &at));
  return words;
}

int SymEntries::Views(std::string_view* out, int most) const {
  const std::string_view t = text_.view();
  int n = 0;
  for (size_t at = 0; at < t.size(); ++n) {
    const std::string_view w = WordIn(t, at, &at);
    if (n < most) out[n] = w;
  }
  return n;
}

bool SymEntries::operator==(const std::vector<std::string>& words) const {
  const std::string_view t = text_.view();
  size_t at = 0;
  for (const std::string& w : words) {
    if (at >= t.size() || WordIn(t, at, &at) != w) return false;
  }
  return at >= t.size();
}

int SymItem::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  return SchemaRead(*this, buffer, pos, inComment);
}

char SymItem::ParamSchema(int&, SymField&, int&) { return '^'; }

// ---------------------------------------------------------------------------------------------
// Writing

std::string SchemaText(const SymItem& constItem, bool stream) {
  // The schema binds members for reading too, so it takes the item as changeable; writing only
  // reads through the bindings.
  SymItem& item = const_cast<SymItem&>(constItem);
  const bool inactive = !item.IsActive();
  std::string out;
  if (stream && inactive) out = "//";
  bool sep = false;
  int index = 0, aux = 0;
  for (int idle = 0; idle < kMaxIdleEntries;) {
    SymField f;
    f.writing = true;
    const char code = item.ParamSchema(index, f, aux);
    std::string piece;
    bool ends = false, clears = false;
    switch (code) {
      case '@':
        piece = f.literal;
        break;
      case '^':
        ends = true;
        clears = true;
        break;
      case ';':
        clears = true;
        ends = true;
        // The reader keeps a line's comment without the one separator after the closing word,
        // so one blank stands there again: the text reads back with the same comment.
        if (stream && !item.Trailing().empty()) piece = ' ' + item.Trailing();
        break;
      case '=':
        ends = true;
        piece = f.literal;
        if (stream && !item.Trailing().empty()) piece += ' ' + item.Trailing();
        break;
      case '~':
        clears = true;
        piece = inactive ? "\r\n//" : "\r\n";
        break;
      case 'E':
        piece = KeywordAt(f.literal, aux - 1);
        index += aux;
        break;
      case 'S':
        if (f.shortText)
          piece = static_cast<const SymString*>(f.value)->view();
        else
          piece = *static_cast<const std::string*>(f.value);
        break;
      case 'T':
        piece = (*static_cast<const SymEntries*>(f.value))[f.slot];
        break;
      case 'D':
        piece = PatternText(stream ? "0.###" : "0.#######", f.Number());
        break;
      case 'P':
        piece = PatternText(stream ? "0.######" : "0.#######", f.Number());
        break;
      case 'I':
        piece = std::to_string(*static_cast<const int32_t*>(f.value));
        break;
      case 'W':
        piece = std::to_string(*static_cast<const int16_t*>(f.value));
        break;
      case 'B':
        piece = std::to_string(*static_cast<const uint8_t*>(f.value));
        break;
      case '1':
        piece = ColourText(*static_cast<const uint32_t*>(f.value), true);
        break;
      case '2':
        piece = ColourText(*static_cast<const uint32_t*>(f.value), false);
        break;
      case '3':
        piece = FormatPoint(f.Point());
        break;
      case '6': {
        // Written in full: a changed camera must keep its placement.
        const auto& p = *static_cast<const SymPoint6*>(f.value);
        const char* pattern = stream ? "0.######" : "0.#######";
        piece = FormatPoint(p.p) + ' ' + PatternText(pattern, p.a) + ' ' + PatternText(pattern, p.b) + ' ' +
                PatternText(pattern, p.c);
        break;
      }
      case '8':
        piece = FormatTriangleVertex(static_cast<const SymVertices*>(f.value)->At(size_t(f.slot)));
        break;
      case 'O':
        piece = KeywordAt(symwords::Occupancy, *static_cast<const uint8_t*>(f.value) - 1);
        break;
      case 'Y':
        piece = KeywordAt(symwords::TrackKinds, *static_cast<const uint8_t*>(f.value) - 1);
        break;
      case 'X': {
        const auto& t = *static_cast<const SymTexture*>(f.value);
        piece = StripTextureExt(FileRefText(t.file));
        if (stream) piece = MaterialText(t) + piece;
        break;
      }
      case 'F':
        piece = static_cast<const SymCustomValue*>(f.value)->Text();
        break;
      case 'G':
        piece = static_cast<const SymDynSetting*>(f.value)->ToText();
        break;
      case 'M':
        if (stream) piece = static_cast<const SymMemory*>(f.value)->ToText();
        break;
      case '%':
        if (stream) piece = FileRefText(*static_cast<SymItem* const*>(f.value));
        break;
      default:  // ' ', '?', '|', 'U', 'V' and unknown codes write nothing
        break;
    }
    // Entries that write nothing leave the separator alone: clearing it there (as the original
    // did) glued the next value to the previous one ("0 00.5", a lights "10" for "1 0").
    if (clears) sep = false;
    if (sep && !piece.empty()) out += ' ';
    idle = piece.empty() ? idle + 1 : 0;
    if (!piece.empty()) sep = true;
    out += piece;
    if (code == '~' || code == ';') sep = false;
    if (ends) break;
    ++index;
  }
  return out;
}

std::string SymItem::ToText() const {
  if (IsConverted()) return "";
  std::string s;
  if (!IsModified() && TypeId() != symtype::Dynamic) {
    std::string_view span = SourceSpan();
    if (span.empty()) return "";
    if (span.size() > 4 && span.ends_with("\r\n\r\n"))
      span.remove_suffix(4);
    else if (span.ends_with("\r\n"))
      span.remove_suffix(2);
    s = span;
  } else {
    s = SchemaText(*this, false);
  }
  s += Category() != 0 ? "\r\n\r\n" : "\r\n";
  return s;
}

void SymItem::WriteTo(SymStream& out) const {
  if (IsConverted()) return;
  if (!IsModified() && TypeId() != symtype::Dynamic) {
    out.Write(SourceSpan());
    return;
  }
  if (WriteMarked(out)) return;
  out.Write(SchemaText(*this, true));
  WriteRest(out);
}

namespace {
// The statement written from its fields now (its WriteMarked then writes nothing).
thread_local const SymItem* writingFromFields = nullptr;
}  // namespace

std::string FieldsWritten(const SymItem& item) {
  const SymItem* was = writingFromFields;
  writingFromFields = &item;
  SymStringStream out;
  item.WriteTo(out);
  writingFromFields = was;
  return std::move(out.text);
}

bool SymItem::WriteMarked(SymStream& out) const {
  if (!IsModified() || IsConverted() || !IsActive() || writingFromFields == this || TypeId() == symtype::Dynamic ||
      TypeId() == symtype::Remark || TypeId() == symtype::Error || const_cast<SymItem*>(this)->AsPack())
    return false;
  const SymBuffer* source = Source();
  SymPack* owner = Owner();
  const SymPos begin = SpanBegin(), readEnd = ReadEnd(), end = SpanEnd();
  if (!source || !owner || !begin || !readEnd || !end || readEnd <= begin || end < readEnd) return false;
  // Bytes that hold an include's placeholder say another thing than its values: a statement
  // marked to write them (WriteWithValues) is written from its fields.
  if (std::string_view(begin, static_cast<size_t>(end - begin)).find("(p") != std::string_view::npos) return false;
  // The statement's bytes read again, by a plain reader of the same text (positions stay the
  // same), into a statement of the same kind that belongs nowhere: the reader its kind is made
  // with reads from the keyword at the span's start to where this one's reading ended.
  SymBuffer again(nullptr);
  again.ShareText(*source);
  again.StartReading();
  SymPos pos = begin;
  std::string keyword;
  if (again.NextToken(pos, keyword) == 0 || again.TokenStart() != begin) return false;
  const SymStatementEntry* entry = FindStatement(keyword);
  if (!entry) return false;
  std::unique_ptr<SymItem> twin(entry->create(*owner, again, pos, false));
  if (!twin || twin->TypeId() != TypeId() || twin->AsPack() || twin->Parse(&again, pos, false) != 0 ||
      twin->Source() != &again || twin->SpanBegin() != begin || twin->ReadEnd() != readEnd)
    return false;
  twin->SetSpanEnd(end);
  twin->flags |= symflag::Modified;
  std::string fields = FieldsWritten(*this);
  if (fields == FieldsWritten(*twin))
    out.Write(SourceSpan());
  else
    out.Write(fields);
  return true;
}
