/*
 * Lifts a scenery's entries onto a height profile, gathers entries inside a turned rectangle into
 * the moved set, cuts the rest away, and stretches what lay in a remembered rectangle onto the
 * current one. UpdateRegionRect turns the corners in TerenView into four signed lines, and the
 * region tests read these or their saved copy. AddRegionToMovedSet sets the Moved flag that
 * RemoveOutsideMovedSet and DrawScalingPreview go by, and saves the rectangle ScalingMap needs.
 * ScalingMap must succeed before ScaleRegionObjects or the preview does anything. Entries hold
 * local coordinates, so their origin is added before a test or mapping.
 */
#include "viewer/Profileregion.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "canvas/Mapcanvas.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Symevent.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenmark.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

SymPoint Plus(SymPoint p, const SymPoint& o) {
  p.Add(o);
  return p;
}

SymPoint Less(SymPoint p, const SymPoint& o) {
  p.Subtract(o);
  return p;
}

// To 0.0001 as the stored files keep coordinates (Sympoint's rule), so that one point mapped
// twice lands on the same value and closed joints stay closed.
double Tenths4(double v) { return std::floor(v * 10000.0 + 0.5) / 10000.0; }

// A missing list means no entries; null slots and entries already converted are passed over, so fn
// sees only what is still part of the scenery.
template <class Fn>
void EachOfList(SymScenery& scenery, int type, Fn fn) {
  const SymList* list = scenery.List(type);
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i)
    if (SymItem* item = list->ObjectAt(i); item && !item->IsConverted()) fn(*item);
}

// ---- heights ----

// A local point's new height (in its own frame) from the profile read at its place in the scene.
double LiftedY(const HeightProfile& profile, const SymPoint& local, const SymPoint& origin) {
  return profile.ProfileHeightAt(Plus(local, origin)) - origin.y;
}

// One branch of a track (ends a and b): the control vectors taken as absolute points take the
// profile's height at their own place, and are made relative to the lifted ends again.
bool LiftBranch(SymTrack& t, int a, int b, const HeightProfile& profile, const SymPoint& origin) {
  // An end and its control point are lifted separately because the profile may differ between
  // them, and the vector's new y is the difference. An end lifted to 1.0 whose control point is
  // lifted to 1.2 gets a vector y of 0.2. The vector's x and z are kept, so the curve does not
  // shift in plan.
  SymPoint pa = t.Point(a), pb = t.Point(b);
  SymPoint ca = Plus(pa, t.Vector(a)), cb = Plus(pb, t.Vector(b));
  const SymPoint oldPa = pa, oldPb = pb, oldVa = t.Vector(a), oldVb = t.Vector(b);
  ca.y = LiftedY(profile, ca, origin);
  cb.y = LiftedY(profile, cb, origin);
  pa.y = LiftedY(profile, pa, origin);
  pb.y = LiftedY(profile, pb, origin);
  SymPoint va = oldVa, vb = oldVb;
  va.y = Tenths4(ca.y - pa.y);
  vb.y = Tenths4(cb.y - pb.y);
  // With all four results equal to the old values nothing is stored, and LiftTrack leaves the
  // track unmarked.
  const bool changed = !(pa == oldPa) || !(pb == oldPb) || !(va == oldVa) || !(vb == oldVb);
  if (!changed) return false;
  t.Point(a) = pa;
  t.Point(b) = pb;
  t.Vector(a) = va;
  t.Vector(b) = vb;
  return true;
}

bool LiftTrack(SymTrack& t, const HeightProfile& profile) {
  const SymPoint origin = OriginOf(t);
  bool changed = LiftBranch(t, 1, 2, profile, origin);
  // The call stands before "|| changed" on purpose: the other way round, a change in the first
  // branch would skip lifting the second.
  if (t.HasBranch()) changed = LiftBranch(t, 3, 4, profile, origin) || changed;
  if (changed) t.MarkModified();
  return changed;
}

bool LiftInclude(SymInclude& include, const HeightProfile& profile) {
  const SymPoint origin = OriginOf(include);
  const SymPoint before = include.Position();
  // An include is moved by a transform, not by writing a field, so the step is the difference
  // between the two heights, and the position is read back to see whether it took effect.
  const double y = LiftedY(profile, before, origin);
  if (y == before.y) return false;
  include.Transform(SymTransform(0, y - before.y, 0, 0, 0, 1));
  if (include.Position() == before) return false;  // a kind that reads no position
  include.MarkModified();
  return true;
}

bool LiftSpan(SymTraction& span, const HeightProfile& profile) {
  const SymPoint origin = OriginOf(span);
  bool any = false;
  for (SymPoint* p : {&span.wire1[0], &span.wire1[1], &span.wire2[0], &span.wire2[1]}) {
    const double y = LiftedY(profile, *p, origin);
    any |= y != p->y;
    p->y = y;
  }
  if (!any) return false;
  // The span is rebuilt from its fields whenever one of its heights changed: a wire's height
  // left unsaved would be lost with the next load.
  span.MarkModified();
  return true;
}

// A vertex of the 100 m terrain grid ("NMT"): x and z whole multiples of 100 m.
bool OnGrid(double v) { return std::trunc(v * 0.01) * 100.0 == v; }

bool LiftTriangles(SymTriangles& node, const HeightProfile& profile, bool keepGrid) {
  const SymPoint origin = OriginOf(node);
  bool changed = false;
  for (size_t i = 0; i < node.vertices.size(); ++i) {
    // A copy of the vertex: a new height reaches the node only through Set below.
    SymVertex v = node.vertices.At(i);
    const SymPoint world = Plus(v.Position(), origin);
    // The grid test needs scene coordinates: with an origin x of 50, a local x of 50 stands at 100
    // and counts as on the grid. Both x and z must be on it for the vertex to stay.
    if (keepGrid && OnGrid(world.x) && OnGrid(world.z)) continue;
    const double y = profile.ProfileHeightAt(world) - origin.y;
    if (y == v.y) continue;
    v.y = y;
    node.vertices.Set(i, v);
    changed = true;
  }
  if (changed) node.MarkModified();
  return changed;
}

// The position must belong to the item passed with it: the height is written through the
// reference, while the item supplies the origin and takes the modified mark.
bool LiftPoint(SymItem& item, SymNumberPoint& position, const HeightProfile& profile) {
  const SymPoint origin = OriginOf(item);
  const SymPoint p = position;
  const double y = LiftedY(profile, p, origin);
  if (y == p.y) return false;
  position.y = y;
  item.MarkModified();
  return true;
}

// ---- the region ----

SymPoint AlongE1(double s, double c) { return {s, 0, c}; }

double DotXZ(const SymPoint& p, const SymPoint& e) { return p.x * e.x + p.z * e.z; }

// Opposite sides share one normal direction, so an inner point lies past one and short of the
// other, which gives the mixed signs. UpdateRegionRect orients the normals to match. Points on an
// edge count as inside.
bool InsideSides(const NormalLine sides[4], const SymPoint& q) {
  return NormalLineValue(sides[0], q) >= 0 && NormalLineValue(sides[1], q) <= 0 &&
         NormalLineValue(sides[2], q) <= 0 && NormalLineValue(sides[3], q) >= 0;
}

// The point an entry joins the group by (each type's own rule); false for other entries.
bool InsideByKind(const TerenView& view, SymItem& item) {
  const SymPoint origin = OriginOf(item);
  auto in = [&](const SymPoint& p) { return InsideRegion(view, Plus(p, origin)); };
  switch (item.TypeId()) {
    // Either main end is enough, so a track crossing the edge joins whole. The ends of a second
    // branch are not asked.
    case symtype::Track: {
      auto& t = static_cast<SymTrack&>(item);
      return in(t.point1) || in(t.point2);
    }
    // Only the first wire decides; the second follows it.
    case symtype::Traction: {
      auto& s = static_cast<SymTraction&>(item);
      return in(s.wire1[0]) || in(s.wire1[1]);
    }
    case symtype::Model:
    case symtype::Triangles: {
      auto* node = dynamic_cast<SymNode*>(&item);
      if (!node) return false;
      SymPoint p;
      node->Position(p);
      return in(p);
    }
    case symtype::Include:
      return in(static_cast<SymInclude&>(item).Position());
    // Sounds, memory cells and events do not join through the rectangle, so RemoveOutsideMovedSet
    // takes them away unless their Moved flag was set elsewhere.
    default:
      return false;
  }
}

// The statements of the cut into the separate file (none: nowhere).
class WriterStream : public SymStream {
 public:
  explicit WriterStream(plat::AtomicFileWriter* writer) : writer_(writer) {}
  void Write(std::string_view bytes) override {
    // After the first failed write ok stays false and later statements are dropped, so one check
    // at the end covers them all. Without a writer ok stays true.
    if (writer_ && ok) ok = writer_->Write(bytes);
  }
  bool ok = true;

 private:
  plat::AtomicFileWriter* writer_;
};

// ---- scaling ----

// Maps a local point's x and z through the scene; true when it moved.
bool MapLocal(const TerenView& view, SymPoint& local, const SymPoint& origin) {
  SymPoint world = Plus(local, origin);
  if (!ScalePointInRegion(view, world)) return false;
  // Rounding is done on the local value, the one that gets stored. Height passes through
  // untouched.
  const SymPoint mapped{Tenths4(world.x - origin.x), local.y, Tenths4(world.z - origin.z)};
  if (mapped == local) return false;
  local = mapped;
  return true;
}

bool ScaleBranch(const TerenView& view, SymTrack& t, int a, int b, const SymPoint& origin) {
  SymPoint pa = t.Point(a), pb = t.Point(b);
  // Control points are mapped as points of their own, since each may lie on a different side of
  // the saved rectangle's edge. If an end moves from z 0 to 5 while its control point at z 10 lies
  // outside, the vector shrinks from 10 to 5.
  SymPoint ca = Plus(pa, t.Vector(a)), cb = Plus(pb, t.Vector(b));
  bool moved = MapLocal(view, pa, origin);
  moved = MapLocal(view, pb, origin) || moved;
  bool vectors = MapLocal(view, ca, origin);
  vectors = MapLocal(view, cb, origin) || vectors;
  if (!moved && !vectors) return false;
  SymPoint va = Less(ca, pa), vb = Less(cb, pb);
  va.x = Tenths4(va.x), va.z = Tenths4(va.z), vb.x = Tenths4(vb.x), vb.z = Tenths4(vb.z);
  t.Point(a) = pa;
  t.Point(b) = pb;
  t.Vector(a) = va;
  t.Vector(b) = vb;
  return true;
}

}  // namespace

// ---- lines and the profile ----

void SetNormalLine(NormalLine& line, const SymPoint& point, double nx, double nz, double constant) {
  line.Point = point;
  line.NormalX = nx;
  line.NormalZ = nz;
  line.Constant = constant;
}

// With a normal of unit length, as the callers here build it from a sine and cosine, the value is
// the signed distance to the line. The interpolation relies on that.
double NormalLineValue(const NormalLine& line, const SymPoint& q) {
  return line.NormalX * q.x + line.NormalZ * q.z - line.Constant;
}

void SetProfileLine(NormalLine& line, int32_t /*chainage*/, double x, double y, double z, double bearing) {
  // The normal points along the route, so a positive value means the point has passed the line.
  // Bearing 0 gives the normal (0, 1) in x and z, bearing 90 gives (1, 0); a row at x = 500 with
  // bearing 90 therefore has the constant 500.
  const double theta = (90.0 - bearing) * std::numbers::pi / 180.0;
  const double nz = std::sin(theta), nx = std::cos(theta);
  SetNormalLine(line, SymPoint(x, y, z), nx, nz, nx * x + nz * z);
}

// Walks the lines in route order, keeping the nearest one already passed, until the first one
// still ahead. The profile is added to the point's present height, so lifting the same scenery a
// second time raises it again.
double HeightProfile::InterpolateProfile(const SymPoint& q) const {
  const int32_t n = ProfileLineCount();
  // Fewer than two lines enclose nothing: there is no line ahead to read.
  if (n < 2) return q.y;
  // The negated comparison also turns away values that are not numbers. A point exactly on the
  // last line, or on the first one below, keeps its height.
  if (!(NormalLineValue(ProfileLines[size_t(n - 1)], q) < 0)) return q.y;
  double best = NormalLineValue(ProfileLines[0], q);
  if (!(best > 0)) return q.y;
  int32_t e = 0;
  for (int32_t i = 1; i < n; ++i) {
    const double v = NormalLineValue(ProfileLines[size_t(i)], q);
    if (v == 0) return q.y + ProfileLines[size_t(i)].Point.y;
    // Cross lines need not be parallel, so the nearest passed line is found by distance instead of
    // being taken as the one before i.
    if (v > 0 && v < best) {
      best = v;
      e = i;
    } else if (v < 0) {
      const double t = best / (best - v);
      return q.y + (1 - t) * ProfileLines[size_t(e)].Point.y + t * ProfileLines[size_t(i)].Point.y;
    }
  }
  // Lines out of order (or not numbers) leave no line ahead: the height stays.
  return q.y;
}

double HeightProfile::ProfileHeightAt(const SymPoint& q) const {
  // The window limits x alone and its bounds are included; written this way, an x that is not a
  // number also keeps its height.
  if (!(q.x >= WindowMinX && q.x <= WindowMaxX)) return q.y;
  const double h = InterpolateProfile(q);
  // The cut goes towards zero: 2.3456 becomes 2.345 and -2.3456 becomes -2.345.
  const double r = std::trunc(h * 1000.0) * 0.001;
  if (!std::isfinite(r)) return q.y;
  // Handing back q.y itself lets callers detect "no change" by plain equality, so negligible lifts
  // do not mark entries modified.
  return std::fabs(r - q.y) >= 0.001 ? r : q.y;
}

HeightProfile BuiltInProfile() { return {}; }

// Each helper returns true once per changed entry, and the sum counts those, so a triangle node
// with many lifted vertices adds one.
int32_t LiftHeights(SymScenery& scenery, const HeightProfile& profile, bool keepGrid) {
  int32_t changed = 0;
  if (profile.ProfileLineCount() < 2) return 0;
  EachOfList(scenery, symtype::Track, [&](SymItem& i) { changed += LiftTrack(static_cast<SymTrack&>(i), profile); });
  EachOfList(scenery, symtype::Include, [&](SymItem& i) {
    if (auto* inc = dynamic_cast<SymInclude*>(&i)) changed += LiftInclude(*inc, profile);
  });
  EachOfList(scenery, symtype::Traction, [&](SymItem& i) {
    if (auto* span = dynamic_cast<SymTraction*>(&i)) changed += LiftSpan(*span, profile);
  });
  EachOfList(scenery, symtype::Triangles, [&](SymItem& i) {
    if (auto* node = dynamic_cast<SymTriangles*>(&i)) changed += LiftTriangles(*node, profile, keepGrid);
  });
  for (int type : {int(symtype::Model), int(symtype::Sound), int(symtype::MemCell)})
    EachOfList(scenery, type, [&](SymItem& i) {
      if (auto* node = dynamic_cast<SymPlacedNode*>(&i)) changed += LiftPoint(i, node->position, profile);
    });
  // Among events only those that are SymPutValues carry a position to lift; the cast passes over
  // the rest.
  EachOfList(scenery, symtype::Event, [&](SymItem& i) {
    if (auto* put = dynamic_cast<SymPutValues*>(&i)) changed += LiftPoint(i, put->position, profile);
  });
  return changed;
}

// ---- the region ----

void UpdateRegionRect(TerenView& view) {
  double& angle = view.RegionParams[0];
  const double pi = std::numbers::pi;
  // A typed angle that is not a number counts as no turn; any other is brought back in one step.
  if (!std::isfinite(angle)) angle = 0;
  // A rectangle turned by half a circle covers the same area, so multiples of pi can be dropped:
  // 2.0 becomes about -1.14. The result is written back to RegionParams through the reference.
  angle = std::remainder(angle, pi);  // within [-pi/2, pi/2]
  const double s = std::sin(angle), c = std::cos(angle);
  view.RegionParams[1] = s;
  view.RegionParams[2] = -c;
  const SymPoint e1 = AlongE1(s, c), e2{-c, 0, s};
  SymPoint r0, r2;
  r0.x = view.RegionCorners[0].x;
  r2.x = view.RegionCorners[2].x;
  // For a negative angle the two z values change places, or the turned sides would cross over.
  // Take corners (10, 0) and (0, 20) in x and z, with s = -0.6 and c = 0.8: the swap gives v = 0
  // and cc = -20, where v must not be below cc. Unswapped they would be -12 and -8, and no point
  // would be inside.
  if (angle >= 0) {
    r0.z = view.RegionCorners[0].z;
    r2.z = view.RegionCorners[2].z;
  } else {
    r0.z = view.RegionCorners[2].z;
    r2.z = view.RegionCorners[0].z;
  }
  // e1 and e2 are unit vectors at right angles, so two dot products place a point. Corner 1 takes
  // its e1 share from corner 0 and its e2 share from corner 2; corner 3 does the reverse. At angle
  // 0, corners (10, 0) and (0, 20) give (0, 0) and (10, 20).
  const double t = DotXZ(r0, e1), v = DotXZ(r2, e2), b = DotXZ(r2, e1), cc = DotXZ(r0, e2);
  const SymPoint r1{t * e1.x + v * e2.x, 0, t * e1.z + v * e2.z};
  const SymPoint r3{b * e1.x + cc * e2.x, 0, b * e1.z + cc * e2.z};
  SymPoint* rc = view.RotatedCorners;
  rc[0] = r0, rc[1] = r1, rc[2] = r2, rc[3] = r3;
  NormalLine* sides = view.RegionSides;
  // c is not negative in this range of angles, so this tells whether b exceeds t. If not, normal
  // and constants are negated, which keeps side 0 non-negative and side 2 non-positive for points
  // between them.
  if (r1.z < r2.z) {
    SetNormalLine(sides[0], r0, s, c, t);
    SetNormalLine(sides[2], r2, s, c, b);
  } else {
    SetNormalLine(sides[0], r0, -s, -c, -t);
    SetNormalLine(sides[2], r2, -s, -c, -b);
  }
  // These two are not flipped: at angle 0 they admit x from corner 2's up to corner 0's, so corner
  // 0 has to carry the larger x.
  SetNormalLine(sides[1], r1, -c, s, v);
  SetNormalLine(sides[3], r3, -c, s, cc);
}

bool InsideRegion(const TerenView& view, const SymPoint& q) { return InsideSides(view.RegionSides, q); }

// The flag is needed because lines left at their defaults give 0 for a point, which InsideSides
// accepts as inside.
bool InsideSavedRegion(const TerenView& view, const SymPoint& q) {
  return view.SavedRegionValid && InsideSides(view.SavedRegionSides, q);
}

// The set only grows here: earlier members stay, while the remembered rectangle is replaced by the
// latest one. The sides are refreshed first because the corners or angle may have changed since.
int32_t AddRegionToMovedSet(TerenView& view, SymScenery& scenery) {
  UpdateRegionRect(view);
  int32_t joined = 0;
  for (SymItem* c = scenery.FirstChild(); c; c = c->Next()) {
    if (c->IsConverted() || !InsideByKind(view, *c)) continue;
    // Counted before the flag is set, so an entry already in the set is not counted again.
    if (!(c->flags & symflag::Moved)) ++joined;
    c->flags |= symflag::Moved;
  }
  // The lines are copied with their Point members, which hold the turned corners that ScalingMap
  // later reads.
  for (int i = 0; i < 4; ++i) view.SavedRegionSides[i] = view.RegionSides[i];
  view.SavedRegionValid = true;
  return joined;
}

CutOutcome RemoveOutsideMovedSet(const TerenView& view, SymScenery& scenery) {
  CutOutcome out;
  auto refuse = [&](const std::string& why) {
    out.message = "Nie zapisano pliku "_cp.data() + view.SeparatedFileName + " (" + why + "); nic nie usunięto."_cp.data();
    return out;
  };
  // The file is opened before the walk and its statements go straight into it; it replaces the
  // old one only when whole, and only then is anything removed.
  std::optional<plat::AtomicFileWriter> writer;
  if (!view.SeparatedFileName.empty()) {
    // The name comes from presets and settings: it stays inside the simulator's folder.
    const std::optional<std::filesystem::path> file = plat::Root().Resolve(view.SeparatedFileName);
    if (!file) return refuse("poza katalogiem symulatora"_cp.data());
    writer.emplace(*file);
    if (!writer->IsOpen()) return refuse(writer->Error());
  }
  // With no file name the same walk runs against a null writer: statements go nowhere, and the
  // removal still takes place.
  WriterStream text(writer ? &*writer : nullptr);
  // The scenery's own lines ("//$" directives, comments) are statements of its chain and go by
  // the rule below; the scenery item adds nothing to a file of its own.
  std::vector<SymItem*> removed;
  for (SymItem* c = scenery.FirstChild(); c; c = c->Next()) {
    if (c->IsConverted()) continue;
    if (c->TypeId() == symtype::Remark) {
      // A comment belongs to the statement after it.
      SymItem* next = c->Next();
      while (next && next->IsConverted()) next = next->Next();
      if (next && next->TypeId() != symtype::Remark && (next->flags & symflag::Moved)) continue;
      c->WriteTo(text);
      // A comment followed by another comment, or by nothing, is copied to the file but also stays
      // in the scenery. For comment A, comment B and a track outside the set, A is copied only,
      // while B and the track are copied and removed.
      if (next && next->TypeId() != symtype::Remark) removed.push_back(c);
      continue;
    }
    if (c->flags & symflag::Moved) continue;
    c->WriteTo(text);
    // Only noted for now: marking entries during the walk would leave the scenery half cut if the
    // file then failed.
    removed.push_back(c);
  }
  if (writer) {
    // The write result is checked before Commit, so an incomplete text does not replace an
    // existing file.
    if (!text.ok || !writer->Commit()) return refuse(writer->Error());
    out.fileWritten = true;
  }
  for (SymItem* item : removed) item->MarkConverted();
  out.count = static_cast<int32_t>(removed.size());
  out.done = true;
  out.message = (out.fileWritten ? "Zapisano i usunięto obiektów: "_cp.data() : "Usunięto obiektów: "_cp.data()) +
                std::to_string(out.count);
  return out;
}

// The entry is marked converted, not deleted, and its links are read after that. For anything but
// a track the selection ends up empty.
SymItem* RemoveSelectedEntry(SymItem* selected) {
  if (!selected) return nullptr;
  selected->MarkConverted();
  if (selected->TypeId() != symtype::Track) return nullptr;
  auto* t = static_cast<SymTrack*>(selected);
  for (int32_t code : {symtrack::ToPoint1, symtrack::ToPoint2}) {
    const SymTrack::Link link = t->LinkByCode(code);
    // A track linked to itself, as in a loop, or to a track already removed offers no new
    // selection, so the other end is tried.
    if (link.track && link.track != t && !link.track->IsConverted()) return link.track;
  }
  return nullptr;
}

bool ScalingMap(TerenView& view) {
  UpdateRegionRect(view);
  // Cleared before the checks, so an early return cannot leave an older map in force.
  view.ScalingValid = false;
  if (!view.SavedRegionValid) return false;
  // Three corners fix an affine map, and the fourth follows from them. UpdateRegionRect stored
  // corner i as the Point of side i, so equal indices pair up.
  const SymPoint r0 = view.RegionSides[0].Point, r1 = view.RegionSides[1].Point, r3 = view.RegionSides[3].Point;
  const SymPoint s0 = view.SavedRegionSides[0].Point, s1 = view.SavedRegionSides[1].Point,
                 s3 = view.SavedRegionSides[3].Point;
  const SymPoint dS1 = Less(s1, s0), dS3 = Less(s3, s0), dR1 = Less(r1, r0), dR3 = Less(r3, r0);
  if ((dS1.x == 0 && dS3.x == 0) || (dS1.z == 0 && dS3.z == 0)) return false;
  const double d = dS3.x * dS1.z - dS1.x * dS3.z;
  // A saved rectangle of no area (one side of length zero, turned) has no sound stretch.
  if (d == 0 || !std::isfinite(d)) return false;
  double m[6];
  // Solves for the 2x2 part that carries the saved edges dS1 and dS3 onto dR1 and dR3. Saved
  // corners (10, 0), (0, 0), (10, 20) and current ones (20, 0), (0, 0), (20, 20) give d = 200,
  // m[0] = 2, m[1] = 0, m[3] = 0 and m[4] = 1: x doubles and z stays.
  m[0] = (dS1.z * dR3.x - dS3.z * dR1.x) / d;
  m[1] = (dS3.x * dR1.x - dS1.x * dR3.x) / d;
  // The shift is whatever still separates corner 0 after the stretch; in the same example 20 - 2 *
  // 10 = 0.
  m[2] = r0.x - m[0] * s0.x - m[1] * s0.z;
  m[3] = (dS1.z * dR3.z - dS3.z * dR1.z) / d;
  m[4] = (dS3.x * dR1.z - dS1.x * dR3.z) / d;
  m[5] = r0.z - m[3] * s0.x - m[4] * s0.z;
  for (double v : m)
    if (!std::isfinite(v)) return false;
  for (int i = 0; i < 6; ++i) view.ScalingMatrix[i] = m[i];
  view.ScalingValid = true;
  return true;
}

bool ScalePointInRegion(const TerenView& view, SymPoint& q) {
  if (!view.ScalingValid || !InsideSavedRegion(view, q)) return false;
  const double* m = view.ScalingMatrix;
  // Both inputs are kept first, since writing q.x would otherwise feed the new x into the formula
  // for z.
  const double x = q.x, z = q.z;
  q.x = m[0] * x + m[1] * z + m[2];
  q.z = m[3] * x + m[4] * z + m[5];
  return true;
}

// The saved rectangle stays where it was, so a second run maps again any point that still lies in
// it: with x doubled over a saved 0 to 10, x = 3 goes to 6 and then to 12.
int32_t ScaleRegionObjects(const TerenView& view, SymScenery& scenery) {
  if (!view.ScalingValid) return 0;
  int32_t changed = 0;
  EachOfList(scenery, symtype::Track, [&](SymItem& i) {
    auto& t = static_cast<SymTrack&>(i);
    const SymPoint origin = OriginOf(t);
    bool moved = ScaleBranch(view, t, 1, 2, origin);
    if (t.HasBranch()) moved = ScaleBranch(view, t, 3, 4, origin) || moved;
    if (!moved) return;
    t.MarkModified();
    t.UpdateGeometry();
    ++changed;
  });
  EachOfList(scenery, symtype::Include, [&](SymItem& i) {
    auto* inc = dynamic_cast<SymInclude*>(&i);
    if (!inc) return;
    const SymPoint origin = OriginOf(*inc);
    SymPoint p = inc->Position();
    const SymPoint before = p;
    if (!MapLocal(view, p, origin)) return;
    // The include is only shifted by the movement of its position; its contents are not stretched.
    inc->Transform(SymTransform(p.x - before.x, 0, p.z - before.z, 0, 0, 1));
    inc->MarkModified();
    ++changed;
  });
  EachOfList(scenery, symtype::Traction, [&](SymItem& i) {
    auto* span = dynamic_cast<SymTraction*>(&i);
    if (!span) return;
    const SymPoint origin = OriginOf(*span);
    bool moved = false;
    for (SymPoint* p : {&span->wire1[0], &span->wire1[1], &span->wire2[0], &span->wire2[1]})
      moved = MapLocal(view, *p, origin) || moved;
    if (!moved) return;
    span->MarkModified();
    span->UpdateGeometry();
    ++changed;
  });
  EachOfList(scenery, symtype::Triangles, [&](SymItem& i) {
    auto* node = dynamic_cast<SymTriangles*>(&i);
    if (!node) return;
    const SymPoint origin = OriginOf(*node);
    bool moved = false;
    for (size_t k = 0; k < node->vertices.size(); ++k) {
      SymVertex v = node->vertices.At(k);
      SymPoint p = v.Position();
      if (!MapLocal(view, p, origin)) continue;
      // Vertices are mapped one by one, so a triangle across the saved edge is deformed: its inner
      // corners move and its outer ones stay. The vertex's other fields are kept.
      v.x = p.x, v.z = p.z;
      node->vertices.Set(k, v);
      moved = true;
    }
    if (!moved) return;
    node->MarkModified();
    node->UpdateGeometry();
    ++changed;
  });
  // Of the placed nodes only models are mapped; sounds and memory cells, which LiftHeights does
  // lift, keep their places.
  EachOfList(scenery, symtype::Model, [&](SymItem& i) {
    auto* node = dynamic_cast<SymPlacedNode*>(&i);
    if (!node) return;
    SymPoint p = node->position;
    if (!MapLocal(view, p, OriginOf(*node))) return;
    node->position = p;
    node->MarkModified();
    node->UpdateGeometry();
    ++changed;
  });
  return changed;
}

void DrawScalingPreview(const TerenView& view, canvas::MapCanvas& canvas, SymScenery& scenery) {
  if (!view.ScalingValid) return;
  const double* m = view.ScalingMatrix;
  const double upm = view.UnitsPerMetre;
  // The map on view units (u = -x·U, v = -z·U): the constant terms scale by -U.
  auto mapped = [&](int64_t u, int64_t v) {
    const double mu = m[0] * double(u) + m[1] * double(v) - m[2] * upm;
    const double mv = m[3] * double(u) + m[4] * double(v) - m[5] * upm;
    return view.S(static_cast<int64_t>(std::llround(mu)), static_cast<int64_t>(std::llround(mv)));
  };
  auto branch = [&](const int32_t* p, uint32_t colour) {
    canvas::ScreenPoint pts[4];
    for (int k = 0; k < 4; ++k) pts[k] = mapped(p[2 * k], p[2 * k + 1]);
    canvas.Bezier(pts);
    canvas.SetBrush(colour);
    for (const canvas::ScreenPoint& e : {pts[0], pts[3]}) canvas.Ellipse(e.x - 2, e.y - 2, e.x + 3, e.y + 3);
  };
  EachOfList(scenery, symtype::Track, [&](SymItem& i) {
    auto& t = static_cast<SymTrack&>(i);
    // Goes by the Moved flag and not by the saved rectangle, so a moved track is drawn mapped as a
    // whole even where ScaleRegionObjects would leave some of its points. Tracks shorter than a
    // pixel on the map are skipped.
    if (!(t.flags & symflag::Moved) || !t.IsActive() || t.MapLength() < view.UnitsPerPixel) return;
    const uint32_t colour = &t == SelectedTrack ? 0x00FF00 : 0xFFFFFF;
    canvas.SetPen(colour);
    branch(t.MapPoints(), colour);
    // A branch takes eight numbers, four u and v pairs, so the second one starts at index 8.
    if (t.HasBranch()) branch(t.MapPoints() + 8, colour);
    canvas.SetBrush(kBackground);
  });
  EachOfList(scenery, symtype::Triangles, [&](SymItem& i) {
    auto* node = dynamic_cast<SymTriangles*>(&i);
    if (!node || !(node->flags & symflag::Moved) || !node->IsActive()) return;
    const SymPoint origin = OriginOf(*node);
    canvas.SetPen(0xFFFFFF);
    // Written as k + 2 so that an empty list does not wrap the unsigned size; one or two vertices
    // left over at the end are not drawn.
    for (size_t k = 0; k + 2 < node->vertices.size(); k += 3) {
      canvas::ScreenPoint pts[4];
      for (size_t j = 0; j < 3; ++j) {
        const SymPoint p = Plus(node->vertices.Position(k + j), origin);
        pts[j] = mapped(std::llround(-p.x * upm), std::llround(-p.z * upm));
      }
      pts[3] = pts[0];
      canvas.Polyline(pts, 4);
    }
  });
}

}  // namespace viewer
