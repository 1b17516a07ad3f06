/*
 * Checks how numbers are turned into text by a pattern or in a general form, and how strictly text
 * is read back. The quick formatting paths are held against the slower reading by digits over a
 * large generated set of values, with patterns given as text and patterns read beforehand. Values
 * that cannot be written must leave the output as it was and be counted by the innermost open
 * sink. The last test repeats a few readings and writings under a locale with a decimal comma.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Numbers.h"

using namespace plat;

// Halves are rounded away from zero, judged on the decimal digits and not on the binary value:
// 2.675 is stored slightly below that number, yet "0.00" gives 2.68. A negative value rounded to
// nothing loses its sign, so -0.0004 gives "0". A `#` place is dropped when it has no digit to
// show, hence ".5" from "#.##".
TEST(Numbers, FormatFloatPatterns) {
  struct Row {
    const char* pattern;
    double value;
    const char* expected;
  } rows[] = {
      {"0.###", 1.5, "1.5"},        {"0.###", 2.0, "2"},          {"0.###", -0.0004, "0"},
      {"0.###", 0.0005, "0.001"},   {"0.###", -12.34567, "-12.346"}, {"0.###", 1234567.8912, "1234567.891"},
      {"0.#", 2.675, "2.7"},        {"0.#", 0.95, "1"},           {"0.#", 9.96, "10"},
      {"0.000", 1.0, "1.000"},      {"0.000", 2.675, "2.675"},    {"0.00", 2.675, "2.68"},
      {"0.00", 0.125, "0.13"},      {"0.00", -0.125, "-0.13"},    {"0", 2.5, "3"},
      {"0", -2.5, "-3"},            {"0.### ", 3.25, "3.25 "},    {"0.0", 1e-9, "0.0"},
      {"0.###", 1e20, "100000000000000000000"}, {"#.##", 0.5, ".5"},
  };
  for (const auto& r : rows) EXPECT_EQ(FormatFloat(r.pattern, r.value), r.expected) << r.pattern << " " << r.value;
}

// The formatter reads most values without their decimal digits; whatever way it takes, the text
// is the one the reading by 15 significant digits gives: store coordinates (multiples of 1/8192
// m, many of them exact halves at four places), values a hair off a half, spread magnitudes and
// the patterns the writers use.
TEST(Numbers, FormatFloatShortWayMatchesTheDigitReading) {
  const char* patterns[] = {"0.####", "0.#### ", "0.###", "0.##", "0.#", "0", "0.000", "#.##", "00.0#", "x0.00y",
                            "0.#########"};
  // Signed zeros, decimal halves, and large numbers at the edge of the digit reading:
  // 4503599627370497 has sixteen digits, one more than the fifteen it goes by.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 2.675, 1.005, 0.125, -0.125, 9.99995, 0.00005,
                                 -0.00005, 1099511627775.5, 1099511627776.5, 4503599627370497.0, 1e15, -1e-300};
  // The fixed start gives the same values on each run, so a failure can be repeated. It must not
  // be 0, since shifts and XORs would then yield 0 for ever.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  };
  for (int i = 0; i < 100000; ++i) {
    // k covers the signed 32-bit range, so k / 8192 lies within 262144 either way and is exact in
    // a double. For k = 256 it is 0.03125, an exact half at four places.
    const int64_t k = int64_t(next() % 4294967296ull) - 2147483648ll;
    values.push_back(double(k) / 8192.0);                                   // a store coordinate
    values.push_back((double(k) - 1475) / 8192.0);                          // one with an offset
    const double v = double(next() % 100000000) / std::pow(10.0, int(next() % 12));
    values.push_back(v);                                                    // few decimal digits
    values.push_back(std::nextafter(v, 1e300));                             // a hair above
    values.push_back(-std::nextafter(v, 0.0));                              // a hair below, negative
    // A 53-bit fraction from 0 up to 1, scaled by a power of ten from -10 to 19, which stays below
    // the size the formatter refuses.
    values.push_back(double(next() >> 11) / double(1ull << 53) * std::pow(10.0, int(next() % 30) - 10));
  }
  int checked = 0;
  for (const char* pattern : patterns) {
    const FloatPattern kept{pattern};  // a writer's pattern read once
    for (double v : values) {
      std::string fast, digits, once;
      AppendFloat(fast, pattern, v);
      AppendFloatByDigits(digits, pattern, v);
      AppendFloat(once, kept, v);
      // ASSERT ends the test at the first difference instead of printing millions. Hexfloat shows
      // the exact double, as neighbours made by nextafter can look alike in decimal.
      ASSERT_EQ(fast, digits) << pattern << " " << std::hexfloat << v;
      ASSERT_EQ(once, digits) << pattern << " " << std::hexfloat << v;
      ++checked;
    }
  }
  // 16 fixed values and 6 for each of 100000 rounds make 600016; times 11 patterns that is 6600176
  // checks. The bound catches a list that was cut down by mistake.
  EXPECT_GT(checked, 6000000);
}

// A writer takes its patterns in turn, more of them than the formatter keeps read: each number
// still follows its own pattern, and a pattern read once at compile time reads as the text does.
TEST(Numbers, PatternsTakenInTurnKeepTheirOwnReading) {
  static constexpr FloatPattern kCoordinate{"0.#### "};
  // Checked while compiling, so a pattern that could not be read at compile time would break the
  // build. Text after the last digit place, here one space, becomes the suffix.
  static_assert(kCoordinate.digits && kCoordinate.intMin == 1 && kCoordinate.fracMin == 0 &&
                kCoordinate.fracMax == 4 && kCoordinate.prefix.empty() && kCoordinate.suffix == " ");
  // A pattern with no digit place has `digits` false and its whole text as prefix.
  static constexpr FloatPattern kPlain{"x0.0#y"}, kNoDigits{"abc"};
  static_assert(kPlain.prefix == "x" && kPlain.suffix == "y" && kPlain.fracMin == 1 && kPlain.fracMax == 2);
  static_assert(!kNoDigits.digits && kNoDigits.prefix == "abc");
  std::vector<std::string> patterns;
  for (int places = 0; places <= 9; ++places)
    for (const char* tail : {"", " "})
      patterns.push_back((places ? "0." + std::string(size_t(places), '#') : std::string("0")) + tail);
  patterns.push_back("00.00");
  patterns.push_back("#.##");
  patterns.push_back("<0.0#>");
  // Ten counts of places with two tails each, and three more, make 23 patterns; with 16 or fewer
  // the test would no longer prove its point.
  ASSERT_GT(patterns.size(), 16u);
  const double values[] = {0.0, -0.0, 2.675, -1234.56789, 1.0 / 3, 0.5, 999999.99995, 5e-10, -7.25};
  // Patterns run in the innermost loop, so the pattern changes with every number, and the later
  // rounds come back to each after all the others have been used.
  for (int round = 0; round < 3; ++round)
    for (double v : values)
      for (const std::string& pattern : patterns) {
        std::string text, digits, once;
        AppendFloat(text, pattern, v);
        AppendFloatByDigits(digits, pattern, v);
        AppendFloat(once, FloatPattern(pattern), v);
        ASSERT_EQ(text, digits) << pattern << " " << v;
        ASSERT_EQ(once, digits) << pattern << " " << v;
      }
  EXPECT_EQ(FormatFloat("0.#", 2.675) + FormatFloat("0.000", 2.675) + FormatFloat("0.00", 2.675), "2.72.6752.68");
}

// At most 15 significant digits are written. The exponent form starts at 1E15 and again below
// 0.0001, so 123456789012345 stays plain while 0.00001 becomes "1E-5".
TEST(Numbers, FloatToStrGeneralForm) {
  struct Row {
    double value;
    const char* expected;
  } rows[] = {
      {0, "0"},           {1, "1"},          {-2.5, "-2.5"},       {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},          {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},     {1.5e-7, "1.5E-7"}, {0.0001, "0.0001"},  {0.00001, "1E-5"},
      {1e20, "1E20"},     {100, "100"},      {-1234.5678, "-1234.5678"},
  };
  for (const auto& r : rows) EXPECT_EQ(FloatToStr(r.value), r.expected) << r.value;
}

// Every formatter, whatever the caller checked: a non-finite or overflowing value gives no text
// (no "nan", "inf" or hundreds of digits) and is reported to the sink open on the thread.
TEST(Numbers, NoFormatterPrintsANonFiniteOrOverflowingNumber) {
  // 1e21 and the two larger values are finite but too long to write; 1e20, checked at the end of
  // the test, is still accepted.
  const double bad[] = {NAN, -NAN, INFINITY, -INFINITY, 1e21, -1e300, 1.7976931348623157e308};
  const char* patterns[] = {"0.###", "0", "######0.000", "0.0 ", "#.##", "x0.00y"};
  NumberSink outer;
  NumberSink sink;
  int expected = 0;
  for (double v : bad) {
    for (const char* pattern : patterns) {
      SCOPED_TRACE(std::string(pattern) + " " + std::to_string(v));
      // Mark starts a new entry, so EntrySpoiled below speaks of this pattern and value alone. The
      // count of refusals is not reset and runs on to the end.
      sink.Mark();
      EXPECT_EQ(FormatFloat(pattern, v), "");
      // Text already in `out` must survive a refusal, with nothing added to it.
      std::string out = "a";
      AppendFloat(out, pattern, v);
      EXPECT_EQ(out, "a");
      EXPECT_FALSE(AppendWritable(out, pattern, v));
      EXPECT_EQ(out, "a");
      WrittenEntry entry;
      entry.Add(pattern, v);
      EXPECT_FALSE(entry.Ok());
      EXPECT_TRUE(sink.EntrySpoiled());
      // One report each from FormatFloat, AppendFloat, AppendWritable and the entry's Add; asking
      // Ok adds none. Over 7 values and 6 patterns that is 168.
      expected += 4;
    }
    // FloatToStr can write large finite values with an exponent, so just the four non-finite ones
    // must be refused, bringing the count to 172.
    if (!std::isfinite(v)) {
      EXPECT_EQ(FloatToStr(v), "");
      ++expected;
    }
  }
  EXPECT_EQ(sink.Refused(), expected);
  EXPECT_EQ(outer.Refused(), 0);  // the innermost sink takes the reports
  sink.Mark();
  EXPECT_EQ(FormatFloat("0.###", 1e20), "100000000000000000000");
  EXPECT_EQ(FloatToStr(-2.5), "-2.5");
  EXPECT_FALSE(sink.EntrySpoiled());
}

TEST(Numbers, WithNoSinkOpenARefusedNumberStillGivesNoText) {
  EXPECT_EQ(FormatFloat("0.###", NAN), "");
  EXPECT_EQ(FloatToStr(-INFINITY), "");
}

// The whole text must be a number: spaces, a decimal comma, hex and a bare exponent are refused.
// Too large a number is refused, but one too small for a double, 1e-999, is taken as 0.
TEST(Numbers, StrictReading) {
  struct Row {
    const char* text;
    bool ok;
    double value;
  } rows[] = {
      {"12.5", true, 12.5}, {"-3", true, -3},   {"+7", true, 7},       {"1e3", true, 1000},
      {"1E-2", true, 0.01}, {".5", true, 0.5},  {"5.", true, 5},       {"-0.25e+1", true, -2.5},
      {"12,5", false, 0},   {"", false, 0},     {"-", false, 0},       {".", false, 0},
      {"1e", false, 0},     {"1 ", false, 0},   {" 1", false, 0},      {"1.2.3", false, 0},
      {"--5", false, 0},    {"abc", false, 0},  {"0x10", false, 0},    {"1e999", false, 0},
      {"1e-999", true, 0},  {"nan", false, 0},  {"inf", false, 0},
  };
  for (const auto& r : rows) {
    // A value no row expects, which shows that a refused text leaves the caller's variable
    // untouched.
    double v = -42;
    EXPECT_EQ(StrictToDouble(r.text, v), r.ok) << r.text;
    if (r.ok) {
      EXPECT_DOUBLE_EQ(v, r.value) << r.text;
    } else {
      EXPECT_EQ(v, -42) << r.text;
    }
  }
  long long i = 0;
  EXPECT_TRUE(StrictToInt("-17", i));
  EXPECT_EQ(i, -17);
  EXPECT_TRUE(StrictToInt("+4", i));
  EXPECT_EQ(i, 4);
  // Integers allow one sign and no decimal point, even for a whole value, and a number beyond the
  // range of long long is refused, not clipped.
  EXPECT_FALSE(StrictToInt("4.0", i));
  EXPECT_FALSE(StrictToInt("+-4", i));
  EXPECT_FALSE(StrictToInt("99999999999999999999", i));
}

TEST(Numbers, IndependentOfTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // The second locale is tried just when the first is missing. If both fail, neither call has
  // changed anything, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  double v = 0;
  // EXPECT, unlike ASSERT, goes on after a failure, so the saved locale is put back below and
  // later tests do not run with a decimal comma.
  EXPECT_TRUE(StrictToDouble("1.25", v));
  EXPECT_EQ(v, 1.25);
  EXPECT_EQ(FormatFloat("0.###", 1.25), "1.25");
  EXPECT_EQ(FloatToStr(1.25), "1.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
}
