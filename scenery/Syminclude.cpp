#include "scenery/Syminclude.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <typeinfo>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Symload.h"
#include "scenery/Symparser.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtrainset.h"

double MapScale = 1000;

namespace {

bool Begins(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Every byte of an include's file name as the file registry names it, at hand: in lower case, and
// '\' for '/' (every include makes the name of its file, and the registry then finds it as given).
struct NameBytes {
  unsigned char of[256];
  NameBytes() {
    for (int b = 0; b < 256; ++b) of[b] = plat::LowerCase1250(static_cast<unsigned char>(b));
    of[static_cast<unsigned char>('/')] = '\\';
  }
  char operator()(char c) const { return static_cast<char>(of[static_cast<unsigned char>(c)]); }
};
bool Has(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

double ValueOf(std::string_view s) { return TextToFloat(s); }
int32_t Whole(double v) {
  if (!(std::fabs(v) < 2147483647.0)) return 0;
  return static_cast<int32_t>(v);
}

// The name rule of includes that no folder rule placed, in the order it is tested. An empty code
// list stands for the three tests of the file name as written (kind 0xAC).
struct NameRule {
  std::vector<std::string_view> codes;
  uint8_t kind;
};
const std::vector<NameRule>& NameRules() {
  static const std::vector<NameRule> rules = {
      {{"SS", "ZS", "SK", "ZK", "SZ"}, symkind::Signal},
      {{"PS", "TK", "TS"}, symkind::Indicator},
      {{"MS", "MK"}, symkind::Shunting},
      {{"SBL"}, symkind::BlockSignal},
      {{"W4"}, symkind::W4},
      {{"W5"}, symkind::W5},
      {{"WE"}, symkind::Sign},
      {{"W6", "W28"}, symkind::W6},
      {{"WT", "W8"}, symkind::Sign},
      {{"W9"}, symkind::W9},
      {{"D1"}, symkind::W9},
      {{"WK"}, symkind::WK},
      {{"ZW", "RO", "X3", "L6", "R6", "L4", "R4", "L3", "R3", "L2", "R2", "XW", "LW", "RW", "WZ"},
       symkind::Drive},
      {{"SLHM"}, symkind::ChainagePost},
      {{}, symkind::Drive},
      {{"W11", "W12", "W13", "W15", "W16"}, symkind::Sign},
      {{"W27"}, symkind::W9},
      {{"REZONATOR"}, symkind::Resonator},
      {{"1G", "2G", "PRZEJAZD"}, symkind::Crossing},
      {{"GRAS"}, symkind::Tree},
      {{"TREE"}, symkind::Tree},
      {{"FORE"}, symkind::Forest},
      {{"KOZIOL"}, symkind::BufferStop},  // anywhere in the name
      {{"NAME"}, symkind::NameBoard},
      {{"VSFTEXT"}, symkind::Text},
  };
  return rules;
}

// The name rule that places an include of this file name (its index in NameRules), or -1.
int NameRuleOf(std::string_view name) {
  // A scenery names a few include files over and over, most of them in runs: the rule of the
  // name met last on this thread is kept.
  thread_local std::string lastName;
  thread_local int lastRule = -1;
  thread_local bool known = false;
  if (known && name == lastName) return lastRule;
  std::string_view shortName = name;
  if (auto p = shortName.find_last_of("/\\"); p != std::string_view::npos) shortName.remove_prefix(p + 1);
  const std::string upperShort = plat::UpperCase1250(shortName);
  const std::vector<NameRule>& rules = NameRules();
  int found = -1;
  for (size_t i = 0; i < rules.size() && found < 0; ++i) {
    const NameRule& r = rules[i];
    bool match = false;
    if (r.codes.empty()) {
      match = (Has(name, "varnolet") && !Has(upperShort, "CBP")) || Has(name, "napedy") || Has(name, "rz_1-");
    } else {
      for (std::string_view c : r.codes)
        if (r.kind == symkind::BufferStop ? Has(upperShort, c) : Begins(upperShort, c)) match = true;
    }
    if (match) found = static_cast<int>(i);
  }
  lastName.assign(name);
  lastRule = found;
  known = true;
  return found;
}

const std::string_view kRingReason = "pętla włączeń: plik włącza sam siebie"_cp;
const std::string_view kTooDeepReason = "zbyt głęboko zagnieżdżone włączenia"_cp;

// The words of the include read last on this thread, as its parse found them in its source: the
// scenery's index asks for them (the include's key) as soon as the parse has added the include,
// and takes them from here once, instead of reading the line again.
struct WordsRead {
  const SymInclude* include = nullptr;
  const char* at = nullptr;  // where they stand in the source's text
  int count = 0;
  std::string_view words[SymInclude::kMaxEntries + 1];
  // The bytes from the first word to the end of the last, as they stood: the words are taken only
  // where the include's source still holds these bytes there.
  size_t length = 0;
  char bytes[256];
};
thread_local WordsRead wordsRead;

// The words the include's parse found, when they are the words it reads now; null otherwise. The
// words are taken once.
const std::string_view* WordsAsRead(const SymInclude& include);

int IncludeEntries(const SymItem& item, std::string_view* entries, int room, bool& poleInclude) {
  // Only an include answers the include's type id (the class has no derived classes).
  if (item.TypeId() != symtype::Include) return -1;
  auto* inc = static_cast<const SymInclude*>(&item);
  const int n = inc->Count();
  poleInclude = inc->kind == symkind::Pole;
  if (const std::string_view* read = WordsAsRead(*inc)) {
    std::copy(read, read + std::min(n, room), entries);
    return n;
  }
  if (room > SymInclude::kMaxEntries && n <= SymInclude::kMaxEntries + 1) {
    inc->Words(entries);
  } else if (n <= SymInclude::kMaxEntries + 1) {
    // Only the first few are asked for (the index key of every include): the words are read in
    // one pass (one by one, each would be looked for from the first).
    std::string_view all[SymInclude::kMaxEntries + 1];
    inc->Words(all);
    std::copy(all, all + std::min(n, room), entries);
  } else {
    for (int i = 0; i < n && i < room; ++i) entries[i] = inc->Word(i);
  }
  return n;
}

struct IncludeReaderAtStart {
  IncludeReaderAtStart() { SetIncludeEntriesReader(&IncludeEntries); }
} includeReaderAtStart;

const SymStatementRegistrar kInclude("include", CreateStatement<SymInclude>, true);

// Marks by item address, in one open table: a walk over a scenery whose includes stand after
// "FirstInit" has every include join it on its own, and a node per entry (std::unordered_set)
// cost as much as the rest of the walk.
class ItemMarks {
 public:
  // The marks of the item, or null when it has none.
  uint8_t* Find(const SymItem* item) {
    if (used_ == 0) return nullptr;
    for (size_t i = Slot(item);; i = (i + 1) & (keys_.size() - 1)) {
      if (keys_[i] == Key(item)) return &marks_[i];
      if (keys_[i] == kEmpty) return nullptr;
    }
  }
  // The marks of the item, made empty when it had none.
  uint8_t& Make(const SymItem* item) {
    if (uint8_t* m = Find(item)) return *m;
    if ((used_ + 1) * 2 > keys_.size()) Grow();
    size_t i = Slot(item);
    while (keys_[i] != kEmpty && keys_[i] != kGone) i = (i + 1) & (keys_.size() - 1);
    if (keys_[i] == kEmpty) ++used_;
    keys_[i] = Key(item);
    marks_[i] = 0;
    return marks_[i];
  }
  void Erase(const SymItem* item) {
    if (uint8_t* m = Find(item)) EraseAt(m);
  }
  // Brings the item's slot into the cache ahead of a look-up.
  void Prefetch(const SymItem* item) const {
    if (keys_.empty()) return;
    const size_t i = Slot(item);
    __builtin_prefetch(&keys_[i]);
    __builtin_prefetch(&marks_[i]);
  }
  // Erases the entry whose marks Find answered.
  void EraseAt(uint8_t* marks) { keys_[static_cast<size_t>(marks - marks_.data())] = kGone; }

 private:
  static constexpr uintptr_t kEmpty = 0, kGone = 1;  // no item lies at these addresses
  static uintptr_t Key(const SymItem* item) { return reinterpret_cast<uintptr_t>(item); }
  // Items made one after another lie side by side in their chunk, and the walk pushes and pops
  // them in that order: slots that keep them side by side are found in the cache (a scattering
  // hash missed it for nearly every item). The chunk's own bits are folded in.
  size_t Slot(const SymItem* item) const {
    const uintptr_t k = Key(item);
    return static_cast<size_t>((k >> 4) ^ (k >> 21)) & (keys_.size() - 1);
  }
  void Grow() {
    // Sized by the entries left: the gone ones (most, in the table of pending items) are dropped;
    // room for many more, since every item popped leaves a gone one behind.
    size_t live = 0;
    for (uintptr_t k : keys_) live += k != kEmpty && k != kGone;
    size_t n = 64;
    while (n < live * 8) n *= 2;
    if (n <= keys_.size()) {
      // Room enough where it is: the live entries are set aside and put back, and the table,
      // its pages touched already, is not made anew (the walk fills it with gone entries over and
      // over, and a new one each time cost it a page fault per page).
      std::vector<std::pair<uintptr_t, uint8_t>> kept;
      kept.reserve(live);
      for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] != kEmpty && keys_[i] != kGone) kept.emplace_back(keys_[i], marks_[i]);
      std::fill(keys_.begin(), keys_.end(), kEmpty);
      used_ = 0;
      for (const auto& [key, marks] : kept) Make(reinterpret_cast<const SymItem*>(key)) = marks;
      return;
    }
    std::vector<uintptr_t> keys = std::move(keys_);
    std::vector<uint8_t> marks = std::move(marks_);
    keys_.assign(n, kEmpty);
    marks_.assign(n, 0);
    used_ = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != kEmpty && keys[i] != kGone) Make(reinterpret_cast<const SymItem*>(keys[i])) = marks[i];
  }

  std::vector<uintptr_t> keys_;
  std::vector<uint8_t> marks_;
  size_t used_ = 0;  // slots not empty, the gone ones too
};

// The expansion walk running on this thread: its items still to visit, and the items that joined
// it on their own (its root, includes expanded at once while their file was read) with the flags
// they were visited with. Only such an item can come to the walk twice (on its own and among its
// owner's children); every other item is met once, through its owner, which is visited once for
// each flag. So only they are remembered, not every item visited.
struct ExpansionStep {
  SymItem* item;
  uint8_t flag;
};
struct RunningExpansion {
  std::vector<ExpansionStep> pending;
  // How many times each item stands in `pending`: an item that dies is looked for there only
  // when it does (many die while the walk runs: the copies that parsed files on other threads).
  ItemMarks inPending;
  // Of the items that joined on their own: whether they were visited with flag 0 (1) and with
  // another flag (2).
  ItemMarks joined;

  void Push(SymItem* item, uint8_t flag) {
    pending.push_back({item, flag});
    ++inPending.Make(item);
  }
  ExpansionStep Pop() {
    const ExpansionStep step = pending.back();
    pending.pop_back();
    if (uint8_t* n = inPending.Find(step.item); n && --*n == 0) inPending.EraseAt(n);
    return step;
  }
  void Forget(const SymItem* item) {
    if (inPending.Find(item)) {
      std::erase_if(pending, [item](const ExpansionStep& s) { return s.item == item; });
      inPending.Erase(item);
    }
    joined.Erase(item);
  }
  void Join(SymItem& item, uint8_t flag) {
    Push(&item, flag);
    joined.Make(&item);
  }
  static uint8_t Bit(uint8_t flag) { return flag ? 2 : 1; }
  // Whether the item was visited with the flag already; marks it visited.
  bool Revisited(const SymItem* item, uint8_t flag) {
    uint8_t* m = joined.Find(item);
    if (!m) return false;
    const bool seen = *m & Bit(flag);
    *m |= Bit(flag);
    return seen;
  }
  bool Visited(const SymItem* item, uint8_t flag) {
    const uint8_t* m = joined.Find(item);
    return m && (*m & Bit(flag));
  }
};
thread_local RunningExpansion* runningExpansion = nullptr;

// The includes and origin blocks among the children an include took over from its file, found
// in the same pass that gives the children their owner (by the include's load, or by the worker
// that parsed the file), so that the walk coming to those children next need not go over them
// again (a scenery of short statements has hundreds of thousands of them, and every pass over
// them misses the cache).
struct FoundByLoad {
  const SymItem* owner = nullptr;
  std::vector<SymItem*> items;
};
thread_local FoundByLoad foundByLoad;

// The owner as an include or a file. The walk asks this of every owner above every include it
// expands: the usual classes are told by their type alone, without a search of the class tree.
// Their type records are compared by address (type records compared as such compare their names
// where the addresses differ); a class whose record lies elsewhere is searched for as any other.
void Classify(const SymPack* p, const SymInclude*& inc, const SymFile*& file) {
  const std::type_info* t = &typeid(*p);
  inc = nullptr;
  file = nullptr;
  if (t == &typeid(SymInclude)) {
    inc = static_cast<const SymInclude*>(p);
  } else if (t == &typeid(SymOrigin)) {
  } else if (t == &typeid(SymFile) || t == &typeid(SymIncFile) || t == &typeid(SymScenery)) {
    file = static_cast<const SymFile*>(p);
  } else {
    inc = dynamic_cast<const SymInclude*>(p);
    file = dynamic_cast<const SymFile*>(p);
  }
}

SymInclude* AsInclude(SymItem* item) {
  if (typeid(*item) == typeid(SymInclude)) return static_cast<SymInclude*>(item);
  return dynamic_cast<SymInclude*>(item);
}

// What stands in the way of expanding the include where it stands: a ring (the file is being
// expanded or read further up), too many levels, or nothing.
enum class Nesting { Fine, Ring, TooDeep };
Nesting NestingOf(const SymInclude& inc) {
  int depth = 0, branching = 0;
  for (const SymPack* p = inc.Owner(); p; p = p->Owner()) {
    const SymInclude* i;
    const SymFile* f;
    Classify(p, i, f);
    if ((i && i->file == inc.file) || (f && plat::EqualNoCase1250(f->fileName, inc.file->fileName)))
      return Nesting::Ring;
    if (i) {
      ++depth;
      branching += i->branches;
    }
  }
  return depth < kMaxIncludeDepth && branching < kMaxIncludeBranching ? Nesting::Fine : Nesting::TooDeep;
}

// Whether the file is on the list of include files not to expand. The walk asks it twice of every
// include, and the includes of a file mostly name one file over and over: the last answer holds
// while the list and the name are the ones it was found for (the list's stamp changes whenever an
// entry leaves it, and its count when one comes).
bool SkippedInclude(const SymFile& file) {
  const SymList* list = IncludeSkipList;
  if (!list) return false;
  struct Answer {
    const SymList* list = nullptr;
    uint64_t stamp = 0;
    int count = -1;
    std::string name;
    bool skipped = false;
  };
  thread_local Answer last;
  if (last.list == list && last.stamp == list->Stamp() && last.count == list->Count() &&
      last.name == file.fileName)
    return last.skipped;
  const bool skipped = list->IndexOf(file.fileName) >= 0;
  last.list = list;
  last.stamp = list->Stamp();
  last.count = list->Count();
  last.name = file.fileName;
  last.skipped = skipped;
  return skipped;
}

// Whether the include's own state refuses its expansion with this flag (the first tests of
// ExpandOwn).
bool RefusesExpansion(const SymInclude& inc, uint8_t flag) {
  return !inc.IsActive() || !inc.file || (!flag && inc.Count() > 2);
}

// Whether the walk, coming to the include with this flag, will load its file (the tests of
// ExpandOwn and Load, in their order; refusals are left for Load to report).
bool WillLoad(const SymInclude& inc, uint8_t flag, RunningExpansion& run) {
  if (run.Visited(&inc, flag)) return false;
  if (RefusesExpansion(inc, flag) || inc.firstChild) return false;
  if (SkippedInclude(*inc.file)) return false;
  return NestingOf(inc) == Nesting::Fine;
}

// What stands among the items from `first` on: an include or an origin block (`walked`), and an
// include or an item with items of its own (`deeper`: an include may stand there or below).
void LookInto(const SymItem* first, bool& walked, bool& deeper) {
  walked = deeper = false;
  for (const SymItem* c = first; c && !(walked && deeper); c = c->Next()) {
    const uint8_t t = c->TypeId();
    walked |= t == symtype::Include || t == symtype::Origin;
    deeper |= t == symtype::Include || c->FirstChild();
  }
}

}  // namespace

bool HoldsTwoIncludes(const SymItem* first) {
  int found = 0;
  // Asked of every include whose file holds a block: the usual few levels need no allocation.
  const SymItem* few[16];
  std::vector<const SymItem*> many;
  size_t depth = 0;
  auto push = [&](const SymItem* list) {
    if (depth < std::size(few))
      few[depth] = list;
    else
      many.push_back(list);
    ++depth;
  };
  auto top = [&]() -> const SymItem*& { return depth <= std::size(few) ? few[depth - 1] : many.back(); };
  push(first);
  while (depth > 0) {
    const SymItem* c = top();
    if (!c) {
      if (depth > std::size(few)) many.pop_back();
      --depth;
      continue;
    }
    top() = c->Next();
    if (c->TypeId() == symtype::Include) {
      if (++found >= 2) return true;
      continue;
    }
    if (const SymItem* child = c->FirstChild()) push(child);
  }
  return false;
}

const SymInclude::Extra SymInclude::kNoExtra;
const SymInclude::Place SymInclude::kNoPlace;

namespace {

bool Separator(char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; }

// Reads the words of a plain text one after another, as the plain tokeniser cuts them: separators
// are passed, and a word ends at a separator or where "//" or "/*" begins after its first byte (or
// after its second, when it begins with one). An include's words are read whenever it is read,
// expanded or indexed, mostly a short word after a single space: the separators before a word and
// its end are found in one block of sixteen bytes, with no loop over them.
// With kLines, every line feed passed is counted in `buffer` (as the buffer's tokeniser counts it).
template <bool kLines>
class WordReader {
 public:
  WordReader(const char* p, const char* end, SymBuffer* buffer = nullptr) : p_(p), end_(end), buffer_(buffer) {}
  // The next word from where the last one ended; false at the end of the text.
  bool Next(const char*& start, const char*& stop) {
    const char* p = p_;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), semicolon = _mm_set1_epi8(';'), slash = _mm_set1_epi8('/'),
                  star = _mm_set1_epi8('*');
    // The block and the byte after it lie within the text and its NUL.
    while (end_ - p >= 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto separators = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, space), x), _mm_cmpeq_epi8(x, semicolon))));
      const unsigned words = ~separators & 0xFFFFu;
      const int at = words ? std::countr_zero(words) : 16;
      if constexpr (kLines) {
        unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))));
        if (at < 16) feeds &= (1u << at) - 1;
        for (; feeds; feeds &= feeds - 1) buffer_->CountLineFeed(p + std::countr_zero(feeds));
      }
      if (!words) {
        p += 16;
        continue;
      }
      start = p + at;
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      const auto comments = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(x, slash), _mm_or_si128(_mm_cmpeq_epi8(next, slash), _mm_cmpeq_epi8(next, star)))));
      // The word's own first byte (two where it begins a comment) never ends it.
      const int from = at + 1 + static_cast<int>((comments >> at) & 1u);
      const unsigned stops = (separators | comments) >> from;
      stop = stops ? p + from + std::countr_zero(stops) : SymBuffer::PlainTokenEnd(start, end_);
      p_ = stop;
      return true;
    }
#endif
    while (p < end_ && Separator(*p)) {
      if constexpr (kLines)
        if (*p == '\n') buffer_->CountLineFeed(p);
      ++p;
    }
    if (p >= end_) {
      p_ = p;
      return false;
    }
    start = p;
    stop = SymBuffer::PlainTokenEnd(p, end_);
    p_ = stop;
    return true;
  }
  // Where the reading stands: after the last word, or at the end of the text.
  const char* At() const { return p_; }

 private:
  const char* p_;
  const char* const end_;
  SymBuffer* const buffer_;
};

}  // namespace

SymInclude::SymInclude(SymPack* owner) : SymPack(owner) { flags |= symflag::Active; }

SymInclude::~SymInclude() {
  if (wordsRead.include == this) wordsRead.include = nullptr;
  if (auto* t = dynamic_cast<SymTrack*>(Track())) {
    for (int slot = 0; slot < 3; ++slot)
      if (t->Attached(slot) == this) t->SetAttached(slot, nullptr);
    if (!t->Poles().empty()) std::erase(t->PoleList(), this);
  }
  if (extra_)
    for (SymTraction* s : extra_->linkedSpans) s->ForgetPole(this);
  // An arc-parameter include is named by every track of its arc.
  if (kind == symkind::ToolMade && CurrentScenery && CurrentScenery->HasLists())
    if (SymList* tracks = CurrentScenery->List(symtype::Track))
      for (int i = 0; i < tracks->Count(); ++i)
        if (auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i)); t && t->ArcInfo() == this)
          t->SetArcInfo(nullptr);
}

std::string SymInclude::Name() const { return file ? file->fileName : std::string("none"); }

// ---------------------------------------------------------------------------------------------
// Words and place

namespace {
// The include's source, its usual case (read from the buffer that owns it) taken here: asked
// whenever its words are read.
const SymBuffer* WordsSource(const SymInclude& include) {
  return include.ReadsOwnerAsBuffer() ? static_cast<const SymBuffer*>(include.Owner()) : include.Source();
}

// Where the words begin in `source` (`wordsAt` as kept, not 0), null beyond its text.
const char* WordsIn(const SymBuffer* source, uint32_t wordsAt) {
  if (!source) return nullptr;
  const size_t at = wordsAt - 1;
  return at < source->TextSize() ? source->TextBegin() + at : nullptr;
}

const std::string_view* WordsAsRead(const SymInclude& include) {
  WordsRead& read = wordsRead;
  if (read.include != &include) return nullptr;
  read.include = nullptr;
  if (read.count != include.Count() || !include.WordsInSource() || read.at != include.WordsBegin()) return nullptr;
  const SymBuffer* source = WordsSource(include);
  if (read.length > static_cast<size_t>(source->TextEnd() - read.at) ||
      std::memcmp(read.at, read.bytes, read.length) != 0)
    return nullptr;
  return read.words;
}
}  // namespace

const char* SymInclude::WordsBegin() const {
  return wordsAt_ != 0 ? WordsIn(WordsSource(*this), wordsAt_) : nullptr;
}

std::string_view SymInclude::Word(int i) const {
  if (i < 0 || i >= Count()) return {};
  if (wordsAt_ == 0) return extra_ ? extra_->words[i] : std::string_view();
  const SymBuffer* source = WordsSource(*this);
  const char* p = WordsIn(source, wordsAt_);
  if (!p) return {};
  // Read again as the buffer read them: the words stand there with only separators between.
  WordReader<false> words(p, source->TextEnd());
  const char *start, *stop;
  for (int k = 0;; ++k) {
    if (!words.Next(start, stop)) return {};
    if (k == i) return std::string_view(start, static_cast<size_t>(stop - start));
  }
}

int SymInclude::Words(std::string_view* out) const {
  const int n = Count();
  if (wordsAt_ == 0) {
    for (int i = 0; i < n; ++i) out[i] = Word(i);
    return n;
  }
  const SymBuffer* source = WordsSource(*this);
  const char* p = WordsIn(source, wordsAt_);
  WordReader<false> words(p, p ? source->TextEnd() : nullptr);
  const char *start, *stop;
  for (int k = 0; k < n; ++k)
    out[k] = words.Next(start, stop) ? std::string_view(start, static_cast<size_t>(stop - start)) : std::string_view();
  return n;
}

SymEntries SymInclude::WordList() const {
  if (wordsAt_ == 0) return extra_ ? extra_->words : SymEntries();
  std::string_view words[kMaxEntries + 1];
  SymEntries list;
  if (Count() <= static_cast<int>(std::size(words))) {
    Words(words);
    list.Assign(words, words + Count());
  } else {
    for (int i = 0; i < Count(); ++i) list.push_back(Word(i));
  }
  return list;
}

void SymInclude::SetWords(const std::vector<std::string>& words) {
  SymEntries& own = OwnWords();
  own.Assign(words.begin(), words.end());
  count_ = static_cast<uint16_t>(std::min<int>(own.size(), kMostWords));
}

void SymInclude::SetWords(std::initializer_list<std::string_view> words) {
  SymEntries& own = OwnWords();
  own.Assign(words.begin(), words.end());
  count_ = static_cast<uint16_t>(std::min<int>(own.size(), kMostWords));
}

SymEntries& SymInclude::OwnWords() {
  KeepPlace();
  if (wordsAt_ != 0) {
    SymEntries list = WordList();
    wordsAt_ = 0;
    EditExtra().words = std::move(list);
  }
  return EditExtra().words;
}

SymInclude::Place& SymInclude::EditPlace() {
  if (!place_) place_ = std::make_unique<Place>();
  return *place_;
}

void SymInclude::KeepPlace() {
  if (placeFrom_ == 0 || (place_ && place_->placed)) return;
  const SymPoint p = Position();
  const double a = Angle();
  Place& pl = EditPlace();
  pl.position = p;
  pl.angle = a;
  pl.placed = true;
}

SymPoint SymInclude::Position() const {
  if (place_ && place_->placed) return place_->position;
  SymPoint p;
  if (placeFrom_ != 0)
    p.Set(ValueOf(Word(placeFrom_)), ValueOf(Word(placeFrom_ + 1)), ValueOf(Word(placeFrom_ + 2)));
  return p;
}

double SymInclude::Angle() const {
  if (place_ && place_->placed) return place_->angle;
  return placeFrom_ != 0 ? ValueOf(Word(placeFrom_ + 3)) : 0;
}

void SymInclude::SetPosition(const SymPoint& p) {
  KeepPlace();
  Place& pl = EditPlace();
  pl.placed = true;
  pl.position = p;
}

void SymInclude::SetAngle(double a) {
  KeepPlace();
  Place& pl = EditPlace();
  pl.placed = true;
  pl.angle = a;
}

void SymInclude::PlaceFromWords(int first) {
  placeFrom_ = static_cast<uint16_t>(first);
  if (place_) {
    place_->placed = false;
    place_->position = SymPoint();
    place_->angle = 0;
  }
}

std::string SymInclude::GetParameter(int index) const { return std::string(Word(index)); }

void SymInclude::SetParameterCount(int n) {
  if (n <= Count()) return;
  n = std::min(n, kMostWords);
  OwnWords().resize(n);
  count_ = static_cast<uint16_t>(n);
}

void SymInclude::SetParameter(int index, std::string_view text) {
  if (index < 0 || index >= Count()) return;
  std::string v(text);
  if (index == 0) {
    for (char& c : v)
      if (c == '\\') c = '/';
    if (Begins(v, "scenery/")) v.erase(0, 8);
  }
  OwnWords().Set(index, v);
  MarkModified();
}

int SymInclude::Parse(SymBuffer* buffer, SymPos& pos, bool inComment) {
  if (!buffer) return 1;
  SymBuffer& b = *buffer;
  SetActive(!inComment);
  SetSource(buffer);
  if (!SpanBegin()) SetSpanBegin(b.TokenStart());
  if (line == 0) line = b.line;
  // Read again, the include keeps where it stood until its words say otherwise.
  KeepPlace();
  count_ = 0;
  wordsAt_ = 0;
  if (extra_) extra_->words.clear();
  // Positions 0..20 of the working list; "end" closes it. A buffer that reads the text as it
  // stands gives the words as views into it; another one (parameters put in place) as texts of
  // their own, kept here while the words are read.
  const bool plain = b.PlainTokens();
  std::string_view work[kMaxEntries + 1];
  std::vector<std::string> copies;
  int count = 0;
  bool ended = false;
  // The file name, then the parameters up to "end" (which is one of the kMaxEntries words after the
  // name, or the include fails).
  if (plain) {
    // Read as the buffer's tokeniser reads them (NextTokenView), the token start left at the last.
    if (pos < b.TextBegin()) pos = b.TextBegin();
    WordReader<true> words(pos, b.TextEnd(), &b);
    const char *start, *stop, *last = nullptr;
    for (int i = 0; i <= kMaxEntries; ++i) {
      if (!words.Next(start, stop)) {
        pos = words.At();
        break;
      }
      last = start;
      pos = stop;
      const std::string_view word(start, static_cast<size_t>(stop - start));
      if (i > 0 && word == "end") {
        ended = true;
        break;
      }
      work[count++] = word;
    }
    if (last) b.SetTokenStartIn(last);
  } else {
    copies.reserve(kMaxEntries + 1);
    for (int i = 0; i <= kMaxEntries; ++i) {
      std::string& word = copies.emplace_back();
      const bool more = b.NextToken(pos, word) != 0;
      if (i > 0 && !more) break;
      if (i > 0 && word == "end") {
        ended = true;
        break;
      }
      work[count++] = word;
    }
  }
  if (!ended) return '=';
  const std::string_view name = work[0];
  // Its source is `b` (set above): the end is read as every statement's end.
  SchemaReadEnd(*this, b, pos);

  // Poles stand in the folders "tr" and "tra": names that begin otherwise are only looked into
  // for "/tr/".
  const bool folderT = name.size() >= 3 && name[0] == 't' && name[1] == 'r';
  if ((folderT && (Begins(name, "tr/") || Begins(name, "tr\\"))) || Has(name, "/tr/")) {
    if (!Has(name, "/we")) kind = symkind::Pole;
  } else if (folderT && (Begins(name, "tra/") || Begins(name, "tra\\"))) {
    kind = symkind::ArmPole;
  }
  const int n = kind == symkind::Pole && count < 6 ? 6 : count;
  if (n == count && plain && name.data() >= b.TextBegin() && name.data() < b.TextEnd() &&
      static_cast<size_t>(name.data() - b.TextBegin()) < UINT32_MAX) {
    wordsAt_ = static_cast<uint32_t>(name.data() - b.TextBegin()) + 1;
    WordsRead& read = wordsRead;
    const size_t length = static_cast<size_t>(work[count - 1].data() + work[count - 1].size() - name.data());
    read.include = nullptr;
    if (length <= sizeof read.bytes) {
      read.include = this;
      read.at = name.data();
      read.count = count;
      std::copy(work, work + count, read.words);
      read.length = length;
      std::memcpy(read.bytes, name.data(), length);
    }
  } else {
    // The words the list is padded with: "end" where the text had it, empty ones after it.
    SymEntries& own = EditExtra().words;
    own.clear();
    own.Assign(work, work + count);
    for (int i = count; i < n; ++i) own.push_back(i == count ? std::string_view("end") : std::string_view());
  }
  count_ = static_cast<uint16_t>(n);
  ReadKindValues(name);

  // Statements expanded from the file named before keep reading from it.
  for (SymItem* c = firstChild; c; c = c->Next()) c->KeepSource();
  // The file's name: word 0 as read (the bytes Word(0) gives), lower-cased after the folder, with
  // '\' separators; most names are made on the stack.
  constexpr std::string_view kFolder = "scenery\\";
  char room[256];
  std::string longName;
  char* made = room;
  if (kFolder.size() + name.size() > sizeof room) {
    longName.resize(kFolder.size() + name.size());
    made = longName.data();
  }
  std::memcpy(made, kFolder.data(), kFolder.size());
  static const NameBytes asNamed;
  for (size_t i = 0; i < name.size(); ++i) made[kFolder.size() + i] = asNamed(name[i]);
  file = SymScenery::FindOrLoadFile(CurrentScenery, this, symtype::IncludeFile, Count() > 1,
                                    std::string_view(made, kFolder.size() + name.size()));
  return 0;
}

void SymInclude::ReadKindValues(std::string_view name) {
  auto e = [this](int i) { return ValueOf(Word(i)); };
  if (kind == symkind::Pole) {
    const std::string lower = plat::LowerCase1250(name);
    if (Word(5) == "end") OwnWords().Set(5, "none");
    PlaceFromWords(1);
    if (Has(lower, "bramka")) {
      if (Has(lower, "polbramka-2t-770"))
        SetNumber(-7);
      else if (Has(lower, "polbramka"))
        SetNumber(7);
      else
        SetNumber(Whole(e(5)));
    }
    SetArm(0);
    SetSecondArm(0);
    SetAnchor(Position());
    return;
  }
  if (Count() <= 5) return;
  if (kind == symkind::ArmPole) {
    const std::string lower = plat::LowerCase1250(name);
    PlaceFromWords(2);
    if (Has(lower, "bramka")) {
      if (Count() > 6) SetNumber(Whole(e(6)));
      return;
    }
    if (Has(lower, "-3k"))
      SetArm(Has(lower, "-3kkk") ? 1.8 : Has(lower, "-3kk") ? 2.1 : 2.4);
    else if (Has(lower, "-3d"))
      SetArm(Has(lower, "-3dkk") ? 2.4 : Has(lower, "-3dk") ? 2.7 : 3.0);
    else {
      SetArm(0);
      if (Count() > 9 && Has(lower, "kotwa")) SetSecondArm(0);
    }
    const double d = Arm() != 0 ? Arm() : SecondArm();
    if (d != 0) {
      const SymPoint position = Position();
      const double a = Angle() * std::numbers::pi / 180;
      SetAnchor(SymPoint(position.x + d * std::cos(a), position.y, position.z - d * std::sin(a)));
    }
    return;
  }
  if (kind != symkind::Other) return;
  PlaceFromWords(2);
  if (const int rule = NameRuleOf(name); rule >= 0) {
    const NameRule& r = NameRules()[static_cast<size_t>(rule)];
    kind = r.kind;
    if (r.kind == symkind::ChainagePost) {
      const double v = std::trunc(1000 * e(6) + 100 * e(7) + 10 * e(8) + e(9));
      SetLabel(plat::FormatFloat("0.0", v * 0.1));
    } else if (r.codes.size() == 1 && r.codes[0] == "GRAS") {
      SetNumber(0);
    } else if (r.kind == symkind::NameBoard || (r.codes.size() == 1 && r.codes[0] == "TREE")) {
      SetNumber(Count() > 7 ? Whole(1000 * e(7)) : 0);
    } else if (r.kind == symkind::Text) {
      std::string text = GetParameter(1);
      for (char& c : text)
        if (c == '_') c = ' ';
      SetLabel(std::move(text));
    }
  }
}

void SymInclude::UpdateGeometry() {
  if (Count() < 5) return;
  SymPoint o;
  Origin(o);
  const SymPoint position = Position();
  const int32_t number = Number();
  int32_t(&points)[5][2] = EditPlace().points;
  const double S = MapScale;
  points[0][0] = MapUnit(-S * (position.x + o.x) + 0.5);
  points[0][1] = MapUnit(-S * (position.z + o.z) + 0.5);
  const double x0 = points[0][0], y0 = points[0][1];
  double a = Angle() * std::numbers::pi / 180;
  if ((kind == symkind::Pole || kind == symkind::ArmPole) && number != 0) {
    const double s = S * std::sin(a), c = S * std::cos(a), v = number;
    points[1][0] = MapUnit(x0 + 0.5 + 0.5 * s), points[1][1] = MapUnit(y0 + 0.5 + 0.5 * c);
    points[2][0] = MapUnit(x0 + 0.5 + 0.5 * s - v * c), points[2][1] = MapUnit(y0 + 0.5 + 0.5 * c + v * s);
    points[3][0] = MapUnit(x0 + 0.5 - 0.5 * s - v * c), points[3][1] = MapUnit(y0 + 0.5 - 0.5 * c + v * s);
    points[4][0] = MapUnit(x0 + 0.5 - 0.5 * s), points[4][1] = MapUnit(y0 + 0.5 - 0.5 * c);
    return;
  }
  if (kind == symkind::Pole) {
    std::string_view name = Word(0);
    if (auto p = name.find_last_of("/\\"); p != std::string_view::npos) name.remove_prefix(p + 1);
    const std::string shortName = plat::UpperCase1250(name);
    if ((shortName.size() > 2 && shortName[0] == 'P') || Has(shortName, "-P") || Has(shortName, "-3DN1."))
      a += std::numbers::pi;
  }
  if (kind == symkind::Pole || kind == symkind::ArmPole) {
    points[1][0] = MapUnit(x0 - 3 * S * std::cos(a) + 0.5);
    points[1][1] = MapUnit(y0 + 3 * S * std::sin(a) + 0.5);
  }
}

void SymInclude::Transform(const SymTransform& t) {
  if (Count() < (kind == symkind::Pole ? 5 : 6)) return;
  SymPoint position = Position();
  position.Transform(t);
  const double angle = WrapDegrees(Angle() - t.angle);
  SetPosition(position);
  SetAngle(angle);
  const char* at =
      kind == symkind::ArmPole || kind == symkind::Pole || kind == symkind::Drive || kind == symkind::WK
          ? "0.####"
          : "0.###";
  const int first = kind == symkind::Pole ? 1 : 2;
  if (kind == symkind::Pole) SetAnchor(position);
  if (kind == symkind::ArmPole) {
    SymPoint a = Anchor();
    a.Transform(t);
    SetAnchor(a);
  }
  SymEntries& words = OwnWords();
  words.Set(first, plat::FormatFloat(at, position.x));
  words.Set(first + 1, plat::FormatFloat(at, position.y));
  words.Set(first + 2, plat::FormatFloat(at, position.z));
  words.Set(first + 3, plat::FormatFloat("0.#####", angle));
  UpdateGeometry();
  MarkModified();
}

void SymInclude::MoveTo(const SymPoint& p) {
  const SymPoint position = Position();
  Transform(SymTransform(p.x - position.x, p.y - position.y, p.z - position.z, 0, 0, 1));
}

void SymInclude::ConvertPoleKind(std::string_view newName, float distance) {
  if (kind == symkind::Pole) {
    kind = symkind::ArmPole;
    std::string n(newName);
    if (Begins(n, "~")) {
      n.erase(0, 1);
      SetAngle(Angle() + 180);
    }
    SymEntries& words = OwnWords();
    words.Set(0, n);
    words.Set(1, Count() > 5 ? "tr/" + std::string(words[5]) : std::string("tra/betonrelief1"));
  }
  const double a = Angle() * std::numbers::pi / 180;
  Transform(SymTransform(-distance * std::cos(a), 0, distance * std::sin(a), 0, 0, 1));
  MarkModified();
}

// ---------------------------------------------------------------------------------------------
// Expansion

bool SymInclude::Refused(const char* reason) const {
  if (CurrentScenery) CurrentScenery->ReportInclude(*this, reason);
  return false;
}

bool SymInclude::Load(bool parse) {
  if (firstChild || !file) return false;
  // An include inside the expansion of the same file (a ring, or a file that includes itself)
  // would expand without end; so would a chain of ever new names or a tree that multiplies.
  switch (NestingOf(*this)) {
    case Nesting::Ring:
      return Refused(kRingReason.data());
    case Nesting::TooDeep:
      return Refused(kTooDeepReason.data());
    case Nesting::Fine:
      break;
  }
  // Files of includes with parameters are of that class itself (known by its type alone).
  auto* withParameters = typeid(*file) == typeid(SymIncFile) ? static_cast<SymIncFile*>(file)
                                                             : dynamic_cast<SymIncFile*>(file);
  // The items read take this include's marks (inside an origin block, inside a train set), not
  // those of whichever include first named the file.
  file->flags = (file->flags & ~symflag::Inherited) | (flags & symflag::Inherited);
  // The file may have been parsed already on another thread for this include.
  SymParallelLoad* running = RunningParallelLoad();
  SymParallelLoad* parallel = parse ? running : nullptr;
  bool taken = false, takenBranches = false;
  // Kept by the thread and swapped with the walk's lists: a walk over thousands of includes
  // makes no list for each.
  thread_local std::vector<SymItem*> takenChildren;
  takenChildren.clear();
  if (parallel)
    taken = parallel->TakeInto(*this, takenBranches, takenChildren);
  else if (running)
    running->Release(file);
  // The file reads the words in place while it is parsed here for this include.
  std::string_view few[kMaxEntries + 1];
  std::vector<std::string_view> many;
  if (withParameters && !taken) {
    std::string_view* words = few;
    if (Count() > static_cast<int>(std::size(few))) {
      many.resize(static_cast<size_t>(Count()));
      words = many.data();
    }
    withParameters->SetParameters(words, Words(words));
  }
  const bool loaded = taken || file->Load(parse);
  if (withParameters) withParameters->SetParameters(nullptr, 0);
  if (!loaded) {
    // A file that is being read further up (a ring met while reading) refuses the load; its
    // children still belong to that reading. A missing file is listed by the scenery already.
    if (file->loadState == SymFile::LoadState::Loaded) Refused(kRingReason.data());
    return false;
  }
  firstChild = file->firstChild;
  file->firstChild = nullptr;
  file->appendHint = nullptr;
  FoundByLoad& found = foundByLoad;
  found.owner = this;
  found.items.clear();
  if (taken) {
    branches = takenBranches;
    found.items.swap(takenChildren);
  } else {
    int includes = 0;
    bool nested = false;  // a child other than an include may hold includes among its statements
    for (SymItem* c = firstChild; c; c = c->Next()) {
      c->SetOwner(this);
      const uint8_t t = c->TypeId();
      if (t == symtype::Include) {
        ++includes;
        found.items.push_back(c);
        continue;
      }
      const SymItem* inner = c->FirstChild();
      if (!inner) continue;
      bool walked, deeper;
      LookInto(inner, walked, deeper);
      nested |= deeper;
      // The walk goes into an origin block for the includes and blocks it holds, and only into
      // those: a block that holds none (the usual one, around a model or two) is passed here.
      if (t == symtype::Origin && walked) found.items.push_back(c);
    }
    branches = includes >= 2 || (nested && HoldsTwoIncludes(firstChild));
  }
  return firstChild != nullptr;
}

bool SymInclude::ExpandOwn(uint8_t flag) {
  if (RefusesExpansion(*this, flag)) return false;
  if (SkippedInclude(*file)) return false;
  if (!firstChild) Load(true);
  return true;
}

int SymInclude::ExpandIncludes(uint8_t flag) {
  ExpandIncludesFrom(*this, flag);
  return 0;
}

void ForgetInExpansion(const SymItem* item) {
  if (SymParallelLoad* parallel = RunningParallelLoad()) parallel->Forget(item);
  RunningExpansion* run = runningExpansion;
  if (!run) return;
  // An item read while the walk runs can die before the walk gets to it (a block that fails
  // further on is read again as an error item): it leaves the walk, and its address, free for
  // a new item, no longer counts as visited.
  run->Forget(item);
}

void ExpandIncludesFrom(SymItem& root, uint8_t flag) {
  if (SymLoadRecord* record = RecordingLoad()) {
    // Read on a worker thread: joins the walk when the parse is replayed.
    record->AddPush(root, flag);
    return;
  }
  if (runningExpansion) {
    // An include that will not expand with this flag (most includes of a scenery, which have
    // parameters, read after "FirstInit") would only be met by the walk and passed: it does not
    // join, so the walk does not keep it among the items that joined on their own, a table that
    // grew with every such include. Met again among its owner's children it is passed just the
    // same, as its words, its file and its state do not change while the scenery loads.
    if (root.TypeId() == symtype::Include)
      if (const SymInclude* inc = AsInclude(&root); inc && RefusesExpansion(*inc, flag)) return;
    runningExpansion->Join(root, flag);
    return;
  }
  RunningExpansion run;
  run.Join(root, flag);
  // The files of the includes the walk is about to expand are parsed ahead on other threads; an
  // include expanded while the scenery's own text is read shares one set of workers with the
  // next ones, which look further on in that text.
  std::unique_ptr<SymParallelLoad> own;
  SymParallelLoad* parallel = MainTextLoad();
  if (parallel) {
    if (const SymInclude* inc = root.TypeId() == symtype::Include ? AsInclude(&root) : nullptr)
      parallel->OfferAhead(*inc);
  } else {
    own = SymParallelLoad::Start();
    parallel = own.get();
  }
  struct Running {
    Running(RunningExpansion* r, SymParallelLoad* p) {
      runningExpansion = r;
      SetRunningParallelLoad(p);
    }
    ~Running() {
      runningExpansion = nullptr;
      SetRunningParallelLoad(nullptr);
    }
  } running(&run, parallel);
  // An include expanded at once while its file was read joins the walk, and the walk meets it
  // again among the children of that file: each item is visited once for each flag.
  std::vector<SymItem*> children;
  while (!run.pending.empty()) {
    const ExpansionStep step = run.Pop();
    // The item taken after this one (or after this one's children) was made on another thread and
    // pushed long ago: it and its slot are fetched while this one is expanded, not when the walk
    // comes to them (the walk waited on these fetches more than it worked on the items).
    for (size_t ahead = 1; parallel && ahead <= 2 && ahead <= run.pending.size(); ++ahead) {
      const SymItem* next = run.pending[run.pending.size() - ahead].item;
      __builtin_prefetch(next);
      __builtin_prefetch(reinterpret_cast<const char*>(next) + 64);
      run.inPending.Prefetch(next);
      parallel->Prefetch(next);
    }
    if (run.Revisited(step.item, step.flag)) continue;
    // What a load before this step found is of no use to it (that include may be gone).
    foundByLoad.owner = nullptr;
    if (step.item->TypeId() == symtype::Include) {
      SymInclude* inc = AsInclude(step.item);
      if (!inc) {
        // An include of a class of its own expands itself.
        step.item->ExpandIncludes(step.flag);
        continue;
      }
      if (!inc->ExpandOwn(step.flag)) continue;
    }
    children.clear();
    // An include loaded just now comes with its includes and origin blocks, found as it was read.
    if (foundByLoad.owner == step.item) {
      children.swap(foundByLoad.items);
      foundByLoad.owner = nullptr;
    } else {
      for (SymItem* c = step.item->FirstChild(); c; c = c->Next()) {
        const uint8_t t = c->TypeId();
        if (t == symtype::Include || t == symtype::Origin) children.push_back(c);
      }
    }
    // The first child is taken next: the order a recursive walk would take. The slots of the
    // items, like the items themselves below, are fetched a few ahead of their turn.
    constexpr size_t kAhead = 8;
    for (size_t i = children.size(); i-- > 0;) {
      if (parallel && i >= kAhead) run.inPending.Prefetch(children[i - kAhead]);
      run.Push(children[i], step.flag);
    }
    if (parallel) {
      // Items read on another thread, not in this one's cache.
      for (size_t i = 0; i < std::min(kAhead, children.size()); ++i) __builtin_prefetch(children[i]);
      for (size_t i = 0; i < children.size(); ++i) {
        if (i + kAhead < children.size()) __builtin_prefetch(children[i + kAhead]);
        SymItem* c = children[i];
        if (c->TypeId() != symtype::Include) continue;
        if (SymInclude* inc = AsInclude(c); inc && !parallel->Readied(*inc) && WillLoad(*inc, step.flag, run))
          parallel->Offer(*inc, step.flag);
      }
      parallel->Flush();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

std::string SymInclude::Rebuilt() const {
  std::string s = IsActive() ? "" : "//";
  s += "include ";
  if (Count() == 0) s += ' ';
  for (int i = 0, n = Count(); i < n; ++i) {
    s += Word(i);
    s += ' ';
  }
  s += "end";
  if (!Trailing().empty()) {
    s += ' ';
    s += Trailing();
  }
  return s;
}

std::string SymInclude::ToText() const {
  // The tools' own includes (fault markers, arc parameters) live in memory only.
  if (kind == symkind::Hidden || kind == symkind::ToolMade) return "";
  if (!IsModified()) return SymItem::ToText();
  std::string s = Rebuilt();
  for (int i = 0, n = LineBreaks(); i < n; ++i) s += "\r\n";
  return s;
}

void SymInclude::WriteTo(SymStream& out) const {
  if (kind == symkind::Hidden || kind == symkind::ToolMade) return;
  // Not the generic writer: an include marked converted is still written, commented out.
  if (!IsModified()) {
    out.Write(SourceSpan());
    return;
  }
  out.Write(Rebuilt());
  WriteRest(out, 0);
}

void SymInclude::WriteChildrenFiltered(SymStream& out, int filter) const {
  for (const SymItem* c = firstChild; c; c = c->Next()) WriteWithValues(*c, out, filter);
}

namespace {

// Items whose source text holds a placeholder, in a subtree (not into expanded includes, whose
// children are not written through their include line).
void CollectPlaceholders(SymItem& item, std::vector<SymItem*>& found) {
  const std::string_view span = item.SourceSpan();
  if (span.find("(p") != std::string_view::npos && !item.IsModified()) found.push_back(&item);
  if (item.TypeId() == symtype::Include) return;
  for (SymItem* c = item.FirstChild(); c; c = c->Next()) CollectPlaceholders(*c, found);
}

}  // namespace

void WriteWithValues(const SymItem& constItem, SymStream& out, int filter) {
  const uint8_t t = constItem.TypeId();
  if ((t == symtype::Time && (filter & 2)) || (t == symtype::Sky && (filter & 8))) return;
  // Rebuilt for this write only: the items keep their state (a later save of the file itself
  // still writes the placeholders as they stand in it).
  SymItem& item = const_cast<SymItem&>(constItem);
  std::vector<SymItem*> marked;
  CollectPlaceholders(item, marked);
  for (SymItem* m : marked) m->flags |= symflag::Modified;
  item.WriteTo(out);
  for (SymItem* m : marked) m->flags &= ~symflag::Modified;
}
