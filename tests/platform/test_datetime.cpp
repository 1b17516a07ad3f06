/*
 * Checks dates held as a double, whole days from 30 December 1899 plus the time as a fraction,
 * against calendar fields, packed DOS stamps and Unix time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/DateTime.h"

using namespace plat;

// Below zero the fraction still counts forward from midnight: 29 December 1899 06:00 is -1.25, not
// -0.75.
TEST(DateTime, CalendarValues) {
  struct Row {
    CivilTime t;
    double value;
  } rows[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},     {{1899, 12, 31, 12, 0, 0, 0}, 1.5},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},       {{2000, 1, 1, 0, 0, 0, 0}, 36526.0},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},   {{2024, 2, 29, 18, 0, 0, 0}, 45351.75},
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(r.t), r.value);
    CivilTime back = DecodeDateTime(r.value);
    EXPECT_EQ(back.year, r.t.year);
    EXPECT_EQ(back.month, r.t.month);
    EXPECT_EQ(back.day, r.t.day);
    EXPECT_EQ(back.hour, r.t.hour);
    EXPECT_EQ(back.minute, r.t.minute);
  }
}

TEST(DateTime, DosPackedForm) {
  CivilTime t{2023, 7, 15, 13, 45, 31, 0};
  uint32_t dos = DosFromDateTime(EncodeDateTime(t));
  // Years count from 1980, so 2023 is stored as 43.
  EXPECT_EQ(dos >> 25, 43u);
  EXPECT_EQ((dos >> 21) & 15, 7u);
  EXPECT_EQ((dos >> 16) & 31, 15u);
  EXPECT_EQ((dos >> 11) & 31, 13u);
  EXPECT_EQ((dos >> 5) & 63, 45u);
  EXPECT_EQ(dos & 31, 15u);  // 31 s on the two-second grid
  CivilTime back = DecodeDateTime(DateTimeFromDos(dos));
  EXPECT_EQ(back.second, 30);
  // A year before 1980 has no packed form and gives 0.
  EXPECT_EQ(DosFromDateTime(EncodeDateTime({1979, 12, 31, 23, 59, 58, 0})), 0u);
  EXPECT_EQ(DateTimeFromDos(0), 0.0);                      // month 0 is no date
  EXPECT_EQ(DateTimeFromDos((43u << 25) | (2u << 21) | (30u << 16)), 0.0);  // 30 February
}

TEST(DateTime, UnixRoundTripThroughLocalTime) {
  std::time_t t = 1700000000;
  EXPECT_EQ(UnixFromDateTime(DateTimeFromUnix(t)), t);
  double now = Now();
  EXPECT_GT(now, 45000.0);
  // The clock is read twice and std::time drops the part second, so the two values may differ by
  // just under two seconds, given here in days.
  EXPECT_LT(std::fabs(DateTimeFromUnix(std::time(nullptr)) - now), 2.0 / 86400);
}
