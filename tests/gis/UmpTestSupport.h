#pragma once
// Map texts of the mapping project written by the tests: "(lat,lon)" pairs from PUWG 1992 metres,
// objects of a type with a label, and the UMP.INI sections that configure them.
#include <string>
#include <utility>
#include <vector>

#include "common/Puwg.h"
#include "platform/Numbers.h"

namespace ump_test {

// The pair of a PUWG point with 12 decimals: a round trip lands within a micrometre.
inline std::string Pair(double east, double north) {
  MapPoint m{east, north};
  PuwgToLatLon(m);
  return "(" + plat::FormatFloat("0.000000000000", m.y) + "," + plat::FormatFloat("0.000000000000", m.x) + ")";
}

inline std::string Data0(const std::vector<std::pair<double, double>>& points) {
  std::string line = "Data0=";
  for (size_t i = 0; i < points.size(); ++i) line += (i ? "," : "") + Pair(points[i].first, points[i].second);
  return line;
}

// One object; `label` empty for none.
inline std::string Object(const std::string& type, const std::string& label,
                          const std::vector<std::pair<double, double>>& points, const char* kind = "[POLYLINE]") {
  std::string out = std::string(kind) + "\r\nType=" + type + "\r\n";
  if (!label.empty()) out += "Label=" + label + "\r\n";
  return out + Data0(points) + "\r\nEndLevel=4\r\n[END]\r\n\r\n";
}

// A section of UMP.INI.
inline std::string Section(const std::string& type, const std::string& tracktype, const std::string& code,
                           const std::string& width, const std::string& tex1, const std::string& tex2,
                           const std::string& velocity) {
  return "[POLYLINE.Type=" + type + "]\r\ntracktype=" + tracktype + "\r\ntrackcode=" + code + "\r\nwidth=" + width +
         "\r\nside=0.9\r\nslope=0.9\r\nheight=0.6\r\ntex1=" + tex1 + "\r\ntex2=" + tex2 + "\r\nvelocity=" + velocity +
         "\r\n\r\n";
}

}  // namespace ump_test
