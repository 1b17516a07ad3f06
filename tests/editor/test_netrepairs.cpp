// The provisional catenary repairs on small built stores, and every signal, sign and network
// tool on damaged stores.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

struct NetRepairs : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  VsfRecord* track = b.Straight(P(0, 0), P(300, 0));
};

TEST_F(NetRepairs, DismantledPolesComeBackWithTheFirstCatenaryFiles) {
  // The low byte of a file record's kind is its layer, so 0x2080 puts this file in layer 0x80, the
  // layer that dismantled poles are expected to come back to.
  VsfRecord* f = b.FileRecord(0x2080, "pkp/sb165-3j.inc");
  VsfRecord* early = b.Pole(P(1, 3), track, nullptr, 1, 0, 1, 0x8F);
  early->word84 = 0x1234500;  // kept: no catenary pole before it
  VsfRecord* catenary = b.Pole(P(10, 3), track, f);
  catenary->word88 = IdOfRecord(f);
  VsfRecord* late = b.Pole(P(20, 3), track, nullptr, 1, 0, 1, 0x8F);
  late->end1Link = IdOfRecord(track);
  // The lowest bits of a link say which end it meets: 0 for the first end, 1 for the second. This
  // link leads to a pole and must survive with its bit, while end1Link above leads to a track and
  // is expected to be cleared.
  late->end2Link = IdOfRecord(catenary) | 1;
  editor::ResetPoleTypes();
  EXPECT_EQ(early->Layer(), 0x80);
  EXPECT_EQ(early->word84, 0x1234500u);
  // Both file links come from the catenary pole stored before this one. The track in nameLink
  // stays as it was.
  EXPECT_EQ(late->word84, IdOfRecord(f));
  EXPECT_EQ(late->word88, IdOfRecord(f));
  EXPECT_EQ(late->nameLink, IdOfRecord(track));
  EXPECT_EQ(late->end1Link, 0u);
  EXPECT_EQ(late->end2Link, IdOfRecord(catenary) | 1);
}

// One pole starts unlocked and one locked, so the flip swaps them and the caption reads one and
// one either way. The check on the single bits after the second flip is what shows that each pole
// got its own state back.
TEST_F(NetRepairs, TheLockFlipTwiceRestoresEveryPole) {
  VsfRecord* a = b.Pole(P(1, 3), track, nullptr);
  VsfRecord* c = b.Pole(P(2, 3), track, nullptr);
  c->kind |= 0x40;
  auto o = editor::FlipWireHeightLock();
  EXPECT_EQ(o.caption, "Zmieniono słupów: 2, jest zablokowanych: 1, niezablokowanych: 1"_cp);
  editor::FlipWireHeightLock();
  EXPECT_EQ(a->kind & 0x40, 0);
  EXPECT_EQ(c->kind & 0x40, 0x40);
}

TEST_F(NetRepairs, LampsAndGantriesMoveToTheirLayersWithTheirFiles) {
  VsfRecord* lampFile = b.FileRecord(0x2080, "pkp/lampa1.inc");
  VsfRecord* l1 = b.Pole(P(1, 3), track, lampFile);
  VsfRecord* l2 = b.Pole(P(2, 3), track, lampFile);
  // Two poles share one file record, and the caption says 2: it counts poles, not files. The file
  // has to change layer along with them.
  EXPECT_EQ(editor::LampsToOwnLayer().caption, "Przełożono latarń: 2"_cp);
  EXPECT_EQ(lampFile->kind, 0x208E);
  EXPECT_EQ(l1->Layer(), 0x8E);
  EXPECT_EQ(l2->Layer(), 0x8E);
  VsfRecord* numbered = b.FileRecord(0x20A0, "br-12.inc");
  VsfRecord* lettered = b.FileRecord(0x20A1, "bra.inc");
  VsfRecord* named = b.FileRecord(0x20A1, "obiekty/Bramka2.inc");
  // A gantry moves up by eight layers, 0xA0 to 0xA8 and 0xA1 to 0xA9, and its file with it. The
  // name decides: "br-12" and "Bramka2" qualify, whatever the folder or the case of letters, but
  // "bra" does not, so g2 stays and the count is 2.
  VsfRecord* g1 = b.Pole(P(1, 3), track, numbered, 1, 0, 1, 0xA0);
  VsfRecord* g2 = b.Pole(P(2, 3), track, lettered, 1, 0, 1, 0xA1);
  VsfRecord* g3 = b.Pole(P(3, 3), track, named, 1, 0, 1, 0xA1);
  EXPECT_EQ(editor::GantriesToOwnLayers().caption, "Przełożono bramek: 2"_cp);
  EXPECT_EQ(g1->Layer(), 0xA8);
  EXPECT_EQ(numbered->kind, 0x20A8);
  EXPECT_EQ(g2->Layer(), 0xA1);
  EXPECT_EQ(g3->Layer(), 0xA9);
  EXPECT_EQ(named->kind, 0x20A9);
}

// The ending of the file name picks the fixing, in either case of letters: "krk" gives -2100 and
// "krd" gives -3300. A name with another ending keeps what it had, here the 77. The second run
// counts 0 because only poles whose values really change are counted.
TEST_F(NetRepairs, CrossBracketsTakeTheirFixingBySuffix) {
  VsfRecord* p1 = b.Pole(P(1, 3), track, b.FileRecord(0x2080, "pkp/sb165-3krk.inc"));
  VsfRecord* p2 = b.Pole(P(2, 3), track, b.FileRecord(0x2080, "pkp/sb165-2KRD.inc"));
  VsfRecord* p3 = b.Pole(P(3, 3), track, b.FileRecord(0x2080, "pkp/sb165-3j.inc"));
  p3->SetU16At(112, 77);
  EXPECT_EQ(editor::RepairCrossBrackets().caption, "Liczba zmienionych wysięgników krzyżowych: 2"_cp);
  EXPECT_EQ(p1->I16At(112), -2100);
  EXPECT_EQ(p1->I16At(120), -2100);
  EXPECT_EQ(p2->I16At(120), -3300);
  EXPECT_EQ(p3->I16At(112), 77);
  EXPECT_EQ(editor::RepairCrossBrackets().caption, "Liczba zmienionych wysięgników krzyżowych: 0"_cp);
}

TEST_F(NetRepairs, AnchoringRepairSplitsTheFirstFaultyDropperAndMendsItsNeighbours) {
  VsfRecord* zwis = b.FileRecord(0x2080, "pkp/zwis1d.inc");
  VsfRecord* kotwa = b.FileRecord(0x2080, "pkp/sb165-kotwa.inc");
  VsfRecord* before = b.Pole(P(0, 3), track, nullptr);
  VsfRecord* dbl = b.Pole(P(50, 3), track, zwis, 1, 0, 2);
  VsfRecord* after = b.Pole(P(100, 3), track, nullptr);
  // A double pole is one record with a count of 2 that takes two neighbouring slots, so the second
  // pole is reached by stepping one record on.
  VsfRecord* second = dbl + 1;
  second->kind = 0x8100;  // another layer: faulty
  second->end1Link = IdOfRecord(before);
  second->end2Link = IdOfRecord(after) | 1;
  // In a link to a double pole, bit 1 picks the second pole and bit 0 its end. So | 2 means the
  // second pole's first end, and | 3 its second end.
  before->end2Link = IdOfRecord(dbl) | 2;
  after->end1Link = IdOfRecord(dbl) | 3;
  VsfRecord* anchor = b.Pole(P(150, 3), track, kotwa, 1, 0, 2);
  (anchor + 1)->SetU16At(112, 500);
  (anchor + 1)->word108 = 99;
  (anchor + 1)->value = -5;
  VsfRecord* later = b.Pole(P(200, 3), track, kotwa, 1, 0, 2);
  (later + 1)->kind = 0;
  auto o = editor::RepairDoublePoleAnchoring();
  EXPECT_EQ(o.caption, "Liczba poprawionych kotwień: 1, błędne rekordy: 2"_cp);
  // The outcome points at the first faulty double pole, and that one alone is split here. The
  // later one, whose second pole has kind 0, gets its layer back instead.
  EXPECT_EQ(o.point, dbl);
  EXPECT_EQ(dbl->count, 1);
  EXPECT_EQ(second->count, 1);
  // Once split, the second pole is a record of its own, 128 bytes further on. The neighbours'
  // links must therefore gain 128 and lose bit 1: | 2 becomes + 128, and | 3 becomes + 128 with
  // only the end bit left.
  EXPECT_EQ(before->end2Link, IdOfRecord(dbl) + 128);
  EXPECT_EQ(after->end1Link, (IdOfRecord(dbl) + 128) | 1);
  EXPECT_EQ((anchor + 1)->I16At(112), 0);
  EXPECT_EQ((anchor + 1)->word108, 0u);
  EXPECT_EQ((anchor + 1)->value, 1);
  EXPECT_EQ((later + 1)->Layer(), 0x80);
}

TEST_F(NetRepairs, SplittingADoublePoleLeavesTwoPolesAMetreApart) {
  VsfRecord* before = b.Pole(P(0, 3), track, nullptr);
  VsfRecord* dbl = b.Pole(P(50, 3), track, nullptr, 1, 0, 2);
  VsfRecord* second = dbl + 1;
  second->end1Link = IdOfRecord(before);
  before->end2Link = IdOfRecord(dbl) | 2;
  // A single pole has nothing to split, so the call must report no change.
  EXPECT_FALSE(editor::SplitDoublePole(before).changed);
  EXPECT_TRUE(editor::SplitDoublePole(dbl).changed);
  EXPECT_EQ(dbl->count, 1);
  EXPECT_EQ(second->count, 1);
  // Coordinates run at 8192 units to the metre, so the second pole is moved one metre along x and
  // one along y.
  EXPECT_EQ(second->Control1().x - dbl->Control1().x, 8192);
  EXPECT_EQ(second->Control1().y - dbl->Control1().y, 8192);
  EXPECT_EQ(before->end2Link, IdOfRecord(second));
}

// Offsets are in store units from the gantry's line at x = 100 m. The one of 2 units counts as
// already on the beam, 1000 units (about 0.12 m) is close enough to be moved, and 0.3 m (2457
// units) is too far. Hence the caption says 1.
TEST_F(NetRepairs, TheGentleGlueMovesOnlyDroppersCloseToTheBeam) {
  VsfRecord* gantry = b.Pole(P(100, 0), track, nullptr, 1, 0, 1, 0xA8);
  auto dropper = [&](double off) {
    VsfRecord* d = b.Pole(MakePoint(M(100) + int32_t(off), M(2)), track, nullptr);
    d->baseLink = IdOfRecord(gantry);
    return d;
  };
  VsfRecord* onBeam = dropper(2);
  VsfRecord* near = dropper(1000);
  VsfRecord* far = dropper(M(0.3));
  auto o = editor::GentlyGlueDroppers();
  EXPECT_EQ(o.caption, "Przeliczonych zwisów: 1"_cp);
  EXPECT_EQ(far->Control1().x, M(100) + M(0.3));
  EXPECT_EQ(onBeam->Control1().x, M(100) + 2);
  (void)near;
}

TEST_F(NetRepairs, TrackLinksComeFromTheNeighbours) {
  VsfRecord* named = b.Pole(P(0, 3), track, nullptr);
  VsfRecord* bare = b.Pole(P(50, 3), nullptr, nullptr);
  // The two poles name each other: bare's first end meets named's second end, and the other way
  // round. Only named knows its track, so bare can get it only through this link.
  bare->end1Link = IdOfRecord(named) | 1;
  named->end2Link = IdOfRecord(bare);
  auto o = editor::CompleteTrackLinks();
  EXPECT_EQ(o.caption.rfind("Liczba poprawionych powiązań: "_cp, 0), 0u);
  EXPECT_EQ(bare->nameLink, IdOfRecord(track));
}

// Every tool on every record of damaged stores: a defined result, no hang, no read outside.
TEST(SignalToolsDamaged, NonsenseStoresEndWell) {
  store::CurrentStoreScope scope;
  store::EditorState state;
  // The global pointer is kept and put back at the end, since state lives only as long as this
  // test.
  store::EditorState* const saved = store::CurrentEditorState;
  store::CurrentEditorState = &state;
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 150);
    store::BinManager s;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
    store::CurrentStore = &s;
    editor::SignalList(false);
    editor::OffsetRule225();
    editor::RenumberLevelCrossings();
    // The search hands back the next sign to start from, and 0 ends it. The limit of 200 steps
    // stops the loop even if a damaged store keeps sending it round in a circle.
    for (int from = editor::NextUngluedSign(0), n = 0; from && n < 200;
         from = editor::NextUngluedSign(from), ++n) {
    }
    editor::SwapW13WherePlate();
    editor::RebasePosts();
    editor::ResetPoleTypes();
    editor::FlipWireHeightLock();
    editor::LampsToOwnLayer();
    editor::GantriesToOwnLayers();
    editor::RepairCrossBrackets();
    editor::RepairDoublePoleAnchoring();
    editor::CompleteTrackLinks();
    editor::GentlyGlueDroppers();
    const int count = s.SlotCount();
    // The tools below may add or free slots while the loop runs, so the bound is checked against
    // both the first count and the present one. The loop also stops once the store has grown by
    // 400 slots.
    for (int i = 1; i < count && i < s.SlotCount() && s.SlotCount() < count + 400; ++i) {
      VsfRecord* r = s.SlotAt(i);
      if (!r || r->kind == 0) continue;
      // The partner lies between slot 1 and count - 1, never slot 0. With a count of 151 and i =
      // 30, 210 % 150 gives 60, so slot 61. The loop body needs count > 1, so the divisor is never
      // zero. The partner may be a freed slot, and the tools must bear that too.
      VsfRecord* other = s.SlotAt(1 + (i * 7) % (count - 1));
      editor::AssignToTrack(r, other, nullptr);
      editor::AssignToTrack(r, nullptr, other);
      editor::GlueSignToNearestPole(r);
      editor::AddSignToPole(r, 13);
      editor::AddBoardsBeforeSignal(r, editor::BoardSet::FourW11a);
      editor::HectometrePlates(r);
      editor::TogglePlateOrPost(r, r);
      editor::RemovePostsFromGradeline(r);
      editor::CopyPostDefinition(r);
      editor::SplitDoublePole(r);
    }
    EXPECT_LT(s.SlotCount(), count + 2000) << "seed " << seed;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  store::CurrentEditorState = saved;
}

}  // namespace
