#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::StoreBuilder;

namespace {

struct Storewide : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  uint32_t saved[4];
  Storewide() { std::copy(OptionWords, OptionWords + 4, saved); }
  ~Storewide() override {
    std::copy(saved, saved + 4, OptionWords);
    ResetLayerColours();
  }
  VsfRecord* Settings(int32_t key, uint32_t word) {
    VsfRecord* r = s.Allocate(kKindSettings, 1, false);
    r->value = key;
    r->SetU32At(20, word);
    return r;
  }
  VsfRecord* Stats(uint32_t stamp) {
    VsfRecord* r = s.Allocate(kKindStatistics, 1, false);
    r->SetU32At(8, stamp);
    return r;
  }
  VsfRecord* Line(uint16_t kind, int32_t length) {
    VsfRecord* r = s.Allocate(kind, KindIsTrackSwitch(kind) ? 2 : 1, false);
    r->length = length;
    return r;
  }
};

}  // namespace

TEST_F(Storewide, OptionCodes) {
  OptionWords[0] = 0x00000020;
  EXPECT_EQ(OptionValue(0x0105, 0), 0x20);  // the bit in place
  EXPECT_EQ(OptionValue(0x0080, 7), 7);     // no option: the default
  EXPECT_EQ(SetOptionValue(0x0080, 1), -1);
  EXPECT_EQ(OptionWords[0], 0x20u);
  EXPECT_EQ(SetOptionValue(0x0310, 9), 9);  // three bits keep 9 & 7
  EXPECT_EQ(OptionValue(0x0310, 0), 1);
  EXPECT_EQ(OptionWords[0], 0x20u | 1u << 16);
  SetOptionValue(0x0105, 2);  // a switch takes bit 0 of the value
  EXPECT_EQ(OptionValue(0x0105, 0), 0);
  // Words 1 to 3 by their code bits 5-6.
  SetOptionValue(OptionCode(4, 3, 28), 0xA);
  EXPECT_EQ(OptionWords[3], 0xA0000000u);
  EXPECT_EQ(OptionValue(OptionCode(4, 3, 28), 0), 0xA);
  // Codes of no sensible width read 0 and set nothing.
  EXPECT_EQ(OptionValue(-256, 5), 0);
  const uint32_t before = OptionWords[0];
  SetOptionValue(-256, 7);
  EXPECT_EQ(OptionWords[0], before);
  OptionWords[0] = kDefaultOptionWord0;
  EXPECT_EQ(OptionValue(0x0310, 0), 4);  // "Co 20m"
  EXPECT_EQ(OptionValue(0x0206, 0), 2);  // "Nigdy nie odklejaj"
}

TEST_F(Storewide, TheBuiltInOptionTable) {
  std::string_view text = EditorOptionsText();
  EXPECT_EQ(text.substr(0, 34), "0001=Poprawiaj powiązane z torem\r\n"_cp);
  const auto& options = EditorOptions();
  ASSERT_EQ(options.size(), 17u);
  EXPECT_EQ(options[6].code, 0x0206);
  EXPECT_EQ(options[6].caption, "Poprzeczka: odklejanie przy przestawianiu P[1]");
  ASSERT_EQ(options[6].values.size(), 3u);
  EXPECT_EQ(options[6].values[2], (std::pair<int, std::string>(2, "Nigdy nie odklejaj")));
  EXPECT_EQ(options[15].code, 0x0310);
  EXPECT_EQ(options[15].values.size(), 8u);
  EXPECT_EQ(options[16].code, 0x0113);
  // Keys that define nothing, and value lines that follow no wider option, are passed over.
  auto parsed = ParseEditorOptions(
      "2001=beyond the word\r\n0001=On\r\n000100=not a value\r\nxyz\r\n0A02=Two\n0A0201=One");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_TRUE(parsed[0].values.empty());
  EXPECT_EQ(parsed[1].values.size(), 1u);
}

TEST_F(Storewide, SettingsRecords) {
  Settings(0, 0x11);
  VsfRecord* three = Settings(3, 0x33);
  Settings(3, 0x34);
  Settings(-5, 0x55);
  LoadOptionsRecord(-1);
  EXPECT_EQ(CurrentSettingsRecord, three);
  EXPECT_EQ(OptionWords[0], 0x33u);
  LoadOptionsRecord(0);
  EXPECT_EQ(OptionWords[0], 0x11u);
  LoadOptionsRecord(-5);  // a negative key asks for the newest, never for -5 itself
  EXPECT_EQ(OptionWords[0], 0x33u);

  OptionWords[0] = 0x77;
  SaveOptionsRecord(9);
  VsfRecord* saved = CurrentSettingsRecord;
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->value, 9);
  EXPECT_EQ(saved->U32At(20), 0x77u);
  std::string stamp = ReadNameText(saved);
  ASSERT_EQ(stamp.size(), 20u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp.back(), 'Z');
  int slots = s.SlotCount();
  OptionWords[0] = 0x78;
  saved->SetU32At(60, 0);  // the text stays as it is on a second save
  std::string before = ReadNameText(saved);
  SaveOptionsRecord(9);
  EXPECT_EQ(s.SlotCount(), slots);
  EXPECT_EQ(CurrentSettingsRecord, saved);
  EXPECT_EQ(saved->U32At(20), 0x78u);
  EXPECT_EQ(ReadNameText(saved), before);
}

TEST_F(Storewide, StatisticsAge) {
  uint32_t counts[256];
  int32_t lengths[256];
  struct Case {
    uint32_t stamp;
    int32_t minAge;
    bool makesNew;
  } cases[] = {
      {4000, 1770, false}, {3000, 1770, true}, {4800, 100, false}, {4650, 100, true}, {1, 0, false},
  };
  for (const Case& c : cases) {
    BinManager fresh;
    StoreBuilder fb(fresh);
    fb.Straight(MakePoint(0, 0), MakePoint(8192, 0));
    fresh.Header()->workTime = 5000;
    VsfRecord* existing = fresh.Allocate(kKindStatistics, 1, false);
    existing->SetU32At(8, c.stamp);
    VsfRecord* got = LayerStatistics(counts, lengths, c.minAge);
    EXPECT_EQ(got != existing, c.makesNew) << c.stamp << " " << c.minAge;
    if (c.makesNew) {
      EXPECT_EQ(got->U32At(8), 5000u);
      EXPECT_EQ(got->U32At(24), 0x00000001u);  // layer 0x00: the older statistics record
      EXPECT_EQ(got->U32At(28), 0x40000001u);  // layer 0x40, one slot,
      EXPECT_EQ(got->I32At(32), 1000);         // and its metre of length
    }
  }
  CurrentStore = &s;
  // A record stamped beyond the work time is freed on the spot; the new record takes its place.
  b.Straight(MakePoint(0, 0), MakePoint(8192, 0));
  s.Header()->workTime = 5000;
  VsfRecord* future = s.Allocate(kKindStatistics, 1, false);
  future->SetU32At(8, 9000);
  EXPECT_EQ(LayerStatistics(counts, lengths, 0), future);
  EXPECT_EQ(future->U32At(8), 5000u);
  EXPECT_EQ(future->U32At(24), 0x00000001u);  // the freed slot itself, counted under layer 0
  EXPECT_EQ(future->U32At(28), 0x40000001u);
}

TEST_F(Storewide, StatisticsCountsAndLengths) {
  Line(0x4011, 8192);     // a track turnout counts its metre twice
  Line(0x5001, 4096000);  // 500 m and longer add nothing
  Line(0x5001, 4095999);
  VsfRecord* pole = s.Allocate(0x8000, 1, false);
  pole->Control2() = MakePoint(0, 0), pole->End2() = MakePoint(3 * 8192, 4 * 8192);
  VsfRecord* turnout = Line(0x4111, 0);
  (turnout + 1)->angle = -0.5f;  // a second slot holds the branch angle, not a length
  uint32_t counts[256];
  int32_t lengths[256];
  LayerStatistics(counts, lengths, 0);
  EXPECT_EQ(counts[0x40], 2u);
  EXPECT_EQ(lengths[0x40], 2000);
  EXPECT_EQ(counts[0x41], 2u);
  EXPECT_EQ(lengths[0x41], 0);
  EXPECT_EQ(lengths[0x50], RoundToInt(4095999 * kMmPerUnit));
  EXPECT_EQ(lengths[0x80], 5000);
  // Sums beyond 32 bits saturate instead of wrapping.
  for (int i = 0; i < 5000; ++i) Line(0x4201, 4095999);
  LayerStatistics(counts, lengths, 0);
  EXPECT_EQ(lengths[0x42], INT32_MAX);
}

TEST_F(Storewide, StatisticsKeepAsManyLayersAs26WordsHold) {
  // 30 line layers with 1..30 slots each: the threshold rises until the weights fit.
  for (int i = 0; i < 30; ++i)
    for (int n = 0; n <= i; ++n) Line(uint16_t((0x40 + i) << 8 | 1), 8192);
  uint32_t counts[256];
  int32_t lengths[256];
  VsfRecord* rec = LayerStatistics(counts, lengths, 0);
  ASSERT_NE(rec, nullptr);
  int words = 0, layers = 0;
  for (int off = 24; off < 128; off += 8) {
    uint32_t entry = rec->U32At(off);
    if (entry == 0) break;
    int layer = int(entry >> 24);
    EXPECT_EQ(entry & 0xFFFFFF, counts[layer]);
    EXPECT_EQ(rec->I32At(off + 4), lengths[layer]);
    EXPECT_EQ(lengths[layer], int32_t(counts[layer]) * 1000);
    words += 2, ++layers;
  }
  EXPECT_LE(words, 26);
  // Thresholds 0, 2, 4 ... 18: each round drops the smallest count and the next one up, so 12
  // layers (counts 19 to 30) remain although 13 would fit.
  EXPECT_EQ(layers, 12);
  EXPECT_EQ(rec->U32At(24) >> 24, 0x40u + 18);
}

TEST_F(Storewide, LayerColours) {
  ResetLayerColours();
  EXPECT_EQ(LayerColours[0][0x65], 0x800000);
  EXPECT_EQ(LayerColours[1][0x70], 0xFF0000);
  EXPECT_EQ(LayerColours[0][0x74], 0xFF00FF);
  EXPECT_EQ(LayerColours[0][0x71], 0x008000);
  EXPECT_EQ(LayerColours[0][0xA6], 0x008000);
  EXPECT_EQ(LayerColours[0][0x20], -1);
  VsfRecord* c1 = s.Allocate(0x0140, 1, false);
  c1->SetU32At(20, 0x123456), c1->SetU32At(24, 0x654321);
  VsfRecord* c2 = s.Allocate(0x0140, 1, false);
  c2->SetU32At(20, 0x0000AA), c2->SetU32At(24, 0x0000BB);
  LoadLayerColours();
  EXPECT_EQ(LayerColours[0][0x40], 0xAA);  // the later record wins
  EXPECT_EQ(LayerColours[1][0x40], 0xBB);
  EXPECT_EQ(LayerColours[0][0x41], 0);
}

TEST_F(Storewide, PropagateNames) {
  auto pole = [&](uint32_t name) {
    VsfRecord* r = s.Allocate(0x8000, 1, false);
    r->nameLink = name;
    return r;
  };
  const uint32_t named = IdOfRecord(s.Allocate(0x2000, 1, false));
  VsfRecord* unnamedLeft = pole(0);
  VsfRecord* p = pole(0);  // end 1 unnamed, end 2 named: takes end 2's
  b.Join(p, 0, unnamedLeft, 1);
  b.Join(p, 1, pole(named), 0);
  VsfRecord* later = pole(0);  // named through p, which was named earlier in the pass
  b.Join(later, 0, p, 0);
  VsfRecord* small1 = pole(5);  // a small name link takes end 1's ...
  b.Join(small1, 0, pole(named), 1);
  VsfRecord* small2 = pole(6);  // ... but never end 2's
  b.Join(small2, 1, pole(named), 0);
  EXPECT_EQ(PropagateNames(), 3);
  EXPECT_EQ(p->nameLink, named);
  EXPECT_EQ(later->nameLink, named);
  EXPECT_EQ(small1->nameLink, named);
  EXPECT_EQ(small2->nameLink, 6u);
  EXPECT_EQ(unnamedLeft->nameLink, 0u);  // it came before p in slot order
}

TEST_F(Storewide, ShiftRenewsTurnoutsHangingOnABase) {
  VsfRecord* base = b.Straight(MakePoint(0, 0), MakePoint(M(100), M(20)));
  VsfRecord* t = b.Turnout(4, MakePoint(M(10), M(2)), std::atan2(20.0, 100.0), false);
  t->baseLink = IdOfRecord(base);
  // A track hanging on the turnout's branch makes the turnout a base to renew.
  VsfRecord* onBranch = b.Straight(MakePoint(M(50), M(20)), MakePoint(M(80), M(30)));
  onBranch->baseLink = IdOfRecord(t) + 3;
  ShiftRecordsBy(1, M(30), M(-40), false);
  VsfRecord* second = t + 1;
  const double pi = std::numbers::pi;
  double branchPhi = std::fmod(LineNormalAngle(base, t->baseLink) + second->angle + pi, pi);
  EXPECT_EQ(second->I32At(124),
            RoundToInt(std::cos(branchPhi) * second->End2().x + std::sin(branchPhi) * second->End2().y));
}
