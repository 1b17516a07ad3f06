// The editor reaching other faces: the export dialog gets the open file's cell map, and tiles and
// cell maps are downloaded through the web-service client.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>

#include "platform/Cp1250Literal.h"
#include "EditorAtWork.h"
#include "addons/Fclient.h"
#include "convert/Fexport.h"
#include "editor/Feditor.h"
#include "editor/Mapview.h"
#include "editor/Profileview.h"
#include "platform/Asker.h"
#include "platform/Ini.h"
#include "platform/RootPath.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "support/HttpTestServer.h"
#include "support/StoreBuilder.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Choosing another file keeps "Przydziały komórek" working on the new file's cell map, and the
// export gets the cell codes.
TEST_F(EditorAtWork, CellMapFollowsTheOpenFile) {
  CopySampleCellMap();
  TFEditor& w = Open();
  ASSERT_TRUE(w.ChBoCell->isChecked());
  ASSERT_TRUE(store::CurrentCellFile && store::CurrentCellFile->Loaded());
  Choose(w, "B.VSF");
  EXPECT_EQ(w.FileName, "B.VSF");
  EXPECT_TRUE(w.ChBoCell->isChecked());
  EXPECT_TRUE(w.ChBoCell->isEnabled());
  EXPECT_TRUE(store::CurrentCellFile->Loaded());
  // The export gets the cell codes for its prefixes.
  QTimer::singleShot(0, [] { FExport->reject(); });
  w.Button16Click();
  ASSERT_NE(FExport, nullptr);
  ASSERT_NE(FExport->CellMap, nullptr);
  EXPECT_NE(FExport->CellMap->IdAt(637, 486), 0);
  // One click unticks it, the next one ticks it again with the map loaded.
  w.ChBoCell->click();
  EXPECT_FALSE(w.ChBoCell->isChecked());
  w.ChBoCell->click();
  EXPECT_TRUE(w.ChBoCell->isChecked());
  EXPECT_TRUE(w.ChBoCell->isEnabled());
  EXPECT_TRUE(store::CurrentCellFile->Loaded());
  // An unticked box leaves the next file's map for its next tick, and stays usable.
  w.ChBoCell->click();
  Choose(w, "A.VSF");
  EXPECT_TRUE(w.ChBoCell->isEnabled());
  EXPECT_FALSE(store::CurrentCellFile->Loaded());
  // The export loads the dropped map again: its cell prefixes and cell filter need it.
  QTimer::singleShot(0, [] { FExport->reject(); });
  w.Button16Click();
  ASSERT_NE(FExport->CellMap, nullptr);
  EXPECT_TRUE(store::CurrentCellFile->Loaded());
  EXPECT_NE(FExport->CellMap->IdAt(637, 486), 0);
}

// Downloads through the web-service client against a local server.
class EditorDownloads : public EditorAtWork {
 protected:
  EditorDownloads() {
    ProgramIni->WriteString("VARNOLET", "server", server_.Base());
    WebClientFactory() = [] {
      TFClient* c = ClientWindow();
      c->transferTimeoutMs = 3000;
      return static_cast<WebServiceClient*>(c);
    };
  }
  ~EditorDownloads() override {
    window_.reset();
    delete FClient;
    WebClientFactory() = nullptr;
    ServerDomain = domain_;
    ServerHost = host_;
  }
  testing_support::HttpTestServer server_;
  const std::string domain_ = ServerDomain, host_ = ServerHost;
  // The guards that close a client window left open go with the test: none closes a later test's.
  QObject timers_;
};

// "g" fetches the tile under the centre; with the buffered set chosen it comes from the mirror.
TEST_F(EditorDownloads, TileUnderTheCentreComesThroughTheClient) {
  // A real picture: a tile too short to be one is taken for a broken download and removed.
  QImage picture(400, 400, QImage::Format_RGB32);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) picture.setPixel(x, y, qRgb((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
  const std::string jpeg = bytes.toStdString();
  server_.Route("/gisdata/pl4000px/50003000.jpg", testing_support::HttpReply::Text(jpeg));
  TFEditor& w = Open();
  w.pl4000pxClick(editor::kMapSources[0].tag);  // "pl4000px": buffered
  w.SetZoom(10);
  w.View.ViewCentreX = w.View.ViewCentreY = 4096;  // half a metre into the 100 m square
  QTimer::singleShot(30000, &timers_, [] {
    if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
  });
  w.BuGeoportalClick(false);
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/gisdata/pl4000px/50003000.jpg");
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "gisdata/pl4000px/50003000.jpg"), jpeg);
  EXPECT_EQ(w.ResultLine(), "Pobrano kafel gisdata\\pl4000px\\50003000.jpg");
  // Present now: "g" asks for nothing more and says so, "G" fetches it again.
  w.BuGeoportalClick(false);
  EXPECT_EQ(server_.RequestCount(), 1u);
  EXPECT_NE(w.ResultLine().find("gisdata\\pl4000px\\50003000.jpg już jest"_cp), std::string::npos) << w.ResultLine();
  w.BuGeoportalClick(true);
  EXPECT_EQ(server_.RequestCount(), 2u);
  // A forced download that fails keeps the old tile and says why, not "fetched".
  server_.Route("/gisdata/pl4000px/50003000.jpg", testing_support::HttpReply::Text("brak", 404));
  const size_t asked = asker_.Questions().size();
  QTimer::singleShot(30000, &timers_, [] {
    if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
  });
  w.BuGeoportalClick(true);
  EXPECT_EQ(server_.RequestCount(), 3u);
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  // What stayed is told once, with the file's name, by the transfer's cause.
  const std::string said = asker_.Questions().back().text;
  EXPECT_NE(said.find("gisdata\\pl4000px\\50003000.jpg pozostaje bez zmian"), std::string::npos) << said;
  EXPECT_EQ(said.find("poprzedni pozostaje"), std::string::npos) << said;
  EXPECT_NE(said.find("HTTP 404"), std::string::npos);
  // The status line tells the failure too: the "Pobrano kafel" of the fetch before is gone.
  EXPECT_EQ(w.ResultLine().find("Pobrano kafel"), std::string::npos) << w.ResultLine();
  EXPECT_NE(w.ResultLine().find("Nie pobrano kafla"), std::string::npos) << w.ResultLine();
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "gisdata/pl4000px/50003000.jpg"), jpeg);
  // A zoom without tiles says there is nothing to fetch.
  w.SetZoom(3);
  w.BuGeoportalClick(false);
  EXPECT_EQ(server_.RequestCount(), 3u);
  EXPECT_NE(w.ResultLine().find("nie ma kafla do pobrania"), std::string::npos) << w.ResultLine();
}

// A file whose cell map is missing offers the download, and OK fetches the system's package.
TEST_F(EditorDownloads, MissingCellMapIsFetchedOnOk) {
  TFEditor& w = Open();
  asker_.Push(plat::AskAnswer::Ok);
  QTimer::singleShot(30000, &timers_, [] {
    if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
  });
  Choose(w, "B.VSF");
  ASSERT_GE(asker_.Questions().size(), 2u);
  const auto& asked = asker_.Questions();
  EXPECT_EQ(asked[asked.size() - 2].caption, "Brak pliku gisdata\\PUWG1992.DEF");
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/gisdata/puwg1992.7z");
  // The server has no such package: that is said, with the cause.
  EXPECT_EQ(asked.back().text.rfind("Nie pobrano pakietu puwg1992.7z. ", 0), 0u) << asked.back().text;
  EXPECT_NE(asked.back().text.find("kodem HTTP 404"), std::string::npos) << asked.back().text;
}

}  // namespace
