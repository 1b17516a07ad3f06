/*
 * Checks the built-in turnout templates from three sides: the two-slot records, the descriptors
 * behind them, and the lookup that finds a record from a type code. Templates are numbered from 1
 * to 18, while the descriptor array counts from 0, so number 13 is d[12]. The lookup is compared
 * by address and so must return the very record that TurnoutTemplateRecord returns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Switches.h"

using namespace store;

TEST(TurnoutTemplates, RecordsMatchTheTables) {
  // Main end x and branch end (x, y) after the shift, micrometres; the type code in word 108.
  struct Row {
    int number;
    int32_t mainEndX, branchEndX, branchEndY, code;
  } rows[] = {
      {1, 41594000, 41522162, 1727097, -41594},  {2, 64818000, 64770757, 1749284, -64818},
      {3, 16615000, 16513380, 1834820, -33230},  {4, 33230000, 33128380, 1834820, -33230},
      {5, 16615000, 16513380, 1834820, -27138},  {6, 27138000, 27036380, 1834820, -25890},
      {7, -4431000, 15265380, 1834820, -6092},   {8, 10523000, 27036380, 1834820, -9275},
      {9, 42371000, 42308646, 1748189, -42371},  {10, 54216000, 54147110, 1931365, -54216},
      {11, 25222000, 25111375, 1666717, -25222}, {12, 28624000, 28462496, 2144015, -28624},
      {13, 22041779, 22041779, 1132823, -22041}, {14, 14892000, 14887283, 203680, -8800},
      {15, 6000000, 5991671, 249792, -6000},     {16, 11000000, 10900499, 1202250, -11000},
      {17, 33230000, 10263003, 277389, -33230},  {18, 42009724, 41706619, 4634069, -42009},
  };
  for (const Row& row : rows) {
    const VsfRecord* r = TurnoutTemplateRecord(row.number);
    ASSERT_NE(r, nullptr);
    const VsfRecord* branch = SecondSlot(const_cast<VsfRecord*>(r));
    // The branch must be the adjacent slot, as the checks further down also reach it by index; a
    // failure here ends the whole test, leaving later rows unchecked.
    ASSERT_EQ(branch, r + 1) << "templates lie outside every store";
    EXPECT_EQ(r->count, 2);
    EXPECT_EQ(r->value, 1000000);
    EXPECT_EQ(r->points[kEnd2].x, row.mainEndX) << row.number;
    EXPECT_EQ(branch->kind, 0x779A);
    EXPECT_EQ(branch->points[kEnd2].x, row.branchEndX) << row.number;
    EXPECT_EQ(branch->points[kEnd2].y, row.branchEndY) << row.number;
    // For a small negative code the mask and the 0xFF top byte give back the same 32 bits: -41594
    // is 0xFFFF5D86 before and after.
    EXPECT_EQ(branch->word108, (uint32_t(row.code) & 0xFFFFFF) | 0xFF000000u) << row.number;
    bool curved = row.number == 13;
    EXPECT_EQ(r->kind, curved ? 0x7793 : 0x7791);
    // The radius is in store units, 8192 to the metre, unlike the points, which are in
    // micrometres. Its side is told by the sign of the angle, negative here as is the descriptor's
    // radius of -215.
    EXPECT_EQ(r->offset, curved ? 215 * 8192 : 0);
    EXPECT_EQ(ReadCompactLimit(r), curved ? 40 : -1);
    EXPECT_EQ(ReadCompactLimit(branch), BuiltInTurnoutTemplates()[row.number - 1].speed);
    if (curved) {
      EXPECT_LT(r->angle, 0);
    } else {
      EXPECT_EQ(r->angle, 0);
    }
  }
  EXPECT_EQ(TurnoutTemplateRecord(2)[1].limit, EncodeCompactValue(100));
  // 255 is the raw byte for no limit, which ReadCompactLimit gives as -1 in the loop above.
  EXPECT_EQ(TurnoutTemplateRecord(2)[0].limit, 255);
  EXPECT_EQ(TurnoutTemplateRecord(0), nullptr);
  EXPECT_EQ(TurnoutTemplateRecord(19), nullptr);
}

TEST(TurnoutTemplates, Descriptors) {
  const auto& d = BuiltInTurnoutTemplates();
  EXPECT_EQ(d[0].mainLengthMm, 39452);  // 41.594 - 2.142 m
  EXPECT_EQ(d[0].typeCode, -41594);     // beyond 40 m: the end's x
  EXPECT_EQ(d[3].typeCode, -31746);     // 33.230 - 1.484 m
  EXPECT_EQ(d[12].radius, -215);
  EXPECT_EQ(d[12].radiusMetres, 215);
  EXPECT_EQ(d[0].radius, 0);
  EXPECT_EQ(d[5].centreXStored, 10523000);  // P[10] where P[0] is 0
  EXPECT_EQ(d[13].extraX, 10523000);
  EXPECT_NEAR(d[0].branchAngle, std::atan(1 / 12.0), 2e-3);
  EXPECT_DOUBLE_EQ(d[16].branchAngle, std::atan2(1.0, 9.0));  // given, not from the points
  EXPECT_DOUBLE_EQ(d[17].branchAngle, std::atan2(1.0, 9.0));
  EXPECT_EQ(d[1].points[3].x, 64818000 - 3321000);
  EXPECT_EQ(std::string(d[12].designation), "Rłs 218-1:4.8"_cp);
  // A template may lack a designation, so test the pointer before making a string of it.
  EXPECT_EQ(d[2].designation, nullptr);
}

// The lookup does not simply search word 108: records 3, 4 and 17 all carry -33230 there, yet that
// code gives 3, and -6092, carried by record 7, gives none. Number 4 is found by its descriptor's
// code, -31746. One template may answer to several codes, as 2 does to -64818 and -61497.
TEST(TurnoutTemplates, LookupByCode) {
  struct Case {
    int32_t code;
    int number;  // 0: none
  } cases[] = {
      {-9275, 8},   {-36413, 8},  {-6092, 0},   {-42371, 0}, {-33230, 3},  {-31746, 4}, {-42009, 18},
      {-41566, 17}, {-21109, 13}, {-5000, 15},  {-64818, 2}, {-61497, 2},  {0, 0},      {5000, 0},
      {-1, 0},      {-8800, 14},  {-11000, 16}, {-25890, 6}, {-53411, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TurnoutTemplateByCode(c.code), c.number ? TurnoutTemplateRecord(c.number) : nullptr) << c.code;
  // Every entry of the dialog's list but "[none]" names a template.
  for (const auto& choice : TurnoutTemplateChoices())
    EXPECT_EQ(TurnoutTemplateByCode(choice.code) == nullptr, choice.code == 0) << choice.designation;
}
