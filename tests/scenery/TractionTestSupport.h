#pragma once
// Texts of catenary spans and pole includes for the tests of spans and of the pole passes.
#include <cstdio>
#include <string>

#include "scenery/Sympoint.h"

namespace symtest {

inline std::string Num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// A span from a to b with wire 2 one metre above wire 1, closed by `tail`.
inline std::string SpanText(const std::string& name, SymPoint a, SymPoint b,
                            const std::string& tail = "vis\r\nendtraction") {
  auto p = [](SymPoint q) { return Num(q.x) + " " + Num(q.y) + " " + Num(q.z) + "\r\n"; };
  return "node -1 0 " + name + " traction zasilanie 3000 1 0.5 cu 1 0\r\n" + p(a) + p(b) +
         p({a.x, a.y + 1, a.z}) + p({b.x, b.y + 1, b.z}) + "0.2 0.1 1 0.5 " + tail + "\r\n";
}

// A pole of a track include ("tr/" folder) standing at `at`.
inline std::string PoleText(SymPoint at, double angle = 0, const std::string& file = "tr/slup.inc") {
  return "include " + file + " " + Num(at.x) + " " + Num(at.y) + " " + Num(at.z) + " " + Num(angle) +
         " end\r\n";
}

}  // namespace symtest
