/*
 * Serves the editor's current selection: it settles which record was picked, describes it as text
 * and flags, mends signal, repeater and pole links, and draws small previews. The functions keep
 * no state of their own; records are read and written in place, so a link repair takes effect in
 * the store at once. Links between records are 32-bit words whose low seven bits are a code, with
 * values below 128 naming no record. The two drawing functions only read records and scale metres
 * to pixels around a fixed centre. The thumbnail functions turn an object's file name and
 * parameter into a picture path.
 */
#include "editor/Selection.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "canvas/Mapcanvas.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"

using store::VsfRecord;

namespace editor {

namespace {

constexpr double kPi = std::numbers::pi;
// Held as a double so that dividing an integer coordinate by it keeps the fraction: 4096 units
// give 0.5 m.
constexpr double kUnits = store::kUnitsPerMetre;

// The record at slot `slot` of the store, when that slot is in use.
VsfRecord* LiveSlot(store::BinManager& store, int64_t slot) {
  // Slot 0 holds no record, so valid slots run from 1 to SlotCount() - 1. The 64-bit argument lets
  // callers add to a slot number before it is checked.
  if (slot < 1 || slot >= store.SlotCount()) return nullptr;
  return store.SlotAt(slot);
}

// Compares record numbers only: the low seven bits, which tell the ends apart, are shifted out, so
// a link to either end of r qualifies.
bool NamesRecord(uint32_t link, const VsfRecord* r) {
  return link >= 128 && (link >> 7) == (store::IdOfRecord(r) >> 7);
}

}  // namespace

// Direction from P[0] to P[3] less a quarter turn, brought into the range from 0 to 2π. A chord
// along +y gives 0; one along +x gives -π/2, which becomes 3π/2.
double ChordNormalAngle(const VsfRecord* r) {
  // The first operand is widened before subtracting, as the difference of two far-apart 32-bit
  // coordinates need not fit in 32 bits.
  const double a =
      std::atan2(double(r->points[3].y) - r->points[0].y, double(r->points[3].x) - r->points[0].x) - kPi / 2;
  double n = std::fmod(a, 2 * kPi);
  if (n < 0) n += 2 * kPi;
  return n;
}

// False only when a digit follows the first underscore and the number there is at most 1000 or
// cannot be read: "a_12" gives false, "a_1500" true, "a_b" and "a" true. DescribeSelection passes
// the whole caption, which works because its fixed prefix holds no underscore.
bool TurnoutNumberControlsShown(std::string_view text) {
  const size_t u = text.find('_');
  if (u == std::string_view::npos || u + 1 >= text.size()) return true;
  if (text[u + 1] < '0' || text[u + 1] > '9') return true;
  long long n = 0;
  if (!plat::StrictToInt(text.substr(u + 1, 10), n)) n = 0;
  return n > 1000;
}

// Steps from a continuation slot (kind bit 0x08) back to the slot that starts the record. It also
// writes: words 96 and 100 are cleared where they name a signal of type 0. Records other than path
// segments come back untouched, and null stays null.
VsfRecord* NormaliseSelection(store::BinManager& store, VsfRecord* r) {
  if (!r || !store::IsPathSegment(r)) return r;
  // A damaged store can hold a run of continuation slots; it ends at slot 1.
  int64_t slot = store::SlotOf(r);
  while (r && (r->kind & 0x08) && slot > 1) {
    VsfRecord* before = LiveSlot(store, slot - 1);
    // An unused slot in front ends the walk; the last slot reached is kept, so the result is null
    // only for a null argument.
    if (!before) break;
    r = before;
    --slot;
  }
  for (int o : {96, 100}) {
    const uint32_t link = r->U32At(o);
    if (link == 0) continue;
    if (store::IsSignalOfType(store::RecordById(link), 0)) r->SetU32At(o, 0);
  }
  return r;
}

// The layer decides which fields have a meaning, so each branch adds only its own measures to the
// caption. The branches merely propose a grade line; the check near the end decides whether it is
// kept.
SelectionView DescribeSelection(VsfRecord* r) {
  SelectionView v;
  if (!r) {
    v.caption = "Nie wybrano toru";
    return v;
  }
  const std::string text = store::GetObjectText(r);
  v.name = text;
  v.caption = std::string("Wybrany odcinek: ") + text;
  v.switchControls = store::IsTrackSwitch(r) && TurnoutNumberControlsShown(v.caption);
  v.locked = (r->kind & 0x80) != 0;
  const int layer = r->Layer();
  if (layer == 0x71 || layer == 0x72) {
    v.caption += ", Id=" + plat::FormatFloat("0.###", r->value * 0.001);
    if (layer == 0x71) {
      const double g = r->F32At(100);
      // The value at +100 is a fraction: 0.005 is shown as 0.5 %, and over a length of 200 m the
      // second figure is 1 m.
      v.caption += ", delta XY: " + plat::FormatFloat("0.000% (", g * 100) +
                   plat::FormatFloat("0.###m)", r->length * g / kUnits);
      v.gradeline = r;
    } else {
      v.caption += std::string(", wysokość: "_cp) + plat::FormatFloat("0.###m", r->I32At(52) / kUnits);
      if ((r->kind & 0xFF80) == 0x7280) v.caption += " zabkokowana";
      v.gradeline = store::NameRecordOf(r);
      v.crossSection = true;
    }
  } else if (layer == 0x70) {
    v.caption += std::string(", kąt wektora: "_cp) +
                 plat::FormatFloat(std::string("0.0000°"_cp), r->angle * 180 / kPi) +
                 std::string(", długość: "_cp) + plat::FormatFloat("0.0", r->offset / kUnits);
  } else if (store::IsPathSegment(r) || layer == 0x79) {
    const int32_t length = r->length;
    v.caption += std::string(", długość: "_cp) + plat::FormatFloat("0.###m", length / kUnits);
    // A zero length would divide by zero, so the gradient is left out. A rise of 1 m over 100 m is
    // 8192 * 1000 / 819200 = 10 ‰.
    if (length != 0)
      v.caption +=
          ", pochylenie: " + plat::FormatFloat(std::string("0.##‰"_cp),
                                               (double(r->points[3].z) - r->points[0].z) * 1000.0 / length);
    v.gradeline = store::NameRecordOf(r);
    if ((store::IsStraightOrTurnout(r) || store::IsStraightSegment(r)) && r->baseLink >= 128)
      v.caption += std::string(", kąt odcinka: "_cp) +
                   plat::FormatFloat(std::string("0.0000°"_cp), ChordNormalAngle(r) * 180 / kPi) +
                   ", od kierunkowej: " + plat::FormatFloat("0.###m", r->offset / kUnits);
    // The same offset field was shown above as the distance from the base; for this kind it is the
    // radius, the value the arc rebuild is given too. Zero or a negative value leaves the field
    // empty.
    if (store::HasCurveGeometry(r) && (r->kind & 6) == 2 && r->offset > 0)
      v.arch = plat::FormatFloat("0.####", r->offset / kUnits);
  }
  // NameRecordOf may hand back a record of another type; callers get a level line or null.
  if (v.gradeline && !store::IsLevelLine(v.gradeline)) v.gradeline = nullptr;
  v.curve = store::HasCurveGeometry(r);
  return v;
}

// Follows the start neighbours until one is no level line. In a ring there is no first record: the
// set of visited ones stops the walk at the record whose predecessor was already seen, so it still
// ends.
VsfRecord* GradelineChainStart(VsfRecord* g) {
  if (!g) return nullptr;
  std::unordered_set<const VsfRecord*> seen{g};
  for (;;) {
    VsfRecord* before = store::NeighbourAtStart(g);
    if (!store::IsLevelLine(before) || !seen.insert(before).second) return g;
    g = before;
  }
}

// Lists one entry per chain, for the level line with no other level line before it. A closed ring
// has no such record and so does not appear.
std::vector<std::pair<std::string, uint32_t>> GradelineChooserEntries(store::BinManager& store) {
  std::vector<std::pair<std::string, uint32_t>> entries;
  for (int i = 1; i < store.SlotCount(); ++i) {
    VsfRecord* r = store.SlotAt(i);
    if (!r || r->count < 1 || !store::IsLevelLine(r)) continue;
    if (store::IsLevelLine(store::NeighbourAtStart(r))) continue;
    entries.emplace_back(store::GetObjectText(r), store::IdOfRecord(r));
  }
  // Pairs compare by text first and by record ID for equal texts, so lines of the same name keep a
  // fixed order.
  std::stable_sort(entries.begin(), entries.end());
  return entries;
}

// ---- a shown point object ----

void EnterSignalLinks(VsfRecord* t, VsfRecord* p) {
  // A signal whose value has the same sign as the track's goes to word96, the opposite one to
  // word100, zero counting as positive. With track value 5 and signal value -3 the signal lands in
  // word100. A word already taken is not overwritten.
  if (!t || !p || !store::IsSignalOfType(p, -1) || (p->kind & 7) == 0) return;
  const uint32_t id = store::IdOfRecord(p);
  const bool same = (p->value >= 0) == (t->value >= 0);
  if (t->word96 == 0 && same) {
    t->word96 = id;
    // A signal that changed sides must not stand in both words, so its old entry is removed once
    // the new one is written.
    if (t->word100 == id) t->word100 = 0;
  }
  if (t->word100 == 0 && !same) {
    t->word100 = id;
    if (t->word96 == id) t->word96 = 0;
  }
}

bool PutBackBeside(VsfRecord* t, VsfRecord* p) {
  if (!t || !p) return false;
  // 4096000 units are 500 m. An object at that distance or nearer keeps its place and angle, and
  // the result is false.
  if (store::PointDistance2D(p->points[1], t->points[1]) <= 4096000) return false;
  const double a =
      std::atan2(double(t->points[3].y) - t->points[0].y, double(t->points[3].x) - t->points[0].x);
  p->angle = float(a);
  // Offsets +80 and +82 hold signed 16-bit millimetres, and 8.192 units make one: 2500 becomes
  // 20480 units, or 2.5 m. The casts restore the sign, without which -1 would read as 65535.
  const double lateral = int16_t(p->word80 & 0xFFFF) * 8.192;
  const double height = int16_t(p->U16At(82)) * 8.192;
  p->points[1].x = int32_t(int64_t(t->points[1].x) - store::RoundToInt(std::cos(a) * lateral));
  p->points[1].y = int32_t(int64_t(t->points[1].y) - store::RoundToInt(std::sin(a) * lateral));
  p->points[1].z = int32_t(int64_t(t->points[1].z) + store::RoundToInt(height));
  return true;
}

// The SS5 and SS6 prefixes are tested on the bare file name, the other marks on the whole path; no
// match gives nullopt. The name is then built in two steps: "To" goes in after the last
// underscore, then everything from the last hyphen on is cut, so "X_A-1" becomes "X_ToA". A hyphen
// before the underscore cuts the inserted part too: "A-B_C" gives "A".
std::optional<std::string> RepeaterMainName(std::string_view file, std::string_view own) {
  const size_t slash = file.find_last_of("/\\");
  const std::string_view n = slash == std::string_view::npos ? file : file.substr(slash + 1);
  const bool repeater =
      n.substr(0, 3) == "SS5" || n.substr(0, 3) == "SS6" || file.find("_To.") != std::string_view::npos ||
      file.find("+TS") != std::string_view::npos || file.find("Sp.") != std::string_view::npos;
  if (!repeater) return std::nullopt;
  std::string s(own);
  const size_t u = s.rfind('_');
  if (u != std::string::npos) s.insert(u + 1, "To");
  const size_t dash = s.rfind('-');
  if (dash != std::string::npos) s.erase(dash);
  return s;
}

// Fills word96 only when it is still zero, so an existing link is never replaced. True means a
// link was written.
bool LinkRepeater(VsfRecord* p, const std::vector<SignalEntry>& list) {
  if (!p || p->word96 != 0 || p->word84 == 0) return false;
  VsfRecord* file = store::RecordById(p->word84);
  if (!file) return false;
  const auto main = RepeaterMainName(store::ReadNameText(file), store::GetObjectText(p));
  if (!main) return false;
  for (const SignalEntry& e : list) {
    // The name is the part before '='. Without that sign find gives npos and the whole text is
    // compared. The first match in list order wins.
    if (std::string_view(e.text).substr(0, e.text.find('=')) != *main) continue;
    p->word96 = e.id;
    return true;
  }
  return false;
}

// Checks both ends of a pole and returns the number of ends changed. A link that leads to no
// usable slot is cleared without asking; a missing back link is filled in for one arrangement;
// other mismatches go to `ask`, and a refusal leaves both records as they are.
int CheckPoleLinks(store::BinManager& store, VsfRecord* pole,
                   const std::function<bool(std::string_view, std::string_view)>& ask) {
  if (!store::IsPole(pole)) return 0;
  int changed = 0;
  const uint32_t poleId = store::IdOfRecord(pole);
  for (int end = 0; end < 2; ++end) {
    const int at = end == 0 ? 12 : 16;
    const uint32_t link = pole->U32At(at);
    if (link < 128) continue;
    VsfRecord* q = store::RecordById(link);
    if (!q || !store::LinksMatch(q, pole)) {
      pole->SetU32At(at, 0);
      ++changed;
      continue;
    }
    // Bit 0 of the code picks the end and the bits above it the slot: code 3 means the second slot
    // of q and its end 2, whose link lies at +16.
    const uint32_t c = link & 0x7F;
    // A code names slot c >> 1 of q: one at or past q's slot count would read the record behind.
    if (q->count < 1 || int(c >> 1) >= q->count) {
      pole->SetU32At(at, 0);
      ++changed;
      continue;
    }
    VsfRecord* slot = LiveSlot(store, int64_t(store::SlotOf(q)) + (c >> 1));
    if (!slot) {
      pole->SetU32At(at, 0);
      ++changed;
      continue;
    }
    const int back = (c & 1) ? 16 : 12;
    if (NamesRecord(slot->U32At(back), pole)) continue;
    // End 2 of the pole meets a free end 1 of the neighbour's first slot, so the back link can be
    // written without a question. The added 1 is the code of the pole's end 2.
    if (end == 1 && c == 0 && slot->U32At(12) == 0) {
      slot->SetU32At(12, poleId | 1);
      store::ReshapeObject(pole, 0);
      store::ReshapeObject(q, 0);
      ++changed;
      continue;
    }
    std::string_view caption = end == 0 ? ((c & 1) ? "Nieprawidłowo połączone poprzednie przęsło!"_cp
                                                   : "Nieprawidłowo połączona poprzednie przęsło!"_cp)
                                        : ((c & 1) ? "Nieprawidłowo połączone poprzednie przęsło!"_cp
                                                   : "Nieprawidłowo połączona następne przęsło!"_cp);
    if (!ask("Rozłączyć?"_cp, caption)) continue;
    pole->SetU32At(at, 0);
    slot->SetU32At(back, 0);
    store::ReshapeObject(pole, 0);
    store::ReshapeObject(q, 0);
    ++changed;
  }
  return changed;
}

// ---- previews ----

namespace {

// Nearest point on a track, in store units. The search is made in plan only; z is interpolated at
// the point found.
struct Foot {
  double x, y, z;
  bool onCurve;
};

// The foot of p on the track's curve (its Bezier through P[0]..P[3], walked as a polyline):
// whether it falls inside the curve or only on the line beyond an end.
Foot FootOnTrack(const VsfRecord* t, const store::StorePoint& p) {
  // 16 straight pieces between 17 samples. The weights sum to 1 and are 1/8, 3/8, 3/8, 1/8 in the
  // middle, so the first and last samples are exactly P[0] and P[3].
  constexpr int kSteps = 16;
  double px[kSteps + 1], py[kSteps + 1], pz[kSteps + 1];
  for (int i = 0; i <= kSteps; ++i) {
    const double s = double(i) / kSteps, u = 1 - s;
    const double w[4] = {u * u * u, 3 * u * u * s, 3 * u * s * s, s * s * s};
    px[i] = py[i] = pz[i] = 0;
    for (int k = 0; k < 4; ++k) {
      px[i] += w[k] * t->points[k].x;
      py[i] += w[k] * t->points[k].y;
      pz[i] += w[k] * t->points[k].z;
    }
  }
  Foot best{px[0], py[0], pz[0], false};
  double bestD = 1e300;
  for (int i = 0; i < kSteps; ++i) {
    const double dx = px[i + 1] - px[i], dy = py[i + 1] - py[i];
    const double len2 = dx * dx + dy * dy;
    // Two equal samples make a piece of no length; its start is used in place of a division by
    // zero.
    double s = len2 > 0 ? ((p.x - px[i]) * dx + (p.y - py[i]) * dy) / len2 : 0;
    bool inside = true;
    // Must be judged before the clamp, which hides an overshoot. Only the outer ends of the first
    // and last piece count: overshooting an inner piece leads to a vertex that is still on the
    // curve.
    if (s < 0 && i == 0) inside = false;
    if (s > 1 && i == kSteps - 1) inside = false;
    s = std::clamp(s, 0.0, 1.0);
    const double fx = px[i] + s * dx, fy = py[i] + s * dy;
    const double d = (fx - p.x) * (fx - p.x) + (fy - p.y) * (fy - p.y);
    if (d < bestD) {
      bestD = d;
      best = {fx, fy, pz[i] + s * (pz[i + 1] - pz[i]), inside};
    }
  }
  return best;
}

// The bound of a million pixels keeps far-off results within int and leaves room for adding the
// centre.
int Round(double v) { return int(std::lround(std::clamp(v, -1e6, 1e6))); }

}  // namespace

// A view across the tracks near the object, at 20 pixels per metre: the horizontal axis follows
// the object's angle, the vertical one is height. Without an object the canvas is left blank.
void DrawPositionPreview(canvas::MapCanvas& canvas, store::BinManager& store, VsfRecord* obj) {
  const int w = canvas.Width(), h = canvas.Height();
  canvas.Fill(0xFFFFFF);
  canvas.SetPen(0x000000);
  if (!obj) return;
  const int cx = w / 2;
  // An object set more than 4000 mm high goes a quarter down from the top, leaving room for the
  // track below it; others go three quarters down. On a 200-pixel canvas that is y = 50 or 150.
  const int cy = int16_t(obj->U16At(82)) <= 4000 ? h / 2 + h / 4 : h / 4;
  const store::StorePoint& o = obj->points[1];
  const double a = obj->angle;
  const double ca = std::isfinite(a) ? std::cos(a) : 1, sa = std::isfinite(a) ? std::sin(a) : 0;
  for (int i = 1; i < store.SlotCount(); ++i) {
    VsfRecord* t = store.SlotAt(i);
    if (!t || t->count < 1 || t->Group() != 4 || (t->kind & 0x08)) continue;
    // Cheap bound first: most tracks of a big store lie far away.
    const int64_t dx0 = int64_t(t->points[1].x) - o.x, dy0 = int64_t(t->points[1].y) - o.y;
    // 3276800 units are 400 m. This test must precede the squares: differences of up to 32 bits
    // could overflow 64 bits once squared and added.
    if (dx0 > 3276800 || dx0 < -3276800 || dy0 > 3276800 || dy0 < -3276800) continue;
    if (dx0 * dx0 + dy0 * dy0 > int64_t(3276800) * 3276800) continue;
    // The foot must lie between the ends along the chord: the vectors to them point apart.
    const double ax = double(t->points[0].x) - o.x, ay = double(t->points[0].y) - o.y;
    const double bx = double(t->points[3].x) - o.x, by = double(t->points[3].y) - o.y;
    const double cdx = bx - ax, cdy = by - ay;
    // For an object 30 m along a 100 m chord the ends lie at -30 and +70, giving products of
    // opposite sign, and the track is drawn. Past an end both have the same sign and it is
    // skipped.
    const double along0 = ax * cdx + ay * cdy, along3 = bx * cdx + by * cdy;
    if (!(along0 <= 0 && along3 >= 0)) continue;
    const Foot f = FootOnTrack(t, o);
    const double fx = f.x - o.x, fy = f.y - o.y;
    double d = std::sqrt(fx * fx + fy * fy) / kUnits;
    // The root has lost the side; the projection on the object's angle gives it back, so tracks on
    // opposite sides are drawn left and right of the centre.
    if (fx * ca + fy * sa < 0) d = -d;
    const double dz = (f.z - o.z) / kUnits;
    const int x = cx + Round(d * 20), y = cy - Round(dz * 20);
    int F = 3235, H = 3000, J = 900, M = 600;
    if (VsfRecord* prof = store::RecordById(t->word88)) {
      F = H = prof->I16At(32);
      J = prof->U16At(36);
      M = prof->I16At(30);
    }
    // With the default values the half widths are 32 pixels at the top and (1500 + 900) * 0.02 =
    // 48 at the bottom, and the lower edge lies 12 pixels further down.
    const int G = Round(F * 0.01), K = Round((H / 2.0 + J) * 0.02), N = Round(M * 0.02);
    canvas.SetPen(f.onCurve ? 0x00FF00 : 0x0000FF);
    const canvas::ScreenPoint ballast[5] = {
        {x - K, y + N + 4}, {x - G, y + 4}, {x + G, y + 4}, {x + K, y + N + 4}, {x - K, y + N + 4}};
    canvas.Polyline(ballast, 5);
    canvas.Line({x - 14, y}, {x - 14, y + 4});
    canvas.Line({x + 14, y}, {x + 14, y + 4});
  }
  if (store::IsPole(obj)) {
    canvas.SetPen(0x00B0FF);
    // These fields are drawn at 0.02 pixels per millimetre, the same 20 pixels per metre as the
    // tracks, so pole and track distances can be compared: 6000 becomes 120 pixels.
    const double s = 0.02;
    const int v112 = obj->I16At(112), v114 = obj->I16At(114), v120 = obj->I16At(120), v122 = obj->I16At(122);
    const int v80 = obj->I16At(80), v82 = obj->I16At(82);
    const canvas::ScreenPoint arm[4] = {{cx, cy - Round(s * v122)},
                                        {cx + Round(s * v120), cy - Round(s * v122)},
                                        {cx, cy - Round(s * (v114 + 200))},
                                        {cx + Round(s * (v112 - 300)), cy - Round(s * (v114 + 200))}};
    canvas.Polyline(arm, 4);
    canvas.Line({cx + Round(s * (std::abs(v80) + 2 * v112)), cy - Round(s * (v114 + 200))},
                {cx + Round(s * v112), cy - Round(s * v114)});
    canvas.Line({cx, cy - Round(s * v122)}, {cx, cy + Round(s * v82)});
  }
  // Drawn last so that the cross at the object's own point stays visible over tracks and pole.
  canvas.SetPen(0x000000);
  canvas.Line({cx - 3, cy}, {cx + 4, cy});
  canvas.Line({cx, cy - 3}, {cx, cy + 4});
}

// Draws at 10 pixels per metre, half the scale of the position preview. A null record returns
// false before the canvas is touched, so its old picture remains.
bool DrawCrossSectionPreview(canvas::MapCanvas& canvas, VsfRecord* s) {
  if (!s) return false;
  canvas.Fill(0xFFFFFF);
  canvas.SetPen(0x000000);
  const int cx = canvas.Width() / 2, cy = canvas.Height() / 2;
  double off[13], ht[13];
  // The 13 passed here is the size of all three arrays and must change together with them.
  const int n = store::CrossSectionValues(s, off, ht, 13);
  canvas::ScreenPoint pts[13];
  for (int i = 0; i < n; ++i) pts[i] = {cx + Round(off[i] * 10), cy - Round(ht[i] * 10)};
  if (n > 1) canvas.Polyline(pts, n);
  if (s->kind & 3) {
    const double dx = double(s->points[1].x) - s->points[2].x, dy = double(s->points[1].y) - s->points[2].y;
    double d = std::sqrt(dx * dx + dy * dy) / kUnits;
    const double cdx = double(s->points[3].x) - s->points[0].x, cdy = double(s->points[3].y) - s->points[0].y;
    // The distance from P[2] to P[1] is signed by the chord P[0] to P[3]: a step of 2.5 m against
    // the chord puts the frame 25 pixels left of the centre.
    if (dx * cdx + dy * cdy < 0) d = -d;
    const double dz = (double(s->points[1].z) - s->points[2].z) / kUnits;
    const int x = cx + Round(d * 10), y = cy - Round(dz * 10);
    const canvas::ScreenPoint frame[4] = {{x - 3, y + 15}, {x - 3, y}, {x + 3, y}, {x + 3, y + 15}};
    canvas.Polyline(frame, 4);
  }
  return true;
}

// Builds the path by text alone; whether the file exists is not checked here. "dir/box.inc"
// becomes "o-vk45\scenery\dir\box_.jpg". For trees and grass the parameter names the picture:
// "tree/x.inc" with "oak" gives "o-vk45\scenery\tree\oak_.jpg".
std::string CatalogueThumbnailName(std::string_view fileText, std::string_view parameter) {
  std::string path(fileText);
  if (path.find(".inc") != std::string::npos)
    path = "scenery\\" + path;
  else if (path.find(".t3d") != std::string::npos)
    path = "models\\" + path;
  // Has to come before the comparisons below, which are written with backslashes and would miss a
  // path using '/'.
  std::replace(path.begin(), path.end(), '/', '\\');
  std::string name;
  if (path.rfind("scenery\\tree", 0) == 0) {
    name = "o-vk45\\scenery\\tree\\" + std::string(parameter) + "_.jpg";
  } else if (path == "scenery\\grass.inc") {
    name = "o-vk45\\scenery\\grass\\" + std::string(parameter) + "_.jpg";
  } else {
    name = "o-vk45\\" + path;
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".inc") == 0)
      name = name.substr(0, name.size() - 4) + "_.jpg";
  }
  // The parameter was added after the first replacement and may bring slashes of its own.
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

std::optional<std::filesystem::path> CatalogueThumbnailFile(VsfRecord* obj) {
  if (!obj || obj->word84 == 0) return std::nullopt;
  VsfRecord* file = store::RecordById(obj->word84);
  if (!file) return std::nullopt;
  std::string parameter;
  if (VsfRecord* par = store::RecordById(obj->word88)) parameter = store::ReadNameText(par);
  const std::string name = CatalogueThumbnailName(store::ReadNameText(file), parameter);
  const auto path = plat::Root().Resolve(name);
  std::error_code ec;
  // With the error code overload a file system error does not throw; it counts as no picture.
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  return path;
}

}  // namespace editor
