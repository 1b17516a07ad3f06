// Wires without the window: cutting, the tension span over four poles, the repair of an
// anchoring, droppers corrected and glued, the network copied to the other track of a group, the
// statistics of wire heights, and every command over damaged stores.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CatenaryFixture.h"
#include "editor/Addobject.h"
#include "editor/Catenary.h"
#include "editor/Wires.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/Nonsense.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

// Fixture for the wire commands. It copies the four global option words on construction and writes
// them back on destruction, so a test that changes them cannot affect the next one.
class Wires : public catenary_test::CatenaryFixture {
 protected:
  Wires() { std::copy(std::begin(store::OptionWords), std::end(store::OptionWords), std::begin(options_)); }
  ~Wires() override { std::copy(std::begin(options_), std::end(options_), std::begin(store::OptionWords)); }
  // "Dodaj nowy obiekt" with nothing chosen, as the window runs it for these commands.
  editor::PoleAdder Adder() {
    // Returns the pole the tool left selected, or null when the selection is still `after`, which
    // is how the commands learn that nothing was added. added_ counts calls, not successes. The
    // lambda holds `this`, so it must not outlive the fixture.
    return [this](VsfRecord* after) -> VsfRecord* {
      editor::AddObjectTool tool;
      tool.row = -1;
      tool.selected = track_;
      tool.selectedPoint = after;
      tool.Add();
      ++added_;
      return tool.selectedPoint != after ? tool.selectedPoint : nullptr;
    };
  }
  // Joins the 128 bytes of each slot from slot 0 on, so two results compare equal only if the
  // store has the same slots with the same content.
  std::string Bytes() const {
    std::string out;
    for (int n = 0; n < store_.SlotCount(); ++n)
      out.append(reinterpret_cast<const char*>(store_.SlotAt(n)), 128);
    return out;
  }
  int added_ = 0;
  uint32_t options_[4] = {};
};

TEST_F(Wires, CuttingClearsTheNextPolesBackLinkOnlyWhenItIsAPole) {
  std::vector<VsfRecord*> row = Row(2);
  EXPECT_TRUE(editor::CutWire(row[0]));
  EXPECT_EQ(row[0]->end2Link, 0u);
  EXPECT_EQ(row[1]->end1Link, 0u);
  VsfRecord* pole = Row(1, "SB165-3k", -8)[0];
  VsfRecord* sig = build_.Signal(1, track_, P(100, -4), nullptr);
  // A link word is the target's id with flags in its low bits: bit 0 set means the target's end 2,
  // clear its end 1, and bit 1 means the second slot of a double pole. Here the signal's end 1
  // points at end 2 of the pole.
  sig->end1Link = Id(pole) | 1u;
  pole->end2Link = Id(sig);
  EXPECT_TRUE(editor::CutWire(pole));
  EXPECT_EQ(pole->end2Link, 0u);
  EXPECT_EQ(sig->end1Link, Id(pole) | 1u) << "not a pole: left alone";
  EXPECT_FALSE(editor::CutWire(sig));
}

TEST_F(Wires, TheTensionSpanAnchorsAAndStartsANewWireTwoPolesBack) {
  std::vector<VsfRecord*> row = Row(3);  // e, c, A
  VsfRecord *e = row[0], *c = row[1], *a = row[2];
  // The sign of the word at 80 picks the anchor file: positive gives "kotwak", negative gives
  // "kotwap", as the anchor search test below shows.
  a->SetU16At(80, 3000);  // to the right: "kotwak"
  int32_t pending = 0;
  const editor::SpanOutcome o = editor::TensionSpan(a, true, true, Adder(), pending);
  ASSERT_EQ(o.added, 4);
  EXPECT_TRUE(o.focusAdd);
  EXPECT_EQ(pending, 6);
  EXPECT_EQ(FileName(a), "SB165-kotwak");
  // The result names only the last of the four added poles, so B is found by walking three
  // neighbours back. This works only if the new wire is linked right through.
  VsfRecord* b = store::NeighbourAtStart(store::NeighbourAtStart(store::NeighbourAtStart(o.selectedPoint)));
  ASSERT_NE(b, nullptr);
  VsfRecord* cc = store::NeighbourAtEnd(b);
  VsfRecord* d = store::NeighbourAtEnd(cc);
  EXPECT_EQ(store::NeighbourAtEnd(d), o.selectedPoint);
  EXPECT_EQ(b->end1Link, 0u) << "the new wire starts at B";
  EXPECT_EQ(a->end2Link, 0u) << "the old one ends at A";
  EXPECT_EQ(FileName(b), "SB165-kotwap");
  EXPECT_EQ(b->Control1().x, e->Control1().x);
  // The second new pole stands behind A by the distance from e to c. With poles at 20, 70 and 120
  // m that is 120 + 20 - 70 = 70 m.
  EXPECT_EQ(cc->Control1().x, a->Control1().x + e->Control1().x - c->Control1().x);
  EXPECT_EQ(d->Control1().x, a->Control1().x);
  // Only B takes an anchor file. The three poles after it carry on with the file of e, the pole
  // two back from A.
  for (VsfRecord* r : {cc, d, o.selectedPoint}) EXPECT_EQ(r->word84, e->word84);
}

TEST_F(Wires, TheTensionSpanWithoutTwoPolesBehindAddsOneAndStops) {
  // Only one pole stands behind row[1], so there is no second one to measure the span from: a
  // single pole is added and pending stays 0.
  std::vector<VsfRecord*> row = Row(2);
  int32_t pending = 0;
  const editor::SpanOutcome o = editor::TensionSpan(row[1], true, true, Adder(), pending);
  EXPECT_EQ(o.added, 1);
  EXPECT_EQ(pending, 0);
  // Without "Łącz drutem": the selection is cleared and nothing added.
  const editor::SpanOutcome none = editor::TensionSpan(row[1], false, true, Adder(), pending);
  EXPECT_EQ(none.selectedPoint, nullptr);
  EXPECT_EQ(none.added, 0);
}

TEST_F(Wires, TheAnchorSearchReadsTheWholeChainTheLastRecordIncluded) {
  // The wanted "X-kotwap" is made last on purpose: a search that stopped one record short of the
  // chain's end would miss it and leave the pole's file unchanged.
  std::vector<VsfRecord*> files = build_.PoleFiles({"X-3k", "X-3krs", "X-kotwap"});
  std::vector<VsfRecord*> row = build_.PoleRow(track_, {P(20, -3), P(70, -3), P(120, -3)}, files[1]);
  // The cast through int16_t stores -2000 as a signed 16-bit value, and its negative sign asks for
  // "kotwap".
  row[2]->SetU16At(80, uint16_t(int16_t(-2000)));  // left: "kotwap"
  int32_t pending = 0;
  editor::TensionSpan(row[2], true, false, Adder(), pending);
  EXPECT_EQ(FileName(row[2]), "X-kotwap");
}

TEST_F(Wires, RepairingAnAnchoringBehindADoublePole) {
  VsfRecord* s = build_.Pole(track_, P(20, -3), File("SB165-3k"));
  // Doubling must happen in place, because the checks below read the second slot as s + 1 and rely
  // on s still being the first.
  ASSERT_EQ(editor::DoublePole(store_, s, nullptr), s);
  VsfRecord* r = build_.Pole(track_, P(70, -3), File("SB165-3k"));
  VsfRecord* q = build_.Pole(track_, P(120, -3), File("SB165-3k"));
  build_.Wire(s, r);
  build_.Wire(r, q);
  VsfRecord* n = editor::RepairAnchoring(store_, q, true, Adder(), nullptr);
  ASSERT_NE(n, q);
  ASSERT_EQ(q->count, 2) << "Q was doubled in place";
  // N repeats the step from R to Q, starting at S. With the poles set out at 20, 70 and 120 m,
  // that is 20 + 120 - 70 = 70 m, level with R.
  EXPECT_EQ(n->Control1().x, s->Control1().x + q->Control1().x - r->Control1().x);
  // The flags 3 name end 2 of S's second slot, so the new wire starts there and the old wire S to
  // R keeps the first slot.
  EXPECT_EQ(n->end1Link, Id(s) | 3u);
  EXPECT_EQ((s + 1)->end2Link, Id(n));
  EXPECT_EQ(n->end2Link, Id(q));
  // At Q the two wires change places: the old one from R moves to Q's second slot (flag 2), and
  // the new one from N takes the first. Each link is checked from both sides, since a one-sided
  // link would break a walk along the wire.
  EXPECT_EQ(r->end2Link, Id(q) | 2u);
  EXPECT_EQ((q + 1)->end1Link, Id(r) | 1u);
  EXPECT_EQ(q->end1Link, Id(n) | 1u);
  EXPECT_EQ(q->end2Link, 0u);
  // The double poles at both ends of the overlap get the anchor file, and the single poles between
  // them, old and new, get "SB165-3krs".
  EXPECT_EQ(FileName(q), "SB165-3k-kotwa");
  EXPECT_EQ(FileName(s), "SB165-3k-kotwa");
  EXPECT_EQ(FileName(r), "SB165-3krs");
  EXPECT_EQ(FileName(n), "SB165-3krs");
}

TEST_F(Wires, RepairingAnAnchoringTwoPolesBehindADoublePole) {
  VsfRecord* t = build_.Pole(track_, P(10, -3), File("SB165-3k"));
  ASSERT_EQ(editor::DoublePole(store_, t, nullptr), t);
  std::vector<VsfRecord*> row = build_.PoleRow(track_, {P(50, -3), P(90, -3), P(130, -3)}, File("SB165-3k"));
  VsfRecord *s = row[0], *r = row[1], *q = row[2];
  build_.Wire(t, s);
  VsfRecord* n2 = editor::RepairAnchoring(store_, q, true, Adder(), nullptr);
  // With two single poles between T and Q, two new poles are needed, one beside each. The count is
  // checked before the walk back from n2 relies on it.
  ASSERT_EQ(added_, 2);
  VsfRecord* n1 = store::NeighbourAtStart(n2);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->end1Link, Id(t) | 3u);
  EXPECT_EQ((t + 1)->end2Link, Id(n1));
  // The steps are taken in reverse order from T. With poles at 10, 50, 90 and 130 m, n1 stands at
  // 10 + 130 - 90 = 50 and n2 at 50 + 90 - 50 = 90.
  EXPECT_EQ(n1->Control1().x, t->Control1().x + q->Control1().x - r->Control1().x);
  EXPECT_EQ(n2->Control1().x, n1->Control1().x + r->Control1().x - s->Control1().x);
  EXPECT_EQ(n2->end2Link, Id(q));
  EXPECT_EQ(r->end2Link, Id(q) | 2u);
  EXPECT_EQ(q->end1Link, Id(n2) | 1u);
  EXPECT_EQ(FileName(t), "SB165-3k-kotwa");
  EXPECT_EQ(FileName(n1), "SB165-3krs");
}

TEST_F(Wires, ARefusedDoublingEndsTheRepairWithNothingWritten) {
  std::vector<VsfRecord*> row = Row(3, "SB165-zwis1d");
  // The whole store is compared, not just the three poles, so a half-made change anywhere would
  // show. The doubling therefore has to be tried before any pole is added or any link rewritten.
  const std::string before = Bytes();
  int refusals = 0;
  editor::RepairAnchoring(store_, row[2], true, Adder(), [&] { ++refusals; });
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(added_, 0);
  EXPECT_EQ(Bytes(), before);
}

TEST_F(Wires, DroppersFaceTheSideTheirArmPointsTo) {
  std::vector<VsfRecord*> grade = build_.GradeLine({P(0, 0, 100), P(200, 0, 100)});
  track_->nameLink = Id(grade[0]);
  VsfRecord* gantry = build_.Gantry(P(100, 6), 0, 12, nullptr);
  // The corrected facing keeps its size and takes the sign of the arm's direction: an arm to the
  // south (-1) turns 2 into -2, while -3 stays as it is.
  struct Case {
    double armY;  // the arm's direction north (+) or south (-)
    int32_t facing, corrected;
    uint32_t side;
  } cases[] = {{1, -3, 3, 1}, {-1, -3, -3, 0}, {-1, 2, -2, 0}, {1, 4, 4, 1}};
  for (const Case& c : cases) {
    VsfRecord* p = build_.Pole(track_, P(100, -3), File("SB165-zwis1d"));
    p->value = c.facing;
    // The side bit starts out wrong in each case, so it has to be corrected even where the facing
    // is already right.
    p->baseLink = Id(gantry) | (c.side ^ 1u);
    p->End1() = store::MakePoint(p->Control1().x, p->Control1().y + M(c.armY));
    const editor::DropperCounts n = editor::CorrectDroppers(store_);
    EXPECT_EQ(p->value, c.corrected) << c.armY << " " << c.facing;
    EXPECT_EQ(p->baseLink & 1u, c.side);
    // Only a changed facing counts as a corrected bracket; a changed side bit alone does not.
    // Poles from earlier rounds are still in the store, but they are already correct and add
    // nothing.
    EXPECT_EQ(n.brackets, c.facing != c.corrected ? 1 : 0);
    EXPECT_EQ(n.gantries, 1);
  }
}

TEST_F(Wires, GluingDroppersTriesEachDropperOnceAndSkipsAnchors) {
  VsfRecord* gantry = build_.Gantry(P(100, 6), 0, 12, nullptr);
  VsfRecord* anchored = build_.PoleFiles({"SB165/-kotwa"})[0];
  std::vector<VsfRecord*> droppers;
  for (double y : {2.0, -1.0, -4.0}) {
    droppers.push_back(build_.Pole(track_, P(100.3, y), File("SB165-zwis1d")));
    // The control point is set by hand, so that it starts exactly 0.3 m off the gantry's line and
    // the move to 100 m can be checked.
    droppers.back()->Control1() = P(100.3, y);
  }
  // This pole is as close to the gantry as the droppers, so only its anchor file can keep it out
  // of the count of 3.
  build_.Pole(track_, P(100.3, 0), anchored);
  build_.Pole(track_, P(140, -3), File("SB165-3k"));
  VsfRecord* last = nullptr;
  EXPECT_EQ(editor::GlueDroppers(store_, {}, nullptr, &last), 3);
  EXPECT_EQ(last, droppers.back());
  for (VsfRecord* p : droppers) {
    EXPECT_EQ(store::BaseRecordOf(p), gantry);
    EXPECT_EQ(p->Control1().x, M(100));
  }
}

TEST_F(Wires, TheNetworkIsCopiedWithItsOrderAndDoublePoleWiring) {
  for (bool markLast : {true, false}) {
    store::BinManager s;
    StoreBuilder b(s);
    VsfRecord* from = b.Straight(P(0, 0, 100), P(300, 0, 100));
    VsfRecord* other = b.Straight(P(0, 400, 100), P(300, 400, 100));
    VsfRecord* to = b.Straight(P(0, 5, 100), P(300, 5, 100));
    // Poles are copied from tracks marked 2. The second track's mark switches with markLast, which
    // decides whether p3, the one pole on that track, is copied.
    store::SetRecordMark(from, 2);
    store::SetRecordMark(other, markLast ? 2 : 0);
    VsfRecord* file = b.PoleFiles({"SB165-3k"})[0];
    VsfRecord* p0 = b.Pole(from, P(10, -3), file);
    VsfRecord* d = b.Pole(from, P(60, -3), file);
    ASSERT_EQ(editor::DoublePole(s, d, nullptr), d);
    VsfRecord* p1 = b.Pole(from, P(110, -3), file);
    VsfRecord* e = b.Pole(from, P(160, -3), file);
    ASSERT_EQ(editor::DoublePole(s, e, nullptr), e);
    VsfRecord* p2 = b.Pole(from, P(90, -4), file);
    VsfRecord* p3 = b.Pole(other, P(140, 396), file);
    b.Wire(p0, d);
    b.Wire(d, p1);
    // Although e stands on the marked track, it is not copied when reached by this wire, so the
    // copy of p1 must end with no link instead of pointing back at the original e.
    b.Wire(p1, e, 1);
    b.Wire(d + 1, p2);  // the second wire leaves the double pole's second slot
    b.Wire(p2, p3);
    p0->SetU16At(80, 3000);
    const int first = s.SlotCount();
    const int n = editor::CopyNetwork(s, p0, to, false);
    ASSERT_EQ(n, markLast ? 5 : 4);
    // The copies in the order walked: p0, d, p1, p2 (then p3).
    std::vector<VsfRecord*> c;
    // Copies go in after the old slots. The second slot of a double pole has a count below 1 and
    // is skipped, so d's copy is listed once and c[1] + 1 reaches its second slot.
    for (int i = first; i < s.SlotCount(); ++i)
      if (s.SlotAt(i)->count >= 1) c.push_back(s.SlotAt(i));
    ASSERT_EQ(int(c.size()), n);
    const uint32_t toId = store::IdOfRecord(to);
    for (VsfRecord* r : c) EXPECT_EQ(r->nameLink, toId);
    // The copy faces the other way: both the facing and the signed word at 80 change sign, 3000
    // becoming -3000.
    EXPECT_EQ(c[0]->value, -p0->value);
    EXPECT_EQ(c[0]->I16At(80), -3000);
    EXPECT_EQ(c[1]->count, 2);
    auto id = [](VsfRecord* r) { return store::IdOfRecord(r); };
    EXPECT_EQ(c[0]->end2Link, id(c[1]));
    EXPECT_EQ(c[1]->end1Link, id(c[0]) | 1u);
    EXPECT_EQ(c[1]->end2Link, id(c[2]));
    EXPECT_EQ(c[2]->end2Link, 0u) << "e was never copied";
    EXPECT_EQ((c[1] + 1)->end2Link, id(c[3]));
    // The flags 3 show that the branch still leaves from end 2 of the double pole's second slot,
    // as it did from d + 1 in the original.
    EXPECT_EQ(c[3]->end1Link, id(c[1]) | 3u);
    EXPECT_EQ(c[3]->end2Link, markLast ? id(c[4]) : 0u);
    // The global pointer goes back to the fixture's store before s is destroyed at the end of this
    // round.
    store::CurrentStore = &store_;
  }
}

TEST_F(Wires, CopyingAnArmSwapsItsSideWithTheOption) {
  store::SetRecordMark(track_, 2);
  VsfRecord* to = build_.Straight(P(0, 5, 100), P(200, 5, 100));
  std::vector<VsfRecord*> files = build_.PoleFiles({"Y-3j", "Y-3k", "Y-3d", "Y-3c", "Y-3krk", "Y-3krd"});
  struct Case {
    int from, to;
  } cases[] = {{1, 2}, {0, 3}, {4, 5}};
  for (const Case& c : cases) {
    VsfRecord* p = build_.Pole(track_, P(50, -3), files[size_t(c.from)]);
    const int first = store_.SlotCount();
    // The last argument turns on the swap of the arm's side in the file: "Y-3k" becomes "Y-3d" and
    // "Y-3j" becomes "Y-3c". The pole has no wires, so exactly one copy is made, in the first new
    // slot.
    ASSERT_EQ(editor::CopyNetwork(store_, p, to, true), 1);
    EXPECT_EQ(store_.SlotAt(first)->word84, Id(files[size_t(c.to)])) << c.from;
  }
}

TEST_F(Wires, HeightClassesAndTheirFile) {
  struct Case {
    double height;
    uint16_t kind;
  } cases[] = {{4.26, 0x8080}, {3.9, 0x8080}, {7.2, 0x8080}, {3.5, 0x8E80}, {4.0, 0x8F00}};
  for (const Case& c : cases) {
    VsfRecord* p = build_.Pole(track_, P(50, -3), nullptr, c.kind);
    p->Control1().z = M(100 + c.height);
  }
  build_.Pole(nullptr, P(50, -3), nullptr)->Control1().z = M(150);  // no track: not counted
  const editor::HeightClasses k = editor::WireHeightClasses(store_);
  // Classes are 0.1 m wide, start at 4.0 m and round to the nearest: 4.26 gives class 3. Heights
  // outside the range go into the end classes, so 3.9 lands in 0 and 7.2 in 30.
  EXPECT_EQ(k[0], 2);   // 3.9 m and 4.0 m
  EXPECT_EQ(k[3], 2);   // 4.26 m and the lamp 3.5 + 0.78 m
  EXPECT_EQ(k[30], 1);  // 7.2 m
  int total = 0;
  for (int n : k) total += n;
  EXPECT_EQ(total, 5);
  testing_support::ScratchDir dir;
  ASSERT_TRUE(editor::WriteWireStatistics(dir / "statsieci.csv", k));
  const std::string text = testing_support::ReadFile(dir / "statsieci.csv");
  // The heading is 14 bytes long only in code page 1250, where each Polish letter takes one byte.
  EXPECT_EQ(text.substr(0, 14), std::string("wysokość,ile\r\n"_cp));
  EXPECT_NE(text.find("\r\n4.0,2\r\n4.1,0\r\n4.2,0\r\n4.3,2\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), "\r\n7.0,1\r\n");
  // One heading and 31 classes from 4.0 to 7.0 make 32 lines; empty classes are written too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 32);
  EXPECT_FALSE(editor::WriteWireStatistics(dir / "missing" / "statsieci.csv", k));
}

// ---- damaged stores ----

// Every command over a store of nonsense records: a defined end, nothing written outside a record.
TEST_F(Wires, EveryCommandOverNonsenseStoresEndsDefined) {
  int loaded = 0;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const std::string bytes = testing_support::NonsenseStore(seed, 160);
    store::BinManager damaged;
    // A seed the loader refuses is passed over. The check on `loaded` at the end keeps the test
    // from passing with hardly any store tried.
    if (damaged.LoadFromBytes(bytes.data(), bytes.size()) != store::VsfLoad::Loaded) continue;
    ++loaded;
    store::CurrentStore = &damaged;
    auto adder = [&](VsfRecord* after) -> VsfRecord* {
      editor::AddObjectTool tool;
      tool.row = -1;
      tool.selected = damaged.SlotAt(3);
      tool.selectedPoint = after;
      tool.Add();
      return tool.selectedPoint != after ? tool.selectedPoint : nullptr;
    };
    // The count is taken once, before the commands add slots, so the loop ends and n - i stays
    // between 1 and n - 1. Results are not checked: what counts is that each command returns.
    const int n = damaged.SlotCount();
    for (int i = 1; i < n; i += 3) {
      VsfRecord* r = damaged.SlotAt(i);
      if (!r) continue;
      editor::TurnObject(r);
      editor::MirrorObject(r);
      editor::SwapGantryLegs(r);
      editor::GlueObject(damaged, r, {});
      editor::SwitchPoleFamily(damaged, r, editor::kSb165ToSt165);
      editor::GlueToTrackEnd2(r);
      editor::GlueToNearerTrack(damaged, r);
      editor::ReversePoleList(r);
      editor::CutWire(r);
      int32_t pending = 0;
      editor::TensionSpan(r, true, true, adder, pending);
      editor::RepairAnchoring(damaged, r, true, adder, nullptr);
      editor::CopyNetwork(damaged, r, damaged.SlotAt(n - i), i % 2 == 0);
      editor::DoublePole(damaged, r, nullptr);
      const editor::AddMemory m = editor::RememberBeforeAdd(r, true);
      editor::FollowUpAdded(m, damaged.SlotAt(n - i), damaged.SlotAt(i / 2 + 1), true, pending);
    }
    editor::GlueDroppers(damaged, {});
    editor::WireHeightClasses(damaged);
    store::CurrentStore = &store_;
  }
  EXPECT_GT(loaded, 4);
}

TEST_F(Wires, DamagedPolesGiveDefinedResults) {
  std::vector<VsfRecord*> row = Row(3);
  // Links to a free slot, a non-pole, past the store and to a slot beyond the target's count.
  VsfRecord* freed = build_.Pole(track_, P(150, -3), File("SB165-3k"));
  // The id is taken before the slot is cleared, so that the link made from it names a slot where
  // no record starts any more.
  const uint32_t freedId = Id(freed);
  store::ClearSlot(freed);
  row[0]->end1Link = freedId | 1u;
  row[2]->end2Link = Id(track_);
  row[1]->baseLink = uint32_t(store_.SlotCount() + 40) * 128;
  row[0]->end2Link = Id(row[1]) | 8u;
  // NaN headings, a span of 1e30, a file of 75 characters and one of none.
  row[1]->angle = std::nanf("");
  VsfRecord* gantry = build_.Gantry(P(70, 2), std::nan(""), 1e30f, nullptr);
  VsfRecord* longName = build_.PoleFiles({"SB165-3k"})[0];
  store::SetRecordText(longName, std::string(70, 'x') + "SB165");
  row[2]->word84 = Id(longName);
  VsfRecord* empty = build_.PoleFiles({""})[0];
  row[1]->word84 = Id(empty);
  for (VsfRecord* p : row) {
    editor::TurnObject(p);
    editor::MirrorObject(p);
    editor::SwitchPoleFamily(store_, p, editor::kSb165ToSt165);
    editor::ReversePoleList(p);
    editor::GlueObject(store_, p, {});
    editor::DoublePole(store_, p, nullptr);
  }
  editor::SwapGantryLegs(gantry);
  editor::GlueObject(store_, gantry, {});
  editor::GlueDroppers(store_, {});
  // A pole claiming two slots at the end of a block names no second slot.
  while (store_.SlotCount() < store_.FirstBlockSlots() - 1) store_.Allocate(0x1000, 1, false);
  VsfRecord* edge = store_.Allocate(0x8080, 1, false);
  ASSERT_EQ(store::SlotOf(edge), store_.FirstBlockSlots() - 1);
  edge->count = 2;
  edge->word84 = Id(File("SB165-3k"));
  EXPECT_EQ(editor::LinkedSlot(Id(edge) | 2u), nullptr);
  EXPECT_EQ(editor::DoublePole(store_, edge, nullptr), nullptr);
  store::SetRecordMark(track_, 2);
  EXPECT_EQ(editor::CopyNetwork(store_, edge, track_, false), 1);
  // The repair hands back the pole it was given when it cannot go ahead, unlike the doubling
  // above, which returns null.
  EXPECT_EQ(editor::RepairAnchoring(store_, edge, true, Adder(), nullptr), edge);
}

}  // namespace
