#include "viewer/Switchtools.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "common/Funkcje.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtriangles.h"

namespace viewer {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;
// Bit of a track's damage flag that marks a piece behind a buffer stop.
constexpr int32_t kPieceMark = 0x80;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
bool StartsWith(std::string_view text, std::string_view part) { return text.substr(0, part.size()) == part; }

// The last letter of a double-slip crossing's part: a, b, c or d.
bool CrossingPart(const SymTrack& t) {
  const std::string_view name = t.NodeName();
  return !name.empty() && name.back() >= 'a' && name.back() <= 'd';
}

// Every track of the index, in index order.
std::vector<SymTrack*> TrackIndex(const SymScenery& scenery) {
  std::vector<SymTrack*> tracks;
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  if (!list) return tracks;
  tracks.reserve(size_t(list->Count()));
  for (int i = 0; i < list->Count(); ++i)
    if (auto* t = dynamic_cast<SymTrack*>(list->ObjectAt(i))) tracks.push_back(t);
  return tracks;
}

SymTrack* TrackNamed(const SymScenery& scenery, std::string_view name) {
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Track) : nullptr;
  return list ? dynamic_cast<SymTrack*>(list->ObjectOf(name)) : nullptr;
}

double Round5(double degrees) { return std::floor(degrees * 100000 + 0.5) * 0.00001; }
double Round4(double degrees) { return std::floor(degrees * 10000 + 0.5) * 0.0001; }

bool ZeroXZ(const SymPoint& v) { return v.x == 0 && v.z == 0; }

// Sets a number parameter (whose text is `now`) when the value it holds differs by more than
// 0.0001; true when set.
bool SetNumberParameter(SymInclude& inc, int index, std::string_view now, double value) {
  if (index >= inc.Count()) return false;
  // A value that is no number (a damaged track) leaves the parameter as it was.
  if (!(std::fabs(value) < plat::kLargestFormatted)) return false;
  if (std::fabs(value - TextToFloat(now)) <= 0.0001) return false;
  inc.SetParameter(index, ShortestText(value));
  inc.MarkModified();
  return true;
}

// The links at codes a and b of a track trade places; each neighbour's link back follows.
void TradeLinks(SymTrack& t, int32_t a, int32_t b) {
  const SymTrack::Link la = t.LinkByCode(a), lb = t.LinkByCode(b);
  t.SetLink(a, lb.track ? SymTrack::Link(lb.track, lb.code) : SymTrack::Link(nullptr, a));
  t.SetLink(b, la.track ? SymTrack::Link(la.track, la.code) : SymTrack::Link(nullptr, b));
  // A neighbour that pointed back at the old end now points at the new one (a track linked to
  // itself already holds the traded codes).
  if (la.track && la.track != &t && la.track->LinkByCode(la.code).track == &t) la.track->SetLink(la.code, {&t, b});
  if (lb.track && lb.track != &t && lb.track->LinkByCode(lb.code).track == &t) lb.track->SetLink(lb.code, {&t, a});
  if (la.track == &t || lb.track == &t) {
    // Self-links: the codes they name moved with the ends.
    for (int32_t code : {a, b}) {
      SymTrack::Link l = t.LinkByCode(code);
      if (l.track != &t) continue;
      l.code = l.code == a ? b : l.code == b ? a : l.code;
      t.SetLink(code, l);
    }
  }
}

}  // namespace

std::string ShortestText(double v) {
  if (v == 0) return "0";
  // The number rule: no number, or 1e21 and more, is told to the NumberSink and gives "0".
  if (!(std::fabs(v) < plat::kLargestFormatted)) {
    plat::NumberSink::Report();
    return "0";
  }
  char buffer[64];
  // Plain notation: the simulator reads no exponents.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

SymInclude* CrossingBallastFromTriangles(SymScenery& scenery, SymTriangles& node) {
  const int32_t n = node.Count();
  if (n < 6) return nullptr;
  auto at = [&node](int32_t i) { return node.vertices.Position(size_t(i)); };
  SymPoint a = at(1), b = at(n - 2);
  if (n == 87) {
    a = at(48);
    b = at(56);
  } else if (n != 144) {
    // The two upper vertices farthest apart.
    double d = SymPoint::DistanceSquared(a, b);
    for (int32_t w = 1; w < n; ++w) {
      const SymPoint p = at(w);
      if (p.y > a.y - 0.1 && SymPoint::DistanceSquared(p, b) > d) {
        d = SymPoint::DistanceSquared(p, b);
        a = p;
      }
      if (p.y > b.y - 0.1 && SymPoint::DistanceSquared(p, a) > d) {
        d = SymPoint::DistanceSquared(p, a);
        b = p;
      }
    }
  }
  auto* inc = new SymInclude(node.Owner());
  inc->kind = symkind::Drive;
  SymPoint place;
  place.Midpoint(a, b);
  // Vertices at one point give no direction: the heading of atan2(0, 0), 0.
  const double turn = std::atan2(a.z - b.z, a.x - b.x) * kDegrees;
  double angle;
  std::string file;
  if (n > 12) {
    file = "2-5-13/x34000_r.inc";
    if (n == 144) place.y += 0.2;
    angle = 255.7575 - turn;
  } else {
    file = "tree.inc";
    angle = 180 - turn;
  }
  inc->SetWords({file, "none", "0", "0", "0", "0", "0", "0"});
  inc->SetPosition(place);
  inc->SetAngle(angle);
  // The identity writes the place and the heading, brought into [0, 360), into the words.
  inc->Transform(SymTransform(0, 0, 0, 0, 0, 1));
  SymItem::InsertChain(&node, inc, node.Next());
  node.MarkConverted();
  inc->SetActive(true);
  inc->MarkModified();
  inc->UpdateGeometry();
  scenery.IndexItem(*inc);
  return inc;
}

int32_t AlignSwitchEquipment(SymScenery& scenery) {
  SymList* list = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  if (!list) return 0;
  int32_t changed = 0;
  // The list grows by the drives split off: they are visited too, after the others.
  for (int i = 0; i < list->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(list->ObjectAt(i));
    if (!inc || inc->kind != symkind::Drive || inc->Count() <= 6) continue;
    const bool wasModified = inc->IsModified();

    // 1. A switch's equipment in one include: its ballast stays, its drive goes into a new one.
    const std::string file(inc->Word(0));
    if (StartsWith(file, "zwr") && file.size() >= 6) {
      const std::string_view size = std::string_view(file).substr(4, 2);
      if (size == "34" || size == "65") {
        const bool eea5 = Contains(file, "eea5");
        const bool right = file[3] == 'p';
        const char* ballast = size == "34" ? (right ? "2-5-13/r34000_l.inc" : "2-5-13/l34000_r.inc")
                                           : (right ? "2-5-13/r65000.inc" : "2-5-13/l65000.inc");
        const char* drive = eea5 ? (right ? "varnolet/-eea5_l.inc" : "varnolet/-eea5_p.inc")
                                 : (right ? "varnolet/r-wz_l.inc" : "varnolet/l-wz_r.inc");
        auto* d = new SymInclude(inc->Owner());
        d->kind = inc->kind;
        std::vector<std::string> words;
        for (int w = 0; w < inc->Count(); ++w) words.emplace_back(inc->Word(w));
        // The file and seven parameters at least, so that the tilt has its place.
        while (words.size() < 8) words.emplace_back("0");
        d->SetWords(words);
        d->flags = (inc->flags & ~symflag::OwnsSource) | symflag::Modified;
        d->SetPosition(inc->Position());
        d->SetAngle(inc->Angle());
        inc->SetParameter(0, ballast);
        d->SetParameter(0, drive);
        d->Transform(SymTransform(0, 0.2, 0, 0, 0, 1));
        d->UpdateGeometry();
        const std::string key(inc->Word(1));
        SymItem::InsertChain(inc, d, inc->Next());
        list->Add(key, d);
        d->SetState(2);
        inc->SetState(1);
        d->SetParameter(7, "0");
      }
    }

    // 2. The ballast (or drive) follows its track: the track its parameter 1 names, or the halves
    // "a" and "c" of a double-slip crossing of that name. (The words stay as they are until the
    // include is changed below: the views are read before.)
    std::string_view words[SymInclude::kMaxEntries + 1];
    const int count = inc->Words(words);
    const std::string_view now = words[0];
    if (Contains(now, "zwr")) continue;
    const bool bare = !Contains(now, "wz") && !Contains(now, "varnolet");
    const bool middle = Contains(now, "x34000");
    const std::string_view name = count > 1 ? words[1] : std::string_view();
    const std::string_view heading5 = count > 5 ? words[5] : std::string_view();
    const std::string_view tilt7 = count > 7 ? words[7] : std::string_view();
    SymTrack* w = TrackNamed(scenery, name);
    SymTrack* c = nullptr;
    if (!w) {
      const std::string half(name);
      w = TrackNamed(scenery, half + "a");
      c = TrackNamed(scenery, half + "c");
    }
    if (!w) continue;
    SymPoint v = c ? c->point1.Point() : w->point2.Point();
    v.Subtract(w->point1);
    const double h = std::hypot(v.x, v.z);
    if (h != 0 && std::isfinite(h)) {
      // 3. Heading and tilt.
      const double heading = std::fmod(Round5(std::atan2(v.x, v.z) * kDegrees) + 360, 360);
      // The tilt's text is read before the heading changes the words.
      const double tilt = TextToFloat(tilt7);
      if (SetNumberParameter(*inc, 5, heading5, heading)) inc->SetAngle(heading);
      const double t = -Round5(std::atan2(v.y, h) * kDegrees);
      if (std::fabs(t - tilt) > 0.0001 && inc->Count() > 7) {
        inc->SetParameter(7, ShortestText(t));
        inc->MarkModified();
      }
    }
    // 4. Position: the far end of the bare piece before the switch, or the switch's start (the
    // crossing's middle for its ballast).
    SymPoint target = w->point1;
    const SymTrack::Link before = w->LinkByCode(0);
    if (bare && !c && before.track && before.code == 0 && !before.track->Texture2().file) {
      target = before.track->point2;
    } else if (c && middle) {
      target.x += v.x / 2;
      target.y += v.y / 2;
      target.z += v.z / 2;
    }
    if (SymPoint::DistanceSquared(inc->Position(), target) >= 0.001) inc->MoveTo(target);
    if (inc->IsModified() && !wasModified) ++changed;
  }
  return changed;
}

int32_t BufferStopPieces(SymScenery& scenery, SymTrack* s) {
  // 1. The pieces behind a free end, made once.
  if (s && !(s->ValueE() & kPieceMark) && !s->LinkByCode(1).track) {
    if (s->Velocity() != 0) s->MarkModified();
    s->SetVelocity(0);
    SymTrack* first = s->CopyFrom();
    first->SetTexture2(SymTexture());
    first->straight = 1;
    first->vector1 = SymPoint();
    first->vector2 = SymPoint();
    first->radius = 0;
    first->SetValueE(first->ValueE() | kPieceMark);
    first->SetVelocity(-1);
    SymTrack* second = first->CopyFrom();
    SymTrack* third = second->CopyFrom();
    SymTrack* prev = s;
    for (SymTrack* piece : {first, second, third}) {
      piece->SetLink(0, {prev, 1});
      prev->SetLink(1, {piece, 0});
      prev = piece;
    }
  }

  // 2. Every track ending in such pieces: its buffer stop on its end, the pieces laid behind it.
  const SymList* includes = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  int32_t count = 0;
  for (SymTrack* t : TrackIndex(scenery)) {
    const SymTrack* behind = t->LinkByCode(1).track;
    if (t->kind != symtrack::Normal || t->Velocity() != 0 || t->ValueE() >= 128 || !behind ||
        behind->ValueE() < 128)
      continue;
    SymPoint d = t->point2.Point();
    if (t->IsStraight())
      d.Subtract(t->point1);
    else
      d = SymPoint(-t->vector2.x, -t->vector2.y, -t->vector2.z);
    const double length = d.Length();
    // A track of no length (or no end direction) gives no direction to lay anything along.
    if (length == 0 || !std::isfinite(length)) continue;
    const double heading = std::fmod(Round4(std::atan2(d.x, d.z) * kDegrees) + 360, 360);
    d.x /= length, d.y /= length, d.z /= length;
    const SymPoint end = t->point2;
    for (int i = 0; includes && i < includes->Count(); ++i) {
      auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
      if (!inc || inc->kind != symkind::BufferStop) continue;
      if (SymPoint::DistanceSquared(inc->Position(), end) >= 4) continue;
      if (SetNumberParameter(*inc, 5, inc->Word(5), heading)) inc->SetAngle(heading);
      if (SymPoint::DistanceSquared(inc->Position(), end) > 0.001) inc->MoveTo(end);
      SetNumberParameter(*inc, 7, inc->Word(7), -Round4(std::atan(d.y) * kDegrees));
      break;
    }
    static constexpr double kPieces[4][2] = {{0.66, 0.66}, {0.32, 0}, {0.66, -0.66}, {1.76, 0}};
    SymTrack* cur = t;
    for (const auto& [l, u] : kPieces) {
      const SymTrack::Link next = cur->LinkByCode(1);
      if (!next.track || next.code != 0) break;
      SymPoint p1 = cur->point2;
      SymPoint p2(p1.x + l * d.x, p1.y + l * d.y + u, p1.z + l * d.z);
      p2.Round4();
      next.track->point1 = p1;
      next.track->point2 = p2;
      next.track->MarkModified();
      next.track->UpdateGeometry();
      cur = next.track;
    }
    ++count;
  }
  return count;
}

void CrossingClatter(SymScenery& scenery) {
  for (SymTrack* s : TrackIndex(scenery)) {
    if (!s->IsSwitch() || !CrossingPart(*s)) continue;
    const double length = s->Length();
    const SymTrack::Link pre = s->LinkByCode(0);
    if (!(length > 8.7 && length < 8.9) || !pre.track || pre.code != 0) continue;
    SymTrack* p = pre.track;
    if (!(p->Length() > 6 && p->Length() < 6.2)) continue;
    if (s->ValueC() != -1) {
      s->SetValueC(-1);
      s->MarkModified();
    }
    if (p->ValueC() != 2.25) {
      p->SetValueC(2.25);
      p->MarkModified();
    }
    if (SymTrack* middle = s->LinkByCode(1).track;
        middle && middle->Length() > 3.4 && middle->Length() < 3.5 && std::fabs(middle->ValueC() - 1.7225) > 0.002) {
      middle->SetValueC(1.723);
      middle->MarkModified();
    }
    if (SymTrack* branch = s->LinkByCode(3).track; branch && branch->ValueC() != -1) {
      branch->SetValueC(-1);
      branch->MarkModified();
    }
  }
}

int32_t DrivesToEea5(SymScenery& scenery) {
  const SymList* list = scenery.HasLists() ? scenery.List(symtype::Include) : nullptr;
  if (!list) return 0;
  int32_t count = 0;
  for (int i = 0; i < list->Count(); ++i) {
    auto* inc = dynamic_cast<SymInclude*>(list->ObjectAt(i));
    if (!inc || inc->kind != symkind::Drive || inc->Count() <= 6) continue;
    if (!inc->Track())
      if (SymTrack* t = TrackNamed(scenery, inc->Word(1))) inc->SetTrack(t);
    auto* track = dynamic_cast<SymTrack*>(inc->Track());
    if (!track || track->GroupMark() != 2) continue;
    std::string file = plat::LowerCase1250(inc->Word(0));
    if (file != "varnolet/l-wz_r.inc" && file != "varnolet/l-wz_l.inc" && file != "varnolet/r-wz_l.inc" &&
        file != "varnolet/r-wz_r.inc")
      continue;
    file.replace(file.find("-wz_"), 4, "-eea5_");
    inc->SetParameter(0, file);
    track->SetGroupMark(0);
    ++count;
  }
  return count;
}

int32_t FirstBranchStraight(SymScenery& scenery) {
  int32_t count = 0;
  for (SymTrack* s : TrackIndex(scenery)) {
    // A switch read without its second branch has nothing to exchange with.
    if (!s->IsSwitch() || !s->HasBranchBlock()) continue;
    const std::string_view name = s->NodeName();
    const bool secondHalf = !name.empty() && (name.back() == 'b' || name.back() == 'd');
    const double r = secondHalf ? double(s->radius) : s->Radius2();
    if (r != 0) continue;
    const SymPoint p1 = s->point1, p2 = s->point2, p3 = s->Point(3), p4 = s->Point(4);
    const SymPoint v1 = s->vector1, v2 = s->vector2, v3 = s->Vector(3), v4 = s->Vector(4);
    const double r1 = s->radius, r2 = s->Radius2();
    s->point1 = p3, s->vector1 = v3, s->vector2 = v4, s->point2 = p4, s->radius = r2;
    s->Point(3) = p1, s->Vector(3) = v1, s->Vector(4) = v2, s->Point(4) = p2, s->Radius2() = r1;
    s->straight = ZeroXZ(v3) && ZeroXZ(v4) ? 1 : 0;
    // The neighbours stay at the ends they meet: a link moves with its end.
    if (!(p1 == p3)) TradeLinks(*s, symtrack::ToPoint1, symtrack::ToPoint3);
    if (!(p2 == p4)) TradeLinks(*s, symtrack::ToPoint2, symtrack::ToPoint4);
    s->MarkModified();
    s->UpdateGeometry();
    ++count;
  }
  return count;
}

int32_t ReversePreBladePieces(SymScenery& scenery) {
  int32_t count = 0;
  for (SymTrack* s : TrackIndex(scenery)) {
    if (!s->IsSwitch() || !CrossingPart(*s)) continue;
    const SymTrack::Link pre = s->LinkByCode(0);
    SymTrack* n = pre.track;
    if (!n || n == s || !(n->Length() < 6.15)) continue;
    // 1. A piece meeting the blade with its end 2 is turned round and made straight.
    if (pre.code == 1) {
      n->Reverse();
      if (!n->IsStraight()) {
        n->vector1 = SymPoint();
        n->vector2 = SymPoint();
        n->radius = 0;
        n->straight = 1;
        n->MarkModified();
        n->UpdateGeometry();
      }
      ++count;
    }
    // 2. The crossing's own branches: radius 190, or straight.
    const double length = s->Length();
    if (length > 8.7 && length < 8.9) {
      bool changed = false;
      for (int branch = 0; branch < 2; ++branch) {
        const double r = branch == 0 ? double(s->radius) : s->Radius2();
        if (r == 190) continue;
        SymNumberPoint& a = branch == 0 ? s->vector1 : s->Vector(3);
        SymNumberPoint& b = branch == 0 ? s->vector2 : s->Vector(4);
        auto setRadius = [&](double value) {
          if (branch == 0)
            s->radius = value;
          else
            s->Radius2() = value;
        };
        if (std::fabs(r) > 170 && std::fabs(r) < 210) {
          setRadius(190);
        } else if (std::fabs(r) > 2000 || (r == 0 && a.Point().Length() > 1)) {
          setRadius(0);
          a = SymPoint();
          b = SymPoint();
          if (branch == 0) s->straight = 1;
        } else {
          continue;
        }
        changed = true;
      }
      if (changed) {
        s->MarkModified();
        s->UpdateGeometry();
      }
    }
    // 3. The track beyond the branch end.
    if (SymTrack* t3 = s->LinkByCode(3).track; t3 && !t3->IsStraight() && t3->radius != 190 &&
                                               std::fabs(t3->radius) > 150 && std::fabs(t3->radius) < 210) {
      t3->radius = 190;
      t3->MarkModified();
    }
    // 4. The middle piece between two crossings.
    const SymTrack::Link mid = s->LinkByCode(1);
    if (SymTrack* t2 = mid.track; t2 && mid.code == 0 && !t2->IsStraight() &&
                                  (t2->radius == 0 || std::fabs(t2->radius) > 2000)) {
      const SymTrack* next = t2->LinkByCode(1).track;
      if (next && next->IsSwitch() && next->Length() > 8.7 && next->Length() < 8.9) {
        t2->vector1 = SymPoint();
        t2->vector2 = SymPoint();
        t2->straight = 1;
        t2->MarkModified();
        t2->UpdateGeometry();
      }
    }
  }
  return count;
}

}  // namespace viewer
