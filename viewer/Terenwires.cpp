/*
 * Measures and moves contact-wire ends over the tracks, edits poles and spans, and turns
 * power-fault lines of a log into marker includes. EditWireEnd scans the track list, asks
 * OverTrack for the rail top under both span ends and hands a new place to SymTraction::MoveEnd.
 * Markers made by LoadPowerFaults are told apart by their kind, which is how NextFaultMarker finds
 * them again among the other includes. Between calls the state lies in the scenery's objects and
 * in the caller's tag.
 */
#include "viewer/Terenwires.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/Funkcje.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "shell/Globals.h"
#include "shell/Logtools.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

double Horizontal(double x1, double z1, double x2, double z2) { return std::hypot(x2 - x1, z2 - z1); }

// The frame of a straight track (or a switch's main branch): its direction's sine and cosine and
// the along and side coordinates of a point.
struct StraightFrame {
  double s = 0, c = 1, side0 = 0;
  explicit StraightFrame(const SymTrack& t) {
    const double a = std::atan2(t.point2.z - t.point1.z, t.point2.x - t.point1.x);
    s = std::sin(a);
    c = std::cos(a);
    // Taking off point 1's own side value makes Side zero on the axis. For a track from (0, 0) to
    // (0, 10), s is 1 and c is 0, so Along is z and Side is x.
    side0 = s * t.point1.x - c * t.point1.z;
  }
  double Along(double x, double z) const { return x * c + z * s; }
  double Side(double x, double z) const { return s * x - c * z - side0; }
};

}  // namespace

// A source's row is the place of its first occurrence, compared exactly: spans fed by A, B, A get
// groups 0, 1, 0 and the list is A, B. An empty source name takes a row like the others.
std::vector<std::string> PowerSources(SymScenery& scenery) {
  std::vector<std::string> names;
  const SymList* spans = scenery.HasLists() ? scenery.List(symtype::Traction) : nullptr;
  for (int i = 0; spans && i < spans->Count(); ++i) {
    auto* span = dynamic_cast<SymTraction*>(spans->ObjectAt(i));
    if (!span) continue;
    const std::string name = span->powerSource;
    auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) at = names.insert(names.end(), name);
    span->group = int32_t(at - names.begin());
  }
  return names;
}

// `end` is written only when a span is returned. If both ends stand within reach of the anchor,
// end 0 wins.
SymTraction* SpanAtPole(const SymInclude& pole, int& end) {
  auto* span = dynamic_cast<SymTraction*>(pole.Span());
  if (!span) return nullptr;
  const SymPoint anchor = pole.Anchor();
  for (int e = 0; e < 2; ++e)
    if (SymPoint::Distance(span->wire1[e], anchor) < kPoleMatch) {
      end = e;
      return span;
    }
  return nullptr;
}

bool OverTrack(const SymTrack& t, double x, double z, double& top) {
  const SymPoint p1 = t.point1.Point(), p2 = t.point2.Point();
  if (t.IsStraight() || t.IsSwitch()) {
    const StraightFrame f(t);
    const double a = f.Along(x, z), d = f.Side(x, z);
    // The product is negative only strictly between the two ends, so a point exactly level with an
    // end is not over the track.
    if (!((a - f.Along(p1.x, p1.z)) * (a - f.Along(p2.x, p2.z)) < 0) || !(-kWireReach < d && d < kWireReach))
      return false;
    // Over the track its ends stand apart, so the chord is no zero.
    top = Horizontal(p1.x, p1.z, x, z) * (p2.y - p1.y) / Horizontal(p1.x, p1.z, p2.x, p2.z) + p1.y + kRailTop;
    return true;
  }
  const double r = t.radius;
  // Curves of a negative radius have no arc to measure against.
  if (!(r > 0)) return false;
  const SymPoint c = t.ArcCentre();
  if (!(std::fabs(Horizontal(c.x, c.z, x, z) - r) < kWireReach)) return false;
  // Each cross product tells on which side of the line from the centre through one track end the
  // point lies; the two must have different signs.
  const double cross1 = (p1.x - c.x) * (z - p1.z) - (p1.z - c.z) * (x - p1.x);
  const double cross2 = (p2.x - c.x) * (z - p2.z) - (p2.z - c.z) * (x - p2.x);
  if (!(cross1 * cross2 < 0)) return false;
  const double turn = std::fabs(t.TurnAngle());
  if (p1.y == p2.y || turn == 0) {
    top = p1.y + kRailTop;
  } else {
    // Half the angle at the centre follows from the chord to point 1: with a radius of 300 and a
    // chord of 300, asin(0.5) is 30 degrees, so 60 degrees of arc are passed. The clamp matters
    // because a point up to 2 m off the radius can push the ratio above 1, where asin gives no
    // number.
    const double half = std::clamp(Horizontal(p1.x, p1.z, x, z) / (2 * r), -1.0, 1.0);
    top = (p2.y - p1.y) * 2 * std::asin(half) / turn + p1.y + kRailTop;
  }
  return true;
}

const plat::NumberField& WireHeightField() {
  // Above 20 m no contact wire hangs; 0 puts it onto the rail top, as asked.
  static const plat::NumberField field{"Wysokość nad główką szyny [m]"_cp, 0, 20};
  return field;
}

WireEndResult EditWireEnd(SymScenery* scenery, SymTraction& span, const WireEndRequest& q) {
  WireEndResult out;
  const int end = q.end & 1;
  // Copies of the ends as they stood on entry: the measurements and the grade below use these,
  // whatever MoveEnd does to the span.
  const SymPoint ends[2] = {span.wire1[0], span.wire1[1]};
  const SymPoint e = ends[end];
  bool underE = false;
  const SymList* tracks = scenery && scenery->HasLists() ? scenery->List(symtype::Track) : nullptr;
  // The scenery enters only tracks in its track list: a pick scans them all, so without a cast.
  const int count = tracks ? tracks->Count() : 0;
  for (int i = 0; i < count; ++i) {
    SymTrack* t = EntryAt<SymTrack>(*tracks, i);
    if (!t) continue;
    // The midpoint, as SymTrack::Position gives it.
    const double mx = (double(t->point1.x) + double(t->point2.x)) * 0.5;
    const double mz = (double(t->point1.z) + double(t->point2.z)) * 0.5;
    // A coarse filter that spares the exact test for far tracks. It looks at the midpoint only.
    if (!(std::fabs(mx - e.x) < kWireSearch && std::fabs(mz - e.z) < kWireSearch)) continue;
    for (int k = 0; k < 2; ++k) {
      double top = 0;
      if (!OverTrack(*t, ends[k].x, ends[k].z, top)) continue;
      out.height[k] = plat::FormatFloat("0.###", ends[k].y - top);
      // Only a pole without a track is bound, so an earlier binding is kept. The link is made on
      // both sides, and RemovePole cuts both.
      if (SymInclude* pole = span.Pole(k); pole && !pole->Track()) {
        pole->SetTrack(t);
        t->PoleList().push_back(pole);
      }
    }
    double top = 0;
    if (!OverTrack(*t, e.x, e.z, top)) continue;
    underE = true;
    double v = top;
    if (q.setHeight) {
      v += q.wantedHeight;
    } else {
      out.measured = plat::FormatFloat("0.##", e.y - top);
      // Stands for "no height asked". The Height button tests for it with v > -1000, while Glue
      // passes it on to MoveEnd.
      v = -10000;
    }
    if (q.button == wirebutton::Glue) {
      double x = e.x, z = e.z;
      if (t->IsStraight() || t->IsSwitch()) {
        const StraightFrame f(*t);
        const double along = f.Along(e.x, e.z);
        // The wire goes to the side opposite to where it stands: an end 0.1 m on the positive side
        // lands at -0.3 m. Adding side0 turns the frame's side value back into the plain s * x - c
        // * z that the next two lines invert.
        const double l = (f.Side(e.x, e.z) > 0 ? -kStaggerStraight : kStaggerStraight) + f.side0;
        x = l * f.s + along * f.c;
        z = along * f.s - l * f.c;
      } else {
        const SymPoint c = t->ArcCentre();
        const double phi = std::atan2(e.z - c.z, e.x - c.x);
        // The end moves along its own radius, keeping its angle round the centre. With a cant of 3
        // degrees, 5.6 * tan(3°) is about 0.29, so the wire stands about 0.11 m outside the
        // track's radius.
        const double radius = double(t->radius) + kStaggerArc -
                              kStaggerCantArm * std::tan(std::fabs(t->Cant(1)) * std::numbers::pi / 180);
        x = c.x + radius * std::cos(phi);
        z = c.z + radius * std::sin(phi);
      }
      span.MoveEnd(end, x, v, z);
      out.changed = true;
    } else if (q.button == wirebutton::Height && v > -1000) {
      // Without "Ustaw" the height stays: nothing to store.
      span.MoveEnd(end, e.x, v, e.z);
      out.changed = true;
    }
    out.track = t;
    // A button acts on the first track under the end, so that a second one cannot move it again.
    // Plain measuring goes through all tracks, and later finds replace earlier ones.
    if (q.button != wirebutton::None) break;
  }
  if (q.button == wirebutton::Glue && !underE) {
    // No track below: the wire keeps the grade of the neighbouring span.
    span.LinkNeighbours();
    SymTraction* n = span.Neighbour(end);
    if (!n) return out;
    const SymPoint far = n->wire1[(n->NeighbourEnd(end) & 1) == 0 ? 1 : 0];
    const SymPoint o = ends[1 - end];
    const double oq = Horizontal(o.x, o.z, far.x, far.z);
    // A neighbour whose far end stands over the other end gives no grade.
    if (!(oq > 0)) return out;
    // Prolongs the straight line from the other end to the neighbour's far end. With the other end
    // at 5.6 m, the far point 100 m from it at 5.8 m and this end 50 m away, the height becomes
    // 5.7 m.
    const double y = o.y + Horizontal(o.x, o.z, e.x, e.z) * (far.y - o.y) / oq;
    span.MoveEnd(end, e.x, y, e.z);
    out.changed = true;
  }
  return out;
}

// 270 gives 90, 0 gives 180, and 90 goes through -90 to 270. The last test catches a tiny negative
// value that rounds to exactly 360 when 360 is added.
double HalfTurn(double angle) {
  double a = angle > 0 ? angle - 180 : angle + 180;
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360;
  return a >= 360 ? 0 : a;
}

bool TurnPole(SymInclude& pole) {
  // The identity transform writes the place back only into parameters that hold one.
  if (pole.Count() < (pole.kind == symkind::Pole ? 5 : 6)) return false;
  pole.SetAngle(HalfTurn(pole.Angle()));
  pole.Transform(SymTransform(0, 0, 0, 0, 0, 1));
  pole.UpdateGeometry();
  return true;
}

void RemoveSpan(SymTraction& span) {
  span.MarkConverted();
  span.UnlinkEnd(0);
  span.UnlinkEnd(1);
  span.SetPole(0, nullptr);
  span.SetPole(1, nullptr);
}

void RemovePole(SymInclude& pole) {
  pole.MarkConverted();
  // A copy, so that cutting the links cannot change the list under the loop.
  const std::vector<SymTraction*> spans = pole.LinkedSpans();
  for (SymTraction* s : spans)
    for (int end = 0; end < 2; ++end)
      if (s->Pole(end) == &pole) s->SetPole(end, nullptr);
  if (pole.HasExtra()) pole.SetSpan(nullptr);
  if (auto* t = dynamic_cast<SymTrack*>(pole.Track())) {
    std::erase(t->PoleList(), &pole);
    pole.SetTrack(nullptr);
  }
}

// ---- power faults ----

bool IsPowerFault(std::string_view k) {
  return k == "Voltage loss:" || k == "Pant. break:" || k == "Bad power:" || k == "Bad traction:";
}

bool FaultPlace(std::string_view rest, double& x, double& y, double& z) {
  x = y = z = 0;
  std::string r(rest.substr(0, kMaxFaultLine));
  if (const size_t at = r.find(" at "); at != std::string::npos) {
    // Drops the text before "at" and sets a comma after it, so that "EP at 10 0 20" splits into
    // "at", 10, 0, 20 and the place starts at item 1.
    r.erase(0, at + 1);
    r.replace(0, 3, "at, ");
  }
  const std::vector<std::string> items = SplitCommaText(r);
  if (items.size() < 4) return false;
  size_t first = 0;
  if (items[0] == "at")
    first = 1;
  else if (items.size() > 5)
    first = 3;
  // The reads stay inside the list: with "at" at least four items exist and 1 to 3 are read,
  // otherwise at least six exist and 3 to 5 are read.
  if (first) {
    x = TextToFloat(items[first]);
    y = TextToFloat(items[first + 1]);
    z = TextToFloat(items[first + 2]);
  }
  return true;
}

std::vector<SymInclude*> LoadPowerFaults(SymScenery& scenery, std::string_view logText) {
  std::vector<SymInclude*> made;
  SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  launcher::ForEachLogLine(logText, [&](std::string_view keyword, std::string_view rest) {
    if (!IsPowerFault(keyword)) return;
    double x = 0, y = 0, z = 0;
    if (!FaultPlace(rest, x, y, z)) return;
    auto* marker = new SymInclude(&scenery);
    marker->kind = symkind::Hidden;
    // Set as words, not parameters: a marker is no change of the scenery's files.
    marker->SetWords({"", keyword, "", "", "", ""});
    marker->SetPosition(SymPoint(x, y, z));
    // The list name is the keyword without its colon. Cutting one character is sound because
    // IsPowerFault has matched a whole keyword.
    if (includes) includes->Add(keyword.substr(0, keyword.size() - 1), marker);
    marker->UpdateGeometry();
    if (scenery.firstChild)
      scenery.firstChild->AppendToChain(marker);
    else
      scenery.firstChild = marker;
    made.push_back(marker);
  });
  return made;
}

SymInclude* NextFaultMarker(const SymList* includes, int32_t& tag) {
  const int count = includes ? includes->Count() : 0;
  if (count == 0) return nullptr;
  int wraps = 0;
  for (;;) {
    if (tag >= count || tag < 0) {
      tag = 0;
      ++wraps;
    }
    auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(tag));
    ++tag;
    if (inc && inc->kind == symkind::Hidden) return inc;
    // Two wraps are needed when the search starts in the middle: the first one only leads to the
    // entries before the start, and the second proves that the whole list was seen.
    if (wraps >= 2) return nullptr;
  }
}

}  // namespace viewer
