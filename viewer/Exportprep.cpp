/*
 * Changes a loaded scenery in place before export: it tidies curves, radii and coordinates, adds
 * arc includes and short straights, and repairs names, file references, chainages and angles. Each
 * tool runs by itself over the scenery's lists or its item chain and reports how much it changed.
 * Most of the curve tools rest on one convention: a positive radius is a circular arc, a negative
 * one an irregular curve such as a transition. The arc tools walk from a track to both ends of its
 * arc, and one shared step builds the include from those ends.
 */
#include "viewer/Exportprep.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symscenery.h"
#include "scenery/Symword.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"

namespace viewer {

namespace {

// The tracks of the scenery as its list holds them now: tools that add tracks walk this copy, so
// the tracks they make are not walked again.
std::vector<SymTrack*> EpTracks(SymScenery& scenery) {
  std::vector<SymTrack*> out;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!list) return out;
  out.reserve(static_cast<size_t>(list->Count()));
  for (int i = 0; i < list->Count(); ++i)
    if (auto* t = dynamic_cast<SymTrack*>(list->ObjectAt(i))) out.push_back(t);
  return out;
}

// The count is read once, so tracks added by fn are not visited. fn must not take tracks out of
// the list, or the index would run past its end.
template <class Fn>
void EpForEachTrack(SymScenery& scenery, Fn&& fn) {
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!list) return;
  // The scenery enters every track in the list of its type, and nothing else.
  for (int i = 0, n = list->Count(); i < n; ++i)
    if (auto* t = static_cast<SymTrack*>(list->ObjectAt(i))) fn(*t);
}

// A curve that is no circular arc: the check gives such curves a negative radius.
bool EpIrregular(const SymTrack& t) { return !t.IsStraight() && t.radius < 0; }
bool EpPlainCurve(const SymTrack* t) { return t && t->kind == symtrack::Normal && !t->IsStraight(); }
// Codes 0 and 1 are the links at Point1 and Point2. The result can be null, and callers have to
// test it.
SymTrack* EpLink(const SymTrack& t, int code) { return t.LinkByCode(code).track; }

// Beyond this the grid's 32-bit units (1/8192 m) hold no value.
constexpr double kGridLimit = 262000;

// ---- arcs ----

// One walk from a track along its arc: the last track taken and the walking direction there
// (true: onwards to its Point2). Each track is taken once, so a ring of arcs ends.
struct EpArcEnd {
  SymTrack* track = nullptr;
  bool towardsPoint2 = false;
  bool moved = false;
};

// Side 1 sets out towards Point2, side 0 towards Point1. Only a track of positive radius is walked
// on from, so the walk ends on the first irregular curve, which is still taken, or on the last arc
// track before a straight, a gap or a track already visited. With testArcInfo a track that has an
// include also stops it. The start is never handed to `take`.
template <class Take>
EpArcEnd EpWalkArc(SymTrack* start, int side, bool testArcInfo, Take&& take) {
  EpArcEnd end{start, side == 1, false};
  std::unordered_set<const SymTrack*> visited{start};
  while (end.track->radius > 0) {
    // The direction is worked out in a copy and stored only with an accepted neighbour, so a
    // refused one leaves `end` describing the last track taken.
    bool flag = end.towardsPoint2;
    SymTrack* next = SymTrack::Neighbour(end.track, flag);
    if (!next || next->IsStraight() || (testArcInfo && next->ArcInfo()) || !visited.insert(next).second) break;
    end = {next, flag, true};
    take(*next);
    if (EpIrregular(*next)) break;
  }
  return end;
}

// The joint of an end with its arc and a point on the joint's normal.
void EpJoint(const EpArcEnd& e, SymPoint& joint, SymPoint& normal) {
  const SymTrack& t = *e.track;
  // A walk going on towards Point2 came in through Point1, so the joint with the arc is at the
  // point behind the walker.
  joint = e.towardsPoint2 ? t.point1.Point() : t.point2.Point();
  const SymPoint cv = e.towardsPoint2 ? t.vector1.Point() : t.vector2.Point();
  // The tangent turned by a right angle in the XZ plane: (3, 4) gives (4, -3), whose product with
  // the tangent is 12 - 12 = 0.
  normal = SymPoint(joint.x + cv.z, joint.y, joint.z - cv.x);
}

std::string EpNumber(double v) { return plat::FloatToStr(v); }

// Steps 3 to 5 of the arc tool for the ends found: the include at the centre, named by every
// track of the arc and its two transitions. False (nothing made) when the normals give no centre.
bool EpMakeArcInclude(SymScenery& scenery, SymTrack& start, const EpArcEnd& e0, const EpArcEnd& e1) {
  SymPoint j0, n0, j1, n1;
  EpJoint(e0, j0, n0);
  EpJoint(e1, j1, n1);
  // The centre: where the two normals cross (parallel ones give none).
  SymPoint meet = j0;
  if (!IntersectLinesXZ(meet, j0, n0, j1, n1)) return false;
  // The crossing is found in plan only; the height is that of the first joint.
  const SymPoint centre(meet.x, j0.y, meet.z);
  const double radius = std::hypot(centre.x - j0.x, centre.z - j0.z);
  // Nearly parallel normals can cross at a distance that is no finite number. This is tested
  // before the include is made, so a refusal leaves the scenery as it was.
  if (!std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.z)) return false;

  auto* arc = new SymInclude(&scenery);
  arc->kind = symkind::ToolMade;
  // Words, not parameters: the include is no change of any file.
  arc->SetWords({"arcinfo.inc", "", plat::FormatFloat("0.####", centre.x), plat::FormatFloat("0.####", centre.y),
                 plat::FormatFloat("0.####", centre.z), EpNumber(radius), EpNumber(e0.track->Length()),
                 EpNumber(e1.track->Length()), "", ""});
  arc->SetPosition(centre);
  arc->SetAngle(radius);
  arc->SetTrack(&start);
  if (SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr) includes->Add("arc", arc);
  arc->UpdateGeometry();
  if (scenery.firstChild)
    scenery.firstChild->AppendToChain(arc);
  else
    scenery.firstChild = arc;
  // The start is set by itself because the walks pass only the tracks after it to their callback.
  start.SetArcInfo(arc);
  for (int side = 0; side < 2; ++side) EpWalkArc(&start, side, false, [arc](SymTrack& t) { t.SetArcInfo(arc); });
  return true;
}

bool EpTransitionWithoutArc(const EpArcEnd& e) {
  // A walk that ended on the arc itself has a positive radius there and fails; `moved` rules out a
  // start that was never left.
  return e.track && e.moved && e.track->radius < 0 && !e.track->ArcInfo();
}

// ---- names ----

// The next name of a counter that no track bears yet.
std::string EpFreeName(const SymList* tracks, std::string_view prefix, int32_t& counter, std::string_view suffix = {}) {
  for (;;) {
    // The counter belongs to the caller and only goes up, so one run tries no number twice. From 0
    // with prefix "n" the first try is "n1", then "n2" if that is taken.
    ++counter;
    std::string name(prefix);
    name += std::to_string(counter);
    name += suffix;
    if (!tracks || !tracks->ObjectOf(name)) return name;
  }
}

// A value of the replacement list that may stand as an include's word inside the root.
bool EpSafeReference(std::string_view v) {
  // Two dots in a row are refused anywhere, even inside a file name such as "a..b".
  return IsSceneryWord(v) && plat::NormalizeRelative(v).has_value() && v.find("..") == std::string_view::npos;
}

// Mark 2 is membership of the group. ProvisionalChainage sets the mark to 1 on the tracks it has
// dealt with.
bool EpInGroup(const SymTrack* t) { return t && t->GroupMark() == 2; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

int32_t StraightenNearStraights(SymScenery& scenery) {
  int32_t count = 0;
  EpForEachTrack(scenery, [&](SymTrack& t) {
    if (t.VRadius() != 0 || t.IsStraight()) return;
    const double r = t.radius;
    if (!(r == 0 || std::fabs(r) > 100000)) return;
    // The tolerance grows with length between two limits: 50 m allows 0.01 m, anything under 5 m
    // gets 0.001 and anything over 150 m gets 0.03.
    const double tol = std::clamp(t.Length() * 0.0002, 0.001, 0.03);
    const SymPoint p1 = t.point1, p2 = t.point2, v1 = t.vector1, v2 = t.vector2;
    // On a straight the control points of a Bézier curve lie at one and two thirds of the chord. a
    // and b are those places, ia and ib the real control points, as the vectors are relative to
    // their end points.
    const SymPoint a((2 * p1.x + p2.x) / 3, (2 * p1.y + p2.y) / 3, (2 * p1.z + p2.z) / 3);
    const SymPoint b((p1.x + 2 * p2.x) / 3, (p1.y + 2 * p2.y) / 3, (p1.z + 2 * p2.z) / 3);
    const SymPoint ia(p1.x + v1.x, p1.y + v1.y, p1.z + v1.z), ib(p2.x + v2.x, p2.y + v2.y, p2.z + v2.z);
    if (SymPoint::DistanceSquared(a, ia) <= tol * tol && SymPoint::DistanceSquared(b, ib) <= tol * tol) {
      t.vector1 = SymPoint();
      t.vector2 = SymPoint();
      t.radius = 0;
      t.straight = 1;
      t.MarkModified();
      t.UpdateGeometry();
      ++count;
    }
    // v1 and v2 are the values from before any change. Vectors opposite in plan but not in height
    // mean a bend in the vertical only, so the track gets a vertical radius, and the first test
    // then skips it on a later run. This is not counted.
    if (!t.IsStraight() && v1.x == -v2.x && v1.z == -v2.z && v1.y != -v2.y) {
      t.SetVRadius(10000);
      t.MarkModified();
    }
  });
  return count;
}

int32_t RoundChainage(SymScenery& scenery) {
  int32_t count = 0;
  EpForEachTrack(scenery, [&](SymTrack& t) {
    const double c0 = t.chainage;
    if (!std::isfinite(c0) || std::fabs(c0) > 1e12) return;  // no millimetres to round to
    // 1234.56789 becomes floor(1234568.39) = 1234568 and then 1234.568.
    const double c = std::floor(c0 * 1000 + 0.5) * 0.001;
    if (c == c0) return;
    t.chainage = c;
    t.MarkModified();
    ++count;
  });
  return count;
}

// The offset is added for the rounding and taken off again, so value plus offset lies on the grid.
// For 1 and 0.18: 1.18 * 8192 = 9666.56 gives 9667, which is 11801 ten-thousandths; less 1800 that
// leaves 1.0001. Four decimals stray at most 0.41 of a grid step, so a second rounding changes
// nothing.
double RoundVsf(double value, double offset) {
  const double v = value + offset;
  // 262000 * 8192 is 2146304000, just inside a signed 32-bit number. A value beyond the limit or
  // not finite comes back unchanged.
  if (!std::isfinite(v) || std::fabs(v) > kGridLimit) return value;
  const double g = std::floor(v * 8192 + 0.5);
  // Whole ten-thousandths divided once: the double a text of four decimals reads back as, so a
  // saved and reloaded point is the very one rounded here.
  const double tenThousandths = std::floor(g * 10000 / 8192 + 0.5) - std::floor(offset * 10000 + 0.5);
  return tenThousandths / 10000;
}

namespace {

// Rounds one point; true when it moved.
bool EpRoundPoint(SymNumberPoint& p, double yOffset) {
  const SymPoint old = p;
  const SymPoint r(RoundVsf(old.x, 0), RoundVsf(old.y, yOffset), RoundVsf(old.z, 0));
  if (r == old) return false;
  p = r;
  return true;
}
bool EpRoundPoint(SymPoint& p, double yOffset) {
  const SymPoint r(RoundVsf(p.x, 0), RoundVsf(p.y, yOffset), RoundVsf(p.z, 0));
  if (r == p) return false;
  p = r;
  return true;
}

}  // namespace

int32_t RoundToVsfGrid(SymScenery& scenery) {
  constexpr double kRail = 0.18;
  // Counts the points and vectors moved, not the tracks.
  int32_t count = 0;
  EpForEachTrack(scenery, [&](SymTrack& t) {
    int32_t moved = 0;
    // Each track rounds its own copy of a joint. Equal coordinates round equally, so joined tracks
    // stay joined. Only end points take the height offset; vectors are differences, in which a
    // shift of height has no place.
    moved += EpRoundPoint(t.point1, kRail);
    if (!t.IsStraight()) {
      moved += EpRoundPoint(t.vector1, 0);
      moved += EpRoundPoint(t.vector2, 0);
    }
    moved += EpRoundPoint(t.point2, kRail);
    // A switch has a second branch with its own two points and two vectors.
    if (t.IsSwitch()) {
      moved += EpRoundPoint(t.Point(3), kRail);
      moved += EpRoundPoint(t.Vector(3), 0);
      moved += EpRoundPoint(t.Vector(4), 0);
      moved += EpRoundPoint(t.Point(4), kRail);
    }
    if (moved) {
      t.MarkModified();
      t.UpdateGeometry();
      count += moved;
    }
  });
  const SymList* spans = scenery.HasLists() ? scenery.List(symtype::Traction) : nullptr;
  for (int i = 0; spans && i < spans->Count(); ++i) {
    auto* s = dynamic_cast<SymTraction*>(spans->ObjectAt(i));
    if (!s) continue;
    int32_t moved = 0;
    for (SymPoint* p : {&s->wire1[0], &s->wire1[1], &s->wire2[0], &s->wire2[1]}) moved += EpRoundPoint(*p, 0);
    if (moved) {
      s->MarkModified();
      s->UpdateGeometry();
      count += moved;
    }
  }
  return count;
}

int32_t FixRadiusSigns(SymScenery& scenery) {
  int32_t count = 0;
  EpForEachTrack(scenery, [&](SymTrack& t) {
    // Switches and inactive tracks keep the sign they have.
    if (t.IsSwitch() || !t.IsActive()) return;
    if (t.FixRadiusSign()) ++count;
  });
  return count;
}

int32_t RoundArcRadii(SymScenery& scenery) {
  int32_t count = 0;
  // Both neighbours must be plain track without a vertical radius, either straight or irregular.
  // An arc joined to another circular arc is therefore left alone.
  auto endOk = [](const SymTrack* e) {
    return e && e->kind == symtrack::Normal && e->VRadius() == 0 && (e->IsStraight() || EpIrregular(*e));
  };
  EpForEachTrack(scenery, [&](SymTrack& t) {
    if (t.kind != symtrack::Normal || t.IsStraight() || t.VRadius() != 0) return;
    double r = t.radius;
    if (!(r > 0) || !std::isfinite(r)) return;
    SymTrack* p = EpLink(t, 0);
    SymTrack* n = EpLink(t, 1);
    if (!endOk(p) || !endOk(n)) return;
    // Only a radius within 0.4 m of a multiple of five is taken as meant to be that multiple:
    // 300.3 has remainder 0.3 and 299.7 has 4.7, and both become 300, while 302 stays.
    const double d = std::fmod(r, 5);
    if (d >= 0.4 && d <= 4.6) return;
    const double rounded = d < 0.4 ? std::floor(r) : std::floor(r + 0.5);
    if (rounded != r) {
      t.radius = rounded;
      t.MarkModified();
      ++count;
      r = rounded;
    }
    for (SymTrack* e : {p, n}) {
      // The irregular neighbours carry the arc's radius with a minus sign, so 300 puts -300 on
      // them. This is done even when the arc's own radius was already whole, and each change is
      // counted.
      if (!EpIrregular(*e) || e->radius == -r) continue;
      e->radius = -r;
      e->MarkModified();
      ++count;
    }
  });
  return count;
}

int32_t InsertTransitionStraights(SymScenery& scenery) {
  int32_t count = 0;
  for (SymTrack* tp : EpTracks(scenery)) {
    SymTrack& t = *tp;
    if (!EpPlainCurve(&t) || !EpIrregular(t)) continue;
    // The joint wanted is P's Point2 meeting T's Point1, both irregular curves. Other ways of
    // meeting are passed over, since the relinking below is written for this one.
    const SymTrack::Link before = t.LinkByCode(0);
    SymTrack* p = before.track;
    if (p == &t || !EpPlainCurve(p) || !EpIrregular(*p) || before.code != symtrack::ToPoint2) continue;
    // P's Point2 must name T's Point1 back, or the joint is no joint.
    const SymTrack::Link back = p->LinkByCode(1);
    if (back.track != &t || back.code != symtrack::ToPoint1) continue;
    if (!EpPlainCurve(EpLink(t, 1))) continue;

    // T's first vector points forwards from the joint and P's second one backwards, so their
    // difference is the sum of both forward directions: the mean heading at the joint.
    const double a = std::atan2(t.vector1.z - p->vector2.z, t.vector1.x - p->vector2.x);
    if (!std::isfinite(a)) continue;
    const SymPoint joint = t.point1;
    // Half a metre to each side: a joint at x = 10 heading along X gives a piece from 9.5 to 10.5,
    // level at the height of the joint.
    const SymPoint d(0.5 * std::cos(a), 0, 0.5 * std::sin(a));
    SymPoint x1(joint.x - d.x, joint.y, joint.z - d.z), x2(joint.x + d.x, joint.y, joint.z + d.z);
    x1.Round4();
    x2.Round4();

    SymTrack* x = p->CopyFrom();
    x->point1 = x1;
    x->point2 = x2;
    x->vector1 = SymPoint();
    x->vector2 = SymPoint();
    x->SetLength(1);
    x->straight = 1;
    x->radius = 0;
    x->MarkModified();
    x->Check();
    x->UpdateGeometry();

    // Both curves are pulled back to the ends of the new piece. Their vectors stay as they were,
    // so only the points move.
    t.point1 = x2;
    t.MarkModified();
    t.UpdateGeometry();
    p->point2 = x1;
    p->MarkModified();
    p->UpdateGeometry();

    // The four links make the chain P, X, T in both directions. Each link holds the track it leads
    // to and the end it arrives at, so all four have to change together.
    x->SetLink(0, SymTrack::Link(p, before.code));
    p->SetLink(1, SymTrack::Link(x, symtrack::ToPoint1));
    x->SetLink(1, SymTrack::Link(&t, symtrack::ToPoint1));
    t.SetLink(0, SymTrack::Link(x, symtrack::ToPoint2));
    ++count;
  }
  return count;
}

int32_t AddArcParameters(SymScenery& scenery) {
  int32_t count = 0;
  for (SymTrack* t : EpTracks(scenery)) {
    if (t->IsStraight() || !t->IsActive() || t->kind == symtrack::Switch || t->kind == symtrack::Cross) continue;
    // Making an include sets it on the whole arc, so the arc's other tracks are skipped here when
    // their turn comes and the arc gets one include.
    if (t->ArcInfo() || !(t->radius > 0)) continue;
    const EpArcEnd e0 = EpWalkArc(t, 0, true, [](SymTrack&) {});
    if (!EpTransitionWithoutArc(e0)) continue;
    const EpArcEnd e1 = EpWalkArc(t, 1, true, [](SymTrack&) {});
    // Both walks ending on the same track means a closed shape, which has no two ends to take
    // normals from.
    if (!EpTransitionWithoutArc(e1) || e1.track == e0.track) continue;
    if (EpMakeArcInclude(scenery, *t, e0, e1)) ++count;
  }
  return count;
}

int32_t AddArcMiddle(SymScenery& scenery, SymItem* selected) {
  auto* t = dynamic_cast<SymTrack*>(selected);
  if (!t) return 0;
  const EpArcEnd e0 = EpWalkArc(t, 0, true, [](SymTrack&) {});
  // Without a transition at the first end the walk to the second is never made: there is no
  // second end to use, and nothing is made.
  if (!EpTransitionWithoutArc(e0)) return 0;
  const EpArcEnd e1 = EpWalkArc(t, 1, true, [](SymTrack&) {});
  // The second end needs no transition here, unlike in AddArcParameters; it is enough that the
  // walk left the selected track.
  if (!e1.moved || e1.track == e0.track) return 0;
  return EpMakeArcInclude(scenery, *t, e0, e1) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Names, file references, chainage

int32_t UniqueTrackNames(SymScenery& scenery) {
  const SymList* tracks = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  // Each letter has its own counter, and k begins at 1000 so that the first number it gives is
  // 1001.
  int32_t plain = 0, switches = 0, roads = 0, rivers = 0, k = 1000, count = 0;
  for (SymItem* item = scenery.firstChild; item; item = item->Next()) {
    if (item->TypeId() != symtype::Track) continue;
    auto* t = static_cast<SymTrack*>(item);
    const std::string_view name = t->NodeName();
    if (t->kind == symtrack::Normal && name == "none") {
      t->Rename(EpFreeName(tracks, "n", plain));
      ++count;
    } else if (t->kind == symtrack::Switch) {
      if (name == "none" || name == "1") {
        t->Rename(EpFreeName(tracks, "z", switches));
        ++count;
      }
      // The name is read again because the renaming above may have replaced the text that `name`
      // views.
      const std::string_view n = t->NodeName();
      const char last = n.empty() ? 0 : n.back();
      // Matches names ending in "_z1a" to "_z1d". "KO_z1a" keeps its head up to the first
      // underscore and its last letter and becomes "KO_z1001a", or the next free number.
      if (n.size() >= 4 && n.substr(n.size() - 4, 3) == "_z1" && last >= 'a' && last <= 'd') {
        const std::string head(n.substr(0, n.find('_') + 1));
        t->Rename(EpFreeName(tracks, head + "z", k, std::string(1, last)));
        ++count;
      }
    } else if (t->kind == symtrack::Road && name == "none") {
      t->Rename(EpFreeName(tracks, "d", roads));
      ++count;
    } else if (t->kind == symtrack::River && name == "none") {
      t->Rename(EpFreeName(tracks, "r", rivers));
      ++count;
    }
  }
  return count;
}

ReplaceResult ReplaceFileReferences(SymScenery& scenery, std::string_view listText) {
  // The list: first line of a name wins, names without case.
  std::unordered_map<std::string, std::string> list;
  size_t at = 0;
  while (at < listText.size()) {
    size_t end = listText.find('\n', at);
    if (end == std::string_view::npos) end = listText.size();
    std::string_view line = listText.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // emplace leaves an existing key alone, which is what makes the first line win.
    list.emplace(plat::LowerCase1250(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  ReplaceResult result;
  const SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  for (int i = 0; includes && i < includes->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
    // Only includes whose file name contains "tree" are looked at; the reference to replace is
    // their word 1.
    if (!inc || inc->Count() < 2 || inc->Word(0).find("tree") == std::string_view::npos) continue;
    std::string name(inc->Word(1));
    // Only the scenery's name has its backslashes turned, so names in the list have to be written
    // with forward slashes to be found.
    std::replace(name.begin(), name.end(), '\\', '/');
    const auto found = list.find(plat::LowerCase1250(name));
    if (found == list.end() || found->second.empty()) continue;
    // A refused value is counted apart and the include keeps its old reference.
    if (!EpSafeReference(found->second)) {
      ++result.refused;
      continue;
    }
    if (inc->Word(1) == found->second) continue;
    inc->SetParameter(1, found->second);
    ++result.replaced;
  }
  return result;
}

bool ReadReplacementList(std::string& text, std::string& error) {
  const std::optional<std::filesystem::path> path = plat::RootPath().Resolve(kReplacementList);
  if (!path || !plat::ReadWholeFile(*path, text)) {
    error = std::string("Nie można odczytać pliku "_cp) + std::string(kReplacementList) + std::string("; nic nie zmieniono."_cp);
    return false;
  }
  return true;
}

// Gives the group's tracks chainages, starting from the selected track. A chainage of 1000 or more
// on that track is the seed as it stands and needs a neighbour in the group; otherwise the track
// itself must be in the group and the seed comes from the post. A refusal comes before any change.
ChainageResult ProvisionalChainage(SymScenery& scenery, SymItem* selected, SymInclude* post) {
  (void)scenery;
  ChainageResult result;
  auto* s = dynamic_cast<SymTrack*>(selected);
  if (!s) {
    result.refusal = "Zaznacz tor"_cp;
    return result;
  }
  const double own = s->chainage;
  // A chainage that is no number counts as none.
  const double magnitude = std::isfinite(own) ? std::fabs(own) : 0;
  if (magnitude >= 1000) {
    if (!EpInGroup(EpLink(*s, 0)) && !EpInGroup(EpLink(*s, 1))) {
      result.refusal = "Tor nie siąsiaduje z torem w grupie (żółtej)"_cp;
      return result;
    }
  } else {
    if (!EpInGroup(s)) {
      result.refusal = "Zaznaczony tor nie jest w grupie (żółtej)"_cp;
      return result;
    }
    if (!post || post->kind != symkind::ChainagePost) {
      result.refusal = "Zaznacz słupek hektometrowy albo wpisz kilometraż do toru"_cp;
      return result;
    }
    const SymPoint at = post->Position();
    const double d1 = SymPoint::Distance(at, s->point1);
    // Written as a negation so that a distance that is no number is refused as well.
    if (!(d1 <= 500)) {
      result.refusal = "Słupek jest za daleko od P1 toru"_cp;
      return result;
    }
    // The label is in kilometres, the chainage in metres: "12.3" gives 12300.
    const double km = TextToFloat(post->Label()) * 1000;
    if (!(km >= 1000) || !std::isfinite(km)) {
      result.refusal = "Słupek musi mieć kilometraż > 1.0"_cp;
      return result;
    }
    // The seed: the post's chainage carried to Point1, back when the post lies along the track.
    const double d = SymPoint::Distance(at, s->point2) <= s->Length() ? -d1 : d1;
    const double seeded = km + d;
    if (std::fabs(seeded - own) > 1) {
      s->chainage = seeded;
      s->MarkModified();
    }
  }

  // Steps are limited over all passes together, because tracks outside the group are stepped
  // through as well and could lead round in a ring.
  int budget = 301;
  const int passes = s->IsSwitch() ? 3 : 2;
  for (int pass = 0; pass < passes; ++pass) {
    const double start = s->chainage;
    // r is the chainage at the track's lower end. The sign f tells which end that is: positive
    // when the chainage grows from Point1 to Point2, negative when it grows towards Point1.
    double f = start < 0 ? -1 : 1;
    double r = std::fabs(start);
    s->SetGroupMark(1);
    int w = pass == 0 ? 0 : 1;
    SymTrack* c = s;
    for (bool first = true;; first = false) {
      // A switch gets a third pass, whose first step leaves by the link of its other branch; after
      // that the walk goes on as usual.
      const SymTrack::Link step = first && pass == 2 ? c->LinkByCode(3) : c->LinkByCode(w);
      SymTrack* x = step.track;
      --budget;
      if (!x || x == c) break;
      if (x->GroupMark() == 2) {
        const int e = step.code % 2 == 0 ? 1 : 0;
        // The code joins the end left (w), the end entered (e is 1 for Point1) and the sign of f.
        // Leaving a 100 m track at 2000 by Point2 and entering the next by Point1 gives 2 + 1 + 4
        // = 7, so r becomes 2100 and f stays 1. Entering by Point2 gives 6 and the next track gets
        // -2100.
        const int code = 2 * w + e + (f > 0 ? 4 : 0);
        switch (code) {
          case 0:
          case 6:
            r += c->Length(), f = -1, w = 0;
            break;
          case 1:
          case 7:
            r += c->Length(), f = 1, w = 1;
            break;
          case 2:
          case 4:
            r -= x->Length(), f = 1, w = 0;
            break;
          default:
            r -= x->Length(), f = -1, w = 1;
            break;
        }
        const double xc = x->chainage;
        // A track that already has a chainage of 500 or more and within 1000 of the one worked out
        // ends the pass; it keeps its value and its mark.
        if (std::fabs(xc) >= 500 && std::fabs(std::fabs(xc) - r) <= 1000) break;
        x->SetGroupMark(1);
        // A difference of up to 5 m is left alone. Only the stored value is rounded to whole
        // metres; r keeps its fraction, so rounding does not add up along the line.
        if (!(std::fabs(f * r - xc) <= 5) && std::isfinite(r)) {
          x->chainage = f * std::floor(r + 0.5);
          x->MarkModified();
          ++result.count;
        }
      }
      c = x;
      if (budget <= 0) break;
    }
  }
  return result;
}

int32_t NormaliseAngles(SymScenery& scenery) {
  int32_t count = 0;
  const SymTransform identity(0, 0, 0, 0, 0, 1);
  // 0 is inside the range and 360 is outside it.
  auto outside = [](double a) { return a < 0 || a >= 360; };
  const SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  for (int i = 0; includes && i < includes->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
    // The tools' own includes hold no heading in their angle (an arc's is its radius).
    if (!inc || inc->kind == symkind::Hidden || inc->kind == symkind::ToolMade) continue;
    if (!outside(inc->Angle())) continue;
    // The angle is not set here: the item's own Transform is called with no movement and left to
    // rewrite it.
    inc->Transform(identity);
    ++count;
  }
  const SymList* models = scenery.HasLists() ? scenery.List(symtype::Model) : nullptr;
  for (int i = 0; models && i < models->Count(); ++i) {
    auto* m = dynamic_cast<SymNodeModel*>(models->ObjectAt(i));
    if (!m || !outside(m->angle)) continue;
    m->Transform(identity);
    ++count;
  }
  return count;
}

int32_t RestoreEveryHundredth(SymScenery& scenery) {
  // `run` counts modified includes and models that follow one another in the chain; an item of
  // another type or an unmodified one starts it again at 0.
  int32_t run = 0, count = 0;
  for (SymItem* item = scenery.firstChild; item; item = item->Next()) {
    const uint8_t type = item->TypeId();
    if ((type != symtype::Include && type != symtype::Model) || !item->IsModified()) {
      run = 0;
      continue;
    }
    if (++run < 100) continue;
    // Set back before the test below, so a hundredth item without source text uses up its turn. Of
    // 250 in a row, the 100th and the 200th lose their mark.
    run = 0;
    // A statement a tool made has no text of its own to go back to: without its mark it would
    // vanish from the file. It keeps the mark.
    if (item->SourceSpan().empty()) continue;
    item->flags &= ~symflag::Modified;
    ++count;
  }
  return count;
}

}  // namespace viewer
