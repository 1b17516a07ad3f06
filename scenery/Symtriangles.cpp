#include "scenery/Symtriangles.h"

#include <cmath>

#include "scenery/Syminclude.h"
#include "scenery/Symscenery.h"

namespace {

// The two vertices of edge k, in the order of the edge numbers.
std::pair<int, int> EdgeEnds(int edge) {
  switch (edge) {
    case 0:
      return {1, 2};
    case 1:
      return {0, 2};
    default:
      return {0, 1};
  }
}

// Vertices being read, kept from node to node on this thread so that a node's vertices are
// copied once into an array of their own size instead of growing one by one (which made memory
// allocation the main cost of reading terrain). It grows as the text demands. The usual vertices
// stay places in the text the node is read from (TakeRead).
thread_local SymVertices readVertices;

}  // namespace

char SymTriangles::ParamSchema(int& index, SymField& f, int& aux) {
  switch (index) {
    case 0:
      if (f.writing) {
        cursor = first;
      } else {
        vertices.clear();
        cursor = 0;
      }
      return ' ';
    case 1:
      if (!f.writing) readVertices.clear();
      f.Set(texture);
      return 'X';
    case 2:
    case 8:
      // A line break only writes: reading goes on with the vertex (one entry less per vertex
      // of the bulk of a scenery's numbers).
      if (f.writing) return '~';
      index = index == 2 ? 3 : 9;
      [[fallthrough]];
    case 3:
    case 9:
      if (f.writing) {
        if (cursor >= Count()) return ' ';
        f.SetVertex(vertices, cursor);
      } else {
        f.SetVertex(readVertices, -1);  // appended
      }
      ++cursor;
      if (index == 9) index = 3;  // next 4
      return '8';
    case 4:
      if (!f.writing || cursor < Count()) {
        index = 5;
        [[fallthrough]];
      } else {
        return '~';
      }
    case 5:
      f.Word(";endtri;end;");
      if (f.writing) aux = cursor < Count() ? 2 : 1;
      return 'E';
    case 7:
      if (!f.writing) {
        vertices.TakeRead(readVertices);
        readVertices.clear();
        cursor = 0;
      }
      return ';';
    default:
      return '^';
  }
}

void SymTriangles::Transform(const SymTransform& t) {
  for (size_t i = 0; i < vertices.size(); ++i) {
    SymVertex v = vertices[i];
    TransformPlacement(v, t);
    vertices.Set(i, v);
  }
  MarkModified();
}

void SymTriangles::UpdateGeometry() {
  const int32_t n = Count();
  if (n < 3) return;
  SymPoint o;
  Origin(o);
  const double S = MapScale;
  if (!view_) view_ = std::make_unique<View>();
  auto& drawingPoints = view_->drawingPoints;
  auto& centrePoint = view_->centrePoint;
  auto& normalArrow = view_->normalArrow;
  drawingPoints.assign(static_cast<size_t>(n), {0, 0});
  centrePoint = normalArrow = {0, 0};
  SymPoint sum, normals;
  for (int32_t i = 0; i < n; ++i) {
    const SymVertex v = vertices[static_cast<size_t>(i)];
    auto& d = drawingPoints[static_cast<size_t>(i)];
    d = {MapUnit(-S * (v.x + o.x) + 0.5), MapUnit(-S * (v.z + o.z) + 0.5)};
    centrePoint.first += d.first / n;
    centrePoint.second += d.second / n;
    normalArrow.first = MapUnit(normalArrow.first - (100 * v.nx + 0.5));
    normalArrow.second = MapUnit(normalArrow.second - (100 * v.nz + 0.5));
    sum.Add(v.Position());
    normals.Add(v.Normal());
  }
  if (n == 3) {
    const SymPoint a = vertices.Position(0), b = vertices.Position(1), c = vertices.Position(2);
    const SymPoint d1(a.x - c.x, a.y - c.y, a.z - c.z), d2(b.x - c.x, b.y - c.y, b.z - c.z);
    SymPoint face(d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z, d1.x * d2.y - d1.y * d2.x);
    const double length = std::hypot(face.x, std::hypot(face.y, face.z));
    if (length != 0) face.x /= length, face.z /= length;
    normalArrow.first = MapUnit(normalArrow.first - (100 * face.x + 0.5));
    normalArrow.second = MapUnit(normalArrow.second - (100 * face.z + 0.5));
  } else {
    normalArrow.first /= n;
    normalArrow.second /= n;
  }
  mapRect[0] = mapRect[2] = drawingPoints[0].first;
  mapRect[1] = mapRect[3] = drawingPoints[0].second;
  for (const auto& d : drawingPoints) {
    mapRect[0] = std::min(mapRect[0], d.first);
    mapRect[2] = std::max(mapRect[2], d.first);
    mapRect[1] = std::min(mapRect[1], d.second);
    mapRect[3] = std::max(mapRect[3], d.second);
  }
  centre.Set(sum.x / n, sum.y / n, sum.z / n);
  view_->meanNormal.Set(normals.x / n, normals.y / n, normals.z / n);
}

SymTriangles* SymTriangles::NewHalf() {
  auto* half = new SymTriangles(Owner());
  half->flags = flags;
  half->SetNodeName(NodeName());
  half->maxRange = maxRange;
  half->minRange = minRange;
  half->texture = texture;
  half->first = first;
  half->vertices = vertices;
  return half;
}

void SymTriangles::AddAfter(SymTriangles* half) {
  if (CurrentScenery && CurrentScenery->HasLists())
    CurrentScenery->IndexUnder(symtype::Triangles, half->Name(), *half);
  UpdateGeometry();
  half->UpdateGeometry();
  // Linked in right after this node; the chain that follows stays behind the new one.
  half->SetNext(Next());
  SetNext(half);
}

SymTriangles* SymTriangles::SplitTriangle(int edge) {
  if (Count() != 3 || edge < 0 || edge > 2) return nullptr;
  MarkModified();
  SymTriangles* half = NewHalf();
  auto [a, b] = EdgeEnds(edge);
  SymVertex m;
  VertexMidpoint(m, vertices[static_cast<size_t>(a)], vertices[static_cast<size_t>(b)]);
  // Edge 0: this node's vertex 2 and the new one's vertex 1; edge 1: 0 and 2; edge 2: 1 and 0.
  static constexpr int kMine[3] = {2, 0, 1}, kTheirs[3] = {1, 2, 0};
  vertices.Set(static_cast<size_t>(kMine[edge]), m);
  half->vertices.Set(static_cast<size_t>(kTheirs[edge]), m);
  half->MarkModified();
  AddAfter(half);
  return half;
}

int SymTriangles::DivideInTwo(int edge) {
  if (Count() != 3 || edge < 0 || edge > 2) return -1;
  auto [ia, ib] = EdgeEnds(edge);
  const SymVertex a = vertices[static_cast<size_t>(ia)];
  const SymVertex b = vertices[static_cast<size_t>(ib)];
  SymVertex m;
  VertexMidpoint(m, a, b);
  const double kax = std::floor(a.x * 0.001), kbx = std::floor(b.x * 0.001);
  const double kaz = std::floor(a.z * 0.001), kbz = std::floor(b.z * 0.001);
  if (a.x != 1000 * kax && b.x != 1000 * kbx && kax != kbx) {
    m.x = std::floor(b.x) >= a.x ? 1000 * kbx : 1000 * kax;
    m.z = a.z + (b.z - a.z) * (m.x - a.x) / (b.x - a.x);
  } else if (a.z != 1000 * kaz && b.z != 1000 * kbz && kaz != kbz) {
    m.z = std::floor(b.z) >= a.z ? 1000 * kbz : 1000 * kaz;
    m.x = a.x + (b.x - a.x) * (m.z - a.z) / (b.z - a.z);
  } else {
    return -1;
  }
  SymTriangles* half = NewHalf();
  vertices.Set(static_cast<size_t>(ib), m);
  half->vertices.Set(static_cast<size_t>(ia), m);
  MarkModified();
  half->MarkModified();
  AddAfter(half);
  return 0;
}
