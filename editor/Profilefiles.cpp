/*
 * Walks chains of linked cross sections or gradeline records and turns them into export text. The
 * texts other than the breaks first go back over the start neighbours to the beginning of the
 * chain, then forward over the end neighbours; the breaks text starts at the selection itself. An
 * unsuitable selection gives no value, whereas a suitable one with nothing to list gives a text
 * without data lines. Chainages are stored in millimetres and coordinates in units of 1/8192 m.
 */
#include "editor/Profilefiles.h"

#include <cmath>
#include <numbers>

#include "common/Funkcje.h"
#include "common/Puwg.h"
#include "editor/Gradeline.h"
#include "platform/Cp1250Literal.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Terrain.h"
#include "store/Texts.h"

namespace editor {

using store::VsfRecord;

namespace {

constexpr std::string_view kErrorBetween = "Błąd pomiędzy "_cp;
constexpr std::string_view kMoveAway = " - oddal poprzeczki XY"_cp;
constexpr std::string_view kMoveCloser = " - przybliż poprzeczki XY"_cp;
constexpr std::string_view kHeader = "od [km]\tdo [km]\t[km]\t[%]\t[m]\t[km]\t[%]\t[m]\r\n";

// Bounds every chain walk here by the number of records the store can hold, so that links damaged
// into a loop cannot hang the program. Without a store it is 0.
int Limit() { return store::CurrentStore ? store::CurrentStore->SlotCount() + 1 : 0; }
std::string F3(double v) { return plat::FormatFloat("0.###", v); }
// "+0.000;-0.000": three decimals with the sign always written (none for a zero).
std::string Signed3(double v) {
  // Rounding comes before the choice of sign, so -0.0004 gives "+0.000" and not "-0.000", while
  // -0.0006 gives "-0.001".
  const std::string t = plat::FormatFloat("0.000", std::fabs(v));
  return (t == "0.000" ? std::string("+") : std::string(v < 0 ? "-" : "+")) + t;
}

// The cross sections from `from` on, following end 2, each at most once.
template <typename F>
void EachFollowing(VsfRecord* from, F f) {
  const int limit = Limit();
  VsfRecord* k = from;
  // Coming back to `from` ends a closed ring; the step limit ends a loop that never returns to it.
  for (int steps = 0; store::IsCrossSection(k) && steps <= limit; ++steps) {
    f(k);
    k = store::NeighbourAtEnd(k);
    if (k == from) break;
  }
}

// A path segment or cross section leads to its gradeline through its name link. Anything else,
// null included, passes through unchanged, so callers still have to test what they get.
VsfRecord* GradelineOf(VsfRecord* r) {
  if (store::IsPathSegment(r) || store::IsCrossSection(r)) return store::NameRecordOf(r);
  return r;
}

}  // namespace

std::optional<std::string> ProfileBreaksText(VsfRecord* selected, bool terrain) {
  if (!store::IsCrossSection(selected)) return std::nullopt;
  std::string out;
  EachFollowing(selected, [&](VsfRecord* k) {
    const store::StorePoint& p = k->Control2();
    if (terrain) {
      const double h = std::trunc(store::TerrainHeightAt(p, nullptr, false));
      // -81920000 units are -10000 m; heights that low or lower are left out, and so is a value
      // that is not a number.
      if (h >= -81919999) out += F3(k->value * 0.001) + "," + F3(h / 8192) + "\r\n";
    } else if (store::IsCrossSectionMarked(k)) {
      // The chainage is written in metres here, x with its sign reversed and the angle in degrees.
      // The columns run chainage, -x, z, y, angle.
      out += F3(k->value * 0.001) + "," + ShortestReal(-double(p.x) / 8192) + "," + F3(p.z / 8192.0) + "," +
             F3(p.y / 8192.0) + "," + ShortestReal(double(k->angle) * 180 / std::numbers::pi) + "\r\n";
    }
  });
  return out;
}

std::optional<std::string> RecommendedHeightsText(VsfRecord* selected, int& count) {
  count = 0;
  if (!store::IsCrossSection(selected)) return std::nullopt;
  const int limit = Limit();
  VsfRecord* first = selected;
  // Goes back to the first cross section of the chain, so the result does not depend on which one
  // is selected. In a ring the walk stops just before it would reach the selection again.
  for (int steps = 0; steps <= limit; ++steps) {
    VsfRecord* prev = store::NeighbourAtStart(first);
    if (!store::IsCrossSection(prev) || prev == selected) break;
    first = prev;
  }
  std::string out;
  EachFollowing(first, [&](VsfRecord* k) {
    if (!store::IsCrossSectionHalf(k)) return;
    const std::string text = store::GetObjectText(k);
    const size_t at = text.find(";Z=");
    if (at == std::string::npos) return;
    // The number starts after the three characters of ";Z=". A chainage of 12345678 mm is written
    // as 12345.678.
    out += F3(k->value * 0.001) + "," + F3(TextToFloat(std::string_view(text).substr(at + 3))) + "\r\n";
    ++count;
  });
  return out;
}

std::optional<std::string> WgsPointsText(VsfRecord* selected, double side, double originEastM,
                                         double originNorthM) {
  VsfRecord* g = GradelineOf(selected);
  if (!g) return std::nullopt;
  const int limit = Limit();
  for (int steps = 0; steps <= limit; ++steps) {
    VsfRecord* prev = store::NeighbourAtStart(g);
    // IDs are multiples of 128 counted from slot 1, so a name link below 128 names no record and
    // ends the walk back.
    if (!store::IsLevelLine(prev) || prev->nameLink < 128 || prev == selected) break;
    g = prev;
  }
  if (!store::IsLevelLine(g)) return std::nullopt;
  VsfRecord* start = g;
  // Looks forward for the first record with bit 0x80 in its kind, where the points begin. A ring
  // without such a record comes back to `g` and gives no text.
  for (int steps = 0; start && !(start->kind & 0x80); ++steps) {
    if (steps > limit) return std::nullopt;
    start = store::NeighbourAtEnd(start);
    if (start == g) return std::nullopt;
  }
  if (!start) return std::nullopt;
  std::string out;
  // Rounds the start up to a whole 5 m: 12001 mm becomes 15000, and 15000 stays. The 64-bit sum
  // cannot overflow near the top of the 32-bit range.
  int64_t c = (int64_t(start->value) + 4999) / 5000 * 5000;
  VsfRecord* at = start;
  // A chain of damaged lengths could hold more points than any gradeline: the steps are bounded.
  for (int64_t steps = 0; at && c <= INT32_MAX && steps < 4000000; ++steps, c += 5000) {
    store::StorePoint p = store::MakePoint(0, 0, 0);
    double a = 0;
    // The record returned is where the next search starts, so the chain is not searched from its
    // beginning for each point. Null means the chainage lies past the end.
    at = store::PointAtChainage(at, int32_t(c), p, a);
    if (!at) break;
    // (sin a, -cos a) is the unit vector to the right of direction a: at a = 0, along x, a `side`
    // of 2 moves the point 2 m towards smaller y.
    MapPoint point{originEastM + p.x / 8192.0 + side * std::sin(a),
                   originNorthM + p.y / 8192.0 - side * std::cos(a)};
    PuwgToLatLon(point);
    // A point that is no number (a damaged direction, an origin far off) is left out.
    plat::NumberSink unwritable;
    std::string line = F3(double(c) * 1e-6) + "," + plat::FormatFloat("0.0000000", point.y) + "," +
                       plat::FormatFloat("0.0000000", point.x) + "\r\n";
    if (unwritable.Refused() == 0) out += line;
  }
  return out;
}

std::optional<std::string> GradelineParametersText(VsfRecord* selected, std::string& caption) {
  VsfRecord* g = GradelineOf(selected);
  if (!store::IsLevelLine(g)) return std::nullopt;
  const int limit = Limit();
  for (int steps = 0; steps <= limit; ++steps) {
    VsfRecord* prev = store::NeighbourAtStart(g);
    if (!store::IsLevelLine(prev) || prev == selected) break;
    g = prev;
  }
  VsfRecord* r0 = g;
  // The kilometres and errors are counted from the first record whose cross section is fixed;
  // without one there is nothing to measure from.
  for (int steps = 0; store::IsLevelLine(r0) && !store::IsCrossSectionFixed(store::NameRecordOf(r0));
       ++steps) {
    if (steps > limit) return std::nullopt;
    r0 = store::NeighbourAtEnd(r0);
  }
  if (!store::IsLevelLine(r0)) return std::nullopt;
  const double k0 = r0->value * 1e-6;
  double h = k0, cumulated = 0;
  VsfRecord* lastBound = nullptr;
  std::string out(kHeader);
  VsfRecord* prev = r0;
  VsfRecord* r = r0;
  for (int steps = 0; store::IsLevelLine(r) && steps <= limit; ++steps) {
    if (store::IsLevelLineMarked(r)) {
      const double f = r->value * 1e-6;
      if (f != h) {
        // The relative error is read from the record before the bound, the last one of the
        // stretch. From km 0.5 to 0.7 with 0.001 it gives 0.2 * 1000 * 0.001 = 0.2 m.
        const double rel = prev->F32At(100);
        const double em = (f - h) * 1000 * (std::isfinite(rel) ? rel : 0);
        cumulated += em;
        const double length = f - k0;
        // Over no length there is no share to give.
        const double percent = length == 0 ? 0 : cumulated * 0.1 / length;
        out += F3(h) + "\t" + F3(f) + "\t" + F3(f - h) + "\t" + Signed3(std::isfinite(rel) ? rel * 100 : 0) +
               "\t" + Signed3(em) + "\t" + F3(length) + "\t" + Signed3(percent) + "\t" + Signed3(cumulated) +
               "\r\n";
        h = f;
        lastBound = r;
      }
    }
    prev = r;
    r = store::NeighbourAtEnd(r);
    if (r == r0) break;
  }
  out += "\r\n";
  // With no bound found the caption spans from k0 to k0, with length and error both 0 and no hint
  // added.
  const double lastKm = lastBound ? lastBound->value * 1e-6 : k0;
  caption = std::string(kErrorBetween) + F3(k0) + "km oraz " + F3(lastKm) + "km (" + F3(lastKm - k0) +
            "km) wynosi " + F3(cumulated) + "m";
  if (cumulated != 0) caption += std::string(cumulated >= 0 ? kMoveAway : kMoveCloser);
  return out;
}

bool WriteProfileFile(const std::filesystem::path& file, const std::string& text) {
  return plat::WriteFileAtomic(file, text);
}

}  // namespace editor
