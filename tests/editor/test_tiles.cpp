// Tile sets, the drawing's shift per set, and tile downloads through a fake web-service client.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/Tiles.h"
#include "platform/Ini.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace editor;

TEST(TileSets, SettingChoosesTheSet) {
  testing_support::ScratchDir dir;
  struct Case {
    const char* value;  // none: the key is missing
    const char* folder;
    int item;
    int32_t code;
    bool buffered;
  } cases[] = {
      {nullptr, "pl4k'21", 9, -40002021, false},   {"pl4000px", "pl4000px", 0, -40000000, true},
      {"pl4k'96", "pl4k'96", 2, -40001996, false}, {"mojefoto", "mojefoto", 0, -40000000, true},
      {"..", "pl4000px", 0, -40000000, true},      {"..\\zdjecia", "pl4000px", 0, -40000000, true},
      {"C:foto", "pl4000px", 0, -40000000, true},  {"a/b", "pl4000px", 0, -40000000, true},
  };
  for (const Case& c : cases) {
    plat::IniFile ini(dir / "VARNOLET.INI");
    if (c.value) ini.WriteString("VARNOLET", "map4k", c.value);
    TileSetChoice choice = InitMapSources(&ini);
    EXPECT_EQ(choice.folder, c.folder) << (c.value ? c.value : "(none)");
    EXPECT_EQ(choice.item, c.item);
    EXPECT_EQ(choice.orthoCode, c.code);
    EXPECT_EQ(choice.buffered, c.buffered);
    fs::remove(dir / "VARNOLET.INI");
  }
}

TEST(TileSets, ChoosingASetWritesTheSettings) {
  testing_support::ScratchDir dir;
  plat::IniFile ini(dir / "VARNOLET.INI");
  TileSetChoice choice;
  ASSERT_TRUE(SelectMapSource(&ini, -40000000, choice));
  EXPECT_EQ(ini.ReadString("VARNOLET", "map4k", ""), "pl4000px");
  EXPECT_EQ(ini.ReadString("VARNOLET", "geocache", ""), "1");
  ASSERT_TRUE(SelectMapSource(&ini, -40002019, choice));
  EXPECT_EQ(ini.ReadString("VARNOLET", "geocache", ""), "0");
  EXPECT_EQ(choice.folder, "pl4k'19");
  EXPECT_EQ(choice.orthoCode, -40002019);
  // An unknown code changes nothing.
  EXPECT_FALSE(SelectMapSource(&ini, 5, choice));
  EXPECT_EQ(choice.folder, "pl4k'19");
  EXPECT_EQ(ini.ReadString("VARNOLET", "map4k", ""), "pl4k'19");
}

TEST(TileSets, ShiftComesFromTheSetsRecord) {
  store::BinManager store;
  testing_support::StoreBuilder b(store);
  b.Straight(testing_support::P(0, 0), testing_support::P(10, 0));
  auto shift = [&](const char* name, int32_t east, int32_t north) {
    store::VsfRecord* r = store::CreateRecord(0x2120, 1, false);
    store::SetRecordText(r, name);
    r->SetU32At(20, uint32_t(east));
    r->SetU32At(24, uint32_t(north));
  };
  shift("pl4k'19", 1000, -500);
  shift("pl4k'19", 7, 7);  // only the first record of a set counts
  shift("pl4k'21", INT32_MAX, INT32_MIN);
  struct Case {
    const char* folder;
    int32_t x, y;
  } cases[] = {{"pl4k'19", -8192, 4096}, {"pl4k'15", 0, 0}, {"pl4k'21", INT32_MIN, INT32_MAX}};
  for (const Case& c : cases) {
    int32_t x = 1, y = 1;
    TileShiftFor(store, c.folder, x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(c.x, c.y)) << c.folder;
  }
}

TEST(TileSets, TileUnderTheCentreByZoom) {
  // The origin 500 km east and 300 km north; the centre 1234.5 m east, 56 m north of it.
  const int64_t east = 500000000, north = 300000000;
  const int32_t x = int32_t(1234.5 * 8192), y = 56 * 8192;
  struct Case {
    int z;
    const char* file;
    int pixels, metres;
  } cases[] = {
      {7, "pl4k'21\\50123000", 400, 100},
      {10, "pl4k'21\\50123000", 400, 100},
      {11, "pl1topo\\50103000", 1000, 1000},
      {14, "pl500px\\50103000", 500, 1000},
  };
  for (const Case& c : cases) {
    auto order = TileUnderCentre(c.z, "pl4k'21", east, north, x, y);
    ASSERT_TRUE(order) << c.z;
    EXPECT_EQ(order->file, std::string(c.file) + ".jpg") << c.z;
    EXPECT_EQ(order->pixels, c.pixels);
    EXPECT_EQ(order->metres, c.metres);
  }
  for (int z : {5, 6, 15, 16}) EXPECT_FALSE(TileUnderCentre(z, "pl4k'21", east, north, x, y)) << z;
  auto order = TileUnderCentre(8, "pl4k'21", east, north, x, y);
  EXPECT_EQ(order->eastM, 501200);
  EXPECT_EQ(order->northM, 300000);
  EXPECT_EQ(order->layer, "ORTOFOTOMAPA");
}

namespace {

// Stands in for the web-service client: the transfer writes the answer it was given, or, with a
// failure set, writes nothing and tells that failure.
struct FakeClient : MapTileClient {
  bool accept = true;
  std::string answer = "jpeg";
  std::string failure;
  int orders = 0;
  std::string target;
  bool OrderMapTile(const TileOrder&, const std::string& path) override {
    ++orders;
    target = path;
    return accept;
  }
  void RunModal() override {
    if (failure.empty()) testing_support::WriteFile(target, answer);
  }
  std::string LastFailure() const override { return failure; }
};

}  // namespace

TEST(TileDownloads, OrdersWritesAndRemovesErrorPictures) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  const TileOrder order = *TileUnderCentre(8, "pl4k'21", 500000000, 300000000, 0, 0);
  const fs::path file = dir / "gisdata" / "pl4k'21" / "50003000.jpg";
  FakeClient client;

  EXPECT_EQ(DownloadTile(order, "gisdata\\", false, &client).what, TileDownload::Loaded);
  EXPECT_EQ(testing_support::ReadFile(file), "jpeg");
  // "g" over a tile that is there does nothing; "G" fetches it again.
  EXPECT_EQ(DownloadTile(order, "gisdata\\", false, &client).what, TileDownload::Present);
  EXPECT_EQ(client.orders, 1);
  client.answer = std::string(5002, 'e');
  EXPECT_EQ(DownloadTile(order, "gisdata\\", true, &client).what, TileDownload::ErrorPicture);
  EXPECT_FALSE(fs::exists(file));
  // A refused order, or no client yet, leaves nothing behind.
  client.accept = false;
  EXPECT_EQ(DownloadTile(order, "gisdata\\", true, &client).what, TileDownload::Refused);
  EXPECT_EQ(DownloadTile(order, "gisdata\\", true, nullptr).what, TileDownload::Refused);
  EXPECT_FALSE(fs::exists(file));
}

TEST(TileDownloads, OldSmallOrthophotoTilesMoveIntoTheGisFolder) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  const TileOrder order = *TileUnderCentre(13, "pl4k'21", 500000000, 300000000, 0, 0);
  testing_support::WriteFile(dir / "varnolet" / "50003000.jpg", "old");
  FakeClient client;
  EXPECT_EQ(DownloadTile(order, "gisdata\\", false, &client).what, TileDownload::Present);
  EXPECT_EQ(testing_support::ReadFile(dir / "gisdata" / "pl500px" / "50003000.jpg"), "old");
  EXPECT_EQ(client.orders, 0);
}

// The download's own result says what came or why nothing did, in the client's words: the caller
// reads no client. A tile that failed, or one that is there, can be asked again (forced).
TEST(TileDownloads, TheResultCarriesTheCauseAndWhetherTheOldTileStayed) {
  testing_support::ScratchDir dir;
  testing_support::WorkingDir cwd(dir.path());
  const TileOrder order = *TileUnderCentre(8, "pl4k'21", 500000000, 300000000, 0, 0);
  const fs::path file = dir / "gisdata" / "pl4k'21" / "50003000.jpg";
  const std::string notWhole = "Odpowiedź serwera nie jest całym obrazem JPEG; kafel pozostaje bez zmian.";
  struct Row {
    const char* what;
    const char* before;  // the tile there before; none: no tile
    bool forced;
    std::string failure;  // what the client tells; empty: the transfer writes `answer`
    const char* answer;   // none: the transfer writes nothing
    TileDownload result;
    std::string cause;
    bool previousKept;
  } rows[] = {
      {"missing tile, no connection", nullptr, false, "Brak połączenia z serwerem.", nullptr,
       TileDownload::Failed, "Brak połączenia z serwerem.", false},
      {"missing tile, not a whole picture", nullptr, false, notWhole, nullptr, TileDownload::Failed, notWhole,
       false},
      {"missing tile, nothing came, nothing said", nullptr, false, "", nullptr, TileDownload::Failed, "",
       false},
      {"forced over a tile, HTTP 404", "old", true, "Serwer odpowiedział: HTTP 404.", nullptr,
       TileDownload::Failed, "Serwer odpowiedział: HTTP 404.", true},
      {"forced over a tile, nothing came, nothing said", "old", true, "", nullptr, TileDownload::Failed, "",
       true},
      {"forced over a tile, a new one comes", "old", true, "", "new tile", TileDownload::Loaded, "", false},
      {"missing tile comes", nullptr, false, "", "new", TileDownload::Loaded, "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove(file);
    if (r.before) testing_support::WriteFile(file, r.before);
    FakeClient client;
    client.failure = r.failure;
    struct Silent : FakeClient {
      void RunModal() override {}
    } silent;
    MapTileClient* used = &client;
    if (r.answer) {
      client.answer = r.answer;
    } else if (r.failure.empty()) {
      used = &silent;
    }
    const TileDownloadResult got = DownloadTile(order, "gisdata\\", r.forced, used);
    EXPECT_EQ(got.what, r.result);
    EXPECT_EQ(got.cause, r.cause);
    EXPECT_EQ(got.previousKept, r.previousKept);
    if (r.before && r.result == TileDownload::Failed) {
      EXPECT_EQ(testing_support::ReadFile(file), r.before) << "the old tile stays";
    }
    if (r.answer) {
      EXPECT_EQ(testing_support::ReadFile(file), r.answer);
    }
  }
  // A client that tells a failure after the tile changed all the same: the old tile is not said
  // to be there unchanged.
  fs::remove(file);
  testing_support::WriteFile(file, "old");
  struct Changing : FakeClient {
    void RunModal() override { testing_support::WriteFile(target, "half a tile"); }
  } changing;
  changing.failure = "Przesyłanie przerwane.";
  const TileDownloadResult got = DownloadTile(order, "gisdata\\", true, &changing);
  EXPECT_EQ(got.what, TileDownload::Failed);
  EXPECT_FALSE(got.previousKept);
}
