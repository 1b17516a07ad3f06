#include "editor/Arcs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "common/Funkcje.h"
#include "editor/Mappainter.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Editing.h"
#include "store/EditorState.h"
#include "store/Linkcopy.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Segments.h"
#include "store/Storewide.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kAuxiliaryLayer = 0x78;

bool Finite(double v) { return std::isfinite(v); }
bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// Type bits 0..2 of the kind.
int TypeBits(const VsfRecord* r) { return r->kind & 7; }
void SetTypeBits(VsfRecord* r, int type) { r->kind = uint16_t((r->kind & ~7u) | unsigned(type)); }

bool IsTurnout(const VsfRecord* r) { return store::IsTrackSwitch(r); }

// A record a walk goes on through: curved, no turnout.
bool Curved(const VsfRecord* r) { return r && store::IsCurveKind(r) && !IsTurnout(r); }

bool OptionBit0() { return (store::OptionWords[0] & 1) != 0; }

double Wrap(double a) {
  if (a > kPi) a -= 2 * kPi;
  if (a < -kPi) a += 2 * kPi;
  return a;
}

MarkerDot Dot(uint32_t colour, const StorePoint& p) { return {colour, double(p.x), double(p.y)}; }
MarkerDot Dot(uint32_t colour, double x, double y) { return {colour, x, y}; }

// One side of a walk over curved neighbours: the first record that is not curved, the curved
// steps before it and the end code of the link that reached it.
struct WalkEnd {
  VsfRecord* record = nullptr;
  int steps = 0;
  uint32_t code = 0;
  VsfRecord* last = nullptr;  // the last curved record (the selection when steps is 0)
  bool auxiliary = false;     // stopped at a curved record on an auxiliary curve
  VsfRecord* auxiliaryBase = nullptr;
  VsfRecord* joint = nullptr;  // the first of two neighbours sharing one base link
  uint32_t jointCode = 0;      // the end code at which the walk left `joint`
};

WalkEnd WalkCurved(VsfRecord* sel, uint8_t flag, bool stopAtAuxiliary) {
  WalkEnd w;
  w.last = sel;
  VsfRecord* cur = sel;
  for (int i = 0; i < store::kMaxChainSteps; ++i) {
    const uint32_t link = flag ? cur->end2Link.Get() : cur->end1Link.Get();
    const uint8_t leaving = flag;
    VsfRecord* next = store::NeighbourByDirection(cur, flag);
    if (!next || next == sel) return w;
    if (!Curved(next)) {
      w.record = next;
      w.code = link & 7;
      return w;
    }
    VsfRecord* base = store::BaseRecordOf(next);
    if (base && base->Layer() == kAuxiliaryLayer) {
      if (!w.auxiliaryBase) w.auxiliaryBase = base;
      if (stopAtAuxiliary) {
        w.auxiliary = true;
        return w;
      }
    }
    if (!w.joint && cur->baseLink >= 128 && cur->baseLink == next->baseLink) {
      w.joint = cur;
      w.jointCode = leaving ? 1 : 0;
    }
    w.last = next;
    ++w.steps;
    cur = next;
  }
  return w;
}

// A tangent line in normal form: x cos a + y sin a = d.
struct Tangent {
  double a = 0, d = 0, s = 0, c = 0;
};

Tangent TangentOf(VsfRecord* r, uint32_t code, int32_t R, double* branchShift) {
  Tangent t;
  if (code == 3) {
    r->kind |= 0x80;
    t.a = store::LineNormalAngle(r, 3);
    const double o = store::LineNormalDistance(r, 3);
    const VsfRecord* branch = store::BranchSlot(r);
    const StorePoint& b3 = branch ? branch->points[store::kEnd2] : r->points[store::kEnd2];
    const double e = (double(b3.y) * std::sin(t.a) + double(b3.x) * std::cos(t.a)) - o;
    const double cosArc = std::fabs(std::cos(store::ArcOfSegment(r)) * R);
    t.d = o + (e < 0 ? -1 : 1) * (std::fabs(e) + cosArc - R);
    if (branchShift) *branchShift = t.d - e;
  } else {
    t.a = store::LineNormalAngle(r, code & 0x7F);
    t.d = store::LineNormalDistance(r, code & 0x7F);
  }
  t.s = std::sin(t.a), t.c = std::cos(t.a);
  return t;
}

double Dist(const StorePoint& a, const StorePoint& b) { return std::hypot(store::Dx(a, b), store::Dy(a, b)); }
double Dist(const StorePoint& a, double x, double y) { return std::hypot(double(a.x) - x, double(a.y) - y); }

// The construction between two tangents (steps of "Łuk"): vertex, tangent points and centre.
struct Construction {
  double vx = 0, vy = 0;
  double tax = 0, tay = 0, tbx = 0, tby = 0;
  double cx = 0, cy = 0;
  double det = 0;
  bool shownOnly = false;  // the tangent did not fit: show, change nothing
  bool stop = false;
};

// `toA` and `toB` lie on each tangent on the side of the arc's far ends.
Construction Construct(const Tangent& t1, const Tangent& t2, const StorePoint& toA, const StorePoint& toB,
                       double R, double rmaxUnits, const GeometryHooks& hooks, const StorePoint& fallbackA,
                       const StorePoint& fallbackB) {
  Construction k;
  StorePoint v = store::MakePoint(0, 0);
  store::IntersectNormalFormLines(v, t1.a, t1.d, t2.a, t2.d);
  k.vx = double(v.x), k.vy = double(v.y);
  k.det = t1.c * t2.s - t1.s * t2.c;
  double theta = std::fabs(t2.a - t1.a);
  if (theta < kPi / 2) theta = kPi - theta;
  if ((double(toA.x) - k.vx) * (double(toB.x) - k.vx) + (double(toA.y) - k.vy) * (double(toB.y) - k.vy) < 0)
    theta = kPi - theta;
  double t = std::fabs(std::tan(theta / 2) * R);
  if (t > rmaxUnits) {
    t = std::fabs(std::tan((kPi - theta) / 2) * R);
    k.shownOnly = true;
  }
  auto point = [&](const Tangent& tl, const StorePoint& toward, double& x, double& y) {
    double tt = t;
    x = k.vx + std::floor(tt * tl.s + 0.5), y = k.vy - std::floor(tt * tl.c + 0.5);
    if ((x - k.vx) * (double(toward.x) - k.vx) + (y - k.vy) * (double(toward.y) - k.vy) < 0) {
      tt = -t;
      x = k.vx + std::floor(tt * tl.s + 0.5), y = k.vy - std::floor(tt * tl.c + 0.5);
    }
  };
  point(t1, toA, k.tax, k.tay);
  point(t2, toB, k.tbx, k.tby);
  if (std::fabs(k.det) < 1e-12) {
    if (!hooks.zeroDeterminantStops || hooks.zeroDeterminantStops()) {
      k.stop = true;
      return k;
    }
    // Parallel tangents: the arc is the half circle between the two fallback points.
    k.tax = double(fallbackA.x), k.tay = double(fallbackA.y);
    k.tbx = double(fallbackB.x), k.tby = double(fallbackB.y);
    k.cx = (k.tax + k.tbx) / 2, k.cy = (k.tay + k.tby) / 2;
    return k;
  }
  const double k1 = k.tax * t1.s - k.tay * t1.c, k2 = k.tbx * t2.s - k.tby * t2.c;
  k.cx = std::floor((k2 * t1.c - k1 * t2.c) / k.det + 0.5);
  k.cy = std::floor((k2 * t1.s - k1 * t2.s) / k.det + 0.5);
  return k;
}

bool Writable(double x, double y) {
  return Finite(x, y) && std::fabs(x) < 2147483647.0 && std::fabs(y) < 2147483647.0;
}

// Rewrites a record as the arc of radius R about (cx, cy) between its own ends' angles (the
// ends projected onto the circle when asked).
bool WriteArc(VsfRecord* r, double cx, double cy, double R, double b1, double b2, bool project1,
              bool project3) {
  StorePoint& p0 = r->points[store::kEnd1];
  StorePoint& p3 = r->points[store::kEnd2];
  double x0 = double(p0.x), y0 = double(p0.y), x3 = double(p3.x), y3 = double(p3.y);
  if (project1) x0 = cx + R * std::cos(b1), y0 = cy + R * std::sin(b1);
  if (project3) x3 = cx + R * std::cos(b2), y3 = cy + R * std::sin(b2);
  const double delta = Wrap(b2 - b1);
  const double h = (1.0 / 3.0) * 4 * R * std::tan(delta / 4);
  const double x1 = x0 - std::floor(std::sin(b1) * h + 0.5), y1 = y0 + std::floor(std::cos(b1) * h + 0.5);
  const double x2 = x3 + std::floor(std::sin(b2) * h + 0.5), y2 = y3 - std::floor(std::cos(b2) * h + 0.5);
  if (!Writable(x0, y0) || !Writable(x3, y3) || !Writable(x1, y1) || !Writable(x2, y2)) return false;
  p0.x = store::ToInt32(x0), p0.y = store::ToInt32(y0);
  p3.x = store::ToInt32(x3), p3.y = store::ToInt32(y3);
  r->points[store::kControl1].x = store::ToInt32(x1), r->points[store::kControl1].y = store::ToInt32(y1);
  r->points[store::kControl2].x = store::ToInt32(x2), r->points[store::kControl2].y = store::ToInt32(y2);
  r->offset = store::ToInt32(R);
  return true;
}

// Moves a turnout rigidly (both slots) by (dx, dy).
void MoveTurnout(VsfRecord* t, double dx, double dy) {
  const int32_t ix = store::RoundToInt(dx), iy = store::RoundToInt(dy);
  VsfRecord* second = store::BranchSlot(t);
  for (VsfRecord* r : {t, second}) {
    if (!r) continue;
    for (StorePoint& p : r->points) p.x += ix, p.y += iy;
  }
}

GeometryOutcome SingleEnded(VsfRecord* sel, VsfRecord* A, uint32_t codeA, int32_t R) {
  GeometryOutcome out;
  const double a = store::LineNormalAngle(A, codeA & 0x7F);
  double s = std::sin(a), c = std::cos(a);
  const double d = store::LineNormalDistance(A, codeA & 0x7F);
  StorePoint& p0 = sel->points[store::kEnd1];
  StorePoint& p3 = sel->points[store::kEnd2];
  const double e = (double(p3.y) * s + double(p3.x) * c) - d;
  if (store::Dx(p3, p0) * s - store::Dy(p3, p0) * c < 0) s = -s, c = -c;
  double phi;
  const double r = R;
  if (std::fabs(e) > 8192) {
    const double q = std::fabs(e / r);
    if (!(q <= 1)) return out;
    phi = std::acos(1 - q);
    const double w = std::fabs(std::sin(phi) * r);
    const double u0 = double(p0.x) * s - double(p0.y) * c, u3 = double(p3.x) * s - double(p3.y) * c;
    const double t = std::fabs(u3 - u0) - w;
    const double nx = double(p0.x) + s * t, ny = double(p0.y) - c * t;
    if (!Writable(nx, ny)) return out;
    p0.x = store::ToInt32(nx), p0.y = store::ToInt32(ny);
  } else {
    phi = std::fabs(double(sel->length.Get()) / r);
    const double nx = double(p0.x) + s * r * std::sin(phi) + c * r * (1 - std::cos(phi));
    const double ny = double(p0.y) - c * r * std::sin(phi) + s * r * (1 - std::cos(phi));
    if (!Writable(nx, ny)) return out;
    p3.x = store::ToInt32(nx), p3.y = store::ToInt32(ny);
  }
  sel->offset = store::ToInt32(std::fabs(r));
  const double T = std::fabs(std::tan(phi / 2) * r);
  const double h = (1.0 / 3.0) * 4 * r * std::tan(phi / 4);
  StorePoint& p1 = sel->points[store::kControl1];
  StorePoint& p2 = sel->points[store::kControl2];
  const double vx = double(p0.x) + s * T, vy = double(p0.y) - c * T;
  const double hx = double(p0.x) + s * h, hy = double(p0.y) - c * h;
  if (!Writable(vx, vy) || !Writable(hx, hy)) return out;
  p2.x = store::ToInt32(vx), p2.y = store::ToInt32(vy);
  p1.x = store::ToInt32(hx), p1.y = store::ToInt32(hy);
  const double beta = std::atan2(store::Dy(p2, p3), store::Dx(p2, p3));
  p2.x = store::ToInt32(double(p3.x) + std::cos(beta) * h);
  p2.y = store::ToInt32(double(p3.y) + std::sin(beta) * h);
  store::ReshapeSegment(A, 0);
  out.changed = out.repaint = true;
  return out;
}

}  // namespace

void GuardJoints(std::optional<store::LocalJointGuard>& joints, VsfRecord* sel) {
  store::BinManager* bin = store::CurrentStore;
  if (!bin) return;
  joints.emplace(*bin);
  // Handed out again under the guard (the same records): kept before the edit writes them.
  if (sel && bin->SlotAt(store::SlotOf(sel)) == sel && sel->count >= 2) bin->SecondSlotOf(sel);
}

std::optional<std::string> RefuseTornJoint(std::optional<store::LocalJointGuard>& joints) {
  if (!joints) return std::nullopt;
  std::optional<std::string> torn = joints->RefuseTorn();
  if (!torn) return std::nullopt;
  return std::string("Zmiana rozerwałaby złącze: "_cp) + *torn + std::string(". Nic nie zapisano."_cp);
}

void RefuseInner(std::optional<store::LocalJointGuard>& joints, GeometryOutcome& out) {
  if (!out.refusal) return;
  if (joints) joints->Restore();
  GeometryOutcome refused;
  refused.refusal = std::move(out.refusal);
  refused.repaint = true;
  out = std::move(refused);
}

void RefuseTornJoint(std::optional<store::LocalJointGuard>& joints, GeometryOutcome& out) {
  if (std::optional<std::string> why = RefuseTornJoint(joints)) {
    out = GeometryOutcome{};
    out.refusal = std::move(why);
    out.repaint = true;
  }
}

const NumberField& RadiusField() {
  // Signed: the side the arc turns to; metres x 8192 stay inside 32 bits.
  static const NumberField field{"Promień łuku [m]"_cp, -262143, 262143};
  return field;
}

std::optional<int32_t> RadiusFromText(const std::string& text, std::string* refusal) {
  if (text.find_first_not_of(" \t") == std::string::npos) return kRadius500;
  const std::optional<double> metres = ReadNumberField(text, RadiusField(), refusal);
  if (!metres) return std::nullopt;
  const int32_t r = store::RoundToInt(*metres * 8192);
  return r == 0 ? kRadius500 : r;
}

namespace {

GeometryOutcome SetArcRadiusInPlace(VsfRecord* sel, int32_t R, const GeometryHooks& hooks) {
  GeometryOutcome out;
  if (!sel || !store::HasCurveGeometry(sel)) return out;
  // 2. An auxiliary curve only keeps the radius and its shape.
  if (sel->Layer() == kAuxiliaryLayer) {
    if (TypeBits(sel) > 1) {
      sel->offset = R;
      store::FitControlPoints(sel);
      out.changed = out.repaint = true;
    }
    return out;
  }
  // 3. An arc turnout keeps its own radius; a straight becomes an arc first.
  if (IsTurnout(sel)) {
    if (TypeBits(sel) != 2 && TypeBits(sel) != 3) return out;
    R = sel->offset;
  } else if (TypeBits(sel) == 1) {
    GeometryOutcome swapped = SwapStraightArc(sel, hooks);
    if (swapped.refusal) return swapped;
    out.changed = swapped.changed;
  }
  double Rm = std::floor(double(R) / 8192 + 0.5);
  // 5. A segment on a base: the radius goes to everything hanging on the same base.
  if (sel->baseLink >= 128) {
    VsfRecord* base = store::BaseRecordOf(sel);
    if (base && base->Layer() == kAuxiliaryLayer) {
      sel->offset = R;
      out.changed = out.repaint = true;
      return out;
    }
    // The curve-parameters record the arc hangs on takes the radius and is fitted again.
    VsfRecord* params = store::IsCurveParams(base) ? base : nullptr;
    if (!params && store::IsCurveParams(store::NameRecordOf(sel))) params = store::NameRecordOf(sel);
    if (params) {
      if (R != 0) params->offset = R;
      store::ReshapeSegment(params, 0);
      store::FitCurveParameters(params);
    }
    const uint32_t key = sel->baseLink >> 7;
    auto apply = [&](VsfRecord* r) {
      if (R != 0) r->offset = R;
      store::ReshapeSegment(r, 0);
      if (OptionBit0()) store::ReshapeObjectsOn(r);
    };
    apply(sel);
    for (uint8_t dir : {uint8_t(0), uint8_t(1)}) {
      uint8_t flag = dir;
      VsfRecord* cur = sel;
      for (int i = 0; i < store::kMaxChainSteps; ++i) {
        VsfRecord* next = store::NeighbourByDirection(cur, flag);
        if (!next || next == sel || !Curved(next)) break;
        if ((next->baseLink >> 7) == key) apply(next);
        cur = next;
      }
    }
    out.changed = out.repaint = true;
    return out;
  }
  // 6. Without a base: the straights at both ends of the curved run.
  if (!IsTurnout(sel)) SetTypeBits(sel, 2), out.changed = true;
  if (R < kSmallestRadius) return out;
  WalkEnd back = WalkCurved(sel, 0, true);
  WalkEnd fwd = WalkCurved(sel, 1, true);
  if (back.auxiliary || fwd.auxiliary) {
    sel->offset = R;
    out.changed = out.repaint = true;
    return out;
  }
  VsfRecord* A = back.record;
  VsfRecord* B = fwd.record;
  int n1 = back.steps, n2 = fwd.steps;
  uint32_t c1 = back.code, c2 = fwd.code;
  // 7.
  if (!A) return out;
  if (!B) {
    if (n1 == 0 && n2 == 0) {
      GeometryOutcome single = SingleEnded(sel, A, c1, R);
      single.changed = single.changed || out.changed;
      return single;
    }
    return out;
  }
  if (A == B) return out;
  // 8.
  if (c1 >= 3 && c2 >= 3) {
    VsfRecord* sa = store::BranchSlot(A);
    VsfRecord* sb = store::BranchSlot(B);
    if (sa && sb && sa->I32At(108) == -8800 && sb->I32At(108) == -8800) return out;
  }
  if (!store::IsStraightOrTurnout(A) || !store::IsStraightOrTurnout(B)) return out;
  // 9. A straight turnout next to the arc gives up half of the arc as its straight continuation.
  std::vector<store::LinkLeft> left;
  if (n1 == 0 && n2 == 0) {
    if (IsTurnout(A) && TypeBits(A) == 1 && c1 < 3) {
      VsfRecord* second = store::SplitSegmentInTwo(sel);
      if (second) {
        // `sel` keeps the half at end 1 (next to A), the new record the half at end 2.
        // The turnout's base, unless its link is damaged (named below).
        if (A->baseLink >= 128)
          if (const uint32_t base = store::CopiedWord(A, 68, &left)) sel->baseLink = base, sel->offset = A->offset;
        SetTypeBits(sel, 1);
        store::RecomputeSegment(sel);
        A = sel;
        c1 = 1;
        sel = second;
        out.changed = true;
      }
    }
    if (IsTurnout(B) && TypeBits(B) == 1 && c2 <= 1) {
      VsfRecord* second = store::SplitSegmentInTwo(sel);
      if (second) {
        if (B->baseLink >= 128)
          if (const uint32_t base = store::CopiedWord(B, 68, &left)) second->baseLink = base, second->offset = B->offset;
        SetTypeBits(second, 1);
        store::RecomputeSegment(second);
        B = second;
        c2 = 0;
        out.changed = true;
      }
    }
  }
  // A turnout whose base link is damaged gives no base to take: refused (the guard puts back the
  // split), and the link named.
  if (!left.empty()) {
    out.refusal = std::string("Nie ustawiono łuku: podstawa rozjazdu obok"_cp) + store::LinksLeftText(left) +
                  std::string(". Nic nie zapisano."_cp);
    return out;
  }
  // 10.
  double shiftA = 0;
  const Tangent t1 = TangentOf(A, c1, R, &shiftA);
  const Tangent t2 = TangentOf(B, c2, R, nullptr);
  // 11. The vertex.
  StorePoint v = store::MakePoint(0, 0);
  store::IntersectNormalFormLines(v, t1.a, t1.d, t2.a, t2.d);
  const StorePoint& ctrl = sel->points[store::kControl1];
  if (Dist(ctrl, double(v.x), double(v.y)) > 5.0 * R + 819200) {
    out.dots.push_back(Dot(kMarkRed, v));
    return out;
  }
  // 12. The largest radius the shorter tangent allows.
  const StorePoint& farA = A->points[store::kEnd1];
  const StorePoint& farB = B->points[store::kEnd2];
  const double m = std::min(Dist(farA, v), Dist(farB, v)) / 8192;
  const double rmax = store::ArcRadiusFromDeflection(v, farA, farB, m);
  if (Finite(rmax) && Rm > rmax && c1 != 3) {
    Rm = std::floor(rmax + 0.5) - 1;
    if (Rm * 8192 < kSmallestRadius) return out;
    R = store::ToInt32(Rm * 8192);
  }
  // 13.
  const Construction k = Construct(t1, t2, farA, farB, R, Finite(rmax) ? rmax * 8192 : HUGE_VAL, hooks,
                                   A->points[store::kEnd2], B->points[store::kEnd1]);
  if (k.stop) return out;
  if (!Writable(k.tax, k.tay) || !Writable(k.tbx, k.tby) || !Writable(k.cx, k.cy)) return out;
  store::EditorState* state = store::CurrentEditorState;
  // 14.
  if (k.shownOnly) {
    if (state) {
      state->markerPoints[0] = store::MakePoint(store::ToInt32(k.tax), store::ToInt32(k.tay));
      state->markerPoints[1] = v;
      state->markerPoints[2] = store::MakePoint(store::ToInt32(k.tbx), store::ToInt32(k.tby));
    }
    out.repaint = true;
    return out;
  }
  if (state) {
    store::ZeroTriple(state->markerPoints[0]);
    state->markerPoints[1] = state->markerPoints[2] = state->markerPoints[0];
  }
  StorePoint movedBranch = store::MakePoint(0, 0);
  bool turnoutMoved = false;
  if (IsTurnout(A) && c1 == 3) {
    // The turnout slides along its own main track until its branch end meets the tangent point:
    // it stays on the track it lies on, and the arc starts where the branch ends.
    VsfRecord* branch = store::BranchSlot(A);
    if (branch) {
      StorePoint& b3 = branch->points[store::kEnd2];
      const double ux = store::Dx(A->points[store::kEnd2], A->points[store::kEnd1]),
                   uy = store::Dy(A->points[store::kEnd2], A->points[store::kEnd1]);
      const double len = std::hypot(ux, uy);
      const double dirx = -t1.s, diry = t1.c;  // along the tangent
      const double along = (k.tax - double(b3.x)) * dirx + (k.tay - double(b3.y)) * diry;
      const double cosu = len > 0 ? (ux * dirx + uy * diry) / len : 0;
      if (len > 0 && std::fabs(cosu) > 1e-6) {
        const double sMove = along / cosu;
        if (Finite(sMove) && std::fabs(sMove) < 5.0 * R + 819200) {
          MoveTurnout(A, ux / len * sMove, uy / len * sMove);
          turnoutMoved = true;
        }
      }
      movedBranch = b3;
    }
  }
  StorePoint& p0 = sel->points[store::kEnd1];
  StorePoint& p3 = sel->points[store::kEnd2];
  if (n1 == 0) p0.x = store::ToInt32(k.tax), p0.y = store::ToInt32(k.tay);
  if (n2 == 0) p3.x = store::ToInt32(k.tbx), p3.y = store::ToInt32(k.tby);
  double b1 = std::atan2(k.tay - k.cy, k.tax - k.cx), b2 = std::atan2(k.tby - k.cy, k.tbx - k.cx);
  const bool gradeline = store::IsLevelLine(sel);
  if (gradeline) sel->word84 = uint32_t(store::ToInt32(k.cx)), sel->word88 = uint32_t(store::ToInt32(k.cy));
  if (n1 > 0 || n2 > 0 || gradeline) {
    if (n1 > 0) b1 = std::atan2(double(p0.y) - k.cy, double(p0.x) - k.cx);
    if (n2 > 0) b2 = std::atan2(double(p3.y) - k.cy, double(p3.x) - k.cx);
  }
  if (!WriteArc(sel, k.cx, k.cy, R, b1, b2, n1 > 0, n2 > 0)) return out;
  store::ReshapeSegment(store::NeighbourAtStart(sel), 0);
  store::ReshapeSegment(store::NeighbourAtEnd(sel), 0);
  store::ReshapeSegment(sel, R);
  if (OptionBit0()) store::ReshapeObjectsOn(sel);
  if (turnoutMoved && hooks.switchFix)
    if (std::optional<std::string> why = hooks.switchFix(A)) {
      out.refusal = std::move(why);
      return out;
    }
  out.changed = out.repaint = true;
  if (turnoutMoved) out.dots.push_back(Dot(kMarkRed, movedBranch));
  out.dots.push_back(Dot(kMarkGreen, v));
  out.dots.push_back(Dot(kMarkRed, k.cx, k.cy));
  out.dots.push_back(Dot(kMarkYellow, k.tax, k.tay));
  out.dots.push_back(Dot(kMarkBlue, k.tbx, k.tby));
  out.endAngle = b2;
  (void)shiftA;
  return out;
}

GeometryOutcome SwapStraightArcInPlace(VsfRecord* sel, const GeometryHooks& hooks) {
  GeometryOutcome out;
  if (!sel || !store::HasLineStyle(sel) || sel->Group() < 4 || sel->Group() > 7) return out;
  if (IsTurnout(sel)) {
    if (sel->baseLink != 0) {
      sel->baseLink = 0;
      out.changed = out.repaint = true;
      return out;
    }
    VsfRecord* second = store::BranchSlot(sel);
    if (!second) return out;
    const uint32_t main = sel->end2Link, branch = second->end2Link;
    const uint32_t id = store::IdOfRecord(sel);
    // The routes swap their end links: a damaged one (to the header slot, to the turnout itself,
    // to a slot without a record) would be carried to the other route. The turnout is left as it
    // is, and the link named.
    if (store::CurrentStore) {
      const int slot = int(id / store::kSlotBytes);
      for (const auto& [word, at] : {std::pair{main, 16}, std::pair{branch, 144}})
        if (!store::LinkCopiable(*store::CurrentStore, slot, word, store::LinkRole::End)) {
          out.refusal = std::string("Nie zamieniono dróg rozjazdu nr "_cp) + std::to_string(slot) +
                        std::string(": niepoprawne łącze nr "_cp) + std::to_string(slot) + " +" +
                        std::to_string(at) + ": slot " + std::to_string(word / store::kSlotBytes) +
                        std::string(". Nic nie zapisano."_cp);
          return out;
        }
    }
    second->kind ^= 1;
    sel->end2Link = branch, second->end2Link = main;
    std::swap(sel->points[store::kEnd2], second->points[store::kEnd2]);
    // A neighbour's back link follows the route it met, where it named that route's end.
    auto relink = [&](uint32_t link, uint32_t was, uint32_t back) {
      if (link < 128) return;
      VsfRecord* nb = store::RecordById(link);
      if (!nb || nb == sel || nb->count < 1) return;
      if (store::LeU32* word = store::BackLinkWord(nb, link & 0x7F); word && *word == was) *word = back;
    };
    relink(sel->end2Link, id | 3, id | 1);
    relink(second->end2Link, id | 1, id | 3);
    if (hooks.switchFix)
      if (std::optional<std::string> why = hooks.switchFix(sel)) {
        out.refusal = std::move(why);
        return out;
      }
    out.changed = out.repaint = true;
    return out;
  }
  if ((sel->kind & 0xF) != 1) {
    SetTypeBits(sel, 1);
    sel->baseLink = 0;
    sel->offset = 0;
    store::RecomputeSegment(sel);
  } else {
    // An arc needs a chord: one laid between ends in one place (before the re-fit, or joined so by
    // its neighbours) has no side and no radius. The guard puts back what the re-fit wrote.
    const auto noChord = [sel] { return sel->End1().x == sel->End2().x && sel->End1().y == sel->End2().y; };
    const auto refuse = [&] {
      out.refusal = std::string("Nie zamieniono odcinka nr "_cp) + std::to_string(store::SlotOf(sel)) +
                    std::string(" na łuk: oba jego końce leżą w jednym punkcie. Nic nie zapisano."_cp);
      return out;
    };
    if (noChord()) return refuse();
    SetTypeBits(sel, 2);
    store::SetParallelToBase(sel, nullptr, 0, uint32_t(-1));
    // A line the re-fit leaves alone (of a layer it does not shape) gets its side all the same.
    if (!store::ReshapeSegment(sel, -kRadius500)) store::SetCurveSideBit(sel);
    if (noChord()) return refuse();
    // The re-fit leaves an arc's radius word as it was (cleared above): the arc keeps the radius
    // its handles were drawn with, half the chord over the sine of half the deflection, or the
    // default 500 m where the neighbours run on in one line. A radius of 0 would export as a
    // track for 9 km/h that the property window shows as fit for 60.
    const double chord = store::PointDistance2D(sel->End1(), sel->End2());
    const double half = 0.5 * std::fabs(store::ArcOfSegment(sel));
    const double radius = half > 1e-9 ? 0.5 * chord / std::sin(half) : 0.0;
    sel->offset = radius >= kSmallestRadius && radius < double(INT32_MAX) ? store::RoundToInt(radius) : kRadius500;
    // The neighbours re-fitted to the arc; a link to the record itself names no neighbour.
    for (VsfRecord* nb : {store::NeighbourAtStart(sel), store::NeighbourAtEnd(sel)})
      if (nb != sel) store::ReshapeSegment(nb, 0);
  }
  out.changed = out.repaint = true;
  return out;
}

}  // namespace

// Each under a guard of the joints it reaches: an arc laid anew must still meet what it met.
GeometryOutcome SetArcRadius(VsfRecord* sel, int32_t R, const GeometryHooks& hooks) {
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, sel);
  GeometryOutcome out = SetArcRadiusInPlace(sel, R, hooks);
  RefuseInner(joints, out);
  RefuseTornJoint(joints, out);
  return out;
}

GeometryOutcome SwapStraightArc(VsfRecord* sel, const GeometryHooks& hooks) {
  std::optional<store::LocalJointGuard> joints;
  GuardJoints(joints, sel);
  GeometryOutcome out = SwapStraightArcInPlace(sel, hooks);
  RefuseInner(joints, out);
  RefuseTornJoint(joints, out);
  return out;
}

GeometryOutcome CompoundArc(VsfRecord* sel, bool recomputeTangent, const GeometryHooks& hooks,
                            std::vector<CompoundArcFigure>& figures) {
  GeometryOutcome out;
  figures.clear();
  if (!sel || !Curved(sel) || sel->Layer() == kAuxiliaryLayer || sel->offset < kSmallestRadius) return out;
  WalkEnd back = WalkCurved(sel, 0, false);
  WalkEnd fwd = WalkCurved(sel, 1, false);
  VsfRecord* aux = back.auxiliaryBase ? back.auxiliaryBase : fwd.auxiliaryBase;
  if (!aux) {
    VsfRecord* own = store::BaseRecordOf(sel);
    if (own && own->Layer() == kAuxiliaryLayer) aux = own;
  }
  VsfRecord* A = back.record;
  VsfRecord* B = fwd.record;
  // The joint: two neighbouring curved records on one base link.
  VsfRecord* joint = nullptr;
  uint32_t jointEnd = 0;
  if (back.joint) {
    joint = back.joint, jointEnd = back.jointCode;
  } else if (fwd.joint) {
    joint = fwd.joint, jointEnd = fwd.jointCode;
  } else if (sel->baseLink >= 128) {
    if (VsfRecord* nb = store::NeighbourAtEnd(sel); Curved(nb) && nb->baseLink == sel->baseLink)
      joint = sel, jointEnd = 1;
    else if (VsfRecord* pb = store::NeighbourAtStart(sel); Curved(pb) && pb->baseLink == sel->baseLink)
      joint = sel, jointEnd = 0;
  }
  if (!A || !B || !aux || !joint || A == B) return out;
  if (IsTurnout(A) || IsTurnout(B) || back.code >= 3 || fwd.code >= 3) return out;
  if (!store::IsStraightOrTurnout(A) || !store::IsStraightOrTurnout(B)) return out;
  StorePoint& J = joint->points[jointEnd ? store::kEnd2 : store::kEnd1];
  VsfRecord* jointNeighbour = jointEnd ? store::NeighbourAtEnd(joint) : store::NeighbourAtStart(joint);
  const uint32_t jointLink = jointEnd ? joint->end2Link.Get() : joint->end1Link.Get();
  // The common tangent: through the joint, along the auxiliary curve turned a right angle.
  StorePoint onAux;
  double heading = 0;
  if (!store::PointAtDistance(aux, 0, onAux, heading)) return out;
  Tangent common;
  common.a = heading + kPi / 2;
  const Tangent ta = TangentOf(A, back.code, 0, nullptr);
  const Tangent tb = TangentOf(B, fwd.code, 0, nullptr);
  double R1 = double(back.last->offset.Get()), R2 = double(fwd.last->offset.Get());
  if (recomputeTangent) {
    R1 = std::fabs(R1), R2 = std::fabs(R2);
    if (R1 < kSmallestRadius) return out;
    const double e = double(J.x) * ta.c + double(J.y) * ta.s - ta.d;
    const double q = 1 - std::fabs(e / R1);
    // A joint farther from tangent A than the arc's diameter has no tangent of this radius.
    if (!(q >= -1 && q <= 1)) return out;
    common.a = std::acos(q) + ta.a;
  }
  common.s = std::sin(common.a), common.c = std::cos(common.a);
  common.d = double(J.x) * common.c + double(J.y) * common.s;
  if (recomputeTangent) {
    const double denominator = 1 - std::cos(tb.a - common.a);
    if (!(std::fabs(denominator) > 1e-12)) return out;
    R2 = std::fabs((double(J.x) * tb.c + double(J.y) * tb.s - tb.d) / denominator);
    if (!Finite(R2) || R2 < kSmallestRadius || R2 > 2147483647.0) return out;
    out.caption = "Promie\xF1 dla drugiej strony: " + std::to_string(int64_t(std::floor(R2 / 8192 + 0.5)));
  }
  if (std::fabs(R1) < kSmallestRadius || std::fabs(R2) < kSmallestRadius) return out;
  const StorePoint& farA = A->points[store::kEnd1];
  const StorePoint& farB = B->points[store::kEnd2];
  const Construction k1 =
      Construct(ta, common, farA, J, std::fabs(R1), HUGE_VAL, hooks, A->points[store::kEnd2], J);
  if (k1.stop) return out;
  const Construction k2 =
      Construct(common, tb, J, farB, std::fabs(R2), HUGE_VAL, hooks, J, B->points[store::kEnd1]);
  if (k2.stop) return out;
  for (const Construction* k : {&k1, &k2})
    if (!Writable(k->tax, k->tay) || !Writable(k->tbx, k->tby) || !Writable(k->cx, k->cy) ||
        !Writable(k->vx, k->vy))
      return out;
  if (recomputeTangent) {
    // The selection goes onto the circle whose radius it carries.
    const double own = std::fabs(double(sel->offset.Get()));
    const Construction* side = std::fabs(own - R1) <= 8200   ? &k1
                               : std::fabs(own - R2) <= 8200 ? &k2
                                                             : nullptr;
    if (side) {
      const double R = side == &k1 ? R1 : R2;
      const StorePoint &p0 = sel->points[store::kEnd1], &p3 = sel->points[store::kEnd2];
      const double b1 = std::atan2(double(p0.y) - side->cy, double(p0.x) - side->cx);
      const double b2 = std::atan2(double(p3.y) - side->cy, double(p3.x) - side->cx);
      WriteArc(sel, side->cx, side->cy, R, b1, b2, true, true);
    }
    fwd.last->offset = store::RoundToInt(R2);
  }
  // The joint moves to the middle of the two arcs' tangent points on the common tangent.
  const double mx = (k1.tbx + k2.tax) / 2, my = (k1.tby + k2.tay) / 2;
  J.x = store::ToInt32(mx), J.y = store::ToInt32(my);
  if (jointNeighbour && jointLink >= 128) {
    StorePoint& other = jointNeighbour->points[(jointLink & 1) ? store::kEnd2 : store::kEnd1];
    other.x = J.x, other.y = J.y;
  }
  auto figure = [](const Construction& k) {
    CompoundArcFigure f;
    f.a = store::MakePoint(store::ToInt32(k.tax), store::ToInt32(k.tay));
    f.b = store::MakePoint(store::ToInt32(k.vx), store::ToInt32(k.vy));
    f.c = store::MakePoint(store::ToInt32(k.tbx), store::ToInt32(k.tby));
    f.d = store::MakePoint(store::ToInt32(k.cx), store::ToInt32(k.cy));
    f.e = f.d;
    return f;
  };
  figures.push_back(figure(k1));
  figures.push_back(figure(k2));
  for (const Construction* k : {&k1, &k2}) {
    out.dots.push_back(Dot(kMarkGreen, k->vx, k->vy));
    out.dots.push_back(Dot(kMarkRed, k->cx, k->cy));
    out.dots.push_back(Dot(kMarkYellow, k->tax, k->tay));
    out.dots.push_back(Dot(kMarkBlue, k->tbx, k->tby));
  }
  out.dots.push_back(Dot(kMarkWhite, J));
  out.endAngle = std::atan2(k2.tby - k2.cy, k2.tbx - k2.cx);
  out.changed = out.repaint = true;
  return out;
}

std::string RadiusCompressionTable() {
  std::string text;
  int previous = 0;
  bool first = true;
  for (int b = 1; b <= 255; ++b) {
    const int v = store::DecodeDecadeSize(b);
    uint8_t code = 0;
    store::EncodeDecadeSize(code, v);
    const int diff = first ? 0 : v - previous;
    text += std::to_string(b) + "\t" + std::to_string(v) + "\t" + std::to_string(code) + "\t" +
            std::to_string(diff) + "\t" + (code == b ? "OK" : "???") + "\r\n";
    previous = v, first = false;
  }
  return text;
}

}  // namespace editor
