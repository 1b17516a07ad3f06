#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Links.h"
#include "store/Objects.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"

using namespace store;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

using testing_support::kPi;

struct Objects : ::testing::Test {
  BinManager s;
  StoreBuilder b{s};
  VsfRecord* Object(uint16_t kind, const StorePoint& at, VsfRecord* line = nullptr) {
    VsfRecord* o = s.Allocate(kind, 1, false);
    o->Control1() = at;
    if (line) o->nameLink = IdOfRecord(line);
    return o;
  }
};

}  // namespace

TEST_F(Objects, ASignalBesideAStraightTrack) {
  VsfRecord* track = b.Straight(P(-100, 0), P(100, 0));
  VsfRecord* signal = Object(0x9080, MakePoint(0, 5000, 0), track);
  signal->value = 1;
  signal->SetU16At(80, 3000);
  ASSERT_TRUE(ReshapeObject(signal, 0));
  EXPECT_EQ(signal->Control1(), MakePoint(0, -24576, 0));  // 3 m right of the track
  EXPECT_NEAR(signal->angle, 0, 1e-6);
  EXPECT_EQ(signal->End1(), MakePoint(32768, -24576, 32768));  // 4 m on along the track, 4 m up
  // A negative value faces the other way: the head point lies 4 m back.
  signal->value = -1;
  ReshapeObject(signal, 0);
  EXPECT_NEAR(std::fabs(signal->angle), kPi, 1e-6);
  EXPECT_EQ(signal->End1().x, -32768);
}

TEST_F(Objects, WithoutALineNothingMovesButPolesGetTheirGeometry) {
  VsfRecord* lamp = Object(0xA600, P(5, 6, 1));
  lamp->angle = 0.5f;
  ASSERT_TRUE(ReshapeObject(lamp, 0));
  EXPECT_EQ(lamp->Control1(), P(5, 6, 1));
  EXPECT_FLOAT_EQ(lamp->angle, 0.5f);
  VsfRecord* pole = Object(0x8000, P(5, 6, 1));
  ASSERT_TRUE(ReshapeObject(pole, 0));
  EXPECT_EQ(pole->Control2(), P(5, 6, 1));
  EXPECT_EQ(pole->End1().x, M(5));
  EXPECT_EQ(pole->End1().y, M(9));  // 3 m to the left across its heading (east)
  EXPECT_FALSE(ReshapeObject(Object(0xC000, P(0, 0)), 0));
  EXPECT_FALSE(ReshapeObject(nullptr, 0));
}

TEST_F(Objects, PolesOnTracksAndTheirGantries) {
  VsfRecord* track = b.Straight(P(0, 0, 2), P(100, 0, 2));
  VsfRecord* pole = Object(0x8000, P(50, 3, 0), track);
  pole->kind |= 0x80;
  pole->SetU16At(80, uint16_t(int16_t(-3000)));  // 3 m to the left
  pole->SetU16At(82, 500);
  VsfRecord* text = s.Allocate(0x2000, 1, false);
  pole->baseLink = IdOfRecord(text);  // a "gantry" below layer 0x80
  ASSERT_TRUE(ReshapeObject(pole, 0));
  EXPECT_EQ(pole->baseLink, 0u);
  EXPECT_EQ(pole->Control1(), P(50, 3, 2.5));  // track height plus 0.5 m
  EXPECT_EQ(pole->End1().z, M(2));
  // Objects follow their track when it moves.
  VsfRecord* sign = Object(0x9580, P(20, 2), track);
  sign->SetU16At(80, uint16_t(int16_t(-2000)));
  track->End1().y = M(10), track->End2().y = M(10);
  track->Control1().y = M(10), track->Control2().y = M(10);
  ReshapeObjectsOn(track);
  EXPECT_EQ(pole->Control1().y, M(13));
  EXPECT_EQ(sign->Control1().y, M(12));
  EXPECT_TRUE(MoveObjectTo(sign, M(70), M(40)));
  EXPECT_EQ(sign->Control1(), P(70, 12, 0));
}

TEST_F(Objects, FlipsAndClearance) {
  VsfRecord* gate = Object(0xA900, P(0, 0));
  ASSERT_TRUE(FlipObjectSide(gate));
  EXPECT_EQ(gate->value, -1000);
  gate->end1Link = 999;
  EXPECT_FALSE(FlipObjectSide(gate));
  VsfRecord* pole = Object(0x8000, P(0, 0));
  pole->value = 5, pole->baseLink = IdOfRecord(gate);
  ASSERT_TRUE(FlipObjectSide(pole));
  EXPECT_EQ(pole->value, -5);
  EXPECT_EQ(pole->baseLink, IdOfRecord(gate) + 1);
  // The ballast height of the track's profile record, 180 mm when it holds none.
  VsfRecord* profile = s.Allocate(0x2040, 1, false);
  VsfRecord* surface = s.Allocate(0x2041, 1, false);
  surface->SetU16At(30, 20);
  VsfRecord* track = b.Straight(P(0, 0), P(10, 0));
  track->word84 = IdOfRecord(profile);
  track->word88 = IdOfRecord(surface);
  VsfRecord* signal = Object(0x9000, P(1, 1), track);
  UpdateClearanceFromTrack(signal);
  EXPECT_EQ(profile->U16At(36), 180);
  EXPECT_EQ(signal->I16At(82), -200);
}

TEST_F(Objects, Outlines) {
  EXPECT_NEAR(AngleOf12Bits(0x3384), 900 * 0.001745329252, 1e-12);
  EXPECT_EQ(PlacementFlags(0x3384), 3);
  // A tree of B = 2 m: a 4000 mm square; its first corner turned with it, the others not.
  VsfRecord* tree = Object(0xA600, P(10, 10));
  tree->SetF32At(104, 2.0f);
  ASSERT_TRUE(PlaceObjectOutline(tree, tree->Control1(), kPi / 2));
  EXPECT_EQ(tree->End1(), MakePoint(M(10) - M(2), M(10) - M(2), 0));
  EXPECT_EQ(tree->Control2(), MakePoint(M(12), M(8), 0));
  EXPECT_EQ(tree->End2(), MakePoint(M(12), M(12), 0));
  EXPECT_EQ(tree->I32At(92), M(8));
  EXPECT_EQ(tree->I32At(96), M(8));
}
