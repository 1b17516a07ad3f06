// Tracks and catenary spans on the viewer's map: their view-unit caches and their layers.
#include <algorithm>

#include "canvas/Mapcanvas.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "viewer/Terenview.h"

namespace viewer {

namespace {

// Entries that are not tracks are passed over, and a null list means no calls, so f can take a
// reference.
template <class F>
void ForEachTrack(SymScenery& scenery, F f) {
  const SymList* list = scenery.List(symtype::Track);
  for (int i = 0; list && i < list->Count(); ++i)
    if (auto* track = EntryAt<SymTrack>(*list, i)) f(*track);
}

// The pen of a track by its kind; false for the kinds that keep the pen of the track before.
bool TrackPen(const TerenView& view, const SymTrack& t, uint32_t& pen) {
  // Masking with 3 keeps the index within four colours, so group 5 shares the colour of group 1.
  const int32_t group = t.GroupMark();
  const bool rail = t.kind == symtrack::Normal || t.kind == symtrack::Switch;
  const bool road = t.kind == symtrack::Road || t.kind == symtrack::Cross;
  if (t.kind == symtrack::River) {
    pen = group ? view.GroupColours[group & 3] : 0xFFFF00;
    return true;
  }
  // Other kinds leave pen untouched, which is how they inherit the colour in use.
  if (!rail && !road) return false;
  if (view.ShowGroups) {
    // A rail without a group takes colour 0, which ApplyMapPalette keeps equal to the straight
    // rail colour. A road without a group keeps its road colour instead.
    pen = rail || group ? view.GroupColours[group & 3] : view.ColourRoad;
    return true;
  }
  if (rail) {
    pen = t.IsStraight() ? view.ColourStraight : t.radius > 0 ? view.ColourArc : view.ColourArcOther;
    // Curves without a radius whose handles make an arc: drawn apart while arcs are blue.
    if (t.equalHandles && view.Options.BlueArcs) pen = 0xFF00FF;
  } else {
    pen = t.IsStraight() ? view.ColourRoad : t.radius > 0 ? view.ColourRoadArc : view.ColourRoadArcOther;
  }
  return true;
}

}  // namespace

// Widens the caller's extents and never resets them, so they must be seeded first with a huge
// minimum and a tiny maximum, as UpdateExtents does.
void UpdateTrackCaches(SymScenery& scenery, int32_t extents[4]) {
  ForEachTrack(scenery, [&](SymTrack& t) {
    t.UpdateGeometry();
    // The map points are u, v pairs, and pairs 0 and 6 are the two ends. Handles and a switch's
    // branch do not widen the extents.
    for (int at : {0, 6}) {
      const int32_t u = t.MapPoints()[at], v = t.MapPoints()[at + 1];
      extents[0] = std::min(extents[0], u);
      extents[1] = std::min(extents[1], v);
      extents[2] = std::max(extents[2], u);
      extents[3] = std::max(extents[3], v);
    }
  });
}

void UpdateSpanCaches(SymScenery& scenery) {
  const SymList* list = scenery.List(symtype::Traction);
  for (int i = 0; list && i < list->Count(); ++i)
    if (SymItem* span = list->ObjectAt(i)) span->UpdateGeometry();
}

void DrawTracks(TerenView& view, canvas::MapCanvas& c, SymScenery& scenery, const TrackSwitches& sw) {
  // Lives outside the callback so that it carries over from one track to the next. The answer of
  // TrackPen is ignored below for that reason.
  uint32_t pen = 0;
  c.SetPen(pen);
  ForEachTrack(scenery, [&](SymTrack& t) {
    if (!view.ShowsBox(t.MapRect()) || !Drawn(t)) return;
    TrackPen(view, t, pen);
    const bool selected = &t == SelectedTrack;
    if (selected) pen = 0x00FF00;
    c.SetPen(pen);
    const int32_t* m = t.MapPoints();
    const ScreenPoint p1 = view.S(m[0], m[1]), p2 = view.S(m[6], m[7]);
    const bool free1 = !t.LinkByCode(0).track, free2 = !t.LinkByCode(1).track;
    auto circle = [&](ScreenPoint p, int r) {
      c.SetBrush(kBackground);
      c.Ellipse(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
    };
    // A track shorter than one pixel becomes a dot, with a single circle if either end is free.
    // The return also skips its end marks, handle and signal lines.
    if (t.MapLength() < view.UnitsPerPixel) {
      c.Pixel(p1, pen);
      if (sw.freeEnds && (free1 || free2)) circle(p1, 3);
      return;
    }
    const ScreenPoint curve[4] = {p1, view.S(m[2], m[3]), view.S(m[4], m[5]), p2};
    if (sw.controlPolygons && !t.IsStraight()) c.Polyline(curve, 4);
    c.Bezier(curve);
    // These kinds have a second curve, held in map points 8 to 15.
    if (t.kind == symtrack::Switch || t.kind == symtrack::Cross) {
      const ScreenPoint branch[4] = {view.S(m[8], m[9]), view.S(m[10], m[11]), view.S(m[12], m[13]),
                                     view.S(m[14], m[15])};
      c.Bezier(branch);
    }
    if (sw.ends) {
      // (The brush stays the pen's until a figure needs another: each sets its own, and the
      // background's is set again after the last track.)
      c.SetBrush(pen);
      c.Ellipse(p1.x - 2, p1.y - 2, p1.x + 3, p1.y + 3);
      c.Ellipse(p2.x - 2, p2.y - 2, p2.x + 3, p2.y + 3);
    }
    if (sw.freeEnds) {
      if (free1) circle(p1, 4);
      if (free2) circle(p2, 4);
    }
    if (selected) {
      // The square marks the handle next to point 1, which tells the track's direction even when
      // the numbers below are left out.
      const ScreenPoint h = curve[1];
      c.SetBrush(0x00FF00);
      c.Rectangle(h.x - 3, h.y - 3, h.x + 4, h.y + 4);
      c.SetBrush(kBackground);
      // The numbers appear from 64 pixels of length on: at 100 units per pixel that is 6400 units.
      // Widening to 64 bits before the shift keeps a far zoom from overflowing.
      if (int64_t(t.MapLength()) >= (int64_t(view.UnitsPerPixel) << 6)) {
        c.Text({p1.x - 3, p1.y - 18}, "1", 0x000000, false);
        c.Text({p2.x - 3, p2.y - 18}, "2", 0x000000, false);
      }
    }
    if (view.Options.SignalBindings) {
      for (int end = 0; end < 2; ++end) {
        const SymInclude* signal = t.Attached(end);
        // A signal whose own track is this one needs no line; only a binding that the signal does
        // not return is drawn.
        if (!signal || signal->Track() == &t) continue;
        c.SetPen(0xFFFFFF);
        const ScreenPoint s = view.S(signal->MapPoint(0));
        // The curve starts at the opposite end and passes the handles in order towards the bound
        // end, but finishes at the signal. For end 0 that is p2, second handle, first handle,
        // signal.
        const ScreenPoint binding[4] = {end == 0 ? p2 : p1, end == 0 ? curve[2] : curve[1],
                                        end == 0 ? curve[1] : curve[2], s};
        c.Bezier(binding);
        c.SetPen(pen);
      }
    }
  });
  c.SetBrush(kBackground);
}

void DrawSpans(TerenView& view, canvas::MapCanvas& c, SymScenery& scenery) {
  c.SetPen(0x4080FF);
  const SymList* list = scenery.List(symtype::Traction);
  for (int i = 0; list && i < list->Count(); ++i) {
    auto* span = EntryAt<SymTraction>(*list, i);
    if (!span || !view.ShowsBox(span->mapRect) || !Drawn(*span)) continue;
    // The spans of one power source, or all of them.
    if (view.PowerFilter >= 0 && span->group != view.PowerFilter) continue;
    const ScreenPoint a = view.S(span->drawing[0]), b = view.S(span->drawing[1]);
    if (span != SelectedWire) {
      c.Line(a, b);
      continue;
    }
    // The selected span changes pen and brush, and both are put back afterwards, because the
    // common pen is set only once before the loop.
    c.SetPen(0x00FFFF);
    c.Line(a, b);
    c.SetBrush(0x00FFFF);
    c.Text({a.x - 3, a.y - 18}, "1", 0x000000, true);
    c.Text({b.x - 3, b.y - 18}, "2", 0x000000, true);
    c.SetBrush(kBackground);
    c.SetPen(0x4080FF);
  }
}

}  // namespace viewer
