// Poles, brackets and gantries without the window: turning, mirroring, a gantry's legs,
// doubling, gluing, the SB165/ST165/SK165 switch, the small fixes and the follow-up of
// "Dodaj nowy", on stores built for each case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "CatenaryFixture.h"
#include "editor/Catenary.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Poles.h"
#include "store/Storewide.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Sets up records in a store, calls one editing operation on them and compares the raw fields it
// leaves behind. A link is a record's id, its slot number times 128, plus low bits: bit 0 carries
// an end or a side and the next bits a slot inside a double pole, so expectations read as id | 1
// or id | 2. Operations that take no store argument find linked records through the global
// store::CurrentStore, which is why a test that makes a second store puts the global back.
// Coordinates are whole units of 1/8192 m, while lateral offsets are in millimetres.
class Catenary : public catenary_test::CatenaryFixture {};

// ---- turning, mirroring, the legs of a gantry ----

TEST_F(Catenary, TurningNegatesTheFacingAndSetsAnUnsetOne) {
  VsfRecord* pole = Row(1)[0];
  // Zero means no facing yet, and plain negation would leave it at 0, so it must become -1.
  // INT32_MIN has no positive counterpart in 32 bits and is expected to come back unchanged.
  struct Case {
    int32_t before, after;
  } cases[] = {{0, -1}, {-1, 1}, {5, -5}, {INT32_MIN, INT32_MIN}};
  for (const Case& c : cases) {
    pole->value = c.before;
    editor::TurnObject(pole);
    EXPECT_EQ(pole->value, c.after) << c.before;
  }
  // A glued pole changes side on its base; a pole without a base keeps its word.
  VsfRecord* gantry = build_.Gantry(P(60, -8), 0, 12, nullptr);
  // Bit 0 of baseLink is the side on the base, so one turn takes Id(gantry) to Id(gantry) | 1.
  // With the link at 0 the same toggle would leave a bare 1, a link to no record, hence the last
  // check.
  pole->baseLink = Id(gantry);
  editor::TurnObject(pole);
  EXPECT_EQ(pole->baseLink, Id(gantry) | 1u);
  pole->baseLink = 0;
  editor::TurnObject(pole);
  EXPECT_EQ(pole->baseLink, 0u);
}

TEST_F(Catenary, AProceduralGantryTurnsWithItsPolesUnlessWired) {
  VsfRecord* gantry = build_.Gantry(P(60, -8), 0, 12, nullptr);
  gantry->value = 0;
  VsfRecord* pole = Row(1)[0];
  pole->baseLink = Id(gantry);
  // The result is false although the gantry is turned, so a false return does not mean that
  // nothing changed. The value goes from 0 to -1000, and the glued pole follows through its side
  // bit.
  EXPECT_FALSE(editor::TurnObject(gantry));
  EXPECT_EQ(gantry->value, -1000);
  EXPECT_EQ(pole->baseLink, Id(gantry) | 1u);
  // A link at end 2 alone is enough to count as wired. The value must then stay at the -1000 left
  // by the first turn.
  gantry->end2Link = Id(pole);
  editor::TurnObject(gantry);
  EXPECT_EQ(gantry->value, -1000) << "a wired gantry is not turned";
}

TEST_F(Catenary, MirrorMovesThePoleAcrossAndRotateKeepsItsFacing) {
  // A pole whose position does not follow its offset (kind bit 0x80 clear), 3 m to the right.
  VsfRecord* pole = build_.Pole(track_, P(20, -3), File("SB165-3k"), 0x8000);
  // Assigning the whole word clears bit 0x80, so the re-shape derives the offset from the point
  // instead of moving the point to the offset. At y = -3 m the word at byte 80 becomes +3000.
  pole->kind = 0x8000;
  pole->Control1() = P(20, -3, 100);
  store::ReshapeObject(pole, 0);
  const int16_t lateral = pole->I16At(80);
  ASSERT_EQ(lateral, 3000);
  const int32_t y = pole->Control1().y;
  EXPECT_TRUE(editor::MirrorObject(pole)) << "a pole is turned as well";
  EXPECT_EQ(pole->I16At(80), -lateral);
  // Positions are rounded to whole units, so the mirrored point may miss by 2 of them, about a
  // quarter of a millimetre.
  EXPECT_NEAR(double(pole->Control1().y), -double(y), 2);
  EXPECT_EQ(pole->kind & 0x80, 0) << "the offset bit is lent for one re-shape only";
  // Mirror (which turns a pole) and turn: the facing is as it was.
  const int32_t facing = pole->value;
  editor::MirrorObject(pole);
  editor::TurnObject(pole);
  editor::TurnObject(pole);
  EXPECT_EQ(pole->value, facing);
  EXPECT_EQ(pole->I16At(80), lateral);
  // Not a placed object: nothing.
  const std::string before(reinterpret_cast<const char*>(track_), 128);
  // A false result alone would not show that the record was left untouched, so its full 128 bytes
  // are compared with a copy taken before the call.
  EXPECT_FALSE(editor::MirrorObject(track_));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(track_), 128), before);
}

TEST_F(Catenary, SwappingTheLegsOfAGantryMovesItsPointAcrossTheSpan) {
  VsfRecord* gantry = build_.Gantry(P(60, 8), 0, 12, nullptr);
  VsfRecord* pole = Row(1)[0];
  // The pole starts with the side bit set. Swapping the legs moves the gantry's own point to the
  // other leg, so the bit has to flip to 0 along with it.
  pole->baseLink = Id(gantry) | 1u;
  ASSERT_TRUE(editor::SwapGantryLegs(gantry));
  EXPECT_EQ(gantry->Control1().x, M(60));
  // At heading 0 the beam runs towards negative y, so the point goes from 8 m to 8 - 12 = -4 m.
  // The heading becomes pi, and from there the beam covers the same ground backwards.
  EXPECT_EQ(gantry->Control1().y, M(8) - 12 * 8192);
  EXPECT_EQ(gantry->value, -1);
  EXPECT_FLOAT_EQ(gantry->angle, float(std::numbers::pi));
  EXPECT_EQ(pole->baseLink, Id(gantry));
  // Refused: a fixed gantry, a wired one.
  VsfRecord* fixed = build_.Gantry(P(90, 8), 0, 12, nullptr, 0xA800);
  EXPECT_FALSE(editor::SwapGantryLegs(fixed));
  // Here the link is at end 1; the swap is refused for it just as for a fixed gantry.
  gantry->end1Link = Id(pole);
  EXPECT_FALSE(editor::SwapGantryLegs(gantry));
  // Damaged spans and headings give defined words.
  VsfRecord* wild = build_.Gantry(P(90, 8), 0, 1e30f, nullptr);
  // Converting a NaN or a value near 1e30 to an integer is undefined in C++, so the swap has to
  // handle both before it stores coordinates. The check asks that the call completes and reports
  // success, not for particular numbers.
  wild->angle = std::nanf("");
  wild->kind = uint16_t(wild->kind | 0x80);
  EXPECT_TRUE(editor::SwapGantryLegs(wild));
}

// ---- doubling ----

TEST_F(Catenary, DoublingGrowsInPlaceWhenTheNextSlotIsFree) {
  VsfRecord* pole = Row(1)[0];
  // These two words belong to the first slot. They are given non-zero values so that a plain copy
  // of the record into the second slot would show up below.
  pole->SetU16At(112, 700);
  pole->word108 = 5;
  const int used = store_.SlotCount();
  // Precondition of this case: the pole is the last used slot, so the one after it is free and the
  // record can grow without its id changing.
  ASSERT_EQ(store::SlotOf(pole), used - 1);
  VsfRecord* d = editor::DoublePole(store_, pole, nullptr);
  ASSERT_EQ(d, pole);
  EXPECT_EQ(pole->count, 2);
  EXPECT_EQ(store_.SlotCount(), used + 1);
  VsfRecord* second = pole + 1;
  // A count of 0 marks a continuation slot. Scans that skip records with a count below 1 therefore
  // see a double pole once, at its first slot.
  EXPECT_EQ(second->count, 0);
  EXPECT_EQ(second->kind, pole->kind);
  EXPECT_EQ(second->word108, 0u);
  EXPECT_EQ(second->U16At(112), 0);
  EXPECT_EQ(second->Control1(), pole->Control1());
}

TEST_F(Catenary, DoublingElsewhereTakesTheWiresAndTheGluedObjectsAlong) {
  std::vector<VsfRecord*> row = Row(3);
  VsfRecord* sign = build_.Signal(1, track_, P(70, -4), nullptr);
  // The low bits 0x41 describe how the sign is attached. When the pole moves, the id part of the
  // link must be replaced and these bits kept.
  sign->baseLink = Id(row[1]) | 0x41;
  VsfRecord* old = row[1];
  const uint32_t oldId = Id(old);
  VsfRecord* d = editor::DoublePole(store_, old, nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d, old);
  EXPECT_EQ(d->count, 2);
  // Both neighbours have to be pointed at the new id, or they would go on naming a freed slot.
  // Along a row, end2Link holds the next pole with bit 0 clear and end1Link the previous one with
  // bit 0 set.
  EXPECT_EQ(row[0]->end2Link, Id(d));
  EXPECT_EQ(row[2]->end1Link, Id(d) | 1u);
  EXPECT_EQ(d->end1Link, Id(row[0]) | 1u);
  EXPECT_EQ(d->end2Link, Id(row[2]));
  EXPECT_EQ(sign->baseLink, Id(d) | 0x41u);
  EXPECT_EQ(store_.SlotAt(oldId / 128)->kind, 0) << "the old record is freed";
}

TEST_F(Catenary, DoublingIsRefusedForDroppersAndLeftAloneForTwoSlots) {
  int refusals = 0;
  auto refused = [&] { ++refusals; };
  VsfRecord* dropper = Row(1, "SB165-zwis1d")[0];
  EXPECT_EQ(editor::DoublePole(store_, dropper, refused), nullptr);
  VsfRecord* bare = build_.Pole(track_, P(90, -3), nullptr);
  EXPECT_EQ(editor::DoublePole(store_, bare, refused), nullptr);
  EXPECT_EQ(refusals, 2);
  EXPECT_EQ(dropper->count, 1);
  // A record of two used already: copying one slot would lose the other.
  VsfRecord* twice = store_.Allocate(0x8080, 2, false);
  // The record gets a type file, so that the null result comes from its two slots and not from a
  // missing type, which is the refusal tested just above.
  twice->word84 = Id(File("SB165-3k"));
  const int used = store_.SlotCount();
  EXPECT_EQ(editor::DoublePole(store_, twice, refused), nullptr);
  EXPECT_EQ(store_.SlotCount(), used);
  // The counter stays at 2: a record that is already double returns null without calling the
  // refusal hook. Null therefore covers both outcomes, and only the hook tells them apart.
  EXPECT_EQ(refusals, 2);
}

// ---- gluing ----

TEST_F(Catenary, ASignalOfType4To7TakesAGantrysBeamWithinItsReach) {
  // A span of 3 m reaches as the shortest beam, 4.4 m, plus 1 m.
  struct Case {
    double along;
    bool glued;
  } cases[] = {{5.3, true}, {5.5, false}};
  // The limit is 4.4 + 1 = 5.4 m along the beam, so 5.3 m is taken and 5.5 m is not. Counting the
  // real 3 m span plus 1 m would reject both.
  for (const Case& c : cases) {
    store::BinManager s;
    StoreBuilder b(s);
    VsfRecord* t = b.Straight(P(0, 0, 100), P(200, 0, 100));
    VsfRecord* g = b.Gantry(P(50, 10), 0, 3, nullptr);
    // Heading 0: the beam runs south from the gantry's point.
    VsfRecord* sig = b.Signal(5, t, P(50.5, 10 - c.along), nullptr);
    // The point is written again after building, so that the distance under test is exactly the
    // one in the case.
    sig->Control1() = P(50.5, 10 - c.along);
    const editor::GlueResult r = editor::GlueObject(s, sig, {});
    EXPECT_EQ(r.glued, c.glued) << c.along;
    if (c.glued) {
      EXPECT_EQ(store::BaseRecordOf(sig), g);
      // Gluing pulls the signal sideways onto the beam, here from x = 50.5 m to the gantry's 50 m.
      EXPECT_NEAR(double(sig->Control1().x), double(M(50)), 2);
    }
    // The local store ends with this pass, so the global goes back to the fixture's store before
    // anything else follows a link through it.
    store::CurrentStore = &store_;
  }
}

TEST_F(Catenary, ASideBracketNearAGantryBecomesADropperWhenTheUserSaysSo) {
  VsfRecord* gantry = build_.Gantry(P(70, 2), 0, 12, nullptr);
  for (bool yes : {false, true}) {
    // The beam runs from y = 2 m down to -10 m at x = 70 m, so this pole stands half a metre
    // beside it and well inside the span.
    VsfRecord* pole = build_.Pole(track_, P(70.5, -3), File("SB165/s"));
    pole->Control1() = P(70.5, -3);
    int asked = 0;
    editor::GlueHooks hooks;
    // The comma operator counts the question and then returns the answer. The count must be 1 for
    // both answers, so the user is asked once per glue.
    hooks.askDropper = [&] { return ++asked, yes; };
    const editor::GlueResult r = editor::GlueObject(store_, pole, hooks);
    EXPECT_EQ(asked, 1);
    if (yes) {
      // On yes the type file is exchanged for a dropper's, and the same call then glues the pole
      // to the gantry. On no the file stays as it was.
      EXPECT_NE(FileName(pole).find("zwis1d"), std::string::npos) << FileName(pole);
      EXPECT_TRUE(r.glued);
      EXPECT_EQ(store::BaseRecordOf(pole), gantry);
    } else {
      EXPECT_EQ(FileName(pole), "SB165/s");
    }
  }
}

TEST_F(Catenary, ListedGantriesGlueAsTheStoreScanDoes) {
  // Gantries in a grid, poles of every wire kind scattered among them: the listed glue and the
  // store's own give the same records, byte for byte.
  for (int i = 0; i < 6; ++i)
    build_.Gantry(P(10 + 30 * i, 5 - 3 * (i % 3)), 0.3 * i - 0.5, float(3 + 4 * (i % 3)), nullptr,
                  i % 2 ? 0xA800 : 0xA900);
  const char* kinds[] = {"SB165/-", "SB165-zwis1d", "SB165/s", "SB165-3k"};
  std::vector<VsfRecord*> poles;
  for (int i = 0; i < 60; ++i) {
    // 7 and 13 share no factor, so y steps through 13 different values from -6 to 6 m. The kinds
    // repeat every 4 poles, which makes 52 different pairs of kind and y within the 60 poles.
    VsfRecord* p = build_.Pole(track_, P(5 + 3.1 * i, -6 + (i * 7 % 13)), File(kinds[i % 4]));
    p->Control1() = P(5 + 3.1 * i, -6 + (i * 7 % 13));
    poles.push_back(p);
  }
  std::vector<std::string> before;
  for (VsfRecord* p : poles) before.emplace_back(reinterpret_cast<const char*>(p), 128);
  // The index is built once and used for the whole loop. That holds here because the loop changes
  // poles and leaves the gantries where they are.
  const editor::GantryIndex index(store_);
  std::vector<std::string> scanned, listed;
  int found = 0;
  for (size_t i = 0; i < poles.size(); ++i) {
    double along = 0;
    store::StorePoint q{};
    VsfRecord* g = index.Find(poles[i], &along, &q);
    EXPECT_EQ(g, store::FindGantryNear(poles[i], false)) << i;
    found += g != nullptr;
    store::GlueToGantry(poles[i]);
    scanned.emplace_back(reinterpret_cast<const char*>(poles[i]), 128);
    // Puts back the bytes from before the first glue, so that both ways start from the same
    // record. Otherwise the listed glue would work on a pole that is already glued.
    std::memcpy(static_cast<void*>(poles[i]), before[i].data(), 128);
    editor::GlueToGantryListed(poles[i], index);
    listed.emplace_back(reinterpret_cast<const char*>(poles[i]), 128);
  }
  // Guards against an empty comparison: if no pole found a gantry, the two lists could match
  // without any gluing having been done.
  EXPECT_GE(found, 5);
  EXPECT_EQ(listed, scanned);
}

TEST_F(Catenary, AnOutlineIsChainedBehindTheNearestFarEnd) {
  VsfRecord* file = build_.PoleFiles({"mur10m.inc"}, 0x20A0)[0];
  file->SetU32At(20, 10000);  // 10 m long
  VsfRecord* first = store_.Allocate(0xA000, 1, false);
  first->Control1() = P(0, 20);
  first->word84 = Id(file);
  VsfRecord* next = store_.Allocate(0xA000, 1, false);
  next->Control1() = P(12, 21);
  next->word84 = Id(file);
  // The first outline ends at (10, 20), about 2.2 m from the new one. It is swung to aim at the
  // new point, by atan2(1, 12) or roughly 0.083 rad, and the new outline then moves back to the
  // swung end, near (9.97, 20.83).
  const editor::GlueResult r = editor::GlueObject(store_, next, {});
  EXPECT_TRUE(r.glued);
  EXPECT_EQ(r.dotAt, first);
  EXPECT_EQ(first->end2Link, Id(next));
  EXPECT_EQ(next->end1Link, Id(first) | 1u);
  const double h = std::atan2(1.0, 12.0);
  EXPECT_FLOAT_EQ(first->angle, float(h));
  EXPECT_NEAR(double(next->Control1().x), double(M(10 * std::cos(h))), 1);
  EXPECT_NEAR(double(next->Control1().y), double(M(20 + 10 * std::sin(h))), 1);
  // Nothing within 10 m of a far end: unchanged.
  VsfRecord* far = store_.Allocate(0xA000, 1, false);
  far->Control1() = P(40, 20);
  far->word84 = Id(file);
  // The chain so far cannot reach beyond x = 20 m with two 10 m outlines, so the nearest far end
  // is at least 20 m away.
  EXPECT_FALSE(editor::GlueObject(store_, far, {}).glued);
  EXPECT_EQ(far->end1Link, 0u);
}

TEST_F(Catenary, ATreeStandsOnTheTerrain) {
  VsfRecord* t = store_.Allocate(0x3000, 1, false);
  t->Control1() = P(-10, -10, 50), t->Control2() = P(30, -10, 50), t->End2() = P(30, 30, 50);
  // The centre is derived from the three corners, so it is updated after they are set and before
  // the terrain is searched. The tree at (20, 0) lies inside the triangle and rises from 7 m to 50
  // m.
  store::UpdateTriangleCentre(t);
  VsfRecord* tree = store_.Allocate(0xA600, 1, false);
  tree->Control1() = P(20, 0, 7);
  editor::GlueObject(store_, tree, {});
  EXPECT_NEAR(tree->Control1().z / 8192.0, 50, 0.01);
}

TEST_F(Catenary, ASignIsLeftToTheSignToolThroughItsHook) {
  VsfRecord* sign = build_.Signal(2, track_, P(40, -4), nullptr);
  VsfRecord* handed = nullptr;
  editor::GlueHooks hooks;
  hooks.glueSign = [&](VsfRecord* s) { handed = s; };
  editor::GlueObject(store_, sign, hooks);
  EXPECT_EQ(handed, sign);
}

// ---- the pole families ----

TEST_F(Catenary, TheFamilySwitchWalksBothWaysToTheFirstDoublePoleSlot) {
  std::vector<VsfRecord*> row = Row(5);
  // The walk starts in the middle, so a count of 5 shows that it went out in both directions and
  // counted the starting pole once.
  EXPECT_EQ(editor::SwitchPoleFamily(store_, row[2], editor::kSb165ToSt165), 5);
  for (VsfRecord* p : row) EXPECT_EQ(FileName(p), "ST165-3k");
  // A link to a double pole's slot ends the walk: the poles beyond keep their type.
  row[3]->end2Link = row[3]->end2Link | 2u;
  // Starting from the second pole, the walk changes poles 0 to 3 and stops at the marked link,
  // which gives 4. The last pole keeps the ST165 file from the first switch.
  EXPECT_EQ(editor::SwitchPoleFamily(store_, row[1], editor::kSt165ToSk165), 4);
  EXPECT_EQ(FileName(row[4]), "ST165-3k");
  EXPECT_EQ(FileName(row[0]), "SK165-3k");
  // A type with no counterpart keeps its file.
  VsfRecord* cross = Row(1, "SB165-3krs")[0];
  EXPECT_EQ(editor::SwitchPoleFamily(store_, cross, editor::kSb165ToSt165), 0);
  EXPECT_EQ(FileName(cross), "SB165-3krs");
}

TEST_F(Catenary, TheFamilySwitchAndTheReversalEndOnARing) {
  std::vector<VsfRecord*> row = Row(4);
  // Closes the row into a ring, so no link is 0 and a walk that waits for an empty end would not
  // stop. A count of 4 means it ended on coming back to a pole already visited.
  build_.Wire(row[3], row[0]);
  EXPECT_EQ(editor::SwitchPoleFamily(store_, row[1], editor::kSb165ToSt165), 4);
  EXPECT_EQ(editor::ReversePoleList(row[2]), 4);
  // Each pole once: the ring now runs the other way.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i]->end2Link & ~1u, Id(row[(i + 3) % 4])) << i;
}

// ---- small fixes ----

TEST_F(Catenary, ReversingARowTurnsEveryLinkOnce) {
  std::vector<VsfRecord*> row = Row(4);
  EXPECT_EQ(editor::ReversePoleList(row[2]), 4);
  EXPECT_EQ(row[3]->end1Link, 0u);
  // Each pole's two links change places and bit 0 is set anew for the end they now name. The old
  // last pole becomes the first, with nothing at end 1 and row[2] at end 2.
  EXPECT_EQ(row[3]->end2Link, Id(row[2]));
  EXPECT_EQ(row[2]->end1Link, Id(row[3]) | 1u);
  EXPECT_EQ(row[0]->end2Link, 0u);
  EXPECT_EQ(row[0]->end1Link, Id(row[1]) | 1u);
  // A first pole whose next link carries the end bit: nothing changes.
  std::vector<VsfRecord*> other = Row(2, "SB165-3k", -8);
  // In a sound row the link to the next pole has bit 0 clear. The reversal must notice this before
  // it writes anything, so both link words are compared afterwards and the count is 0.
  other[0]->end2Link = other[0]->end2Link | 1u;
  const uint32_t a = other[0]->end1Link, b = other[0]->end2Link;
  EXPECT_EQ(editor::ReversePoleList(other[0]), 0);
  EXPECT_EQ(other[0]->end1Link, a);
  EXPECT_EQ(other[0]->end2Link, b);
}

TEST_F(Catenary, TheBufferStopStandsAtEnd2AndTheObjectMovesToTheNearerSegment) {
  VsfRecord* stop = build_.Pole(track_, P(199, -2), nullptr, 0xA400);
  EXPECT_TRUE(editor::GlueToTrackEnd2(stop));
  // Bit 0 set in a link to a track names its end 2.
  EXPECT_EQ(stop->end1Link, Id(track_) | 1u);
  // Two segments; the signal names the first but stands by the second.
  VsfRecord* second = build_.Straight(P(200, 0, 100), P(400, 0, 100));
  build_.Chain({track_, second});
  VsfRecord* sig = build_.Signal(1, track_, P(300, -3), nullptr);
  sig->nameLink = Id(track_);
  sig->Control1() = P(300, -3);
  // Both segments refer back to the signal, with stray low bits. Moving it must clear the
  // reference on the old segment and write the one on the new segment as the plain id, here
  // turning Id(sig) | 3 into Id(sig).
  track_->word96 = Id(sig) | 5u;
  second->word100 = Id(sig) | 3u;
  bool changed = false;
  EXPECT_EQ(editor::GlueToNearerTrack(store_, sig, &changed), second);
  EXPECT_TRUE(changed);
  EXPECT_EQ(sig->nameLink, Id(second));
  EXPECT_EQ(track_->word96, 0u);
  EXPECT_EQ(second->word100, Id(sig));
}

// ---- "Dodaj nowy" ----

TEST_F(Catenary, ANewOutlineContinuesTheOneBefore) {
  VsfRecord* p = store_.Allocate(0xA000, 1, false);
  p->nameLink = Id(track_);
  // An end 1 link to the outline's own track, with bit 0 set, marks one that starts at the track.
  // This decides which branch of the follow-up runs.
  p->end1Link = Id(track_) | 1u;
  p->Control2() = P(15, 4);
  p->angle = 0.25f;
  const editor::AddMemory m = editor::RememberBeforeAdd(p, false);
  EXPECT_EQ(m.outline, p);
  VsfRecord* n = store_.Allocate(0xA000, 1, false);
  n->nameLink = Id(track_);
  int32_t pending = 0;
  // P starts at its track: N is put at end 2 of its own track.
  editor::AddFollowUp f = editor::FollowUpAdded(m, n, nullptr, true, pending);
  EXPECT_TRUE(f.repaint);
  EXPECT_EQ(n->end1Link, Id(track_) | 1u);
  // Otherwise N continues P from P's far point and is glued.
  p->end1Link = Id(n) | 1u;
  f = editor::FollowUpAdded(m, n, nullptr, true, pending);
  EXPECT_TRUE(f.glue);
  EXPECT_EQ(n->Control1(), P(15, 4));
  EXPECT_EQ(n->end1Link, Id(p) | 1u);
  EXPECT_EQ(p->end2Link, Id(n));
  EXPECT_FLOAT_EQ(n->angle, 0.25f);
}

TEST_F(Catenary, ACopiedSignalLandsOnTheSelectedLineWithin100m) {
  VsfRecord* sig = build_.Signal(1, track_, P(60, -3), nullptr);
  sig->value = -1;
  sig->SetU16At(80, 2750);
  const editor::AddMemory m = editor::RememberBeforeAdd(sig, true);
  ASSERT_EQ(m.signal, sig);
  // The same signal is not remembered when the flag is false, so the follow-up has nothing to copy
  // from.
  EXPECT_EQ(editor::RememberBeforeAdd(sig, false).signal, nullptr);
  VsfRecord* other = build_.Straight(P(0, 10, 100), P(200, 10, 100));
  VsfRecord* n = build_.Signal(1, other, P(0, 0), nullptr);
  int32_t pending = 6;
  // The selected line starts 60 m from the copied signal along x, so the new signal is placed at
  // once with the facing -1 and the offset 2750. The pending action is cleared from 6 to 0.
  const editor::AddFollowUp f = editor::FollowUpAdded(m, n, other, true, pending);
  EXPECT_TRUE(f.show);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(n->value, -1);
  EXPECT_EQ(n->I16At(80), 2750);
  // A line starting 100 m or more away: the next click places it.
  VsfRecord* far = build_.Straight(P(160, 10, 100), P(300, 10, 100));
  pending = 0;
  // This line starts 100 m along x from the copied signal, which is already too far. The pending
  // value is set back to 6 and placing is left to the next click.
  editor::FollowUpAdded(m, n, far, true, pending);
  EXPECT_EQ(pending, 6);
}

// ---- damaged links ----

TEST_F(Catenary, LinksToNothingNameNothing) {
  std::vector<VsfRecord*> row = Row(2);
  VsfRecord* twice = store_.Allocate(0x8080, 2, false);
  // An id three slots past the end of the used store, well formed but out of range.
  const uint32_t past = uint32_t(store_.SlotCount() + 3) * 128;
  struct Case {
    uint32_t link;
    bool live;
  } cases[] = {{0, false},
               {127, false},
               {past, false},
               {Id(row[0]), true},
               {Id(row[0]) | 2u, false},  // slot 1 of a one-slot pole
               {Id(twice) | 2u, true},
               {Id(twice) | 4u, false},
               {Id(twice) + 128, false}};  // a second slot is no record of its own
  // 127 is below the first multiple of 128 and so holds flag bits without a slot number. For the
  // two-slot record, | 2 reaches its second slot and | 4 would be a third one; adding 128 names
  // the second slot directly, which is refused because it is reached through the first slot's id.
  for (const Case& c : cases) EXPECT_EQ(editor::LinkedSlot(c.link) != nullptr, c.live) << c.link;
  EXPECT_EQ(editor::LinkToSlot(twice + 1), Id(twice) | 2u);
  // The id still lies within the store after this, so a range check alone would accept it; the
  // lookup also has to see that the slot is free.
  store::ClearSlot(row[1]);
  EXPECT_EQ(editor::LiveRecord(Id(row[1])), nullptr) << "a free slot";
}

}  // namespace
