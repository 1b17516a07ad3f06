// The point-object and wire-holder pages of the property window without the window: labels by
// placement key, the file lists, storing the place with its range refusals, SBL names, related
// signals (rings end), the seen-from side, wire objects, droppers of a mast and wire holders of
// one- and two-slot poles.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "editor/Propsigns.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Objects.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using namespace editor::proper;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Signals, poles and other point objects stand along one straight 400 m track in a private store.
// FillSign turns an object into labels, texts and lists, using two lookups that stand in for the
// window's label tables, while StorePlace and the other handlers write typed texts into the
// record. Tests compare the raw fields with what a new filling shows, since several fields change
// their scale with the object's kind.
struct SignTab : ::testing::Test {
  CurrentStoreScope keepStore;
  bool keepRepaint = RepaintNeeded;
  BinManager s;
  StoreBuilder b{s};
  VsfRecord* track = nullptr;
  // Labels for parameters 6 and 7 by placement key. Some keys are in one table only, which lets
  // the tests see a field disappear for want of a label.
  std::map<std::string, std::string> p6{{"80", "Odsunięcie [m]"}, {"90", "Wysokość [m]"}, {"94", "Prędkość"}},
      p7{{"80", "Kąt"}, {"91", "Liczba"}, {"94", "Zasięg"}, {"A5", "Skala"}};
  // The key is looked for before it is read, because operator[] would add an empty row for a key
  // that is not there.
  RowLookup six = [this](std::string_view k) { return p6.count(std::string(k)) ? p6[std::string(k)] : ""; };
  RowLookup seven = [this](std::string_view k) { return p7.count(std::string(k)) ? p7[std::string(k)] : ""; };

  void SetUp() override { track = b.Straight(P(0, 0, 100), P(400, 0, 100)); }
  void TearDown() override { RepaintNeeded = keepRepaint; }

  // Puts an object 3 m beside the track, or on the line given. The offset at 80 is in millimetres,
  // 3000 for 3 m. ReshapeObject comes last, when kind, line and offset are all in the record.
  VsfRecord* Placed(uint16_t kind, double x, VsfRecord* on = nullptr, int slotCount = 1) {
    VsfRecord* o = s.Allocate(kind, slotCount, false);
    o->Control1() = P(x, -3, 100);
    o->nameLink = IdOfRecord(on ? on : track);
    o->value = 1;
    o->SetU16At(80, 3000);
    ReshapeObject(o, 0);
    return o;
  }
  // A record that carries only a file name; its kind decides which objects list it.
  VsfRecord* File(uint16_t kind, const char* text) {
    VsfRecord* f = s.Allocate(kind, 1, false);
    SetRecordText(f, text);
    return f;
  }
};

// The key is the first digit of the kind with its last digit, as 0x9083 gives "93", but 0xA500
// takes the second digit and gives "A5". A signal's type adds 0x200 per step to the file kind:
// 0x2090 + 3 * 0x200 = 0x2690. The short form moves the object's first digit into the last place,
// 0x2609.
TEST_F(SignTab, KeysKindsAndLabels) {
  struct Case {
    uint16_t kind;
    const char* key;
    uint16_t file, shortFile;
  };
  for (const Case& c : {Case{0x8A00, "80", 0x208A, 0x2008},
                        {0x9083, "93", 0x2690, 0x2609},
                        {0xA500, "A5", 0x20A5, 0x200A},
                        {0xB230, "B0", 0x20B2, 0x200B}}) {
    VsfRecord* o = Placed(c.kind, 10);
    EXPECT_EQ(PlacementKey(o), c.key) << std::hex << c.kind;
    EXPECT_EQ(FileKindOf(o), c.file) << std::hex << c.kind;
    EXPECT_EQ(ShortKind(FileKindOf(o)), c.shortFile) << std::hex << c.kind;
    EXPECT_EQ(TextureKindOf(o), c.file + 0x100);
  }
  VsfRecord* pole = Placed(0x8000, 20);
  SignView v = FillSign(pole, six, seven, false);
  EXPECT_TRUE(v.pole && v.p6Shown && v.p7Shown);
  EXPECT_EQ(v.relationKey, "8_rel");
  EXPECT_EQ(v.relationText, "none");
  EXPECT_EQ(v.wireSlots, 1);
  // Its key "94" has a label in both tables, so parameter 6 is hidden here by the signal's type,
  // not by a missing label.
  VsfRecord* crossing = Placed(0x9004, 30);
  v = FillSign(crossing, six, seven, false);
  EXPECT_FALSE(v.p6Shown) << "types 4..7 keep no parameter 6";
  EXPECT_TRUE(v.p7Shown);
  EXPECT_EQ(v.relationKey, "9_rel");
  // Key "91" has a row in the second table only.
  VsfRecord* stop = Placed(0x9001, 40);
  v = FillSign(stop, six, seven, false);
  EXPECT_FALSE(v.p6Shown);
  EXPECT_FALSE(v.relationShown) << "type 1 relates to nothing";
  EXPECT_EQ(v.p7, "0");
}

TEST_F(SignTab, FileListsTakeTheKindTheShortFormAndWhatTheObjectNames) {
  // Type 2 looks for files of 0x2490, their short form 0x2409, and textures of 0x2590. The file of
  // 0x2090 belongs to type 0 and must not be listed.
  VsfRecord* sig = Placed(0x9082, 30);
  VsfRecord* b1 = File(0x2490, "sygnaly/w6.inc");
  VsfRecord* a1 = File(0x2409, "sygnaly/a-shp.inc");
  VsfRecord* odd = File(0x2000, "inny.inc");
  File(0x2090, "typ0.inc");
  VsfRecord* tex = File(0x2590, "w6.tga");
  // A file of a foreign kind gets into the list only because the signal names it, so that the
  // current choice can be shown.
  sig->word84 = IdOfRecord(odd);
  sig->word88 = IdOfRecord(tex);
  SignView v = FillSign(sig, six, seven, false);
  ASSERT_EQ(v.files.size(), 3u);
  EXPECT_EQ(v.files[0].id, IdOfRecord(b1));
  EXPECT_EQ(v.files[1].text, "[0x2409]sygnaly/a-shp.inc") << "the short form shows its kind";
  EXPECT_EQ(v.files[2].text, "[0x2000]inny.inc");
  EXPECT_EQ(v.fileIndex, 2);
  // The textures begin with "[none]", which puts the only real one at 1.
  ASSERT_EQ(v.textures.size(), 2u);
  EXPECT_EQ(v.textures[0].text, "[none]");
  EXPECT_EQ(v.textureIndex, 1);
  // The kind shown in front counts in the sorting: "[" comes before letters, so both marked files
  // precede the plain one. The selected index must follow its file from 2 to 0.
  v = FillSign(sig, six, seven, true);
  EXPECT_EQ(v.files[0].id, IdOfRecord(odd)) << "sorted by text";
  EXPECT_EQ(v.files[1].id, IdOfRecord(a1));
  EXPECT_EQ(v.fileIndex, 0);
  EXPECT_TRUE(v.codeDerived);
  // A file naming a free slot or the object itself lists nothing wrong.
  sig->word84 = IdOfRecord(sig);
  // The ID of slot 700, far behind the records made here; the list falls back to "[none]".
  sig->word88 = 700 * 128;
  v = FillSign(sig, six, seven, false);
  EXPECT_EQ(v.textureIndex, 0);
}

// The five texts are side offset, height, rotation, parameter 6 and parameter 7. Offsets are kept
// in millimetres and the parameters of a type 0 signal in hundredths, all in signed 16-bit words,
// which sets the ranges.
TEST_F(SignTab, StoringThePlaceLocksRoundsAndRefusesWhatWouldWrap) {
  VsfRecord* sig = Placed(0x9080, 30);
  // The shown texts are typed back unchanged below, so that a store without a real edit can be
  // told from one that moves the signal.
  const SignView shown = FillSign(sig, six, seven, false);
  const std::string deg = shown.angle;
  // The lock bit is taken off so that the test can see which edit sets it.
  sig->kind &= uint16_t(~0x80u);
  PlaceChange c = StorePlace(sig, {shown.h, "0.5", deg, "", "2"});
  EXPECT_FALSE(c.lockedNow) << "the same offset";
  EXPECT_EQ(sig->I16At(82), 500);
  EXPECT_EQ(sig->I16At(92), 0) << "an empty parameter is 0";
  EXPECT_EQ(sig->I16At(94), 200) << "a whole number in hundredths";
  // 3.25 differs from the 3 m stored before, and only this change of the side offset locks the
  // object.
  c = StorePlace(sig, {"3.25", "0.5", deg, "0", "0"});
  EXPECT_TRUE(c.lockedNow);
  EXPECT_TRUE(sig->kind & 0x80);
  EXPECT_EQ(sig->I16At(80), 3250);
  // Rotations (of an object standing on no line, which keeps its own): 0.1 degree is not
  // stored, 0.2 is, and marks the rotation as set by hand.
  VsfRecord* free = Placed(0xA000, 60);
  free->nameLink = 0;
  free->angle = 0.5f;
  // The record keeps radians and the field takes degrees, so the stored 0.5 is turned into about
  // 28.65 degrees before the small steps are added.
  const double base = 0.5 * 180 / std::numbers::pi;
  StorePlace(free, {"0", "0", std::to_string(base + 0.1), "0", "0"});
  EXPECT_EQ(free->angle.Get(), 0.5f);
  EXPECT_EQ(free->end1Link, 0u);
  StorePlace(free, {"0", "0", std::to_string(base + 0.2), "0", "0"});
  EXPECT_NE(free->angle.Get(), 0.5f);
  EXPECT_EQ(free->end1Link, 1u);
  // Refusals leave the record as it was.
  for (const PlaceTexts& t : {PlaceTexts{"40", "0", "0", "0", "0"},
                              {"0", "-33", "0", "0", "0"},
                              {"3", "0", "0", "400", "0"},
                              {"3", "0", "0", "0", "-328"},
                              // Junk in the offsets or the rotation is no 0.
                              {"abc", "0", "0", "0", "0"},
                              {"3", "", "0", "0", "0"},
                              {"3", "0", "1e999", "0", "0"},
                              {"3", "0.5x", "0", "0", "0"},
                              {"3", "0", "nan", "0", "0"},
                              // A signal's parameters: empty has a meaning, junk has none.
                              {"3", "0", "0", "1.5", "0"},
                              {"3", "0", "0", "abc", "0"},
                              {"3", "0", "0", "0", "6O"},
                              {"3", "0", "0", "0", "1e999"},
                              {"3", "0", "0", "nan", "0"}}) {
    // The whole record is compared, as a bad last field must not leave the good ones before it
    // already stored.
    const VsfRecord before = *sig;
    EXPECT_FALSE(StorePlace(sig, t).refusal.empty()) << t.h << " " << t.v << " " << t.p6 << " " << t.p7;
    EXPECT_EQ(std::memcmp(&before, sig, sizeof before), 0);
  }
  // Type 1: whole numbers, 3 when parameter 7 is empty; junk names the parameter and its range.
  sig->kind = 0x9081;
  // A field with only a space counts as empty, so parameter 7 gets its 3.
  EXPECT_EQ(StorePlace(sig, {"3", "0", "0", "", " "}).refusal, "");
  EXPECT_EQ(sig->I16At(92), 0);
  EXPECT_EQ(sig->I16At(94), 3);
  EXPECT_NE(StorePlace(sig, {"3", "0", "0", "5", "y"}).refusal.find("Parametr 7 sygnału\" przyjmuje liczbę całkowitą od -32767 do 32767"_cp),
            std::string::npos);
  // The 5 typed together with the junk was a good value, and still must not be stored.
  EXPECT_EQ(sig->I16At(92), 0);
  // Types 4..7: the compact range.
  sig->kind = 0x9084;
  // 300 is more than a byte holds, so it is packed into byte 103 and compared after decoding.
  StorePlace(sig, {"3", "0", "0", "", "300"});
  EXPECT_EQ(DecodeCompactValue(sig->Bytes()[103]), 300);
  EXPECT_NE(StorePlace(sig, {"3", "0", "0", "", "30O"}).refusal, "");
  EXPECT_EQ(DecodeCompactValue(sig->Bytes()[103]), 300);
  // Poles: parameter 6 of -1 m is stored as 20 and shown 1; the byte ranges are refused beyond.
  VsfRecord* pole = Placed(0x8000, 20);
  // Parameter 6 of a pole goes into one byte in steps of 0.05 m without its sign: 1 / 0.05 = 20.
  // Parameter 7 is a signed byte of hundredths, -0.25 being -25.
  StorePlace(pole, {"3", "5.6", "0", "-1", "-0.25"});
  EXPECT_EQ(pole->Bytes()[96], 20);
  EXPECT_EQ(int8_t(pole->Bytes()[97]), -25);
  EXPECT_EQ(FillSign(pole, six, seven, false).p6, "1");
  EXPECT_EQ(FillSign(pole, six, seven, false).p7, "-0.25");
  // 12.8 / 0.05 is 256, one step too many, while 12.75 gives 255 and fits. In the same way 1.28
  // would be 128 in a signed byte that ends at 127.
  EXPECT_FALSE(StorePlace(pole, {"3", "5.6", "0", "12.8", "0"}).refusal.empty());
  EXPECT_TRUE(StorePlace(pole, {"3", "5.6", "0", "12.75", "0"}).refusal.empty());
  EXPECT_FALSE(StorePlace(pole, {"3", "5.6", "0", "0", "1.28"}).refusal.empty());
  {
    const VsfRecord before = *pole;
    const PlaceChange junk = StorePlace(pole, {"3", "5.6", "0", "abc", "0"});
    EXPECT_NE(junk.refusal.find("Parametr 6 słupa [m]\" przyjmuje liczbę od -12.75 do 12.75"_cp), std::string::npos)
        << junk.refusal;
    EXPECT_EQ(std::memcmp(&before, pole, sizeof before), 0);
  }
  // A rotation the file left as NaN is replaced by a typed one.
  VsfRecord* thing = Placed(0xA500, 50);
  thing->nameLink = 0;
  // A difference from NaN is NaN and compares false, so a test for a large enough change would
  // keep the bad angle for good.
  thing->angle = std::nanf("");
  StorePlace(thing, {"3", "0", "45", "1.5", "7"});
  EXPECT_NEAR(thing->angle.Get(), std::numbers::pi / 4, 1e-6);
  // Kind 0xA500 keeps its parameters as floats, with no scaling and no whole-number rule.
  EXPECT_FLOAT_EQ(thing->F32At(100), 1.5f);
  EXPECT_FLOAT_EQ(thing->F32At(104), 7.f);
}

TEST_F(SignTab, SblSignalsTakeTheirGradeLinesName) {
  // The signal stands 30 m along a grade line whose chainage begins at 12 315 678 mm.
  auto g = b.GradeLine({P(0, 0), P(100, 0), P(200, 0)}, 12315678);
  SetCurveText(g[0], "LK131-2.5");
  // The track is tied to the second record while the name is on the first, so the name has to be
  // found by walking along the grade line.
  track->nameLink = IdOfRecord(g[1]);
  VsfRecord* sbl = Placed(0x9087, 30);
  sbl->value = 12345678;
  // The name loses its ".5", and the number is the full hectometres plus one: 12345678 / 100000 is
  // 123, giving 124.
  EXPECT_EQ(SblName(sbl), "LK131-2_SBL_124");
  EXPECT_EQ(RecalculateSign(sbl), "LK131-2_SBL_124");
  EXPECT_EQ(GetObjectText(sbl), "LK131-2_SBL_124");
  EXPECT_EQ(RecalculateSign(sbl), "") << "named LK already";
  // Less than one hectometre before zero: the division drops the fraction, 0 is left, and the
  // number is 1.
  sbl->value = -99999;
  EXPECT_EQ(SblName(sbl), "LK131-2_SBL_1");
  // A ring of grade-line records ends where it closes.
  b.Join(g[1], 1, g[0], 0);
  EXPECT_EQ(SblName(sbl).substr(0, 7), "LK131-2");
  // Both records are renamed, as either one could still supply a name beginning with LK.
  SetCurveText(g[0], "PL-1");
  SetCurveText(g[1], "PL-1");
  EXPECT_EQ(SblName(sbl), "");
}

// With false the signals round about are listed by distance and class: the one 1470 m away is in,
// the one 2470 m away is out. With true the track is followed instead, so distance no longer
// matters.
TEST_F(SignTab, RelatedSignalsAroundAndAlongTheTrack) {
  VsfRecord* shown = Placed(0x9085, 30);
  VsfRecord* same = Placed(0x9086, 1500);
  VsfRecord* far = Placed(0x9085, 2500);
  Placed(0x9082, 100);  // another class
  auto ids = [](const std::vector<ListItem>& l) {
    std::vector<uint32_t> out;
    for (auto& i : l) out.push_back(i.id);
    return out;
  };
  EXPECT_EQ(ids(RelatedSignals(shown, false)), std::vector<uint32_t>{IdOfRecord(same)});
  // Along a ring of three segments: every signal once, the walk ends.
  VsfRecord* t2 = b.Straight(P(400, 0), P(400, 400));
  VsfRecord* t3 = b.Straight(P(400, 400), P(0, 0));
  b.Chain({track, t2, t3});
  b.Join(t3, 1, track, 0);
  // A track names signals in its words 96 and 100. One signal is named by two segments here and
  // must be listed once, and the shown signal is left out of its own list.
  track->word100 = IdOfRecord(shown);
  t2->word96 = IdOfRecord(far);
  t3->word100 = IdOfRecord(same);
  track->word96 = IdOfRecord(same);
  auto along = ids(RelatedSignals(shown, true));
  EXPECT_EQ(along, (std::vector<uint32_t>{IdOfRecord(same), IdOfRecord(far)}));
  ChooseRelated(shown, IdOfRecord(far), {});
  EXPECT_EQ(shown->word96, IdOfRecord(far));
  EXPECT_EQ(FillSign(shown, six, seven, false).relationText, GetObjectText(far));
}

// The side is kept as the sign of the value. On a track without a grade line side 1 is negative
// and side 2 positive; a grade line running the other way turns the signs round.
TEST_F(SignTab, SeenFromSideWithAndWithoutAGradeLine) {
  VsfRecord* sig = Placed(0x9085, 30);
  sig->value = 0;
  EXPECT_TRUE(SetSeenFrom(sig, 1));
  EXPECT_EQ(sig->value, -1);
  EXPECT_EQ(FillSign(sig, six, seven, false).seen, 1);
  EXPECT_TRUE(SetSeenFrom(sig, 2));
  EXPECT_EQ(sig->value, 1);
  auto g = b.GradeLine({P(400, 0), P(0, 0)});  // runs against the track
  track->nameLink = IdOfRecord(g[0]);
  // The size of the value must survive: changing sides only flips between 5 and -5.
  sig->value = 5;
  EXPECT_FALSE(SetSeenFrom(sig, 0));
  EXPECT_EQ(sig->value, -5);
  EXPECT_FALSE(SetSeenFrom(sig, 1));
  EXPECT_EQ(sig->value, 5);
  SetSeenFrom(sig, 3);
  EXPECT_EQ(sig->value, -5);
  EXPECT_EQ(FillSign(sig, six, seven, false).seen, 3);
  // The type is in the last digit of the kind, so 0x9085 becomes 0x9087; choosing the type it
  // already has reports no change.
  EXPECT_TRUE(SetSignalType(sig, 7));
  EXPECT_EQ(sig->kind, 0x9087);
  EXPECT_FALSE(SetSignalType(sig, 7));
}

TEST_F(SignTab, WireObjectsHeightsAndTheMastsDroppers) {
  VsfRecord* p1 = Placed(0x8000, 20);
  // Bit 0x40 locks the wire height, and p1 is without it, so the two poles differ in what a common
  // height does to them.
  VsfRecord* p2 = Placed(0x8040, 70);
  VsfRecord* w = NewWireObject(p1, {p1, p2});
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kind, 0x2280);
  // The default name ends in the slot number, which is the ID divided by 128.
  EXPECT_EQ(GetObjectText(w), "drut" + std::to_string(IdOfRecord(w) / 128));
  EXPECT_EQ(w->nameLink, IdOfRecord(p1));
  EXPECT_EQ(w->I16At(32), 3300);
  EXPECT_EQ(w->I16At(50), 40);
  // Both poles point at the wire from 104, whereas the wire points back only at the pole it was
  // made from.
  EXPECT_EQ(p1->U32At(104), IdOfRecord(w));
  EXPECT_EQ(p2->U32At(104), IdOfRecord(w));
  EXPECT_EQ(WireObjects(p1).size(), 1u);
  EXPECT_EQ(FillSign(p2, six, seven, false).relationText, GetObjectText(w));
  EXPECT_EQ(SetWireHeights({p1, p2}, "5.2"), "");
  EXPECT_EQ(p2->I16At(82), 5200) << "wire height locked";
  EXPECT_NE(p1->I16At(82), 5200);
  // 40 m would be 40000 mm, beyond the signed word at 82.
  EXPECT_NE(SetWireHeights({p1, p2}, "40"), "");
  for (const char* junk : {"abc", "1e999", "nan", "5.6O"})
    EXPECT_NE(SetWireHeights({p1, p2}, junk).find("Słupy z listy na [m]"_cp), std::string::npos) << junk;
  EXPECT_EQ(p2->I16At(82), 5200);
  EXPECT_EQ(SetWireHeights({p1, p2}, ""), "");
  EXPECT_EQ(p2->I16At(82), 5600) << "empty: the usual 5.6 m";
  // A mast on a gantry: its droppers take the first "podw-3" type.
  VsfRecord* gantry = Placed(0xA900, 100);
  // 0x20A9 is the file kind of the gantry 0xA900, and 0x2080 below is that of a pole 0x8000, which
  // is what the droppers are.
  VsfRecord* mast = File(0x20A9, "slupy/maszt-2.inc");
  VsfRecord* podw = File(0x2080, "slupy/podw-3.inc");
  VsfRecord* d1 = Placed(0x8000, 100);
  VsfRecord* d2 = Placed(0x8000, 101);
  // A link may carry extra low bits beside the ID; this dropper must be found as surely as the one
  // without them.
  d1->baseLink = IdOfRecord(gantry) | 1;
  d2->baseLink = IdOfRecord(gantry);
  EXPECT_TRUE(ChooseModelFile(gantry, IdOfRecord(mast)));
  std::string caption;
  EXPECT_EQ(ReplaceDroppers(gantry, caption), 2);
  EXPECT_EQ(caption, "slupy/podw-3.inc");
  EXPECT_EQ(d1->word84, IdOfRecord(podw));
  EXPECT_EQ(d2->word84, IdOfRecord(podw));
  // This pole has the droppers' kind but does not hang on the gantry, so its file stays unset.
  EXPECT_EQ(p1->word84, 0u);
  SetRecordText(podw, "slupy/inny.inc");
  // With no "podw-3" file left the answer is -1, which tells a missing type from a gantry without
  // droppers.
  EXPECT_EQ(ReplaceDroppers(gantry, caption), -1);
}

TEST_F(SignTab, WireHoldersOfOneAndTwoSlotPoles) {
  VsfRecord* one = Placed(0x8000, 20);
  // The angle is in tenths of a degree in the lower bits; 0x1000 above them must not reach the
  // shown 90.5.
  one->SetU16At(112, 1200), one->SetU16At(118, 0x1000 | 905);
  EXPECT_EQ(HolderPair(one, 1), 0) << "a one-slot pole has pair 0 only";
  HolderTexts t = ShowHolders(one, 0);
  EXPECT_EQ(t[0], "1.2");
  EXPECT_EQ(t[3], "90.5") << "degrees";
  VsfRecord* two = Placed(0x8000, 40, nullptr, 2);
  ASSERT_EQ(HolderPair(two, 1), 1);
  // Two holders with four texts each: three offsets in metres and an angle. They go to consecutive
  // words from 112 on, so the seventh text, -3, lands at 124.
  t = {"1", "2", "3", "999", "-1", "-2", "-3", "7"};
  EXPECT_EQ(StoreHolders(two, 1, t), "");
  // Pair 1 lives in the pole's second slot at the same offsets that pair 0 uses in the first.
  VsfRecord* second = BranchSlot(two);
  EXPECT_EQ(second->I16At(112), 1000);
  EXPECT_EQ(second->I16At(124), -3000);
  EXPECT_EQ(second->U16At(118), 0) << "angles are not stored";
  // 33 m is 33000 mm and overflows the word; the others are no numbers. Unlike a signal's
  // parameters, an empty offset is refused too.
  for (const char* junk : {"33", "abc", "", "1e999", "nan", "2O"}) {
    t[1] = junk;
    EXPECT_NE(StoreHolders(two, 1, t), "") << junk;
    EXPECT_EQ(second->I16At(114), 2000) << junk;
    EXPECT_EQ(second->I16At(112), 1000) << junk;
  }
  t[1] = "abc";
  EXPECT_NE(StoreHolders(two, 1, t).find("Pionowo [m]\" przyjmuje liczbę od -32.767 do 32.767"_cp), std::string::npos);
  EXPECT_EQ(ShowHolders(two, 1)[5], "-2");
}

TEST(SignTabDamaged, APoleClaimingTwoSlotsAtABlockEndHasOnePair) {
  CurrentStoreScope keep;
  BinManager s;
  StoreBuilder b(s);
  VsfRecord* last = nullptr;
  while (s.SlotCount() < 512) last = s.Allocate(0x8000, 1, false);
  ASSERT_NE(last, nullptr);
  // The record now claims a slot behind the last one of 512. Reading or writing pair 1 there would
  // leave the block, so the count alone must not be believed.
  last->count = 2;
  EXPECT_EQ(HolderPair(last, 1), 0);
  HolderTexts t{"1", "1", "1", "0", "1", "1", "1", "0"};
  // Asked for pair 1, the store must keep to the slot that exists and still report no refusal.
  EXPECT_EQ(StoreHolders(last, 1, t), "");
  EXPECT_EQ(FillSign(last, nullptr, nullptr, false).wireSlots, 1);
}

}  // namespace
