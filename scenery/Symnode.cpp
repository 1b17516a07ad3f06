#include "scenery/Symnode.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/Numbers.h"
#include "scenery/Symdynamic.h"
#include "scenery/Syminclude.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtrainset.h"
#include "scenery/Symtriangles.h"

namespace {

template <class T>
SymNode* Make(SymPack* owner) {
  return new T(owner);
}

// The classes of the node kinds, by type id (6 track ... 20 sound); kinds not listed are not read.
struct NodeClass {
  int typeId;
  SymNode* (*make)(SymPack*);
};
constexpr NodeClass kNodeClasses[] = {
    {symtype::Track, Make<SymTrack>},
    {symtype::Traction, Make<SymTraction>},
    {symtype::PowerSource, Make<SymPowerSource>},
    {symtype::Dynamic, Make<SymNodeDynamic>},
    {symtype::Model, Make<SymNodeModel>},
    {symtype::Terrain, Make<SymNodeModel>},
    {symtype::Lines, Make<SymLines>},
    {symtype::LineStrip, Make<SymLine_Strip>},
    {symtype::LineLoop, Make<SymLine_Loop>},
    {symtype::MemCell, Make<SymMemCell>},
    {symtype::EventLauncher, Make<SymEventLauncher>},
    {symtype::Sound, Make<SymNodeSound>},
    {symtype::Triangles, Make<SymTriangles>},
    {symtype::TriangleStrip, Make<SymTriangle_Strip>},
    {symtype::TriangleFan, Make<SymTriangle_Fan>},
};

// The same by type id - 6, for the look-up of every node read (null: a kind that is not read).
struct NodeMakers {
  SymNode* (*make[15])(SymPack*) = {};
  constexpr NodeMakers() {
    for (const NodeClass& c : kNodeClasses) make[c.typeId - symtype::Track] = c.make;
  }
};
constexpr NodeMakers kNodeMakers;

const SymStatementRegistrar kNode("node", CreateNodeByKind);

// The lists the nodes read their words from, known when the program is built.
constexpr SymWordList kNodeKinds(symwords::NodeKinds);
constexpr SymWordList kModelEnds(";endmodel;lights;");
constexpr SymWordList kLauncherEnds(";end;condition;");

}  // namespace

SymItem* CreateNodeByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment) {
  const SymPos start = buffer.TokenStart();
  SymNumber maxRange, minRange;
  buffer.ReadDouble(pos, maxRange);
  buffer.ReadDouble(pos, minRange);
  // Read in place from a buffer that reads its text as it stands (see CreateEventByKind).
  thread_local std::string nameText;
  std::string_view name;
  buffer.NextTokenView(pos, name);
  if (!buffer.PlainTokens()) name = nameText.assign(name);
  const int typeId = ReadListWord(buffer, pos, kNodeKinds) + 5;
  buffer.SetTokenStart(start);
  const int at = typeId - symtype::Track;
  if (at < 0 || at >= static_cast<int>(std::size(kNodeMakers.make)) || !kNodeMakers.make[at]) return nullptr;
  SymNode* node = kNodeMakers.make[at](&owner);
  // Looked at by type first: a cast asked of every node costs more than reading most of them.
  if (typeId == symtype::Dynamic && owner.TypeId() == symtype::TrainSet)
    static_cast<SymNodeDynamic*>(node)->trainSet = dynamic_cast<SymTrainSet*>(&owner);
  node->SetActive(!inComment);
  node->maxRange = std::move(maxRange);
  node->minRange = std::move(minRange);
  // The statement's span starts at its keyword, where the token start is left for the readers of
  // the kinds (which take the buffer as their source), so a name read as a view into the text can
  // be kept as its place from there.
  if (!buffer.PlainTokens() || !node->KeepNameAsRead(name, start, buffer.TextEnd())) node->SetNodeName(name);
  return node;
}

SymNode::~SymNode() { FreeName(); }

void SymNode::FreeName() {
  if (name_ && (name_ & kKindMask) == 0) delete[] reinterpret_cast<char*>(static_cast<uintptr_t>(name_));
  name_ = 0;
}

bool SymNode::KeepNameAsRead(std::string_view word, SymPos begin, SymPos end) {
  // A word missing at the end of the text is an empty view of no text: it reads back as "".
  if (word.empty()) {
    if (name_) FreeName();
    return true;
  }
  const SymPos at = word.data();
  if (at < begin || at >= end || static_cast<size_t>(end - at) < word.size() ||
      static_cast<uint64_t>(at - begin) > UINT32_MAX || word.size() > UINT16_MAX)
    return false;
  if (name_) FreeName();
  name_ = kPlace | static_cast<uint64_t>(at - begin) << 8 | static_cast<uint64_t>(word.size()) << 40;
  return true;
}

void SymNode::SetNodeName(std::string_view word) {
  // Made before the old name goes: `word` may be a view into it.
  uint64_t made = 0;
  if (word.size() <= 7) {
    if (!word.empty()) {
      made = kInside | static_cast<uint64_t>(word.size()) << 2;
      for (size_t i = 0; i < word.size(); ++i)
        made |= static_cast<uint64_t>(static_cast<unsigned char>(word[i])) << (8 * (i + 1));
    }
  } else {
    if (word.size() > UINT32_MAX) throw std::length_error("SymNode");
    char* block = new char[4 + word.size()];
    const uint32_t size = static_cast<uint32_t>(word.size());
    std::memcpy(block, &size, sizeof size);
    std::memcpy(block + 4, word.data(), word.size());
    made = reinterpret_cast<uintptr_t>(block);
  }
  if (name_) FreeName();
  name_ = made;
}

std::string_view SymNode::NodeName() const {
  switch (name_ & kKindMask) {
    case kInside:
      // The bytes stand from the second byte of the value, which lies in memory lowest byte first.
      static_assert(std::endian::native == std::endian::little);
      return std::string_view(reinterpret_cast<const char*>(&name_) + 1, (name_ >> 2) & 7);
    case kPlace: {
      const size_t offset = (name_ >> 8) & UINT32_MAX, length = (name_ >> 40) & UINT16_MAX;
      SymPos begin, end;
      // A text replaced under the node no longer holds its name: none rather than a foreign one.
      if (!SpanText(begin, end) || static_cast<size_t>(end - begin) < offset + length) return "";
      return std::string_view(begin + offset, length);
    }
    default: {
      if (!name_) return "";
      const char* block = reinterpret_cast<const char*>(static_cast<uintptr_t>(name_));
      uint32_t size;
      std::memcpy(&size, block, sizeof size);
      return std::string_view(block + 4, size);
    }
  }
}

std::string SymNode::HeadText() const {
  return "node " + plat::FormatFloat("0", maxRange) + ' ' + plat::FormatFloat("0", minRange) + ' ' +
         std::string(NodeName()) + ' ' + std::string(KeywordAt(symwords::NodeKinds, TypeId() - 6)) + ' ';
}

std::string SymNode::ToText() const {
  if (!IsModified() && TypeId() != symtype::Dynamic) return SymItem::ToText();
  return (IsActive() ? "" : "//") + HeadText() + SymItem::ToText();
}

void SymNode::WriteTo(SymStream& out) const {
  if (!IsActive()) {
    // A vehicle switched off inside a set stays in the text as a commented line, which the
    // simulator skips: its own bytes when it was read that way, else its commented statement.
    if (TypeId() == symtype::Dynamic && (flags & symflag::InTrainSet) && !IsConverted()) {
      const std::string_view span = SourceSpan();
      if (!IsModified() && span.substr(0, 2) == "//")
        out.Write(span);
      else
        out.Write(ToText());
    }
    return;
  }
  if (WriteMarked(out)) return;
  if (IsModified() || TypeId() == symtype::Dynamic) {
    if (ErrorCode() != 0 && Comment().find("//$e") == std::string::npos)
      out.Write("//$e error " + std::to_string(ErrorCode()) + "\r\n");
    out.Write(HeadText());
  }
  SymItem::WriteTo(out);
}

void SymNode::Rename(std::string_view newName) {
  SetNodeName(newName);
  MarkModified();
  if (CurrentScenery && CurrentScenery->HasLists())
    if (SymList* l = CurrentScenery->List(TypeId())) l->Rekey(this, NodeName());
}

// ---------------------------------------------------------------------------------------------
// The simple kinds

void SymPlacedNode::Transform(const SymTransform& t) {
  position.Transform(t);
  MarkModified();
}

std::array<int32_t, 4> SymPlacedNode::MapPoint() const {
  SymPoint o;
  // Origin only reads the blocks around the node.
  const_cast<SymPlacedNode*>(this)->Origin(o);
  const int32_t x = MapUnit(-MapScale * (position.x + o.x) + 0.5);
  const int32_t z = MapUnit(-MapScale * (position.z + o.z) + 0.5);
  return {x, z, x, z};
}

char SymNodeSound::ParamSchema(int& index, SymField& f, int&) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(position);
      return '3';
    case 2:
      f.Set(soundFile);
      return '%';
    case 3:
      f.Word("endsound");
      return '=';
    default:
      return '^';
  }
}

// Read straight as the schema below describes it (its order, its failure codes).
int SymMemCell::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  if (buf.ReadPoint(pos, position)) return '3';
  if (SchemaReadMemory(buf, pos, value)) return 'M';
  std::string_view word;
  if (buf.NextTokenView(pos, word) == 0) return 'S';
  trackName = word;
  return SchemaReadClosing(*this, buf, pos, "endmemcell");
}

char SymMemCell::ParamSchema(int& index, SymField& f, int&) {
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
      f.Set(trackName);
      return 'S';
    case 4:
      f.Word("endmemcell");
      return '=';
    default:
      return '^';
  }
}

namespace {
// The condition value a walk of the launcher's schema reads, taken into the launcher on the step
// after it.
thread_local SymMemory conditionRead;

struct ConditionValue : SymItem::Extra {
  SymMemory value;
};
const SymMemory kEmptyMemory;
SymMemory UnsetValue() {
  SymMemory m;
  m.unset = SymMemory::TextUnset | SymMemory::FirstUnset | SymMemory::SecondUnset;
  return m;
}
const SymMemory kUnsetMemory = UnsetValue();
// The value is `model` in every bit (a number of -0 is not 0 here).
bool SameValue(const SymMemory& m, const SymMemory& model) {
  return m.unset == model.unset && m.text.view() == model.text.view() &&
         std::bit_cast<uint64_t>(m.first.Value()) == std::bit_cast<uint64_t>(model.first.Value()) &&
         std::bit_cast<uint64_t>(m.second.Value()) == std::bit_cast<uint64_t>(model.second.Value());
}

constexpr size_t kWordPlace = 3;  // offset (two bytes) and length of a word kept as read
}  // namespace

// The fields as the schema below reads them, in its order, with its failure codes and what it
// keeps of a read that fails on the way, read straight. The words of a buffer that reads its text
// as it stands are views into it, kept as their places where they allow it (else as the list the
// schema would have put them in); another buffer's words are put in the list one by one.
int SymEventLauncher::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  OwnWords();
  words_.clear();
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  const bool plain = buf.PlainTokens();
  std::string_view read[kWords];
  SymPos at[kWords] = {};
  int count = 0;
  const auto word = [&] {
    std::string_view w;
    if (buf.NextTokenView(pos, w) == 0) return false;
    if (plain) {
      read[count] = w;
      at[count] = buf.TokenStart();
    } else {
      words_.Put(count, w);
    }
    ++count;
    return true;
  };
  const int code = [&]() -> int {
    if (buf.ReadPoint(pos, position)) return '3';
    if (buf.ReadDouble(pos, radius)) return 'D';
    if (!word()) return 'S';
    if (buf.ReadWord(pos, number)) return 'W';
    if (!word() || !word()) return 'S';
    // "end", or "condition <cell> <value> end".
    const int closing = ReadListWord(buf, pos, kLauncherEnds);
    if (closing == 0) return '^';
    if (closing == 1) return SchemaReadEnd(*this, buf, pos);
    hasCondition = true;
    if (!word()) return 'S';
    SymMemory value;
    if (SchemaReadMemory(buf, pos, value)) return 'M';
    TakeConditionValue(value);
    return SchemaReadClosing(*this, buf, pos, "end");
  }();
  if (plain && !(code == 0 && KeepWordsAsRead(buf, read, at))) words_.Assign(read, read + count);
  return code;
}

bool SymEventLauncher::KeepWordsAsRead(const SymBuffer& source, const std::string_view (&read)[kWords],
                                       const SymPos (&at)[kWords]) {
  const SymPos begin = SpanBeginIn(source);
  if (!begin) return false;
  const SymPos end = source.TextEnd();
  char places[kWords * kWordPlace];
  for (int i = 0; i < kWords; ++i) {
    const std::string_view word = read[i];
    size_t offset = 0;
    if (!word.empty()) {
      if (!at[i] || at[i] < begin || at[i] >= end || static_cast<size_t>(end - at[i]) < word.size() ||
          static_cast<size_t>(at[i] - begin) > UINT16_MAX || word.size() > UINT8_MAX ||
          (at[i] != word.data() && std::string_view(at[i], word.size()) != word))
        return false;
      offset = static_cast<size_t>(at[i] - begin);
    }
    places[i * kWordPlace] = static_cast<char>(offset & 0xFF);
    places[i * kWordPlace + 1] = static_cast<char>(offset >> 8);
    places[i * kWordPlace + 2] = static_cast<char>(word.size());
  }
  // The one entry of the list, as SymEntries keeps it: its length, then its bytes.
  char entry[1 + sizeof places];
  static_assert(sizeof places < 255);
  entry[0] = static_cast<char>(sizeof places);
  std::memcpy(entry + 1, places, sizeof places);
  words_.Adopt(std::string_view(entry, sizeof entry));
  wordsAsRead_ = true;
  return true;
}

const SymMemory& SymEventLauncher::ConditionValue() const {
  if (conditionForm_ == kUnsetValue) return kUnsetMemory;
  if (conditionForm_ == kKeptValue)
    if (const auto* kept = static_cast<const ::ConditionValue*>(FindExtra())) return kept->value;
  return kEmptyMemory;
}

SymMemory& SymEventLauncher::EditConditionValue() {
  auto* kept = conditionForm_ == kKeptValue ? static_cast<::ConditionValue*>(FindExtra()) : nullptr;
  if (!kept) {
    kept = new ::ConditionValue;
    kept->value = ConditionValue();
    SetExtra(kept);
    conditionForm_ = kKeptValue;
  }
  return kept->value;
}

void SymEventLauncher::TakeConditionValue(const SymMemory& value) {
  const bool empty = SameValue(value, kEmptyMemory);
  if (empty || SameValue(value, kUnsetMemory)) {
    if (conditionForm_ == kKeptValue) SetExtra(nullptr);
    conditionForm_ = empty ? kNoValue : kUnsetValue;
    return;
  }
  EditConditionValue() = value;
}

std::string_view SymEventLauncher::Word(int i) const {
  if (!wordsAsRead_) return words_[i];
  const std::string_view places = words_[0];
  const SymPos begin = SpanBegin();
  if (!begin || places.size() != kWords * kWordPlace) return {};
  const auto byte = [&](size_t k) { return static_cast<size_t>(static_cast<unsigned char>(places[k])); };
  const size_t k = static_cast<size_t>(i) * kWordPlace;
  const size_t offset = byte(k) | byte(k + 1) << 8, length = byte(k + 2);
  // A text replaced under the launcher no longer holds its words: none rather than foreign ones.
  if (static_cast<size_t>(Source()->TextEnd() - begin) < offset + length) return {};
  return std::string_view(begin + offset, length);
}

void SymEventLauncher::OwnWords() {
  if (!wordsAsRead_) return;
  std::string packed;
  for (int i = 0; i < kWords; ++i) SymEntries::Append(packed, Word(i));
  wordsAsRead_ = false;
  words_.Adopt(packed);
}

void SymEventLauncher::SetWord(int i, std::string_view word) {
  OwnWords();
  words_.resize(kWords);
  words_.Set(i, word);
}

char SymEventLauncher::ParamSchema(int& index, SymField& f, int& aux) {
  // Written from the words wherever they are kept; read into the list.
  const auto word = [&](int i) {
    if (f.writing) {
      f.Word(Word(i));
      return '@';
    }
    f.SetWord(words_, i);
    return 'T';
  };
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(position);
      return '3';
    case 2:
      f.Set(radius);
      return 'D';
    case 3:
      return word(kKey);
    case 4:
      f.Set(number);
      return 'W';
    case 5:
      return word(kFirstEvent);
    case 6:
      return word(kSecondEvent);
    case 7:
      // Written as read: "end", or "condition <cell> <value> end".
      f.Word(";end;condition;");
      if (f.writing) aux = hasCondition || !ConditionCell().empty() ? 2 : 1;
      return 'E';
    case 9:
      return ';';
    case 10:
      if (!f.writing) hasCondition = true;
      return word(kConditionCell);
    case 11:
      // Written from where it is kept; read into this thread's value, taken on the next step.
      if (f.writing) {
        f.Set(const_cast<SymMemory&>(ConditionValue()));
      } else {
        conditionRead = SymMemory{};
        f.Set(conditionRead);
      }
      return 'M';
    case 12:
      if (!f.writing) TakeConditionValue(conditionRead);
      f.Word("end");
      return '=';
    default:
      return '^';
  }
}

char SymPowerSource::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(position);
      return '3';
    case 2:
      f.Set(first);
      return 'W';
    case 3:
      f.Set(second);
      return 'B';
    case 4:
      f.Set(third);
      return 'P';
    case 5:
      f.Set(fourth);
      return 'W';
    case 6:
      f.Set(fifth);
      return 'P';
    case 7:
      f.Set(sixth);
      return 'W';
    case 8:
      f.Set(seventh);
      return 'W';
    case 9:
      // Written with the closing it was read with.
      f.Word(";norecuperation;section;end;");
      if (f.writing) aux = closing >= 1 && closing <= 3 ? closing : 3;
      return 'E';
    case 11:
      if (!f.writing) {
        flagByte = 0;
        closing = 1;
      }
      f.Word("end");
      return '=';
    case 12:
      if (!f.writing) closing = 2;
      f.Word("end");
      return '=';
    case 13:
      if (!f.writing) closing = 3;
      return ';';
    default:
      return '^';
  }
}

namespace {
// The words of a model as the schema reads or writes them: the model takes them in as one shared
// pair once its read is over.
struct LookWords {
  std::string file, texture;
};
thread_local LookWords lookRead, lookWritten;

uint32_t LookSize(const char* look, int which) {
  uint32_t n;
  std::memcpy(&n, look + 4 * which, sizeof n);
  return n;
}
}  // namespace

SymNodeModel::~SymNodeModel() {
  if (look_) SymString::DropShared(look_);
}

std::string_view SymNodeModel::ModelFile() const {
  return look_ ? std::string_view(look_ + 8, LookSize(look_, 0)) : std::string_view();
}

std::string_view SymNodeModel::Texture() const {
  return look_ ? std::string_view(look_ + 8 + LookSize(look_, 0), LookSize(look_, 1)) : std::string_view();
}

void SymNodeModel::SetLook(std::string_view file, std::string_view texture) {
  if (file.size() > UINT32_MAX - 8 || texture.size() > UINT32_MAX - 8 - file.size())
    throw std::length_error("SymNodeModel");
  const char* made = nullptr;
  if (!file.empty() || !texture.empty()) {
    // The pair is made whole (on the stack when it is short, as nearly every one is) before the
    // old one goes: the words may be views into it.
    const uint32_t sizes[2] = {static_cast<uint32_t>(file.size()), static_cast<uint32_t>(texture.size())};
    const size_t size = sizeof sizes + file.size() + texture.size();
    char local[256];
    thread_local std::string longer;
    char* bytes = local;
    if (size > sizeof local) {
      longer.resize(size);
      bytes = longer.data();
    }
    std::memcpy(bytes, sizes, sizeof sizes);
    if (!file.empty()) std::memcpy(bytes + sizeof sizes, file.data(), file.size());
    if (!texture.empty()) std::memcpy(bytes + sizeof sizes + file.size(), texture.data(), texture.size());
    made = SymString::AcquireShared(std::string_view(bytes, size));
  }
  if (look_) SymString::DropShared(look_);
  look_ = made;
}

// The fields as the schema below reads them, in its order, with its failure codes and what it
// keeps of a read that fails on the way (the words read so far), read straight.
int SymNodeModel::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& buf = *buffer;
  SchemaReadBegin(*this, buf, inComment);
  // The words as views into the text where the buffer reads it as it stands; else copies, as the
  // buffer reuses one text for every word.
  const bool plain = buf.PlainTokens();
  LookWords& copies = lookRead;
  // A fresh model (nearly every one read) has no words yet.
  const bool had = look_ != nullptr;
  std::string_view file = had ? ModelFile() : std::string_view(),
                   texture = had ? Texture() : std::string_view();
  const auto word = [&](std::string_view& into, std::string& copy) {
    std::string_view w;
    if (buf.NextTokenView(pos, w) == 0) return false;
    if (plain) {
      into = w;
    } else {
      copy.assign(w);
      into = copy;
    }
    return true;
  };
  const int code = [&]() -> int {
    if (buf.ReadPoint(pos, position)) return '3';
    if (buf.ReadDoubleP(pos, angle)) return 'P';
    if (!word(file, copies.file) || !word(texture, copies.texture)) return 'S';
    const int closing = ReadListWord(buf, pos, kModelEnds);
    if (closing == 0) return '^';
    if (closing == 1) return SchemaReadEnd(*this, buf, pos);
    // The light list grows with the text up to "endmodel".
    std::vector<double>& lights = EditLights();
    lights.assign(1, 0.0);
    if (buf.ReadDoubleP(pos, lights[0])) return 'P';
    for (;;) {
      const SymPos before = pos, start = buf.TokenStart();
      std::string_view w;
      buf.NextTokenView(pos, w);
      if (w == "endmodel") return SchemaReadEnd(*this, buf, pos);
      pos = before;
      buf.SetTokenStart(start);
      lights.push_back(0.0);
      if (buf.ReadDoubleP(pos, lights.back())) return 'P';
    }
  }();
  // A read that fails keeps what it read so far, and the other word as it was.
  if (had ? file != ModelFile() || texture != Texture() : !file.empty() || !texture.empty())
    SetLook(file, texture);
  return code;
}

char SymNodeModel::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.Set(position);
      return '3';
    case 2:
      f.Set(angle);
      return 'P';
    case 3:
      if (f.writing) {
        lookWritten.file = ModelFile();
        f.Set(lookWritten.file);
      } else {
        f.Set(lookRead.file);
      }
      return 'S';
    case 4:
      if (f.writing) {
        lookWritten.texture = Texture();
        f.Set(lookWritten.texture);
      } else {
        f.Set(lookRead.texture);
      }
      return 'S';
    case 5:
      f.Word(";endmodel;lights;");
      if (f.writing) aux = Lights().empty() ? 1 : 2;
      return 'E';
    case 7:
      return ';';
    case 8:
      // The light list grows with the text (the original kept eight).
      if (f.writing) {
        aux = 1;
        index = 10;  // next 11
      } else {
        EditLights().assign(1, 0.0);
      }
      f.Set(EditLights()[0]);
      return 'P';
    case 9:
      f.Word("endmodel");
      return '?';
    case 10:
      EditLights().push_back(0.0);
      f.Set(EditLights().back());
      index = 8;  // next 9
      return 'P';
    case 11:
      if (aux < static_cast<int>(Lights().size())) {
        f.Set(EditLights()[static_cast<size_t>(aux++)]);
        index = 10;  // next 11
        return 'P';
      }
      f.Word("endmodel");
      return '=';
    default:
      return '^';
  }
}

namespace {
struct ModelLights : SymItem::Extra {
  std::vector<double> values;
};
const std::vector<double> kNoLights;
}  // namespace

const std::vector<double>& SymNodeModel::Lights() const {
  const auto* lights = static_cast<const ModelLights*>(FindExtra());
  return lights ? lights->values : kNoLights;
}

std::vector<double>& SymNodeModel::EditLights() {
  auto* lights = static_cast<ModelLights*>(FindExtra());
  if (!lights) {
    lights = new ModelLights;
    SetExtra(lights);
  }
  return lights->values;
}

void SymNodeModel::Transform(const SymTransform& t) {
  position.Transform(t);
  angle = WrapDegrees(angle - t.angle);
  MarkModified();
}

char SymLines::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      if (f.writing) aux = 0;
      return ' ';
    case 1:
      f.Set(colour);
      return '2';
    case 2:
      f.Set(width);
      return 'P';
    case 3:
      if (f.writing) return ' ';
      f.Set(pointCount);
      return 'U';
    case 4:
      // Written point by point, as many as were read.
      if (f.writing) {
        if (aux < static_cast<int>(points.size())) {
          f.Set(points[static_cast<size_t>(aux++)]);
          index = 3;  // next 4
          return '3';
        }
        return ' ';
      }
      f.Set(points);
      return 'V';
    case 5:
      f.Word("endline");
      return '=';
    default:
      return '^';
  }
}
