#pragma once
// The calendar value of the original platform: a double counting days since 30 December 1899
// at midnight, its fraction being the time of day (local time). Also the packed DOS form:
// date in the high 16 bits (bits 9-15 year-1980, 5-8 month, 0-4 day), time in the low 16
// (bits 11-15 hour, 5-10 minute, 0-4 seconds/2).
#include <cstdint>
#include <ctime>

namespace plat {

struct CivilTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Days since 1899-12-30 of a civil date and time (no time zone involved).
double EncodeDateTime(const CivilTime& t);
// Civil date and time of a calendar value. Values before 1899-12-30 follow the original's rule:
// the integer part counts days backwards and the fraction is still the time of day.
CivilTime DecodeDateTime(double value);
bool ValidCivil(const CivilTime& t);

// The current local time.
double Now();
// Between POSIX time and the calendar value, through the local time zone.
double DateTimeFromUnix(std::time_t t);
std::time_t UnixFromDateTime(double value);

// Packed DOS date-time (local). 0 when the value lies outside 1980..2107.
uint32_t DosFromDateTime(double value);
// 0.0 when the packed value is not a valid date and time.
double DateTimeFromDos(uint32_t dos);

}  // namespace plat
