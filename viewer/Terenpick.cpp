#include "viewer/Terenpick.h"

#include <cmath>
#include <numbers>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenview.h"

namespace viewer {

// ---- the selection ----

namespace {

// The globals' own storage: only the holder writes it.
SymItem* heldTrack = nullptr;
SymItem* heldWire = nullptr;
SymInclude* heldItem = nullptr;
SymItem* heldMemory = nullptr;

}  // namespace

SymItem* const& SelectedTrack = heldTrack;
SymItem* const& SelectedWire = heldWire;
SymInclude* const& SelectedItem = heldItem;
SymItem* const& MemoryTrack = heldMemory;

ViewerSelectionHolder ViewerSelection;

ViewerSelectionHolder::ViewerSelectionHolder()
    : watch_([this] {
        // The scenery's statements go: nothing the viewer selected in it may be read again.
        ClearAll();
      }) {}

SymTrack* ViewerSelectionHolder::Track() const {
  return entry_ && entry_->TypeId() == symtype::Track ? static_cast<SymTrack*>(entry_) : nullptr;
}

void ViewerSelectionHolder::Follow(SymScenery* scenery) {
  if (scenery == watch_.Scenery()) return;
  if (watch_.Scenery()) ClearAll();
  watch_.Follow(scenery);
}

void ViewerSelectionHolder::Set(SymItem* entry, SymScenery* scenery) {
  if (entry) Follow(scenery);
  entry_ = entry;
}

void ViewerSelectionHolder::Set(Held global, SymItem* entry, SymScenery* scenery) {
  if (entry) Follow(scenery);
  switch (global) {
    case Held::Track: heldTrack = entry; break;
    case Held::Wire: heldWire = entry; break;
    case Held::Item: heldItem = dynamic_cast<SymInclude*>(entry); break;
    case Held::Memory: heldMemory = entry; break;
  }
}

void ViewerSelectionHolder::Clear() { entry_ = nullptr; }

void ViewerSelectionHolder::ClearAll() {
  entry_ = nullptr;
  heldTrack = heldWire = heldMemory = nullptr;
  heldItem = nullptr;
}

void ViewerSelectionHolder::Forget(const SymItem* entry) {
  if (!entry) return;
  if (entry_ == entry) entry_ = nullptr;
  if (heldTrack == entry) heldTrack = nullptr;
  if (heldWire == entry) heldWire = nullptr;
  if (heldMemory == entry) heldMemory = nullptr;
  if (static_cast<const SymItem*>(heldItem) == entry) heldItem = nullptr;
}

// ---- picking ----

namespace {

int64_t Distance(int64_t pu, int64_t pv, int64_t u, int64_t v) { return std::llabs(pu - u) + std::llabs(pv - v); }

bool IsPole(const SymInclude& inc) { return inc.kind == symkind::Pole || inc.kind == symkind::ArmPole; }

}  // namespace

PickResult PickEntry(SymScenery* scenery, uint8_t layer, int32_t zoomShift, int64_t u, int64_t v) {
  PickResult r;
  if (zoomShift >= kNoPickShift || !scenery || !scenery->HasLists()) return r;
  r.searched = true;
  int64_t best = kPickReach;
  auto each = [&](int type, auto f) {
    const SymList* list = scenery->List(type);
    for (int i = 0; list && i < list->Count(); ++i)
      if (SymItem* e = list->ObjectAt(i)) f(e);
  };
  // Includes of one class (poles, or all but poles). One short of the words that place it has no
  // view point of its own (its geometry is never worked out), only the zeros of an empty cache.
  auto includes = [&](bool poles, auto take) {
    each(symtype::Include, [&](SymItem* e) {
      auto* inc = static_cast<SymInclude*>(e);
      if (!inc->IsActive() || inc->Count() < 5 || !inc->HasPlace() || IsPole(*inc) != poles) return;
      const int32_t* p = inc->MapPoint(0);
      if (const int64_t d = Distance(p[0], p[1], u, v); d < best) {
        best = d;
        take(inc);
      }
    });
  };
  switch (layer) {
    case symtype::Triangles:
      each(symtype::Triangles, [&](SymItem* e) {
        auto* node = static_cast<SymTriangles*>(e);
        const SymTriangles::View* view = node->Drawing();
        if (!node->IsActive() || !view) return;
        if (const int64_t d = Distance(view->centrePoint.first, view->centrePoint.second, u, v); d < best) {
          best = d;
          r.track = node;
        }
      });
      break;
    case symtype::Sound:
      each(symtype::Sound, [&](SymItem* e) {
        auto* sound = static_cast<SymNodeSound*>(e);
        if (!sound->IsActive()) return;
        const std::array<int32_t, 4> box = sound->MapRect();
        if (const int64_t d = Distance(box[0], box[3], u, v); d < best) {
          best = d;
          r.track = sound;
        }
      });
      break;
    case symtype::Traction:
      each(symtype::Traction, [&](SymItem* e) {
        auto* span = static_cast<SymTraction*>(e);
        if (!span->IsActive()) return;
        // Both ends summed: the midpoint's distance, doubled.
        const int64_t d = std::llabs(int64_t(span->drawing[0][0]) + span->drawing[1][0] - 2 * u) +
                          std::llabs(int64_t(span->drawing[0][1]) + span->drawing[1][1] - 2 * v);
        if (d < best) {
          best = d;
          r.wire = span;
        }
      });
      best >>= 1;
      includes(true, [&](SymInclude* pole) {
        r.item = pole;
        r.wire = nullptr;
      });
      break;
    default:  // 6, 10, 18: tracks, then includes other than poles
      each(symtype::Track, [&](SymItem* e) {
        auto* t = static_cast<SymTrack*>(e);
        const int32_t* m = t->MapPoints();
        // A track the view has not placed yet has no points to pick by.
        if (!(m[0] | m[1] | m[2] | m[3] | m[4] | m[5] | m[6] | m[7])) return;
        for (int at : {4, 2})
          if (const int64_t d = Distance(m[at], m[at + 1], u, v); d < best) {
            best = d;
            r.track = t;
          }
      });
      includes(false, [&](SymInclude* inc) {
        r.item = inc;
        r.track = nullptr;
      });
      break;
  }
  return r;
}

ClickPoint ClickAt(const ViewUnits& view, int32_t px, int32_t py) {
  ClickPoint c;
  c.u = (int64_t(px) - view.HalfWidth) * view.UnitsPerPixel + view.ViewCentreX;
  c.v = (int64_t(py) - view.HalfHeight) * view.UnitsPerPixel + view.ViewCentreY;
  c.x = -double(c.u) / view.UnitsPerMetre;
  c.z = -double(c.v) / view.UnitsPerMetre;
  return c;
}

std::string SelectionCaption(uint8_t layer, const PickResult& pick) {
  auto where = [](const SymItem& e) { return " (" + e.FileName() + ", linia: " + std::to_string(e.line) + ")"; };
  switch (layer) {
    case symtype::Traction:
      if (pick.wire) {
        pick.wire->LinkNeighbours();
        return std::string("Wybrane przęsło: "_cp) + pick.wire->Name() + where(*pick.wire);
      }
      if (pick.item) return std::string("Wybrany słup: "_cp) + pick.item->GetParameter(0) + where(*pick.item);
      return "";
    case symtype::Triangles:
      if (pick.track) return std::string("Wybrany trójkąt: "_cp) + pick.track->Name() + where(*pick.track);
      return std::string("Nie wybrano trójkąta"_cp);
    case symtype::Sound:
      if (pick.track) return std::string("Wybrany dźwięk: "_cp) + pick.track->Name() + where(*pick.track);
      return "Nie wybrano obiektu";
    default:
      if (pick.track) return "Wybrany tor: " + pick.track->Name() + where(*pick.track);
      if (pick.item) return "Wybrany obiekt: " + pick.item->GetParameter(1) + where(*pick.item);
      return "Nie wybrano toru";
  }
}

double DirectionAngle(const SymTrack& track) {
  const SymPoint a = track.point1, b = track.point2;
  double angle = std::atan2(b.z - a.z, b.x - a.x);
  if (angle < 0) angle += std::numbers::pi;
  return angle;
}

std::string DirectionText(double radians) { return plat::FormatFloat("0.##", radians * 57.29577951308232); }

// ---- armed edits ----

namespace {

bool Finite(const SymPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The end a handle mode replaces (1..4), 0 for the control vectors.
int EndOfMode(int32_t mode) {
  switch (mode) {
    case pointset::Point1:
      return 1;
    case pointset::Point2:
      return 2;
    case pointset::Point3:
      return 3;
    case pointset::Point4:
      return 4;
    default:
      return 0;
  }
}

bool PlainOrRoad(const SymTrack& t) { return t.kind == symtrack::Normal || t.kind == symtrack::Road; }

}  // namespace

EditOutcome MoveTrackHandle(SymTrack& track, int32_t mode, double x, double z, bool breakStraight) {
  EditOutcome out;
  if (mode < pointset::Point1 || mode > pointset::Point4 || !std::isfinite(x) || !std::isfinite(z)) return out;
  // The second branch's rows on a track that has none would make one that is never written.
  if (mode >= pointset::Point3 && !track.HasBranch()) {
    out.refusal = "Tor " + track.Name() + " nie ma drugiej gałęzi."_cp.data();
    return out;
  }
  const int end = EndOfMode(mode);
  if (end == 0) {
    // A control vector: relative to its own end (CVect1 to Point1, CVect2 to Point2 ...).
    const int n = mode == pointset::CVect1 ? 1 : mode == pointset::CVect2 ? 2 : mode == pointset::CVect3 ? 3 : 4;
    const SymPoint base = track.Point(n);
    SymPoint vec = track.Vector(n);
    vec.x = x - base.x;
    vec.z = z - base.z;
    vec.Round4();
    if (!Finite(vec)) {
      out.refusal = "Koniec toru " + track.Name() + " nie ma poprawnych współrzędnych."_cp.data();
      return out;
    }
    track.Vector(n) = vec;
    if (n <= 2) track.straight = ZeroInXZ(track.vector1) && ZeroInXZ(track.vector2) ? 1 : 0;
    track.MarkModified();
    track.UpdateGeometry();
    out.changed = true;
    return out;
  }
  // A joined end takes its neighbour along; a switch cannot follow without changing its shape.
  const SymTrack::Link link = track.LinkByCode(end - 1);
  SymTrack* n = link.track;
  if (n && n->IsSwitch()) {
    out.refusal = "Koniec toru " + track.Name() + " jest połączony ze zwrotnicą "_cp.data() + n->Name() +
                  "; połączenia nie przesunięto."_cp.data();
    return out;
  }
  SymPoint p = track.Point(end);
  p.x = x;
  p.z = z;
  p.Round4();
  if (n && end <= 2 && !breakStraight && track.IsStraight() && n->IsStraight() && PlainOrRoad(track) &&
      PlainOrRoad(*n)) {
    // Two straights stay one line: the joint goes onto the line through the neighbour's far end
    // and this track's other end.
    const SymPoint far = n->Point(link.code != 0 ? 1 : 2);
    const SymPoint other = track.Point(end == 1 ? 2 : 1);
    SymPoint foot = p;
    if (ProjectOntoLine(foot, far, other) && Finite(foot)) {
      foot.Round4();
      p = foot;
    }
  }
  track.Point(end) = p;
  track.MarkModified();
  if (n) {
    // The neighbour's end that touches, by its link code (an end of a crossing's branch too).
    n->Point((link.code & 3) + 1) = p;
    n->FitToNeighbours(0);
    track.FitToNeighbours(0);
  }
  track.UpdateGeometry();
  out.changed = true;
  return out;
}

void EditRegionEdges(SymPoint corners[4], bool& valid, int32_t mode, double x, double z, int32_t px, int32_t py,
                     int32_t width, int32_t height, double h) {
  if (mode < pointset::RegionLeftBottom || mode > pointset::RegionLeftTop) return;
  SymPoint& a = corners[0];  // x: the left edge, z: the bottom edge
  SymPoint& c = corners[2];  // x: the right edge, z: the top edge
  const bool left = mode == pointset::RegionLeftBottom || mode == pointset::RegionLeftTop;
  const bool bottom = mode == pointset::RegionLeftBottom || mode == pointset::RegionRightBottom;
  if (!valid) {
    // The edges not named: halfway between the click and the image's border on their side.
    if (left)
      c.x = x - (width - px) * h;
    else
      a.x = x + px * h;
    if (bottom)
      c.z = z + py * h;
    else
      a.z = z - (height - py) * h;
    valid = true;
  }
  // The scene's x grows to the west: the left edge has the larger x.
  if (left) {
    if (x < c.x) {
      a.x = c.x;
      c.x = x;
    } else {
      a.x = x;
    }
  } else {
    if (x > a.x) {
      c.x = a.x;
      a.x = x;
    } else {
      c.x = x;
    }
  }
  if (bottom) {
    if (z > c.z) {
      a.z = c.z;
      c.z = z;
    } else {
      a.z = z;
    }
  } else {
    if (z < a.z) {
      c.z = a.z;
      a.z = z;
    } else {
      c.z = z;
    }
  }
}

namespace {

// Whether the include has the parameters that hold its place (the transform writes them).
bool HoldsPlace(const SymInclude& inc) { return inc.Count() >= (inc.kind == symkind::Pole ? 5 : 6); }

std::string ShortOfPlace(const SymInclude& inc) {
  return "Obiekt " + inc.GetParameter(0) + " (" + inc.FileName() + ", linia: " + std::to_string(inc.line) +
         ") ma za mało parametrów, by go przestawić."_cp.data();
}

}  // namespace

EditOutcome MoveIncludeTo(SymInclude& include, double x, double z) {
  EditOutcome out;
  if (!std::isfinite(x) || !std::isfinite(z)) return out;
  if (!HoldsPlace(include)) {
    out.refusal = ShortOfPlace(include);
    return out;
  }
  const SymPoint position = include.Position();
  const SymTransform move(x - position.x, 0, z - position.z, 0, 0, 1);
  if (!std::isfinite(move.dx) || !std::isfinite(move.dz)) {
    out.refusal = ShortOfPlace(include);
    return out;
  }
  include.Transform(move);
  out.changed = true;
  return out;
}

EditOutcome EditPole(SymInclude& pole, int32_t mode, double x, double z) {
  if (mode == pointset::Point1) return MoveIncludeTo(pole, x, z);
  EditOutcome out;
  if (mode != pointset::Point2 || !std::isfinite(x) || !std::isfinite(z)) return out;
  if (!HoldsPlace(pole)) {
    out.refusal = ShortOfPlace(pole);
    return out;
  }
  const SymPoint position = pole.Position();
  const double angle = std::atan2(position.z - z, x - position.x) * 180 / std::numbers::pi;
  if (!std::isfinite(angle)) {
    out.refusal = ShortOfPlace(pole);
    return out;
  }
  pole.SetAngle(angle);
  if (IsPole(pole) && pole.Number() >= 1) {
    // A gantry reaches to the click: its width follows when the click is more than 5 m away.
    const double d = std::hypot(x - position.x, z - position.z);
    const int at = pole.kind == symkind::Pole ? 5 : 6;
    if (d > 5 && d < 1e9 && pole.Count() > at) {
      const auto width = static_cast<int32_t>(std::lround(d));
      pole.SetNumber(width);
      pole.SetParameter(at, std::to_string(width));
    }
  }
  pole.Transform(SymTransform(0, 0, 0, 0, 0, 1));
  out.changed = true;
  return out;
}

// ---- the model picture ----

std::string ThumbnailName(const SymInclude& include) {
  const std::string name = include.Name();
  std::string path;
  if (name.compare(0, 12, "scenery\\tree") == 0 || name.compare(0, 12, "scenery/tree") == 0)
    path = "o-vk45\\scenery\\tree\\" + include.GetParameter(1) + "_.jpg";
  else if (name == "scenery\\grass.inc" || name == "scenery/grass.inc")
    path = "o-vk45\\scenery\\grass\\" + include.GetParameter(1) + "_.jpg";
  else {
    path = "o-vk45\\" + name;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".inc") == 0) path.replace(path.size() - 4, 4, "_.jpg");
  }
  for (char& ch : path)
    if (ch == '/') ch = '\\';
  return path;
}

std::string ReadThumbnail(const std::string& name) {
  // Parameters come from the scenery's text: a name that climbs out of "o-vk45\" reads nothing.
  const auto normal = plat::NormalizeRelative(name);
  if (!normal || plat::LowerCase1250(normal->substr(0, 7)) != "o-vk45/") return {};
  const auto file = plat::Root().Resolve(*normal);
  std::error_code ec;
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return {};
  std::string bytes;
  // A thumbnail is small; anything larger is no picture of ours.
  if (!plat::ReadWholeFile(*file, bytes, nullptr, 16u << 20)) return {};
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8 ||
      static_cast<unsigned char>(bytes[2]) != 0xFF)
    return {};
  return bytes;
}

// ---- pointer readouts and the origin ----

PointerReadout ReadPointer(const ViewUnits& view, int32_t geoOriginX, int32_t geoOriginY, int32_t px, int32_t py,
                           const SRTM* heights) {
  PointerReadout r;
  const ClickPoint c = ClickAt(view, px, py);
  r.x = plat::FormatFloat("0.###", c.x);
  r.z = plat::FormatFloat("0.###", c.z);
  const double east = geoOriginX - c.x, north = geoOriginY + c.z;
  r.square = plat::FormatFloat("00000000", std::floor((east + 0.5) * 0.01) * 10000 + std::floor((north + 0.5) * 0.01));
  MapPoint p{east, north};
  PuwgToLatLon(p);
  r.lon = p.x;
  r.lat = p.y;
  r.wgs = plat::FormatFloat("0.00000", r.lat) + "°, "_cp.data() + plat::FormatFloat("0.00000", r.lon) + "° "_cp.data();
  if (heights) r.height = plat::FormatFloat("0.###", heights->HeightAt(r.lon, r.lat));
  return r;
}

int32_t NormaliseOrigin(int64_t v) {
  if (v < 1000) {
    const int64_t m = v * 1000;
    return m < INT32_MIN ? INT32_MIN / 1000 * 1000 : int32_t(m);
  }
  const int64_t m = v / 1000 * 1000;
  return m > INT32_MAX ? INT32_MAX / 1000 * 1000 : int32_t(m);
}

OriginDerived DeriveOrigin(int32_t x, int32_t y) {
  OriginDerived d;
  d.tileBase = int32_t(int64_t(y) / 100 + int64_t(x) * 100 - 80);
  // Millimetres of an origin beyond 2147 km do not fit; such an origin is no PUWG 1992 point.
  auto mm = [](int32_t m) { return m > 2147483 || m < -2147483 ? 0 : m * 1000; };
  d.xMm = mm(x);
  d.yMm = mm(y);
  MapPoint p{double(x), double(y)};
  PuwgToLatLon(p);
  d.lonDegrees = std::isfinite(p.x) ? std::trunc(p.x) : 0;
  d.latDegrees = std::isfinite(p.y) ? std::trunc(p.y) : 0;
  return d;
}

const plat::NumberField& OriginField(bool y) {
  static const plat::NumberField fields[2] = {
      {"Współrzędna X środka"_cp, -2147483, 2147483, false, {}, true},
      {"Współrzędna Y środka"_cp, -2147483, 2147483, false, {}, true},
  };
  return fields[y ? 1 : 0];
}

std::optional<int64_t> OriginEntry(const std::string& text, bool y, std::string* refusal) {
  const std::optional<double> v = plat::ReadNumberField(text, OriginField(y), refusal);
  if (!v) return std::nullopt;
  return int64_t(*v);
}

}  // namespace viewer
