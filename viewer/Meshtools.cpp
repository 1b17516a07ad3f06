#include "viewer/Meshtools.h"

#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Sympoint.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "scenery/Symtriangles.h"
#include "viewer/Profileregion.h"

namespace viewer {

namespace {

bool IsLive(const SymItem& item) { return (item.flags & symflag::Active) != 0; }
bool InGroup(const SymItem* item) { return item && (item->flags & symflag::Moved) != 0; }

// Calls f(node) for every "triangles" node of the scenery's list, in list order.
template <class F>
void EachNode(const SymScenery& scenery, F&& f) {
  if (!scenery.HasLists()) return;
  const SymList* list = scenery.List(symtype::Triangles);
  if (!list) return;
  for (int i = 0; i < list->Count(); ++i)
    if (auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i))) f(*node);
}

// To whole millimetres. Divided rather than multiplied by 0.001: 3050 * 0.001 is not the double
// nearest 3.05, so a vertex already on the grid would count as changed and be written anew.
double RoundMm(double v) { return std::floor(1000 * v + 0.5) / 1000; }

// The node's vertices rounded as `take` and `put` read and write three numbers of a vertex; the
// number of vertices changed.
template <class Take, class Put>
int32_t RoundVertices(SymScenery& scenery, Take take, Put put) {
  int32_t changed = 0;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!IsLive(node)) return;
    bool any = false;
    for (size_t i = 0; i < node.vertices.size(); ++i) {
      SymVertex v = node.vertices[i];
      double a[3];
      take(v, a);
      const double r[3] = {RoundMm(a[0]), RoundMm(a[1]), RoundMm(a[2])};
      if (r[0] == a[0] && r[1] == a[1] && r[2] == a[2]) continue;
      // A component that is not a number stays as it was: rounding it would only write "nan" again.
      if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2])) continue;
      put(v, r);
      node.vertices.Set(i, v);
      ++changed;
      any = true;
    }
    if (any) node.MarkModified();
  });
  return changed;
}

bool SameTexture(const SymTriangles& a, const SymTriangles& b) { return a.texture.file == b.texture.file; }

void ExchangeVertices(SymTriangles& node, size_t a, size_t b) {
  const SymVertex va = node.vertices[a];
  node.vertices.Set(a, node.vertices[b]);
  node.vertices.Set(b, va);
}

// Numbers in the general format (FloatToStr), '.' always. No number, or one of 1e21 and more,
// gives no text and is told to the NumberSink, as the other formatters do.
void AppendGeneral(std::string& out, double v) {
  if (!plat::IsWritableNumber(v)) {
    plat::NumberSink::Report();
    return;
  }
  out += plat::FloatToStr(v);
}

}  // namespace

int32_t FlatNormalsWithEdges(SymScenery& scenery) {
  int32_t changed = 0;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!node.texture.file || node.vertices.empty()) return;
    for (size_t t = 0; t + 2 < node.vertices.size(); t += 3) {
      const SymPoint p0 = node.vertices.Position(t), p1 = node.vertices.Position(t + 1),
                     p2 = node.vertices.Position(t + 2);
      const double ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
      const double bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
      double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
      const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (std::fabs(length - 1) > 0.01) {
        if (length > 0 && std::isfinite(length)) {
          nx /= length, ny /= length, nz /= length;
        } else {
          nx = ny = nz = 0;
        }
      }
      for (size_t k = t; k < t + 3; ++k) {
        SymVertex v = node.vertices[k];
        v.nx = nx, v.ny = ny, v.nz = nz;
        node.vertices.Set(k, v);
      }
    }
    node.MarkModified();
    ++changed;
  });
  return changed;
}

int32_t MapFixed(SymScenery& scenery) {
  int32_t changed = 0;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!IsLive(node) || node.vertices.empty()) return;
    for (size_t i = 0; i < node.vertices.size(); ++i) {
      SymVertex v = node.vertices[i];
      const double a = v.x + 122.951364, b = v.y - 131.256315, c = v.z + 189.966127;
      const double r = std::sqrt(a * a + b * b + c * c);
      if (!(r > 0) || !std::isfinite(r)) continue;
      v.u = (-0.7000055486 * a + 0.0480717216 * b + 0.2481721393 * c) / r + 0.7694979764;
      v.v = (0.3871180652 * a + 1.1092281145 * b + 0.7137897133 * c) / r + 0.2346491357;
      node.vertices.Set(i, v);
    }
    node.MarkModified();
    ++changed;
  });
  return changed;
}

bool HeightsFromProfile(SymScenery& scenery, SymTriangles& node, const HeightProfile& profile) {
  // Only a node of this scenery is worked on, and the nodes near it are looked up in its list.
  bool listed = false;
  std::vector<SymTriangles*> live;
  EachNode(scenery, [&](SymTriangles& other) {
    if (&other == &node) listed = true;
    if (IsLive(other)) live.push_back(&other);
  });
  if (!listed) return false;
  for (size_t i = 0; i < node.vertices.size(); ++i) {
    SymVertex v = node.vertices[i];
    v.y = -0.18;
    const double y = profile.InterpolateProfile(v.Position());
    if (!std::isfinite(y)) continue;
    v.y = y;
    node.vertices.Set(i, v);
    const SymPoint at = v.Position();
    for (SymTriangles* other : live) {
      SymPoint centre;
      other->Position(centre);
      if (!(HorizontalDistance(centre, at) < 1000)) continue;
      for (size_t k = 0; k < other->vertices.size(); ++k) {
        if (HorizontalDistance(other->vertices.Position(k), at) < 0.001) {
          SymVertex w = other->vertices[k];
          w.y = y;
          other->vertices.Set(k, w);
          other->MarkModified();
          break;
        }
      }
    }
  }
  node.BadMark = 1;
  node.MarkModified();
  node.UpdateGeometry();
  return true;
}

int32_t RoundCoordinates(SymScenery& scenery) {
  return RoundVertices(
      scenery, [](const SymVertex& v, double* a) { a[0] = v.x, a[1] = v.y, a[2] = v.z; },
      [](SymVertex& v, const double* r) { v.x = r[0], v.y = r[1], v.z = r[2]; });
}

int32_t RoundNormals(SymScenery& scenery) {
  return RoundVertices(
      scenery, [](const SymVertex& v, double* a) { a[0] = v.nx, a[1] = v.ny, a[2] = v.nz; },
      [](SymVertex& v, const double* r) { v.nx = r[0], v.ny = r[1], v.nz = r[2]; });
}

int32_t NormaliseNormals(SymScenery& scenery) {
  int32_t changed = 0;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!IsLive(node)) return;
    bool any = false;
    for (size_t i = 0; i < node.vertices.size(); ++i) {
      SymVertex v = node.vertices[i];
      const double square = v.nx * v.nx + v.ny * v.ny + v.nz * v.nz;
      // Longer than unit only; a NaN or infinite normal has no direction to keep.
      if (!(square > 1.002) || !std::isfinite(square)) continue;
      const double length = std::sqrt(square);
      double n[3] = {RoundMm(v.nx / length), RoundMm(v.ny / length), RoundMm(v.nz / length)};
      for (double& c : n)
        if (std::fabs(c) < 0.005) c = 0;
      v.nx = n[0], v.ny = n[1], v.nz = n[2];
      node.vertices.Set(i, v);
      any = true;
    }
    if (!any) return;
    node.MarkModified();
    node.UpdateGeometry();
    ++changed;
  });
  return changed;
}

void ReverseTriangles(SymTriangles& node) {
  for (size_t t = 0; t + 2 < node.vertices.size(); t += 3) ExchangeVertices(node, t + 1, t + 2);
  node.MarkModified();
  node.UpdateGeometry();
}

bool SortTextureVertices(SymTriangles& node) {
  const size_t n = node.vertices.size();
  if (n != 3 && n != 6) return false;
  bool rotated = false;
  bool sorted = true;
  for (size_t t = 0; t < n; t += 3) {
    double y[3];
    for (int k = 0; k < 3; ++k) y[k] = node.vertices.Position(t + k).y;
    const double h = (y[0] + y[1] + y[2]) / 3 - 0.01;
    bool low[3];
    int lows = 0;
    for (int k = 0; k < 3; ++k) lows += (low[k] = y[k] < h);
    int lead = -1;
    if (lows == 1) {
      for (int k = 0; k < 3; ++k)
        if (low[k]) lead = k;
    } else if (lows == 2) {
      // The low vertex that comes just before the high one, going round.
      for (int k = 0; k < 3; ++k)
        if (low[k] && !low[(k + 1) % 3]) lead = k;
    }
    if (lead <= 0) {
      sorted = false;
      break;
    }
    const SymVertex v0 = node.vertices[t], v1 = node.vertices[t + 1], v2 = node.vertices[t + 2];
    if (lead == 1) {
      node.vertices.Set(t, v1), node.vertices.Set(t + 1, v2), node.vertices.Set(t + 2, v0);
    } else {
      node.vertices.Set(t, v2), node.vertices.Set(t + 1, v0), node.vertices.Set(t + 2, v1);
    }
    rotated = true;
  }
  // A node left half sorted is still changed: unmarked, its file would keep the old order of the
  // rotated triangles while the viewer shows the new one.
  if (rotated) {
    node.MarkModified();
    node.UpdateGeometry();
  }
  return sorted;
}

int32_t SortByTexture(SymScenery& scenery, const SymTriangles& selected, SymTriangles** last) {
  if (!selected.texture.file) return 0;
  int32_t sorted = 0;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!IsLive(node) || !SameTexture(node, selected)) return;
    if (last) *last = &node;
    if (SortTextureVertices(node)) ++sorted;
  });
  return sorted;
}

int32_t RemoveByTexture(SymScenery& scenery, const SymTriangles& selected) {
  if (!selected.texture.file) return 0;
  const SymItem* texture = selected.texture.file;
  int32_t removed = 0;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!IsLive(node) || node.texture.file != texture) return;
    node.flags = (node.flags & ~symflag::Active) | symflag::Converted;
    node.MarkModified();
    ++removed;
  });
  return removed;
}

int32_t FlipGroupHeights(SymScenery& scenery) {
  if (!scenery.HasLists()) return 0;
  int32_t changed = 0;
  if (const SymList* tracks = scenery.List(symtype::Track)) {
    for (int i = 0; i < tracks->Count(); ++i) {
      auto* track = dynamic_cast<SymTrack*>(tracks->ObjectAt(i));
      if (!InGroup(track)) continue;
      SymPoint p1 = track->point1, p2 = track->point2, v1 = track->vector1, v2 = track->vector2;
      p1.y = 0.4 - p1.y, p2.y = 0.4 - p2.y;
      v1.y = -v1.y, v2.y = -v2.y;
      track->point1 = p1, track->point2 = p2, track->vector1 = v1, track->vector2 = v2;
      track->MarkModified();
      track->UpdateGeometry();
      ++changed;
    }
  }
  if (const SymList* includes = scenery.List(symtype::Include)) {
    for (int i = 0; i < includes->Count(); ++i) {
      auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
      if (!inc) continue;
      bool member = InGroup(inc) || InGroup(inc->Track()) || InGroup(inc->Span());
      for (const SymTraction* span : inc->LinkedSpans()) member = member || InGroup(span);
      if (!member) continue;
      SymPoint p = inc->Position();
      p.y = inc->kind == symkind::Pole ? 11.6 - p.y : -p.y;
      inc->MoveTo(p);
      inc->MarkModified();
      ++changed;
    }
  }
  EachNode(scenery, [&](SymTriangles& node) {
    if (!InGroup(&node)) return;
    for (size_t i = 0; i < node.vertices.size(); ++i) {
      SymVertex v = node.vertices[i];
      v.y = -v.y;
      node.vertices.Set(i, v);
    }
    node.MarkModified();
    node.UpdateGeometry();
    ++changed;
  });
  if (const SymList* spans = scenery.List(symtype::Traction)) {
    for (int i = 0; i < spans->Count(); ++i) {
      auto* span = dynamic_cast<SymTraction*>(spans->ObjectAt(i));
      if (!span) continue;
      if (!InGroup(span) && !InGroup(span->Pole(0)) && !InGroup(span->Pole(1))) continue;
      for (int end = 0; end < 2; ++end) {
        const double above = span->wire2[end].y - span->wire1[end].y;
        span->wire1[end].y = 11.6 - span->wire1[end].y;
        span->wire2[end].y = span->wire1[end].y + above;
      }
      span->MarkModified();
      span->UpdateGeometry();
      ++changed;
    }
  }
  return changed;
}

namespace {

// The triangles of a writer: one whose numbers the formatters refused (no number, or too large)
// is taken back out of the text and counted.
class TriangleEntries {
 public:
  explicit TriangleEntries(int* skipped) : skipped_(skipped) {
    if (skipped_) *skipped_ = 0;
  }
  template <class Build>
  void Add(std::string& text, Build build) {
    const size_t at = text.size();
    sink_.Mark();
    build();
    if (!sink_.EntrySpoiled()) return;
    text.resize(at);
    if (skipped_) ++*skipped_;
  }

 private:
  plat::NumberSink sink_;
  int* skipped_;
};

// Writes the text that `make` builds for each live node, a node at a time, through a file put in
// place when whole.
template <class Make>
bool WriteNodes(const SymScenery& scenery, const std::filesystem::path& file, std::string* error, Make make) {
  plat::AtomicFileWriter out(file);
  if (!out.IsOpen()) {
    if (error) *error = out.Error();
    return false;
  }
  std::string text;
  bool ok = true;
  EachNode(scenery, [&](SymTriangles& node) {
    if (!ok || !IsLive(node)) return;
    text.clear();
    make(node, text);
    ok = out.Write(text);
  });
  if (!ok || !out.Commit()) {
    if (error) *error = out.Error();
    return false;
  }
  return true;
}

}  // namespace

bool WriteObj(const SymScenery& scenery, const std::filesystem::path& file, std::string* error,
              int* skipped) {
  TriangleEntries entries(skipped);
  return WriteNodes(scenery, file, error, [&entries](const SymTriangles& node, std::string& text) {
    for (size_t t = 0; t + 2 < node.vertices.size(); t += 3)
      entries.Add(text, [&] {
        const SymVertex v[3] = {node.vertices[t], node.vertices[t + 1], node.vertices[t + 2]};
        // The numbers go straight into the node's text in the patterns of FormatPoint ("0.####")
        // and FormatNormal ("0.###"): no string of its own for each of 200 000 triangles' numbers.
        // A writer's numbers stop at plat::kLargestWritten: a value past it (or none) spoils the
        // triangle, which is left out and counted.
        auto three = [&text](const char* key, std::string_view pattern, double a, double b, double c) {
          text.append(key);
          plat::AppendWritable(text, pattern, a);
          text.push_back(' ');
          plat::AppendWritable(text, pattern, b);
          text.push_back(' ');
          plat::AppendWritable(text, pattern, c);
          text.append("\r\n");
        };
        for (const SymVertex& p : v) three("v ", "0.####", p.x, p.y, p.z);
        for (const SymVertex& p : v) {
          text.append("vt ");
          AppendGeneral(text, p.u);
          text.push_back(' ');
          AppendGeneral(text, p.v);
          text.append("\r\n");
        }
        for (const SymVertex& p : v) three("vn ", "0.###", p.nx, p.ny, p.nz);
        text.append("f -1/-1/-1 -2/-2/-2 -3/-3/-3\r\n");
      });
  });
}

bool WriteFoundationPoints(const SymScenery& scenery, const std::filesystem::path& file, double originNorth,
                           double originEast, std::string* error, int* skipped) {
  TriangleEntries entries(skipped);
  return WriteNodes(scenery, file, error, [&](const SymTriangles& node, std::string& text) {
    for (size_t t = 0; t + 2 < node.vertices.size(); t += 3) {
      bool horizontal = true;
      for (size_t k = t; k < t + 3; ++k) {
        const SymVertex v = node.vertices[k];
        horizontal = horizontal && v.nx == 0 && v.nz == 0;
      }
      if (!horizontal) continue;
      entries.Add(text, [&] {
        for (size_t k = t; k < t + 3; ++k) {
          // The writer's bound on the numbers as written (the shift can carry a point past it).
          const SymPoint p = node.vertices.Position(k);
          for (const double value : {originEast - p.x, originNorth + p.z, p.y})
            if (!plat::IsWritableNumber(value)) plat::NumberSink::Report();
          text.append(FormatPointShifted(p, originEast, originNorth)).append("\r\n");
        }
      });
    }
  });
}

std::string ChangedCaption(int32_t count) { return "Zmienione trójkąty: "_cp.data() + std::to_string(count); }
std::string SortedCaption(int32_t count) { return "Posortowanych trójkątów: "_cp.data() + std::to_string(count); }
std::string RemovedCaption(int32_t count) { return "Usuniętych trójkątów: "_cp.data() + std::to_string(count); }

}  // namespace viewer
