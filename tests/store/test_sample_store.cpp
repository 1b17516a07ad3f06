// The sample root's store, sample/vsfdata/przyklad.vsf, is made by the builder below; the test
// makes it again and compares byte for byte, then checks what the file must hold. With
// VARNOLET_WRITE_SAMPLE set, the test writes the file instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <tuple>
#include <vector>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Gradelines.h"
#include "store/Objects.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Switches.h"
#include "store/Terrain.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

struct SampleParts {
  VsfRecord *straight1, *arc, *straight2, *turnout, *direction, *track1, *track2;
  std::vector<VsfRecord*> grade, sections;
  VsfRecord *signal, *pole1, *pole2, *triangle;
};

SampleParts BuildSampleStore(StoreBuilder& b) {
  b.store.Allocate(kKindText, 1, false);  // brings the header
  SetRecordText(b.store.SlotAt(1), "Przykładowa sceneria Varnoleta"_cp);
  VsfHeader* h = b.store.Header();
  if (h == nullptr) {
    ADD_FAILURE() << "the store has no header after its first record";
    return {};
  }
  std::memcpy(h->coordinateSystem, "PUWG1992", 8);
  h->SetOriginKm(637, 486);
  StoreOriginX = 637000, StoreOriginY = 486000;
  SampleParts s{};
  // A track: 100 m straight east, a left arc of 300 m turning 30 degrees, 100 m straight on,
  // and a turnout "Rz 300-1:9" whose branch leaves to the left.
  const double turn = std::numbers::pi / 6;
  const StorePoint arcEnd = P(100 + 300 * std::sin(turn), 300 - 300 * std::cos(turn));
  const StorePoint end2 = MakePoint(arcEnd.x + M(100 * std::cos(turn)), arcEnd.y + M(100 * std::sin(turn)));
  s.straight1 = b.Straight(P(0, 0, 100), P(100, 0, 100));
  s.arc = b.Arc(P(100, 0, 100), MakePoint(arcEnd.x, arcEnd.y, M(100)), M(300), true);
  s.straight2 = b.Straight(MakePoint(arcEnd.x, arcEnd.y, M(100)), MakePoint(end2.x, end2.y, M(100)));
  s.turnout = b.Turnout(4, MakePoint(end2.x, end2.y, M(100)), turn, false);
  b.Chain({s.straight1, s.arc, s.straight2, s.turnout});
  // Speed limits: 255 where a segment has none of its own (0 would be a limit of 0 km/h); the
  // turnout allows 40 km/h, the arc of 300 m 70.
  for (VsfRecord* r : {s.straight1, s.straight2}) r->limit = 255;
  // The open end of the line is marked "*": the editor lists it in the track-end file, by which
  // a neighbouring scenery is joined on.
  SetCurveText(s.straight1, "Wjazd*A");
  WriteCompactLimit(s.arc, 70);
  WriteCompactLimit(s.turnout, 40);
  // A direction line with two tracks 4.5 m apart hanging on it.
  s.direction = b.DirectionLine(P(0, -50), P(400, -50));
  s.track1 = b.Parallel(s.direction, M(2), P(20, 0, 100), P(380, 0, 100));
  s.track2 = b.Parallel(s.direction, M(6.5), P(20, 0, 100), P(380, 0, 100));
  s.track1->limit = s.track2->limit = 255;
  // A grade line under the first straight with a crest 1 m high in its middle: cross sections at
  // 0, 50 and 100 m, the middle one a break point with a vertical curve.
  s.grade = b.GradeLine({P(0, 0, 100), P(50, 0, 100), P(100, 0, 100)});
  // The end sections keep the radius the loader gives marked sections without one (1000), so
  // the store reads back as it was made.
  for (auto [at, height, radiusTens] :
       {std::tuple{0.0, 100.0, 1000}, {50.0, 101.0, 200}, {100.0, 100.0, 1000}}) {
    VsfRecord* x = b.store.Allocate(0x7280, 1, false);
    x->value = int32_t(at * 1000);
    x->Control2() = P(at, 0, height);
    x->Control1() = P(at, 4, height - 0.2);
    x->End1() = P(at, 3, height - 0.3), x->End2() = P(at, -3, height - 0.3);
    x->nameLink = IdOfRecord(s.grade[0]);
    x->SetU16At(72, uint16_t(radiusTens));
    s.sections.push_back(x);
  }
  b.Chain(s.sections);
  s.grade[0]->nameLink = IdOfRecord(s.sections[0]);
  s.straight1->nameLink = IdOfRecord(s.grade[0]);
  // Terrain: two triangles over the first straight, sloping 1 in 100 to the north, and four
  // loose points.
  auto triangle = [&](StorePoint a, StorePoint c, StorePoint d) {
    VsfRecord* t = b.store.Allocate(0x3000, 1, false);
    t->Control1() = a, t->Control2() = c, t->End2() = d;
    UpdateTriangleCentre(t);
    return t;
  };
  s.triangle = triangle(P(-20, -40, 99.6), P(120, -40, 99.6), P(120, 40, 100.4));
  triangle(P(-20, -40, 99.6), P(120, 40, 100.4), P(-20, 40, 100.4));
  for (auto [x, y, z] :
       {std::tuple{10.0, 20.0, 100.2}, {60.0, -20.0, 99.8}, {90.0, 15.0, 100.15}, {40.0, 5.0, 100.05}}) {
    VsfRecord* p = b.store.Allocate(0x1000, 1, false);
    p->Control1() = P(x, y, z);
  }
  // A signal 3 m right of the first straight at 30 m and two poles 3.5 m to its left.
  s.signal = b.store.Allocate(0x9080, 1, false);
  s.signal->Control1() = P(30, -1, 100);  // at the height of its track; the shape keeps it
  s.signal->nameLink = IdOfRecord(s.straight1);
  s.signal->value = 1;
  s.signal->SetU16At(80, 3000);
  s.pole1 = b.store.Allocate(0x8080, 1, false);
  s.pole2 = b.store.Allocate(0x8080, 1, false);
  for (auto [pole, at] : {std::pair{s.pole1, 20.0}, {s.pole2, 70.0}}) {
    pole->Control1() = P(at, 2, 0);
    pole->nameLink = IdOfRecord(s.straight1);
    pole->value = 1;
    pole->SetU16At(80, uint16_t(int16_t(-3500)));
    pole->SetU16At(82, 500);
  }
  for (VsfRecord* o : {s.signal, s.pole1, s.pole2}) ReshapeObject(o, 0);
  // The settings record with the default options, stamped once for all.
  OptionWords[0] = kDefaultOptionWord0;
  SaveOptionsRecord(0);
  SetRecordText(CurrentSettingsRecord, "2026-12-14T09:00:00Z");
  // An export target, ticked, with the form's options; the layers of removed tracks, poles and
  // signals are left out. Not "przyklad.scn": that one is the hand-written sample scenery.
  VsfRecord* target = b.store.Allocate(kKindSceneryName, 1, false);
  for (int g = 0; g < 16; ++g) target->SetU16At(20 + 2 * g, g == 4 || g == 8 || g == 9 ? 0x7FFF : 0xFFFF);
  target->SetU16At(20, 0x01F6);
  target->value = 1;
  SetRecordText(target, "scenery\\przyklad-vsf.scn");
  // Pole files for the pole chooser (their previews lie in "mini\").
  for (auto [kind, file] :
       {std::pair{0x2080, "scenery/tr/slup.inc"}, {0x2083, "scenery/tra/wysiegnik-3k.inc"}})
    SetObjectText(b.store.Allocate(uint16_t(kind), 1, false), file);
  // Cross-section templates: the sets "default" (with ditches) and "default-e" (without), each
  // with the four variants cut, shallow cut, low embankment and embankment; a siding gradeline
  // 20 m north of the first straight, 1.8 m above the terrain, whose three free cross sections
  // were computed from them with "Przelicz" in the cross-section window.
  {
    const double tables[4][24] = {
        {0.95, 1.7, 2.1, 2.85, 3.85, 3.85, 0, 0, 0, 0, 0, 1.5, 0, -0.5, -0.5, 0, 0, 0, 0, 0, 0, 0, 0, -1},
        {0.95, 1.7,  2.1,  2.85, 2.85, 2.85, 0, 0, 0, 1.5, 1.5, 1.5,
         0,    -0.5, -0.5, 0,    0,    0,    0, 0, 0, -1,  -1,  -1},
        {0.95, 0.95, 0.95, 1.7,  2.1,  2.85, 0, 0, 0, 1.5, 1.5, 1.5,
         0,    0,    0,    -0.5, -0.5, 0,    0, 0, 0, -1,  -1,  -1},
        {0.6, 0.6, 1.6, 2.35, 2.75, 3.5, 0, 1.5, 1.5, 1.5, 1.5, 1.5,
         0,   0,   0,   -0.5, -0.5, 0,   0, -1,  -1,  -1,  -1,  -1}};
    const int32_t limits[4] = {-500, 0, 500, 100000000};
    std::vector<VsfRecord*> sets;
    for (auto [name, ditches] : {std::pair{"default", true}, {"default-e", false}}) {
      VsfRecord* set = b.store.Allocate(0x2C72, 1, false);
      SetRecordText(set, name);
      set->SetU32At(8, 6);
      VsfRecord* prev = set;
      for (int v = 0; v < 4; ++v) {
        VsfRecord* r = b.store.Allocate(0x2F72, 1, false);
        r->nameLink = IdOfRecord(set) + 6;
        r->value = limits[v];
        for (int i = 0; i < 6; ++i) {
          const double* t = tables[v];
          r->SetU16At(32 + 8 * i, uint16_t(int(t[i] * 100 + 0.5)));
          r->SetU16At(34 + 8 * i, uint16_t(int(t[6 + i] * 100 + 0.5)));
          r->SetU16At(38 + 8 * i, uint16_t(0x100 | (t[18 + i] != 0 ? 0x200 : 0) |
                                           (ditches && t[12 + i] != 0 ? 0x400 : 0)));
        }
        if (prev != set) r->end1Link = IdOfRecord(prev);
        prev->end2Link = IdOfRecord(r);
        prev = r;
      }
      sets.push_back(set);
    }
    VsfRecord* siding = b.GradeLine({P(10, 20, 102), P(90, 20, 102)})[0];
    SetCurveText(siding, "Bocznica");
    siding->SetU16At(80, 780);
    siding->Bytes()[82] = siding->Bytes()[83] = 25;  // half-widths 2.5 m
    // Cross sections at 0 and 80 m mark the ends; the free ones at 20 and 40 m were computed with
    // "default", at 60 m with "default-e", and at 70 m from the terrain alone ("Przekrój z rowami
    // wg terenu"), which locks it. Their shapes: ten (offset, height) pairs in mm, then the y and
    // z of end 1 and end 2 in units.
    const int32_t shapes[4][24] = {
        {6669, -2226, 6269, -2226, 5519, -1726, 4519, -1726, 3100,   -780,   3100,   -780,
         4745, -1876, 5745, -1876, 6495, -2376, 6895, -2376, 224614, 821446, 101215, 820212},
        {6669, -2226, 6269, -2226, 5519, -1726, 4519, -1726, 3100,   -780,   3100,   -780,
         4745, -1876, 5745, -1876, 6495, -2376, 6895, -2376, 224614, 821446, 101215, 820212},
        {6669, -1726, 6269, -1726, 5519, -1726, 4519, -1726, 3100,   -780,   3100,   -780,
         4745, -1876, 5745, -1876, 6495, -1876, 6895, -1876, 224614, 821446, 101215, 820212},
        {6669, -2226, 6269, -2226, 5519, -1726, 4519, -1726, 3100,   -780,   3100,   -780,
         4745, -1876, 5745, -1876, 6495, -2376, 6895, -2376, 224614, 821446, 101215, 820212}};
    const double chainages[6] = {0, 20, 40, 60, 70, 80};
    for (int i = 0; i < 6; ++i) {
      const bool free = i > 0 && i < 5;
      VsfRecord* x = b.store.Allocate(free ? 0x7200 : 0x7280, 1, false);
      const double at = 10 + chainages[i];
      x->value = int32_t(chainages[i] * 1000);
      x->nameLink = IdOfRecord(siding);
      x->Control2() = P(at, 20, 102);
      x->Control1() = P(at, 21, 102);
      x->End1() = P(at, 23, 102), x->End2() = P(at, 17, 102);
      if (!free) {
        x->SetU16At(72, 1000);
        continue;
      }
      x->word84 = i == 4 ? 1 : IdOfRecord(sets[i == 3 ? 1 : 0]);
      const int32_t* shape = shapes[i - 1];
      for (int k = 0; k < 20; ++k) x->SetU16At(88 + 2 * k, uint16_t(int16_t(shape[k])));
      x->End1().y = shape[20], x->End1().z = shape[21];
      x->End2().y = shape[22], x->End2().z = shape[23];
    }
    std::vector<VsfRecord*> ordered;
    for (int n = 1; n < b.store.SlotCount(); ++n)
      if (VsfRecord* r = b.store.SlotAt(n); IsCrossSection(r) && NameRecordOf(r) == siding)
        ordered.push_back(r);
    b.Chain(ordered);
    siding->nameLink = IdOfRecord(ordered.front());
  }
  // Signs: a W6a glued 0.2 m behind the second pole, a resonator's file (0.7 m to the side)
  // and a hectometre plate on the first pole.
  VsfRecord* w6a = b.FileRecord(0x2490, "pkp/w6a.inc");
  b.FileRecord(0x2490, "pkp/rezonator.inc")->SetU16At(44, 700);
  const double a = s.pole2->angle;
  // The sign's height follows its track (kind bit 0x40): it stands at the track's 100 m.
  const StorePoint behind = MakePoint(ToInt32(s.pole2->Control1().x - 1638.4 * std::cos(a)),
                                      ToInt32(s.pole2->Control1().y - 1638.4 * std::sin(a)), M(100));
  VsfRecord* sign = b.Signal(2, behind, s.straight1, w6a, 1, int16_t(-3500));
  SetObjectText(sign, "#W6a");
  sign->baseLink = IdOfRecord(s.pole2);
  SetPlateText(s.pole1, "#0");
  // Property dialog: the line's tracks name their rail texture, ballast and isolated section,
  // and have the standard gauge, so the track page shows them filled.
  {
    VsfRecord* rail = b.store.Allocate(0x2040, 1, false);
    SetRecordText(rail, "varnolet/szyna");
    rail->SetU32At(20, 25000);  // texture length 25 m
    VsfRecord* ballast = b.store.Allocate(0x2140, 1, false);
    SetRecordText(ballast, "varnolet/podsypka");
    VsfRecord* section = b.store.Allocate(0x2F40, 1, false);
    SetRecordText(section, "Wjazd_It1");
    for (VsfRecord* r : {s.straight1, s.arc, s.straight2, s.turnout}) {
      r->word84 = IdOfRecord(rail);
      r->word88 = IdOfRecord(ballast);
      r->width1 = r->width2 = 1435;
    }
    s.straight1->word80 = IdOfRecord(section);
  }
  // Catenary beside the first parallel track: a wired row of poles with a double pole whose
  // second slot starts the overlapping wire, an anchor pair, and a gantry over both parallel
  // tracks with a dropper glued to it. The pole types form one chained family of file records.
  {
    std::vector<VsfRecord*> types =
        b.PoleFiles({"trakcja/SB165-3k.inc", "trakcja/ST165-3k.inc", "trakcja/SB165-3krs.inc",
                     "trakcja/SB165-kotwak.inc", "trakcja/SB165-kotwap.inc", "trakcja/SB165-zwis1d.inc"});
    // The dropper's hanger sizes, as the loader fills them in for a dropper type without them.
    types[5]->SetU32At(20, 200);
    types[5]->SetU32At(24, 120);
    VsfRecord* p0 = b.Pole(s.track1, P(40, -52, 0), types[0]);
    VsfRecord* p1 = b.Pole(s.track1, P(90, -52, 0), types[2]);
    b.store.Allocate(0x8080, 1, false);  // the double pole's second slot, filled below
    p1->count = 2;
    std::memcpy(static_cast<void*>(p1 + 1), p1, kSlotBytes);
    (p1 + 1)->count = 0;
    VsfRecord* p2 = b.Pole(s.track1, P(140, -52, 0), types[3]);
    VsfRecord* p3 = b.Pole(s.track1, P(190, -52, 0), types[4]);
    b.Wire(p0, p1);
    b.Wire(p1, p2);
    b.Wire(p1 + 1, p3);
    // The cross bracket's fixings across the line, as "krs" brackets hang.
    p1->SetU16At(112, uint16_t(int16_t(-2700)));
    p1->SetU16At(120, uint16_t(int16_t(-2700)));
    for (VsfRecord* p : {p0, p1, p2, p3}) ReshapeObject(p, 0);
    VsfRecord* gantry = b.Gantry(P(250, -56, 100), std::numbers::pi, 14, nullptr);
    VsfRecord* dropper = b.Pole(s.track1, P(250, -48, 0), types[5]);
    dropper->Control1() = P(250, -48, 0);
    dropper->baseLink = IdOfRecord(gantry);
    ReshapeObject(dropper, 0);
  }
  // Longitudinal profile: the grade line is named after its railway line ("LK61", track 1), so
  // the profile window offers that line of the sample's gisdata\PL-PLK.DBF; its records carry the
  // chainages of their ends, which the comparison reads.
  SetObjectText(s.grade[0], "LK61_1");
  for (VsfRecord* g : s.grade) g->word96 = uint32_t(g->value + RoundToInt(g->length * kMmPerUnit));
  // Property dialog tabs: the arc's parameter record (cant and ramps for 70 and 50 km/h, laid out
  // only when the user stores them, so the arc keeps its shape) and a map-shift record of a tile
  // set other than the default one. The arc is laid out without transition curves, so the record
  // claims none (kind bits 0 and 1 clear) until the user ticks them and stores.
  VsfRecord* arcParams = b.store.Allocate(0x7400, 1, false);
  arcParams->nameLink = IdOfRecord(s.arc);
  arcParams->End1() = s.arc->End1();
  arcParams->Control1() = arcParams->Control2() = P(100 + 300 * std::tan(turn / 2), 0, 100);
  arcParams->End2() = s.arc->End2();
  {
    unsigned char* bytes = arcParams->Bytes();
    bytes[104] = bytes[105] = EncodeCompactValue(70);
    bytes[108] = bytes[109] = EncodeCompactValue(50);
    bytes[106] = bytes[107] = bytes[110] = bytes[111] = 60;
    bytes[112] = bytes[113] = 125;
    arcParams->SetU32At(88, uint32_t(M(87.5)));
    arcParams->SetU32At(100, uint32_t(M(87.5)));
    arcParams->SetU16At(116, 1500);
  }
  VsfRecord* mapShift = b.store.Allocate(0x2120, 1, false);
  SetRecordText(mapShift, "pl4k'18");
  mapShift->SetU32At(20, 2000);                      // 2 m east
  mapShift->SetU32At(24, uint32_t(int32_t(-1000)));  // 1 m south
  // Property pages of cross sections and placed objects: the cross sections show hectometre
  // posts by the right-hand mask, the signal and the poles name their files, and a two-slot pole
  // holds a pair of wire holders in each slot.
  {
    VsfRecord* mask = b.store.Allocate(0x2072, 1, false);
    SetRecordText(mask, "varnolet/slhm*N-f6.inc slhm *X *Y *Z *A *8 *7 *6 *5");
    mask->SetU16At(44, 2550);
    mask->SetU16At(46, uint16_t(int16_t(-680)));
    VsfRecord* left = b.store.Allocate(0x2072, 1, false);
    SetRecordText(left, "varnolet/slhm*N-f6.inc slhms *X *Y *Z *A *8 *7 *6 *5");
    left->SetU16At(44, 2900);
    left->SetU16At(46, uint16_t(int16_t(-680)));
    // The sections take the first template set for their sub-grade, as the dialog would give them.
    VsfRecord* set = nullptr;
    for (int n = 1; n < b.store.SlotCount() && !set; ++n)
      if (VsfRecord* f = b.store.SlotAt(n); f->kind == 0x2C72 || f->kind == 0x2172) set = f;
    for (VsfRecord* x : s.sections) {
      x->word80 = IdOfRecord(mask);
      if (set) x->word84 = IdOfRecord(set);
    }
    VsfRecord* signalFile = b.store.Allocate(0x2090, 1, false);
    SetRecordText(signalFile, "sygnaly/w11.inc");
    s.signal->word84 = IdOfRecord(signalFile);
    for (int n = 1; n < b.store.SlotCount(); ++n)
      if (VsfRecord* f = b.store.SlotAt(n); f->kind == 0x2080) {
        s.pole1->word84 = s.pole2->word84 = IdOfRecord(f);
        break;
      }
    VsfRecord* twin = b.store.Allocate(0x8080, 2, false);
    twin->Control1() = P(45, 2, 0);
    twin->nameLink = IdOfRecord(s.straight1);
    twin->value = 1;
    twin->SetU16At(80, uint16_t(int16_t(-3500)));
    twin->SetU16At(82, 500);
    ReshapeObject(twin, 0);
    for (auto [slot, h] : {std::pair{twin, 1500}, {twin->Next(), 5700}}) {
      slot->SetU16At(112, uint16_t(h)), slot->SetU16At(114, 5600), slot->SetU16At(116, 0);
      slot->SetU16At(120, uint16_t(h)), slot->SetU16At(122, 6000), slot->SetU16At(124, 0);
    }
  }
  return s;
}

using testing_support::Bytes;

}  // namespace

TEST(SampleStore, IsMadeByTheBuilderAndChecksOut) {
  const auto file = testing_support::SourceDir() / "sample" / "vsfdata" / "przyklad.vsf";
  BinManager made;
  StoreBuilder b(made);
  SampleParts parts = BuildSampleStore(b);
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_TRUE(made.SaveToFile(file));
  }
  BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(file), VsfLoad::Loaded);
  EXPECT_EQ(Bytes(loaded), Bytes(made));
  EXPECT_EQ(loaded.SlotCount(), made.SlotCount());
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(dir / "again.vsf"), testing_support::ReadFile(file))
      << "written back byte for byte";
  CurrentStore = &made;

  // Every line keeps its true length on the ellipsoid: about a per mille longer than on the grid.
  for (VsfRecord* r :
       {parts.straight1, parts.arc, parts.straight2, parts.turnout, parts.track1, parts.track2}) {
    EXPECT_EQ(r->length, SegmentTrueLength(r));
  }
  EXPECT_NEAR(parts.straight1->length / 8192.0, 100.07, 0.05);
  EXPECT_NEAR(parts.arc->length / 8192.0, 300 * std::numbers::pi / 6 * 1.0007, 0.1);
  // The parallel tracks share the direction line's normal angle, lie 2 and 6.5 m from it, and
  // their own ends lie on those lines.
  for (auto [track, offset] : {std::pair{parts.track1, 2.0}, std::pair{parts.track2, 6.5}}) {
    EXPECT_FLOAT_EQ(float(LineNormalAngle(track, 0)), parts.direction->angle);
    EXPECT_EQ(LineNormalDistance(track, 0), parts.direction->offset + M(offset));
    for (const StorePoint& end : {track->End1(), track->End2()})
      EXPECT_NEAR(double(end.y), double(M(-50 + offset)), 1);
  }
  // Limits only where they belong.
  EXPECT_EQ(ReadCompactLimit(parts.arc), 70);
  EXPECT_EQ(ReadCompactLimit(parts.turnout), 40);
  for (VsfRecord* r : {parts.straight1, parts.straight2, parts.track1, parts.track2})
    EXPECT_EQ(r->limit, 255);
  // The chain runs into the turnout, whose branch ends left of the main line.
  EXPECT_EQ(NearestOnSegment(parts.straight1, parts.turnout->End2(), nullptr, false), parts.turnout);
  VsfRecord* branch = BranchSlot(parts.turnout);
  ASSERT_NE(branch, nullptr);
  EXPECT_GT(
      CrossProduct2D(parts.turnout->End1(), parts.turnout->End2(), parts.turnout->End1(), branch->End2()), 0);
  EXPECT_EQ(TurnoutTemplateByCode(int32_t(branch->word108)), TurnoutTemplateRecord(3)) << "code -33230";
  // Heights along the track from its grade line: the straight gradients of 2 % away from the
  // crest, below them on the vertical curve, symmetric about the break point.
  auto profile = [&](double x) {
    StorePoint p = P(x, 0);
    EXPECT_TRUE(CrossSectionAtPoint(parts.grade[0], p, nullptr, 1)) << x;
    return p.z / 8192.0;
  };
  for (double x : {0.0, 10.0, 20.0}) EXPECT_NEAR(profile(x), 100 + 0.02 * x, 0.001) << x;
  for (double x : {80.0, 90.0, 100.0}) EXPECT_NEAR(profile(x), 100 + 0.02 * (100 - x), 0.001) << x;
  for (double x : {35.0, 45.0}) {
    EXPECT_LT(profile(x), 100 + 0.02 * x - 0.005) << x;
    EXPECT_NEAR(profile(x), profile(100 - x), 0.001) << x;
  }
  // The signal and the poles stand at their offsets; a pole takes the height of its straight of
  // even grade (the track is level at 100 m), 0.5 m above it.
  EXPECT_EQ(parts.signal->Control1().y, M(-3));
  EXPECT_EQ(parts.pole1->Control1().z, M(100.5));
  EXPECT_EQ(parts.pole2->Control1().y, M(3.5));
  EXPECT_EQ(parts.signal->End1().x, parts.signal->Control1().x + M(4));
  // Terrain under the track: the triangles' plane, and the loose points' weighted mean.
  VsfRecord* cache = nullptr;
  EXPECT_NEAR(HeightFromTriangles(P(50, 10), &cache) / 8192.0, 100.1, 0.001);
  EXPECT_TRUE(cache == parts.triangle || cache == parts.triangle + 1);
  double fromPoints = HeightFromNearbyPoints(P(40, 0), nullptr, false) / 8192.0;
  EXPECT_GT(fromPoints, 99.8);
  EXPECT_LT(fromPoints, 100.2);
  // Only the marked track is a track end.
  EXPECT_EQ(GetObjectName(parts.straight1), "Wjazd*A");
  // The settings record carries the default options.
  LoadOptionsRecord(-1);
  ASSERT_NE(CurrentSettingsRecord, nullptr);
  EXPECT_EQ(CurrentSettingsRecord->U32At(20), kDefaultOptionWord0);
  StoreOriginX = StoreOriginY = 0;
}

// What the sample stores of the editor's first walk show must be what their geometry holds: the
// signs stand at the height of the tracks they stand by, and an arc's parameter record claims a
// transition curve only where a segment on it is laid out as one (curve type 6 or 7).
TEST(SampleStore, SignsStandByTheirTracksAndArcParametersClaimOnlyTheirTransitions) {
  for (const char* name : {"przyklad.vsf", "przesuniete.vsf"}) {
    SCOPED_TRACE(name);
    CurrentStoreScope scope;
    BinManager s;
    ASSERT_EQ(s.LoadFromFile(testing_support::SourceDir() / "sample" / "vsfdata" / name), VsfLoad::Loaded);
    CurrentStore = &s;
    int signs = 0, params = 0;
    for (int n = 1; n < s.SlotCount(); ++n) {
      VsfRecord* r = s.SlotAt(n);
      if (r->count < 1) continue;
      if (r->Layer() >= 0x90 && r->Layer() <= 0x9F && r->nameLink >= 128) {
        VsfRecord* track = RecordById(r->nameLink);
        if (!track || !IsPathSegment(track)) continue;
        ++signs;
        const double low = std::min(track->End1().z.Get(), track->End2().z.Get()) / 8192.0;
        const double high = std::max(track->End1().z.Get(), track->End2().z.Get()) / 8192.0;
        const double z = r->Control1().z.Get() / 8192.0;
        EXPECT_TRUE(z >= low - 5 && z <= high + 5) << "slot " << n << " stands at " << z << " m by a track at " << low
                                                   << " to " << high << " m";
      }
      if (IsCurveParams(r)) {
        ++params;
        bool transition = false;
        for (int m = 1; m < s.SlotCount(); ++m) {
          VsfRecord* q = s.SlotAt(m);
          if (q->count >= 1 && IsPathSegment(q) && (q->baseLink & ~127u) == IdOfRecord(r))
            transition = transition || (q->kind & 7) >= 6;
        }
        EXPECT_EQ((r->kind & 3) != 0, transition) << "slot " << n << " kind " << std::hex << r->kind.Get();
      }
    }
    EXPECT_GE(signs, 2);
    EXPECT_GE(params, 1);
  }
  StoreOriginX = StoreOriginY = 0;
}
