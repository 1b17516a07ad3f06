#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "platform/Numbers.h"

using namespace plat;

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
  const double bad[] = {NAN, -NAN, INFINITY, -INFINITY, 1e21, -1e300, 1.7976931348623157e308};
  const char* patterns[] = {"0.###", "0", "######0.000", "0.0 ", "#.##", "x0.00y"};
  NumberSink outer;
  NumberSink sink;
  int expected = 0;
  for (double v : bad) {
    for (const char* pattern : patterns) {
      SCOPED_TRACE(std::string(pattern) + " " + std::to_string(v));
      sink.Mark();
      EXPECT_EQ(FormatFloat(pattern, v), "");
      std::string out = "a";
      AppendFloat(out, pattern, v);
      EXPECT_EQ(out, "a");
      EXPECT_FALSE(AppendWritable(out, pattern, v));
      EXPECT_EQ(out, "a");
      WrittenEntry entry;
      entry.Add(pattern, v);
      EXPECT_FALSE(entry.Ok());
      EXPECT_TRUE(sink.EntrySpoiled());
      expected += 4;
    }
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
  EXPECT_FALSE(StrictToInt("4.0", i));
  EXPECT_FALSE(StrictToInt("+-4", i));
  EXPECT_FALSE(StrictToInt("99999999999999999999", i));
}

TEST(Numbers, IndependentOfTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  double v = 0;
  EXPECT_TRUE(StrictToDouble("1.25", v));
  EXPECT_EQ(v, 1.25);
  EXPECT_EQ(FormatFloat("0.###", 1.25), "1.25");
  EXPECT_EQ(FloatToStr(1.25), "1.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
}
