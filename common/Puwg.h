#pragma once
// The PUWG 1992 plane grid and WGS84 latitude/longitude: a transverse Mercator projection by the
// Krueger series of order 4 (conformal-latitude form), and the map sheet designation.
#include <string>

// Ellipsoid with its series coefficients: alpha forward, beta inverse, delta conformal to
// geodetic latitude.
struct TmEllipsoid {
  double alpha[4];
  double beta[4];
  double delta[4];
  double a;  // semi-major axis, metres
  double e;  // first eccentricity
  double A;  // radius of the rectifying sphere, metres
};

struct TmGrid {
  const TmEllipsoid& ellipsoid;
  double L0;  // central meridian, degrees
  double FE;  // false easting, metres
  double FN;  // false northing, metres
  double k0;  // scale on the central meridian
};

extern const TmEllipsoid Grs80Ellipsoid;
extern const TmGrid Puwg1992Grid;

// A geographic point (longitude, latitude in degrees) or a plane point (easting, northing in
// metres): both conversions overwrite the point they are given.
struct MapPoint {
  double x;
  double y;
};

void LatLonToPuwg(MapPoint& point, const TmGrid& grid = Puwg1992Grid);
void PuwgToLatLon(MapPoint& point, const TmGrid& grid = Puwg1992Grid);

// The designation of the 1:10 000 map sheet holding a geographic point, e.g. "N-34-139-A-c-1-1".
// The second argument has no effect (callers pass -1). Empty for a point off the globe.
std::string MapSheetCode(const MapPoint& geographic, int unused = -1);
