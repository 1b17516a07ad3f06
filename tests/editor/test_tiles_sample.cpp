// The sample root's shifted store, sample/vsfdata/przesuniete.vsf: the sample store with a
// tile-shift record for the default tile set. The test makes it again and compares byte for byte
// (with VARNOLET_WRITE_SAMPLE set it writes the file); the editor takes each file's own shift.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include "editor/Feditor.h"
#include "editor/Tiles.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using testing_support::Bytes;

}  // namespace

TEST(SampleTiles, ShiftedStoreIsTheSampleWithAShiftRecord) {
  const fs::path folder = testing_support::SourceDir() / "sample" / "vsfdata";
  store::BinManager made;
  ASSERT_EQ(made.LoadFromFile(folder / "przyklad.vsf"), store::VsfLoad::Loaded);
  store::CurrentStore = &made;
  store::VsfRecord* shift = store::CreateRecord(0x2120, 1, false);
  store::SetRecordText(shift, editor::kDefaultTileSet);
  shift->SetU32At(20, 1500);                     // 1.5 m east
  shift->SetU32At(24, uint32_t(int32_t(-700)));  // 0.7 m south
  if (std::getenv("VARNOLET_WRITE_SAMPLE")) {
    ASSERT_TRUE(made.SaveToFile(folder / "przesuniete.vsf"));
  }
  store::BinManager loaded;
  ASSERT_EQ(loaded.LoadFromFile(folder / "przesuniete.vsf"), store::VsfLoad::Loaded);
  EXPECT_EQ(Bytes(loaded), Bytes(made));
  testing_support::ScratchDir dir;
  ASSERT_TRUE(loaded.SaveToFile(dir / "again.vsf"));
  EXPECT_EQ(testing_support::ReadFile(dir / "again.vsf"),
            testing_support::ReadFile(folder / "przesuniete.vsf"));
  int32_t x = 0, y = 0;
  editor::TileShiftFor(loaded, editor::kDefaultTileSet, x, y);
  EXPECT_EQ(x, -12288);
  EXPECT_EQ(y, 5734);
}

TEST(SampleTiles, EachOpenedFileTakesItsOwnShift) {
  const fs::path sample = fs::absolute(testing_support::SourceDir() / "sample");
  testing_support::ScratchDir root;
  fs::copy(sample, root.path(), fs::copy_options::recursive);
  testing_support::WorkingDir cwd(root.path());
  plat::ScriptedAsker asker(plat::AskAnswer::Cancel);
  plat::AskerScope scope(&asker);
  plat::RootPath::ClearCache();
  GisDataFolder = "gisdata\\";
  ProgramIni = std::make_unique<plat::IniFile>(root.path() / "VARNOLET.INI");
  ProgramIni->WriteString("VSFDATA", "VSFDATA", "przesuniete.vsf");
  {
    TFEditor editor;
    EXPECT_EQ(editor.View.TileShiftX, -12288);
    ASSERT_TRUE(editor.OpenScenery("przyklad.vsf"));
    EXPECT_EQ(editor.View.TileShiftX, 0);
    EXPECT_EQ(editor.View.TileShiftY, 0);
    // Choosing another set drops the shift; the default set brings it back.
    ASSERT_TRUE(editor.OpenScenery("przesuniete.vsf"));
    editor.SelectMapSource(editor::kMapSources[8].tag);
    EXPECT_EQ(editor.View.TileShiftX, 0);
    EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "map4k", ""), "pl4k'19");
    editor.pl4000pxClick(editor::kMapSources[9].tag);
    EXPECT_EQ(editor.View.TileShiftY, 5734);
    EXPECT_EQ(editor.OrthoCode, -40002021);

    // "g": at z 15 only the map background is ticked; at z 8 the tile is ordered and written.
    struct Client : editor::MapTileClient {
      int orders = 0;
      std::string target;
      bool brings = true;
      bool OrderMapTile(const editor::TileOrder&, const std::string& path) override {
        return ++orders, target = path, true;
      }
      void RunModal() override {
        if (!brings) return;
        QImage tile(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < 400; ++y)  // a picture of some detail, as a real tile is
          for (int x = 0; x < 400; ++x)
            tile.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 53) % 256));
        // As the client does: the whole picture replaces the tile in one rename.
        tile.save(QString::fromStdString(target + ".part"), "JPG");
        fs::rename(target + ".part", target);
      }
    } client;
    editor.TileClient = &client;
    editor.SetZoom(15);
    editor.BuGeoportalClick(false);
    EXPECT_TRUE(editor.ChBoMap->isChecked());
    EXPECT_EQ(client.orders, 0);
    editor.SetZoom(8);
    editor.BuGeoportalClick(false);
    EXPECT_EQ(client.orders, 1);
    EXPECT_NE(client.target.find("pl4k'21"), std::string::npos);
    EXPECT_TRUE(fs::exists(client.target));
    editor.BuGeoportalClick(false);  // the tile is there now
    EXPECT_EQ(client.orders, 1);
    EXPECT_NE(editor.ResultLine().find("Shift+G pobiera go ponownie"), std::string::npos)
        << editor.ResultLine();
    // A forced download that brings nothing, with no word from the client, keeps the tile and says
    // so, not "fetched"; asked again, the tile comes.
    client.brings = false;
    const size_t asked = asker.Questions().size();
    editor.BuGeoportalClick(true);
    EXPECT_EQ(client.orders, 2);
    ASSERT_EQ(asker.Questions().size(), asked + 1);
    EXPECT_NE(asker.Questions().back().text.find("poprzedni pozostaje. Shift+G pobiera go ponownie."_cp),
              std::string::npos)
        << asker.Questions().back().text;
    EXPECT_EQ(editor.ResultLine().find("Pobrano kafel"), std::string::npos) << editor.ResultLine();
    client.brings = true;
    editor.BuGeoportalClick(true);
    EXPECT_EQ(client.orders, 3);
    EXPECT_EQ(editor.ResultLine().rfind("Pobrano kafel", 0), 0u) << editor.ResultLine();
    editor.TileClient = nullptr;
  }
  ProgramIni.reset();
}
