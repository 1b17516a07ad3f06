#pragma once
// What the editor does with SRTM heights besides reading them: the name and address of the tile
// to download, the kilometre square of the view with the names of its trial terrain text and
// height picture, and the picture itself.
#include <cstdint>
#include <filesystem>
#include <string>

class SRTM;

namespace gis {

// "n52e021.hgt": the SRTM3 tile that holds the point (both coordinates cut down to whole
// degrees). Empty outside the tiles our names reach (0..89 degrees north, 0..179 east).
std::string SrtmDownloadName(double lon, double lat);
// The tile's address in the SRTM3 directory whose base is `host` ("http://name[:port][/path]",
// the [GISDATA] "SRTM3" setting). Empty when the base is no http or https address.
std::string SrtmDownloadUrl(const std::string& host, const std::string& name);
// The setting that names the SRTM3 directory.
inline constexpr const char* kSrtmHostSection = "GISDATA";
inline constexpr const char* kSrtmHostKey = "SRTM3";

// A kilometre square of the PUWG 1992 grid by its south-west corner in metres.
struct KmSquare {
  int64_t east = 0, north = 0;
};
// The square that holds the store point (x, y) (store units, 8192 a metre) of a store whose
// origin lies at originEast, originNorth metres.
KmSquare SquareOf(double x, double y, int64_t originEast, int64_t originNorth);
// "scenery\50003000.scm": the trial terrain text of the square (N / 100 + E * 100).
std::string SrtmTerrainName(const KmSquare& square);
// "50003000.bmp": the height picture of the square (E * 100 + N * 0.01).
std::string HeightPictureName(const KmSquare& square);

// The readout of the grid's height under the store point (x, y) of a store whose origin lies at
// originEast, originNorth metres: metres with "0.0##".
std::string SrtmHeightText(const SRTM& grid, double x, double y, double originEast, double originNorth);

// The grey of a height in the 24-bit picture: 240 m and below black, 252.75 m and above white.
int HeightGrey(float metres);
// The height picture of the square: 1024 x 1024 pixels of one metre each, picture row 0 (the
// top as any viewer shows it) on the square's southern edge, column 0 on its western edge, so
// the picture shows north down as the tools that read it expect; 24-bit grey or, with
// `floatBits`, each pixel's 32 bits the height as a float. Replaces the file only when written
// whole; false with the reason otherwise.
bool WriteHeightPicture(const SRTM& grid, const KmSquare& square, bool floatBits, const std::filesystem::path& file,
                        std::string* error = nullptr);

}  // namespace gis
