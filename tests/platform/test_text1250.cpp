/*
 * Holds the Windows-1250 conversions and case rules to fixed samples. Text goes to UTF-8 or a
 * QString and must come back unchanged, while input without a counterpart must turn into a
 * replacement mark. The Polish sample is kept in both encodings, so each direction is compared
 * with a known text and not just with its own inverse.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "platform/Text1250.h"

using namespace plat;

// "Zażółć gęślą jaźń" in Windows-1250 and UTF-8.
static const std::string kPolish1250("Zażółć gęślą jaźń"_cp);
static const std::string kPolishUtf8 = "Zażółć gęślą jaźń";

TEST(Text1250, RoundTripsEveryDefinedByte) {
  std::string all;
  // The bytes skipped here have no character in Windows-1250, so they could not survive the round
  // trip.
  for (int c = 1; c < 256; ++c)
    if (c != 0x81 && c != 0x83 && c != 0x88 && c != 0x90 && c != 0x98) all += static_cast<char>(c);
  // Starts as the opposite of the expected answer, so the call itself must set it.
  bool lossless = false;
  EXPECT_EQ(Cp1250FromUtf8(Utf8FromCp1250(all), &lossless), all);
  EXPECT_TRUE(lossless);
  EXPECT_EQ(Utf8FromCp1250(kPolish1250), kPolishUtf8);
  EXPECT_EQ(Cp1250FromUtf8(kPolishUtf8), kPolish1250);
}

TEST(Text1250, UnmappableAndMalformedInputBecomesQuestionMark) {
  bool lossless = true;
  EXPECT_EQ(Cp1250FromUtf8("a\xE4\xB8\xAD" "b", &lossless), "a?b");  // a CJK letter
  EXPECT_FALSE(lossless);
  EXPECT_EQ(Cp1250FromUtf8("x\xC3"), "x?");        // cut sequence
  // One mark for each bad byte, whereas the well-formed three-byte letter above gives a single
  // one.
  EXPECT_EQ(Cp1250FromUtf8("\xC0\xAF"), "??");     // overlong form
  EXPECT_EQ(Utf8FromCp1250("\x81"), "\xEF\xBF\xBD");  // undefined byte
}

TEST(Text1250, CaseFoldsPolishLetters) {
  EXPECT_EQ(UpperCase1250(kPolish1250), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_cp);
  EXPECT_EQ(LowerCase1250("ĄĆĘŁŃÓŚŹŻ"_cp), "ąćęłńóśźż"_cp);
  // 0xF7 - 0x20 is 0xD7, the multiplication sign, so shifting the whole range like letters would
  // break it.
  EXPECT_EQ(UpperCase1250(static_cast<unsigned char>(0xF7)), 0xF7);  // division sign is no letter
  EXPECT_EQ(UpperCase1250(static_cast<unsigned char>(0xDF)), 0xDF);
  EXPECT_TRUE(EqualNoCase1250("Łódź"_cp, "łÓDŹ"_cp));
  EXPECT_FALSE(EqualNoCase1250("abc", "abcd"));
  // Bytewise 'a' (97) is above 'A' (65) and the sign would flip.
  EXPECT_LT(CompareNoCase1250("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase1250("abcd", "ABC"), 0);
  EXPECT_TRUE(StartsWithNoCase1250("Scenery\\x.SCN", "SCENERY\\"));
  EXPECT_TRUE(EndsWithNoCase1250("x.scn", ".SCN"));
  // Hash and equality must fold alike, or equal names would land in different buckets.
  std::unordered_set<std::string, NoCaseHash1250, NoCaseEqual1250> set{std::string("Łódź"_cp)};
  EXPECT_EQ(set.count(std::string("łÓDŹ"_cp)), 1u);
}

TEST(Text1250, QStringConversion) {
  QString q = QStringFromCp1250(kPolish1250);
  EXPECT_EQ(q, QString::fromUtf8(kPolishUtf8.c_str()));
  EXPECT_EQ(Cp1250FromQString(q), kPolish1250);
}
