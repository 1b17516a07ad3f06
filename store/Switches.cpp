/*
 * Turns rows of turnout geometry in micrometres into two forms of one template: a two-slot record
 * and a descriptor of characteristic values. A row's position plus one is the template's number,
 * and this ties the rows, both built arrays and the list of type codes together. The build runs
 * once, on the first use or during static initialisation, and the public functions then hand out
 * constant pointers and references into the result. A lookup by type code finds a number first and
 * the record through it.
 */
#include "store/Switches.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/Cp1250Literal.h"
#include "store/Binpoint.h"

namespace store {

namespace {

// One template's source: P (x of main e1, c1, c2, e2, branch e1, c1, c2, e2, centre, two extra
// x values) and Q (the eight y values), micrometres; speed km/h; radius m (negative: curved main
// track); a branch angle to use instead of the points' own (0 none).
struct TemplateSource {
  int32_t p[11];
  int32_t q[8];
  int speed;
  double radius;
  double givenAngle;
  const char* designation;
};

using namespace plat::literals;

// About 0.1107 radians. The last two rows need it, as their points give another angle: in row 17
// the branch ends at x 10263003, before the centre at 16615000, and the arctangent would be near
// 3.1.
const double kOneInNine = std::atan2(1.0, 9.0);

// The order is fixed: kCodes below names templates by row position counted from 1, so a row
// inserted in the middle would shift later codes to other templates.
const TemplateSource kSources[kTurnoutTemplateCount] = {
    {{2142000, 16006667, 29883333, 41594000, 2142000, 16000868, 27711166, 41522162, 20797000, 0, 0},
     {0, 0, 0, 0, 0, 0, 576181, 1727097},
     60,
     500,
     0,
     "Rz 500-1:12"},
    {{3321000, 24927000, 46540000, 64818000, 3321000, 24922913, 43200334, 64770757, 32409000, 0, 0},
     {0, 0, 0, 0, 0, 0, 583315, 1749284},
     100,
     1200,
     0,
     "Rz 1200-1:18.5"},
    {{0, 11076667, 22153333, 33230000, 0, 11068546, 22127527, 33128380, 16615000, 0, 0},
     {0, 0, 0, 0, 0, 0, 612503, 1834820},
     50,
     300,
     0,
     nullptr},
    {{1484000, 12066000, 22648000, 33230000, 1484000, 11973632, 22400731, 33128380, 16615000, 0, 0},
     {0, 0, 0, 0, 0, 64110, 642859, 1834820},
     50,
     300,
     0,
     "Rz 300-1:9"},
    {{0, 9046000, 18092000, 27138000, 0, 7010080, 19218701, 27036380, 10523000, 0, 0},
     {0, 0, 0, 0, 0, 0, 966189, 1834820},
     40,
     190,
     0,
     nullptr},
    {{0, 8630000, 17260000, 25890000, 0, 11504964, 17970701, 25788380, 9275000, 0, 10523000},
     {0, 0, 0, 0, 0, 117676, 966189, 1834820},
     40,
     190,
     0,
     "Rz 190-1:9"},
    {{0, 2030667, 4061333, 6092000, 0, 11504964, 17970701, 25788380, 10523000, 0, 0},
     {0, 0, 0, 0, 0, 117676, 966189, 1834820},
     40,
     190,
     0,
     nullptr},
    {{0, 3091667, 6183333, 9275000, 0, 11504964, 17970701, 25788380, 9275000, 0, 10523000},
     {0, 0, 0, 0, 0, 117676, 966189, 1834820},
     40,
     190,
     0,
     "Rpd 190-1:9(1)"},
    {{2142000, 16268667, 30395333, 42371000, 2142000, 14027837, 30453012, 42308646, 17834000, 0, 0},
     {0, 0, 0, 0, 0, 0, 901358, 1748189},
     60,
     500,
     0,
     "Rz 500-1:14"},
    {{805000, 18608667, 36412333, 54216000, 805000, 18603044, 36394286, 54147110, 27108000, 0, 0},
     {0, 0, 0, 0, 0, 18852, 663306, 1931365},
     80,
     760,
     0,
     "Rz 760-1:14"},
    {{1248000, 7991333, 15982667, 25222000, 1248000, 9646005, 16787039, 25111375, 12611000, 0, 0},
     {0, 0, 0, 0, 0, 0, 556805, 1666717},
     40,
     190,
     0,
     "Rz 190-1:7.5"},
    {{1248000, 9125333, 18250667, 28624000, 1248000, 5219322, 15310043, 28462496, 14312000, 0, 0},
     {0, 0, 0, 0, 0, 48000, 151219, 2144015},
     40,
     190,
     0,
     "Rz 190-1:6.6"},
    {{933000, 8294664, 14718902, 22041779, 933000, 8294664, 14718902, 22041779, 11050000, 0, 0},
     {0, 0, -378120, -1132823, 0, 0, 378120, 1132823},
     40,
     -215,
     0,
     "Rłs 218-1:4.8"_cp.data()},
    {{0, 2933333, 5866667, 8800000, 0, 2932927, 5865487, 8795283, 4400000, 10523000, 10492000},
     {0, 0, 0, 0, 0, 0, 67912, 203680},
     40,
     190,
     0,
     "Rk 190-1:9"},
    {{1000000, 2666667, 4333333, 6000000, 1000000, 2667014, 4335765, 5991671, 3502085, 0, 0},
     {0, 0, 0, 0, 0, 0, 83368, 249792},
     25,
     50,
     0,
     "Tramwajowy 5m"},
    {{715000, 3666667, 7333333, 11000000, 0, 2203234, 5860257, 10900499, 3687000, 0, 0},
     {0, 0, 0, 0, 0, 0, 362210, 1202250},
     20,
     40,
     0,
     "Wąskotorowy 11m"_cp.data()},
    {{1248000, 11908667, 22569333, 33230000, 1248000, 4670875, 7699595, 10263003, 16615000, 0, 0},
     {0, 0, 0, 0, 0, 0, 138720, 277389},
     40,
     190,
     kOneInNine,
     "Rpj 190-1:9(1)"},
    {{11508950, 21692200, 31870300, 42009724, 11508950, 21673600, 31772300, 41706619, 10260950, 0, 0},
     {348894, 966900, 1695380, 2821636, 348894, 965200, 2398800, 4634069},
     40,
     190,
     kOneInNine,
     "Rpj 190-1:9(2)"},
};

struct Built {
  std::array<TurnoutTemplate, kTurnoutTemplateCount> descriptors;
  VsfRecord records[kTurnoutTemplateCount][2];
};

// The angle is seen from the centre. First row: 1727097 / (41522162 - 20797000) is 1/12, about
// 0.083 radians.
double BranchAngleOf(const TemplateSource& t) {
  if (t.givenAngle > 0) return t.givenAngle;
  return std::atan2(double(t.q[7]), double(t.p[7]) - double(t.p[8]));
}

// Fills r[0] with the main track and r[1] with the branch, so r must have room for two slots.
// Points stay in micrometres, while the radius in offset is in store units.
void BuildRecord(const TemplateSource& t, VsfRecord* r) {
  // Fields not set below rely on this zeroing, among them the branch slot's count, which stays 0
  // while the main slot's count covers both.
  std::memset(static_cast<void*>(r), 0, 2 * sizeof(VsfRecord));
  const bool curved = t.radius < 0;
  // A row starting at x 0 is moved so that its centre lands on p[10], the value word 96 gets
  // below. Sixth row: 10523000 - 9275000 = 1248000, so its main track runs from 1248000 to
  // 27138000.
  const int32_t shift = t.p[0] != 0 ? 0 : t.p[10] - t.p[8];
  const int32_t radiusUnits = RoundToInt(std::fabs(t.radius) * kUnitsPerMetre);
  const double pointsAngle = std::atan2(double(t.q[7]), double(t.p[7]) - double(t.p[8]));
  VsfRecord& main = r[0];
  main.count = 2;
  main.kind = curved ? 0x7793 : 0x7791;
  main.value = 1000000;  // template units per metre
  for (int i = 0; i < 4; ++i) main.points[i] = MakePoint(t.p[i] + shift, t.q[i], 0);
  main.offset = curved ? radiusUnits : 0;
  main.angle = curved ? float(-pointsAngle) : 0.0f;
  main.SetU32At(96, uint32_t(t.p[0] != 0 ? t.p[8] : t.p[10]));
  main.SetU32At(100, uint32_t(t.p[9]));
  WriteCompactLimit(&main, curved ? t.speed : -1);
  VsfRecord& branch = r[1];
  branch.kind = 0x779A;
  branch.value = 1000000;
  for (int i = 0; i < 4; ++i) branch.points[i] = MakePoint(t.p[i + 4] + shift, t.q[i + 4], 0);
  branch.offset = radiusUnits;
  branch.angle = float(BranchAngleOf(t));
  WriteCompactLimit(&branch, t.speed);
  // The raw end x in millimetres, negated. It can differ from the descriptor's typeCode: the
  // fourth row gives -33230 here and -31746 there.
  int32_t code = -(t.p[3] / 1000);
  branch.word108 = (uint32_t(code) & 0x00FFFFFFu) | 0xFF000000u;
}

// The points and centreX are measured from the main track's start, without the shift the record
// may get; y values stay as they are.
TurnoutTemplate BuildDescriptor(const TemplateSource& t) {
  TurnoutTemplate d{};
  d.radius = t.radius < 0 ? t.radius : 0;
  d.absRadius = std::fabs(t.radius);
  d.radiusMetres = int32_t(d.absRadius);
  d.mainLengthMm = int32_t((double(t.p[3]) - double(t.p[0])) * 0.001 + 0.5);
  d.centreX = t.p[8] - t.p[0];
  d.extraX = t.p[9];
  d.centreXStored = t.p[0] != 0 ? t.p[8] : t.p[10];
  // An end x above 40 m is used as it stands, so 41594000 gives -41594; otherwise the rounded main
  // length counts, so 33230000 - 1484000 gives -31746.
  d.typeCode = t.p[3] > 40000000 ? -(t.p[3] / 1000)
                                 : -int32_t(std::floor((double(t.p[3]) - double(t.p[0])) * 0.001 + 0.5));
  d.speed = t.speed;
  for (int i = 0; i < 8; ++i) d.points[i] = {t.p[i] - t.p[0], t.q[i]};
  d.branchAngle = BranchAngleOf(t);
  d.designation = t.designation;
  return d;
}

// Built once, before any window opens; read-only afterwards.
const Built& Templates() {
  static const Built built = [] {
    Built b{};
    for (int i = 0; i < kTurnoutTemplateCount; ++i) {
      BuildRecord(kSources[i], b.records[i]);
      b.descriptors[i] = BuildDescriptor(kSources[i]);
    }
    return b;
  }();
  return built;
}
// Forces the build during static initialisation. It must stay below kOneInNine and kSources:
// objects of one file initialise in order of definition, and the build reads both.
const bool kTemplatesBuilt = (Templates(), true);

}  // namespace

const std::array<TurnoutTemplate, kTurnoutTemplateCount>& BuiltInTurnoutTemplates() {
  return Templates().descriptors;
}

const VsfRecord* TurnoutTemplateRecord(int number) {
  if (number < 1 || number > kTurnoutTemplateCount) return nullptr;
  return Templates().records[number - 1];
}

// Codes match exactly, with no rounding to a near one. A template can have several: the first is
// found by its end x, -41594, and by its main length, -39452. Template 7 has no code and is
// reached only by number.
const VsfRecord* TurnoutTemplateByCode(int32_t code) {
  static const struct {
    int32_t code;
    int number;
  } kCodes[] = {
      {-64818, 2},  {-61497, 2},  {-54216, 10}, {-53411, 10}, {-42380, 9},  {-40238, 9}, {-40226, 9},
      {-42009, 18}, {-41594, 1},  {-41585, 1},  {-39452, 1},  {-41566, 17}, {-37661, 8}, {-36413, 8},
      {-34000, 3},  {-33230, 3},  {-31746, 4},  {-28624, 12}, {-27138, 5},  {-25890, 6}, {-25222, 11},
      {-22042, 13}, {-22041, 13}, {-21109, 13}, {-11000, 16}, {-9275, 8},   {-8800, 14}, {-5000, 15},
  };
  if (code >= 0) return nullptr;
  for (const auto& c : kCodes)
    if (c.code == code) return TurnoutTemplateRecord(c.number);
  return nullptr;
}

// Each code but the last must also stand in kCodes, or choosing it finds no record; the 0 of the
// last entry finds none.
const std::array<TurnoutTemplateChoice, 16>& TurnoutTemplateChoices() {
  static const std::array<TurnoutTemplateChoice, 16> choices = {{
      {"Rk 190-1:9", -8800},
      {"Rz 190-1:6.6", -28624},
      {"Rz 190-1:7.5", -25222},
      {"Rz 190-1:9", -25890},
      {"Rz 300-1:9", -31746},
      {"Rz 500-1:12", -41594},
      {"Rz 500-1:14", -42380},
      {"Rz 760-1:14", -54216},
      {"Rz 1200-1:18.5", -64818},
      {"Rłs 218-1:4.8"_cp.data(), -21109},
      {"Rpj 190-1:9(1)", -41566},
      {"Rpj 190-1:9(2)", -42009},
      {"Rpd 190-1:9(1)", -9275},
      {"Tramwajowy 5m", -5000},
      {"Wąskotorowy 11m"_cp.data(), -11000},
      {"[none]", 0},
  }};
  return choices;
}

}  // namespace store
