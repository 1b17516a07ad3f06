// The signal tools on small built stores: the list and its texts, tying signals and other placed
// objects to a track, the search for unglued signs, the 2.25 m rule and the level-crossing
// renumbering; damaged stores give a defined result.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "editor/Netrepairs.h"
#include "editor/Signals.h"
#include "editor/Signs.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/EditorState.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Each test gets a fresh store with one track and the shared file records. The members depend on
// their order: the builder holds the store, and the records below are made through the builder, so
// `s` and `b` must stay first.
struct SignalTools : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  VsfRecord* track = b.Straight(P(0, 0, 10), P(200, 0, 10));
  // Bits 9 to 11 of a file record's kind hold the type that a signal keeps in its low three bits:
  // 0x2C90 is type 6, 0x2490 type 2, 0x2090 type 0. A new file record here should match the type
  // of the signals that use it.
  VsfRecord* top = b.FileRecord(0x2C90, "pkp/top.inc");
  VsfRecord* tsosp = b.FileRecord(0x2C90, "pkp/tsosp.inc");
  VsfRecord* rez = b.FileRecord(0x2490, "pkp/rezonator.inc");
  VsfRecord* wk = b.FileRecord(0x2090, "pkp/wk.inc");
  VsfRecord* w13 = b.FileRecord(0x2090, "pkp/w13.inc");
  VsfRecord* w13p = b.FileRecord(0x2090, "pkp/w13p.inc");
  VsfRecord* w11a = b.FileRecord(0x2090, "pkp/w11a-100.inc");
  VsfRecord* sema = b.FileRecord(0x2A90, "pkp/s2.inc");
  VsfRecord* sbl = b.FileRecord(0x2E90, "pkp/sbl.inc");
  VsfRecord* w4 = b.FileRecord(0x2290, "pkp/w4.inc");
  VsfRecord* w9 = b.FileRecord(0x2690, "pkp/w9.inc");
};

TEST_F(SignalTools, TheListNamesEachSignalWithItsTrackAndBase) {
  SetCurveText(track, "tor1");
  VsfRecord* tied = b.Signal(5, P(50, 3), track, sema);
  SetCurveText(tied, "S1");
  VsfRecord* loose = b.Signal(0, P(60, 3), nullptr, w13);
  SetCurveText(loose, "W13a");
  VsfRecord* pole = b.Pole(P(60, 3.2), track, nullptr);
  SetPlateText(pole, "#0");
  // The base link is set by hand, so this signal stands on a pole but still has no track of its
  // own.
  loose->baseLink = IdOfRecord(pole);
  auto all = editor::SignalList(false);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].record, tied);
  EXPECT_EQ(all[0].text, "S1=tor1");
  // Without a track nothing follows the equals sign; the base is added in square brackets after a
  // space.
  EXPECT_EQ(all[1].text, "W13a= [" + GetObjectText(pole) + "]");
  // The filter goes by the missing track: a signal with a base but no track is still listed.
  auto onlyLoose = editor::SignalList(true);
  ASSERT_EQ(onlyLoose.size(), 1u);
  EXPECT_EQ(onlyLoose[0].record, loose);
}

TEST_F(SignalTools, AssigningALooseSignalJumpsOnlyBeyond500Metres) {
  // Coordinates are 8192 units to the metre, so 500 m is 4096000; this signal lies one unit beyond
  // the limit and the next one exactly on it.
  VsfRecord* far =
      b.Signal(5, MakePoint(track->Control1().x + 4096001, track->Control1().y), nullptr, sema, 1, 0);
  VsfRecord* at500 =
      b.Signal(5, MakePoint(track->Control1().x + 4096000, track->Control1().y), nullptr, sema, 1, 0);
  std::string text;
  SetCurveText(track, "tor2");
  auto o = editor::AssignToTrack(far, track, nullptr, &text);
  EXPECT_TRUE(o.changed);
  EXPECT_EQ(o.point, far);
  EXPECT_EQ(o.layerTag, editor::kLayerItemSignals);
  EXPECT_EQ(far->nameLink, IdOfRecord(track));
  EXPECT_EQ(far->Control1(), track->Control1());
  // The signal was built with offset 0, so the 2500 mm comes from the assignment.
  EXPECT_EQ(editor::LateralOffset(far), 2500);
  EXPECT_EQ(far->kind & 0xC0, 0xC0);
  EXPECT_EQ(text, "tor2");
  const StorePoint before = at500->Control1();
  editor::AssignToTrack(at500, track, nullptr);
  EXPECT_EQ(at500->Control1(), before);
  // Assigned again: nothing changes, not even the text handed back.
  std::string again = "kept";
  // Byte 80 holds the lateral offset in millimetres. A value unlike the default shows that a
  // repeated assignment does not put 2500 back.
  far->SetU16At(80, 1234);
  o = editor::AssignToTrack(far, track, nullptr, &again);
  EXPECT_FALSE(o.changed);
  EXPECT_EQ(again, "kept");
  EXPECT_EQ(editor::LateralOffset(far), 1234);
}

TEST_F(SignalTools, WithoutASelectionTheNearestTrackWithin500MetresIsTaken) {
  VsfRecord* other = b.Straight(P(0, 30), P(200, 30));
  // The pole is 5 m from the track at y = 30 and 25 m from the fixture's track at y = 0, so the
  // nearer one must win.
  VsfRecord* pole = b.Pole(P(100, 25), nullptr, nullptr);
  auto o = editor::AssignToTrack(pole, nullptr, nullptr);
  EXPECT_EQ(o.line, other);
  EXPECT_EQ(pole->nameLink, IdOfRecord(other));
  EXPECT_EQ(editor::LateralOffset(pole), 2700);
  EXPECT_EQ(editor::VerticalOffset(pole), 5250);
  EXPECT_EQ(o.layerTag, editor::kLayerItemTraction);
  // Several kilometres from both tracks, so no line is found and the links and offsets stay zero.
  VsfRecord* lonely = b.Pole(P(5000, 5000), nullptr, nullptr);
  o = editor::AssignToTrack(lonely, nullptr, nullptr);
  EXPECT_EQ(o.line, nullptr);
  EXPECT_EQ(lonely->nameLink, 0u);
  EXPECT_EQ(editor::LateralOffset(lonely), 0);
  // A fouling point already on a track keeps it and takes the new one as its base.
  VsfRecord* fouling = b.Pole(P(50, 1), track, nullptr, 1, 0, 1, 0xA5);
  o = editor::AssignToTrack(fouling, other, nullptr);
  EXPECT_EQ(fouling->nameLink, IdOfRecord(track));
  EXPECT_EQ(fouling->baseLink, IdOfRecord(other));
  EXPECT_EQ(o.layerTag, editor::kLayerItemObjects);
  // A selection that is no path segment changes nothing.
  VsfRecord* sig = b.Signal(1, P(1, 1), nullptr, w4);
  o = editor::AssignToTrack(sig, rez, nullptr);
  EXPECT_FALSE(o.changed);
  EXPECT_EQ(sig->nameLink, 0u);
}

TEST_F(SignalTools, TheSearchSkipsGluedSignsResonatorsAndSignalsThenStartsOver) {
  // All four signs have a track; what makes this one glued is its base link. The next two are
  // passed over for their type, although they have no base.
  VsfRecord* glued = b.Signal(0, P(1, 1), track, w13);
  glued->baseLink = IdOfRecord(track);
  b.Signal(2, P(2, 1), track, rez);
  b.Signal(5, P(3, 1), track, sema);
  VsfRecord* loose = b.Signal(3, P(4, 1), track, w9);
  const int found = editor::NextUngluedSign(0);
  EXPECT_EQ(found, SlotOf(loose));
  // The argument is the slot the search continues after, and 0 means nothing was found. Passing
  // that 0 back in starts again from the first slot.
  EXPECT_EQ(editor::NextUngluedSign(found), 0);
  EXPECT_EQ(editor::NextUngluedSign(0), found);
}

TEST_F(SignalTools, The225RuleKeepsTheLeftSideAndRunsOnce) {
  VsfRecord* left = b.Signal(5, P(10, -2.5), track, sema, 1, -2500);
  VsfRecord* near = b.Signal(5, P(10, 1), track, sema, 1, 1000);
  VsfRecord* block = b.Signal(7, P(20, 1), track, sbl, 1, -2000);
  VsfRecord* res = b.Signal(2, P(30, 1), track, rez, 1, 1500);
  VsfRecord* kept = b.Signal(1, P(40, 1), track, w4, 1, 3000);
  // A vertical offset other than zero marks a sign as already set, so the rule leaves it at 3000
  // and does not count it.
  kept->SetU16At(82, uint16_t(int16_t(-500)));
  VsfRecord* noFile = b.Signal(1, P(45, 1), track, nullptr, 1, 0);
  noFile->flags = 0x40;
  // Five of the six count, all but `kept`. The left signal counts too: its lateral offset stays,
  // but its vertical one becomes -780.
  EXPECT_EQ(editor::OffsetRule225(), 5);
  EXPECT_EQ(editor::LateralOffset(left), -2500);
  EXPECT_EQ(editor::VerticalOffset(left), -780);
  EXPECT_EQ(editor::LateralOffset(near), 2250);
  // Type 7 does not keep its side: -2000 becomes +2500, whereas the type 5 signal at -2500 stays
  // on the left.
  EXPECT_EQ(editor::LateralOffset(block), 2500);
  EXPECT_EQ(editor::LateralOffset(res), 0);
  EXPECT_EQ(editor::VerticalOffset(res), 0);
  EXPECT_EQ(editor::LateralOffset(kept), 3000);
  EXPECT_EQ(editor::LateralOffset(noFile), 2250);
  EXPECT_EQ(noFile->flags & 0x40, 0);
  // The resonator has no vertical offset still and is visited again, changing nothing.
  std::vector<unsigned char> snapshot(
      reinterpret_cast<unsigned char*>(s.SlotAt(1)),
      reinterpret_cast<unsigned char*>(s.SlotAt(1)) + 128 * (s.SlotCount() - 1));
  editor::OffsetRule225();
  // Slots lie one after another, 128 bytes each, so this compares every record from slot 1 on, the
  // track and file records included.
  EXPECT_EQ(std::memcmp(snapshot.data(), s.SlotAt(1), snapshot.size()), 0);
}

TEST_F(SignalTools, LevelCrossingsMoveToType4AndSharedFilesChangeOnce) {
  VsfRecord* t1 = b.Signal(6, P(1, 1), track, top);
  VsfRecord* t2 = b.Signal(6, P(2, 1), track, top);
  VsfRecord* t3 = b.Signal(6, P(3, 1), track, tsosp);
  // Also type 6, but with another file: the type alone does not make a signal a TOP, so this one
  // must stay as it is.
  VsfRecord* shield = b.Signal(6, P(4, 1), track, b.FileRecord(0x2C90, "pkp/to.inc"));
  VsfRecord* one = b.Signal(3, P(5, 1), track, w9);
  VsfRecord* two = b.Signal(3, P(6, 1), track, w9);
  VsfRecord* old4 = b.Signal(4, P(7, 1), track, b.FileRecord(0x2890, "pkp/x4.inc"));
  auto o = editor::RenumberLevelCrossings();
  // The caption gives the counts before the change: `one` and `two` are type 3, `old4` is type 4,
  // and `t1` to `t3` are the TOP signals.
  EXPECT_EQ(o.caption, "Liczba obiektów typu 3: 2, typu 4: 1, TOP typu 6: 3"_cp);
  EXPECT_EQ(t1->kind & 7, 4);
  EXPECT_EQ(t2->kind & 7, 4);
  EXPECT_EQ(t3->kind & 7, 4);
  EXPECT_EQ(shield->kind & 7, 6);
  EXPECT_EQ(one->kind & 7, 4);
  EXPECT_EQ(two->kind & 7, 4);
  // Types 3 and 4 change places, so the old type 4 signal becomes type 3 and its file record
  // follows.
  EXPECT_EQ(old4->kind & 7, 3);
  EXPECT_EQ(top->kind, 0x2890);  // shared by two signals, changed once
  EXPECT_EQ(tsosp->kind, 0x2890);
  // Two signals share this file; swapping it once per signal would take it from 3 to 4 and back to
  // 3.
  EXPECT_EQ(w9->kind, 0x2890);
  EXPECT_EQ(RecordById(old4->word84)->kind, 0x2690);
  // With no TOP of type 6 left, the second run must stop before the swap, or types 3 and 4 would
  // change places again.
  o = editor::RenumberLevelCrossings();
  EXPECT_EQ(o.caption, "Brak TOP do zmiany typu");
  EXPECT_EQ(t1->kind & 7, 4);
}

}  // namespace
