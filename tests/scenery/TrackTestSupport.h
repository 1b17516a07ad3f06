#pragma once
// Tracks built in memory for the tests of links, fitting and joining: a pack owns them in the
// order made, as a scenery file's list would.
#include <string>

#include "scenery/Symtrack.h"

namespace tracktest {

// A straight track from p1 to p2, appended to `pack`.
inline SymTrack* Add(SymPack& pack, const std::string& name, const SymPoint& p1, const SymPoint& p2,
                     uint8_t kind = symtrack::Normal) {
  auto* t = new SymTrack(&pack);
  t->SetNodeName(name);
  t->kind = kind;
  t->point1 = p1;
  t->point2 = p2;
  t->SetLength(SymPoint::Distance(p1, p2));
  if (kind == symtrack::Switch || kind == symtrack::Cross) t->Point(3) = p1;
  pack.Append(t);
  return t;
}

// "A=<partner name>/<code>" for every link set, in the order A, B, C, D; "-" without any.
inline std::string LinksText(const SymTrack& t) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const SymTrack::Link& l = t.LinkByCode(i);
    if (!l.track) continue;
    if (!s.empty()) s += ' ';
    s += std::string(1, static_cast<char>('A' + i)) + "=" + l.track->Name() + "/" + std::to_string(l.code);
  }
  return s.empty() ? "-" : s;
}

}  // namespace tracktest
