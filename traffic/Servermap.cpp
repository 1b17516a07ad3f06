/*
 * Paints the map of a store's records onto a canvas, and holds the colour and signal tables and
 * the coordinate conversions this needs. Draw clears and lays picture tiles on a full pass, walks
 * the slots by layer style into segments, catenary and masts, then adds the grid, cell names and
 * signal frame. A partial pass repaints just the records flagged as changed, and the masts, over
 * what is already there. The view turns store units, 8192 to the metre with y growing upwards,
 * into pixels with y growing downwards. The pen colour is a member that carries over between
 * segments, so slot order matters.
 */
#include "traffic/Servermap.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "common/Mapy.h"
#include "store/Binclass.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Editing.h"
#include "store/Vsfheader.h"

using store::VsfRecord;

// Colours are 0xBBGGRR, red in the low byte. Marks go in pairs: Mark() lowers an odd mark by one
// in the second blink phase, so mark 3 alternates between entry 3 (white) and entry 2 (red).
const std::array<uint32_t, 32> MarkColours = {
    0x808080, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0x00FF00, 0xFFFFFF, 0x0000FF, 0xFFFFFF,  // 0-7
    0x000000, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0x00FFFF, 0xFFFFFF, 0x000000, 0x0000FF,  // 8-15
    0xFF00FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFF00FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF,  // 16-23
    0xFF00FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFF00FF, 0xFFFFFF, 0x0000FF, 0xFFFFFF,  // 24-31
};

// The mask keeps any int, even a negative one, inside the 32 entries.
uint32_t MarkColour(int mark) { return MarkColours[size_t(mark) & 31]; }

// Indexed by one octal digit of a lamp word. Entry 0 is the grey of an unlit lamp, which DrawMast
// also uses for the dark phase of a blinking one.
const std::array<uint32_t, 8> LampColours = {0x808080, 0x0000FF, 0x00FF00, 0x00C0FF,
                                             0xFF8040, 0xFFFFFF, 0x000000, 0x000000};

// Lamp words are octal, one digit per lamp, the lowest digit being the lamp nearest the mast's
// first point. Bit n of a mask lights the lamp of digit n: in the first row masks[1] is 16, bit 4,
// whose digit is 1, red; masks[2] is 4, bit 2, whose digit is 2, green. Reordering a word's digits
// means reordering its mask bits.
const std::array<SignalLampRow, 31> SignalLampTable = {{
    {0313252, {0, 16, 4, 32, 0, 2, 0, 0}, {0, 8, 0, 1}},
    {0231353, {0, 8, 32, 16, 0, 2, 0, 0}, {0, 4, 5, 5}},
    {0231352, {0, 8, 32, 16, 0, 2, 0, 0}, {0, 4, 4, 5}},
    {031325, {0, 8, 2, 16, 0, 1, 0, 0}, {0, 4, 4, 1}},
    {023135, {0, 4, 16, 8, 0, 1, 0, 0}, {0, 2, 2, 2}},
    {021350, {0, 8, 16, 4, 0, 2, 0, 0}, {0, 4, 4, 4}},
    {02125, {0, 4, 8, 2, 0, 1, 0, 0}, {0, 2, 2, 2}},
    {02135, {0, 4, 8, 2, 0, 1, 0, 0}, {0, 2, 2, 2}},
    {03125, {0, 4, 2, 8, 0, 1, 0, 0}, {0, 2, 2, 2}},
    {03135, {0, 4, 8, 8, 0, 1, 0, 0}, {0, 2, 2, 2}},
    {0352, {0, 4, 1, 4, 0, 0, 0, 0}, {2, 2, 2, 2}},
    {0325, {0, 2, 2, 4, 2, 0, 0, 0}, {1, 1, 1, 1}},
    {0312, {0, 2, 1, 4, 2, 2, 0, 0}, {0, 0, 0, 0}},
    {0305, {0, 2, 2, 4, 2, 0, 0, 0}, {1, 1, 1, 1}},
    {0235, {0, 0, 4, 2, 0, 1, 0, 0}, {0, 0, 0, 0}},
    {0332, {0, 0, 1, 2, 0, 0, 0, 0}, {2, 2, 2, 2}},
    {0233, {0, 0, 4, 1, 0, 0, 0, 0}, {1, 1, 1, 1}},
    {0223, {0, 0, 2, 1, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {0215, {0, 2, 4, 4, 2, 1, 0, 0}, {0, 0, 0, 0}},
    {0135, {0, 4, 0, 2, 0, 1, 0, 0}, {0, 0, 0, 0}},
    {0125, {0, 4, 2, 0, 0, 1, 0, 0}, {0, 0, 0, 0}},
    {045, {0, 2, 2, 2, 2, 1, 0, 0}, {0, 0, 0, 0}},
    {032, {0, 0, 1, 2, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {023, {0, 0, 2, 1, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {021, {0, 1, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {015, {0, 2, 1, 2, 2, 1, 0, 0}, {0, 0, 0, 0}},
    {012, {0, 2, 1, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {05, {0, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0}},
    {04, {0, 0, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0}},
    {03, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0}},
    {01, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1}},
}};

namespace {

constexpr int32_t kCullMargin = 2457600;  // 300 m past the image
constexpr uint32_t kBlack = 0x000000, kGrey = 0x808080, kWhite = 0xFFFFFF, kGreen = 0x00FF00;
constexpr uint32_t kYellow = 0x00FFFF, kRoadFree = 0x008080, kRiver = 0xFFFF00, kCatenary = 0x00B0FF;
constexpr uint32_t kSegmentBrush = 0x7DAB7C, kPlainBrush = 0x8CBB8D;
constexpr int kSwitchWordOffset = 112;
constexpr int kAspectWordOffset = 100;
constexpr int kLampWordOffset = 104;

// Saturates instead of wrapping, so a cull edge beyond the 32-bit range stays on its own side of
// the map.
int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The two reaches differ by one at the callers, so 2 and 3 give a box five units across.
void Circle(canvas::MapCanvas& c, canvas::ScreenPoint p, int before, int after) {
  c.Ellipse(p.x - before, p.y - before, p.x + after, p.y + after);
}

}  // namespace

// Sevens are removed from the low end only, so 02177 becomes 021 while a seven above another digit
// stays. A word of nothing but sevens becomes 0.
uint32_t StripTrailingSevens(uint32_t code) {
  while (code != 0 && (code & 7) == 7) code >>= 3;
  return code;
}

// Bits 0-15 of the result are the lit lamps and bits 16-31 mark those that blink. An empty or
// out-of-range word gives 0 and still counts as known; only a word missing from the table clears
// the flag.
uint32_t LitLamps(uint32_t lampWord, uint16_t aspectWord, bool* known) {
  if (known) *known = true;
  if (lampWord == 0 || lampWord >= 0x40000000u) return 0;
  const uint32_t code = StripTrailingSevens(lampWord);
  for (const SignalLampRow& row : SignalLampTable) {
    if (row.lampWord != code) continue;
    uint32_t lit = row.masks[aspectWord & 7];
    // Copied up before the extra lamps are added, so those burn steadily even when the main ones
    // blink.
    if (aspectWord & 8) lit |= lit << 16;
    lit |= row.extra[(aspectWord >> 4) & 3];
    // Aspect 13 is mask 5 blinking with mask 1 steady. For 0125 that is 0x10001 | 4 = 0x10005: the
    // white lamp 0 blinks and the red lamp 2 stays lit.
    if ((aspectWord & 63) == 13) lit |= row.masks[1];
    return lit;
  }
  if (known) *known = false;
  return 0;
}

// ---------------------------------------------------------------- view

canvas::ScreenPoint ServerMapView::ToScreen(int64_t x, int64_t y) const {
  // Halves with rounding after the shift, so a pixel is 2^(zoomShift+1) units: at zoomShift 8 an
  // offset of 1000 gives 3, then (3+1)>>1 = 2. The sum is 64-bit and clamped afterwards, so far
  // points cannot wrap back into the image.
  const int64_t sx = ((((x - centreX) >> zoomShift) + 1) >> 1) + halfW;
  const int64_t sy = ((((int64_t(centreY) - y) >> zoomShift) + 1) >> 1) + halfH;
  return {int32_t(std::clamp<int64_t>(sx, -kScreenLimit, kScreenLimit)),
          int32_t(std::clamp<int64_t>(sy, -kScreenLimit, kScreenLimit))};
}

void ServerMapView::ToStore(int px, int py, int64_t& x, int64_t& y) const {
  x = centreX + (int64_t(px) - halfW) * PixelSize();
  y = centreY - (int64_t(py) - halfH) * PixelSize();
}

void ServerMapView::SetOriginFrom(const store::VsfHeader& header) {
  // The name is taken as exactly four characters, so it needs no terminator.
  const std::string_view name(header.coordinateSystem, 4);
  if (name == "PUWG" || name == "VK45") {
    // The low half is x in kilometres, unsigned, and the high half is y, signed: 0xFFFE0003 gives
    // 3000 m and -2000 m. The cast to int32_t before the shift is what keeps the sign.
    const uint32_t w = header.origin.Get();
    originM[0] = int64_t(w & 0xFFFF) * 1000;
    originM[1] = int64_t(int32_t(w) >> 16) * 1000;
  } else {
    originM[0] = originM[1] = 0;
  }
  originMm[0] = originM[0] * 1000;
  originMm[1] = originM[1] * 1000;
}

// ---------------------------------------------------------------- tiles

TileSet TileSetOf(int zoomShift) {
  // Outside zoomShift 8 to 15 the defaults are returned, and DrawTiles takes a pixel size of zero
  // or less as no tiles.
  TileSet t;
  if (zoomShift >= 8 && zoomShift <= 10) {
    t.folder = "pl4000px\\";
    t.sideMm = 100000;
    // The side of a tile on screen: 100 m is 819200 units, so 1600 pixels at zoomShift 8 and 400
    // at 10.
    t.pixels = 409600 >> zoomShift;
    t.expectedWidth = 400;
  } else if (zoomShift >= 11 && zoomShift <= 12) {
    t.folder = "pl1topo\\";
    t.sideMm = 1000000;
    t.pixels = 4096000 >> zoomShift;
    t.expectedWidth = 1000;
    t.exactWidth = true;
  } else if (zoomShift >= 13 && zoomShift <= 15) {
    t.folder = "pl500px\\";
    t.sideMm = 1000000;
    t.pixels = 4096000 >> zoomShift;
    t.expectedWidth = 500;
    t.exactWidth = true;
  }
  return t;
}

int64_t TileSet::Number(int64_t column, int64_t row) const {
  // Both sizes number in 100 m steps: kilometre column 3, row 5 gives 300050, the same as column
  // 30, row 50 of the small tiles.
  return sideMm == 100000 ? column * 10000 + row : column * 100000 + row * 10;
}

void ServerMapPainter::DrawTiles() {
  const TileSet set = TileSetOf(v_.zoomShift);
  if (!mapy || set.pixels <= 0) return;
  const int64_t S = set.sideMm, t = set.pixels;
  // The image's top left corner in millimetres; one millimetre is 8.192 units.
  const int64_t X0 = int64_t(double(v_.originMm[0]) + v_.centreX / 8.192 - double((v_.halfW * S) / t));
  const int64_t Y0 = int64_t(double(v_.originMm[1]) + v_.centreY / 8.192 + double((v_.halfH * S) / t));
  const int64_t c0 = X0 / S, r0 = Y0 / S;
  const int64_t px0 = ((c0 * S - X0) * t) / S;
  // Row r0 holds the top edge, but a picture hangs from its upper side, hence the extra -t. With t
  // = 1000 and the edge 250 m above the row's lower side, the first picture starts at 250 - 1000 =
  // -750.
  const int64_t py0 = ((Y0 - r0 * S) * t) / S - t;
  int i = 0;
  for (int64_t px = px0; px < c_.Width(); px += t, ++i) {
    int j = 0;
    for (int64_t py = py0; py < c_.Height(); py += t, ++j) {
      // Rows count down as the screen goes down, because y grows upwards in the store.
      const int64_t number = set.Number(c0 + i, r0 - j);
      if (number < 0) continue;
      const QImage* picture = mapy->GetTile(set.folder + std::to_string(number) + ".jpg", set.expectedWidth, false);
      if (!picture || picture->isNull()) continue;
      // Sets with an exact width refuse a picture of another size instead of scaling it.
      if (set.exactWidth && picture->width() != set.expectedWidth) continue;
      c_.Picture(*picture, int(px), int(py), int(t));
    }
  }
}

// ---------------------------------------------------------------- records

int ServerMapPainter::Mark(const VsfRecord* first) const {
  int m = store::RecordMark(first);
  if ((m & 1) && o_.blinkPhase != 0) --m;
  return m;
}

void ServerMapPainter::Draw(bool full) {
  if (full) c_.Fill(kBlack);
  const int slotCount = store_.SlotCount();
  if (slotCount <= 1) return;
  if (full && o_.tiles) DrawTiles();

  const int z = v_.zoomShift;
  const int64_t imageW = c_.Width(), imageH = c_.Height();
  // The lowest offset that ToScreen still rounds to pixel 0, widened by the margin so that records
  // reaching in from outside are kept.
  const int32_t x0 = Clamp32(v_.centreX + ((-2 * int64_t(v_.halfW) - 1) << z) - kCullMargin);
  const int32_t x1 = Clamp32(v_.centreX + ((2 * (imageW - v_.halfW) - 1) << z) + kCullMargin);
  const int32_t y0 = Clamp32(v_.centreY + ((-2 * int64_t(v_.halfH) - 1) << z) - kCullMargin);
  const int32_t y1 = Clamp32(v_.centreY + ((2 * (imageH - v_.halfH) - 1) << z) + kCullMargin);
  const bool showEnds = o_.ends == ServerMapOptions::On || (o_.ends == ServerMapOptions::Greyed && z <= 11);
  const bool showLoose = o_.nullTrack && z <= 15;

  if (o_.tracks != ServerMapOptions::Off) {
    pen_ = kWhite;
    for (int i = 1; i < slotCount; ++i) {
      const VsfRecord* rec = store_.SlotAt(i);
      if (!rec) break;
      const int style = store::LayerStyleOf(rec);
      // Masts are redrawn on a partial pass even when unflagged, since their lamps blink.
      if (!full && !(rec->flags & 1) && (style & 15) != 9) continue;
      if ((style & 15) == 0 || (style & 0x30) == 0) continue;
      if (!store::IsInRectangle(rec, x0, y0, x1, y1)) continue;
      // Bit 0x08 marks a continuation slot; stepping back finds the record that holds the mark,
      // length and switch data. Slots before i are known to be non-null, as the loop stops at the
      // first null one.
      int f = i;
      while (f > 1 && (store_.SlotAt(f)->kind.Get() & 0x08)) --f;
      const VsfRecord* first = store_.SlotAt(f);
      switch (style & 15) {
        case 1:
        case 2:
          DrawSegment(rec, first, f, style, showEnds, showLoose);
          break;
        case 8:
          DrawCatenary(rec);
          break;
        case 9:
          DrawMast(first);
          break;
        default:
          break;
      }
    }
  }
  // Grid, cell names and frame are left to the full pass.
  if (!full) return;

  c_.SetBrush(kGreen);
  if (z <= 18) DrawGrid();
  if (z <= 11) {
    const int32_t* f = o_.signalFrame;
    if (f[0] != f[2] || f[1] != f[3]) {
      const canvas::ScreenPoint a = v_.ToScreen(f[0], f[1]), b = v_.ToScreen(f[2], f[3]);
      c_.Frame(a.x, a.y, b.x, b.y, kWhite);
    }
  }
}

void ServerMapPainter::DrawSegment(const VsfRecord* rec, const VsfRecord* first, int firstSlot, int style,
                                   bool showEnds, bool showLoose) {
  const uint16_t kind = rec->kind.Get();
  const int group = kind & 0xF000;
  const int m = Mark(first);
  const bool isSwitch = store::IsTrackSwitch(first);
  if (group == 0x4000 || group == 0x5000) {
    // Group 0x5000 has its own colour while unmarked; 0x4000 takes the table's colour even for
    // mark 0.
    pen_ = (m != 0 || group == 0x4000) ? MarkColour(m) : kRoadFree;
    if (isSwitch) {
      // Only the set route is drawn: the main slot while straight, the second slot while diverging.
      const bool diverging = firstSlot + 1 < store_.SlotCount() &&
                             (store_.SlotAt(firstSlot + 1)->U32At(kSwitchWordOffset) & 1);
      // Skips the main slot while diverging and the other slot while straight. With no following
      // slot the switch counts as straight.
      if ((rec == first) == diverging) return;
      if (m == 0) pen_ = kYellow;
    }
  } else if (group == 0x6000) {
    pen_ = kRiver;
  } else if (group == 0x7000) {
    return;
  }
  // Groups without a branch above keep the pen of the segment drawn before.
  c_.SetPen(pen_, 1);
  c_.SetBrush(kSegmentBrush);

  const canvas::ScreenPoint P0 = v_.ToScreen(rec->points[0].x, rec->points[0].y);
  const canvas::ScreenPoint P3 = v_.ToScreen(rec->points[3].x, rec->points[3].y);
  const canvas::ScreenPoint P2 = v_.ToScreen(rec->points[2].x, rec->points[2].y);
  canvas::ScreenPoint P1 = v_.ToScreen(rec->points[1].x, rec->points[1].y);
  // A straight segment gets its first control point a third of the way along: (0,0) to (90,30)
  // gives (30,10). The switch dot below is placed there too.
  if ((style & 7) == 1) P1 = {(2 * P0.x + P3.x) / 3, (2 * P0.y + P3.y) / 3};

  if (first->length.Get() < v_.PixelSize()) {
    c_.Pixel(P0, pen_);
    if (showLoose && (rec->end1Link.Get() < 128 || rec->end2Link.Get() < 128)) Circle(c_, P0, 3, 4);
    return;
  }

  const bool greyed = o_.tracks == ServerMapOptions::Greyed;
  // Two edges are drawn once the width survives the shift: 3500 does at zoomShift 11 but not at
  // 12, where a single curve remains.
  const bool wide = (rec->width1.Get() >> v_.zoomShift) > 0 && (kind & 0xE000) == 0x4000;
  if (wide) {
    // In greyed mode wide segments lose their edges and narrow path segments their curve.
    if (!greyed) {
      const double w1 = rec->width1.Get() * 8.192 + 0.5, w2 = rec->width2.Get() * 8.192 + 0.5;
      const auto& p = rec->points;
      // Subtracting as doubles avoids 32-bit overflow between distant points.
      const double dx1 = double(p[1].x) - p[0].x, dy1 = double(p[1].y) - p[0].y;
      const double dx2 = double(p[3].x) - p[2].x, dy2 = double(p[3].y) - p[2].y;
      const double a1 = dx1 == 0 && dy1 == 0 ? 0 : std::atan2(dy1, dx1);
      const double a2 = dx2 == 0 && dy2 == 0 ? 0 : std::atan2(dy2, dx2);
      // The offset is at right angles to the tangent: heading along +x, the angle is 0 and the
      // whole width goes into y. Each end has its own tangent and width, so the strip can taper.
      const int64_t d1x = int64_t(std::sin(a1) * w1 + 0.5), d1y = int64_t(std::cos(a1) * w1 + 0.5);
      const int64_t d2x = int64_t(std::sin(a2) * w2 + 0.5), d2y = int64_t(std::cos(a2) * w2 + 0.5);
      for (int sign : {1, -1}) {
        const canvas::ScreenPoint q[4] = {
            v_.ToScreen(p[0].x - sign * d1x, p[0].y + sign * d1y),
            v_.ToScreen(p[1].x - sign * d1x, p[1].y + sign * d1y),
            v_.ToScreen(p[2].x - sign * d2x, p[2].y + sign * d2y),
            v_.ToScreen(p[3].x - sign * d2x, p[3].y + sign * d2y)};
        c_.Bezier(q);
      }
    }
  } else if (!(greyed && store::IsPathSegment(rec))) {
    const canvas::ScreenPoint q[4] = {P0, P1, P2, P3};
    c_.Bezier(q);
  }

  if ((kind & 0xC000) == 0x4000) {
    if (showEnds) {
      c_.SetBrush(pen_);
      Circle(c_, P0, 2, 3);
      Circle(c_, P3, 2, 3);
      c_.SetBrush(kPlainBrush);
    }
    if (showLoose && rec->Layer() != 0x70) {
      if (rec->end1Link.Get() == 0) Circle(c_, P0, 3, 4);
      if (rec->end2Link.Get() == 0) Circle(c_, P3, 3, 4);
    }
    if (v_.zoomShift < 12 && isSwitch) {
      // The dot uses the mark's colour, not pen_, so an unmarked switch has a grey dot on its
      // yellow route.
      c_.SetPen(MarkColour(m), 1);
      c_.SetBrush(MarkColour(m));
      Circle(c_, P1, 5, 6);
    }
  }
  // Compared by the first slot, so selecting a switch highlights whichever route is drawn.
  // Segments shorter than a pixel have returned before this.
  if (first == o_.selectedSegment) {
    c_.SetPen(kWhite, 1);
    const canvas::ScreenPoint q[4] = {P0, P1, P2, P3};
    c_.Bezier(q);
  }
}

void ServerMapPainter::DrawCatenary(const VsfRecord* rec) {
  if (v_.zoomShift >= 13 || o_.tracks == ServerMapOptions::Greyed || !o_.traction) return;
  c_.SetPen(kCatenary, 1);
  c_.SetBrush(kCatenary);
  const auto& p = rec->points;
  const canvas::ScreenPoint e1 = v_.ToScreen(p[0].x, p[0].y), c1 = v_.ToScreen(p[1].x, p[1].y);
  const canvas::ScreenPoint c2 = v_.ToScreen(p[2].x, p[2].y), e2 = v_.ToScreen(p[3].x, p[3].y);
  c_.Line(e1, c1);
  Circle(c_, c1, 2, 3);
  // The second span is left out when its ends fall on the same pixel.
  if (c2.x != e2.x || c2.y != e2.y) c_.Line(c2, e2);
}

void ServerMapPainter::DrawMast(const VsfRecord* first) {
  if (v_.zoomShift > 14 || o_.tracks == ServerMapOptions::Greyed) return;
  const auto& p = first->points;
  const canvas::ScreenPoint P0 = v_.ToScreen(p[0].x, p[0].y), P1 = v_.ToScreen(p[1].x, p[1].y);
  c_.SetPen(MarkColour(Mark(first)), 1);
  c_.Line(P0, P1);

  // The radius is 1433 units rounded to pixels, but at least 4: 6 at zoomShift 7, and 4 from 8 on,
  // where the sum gives 3 or less.
  const int r = std::max(4, ((1433 >> v_.zoomShift) + 1) >> 1);
  double a = first->angle.Get();
  if (!std::isfinite(a)) a = 0;  // a damaged angle stands the mast upright rather than nowhere
  // Lamps are two radii apart, so neighbours touch.
  const double stepX = std::cos(a) * 2 * r, stepY = std::sin(a) * 2 * r;

  uint32_t code = first->U32At(kLampWordOffset);
  uint32_t lit = 0;
  if (code > 0 && code < 0x40000000u) {
    code = StripTrailingSevens(code);
    bool known = true;
    lit = LitLamps(code, first->U16At(kAspectWordOffset), &known);
    // Stored after stripping, in the form the table uses; a later unknown mast overwrites it.
    if (!known) unknownLampCode = code;
  }
  const int phase = o_.blinkPhase != 0 ? 1 : 0;
  for (int j = 0; j < 8; ++j) {
    // The first lamp is drawn even for digit 0, so a mast without lamps still shows one grey disc.
    // From zoomShift 12 on only lit lamps appear.
    if (((code & 7) != 0 || j == 0) && (v_.zoomShift < 12 || (lit & 1))) {
      const int cx = int(std::floor(j * stepX + P0.x + 0.5));
      const int cy = int(std::floor(P0.y - j * stepY + 0.5));
      uint32_t brush = kGrey;
      // A blinking lamp in phase 0 multiplies to index 0, grey; a steady one always uses its
      // digit.
      if (lit & 1) brush = LampColours[((lit & 0x10000) ? phase : 1) * (code & 7)];
      c_.SetBrush(brush);
      c_.Ellipse(cx - r, cy - r, cx + r + 1, cy + r + 1);
    }
    // Both words shift together to keep digit, lit bit and blink bit on the same lamp. A zero
    // digit leaves a gap, as j still advances.
    code >>= 3;
    lit >>= 1;
  }
  c_.SetBrush(kPlainBrush);
}

// ---------------------------------------------------------------- grid and cells

void ServerMapPainter::DrawGrid() {
  const int z = v_.zoomShift;
  // One kilometre in pixels, 15 at zoomShift 18. It reaches 0 from zoomShift 22, where the
  // remainders below would divide by zero.
  const int64_t g = int64_t(4096000) >> z;
  if (g <= 0) return;
  const int64_t imageW = c_.Width(), imageH = c_.Height();
  const int64_t cx = v_.centreX, cy = v_.centreY;
  // The remainder keeps its sign, so the first point may lie left of the image; the loops test for
  // that.
  const int64_t gx0 = (v_.halfW - (((cx >> z) + 1) >> 1)) % g;
  const int64_t gy0 = ((((cy >> z) + 1) >> 1) + v_.halfH) % g;
  for (int64_t x = gx0; x < imageW; x += g)
    for (int64_t y = gy0; y < imageH; y += g)
      if (x >= 0 && y >= 0) c_.Pixel({int32_t(x), int32_t(y)}, kGrey);

  if (cells && o_.cells) {
    // At zoomShift 18 a cell is only 15 pixels wide, so the third letter is dropped.
    const size_t length = z < 18 ? 3 : 2;
    // Kilometre column at the left edge: the origin in kilometres plus the edge at 8192000 units
    // per kilometre.
    int64_t c = int64_t(double(v_.originM[0]) / 1000 + double(cx - v_.PixelSize() * v_.halfW) / 8192000);
    const int64_t r0 = int64_t(double(v_.originM[1]) / 1000 + double(cy + v_.PixelSize() * v_.halfH) / 8192000);
    const int64_t ystart = ((v_.halfH - ((((-cy) >> z) + 1) >> 1)) % g) - (g >> 1) - 8;
    for (int64_t x = gx0 + (g >> 1) - 8; x < imageW; x += g, ++c) {
      if (c < 0 || c >= store::CellFile::kSide) continue;
      int64_t row = r0;
      for (int64_t y = ystart; y < imageH; y += g, --row) {
        if (row < 0 || row >= store::CellFile::kSide) continue;
        const uint16_t v = cells->ValueAt(int(c), int(row));
        if (v == 0) continue;
        // The two low bits are not part of the name. The rest is written in base 26: 2708 >> 2 =
        // 677 gives "BAB".
        const int id = v >> 2;
        char label[3] = {char('A' + id / 676), char('A' + (id / 26) % 26), char('A' + id % 26)};
        // No clash arises: the largest number, 16383, starts with Y, so Z is otherwise unused.
        if (label[0] == 'X') label[0] = 'Z';
        // The label has no terminator, so its length must be passed.
        c_.Text({Clamp32(x), Clamp32(y)}, std::string_view(label, length), kBlack, true);
      }
    }
  }

  // The screen row of store y = 0, drawn last so that its white points cover the grey ones.
  const int64_t axisY = (((cy >> z) + 1) >> 1) + v_.halfH;
  if (axisY >= 0 && axisY < imageH)
    for (int64_t x = gx0; x < imageW; x += g)
      if (x >= 0) c_.Pixel({int32_t(x), int32_t(axisY)}, kWhite);
  const int64_t axisX = ((((-cx) >> z) + 1) >> 1) + v_.halfW;
  if (axisX >= 0 && axisX < imageW)
    for (int64_t y = (v_.halfH - ((((-cy) >> z) + 1) >> 1)) % g; y < imageH; y += g)
      if (y >= 0) c_.Pixel({int32_t(axisX), int32_t(y)}, kWhite);
}
