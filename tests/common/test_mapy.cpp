/*
 * Checks how TMapy finds, decodes, caches and discards map tiles kept as JPEG files under a base
 * folder. Each test writes tiles into a scratch directory, builds a TMapy on a base path and asks
 * GetTile for a tile by path and width, with a flag that forces a reload. The returned pointer,
 * the two counters and the files left on disk then tell what happened. Tests often delete or
 * replace a file between two calls, so the second answer shows whether memory or disk was used.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <random>
#include <string>

#include "common/Mapy.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScratchDir;
using testing_support::WorkingDir;
using testing_support::WriteFile;

namespace {

// A noisy JPEG (noise keeps it above the size of a broken download), padded after its end
// marker to `padTo` bytes when asked.
std::string NoisyJpeg(int w, int h, size_t padTo = 0, unsigned seed = 1) {
  QImage img(w, h, QImage::Format_RGB32);
  // The fixed seed gives the same pixels on each run, so sizes that depend on compression stay
  // repeatable.
  std::mt19937 gen(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, gen() & 0xFFFFFF);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 90);
  std::string s(bytes.constData(), size_t(bytes.size()));
  // Padding only lengthens: a picture already larger than `padTo` keeps its size.
  if (s.size() < padTo) s.append(padTo - s.size(), '\0');
  return s;
}

class Mapy : public ::testing::Test {
 protected:
  ScratchDir root;
  // Must stay declared after `root`: members are built in order, and this one needs the path of a
  // directory that already exists.
  WorkingDir cwd{root.path()};
  fs::path Tile(const std::string& name) { return root / ("gisdata/" + name); }
  void Put(const std::string& name, const std::string& bytes) { WriteFile(Tile(name), bytes); }
};

}  // namespace

TEST_F(Mapy, CachedTilesAreDecodedOnce) {
  Put("pl500px/05000500.jpg", NoisyJpeg(64, 64, 5000));
  TMapy m("gisdata\\");
  const QImage* a = m.GetTile("pl500px\\05000500.jpg", 500, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width(), 64);
  // With the file gone, the same pointer can only come from memory.
  fs::remove(Tile("pl500px/05000500.jpg"));
  EXPECT_EQ(m.GetTile("PL500PX\\05000500.JPG", 500, false), a);  // found without regard to case
  // A reload goes back to the disk, finds nothing and gives up the cached picture. The entry
  // itself stays, now as a missing tile, so the count below is still 1.
  EXPECT_EQ(m.GetTile("pl500px\\05000500.jpg", 500, true), nullptr);
  EXPECT_EQ(m.EntryCount(), 1);
}

TEST_F(Mapy, MissingTilesAreRememberedUntilReload) {
  TMapy m("gisdata\\");
  EXPECT_EQ(m.GetTile("pl500px\\05000500.jpg", 500, false), nullptr);
  Put("pl500px/05000500.jpg", NoisyJpeg(64, 64, 5000));
  // The file exists by now, but the remembered miss answers first; only the reload on the next
  // line looks at the disk again.
  EXPECT_EQ(m.GetTile("pl500px\\05000500.jpg", 500, false), nullptr);
  EXPECT_NE(m.GetTile("pl500px\\05000500.jpg", 500, true), nullptr);
}

TEST_F(Mapy, BrokenAndMisplacedFiles) {
  struct {
    const char* what;
    std::string bytes;
    // The width passed to GetTile, not the width of the picture.
    int width;
    // `answered`: GetTile returns a picture; `kept`: the file is still on disk afterwards. The two
    // are independent: 600 px asked as 500 is answered although its file is deleted, while 6000
    // bytes of no picture give nullptr and stay.
    bool answered, kept;
  } rows[] = {
      {"4999 bytes of a whole picture: a small tile", NoisyJpeg(32, 32, 4999), 500, true, true},
      {"4999 bytes that are no picture: a broken download", std::string(4999, 'x'), 500, false, false},
      {"0 bytes: a placeholder waiting for its download", "", 500, false, true},
      {"5000 bytes", NoisyJpeg(32, 32, 5000), 500, true, true},
      {"600 px asked as 500", NoisyJpeg(600, 8, 5000), 500, true, false},
      {"600 px asked as 1000", NoisyJpeg(600, 8, 5000), 1000, true, true},
      {"not a picture", std::string(6000, 'x'), 500, false, true},
      {"cut picture: decoded as far as it goes", NoisyJpeg(200, 200).substr(0, 5200), 500, true, true},
      {"wider than 8192 px", NoisyJpeg(9000, 1, 5000), 1000, false, true},
  };
  int n = 0;
  for (const auto& r : rows) {
    std::string name = "pl500px/0500050" + std::to_string(n++) + ".jpg";
    Put(name, r.bytes);
    // A fresh cache and a new file name for each row, so no row sees the entry of another.
    TMapy m("gisdata\\");
    std::string path = name;
    // Index 7 is the slash just after the seven characters of "pl500px".
    path[7] = '\\';
    const QImage* img = m.GetTile(path, r.width, false);
    EXPECT_EQ(img != nullptr, r.answered) << r.what;
    EXPECT_EQ(fs::exists(Tile(name)), r.kept) << r.what;
    // What does not decode stays missing until a reload: the file is not read again.
    Put(name, NoisyJpeg(32, 32, 5000));
    EXPECT_EQ(m.GetTile(path, r.width, false), img) << r.what;
  }
}

TEST_F(Mapy, TilePathsStayBelowTheBaseFolder) {
  // Five bytes that are no picture: inside the base folder such a file would be deleted as a
  // broken download, so its survival shows that it was left alone.
  WriteFile(root / "outside/05000500.jpg", "small");
  // Makes the pl500px folder exist, which create_symlink needs and does not do itself.
  WriteFile(root / "gisdata/pl500px/x", "");
  fs::create_symlink(root / "outside/05000500.jpg", Tile("pl500px/05000501.jpg"));
  fs::create_directories(Tile("pl500px/05000502.jpg"));
  TMapy m("gisdata\\");
  for (const char* path :
       {"..\\outside\\05000500.jpg", "pl500px\\..\\..\\outside\\05000500.jpg", "/outside/05000500.jpg",
        "C:\\outside\\05000500.jpg", "pl500px\\05000501.jpg", "pl500px\\05000502.jpg"})
    EXPECT_EQ(m.GetTile(path, 500, false), nullptr) << path;
  EXPECT_EQ(ReadFile(root / "outside/05000500.jpg"), "small");  // a link's target is never deleted
  EXPECT_TRUE(fs::is_symlink(Tile("pl500px/05000501.jpg")));
  EXPECT_TRUE(fs::is_directory(Tile("pl500px/05000502.jpg")));
}

TEST_F(Mapy, EvictsTheFarthestTile) {
  TMapy m("gisdata\\");
  // 100 tiles around column 500, row 500 (codes 05000500 and on): 10 x 10, then one more.
  std::string jpeg = NoisyJpeg(8, 8, 5000);
  // Four digits of column, then four of row: (510, 500) gives "pl500px\05100500.jpg".
  auto code = [](int col, int row) {
    char s[32];
    std::snprintf(s, sizeof s, "pl500px\\%04d%04d.jpg", col, row);
    return std::string(s);
  };
  for (int i = 0; i < 100; ++i) {
    // Columns and rows both run from 495 to 504; i = 57 is column 502, row 500.
    std::string p = code(495 + i % 10, 495 + i / 10);
    Put(p.substr(0, 7) + "/" + p.substr(8), jpeg);
    ASSERT_NE(m.GetTile(p, 500, false), nullptr);
  }
  EXPECT_EQ(m.ImageCount(), 100);
  // A missing tile does not start an eviction.
  EXPECT_EQ(m.GetTile(code(1, 1), 500, false), nullptr);
  // EntryCount includes missing tiles, ImageCount only decoded ones: 101 against 100.
  EXPECT_EQ(m.EntryCount(), 101);
  Put("pl500px/05000501.jpg", jpeg);  // already cached: it is tile (500, 501)
  Put("pl500px/05100500.jpg", jpeg);
  // This makes 102 entries and 101 pictures; dropping one missing tile and one picture brings both
  // counts to 100.
  ASSERT_NE(m.GetTile(code(510, 500), 500, false), nullptr);
  // The missing tile at (1, 1) was farthest, then (495, 495) at 15 + 5 = 20 before (495, 504)
  // at 15 + 4. With the files gone, what is still cached answers from memory.
  EXPECT_EQ(m.EntryCount(), 100);
  EXPECT_EQ(m.ImageCount(), 100);
  fs::remove_all(root / "gisdata");
  EXPECT_EQ(m.GetTile(code(495, 495), 500, false), nullptr);
  // Measured from (510, 500), these lie at 19, 19, 10 and 0, all nearer than the evicted tile at
  // 20.
  for (auto [c, r] : {std::pair{495, 504}, {496, 495}, {504, 504}, {510, 500}})
    EXPECT_NE(m.GetTile(code(c, r), 500, false), nullptr) << c << "," << r;
}

TEST_F(Mapy, EvictionEndsForCodesThatAreNoNumber) {
  TMapy m("gisdata\\");
  std::string jpeg = NoisyJpeg(8, 8, 5000);
  // Numbers 1000 to 1100 keep each code at eight digits, and the 101 tiles take the cache past its
  // limit of 100 pictures.
  for (int i = 0; i < 101; ++i) {
    Put("pl500px/0000" + std::to_string(1000 + i) + ".jpg", jpeg);
    m.GetTile("pl500px\\0000" + std::to_string(1000 + i) + ".jpg", 500, false);
  }
  // A code without digits gives no position to measure from, yet the tile must be answered and the
  // cache must still shrink to 100.
  Put("pl500px/abcdefgh.jpg", jpeg);
  ASSERT_NE(m.GetTile("pl500px\\abcdefgh.jpg", 500, false), nullptr);
  EXPECT_EQ(m.EntryCount(), 100);
  EXPECT_EQ(m.ImageCount(), 100);
}

TEST_F(Mapy, OldTilesMoveIntoTheGisFolder) {
  std::string jpeg = NoisyJpeg(16, 16, 5000);
  WriteFile(root / "varnolet/pl4000px/00010001.jpg", jpeg);
  WriteFile(root / "maps/pl128px/00010001.jpg", jpeg);
  WriteFile(root / "maps/pl4000px/00020002.jpg", jpeg);  // pl4000px is moved from varnolet first
  WriteFile(root / "varnolet/pl1topo/00030003.jpg", jpeg);
  ScratchDir elsewhere;  // the GIS folder may be anywhere the user chose
  // Mixed separators on purpose: the base is an absolute path with forward slashes, ending in a
  // backslash.
  std::string base = elsewhere.path().string() + "/gis\\";
  TMapy m(base);
  EXPECT_TRUE(fs::exists(elsewhere / "gis/pl4000px/00010001.jpg"));
  EXPECT_TRUE(fs::exists(elsewhere / "gis/pl128px/00010001.jpg"));
  // The target folder was already filled from varnolet, so this one stays where it was.
  EXPECT_TRUE(fs::exists(root / "maps/pl4000px/00020002.jpg"));
  // A single tile left in the old program folder moves when it is asked for.
  EXPECT_NE(m.GetTile("pl1topo\\00030003.jpg", 1000, false), nullptr);
  EXPECT_TRUE(fs::exists(elsewhere / "gis/pl1topo/00030003.jpg"));
  EXPECT_FALSE(fs::exists(root / "varnolet/pl1topo/00030003.jpg"));
}

TEST_F(Mapy, SampleTiles) {
  // Works on a copy, because GetTile can delete files it rejects.
  fs::copy(testing_support::SourceDir() / "sample/gisdata", root / "gisdata", fs::copy_options::recursive);
  TMapy m("gisdata\\");
  for (const char* code : {"10000600", "10010600", "10000601", "10010601"}) {
    const QImage* img = m.GetTile(std::string("pl500px\\") + code + ".jpg", 500, false);
    ASSERT_NE(img, nullptr) << code;
    EXPECT_EQ(img->width(), 500) << code;
    EXPECT_TRUE(fs::exists(Tile(std::string("pl500px/") + code + ".jpg"))) << code;
  }
}
