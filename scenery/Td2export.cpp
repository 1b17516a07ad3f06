/*
 * Writes a scenery's tracks, switches and signals as TD2 station text, and fits switches to two
 * template sizes. Active tracks are numbered first, in list order, because a line names its
 * neighbours by number and a neighbour may come later in the list; the track and switch lines
 * follow, then the signals. A short piece before a switch may be taken into it: it carries a
 * negative number and gets no line. FitTd2SwitchTemplates stands apart and changes the scenery's
 * tracks themselves.
 */
#include "scenery/Td2export.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/Text1250.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Sympoint.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"

namespace {

constexpr double kTd2Degrees = 180 / std::numbers::pi;

// Appends its parts: texts as they are, whole numbers in decimal, other numbers as "0.#####".
void Td2Part(std::string& out, std::string_view text) { out += text; }
void Td2Part(std::string& out, const char* text) { out += text; }
void Td2Part(std::string& out, const std::string& text) { out += text; }
void Td2Part(std::string& out, int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}
void Td2Part(std::string& out, int32_t n) { Td2Part(out, int64_t{n}); }
void Td2Part(std::string& out, double v) { plat::AppendFloat(out, "0.#####", v); }
template <class... Parts>
void Td2Put(std::string& out, const Parts&... parts) {
  (Td2Part(out, parts), ...);
}

std::vector<SymTrack*> Td2Tracks(const SymList& list) {
  std::vector<SymTrack*> out;
  out.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i)
    if (auto* t = dynamic_cast<SymTrack*>(list.ObjectAt(i))) out.push_back(t);
  return out;
}

// A start piece the switch after it takes in: joined at its own start to the switch's end 1,
// shorter than `share` of the switch, and (for the export) without a bed texture.
SymTrack* Td2StartPiece(const SymTrack& sw, double share, bool needNoBed) {
  const SymTrack::Link l = sw.LinkByCode(0);
  SymTrack* nb = l.track;
  if (!nb || nb == &sw || l.code != symtrack::ToPoint1 || !(nb->Length() < share * sw.Length())) return nullptr;
  if (needNoBed && nb->Texture2File()) return nullptr;
  return nb;
}

// The neighbour's touching end follows a moved end of `t` (code 0..3), and is fitted again.
void Td2Follow(SymTrack& t, int32_t code) {
  const SymTrack::Link l = t.LinkByCode(code);
  SymTrack* n = l.track;
  if (!n || n == &t) return;
  const SymPoint to = t.Point(code + 1);
  SymPoint at = n->Point((l.code & 3) + 1);
  // Only x and z are taken over: the neighbour keeps its own height at the joint.
  at.x = to.x;
  at.z = to.z;
  n->Point((l.code & 3) + 1) = at;
  if (!n->HasBranch()) n->FitToNeighbours(0);
  n->MarkModified();
  n->UpdateGeometry();
}

// Angle, length, radius and gradient of a track as TD2 takes them; false to leave it out.
struct Td2Shape {
  // Angle in degrees, gradient in thousandths; radius 0 means straight, and its sign gives the
  // side of the bend.
  double a = 0, length = 0, radius = 0, gradient = 0;
};
bool Td2ShapeOf(const SymTrack& t, Td2Shape& s) {
  const SymPoint p1 = t.point1, p2 = t.point2, v1 = t.vector1;
  const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Written as a negation so that a distance that is not a number is refused too.
  if (!(d >= 0.001) || !std::isfinite(d)) return false;
  const double radius = t.radius;
  if (t.IsStraight() || std::fabs(radius) < 1) {
    s.length = d;
    s.radius = 0;
    s.a = std::atan2(dz, dx) * kTd2Degrees + 180;
    s.gradient = 1000 * dy / d;
    return true;
  }
  const double r = std::fabs(radius);
  if (!(d / (2 * r) <= 1)) return false;  // a radius below half the chord (or none that reads)
  // Arc length from the chord: a chord of 100 at radius 100 gives 200 * asin(0.5), about 104.72.
  s.length = 2 * r * std::asin(d / (2 * r));
  // The cross product of chord and starting direction tells the side: chord (100, 0) in x and z
  // with v1 (10, -2) gives -200, so the radius is negative. The angle below is that of the
  // starting direction, not of the chord.
  s.radius = dx * v1.z - dz * v1.x < 0 ? -r : r;
  s.a = std::atan2(v1.z, v1.x) * kTd2Degrees + 180;
  const double flat = std::hypot(v1.z, v1.x);
  s.gradient = flat > 0 ? 1000 * v1.y / flat : 0;
  return std::isfinite(s.a) && std::isfinite(s.length) && std::isfinite(s.gradient);
}

bool Td2SignalKind(uint8_t k) {
  switch (k) {
    case symkind::Signal:
    case symkind::Indicator:
    case symkind::BlockSignal:
    case symkind::Shunting:
    case symkind::W4:
    case symkind::Resonator:
    case symkind::Crossing:
    case symkind::W5:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Linear probing from a hash of the address. The table must not be empty, its size must be a power
// of two for the mask, and a slot must stay free, or the search for an unknown track would not
// end.
size_t Td2Numbers::Slot(const SymTrack* t) const {
  const size_t mask = slots_.size() - 1;
  size_t i = (reinterpret_cast<uintptr_t>(t) >> 4) * 0x9E3779B97F4A7C15ull & mask;
  while (slots_[i].first && slots_[i].first != t) i = (i + 1) & mask;
  return i;
}

// Keeps more than half of the slots free for n tracks: 7 fit in 16 slots, 8 need 18 and so get 32.
// The table never shrinks.
void Td2Numbers::Reserve(size_t n) {
  size_t size = 16;
  while (size < 2 * n + 2) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<std::pair<const SymTrack*, int32_t>> old(size, {nullptr, 0});
  old.swap(slots_);
  for (const auto& [t, v] : old)
    if (t) slots_[Slot(t)] = {t, v};
}

int32_t Td2Numbers::Of(const SymTrack* t) const {
  if (!t || slots_.empty()) return 0;
  const auto& s = slots_[Slot(t)];
  return s.first ? s.second : 0;
}

void Td2Numbers::Set(const SymTrack* t, int32_t n) {
  if (!t) return;
  // Growing comes before the lookup, since it moves the entries. A table of 16 holds seven tracks;
  // the eighth makes it 64.
  if (2 * (used_ + 1) + 2 > slots_.size()) Reserve(used_ + 1 > slots_.size() ? used_ + 1 : slots_.size());
  auto& s = slots_[Slot(t)];
  if (!s.first) {
    s.first = t;
    ++used_;
  }
  s.second = n;
}

// Text that StrictToInt refuses, or a number beyond half the int32_t range, gives 1. The limit
// leaves room for the numbers counted up from the first.
int32_t Td2FirstNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  long long n = 0;
  if (!plat::StrictToInt(text, n) || n < INT32_MIN / 2 || n > INT32_MAX / 2) return 1;
  return static_cast<int32_t>(n);
}

namespace {

Td2Numbers Td2Number(const std::vector<SymTrack*>& tracks, int32_t first) {
  Td2Numbers out;
  out.Reserve(tracks.size());
  // Pieces are marked before any number is given: one may stand earlier in the list than its
  // switch and would otherwise be numbered as a plain track.
  for (SymTrack* t : tracks)
    if (t->IsActive() && t->IsSwitch())
      if (SymTrack* piece = Td2StartPiece(*t, 0.05, true)) out.Set(piece, -1);
  int64_t next = first;
  for (SymTrack* t : tracks) {
    if (!t->IsActive()) continue;
    if (t->IsSwitch()) {
      const auto n = static_cast<int32_t>(next);
      out.Set(t, n);
      // Sub-tracks use n to n + 6 and the structure n + 7. With first = 1 a leading switch has 1
      // to 8, its start piece gets -7 and the next plain track 9.
      next += 8;
      if (SymTrack* nb = t->LinkByCode(0).track; nb && nb != t && out.Of(nb) == -1) out.Set(nb, -(n + 6));
    } else if (out.Of(t) >= 0) {
      out.Set(t, static_cast<int32_t>(next));
      next += 1;
    }
  }
  out.next = static_cast<int32_t>(next);
  return out;
}

}  // namespace

Td2Numbers NumberTd2Tracks(const SymList& list, int32_t first) { return Td2Number(Td2Tracks(list), first); }

Td2Template Td2SwitchTemplate(double length, double handedness) {
  Td2Template out;
  // The template is chosen by the length in whole tenths: 33.23 gives 332, which takes the default
  // name, and 41.6 gives 416. The range check keeps the cast to int32_t defined.
  const double k = std::round(length * 10);
  out.k = std::isfinite(k) && std::fabs(k) < 1e9 ? static_cast<int32_t>(k) : 0;
  const bool left = handedness < 0;
  const char* name = "Rz 60E1-300-1_9";
  switch (out.k) {
    case 88:
      out.subTracks = 0;
      return out;
    case 271:
      name = "Rz 60E1-190-1_9";
      out.subTracks = 7;
      break;
    case 340:
      name = "Rz 60E1-300-old";
      break;
    case 415:
    case 416:
    case 417:
      name = "Rz 60E1-500-1_12";
      break;
    default:
      break;
  }
  out.text = std::string(";") + name + (left ? " L,jea29_l-none;" : " R,jea29_r-none;");
  return out;
}

Td2Table ReadTd2Table(std::string_view text) {
  Td2Table out;
  std::unordered_set<std::string, plat::NoCaseHash1250, plat::NoCaseEqual1250> seen;
  plat::EachNameValueLine(text, [&](std::string_view key, std::string_view value, std::string_view line) {
    bool control = false;
    // The cast keeps Windows-1250 letters above 0x7F from counting as control characters where
    // char is signed. A tab is enough to drop the line.
    for (char c : line) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (control) return;
    std::string name(key);
    // The first line with a name wins, whatever the case of its letters.
    if (!seen.insert(name).second) return;
    out.emplace_back(std::move(name), std::string(value));
  });
  return out;
}

std::string Td2StationText(const SymScenery& scenery, const Td2Options& options, const Td2Table& table,
                           Td2Numbers* numbersOut, std::string* error) {
  std::string out = "scv001;Varnolet;4\r\n";
  // The lines name each other by number, so none is left out: a number that cannot be written
  // refuses the whole text, naming the first statement that holds one.
  plat::NumberSink unwritable;
  std::string bad;
  auto check = [&unwritable, &bad](std::string_view name) {
    if (unwritable.EntrySpoiled() && bad.empty()) bad = std::string(name);
  };
  const SymList* list = scenery.List(symtype::Track);
  const std::vector<SymTrack*> tracks = list ? Td2Tracks(*list) : std::vector<SymTrack*>();
  Td2Numbers numbers = Td2Number(tracks, options.first);
  out.reserve(tracks.size() * 120);
  {
    for (SymTrack* t : tracks) {
      if (!t->IsActive()) continue;
      Td2Shape s;
      if (!Td2ShapeOf(*t, s)) continue;
      const int32_t n = numbers.Of(t);
      // Negative numbers mark start pieces, which their switch's line covers.
      if (t->kind == symtrack::Normal && n >= 0) {
        int64_t c[2];
        for (int end = 0; end < 2; ++end) {
          const SymTrack::Link l = t->LinkByCode(end);
          c[end] = l.track ? numbers.Of(l.track) : 0;
          // A start piece's -(n + 6) turns into its switch's entry, n + 6. A switch joined
          // directly is offset by the end touched: numbered 9, it gives 15 at its start, 9 at
          // point 2 and 10 on the branch.
          if (c[end] < 0) c[end] = -c[end];
          if (l.track && l.track->IsSwitch()) c[end] += l.code == 0 ? 6 : l.code >= 2 ? 1 : 0;
        }
        const SymPoint p1 = t->point1;
        const std::string_view name = t->NodeName() == "none" ? std::string_view() : t->NodeName();
        const bool terrain = options.affectTerrain && t->environment != 12 && t->ValueE() < 128;
        unwritable.Mark();
        Td2Put(out, "Track;", n, ";Track;", -p1.z, ";", p1.y, ";", -p1.x, ";0;", s.a, ";0;", s.length, ";", s.radius,
               ";", c[0], ";", c[1], ";", name, ";", s.gradient, ",", s.gradient, ";", -t->Cant(1), ",", -t->Cant(2),
               ";", terrain ? "1;" : ";", t->Isolated(), ";0;IIIB_normal,balast_normal1,Rail1;;\r\n");
        check(t->NodeName());
      } else if (t->IsSwitch()) {
        SymPoint at = t->point1;
        double length = t->Length();
        int32_t h = 0;
        // With a piece taken in, the structure begins at the piece's far end, the piece's length
        // counts towards the template, and h is the track beyond. With nothing beyond the piece,
        // the switch's own start is used.
        if (SymTrack* nb = t->LinkByCode(0).track; nb && nb != t && numbers.Of(nb) < 0)
          if (SymTrack* far = nb->LinkByCode(1).track) {
            at = nb->point2;
            h = numbers.Of(far);
            length += nb->Length();
          }
        const Td2Template tpl = Td2SwitchTemplate(length, t->SwitchHandedness());
        if (tpl.text.empty()) continue;
        const int64_t m = n;
        const SymTrack* c2 = t->LinkByCode(1).track;
        const SymTrack* c3 = t->LinkByCode(3).track;
        unwritable.Mark();
        // Sub-track m + 6 is the entry, m leads to the neighbour at point 2 and m + 1 to the one
        // on the branch, matching the offsets in the Track lines. Only a template of seven also
        // lists m + 2 and m + 3.
        Td2Put(out, "TrackStructure;", m + 7, std::string_view(tpl.text), -at.z, ";", at.y, ";", -at.x, ";0;", s.a, ";0;",
               m + 6, ":", int64_t{h}, ":,", m + 5, "::,", m + 4, "::,");
        if (tpl.subTracks == 7) Td2Put(out, m + 2, "::,", m + 3, "::,");
        Td2Put(out, m, "::", int64_t{c2 ? numbers.Of(c2) : 0}, ",", m + 1, "::", int64_t{c3 ? numbers.Of(c3) : 0}, ",;",
               t->Isolated(), ";", t->NodeName(), ";*:1,;80;60;\r\n");
        check(t->NodeName());
      }
    }
  }
  if (options.withSignals) {
    int64_t k = int64_t{numbers.next} + 1;
    const SymList* includes = scenery.List(symtype::Include);
    for (int i = 0; includes && i < includes->Count(); ++i) {
      auto* inc = dynamic_cast<SymInclude*>(includes->ObjectAt(i));
      if (!inc || !inc->IsActive() || !Td2SignalKind(inc->kind)) continue;
      const SymPoint p = inc->Position();
      // No other line refers to an object, so one without a finite place can be left out alone.
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
      std::string_view objects = kTd2DefaultObjects;
      for (const auto& [file, value] : table)
        if (plat::EqualNoCase1250(file, inc->Word(0))) {
          objects = value;
          break;
        }
      const auto* track = dynamic_cast<const SymTrack*>(inc->Track());
      const double h = track ? track->Texture2Value(0) : 0;
      unwritable.Mark();
      Td2Put(out, "TrackObject;", k++, ";", objects, ";", -p.z, ";", p.y + 0.18 + h, ";", -p.x, ";0;", 90 - inc->Angle(),
             ";0;", int64_t{track ? numbers.Of(track) : 0}, ";95;", inc->Word(1), ";Untagged;0;\r\n");
      check(inc->Word(1));
    }
  }
  // Handed over even when the text is refused. The table is moved from, so nothing below may read
  // it.
  if (numbersOut) *numbersOut = std::move(numbers);
  if (!bad.empty()) {
    if (error) *error = bad + " ma liczbę nieokreśloną lub zbyt dużą."_cp.data();
    return {};
  }
  return out;
}

// Takes switches whose chord, start piece included, is close to a template chord a; along and side
// place the branch end along that chord and across it. Others stay untouched. The result counts
// each switch fitted, even one that already had the right shape.
int FitTd2SwitchTemplates(const SymList& list) {
  int changed = 0;
  for (SymTrack* t : Td2Tracks(list)) {
    if (!t->IsSwitch()) continue;
    SymTrack* piece = Td2StartPiece(*t, 0.06, false);
    const SymPoint start = piece ? SymPoint(piece->point2) : SymPoint(t->point1);
    const SymPoint p2 = t->point2, p4 = t->Point(4);
    const double cx = p2.x - start.x, cz = p2.z - start.z;
    const double c = std::sqrt(cx * cx + cz * cz);
    double a = 0, along = 0, side = 0;
    if (c >= 27.0 && c <= 27.3) {
      a = 27.13872, along = 27.03709, side = 1.834883;
    } else if (c >= 33.1 && c <= 33.5) {
      a = 33.23108288, along = 33.12945782, side = 1.8348796;
    } else {
      continue;
    }
    if (!std::isfinite(p4.x) || !std::isfinite(p4.z)) continue;
    const double phi = std::atan2(cz, cx), co = std::cos(phi), si = std::sin(phi);
    // The side of the chord the branch ends on, taken before the start moves; +1 means the
    // direction (si, -co), as used for e4.
    const double s = (p4.x - t->point1.x) * cz - (p4.z - t->point1.z) * cx > 0 ? 1.0 : -1.0;
    // Half the difference goes to each end: the start moves back as far as the far end moves on
    // (for a chord longer than the template both move in).
    SymPoint from = start;
    // With c = 27.3 the shift is about 0.081: the start moves that far forward, and the far end,
    // set a from it, comes back as much. For differences up to 0.001 the start stays.
    if (std::fabs(c - a) / 2 > 0.0005) {
      const double shift = (c - a) / 2;
      from.x += shift * co;
      from.z += shift * si;
      if (piece) {
        piece->point2 = from;
        Td2Follow(*piece, 1);
        piece->MarkModified();
        piece->UpdateGeometry();
      } else {
        const SymPoint old = t->point1;
        t->point1 = from;
        if (t->Point(3) == old) t->Point(3) = from;  // the branch starts where the switch does
        Td2Follow(*t, 0);
      }
    }
    // Starting from copies of the old ends keeps their heights; only x and z are set.
    SymPoint e2 = p2;
    e2.x = from.x + a * co;
    e2.z = from.z + a * si;
    t->point2 = e2;
    SymPoint e4 = p4;
    e4.x = from.x + along * co + side * s * si;
    e4.z = from.z + along * si - side * s * co;
    t->Point(4) = e4;
    t->MarkModified();
    t->UpdateGeometry();
    // Td2Follow reads the switch's points, so it comes after both ends are set.
    Td2Follow(*t, 1);
    Td2Follow(*t, 3);
    ++changed;
  }
  return changed;
}
