#include "viewer/Transformareas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "canvas/Mapcanvas.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "scenery/Symevent.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symnumberstore.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenmark.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

SymTransform Identity() { return SymTransform(0, 0, 0, 0, 0, 1); }
SymTransform Offset(double x, double y, double z) { return SymTransform(x, y, z, 0, 0, 1); }
SymTransform Turn(double degrees) {
  return SymTransform(0, 0, 0, std::sin(degrees * kDegree), degrees, std::cos(degrees * kDegree));
}

SymPoint Mapped(SymPoint p, const SymTransform& t) {
  p.Transform(t);
  return p;
}

bool Finite(const SymPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A mapping as one transform: the pair composed (the turn-carrying first, then the second), so
// that every point of an entry is stored once.
struct Mapping {
  SymTransform t = Identity();
  // A plain shift applies only the second.
  static Mapping Of(const SymTransform& first, const SymTransform& second, bool withFirst) {
    Mapping m;
    if (!withFirst) {
      m.t = second;
      return m;
    }
    // second(first(p)) = R2 R1 (p + a + R1^-1 b) for first = (a, R1), second = (b, R2).
    const double c1 = first.cosine, s1 = first.sine;
    m.t.dx = first.dx + second.dx * c1 + second.dz * s1;
    m.t.dy = first.dy + second.dy;
    m.t.dz = first.dz - second.dx * s1 + second.dz * c1;
    m.t.angle = first.angle + second.angle;
    m.t.sine = s1 * second.cosine + c1 * second.sine;
    m.t.cosine = c1 * second.cosine - s1 * second.sine;
    return m;
  }
  SymPoint Apply(SymPoint p) const {
    p.Transform(t);
    return p;
  }
  // The same mapping on the coordinates of an entry inside origin blocks of offset o: the local
  // point is taken into the scene, mapped, and taken back (o less after the turn: o turned back
  // less before it).
  Mapping Local(const SymPoint& o) const {
    if (o == SymPoint()) return *this;
    Mapping m = *this;
    const double c = t.cosine, s = t.sine;
    m.t.dx += o.x - (o.x * c + o.z * s);
    m.t.dz += o.z - (-o.x * s + o.z * c);
    return m;
  }
};

// Points and table numbers below this mapped through a few sums and turns stay numbers; only an
// entry or a table beyond it is mapped first to see.
constexpr double kSafeMagnitude = 1e300;
bool Small(double v) { return std::fabs(v) < kSafeMagnitude; }
bool Small(const SymPoint& p) { return Small(p.x) && Small(p.y) && Small(p.z); }
// A number kept as its decimal code lies below 2^27 whatever its digits: only one in the number
// store needs its value read.
bool Small(const SymNumber& n) { return n.Decimal() || Small(n.Value()); }
bool Small(const SymNumberPoint& p) { return Small(p.x) && Small(p.y) && Small(p.z); }
bool SmallTransform(const SymTransform& t) {
  return Small(t.dx) && Small(t.dy) && Small(t.dz) && Small(t.angle) && Small(t.sine) && Small(t.cosine);
}

// The walk over the entries. It runs to look (Scan: every point of every entry and the table
// within kSafeMagnitude, which no mapping can carry beyond the doubles; Check: the mapped points
// of each entry are numbers), and then to move (Apply).
enum class WalkMode { Scan, Check, Apply };

class TransformWalk {
 public:
  TransformWalk(SymScenery& scenery, const std::vector<TransformArea>& areas, const TransformRequest& request)
      : scenery_(scenery), areas_(areas), request_(request) {
    all_ = !request.onlyGroup || request.areaMode;
    if (request.areaMode) return;
    // The edits' shift and turn; a turn is made about the memory point.
    SymTransform first(-request.dx, request.dy, -request.dz, std::sin(request.angle * kDegree), request.angle,
                       std::cos(request.angle * kDegree));
    SymTransform second = Identity();
    bool withFirst = true;
    if (request.angle != 0) {
      first.dx -= request.memoryPoint.x;
      first.dz -= request.memoryPoint.z;
      second = Offset(request.memoryPoint.x, 0, request.memoryPoint.z);
    } else {
      second = Offset(-request.dx, request.dy, -request.dz);
      withFirst = false;
    }
    fixed_ = Mapping::Of(first, second, withFirst);
  }

  // Scan and Check: false when the walk found a point it cannot vouch for (Scan) or one that
  // would be no number (Check).
  bool Run(WalkMode mode, TransformOutcome& out) {
    mode_ = mode;
    ok_ = true;
    out.mapped = out.leftAlone = 0;
    out_ = &out;
    if (mode == WalkMode::Scan) {
      if (request_.areaMode) {
        for (const TransformArea& a : areas_)
          ok_ = ok_ && Small(a.Low) && Small(a.High) && SmallTransform(a.Rotation) && SmallTransform(a.Shift) &&
                Small(a.Radius) && Small(a.ArcScale) && Small(a.ArcOffset);
      } else {
        ok_ = SmallTransform(fixed_.t);
      }
      if (!ok_) return false;
      // A track's ends, vectors and origin offsets are all numbers of the statements (SymNumber):
      // when the number store holds nothing near the safe range, no track has a point beyond it,
      // nor an origin (a sum of as many offsets as blocks nest, far fewer than 10^10), and the
      // tracks need no look each.
      tracksSmall_ = symnumberstore::AllWithin(kSafeMagnitude * 1e-10);
    }
    Tracks();
    if (!request_.areaMode && !all_ && mode_ == WalkMode::Apply) FitGroupBorders();
    Includes();
    Triangles();
    Spans();
    for (int type : {int(symtype::Model), int(symtype::Sound), int(symtype::MemCell), int(symtype::EventLauncher)})
      Each(type, [&](SymItem& item) {
        auto* node = dynamic_cast<SymPlacedNode*>(&item);
        if (node) PlacedNode(*node, node->position);
      });
    Each(symtype::Event, [&](SymItem& item) {
      if (auto* put = dynamic_cast<SymPutValues*>(&item)) PlacedNode(*put, put->position);
    });
    return ok_;
  }

 private:
  template <class Fn>
  void Each(int type, Fn fn) {
    if (!scenery_.HasLists()) return;
    const SymList* list = scenery_.List(type);
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) {
      if (mode_ == WalkMode::Scan && !ok_) return;
      if (SymItem* item = list->ObjectAt(i); item && !item->IsConverted()) fn(*item);
    }
  }

  bool Chosen(const SymItem& item) const { return all_ || (item.flags & symflag::Moved); }

  // The mapping at a scene point; false when it gets none.
  bool At(const SymPoint& scene, Mapping& m) const {
    if (!request_.areaMode) {
      m = fixed_;
      return true;
    }
    SymTransform first, second;
    if (FindTransformArea(areas_, scene, first, second) < 0) return false;
    m = Mapping::Of(first, second, true);
    return true;
  }

  // Scan: the point (and the entry's origin) within the safe range, without any look-up.
  void Scan(const SymPoint& local, const SymPoint& origin) { ok_ = ok_ && Small(local) && Small(origin); }
  void Scan(const SymNumberPoint& local, const SymPoint& origin) { ok_ = ok_ && Small(local) && Small(origin); }
  // Check: the mapped point is a number.
  void Check(const SymPoint& local, const Mapping& m) { ok_ = ok_ && Finite(m.Apply(local)); }
  bool Looking() const { return mode_ != WalkMode::Apply; }

  void Tracks() {
    if (mode_ == WalkMode::Scan && tracksSmall_) return;
    Each(symtype::Track, [&](SymItem& item) {
      auto& t = static_cast<SymTrack&>(item);
      if (!Chosen(t)) return;
      const SymPoint o = OriginOf(t);
      const int branches = t.HasBranch() ? 2 : 1;
      if (mode_ == WalkMode::Scan) {
        // Read only: a switch's second branch is not made here.
        const SymTrack& ct = t;
        for (int b = 0; b < branches; ++b) {
          const int a = b ? 3 : 1, e = b ? 4 : 2;
          Scan(ct.Point(a), o), Scan(ct.Point(e), o), Scan(ct.Vector(a), o), Scan(ct.Vector(e), o);
        }
        return;
      }
      const SymPoint e1 = t.point1, e2 = t.point2;
      SymPoint s1 = e1, s2 = e2;
      s1.Add(o), s2.Add(o);
      Mapping m1, m2;
      if (!At(s1, m1) || !At(s2, m2)) {
        ++out_->leftAlone;
        return;
      }
      m1 = m1.Local(o), m2 = m2.Local(o);
      if (mode_ == WalkMode::Check) {
        for (int b = 0; b < branches; ++b) {
          const int a = b ? 3 : 1, e = b ? 4 : 2;
          SymPoint c1 = t.Point(a), c2 = t.Point(e);
          c1.Add(t.Vector(a)), c2.Add(t.Vector(e));
          Check(t.Point(a), m1), Check(c1, m1), Check(c2, m2), Check(t.Point(e), m2);
        }
        return;
      }
      t.TransformEndsInView(m1.t, m2.t, e1, e2, o);
      ++out_->mapped;
    });
  }

  // The tracks marked at the moved set's border (bit 0 of the group mark) are fitted to their
  // neighbours again, so that the border's joints close.
  void FitGroupBorders() {
    Each(symtype::Track, [&](SymItem& item) {
      auto& t = static_cast<SymTrack&>(item);
      if (!(t.GroupMark() & 1)) return;
      t.FitToNeighbours(0);
      t.MarkModified();
      t.UpdateGeometry();
    });
  }

  void Includes() {
    Each(symtype::Include, [&](SymItem& item) {
      auto* inc = dynamic_cast<SymInclude*>(&item);
      if (!inc) return;
      // An include attached to a track moves with that track.
      const SymItem* owner = inc->Track() ? inc->Track() : inc;
      if (!all_ && !(owner->flags & symflag::Moved)) return;
      const SymPoint o = OriginOf(*inc);
      if (mode_ == WalkMode::Scan) {
        Scan(inc->Position(), o);
        ok_ = ok_ && Small(inc->Angle());
        return;
      }
      SymPoint scene = inc->Position();
      scene.Add(o);
      Mapping m;
      if (!At(scene, m)) {
        ++out_->leftAlone;
        return;
      }
      m = m.Local(o);
      if (mode_ == WalkMode::Check) {
        Check(inc->Position(), m);
        return;
      }
      inc->Transform(m.t);
      ++out_->mapped;
    });
  }

  // A terrain vertex of the 100 m grid ("NMT"): x and z whole multiples of 100 m.
  static bool OnGrid(double v) { return std::trunc(v * 0.01) * 100.0 == v; }

  void Triangles() {
    for (int type : {int(symtype::Triangles), int(symtype::TriangleStrip), int(symtype::TriangleFan)})
      Each(type, [&](SymItem& item) {
        auto* node = dynamic_cast<SymTriangles*>(&item);
        if (!node || !Chosen(*node)) return;
        const SymPoint o = OriginOf(*node);
        if (mode_ == WalkMode::Scan) {
          for (size_t k = 0; k < node->vertices.size(); ++k) {
            const SymVertex v = node->vertices.At(k);
            Scan(v.Position(), o), Scan(v.Normal(), o);
          }
          return;
        }
        const bool byVertex = request_.areaMode ? node->Count() <= 6 : request_.keepGrid;
        if (!byVertex) {
          SymPoint scene;
          node->Position(scene);
          scene.Add(o);
          Mapping m;
          if (!At(scene, m)) {
            ++out_->leftAlone;
            return;
          }
          m = m.Local(o);
          if (mode_ == WalkMode::Check) {
            for (size_t k = 0; k < node->vertices.size(); ++k) Check(node->vertices.Position(k), m);
            return;
          }
          node->Transform(m.t);
          node->UpdateGeometry();
          ++out_->mapped;
          return;
        }
        bool moved = false;
        for (size_t k = 0; k < node->vertices.size(); ++k) {
          SymVertex v = node->vertices.At(k);
          SymPoint scene = v.Position();
          scene.Add(o);
          if (request_.keepGrid && OnGrid(scene.x) && OnGrid(scene.z)) continue;
          Mapping m;
          if (!At(scene, m)) continue;
          m = m.Local(o);
          if (mode_ == WalkMode::Check) {
            Check(v.Position(), m);
            continue;
          }
          TransformPlacement(v, m.t);
          node->vertices.Set(k, v);
          moved = true;
        }
        if (Looking()) return;
        if (!moved) {
          ++out_->leftAlone;
          return;
        }
        node->MarkModified();
        node->UpdateGeometry();
        ++out_->mapped;
      });
  }

  void Spans() {
    Each(symtype::Traction, [&](SymItem& item) {
      auto* span = dynamic_cast<SymTraction*>(&item);
      if (!span || !Chosen(*span)) return;
      const SymPoint o = OriginOf(*span);
      if (mode_ == WalkMode::Scan) {
        Scan(span->wire1[0], o), Scan(span->wire1[1], o), Scan(span->wire2[0], o), Scan(span->wire2[1], o);
        return;
      }
      SymPoint s1 = span->wire1[0], s2 = span->wire1[1];
      s1.Add(o), s2.Add(o);
      Mapping m1, m2;
      if (!At(s1, m1) || !At(s2, m2)) {
        ++out_->leftAlone;
        return;
      }
      m1 = m1.Local(o), m2 = m2.Local(o);
      if (mode_ == WalkMode::Check) {
        Check(span->wire1[0], m1), Check(span->wire2[0], m1), Check(span->wire1[1], m2), Check(span->wire2[1], m2);
        return;
      }
      span->Transform(m1.t, m2.t);
      span->UpdateGeometry();
      ++out_->mapped;
    });
  }

  void PlacedNode(SymItem& item, const SymNumberPoint& position) {
    if (!Chosen(item)) return;
    const SymPoint o = OriginOf(item);
    if (mode_ == WalkMode::Scan) {
      Scan(position, o);
      if (auto* model = dynamic_cast<SymNodeModel*>(&item)) ok_ = ok_ && Small(model->angle.Value());
      return;
    }
    SymPoint scene = position;
    scene.Add(o);
    Mapping m;
    if (!At(scene, m)) {
      ++out_->leftAlone;
      return;
    }
    m = m.Local(o);
    if (mode_ == WalkMode::Check) {
      Check(position, m);
      return;
    }
    item.Transform(m.t);
    item.UpdateGeometry();
    ++out_->mapped;
  }

  SymScenery& scenery_;
  const std::vector<TransformArea>& areas_;
  const TransformRequest& request_;
  Mapping fixed_;
  bool all_ = true;
  WalkMode mode_ = WalkMode::Scan;
  bool ok_ = true;
  bool tracksSmall_ = false;
  TransformOutcome* out_ = nullptr;
};

// The previous entry's mapping of a point (Rotation, then Shift).
SymPoint ThroughArea(const TransformArea& a, SymPoint p) {
  p.Transform(a.Rotation);
  p.Transform(a.Shift);
  return p;
}

}  // namespace

void SetTransformArea(TransformArea& area, int32_t type, double x1, double x2, double z1, double z2, double p,
                      double q, double r) {
  area.Low = SymPoint(x1, 0, z1);
  area.High = SymPoint(x2, 0, z2);
  area.Type = type;
  area.ArcScale = area.ArcOffset = 0;
  if (type == areatype::Arc) {
    area.Shift = Offset(p, 0, q);
    area.Radius = r;
    area.Rotation = Identity();
    return;
  }
  area.Shift = Offset(-p, 0, -q);
  area.Radius = 0;
  area.Rotation = Turn(r);
}

bool ComputeArcArea(std::vector<TransformArea>& areas, int i) {
  const int n = static_cast<int>(areas.size());
  if (i <= 0 || i >= n - 1) return false;
  TransformArea& a = areas[size_t(i)];
  if (a.Type != areatype::Arc) return true;
  const double r = a.Radius, cx = a.Shift.dx, cz = a.Shift.dz;
  auto off = [&a] {
    a.Type = areatype::Off;
    return false;
  };
  // A radius of no length (or no number) has no angle to map.
  if (!(r > 0) || !std::isfinite(r)) return off();
  if (!(std::fabs(a.Low.x - cx) <= r) || !(std::fabs(a.High.x - cx) <= r)) return off();
  const double s1 = std::asin((a.Low.x - cx) / r), s2 = std::asin((a.High.x - cx) / r);
  // Both ends at one angle: the angle map would divide by nothing.
  if (!(s1 != s2)) return off();
  const TransformArea& prev = areas[size_t(i - 1)];
  const TransformArea& next = areas[size_t(i + 1)];
  const SymPoint c(cx, 0, cz);
  const SymPoint ea = ThroughArea(prev, SymPoint(a.Low.x, 0, cz + r * std::cos(s1)));
  const SymPoint eb = ThroughArea(next, SymPoint(a.High.x, 0, cz + r * std::cos(s2)));
  // Each end's angle about the centre's image under the neighbour on that side: the two images
  // are one point when both neighbours keep the bend's centre, and may differ otherwise.
  const SymPoint cm = ThroughArea(prev, c), cn = ThroughArea(next, c);
  const double t1 = std::asin((ea.x - cm.x) / r), t2 = std::asin((eb.x - cn.x) / r);
  const double scale = (t2 - t1) / (s2 - s1), offset = t1 - s1 * scale;
  // The neighbours may carry the ends beyond the radius: no angle there either.
  if (!std::isfinite(scale) || !std::isfinite(offset)) return off();
  a.ArcScale = scale;
  a.ArcOffset = offset;
  return true;
}

int FindTransformArea(const std::vector<TransformArea>& areas, const SymPoint& q, SymTransform& first,
                      SymTransform& second) {
  const int n = static_cast<int>(areas.size());
  int i = 0;
  for (; i < n; ++i) {
    const TransformArea& a = areas[size_t(i)];
    if (a.Low.x <= q.x && q.x < a.High.x && a.Low.z <= q.z && q.z < a.High.z) break;
  }
  if (i == n) return -1;
  const TransformArea& a = areas[size_t(i)];
  if (a.Type == areatype::Off) return -1;
  if (a.Type == areatype::Rigid) {
    first = a.Rotation;
    second = a.Shift;
    return i;
  }
  if (a.Type != areatype::BlendX && a.Type != areatype::BlendZ && a.Type != areatype::Arc) return -1;
  if (i == 0 || i == n - 1) return -1;
  const TransformArea& p = areas[size_t(i - 1)];
  if (a.Type != areatype::Arc) {
    const TransformArea& nx = areas[size_t(i + 1)];
    // The box holds the point, so its side is longer than nothing: t lies in [0, 1).
    const double t = a.Type == areatype::BlendX ? (q.x - a.Low.x) / (a.High.x - a.Low.x)
                                                : (q.z - a.Low.z) / (a.High.z - a.Low.z);
    const double u = 1 - t;
    // At t = 0 the previous entry's mapping exactly, whatever the next one holds.
    if (t == 0) {
      first = p.Rotation;
      second = p.Shift;
      return i;
    }
    first = Turn(u * p.Rotation.angle + t * nx.Rotation.angle);
    first.dx = p.Rotation.dx, first.dy = p.Rotation.dy, first.dz = p.Rotation.dz;
    second = p.Shift;
    second.dx = u * p.Shift.dx + t * nx.Shift.dx;
    second.dy = u * p.Shift.dy + t * nx.Shift.dy;
    second.dz = u * p.Shift.dz + t * nx.Shift.dz;
    return i;
  }
  // The arc. The area's angle s (of the point on the radius at the same x) sets the turn, so
  // that it is the same all along each line of equal x. At each edge the turn is the neighbour's
  // (the angle map there); between them it changes with an eased weight, and so does the centre's
  // image, from that under the previous entry to that under the next one. Every point turns about
  // the centre at its own distance. At each edge the mapping so equals the neighbour's, directions
  // included: an entry crossing the border stays whole, and a line through the area bends.
  const double r = a.Radius;
  const SymPoint c(a.Shift.dx, 0, a.Shift.dz);
  if (!(r > 0) || !std::isfinite(a.ArcScale) || !std::isfinite(a.ArcOffset)) return -1;
  const double sx = (q.x - c.x) / r;
  if (!(std::fabs(sx) <= 1)) return -1;
  const double s = std::asin(sx);
  const double s1 = std::asin(std::clamp((a.Low.x - c.x) / r, -1.0, 1.0));
  const double s2 = std::asin(std::clamp((a.High.x - c.x) / r, -1.0, 1.0));
  const double l = s2 != s1 ? std::clamp((s - s1) / (s2 - s1), 0.0, 1.0) : 0;
  const double w = l * l * (3 - 2 * l);
  const double turn1 = s1 - (s1 * a.ArcScale + a.ArcOffset), turn2 = s2 - (s2 * a.ArcScale + a.ArcOffset);
  const double turn = turn1 + (turn2 - turn1) * w;
  first = a.Rotation;
  first.angle = turn / kDegree;
  first.sine = std::sin(turn);
  first.cosine = std::cos(turn);
  const SymPoint cp = ThroughArea(p, c), cn = ThroughArea(areas[size_t(i + 1)], c);
  const SymPoint cm(cp.x + w * (cn.x - cp.x), cp.y + w * (cn.y - cp.y), cp.z + w * (cn.z - cp.z));
  const SymPoint ct = Mapped(c, first);
  second = Offset(cm.x - ct.x, cm.y - ct.y, cm.z - ct.z);
  return i;
}

std::string CheckTransformValue(std::string_view field, double value, double limit) {
  if (value >= -limit && value <= limit) return {};
  return "Pole \""_cp.data() + std::string(field) + "\" przyjmuje wartości od -"_cp.data() + plat::FloatToStr(limit) +
         " do " + plat::FloatToStr(limit) + ".";
}

TransformOutcome TransformScenery(SymScenery& scenery, const std::vector<TransformArea>& areas,
                                  const TransformRequest& request) {
  TransformOutcome out;
  if (!request.areaMode) {
    for (double v : {request.dx, request.dy, request.dz, request.angle})
      if (!std::isfinite(v)) {
        out.refusal = "Przesunięcie i obrót muszą być liczbami."_cp.data();
        return out;
      }
  }
  TransformWalk walk(scenery, areas, request);
  // Only when some number lies beyond the safe range is every entry mapped first to see.
  if (!walk.Run(WalkMode::Scan, out) && !walk.Run(WalkMode::Check, out)) {
    out.mapped = out.leftAlone = 0;
    out.refusal =
        "Nie przekształcono: po przekształceniu współrzędne niektórych obiektów nie byłyby liczbami."_cp.data();
    return out;
  }
  walk.Run(WalkMode::Apply, out);
  out.done = true;
  return out;
}

uint32_t AreaColour(int i) {
  uint32_t c = 0;
  if (i & 1) c |= 0x0000FF;
  if (i & 2) c |= 0x00FF00;
  if (i & 4) c |= 0xFF0000;
  return c;
}

void DrawTransformAreas(const TerenView& view, canvas::MapCanvas& canvas) {
  for (size_t i = 0; i < view.TransformAreas.size(); ++i) {
    const TransformArea& a = view.TransformAreas[i];
    const double xs[4] = {a.Low.x, a.High.x, a.High.x, a.Low.x};
    const double zs[4] = {a.Low.z, a.Low.z, a.High.z, a.High.z};
    canvas::ScreenPoint pts[5];
    for (int k = 0; k < 4; ++k) {
      const auto [u, v] = view.R(xs[k], zs[k]);
      pts[k] = view.S(u, v);
    }
    pts[4] = pts[0];
    canvas.SetPen(AreaColour(static_cast<int>(i)));
    canvas.Polyline(pts, 5);
  }
}

std::string TransformResult(const TransformOutcome& outcome, bool onlyGroup) {
  if (outcome.mapped == 0 && onlyGroup)
    return std::string("Nic nie przesunięto: zbiór przesuwanych jest pusty (zaznacz grupę i „Dołącz”)"_cp);
  std::string line = std::string("Przesunięto obiektów: "_cp) + std::to_string(outcome.mapped);
  if (outcome.leftAlone > 0) line += std::string(", bez przypisanego obszaru: "_cp) + std::to_string(outcome.leftAlone);
  return line;
}

}  // namespace viewer
