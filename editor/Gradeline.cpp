#include "editor/Gradeline.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>

#include "editor/Arcs.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Joints.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace editor {

using store::VsfRecord;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr uint32_t kIdBits = ~uint32_t(0x7F);

// Polish texts at file scope: the fuzz build's compiler does not take them inside functions.
constexpr std::string_view kPrevNotGradeline = "Obiekt poprzedni nie jest niweletą."_cp;
constexpr std::string_view kConnectAtEnd1 = "Podłącz od strony 1 poprzeczkę albo niweletę."_cp;
constexpr std::string_view kParentNotSection = "Nadrzędny obiekt nie jest poprzeczką."_cp;
constexpr std::string_view kNoStartSection = "Nie można ustalić poprzeczki."_cp;
constexpr std::string_view kNextNotGradeline = "Następny obiekt nie jest niweletą."_cp;
constexpr std::string_view kEndNotSection = "Końcowy obiekt nie jest poprzeczką."_cp;
constexpr std::string_view kSwitchSide = "Wejście na bok zwrotnicy."_cp;
constexpr std::string_view kKindMismatch = "Niezgodny typ kolejnego odcinka."_cp;
constexpr std::string_view kZeroLength = "Zerowa długość?"_cp;
constexpr std::string_view kNegativeLength = "Długość mniejsza od zera?"_cp;
constexpr std::string_view kTooLong = "Długość poza zakresem?"_cp;
constexpr std::string_view kNotGradelineErr = "Obiekt nie jest niweletą (zapis wsp. błędu)."_cp;
constexpr std::string_view kRing = "Łańcuch niwelety zamyka się w pętlę."_cp;
constexpr std::string_view kErrorBetween = "Błąd pomiędzy "_cp;
constexpr std::string_view kMoveAway = " - oddal poprzeczki XY"_cp;
constexpr std::string_view kMoveCloser = " - przybliż poprzeczki XY"_cp;
constexpr std::string_view kLockFirst = "Zablokuj XY pierwszej poprzeczki."_cp;
constexpr std::string_view kLockLast = "Zablokuj XY ostatniej poprzeczki."_cp;
constexpr std::string_view kPostsFirst =
    "Jeśli są słupki, pierwsza poprzeczka musi być wielokrotnością 50m."_cp;
constexpr std::string_view kPostsLast =
    "Jeśli są słupki, ostatnia poprzeczka musi być wielokrotnością 50m ."_cp;
constexpr std::string_view kPostsSpan =
    "Różnica pomiędzy pierwszą a ostatnią poprzeczką musi być wielokrotnością 100m."_cp;
constexpr std::string_view kNoZSection = "Nie znaleziona poprzeczka Z."_cp;
constexpr std::string_view kManyZ = "Więcej niż jedna poprzeczka Z?"_cp;
constexpr std::string_view kTwoLinked = "Więcej niż jeden odcinek w grupie ma przypisaną niweletę"_cp;
constexpr std::string_view kNoneLinked = "Nie znaleziono odcinka z niweletą w grupie"_cp;
constexpr std::string_view kStartNotGradeline = "Odcinek początkowy ma coś innego niż niweletę"_cp;
constexpr std::string_view kStartContinues = "Startowy odcinek niwelety nie może mieć dalszego ciągu"_cp;
constexpr std::string_view kStartNotStraight = "Startowy tor musi być prosty (do policzenia odległości)"_cp;
constexpr std::string_view kStartNoBase = "Startowy tor musi być przyklejony do linii kierunkowej"_cp;
constexpr std::string_view kGradelineNoBase =
    "Odcinek niwelety musi być przyklejony do tej samej kierunkowej, co tor"_cp;
constexpr std::string_view kAddedRecords = "Dodano odcinków: "_cp;

int Limit() { return store::CurrentStore ? store::CurrentStore->SlotCount() + 1 : 0; }
uint32_t IdOf(const VsfRecord* r) { return store::IdOfRecord(r); }
bool Names(uint32_t link, const VsfRecord* r) { return r && (link & kIdBits) == IdOf(r); }

// Visits every live record of the store.
template <typename F>
void EachRecord(F f) {
  if (store::CurrentStore) store::CurrentStore->EachCountedSlot(f);
}

double ChordAngle(const VsfRecord* r) {
  return std::atan2(store::Dy(r->points[3], r->points[0]), store::Dx(r->points[3], r->points[0]));
}

ToolOutcome Refuse(std::string_view text, VsfRecord* offender, RecordJournal& journal) {
  journal.Restore();
  ToolOutcome o;
  o.refusal = std::string(text);
  o.offender = offender;
  return o;
}

// The length of a record's second slot's kind etc. only when the record holds two slots.
VsfRecord* Second(VsfRecord* r) { return r && r->count >= 2 ? store::SecondSlot(r) : nullptr; }

// The heights of a cross section from the gradient profile of its gradeline at its chainage: the
// whole section moves with its centre, so its cross profile keeps its shape. Breaks keep theirs.
void CurveProfile(VsfRecord* k) {
  if (store::IsCrossSectionMarked(k)) return;
  VsfRecord* g = store::NameRecordOf(k);
  if (!store::IsLevelLine(g)) return;
  store::StorePoint p = k->Control2();
  if (!store::CrossSectionAtChainage(g, k->value, p, nullptr, nullptr, 1)) return;
  const int32_t dz = int32_t(uint32_t(p.z) - uint32_t(k->Control2().z));
  for (auto& q : k->points) q.z += dz;
}

// A set of records by address, open addressing in a power-of-two table: the sections of a chain,
// met once each. Its table is reused from one chain to the next.
class RecordSet {
 public:
  void Clear() {
    // A table grown by a long chain is let go rather than wiped for every short one after it.
    if (table_.size() > kKeptTable) std::vector<VsfRecord*>().swap(table_);
    std::fill(table_.begin(), table_.end(), nullptr);
    size_ = 0;
  }
  // False when r was in already.
  bool Insert(VsfRecord* r) {
    if (2 * (size_ + 1) > table_.size()) Grow();
    for (size_t i = Home(r);; i = (i + 1) & (table_.size() - 1)) {
      if (table_[i] == r) return false;
      if (!table_[i]) {
        table_[i] = r;
        ++size_;
        return true;
      }
    }
  }
  bool Has(const VsfRecord* r) const {
    if (!r || table_.empty()) return false;
    for (size_t i = Home(r);; i = (i + 1) & (table_.size() - 1)) {
      if (table_[i] == r) return true;
      if (!table_[i]) return false;
    }
  }
  size_t Size() const { return size_; }

 private:
  size_t Home(const VsfRecord* r) const {
    // Records lie 128 bytes apart: the address without its low bits, spread over the table.
    return size_t((reinterpret_cast<uintptr_t>(r) >> 7) * 0x9E3779B97F4A7C15ull >> 20) & (table_.size() - 1);
  }
  void Grow() {
    std::vector<VsfRecord*> old(std::max<size_t>(256, table_.size() * 2), nullptr);
    old.swap(table_);
    size_ = 0;
    for (VsfRecord* r : old)
      if (r) Insert(r);
  }
  static constexpr size_t kKeptTable = 16384;
  std::vector<VsfRecord*> table_;
  size_t size_ = 0;
};

// CurveProfile for the cross sections of one chain, walked in order: the chain and its breaks are
// found once, and a section between two breaks away from their vertical arcs takes the straight
// line between them without walking the chain again. Anything else goes through CurveProfile.
// Its lists live as long as the thread, so a chain's sections cost no allocation.
class ChainProfile {
 public:
  explicit ChainProfile(VsfRecord* c) : members_(Lists().members), breaks_(Lists().breaks), tangents_(Lists().tangents) {
    members_.Clear();
    breaks_.clear();
    tangents_.clear();
    if (!c) return;
    const int limit = Limit();
    VsfRecord* first = c;
    for (int steps = 0; steps <= limit; ++steps) {
      VsfRecord* prev = store::NeighbourAtStart(first);
      if (!store::IsCrossSection(prev) || prev == c) break;
      first = prev;
    }
    for (VsfRecord* q = first; store::IsCrossSection(q) && int(members_.Size()) <= limit;
         q = store::NeighbourAtEnd(q)) {
      // The tool writes each section's heights later (its second cache line): asked of memory
      // now, those lines arrive beside the walk instead of one after another then.
      __builtin_prefetch(reinterpret_cast<const unsigned char*>(q) + 64);
      if (!members_.Insert(q)) break;
      if (store::IsCrossSectionMarked(q)) breaks_.push_back(q);
    }
    tangents_.assign(breaks_.size(), kNotLooked);
  }
  ChainProfile(const ChainProfile&) = delete;
  ChainProfile& operator=(const ChainProfile&) = delete;

  void Apply(VsfRecord* k) {
    if (store::IsCrossSectionMarked(k)) return;
    VsfRecord* g = store::NameRecordOf(k);
    if (!store::IsLevelLine(g)) return;
    VsfRecord* x = store::RecordById(g->nameLink);
    const int32_t c = k->value;
    if (!store::IsCrossSection(x) || !members_.Has(x) || c < 0) return CurveProfile(k);
    size_t a = kNone, b = kNone;
    for (size_t i = 0; i < breaks_.size(); ++i) {
      if (breaks_[i]->value <= c)
        a = i;
      else if (b == kNone)
        b = i;
    }
    if (a == kNone) a = b;
    if (b == kNone) b = a;
    if (a == kNone) return;
    VsfRecord* ra = breaks_[a];
    VsfRecord* rb = breaks_[b];
    double z = ra->Control2().z;
    if (ra != rb && ra->value != rb->value) {
      const double span = double(rb->value) - ra->value, d = double(c) - ra->value;
      if (OnArc(a, d) || OnArc(b, span - d)) return CurveProfile(k);
      z = std::floor(double(ra->Control2().z) * (1 - d / span) + double(rb->Control2().z) * d / span + 0.5);
    }
    const int32_t dz = int32_t(uint32_t(store::ToInt32(z)) - uint32_t(k->Control2().z));
    for (auto& q : k->points) q.z += dz;
  }

 private:
  static constexpr size_t kNone = ~size_t(0);
  static constexpr int64_t kNotLooked = std::numeric_limits<int64_t>::min();
  struct ThreadLists {
    RecordSet members;
    std::vector<VsfRecord*> breaks;
    std::vector<int64_t> tangents;  // per break, its vertical arc's tangent once looked up
  };
  static ThreadLists& Lists() {
    thread_local ThreadLists lists;
    return lists;
  }
  bool OnArc(size_t brk, double fromBreakMm) {
    if (tangents_[brk] == kNotLooked) {
      int32_t t = 0, h = 0;
      if (!store::VerticalCurveAt(breaks_[brk], t, h)) t = 0;
      tangents_[brk] = t;
    }
    const double units = fromBreakMm * 8.192;
    return tangents_[brk] >= 1 && units > 0 && units <= double(tangents_[brk]);
  }
  RecordSet& members_;
  std::vector<VsfRecord*>& breaks_;
  std::vector<int64_t>& tangents_;
};

}  // namespace

namespace {

// What follows each record's bytes in a journal chunk: where they came from inside the record.
struct KeptFrom {
  VsfRecord* record;
  uint32_t offset;
  uint32_t length;
};

constexpr size_t kFirstChunkBytes = size_t(16) * store::kSlotBytes;
constexpr size_t kChunkBytes = size_t(1) << 20;
// Full chunks kept for the next journal: enough for a store-wide operation over a million
// records, no more.
constexpr size_t kSpareChunks = 160;

// And the smaller chunks of a short chain's journal, so a tool clicked again and again copies
// into memory it used before instead of allocating its few kilobytes each time.
constexpr size_t kSpareSmallChunks = 8;

struct JournalSpare {
  std::mutex guard;
  std::vector<std::unique_ptr<unsigned char[]>> chunks;
  std::vector<std::pair<std::unique_ptr<unsigned char[]>, size_t>> small;
};

// Never destroyed, so a journal that ends during the program's exit still has it.
JournalSpare& Spare() {
  static auto* spare = new JournalSpare;
  return *spare;
}

}  // namespace

RecordJournal::~RecordJournal() { GiveBack(); }

void RecordJournal::AddChunk(size_t wanted) {
  {
    JournalSpare& spare = Spare();
    std::lock_guard<std::mutex> lock(spare.guard);
    if (!spare.chunks.empty()) {
      chunks_.push_back({std::move(spare.chunks.back()), kChunkBytes, 0});
      spare.chunks.pop_back();
      return;
    }
    if (!spare.small.empty()) {
      chunks_.push_back({std::move(spare.small.back().first), spare.small.back().second, 0});
      spare.small.pop_back();
      return;
    }
  }
  const size_t size = std::clamp(wanted, kFirstChunkBytes, kChunkBytes);
  chunks_.push_back({std::make_unique_for_overwrite<unsigned char[]>(size), size, 0});
}

void RecordJournal::GiveBack() {
  JournalSpare& spare = Spare();
  std::lock_guard<std::mutex> lock(spare.guard);
  for (Chunk& c : chunks_) {
    if (c.size == kChunkBytes && spare.chunks.size() < kSpareChunks)
      spare.chunks.push_back(std::move(c.bytes));
    else if (c.size < kChunkBytes && spare.small.size() < kSpareSmallChunks)
      spare.small.emplace_back(std::move(c.bytes), c.size);  // the largest ends last, taken first
  }
  chunks_.clear();
}

void RecordJournal::Reserve(size_t n) {
  if (chunks_.empty()) AddChunk(n * (store::kSlotBytes + sizeof(KeptFrom)));
}

unsigned char* RecordJournal::Room(size_t n) {
  if (chunks_.empty() || chunks_.back().used + n > chunks_.back().size)
    AddChunk(chunks_.empty() ? kFirstChunkBytes : chunks_.back().size * 2);
  Chunk& c = chunks_.back();
  unsigned char* at = c.bytes.get() + c.used;
  c.used += n;
  return at;
}

void RecordJournal::Touch(VsfRecord* r) {
  if (!r) return;
  const int slotCount = r->count >= 2 && store::SecondSlot(r) ? 2 : 1;
  TouchPart(r, 0, slotCount * int(store::kSlotBytes));
}

void RecordJournal::TouchPart(VsfRecord* r, int offset, int length) {
  if (!r || length <= 0) return;
  // Kept already when the last kept part of the same record covers this one.
  if (r == last_ && offset >= lastOffset_ && offset + length <= lastOffset_ + lastLength_) return;
  const size_t n = size_t(length);
  unsigned char* bytes = Room(n + sizeof(KeptFrom));
  std::memcpy(bytes, reinterpret_cast<const unsigned char*>(r) + offset, n);
  const KeptFrom from{r, uint32_t(offset), uint32_t(length)};
  std::memcpy(bytes + n, &from, sizeof from);
  last_ = r;
  lastOffset_ = offset;
  lastLength_ = length;
  ++count_;
}

void RecordJournal::Restore() {
  for (auto c = chunks_.rbegin(); c != chunks_.rend(); ++c) {
    size_t at = c->used;
    while (at > 0) {
      KeptFrom from;
      std::memcpy(&from, c->bytes.get() + at - sizeof from, sizeof from);
      const size_t n = from.length;
      at -= sizeof from + n;
      std::memcpy(reinterpret_cast<unsigned char*>(from.record) + from.offset, c->bytes.get() + at, n);
    }
  }
  GiveBack();
  count_ = 0;
  last_ = nullptr;
  lastOffset_ = lastLength_ = 0;
}

std::string ShortestReal(double v) {
  // The number rule: no number, or 1e21 and more, is told to the NumberSink (and written as 0,
  // as no number always was), never as "nan" or an exponent of hundreds.
  if (!(std::fabs(v) < plat::kLargestFormatted)) {
    plat::NumberSink::Report();
    return "0";
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  if (s == "-0") s = "0";
  return s;
}

std::string ChainageText(int32_t chainageMm) { return "n_" + ShortestReal(chainageMm * 0.001); }

ToolOutcome AttachGroup(VsfRecord* selected) {
  ToolOutcome o;
  if (!selected) return o;
  VsfRecord* g = selected;
  if (store::IsCrossSection(g) || store::IsPathSegment(g)) {
    g = store::NameRecordOf(g);
    o.select = g;
  }
  if (!store::IsLevelLine(g)) return o;
  const double reach = double(store::PointDistance2D(g->End1(), g->End2())) + 2038400.0;
  EachRecord([&](VsfRecord* r) {
    if (!(store::IsPathSegment(r) || store::IsForestWall(r)) || store::RecordMark(r) != 2) return;
    if (std::sqrt(store::PointDistanceSq2D(r->Control1(), g->Control1())) > reach) return;
    store::AssignLevelLine(r, g);
    store::SetRecordMark(r, 0);
  });
  o.repaint = true;
  return o;
}

ToolOutcome RecalcGradeline(VsfRecord* selected) {
  RecordJournal journal;
  const int limit = Limit();
  ToolOutcome done;
  // 1. The first record of the chain.
  VsfRecord* cur = selected;
  VsfRecord* p = nullptr;
  for (int steps = 0;; ++steps) {
    if (steps > limit) return Refuse(kRing, selected, journal);
    if (!store::IsLevelLineOrWall(cur)) return Refuse(kPrevNotGradeline, cur, journal);
    p = store::NeighbourAtStart(cur);
    if (p && store::IsLevelLineOrWall(p) && !(cur->end1Link & 1)) p = nullptr;
    if (!p && !store::IsForestWall(cur)) return Refuse(kConnectAtEnd1, cur, journal);
    if (store::IsLevelLineMarked(cur) || !p || store::IsCrossSection(p)) break;
    cur = p;
  }
  VsfRecord* f = cur;
  VsfRecord* s = p;
  if (f != selected) done.select = f;
  const uint32_t gid = IdOf(f);
  VsfRecord* n = store::NeighbourAtEnd(f);
  // 3. Track-bound mode.
  bool bound = false;
  if (s && (store::IsLevelLineMarked(f) || store::IsCrossSection(s)) &&
      (!n || store::IsLevelLineMarked(n) || store::IsCrossSection(n))) {
    journal.Touch(f);
    f->kind = uint16_t((f->kind & 0xFF00) | (f->LowKind() & 0x78) | 0x81);
    bound = true;
  }
  // 4. The start cross section.
  VsfRecord* c = store::NameRecordOf(f);
  if (!store::IsForestWall(f)) {
    if (!store::IsCrossSection(c)) return Refuse(kParentNotSection, nullptr, journal);
    if (!store::IsCrossSection(s)) s = c;
    if (!store::IsCrossSection(s)) return Refuse(kNoStartSection, nullptr, journal);
    if (Names(s->nameLink, f)) {
      journal.Touch(f);
      f->value = s->value.Get();
    }
  }
  // 5. The track measured on.
  VsfRecord* t = f;
  if (bound) {
    t = store::BaseRecordOf(c);
    if (!store::IsPathSegment(t)) bound = false, t = f;
  }
  // 6. The end.
  VsfRecord* e = n;
  VsfRecord* last = f;
  if (n && !store::IsCrossSection(n)) {
    VsfRecord* l = f;
    for (int steps = 0;; ++steps) {
      if (steps > limit) return Refuse(kRing, l, journal);
      if (!store::IsLevelLineOrWall(l)) return Refuse(kNextNotGradeline, l, journal);
      VsfRecord* next = (l->end2Link & 0x7F) == 0 ? store::NeighbourAtEnd(l) : nullptr;
      last = l;
      if (!next || store::IsLevelLineMarked(next) || store::IsCrossSection(next)) {
        e = next;
        break;
      }
      l = next;
    }
    if (store::IsLevelLineMarked(e)) e = store::NameRecordOf(e);
    if (e && !store::IsCrossSection(e)) return Refuse(kEndNotSection, e, journal);
  }
  // 7. The end line.
  double theta, r;
  if (e) {
    theta = ChordAngle(e) + kPi / 2;
    r = double(e->End1().x) * std::cos(theta) + double(e->End1().y) * std::sin(theta);
  } else {
    theta = ChordAngle(last);
    r = double(last->End2().x) * std::cos(theta) + double(last->End2().y) * std::sin(theta);
  }
  // The line's normal, worked out once: side() runs twice for every record of the walk.
  const double nx = std::cos(theta), ny = std::sin(theta);
  auto side = [&](const store::StorePoint& q) {
    const double v = double(q.x) * nx + double(q.y) * ny - r;
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  };
  // 8. The start.
  double sum = 0;
  store::StorePoint x0 = store::MakePoint(0, 0, 0), x1 = x0;
  bool same = true;
  if (bound) {
    x0 = t->End1();
    store::IntersectLines(x0, s->End1(), s->End2(), t->End2(), t->End1());
    same = store::SameChordDirection(t, f);
    journal.Touch(f);
    journal.Touch(t);
    f->word84 = IdOf(t) + (same ? 1u : 0u);
    sum = -double(store::EllipsoidDistance(x0, same ? t->End1() : t->End2()));
    f->SetU32At(92, uint32_t(int32_t(sum)));
    f->SetF32At(100, 0.0f);
    if (!Names(t->nameLink, f) && !Names(t->nameLink, store::NeighbourAtStart(f))) t->nameLink = 0;
    t->flags &= uint8_t(~0x40);
  }
  // 9. Measure; the lengths are kept for the second walk.
  std::vector<std::pair<VsfRecord*, double>> walk;
  walk.reserve(32);
  journal.Reserve(64);
  uint8_t flag = bound ? uint8_t(same) : 1;
  VsfRecord* rec = t;
  VsfRecord* lastTrack = t;
  uint8_t lastFlag = flag;
  for (int steps = 0;; ++steps) {
    if (steps > limit) return Refuse(kRing, rec, journal);
    journal.Touch(rec);
    if (bound) {
      if (rec != t) {
        rec->nameLink = gid;
        if (VsfRecord* b = Second(rec); b && store::IsTrackSwitch(rec)) journal.Touch(b), b->nameLink = gid;
      }
      const uint32_t leave = flag ? rec->end2Link : rec->end1Link;
      if (leave >= 128 && (leave & 0x7F) > 1) return Refuse(kSwitchSide, rec, journal);
    } else {
      rec->SetF32At(100, 0.0f);
    }
    const double len = store::SegmentTrueLength(rec);
    walk.emplace_back(rec, len);
    sum += len;
    uint8_t nextFlag = flag;
    VsfRecord* next = store::NeighbourByDirection(rec, nextFlag);
    lastTrack = rec, lastFlag = flag;
    if (!next) break;
    if (!store::LinksMatch(next, rec) && (bound || !store::IsCrossSection(next)))
      return Refuse(kKindMismatch, next, journal);
    if (bound) {
      if (side(next->End1()) != side(next->End2())) {
        journal.Touch(next);
        next->nameLink = gid;
        lastTrack = next, lastFlag = nextFlag;
        break;
      }
    } else if (!store::IsLevelLineOrWall(next) || store::IsLevelLineMarked(next)) {
      break;
    }
    rec = next, flag = nextFlag;
  }
  // 10. The end in track-bound mode.
  if (bound) {
    f->word88 = IdOf(lastTrack);
    const store::StorePoint& rear = lastFlag ? lastTrack->End1() : lastTrack->End2();
    if (e) {
      x1 = rear;
      store::IntersectLines(x1, e->End1(), e->End2(), lastTrack->End1(), lastTrack->End2());
      sum += store::EllipsoidDistance(x1, rear);
      journal.Touch(lastTrack);
      lastTrack->flags &= uint8_t(~0x40);
    } else {
      sum += store::SegmentTrueLength(lastTrack);
    }
  } else {
    journal.Touch(f);
    f->word84 = 0;
    f->word88 = 0;
  }
  // 11. The target length.
  double target, ce;
  if (e) {
    ce = e->value;
    target = (double(e->value) - double(f->value)) * 8.192;
  } else {
    target = sum;
    ce = std::round(sum * store::kMmPerUnit) + double(f->value);
  }
  const double rounded = std::floor(target + 0.5);
  if (rounded == 0) return Refuse(kZeroLength, f, journal);
  if (rounded < 0) return Refuse(kNegativeLength, f, journal);
  if (rounded > std::numeric_limits<int32_t>::max() || ce > std::numeric_limits<int32_t>::max() ||
      ce < std::numeric_limits<int32_t>::min())
    return Refuse(kTooLong, f, journal);
  // The error is relative to what was measured: nothing measured, nothing to compare.
  if (!(sum > 0)) return Refuse(kZeroLength, f, journal);
  journal.Touch(f);
  f->length = int32_t(rounded);
  // 12. The error.
  const double err = (double(f->length) - sum) / sum;
  f->SetF32At(100, float(err));
  if (bound) f->word96 = uint32_t(int32_t(ce));
  // 13. Chainages.
  double run = std::floor(double(f->value) * 8.192 + 0.5);
  if (bound) {
    const double d0 = store::EllipsoidDistance(x0, store::IsAheadOnSegment(t, x0, f) ? t->End1() : t->End2());
    run -= std::floor(d0 * (1 + err) + 0.5);
  }
  flag = bound ? uint8_t(same) : 1;
  rec = t;
  size_t index = 0;
  for (int steps = 0; rec && steps <= limit; ++steps) {
    double len =
        index < walk.size() && walk[index].first == rec ? walk[index].second : store::SegmentTrueLength(rec);
    ++index;
    run += std::floor(len * (1 + err) + 0.5);
    const double cd = std::floor(run * store::kMmPerUnit + 0.5);
    if (cd > std::numeric_limits<int32_t>::max() || cd < std::numeric_limits<int32_t>::min())
      return Refuse(kTooLong, rec, journal);
    const int32_t cmm = int32_t(cd);
    journal.Touch(rec);
    if (bound) {
      rec->kind |= 0x80;
    } else if (store::IsForestWall(rec)) {
    } else if (store::IsCrossSection(rec)) {
      break;
    } else if (!store::IsLevelLine(rec)) {
      return Refuse(kNotGradelineErr, rec, journal);
    } else {
      rec->SetF32At(100, float(err));
      if (rec->nameLink == 0) rec->nameLink = store::CopiedWord(f, 4);
      rec->word96 = uint32_t(cmm);
    }
    uint8_t nextFlag = flag;
    VsfRecord* q = store::NeighbourByDirection(rec, nextFlag);
    const bool writeQ = q && !(store::IsLevelLineMarked(q) && (!bound || Names(q->nameLink, f)));
    if (writeQ) {
      journal.Touch(q);
      const int32_t v = nextFlag ? cmm : -cmm;
      q->value = v;
      q->flags |= 0x40;
      if (VsfRecord* b = Second(q); b && store::IsTrackSwitch(q)) {
        journal.Touch(b);
        b->value = v;
        b->kind |= 0x80;
        b->flags |= 0x40;
      }
      if (store::IsLevelLine(q)) store::SetCurveText(q, ChainageText(v));
    }
    if (!(bound && rec == t)) {
      const double l = std::floor(std::fabs(double(cmm) - std::fabs(double(rec->value))) * 8.192 + 0.5);
      rec->length = int32_t(std::min(l, double(std::numeric_limits<int32_t>::max())));
    }
    if (bound) {
      if (!q || !Names(q->nameLink, f) || cmm >= ce) break;
    } else if (!q || store::IsLevelLineMarked(q)) {
      break;
    }
    rec = q, flag = nextFlag;
  }
  // 14. Cross sections of the chain. Nothing is refused from here on, so the sections changed
  // below keep no copy in the journal (it only puts back what a refusal leaves half done).
  VsfRecord* nearest = f;
  VsfRecord* k = c;
  ChainProfile profile(c);
  for (int steps = 0; store::IsCrossSection(k) && steps <= limit; ++steps) {
    if (k != c && (store::IsCrossSectionFixed(k) || k == e)) break;
    // The next section is named by this one's end link, which the steps below leave as it is:
    // both its cache lines are asked of memory now and arrive while this one is worked on (the
    // sections lie anywhere in the store).
    VsfRecord* following = store::NeighbourAtEnd(k);
    if (following) {
      __builtin_prefetch(following);
      __builtin_prefetch(reinterpret_cast<const unsigned char*>(following) + 64);
    }
    VsfRecord* found = store::NearestOnSegment(nearest, k->Control2(), nullptr, false);
    if (found) nearest = found;
    if (!store::IsCrossSectionFixed(k) && store::IsLevelLine(found)) k->nameLink = IdOf(found);
    profile.Apply(k);
    k = following;
  }
  // 15. Markers.
  done.repaint = true;
  if (bound) {
    done.markers.push_back({x0, 0x0000FF});
    done.markers.push_back({x1, 0x0000FF});
    done.markers.push_back({same ? t->End1() : t->End2(), 0x00FFFF});
    done.markers.push_back({lastFlag ? lastTrack->End1() : lastTrack->End2(), 0x00FFFF});
  }
  // 16. The report.
  if (s && e) {
    const double span = (double(e->value) - double(s->value)) * 1e-6;
    const double error = err * 1000 * span;
    done.caption = std::string(kErrorBetween) + plat::FormatFloat("0.###", s->value * 1e-6) + "km oraz " +
                   plat::FormatFloat("0.###", e->value * 1e-6) + "km (" + plat::FormatFloat("0.###", span) +
                   "km) wynosi " + plat::FormatFloat("0.###", error) + "m";
    if (std::fabs(err) > 0.00001) done.caption += std::string(err >= 0 ? kMoveAway : kMoveCloser);
  }
  return done;
}

ToolOutcome RelinkToNearest(VsfRecord* selected) {
  ToolOutcome o;
  VsfRecord *g = nullptr, *k = nullptr;
  if (store::IsLevelLine(selected)) {
    g = selected, k = store::NameRecordOf(g);
  } else if (store::IsCrossSection(selected)) {
    k = selected, g = store::NameRecordOf(k);
    if (!store::IsLevelLine(g)) return o;
  }
  if (!g || !store::IsCrossSection(k)) return o;
  const int limit = Limit();
  VsfRecord* remembered = nullptr;
  for (int steps = 0; steps <= limit; ++steps) {
    VsfRecord* found = store::NearestOnSegment(g, k->Control2(), nullptr, false);
    if (found) g = found;
    if (!store::IsCrossSectionFixed(k)) k->nameLink = IdOf(g);
    if (store::IsLevelLineMarked(g))
      remembered = store::NameRecordOf(g);
    else if (remembered)
      g->nameLink = IdOf(remembered);
    if ((k->end2Link & 0x7F) != 0) break;
    VsfRecord* next = store::NeighbourAtEnd(k);
    if (!store::IsCrossSection(next) || store::IsCrossSectionFixed(next) || next == k) break;
    k = next;
  }
  o.repaint = true;
  return o;
}

ToolOutcome FitHeights(VsfRecord* selected) {
  ToolOutcome o;
  if (store::IsPathSegment(selected) || store::IsForestWall(selected)) {
    store::RecomputeSegmentHeights(selected);
    o.repaint = true;
    return o;
  }
  if (store::IsCrossSection(selected)) {
    if (VsfRecord* g = store::NameRecordOf(selected)) o.select = g;
    return o;
  }
  if (selected && !store::IsLevelLine(selected)) return o;
  const uint32_t gid = selected ? IdOf(selected) : 0;
  EachRecord([&](VsfRecord* r) {
    if (!store::IsPathSegment(r)) return;
    if (selected ? (r->nameLink & kIdBits) != gid : r->nameLink == 0) return;
    store::RecomputeSegmentHeights(r);
    store::SetRecordMark(r, 2);
  });
  o.groupColours = true;
  return o;
}

int AddMetreToHeights() {
  int count = 0;
  EachRecord([&](VsfRecord* r) {
    if (r->Layer() < 0x40 || r->Layer() > 0xBF) return;
    for (auto& pt : r->points) pt.z += 8192;
    ++count;
  });
  return count;
}

ToolOutcome ReverseGradeline(VsfRecord* selected) {
  RecordJournal journal;
  ToolOutcome o;
  VsfRecord* sel = selected;
  if (store::IsCrossSection(sel)) sel = store::NameRecordOf(sel);
  if (!store::IsLevelLine(sel)) return o;
  const int limit = Limit();
  VsfRecord* f = sel;
  for (int steps = 0; steps <= limit; ++steps) {
    VsfRecord* prev = (f->end1Link & 0x7F) == 1 ? store::NeighbourAtStart(f) : nullptr;
    if (!store::IsLevelLine(prev) || prev == sel) break;
    f = prev;
  }
  VsfRecord* l = sel;
  for (int steps = 0; steps <= limit; ++steps) {
    VsfRecord* next = (l->end2Link & 0x7F) == 0 ? store::NeighbourAtEnd(l) : nullptr;
    if (!store::IsLevelLine(next) || next == sel) break;
    l = next;
  }
  VsfRecord* k = nullptr;
  for (VsfRecord* r : {sel, f, l})
    if (!k && store::IsCrossSection(store::NameRecordOf(r))) k = store::NameRecordOf(r);
  if (!k) return o;
  auto end = [&](VsfRecord* from, bool forward) {
    VsfRecord* q = from;
    for (int steps = 0; steps <= limit; ++steps) {
      VsfRecord* nb = forward ? store::NeighbourAtEnd(q) : store::NeighbourAtStart(q);
      if (!store::IsCrossSection(nb) || nb == from) break;
      q = nb;
    }
    return q;
  };
  VsfRecord* k1 = end(k, false);
  VsfRecord* kn = end(k, true);
  if (!store::IsCrossSectionFixed(k1)) return Refuse(kLockFirst, k1, journal);
  if (!store::IsCrossSectionFixed(kn)) return Refuse(kLockLast, kn, journal);
  bool posts = false;
  for (VsfRecord* q = k1; q; q = store::NeighbourAtEnd(q)) {
    if (!store::IsCrossSection(q)) break;
    if (q->kind & 3) posts = true;
    if (q == kn || posts) break;
  }
  auto within = [](int64_t v, int64_t modulus) {
    return ((v + 5000) % modulus + modulus) % modulus <= 10000;
  };
  if (posts) {
    if (!within(k1->value, 50000)) return Refuse(kPostsFirst, k1, journal);
    if (!within(kn->value, 50000)) return Refuse(kPostsLast, kn, journal);
    if (!within(int64_t(kn->value) - k1->value, 100000)) return Refuse(kPostsSpan, kn, journal);
  }
  const int64_t sum = int64_t(k1->value) + kn->value;
  auto mirror = [sum](int32_t v) { return int32_t(uint32_t(sum) - uint32_t(v)); };
  EachRecord([](VsfRecord* r) { store::SetRecordMark(r, 0); });
  // The gradeline records first (their list, as reversing changes the links walked).
  std::vector<VsfRecord*> chain;
  for (VsfRecord* q = f; store::IsLevelLine(q) && int(chain.size()) <= limit; q = store::NeighbourAtEnd(q)) {
    if (!chain.empty() && q == f) break;
    chain.push_back(q);
    if (q == l) break;
  }
  for (VsfRecord* g : chain) {
    store::SetRecordMark(g, 2);
    std::swap(g->Bytes()[82], g->Bytes()[83]);
    const uint32_t gid = IdOf(g);
    EachRecord([&](VsfRecord* x) {
      if (!store::IsCrossSection(x) || (x->nameLink & kIdBits) != gid) return;
      x->value = mirror(x->value);
      std::swap(x->End1(), x->End2());
      if (x->kind & 2) x->kind ^= 1;
      if (!store::IsCrossSectionHalf(x))
        for (int i = 0; i < 5; ++i) {
          uint32_t a = x->U32At(88 + 4 * i), b = x->U32At(124 - 4 * i);
          auto flip = [](uint32_t w) { return (w & 0xFFFF0000u) | uint16_t(-int16_t(w & 0xFFFF)); };
          x->SetU32At(88 + 4 * i, flip(b));
          x->SetU32At(124 - 4 * i, flip(a));
        }
    });
    store::ReverseSegment(g);
  }
  EachRecord([&](VsfRecord* r) {
    if (!store::IsPathSegment(r)) return;
    VsfRecord* g = store::NameRecordOf(r);
    if (!g || store::RecordMark(g) != 2 || !store::IsLevelLine(g)) return;
    const int32_t c = r->value;
    r->value = c <= 0 ? int32_t(uint32_t(sum) + uint32_t(c)) : int32_t(uint32_t(c) - uint32_t(sum));
    store::SetRecordMark(r, 2);
  });
  EachRecord([&](VsfRecord* r) {
    if (!store::IsPlacedObject(r)) return;
    VsfRecord* seg = store::NameRecordOf(r);
    if (!store::IsPathSegment(seg) || store::RecordMark(seg) != 2) return;
    const int32_t c = r->value;
    r->value = c <= 0 ? int32_t(uint32_t(sum) + uint32_t(c)) : int32_t(uint32_t(c) - uint32_t(sum));
    r->SetU16At(80, uint16_t(-r->I16At(80)));
  });
  o.groupColours = true;
  return o;
}

ToolOutcome GradelineFromTrackPath() {
  RecordJournal journal;
  VsfRecord* t = nullptr;
  int linked = 0;
  EachRecord([&](VsfRecord* r) {
    if (!store::IsPathSegment(r) || store::RecordMark(r) != 2 || r->nameLink < 128) return;
    if (++linked == 1) t = r;
  });
  if (linked > 1) return Refuse(kTwoLinked, nullptr, journal);
  if (!t) return Refuse(kNoneLinked, nullptr, journal);
  VsfRecord* g = store::NameRecordOf(t);
  if (!store::IsLevelLine(g)) return Refuse(kStartNotGradeline, nullptr, journal);
  if (g->end2Link >= 128) return Refuse(kStartContinues, nullptr, journal);
  if ((t->kind & 7) != 1) return Refuse(kStartNotStraight, nullptr, journal);
  if (t->baseLink < 128) return Refuse(kStartNoBase, nullptr, journal);
  if (g->baseLink < 128) return Refuse(kGradelineNoBase, nullptr, journal);
  // The gradeline grows from its free end: what it joined before must still meet it, or the whole
  // is undone and refused, naming the joint. Its first record and the track are handed out again
  // under the guard, which keeps them before they are written.
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, t);
  if (joints) store::CurrentStore->SlotAt(store::SlotOf(g));
  // Which side of its direction a record's chord lies on (the normal angle of its base).
  auto nonNegative = [](VsfRecord* chordOf, VsfRecord* angleOf) {
    const double phi = store::LineNormalAngle(angleOf, 0);
    return std::sin(phi) * store::Dx(chordOf->End2(), chordOf->End1()) -
               std::cos(phi) * store::Dy(chordOf->End2(), chordOf->End1()) >=
           0;
  };
  const bool same = store::SameChordDirection(t, g);
  int32_t d = int32_t(uint32_t(t->offset) - uint32_t(g->offset));
  if (!nonNegative(t, t)) d = int32_t(0u - uint32_t(d));
  const int limit = Limit();
  VsfRecord* cur = g;
  VsfRecord* pendingParams = nullptr;
  VsfRecord* lastParamsSource = nullptr;
  int created = 0;
  std::vector<store::LinkLeft> left;  // damaged base links of the tracks, not copied
  uint8_t flag = same ? 1 : 0;
  VsfRecord* r = t;
  // A turnout walked along its branch is its second slot; the mark stays the turnout's own.
  VsfRecord* owner = t;
  for (int steps = 0; r && store::RecordMark(owner) == 2 && steps <= limit; ++steps) {
    store::SetRecordMark(owner, 0);
    if (r != owner) store::SetRecordMark(r, 0);
    const bool forward = flag != 0;
    const store::StorePoint& far = forward ? r->End2() : r->End1();
    if ((r->kind & 7) == (cur->kind & 7)) {
      cur->End2() = far;
    } else {
      VsfRecord* n = store::CurrentStore->Allocate(uint16_t(0x7100 | (r->kind & 7)), 1, false);
      ++created;
      for (int i = 0; i < 4; ++i) n->points[i] = r->points[forward ? i : 3 - i];
      n->SetU16At(80, cur->U16At(80));
      n->Bytes()[82] = cur->Bytes()[82];
      n->Bytes()[83] = cur->Bytes()[83];
      store::ConnectEnd(cur, 1, n, 0);
      if ((r->kind & 7) == 1) {
        // The track's base, unless its link is damaged (to the track itself, to no record).
        n->baseLink = store::CopiedWord(*store::CurrentStore, r, 68, &left);
        n->offset = int32_t(uint32_t(r->offset) + (nonNegative(n, r) ? 0u - uint32_t(d) : uint32_t(d)));
        store::RecomputeSegment(n);
        if (pendingParams) store::FitCurveParameters(pendingParams), pendingParams = nullptr;
        store::ReshapeSegment(cur, 0);
      } else {
        n->offset = r->offset < 6758401
                        ? int32_t(uint32_t(r->offset) + ((r->kind & 1) ? uint32_t(d) : 0u - uint32_t(d)))
                        : r->offset.Get();
        VsfRecord* params = store::BaseRecordOf(r);
        if (store::IsCurveParams(params)) {
          if (params != lastParamsSource) {
            VsfRecord* copy = store::CurrentStore->Allocate(params->kind, 1, false);
            // The parameters' own links (a damaged one stays with them, and is named).
            for (int off = 80; off <= 100; off += 4)
              copy->SetU32At(off, store::CopiedWord(*store::CurrentStore, params, off, &left));
            copy->SetU16At(116, params->U16At(116));
            copy->Bytes()[114] = params->Bytes()[114];
            copy->Bytes()[115] = params->Bytes()[115];
            copy->nameLink = IdOf(n);
            pendingParams = copy;
            lastParamsSource = params;
          }
          if (pendingParams) n->baseLink = IdOf(pendingParams) | (r->baseLink & 1);
        }
      }
      cur = n;
    }
    store::AssignLevelLine(r, cur);
    const uint32_t leftBy = flag ? r->end2Link : r->end1Link;
    r = owner = store::NeighbourByDirection(r, flag);
    if (VsfRecord* branch = store::IsTrackSwitch(r) ? store::BranchSlot(r) : nullptr) {
      auto marked = [](const VsfRecord* x) { return x && store::RecordMark(x) == 2; };
      // Entered through its branch end the turnout is walked along the branch to its common end;
      // entered at the common end it takes the branch when the path goes on there and not on
      // the main track.
      if ((leftBy & 0x7F) == 3 ||
          (flag && !marked(store::NeighbourAtEnd(r)) && marked(store::NeighbourAtEnd(branch))))
        r = branch;
    }
  }
  if ((cur->kind & 7) == 1) store::RecomputeSegment(cur);
  if (std::optional<std::string> torn = RefuseTornJoint(joints)) {
    ToolOutcome refused = Refuse(*torn, nullptr, journal);
    refused.repaint = true;
    return refused;
  }
  ToolOutcome o;
  o.repaint = true;
  o.caption = std::string(kAddedRecords) + std::to_string(created) + store::LinksLeftText(left);
  return o;
}

ToolOutcome TwoSidedArc(VsfRecord* selected, bool make, bool* tooSmall) {
  RecordJournal journal;
  ToolOutcome o;
  if (tooSmall) *tooSmall = false;
  if (!store::IsPathSegment(selected)) return o;
  VsfRecord* g = store::NameRecordOf(selected);
  if (!store::IsLevelLine(g)) return o;
  const int limit = Limit();
  // 1. The run of segments with a vertical arc around the selection.
  auto runEnd = [&](bool forward) {
    VsfRecord* a = selected;
    for (int steps = 0; steps <= limit; ++steps) {
      // Towards larger chainage is end 2 for a segment running with the chainage.
      const bool byEnd2 = forward == (a->value >= 0);
      VsfRecord* nb = byEnd2 ? store::NeighbourAtEnd(a) : store::NeighbourAtStart(a);
      if (!nb || nb == selected || store::DecodeDecadeSize(nb->radiusCode) == 0) break;
      a = nb;
    }
    return a;
  };
  VsfRecord* a = runEnd(false);
  VsfRecord* b = runEnd(true);
  // 2. Chainages of the run's ends.
  const int32_t ca = store::ChainageAtPoint(g, a->value >= 0 ? a->End1() : a->End2());
  const int32_t cb = store::ChainageAtPoint(g, b->value >= 0 ? b->End2() : b->End1());
  // 3. The break between them.
  store::StorePoint pt = store::MakePoint(0, 0, 0);
  VsfRecord *za = nullptr, *zaPrev = nullptr, *zb = nullptr, *zbPrev = nullptr;
  if (ca < 0 || cb < 0 || !store::CrossSectionAtChainage(g, ca, pt, &zaPrev, &za, 1) ||
      !store::CrossSectionAtChainage(g, cb, pt, &zbPrev, &zb, 1))
    return Refuse(kNoZSection, nullptr, journal);
  VsfRecord* z = za;
  if (z != zbPrev) return Refuse(kManyZ, z, journal);
  // 4. The angle between the two gradients.
  VsfRecord* before = zaPrev;
  VsfRecord* after = zb;
  const double run1 = (double(z->value) - double(before->value)) * 0.001;
  const double rise1 = store::Dz(z->Control2(), before->Control2()) / 8192;
  const double run2 = (double(after->value) - double(z->value)) * 0.001;
  const double rise2 = store::Dz(after->Control2(), z->Control2()) / 8192;
  // A stretch without run, or steeper than it is long, has no gradient to bend.
  if (run1 <= 0 || std::fabs(rise1) >= run1 || run2 < 0 || (run2 > 0 && std::fabs(rise2) >= run2))
    return Refuse(kNoZSection, z, journal);
  const double h1 = std::sqrt(run1 * run1 - rise1 * rise1),
               h2 = std::sqrt(std::max(0.0, run2 * run2 - rise2 * rise2));
  const double cosine = run2 == 0 ? h1 / run1 : (h1 * h2 + rise1 * rise2) / (run1 * run2);
  const double alpha = std::acos(std::clamp(cosine, -1.0, 1.0));
  if (std::fabs(alpha) < 0.0002) {
    if (tooSmall) *tooSmall = true;
    return o;
  }
  // 6. The arc's ends.
  if (z->I16At(72) <= 0) journal.Touch(z), z->SetU16At(72, 1000);
  const double radius = z->I16At(72);
  const double tangent = radius * 5 * alpha;
  store::StorePoint start = store::MakePoint(0, 0, 0), finish = start;
  double dirStart = 0, dirEnd = 0;
  const int32_t cs = int32_t(std::clamp(double(z->value) - tangent * 1000, 0.0, 2147483647.0));
  const int32_t cf = int32_t(std::clamp(double(z->value) + tangent * 1000, 0.0, 2147483647.0));
  const bool haveStart = store::PointAtChainage(g, cs, start, dirStart) != nullptr;
  const bool haveEnd = store::PointAtChainage(g, cf, finish, dirEnd) != nullptr;
  if (haveStart) o.markers.push_back({start, 0x00FFFF});
  if (haveEnd) o.markers.push_back({finish, 0xFFFF00});
  if (make) {
    // The segment's ends move to the arc's; a neighbour joined there (without an arc of its own)
    // follows to the same place. A joint left open undoes the whole, and it is refused.
    std::optional<store::LocalJointGuard> joints;
    GuardJoints(joints, selected);
    journal.Touch(selected);
    store::EncodeDecadeSize(selected->radiusCode, radius * 10);
    const bool forward = selected->value >= 0;
    auto moveEnd = [&](int index, VsfRecord* nb, const store::StorePoint& at, double dir, bool have) {
      if (!have || (nb && store::DecodeDecadeSize(nb->radiusCode) != 0)) return;
      store::MoveSegmentPointAlong(selected, index, at.x, dir, at.y);
      const uint32_t link = index == 0 ? selected->end1Link : selected->end2Link;
      if (!nb || nb == selected || (link & 0x7F) > 1) return;
      if (!store::HasCurveGeometry(nb) || store::IsTrackSwitch(nb)) return;
      const int nbIndex = (link & 0x7F) == 0 ? 0 : 3;
      const store::StorePoint& p = selected->points[index];
      journal.Touch(nb);
      store::MoveSegmentPoint(nb, nbIndex, p.x, p.y);
      if ((nb->kind & 7) == 1) store::RecomputeSegment(nb);
    };
    moveEnd(0, store::NeighbourAtStart(selected), forward ? start : finish, forward ? dirStart : dirEnd,
            forward ? haveStart : haveEnd);
    moveEnd(3, store::NeighbourAtEnd(selected), forward ? finish : start, forward ? dirEnd : dirStart,
            forward ? haveEnd : haveStart);
    if ((selected->kind & 7) == 1) store::RecomputeSegment(selected);
    if (std::optional<std::string> torn = RefuseTornJoint(joints)) {
      ToolOutcome refused = Refuse(*torn, selected, journal);
      refused.repaint = true;
      return refused;
    }
    joints.reset();  // the heights move no joint
    FitHeights(selected);
  }
  o.repaint = true;
  return o;
}

}  // namespace editor
