#include "store/Joints.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binpoint.h"
#include "store/Linktable.h"
#include "store/Texts.h"

namespace store {

namespace {

// Asked for every end the joint guard measures: kept inline.
[[gnu::always_inline]] inline bool IsLine(const VsfRecord* r) {
  return r && r->count >= 1 && r->Group() >= 4 && r->Group() <= 7;
}

// The point of `r` at end `end` (0 end 1, 1 end 2, 3 the branch's end 2); none when there is none.
const StorePoint* EndPoint(const BinManager& s, const VsfRecord* r, int end) {
  switch (end) {
    case 0:
      return &r->points[0];
    case 1:
      return &r->points[3];
    case 2:
    case 3: {
      if (r->count < 2) return nullptr;
      const VsfRecord* second = s.SecondSlotOf(r);
      return second ? &second->points[end == 2 ? 0 : 3] : nullptr;
    }
    default:
      return nullptr;
  }
}

uint32_t LinkAt(const BinManager& s, const VsfRecord* r, int end) {
  if (end == 0) return r->end1Link;
  if (end == 1) return r->end2Link;
  if (end == 3 && r->count >= 2)
    if (const VsfRecord* second = s.SecondSlotOf(r)) return second->end2Link;
  return 0;
}

std::optional<double> GapOf(const BinManager& s, const VsfRecord* a, int endA, const VsfRecord* b, int endB) {
  const StorePoint* p = EndPoint(s, a, endA);
  const StorePoint* q = EndPoint(s, b, endB);
  if (!p || !q) return std::nullopt;
  return std::sqrt(PointDistanceSq2D(*p, *q));
}

}  // namespace

// The joints at the ends of the record in `slot`, each as seen from that record.
static void JointsAt(const BinManager& s, int slotA, std::vector<Joint>& out) {
  const VsfRecord* a = s.SlotAt(slotA);
  if (!IsLine(a)) return;
  for (int end : {0, 1, 3}) {
    const uint32_t link = LinkAt(s, a, end);
    if (link < kSlotBytes) continue;
    const int slotB = int(link / kSlotBytes);
    const VsfRecord* b = s.SlotAt(slotB);
    if (!IsLine(b) || b == a) continue;
    if (const std::optional<double> gap = GapOf(s, a, end, b, int(link & 0x7F)))
      out.push_back({slotA, end, slotB, int(link & 0x7F), *gap});
  }
  if (a->count >= 2 && (a->kind & 0x18) == 0x10 && a->Group() <= 6)
    if (const std::optional<double> gap = GapOf(s, a, 0, a, 2)) out.push_back({slotA, 0, slotA, 2, *gap});
}

std::vector<Joint> LinkedJoints(const BinManager& s) {
  std::vector<Joint> out, at;
  s.EachCountedSlot([&](VsfRecord* a) {
    at.clear();
    JointsAt(s, int(s.IdOfAddress(a) / kSlotBytes), at);
    // Each joint once: from the lower slot when both ends link each other (a record never links
    // itself; its turnout branch start is the one joint inside a record). A joint that only the
    // higher record still links (the lower one's own link cleared or damaged) is taken from that
    // record: a damaged link must not hide it.
    for (const Joint& j : at) {
      if (j.slotB >= j.slotA) {
        out.push_back(j);
        continue;
      }
      const VsfRecord* b = s.SlotAt(j.slotB);
      const uint32_t back = LinkAt(s, b, j.endB);
      if (int(back / kSlotBytes) != j.slotA || int(back & 0x7F) != j.endA) out.push_back(j);
    }
  });
  return out;
}

std::optional<double> JointGap(const BinManager& s, const Joint& j) {
  const VsfRecord* a = s.SlotAt(j.slotA);
  const VsfRecord* b = s.SlotAt(j.slotB);
  if (!IsLine(a) || !IsLine(b)) return std::nullopt;
  if (j.slotA == j.slotB && j.endB == 2) return GapOf(s, a, 0, a, 2);
  const uint32_t link = LinkAt(s, a, j.endA);
  if (int(link / kSlotBytes) != j.slotB || int(link & 0x7F) != j.endB) return std::nullopt;
  return GapOf(s, a, j.endA, b, j.endB);
}

static std::string JointSideText(const BinManager& s, int slot, int end) {
  VsfRecord* r = s.SlotAt(slot);
  // A record without a name (the texts read "none" for it) is told by its slot, not by that word.
  std::string name = r ? GetObjectNameAsIs(r) : std::string();
  if (name.empty() || name == "none") name = "bez nazwy"_cp;
  std::string t;
  t += "odcinek "_cp;
  t += name + " (nr " + std::to_string(slot) + ")";
  if (end == 3)
    t += std::string(" odgałęzienie, koniec"_cp);
  else if (end == 2)
    t += std::string(" odgałęzienie, początek"_cp);
  else
    t += " koniec " + std::to_string(end + 1);
  return t;
}

std::string DescribeJoint(const BinManager& s, const Joint& j, double gap) {
  return JointSideText(s, j.slotA, j.endA) + " - " + JointSideText(s, j.slotB, j.endB) + ": " +
         plat::FormatFloat("0.00", gap / 8192.0) + " m";
}

// The first of the joints that were closed and now stand open by more than the slack.
static std::optional<Joint> FirstOpened(const BinManager& s, const std::vector<Joint>& closed) {
  for (const Joint& j : closed) {
    const std::optional<double> now = JointGap(s, j);
    if (now && *now > j.gap + kJointSlack) {
      Joint torn = j;
      torn.gap = *now;
      return torn;
    }
  }
  return std::nullopt;
}

JointGuard::JointGuard(BinManager& s) : store_(s), slots_(s.SlotCount()) {
  // Read with the log of a guard around this one set aside: the snapshot writes nothing, and a
  // tool run inside a store-wide edit would have every slot of the store copied into it.
  SlotLog* const was = s.LogSlots(nullptr);
  image_.resize(size_t(slots_));
  for (int n = 0; n < slots_; ++n)
    if (const VsfRecord* r = s.SlotAt(n)) std::memcpy(static_cast<void*>(&image_[size_t(n)]), r, kSlotBytes);
  for (const Joint& j : LinkedJoints(s))
    if (j.gap <= kTouchUnits) closed_.push_back(j);
  s.LogSlots(was);
}

std::optional<Joint> JointGuard::FirstTorn() const {
  SlotLog* const was = store_.LogSlots(nullptr);
  std::optional<Joint> torn = FirstOpened(store_, closed_);
  store_.LogSlots(was);
  return torn;
}

void JointGuard::Restore() {
  for (int n = 1; n < slots_; ++n)
    if (VsfRecord* r = store_.SlotAt(n)) std::memcpy(static_cast<void*>(r), &image_[size_t(n)], kSlotBytes);
  // Records the edit appended go again, and the store saves as long as it was.
  for (int n = slots_; n < store_.SlotCount(); ++n)
    if (VsfRecord* r = store_.SlotAt(n)) std::memset(static_cast<void*>(r), 0, kSlotBytes);
  store_.ResetHints();
  store_.TakeBackSlots(slots_);
  RepaintNeeded = true;
}

namespace {

// The store as it stands, or as it stood before the slots kept in a log were written.
struct StoreView {
  const BinManager& store;
  const SlotLog* before;
  const VsfRecord* At(int slot) const {
    if (before)
      if (const VsfRecord* r = before->Before(slot)) return r;
    return store.SlotAt(slot);
  }
  // The second slot of the record in `slot`, where the store has one behind it.
  const VsfRecord* Second(int slot) const {
    int block, index;
    if (!store.Locate(slot, block, index) || index + 1 >= (block == 0 ? store.FirstBlockSlots() : BinManager::kBlockSlots))
      return nullptr;
    return At(slot + 1);
  }
  const StorePoint* End(int slot, const VsfRecord* r, int end) const {
    if (end == 0) return &r->points[0];
    if (end == 1) return &r->points[3];
    if ((end == 2 || end == 3) && r->count >= 2)
      if (const VsfRecord* second = Second(slot)) return &second->points[end == 2 ? 0 : 3];
    return nullptr;
  }
  uint32_t Link(int slot, const VsfRecord* r, int end) const {
    if (end == 0) return r->end1Link;
    if (end == 1) return r->end2Link;
    if (end == 3 && r->count >= 2)
      if (const VsfRecord* second = Second(slot)) return second->end2Link;
    return 0;
  }
};

// x and y of both points as one word each.
bool SamePlace(const StorePoint& a, const StorePoint& b) {
  static_assert(2 * sizeof(a.x) == sizeof(uint64_t));
  uint64_t pa, pb;
  std::memcpy(&pa, &a, sizeof pa);
  std::memcpy(&pb, &b, sizeof pb);
  return pa == pb;
}

// Whether the joint from end `endA` of the record in `slotA` to end `endB` of `slotB` was closed
// and is opened now by more than the slack; `link` is the word that named B before.
// The planar distance of two points, squared; on a little-endian host the words are read as they
// lie.
double DistanceSq(const StorePoint& a, const StorePoint& b) {
  if constexpr (std::endian::native == std::endian::little) {
    int32_t pa[2], pb[2];
    std::memcpy(pa, &a, sizeof pa);
    std::memcpy(pb, &b, sizeof pb);
    const double dx = double(pa[0]) - double(pb[0]), dy = double(pa[1]) - double(pb[1]);
    return dx * dx + dy * dy;
  } else {
    return PointDistanceSq2D(a, b);
  }
}

// `measured` is set when both records still make the joint and its gaps were compared: the joint
// need not be measured again from its other end.
std::optional<Joint> Opened(const StoreView& was, const StoreView& now, int slotA, int endA, int slotB, int endB,
                            uint32_t link, bool* measured = nullptr) {
  const VsfRecord* a0 = was.At(slotA);
  const VsfRecord* b0 = was.At(slotB);
  const VsfRecord* a1 = now.At(slotA);
  const VsfRecord* b1 = now.At(slotB);
  if (!IsLine(b0) || !IsLine(a1) || !IsLine(b1)) return std::nullopt;
  const StorePoint* p0 = was.End(slotA, a0, endA);
  const StorePoint* q0 = was.End(slotB, b0, endB);
  const StorePoint* p1 = now.End(slotA, a1, endA);
  const StorePoint* q1 = now.End(slotB, b1, endB);
  if (!p0 || !q0 || !p1 || !q1) return std::nullopt;
  bool followed = false;
  int heldBy = slotA, heldAt = endA;
  if (link != 0 && now.Link(slotA, a1, endA) != link) {
    // A's end no longer links B. When B's end, which linked A's, now links another record's end
    // that links B back (a split handing its far joint to the new second half), the joint is
    // the same one held by that record: it is measured there. Else the edit unlinked it and it
    // is no longer a joint.
    const uint32_t backWas = was.Link(slotB, b0, endB), backNow = now.Link(slotB, b1, endB);
    const int slotX = int(backNow / kSlotBytes), endX = int(backNow & 0x7F);
    if (backWas / kSlotBytes != uint32_t(slotA) || int(backWas & 0x7F) != endA || backNow < kSlotBytes ||
        slotX == slotA || slotX == slotB)
      return std::nullopt;
    const VsfRecord* x1 = now.At(slotX);
    if (!IsLine(x1) || now.Link(slotX, x1, endX) != link) return std::nullopt;
    p1 = now.End(slotX, x1, endX);
    if (!p1) return std::nullopt;
    followed = true;
    heldBy = slotX, heldAt = endX;
  }
  // Both ends where they were: the joint is as it was.
  if (SamePlace(*p0, *p1) && SamePlace(*q0, *q1)) return std::nullopt;
  if (measured && !followed) *measured = true;
  const double gap0 = std::sqrt(DistanceSq(*p0, *q0));
  if (gap0 > kTouchUnits) return std::nullopt;
  const double gap1 = std::sqrt(DistanceSq(*p1, *q1));
  if (gap1 <= gap0 + kJointSlack) return std::nullopt;
  return Joint{heldBy, heldAt, slotB, endB, gap1};
}

}  // namespace

// For every record slot, the ends of other records whose end link names it (end code and all):
// each entry as (holder slot, holder end 0, 1 or 3). Entries are only added; one whose link was
// written since is found out by reading the link again before it is used.
class EndLinkIndex {
 public:
  // The store's end links as `view` shows them, slots 1 to `slots` - 1: one pass.
  EndLinkIndex(const StoreView& view, int slots) {
    head_.assign(size_t(std::max(slots, 1)), -1);
    for (int n = 1; n < slots; ++n) {
      const VsfRecord* r = view.At(n);
      if (!r) break;
      if (IsLine(r)) NoteRecord(view, n, r);
    }
  }
  // The end links of the record in `slot` as `view` shows it.
  void NoteRecord(const StoreView& view, int slot, const VsfRecord* r) {
    Note(slot, 0, r->end1Link);
    Note(slot, 1, r->end2Link);
    if (r->count >= 2)
      if (const VsfRecord* second = view.Second(slot)) Note(slot, 3, second->end2Link);
  }
  void Note(int holder, int end, uint32_t link) {
    const int64_t target = link / kSlotBytes;
    // A link past every slot names no record that a guard could move (such slots are never handed
    // out): it is left out, so that a damaged link cannot make the index huge.
    if (link < kSlotBytes || target == holder || target >= int64_t(head_.size())) return;
    // Only the newest entry is compared: the pass over the store notes each end once, in slot
    // order, and an end noted again after an edit is read again before use all the same. A scan
    // of the whole list would cost the square of the links into one slot, which a damaged store
    // can make as many as it has records.
    if (const int32_t e = head_[size_t(target)];
        e >= 0 && entries_[size_t(e)].holder == holder && entries_[size_t(e)].end == end)
      return;
    entries_.push_back({holder, int8_t(end), head_[size_t(target)]});
    head_[size_t(target)] = int32_t(entries_.size() - 1);
  }
  // Room for links to slots up to `slots` - 1 (the store grew).
  void Reach(int slots) {
    if (size_t(slots) > head_.size()) head_.resize(size_t(slots), -1);
  }
  template <typename Visit>
  void EachTo(int slot, Visit visit) const {
    if (slot < 0 || size_t(slot) >= head_.size()) return;
    for (int32_t e = head_[size_t(slot)]; e >= 0; e = entries_[size_t(e)].next)
      visit(entries_[size_t(e)].holder, int(entries_[size_t(e)].end));
  }

 private:
  struct Entry {
    int32_t holder;
    int8_t end;
    int32_t next;
  };
  std::vector<int32_t> head_;
  std::vector<Entry> entries_;
};

namespace {

// The innermost SharedEndLinks alive; each knows the one around it.
SharedEndLinks* innermostShared = nullptr;

// The end links a kept slot held before and holds now, as (holder slot, end, link before, link
// now): a record's first slot gives ends 0 and 1, a turnout's branch slot its end 3.
template <typename Visit>
void EachKeptEndLink(const StoreView& before, const SlotLog::Kept& k, Visit visit) {
  const VsfRecord& w = k.before;
  if (w.count >= 1 || k.at->count >= 1) {
    if (IsLine(&w) || IsLine(k.at)) {
      visit(k.slot, 0, uint32_t(w.end1Link), uint32_t(k.at->end1Link));
      visit(k.slot, 1, uint32_t(w.end2Link), uint32_t(k.at->end2Link));
    }
    return;
  }
  const VsfRecord* a = before.At(k.slot - 1);
  if (IsLine(a) && a->count >= 2 && before.Second(k.slot - 1) == &w)
    visit(k.slot - 1, 3, uint32_t(w.end2Link), uint32_t(k.at->end2Link));
}

}  // namespace

LocalJointGuard::LocalJointGuard(BinManager& s, SlotLog* scratch)
    : store_(s), slots_(s.SlotCount()), log_(scratch ? *scratch : own_) {
  log_.Clear();
  outer_ = s.LogSlots(&log_);
}

SharedEndLinks::SharedEndLinks(BinManager& s) : store_(s), outer_(innermostShared) { innermostShared = this; }

SharedEndLinks::~SharedEndLinks() { innermostShared = outer_; }

namespace {

// The first joint that an end of another record makes by linking to end `end` of the record in
// `slot` (which moved) and that the edit opened: the ends `links` knows as linking there, and those
// that the records kept in `log` linked there before the edit (written since the index was made).
std::optional<Joint> LinkedTo(const EndLinkIndex& links, const SlotLog& log, const StoreView& before,
                              const StoreView& now, int slot, int end) {
  const VsfRecord* a = before.At(slot);
  if (!IsLine(a)) return std::nullopt;
  // The joint the moved end's own link makes was measured from it.
  const uint32_t own = before.Link(slot, a, end);
  std::optional<Joint> torn;
  auto measure = [&](int holder, int holderEnd) {
    if (torn || holder == slot) return;
    if (own >= kSlotBytes && int(own / kSlotBytes) == holder && int(own & 0x7F) == holderEnd) return;
    const VsfRecord* h = before.At(holder);
    if (!IsLine(h)) return;
    const uint32_t link = before.Link(holder, h, holderEnd);
    if (int64_t(link / kSlotBytes) != slot || int(link & 0x7F) != end) return;
    torn = Opened(before, now, holder, holderEnd, slot, end, link);
  };
  links.EachTo(slot, measure);
  // Links the edit itself wrote over since the index was made: the records it was handed, as they
  // were.
  for (const SlotLog::Kept& k : log.Entries()) {
    if (torn) break;
    EachKeptEndLink(before, k, [&](int holder, int holderEnd, uint32_t was, uint32_t) {
      if (was >= kSlotBytes && int64_t(was / kSlotBytes) == slot && int(was & 0x7F) == end)
        measure(holder, holderEnd);
    });
  }
  return torn;
}

}  // namespace

std::optional<Joint> LocalJointGuard::FirstTorn() const {
  // Read with the log set aside: the check hands out slots too.
  SlotLog* const was = store_.LogSlots(nullptr);
  const StoreView before{store_, &log_}, now{store_, nullptr};
  // The index of end links, made at the first moved end: shared by the guards of a tool that
  // guards edit after edit, else this guard's own.
  const EndLinkIndex* links = nullptr;
  auto linkedTo = [&](int slot, int end) -> std::optional<Joint> {
    if (!links) {
      const int slots = std::max(slots_, store_.SlotCount());
      for (SharedEndLinks* shared = innermostShared; shared && !links; shared = shared->outer_)
        if (&shared->store_ == &store_) {
          if (!shared->index_) shared->index_ = std::make_unique<EndLinkIndex>(before, slots);
          shared->index_->Reach(store_.SlotCount());
          links = shared->index_.get();
        }
      if (!links) {
        if (!ownLinks_) ownLinks_ = std::make_unique<EndLinkIndex>(before, slots);
        links = ownLinks_.get();
      }
    }
    return LinkedTo(*links, log_, before, now, slot, end);
  };
  // Only an end that moved can open a joint: each kept slot is asked for its two end points, and
  // the joint at an end that moved is measured, from the link that end had.
  std::optional<Joint> torn;
  // The joints measured, each as seen from its far end: (slot, end, slot, end).
  std::array<std::array<int, 4>, 16> measured;
  size_t measuredCount = 0;
  for (const SlotLog::Kept& k : log_.Entries()) {
    const VsfRecord& w = k.before;
    const bool startMoved = !SamePlace(w.points[0], k.at->points[0]);
    const bool endMoved = !SamePlace(w.points[3], k.at->points[3]);
    if (!startMoved && !endMoved) continue;
    auto along = [&](int slot, int end, uint32_t link) {
      if (torn || link < kSlotBytes || int(link / kSlotBytes) == slot) return;
      const int slotB = int(link / kSlotBytes), endB = int(link & 0x7F);
      // A joint measured from its other end (that end linking this one) is not measured again.
      const std::array<int, 4> joint{slot, end, slotB, endB};
      for (size_t i = 0; i < measuredCount; ++i)
        if (measured[i][0] == joint[0] && measured[i][1] == joint[1] && measured[i][2] == joint[2] &&
            measured[i][3] == joint[3])
          return;
      bool both = false;
      torn = Opened(before, now, slot, end, slotB, endB, link, &both);
      if (both && measuredCount < measured.size()) measured[measuredCount++] = {slotB, endB, slot, end};
    };
    if (w.count >= 1) {
      if (!IsLine(&w)) continue;
      if (startMoved) along(k.slot, 0, w.end1Link);
      if (endMoved) along(k.slot, 1, w.end2Link);
      // A turnout's main start and branch start.
      if (!torn && startMoved && w.count >= 2 && (w.kind & 0x18) == 0x10 && w.Group() <= 6)
        torn = Opened(before, now, k.slot, 0, k.slot, 2, 0);
      if (!torn && startMoved) torn = linkedTo(k.slot, 0);
      if (!torn && endMoved) torn = linkedTo(k.slot, 1);
    } else {
      // A turnout's branch: its end is the record's end 3, its start the branch start.
      const VsfRecord* a = before.At(k.slot - 1);
      if (!IsLine(a) || a->count < 2 || before.Second(k.slot - 1) != &w) continue;
      if (endMoved) along(k.slot - 1, 3, w.end2Link);
      if (!torn && startMoved && (a->kind & 0x18) == 0x10 && a->Group() <= 6)
        torn = Opened(before, now, k.slot - 1, 0, k.slot - 1, 2, 0);
      if (!torn && startMoved) torn = linkedTo(k.slot - 1, 2);
      if (!torn && endMoved) torn = linkedTo(k.slot - 1, 3);
    }
    if (torn) break;
  }
  store_.LogSlots(was);
  return torn;
}

LocalJointGuard::~LocalJointGuard() {
  // The links the edit wrote join a shared index of end links, for the guards after this one.
  for (SharedEndLinks* shared = innermostShared; shared; shared = shared->outer_)
    if (&shared->store_ == &store_) {
      if (shared->index_) {
        SlotLog* const was = store_.LogSlots(nullptr);
        const StoreView before{store_, &log_};
        shared->index_->Reach(store_.SlotCount());
        for (const SlotLog::Kept& k : log_.Entries())
          EachKeptEndLink(before, k, [&](int holder, int end, uint32_t linkWas, uint32_t linkNow) {
            if (linkNow != linkWas) shared->index_->Note(holder, end, linkNow);
          });
        store_.LogSlots(was);
      }
      break;
    }
  store_.LogSlots(outer_);
  // A guard around this one undoes what was written under this one too.
  if (outer_)
    for (const SlotLog::Kept& k : log_.Entries()) outer_->KeepAs(k.slot, k.at, k.before);
}

void LocalJointGuard::Restore() {
  SlotLog* const was = store_.LogSlots(nullptr);
  for (const SlotLog::Kept& k : log_.Entries()) std::memcpy(static_cast<void*>(k.at), &k.before, kSlotBytes);
  store_.ResetHints();
  store_.TakeBackSlots(slots_);
  store_.LogSlots(was);
  RepaintNeeded = true;
}

std::optional<std::string> LocalJointGuard::RefuseTorn() {
  const std::optional<Joint> torn = FirstTorn();
  if (!torn) return std::nullopt;
  Restore();
  return DescribeJoint(store_, *torn, torn->gap);
}

std::optional<std::string> JointGuard::RefuseTorn() {
  const std::optional<Joint> torn = FirstTorn();
  if (!torn) return std::nullopt;
  Restore();
  return std::string("Zmiana rozerwałaby złącze: "_cp) + DescribeJoint(store_, *torn, torn->gap) +
         std::string(". Nic nie zapisano."_cp);
}

}  // namespace store
