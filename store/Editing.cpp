#include "store/Editing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "store/EditorState.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Gradelines.h"
#include "store/Joints.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace store {

namespace {


void SetMarker(int i, int32_t x, int32_t y) {
  if (!CurrentEditorState) return;
  CurrentEditorState->markerPoints[i].x = x;
  CurrentEditorState->markerPoints[i].y = y;
}


VsfRecord* AllocateOrNone(uint16_t kind, int slots) {
  try {
    return CurrentStore ? CurrentStore->Allocate(kind, slots, false) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool IsPlainStraightKind(const VsfRecord* r) { return (r->kind & 0x1F) == 1; }

// What every point move ends with: a straight is rebuilt, a road or river turnout's branch
// follows its start.
void AfterPointMove(VsfRecord* r) {
  if (IsPlainStraightKind(r))
    RecomputeSegment(r);
  else if ((r->kind & 0x1F) == 0x11 && r->Group() != 4)
    SyncBranchStart(r);
}

// An arc whose end joins a curve keeps its radius and centre: the end slides on the circle.
bool MoveArcEnd(VsfRecord* r, int index, int32_t x, int32_t y) {
  StorePoint c = MakePoint(0, 0, 0);
  ArcCentreOf(r, c);
  const double radius = r->offset;
  const double a = std::atan2(double(y) - double(c.y), double(x) - double(c.x));
  StorePoint& moved = index == 0 ? r->End1() : r->End2();
  StorePoint& other = index == 0 ? r->End2() : r->End1();
  const double b = std::atan2(Dy(other, c), Dx(other, c));
  moved.x = RoundToInt(double(c.x) + radius * std::cos(a));
  moved.y = RoundToInt(double(c.y) + radius * std::sin(a));
  const double k = 4.0 / 3.0 * radius * std::tan((b - a) / 4);
  StorePoint& near = index == 0 ? r->Control1() : r->Control2();
  StorePoint& far = index == 0 ? r->Control2() : r->Control1();
  near.x = RoundToInt(double(c.x) + radius * std::cos(a) - k * std::sin(a));
  near.y = RoundToInt(double(c.y) + radius * std::sin(a) + k * std::cos(a));
  far.x = RoundToInt(double(c.x) + radius * std::cos(b) + k * std::sin(b));
  far.y = RoundToInt(double(c.y) + radius * std::sin(b) - k * std::cos(b));
  SetMarker(0, near.x, near.y);
  SetMarker(1, far.x, far.y);
  return true;
}

bool PointMove(VsfRecord* r, int index, int32_t x, int32_t y, const double* cutAngle) {
  if (!r || index < 0 || index > 3) return false;
  if ((index == 1 || index == 2) && IsPlainStraightKind(r)) return false;
  const int arcBits = r->kind & 0x1E;
  if ((arcBits == 2 || arcBits == 0x12) && (index == 0 || index == 3) &&
      IsCurveKind(index == 0 ? NeighbourAtStart(r) : NeighbourAtEnd(r)))
    return MoveArcEnd(r, index, x, y);
  StorePoint& p = r->points[index];
  StorePoint target = MakePoint(x, y, p.z);
  if (cutAngle && IsPlainStraightKind(r) && (index == 0 || index == 3)) {
    StorePoint crossing = target;
    if (IntersectNormalLines(crossing, r->End1(), target, LineNormalAngle(r, 0), *cutAngle))
      target = crossing;
  }
  p.x = target.x.Get(), p.y = target.y.Get();
  AfterPointMove(r);
  return true;
}

}  // namespace

bool JointIsSound(const VsfRecord* nb, const StorePoint& end, const StorePoint& control,
                  uint32_t neighbourEnd) {
  if (!nb) return true;
  const double tx = Dx(end, control), ty = Dy(end, control);
  const StorePoint* pt;
  double nx, ny;
  switch (neighbourEnd & 0x7F) {
    case 0:
      nx = Dx(nb->points[kControl1], nb->points[kEnd1]), ny = Dy(nb->points[kControl1], nb->points[kEnd1]);
      pt = &nb->points[kEnd1];
      break;
    case 1:
      nx = Dx(nb->points[kEnd2], nb->points[kControl2]), ny = Dy(nb->points[kEnd2], nb->points[kControl2]);
      pt = &nb->points[kEnd2];
      break;
    case 3: {
      const VsfRecord* branch = (nb->kind & 0x1F) == 0x11 ? BranchSlot(nb) : nullptr;
      if (!branch) return false;
      nx = Dx(branch->points[kEnd2], branch->points[kControl2]);
      ny = Dy(branch->points[kEnd2], branch->points[kControl2]);
      pt = &branch->points[kEnd2];
      break;
    }
    default:
      return false;
  }
  // Tangents along an axis give a cross product of exactly 0: parallel, not broken.
  const bool parallel = std::fabs(ty * nx - ny * tx) <= 0.0001 * (std::fabs(ty * nx) + std::fabs(ny * tx));
  return parallel && std::fabs(Dx(*pt, end)) < 5 && std::fabs(Dy(*pt, end)) < 5;
}

int FindBrokenJoint(const VsfRecord* r) {
  if (!r) return 0;
  if (!JointIsSound(NeighbourAtStart(r), r->points[kEnd1], r->points[kControl1], r->end1Link)) return '1';
  if (!JointIsSound(NeighbourAtEnd(r), r->points[kEnd2], r->points[kControl2], r->end2Link)) return '2';
  return 0;
}

void PlaceTemplatePoints(VsfRecord* dst, const VsfRecord* t, int sign, double heightFactor, double s,
                         double c) {
  StorePoint base = dst->End1();
  base.x = ToInt32(double(base.x) - RoundToInt(double(t->points[kEnd1].x) * c));
  base.y = ToInt32(double(base.y) - RoundToInt(double(t->points[kEnd1].x) * s));
  base.z = ToInt32(double(base.z) - RoundToInt(double(t->points[kEnd1].x) * heightFactor));
  for (int i : {kControl1, kControl2, kEnd2}) {
    const StorePoint& p = t->points[i];
    StorePoint& q = dst->points[i];
    q.x = ToInt32(double(base.x) + RoundToInt(double(p.x) * c - sign * double(p.y) * s));
    q.y = ToInt32(double(base.y) + RoundToInt(double(p.x) * s + sign * double(p.y) * c));
    // Template heights scale with the heading's x component, as the points' x and y do.
    q.z = ToInt32(double(base.z) + RoundToInt(double(p.z) * c));
  }
}

void PlaceTurnoutFromTemplate(VsfRecord* r, const VsfRecord* tpl, bool notMirrored, double ux, double uy) {
  if (!r || !tpl || tpl->value <= 0) return;
  VsfRecord* second = BranchSlot(r);
  const VsfRecord* tplSecond = BranchSlot(tpl);
  if (!second || !tplSecond) return;
  const double value = tpl->value;
  const double c = ux / value, s = uy / value;
  const int sign = notMirrored ? 1 : -1;
  PlaceTemplatePoints(r, tpl, sign, 0, s, c);
  r->length = RoundToInt(Dx(tpl->points[kEnd2], tpl->points[kEnd1]) * kUnitsPerMetre / value);
  second->End1() = r->End1();
  PlaceTemplatePoints(second, tplSecond, sign, 0, s, c);
  // The type: the template's built-in code, or the template itself. The rest of the record's own
  // words, as its first slot holds them, through the one check of copied links.
  second->word108 = (tplSecond->word108 >> 24) == 0xFF ? tplSecond->word108.Get() : IdOfRecord(tpl);
  second->nameLink = CopiedWord(r, 4);
  second->end1Link = CopiedWord(r, 12);
  second->offset = tplSecond->offset.Get();
  second->word116 = uint32_t(tpl->offset.Get());
  second->angle = tplSecond->angle * float(sign);
  second->word80 = CopiedWord(r, 80);
  if (second->width1 == 0) second->width1 = r->width1.Get();
  if (second->width2 == 0) second->width2 = r->width2.Get();
}

VsfRecord* ExtendAtEnd(VsfRecord* r, int end, const VsfRecord* tpl, int sideBit, double metres,
                       std::vector<LinkLeft>* left) {
  // Line records only: a record of groups 0 to 3 would be allocated into freed slots, which a
  // damaged source may claim as its own.
  if (!IsLineKind(r) || !CurrentStore || (end != 0 && end != 1 && end != 3)) return nullptr;
  if (tpl && (tpl->value <= 0 || !BranchSlot(tpl))) tpl = nullptr;  // a damaged template counts as none
  VsfRecord* branch = end == 3 ? BranchSlot(r) : nullptr;
  if (end == 3 && !branch) return nullptr;
  double ux, uy;
  if (end == 3) {
    double a = LineNormalAngle(r, 3);
    ux = kUnitsPerMetre * std::sin(a), uy = -kUnitsPerMetre * std::cos(a);
  } else {
    // The chord over its planar length; a record without a chord has no direction to extend in.
    double dx = Dx(r->End2(), r->End1()), dy = Dy(r->End2(), r->End1()), len = std::hypot(dx, dy);
    if (len == 0) return nullptr;
    ux = dx / len * kUnitsPerMetre, uy = dy / len * kUnitsPerMetre;
    if (end == 0) ux = -ux, uy = -uy;
  }
  const uint16_t kind = uint16_t((r->kind & 0xFF00) | 0x81 | (tpl ? 0x10 : 0));
  const uint32_t rId = IdOfRecord(r);
  VsfRecord* n = AllocateOrNone(kind, tpl ? 2 : 1);
  if (!n) return nullptr;
  // The words the new record takes from r go through the one check of copied links: a damaged one
  // stays with r alone and is named.
  const BinManager& store = *CurrentStore;
  n->nameLink = CopiedWord(store, r, 4, left);
  n->baseLink = end == 3 ? 0u : CopiedWord(store, r, 68, left);
  n->offset = end == 3 ? 0 : r->offset.Get();
  for (int at : {80, 84, 88}) n->SetU32At(at, CopiedWord(store, r, at, left));
  n->width1 = r->width1.Get(), n->width2 = r->width2.Get();
  n->limit = r->limit;
  n->length = RoundToInt(std::fabs(metres) * kUnitsPerMetre);
  // The neighbour at that end goes on after the new record only where the joint is known from both
  // records: the end link names a live line that names this end back. Any other word at that end
  // (damage, or a joint known from one side) joins the new record to nothing and is named; the
  // record it names keeps its own links.
  uint32_t m = BackLinkWord(r, uint32_t(end))->Get();
  if (m >= kSlotBytes) {
    VsfRecord* nb = LinkCopiable(store, SlotOf(r), m, LinkRole::End) ? RecordById(m) : nullptr;
    const LeU32* back = nb ? BackLinkWord(nb, m) : nullptr;
    if (!back || back->Get() != rId + uint32_t(end)) {
      if (left) left->push_back({SlotOf(r), end == 3 ? kSlotBytes + 16 : end == 1 ? 16 : 12, m});
      m = 0;
    }
  }
  const StorePoint source = *PointAtEnd(r, uint32_t(end));
  const uint32_t nId = IdOfRecord(n);
  VsfRecord* second = tpl ? n + 1 : nullptr;
  if (second) second->kind = uint16_t((kind & ~0xF) | (sideBit & 1) | 0x0A);
  const double len = std::fabs(metres);
  if (metres >= 0) {
    n->end1Link = rId + uint32_t(end);
    n->End1() = source;
    n->End2().z = source.z.Get();
    if (tpl) {
      PlaceTurnoutFromTemplate(n, tpl, (sideBit & 1) == 0, ux, uy);
      second->word84 = CopiedWord(store, r, 84, nullptr), second->word88 = CopiedWord(store, r, 88, nullptr);
      second->end1Link = rId + uint32_t(end);
    } else {
      n->End2().x = ToInt32(double(source.x) + len * ux), n->End2().y = ToInt32(double(source.y) + len * uy);
      RecomputeSegment(n);
    }
    n->end2Link = m;
  } else {
    n->end2Link = rId + uint32_t(end);
    n->End2() = source;
    n->End1().z = source.z.Get();
    n->End1().x = ToInt32(double(source.x) + len * ux), n->End1().y = ToInt32(double(source.y) + len * uy);
    if (tpl) {
      PlaceTurnoutFromTemplate(n, tpl, (sideBit & 1) == 0, -ux, -uy);
      second->word84 = CopiedWord(store, r, 84, nullptr), second->word88 = CopiedWord(store, r, 88, nullptr);
      second->end1Link = m;
    } else {
      RecomputeSegment(n);
    }
    n->end1Link = m;
  }
  const uint32_t toNew = nId + (metres >= 0 ? 0 : 1);
  *BackLinkWord(r, uint32_t(end)) = toNew;
  if (end == 0 && (r->kind & 0xE01F) == 0x4011) {
    if (VsfRecord* rs = BranchSlot(r)) rs->end1Link = toNew;
  }
  if (VsfRecord* nb = m >= 128 ? RecordById(m) : nullptr) {
    LeU32* back = BackLinkWord(nb, m);
    StorePoint* joined = PointAtEnd(nb, m);
    if (back && joined) {
      *back = nId + (metres >= 0 ? 1 : 0);
      *joined = metres >= 0 ? n->End2() : n->End1();
      ReshapeSegment(nb, 0);
    }
  }
  return n;
}

VsfRecord* SplitSegmentInTwo(VsfRecord* r, std::vector<LinkLeft>* left, std::string* refusal) {
  if (!IsLineKind(r) || (r->kind & 0x10)) return nullptr;
  // The neighbour at end 2 that names this end back is joined to the new half; one whose kind the
  // half may not keep as a neighbour would go on naming this record's end 2, the split point now:
  // the joint would open, so nothing is split.
  if (CurrentStore && r->end2Link >= kSlotBytes &&
      LinkCopiable(*CurrentStore, SlotOf(r), r->end2Link, LinkRole::End)) {
    const uint32_t link = r->end2Link;
    VsfRecord* nb = RecordById(link);
    const LeU32* back = nb ? BackLinkWord(nb, link) : nullptr;
    if (back && back->Get() == (IdOfRecord(r) | 1) && !KindsMatch(nb, r->kind)) {
      if (refusal) {
        StorePoint p[4], q[4];
        for (int k = 0; k < 4; ++k) p[k] = r->points[k];
        SplitBezierHalf(p, q);
        const StorePoint* at = PointAtEnd(nb, link);
        const double gap = at ? std::hypot(double(at->x) - double(p[3].x), double(at->y) - double(p[3].y)) : 0.0;
        const int code = int(link & 0x7F);
        const Joint j{int(SlotOf(nb)), code == 3 ? 3 : code, int(SlotOf(r)), 1, gap};
        *refusal = DescribeJoint(*CurrentStore, j, gap);
      }
      return nullptr;
    }
  }
  VsfRecord* n = AllocateOrNone(r->kind, 1);
  if (!n) return nullptr;
  std::memcpy(static_cast<void*>(n), r, kSlotBytes);
  n->flags &= uint8_t(~0x40);
  n->word96 = 0, n->word100 = 0, n->word108 = 0;
  // The half copies no damaged link (its name, base, profile...): the record keeps it.
  if (CurrentStore) DropDamagedLinksOfCopy(*CurrentStore, r, n, left);
  const StorePoint c1 = r->Control1(), c2 = r->Control2(), e2 = r->End2();
  StorePoint mid = c1;
  PointMidpoint(mid, c1, c2);
  PointMidpoint(r->Control1(), r->End1(), c1);
  PointMidpoint(n->Control2(), c2, e2);
  PointMidpoint(r->Control2(), r->Control1(), mid);
  PointMidpoint(n->Control1(), mid, n->Control2());
  StorePoint split = mid;
  PointMidpoint(split, r->Control2(), n->Control1());
  r->End2() = split;
  n->End1() = split;
  const uint16_t v = uint16_t(RoundToInt((double(r->width1) + double(r->width2)) * 0.5));
  r->width2 = v, n->width1 = v;
  const uint32_t rId = IdOfRecord(r), nId = IdOfRecord(n);
  const uint32_t oldEnd2 = r->end2Link;
  r->end2Link = nId;
  n->end1Link = rId | 1;
  // The far neighbour, when the link names a live record other than this one. A damaged link
  // is passed to neither half (the record's end 2 is the split now) and is named.
  // A neighbour whose end does not name this record's end 2 back (a joint known from one side) is
  // no neighbour to re-point: its own end link stays as it is, and the word is named.
  bool sound = !CurrentStore || LinkCopiable(*CurrentStore, SlotOf(r), oldEnd2, LinkRole::End);
  VsfRecord* after = sound ? RecordById(oldEnd2) : nullptr;
  if (after && oldEnd2 >= kSlotBytes) {
    const LeU32* back = BackLinkWord(after, oldEnd2);
    if (!back || back->Get() != (rId | 1)) sound = false, after = nullptr;
  }
  if (!sound && left) left->push_back({SlotOf(r), 16, oldEnd2});
  auto half = [](int64_t a, int64_t b) {
    return int32_t(std::clamp<int64_t>((a + b) / 2, INT32_MIN, INT32_MAX));
  };
  if (after && KindsMatch(after, n->kind)) {
    n->end2Link = oldEnd2;
    if (LeU32* back = BackLinkWord(after, oldEnd2)) *back = nId + 1;
    if (r->value >= 0) n->value = half(std::llabs(int64_t(after->value)), r->value);
    if (IsTrackSwitch(after) && after->word80 >= 128 &&
        LinkCopiable(*CurrentStore, SlotOf(after), after->word80, LinkRole::Attached))
      n->word80 = after->word80.Get();
  } else {
    n->end2Link = 0;
  }
  if (VsfRecord* before = NeighbourAtStart(r)) {
    if (r->value < 0) r->value = half(r->value, -std::llabs(int64_t(before->value)));
    // The turnout's isolated section, when its link is sound and names another record than this.
    if (IsTrackSwitch(before) && before->word80 >= 128 && CurrentStore &&
        LinkCopiable(*CurrentStore, SlotOf(before), before->word80, LinkRole::Attached) &&
        int64_t(before->word80 / kSlotBytes) != SlotOf(r))
      r->word80 = before->word80.Get();
  }
  if (GetCurveText(r).find('*') != std::string::npos) SetCurveText(n, "none");
  ReshapeSegment(r, 0);
  ReshapeSegment(n, 0);
  if (IsPathSegment(r)) {
    for (int off : {96, 100}) {
      // A damaged link (to no record, to the track itself) stays with the first half.
      if (!CurrentStore || !LinkCopiable(*CurrentStore, SlotOf(r), r->U32At(off), LinkRole::Attached))
        continue;
      VsfRecord* att = RecordById(r->U32At(off));
      if (!att) continue;
      const StorePoint& p = att->Control1();
      double toNew = PointDistanceSq3D(p, n->End1()) + PointDistanceSq3D(p, n->End2());
      double toOld = PointDistanceSq3D(p, r->End1()) + PointDistanceSq3D(p, r->End2());
      if (toNew < toOld) {
        att->nameLink = nId;
        n->SetU32At(off, CopiedWord(*CurrentStore, r, off, left));
        r->SetU32At(off, 0);
      }
    }
  } else if (IsLevelLine(n)) {
    n->kind &= uint16_t(~0x80);
  }
  return n;
}

bool RecordTouchesRectangle(const VsfRecord* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!r) return false;
  if (r->Group() == 7) {
    const StorePoint &a = r->points[kEnd1], &b = r->points[kEnd2];
    return !((a.x < x0 && b.x < x0) || (a.x > x1 && b.x > x1) || (a.y > y1 && b.y > y1) ||
             (a.y < y0 && b.y < y0));
  }
  const StorePoint& c = r->points[kControl1];
  return x0 < c.x && c.x < x1 && y0 < c.y && c.y < y1;
}

bool SetParallelToBase(VsfRecord* line, VsfRecord* base, int32_t offset, uint32_t end) {
  if (!line) return false;
  if (base == line) return false;
  line->kind &= uint16_t(~0x40);
  if (!base) {
    line->baseLink = 0;
    line->offset = offset;
    return true;
  }
  const double a = LineNormalAngle(base, end);
  const double d = double(LineNormalDistance(base, end)) + offset;
  line->baseLink = end > 127 ? end : IdOfRecord(base) | (end & 0x7F);
  line->offset = offset;
  for (StorePoint* p : {&line->End1(), &line->End2()}) {
    double t = -double(p->x) * std::sin(a) + double(p->y) * std::cos(a);
    p->x = RoundToInt(d * std::cos(a) - t * std::sin(a));
    p->y = RoundToInt(t * std::cos(a) + d * std::sin(a));
  }
  if (!IsTrackSwitch(line)) RecomputeSegment(line);
  return true;
}

int SetLineParallelToBase(VsfRecord* line, VsfRecord* base, int32_t offset, uint32_t end) {
  if (!line) return 0;
  const int g = line->Group(), l = line->Layer();
  if ((g >= 4 && g <= 6) || (g == 7 && (!base || l == 0x71 || l == 0x79)))
    return SetParallelToBase(line, base, offset, end) ? 1 : 0;
  return 0;
}

bool MoveSegmentPoint(VsfRecord* r, int index, int32_t x, int32_t y) {
  return PointMove(r, index, x, y, nullptr);
}

bool MoveSegmentPointAlong(VsfRecord* r, int index, int32_t x, double cutAngle, int32_t y) {
  return PointMove(r, index, x, y, &cutAngle);
}

bool DragSegmentPoint(VsfRecord* r, int index, int32_t x, int32_t y) {
  if (!r || index < 0 || index > 3) return false;
  if ((index == 1 || index == 2) && IsPlainStraightKind(r)) return false;
  StorePoint& p = r->points[index];
  const StorePoint o = r->points[3 - index];
  const double len = std::hypot(Dx(r->End2(), r->End1()), Dy(r->End2(), r->End1()));
  if (len == 0) return false;  // a record without a chord gives no scale to drag by
  double fx = (double(x) - double(p.x)) / len, fy = (double(y) - double(p.y)) / len;
  if (fx == 0 && fy == 0) return false;
  if (r->Layer() != 0x70) {
    p.x = x, p.y = y;
    AfterPointMove(r);
    return true;
  }
  const double a = std::atan2(double(y) - double(o.y), double(x) - double(o.x));
  fx = (double(o.x) + len * std::cos(a) - double(p.x)) / len;
  fy = (double(o.y) + len * std::sin(a) - double(p.y)) / len;
  p.x = x, p.y = y;
  RecomputeSegment(r);
  BinManager* s = CurrentStore;
  if (!s) return true;
  auto each = [s](auto&& f) {
    for (int n = 1; n < s->SlotCount(); ++n) {
      VsfRecord* q = s->SlotAt(n);
      if (!q) break;
      if (q->count >= 1) f(q);
    }
  };
  each([](VsfRecord* q) {
    if (q->Group() >= 4 && q->Group() <= 7) SetRecordMark(q, 0);
  });
  // Records whose chain of bases reaches the direction line; the chain is followed at most as
  // deep as any base chain, so a ring of bases that misses its start cannot hold the walk.
  each([r](VsfRecord* q) {
    if (!HasCurveGeometry(q)) return;
    VsfRecord* b = q;
    for (int depth = 0; depth < kMaxBaseDepth; ++depth) {
      VsfRecord* next = RecordById(b->baseLink);
      if (next == r) {
        SetRecordMark(q, 2);
        return;
      }
      if (!next || next == q || next == b || !HasCurveGeometry(next)) return;
      b = next;
    }
  });
  auto marked = [](const VsfRecord* q) { return q && (RecordMark(q) & 3) != 0; };
  for (bool added = true; added;) {
    added = false;
    each([&](VsfRecord* q) {
      if (IsCurveKind(q) && RecordMark(q) == 0 &&
          (marked(NeighbourAtStart(q)) || marked(NeighbourAtEnd(q)))) {
        SetRecordMark(q, 1);
        added = true;
      }
    });
  }
  each([&](VsfRecord* q) {
    if (!HasCurveGeometry(q) || q == r || RecordMark(q) == 0) return;
    auto one = [](const VsfRecord* nb) { return nb && RecordMark(nb) == 1; };
    if (RecordMark(q) != 2 && one(NeighbourAtStart(q)) && one(NeighbourAtEnd(q))) return;
    auto move = [&](StorePoint& pt) {
      double d = std::hypot(Dx(pt, o), Dy(pt, o));
      pt.x = ToInt32(double(pt.x) + RoundToInt(fx * d));
      pt.y = ToInt32(double(pt.y) + RoundToInt(fy * d));
    };
    for (StorePoint& pt : q->points) move(pt);
    if (IsTrackSwitch(q))
      if (VsfRecord* second = BranchSlot(q))
        for (StorePoint& pt : second->points) move(pt);
  });
  StoreOffsetAndAngle(r);
  r->kind |= 0x80;
  for (bool changed = true; changed;) {
    changed = false;
    each([&](VsfRecord* q) {
      if (!IsTrackSwitch(q) || RecordMark(q) == 0) return;
      VsfRecord* b = RecordById(q->baseLink);
      if (!b || RecordMark(b) != 0) return;
      StoreOffsetAndAngle(q);
      SetRecordMark(q, 0);
      changed = true;
    });
  }
  return true;
}

double ChordAngleBetween(const VsfRecord* a, const VsfRecord* b) {
  if (!a || !b) return 0;
  double ax = Dx(a->points[kEnd2], a->points[kEnd1]), ay = Dy(a->points[kEnd2], a->points[kEnd1]);
  double bx = Dx(b->points[kEnd2], b->points[kEnd1]), by = Dy(b->points[kEnd2], b->points[kEnd1]);
  if ((ax == 0 && ay == 0) || (bx == 0 && by == 0)) return 0;
  return std::asin(std::clamp((ax * by - bx * ay) / (std::hypot(ax, ay) * std::hypot(bx, by)), -1.0, 1.0));
}

double SideOfChord(const VsfRecord* r, const StorePoint& p) {
  return r ? CrossProduct2D(r->points[kEnd1], r->points[kEnd2], r->points[kEnd1], p) : 0;
}

void FitControlPoints(VsfRecord* r) {
  if (!r) return;
  StorePoint &e1 = r->End1(), &e2 = r->End2();
  if (e1.x == e2.x && e1.y == e2.y) e2.x = ToInt32(double(e2.x) + 819200);
  const double len = std::hypot(Dx(e2, e1), Dy(e2, e1)), h = std::atan2(Dy(e2, e1), Dx(e2, e1));
  const int type = r->kind & 6;
  const bool side = r->kind & 1;
  auto clampRadius = [&] {
    if (r->offset < 0 || 2.0 * r->offset < len) r->offset = ToInt32(len / 2);
    return double(r->offset);
  };
  // After the radius is cut to half the chord the ratio reaches 1 or a hair beyond.
  auto ratio = [](double v) { return std::clamp(v, -1.0, 1.0); };
  if (type == 0) {
    if (side) {
      auto third = [](const LeI32& a, const LeI32& b) { return RoundToInt((2.0 * a + double(b)) / 3); };
      r->Control1() = MakePoint(third(e1.x, e2.x), third(e1.y, e2.y), third(e1.z, e2.z));
      r->Control2() = MakePoint(third(e2.x, e1.x), third(e2.y, e1.y), third(e2.z, e1.z));
    }
  } else if (type == 2) {
    const double radius = clampRadius();
    if (radius == 0) return;
    double g = std::asin(ratio(len / 2 / radius));
    if (side) g = -g;
    const double k = 4.0 / 3.0 * radius * std::tan(g / 2);
    r->Control1().x = RoundToInt(double(e1.x) + k * std::cos(h - g));
    r->Control1().y = RoundToInt(double(e1.y) + k * std::sin(h - g));
    r->Control2().x = RoundToInt(double(e2.x) - k * std::cos(h + g));
    r->Control2().y = RoundToInt(double(e2.y) - k * std::sin(h + g));
  } else if (type == 6) {
    const double radius = clampRadius();
    if (radius == 0) return;
    const double t = len / 2 / radius;
    const double m = len / (std::cos(t) + 2);
    const double o = std::trunc(std::fabs(std::sin(t) * m));
    const double heading = h + (side ? 1 : -1) * std::atan2(o, len);
    r->Control1().x = ToInt32(double(e1.x) + RoundToInt(m * std::cos(heading)));
    r->Control1().y = ToInt32(double(e1.y) + RoundToInt(m * std::sin(heading)));
    r->Control2().x = ToInt32(double(e1.x) + RoundToInt(2 * m * std::cos(heading)));
    r->Control2().y = ToInt32(double(e1.y) + RoundToInt(2 * m * std::sin(heading)));
    SetMarker(0, r->Control1().x, r->Control1().y);
  }
}

bool SnapEndsToPoints(VsfRecord* r) {
  if (!r || !CurrentStore) return true;
  for (StorePoint* end : {&r->End1(), &r->End2()}) {
    int32_t best = 163840;
    const VsfRecord* found = nullptr;
    for (int n = 1; n < CurrentStore->SlotCount(); ++n) {
      const VsfRecord* q = CurrentStore->SlotAt(n);
      if (!q) break;
      if (q->count < 1 || (q->Layer() & 0xF8) != 0x10) continue;
      int32_t d = PointDistance2D(q->points[kControl1], *end);
      if (d < best) best = d, found = q;
    }
    if (found && best < 40960) *end = found->points[kControl1];
  }
  return true;
}

bool AttachToBaseLine(VsfRecord* r, const VsfRecord* line) {
  // The line's kind decides: a line of groups 4-7 below the grade lines can carry the record.
  if (!r || !line || (line->kind & 0xC000) != 0x4000 || line->kind >= 0x7100) return true;
  r->kind = uint16_t((r->kind & 0xFF00) | 0x40);
  r->baseLink = IdOfRecord(line);
  r->Control2().x = line->points[kEnd1].x.Get();
  r->Control2().y = line->points[kEnd1].y.Get();
  return true;
}

bool FitCurveParameters(VsfRecord* params) {
  if (!params || !CurrentStore) return false;
  VsfRecord* curve = RecordById(params->nameLink);
  if (!curve) return false;
  const uint32_t pid = IdOfRecord(params);
  const int limit = CurrentStore->SlotCount();
  auto claim = [pid](VsfRecord* r) {
    if (r->baseLink == 0) r->baseLink = pid;
  };
  claim(curve);
  // Walks over the curves to the record beyond them; the end of that record joined to the run.
  auto walk = [&](uint8_t flag, VsfRecord*& beyond, int& joinedEnd) {
    VsfRecord* cur = curve;
    for (int steps = 0; steps < limit; ++steps) {
      const uint32_t link = flag ? cur->end2Link : cur->end1Link;
      VsfRecord* next = NeighbourByDirection(cur, flag);
      if (!next) return false;
      if (!IsCurveKind(next)) {
        beyond = next, joinedEnd = int(link & 1);
        return true;
      }
      claim(next);
      cur = next;
    }
    return false;
  };
  VsfRecord *r = nullptr, *s = nullptr;
  int er = 0, es = 0;
  const uint8_t first = ArcOfSegment(curve) < 0 ? 1 : 0;
  if (!walk(first, r, er) || !walk(uint8_t(!first), s, es)) return false;
  if (IsStraightSegment(r) && IsStraightSegment(s)) {
    double ar = LineNormalAngle(r, 0), as = LineNormalAngle(s, 0);
    double orr = LineNormalDistance(r, 0), os = LineNormalDistance(s, 0);
    if (std::cos(ar) * std::sin(as) - std::sin(ar) * std::cos(as) == 0) return false;
    StorePoint vertex = params->Control1();
    if (!IntersectNormalFormLines(vertex, ar, orr, as, os)) return false;
    params->Control1() = vertex;
    const StorePoint& endR = er ? r->End2() : r->End1();
    const StorePoint& endS = es ? s->End2() : s->End1();
    // Each tangent's normal turned to face the vertex.
    auto orient = [&vertex](double& a, double& o, const StorePoint& e) {
      if (std::sin(a) * Dx(vertex, e) - std::cos(a) * Dy(vertex, e) < 0) a += std::numbers::pi, o = -o;
    };
    orient(ar, orr, endR);
    orient(as, os, endS);
    const double f = std::cos(ar) * double(endS.x) + std::sin(ar) * double(endS.y) > orr ? 1 : -1;
    const double g = std::cos(as) * double(endR.x) + std::sin(as) * double(endR.y) > os ? 1 : -1;
    double radius = curve->offset;
    if (radius <= 0) radius = 1556480;  // 190 m
    const bool t1 = params->kind & 1, t2 = params->kind & 2;
    const double l1 = params->I32At(88), l2 = params->I32At(100);
    const double y1 = t1 ? l1 * l1 / (6 * radius) : 0, y2 = t2 ? l2 * l2 / (6 * radius) : 0;
    // A transition moves the arc off its tangent by its shift: its end's offset less the arc's
    // own rise over half the transition. An end without one keeps its cant ramp on the straight
    // and the arc on its tangent, whatever the ramp's length.
    const double shift1 = t1 ? y1 - radius * (1 - std::cos(l1 / (2 * radius))) : 0;
    const double shift2 = t2 ? y2 - radius * (1 - std::cos(l2 / (2 * radius))) : 0;
    StorePoint centre = params->Control2();
    IntersectNormalFormLines(centre, ar, orr + (radius + shift1) * f, as, os + (radius + shift2) * g);
    params->Control2() = centre;
    SetAlongCoordinate(params->End1(), &centre, ar, orr);
    SetAlongCoordinate(params->End2(), &centre, as, os);
    // The inner ends: the arc's points seen from the centre towards each transition's middle.
    auto inner = [&](const StorePoint& e, double h, double len, double y, double a, double side, int offset) {
      const double qx = double(e.x) + std::floor(h * len * std::sin(a) + y * side * std::cos(a) + 0.5);
      const double qy = double(e.y) - std::floor(h * len * std::cos(a) - y * side * std::sin(a) + 0.5);
      const double b = std::atan2(qy - double(centre.y), qx - double(centre.x));
      params->SetU32At(offset, uint32_t(ToInt32(std::floor(radius * std::cos(b) + 0.5) + double(centre.x))));
      params->SetU32At(offset + 4,
                       uint32_t(ToInt32(std::floor(radius * std::sin(b) + 0.5) + double(centre.y))));
    };
    inner(params->End1(), t1 ? 0.5 : 0, l1, y1, ar, f, 80);
    inner(params->End2(), t2 ? 0.5 : 0, l2, y2, as, g, 92);
    auto moveOut = [](StorePoint& e, double by, double a) {
      e.x = ToInt32(double(e.x) - RoundToInt(by * std::sin(a)));
      e.y = ToInt32(double(e.y) + RoundToInt(by * std::cos(a)));
    };
    moveOut(params->End1(), l1 * (t1 ? 0.5 : 1), ar);
    moveOut(params->End2(), l2 * (t2 ? 0.5 : 1), as);
    params->nameLink = (params->nameLink & ~0x7Fu) | (f > 0 ? 1u : 0u) | (g > 0 ? 2u : 0u);
  }
  VsfRecord* nearest = NearestOnSegment(curve, params->Control1(), nullptr, false);
  if (nearest && (nearest->baseLink & ~0x7Fu) == pid)
    params->nameLink = IdOfRecord(nearest) | (params->nameLink & 0x7Fu);
  return true;
}

int FindBrokenJointOfLine(const VsfRecord* r) { return IsLineKind(r) ? FindBrokenJoint(r) : 0; }

int MoveObjectPoint(VsfRecord* r, int index, int32_t x, int32_t y) {
  if (!r) return 0;
  const int l = r->Layer();
  if (IsPathSegment(r) || l == 0x70 || l == 0x71 || l == 0x73 || l == 0x78 || l == 0x79)
    return MoveSegmentPoint(r, index, x, y) ? 1 : 0;
  if (l == 0x72) return MoveCrossSectionPoint(r, index, x, y) ? 1 : 0;
  return 0;
}

bool IsInRectangle(const VsfRecord* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!r) return false;
  const int g = r->Group();
  if (g == 0 || g == 2 || g >= 12) return false;
  return RecordTouchesRectangle(r, x0, y0, x1, y1);
}

}  // namespace store
