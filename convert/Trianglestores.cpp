/*
 * Turns the textured single-triangle nodes of a scenery into records of a new store, saved under a
 * numbered name, and gathers nodes that found no place as scenery text. Run collects the nodes and
 * makes its own store current, then passes them to Walls, which judges each triangle alone, or to
 * Groups, which joins neighbouring triangles until eight points make a record. Texture gives
 * records with the same file name one shared texture record. Node order matters, because Groups
 * compares a triangle with the group built just before it. Text and counts pile up in members
 * until Run writes the files.
 */
#include "convert/Trianglestores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "convert/Importhelpers.h"
#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/RootPath.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Objects.h"
#include "store/Reshape.h"
#include "store/Texts.h"

namespace convert {

namespace {

using store::RoundToInt;
using store::StorePoint;
using store::VsfRecord;

const std::string_view kSaveFailed = "zapis nie powiódł się"_cp;
// The include that places the outlined objects.
constexpr std::string_view kOutlineInclude = "obrys/farm.inc";
// Two layers of four corners: the first triangle brings 3 points, its neighbour 1, and the pair in
// the other layer 3 and 1 again. A strip of six triangles also gets there (3 + 5).
constexpr int kGroupPoints = 8;

double Dist(const SymPoint& a, const SymPoint& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
double Dist2(const SymPoint& a, const SymPoint& b) {
  return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}
SymPoint Mid(const SymPoint& a, const SymPoint& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

// Scenery metres to store units of 1/8192 m: x changes sign and height moves from y to z, so (1,
// 2, 3) becomes (-8192, 24576, 16384). INT32_MIN has no positive counterpart and turns into
// INT32_MAX instead of overflowing.
StorePoint ToStore(const SymPoint& p) {
  const int32_t east = RoundToInt(p.x * 8192.0);
  return StorePoint{east == INT32_MIN ? INT32_MAX : -east, RoundToInt(p.z * 8192.0),
                    RoundToInt(p.y * 8192.0)};
}

bool OneTriangle(const SymTriangles& t) { return t.texture.file && t.Count() == 3; }

// Adds a line break if the node has none, so that the next text appended starts on its own line.
std::string NodeText(const SymTriangles& t) {
  std::string s = t.Text();
  if (s.size() < 2 || s.compare(s.size() - 2, 2, "\r\n") != 0) s += "\r\n";
  return s;
}

class TriangleConverter {
 public:
  TriangleConverter(SymScenery& scenery, TriangleStore what) : sc_(scenery), what_(what) {}
  TriangleStoreResult Run();

 private:
  // The three vertices with the node's origin offset, in metres.
  std::array<SymPoint, 3> Vertices(SymTriangles& t) const {
    SymPoint o;
    t.Origin(o);
    std::array<SymPoint, 3> v;
    for (int k = 0; k < 3; ++k) {
      const SymVertex s = t.vertices[size_t(k)];
      v[size_t(k)] = SymPoint{s.x + o.x, s.y + o.y, s.z + o.z};
    }
    return v;
  }
  VsfRecord* New(uint16_t kind) { return store_->Allocate(kind, 1, false); }
  static uint32_t Id(const VsfRecord* r) { return store::IdOfRecord(r); }
  // The texture record of the name, made with `fill` when new.
  template <class Fill>
  uint32_t Texture(uint16_t kind, const std::string& name, Fill fill) {
    // The name alone is enough as key because one run asks for one texture kind. `fill` runs for
    // the first triangle with that name; later ones share its sizes even if their own differ.
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    VsfRecord* r = New(kind);
    store::SetRecordText(r, name);
    fill(r);
    const uint32_t id = Id(r);
    textures_.emplace(name, id);
    return id;
  }
  void Wall(const SymPoint& from, const SymPoint& to, const std::string& texture, double distance,
            double rise);
  void Walls(const std::vector<SymTriangles*>& nodes);
  void Groups(const std::vector<SymTriangles*>& nodes);
  void GroupRecord(const std::vector<SymPoint>& g, SymTriangles& completing);

  SymScenery& sc_;
  const TriangleStore what_;
  store::BinManager* store_ = nullptr;
  std::unordered_map<std::string, uint32_t> textures_;
  uint32_t outlineFile_ = 0;
  std::string text_;
  TriangleStoreResult result_;
};

void TriangleConverter::Wall(const SymPoint& from, const SymPoint& to, const std::string& texture,
                             double distance, double rise) {
  const uint32_t tex = Texture(0x2179, texture, [&](VsfRecord* t) {
    t->SetU32At(20, uint32_t(RoundToInt(distance * 1000)));
    t->SetU32At(24, uint32_t(RoundToInt(rise * 1000)));
  });
  VsfRecord* r = New(0x7901);
  r->End1() = ToStore(from);
  r->End2() = ToStore(to);
  store::RecomputeSegment(r);
  r->word84 = tex;
  ++result_.records;
}

bool CodeIn(int code, std::initializer_list<int> codes) {
  for (int c : codes)
    if (c == code) return true;
  return false;
}

void TriangleConverter::Walls(const std::vector<SymTriangles*>& nodes) {
  for (SymTriangles* t : nodes) {
    if (!t->IsActive() || !OneTriangle(*t)) continue;
    const auto [a, b, c] = Vertices(*t);
    const std::string texture = t->texture.FileText();
    if (what_ == TriangleStore::WallsV2) {
      // Low means more than 0.1 m under the mean height. Heights 0, 0 and 3 give h = 0.9 and two
      // low vertices, so a line is made; a level triangle has none and is passed over.
      const double h = (a.y + b.y + c.y) / 3 - 0.1;
      const bool lowA = a.y < h, lowB = b.y < h, lowC = c.y < h;
      if (int(lowA) + int(lowB) + int(lowC) != 2) continue;
      const SymPoint& from = lowA ? a : b;
      const SymPoint& to = lowC ? c : b;
      Wall(from, to, texture, Dist(from, to), b.y - a.y);
      continue;
    }
    const int code = WallCode(a, b, c);
    // A triangle with one of these codes leaves neither a record nor text.
    if (CodeIn(code, {0x555, 0x55A, 0x565, 0x56A, 0x575, 0x57A, 0x7E7, 0x7EB, 0x7EF, 0xA55, 0xA5A, 0xA6A,
                      0xA75, 0xA7A, 0xBE7, 0xBEB, 0xBEF, 0xD7D, 0xD7E, 0xE7D, 0xE7E, 0xFE7, 0xFEB}))
      continue;
    // Middle digit B: vertex B is level with A and C at least 0.1 m higher, so the line runs along
    // A-B.
    if (CodeIn(code, {0x5B5, 0x5BA, 0xAB5, 0xABA, 0xDBD, 0xDBE, 0xEBD, 0xEBE})) {
      Wall(a, b, texture, Dist(a, c), b.y - a.y);
    } else if (CodeIn(code, {0x7D7, 0x7DB, 0x7DF, 0xBD7, 0xBDB, 0xBDF, 0xFD7, 0xFDB})) {
      // Middle digit D: C is level with A and B at least 0.1 m lower, so the line runs along A-C.
      Wall(a, c, texture, Dist(a, c), b.y - a.y);
    } else {
      char head[24];
      std::snprintf(head, sizeof head, "//poziomy %03X\r\n", unsigned(code));
      text_ += head + NodeText(*t);
      ++result_.textNodes;
    }
  }
}

// Makes one record from a full group. The first four points serve as corners in ring order; the
// triangle that completed the group gives the texture name.
void TriangleConverter::GroupRecord(const std::vector<SymPoint>& g, SymTriangles& completing) {
  const auto v = Vertices(completing);
  const std::string texture = completing.texture.FileText();
  ++result_.records;
  if (what_ == TriangleStore::Roads) {
    const uint32_t tex = Texture(0x205F, texture, [&](VsfRecord* t) {
      t->SetU32At(20, uint32_t(RoundToInt(Dist(v[0], v[2]) * 1000)));
    });
    // The longer of the two lines joining the middles of opposite sides becomes the axis, and the
    // sides it crosses give the widths: a 6 by 20 m quad makes a 20 m road, 6 m wide at both ends.
    const SymPoint m0 = Mid(g[0], g[1]), m1 = Mid(g[1], g[2]), m2 = Mid(g[2], g[3]), m3 = Mid(g[3], g[0]);
    SymPoint from = m0, to = m2;
    double w1 = Dist(g[0], g[1]), w2 = Dist(g[2], g[3]);
    if (Dist2(m1, m3) > Dist2(m0, m2)) from = m1, to = m3, w1 = Dist(g[1], g[2]), w2 = Dist(g[3], g[0]);
    from.y = to.y = g[4].y;
    VsfRecord* r = New(0x5F01);
    r->End1() = ToStore(from);
    r->End2() = ToStore(to);
    r->width1 = uint16_t(RoundToInt(w1 * 1000));
    r->width2 = uint16_t(RoundToInt(w2 * 1000));
    store::RecomputeSegment(r);
    r->word84 = tex;
    return;
  }
  const uint32_t tex = Texture(0x21A1, texture, [](VsfRecord* t) {
    t->SetU32At(20, 1000);
    t->SetU32At(24, 1000);
  });
  VsfRecord* r = New(0xA100);
  // Three corners get points of their own; the fourth is split, its z in Control1 and its x and y
  // in the words at 92 and 96.
  const StorePoint p0 = ToStore(g[0]), p1 = ToStore(g[1]), p2 = ToStore(g[2]), p3 = ToStore(g[3]);
  r->End1() = p0;
  r->End2() = p1;
  r->Control2() = p2;
  r->Control1() = StorePoint{p2.x.Get(), p2.y.Get(), p3.z.Get()};
  r->SetU32At(92, uint32_t(p3.x.Get()));
  r->SetU32At(96, uint32_t(p3.y.Get()));
  r->SetF32At(100, float(Dist(g[1], g[2])));
  r->SetF32At(104, float(Dist(g[0], g[1])));
  // The x difference is taken from g[0] because ToStore negates x; the result is the direction
  // from corner 0 to corner 1 in store axes.
  r->angle = float(std::atan2(g[1].z - g[0].z, g[0].x - g[1].x));
  r->word88 = tex;
  r->word84 = outlineFile_;
}

void TriangleConverter::Groups(const std::vector<SymTriangles*>& nodes) {
  std::vector<SymPoint> group;
  // The nodes that built the group: when it ends without a record they are not taken and go to
  // the text file with the other triangles not taken.
  std::vector<int> members;
  const int n = int(nodes.size());
  // `last` is the furthest node examined, so a smaller i means the walk has gone back. `mark` is
  // where a group began right after a recorded one, or -1.
  int last = -1, mark = -1;
  bool recorded = false;  // a record was made since the group last broke
  auto writeText = [&](SymTriangles& t) {
    text_ += NodeText(t);
    ++result_.textNodes;
  };
  auto dropGroup = [&](bool takenBefore) {
    if (!takenBefore)
      for (int m : members) writeText(*nodes[size_t(m)]);
    members.clear();
    group.clear();
  };
  for (int i = 0; i < n;) {
    SymTriangles& t = *nodes[size_t(i)];
    if (!t.texture.file) {
      ++i;
      continue;
    }
    // After a jump back, the textured nodes before `last` are written out here. The first of them
    // clears `mark`, so the same stretch is not walked back over again.
    if (t.Count() != 3 || i < last) {
      writeText(t);
      mark = -1;
      ++i;
      continue;
    }
    last = i;
    const auto v = Vertices(t);
    if (!group.empty()) {
      // Counts the vertices that meet a group point and leaves an unmatched one in `free`, the
      // sole one when k is 2. The loose test ignores height and so finds a layer above or below.
      auto count = [&](bool loose, int& k, int& free) {
        k = 0, free = -1;
        for (int j = 0; j < 3; ++j) {
          bool hit = false;
          for (const SymPoint& p : group)
            if (loose ? std::fabs(v[size_t(j)].x - p.x) < 0.01 && std::fabs(v[size_t(j)].z - p.z) < 0.01
                      : Dist2(v[size_t(j)], p) < 0.0001) {
              hit = true;
              break;
            }
          if (hit)
            ++k;
          else
            free = j;
        }
      };
      int k = 0, free = -1;
      count(false, k, free);
      if (k == 0) {
        count(true, k, free);
        // A second layer while there is room for it; a group of six or seven points that the
        // triangle covers stays as it is.
        if (k == 3 && group.size() <= 5) group.insert(group.end(), v.begin(), v.end());
      }
      if (k == 2 && group.size() >= size_t(kGroupPoints)) {
        // A complete group has no room for a continuation: the triangle begins a new group, as
        // directly after a record.
        dropGroup(recorded);
        mark = i;
        recorded = false;
      } else if (k == 2) {
        group.push_back(v[size_t(free)]);
      } else if (k < 2) {
        if (recorded) {
          mark = i;
          dropGroup(true);
          recorded = false;
        } else if (mark >= 0 && mark < i) {
          // Back to the mark: the nodes from there to this one go to the text file, this one is
          // looked at again with an empty group.
          members.clear();
          group.clear();
          i = mark;
          continue;
        } else {
          dropGroup(false);
        }
      }
    }
    if (group.empty()) group.assign(v.begin(), v.end());
    members.push_back(i);
    // A triangle whose three vertices all lie on a recorded group is absorbed: `recorded` blocks a
    // second record.
    if (int(group.size()) == kGroupPoints && !recorded) {
      GroupRecord(group, t);
      mark = -1;
      recorded = true;
    }
    ++i;
  }
  dropGroup(recorded);
}

TriangleStoreResult TriangleConverter::Run() {
  std::vector<SymTriangles*> nodes;
  if (SymList* list = sc_.List(symtype::Triangles))
    for (int i = 0; i < list->Count(); ++i)
      if (auto* t = dynamic_cast<SymTriangles*>(list->ObjectAt(i))) nodes.push_back(t);
  store::CurrentStoreScope keep;
  const double originX = store::StoreOriginX, originY = store::StoreOriginY;
  store::BinManager bin(int(nodes.size()) + 100);
  store_ = &bin;
  store::CurrentStore = &bin;
  const bool walls = what_ == TriangleStore::Walls || what_ == TriangleStore::WallsV2;
  if (what_ == TriangleStore::Outlines) {
    // Made before Groups runs, because each outlined object stores this id in word84.
    outlineFile_ = Id(New(0x20A1));
    store::SetObjectText(store_->RecordAt(outlineFile_), kOutlineInclude);
    store::SetWordHighNibble(store_->RecordAt(outlineFile_)->Bytes() + 44, 5);
  }
  if (walls)
    Walls(nodes);
  else
    Groups(nodes);
  WriteStoreHeader(what_ == TriangleStore::Roads ? 11 : 12);

  std::error_code ec;
  plat::MakeFolders(plat::Root().ResolveUser("vsfdata"), ec);
  const char* base = walls ? "walls" : what_ == TriangleStore::Roads ? "roads" : "0xA100";
  const std::string name = NextFreeNumberedName(std::string("vsfdata\\") + base + ".VSF", nullptr);
  std::string error;
  if (bin.SaveToFile(plat::Root().ResolveUser(name), &error)) {
    result_.saved = true;
    result_.fileName = name;
  } else {
    result_.error = error.empty() ? std::string(kSaveFailed) : error;
  }
  // Tried even when saving the store failed; each failure keeps its own message.
  if (what_ != TriangleStore::WallsV2) {
    result_.textFile = walls ? "scenery\\!walls.SCM" : "scenery\\!roads.SCM";
    if (!plat::WriteFileAtomic(plat::Root().ResolveUser(result_.textFile), text_, &error))
      result_.textError = error.empty() ? std::string(kSaveFailed) : error;
  }
  store::StoreOriginX = originX;
  store::StoreOriginY = originY;
  return result_;
}

// Packs two differences into four bits: b = 0 and c = 5 give 2 << 2 | 3 = 0xB. A NaN fails all the
// comparisons and gives 0.
int Axis(double b, double c) {
  auto value = [](double d) { return d <= -0.1 ? 1 : d >= 0.1 ? 2 : std::fabs(d) < 0.1 ? 3 : 0; };
  return value(c) << 2 | value(b);
}

}  // namespace

// A (0, 0, 0), B (4, 0, 4) and C (4, 3, 4) give digits A, B and A: 0xABA, one of the codes Walls
// turns into a line A-B.
int WallCode(const SymPoint& a, const SymPoint& b, const SymPoint& c) {
  return Axis(b.x - a.x, c.x - a.x) << 8 | Axis(b.y - a.y, c.y - a.y) << 4 | Axis(b.z - a.z, c.z - a.z);
}

TriangleStoreResult ConvertTriangles(SymScenery& scenery, TriangleStore what) {
  return TriangleConverter(scenery, what).Run();
}

// A `what` outside 0..3 is clamped, so 7 acts as 3. The first line reports the store; a second
// follows for the text file, except for WallsV2, where textFile stays empty.
std::string TrianglesForLauncher(SymScenery& scenery, int what) {
  const TriangleStoreResult r = ConvertTriangles(scenery, TriangleStore(std::clamp(what, 0, 3)));
  std::string message;
  if (r.saved)
    message = "Zapisano " + r.fileName + std::string(", rekordów: "_cp) + std::to_string(r.records) + ".\r\n";
  else
    message = std::string("Nie udało się zapisać pliku VSF: "_cp) + r.error + "\r\n";
  if (!r.textError.empty())
    message += std::string("Nie udało się zapisać pliku "_cp) + r.textFile + ": " + r.textError + "\r\n";
  else if (!r.textFile.empty())
    message += "Zapisano " + r.textFile + std::string(", węzłów: "_cp) + std::to_string(r.textNodes) + ".\r\n";
  return message;
}

}  // namespace convert
