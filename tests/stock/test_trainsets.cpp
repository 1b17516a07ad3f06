// Train sets between the scenery, the store in VARNOLET.INI and the clipboard; the miniatures of
// vehicles and the repair of their BMP files.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtrainset.h"
#include "stock/Thumbnails.h"
#include "stock/Trainsets.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Loads small sceneries from a scratch folder that is also the working folder. Load overwrites the
// same file and replaces scenery_, so a set returned earlier must not be used after the next call.
class TrainSetTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStatementParser();
    plat::RootPath::ClearCache();
  }
  // Drops the global pointer while the scenery it points to still exists.
  void TearDown() override { CurrentScenery = nullptr; }
  SymTrainSet& Load(const std::string& text) {
    WriteFile(dir_.path() / "scenery" / "t.scn", text);
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\t.scn");
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    SymList* sets = scenery_->List(symtype::TrainSet);
    EXPECT_TRUE(sets && sets->Count() > 0);
    return *static_cast<SymTrainSet*>(sets->ObjectAt(0));
  }
  testing_support::ScratchDir dir_;
  testing_support::WorkingDir cwd_{dir_.path()};
  std::unique_ptr<SymScenery> scenery_;
};

TEST_F(TrainSetTexts, ClipboardAndStoreTextsOfASet) {
  SymTrainSet& set = Load(
      "trainset osobowy t1 20 40\r\n"
      "node -1 0 A dynamic pkp\\en57 x 6bs 0 headdriver 119 0 enddynamic\r\n"
      "node -1 0 B dynamic pkp\\en57 y 6bb -1.25 nobody 0 0 enddynamic\r\n"
      "endtrainset\r\n");
  // The change is made in memory, without a reload, so the texts below must take it from the
  // vehicle's state and not from the line that was read.
  set.firstChild->Next()->SetActive(false);  // switched off in the editor
  const std::string clip = TrainSetClipboardText(set);
  // The set's own type, track and numbers are replaced by neutral values. The 24 characters are
  // the 22 of the header and its CR LF.
  EXPECT_EQ(clip.substr(0, 24), "trainset none none 0 0\r\n");
  EXPECT_NE(clip.find("node -1 0 A dynamic pkp\\en57 x 6bs 0 headdriver 119 0 enddynamic"), std::string::npos)
      << clip;
  EXPECT_NE(clip.find("//node -1 0 B dynamic pkp\\en57 y 6bb -1.25 nobody 0 0 enddynamic"), std::string::npos)
      << clip;
  EXPECT_EQ(clip.substr(clip.size() - 13), "endtrainset\r\n");
  const auto lines = StoredVehicleLines(set);
  ASSERT_EQ(lines.size(), 2u);
  // Stored lines carry no line end, and the "//" is what keeps the vehicle disabled in the store.
  EXPECT_EQ(lines[1], "//node -1 0 B dynamic pkp\\en57 y 6bb -1.25 nobody 0 0 enddynamic");

  // The store's texts parse back into a set with the same (enabled) vehicles.
  SymTrainSet& back = Load(StoredSetListText("TRAINSET3", lines));
  // The section name passed to StoredSetListText takes the place of the track and comes back in
  // small letters.
  EXPECT_EQ(back.track, "trainset3");
  // front() needs a line to exist, so an empty result stops the test here.
  ASSERT_FALSE(StoredVehicleLines(back).empty());
  EXPECT_EQ(StoredVehicleLines(back).front(), lines.front());
  // Each line gets its CR LF here, between the neutral header and the end word.
  EXPECT_EQ(StoredSetReplaceText({"a", "b"}), "trainset none none 0 0\r\na\r\nb\r\nendtrainset\r\n");
}

TEST_F(TrainSetTexts, StoreSectionsKeysAndDescriptions) {
  plat::IniFile ini(dir_.path() / "VARNOLET.INI");
  // Sections 0 and 2 are taken, so 1 is the lowest free number. TRAINSET9 is just a key in the
  // list of descriptions, with no section behind it.
  ini.WriteString("TRAINSET0", "00", "x");
  ini.WriteString("TRAINSET2", "00", "y");
  ini.WriteString("TRAINSET", "TRAINSET9", "key without its section");
  EXPECT_EQ(StoreVehicleLines(ini, {"l0", "l1"}, std::string(81, 'd')), "TRAINSET1");
  // A description of 81 characters is cut to 77 plus three dots, 80 in total; one of exactly 80
  // stays whole.
  EXPECT_EQ(ini.ReadString("TRAINSET", "TRAINSET1", ""), std::string(77, 'd') + "...");
  EXPECT_EQ(ShortenedDescription(std::string(80, 'e')), std::string(80, 'e'));
  EXPECT_EQ(ReadStoredSet(ini, "TRAINSET1"), (std::vector<std::string>{"l0", "l1"}));
  // Keys have at least two digits and grow to three from 100 on.
  for (auto [i, key] : {std::pair{0, "00"}, {9, "09"}, {10, "10"}, {99, "99"}, {100, "100"}})
    EXPECT_EQ(StoreKey(i), key);
  // Reading stops at the first gap.
  ini.WriteString("TRAINSET1", "03", "after a gap");
  // Keys 00 and 01 are there and 02 is missing, so 03 is not reached.
  EXPECT_EQ(ReadStoredSet(ini, "TRAINSET1").size(), 2u);
  const auto sets = StoredSets(ini);
  // A set is listed when it has both a section and a description. TRAINSET0 and TRAINSET2 lack the
  // description, TRAINSET9 lacks the section.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].first, "TRAINSET1");
}

TEST(TrainSetWords, CaptionsPrefixesAndLeadWords) {
  EXPECT_EQ(TrainSetCaption("SCENERY\\rozklady\\r1.txt"), "rozklady\\r1");
  EXPECT_EQ(TrainSetCaption("osobowy"), "osobowy");
  // "none" and "rozklad" give no prefix. Otherwise the part after the last separator of either
  // kind is used, so an empty name still yields the bare ": ".
  EXPECT_EQ(StartListPrefix("none"), "");
  EXPECT_EQ(StartListPrefix("rozklad"), "");
  EXPECT_EQ(StartListPrefix("rozklady\\linia/r1"), "r1: ");
  EXPECT_EQ(StartListPrefix(""), ": ");
  SymNodeDynamic v(nullptr);
  EXPECT_EQ(LeadVehicleWord(nullptr), "no");
  // The end of the model's name goes before the occupancy: "6bsdumb" with a head driver is "dumb".
  // A model that is nothing but "WRAK" has no name before the suffix and is judged by its
  // occupancy.
  for (auto [occupancy, model, word] : {std::tuple{2, "6bs", "head"},
                                        {3, "6bs", "rear"},
                                        {4, "6bs", "pass"},
                                        {5, "6bs", "cond"},
                                        {1, "6bs", "no"},
                                        {2, "6bsdumb", "dumb"},
                                        {2, "201eWRAK", "wrak"},
                                        {2, "WRAK", "head"}}) {
    v.occupancy = static_cast<uint8_t>(occupancy);
    v.files.model = model;
    EXPECT_EQ(LeadVehicleWord(&v), word) << model;
  }
}

// A 24-bit BMP of w x h pixels of one colour, with `extra` bytes after the pixels.
std::string Bmp(int w, int h, uint32_t offset = 54, int extra = 0) {
  // BMP rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes, stored as 32.
  const int row = (3 * w + 3) / 4 * 4;
  std::string b(offset + row * h + extra, '\0');
  // Writes the lowest n bytes of v, least significant first, as BMP headers need: 1016 becomes F8
  // 03 00 00.
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, offset, 4);
  // The info header follows the 14 bytes of the file header, so pixels at 54 mean a header of 40
  // bytes and pixels at 122 one of 108.
  put(14, offset == 54 ? 40 : 108, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, row * h, 4);
  for (size_t i = offset; i < offset + row * h; ++i) b[i] = static_cast<char>(0x80);
  return b;
}

// These tests need no scenery, just pictures under textures/mini in the working folder and a path
// cache without earlier answers.
class Miniatures : public ::testing::Test {
 protected:
  void SetUp() override { plat::RootPath::ClearCache(); }
  void Mini(const std::string& name, const std::string& bytes) {
    WriteFile(dir_.path() / "textures" / "mini" / name, bytes);
  }
  testing_support::ScratchDir dir_;
  testing_support::WorkingDir cwd_{dir_.path()};
};

TEST_F(Miniatures, PicturesAreFoundByNamesThenFolder) {
  Mini("ET22.bmp", Bmp(40, 30));
  Mini("DESC.bmp", Bmp(20, 30));
  Mini("en57-s.bmp", Bmp(50, 30));
  Mini("tall.bmp", Bmp(10, 45));
  Mini("broken.bmp", "BM not a picture");
  MiniPictures minis(nullptr);
  // EN71-S has no picture of its own here and is given that of EN57-S, found although the file's
  // name is in small letters. "-" means that there is no picture.
  EXPECT_EQ(MiniPictures::MiniPictureFile("EN71-S"), "textures\\mini\\EN57-S.bmp");
  EXPECT_EQ(MiniPictures::MiniPictureFile("SM42"), "-");
  // The pictures differ in width, so the width tells which one was chosen. In "ET22,desc" the
  // later name wins, "xx" falls back to the last part of the folder, and the picture 45 pixels
  // high is refused when a large one is asked for.
  struct Case {
    const char *folder, *names;
    bool large;
    int width;  // 0: none
  } cases[] = {
      {"PKP\\ET22", "ET22", false, 40}, {"PKP\\ET22", "ET22,desc", false, 20},
      {"PKP\\ET22", "xx", false, 40},   {"PKP\\EN71", "EN71-S", false, 50},
      {"PKP\\X", "tall", true, 0},      {"PKP\\X", "tall", false, 10},
      {"PKP\\X", "broken", false, 0},   {"PKP\\Y", "", false, 0},
  };
  for (const Case& c : cases) {
    const QImage* p = minis.MiniBitmap(c.folder, c.names, c.large);
    EXPECT_EQ(p ? p->width() : 0, c.width) << c.folder << " " << c.names;
  }
}

TEST_F(Miniatures, StripsAddScaledWidths) {
  Mini("A.bmp", Bmp(40, 30));
  Mini("B.bmp", Bmp(30, 60));
  Mini("C.bmp", Bmp(11, 45));
  MiniPictures minis(nullptr);
  SymDynamic a, b, c;
  a.folder = "X\\A", b.folder = "X\\B", c.folder = "X\\C";
  QImage strip;
  // Each call appends one vehicle to the same image, scaled to a height of 30: A keeps 40, B is
  // halved to 15 and C shrinks to 7.
  for (SymDynamic* v : {&a, &b, &c}) minis.DrawThumbnail(*v, strip, false, false, true);
  EXPECT_EQ(strip.size(), QSize(40 + 15 + 7, 30));  // 11 * 30 / 45 = 7.33 rounds to 7
  // The picture itself is grey, yet the lowest pixel on the left is white. The mask drops the
  // alpha byte.
  EXPECT_EQ(strip.pixel(0, 29) & 0xFFFFFFu, 0xFFFFFFu);
  QImage large;
  for (SymDynamic* v : {&a, &b}) minis.DrawThumbnail(*v, large, false, true, true);
  // Large strips are 60 high, so A is doubled to 80 and B keeps its 30.
  EXPECT_EQ(large.size(), QSize(80 + 30, 60));
  QImage one;
  minis.DrawVehicleMini("X\\C", "", false, false, one);
  // The exact width is 14.67. This path cuts it to 14, where the rounding used for strips would
  // give 15.
  EXPECT_EQ(one.size(), QSize(14, 60));  // 11 * 60 / 45 truncated
  // Without any picture and without "other.bmp" nothing is drawn.
  SymDynamic none;
  none.folder = "Y";
  QImage empty;
  minis.DrawThumbnail(none, empty, false, false, true);
  EXPECT_EQ(empty.width(), 0);
}

TEST_F(Miniatures, DamagedBitmapsAreRepairedThroughAReplace) {
  Mini("long.bmp", Bmp(10, 30, 54, 2));          // 1016 bytes: cut to 1014
  Mini("good.bmp", Bmp(10, 30, 54, 900 - 960));  // a multiple of 30 after the header: left
  std::string big = Bmp(10, 30, 122, 1);
  Mini("big.bmp", big);  // larger header: turned into the plain one
  std::string lying = Bmp(10, 30, 54, 1);
  // 64 rows of 32 bytes would need 2048 bytes of pixels, but there are 961.
  lying[22] = static_cast<char>(0x40);  // claims 64 rows: fewer pixels than that, left
  Mini("lying.bmp", lying);
  std::string negative = Bmp(10, 30, 54, 1);
  // Byte 25 is the highest byte of the height, and its top bit is the sign.
  negative[25] = static_cast<char>(0x80);  // a negative height: left
  Mini("negative.bmp", negative);
  Mini("short.bmp", "BM");
  Mini("fixed.bmp", Bmp(10, 30, 54, 0).substr(0, 1014));  // already right
  std::string error;
  // The two repaired files are long.bmp and big.bmp.
  EXPECT_EQ(RepairMiniBitmaps(&error), 2) << error;
  const fs::path mini = dir_.path() / "textures" / "mini";
  const std::string repaired = ReadFile(mini / "long.bmp");
  ASSERT_EQ(repaired.size(), 1014u);
  // The stored sizes must follow the cut: 54 + 32 * 30 = 1014 for the file and 960 for the pixels.
  // Two bytes are enough to read such values.
  EXPECT_EQ(static_cast<uint8_t>(repaired[2]) | static_cast<uint8_t>(repaired[3]) << 8, 1014);
  EXPECT_EQ(static_cast<uint8_t>(repaired[34]) | static_cast<uint8_t>(repaired[35]) << 8, 960);
  const std::string plain = ReadFile(mini / "big.bmp");
  ASSERT_EQ(plain.size(), 1014u);
  EXPECT_EQ(static_cast<uint8_t>(plain[10]), 54);
  EXPECT_EQ(static_cast<uint8_t>(plain[14]), 40);
  // The pixels move from 122 to 54 without a change.
  EXPECT_EQ(plain.substr(54), big.substr(122, 960));
  EXPECT_EQ(ReadFile(mini / "lying.bmp"), lying);
  EXPECT_EQ(ReadFile(mini / "negative.bmp"), negative);
  // A name with another extension would be a temporary file left behind by the replacing.
  for (const auto& e : fs::directory_iterator(mini)) EXPECT_EQ(e.path().extension(), ".bmp") << e.path();
  // Repaired files need no further repair, so a second run changes nothing.
  EXPECT_EQ(RepairMiniBitmaps(&error), 0);
}

}  // namespace
