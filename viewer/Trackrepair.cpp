#include "viewer/Trackrepair.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"

namespace viewer {

namespace {

constexpr double kRepairPi = std::numbers::pi;

using Link = SymTrack::Link;

// The point of `track` at link code `code` (0 Point1, 1 Point2, 2 Point3, 3 Point4).
SymPoint EndAt(const SymTrack& track, int32_t code) { return track.Point((code & 3) + 1); }

// Whether the neighbour joined at `code` of `track` can take a move of that end: its touching end
// is one that fitting moves (its Point1 or Point2), and not the Point1 a switch's branch starts at.
bool NeighbourCanFollow(const SymTrack& track, int32_t code) {
  const Link l = track.LinkByCode(code);
  if (!l.track || l.track == &track) return true;
  if (l.code >= 2) return true;  // a branch end is set directly
  return !(l.code == 0 && l.track->HasBranch());
}

// The neighbour joined at `code` of `track` takes that end of the track again and is fitted.
void Follow(SymTrack& track, int32_t code) {
  const Link l = track.LinkByCode(code);
  if (!l.track || l.track == &track) return;
  SymTrack& n = *l.track;
  if (l.code <= 1 && n.LinkByCode(l.code).track == &track) {
    n.FitToNeighbours(0);
    return;
  }
  // A branch end, or a link one way only: the end is set where the track's end is.
  n.Point((l.code & 3) + 1) = EndAt(track, code);
  n.MarkModified();
  n.UpdateGeometry();
}

constexpr std::string_view kSwitchJoint =
    "Koniec łączy się z początkiem rozjazdu lub jego odgałęzieniem; nic nie zmieniono."_cp;

double Horizontal(const SymPoint& from, const SymPoint& to) { return std::hypot(to.x - from.x, to.z - from.z); }

// The direction a track leaves the common point by (11.126): `atStart` for its Point1.
SymPoint Leaving(const SymTrack& t, bool atStart) {
  if (t.IsStraight())
    return atStart ? SymPoint(t.point2.x - t.point1.x, 0, t.point2.z - t.point1.z)
                   : SymPoint(t.point1.x - t.point2.x, 0, t.point1.z - t.point2.z);
  return atStart ? t.vector1.Point() : t.vector2.Point();
}

// The road taken into a crossing is removed: its neighbours that still point to it let go.
void RetireRoad(SymTrack& road) {
  SymTrack::Disconnect(&road);
  road.MarkConverted();
}

// The joints between S and the road it takes go (both sides): the crossing replaces them, and a
// branch taken over with a link to S would join S to itself.
void CutJointsBetween(SymTrack& s, SymTrack& f) {
  for (SymTrack* a : {&s, &f}) {
    SymTrack* b = a == &s ? &f : &s;
    for (int32_t code = 0; code < (a->HasBranchBlock() ? 4 : 2); ++code)
      if (a->LinkByCode(code).track == b) a->SetLink(code, {nullptr, 0});
  }
}

// S becomes a crossing (its second branch set already).
void FinishCrossing(SymTrack& s) {
  s.kind = symtrack::Cross;
  s.straight = 0;
  s.MarkModified();
  s.UpdateGeometry();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

FixOutcome FixTrack(SymTrack& t, bool lockOn, double phi) {
  FixOutcome out;
  if (lockOn && (t.IsStraight() || t.IsSwitch())) {
    const double a = std::atan2(t.point2.z - t.point1.z, t.point2.x - t.point1.x);
    const double s = std::fabs(std::fmod(a + 6.28318530718, 6.28318530718) - phi) > kRepairPi ? -1 : 1;
    SymTrack* l1 = t.LinkByCode(0).track;
    SymTrack* l2 = t.LinkByCode(1).track;
    const bool moveEnd = !l2 || !l2->IsStraight();
    const bool moveStart = !moveEnd && (!l1 || !l1->IsStraight());
    if (moveEnd || moveStart) {
      const int32_t code = moveEnd ? 1 : 0;
      if (!NeighbourCanFollow(t, code)) {
        out.refusal = std::string(kSwitchJoint);
        return out;
      }
      t.Check();
      const double len = t.Length();
      if (!std::isfinite(len)) return out;
      const SymPoint was = t.point1;
      if (moveEnd) {
        t.point2.x = t.point1.x + s * len * std::cos(phi);
        t.point2.z = t.point1.z + s * len * std::sin(phi);
      } else {
        t.point1.x = t.point2.x - s * len * std::cos(phi);
        t.point1.z = t.point2.z - s * len * std::sin(phi);
        if (t.HasBranch()) {
          // The branch starts where the main branch does: it moves along, and its far neighbour.
          const double dx = t.point1.x - was.x, dz = t.point1.z - was.z;
          for (int n : {3, 4}) {
            SymPoint p = t.Point(n);
            p.x += dx;
            p.z += dz;
            t.Point(n) = p;
          }
        }
      }
      t.MarkModified();
      t.Check();
      Follow(t, code);
      if (moveStart && t.HasBranch()) Follow(t, 3);
      t.FitToNeighbours(0);
      out.changed = true;
      return out;
    }
  }
  t.FitToNeighbours(0);
  Follow(t, 0);
  Follow(t, 1);
  out.changed = true;
  out.radiusShown = true;
  return out;
}

EditOutcome RebuildSwitch27138(SymTrack& t) {
  EditOutcome out;
  if (!t.IsSwitch()) return out;
  const double d = Horizontal(t.point1, t.point2);
  // Ends that coincide give no direction to lay the switch along.
  if (!(d > 0) || !std::isfinite(d)) return out;
  const double s = (t.point2.x - t.point1.x) / d, c = (t.point2.z - t.point1.z) / d;
  const bool moveEnd = RoundedDistance(t.point1, t.point2) != 27.138;
  if ((moveEnd && !NeighbourCanFollow(t, 1)) || !NeighbourCanFollow(t, 3)) {
    out.refusal = std::string(kSwitchJoint);
    return out;
  }
  const double hand = t.SwitchHandedness();
  if (moveEnd) {
    t.point2.x = t.point1.x + 27.138 * s;
    t.point2.z = t.point1.z + 27.138 * c;
    t.vector1 = SymPoint();
    t.vector2 = SymPoint();
    t.SetLength(27.138);
    t.straight = 1;
  }
  t.Point(3) = t.point1.Point();
  const double h = hand > 0 ? 0.9989635849 : -0.9989635849;
  const double m = hand > 0 ? 1.83482 : -1.83482;
  SymPoint v3 = t.Vector(3), v4 = t.Vector(4), p4 = t.Point(4);
  v3.x = 9.046 * s;
  v3.z = 9.046 * c;
  v4.x = -8.990672264 * s + h * c;
  v4.z = -8.990672264 * c - h * s;
  p4.x = t.point1.x + 27.03637825 * s - m * c;
  p4.z = t.point1.z + 27.03637825 * c + m * s;
  t.Vector(3) = v3;
  t.Vector(4) = v4;
  t.Point(4) = p4;
  t.MarkModified();
  t.UpdateGeometry();
  if (moveEnd) Follow(t, 1);
  Follow(t, 3);
  out.changed = true;
  return out;
}

EditOutcome SwapStraightAndCurve(SymTrack& t) {
  EditOutcome out;
  if (t.IsSwitch()) {
    const Link a = t.LinkByCode(1), b = t.LinkByCode(3);
    if (a.track == &t || b.track == &t) return out;
    t.SetLink(1, b);
    t.SetLink(3, a);
    if (b.track) b.track->SetLink(b.code, {&t, symtrack::ToPoint2});
    if (a.track) a.track->SetLink(a.code, {&t, symtrack::ToPoint4});
    Follow(t, 1);
    Follow(t, 3);
    t.UpdateGeometry();
    out.changed = true;
    return out;
  }
  if (t.IsStraight()) {
    SymPoint v1 = t.vector1, v2 = t.vector2;
    v1.x = (t.point2.x - t.point1.x) / 3;
    v1.z = (t.point2.z - t.point1.z) / 3;
    v2.x = (t.point1.x - t.point2.x) / 3;
    v2.z = (t.point1.z - t.point2.z) / 3;
    t.vector1 = v1;
    t.vector2 = v2;
    t.straight = 0;
    t.FitToNeighbours(0);
    Follow(t, 0);
    Follow(t, 1);
    t.UpdateGeometry();
    out.changed = true;
    return out;
  }
  if (t.VRadius() != 0) return out;
  t.straight = 1;
  t.vector1 = SymPoint();
  t.vector2 = SymPoint();
  t.radius = 0;
  t.MarkModified();
  t.UpdateGeometry();
  out.changed = true;
  return out;
}

bool MergeStraight(SymTrack& t) {
  const Link l = t.LinkByCode(0);
  SymTrack* n = l.track;
  // A self-link, a removed neighbour or a joint at a branch end merges nothing.
  if (!n || n == &t || n->IsConverted() || l.code > 1) return false;
  if (!IsReducibleStraight(t) || !IsReducibleStraight(*n)) return false;
  if (!(t.Length() + n->Length() < 480)) return false;
  if (t.ValueB() != n->ValueB() || t.ValueC() != n->ValueC() || t.ValueD() != n->ValueD() ||
      t.kind != n->kind || t.ValueE() != n->ValueE() || t.environment != n->environment ||
      t.visible != n->visible || t.Texture1File() != n->Texture1File() || t.Texture2File() != n->Texture2File())
    return false;
  for (int i = 0; i < 3; ++i)
    if (t.Texture2Value(i) != n->Texture2Value(i)) return false;
  if (t.Velocity() != n->Velocity()) return false;
  // The far end of N and what is joined there; a ring of the two would join T to itself.
  const int32_t farCode = l.code != 0 ? 0 : 1;
  const Link far = n->LinkByCode(farCode);
  if (far.track == &t || far.track == n) return false;
  const SymPoint farEnd = EndAt(*n, farCode);
  t.MarkModified();
  t.point1 = farEnd;
  t.SetLink(0, far);
  if (far.track) far.track->SetLink(far.code, {&t, symtrack::ToPoint1});
  n->SetLink(0, {nullptr, 0});
  n->SetLink(1, {nullptr, 0});
  // N goes from its file too, which a mark on N alone would not rewrite.
  n->MarkConverted();
  t.Check();
  t.UpdateGeometry();
  return true;
}

bool ReduceStraight(SymTrack& t) {
  if (!t.IsStraight() || t.TextLength() > kMergeTextLimit) return false;
  return MergeStraight(t);
}

SymTrack* SplitTrack(SymTrack& t) { return t.SplitBetweenAttached(); }

SymTriangles* SplitTriangleAt(SymTriangles& node, int handleRow) {
  switch (handleRow) {
    case 1:
      return node.SplitTriangle(0);
    case 4:
      return node.SplitTriangle(1);
    case 5:
      return node.SplitTriangle(2);
    default:
      return nullptr;
  }
}

SymTraction* SplitSpan(SymTraction& span) {
  span.LinkNeighbours();
  return span.SplitInTwo();
}

bool FixArc(SymTrack& t) {
  if (t.IsStraight() || t.VRadius() != 0) return false;
  t.FitToNeighbours(0);
  t.Check();
  return true;
}

bool FlipRadius(SymTrack& t) {
  if (t.IsStraight() || t.IsSwitch()) return false;
  t.radius = -t.radius;
  if (t.radius > 0) t.equalHandles = 0;
  t.MarkModified();
  return true;
}

bool TransitionRadius(SymTrack& t) {
  if (t.IsStraight() || t.IsSwitch() || t.radius > 0) return false;
  bool changed = false;
  for (int pass = 0; pass < 2; ++pass) {
    SymTrack* a = t.LinkByCode(pass == 0 ? 1 : 0).track;
    SymTrack* o = t.LinkByCode(pass == 0 ? 0 : 1).track;
    if (!a || a == &t) continue;
    if (o && !o->IsStraight() && !o->equalHandles) continue;
    if (a->IsStraight() || !(a->radius > 0)) continue;
    if (!(-t.radius >= a->radius)) continue;
    t.radius = -a->radius;
    t.equalHandles = 1;
    t.MarkModified();
    changed = true;
  }
  return changed;
}

EditOutcome ShortenTrack(SymTrack& t, int end) {
  EditOutcome out;
  if (end != 1 && end != 2) return out;
  if (end == 1 && t.HasBranch()) {
    out.refusal = std::string("Początek rozjazdu lub skrzyżowania jest też początkiem odgałęzienia; nic nie zmieniono."_cp);
    return out;
  }
  const int32_t code = end - 1;
  if (!NeighbourCanFollow(t, code)) {
    out.refusal = std::string(kSwitchJoint);
    return out;
  }
  SymPoint m;
  m.MidpointRounded(t.point1, t.point2);
  if (end == 1)
    t.point1 = m;
  else
    t.point2 = m;
  // No check here: a curve's handles may now reach past its halved chord, which a check would
  // answer by splitting the track.
  t.MarkModified();
  Follow(t, code);
  t.FitToNeighbours(0);
  out.changed = true;
  return out;
}

double HalfTurnAngle(double a) {
  if (!std::isfinite(a)) return 0;
  a = std::remainder(a, 2 * kRepairPi);  // (-pi, pi]: the loops below then run once at most
  while (a > kRepairPi / 2) a -= kRepairPi;
  while (a < -kRepairPi / 2) a += kRepairPi;
  return a;
}

std::optional<double> TrackAngle(const SymTrack& t) {
  return HalfTurnAngle(std::atan2(t.point2.z - t.point1.z, t.point2.x - t.point1.x));
}

std::optional<double> SlopeAngle(const SymTriangles& node) {
  if (node.Count() < 3) return std::nullopt;
  const SymVertex& a = node.vertices[0];
  const SymVertex& b = node.vertices[1];
  const SymVertex& c = node.vertices[2];
  const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  const double nx = uy * vz - uz * vy, nz = ux * vy - uy * vx;
  if (nx == 0 && nz == 0) return std::nullopt;
  return HalfTurnAngle(std::atan2(nx, nz));
}

SymTrack* FindTrackNamed(const SymScenery* scenery, const std::string& text) {
  if (!scenery || !scenery->HasLists()) return nullptr;
  const SymList* list = scenery->List(symtype::Track);
  if (!list) return nullptr;
  const size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return nullptr;
  const std::string name = text.substr(from, text.find_last_not_of(" \t\r\n") - from + 1);
  if (name.empty()) return nullptr;
  return dynamic_cast<SymTrack*>(list->ObjectOf(name));
}

std::string NotFoundCaption(const std::string& name) {
  constexpr size_t kShown = 200;
  std::string shown = name.size() > kShown ? name.substr(0, kShown) + "..." : name;
  return "Nie znaleziono toru: " + shown;
}

bool PasteCoordinates(SymTrack& target, const SymTrack& source) {
  if (&target == &source) return false;
  target.MarkModified();
  // Read through the const view: asking the non-const one would give a plain track a branch.
  const SymTrack& before = target;
  const SymPoint was[4] = {before.Point(1), before.Point(2), before.Point(3), before.Point(4)};
  target.point1 = source.point1.Point();
  target.SetCant(1, source.Cant(1));
  target.vector1 = source.vector1.Point();
  target.vector2 = source.vector2.Point();
  target.point2 = source.point2.Point();
  target.SetCant(2, source.Cant(2));
  target.radius = double(source.radius);
  target.straight = source.straight;
  const bool branches = target.IsSwitch() && source.IsSwitch();
  if (branches) {
    target.Point(3) = source.Point(3).Point();
    target.SetCant(3, source.Cant(3));
    target.SetCant(4, source.Cant(4));
    target.Vector(3) = source.Vector(3).Point();
    target.Vector(4) = source.Vector(4).Point();
    target.Point(4) = source.Point(4).Point();
    target.Radius2() = source.Radius2();
  }
  target.chainage = double(source.chainage);
  target.SetLength(source.Length());
  target.SetValueB(source.ValueB());
  target.SetValueC(source.ValueC());
  target.SetValueD(source.ValueD());
  target.SetValueE(source.ValueE());
  if (target.NodeName().empty() || target.NodeName() == "none") {
    const std::string name(source.NodeName());
    // Through the index, so that a search by name finds the track.
    if (!name.empty() && name != target.NodeName()) target.Rename(name);
  }
  // A link at an end that left its neighbour's end would hold a joint that is no more.
  for (int32_t code = 0; code < (target.HasBranchBlock() ? 4 : 2); ++code) {
    const Link l = target.LinkByCode(code);
    if (!l.track) continue;
    const int n = (code & 3) + 1;
    const SymPoint now = before.Point(n);
    if (now == was[n - 1] || (l.track != &target && EndAt(*l.track, l.code) == now)) continue;
    if (l.track->LinkByCode(l.code).track == &target) l.track->SetLink(l.code, {nullptr, 0});
    target.SetLink(code, {nullptr, 0});
  }
  target.UpdateGeometry();
  return true;
}

void RemoveBallast(SymTrack& t) {
  t.SetTexture2(SymTexture{});
  t.MarkModified();
}

std::string VegetationPicture(const SymInclude& include) {
  if (include.kind != symkind::Tree) return "";
  const std::string name = include.GetParameter(1);
  if (name.empty()) return "";
  const auto path = plat::Root().Resolve("textures\\" + name);
  return path ? plat::PathTo1250(*path) : "";
}

bool TakeCatalogueChoice(SymInclude& include, const std::string& chosen) {
  if (chosen.empty() || include.Count() < 1) return false;
  // The catalogue answers a name from its content: it must stay inside the root's "scenery\".
  const auto relative = plat::NormalizeRelative(chosen);
  if (!relative || relative->empty() || !plat::Root().Resolve("scenery\\" + chosen)) return false;
  if (include.GetParameter(0) == chosen) return false;
  include.SetParameter(0, chosen);
  include.UpdateGeometry();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Crossings

SymTrack* CrossingAtCommonStart(SymTrack& s, const SymList& tracks) {
  if (s.kind != symtrack::Road) return nullptr;
  const SymPoint p = s.point1.Point();
  const SymPoint d = s.IsStraight() ? SymPoint((s.point2.x - p.x) / 3, 0, (s.point2.z - p.z) / 3) : s.vector1.Point();
  struct End {
    SymTrack* track;
    bool atStart;
    bool along;
  };
  End found[3];
  int count = 0;
  const int n = tracks.Count();
  for (int i = 0; i < n && count < 3; ++i) {
    // The track index holds tracks only.
    auto* t = static_cast<SymTrack*>(tracks.ObjectAt(i));
    if (!t || t->kind != symtrack::Road || t == &s || !t->IsActive() || t->IsConverted()) continue;
    // Most roads lie far away along x: one look at the two x's passes them.
    const bool near1 = std::fabs(t->point1.x - p.x) < 1, near2 = std::fabs(t->point2.x - p.x) < 1;
    if (!near1 && !near2) continue;
    for (bool atStart : {true, false}) {
      if (!(atStart ? near1 : near2)) continue;
      const SymNumberPoint& e = atStart ? t->point1 : t->point2;
      const double dx = e.x - p.x;
      const double dy = e.y - p.y, dz = e.z - p.z;
      if (!(dx * dx + dy * dy + dz * dz < 1)) continue;
      const SymPoint dir = Leaving(*t, atStart);
      found[count++] = {t, atStart, dir.x * d.x + dir.z * d.z > 0};
      if (count == 3) break;
    }
  }
  if (count != 2) return nullptr;
  const End* f = found[0].along ? &found[0] : found[1].along ? &found[1] : nullptr;
  // Neither heads along S: no crossing (never S with itself, nor a branch bent back).
  if (!f) return nullptr;
  SymTrack& F = *f->track;
  const Link startLink = s.LinkByCode(0);
  const Link crossLink = startLink.track == &F ? Link() : startLink;
  CutJointsBetween(s, F);
  if (f->atStart) {
    s.TakeBranchFrom(F, false);
  } else {
    s.SetCant(3, -F.Cant(2));
    s.Point(3) = F.point2.Point();
    s.Vector(3) = F.vector2.Point();
    s.Vector(4) = F.vector1.Point();
    s.Point(4) = F.point1.Point();
    s.SetCant(4, -F.Cant(1));
    s.Radius2() = double(F.radius);
    const Link far = F.LinkByCode(0);
    s.SetLink(3, far);
    if (far.track) far.track->SetLink(far.code, {&s, symtrack::ToPoint4});
  }
  s.SetLink(2, crossLink);
  RetireRoad(F);
  FinishCrossing(s);
  return &F;
}

SymTrack* CrossingOfStraights(SymTrack& s, const SymList& tracks) {
  if (s.kind != symtrack::Road || !s.IsStraight()) return nullptr;
  const SymPoint p1 = s.point1.Point(), p2 = s.point2.Point();
  const double L = SymPoint::Distance(p1, p2);
  // A road of no length has no line to cross.
  if (!(L > 0) || !std::isfinite(L)) return nullptr;
  const double a = -(p2.z - p1.z) / L, b = (p2.x - p1.x) / L, c = -a * p1.x - b * p1.z;
  const SymTrack* l1 = s.LinkByCode(0).track;
  const SymTrack* l2 = s.LinkByCode(1).track;
  auto side = [](double a_, double b_, double c_, double x, double z) {
    const double v = a_ * x + b_ * z + c_;
    return v > 0 ? 1 : v < 0 ? -1 : 0;
  };
  const int n = tracks.Count();
  for (int i = 0; i < n; ++i) {
    // The track index holds tracks only.
    auto* t = static_cast<SymTrack*>(tracks.ObjectAt(i));
    if (!t || t->kind != symtrack::Road || t == &s || t == l1 || t == l2 || !t->IsActive() || t->IsConverted())
      continue;
    const double dx = t->point1.x - p1.x;
    if (!(std::fabs(dx) < 300)) continue;
    const double dy = t->point1.y - p1.y, dz = t->point1.z - p1.z;
    if (!(dx * dx + dy * dy + dz * dz < 90000)) continue;
    const SymPoint q1 = t->point1.Point(), q2 = t->point2.Point();
    if (side(a, b, c, q1.x, q1.z) * side(a, b, c, q2.x, q2.z) >= 0) continue;
    const double L2 = SymPoint::Distance(q1, q2);
    if (!(L2 > 0) || !std::isfinite(L2)) continue;
    const double a2 = -(q2.z - q1.z) / L2, b2 = (q2.x - q1.x) / L2, c2 = -a2 * q1.x - b2 * q1.z;
    if (side(a2, b2, c2, p1.x, p1.z) * side(a2, b2, c2, p2.x, p2.z) >= 0) continue;
    CutJointsBetween(s, *t);
    s.TakeBranchFrom(*t, true);
    const double k = std::min(L, L2) / 3;
    SymPoint v1 = s.vector1, v2 = s.vector2, v3 = s.Vector(3), v4 = s.Vector(4);
    v1.x = b * k;
    v1.z = -a * k;
    v2.x = -b * k;
    v2.z = a * k;
    v3.x = b2 * k;
    v3.z = -a2 * k;
    v4.x = -b2 * k;
    v4.z = a2 * k;
    s.vector1 = v1;
    s.vector2 = v2;
    s.Vector(3) = v3;
    s.Vector(4) = v4;
    RetireRoad(*t);
    FinishCrossing(s);
    return t;
  }
  return nullptr;
}

}  // namespace viewer
