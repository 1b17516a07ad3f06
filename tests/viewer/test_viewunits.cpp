// The viewer's one set of conversions, the zoom rows and the origin rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "viewer/Viewunits.h"

using viewer::ViewUnits;

TEST(ViewUnits, ScreenPointsFollowTheShiftsAndRounding) {
  ViewUnits v;
  v.ViewCentreX = 10000;
  v.ViewCentreY = -5000;
  v.HalfWidth = 300;
  v.HalfHeight = 200;
  v.ZoomShift = 3;  // one pixel = 16 units
  struct Row {
    int64_t u, v;
    int x, y;
  } rows[] = {
      {10000, -5000, 300, 200},  // the centre
      {10016, -4984, 301, 201},  // one pixel on
      {10008, -4992, 301, 201},  // half a pixel rounds up
      {10007, -4993, 300, 200},  // less than half does not
      {9984, -5016, 299, 199},   // one pixel back
  };
  for (const Row& r : rows) {
    const auto p = v.S(r.u, r.v);
    EXPECT_EQ(p.x, r.x) << r.u;
    EXPECT_EQ(p.y, r.y) << r.v;
  }
}

TEST(ViewUnits, FarPointsAndHugeLengthsStayInsideTheScreenLimit) {
  ViewUnits v;
  v.ZoomShift = 0;
  v.ViewCentreX = -2147483647;
  const auto p = v.S(2147483647, -2147483648LL);
  EXPECT_EQ(p.x, ViewUnits::kScreenLimit);  // would wrap round in 32 bits
  EXPECT_EQ(p.y, -ViewUnits::kScreenLimit);
  EXPECT_EQ(v.L(1e300), ViewUnits::kScreenLimit);
  EXPECT_EQ(v.L(-1e300), -ViewUnits::kScreenLimit);
  EXPECT_EQ(v.L(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(v.R(1e12, -1e12).first, -2147483647);
}

TEST(ViewUnits, LengthsAndScenePointsInTheThousandFamily) {
  ViewUnits v;
  v.SetFamily(viewer::kFamily1000px);
  v.SetZoomRow(3);  // "1px/m - 1m/px": shift 9, 1024 units a pixel
  EXPECT_EQ(v.ZoomShift, 9);
  EXPECT_EQ(v.UnitsPerPixel, 1024);
  EXPECT_EQ(v.L(100), 100);
  EXPECT_EQ(v.Lmm(2500), 3);                               // 2560 units: 2.5 px rounds up
  EXPECT_EQ(v.R(1.0, -2.0), std::make_pair(-1023, 2048));  // -1024 + 0.5 truncates toward zero
  EXPECT_DOUBLE_EQ(v.UnitsPerKm, 1024000);
  EXPECT_DOUBLE_EQ(v.UnitsPerMm, 1.024);
  v.SetZoomRow(-1);  // nothing selected
  EXPECT_EQ(v.ZoomShift, 13);
}

TEST(ViewUnits, VisibleRectangleCoversTheImage) {
  ViewUnits v;
  v.ZoomShift = 4;
  v.HalfWidth = 100;
  v.HalfHeight = 50;
  const auto r = v.Visible(200, 100);
  EXPECT_EQ(r.left, (-201) << 4);
  EXPECT_EQ(r.top, (-101) << 4);
  EXPECT_EQ(r.right, 199 << 4);
  EXPECT_EQ(r.bottom, 99 << 4);
}

TEST(ViewUnits, ZoomFamilyRows) {
  ASSERT_EQ(viewer::kFamily1000px.rowCount, 10);
  EXPECT_STREQ(viewer::kFamily1000px.rows[0], "125px/km - 8m/px");
  EXPECT_STREQ(viewer::kFamily1000px.rows[9], "64px/m - 1.5625mm/px");
  ViewUnits v;
  v.SetFamily(viewer::kFamily1000px);
  v.ZoomShift = 16;
  EXPECT_EQ(v.ZoomRow(), 0);
  v.ZoomShift = 7;
  EXPECT_EQ(v.ZoomRow(), 5);
}

TEST(GeoOrigin, KilometresOrWholeKilometres) {
  struct Row {
    double value;
    int32_t origin;
  } rows[] = {{488, 488000}, {488123.7, 488000}, {999, 999000}, {1000, 1000},      {0, 0},
              {-5, -5000},   {-3e6, 0},          {1e12, 0},     {std::nan(""), 0}, {500000.5, 500000}};
  for (const Row& r : rows) EXPECT_EQ(viewer::GeoOriginFrom(r.value), r.origin) << r.value;
}

TEST(GeoOrigin, SettingsTextThatIsNoIntegerFallsBack) {
  struct Row {
    const char* text;
    int32_t value;
  } rows[] = {{"488", 488}, {" 320 ", 320}, {"-7", -7},   {"abc", 488},
              {"", 488},    {"12.5", 488},  {"1e3", 488}, {"99999999999", 488}};
  for (const Row& r : rows) EXPECT_EQ(viewer::IntegerOr(r.text, 488), r.value) << r.text;
}
