/*
 * Marks connected tracks into groups by walking their links, and carries a remembered point from
 * one scenery entry into a handle of another. A marking click ends either in a toggle of the one
 * track or in a walk that uses the marks themselves as its record of where it has been. Point
 * edits share one path: the handle row picks a vertex or end, the scene point loses the entry's
 * origin offset, and a result that is not finite is dropped before anything is stored. Only then
 * are the entry's fields written and its geometry worked out again.
 */
#include "viewer/Terenmark.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenpick.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

// Moves the run's ends on as a track of the run is reached: the end it touches goes to its other
// end.
void FollowRun(const SymTrack& t, SymPoint& a, SymPoint& b) {
  // Both ends are copied first because the tests run in order and only the first match acts. With
  // a and b both at the start track's point1, that track moves a to its point2 and leaves b, so
  // the two then span it. A track touching neither end changes nothing.
  const SymPoint p1 = t.point1, p2 = t.point2;
  if (p1 == a)
    a = p2;
  else if (p1 == b)
    b = p2;
  else if (p2 == a)
    a = p1;
  else if (p2 == b)
    b = p1;
}

// Whether the walk goes on from a track to the neighbour of link `link` under `rule`.
bool Follows(WalkRule rule, const SymTrack::Link& link) {
  if (!link.track) return false;
  switch (rule) {
    case WalkRule::AllLinks:
      return true;
    case WalkRule::StraightRun:
      // The link's code names the neighbour's touching end: 0 and 1 are its points 1 and 2, higher
      // codes lie on the second branch. A straight switch entered from its branch therefore ends
      // the run.
      return link.track->IsStraight() && (!link.track->IsSwitch() || link.code < 2);
    case WalkRule::Path:
      return link.code < 2;
  }
  return false;
}

SymPoint Rounded(SymPoint p) {
  p.Round4();
  return p;
}

SymPoint Minus(SymPoint p, const SymPoint& o) {
  p.Subtract(o);
  return p;
}

bool Finite(const SymPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// One axis of the texture fit: the pair of vertices 0..2 farthest apart along the axis.
bool FitAxis(const double pos[3], const double tex[3], double& slope, double& offset) {
  // The widest pair keeps the division well away from zero. Positions 4, 0, 10 first choose
  // vertices 0 and 2 (6 against 4), then 1 and 2 (10 against 6).
  int i = 0, j = 1;
  if (std::fabs(pos[2] - pos[0]) > std::fabs(pos[1] - pos[0])) j = 2;
  if (std::fabs(pos[2] - pos[1]) > std::fabs(pos[j] - pos[i])) i = 1, j = 2;
  const double span = pos[j] - pos[i];
  if (span == 0 || !std::isfinite(span)) return false;
  slope = (tex[j] - tex[i]) / span;
  offset = tex[i] - slope * pos[i];
  return std::isfinite(slope) && std::isfinite(offset);
}

}  // namespace

int32_t WalkMarks(SymTrack& start, int32_t from, int32_t to, WalkRule rule, SymPoint* runA, SymPoint* runB) {
  // Depth first in link order, as a recursion would: the neighbours go on the stack last first.
  static constexpr int32_t kAllLinks[] = {symtrack::ToPoint1, symtrack::ToPoint2, symtrack::ToPoint4,
                                          symtrack::ToPoint3};
  static constexpr int32_t kRouteLinks[] = {symtrack::ToPoint1, symtrack::ToPoint2};
  const int32_t* codes = rule == WalkRule::AllLinks ? kAllLinks : kRouteLinks;
  const int count = rule == WalkRule::AllLinks ? 4 : 2;
  int32_t marked = 0;
  std::vector<SymTrack*> stack{&start};
  while (!stack.empty()) {
    SymTrack* e = stack.back();
    stack.pop_back();
    const int32_t mark = e->GroupMark();
    // This test is what ends the walk. A track may be on the stack several times, but after its
    // first visit it carries `to` and is dropped, so rings end too. When `from` equals `to`,
    // nothing is marked.
    if (mark == to || mark != from) continue;
    e->SetGroupMark(to);
    ++marked;
    if (rule == WalkRule::StraightRun && runA && runB) FollowRun(*e, *runA, *runB);
    for (int k = count - 1; k >= 0; --k) {
      // A track without a second branch has no links there (and makes no block for asking).
      if (codes[k] >= symtrack::ToPoint3 && !e->HasBranchBlock()) continue;
      const SymTrack::Link link = e->LinkByCode(codes[k]);
      if (Follows(rule, link)) stack.push_back(link.track);
    }
  }
  return marked;
}

MarkOutcome MarkTracks(SymTrack& track, int32_t mode, SymPoint& runA, SymPoint& runB) {
  MarkOutcome out;
  const int32_t g = track.GroupMark();
  switch (mode) {
    case markmode::Limit:
    case markmode::RotationPoint:
      // A mark of 1 or 3 bounds a later flood, which starts from mark 0 and stops at other marks.
      // Any mark already there is cleared, whichever of the two modes set it.
      track.SetGroupMark(g != 0 ? 0 : mode);
      out.marked = 1;
      out.deselect = true;
      break;
    case markmode::Flood:
      // The start's own mark becomes `from`, so clearing spreads only over tracks with that same
      // mark: a click on a 2 leaves neighbouring 1s and 3s as they are.
      out.marked = WalkMarks(track, g, g != 0 ? 0 : 2, WalkRule::AllLinks);
      break;
    case markmode::StraightRun:
    case markmode::Path: {
      const bool run = mode == markmode::StraightRun;
      // Both ends must start on a point of the clicked track, or FollowRun would find no match and
      // the run would never grow.
      runA = runB = track.point1;
      out.marked = WalkMarks(track, g, g == 0 ? 2 : 0, run ? WalkRule::StraightRun : WalkRule::Path,
                             run ? &runA : nullptr, run ? &runB : nullptr);
      if (run && !(runA == runB)) {
        // The angle is measured from the z axis towards x. A run has no sense of direction, so a
        // negative angle is turned by half a circle: dx = -1, dz = 1 gives -45 degrees, kept as
        // 135.
        double angle = std::atan2(runB.x - runA.x, runB.z - runA.z);
        if (angle < 0) angle += std::numbers::pi;
        out.runKnown = true;
        out.runAngle = angle;
      }
      break;
    }
    default:
      break;
  }
  return out;
}

void ClearGroups(SymScenery& scenery) {
  if (!scenery.HasLists()) return;
  for (int type : {int(symtype::Track), int(symtype::Include), int(symtype::Triangles), int(symtype::TriangleStrip),
                   int(symtype::TriangleFan), int(symtype::Traction), int(symtype::Model)}) {
    const SymList* list = scenery.List(type);
    if (!list) continue;
    for (int i = 0; i < list->Count(); ++i) {
      SymItem* item = list->ObjectAt(i);
      if (!item) continue;
      item->flags &= ~symflag::Moved;
      // Only tracks carry a group mark; the cast relies on the track list holding nothing but
      // tracks.
      if (type == symtype::Track) static_cast<SymTrack*>(item)->SetGroupMark(0);
    }
  }
}

int32_t VertexOfMode(int32_t mode, int32_t count) {
  int32_t v = -1;
  switch (mode) {
    case pointset::Point1:
      v = 0;
      break;
    case pointset::Point2:
      v = 1;
      break;
    case pointset::Point3:
      v = count == 3 ? 2 : count - 2;
      break;
    case pointset::Point4:
      v = count >= 4 ? count - 1 : -1;
      break;
    default:
      break;
  }
  // The range check also covers nodes too short for the row, such as Point2 on a single vertex.
  // With six vertices, Point3 gives 4 and Point4 gives 5.
  return v >= 0 && v < count ? v : -1;
}

SymPoint OriginOf(SymItem& entry) {
  SymPoint o;
  entry.Origin(o);
  return o;
}

MemoryTake TakeMemoryPoint(uint8_t layer, int32_t mode, SymItem* selectedTrack, SymItem* selectedWire,
                           SymInclude* selectedItem) {
  MemoryTake take;
  auto taken = [&take](SymItem& owner, const SymPoint& p) {
    take.taken = true;
    take.point = p;
    take.point.Add(OriginOf(owner));
  };
  if (layer == symtype::Triangles) {
    auto* node = dynamic_cast<SymTriangles*>(selectedTrack);
    if (!node) return take;
    // Set before a vertex is looked for, so the node is still reported when the row names none of
    // its vertices.
    take.reached = true;
    take.entry = node;
    const int32_t v = VertexOfMode(mode, node->Count());
    if (v >= 0) taken(*node, node->vertices.Position(size_t(v)));
    return take;
  }
  if (layer == symtype::Traction) {
    take.reached = true;
    take.entry = selectedTrack;
    // A selected span wins over a selected pole, even when the row is neither of its ends and no
    // point is taken. The pole's anchor is taken whatever the row.
    if (auto* span = dynamic_cast<SymTraction*>(selectedWire)) {
      if (mode == pointset::Point1) taken(*span, span->wire1[0]);
      if (mode == pointset::Point2) taken(*span, span->wire1[1]);
    } else if (selectedItem) {
      taken(*selectedItem, selectedItem->Anchor());
    }
    return take;
  }
  // The other layers name tracks; the sound layer's selection is a sound node, which has none of
  // a track's points.
  auto* track = dynamic_cast<SymTrack*>(selectedTrack);
  if (!track) return take;
  take.reached = true;
  take.entry = track;
  if (mode == pointset::Point1) taken(*track, track->point1);
  if (mode == pointset::Point2) taken(*track, track->point2);
  if (mode == pointset::Point4 && track->HasBranch()) taken(*track, static_cast<const SymTrack&>(*track).Point(4));
  return take;
}

TextureFit FitTexture(const SymTriangles& node) {
  TextureFit fit;
  if (node.Count() < 3) return fit;
  double x[3], z[3], u[3], v[3];
  for (size_t i = 0; i < 3; ++i) {
    const SymVertex p = node.vertices[i];
    // Height plays no part in the fit: u depends on x alone and v on z alone.
    x[i] = p.x, z[i] = p.z, u[i] = p.u, v[i] = p.v;
  }
  fit.uKnown = FitAxis(x, u, fit.a, fit.b);
  fit.vKnown = FitAxis(z, v, fit.c, fit.d);
  return fit;
}

bool PutPointOnTriangle(SymTriangles& node, int32_t mode, const SymPoint& memory) {
  const int32_t index = VertexOfMode(mode, node.Count());
  if (index < 0) return false;
  const SymPoint local = Rounded(Minus(memory, OriginOf(node)));
  if (!Finite(local)) return false;
  // The fit is made from the vertices as they stand before the move.
  const TextureFit fit = FitTexture(node);
  // The whole vertex is copied, changed and set back, so an unknown map leaves its old u or v.
  // With x 0 and 10 carrying u 0 and 5, a move to x = 20 gives u = 10.
  SymVertex v = node.vertices[size_t(index)];
  v.x = local.x, v.y = local.y, v.z = local.z;
  if (fit.uKnown) v.u = fit.a * local.x + fit.b;
  if (fit.vKnown) v.v = fit.c * local.z + fit.d;
  node.vertices.Set(size_t(index), v);
  node.MarkModified();
  node.UpdateGeometry();
  return true;
}

int32_t StitchCornerMode(SymTriangles& node, const SymPoint& memory) {
  static const int32_t kModes[3] = {pointset::Point1, pointset::Point2, pointset::Point3};
  const SymPoint origin = OriginOf(node);
  int32_t mode = 0;
  // The limit is also the first best distance, and only a smaller one replaces it: distances 20,
  // 12, 12 choose Point2.
  double best = 20;
  for (size_t i = 0; i < 3 && i < size_t(node.Count()); ++i) {
    SymPoint p = node.vertices.Position(i);
    p.Add(origin);
    const double d = std::hypot(p.x - memory.x, p.z - memory.z);
    if (d < best) best = d, mode = kModes[i];
  }
  return mode;
}

EditOutcome PutPointOnTrack(SymTrack& track, int32_t mode, const SymPoint& memory) {
  EditOutcome out;
  const int end = mode == pointset::Point1 ? 1 : mode == pointset::Point2 ? 2 : 0;
  if (end == 0) return out;
  const SymPoint local = Rounded(Minus(memory, OriginOf(track)));
  if (!Finite(local)) return out;
  const SymTrack::Link link = track.LinkByCode(end - 1);
  SymTrack* n = link.track;
  if (n && n != &track && n->IsSwitch()) {
    out.refusal = "Koniec toru " + track.Name() + " jest połączony ze zwrotnicą "_cp.data() + n->Name() +
                  "; punktu nie przeniesiono."_cp.data();
    return out;
  }
  // A switch's branch starts where its main route does: it moves with it.
  if (end == 1 && track.HasBranch() && track.Point(3) == track.point1) track.Point(3) = local;
  track.Point(end) = local;
  track.MarkModified();
  if (n) {
    // The neighbour may lie under another origin, so its point is worked out from the scene point
    // again, not copied from `local`. For memory x = 150, an origin at 100 stores 50 and an origin
    // at 0 stores 150.
    n->Point((link.code & 3) + 1) = Rounded(Minus(memory, OriginOf(*n)));
    n->MarkModified();
    // Both touching ends are in place before either track is fitted, and geometry is updated only
    // after both fits. A track joined to itself is fitted once.
    if (n != &track) n->FitToNeighbours(0);
    track.FitToNeighbours(0);
    n->UpdateGeometry();
  }
  track.UpdateGeometry();
  out.changed = true;
  return out;
}

bool PutPointOnSpan(SymTraction& span, int32_t mode, const SymPoint& memory) {
  // Span ends count from 0, unlike a track's points, so -1 stands for a row that names no end.
  const int end = mode == pointset::Point1 ? 0 : mode == pointset::Point2 ? 1 : -1;
  if (end < 0) return false;
  const SymPoint local = Minus(memory, OriginOf(span));
  if (!Finite(local)) return false;
  span.MoveEnd(end, local.x, local.y, local.z);
  return true;
}

std::string MemoryHint(const SymPoint& p) {
  return "x=" + plat::FormatFloat("0.###", p.x) + ", y=" + plat::FormatFloat("0.###", p.y) +
         ", z=" + plat::FormatFloat("0.###", p.z);
}

}  // namespace viewer
