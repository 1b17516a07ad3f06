/*
 * Edits and marks the triangle nodes of a scenery. The three height tools each hand a small
 * function to one shared walk, which turns stored heights into scene heights, asks for a new one,
 * stores it and counts. Scaling, cutting and lifting an edge write vertices on their own and mark
 * the node modified themselves. The marking tools leave the vertices alone and set BadMark, and
 * the building tool also updates a mark list on disk. Bad input ends in an empty count or a false
 * result with nothing changed.
 */
#include "viewer/Terentools.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "common/Puwg.h"
#include "gis/Citygml.h"
#include "platform/RootPath.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"
#include "viewer/Terenmark.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

constexpr double kPi = std::numbers::pi;

// The first vertex of a node's window; the window runs from it to the vertex count.
int32_t WindowStart(const SymTriangles& node) { return std::clamp<int32_t>(node.first, 0, node.Count()); }

// Calls `change(y, x, z)` for every vertex of the window of every node of `type` (scene
// coordinates); a vertex whose height `change` alters is stored back. The count of the changes.
ToolCount EachVertex(SymScenery& scenery, int type, bool activeOnly,
                     const std::function<bool(double& y, double x, double z, SymTriangles& node)>& change) {
  // Without lists, or without a list of this type, the loop does not run and the count stays at
  // zero.
  ToolCount count;
  const SymList* list = scenery.HasLists() ? scenery.List(type) : nullptr;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* node = EntryAt<SymTriangles>(*list, i);
    if (!node || (activeOnly && !node->IsActive())) continue;
    const SymPoint o = OriginOf(*node);
    bool changed = false;
    for (int32_t k = WindowStart(*node); k < node->Count(); ++k) {
      SymVertex v = node->vertices[size_t(k)];
      // Heights are stored relative to the node's origin but compared and set in scene terms. With
      // an origin of 100, a stored 5 is shown to the callback as 105, and an answer of 112 is
      // stored as 12.
      double y = v.y + o.y;
      if (!change(y, v.x + o.x, v.z + o.z, *node)) continue;
      v.y = y - o.y;
      node->vertices.Set(size_t(k), v);
      ++count.vertices;
      changed = true;
    }
    if (changed) {
      // Done once per node after its vertices, so a node with ten raised vertices counts ten
      // vertices but one node.
      node->MarkModified();
      ++count.nodes;
    }
  }
  return count;
}

// r and R of the bell and the tamping: the distance from the centre and the reach of the region
// in that direction.
void Reach(double dx, double dz, double ax, double az, double& r, double& R) {
  // At the centre there is no direction, so the half diagonal serves as reach. It is above zero
  // for any region with an area, so r < R holds and the centre vertex is treated as innermost.
  if (dx == 0 && dz == 0) {
    r = 0;
    R = std::sqrt(ax * ax + az * az);
    return;
  }
  r = std::sqrt(dx * dx + dz * dz);
  const double theta = std::atan2(dx, dz);
  R = std::sqrt(std::pow(ax * std::cos(theta), 2) + std::pow(az * std::sin(theta), 2));
}

bool Finite(const SymVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool RegionBounds::Inside(double x, double z) const {
  return x > std::min(x1, x2) && x < std::max(x1, x2) && z > std::min(z1, z2) && z < std::max(z1, z2);
}
double RegionBounds::HalfX() const { return std::fabs(x2 - x1) / 2; }
double RegionBounds::HalfZ() const { return std::fabs(z2 - z1) / 2; }

// Corners 0 and 2 are diagonal. Which of them holds the larger value does not matter, because
// Inside sorts the bounds and the half sizes take the absolute difference.
RegionBounds RegionOf(const TerenView& view) {
  RegionBounds b;
  b.x1 = view.RegionCorners[0].x;
  b.x2 = view.RegionCorners[2].x;
  b.z1 = view.RegionCorners[0].z;
  b.z2 = view.RegionCorners[2].z;
  return b;
}

ToolCount SetConstantHeight(SymScenery& scenery, const RegionBounds& region, double h, double hmin, double hmax) {
  if (!std::isfinite(h)) return {};
  return EachVertex(scenery, symtype::Triangles, false, [&](double& y, double x, double z, SymTriangles&) {
    // The negated form also turns away a height that is not a number, and hmin above hmax matches
    // nothing.
    if (!region.Inside(x, z) || !(y >= hmin && y <= hmax)) return false;
    y = h;
    return true;
  });
}

ToolCount RaiseBell(SymScenery& scenery, const RegionBounds& region, double hmin, double hmax) {
  const double cx = region.CentreX(), cz = region.CentreZ(), ax = region.HalfX(), az = region.HalfZ();
  // Half the height of the bell, because the cosine below spans two units from +1 to -1. An
  // infinite or undefined limit shows up here and stops the tool before a vertex is touched.
  const double a = (hmax - hmin) / 2;
  if (!std::isfinite(a)) return {};
  return EachVertex(scenery, symtype::Triangles, false, [&](double& y, double x, double z, SymTriangles&) {
    if (!region.Inside(x, z) || !(y < hmax)) return false;
    double r, R;
    Reach(x - cx, z - cz, ax, az, r, R);
    // Vertices beyond the reach are left alone. Past R the cosine would climb again and raise a
    // second slope, and the test also keeps a reach of zero out of the division.
    if (!(r < R)) return false;
    // With hmin 100 and hmax 120, a is 10: the centre gives (1 + 1) * 10 + 100 = 120, half the
    // reach gives (0 + 1) * 10 + 100 = 110, and the rim comes down to 100.
    const double v = (std::cos(kPi * r / R) + 1) * a + hmin;
    if (!(y < v)) return false;
    y = v;
    return true;
  });
}

// The cast relies on the type test before it. A point at 150 over a track with ballast 0.5 gives
// 149.5; a ballast of zero or less counts as none and gives 149.8.
double TampTarget(const SymPoint& memory, const SymItem* memoryItem) {
  if (memoryItem && memoryItem->TypeId() == symtype::Track) {
    const double ballast = static_cast<const SymTrack*>(memoryItem)->Texture2Value(0);
    if (ballast > 0) return memory.y - ballast;
  }
  return memory.y - 0.2;
}

void SetTampRegion(TerenView& view, const SymPoint& memory) {
  // Corner 0 is the left-bottom one: the larger x (x grows westwards) and the smaller z.
  view.RegionCorners[0].x = memory.x + 50;
  // The 50 m here and the bounds built in TampUnderTrack are separate constants. They must stay
  // equal, or the square shown would differ from the area worked on.
  view.RegionCorners[0].z = memory.z - 50;
  view.RegionCorners[2].x = memory.x - 50;
  view.RegionCorners[2].z = memory.z + 50;
  view.RegionValid = true;
}

ToolCount TampUnderTrack(SymScenery& scenery, const SymPoint& memory, double target) {
  if (!std::isfinite(memory.x) || !std::isfinite(memory.z) || !std::isfinite(target)) return {};
  RegionBounds region{memory.x + 50, memory.x - 50, memory.z - 50, memory.z + 50};
  return EachVertex(scenery, symtype::Triangles, false, [&](double& y, double x, double z, SymTriangles& node) {
    if (!region.Inside(x, z)) return false;
    double r, R;
    // With both half sizes 50 the reach is 50 m in every direction, so the work area is a circle
    // and the corners of the square stay untouched. Only the centre itself gets 70.7, which
    // changes nothing because r < 5 there.
    Reach(x - memory.x, z - memory.z, 50, 50, r, R);
    if (r >= R) return false;
    // t runs from 0 at 5 m to 1 at the reach. Squaring it keeps the slope flat near the track: at
    // 27.5 m t is 0.5 and the weight is cos(pi / 4), about 0.71, so a height of 100 with target 90
    // becomes about 92.9.
    const double t = (r - 5) / (R - 5);
    const double w = r < 5 ? 1 : std::cos(t * t * kPi);
    // The weight reaches zero where t * t is 0.5, about 36.8 m out. Beyond that it would be
    // negative and push the ground away from the target.
    if (!(w > 0)) return false;
    const double next = y * (1 - w) + w * target;
    // Changes of a millimetre or less are dropped, so repeating the tool does not mark nodes that
    // already lie at their height.
    if (!(std::fabs(next - y) > 0.001)) return false;
    y = next;
    node.BadMark = 1;
    return true;
  });
}

ToolCount ScaleTriangles(SymScenery& scenery) {
  ToolCount count;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Triangles) : nullptr;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* node = EntryAt<SymTriangles>(*list, i);
    if (!node) continue;
    // All vertices are scaled, also those before the window, and about the node's own origin,
    // since the origin is not added. Each run multiplies again: two runs shrink x to about 0.21 of
    // its size.
    for (size_t k = 0; k < node->vertices.size(); ++k) {
      SymVertex v = node->vertices[k];
      v.x *= kScaleX, v.y *= kScaleY, v.z *= kScaleZ;
      node->vertices.Set(k, v);
      ++count.vertices;
    }
    node->MarkModified();
    // Unlike the height tools, this one moves x and z as well, so the geometry derived from the
    // vertices is refreshed.
    node->UpdateGeometry();
    ++count.nodes;
  }
  return count;
}

int32_t MarkInvertedTriangles(SymScenery& scenery) {
  int32_t marked = 0;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Triangles) : nullptr;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* node = EntryAt<SymTriangles>(*list, i);
    if (!node || !node->IsActive() || node->Count() != 3) continue;
    // The old mark is cleared before the test, so a node corrected since the last run loses it.
    // Nodes skipped above keep whatever mark they had.
    node->BadMark = 0;
    const SymPoint p0 = node->vertices.Position(0), p1 = node->vertices.Position(1), p2 = node->vertices.Position(2);
    // Twice the signed area seen from above. For (x, z) corners (0,0), (1,0), (0,1) it is 1 and
    // the node is marked; with the last two swapped it is -1 and the node passes. Zero means the
    // triangle is seen edge on, like a wall, and needs the second test.
    const double c = (p1.x - p0.x) * (p2.z - p0.z) - (p2.x - p0.x) * (p1.z - p0.z);
    if (c > 0) {
      node->BadMark = 1;
    } else if (c == 0 && (p1.x - p0.x) * (p2.y - p0.y) + (p2.z - p0.z) * (p1.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y) -
                                 (p1.z - p0.z) * (p2.y - p0.y) ==
                             0) {
      node->BadMark = 1;  // a triangle without area
    }
    marked += node->BadMark;
  }
  return marked;
}

int32_t MarkVanishingTriangles(SymScenery& scenery) {
  int32_t marked = 0;
  auto markList = [&](int type, bool activeOnly, double low, double high) {
    const SymList* list = scenery.HasLists() ? scenery.List(type) : nullptr;
    for (int i = 0; list && i < list->Count(); ++i) {
      auto* node = EntryAt<SymTriangles>(*list, i);
      if (!node || (activeOnly && !node->IsActive())) continue;
      node->BadMark = 0;
      const int32_t from = WindowStart(*node), n = node->Count() - from;
      if (n <= 0) continue;
      const SymPoint o = OriginOf(*node);
      double sx = 0, sz = 0;
      bool finite = true;
      for (int32_t k = from; k < node->Count(); ++k) {
        const SymVertex v = node->vertices[size_t(k)];
        finite = finite && Finite(v);
        sx += v.x + o.x;
        sz += v.z + o.z;
      }
      // A vertex that is not a number can stand in no cell.
      bool out = !finite;
      // The cell comes from the mean vertex, rounded down. A mean x of 1450 gives 1000, so with
      // the limits 200 and 1200 x may run from 800 to 2200. Rounding down rather than towards zero
      // puts a mean of -50 into the cell from -1000 to 0.
      const double cx = std::floor(sx / n / 1000) * 1000, cz = std::floor(sz / n / 1000) * 1000;
      for (int32_t k = from; k < node->Count() && !out; ++k) {
        const SymVertex v = node->vertices[size_t(k)];
        const double x = v.x + o.x, z = v.z + o.z;
        out = x < cx - low || x > cx + high || z < cz - low || z > cz + high;
      }
      node->BadMark = out ? 1 : 0;
      marked += node->BadMark;
    }
  };
  // Inactive triangle nodes are passed over and keep their mark, while strips are tested whether
  // active or not.
  markList(symtype::Triangles, true, 200, 1200);
  markList(symtype::TriangleStrip, false, 300, 1300);
  return marked;
}

bool CutTriangle(SymTriangles& node, bool side12) {
  const int32_t from = WindowStart(node), n = node.Count();
  // Six vertices are the least that leave one whole triangle after the cut.
  if (n - from < 6) return false;
  // For a window from 0 to 9, side 12 drops vertices 0 to 2 and side 34 drops 6 to 8. Vertices
  // before the window are kept, so the window start needs no change.
  const int32_t dropFrom = side12 ? from : n - 3;
  SymVertices kept;
  for (int32_t k = 0; k < n; ++k)
    if (k < dropFrom || k >= dropFrom + 3) kept.push_back(node.vertices[size_t(k)]);
  node.vertices = std::move(kept);
  node.MarkModified();
  node.UpdateGeometry();
  return true;
}

DivideOutcome DivideOnGrid(SymTriangles& node, int handleRow) {
  int vertex = -1;
  if (handleRow == 0) vertex = 0;       // Point1
  else if (handleRow == 3) vertex = 1;  // Point2
  else if (handleRow == 4) vertex = 2;  // Point3
  // Any other handle row ends here, before the node is touched.
  if (vertex < 0) return DivideOutcome::NoVertex;
  return node.DivideInTwo(vertex) == 0 ? DivideOutcome::Divided : DivideOutcome::NotCrossing;
}

bool AddSelectionToGroup(int kind, SymItem* node, SymItem* span, SymInclude* include) {
  if (kind == symtype::Track || kind == symtype::Triangles) {
    if (!node) return false;
    // The bit is only ever set, so adding the same node twice does no harm.
    node->flags |= symflag::Moved;
    if (include) include->flags |= symflag::Moved;
    return true;
  }
  if (kind == symtype::Traction && span) {
    span->flags |= symflag::Moved;
    return true;
  }
  return false;
}

bool GlueVerticalEdge(SymTriangles& node, double base) {
  if (node.Count() != 3 || !std::isfinite(base)) return false;
  static constexpr int kPairs[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (const auto& pair : kPairs) {
    SymVertex a = node.vertices[size_t(pair[0])];
    const SymVertex b = node.vertices[size_t(pair[1])];
    if (a.x != b.x) continue;
    // The first pair with equal x decides. If its z differ, the later pairs are not tried.
    if (a.z != b.z) return false;
    // Only a moves, and b keeps its height. With base 10, a at 3 and b at 5, a goes to 12.
    a.y = base + std::fabs(b.y - a.y);
    if (!std::isfinite(a.y)) return false;
    node.vertices.Set(size_t(pair[0]), a);
    // The lifted vertex is written with the node: unmarked, the change would be lost on saving.
    node.MarkModified();
    return true;
  }
  return false;
}

BuildingMarkOutcome MarkBuilding(SymScenery& scenery, SymItem* selected, char mark, const std::string& gisDataFolder,
                                 double originEast, double originNorth) {
  BuildingMarkOutcome out;
  auto* node = selected && selected->TypeId() == symtype::Triangles ? static_cast<SymTriangles*>(selected) : nullptr;
  if (!node || node->Count() < 1) return out;
  const std::string_view name = node->NodeName();
  if (name.size() < 44 || name.substr(0, 3) != "ID-") return out;
  // The four characters name a file: letters and digits only.
  const std::string_view code = name.substr(3, 4);
  for (char c : code)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return out;
  const SymPoint o = OriginOf(*node);
  const SymPoint p = node->vertices.Position(0);
  // Scene x grows westwards, so it is subtracted from the east coordinate, while z is added to the
  // north. With an east origin of 500000, a vertex at x 1200 lies at 498800.
  MapPoint geo{originEast - (p.x + o.x), originNorth + (p.z + o.z)};
  if (!std::isfinite(geo.x) || !std::isfinite(geo.y)) return out;
  PuwgToLatLon(geo);
  const std::string sheet = MapSheetCode(geo, -1);
  if (sheet.empty()) return out;
  // The key is the first 44 characters of the node name with "ID-" included, and the loop below
  // compares nodes by the same piece.
  out.key = std::string(name.substr(0, 44));
  out.optionsFile = gisDataFolder + "CityGML\\" + std::string(code) + "_" + sheet + ".txt";
  gis::CityGmlBodyOptions options;
  options.Load(plat::Root().ResolveUser(out.optionsFile).string());
  std::string current = options.Mark(out.key);
  // The mark is the first character of the entry and the rest is kept. A building without an entry
  // starts from a single space, so there is a character to replace.
  if (current.empty()) current = " ";
  // An unchanged mark writes no file, so saved stays false without an error.
  if (current[0] != mark) {
    current[0] = mark;
    options.SetMark(out.key, current);
    out.saved = options.Save(&out.error);
  }
  // Set even when saving failed, so the caller must look at saved and error to learn about the
  // list.
  out.applied = true;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Triangles) : nullptr;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* other = EntryAt<SymTriangles>(*list, i);
    if (!other || !other->IsActive() || other->NodeName().substr(0, 44) != out.key) continue;
    other->BadMark = 1;
    ++out.marked;
  }
  return out;
}

}  // namespace viewer
