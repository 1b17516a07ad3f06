/*
 * Runs the terrain triangle tools: TriangleToolForLauncher turns the typed edits into numbers,
 * picks one tool by the request and wraps its count or file names into a message. The triangle
 * tools reach their entries through ForEachTriangles, which passes over strips and fans, and then
 * narrow them by texture name, by group flag or by kilometre square. The saving tools gather their
 * whole output in memory and hand it to WriteRootFile, so a refusal leaves no half-written file.
 * The changing tools work on the loaded scenery in place and mark entries as modified; nothing
 * reaches the disk from them. Normals need two passes, since SharedPositions must have seen all
 * matching vertices before one normal can be written.
 */
#include "viewer/Tritools.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Checkedfs.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "scenery/Symfile.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "scenery/Tritoolrequest.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "viewer/Viewunits.h"

namespace viewer {

namespace {

// The const of the scenery covers only the container: the callback gets a node it may change,
// which is how the changing tools and the saving ones share this loop. A scenery without a
// triangles list simply gives no calls.
template <class F>
void ForEachTriangles(const SymScenery& scenery, F&& f) {
  const SymList* list = scenery.List(symtype::Triangles);
  for (int i = 0; list && i < list->Count(); ++i)
    if (auto* node = dynamic_cast<SymTriangles*>(list->ObjectAt(i)); node && IsPlainTriangles(*node)) f(*node);
}

// The texture's file name as the scenery gives it (empty without a texture).
std::string TextureFile(const SymTriangles& node) {
  // The cast yields null both for a missing texture and for one that is no SymFile, so both count
  // as untextured.
  auto* file = dynamic_cast<const SymFile*>(node.texture.file);
  return file ? file->fileName : std::string();
}

// An empty part matches nothing, although find() would report it in every string; without this an
// empty texture name would scale or smooth the whole terrain.
bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

// The name without everything up to its last '/', '\' or ':' and without its extension.
std::string BareName(const std::string& name) {
  // The folder is cut before the dot is sought, so a dot in a folder name does no harm. Only the
  // last extension goes: "tex/grass.v2.tga" gives "grass.v2".
  const size_t slash = name.find_last_of("/\\:");
  std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = bare.rfind('.');
  if (dot != std::string::npos) bare.resize(dot);
  return bare;
}

// The map's values of an entry already drawn follow its change (one never drawn gets them when
// it is).
void Redrawn(SymTriangles& node) {
  if (node.Drawing()) node.UpdateGeometry();
}

// The group that the groupOnly switches speak of is the set of entries carrying the Moved flag.
bool InGroup(const SymTriangles& node) { return (node.flags & symflag::Moved) != 0; }

// Callers test the vertex after assigning the results to it, so a value that overflowed on the way
// is caught before it is stored in the entry.
bool Finite(const SymVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.nx) &&
         std::isfinite(v.ny) && std::isfinite(v.nz) && std::isfinite(v.u) && std::isfinite(v.v);
}

// The files of a tool: written whole beside, then put in place; an existing one replaced only
// when the caller asked.
bool WriteRootFile(const std::string& name, const std::string& bytes, bool replace, std::string* error) {
  // An empty result means that the name leads out of the root; nothing has been touched by then.
  const auto path = plat::Root().Resolve(name);
  if (!path) {
    if (error) *error = "Nazwa pliku wychodzi poza katalog symulatora: "_cp.data() + name;
    return false;
  }
  std::error_code ec;
  if (!replace && std::filesystem::exists(*path, ec)) {
    if (error) *error = "Plik już istnieje: "_cp.data() + name;
    return false;
  }
  // An error from making the folders is not reported by itself; the outcome is that of the write
  // which follows.
  plat::MakeFolders(path->parent_path(), ec);
  return plat::WriteFileAtomic(*path, bytes, error);
}

// The shared positions of the normal tool: vertices closer than 1 cm in each of x, y and z to a
// position's first vertex join the first such position. A grid of 10 cm cells over the first
// vertices finds the candidates; the earliest position among them wins, as a scan of all
// positions in their order would find it.
class SharedPositions {
 public:
  // There can be no more positions than vertices, so reserving that many avoids regrowth while the
  // vertices are fed in.
  explicit SharedPositions(size_t vertices) {
    first_.reserve(vertices);
    next_.reserve(vertices);
    heads_.reserve(vertices);
  }
  // Returns the number of the position that p belongs to, adding one if none is near enough.
  // Numbers run from 0 without gaps, so a result equal to the former Count() means a new position;
  // SmoothTriangleNormals relies on this to grow its sums in step.
  int32_t Find(const SymPoint& p) {
    // A point that is not finite gets a position of its own and stays out of the grid: it could
    // match nothing, and its cell number could not be computed.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return Add(p, false);
    int32_t best = -1;
    // The tolerance span of 2 cm is narrower than a cell, so each axis touches one or two cells
    // and at most eight are searched. For x = 0.045 the bounds 0.035 and 0.055 fall in cells 0 and
    // 1, and both must be looked at.
    const int64_t x0 = Cell(p.x - kTol), x1 = Cell(p.x + kTol);
    const int64_t y0 = Cell(p.y - kTol), y1 = Cell(p.y + kTol);
    const int64_t z0 = Cell(p.z - kTol), z1 = Cell(p.z + kTol);
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t z = z0; z <= z1; ++z) {
          auto it = heads_.find(Key(x, y, z));
          if (it == heads_.end()) continue;
          for (int32_t i = it->second; i >= 0; i = next_[size_t(i)]) {
            // Chains run from the newest position to the oldest, so the search can't stop at the
            // first hit; it goes on, comparing only positions earlier than the best so far.
            if (best >= 0 && i >= best) continue;
            const SymPoint& q = first_[size_t(i)];
            // The comparison is with the position's first vertex, so closeness does not spread
            // along a row: of x = 0, 0.008 and 0.016 the second joins the first, while the third
            // starts a new position.
            if (std::fabs(q.x - p.x) < kTol && std::fabs(q.y - p.y) < kTol && std::fabs(q.z - p.z) < kTol)
              best = i;
          }
        }
    return best >= 0 ? best : Add(p, true);
  }
  size_t Count() const { return first_.size(); }

 private:
  static constexpr double kTol = 0.01;
  static constexpr double kCell = 0.1;
  static int64_t Cell(double v) {
    // Cells centred on the tenths: vertices on round values seldom lie by a border.
    const double c = std::floor(v / kCell + 0.5);
    // Converting a double beyond the integer's range is undefined, hence the clamp first. The
    // limit also leaves room for the loops in Find to step past their last cell without overflow.
    return c > 4e18 ? int64_t(4e18) : c < -4e18 ? int64_t(-4e18) : static_cast<int64_t>(c);
  }
  // Cells that share a key only share a chain; every candidate is still compared.
  static uint64_t Key(int64_t x, int64_t y, int64_t z) {
    // The arithmetic is unsigned so that the products may wrap, which is well defined.
    return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y) * 0xC2B2AE3D27D4EB4Full ^ uint64_t(z) * 0x165667B19E3779F9ull;
  }
  // Appends to first_ and next_ together, because one number indexes both. With indexed false the
  // position exists but no later Find can meet it.
  int32_t Add(const SymPoint& p, bool indexed) {
    const auto id = static_cast<int32_t>(first_.size());
    first_.push_back(p);
    next_.push_back(-1);
    if (indexed) {
      // A cell already in use gets the new position as its head, linked to the old one. After
      // positions 0 and 3 fall in the same cell, the head is 3, next_[3] is 0 and next_[0] is -1.
      auto [it, fresh] = heads_.try_emplace(Key(Cell(p.x), Cell(p.y), Cell(p.z)), id);
      if (!fresh) {
        next_.back() = it->second;
        it->second = id;
      }
    }
    return id;
  }
  // The first vertex met at each position, by position number; it is never averaged with those
  // that join later.
  std::vector<SymPoint> first_;
  // The next older position in the same chain, or -1 at its end.
  std::vector<int32_t> next_;
  // The newest position of each occupied cell, by the cell's key.
  std::unordered_map<uint64_t, int32_t> heads_;
};

// Halves go upwards, for negative values too: 0.70711 gives 0.707, and -1.5 thousandths give
// -0.001.
double Round3(double v) { return std::floor(v * 1000 + 0.5) * 0.001; }

}  // namespace

bool IsPlainTriangles(const SymTriangles& node) { return node.TypeId() == symtype::Triangles; }

std::string TextureOfListLine(std::string_view line) { return launcher::TextureOfListLine(line); }

// Two dots in a row are refused anywhere, so "a..b" fails as well. The loop reads unsigned bytes:
// as signed ones, Windows-1250 letters above 127 would be negative and be taken for control
// characters.
bool SafeTextureName(std::string_view t) {
  if (t.empty() || t == "." || t.find("..") != std::string_view::npos) return false;
  for (unsigned char c : t)
    if (c < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|')
      return false;
  return true;
}

bool SafeCellCode(std::string_view code) {
  if (code.empty() || code.size() > 4) return false;
  for (char c : code)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::string TextureFileName(const std::string& texture, bool without) {
  return std::string("scenery\\") + (without ? "!" : "") + texture + ".SCM";
}

std::string CellFileName(const std::string& code, bool outside) {
  return std::string("scenery\\") + (outside ? "!tri-" : "tri-") + code + ".SCM";
}

bool SaveTrianglesByTexture(const SymScenery& scenery, const std::string& texture, bool without, bool replace,
                            std::string* error) {
  if (!SafeTextureName(texture)) {
    if (error) *error = "Nazwa tekstury nie może być nazwą pliku: "_cp.data() + texture;
    return false;
  }
  // The file's text is built in memory from each entry's own WriteTo, in list order.
  SymStringStream out;
  ForEachTriangles(scenery, [&](SymTriangles& node) {
    const std::string file = TextureFile(node);
    if (file.empty()) return;
    // The inequality serves both modes: with `without` false it keeps names that contain the
    // texture, with true those that do not. Untextured entries have already left above and so land
    // in neither file.
    if (Contains(file, texture) != without) node.WriteTo(out);
  });
  return WriteRootFile(TextureFileName(texture, without), out.text, replace, error);
}

// The map is one shared object that lives on between calls. A loaded map is returned as it is;
// while none has been loaded, each call tries the file again.
store::CellFile& CellMapFor(const SymScenery& scenery) {
  if (!store::CurrentCellFile) store::CurrentCellFile = new store::CellFile();
  store::CellFile& cells = *store::CurrentCellFile;
  if (!cells.Loaded() && ValidGisSystemName(scenery.coordinateSystem)) {
    const std::string name = GisDataFolder + scenery.coordinateSystem + ".DEF";
    std::error_code ec;
    if (std::filesystem::is_regular_file(plat::Root().ResolveUser(name), ec)) cells.LoadFromFile(name);
  }
  return cells;
}

// Flooring, unlike a plain cast, keeps the squares equally wide across zero: x = -1500 gives 1 and
// x = 1500 gives -2 before the origin's kilometres are added.
bool CellSquareOf(const SymScenery& scenery, double x, double z, int& column, int& row) {
  const double c = std::floor(-x * 0.001) + GeoOriginFrom(scenery.originX) / 1000;
  const double r = std::floor(z * 0.001) + GeoOriginFrom(scenery.originY) / 1000;
  // Tested before the casts, since an int can't hold larger values; on false column and row keep
  // what the caller put there.
  if (!std::isfinite(c) || !std::isfinite(r) || std::fabs(c) > 1e9 || std::fabs(r) > 1e9) return false;
  column = static_cast<int>(c);
  row = static_cast<int>(r);
  return true;
}

bool SplitTrianglesByCell(const SymScenery& scenery, const store::CellFile& cells, const std::string& code,
                          bool replace, std::string* error) {
  if (!SafeCellCode(code)) {
    if (error) *error = "Kod komórki to od jednej do czterech liter: "_cp.data() + code;
    return false;
  }
  const std::string header = "//$g " + scenery.coordinateSystem + " " + plat::FloatToStr(scenery.originX) + " " +
                             plat::FloatToStr(scenery.originY) + "\r\n\r\n";
  SymStringStream inside, outside;
  inside.Write(header);
  outside.Write(header);
  const int id = store::CellFile::IdFromCode(code);
  ForEachTriangles(scenery, [&](SymTriangles& node) {
    const size_t n = node.vertices.size();
    // An entry without vertices has no mean and goes to the outside file, so every plain triangles
    // entry is written exactly once.
    bool in = false;
    if (n > 0) {
      // The plain mean of the vertices decides, and the entry is never cut: one that straddles a
      // cell border goes whole to the side where its mean lies.
      double sx = 0, sz = 0;
      for (size_t i = 0; i < n; ++i) {
        const SymPoint p = node.vertices.Position(i);
        sx += p.x, sz += p.z;
      }
      int column = 0, row = 0;
      in = CellSquareOf(scenery, sx / double(n), sz / double(n), column, row) && cells.IdAt(column, row) == id;
    }
    node.WriteTo(in ? inside : outside);
  });
  // Both files or neither: the second is checked before the first is written.
  if (!replace) {
    for (bool out : {false, true}) {
      const auto path = plat::Root().Resolve(CellFileName(code, out));
      std::error_code ec;
      // A name that does not resolve is passed over here; WriteRootFile refuses it with its own
      // message.
      if (path && std::filesystem::exists(*path, ec)) {
        if (error) *error = "Plik już istnieje: "_cp.data() + CellFileName(code, out);
        return false;
      }
    }
  }
  // Replacing is allowed by now, because the check above has dealt with existing files. If the
  // first write fails, the second is not tried.
  return WriteRootFile(CellFileName(code, false), inside.text, true, error) &&
         WriteRootFile(CellFileName(code, true), outside.text, true, error);
}

// Maps the texture from above, from x and z alone. Unlike the other texture tools it wants the
// bare name to be equal, not merely contained.
int RemapTriangleTexture(SymScenery& scenery, const std::string& texture, double period, double modulo) {
  if (!std::isfinite(period) || period == 0) period = 5;
  if (!std::isfinite(modulo)) modulo = 0;
  const double s = 1 / period;
  // A negative modulo also becomes 1; only an exact 0 selects absolute coordinates, by making k
  // zero.
  if (modulo != 0 && modulo < 1) modulo = 1;
  const double k = s * modulo;
  int changed = 0;
  ForEachTriangles(scenery, [&](SymTriangles& node) {
    const size_t n = node.vertices.size();
    if (n == 0 || texture.empty() || BareName(TextureFile(node)) != texture) return;
    double cx = 0, cz = 0;
    // The entry's mean is snapped to a multiple of 1/k metres, so subtracting it moves the pattern
    // by a set step and not by an arbitrary amount. With period 5 and modulo 1, k is 0.2 and a
    // mean x of 1234 snaps to 1235; a vertex at 1236 then gets u = -0.2 in place of -247.2, the
    // same spot of the texture 247 repeats away. Neighbouring entries therefore still meet without
    // a seam.
    if (k != 0) {
      for (size_t i = 0; i < n; ++i) {
        const SymPoint p = node.vertices.Position(i);
        cx += p.x, cz += p.z;
      }
      cx = std::floor(cx / double(n) * k + 0.5) / k;
      cz = std::floor(cz / double(n) * k + 0.5) / k;
    }
    bool any = false;
    for (size_t i = 0; i < n; ++i) {
      SymVertex v = node.vertices[i];
      // East is negative x in the scenery, so the minus makes u grow eastwards, as v grows
      // northwards.
      v.u = -s * (v.x - cx);
      v.v = s * (v.z - cz);
      // A vertex with an unusable result keeps its old values, and the entry counts as changed
      // only if at least one vertex was set.
      if (!Finite(v)) continue;
      node.vertices.Set(i, v);
      any = true;
    }
    if (any) {
      node.MarkModified();
      ++changed;
    }
  });
  return changed;
}

int ScaleTriangleHeights(SymScenery& scenery, const std::string& texture, double factor, bool groupOnly) {
  if (!std::isfinite(factor)) return 0;
  int changed = 0;
  ForEachTriangles(scenery, [&](SymTriangles& node) {
    if (!Contains(TextureFile(node), texture) || (groupOnly && !InGroup(node))) return;
    bool any = false;
    for (size_t i = 0; i < node.vertices.size(); ++i) {
      SymVertex v = node.vertices[i];
      // Written as a negation so that a height that is not a number is skipped too. With factor 2
      // a height of 5 becomes 10, while 0.1 stays.
      if (!(v.y > 0.1)) continue;
      v.y *= factor;
      if (!Finite(v)) continue;
      node.vertices.Set(i, v);
      any = true;
      // Counts vertices, where the other changing tools count entries.
      ++changed;
    }
    if (any) {
      node.MarkModified();
      Redrawn(node);
    }
  });
  return changed;
}

// First adds up face normals per shared position over all matching entries, then writes them back.
// The group switch limits only the writing: entries outside the group still contribute, so a
// group's edge is shaded to suit its neighbours.
int SmoothTriangleNormals(SymScenery& scenery, const std::string& texture, bool groupOnly) {
  std::vector<SymTriangles*> nodes;
  size_t total = 0;
  ForEachTriangles(scenery, [&](SymTriangles& node) {
    if (!Contains(TextureFile(node), texture)) return;
    nodes.push_back(&node);
    total += node.vertices.size();
  });
  if (nodes.empty()) return 0;
  // Positions are numbered without a limit of vertices per entry (an entry may hold more than
  // 4096 of them).
  SharedPositions positions(total);
  // The vertices of all nodes lie end to end in these arrays; `at` is where the current node
  // begins. Both passes must walk `nodes` in the same order with unchanged vertex counts.
  std::vector<int32_t> positionOf(total);
  std::vector<SymPoint> where(total);
  std::vector<SymPoint> sums;
  sums.reserve(total);
  size_t at = 0;
  for (SymTriangles* node : nodes) {
    const size_t n = node->vertices.size();
    for (size_t i = 0; i < n; ++i) {
      where[at + i] = node->vertices.Position(i);
      const int32_t p = positions.Find(where[at + i]);
      // A new position needs its zero sum before any face can add to it.
      if (size_t(p) == sums.size()) sums.push_back({});
      positionOf[at + i] = p;
    }
    // A face normal for every whole triangle; vertices left over add nothing.
    for (size_t i = 0; i + 2 < n; i += 3) {
      const SymPoint &a = where[at + i], &b = where[at + i + 1], &c = where[at + i + 2];
      const double ax = a.x - c.x, ay = a.y - c.y, az = a.z - c.z;
      const double bx = b.x - c.x, by = b.y - c.y, bz = b.z - c.z;
      // The cross product of a - c and b - c is left at its full length, twice the triangle's
      // area, so large faces weigh more in the sum. For a = (0,0,1), b = (1,0,0) and c at the
      // origin it is (0,1,0), straight up; the opposite vertex order would point down.
      const SymPoint f{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
      // One bad face is left out here, as it would otherwise spoil the sum for all the faces
      // sharing its vertices.
      if (!std::isfinite(f.x) || !std::isfinite(f.y) || !std::isfinite(f.z)) continue;
      for (size_t j = i; j < i + 3; ++j) {
        SymPoint& s = sums[size_t(positionOf[at + j])];
        s.x += f.x, s.y += f.y, s.z += f.z;
      }
    }
    at += n;
  }
  for (SymPoint& s : sums) {
    const double length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // Faces that cancel out, or a position with no usable face, give no direction; the normal
    // becomes zero instead of the result of a division by zero.
    if (!(length > 0) || !std::isfinite(length)) {
      s = {};
      continue;
    }
    s.x /= length, s.y /= length, s.z /= length;
    // Nearly vertical normals become exactly vertical. Only x and z are treated so, and the vector
    // is not normalised again.
    if (std::fabs(s.x) < 0.002) s.x = 0;
    if (std::fabs(s.z) < 0.002) s.z = 0;
  }
  int written = 0;
  at = 0;
  for (SymTriangles* node : nodes) {
    const size_t n = node->vertices.size();
    if (!groupOnly || InGroup(*node)) {
      for (size_t i = 0; i < n; ++i) {
        SymVertex v = node->vertices[i];
        const SymPoint& s = sums[size_t(positionOf[at + i])];
        v.nx = Round3(s.x), v.ny = Round3(s.y), v.nz = Round3(s.z);
        node->vertices.Set(i, v);
      }
      node->MarkModified();
      Redrawn(*node);
      ++written;
    }
    // Must also advance past nodes that were not written, or the following ones would read another
    // node's positions.
    at += n;
  }
  return written;
}

int ShrinkNearOrigin(SymScenery& scenery) {
  constexpr double kRatio = 0.7619047619047619;  // 16/21
  int changed = 0;
  ForEachTriangles(scenery, [&](SymTriangles& node) {
    for (size_t i = 0; i < node.vertices.size(); ++i) {
      SymVertex v = node.vertices[i];
      // The area is a square, not a circle, and its edge at exactly 12 stays put. A vertex at x =
      // 10.5 moves to 8; since it is still inside, running the tool again pulls it in further.
      if (std::fabs(v.x) < 12 && std::fabs(v.z) < 12) {
        v.x *= kRatio;
        v.z *= kRatio;
        node.vertices.Set(i, v);
      }
    }
    node.MarkModified();
    Redrawn(node);
    ++changed;
  });
  return changed;
}

std::string IncludeTextureText(const SymScenery& scenery) {
  std::string text;
  const SymList* list = scenery.List(symtype::Include);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(list->ObjectAt(i));
    // An include is listed only with a Count() of at least 6, a kind not below Other and a second
    // word other than "none".
    if (!inc || inc->Count() - 1 <= 4 || inc->kind < symkind::Other || inc->Word(1) == "none") continue;
    const SymPoint p = inc->Position();
    auto whole = [](double v) {
      // Cut towards zero, so -12.7 gives -12. The range test comes first because the conversion is
      // undefined for larger values; those and non-finite ones are written as 0.
      return std::isfinite(v) && std::fabs(v) < 9e18 ? std::to_string(static_cast<long long>(std::trunc(v)))
                                                     : std::string("0");
    };
    text += whole(p.x) + "," + whole(p.z) + "=" + std::string(inc->Word(1)) + "\r\n";
  }
  return text;
}

bool IncludeTextureList(const SymScenery& scenery, std::string* error) {
  return WriteRootFile("inctex.txt", IncludeTextureText(scenery), true, error);
}

// Works on a copy, and `value` is assigned only on success, so a refused text leaves the caller's
// number alone. " 2,5 " gives 2.5; only spaces are trimmed.
bool EditNumber(const std::string& text, double& value) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  for (char& c : t)
    if (c == ',') c = '.';
  double v = 0;
  if (!plat::StrictToDouble(t, v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

launcher::TriangleToolOutcome TriangleToolForLauncher(SymScenery& scenery, const launcher::TriangleToolRequest& r) {
  using launcher::TriangleTool;
  using Outcome = launcher::TriangleToolOutcome;
  // Shared by reference with `number` and `failed`, so whichever step refuses sets the text that
  // the failed outcome carries.
  std::string error;
  auto number = [&](const std::string& text, std::string_view field, double& value) {
    if (EditNumber(text, value)) return true;
    error = "Pole „"_cp.data() + std::string(field) + "” wymaga liczby, a podano: "_cp.data() + text;
    return false;
  };
  auto done = [](std::string text) { return Outcome{true, std::move(text)}; };
  auto failed = [&] { return Outcome{false, error}; };
  // Added for the tools that alter only the loaded scenery, to tell the user that saving is still
  // to be done.
  const std::string unsaved = " (zmiana we wczytanej scenerii, jeszcze nie zapisana)"_cp.data();
  switch (r.tool) {
    case TriangleTool::ByTexture:
    case TriangleTool::WithoutTexture: {
      const bool without = r.tool == TriangleTool::WithoutTexture;
      if (!SaveTrianglesByTexture(scenery, r.texture, without, true, &error)) return failed();
      return done("Zapisano plik " + TextureFileName(r.texture, without));
    }
    case TriangleTool::ByCell:
      if (!SplitTrianglesByCell(scenery, CellMapFor(scenery), r.cell, true, &error)) return failed();
      return done("Zapisano pliki " + CellFileName(r.cell, false) + " i " + CellFileName(r.cell, true));
    case TriangleTool::Remap: {
      double period = 0, modulo = 0;
      // The fields are read in turn and reading stops at the first bad one, so the message names a
      // single field and the scenery is still unchanged.
      if (!number(r.period, "Mapuj teren z powtarzaniem co [m]"_cp.data(), period) ||
          !number(r.modulo, "Normalizacja mapowania (modulo dla UV)"_cp.data(), modulo))
        return failed();
      const int n = RemapTriangleTexture(scenery, r.texture, period, modulo);
      return done("Przemapowane wpisy trójkątów z teksturą "_cp.data() + r.texture + ": " + std::to_string(n) + unsaved);
    }
    case TriangleTool::Heights: {
      double factor = 0;
      if (!number(r.factor, "Przelicz wysokość, mnożąc przez"_cp.data(), factor)) return failed();
      const int n = ScaleTriangleHeights(scenery, r.texture, factor, r.groupOnly);
      return done("Przeliczone wysokości wierzchołków z teksturą "_cp.data() + r.texture + ": " + std::to_string(n) +
                  unsaved);
    }
    case TriangleTool::Normals: {
      const int n = SmoothTriangleNormals(scenery, r.texture, r.groupOnly);
      return done("Wygładzone normalne we wpisach trójkątów z teksturą "_cp.data() + r.texture + ": " +
                  std::to_string(n) + unsaved);
    }
    case TriangleTool::Shrink: {
      const int n = ShrinkNearOrigin(scenery);
      return done("Przysunięte do środka wpisy trójkątów: "_cp.data() + std::to_string(n) + unsaved);
    }
    case TriangleTool::IncludeTextures:
      if (!IncludeTextureList(scenery, &error)) return failed();
      return done("Zapisano plik inctex.txt");
  }
  // Reached only by a tool value that no case handles; the outcome then fails with an empty text.
  return failed();
}

}  // namespace viewer
