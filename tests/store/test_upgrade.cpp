// Old VSF versions: each step of the chain on a store of its version, and whole files of every
// version written byte by byte as their layouts stand, loaded through the chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Texts.h"
#include "store/Upgrade.h"
#include "store/UpgradeSteps.h"
#include "support/OldStoreFile.h"
#include "support/TestSupport.h"

using namespace store;

namespace {

// A store of some old version in memory, for one step at a time.
class Step : public ::testing::Test {
 protected:
  BinManager s{512};
  void SetUp() override {
    s.Allocate(0x1000, 1, false);  // makes the header; slot 1 a loose point
    CurrentStore = &s;
  }
  VsfRecord* Add(uint16_t kind, int slots = 1) { return s.Allocate(kind, slots, false); }
  VsfRecord* Name(uint16_t kind, std::string_view text) {
    VsfRecord* r = Add(kind);
    SetRecordText(r, text);
    return r;
  }
  // A turnout as old files keep it: the second slot marked as the continuation.
  VsfRecord* Turnout(uint16_t kind) {
    VsfRecord* t = Add(kind, 2);
    t->Next()->kind = uint16_t(kind | 0x18);
    return t;
  }
  static uint32_t Id(const VsfRecord* r) { return IdOfRecord(r); }
};

using testing_support::OldFile;

VsfRecord* Load(BinManager& s, const std::string& bytes) {
  std::string error;
  EXPECT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), VsfLoad::Loaded) << error;
  CurrentStore = &s;
  return s.SlotAt(0);
}

}  // namespace

TEST_F(Step, From0HeaderAndKinds) {
  VsfHeader* h = s.Header();
  ASSERT_NE(h, nullptr);
  h->workTime = uint32_t('P' | 'U' << 8 | 'W' << 16 | 'G' << 24);  // "PUWG" at offset 4
  h->version = int32_t(300u << 16 | 500u);
  struct {
    uint16_t kind;
    const char* text;
    uint16_t want;
  } rows[] = {
      {0x200, nullptr, 0x4000},      {0x23F, nullptr, 0x403F},    {0x240, nullptr, 0x5000},
      {0x27F, nullptr, 0x503F},      {0x280, nullptr, 0x6000},    {0x2C5, nullptr, 0x7005},
      {0x2FF, nullptr, 0x703F},      {0x300, nullptr, 0x300},     {0x3001, nullptr, 0x7001},
      {0x2001, "RIVERside", 0x2006}, {0x2001, "Asphalt", 0x2005}, {0x2001, "rive", 0x2004},
      {0x2002, "river", 0x2106},     {0x2002, "aspha x", 0x2105}, {0x2002, "grass", 0x2104},
      {0x2003, "river", 0x2003},     {0x4001, nullptr, 0x4001},
  };
  std::vector<VsfRecord*> recs;
  for (const auto& r : rows) recs.push_back(r.text ? Name(r.kind, r.text) : Add(r.kind));
  VsfRecord* cs = Add(0x7203);
  cs->word80 = 11, cs->word84 = 22, cs->word88 = 33;
  cs->Control2().z = 99;
  UpgradeFrom0(s);
  EXPECT_EQ(std::string(h->coordinateSystem, 8), "PUWG1992");
  EXPECT_EQ(h->OriginEastKm(), 500);
  EXPECT_EQ(h->OriginNorthKm(), 300);
  EXPECT_EQ(h->version, 1);
  EXPECT_EQ(h->workTime, 0u);
  for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i]->kind, rows[i].want) << std::hex << rows[i].kind;
  EXPECT_EQ(cs->Control1(), MakePoint(11, 22, 33));
  EXPECT_EQ(cs->Control2().z, 33);
  EXPECT_EQ(cs->word80, 0u);
  EXPECT_EQ(cs->word84, 0u);
  EXPECT_EQ(cs->word88, 33u);
}

TEST_F(Step, From1WidthsTextsAndLinks) {
  VsfRecord* a = Name(0x2072, "x;*X;*Z;*Y;*A");
  VsfRecord* b = Name(0x2072, "varnolet/slhms*N.inc slhm;*X;*Z;*Y;*A;*8;*7;*6;*5");
  VsfRecord* track = Add(0x4101);
  track->word96 = 5, track->word100 = 6;
  VsfRecord* road = Add(0x5001);
  VsfRecord* signal = Add(0x9001);
  signal->nameLink = Id(track);
  track->Control1().z = 777;
  VsfRecord* far = Add(0x7200);
  far->End1() = MakePoint(0, 0), far->End2() = MakePoint(300000, 0);
  far->Control1() = MakePoint(0, 0, 1), far->Control2() = MakePoint(200000, 0, 5);
  far->value = 150000;
  VsfRecord* near = Add(0x7200);
  near->Control1() = MakePoint(1, 1, 1), near->Control2() = MakePoint(100, 100, 5);
  near->value = 250000;
  VsfRecord* fixed = Add(0x7241);
  UpgradeFrom1(s);
  EXPECT_EQ(ReadNameText(a), "x;*X;*Y;*Z;*A");
  EXPECT_EQ(ReadNameText(b), "varnolet/slhm*N.inc slhms *X *Y *Z *A *8 *7 *6 *5");
  EXPECT_EQ(track->width1, 1520);
  EXPECT_EQ(track->width2, 1520);
  EXPECT_EQ(road->width2, 6500);
  EXPECT_EQ(track->word96, Id(signal));  // the signal's segment learns its signal
  EXPECT_EQ(track->word100, 0u);
  EXPECT_EQ(signal->Control1().z, 777);
  EXPECT_EQ(far->Control1(), MakePoint(100000, 0, 5));
  EXPECT_EQ(far->kind, 0x7203);  // 150000 div 100000 is odd
  EXPECT_EQ(near->Control1(), MakePoint(1, 1, 1));
  EXPECT_EQ(near->kind, 0x7202);
  EXPECT_EQ(fixed->kind, 0x7241);
  for (VsfRecord* c : {far, near, fixed}) EXPECT_EQ(c->word80, Id(b));  // the last 0x2072 record
}

TEST_F(Step, From2GradeLineWidths) {
  struct {
    uint16_t mm;
    uint32_t word84;
    uint8_t code;
  } rows[] = {{2000, 0, 20},   {1435, 0, 14},  {10000, 0, 100}, {1434, 0, 49},
              {1434, 128, 26}, {10001, 9, 26}, {0, 0, 49},      {9999, 0, 100}};
  std::vector<VsfRecord*> recs;
  for (const auto& r : rows) {
    VsfRecord* g = Add(0x7101);
    g->SetU16At(82, r.mm);
    g->word84 = r.word84;
    recs.push_back(g);
  }
  UpgradeFrom2(s);
  for (size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(recs[i]->Bytes()[82], rows[i].code) << rows[i].mm;
    EXPECT_EQ(recs[i]->Bytes()[83], rows[i].code) << rows[i].mm;
  }
}

TEST_F(Step, From3LinksAndProfileBytes) {
  VsfRecord* t = Add(0x4001);
  VsfRecord* sw = Turnout(0x4010);
  VsfRecord* road = Add(0x5001);
  VsfRecord* n4 = Add(0x2004);
  VsfRecord* n5 = Add(0x2005);
  uint32_t last = uint32_t(s.SlotCount()) * 128 + 127;
  t->end1Link = last, t->end2Link = last + 1, t->nameLink = 0xFFFFFF80;
  UpgradeFrom3(s);
  EXPECT_EQ(t->end1Link, last);
  EXPECT_EQ(t->end2Link, 0u);
  EXPECT_EQ(t->nameLink, 0u);
  auto bytes = [](VsfRecord* r) { return std::vector<int>(r->Bytes() + 80, r->Bytes() + 84); };
  EXPECT_EQ(bytes(t), (std::vector<int>{20, 0, 0, 15}));
  EXPECT_EQ(bytes(sw), (std::vector<int>{20, 2, 0, 15}));
  EXPECT_EQ(bytes(road), (std::vector<int>{15, 0, 0, 85}));
  EXPECT_EQ(n4->End1(), MakePoint(4000, 25000));
  EXPECT_EQ(n5->End1(), MakePoint(6000, -1000));
}

TEST_F(Step, From4ObjectsStandOnTheSideTheirOffsetSays) {
  VsfRecord* track = Add(0x4001);
  track->End1() = MakePoint(0, 0), track->Control1() = MakePoint(8192 * 33, 0);
  track->Control2() = MakePoint(8192 * 66, 0), track->End2() = MakePoint(8192 * 100, 0);
  // Two trees 3 m left of the track, one with its offset pointing to the other side.
  std::vector<VsfRecord*> trees;
  for (int16_t offset : {3000, -3000}) {
    VsfRecord* t = Add(0xA680);
    t->nameLink = Id(track);
    t->Control1() = MakePoint(8192 * 50, 8192 * 3);
    t->SetU16At(80, uint16_t(offset));
    t->value = 5;
    trees.push_back(t);
  }
  UpgradeFrom4(s);
  for (VsfRecord* t : trees) {
    EXPECT_LE(std::abs(t->Control1().x - 8192 * 50), 100);
    EXPECT_LE(std::abs(t->Control1().y - 8192 * 3), 100);
  }
  // The one that jumped to the other side came back with its offset and value negated.
  EXPECT_EQ(trees[0]->I16At(80), trees[1]->I16At(80));
  EXPECT_EQ(std::abs(trees[0]->value), 5);
  EXPECT_EQ(trees[0]->value, -trees[1]->value);
}

TEST_F(Step, From6TurnoutsSayTheirSide) {
  std::vector<VsfRecord*> turnouts;
  for (int side : {1, -1}) {
    VsfRecord* t = Turnout(0x4011);
    t->End2() = MakePoint(8192 * 30, 0);
    t->Next()->kind = 0x4018;
    t->Next()->End2() = MakePoint(8192 * 30, side * 8192 * 2);
    turnouts.push_back(t);
  }
  UpgradeFrom6(s);
  EXPECT_EQ(turnouts[0]->Next()->kind, 0x4018);  // branch to the left
  EXPECT_EQ(turnouts[1]->Next()->kind, 0x4019);  // to the right
}

TEST_F(Step, From5PoleChainsAndVehicles) {
  VsfRecord* a = Add(0x8001);
  VsfRecord* b = Add(0x8001);
  VsfRecord* c = Add(0x8001);
  VsfRecord* other = Add(0x8201);
  VsfRecord* lone = Add(0x8001);
  a->end2Link = Id(b) | 1;  // end bit 1 dropped
  c->end1Link = Id(b) | 5;  // b's end 2 does not lead back to c
  lone->end1Link = 1;
  other->end2Link = Id(a);  // another layer: no match
  VsfRecord* vehicle = Add(0xD123);
  UpgradeFrom5(s);
  EXPECT_EQ(a->end2Link, Id(b));
  EXPECT_EQ(b->end1Link, Id(a) + 1);  // taken over from a, then confirmed by b's own pass
  EXPECT_EQ(a->end2Link & 0x7F, 0u);
  EXPECT_EQ(c->end1Link, 0u);
  EXPECT_EQ(lone->end1Link, 0u);
  EXPECT_EQ(other->end2Link, 0u);
  EXPECT_EQ(vehicle->kind, 0xB123);
}

TEST_F(Step, From6PlatesSignalsAndNames) {
  VsfRecord* t1 = Name(0x2080, "typ1");
  VsfRecord* t1again = Name(0x2080, "typ1");
  VsfRecord* p1 = Add(0x8001);
  p1->word84 = Id(t1), p1->word88 = 0x500;
  VsfRecord* p2 = Add(0x8001);
  p2->word84 = Id(t1again);
  VsfRecord* p3 = Add(0x8001);
  p3->word84 = Id(t1), p3->word88 = 0x900;  // registered already: keeps its own
  VsfRecord* vehicleName = Add(0x20D5);
  VsfRecord* w5 = Name(0x2090, "semafory/W5.t3d");
  VsfRecord* sb = Name(0x2090, "semafory\\sb1");
  VsfRecord* typed = Name(0x2292, "x/W5");
  struct {
    uint32_t link;
    uint16_t want;
  } rows[] = {{Id(w5), 0x9200}, {Id(sb), 0x9E00}, {Id(typed), 0x9001}, {0, 0x9000}};
  std::vector<VsfRecord*> sig;
  for (const auto& r : rows) {
    sig.push_back(Add(0x9000));
    sig.back()->word84 = r.link;
  }
  UpgradeFrom6(s);
  EXPECT_EQ(p2->word88, 0x500u);
  EXPECT_EQ(p3->word88, 0x900u);
  EXPECT_EQ(vehicleName->kind, 0x20B5);
  for (size_t i = 0; i < sig.size(); ++i) EXPECT_EQ(sig[i]->kind, rows[i].want) << i;
}

TEST_F(Step, From7OffsetsInUnits) {
  VsfRecord* arc = Add(0x4002);
  arc->offset = 0x10005;
  VsfRecord* straight = Add(0x4001);
  straight->offset = 7;
  VsfRecord* second = Add(0x401A);
  second->offset = 7;
  VsfRecord* whole = Add(0x7203);
  whole->value = 100003;
  VsfRecord* part = Add(0x7203);
  part->value = 150000;
  UpgradeFrom7(s);
  EXPECT_EQ(arc->offset, 5 * 8192);
  EXPECT_EQ(straight->offset, 7);
  EXPECT_EQ(second->offset, 7);
  EXPECT_EQ(whole->kind, 0x7203);
  EXPECT_EQ(part->kind, 0x7200);
}

TEST_F(Step, From8BranchRadiusAndCurveLimits) {
  VsfRecord* sw = Turnout(0x4010);
  VsfRecord* branch = sw->Next();
  const int32_t r = 8192 * 300;
  // A quarter arc: the normals at its ends meet at (0, r).
  branch->End1() = MakePoint(0, 0), branch->Control1() = MakePoint(r / 2, 0);
  branch->Control2() = MakePoint(r, r / 2), branch->End2() = MakePoint(r, r);
  branch->offset = 12345;
  VsfRecord* seg = Add(0x4001);
  seg->limit = 100;
  VsfRecord* none = Add(0x4001);
  none->limit = 255;
  VsfRecord* params = Add(0x7401);
  params->nameLink = Id(seg);
  VsfRecord* params2 = Add(0x7401);
  params2->nameLink = Id(none);
  VsfRecord* set = Add(0x7401);
  set->Bytes()[104] = 9;
  set->nameLink = Id(seg);
  UpgradeFrom8(s);
  EXPECT_EQ(branch->U32At(124), 12345u);
  EXPECT_NEAR(branch->offset, r, 2);
  auto bytes = [](VsfRecord* x) { return std::vector<int>(x->Bytes() + 104, x->Bytes() + 112); };
  EXPECT_EQ(bytes(params), (std::vector<int>{100, 100, 40, 40, 80, 80, 60, 60}));
  EXPECT_EQ(bytes(params2), (std::vector<int>{120, 120, 40, 40, 80, 80, 60, 60}));
  EXPECT_EQ(set->Bytes()[105], 0);
}

TEST_F(Step, From9WidthsAndFlags) {
  VsfRecord* a = Add(0x4001);
  VsfRecord* b = Add(0x4001);
  VsfRecord* c = Add(0x4001);
  a->width1 = 1435, b->width1 = 1520, c->width1 = 1000;
  a->end2Link = Id(b);
  b->end2Link = Id(c) | 1;  // b's own end-2 link has code 1: a keeps its own width
  c->end2Link = Id(a) | 1;
  VsfRecord* cs = Add(0x7200);
  VsfRecord* marked = Add(0x7181);
  VsfRecord* plain = Add(0x7101);
  plain->flags = 0x41;
  UpgradeFrom9(s);
  EXPECT_EQ(a->width2, 1435);
  EXPECT_EQ(b->width2, 1520);
  EXPECT_EQ(c->width2, 1435);  // a's end-2 link has code 0
  a->end2Link = Id(c);         // c's end-2 link has code 1
  b->end2Link = Id(a);         // a's end-2 link has code 0
  UpgradeFrom9(s);
  EXPECT_EQ(b->width2, 1435);
  EXPECT_EQ(cs->flags & 0x40, 0x40);
  EXPECT_EQ(marked->flags & 0x40, 0x40);
  EXPECT_EQ(plain->flags, 0x01);
}

TEST_F(Step, From10Counts) {
  VsfRecord* p = Add(0x7401);
  VsfRecord* sw = Turnout(0x4010);
  sw->Next()->kind = 0x4318;
  VsfRecord* t = Add(0x4001);
  for (VsfRecord* r : {p, sw, sw->Next(), t}) r->count = 77;
  UpgradeFrom10(s);
  EXPECT_EQ(p->kind, 0x7403);
  EXPECT_EQ(p->count, 1);
  EXPECT_EQ(sw->count, 2);
  EXPECT_EQ(sw->Next()->count, 0);
  EXPECT_EQ(sw->Next()->kind, 0x4018);
  EXPECT_EQ(t->count, 1);
}

TEST_F(Step, From11SurfacesAndTurnoutLengths) {
  VsfRecord* stitchName = Add(0x2073);
  VsfRecord* sw = Turnout(0x4010);
  sw->End2() = MakePoint(8192 * 30, 8192 * 40);  // a 50 m chord
  VsfRecord* cs = Add(0x7200);
  for (int i = 88; i < 128; ++i) cs->Bytes()[i] = 7;
  cs->SetU16At(72, 5), cs->SetU16At(74, 6);
  VsfRecord* half = Add(0x7220);
  half->Bytes()[100] = 7;
  VsfRecord* stitch = Add(0x7300);
  UpgradeFrom11(s);
  EXPECT_EQ(stitchName->kind, 0x2173);
  EXPECT_EQ(sw->Next()->I32At(108), -50000);
  VsfRecord* surface = RecordById(cs->word84);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->kind, 0x2172);
  EXPECT_EQ(ReadNameText(surface), "grass");
  EXPECT_EQ(cs->Bytes()[88], 0);
  EXPECT_EQ(cs->Bytes()[127], 0);
  EXPECT_EQ(cs->U16At(72), 0);
  EXPECT_EQ(cs->U16At(74), 0);
  EXPECT_EQ(half->word84, Id(surface));
  EXPECT_EQ(half->Bytes()[100], 7);  // half cross sections keep their values
  EXPECT_EQ(stitch->word84, Id(stitchName));
  // Run again: the records exist and are reused.
  int slots = s.SlotCount();
  UpgradeFrom11(s);
  EXPECT_EQ(s.SlotCount(), slots);
}

TEST_F(Step, From12CountsBecomeFlags) {
  VsfRecord* t = Add(0x4001);
  VsfRecord* sw = Turnout(0x4010);
  t->count = int8_t(0xC5);
  sw->count = 0x41;
  UpgradeFrom12(s);
  EXPECT_EQ(s.Header()->kind, kKindBoundary);
  EXPECT_EQ(s.Header()->count, 1);
  EXPECT_EQ(t->flags, 0xC0);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(sw->flags, 0x40);
  EXPECT_EQ(sw->count, 2);
  EXPECT_EQ(sw->Next()->count, 0);
}

TEST_F(Step, From13CrossSectionDepth) {
  VsfRecord* cs = Add(0x7200);
  cs->Control2().z = 81920;
  for (int i = 88; i < 128; ++i) cs->Bytes()[i] = 7;
  VsfRecord* half = Add(0x7220);
  half->Bytes()[90] = 7;
  VsfRecord* g = Add(0x7101);
  g->Bytes()[82] = 20, g->Bytes()[83] = 200;
  UpgradeFrom13(s);
  int32_t z = RoundToInt(81920 - 6389.76);
  EXPECT_EQ(cs->Control1().z, z);
  EXPECT_EQ(cs->End1().z, z);
  EXPECT_EQ(cs->End2().z, z);
  for (int at = 88; at < 128; at += 4) {
    EXPECT_EQ(cs->U16At(at), 0) << at;
    EXPECT_EQ(cs->I16At(at + 2), -780) << at;
  }
  EXPECT_EQ(half->Bytes()[90], 7);
  EXPECT_EQ(g->Bytes()[82], 200);
  EXPECT_EQ(g->Bytes()[83], 20);
}

TEST_F(Step, From14ProfilesMoveIntoNames) {
  auto profile = [](VsfRecord* n) {
    return std::vector<int>{n->U16At(28), n->U16At(30), n->U16At(32), n->I16At(34)};
  };
  auto segment = [&](uint16_t kind, std::vector<int> bytes, uint32_t name) {
    VsfRecord* r = Add(kind);
    for (int i = 0; i < 4; ++i) r->Bytes()[80 + i] = uint8_t(bytes[size_t(i)]);
    r->word84 = name;
    return r;
  };
  auto name = [&](std::string_view text, std::vector<int> p, uint32_t word20 = 0) {
    VsfRecord* n = Name(0x2040, text);
    for (int i = 0; i < 4; ++i) n->SetU16At(28 + 2 * i, uint16_t(p[size_t(i)]));
    n->SetU32At(20, word20);
    return n;
  };
  VsfRecord* same = name("same", {20, 0, 0, 170});
  VsfRecord* empty = name("empty", {0, 0, 0, 0});
  VsfRecord* busy = name("t3", {1, 2, 3, 40}, 4444);
  VsfRecord* match1 = name("t3", {5, 6, 7, 80});
  VsfRecord* match2 = name("t3", {5, 6, 7, 80});
  VsfRecord* freeT3 = name("t3", {9, 9, 9, 0});
  VsfRecord* a = segment(0x4001, {20, 0, 0, 17}, Id(same));
  VsfRecord* b = segment(0x4001, {20, 0, 3, 0}, Id(empty));
  VsfRecord* c = segment(0x4001, {5, 6, 7, 8}, Id(busy));
  VsfRecord* d = segment(0x4001, {1, 1, 1, uint8_t(-2)}, Id(busy));
  VsfRecord* e = segment(0x4101, {2, 2, 2, 2}, Id(busy));
  VsfRecord* f = segment(0x5001, {0, 0, 0, 0}, 0);
  int before = s.SlotCount();
  UpgradeFrom14(s);
  for (VsfRecord* r : {a, b, c, d, e, f}) EXPECT_EQ(r->U32At(80), 0u);
  EXPECT_EQ(a->word84, Id(same));
  EXPECT_EQ(b->word84, Id(empty));
  EXPECT_EQ(profile(empty), (std::vector<int>{20, 0, 3, 170}));  // b's track got 20, 0, 17 first
  EXPECT_EQ(c->word84, Id(match1));                              // the first in slot order
  EXPECT_EQ(d->word84, Id(freeT3));
  EXPECT_EQ(profile(freeT3), (std::vector<int>{1, 1, 1, -20}));
  EXPECT_EQ(freeT3->U32At(20), 4444u);
  EXPECT_EQ(profile(match2), (std::vector<int>{5, 6, 7, 80}));
  // Nothing left to take: new records, of kind 0x2000 plus the segment's layer.
  ASSERT_EQ(s.SlotCount(), before + 2);
  VsfRecord* made = RecordById(e->word84);
  EXPECT_EQ(made->kind, 0x2041);
  EXPECT_EQ(ReadNameText(made), "t3");
  EXPECT_EQ(made->U32At(20), 4444u);
  EXPECT_EQ(profile(made), (std::vector<int>{2, 2, 2, 20}));
  VsfRecord* road = RecordById(f->word84);
  EXPECT_EQ(road->kind, 0x2050);
  EXPECT_EQ(ReadNameText(road), "none");
  EXPECT_EQ(road->U32At(20), 6000u);
  EXPECT_EQ(profile(road), (std::vector<int>{20, 0, 0, 850}));
}

TEST_F(Step, From15BaseCodesAndSizes) {
  VsfRecord* sw = Turnout(0x4010);
  VsfRecord* t = Add(0x4001);
  VsfRecord* onSwitch = Add(0x4001);
  onSwitch->baseLink = Id(sw);
  VsfRecord* code5 = Add(0x4001);
  code5->baseLink = Id(t) | 5;
  VsfRecord* code2 = Add(0x4001);
  code2->baseLink = Id(t) | 2;
  VsfRecord* crossing = Add(0xA201);
  VsfRecord* small = Add(0xA500);
  small->SetF32At(104, 1.0f);
  VsfRecord* big = Add(0xA500);
  big->SetF32At(104, 2.0f);
  struct {
    uint16_t kind, w32, want;
  } rows[] = {{0x2141, 1000, 3520}, {0x2145, 1000, 2750}, {0x2104, 1000, 3435},
              {0x2140, 1999, 5433}, {0x2140, 2000, 2000}, {0x2105, 1000, 1000}};
  std::vector<VsfRecord*> names;
  for (const auto& r : rows) {
    names.push_back(Add(r.kind));
    names.back()->SetU16At(32, r.w32);
  }
  UpgradeFrom15(s);
  EXPECT_EQ(onSwitch->baseLink, Id(sw) | 3);
  EXPECT_EQ(code5->baseLink, Id(t));
  EXPECT_EQ(code2->baseLink, Id(t) | 2);
  EXPECT_EQ(crossing->kind, 0xA601);
  EXPECT_EQ(small->F32At(104), 3.5f);
  EXPECT_EQ(big->F32At(104), 4.0f);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i]->U16At(32), rows[i].want) << i;
    if (rows[i].want != rows[i].w32) {
      EXPECT_EQ(names[i]->U16At(34), rows[i].want) << i;
    }
  }
}

TEST_F(Step, RepairOfVersion16) {
  VsfRecord* track = Add(0x4001);
  track->count = 3;
  VsfRecord* second = Turnout(0x4010);
  second->Next()->kind = 0x4010;  // today's turnouts repeat the kind in their second slot
  second->Next()->word84 = 0x7FFFFF80;
  second->Next()->word108 = 0xFF0001F4;
  VsfRecord* params = Add(0x7401);
  params->SetU16At(116, 999);
  VsfRecord* keep = Add(0x7401);
  keep->SetU16At(116, 0xFFFF);
  VsfRecord* wall = Add(0x7501);
  VsfRecord* wallName = Add(0x2075);
  VsfRecord* tri = Add(0x3000);
  tri->End2() = MakePoint(3000, 4000);
  tri->value = 10;
  VsfRecord* dir = Add(0x7001);
  dir->SetF32At(80, 1.5f);
  dir->nameLink = 0x1280;
  VsfRecord* badFloat = Add(0x7001);
  badFloat->SetU32At(80, 0x7FC00000);
  VsfRecord* sig = Add(0x9001);
  sig->SetU32At(104, 0x5080);
  VsfRecord* markedCs = Add(0x7280);
  markedCs->SetU16At(72, 5);
  VsfRecord* colour = Name(0x2141, "TPBPS-new3.tga");
  VsfRecord* surface = Add(0x2172);
  VsfRecord* wire = Name(0x2080, "zwis 1");
  VsfRecord* kotwa = Name(0x2080, "kotwa");
  VsfRecord* anchor = Add(0x8001);
  VsfRecord* anchorTail = Add(0x8001);
  anchor->word84 = anchorTail->word84 = Id(kotwa);
  anchor->Control1() = anchorTail->Control1() = MakePoint(5, 5);
  Add(0x1000);
  VsfRecord* strayPoleSlot = Add(0x8001);
  strayPoleSlot->count = 0;
  VsfRecord* left = Add(0x4002);
  left->End2() = MakePoint(100, 0), left->Control1() = MakePoint(50, 10);
  VsfRecord* right = Add(0x4003);
  right->End2() = MakePoint(100, 0), right->Control1() = MakePoint(50, -10);
  VsfRecord* tpl = Add(0x7710, 2);
  tpl->End2() = MakePoint(10, 5);
  tpl->Next()->End2() = MakePoint(10, -5);
  RepairVersion16(s);
  EXPECT_EQ(track->count, 1);
  EXPECT_EQ(second->count, 2);
  EXPECT_EQ(second->Next()->count, 0);
  EXPECT_EQ(second->Next()->word84, second->word84);
  EXPECT_EQ(second->Next()->I32At(108), -500);
  EXPECT_EQ(params->U16At(116), 1500);
  EXPECT_EQ(keep->U16At(116), 0xFFFF);
  EXPECT_EQ(wall->kind, 0x7901);
  EXPECT_EQ(wallName->kind, 0x2079);
  EXPECT_EQ(tri->value, 4000);  // the larger of the corner's x and y distances
  EXPECT_EQ(dir->baseLink, 0x1280u);
  EXPECT_EQ(dir->nameLink, 0u);
  EXPECT_EQ(badFloat->U32At(80), 0u);
  EXPECT_EQ(sig->U32At(104), 0x265Du);
  EXPECT_EQ(markedCs->U16At(72), 1000);
  EXPECT_EQ(colour->U32At(44), 0x8BABCBu);
  EXPECT_EQ(surface->U32At(20), 5000u);
  EXPECT_EQ(surface->U32At(24), 5000u);
  EXPECT_EQ(wire->U32At(20), 200u);
  EXPECT_EQ(wire->U32At(24), 120u);
  EXPECT_EQ(anchor->count, 2);
  EXPECT_EQ(anchorTail->count, 0);
  EXPECT_EQ(anchorTail->kind, 0x8001);
  EXPECT_EQ(strayPoleSlot->kind, kKindFree);
  EXPECT_EQ(left->kind, 0x4003);  // control 1 on the left of the chord: bit 0 set
  EXPECT_EQ(right->kind, 0x4002);
  EXPECT_EQ(tpl->count, 2);
  EXPECT_EQ(tpl->Next()->End2(), MakePoint(10, 5));  // the slots' points exchanged
  EXPECT_EQ(tpl->End2(), MakePoint(10, -5));
  EXPECT_EQ(tpl->kind & 7, 3);
  EXPECT_EQ(tpl->Next()->kind & 7, 2);
}

TEST_F(Step, RepairMakesTwoSlotRecordsOnlyInsideOneBlock) {
  // Fill block 0 (512 slots) so that a turnout kind lands in its last slot.
  while (s.SlotCount() < 511) Add(0x1000);
  VsfRecord* last = Add(0x4010);
  last->count = 2;
  VsfRecord* next = Add(0x1000);
  ASSERT_EQ(SlotOf(last), 511);
  ASSERT_EQ(SlotOf(next), 512);
  RepairVersion16(s);
  EXPECT_EQ(last->count, 1);
  EXPECT_EQ(next->count, 1);
}

// ---- whole files ----

TEST(UpgradeFiles, EveryVersionLoadsThroughTheChain) {
  for (int version = 0; version <= 20; ++version) {
    OldFile f(version);
    int track = f.Add(0x4001);
    f[track].End2() = MakePoint(81920, 0);
    f[track].width1 = 1435;
    int name = f.AddName(0x2001, "river bank");
    int pole = f.Add(0x8001);
    f[pole].value = 99;
    f[pole].nameLink = 0;
    BinManager s;
    VsfRecord* h = Load(s, f.Bytes());
    ASSERT_NE(h, nullptr) << version;
    EXPECT_EQ(AsHeader(h)->version, version <= 16 ? 16 : 17) << version;
    EXPECT_EQ(CoordinateSystemName(), "PUWG1992") << version;
    EXPECT_EQ(AsHeader(h)->OriginEastKm(), 500) << version;
    EXPECT_EQ(AsHeader(h)->OriginNorthKm(), 300) << version;
    EXPECT_DOUBLE_EQ(StoreOriginX, 500000.0) << version;
    EXPECT_EQ(s.SlotAt(track)->kind, 0x4001) << version;
    EXPECT_EQ(s.SlotAt(track)->End2(), MakePoint(81920, 0)) << version;
    EXPECT_EQ(s.SlotAt(name)->kind, version == 0 ? 0x2006 : 0x2001) << version;
    EXPECT_EQ(s.SlotAt(pole)->value, version >= 18 ? 0 : 99) << version;
    EXPECT_EQ(s.SlotAt(pole)->nameLink, version >= 18 ? 99u : 0u) << version;
    if (version < 15) {
      // A profile name record was made for the track.
      VsfRecord* profile = RecordById(s.SlotAt(track)->word84);
      ASSERT_NE(profile, nullptr) << version;
      EXPECT_EQ(profile->kind, 0x2040) << version;
    }
  }
}

TEST(UpgradeFiles, EdgeCases) {
  {
    OldFile f(0);
    int k = f.Add(0x2C5);
    BinManager s;
    Load(s, f.Bytes());
    EXPECT_EQ(s.SlotAt(k)->kind, 0x7005);
  }
  for (int version : {16, 17}) {
    OldFile f(version);
    int t = f.Add(0x4001);
    f[t].count = 3;
    int p = f.Add(0x7401);
    f[p].SetU16At(116, 999);
    BinManager s;
    Load(s, f.Bytes());
    // Version 17 runs no repair pass: the count of 3 that runs over the record behind is not
    // proven, so the track is set aside as read (the save keeps its count) and the record behind
    // is read.
    if (version == 16) {
      EXPECT_EQ(s.SlotAt(t)->count, 1);
    } else {
      EXPECT_EQ(s.Damage().wrongCount, std::vector<int>{t});
      EXPECT_EQ(s.SaveToBytes()[size_t(t) * kSlotBytes], 3);
    }
    EXPECT_EQ(s.SlotAt(p)->U16At(116), version == 16 ? 1500 : 999) << version;
  }
}

TEST(UpgradeFiles, JoinedPairOfOldStores) {
  // Two version-14 stores, one appended behind the other, 2 km apart.
  OldFile a(14);
  int ta = a.Add(0x4001);
  a[ta].End2() = MakePoint(8192, 0);
  OldFile b(14);
  int tb = b.Add(0x4001);
  int nb = b.AddName(0x2040, "tor");
  b[tb].word84 = OldFile::Id(nb);
  b[tb].End1() = MakePoint(0, 0);
  std::string second = b.Bytes();
  second[64] = char(502 & 0xFF), second[65] = char(502 >> 8);  // 502 km east
  BinManager s;
  Load(s, a.Bytes() + second);
  VsfRecord* joined = s.SlotAt(2 + tb);
  EXPECT_EQ(s.SlotAt(2)->kind, kKindFree);  // the appended header is gone
  EXPECT_EQ(joined->End1().x, 2000 * 8192);
  EXPECT_EQ(RecordById(joined->word84), s.SlotAt(2 + nb));
  EXPECT_EQ(ReadNameText(s.SlotAt(2 + nb)), "tor");
}

TEST(UpgradeFiles, NonsenseOfEveryVersionLoadsWithoutHarm) {
  std::mt19937 gen(15);
  static const uint16_t kKinds[] = {0x0001, 0x2001, 0x2002, 0x2072, 0x2073, 0x2141, 0x2172, 0x3001, 0x4001,
                                    0x4002, 0x4010, 0x4018, 0x5001, 0x7001, 0x7101, 0x7200, 0x7220, 0x7300,
                                    0x7401, 0x7501, 0x7710, 0x8001, 0x9000, 0xA201, 0xA500, 0xD001, 0x2C5};
  for (int version = 0; version <= 20; ++version) {
    for (int round = 0; round < 20; ++round) {
      OldFile f(version);
      int slots = 1 + int(gen() % 60);
      for (int i = 0; i < slots; ++i) {
        int n = f.Add(kKinds[gen() % std::size(kKinds)]);
        unsigned char* b = f[n].Bytes();
        for (int k = 4; k < 128; ++k) b[k] = uint8_t(gen());
        b[0] = uint8_t(gen() % 4);
        for (int off : {4, 12, 16, 68, 84, 88, 96})
          if (gen() % 2) f[n].SetU32At(off, uint32_t(gen() % uint32_t((slots + 3) * 128)));
      }
      BinManager s;
      std::string bytes = f.Bytes();
      std::string error;
      EXPECT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), VsfLoad::Loaded)
          << version << ": " << error;
    }
  }
}

// The sample root's old store and its cell map.
TEST(UpgradeFiles, SampleStoreOfVersion12OpensUpgraded) {
  std::filesystem::path root = testing_support::SourceDir() / "sample";
  BinManager s;
  std::string error;
  ASSERT_EQ(s.LoadFromFile(root / "vsfdata/PRZYKLAD_V12.VSF", &error), VsfLoad::Loaded) << error;
  CurrentStore = &s;
  EXPECT_EQ(s.Header()->version, 16);
  EXPECT_EQ(s.Header()->kind, kKindBoundary);
  EXPECT_DOUBLE_EQ(StoreOriginX, 500000.0);
  EXPECT_DOUBLE_EQ(StoreOriginY, 300000.0);
  int tracks = 0, turnouts = 0;
  for (int n = 1; n < s.SlotCount(); ++n) {
    VsfRecord* r = s.SlotAt(n);
    if (IsTrack(r) && r->count > 0) {
      ++tracks;
      EXPECT_EQ(r->U32At(80), 0u) << n;  // the profile moved into the name record
      VsfRecord* profile = RecordById(r->word84);
      ASSERT_NE(profile, nullptr) << n;
      EXPECT_EQ(ReadNameText(profile), "tory/1435") << n;
      EXPECT_EQ(profile->I16At(34), 150) << n;
    }
    if (IsTrackSwitch(r) && r->count == 2) ++turnouts;
    if (IsCrossSection(r)) {
      EXPECT_EQ(r->Control1().z, RoundToInt(r->Control2().z - 6389.76));
      EXPECT_EQ(RecordById(r->word84)->kind, 0x2172);
    }
  }
  EXPECT_EQ(tracks, 3);
  EXPECT_EQ(turnouts, 1);
}
