/*
 * Checks the arithmetic between world and screen, then two small rules about layers. Tests that
 * convert a point set the zoom and view centre first and then call UpdateDrawCentre, because the
 * conversions measure from DrawCentreX and DrawCentreY, while panning and the wheel move
 * ViewCentreX and ViewCentreY. At zoom shift z one pixel covers 2^(z+1) world units, and world y
 * grows upward while screen y grows downward.
 */
#include <gtest/gtest.h>

#include <climits>

#include "editor/Layers.h"
#include "editor/Mapview.h"

using namespace editor;

TEST(MapView, WorldToScreenRoundsHalfUpAndSharesPixels) {
  MapView v;
  v.SetZoom(10);
  v.ViewCentreX = 1000000, v.ViewCentreY = 500000;
  v.UpdateDrawCentre();
  const int64_t unit = int64_t(1) << 10;  // 2^z: half a pixel
  struct Case {
    int64_t dx, dy;
    int x, y;
  } cases[] = {
      {0, 0, 200, 200},        {unit, 0, 201, 200},      {unit - 1, 0, 200, 200},
      {-unit, 0, 200, 200},    {-unit - 1, 0, 199, 200}, {0, unit, 200, 200},
      {0, unit + 1, 200, 199}, {0, -unit, 200, 201},     {2048 * 100, 0, 300, 200},
  };
  // At shift 10 a pixel is 2048 units, so 1024 right of the centre rounds up to 201 while 1023
  // stays at 200. On y the sign turns before rounding: 1024 up is -0.5 pixel, which rounds to 0,
  // and 1025 up gives -1.
  for (const Case& c : cases) {
    ScreenPoint p = v.WorldToScreen(v.DrawCentreX + c.dx, v.DrawCentreY + c.dy);
    EXPECT_EQ(p.x, c.x) << c.dx;
    EXPECT_EQ(p.y, c.y) << c.dy;
  }
  int32_t wx, wy;
  v.ScreenToWorld(300, 100, wx, wy);
  EXPECT_EQ(wx, v.DrawCentreX + 100 * 2048);
  EXPECT_EQ(wy, v.DrawCentreY + 100 * 2048);
}

TEST(MapView, FarPointsAndCentresSaturate) {
  MapView v;
  v.SetZoom(6);
  v.ViewCentreX = INT32_MAX - 10, v.ViewCentreY = INT32_MIN + 10;
  v.UpdateDrawCentre();
  ScreenPoint p = v.WorldToScreen(INT32_MIN, INT32_MAX);
  EXPECT_EQ(p.x, -MapView::kScreenLimit);
  EXPECT_EQ(p.y, -MapView::kScreenLimit);
  v.Pan(1, -1);  // would pass the ends of the 32-bit range
  EXPECT_EQ(v.ViewCentreX, INT32_MAX);
  EXPECT_EQ(v.ViewCentreY, INT32_MIN);
  v.Wheel(120 * 1000, false, true, 0, 0);
  EXPECT_EQ(v.ViewCentreX, INT32_MAX);
}

TEST(MapView, ZoomStaysOnTheListAndTheWheelKeepsThePointUnderTheMouse) {
  MapView v;
  v.SetZoom(3);
  EXPECT_EQ(v.ZoomShift, kZoomFinest);
  v.SetZoom(40);
  EXPECT_EQ(v.ZoomShift, kZoomListBase);
  v.SetZoom(12);
  v.ViewCentreX = 81920, v.ViewCentreY = -40960;
  v.UpdateDrawCentre();
  int32_t before[2];
  v.ScreenToWorld(250, 120, before[0], before[1]);
  EXPECT_TRUE(v.Wheel(120, true, false, 250, 120));
  EXPECT_EQ(v.ZoomShift, 11);
  v.UpdateDrawCentre();
  int32_t after[2];
  v.ScreenToWorld(250, 120, after[0], after[1]);
  // World x under the mouse is 81920 + 50 * 8192 = 491520. At shift 11 a pixel is 4096 units, so
  // the centre has to move to 491520 - 50 * 4096 = 286720. The start values are whole multiples of
  // the pixel size, which lets the comparison be exact.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_FALSE(v.Wheel(0, true, false, 0, 0));  // a zero turn in zoom mode changes nothing
  v.SetZoom(kZoomFinest);
  EXPECT_TRUE(v.Wheel(120, true, false, 10, 10));  // at the finest level: recentred, same zoom
  EXPECT_EQ(v.ZoomShift, kZoomFinest);
  // Scrolling: 120 moves 30 pixels.
  v.SetZoom(10);
  const int32_t y = v.ViewCentreY;
  v.Wheel(120, false, false, 0, 0);
  EXPECT_EQ(v.ViewCentreY - y, 30 * (2 << 10));
}

TEST(MapView, ScrollBarsFollowTheModel) {
  MapView v;
  EXPECT_FALSE(v.ComputeScrollBars().valid);  // an empty model leaves the bars alone
  v.SetZoom(12);
  v.ScreenCentreX = 400, v.ScreenCentreY = 300;
  v.ModelBox = {0, 0, 8192 * 10000, 8192 * 8000};
  v.ViewCentreX = 8192 * 5000, v.ViewCentreY = 8192 * 4000;
  ScrollBars b = v.ComputeScrollBars();
  ASSERT_TRUE(b.valid);
  EXPECT_EQ(b.hPosition, 5000);
  // Positions count steps of 8192 world units, with the sign turned on the vertical bar because
  // world y grows upward.
  EXPECT_EQ(b.vPosition, -4000);
  EXPECT_EQ(b.hMin, (360 * 8192) / 8192);
  EXPECT_EQ(b.step, (2000 << 12) >> 13);
}

TEST(Layers, LocateRequestsChooseTheEditLayerByGroup) {
  struct Case {
    int layer, tag;
  } cases[] = {{0x71, 2}, {0x72, 2}, {0x75, 1}, {0x15, -1}, {0x70, 0}, {0x33, 7}, {0x44, 1},
               {0x5F, 1}, {0x81, 4}, {0x90, 3}, {0xA2, 5},  {0xB0, 5}, {0x20, -1}};
  // In group 7 the low digit decides: 0x70 gives 0, 0x71 gives 2 and 0x75 gives 1.
  for (const Case& c : cases) EXPECT_EQ(EditLayerTagForLayer(c.layer), c.tag) << std::hex << c.layer;
}

TEST(Layers, TheEditedGroupStaysVisible) {
  EXPECT_EQ(ToggleVisibleLayer(0xFF, 2, 2), 0xFFu);
  EXPECT_EQ(ToggleVisibleLayer(0xFF, 4, 2), 0xFBu);
  EXPECT_EQ(ToggleVisibleLayer(0xFB, 4, 2), 0xFFu);
}
