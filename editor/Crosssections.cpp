/*
 * Rebuilds the chains of cross sections along gradelines, resets or repairs their stored heights,
 * texts and links, and moves other objects to a section's height. Changes go straight into the
 * records of store::CurrentStore, reached by a pass over its slots or by walking neighbour links
 * under a step limit. Two jobs take two calls: CheckShiftToSection gives the difference that
 * ShiftObjects applies, and PlanBreakAdditions converts breaks and returns plans from which
 * FillAddedSection fills a record the caller supplies.
 */
#include "editor/Crosssections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Texts.h"

namespace editor {

using store::VsfRecord;

namespace {

// Keeps the record id of a link word and drops its low seven bits: 0x1283 gives 0x1280.
constexpr uint32_t kIdBits = ~uint32_t(0x7F);
constexpr std::string_view kSelectLocked = "Zaznacz poprzeczkę z blokadą Z!"_cp;
constexpr std::string_view kGlueToTrack = "Przyklej poprzeczkę do toru!"_cp;
constexpr std::string_view kTrackLevel = "Tor musi być poziomy!"_cp;
constexpr std::string_view kBreakText = "załom/a"_cp;

// Bound for walks along links: a chain that repeats no record cannot be longer than the slot
// count, so damaged links cannot hold a walk forever.
int Limit() { return store::CurrentStore ? store::CurrentStore->SlotCount() + 1 : 0; }

template <typename F>
void EachRecord(F f) {
  if (store::CurrentStore) store::CurrentStore->EachCountedSlot(f);
}

// The four points of a record, and of its second slot when it has one.
template <typename F>
void EachPoint(VsfRecord* r, bool all, F f) {
  VsfRecord* second = r->count >= 2 ? store::SecondSlot(r) : nullptr;
  for (VsfRecord* q : {r, second}) {
    if (!q) continue;
    // Without `all` only Control1 of each slot is passed on; the other points keep their values.
    if (all)
      for (auto& p : q->points) f(p);
    else
      f(q->Control1());
  }
}

}  // namespace

void RelinkCrossSections() {
  // Each cross section goes into the chain of the first record of its gradeline, by chainage:
  // what inserting them one by one gives, without walking the chain for every one.
  const int limit = Limit();
  std::unordered_map<VsfRecord*, VsfRecord*> firstOf;
  auto first = [&](VsfRecord* g) -> VsfRecord* {
    if (auto it = firstOf.find(g); it != firstOf.end()) return it->second;
    VsfRecord* f = g;
    // Stops before coming back to g; the step limit ends a loop that never passes through g.
    for (int steps = 0; steps <= limit; ++steps) {
      VsfRecord* nb = store::NeighbourAtStart(f);
      if (!store::IsLevelLine(nb) || nb == g) break;
      f = nb;
    }
    firstOf.emplace(g, f);
    return f;
  };
  // One pass: every cross section loses its end links (one of no gradeline, not XY-locked, goes
  // altogether) and a gradeline named by a gradeline loses that name.
  std::vector<std::pair<VsfRecord*, VsfRecord*>> sections;  // (first gradeline record, section)
  // All end links must be cleared before the first new one is written, so this pass only collects
  // sections and the linking waits until it is over.
  EachRecord([&](VsfRecord* r) {
    if (store::IsLevelLine(r)) {
      if (store::IsLevelLine(store::NameRecordOf(r))) r->nameLink = 0;
      return;
    }
    if (!store::IsCrossSection(r)) return;
    r->end1Link = 0;
    r->end2Link = 0;
    VsfRecord* g = store::NameRecordOf(r);
    if (!store::IsLevelLine(g)) {
      if (!store::IsCrossSectionFixed(r)) store::DeleteRecord(r);
      return;
    }
    sections.emplace_back(first(g), r);
  });
  // Brings the sections of one gradeline together, by rising chainage; equal chainages keep the
  // order of the pass.
  std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->value < b.second->value;
  });
  for (size_t i = 0; i < sections.size();) {
    VsfRecord* f = sections[i].first;
    size_t j = i;
    while (j < sections.size() && sections[j].first == f) ++j;
    if (f->nameLink == 0) f->nameLink = store::IdOfRecord(sections[i].second);
    // The gradeline's nameLink is the head of the chain. When it already names something other
    // than a cross section, the group stays unlinked.
    VsfRecord* named = store::RecordById(f->nameLink);
    if (store::IsCrossSection(named)) {
      VsfRecord* prev = nullptr;
      for (size_t k = i; k < j; ++k) {
        VsfRecord* x = sections[k].second;
        // A second cross section at the chainage of the chain's first one stays out of the chain.
        if (x != named && x->value == named->value) continue;
        // With chainages 100, 100, 250 and the first one named, the second is skipped and the
        // first is linked to 250. The back link carries bit 0, the forward link does not.
        if (prev) {
          prev->end2Link = store::IdOfRecord(x);
          x->end1Link = store::IdOfRecord(prev) | 1;
        }
        prev = x;
      }
    }
    i = j;
  }
}

// Works from the selected section towards the end of its chain; those before it are reached only
// if the chain closes. Halves are left unchanged but walked through.
bool ResetProfiles(VsfRecord* selected) {
  if (!store::IsCrossSection(selected)) return false;
  const int limit = Limit();
  VsfRecord* k = selected;
  for (int steps = 0; store::IsCrossSection(k) && steps <= limit; ++steps) {
    if (!store::IsCrossSectionHalf(k)) {
      for (int i = 0; i < 10; ++i) k->SetU32At(88 + 4 * i, 0xFCF40000u);
      // At 8192 units to the metre the ends go 0.78 m below Control2: 10000 gives 3610.
      const int32_t h = store::RoundToInt(double(k->Control2().z) - 6389.76);
      k->End1().z = h;
      k->End2().z = h;
    }
    VsfRecord* next = store::NeighbourAtEnd(k);
    if (next == selected) break;
    k = next;
  }
  return true;
}

RepairCounts RepairCrossSections() {
  RepairCounts counts;
  EachRecord([&](VsfRecord* r) {
    if (!store::IsCrossSection(r)) return;
    if (store::IsCrossSectionHalf(r)) {
      std::string text = store::GetCurveText(r);
      if (size_t at = text.find(",Z="); at != std::string::npos) {
        text[at] = ';';
        store::SetCurveText(r, text);
        ++counts.names;
      }
    } else if (r->I16At(110) == 0) {
      // Fills a zero at 110 only when its four neighbours agree on one nonzero value; this repair
      // is not counted.
      const int16_t h = r->I16At(102);
      if (h != 0 && r->I16At(106) == h && r->I16At(114) == h && r->I16At(118) == h)
        r->SetU16At(110, uint16_t(h));
    }
    const uint32_t w = r->word80;
    if ((w & 0x7F) != 0 && !store::IsCrossSection(store::RecordById(w))) {
      r->word80 = w & kIdBits;
      ++counts.links;
    }
    // Comes last, so that placing works on the repaired record; marked sections are not placed
    // again.
    if (!store::IsCrossSectionMarked(r)) store::PlaceCrossSection(r);
  });
  return counts;
}

ToolOutcome CheckShiftToSection(VsfRecord* selected, int32_t& d) {
  ToolOutcome o;
  d = 0;
  if (!store::IsCrossSectionMarked(selected)) {
    o.refusal = std::string(kSelectLocked);
    return o;
  }
  VsfRecord* t = store::BaseRecordOf(selected);
  if (!store::IsPathSegment(t)) {
    o.refusal = std::string(kGlueToTrack);
    return o;
  }
  if (t->End1().z != t->End2().z) {
    o.refusal = std::string(kTrackLevel);
    return o;
  }
  // Subtracted as unsigned, since signed overflow would be undefined. A section at 9000 over a
  // track at 5570 gives 3430.
  d = int32_t(uint32_t(selected->Control2().z) - uint32_t(t->End1().z));
  return o;
}

// `d` is both the shift and the test: with 3430, objects up to 1715 move. One raised from 0 to
// 3430 is then above the limit, so a second run leaves it.
int ShiftObjects(const ScreenWindow& window, int32_t d) {
  int count = 0;
  EachRecord([&](VsfRecord* r) {
    if (r->Layer() < 0x40 || !window.Holds(r->Control1()) || r->Control1().z > d / 2) return;
    EachPoint(r, true, [d](store::StorePoint& p) { p.z += d; });
    ++count;
  });
  return count;
}

int RaiseObjects(VsfRecord* selected, const ScreenWindow& window) {
  if (!store::IsCrossSection(selected)) return -1;
  const int32_t h = selected->Control2().z;
  int count = 0;
  EachRecord([&](VsfRecord* r) {
    // Only objects more than 30 m (245760 units) below the section are raised; double keeps the
    // subtraction from overflowing.
    if (r->Layer() < 0x40 || !window.Holds(r->Control1()) || double(r->Control1().z) >= double(h) - 245760)
      return;
    if (store::IsPlacedObject(r))
      EachPoint(r, false, [h](store::StorePoint& p) { p.z = h; });
    else if (store::IsSceneryObject(r))
      EachPoint(r, true, [h](store::StorePoint& p) { p.z = h; });
    else
      return;
    ++count;
  });
  return count;
}

std::vector<BreakAddition> PlanBreakAdditions(int& corrected) {
  std::vector<BreakAddition> plans;
  corrected = 0;
  const int limit = Limit();
  auto nearestFree = [limit](VsfRecord* z, bool forward) -> VsfRecord* {
    VsfRecord* q = z;
    for (int steps = 0; steps <= limit; ++steps) {
      q = forward ? store::NeighbourAtEnd(q) : store::NeighbourAtStart(q);
      if (!store::IsCrossSection(q) || q == z) return nullptr;
      if (store::IsCrossSectionFree(q)) return q;
    }
    return nullptr;
  };
  EachRecord([&](VsfRecord* z) {
    if (!store::IsCrossSectionMarked(z)) return;
    // Copied before the conversion below overwrites kind, text and the value at 104;
    // FillAddedSection needs the old contents.
    std::vector<unsigned char> kept(z->Bytes(), z->Bytes() + store::kSlotBytes);
    const bool half = store::IsCrossSectionHalf(z);
    if (!half) {
      z->kind = uint16_t((z->kind & ~4) | 0x20);
      store::SetCurveText(z, kBreakText);
      z->SetF32At(104, 0.0f);
      ++corrected;
    }
    int32_t interval = 0;
    if (!store::CrossSectionIntervalOf(z, interval) || interval <= 0) return;
    VsfRecord* p = nearestFree(z, false);
    VsfRecord* n = nearestFree(z, true);
    double l = interval;
    // Chainage is in mm, at 8.192 units each; 8.6016 adds 5 % tolerance. An interval of 81920 (10
    // m) passes with a gap of 10000 mm (86016), not with 9500 (81715).
    if (!p || l < (double(z->value) - double(p->value)) * 8.6016) {
      l = std::max(l, 40960.0);
      // The new section lies half an interval away: from 100000 mm with 81920 units, at 95 m. A
      // half copies from the nearest free section on this side, else from the other side.
      plans.push_back(
          {z, (double(z->value) - l * 0.5 * store::kMmPerUnit) * 0.001, kept, half ? (p ? p : n) : nullptr});
    }
    // Starts again from the interval, as the first side may have raised l to the 5 m minimum.
    l = interval;
    if (!n || l < (double(n->value) - double(z->value)) * 8.6016) {
      l = std::max(l, 40960.0);
      plans.push_back(
          {z, (double(z->value) + l * 0.5 * store::kMmPerUnit) * 0.001, kept, half ? (n ? n : p) : nullptr});
    }
  });
  return plans;
}

// Word 84 comes from the break's earlier bytes in every case; the ten words from 88 and the end
// heights come from copyFrom when set. That record must still exist at this call.
void FillAddedSection(VsfRecord* added, const BreakAddition& plan) {
  if (!added || plan.kept.size() < size_t(store::kSlotBytes)) return;
  VsfRecord kept;
  std::memcpy(&kept, plan.kept.data(), sizeof kept);
  added->SetU32At(84, kept.U32At(84));
  added->kind = uint16_t(added->kind & 0xFF00);
  const VsfRecord* from = plan.copyFrom ? plan.copyFrom : &kept;
  for (int i = 0; i < 10; ++i) added->SetU32At(88 + 4 * i, from->U32At(88 + 4 * i));
  added->End1().z = from->points[0].z.Get();
  added->End2().z = from->points[3].z.Get();
}

}  // namespace editor
