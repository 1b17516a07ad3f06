#include "common/Srtm.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "platform/ReadFile.h"
#include "platform/RootPath.h"

namespace {

constexpr size_t kRowBytes = size_t(kSrtmSide) * 2;
// Heights below this are voids (the files mark them -32768).
constexpr int kVoidBelow = -10000;

std::string Padded(long long v, int digits) {
  std::string s = std::to_string(v < 0 ? -v : v);
  if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

long long RoundHalfUp(double v) { return (long long)std::floor(v + 0.5); }

// Reads `rows` rows, skipping `skipRows`, into `dst`, in one block read. What a missing or
// short file does not hold is zero. Answers whether all the rows were there.
bool ReadRows(const std::filesystem::path& file, size_t skipRows, size_t rows, int16_t* dst) {
  auto* out = reinterpret_cast<char*>(dst);
  size_t want = rows * kRowBytes, got = 0;
  // A folder, a FIFO or a device in the tile's place reads as a missing tile (never waited on).
  if (const plat::PlainFile in = plat::OpenPlainFileForReading(file)) {
    off_t at = off_t(skipRows * kRowBytes);
    while (got < want) {
      ssize_t n = ::pread(in.Fd(), out + got, want - got, at + off_t(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  // A partial last sample would be half a height: it is 0 too.
  const bool whole = got == want;
  got -= got % 2;
  std::memset(out + got, 0, want - got);
  return whole;
}

int16_t Swapped(int16_t v) { return int16_t(uint16_t(uint16_t(v) << 8 | uint16_t(v) >> 8)); }

// No place on Earth lies lower or higher (metres; the Dead Sea's shore, Everest, with a margin).
constexpr int kLowestOnEarth = -1000, kHighestOnEarth = 9000;

// The first sample of the rows (still in file order) that no place on Earth has, voids apart; a
// tile read with its bytes the other way round shows such heights everywhere. 0 when none.
int16_t HeightOffEarth(const int16_t* raw, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const int16_t v = Swapped(raw[k]);
    if (v >= kVoidBelow && (v < kLowestOnEarth || v > kHighestOnEarth)) return v;
  }
  return 0;
}

// One row to machine order, each void taking the filled height north of it. Blended by a mask
// with no branch, so the compiler runs it on whole vectors (the widest the processor has).
__attribute__((target_clones("avx2", "default"))) void FillRow(int16_t* __restrict row,
                                                               const int16_t* __restrict above) {
  for (int k = 0; k < kSrtmSide; ++k) {
    int16_t v = Swapped(row[k]), a = above[k], m = int16_t(-int16_t(v < kVoidBelow));
    row[k] = int16_t(v ^ ((v ^ a) & m));
  }
}

}  // namespace

std::string SrtmTileName(double lon, double lat) {
  return "n" + Padded(RoundHalfUp(lat), 2) + "e" + Padded(RoundHalfUp(lon), 3) + ".hgt";
}

std::string SwbdTileName(double lon, double lat) {
  return "e" + Padded(RoundHalfUp(lon), 3) + "n" + Padded(RoundHalfUp(lat), 2) + "e";
}

int16_t SwapHeight(int16_t v) { return Swapped(v); }

std::string SRTM::Load(const std::string& folder, double lon, double lat) {
  normals.clear();
  tilesRead.clear();
  tilesMissing.clear();
  lon0 = std::floor(lon);
  double l = std::floor(lat - 0.25);
  lat0 = l;
  std::string refused;
  // Reads rows of a tile; a tile with heights off the Earth leaves them at 0, as a missing one.
  auto read = [&](double tileLat, size_t skipRows, size_t rows, int16_t* dst) {
    const std::string name = SrtmTileName(lon0, tileLat);
    const bool whole = ReadRows(plat::Root().ResolveUser(folder + name), skipRows, rows, dst);
    const size_t count = rows * size_t(kSrtmSide);
    if (const int16_t off = HeightOffEarth(dst, count)) {
      std::fill(dst, dst + count, int16_t(0));
      if (refused.empty())
        refused = "Odrzucono plik SRTM "_cp.data() + name + ": wysokość "_cp.data() + std::to_string(off) +
                  " m nie występuje na Ziemi (bajty próbek w złej kolejności?)"_cp.data();
    } else {
      (whole ? tilesRead : tilesMissing).push_back(name);
    }
  };
  if (lat - l >= 0.5) {
    // Split: the northern half of tile L below, the southern half of tile L + 1 above.
    read(l, 0, 601, heights.data() + 600 * size_t(kSrtmSide));
    lat0 = l + 0.5;
    read(lat0, 600, 600, heights.data());
  } else {
    read(l, 0, kSrtmSide, heights.data());
  }
  // The top row first: a void there has nothing north of it and takes the first valid height
  // below it (the rows below are still in file order).
  for (int k = 0; k < kSrtmSide; ++k) {
    int16_t v = Swapped(heights[k]);
    for (int r = 1; v < kVoidBelow; ++r) v = r < kSrtmSide ? Swapped(H(r, k)) : 0;
    heights[k] = v;
  }
  // Then row by row in one pass over the samples.
  for (int r = 1; r < kSrtmSide; ++r) {
    int16_t* row = heights.data() + size_t(r) * kSrtmSide;
    FillRow(row, row - kSrtmSide);
  }
  // Half a sample, nearly: the tiles' samples stand for the area around them.
  lon0 += 0.00041;
  lat0 -= 0.00042;
  return refused;
}

std::string SRTM::LoadResult(const std::string& folder, const std::string& refused) const {
  auto list = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  const std::string missing =
      (tilesMissing.size() == 1 ? "brak pełnego kafla "_cp.data() : "brak pełnych kafli "_cp.data()) +
      list(tilesMissing);
  std::string line;
  if (tilesRead.empty()) {
    line = "Nie wczytano danych SRTM: "_cp.data() +
           (tilesMissing.empty() ? std::string() : missing + " w katalogu " + folder);
  } else {
    line = "Wczytano dane SRTM: "_cp.data() + list(tilesRead) + " (kafli: " + std::to_string(tilesRead.size()) + ")";
    if (!tilesMissing.empty()) line += "; " + missing + " (wysokości 0)"_cp.data();
  }
  if (!refused.empty()) line += (tilesRead.empty() && tilesMissing.empty() ? "" : "; ") + refused;
  return line;
}

double SRTM::HeightAt(double lon, double lat) const {
  if (!(lon >= lon0 && lon <= lon0 + 1 && lat >= lat0 && lat <= lat0 + 1)) return 0.0;
  double u = (lon - lon0) * 1200, v = (1 - (lat - lat0)) * 1200;
  int i = std::clamp(int(std::floor(u)), 0, 1200), j = std::clamp(int(std::floor(v)), 0, 1200);
  double fu = u - i, fv = v - j;
  int i1 = std::min(i + 1, 1200), j1 = std::min(j + 1, 1200);
  // On the eastern and southern edges the missing neighbour has no weight.
  if (i == 1200) fu = 0;
  if (j == 1200) fv = 0;
  return H(j, i) * (1 - fu) * (1 - fv) + H(j1, i) * (1 - fu) * fv + H(j, i1) * fu * (1 - fv) +
         H(j1, i1) * fu * fv;
}

// ---- shapefiles ----

namespace {

int32_t LeI32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint32_t BeU32(const unsigned char* p) {
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}
constexpr size_t kShapeHeader = 100;
constexpr int kPolygonZ = 15;
constexpr size_t kPartsAt = 44;

}  // namespace

ShapeRecord::ShapeRecord(unsigned char* content, size_t size) : content_(content), size_(size) {
  if (size_ < kPartsAt || LeI32(content_) != kPolygonZ) return;
  int32_t parts = LeI32(content_ + 36), points = LeI32(content_ + 40);
  if (parts < 0 || points < 0) return;
  if (kPartsAt + 4 * uint64_t(parts) + 16 * uint64_t(points) > size_) return;
  // A part starting beyond the points would send a drawing loop out of the record.
  for (int32_t p = 0; p < parts; ++p) {
    int32_t s = LeI32(content_ + kPartsAt + 4 * size_t(p));
    if (s < 0 || s >= points) return;
  }
  parts_ = parts, points_ = points;
  valid_ = true;
}

int ShapeRecord::PartStart(int part) const {
  if (!valid_ || part < 0 || part >= parts_) return 0;
  return LeI32(content_ + kPartsAt + 4 * size_t(part));
}

std::optional<MapPoint> ShapeRecord::Point(int index) const {
  if (!valid_ || index < 0 || index >= points_) return std::nullopt;
  MapPoint p;
  std::memcpy(&p.x, content_ + kPartsAt + 4 * size_t(parts_) + 16 * size_t(index), 8);
  std::memcpy(&p.y, content_ + kPartsAt + 4 * size_t(parts_) + 16 * size_t(index) + 8, 8);
  return p;
}

void ShapeRecord::SetPoint(int index, const MapPoint& p) {
  if (!valid_ || index < 0 || index >= points_) return;
  std::memcpy(content_ + kPartsAt + 4 * size_t(parts_) + 16 * size_t(index), &p.x, 8);
  std::memcpy(content_ + kPartsAt + 4 * size_t(parts_) + 16 * size_t(index) + 8, &p.y, 8);
}

bool TShapeFile::Load(const std::filesystem::path& file) {
  records_.clear();
  buffer_.clear();
  std::string bytes;
  if (!plat::ReadWholeFile(file, bytes)) return false;
  buffer_.assign(bytes.begin(), bytes.end());
  bytes = std::string();
  const size_t n = buffer_.size();
  // Record headers: number (unused) and content length in 16-bit words, both big-endian. A
  // record claiming more than the file holds keeps what is there.
  for (size_t at = kShapeHeader; at + 8 <= n;) {
    uint64_t length = uint64_t(BeU32(buffer_.data() + at + 4)) * 2;
    size_t content = at + 8;
    size_t size = size_t(std::min<uint64_t>(length, n - content));
    records_.emplace_back(buffer_.data() + content, size);
    at = content + size;
  }
  return true;
}

const ShapeRecord* TShapeFile::RecordAt(int index) const {
  if (index < 0 || index >= int(records_.size())) return nullptr;
  return &records_[size_t(index)];
}

void TShapeFile::Project(const TmGrid& grid) {
  for (ShapeRecord& r : records_) {
    for (int i = 0; i < r.PointCount(); ++i) {
      MapPoint p = *r.Point(i);
      LatLonToPuwg(p, grid);
      r.SetPoint(i, p);
    }
  }
}

// ---- terrain text ----

void ComputeSrtmNormals(SRTM& w) {
  w.normals.assign(size_t(kSrtmSide) * kSrtmSide, {0, 32767, 0});
  for (int r = 1; r < kSrtmSide - 1; ++r) {
    for (int k = 1; k < kSrtmSide - 1; ++k) {
      // 57.5 m and 92.75 m: the east-west and north-south sample spacings.
      double gx = (w.H(r, k + 1) - w.H(r, k - 1)) * 0.5;
      double nx = gx / std::sqrt(gx * gx + 3306.25);
      double gz = (w.H(r + 1, k) - w.H(r - 1, k)) * 0.5;
      double nz = gz / std::sqrt(gz * gz + 8602.5625);
      double q = 1 - nx * nx - nz * nz;
      double ny = q < 0 ? 0 : std::sqrt(q);
      w.normals[size_t(k) * kSrtmSide + r] = {int16_t(nx * 32767), int16_t(ny * 32767), int16_t(nz * 32767)};
    }
  }
}

std::string SrtmVertexLine(const SRTM& w, int k, int s, bool endFlag, double b, double c, double x,
                           double y) {
  std::string line;
  line.reserve(96);
  int row = 1200 - s;
  line += plat::FormatFloat("0.# ", -x - c);
  line += plat::FormatFloat("0 ", w.H(row, k));
  line += plat::FormatFloat("0.### ", y + b);
  std::array<int16_t, 3> n{0, 32767, 0};
  if (!w.normals.empty()) n = w.normals[size_t(k) * kSrtmSide + row];
  for (int16_t v : n) line += plat::FormatFloat("0.##### ", v / 32767.0);
  line += plat::FormatFloat("0.###### ", x / 1024 - 0.00048828125);
  line += ' ';
  line += plat::FormatFloat("0.###### ", y / 1024 + 1.0224609375);
  line += endFlag ? " end\r\n" : "\nendtri\r\n\r\n";
  return line;
}

bool WriteSrtmTerrain(SRTM& w, const std::filesystem::path& file, double west, double north, double east,
                      double south, double b, double c, std::string* error) {
  ComputeSrtmNormals(w);
  MapPoint sw{west, south}, ne{east, north};
  PuwgToLatLon(sw);
  PuwgToLatLon(ne);
  static constexpr std::string_view kHeader =
      "node -1 0 none triangles material ambient: 255 255 255 diffuse: 255 255 255 specular: 229.5 229.5 "
      "229.5 "
      "endmaterial (p1)\n";
  plat::AtomicFileWriter out(file);
  std::string text;
  auto local = [&](int k, int s) {
    MapPoint p{w.lon0 + k / 1200.0, w.lat0 + s / 1200.0};
    LatLonToPuwg(p);
    return MapPoint{p.x - west, p.y - south};
  };
  for (int s = 0; s < 1200; ++s) {
    double lat = w.lat0 + s / 1200.0;
    if (lat < sw.y || lat > ne.y) continue;
    for (int k = 0; k < 1200; ++k) {
      double lon = w.lon0 + k / 1200.0;
      if (lon < sw.x || lon > ne.x) continue;
      MapPoint p00 = local(k, s), p10 = local(k + 1, s), p01 = local(k, s + 1), p11 = local(k + 1, s + 1);
      text += kHeader;
      text += SrtmVertexLine(w, k, s, true, b, c, p00.x, p00.y);
      text += SrtmVertexLine(w, k + 1, s, true, b, c, p10.x, p10.y);
      text += SrtmVertexLine(w, k, s + 1, false, b, c, p01.x, p01.y);
      text += kHeader;
      text += SrtmVertexLine(w, k + 1, s, true, b, c, p10.x, p10.y);
      text += SrtmVertexLine(w, k + 1, s + 1, true, b, c, p11.x, p11.y);
      text += SrtmVertexLine(w, k, s + 1, false, b, c, p01.x, p01.y);
      text += "//" + std::to_string(k) + " " + std::to_string(1200 - s) + "\r\n";
      // A whole window is about a gigabyte of text: it goes out in pieces.
      if (text.size() >= (1u << 20)) {
        if (!out.Write(text)) break;
        text.clear();
      }
    }
  }
  bool ok = out.IsOpen() && out.Write(text) && out.Commit();
  if (!ok && error) *error = out.Error();
  return ok;
}
