// The error checker's gradeline and cross-section checks.
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "editor/Errorcheck.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;
using namespace plat::literals;

namespace {

// A walk along links that a file may have looped: it ends after kMaxChainSteps steps or on a
// record it has already visited, and then says so.
class BoundedWalk {
 public:
  // False when `next` was visited before or the walk is too long.
  bool Visit(VsfRecord* next) {
    // The counter rises before the test, so kMaxChainSteps records are accepted and the next one
    // ends the walk even when it is new.
    if (++steps_ > store::kMaxChainSteps) return false;
    // The insertion fails for a record already in the set, which is how a loop shows itself.
    return seen_.insert(next).second;
  }

 private:
  int steps_ = 0;
  std::unordered_set<VsfRecord*> seen_;
};

// The low seven bits of a link word hold the joint code and the bits above them the neighbour.
// Code 1 means the neighbour is met at its end 2, so the chain keeps its direction.
bool JoinedByEnd2(VsfRecord* r) { return (r->end1Link & 0x7F) == 1; }

// The cross section before s in its chain, when the chain goes on through s's end 1.
VsfRecord* PreviousSection(VsfRecord* s) {
  VsfRecord* n = JoinedByEnd2(s) ? store::NeighbourAtStart(s) : nullptr;
  return n && store::IsCrossSection(n) ? n : nullptr;
}

// The gradeline before g when it continues the chain: joined by its end 2, and either linked on
// at its own end 1 or marked.
VsfRecord* PreviousGradeline(VsfRecord* g) {
  if (!JoinedByEnd2(g)) return nullptr;
  VsfRecord* n = store::NeighbourAtStart(g);
  if (!n || !store::IsLevelLine(n)) return nullptr;
  // A neighbour that is neither linked on nor marked does not count as part of the chain, so the
  // walk stops at g.
  return store::NeighbourAtStart(n) || store::IsLevelLineMarked(n) ? n : nullptr;
}

bool HasPost(VsfRecord* c) { return (c->kind & 3) != 0; }

}  // namespace

int ErrorChecker::CheckGradelineTopology(const CheckArgs&) { return 0; }

// Follows two chains back from g, its cross sections to `first` and its gradelines to `start`, and
// expects the two ends to name each other. The second test is skipped once g is listed, so g takes
// one line at most.
int ErrorChecker::CheckGradelineSections(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* g) {
    if (!store::IsLevelLine(g)) return;
    VsfRecord* first = nullptr;
    BoundedWalk sections;
    for (VsfRecord* a = store::NameRecordOf(g); a; a = PreviousSection(a)) {
      // The return leaves only this call of the lambda; the scan goes on with the next gradeline.
      if (!sections.Visit(a)) return;  // a looped chain: no line
      first = a;
    }
    VsfRecord* start = g;
    BoundedWalk gradelines;
    while (VsfRecord* n = PreviousGradeline(start)) {
      if (!gradelines.Visit(n)) return;
      start = n;
    }
    if (!first) return;
    VsfRecord* x = store::NameRecordOf(start);
    if (x && x != first) {
      Add(NameOf(g) + " za błędną blokadą XY (1)"_cp.data(), g);
      ++count;
    }
    VsfRecord* y = store::NameRecordOf(first);
    if (y && y != start && !Listed(g)) {
      Add(NameOf(g) + " za błędną blokadą XY (2)"_cp.data(), g);
      ++count;
    }
  });
  return Finish(count, "Niwelety z błędną poprzeczką: "_cp);
}

// The mirror of CheckGradelineSections, begun at the cross section: `grade` becomes the last
// gradeline reached and `first` the last cross section, and an end that names a record must name
// the other end.
int ErrorChecker::CheckSectionGradelines(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* c) {
    if (!store::IsCrossSection(c)) return;
    VsfRecord* grade = nullptr;
    BoundedWalk gradelines;
    for (VsfRecord* a = store::NameRecordOf(c); a;) {
      if (!gradelines.Visit(a)) return;
      grade = a;
      // Unlike the gradeline's own check, the walk stops at a marked gradeline.
      a = store::IsLevelLineMarked(a) ? nullptr : PreviousGradeline(a);
    }
    VsfRecord* first = c;
    BoundedWalk sections;
    // c enters the set before the loop, so a chain that comes back to c is caught.
    sections.Visit(c);
    // A fixed cross section anchors the chain, so the walk goes no further back; when c itself is
    // fixed the loop does not start and `first` stays c.
    for (VsfRecord* n = store::NeighbourAtStart(c); n && !store::IsCrossSectionFixed(first);) {
      if (!sections.Visit(n)) return;
      first = n;
      n = PreviousSection(first);
    }
    if (!grade) return;
    VsfRecord* x = store::NameRecordOf(grade);
    if (x && x != first) {
      Add(NameOf(c) + " za błędną blokadą XY (1)"_cp.data(), c);
      ++count;
    }
    VsfRecord* y = store::NameRecordOf(first);
    if (y && y != grade && !Listed(c)) {
      Add(NameOf(c) + " za błędną blokadą XY (2)"_cp.data(), c);
      ++count;
    }
  });
  return Finish(count, "Poprzeczki za błędną blokadą XY: "_cp);
}

// The first three tests end the work on a gradeline, since the later ones need its cross section
// and the link back. The four after them are independent, so one gradeline can add four lines and
// count four times.
int ErrorChecker::CheckMasterSections(const CheckArgs&) {
  int count = 0;
  auto add = [&](std::string text, VsfRecord* r) {
    Add(std::move(text), r);
    ++count;
  };
  Scan([&](VsfRecord* g) {
    if (!store::IsLevelLine(g) || !(g->kind & 0x80)) return;
    VsfRecord* c = store::NameRecordOf(g);
    VsfRecord* p = store::NeighbourAtStart(g);
    if (!c) return add(NameOf(g) + " nie ma poprzeczki", g);
    VsfRecord* m = store::NameRecordOf(c);
    if (!m) return add(NameOf(g) + " nie ma połączenia do niwelety"_cp.data(), g);
    if (m != g)
      return add("Poprzeczka nadrzędna ("_cp.data() + NameOf(c) + ") dla " + NameOf(g) +
                     " nie ma połączenia zwrotnego"_cp.data(),
                 g);
    if ((g->kind & 7) != 1) add(NameOf(g) + " nie jest odcinkiem prostym", g);
    // The anchor may be c itself, when fixed, or another cross section joined at the gradeline's
    // end 1.
    if (!store::IsCrossSectionFixed(c) && (!p || p == c || !store::IsCrossSection(p)))
      add("Poprzeczka nadrzędna dla "_cp.data() + NameOf(g) + " nie zakotwiona XY", g);
    if (!(g->flags & 0x40)) add(NameOf(g) + " nie ma blokady kilometrażu (Id Prawidłowy)"_cp.data(), g);
    if (!(c->flags & 0x40) && (!p || (p != c && store::IsCrossSection(p))))
      add(NameOf(c) + " nie ma blokady kilometrażu (Id Prawidłowy)"_cp.data(), c);
  });
  return Finish(count, "Błędne połączenia do poprzeczki: "_cp);
}

int ErrorChecker::CheckClearance(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* g) {
    if (!store::IsLevelLine(g)) return;
    // Both bytes decode to decimetres and only their sum matters: 15 and 23 give 38, printed as
    // 3.80 m.
    const int decimetres =
        store::DecodeCompactValue(g->Bytes()[82]) + store::DecodeCompactValue(g->Bytes()[83]);
    if (decimetres > 40) return;
    Add(NameOf(g) + " ma skrajnię mniejszą od 4m: "_cp.data() + plat::FormatFloat("0.00", decimetres / 10.0),
        g);
    ++count;
  });
  return Finish(count, "Zbyt mała skrajnia: "_cp);
}

int ErrorChecker::CheckSectionHeights(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* c) {
    if (store::IsCrossSection(c) && c->I32At(52) == 0) {
      Add(NameOf(c) + " ma zerową wysokość"_cp.data(), c);
      ++count;
    }
  });
  return Finish(count, "Błędne wysokości poprzeczki: "_cp);
}

// A joint code of 1 in word80 marks a height link. The record it names must exist, be a cross
// section and lie at nearly the same height.
int ErrorChecker::CheckHeightSync(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* c) {
    if (!store::IsCrossSection(c) || (c->word80 & 0x7F) != 1) return;
    VsfRecord* s = store::RecordById(c->word80);
    if (!s) {
      Add(NameOf(c) + " ma synchronizację wysokości z nieistniejącą poprzeczką"_cp.data(), c);
    } else if (store::IsCrossSection(s)) {
      // Widening to 64 bits keeps the difference of two extreme heights from overflowing. Heights
      // of 1000 and 1040 still agree; 1000 and 1041 are listed.
      if (std::llabs(int64_t(c->I32At(52)) - s->I32At(52)) <= 40) return;
      Add(NameOf(c) + " ma mieć synchronizację wysokości z "_cp.data() + NameOf(s), c);
    } else {
      Add(NameOf(c) + " ma błędną synchronizację wysokości z "_cp.data() + NameOf(s), c);
    }
    ++count;
  });
  return Finish(count, "Błędne synchronizacje wysokości poprzeczek: "_cp);
}

// For a cross section with a post, word80 is read as the ID of the post's definition, which must
// be of kind 0x2072.
int ErrorChecker::CheckPostDefinitions(const CheckArgs&) {
  int count = 0;
  Scan([&](VsfRecord* c) {
    if (!store::IsCrossSection(c) || !HasPost(c)) return;
    VsfRecord* q = store::RecordById(c->word80);
    if (!q) {
      Add(NameOf(c) + " nie ma definicji słupka"_cp.data(), c);
    } else if (q->kind != 0x2072) {
      Add(NameOf(c) + " ma złą definicję słupka"_cp.data(), c);
    } else {
      return;
    }
    ++count;
  });
  return Finish(count, "Błędy definicji słupka: "_cp);
}

// Drops each post onto every track near it and measures the horizontal gap. A post is counted once
// for each track it stands too close to.
int ErrorChecker::CheckPostCollisions(const CheckArgs& a) {
  int count = 0;
  const std::vector<VsfRecord*> tracks = Tracks();
  Scan([&](VsfRecord* c) {
    if ((c->Layer() & a.mask) != a.value || !HasPost(c)) return;
    for (VsfRecord* t : tracks) {
      if (store::PointDistanceSq2D(t->Control1(), c->Control1()) > 3276800.0 * 3276800.0) continue;
      if (!MayPassWithin(t, c->Control1(), 1.54 * store::kUnitsPerMetre)) continue;
      // DropOntoTrack overwrites its point, so it works on a copy and the post's own position
      // stays for the measurement.
      StorePoint y = c->Control1();
      if (!DropOntoTrack(t, y)) continue;
      // The dot product of the vectors from the foot to both ends is positive when the foot lies
      // beyond an end. With ends at 0 and 100, a foot at 120 gives 2400 and is skipped, one at 30
      // gives -2100 and is kept.
      if (store::Dx(t->End1(), y) * store::Dx(t->End2(), y) +
              store::Dy(t->End1(), y) * store::Dy(t->End2(), y) >
          0)
        continue;
      const double d = store::PointDistance2D(y, c->Control1()) / store::kUnitsPerMetre;
      if (d > 1.54) continue;
      Add("Słupek na "_cp.data() + NameOf(c) + " jest zbyt blisko " + NameOf(t) + ": " +
              plat::FormatFloat("0.00", d),
          c);
      ++count;
    }
  });
  return Finish(count, "Kolidujące "_cp.data() + std::string(a.word) + ": ");
}

}  // namespace editor
