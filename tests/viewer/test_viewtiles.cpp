// The map tiles of the viewer: which files cover the image and where, the tile under the centre
// and its download through a recording client, and the layer drawn from the tile cache over tile
// pictures made by the test (some of them damaged).
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "TileTestSupport.h"
#include "canvas/RecordingCanvas.h"
#include "common/Mapy.h"
#include "platform/RootPath.h"
#include "support/TestSupport.h"
#include "viewer/Viewtiles.h"

namespace fs = std::filesystem;
using viewer::TileOrder;
using viewer::TileOrderKind;
using viewer::TileSpot;
using viewer::TileView;
using viewer::ViewUnits;

namespace {

// A view at the PUWG 1992 origin (500 km, 250 km), 400 x 300 pixels, centred on it.
struct TileSetup {
  ViewUnits units;
  TileView View(int width = 400, int height = 300) {
    TileView v{units};
    v.geoOriginX = 500000;
    v.geoOriginY = 250000;
    v.geoOriginXMm = 500000000;
    v.geoOriginYMm = 250000000;
    v.width = width;
    v.height = height;
    v.orthoSet = "pl4k'21";
    return v;
  }
  TileSetup& Family(const viewer::ZoomFamily& f, int shift) {
    units.SwitchFamily(f);
    units.HalfWidth = 200;
    units.HalfHeight = 150;
    units.ZoomShift = shift;
    units.UnitsPerPixel = 2 << shift;
    return *this;
  }
};

std::vector<std::string> Names(const std::vector<TileSpot>& spots) {
  std::vector<std::string> names;
  for (const TileSpot& s : spots)
    names.push_back(s.file + " " + std::to_string(s.x) + "," + std::to_string(s.y) + " " + std::to_string(s.size));
  return names;
}

}  // namespace

// 100 m tiles at shift 8 (200 px), with the image's left edge exactly on a tile edge: the tile
// at x = 0 is the one east of that edge (the position rule alone would name the next one).
TEST(VisibleTiles, HundredMetreTilesOfTheChosenSet) {
  TileSetup s;
  s.Family(viewer::kFamily1000px, 8);
  const auto spots = s.View().units.ZoomShift == 8 ? viewer::VisibleTiles(s.View()) : std::vector<TileSpot>{};
  EXPECT_EQ(Names(spots), (std::vector<std::string>{
                              "pl4k'21\\49982500.jpg -200,-50 200",
                              "pl4k'21\\49992500.jpg 0,-50 200",
                              "pl4k'21\\50002500.jpg 200,-50 200",
                              "pl4k'21\\49982499.jpg -200,150 200",
                              "pl4k'21\\49992499.jpg 0,150 200",
                              "pl4k'21\\50002499.jpg 200,150 200",
                          }));
  for (const TileSpot& spot : spots) EXPECT_EQ(spot.pixels, 400);
  EXPECT_EQ(viewer::TileFolder(s.View()), "pl4k'21");
}

TEST(VisibleTiles, KilometreAndFourKilometreTiles) {
  TileSetup km;
  km.Family(viewer::kFamily1000px, 10);  // 500 px a km
  EXPECT_EQ(Names(viewer::VisibleTiles(km.View())), (std::vector<std::string>{
                                                        "pl500px\\49802500.jpg -800,-350 500",
                                                        "pl500px\\49902500.jpg -300,-350 500",
                                                        "pl500px\\50002500.jpg 200,-350 500",
                                                        "pl500px\\49802490.jpg -800,150 500",
                                                        "pl500px\\49902490.jpg -300,150 500",
                                                        "pl500px\\50002490.jpg 200,150 500",
                                                    }));
  TileSetup four;
  four.Family(viewer::kFamily1024px, 12);  // 512 px for 4 km
  const auto spots = viewer::VisibleTiles(four.View());
  EXPECT_EQ(Names(spots), (std::vector<std::string>{
                              "pl128px\\49602500.jpg -312,-362 512",
                              "pl128px\\50002500.jpg 200,-362 512",
                              "pl128px\\49602460.jpg -312,150 512",
                              "pl128px\\50002460.jpg 200,150 512",
                          }));
  EXPECT_EQ(spots[0].pixels, 512);
}

TEST(VisibleTiles, FamiliesAndShiftsWithoutTiles) {
  struct Row {
    const viewer::ZoomFamily& family;
    int shift;
    size_t spots;
  } rows[] = {
      {viewer::kFamilyOrto1996, 6, 0}, {viewer::kFamilyOrto1996, 11, 0}, {viewer::kFamily1000px, 2, 0},
      {viewer::kFamily1000px, 3, 1},   {viewer::kFamily1024px, 15, 0},   {viewer::kFamily1024px, 14, 9},
      {viewer::kFamily1000px, 12, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.family.name) + " " + std::to_string(r.shift));
    TileSetup s;
    s.Family(r.family, r.shift);
    const auto spots = viewer::VisibleTiles(s.View());
    if (r.spots == 0) {
      EXPECT_TRUE(spots.empty());
      EXPECT_EQ(viewer::TileFolder(s.View()), "");
    } else {
      EXPECT_GE(spots.size(), r.spots);
    }
  }
}

// A centre at the ends of the 32-bit range: the squares still start within two tiles left of and
// above the image, and the codes of a row step by one column each.
TEST(VisibleTiles, CentresAtTheEndsOfTheRange) {
  const int32_t ends[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min() + 1};
  for (const viewer::ZoomFamily* f : {&viewer::kFamily1000px, &viewer::kFamily1024px})
    for (int shift : {3, 8, 12, 14})
      for (int32_t cx : ends)
        for (int32_t cy : ends) {
          TileSetup s;
          s.Family(*f, shift);
          s.units.ViewCentreX = cx;
          s.units.ViewCentreY = cy;
          const auto spots = viewer::VisibleTiles(s.View());
          if (spots.empty()) continue;
          SCOPED_TRACE(std::string(f->name) + " " + std::to_string(shift) + " " + std::to_string(cx));
          const int64_t t = spots[0].size;
          const int64_t step = spots[0].pixels == 512 ? 400000 : spots[0].pixels == 500 ? 100000 : 10000;
          for (size_t i = 0; i < spots.size(); ++i) {
            EXPECT_GT(spots[i].x, -2 * t);
            EXPECT_LT(spots[i].x, 400);
            EXPECT_GT(spots[i].y, -2 * t);
            EXPECT_LT(spots[i].y, 300);
            if (i > 0 && spots[i].y == spots[i - 1].y) {
              const auto code = [](const std::string& f) {
                return std::stoll(f.substr(f.find('\\') + 1, f.size() - f.find('\\') - 5));
              };
              EXPECT_EQ(code(spots[i].file) - code(spots[i - 1].file), step);
              EXPECT_EQ(spots[i].x - spots[i - 1].x, t);
            }
          }
        }
}

TEST(VisibleTiles, SquareOfATileByItsWidth) {
  const TileSpot km{"pl500px\\1.jpg", 500, 10, 20, 125};
  const TileSpot ortho{"pl4k'21\\1.jpg", 400, 10, 20, 200};
  struct Row {
    const TileSpot& spot;
    int width;
    bool drawn;
    int64_t x, y, size;
  } rows[] = {
      {km, 500, true, 10, 20, 125},   {km, 1000, true, 10, -105, 250},  // two columns, a row above
      {km, 700, false, 0, 0, 0},      {km, 400, false, 0, 0, 0},
      {ortho, 400, true, 10, 20, 200}, {ortho, 256, true, 10, 20, 200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    const auto square = viewer::SquareOf(r.spot, r.width);
    ASSERT_EQ(square.has_value(), r.drawn);
    if (!square) continue;
    EXPECT_EQ(square->x, r.x);
    EXPECT_EQ(square->y, r.y);
    EXPECT_EQ(square->size, r.size);
  }
}

// The download button by family and shift.
TEST(TileUnderCentre, ByFamilyAndShift) {
  struct Row {
    const viewer::ZoomFamily& family;
    int shift;
    TileOrderKind kind;
    const char* file;
    int64_t x, y;
    int metres, pixels;
  } rows[] = {
      {viewer::kFamily1000px, 5, TileOrderKind::Order, "pl4k'21\\50002500.jpg", 500000, 250000, 100, 400},
      {viewer::kFamily1000px, 9, TileOrderKind::RedrawOnly, "", 0, 0, 0, 0},
      {viewer::kFamily1000px, 10, TileOrderKind::Order, "pl500px\\50002500.jpg", 500000, 250000, 1000, 500},
      {viewer::kFamily1000px, 12, TileOrderKind::Order, "pl500px\\50002500.jpg", 500000, 250000, 1000, 500},
      {viewer::kFamily1000px, 13, TileOrderKind::RedrawOnly, "", 0, 0, 0, 0},
      {viewer::kFamily1024px, 8, TileOrderKind::Nothing, "", 0, 0, 0, 0},
      {viewer::kFamily1024px, 9, TileOrderKind::RedrawOnly, "", 0, 0, 0, 0},
      {viewer::kFamily1024px, 12, TileOrderKind::Order, "pl128px\\50002480.jpg", 500000, 248000, 4000, 512},
      {viewer::kFamily1024px, 15, TileOrderKind::RedrawOnly, "", 0, 0, 0, 0},
      {viewer::kFamilyOrto1996, 5, TileOrderKind::Nothing, "", 0, 0, 0, 0},
      {viewer::kFamilyOrto1996, 11, TileOrderKind::Order, "pl128px\\50002480.jpg", 500000, 248000, 4000, 512},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.family.name) + " " + std::to_string(r.shift));
    TileSetup s;
    s.Family(r.family, r.shift);
    TileOrder order;
    EXPECT_EQ(viewer::TileUnderCentre(s.View(), order), r.kind);
    if (r.kind != TileOrderKind::Order) continue;
    EXPECT_EQ(order.file, r.file);
    EXPECT_EQ(order.x, r.x);
    EXPECT_EQ(order.y, r.y);
    EXPECT_EQ(order.metres, r.metres);
    EXPECT_EQ(order.pixels, r.pixels);
  }
  // Off the centre: 1.5 km east and 0.7 km south at 100 m tiles.
  TileSetup s;
  s.Family(viewer::kFamily1000px, 6);
  s.units.ViewCentreX = 1500 * 1024;
  s.units.ViewCentreY = 700 * 1024;
  TileOrder order;
  ASSERT_EQ(viewer::TileUnderCentre(s.View(), order), TileOrderKind::Order);
  EXPECT_EQ(order.file, "pl4k'21\\50152493.jpg");
  EXPECT_EQ(order.x, 501500);
  EXPECT_EQ(order.y, 249300);
}

class FetchTileTest : public ::testing::Test {
 protected:
  FetchTileTest() : wd(dir.path()) { plat::RootPath::ClearCache(); }
  ~FetchTileTest() override { plat::RootPath::ClearCache(); }
  viewer::TileFetch Fetch(bool forced, tile_test::RecordingTileClient* c) {
    return FetchResult(forced, c).what;
  }
  viewer::TileFetchResult FetchResult(bool forced, tile_test::RecordingTileClient* c) {
    return viewer::FetchTile(order, "gisdata\\", "varnolet\\", forced, [c] { return static_cast<WebServiceClient*>(c); });
  }
  testing_support::ScratchDir dir;
  testing_support::WorkingDir wd;
  TileOrder order{500000, 250000, 1000, 500, "pl500px\\50002500.jpg"};
};

TEST_F(FetchTileTest, OrdersAMissingTileAndKeepsAPresentOne) {
  tile_test::RecordingTileClient client;
  EXPECT_EQ(Fetch(false, &client), viewer::TileFetch::Fetched);
  ASSERT_EQ(client.orders.size(), 1u);
  EXPECT_EQ(client.orders[0].file, "gisdata\\pl500px\\50002500.jpg");
  EXPECT_EQ(client.orders[0].layer, "ORTOFOTOMAPA");
  EXPECT_EQ(client.orders[0].x, 500000);
  EXPECT_EQ(client.orders[0].size, 1000);
  EXPECT_EQ(client.modalRuns, 1);
  EXPECT_TRUE(fs::exists(dir / "gisdata" / "pl500px" / "50002500.jpg"));
  // Present: nothing ordered unless forced.
  EXPECT_EQ(Fetch(false, &client), viewer::TileFetch::Present);
  EXPECT_EQ(client.orders.size(), 1u);
  EXPECT_EQ(Fetch(true, &client), viewer::TileFetch::Fetched);
  EXPECT_EQ(client.orders.size(), 2u);
  // A refused order (or no client) runs no transfer.
  client.refuse = true;
  EXPECT_EQ(Fetch(true, &client), viewer::TileFetch::Refused);
  EXPECT_EQ(Fetch(true, nullptr), viewer::TileFetch::Refused);
  EXPECT_EQ(client.modalRuns, 2);
}

namespace {

// A client whose transfer brings nothing and tells why (or says nothing).
class FailingTileClient : public tile_test::RecordingTileClient {
 public:
  int ShowModalWindow() override {
    ++modalRuns;
    return mrCancel;
  }
  std::string LastDownloadFailure() const override { return failure; }
  std::string failure;
};

}  // namespace

// The fetch's own result says what came or why nothing did, in the client's words: the caller
// reads no client. A tile that failed, or one that is there, can be asked again (forced).
TEST_F(FetchTileTest, TheResultCarriesTheCauseAndWhetherTheOldTileStayed) {
  const fs::path file = dir / "gisdata" / "pl500px" / "50002500.jpg";
  const std::string notWhole = "Odpowiedź serwera nie jest całym obrazem JPEG; kafel pozostaje bez zmian.";
  struct Row {
    const char* what;
    bool tileBefore, forced;
    const char* failure;  // none: the transfer brings a tile
    viewer::TileFetch result;
    bool previousKept;
  } rows[] = {
      {"missing tile, no connection", false, false, "Brak połączenia z serwerem.", viewer::TileFetch::Failed,
       false},
      {"missing tile, not a whole picture", false, false, notWhole.c_str(), viewer::TileFetch::Failed, false},
      {"missing tile, nothing came, nothing said", false, false, "", viewer::TileFetch::Failed, false},
      {"forced over a tile, HTTP 404", true, true, "Serwer odpowiedział: HTTP 404.",
       viewer::TileFetch::Failed, true},
      {"forced over a tile, nothing came, nothing said", true, true, "", viewer::TileFetch::Failed, true},
      {"forced over a tile, a new one comes", true, true, nullptr, viewer::TileFetch::Fetched, false},
      {"missing tile comes", false, false, nullptr, viewer::TileFetch::Fetched, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(file);
    if (r.tileBefore) tile_test::WriteJpeg(file, 500, 500, true);
    const std::string before = r.tileBefore ? testing_support::ReadFile(file) : "";
    FailingTileClient failing;
    tile_test::RecordingTileClient bringing;
    tile_test::RecordingTileClient* used = &bringing;
    if (r.failure) {
      failing.failure = r.failure;
      used = &failing;
    }
    const viewer::TileFetchResult got = FetchResult(r.forced, used);
    EXPECT_EQ(got.what, r.result);
    EXPECT_EQ(got.cause, r.failure ? r.failure : "");
    EXPECT_EQ(got.previousKept, r.previousKept);
    EXPECT_EQ(used->modalRuns, 1);
    if (r.tileBefore && r.result == viewer::TileFetch::Failed) {
      EXPECT_EQ(testing_support::ReadFile(file), before) << "the old tile stays";
    }
  }
}

TEST_F(FetchTileTest, ATileOfTheOldFolderMovesInInsteadOfADownload) {
  tile_test::WriteJpeg(dir / "varnolet" / "pl500px" / "50002500.jpg", 500, 500);
  tile_test::RecordingTileClient client;
  EXPECT_EQ(Fetch(false, &client), viewer::TileFetch::Present);
  EXPECT_TRUE(client.orders.empty());
  EXPECT_TRUE(fs::exists(dir / "gisdata" / "pl500px" / "50002500.jpg"));
  EXPECT_FALSE(fs::exists(dir / "varnolet" / "pl500px" / "50002500.jpg"));
  // A name leading out of the root moves nothing there.
  order.file = "..\\..\\outside.jpg";
  tile_test::WriteJpeg(dir.path().parent_path() / "outside.jpg", 300, 300);
  Fetch(false, &client);
  EXPECT_TRUE(fs::exists(dir.path().parent_path() / "outside.jpg"));
  fs::remove(dir.path().parent_path() / "outside.jpg");
}

// The layer over tile pictures of every kind the folder may hold.
TEST_F(FetchTileTest, LayerDrawsTheTilesTheCacheGivesAndSkipsDamagedOnes) {
  const fs::path km = dir / "gisdata" / "pl500px";
  tile_test::WriteJpeg(km / "49902490.jpg", 500, 500);                   // drawn on its square
  tile_test::WriteJpeg(km / "49902500.jpg", 1000, 1000);                 // two columns, a row up
  tile_test::WriteJpeg(km / "50002490.jpg", 700, 700);                   // odd width: not drawn
  testing_support::WriteFile(km / "49802490.jpg", std::string(6000, 'x'));  // no JPEG
  testing_support::WriteFile(km / "49802500.jpg", std::string(300, 'y'));   // short and broken
  tile_test::WriteJpeg(km / "50002500.jpg", TMapy::kMaxTileSide + 8, 16);  // too large a side
  TileSetup s;
  s.Family(viewer::kFamily1000px, 10);
  TMapy cache("gisdata\\");
  RecordingCanvas canvas(400, 300);
  viewer::DrawTileLayer(s.View(), cache, canvas);
  EXPECT_EQ(canvas.ops, (std::vector<std::string>{"picture -300,-850 1000", "picture -300,150 500"}));
  // The wide tile was read and used, and its file goes so that the right one is fetched again;
  // the short broken file goes too; the others stay for the user.
  EXPECT_FALSE(fs::exists(km / "49902500.jpg"));
  EXPECT_FALSE(fs::exists(km / "49802500.jpg"));
  EXPECT_TRUE(fs::exists(km / "49802490.jpg"));
  EXPECT_TRUE(fs::exists(km / "50002500.jpg"));
  // 100 m and 4 km tiles fill their squares whatever their size.
  tile_test::WriteJpeg(dir / "gisdata" / "pl4k'21" / "49992500.jpg", 400, 400);
  tile_test::WriteJpeg(dir / "gisdata" / "pl128px" / "50002460.jpg", 512, 512);
  RecordingCanvas ortho(400, 300), four(400, 300);
  s.Family(viewer::kFamily1000px, 8);
  viewer::DrawTileLayer(s.View(), cache, ortho);
  EXPECT_EQ(ortho.ops, (std::vector<std::string>{"picture 0,-50 200"}));
  TileSetup f;
  f.Family(viewer::kFamily1024px, 12);
  viewer::DrawTileLayer(f.View(), cache, four);
  EXPECT_EQ(four.ops, (std::vector<std::string>{"picture 200,150 512"}));
}
