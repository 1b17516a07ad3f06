/*
 * Paints the plan view of a store: background, map tiles, the records by their layer style, then
 * grid, cell codes, print frame, selection extras and markers on top. Draw fixes the zoom shift,
 * clip rectangle and display switches first, and the other drawing methods read them, so they
 * depend on Draw having run that far. Pen and Brush pass colours to the canvas and keep copies,
 * which DrawLine uses to restore a pen. Painting is not read-only: it records the print area in
 * the shared state and clears dangling links of the selected record.
 */
#include "editor/Mappainter.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "common/Mapy.h"
#include "platform/Numbers.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "store/Editing.h"
#include "store/Gradelines.h"
#include "store/Links.h"
#include "store/Storewide.h"
#include "store/Texts.h"

namespace editor {

using store::StorePoint;
using store::VsfRecord;

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x008000, kLime = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
constexpr uint32_t kMagenta = 0xFF00FF, kBlack = 0, kLineBrush = 0x7DAB7C;

// Rounds halves upwards (2.5 gives 3, -2.5 gives -2) and clamps before the cast, because
// converting a double outside the int range is undefined.
int32_t Round(double v) { return int32_t(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0)); }

ScreenPoint Offset(ScreenPoint p, int dx, int dy) { return {p.x + dx, p.y + dy}; }

// A link word names a record when it is at least 128; the low seven bits are its end code.
VsfRecord* Linked(uint32_t link) { return link >= 128 ? store::RecordById(link) : nullptr; }

// Index 3 is the end point; every other index gives the start point.
StorePoint PointAt(const VsfRecord* r, int index) { return r->points[index == 3 ? 3 : 0]; }

}  // namespace

// Red is the low byte, green the next. Up to 60 green rises beside full red, up to 120 red falls
// beside full green, and beyond that green alone fades: 30 gives 0x007FFF, 90 gives 0x00FF7F, 160
// gives 0x005500.
uint32_t SpeedColour(int v) {
  // Without a limit the track is drawn black, the colour of "no band".
  if (v < 0 || v > 160) return kBlack;
  int red = 0, green = 0;
  if (v <= 60) {
    red = 255, green = v * 255 / 60;
  } else if (v <= 120) {
    green = 255, red = (120 - v) * 255 / 60;
  } else {
    green = (180 - v) * 255 / 60;
  }
  return uint32_t(red) | uint32_t(green) << 8;
}

// The lowest bit of the code is dropped, so 2 and 3 share a colour, and the mask keeps the index
// within the eight entries.
uint32_t EnvironmentColour(int code) {
  static const uint32_t kColours[8] = {0x008000, 0xFFFFFF, 0x00FFFF, 0x000000,
                                       0x0000FF, 0x800000, 0xC0C0C0, 0xFF0000};
  return kColours[(code & 15) >> 1];
}

// The name joins the tile's column and row into one number. East 234500, north 567800 gives
// 23455678 for a 100 m tile; east 234000, north 567000 gives 23405670 for a kilometre tile. Any
// size other than 100 is treated as a kilometre.
std::string TileFileName(const std::string& setFolder, int tileMetres, int64_t east, int64_t north,
                         bool topographic) {
  if (tileMetres == 100) return setFolder + "\\" + std::to_string(east / 100 * 10000 + north / 100) + ".jpg";
  return std::string(topographic ? "pl1topo\\" : "pl500px\\") +
         std::to_string(east / 1000 * 100000 + north / 1000 * 10) + ".jpg";
}

MapPainter::MapPainter(MapCanvas& canvas, MapView& view, PaintState& state, const MapDisplay& display,
                       store::BinManager* store)
    : canvas_(canvas), view_(view), state_(state), display_(display), store_(store) {
  // The globals are tested at each call, not when the painter is made, so the loader simply yields
  // no picture while there is no store or map.
  tiles = [](const std::string& path, int width) -> const QImage* {
    return store::CurrentStore && CurrentMapy ? CurrentMapy->GetTile(path, width, false) : nullptr;
  };
  if (store::CurrentCellFile && store::CurrentCellFile->Loaded()) cells = store::CurrentCellFile;
}

// Colours and widths should go through here and Brush: a direct canvas call leaves pen_ and
// penWidth_ stale, and DrawLine reads both. SetHollowBrush bypasses brush_, so its callers set a
// brush again afterwards.
void MapPainter::Pen(uint32_t colour, int width, PenStyle style) {
  pen_ = colour, penWidth_ = width;
  canvas_.SetPen(colour, width, style);
}

void MapPainter::Brush(uint32_t colour) {
  brush_ = colour;
  canvas_.SetBrush(colour);
}

void MapPainter::Label(ScreenPoint p, const std::string& text) {
  canvas_.Text(Offset(p, -3, -18), text, kBlack, false);
}

void MapPainter::Draw() {
  // Cleared first, so that the area stays zero when no print frame is drawn in this pass.
  state_.PrintArea[0] = state_.PrintArea[1] = state_.PrintArea[2] = state_.PrintArea[3] = 0;
  store::RepaintNeeded = false;
  canvas_.Fill(state_.Background);
  Brush(state_.Background);
  if (!store_ || store_->SlotCount() == 0) return;
  store::CurrentStoreScope scope;
  // Helpers such as RecordById take no store argument, so the current store has to be this
  // painter's before any link is followed.
  store::CurrentStore = store_;
  view_.UpdateDrawCentre();
  z_ = view_.ZoomShift;
  // In this mode DrawLine leaves out outlines and path axes, and poles, signals, placed objects
  // and stitching are skipped.
  grey_ = display_.tracks == 2;

  if (display_.map) DrawTiles();

  // The visible rectangle in store units (8192 to the metre), widened by 2457600 units, or 300 m,
  // on each side. A pixel spans 2 << z_ units, so half a pixel is 1 << z_. North grows upwards
  // while screen rows grow downwards, hence the minus for the lower edge. The sums are made in 64
  // bits and clamped, since a far zoom can leave the 32-bit range.
  const int64_t w = canvas_.Width(), h = canvas_.Height();
  auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  clip_[0] = clamp32(view_.ViewCentreX + ((-1 - 2 * int64_t(view_.ScreenCentreX)) << z_) - 2457600);
  clip_[2] = clamp32(view_.ViewCentreX + ((2 * w - 2 * view_.ScreenCentreX - 1) << z_) + 2457600);
  clip_[1] = clamp32(view_.ViewCentreY - ((2 * h - 2 * view_.ScreenCentreY - 1) << z_) - 2457600);
  clip_[3] = clamp32(view_.ViewCentreY + ((2 * int64_t(view_.ScreenCentreY) + 1) << z_) + 2457600);

  // At shift 12 a pixel is 2 << 12 = 8192 units, exactly one metre, so the tests for z_ < 12 mean
  // finer than a metre per pixel. End marks in mode 1 ignore the zoom; in mode 2 they need that
  // finer view.
  ends_ = display_.ends == 1 || (display_.ends == 2 && z_ < 12);
  openEnds_ = display_.nullTrack && z_ < 16;
  polygon_ = display_.polygon && z_ < 12;
  near_ = z_ < 13;
  gradelines_ = state_.VisibleLayers & kLayerGradelines;

  // Must be settled before the records are drawn: DrawLine compares each path segment's signal
  // words with this id and draws a line to signalAt_ on a match. Zero switches that off.
  signalId_ = 0;
  if (z_ < 13 && state_.EditLayer == kLayerSignals && store::IsSignalOfType(state_.SelectedPoint, -1)) {
    signalId_ = store::IdOfRecord(state_.SelectedPoint);
    signalAt_ = S(state_.SelectedPoint->points[1]);
  }
  if (display_.tracks != 0) DrawRecords();
  DrawGrid();
  if (display_.cells) DrawCells();
  if (display_.printArea) DrawPrintFrame();
  const int32_t* box = state_.PointObjectBox;
  if (z_ < 12 && (box[0] | box[1] | box[2] | box[3]) != 0) {  // no box before a point object is shown
    const int32_t* b = box;
    ScreenPoint a = S(b[0], b[3]), c = S(b[2], b[1]);
    canvas_.Frame(a.x, a.y, c.x + 1, c.y + 1, kLime);
  }
  if (state_.Selected) DrawSelectedExtras();
  DrawMarkers();
  // One stroke a-b-c-a-d-c draws the four sides of the figure and its diagonal a-c.
  for (const CompoundArcFigure& f : state_.CompoundArcFigures) {
    Pen(kLime);
    ScreenPoint p[6] = {S(f.a), S(f.b), S(f.c), S(f.a), S(f.d), S(f.c)};
    canvas_.Polyline(p, 6);
  }
}

void MapPainter::DrawTiles() {
  // From shift 17 on a kilometre would be at most 31 pixels wide, so no tiles are fetched.
  if (!tiles || z_ >= 17) return;
  const bool hundred = z_ <= 10;
  const int tileMetres = hundred ? 100 : 1000;
  // Tile edge in pixels. The 100 m tiles serve up to shift 10, where the edge is 400 pixels, the
  // very width asked for. Kilometre tiles follow: 1000 pixels at shift 12 and 500 at shift 13,
  // again matching the widths asked for.
  const int64_t T = hundred ? (409600 >> z_) : (4096000 >> z_);
  if (T <= 0) return;
  const int64_t span = int64_t(tileMetres) * 1000;  // tile edge in millimetres
  const int64_t originEastMm = int64_t(state_.OriginEastM) * 1000,
                originNorthMm = int64_t(state_.OriginNorthM) * 1000;
  // The screen's upper left corner in millimetres of the outer coordinate system: store origin
  // plus view centre (8.192 units to the millimetre), less the pixels between corner and centre
  // turned into millimetres.
  const int64_t left = int64_t(originEastMm + view_.ViewCentreX / 8.192) - view_.ScreenCentreX * span / T;
  const int64_t top = int64_t(originNorthMm + view_.ViewCentreY / 8.192) + view_.ScreenCentreY * span / T;
  const int64_t firstColumn = left / span, firstRow = top / span;
  const int64_t x0 = (firstColumn * span - left) * T / span;
  // A row number names the tile's southern edge, so one tile height is taken off to reach its top.
  // With T = 1000 and the screen top 250 m above that edge, the first tile starts at 250 - 1000 =
  // -750. Rows then count down as y grows.
  const int64_t y0 = (top - firstRow * span) * T / span - T;
  const bool topographic = z_ <= 12;
  const int width = hundred ? 400 : topographic ? 1000 : 500;
  int64_t row = firstRow;
  for (int64_t y = y0; y < canvas_.Height(); y += T, --row) {
    int64_t column = firstColumn;
    for (int64_t x = x0; x < canvas_.Width(); x += T, ++column) {
      std::string name =
          TileFileName(state_.TileSetFolder, tileMetres, column * tileMetres, row * tileMetres, topographic);
      const QImage* picture = tiles(name, width);
      if (!picture) continue;
      // A kilometre picture of another width than the one asked for is left out; 100 m pictures
      // are accepted at any width.
      if (!hundred && picture->width() != width) continue;
      canvas_.Picture(*picture, int(x), int(y), int(T));
    }
  }
}

void MapPainter::DrawRecords() {
  const int count = store_->SlotCount();
  for (int i = 1; i < count; ++i) {
    VsfRecord* slot = store_->SlotAt(i);
    if (!slot) break;
    const int style = store::LayerStyleOf(slot);
    // The low four bits of the style choose the figure and bits 0x30 permit it; a record lacking
    // either is not drawn.
    if ((style & 15) == 0 || (style & 0x30) == 0) continue;
    if (!store::IsInRectangle(slot, clip_[0], clip_[1], clip_[2], clip_[3])) continue;
    // Bit 0x08 of the kind sends the search back to the slot before, until one without it is the
    // head. With the bit in slots 6 and 7 but not 5, slot 7 gets head 5. The walk stops short of
    // slot 0 and after kMaxRecordSlots steps. DrawLine takes geometry from the slot, and values
    // such as length, speed limit and signal words from the head.
    VsfRecord* head = slot;
    for (int back = 0; back < store::BinManager::kMaxRecordSlots && (head->kind & 0x08) && i - back > 1;
         ++back)
      head = store_->SlotAt(i - back - 1);
    switch (style & 15) {
      case 1:
      case 2:
        DrawLine(slot, head, style & 15);
        break;
      case 3:
        DrawTriangle(slot);
        break;
      case 4:
        DrawHeightPoint(slot);
        break;
      case 8:
        DrawPole(slot);
        break;
      case 9:
        DrawSignal(slot);
        break;
      case 12:
      case 13:
        DrawPlacedObject(slot, style & 15);
        break;
      case 14:
        DrawStitching(slot);
        break;
      default:
        break;
    }
  }
}

void MapPainter::DrawLine(VsfRecord* slot, VsfRecord* head, int style) {
  const int group = slot->Group();
  const int layer = slot->Layer();
  Brush(kLineBrush);
  uint32_t colour = pen_;
  int width = 1;
  PenStyle penStyle = PenStyle::Solid;
  const uint32_t markColour = state_.MarkColours[store::RecordMark(head) & 3];
  if (group == 4) {
    if (state_.GroupColouring) {
      colour = markColour;
    } else if (display_.archBlue) {
      colour = (slot->kind & 15) == 1 ? state_.StraightColour : state_.ArcColour;
    } else {
      // Modes 3, 5 and 6 take the colour from a linked record, mode 4 from the speed limit.
      // Without a link mode 3 falls back to code 0, which is green, while 5 and 6 give black. Mode
      // 5 reads the link of the slot itself, so parts of one record can differ in colour.
      switch (state_.ColourMode) {
        case 3: {
          VsfRecord* t = Linked(head->word84);
          colour = EnvironmentColour(t ? t->U16At(32) : 0);
          break;
        }
        case 4:
          colour = SpeedColour(store::ReadCompactLimit(head));
          break;
        case 5: {
          VsfRecord* b = Linked(slot->word88);
          colour = b ? uint32_t(b->I32At(44)) : kBlack;
          break;
        }
        case 6: {
          VsfRecord* s = Linked(head->word80);
          colour = s ? uint32_t(s->I32At(44)) : kBlack;
          break;
        }
        default:
          colour = uint32_t(store::LayerColours[0][head->Layer()]);
          break;
      }
    }
  } else if (group == 5) {
    // Modes from 3 on colour tracks by what they link to, so this group is left out altogether.
    if (state_.ColourMode >= 3) return;
    colour = state_.GroupColouring ? markColour : state_.LightPenColour;
  } else if (group == 6) {
    colour = state_.GroupColouring ? markColour : 0xFFFF00;
  } else if (group == 7) {
    // Layers of this group have visibility bits of their own, tested here because the layer style
    // alone does not hide them. A mark replaces the layer's usual colour.
    const bool marked = store::RecordMark(head) != 0;
    if (layer == 0x70) {
      if (!(state_.VisibleLayers & kLayerDirection)) return;
      colour = marked ? markColour : 0xCC0000;
      if (head == state_.DirectionLine) width = 2;
    } else if (layer == 0x71) {
      if (!gradelines_) return;
      colour = marked ? markColour : kGreen;
    } else if (layer == 0x72) {
      if (!(state_.VisibleLayers & kLayerCrossSections)) return;
      colour = marked ? markColour : kGreen;
      // Bit 0x80 overrides even a mark with a thick green line, dashed when 0x20 is set too; 0x20
      // alone gives a dotted line.
      if (slot->kind & 0x80) {
        colour = kGreen, width = 3;
        if (slot->kind & 0x20) penStyle = PenStyle::Dash;
      } else if (slot->kind & 0x20) {
        penStyle = PenStyle::Dot;
      }
    } else if (layer == 0x79) {
      if (!(state_.VisibleLayers & kLayerWalls)) return;
      colour = marked ? markColour : kMagenta;
    }
  }
  // Comes after the group colours so that it overrides them; a selected direction line shows as
  // selected.
  if (head == state_.Selected)
    colour = kLime;
  else if (head == state_.DirectionLine)
    colour = kBlue;
  Pen(colour, width, penStyle);

  const StorePoint& s0 = slot->points[0];
  ScreenPoint p0 = S(s0);
  // A record shorter than one pixel becomes a dot, which spares the curve work below. Kinds from
  // 0x7000 on are exempt and always get their full figure.
  if (slot->kind < 0x7000 && head->length < view_.UnitsPerPixel) {
    canvas_.Pixel(p0, colour);
    if (openEnds_ && (slot->end1Link < 128 || slot->end2Link < 128)) canvas_.Circle(p0, 3);
    return;
  }
  ScreenPoint p[4];
  p[0] = p0;
  p[3] = S(slot->points[3]);
  p[2] = S(slot->points[2]);
  // For style 1 the second control point is not read from the store but set a third of the way
  // along: from x = 0 to x = 90 it lies at 30. The selection square below uses it as well.
  p[1] = style != 1 ? S(slot->points[1]) : ScreenPoint{(2 * p0.x + p[3].x) / 3, (2 * p0.y + p[3].y) / 3};

  // Widths are in millimetres. The outline appears while the width shifted by the zoom is not
  // zero: 1435 still gives 1 at shift 10 but 0 at shift 11, where the axis is drawn instead.
  const bool outline = (slot->width1 >> z_) != 0 && slot->kind < 0x7000 && state_.ColourMode < 3;
  ScreenPoint left[4], right[4];
  double a1 = 0;
  if (outline) {
    // Half the width in store units: 8.192 units to the millimetre, halved, is 4.096.
    const double w1 = slot->width1 * 4.096 + 0.5, w2 = slot->width2 * 4.096 + 0.5;
    const StorePoint* sp = slot->points;
    auto angle = [](const StorePoint& a, const StorePoint& b) {
      double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
      return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
    };
    a1 = angle(sp[0], sp[1]);
    const double a2 = angle(sp[2], sp[3]);
    // Moves the first two control points across the starting direction and the last two across the
    // final one, so the border follows a width that changes along the way. Side 1 is left of the
    // direction of travel: for a line running due east it shifts the curve north.
    auto offsets = [&](double wa, double wb, ScreenPoint* out, int side) {
      const double o1x = std::trunc(wa * std::sin(a1) + 0.5), o1y = std::trunc(wa * std::cos(a1) + 0.5);
      const double o2x = std::trunc(wb * std::sin(a2) + 0.5), o2y = std::trunc(wb * std::cos(a2) + 0.5);
      for (int k = 0; k < 4; ++k) {
        const double ox = k < 2 ? o1x : o2x, oy = k < 2 ? o1y : o2y;
        out[k] = S(int64_t(sp[k].x) - int64_t(side * ox), int64_t(sp[k].y) + int64_t(side * oy));
      }
    };
    offsets(w1, w2, left, 1);
    offsets(w1, w2, right, -1);
    if (!grey_ && (slot->kind & 0xF018) != 0x4018 && layer >= 0x50 && layer <= 0x6F) {
      // The linked record adds a strip outside each border, in millimetres. A negative word at +30
      // gives left (+32) and right (+36) separately; otherwise both sides get the sum, so 500 and
      // 1500 put a curve 2000 mm outside each border. A strip of zero is not drawn.
      if (VsfRecord* bed = Linked(slot->word88)) {
        double l, r;
        if (bed->I16At(30) < 0) {
          l = bed->I16At(32), r = bed->U16At(36);
        } else {
          l = r = double(bed->I16At(32)) + bed->U16At(36);
        }
        ScreenPoint extra[4];
        if (l != 0) {
          offsets(w1 + l * 8.192, w2 + l * 8.192, extra, 1);
          canvas_.Bezier(extra);
        }
        if (r != 0) {
          offsets(w1 + r * 8.192, w2 + r * 8.192, extra, -1);
          canvas_.Bezier(extra);
        }
      }
    }
    if ((slot->kind & 0xF018) == 0x4018 && !grey_ && z_ < 13 && state_.EditLayer == kLayerTracks) {
      // Bits 0 and 1 give the side (1 left, 2 right, others no mark) and the next four bits the
      // colour. The value 9 means left with colour 9 >> 2 = 2, green. The mark stands 12288 units,
      // 1.5 m, beside the start point.
      const uint32_t drive = slot->word100;
      const int side = int(drive & 3);
      if (side == 1 || side == 2) {
        static const uint32_t kDriveColours[16] = {0,        0x0000FF, 0x008000, 0x000080, 0xFF0000, 0xFF00FF,
                                                   0x800000, 0x808080, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                                   0xFF0000, 0xFF00FF, 0x800000, 0xFFFFFF};
        const double d = 12288.0 * (side == 1 ? 1 : -1);
        ScreenPoint c = S(int64_t(sp[0].x) - int64_t(std::trunc(d * std::sin(a1) + 0.5)),
                          int64_t(sp[0].y) + int64_t(std::trunc(d * std::cos(a1) + 0.5)));
        const uint32_t saved = pen_;
        Brush(kDriveColours[(drive >> 2) & 15]);
        canvas_.Circle(c, 4);
        Brush(state_.Background);
        Pen(saved, width, penStyle);
      }
    }
  }
  if (polygon_ && (slot->kind & 0xC01F) != 0x4001) canvas_.Polyline(p, 4);
  // Either the axis or the two borders are drawn, never both. The pen goes back to one pixel after
  // a thick axis, so that the end circles below stay thin.
  if (!outline) {
    if (!(store::IsPathSegment(slot) && grey_)) canvas_.Bezier(p);
    if (penWidth_ != 1) Pen(pen_, 1);
  } else if (!grey_) {
    canvas_.Bezier(left);
    canvas_.Bezier(right);
  }

  // A fan of triangles, all with a corner at this line's end point. The first takes in the start
  // point and the linked cross-section; each further one joins two successive cross-sections, up
  // to the number at +80. Bit 0 of the link chooses which end of the sections is used and also the
  // direction of the walk. Sections with bit 0x20 are passed over.
  if (layer == 0x79 && z_ < 12 && slot->nameLink != 0 && slot->U16At(80) != 0) {
    VsfRecord* c = Linked(slot->nameLink);
    if (c && store::IsCrossSection(c)) {
      const int index = (slot->nameLink & 1) ? 3 : 0;
      Pen(kGreen, head == state_.Selected ? 2 : 1);
      ScreenPoint first[3] = {p[3], S(PointAt(c, index)), p0};
      canvas_.Polyline(first, 3);
      const int n = slot->U16At(80);
      int budget = 100000;  // a ring of neighbours in a damaged store ends the walk
      for (int k = 1; k < n && c && budget > 0; ++k) {
        VsfRecord* next = c;
        for (; budget > 0 && next; --budget) {
          next = index == 3 ? store::NeighbourAtEnd(next) : store::NeighbourAtStart(next);
          if (!next || !(next->kind & 0x20)) break;
        }
        if (!next) break;
        ScreenPoint part[3] = {p[3], S(PointAt(next, index)), S(PointAt(c, index))};
        canvas_.Polyline(part, 3);
        c = next;
      }
      Pen(kGreen, 1);
    }
  }

  if (slot->kind >= 0x4000 && slot->kind <= 0x7FFF) {
    // Slots of a record are contiguous, so the pointer difference is the slot's place in it. Bits
    // 1 to 6 of DirectionLineEnd hold the same number: 5 means slot 2.
    const int slotIndex = int(slot - head);
    if (head == state_.DirectionLine && slotIndex == int((state_.DirectionLineEnd >> 1) & 63)) {
      const uint32_t saved = pen_;
      Pen(kBlue, 2);
      // Extends the end tangent to three times its control arm: with the end at x = 100 and the
      // control point at 90, the line starts at 70.
      canvas_.Line({p[3].x + 3 * (p[2].x - p[3].x), p[3].y + 3 * (p[2].y - p[3].y)}, p[3]);
      Pen(saved, 1);
    } else if (ends_) {
      Brush(pen_);
      canvas_.Circle(p0, 2);
      canvas_.Circle(p[3], 2);
      Brush(state_.Background);
    }
    if (openEnds_ && layer != 0x70) {
      if (slot->end1Link == 0) canvas_.Circle(p0, 3);
      if (slot->end2Link == 0) canvas_.Circle(p[3], 3);
    }
    if (signalId_ && store::IsPathSegment(slot)) {
      const uint32_t saved = pen_;
      // Word 96 belongs to the start and word 100 to the end. The low seven bits are masked off
      // for the comparison because they carry a code, whose bit 0 turns the line red.
      for (int k = 0; k < 2; ++k) {
        const uint32_t word = k == 0 ? head->word96 : head->word100;
        if ((word & ~0x7Fu) != signalId_) continue;
        Pen(word & 1 ? kRed : kWhite);
        canvas_.Line(k == 0 ? p0 : p[3], signalAt_);
      }
      Pen(saved);
    }
    if (layer == 0x72) {
      Pen(pen_, 1);
      // Joins the section's ends to the next section, passing over those with bit 0x20; the step
      // limit ends a walk through a ring.
      if (((slot->flags & 0x08) || slot == state_.Selected) && !(slot->kind & 0x24)) {
        VsfRecord* n = store::NeighbourAtEnd(slot);
        for (int guard = 0; guard < 1000 && n && store::IsCrossSection(n) && (n->kind & 0x20); ++guard)
          n = store::NeighbourAtEnd(n);
        VsfRecord* a = n;
        VsfRecord* b = n;
        int ia = 0, ib = 3;
        // Bit 1 replaces the partner of the start point, bit 2 that of the end point, and bit 0
        // picks which end of the replacement is used. Low bits 5 therefore join this end to the
        // other record's end point. A replacement link that names no record suppresses its line.
        const uint32_t w80 = slot->word80;
        if ((w80 & 7) >= 2) {
          VsfRecord* other = Linked(w80 & ~0x7Fu);
          const int index = (w80 & 1) ? 3 : 0;
          if (w80 & 2) a = other, ia = index;
          if (w80 & 4) b = other, ib = index;
        }
        if (a && store::IsCrossSection(a)) canvas_.Line(p0, S(PointAt(a, ia)));
        if (b && store::IsCrossSection(b)) canvas_.Line(p[3], S(PointAt(b, ib)));
      }
      if (near_ && (slot->kind & 0x03)) {
        const ScreenPoint c = S(slot->points[1]);
        Brush(kWhite);
        canvas_.Circle(c, 2);
        Brush(state_.Background);
        if (z_ < 12)
          canvas_.Text(Offset(c, -10, 7), plat::FormatFloat("0.0", slot->value * 1e-6), kBlack, false);
      }
    }
  }

  if (slot == state_.Selected) {
    Brush(kLime);
    if (slot->kind >= 0x7000 || head->length >= 64 * int64_t(view_.UnitsPerPixel)) {
      Label(p0, "1");
      Label(p[3], "2");
    }
    if (style != 1) {
      // Two characters for each value of bits 1 and 2 of the kind: 0 "B:", 1 "R=", 2 "?-", 3 "P:".
      // A single-slot record keeps the number in its offset, a longer one at +116 of its second
      // slot. Divided by 8192, a stored 2457600 shows as 300.
      static const char kPairs[] = "B:R=?-P:";
      const int pair = (slot->kind >> 1) & 3;
      const int32_t value = slot->count == 1 ? slot->offset.Get() : (slot + 1)->I32At(116);
      Label({(p0.x + p[3].x) / 2, (p0.y + p[3].y) / 2},
            std::string(kPairs + 2 * pair, 2) + plat::FormatFloat("0.###", value / 8192.0));
    }
    // The square turns blue when the segment hangs on a base record or is a fixed cross-section.
    // Cross-sections then use their stored point, since the computed control point may lie
    // elsewhere.
    ScreenPoint square = p[1];
    if (slot->baseLink != 0 || store::IsCrossSectionFixed(slot)) {
      Pen(kBlue);
      Brush(kBlue);
      if (store::IsCrossSection(slot)) square = S(slot->points[1]);
    }
    canvas_.Rectangle(square.x - 3, square.y - 3, square.x + 4, square.y + 4);
    Brush(state_.Background);
  }
}

void MapPainter::DrawTriangle(VsfRecord* r) {
  if (!(state_.VisibleLayers & kLayerTerrain)) return;
  const ScreenPoint v[4] = {S(r->points[1]), S(r->points[2]), S(r->points[3]), S(r->points[1])};
  Pen(0xA0A0A0);
  canvas_.Polyline(v, 4);
  if ((state_.EditLayer == kLayerTerrain || state_.EditLayer == kLayerWalls) && z_ < 15) {
    uint32_t colour = (r->kind & 0x80) ? kGreen : 0xC0C0C0;
    // Setting the low byte to 255 tints the circle without losing its base colour: green 0x008000
    // becomes 0x0080FF. It happens as soon as one of the three fields is zero.
    if (r->baseLink == 0 || r->offset == 0 || r->length == 0) colour |= kRed;
    Brush(colour);
    canvas_.Circle(S(r->points[0]), 3);
    Brush(state_.Background);
  }
  if (state_.EditLayer == kLayerTerrain) {
    // Sides without a neighbour are drawn thick. nameLink belongs to side 1-2, end1Link to 2-3 and
    // end2Link to 3-1, the order DrawSelectedExtras relies on too.
    Pen(0xA0A0A0, 3);
    if (r->nameLink == 0) canvas_.Line(v[0], v[1]);
    if (r->end1Link == 0) canvas_.Line(v[1], v[2]);
    if (r->end2Link == 0) canvas_.Line(v[2], v[0]);
    Pen(0xA0A0A0, 1);
  }
}

// Shown according to the edited group, not the visible ones. The height is stored in 1/8192 m and
// written in metres.
void MapPainter::DrawHeightPoint(VsfRecord* r) {
  if (!(state_.EditLayer & (kLayerGradelines | kLayerTerrain))) return;
  const ScreenPoint p = S(r->points[1]);
  Pen(kMagenta);
  Brush(kMagenta);
  canvas_.Circle(p, 2);
  Brush(state_.Background);
  if (z_ < 12)
    canvas_.Text(Offset(p, -10, 7), plat::FormatFloat("0.00", r->points[1].z / 8192.0), kBlack, false);
}

// Draws a bar across the given angle, moved L pixels along it, forwards or backwards by sign. L is
// half of 1433 >> z_, rounded: 11 at shift 6, and never less than 4. For a bracket code the pen is
// left white even when the zoom suppresses the bar, so a caller wanting another colour must set it
// afterwards.
void MapPainter::DrawPlateTick(ScreenPoint at, int code, float angle, int sign) {
  if (code != '[' && code != ']') return;
  Pen(kWhite);
  if (z_ >= 12) return;
  int L = ((1433 >> z_) + 1) >> 1;
  if ((1433 >> z_) < 7) L = 4;
  const double s = std::sin(angle), c = std::cos(angle);
  canvas_.Line({at.x + Round(-s * L + sign * c * L), at.y + Round(-c * L - sign * s * L)},
               {at.x + Round(s * L + sign * c * L), at.y + Round(c * L - sign * s * L)});
}

void MapPainter::DrawPole(VsfRecord* r) {
  if (z_ >= 13 || grey_ || !(state_.VisibleLayers & kLayerTraction)) return;
  const ScreenPoint p0 = S(r->points[0]), p1 = S(r->points[1]), p2 = S(r->points[2]), p3 = S(r->points[3]);
  const float a = r->angle;
  const int c = r->Bytes()[108] & 0x7F;
  // The bracket and the sign of the value each flip the direction: '[' with a value of zero or
  // more gives -1, with a negative value +1, and ']' the reverse.
  const int sign = ((c == '[') != (r->value < 0)) ? -1 : 1;
  DrawPlateTick(p1, c, a, sign);
  if (c == '#' || c == '[' || c == ']') {
    Brush(kWhite);
    if (z_ < 12) canvas_.Text(Offset(p1, -10, 7), store::GetPlateKilometreText(r), kBlack, false);
  } else {
    Brush(0x00B0FF);
  }
  Pen(0x00B0FF, r == state_.SelectedPoint ? 3 : 1);
  if (p2.x != p3.x || p2.y != p3.y) canvas_.Line(p2, p3);
  Pen(0x00B0FF);
  if (r->baseLink != 0) {
    Pen(kMagenta);
    Brush(kMagenta);
  }
  if (r->count >= 1) canvas_.Circle(p1, r->count == 1 ? 2 : 4);
  if (r->Layer() == 0x8E) Pen(0xC0C0C0);
  canvas_.Line(p0, p1);
  if (z_ < 10 && r->count == 1) {
    if (VsfRecord* file = Linked(r->word84)) {
      // Half the plate's size in pixels, from millimetres: 1000 at shift 4 gives 4096 >> 4 = 256,
      // then 128. A plate with a half height of one pixel or less is not outlined.
      const int hw = ((int(std::trunc(file->I32At(20) * 4.096)) >> z_) + 1) >> 1;
      const int hh = ((int(std::trunc(file->I32At(24) * 4.096)) >> z_) + 1) >> 1;
      if (hh > 1) {
        // The sine is negated because screen y grows downwards.
        const double c1 = std::cos(a), s1 = -std::sin(a);
        auto corner = [&](int u, int v) {
          return ScreenPoint{p1.x + Round(u * hw * c1 - v * hh * s1),
                             p1.y + Round(u * hw * s1 + v * hh * c1)};
        };
        Pen(kBlack);
        ScreenPoint box[5] = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1), corner(-1, -1)};
        canvas_.Polyline(box, 5);
      }
    }
  }
  Brush(state_.Background);
}

void MapPainter::DrawSignal(VsfRecord* r) {
  if (z_ >= 12 || !(state_.VisibleLayers & kLayerSignals) || grey_) return;
  const ScreenPoint p0 = S(r->points[0]), p1 = S(r->points[1]);
  const double a = r->angle;
  const double s = std::sin(a), c = std::cos(a);
  int L = ((1433 >> z_) + 1) >> 1;
  if ((1433 >> z_) < 7) L = 4;
  Pen(kBlack);
  canvas_.Line(p0, p1);
  canvas_.Line({p1.x - Round(s * L), p1.y - Round(c * L)}, {p1.x + Round(s * L), p1.y + Round(c * L)});
  // The first lamp or the icon sits one radius beyond the post's foot point, along the signal's
  // angle.
  const ScreenPoint centre = {p0.x + Round(c * L), p0.y - Round(s * L)};
  const uint32_t word = r->U32At(104);
  // Bit 30 selects an icon of 8 by 8 pixels: the low four bits are its column and the next four
  // its row, so 0x40000023 takes the one at (24, 16). Low byte 0 shows nothing.
  if (word & 0x40000000u) {
    if ((word & 0xFF) != 0 && state_.Icons)
      canvas_.Icon(*state_.Icons, int(word & 15) * 8, int(word >> 4 & 15) * 8, centre.x - 4, centre.y - 4);
  } else {
    static const uint32_t kLights[8] = {kBlack, kRed, kLime, 0x00C0FF, 0xFF4040, kWhite, kBlack, kBlack};
    int place = 0;
    int shiftX = 0, shiftY = 0;
    bool shifted = false;
    // Ten codes of three bits, lowest first, one lamp diameter apart: 17 is 1 + 2 * 8, a red lamp
    // followed by a lime one. The first code 7 moves the lamps after it sideways by one radius; a
    // further 7 moves them to the other side and starts again at the centre. Trailing zero codes
    // are not drawn, yet a word of 0 still shows one black lamp.
    for (int g = 0; g < 10; ++g) {
      const int light = int(word >> (3 * g) & 7);
      if (light == 7) {
        if (!shifted) {
          shiftX = -Round(L * s), shiftY = -Round(L * c);
          shifted = true;
        } else {
          shiftX = -shiftX, shiftY = -shiftY;
          place = 0;
        }
      } else {
        Brush(kLights[light]);
        canvas_.Circle(
            {centre.x + Round(place * 2 * L * c) + shiftX, centre.y - Round(place * 2 * L * s) + shiftY}, L);
        ++place;
      }
      const uint32_t rest = g + 1 < 10 ? (word & 0x3FFFFFFFu) >> (3 * (g + 1)) : 0;
      if (rest == 0 || place >= 8) break;
    }
    Brush(state_.Background);
  }
  if (z_ < 11) canvas_.Text(Offset(p0, -10, 7), store::GetObjectText(r), kBlack, false);
  if (r == state_.SelectedPoint) {
    canvas_.SetHollowBrush();
    auto ring = [&](double metres, uint32_t colour) {
      // Limited before the cast, because a fine zoom could push the radius out of the int range.
      const int radius = int(std::min(metres * 8192.0 / view_.UnitsPerPixel, 1e6));
      Pen(colour);
      canvas_.Circle(p1, radius);
    };
    // Unless the low three bits of the kind are 1, one ring shows the range decoded from byte 103,
    // or rings at 50 m and 100 m stand in when it is zero. Otherwise two signed words give the
    // rings, rounded down to tens: 57 draws 50 m. Their signs choose the colours.
    if ((r->kind & 7) != 1) {
      const int range = store::DecodeCompactValue(r->Bytes()[103]);
      if (range != 0) {
        ring(range, kRed);
      } else {
        ring(50, kRed);
        ring(100, kRed);
      }
    } else {
      const int a92 = r->I16At(92), a94 = r->I16At(94);
      if (a92 != 0) ring(std::abs(a92) / 10 * 10, a92 > 0 ? kBlue : 0x00FFFF);
      if (a94 != 0) ring(std::abs(a94) / 10 * 10, a94 > 0 ? kRed : kLime);
    }
    Brush(state_.Background);
  }
}

void MapPainter::DrawPlacedObject(VsfRecord* r, int style) {
  if (z_ >= 14 || grey_) return;
  const int layer = r->Layer();
  if (!(state_.VisibleLayers & (layer == 0x74 ? kLayerArcParams : kLayerPointObjects))) return;
  const ScreenPoint p1 = S(r->points[1]), p0 = S(r->points[0]), p2 = S(r->points[2]), p3 = S(r->points[3]);
  const ScreenPoint q = S(r->I32At(92), r->I32At(96));
  Pen(layer == 0xA6 ? kGreen : kMagenta);
  if (style == 13) {
    canvas_.SetHollowBrush();
    canvas_.Ellipse(std::min(q.x, p3.x), std::min(q.y, p3.y), std::max(q.x, p3.x) + 1,
                    std::max(q.y, p3.y) + 1);
    canvas_.Line(p1, p0);
  } else if (layer == 0x74) {
    canvas_.Line(p1, p0);
    ScreenPoint v[3] = {p2, p1, p3};
    canvas_.Polyline(v, 3);
    Brush(kRed);
    canvas_.Circle(S(r->I32At(80), r->I32At(84)), 2);
    Brush(kBlue);
    canvas_.Circle(q, 2);
  } else {
    // One stroke draws the stem from p1 to p0 and then the four-sided outline back to p0.
    ScreenPoint v[6] = {p1, p0, q, p2, p3, p0};
    canvas_.Polyline(v, 6);
  }
  if (layer == 0xA8 || layer == 0xA9) {
    int c = r->Bytes()[108] & 0x7F;
    // When the first code byte is 19 or less, the second one decides what is shown.
    if (c <= 19) c = r->Bytes()[109] & 0x7F;
    const int sign = ((r->Bytes()[108] & 0x7F) == '[') != (r->value < 0) ? -1 : 1;
    DrawPlateTick(p0, c, r->angle, sign);
    if (c == '#' || c == '[' || c == ']') {
      Brush(kWhite);
      if (z_ < 12) canvas_.Text(Offset(p0, -10, 7), store::GetPlateKilometreText(r), kBlack, false);
    } else {
      Brush(kMagenta);
    }
    if (z_ < 10) {
      if (VsfRecord* file = Linked(r->word84)) {
        // Here the full height is needed, hence 8.192 units to the millimetre where DrawPole uses
        // half of that.
        const int h = ((int(std::trunc(file->I32At(24) * 8.192)) >> z_) + 1) >> 1;
        if (h > 1) {
          const int dx = Round(h * std::sin(r->angle)), dy = Round(h * std::cos(r->angle));
          Pen(kBlack);
          // Only the first four points are drawn: the side from p0 to p3 already stands in the
          // object's outline, as does the side from q to p2 for the second plate.
          ScreenPoint o[5] = {p3, {p3.x - dx, p3.y - dy}, {p0.x - dx, p0.y - dy}, p0, p3};
          canvas_.Polyline(o, 4);
          if (layer == 0xA9) {
            ScreenPoint o2[4] = {q, {q.x + dx, q.y + dy}, {p2.x + dx, p2.y + dy}, p2};
            canvas_.Polyline(o2, 4);
          }
        }
      }
    }
  } else {
    Brush(kMagenta);
    if (layer == 0xA7 || layer == 0xAF)
      canvas_.Text(Offset(p1, -10, 7), store::GetObjectName(r), kBlack, false);
  }
  canvas_.Circle(p1, 4);
  Brush(state_.Background);
}

void MapPainter::DrawStitching(VsfRecord* r) {
  if (!(state_.EditLayer & kLayerGradelines) || z_ >= 13 || grey_ ||
      !(state_.VisibleLayers & kLayerStitching))
    return;
  const ScreenPoint p1 = S(r->points[1]), p0 = S(r->points[0]);
  Pen(r == state_.Selected ? kLime : kRed);
  canvas_.Line(p1, p0);
  canvas_.Circle(p1, 4);
  // The links stand in the rest of the record: at most as many as its slots hold.
  const int capacity = (std::max<int>(r->count, 1) * 128 - 88) / 4;
  // The stored number of links is not trusted beyond the record's size. One slot holds (128 - 88)
  // / 4 = 10 links, two hold 42; link 11 stands at byte 128, which is byte 0 of the second slot.
  const int n = std::clamp<int>(r->I32At(80), 0, capacity);
  ScreenPoint a = p1, previous = p0;
  for (int k = 1; k <= n; ++k) {
    // The links run on from +88 into the record's further slots (a record's slots are contiguous).
    const int offset = 88 + 4 * (k - 1);
    const uint32_t link = (r + offset / 128)->U32At(offset % 128);
    const VsfRecord* linked = Linked(link);
    if (!linked) continue;
    const ScreenPoint nk = S(linked->points[(link & 1) ? 3 : 0]);
    // Each link adds a triangle on the last side. Normally the first corner moves along, which
    // gives a strip; with bit 0x20 it stays at p1, which gives a fan. Links that name no record
    // are skipped without disturbing the corners.
    ScreenPoint v[3] = {a, nk, previous};
    canvas_.Polyline(v, 3);
    if (!(r->kind & 0x20)) a = previous;
    previous = nk;
  }
}

void MapPainter::DrawGrid() {
  // One kilometre in pixels. At extreme zooms it shifts down to zero, which would divide by zero
  // below and never advance the loops.
  const int64_t pitch = 4096000 >> z_;
  if (pitch <= 0) return;
  // The phase comes from the store origin's own pixel: the clamped one of the figures would put
  // the grid off (or out of sight) once the origin lies some 65 km away at the finest zooms.
  int64_t ox, oy;
  view_.WorldToScreen64(0, 0, ox, oy);
  // The remainder of a negative number is negative in C++, so the pitch is added: -30 with a pitch
  // of 100 starts at 70.
  auto first = [pitch](int64_t at) {
    int64_t m = at % pitch;
    return m < 0 ? m + pitch : m;
  };
  const int w = canvas_.Width(), h = canvas_.Height();
  for (int64_t x = first(ox); x < w; x += pitch)
    for (int64_t y = first(oy); y < h; y += pitch) canvas_.Pixel({int32_t(x), int32_t(y)}, kBlack);
  // The dots on the two axes through the store origin are painted over in white.
  if (oy >= 0 && oy < h)
    for (int64_t x = first(ox); x < w; x += pitch) canvas_.Pixel({int32_t(x), int32_t(oy)}, kWhite);
  if (ox >= 0 && ox < w)
    for (int64_t y = first(oy); y < h; y += pitch) canvas_.Pixel({int32_t(ox), int32_t(y)}, kWhite);
}

void MapPainter::DrawCells() {
  if (!cells) return;
  int32_t west, north, east, south;
  view_.ScreenToWorld(0, 0, west, north);
  view_.ScreenToWorld(canvas_.Width(), canvas_.Height(), east, south);
  const int64_t km = 8192000;
  // Plain division would round towards zero and merge the cells on both sides of the origin;
  // rounded down, one unit west of it lies in cell -1.
  auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  for (int64_t e = floorDiv(west, km); e <= floorDiv(east, km); ++e) {
    for (int64_t n = floorDiv(south, km); n <= floorDiv(north, km); ++n) {
      const int64_t column = e + state_.OriginEastM / 1000, row = n + state_.OriginNorthM / 1000;
      if (column < 0 || column > 999 || row < 0 || row > 999) continue;
      const uint16_t v = cells->ValueAt(int(column), int(row));
      if (v == 0) continue;
      // The low two bits are dropped and the rest is a three-digit number in base 26. A value of
      // 2924 gives 731 = 1 * 676 + 2 * 26 + 3, the letters B, C and D.
      const int id = v >> 2;
      char l1 = char('A' + (id / 676) % 26), l2 = char('A' + (id / 26) % 26), l3 = char('A' + id % 26);
      // Each letter sets one colour byte from 150 to 250. This has to precede the replacements
      // below, which change only the text shown.
      const uint32_t colour = uint32_t(150 + 4 * (l3 - 'A')) | uint32_t(150 + 4 * (l2 - 'A')) << 8 |
                              uint32_t(150 + 4 * (l1 - 'A')) << 16;
      if (l1 == 'X') l1 = 'Z';
      const std::string code = {l1, l2 == 'Q' ? '+' : l2, l3};
      const ScreenPoint centre = S(e * km + km / 2, n * km + km / 2);
      Brush(colour);
      canvas_.Text(Offset(centre, -8, -8), code, kBlack, true);
    }
  }
  Brush(state_.Background);
}

void MapPainter::DrawPrintFrame() {
  // The sheet (29 x 20 cm lying, 20 x 29 standing) at 1 : 200000 / k, centred on the draw centre.
  const double widthCm = display_.horizontal ? 29 : 20, heightCm = display_.horizontal ? 20 : 29;
  // PrintScale 8 makes one centimetre of the sheet 250 m, so the long side covers 7250 m. Values
  // below 1 count as 1, which also keeps the division valid.
  const double metresPerCm = 2000.0 / std::max(state_.PrintScale, 1);
  const double pixelsPerCm = metresPerCm * 8192.0 / view_.UnitsPerPixel;
  const int w = int(std::min(widthCm * pixelsPerCm, 1e6)), h = int(std::min(heightCm * pixelsPerCm, 1e6));
  const ScreenPoint c = S(view_.DrawCentreX, view_.DrawCentreY);
  int* area = state_.PrintArea;
  area[0] = c.x - w / 2, area[1] = c.y - h / 2, area[2] = area[0] + w, area[3] = area[1] + h;
  canvas_.Frame(area[0], area[1], area[2], area[3], kMagenta);
}

void MapPainter::DrawSelectedExtras() {
  VsfRecord* s = state_.Selected;
  if (store::IsTriangle(s)) {
    Pen(kLime);
    Brush(kLime);
    const ScreenPoint v[4] = {S(s->points[1]), S(s->points[2]), S(s->points[3]), S(s->points[1])};
    Label(v[0], "1");
    Label(v[1], "2");
    Label(v[2], "3");
    canvas_.Polyline(v, 4);
    Brush(0x808080);
    const ScreenPoint centre = S(s->points[0]);
    const uint32_t pens[3] = {kRed, kGreen, kBlue};
    // The neighbour and the record linked at +68, +72 or +76 share a colour for each index: red,
    // green, blue.
    const uint32_t edges[3] = {s->nameLink, s->end1Link, s->end2Link};
    for (int i = 0; i < 3; ++i) {
      Pen(pens[i]);
      if (VsfRecord* n = Linked(edges[i])) canvas_.Line(centre, S(n->points[0]));
      if (VsfRecord* p = Linked(s->U32At(68 + 4 * i))) canvas_.Line(centre, S(p->points[1]));
    }
    Brush(state_.Background);
    return;
  }
  const bool path = store::IsPathSegment(s);
  if ((path || s->kind == 0x7101 || store::IsCrossSection(s)) && s->baseLink != 0) {
    if (VsfRecord* base = store::BaseRecordOf(s); base && base->kind != 0) {
      Pen(kBlue);
      canvas_.Line(S(s->points[1]), S(base->points[1]));
    } else {
      s->baseLink = 0;  // the base was deleted: the dangling link goes
    }
  }
  if (s->nameLink != 0 && s->Layer() != 0x70) {
    if (VsfRecord* parent = Linked(s->nameLink); parent && parent->kind != 0) {
      Pen(kGreen);
      canvas_.Line(S(s->points[1]), S(parent->points[1]));
    } else {
      // This writes to the store during painting: a link that names no record, or one whose kind
      // is 0, is cleared. Layer 0x70 is exempt, so its link is neither followed nor cleared.
      s->nameLink = 0;
    }
  }
  if (path) {
    for (int k = 0; k < 2; ++k) {
      const uint32_t word = k == 0 ? s->word96 : s->word100;
      if (VsfRecord* signal = Linked(word); signal && signal->Group() == 9) {
        Pen(word & 1 ? kRed : kWhite);
        canvas_.Line(S(s->points[k == 0 ? 0 : 3]), S(signal->points[1]));
      }
    }
  } else if (store::IsCrossSection(s) && (s->kind & 0x24) != 0x20) {
    double offsets[13], heights[13];
    // The profile needs all 13 pairs of offset and height; with fewer nothing is drawn. The values
    // are in metres, scaled by 8192 and placed around the section's third point.
    if (store::CrossSectionValues(s, offsets, heights, 13) == 13) {
      const double a =
          std::atan2(double(s->points[3].y) - s->points[0].y, double(s->points[3].x) - s->points[0].x);
      const double c = std::cos(a), sn = std::sin(a);
      ScreenPoint profile[13];
      for (int i = 0; i < 13; ++i)
        profile[i] = S(int64_t(s->points[2].x) + Round((offsets[i] * c - heights[i] * sn) * 8192),
                       int64_t(s->points[2].y) + Round((-offsets[i] * sn - heights[i] * c) * 8192));
      Pen(kLime);
      canvas_.Polyline(profile, 13);
    }
  }
}

void MapPainter::DrawMarkers() {
  if (!state_.MarkerPoints) return;
  static const uint32_t kColours[3] = {kRed, kGreen, kBlue};
  for (int i = 0; i < 3; ++i) {
    const StorePoint& m = state_.MarkerPoints[i];
    // A marker at exactly (0, 0) counts as not set.
    if (m.x == 0 && m.y == 0) continue;
    Pen(kColours[i]);
    Brush(kColours[i]);
    const ScreenPoint p = S(m);
    canvas_.Ellipse(p.x - 4, p.y - 4, p.x + 5, p.y + 5);
  }
  Brush(state_.Background);
}

}  // namespace editor
