// The error checker's track and turnout checks on small built stores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CheckFixture.h"
#include "platform/Cp1250Literal.h"
#include "store/Editing.h"
#include "store/Links.h"
#include "store/Switches.h"

using namespace error_tests;
using namespace plat::literals;

namespace {

struct TrackChecks : ErrorChecks {
  // A two-slot turnout from a to b (heading east) with its type word and branch angle.
  VsfRecord* Turnout(const StorePoint& a, const StorePoint& b, int32_t type, float angle = 0,
                     uint16_t kind = 0x4011) {
    VsfRecord* r = store.Allocate(kind, 2, false);
    r->End1() = a, r->End2() = b;
    r->Control1() = MakePoint(a.x + M(1), a.y, a.z);
    r->Control2() = MakePoint(b.x - M(1), b.y, b.z);
    VsfRecord* second = BranchSlot(r);
    second->SetU32At(108, uint32_t(type));
    second->SetF32At(76, angle);
    return r;
  }
  VsfRecord* Drive(VsfRecord* turnout, uint16_t kind, uint8_t side, int16_t offsetMm) {
    VsfRecord* d = store.Allocate(kind, 1, false);
    d->Bytes()[44] = side;
    d->SetU16At(48, uint16_t(offsetMm));
    BranchSlot(turnout)->SetU32At(100, IdOfRecord(d));
    return d;
  }
  std::string Line(size_t i) const { return i < checker.lines.size() ? checker.lines[i].text : "(none)"; }
};

}  // namespace

TEST_F(TrackChecks, JointsThatDoNotMeetAreListedOnceWithTheirDistance) {
  struct Case {
    StorePoint shift;
    std::string text;  // empty: no line
  } cases[] = {
      {MakePoint(1, 0, 0), ""},
      {MakePoint(2, 0, 0), " niezgodny w XY od P2 z "},
      {MakePoint(0, 0, 3), " niezgodny od P2 z "},
  };
  for (const Case& c : cases) {
    VsfRecord* a = Named(b.Straight(P(0, 0), P(10, 0)), "a");
    const StorePoint start = MakePoint(M(10) + c.shift.x, c.shift.y, c.shift.z);
    VsfRecord* n = Named(b.Straight(start, P(20, 0)), "n");
    b.Join(a, 1, n, 0);
    const int count = Run(1001);
    if (c.text.empty()) {
      EXPECT_EQ(count, 0);
    } else {
      EXPECT_EQ(count, 1) << "the second record does not report the joint again";
      EXPECT_EQ(Line(0), "a" + c.text + "n o " + (c.shift.z ? "0.0004m" : "0.0002m"));
    }
    DetachLineEnds(a), DetachLineEnds(n);
    a->count = n->count = -1;
  }
}

TEST_F(TrackChecks, TurntablesLayersAndBranchEnds) {
  VsfRecord* a = b.Straight(P(0, 0), P(10, 0));
  VsfRecord* turntable = b.Straight(P(12, 0), P(20, 0), 0xA401);
  a->end2Link = IdOfRecord(turntable);
  EXPECT_EQ(Run(1001), 0);
  EXPECT_EQ(Run(1002), 0);
  a->end2Link = 0;
  // 1435 mm against 1520 mm: each sees the other as of another kind.
  VsfRecord* wide = Named(b.Straight(P(10, 0), P(20, 0), 0x4101), "szeroki");
  Named(a, "normalny");
  a->end2Link = IdOfRecord(wide);
  wide->end1Link = IdOfRecord(a) + 1;
  EXPECT_EQ(Run(1002), 2);
  EXPECT_EQ(Line(0), "normalny nie jest tego samego typu co szeroki");
  EXPECT_EQ(Line(1), "szeroki nie jest tego samego typu co normalny");
  EXPECT_EQ(Line(2), "Źle połączone tory: 2"_cp);
  // A turnout whose branch neighbour misses the branch end: named first, "P4", carrying it.
  VsfRecord* t = Named(b.Turnout(4, P(0, 50), 0, false), "Rz");
  VsfRecord* far = Named(b.Straight(P(40, 40), P(60, 40)), "dalej");
  BranchSlot(t)->end2Link = IdOfRecord(far);
  EXPECT_EQ(Run(1001), 1);
  EXPECT_EQ(Line(0).substr(0, 34), "Rz niezgodny w XY od P4 z dalej o ");
  EXPECT_EQ(checker.RecordOfLine(0), far);
}

TEST_F(TrackChecks, TangencyOverlapsKinksAndZeroChords) {
  VsfRecord* zero = Named(b.Straight(P(0, 100), P(0, 100)), "zero");
  EXPECT_EQ(Run(1003), 1);
  EXPECT_EQ(Line(0), "Zerowa długość :zero"_cp);
  zero->count = -1;
  // The neighbour's control point behind the joint: an overlap.
  VsfRecord* a = Named(b.Straight(P(0, 0), P(10, 0)), "a");
  VsfRecord* back = Named(b.Straight(P(10, 0), P(20, 0)), "b");
  back->Control1() = P(8, 0);
  b.Join(a, 1, back, 0);
  EXPECT_EQ(Run(1003), 1);
  EXPECT_EQ(Line(0), "a ma od P2 zakładkę z b"_cp);
  // A kink whose sine is 0.02, and one of 0.005.
  for (auto [sine, lines] : {std::pair{0.02, 1}, {0.005, 0}}) {
    const double c = std::sqrt(1 - sine * sine);
    back->Control1() = P(10 + 3 * c, 3 * sine);
    back->End2() = P(10 + 10 * c, 10 * sine);
    EXPECT_EQ(Run(1003), lines) << sine;
    if (lines) {
      EXPECT_EQ(Line(0), "a nie jest styczny od P2 z b");
    }
  }
}

TEST_F(TrackChecks, GradientCantAndVerticalCurves) {
  VsfRecord* ramp = Named(b.Straight(P(0, 0, 0), P(1.2, 0, 0.05)), "rampa");
  ramp->Control1().z = 136, ramp->Control2().z = 410 - 136;  // no steeper than the chord
  ramp->limit = 1;
  EXPECT_EQ(Run(1005), 0) << "a short ramp at walking pace";
  ramp->limit = 2;
  EXPECT_EQ(Run(1005), 1);
  EXPECT_EQ(Line(0), "Pochylenie na: rampa: 41.7 promil");
  ramp->count = -1;

  VsfRecord* a = Named(b.Straight(P(0, 10), P(10, 10)), "a");
  VsfRecord* c = Named(b.Straight(P(10, 10), P(20, 10)), "c");
  a->end2Byte = 5, c->end1Byte = 5;
  b.Join(a, 1, c, 0);
  EXPECT_EQ(Run(1006), 0) << "end 2 to end 1 with equal cants";
  DetachLineEnds(a);
  a->end1Byte = 5;
  b.Join(a, 0, c, 0);
  EXPECT_EQ(Run(1006), 1) << "end 1 to end 1 expects the opposite cant";
  EXPECT_EQ(Line(0), "a ma niezgodną przechyłkę od P1 z c"_cp);

  // A break in gradient needs a vertical curve; a segment without a chord is left alone.
  VsfRecord* hump = Named(b.Straight(P(0, 20, 0), P(30, 20, 0)), "garb");
  hump->Control1().z = M(0.1);
  EXPECT_EQ(Run(1010), 1);
  EXPECT_EQ(Line(0), "Ustaw łuk pionowy na: garb"_cp);
  hump->radiusCode = 110;
  EXPECT_EQ(Run(1010), 0);
  VsfRecord* point = b.Straight(P(0, 30, 0), P(0, 30, 1));
  point->Control1().z = M(0.5);
  EXPECT_EQ(Run(1010), 0);
}

TEST_F(TrackChecks, TurnoutLengthsAgainstTheirTypes) {
  // Coded type -5000: 5 m from its end 1.
  VsfRecord* close = Named(Turnout(P(0, 0), P(5.004, 0), -5000), "Rz1");
  EXPECT_EQ(Run(1110), 0);
  close->End2() = P(5.006, 0);
  EXPECT_EQ(Run(1110), 1);
  EXPECT_EQ(Line(0), "Rozjazd Rz1 ma długość niezgodną z szablonem: 100.1%"_cp);
  // With a branch angle of tangent 1/9 the ratio is named.
  BranchSlot(close)->SetF32At(76, float(std::atan(1.0 / 9)));
  Run(1110);
  EXPECT_EQ(Line(0), "Rozjazd Rz1 (1:9) ma długość niezgodną z szablonem: 100.1%"_cp);
  close->End2() = P(5, 0);
  // An uncoded type measures from the end 2 of the record before it.
  VsfRecord* lead = b.Straight(P(-10, 20), P(-2, 20));
  VsfRecord* other = Turnout(P(0, 20), P(10.345, 20), -12345);
  other->end1Link = IdOfRecord(lead) + 1;
  EXPECT_EQ(Run(1110), 0);
  other->end1Link = 0;
  EXPECT_EQ(Run(1110), 1) << "without it, from its own end 1";
  other->count = -1;
  // A template record with value 0, one past the store, and a NaN branch angle.
  VsfRecord* empty = store.Allocate(0x7701, 1, false);
  VsfRecord* t1 = Named(Turnout(P(0, 40), P(10, 40), int32_t(IdOfRecord(empty))), "T1");
  VsfRecord* t2 = Named(Turnout(P(0, 50), P(10, 50), 0x00FFFF80), "T2");
  Named(Turnout(P(0, 60), P(10, 60), -5000, std::numeric_limits<float>::quiet_NaN()), "T3");
  EXPECT_EQ(Run(1110), 3);
  EXPECT_EQ(Line(0), "Rozjazd T1 nie ma szablonu");
  EXPECT_EQ(Line(1), "Rozjazd T2 nie ma szablonu");
  EXPECT_EQ(Line(2), "Rozjazd T3 ma długość niezgodną z szablonem: 200.0%"_cp);
  (void)t1, (void)t2;
}

TEST_F(TrackChecks, EveryBuiltInTemplatePlacedByTheStorePassesTheLengthCheck) {
  // Each template placed at both ends of a straight, joined by the straight's end 2 and by its
  // end 1: the check once measured from the neighbour's end 2 whichever end was joined, and
  // listed 11 of the 18 sound turnouts.
  for (int n = 1; n <= store::kTurnoutTemplateCount; ++n) {
    const double y = 200.0 * n;
    VsfRecord* lead = b.Straight(P(0, y), P(100, y));
    for (int end : {0, 1}) {
      VsfRecord* turnout = store::ExtendAtEnd(lead, end, store::TurnoutTemplateRecord(n), 0, 0);
      ASSERT_NE(turnout, nullptr) << n;
      Named(turnout, ("Rz" + std::to_string(n) + "_" + std::to_string(end)).c_str());
    }
  }
  EXPECT_EQ(Run(1110), 0);
  if (HasFailure())
    for (const auto& l : checker.lines) std::printf("%s\n", l.text.c_str());
}

TEST_F(TrackChecks, DrivesTheirKindsAndClearance) {
  VsfRecord* none = Named(Turnout(P(0, 0), P(20, 0), -5000), "bez");
  VsfRecord* wrong = Named(Turnout(P(0, 100), P(20, 100), -5000), "zly");
  Drive(wrong, 0x2405, 1, 2500);
  VsfRecord* freed = Named(Turnout(P(0, 200), P(20, 200), -5000), "wolny");
  Drive(freed, 0x2404, 1, 2500)->count = -1;
  Named(Turnout(P(0, 300), P(20, 300), -8800), "krzyzowy");  // crossings have no drive
  EXPECT_EQ(Run(1112), 3);
  EXPECT_EQ(Line(0), "Rozjazd bez nie ma podanego napędu"_cp);
  EXPECT_EQ(Line(1), "Rozjazd zly ma błędny obiekt jako napęd"_cp);
  (void)none;

  // A railway drive 0.5 m out is set to 2.5 m; a tram's keeps its 0.5 m.
  VsfRecord* rail = Turnout(P(0, 400), P(20, 400), -5000);
  VsfRecord* railDrive = Drive(rail, 0x2440, 1, 500);
  VsfRecord* tram = Turnout(P(0, 500), P(20, 500), -5000, 0, 0x4811);
  VsfRecord* tramDrive = Drive(tram, 0x2440, 1, 500);
  Run(1113);
  EXPECT_EQ(railDrive->I16At(48), 2500);
  EXPECT_EQ(tramDrive->I16At(48), 500);
}

TEST_F(TrackChecks, DriveClearanceStopsAtItsLimit) {
  VsfRecord* t = Named(Turnout(P(0, 0), P(20, 0), -5000), "Rz");
  Drive(t, 0x2404, 1, 2500);  // left: the drive stands at (0, 2.5)
  for (int i = 0; i < 30; ++i) Named(b.Straight(P(-0.5 + 0.01 * i, -2), P(-0.5 + 0.01 * i, 8)), "poprzeczny");
  // One far beyond 0.9 m, and one passing 4 m below.
  b.Straight(P(3, -2), P(3, 8));
  b.Straight(P(-1, -2, -4), P(-1, 8, -4));
  checker = ErrorChecker();
  checker.stopLimit = 20;
  EXPECT_EQ(checker.RunCode(1113), 21);
  ASSERT_EQ(checker.lines.size(), 22u);
  EXPECT_EQ(checker.lines[0].text, "Napęd rozjazdu Rz koliduje z torem poprzeczny: 0.50"_cp);
  EXPECT_EQ(checker.lines[21].text, "Kolidujące napędy rozjazdów: >20"_cp);
  checker = ErrorChecker();
  checker.stopLimit = 1000000000;
  EXPECT_EQ(checker.RunCode(1113), 30);
  EXPECT_EQ(checker.lines.back().text, "Kolidujące napędy rozjazdów: 30"_cp);
}

TEST_F(TrackChecks, CrossingNamesAndSpeedsInComments) {
  VsfRecord* e = Named(Turnout(P(0, 0), P(20, 0), -8800), "Kz1e");
  EXPECT_EQ(Run(1120), 1);
  EXPECT_EQ(Line(0), "Krzyżowy Kz1e ma nazwę bez litery a..d"_cp);
  e->count = -1;
  VsfRecord* a = Named(Turnout(P(0, 50), P(20, 50), -8800), "Kz1a");
  VsfRecord* between = b.Straight(P(20, 50), P(30, 50));
  VsfRecord* partner = Named(Turnout(P(30, 50), P(50, 50), -8800), "Kz2b");
  b.Join(a, 1, between, 0);
  b.Join(between, 1, partner, 0);
  EXPECT_EQ(Run(1120), 1) << "the partner does not report the pair again";
  EXPECT_EQ(Line(0), "Krzyżowy Kz1a ma niezgodne nazwy zwrotnic"_cp);
  SetCurveText(partner, "Kz1b");
  EXPECT_EQ(Run(1120), 0);

  struct Case {
    const char* text;
    int lines;
  } cases[] = {{"Rz7//60km", 1}, {"Rz7//-40", 1}, {"Rz7// 60", 0}, {"Rz7//60", 0}, {"Rz7", 0}};
  VsfRecord* r = Turnout(P(0, 100), P(20, 100), -5000);
  for (const Case& c : cases) {
    SetCurveText(r, c.text);
    EXPECT_EQ(Run(1121), c.lines) << c.text;
  }
  SetCurveText(r, "Rz7//60km");
  Run(1121);
  EXPECT_EQ(Line(0), "Rozjazd Rz7 może mieć źle podaną prędkość"_cp);
}
