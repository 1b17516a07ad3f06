#pragma once
// SymBuffer: one scenery text held in memory and cut into tokens; the only tokeniser of the
// scenery language. Besides tokens it reads the value types statements are made of. Readers never
// throw: they answer 0 for success or the failure character, which is also the schema code that
// uses them (Symschema.h).
//
// The running state of the tokeniser lives in the buffer's own SymItem part: `line` is the line
// counter and TokenStart() the start of the last token read. The reading position belongs to the
// caller and is passed by reference.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "scenery/Symclass.h"
#include "scenery/Symtext.h"

// A texture reference with an optional material block: three packed colours (white when not
// given) and the texture file (a SymFile from the loaded scenery; null without one).
struct SymTexture {
  uint32_t ambient = 0xFFFFFF, diffuse = 0xFFFFFF, specular = 0xFFFFFF;
  SymItem* file = nullptr;

  // The file's name after its first backslash, or "none" without a file.
  std::string FileText() const;
};

// "//" and what follows it: a comment to the line's end.
inline bool IsCommentToken(std::string_view s) { return s.size() >= 2 && s[0] == '/' && s[1] == '/'; }

class SymBuffer : public SymPack {
 public:
  explicit SymBuffer(SymPack* owner);
  SymBuffer(SymPack* owner, size_t length, const char* bytes);
  SymBuffer(SymPack* owner, std::string_view text);
  ~SymBuffer() override;

  // Replaces the text with a copy (statements holding spans into the old one must be gone).
  void SetText(const char* bytes, size_t length);
  void SetText(std::string_view text) { SetText(text.data(), text.size()); }
  // Reads the text of `other` in place (no copy): `other` keeps it, and must keep it unchanged
  // while this buffer or any statement read from it lives.
  void ShareText(const SymBuffer& other);
  const char* TextBegin() const { return text_.data(); }
  const char* TextEnd() const { return text_.data() + text_.size(); }
  size_t TextSize() const { return text_.size(); }
  bool HasText() const { return !text_.empty(); }
  std::string_view Content() const { return text_; }
  SymPos LineStart() const { return lineStart_; }

  // Puts the tokeniser at the start of the text: own source, line 1, token start and line start
  // at the text begin. Loaders call it before parsing.
  void StartReading();

  // Parses the whole text into the children (when there is text). Always true.
  bool Load(bool parse = true) override;
  // Parse progress in per mille (0 without text). The mode is for the loaded scenery. Safe to call
  // from another thread while the text is read.
  virtual int Progress(int mode) const;
  // The next token from `pos` into `token`: its length, 0 at the end of the text. A token
  // beginning with "//" or "/*" is an ordinary token here.
  virtual int NextToken(SymPos& pos, std::string& token);

  // The same token as a view (NextToken's answer): into the text itself when the buffer reads
  // with the plain tokeniser (no copy), else into the scratch text. Valid until the next read.
  int NextTokenView(SymPos& pos, std::string_view& token);

  // Whether the buffer reads with NextToken as defined here: the plain buffer, file and scenery
  // classes do; others (include files put parameters in place) may read otherwise. Known once the
  // object stands (not from constructors).
  bool PlainTokens() const { return plainTokens_ < 0 ? FindPlainTokens() : plainTokens_ == kPlain; }
  // Where a token that begins at `s` ends, as the plain tokeniser cuts it (`s` before `end`, in a
  // text followed by a NUL).
  static SymPos PlainTokenEnd(SymPos s, SymPos end);

  // Tokens of 'key=value' lines of other file formats.
  void NextKeyValue(SymPos& pos, std::string& token);
  bool TryNextKeyValue(SymPos& pos, std::string& token);
  // The rest of the current line (one leading blank or control byte dropped); does not move past
  // the line end.
  void RestOfLine(SymPos& pos, std::string& text);
  // The same rest of the line as a view into the text.
  std::string_view RestOfLine(SymPos& pos);
  // Moves to the start of the next token; the number of line feeds passed.
  int SkipToken(SymPos& pos);
  // A "//" comment following on the same line (with the rest of the line), or "".
  void TakeLineComment(SymPos& pos, std::string& text);
  // The same comment as the item's trailing text (kept as it was when the line has none and the
  // item had none).
  void TakeTrailing(SymPos& pos, SymItem& item);
  // True when the next token (after comment lines, which are consumed) begins with "end".
  bool PeekEnd(SymPos& pos);

  int ReadDouble(SymPos& pos, double& value);
  int ReadDoubleP(SymPos& pos, double& value);
  // The same numbers kept in 4 bytes: a decimal the text gave is kept as its code.
  int ReadDouble(SymPos& pos, SymNumber& value) { return ReadNumber(pos, value, 'D'); }
  int ReadDoubleP(SymPos& pos, SymNumber& value) { return ReadNumber(pos, value, 'P'); }
  int ReadInt(SymPos& pos, int32_t& value);
  int ReadWord(SymPos& pos, int16_t& value);
  int ReadByte(SymPos& pos, uint8_t& value);
  // 1-based number of the word in a list ";first;second;", 0 when absent.
  int ReadEnum(SymPos& pos, std::string_view list);
  int ReadColorReals(SymPos& pos, uint32_t& colour);
  int ReadColorBytes(SymPos& pos, uint32_t& colour);
  int ReadPoint(SymPos& pos, SymPoint& p);
  int ReadPoint(SymPos& pos, SymNumberPoint& p);
  int ReadPoint5(SymPos& pos, SymPoint5& p);
  int ReadPoint6(SymPos& pos, SymPoint6& p);
  int ReadVertex8(SymPos& pos, SymVertex& v);
  // The same vertex appended to the list, kept in the decimals the text gave where they fit.
  int ReadVertex8(SymPos& pos, SymVertices& into);
  // After a vertex appended to `into`: the vertices that follow, each after the word "end", taken
  // at once while they are the usual lines kept as places (see SymVertices). It stops before the
  // word of any other vertex and before the closing word, where reading goes on as after one vertex.
  void ReadVertexRun(SymPos& pos, SymVertices& into);
  int ReadTexture(SymPos& pos, SymTexture& texture);

  // The token start (the start of the last token read) and its setter. A buffer reading its own
  // text (its source is itself) also has it as the start of its span.
  SymPos TokenStart() const { return tokenStart_; }
  void SetTokenStart(SymPos p) {
    tokenStart_ = p;
    spanBegin_ = 0;
    if (p >= text_.data() && p <= text_.data() + text_.size()) {
      progressOffset_.store(p - text_.data(), std::memory_order_relaxed);
      if (ReadsItself()) spanBegin_ = static_cast<uint32_t>(p - text_.data()) + 1;
    }
  }
  // The same for a position known to lie in the text (the tokenisers' own).
  void SetTokenStartIn(SymPos p) {
    tokenStart_ = p;
    const ptrdiff_t offset = p - text_.data();
    progressOffset_.store(offset, std::memory_order_relaxed);
    spanBegin_ = ReadsItself() ? static_cast<uint32_t>(offset) + 1 : 0;
  }
  // Counts the line feed at `p` unless it was counted before (readers that pass text on their
  // own, such as block comments, keep the line counter right with it).
  void CountLineFeed(SymPos p) {
    if (p >= counted_) {
      ++line;
      lineStart_ = p + 1;
      counted_ = p + 1;
    }
  }

 protected:
  // The children read from this text, or from the buffer this one was told to read as (a copy of a
  // file's text, parsed elsewhere, reads as the file).
  bool OwnChildSource(SymBuffer*& buffer) const override {
    buffer = ChosenSource();
    if (!buffer) buffer = const_cast<SymBuffer*>(this);
    return true;
  }
  // Skips separators from `pos` (counting each line feed once); false at the end of the text.
  // Inline: every token begins here.
  bool SkipSeparators(SymPos& pos) {
    const char* end = TextEnd();
    if (pos < TextBegin()) pos = TextBegin();
    // Mostly one blank stands before a token. (The byte after it lies in the text or is the NUL
    // after the text, a separator: a token byte there lies in the text.)
    if (pos < end && *pos == ' ' && !IsSeparator(static_cast<unsigned char>(pos[1]))) {
      ++pos;
      return true;
    }
    while (pos < end && IsSeparator(static_cast<unsigned char>(*pos))) {
      if (*pos == '\n') CountLineFeed(pos);
      ++pos;
    }
    return pos < end;
  }
  // A token with comment lines skipped (the value readers); false when the text ends.
  bool NextValueToken(SymPos& pos, std::string& token, bool* sawComment = nullptr);
  // The same token as a view: into the text itself when this buffer reads with the plain
  // tokeniser (no copy), else into the scratch text. Valid until the next read.
  bool NextValueView(SymPos& pos, std::string_view& token, bool* sawComment = nullptr);
  // NextTokenView for a buffer that is not known to read with the plain tokeniser.
  int OtherTokenView(SymPos& pos, std::string_view& token);
  // Its plain tokeniser's part (defined where the readers use it).
  inline bool PlainValueView(SymPos& pos, std::string_view& token, bool* sawComment);
  // NextValueView for a buffer that reads with the include files' tokeniser.
  inline bool IncludeValueToken(SymPos& pos, std::string_view& token, bool* sawComment);
  // The include files' tokeniser's usual value, a token that holds no '(' (so no placeholder) and
  // is no comment, read in place as SymIncFile::NextTokenInPlace reads it; false, with nothing
  // changed but line feeds counted (once, as ever), for any other token or at the end of the text.
  inline bool IncludeValueView(SymPos& pos, std::string_view& token);
  // The include files' other usual value, a token that is one whole placeholder "(pN)": its entry
  // (empty for a number without one), as SymIncFile::NextTokenInPlace gives it, without a scan for
  // the token's end. False, with nothing changed but line feeds counted (once, as ever), for any
  // other token, for an entry that reads as a comment, or at the end of the text.
  inline bool IncludePlaceholderView(SymPos& pos, std::string_view& token);
  // The usual number (a sign, at most 15 digits, a point) read straight from the text of a plain
  // buffer in one pass; false, with `pos` and `value` as they were, for anything else, which the
  // general readers then take. (These three are defined where the readers use them.)
  inline bool ReadPlainNumber(SymPos& pos, double& value);
  // The same number left as its decimal: 1 to 15 digits as a whole number, how many of them stand
  // after the point, and the sign.
  inline bool ReadPlainDecimal(SymPos& pos, uint64_t& digits, int& decimals, bool& negative);
  // ReadPlainDecimal for the plain tokeniser or the include files' one.
  template <bool kIncludeFile>
  bool ReadDecimalToken(SymPos& pos, uint64_t& digits, int& decimals, bool& negative);
  // ReadPlainDecimal for a buffer that is not known to read with the plain tokeniser.
  bool ReadOtherDecimal(SymPos& pos, uint64_t& digits, int& decimals, bool& negative);
  // ReadNumber's usual case (a plain decimal read in place), and the rest of it.
  inline bool ReadPlainCode(SymPos& pos, SymNumber& value);
  // `n` such numbers of a plain buffer (or an include file) in one pass, each as its code where it
  // has one with at most 13 decimals (SymNumber::SetShortDecimal); false, with `pos` as it was, for
  // any other (the line feeds passed stay counted, once).
  template <bool kIncludeFile, int n>
  bool ReadPlainCodes(SymPos& pos, uint32_t (&codes)[n]);
  int ReadNumberRest(SymPos& pos, SymNumber& value, int failure);
  // The same number read by ReadPlainNumber, and as a whole number where it has no decimals
  // (`whole` is kNotWhole where it has).
  inline bool ReadPlainWhole(SymPos& pos, double& value, int64_t& whole);
  static constexpr int64_t kNotWhole = INT64_MIN;
  // A vertex of eight such numbers, each kept as its decimal (see ReadVertex8); false, with `pos`
  // as it was, for any other.
  bool ReadPlainVertex(SymPos& pos, uint32_t (&codes)[8]);
  // ReadPlainVertex's usual case, a vertex within 64 bytes read on masks of its bytes; false, with
  // nothing changed, for any other.
  bool ReadVertexLine(SymPos& pos, uint32_t (&codes)[8]);
  // The same line only checked (each number of at most eight digits), its first byte in `line`:
  // a vertex kept as its place in the text. False, with nothing changed, for any other.
  bool CheckVertexLine(SymPos& pos, const char*& line);
  // Past a vertex line taken from `s` (`feeds`: a bit for each line feed of its 64 bytes): the line
  // feeds counted, the token start at its last number (`last` bytes in), `pos` one past the line
  // (`after` bytes in).
  void PassVertexLine(SymPos& pos, const char* s, uint64_t feeds, unsigned last, unsigned after);
  // ReadDouble ('D': "undefined" reads as 0) or ReadDoubleP ('P') into a SymNumber. Most of these
  // (a statement's ranges and flags) are a lone digit after one blank ("0", "1"), read here in line
  // in the caller; any other number goes through ReadNumberAny.
  int ReadNumber(SymPos& pos, SymNumber& value, int failure) {
    const char* p = pos;
    if (plainTokens_ == kPlain && p >= TextBegin() && p < TextEnd() && *p == ' ') {
      // A digit after the blank lies in the text (the NUL after it is no digit): the byte after
      // the digit can be read.
      const unsigned digit = static_cast<unsigned char>(p[1]) - '0';
      if (digit <= 9 && IsSeparator(static_cast<unsigned char>(p[2]))) {
        SetTokenStartIn(p + 1);
        pos = p + 2;
        value.SetShortDecimal(digit);
        return 0;
      }
    }
    return ReadNumberAny(pos, value, failure);
  }
  int ReadNumberAny(SymPos& pos, SymNumber& value, int failure);
  static bool IsSeparator(unsigned char c) { return c <= 32 || c == ';'; }
  // Replaces the text with `n` bytes for the caller to fill (a file read straight into it); null
  // when the memory is not there, and the text is then empty.
  char* NewText(size_t n);
  // Keeps the first `n` bytes of a text being filled (the file gave fewer).
  void CutText(size_t n);

  std::string scratch_;  // token text of the value readers

 private:
  bool FindPlainTokens() const;
  // Whether the buffer reads with the include files' tokeniser (SymIncFile::NextToken as it stands),
  // whose tokens that hold no placeholder end at a separator only and take it with them.
  bool IncludeTokens() const {
    if (plainTokens_ < 0) FindPlainTokens();
    return plainTokens_ == kIncludeFile;
  }

  SymText text_;
  SymPos tokenStart_ = nullptr;
  SymPos lineStart_ = nullptr;
  SymPos counted_ = nullptr;  // line feeds before this position are counted
  // Whether the buffer's class reads with the tokeniser above (kPlain), with the include files'
  // (kIncludeFile), another one (0), not yet known (-1).
  static constexpr int8_t kPlain = 1, kIncludeFile = 2;
  mutable int8_t plainTokens_ = -1;
  std::atomic<int64_t> progressOffset_{-1};
  // The text's length for Progress(), which another thread calls while SetText replaces the text.
  std::atomic<int64_t> progressSize_{0};
};

inline SymPos SymItem::AtIn(const SymBuffer& source, uint32_t offset) {
  if (!offset || offset - 1 > source.TextSize()) return nullptr;
  return source.TextBegin() + (offset - 1);
}

inline uint32_t SymItem::OffsetIn(const SymBuffer& source, SymPos p) {
  if (!p) return 0;
  const char* text = source.TextBegin();
  if (p < text || p > source.TextEnd() || static_cast<size_t>(p - text) >= UINT32_MAX) return 0;
  return static_cast<uint32_t>(p - text) + 1;
}

inline SymPos SymItem::SpanBeginIn(const SymBuffer& source) const { return AtIn(source, spanBegin_); }

inline void SymItem::SetSpanEndIn(const SymBuffer& source, SymPos p) {
  spanLength_ = Pack(OffsetIn(source, p), kFarEnd);
}

inline void SymItem::SetReadEndIn(const SymBuffer& source, SymPos p) {
  readLength_ = Pack(OffsetIn(source, p), kFarRead);
}
