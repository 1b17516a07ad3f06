/*
 * Converts between a day count with a fraction, calendar fields, Unix seconds and packed 32-bit
 * DOS stamps, with CivilTime as the step between any two of the others. The day count holds local
 * wall-clock time, since the Unix conversions go through localtime_r and mktime, and it carries no
 * zone. EncodeDateTime does not check its fields, so fields from outside go through ValidCivil
 * first, as in DateTimeFromDos.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <time.h>

namespace plat {
namespace {

constexpr int kUnixEpochDays = 25569;  // 1970-01-01 counted from 1899-12-30
constexpr long long kMsPerDay = 86400000LL;

// Days since 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // The year is counted from March, so the leap day comes last and shifts no month. 1970-01-01
  // becomes year 1969, era 4, day 135080 of the era, and 584388 + 135080 - 719468 = 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. The last term keeps the final day of an era in year
  // 399: 146096 would otherwise give 146000 / 365 = 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

CivilTime FromTm(const struct tm& tm, int msec) {
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second folds into the last one
  t.msec = msec;
  return t;
}

}  // namespace

bool ValidCivil(const CivilTime& t) {
  // The month is tested before DaysInMonth, which indexes its table with it unchecked.
  return t.year >= 1 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysInMonth(t.year, t.month) && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60 && t.msec >= 0 && t.msec < 1000;
}

// 1899-12-29 06:00 gives -1.25, not -0.75.
double EncodeDateTime(const CivilTime& t) {
  const long long day = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) + kUnixEpochDays;
  const double frac = ((t.hour * 60.0 + t.minute) * 60.0 + t.second + t.msec / 1000.0) / 86400.0;
  // Before the epoch the integer part counts backwards while the fraction stays the time of day.
  return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

CivilTime DecodeDateTime(double value) {
  CivilTime t;
  // NaN, infinities and huge values would make the integer casts undefined; they yield a default
  // CivilTime.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return t;
  long long day = static_cast<long long>(std::trunc(value));
  double frac = std::fabs(value - static_cast<double>(day));
  // Rounding hides the binary error of the fraction but can reach a whole day: 1.9999999999 gives
  // 86400000 ms, which would read as hour 24.
  long long ms = std::llround(frac * kMsPerDay);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    day += value >= 0 ? 1 : -1;
  }
  CivilFromDays(day - kUnixEpochDays, t.year, t.month, t.day);
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.msec = static_cast<int>(ms % 1000);
  return t;
}

double Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  localtime_r(&ts.tv_sec, &tm);
  return EncodeDateTime(FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000)));
}

double DateTimeFromUnix(std::time_t t) {
  struct tm tm;
  if (!localtime_r(&t, &tm)) return 0.0;
  return EncodeDateTime(FromTm(tm, 0));
}

std::time_t UnixFromDateTime(double value) {
  CivilTime c = DecodeDateTime(value);
  struct tm tm = {};
  tm.tm_year = c.year - 1900;
  tm.tm_mon = c.month - 1;
  tm.tm_mday = c.day;
  tm.tm_hour = c.hour;
  tm.tm_min = c.minute;
  tm.tm_sec = c.second;
  // Lets mktime decide whether summer time applies on that date; milliseconds are dropped.
  tm.tm_isdst = -1;
  return mktime(&tm);
}

uint32_t DosFromDateTime(double value) {
  CivilTime c = DecodeDateTime(value);
  // The year has seven bits, counted from 1980.
  if (c.year < 1980 || c.year > 2107) return 0;
  const uint32_t date = (static_cast<uint32_t>(c.year - 1980) << 9) | (c.month << 5) | c.day;
  // Seconds are stored halved, so 31 becomes 15 and reads back as 30.
  const uint32_t time = (c.hour << 11) | (c.minute << 5) | (c.second / 2);
  return (date << 16) | time;
}

double DateTimeFromDos(uint32_t dos) {
  CivilTime c;
  c.year = static_cast<int>((dos >> 25) & 0x7F) + 1980;
  c.month = static_cast<int>((dos >> 21) & 0x0F);
  c.day = static_cast<int>((dos >> 16) & 0x1F);
  c.hour = static_cast<int>((dos >> 11) & 0x1F);
  c.minute = static_cast<int>((dos >> 5) & 0x3F);
  c.second = static_cast<int>(dos & 0x1F) * 2;
  // Zero has month 0 and day 0, so it fails here and returns 0.0.
  if (!ValidCivil(c)) return 0.0;
  return EncodeDateTime(c);
}

}  // namespace plat
