// The sample root's store, sample/vsfdata/przyklad.vsf, is made by the builder below; the test
// makes it again and compares byte for byte, then checks what the file must hold. With
// VARNOLET_WRITE_SAMPLE set, the test writes the file instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Binpoint.h"
#include "store/Chains.h"
#include "store/Segments.h"
#include "store/Storewide.h"
#include "store/Switches.h"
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
};

SampleParts BuildSampleStore(StoreBuilder& b) {
  b.store.Allocate(kKindText, 1, false);  // brings the header
  SetRecordText(b.store.SlotAt(1), "Przykładowa sceneria Varnoleta"_cp);
  VsfHeader* h = b.store.Header();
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
  // A direction line with two tracks 4.5 m apart hanging on it.
  s.direction = b.DirectionLine(P(0, -50), P(400, -50));
  s.track1 = b.Parallel(s.direction, M(2), P(20, 0, 100), P(380, 0, 100));
  s.track2 = b.Parallel(s.direction, M(6.5), P(20, 0, 100), P(380, 0, 100));
  // The settings record with the default options, stamped once for all.
  OptionWords[0] = kDefaultOptionWord0;
  SaveOptionsRecord(0);
  SetRecordText(CurrentSettingsRecord, "2026-12-14T09:00:00Z");
  return s;
}

std::string Bytes(const BinManager& s) {
  std::string out;
  for (int n = 0; n < s.SlotCount(); ++n) out.append(reinterpret_cast<const char*>(s.SlotAt(n)), kSlotBytes);
  return out;
}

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
  // The chain runs into the turnout, whose branch ends left of the main line.
  EXPECT_EQ(NearestOnSegment(parts.straight1, parts.turnout->End2(), nullptr, false), parts.turnout);
  VsfRecord* branch = BranchSlot(parts.turnout);
  ASSERT_NE(branch, nullptr);
  EXPECT_GT(
      CrossProduct2D(parts.turnout->End1(), parts.turnout->End2(), parts.turnout->End1(), branch->End2()), 0);
  EXPECT_EQ(TurnoutTemplateByCode(int32_t(branch->word108)), TurnoutTemplateRecord(3)) << "code -33230";
  // The settings record carries the default options.
  LoadOptionsRecord(-1);
  ASSERT_NE(CurrentSettingsRecord, nullptr);
  EXPECT_EQ(CurrentSettingsRecord->U32At(20), kDefaultOptionWord0);
  StoreOriginX = StoreOriginY = 0;
}
