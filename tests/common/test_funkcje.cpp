/*
 * Runs TextToFloat over a table of number texts, well formed and malformed, and compares each
 * result with its expected value.
 */
#include <gtest/gtest.h>

#include "common/Funkcje.h"

// The last separator counts as the decimal point and earlier ones drop out, so "1.2.3" gives 12.3,
// while a malformed number such as "5-3" gives 0.
TEST(TextToFloat, TolerantRule) {
  struct Row {
    const char* text;
    double value;
  } rows[] = {
      {"12,5", 12.5},   {"1.234,56", 1234.56}, {"1,234.56", 1234.56}, {"1.2.3", 12.3},
      {"1 000", 1000},  {"  -3.5 m", -3.5},    {"+7", 7},             {"1e3", 1000},
      {"1E+3", 1000},   {"2,5e-2", 0.025},     {"", 0},               {"-", 0},
      {"abc", 0},       {"--5", 0},            {"5-3", 0},            {"e5", 0},
      {"Niebo 5", 0},   {"km 5", 5},           {"\t42\r\n", 42},      {"3.", 3},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(TextToFloat(r.text), r.value) << '"' << r.text << '"';
}
