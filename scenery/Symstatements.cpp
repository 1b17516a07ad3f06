#include "scenery/Symstatements.h"

#include "platform/Text1250.h"
#include "scenery/Symregistry.h"

std::string DefaultTextureExt = "TGA";
std::string DefaultPhysicsExt = "FIZ";

std::string StripVehicleSuffix(std::string_view name) {
  if (name.size() > 4 && name.ends_with("_DUMB")) return std::string(name.substr(0, name.size() - 5));
  if (name.ends_with("DUMB") || name.ends_with("WRAK")) {
    if (name.size() > 4) return std::string(name.substr(0, name.size() - 4));
  }
  return std::string(name);
}

// ---------------------------------------------------------------------------------------------
// Remarks and error items

SymRemark::~SymRemark() { delete Owned(); }

bool SymRemark::OwnComment(std::string_view& text) const {
  if (!(text_ & 1)) {
    const std::string* owned = Owned();
    text = owned ? std::string_view(*owned) : std::string_view();
    return true;
  }
  const size_t n = text_ >> 1;
  const SymPos begin = SpanBegin();
  // A text replaced under the remark no longer holds its bytes: none rather than foreign ones.
  text = begin && n <= static_cast<size_t>(Source()->TextEnd() - begin) ? std::string_view(begin, n)
                                                                        : std::string_view();
  return true;
}

std::string* SymRemark::EditOwnComment() {
  if (text_ & 1) {
    std::string_view bytes;
    OwnComment(bytes);
    text_ = reinterpret_cast<uintptr_t>(new std::string(bytes));
  } else if (!text_) {
    text_ = reinterpret_cast<uintptr_t>(new std::string);
  }
  return Owned();
}

bool SymRemark::TakeCommentLine(SymBuffer& buffer, std::string_view marker, SymPos& pos, SymItem*&) {
  const bool newLine = marker == "+";
  if (newLine || marker == "*") {
    // The rest of the line (one blank before it left out).
    const std::string_view rest = buffer.RestOfLine(pos);
    const SymPos from = rest.data();
    // While the text grows as the source runs on, it stays a count of the source's bytes.
    const SymPos begin = SpanBegin();
    bool counted = false;
    if (begin && Source() == &buffer && (text_ & 1 || !text_)) {
      const SymPos at = begin + (text_ >> 1);
      counted = !newLine ? from == at
                         : buffer.TextEnd() - at >= 2 && at[0] == '\r' && at[1] == '\n' && from == at + 2;
      if (counted) text_ = static_cast<uintptr_t>(pos - begin) << 1 | 1;
    }
    if (!counted) {
      std::string& comment = *EditOwnComment();
      if (newLine) comment += "\r\n";
      comment += rest;
    }
  }
  // The line ends up to the next word, as a statement's reader counts them.
  SetReadEnd(pos);
  int breaks = 0;
  for (SymPos p = pos; p < buffer.TextEnd() && (static_cast<unsigned char>(*p) <= 32 || *p == ';'); ++p)
    breaks += *p == '\n';
  SetLineBreaks(breaks);
  return true;
}

std::string SymRemark::ToText() const {
  if (IsConverted()) return "";
  if (!IsModified() && !SourceSpan().empty()) return std::string(SourceSpan());
  return Comment().empty() ? std::string() : std::string(Comment()) + "\r\n";
}

// An unchanged remark or error item is its source text: written from the span it keeps the
// blank lines after it and, for an error item, the whole unreadable statement (its own text holds
// only the rest of the failing line, or nothing when the parser skipped to a closing word).
void SymRemark::WriteTo(SymStream& out) const {
  if (IsConverted()) return;
  if (!IsModified() && !SourceSpan().empty()) {
    out.Write(SourceSpan());
    return;
  }
  if (Comment().empty()) return;
  out.Write(Comment());
  WriteRest(out, 0);
}

int SymError::Parse(SymBuffer* buffer, SymPos&, bool) {
  if (!buffer) return 1;
  SetSource(buffer);
  if (line == 0) line = buffer->line;
  if (!SpanBegin()) SetSpanBegin(buffer->TokenStart());
  if (position) buffer->SetTokenStart(position);
  return code;
}

std::string SymError::Text(int part) const {
  switch (part) {
    case 0:
      return std::string(Comment());
    case 1:
      if (!SpanBegin() || !position || position <= SpanBegin()) return "?";
      return std::string(SpanBegin(), position);
    case 2:
      if (!position || !SpanEnd() || SpanEnd() <= position) return "?";
      return std::string(position, SpanEnd());
    case 3:
      return std::string(1, static_cast<char>(code));
    default:
      return "";
  }
}

std::string SymError::ToText() const { return SymRemark::ToText(); }

void SymError::WriteTo(SymStream& out) const {
  // Error items stay unchanged text: also a "modified" one writes its span when it has one, since
  // it has no fields to rebuild the statement from.
  if (IsConverted()) return;
  if (!SourceSpan().empty()) {
    out.Write(SourceSpan());
    return;
  }
  SymRemark::WriteTo(out);
}

// ---------------------------------------------------------------------------------------------
// Global statements

char SymSky::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("sky");
      return '@';
    case 1:
      f.Set(model);
      return 'S';
    case 2:
      f.Word("endsky");
      return '=';
    default:
      return '^';
  }
}

char SymTime::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("time");
      return '@';
    case 1:
      f.Set(text1);
      return 'S';
    case 2:
      f.Set(text2);
      return 'S';
    case 3:
      f.Set(text3);
      return 'S';
    case 4:
      f.Word("endtime");
      return '=';
    default:
      return '^';
  }
}

char SymAtmo::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("atmo");
      return '@';
    case 1:
      f.Set(colour1);
      return '1';
    case 2:
      f.Set(distance1);
      return 'D';
    case 3:
      f.Set(distance2);
      return 'D';
    case 4:
      f.Set(colour2);
      return '1';
    case 5:
    case 6:
      f.Word("endatmo");
      // A statement read without its last value is written without it, unless a tool has set one.
      if (f.writing && !hasLastValue && lastValue == 0) return '=';
      return '?';
    case 7:
      if (!f.writing) hasLastValue = true;
      f.Set(lastValue);
      return 'P';
    case 8:
      f.Word("endatmo");
      return '=';
    default:
      return '^';
  }
}

char SymLight::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("light");
      return '@';
    case 1:
      f.Set(direction);
      return '3';
    case 2:
      f.Set(colour1);
      return '1';
    case 3:
      f.Set(colour2);
      return '1';
    case 4:
      f.Set(colour3);
      return '1';
    case 5:
      f.Word("endlight");
      return '=';
    default:
      return '^';
  }
}

char SymCamera::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("camera");
      return '@';
    case 1:
      f.Set(placement);
      return '6';
    case 2:
    case 3:
      f.Word("endcamera");
      // Without a number (still -1) the camera is written as it was read, ending here.
      if (f.writing && number == -1) return '=';
      return '?';
    case 4:
      f.Set(number);
      return 'W';
    case 5:
      f.Word("endcamera");
      return '=';
    default:
      return '^';
  }
}

char SymFirstInit::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("FirstInit");
      return '@';
    case 1:
      return ';';
    default:
      return '^';
  }
}

char SymRotate::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      f.Word("rotate");
      return '@';
    case 1:
      f.Set(angles);
      return '3';
    case 2:
      return ';';
    default:
      return '^';
  }
}

// The block's words are read up to the closing word (matched without case, as the word-list
// reader does) and kept; comment lines inside stay whole words followed by a line break. A text
// that ends before the closing word fails the statement instead of reading on without end, and
// a block read inside a comment closes at its commented closing word rather than swallowing the
// live statements after it; without one it ends with its comment (at the first line that does
// not begin with "//", or at the end of the text).
int SymDescription::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SetSource(buffer);
  if (line == 0) line = buf.line;
  if (!SpanBegin()) SetSpanBegin(buf.TokenStart());
  SetActive(!inComment);
  words.clear();
  const std::string closing(Closing());
  std::string token;
  // A comment word may end at a lone carriage return, with words after it on the same counted
  // line: those must be written on a line of their own, or a rebuild would comment them out.
  bool afterComment = false;
  for (;;) {
    const int lineBefore = buf.line;
    const SymPos wordEnd = pos;
    const bool more = buf.NextToken(pos, token) > 0;
    const bool commentLine = token.size() >= 2 && token[0] == '/' && token[1] == '/';
    if (!IsActive() && (!more || (buf.line > lineBefore && !commentLine))) {
      pos = wordEnd;
      SetReadEnd(pos);
      SetLineBreaks(buf.SkipToken(pos));
      return 0;
    }
    if (!more) return 'E';
    if (buf.line > lineBefore || afterComment) words.emplace_back("\n");
    afterComment = false;
    if (!IsActive() && commentLine) {
      // A block commented out line by line: its words (and its closing word) carry "//", which
      // the writer puts back at each line break.
      token.erase(0, 2);
      if (token.empty()) continue;
    } else if (commentLine) {
      SymPos from = buf.TokenStart();
      buf.RestOfLine(from, token);
      pos = from;
      words.push_back(token);
      afterComment = true;
      continue;
    }
    if (plat::EqualNoCase1250(token, closing)) {
      closingWord = token;
      buf.TakeTrailing(pos, *this);
      SetReadEnd(pos);
      SetLineBreaks(buf.SkipToken(pos));
      return 0;
    }
    words.push_back(token);
  }
}

char SymDescription::ParamSchema(int& index, SymField& f, int&) {
  const int n = static_cast<int>(words.size());
  if (index == 0) {
    f.Word(Keyword());
    return '@';
  }
  if (index >= 1 && index <= n) {
    std::string& w = words[static_cast<size_t>(index - 1)];
    if (w == "\n") return '~';
    f.Set(w);
    return 'S';
  }
  if (index == n + 1) {
    f.Word(closingWord.empty() ? Closing() : std::string_view(closingWord));
    return '@';
  }
  if (index == n + 2) return ';';
  return '^';
}

namespace {
const SymStatementRegistrar kSky("sky", CreateStatement<SymSky>);
const SymStatementRegistrar kTime("time", CreateStatement<SymTime>);
const SymStatementRegistrar kAtmo("atmo", CreateStatement<SymAtmo>);
const SymStatementRegistrar kLight("light", CreateStatement<SymLight>);
const SymStatementRegistrar kCamera("camera", CreateStatement<SymCamera>);
const SymStatementRegistrar kFirstInit("FirstInit", CreateStatement<SymFirstInit>);
const SymStatementRegistrar kDescription("description", CreateStatement<SymDescription>);
const SymStatementRegistrar kConfig("config", CreateStatement<SymConfig>);
const SymStatementRegistrar kRotate("rotate", CreateStatement<SymRotate>);
const SymStatementRegistrar kIncfile("incfile", CreateStatement<SymUnknown>, true);
}  // namespace
