/*
 * Checks how ExpandIncludeTemplate fills an include line from a name, a position and three angles.
 * The cases go from single placeholders to names that bring placeholders of their own, where
 * expansion must still end.
 */
#include <gtest/gtest.h>

#include <string>

#include "convert/Templates.h"

using convert::ExpandIncludeTemplate;

TEST(IncludeTemplate, PlaceholdersTable) {
  struct Case {
    const char* text;
    const char* name;
    double x, a;
    const char* expected;
  } cases[] = {
      {"*X", "n", -8192, 0, "-1"},
      {"*A", "n", 0, -90, "270"},
      {"*A", "n", 0, 360, "0"},
      {"*I", "ab12.5", 0, 0, "12"},
      {"*I", "abc", 0, 0, ""},
      {"*I", "2024", 0, 0, "2024"},
      {"*0", "abc", 0, 0, "c"},
      {"*2", "abc", 0, 0, "a"},
      {"*5", "abc", 0, 0, "0"},
      {"*N", "abcd", 0, 0, "4"},
      {"*T-*T", "s1", 0, 0, "s1-s1"},
      {"*Q and ?", "n", 0, 0, "*Q and *"},
      {"no placeholder", "n", 0, 0, "no placeholder"},
      {"end*", "n", 0, 0, "end*"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandIncludeTemplate(c.text, c.name, c.x, 0, 0, c.a, 0, 0), c.expected)
        << c.text << " / " << c.name;
}

TEST(IncludeTemplate, PositionAndAnglesInMetres) {
  // Positions are divided by 8192, so 4096 gives 0.5, and 1.23456 is rounded to four decimals. The
  // -2 for *C stays negative, while *A turns -90 into 270.
  EXPECT_EQ(ExpandIncludeTemplate("include x.inc *X *Y *Z *B *C end", "", -8192, 4096, 81920, 0, 1.23456, -2),
            "include x.inc -1 0.5 10 1.2346 -2 end");
}

TEST(IncludeTemplate, ReplacementsAreSearchedAgain) {
  // A '*' inside the inserted name is expanded too.
  EXPECT_EQ(ExpandIncludeTemplate("*T", "a*N", 0, 0, 0, 0, 0, 0), "a3");
}

TEST(IncludeTemplate, SelfReproducingNameEnds) {
  // Each replacement brings in another x and another *T, so the expansion has to be bounded; the
  // result must stay under 2 MiB.
  std::string out = ExpandIncludeTemplate("[*T]", "x*T", 0, 0, 0, 0, 0, 0);
  EXPECT_LT(out.size(), 2u << 20);
  EXPECT_EQ(out.substr(0, 4), "[xxx");
  std::string stars(5000, '*');
  EXPECT_EQ(ExpandIncludeTemplate(stars, "n", 0, 0, 0, 0, 0, 0), stars);
}
