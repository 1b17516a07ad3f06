// The property dialog's "Mapy" tab without the window: tiles marked along curves and the
// placeholders downloaded through a fake web-service client.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <set>

#include "editor/Proptiles.h"
#include "editor/Tiles.h"
#include "store/Binman.h"
#include "store/Vsfheader.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace editor;
using store::StorePoint;
using testing_support::M;
using testing_support::P;

namespace {

// Lists bare names in sorted order, without descending into subfolders. The folder has to exist,
// or the iterator throws.
std::set<std::string> Files(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Origin 500 km east, 300 km north: tile column 5000, row 3000 at the store's origin.
const TileGrid kGrid{500000, 300000};

}  // namespace

// A tile number is four digits of column followed by four of row, counted in 100 m steps from the
// grid's origin. P(150, 250) lies at 500150 and 300250 m, giving 5001 and 3002. Size 10 means 1000
// m tiles, whose numbers are cut down to multiples of ten: 501500 m gives 5010.
TEST(MapTiles, NumbersAndNames) {
  EXPECT_EQ(TileNumberOf(P(10, 20), kGrid, 1), 50003000);
  EXPECT_EQ(TileNumberOf(P(150, 250), kGrid, 1), 50013002);
  EXPECT_EQ(TileNumberOf(P(1500, 2500), kGrid, 10), 50103020);
  EXPECT_EQ(TileFileOf(51232345), "51232345.jpg");
  EXPECT_EQ(TileFileOf(5122345), "");  // not eight digits
  EXPECT_EQ(TileFileOf(-51232345), "");
  store::VsfHeader h{};
  int64_t x = 0, y = 0;
  // A zeroed header names no coordinate system, so there is no origin to report.
  EXPECT_FALSE(MapOriginOf(&h, x, y));
  std::memcpy(h.coordinateSystem, "PUWG1992", 8);
  // The origin is set in kilometres and returned in metres.
  h.SetOriginKm(500, 300);
  ASSERT_TRUE(MapOriginOf(&h, x, y));
  EXPECT_EQ(x, 500000);
  EXPECT_EQ(y, 300000);
}

// The counts 5 and 21 fit a square band without its four corners: 3 * 3 - 4 and 5 * 5 - 4. With no
// band only the tile itself remains.
TEST(MapTiles, BandsAroundOneTile) {
  testing_support::ScratchDir dir;
  struct {
    int n, files;
  } rows[] = {{0, 1}, {1, 5}, {2, 21}};
  for (auto r : rows) {
    const fs::path folder = dir / ("n" + std::to_string(r.n));
    fs::create_directories(folder);
    // A straight of 50 m inside one tile.
    StorePoint pts[4] = {P(10, 10), P(27, 10), P(43, 10), P(60, 10)};
    EXPECT_EQ(MarkTilesAlongCurve(1, folder, r.n, pts, kGrid), r.files) << r.n;
    EXPECT_EQ(int(Files(folder).size()), r.files);
    // The return value counts files newly made, so a repeated run over the same folder yields 0.
    EXPECT_EQ(MarkTilesAlongCurve(1, folder, r.n, pts, kGrid), 0) << "marking twice";
  }
  EXPECT_TRUE(Files(dir / "n1").count("50003001.jpg"));
  EXPECT_TRUE(Files(dir / "n1").count("49993000.jpg"));
  // A placeholder is a file of zero bytes; that is how the download step later tells it from a
  // finished tile.
  EXPECT_EQ(fs::file_size(dir / "n1" / "50003000.jpg"), 0u);
}

TEST(MapTiles, TopographicTilesAreMultiplesOfTen) {
  testing_support::ScratchDir dir;
  // Only the tile where each piece starts is marked: the curve reaches well into the third tile.
  StorePoint pts[4] = {P(0, 0), P(866, 0), P(1733, 0), P(2600, 0)};
  // A band of 3 is passed, yet just three files appear: at this size no neighbouring tiles are
  // added.
  EXPECT_EQ(MarkTilesAlongCurve(10, dir.path(), 3, pts, kGrid), 3);
  EXPECT_EQ(Files(dir.path()), (std::set<std::string>{"50003000.jpg", "50103000.jpg", "50203000.jpg"}));
}

TEST(MapTiles, LongCurvesAreHalvedAndExistingFilesKept) {
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "50023000.jpg", "a real tile");
  StorePoint pts[4] = {P(10, 10), P(150, 10), P(300, 10), P(450, 10)};
  EXPECT_EQ(MarkTilesAlongCurve(1, dir.path(), 0, pts, kGrid), 4);  // 5000..5004 but 5002 exists
  EXPECT_EQ(testing_support::ReadFile(dir / "50023000.jpg"), "a real tile");
  // Points at the 32-bit limits: bounded work, eight-digit names only.
  StorePoint wild[4] = {store::MakePoint(INT32_MIN, INT32_MIN), store::MakePoint(INT32_MAX, INT32_MIN),
                        store::MakePoint(INT32_MIN, INT32_MAX), store::MakePoint(INT32_MAX, INT32_MAX)};
  // A folder of its own keeps the files of the first curve out of the name check below.
  testing_support::ScratchDir wildDir;
  const int made = MarkTilesAlongCurve(1, wildDir.path(), 1, wild, TileGrid{});
  EXPECT_EQ(made, 0);  // around the origin no tile has an eight-digit name
  EXPECT_GE(MarkTilesAlongCurve(1, wildDir.path(), 1, wild, kGrid), 1);
  // Eight digits and ".jpg" make 12 characters.
  for (const std::string& f : Files(wildDir.path())) EXPECT_EQ(f.size(), 12u) << f;
}

TEST(MapTiles, MarkingAlongRecordsTakesCurvesOnly) {
  testing_support::ScratchDir dir;
  store::CurrentStoreScope scope;
  store::BinManager st;
  testing_support::StoreBuilder b(st);
  store::VsfRecord* t = b.Straight(P(10, 10), P(60, 10));
  store::VsfRecord* sig = st.Allocate(0x9000, 1, false);
  // The signal stands in column 5005, so a second file would appear if its points were taken for a
  // curve.
  sig->points[0] = P(500, 500);
  sig->points[3] = P(500, 500);
  EXPECT_EQ(MarkTilesAlong({t, sig}, kMapKinds[0], dir.path(), 0, kGrid), 1);
}

namespace {

// Answers every order with a picture of its own, or with the service's error picture.
struct FakeClient : MapTileClient {
  // Holds the last 12 characters of each path, which is the tile's file name, in the order the
  // requests arrive.
  std::vector<std::string> orders;
  std::vector<TileOrder> got;
  // Carries the path from OrderMapTile to RunModal, which has no parameters of its own. An order
  // must therefore come first.
  std::string target;
  std::set<std::string> errorFor;
  bool accept = true;
  // The request is recorded even when it is about to be refused, so the lists show what was asked
  // for, not what was delivered.
  bool OrderMapTile(const TileOrder& order, const std::string& path) override {
    orders.push_back(path.substr(path.size() - 12));
    got.push_back(order);
    target = path;
    return accept;
  }
  // Stands in for the wait on the download: by the time it returns, the file at the ordered path
  // has been filled, either with a 9-byte picture or with the 5002 bytes used as the error
  // picture.
  void RunModal() override {
    const std::string name = target.substr(target.size() - 12);
    testing_support::WriteFile(
        target, errorFor.count(name) ? std::string(5002, 'e') : std::string("\xFF\xD8\xFF\xE0 jpeg", 9));
  }
};

}  // namespace

TEST(MapTiles, PlaceholdersAreOrderedInNameOrder) {
  testing_support::ScratchDir dir;
  const fs::path folder = dir / "pl1topo";
  fs::create_directories(folder);
  // Just the first three names qualify. The others fail on letters, leading zeros, a seventh-digit
  // end or the extension, although they are empty too.
  for (const char* n : {"50203000.jpg", "50003000.jpg", "50103000.jpg", "abcd1234.jpg", "00003000.jpg",
                        "5010300.jpg", "50103000.txt"})
    testing_support::WriteFile(folder / n, "");
  testing_support::WriteFile(folder / "50303000.jpg", "already here");
  // The link points at a file that does not exist. Writing through it would create that file
  // outside the folder, which the last check of this round rules out.
  fs::create_symlink(dir / "elsewhere.jpg", folder / "50403000.jpg");
  FakeClient client;
  client.errorFor = {"50103000.jpg"};
  std::vector<std::string> reloaded;
  auto fetched = DownloadPlaceholders(folder, "pl1topo", kMapKinds[1], &client,
                                      [&](const std::string& f) { reloaded.push_back(f); });
  EXPECT_EQ(client.orders, (std::vector<std::string>{"50003000.jpg", "50103000.jpg", "50203000.jpg"}));
  ASSERT_EQ(client.got.size(), 3u);
  // The position is read back from the file name: 5000 * 100 m east and 3000 * 100 m north.
  EXPECT_EQ(client.got[0].eastM, 500000);
  EXPECT_EQ(client.got[0].northM, 300000);
  EXPECT_EQ(client.got[0].layer, "TOPO_10_42");
  EXPECT_EQ(client.got[0].pixels, 1000);
  EXPECT_EQ(client.got[0].metres, 1000);
  EXPECT_EQ(client.got[0].file, "pl1topo\\50003000.jpg");
  // The callback also runs for the tile whose picture turned out to be an error.
  EXPECT_EQ(reloaded.size(), 3u);
  EXPECT_FALSE(fs::exists(folder / "50103000.jpg"));  // the error picture is removed
  ASSERT_EQ(fetched.size(), 3u);
  // Results follow the order of the names, so index 1 is 50103000.jpg.
  EXPECT_TRUE(fetched[1].errorPicture);
  EXPECT_EQ(fs::file_size(folder / "50003000.jpg"), 9u);
  EXPECT_TRUE(fs::exists(folder / "abcd1234.jpg"));  // never ordered
  EXPECT_FALSE(fs::exists(dir / "elsewhere.jpg"));

  // A refused order leaves the placeholder for a later run.
  testing_support::WriteFile(folder / "50103000.jpg", "");
  client.accept = false;
  fetched = DownloadPlaceholders(folder, "pl1topo", kMapKinds[1], &client, nullptr);
  // The other two tiles now have content and are skipped, which leaves the recreated placeholder
  // as the single entry.
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_FALSE(fetched[0].ordered);
  EXPECT_EQ(fs::file_size(folder / "50103000.jpg"), 0u);
  // Without a client nothing is ordered.
  EXPECT_FALSE(DownloadPlaceholders(folder, "pl1topo", kMapKinds[1], nullptr, nullptr)[0].ordered);
}
