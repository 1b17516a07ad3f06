// The GIS data window on the sample root as a user meets it: the editor opens it, a point typed
// or clicked on the overview makes a new empty file the editor then opens, and the overview and
// the cell division come from the configured service.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QObject>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>

#include "addons/Fclient.h"
#include "editor/EditorSample.h"
#include "gis/Fgisdata.h"
#include "gis/Newstore.h"
#include "platform/Cp1250Literal.h"
#include "platform/QtText.h"
#include "shell/Globals.h"
#include "shell/Webservice.h"
#include "store/Cell.h"
#include "support/HttpTestServer.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;

namespace {

class GisDataWindow : public editor_test::EditorSampleTest {
 protected:
  GisDataWindow() {
    ProgramIni->WriteString("VARNOLET", "server", server_.Base());
    WebClientFactory() = [] {
      TFClient* c = ClientWindow();
      c->transferTimeoutMs = 3000;
      return static_cast<WebServiceClient*>(c);
    };
  }
  ~GisDataWindow() override {
    delete FGisData;
    window_.reset();
    delete FClient;
    WebClientFactory() = nullptr;
    ServerDomain = domain_;
    ServerHost = host_;
  }
  // The editor with its GIS data window opened by the operations' item.
  TFGisData& OpenWindow() {
    TFEditor& e = Open();
    QAction* item = nullptr;
    for (QAction* a : e.menuBar()->findChildren<QAction*>())
      if (a->text() == plat::QStringFromCp1250("Dodawanie danych zewnętrznych"_cp)) item = a;
    EXPECT_NE(item, nullptr);
    if (item) item->trigger();
    QApplication::processEvents();
    EXPECT_NE(FGisData, nullptr);
    return *FGisData;
  }
  static void Type(TFGisData& g, const char* east, const char* north, const char* name) {
    g.EditX->setText(east);
    g.EditY->setText(north);
    g.EditName->setText(name);
  }
  // A download window that is still open after a while is closed as failed; the timer goes with
  // the test, so it cannot close a later test's download.
  void CloseClientLater() {
    QTimer::singleShot(5000, &timers_, [] {
      if (FClient && FClient->isVisible()) static_cast<QDialog*>(FClient)->reject();
    });
  }
  static std::string Jpeg(int w, int h) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(qRgb(200, 220, 180));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    return bytes.toStdString();
  }

  testing_support::HttpTestServer server_;
  QObject timers_;
  const std::string domain_ = ServerDomain, host_ = ServerHost;
};

}  // namespace

TEST_F(GisDataWindow, NewFileOpensInTheEditorOnTheTypedPoint) {
  TFGisData& g = OpenWindow();
  EXPECT_TRUE(g.isVisible());
  EXPECT_EQ(g.windowTitle(), "Pobieranie danych z Internetu");
  ASSERT_EQ(g.PageControl1->count(), 3);
  EXPECT_EQ(g.PageControl1->tabText(2), "Ortofotomapy");
  EXPECT_EQ(g.ListBox1->count(), 6);
  EXPECT_TRUE(window_->FileListStale);
  EXPECT_FALSE(g.BuNew->isEnabled());
  Type(g, "640123", "487456", "nowy");
  ASSERT_TRUE(g.BuNew->isEnabled());
  // Enter after the name ends it and makes no file (Qt would press the window's first button).
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(g.EditName, &enter);
  QApplication::processEvents();
  EXPECT_TRUE(g.isVisible());
  EXPECT_FALSE(fs::exists(root_.path() / "vsfdata" / "nowy.VSF"));
  store::BinManager* current = store::CurrentStore;
  g.BuNew->click();
  EXPECT_FALSE(g.isVisible());
  ASSERT_TRUE(fs::is_regular_file(root_.path() / "vsfdata" / "nowy.VSF"));
  // The result names the file written.
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(asker_.Questions().back().text.find("vsfdata\\nowy.VSF"), std::string::npos);
  EXPECT_EQ(store::CurrentStore, current);
  // As the result says, the editor's list on "Wyświetlanie" holds the new file once the editor
  // is active again, without another page chosen first.
  ASSERT_EQ(window_->PageControl->currentIndex(), 0);
  auto listed = [this] { return !window_->LiBoTeren->findItems("nowy.VSF", Qt::MatchFixedString).isEmpty(); };
  window_->activateWindow();
  EXPECT_TRUE(testing_support::WaitUntil(listed, 10000));

  TFEditor& e = *window_;
  ASSERT_TRUE(e.OpenScenery("nowy.VSF"));
  ASSERT_NE(e.Store.Header(), nullptr);
  EXPECT_GT(e.Store.Header()->version.Get(), 3);
  EXPECT_EQ(e.Store.Header()->OriginEastKm(), 640);
  EXPECT_EQ(e.Store.Header()->OriginNorthKm(), 480);
  EXPECT_EQ(e.View.ViewCentreX, 123 * 8192);
  EXPECT_EQ(e.View.ViewCentreY, 7456 * 8192);
}

// Values out of range, and names that would leave the store folder, never reach a file.
TEST_F(GisDataWindow, TypedValuesAreCheckedBeforeAnythingIsWritten) {
  TFGisData& g = OpenWindow();
  Type(g, "-500000", "850000", "C:\\x\\abc def");
  EXPECT_EQ(g.EditXTag, 500000);
  EXPECT_TRUE(g.BuNew->isEnabled());
  for (const char* bad : {"149999", "850001", "abc", ""}) {
    g.EditY->setText(bad);
    EXPECT_FALSE(g.BuNew->isEnabled()) << bad;
  }
  g.EditY->setText("150000");
  g.EditName->setText("..\\..\\..\\escape");
  g.BuNewClick();
  EXPECT_TRUE(fs::is_regular_file(root_.path() / "vsfdata" / "escape.VSF"));
  EXPECT_FALSE(fs::exists(root_.path().parent_path() / "escape.VSF"));
  g.ShowFor(&window_->Store);
  g.EditName->setText("C:\\x\\abc def");
  g.BuNewClick();
  EXPECT_TRUE(fs::is_regular_file(root_.path() / "vsfdata" / "abc_def.VSF"));
}

// An existing file is replaced only after "Yes"; a file that cannot be written is reported and
// the window stays, with the editor's store current again.
TEST_F(GisDataWindow, ExistingFileIsAskedAboutAndAFailedWriteIsReported) {
  TFGisData& g = OpenWindow();
  const std::string before = testing_support::ReadFile(root_.path() / "vsfdata" / "przyklad.vsf");
  Type(g, "640123", "487456", "przyklad");
  asker_.Push(plat::AskAnswer::No);
  g.BuNewClick();
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "vsfdata" / "przyklad.vsf"), before);
  EXPECT_TRUE(g.isVisible());
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_NE(asker_.Questions().back().text.find("vsfdata\\przyklad.VSF"), std::string::npos);

  fs::create_directories(root_.path() / "vsfdata" / "zajety.VSF");
  store::BinManager* current = store::CurrentStore;
  Type(g, "640123", "487456", "zajety");
  asker_.Push(plat::AskAnswer::Yes);
  const size_t asked = asker_.Questions().size();
  g.BuNewClick();
  EXPECT_TRUE(g.isVisible());
  EXPECT_EQ(store::CurrentStore, current);
  ASSERT_EQ(asker_.Questions().size(), asked + 2);  // the question, then why it failed
  EXPECT_EQ(asker_.Questions().back().caption, "Nie wykonano");
  EXPECT_TRUE(fs::is_directory(root_.path() / "vsfdata" / "zajety.VSF"));
}

TEST_F(GisDataWindow, OverviewIsFetchedFromTheServiceAndClickedOn) {
  server_.Route("/gisdata/pl692x654.jpg", HttpReply::Text(Jpeg(692, 654)));
  TFGisData& g = OpenWindow();
  EXPECT_TRUE(g.BuMapDownload->isEnabled());
  EXPECT_EQ(g.MapOriginEast, -1);
  // No picture: a click fills nothing.
  g.ImCountryMouseDown(10, 10);
  EXPECT_TRUE(g.EditX->text().isEmpty());
  CloseClientLater();
  g.BuMapDownloadClick();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/gisdata/pl692x654.jpg");
  // A map present can be asked again: a download replaces it only with a whole picture.
  EXPECT_TRUE(g.BuMapDownload->isEnabled());
  ASSERT_FALSE(asker_.Questions().empty());
  EXPECT_EQ(asker_.Questions().back().text, "Pobrano mapę gisdata\\pl692x654.jpg"_cp);
  EXPECT_FALSE(fs::exists(root_.path() / "gisdata" / "pl692x654.jpg.part"));
  ASSERT_EQ(g.ImCountry->Picture.height(), 654);
  g.ImCountryMouseDown(10, 654 - 20);
  EXPECT_EQ(g.EditX->text(), "181000");
  EXPECT_EQ(g.EditY->text(), "153000");
  EXPECT_EQ(g.EditXTag, 181000);

  // A damaged picture is offered for download again and shows nothing new.
  testing_support::WriteFile(root_.path() / "gisdata" / "pl692x654.jpg", "not a picture");
  g.RaGrCountryClick();
  EXPECT_TRUE(g.BuMapDownload->isEnabled());
}

namespace {

// A 7-Zip package of one file named `name` holding `bytes`.
std::string Package(const std::string& name, const std::string& bytes) {
  testing_support::ScratchDir made;
  testing_support::WriteFile(made / name, bytes);
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(made.path().string()));
  p.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "pack.7z", QString::fromStdString(name)});
  p.waitForFinished();
  return testing_support::ReadFile(made / "pack.7z");
}

}  // namespace

// The cell map is read again only after the package arrived and was unpacked.
TEST_F(GisDataWindow, CellDivisionIsReloadedOnlyAfterItArrived) {
  fs::create_directories(root_.path() / "gisdata");
  const std::string sampleMap = testing_support::ReadFile(testing_support::SourceDir() / "sample/gisdata/PUWG1992.DEF");
  testing_support::WriteFile(root_.path() / "gisdata" / "PUWG1992.DEF", sampleMap);
  TFGisData& g = OpenWindow();
  ASSERT_NE(store::CurrentCellFile, nullptr);
  store::CurrentCellFile->LoadFromFile("gisdata\\PUWG1992.DEF");
  ASSERT_TRUE(store::CurrentCellFile->Loaded());
  // A cell the file on disk does not hold yet: kept while nothing arrives.
  store::CurrentCellFile->SetIdAt(999, 999, 77);

  CloseClientLater();
  g.BuCellsClick();  // 404
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].path, "/gisdata/puwg1992.7z");
  EXPECT_EQ(store::CurrentCellFile->IdAt(999, 999), 77);

  server_.Route("/gisdata/puwg1992.7z", HttpReply::Text(Package("PUWG1992.DEF", sampleMap)));
  store::RepaintNeeded = false;
  CloseClientLater();
  g.BuCellsClick();
  EXPECT_EQ(server_.RequestCount(), 2u);
  EXPECT_NE(store::CurrentCellFile->IdAt(999, 999), 77);
  EXPECT_TRUE(store::RepaintNeeded);
}

// No control of the window, on any of its pages, is grey without saying why in its tool tip.
TEST_F(GisDataWindow, EveryGreyControlSaysWhy) {
  TFGisData& g = OpenWindow();
  int grey = 0;
  for (int page = 0; page < g.PageControl1->count(); ++page) {
    g.PageControl1->setCurrentIndex(page);
    QApplication::processEvents();
    for (QWidget* w : g.findChildren<QWidget*>()) {
      // Labels carry no command; a tab bar's scroll arrows are Qt's own.
      if (!w->testAttribute(Qt::WA_ForceDisabled) || qobject_cast<QLabel*>(w) ||
          qobject_cast<QTabBar*>(w->parentWidget()))
        continue;
      ++grey;
      EXPECT_FALSE(w->toolTip().isEmpty()) << "page " << page << ": " << w->metaObject()->className() << " "
                                           << w->objectName().toStdString();
    }
  }
  EXPECT_GT(grey, 0);
  EXPECT_FALSE(g.ComboBox1->isEnabled());
}

// Every download of the window ends with a word: what arrived, or what did not and why.
TEST_F(GisDataWindow, DownloadsSayWhatArrivedOrWhyNothingDid) {
  TFGisData& g = OpenWindow();
  auto lastSaid = [this] { return asker_.Questions().empty() ? std::string() : asker_.Questions().back().text; };
  CloseClientLater();
  g.BuUmpIniGetClick();  // 404
  EXPECT_NE(lastSaid().find("Nie pobrano pliku gisdata\\UMP.INI"), std::string::npos) << lastSaid();
  EXPECT_NE(lastSaid().find("kodem HTTP 404"), std::string::npos) << lastSaid();
  CloseClientLater();
  g.BuCellsClick();
  EXPECT_NE(lastSaid().find("kodem HTTP 404"), std::string::npos) << lastSaid();
  CloseClientLater();
  g.BuMapDownloadClick();
  EXPECT_NE(lastSaid().find("Nie pobrano mapy"), std::string::npos) << lastSaid();
  EXPECT_NE(lastSaid().find("kodem HTTP 404"), std::string::npos) << lastSaid();

  // The import's settings: a section per map type.
  server_.Route("/gisdata/ump.txt", HttpReply::Text("[POLYLINE.Type=0x14]\r\ntracktype=rail\r\n"));
  CloseClientLater();
  g.BuUmpIniGetClick();
  EXPECT_EQ(lastSaid(), "Pobrano plik gisdata\\UMP.INI");

  // "Anuluj" at the question about the old file: nothing is fetched, and the window says so.
  const size_t requests = server_.RequestCount();
  asker_.Push(plat::AskAnswer::Cancel);
  g.BuUmpIniGetClick();
  EXPECT_EQ(server_.RequestCount(), requests);
  EXPECT_EQ(lastSaid(), std::string("Nie pobrano pliku gisdata\\UMP.INI: anulowano; istniejący plik pozostaje bez zmian."_cp));

  // A service that cannot be reached: the window says so after the question about the old file.
  uint16_t closedPort = 0;
  {
    testing_support::HttpTestServer gone;
    closedPort = gone.Port();
  }
  ProgramIni->WriteString("VARNOLET", "server", "http://127.0.0.1:" + std::to_string(closedPort));
  asker_.Push(plat::AskAnswer::Ok);
  CloseClientLater();
  g.BuUmpIniGetClick();
  EXPECT_NE(lastSaid().find("odmówił połączenia"_cp), std::string::npos) << lastSaid();
  EXPECT_EQ(testing_support::ReadFile(root_.path() / "gisdata" / "UMP.INI"),
            "[POLYLINE.Type=0x14]\r\ntracktype=rail\r\n");
}

// The window follows the editor's store and lets go of it when the store ends.
TEST_F(GisDataWindow, LetsGoOfAStoreThatEnded) {
  TFGisData& g = OpenWindow();
  EXPECT_EQ(g.Store(), &window_->Store);
  {
    store::BinManager other;
    g.ShowFor(&other);
    EXPECT_EQ(g.Store(), &other);
  }
  EXPECT_EQ(g.Store(), nullptr);
  CloseClientLater();
  g.BuCellsClick();  // no store: the system of a new store, nothing read from a freed one
}
