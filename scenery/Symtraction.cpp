/*
 * Reads and writes a span of overhead wire, keeps it joined to poles and neighbouring spans, and
 * edits it along with those joins. Joins are found by geometry: LinkNeighbours looks through the
 * current scenery's lists for points that coincide with the span's ends. SetPole, LinkEnd and
 * UnlinkEnd update both sides of a join together, while Reverse swaps the pointers directly and
 * repairs the neighbours itself. New objects are chained right after the span and listed when
 * there is a list. The track methods use the poles already held, so links must be found first.
 */
#include "scenery/Symtraction.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

// Spans whose end-1 points lie this far apart are not compared end by end.
constexpr double kNeighbourReach = 300;
// Tracks whose reference point lies farther than this from the span (in x or in z) are not tried.
constexpr double kTrackReach = 500;
// How far beside a track (or off its arc) a pole may stand.
constexpr double kTrackSide = 2;

// Whether a span end (x, z) stands beside the track: along a straight track (or a switch's main
// branch) between its ends and less than 2 m to its side; on an arc less than 2 m off the radius
// and between the rays from the centre through the two ends.
bool BesideTrack(const SymTrack& t, double e, double f, double* off = nullptr) {
  const double x1 = t.point1.x, z1 = t.point1.z, x2 = t.point2.x, z2 = t.point2.z;
  if (t.IsSwitch() || t.IsStraight()) {
    const double a = std::atan2(z2 - z1, x2 - x1);
    const double c = std::cos(a), s = std::sin(a);
    // Turning into the track's own axis gives a distance along it and a signed distance to its
    // side. For a track from (0, 0) to (10, 0), the point (4, 1.5) gives along 4 and side -1.5 and
    // passes; a point at x = 10 fails, as the limits are strict.
    const double along = e * c + f * s, p1 = x1 * c + z1 * s, p2 = x2 * c + z2 * s;
    const double side = e * s - f * c - (x1 * s - z1 * c);
    // Written even when the answer is false, and left untouched for a curve without a positive
    // radius, so look at the result before using the offset.
    if (off) *off = std::fabs(side);
    return std::min(p1, p2) < along && along < std::max(p1, p2) && -kTrackSide < side && side < kTrackSide;
  }
  if (!(t.radius > 0)) return false;
  const SymPoint centre = t.ArcCentre();
  const double cx = centre.x, cz = centre.z;
  const double radial = std::fabs(std::hypot(e - cx, f - cz) - t.radius);
  if (off) *off = radial;
  if (!(radial < kTrackSide)) return false;
  // The sign of each cross product tells on which side of that end's ray the point lies. The signs
  // must differ; a point exactly on a ray gives zero and is rejected.
  const double cross1 = (x1 - cx) * (f - cz) - (z1 - cz) * (e - cx);
  const double cross2 = (x2 - cx) * (f - cz) - (z2 - cz) * (e - cx);
  return cross1 * cross2 < 0;
}

bool IsPole(const SymInclude& inc) { return inc.kind == symkind::Pole || inc.kind == symkind::ArmPole; }

// Searches the current scenery, not the span's owner. Callers take null to mean there is nothing
// to search or to register with.
SymList* IndexOf(int typeId) {
  return CurrentScenery && CurrentScenery->HasLists() ? CurrentScenery->List(typeId) : nullptr;
}

}  // namespace

// The first arm wins when it is not zero. An arm of 3 at angle 90 on a pole at (100, 5, 200) gives
// (100, 5, 197), because z falls as the sine grows.
SymPoint PoleAnchor(const SymInclude& pole) {
  const SymPoint position = pole.Position();
  if (pole.kind != symkind::ArmPole) return position;
  const double d = pole.Arm() != 0 ? pole.Arm() : pole.SecondArm();
  if (d == 0) return position;
  const double a = pole.Angle() * std::numbers::pi / 180;
  return {position.x + d * std::cos(a), position.y, position.z - d * std::sin(a)};
}

// Wire points and endWords are not copied, so the caller must fill in both ends of both wires
// before the copy is used.
SymTraction::SymTraction(const SymTraction& o) : SymNode(o.Owner()) {
  // A copy has no source text of its own: it never owns the buffer it was read from.
  flags = o.flags & ~symflag::OwnsSource;
  maxRange = o.maxRange;
  minRange = o.minRange;
  SetNodeName("none");
  powerSource = o.powerSource;
  spare = o.spare;
  group = o.group;
  firstNumber = o.firstNumber;
  secondNumber = o.secondNumber;
  firstReal = o.firstReal;
  material = o.material;
  firstByte = o.firstByte;
  secondByte = o.secondByte;
  secondReal = o.secondReal;
  thirdReal = o.thirdReal;
  thirdByte = o.thirdByte;
  fourthReal = o.fourthReal;
  visible = o.visible;
  event = o.event;
  parallel = o.parallel;
}

// A pole standing at both ends keeps its list entry through the first SetPole and loses it in the
// second.
SymTraction::~SymTraction() {
  UnlinkEnd(0);
  UnlinkEnd(1);
  SetPole(0, nullptr);
  SetPole(1, nullptr);
}

// A table of steps: index picks the step, the step binds a member to f, and the returned letter
// tells the caller how to treat it. Steps that assign index make the caller go on at the number
// after it.
char SymTraction::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      return ' ';
    case 1:
      f.SetShared(powerSource);
      return 'S';
    case 2:
      f.Set(firstNumber);
      return 'W';
    case 3:
      f.Set(secondNumber);
      return 'W';
    case 4:
      f.Set(firstReal);
      return 'P';
    case 5:
      f.SetShared(material);
      return 'S';
    case 6:
      f.Set(firstByte);
      return 'B';
    case 7:
      f.Set(secondByte);
      return 'B';
    case 9:
      f.Set(wire1[0]);
      return '3';
    case 11:
      f.Set(wire1[1]);
      return '3';
    case 13:
      f.Set(wire2[0]);
      return '3';
    case 15:
      f.Set(wire2[1]);
      return '3';
    case 8:
    case 10:
    case 12:
    case 14:
    case 16:
      return '~';
    case 17:
      f.Set(secondReal);
      return 'D';
    case 18:
      f.Set(thirdReal);
      return 'D';
    case 19:
      f.Set(thirdByte);
      return 'B';
    case 20:
      f.Set(fourthReal);
      return 'P';
    case 21:
      // "unvis" continues at 23, "novis" at 24, "vis" at 25; written "vis" or "novis".
      f.Word(";unvis;novis;vis;");
      // aux is the position of the chosen word in the list, and reading goes on at 21 + aux + 1,
      // so "vis" (3) leads to step 25.
      if (f.writing) aux = visible != 0 ? 3 : 2;
      return 'E';
    case 23:
    case 24:
      // Jumps over step 25, which would set visible to 1.
      index = 25;  // next 26
      return '|';
    case 25:
      if (!f.writing) visible = 1;
      return '|';
    case 26:
      // Restarts the word choice below. Left at 3 from writing "vis", aux would lead straight to
      // "endtraction" and lose both event and parallel.
      aux = 1;
      return '~';
    case 27:
      // Any sequence of "event <name>" and "parallel <name>" up to "endtraction".
      f.Word(";endtraction;event;parallel;");
      if (f.writing) {
        // aux remembers the word written last, so each name is written at most once: with both set
        // it runs 2, 3, 1, and with neither it is 1 at once.
        if (aux < 2)
          aux = !event.empty() ? 2 : !parallel.empty() ? 3 : 1;
        else if (aux == 2)
          aux = !parallel.empty() ? 3 : 1;
        else
          aux = 1;
      }
      return 'E';
    case 29:
      return ';';
    case 30:
      f.Set(event);
      index = 31;  // next 32
      return 'S';
    case 31:
      f.Set(parallel);
      return 'S';
    case 32:
      index = 26;  // next 27
      return '~';
    default:
      return '^';
  }
}

// Moves this span's own points only. Linked neighbours and poles stay where they are, and the map
// coordinates are not recomputed here.
void SymTraction::Transform(const SymTransform& atEnd1, const SymTransform& atEnd2) {
  wire1[0].Transform(atEnd1);
  wire2[0].Transform(atEnd1);
  wire1[1].Transform(atEnd2);
  wire2[1].Transform(atEnd2);
  MarkModified();
}

void SymTraction::UpdateGeometry() {
  SymPoint o;
  Origin(o);
  const double S = MapScale;
  for (int k = 0; k < 2; ++k) {
    drawing[k][0] = MapUnit(-S * (wire1[k].x + o.x) + 0.5);
    drawing[k][1] = MapUnit(-S * (wire1[k].z + o.z) + 0.5);
  }
  // The scale is negated above, so the order of the ends on the map need not follow their order in
  // the scenery; min and max keep the rectangle upright either way.
  mapRect[0] = std::min(drawing[0][0], drawing[1][0]);
  mapRect[2] = std::max(drawing[0][0], drawing[1][0]);
  mapRect[1] = std::min(drawing[0][1], drawing[1][1]);
  mapRect[3] = std::max(drawing[0][1], drawing[1][1]);
}

// ---------------------------------------------------------------------------------------------
// Links

void SymTraction::SetPole(int end, SymInclude* pole) {
  end &= 1;
  SymInclude* old = pole_[end];
  if (old == pole) return;
  // Stored before the old pole is released, so the test below sees whether that pole still stands
  // at the other end and must keep its entry. The search before adding prevents a second entry
  // when one pole serves both ends.
  pole_[end] = pole;
  if (pole && std::find(pole->LinkedSpans().begin(), pole->LinkedSpans().end(), this) == pole->LinkedSpans().end())
    pole->EditLinkedSpans().push_back(this);
  if (old && old != pole_[0] && old != pole_[1]) {
    if (old->HasExtra()) {
      auto& v = old->EditLinkedSpans();
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    if (old->Span() == this) old->SetSpan(nullptr);
  }
}

// The first span to arrive becomes the resting span; later ones are only listed by the pole.
void SymTraction::RestOnPole(int end, SymInclude* pole) {
  SetPole(end, pole);
  if (pole && !pole->Span()) pole->SetSpan(this);
}

// Clears the pointers directly, since SetPole would edit the list of a pole that is being
// destroyed.
void SymTraction::ForgetPole(const SymInclude* pole) {
  for (SymInclude*& p : pole_)
    if (p == pole) p = nullptr;
}

void SymTraction::UnlinkEnd(int end) {
  end &= 1;
  SymTraction* other = span_[end];
  if (!other) return;
  const int oe = spanEnd_[end] & 1;
  span_[end] = nullptr;
  spanEnd_[end] = 0;
  // The far side is cleared only if it still names this very end, so a link it has since made
  // elsewhere survives.
  if (other->span_[oe] == this && other->spanEnd_[oe] == end) {
    other->span_[oe] = nullptr;
    other->spanEnd_[oe] = 0;
  }
}

void SymTraction::LinkEnd(int end, SymTraction* other, int otherEnd) {
  end &= 1;
  otherEnd &= 1;
  UnlinkEnd(end);
  if (!other) return;
  // Also frees whichever third span held that end, so no one-sided link is left behind.
  other->UnlinkEnd(otherEnd);
  span_[end] = other;
  spanEnd_[end] = otherEnd;
  other->span_[otherEnd] = this;
  other->spanEnd_[otherEnd] = end;
}

void SymTraction::LinkNeighbours() {
  if (pole_[0] && pole_[1] && span_[0] && span_[1]) return;
  if (SymList* includes = IndexOf(symtype::Include)) {
    for (int end = 0; end < 2; ++end) {
      // A pole already held is never replaced, and for a free end the first match in list order
      // wins.
      if (pole_[end]) continue;
      for (int i = 0; i < includes->Count(); ++i) {
        auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
        // A removed pole is no longer written: a span linked to it would lose its pole on saving.
        if (inc && !inc->IsConverted() && IsPole(*inc) &&
            WithinDistance3D(inc->Anchor(), wire1[end], kLinkTolerance)) {
          RestOnPole(end, inc);
          break;
        }
      }
    }
  }
  if (span_[0] && span_[1]) return;
  SymList* spans = IndexOf(symtype::Traction);
  if (!spans) return;
  for (int i = 0; i < spans->Count() && !(span_[0] && span_[1]); ++i)
    if (auto* other = dynamic_cast<SymTraction*>(spans->ObjectAt(i))) LinkWith(*other);
}

void SymTraction::LinkWith(SymTraction& other) {
  // A removed span stays in the index but no longer continues the line.
  if (&other == this || other.IsConverted() || (other.span_[0] && other.span_[1])) return;
  // One test on the two end-1 points replaces up to four end comparisons, but it also limits span
  // length: two spans of 160 in line that meet at their end 2 have end-1 points 320 apart and are
  // passed over.
  if (!WithinDistance3D(wire1[0], other.wire1[0], kNeighbourReach)) return;
  for (int end = 0; end < 2; ++end) {
    if (span_[end]) continue;
    for (int oe = 0; oe < 2; ++oe)
      if (!other.span_[oe] && WithinDistance3D(wire1[end], other.wire1[oe], kLinkTolerance)) {
        LinkEnd(end, &other, oe);
        break;
      }
  }
}

// ---------------------------------------------------------------------------------------------
// Edits

void SymTraction::MoveEnd(int end, double x, double y, double z) {
  end &= 1;
  // Must run before the points change: poles and neighbours are recognised by standing at the old
  // position, and would be left behind afterwards.
  LinkNeighbours();
  SymPoint& w1 = wire1[end];
  SymPoint& w2 = wire2[end];
  w1.x = w2.x = x;
  w1.z = w2.z = z;
  // -1000 or less keeps the heights; wire 2 keeps its height above wire 1.
  const bool height = y > -1000;
  if (height) {
    // Wire 2 goes first because it needs the old height of wire 1: with heights 6 and 7.2, moving
    // to 8 gives 8 + 7.2 - 6 = 9.2.
    w2.y = y + w2.y - w1.y;
    w1.y = y;
  }
  w1.Round4();
  w2.Round4();
  if (SymTraction* n = span_[end]) {
    const int ne = spanEnd_[end] & 1;
    // The neighbour receives the rounded points themselves, so the shared end stays identical on
    // both spans.
    n->wire1[ne] = w1;
    n->wire2[ne] = w2;
    n->MarkModified();
    n->UpdateGeometry();
  }
  if (SymInclude* p = pole_[end]) {
    // The shift is measured from the pole's anchor, not from the wire's old end, so a small gap
    // within the link tolerance is not carried along.
    const SymPoint& a = p->Anchor();
    p->Transform(SymTransform(x - a.x, height ? y - a.y : 0, z - a.z, 0, 0, 1));
  }
  MarkModified();
  UpdateGeometry();
}

void SymTraction::Reverse() {
  std::swap(endWords[0], endWords[1]);
  std::swap(wire1[0], wire1[1]);
  std::swap(wire2[0], wire2[1]);
  std::swap(pole_[0], pole_[1]);
  std::swap(span_[0], span_[1]);
  std::swap(spanEnd_[0], spanEnd_[1]);
  // Each neighbour's record of which end of this span it touches turns over; a span linked to
  // itself turns its own record once per link.
  for (int end = 0; end < 2; ++end) {
    SymTraction* n = span_[end];
    if (!n) continue;
    // spanEnd_ was swapped along with the link, so it still names the right end of the neighbour.
    // If that end touched this span's end index 1, its record holds 1 and must now become 0.
    const int ne = spanEnd_[end] & 1;
    if (n == this)
      spanEnd_[end] ^= 1;
    else if (n->span_[ne] == this)
      n->spanEnd_[ne] ^= 1;
  }
  MarkModified();
  UpdateGeometry();
}

void SymTraction::AddAfter(SymTraction* copy) {
  if (SymList* spans = IndexOf(symtype::Traction)) spans->Add(copy->NodeName(), copy);
  copy->UpdateGeometry();
  // The copy must take over the rest of the chain before this span points to it, or the objects
  // behind would be lost.
  copy->SetNext(Next());
  SetNext(copy);
  copy->MarkModified();
}

SymTraction* SymTraction::AppendSpan(bool forward) {
  if (!Owner()) return nullptr;
  auto* copy = new SymTraction(*this);
  const SymPoint d{wire1[1].x - wire1[0].x, wire1[1].y - wire1[0].y, wire1[1].z - wire1[0].z};
  // The copy keeps this span's direction. For a span from x = 0 to 50, forward gives 50 to 100 and
  // backward gives -50 to 0. Both wires are shifted by wire 1's vector.
  const int from = forward ? 1 : 0, to = forward ? 0 : 1;
  const double sign = forward ? 1 : -1;
  for (SymPoint* w : {copy->wire1, copy->wire2}) {
    const SymPoint& here = (w == copy->wire1 ? wire1 : wire2)[from];
    w[to] = here;
    w[from] = {here.x + sign * d.x, here.y + sign * d.y, here.z + sign * d.z};
  }
  AddAfter(copy);
  return copy;
}

SymTraction* SymTraction::SplitInTwo() {
  if (!Owner()) return nullptr;
  auto* copy = new SymTraction(*this);
  // Wire 1's half vector serves both wires, so at the joint wire 2 has the same offset from wire 1
  // as at end 1, apart from rounding.
  const SymPoint h{(wire1[1].x - wire1[0].x) * 0.5, (wire1[1].y - wire1[0].y) * 0.5,
                   (wire1[1].z - wire1[0].z) * 0.5};
  for (int w = 0; w < 2; ++w) {
    const SymPoint* mine = w == 0 ? wire1 : wire2;
    SymPoint* theirs = w == 0 ? copy->wire1 : copy->wire2;
    theirs[1] = mine[1];
    theirs[0] = {mine[0].x + h.x, mine[0].y + h.y, mine[0].z + h.z};
    theirs[0].Round4();
  }
  // Taking the rounded points back from the copy makes the two halves meet exactly.
  wire1[1] = copy->wire1[0];
  wire2[1] = copy->wire2[0];
  // The second half takes over what stood at end 2: the neighbour, and the pole (which rests on
  // the second half now when it rested on this span).
  if (SymTraction* n = span_[1]) copy->LinkEnd(1, n, spanEnd_[1]);
  if (SymInclude* p = pole_[1]) {
    copy->SetPole(1, p);
    // The resting span is handed over before SetPole clears this end, which would otherwise reset
    // it to null. A pole that also stands at end 1 keeps resting on this span.
    if (p->Span() == this && p != pole_[0]) p->SetSpan(copy);
    SetPole(1, nullptr);
  }
  // Comes after the old neighbour has moved to the copy, because LinkEnd first drops whatever this
  // end still holds.
  LinkEnd(1, copy, 0);
  MarkModified();
  UpdateGeometry();
  AddAfter(copy);
  return copy;
}

SymInclude* SymTraction::CopyPoleToFreeEnd() {
  // The two negations are equal when both ends have a pole or neither has one.
  if (!pole_[0] == !pole_[1] || !Owner()) return nullptr;
  const int from = pole_[0] ? 0 : 1;
  const SymInclude& p = *pole_[from];
  auto* inc = new SymInclude(Owner());
  inc->flags = p.flags & ~symflag::OwnsSource;
  inc->kind = p.kind;
  inc->SetParameterCount(p.Count());
  for (int i = 0; i < p.Count(); ++i) inc->SetParameter(i, p.GetParameter(i));
  inc->SetAngle(p.Angle());
  inc->file = p.file;
  inc->SetArm(p.Arm());
  inc->SetSecondArm(p.SecondArm());
  inc->SetNumber(p.Number());
  inc->SetPosition(wire1[1 - from]);
  // PoleAnchor reads the kind, angle, arms and position, so those must be set by now.
  inc->SetAnchor(PoleAnchor(*inc));
  // The identity rewrites the parameters from the new position and the angle.
  inc->Transform(SymTransform(0, 0, 0, 0, 0, 1));
  inc->UpdateGeometry();
  if (SymList* includes = IndexOf(symtype::Include)) includes->Add(inc->Name(), inc);
  inc->SetNext(Next());
  SetNext(inc);
  inc->MarkModified();
  return inc;
}

void SymTraction::AttachPolesToTracks() {
  SymList* tracks = IndexOf(symtype::Track);
  if (!tracks || (!pole_[0] && !pole_[1])) return;
  for (int i = 0; i < tracks->Count(); ++i) {
    auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
    if (!t) continue;
    SymPoint ref;
    t->Position(ref);
    // Only end 1 is measured, against a square window: a track 400 away in both x and z passes
    // although it is about 566 away.
    if (!(std::fabs(ref.x - wire1[0].x) < kTrackReach && std::fabs(ref.z - wire1[0].z) < kTrackReach))
      continue;
    for (int end = 0; end < 2; ++end) {
      SymInclude* p = pole_[end];
      if (!p || p->Track() || !BesideTrack(*t, wire1[end].x, wire1[end].z)) continue;
      // Pole and track record each other, so the two lines belong together. A pole at both ends is
      // skipped the second time because it has a track by then.
      p->SetTrack(t);
      t->PoleList().push_back(p);
    }
  }
}

SymTrack* SymTraction::MeasureAgainstTracks() {
  SymList* tracks = IndexOf(symtype::Track);
  if (tracks && ((pole_[0] && !pole_[0]->Track()) || (pole_[1] && !pole_[1]->Track()))) {
    SymTrack* best[2] = {};
    double bestOff[2] = {kTrackSide, kTrackSide};
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* t = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
      if (!t) continue;
      for (int end = 0; end < 2; ++end) {
        double off = kTrackSide;
        // The strict comparison keeps the earlier track on a tie; offsets of 1.5 and then 0.4
        // leave the second track as best.
        if (pole_[end] && !pole_[end]->Track() && BesideTrack(*t, wire1[end].x, wire1[end].z, &off) &&
            off < bestOff[end])
          best[end] = t, bestOff[end] = off;
      }
    }
    for (int end = 0; end < 2; ++end) {
      // Track is tested again because a pole shared by both ends was attached in the first round
      // and would otherwise enter a pole list twice.
      if (!best[end] || pole_[end]->Track()) continue;
      pole_[end]->SetTrack(best[end]);
      best[end]->PoleList().push_back(pole_[end]);
    }
  }
  return pole_[0] ? dynamic_cast<SymTrack*>(pole_[0]->Track()) : nullptr;
}

// An empty power source still leaves its comma, so the numbers keep their places.
std::string SymTraction::ParamsText() const {
  return powerSource + "," + plat::FormatFloat("0.###", firstNumber) + "," +
         plat::FormatFloat("0.###", secondNumber);
}
