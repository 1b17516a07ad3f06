// Every command that fetches a file, against a local server that answers badly: refused, silent
// past the time limit, 404, 500, junk with 200, an empty 200, a body cut short and one over the
// size limit. Each command keeps the file it would replace, leaves nothing half-written and says
// in its window why nothing came. The launcher's list of missing files is fetched whole and told
// file by file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenuBar>
#include <QDialog>
#include <QElapsedTimer>
#include <algorithm>
#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addons/Fclient.h"
#include "addons/Installer.h"
#include "addons/Webtransfer.h"
#include "common/Srtm.h"
#include "convert/Fexport.h"
#include "editor/EditorSample.h"
#include "editor/Fkatalog.h"
#include "editor/Tiles.h"
#include "foreign/F_ats.h"
#include "gis/Fgisdata.h"
#include "gis/Newstore.h"
#include "launcher/Fmainaddons.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Binman.h"
#include "support/HttpTestServer.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;

namespace {

// How the server answers one row.
struct ServerRow {
  const char* name;
  std::function<HttpReply()> reply;  // none: nobody listens on the port (refused)
  std::string cause;                  // what the window's result names; empty: the caller's own check
  bool junk = false;                  // a 200 with a body that is not the file asked for
};

const std::vector<ServerRow>& ServerRows() {
  static const std::vector<ServerRow> rows = {
      {"refused", nullptr, std::string("odmówił połączenia"_cp)},
      {"time-out",
       [] {
         HttpReply r = HttpReply::Text(std::string(1000, 'x'));
         r.delayMs = 60000;  // far beyond the client's limit, however busy the machine
         r.pieceBytes = 1;
         return r;
       },
       std::string("nie przysłał niczego"_cp)},
      {"404", [] { return HttpReply::Text("brak", 404); }, "HTTP 404"},
      {"500", [] { return HttpReply::Text("awaria", 500); }, "HTTP 500"},
      {"cut", [] {
         HttpReply r = HttpReply::Text(std::string(500, 'c'));  // within the size limit
         r.cutAfter = 10;
         return r;
       },
       std::string("przed końcem"_cp)},
      {"over the limit", [] { return HttpReply::Text(std::string(5000, 'b')); }, std::string("zbyt długa"_cp)},
      {"empty 200", [] { return HttpReply::Text(""); }, "pusty plik"},
      {"junk 200", [] { return HttpReply::Text("<html>Strona serwera</html>\x01\x02\x03"); }, "", true},
  };
  return rows;
}

// One command that fetches.
struct Caller {
  const char* name;
  std::string path;    // what it asks the server for
  std::string target;  // the file (below the root) a download would replace
  // Runs the command; the result the window showed (message, result line, returned cause).
  std::function<std::string()> run;
  std::string junkCause = {};  // with junk: the cause it names (it checks what came), "" takes it
  bool fresh = false;  // fetches only when the file is missing: no old file to keep
  std::string old = {};  // the old file's bytes when they must be a file of the kind ("old <name>" else)
};

class FetchTable : public editor_test::EditorSampleTest {
 protected:
  FetchTable() {
    fs::create_directories(root_.path() / "download");
    fs::create_directories(root_.path() / "gisdata/SRTM");
    fs::create_directories(root_.path() / "o-vk45");
    // The service's own site, whatever site an earlier test chose.
    ServerHost = ServerDomain;
    WebClientFactory() = [] {
      TFClient* c = ClientWindow();
      // A second without data ends a transfer: far more than the local server needs to answer.
      c->transferTimeoutMs = 1000;
      c->downloadLimit.bytes = 1000;
      c->tileLimit.bytes = 1000;
      return static_cast<WebServiceClient*>(c);
    };
    saved_ = Faces();
    Faces().installer = []() -> QWidget* { return nullptr; };
    Faces().installerOpen = [this](const std::string& path, int) { opened_.push_back(path); };
    Faces().unpackAddon = [](const std::string&) { return false; };
  }
  ~FetchTable() override {
    Faces() = saved_;
    delete FGisData;
    window_.reset();
    delete FClient;
    WebClientFactory() = nullptr;
    ServerDomain = domain_;
    ServerHost = host_;
  }
  std::string LastSaid() const { return asker_.Questions().empty() ? std::string() : asker_.Questions().back().text; }
  // A window still open long after its transfer is closed as failed; the timer goes with the run.
  std::string Guarded(const std::function<std::string()>& run) {
    QObject guard;
    QTimer::singleShot(30000, &guard, [] {
      if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
    });
    return run();
  }
  // The GIS data window, opened by the editor's item as a user does.
  void OpenGisWindow() {
    if (FGisData) return;
    for (QAction* a : window_->menuBar()->findChildren<QAction*>())
      if (a->text() == plat::QStringFromCp1250("Dodawanie danych zewnętrznych"_cp)) {
        a->trigger();
        break;
      }
    QApplication::processEvents();
    ASSERT_NE(FGisData, nullptr);
  }
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root_.path()); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_directory()) files.insert(fs::relative(it->path(), root_.path()).generic_string());
    return files;
  }

  testing_support::HttpTestServer server_;
  const std::string domain_ = ServerDomain, host_ = ServerHost;
  FaceWindows saved_;
  std::vector<std::string> opened_;
};

std::string Read(const fs::path& file) { return testing_support::ReadFile(file); }

// A map tile the map's cache takes for one (a short file that is no picture it deletes as broken).
std::string Jpeg() {
  QImage picture(400, 400, QImage::Format_RGB32);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return bytes.toStdString();
}

TEST_F(FetchTable, EveryCommandThatFetchesKeepsTheOldFileAndNamesTheCause) {
  uint16_t closedPort = 0;
  {
    testing_support::HttpTestServer gone;
    closedPort = gone.Port();
  }
  TFEditor& editor = Open();
  std::string base;  // the service of the row being run
  store::BinManager bin;
  bin.Allocate(0x4001, 1, false);
  // The catalogue's tag table is there, so its object table is the one fetched.
  testing_support::WriteFile(root_.path() / "o-vk45/TAG.DBF", "tags");
  // The editor's "G" on the 100 m tile of the buffered set under a point of the view: the view
  // is set for the tile's row alone (the SRTM row reads the view's centre as the sample has it).
  auto tileView = [&editor] {
    editor.pl4000pxClick(editor::kMapSources[0].tag);
    editor.SetZoom(10);
    editor.View.ViewCentreX = editor.View.ViewCentreY = 4096;
    editor.View.UpdateDrawCentre();
  };
  const int keptZoom = editor.View.ZoomShift;
  const int32_t keptX = editor.View.ViewCentreX, keptY = editor.View.ViewCentreY;
  tileView();
  const auto tileOrder = editor::TileUnderCentre(editor.View.ZoomShift, editor.TileSet.folder, editor.OriginEastMm,
                                                 editor.OriginNorthMm, editor.View.DrawCentreX, editor.View.DrawCentreY);
  ASSERT_TRUE(tileOrder.has_value());
  std::string tilePath = "/gisdata/" + tileOrder->file;
  std::replace(tilePath.begin(), tilePath.end(), '\\', '/');
  editor.SetZoom(keptZoom);
  editor.View.ViewCentreX = keptX;
  editor.View.ViewCentreY = keptY;
  const std::vector<Caller> callers = {
      {"DownloadFile", "/pliki/plik.bin", "download/plik.bin",
       [&] {
         std::string why;
         return DownloadFile(base + "/pliki/plik.bin", "download\\plik.bin", &why) == mrOk ? std::string() : why;
       }},
      {"GIS package", "/gisdata/pl-plk.7z", "download/pl-plk.7z",
       [&] {
         std::string why;
         return DownloadPlkProfiles(&why) ? std::string() : why;
       },
       ""},
      {"catalogue: object table", "/o-vk45/ince1.dbf.ok", "o-vk45/INCE1.DBF",
       [&] {
         TFKatalog window;
         window.BuPobierzDBFClick(true);
         return LastSaid();
       },
       std::string("nie jest tabelą"_cp)},
      {"catalogue: pictures", "/o-vk45/o-vk45.v_i", "download/o-vk45.v_i",
       [&] {
         TFKatalog window;
         window.BuPobierzClick();
         return LastSaid();
       }},
      {"SRTM tile", "/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt", "gisdata/SRTM/n52e021.hgt",
       [&] {
         ProgramIni->WriteString("GISDATA", "SRTM3", base);
         editor.BuSrtmGetClick();
         return LastSaid();
       },
       "nie jest kaflem SRTM3"},
      {"KIERUNK.CSV", "/gisdata/lines.csv", "KIERUNK.CSV",
       [&] {
         TFExport dialog;
         dialog.ExportStore = &bin;
         dialog.ExportVsfName = "a.vsf";
         dialog.Button6Click();
         return dialog.LastError;
       },
       "?"},
      {"add-on script", "/install/dodatek.v_i", "download/dodatek.v_i",
       [&] {
         QWidget page;
         AddonsTab tab(&page);
         tab.MeAddonLink->setPlainText(QString::fromStdString(base + "/install/dodatek.v_i"));
         tab.BuAddonStrartClick();
         return LastSaid();
       }},
      {"add-on archive", "/install/dodatek.7z", "download/dodatek.7z",
       [&] {
         QWidget page;
         AddonsTab tab(&page);
         tab.MeAddonLink->setPlainText(QString::fromStdString(base + "/install/dodatek.7z"));
         tab.BuAddonStrartClick();
         return LastSaid();
       },
       "", true},
      {"installer: an add-on's file", "/install/paczka.7z", "download/install/paczka.7z",
       [&] {
         AddonSession session;
         const bool got = !session.InstallFile("paczka.7z").empty();
         std::string notes;
         for (const std::string& note : session.notes) notes += note + "\n";
         return got ? std::string() : notes;
       },
       "", true},
      {"ATS mini trams", "/download/ats-mini.v_i", "download/ats-mini.v_i",
       [&] {
         TF_ATS window;
         window.ButtonMiniClick();
         return window.LastResult;
       }},
      {"overview map", "/gisdata/" + std::string(gis::kOverviewFile), "gisdata/" + std::string(gis::kOverviewFile),
       [&] {
         OpenGisWindow();
         FGisData->BuMapDownloadClick();
         return LastSaid();
       },
       std::string("nie jest obrazem JPEG"_cp)},
      {"map tile (editor, G)", tilePath, tilePath.substr(1),
       [&] {
         tileView();
         editor.BuGeoportalClick(true);
         return LastSaid();
       },
       std::string("nie jest całym obrazem JPEG"_cp), false, Jpeg()},
      {"UMP.INI", "/gisdata/ump.txt", "gisdata/UMP.INI",
       [&] {
         OpenGisWindow();
         asker_.Push(plat::AskAnswer::Ok);  // the old file may be replaced
         FGisData->BuUmpIniGetClick();
         return LastSaid();
       }},
  };

  for (const Caller& caller : callers) {
    for (const ServerRow& row : ServerRows()) {
      SCOPED_TRACE(std::string(caller.name) + " / " + row.name);
      base = row.reply ? server_.Base() : "http://127.0.0.1:" + std::to_string(closedPort);
      ProgramIni->WriteString("VARNOLET", "server", base);
      if (row.reply) server_.Route(caller.path, row.reply());
      const std::string old = caller.old.empty() ? "old " + caller.target : caller.old;
      const fs::path target = root_.path() / caller.target;
      fs::create_directories(target.parent_path());
      testing_support::WriteFile(target, old);
      if (caller.target == "o-vk45/INCE1.DBF") testing_support::WriteFile(root_.path() / "o-vk45/INCE1.YDX", "index");
      if (caller.fresh) fs::remove(target);
      std::set<std::string> before = Files();
      const size_t asked = asker_.Questions().size();
      opened_.clear();
      const std::string said = Guarded(caller.run);
      std::set<std::string> after = Files();
      if (row.junk && caller.junkCause.empty()) {
        // The command takes what came and goes on (the installer shows a script before using it,
        // a package that does not unpack is told): nothing but the file itself is left.
        after.erase(caller.target);
        before.erase(caller.target);
        EXPECT_EQ(after, before) << said;
        continue;
      }
      const std::string cause = row.junk ? caller.junkCause : row.cause;
      if (caller.fresh)
        EXPECT_FALSE(fs::exists(target)) << said;
      else
        EXPECT_EQ(Read(target), old) << said;
      if (caller.target == "o-vk45/INCE1.DBF") {
        EXPECT_TRUE(fs::exists(root_.path() / "o-vk45/INCE1.YDX")) << "the old table keeps its index";
      }
      EXPECT_EQ(after, before) << "nothing half-written is left: " << said;
      EXPECT_TRUE(opened_.empty());
      if (cause == "?")
        EXPECT_FALSE(said.empty());
      else
        EXPECT_NE(said.find(cause), std::string::npos) << said;
      EXPECT_GE(asker_.Questions().size(), asked);
    }
  }
}

// The launcher's list of missing files: every listed file is fetched, and the window stays open
// with what came and what did not, each with its cause, until the user closes it.
TEST_F(FetchTable, TheListOfMissingFilesIsFetchedWholeAndToldFileByFile) {
  uint16_t closedPort = 0;
  {
    testing_support::HttpTestServer gone;
    closedPort = gone.Port();
  }
  ProgramIni->WriteString("VARNOLET", "server", server_.Base());
  server_.Route("/scenery/a.inc", HttpReply::Text("a"));
  server_.Route("/scenery/c.inc", HttpReply::Text("c"));
  fs::create_directories(root_.path() / "scenery");
  testing_support::WriteFile(root_.path() / "scenery/b.inc", "old b");
  SetServerSite(true, "");
  WebServiceClient* client = WebClient();
  ASSERT_NE(client, nullptr);
  // What the window showed while still open; then it is closed as the user would.
  auto showList = [&](const std::vector<std::string>& names, const std::string& base) {
    for (const std::string& name : names) client->QueueDownload(base + "/" + name, name);
    std::string shown;
    QObject guard;
    auto* poll = new QTimer(&guard);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, &guard, [&] {
      const std::string panel = plat::Cp1250FromQString(FClient->Panel->text());
      if ((panel.find("Pobrano plików"_cp) != std::string::npos || clock.elapsed() > 30000) && FClient->isVisible()) {
        shown = panel + "\n";
        for (const std::string& line : FClient->MemoLines()) shown += line + "\n";
        static_cast<QDialog*>(FClient)->reject();
      }
    });
    poll->start(20);
    client->ShowListedDownloads();
    return shown;
  };
  std::string shown = showList({"scenery/a.inc", "scenery/b.inc", "scenery/c.inc"}, server_.Base());
  EXPECT_EQ(server_.RequestCount(), 3u) << "every listed file is asked for";
  EXPECT_EQ(Read(root_.path() / "scenery/a.inc"), "a");
  EXPECT_EQ(Read(root_.path() / "scenery/b.inc"), "old b");
  EXPECT_EQ(Read(root_.path() / "scenery/c.inc"), "c");
  EXPECT_NE(shown.find("Pobrano plików: 2 z 3."_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("Pobrano: scenery/a.inc"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Pobrano: scenery/c.inc"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nie pobrano: scenery/b.inc: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("HTTP 404"), std::string::npos) << shown;

  // No network: the window says so for each file, and nothing is written.
  fs::remove(root_.path() / "scenery/a.inc");
  shown = showList({"scenery/a.inc", "scenery/b.inc"}, "http://127.0.0.1:" + std::to_string(closedPort));
  EXPECT_NE(shown.find("Pobrano plików: 0 z 2. Nie pobrano: 2."_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nie pobrano: scenery/a.inc: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("odmówił połączenia"_cp), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(root_.path() / "scenery/a.inc"));
  EXPECT_EQ(Read(root_.path() / "scenery/b.inc"), "old b");

  // One file fetched for a command (DownloadFile) still ends the window by itself.
  std::string why;
  EXPECT_EQ(DownloadFile(server_.Base() + "/scenery/c.inc", "scenery\\d.inc", &why), mrOk) << why;
  EXPECT_EQ(Read(root_.path() / "scenery/d.inc"), "c");
  // A download queued earlier and never shown runs too, but the command's answer is its own file's.
  const size_t requests = server_.RequestCount();
  client->QueueDownload(server_.Base() + "/scenery/missing.inc", "scenery\\missing.inc");
  EXPECT_EQ(DownloadFile(server_.Base() + "/scenery/a.inc", "scenery\\e.inc", &why), mrOk) << why;
  EXPECT_TRUE(why.empty()) << why;
  EXPECT_EQ(server_.RequestCount(), requests + 2);
  EXPECT_EQ(Read(root_.path() / "scenery/e.inc"), "a");
  EXPECT_FALSE(fs::exists(root_.path() / "scenery/missing.inc"));

  // One file listed twice (in another case, with other slashes) is fetched once, by its last order.
  fs::remove(root_.path() / "scenery/a.inc");
  const size_t listed = server_.RequestCount();
  shown = showList({"SCENERY\\A.INC", "scenery/c.inc", "scenery/a.inc"}, server_.Base());
  EXPECT_EQ(server_.RequestCount(), listed + 2) << shown;
  EXPECT_NE(shown.find("Pobrano plików: 2 z 2."_cp), std::string::npos) << shown;
  EXPECT_EQ(Read(root_.path() / "scenery/a.inc"), "a");
}

// The table above holds every caller of DownloadFile: a new one (or one more call in a file) fails
// here until it is in the table, so no command fetches without its failures being tried.
TEST(FetchTableSources, EveryCallerOfDownloadFileIsInTheTable) {
  // Each file that calls it, with its calls and the rows of the table that drive them.
  const std::map<std::string, int> covered = {
      {"shell/Webservice.cpp", 1},    // DownloadGisData, DownloadPlkProfiles: "GIS package"
      {"editor/Fkatalog.cpp", 1},     // both catalogue rows go through the window's Download
      {"editor/Fsrtm.cpp", 1},        // "SRTM tile"
      {"convert/Fexport.cpp", 1},     // "KIERUNK.CSV"
      {"addons/Installer.cpp", 1},    // the session's download: "installer: an add-on's file"
      {"launcher/Fmainaddons.cpp", 3},  // "add-on script", "add-on archive"; the preview picture
                                        // says its failure in the button's tool tip
      {"foreign/F_ats.cpp", 1},       // "ATS mini trams"
      {"gis/Fgisdata.cpp", 1},        // "overview map"
      {"gis/Fgisump.cpp", 1},         // "UMP.INI"
  };
  std::map<std::string, int> found;
  const fs::path top = testing_support::SourceDir();
  for (const char* folder : {"addons", "app", "canvas", "common", "convert", "editor", "foreign", "gis", "launcher",
                             "platform", "scenery", "shell", "stock", "store", "traffic", "viewer"}) {
    if (!fs::exists(top / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(top / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      std::string text = Read(entry.path());
      int calls = 0;
      for (size_t at = text.find("DownloadFile("); at != std::string::npos; at = text.find("DownloadFile(", at + 1)) {
        const size_t lineStart = text.rfind('\n', at) + 1;
        const std::string before = text.substr(lineStart, at - lineStart);
        // Comments, the definition itself and longer names (RunDownloadFile) are no calls.
        if (before.find("//") != std::string::npos || before.find("int ") != std::string::npos) continue;
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
        ++calls;
      }
      if (calls > 0) found[fs::relative(entry.path(), top).generic_string()] = calls;
    }
  }
  EXPECT_EQ(found, covered);
}

}  // namespace
