/*
 * Rebuilds switches that stand in the track list as a short entry plus plain continuation tracks.
 * JoinSplitSwitches goes through the list once and sorts switches by length: FormA and FormB
 * follow link codes 1 and 3, compare lengths and choose a template code, JoinIfFits checks the
 * group and Join rewrites it; long switches go to LevelLongSwitch. Pieces used up by a join stay
 * in the list marked converted, and that mark keeps later groups from taking them. Template values
 * are micrometres, track coordinates metres with y as height.
 */
#include "viewer/Switchjoin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Numbers.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "store/Switches.h"

namespace viewer {

namespace {

double FlatGap(const SymPoint& a, const SymPoint& b) { return std::hypot(b.x - a.x, b.z - a.z); }

SymPoint Round4Copy(SymPoint p) {
  p.Round4();
  return p;
}

std::string CsvNumber(double v) { return "," + plat::FormatFloat("0.###", v); }

// A curve that is nearly straight (no radius, or one above `limit`) becomes a straight.
void StraightenNear(SymTrack& t, double limit) {
  if (t.IsStraight()) return;
  const double r = t.radius;
  if (r != 0 && std::fabs(r) <= limit) return;
  t.straight = 1;
  t.radius = 0;
  t.vector1 = SymPoint();
  t.vector2 = SymPoint();
  t.MarkModified();
  t.UpdateGeometry();
}

// The direction in plan in which a continuation leaves at its far end.
SymPoint FarDirection(const SymTrack& t) {
  // Both forms point back into the piece, from its far end towards its start. The angle between
  // two of them equals the one between the outgoing directions.
  if (t.IsStraight()) return SymPoint(t.point1.Point().x - t.point2.Point().x, 0, t.point1.Point().z - t.point2.Point().z);
  const SymPoint v = t.vector2;
  return SymPoint(v.x, 0, v.z);
}

std::string ReportLine(const SymTrack& s, const SymTrack& i, const SymTrack& d) {
  std::string line = s.Name() + CsvNumber(s.Length()) + CsvNumber(s.radius) + CsvNumber(s.Radius2()) +
                     CsvNumber(i.Length()) + CsvNumber(i.radius) + CsvNumber(d.Length()) + CsvNumber(d.radius);
  const SymPoint u = FarDirection(i), v = FarDirection(d);
  const double lu = std::hypot(u.x, u.z), lv = std::hypot(v.x, v.z);
  if (lu > 0 && lv > 0) {
    // Rounding may carry the cosine just past 1: acos would give NaN.
    const double c = std::clamp((u.x * v.x + u.z * v.z) / (lu * lv), -1.0, 1.0);
    const double phi = std::acos(c);
    // The turnout ratio as a cotangent: a tangent of 1/9 gives 9. An angle of 0 gives none, and
    // the field is left off.
    const double ratio = 1 / std::tan(phi);
    if (phi != 0 && std::isfinite(ratio)) line += CsvNumber(ratio);
  }
  return line + "\r\n";
}

bool CrossingPartName(const std::string& name) {
  return !name.empty() && name.back() >= 'a' && name.back() <= 'd';
}

// The neighbour at `code` points back at `t`'s end `end`, when there is one.
void PointBack(SymTrack& t, int32_t code, int32_t end) {
  const SymTrack::Link l = t.LinkByCode(code);
  if (l.track) l.track->SetLink(l.code, {&t, end});
}

// The group's pieces and the neighbours that take their links must be distinct tracks: a piece
// linked back into its own group (damaged input) would end up linked to itself.
bool DistinctGroup(const SymTrack& s, const SymTrack& i, const SymTrack& d, const SymTrack* n) {
  std::vector<const SymTrack*> group = {&s, &i, &d};
  if (n) group.push_back(n);
  for (size_t a = 0; a < group.size(); ++a)
    for (size_t b = a + 1; b < group.size(); ++b)
      if (group[a] == group[b]) return false;
  const SymTrack& far = n ? *n : d;
  for (const SymTrack* outer : {s.LinkByCode(0).track, i.LinkByCode(1).track, far.LinkByCode(1).track})
    for (const SymTrack* g : group)
      if (outer == g) return false;
  return true;
}

// Reuses the straight piece i as the lead before the blade: it then runs backwards, from the blade
// tip (point1) to the switch's old start (point2). s spans from the blade tip to i's old far end
// and takes over the branch end of d, or of n beyond it. The plan distance q must not be 0, since
// the grade dy / q divides by it.
void Join(SymTrack& s, SymTrack& i, SymTrack& d, SymTrack* n, const TemplateGeometry& tpl) {
  const double h = s.SwitchHandedness() > 0 ? 1 : -1;
  const SymPoint p0 = s.point1, e = i.point2;
  const double dx = e.x - p0.x, dy = e.y - p0.y, dz = e.z - p0.z;
  const double q = std::hypot(dx, dz);
  const double a = std::atan2(dz, dx);
  const double lead = tpl.lead * 1e-6;
  const double ca = std::cos(a), sa = std::sin(a);

  s.point2 = e;
  i.point2 = p0;
  // The blade tip lies on the line from p0 to e, in height too: with q = 25, dy = 0.5 and a lead
  // of 1 it stands 0.02 above p0.
  i.point1 = Round4Copy(SymPoint(p0.x + lead * ca, p0.y + dy * lead / q, p0.z + lead * sa));
  s.point1 = i.point1.Point();
  s.Point(3) = i.point1.Point();

  // Both outer links are read first because the SetLink calls below overwrite them. Each PointBack
  // must follow the SetLink whose result it reads.
  const SymTrack::Link before = s.LinkByCode(0), beyond = i.LinkByCode(1);
  i.SetLink(1, before.track ? before : SymTrack::Link(nullptr, 0));
  PointBack(i, 1, 1);
  s.SetLink(0, {&i, 0});
  i.SetLink(0, {&s, 0});
  s.SetLink(1, beyond.track ? beyond : SymTrack::Link(nullptr, 0));
  PointBack(s, 1, 1);

  SymTrack& far = n ? *n : d;
  const SymTrack::Link out = far.LinkByCode(1);
  s.Point(4) = far.point2.Point();
  s.SetLink(3, out.track ? out : SymTrack::Link(nullptr, 0));
  SymTrack::Disconnect(&d);
  if (n) SymTrack::Disconnect(n);
  // Runs after Disconnect, so the link from the outer neighbour to s is the last one written.
  PointBack(s, 3, 3);

  s.radius = 0;
  s.vector1 = SymPoint();
  s.vector2 = SymPoint();
  s.straight = 1;

  // The template point is turned by the heading a, and h mirrors it to the side the switch
  // branches to. Vector 3 starts at the blade tip and needs no shift.
  SymPoint v3(( tpl.p5x * ca - h * tpl.p5y * sa) * 1e-6, s.Vector(3).Point().y, (tpl.p5x * sa + h * tpl.p5y * ca) * 1e-6);
  v3.y = v3.Length() * dy / q;
  s.Vector(3) = Round4Copy(v3);
  const SymPoint p1 = s.point1, p4 = s.Point(4);
  // Vector 4 starts at the branch end, hence + p1 - p4: at heading 0, with the blade tip at x 10,
  // the inner point 20 further and the end at 35, v4.x is 20 + 10 - 35 = -5. It points back, so
  // its height takes the opposite sign.
  SymPoint v4((tpl.p6x * ca - h * tpl.p6y * sa) * 1e-6 + p1.x - p4.x, s.Vector(4).Point().y,
              (tpl.p6x * sa + h * tpl.p6y * ca) * 1e-6 + p1.z - p4.z);
  v4.y = -v4.Length() * dy / q;
  s.Vector(4) = Round4Copy(v4);

  s.MarkModified();
  i.MarkModified();
  s.UpdateGeometry();
  i.UpdateGeometry();
  d.MarkConverted();
  if (n) n->MarkConverted();
}

bool InClosed(double v, double lo, double hi) { return v >= lo && v <= hi; }
bool InOpen(double v, double lo, double hi) { return v > lo && v < hi; }

// The continuation at link `code` of `s` when it starts at that end (its Point1).
SymTrack* Continuation(const SymTrack& s, int32_t code) {
  const SymTrack::Link l = s.LinkByCode(code);
  // A piece another join already replaced is no continuation.
  return l.track && l.code == 0 && l.track != &s && !l.track->IsConverted() ? l.track : nullptr;
}

void JoinIfFits(SymTrack& s, SymTrack& i, SymTrack& d, SymTrack* n, int32_t code, SplitSwitchJoin& result) {
  TemplateGeometry tpl;
  // Refusals come before Join, which changes tracks from its first steps and undoes nothing. The
  // gap test below protects its division by q.
  if (i.IsSwitch() || d.IsSwitch() || !DistinctGroup(s, i, d, n) || !TemplateGeometryByCode(code, tpl)) return;
  if (FlatGap(s.point1, i.point2) == 0) return;
  Join(s, i, d, n, tpl);
  ++result.joined;
}

void FormB(SymTrack& s, SplitSwitchJoin& result) {
  ++result.candidates;
  SymTrack* i = Continuation(s, 1);
  if (!i || !InClosed(i->Length(), 22.2, 22.3)) return;
  StraightenNear(*i, 4000);
  if (!i->IsStraight()) return;
  SymTrack* d = Continuation(s, 3);
  if (!d || !InClosed(d->Length(), 22.2, 22.3)) return;
  // A switch of about 11 and a continuation of 22.25 in one line make the 33.25 expected here.
  if (InClosed(FlatGap(s.point1, i->point2), 33.2, 33.3)) JoinIfFits(s, *i, *d, nullptr, -31746, result);
}

void FormA(SymTrack& s, SplitSwitchJoin& result) {
  if (CrossingPartName(s.Name())) return;
  ++result.candidates;
  SymTrack* i = Continuation(s, 1);
  SymTrack* d = Continuation(s, 3);
  if (!i || !d) return;
  // Written before the straightening, so it shows the radii as found, and also for groups that are
  // not joined afterwards.
  result.report += ReportLine(s, *i, *d);
  StraightenNear(*i, 3000);
  if (!i->IsStraight()) return;
  SymTrack* n = nullptr;
  // Here the branch comes in two pieces: 12.25 and 6.1 together match the 18.35 of the straight
  // one. Adding the switch's 8.8 gives a gap near 27.15, the window tested with n below.
  if (InOpen(i->Length(), 18.3, 18.4) && InOpen(d->Length(), 12.2, 12.3)) {
    n = d->LinkByCode(1).track;
    if (!n || n->IsConverted() || !InClosed(n->Length(), 6, 6.2)) return;
    const double r = n->radius;
    if (!n->IsStraight() && (r == 0 || std::fabs(r) > 1500)) {
      n->straight = 1;
      n->MarkModified();
    }
    if (!n->IsStraight() || n->IsSwitch()) return;
  }
  const double q = FlatGap(s.point1, i->point2);
  int32_t code = 0;
  if (InClosed(q, 25.2, 25.3) || InClosed(q, 24.6, 24.8)) {
    code = -25222;
  } else if (InClosed(q, 28.6, 28.7)) {
    code = -28624;
  } else if (InClosed(q, 10.5, 10.6)) {
    code = -9275;
    // A next track that does not start at i's end, but has a switch at its own start, is turned
    // round. Join reads i's outer link only after this.
    const SymTrack::Link r = i->LinkByCode(1);
    if (r.track && r.code != 0 && r.track != i && r.track != &s) {
      const SymTrack* before = r.track->LinkByCode(0).track;
      if (before && before->IsSwitch()) r.track->Reverse();
    }
  } else if (n && InClosed(q, 27.1, 27.2) && InOpen(n->Length(), 6, 6.2)) {
    code = -25890;
  } else {
    return;
  }
  JoinIfFits(s, *i, *d, n, code, result);
}

}  // namespace

bool TemplateGeometryByCode(int32_t code, TemplateGeometry& out) {
  const auto* rec = store::TurnoutTemplateByCode(code);
  if (!rec) return false;
  // The template's first part and then its diverging branch; x from the first point, which
  // stands at the blade tip, so its own x is the lead from the joint before the switch.
  const double x0 = rec[0].points[0].x.Get();
  // The inner points become relative to the blade tip: a lead of 1000000 and a stored x of 5000000
  // give 4000000.
  out.lead = x0;
  out.p5x = rec[1].points[1].x.Get() - x0;
  out.p5y = rec[1].points[1].y.Get();
  out.p6x = rec[1].points[2].x.Get() - x0;
  out.p6y = rec[1].points[2].y.Get();
  return true;
}

bool LevelLongSwitch(SymTrack& s) {
  const SymTrack::Link l = s.LinkByCode(0);
  SymTrack* b = l.track;
  // Code 0 means the track before also starts at the joint, so both far ends are point2. Join
  // leaves its lead piece arranged like this.
  if (!b || l.code != 0 || b == &s) return false;
  const SymPoint s2 = s.point2, b1 = b->point1, b2 = b->point2;
  if (s2.y == b2.y && b2.y == b1.y) return false;
  const double run = FlatGap(s2, b2);
  // Far ends one above the other give no grade.
  if (run == 0) return false;
  const double w = (s2.y - b2.y) / run;
  // The grade line's height at the joint, reckoned from b's far end: b2.y = 100, s2.y = 101, a run
  // of 50 and a length of 10 give w = 0.02 and g = 100.2.
  const double g = w * b->Length() + b2.y;
  SymPoint p1 = s.point1;
  // Negated so that a NaN height is refused as well.
  if (!(std::fabs(p1.y - g) > 0.0001)) return false;
  p1.y = g;
  p1.Round4();
  s.point1 = p1;
  s.Point(3) = p1;
  SymPoint v3 = s.Vector(3), v4 = s.Vector(4);
  v3.y = std::hypot(v3.x, v3.z) * w;
  v4.y = -std::hypot(v4.x, v4.z) * w;
  s.Vector(3) = Round4Copy(v3);
  s.Vector(4) = Round4Copy(v4);
  s.MarkModified();
  s.UpdateGeometry();
  // The track before gets the same rounded point, or a step would open at the joint.
  b->point1 = p1;
  b->MarkModified();
  b->UpdateGeometry();
  return true;
}

SplitSwitchJoin JoinSplitSwitches(SymScenery& scenery) {
  SplitSwitchJoin result;
  // A join adds no track and takes none from the list (the pieces it replaces stay, converted).
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  for (int k = 0; list && k < list->Count(); ++k) {
    auto* s = dynamic_cast<SymTrack*>(list->ObjectAt(k));
    if (!s || !s->IsSwitch() || s->IsConverted()) continue;
    const double length = s->Length();
    // The branches exclude each other, so a switch that a join makes longer than 24 is not
    // levelled on the same visit.
    if (length > 24) {
      if (LevelLongSwitch(*s)) ++result.levelled;
    } else if (InOpen(length, 8.7, 8.9)) {
      FormA(*s, result);
    } else if (InOpen(length, 10.9, 11.1)) {
      FormB(*s, result);
    }
  }
  return result;
}

}  // namespace viewer
