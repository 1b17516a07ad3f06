#include <gtest/gtest.h>

#include "platform/Cp1250Literal.h"
#include "platform/Text1250.h"

// The compile-time form must give the same bytes as the run-time converter for every letter the
// interface uses.
TEST(Cp1250Literal, MatchesRunTimeConversion) {
  constexpr std::string_view kText = "zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ – „cytat” €"_cp;
  EXPECT_EQ(std::string(kText), plat::Cp1250FromUtf8("zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ – „cytat” €"));
  EXPECT_EQ("Łódź"_cp, std::string_view("\xA3\xF3\x64\x9F", 4));
  EXPECT_EQ(""_cp.size(), 0u);
  EXPECT_EQ("ą"_cp.data()[1], '\0');  // usable where a C string is wanted
}

// One object per distinct text, shared by every use of it; and a local string may be made from a
// literal directly (clang 14 once stopped with an internal error on exactly this form).
TEST(Cp1250Literal, SameTextSameStorageAndLocalStrings) {
  EXPECT_EQ("Żółw"_cp.data(), "Żółw"_cp.data());
  EXPECT_NE("Żółw"_cp.data(), "Żółwie"_cp.data());
  const std::string s("Źródło"_cp);
  std::string t = std::string("Źródło"_cp);
  EXPECT_EQ(s, t);
  EXPECT_EQ(s.size(), 6u);
}
