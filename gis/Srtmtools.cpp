#include "gis/Srtmtools.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/Puwg.h"
#include "common/Srtm.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"

namespace gis {

namespace {

std::string Padded(int v, int digits) {
  std::string s = std::to_string(v);
  if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return s;
}

constexpr int kPictureSide = 1024;

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string SrtmDownloadName(double lon, double lat) {
  // Cut down, not rounded: the tile "n52e021" covers 52..53 N and 21..22 E.
  const double la = std::floor(lat), lo = std::floor(lon);
  if (!(la >= 0 && la <= 89 && lo >= 0 && lo <= 179)) return {};
  return "n" + Padded(int(la), 2) + "e" + Padded(int(lo), 3) + ".hgt";
}

std::string SrtmDownloadUrl(const std::string& host, const std::string& name) {
  std::string_view base = host;
  while (!base.empty() && (base.back() == '/' || base.back() == ' ')) base.remove_suffix(1);
  while (!base.empty() && base.front() == ' ') base.remove_prefix(1);
  const bool http = base.rfind("http://", 0) == 0, https = base.rfind("https://", 0) == 0;
  if (!http && !https) return {};
  const std::string_view rest = base.substr(http ? 7 : 8);
  if (rest.empty() || rest.front() == '/') return {};
  // Blanks, control characters and the characters that would start a query or fragment would
  // make the request another one than the tile's.
  for (char c : rest)
    if (uint8_t(c) <= ' ' || uint8_t(c) >= 0x7F || c == '?' || c == '#' || c == '\\') return {};
  if (name.empty()) return {};
  return std::string(base) + "/srtm/version2_1/SRTM3/Eurasia/" + name;
}

KmSquare SquareOf(double x, double y, int64_t originEast, int64_t originNorth) {
  return {int64_t(std::floor(x / 8192000.0)) * 1000 + originEast,
          int64_t(std::floor(y / 8192000.0)) * 1000 + originNorth};
}

std::string SrtmTerrainName(const KmSquare& square) {
  // Integer division as the names were always made (toward zero).
  return "scenery\\" + std::to_string(square.north / 100 + square.east * 100) + ".scm";
}

std::string HeightPictureName(const KmSquare& square) {
  // E * 100 + N * 0.01: whole for a kilometre square.
  return std::to_string(square.east * 100 + square.north / 100) + ".bmp";
}

std::string SrtmHeightText(const SRTM& grid, double x, double y, double originEast, double originNorth) {
  MapPoint p{originEast + x / 8192.0, originNorth + y / 8192.0};
  PuwgToLatLon(p);
  return plat::FormatFloat("0.0##", grid.HeightAt(p.x, p.y));
}

int HeightGrey(float metres) {
  const double g = std::floor((double(metres) - 240.0) * 20.0 + 0.5);
  if (!(g > 0)) return 0;  // and a height that is no number
  return g > 255 ? 255 : int(g);
}

bool WriteHeightPicture(const SRTM& grid, const KmSquare& square, bool floatBits, const std::filesystem::path& file,
                        std::string* error) {
  const int bytesPerPixel = floatBits ? 4 : 3;
  const uint32_t rowBytes = uint32_t(kPictureSide * bytesPerPixel);  // a multiple of 4: no padding
  const uint32_t pixelBytes = rowBytes * kPictureSide;
  std::string bmp;
  bmp.reserve(54 + pixelBytes);
  bmp += "BM";
  PutLe(bmp, 54 + pixelBytes, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 54, 4);
  PutLe(bmp, 40, 4);
  PutLe(bmp, kPictureSide, 4);
  PutLe(bmp, kPictureSide, 4);  // rows stored from the bottom of the picture up
  PutLe(bmp, 1, 2);
  PutLe(bmp, uint32_t(bytesPerPixel * 8), 2);
  PutLe(bmp, 0, 4);  // no compression
  PutLe(bmp, pixelBytes, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 0, 4);
  PutLe(bmp, 0, 4);
  std::vector<char> row(rowBytes);
  // The file's last row is picture row 0, the southern edge.
  for (int stored = 0; stored < kPictureSide; ++stored) {
    const int r = kPictureSide - 1 - stored;
    for (int s = 0; s < kPictureSide; ++s) {
      MapPoint p{double(square.east + s), double(square.north + r)};
      PuwgToLatLon(p);
      const float h = float(grid.HeightAt(p.x, p.y));
      char* px = row.data() + size_t(s) * size_t(bytesPerPixel);
      if (floatBits) {
        static_assert(std::endian::native == std::endian::little, "the picture file is little-endian");
        std::memcpy(px, &h, 4);
      } else {
        const char g = char(HeightGrey(h));
        px[0] = px[1] = px[2] = g;
      }
    }
    bmp.append(row.data(), row.size());
  }
  plat::AtomicFileWriter out(file);
  if (!out.IsOpen() || !out.Write(bmp) || !out.Commit()) {
    if (error) *error = out.Error();
    return false;
  }
  return true;
}

}  // namespace gis
