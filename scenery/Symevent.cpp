#include "scenery/Symevent.h"

#include <cstring>
#include <stdexcept>

#include "scenery/Symbuffer.h"
#include "scenery/Symregistry.h"

namespace {

using EventFactory = SymEvent* (*)(SymPack*);
template <class T>
SymEvent* Make(SymPack* owner) {
  return new T(owner);
}

// By kind code - 141; "voltage" and "friction" share a class, as do the pairs below.
constexpr EventFactory kFactories[] = {
    Make<SymLights>,         Make<SymAnimation>,    Make<SymTrackVel>,     Make<SymUpdateValues>,
    Make<SymGetValues>,      Make<SymPutValues>,    Make<SymMultiple>,     Make<SymSwitch>,
    Make<SymEventSound>,     Make<SymEventWhoIs>,   Make<SymAddValues>,    Make<SymEventCopyValues>,
    Make<SymEventLogValues>, Make<SymEventVoltage>, Make<SymEventVoltage>, Make<SymEventVisible>,
};

const SymStatementRegistrar kEvent("event", CreateEventByKind);

// The lists the events read their words from, known when the program is built.
constexpr SymWordList kEventKinds(symwords::EventKinds);
constexpr SymWordList kLightsWords(";endevent;0;1;2;3;");
constexpr SymWordList kValuesEnds(";endevent;condition;");
constexpr SymWordList kMemCompare(";memcompare;");

}  // namespace

SymItem* CreateEventByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment) {
  const SymPos eventStart = buffer.TokenStart();
  // A buffer that reads its text as it stands gives the words as views into it; another one's
  // words are copied here, as its readers may reuse one text for every word.
  const bool plain = buffer.PlainTokens();
  // Texts of this thread that keep their room: nothing reads another statement's head before
  // these words are taken.
  thread_local std::string nameText, targetText;
  std::string_view name, target;
  buffer.NextTokenView(pos, name);
  if (!plain) name = nameText.assign(name);
  const int word = ReadListWord(buffer, pos, kEventKinds);
  const int kind = 140 + word;
  const SymPos kindStart = buffer.TokenStart();
  int16_t delay = 0;
  buffer.ReadWord(pos, delay);  // a delay that is no number reads as 0, unreported
  buffer.NextTokenView(pos, target);
  if (!plain) target = targetText.assign(target);
  buffer.SetTokenStart(eventStart);
  if (word < 1 || word > 16) {
    pos = kindStart;
    return new SymError(&owner, 'E', kindStart);
  }
  SymEvent* e = kFactories[word - 1](&owner);
  // The statement's span starts at its keyword, where the token start is left for the reader of
  // its parameters (which takes the buffer as its source), so the words read as views into the
  // text can be kept as their places from there.
  if (!plain || !e->KeepWordsAsRead(name, target, eventStart, buffer.TextEnd())) e->SetWords(name, target);
  e->kind = static_cast<uint8_t>(kind);
  e->delay = delay;
  e->SetActive(!inComment);
  return e;
}

SymEvent::~SymEvent() { FreeWords(); }

void SymEvent::FreeWords() {
  if (words_ && !(words_ & 1)) delete[] reinterpret_cast<char*>(static_cast<uintptr_t>(words_));
  words_ = 0;
}

bool SymEvent::KeepWordsAsRead(std::string_view name, std::string_view target, SymPos begin, SymPos end) {
  uint64_t places = 1;
  const auto place = [&](std::string_view word, unsigned shift) {
    // A word missing at the end of the text is an empty view of no text: it reads back as "".
    if (word.empty()) return true;
    const SymPos at = word.data();
    if (at < begin || at >= end || static_cast<size_t>(end - at) < word.size() ||
        static_cast<size_t>(at - begin) > UINT16_MAX || word.size() > UINT8_MAX)
      return false;
    places |= (static_cast<uint64_t>(at - begin) | static_cast<uint64_t>(word.size()) << 16) << shift;
    return true;
  };
  if (!place(name, kNameShift) || !place(target, kTargetShift)) return false;
  if (words_) FreeWords();
  words_ = places;
  return true;
}

void SymEvent::SetWords(std::string_view name, std::string_view target) {
  uint64_t made = 0;
  if (!name.empty() || !target.empty()) {
    if (name.size() > UINT32_MAX || target.size() > UINT32_MAX) throw std::length_error("SymEvent");
    // Made before the old words go: either word may be a view into them.
    char* block = new char[8 + name.size() + target.size()];
    const uint32_t sizes[2] = {static_cast<uint32_t>(name.size()), static_cast<uint32_t>(target.size())};
    std::memcpy(block, sizes, sizeof sizes);
    if (!name.empty()) std::memcpy(block + 8, name.data(), name.size());
    if (!target.empty()) std::memcpy(block + 8 + name.size(), target.data(), target.size());
    made = reinterpret_cast<uintptr_t>(block);
  }
  if (words_) FreeWords();
  words_ = made;
}

std::string_view SymEvent::Word(unsigned shift) const {
  if (!(words_ & 1)) {
    if (!words_) return "";
    const char* block = reinterpret_cast<const char*>(static_cast<uintptr_t>(words_));
    uint32_t sizes[2];
    std::memcpy(sizes, block, sizeof sizes);
    return shift == kNameShift ? std::string_view(block + 8, sizes[0])
                               : std::string_view(block + 8 + sizes[0], sizes[1]);
  }
  const size_t offset = (words_ >> shift) & 0xFFFF, length = (words_ >> (shift + 16)) & 0xFF;
  if (length == 0) return "";
  SymPos begin, end;
  // A text replaced under the event no longer holds its words: none rather than foreign ones.
  if (!SpanText(begin, end) || static_cast<size_t>(end - begin) < offset + length) return "";
  return std::string_view(begin + offset, length);
}

void SymEvent::Rename(std::string_view newName) {
  SetEventName(newName);
  MarkModified();
}

std::string_view SymEvent::KindWord() const { return KeywordAt(symwords::EventKinds, int(kind) - 141); }

std::string SymEvent::HeadText() const {
  std::string s = "event ";
  s += EventName();
  s += ' ';
  s += KindWord();
  s += ' ';
  s += std::to_string(delay);
  s += ' ';
  s += Target();
  s += ' ';
  return s;
}

void SymEvent::WriteTo(SymStream& out) const {
  // Converted events and events read inside a comment leave the file.
  if (!IsActive()) return;
  if (WriteMarked(out)) return;
  if (IsModified()) out.Write(HeadText());
  SymItem::WriteTo(out);
}

// ---------------------------------------------------------------------------------------------

namespace {
// The digits of a lights event with more than fit in the value, all of them, one a byte.
struct ManyDigits : SymItem::Extra {
  std::vector<uint8_t> digits;
};
// Writing walks the digits with the schema's index at kWriteFrom and above: two steps a digit,
// the low bit telling whether the digits come from the value rather than from those read.
constexpr int kWriteFrom = 1 << 20;
int WriteIndex(uint32_t next, bool fromValue) { return kWriteFrom + static_cast<int>(2 * next) + fromValue; }
}  // namespace

void SymLights::SetLights(uint32_t value, int count) {
  lights = value;
  if (count > 16) count = 16;
  if (count < 0) count = 0;
  if (kindByte_ == kManyDigits) SetExtra(nullptr);
  kindByte_ = static_cast<uint8_t>(count);
}

int SymLights::DigitCount() const {
  if (kindByte_ != kManyDigits) return kindByte_;
  const auto* many = static_cast<const ManyDigits*>(FindExtra());
  return many ? static_cast<int>(many->digits.size()) : 0;
}

uint8_t SymLights::Digit(int i) const {
  if (i < 0) return 0;
  if (kindByte_ != kManyDigits)
    return i < kindByte_ ? static_cast<uint8_t>((lights >> (2 * (kindByte_ - 1 - i))) & 3) : 0;
  const auto* many = static_cast<const ManyDigits*>(FindExtra());
  return many && static_cast<size_t>(i) < many->digits.size() ? many->digits[static_cast<size_t>(i)] : 0;
}

// Called before the digit enters `lights`, which then holds the digits before it.
void SymLights::AddDigit(uint8_t d) {
  if (kindByte_ < kPackedDigits) {
    ++kindByte_;
    return;
  }
  auto* many = kindByte_ == kManyDigits ? static_cast<ManyDigits*>(FindExtra()) : nullptr;
  if (!many) {
    many = new ManyDigits;
    many->digits.reserve(2 * kPackedDigits);
    for (int i = 0; i < kindByte_; ++i) many->digits.push_back((lights >> (2 * (kindByte_ - 1 - i))) & 3);
    SetExtra(many);
    kindByte_ = kManyDigits;
  }
  many->digits.push_back(d);
}

int SymLights::ValueDigitCount() const {
  const int have = DigitCount();
  // No digits read and none set: none written.
  if (have == 0 && lights == 0) return 0;
  int need = 1;
  while (need < 16 && (lights >> (2 * need)) != 0) ++need;
  return need > have ? need : (have > 16 ? 16 : have);
}

uint32_t SymLights::DigitsValue() const {
  if (kindByte_ != kManyDigits) return lights;
  uint32_t v = 0;
  const auto* many = static_cast<const ManyDigits*>(FindExtra());
  if (many)
    for (uint8_t d : many->digits) v = v * 4 + d;
  return v;
}

// The events of a scenery come by the ten thousand: the usual kinds read their fields straight, as
// their schemas below describe them (in order, with their failure codes).
int SymLights::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  // Digits up to "endevent"; any other word ends the statement as well.
  for (;;) {
    const int word = ReadListWord(buf, pos, kLightsWords);
    if (word < 2) return SchemaReadEnd(*this, buf, pos);
    const uint8_t d = static_cast<uint8_t>(word - 2);
    AddDigit(d);
    lights = lights * 4 + d;
  }
}

char SymLights::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      // The digits of the value: as many as it needs, at least as many as were read, at most the
      // 16 it holds. Beyond 16 the digits as read, unless a tool changed the value.
      if (f.writing) index = WriteIndex(0, DigitsValue() != lights || kindByte_ != kManyDigits) - 1;
      return ' ';
    case 1:
      f.Word(";endevent;0;1;2;3;");
      return 'E';
    case 2:
      return '*';
    case 3:
      return ';';
    case 4:
    case 5:
    case 6:
    case 7:
      if (!f.writing) {
        const uint8_t d = static_cast<uint8_t>(index - 4);
        AddDigit(d);
        lights = lights * 4 + d;
      }
      index = 0;  // next 1
      return '|';
    default:
      if (!f.writing || index < kWriteFrom) return '^';
      break;
  }
  // Writing: the next digit, or "endevent" after the last one. The walker adds `aux` to the index
  // of a word list, and one more, before it asks again.
  const uint32_t next = static_cast<uint32_t>(index - kWriteFrom) / 2;
  const bool fromValue = (index - kWriteFrom) & 1;
  const uint32_t count = static_cast<uint32_t>(fromValue ? ValueDigitCount() : DigitCount());
  f.Word(";endevent;0;1;2;3;");
  if (next < count) {
    aux = (fromValue ? (lights >> (2 * (count - 1 - next))) & 3 : Digit(static_cast<int>(next))) + 2;
    index = WriteIndex(next + 1, fromValue) - aux - 1;
  } else {
    aux = 1;
    index = 1;  // next 3: the end of the line
  }
  return 'E';
}

char SymAnimation::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Word(";rotate;translate;");
      if (f.writing) aux = mode == 2 ? 2 : 1;  // an unset mode is written as the default "rotate"
      return 'E';
    case 2:
      return '^';
    case 3:
    case 4:
      if (!f.writing && mode == 0) mode = static_cast<uint8_t>(index - 2);
      index = 4;  // next 5
      return '|';
    case 5:
      f.Set(submodel);
      return 'S';
    case 6:
      f.Set(vector);
      return '3';
    case 7:
      f.Set(speed);
      return 'P';
    case 8:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

char SymTrackVel::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(velocity);
      return 'P';
    case 2:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

namespace {
struct Condition : SymItem::Extra {
  SymMemory value;
};
const SymMemory kNoCondition;
}  // namespace

const SymMemory& SymUpdateValues::ConditionValue() const {
  const auto* condition = static_cast<const Condition*>(FindExtra());
  return condition ? condition->value : kNoCondition;
}

SymMemory& SymUpdateValues::EditConditionValue() {
  auto* condition = static_cast<Condition*>(FindExtra());
  if (!condition) {
    condition = new Condition;
    SetExtra(condition);
  }
  return condition->value;
}

int SymUpdateValues::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  if (SchemaReadMemory(buf, pos, value)) return 'M';
  const int closing = ReadListWord(buf, pos, kValuesEnds);
  if (closing == 0) return '^';
  if (closing == 1) return SchemaReadEnd(*this, buf, pos);
  SetHasCondition(true);
  if (ReadListWord(buf, pos, kMemCompare) == 0) return '^';
  if (SchemaReadMemory(buf, pos, EditConditionValue())) return 'M';
  return SchemaReadClosing(*this, buf, pos, "endevent");
}

char SymUpdateValues::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(value);
      return 'M';
    case 2:
      f.Word(";endevent;condition;");
      // A condition that was read, or one a tool filled in, is written.
      if (f.writing) aux = HasCondition() || !(ConditionValue() == SymMemory{}) ? 2 : 1;
      return 'E';
    case 3:
      return '^';
    case 4:
      return ';';
    case 5:
      if (!f.writing) SetHasCondition(true);
      f.Word(";memcompare;");
      if (f.writing) aux = 1;
      return 'E';
    case 6:
      return '^';
    case 7:
      f.Set(EditConditionValue());
      return 'M';
    case 8:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

char SymGetValues::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

int SymPutValues::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  if (buf.ReadPoint(pos, position)) return '3';
  if (SchemaReadMemory(buf, pos, value)) return 'M';
  return SchemaReadClosing(*this, buf, pos, "endevent");
}

char SymPutValues::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(position);
      return '3';
    case 2:
      f.Set(value);
      return 'M';
    case 3:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

void SymPutValues::Transform(const SymTransform& t) {
  position.Transform(t);
  MarkModified();
}

int SymSwitch::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  if (buf.ReadByte(pos, state)) return 'B';
  return SchemaReadClosing(*this, buf, pos, "endevent");
}

char SymSwitch::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(state);
      return 'B';
    case 2:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

char SymEventSound::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(firstValue);
      return 'D';
    case 2:
      f.Word("endevent");
      return f.writing && !hasSecondValue && secondValue == -1 ? '=' : '?';
    case 3:
      if (!f.writing) hasSecondValue = true;
      f.Set(secondValue);
      return 'W';
    case 4:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

char SymEventWhoIs::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Word("endevent");
      return f.writing && !hasMask && mask == 7 ? '=' : '?';
    case 2:
      if (!f.writing) hasMask = true;
      f.Set(mask);
      return 'W';
    case 3:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

char SymEventCopyValues::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(sourceName);
      return 'S';
    case 2:
      f.Word("endevent");
      return f.writing && !hasMask && mask == 7 ? '=' : '?';
    case 3:
      if (!f.writing) hasMask = true;
      f.Set(mask);
      return 'W';
    case 4:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

char SymEventVoltage::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(parameter);
      return 'S';
    case 2:
      f.Word("endevent");
      return f.writing && !hasValue && value == 0 ? '=' : '?';
    case 3:
      if (!f.writing) hasValue = true;
      f.Set(value);
      return 'D';
    case 4:
      f.Word("endevent");
      return '=';
    default:
      return '^';
  }
}

namespace {
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; }
}  // namespace

// The names run up to "endevent"; comment lines between them are skipped. The list grows as the
// text demands (the original kept 20), and a text that ends before "endevent" fails the statement,
// so that the parser keeps it as an error item rather than reading on without end.
int SymMultiple::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  // From here on the buffer is the source: spans are set and read in it without asking.
  SetSource(buffer);
  SetSpanBeginIn(buf, buf.TokenStart());
  if (line == 0) line = buf.line;
  namesAt_ = 0;
  // Names read by the plain tokeniser, with nothing but separators between and after them, read
  // back the same from the text. Such names are views into the text, put in the list only where
  // it turns out they are needed there; the others go into it at once.
  bool asRead = buf.PlainTokens();
  SymPos first = nullptr;
  std::string packed, rest;
  thread_local std::vector<std::string_view> views;
  views.clear();
  const auto pack = [&] {
    for (std::string_view v : views) SymEntries::Append(packed, v);
    views.clear();
  };
  std::string_view word;
  for (;;) {
    if (buf.NextTokenView(pos, word) == 0) {
      pack();
      names_.Adopt(packed);
      return '=';
    }
    if (word == "endevent" || (!IsActive() && word == "//endevent")) break;
    if (IsCommentToken(word)) {
      asRead = false;
      pack();
      buf.RestOfLine(pos, rest);
      continue;
    }
    if (asRead) {
      if (!first) first = word.data();
      asRead = pos < buf.TextEnd() && IsSeparator(*pos);
      views.push_back(word);
      if (!asRead) pack();
    } else {
      SymEntries::Append(packed, word);
    }
  }
  const SymPos begin = SpanBeginIn(buf);
  if (asRead && first && begin && first >= begin && static_cast<uint64_t>(first - begin) < UINT32_MAX) {
    namesAt_ = static_cast<uint32_t>(first - begin) + 1;
    names_.clear();
  } else {
    pack();
    names_.Adopt(packed);
  }
  return SchemaReadEnd(*this, buf, pos);
}

bool SymMultiple::NextName(size_t& at, std::string_view& name) const {
  if (!namesAt_) {
    if (at >= names_.Bytes()) return false;
    name = names_.Next(at);
    return true;
  }
  const SymPos begin = SpanBegin();
  if (!begin) return false;
  const SymPos end = Source()->TextEnd();
  if (static_cast<size_t>(end - begin) < namesAt_ - 1) return false;
  const SymPos start = begin + (namesAt_ - 1);
  if (static_cast<size_t>(end - start) < at) return false;
  SymPos p = start + at;
  while (p < end && IsSeparator(*p)) ++p;
  SymPos q = p;
  while (q < end && !IsSeparator(*q)) ++q;
  const std::string_view word(p, static_cast<size_t>(q - p));
  // The list read ends at "endevent" ("//endevent" in a commented statement; it held no other
  // comment).
  if (word.empty() || word == "endevent" || IsCommentToken(word)) return false;
  name = word;
  at = static_cast<size_t>(q - start);
  return true;
}

std::vector<std::string> SymMultiple::NameList() const {
  std::vector<std::string> names;
  std::string_view name;
  for (size_t at = 0; NextName(at, name);) names.emplace_back(name);
  return names;
}

int SymMultiple::NameCount() const {
  int n = 0;
  std::string_view name;
  for (size_t at = 0; NextName(at, name);) ++n;
  return n;
}

SymEntries& SymMultiple::EditNames() {
  if (namesAt_) {
    std::string packed;
    std::string_view name;
    for (size_t at = 0; NextName(at, name);) SymEntries::Append(packed, name);
    namesAt_ = 0;
    names_.Adopt(packed);
  }
  return names_;
}

// Written word by word: `aux` keeps where the next name starts (the walker leaves it alone for
// these codes), so a long list is written in one pass.
char SymMultiple::ParamSchema(int& index, SymField& f, int& aux) {
  if (index == 0) {
    aux = 0;
    return ' ';
  }
  if (aux < 0) return '^';  // the closing word was given
  size_t at = static_cast<size_t>(aux);
  std::string_view name;
  if (NextName(at, name)) {
    f.Word(name);
    aux = at <= INT32_MAX ? static_cast<int>(at) : -1;
    return '@';
  }
  aux = -1;
  f.Word("endevent");
  return '=';
}
