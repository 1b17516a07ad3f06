// The redraw of the viewer's map: every layer again from the entries' cached view units, in the
// order the later layers rely on (a pen left by one layer stays for the next where noted).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "canvas/Mapcanvas.h"
#include "common/Puwg.h"
#include "common/Srtm.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symnode.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtriangles.h"
#include "store/Cell.h"
#include "viewer/Terenview.h"

namespace viewer {

using canvas::MapCanvas;

namespace {

int32_t Trunc(double v) { return TruncUnits(v); }

// A parameter read as an integer; text that is no integer gives 0.
int64_t ParamInteger(const std::string& text) {
  // strtoll skips leading blanks but stops at the first character that is no digit, and the end
  // check below then rejects the rest: " 12" gives 12, "12 " and "12m" give 0.
  if (text.empty()) return 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (!end || *end || end == text.c_str()) return 0;
  return v;
}

// Includes that carry no position (a pole needs four numbers after its file, other includes a
// name and four numbers) have no place on the map.
bool Placed(const SymInclude& inc) { return inc.Count() >= (inc.kind == symkind::Pole ? 5 : 6); }

// Remainder with the sign of the dividend, as the map's grid arithmetic wants.
int32_t Mod(int64_t a, int32_t b) { return b ? int32_t(a % b) : 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Figures

void TerenView::Dot(MapCanvas& c, ScreenPoint p, uint32_t colour) {
  // Pen and brush both stay at this colour afterwards, so a caller that goes on drawing must set
  // its own again.
  c.SetPen(colour);
  c.SetBrush(colour);
  c.Ellipse(p.x - 3, p.y - 3, p.x + 4, p.y + 4);
}

// Sets neither pen nor brush: the caller chooses both before the call, as the triangle layers do.
void TerenView::SmallDot(MapCanvas& c, ScreenPoint p) { c.Ellipse(p.x - 2, p.y - 2, p.x + 3, p.y + 3); }

// The outline takes the caller's pen and the hollow brush stays selected afterwards. The sums are
// made in 64 bits and clamped, so a huge radius at a close scale cannot wrap round to the other
// side of the map.
void TerenView::Ring(MapCanvas& c, ScreenPoint p, int32_t r) {
  c.SetHollowBrush();
  c.Ellipse(ViewUnits::Clamp(int64_t(p.x) - r), ViewUnits::Clamp(int64_t(p.y) - r),
            ViewUnits::Clamp(int64_t(p.x) + r), ViewUnits::Clamp(int64_t(p.y) + r));
}

void TerenView::CornerMark(MapCanvas& c, ScreenPoint p, const char* text) {
  c.Text({p.x - 3, p.y - 18}, text, 0x000000, false);
}

// An empty text returns before the brush is touched; any other leaves the background brush
// selected, so a filled figure drawn next needs its own brush set first.
void TerenView::Label(MapCanvas& c, ScreenPoint p, const std::string& text) {
  if (text.empty()) return;
  c.SetBrush(kBackground);
  c.Text({p.x - 10, p.y + 7}, text, 0x000000, true);
}

// ---------------------------------------------------------------------------------------------
// The redraw

void TerenView::DrawView(MapCanvas& c, SymScenery* scenery) {
  // 1, 2
  if (NotShownYet) return;
  // The size is taken before any layer runs, because the grid and the cell names loop up to width_
  // and height_.
  width_ = c.Width();
  height_ = c.Height();
  c.SetBrush(kBackground);
  c.Fill(kBackground);
  // Without a scenery the view ends as plain background: the layers that do not read the scenery,
  // such as the grid and the frames, are left out too.
  if (!scenery || !scenery->HasLists()) return;
  SymScenery& s = *scenery;
  // 3
  if (Options.MapBackground && !Orto1996Family && DrawTiles) DrawTiles(c);
  // 4
  if (ShapeFile && Options.WaterShapes) DrawWaterShapes(c);
  // 5
  VisibleRect = Visible(width_, height_);
  // A larger ZoomShift means a view from farther out. Options.Ends 1 shows the track ends at every
  // scale, 2 only up to shift 11, and other values not at all.
  TrackSwitches sw;
  sw.ends = Options.Ends == 1 || (Options.Ends == 2 && ZoomShift <= 11);
  sw.freeEnds = Options.NullTrack && ZoomShift <= 12;
  sw.controlPolygons = Options.ControlPolygons && ZoomShift <= 8;
  // 6, 7
  if (ZoomShift <= 12 && Options.Triangles) DrawTriangles(c, s);
  // 8
  if (Options.Tracks) DrawTracks(*this, c, s, sw);
  // 9
  DrawIncludes(c, s);
  // 10, 11
  DrawSounds(c, s);
  DrawTexts(c, s);
  // 12
  if (Options.TrianglesBad) DrawBadTriangles(c, s);
  // 13
  if (Options.Wires) DrawSpans(*this, c, s);
  // 14
  if (ZoomShift < 16) DrawGrid(c);
  // 15
  if (Options.PrintArea && DrawPrintFrame) DrawPrintFrame(c);
  // 16, 17
  DrawFrames(c);
  // 18
  DrawW4Arcs(c);
  // 19
  if (ZoomShift > 8 && ZoomShift < 14 && Options.MapSheets) DrawMapSheets(c);
  // 20
  DrawNamingRanges(c);
  // 22 (21, the scroll bar, is the window's)
  if (Options.ShowAreas && DrawAreas) DrawAreas(c);
  if (Options.ScalingPreview && DrawScalingPreview) DrawScalingPreview(c);
}

void TerenView::DrawWaterShapes(MapCanvas& c) {
  c.SetPen(0xFF0000);
  for (int r = 0; r < ShapeFile->RecordCount(); ++r) {
    const ShapeRecord* record = ShapeFile->RecordAt(r);
    if (!record) continue;
    const int parts = record->PartCount(), points = record->PointCount();
    for (int part = parts - 1; part >= 0; --part) {
      // A part runs from its own start to the start of the next one, the last part to the end of
      // the points. With parts starting at 0 and 5 and 9 points, part 1 covers 5 to 8 and part 0
      // covers 0 to 4.
      const int first = record->PartStart(part);
      const int last = part + 1 < parts ? record->PartStart(part + 1) : points;
      ScreenPoint previous{};
      bool started = false;
      // The extra bounds keep a part start that is negative or past the point count from reading
      // outside the record; such a part draws nothing.
      for (int j = first; j >= 0 && j < last && j < points; ++j) {
        const auto p = record->Point(j);
        if (!p) break;
        // Map northing grows upwards and view units grow downwards, hence the point is subtracted
        // from the origin in y but the origin from the point in x.
        const ScreenPoint q = S(int64_t(Trunc((p->x - GeoOriginX) * UnitsPerMetre)),
                                int64_t(Trunc((GeoOriginY - p->y) * UnitsPerMetre)));
        // The first point of a part only sets the start, so separate parts are never joined by a
        // line.
        if (started) c.Line(previous, q);
        previous = q;
        started = true;
      }
    }
  }
}

void TerenView::DrawTriangles(MapCanvas& c, SymScenery& s) {
  c.SetPen(0x008000);
  // On layer 12 separate triangles also get a centre dot and, if asked for, the arrow of their
  // normal, and the selected node is highlighted.
  const bool selectable = ActiveLayer == 12;
  for (int type : {symtype::Triangles, symtype::TriangleStrip, symtype::TriangleFan}) {
    const SymList* list = s.List(type);
    for (int i = 0; list && i < list->Count(); ++i) {
      auto* node = EntryAt<SymTriangles>(*list, i);
      // A node of fewer than three vertices has no surface and no caches.
      const SymTriangles::View* view = node ? node->Drawing() : nullptr;
      // The cached points are indexed by vertex number below, so a cache whose size differs from
      // the vertex count must be skipped, or the loops would read past its end.
      if (!view || !ShowsBox(node->mapRect) || !Drawn(*node) || node->Count() < 3 ||
          view->drawingPoints.size() != size_t(node->Count()))
        continue;
      const auto& v = view->drawingPoints;
      const int n = node->Count();
      // With this option on, the pen must be set for every node, as the previous one may have left
      // the other colour; with it off, the pen set at the top serves all nodes.
      if (Options.TrianglesBad) c.SetPen(node->BadMark ? 0x0000FF : 0x008000);
      auto outline = [&](int a, int b, int d) {
        const ScreenPoint p[4] = {S(v[size_t(a)]), S(v[size_t(b)]), S(v[size_t(d)]), S(v[size_t(a)])};
        c.Polyline(p, 4);
      };
      if (type == symtype::Triangles) {
        // Every three vertices are a triangle of their own and an incomplete rest is dropped: 7
        // vertices give 0-1-2 and 3-4-5.
        for (int k = 0; 3 * k + 2 < n; ++k) outline(3 * k, 3 * k + 1, 3 * k + 2);
        if (selectable) {
          c.SetBrush(0x008000);
          SmallDot(c, S(view->centrePoint));
          // The arrow is kept as an offset from the centre point; a zero offset has no direction
          // to show.
          if (Options.Normals && (view->normalArrow.first || view->normalArrow.second))
            c.Line(S(view->centrePoint), S(int64_t(view->centrePoint.first) + view->normalArrow.first,
                                           int64_t(view->centrePoint.second) + view->normalArrow.second));
        }
      } else if (type == symtype::TriangleStrip) {
        // Each vertex from the third on makes a triangle with the two before it: 5 vertices give
        // 0-1-2, 1-2-3 and 2-3-4.
        for (int j = 2; j < n; ++j) outline(j - 2, j - 1, j);
      } else {
        // Each triangle shares vertex 0: 5 vertices give 0-1-2, 0-2-3 and 0-3-4.
        for (int j = 2; j < n; ++j) outline(0, j - 1, j);
      }
    }
  }
  // The selected node is drawn again after all three lists, so its neighbours' outlines cannot
  // cover the highlight. SelectedTrack can hold another kind of entry; the cast then gives null
  // and nothing is drawn.
  if (selectable && SelectedTrack) {
    if (auto* node = dynamic_cast<SymTriangles*>(SelectedTrack);
        node && node->Count() >= 3 && node->Drawing() &&
        node->Drawing()->drawingPoints.size() == size_t(node->Count()) && ShowsBox(node->mapRect))
      DrawSelectedTriangles(c, *node);
  }
  c.SetBrush(kBackground);
}

// The caller must have checked that the node has at least three vertices and a cache of the same
// size: the first three of each are read here without a test.
void TerenView::DrawSelectedTriangles(MapCanvas& c, SymTriangles& node) {
  const bool bad = node.BadMark != 0;
  const uint32_t colour = bad ? 0x00FFFF : 0x00FF00;
  c.SetPen(colour);
  c.SetBrush(colour);
  const auto& v = node.Drawing()->drawingPoints;
  const int n = node.Count();
  SmallDot(c, S(node.Drawing()->centrePoint));
  int last = 0;
  for (int k = 0; 3 * k + 2 < n; ++k) {
    const ScreenPoint p[4] = {S(v[size_t(3 * k)]), S(v[size_t(3 * k + 1)]), S(v[size_t(3 * k + 2)]),
                              S(v[size_t(3 * k)])};
    c.Polyline(p, 4);
    // Remembers where the last complete triangle starts, since the closing corner marks belong to
    // it. With 6 vertices it ends at 3, so marks 3 and 4 go to vertices 4 and 5.
    last = 3 * k;
  }
  CornerMark(c, S(v[0]), "1");
  CornerMark(c, S(v[1]), "2");
  // A node of one triangle has three corners; more triangles make a quadrilateral.
  if (n == 3) {
    CornerMark(c, S(v[size_t(last + 2)]), "3");
  } else {
    CornerMark(c, S(v[size_t(last + 1)]), "3");
    CornerMark(c, S(v[size_t(last + 2)]), "4");
  }
  // A vertical wall is also drawn folded down onto the map, about its lowest vertex.
  const SymVertices& vx = node.vertices;
  // A normal with no vertical part means a wall, whose outline seen from above collapses to a
  // line; the folded copy shows its real shape.
  if (vx[0].ny == 0.0) {
    c.SetPen(0xFF0000);
    int k = 0;
    for (int i = 1; i < n; ++i)
      if (vx[size_t(i)].y < vx[size_t(k)].y) k = i;
    // Two edges from vertex 0 are multiplied crosswise to get the wall's normal, of which only the
    // horizontal parts x and z are needed. Edges (10, 0, 0) and (0, 5, 0) give nx 0 and nz 50, so
    // the angle is 90 degrees.
    const double ax = vx[1].x - vx[0].x, ay = vx[1].y - vx[0].y, az = vx[1].z - vx[0].z;
    const double bx = vx[2].x - vx[0].x, by = vx[2].y - vx[0].y, bz = vx[2].z - vx[0].z;
    const double nx = ay * bz - az * by, nz = ax * by - ay * bx;
    const double a = std::atan2(nz, nx);
    ScreenPoint tri[4];
    for (int i = 0; i < n; ++i) {
      // The shift grows with the height above the lowest vertex k, so that vertex stays in place
      // and the others move along the normal.
      const double d = (vx[size_t(i)].y - vx[size_t(k)].y) * MapScale;
      const ScreenPoint p = S(int64_t(v[size_t(i)].first) + Trunc(d * std::cos(a) + 0.5),
                              int64_t(v[size_t(i)].second) + Trunc(d * std::sin(a) + 0.5));
      // The three slots are reused for each triangle: it is closed and drawn when the third is
      // filled, so 6 vertices give two triangles, each with its own marks 1 to 3.
      tri[i % 3] = p;
      if (i % 3 == 2) {
        tri[3] = tri[0];
        c.Polyline(tri, 4);
        CornerMark(c, tri[0], "1");
        CornerMark(c, tri[1], "2");
        CornerMark(c, tri[2], "3");
      }
    }
  }
  c.SetBrush(kBackground);
}

void TerenView::DrawIncludes(MapCanvas& c, SymScenery& s) {
  const SymList* list = s.List(symtype::Include);
  // Detail falls with the scale: full symbols below shift 10, with labels and models only below 8;
  // a single pixel at 10 and 11; nothing from 12 on.
  if (ZoomShift < 10) {
    c.SetBrush(0x00FF00);
    for (int i = 0; list && i < list->Count(); ++i) {
      auto* inc = EntryAt<SymInclude>(*list, i);
      if (!inc) continue;
      const ScreenPoint p = S(inc->MapPoint(0));
      if (!OnScreen(p) || !Drawn(*inc) || !Placed(*inc)) continue;
      const IncludeStyle style = StyleOfKind(inc->kind);
      if (ZoomShift < 8) {
        std::string text;
        switch (style.label) {
          case IncludeLabel::Param1:
            text = inc->GetParameter(1);
            break;
          case IncludeLabel::Param0Below7:
            // At shift 7 the text stays empty and Label then draws nothing.
            if (ZoomShift < 7) text = inc->GetParameter(0);
            break;
          case IncludeLabel::Label:
            text = inc->Label();
            break;
          case IncludeLabel::None:
            break;
        }
        Label(c, p, text);
      }
      const bool pole = inc->kind == symkind::Pole || inc->kind == symkind::ArmPole;
      uint32_t dotPen = style.colour;
      // A pole with a non-zero Number() is outlined through its points 1 to 4, closed back to
      // point 1. One without gets a line from its place to point 1, and its dot is outlined in
      // 0x000000 when it has a track.
      if (pole && inc->Number() != 0) {
        c.SetPen(0xFF00FF);
        const ScreenPoint arm[5] = {S(inc->MapPoint(1)), S(inc->MapPoint(2)), S(inc->MapPoint(3)),
                                    S(inc->MapPoint(4)), S(inc->MapPoint(1))};
        c.Polyline(arm, 5);
      } else if (pole) {
        c.SetPen(style.colour);
        c.Line(p, S(inc->MapPoint(1)));
        if (inc->Track()) dotPen = 0x000000;
      } else if (inc->kind == symkind::Tree && inc->Number() != 0) {
        c.SetPen(style.colour);
        Ring(c, p, Lmm(inc->Number()));
      } else if (inc->kind == symkind::Hidden) {
        c.SetPen(style.colour);
        c.SetHollowBrush();
        c.Ellipse(p.x - 9, p.y - 9, p.x + 10, p.y + 10);
      } else if (inc->kind == symkind::ToolMade) {
        c.SetPen(style.colour);
        Ring(c, p, L(inc->Angle()));
      }
      // Label, Ring and the hollow figures above may have changed the brush and the branches the
      // pen, so both are set again here; the dot comes last to lie on top of them.
      c.SetPen(dotPen);
      c.SetBrush(style.colour);
      c.Ellipse(p.x - 3, p.y - 3, p.x + 4, p.y + 4);
      // The binding curve runs through the arm points the binding tools set; without them there
      // is no curve to draw (it would run to the map's origin).
      const bool armSet = inc->MapPoint(1)[0] || inc->MapPoint(1)[1] || inc->MapPoint(2)[0] ||
                          inc->MapPoint(2)[1] || inc->MapPoint(3)[0] || inc->MapPoint(3)[1];
      // Poles are excluded because their points 1 to 4 hold the arm drawn above, not a curve.
      if (Options.SignalBindings && inc->Track() && !pole && armSet) {
        c.SetPen(inc->kind == symkind::Signal ? 0xFFFFFF : style.colour);
        const ScreenPoint curve[4] = {p, S(inc->MapPoint(1)), S(inc->MapPoint(2)), S(inc->MapPoint(3))};
        c.Bezier(curve);
      }
    }
    if (ZoomShift < 8) {
      const SymList* models = s.List(symtype::Model);
      for (int i = 0; models && i < models->Count(); ++i) {
        auto* model = EntryAt<SymNodeModel>(*models, i);
        if (!model) continue;
        const std::array<int32_t, 4> box = model->MapRect();
        const ScreenPoint p = S(box[0], box[3]);
        if (OnScreen(p) && Drawn(*model)) Dot(c, p, 0xC0C0C0);
      }
    }
  } else if (ZoomShift <= 11) {
    for (int i = 0; list && i < list->Count(); ++i) {
      auto* inc = EntryAt<SymInclude>(*list, i);
      if (!inc) continue;
      const ScreenPoint p = S(inc->MapPoint(0));
      // Placed already asks six parameters of everything but poles, so the last test matters only
      // for them: a pole with exactly five has its symbol at closer scales but no pixel here.
      if (OnScreen(p) && Drawn(*inc) && Placed(*inc) && inc->Count() > 5) c.Pixel(p, 0x000000);
    }
  }
}

void TerenView::DrawSounds(MapCanvas& c, SymScenery& s) {
  const SymList* list = s.List(symtype::Sound);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* sound = EntryAt<SymNodeSound>(*list, i);
    if (!sound) continue;
    const std::array<int32_t, 4> box = sound->MapRect();
    const ScreenPoint p = S(box[0], box[3]);
    if (!OnScreen(p) || !Drawn(*sound)) continue;
    // Ranges are heard up to 2 km; a negative one is everywhere, drawn as the 2 km ring.
    int32_t r = sound->maxRange < 0 || !(sound->maxRange <= 2000) ? 2000 : Trunc(sound->maxRange);
    // A negative minimum range overrides whatever the maximum gave, so the ring is drawn with 50.
    // The negated comparison above also sends a maximum that is not a number to 2000.
    if (sound->minRange < 0) r = 50;
    // Ring draws with the current pen, so it must be set first; Dot then sets its own.
    c.SetPen(0xFFFFFF);
    Ring(c, p, L(r));
    Dot(c, p, 0xFFFFFF);
    c.SetPen(0x000000);
    if (ActiveLayer == 20) Label(c, p, sound->Name());
  }
}

void TerenView::DrawTexts(MapCanvas& c, SymScenery& s) {
  const SymList* list = s.List(symtype::Include);
  bool sized = false;
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* inc = EntryAt<SymInclude>(*list, i);
    if (!inc || inc->kind != symkind::Text || !Drawn(*inc) || !Placed(*inc)) continue;
    const ScreenPoint p = S(inc->MapPoint(0));
    if (!OnScreen(p)) continue;
    // The text's "angle" is its height: metres when positive, pixels when negative.
    int32_t height = 0;
    // A height in metres is scaled to pixels and so changes with the zoom, while a negative one
    // keeps its size: -12 gives 12 pixels at every scale.
    if (inc->Angle() > 0)
      height = Trunc(UnitsPerMetre * inc->Angle() / UnitsPerPixel);
    else if (inc->Angle() < 0)
      height = -Trunc(inc->Angle());
    // An angle of 0 asks for height 0, the same value that ends the layer.
    c.SetFontHeight(height);
    sized = true;
    Label(c, p, inc->Label());
  }
  // The height would otherwise carry over to the labels of later layers; it is put back only if a
  // text was drawn.
  if (sized) c.SetFontHeight(0);
}

void TerenView::DrawBadTriangles(MapCanvas& c, SymScenery& s) {
  // The first triangle of every node the terrain tools marked, over everything drawn before.
  c.SetPen(0x0000FF);
  for (int type : {symtype::Triangles, symtype::TriangleStrip}) {
    const SymList* list = s.List(type);
    for (int i = 0; list && i < list->Count(); ++i) {
      auto* node = EntryAt<SymTriangles>(*list, i);
      const SymTriangles::View* view = node ? node->Drawing() : nullptr;
      if (!view || !node->BadMark || !ShowsBox(node->mapRect) || !Drawn(*node) || node->Count() < 3 ||
          view->drawingPoints.size() != size_t(node->Count()))
        continue;
      const auto& v = view->drawingPoints;
      // The first three vertices form a triangle in both a triangle list and a strip, so one
      // outline serves both types.
      const ScreenPoint p[4] = {S(v[0]), S(v[1]), S(v[2]), S(v[0])};
      c.Polyline(p, 4);
    }
  }
}

void TerenView::DrawGrid(MapCanvas& c) {
  // The distance of the grid points in pixels: at shift 10 it is 512 with PanStep256 and 500
  // without. The test below matters because a step of 0, which 0x7D000 reaches at shift 19, would
  // keep the loops from ever advancing.
  const int32_t step = (PanStep256 ? 0x80000 : 0x7D000) >> ZoomShift;
  if (step <= 0) return;
  // The centre is divided by twice the power of the shift and rounded: at shift 10 a centre of
  // 3100 gives 3, then (3 + 1) >> 1 = 2. The remainder keeps the sign of the dividend, so with a
  // step of 500 an offset of -600 gives -100; that start lies off the screen, hence the tests for
  // x >= 0 and y >= 0 below.
  const int32_t x0 = Mod(int64_t(HalfWidth) - ((((int64_t)ViewCentreX >> ZoomShift) + 1) >> 1), step);
  const int32_t y0 = Mod(int64_t(HalfHeight) - ((((int64_t)ViewCentreY >> ZoomShift) + 1) >> 1), step);
  for (int32_t x = x0; x < width_; x += step)
    for (int32_t y = y0; y < height_; y += step)
      if (x >= 0 && y >= 0) c.Pixel({x, y}, 0x000000);
  if (store::CurrentCellFile && store::CurrentCellFile->Loaded() && Options.CellAssignments)
    DrawCells(c, step);
  // The axes of the view units, one white pixel a kilometre.
  const ScreenPoint origin = S(0, 0);
  if (origin.y >= 0 && origin.y < height_)
    for (int32_t x = x0; x < width_; x += step)
      if (x >= 0) c.Pixel({x, origin.y}, 0xFFFFFF);
  if (origin.x >= 0 && origin.x < width_)
    for (int32_t y = y0; y < height_; y += step)
      if (y >= 0) c.Pixel({origin.x, y}, 0xFFFFFF);
}

void TerenView::DrawCells(MapCanvas& c, int32_t step) {
  const store::CellFile& cells = *store::CurrentCellFile;
  // The kilometre column at the left edge of the view: the origin in kilometres plus the centre
  // less half the view's width. The row takes the top edge the same way but subtracts, as view
  // units grow downwards.
  const int32_t firstColumn =
      Trunc(GeoOriginX / 1000 + (double(ViewCentreX) - double(UnitsPerPixel) * HalfWidth) / UnitsPerKm);
  const int32_t firstRow =
      Trunc(GeoOriginY / 1000 - (double(ViewCentreY) - double(UnitsPerPixel) * HalfHeight) / UnitsPerKm);
  int32_t x0 = Mod(int64_t(HalfWidth) - ((((int64_t)ViewCentreX >> ZoomShift) + 1) >> 1), step);
  int32_t y0 = Mod(int64_t(HalfHeight) - ((((int64_t)ViewCentreY >> ZoomShift) + 1) >> 1), step);
  // Moves x0 to the left border of the first column, at or before the screen edge. The next line
  // makes y0 the lower border of the first row, so a cell spans x0 to x0 + step and y0 - step to
  // y0.
  if (x0 >= 0) x0 -= step;
  if (y0 < 0) y0 += step;
  for (int32_t i = 0; x0 + i * int64_t(step) < width_; ++i) {
    const int64_t column = int64_t(firstColumn) + i;
    for (int32_t j = 0; y0 - step + j * int64_t(step) < height_; ++j) {
      // Rows are numbered upwards, so each step down the screen lowers the row.
      const int64_t row = int64_t(firstRow) - j;
      // Only columns and rows 0 to 999 may be asked of the cell file; cells beyond them stay
      // blank.
      if (column < 0 || column >= 1000 || row < 0 || row >= 1000) continue;
      const uint16_t value = cells.ValueAt(int(column), int(row));
      if (value == 0) continue;
      // The two lowest bits are dropped and the rest is written as three base-26 digits. A value
      // of 2712 gives 678, that is 1, 0 and 2, so "BAC". The largest 16-bit value gives 16383,
      // whose first digit is 24, so the first letter stays within the alphabet.
      const int id = value >> 2;
      const char c1 = char('A' + id / 676), c2 = char('A' + (id / 26) % 26), c3 = char('A' + id % 26);
      // A Q in the middle is shown as a plus sign; the colour below still uses the real letter.
      std::string text{c1, c2 == 'Q' ? '+' : c2};
      if (ZoomShift < 15) text += c3;
      // Each letter shifts one colour byte by 4 a step from 0x96, which is 150. The highest is 150
      // + 4 * 25 = 250, so no byte carries into the next.
      c.SetBrush(0x969696 +
                 4 * ((uint32_t(c1 - 'A') << 16) | (uint32_t(c2 - 'A') << 8) | uint32_t(c3 - 'A')));
      c.Text({x0 + step / 2 - 8 + i * step, y0 - step / 2 - 8 + j * step}, text, 0x000000, true);
    }
  }
}

void TerenView::DrawFrames(MapCanvas& c) {
  // Four zeros mean that no rectangle is highlighted.
  if (HighlightRect[0] || HighlightRect[1] || HighlightRect[2] || HighlightRect[3]) {
    const ScreenPoint a = S(HighlightRect[0], HighlightRect[1]), b = S(HighlightRect[2], HighlightRect[3]);
    c.Frame(a.x, a.y, b.x, b.y, 0x00FF00);
  }
  const auto c0 = R(RegionCorners[0].x, RegionCorners[0].z), c2 = R(RegionCorners[2].x, RegionCorners[2].z);
  const ScreenPoint a = S(c0), b = S(c2);
  // An undefined region (all corners at one point) has nothing to frame.
  if (a.x != b.x || a.y != b.y) c.Frame(a.x, b.y, b.x, a.y, 0x00FF00);
  ScreenPoint rotated[5];
  bool area = false;
  for (int i = 0; i < 4; ++i) {
    rotated[i] = S(R(RotatedCorners[i].x, RotatedCorners[i].z));
    // The corners are compared in pixels, so a region that shrinks to one point at this scale is
    // not drawn.
    area = area || rotated[i].x != rotated[0].x || rotated[i].y != rotated[0].y;
  }
  rotated[4] = rotated[0];
  // Frame takes its colour as an argument but Polyline uses the pen, and none is set here: the
  // outline has the pen current at this point, so a change to an earlier layer's pen can change
  // it.
  if (area) c.Polyline(rotated, 5);
}

void TerenView::DrawW4Arcs(MapCanvas& c) {
  if (!SelectedItem || SelectedItem->kind != symkind::W4 || !Placed(*SelectedItem)) return;
  const ScreenPoint centre = S(SelectedItem->MapPoint(0));
  // The angle is negated because y grows downwards on the screen.
  const double a = -std::numbers::pi * SelectedItem->Angle() / 180;
  c.SetHollowBrush();
  // Parameter 8 is drawn second, so its arc lies over that of parameter 9 where they meet.
  for (int index : {9, 8}) {
    const int64_t n = ParamInteger(SelectedItem->GetParameter(index));
    // A value of exactly 10 means no arc for this parameter. For others the size gives the radius
    // and the sign picks the colour, with 0 taking that of the negative ones.
    if (n == 10) continue;
    const int32_t r = L(double(n < 0 ? -n : n));
    if (index == 9)
      c.SetPen(n > 0 ? 0x0000FF : 0x00FF00);
    else
      c.SetPen(n > 0 ? 0xFF0000 : 0x00FFFF);
    // The half circle from the radius at angle a round to the opposite one, counter-clockwise on
    // screen, as the system's arc call draws it.
    constexpr int kSteps = 32;
    ScreenPoint arc[kSteps + 1];
    for (int k = 0; k <= kSteps; ++k) {
      // With angle 0 and radius 20 the points run from 20 right of the centre (k 0) over 20 above
      // it (k 16) to 20 left of it (k 32).
      const double t = a - std::numbers::pi * k / kSteps;
      arc[k] = {ViewUnits::Clamp(centre.x + std::llround(r * std::cos(t))),
                ViewUnits::Clamp(centre.y + std::llround(r * std::sin(t)))};
    }
    c.Polyline(arc, kSteps + 1);
  }
}

void TerenView::DrawMapSheets(MapCanvas& c) {
  auto geographic = [&](int32_t u, int32_t v) {
    MapPoint p{GeoOriginX + u / UnitsPerMetre, GeoOriginY - v / UnitsPerMetre};
    PuwgToLatLon(p);
    return p;
  };
  const MapPoint topLeft = geographic(VisibleRect.left, VisibleRect.top);
  const MapPoint bottomRight = geographic(VisibleRect.right, VisibleRect.bottom);
  const double left = topLeft.x, top = topLeft.y, right = bottomRight.x, bottom = bottomRight.y;
  // Coordinates that are not finite would upset the loop bounds below, so such a view gets no
  // sheet codes.
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return;
  c.SetHollowBrush();
  // A sheet is 1/32 degree wide and 1/48 high; a view of more than a few hundred is no map.
  int guard = 0;
  // Starts at the middle of the sheet before the one at the left edge: for 19.01 degrees, 32 *
  // 19.01 is 608.32, and (608 - 0.5) / 32 is 18.984, while the edge's own sheet has its middle at
  // 19.016. The latitude below starts in the sheet that holds the top edge and goes down.
  for (double lon = (std::floor(32 * left) - 0.5) / 32; lon < right + 1.0 / 32 && guard < 4096;
       lon += 1.0 / 32) {
    for (double lat = (std::floor(48 * top) + 0.5) / 48; lat > bottom - 1.0 / 48 && guard < 4096;
         lat -= 1.0 / 48, ++guard) {
      MapPoint p{lon, lat};
      LatLonToPuwg(p);
      // The sheet's middle must lie within 150 to 850 km on both axes to get a code. The guard
      // counts skipped sheets as well, so it limits the work and not just the texts drawn.
      if (p.x < 150000 || p.x > 850000 || p.y < 150000 || p.y > 850000) continue;
      const std::string code = MapSheetCode({lon, lat});
      const double u = (p.x - GeoOriginX) * UnitsPerMetre + 0.5, v = (GeoOriginY - p.y) * UnitsPerMetre + 0.5;
      const ScreenPoint q = S(int64_t(Trunc(u)), int64_t(Trunc(v)));
      c.Text({q.x - 40, q.y - 8}, code, 0x000000, false);
    }
  }
}

void TerenView::DrawNamingRanges(MapCanvas& c) {
  // Taken by reference because u and v are stored back into the range; this happens before the
  // visibility test, so ranges outside the view are brought up to date too.
  for (NamingRange& range : NamingRanges) {
    const auto [u, v] = R(range.x, range.z);
    range.u = u;
    range.v = v;
    const ScreenPoint p = S(u, v);
    // The centre may lie well outside the view, as its ring can still reach in: with half sizes of
    // 400, x from -800 to 1600 is accepted.
    if (p.x < -2 * HalfWidth || p.x > 4 * HalfWidth || p.y < -2 * HalfHeight || p.y > 4 * HalfHeight)
      continue;
    Label(c, p, range.name);
    // Set after Label and before Ring, which draws with the current pen; Dot comes last because it
    // fills with its own brush where Ring leaves a hollow one.
    c.SetPen(0x008000);
    Ring(c, p, L(range.radius));
    Dot(c, p, 0x008000);
  }
}

}  // namespace viewer
