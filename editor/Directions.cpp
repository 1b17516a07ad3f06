/*
 * Keeps a direction line chosen by the user and measures or moves a run of marked tracks against
 * it. The choice fills the line and its end code in the DirectionState; measuring needs these and
 * records where the run starts and which way to walk it; moving relies on that start, so the order
 * is choose, measure, move. Neighbouring records are followed by a walking flag that is updated at
 * each step. Steps that could pull joined tracks apart take a joint guard before the first change.
 * Auxiliary bindings are separate and live in the low bits of a record's base link.
 */
#include "editor/Directions.h"

#include <cmath>
#include <vector>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Texts.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr int kDirectionLayer = 0x70;
constexpr int kAuxiliaryLayer = 0x78;
constexpr int kRunMark = 2;

bool IsTurnout(const VsfRecord* r) { return store::IsTrackSwitch(r); }

// A record of the marked run: straight or a turnout, with mark 2.
bool InRun(const VsfRecord* r) {
  return r && (store::IsStraightSegment(r) || IsTurnout(r)) && store::RecordMark(r) == kRunMark;
}

// This is wider than InRun: a measurement may start from any curve that passes here, but only
// marked straights and turnouts extend the run.
bool Measurable(const VsfRecord* r) {
  return r && r->count >= 1 && store::HasCurveGeometry(r) && (r->kind & 0x08) == 0;
}

// The run from its first record in its walking direction, bounded and without repeats.
std::vector<VsfRecord*> RunFrom(VsfRecord* first, uint8_t flag) {
  // The first record is taken without testing its mark, so a run can still be found from its start
  // after the marks are cleared.
  std::vector<VsfRecord*> run;
  VsfRecord* cur = first;
  for (int i = 0; cur && i < store::kMaxChainSteps; ++i) {
    for (VsfRecord* seen : run)
      if (seen == cur) return run;
    run.push_back(cur);
    VsfRecord* next = store::NeighbourByDirection(cur, flag);
    if (!InRun(next)) break;
    cur = next;
  }
  return run;
}

std::string Measure(DirectionState& d, const std::function<void(const std::string&)>& caption) {
  store::BinManager* s = store::CurrentStore;
  if (!s || !d.line) return {};
  const double a = store::LineNormalAngle(d.line, d.end & 0x7F);
  const double sn = std::sin(a), cs = std::cos(a);
  const double o = store::LineNormalDistance(d.line, d.end & 0x7F);
  // Signed distance in store units: the point projected on the line's normal, less the line's own
  // distance. With angle 0, a line at 8192 and a point at x = 24576 it gives 16384, or 2 m.
  auto dist = [&](const StorePoint& p) { return double(p.y) * sn + double(p.x) * cs - o; };
  VsfRecord* first = nullptr;
  for (int i = 1; i < s->SlotCount() && !first; ++i) {
    VsfRecord* r = s->SlotAt(i);
    if (Measurable(r) && store::RecordMark(r) == kRunMark) first = r;
  }
  // Set even when nothing was found: a null pathRecord tells MeasureDistance that no marked run
  // exists.
  d.pathRecord = first;
  d.pathFlag = 1;
  if (!first) return {};
  // Back to the start of the run; the flag then leads from it into the run.
  uint8_t back = 0;
  VsfRecord* cur = first;
  for (int i = 0; i < store::kMaxChainSteps; ++i) {
    // The step works on a copy of the flag, so a step that leaves the run does not disturb the
    // direction reached so far.
    uint8_t f = back;
    VsfRecord* prev = store::NeighbourByDirection(cur, f);
    // Coming back to the first record means a closed ring, where any record may serve as the
    // start.
    if (!InRun(prev) || prev == first) break;
    cur = prev, back = f;
    d.pathRecord = cur;
    // The walk so far went outward; the inverted flag leads from this record back through the run.
    d.pathFlag = uint8_t(!back);
  }
  double sum = 0, total = 0;
  for (VsfRecord* r : RunFrom(d.pathRecord, d.pathFlag)) {
    const double w = store::PointDistance2D(r->points[store::kEnd1], r->points[store::kEnd2]);
    // The mean of the two end distances is weighted by the straight length between the ends. 100 m
    // lying at 4 m and 300 m at 5 m give 4.75 m.
    sum += (dist(r->points[store::kEnd1]) + dist(r->points[store::kEnd2])) * w / 2;
    total += w;
    if (caption) caption(store::GetCurveText(r));
  }
  // Written as a negation so that a total that is not a number is turned away together with zero.
  if (!(total > 0)) return {};
  const double metres = sum / total / 8192;
  return std::isfinite(metres) ? plat::FormatFloat("0.####", metres) : std::string();
}

}  // namespace

// Handles three sorts of selection: a line on the direction layer, a curve with geometry and a
// turnout. Anything else returns with done false and the state untouched.
DirectionChoice ChooseDirectionLine(DirectionState& d, VsfRecord* sel, int32_t orthoCode,
                                    const std::function<SelfDirectionAnswer()>& ask) {
  DirectionChoice c;
  if (!sel) return c;
  const uint32_t id = store::IdOfRecord(sel);
  if (sel->Layer() == kDirectionLayer) {
    if (sel->nameLink == 0)
      sel->nameLink = uint32_t(orthoCode);
    else if (int32_t(sel->nameLink.Get()) != orthoCode)
      c.mapSource = int32_t(sel->nameLink.Get());  // drawn against another tile set
    d.line = sel, d.end = id;
    c.clearSelection = true;
    store::StoreOffsetAndAngle(sel);
    sel->kind |= 0x80;
    c.done = true;
    return c;
  }
  if (store::HasCurveGeometry(sel) && !IsTurnout(sel)) {
    // A link below 128 has only code bits and no record ID, so the curve has no base yet.
    if (sel->baseLink < 128) {
      if (!store::IsStraightSegment(sel)) return c;
      SelfDirectionAnswer answer = SelfDirectionAnswer::No;
      if (store::IsTrack(sel) && ask) answer = ask();
      // Cancel leaves before anything is written, to the state or the record.
      if (answer == SelfDirectionAnswer::Cancel) return c;
      if (answer == SelfDirectionAnswer::Yes) {
        c.addLine = true;
        c.done = true;
        return c;
      }
      d.line = sel, d.end = id;
      sel->kind |= 0x40;
      store::StoreOffsetAndAngle(sel);
      // The line becomes its own base, with end code 0.
      sel->baseLink = id;
      c.select = sel;
      c.done = true;
      return c;
    }
    VsfRecord* base = store::BaseRecordOf(sel);
    if (!base || base == sel) return c;
    d.line = base, d.end = sel->baseLink;
    c.done = true;
    return c;
  }
  if (IsTurnout(sel)) {
    // The straight after the turnout is laid parallel to it: it must still meet what it met, or
    // the choice is undone and refused, naming the joint.
    const DirectionState was = d;
    // The guard must be taken before the turnout or its neighbour changes, as it is what the later
    // joint check compares against.
    std::optional<store::LocalJointGuard> joints;
    GuardJoints(joints, sel);
    const bool straight = (sel->kind & 7) == 1;
    if (sel->baseLink < 128 && !straight) {
      d.end = id | 3, d.line = sel;
      store::StoreOffsetAndAngle(sel);
      c.done = true;
      return c;
    }
    if (sel->baseLink >= 128) {
      // Choosing the same turnout again switches between its two directions: 4 - 1 = 3 and 4 - 3 =
      // 1. A straight turnout stays at 3.
      if (d.line == sel && !straight)
        d.end = (d.end & ~0x7Fu) | (4 - (d.end & 3));
      else
        d.line = sel, d.end = id | (straight ? 3 : 1);
      c.clearSelection = true;
      store::StoreOffsetAndAngle(sel);
      VsfRecord* next = nullptr;
      // Code 1 follows the turnout's end; otherwise the next record is the one its branch leads
      // to.
      if ((d.end & 3) == 1) {
        next = store::NeighbourAtEnd(sel);
      } else if (VsfRecord* branch = store::BranchSlot(sel); branch && branch->end2Link >= 128) {
        next = store::RecordById(branch->end2Link);
      }
      if (next && next != sel) {
        c.select = next;
        if (store::IsStraightSegment(next)) store::SetParallelToBase(next, d.line, 0, d.end);
      }
      if (std::optional<std::string> torn = RefuseTornJoint(joints)) {
        d = was;
        DirectionChoice refused;
        refused.refusal = std::move(torn);
        return refused;
      }
      c.done = true;
    }
  }
  return c;
}

// A marked run takes precedence over the selection. Without one, the selected record is marked
// just for the measurement and unmarked again, while pathRecord keeps pointing at the run for
// SetRunDistance.
std::string MeasureDistance(DirectionState& d, VsfRecord* sel,
                            const std::function<void(const std::string&)>& caption) {
  std::string text = Measure(d, caption);
  if (d.pathRecord) return text;
  d.pathRecord = nullptr;
  if (Measurable(sel)) {
    store::SetRecordMark(sel, kRunMark);
    text = Measure(d, caption);
    store::SetRecordMark(sel, 0);
  }
  return text;
}

namespace {

void MoveRun(DirectionState& d, double metres, const std::function<void(VsfRecord*)>& switchFix) {
  const int32_t D = store::RoundToInt(metres * 8192);
  // The whole run is gathered before the first move, because marks are cleared along the way and
  // the walk depends on them.
  std::vector<VsfRecord*> run = RunFrom(d.pathRecord, d.pathFlag);
  for (VsfRecord* r : run) {
    if (r == d.line) continue;  // a line is never its own base
    // The offset before the move shows which unmarked neighbours of a turnout lay on the same
    // line; those move with it, others stay.
    const int32_t old = r->offset;
    store::SetLineParallelToBase(r, d.line, D, d.end);
    if (IsTurnout(r)) {
      if (switchFix) switchFix(r);
      const bool straight = (r->kind & 7) == 1;
      // At a turnout that is not straight only the start neighbour is considered.
      for (VsfRecord* nb : {store::NeighbourAtStart(r), straight ? store::NeighbourAtEnd(r) : nullptr}) {
        if (nb && nb != r && nb != d.line && store::IsStraightSegment(nb) && nb->offset == old)
          store::SetLineParallelToBase(nb, d.line, D, d.end);
      }
    }
    store::SetRecordMark(r, 0);
  }
  // The first record beyond each end of the run follows (an arc joining the moved straights).
  if (!run.empty()) {
    uint8_t f = uint8_t(!d.pathFlag);
    VsfRecord* before = store::NeighbourByDirection(run.front(), f);
    if (before && !store::IsStraightOrTurnout(before)) store::ReshapeSegment(before, 0);
    // The walking flag at the last record of the run.
    uint8_t g = d.pathFlag;
    VsfRecord* cur = run.front();
    // The steps are repeated only to bring the flag to its value at the last record, which the
    // next call needs to look beyond the run.
    for (size_t i = 1; i < run.size(); ++i) cur = store::NeighbourByDirection(cur, g);
    VsfRecord* after = store::NeighbourByDirection(run.back(), g);
    if (after && !store::IsStraightOrTurnout(after)) store::ReshapeSegment(after, 0);
  }
}

}  // namespace

bool SetRunDistance(DirectionState& d, double metres, const std::function<void(VsfRecord*)>& switchFix,
                    std::string* refusal) {
  // These early refusals leave the refusal text untouched; it is filled only for a torn joint.
  if (!d.line || !d.pathRecord || !std::isfinite(metres)) return false;
  // The run moves and the arcs beyond its ends follow; a record beyond them that stays where it
  // is must still meet the run, or the move is undone and refused, naming the joint.
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, d.pathRecord);
  MoveRun(d, metres, switchFix);
  if (std::optional<std::string> torn = RefuseTornJoint(joints)) {
    if (refusal) *refusal = std::move(*torn);
    return false;
  }
  return true;
}

const NumberField& RunDistanceField() {
  static const NumberField field{"Odległość od kierunkowej [m]"_cp, -10000, 10000};
  return field;
}

bool DistanceAllowed(const std::string& text, bool limitOption) {
  if (!limitOption) return true;
  const double v = TextToFloat(text);
  if (!std::isfinite(v)) return true;
  // The fraction is cut off before the comparison, so 500.9 is allowed and 501 is not.
  return std::fabs(std::trunc(v)) <= 500;
}

int AuxiliaryBinding(const VsfRecord* sel) {
  if (!sel || !store::IsCurveKind(sel)) return -2;
  const VsfRecord* base = store::BaseRecordOf(sel);
  if (!base || base->Layer() != kAuxiliaryLayer) return -2;
  return int((sel->baseLink >> 1) & 3);
}

bool SetAuxiliaryBinding(VsfRecord* sel, int mode) {
  if (AuxiliaryBinding(sel) == -2) return false;
  // A negative mode drops the whole link, the base's ID included, so the line is no longer bound.
  // Other modes replace bits 1 and 2 only; mode 3 sets both.
  if (mode < 0)
    sel->baseLink = 0;
  else
    sel->baseLink = (sel->baseLink & ~6u) | (uint32_t(mode & 3) << 1);
  return true;
}

}  // namespace editor
