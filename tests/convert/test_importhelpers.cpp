// The record setters and helpers of the text scenery import: the bytes of a record text, the flag
// nibble of a placement word, the header of an imported store and event names resolved to records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "convert/Importhelpers.h"
#include "scenery/Symscenery.h"
#include "store/Binman.h"
#include "store/Objects.h"
#include "store/Texts.h"

namespace {

using store::VsfRecord;

// One input and its outcome: a record of `kind` gets a text of `length` bytes, and `stored` is the
// length byte expected at offset 52.
struct TextCase {
  uint16_t kind;
  size_t length;
  int stored;
};

TEST(SetRecordText, StoresLengthTextAndZeroedTailPerKind) {
  store::CurrentStoreScope keep;
  store::BinManager bin;
  // The limit follows from where the text area ends: characters start at byte 53, so 0x2220 holds
  // 128 - 53 = 75 and 0x2000 holds 120 - 53 = 67. Lengths 67 and 68 sit on either side of the cut,
  // and 0 must leave nothing but zeros.
  for (const TextCase& c : {TextCase{0x2220, 100, 75}, TextCase{0x2000, 100, 67}, TextCase{0x2000, 67, 67},
                            TextCase{0x2000, 68, 67}, TextCase{0x2040, 0, 0}, TextCase{0x2220, 75, 75}}) {
    VsfRecord* r = bin.Allocate(c.kind, 1, false);
    std::memset(r->Bytes() + 52, 0xEE, 76);  // a previous text the setter must clear
    const std::string text(c.length, 'a');
    store::SetRecordText(r, text);
    const int area = c.kind == 0x2000 ? 120 : 128;
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.length));
    EXPECT_EQ(r->Bytes()[52], c.stored);
    for (int i = 53; i < area; ++i) EXPECT_EQ(r->Bytes()[i], i < 53 + c.stored ? 'a' : 0) << i;
    if (c.kind == 0x2000) {
      EXPECT_EQ(r->Bytes()[120], 0xEE);  // beyond its text area
    }
    EXPECT_EQ(r->kind, c.kind);
  }
}

TEST(SetWordHighNibble, SetsTheTopFourBitsOnly) {
  unsigned char block[8] = {};
  block[6] = 0x34, block[7] = 0xA2;  // top nibble 10, angle 0x234
  // The word 0xA234 becomes 0x3234: 3 replaces the 10, and the angle's upper bits in the same byte
  // stay.
  store::SetWordHighNibble(block, 3);
  EXPECT_EQ(block[6], 0x34);
  EXPECT_EQ(block[7], 0x32);
  EXPECT_EQ(store::PlacementFlags(uint16_t(block[6] | block[7] << 8)), 3);
  // Only the low four bits of the value count: 19 & 15 is 3, so the word does not change.
  store::SetWordHighNibble(block, 19);
  EXPECT_EQ(block[7], 0x32);
}

TEST(LookupEventTarget, StripsTheFirstMatchingPatternAndAddsItsEndCode) {
  // The ids are multiples of 128, which leaves the low bits free for an end code: 640 becomes 641
  // for "_s1", 644 for "++" and 645 for "--".
  const convert::NameIds list{{"sem1", 128 * 5}, {"w4_12", 128 * 9}};
  struct Case {
    const char* name;
    bool strip;
    uint32_t expected;
  };
  // Letter case is ignored. With strip set, a name without a pattern gives 0 even when it is
  // listed; without strip the whole name is looked up, so "sem1_s1" finds nothing.
  for (const Case& c :
       {Case{"Sem1_S1", true, 641}, Case{"SEM1_ms1", true, 641}, Case{"++sem1", true, 644},
        Case{"--sem1", true, 645}, Case{"sem1_sem_info", true, 640}, Case{"sem1_sem_distinfo", true, 640},
        Case{"lineinfo:sem1", true, 640}, Case{"sem1_whois", true, 640}, Case{"w4_12_speedinfo", true, 1152},
        Case{"sem1", true, 0}, Case{"Sem1", false, 640}, Case{"sem1_s1", false, 0}, Case{"_s1", true, 0},
        Case{"other_s1", true, 0}, Case{"s1", true, 0}}) {
    EXPECT_EQ(convert::LookupEventTarget(list, c.name, c.strip), c.expected) << c.name;
  }
}

class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = CurrentScenery; }
  // The test points the global at a scenery on its own stack, so it must be put back before
  // another test reads it.
  void TearDown() override { CurrentScenery = previous_; }
  SymScenery* previous_ = nullptr;
};

TEST_F(HeaderTest, ReferenceInMetresOrKilometresAndOtherSystems) {
  store::CurrentStoreScope keep;
  store::BinManager bin;
  bin.Allocate(0x2000, 1, false);
  SymScenery scenery(nullptr, "scenery\\h.scn");
  CurrentScenery = &scenery;
  struct Case {
    const char* system;
    double east, north;
    const char* stored;
    int eastKm, northKm;
  };
  // Both 512345.6 and 512 give 512 km. The system name must match in full: one character less or
  // more selects "VK45-424" with a zero origin.
  for (const Case& c : {Case{"PUWG1992", 512345.6, 331234.5, "PUWG1992", 512, 331},
                        Case{"PUWG1992", 512, 331, "PUWG1992", 512, 331},
                        Case{"PUWG199", 512345.6, 331234.5, "VK45-424", 0, 0},
                        Case{"PUWG19920", 512345.6, 331234.5, "VK45-424", 0, 0}}) {
    scenery.coordinateSystem = c.system;
    scenery.originX = c.east;
    scenery.originY = c.north;
    // All cases write the same header, so the later ones also prove that an earlier origin is
    // overwritten.
    convert::WriteStoreHeader(16);
    const store::VsfHeader* h = bin.Header();
    EXPECT_EQ(std::string(h->coordinateSystem, 8), c.stored) << c.system;
    EXPECT_EQ(h->OriginEastKm(), c.eastKm);
    EXPECT_EQ(h->OriginNorthKm(), c.northKm);
    EXPECT_EQ(h->version, 16);
    EXPECT_EQ(h->zoom, 17);
    EXPECT_EQ(h->kind, store::kKindBoundary);
  }
}

// The line break inside a leading comment survives, while a trailing comment loses its leading
// blanks and its line end.
TEST(ItemComments, CopiesTheCommentsWithoutTheLineEnd) {
  SymItem item(nullptr);
  item.SetComment("// one\r\n// two");
  item.SetTrailing("  // same line\r\n");
  EXPECT_EQ(convert::ItemCommentText(item), "// one\r\n// two");
  EXPECT_EQ(convert::ItemLineComment(item), "// same line");
  item.SetTrailing("");
  EXPECT_EQ(convert::ItemLineComment(item), "");
}

}  // namespace
