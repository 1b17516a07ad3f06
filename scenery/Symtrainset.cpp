#include "scenery/Symtrainset.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "common/Funkcje.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "scenery/Symdynamic.h"
#include "scenery/Sympasses.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"

namespace {

const SymStatementRegistrar kTrainSet("trainset", CreateStatement<SymTrainSet>);
const SymStatementRegistrar kOrigin("origin", CreateStatement<SymOrigin>);

// Something inside the block is to be written otherwise than as read. Vehicles are always
// written from their fields; an expanded include writes its own line, not its children. Blocks
// nest as deep as the text makes them: one walk answers for every block below `block` at once
// (kept in `known`), with a list of its own in place of a call per level.
bool ChildrenChanged(const SymPack& block, std::unordered_map<const SymItem*, bool>& known) {
  if (auto it = known.find(&block); it != known.end()) return it->second;
  struct Visit {
    const SymItem* pack;
    const SymItem* next;
    bool changed;
  };
  std::vector<Visit> open{{&block, block.firstChild, false}};
  while (!open.empty()) {
    Visit& v = open.back();
    if (!v.next) {
      const bool changed = v.changed;
      known[v.pack] = changed;
      open.pop_back();
      if (!open.empty()) open.back().changed |= changed;
      continue;
    }
    const SymItem* c = v.next;
    v.next = c->Next();
    if (c->IsModified() || c->TypeId() == symtype::Dynamic) {
      v.changed = true;
      continue;
    }
    if (c->TypeId() == symtype::Include) continue;
    if (const SymItem* first = c->FirstChild()) {
      if (auto it = known.find(c); it != known.end())
        v.changed |= it->second;
      else
        open.push_back({c, first, false});
    }
  }
  return known[&block];
}

// Passes bytes on and remembers the last one written.
class TailStream : public SymStream {
 public:
  explicit TailStream(SymStream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    if (bytes.empty()) return;
    last_ = bytes.back();
    out_.Write(bytes);
  }
  bool AtLineStart() const { return last_ == '\n' || last_ == '\r'; }

 private:
  SymStream& out_;
  char last_ = '\n';
};

// After the closing word: the comment on its line and the line ends up to the next statement.
// A block reads from `b` (set when it opened): its end is read as every statement's end.
void ReadClosing(SymItem& item, SymBuffer& b, SymPos& pos) {
  if (item.Source() == &b) {
    SchemaReadEnd(item, b, pos);
    return;
  }
  b.TakeTrailing(pos, item);
  item.SetReadEnd(pos);
  item.SetLineBreaks(b.SkipToken(pos));
}

bool CommonTimetableExists() {
  const auto path = plat::Root().Resolve("scenery\\rozklad.txt");
  std::error_code ec;
  return path && std::filesystem::is_regular_file(*path, ec);
}

}  // namespace

void SymPack::WriteAsBlock(SymStream& out, const std::string& head, std::string_view closing) const {
  // The blocks being written, outermost first: blocks inside blocks are written here, level by
  // level, rather than by a call per level.
  struct Frame {
    const SymPack* block;
    SymStream* out;                    // where the block's own text goes
    std::unique_ptr<TailStream> tail;  // the children's stream of a rebuilt block
    const SymItem* next;               // the next child to write
    std::string closing;               // a rebuilt block's closing word
  };
  std::vector<Frame> frames;
  std::unordered_map<const SymItem*, bool> changed;
  // Starts writing `block`: as read when nothing in it changed (done at once); as read around its
  // children when only children changed; rebuilt from `blockHead`, the children and its closing
  // word when the block itself changed.
  auto open = [&](const SymPack& block, SymStream& to, const std::string& blockHead,
                  std::string_view blockClosing) {
    if (!block.IsModified() || block.HeadAsRead(blockHead)) {
      const SymItem* first = block.firstChild;
      const SymItem* last = block.LastChild();
      if (!block.IsModified() && !ChildrenChanged(block, changed)) {
        to.Write(block.SourceSpan());
        return;
      }
      // Only children changed: the block's own bytes around them stay as read.
      if (first && block.Source() && first->Source() == block.Source() && last->Source() == block.Source() &&
          first->SpanBegin() && last->SpanEnd() && block.SpanBegin() <= first->SpanBegin() &&
          last->SpanEnd() <= block.SpanEnd()) {
        to.Write(
            std::string_view(block.SpanBegin(), static_cast<size_t>(first->SpanBegin() - block.SpanBegin())));
        frames.push_back(Frame{&block, &to, nullptr, first, {}});
        return;
      }
    }
    to.Write(blockHead);
    frames.push_back(
        Frame{&block, &to, std::make_unique<TailStream>(to), block.firstChild, std::string(blockClosing)});
  };
  open(*this, out, head, closing);
  while (!frames.empty()) {
    Frame& f = frames.back();
    if (!f.next) {
      const SymPack& block = *f.block;
      SymStream& to = *f.out;
      if (!f.tail) {
        const SymItem* last = block.LastChild();
        to.Write(std::string_view(last->SpanEnd(), static_cast<size_t>(block.SpanEnd() - last->SpanEnd())));
      } else {
        // A block the text ended in without its closing word gets it on a line of its own: glued
        // to the last word read (or put inside a comment on the last line) it would not close the
        // block when the text is read again, and every save would add another.
        if (!f.tail->AtLineStart()) to.Write("\r\n");
        std::string end = f.closing;
        if (!block.Trailing().empty()) end += ' ' + block.Trailing();
        to.Write(end);
        block.WriteRest(to);
      }
      frames.pop_back();
      continue;
    }
    const SymItem* c = f.next;
    f.next = c->Next();
    SymStream& children = f.tail ? static_cast<SymStream&>(*f.tail) : *f.out;
    const auto* block = dynamic_cast<const SymPack*>(c);
    if (block && block->ReadsBody()) {
      std::string childHead, childClosing;
      if (block->BlockText(childHead, childClosing)) open(*block, children, childHead, childClosing);
      continue;
    }
    c->WriteTo(children);
  }
}

// ---------------------------------------------------------------------------------------------
// Train sets

SymTrainSet::SymTrainSet(SymPack* owner) : SymPack(owner) { flags |= symflag::InTrainSet; }

std::string SymTrainSet::Name() const {
  if (!timetable) return timetableName;
  std::string n = timetable->Name();
  if (auto dot = n.rfind('.'); dot != std::string::npos && dot >= 3) n.resize(dot);
  return n;
}

bool SymTrainSet::TakeCommentLine(SymBuffer& buffer, std::string_view marker, SymPos& pos, SymItem*&) {
  if (marker != "$o") return false;
  buffer.RestOfLine(pos, note);
  return true;
}

int SymTrainSet::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  if (int error = OpenBlock(*buffer, pos, inComment)) return error;
  ParseBody(*buffer, pos, false);
  return CloseBlock(*buffer, pos);
}

int SymTrainSet::OpenBlock(SymBuffer& b, SymPos& pos, bool inComment) {
  SetSource(&b);
  SetSpanBegin(b.TokenStart());
  SetActive(!inComment);
  if (line == 0) line = b.line;

  b.NextToken(pos, timetableName);
  timetable =
      SymScenery::FindOrLoadFile(CurrentScenery, this, symtype::TextFile, false, "scenery\\" + timetableName);
  if ((!timetable || !timetable->IsActive()) && timetableName != "none") {
    double v = -1;
    if (!timetableName.empty() && timetableName[0] >= '0' && timetableName[0] <= '9')
      v = TextToFloat(timetableName);
    // The common timetable is taken only where it is there: looked up when it is not, it would
    // be listed as a missing file, which no statement names.
    if ((v < 0 || v > 200) && CommonTimetableExists()) {
      SymFile* common =
          SymScenery::FindOrLoadFile(CurrentScenery, this, symtype::TextFile, false, "scenery\\rozklad");
      if (common && common->IsActive()) timetable = common;
    }
  }
  // A missing timetable is no file of the set (the name stays as read).
  if (timetable && !timetable->IsActive()) timetable = nullptr;
  b.NextToken(pos, track);
  b.ReadDouble(pos, offset);  // bad numbers in the head are not reported
  b.ReadDouble(pos, velocity);
  if (velocity > 0 && velocity < 0.1) velocity = 0.1;
  return 0;
}

int SymTrainSet::CloseBlock(SymBuffer& b, SymPos& pos) {
  const int result = ReadClosingOf(b, pos);
  // What the set was read as: a set whose head and ends stay so keeps its bytes around its
  // vehicles when one of them changes.
  readHead_.clear();
  std::string closing;
  if (result == 0 && firstChild && BlockText(readHead_, closing)) {
    readFirst_ = firstChild->SpanBegin();
    readLastEnd_ = LastChild()->SpanEnd();
  }
  return result;
}

bool SymTrainSet::HeadAsRead(const std::string& head) const {
  return !readHead_.empty() && head == readHead_ && firstChild && firstChild->SpanBegin() == readFirst_ &&
         LastChild()->SpanEnd() == readLastEnd_;
}

int SymTrainSet::ReadClosingOf(SymBuffer& b, SymPos& pos) {
  if (CurrentScenery && CurrentScenery->HasLists())
    CurrentScenery->IndexUnder(symtype::TrainSet, Name(), *this);

  const SymPos at = pos;
  std::string token;
  if (b.NextToken(pos, token) == 0) return 0;
  if (token == "trainset" || token == "//trainset") {
    pos = at;
    SetReadEnd(at);
    SetLineBreaks(0);
    return 0;
  }
  if (token == "endtrainset" || token == "//endtrainset") {
    ReadClosing(*this, b, pos);
    return 0;
  }
  return pos < b.TextEnd() ? 1 : 0;
}

void SymTrainSet::ResolveVehicles() {
  if (!CurrentDynamicInfo) return;
  const SymNodeDynamic* previous = nullptr;
  for (SymItem* c = firstChild; c; c = c->Next())
    if (auto* v = dynamic_cast<SymNodeDynamic*>(c); v && v->IsActive()) {
      ResolveVehicle(*v, previous);
      previous = v;
    }
}

std::string SymTrainSet::HeadLine() const {
  // With no timetable file the name is written as read ("none" when there was none): a number
  // the simulator reads as a timetable must not turn into "none" when the set is changed.
  std::string s;
  if (timetable && timetable->IsActive()) {
    std::string n = timetable->Name();
    if (auto dot = n.find('.'); dot != std::string::npos) n.erase(dot, 4);
    s = n;
  } else {
    s = timetableName.empty() ? "none" : timetableName;
  }
  s += ' ' + track + ' ' + plat::FormatFloat("0.#", offset) + ' ' + plat::FormatFloat("0.#", velocity) +
       " \r\n";
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

bool SymTrainSet::BlockText(std::string& head, std::string& closing) const {
  if (!IsActive() || IsConverted()) return false;
  head = "trainset " + HeadLine();
  if (!note.empty()) head += "//$o " + note + "\r\n";
  closing = "endtrainset";
  return true;
}

void SymTrainSet::WriteTo(SymStream& out) const {
  std::string head, closing;
  if (BlockText(head, closing)) WriteAsBlock(out, head, closing);
}

void SymTrainSet::Clear() {
  SymPack::Clear();
  drivenVehicle = nullptr;
}

void SymTrainSet::TakeChildrenFrom(SymPack& other) {
  SymPack::TakeChildrenFrom(other);
  for (SymItem* c = firstChild; c; c = c->Next())
    if (auto* v = dynamic_cast<SymNodeDynamic*>(c)) v->trainSet = this;
  MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Origin blocks

bool SymOrigin::OriginOffset(SymPoint& p) const {
  p = offset;
  return true;
}

int SymOrigin::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  if (int error = OpenBlock(*buffer, pos, inComment)) return error;
  ParseBody(*buffer, pos, false);
  return CloseBlock(*buffer, pos);
}

int SymOrigin::OpenBlock(SymBuffer& b, SymPos& pos, bool) {
  SetSource(&b);
  SetSpanBegin(b.TokenStart());
  if (line == 0) line = b.line;
  if (b.ReadPoint(pos, offset)) return '3';
  // Every item read in the body takes the mark; the block itself keeps the one it had.
  outerFlags_ = flags & symflag::InOrigin;
  flags |= symflag::InOrigin;
  return 0;
}

int SymOrigin::CloseBlock(SymBuffer& b, SymPos& pos) {
  flags = (flags & ~symflag::InOrigin) | outerFlags_;
  std::string_view token;  // the closing word is only compared: read as a view
  b.NextTokenView(pos, token);
  if (token != "endorigin" && token != "//endorigin") return 1;
  ReadClosing(*this, b, pos);
  return 0;
}

bool SymOrigin::BlockText(std::string& head, std::string& closing) const {
  if (IsConverted()) return false;
  head = (IsActive() ? "origin " : "//origin ") + FormatPoint(offset) + "\r\n";
  closing = "endorigin";
  return true;
}

void SymOrigin::WriteTo(SymStream& out) const {
  std::string head, closing;
  if (BlockText(head, closing)) WriteAsBlock(out, head, closing);
}
