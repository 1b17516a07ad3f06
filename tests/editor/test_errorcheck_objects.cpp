// The error checker's gradeline, cross-section, signal, fouling-point and pole checks on small
// built stores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <tuple>

#include "CheckFixture.h"
#include "platform/Cp1250Literal.h"
#include "store/Links.h"

using namespace error_tests;
using namespace plat::literals;

namespace {

// Degrees to radians: the signal and wire tests choose angles in degrees, while records store
// radians.
constexpr double kDeg = std::numbers::pi / 180;

struct ObjectChecks : ErrorChecks {
  // Text of line i of the latest run. A missing line gives "(none)", so a check that lists too
  // little fails on the text comparison instead of reading past the vector.
  std::string Line(size_t i) const { return i < checker.lines.size() ? checker.lines[i].text : "(none)"; }
  // Builds a one-slot cross-section, or a post when kind is 0x7281. Both control points get the
  // same position, and nameLink carries the gradeline; with a null grade the link is left as
  // allocated.
  VsfRecord* Section(const StorePoint& at, VsfRecord* grade, uint16_t kind = 0x7280) {
    VsfRecord* s = store.Allocate(kind, 1, false);
    s->Control1() = at;
    s->Control2() = at;
    if (grade) s->nameLink = IdOfRecord(grade);
    return s;
  }
  VsfRecord* Signal(uint16_t kind, const StorePoint& at, std::string_view name) {
    return Named(Placed(kind, at, nullptr), name);
  }
  // Poles are identified in the expected lines by their plate text, so it is set here instead of
  // the name that Signal gives.
  VsfRecord* Pole(uint16_t kind, const StorePoint& at, std::string_view plate) {
    VsfRecord* p = Placed(kind, at, nullptr);
    SetPlateText(p, plate);
    return p;
  }
};

}  // namespace

TEST_F(ObjectChecks, ClearanceHeightsSynchronisationAndPosts) {
  VsfRecord* g = Named(b.GradeLine({P(0, 0), P(10, 0)})[0], "N1");
  // With 20 in both bytes the check reports 4.00, so exactly 4 m still counts as too low. One step
  // more in byte 82 is enough to pass.
  g->Bytes()[82] = 20, g->Bytes()[83] = 20;
  EXPECT_EQ(Run(2009), 1);
  EXPECT_EQ(Line(0), "N1 ma skrajnię mniejszą od 4m: 4.00"_cp);
  g->Bytes()[82] = 21;
  EXPECT_EQ(Run(2009), 0);
  g->Bytes()[82] = 170;  // 210 dm
  g->Bytes()[83] = 0;
  EXPECT_EQ(Run(2009), 0);

  VsfRecord* a = Section(P(0, 0, 100), g);
  VsfRecord* c = Section(P(5, 0, 100), g);
  // The +1 is an end code in the low bits of the link, and the record is found from the rest. The
  // words at offset 52 may differ by 40 units; the 41 set further down is reported.
  a->word80 = IdOfRecord(c) + 1;
  a->SetU32At(52, uint32_t(c->I32At(52) + 40));
  EXPECT_EQ(Run(2101), 0);
  a->SetU32At(52, uint32_t(c->I32At(52) + 41));
  EXPECT_EQ(Run(2101), 1);
  // data() is needed because std::string has no operator+ for a string_view before C++26.
  EXPECT_EQ(Line(0), NameOf(a) + " ma mieć synchronizację wysokości z "_cp.data() + NameOf(c));
  // The link now leads to an existing record that is a gradeline and not a cross-section, which
  // gives a different message from a link that leads nowhere.
  a->word80 = IdOfRecord(g) + 1;
  Run(2101);
  EXPECT_EQ(Line(0), NameOf(a) + " ma błędną synchronizację wysokości z "_cp.data() + NameOf(g));
  // With the end code 1 removed this is 0x7FFFFF80, slot 16777215 at 128 per slot, far past the
  // end of this small store. The check has to notice that before it reads the record.
  a->word80 = 0x7FFFFF81u;
  Run(2101);
  EXPECT_EQ(Line(0), NameOf(a) + " ma synchronizację wysokości z nieistniejącą poprzeczką"_cp.data());
  c->SetU32At(52, 0);
  EXPECT_EQ(Run(2100), 1);
  EXPECT_EQ(checker.RecordOfLine(0), c);

  // A post needs its definition record of kind 0x2072.
  VsfRecord* post = Section(P(20, 0), g, 0x7281);
  EXPECT_EQ(Run(2102), 1);
  EXPECT_EQ(Line(0), NameOf(post) + " nie ma definicji słupka"_cp.data());
  // 0x2073 is one away from the required kind, so the link resolves but the definition is rejected
  // by kind.
  post->word80 = IdOfRecord(File(0x2073, "slupek"));
  Run(2102);
  EXPECT_EQ(Line(0), NameOf(post) + " ma złą definicję słupka"_cp.data());
}

TEST_F(ObjectChecks, PostsTooCloseToATrack) {
  VsfRecord* track = Named(b.Straight(P(0, 0), P(100, 0)), "tor");
  // Points are stored at 8192 units per metre: 12615 / 8192 = 1.5399. The message rounds that to
  // 1.54, and the post at 1.55 m passes, so the limit lies between the two.
  VsfRecord* close = Section(MakePoint(M(50), 12615), nullptr, 0x7281);  // 1.5399 m
  Section(MakePoint(M(60), M(1.55)), nullptr, 0x7281);
  Section(MakePoint(M(101), M(0.5)), nullptr, 0x7281);  // beyond the track's end
  // The returned count covers the faults; the closing summary, Line(1) here, is not included in
  // it.
  EXPECT_EQ(Run(2901), 1);
  EXPECT_EQ(Line(0), "Słupek na "_cp.data() + NameOf(close) + " jest zbyt blisko tor: 1.54");
  EXPECT_EQ(Line(1), "Kolidujące słupki: 1"_cp);
  (void)track;
}

TEST_F(ObjectChecks, MasterSectionsAndLoopedChains) {
  VsfRecord* g = Named(b.Straight(P(0, 0), P(10, 0), 0x7181), "N1");  // marked, straight
  VsfRecord* other = Named(b.Straight(P(0, 5), P(10, 5), 0x7101), "N2");
  VsfRecord* master = Section(P(0, 0), other);
  // The link goes one way: N1 names the master, but the master names N2. While the return link is
  // missing, that is the single fault reported; the other three appear once it is set.
  g->nameLink = IdOfRecord(master);
  EXPECT_EQ(Run(2006), 1);
  EXPECT_EQ(Line(0), "Poprzeczka nadrzędna ("_cp.data() + NameOf(master) +
                         ") dla N1 nie ma połączenia zwrotnego"_cp.data());
  master->nameLink = IdOfRecord(g);
  EXPECT_EQ(Run(2006), 3) << "not anchored, and neither has its chainage lock";
  // Kind 0x72C0 clears the anchoring fault, and flag 0x40 on both records clears the two chainage
  // lock faults.
  master->kind = 0x72C0, master->flags = 0x40, g->flags = 0x40;
  EXPECT_EQ(Run(2006), 0);

  // Gradelines and cross sections looped by a damaged file: the walks end, without a line.
  VsfRecord* n1 = b.Straight(P(0, 20), P(10, 20), 0x7101);
  VsfRecord* n2 = b.Straight(P(10, 20), P(20, 20), 0x7101);
  // Code 1 means end 2 of the linked record, so going back through end1Link leads n1, n2, n1 and
  // so on without a start. The sections below form the same ring. Without a stop in the walk these
  // runs would never return.
  n1->end1Link = IdOfRecord(n2) + 1, n2->end1Link = IdOfRecord(n1) + 1;
  VsfRecord* s1 = Section(P(0, 20), n1);
  VsfRecord* s2 = Section(P(10, 20), n2);
  s1->end1Link = IdOfRecord(s2) + 1, s2->end1Link = IdOfRecord(s1) + 1;
  n1->nameLink = IdOfRecord(s1), n2->nameLink = IdOfRecord(s2);
  EXPECT_EQ(Run(2005), 0);
  EXPECT_EQ(Run(2105), 0);
}

TEST_F(ObjectChecks, SignalControlAndDependentSignals) {
  VsfRecord* controller = Signal(0x9005, P(0, 3), "Z");
  VsfRecord* s1 = Signal(0x9005, P(10, 3), "A");
  VsfRecord* s2 = Signal(0x9005, P(20, 3), "B");
  // Both signals name Z, one with end code 0 and one with 1; they must still be grouped under the
  // same controller.
  s1->word96 = IdOfRecord(controller);
  s2->word96 = IdOfRecord(controller) + 1;
  VsfRecord* block = Signal(0x9006, P(30, 3), "SBL");
  // Four lines but a count of 2: the heading for Z and its two partner lines make one fault, and
  // SBL without a controller makes the other. Line indices therefore run ahead of the count.
  EXPECT_EQ(Run(3003), 2) << "a shared controller counts once";
  EXPECT_EQ(Line(0), "Z ma więcej powiązań niż 1: 2"_cp);
  EXPECT_EQ(Line(1), "A ma wspólnika w sterowaniu Z"_cp);
  EXPECT_EQ(checker.RecordOfLine(2), s2);
  EXPECT_EQ(Line(3), "SBL nie ma sterowania przez inny sygnalizator");
  (void)block;

  // A run lists the group from its first line.
  auto ticked = Ticked({3003});
  checker = ErrorChecker();
  checker.Run(ticked);
  EXPECT_EQ(checker.firstLine[IndexOf(3003)], 0);

  // Releases B, so that A and Z are the one pair left for the visibility check.
  s2->word96 = 0;
  // Each row breaks at most one rule. 100 degrees fails at 10 m, 2300 m fails at 80 degrees, and
  // 80 degrees at 2100 m passes, which brackets both limits. An empty text means no line is
  // expected.
  for (auto [turn, distance, text] : {std::tuple{100.0, 10.0, " nie są widoczne od tej samej strony"_cp},
                                      {80.0, 2300.0, " są zbyt odległe"_cp},
                                      {80.0, 2100.0, std::string_view()}}) {
    s1->angle = 0.0f;
    controller->angle = float(turn * kDeg);
    // Z stands at x = 0 with the same y, so the x given here is the distance between the signals.
    s1->Control1() = P(distance, 3);
    const int count = Run(3006);
    EXPECT_EQ(count, text.empty() ? 0 : 1) << turn << " " << distance;
    if (count) {
      EXPECT_EQ(Line(0), "A oraz Z" + std::string(text));
    }
  }
  // Comparisons with NaN are false, so a damaged angle must not produce a line. A is moved back to
  // 10 m first, so that distance cannot cause one either.
  controller->angle = std::numeric_limits<float>::quiet_NaN();
  s1->Control1() = P(10, 3);
  EXPECT_EQ(Run(3006), 0);
}

TEST_F(ObjectChecks, GantriesPlatesIndicesAndBlockNames) {
  // Suspended signals: "h" only inside "_shp" is no "h"; on a gantry without a file.
  VsfRecord* shp = Signal(0x9004, P(0, 3), "W1");
  shp->word84 = IdOfRecord(File(0x2890, "sem_shp"));
  VsfRecord* hung = Signal(0x9004, P(10, 3), "W2");
  hung->baseLink = IdOfRecord(Placed(0xA800, P(10, 5), nullptr));
  EXPECT_EQ(Run(3009), 1);
  EXPECT_EQ(Line(0), "Dla W2 sugerowane użycie \"H\" w nazwie INC"_cp);

  // Semaphores: "-m" alone needs a "b" chamber; "ss5k" is the full set.
  VsfRecord* sem = Signal(0x9005, P(20, 3), "S1-m");
  sem->word84 = IdOfRecord(File(0x2A90, "ms2"));
  EXPECT_EQ(Run(3102), 1);
  EXPECT_EQ(Line(0), "S1-m ma niezgodne indeksy z komorami");
  sem->word84 = IdOfRecord(File(0x2A90, "ss5k"));
  EXPECT_EQ(Run(3102), 0);

  // Shunting on a line isolation.
  VsfRecord* track = Named(b.Straight(P(0, 0), P(100, 0)), "tor");
  VsfRecord* isolation = store.Allocate(0x2020, 1, false);
  SetRecordText(isolation, "Szlak@1");
  track->word80 = IdOfRecord(isolation);
  // The check follows the signal's nameLink to the track and the track's word80 to the isolation,
  // whose text ends the message. The "-m" in the name is what makes it a shunting signal.
  sem->nameLink = IdOfRecord(track);
  EXPECT_EQ(Run(3101), 1);
  EXPECT_EQ(Line(0), "S1-m z manewrami na torze z izolacją szlakową Szlak@1"_cp);

  // Block signal names against the gradeline: each signal names only its own gradeline.
  shp->count = hung->count = -1;
  VsfRecord* grade = Named(b.Straight(P(0, 0), P(100, 0), 0x7101), "L1.2");
  // The gradeline is reached in two steps, signal to track to gradeline. "L1.2" is compared by its
  // part before the dot and "L1_5" by its part before the underscore, so both give L1 and match.
  // The track "bez" has no gradeline, hence the empty brackets for L3_7.
  track->nameLink = IdOfRecord(grade);
  VsfRecord* ok = Signal(0x9007, P(30, 3), "L1_5");
  VsfRecord* wrong = Signal(0x9007, P(40, 3), "L2_6");
  VsfRecord* bare = Signal(0x9007, P(50, 3), "L3_7");
  VsfRecord* plain = Named(b.Straight(P(0, 50), P(100, 50)), "bez");
  ok->nameLink = wrong->nameLink = IdOfRecord(track);
  bare->nameLink = IdOfRecord(plain);
  Signal(0x9007, P(60, 3), "L4");
  EXPECT_EQ(Run(3200), 3);
  EXPECT_EQ(Line(0), "L2_6 nie spójne z niweletą (L1)"_cp);
  EXPECT_EQ(Line(1), "L3_7 nie spójne z niweletą ()"_cp);
  EXPECT_EQ(Line(2), "L4 powinna zawierać podkreślenie"_cp);
}

TEST_F(ObjectChecks, ResonatorsAndFoulingPoints) {
  VsfRecord* file = File(0x2490, "rezonator");
  // A signed millimetre offset kept in an unsigned field. It is added to the resonator's own 120:
  // -120 + 120 = 0 passes, while 0 + 120 is reported as 0.12 m.
  file->SetU16At(44, uint16_t(int16_t(-120)));
  VsfRecord* r = Signal(0x9002, P(0, 3), "R1");
  r->word84 = IdOfRecord(file);
  r->value = 1;
  r->SetU16At(80, 120);
  EXPECT_EQ(Run(3801), 0);
  file->SetU16At(44, 0);
  EXPECT_EQ(Run(3801), 1);
  EXPECT_EQ(Line(0), "R1 jest odsunięty od osi toru o 0.12m"_cp);

  VsfRecord* parent = Named(b.Straight(P(0, 0), P(10, 0)), "tor");
  // One metre past the end of the 10 m track is still accepted, whereas U2 lies 12.5 m to the
  // side.
  VsfRecord* near = Named(Placed(0xA500, P(11, 0), parent), "U1");
  VsfRecord* far = Named(Placed(0xA500, P(5, 12.5), parent), "U2");
  EXPECT_EQ(Run(3906), 1);
  EXPECT_EQ(Line(0), "U2 jest zbyt daleko od tor");
  near->baseLink = IdOfRecord(parent);
  far->baseLink = IdOfRecord(parent);
  // Replaces U2's parent with a file record. U1 keeps the track as its parent and must stay
  // unlisted.
  far->nameLink = IdOfRecord(file);
  EXPECT_EQ(Run(3900), 1);
  EXPECT_EQ(Line(0), "U2 - nieprawidłowy nadrzędny"_cp);
}

TEST_F(ObjectChecks, WireDirectionsGantriesAndHeights) {
  // The wire turns by 180, 50 and 40 degrees from one pole to the next.
  for (auto [turn, text] : {std::pair{180.0, " jest w przeciwną stronę niż poprzedni "_cp},
                            {50.0, " ma za duży kąt do "_cp},
                            {40.0, std::string_view()}}) {
    VsfRecord* a = Pole(0x8000, P(0, 0), "K1");
    VsfRecord* n = Pole(0x8000, P(50, 0), "K2");
    a->Control2() = P(0, 0), a->End2() = P(1, 0);
    // The wire direction runs from Control2 to End2. That of K1 points east; that of K2 is a 1 m
    // vector turned by the given angle, so at 180 degrees it ends at x = 49.
    n->Control2() = P(50, 0), n->End2() = P(50 + std::cos(turn * kDeg), std::sin(turn * kDeg));
    a->end2Link = IdOfRecord(n);
    const int count = Run(4003);
    EXPECT_EQ(count, text.empty() ? 0 : 1) << turn;
    if (count) {
      EXPECT_EQ(Line(0), "K2" + std::string(text) + "K1");
      EXPECT_EQ(checker.RecordOfLine(0), n);
    }
    a->end2Link = IdOfRecord(n) + 3;  // a branch link: not examined
    EXPECT_EQ(Run(4003), 0);
    a->count = n->count = -1;
  }

  // Poles on a gantry's axis (direction 0: the axis is the line x = 0).
  VsfRecord* gantry = Placed(0xA800, P(0, 0), nullptr);
  gantry->angle = 0.0f;
  // Offsets in raw units: 4 / 8192 = 0.00049 m is reported as 0.0005, and 3 / 8192 = 0.00037 m is
  // tolerated. The distance along the axis, 5 m or 8 m, plays no part.
  VsfRecord* off4 = Pole(0x8000, MakePoint(4, M(5)), "K4");
  VsfRecord* off3 = Pole(0x8000, MakePoint(3, M(8)), "K3");
  off4->baseLink = off3->baseLink = IdOfRecord(gantry);
  VsfRecord* thing = Pole(0x8000, P(0, 20), "K5");
  // The pole stands exactly on its base, so the fault comes from the base's kind, 0xA600 instead
  // of the gantry's 0xA800.
  thing->baseLink = IdOfRecord(Placed(0xA600, P(0, 20), nullptr));
  EXPECT_EQ(Run(4004), 2);
  EXPECT_EQ(Line(0), "K4 nie jest w osi bramki o 0.0005m");
  EXPECT_EQ(Line(1), "K5 błędnie przyklejony do czegoś"_cp);

  // Wire heights over the track: 4.77 m is too low; a lamp at 4.00 m counts as 4.78 m.
  VsfRecord* track = b.Straight(P(0, 0, 100), P(100, 0, 100));
  // A count of -1 takes a record out of later checks, so the earlier poles add no lines to the
  // height run.
  for (VsfRecord* p : {off4, off3, thing}) p->count = -1;
  VsfRecord* low = Pole(0x8000, P(10, 3, 104.77), "K6");
  VsfRecord* lamp = Pole(0x8E00, P(20, 3, 104), "K7");
  // Heights are measured from the linked track, which is level at 100: 104.77 - 100 = 4.77. As the
  // lamp passes with its 4.78, the limit lies between those values.
  low->nameLink = lamp->nameLink = IdOfRecord(track);
  EXPECT_EQ(Run(4006), 1);
  EXPECT_EQ(Line(0), "K6 jest zbyt nisko (4.77m)");
}

TEST_F(ObjectChecks, DoubleAndVoidPoles) {
  VsfRecord* doubled = store.Allocate(0x8000, 2, false);
  SetPlateText(doubled, "K1");
  EXPECT_EQ(Run(4007), 1);
  EXPECT_EQ(Line(0), "K1 jest podwójnym bez kotwy"_cp);
  doubled->count = -1;

  VsfRecord* voidFile = File(0x2080, "void");
  VsfRecord* a = Pole(0x8000, P(0, 3), "K2");
  VsfRecord* middle = Pole(0x8000, P(50, 3), "K3");
  VsfRecord* wrong = Pole(0x8000, P(100, 3), "K4");
  a->word84 = IdOfRecord(File(0x2080, "slup"));
  middle->word84 = IdOfRecord(voidFile);
  // Links at both ends put the "void" pole in the middle of the list, which is the fault. K4 is
  // listed separately, because its file is of kind 0x2085 and not 0x2080.
  middle->end1Link = IdOfRecord(a) + 1, middle->end2Link = IdOfRecord(wrong);
  wrong->word84 = IdOfRecord(File(0x2085, "slup"));
  EXPECT_EQ(Run(4009), 2);
  EXPECT_EQ(Line(0), "Słup K3 typu \"void\" nie jest na końcu listy"_cp);
  EXPECT_EQ(Line(1), "Słup K4 ma nieprawidłowy plik INC"_cp);
}
