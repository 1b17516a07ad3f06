// Signs on poles, boards in front of signals, the W13 plate variant, hectometre plates and the
// hectometre posts of cross sections, on small built stores.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "editor/Signals.h"
#include "editor/Signs.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Gradelines.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Runs the sign, board, plate and post tools on a store built in memory and checks the records
// they leave behind. The fixture holds a gradeline of 1000 m with three points and a straight
// track over it; SetUp links the track to the first gradeline record, which the chainage tests
// rely on. Members are built in the order they stand, so the store must come before its builder,
// and the builder before the records. Each test gets a fresh store, adds its own poles, signals
// and file records, calls a tool, then reads links, texts and coordinates back.
struct SignTools : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  std::vector<VsfRecord*> grade = b.GradeLine({P(0, 0), P(500, 0), P(1000, 0)}, 0);
  VsfRecord* track = b.Straight(P(0, 0), P(1000, 0));
  void SetUp() override { track->nameLink = IdOfRecord(grade[0]); }
};

TEST_F(SignTools, ASignGluesToTheNearestPoleUnder4Metres) {
  VsfRecord* pole = b.Pole(P(100, 3), track, nullptr, 1, 0);
  // 4 m is 32768 units at 8192 to the metre, so this sign stands one unit inside the limit.
  VsfRecord* sign = b.Signal(0, MakePoint(M(100) + 32767, M(3)), track, nullptr, 1);
  EXPECT_EQ(editor::GlueSignToNearestPole(sign), pole);
  EXPECT_EQ(sign->baseLink, IdOfRecord(pole));
  EXPECT_EQ(sign->Control1().x, M(100) - 1639);  // truncated from 1638.4  // 0.2 m behind along the heading
  EXPECT_EQ(sign->Control1().y, M(3));
  // Facings of opposite signs: in front instead.
  sign->value = -1;
  editor::GlueSignToNearestPole(sign);
  // The whole coordinate is truncated, not the offset: 819200 + 1638.4 = 820838.4 gives +1638
  // here, while 819200 - 1638.4 = 817561.6 gave -1639 above.
  EXPECT_EQ(sign->Control1().x, M(100) + 1638);
  // Exactly 4 m away: not glued, not moved.
  VsfRecord* far = b.Signal(1, MakePoint(M(100), M(3) + 32768), track, nullptr, 1);
  // Cleared first, so that a link found afterwards could only come from the glue call.
  far->baseLink = 0;
  EXPECT_EQ(editor::GlueSignToNearestPole(far), nullptr);
  EXPECT_EQ(far->baseLink, 0u);
  // Signals of types 4..7 are no signs.
  VsfRecord* signal = b.Signal(5, P(100, 3.5), track, nullptr, 1);
  EXPECT_EQ(editor::GlueSignToNearestPole(signal), nullptr);
}

TEST_F(SignTools, W13NeverTakesAW13pFileAndMissingFilesAreMade) {
  // Made before the W13 sign is asked for: its name also starts with "pkp/w13", so a search by
  // prefix alone would pick it.
  VsfRecord* w13p = b.FileRecord(0x2090, "pkp/w13p.inc");
  VsfRecord* pole = b.Pole(P(100, 3), track, nullptr, 1, float(std::numbers::pi / 2));
  pole->SetU16At(80, 3000);
  auto o = editor::AddSignToPole(pole, 13);
  ASSERT_NE(o.point, nullptr);
  VsfRecord* sign = o.point;
  EXPECT_EQ(sign->kind & 0xFF00, 0x9000);
  EXPECT_EQ(GetCurveText(sign), "#W13");
  EXPECT_EQ(sign->baseLink, IdOfRecord(pole));
  VsfRecord* made = RecordById(sign->word84);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, w13p);
  EXPECT_EQ(made->kind, 0x2090);
  EXPECT_EQ(ReadNameText(made), "pkp/w13.inc");
  // Number 113 asks for the W13p sign, and the file record already in the store is used instead of
  // a new one.
  o = editor::AddSignToPole(pole, 113);
  EXPECT_EQ(RecordById(o.point->word84), w13p);
  // W6a: type 2; a file record of another type gives its type to the sign.
  VsfRecord* w6 = b.FileRecord(0x2690, "PKP/W6a.inc");
  o = editor::AddSignToPole(pole, 6);
  EXPECT_EQ(RecordById(o.point->word84), w6);
  // The type is half the low digit of the file record's high byte: 0x26 gives 6 / 2 = 3, as 0x24
  // gives 2 for the resonator and W28.
  EXPECT_EQ(o.point->kind & 7, 3);
  EXPECT_FALSE(editor::AddSignToPole(pole, 7).changed);
  EXPECT_FALSE(editor::AddSignToPole(track, 13).changed);
}

TEST_F(SignTools, BoardsStandBeforeTheSignalByItsFacing) {
  VsfRecord* rez = b.FileRecord(0x2490, "pkp/rezonator.inc");
  // The file record carries the sideways distance of the resonator; its sign comes from the
  // signal's facing, so the checks below expect -700 for a positive value and 700 for a negative
  // one.
  rez->SetU16At(44, 700);
  b.FileRecord(0x2090, "pkp/w11a-100.inc");
  VsfRecord* signal = b.Signal(5, P(600, 3), track, nullptr, 600000);
  // Records made by the tool land behind this count. Some of them are file records, so the loop
  // below keeps signals only.
  const int before = s.SlotCount();
  auto o = editor::AddBoardsBeforeSignal(signal, editor::BoardSet::ThreeW11a);
  EXPECT_TRUE(o.repaint);
  std::vector<VsfRecord*> added;
  for (int n = before; n < s.SlotCount(); ++n)
    if (IsSignalOfType(s.SlotAt(n), -1)) added.push_back(s.SlotAt(n));
  // Three boards and the resonator.
  ASSERT_EQ(added.size(), 4u);
  EXPECT_EQ(GetCurveText(added[0]), "#W11a_1");
  EXPECT_EQ(ReadNameText(RecordById(added[0]->word84)), "pkp/w11a-100.inc");
  EXPECT_EQ(GetCurveText(added[1]), "#rezonator");
  EXPECT_EQ(RecordById(added[1]->word84), rez);
  EXPECT_EQ(editor::LateralOffset(added[1]), -700);
  EXPECT_EQ(ReadNameText(RecordById(added[2]->word84)), "pkp/w11a-200.inc");  // made
  EXPECT_EQ(o.point, added[3]);
  // Facing the other way: 200 m further along.
  signal->value = -600000;
  StorePoint expect{};
  double dir = 0;
  // The value is a chainage in millimetres whose sign is the facing: 600 m + 200 m = 800 m, still
  // on the 1000 m gradeline.
  ASSERT_NE(PointAtChainage(grade[0], 800000, expect, dir), nullptr);
  const int mid = s.SlotCount();
  editor::AddBoardsBeforeSignal(signal, editor::BoardSet::Resonator);
  VsfRecord* r = nullptr;
  for (int n = mid; n < s.SlotCount(); ++n)
    if (IsSignalOfType(s.SlotAt(n), 2)) r = s.SlotAt(n);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(editor::LateralOffset(r), 700);
  EXPECT_NEAR(double(r->nameLink), double(signal->nameLink), 0);
  // Off the gradeline: nothing added, the caption says so.
  signal->value = 50000;
  const int count = s.SlotCount();
  o = editor::AddBoardsBeforeSignal(signal, editor::BoardSet::FourW11a);
  EXPECT_FALSE(o.caption.empty());
  EXPECT_EQ(s.SlotCount(), count);
  // A sign adds nothing.
  VsfRecord* sign = b.Signal(2, P(600, 3), track, nullptr, 600000);
  EXPECT_FALSE(editor::AddBoardsBeforeSignal(sign, editor::BoardSet::Resonator).changed);
}

TEST_F(SignTools, W13SwapThatSwapsNothingAddsNoFileRecords) {
  // Once both "-n" file records were made before looking for a sign to swap.
  VsfRecord* w13 = b.FileRecord(0x2090, "pkp/W13.inc");
  VsfRecord* bare = b.Pole(P(200, 3), track, nullptr);
  b.Signal(0, P(200, 3), track, w13)->baseLink = IdOfRecord(bare);
  const int slotsBefore = s.SlotCount();
  EXPECT_EQ(editor::SwapW13WherePlate().caption, "Wymienionych W13 na W13-n: 0");
  EXPECT_EQ(s.SlotCount(), slotsBefore);
}

TEST_F(SignTools, W13OnPolesWithAPlateTakeTheNVariant) {
  VsfRecord* w13 = b.FileRecord(0x2090, "pkp/W13.inc");
  VsfRecord* w13p = b.FileRecord(0x2090, "pkp/w13p.inc");
  VsfRecord* plated = b.Pole(P(100, 3), track, nullptr);
  SetPlateText(plated, "#0");
  VsfRecord* bare = b.Pole(P(200, 3), track, nullptr);
  VsfRecord* a = b.Signal(0, P(100, 3), track, w13);
  a->baseLink = IdOfRecord(plated);
  // W13p has a variant of its own, so the swap has to tell the two files apart and not give both
  // signs W13-n.
  VsfRecord* c = b.Signal(0, P(100, 3), track, w13p);
  c->baseLink = IdOfRecord(plated);
  VsfRecord* d = b.Signal(0, P(200, 3), track, w13);
  d->baseLink = IdOfRecord(bare);
  auto o = editor::SwapW13WherePlate();
  EXPECT_EQ(o.caption, "Wymienionych W13 na W13-n: 2");
  EXPECT_EQ(ReadNameText(RecordById(a->word84)), "PKP/W13-n.inc");
  EXPECT_EQ(ReadNameText(RecordById(c->word84)), "PKP/W13p-n.inc");
  EXPECT_EQ(d->word84, IdOfRecord(w13));
  // The swapped signs now point at "-n" files, so a second run finds none to change.
  EXPECT_EQ(editor::SwapW13WherePlate().caption, "Wymienionych W13 na W13-n: 0");
}

TEST_F(SignTools, PlatesGoFromTheNextHectometreToTheSideByParity) {
  VsfRecord* cable = b.FileRecord(0x2080, "pkp/zwis1d.inc");
  std::vector<VsfRecord*> forward, backward;
  for (int h = 0; h <= 10; ++h) {
    forward.push_back(b.Pole(P(h * 100, 3), track, nullptr, 1));
    backward.push_back(b.Pole(P(h * 100, -3), track, nullptr, -1));
  }
  // A decoy: 300 m is an odd hectometre and the facing is -1, so by side and parity it competes
  // with backward[3] while standing closer to the track.
  VsfRecord* dropper = b.Pole(P(300, 0.5), track, cable, -1);
  // The same trap at 500 m against backward[5], this time through the pole's kind.
  VsfRecord* lamp = b.Pole(P(500, 0.5), track, nullptr, -1, 0, 1, 0x8E);
  VsfRecord* section = b.Straight(P(150, 0), P(151, 0), 0x7200);
  section->nameLink = IdOfRecord(grade[0]);
  // 150.001 m, so the first plate belongs to 200 m: forward[2], then backward[3], forward[4] and
  // so on up to 1000 m.
  section->value = 150001;
  auto o = editor::HectometrePlates(section);
  EXPECT_EQ(o.line, grade[0]);
  for (int h = 0; h <= 10; ++h) {
    const bool want = h >= 2;
    EXPECT_EQ(forward[h]->word108 != 0, want && h % 2 == 0) << h;
    EXPECT_EQ(backward[h]->word108 != 0, want && h % 2 == 1) << h;
  }
  EXPECT_EQ(dropper->word108, 0u);
  EXPECT_EQ(lamp->word108, 0u);
  EXPECT_EQ(editor::HectometrePlates(nullptr).refusal, "Nic nie wybrane.");
  EXPECT_TRUE(editor::HectometrePlates(cable).Refused());
}

TEST_F(SignTools, PlatesStopAfterFiftyAndUseTheOnlySide) {
  std::vector<VsfRecord*> longGrade = b.GradeLine({P(0, 100), P(8000, 100)}, 0);
  std::vector<VsfRecord*> poles;
  // 61 poles along a gradeline of 8000 m, so neither the poles nor the line run out before the
  // limit of 50.
  for (int h = 0; h <= 60; ++h) poles.push_back(b.Pole(P(h * 100, 103), nullptr, nullptr, 1));
  editor::HectometrePlates(longGrade[0]);
  int plated = 0;
  for (VsfRecord* p : poles) plated += p->word108 != 0;
  EXPECT_EQ(plated, 50);
  EXPECT_NE(poles[1]->word108, 0u);  // odd, but only a forward pole there
  EXPECT_EQ(poles[51]->word108, 0u);
}

// The low two bits of the section's kind step 0, 3, 2, 0, and a stray 1 also goes to 0. When a
// pole is passed as well, its plate is toggled instead.
TEST_F(SignTools, HmCyclesPostFlagsAndTogglesPlates) {
  VsfRecord* k = b.Straight(P(150, -5), P(150, 5), 0x7240);
  k->SetU16At(72, 0xABCD);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) editor::TogglePlateOrPost(k, nullptr), seen.push_back(k->kind & 3);
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 0}));
  // The top four bits of the word survive and the low twelve are cleared: 0xABCD becomes 0xA000.
  EXPECT_EQ(k->U16At(72), 0xA000);
  k->kind |= 1;
  editor::TogglePlateOrPost(k, nullptr);
  EXPECT_EQ(k->kind & 3, 0);
  // A break point keeps its vertical arc's radius.
  VsfRecord* crest = b.Straight(P(250, -5), P(250, 5), 0x72C2);
  crest->SetU16At(72, 200);
  editor::TogglePlateOrPost(crest, nullptr);
  EXPECT_EQ(crest->kind & 3, 0);
  EXPECT_EQ(crest->U16At(72), 200);
  VsfRecord* pole = b.Pole(P(100, 3), track, nullptr);
  editor::TogglePlateOrPost(track, pole);
  EXPECT_EQ(GetObjectName(pole).substr(0, 1), "#");
  editor::TogglePlateOrPost(track, pole);
  EXPECT_EQ(pole->word108, 0u);
}

TEST_F(SignTools, PostsAreRemovedRebasedOnceAndCopied) {
  VsfRecord* old = b.PostFile("varnolet/slhm.inc", -500);
  VsfRecord* fine = b.PostFile("varnolet/slhm2.inc", -680);
  // Each section starts at height 1000 on the same gradeline, so any shift shows as a plain
  // difference; flags are the post bits of its kind.
  auto section = [&](VsfRecord* post, int flags) {
    VsfRecord* k = b.Straight(P(10, -5), P(10, 5), uint16_t(0x7240 | flags));
    k->nameLink = IdOfRecord(grade[0]);
    k->word80 = post ? IdOfRecord(post) : 0u;
    k->Control1().z = 1000;
    return k;
  };
  VsfRecord* k1 = section(old, 3);
  VsfRecord* k2 = section(fine, 2);
  VsfRecord* k3 = section(old, 0);
  VsfRecord* k4 = section(nullptr, 3);
  auto o = editor::RebasePosts();
  EXPECT_EQ(o.caption, "Przeliczonych słupków: 1"_cp);
  // From -500 to -680 is 180 mm, and 180 * 8.192 = 1474.56 units. k2 already has -680, k3 shows no
  // post and k4 has no definition, so only k1 counts.
  EXPECT_EQ(k1->Control1().z, 1000 + RoundToInt(180 * 8.192));
  EXPECT_EQ(k2->Control1().z, 1000);
  EXPECT_EQ(k3->Control1().z, 1000);
  // The file record takes the new base too, which is why the next run counts 0 and shifts nothing
  // twice.
  EXPECT_EQ(old->I16At(46), -680);
  EXPECT_EQ(editor::RebasePosts().caption, "Przeliczonych słupków: 0"_cp);
  // Copying the definition of the template section to those without one.
  EXPECT_TRUE(editor::CopyPostDefinition(track).Refused());
  // Rebasing left -680 here; the copy is tested from a definition of -500 again.
  old->SetU16At(46, uint16_t(int16_t(-500)));
  o = editor::CopyPostDefinition(k1);
  // Only k4 lacks a definition; k2 and k3 keep theirs.
  EXPECT_EQ(o.caption, "Skopiowanych definicji słupków: 1"_cp);
  EXPECT_EQ(k4->word80, IdOfRecord(old));
  EXPECT_EQ(k4->Control1().z, 1000 - RoundToInt(480 * 8.192));
  // Removal from the gradeline through a selected section.
  editor::RemovePostsFromGradeline(k3);
  EXPECT_EQ(k1->kind & 3, 0);
  EXPECT_EQ(k4->kind & 3, 0);
}

}  // namespace
