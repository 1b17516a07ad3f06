#include "store/Joints.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binpoint.h"
#include "store/Linktable.h"
#include "store/Texts.h"

namespace store {

namespace {

bool IsLine(const VsfRecord* r) { return r && r->count >= 1 && r->Group() >= 4 && r->Group() <= 7; }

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
    // Each joint once: from the lower slot (a record never links itself; its turnout branch
    // start is the one joint inside a record).
    for (const Joint& j : at)
      if (j.slotB >= j.slotA) out.push_back(j);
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
  std::string name = r ? GetObjectName(r) : std::string();
  if (name.empty()) name = "bez nazwy"_cp;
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
  image_.resize(size_t(slots_));
  for (int n = 0; n < slots_; ++n)
    if (const VsfRecord* r = s.SlotAt(n)) std::memcpy(static_cast<void*>(&image_[size_t(n)]), r, kSlotBytes);
  for (const Joint& j : LinkedJoints(s))
    if (j.gap <= kTouchUnits) closed_.push_back(j);
}

std::optional<Joint> JointGuard::FirstTorn() const {
  return FirstOpened(store_, closed_);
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

LocalJointGuard::LocalJointGuard(BinManager& s, const std::vector<int>& recordSlots)
    : store_(s), slots_(s.SlotCount()) {
  outerLog_ = s.LogAllocations(&made_);
  std::vector<Joint> joints;
  for (int slot : recordSlots) {
    const VsfRecord* r = s.SlotAt(slot);
    if (!r) continue;
    const int count = r->count >= 2 && s.SecondSlotOf(r) ? 2 : 1;
    for (int n = slot; n < slot + count; ++n) {
      bool kept = false;
      for (const Kept& k : kept_) kept = kept || k.slot == n;
      if (kept) continue;
      Kept& k = kept_.emplace_back();
      k.slot = n;
      std::memcpy(static_cast<void*>(&k.bytes), s.SlotAt(n), kSlotBytes);
    }
    JointsAt(s, slot, joints);
  }
  for (const Joint& j : joints)
    if (j.gap <= kTouchUnits) closed_.push_back(j);
}

std::optional<Joint> LocalJointGuard::FirstTorn() const {
  return FirstOpened(store_, closed_);
}

LocalJointGuard::~LocalJointGuard() {
  store_.LogAllocations(outerLog_);
  // A guard around this one undoes what was made under this one too.
  if (outerLog_) outerLog_->insert(outerLog_->end(), made_.begin(), made_.end());
}

void LocalJointGuard::Restore() {
  // What the edit made goes first, with every word that names it (the table of link words finds
  // them all); then the kept records take back their bytes, links included.
  std::vector<bool> freed;
  auto free = [&](int first, int count) {
    if (freed.size() < size_t(store_.SlotCount())) freed.resize(size_t(store_.SlotCount()), false);
    for (int n = first; n < first + count && n < store_.SlotCount(); ++n) freed[size_t(n)] = true;
  };
  // A kept record's place taken by a new one: the kept bytes come back below, and what named
  // the kept record keeps naming it.
  auto kept = [this](int slot) {
    return std::any_of(kept_.begin(), kept_.end(), [slot](const Kept& k) { return k.slot == slot; });
  };
  for (int slot : made_) {
    const VsfRecord* r = store_.SlotAt(slot);
    if (r && r->count >= 1 && r->kind != kKindFree && !kept(slot)) free(slot, r->count);
  }
  for (int n = slots_; n < store_.SlotCount(); ++n) {
    const VsfRecord* r = store_.SlotAt(n);
    if (r && r->count >= 1 && r->kind != kKindFree) free(n, r->count);
  }
  if (!freed.empty()) {
    ClearLinksToSlotSet(store_, freed);
    for (size_t n = 0; n < freed.size(); ++n)
      if (freed[n])
        if (VsfRecord* r = store_.SlotAt(int64_t(n))) std::memset(static_cast<void*>(r), 0, kSlotBytes);
  }
  made_.clear();
  for (const Kept& k : kept_)
    if (VsfRecord* r = store_.SlotAt(k.slot)) std::memcpy(static_cast<void*>(r), &k.bytes, kSlotBytes);
  store_.ResetHints();
  store_.TakeBackSlots(slots_);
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
