// The track-end file, the tile-set stamp, the comparison with another version and the merge of
// ".ADD" files, on stores built here and on nonsense.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "editor/Storeside.h"
#include "store/Binman.h"
#include "store/Storewide.h"
#include "store/Switches.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"
#include "support/Nonsense.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace editor;
using testing_support::M;
using testing_support::P;

namespace {

// A store in PUWG 1992 with its origin at 500 km east, 300 km north, as a load would leave it.
class StoreSide : public ::testing::Test {
 protected:
  StoreSide() : build(bin) {
    store::ClearSlot(bin.Allocate(0x2000, 1, false));  // the header comes with the first slot
    store::VsfHeader* h = bin.Header();
    std::memcpy(h->coordinateSystem, "PUWG1992", 8);
    h->SetOriginKm(500, 300);
    store::StoreOriginX = 500000;
    store::StoreOriginY = 300000;
  }
  ~StoreSide() override {
    store::StoreOriginX = oldX;
    store::StoreOriginY = oldY;
  }
  store::VsfRecord* Name(const std::string& text, uint16_t kind = 0x2000) {
    store::VsfRecord* r = bin.Allocate(kind, 1, false);
    store::SetRecordText(r, text);
    return r;
  }
  std::string Slots(std::initializer_list<const store::VsfRecord*> records) {
    std::string out;
    for (const store::VsfRecord* r : records) out.append(reinterpret_cast<const char*>(r), 128);
    return out;
  }

  double oldX = store::StoreOriginX, oldY = store::StoreOriginY;
  store::CurrentStoreScope scope;
  store::BinManager bin;
  testing_support::StoreBuilder build;
  testing_support::ScratchDir dir;
};

TEST_F(StoreSide, TrackEndFileHoldsMarkedTracksAndPolesOnly) {
  EXPECT_EQ(TrackEndsText(bin), "");  // nothing marked: the file is still written, empty
  store::VsfRecord* marked = build.Straight(P(500.25, 300.5, 2), P(500.25, 400.5, 2));
  store::SetObjectText(marked, "A*1");
  store::VsfRecord* plain = build.Straight(P(0, 0), P(10, 0));
  store::SetObjectText(plain, "open end");
  store::VsfRecord* file = Name("slup.inc");
  store::VsfRecord* pole = bin.Allocate(0x8000, 1, false);
  pole->nameLink = store::IdOfRecord(marked);
  pole->word84 = store::IdOfRecord(file);
  pole->points[1] = P(-0.5, 2000, 1);
  pole->angle = 3.14159265f / 2;
  store::VsfRecord* unlinked = bin.Allocate(0x8000, 1, false);
  unlinked->nameLink = store::IdOfRecord(marked);

  EXPECT_EQ(TrackEndsText(bin),
            "T,PUWG1992,50003000,90.0,500500.25,300300.5,2,0,A*1\r\n"
            "S,PUWG1992,49903020,90.0,499999.5,302000,1,0,slup.inc\r\n");
  std::string error;
  ASSERT_TRUE(WriteTrackEndsFile(bin, dir.path() / "konce.csv", &error)) << error;
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "konce.csv"), TrackEndsText(bin));
  EXPECT_FALSE(WriteTrackEndsFile(bin, dir.path() / "missing" / "x.csv", &error));
  EXPECT_FALSE(error.empty());
  // A system name shorter than its 8 characters is padded with NULs: none reach the file.
  std::memcpy(bin.Header()->coordinateSystem, "UTM\0\0\0\0\0", 8);
  const std::string text = TrackEndsText(bin);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_EQ(text.rfind("T,UTM,", 0), 0u) << text;
}

TEST_F(StoreSide, OrthoCodeGoesOnlyIntoLinesWithout) {
  store::VsfRecord* a = build.DirectionLine(P(0, 0), P(100, 0));
  store::VsfRecord* b = build.DirectionLine(P(0, 10), P(100, 10));
  b->nameLink = uint32_t(-8800);
  a->nameLink = 0;
  EXPECT_EQ(StampOrthoCode(bin, -6092), 1);
  EXPECT_EQ(int32_t(a->nameLink.Get()), -6092);
  EXPECT_EQ(int32_t(b->nameLink.Get()), -8800);
  EXPECT_EQ(StampOrthoCode(bin, -6092), 0);
}

TEST_F(StoreSide, CompareMarksChangedAndNewLines) {
  store::VsfRecord* a = build.Straight(P(0, 0), P(100, 0));
  store::VsfRecord* b = build.Straight(P(100, 0), P(200, 0));
  store::VsfRecord* name = Name("nazwa");
  ASSERT_TRUE(bin.SaveToFile(dir.path() / "old.vsf"));
  CompareCounts same = CompareWithFile(bin, dir.path() / "old.vsf");
  EXPECT_TRUE(same.compared);
  EXPECT_EQ(same.changed + same.added, 0);
  EXPECT_EQ(store::RecordMark(a), 0);

  b->points[3] = P(200, 1);
  store::VsfRecord* c = build.Straight(P(200, 0), P(300, 0));  // beyond the older file
  CompareCounts counts = CompareWithFile(bin, dir.path() / "old.vsf");
  EXPECT_EQ(counts.changed, 1);
  EXPECT_EQ(counts.added, 1);
  EXPECT_EQ(store::RecordMark(a), 0);
  EXPECT_EQ(store::RecordMark(b), 2);
  EXPECT_EQ(store::RecordMark(c), 1);
  EXPECT_EQ(store::RecordMark(name), 0);  // names do not take part
  EXPECT_FALSE(CompareWithFile(bin, dir.path() / "none.vsf").compared);
}

TEST_F(StoreSide, SmallAddFileIsOneObjectEachTime) {
  store::VsfRecord* sw = build.Turnout(1, P(0, 0), 0, true);
  ASSERT_EQ(sw->count, 2);
  const std::string bytes(reinterpret_cast<const char*>(sw), 256);
  const int before = bin.SlotCount();
  for (int round = 1; round <= 2; ++round) {
    MergeCounts m = MergeAddBytes(bin, bytes);
    EXPECT_EQ(m.added, 2);
    EXPECT_EQ(bin.SlotCount(), before + 2 * round);
    store::VsfRecord* added = bin.SlotAt(bin.SlotCount() - 2);
    EXPECT_EQ(added->count, 2);
    EXPECT_EQ(added->kind.Get(), sw->kind.Get());
  }
}

TEST_F(StoreSide, LargeAddFileSkipsNamesTheStoreHas) {
  Name("Tekstura.BMP");
  store::VsfRecord* track = build.Straight(P(0, 0), P(100, 0));
  store::BinManager other;
  testing_support::StoreBuilder b2(other);
  store::VsfRecord* n1 = other.Allocate(0x2000, 1, false);
  store::SetRecordText(n1, "tekstura.bmp");  // the store has it, in other case
  store::VsfRecord* n2 = other.Allocate(0x2000, 1, false);
  store::SetRecordText(n2, "nowa.bmp");
  std::vector<const store::VsfRecord*> records{n1, n2};
  for (int i = 0; i < 8; ++i) records.push_back(b2.Straight(P(i, 0), P(i + 1, 0)));
  std::string bytes;
  for (const store::VsfRecord* r : records) bytes.append(reinterpret_cast<const char*>(r), 128);
  ASSERT_EQ(bytes.size(), 1280u);
  store::CurrentStore = &bin;
  testing_support::WriteFile(dir.path() / "T.ADD", bytes);
  MergeCounts m = MergeAddFile(bin, dir.path() / "T.ADD");
  EXPECT_EQ(m.added, 9);
  EXPECT_EQ(m.skipped, 1);
  (void)track;
}

// A file can claim what it likes: only objects it really holds, of kinds that cannot upset the
// store, come in, and their links name live records or nothing.
TEST_F(StoreSide, MergeTakesOnlySoundObjectsAndLinks) {
  store::VsfRecord* track = build.Straight(P(0, 0), P(100, 0));
  store::VsfRecord* name = Name("nazwa");
  auto slot = [](int count, uint16_t kind) {
    store::VsfRecord r{};
    r.count = int8_t(count);
    r.kind = kind;
    return r;
  };
  store::VsfRecord good = slot(1, 0x4001);
  good.end1Link = store::IdOfRecord(track) | 1;  // a live track: kept
  good.end2Link = store::IdOfRecord(name);       // a name cannot be a neighbour
  good.baseLink = 4000 * 128;                    // nothing there
  good.nameLink = store::IdOfRecord(name);
  store::VsfRecord boundary = slot(1, 0x0001), header = slot(1, 0x0002), huge = slot(127, 0x4001),
                   past = slot(3, 0x4001), negative = slot(-5, 0x4001);
  std::string bytes = Slots({&boundary, &header, &huge, &negative, &good, &past, &past});
  const int before = bin.SlotCount();
  MergeCounts m = MergeAddBytes(bin, bytes);
  EXPECT_EQ(m.added, 1);
  ASSERT_EQ(bin.SlotCount(), before + 1);
  store::VsfRecord* in = bin.SlotAt(before);
  EXPECT_EQ(in->end1Link.Get(), store::IdOfRecord(track) | 1);
  EXPECT_EQ(in->end2Link.Get(), 0u);
  EXPECT_EQ(in->baseLink.Get(), 0u);
  EXPECT_EQ(in->nameLink.Get(), store::IdOfRecord(name));

  for (size_t size : {0, 100, 127}) EXPECT_EQ(MergeAddBytes(bin, std::string(size, '\x01')).added, 0) << size;
  store::VsfRecord small = slot(2, 0x4001);  // one slot claiming two
  EXPECT_EQ(MergeAddBytes(bin, Slots({&small})).added, 0);
  EXPECT_EQ(bin.SlotCount(), before + 1);
}

TEST(StoreSideDamaged, NonsenseStoresEndWell) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  store::CurrentStoreScope scope;
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    std::string bytes = testing_support::NonsenseStore(seed, 300);
    std::string other = testing_support::NonsenseStore(seed + 100, 150);
    testing_support::WriteFile(dir.path() / "other.vsf", other);
    store::BinManager s;
    std::string error;
    ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size(), &error), store::VsfLoad::Loaded) << error;
    TrackEndsText(s);
    StampOrthoCode(s, -1);
    CompareWithFile(s, dir.path() / "other.vsf");
    const int before = s.SlotCount();
    MergeCounts m = MergeAddBytes(s, other.substr(128));
    EXPECT_LE(s.SlotCount(), before + 150 + 127);
    EXPECT_GE(m.added, 0);
    for (int n = before; n < s.SlotCount(); ++n) {
      store::VsfRecord* r = s.SlotAt(n);
      // +68 is a base link of lines and placed objects only (text in a name record).
      const bool based = r->Group() >= 4 && r->Group() <= 0xB;
      for (uint32_t link : {r->end1Link.Get(), r->end2Link.Get(), based ? r->baseLink.Get() : 0u})
        EXPECT_TRUE(link == 0 || (link >> 7) < uint32_t(s.SlotCount())) << seed;
    }
    ASSERT_TRUE(s.SaveToFile(dir.path() / "again.vsf", &error)) << error;
  }
}

// The sample's ADD file, sample/vsfdata/Rz_300-1_9_wzor.ADD, is made here (written with
// VARNOLET_WRITE_SAMPLE set): a turnout template of two slots and two file names. Merged into
// the sample store it comes in whole; merged again, the template comes in again and the names
// the store has by then are passed over.
TEST(SampleAddFile, IsMadeHereAndMergesIntoTheSampleStore) {
  // Loading a store sets the origin and the options: they are given back at the end.
  struct Kept {
    double x = store::StoreOriginX, y = store::StoreOriginY;
    uint32_t options = store::OptionWords[0];
    ~Kept() {
      store::StoreOriginX = x, store::StoreOriginY = y;
      store::OptionWords[0] = options;
    }
  } kept;
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  store::CurrentStoreScope scope;
  store::BinManager scratch;
  store::CurrentStore = &scratch;
  store::VsfRecord* records = scratch.Allocate(0x7791, 4, false);
  std::memcpy(static_cast<void*>(records), store::TurnoutTemplateRecord(3), 2 * store::kSlotBytes);
  ASSERT_EQ(records[0].count, 2);
  store::SetCurveText(&records[0], "Rz 300-1:9 wzor");
  std::memset(static_cast<void*>(&records[2]), 0, 2 * store::kSlotBytes);
  records[2].count = records[3].count = 1;
  records[2].kind = 0x2080;  // a pole's include file
  records[3].kind = 0x2004;  // a rail texture
  store::SetRecordText(&records[2], "varnolet/slup-wzor.inc");
  store::SetRecordText(&records[3], "varnolet/szyna-wzor.bmp");
  const std::string made(reinterpret_cast<const char*>(records), 4 * store::kSlotBytes);

  const fs::path vsfdata = testing_support::SourceDir() / "sample" / "vsfdata";
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) testing_support::WriteFile(vsfdata / "Rz_300-1_9_wzor.ADD", made);
  ASSERT_EQ(testing_support::ReadFile(vsfdata / "Rz_300-1_9_wzor.ADD"), made);

  store::BinManager sample;
  ASSERT_EQ(sample.LoadFromFile(vsfdata / "przyklad.vsf"), store::VsfLoad::Loaded);
  store::CurrentStore = &sample;
  const int before = sample.SlotCount();
  MergeCounts first = MergeAddFile(sample, vsfdata / "Rz_300-1_9_wzor.ADD");
  EXPECT_EQ(first.added, 4);
  EXPECT_EQ(first.skipped, 0);
  store::VsfRecord* copy = sample.SlotAt(before);
  EXPECT_EQ(copy->Layer(), 0x77);
  EXPECT_EQ(copy->count, 2);
  EXPECT_EQ(store::GetObjectText(copy), "Rz 300-1:9 wzor");
  // Names come in whole: their text runs over the places lines keep links in.
  EXPECT_EQ(store::GetObjectText(sample.SlotAt(before + 2)), "varnolet/slup-wzor.inc");
  EXPECT_EQ(store::GetObjectText(sample.SlotAt(before + 3)), "varnolet/szyna-wzor.bmp");
  MergeCounts second = MergeAddFile(sample, vsfdata / "Rz_300-1_9_wzor.ADD");
  EXPECT_EQ(second.added, 2);
  EXPECT_EQ(second.skipped, 2);
  EXPECT_EQ(sample.SlotCount(), before + 6);
  // The merged store is written and read back unchanged.
  ASSERT_TRUE(sample.SaveToFile(dir.path() / "razem.vsf"));
  store::BinManager again;
  ASSERT_EQ(again.LoadFromFile(dir.path() / "razem.vsf"), store::VsfLoad::Loaded);
  ASSERT_TRUE(again.SaveToFile(dir.path() / "razem2.vsf"));
  EXPECT_EQ(testing_support::ReadFile(dir.path() / "razem2.vsf"),
            testing_support::ReadFile(dir.path() / "razem.vsf"));
  // The sample's own marked track is its one track end.
  const std::string ends = TrackEndsText(sample);
  EXPECT_EQ(ends.rfind("T,PUWG1992,", 0), 0u) << ends;
  EXPECT_EQ(ends.find("\r\n"), ends.size() - 2) << ends;
  EXPECT_NE(ends.find(",0,Wjazd*A\r\n"), std::string::npos) << ends;
}

}  // namespace
