/*
 * Turns a selected record of the store into a longitudinal profile, draws it, and maps mouse input
 * back to chainages and records. OpenProfile must run first: it marks the records that belong to
 * the gradeline and sets origin, axis height, view centre and terrain samples. DrawProfile and
 * PickCrossSection then rely on those marks instead of walking the chains again. Positions go from
 * chainage in mm through WorldX to store units and through ToScreen to pixels; the wheel, drag and
 * pan functions change only the view fields of ProfileView, so the next drawing shows the result.
 */
#include "editor/Profileview.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "canvas/Mapcanvas.h"
#include "editor/Mapview.h"
#include "platform/Cp1250Literal.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Terrain.h"
#include "store/Texts.h"

using canvas::ScreenPoint;
using store::VsfRecord;

namespace editor::profile {

namespace {

// This bit lies above the low three mark bits, so setting or clearing it leaves those as they are.
constexpr int kProfileMark = 8;
// 8192 store units make a metre, across and up alike: 1,000 mm x 8.192 = 8,192 units.
constexpr double kUnitsPerMm = 8.192;
// Colours are 0xBBGGRR, with red in the low byte.
constexpr uint32_t kAqua = 0xFFFF00;
constexpr uint32_t kGreen = 0x008000;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kOrange = 0x00B0FF;
constexpr uint32_t kFuchsia = 0xFF00FF;
constexpr uint32_t kWhite = 0xFFFFFF;
// Indexed by a signal's 3-bit light code. Seven entries are enough because Signal handles code 7
// as a column break before it looks up a colour.
constexpr uint32_t kLightColours[7] = {0x000000, 0x0000FF, 0x00FF00, 0x00C0FF, 0xFF4040, 0xFFFFFF, 0x000000};

constexpr std::string_view kSelectedText = "Wybrany odcinek: "_cp;
constexpr std::string_view kLengthText = ", długość: "_cp;
constexpr std::string_view kGradientText = ", pochylenie: "_cp;
constexpr std::string_view kGradientPattern = "0.##‰"_cp;
constexpr std::string_view kNothingText = "Nie wybrano poprzeczki"_cp;

bool HasProfileMark(const VsfRecord* r) { return r && (r->flags & kProfileMark) != 0; }
void AddProfileMark(VsfRecord* r) { r->flags = uint8_t(r->flags | kProfileMark); }

// Remembers the records a walk has met, so that a chain damaged into a ring ends its walk.
class Visited {
 public:
  // One flag per slot of the store, so build one for each walk and not for each record.
  explicit Visited(const store::BinManager& s) : seen_(size_t(std::max(s.SlotCount(), 0)), false) {}
  // False when r was met before (or lies outside the store).
  bool Enter(const VsfRecord* r) {
    // Slot 0 counts as "no record", so valid slots start at 1, as in the scans over the store
    // below.
    const int n = store::SlotOf(r);
    if (n <= 0 || size_t(n) >= seen_.size() || seen_[size_t(n)]) return false;
    seen_[size_t(n)] = true;
    return true;
  }

 private:
  std::vector<bool> seen_;
};

// The first slot of a record whose slot r is (a turnout's second slot gives way to the first).
VsfRecord* FirstSlot(VsfRecord* r) {
  // Bit 0x08 of the kind tells a following slot, so this steps back slot by slot until the bit is
  // clear. The step limit and the test for a free slot keep a damaged record from leading far into
  // its neighbours.
  for (int i = 0; r && (r->kind & 0x08) && i < store::BinManager::kMaxRecordSlots; ++i) {
    VsfRecord* before = store::CurrentStore ? store::CurrentStore->SlotAt(store::SlotOf(r) - 1) : nullptr;
    if (!before || before->kind == store::kKindFree) break;
    r = before;
  }
  return r;
}

// Widened before the sign is dropped, since the absolute value of INT32_MIN does not fit 32 bits.
int64_t AbsChainage(int32_t c) { return std::llabs(int64_t(c)); }

// The chainage of a point projected onto the gradeline r (mm), 0 when it falls off the line.
int32_t Projected(VsfRecord* r, const store::StorePoint& p) {
  if (!r) return 0;
  const int32_t c = store::ChainageAtPoint(r, p);
  return c < 0 ? 0 : c;
}

}  // namespace

// ---- view ----

void ProfileView::SetZoom(int z) {
  // A pixel is 2 << zx units across and 2 << zy up, so heights show eight times enlarged. At zx =
  // 15 a pixel is 65,536 units (8 m) across and 8,192 units (1 m) up. Change the zoom only through
  // here, or the shifts and the pixel sizes disagree.
  zx = std::clamp(z, kFinestZoom, kCoarsestZoom);
  zy = zx - 3;
  hx = 2 << zx;
  hy = 2 << zy;
}

// The sign of a chainage only tells direction, so it is dropped: -1,500 mm with origin 0 gives
// 12,288. An int32 holds about 262 km in store units, which is why long chainages need the origin
// taken off first.
int32_t ProfileView::WorldX(int64_t chainageMm) const {
  return store::RoundToInt(double(std::llabs(chainageMm) - origin) * kUnitsPerMm);
}

// Shifting by zx, adding 1 and shifting once more rounds to the nearest pixel. At zx = 15 an
// offset of 98,304 units is 1.5 pixels: 3, then 4, then 2. World Y grows upwards and picture y
// downwards, hence the swapped difference.
ScreenPoint ProfileView::ToScreen(int64_t worldX, int64_t worldY) const {
  const int64_t x = ((((worldX - viewX) >> zx) + 1) >> 1) + centreX;
  const int64_t y = ((((int64_t(viewY) - worldY) >> zy) + 1) >> 1) + centreY;
  // Far outside the picture the figures only need to leave it in the right direction.
  auto clip = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -1000000, 1000000)); };
  return ScreenPoint{clip(x), clip(y)};
}

// Switching off sets black, not the earlier colours; markColours[1] to [3] stay untouched.
void ProfileView::SetBlueArcs(bool blue) {
  markColours[0] = trackColour = lineColour2 = blue ? kBlue : 0;
  roadColour = kWhite;
}

const std::vector<std::string>& ZoomTexts() {
  // The rows of the editor's map, in the same order.
  static const std::vector<std::string> texts(std::begin(editor::kZoomTexts), std::end(editor::kZoomTexts));
  return texts;
}

// Follows at most two name links, for example from a placed object over its segment to the
// gradeline. The result can be null or still no gradeline, so a caller that needs one must test
// it, as OpenProfile does.
VsfRecord* GradelineOf(VsfRecord* r) {
  if (!r || store::IsLevelLine(r)) return r;
  VsfRecord* g = store::NameRecordOf(r);
  if (g && !store::IsLevelLine(g)) g = store::NameRecordOf(g);
  return g;
}

int32_t ChainageOrigin(int64_t smallestMm) {
  // Tried from the largest down and strictly greater: 250 km gives 200 km, exactly 100 km gives 0.
  // The -1 that stands for "no cross sections" gives 0 too.
  for (int64_t o : {400000000LL, 300000000LL, 200000000LL, 100000000LL})
    if (smallestMm > o) return int32_t(o);
  return 0;
}

// ---- opening ----

void OpenProfile(ProfileView& v, store::BinManager& s) {
  // Set before anything else because helpers such as FirstSlot read the store from this global.
  store::CurrentStore = &s;
  v.firstSample = -1;
  v.lastSample = 0;
  // Takes the marks of the previously opened profile away; without this its records would be drawn
  // and picked along with the new ones.
  for (int n = 1; n < s.SlotCount(); ++n)
    if (VsfRecord* r = s.SlotAt(n)) store::SetRecordMark(r, store::RecordMark(r) & 7);

  VsfRecord* g = GradelineOf(v.selected);
  if (!store::IsLevelLine(g)) g = nullptr;

  // The extent of the cross sections and the lowest of them.
  int64_t first = -1, last = 0;
  v.baseHeight = 0;
  VsfRecord* c0 = g ? store::NameRecordOf(g) : nullptr;
  // The cross section chain is entered through the gradeline's name record. If that is no cross
  // section, first and last keep -1 and 0, and the axis stays at height 0.
  if (store::IsCrossSection(c0)) {
    first = last = c0->value;
    int32_t lowest = c0->Control2().z;
    Visited seen(s);
    seen.Enter(c0);
    for (VsfRecord* c = store::NeighbourAtStart(c0); store::IsCrossSection(c) && seen.Enter(c);
         c = store::NeighbourAtStart(c)) {
      lowest = std::min<int32_t>(lowest, c->Control2().z);
      first = std::min<int64_t>(first, c->value);
    }
    // Shares its visited set with the walk towards the start, so in a ring no section is taken
    // twice.
    for (VsfRecord* c = store::NeighbourAtEnd(c0); store::IsCrossSection(c) && seen.Enter(c);
         c = store::NeighbourAtEnd(c)) {
      lowest = std::min<int32_t>(lowest, c->Control2().z);
      last = std::max<int64_t>(last, c->value);
    }
    // 122,880 units are 15 m and 81,920 are 10 m. A lowest section at 112 m gives (112 - 15) / 10
    // = 9.7, rounded to 10, so the axis lies at 100 m.
    v.baseHeight = store::RoundToInt((double(lowest) - 122880.0) / 81920.0) * 81920;
  }
  // Must come before the first WorldX below, which subtracts the origin.
  v.origin = ChainageOrigin(first);

  if (g) {
    // The whole gradeline chain, from its first record.
    VsfRecord* start = g;
    {
      // This set is separate from the one of the marking walk, which has to pass the same records
      // again in the other direction.
      Visited seen(s);
      seen.Enter(g);
      for (VsfRecord* b = store::NeighbourAtStart(start); store::IsLevelLine(b) && seen.Enter(b);
           b = store::NeighbourAtStart(b))
        start = b;
    }
    Visited seen(s);
    for (VsfRecord* r = start; store::IsLevelLine(r) && seen.Enter(r); r = store::NeighbourAtEnd(r))
      AddProfileMark(r);
    const uint32_t id = store::IdOfRecord(g);
    // Runs after the gradeline chain is marked, since a segment or section is also taken when its
    // name record carries the mark, not just when it names the selected gradeline itself.
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      if (!r || !(store::IsPathSegment(r) || store::IsCrossSection(r))) continue;
      if (r->nameLink == id || HasProfileMark(store::NameRecordOf(r))) AddProfileMark(r);
    }
    // A second pass, because an object may stand in a lower slot than the segment that names it:
    // an object in slot 5 could not yet see the mark of a segment in slot 90.
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      if (store::IsPlacedObject(r) && HasProfileMark(store::NameRecordOf(r))) AddProfileMark(r);
    }
  }

  if (v.selected) {
    v.viewX = v.WorldX(v.selected->value);
    v.viewY = v.selected->End1().z;
  }

  // Sample indexes of 10 m; a negative chainage has no sample.
  v.firstSample = int32_t(std::max<int64_t>(first / kSampleStepMm, 0));
  v.lastSample = int32_t(std::max<int64_t>(last / kSampleStepMm, 0));
  SampleTerrain(v, store::IsLevelLine(v.selected) ? v.selected : store::NameRecordOf(v.selected));
}

void SampleTerrain(ProfileView& v, VsfRecord* g) {
  // Entries that are not reached keep kNoSample, among them the last one, since the loop stops
  // before lastSample.
  v.samples.assign(size_t(std::max(v.lastSample, 0)) + 1, kNoSample);
  if (!g || v.firstSample < 0) return;
  // Counts the samples still to be followed by a plain 10 m step. Starting at 1, the very first
  // sample causes no kilometre jump even if it finds no terrain.
  int skip = 1;
  for (int32_t i = v.firstSample; i < v.lastSample; ++i) {
    store::StorePoint p{};
    double direction = 0;
    int32_t h = kNoSample;
    if (store::PointAtChainage(g, int32_t(int64_t(i) * kSampleStepMm), p, direction)) {
      const double t = store::TerrainHeightAt(p, &v.lastTriangle, false);
      // Values down to -1e9 stand for "no terrain", the same limit HasTerrain uses on the stored
      // samples.
      if (t > -1e9) h = store::ToInt32(t);
      if (v.lastTriangle) store::SetRecordMark(v.lastTriangle, kProfileMark);
    }
    v.samples[size_t(i)] = h;
    if (skip > 0) {
      --skip;
    } else if (!HasTerrain(h)) {
      // From an empty sample 100, i becomes 199 and the loop makes it 200; entries 101 to 199 stay
      // kNoSample.
      i += 99;  // and the loop's step: a kilometre on
    } else if (i > v.firstSample && !HasTerrain(v.samples[size_t(i - 1)])) {
      // Terrain again: the kilometre jumped over is sampled in 10 m steps.
      skip = 100;
      i = std::max(i - 100, v.firstSample) - 1;
    }
  }
}

// ---- drawing ----

namespace {

// The state of one drawing. pen repeats the colour last set through Pen, so that Line can switch
// to red for the terrain and back again.
struct Drawer {
  canvas::MapCanvas& c;
  ProfileView& v;
  store::BinManager& s;
  const QImage* icons;
  bool endDots = false, openEnds = false;
  uint32_t pen = 0;

  ScreenPoint At(int64_t chainageMm, int32_t height) const {
    return v.ToScreen(v.WorldX(chainageMm), height);
  }
  void Pen(uint32_t colour) {
    pen = colour;
    c.SetPen(colour, 1);
  }
  // Figures wholly beyond one side of the picture (with a margin for dots, circles and labels)
  // are left out: a profile of a long line lies mostly outside the picture.
  bool Outside(const ScreenPoint* p, int n, int margin = 40) const {
    // Drops a figure only when all its points lie beyond the same side. One that passes a corner
    // diagonally is kept, and a Bezier is judged rightly by its control points, since the curve
    // stays within their hull.
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < n; ++i) {
      left &= p[i].x<-margin, right &= p[i].x> c.Width() + margin;
      above &= p[i].y<-margin, below &= p[i].y> c.Height() + margin;
    }
    return left || right || above || below;
  }

  void Record(VsfRecord* r) {
    if (!HasProfileMark(r)) return;
    // The low four bits of the layer's style choose the figure; 0 hides the record. Chainage,
    // length and mark are read from the first slot, but the shape from r itself, so a turnout's
    // second slot gets its own line at the right place.
    const int style = store::LayerStyleOf(r) & 15;
    if (style == 0) return;
    VsfRecord* f = FirstSlot(r);
    const int32_t x0 = v.WorldX(f->value);
    if (style == 1 || style == 2)
      Line(r, f, x0);
    else if (style == 8)
      Pole(r, x0);
    else if (style == 9)
      Signal(r, x0);
  }

  void Line(VsfRecord* r, VsfRecord* f, int32_t x0) {
    switch (r->Group()) {
      case 4:
        // The mask leaves the two low mark bits as an index 0 to 3 and drops the profile mark,
        // which is set on each record drawn here.
        Pen(v.colourByMark ? v.markColours[store::RecordMark(f) & 3] : v.trackColour);
        break;
      case 5:
        Pen(v.roadColour);
        break;
      case 6:
        Pen(kAqua);
        break;
      case 7:
        Pen(kGreen);
        break;
      default:
        break;
    }
    // Comes after the group colours to override them. Comparing the first slot, which
    // SelectionRecord stores, colours both slots of a turnout.
    if (f == v.selected) Pen(kSelectedColour);
    c.SetBrush(kSegmentBrush);
    const bool section = store::IsCrossSection(r);
    VsfRecord* g = GradelineOf(r);

    ScreenPoint pts[4];
    ScreenPoint polyline[3];
    if (section) {
      VsfRecord* n = SectionNeighbour(r);
      const ScreenPoint q = At(r->value, r->Control2().z);
      // The line runs from the neighbour's height to this one's and then down to the axis. Without
      // a neighbour the first two points coincide and only the upright is left.
      polyline[0] = n ? At(n->value, n->Control2().z) : q;
      polyline[1] = q;
      polyline[2] = At(r->value, v.baseHeight);
      if (v.options.terrainHeights && n) {
        // A local copy, so the searches here leave the triangle remembered by the terrain sampling
        // alone.
        VsfRecord* cache = v.lastTriangle;
        const double tn = store::TerrainHeightAt(n->Control2(), &cache, false);
        const double tq = store::TerrainHeightAt(r->Control2(), &cache, false);
        if (tn > -1e9 && tq > -1e9) {
          c.SetPen(kRed, 1);
          c.Line(At(n->value, store::ToInt32(tn)), At(r->value, store::ToInt32(tq)));
          c.SetPen(pen, 1);
        }
      }
      pts[0] = polyline[0];
      pts[3] = q;
    } else {
      int64_t e1, e2;
      // A negative chainage means the record runs against the gradeline, so its second end is at
      // x0. With origin 0, -5,000 mm and a length of 8,192 units give e2 = 40,960 and e1 = 49,152.
      // Chainage 0 means none is stored, and both ends are projected instead.
      if (f->value > 0) {
        e1 = x0, e2 = int64_t(x0) + f->length;
      } else if (f->value == 0) {
        e1 = v.WorldX(Projected(g, r->End1())), e2 = v.WorldX(Projected(g, r->End2()));
      } else {
        e2 = x0, e1 = int64_t(x0) + f->length;
      }
      // World X 0 is the origin. A point that Projected put at chainage 0 would lie far to the
      // left once the origin is 100 km or more, so it is held at the edge.
      e1 = std::max<int64_t>(e1, 0), e2 = std::max<int64_t>(e2, 0);
      const bool axis = store::IsLevelLine(r);
      // Control points: projected onto the gradeline; a record with a chainage of its own lies
      // along it, so its controls keep their thirds of the span (no chain walk on each redraw).
      int64_t k1, k2;
      if (f->value != 0 || axis) {
        k1 = e1 + (e2 - e1) / 3, k2 = e1 + 2 * (e2 - e1) / 3;
      } else {
        k1 = v.WorldX(Projected(g, r->Control1())), k2 = v.WorldX(Projected(g, r->Control2()));
      }
      const int64_t xs[4] = {e1, k1, k2, e2};
      // A gradeline is drawn flat on the axis; other records use the heights of their own four
      // points.
      for (int i = 0; i < 4; ++i) pts[i] = v.ToScreen(xs[i], axis ? v.baseHeight : int32_t(r->points[i].z));
    }

    if (section ? Outside(polyline, 3) : Outside(pts, 4)) return;
    // Shorter than one pixel across, 8 m at zx = 15, so a single dot replaces the curve.
    if (store::HasCurveGeometry(f) && f->length < v.hx) {
      c.Pixel(pts[0], pen);
      if (openEnds && (r->end1Link < 128 || r->end2Link < 128)) {
        c.SetHollowBrush();
        c.Circle(pts[0], 3);
      }
      return;
    }
    if (section) {
      c.Polyline(polyline, 3);
      Labels(r, polyline[1]);
    } else if (!store::IsPathSegment(r) || v.options.tracks) {
      c.Bezier(pts);
    }
    if (r->kind >= 0x4000 && r->kind <= 0x7FFF) {
      if (endDots) {
        c.SetBrush(pen);
        c.Circle(pts[0], 2);
        c.Circle(pts[3], 2);
      }
      if (openEnds && r->Layer() != 0x70) {
        c.SetHollowBrush();
        if (r->end1Link == 0) c.Circle(pts[0], 3);
        if (r->end2Link == 0) c.Circle(pts[3], 3);
      }
    }
  }

  // The record a cross section's line comes from (none: it stands alone).
  VsfRecord* SectionNeighbour(VsfRecord* q) {
    // Walks towards the end neighbours until stop accepts a record. Coming back to q or reaching
    // the step limit ends a ring, without a Visited set for each section drawn.
    auto walk = [&](auto stop) -> VsfRecord* {
      int steps = 0;
      for (VsfRecord* n = store::NeighbourAtEnd(q); n && n != q && steps < store::kMaxChainSteps;
           n = store::NeighbourAtEnd(n), ++steps)
        if (stop(n)) return n;
      return nullptr;
    };
    // A free section joins the next one that is not free. The selected marked section joins the
    // next marked one, whatever lies between. Another marked section passes only records whose
    // masked kind is 0x7220, and gets no line if the first other record is not marked.
    if (store::IsCrossSectionFree(q)) return walk([](VsfRecord* n) { return !store::IsCrossSectionFree(n); });
    if (!store::IsCrossSectionMarked(q)) return nullptr;
    if (q == v.selected) return walk([](VsfRecord* n) { return store::IsCrossSectionMarked(n); });
    VsfRecord* n = walk([](VsfRecord* n) { return (n->kind & 0xFFA0) != 0x7220; });
    return store::IsCrossSectionMarked(n) ? n : nullptr;
  }

  void Labels(VsfRecord* q, ScreenPoint at) {
    if (v.zx >= 15) return;
    c.SetBrush(kBackground);
    if (store::IsCrossSectionMarked(q))
      c.Text({at.x - 20, at.y - 16}, plat::FormatFloat("0.##", q->Control2().z / 8192.0), 0, true);
    // Labels fixed sections and those on whole kilometres. The text is the stored chainage, origin
    // included: 12,500,000 mm reads 12.5.
    if (store::IsCrossSectionFixed(q) || q->value % 1000000 == 0) {
      const ScreenPoint axis = At(q->value, v.baseHeight);
      c.Text({at.x - 12, axis.y + 1}, plat::FormatFloat("0.##", q->value * 1e-6), 0, true);
    }
  }

  void Pole(VsfRecord* r, int32_t x0) {
    if (!v.options.traction || v.zx >= 14) return;
    const ScreenPoint foot = v.ToScreen(x0, r->End1().z), top = v.ToScreen(x0, r->Control1().z);
    VsfRecord* n = store::NeighbourAtEnd(r);
    // The wire runs to the next pole's own height. Both its ends take part in the test below, so
    // it is still drawn when just one of the two poles is in the picture.
    const ScreenPoint span[2] = {v.ToScreen(x0, r->Control2().z),
                                 n ? v.ToScreen(v.WorldX(FirstSlot(n)->value), n->End2().z) : top};
    const ScreenPoint all[4] = {foot, top, span[0], span[1]};
    if (Outside(all, 4)) return;
    Pen(kOrange);
    c.Line(foot, top);
    c.SetBrush(kOrange);
    c.Circle(top, 2);
    if (n) c.Line(span[0], span[1]);
  }

  void Signal(VsfRecord* r, int32_t x0) {
    if (!v.options.tracks || v.zx >= 12) return;
    const ScreenPoint head = v.ToScreen(x0, r->End1().z);
    const ScreenPoint mast[2] = {head, v.ToScreen(x0, r->Control1().z)};
    // Half of 1433 >> zx, rounded: 11 pixels at zx = 6, 6 at zx = 7, and the minimum of 4 from zx
    // = 8 on.
    const int radius = std::max(((1433 >> v.zx) + 1) >> 1, 4);
    if (Outside(mast, 2, 40 + 22 * radius)) return;  // ten lights high at most
    Pen(0);
    c.Line(mast[0], mast[1]);
    const uint32_t word = r->U32At(104);
    // With bit 30 set the low byte picks an icon instead of lights: its low four bits are the
    // column, the next four the row. 0x23 gives column 3, row 2, so the 8 x 8 cell at (24, 16).
    if (word & (1u << 30)) {
      const int b = int(word & 0xFF);
      if (b != 0 && icons) c.Icon(*icons, (b & 15) * 8, (b >> 4 & 15) * 8, head.x - 4, head.y - 4);
      return;
    }
    int x = head.x, y = head.y, breaks = 0;
    const uint32_t lights = word & 0x3FFFFFFF;  // ten codes of 3 bits
    for (int bit = 0; bit < 30; bit += 3) {
      // Tests all remaining bits, not just this code, so a 0 between lights still draws a black
      // one.
      if ((lights >> bit) == 0) break;  // no lights left
      const int code = int(lights >> bit & 7);
      if (code == 7) {
        ++breaks;
        // The first break moves left and goes on at the height reached; later ones start again at
        // the head, on the right. Codes 1, 7, 2, 7, 3 give light 1 at the head, 2 above it to the
        // left and 3 to the right at head height.
        if (breaks == 1) {
          x = head.x - radius;
        } else {
          x = head.x + radius;
          y = head.y;
        }
        continue;
      }
      c.SetPen(kLightColours[code], 1);
      c.SetBrush(kLightColours[code]);
      c.Circle({x, y}, radius);
      y -= 2 * radius;
    }
  }

  void Grid() {
    if (v.zx >= 19) return;
    // One kilometre in pixels: 8,192,000 units divided by 2 << zx, which is 125 at zx = 15. The
    // same step upwards stands for 125 m.
    const int64_t step = 4096000 >> v.zx;
    if (step <= 0) return;
    const int w = c.Width(), h = c.Height();
    const ScreenPoint zero = v.ToScreen(0, 0);
    // Keeps the grid in line with the zero point. For zero.x = -300 and a step of 125 it starts at
    // -50, so no column at the left edge is missed.
    const int64_t x0 = zero.x - (zero.x / step) * step, y0 = zero.y - (zero.y / step) * step;
    if (step >= 4 && (w / step) * (h / step) < 100000)
      for (int64_t x = x0; x < w; x += step)
        for (int64_t y = y0; y < h; y += step) c.Pixel({int32_t(x), int32_t(y)}, 0);
    for (int x = 0; x < w; x += 4) c.Pixel({x, zero.y}, kWhite);
    for (int y = 0; y < h; y += 4) c.Pixel({zero.x, y}, kWhite);
  }

  void Frames() {
    if (v.options.printFrame) {
      const int unit = std::max((2 << (19 - std::min(v.zx, 19))) / std::max(v.magnification, 1), 1);
      const int w = (v.options.landscape ? 29 : 20) * unit, h = (v.options.landscape ? 20 : 29) * unit;
      const ScreenPoint corner = v.ToScreen(int64_t(v.viewX) - 524288, int64_t(v.viewY) + 524288);
      c.Frame(corner.x, corner.y, corner.x + w, corner.y + h, kFuchsia);
    }
    if (v.zx < 12) {
      const ScreenPoint a = v.ToScreen(v.bounds[0], v.bounds[3]);
      const ScreenPoint b = v.ToScreen(v.bounds[2], v.bounds[1]);
      // The bounds start reversed, minimum above maximum, so no frame appears until they are set.
      if (v.bounds[0] <= v.bounds[2]) c.Frame(a.x, a.y, b.x, b.y, kSelectedColour);
    }
  }

  void Terrain() {
    c.SetPen(kRed, 1);
    const int32_t last = std::min<int32_t>(v.lastSample, int32_t(v.samples.size()));
    for (int32_t i = std::max(v.firstSample, 0) + 1; i < last; ++i) {
      const int32_t a = v.samples[size_t(i - 1)], b = v.samples[size_t(i)];
      // Needs two neighbouring samples with terrain, so a skipped kilometre stays a gap and no
      // line bridges it.
      if (!HasTerrain(a) || !HasTerrain(b)) continue;
      const ScreenPoint ends[2] = {At(int64_t(i - 1) * kSampleStepMm, a), At(int64_t(i) * kSampleStepMm, b)};
      if (!Outside(ends, 2, 0)) c.Line(ends[0], ends[1]);
    }
  }
};

}  // namespace

void DrawProfile(canvas::MapCanvas& c, ProfileView& v, store::BinManager& s, const QImage* icons) {
  store::CurrentStore = &s;
  store::RepaintNeeded = false;
  c.Fill(kBackground);
  Drawer d{c, v, s, icons};
  d.endDots = v.options.ends == 1 || (v.options.ends == 2 && v.zx < 12);
  d.openEnds = v.options.openEnds && v.zx < 16;
  // Block by block: the slots of a block lie side by side.
  for (int n = 1; n < s.SlotCount();) {
    VsfRecord* r = s.SlotAt(n);
    if (!r) break;
    const int first = s.FirstBlockSlots(), size = store::BinManager::kBlockSlots;
    // ++r is valid only inside a block, so each run stops at the block's end. With a first block
    // of 100 slots and later ones of 40, n = 130 runs to 140. The first block is handled apart
    // because its size can differ.
    const int blockEnd = n < first ? first : n + (size - (n - first) % size);
    for (const int end = std::min(blockEnd, s.SlotCount()); n < end; ++n, ++r)
      if (r->kind != store::kKindFree) d.Record(r);
  }
  d.Grid();
  d.Frames();
  d.Terrain();
}

// ---- picking and selection ----

VsfRecord* PickCrossSection(const ProfileView& v, store::BinManager& s, int x) {
  if (v.zx >= 16) return nullptr;
  // The reverse of ToScreen and WorldX: pixels to store units, to mm, plus the origin.
  const int64_t clicked =
      int64_t(store::RoundToInt((double(x - v.centreX) * v.hx + v.viewX) * store::kMmPerUnit)) + v.origin;
  VsfRecord* best = nullptr;
  uint32_t bestDistance = 4096000;
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (!store::IsCrossSection(r) || !HasProfileMark(r)) continue;
    // The unsigned cast turns a section before the click into a huge distance. For a click at
    // 5,000 mm, a section at 4,000 gives 4,294,966,296 and loses, while one at 6,000 gives 1,000.
    // The start value of 4,096,000 mm is the reach of a click.
    const uint32_t d = uint32_t(AbsChainage(r->value) - clicked);
    if (d < bestDistance) bestDistance = d, best = r;
  }
  return best;
}

VsfRecord* SelectionRecord(VsfRecord* r) { return store::IsPathSegment(r) ? FirstSlot(r) : r; }

std::string SelectionCaption(VsfRecord* r) {
  if (!r) return std::string(kNothingText);
  std::string caption = std::string(kSelectedText) + store::GetObjectText(r);
  if (store::IsPathSegment(r)) {
    // Height and length are both in store units, so the ratio needs no conversion: a rise of 8,192
    // over 819,200 gives 10‰. It is positive when the second end is higher.
    const double dz = double(r->End2().z) - double(r->End1().z);
    const double length = r->length;
    caption += std::string(kLengthText) + plat::FormatFloat("0.###m", length / 8192.0);
    // A segment without a length has no gradient to tell.
    if (length != 0)
      caption += std::string(kGradientText) + plat::FormatFloat(kGradientPattern, dz * 1000 / length);
  }
  return caption;
}

void HandToEditor(store::EditorState* state, VsfRecord* r) {
  if (!state) return;
  if (!r) {
    state->SelectedCurve = state->LocateTarget = nullptr;
    return;
  }
  // Only one of the two fields is set; the other keeps what it held, unlike the null case above,
  // which clears both.
  if (store::HasCurveGeometry(r))
    state->SelectedCurve = r;
  else
    state->LocateTarget = r;
  if (store::IsCrossSection(r)) {
    state->LocatePending = true;
    store::RepaintNeeded = true;
  }
}

// ---- mouse ----

WheelAction WheelActionFor(bool wheelIsVertical, bool ctrlOrLeft, bool shiftOrMiddle) {
  // The setting swaps what the plain wheel and Ctrl do; Shift pans sideways either way, and Ctrl
  // wins when both are held.
  if (!wheelIsVertical) {
    if (ctrlOrLeft) return WheelAction::Vertical;
    if (shiftOrMiddle) return WheelAction::Horizontal;
    return WheelAction::Zoom;
  }
  if (ctrlOrLeft) return WheelAction::Zoom;
  if (shiftOrMiddle) return WheelAction::Horizontal;
  return WheelAction::Vertical;
}

void Wheel(ProfileView& v, int delta, WheelAction action, int mouseX, int mouseY) {
  switch (action) {
    case WheelAction::Vertical:
      // A delta of 120 moves the view by 60 << zy units, which is 30 pixels at any zoom.
      v.viewY = store::RoundToInt(v.viewY + delta * 0.002 * double(250 << v.zy));
      return;
    case WheelAction::Horizontal:
      v.viewX = store::RoundToInt(v.viewX + delta * 0.002 * double(250 << v.zx));
      return;
    case WheelAction::Zoom:
      break;
  }
  if (delta == 0) return;
  // The world point under the mouse is taken before the zoom changes, and the view is then placed
  // so that it stays there. From viewX = 0, 100 pixels right of the centre and zx 15 to 14: wx =
  // 6,553,600, less 100 x 32,768, gives viewX = 3,276,800.
  const int64_t wx = v.viewX + int64_t(mouseX - v.centreX) * v.hx;
  const int64_t wy = v.viewY - int64_t(mouseY - v.centreY) * v.hy;
  if (delta > 0 && v.zx > kFinestZoom) v.SetZoom(v.zx - 1);
  if (delta < 0 && v.zx < kCoarsestZoom) v.SetZoom(v.zx + 1);
  v.viewX = int32_t(std::clamp<int64_t>(wx - int64_t(v.hx) * (mouseX - v.centreX), INT32_MIN, INT32_MAX));
  v.viewY = int32_t(std::clamp<int64_t>(wy + int64_t(v.hy) * (mouseY - v.centreY), INT32_MIN, INT32_MAX));
}

void DragBy(ProfileView& v, int dx, int dy) {
  // The view moves against the mouse so that the picture follows it; dy has the other sign because
  // picture y grows downwards.
  v.viewX = int32_t(std::clamp<int64_t>(v.viewX - int64_t(dx) * v.hx, INT32_MIN, INT32_MAX));
  v.viewY = int32_t(std::clamp<int64_t>(v.viewY + int64_t(dy) * v.hy, INT32_MIN, INT32_MAX));
}

void Pan(ProfileView& v, int x, int y) {
  v.viewX = int32_t(std::clamp<int64_t>(v.viewX + int64_t(x) * (250 << v.zx), INT32_MIN, INT32_MAX));
  v.viewY = int32_t(std::clamp<int64_t>(v.viewY + int64_t(y) * (250 << v.zy), INT32_MIN, INT32_MAX));
}

}  // namespace editor::profile
