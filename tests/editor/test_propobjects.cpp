// The cross-section and triangle pages of the property window without the window: filling with
// the defaults made on demand, heights, rotations and radii, post modes and masks copied along a
// chain, types, renumbering, related sections, stitches and forest walls; rings and damaged
// stores end.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <tuple>

#include "editor/Propobjects.h"
#include "editor/Propsigns.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Gradelines.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"

using namespace store;
using namespace editor::proper;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Sections here are cross-section records standing on one of two grade lines in a private store,
// and the page functions are called on them directly. Filling reads a record into texts and list
// choices; the store calls take typed texts and write the record back, so most tests edit, then
// look at the raw words or fill again. Sections made by Section() are not linked to one another: a
// test that walks along a line must call b.Chain() first.
struct SectionTab : ::testing::Test {
  CurrentStoreScope keepStore;
  // Read while the fixture is built, before any handler runs, so that TearDown can put the global
  // flag back for the tests that follow.
  bool keepRepaint = RepaintNeeded;
  BinManager s;
  StoreBuilder b{s};
  std::vector<VsfRecord*> near, far;  // two grade lines 150 m apart

  void SetUp() override {
    near = b.GradeLine({P(0, 0, 100), P(100, 0, 100), P(200, 0, 100)}, 12300000);
    far = b.GradeLine({P(0, 150, 100), P(200, 150, 100)});
    SetCurveText(near[0], "LK131-2.5");
  }
  void TearDown() override { RepaintNeeded = keepRepaint; }

  // Builds a section around its axis point Control2: End1 and Control1 lie 3 and 4 m to one side,
  // End2 3 m to the other. The chainage is in millimetres, so 12350000 is 12350.0 m. The line is
  // recognised by comparing the vectors' contents, and y is 150 for the far one and 0 otherwise.
  VsfRecord* Section(std::vector<VsfRecord*>& line, double x, int32_t chainage, uint16_t kind = 0x7200) {
    VsfRecord* k = s.Allocate(kind, 1, false);
    k->value = chainage;
    const double y = line == far ? 150 : 0;
    k->End1() = P(x, y + 3, 99.7), k->Control1() = P(x, y + 4, 99.8);
    k->Control2() = P(x, y, 100), k->End2() = P(x, y - 3, 99.7);
    k->nameLink = IdOfRecord(line[0]);
    return k;
  }
  // Counts records in use of exactly this kind. Slot 0 is left out, and slots whose count is below
  // 1 do not start a record.
  int CountKind(uint16_t kind) {
    int n = 0;
    for (int i = 1; i < s.SlotCount(); ++i) n += s.SlotAt(i)->count >= 1 && s.SlotAt(i)->kind == kind;
    return n;
  }
};

// Kind 0x7281 sets two things at once: bit 0x80 is the height lock and the low two bits are post
// mode 1. With the lock on, the word at 72 is a radius; without it the same word is a rotation.
TEST_F(SectionTab, FillingMakesTheDefaultsOnceAndChoosesWhatTheSectionNames) {
  VsfRecord* k = Section(near, 50, 12350000, 0x7281);
  k->SetU16At(72, 200);
  // The post's height is Control1 above Control2, so raising Control1 by 0.4 m is what the page
  // shows as "0.4".
  k->Control1().z = k->Control2().z + M(0.4);
  SectionView v = FillSection(k);
  EXPECT_EQ(v.z, "100");
  EXPECT_EQ(v.post, "0.4");
  EXPECT_EQ(v.postMode, 1);
  EXPECT_TRUE(v.radiusCaption);
  EXPECT_TRUE(v.angleEnabled) << "height-locked";
  EXPECT_EQ(v.angle, "2000") << "tens of metres";
  EXPECT_FALSE(v.poprzekEnabled);
  // The masks appear from the next filling on; "grass" at once, and its ID is stored.
  ASSERT_EQ(v.posts.size(), 1u);
  EXPECT_EQ(v.posts[0].text, "none");
  EXPECT_EQ(CountKind(kPostMaskKind), 2);
  ASSERT_EQ(v.fills.size(), 1u);
  EXPECT_EQ(v.fills[0].text, "grass");
  EXPECT_EQ(v.fillIndex, 0);
  EXPECT_EQ(k->word84, 0u) << "opening writes no link";
  // Without a link the section names no mask, so the second filling lists "none" and the two masks
  // made by the first one.
  k->word80 = 0;
  v = FillSection(k);
  ASSERT_EQ(v.posts.size(), 3u);
  EXPECT_EQ(CountKind(kPostMaskKind), 2) << "made once";
  EXPECT_EQ(CountKind(kSubgradeKind), 1);
  VsfRecord* right = RecordById(v.posts[1].id);
  EXPECT_EQ(right->I16At(44), 2550);
  EXPECT_EQ(right->I16At(46), -680);
  EXPECT_EQ(RecordById(v.posts[2].id)->I16At(44), 2900);
  // The list position follows the stored ID: "none" is 0, so the second mask is 2.
  k->word80 = v.posts[2].id;
  EXPECT_EQ(FillSection(k).postIndex, 2);
  // A rotation shows in degrees, above 180 as negative.
  k->kind = 0x7200;
  // Tenths of a degree once the lock bit is gone: 2700 is 270.0, shown as 270 - 360 = -90.
  k->SetU16At(72, 2700);
  v = FillSection(k);
  EXPECT_EQ(v.angle, "-90");
  EXPECT_FALSE(v.radiusCaption);
  EXPECT_TRUE(v.poprzekEnabled);
}

// The last argument of StoreSectionHeight tells which field was edited: true stores the height,
// false stores the angle field as a radius or a rotation, depending on the lock bit. The text of
// the other field is not judged, which is why an empty height passes below.
TEST_F(SectionTab, HeightLocksAndTheAngleEditStoresRadiusOrRotation) {
  VsfRecord* k = Section(near, 50, 12350000);
  HeightChange c = StoreSectionHeight(k, "100", "0", true);
  EXPECT_FALSE(c.lockedNow) << "the same height";
  c = StoreSectionHeight(k, "101.5", "0", true);
  EXPECT_TRUE(c.lockedNow);
  EXPECT_TRUE(k->kind & 0x80);
  EXPECT_EQ(k->Control2().z, M(101.5));
  EXPECT_EQ(k->I16At(72), 1000) << "the radius the lock box gives, not the rotation read as one";
  // Typed metres are divided by ten: 2000 becomes 200. The last two pairs are the ends of a signed
  // 16-bit word, and 0 becomes 1, so a locked section is never left with a radius of 0 by this
  // edit.
  for (auto [typed, stored] : {std::pair{"0", 1}, {"2000", 200}, {"327670", 32767}, {"-327680", -32768}}) {
    StoreSectionHeight(k, "101.5", typed, false);
    EXPECT_EQ(k->I16At(72), stored) << typed;
  }
  // A radius the word cannot hold is refused (once kept at 325 km without a word), and so is a
  // text that is no number (once a radius of 10 m, or a height of 0).
  for (const char* typed : {"400000", "327680", "abc", ""}) {
    // 327680 m would be 32768, one more than the word holds. The last good value, -32768 from the
    // loop above, must still be there after each refusal.
    HeightChange refused = StoreSectionHeight(k, "", typed, false);
    EXPECT_NE(refused.refusal.find("Promień łuku pionowego"_cp), std::string::npos) << typed;
    EXPECT_EQ(k->I16At(72), -32768) << typed;
  }
  // The same empty text that an angle edit ignores is refused here, because now the height is the
  // field being stored.
  HeightChange emptied = StoreSectionHeight(k, "", "0", true);
  EXPECT_NE(emptied.refusal.find("Wysokość poprzeczki"_cp), std::string::npos);
  EXPECT_EQ(k->Control2().z, M(101.5));
  // A place name's stored profile value is cleared by a radius entry.
  k->kind = 0x72A0;
  k->SetU32At(104, 77);
  StoreSectionHeight(k, "", "5000", false);
  EXPECT_EQ(k->U32At(104), 0u);
  k->kind = 0x7200;
  // Rotations are brought into 0 to 360 degrees before they are stored in tenths: -90 gives 270.0,
  // 370 gives 10.0, and -720.5 plus three turns gives 359.5, hence 3595.
  for (auto [typed, stored] : {std::pair{"-90", 2700}, {"370", 100}, {"0", 0}, {"-720.5", 3595}}) {
    StoreSectionHeight(k, "", typed, false);
    EXPECT_EQ(k->U16At(72), stored) << typed;
  }
  EXPECT_FALSE(StoreSectionHeight(k, "", "1e30", false).refusal.empty());
  EXPECT_EQ(k->U16At(72), 3595) << "a huge angle is refused";
  // The round trip: -90 is stored as 2700 and must come back as it was typed.
  StoreSectionHeight(k, "", "-90", false);
  EXPECT_EQ(FillSection(k).angle, "-90");
}

TEST_F(SectionTab, AHeightTypedIntoAnUnlockedSectionKeepsTheRotationFromBecomingARadius) {
  // 25° of rotation once became a vertical curve of 30 m when a height locked the section.
  VsfRecord* k = Section(near, 50, 12350000);
  // 250 is 25.0 degrees. The height edit passes that shown text along, and it must be dropped when
  // the lock turns the word into a radius: 1000 is stored and the page then shows 1000 * 10 =
  // 10000 m.
  k->SetU16At(72, 250);
  ASSERT_EQ(FillSection(k).angle, "25");
  HeightChange c = StoreSectionHeight(k, "101.5", "25", true);
  EXPECT_TRUE(c.lockedNow);
  EXPECT_EQ(k->I16At(72), 1000);
  const SectionView v = FillSection(k);
  EXPECT_TRUE(v.radiusCaption);
  EXPECT_EQ(v.angle, "10000");
}

// 0x7242 is the XY lock 0x40 with post mode 2, a mode the lock does not allow when it is chosen
// anew.
TEST_F(SectionTab, PostModesKeepToTheLockAndClearTheRotation) {
  VsfRecord* k = Section(near, 50, 12350000, 0x7242);
  // The rotation takes the lower bits of the word and 0x1000 lies above them, so clearing 450 must
  // leave 0x1000 alone.
  k->SetU16At(72, 0x1000 | 450);
  bool cleared = false;
  EXPECT_EQ(SetPostMode(k, 3, false, cleared), 1) << "XY-locked: modes 0 and 1 only";
  EXPECT_EQ(k->kind & 3, 1);
  EXPECT_EQ(SetPostMode(k, 0, false, cleared), 0);
  EXPECT_TRUE(cleared);
  EXPECT_EQ(k->U16At(72), 0x1000) << "the top bits stay";
  k->SetU16At(72, 450);
  // The third argument says that the section is height-locked; the kind has no 0x80 here. The flag
  // was left true by the call above, so these calls must also reset it when nothing is cleared.
  SetPostMode(k, 1, true, cleared);
  SetPostMode(k, 0, true, cleared);
  EXPECT_FALSE(cleared) << "height-locked keeps its radius";
  EXPECT_EQ(k->U16At(72), 450);
}

// A hectometre is 100000 in chainage units. The sections stand at 123, 123.5, 124 and 125: a full
// odd one gets mode 3, a full even one mode 2, and one between hectometres mode 0.
TEST_F(SectionTab, AutomaticPostsAlternateByHectometreAndARingEnds) {
  VsfRecord* a = Section(near, 0, 12300000);
  VsfRecord* m = Section(near, 50, 12350000);
  VsfRecord* c = Section(near, 100, 12400000);
  VsfRecord* locked = Section(near, 150, 12500000, 0x7241);
  b.Chain({a, m, c, locked});
  // The mask link is copied to all four sections, the XY-locked one included; only its mode is
  // spared.
  a->word80 = 0x1234500;
  EXPECT_EQ(CopyAutomaticPosts(a, true), 4);
  EXPECT_EQ(a->kind & 3, 3) << "hectometre 123 is odd: left";
  EXPECT_EQ(m->kind & 3, 0);
  EXPECT_EQ(c->kind & 3, 2);
  EXPECT_EQ(locked->kind & 3, 1) << "XY-locked keeps its mode";
  for (VsfRecord* x : {a, m, c, locked}) EXPECT_EQ(x->word80, 0x1234500u);
  // Without alternating every hectometre takes the shown section's side.
  a->kind = 0x7202;
  CopyAutomaticPosts(a, false);
  EXPECT_EQ(c->kind & 3, 2);
  // A ring of sections ends where it closes.
  b.Join(locked, 1, a, 0);
  EXPECT_EQ(CopyAutomaticPosts(m, true), 4);
  EXPECT_EQ(RenumberSections(m, "1"), 4);
}

TEST_F(SectionTab, RenumberingSkipsNamesWithAnEqualsSignButNotLevelCrossings) {
  VsfRecord* plain = Section(near, 0, 12300000);
  VsfRecord* named = Section(near, 50, 12350000, 0x7220);
  VsfRecord* crossing = Section(near, 100, 12400000);
  b.Chain({plain, named, crossing});
  // An equals sign in the name keeps the section's chainage fixed. The crossing's own text has one
  // too, in "Z=100", yet it must move with its neighbours.
  SetCurveText(named, "most=1");
  MakeLevelCrossing(crossing);
  EXPECT_EQ(GetObjectText(crossing), "12400.0-przejazd;Z=100");
  // Of the two type bits only 0x20 is set: a name, not a skipped profile, which has both.
  EXPECT_EQ(crossing->kind & 0x24, 0x20);
  // 0.0004 m is less than half a millimetre, so the shift rounds to 0 and there is nothing to
  // renumber.
  EXPECT_FALSE(RenumberEnabled("0.0004"));
  EXPECT_EQ(RenumberSections(plain, "0.0004"), 0);
  // "6O" ends in the letter O, which must not be read as 6. "2000000" is a proper number, refused
  // for its size.
  for (const char* junk : {"abc", "1e999", "nan", "", "6O", "2000000"}) {
    std::string refusal;
    EXPECT_FALSE(RenumberEnabled(junk)) << junk;
    EXPECT_EQ(RenumberSections(plain, junk, &refusal), 0) << junk;
    EXPECT_EQ(refusal, NumberFieldRefusal(RenumberField())) << junk;
  }
  EXPECT_EQ(plain->value, 12300000);
  EXPECT_TRUE(RenumberEnabled("1.5"));
  // Two of the three sections are counted, the plain one and the crossing; both gain 1500 mm.
  EXPECT_EQ(RenumberSections(plain, "1.5"), 2);
  EXPECT_EQ(plain->value, 12301500);
  EXPECT_EQ(named->value, 12350000);
  EXPECT_EQ(crossing->value, 12401500);
}

TEST_F(SectionTab, PostHeightsTypesAndRelations) {
  VsfRecord* k = Section(near, 50, 12350000);
  // The tag is the post's height in millimetres, and the returned text is the same height in
  // metres.
  for (auto [tag, shown] : {std::pair{200, "0.2"}, {600, "0.6"}, {0, "0"}})
    EXPECT_EQ(SetPostAbove(k, tag), shown);
  // A height outside the post's range, or junk, is refused and the post stays as it was.
  const struct {
    const char* typed;
    bool taken;
    // The height shown after this row. The rows share one section and run in order, so a refused
    // row shows what the last accepted one left: "0.9" still shows 0.5.
    const char* shown;
  } posts[] = {{"0.5", true, "0.5"},  {"0.9", false, "0.5"},   {"-0.3", false, "0.5"}, {"-0.2", true, "-0.2"},
               {"abc", false, "-0.2"}, {"1e999", false, "-0.2"}, {"nan", false, "-0.2"}, {"", false, "-0.2"},
               {"0.6O", false, "-0.2"}, {"0,8", true, "0.8"}};
  for (const auto& p : posts) {
    std::string refusal;
    EXPECT_EQ(SetPostHeight(k, p.typed, &refusal), p.taken) << p.typed;
    EXPECT_EQ(PostHeightText(k), p.shown) << p.typed;
    EXPECT_EQ(refusal.empty(), p.taken) << p.typed;
  }
  // Leaving a place name asks; confirmed, its bytes are cleared.
  SetSectionType(k, 2, false);
  SetCurveText(k, "stacja");
  EXPECT_TRUE(TypeChangeAsks(k, 0));
  EXPECT_FALSE(TypeChangeAsks(k, 2));
  SetSectionType(k, 3, true);
  EXPECT_EQ(k->kind & 0x24, 0x24);
  EXPECT_EQ(k->word108, 0u);
  EXPECT_FALSE(TypeChangeAsks(k, 0)) << "a skipped profile has no name to lose";
  // Related sections: other grade lines within 200 m only.
  VsfRecord* other = Section(far, 60, 0);
  Section(near, 80, 12380000);
  VsfRecord* distant = Section(far, 60, 0);
  // Only Control1 is moved, to some 380 m away, while the other points stay near; that is enough
  // to drop the section from the list.
  distant->Control1() = P(400, 150);
  auto list = SectionsNear(k);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, IdOfRecord(other));
  // The relation type shares the word with the section's ID, in its low bits, which are zero in an
  // ID. Changing the type must keep the ID, and choosing no section clears both, even with type 5
  // given.
  SetRelatedSection(k, list[0].id, 3);
  EXPECT_EQ(k->word80, IdOfRecord(other) | 3);
  SectionView v = FillSection(k);
  EXPECT_EQ(v.relation, 3);
  ASSERT_EQ(v.to.size(), 1u);
  SetRelationType(k, 0, 0);
  EXPECT_EQ(k->word80, IdOfRecord(other));
  SetRelationType(k, 5, IdOfRecord(other));
  EXPECT_EQ(k->word80, IdOfRecord(other) | 5);
  SetRelatedSection(k, 0, 5);
  EXPECT_EQ(k->word80, 0u);
}

TEST_F(SectionTab, TerrainHeightAndRepair) {
  VsfRecord* k = Section(near, 50, 12350000);
  EXPECT_FALSE(SectionOnTerrain(k)) << "no terrain";
  EXPECT_EQ(k->Control2().z, M(100));
  // A flat triangle at 90 m whose corners enclose the section's axis at (50, 0).
  VsfRecord* t = s.Allocate(0x3000, 1, false);
  t->Control1() = P(-10, -10, 90), t->Control2() = P(110, -10, 90), t->End2() = P(50, 100, 90);
  UpdateTriangleCentre(t);
  auto text = SectionOnTerrain(k);
  ASSERT_TRUE(text);
  // The section is set 0.53 m above the ground: 4342 is that distance in store units, and the text
  // shows it rounded as 90.53.
  EXPECT_EQ(k->Control2().z, M(90) + 4342);
  EXPECT_EQ(*text, "90.53");
  k->kind = 0x72A0;
  k->SetU32At(104, 9);
  RepairSection(k);
  EXPECT_EQ(k->U32At(104), 0u);
}

// A stitch joins two grade lines and keeps its count as 32 bits at 80; a forest wall keeps its
// count at the same place as 16 bits. Filling makes the missing default texture for either, but a
// texture chosen in the list is not yet linked.
TEST_F(SectionTab, StitchesAndForestWalls) {
  VsfRecord* stitch = s.Allocate(0x7300, 1, false);
  stitch->nameLink = IdOfRecord(near[0]);
  stitch->baseLink = IdOfRecord(far[0]);
  stitch->SetU32At(80, 3);
  StitchView v = FillStitch(stitch);
  EXPECT_FALSE(v.wall);
  EXPECT_EQ(v.count, 3);
  ASSERT_EQ(v.textures.size(), 1u);
  EXPECT_EQ(v.textures[0].text, "grass");
  EXPECT_EQ(RecordById(v.textures[0].id)->kind, kStitchTextureKind);
  EXPECT_EQ(v.textureIndex, 0);
  EXPECT_EQ(stitch->word84, 0u);
  // The flag goes to bit 0x20, and a count of 12 is brought down to 10 at most.
  ApplyStitch(stitch, true, 12);
  EXPECT_TRUE(stitch->kind & 0x20);
  EXPECT_LE(stitch->I32At(80), 10);
  ApplyStitch(stitch, false, 2);
  EXPECT_FALSE(stitch->kind & 0x20);
  VsfRecord* wall = s.Allocate(0x7901, 1, false);
  wall->SetU16At(80, 4);
  v = FillStitch(wall);
  EXPECT_TRUE(v.wall);
  EXPECT_EQ(v.count, 4);
  ASSERT_EQ(v.textures.size(), 1u);
  VsfRecord* forest = RecordById(v.textures[0].id);
  EXPECT_EQ(GetObjectText(forest), "forest01");
  EXPECT_EQ(forest->I32At(20), 36000);
  EXPECT_EQ(forest->I32At(24), 18000);
  ApplyStitch(wall, false, 7);
  EXPECT_EQ(wall->I16At(80), 7);
  EXPECT_EQ(FillStitch(wall).textures.size(), 1u) << "made once";
}

// Both pages filled on every record of nonsense stores, and their handlers run: no crash, hang
// or write outside a record.
TEST(PropertyPagesDamaged, EveryRecordOfNonsenseStores) {
  CurrentStoreScope keep;
  const bool keepRepaint = RepaintNeeded;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    BinManager bin;
    const std::string bytes = testing_support::NonsenseStore(seed, 300);
    if (bin.LoadFromBytes(bytes.data(), bytes.size()) != VsfLoad::Loaded) continue;
    CurrentStore = &bin;
    // Taken before any handler runs. Records made on the way are appended behind it, so the loop
    // below does not visit them and the lambda can count them.
    const int slotCount = bin.SlotCount();
    // The slots past the end that the store's damaged links name are never handed out: records
    // made go behind them, so the slots of the records appended are counted, not the slots skipped.
    auto appended = [&bin, slotCount] {
      int n = 0;
      for (int i = slotCount; i < bin.SlotCount(); ++i)
        if (const VsfRecord* r = bin.ReadSlotAt(i); r && r->count >= 1 && r->kind != kKindFree) n += r->count;
      return n;
    };
    for (int n = 1; n < slotCount; ++n) {
      VsfRecord* r = bin.SlotAt(n);
      if (!r || r->count < 1) continue;
      // Every third slot becomes a cross-section with its own low byte kept, 0x9185 turning into
      // 0x7285. Random kinds alone would seldom reach the section code with all mixtures of lock
      // and type bits.
      r->kind = uint16_t((r->kind & 0xFF) | (n % 3 == 0 ? 0x7200 : r->kind & 0xFF00));
      FillSection(r);
      FillStitch(r);
      SectionsNear(r);
      CopyAutomaticPosts(r, n & 1);
      RenumberSections(r, "0.5");
      bool cleared = false;
      SetPostMode(r, n & 3, false, cleared);
      // One number far too large and one that is no number, for a record whose other fields are
      // nonsense as well.
      StoreSectionHeight(r, "1e300", "nan", true);
      FillSign(r, nullptr, nullptr, true);
      StorePlace(r, {"1", "0.5", "nan", "3", "4"});
      RelatedSignals(r, true);
      RelatedSignals(r, false);
      SblName(r);
      SetSeenFrom(r, n & 3);
      // The pair asked for goes through HolderPair first, because ShowHolders and StoreHolders
      // must get a pair the record really has room for.
      HolderTexts h = ShowHolders(r, HolderPair(r, 1));
      StoreHolders(r, HolderPair(r, 1), h);
    }
    EXPECT_LE(appended(), 8) << "only the defaults are made";
  }
  RepaintNeeded = keepRepaint;
}

}  // namespace
