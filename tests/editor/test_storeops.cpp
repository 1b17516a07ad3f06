// The small whole-store operations over built stores: cant, duplicate pole models, statistics
// lines and their file, textures from a position list (damaged lists included), the texture copy
// and the W28 update with its second run and on a damaged store.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/Storeops.h"
#include "platform/Cp1250Literal.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/DamagedSamples.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

using store::VsfRecord;
using testing_support::M;
using testing_support::P;
using testing_support::StoreBuilder;

namespace {

using testing_support::Bytes;

// Only objects placed on a record by the track (kind bit 0x80) that are no poles get the lock;
// a second run counts nothing and changes nothing.
TEST(StoreOps, HeightLockTakesPlacedObjectsOnARecordButNoPoles) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* track = b.Straight(P(0, 0, 100), P(100, 0, 100));
  VsfRecord* signal = b.store.Allocate(0x9080, 1, false);
  signal->nameLink = store::IdOfRecord(track);
  VsfRecord* house = b.store.Allocate(0xA080, 1, false);
  house->nameLink = store::IdOfRecord(track);
  VsfRecord* loose = b.store.Allocate(0xA080, 1, false);  // no parent
  VsfRecord* free = b.store.Allocate(0xA000, 1, false);   // not placed by the track
  free->nameLink = store::IdOfRecord(track);
  VsfRecord* pole = b.Pole(P(10, 3), track, b.FileRecord(0x2080, "slup.inc"));
  pole->kind = uint16_t(pole->kind | 0x80);
  EXPECT_EQ(editor::LockObjectHeights(s), 2);
  EXPECT_EQ(signal->kind.Get(), 0x90C0);
  EXPECT_EQ(house->kind.Get(), 0xA0C0);
  EXPECT_EQ(loose->kind.Get(), 0xA080);
  EXPECT_EQ(free->kind.Get(), 0xA000);
  EXPECT_FALSE(pole->kind & 0x40);
  const std::string after = Bytes(s);
  EXPECT_EQ(editor::LockObjectHeights(s), 0);
  EXPECT_EQ(Bytes(s), after);
}

TEST(StoreOps, CantStaysOnlyWhereCurveParametersStandBehindIt) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* params = b.CurveParams(P(0, 0), P(50, 0), P(50, 100), P(100, 10), P(10, 0), M(10), P(90, 8), M(10));
  VsfRecord* kept = b.Straight(P(0, 0), P(10, 0));
  kept->baseLink = store::IdOfRecord(params);
  kept->end1Byte = 5;
  VsfRecord* bare = b.Straight(P(0, 5), P(10, 5));
  bare->end2Byte = -3;
  EXPECT_EQ(editor::ZeroCantWithoutParams(s).caption, std::string("Odcinki z wyzerowanymi przechyłkami: 1"_cp));
  EXPECT_EQ(kept->end1Byte, 5);
  EXPECT_EQ(bare->end2Byte, 0);
}

TEST(StoreOps, PolesOfDuplicateModelsFoldIntoTheFirst) {
  store::BinManager s;
  StoreBuilder b(s);
  std::vector<VsfRecord*> models = b.PoleFiles({"slup", "inny", "slup", "slup"});
  VsfRecord* track = b.Straight(P(0, 0), P(100, 0));
  VsfRecord* p1 = b.Pole(P(1, 3), track, models[2]);
  VsfRecord* p2 = b.Pole(P(2, 3), track, models[3]);
  VsfRecord* p3 = b.Pole(P(3, 3), track, models[1]);
  p2->word84 = p2->word84 | 5u;
  EXPECT_EQ(editor::FoldDuplicatePoleModels(s).caption, std::string("Liczba zmienionych wskaźników: 2"_cp));
  EXPECT_EQ(p1->word84.Get(), store::IdOfRecord(models[0]));
  EXPECT_EQ(p2->word84.Get(), store::IdOfRecord(models[0]) | 5u);
  EXPECT_EQ(p3->word84.Get(), store::IdOfRecord(models[1]));
  EXPECT_EQ(models[3]->count, 1);  // the duplicates stay
}

TEST(StoreOps, StatisticsLinesKeepHugeLengthsWhole) {
  uint32_t counts[256] = {};
  int64_t lengths[256] = {};
  std::string names[256];
  counts[0x40] = 5, lengths[0x40] = 1234567, names[0x40] = "tory";
  counts[0x90] = 2, names[0x90] = "semafory";
  counts[0x41] = 1, lengths[0x41] = 3000000000000LL;  // 3 000 000 km: past 32 bits of millimetres
  counts[0x20] = 9;                                   // below 0x30: not listed
  std::vector<std::string> lines = editor::StatisticsLines(counts, lengths, names);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "0x40\t5\t1.235\ttory");
  EXPECT_EQ(lines[1], "0x41\t1\t3000000\t");
  EXPECT_EQ(lines[2], "0x90\t2\t\tsemafory");
  EXPECT_EQ(editor::KilometresText(1500000), "1.5");
  EXPECT_EQ(editor::KilometresText(400), "0");
}

TEST(StoreOps, StatisticsFileIsWrittenWholeOrNotAtAll) {
  store::BinManager s;
  StoreBuilder b(s);
  b.Straight(P(0, 0), P(400, 0));
  testing_support::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  std::string error;
  ASSERT_TRUE(editor::WriteStatistics(s, dir / "stat.txt", &error)) << error;
  std::ifstream in(dir / "stat.txt", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.rfind("0x40\t1\t0.4\t", 0), 0u) << text;
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_FALSE(editor::WriteStatistics(s, dir / "missing" / "stat.txt", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(StoreOps, TexturesFromAPositionList) {
  EXPECT_EQ(editor::TextureKey(int32_t(-8192 * 12.7), int32_t(8192 * 3.9)), "12,3");
  store::BinManager s;
  StoreBuilder b(s);
  auto object = [&](double x, double y) {
    VsfRecord* r = s.Allocate(0xA000, 1, false);
    r->points[1] = P(x, y);
    return r;
  };
  VsfRecord* first = object(-12.7, 3.9);
  VsfRecord* second = object(-12.2, 3.1);  // the same key
  VsfRecord* third = object(-40, 7);
  VsfRecord* fourth = object(-41, 7);
  std::string list = "12,3=dom.bmp\r\nno equals sign\r\n40,7=dom.bmp\n41,7=dach.bmp\r\n=empty key\r\n99,99=gone.bmp\r\n";
  list += std::string(1 << 20, 'x') + "=huge\r\n";
  std::string leftover;
  ASSERT_FALSE(editor::TexturesFromList(s, list, &leftover).Refused());
  ASSERT_GE(first->word88.Get(), 128u);
  EXPECT_EQ(second->word88.Get(), 0u);
  EXPECT_EQ(third->word88.Get(), first->word88.Get());  // one record per texture name
  VsfRecord* tex = s.RecordAt(fourth->word88);
  ASSERT_TRUE(tex);
  EXPECT_EQ(tex->kind.Get(), 0x21A0);
  EXPECT_EQ(store::ReadNameText(tex), "dach.bmp");
  EXPECT_EQ(leftover.rfind("no equals sign\r\n=empty key\r\n99,99=gone.bmp\r\n", 0), 0u);
  EXPECT_EQ(leftover.size(), std::string("no equals sign\r\n=empty key\r\n99,99=gone.bmp\r\n").size() + (1 << 20) + 7);

  // A missing list and an unwritable leftover file leave the store as it was.
  store::BinManager t;
  StoreBuilder tb(t);
  VsfRecord* o = t.Allocate(0xA000, 1, false);
  o->points[1] = P(-1, 1);
  testing_support::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  const std::string before = Bytes(t);
  EXPECT_TRUE(editor::TexturesFromFile(t, dir).Refused());
  EXPECT_EQ(Bytes(t), before);
  std::ofstream(dir / "inctex.txt", std::ios::binary) << "1,1=a.bmp\r\n2,2=b.bmp\r\n";
  std::filesystem::create_directories(dir / "inctex-.txt");  // a folder where the file should go
  EXPECT_TRUE(editor::TexturesFromFile(t, dir).Refused());
  EXPECT_EQ(o->word88.Get(), 0u);
  EXPECT_EQ(Bytes(t), before) << "the texture records made leave no slots behind";
  std::filesystem::remove_all(dir / "inctex-.txt");
  const editor::ToolOutcome done = editor::TexturesFromFile(t, dir);
  ASSERT_FALSE(done.Refused());
  // The result says how many objects took a texture and where the unused line went.
  EXPECT_NE(done.caption.find("obiektów: 1"_cp), std::string::npos) << done.caption;
  EXPECT_NE(done.caption.find("(1) zapisano w inctex-.txt"), std::string::npos) << done.caption;
  EXPECT_GE(o->word88.Get(), 128u);
  std::ifstream in(dir / "inctex-.txt", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "2,2=b.bmp\r\n");
}

// Lines of one key go to the objects of that place in the order of the lines, each once; a
// texture record the store has already is used, and the lines left over keep their order.
TEST(StoreOps, TexturesOfOneKeyAreTakenInTheOrderOfTheLines) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* known = s.Allocate(0x21A0, 1, false);
  store::SetRecordText(known, "b.bmp");
  std::vector<VsfRecord*> objects;
  for (int i = 0; i < 2; ++i) {
    objects.push_back(s.Allocate(0xA000, 1, false));
    objects.back()->points[1] = P(-5, 5);
  }
  const std::string list = "5,5=a.bmp\r\n6,6=x.bmp\r\n5,5=b.bmp\r\n\r\n5,5=c.bmp\r\n";
  std::string leftover;
  ASSERT_FALSE(editor::TexturesFromList(s, list, &leftover).Refused());
  VsfRecord* a = s.RecordAt(objects[0]->word88);
  ASSERT_TRUE(a);
  EXPECT_EQ(store::ReadNameText(a), "a.bmp");
  EXPECT_EQ(objects[1]->word88.Get(), store::IdOfRecord(known));
  EXPECT_EQ(leftover, "6,6=x.bmp\r\n\r\n5,5=c.bmp\r\n");
}

// A texture record made anew takes the first free slot, as it would without the list's pass
// having looked for it, the next one goes behind the store; a line ended by a CR alone is a line;
// a refusal puts back every byte.
TEST(StoreOps, NewTextureRecordsTakeTheFirstFreeSlotAndARefusalPutsBackEveryByte) {
  store::BinManager s;
  StoreBuilder b(s);
  std::vector<VsfRecord*> objects;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(s.Allocate(0xA000, 1, false));
    objects.back()->points[1] = P(-1.0 - i, 1);
  }
  VsfRecord* gone = s.Allocate(0xA000, 1, false);
  s.Allocate(0xA000, 1, false);  // a record behind the hole
  const int hole = store::SlotOf(gone);
  store::ClearSlot(gone);
  s.ResetHints();
  const int end = s.SlotCount();
  std::string leftover;
  ASSERT_FALSE(editor::TexturesFromList(s, "1,1=a.bmp\r2,1=b.bmp\r\n3,1=a.bmp\n", &leftover).Refused());
  EXPECT_EQ(leftover, "");
  EXPECT_EQ(objects[0]->word88.Get(), uint32_t(hole) * 128u);
  EXPECT_EQ(objects[1]->word88.Get(), uint32_t(end) * 128u);
  EXPECT_EQ(objects[2]->word88.Get(), objects[0]->word88.Get());
  EXPECT_EQ(objects[3]->word88.Get(), 0u);

  testing_support::ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();
  std::ofstream(dir / "inctex.txt", std::ios::binary) << "4,1=c.bmp\r\n";
  std::filesystem::create_directories(dir / "inctex-.txt");
  const std::string before = Bytes(s);
  EXPECT_TRUE(editor::TexturesFromFile(s, dir).Refused());
  // The record made for it is gone again: its slot stays behind the store as a free one.
  const std::string after = Bytes(s);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(after.find_first_not_of('\0', before.size()), std::string::npos);
}

TEST(StoreOps, TextureCopyRefusesAndCounts) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* model = b.FileRecord(0x20A0, "dom.inc");
  VsfRecord* tex = b.FileRecord(0x21A0, "dom.bmp");
  auto object = [&](VsfRecord* m) {
    VsfRecord* r = s.Allocate(0xA000, 1, false);
    r->word84 = m ? store::IdOfRecord(m) : 0u;
    return r;
  };
  VsfRecord* source = object(model);
  VsfRecord* like = object(model);
  VsfRecord* other = object(nullptr);
  const std::string before = Bytes(s);
  EXPECT_EQ(editor::CopyTexture(s, nullptr).refusal, std::string("Zaznacz obiekt punktowy z teksturą."_cp));
  EXPECT_EQ(editor::CopyTexture(s, source).refusal, std::string("Ten obiekt nie ma ustawionej tekstury!"_cp));
  EXPECT_EQ(Bytes(s), before);
  source->word88 = store::IdOfRecord(tex);
  EXPECT_EQ(editor::CopyTexture(s, source).caption,
            std::string("Skopiowanych definicji tekstur: 1, poprawionych: 0"_cp));
  EXPECT_EQ(like->word88.Get(), store::IdOfRecord(tex));
  EXPECT_EQ(other->word88.Get(), 0u);
}

TEST(StoreOps, W28SignsMoveToOneIncludeAndARerunChangesNothing) {
  store::BinManager s;
  StoreBuilder b(s);
  VsfRecord* v3 = b.FileRecord(0x2490, "IP\\PKP\\W28-R3.inc");
  VsfRecord* v5 = b.FileRecord(0x2090, "ip/pkp/w28-r5.inc");
  VsfRecord* sign3 = b.Signal(0, P(0, 0), nullptr, v3);
  VsfRecord* sign5 = b.Signal(0, P(5, 0), nullptr, v5);
  EXPECT_EQ(editor::UpdateW28Signs(s).caption, std::string("Zaktualizowano W28: 2"_cp));
  EXPECT_EQ(store::ReadNameText(v3), "PKP/W28.inc");
  EXPECT_EQ(store::ReadNameText(v5), "ip/pkp/w28-r5.inc//delete");
  for (VsfRecord* sign : {sign3, sign5}) {
    EXPECT_EQ(sign->word84.Get(), store::IdOfRecord(v3));
    EXPECT_EQ(sign->kind & 7, 2);
  }
  VsfRecord* t3 = s.RecordAt(sign3->word88);
  VsfRecord* t5 = s.RecordAt(sign5->word88);
  ASSERT_TRUE(t3 && t5);
  EXPECT_EQ(store::ReadNameText(t3), "W28-R3");
  EXPECT_EQ(store::ReadNameText(t5), "W28-R5");
  EXPECT_EQ(t3->kind.Get(), 0x2590);
  const int slotCount = s.SlotCount();
  const std::string after = Bytes(s);
  editor::UpdateW28Signs(s);
  EXPECT_EQ(s.SlotCount(), slotCount);
  EXPECT_EQ(store::ReadNameText(v5), "ip/pkp/w28-r5.inc//delete");
  EXPECT_EQ(Bytes(s), after);
}

// A damaged sample store whose free slot counts the slot behind it, which counts eleven: the
// records the update makes go elsewhere, and every record the store held is held after it.
TEST(StoreOps, W28UpdateOnAFreeRunLosesNoRecord) {
  std::string bytes;
  for (const testing_support::StoreFile& f : testing_support::SampleStoreFiles())
    if (f.name == "rozjazdy.vsf") bytes = f.bytes;
  ASSERT_GT(bytes.size(), 8u * 128);
  bytes[128 + 116] = 0x2D;
  for (int k = 0; k < 4; ++k) bytes[6 * 128 + k] = "\x02\x0F\x00\x00"[k];
  bytes[7 * 128] = 0x0B;
  store::CurrentStoreScope scope;
  store::BinManager s;
  store::CurrentStore = &s;
  ASSERT_EQ(s.LoadFromBytes(bytes.data(), bytes.size()), store::VsfLoad::Loaded);
  const std::map<int, std::string> before = testing_support::StoreRecords(s);
  const editor::ToolOutcome o = editor::UpdateW28Signs(s);
  EXPECT_EQ(o.caption, std::string("Zaktualizowano W28: 0"_cp));
  const std::map<int, std::string> after = testing_support::StoreRecords(s);
  for (const auto& [n, b] : before) EXPECT_TRUE(after.count(n)) << "record nr " << n << " lost";
  // The load cut the free run at record 7, which it read and gave a count of one (it counted
  // eleven, over the records behind it): the passes walk it as the load does, and the notice says so.
  EXPECT_TRUE(after.count(7));
  const store::LoadDamage& d = s.Damage();
  EXPECT_EQ(d.freeRunCut, std::vector<int>{6});
  EXPECT_NE(std::find(d.repaired.begin(), d.repaired.end(), 7), d.repaired.end());
  EXPECT_NE(s.LoadNotice().find("Wolne sloty"), std::string::npos) << s.LoadNotice();
}

}  // namespace
