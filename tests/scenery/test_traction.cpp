// Catenary spans: reading and writing, drawing values, links to poles and neighbours (with their
// clearing when either side is destroyed), and the edits of the viewer.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "SceneryTestSupport.h"
#include "StatementTestSupport.h"
#include "TractionTestSupport.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrack.h"
#include "scenery/Symtraction.h"
#include "support/TestSupport.h"

namespace {

using symtest::PoleText;
using symtest::SpanText;

using Loaded = symtest::LoadedScenery;

// Vis, parallel and event stand in an order of their own in this text, so the two checks of the
// written text can tell the stored source from a rebuilt one. Until MarkModified is called the
// span is written exactly as it was read.
TEST(SymTractionTest, ReadsItsFieldsAndWritesBackAsReadOrRebuilt) {
  const std::string text =
      SpanText("t1", {0, 5, 0}, {10, 5, 0}, "vis\r\nparallel p1\r\nevent e1\r\nendtraction");
  auto p = symtest::ParseFirst(text);
  auto* t = dynamic_cast<SymTraction*>(p.item);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(p.code, 0);
  EXPECT_EQ(t->TypeId(), symtype::Traction);
  EXPECT_EQ(t->Category(), 4);
  EXPECT_EQ(t->powerSource, "zasilanie");
  EXPECT_EQ(t->firstNumber, 3000);
  EXPECT_EQ(t->secondNumber, 1);
  EXPECT_EQ(t->material, "cu");
  EXPECT_EQ(t->wire1[1], SymPoint(10, 5, 0));
  // Wire 2 runs one metre above the ends handed to SpanText: height 5 for wire 1 gives 6 here.
  // Later checks of wire 2 in this file rest on the same spacing.
  EXPECT_EQ(t->wire2[0], SymPoint(0, 6, 0));
  EXPECT_EQ(t->thirdByte, 1);
  EXPECT_EQ(t->fourthReal, 0.5);
  EXPECT_EQ(t->visible, 1);
  EXPECT_EQ(t->event, "e1");
  EXPECT_EQ(t->parallel, "p1");
  EXPECT_EQ(t->group, -1);
  EXPECT_EQ(t->ParamsText(), "zasilanie,3000,1");
  SymPoint mid;
  t->Position(mid);
  // The position is the middle of wire 1: (0 + 10) / 2 = 5, at the wire's own height.
  EXPECT_EQ(mid, SymPoint(5, 5, 0));
  EXPECT_EQ(symtest::Written(*t), text);
  // Rebuilt: event before parallel, each on its own line.
  t->MarkModified();
  EXPECT_EQ(symtest::Written(*t),
            SpanText("t1", {0, 5, 0}, {10, 5, 0}, "vis\r\nevent e1\r\nparallel p1\r\nendtraction"));
}

TEST(SymTractionTest, VisibilityAndClosingWordsAsRebuilt) {
  struct Row {
    // The words put after the coordinates; the other column is the form they take once the span is
    // rebuilt.
    const char* tail;
    const char* rebuilt;
  };
  const Row rows[] = {
      {"vis endtraction", "vis\r\nendtraction"},
      {"unvis endtraction", "novis\r\nendtraction"},
      {"novis event e1 endtraction", "novis\r\nevent e1\r\nendtraction"},
      {"vis event e1 event e2 endtraction", "vis\r\nevent e2\r\nendtraction"},  // a later one replaces
      {"vis parallel p1 endtraction", "vis\r\nparallel p1\r\nendtraction"},
  };
  for (const Row& r : rows) {
    auto p = symtest::ParseFirst(SpanText("t", {0, 0, 0}, {1, 0, 0}, r.tail));
    ASSERT_NE(p.item, nullptr) << r.tail;
    EXPECT_EQ(p.code, 0) << r.tail;
    // Without this the span would be written from its source text, and "unvis" would come back
    // unchanged instead of as "novis".
    p.item->MarkModified();
    EXPECT_EQ(symtest::Written(*p.item), SpanText("t", {0, 0, 0}, {1, 0, 0}, r.rebuilt)) << r.tail;
  }
  // Words that are not the schema's stop the reading with the end-of-schema code.
  for (const char* tail : {"visible endtraction", "vis end", "vis event"}) {
    // The three tails fail in different ways: an unknown visibility word, a wrong closing word,
    // and an event with nothing usable after it. Only the code is checked, not whether an item was
    // made.
    auto p = symtest::ParseFirst(SpanText("t", {0, 0, 0}, {1, 0, 0}, tail));
    EXPECT_NE(p.code, 0) << tail;
  }
}

TEST(SymTractionTest, DamagedSpanBecomesAnErrorItemAndTheRestIsRead) {
  Loaded l(SpanText("a", {0, 0, 0}, {1, 0, 0}, "vis oops") + SpanText("b", {1, 0, 0}, {2, 0, 0}) +
           SpanText("c", {0, 0, 0}, {1e300, 0, -1e300}));
  EXPECT_NE(l.Span("b"), nullptr);
  ASSERT_NE(l.Span("c"), nullptr);
  l.Span("c")->UpdateGeometry();  // saturated map units, no overflow
  // -1000 * 1e300 is far outside 32 bits, so it is clamped. The lower limit is -INT32_MAX rather
  // than INT32_MIN, which keeps the range symmetrical, so a clamped value can still be negated.
  EXPECT_EQ(l.Span("c")->drawing[1][0], -INT32_MAX);
  EXPECT_GE(l.scenery->List(symtype::Error)->Count(), 1);
}

TEST(SymTractionTest, DrawingValuesFollowMapScaleAndOrigin) {
  Loaded l("origin 100 0 200\r\n" + SpanText("a", {1, 0, 2}, {-3, 0, 4}) + "endorigin\r\n");
  SymTraction* a = l.Span("a");
  ASSERT_NE(a, nullptr);
  a->UpdateGeometry();
  // trunc(-1000 * (x + 100) + 0.5) and the same with z + 200.
  EXPECT_EQ(a->drawing[0][0], -100999);
  // -1000 * (2 + 200) + 0.5 = -201999.5, and cutting the fraction goes towards zero, which gives
  // -201999. Rounding down would give -202000.
  EXPECT_EQ(a->drawing[0][1], -201999);
  EXPECT_EQ(a->drawing[1][0], -96999);
  EXPECT_EQ(a->drawing[1][1], -203999);
  // The rectangle is ordered by value, not by end: smallest x, smallest z, largest x, largest z.
  // As the scale is negative, end 2 with the larger z (4 against 2) supplies the smallest z value,
  // -203999.
  EXPECT_EQ(a->mapRect[0], -100999);
  EXPECT_EQ(a->mapRect[2], -96999);
  EXPECT_EQ(a->mapRect[1], -203999);
  EXPECT_EQ(a->mapRect[3], -201999);
}

TEST(SymTractionTest, NeighboursLinkBelowTheToleranceOnly) {
  // b starts 0.003 after a's end; c starts 0.004 after b's end.
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 0}) + SpanText("b", {10.003, 5, 0}, {20, 5, 0}) +
           SpanText("c", {20.004, 5, 0}, {30, 5, 0}) + PoleText({0, 5, 0}) + PoleText({20, 5, 0.0039}));
  SymTraction *a = l.Span("a"), *b = l.Span("b"), *c = l.Span("c");
  a->LinkNeighbours();
  b->LinkNeighbours();
  c->LinkNeighbours();
  EXPECT_EQ(a->Neighbour(1), b);
  // NeighbourEnd tells which end of the partner touches this one, counted from 0. End 2 of a meets
  // the start of b, hence 0 here and 1 in the opposite direction.
  EXPECT_EQ(a->NeighbourEnd(1), 0);
  EXPECT_EQ(b->Neighbour(0), a);
  EXPECT_EQ(b->NeighbourEnd(0), 1);
  EXPECT_EQ(b->Neighbour(1), nullptr);
  EXPECT_EQ(c->Neighbour(0), nullptr);
  // Poles: a's end 1 stands on the first; b's end 2 on the second (0.0039 away); the first pole
  // carries a, the second b.
  EXPECT_EQ(a->Pole(0), l.PoleAt(0));
  EXPECT_EQ(l.PoleAt(0)->Span(), a);
  EXPECT_EQ(b->Pole(1), l.PoleAt(1));
  EXPECT_EQ(l.PoleAt(1)->Span(), b);
  // The second pole is 0.004 off in x and 0.0039 off in z from the start of c, about 0.0056 in
  // all, so it belongs to b alone.
  EXPECT_EQ(c->Pole(0), nullptr);
}

TEST(SymTractionTest, MoveEndCarriesNeighbourAndPole) {
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 0}) + SpanText("b", {10, 5, 0}, {20, 5, 0}) +
           PoleText({10, 5, 0}));
  SymTraction *a = l.Span("a"), *b = l.Span("b");
  // A height of -1000 means "leave the height alone", so the end stays at 5. The test makes no
  // LinkNeighbours call of its own before the move, yet b and the pole must follow.
  a->MoveEnd(1, 11.00004, -1000, 2);
  EXPECT_EQ(a->wire1[1], SymPoint(11, 5, 2));  // rounded to 0.0001, height kept
  EXPECT_EQ(a->wire2[1], SymPoint(11, 6, 2));
  // The neighbour takes the end's rounded coordinates, so the joint stays closed exactly and not
  // just within the tolerance.
  EXPECT_EQ(b->wire1[0], a->wire1[1]);
  EXPECT_EQ(b->wire2[0], a->wire2[1]);
  SymInclude* p = l.PoleAt(0);
  EXPECT_EQ(a->Pole(1), p);
  // The pole is expected at the x that was passed in, 11.00004, while its first parameter, the x
  // in its text, is written as 11.
  EXPECT_EQ(p->Position(), SymPoint(11.00004, 5, 2));
  EXPECT_EQ(p->GetParameter(1), "11");
  // With a height: wire 2 keeps its height above wire 1.
  a->MoveEnd(1, 11, 7.5, 2);
  EXPECT_EQ(a->wire1[1].y, 7.5);
  EXPECT_EQ(a->wire2[1].y, 8.5);
  EXPECT_EQ(p->Position().y, 7.5);
  EXPECT_TRUE(a->IsModified());
  // b was changed only through the shared joint. It must be marked as well, or it would be written
  // from its old text and the joint would be open after the next load.
  EXPECT_TRUE(b->IsModified());
}

TEST(SymTractionTest, ReverseTwiceRestoresSpanAndNeighbourEnds) {
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 0}) + SpanText("b", {10, 5, 0}, {20, 5, 0}) +
           SpanText("c", {0, 5, 0}, {-10, 5, 0}) + PoleText({10, 5, 0}));
  SymTraction *a = l.Span("a"), *b = l.Span("b"), *c = l.Span("c");
  // A value on one end only, so that the reversal can be seen to carry the per-end data along with
  // the end: it is found at index 1 afterwards.
  a->endWords[0] = 7;
  a->LinkNeighbours();
  ASSERT_EQ(a->Neighbour(0), c);
  ASSERT_EQ(a->Neighbour(1), b);
  a->Reverse();
  EXPECT_EQ(a->wire1[0], SymPoint(10, 5, 0));
  EXPECT_EQ(a->endWords[1], 7);
  EXPECT_EQ(a->Neighbour(0), b);
  EXPECT_EQ(a->Pole(0), l.PoleAt(0));
  EXPECT_EQ(b->NeighbourEnd(0), 0);  // b now touches a's end 1
  // c starts where a starts, so it touched end 0 of a. That end now has index 1, and the partner's
  // stored end number has to change although c itself did not move.
  EXPECT_EQ(c->NeighbourEnd(0), 1);
  a->Reverse();
  EXPECT_EQ(a->wire1[0], SymPoint(0, 5, 0));
  EXPECT_EQ(a->Neighbour(1), b);
  EXPECT_EQ(b->NeighbourEnd(0), 1);
  EXPECT_EQ(c->NeighbourEnd(0), 0);
  EXPECT_EQ(a->Pole(1), l.PoleAt(0));
}

TEST(SymTractionTest, SplitInTwoLinksTheHalvesAndHandsOverEnd2) {
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 0}) + SpanText("b", {10, 5, 0}, {20, 5, 0}) +
           PoleText({10, 5, 0}));
  SymTraction *a = l.Span("a"), *b = l.Span("b");
  SymInclude* p = l.PoleAt(0);
  a->LinkNeighbours();
  // The pole's link back to a span is set by hand so that the split has something to hand over on
  // the pole's side too.
  p->SetSpan(a);  // as if the pole carried a
  SymTraction* h = a->SplitInTwo();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(a->wire1[1], SymPoint(5, 5, 0));
  EXPECT_EQ(h->wire1[0], SymPoint(5, 5, 0));
  EXPECT_EQ(h->wire1[1], SymPoint(10, 5, 0));
  // Wire 2 is cut at its own middle, so the new half starts at height 6 there and at 5 on wire 1.
  EXPECT_EQ(h->wire2[0], SymPoint(5, 6, 0));
  EXPECT_EQ(a->Next(), h);
  EXPECT_EQ(h->Name(), "none");
  EXPECT_EQ(a->Neighbour(1), h);
  EXPECT_EQ(h->Neighbour(0), a);
  EXPECT_EQ(h->NeighbourEnd(0), 1);
  EXPECT_EQ(h->Neighbour(1), b);
  EXPECT_EQ(b->Neighbour(0), h);
  // The pole stands at the old end 2, which now belongs to h. Both directions must move: a drops
  // its link, h takes it, and the pole points to h instead of a.
  EXPECT_EQ(a->Pole(1), nullptr);
  EXPECT_EQ(h->Pole(1), p);
  EXPECT_EQ(p->Span(), h);
  // Two orders are in play: in the chain of items h comes directly after a, which decides where it
  // is written, while in the type's list it goes to the end.
  EXPECT_EQ(l.scenery->List(symtype::Traction)->IndexOfObject(h), 2);  // after a and b
  // Written after a, rebuilt, with everything that followed a still behind it.
  const std::string text = l.Text();
  // The header repeats a's values with only the name changed to none. The coordinates run from the
  // cut at 5 to the old end at 10, then wire 2 begins at height 6.
  const size_t at =
      text.find("node -1 0 none traction zasilanie 3000 1 0.5 cu 1 0\r\n5 5 0\r\n10 5 0\r\n5 6 0");
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_LT(text.find("node -1 0 a traction"), at);
  EXPECT_GT(text.find("node -1 0 b traction"), at);
}

TEST(SymTractionTest, AppendSpanForwardAndBackward) {
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 0}));
  SymTraction* a = l.Span("a");
  // The new span continues with the same length and direction: a runs 10 along x, so this one goes
  // from 10 to 20. Going backward it runs from -10 to 0, still pointing the same way as a.
  SymTraction* f = a->AppendSpan(true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name(), "none");
  EXPECT_EQ(f->wire1[0], SymPoint(10, 5, 0));
  EXPECT_EQ(f->wire1[1], SymPoint(20, 5, 0));
  EXPECT_EQ(f->wire2[1], SymPoint(20, 6, 0));
  // The new span touches a but is not linked to it yet; links are made by LinkNeighbours.
  EXPECT_EQ(f->Neighbour(0), nullptr);
  EXPECT_EQ(f->powerSource, "zasilanie");
  EXPECT_EQ(f->visible, 1);
  SymTraction* r = a->AppendSpan(false);
  EXPECT_EQ(r->wire1[0], SymPoint(-10, 5, 0));
  EXPECT_EQ(r->wire1[1], SymPoint(0, 5, 0));
  EXPECT_EQ(l.scenery->List(symtype::Traction)->Count(), 3);
  // Each new span is inserted directly behind a, so the one added later comes first: a, r, f.
  EXPECT_EQ(a->Next(), r);
  EXPECT_EQ(r->Next(), f);
}

TEST(SymTractionTest, CopyPoleToFreeEndOnlyWithOnePole) {
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 3}) + PoleText({0, 5, 0}, 90) +
           SpanText("b", {50, 0, 0}, {60, 0, 0}));
  SymTraction *a = l.Span("a"), *b = l.Span("b");
  b->LinkNeighbours();
  EXPECT_EQ(b->CopyPoleToFreeEnd(), nullptr);  // neither end
  a->LinkNeighbours();
  SymInclude* copy = a->CopyPoleToFreeEnd();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->kind, symkind::Pole);
  EXPECT_EQ(copy->Position(), SymPoint(10, 5, 3));
  // Only the three coordinate words are replaced by those of the free end; the file, the 90 and
  // the last word are taken over from the pole at the other end.
  EXPECT_EQ(copy->WordList(), (std::vector<std::string>{"tr/slup.inc", "10", "5", "3", "90", "none"}));
  EXPECT_EQ(a->Next(), copy);
  EXPECT_EQ(copy->Span(), nullptr);
  EXPECT_GE(l.scenery->List(symtype::Include)->IndexOfObject(copy), 0);
  EXPECT_NE(l.Text().find("include tr/slup.inc 10 5 3 90 none end\r\n"), std::string::npos);
  // The copy stands at the end but carries no link until the span looks for its poles again. Only
  // then do both ends count as occupied.
  a->LinkNeighbours();
  EXPECT_EQ(a->Pole(1), copy);
  EXPECT_EQ(a->CopyPoleToFreeEnd(), nullptr);  // both ends
}

TEST(SymTractionTest, DestroyingASpanOrAPoleClearsTheLinksToIt) {
  Loaded l(SpanText("a", {0, 5, 0}, {10, 5, 0}) + SpanText("b", {10, 5, 0}, {20, 5, 0}) +
           PoleText({10, 5, 0}) + PoleText({0, 5, 0}));
  SymTraction *a = l.Span("a"), *b = l.Span("b");
  SymInclude *p = l.PoleAt(0), *q = l.PoleAt(1);
  a->LinkNeighbours();
  b->LinkNeighbours();
  ASSERT_EQ(b->Neighbour(0), a);
  ASSERT_EQ(b->Pole(0), p);
  // Both spans hold a link to p, but a pole has room for one span. a was linked first, and b
  // linking later does not take its place.
  ASSERT_EQ(p->Span(), a);
  ASSERT_EQ(q->Span(), a);
  l.scenery->Delete(a);
  EXPECT_EQ(b->Neighbour(0), nullptr);
  EXPECT_EQ(p->Span(), nullptr);
  EXPECT_EQ(q->Span(), nullptr);
  EXPECT_EQ(b->Pole(0), p);
  l.scenery->Delete(p);
  // When p is deleted its own span link is already empty, as a went before it. The link held by b
  // must be cleared all the same, so the span link of the pole is not enough to find everyone who
  // points to it.
  EXPECT_EQ(b->Pole(0), nullptr);
  // Moving the end that had both links now touches nothing freed.
  b->MoveEnd(0, 9, -1000, 0);
  EXPECT_EQ(b->wire1[0].x, 9);
}

TEST(SymTractionTest, RingsAndZeroLengthSpansDoNotHang) {
  // Three spans in a ring, and a span of no length whose two ends share one pole.
  Loaded l(SpanText("a", {0, 0, 0}, {10, 0, 0}) + SpanText("b", {10, 0, 0}, {5, 0, 8}) +
           SpanText("c", {5, 0, 8}, {0, 0, 0}) + SpanText("z", {40, 0, 0}, {40, 0, 0}) +
           PoleText({40, 0, 0}));
  for (int i = 0; i < 4; ++i) l.SpanAt(i)->LinkNeighbours();
  SymTraction* a = l.Span("a");
  // Walking the ring along the links ends where it began.
  SymTraction* s = a;
  int end = 1, steps = 0;
  do {
    // The entry end on the next span has to be read before s moves on. The walk then leaves by the
    // opposite end, 1 - in, which works whichever way a span was laid.
    const int in = s->NeighbourEnd(end);
    s = s->Neighbour(end);
    ASSERT_NE(s, nullptr);
    end = 1 - in;
  } while (s != a && ++steps < 10);
  EXPECT_EQ(s, a);
  // Three moves close the ring but only two are counted: a to b makes 1, b to c makes 2, and on
  // reaching a the first half of the condition fails before the counter is raised.
  EXPECT_EQ(steps, 2);
  SymTraction* z = l.Span("z");
  EXPECT_EQ(z->Pole(0), z->Pole(1));
  EXPECT_EQ(z->Neighbour(0), nullptr);  // never its own neighbour
  z->Reverse();
  z->MoveEnd(0, 41, -1000, 0);
  SymTraction* half = z->SplitInTwo();
  ASSERT_NE(half, nullptr);
  // End 2's pole link passes to the new half and end 1's stays with z, so a pole shared by both
  // ends must not make the split drop or double a link.
  EXPECT_EQ(half->Pole(1), z->Pole(0));
  EXPECT_EQ(z->Pole(1), nullptr);
}

// A straight track and a quarter circle of radius 100 about (0, 0, 100), from (0, 0, 0) heading
// east to (100, 0, 100) heading north.
std::string TrackText(const std::string& name, SymPoint a, SymPoint b, SymPoint v1 = {}, SymPoint v2 = {},
                      double radius = 0) {
  // The handles stand between the two end points in the text and are relative to their ends; zero
  // handles make a straight track. For the quarter circle their length is 4/3 * 100 * tan(22.5°),
  // about 55.23.
  auto p = [](SymPoint q) { return symtest::Num(q.x) + " " + symtest::Num(q.y) + " " + symtest::Num(q.z); };
  return "node -1 0 " + name + " track normal 100 1.435 0.25 20 25 0 flat vis rail 4 grass 1 0.2 1.5 " +
         p(a) + " 0 " + p(v1) + " " + p(v2) + " " + p(b) + " 0 " + symtest::Num(radius) + " endtrack\r\n";
}

TEST(SymTractionTest, PolesAttachToTheFirstTrackTheyStandBeside) {
  Loaded l(
      TrackText("t1", {0, 0, -50}, {100, 0, -50}) +
      TrackText("c1", {0, 0, 0}, {100, 0, 100}, {55.23, 0, 0}, {0, 0, -55.23}, 100) +
      TrackText("t2", {0, 0, -50}, {100, 0, -50}) +
      // Both ends beside t1 (1.5 and 1.9 m off it).
      SpanText("s1", {10, 5, -48.5}, {60, 5, -51.9}) + PoleText({10, 5, -48.5}) + PoleText({60, 5, -51.9}) +
      // On the arc; off the arc's angle (though at its radius).
      SpanText("s2", {70.7107, 5, 29.2893}, {-70, 5, 29.2893}) + PoleText({70.7107, 5, 29.2893}) +
      PoleText({-70, 5, 29.2893}) +
      // Beyond t1's end; 2.1 m beside it.
      SpanText("s3", {120, 5, -50}, {50, 5, -47.9}) + PoleText({120, 5, -50}) + PoleText({50, 5, -47.9}) +
      // End 2 beside t1, but the span starts 550 m from the track's reference point.
      SpanText("s4", {600, 5, -50}, {40, 5, -50}) + PoleText({40, 5, -50}));
  SymTrack *t1 = dynamic_cast<SymTrack*>(l.scenery->List(symtype::Track)->ObjectOf("t1")),
           *c1 = dynamic_cast<SymTrack*>(l.scenery->List(symtype::Track)->ObjectOf("c1"));
  ASSERT_NE(t1, nullptr);
  ASSERT_NE(c1, nullptr);
  // If the curve were read as straight, the two poles of s2 would not test the arc at all.
  ASSERT_FALSE(c1->IsStraight());
  for (const char* n : {"s1", "s2", "s3", "s4"}) {
    l.Span(n)->LinkNeighbours();
    l.Span(n)->AttachPolesToTracks();
  }
  auto trackOf = [&](int pole) { return l.PoleAt(pole)->Track(); };
  EXPECT_EQ(trackOf(0), t1);
  EXPECT_EQ(trackOf(1), t1);  // t2 lies there too, later in the index
  // From the centre (0, 100) this pole is 70.7107 away in both x and z, so it lies at radius 100
  // and halfway through the quarter turn.
  EXPECT_EQ(trackOf(2), c1);
  // At about 99.5 m from the centre the pole would pass by distance alone; it is the angle,
  // outside the quarter turn, that rules it out.
  EXPECT_EQ(trackOf(3), nullptr);
  EXPECT_EQ(trackOf(4), nullptr);
  EXPECT_EQ(trackOf(5), nullptr);
  // This pole stands exactly on the line of t1, so only the far start of its span can keep it from
  // being attached.
  EXPECT_EQ(trackOf(6), nullptr);
  EXPECT_EQ(t1->Poles().size(), 2u);
  // Either side going away clears the other's link.
  l.scenery->Delete(l.PoleAt(0));
  EXPECT_EQ(t1->Poles().size(), 1u);
  // Deleting the first pole shifts the numbering: the pole on the arc was number 2 and is now
  // number 1.
  SymInclude* onArc = l.PoleAt(1);
  ASSERT_EQ(onArc->Track(), c1);
  l.scenery->Delete(c1);
  EXPECT_EQ(onArc->Track(), nullptr);
}

}  // namespace

namespace {

// Both tracks are within reach of the poles at z = -50: far is 1.5 m away and near 0.5 m. Taking
// the first match would give far, which is listed earlier, so the result shows that the distances
// are compared.
TEST(SymTractionTest, MeasuredPolesTakeTheTrackTheyStandClosestBeside) {
  Loaded l(TrackText("far", {0, 0, -51.5}, {100, 0, -51.5}) +
           TrackText("near", {0, 0, -50.5}, {100, 0, -50.5}) + TrackText("t3", {0, 0, -80}, {100, 0, -80}) +
           SpanText("s1", {10, 5, -50}, {60, 5, -50}) + PoleText({10, 5, -50}) + PoleText({60, 5, -50}) +
           SpanText("s2", {10, 5, -80}, {60, 5, -80}) + PoleText({10, 5, -80}));
  SymList* tracks = l.scenery->List(symtype::Track);
  auto* nearTrack = dynamic_cast<SymTrack*>(tracks->ObjectOf("near"));
  auto* t3 = dynamic_cast<SymTrack*>(tracks->ObjectOf("t3"));
  for (const char* n : {"s1", "s2"}) l.Span(n)->LinkNeighbours();
  LinkSpansToPoles(*l.scenery);
  ASSERT_NE(l.Span("s1")->Pole(0), nullptr);
  EXPECT_EQ(l.Span("s1")->MeasureAgainstTracks(), nearTrack);
  EXPECT_EQ(l.Span("s1")->Pole(1)->Track(), nearTrack);
  EXPECT_EQ(nearTrack->Poles().size(), 2u);
  // A pole already standing at a track keeps it.
  SymInclude* p = l.Span("s2")->Pole(0);
  ASSERT_NE(p, nullptr);
  // Both directions are set by hand, the pole's track and the track's list of poles, because a
  // link between the two is held on each side.
  p->SetTrack(nearTrack);
  nearTrack->PoleList().push_back(p);
  // The pole lies right on t3, at distance 0, and still the track it already had is returned and
  // t3 gains nothing.
  EXPECT_EQ(l.Span("s2")->MeasureAgainstTracks(), nearTrack);
  EXPECT_TRUE(t3->Poles().empty());
}

}  // namespace
