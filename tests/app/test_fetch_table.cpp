// Every command that fetches a file, against a local server that answers badly: refused, silent
// past the time limit, 404, 500, junk with 200, an empty 200, a body cut short and one over the
// size limit. Each command keeps the file it would replace, leaves nothing half-written and says
// in its window why nothing came. The launcher's list of missing files is fetched whole and told
// file by file.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "addons/Fclient.h"
#include "addons/Finstall.h"
#include "addons/Installer.h"
#include "common/Crc.h"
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
#include "support/SevenZipArchive.h"

namespace fs = std::filesystem;
using testing_support::HttpReply;

namespace {

// One command that fetches.
struct Caller {
  const char* name;
  std::string path;    // what it asks the server for
  std::string target;  // the file (below the root) a download would replace
  // Runs the command; the result the window showed (message, result line, returned cause).
  std::function<std::string()> run;
  std::string kindCause;      // what it names when a body of another kind comes
  bool fresh = false;         // fetches only when the file is missing: no old file to keep
  std::string old = {};       // the old file's bytes when they must be a file of the kind ("old <name>" else)
  std::string good = {};      // a whole body of its kind
  std::string goodSaid = {};  // what it says when that came ("": nothing to read, the file tells)
  bool picture = false;       // it fetches a picture (an INI is a body of another kind to it)
  bool opens = false;         // a good body is opened in the installer
  // A body of its kind but of a size its caller cannot take, and what is said of it ("": none).
  std::string wrongSize = {};
  std::string sizeCause = {};
  // Its fetch follows a post whose reply names the file: a server nobody listens on is no row.
  bool posts = false;
};

const std::string kPage = "<!DOCTYPE html>\n<html><body><h1>Nie znaleziono</h1></body></html>\n";
const std::string kUmp = "; typy UMP\r\n[POLYLINE.Type=0x14]\r\ntracktype=rail\r\ntrackcode=1\r\n";
const std::string kScript = "[INFO]\r\npurpose=vk45\r\npl=Paczka\r\n[VERIFY]\r\n";

// A picture the map's cache takes for a tile (a short file that is no picture it deletes as broken);
// `shade` tells two pictures of one size apart.
std::string Jpeg(int side = 400, int height = 0, int shade = 0) {
  const int w = side, h = height > 0 ? height : side;
  QImage picture(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.setPixel(x, y, qRgb((x * 37 + shade) % 256, (y * 91) % 256, (x * y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "JPG");
  return bytes.toStdString();
}

// How the server answers one row.
struct ServerRow {
  const char* name;
  std::function<HttpReply(const Caller&)> reply;  // none: nobody listens on the port (refused)
  std::string cause;     // what the window's result names; empty: the caller's kind cause
  bool good = false;     // a whole body of the caller's kind: it replaces the file
  bool limited = false;  // the transfer's size limit is the point of the row
  bool sized = false;    // the caller's body of the wrong size: only for callers that know a size
  // What the user keeps where browsers stage an unfinished download ("<target>.part"): a "file",
  // a "folder" or a "link" to a file of his; it stays as it was, whatever the answer.
  std::string plant = {};
};

const std::vector<ServerRow>& ServerRows() {
  static const std::vector<ServerRow> rows = {
      {"refused", nullptr, std::string("odmówił połączenia"_cp)},
      {"time-out",
       [](const Caller&) {
         HttpReply r = HttpReply::Text(std::string(1000, 'x'));
         r.delayMs = 60000;  // far beyond the client's limit, however busy the machine
         r.pieceBytes = 1;
         return r;
       },
       std::string("nie przysłał niczego"_cp)},
      {"404", [](const Caller&) { return HttpReply::Text("brak", 404); }, "HTTP 404"},
      {"500", [](const Caller&) { return HttpReply::Text("awaria", 500); }, "HTTP 500"},
      {"cut",
       [](const Caller&) {
         HttpReply r = HttpReply::Text(std::string(500, 'c'));  // within the size limit
         r.cutAfter = 10;
         return r;
       },
       std::string("przed końcem"_cp)},
      {"over the limit", [](const Caller&) { return HttpReply::Text(std::string(5000, 'b')); },
       std::string("zbyt długa"_cp), false, true},
      {"empty 200", [](const Caller&) { return HttpReply::Text(""); }, "pusty plik"},
      {"junk 200", [](const Caller&) { return HttpReply::Text("<html>Strona serwera</html>\x01\x02\x03"); },
       ""},
      {"half a picture without a length",
       [](const Caller&) {
         const std::string whole = Jpeg(300);
         return HttpReply::CutWithoutLength(whole, whole.size() / 2);
       },
       ""},
      {"a web page with 200", [](const Caller&) { return HttpReply::Text(kPage); }, ""},
      {"a body of another kind",
       [](const Caller& c) { return HttpReply::Text(c.picture ? kUmp : Jpeg(300)); }, ""},
      {"a part never asked for", [](const Caller& c) { return HttpReply::PartOf(c.good, 10); },
       std::string("HTTP 206 (część pliku, o którą nie proszono)"_cp)},
      {"a redirect to file:", [](const Caller&) { return HttpReply::Redirect("file:///etc/passwd"); },
       "Odrzucone przekierowanie do adresu file:///etc/passwd"},
      {"a redirect to ftp:", [](const Caller&) { return HttpReply::Redirect("ftp://ftp.example/plik"); },
       "Odrzucone przekierowanie do adresu ftp://ftp.example/plik"},
      {"damaged chunked framing", [](const Caller& c) { return HttpReply::BrokenChunks(c.good, true); },
       std::string("uszkodzonym podziałem"_cp)},
      {"binary bytes for a text",
       [](const Caller&) { return HttpReply::Text(std::string("node -1 0 a\0\x01\x02\x03 endnode\r\n", 23)); }, ""},
      {"the right kind, the wrong size", [](const Caller& c) { return HttpReply::Text(c.wrongSize); }, "", false,
       false, true},
      {"good", [](const Caller& c) { return HttpReply::Text(c.good); }, "", true},
      {"good, a user's file at <target>.part", [](const Caller& c) { return HttpReply::Text(c.good); }, "", true,
       false, false, "file"},
      {"good, a user's folder at <target>.part", [](const Caller& c) { return HttpReply::Text(c.good); }, "", true,
       false, false, "folder"},
      {"good, a user's link at <target>.part", [](const Caller& c) { return HttpReply::Text(c.good); }, "", true,
       false, false, "link"},
      {"404, a user's file at <target>.part", [](const Caller&) { return HttpReply::Text("brak", 404); },
       "HTTP 404", false, false, false, "file"},
      {"404, a user's link at <target>.part", [](const Caller&) { return HttpReply::Text("brak", 404); },
       "HTTP 404", false, false, false, "link"},
  };
  return rows;
}

// How often `part` stands in `text`.
size_t Count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// A dBASE III table of character fields (name, length) with one record of blanks.
std::string Dbf(const std::vector<std::pair<std::string, int>>& fields) {
  int record = 1;
  for (const auto& f : fields) record += f.second;
  const int header = 32 + 32 * static_cast<int>(fields.size()) + 1;
  std::string b(32, '\0');
  b[0] = 0x03;
  b[1] = 125;
  b[2] = 1;
  b[3] = 1;
  b[4] = 1;
  b[8] = static_cast<char>(header & 0xFF);
  b[9] = static_cast<char>(header >> 8);
  b[10] = static_cast<char>(record & 0xFF);
  b[11] = static_cast<char>(record >> 8);
  for (const auto& [name, length] : fields) {
    std::string d(32, '\0');
    d.replace(0, name.size(), name);
    d[11] = 'C';
    d[16] = static_cast<char>(length);
    b += d;
  }
  b += '\x0D';
  b += std::string(static_cast<size_t>(record), ' ');
  b += '\x1A';
  return b;
}

// A .7z archive of one small file, made by 7-Zip.
std::string SevenZip() { return testing_support::SevenZipArchive({{"PL-PLK.TXT", std::string(400, 'p')}}); }

// The client's size limit for downloads and tiles, set by the row being run (the client may be
// made during it).
qint64& Limit() {
  static qint64 limit = 1000;
  return limit;
}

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
      c->downloadLimit.bytes = c->tileLimit.bytes = c->replyFileLimit.bytes = c->versionLimit.bytes = Limit();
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

// The rows of the table (every caller with every answer, numbered in order) fall into shards:
// shard k of n holds those whose number % n == k. The test program run whole takes shard 0 of 2;
// VARNOLET_FETCH_TABLE_SHARD="k/n" names another ("all" is 0 of 1), and CTest runs shard 1 of 2
// as a test of its own, so that every row runs and neither half takes long.
std::pair<size_t, size_t> FetchTableShard() {
  const char* asked = std::getenv("VARNOLET_FETCH_TABLE_SHARD");
  if (!asked || !*asked) return {0, 2};
  const std::string v = asked;
  if (v == "all") return {0, 1};
  const size_t slash = v.find('/');
  size_t k = 0, n = 0;
  try {
    k = std::stoul(v.substr(0, slash));
    n = slash == std::string::npos ? 0 : std::stoul(v.substr(slash + 1));
  } catch (...) {
    n = 0;
  }
  if (n == 0 || k >= n) {
    ADD_FAILURE() << "VARNOLET_FETCH_TABLE_SHARD names no shard: " << v;
    return {0, 1};
  }
  return {k, n};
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
  // What a command said when it asked nothing new: its result line or title.
  auto said = [this](size_t asked, const std::string& otherwise) {
    return asker_.Questions().size() > asked ? LastSaid() : otherwise;
  };
  const std::string archive = SevenZip();
  ASSERT_GT(archive.size(), 32u);
  const std::string table = Dbf({{"PLIK", 100}, {"REV", 4}, {"PARAM", 12}, {"TAG1", 4}});
  // An add-on script naming its archive "paczka.txt", with the archive's length and CRC.
  auto describing = [&archive](const std::string& from) {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08X", Crc32Update(archive.data(), static_cast<int64_t>(archive.size()), 0xFFFFFFFFu));
    return "[INFO]\r\npl=Paczka\r\n[ARCHIVES]\r\npaczka.txt=" + std::to_string(archive.size()) + "," + crc +
           ",2015-04-26 12:30:00\r\n[DOWNLOAD]\r\n" + from + "/pliki/paczka.txt=paczka.txt\r\n";
  };
  fs::create_directories(root_.path() / "download/install");
  fs::create_directories(root_.path() / "dynamic");
  testing_support::WriteFile(root_.path() / "dynamic/keep.txt", "the user's own file");
  // The installer's window and its files are there before the rows: each row's files are its own.
  testing_support::WriteFile(root_.path() / "download/install/opis.V_I", describing("http://127.0.0.1:1"));
  testing_support::WriteFile(root_.path() / "download/install/install.ini", "[DYNAMIC]\r\n");
  auto installer = std::make_unique<TFInstall>();
  {
    AddonSession warm;
    warm.scriptPath = "download\\install\\opis.V_I";
    warm.download = [](const std::string&, const std::string&, const FetchKind&, std::string*) { return false; };
    warm.DownloadMissing();
  }
  const std::vector<Caller> callers = {
      {"DownloadFile",
       "/pliki/obraz.jpg",
       "download/obraz.jpg",
       [&] {
         std::string why;
         return DownloadFile(base + "/pliki/obraz.jpg", "download\\obraz.jpg", FetchKind::Jpeg(), &why) ==
                        mrOk
                    ? std::string()
                    : why;
       },
       std::string("nie jest całym obrazem JPEG"_cp),
       false,
       {},
       Jpeg(300),
       "",
       true},
      {"GIS package",
       "/gisdata/pl-plk.7z",
       "download/pl-plk.7z",
       [&] {
         std::string why;
         return DownloadPlkProfiles(&why) ? std::string() : why;
       },
       "nie jest archiwum",
       false,
       {},
       archive},
      {"catalogue: object table",
       "/o-vk45/ince1.dbf.ok",
       "o-vk45/INCE1.DBF",
       [&] {
         const size_t asked = asker_.Questions().size();
         TFKatalog window;
         window.BuPobierzDBFClick(true);
         return said(asked, plat::Cp1250FromQString(window.windowTitle()));
       },
       std::string("nie jest całą tabelą DBF"_cp),
       false,
       {},
       table,
       std::string("pobrano tabelę obiektów"_cp),
       false,
       false,
       // A whole table, but without the fields the window reads.
       Dbf({{"NAZWA", 40}}),
       std::string("jest tabelą DBF bez pola PLIK"_cp)},
      {"catalogue: pictures",
       "/o-vk45/o-vk45.v_i",
       "download/o-vk45.v_i",
       [&] {
         TFKatalog window;
         window.BuPobierzClick();
         return LastSaid();
       },
       // A good package is offered for installing (the asker answers no here).
       "nie jest skryptem dodatku",
       false,
       {},
       kScript,
       std::string("Zainstalować pobraną paczkę obrazków"_cp)},
      {"SRTM tile",
       "/srtm/version2_1/SRTM3/Eurasia/n52e021.hgt",
       "gisdata/SRTM/n52e021.hgt",
       [&] {
         const size_t asked = asker_.Questions().size();
         ProgramIni->WriteString("GISDATA", "SRTM3", base);
         editor.BuSrtmGetClick();
         return said(asked, editor.ResultLine());
       },
       "nie jest kaflem SRTM3",
       false,
       {},
       std::string(size_t(kSrtmSide) * kSrtmSide * 2, '\x01'),
       "Pobrano plik n52e021.hgt",
       false,
       false,
       // A web page padded to a tile's size.
       (kPage + std::string(size_t(kSrtmSide) * kSrtmSide * 2, ' ')).substr(0, size_t(kSrtmSide) * kSrtmSide * 2),
       std::string("nie jest kaflem SRTM3 (zawiera bajty, które nie są wysokościami)"_cp)},
      {"KIERUNK.CSV",
       "/gisdata/lines.csv",
       "KIERUNK.CSV",
       [&] {
         TFExport dialog;
         dialog.ExportStore = &bin;
         dialog.ExportVsfName = "a.vsf";
         dialog.Button6Click();
         return dialog.LastError.empty() ? dialog.LastReport : dialog.LastError;
       },
       std::string("nie zawiera żadnego poprawnego wiersza"_cp),
       false,
       {},
       "K,PUWG1992,50003000,0.0,100,100,900,100,L1\r\n",
       "Pobrano KIERUNK.CSV"},
      {"add-on script",
       "/install/dodatek.v_i",
       "download/dodatek.v_i",
       [&] {
         QWidget page;
         AddonsTab tab(&page);
         tab.MeAddonLink->setPlainText(QString::fromStdString(base + "/install/dodatek.v_i"));
         tab.BuAddonStrartClick();
         return LastSaid();
       },
       "nie jest skryptem dodatku",
       false,
       {},
       kScript,
       "",
       false,
       true},
      {"add-on archive",
       "/install/dodatek.7z",
       "download/dodatek.7z",
       [&] {
         QWidget page;
         AddonsTab tab(&page);
         tab.MeAddonLink->setPlainText(QString::fromStdString(base + "/install/dodatek.7z"));
         tab.BuAddonStrartClick();
         return LastSaid();
       },
       "nie jest archiwum",
       true,
       {},
       archive,
       "Pobrano dodatek"},
      {"installer: a preview",
       "/install/podglad_.jpg",
       "download/install/podglad_.jpg",
       [&] {
         AddonSession session;
         const bool got = !session.InstallFile("podglad_.jpg").empty();
         std::string notes;
         for (const std::string& note : session.notes) notes += note + "\n";
         return got ? std::string() : notes;
       },
       std::string("nie jest całym obrazem JPEG"_cp),
       true,
       {},
       Jpeg(150),
       "",
       true},
      // The script names the archive with another extension: its length and CRC prove it.
      {"installer: an archive the script describes",
       "/pliki/paczka.txt",
       "download/paczka.txt",
       [&] {
         testing_support::WriteFile(root_.path() / "download/install/opis.V_I", describing(base));
         AddonSession session;
         session.scriptPath = "download\\install\\opis.V_I";
         session.DownloadMissing();
         std::string notes;
         for (const std::string& note : session.notes) notes += note + "\n";
         return notes;
       },
       std::string("nie jest plikiem, który opisuje skrypt"_cp),
       false,
       {},
       archive},
      {"installer: the index of add-ons",
       "/installini.php",
       "download/install/install.ini",
       [&] {
         // Fetched again only when older than ten minutes.
         std::error_code ec;
         fs::last_write_time(root_.path() / "download/install/install.ini",
                             fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
         const size_t asked = asker_.Questions().size();
         installer->BuTypesGetClick();
         return said(asked, std::string());
       },
       "nie jest plikiem INI",
       false,
       {},
       "[DYNAMIC]\r\nezt.1=EZT\r\n[ezt.1]\r\npkg=Paczka\r\n"},
      {"reply line: solve query",
       "/scenery/a.scn",
       "scenery/a.scn",
       [&] {
         server_.Route("/update1/", HttpReply::Text("Gscenery/a.scn\r\n"));
         TFClient* client = ClientWindow();
         client->Memo1->clear();
         client->fetchedFiles.clear();
         client->RequestSolve({"scenery\\a.scn"});
         std::string memo;
         for (const std::string& line : client->MemoLines()) memo += line + "\n";
         return memo;
       },
       "nie jest plikiem tekstowym",
       false,
       {},
       "node -1 0 a\r\nendnode\r\n",
       "Pobrany plik scenery\\a.scn",
       false,
       false,
       {},
       {},
       true},
      {"reply line: version check",
       "/pliki/vk45.7z",
       "download/vk45.7z",
       [&] {
         server_.Route("/update1/", HttpReply::Text("V/pliki/vk45.7z\r\n"));
         TFClient* client = ClientWindow();
         client->Memo1->clear();
         client->BuVersion->setEnabled(true);
         asker_.Push(plat::AskAnswer::Ok);  // "Pobrać i zainstalować?"
         client->BuVersionClick();
         client->hide();
         FileToRun.clear();
         std::string memo;
         for (const std::string& line : client->MemoLines()) memo += line + "\n";
         return memo;
       },
       "nie jest archiwum",
       true,
       {},
       archive,
       "czeka w pliku download\\vk45.7z",
       false,
       false,
       {},
       {},
       true},
      {"ATS mini trams",
       "/download/ats-mini.v_i",
       "download/ats-mini.v_i",
       [&] {
         TF_ATS window;
         window.ButtonMiniClick();
         return window.LastResult;
       },
       "nie jest skryptem dodatku",
       false,
       {},
       kScript,
       "otwarto go w instalatorze",
       false,
       true},
      {"overview map",
       "/gisdata/" + std::string(gis::kOverviewFile),
       "gisdata/" + std::string(gis::kOverviewFile),
       [&] {
         OpenGisWindow();
         FGisData->BuMapDownloadClick();
         return LastSaid();
       },
       std::string("nie jest całym obrazem JPEG"_cp),
       false,
       {},
       Jpeg(692, 654),
       std::string("Pobrano mapę"_cp),
       true,
       false,
       Jpeg(8),
       "nie jest obrazem o wymiarach 692 x 654 (ma 8 x 8)"},
      {"map tile (editor, G)", tilePath, tilePath.substr(1),
       [&] {
         const size_t asked = asker_.Questions().size();
         tileView();
         editor.BuGeoportalClick(true);
         return said(asked, editor.ResultLine());
       },
       std::string("nie jest całym obrazem JPEG"_cp), false, Jpeg(), Jpeg(400, 400, 99), "", true, false, Jpeg(8),
       "nie jest obrazem o wymiarach 400 x 400 (ma 8 x 8)"},
      {"UMP.INI",
       "/gisdata/ump.txt",
       "gisdata/UMP.INI",
       [&] {
         OpenGisWindow();
         asker_.Push(plat::AskAnswer::Ok);  // the old file may be replaced
         FGisData->BuUmpIniGetClick();
         return LastSaid();
       },
       "nie jest plikiem INI",
       false,
       {},
       kUmp,
       "Pobrano plik gisdata\\UMP.INI"},
  };

  const std::pair<size_t, size_t> shard = FetchTableShard();
  size_t number = 0;
  for (const Caller& caller : callers) {
    for (const ServerRow& row : ServerRows()) {
      if (number++ % shard.second != shard.first) continue;
      SCOPED_TRACE(std::string(caller.name) + " / " + row.name);
      base = row.reply ? server_.Base() : "http://127.0.0.1:" + std::to_string(closedPort);
      ProgramIni->WriteString("VARNOLET", "server", base);
      if (row.reply) server_.Route(caller.path, row.reply(caller));
      // The size limit is small for its own row, else large enough for every whole body.
      Limit() = row.limited ? 1000 : 8 << 20;
      if (FClient)
        FClient->downloadLimit.bytes = FClient->tileLimit.bytes = FClient->replyFileLimit.bytes =
            FClient->versionLimit.bytes = Limit();
      if (row.sized && caller.wrongSize.empty()) continue;
      if (!row.reply && caller.posts) continue;
      const std::string old = caller.old.empty() ? "old " + caller.target : caller.old;
      const fs::path target = root_.path() / caller.target;
      fs::create_directories(target.parent_path());
      testing_support::WriteFile(target, old);
      if (caller.target == "o-vk45/INCE1.DBF") testing_support::WriteFile(root_.path() / "o-vk45/INCE1.YDX", "index");
      if (caller.fresh) fs::remove(target);
      const fs::path part = target.string() + ".part";
      fs::remove_all(part);
      if (row.plant == "file") testing_support::WriteFile(part, "the user's unfinished download");
      if (row.plant == "folder") testing_support::WriteFile(part / "inside.txt", "the user's folder");
      if (row.plant == "link") fs::create_symlink(root_.path() / "dynamic/keep.txt", part);
      auto plantStays = [&] {
        if (row.plant == "file") {
          EXPECT_EQ(Read(part), "the user's unfinished download");
        }
        if (row.plant == "folder") {
          EXPECT_EQ(Read(part / "inside.txt"), "the user's folder");
        }
        if (row.plant == "link") {
          EXPECT_TRUE(fs::is_symlink(part));
          EXPECT_EQ(fs::read_symlink(part), root_.path() / "dynamic/keep.txt");
        }
        EXPECT_EQ(Read(root_.path() / "dynamic/keep.txt"), "the user's own file");
        // Nothing of the download's own is left beside its file.
        for (const auto& e : fs::directory_iterator(target.parent_path()))
          EXPECT_EQ(e.path().filename().string().find(".varnolet-"), std::string::npos) << e.path();
        fs::remove_all(part);
      };
      std::set<std::string> before = Files();
      const size_t asked = asker_.Questions().size();
      opened_.clear();
      const std::string shown = Guarded(caller.run);
      std::set<std::string> after = Files();
      std::string questions;
      for (size_t i = asked; i < asker_.Questions().size(); ++i)
        questions += asker_.Questions()[i].text + "\n";
      if (row.good) {
        // A whole body of its kind replaces the file, and the command says so.
        EXPECT_EQ(Read(target), caller.good) << shown;
        EXPECT_NE(shown.find(caller.goodSaid), std::string::npos) << shown;
        EXPECT_EQ(!opened_.empty(), caller.opens) << shown;
        // It came straight to its file: no copy of it is left on the way (in "download\") or beside
        // it. (What a good package is unpacked into lies elsewhere.)
        const std::string folder = fs::path(caller.target).parent_path().generic_string() + "/";
        for (const std::string& file : after)
          if (!before.count(file) && (file.rfind("download/", 0) == 0 || file.rfind(folder, 0) == 0)) {
            EXPECT_EQ(file, caller.target) << "left beside the download: " << shown;
          }
        plantStays();
        continue;
      }
      const std::string cause = row.cause.empty() ? row.sized ? caller.sizeCause : caller.kindCause : row.cause;
      if (caller.fresh)
        EXPECT_FALSE(fs::exists(target)) << shown;
      else
        EXPECT_EQ(Read(target), old) << shown;
      if (caller.target == "o-vk45/INCE1.DBF") {
        EXPECT_TRUE(fs::exists(root_.path() / "o-vk45/INCE1.YDX")) << "the old table keeps its index";
      }
      EXPECT_EQ(after, before) << "nothing half-written is left: " << shown;
      // Nothing is opened, installed or offered for installing.
      EXPECT_TRUE(opened_.empty());
      EXPECT_EQ(questions.find("Zainstalować"_cp), std::string::npos) << questions;
      EXPECT_EQ(shown.find("otwarto"), std::string::npos) << shown;
      EXPECT_EQ(Count(shown, cause), 1u) << "the cause, once: " << shown;
      // What stayed is told with it, once: the file, or that nothing was written.
      EXPECT_EQ(Count(shown, "pozostaje bez zmian") + Count(shown, "nic nie zapisano"), 1u) << shown;
      // Files are named as every text names them.
      EXPECT_EQ(shown.find("download/"), std::string::npos) << shown;
      EXPECT_EQ(shown.find("Zbyt wiele"), std::string::npos) << shown;
      plantStays();
    }
  }
}

// The catalogue's tables come straight over their files through the one door: nothing of them is
// left in "download\", and a table that may not be put in place (a folder there, a link out of the
// root) changes nothing and is told by the name every text gives it.
TEST_F(FetchTable, TheCatalogueFetchesItsTablesStraightToTheirFiles) {
  ProgramIni->WriteString("VARNOLET", "server", server_.Base());
  const std::string objects = Dbf({{"PLIK", 100}, {"REV", 4}, {"PARAM", 12}, {"TAG1", 4}});
  const std::string tags = Dbf({{"TAGPL", 30}, {"TAGID", 4}});
  server_.Route("/o-vk45/ince1.dbf.ok", HttpReply::Text(objects));
  server_.Route("/o-vk45/tag.dbf.ok", HttpReply::Text(tags));
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "TAG.DBF", "outside");
  const fs::path tagTable = root_.path() / "o-vk45/TAG.DBF", objectTable = root_.path() / "o-vk45/INCE1.DBF";
  const fs::path index = root_.path() / "o-vk45/INCE1.YDX";

  // A good object table replaces the old one (its index goes with it), and no copy stays behind.
  testing_support::WriteFile(tagTable, "old tags");
  testing_support::WriteFile(objectTable, "old objects");
  testing_support::WriteFile(index, "index");
  std::set<std::string> before = Files();
  {
    TFKatalog window;
    window.BuPobierzDBFClick(true);
    EXPECT_NE(plat::Cp1250FromQString(window.windowTitle()).find("pobrano tabelę obiektów"_cp), std::string::npos)
        << LastSaid();
  }
  EXPECT_EQ(Read(objectTable), objects);
  // The old table's index does not fit the new one (the window may make its own anew).
  EXPECT_NE(Read(index), "index");
  EXPECT_EQ(Files(), before) << "nothing is left in download\\ or beside the table";

  // The tag table a link out of the root: refused, named with '\\' as every text names a file.
  fs::remove(tagTable);
  fs::create_symlink(outside / "TAG.DBF", tagTable);
  before = Files();
  const size_t asked = asker_.Questions().size();
  {
    TFKatalog window;
    window.TagiPobierzClick(true);
  }
  ASSERT_EQ(asker_.Questions().size(), asked + 1);
  std::string said = LastSaid();
  EXPECT_NE(said.find("Nie można zapisać pliku o-vk45\\TAG.DBF: odnośnik prowadzi poza folder symulatora"_cp),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("o-vk45/"), std::string::npos) << said;
  EXPECT_EQ(Read(outside / "TAG.DBF"), "outside");
  EXPECT_EQ(Files(), before);

  // A folder where the object table goes: it stays, and so does the index of the table there was.
  fs::remove(tagTable);
  testing_support::WriteFile(tagTable, "old tags");
  fs::remove(objectTable);
  testing_support::WriteFile(objectTable / "inside.txt", "the user's");
  testing_support::WriteFile(index, "index");
  before = Files();
  {
    TFKatalog window;
    window.BuPobierzDBFClick(true);
  }
  said = LastSaid();
  EXPECT_NE(said.find("Nie pobrano tabeli obiektów o-vk45\\INCE1.DBF. Nie można zapisać pliku o-vk45\\INCE1.DBF"_cp),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("o-vk45/"), std::string::npos) << said;
  EXPECT_EQ(Read(objectTable / "inside.txt"), "the user's");
  EXPECT_EQ(Files(), before);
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
    for (const std::string& name : names)
      client->QueueDownload(base + "/" + name, name, FetchKindOfName(name));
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
  EXPECT_NE(shown.find("Pobrano: scenery\\a.inc"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Pobrano: scenery\\c.inc"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nie pobrano: scenery\\b.inc: "), std::string::npos) << shown;
  // Named as every text names a file: with the simulator's separator, whatever the list wrote.
  EXPECT_EQ(shown.find("scenery/"), std::string::npos) << shown;
  EXPECT_EQ(Count(shown, "HTTP 404"), 1u) << "each cause once: " << shown;

  // No network: the window says so for each file, and nothing is written.
  fs::remove(root_.path() / "scenery/a.inc");
  shown = showList({"scenery/a.inc", "scenery/b.inc"}, "http://127.0.0.1:" + std::to_string(closedPort));
  EXPECT_NE(shown.find("Pobrano plików: 0 z 2. Nie pobrano: 2."_cp), std::string::npos) << shown;
  EXPECT_NE(shown.find("Nie pobrano: scenery\\a.inc: "), std::string::npos) << shown;
  EXPECT_EQ(Count(shown, "odmówił połączenia"_cp), 2u) << "each file's cause once: " << shown;
  EXPECT_FALSE(fs::exists(root_.path() / "scenery/a.inc"));
  EXPECT_EQ(Read(root_.path() / "scenery/b.inc"), "old b");

  // One file fetched for a command (DownloadFile) still ends the window by itself.
  std::string why;
  EXPECT_EQ(DownloadFile(server_.Base() + "/scenery/c.inc", "scenery\\d.inc", FetchKind::SceneryText(), &why),
            mrOk)
      << why;
  EXPECT_EQ(Read(root_.path() / "scenery/d.inc"), "c");
  // A download queued earlier and never shown runs too, but the command's answer is its own file's.
  const size_t requests = server_.RequestCount();
  client->QueueDownload(server_.Base() + "/scenery/missing.inc", "scenery\\missing.inc",
                        FetchKind::SceneryText());
  EXPECT_EQ(DownloadFile(server_.Base() + "/scenery/a.inc", "scenery\\e.inc", FetchKind::SceneryText(), &why),
            mrOk)
      << why;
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
