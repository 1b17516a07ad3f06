/*
 * Converts points in place between degrees and plane metres, and names the map sheet under a
 * point. The forward path goes from geodetic to conformal latitude, then to a transverse Mercator
 * on a sphere, then through the series to scaled, shifted metres; the inverse undoes these steps
 * in reverse order. The functions share only the constant tables, and the sheet code works on
 * degrees without projecting.
 */
#include "common/Puwg.h"

#include <cmath>

const TmEllipsoid Grs80Ellipsoid = {
    {0.0008377318247344, 7.608527788826e-07, 1.197638019173e-09, 2.44337624251e-12},
    {-0.0008377321681641, -5.905869626083e-08, -1.673488904988e-10, -2.167737805597e-13},
    {0.003356551485597, 6.571873148459e-06, 1.764656426454e-08, 5.40048218776e-11},
    6378137.0,
    0.0818191910428,
    6367449.14577,
};

// The grid refers to the ellipsoid rather than copying it, so the ellipsoid must outlive it.
const TmGrid Puwg1992Grid = {Grs80Ellipsoid, 19.0, 500000.0, -5300000.0, 0.9993};

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kQuarterPi = 0.7853981633974483;
}  // namespace

void LatLonToPuwg(MapPoint& p, const TmGrid& g) {
  const TmEllipsoid& el = g.ellipsoid;
  double phi = p.y * kDegToRad;
  double lambda = (p.x - g.L0) * kDegToRad;
  double s = el.e * std::sin(phi);
  double c = std::pow((1 - s) / (1 + s), el.e / 2);
  double phiC = 2 * std::atan(std::tan(phi / 2 + kQuarterPi) * c) - kHalfPi;
  double xi = std::atan2(std::sin(phiC), std::cos(phiC) * std::cos(lambda));
  double t = std::cos(phiC) * std::sin(lambda);
  // Grows without bound as t nears 1 or -1, on the equator 90 degrees from the central meridian.
  double eta = 0.5 * std::log((1 + t) / (1 - t));
  double n = xi, e = eta;
  for (int j = 1; j <= 4; ++j) {
    // Each term uses the uncorrected xi and eta; feeding n or e back in would change the series.
    n += el.alpha[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
    e += el.alpha[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
  }
  p.x = g.k0 * el.A * e + g.FE;
  p.y = g.k0 * el.A * n + g.FN;
}

void PuwgToLatLon(MapPoint& p, const TmGrid& g) {
  const TmEllipsoid& el = g.ellipsoid;
  double xi = (p.y - g.FN) / g.k0 / el.A;
  double eta = (p.x - g.FE) / g.k0 / el.A;
  double xi1 = xi, eta1 = eta;
  for (int j = 1; j <= 4; ++j) {
    xi1 += el.beta[j - 1] * std::sin(2 * j * xi) * std::cosh(2 * j * eta);
    eta1 += el.beta[j - 1] * std::cos(2 * j * xi) * std::sinh(2 * j * eta);
  }
  double gd = 2 * std::atan(std::exp(eta1)) - kHalfPi;
  double phiStar = std::asin(std::sin(xi1) * std::cos(gd));
  double lambda = std::atan2(std::tan(gd), std::cos(xi1));
  double phi = phiStar;
  for (int j = 1; j <= 4; ++j) phi += el.delta[j - 1] * std::sin(2 * j * phiStar);
  p.y = phi / kDegToRad;
  p.x = lambda / kDegToRad + g.L0;
}

std::string MapSheetCode(const MapPoint& geo, int) {
  double lambda = geo.x, phi = std::fabs(geo.y);
  // Only a point on the globe has a sheet; anything else (a position far off the map, or no
  // number at all) would turn into sheet numbers that are not numbers.
  if (!(phi <= 90.0 && lambda >= -180.0 && lambda <= 180.0)) return "";
  int band = int(std::floor(phi * 0.25));
  std::string out(1, char('A' + band));
  out += '-';
  int zone = int(std::floor((lambda + 186) * (1.0 / 6)));
  out += std::to_string(zone);
  double u = (lambda + 186 - 6.0 * zone) * 2;
  double v = (phi - 4.0 * band) * 3;
  int s = int(std::floor(u)), q = int(std::floor(v));
  out += '-';
  // Rows count from the south, numbers from the north: longitude 21, latitude 52.2 gives s = 6, q
  // = 0, so 139.
  out += std::to_string(s - 12 * q + 133);
  const char starts[4] = {'C', 'c', '3', '3'};
  for (char start : starts) {
    u = (u - s) * 2, v = (v - q) * 2;
    s = int(std::floor(u)), q = int(std::floor(v));
    out += '-';
    // Each start character is the south-west quarter; east adds 1, north subtracts 2, so 'C'
    // becomes 'A' in the north-west.
    out += char(start + s - 2 * q);
  }
  return out;
}
