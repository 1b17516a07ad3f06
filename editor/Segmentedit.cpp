#include "editor/Segmentedit.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Joints.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Linktable.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Terrain.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

bool IsTurnout(const VsfRecord* r) { return store::IsTrackSwitch(r); }

double Chord(const StorePoint* p) { return std::hypot(store::Dx(p[3], p[0]), store::Dy(p[3], p[0])); }

bool Near(const StorePoint& a, const StorePoint& b) {
  return store::PointDistanceSq2D(a, b) <= kTouchDistance * kTouchDistance;
}

// A record whose end lies within 1 m of `at`: the end code and the record's ID with it, 0 none.
// `anyLink`: an end whose link already names `self` also qualifies. The slots are read, not handed
// out: under a joint guard only the record found is kept.
uint32_t FindEndNear(VsfRecord* self, const StorePoint& at, bool anyLink) {
  store::BinManager* s = store::CurrentStore;
  if (!s) return 0;
  const uint32_t selfId = store::IdOfRecord(self);
  auto free = [&](uint32_t link) { return link < 128 || (anyLink && (link >> 7) == (selfId >> 7)); };
  const int count = s->SlotCount();
  for (int i = 1; i < count; ++i) {
    const VsfRecord* r = s->ReadSlotAt(i);
    if (!r || r == self || r->count < 1 || r->kind == 0) continue;
    if ((r->kind & 0xFF00) != (self->kind & 0xFF00)) continue;
    const bool near1 = Near(r->points[store::kEnd1], at), near2 = Near(r->points[store::kEnd2], at);
    VsfRecord* branch = r->count >= 2 && IsTurnout(r) ? store::BranchSlot(r) : nullptr;
    uint32_t found = 0;
    if (near1 || near2 || (branch && Near(branch->points[store::kEnd2], at))) {
      const uint32_t id = store::IdOfRecord(r);
      if (near1 && free(r->end1Link))
        found = id;
      else if (near2 && free(r->end2Link))
        found = id | 1;
      else if (branch && Near(branch->points[store::kEnd2], at) && free(branch->end2Link))
        found = id | 3;
    }
    if (r->count >= 2) i += r->count - 1;  // the second slot of a turnout is no record of its own
    if (found) return found;
  }
  return 0;
}

// The closed joint at end 2 of a record about to be split. The split hands it to the second half,
// and a joint guard, seeing the link change hands, no longer takes it for the same joint: it is
// measured again here, from the half.
std::optional<store::Joint> JointAtEnd2(const store::BinManager& s, const VsfRecord* r) {
  const uint32_t link = r->end2Link;
  if (link < uint32_t(store::kSlotBytes)) return std::nullopt;
  const store::Joint j{store::SlotOf(r), 1, int(link / store::kSlotBytes), int(link & 0x7F), 0};
  const std::optional<double> gap = store::JointGap(s, j);
  if (!gap || *gap > store::kTouchUnits) return std::nullopt;
  return store::Joint{j.slotA, j.endA, j.slotB, j.endB, *gap};
}

// The joint above after the split, when it was opened by more than the slack: described.
std::optional<std::string> TornAtEnd2(const store::BinManager& s, const std::optional<store::Joint>& before,
                                      const VsfRecord* second) {
  if (!before || !second) return std::nullopt;
  const store::Joint now{store::SlotOf(second), 1, before->slotB, before->endB, 0};
  const std::optional<double> gap = store::JointGap(s, now);
  if (!gap || *gap <= before->gap + store::kJointSlack) return std::nullopt;
  return store::DescribeJoint(s, now, *gap);
}

}  // namespace

namespace {

GeometryOutcome RepairObjectInPlace(VsfRecord* sel, const SegmentHooks& hooks) {
  GeometryOutcome out;
  if (!sel) return out;
  if (store::IsCrossSection(sel)) {
    store::PlaceCrossSection(sel);
    out.changed = out.repaint = true;
    return out;
  }
  if (store::IsCurveParams(sel)) {
    store::FitCurveParameters(sel);
    out.changed = out.repaint = true;
    return out;
  }
  const int layer = sel->Layer();
  if (layer == 0x70) {
    store::DetachEndsFull(sel, 3);
    store::StoreOffsetAndAngle(sel);
    store::RecomputeSegment(sel);
    out.changed = true;
  } else if (layer == 0x78) {
    store::FitControlPoints(sel);
    out.changed = out.repaint = true;
    return out;
  } else if (store::IsForestWall(sel) && (sel->kind & 0x40)) {
    store::SnapEndsToPoints(sel);
    out.changed = out.repaint = true;
    return out;
  } else if (store::IsLevelLine(sel)) {
    store::RepairLevelLineLink(sel);
    if (store::IsCurveKind(sel)) {
      if (hooks.rebuildArc)
        if (std::optional<std::string> why = hooks.rebuildArc(sel, sel->offset)) {
          out.refusal = std::move(why);
          return out;
        }
    } else if (sel->end1Link >= 128) {
      VsfRecord* x = store::RecordById(sel->end1Link);
      if (store::IsCrossSection(x)) {
        if (sel->word84 < 128 && x->baseLink >= 128) sel->word84 = store::CopiedWord(x, 68);
        VsfRecord* t = sel->word84 >= 128 ? store::RecordById(sel->word84) : nullptr;
        StorePoint c = sel->points[store::kEnd1];
        const bool met =
            t ? store::ArcCentreFromTangents(c, t->points[store::kEnd1], t->points[store::kEnd2],
                                             x->points[store::kEnd2], x->points[store::kEnd1])
              : store::ArcCentreFromTangents(c, sel->points[store::kEnd1], sel->points[store::kEnd2],
                                             x->points[store::kEnd2], x->points[store::kEnd1]);
        if (met) sel->points[store::kEnd1].x = c.x, sel->points[store::kEnd1].y = c.y;
        if (!store::IsLevelLineMarked(sel) && !store::IsPathSegment(store::RecordById(sel->word84)))
          sel->word84 = 0;
      }
    }
    out.changed = true;
  }
  if (store::HasCurveGeometry(sel) || store::IsForestWall(sel)) {
    if (IsTurnout(sel)) {
      if (hooks.switchFix)
        if (std::optional<std::string> why = hooks.switchFix(sel)) {
          out.refusal = std::move(why);
          return out;
        }
    } else if (hooks.verticalArcs && store::DecodeDecadeSize(sel->radiusCode) != 0 &&
               hooks.verticalArcCheck) {
      hooks.verticalArcCheck(sel);
    }
    // Free end 1: the first end of the same layer within 1 m.
    if (sel->end1Link < 128) {
      if (uint32_t link = FindEndNear(sel, sel->points[store::kEnd1], true)) {
        store::ConnectLineEnd(sel, 0, link);
        VsfRecord* other = store::RecordById(link);
        if ((link & 7) == 3 && store::IsStraightSegment(sel) && sel->baseLink < 128 && other &&
            other->baseLink >= 128) {
          sel->baseLink = (link & ~0x7Fu) | 3;
          sel->offset = 0;
        } else if (other && store::IsStraightSegment(sel) && store::IsStraightSegment(other) &&
                   sel->baseLink < 128 && other->baseLink >= 128) {
          // The neighbour's base, unless its link is damaged.
          if (const uint32_t base = store::CopiedWord(other, 68)) sel->baseLink = base, sel->offset = other->offset.Get();
        }
        out.changed = true;
      }
    }
    // Free end 2: only ends whose link is free.
    if (sel->end2Link < 128) {
      if (uint32_t link = FindEndNear(sel, sel->points[store::kEnd2], false)) {
        store::ConnectLineEnd(sel, 1, link);
        out.changed = true;
      }
    }
    if (store::IsCurveKind(sel) && !store::IsStraightOrTurnout(sel) && hooks.rebuildArc)
      if (std::optional<std::string> why = hooks.rebuildArc(sel, sel->offset)) {
        out.refusal = std::move(why);
        return out;
      }
    if (store::IsPathSegment(sel)) {
      if (sel->word96 >= 128) store::ReshapeObject(store::RecordById(sel->word96), 0);
      if (sel->word100 >= 128) store::ReshapeObject(store::RecordById(sel->word100), 0);
    }
  }
  if (store::HasCurveGeometry(sel)) {
    store::ReshapeSegment(sel, 0);
    if (sel->count == 2 && !IsTurnout(sel)) sel->count = 1;
    out.changed = true;
  }
  // Back links of the neighbours (only lines hold end links at +12 and +16).
  if (!store::IsLineKind(sel)) {
    out.repaint = true;
    return out;
  }
  const uint32_t id = store::IdOfRecord(sel);
  VsfRecord* n1 = store::NeighbourAtStart(sel);
  VsfRecord* n2 = store::NeighbourAtEnd(sel);
  if (n1 && n1 != sel && store::LinksMatch(n1, sel)) {
    if (store::LeU32* back = store::BackLinkWord(n1, sel->end1Link & 0x7F)) *back = id;
    if (store::HasCurveGeometry(n1)) store::ReshapeSegment(n1, 0);
  }
  if (n2 && n2 != sel && store::LinksMatch(n2, sel)) {
    if (store::LeU32* back = store::BackLinkWord(n2, sel->end2Link & 0x7F)) *back = id + 1;
    if (store::HasCurveGeometry(n2)) store::ReshapeSegment(n2, 0);
  }
  if (sel->nameLink < 128 && n1 && n2 && n1->nameLink == n2->nameLink) sel->nameLink = store::CopiedWord(n1, 4);
  out.repaint = true;
  return out;
}

}  // namespace

// The repair lays the record and its neighbours anew: a joint it would open is refused.
GeometryOutcome RepairObject(VsfRecord* sel, const SegmentHooks& hooks) {
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, sel);
  GeometryOutcome out = RepairObjectInPlace(sel, hooks);
  // A tool called inside refused (the arc rebuild, the turnout repair): what the repair wrote
  // before it goes back too.
  RefuseInner(joints, out);
  RefuseTornJoint(joints, out);
  return out;
}

GeometryOutcome FreeObject(VsfRecord* sel) {
  GeometryOutcome out;
  if (!sel) return out;
  store::DetachLineEnds(sel);
  out.changed = out.repaint = true;
  return out;
}

VsfRecord* SplitSelected(VsfRecord* sel, GeometryOutcome* out) {
  if (!sel || !(store::IsPathSegment(sel) || store::IsLevelLine(sel) || store::IsForestWall(sel)))
    return nullptr;
  // The halves stay where the record was; a half laid onto a base must still meet its neighbour.
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, sel);
  // A base handed on from a turnout next door.
  VsfRecord* base = nullptr;
  VsfRecord* from = nullptr;
  bool fromEnd2 = false;
  uint32_t linkToFrom = 0;
  if (sel->baseLink < 128) {
    auto look = [&](VsfRecord* nb, uint32_t link, int farCode) -> VsfRecord* {
      if (!nb || nb == sel || nb->baseLink < 128) return nullptr;
      // A damaged base link (to the neighbour itself, to no record) is handed to no half.
      if (!store::LinkCopiable(*store::CurrentStore, store::SlotOf(nb), nb->baseLink, store::LinkRole::Base))
        return nullptr;
      bool ok = IsTurnout(nb);
      if (!ok && (link & 7) == uint32_t(farCode == 0 ? 1 : 0)) {
        const uint32_t further = farCode == 0 ? nb->end1Link.Get() : nb->end2Link.Get();
        VsfRecord* nn = further >= 128 ? store::RecordById(further) : nullptr;
        ok = nn && IsTurnout(nn);
      }
      if (!ok) return nullptr;
      VsfRecord* b = store::BaseRecordOf(nb);
      return b && !store::IsCurveParams(b) ? nb : nullptr;
    };
    from = look(store::NeighbourAtStart(sel), sel->end1Link, 0);
    if (from) {
      linkToFrom = sel->end1Link;
    } else if ((from = look(store::NeighbourAtEnd(sel), sel->end2Link, 1))) {
      linkToFrom = sel->end2Link;
      fromEnd2 = true;
    }
    if (from) base = store::BaseRecordOf(from);
  }
  const std::optional<store::Joint> atEnd2 =
      store::CurrentStore ? JointAtEnd2(*store::CurrentStore, sel) : std::nullopt;
  std::vector<store::LinkLeft> left;
  std::string refused;
  VsfRecord* second = store::SplitSegmentInTwo(sel, &left, &refused);
  if (!second) {
    if (out && !refused.empty()) {
      *out = GeometryOutcome{};
      out->refusal = std::string("Zmiana rozerwałaby złącze: "_cp) + refused + std::string(". Nic nie zapisano."_cp);
      out->repaint = true;
    }
    return nullptr;
  }
  if (base && from) {
    VsfRecord* half = fromEnd2 ? second : sel;
    if ((linkToFrom & 7) == 3) {
      store::StoreOffsetAndAngle(from);
      store::SetParallelToBase(half, from, 0, 3);
    } else {
      // The neighbour's base; a damaged one is not taken, and is named.
      half->baseLink = store::CopiedWord(from, 68, &left);
      half->offset = from->offset.Get();
    }
    store::RecomputeSegment(half);
  }
  std::optional<std::string> torn = RefuseTornJoint(joints);
  if (!torn && joints)
    if (std::optional<std::string> handed = TornAtEnd2(*store::CurrentStore, atEnd2, second)) {
      joints->Restore();
      torn = std::string("Zmiana rozerwałaby złącze: "_cp) + *handed + std::string(". Nic nie zapisano."_cp);
    }
  if (torn) {
    if (out) {
      *out = GeometryOutcome{};
      out->refusal = std::move(torn);
      out->repaint = true;
    }
    return nullptr;
  }
  if (out) {
    out->changed = out->repaint = true;
    out->caption = std::string("Podzielono odcinek nr "_cp) + std::to_string(store::SlotOf(sel)) +
                   " (nowy nr " + std::to_string(store::SlotOf(second)) + ")" + store::LinksLeftText(left);
  }
  return second;
}

GeometryOutcome DivideLongTracks() {
  GeometryOutcome out;
  store::BinManager* s = store::CurrentStore;
  if (!s) return out;
  std::vector<char> stuck;  // slots left as they are (their halves would be no shorter)
  store::SlotLog kept;      // the scratch of the guard of each split
  store::SharedEndLinks endLinks(*s);  // one index of end links for the guard of every split
  int refused = 0;          // splits undone for a joint they would open
  std::string firstTorn;
  int splits = 0;
  std::vector<store::LinkLeft> left;  // damaged links no half took
  auto eligible = [](const VsfRecord* r) {
    if (!r || r->count < 1 || !store::HasCurveGeometry(r)) return false;
    return (r->kind & 0xE01C) == 0x4000 || store::IsForestWall(r);
  };
  for (int pass = 0; pass < 64; ++pass) {
    bool split = false;
    for (int i = 1; i < s->SlotCount(); ++i) {
      VsfRecord* r = s->SlotAt(i);
      if (!eligible(r)) continue;
      if (size_t(i) < stuck.size() && stuck[size_t(i)]) continue;
      for (int guard = 0; guard < 64 && Chord(r->points) > kLongestTrack; ++guard) {
        // The halves a split would give, tried on a copy first.
        StorePoint p[4], q[4];
        for (int k = 0; k < 4; ++k) p[k] = r->points[k];
        store::SplitBezierHalf(p, q);
        const double whole = Chord(r->points);
        if (!(Chord(p) < whole && Chord(q) < whole)) {
          if (stuck.size() <= size_t(i)) stuck.resize(size_t(i) + 1, 0);
          stuck[size_t(i)] = 1;
          ++out.skipped;
          break;
        }
        // A half laid back onto its base must still meet its neighbours: else the split is
        // undone and the record left as it is (counted, the first named).
        store::LocalJointGuard joints(*s, &kept);
        r = s->SlotAt(i);
        const std::optional<store::Joint> atEnd2 = JointAtEnd2(*s, r);
        const size_t leftBefore = left.size();
        std::string refusedHere;
        VsfRecord* second = store::SplitSegmentInTwo(r, &left, &refusedHere);
        if (!second) {
          // A joint the split would open: the record is left as it is (counted, the first named).
          if (!refusedHere.empty()) {
            if (stuck.size() <= size_t(i)) stuck.resize(size_t(i) + 1, 0);
            stuck[size_t(i)] = 1;
            if (refused++ == 0) firstTorn = std::move(refusedHere);
          }
          break;
        }
        std::optional<std::string> torn = joints.RefuseTorn();
        if (!torn)
          if ((torn = TornAtEnd2(*s, atEnd2, second))) joints.Restore();
        if (torn) {
          left.resize(leftBefore);  // put back with the split
          if (stuck.size() <= size_t(i)) stuck.resize(size_t(i) + 1, 0);
          stuck[size_t(i)] = 1;
          if (refused++ == 0) firstTorn = std::move(*torn);
          break;
        }
        split = out.changed = true;
        ++splits;
        // A record that hangs on a base is laid back onto it by the split: when a half did not
        // come out clearly shorter, both halves are left as they are (and counted).
        const double shorter = 0.75 * whole;
        if (!(Chord(r->points) < shorter && Chord(second->points) < shorter)) {
          for (VsfRecord* half : {r, second}) {
            const size_t slot = size_t(store::SlotOf(half));
            if (stuck.size() <= slot) stuck.resize(slot + 1, 0);
            stuck[slot] = 1;
          }
          ++out.skipped;
          break;
        }
      }
    }
    if (!split) break;
  }
  if (refused > 0)
    out.refusal = std::string("Nie podzielono odcinków: "_cp) + std::to_string(refused) +
                  std::string(" (podział rozerwałby złącze: "_cp) + firstTorn + ")";
  if (splits > 0 || !left.empty())
    out.caption =
        std::string("Podzielone odcinki: "_cp) + std::to_string(splits) + store::LinksLeftText(left);
  out.repaint = true;
  return out;
}

GeometryOutcome ReverseSelected(VsfRecord* sel, const GeometryHooks& hooks) {
  GeometryOutcome out;
  if (!sel) return out;
  if (store::HasCurveGeometry(sel)) {
    store::ReverseSegment(sel);
    out.changed = true;
  } else if (store::IsPlacedObject(sel)) {
    if (hooks.turnObject) hooks.turnObject(sel);
    out.changed = true;
  }
  out.repaint = true;
  return out;
}

namespace {

GeometryOutcome EqualiseRunInPlace(VsfRecord* sel) {
  GeometryOutcome out;
  if (!sel || !store::IsPathSegment(sel) || IsTurnout(sel)) return out;
  const int t = sel->kind & 0x1F;
  if (t != 1) return out;
  // The run through the selection, in order from one outer end to the other, with each
  // record's direction of travel (true: end 1 to end 2).
  struct Step {
    VsfRecord* r;
    bool forward;
  };
  std::vector<Step> before, after;
  auto walk = [&](uint8_t flag, std::vector<Step>& into) {
    VsfRecord* cur = sel;
    for (int i = 0; i < store::kMaxChainSteps; ++i) {
      const uint32_t link = flag ? cur->end2Link.Get() : cur->end1Link.Get();
      VsfRecord* next = store::NeighbourByDirection(cur, flag);
      if (!next || next == sel || (next->kind & 0x1F) != t || IsTurnout(next) || (link & 7) > 1) return;
      for (const Step& s : into)
        if (s.r == next) return;  // a ring
      into.push_back({next, flag != 0});
      cur = next;
    }
  };
  walk(0, before);
  walk(1, after);
  const int n1 = int(before.size()), n2 = int(after.size());
  if (n1 + n2 == 0) return out;
  std::vector<Step> run;
  for (int i = n1 - 1; i >= 0; --i) run.push_back({before[size_t(i)].r, !before[size_t(i)].forward});
  run.push_back({sel, true});
  for (const Step& s : after) run.push_back(s);
  auto entry = [](const Step& s) -> StorePoint& {
    return s.r->points[s.forward ? store::kEnd1 : store::kEnd2];
  };
  auto exit = [](const Step& s) -> StorePoint& {
    return s.r->points[s.forward ? store::kEnd2 : store::kEnd1];
  };
  const StorePoint F = entry(run.front()), G = exit(run.back());
  out.dots.push_back({kMarkRed, double(F.x), double(F.y)});
  out.dots.push_back({kMarkBlue, double(G.x), double(G.y)});
  const double D = std::hypot(store::Dx(G, F), store::Dy(G, F));
  const double phi = std::atan2(store::Dy(G, F), store::Dx(G, F));
  const double step = D / double(n1 + n2 + 1);
  for (size_t k = 0; k + 1 < run.size(); ++k) {
    const double x = double(F.x) + std::floor((double(k) + 1) * step * std::cos(phi) + 0.5);
    const double y = double(F.y) + std::floor((double(k) + 1) * step * std::sin(phi) + 0.5);
    StorePoint& a = exit(run[k]);
    StorePoint& b = entry(run[k + 1]);
    a.x = b.x = store::ToInt32(x);
    a.y = b.y = store::ToInt32(y);
    store::ReshapeSegment(run[k].r, 0);
    out.dots.push_back({kMarkYellow, x, y});
  }
  store::ReshapeSegment(run.back().r, 0);
  out.changed = true;
  return out;
}

}  // namespace

// The run's joints move together and its outer ends stay: a joint it would open is refused.
GeometryOutcome EqualiseRun(VsfRecord* sel) {
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, sel);
  GeometryOutcome out = EqualiseRunInPlace(sel);
  RefuseTornJoint(joints, out);
  return out;
}

VsfRecord* DeleteSelected(VsfRecord* sel, bool& deleted) {
  deleted = false;
  if (!sel || !(store::IsSceneryObject(sel) || store::IsTriangle(sel))) return nullptr;
  deleted = true;
  return store::DeleteRecord(sel);
}

}  // namespace editor
