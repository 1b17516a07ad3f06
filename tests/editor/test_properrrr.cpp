// The track, road and river page's rules: lists, template codes, default ballast, numbers and
// cants, speed copy, signals, isolated sections and platform heights.
#include <gtest/gtest.h>

#include "editor/Properrrr.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Reshape.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;

namespace {

// The order of the members matters: the builder is constructed from the store, so the store has to
// come first. Destruction runs the other way round, with the scope last.
class ProperRrr : public ::testing::Test {
 protected:
  store::CurrentStoreScope scope;
  store::BinManager bin;
  testing_support::StoreBuilder build{bin};
};

TEST_F(ProperRrr, WidthsStayEqualWhenTheFirstIsEdited) {
  VsfRecord* r = build.Straight(P(0, 0), P(20, 0));
  // Equal stored widths are the condition for the second to follow the first.
  r->width1 = 1435, r->width2 = 1435;
  bool follows = false;
  editor::RrrNumbers n{1.435, 1.435, 0, 0, -1, 0};
  EXPECT_EQ(editor::StoreRrrNumbers(r, n, follows), "");
  EXPECT_FALSE(follows);
  EXPECT_EQ(r->width1, 1435);
  EXPECT_EQ(r->width2, 1435);
  // The second width is still passed as 1.435, but the stored pair was equal and only the first
  // changed, so both become 1500 mm. The flag tells the caller that the second field has to be
  // shown anew.
  n.width1 = 1.5;
  EXPECT_EQ(editor::StoreRrrNumbers(r, n, follows), "");
  EXPECT_TRUE(follows);
  EXPECT_EQ(r->width1, 1500);
  EXPECT_EQ(r->width2, 1500);
  EXPECT_EQ(r->limit, 255);  // -1: no limit
  // Numbers the fields cannot hold are refused, and nothing is stored.
  n.width1 = 65.536;
  EXPECT_NE(editor::StoreRrrNumbers(r, n, follows), "");
  // Cants are stored in tenths in a signed byte: 12.8 would be 128, one past the limit, while
  // -12.7 just fits as -127.
  n.width1 = 1.5, n.roll1 = 12.8;
  EXPECT_NE(editor::StoreRrrNumbers(r, n, follows), "");
  n.roll1 = -12.7, n.speed = 80;
  EXPECT_EQ(editor::StoreRrrNumbers(r, n, follows), "");
  EXPECT_EQ(r->end1Byte, -127);
  EXPECT_EQ(store::ReadCompactLimit(r), 80);
}

// A joint has one cant, so storing it on a segment also writes the neighbour's end. The sign
// depends on whether the two segments run in the same direction.
TEST_F(ProperRrr, CantsGoToTheJoinedEndsOfTheNeighbours) {
  VsfRecord* r = build.Straight(P(0, 0), P(20, 0));
  VsfRecord* a = build.Straight(P(0, 0), P(-20, 0));  // its end 1 at r's end 1
  VsfRecord* b = build.Straight(P(40, 0), P(20, 0));  // its end 2 at r's end 2
  build.Join(r, 0, a, 0);
  build.Join(r, 1, b, 1);
  bool follows = false;
  EXPECT_EQ(editor::StoreRrrNumbers(r, {1.435, 1.435, 2.5, 1.2, -1, 0}, follows), "");
  // Both neighbours meet r with the same end number, so they run against it and the sign turns:
  // 2.5 becomes -25 and 1.2 becomes -12.
  EXPECT_EQ(a->end1Byte, -25);
  EXPECT_EQ(b->end2Byte, -12);
  // Joined to the neighbour's end 2 at end 1, and to a turnout's branch at end 2.
  VsfRecord* c = build.Straight(P(-20, 0), P(0, 0));
  build.Join(r, 0, c, 1);
  VsfRecord* turnout = build.Turnout(4, P(100, 0), 0, false);
  // End code 3 leads to the branch, whose data sit in the turnout's second slot. Only r's link is
  // set, so the cant is passed on without a link back.
  r->end2Link = store::IdOfRecord(turnout) | 3;
  EXPECT_EQ(editor::StoreRrrNumbers(r, {1.435, 1.435, 2.5, 1.2, -1, 0}, follows), "");
  // End 2 of c meets end 1 of r, so both run the same way and the cant keeps its sign.
  EXPECT_EQ(c->end2Byte, 25);
  EXPECT_EQ(store::BranchSlot(turnout)->end2Byte, 12);
}

TEST_F(ProperRrr, OldTemplateCodesAndTheDefaultBallast) {
  // The old form has 0xFF00 in the upper half and the code's size in the lower half: 0x6522 is
  // 25890, giving -25890.
  EXPECT_EQ(editor::CurrentTemplateCode(int32_t(0xFF006522)), -25890);
  // 0xA58C has its top bit set, so the lower half must be read as unsigned to give 42380.
  EXPECT_EQ(editor::CurrentTemplateCode(int32_t(0xFF00A58C)), -42380);
  // -8800 is 0xFFFFDDA0. Its upper half is 0xFFFF, not 0xFF00, so it passes as a current code.
  EXPECT_EQ(editor::CurrentTemplateCode(-8800), -8800);
  EXPECT_EQ(editor::BuiltInTemplateItems().size(), 15u);
  EXPECT_EQ(editor::BuiltInTemplateItems()[3].text, "Rz 190-1:9");
  // A 27 m turnout whose branch leaves to the left finds its ballast by name.
  VsfRecord* turnout = build.Turnout(4, P(0, 0), 0, false);
  // Lengths count 8192 units to the metre: 27 * 8192 = 221184.
  turnout->length = 221184;
  ASSERT_TRUE(editor::IsRrrTurnout(turnout));
  // The name holds p or l by the sign of the side, so the expected text is built from the same
  // sign.
  const double side = store::TurnoutSideOf(turnout);
  const std::string wanted = std::string("varnolet\\z") + (side > 0 ? "p" : "l") + "27r190m.inc";
  EXPECT_EQ(editor::DefaultBallastName(turnout), wanted);
  VsfRecord* ballast = build.NameRecord(0x2140, wanted);
  build.NameRecord(0x2140, "inna");
  const editor::RrrLists lists = editor::BuildRrrLists(turnout);
  // The two ballast records follow a leading entry that stands for no record, so list positions
  // are one higher than record positions.
  ASSERT_EQ(lists.file[1].size(), 3u);
  // The -1 means that nothing is chosen yet. The call returns the row to select and also stores
  // the link in the record.
  const int chosen = editor::ApplyDefaultBallast(turnout, lists.file[1], -1);
  EXPECT_EQ(chosen, editor::IndexOfObject(lists.file[1], store::IdOfRecord(ballast)));
  EXPECT_EQ(turnout->word88, store::IdOfRecord(ballast));
  // Without such a record the ballast stays empty.
  VsfRecord* other = build.Turnout(4, P(0, 100), 0, false);
  // 300000 units are about 36.6 m, and no ballast record in the store has a name for that length.
  other->length = 300000;
  EXPECT_EQ(editor::ApplyDefaultBallast(other, lists.file[1], -1), -1);
  EXPECT_EQ(other->word88, 0u);
}

TEST_F(ProperRrr, ListsOfferTheLayersRecordsAndNearIsolatedSections) {
  VsfRecord* r = build.Straight(P(0, 0), P(30, 0), 0x4501);
  // The last two digits of a name record's kind tell whom it serves: 45 is this very layer, 04 the
  // whole 0x4_ group and 46 another layer, which is left out.
  VsfRecord* rail = build.NameRecord(0x2045, "szyna");
  build.NameRecord(0x2004, "szyna grupy");
  build.NameRecord(0x2046, "szyna innej warstwy");
  VsfRecord* near = build.NameRecord(0x2F45, "blisko");
  VsfRecord* farAt = build.NameRecord(0x2F45, "daleko@");
  VsfRecord* farNo = build.NameRecord(0x2F45, "daleko");
  // Centres in mm: 4 km away with "@" is offered, without it only when linked.
  farAt->SetU32At(20, 4000000), farNo->SetU32At(20, 4000000);
  near->SetU32At(20, 10000);
  editor::RrrLists lists = editor::BuildRrrLists(r);
  EXPECT_EQ(lists.file[0].size(), 3u);
  EXPECT_EQ(lists.file[0][1].object, store::IdOfRecord(rail));
  EXPECT_EQ(lists.isolated.size(), 3u);
  EXPECT_EQ(editor::IndexOfObject(lists.isolated, store::IdOfRecord(farNo)), -1);
  // A section already in use must stay in the list whatever its distance, or the dialog could not
  // show the current choice. The lists are a snapshot, so they are built again after the change.
  r->word80 = store::IdOfRecord(farNo);
  lists = editor::BuildRrrLists(r);
  EXPECT_EQ(lists.isolated.size(), 4u);
  // The 15 built-in templates plus the leading entry make 16.
  EXPECT_EQ(lists.templates.size(), 16u);  // no turnout: built-ins only
}

TEST_F(ProperRrr, SpeedCopyStopsAtTheFirstSegmentWithTheSameSpeed) {
  const std::vector<VsfRecord*> run = build.Run(5, P(0, 0));
  // 255 is the stored form of no limit and is read back as -1.
  for (VsfRecord* r : run) r->limit = 255;
  store::WriteCompactLimit(run[1], 60);
  store::WriteCompactLimit(run[3], 60);
  const std::vector<editor::ChainEntry> list = editor::BuildChainList(run[0]);
  // The walk starts after entry 1, gives run[2] the 60 and stops at run[3], which has it already.
  // The result counts changed segments only, and run[4] keeps no limit.
  EXPECT_EQ(editor::CopySpeedOnwards(list, 1), 1);
  EXPECT_EQ(store::ReadCompactLimit(run[2]), 60);
  EXPECT_EQ(store::ReadCompactLimit(run[4]), -1);
}

TEST_F(ProperRrr, SignalFieldsByMode) {
  VsfRecord* r = build.Straight(P(0, 0), P(30, 0));
  VsfRecord* signal = bin.Allocate(0x9005, 1, false);
  signal->Control1() = P(10, 3);
  // The signal names its segment too. ClearSignal has to undo this side as well.
  signal->nameLink = store::IdOfRecord(r);
  VsfRecord* farSignal = bin.Allocate(0x9001, 1, false);
  farSignal->Control1() = P(900, 0);
  const std::vector<editor::LinkItem> near = editor::NearbySignals(r);
  // The signal at 10, 3 lies beside the segment, while the one at 900 is too far along to be
  // offered.
  ASSERT_EQ(near.size(), 1u);
  // The mode sits in the low 7 bits of the word and the record's id above them. Choosing the link
  // afterwards must keep the mode, hence id | 1.
  editor::SetSignalMode(r, 0, 1);
  editor::SetSignalLink(r, 0, near[0].object);
  EXPECT_EQ(r->word96, store::IdOfRecord(signal) | 1);
  // "edit": one text record on the first keystroke, updated on the next ones; the mode stays.
  editor::SetSignalMode(r, 1, 2);
  editor::SetSignalText(r, 1, "S");
  // Masking off the mode leaves the id of the text record. The second keystroke must reuse that
  // record, or each typed letter would leave another one in the store.
  const uint32_t holder = r->word100 & ~0x7Fu;
  editor::SetSignalText(r, 1, "S1");
  EXPECT_EQ(r->word100, holder | 2);
  EXPECT_EQ(store::GetObjectText(store::RecordById(holder)), "S1");
  EXPECT_EQ(store::RecordById(holder)->kind, 0x2E40);
  // "X" also makes the signal forget the segment.
  editor::ClearSignal(r, 0);
  EXPECT_EQ(r->word96, 0u);
  EXPECT_EQ(signal->nameLink, 0u);
}

TEST_F(ProperRrr, IsolatedSectionsAreMadeAndSpreadUpToStopSignals) {
  const std::vector<VsfRecord*> run = build.Run(5, P(0, 0));
  store::SetCurveText(run[2], "T2");
  // The first call makes the section and links it to the segment. A later call finds that link and
  // returns the same record.
  VsfRecord* section = editor::IsolatedSectionOf(run[2]);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(run[2]->word80, store::IdOfRecord(section));
  EXPECT_EQ(section->kind, 0x2F40);
  EXPECT_EQ(store::GetObjectText(section), store::GetObjectName(run[2]) + "_It1");
  EXPECT_EQ(editor::IsolatedSectionOf(run[2]), section);
  // A stop signal guards run[1] on its far side (walking through its end 1): the section ends there.
  VsfRecord* stop = bin.Allocate(0x9005, 1, false);
  run[1]->word100 = store::IdOfRecord(stop);
  // The count leaves out the starting segment: run[1], run[3] and run[4] take the section. The
  // guarded segment still belongs to it, and only run[0] beyond the signal is left alone.
  EXPECT_EQ(editor::SpreadIsolatedSection(run[2]), 3);
  EXPECT_EQ(run[0]->word80, 0u);
  EXPECT_EQ(run[1]->word80, store::IdOfRecord(section));
  EXPECT_EQ(run[4]->word80, store::IdOfRecord(section));
  EXPECT_EQ(store::RecordMark(run[2]), 2);
}

TEST_F(ProperRrr, PlatformHeights) {
  VsfRecord* r = build.Straight(P(0, 0), P(30, 0), 0x5F01);
  const double z[4] = {0, 0.1, 0.2, 0.9};
  // With 1 as the last argument the two middle heights are spaced evenly between the outer ones. 0
  // and 0.9 give 300 and 600 mm, and the passed 0.1 and 0.2 are not used.
  editor::StorePlatformHeights(r, z, 1);
  EXPECT_EQ(r->I16At(116), 0);
  EXPECT_EQ(r->I16At(118), 300);
  EXPECT_EQ(r->I16At(120), 600);
  EXPECT_EQ(r->I16At(122), 900);
  editor::StorePlatformHeights(r, z, 3);
  // With 3 the last height, 0.9, is carried over to the first one.
  EXPECT_EQ(r->I16At(116), 900);
  VsfRecord* track = build.Straight(P(0, 10), P(30, 10));
  editor::StorePlatformHeights(track, z, 2);
  EXPECT_EQ(track->I16At(116), 0);
}

TEST_F(ProperRrr, DamagedRecordsAreHandledSafely) {
  // A one-slot turnout at the end of the store's first block is no turnout here.
  while (bin.SlotCount() < 511) bin.Allocate(0x1000, 1, false);
  VsfRecord* last = bin.Allocate(0x4011, 1, false);
  EXPECT_FALSE(editor::IsRrrTurnout(last));
  // These calls have no result to compare. They must cope with a turnout code whose second slot is
  // not there.
  editor::StoreFileChoice(last, 5, 128);
  editor::StoreTemplateChoice(last, -25890);
  EXPECT_EQ(editor::EditButtonLink(last, 3), 0u);
  // Over nonsense stores every rule ends and writes only inside records.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 200);
    store::BinManager damaged;
    if (damaged.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) continue;
    // Links are resolved through CurrentStore, so it has to point to the damaged store while its
    // records are walked.
    store::CurrentStore = &damaged;
    // The slot count is asked for again on each pass, because the rules below may add records.
    for (int n = 1; n < damaged.SlotCount(); ++n) {
      VsfRecord* r = damaged.SlotAt(n);
      if (!r || !store::IsPathSegment(r)) continue;
      editor::RrrLists lists = editor::BuildRrrLists(r);
      editor::ApplyDefaultBallast(r, lists.file[1], -1);
      bool follows = false;
      editor::StoreRrrNumbers(r, {1.435, 1.5, 1, -1, 50, 0}, follows);
      editor::NearbySignals(r);
      editor::SpreadIsolatedSection(r);
      editor::CopySpeedOnwards(editor::BuildChainList(r), 0);
    }
    // The damaged store is destroyed at the end of this pass, so the pointer goes back to the
    // fixture's store first. The early continue above needs no such step, as it comes before the
    // switch.
    store::CurrentStore = &bin;
  }
}

}  // namespace
