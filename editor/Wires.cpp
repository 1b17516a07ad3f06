/*
 * Edits the poles and wires of an overhead line in the store: it cuts a wire, builds tensioning
 * spans and double anchor poles, turns and glues droppers, copies a row of poles to another track
 * and counts wire heights. Poles form a chain through end1Link and end2Link. In such a link bit 0
 * names the end at the target, the bits of 0x7E its slot and the higher bits the record. New poles
 * come from the caller's PoleAdder or from the store, are moved and relinked, and are reshaped
 * once their links have changed. The gluing corrects the droppers first, and the statistics text
 * is built from the height classes.
 */
#include "editor/Wires.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Texts.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr std::string_view kStatisticsHead = "wysokość,ile\r\n"_cp;

// Keeps the low 32 bits, so a sum outside the range wraps instead of overflowing: 2147483648
// becomes -2147483648.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
// Goes through unsigned arithmetic, so the lowest int32_t value, which has no positive
// counterpart, comes back as itself.
int32_t Negated(int32_t v) { return int32_t(0u - uint32_t(v)); }

VsfRecord* FileOf(const VsfRecord* r) {
  VsfRecord* f = LiveRecord(r->word84);
  return store::IsNameRecord(f) ? f : nullptr;
}

// The pole a wire link names (the slot it addresses), none for anything else.
VsfRecord* PoleAt(uint32_t link) {
  VsfRecord* p = LinkedSlot(link);
  return store::IsPole(p) ? p : nullptr;
}

// The object of a double pole: the first slot when it has its second one.
bool IsDouble(const VsfRecord* r) { return r && r->count >= 2 && store::BranchSlot(r); }

// From the pole's file record back to the first of its chain, then forward through all of it:
// the first record whose text holds `what` becomes the pole's file.
bool TakeAnchorFile(VsfRecord* pole, const char* what) {
  // False leaves the pole's file as it was: either it has no file record or no text in the chain
  // holds `what`. The set of met records ends both walks on a chain that closes on itself.
  VsfRecord* f = FileOf(pole);
  if (!f) return false;
  std::unordered_set<const VsfRecord*> met{f};
  for (VsfRecord* p = LiveRecord(f->end1Link); p && store::IsNameRecord(p) && met.insert(p).second;
       p = LiveRecord(p->end1Link))
    f = p;
  // The forward walk passes the same records again, so the set has to start empty.
  met.clear();
  for (VsfRecord* r = f; r && store::IsNameRecord(r) && met.insert(r).second; r = LiveRecord(r->end2Link)) {
    if (store::ReadNameText(r).find(what) != std::string::npos) {
      pole->word84 = store::IdOfRecord(r);
      return true;
    }
  }
  return false;
}

// Places the pole at base + (to - from) in x and y and leaves z alone. With base 100, to 250 and
// from 200 the result is 150.
void MoveBy(VsfRecord* n, const StorePoint& base, const StorePoint& to, const StorePoint& from) {
  n->Control1().x = Wrap(int64_t(base.x) + int64_t(to.x) - int64_t(from.x));
  n->Control1().y = Wrap(int64_t(base.y) + int64_t(to.y) - int64_t(from.y));
}

}  // namespace

bool CutWire(VsfRecord* pole) {
  if (!store::IsPole(pole)) return false;
  // Both sides of the wire are unlinked. The pole's own link is cleared even when it names no
  // pole.
  if (pole->end2Link != 0) {
    if (VsfRecord* next = PoleAt(pole->end2Link)) next->end1Link = 0;
    pole->end2Link = 0;
  }
  store::ReshapeObject(pole, 0);
  return true;
}

SpanOutcome TensionSpan(VsfRecord* a, bool wire, bool placeOnMap, const PoleAdder& add,
                        int32_t& pendingAction) {
  SpanOutcome out;
  if (!wire) return out;  // the selection is cleared
  // The selection follows the last pole added, so a return halfway leaves that pole selected and
  // `added` counts what was really built.
  out.selectedPoint = a;
  if (!store::IsPole(a) || a->count < 1 || !add) return out;
  VsfRecord* c = PoleAt(a->end1Link);
  VsfRecord* e = c ? PoleAt(c->end1Link) : nullptr;
  // The test on the word at 80 is reversed for the far end below, so two ends with the same sign
  // take different anchor files.
  TakeAnchorFile(a, a->I16At(80) > 0 ? "kotwak" : "kotwap");
  store::UpdatePoleGeometry(a, nullptr, true);
  VsfRecord* b = add(a);
  if (!b) return out;
  out.selectedPoint = b, ++out.added;
  // Without two poles before `a`, or when they lead back to it, there is no span to run alongside,
  // and the one added pole is all that is built.
  if (!c || !e || c == a || e == a) return out;
  b->Control1() = e->Control1();
  TakeAnchorFile(b, b->I16At(80) <= 0 ? "kotwak" : "kotwap");
  store::UpdatePoleGeometry(b, nullptr, true);
  VsfRecord* cc = add(b);
  if (!cc) return out;
  out.selectedPoint = cc, ++out.added;
  // The new row goes back over the old one: b stands at e, d at a, and this pole at a + (e - c).
  // With e at 0, c at 50 and a at 100 it lands at 50, on c itself when the spacing is even.
  MoveBy(cc, a->Control1(), e->Control1(), c->Control1());
  cc->word84 = store::CopiedWord(e, 84);
  store::UpdatePoleGeometry(cc, nullptr, false);
  VsfRecord* d = add(cc);
  if (!d) return out;
  out.selectedPoint = d, ++out.added;
  d->Control1() = a->Control1();
  d->word84 = store::CopiedWord(e, 84);
  store::UpdatePoleGeometry(d, nullptr, false);
  VsfRecord* ee = add(d);
  if (!ee) return out;
  out.selectedPoint = ee, ++out.added;
  if (placeOnMap) pendingAction = 6;
  ee->word84 = store::CopiedWord(e, 84);
  // The wire between the two anchored ends is taken away last, when the whole new row stands. The
  // poles whose surroundings changed are then reshaped.
  b->end1Link = 0;
  a->end2Link = 0;
  for (VsfRecord* r : {a, c, b, cc}) store::ReshapeObject(r, 0);
  out.focusAdd = true;
  return out;
}

VsfRecord* RepairAnchoring(store::BinManager& s, VsfRecord* q, bool wire, const PoleAdder& add,
                           const std::function<void()>& doublingRefused) {
  if (!wire || !store::IsPole(q) || q->count < 1 || !add) return q;
  if (q->count == 1) {
    VsfRecord* d = DoublePole(s, q, doublingRefused);
    if (!d) return q;  // refused: no second slot to build on
    q = d;
  }
  VsfRecord* q2 = store::BranchSlot(q);
  if (!q2) return q;
  // Looks back from q for the other double pole. With one pole between them one new pole is built,
  // with two between them two; any other distance returns q, which may have been doubled by then.
  VsfRecord* r = PoleAt(q->end1Link);
  VsfRecord* sp = r ? PoleAt(r->end1Link) : nullptr;
  if (!r || !sp || r == q || sp == q) return q;
  VsfRecord* sObj = LiveRecord(r->end1Link);
  if (IsDouble(sObj)) {
    VsfRecord* s2 = store::BranchSlot(sObj);
    VsfRecord* n = add(q);
    if (!n) return q;
    MoveBy(n, sObj->Control1(), q->Control1(), r->Control1());
    // The 2 addresses the second slot, so the new pole hangs on the far pole's second slot while r
    // stays on its first.
    n->end1Link = r->end1Link | 2u;
    s2->end2Link = store::IdOfRecord(n);
    store::ReshapeObject(n, 0);
    // The order matters: the new pole must take r's link to q's first slot before r is turned to
    // the second one. In the same way q2 takes over q's link to r before q is linked to the new
    // pole.
    n->end2Link = r->end2Link.Get();
    r->end2Link |= 2u;
    q2->end1Link = q->end1Link.Get();
    q->end1Link = store::IdOfRecord(n) | 1u;
    q->end2Link = 0;
    // The two double poles get anchor 1; the poles that run side by side between them get arm 0
    // and cross 2.
    store::ChangePoleType(q, -1, -1, 1, -1);
    store::ChangePoleType(sObj, -1, -1, 1, -1);
    store::ChangePoleType(r, -1, 0, -1, 2);
    store::ChangePoleType(n, -1, 0, -1, 2);
    for (VsfRecord* x : {r, q, sObj}) store::ReshapeObject(x, 0);
    return n;
  }
  VsfRecord* t = LiveRecord(sp->end1Link);
  if (!IsDouble(t) || t == q) return q;
  VsfRecord* t2 = store::BranchSlot(t);
  VsfRecord* n1 = add(q);
  if (!n1) return q;
  // The steps of the old row are used in reverse order. With t at 0, sp at 50, r at 110 and q at
  // 180, n1 lands at 70 and n2 at 130.
  MoveBy(n1, t->Control1(), q->Control1(), r->Control1());
  n1->end1Link = sp->end1Link | 2u;
  t2->end2Link = store::IdOfRecord(n1);
  store::ReshapeObject(n1, 0);
  VsfRecord* n2 = add(n1);
  if (!n2) return n1;
  MoveBy(n2, n1->Control1(), r->Control1(), sp->Control1());
  n2->end2Link = r->end2Link.Get();
  r->end2Link |= 2u;
  q2->end1Link = q->end1Link.Get();
  q->end1Link = store::IdOfRecord(n2) | 1u;
  q->end2Link = 0;
  store::ReshapeObject(n2, 0);
  store::ChangePoleType(q, -1, -1, 1, -1);
  store::ChangePoleType(t, -1, -1, 1, -1);
  store::ChangePoleType(r, -1, 0, -1, 2);
  store::ChangePoleType(n1, -1, 0, -1, 2);
  for (VsfRecord* x : {r, q, t, n1}) store::ReshapeObject(x, 0);
  return n2;
}

DropperCounts CorrectDroppers(store::BinManager& s) {
  DropperCounts out;
  const int count = s.SlotCount();
  for (int i = 1; i < count; ++i) {
    VsfRecord* p = s.SlotAt(i);
    if (!p) break;
    if (p->count < 1 || !store::IsPole(p) || p->word84 < 128 || !FileOf(p)) continue;
    VsfRecord* track = LiveRecord(p->nameLink);
    VsfRecord* g = track ? LiveRecord(track->nameLink) : nullptr;
    if (!store::IsLevelLine(g)) continue;
    const double vx = double(p->End1().x) - double(p->Control1().x);
    const double vy = double(p->End1().y) - double(p->Control1().y);
    const double gx = double(g->End2().x) - double(g->End1().x);
    const double gy = double(g->End2().y) - double(g->End1().y);
    const int32_t v = p->value;
    const int32_t magnitude = v < 0 ? Negated(v) : v;
    // The sign of the cross product picks the sign of the value, its size is kept. A pole pointing
    // along (1, 0) beside a gradeline along (0, 1) gives +1, so 300 becomes -300.
    const int32_t facing = vx * gy - vy * gx >= 0 ? Negated(magnitude) : magnitude;
    if (facing != v) {
      p->value = facing;
      ++out.brackets;
    }
    // Record ids start above the low seven bits, so a link below 128 names no record.
    if (p->baseLink < 128) continue;
    VsfRecord* base = LiveRecord(p->baseLink);
    if (!base) continue;
    const double a = std::isfinite(double(base->angle)) ? double(base->angle) : 0.0;
    // Bit 0 tells the side of the base the pole points to. At angle 0 a pole pointing along (0, 5)
    // gives -5 and so side 1. The rest of the link is kept.
    const uint32_t side = std::sin(a) * vx - std::cos(a) * vy >= 0 ? 0u : 1u;
    if ((p->baseLink & 1u) != side) {
      p->baseLink = (p->baseLink & ~1u) | side;
      ++out.gantries;
    }
  }
  return out;
}

int GlueDroppers(store::BinManager& s, const GlueHooks& hooks, DropperCounts* corrected, VsfRecord** last) {
  // Runs before any gluing, so that the droppers are glued with their values and base sides
  // already corrected.
  const DropperCounts c = CorrectDroppers(s);
  if (corrected) *corrected = c;
  // One pass lists the gantries and the droppers; the droppers are glued when all gantries are
  // known.
  GantryIndex gantries;
  std::vector<VsfRecord*> droppers;
  // Whether a file names a dropper or cross wire, read once per file record.
  std::unordered_map<uint32_t, bool> dropperFile;
  const int count = s.SlotCount();
  for (int i = 1; i < count; ++i) {
    VsfRecord* p = s.SlotAt(i);
    if (!p) break;
    if (p->count < 1) continue;
    if (p->Layer() == 0xA8 || p->Layer() == 0xA9) gantries.Add(i, p);
    if (!store::IsPole(p) || p->word84 < 128) continue;
    // The low seven bits are no part of the record id; without them all links to one file share
    // one entry.
    const uint32_t fileId = p->word84 & ~0x7Fu;
    auto it = dropperFile.find(fileId);
    if (it == dropperFile.end()) {
      VsfRecord* f = FileOf(p);
      const std::string n = f ? store::GetObjectName(f) : std::string();
      const bool dropper = f && (n.find("/-") != std::string::npos || n.find("zwis") != std::string::npos) &&
                           n.find("/-kotwa") == std::string::npos;
      it = dropperFile.emplace(fileId, dropper).first;
    }
    if (it->second) droppers.push_back(p);
  }
  // The index lives in this function, so it is put into a copy of the hooks and the caller's own
  // stay unchanged.
  GlueHooks listed = hooks;
  listed.gantries = &gantries;
  for (VsfRecord* p : droppers) GlueObject(s, p, listed);
  if (last && !droppers.empty()) *last = droppers.back();
  // Counts the droppers handed to the gluing, whatever came of each. `last` is not written when
  // there were none.
  return int(droppers.size());
}

int CopyNetwork(store::BinManager& s, VsfRecord* start, VsfRecord* track, bool swapArms) {
  if (!store::IsPole(start) || start->count < 1 || !store::IsTrack(track) || track->count < 1) return 0;
  const uint32_t trackId = store::IdOfRecord(track);
  // Copies by the slot they copy, so that the copies are wired as the copied poles are.
  std::unordered_map<const VsfRecord*, VsfRecord*> copyOf;
  std::vector<VsfRecord*> copied;
  std::unordered_set<const VsfRecord*> met;
  VsfRecord* remembered = nullptr;
  VsfRecord* p = start;
  // The row ends at the first pole whose track lacks this mark. The starting pole is not tested.
  auto marked = [](const VsfRecord* pole) {
    const VsfRecord* t = LiveRecord(pole->nameLink);
    return t && (store::RecordMark(t) & 2);
  };
  // A row that runs round in a ring is copied once.
  while (store::IsPole(p) && p->count >= 1 && met.insert(p).second) {
    int tracks, arm, anchor, cross;
    // A pole whose type cannot be parsed gets no copy, but the walk goes on past it.
    if (store::ParsePoleType(p, tracks, arm, anchor, cross)) {
      VsfRecord* n = s.Allocate(p->kind, p->count >= 2 && store::BranchSlot(p) ? 2 : 1, false);
      n->word84 = store::CopiedWord(p, 84);
      n->word88 = store::CopiedWord(p, 88);
      n->Control1() = p->Control1();
      n->nameLink = trackId;
      n->value = Negated(p->value);
      // Negates the signed 16-bit word without overflow: 5 is stored as 65531, which reads back as
      // -5.
      n->SetU16At(80, uint16_t(0u - p->U16At(80)));
      n->SetU16At(82, p->U16At(82));
      if (n->count >= 2) {
        VsfRecord* n2 = store::BranchSlot(n);
        VsfRecord* p2 = store::BranchSlot(p);
        n2->Control1() = p2->Control1();
        n2->nameLink = trackId;
        n2->value = Negated(p2->value);
        n2->word84 = store::CopiedWord(p, store::kSlotBytes + 84);
        n2->word88 = store::CopiedWord(p, store::kSlotBytes + 88);
        n2->SetU16At(80, uint16_t(0u - p2->U16At(80)));
        n2->SetU16At(82, p2->U16At(82));
        copyOf[p2] = n2;
      }
      n->flags |= 0x40;
      store::ReshapeObject(n, 0);
      n->flags &= uint8_t(~0x40);
      if (swapArms) {
        // Mirrors the numbering: arm 2 becomes 3 and 1 becomes 4, cross 1 becomes 3 and 2 stays 2.
        if (cross == 0 && arm > 0)
          store::ChangePoleType(n, -1, 5 - arm, -1, -1);
        else if (cross > 0)
          store::ChangePoleType(n, -1, 0, -1, 4 - cross);
      }
      copyOf[p] = n;
      copied.push_back(p);
    }
    VsfRecord* next;
    // Between double poles two rows run side by side. The walk follows the first slot's row and
    // remembers where the second one starts. When a pole's link addresses a second slot, that row
    // has ended and the walk jumps back to the remembered one, which leads on to the closing
    // double pole.
    if (IsDouble(p)) {
      next = LiveRecord(p->end2Link);
      remembered = LiveRecord(store::BranchSlot(p)->end2Link);
    } else if (p->end2Link & 0x7Eu) {
      next = remembered;
      remembered = nullptr;
    } else {
      next = LiveRecord(p->end2Link);
    }
    if (!next || !marked(next)) break;
    p = next;
  }
  // The wires between copied poles, slot for slot.
  auto wireLink = [&](uint32_t link) -> uint32_t {
    VsfRecord* target = LinkedSlot(link);
    auto it = target ? copyOf.find(target) : copyOf.end();
    return it == copyOf.end() ? 0u : LinkToSlot(it->second) | (link & 1u);
  };
  // Wired after the walk, since a link may name a pole copied later. The shapes made during the
  // walk had no wires yet, hence the second reshaping below.
  for (VsfRecord* o : copied) {
    VsfRecord* n = copyOf[o];
    for (int k = 0; k < 2; ++k) {
      VsfRecord* os = k == 0 ? o : (n->count >= 2 ? store::BranchSlot(o) : nullptr);
      VsfRecord* ns = k == 0 ? n : store::BranchSlot(n);
      if (!os || !ns) continue;
      ns->end1Link = wireLink(os->end1Link);
      ns->end2Link = wireLink(os->end2Link);
    }
  }
  for (VsfRecord* o : copied) store::ReshapeObject(copyOf[o], 0);
  return int(copied.size());
}

HeightClasses WireHeightClasses(store::BinManager& s) {
  HeightClasses classes{};
  const int count = s.SlotCount();
  for (int i = 1; i < count; ++i) {
    VsfRecord* p = s.SlotAt(i);
    if (!p) break;
    if (p->count < 1 || (p->Layer() & 0xF0) != 0x80 || p->nameLink < 128) continue;
    VsfRecord* t = LiveRecord(p->nameLink);
    if (!store::IsLineKind(t)) continue;
    double h = (double(p->Control1().z) - double(store::HeightOnSegmentAt(t, p->Control1()))) / 8192.0;
    if (p->Layer() == 0x8E) h += 0.78;
    // Rounds to classes of 0.1 starting at 4.0: a height of 5.23 gives 12.8, cut to class 12.
    // Lower heights fall into class 0, and those above the last class into 30.
    const double k = std::trunc((h - 4.0) / 0.1 + 0.5);
    classes[k < 0 ? 0 : k > 30 ? 30 : size_t(k)]++;
  }
  return classes;
}

std::string WireStatisticsText(const HeightClasses& classes) {
  std::string out(kStatisticsHead);
  for (int k = 0; k < 31; ++k) {
    char line[48];
    // The height is put together from whole numbers, so the decimal point does not depend on the
    // locale. Class 12 is written as 5.2, and empty classes get a row too.
    std::snprintf(line, sizeof line, "%d.%d,%d\r\n", 4 + k / 10, k % 10, classes[size_t(k)]);
    out += line;
  }
  return out;
}

bool WriteWireStatistics(const std::filesystem::path& file, const HeightClasses& classes,
                         std::string* error) {
  return plat::WriteFileAtomic(file, WireStatisticsText(classes), error);
}

}  // namespace editor
