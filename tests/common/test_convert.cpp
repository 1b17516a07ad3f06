#include <gtest/gtest.h>

#include <string>

#include "common/Convert.h"
#include "platform/Cp1250Literal.h"

namespace {
std::string Map(const Conversion& c, std::string_view text) {
  std::string s(text);
  c.Translate(s.data(), s.data(), s.size());
  return s;
}
}  // namespace

TEST(Convert, UpperMazoviaRaisesPolishAndAsciiLetters) {
  EXPECT_EQ(Map(ConvUpperMazovia, "\x7A\x61\xA7\xA2\x92\x8D"), "\x5A\x41\xA1\xA3\x9C\x95");
  EXPECT_EQ(Map(ConvUpperMazovia, "abc xyz\x7F"), "ABC XYZ ");
  EXPECT_EQ(Map(ConvUpperMazovia, "`{}"), "`{}");  // outside the letters nothing moves
}

TEST(Convert, MazoviaAndWindowsPolishLettersRoundTrip) {
  const std::string mazovia = "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1";
  const std::string win("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_cp);
  EXPECT_EQ(Map(ConvMazoviaToWin, mazovia), win);
  EXPECT_EQ(Map(ConvWinToMazovia, win), mazovia);
  // Box drawing and shades have no Windows-1250 form and become look-alikes.
  EXPECT_EQ(Map(ConvMazoviaToWin, "\xB3\xC4\xC5\xB0"), "|-+\x80");
}

TEST(Convert, Cp852AndWindowsPolishLettersRoundTrip) {
  const std::string win("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"_cp);
  const std::string cp852 = Map(ConvWinTo852, win);
  EXPECT_EQ(cp852, "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD");
  EXPECT_EQ(Map(Conv852ToWin, cp852), win);
  EXPECT_EQ(Map(ConvWinTo852, "\xE1\xFF"), "\xE1\xFF");  // only the Polish letters move
  EXPECT_EQ(Map(Conv852ToWin, "\xB3\xC4\xDB"), "\xA6-_");
}

TEST(Convert, IsoToWindowsMovesEveryDifferingLetter) {
  // Ą Ś ą ś, and also Ź ź, which a map of the first four alone would corrupt.
  EXPECT_EQ(Map(ConvIsoToWin, "\xA1\xA6\xB1\xB6\xAC\xBC"), "ĄŚąśŹź"_cp);
  EXPECT_EQ(Map(ConvIsoToWin, "ęóż abc"_cp.data()), "ęóż abc"_cp);  // letters in the same place
}

TEST(Convert, SortKeysFollowThePolishAlphabet) {
  EXPECT_EQ(ConvWinToKey['0'], 0x21);
  EXPECT_EQ(ConvWinToKey['A'], 0x2B);
  EXPECT_EQ(ConvWinToKey[0xA5], 0x2C);  // Ą
  EXPECT_EQ(ConvWinToKey['a'], 0x4E);
  EXPECT_EQ(ConvWinToKey[0xBF], 0x70);  // ż
  EXPECT_EQ(ConvWinToKey[0x80], 0x20);  // collides with a key: a blank
  EXPECT_EQ(ConvWinToKey[' '], ' ');
  for (int k = 0x21; k <= 0x92; ++k) EXPECT_EQ(ConvWinToKey[ConvKeyToWin[k]], k) << k;
  // Keys compare in alphabetical order: "ala" < "ąb" < "b" < "źa" < "żaba".
  const std::string_view words[] = {"ala", "ąb"_cp, "b", "źa"_cp, "żaba"_cp};
  for (size_t i = 1; i < std::size(words); ++i)
    EXPECT_LT(Map(ConvWinToKey, words[i - 1]), Map(ConvWinToKey, words[i])) << i;
}

TEST(Convert, IdentityLeavesEveryByteInPlace) {
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  EXPECT_EQ(Map(ConvIdentity, all), all);
  // A run stopping short of 255 leaves the rest as it was.
  EXPECT_EQ(ConvMazoviaToWin[0x41], 0x41);
  EXPECT_EQ(ConvWinToMazovia[0xFF], 0xFF);
  EXPECT_EQ(ConvMazoviaToWin[0xFF], 0xFF);
  EXPECT_EQ(Conv852ToWin[0xFF], 0xA0);
  Conversion shortRun(250, "\x01\x02");
  EXPECT_EQ(shortRun[250], 1);
  EXPECT_EQ(shortRun[251], 2);
  EXPECT_EQ(shortRun[252], 252);
}
