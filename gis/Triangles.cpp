#include "gis/Triangles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "gis/Terrainlayers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Terrain.h"

namespace gis {

using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr int kVertexLink[4] = {0, 68, 72, 76};
constexpr uint32_t kEndCodeBits = 0x7F;

// The neighbour link word of the edge between vertex positions a and b (1..3, different).
int EdgeLinkOffset(int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (lo == 1 && hi == 2) return 4;
  if (lo == 2 && hi == 3) return 12;
  return 16;
}

// The edges of a triangle in the order they are examined: their vertex positions and link word.
struct Edge {
  int a, b, link;
};
constexpr Edge kEdges[3] = {{1, 2, 4}, {2, 3, 12}, {3, 1, 16}};

bool IsLoosePoint(const VsfRecord* r) { return r && r->count >= 1 && r->Group() == 1; }
bool IsLiveTriangle(const VsfRecord* r) { return r && r->count >= 1 && store::IsTriangle(r); }

uint32_t VertexLink(const VsfRecord* t, int k) { return t->U32At(kVertexLink[k]); }

struct PositionKey {
  int32_t x, y, z;
  bool operator==(const PositionKey&) const = default;
};
PositionKey KeyOf(const StorePoint& p) { return {p.x.Get(), p.y.Get(), p.z.Get()}; }

// Finds the loose points standing exactly on a vertex: by a scan for one triangle; for a whole
// run through an index of positions, made when the first unbound vertex asks.
class PointFinder {
 public:
  explicit PointFinder(bool indexed) : indexed_(indexed) {}
  // The slots of the points at p in slot order; the first is kept, the others are duplicates.
  std::vector<int> At(const StorePoint& p) {
    std::vector<int> found;
    if (!indexed_) {
      store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
        if (IsLoosePoint(r) && r->points[store::kControl1] == p) found.push_back(store::SlotOf(r));
      });
      return found;
    }
    if (!built_) Build();
    const PositionKey key = KeyOf(p);
    auto it = std::lower_bound(at_.begin(), at_.end(), Entry{key, 0}, Before);
    for (; it != at_.end() && it->key == key; ++it)
      if (it->slot > 0) found.push_back(it->slot);
    // Only the first stays standing there once the duplicates go.
    for (auto gone = it - ptrdiff_t(found.size() > 1 ? found.size() - 1 : 0); gone != it; ++gone) gone->slot = -1;
    return found;
  }

 private:
  struct Entry {
    PositionKey key;
    int slot;
  };
  static bool Before(const Entry& a, const Entry& b) {
    if (a.key.x != b.key.x) return a.key.x < b.key.x;
    if (a.key.y != b.key.y) return a.key.y < b.key.y;
    if (a.key.z != b.key.z) return a.key.z < b.key.z;
    return a.slot < b.slot;
  }
  void Build() {
    built_ = true;
    store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
      if (IsLoosePoint(r)) at_.push_back({KeyOf(r->points[store::kControl1]), store::SlotOf(r)});
    });
    std::sort(at_.begin(), at_.end(), Before);
  }

  bool indexed_;
  bool built_ = false;
  std::vector<Entry> at_;  // by position, then slot; a slot of -1 is a duplicate gone
};

// Duplicate points that go, with the ID of the point that stays at their place.
struct Duplicates {
  std::vector<int> goners;
  std::unordered_map<int, uint32_t> survivor;
};

// Step one of a repair: every vertex bound to what stands on it, or to nothing.
void RepairVertices(VsfRecord* t, PointFinder& finder, Duplicates& dupes, RepairCounts& counts) {
  bool moved = false;
  for (int k = 1; k <= 3; ++k) {
    const uint32_t link = VertexLink(t, k);
    StorePoint& vertex = t->points[k];
    const VsfRecord* r = LinkedRecord(link);
    if (IsLoosePoint(r) && r->points[store::kControl1] == vertex) continue;
    if (r && r->Group() == 4) {
      const StorePoint& end = r->points[(link & kEndCodeBits) == 0 ? store::kEnd1 : store::kEnd2];
      if (!(end == vertex)) vertex = end, moved = true;
      continue;
    }
    if (link != 0) ++counts.unbound;
    t->SetU32At(kVertexLink[k], 0);
    const std::vector<int> found = finder.At(vertex);
    if (found.empty()) continue;
    const uint32_t keep = uint32_t(found[0]) * store::kSlotBytes;
    t->SetU32At(kVertexLink[k], keep);
    ++counts.rebound;
    for (size_t i = 1; i < found.size(); ++i) {
      if (dupes.survivor.emplace(found[i], keep).second) dupes.goners.push_back(found[i]);
    }
  }
  // A vertex that followed its track end moves the centre the height lookup starts from.
  if (moved) store::UpdateTriangleCentre(t);
}

// Triangles bound to a duplicate take the point that stays, then the duplicates go.
void CollapseDuplicates(Duplicates& dupes, RepairCounts& counts) {
  if (dupes.goners.empty()) return;
  store::CurrentStore->EachCountedSlot([&](VsfRecord* r) {
    if (!store::IsTriangle(r)) return;
    for (int k = 1; k <= 3; ++k) {
      const uint32_t link = VertexLink(r, k);
      if (link < store::kSlotBytes) continue;
      auto it = dupes.survivor.find(int(link / store::kSlotBytes));
      if (it != dupes.survivor.end()) r->SetU32At(kVertexLink[k], it->second);
    }
  });
  FreeRecords(dupes.goners);
  counts.merged += int64_t(dupes.goners.size());
  dupes = {};
}

// A neighbour link that names no triangle would keep its edge from ever being grown.
void DropDeadNeighbours(VsfRecord* t) {
  for (const Edge& e : kEdges) {
    const uint32_t link = t->U32At(e.link);
    if (link != 0 && !IsLiveTriangle(LinkedRecord(link))) t->SetU32At(e.link, 0);
  }
}

// Three vertices on NMT-100 points (layer 0x11) put the triangle on layer 0x31.
void LayerFromPoints(VsfRecord* t) {
  for (int k = 1; k <= 3; ++k) {
    const VsfRecord* r = LinkedRecord(VertexLink(t, k));
    if (!r || r->Layer() != 0x11) return;
  }
  t->kind = uint16_t((t->kind & 0x00FF) | 0x3100);
}

// The position (1..3) of the first vertex link equal to `link`, 0 when none.
int PositionOf(const VsfRecord* u, uint32_t link) {
  for (int k = 1; k <= 3; ++k)
    if (VertexLink(u, k) == link) return k;
  return 0;
}

}  // namespace

RepairCounts RepairTriangle(VsfRecord* t) {
  RepairCounts counts;
  store::BinManager* s = store::CurrentStore;
  if (!s || !IsLiveTriangle(t) || s->IdOfAddress(t) == 0) return counts;
  PointFinder finder(false);
  Duplicates dupes;
  RepairVertices(t, finder, dupes, counts);
  CollapseDuplicates(dupes, counts);
  DropDeadNeighbours(t);
  // Vertices are told apart by their whole link word: the two ends of one track are two vertices.
  const uint32_t self = store::IdOfRecord(t);
  s->EachCountedSlot([&](VsfRecord* u) {
    if (u == t || !store::IsTriangle(u)) return;
    for (const Edge& e : kEdges) {
      const uint32_t a = VertexLink(t, e.a), b = VertexLink(t, e.b);
      if (a == 0 || b == 0 || a == b) continue;
      const int f = PositionOf(u, a), g = PositionOf(u, b);
      if (f == 0 || g == 0 || f == g) continue;
      t->SetU32At(e.link, store::IdOfRecord(u));
      u->SetU32At(EdgeLinkOffset(f, g), self);
      counts.links += 2;
    }
  });
  LayerFromPoints(t);
  counts.triangles = 1;
  return counts;
}

VsfRecord* RepairAllTriangles(RepairCounts* out) {
  RepairCounts counts;
  store::BinManager* s = store::CurrentStore;
  if (out) *out = counts;
  if (!s) return nullptr;
  std::vector<int> triangles;
  s->EachCountedSlot([&](VsfRecord* r) {
    if (store::IsTriangle(r)) triangles.push_back(store::SlotOf(r));
  });
  if (triangles.empty()) return nullptr;

  PointFinder finder(true);
  Duplicates dupes;
  for (int n : triangles) RepairVertices(s->SlotAt(n), finder, dupes, counts);
  CollapseDuplicates(dupes, counts);

  // Every edge of every triangle, by its two vertex links, in slot order. Of the triangles
  // sharing an edge, repairing them one after another leaves each linked to the last of them, and
  // the last to the one before it: the same here, from the last two of each edge, kept in an
  // open-addressed table (keys are never 0: both links are IDs).
  struct Tail {
    uint64_t key = 0;
    int last = -1, before = -1;  // entries
  };
  struct EdgeEntry {
    VsfRecord* triangle;
    int slot;
    int link;
    size_t tail;
  };
  const size_t capacity = std::bit_ceil(std::max<size_t>(16, triangles.size() * 4));
  const int shift = 64 - std::countr_zero(capacity);
  std::vector<Tail> tails(capacity);
  auto tailOf = [&](uint64_t key) {
    size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> shift);
    while (tails[i].key != 0 && tails[i].key != key) i = (i + 1) & (capacity - 1);
    tails[i].key = key;
    return i;
  };
  std::vector<EdgeEntry> edges;
  edges.reserve(triangles.size() * 3);
  for (int n : triangles) {
    VsfRecord* t = s->SlotAt(n);
    DropDeadNeighbours(t);
    uint64_t seen[3] = {};
    int kept = 0;
    for (const Edge& e : kEdges) {
      const uint32_t a = VertexLink(t, e.a), b = VertexLink(t, e.b);
      if (a == 0 || b == 0 || a == b) continue;
      const uint64_t key = uint64_t(std::min(a, b)) << 32 | std::max(a, b);
      if (std::find(seen, seen + kept, key) != seen + kept) continue;
      seen[kept++] = key;
      const size_t at = tailOf(key);
      tails[at].before = tails[at].last;
      tails[at].last = int(edges.size());
      edges.push_back({t, n, e.link, at});
    }
  }
  for (size_t i = 0; i < edges.size(); ++i) {
    const Tail& tail = tails[edges[i].tail];
    if (tail.before < 0) continue;
    const int other = int(i) == tail.last ? tail.before : tail.last;
    edges[i].triangle->SetU32At(edges[i].link, uint32_t(edges[size_t(other)].slot) * store::kSlotBytes);
    ++counts.links;
  }
  for (int n : triangles) LayerFromPoints(s->SlotAt(n));
  counts.triangles = int64_t(triangles.size());
  if (out) *out = counts;
  return s->SlotAt(triangles.back());
}

namespace {

// Differences in 64 bits: the score must not wrap for points far apart.
double Diff(int32_t a, int32_t b) { return double(int64_t(a) - int64_t(b)); }

// The starting score's distances: no point farther than about 199 m from an edge end is taken.
constexpr double kFarSquare = 2657578123264.0;

struct Candidate {
  VsfRecord* point = nullptr;
  double j = kFarSquare, k = kFarSquare, y = kFarSquare;
  double Score() const { return j + k + y - 0.7 * std::sqrt(j * k); }
};

// How much the candidate's height differs from the edge end farther from it.
double HeightToFartherEnd(const Candidate& c, const StorePoint& nearC, const StorePoint& nearB) {
  const StorePoint& far = c.j > c.k ? nearC : nearB;
  return std::fabs(Diff(c.point->points[store::kControl1].z, far.z));
}

// The best loose point beyond the edge from c to b, away from `third`; none when there is none.
VsfRecord* BestPointBeyond(const VsfRecord* t, const StorePoint& c, const StorePoint& b,
                           const StorePoint& third) {
  const double dx = Diff(b.x, c.x), dy = Diff(b.y, c.y);
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0)) return nullptr;  // the score divides by the edge's length
  // The edge line h·x + m·y + t = 0, taken relative to c; the third vertex lies on its negative side.
  double h = dy, m = -dx;
  if (h * Diff(third.x, c.x) + m * Diff(third.y, c.y) > 0) h = -h, m = -m;
  const double midX = store::RoundToInt(dx * 0.5) + double(c.x), midY = store::RoundToInt(dy * 0.5) + double(c.y);
  uint32_t own[3];
  for (int k = 1; k <= 3; ++k) own[k - 1] = VertexLink(t, k) & ~kEndCodeBits;

  Candidate best;
  store::CurrentStore->EachCountedSlot([&](VsfRecord* g) {
    if (g->Group() != 1 || (g->kind & 0x80)) return;
    const uint32_t id = store::IdOfRecord(g);
    if (std::find(std::begin(own), std::end(own), id) != std::end(own)) return;
    const StorePoint& p = g->points[store::kControl1];
    const double px = Diff(p.x, c.x), py = Diff(p.y, c.y);
    if (!(h * px + m * py > 0)) return;
    Candidate cand;
    cand.point = g;
    cand.j = px * px + py * py;
    const double bx = Diff(p.x, b.x), by = Diff(p.y, b.y);
    cand.k = bx * bx + by * by;
    const double mx = double(p.x) - midX, my = double(p.y) - midY;
    double r = std::sqrt(mx * mx + my * my);
    if (r > 0) {
      const double q = (dx * mx + dy * my) / r / length;
      r = r * q * q;
    }
    cand.y = r * r;
    if (cand.Score() < best.Score()) {
      best = cand;
    } else if (best.point && cand.j + cand.k == best.j + best.k &&
               HeightToFartherEnd(cand, c, b) < HeightToFartherEnd(best, c, b)) {
      const double keptY = best.y;
      best = cand;
      best.y = keptY;
    }
  });
  return best.point;
}

}  // namespace

GrowResult GrowTriangle(VsfRecord* t) {
  GrowResult result;
  store::BinManager* s = store::CurrentStore;
  if (!s || !IsLiveTriangle(t) || s->IdOfAddress(t) == 0) return result;
  result.select = t;
  RepairTriangle(t);
  const uint32_t self = store::IdOfRecord(t);
  VsfRecord* last = nullptr;
  // Edge 2-3, then 3-1, then 1-2: the link word, the edge's ends c and b, the third vertex.
  struct Open {
    int link, c, b, third;
  };
  for (const Open& e : {Open{12, 2, 3, 1}, Open{16, 3, 1, 2}, Open{4, 1, 2, 3}}) {
    if (t->U32At(e.link) != 0) continue;
    VsfRecord* g = BestPointBeyond(t, t->points[e.c], t->points[e.b], t->points[e.third]);
    if (!g) {
      last = nullptr;
      continue;
    }
    VsfRecord* q = s->Allocate(t->kind, 1, false);
    std::memcpy(q, t, 110);
    if (q->Layer() == 0x32) q->kind = uint16_t((q->kind & 0x00FF) | 0x3000);
    q->count = 1;
    q->nameLink = 0, q->end1Link = 0, q->end2Link = 0;
    const uint32_t qId = store::IdOfRecord(q);
    const uint32_t gId = store::IdOfRecord(g);
    auto setVertex = [&](int k, const StorePoint& p, uint32_t link) {
      q->points[k] = p;
      q->SetU32At(kVertexLink[k], link);
    };
    const StorePoint v1 = t->points[1], v2 = t->points[2], v3 = t->points[3];
    const uint32_t l1 = VertexLink(t, 1), l2 = VertexLink(t, 2), l3 = VertexLink(t, 3);
    const StorePoint gp = g->points[store::kControl1];
    if (e.link == 12) {
      setVertex(1, v2, l2), setVertex(2, gp, gId), setVertex(3, v3, l3);
      q->end2Link = self;
    } else if (e.link == 16) {
      setVertex(1, v1, l1), setVertex(2, v3, l3), setVertex(3, gp, gId);
      q->nameLink = self;
    } else {
      // (G, vertex 2, vertex 1): counter-clockwise like T, so the height lookup finds it and it
      // faces up; its edge 2-3 is T's edge 1-2 as well.
      setVertex(1, gp, gId), setVertex(2, v2, l2), setVertex(3, v1, l1);
      q->end1Link = self;
    }
    t->SetU32At(e.link, qId);
    store::UpdateTriangleCentre(q);
    LayerFromPoints(t);
    RepairTriangle(q);
    ++result.added;
    last = q;
  }
  if (last) result.select = last;
  store::RepaintNeeded = true;
  return result;
}

}  // namespace gis
