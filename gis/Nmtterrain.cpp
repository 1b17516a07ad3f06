#include "gis/Nmtterrain.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "gis/Terrainpoints.h"
#include "gis/Textlines.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"

namespace {

using store::StorePoint;

constexpr size_t kGridLineLimit = 1024;
constexpr size_t kChunk = size_t(1) << 20;

struct GridPoint {
  int32_t x, y, z;
};

// The points by their plane position, the first of equal positions standing for them all (the
// index file's lookup finds the first of equal keys). Open addressing over point numbers, so a
// million points cost a few bytes each beside the points themselves.
class FirstKeyIndex {
 public:
  explicit FirstKeyIndex(const std::vector<GridPoint>& points) : points_(points) {
    size_t capacity = 16;
    while (capacity < points.size() * 2) capacity <<= 1;
    mask_ = capacity - 1;
    slots_.assign(capacity, 0);
    first_.assign(points.size(), false);
    for (size_t i = 0; i < points.size(); ++i) {
      size_t at = Home(points[i].x, points[i].y);
      for (;; at = (at + 1) & mask_) {
        if (slots_[at] == 0) {
          slots_[at] = uint32_t(i + 1);
          first_[i] = true;
          break;
        }
        const GridPoint& q = points_[slots_[at] - 1];
        if (q.x == points[i].x && q.y == points[i].y) break;
      }
    }
  }

  // Point `i` holds (x, y) and is the first there.
  bool FirstAt(size_t i, int64_t x, int64_t y) const {
    return i < points_.size() && first_[i] && points_[i].x == x && points_[i].y == y;
  }
  // The number of the first point at (x, y), or -1.
  int64_t NumberOf(int64_t x, int64_t y) const {
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return -1;
    for (size_t at = Home(int32_t(x), int32_t(y));; at = (at + 1) & mask_) {
      if (slots_[at] == 0) return -1;
      const GridPoint& q = points_[slots_[at] - 1];
      if (q.x == x && q.y == y) return int64_t(slots_[at]) - 1;
    }
  }

 private:
  size_t Home(int32_t x, int32_t y) const {
    const uint64_t key = uint64_t(uint32_t(x)) << 32 | uint32_t(y);
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }
  const std::vector<GridPoint>& points_;
  std::vector<uint32_t> slots_;
  std::vector<bool> first_;
  size_t mask_ = 0;
};

// A neighbour's height through the index: a grid read row by row finds its east neighbour on
// the next line and the northern ones a row further, so the last distance that matched is tried
// before the table.
class NeighbourFinder {
 public:
  explicit NeighbourFinder(const FirstKeyIndex& index) : index_(index) {}
  std::optional<int32_t> At(size_t i, int64_t x, int64_t y, int64_t& offset, const std::vector<GridPoint>& points) {
    const int64_t guess = int64_t(i) + offset;
    if (guess >= 0 && index_.FirstAt(size_t(guess), x, y)) return points[size_t(guess)].z;
    const int64_t n = index_.NumberOf(x, y);
    if (n < 0) return std::nullopt;
    offset = n - int64_t(i);
    return points[size_t(n)].z;
  }

 private:
  const FirstKeyIndex& index_;
};

void AppendInt(std::string& out, int64_t v) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  out.append(digits, r.ptr);
}

// The vertex's scenery position in metres (negated x, height, y) as the store's point text
// writes it, and the tail of normal and texture coordinates.
void AppendVertex(std::string& out, int64_t x, int64_t y, int64_t z, std::string_view tail) {
  plat::AppendFloat(out, "0.#### ", -double(x) / 8192.0);
  plat::AppendFloat(out, "0.#### ", double(z) / 8192.0);
  plat::AppendFloat(out, "0.####", double(y) / 8192.0);
  out += tail;
}

constexpr std::string_view kNodeLine = "node -1 0 none triangles grassgreen1\r\n";

struct Corner {
  int64_t x, y, z;
};

void AppendTriangle(std::string& out, const Corner& a, const Corner& b, const Corner& c, std::string_view ta,
                    std::string_view tb, std::string_view tc) {
  out += kNodeLine;
  AppendVertex(out, a.x, a.y, a.z, ta);
  AppendVertex(out, b.x, b.y, b.z, tb);
  AppendVertex(out, c.x, c.y, c.z, tc);
}

}  // namespace

namespace gis {

NmtTerrainResult WriteNmtTerrain(const std::filesystem::path& input, double originEast, double originNorth,
                                 const std::filesystem::path& index, const std::filesystem::path& terrain) {
  NmtTerrainResult result;
  TextLines lines(kGridLineLimit);
  if (!lines.Open(input)) {
    result.error = std::string("Nie można odczytać pliku "_cp) + plat::ShownPathName(input);
    return result;
  }
  result.opened = true;
  // The terrain file first: when it cannot be replaced, the index stays as it was too.
  plat::AtomicFileWriter terrainOut(terrain);
  if (!terrainOut.IsOpen()) {
    result.error = terrainOut.Error();
    return result;
  }
  plat::AtomicFileWriter indexOut(index);
  if (!indexOut.IsOpen()) {
    result.error = indexOut.Error();
    terrainOut.Abort();
    return result;
  }

  // First pass: the points and the index file. A grid line is at least 24 characters, so the
  // file's size bounds the count and the list is never copied while it grows.
  std::vector<GridPoint> points;
  {
    std::error_code ec;
    const auto size = std::filesystem::file_size(input, ec);
    if (!ec) points.reserve(size_t(size / 25 + 1));
  }
  std::string text;
  text.reserve(kChunk + 4096);
  std::string_view line;
  bool tooLong = false;
  bool ok = true;
  while (lines.Next(line, tooLong)) {
    const std::optional<NmtPoint> n = tooLong ? std::nullopt : ReadNmtLine(line);
    const std::optional<StorePoint> p =
        n ? StorePointOf(n->east, n->north, n->height, originEast, originNorth) : std::nullopt;
    if (!p) {
      if (!TrimText(line).empty() || tooLong) ++result.skipped;
      continue;
    }
    points.push_back({p->x, p->y, p->z});
    AppendInt(text, p->x);
    text += '_';
    AppendInt(text, p->y);
    text += '=';
    AppendInt(text, p->z);
    text += "\r\n";
    if (text.size() >= kChunk) {
      ok = ok && indexOut.Write(text);
      text.clear();
    }
  }
  if (lines.Failed()) {
    result.error = std::string("Błąd odczytu pliku "_cp) + plat::ShownPathName(input);
    terrainOut.Abort(), indexOut.Abort();
    return result;
  }
  ok = ok && indexOut.Write(text);
  text.clear();
  result.points = int64_t(points.size());

  // Second pass: the triangles of every point's square to the north-east.
  const FirstKeyIndex lookup(points);
  NeighbourFinder finder(lookup);
  int64_t offsetE = 1, offsetN = 0, offsetNE = 0;
  for (size_t i = 0; i < points.size() && ok; ++i) {
    const GridPoint& p = points[i];
    const int64_t x = p.x, y = p.y, xe = x + kNmtStep, yn = y + kNmtStep;
    // A height of 0 m is no height.
    auto present = [](const std::optional<int32_t>& h) { return h && *h != 0; };
    const std::optional<int32_t> hE = finder.At(i, xe, y, offsetE, points);
    const std::optional<int32_t> hN = finder.At(i, x, yn, offsetN, points);
    const std::optional<int32_t> hNE = finder.At(i, xe, yn, offsetNE, points);
    const bool e = present(hE), nn = present(hN), ne = present(hNE);
    if (!e && !nn) continue;  // no shape has its two corners
    const int64_t z = p.z, zE = e ? *hE : 0, zN = nn ? *hN : 0, zNE = ne ? *hNE : 0;
    const double mean = double(z + zE + zN + zNE) / 4.0;
    // The corner farthest from the mean, in the order P, E, N, NE; only a strictly larger
    // difference replaces the earlier corner.
    const int64_t heights[4] = {z, zE, zN, zNE};
    int outlier = 0;
    double worst = std::fabs(double(z) - mean);
    for (int k = 1; k < 4; ++k)
      if (const double d = std::fabs(double(heights[k]) - mean); d > worst) worst = d, outlier = k;
    const Corner P{x, y, z}, E{xe, y, zE}, N{x, yn, zN}, NE{xe, yn, zNE};
    const size_t before = text.size();
    if (outlier == 0 || outlier == 2) {
      if (e && nn) {
        AppendTriangle(text, P, E, N, " 0 1 0 -3 -1 end\r\n", " 0 1 0 3 -1 end \r\n", " 0 1 0 -1 3 endtri\r\n");
        ++result.triangles;
        if (ne) {
          AppendTriangle(text, N, E, NE, " 0 1 0 -3 1 end\r\n", " 0 1 0 1 -3 end \r\n", " 0 1 0 1 1 endtri\r\n");
          ++result.triangles;
        }
      }
    } else {
      if (e && ne) {
        AppendTriangle(text, P, E, NE, " 0 1 0 -3 -1 end\r\n", " 0 1 0 1 -1 end \r\n", " 0 1 0 1 3 endtri\r\n");
        ++result.triangles;
      }
      if (nn && ne) {
        AppendTriangle(text, N, P, NE, " 0 1 0 -1 1 end\r\n", " 0 1 0 -1 -3 end \r\n", " 0 1 0 3 1 endtri\r\n");
        ++result.triangles;
      }
    }
    if (text.size() != before) text += "\r\n";
    if (text.size() >= kChunk) {
      ok = terrainOut.Write(text);
      text.clear();
    }
  }
  ok = ok && terrainOut.Write(text);
  if (!ok) {
    result.error = !terrainOut.Error().empty() ? terrainOut.Error() : indexOut.Error();
    terrainOut.Abort(), indexOut.Abort();
    return result;
  }
  if (!indexOut.Commit()) {
    result.error = indexOut.Error();
    terrainOut.Abort();
    return result;
  }
  if (!terrainOut.Commit()) {
    result.error = terrainOut.Error();
    return result;
  }
  result.written = true;
  return result;
}

}  // namespace gis
