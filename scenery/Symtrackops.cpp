// Links, chains, fitting and the geometry taken from the editor's store.
//
// Attached includes and event ends are paired the same way everywhere (splits, Reverse, the
// exports, LinkEventInclude): slot 1 belongs to the first end (point 1, event1), slot 0 to the
// second end (point 2, event2).
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Cants that meet: head to head (both first or both second ends) they must be opposite, so their
// sum is compared; an end meeting a first end must be equal, so their difference is.
constexpr double kCantLimit = 0.2;

double Angle(double z, double x) { return std::atan2(z, x); }

// A name given by the chain numbering or a split: the text of the scenery is not rebuilt for it
// (the track is not marked changed), but the track index must find the track by its new name.
void SetNameKeyed(SymTrack& t, const std::string& name) {
  if (t.NodeName() == name) return;
  t.SetNodeName(name);
  if (CurrentScenery && CurrentScenery->HasLists())
    if (SymList* l = CurrentScenery->List(symtype::Track)) l->Rekey(&t, name);
}

// Ends of two tracks that may meet; `near` is the distance rule (3-D or horizontal).
template <bool (*Near)(const SymPoint&, const SymPoint&, double)>
bool Connect(SymTrack& t, SymTrack& o, bool checkCant, double tol) {
  if (t.IsSwitch() && o.IsSwitch()) return false;
  if (!Near(t.point1, o.point1, 1000)) return false;
  auto cantOk = [checkCant](double stated) { return !checkCant || std::fabs(stated) < kCantLimit; };
  auto link = [&](int tEnd, int oEnd) {  // ends as link indexes 0..3
    t.SetLink(tEnd, {&o, oEnd});
    o.SetLink(oEnd, {&t, tEnd});
  };
  auto free = [](const SymTrack& k, int end) { return k.LinkByCode(end).track == nullptr; };
  // The ends of T that may take a link: 1, 2 and, on a switch, 4; O offers 1, 2 and a switch's 4.
  // Meeting a first end keeps the cant; every other meeting turns it (the sum must vanish).
  for (int tEnd : {0, 1, 3}) {
    if (tEnd == 3 && !t.IsSwitch()) break;
    if (!free(t, tEnd)) continue;
    const SymPoint& p = t.Point(tEnd + 1);
    const double c = t.Cant(tEnd + 1);
    for (int oEnd : {0, 1, 3}) {
      if (oEnd == 3 && (tEnd == 3 || !o.IsSwitch())) break;
      if (!free(o, oEnd) || !Near(p, o.Point(oEnd + 1), tol)) continue;
      const bool same = (tEnd == 0) != (oEnd == 0);  // exactly one of them is a first end
      const double oc = o.Cant(oEnd + 1);
      if (!cantOk(same ? c - oc : c + oc)) continue;
      link(tEnd, oEnd);
      break;
    }
  }
  return true;
}

// Guards a walk along links against a ring it did not start in: after a few steps every track
// passed is remembered, and a track met twice ends the walk.
class WalkGuard {
 public:
  bool Repeated(const SymTrack* t) {
    if (++steps_ < kQuiet) return false;
    return !seen_.insert(t).second;
  }

 private:
  static constexpr int kQuiet = 64;
  int steps_ = 0;
  std::unordered_set<const SymTrack*> seen_;
};

// The direction of travel at the end of neighbour P that a track is linked to (code): leaving P
// there (the track's start direction), or, `arriving`, running into P (its end direction).
double DirectionAt(const SymTrack& p, int32_t code, bool arriving) {
  const double s = arriving ? 1 : -1;
  auto along = [](const SymPoint& from, const SymPoint& to) { return Angle(to.z - from.z, to.x - from.x); };
  switch (code) {
    case symtrack::ToPoint1:
      if (!p.IsStraight()) return Angle(s * p.vector1.z, s * p.vector1.x);
      return arriving ? along(p.point1, p.point2) : along(p.point2, p.point1);
    case symtrack::ToPoint2:
      if (!p.IsStraight()) return Angle(s * p.vector2.z, s * p.vector2.x);
      return arriving ? along(p.point2, p.point1) : along(p.point1, p.point2);
    case symtrack::ToPoint3:
      if (ZeroInXZ(p.Vector(3)))
        return arriving ? along(p.Point(3), p.Point(4)) : along(p.Point(4), p.Point(3));
      return Angle(s * p.Vector(3).z, s * p.Vector(3).x);
    default:
      if (ZeroInXZ(p.Vector(4)))
        return arriving ? along(p.Point(4), p.Point(3)) : along(p.Point(3), p.Point(4));
      return Angle(s * p.Vector(4).z, s * p.Vector(4).x);
  }
}

double Wrap2Pi(double a) { return std::fmod(a + 2 * kPi, 2 * kPi); }

bool SignalNamesTrack(const SymInclude* inc) {
  if (!inc) return false;
  switch (inc->kind) {
    case symkind::Signal:
    case symkind::BlockSignal:
    case symkind::Shunting:
    case symkind::W4:
    case symkind::WK:
      return true;
    default:
      return false;
  }
}

// The store unit (1/8192 m) in ten-thousandths of a metre.
constexpr double kStoreTo4 = 10000.0 / 8192.0;
// Rails lie this many store units above the height of the record's points.
constexpr double kRailHeight = 1475;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Links

bool SymTrack::IsFullyConnected() const {
  return LinkByCode(0).track && LinkByCode(1).track && (!IsSwitch() || LinkByCode(3).track);
}

bool SymTrack::ConnectIfNear3D(SymTrack& other, bool checkCant, double tolerance) {
  return Connect<WithinDistance3D>(*this, other, checkCant, tolerance);
}

bool SymTrack::ConnectIfNear2D(SymTrack& other, bool checkCant, double tolerance) {
  return Connect<WithinDistance2D>(*this, other, checkCant, tolerance);
}

bool SymTrack::Disconnect(SymTrack* track) {
  if (!track) return false;
  // Every link that is set goes, a switch's link C too: TakeBranchFrom may have made one, and a
  // partner left pointing here would walk into a track that is about to go.
  for (int code = 0; code < (track->HasBranchBlock() ? 4 : 2); ++code) {
    const Link l = track->LinkByCode(code);
    if (!l.track) continue;
    if (l.code >= 0 && l.code <= 3) {
      const Link back = l.track->LinkByCode(l.code);
      if (back.track == track) l.track->SetLink(l.code, {nullptr, back.code});
    }
    track->SetLink(code, {nullptr, l.code});
  }
  return true;
}

SymTrack* SymTrack::Neighbour(SymTrack* track, bool& towardsPoint2) {
  if (!track) return nullptr;
  const Link& l = track->LinkByCode(towardsPoint2 ? 1 : 0);
  if (!l.track) return nullptr;
  if (towardsPoint2 ? l.code != 0 : l.code == 0) towardsPoint2 = !towardsPoint2;
  return l.track;
}

SymTrack* SymTrack::NumberNamedChain(std::string_view chainName) {
  // Already numbered: walk back to number 1. The numbers must fall on the way, or a track
  // reversed after numbering would send the walk to and fro for ever.
  SymTrack* s = this;
  while (s->GroupNumber() > 1) {
    SymTrack* prev = s->LinkByCode(s->direction ? 0 : 1).track;
    if (!prev || prev->GroupNumber() >= s->GroupNumber()) break;
    s = prev;
  }
  if (s->GroupNumber() == 1) return s;
  // A switch is a chain of its own.
  if (IsSwitch()) {
    SetGroupNumber(1);
    return this;
  }
  // Walk back to the chain's first track.
  SymTrack* cur = this;
  bool d = false;  // clear: leave by point 1
  {
    WalkGuard guard;
    for (;;) {
      const Link& l = cur->LinkByCode(d ? 1 : 0);
      SymTrack* p = l.track;
      if (!p || p->NodeName() != cur->NodeName() || p->kind != cur->kind || p == this || guard.Repeated(p)) break;
      d = l.code == 0;
      cur = p;
    }
  }
  // Number forward. Every track numbered has a number, so the walk meets none twice.
  SymTrack* first = cur;
  const std::string firstName = first->Name();
  const std::string newName(chainName);
  bool e = !d;
  int32_t count = 0;
  for (;;) {
    cur->SetGroupNumber(++count);
    cur->direction = e ? 1 : 0;
    SetNameKeyed(*cur, newName);
    const Link& l = cur->LinkByCode(e ? 1 : 0);
    SymTrack* p = l.track;
    e = l.code == 0;
    if (!p || p->NodeName() != firstName || p->kind != first->kind || p == first || p->GroupNumber() != 0) break;
    cur = p;
  }
  // A chain of one runs from point 1 to point 2.
  if (count == 1) direction = 1;
  return first;
}

double SymTrack::SwitchHandedness() const {
  if (!IsSwitch()) return 0;
  return (Point(4).z - Point(3).z) * (point2.x - point1.x) -
         (Point(4).x - Point(3).x) * (point2.z - point1.z);
}

void SymTrack::Reverse() {
  std::swap(point1, point2);
  std::swap(vector1, vector2);
  const double c1 = Cant(1);
  SetCant(1, -Cant(2));
  SetCant(2, -c1);
  if (rare_) {
    for (uint8_t first : {uint8_t(1), uint8_t(kEventAll + 1)}) {
      std::string a = RareText(first), b = RareText(first + 1);
      SetText(first, std::move(b));
      SetText(first + 1, std::move(a));
    }
    if (rare_->ties) std::swap(rare_->ties->attached[0], rare_->ties->attached[1]);
  }
  std::swap(links_[0], links_[1]);
  // The partners' links now touch the other end of this track (a stale one-sided link is left
  // alone: the partner's link belongs to another track).
  for (int i = 0; i < 2; ++i)
    if (SymTrack* p = LinkByCode(i).track)
      if (const Link back = p->LinkByCode(LinkByCode(i).code); back.track == this)
        p->SetLink(LinkByCode(i).code, {this, back.code ^ 1});
  MarkModified();
  UpdateGeometry();
  for (int i = 0; i < 2; ++i)
    if (SymInclude* inc = Attached(i)) {
      inc->SetNumber(1 - inc->Number());
      inc->UpdateGeometry();
    }
}

bool SymTrack::TakeBranchFrom(SymTrack& branch, bool withStart) {
  Point(3) = branch.point1;
  SetCant(3, branch.Cant(1));
  Vector(3) = branch.vector1;
  Vector(4) = branch.vector2;
  Point(4) = branch.point2;
  SetCant(4, branch.Cant(2));
  Radius2() = branch.radius;
  SetLink(3, branch.LinkByCode(1));
  if (SymTrack* p = LinkByCode(3).track) p->SetLink(LinkByCode(3).code, {this, symtrack::ToPoint4});
  if (withStart) {
    SetLink(2, branch.LinkByCode(0));
    if (SymTrack* p = LinkByCode(2).track) p->SetLink(LinkByCode(2).code, {this, symtrack::ToPoint3});
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Geometry

bool SymTrack::FitToNeighbours(double wantedRadius) {
  PinLength();
  // Ends snap to the partners' ends.
  if (const Link& l = LinkByCode(0); l.track) point1 = l.track->Point((l.code & 3) + 1);
  if (const Link& l = LinkByCode(1); l.track) point2 = l.track->Point((l.code & 3) + 1);
  if (IsStraight()) {
    // A straight track has no handles.
    radius = 0;
    vector1 = SymPoint();
    vector2 = SymPoint();
  } else {
    // Directions at both ends: the neighbour's, else the track's own handle, else the chord.
    double chord = Angle(point2.z - point1.z, point2.x - point1.x);
    if (chord < 0) chord += 2 * kPi;
    double a1, a2;
    if (const Link& l = LinkByCode(0); l.track)
      a1 = DirectionAt(*l.track, l.code & 3, false);
    else
      a1 = ZeroInXZ(vector1) ? chord : Angle(vector1.z, vector1.x);
    if (const Link& l = LinkByCode(1); l.track)
      a2 = DirectionAt(*l.track, l.code & 3, true);
    else
      a2 = ZeroInXZ(vector2) ? chord : Angle(-vector2.z, -vector2.x);
    a1 = Wrap2Pi(a1);
    a2 = Wrap2Pi(a2);
    // The track turns through the smaller angle between the two directions.
    const double len = SymPoint::Distance(point1, point2);
    double delta = std::fabs(a2 - a1);
    if (delta > kPi) delta = 2 * kPi - delta;
    // Radius.
    const double half = std::sin(delta / 2);
    if (wantedRadius > 0)
      radius = wantedRadius;
    else if (a1 == a2 || half == 0)
      radius = 1000000;
    else
      radius = 0.5 * len / half;
    if (radius < 0) radius = -radius;
    // A wide curve given a vertical radius is checked again.
    if (wantedRadius >= 10000 && VRadius() != 0) Check();
    // Handles of the arc through delta.
    double k = std::fabs(radius * 4 * std::tan(delta / 4) / 3);
    if (k > 0.99 * len) k = 0.3333333 * len;
    if (k > 0.3 * len) {
      if (LinkByCode(0).track) vector1.Set(k * std::cos(a1), vector1.y, k * std::sin(a1));
      if (LinkByCode(1).track) vector2.Set(-k * std::cos(a2), vector2.y, -k * std::sin(a2));
      SymPoint u = point2;
      u.Add(vector2);
      u.Subtract(point1);
      SymPoint v = point1;
      v.Add(vector1);
      v.Subtract(point2);
      if (std::fabs(u.LengthSquared() - v.LengthSquared()) > 0.0001) radius = -radius;
    }
    straight = ZeroInXZ(vector1) || ZeroInXZ(vector2) ? 1 : 0;
  }
  for (SymNumberPoint* v : {&vector1, &vector2}) {
    SymPoint rounded = *v;
    rounded.Round4();
    *v = rounded;
  }
  MarkModified();
  UpdateGeometry();
  for (int i = 0; i < 2; ++i)
    if (SymInclude* inc = Attached(i)) inc->UpdateGeometry();
  return true;
}

bool SymTrack::FixRadiusSign() {
  auto makeNegative = [this] {
    if (radius < 0) return false;
    radius = -radius;
    MarkModified();
    return true;
  };
  auto asinClamped = [](double v) { return std::asin(std::fmax(-1.0, std::fmin(1.0, v))); };
  if (VRadius() != 0) return false;
  if (IsStraight()) {
    if (radius == 0) return false;
    radius = 0;
    MarkModified();
    return true;
  }
  if (radius == 0) return false;
  // The line through the inner points must run parallel to the chord.
  const SymPoint d{point2.x - point1.x, point2.y - point1.y, point2.z - point1.z};
  const SymPoint e{point2.x + vector2.x - point1.x - vector1.x, 0,
                   point2.z + vector2.z - point1.z - vector1.z};
  const double ld = HypotXZ(d), le = HypotXZ(e);
  if (ld == 0 || le == 0) return makeNegative();
  if (std::fabs(asinClamped((d.x * e.z - d.z * e.x) / (ld * le))) > 0.002) return makeNegative();
  // The handles must be those of a circular arc of this radius turning through beta.
  const double l1 = HypotXZ(vector1), l2 = HypotXZ(vector2);
  if (l1 == 0 || l2 == 0) return makeNegative();
  const double beta = asinClamped((vector1.x * vector2.z - vector1.z * vector2.x) / (l1 * l2));
  if (beta == 0) return makeNegative();
  const double h = std::fabs(radius * 4 * std::tan(beta / 4) / 3);
  if (h == 0 || std::fabs(l1 - h) / h > 0.05 || std::fabs(l2 - h) / h > 0.05) return makeNegative();
  if (radius > 0) return false;
  radius = -radius;
  MarkModified();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Splits

// De Casteljau at 1/2: this track keeps the first half of its curve, `second` (a copy) gets the
// other.
void SymTrack::SplitCurveAtMiddle(SymTrack& second) {
  auto mid = [](const SymPoint& a, const SymPoint& b) {
    SymPoint m;
    m.MidpointRounded(a, b);
    return m;
  };
  auto minus = [](const SymPoint& a, const SymPoint& b) { return SymPoint(a.x - b.x, a.y - b.y, a.z - b.z); };
  SymPoint a = point1, b = point2;
  a.Add(vector1);
  b.Add(vector2);
  const SymPoint m = mid(a, b), q0 = mid(point1, a), r2 = mid(b, point2);
  const SymPoint q1 = mid(q0, m), r1 = mid(m, r2), s = mid(q1, r1);
  second.point2 = point2;
  second.point1 = s;
  second.vector1 = minus(r1, s);
  second.vector2 = minus(r2, point2);
  point2 = s;
  vector1 = minus(q0, point1);
  vector2 = minus(q1, s);
}

SymTrack* SymTrack::StartSplit() {
  MarkModified();
  SymTrack* c = CopyFrom();
  SetLength(Length() / 2);
  c->SetLength(Length());
  return c;
}

SymTrack* SymTrack::FinishSplit(SymTrack& second, bool fit) {
  // This track's second end now meets the second half's first; the neighbour at the old second
  // end moves to the second half. The cant at the cut is the mean of the two ends'.
  second.SetLink(1, LinkByCode(1));
  SetLink(1, {&second, symtrack::ToPoint1});
  second.SetLink(0, {this, symtrack::ToPoint2});
  if (SymTrack* p = second.LinkByCode(1).track) {
    const int32_t code = second.LinkByCode(1).code;
    p->SetLink(code, {&second, p->LinkByCode(code).code});
  }
  const double middleCant = (Cant(1) + Cant(2)) / 2;
  SetCant(2, middleCant);
  second.SetCant(1, middleCant);
  if (fit) {
    FitToNeighbours(0);
    second.FitToNeighbours(0);
  }
  Check();
  second.Check();
  // The map works its units out for every track when it draws; the halves of a track it has not
  // drawn yet (a scenery being read splits its long tracks) get theirs then.
  if (view_) {
    UpdateGeometry();
    second.UpdateGeometry();
  }
  // A signal include goes with the half whose end lies nearer to it, with its event text: slot 1
  // at the first end (event1), slot 0 at the second (event2).
  for (int slot = 0; slot < 2; ++slot) {
    SymInclude* inc = Attached(slot);
    if (!inc) continue;
    const int end = slot == 1 ? 1 : 2;
    if (SymPoint::DistanceSquared(inc->Position(), second.Point(end)) <
        SymPoint::DistanceSquared(inc->Position(), Point(end))) {
      inc->SetTrack(&second);
      second.SetAttached(slot, inc);
      SetAttached(slot, nullptr);
      const int event = slot == 1 ? 1 : 2;
      second.SetEvent(event, Event(event));
      SetEvent(event, "");
    }
    inc->UpdateGeometry();
  }
  // The halves take the names of the signals that stand on them, the first end's first.
  auto signalName = [&](const SymInclude* inc, std::string& out) {
    if (!SignalNamesTrack(inc)) return false;
    out = inc->GetParameter(1);
    return !out.empty() && out != NodeName() && out != second.NodeName();
  };
  std::string n;
  for (int slot : {1, 0}) {
    if (signalName(second.Attached(slot), n)) {
      SetNameKeyed(second, n);
      break;
    }
    if (signalName(Attached(slot), n)) {
      SetNameKeyed(second, Name());
      SetNameKeyed(*this, n);
      break;
    }
  }
  return &second;
}

SymTrack* SymTrack::SplitBetweenAttached() {
  if (IsSwitch()) return nullptr;
  if (!Attached(0) || !Attached(1) || VRadius() != 0 || radius < 0) return SplitInTwo(true);
  SymTrack* c = StartSplit();
  if (IsStraight()) {
    // The cut lies between the two signals, on the chord, at the chord's height there.
    SymPoint m;
    m.MidpointRounded(Attached(0)->Position(), Attached(1)->Position());
    ProjectOntoLine(m, point1, point2);
    if (point1.y == point2.y) {
      m.y = point1.y;
    } else {
      const double chord = HorizontalDistance(point1, point2);
      const double share = chord > 0 ? HorizontalDistance(m, c->point2) / chord : 0;
      m.y = c->point2.y - (point2.y - point1.y) * share;
    }
    c->point1 = m;
    point2 = m;
  } else {
    SplitCurveAtMiddle(*c);
  }
  return FinishSplit(*c, false);
}

void SymTrack::LoadGeometryFromRecord(const StorePoint main[4], bool straightMain, bool straightBranch,
                                      const StorePoint* branch) {
  const double ox = CurrentScenery ? CurrentScenery->storeOffsetX : 0;
  const double oz = CurrentScenery ? CurrentScenery->storeOffsetZ : 0;
  const double h0 = kind >= symtrack::Normal && kind <= symtrack::Turn ? kRailHeight : 0;
  // A store x grows eastwards, the scene x westwards.
  auto X = [ox](double v) { return ox + std::floor(-v * kStoreTo4 + 0.5) * 0.0001; };
  auto Z = [oz](double v) { return oz + std::floor(v * kStoreTo4 + 0.5) * 0.0001; };
  auto H = [h0](double v) { return std::floor((v - h0) * kStoreTo4 + 0.5) * 0.0001; };
  auto point = [&](const StorePoint& s) { return SymPoint(X(s.x), H(s.height), Z(s.y)); };
  // One branch: its two ends (the start given), handles of heights always, of the plan unless
  // the branch is straight and level between its handles.
  auto branchFrom = [&](const StorePoint r[4], const SymPoint& start, SymPoint& end, SymPoint& v1,
                        SymPoint& v2, bool straightOne) {
    end = point(r[3]);
    v1.y = H(r[1].height) - start.y;
    v2.y = H(r[2].height) - end.y;
    if (straightOne && std::fabs(v1.y + v2.y) < 0.001 && VRadius() == 0) {
      v1.Clear();
      v2.Clear();
      return true;
    }
    v1.x = X(r[1].x) - start.x;
    v1.z = Z(r[1].y) - start.z;
    v2.x = X(r[2].x) - end.x;
    v2.z = Z(r[2].y) - end.z;
    return false;
  };
  // Each branch is worked out on copies and stored back whole.
  auto loadBranch = [&](const StorePoint r[4], const SymPoint& start, int first, bool straightOne) {
    SymPoint end = Point(first + 1), v1 = Vector(first), v2 = Vector(first + 1);
    const bool cleared = branchFrom(r, start, end, v1, v2, straightOne);
    Point(first + 1) = end;
    Vector(first) = v1;
    Vector(first + 1) = v2;
    return cleared;
  };
  PinLength();
  const SymPoint start = point(main[0]);
  point1 = start;
  if (loadBranch(main, start, 1, straightMain)) {
    radius = 0;
    straight = 1;
  } else {
    straight = 0;
  }
  if (branch) {
    Point(3) = start;
    loadBranch(branch, start, 3, straightBranch);
  }
  MarkModified();
  UpdateGeometry();
  // Neighbours a little off follow the new ends; far ones are left alone.
  for (int i = 0; i < 2; ++i) {
    const Link& l = LinkByCode(i);
    if (!l.track || (l.code != 0 && l.code != 1)) continue;
    SymNumberPoint& theirs = l.track->Point(l.code + 1);
    const SymNumberPoint& ours = Point(i + 1);
    const double d = HorizontalDistance(theirs, ours);
    if (d >= 0.0001 && d < 4) {
      l.track->PinLength();
      theirs = ours;
      l.track->MarkModified();
      l.track->UpdateGeometry();
    }
  }
}
