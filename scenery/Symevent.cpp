#include "scenery/Symevent.h"

#include "scenery/Symregistry.h"

namespace {

bool IsCommentToken(std::string_view s) { return s.size() >= 2 && s[0] == '/' && s[1] == '/'; }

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

}  // namespace

SymItem* CreateEventByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment) {
  const SymPos eventStart = buffer.TokenStart();
  std::string name, target;
  buffer.NextToken(pos, name);
  const int word = buffer.ReadEnum(pos, symwords::EventKinds);
  const int kind = 140 + word;
  const SymPos kindStart = buffer.TokenStart();
  int16_t delay = 0;
  buffer.ReadWord(pos, delay);  // a delay that is no number reads as 0, unreported
  buffer.NextToken(pos, target);
  buffer.SetTokenStart(eventStart);
  if (word < 1 || word > 16) {
    pos = kindStart;
    return new SymError(&owner, 'E', kindStart);
  }
  SymEvent* e = kFactories[word - 1](&owner);
  e->name = std::move(name);
  e->kind = static_cast<uint8_t>(kind);
  e->delay = delay;
  e->target = std::move(target);
  e->SetActive(!inComment);
  return e;
}

void SymEvent::Rename(std::string_view newName) {
  name = newName;
  MarkModified();
}

std::string_view SymEvent::KindWord() const { return KeywordAt(symwords::EventKinds, int(kind) - 141); }

std::string SymEvent::HeadText() const {
  std::string s = "event ";
  s += name;
  s += ' ';
  s += KindWord();
  s += ' ';
  s += std::to_string(delay);
  s += ' ';
  s += target;
  s += ' ';
  return s;
}

void SymEvent::WriteTo(SymStream& out) const {
  // Converted events and events read inside a comment leave the file.
  if (!IsActive()) return;
  if (IsModified()) out.Write(HeadText());
  SymItem::WriteTo(out);
}

// ---------------------------------------------------------------------------------------------

void SymLights::SetLights(uint32_t value, int count) {
  lights = value;
  if (count > 16) count = 16;
  if (count < 0) count = 0;
  packedDigits_ = 0;
  manyDigits_.reset();
  digitCount_ = 0;
  for (int i = 0; i < count; ++i) AddDigit((value >> (2 * (count - 1 - i))) & 3);
}

uint8_t SymLights::Digit(int i) const {
  if (i < 0 || static_cast<uint32_t>(i) >= digitCount_) return 0;
  if (manyDigits_) return (*manyDigits_)[static_cast<size_t>(i)];
  return static_cast<uint8_t>((packedDigits_ >> (2 * i)) & 3);
}

void SymLights::AddDigit(uint8_t d) {
  if (!manyDigits_ && digitCount_ < kPackedDigits) {
    packedDigits_ |= uint64_t{d} << (2 * digitCount_);
  } else {
    if (!manyDigits_) {
      manyDigits_ = std::make_unique<std::vector<uint8_t>>();
      manyDigits_->reserve(digitCount_ + 1);
      for (uint32_t i = 0; i < digitCount_; ++i) manyDigits_->push_back((packedDigits_ >> (2 * i)) & 3);
    }
    manyDigits_->push_back(d);
  }
  ++digitCount_;
}

uint32_t SymLights::DigitsValue() const {
  uint32_t v = 0;
  for (uint32_t i = 0; i < digitCount_; ++i) v = v * 4 + Digit(static_cast<int>(i));
  return v;
}

char SymLights::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      if (f.writing) {
        // The digits as read, unless a tool changed the value: then as many digits as the value
        // needs (at least as many as were read, at most the 16 the value holds).
        writeFromValue_ = DigitsValue() != lights;
        if (writeFromValue_) {
          int need = 1;
          while (need < 16 && (lights >> (2 * need)) != 0) ++need;
          const int have = static_cast<int>(digitCount_ > 16 ? 16 : digitCount_);
          writeCount_ = static_cast<uint8_t>(need > have ? need : have);
        }
        writeNext_ = 0;
      }
      return ' ';
    case 1:
      f.Word(";endevent;0;1;2;3;");
      if (f.writing) {
        const uint32_t count = writeFromValue_ ? writeCount_ : digitCount_;
        if (writeNext_ < count) {
          const uint32_t i = writeNext_++;
          aux = (writeFromValue_ ? (lights >> (2 * (count - 1 - i))) & 3 : Digit(static_cast<int>(i))) + 2;
        } else {
          aux = 1;
        }
      }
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
        lights = lights * 4 + d;
        AddDigit(d);
      }
      index = 0;  // next 1
      return '|';
    default:
      return '^';
  }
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

const SymMemory SymUpdateValues::kNoCondition;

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
      if (f.writing) aux = hasCondition || !(ConditionValue() == SymMemory{}) ? 2 : 1;
      return 'E';
    case 3:
      return '^';
    case 4:
      return ';';
    case 5:
      if (!f.writing) hasCondition = true;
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

// The names run up to "endevent"; comment lines between them are skipped. The list grows as the
// text demands (the original kept 20), and a text that ends before "endevent" fails the statement,
// so that the parser keeps it as an error item rather than reading on without end.
int SymMultiple::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  source = buffer;
  SetSpanBegin(buf.TokenStart());
  if (line == 0) line = buf.line;
  names.clear();
  std::string word;
  for (;;) {
    if (buf.NextToken(pos, word) == 0) return '=';
    if (!IsActive() && word == "//endevent") word = "endevent";
    if (IsCommentToken(word)) {
      buf.RestOfLine(pos, word);
      continue;
    }
    if (word == "endevent") break;
    names.push_back(word);
  }
  buf.TakeTrailing(pos, *this);
  SetReadEnd(pos);
  SetLineBreaks(buf.SkipToken(pos));
  return 0;
}

char SymMultiple::ParamSchema(int& index, SymField& f, int&) {
  const int n = static_cast<int>(names.size());
  if (index == 0) return ' ';
  if (index >= 1 && index <= n) {
    f.Set(names[static_cast<size_t>(index - 1)]);
    return 'S';
  }
  if (index == n + 1) {
    f.Word("endevent");
    return '=';
  }
  return '^';
}
