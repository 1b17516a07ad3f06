// Every writer of the program, with a link planted in the root that points out of it: a folder
// link and a file link, as an add-on, a download or an archive could leave them. No write may reach
// the outside; each writer reports the refusal instead. The writers:
//   plat::WriteFileAtomic / AtomicFileWriter (every replacing save: scenery texts, manifests, INI
//     files, exports, the web service's downloads and the new-version archive),
//   SymScenery::WriteFiltered (the scenery export),
//   launcher::WriteIniManifest / WriteCsvManifest / WritePackList,
//   foreign::ExportVBusLamps (latarnie.ms1),
//   ServerLog (server.log; its older file, planted as a link, is replaced as a link: tests/traffic),
//   the note tools (a remark appended to a linked note, a note moved into a linked folder),
//   the old map-tile folder's rename at start (inside a linked gisdata),
//   the ATS export's own folders (eksport\ats and its staging folder under a linked eksport),
//   the launcher's sky thumbnails (a linked textures\mini, a linked mini file),
//   store::CellFile::SaveCell (the square written in place, opened through the check),
//   ForceDirs (the file helpers' folders),
//   notes::CreateNotesFromText (vsftodo),
//   gis::ThinNmtFile (its output and the file beside it),
//   UnpackArchive (the archive's files moved into place),
//   the add-on installer's moves (tests/addons) and the web client's downloads (tests/addons),
//   the windows' aside-and-back moves: the old paczka.7z set aside for 7-Zip, the preview's
//   "Zapisz jako BMP" written aside and put in place, the model page's old model kept under a
//   numbered name.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/Files.h"
#include "editor/Notes.h"
#include "foreign/Export.h"
#include "foreign/Vbus.h"
#include "gis/Terrainpoints.h"
#include "launcher/Fmain.h"
#include "launcher/Fmainmodels.h"
#include "launcher/LauncherTest.h"
#include "launcher/Manifest.h"
#include "platform/FileIo.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"
#include "shell/Fpreview.h"
#include "shell/Startup.h"
#include "shell/Unpack7z.h"
#include "store/Binman.h"
#include "store/Cell.h"
#include "traffic/Serverlog.h"

namespace fs = std::filesystem;

namespace {

class RootWrites : public RootTest {
 protected:
  void SetUp() override {
    InstallStatementParser();
    outside_ = std::make_unique<testing_support::ScratchDir>();
    testing_support::WriteFile(outside_->path() / "kept.txt", "outside");
  }
  void TearDown() override {
    if (scenery_) scenery_->Clear();
    scenery_.reset();
    CurrentScenery = nullptr;
  }
  // A folder link `name` in the root to the outside folder, and a file link `file` to its kept.txt.
  void LinkFolder(const std::string& name) {
    fs::create_directories((root_ / name).parent_path());
    fs::create_directory_symlink(outside_->path(), root_ / name);
  }
  void LinkFile(const std::string& name) {
    fs::create_directories((root_ / name).parent_path());
    fs::create_symlink(outside_->path() / "kept.txt", root_ / name);
  }
  // The outside folder as the test left it: only kept.txt, unchanged.
  void ExpectOutsideUntouched() {
    EXPECT_EQ(testing_support::ReadFile(outside_->path() / "kept.txt"), "outside");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(outside_->path())) ++entries;
    EXPECT_EQ(entries, 1u);
  }
  SymScenery& LoadScenery(const std::string& name) {
    MakeDir("scenery");
    Write(name, "node -1 0 t1 track normal 0 1.435 0.25 20 25 0 flat vis rail 4 none 1 0.2 1.5 "
                "0 0 0 0 0 0 0 0 0 10 0 0 0 0 0 endtrack\r\n");
    scenery_ = std::make_unique<SymScenery>(nullptr, "scenery\\" + fs::path(name).filename().string());
    CurrentScenery = scenery_.get();
    scenery_->Load(true);
    return *scenery_;
  }
  std::unique_ptr<testing_support::ScratchDir> outside_;
  std::unique_ptr<SymScenery> scenery_;
};

TEST_F(RootWrites, NoWriterFollowsALinkOutOfTheRoot) {
  struct Row {
    const char* writer;
    std::function<bool()> write;  // true when the writer says it wrote
  };
  const std::vector<Row> rows = {
      {"WriteFileAtomic through a folder link",
       [this] {
         LinkFolder("linked");
         return plat::WriteFileAtomic(root_ / "linked" / "new.txt", "x");
       }},
      {"WriteFileAtomic through a file link",
       [this] {
         LinkFile("settings.ini");
         std::string error;
         const bool wrote = plat::WriteFileAtomic("settings.ini", "x", &error);
         EXPECT_NE(error.find("poza folder"), std::string::npos) << error;
         return wrote;
       }},
      {"AtomicFileWriter (downloads) into a linked download folder",
       [this] {
         LinkFolder("download");
         plat::AtomicFileWriter w(*plat::Root().Resolve("download\\nowa.7z"));
         return w.IsOpen() && w.Write("7z") && w.Commit();
       }},
      {"the scenery export through a linked folder",
       [this] {
         SymScenery& s = LoadScenery("scenery/eksport.scn");
         LinkFolder("scenery/wyjscie");
         return s.WriteFiltered("scenery\\wyjscie\\kept.txt", nullptr, 0);
       }},
      {"the INI manifest over a file link",
       [this] {
         SymScenery& s = LoadScenery("scenery/vk45.scn");
         LinkFile("vk45.ini");
         asker_.Push(plat::AskAnswer::Yes);
         return launcher::WriteIniManifest(s).Ok();
       }},
      {"latarnie.ms1 over a file link",
       [this] {
         LinkFile("latarnie.ms1");
         store::BinManager bin;
         return foreign::ExportVBusLamps(bin, nullptr);
       }},
      {"server.log over a file link",
       [this] {
         LinkFile("server.log");
         ServerLog log;
         return log.CreateInRoot();
       }},
      {"a remark appended to a note that is a link",
       [this] {
         LinkFile("vsftodo/52.100000,21.200000.txt");
         return editor::notes::AppendRemark(root_ / "vsftodo" / "52.100000,21.200000.txt", "uwaga", 46000.0);
       }},
      {"a note moved into a linked folder",
       [this] {
         Write("vsftodo/52.100000,21.200000.txt", "L1\r\nopis\r\nzrobione\r\n");
         LinkFolder("vsfdone");
         const std::string said = editor::notes::MoveNote("vsftodo\\52.100000,21.200000.txt", "vsfdone", 3);
         EXPECT_NE(said.find("poza folder"), std::string::npos) << said;
         EXPECT_TRUE(Exists("vsftodo/52.100000,21.200000.txt"));
         return said.empty();
       }},
      {"the old map-tile folder renamed inside a linked gisdata",
       [this] {
         fs::create_directory(outside_->path() / "pl40'15");
         LinkFolder("gisdata");
         RenameOldMapTileFolder();
         const bool renamed = fs::exists(outside_->path() / "pl4k'15");
         fs::remove(outside_->path() / "pl40'15");
         return renamed;
       }},
      {"folders made by the file helpers through a folder link",
       [this] {
         LinkFolder("vsfdata");
         ForceDirs(root_ / "vsfdata" / "a" / "b", true);
         return fs::exists(outside_->path() / "a");
       }},
      {"a square of the cell map written into a file behind a link",
       [this] {
         store::CellFile cells;
         const std::string file = (outside_->path() / "mapa.def").string();
         EXPECT_TRUE(cells.SaveToFile(file));  // a place of the user's: written
         const std::string before = testing_support::ReadFile(file);
         fs::create_symlink(file, root_ / "mapa.def");
         const bool wrote = cells.SaveCell("mapa.def", 1, 1);
         EXPECT_EQ(testing_support::ReadFile(file), before);
         fs::remove(file);
         return wrote;
       }},
      {"the ATS export's own folders under a linked eksport",
       [this] {
         LinkFolder("eksport");
         const fs::path folder = foreign::ExportFolder("ATS", foreign::kOwnAtsFolder);
         std::string error;
         return foreign::WriteExportFiles(
             "ATS", folder,
             [](const fs::path& dir, std::string*) { return plat::WriteFileAtomic(dir / "mapa.dat", "m"); }, nullptr,
             &error);
       }},
      {"a note of vsftodo through a folder link",
       [this] {
         LinkFolder("vsftodo");
         return editor::notes::CreateNotesFromText("52.1,21.2,0;0,0,0,0\tslowo\r\n").created > 0;
       }},
      {"the thinned NMT file through a folder link",
       [this] {
         LinkFolder("nmt");
         Write("punkty.txt", "1 2 3\r\n");
         store::BinManager bin;
         return gis::ThinNmtFile(bin, root_ / "punkty.txt", root_ / "nmt" / "wynik.txt").error.empty();
       }},
      {"an archive unpacked into a target holding a folder link",
       [this]() -> bool {
         const std::string sevenZip = plat::Find7ZipExecutable();
         if (sevenZip.empty()) return false;
         testing_support::ScratchDir src;
         testing_support::WriteFile(src / "linked" / "a.txt", "a");
         EXPECT_TRUE(plat::RunProgram(sevenZip, {"a", "-bd", (root_ / "p.7z").string(), "linked"}, src.path()).Ok());
         LinkFolder("cel/linked");
         return UnpackArchive(sevenZip, root_ / "p.7z", root_ / "cel", "",
                              [](const std::string& program, const std::vector<std::string>& args,
                                 const std::string& output, const plat::WorkFolder& folder) {
                                return plat::RunProgram(program, args, folder, 60000, output);
                              })
             .ok;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.writer);
    // Each row in a fresh root and with a fresh outside folder.
    for (const auto& e : fs::directory_iterator(root_.path())) fs::remove_all(e.path());
    outside_ = std::make_unique<testing_support::ScratchDir>();
    testing_support::WriteFile(outside_->path() / "kept.txt", "outside");
    EXPECT_FALSE(row.write());
    ExpectOutsideUntouched();
  }
}

// The windows that move a file aside and back: none may move, write or replace through a link
// that points out; each refuses and says so.
TEST_F(RootWrites, TheWindowsMovesAsideStayInside) {
  OpenIni();
  new TFMain();
  const auto packer = TFMain::RunPacker;
  bool packed = false;
  TFMain::RunPacker = [this, &packed](const std::string&, const std::vector<std::string>&,
                                      const plat::WorkFolder&) {
    packed = true;
    Write("paczka.7z", "nowa");
    return std::string();
  };

  // The old package set aside for 7-Zip is a link out.
  SymScenery& scenery = LoadScenery("scenery/pakiet.scn");
  ASSERT_EQ(CurrentScenery, &scenery);
  Write("download/baza.7z", "7z");
  FMain->OpenDialogPack = [] { return std::string("download/baza.7z"); };
  LinkFile("paczka.7z");
  asker_.Push(plat::AskAnswer::Yes);
  const size_t asked = asker_.Questions().size();
  FMain->BuManifest7zClick();
  if (!plat::Find7ZipExecutable().empty()) {
    EXPECT_FALSE(packed);
    EXPECT_TRUE(fs::is_symlink(root_ / "paczka.7z"));
    ASSERT_GT(asker_.Questions().size(), asked);
    EXPECT_NE(asker_.Questions().back().text.find("poza folder"), std::string::npos)
        << asker_.Questions().back().text;
  }
  ExpectOutsideUntouched();

  // The model saved over a file behind a folder link: the old file is not moved to a new name.
  testing_support::WriteFile(outside_->path() / "car.t3d",
                             "Parent: none\r\nType: Mesh\r\nName: a\r\nNumVerts: 0\r\n");
  LinkFolder("models");
  const std::string model = (root_ / "models" / "car.t3d").string();
  FMain->Models->OpenDialogModel = [&model](const std::string&) { return model; };
  FMain->Models->SaveDialogModel = [&model](const std::string&, const std::string&) { return model; };
  FMain->Models->BuMLoadT3DClick();
  ASSERT_TRUE(FMain->Models->Model());
  FMain->Models->BuMSaveT3DClick();
  EXPECT_TRUE(fs::exists(outside_->path() / "car.t3d"));
  EXPECT_FALSE(fs::exists(outside_->path() / "car_1.t3d"));
  fs::remove(outside_->path() / "car.t3d");

  // The preview's picture saved into a linked folder.
  MakeDir("textures");
  QImage picture(2, 2, QImage::Format_RGB888);
  picture.fill(qRgb(10, 20, 30));
  ASSERT_TRUE(picture.save(QString::fromStdString((root_ / "textures" / "pic.png").string()), "PNG"));
  ASSERT_TRUE(ShowPreview("textures\\pic.png", false));
  FPreview->SavePictureDialog = [this](const std::string&) {
    return (root_ / "models" / "pic.BMP").string();
  };
  FPreview->SaveAsBMPClick();
  ExpectOutsideUntouched();

  TFMain::RunPacker = packer;
  delete FMain;
  delete FPreview;
  FPreview = nullptr;
}

// The launcher's sky thumbnails: made from the sky model's texture into textures\mini, never
// through a link leading out (the thumbnail is then only shown).
TEST_F(RootWrites, SkyThumbnailsStayInside) {
  std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0", 18);
  tga += std::string(12, '\x40');
  const std::string big(20000, 'b');  // too big to be taken for a broken thumbnail and deleted
  for (const bool folderLink : {true, false}) {
    SCOPED_TRACE(folderLink ? "textures\\mini a link out" : "textures\\mini\\skj_tga.bmp a link out");
    for (const auto& e : fs::directory_iterator(root_.path())) fs::remove_all(e.path());
    outside_ = std::make_unique<testing_support::ScratchDir>();
    testing_support::WriteFile(outside_->path() / "kept.txt", folderLink ? "outside" : big);
    Write("models/skj_tga.t3d", "Parent: none\r\nType: Mesh\r\nName: niebo\r\nMap: chmury\r\nNumVerts: 0\r\n");
    Write("textures/chmury.tga", tga);
    if (folderLink) LinkFolder("textures/mini");
    else LinkFile("textures/mini/skj_tga.bmp");
    OpenIni();
    new TFMain();
    FMain->FillSkyList();
    const int row = FMain->CoBoSky->findText("skj_tga.t3d=chmury");
    ASSERT_GE(row, 0);
    EXPECT_FALSE(FMain->CoBoSky->itemIcon(row).isNull());  // still shown
    delete FMain;
    if (folderLink) {
      ExpectOutsideUntouched();
    } else {
      EXPECT_EQ(testing_support::ReadFile(outside_->path() / "kept.txt"), big);
      EXPECT_TRUE(fs::is_symlink(root_ / "textures" / "mini" / "skj_tga.bmp"));
    }
  }
}

// The check passes what it should: a plain file of the root, a folder link that stays inside,
// and a place outside the root that the user chose.
TEST_F(RootWrites, LinksInsideAndTheUsersOwnPlacesStayWritable) {
  MakeDir("real");
  fs::create_directory_symlink(root_ / "real", root_ / "alias");
  EXPECT_TRUE(plat::WriteFileAtomic(root_ / "plain.txt", "x"));
  EXPECT_TRUE(plat::WriteFileAtomic(root_ / "alias" / "a.txt", "x"));
  EXPECT_EQ(Read("real/a.txt"), "x");
  EXPECT_TRUE(plat::WriteFileAtomic(outside_->path() / "chosen.txt", "x"));
}

}  // namespace
