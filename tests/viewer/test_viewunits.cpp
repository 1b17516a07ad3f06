// The viewer's one set of conversions, the zoom rows and the origin rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
  EXPECT_STREQ(viewer::kFamily1000px.rows[9], "64px/m - 15.625mm/px");
  // Every row's two halves agree: pixels per metre times metres per pixel is one (the 1024 family
  // rounds its sizes by a few per cent).
  auto metres = [](const std::string& unit) {
    return unit == "km" ? 1000.0 : unit == "m" ? 1.0 : unit == "cm" ? 0.01 : unit == "mm" ? 0.001 : 0.0;
  };
  for (const viewer::ZoomFamily* family : {&viewer::kFamily1000px, &viewer::kFamily1024px})
    for (int i = 0; i < family->rowCount; ++i) {
      const std::string row = family->rows[i];
      double perUnit = 0, size = 0;
      char unit[8] = {}, sizeUnit[8] = {};
      ASSERT_EQ(std::sscanf(row.c_str(), "%lfpx/%7[a-z] - %lf%7[a-z]", &perUnit, unit, &size, sizeUnit), 4) << row;
      EXPECT_NEAR(perUnit / metres(unit) * size * metres(sizeUnit), 1.0, 0.03) << row;
    }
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

// The three families' units and rows, as the family buttons take them.
TEST(ZoomFamilies, UnitsAndRows) {
  struct Row {
    const viewer::ZoomFamily& family;
    int base, rows;
    double perMetre, perKm, perMm;
    const char *first, *last;
  } rows[] = {
      {viewer::kFamily1000px, 12, 10, 1024, 1024000, 1.024, "125px/km - 8m/px", "64px/m - 15.625mm/px"},
      {viewer::kFamily1024px, 18, 12, 1048.576, 1048576, 1.048576, "2px/km - 500m/px", "4096px/km - 25cm/px"},
      {viewer::kFamilyOrto1996, 12, 10, 967.5590551181102, 967559.0551181103, 0.9675590551181102, "118.11px/km",
       "60472.44px/km"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.family.name);
    ViewUnits v;
    v.SetFamily(r.family);
    EXPECT_EQ(v.ZoomBase, r.base);
    EXPECT_EQ(r.family.rowCount, r.rows);
    EXPECT_DOUBLE_EQ(v.UnitsPerMetre, r.perMetre);
    EXPECT_DOUBLE_EQ(v.UnitsPerKm, r.perKm);
    EXPECT_DOUBLE_EQ(v.UnitsPerMm, r.perMm);
    EXPECT_STREQ(r.family.rows[0], r.first);
    EXPECT_STREQ(r.family.rows[r.rows - 1], r.last);
  }
  // 2^22 view units are 4 km in the "1024px/km" family: its tiles' grid.
  EXPECT_DOUBLE_EQ(4000 * viewer::kFamily1024px.unitsPerMetre, 4194304.0);
}

// Shift 4 in "1000px/km" lies below the "1024px/km" list: its last row (shift 7); back in
// "1000px/km" shift 7 is row 5. The caches are recomputed only on a real change.
TEST(ZoomFamilies, SwitchKeepsTheZoomWhereTheListHasIt) {
  ViewUnits v;
  v.PanStep256 = true;
  auto first = v.SwitchFamily(viewer::kFamily1000px);
  EXPECT_TRUE(first.recompute);
  v.SetZoomRow(8);
  EXPECT_EQ(v.ZoomShift, 4);
  auto again = v.SwitchFamily(viewer::kFamily1000px);
  EXPECT_FALSE(again.recompute);
  EXPECT_EQ(again.row, 8);
  auto to1024 = v.SwitchFamily(viewer::kFamily1024px);
  EXPECT_TRUE(to1024.recompute);
  EXPECT_EQ(v.ZoomShift, 7);
  EXPECT_EQ(to1024.row, 11);
  EXPECT_TRUE(v.PanStep256);
  v.SetZoomRow(to1024.row);
  auto back = v.SwitchFamily(viewer::kFamily1000px);
  EXPECT_TRUE(back.recompute);
  EXPECT_EQ(back.row, 5);
  v.SetZoomRow(back.row);
  EXPECT_EQ(v.ZoomShift, 7);
  EXPECT_FALSE(v.PanStep256);
  // 1996: a change from either family; "1024px/km" again from 1996.
  auto to1996 = v.SwitchFamily(viewer::kFamilyOrto1996);
  EXPECT_TRUE(to1996.recompute);
  EXPECT_EQ(to1996.row, 5);
  EXPECT_TRUE(v.Orto1996Family);
  EXPECT_FALSE(v.SwitchFamily(viewer::kFamilyOrto1996).recompute);
  EXPECT_TRUE(v.SwitchFamily(viewer::kFamily1024px).recompute);
  // A zoom above the list (shift 16 at start) is row 0 in "1000px/km", row 2 in "1024px/km".
  v.ZoomShift = 16;
  EXPECT_EQ(v.SwitchFamily(viewer::kFamily1024px).row, 2);
  EXPECT_EQ(v.SwitchFamily(viewer::kFamily1000px).row, 0);
}

// Each switch keeps the centre within one view unit of its ground point, also at the 32-bit ends.
TEST(ZoomFamilies, SwitchKeepsTheCentreOnItsGroundPoint) {
  const int32_t centres[][2] = {{0, 0}, {-614400, 12288}, {123456789, -98765432}, {2147483647, -2147483647}};
  const viewer::ZoomFamily* order[] = {&viewer::kFamily1024px, &viewer::kFamilyOrto1996, &viewer::kFamily1000px,
                                       &viewer::kFamilyOrto1996, &viewer::kFamily1024px, &viewer::kFamily1000px};
  for (const auto& c : centres) {
    ViewUnits v;
    v.SwitchFamily(viewer::kFamily1000px);
    v.ViewCentreX = c[0];
    v.ViewCentreY = c[1];
    for (const viewer::ZoomFamily* f : order) {
      const double mx = v.ViewCentreX / v.UnitsPerMetre, my = v.ViewCentreY / v.UnitsPerMetre;
      v.SwitchFamily(*f);
      SCOPED_TRACE(std::string(f->name) + " " + std::to_string(c[0]));
      // Within one unit, or stopped at the end of the range where the ground point lies beyond it.
      const double wantX = std::clamp(mx * v.UnitsPerMetre, -2147483647.0, 2147483647.0);
      const double wantY = std::clamp(my * v.UnitsPerMetre, -2147483647.0, 2147483647.0);
      EXPECT_LE(std::fabs(v.ViewCentreX - wantX), 1.0);
      EXPECT_LE(std::fabs(v.ViewCentreY - wantY), 1.0);
    }
  }
}
