// The property dialog's "Pliki i tekstury" tab without the window: parameters stored by slot and
// unit, the anchor nibble, wire holders, icons and the store-wide buttons of a name record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/Propfiles.h"
#include "platform/Cp1250Literal.h"
#include "platform/RootPath.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace editor;
using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// Each test gets its own empty store. The scope is declared before the store and the builder after
// it, so construction runs in that order and destruction in reverse, with the store gone before
// the scope ends.
class NameRecords : public ::testing::Test {
 protected:
  store::CurrentStoreScope scope;
  store::BinManager store;
  testing_support::StoreBuilder b{store};
  VsfRecord* Name(uint16_t kind, const std::string& text) {
    VsfRecord* r = store.Allocate(kind, 1, false);
    store::SetRecordText(r, text);
    return r;
  }
  // The flag is a global of the store code, not a member of the store, so a value left set here
  // would carry over into the next test.
  void TearDown() override { store::RepaintNeeded = false; }
};

}  // namespace

// Digits address 32-bit words at 20 + 4 * n, so '6' is +44. The letters used here address 16-bit
// words at 20 + 2 * n counted from 'a' or 'A', so 'h' is +34. The unit scales before rounding: 'm'
// by 1000 (1.2346 gives 1234.6, stored as 1235), 'c' by 100, 'd' by 10, while 'k' divides by 1000
// (2600 gives 2.6, stored as 3). Unit 0 only rounds, and 22.5 goes up to 23.
TEST_F(NameRecords, ParametersAreStoredBySlotAndUnit) {
  VsfRecord* r = Name(0x2004, "szyna.bmp");
  struct {
    char slot, unit;
    const char* text;
    int offset, width;  // width 4 i32, 2 i16/u16
    // Wide enough to hold both signed and unsigned expectations. 4294967295 fills all 32 bits and
    // therefore reads back through I32At as -1.
    int64_t stored;
  } rows[] = {
      {'0', 'm', "1.2346", 20, 4, 1235},
      {'1', 'm', "-0.0004", 24, 4, 0},
      {'e', 0, "22.5", 28, 2, 23},
      {'f', 'c', "-1.234", 30, 2, -123},
      {'G', 'd', "12.34", 32, 2, 123},
      {'6', 'x', "0x00FF80", 44, 4, 0xFF80},
      {'6', 'x', "255", 44, 4, 255},
      {'6', 'x', "4294967295", 44, 4, int64_t(int32_t(0xFFFFFFFFu))},
      {'3', 'k', "2600", 32, 4, 3},
      {'A', 0, "7", 20, 2, 7},  // 'A' is written where it is read: the u16 at +20
      {'h', 'm', "32.767", 34, 2, 32767},
  };
  // The rows share one record and some overlap: '3' covers +32 to +35, which includes the words of
  // 'G' and 'h', and '0' covers the word of 'A'. Each value must therefore be checked right after
  // it is stored, before the next row overwrites it.
  for (auto& row : rows) {
    ASSERT_TRUE(StoreParameterText(r, row.slot, row.unit, row.text)) << row.slot << row.unit;
    // The width is tested first because digits also sort below 'a'. Among the 16-bit slots a small
    // letter is read as signed and a capital as unsigned.
    const int64_t got = row.width == 4    ? int64_t(r->I32At(row.offset))
                        : row.slot >= 'a' ? int64_t(r->I16At(row.offset))
                                          : int64_t(r->U16At(row.offset));
    EXPECT_EQ(got, row.stored) << row.slot << row.unit << " " << row.text;
  }
  // Junk and values past the slot's word store nothing and name the field and its range.
  const std::vector<uint8_t> before(r->Bytes(), r->Bytes() + store::kSlotBytes);
  // Several rows parse as numbers but miss the range after scaling: "40" in metres becomes 40000,
  // above 32767, and 'C' is unsigned, so it takes neither -5 nor 65536. "0x1FFFFFFFF" needs 33
  // bits, and "6O" ends in a letter, not a zero.
  struct {
    char slot, unit;
    const char* text;
  } junk[] = {{'6', 'x', "zz"},  {'6', 'x', "0x1FFFFFFFF"}, {'6', 'x', "1.5"}, {'h', 'm', "40"},
              {'C', 0, "-5"},    {'C', 0, "65536"},        {'e', 0, "abc"},   {'e', 0, "1e999"},
              {'e', 0, "nan"},   {'e', 0, ""},             {'e', 0, "6O"},    {'0', 'm', "-0x10"},
              {'r', 'd', "abc"}, {'3', 'k', "1e99"}};
  for (auto& row : junk) {
    // Declared inside the loop so that a message from an earlier row cannot satisfy the check for
    // this one.
    std::string refusal;
    EXPECT_FALSE(StoreParameterText(r, row.slot, row.unit, row.text, "Szerokość [mm]"_cp, &refusal))
        << row.slot << row.unit << " " << row.text;
    EXPECT_NE(refusal.find("Pole \"Szerokość [mm]\" przyjmuje"_cp), std::string::npos) << row.text;
  }
  // Comparing the whole slot also catches a write that landed at a wrong offset, which reading
  // back a single field would miss.
  EXPECT_EQ(std::vector<uint8_t>(r->Bytes(), r->Bytes() + store::kSlotBytes), before);
  EXPECT_FALSE(StoreParameterText(r, '/', 0, "1"));  // below '0': nothing
  EXPECT_FALSE(StoreParameterText(r, '0', 'q', "1"));
  VsfRecord* track = b.Straight(P(0, 0), P(1, 0));
  EXPECT_FALSE(StoreParameterText(track, '0', 0, "1"));  // only name records
  // The slot goes into the high byte and the unit into the low one: 48 * 256 + 109 = 12397.
  EXPECT_EQ(ParameterTag('0', 'm'), '0' * 256 + 'm');
}

// The word at +50 holds the anchor nibble in its top four bits and the angle in tenths of a degree
// in the lower twelve. Each setter has to preserve the other's bits, which is why the nibble 13 is
// checked again after the angle changes.
TEST_F(NameRecords, AnglesAndAnchorShareOneWord) {
  VsfRecord* r = Name(0x2080, "slup.inc");
  SetAnchorItem(r, 8);
  EXPECT_EQ(r->U16At(50) >> 12, 13);  // lower right
  ASSERT_TRUE(StoreParameterText(r, 'r', 'd', "12.3"));
  EXPECT_EQ(r->U16At(50) & 0xFFF, 123);
  EXPECT_EQ(r->U16At(50) >> 12, 13);
  EXPECT_NEAR(store::AngleOf12Bits(r->U16At(50)) * 180 / 3.14159265358979, 12.3, 1e-6);
  // Angles are brought into one turn before they are stored: -90 becomes 270 degrees, that is 2700
  // tenths.
  ASSERT_TRUE(StoreParameterText(r, 'R', 'd', "-90"));
  EXPECT_EQ(r->U16At(50) & 0xFFF, 2700);
  // The argument is in degrees although the stored value is in tenths: 725 less two full turns
  // leaves 5 degrees, stored as 50. The pointer passed is +44, and the word that changes lies 6
  // bytes further on.
  store::SetAngleTenths(r->Bytes() + 44, 725);
  EXPECT_EQ(r->U16At(50) & 0xFFF, 50);
  // Not-a-number has no angle to reduce, so it is stored as 0, again without touching the anchor.
  store::SetAngleTenths(r->Bytes() + 44, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(r->U16At(50) & 0xFFF, 0);
  EXPECT_EQ(r->U16At(50) >> 12, 13);
  // Within each group of three items the nibble's upper two bits run 01, 00, 11, while the lower
  // two stay fixed for the group: 11, then 00, then 01. Item 8 is thus 1101, or 13. Both
  // conversions are checked, so the table must stay a one-to-one mapping.
  const int items[9] = {7, 3, 15, 4, 0, 12, 5, 1, 13};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(AnchorNibbleOfItem(i), items[i]);
    EXPECT_EQ(AnchorItemOfNibble(items[i]), i);
  }
  EXPECT_EQ(AnchorItemOfNibble(2), 4);  // any other nibble shows the centre
}

// The six holders are 16-bit millimetre values in two groups of three, at +28, +30, +32 and at
// +36, +38, +40. The word at +34 between the groups is not one of them. A preset is chosen from
// the ending of the file name, so "bet.inc" without such an ending gets none.
TEST_F(NameRecords, PoleHoldersPresetAndCaption) {
  VsfRecord* k = Name(0x2080, "slupy/bet-K.inc");
  EXPECT_TRUE(PresetWireHolders(k));
  EXPECT_EQ(k->I16At(28), -2400);
  EXPECT_EQ(k->I16At(36), -2400);
  EXPECT_EQ(k->I16At(38), 1650);
  EXPECT_FALSE(PresetWireHolders(k));  // set already
  // The six holders are stored only when all read; a junk one marks itself and stores nothing.
  for (const char* bad : {"abc", "1e999", "nan", "", "6O", "33", "-32.769"}) {
    // Only the second text is bad. "33" gives 33000 and "-32.769" gives -32769, each outside a
    // signed 16-bit word. The valid "-2.5" before it must not be stored either, so +28 keeps the
    // preset -2400.
    const std::string_view texts[6] = {"-2.5", bad, "0", "1", "2", "3"};
    std::string refusal;
    bool refused[6] = {};
    EXPECT_FALSE(StoreWireHolders(k, texts, &refusal, &refused)) << bad;
    EXPECT_EQ(refusal, NumberFieldRefusal(WireHolderField(1))) << bad;
    EXPECT_TRUE(refused[1] && !refused[0] && !refused[5]) << bad;
    EXPECT_EQ(k->I16At(28), -2400) << bad;
  }
  // A decimal comma is accepted like a point, the two ends of the 16-bit range are still valid,
  // and 0.0004 m rounds to 0.
  const std::string_view good[6] = {"-2.5", "1,65", "0", "32.767", "-32.768", "0.0004"};
  EXPECT_TRUE(StoreWireHolders(k, good));
  EXPECT_EQ(k->I16At(28), -2500);
  EXPECT_EQ(k->I16At(30), 1650);
  EXPECT_EQ(k->I16At(36), 32767);
  EXPECT_EQ(k->I16At(38), -32768);
  EXPECT_EQ(k->I16At(40), 0);
  VsfRecord* d = Name(0x2081, "slupy/bet-d.inc");
  EXPECT_TRUE(PresetWireHolders(d));
  EXPECT_EQ(d->I16At(28), -3000);
  VsfRecord* plain = Name(0x2080, "slupy/bet.inc");
  EXPECT_FALSE(PresetWireHolders(plain));
  // The caption depends on both the name and the kind: the same "-a" name gives a different
  // caption for 0x2090 than for 0x2080.
  EXPECT_EQ(AnchorCaption(Name(0x2080, "sl/-a.inc")), "Wewn.-zewn.");
  EXPECT_EQ(AnchorCaption(Name(0x2080, "sl/-zwis.inc")), std::string("Środek"_cp));
  EXPECT_EQ(AnchorCaption(Name(0x2090, "sl/-a.inc")), std::string("Środek"_cp));
}

TEST_F(NameRecords, ButtonsOfferedByKind) {
  VsfRecord* sig = Name(0x2490, "s.inc");
  sig->SetU16At(46, uint16_t(-100));
  EXPECT_TRUE(LoweringShown(sig));
  VsfRecord* sig2 = Name(0x2409, "s.inc");  // key "249" from 0x240 plus the low byte
  sig2->SetU16At(46, uint16_t(-100));
  EXPECT_TRUE(LoweringShown(sig2));
  // The word at +46 is the same -100 as in the two records above, so it is the kind alone that
  // hides the button here.
  VsfRecord* tex = Name(0x2190, "t.bmp");  // "219": an odd middle digit
  tex->SetU16At(46, uint16_t(-100));
  EXPECT_FALSE(LoweringShown(tex));
  VsfRecord* obj = Name(0x20A8, "o.inc");
  obj->SetU16At(46, 7001);
  EXPECT_TRUE(LoweringShown(obj));
  VsfRecord* map = Name(0x2120, "pl4k'21");
  EXPECT_FALSE(MapShiftShown(map));
  // One nonzero shift component is enough; +20 is still zero.
  map->SetU32At(24, 5);
  EXPECT_TRUE(MapShiftShown(map));
  EXPECT_TRUE(IsEnvironmentKind(0x2004));
  EXPECT_TRUE(IsEnvironmentKind(0x2042));
  EXPECT_FALSE(IsEnvironmentKind(0x2070));
  VsfRecord* env = Name(0x2042, "t.bmp");
  SetEnvironment(env, 9);
  EXPECT_EQ(env->I16At(32), 9);
  // An environment number that is not accepted leaves the earlier 9 in place.
  SetEnvironment(env, 16);
  EXPECT_EQ(env->I16At(32), 9);
  VsfRecord* signal = Name(0x2495, "s.inc");
  // The first coordinate ends up in the low nibble and the second in the one above it. Far outside
  // positions are clamped: 5000 gives 15 and -7 gives 0. The high byte 0x95 matches the low byte
  // of the kind, and the result is both returned and stored at +28.
  EXPECT_EQ(SetIconAt(signal, 20, 9), 0x9500 + 1 * 16 + 2);
  EXPECT_EQ(signal->U16At(28), 0x9512);
  EXPECT_EQ(SetIconAt(signal, 5000, -7), 0x950F);
}

TEST_F(NameRecords, WireHoldersFromThePoleInclude) {
  testing_support::ScratchDir dir;
  plat::RootPath root(dir.path());
  testing_support::WriteFile(dir / "scenery/slupy/a.inc",
                             "//varnolet h0=-2.5 v0=0.1, t0=1e9 \"v1=1.65\"\nrest\n");
  testing_support::WriteFile(dir / "scenery/slupy/b.inc", "// other\n");
  // This file exists under the root but beside "scenery", so the "..\\outside.inc" case below must
  // come back as Refused rather than Missing.
  testing_support::WriteFile(dir / "outside.inc", "//varnolet h0=9\n");
  // The second field sits behind 10 MB of spaces, which shows that only a limited part of the
  // first line is examined.
  testing_support::WriteFile(dir / "scenery/big.inc",
                             "//varnolet h0=1" + std::string(10 << 20, ' ') + " v0=2\n");
  VsfRecord* r = Name(0x2080, "slupy/a.inc");
  // A nonzero value is planted so that the 0 expected later proves the missing field was written,
  // not merely left alone.
  r->SetU16At(40, 77);
  EXPECT_EQ(ReadWireHolders(r, "slupy/a.inc", root), HoldersRead::Read);
  EXPECT_EQ(r->I16At(28), -2500);
  EXPECT_EQ(r->I16At(30), 100);
  // A value in the file that is too large is clamped to the 16-bit limit, whereas the same excess
  // typed into the dialog is refused.
  EXPECT_EQ(r->I16At(32), 32767);
  EXPECT_EQ(r->I16At(38), 1650);
  EXPECT_EQ(r->I16At(40), 0);  // a missing field reads as 0
  // Without the marker in its first line the file changes nothing, and the holders read before
  // remain.
  EXPECT_EQ(ReadWireHolders(r, "slupy/b.inc", root), HoldersRead::NotMarked);
  EXPECT_EQ(r->I16At(28), -2500);
  EXPECT_EQ(ReadWireHolders(r, "missing.inc", root), HoldersRead::Missing);
  EXPECT_EQ(ReadWireHolders(r, "slupy", root), HoldersRead::Missing);  // a folder
  EXPECT_EQ(ReadWireHolders(r, "..\\outside.inc", root), HoldersRead::Refused);
  EXPECT_EQ(ReadWireHolders(r, "/etc/passwd", root), HoldersRead::Refused);
  EXPECT_EQ(ReadWireHolders(r, "C:\\x.inc", root), HoldersRead::Refused);
  EXPECT_EQ(ReadWireHolders(r, "big.inc", root), HoldersRead::Read);  // a 10 MB first line
  EXPECT_EQ(r->I16At(28), 1000);
  EXPECT_EQ(r->I16At(30), 0);  // beyond the part read
}

TEST_F(NameRecords, CopyGoesBehindTheRecord) {
  VsfRecord* a = Name(0x2004, "a.bmp//komentarz");
  VsfRecord* c = Name(0x2004, "c.bmp");
  store::LinkIntoChain(a, nullptr);
  a->SetU32At(20, 12345);
  // Planted so that the copy's zero link can be told apart from one that was simply copied along
  // with the data.
  a->nameLink = 999;
  VsfRecord* n = CopyNameRecord(a);
  ASSERT_NE(n, nullptr);
  // The part after "//" is a comment and is replaced in the copy; the file name in front of it
  // stays.
  EXPECT_EQ(store::GetObjectText(n), "a.bmp//kopia");
  EXPECT_EQ(n->I32At(20), 12345);
  EXPECT_EQ(n->nameLink, 0u);
  EXPECT_EQ(store::NeighbourAtEnd(a), n);
  EXPECT_EQ(store::NeighbourAtEnd(n), c);
  EXPECT_EQ(store::NeighbourAtStart(c), n);
  EXPECT_EQ(CopyNameRecord(b.Straight(P(0, 0), P(1, 0))), nullptr);
}

// Links are counted, not records: the track names the texture at both +84 and +88, and the 0x7200
// record adds a third. The pole file counts twice for p1 alone.
TEST_F(NameRecords, UsersCountedAndListed) {
  VsfRecord* tex = Name(0x2004, "szyna.bmp");
  VsfRecord* ballast = Name(0x2104, "podsypka.bmp");
  VsfRecord* pole = Name(0x2080, "slup.inc");
  VsfRecord* track = b.Straight(P(0, 0), P(10, 0));
  track->word84 = store::IdOfRecord(tex);
  track->word88 = store::IdOfRecord(tex) + 3;  // the end code is not looked at
  VsfRecord* track2 = b.Straight(P(10, 0), P(20, 0));
  track2->word88 = store::IdOfRecord(ballast);
  VsfRecord* p1 = store.Allocate(0x8000, 1, false);
  p1->word84 = store::IdOfRecord(pole);
  p1->SetU32At(104, store::IdOfRecord(pole));
  VsfRecord* sig = store.Allocate(0x9000, 1, false);
  sig->SetU32At(104, store::IdOfRecord(pole));  // a signal's +104 is no file link
  VsfRecord* cs = store.Allocate(0x7200, 1, false);
  cs->word80 = store::IdOfRecord(tex);
  // A name record naming another is no user.
  Name(0x2005, "x")->word84 = store::IdOfRecord(tex);
  // A repeated id receives the full count in each of its places, and an id of zero or one that
  // matches no record counts 0, so results line up with the input by index.
  std::vector<uint32_t> ids = {store::IdOfRecord(tex),
                               store::IdOfRecord(ballast),
                               store::IdOfRecord(pole),
                               store::IdOfRecord(tex),
                               0,
                               0x7FFFFF80};
  EXPECT_EQ(CountUsers(store, ids), (std::vector<int>{3, 1, 2, 3, 0, 0}));
  std::vector<VsfRecord*> users = ListUsers(store, pole);
  // A record that links the file twice is listed twice, once for each link.
  EXPECT_EQ(users, (std::vector<VsfRecord*>{p1, p1}));
  EXPECT_EQ(ListUsers(store, tex), (std::vector<VsfRecord*>{cs}));  // path segments are not listed
}

TEST_F(NameRecords, UsersTurnedAndLowered) {
  VsfRecord* file = Name(0x2090, "s.inc");
  file->SetU16At(46, uint16_t(-250));
  VsfRecord* s1 = store.Allocate(0x9000, 1, false);
  s1->word84 = store::IdOfRecord(file);
  s1->value = 0;
  VsfRecord* s2 = store.Allocate(0x9000, 1, false);
  s2->word84 = store::IdOfRecord(file);
  s2->value = 1234;
  VsfRecord* other = store.Allocate(0x9000, 1, false);
  other->value = 5;
  EXPECT_EQ(RotateUsers(store, file), 2);
  // Turning flips the sign of the value. Zero has no sign to flip, so it becomes -1.
  EXPECT_EQ(s1->value, -1);
  EXPECT_EQ(s2->value, -1234);
  EXPECT_EQ(other->value, 5);
  // The lowering moves from +46 of the file record to +82 of its users, and the file's own word is
  // cleared so that it is not applied twice.
  EXPECT_EQ(MoveLoweringToUsers(store, file), 2);
  EXPECT_EQ(s1->I16At(82), -250);
  EXPECT_EQ(file->I16At(46), 0);
  EXPECT_EQ(UpdatePoleUsers(store, file), 2);
}

TEST_F(NameRecords, ShiftToTheMapMovesTheScenery) {
  VsfRecord* t = b.Straight(P(0, 0), P(10, 0));
  VsfRecord* map = Name(0x2120, "pl4k'21");
  map->SetU32At(20, 1000);             // 1 m east
  map->SetU32At(24, uint32_t(-2000));  // 2 m south
  // The shift is stored in millimetres and the points in units of 1/8192 m, so 1000 becomes 8192
  // and -2000 becomes -16384. Clearing the record afterwards keeps a second press from moving the
  // scenery again.
  ShiftToMap(map);
  EXPECT_EQ(map->I32At(20), 0);
  EXPECT_EQ(map->I32At(24), 0);
  EXPECT_FALSE(MapShiftShown(map));
  EXPECT_EQ(t->points[0].x, 8192);
  EXPECT_EQ(t->points[0].y, -16384);
  EXPECT_EQ(t->points[3].x, M(11));
}

TEST_F(NameRecords, DamagedNameRecords) {
  VsfRecord* a = Name(0x2004, "a");
  a->Bytes()[52] = 255;  // a text length beyond the text area
  // The returned text is not compared; what matters is that both calls come back despite the
  // impossible length.
  EXPECT_NO_FATAL_FAILURE(store::GetObjectText(a));
  EXPECT_NO_FATAL_FAILURE(CopyNameRecord(a));
  VsfRecord* b1 = Name(0x2005, "b");
  VsfRecord* b2 = Name(0x2005, "a");
  // A ring of name records: sorting gives up rather than walking for ever.
  b1->end1Link = store::IdOfRecord(b2) + 1, b1->end2Link = store::IdOfRecord(b2);
  b2->end1Link = store::IdOfRecord(b1) + 1, b2->end2Link = store::IdOfRecord(b1);
  EXPECT_FALSE(store::LinkIntoChain(b1, b1));
  EXPECT_EQ(ListUsers(store, b1).size(), 0u);
}
