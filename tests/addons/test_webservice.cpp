// The launcher's web-service helpers with the real client window, a local server and the real
// 7-Zip: the update check reaches the server of the settings, GIS packages arrive and unpack.
#include <QProcess>

#include "addons/ClientTest.h"
#include "platform/Cp1250Literal.h"
#include "shell/Startup.h"
#include "support/SevenZipArchive.h"

using testing_support::HttpReply;

namespace {

class Helpers : public ClientTest {
 protected:
  // A .7z archive of the given files, made by 7-Zip.
  std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& files) {
    return testing_support::SevenZipArchive(files);
  }
};

}  // namespace

TEST_F(Helpers, UpdateCheckReachesTheServerOfTheSettings) {
  // CheckForUpdates reaches the web code through this hook.
  CheckProgramVersionHook = CheckProgramVersion;
  ExeName = "VARNOLET.EXE";
  server_.Action("version", HttpReply::Text("V1"));
  struct Row {
    std::string setting, host;
  };
  const std::string port = std::to_string(server_.Port());
  // The port belongs in the Host header because it is not the scheme's default, while the trailing
  // slash of the second setting must not get into it.
  for (const Row& row : {Row{"http://varnolet.test:" + port, "varnolet.test:" + port},
                         Row{"http://127.0.0.1:" + port + "/", "127.0.0.1:" + port}}) {
    SCOPED_TRACE(row.setting);
    ProgramIni->WriteString("VARNOLET", "server", row.setting);
    size_t before = server_.RequestCount();
    EXPECT_FALSE(CheckForUpdates(1));
    // Exactly one request per check; this also makes the last recorded request the one that the
    // lines below examine.
    ASSERT_EQ(server_.RequestCount(), before + 1);
    auto r = server_.Requests().back();
    EXPECT_EQ(r.Header("Host"), row.host);
    EXPECT_EQ(r.body, "action=version&mode=0");
    EXPECT_EQ(r.Header("User-Agent"), ExeName + " " + ProgramVersion);
    EXPECT_FALSE(FClient->isVisible());
  }
}

TEST_F(Helpers, ServiceAddressComesFromTheSettings) {
  struct Row {
    std::string setting, scheme, domain;
    int port;
  };
  const std::vector<Row> rows = {
      {"", "https", "varnolet.example", -1},
      {"http://Serwis.test:8080/", "http", "serwis.test", 8080},
      {"https://a.b", "https", "a.b", -1},
      {"ftp://a.b", "https", "varnolet.example", -1},
      {"http://a.b:0", "https", "varnolet.example", -1},
      {"http://a.b:99999", "https", "varnolet.example", -1},
      {"http://a b", "https", "varnolet.example", -1},
      {"varnolet.test", "https", "varnolet.example", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setting);
    ProgramIni->WriteString("VARNOLET", "server", row.setting);
    ServiceAddress a = ReadServiceAddress();
    EXPECT_EQ(a.scheme, row.scheme);
    EXPECT_EQ(a.domain, row.domain);
    EXPECT_EQ(a.port, row.port);
  }
  // The selected site moves to the new domain with it.
  ProgramIni->WriteString("VARNOLET", "server", "http://inny.test");
  // The site name is put before the domain just read from the settings, so vk45 and inny.test give
  // vk45.inny.test.
  SetServerSite(false, "vk45");
  EXPECT_EQ(ServerDomain, "inny.test");
  EXPECT_EQ(ServerHost, "vk45.inny.test");
}

TEST_F(Helpers, GisPackageIsUnpackedIntoTheGisFolderOnlyAfterItArrived) {
  server_.Route("/gisdata/puwg1992.7z",
                HttpReply::Text(MakeArchive({{"siatka.txt", "grid"}, {"punkty.txt", "pts"}})));
  // The name is given in capitals, but the route and the stored package are in lower case: the
  // helper has to lower it before it builds either path.
  EXPECT_TRUE(DownloadGisData("PUWG1992"));
  EXPECT_EQ(server_.Requests().back().Header("Host"), "varnolet.test:" + std::to_string(server_.Port()));
  EXPECT_EQ(Read("gisdata/siatka.txt"), "grid");
  EXPECT_EQ(Read("gisdata/punkty.txt"), "pts");
  EXPECT_TRUE(Exists("download/puwg1992.7z"));

  // A failed download leaves the package and the folder as they were and unpacks nothing.
  Write("gisdata/siatka.txt", "mine");
  // No route was set for wgs84, so the name passes the check and the transfer itself fails.
  EXPECT_FALSE(DownloadGisData("wgs84"));
  EXPECT_EQ(Read("gisdata/siatka.txt"), "mine");
  EXPECT_FALSE(Exists("download/wgs84.7z"));

  // The GIS data folder is the user's choice and may lie outside the root.
  testing_support::ScratchDir elsewhere;
  // The folder is given with its closing separator. Only the unpacking target moves.
  GisDataFolder = elsewhere.path().string() + "/";
  EXPECT_TRUE(DownloadGisData("puwg1992"));
  EXPECT_EQ(testing_support::ReadFile(elsewhere / "siatka.txt"), "grid");
}

TEST_F(Helpers, GisSystemNamesAreCheckedBeforeAnyRequest) {
  struct Row {
    std::string name;
    bool valid;
  };
  // The rows mark the rule's edges: eight characters pass (puwg1992) and nine do not (puwg19921);
  // letters, digits, underscore and hyphen are allowed. Dots, spaces and backslashes are refused,
  // which keeps the name from changing the path it is built into. The last row is only four bytes
  // in code page 1250, so its characters refuse it, not its length.
  for (const Row& row : {Row{"puwg1992", true}, Row{"PL_200-5", true}, Row{"a", true}, Row{"", false},
                         Row{"puwg19921", false}, Row{"../x", false}, Row{"a b", false}, Row{"a\\b", false},
                         Row{"a.7z", false}, Row{std::string("łódż"_cp), false}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ValidGisSystemName(row.name), row.valid);
    if (!row.valid) {
      EXPECT_FALSE(DownloadGisData(row.name));
    }
  }
  // Valid names were only checked, never downloaded, so a count of zero proves that each refused
  // name stopped before the network.
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(Helpers, PlkProfilesComeFromTheirFixedPackage) {
  server_.Route("/gisdata/pl-plk.7z", HttpReply::Text(MakeArchive({{"profil.txt", "p"}})));
  // No system name is passed: the package path is fixed, and the files land in the same GIS
  // folder.
  EXPECT_TRUE(DownloadPlkProfiles());
  EXPECT_EQ(Read("gisdata/profil.txt"), "p");
}

TEST_F(Helpers, ListsArePostedThroughTheClient) {
  server_.Action("packinfo", HttpReply::Text("ok"));
  EXPECT_TRUE(SendPackInfo({"a.7z"}));
  EXPECT_TRUE(PostListToServer({"b.7z"}, "list"));
  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Each list entry is ended with CR LF, which the form encoding turns into %0D%0A, even after a
  // single entry.
  EXPECT_EQ(requests[0].body, "action=packinfo&file=a.7z%0D%0A");
  EXPECT_EQ(requests[1].body, "action=list&file=b.7z%0D%0A");
}

TEST_F(Helpers, FixFilesCannotMoveTheServiceAddress) {
  ProgramIni->WriteString("VARNOLET", "server", "http://varnolet.test");
  Write("download/varnolet.fix",
        "[VARNOLET]\r\nserver=http://elsewhere.example\r\nproxy=elsewhere.example\r\n");
  FixOutcome outcome = ApplyFixFile(*ProgramIni, root_ / "download" / "varnolet.fix");
  // Both keys count as refused. The server address keeps the value set above, and proxy, which had
  // none, is not created.
  EXPECT_EQ(outcome.refused, 2);
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "server", ""), "http://varnolet.test");
  EXPECT_EQ(ProgramIni->ReadString("VARNOLET", "proxy", ""), "");
}

TEST_F(Helpers, AHostilePackageIsRefusedWhenItArrives) {
  // A package holding a link out of the folder: 7-Zip's test of the download refuses it, so it
  // replaces nothing and nothing of it is unpacked.
  testing_support::ScratchDir dir;
  testing_support::WriteFile(dir / "siatka.txt", "grid");
  std::filesystem::create_symlink("/etc", dir / "etc");
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
  // With -snl 7-Zip stores the link itself; without it the archive would take in what the link
  // points to, and there would be no link to refuse. The working directory set above lets the
  // entries be named without a path.
  p.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "-snl", "pack.7z", "siatka.txt", "etc"});
  ASSERT_TRUE(p.waitForFinished());
  server_.Route("/gisdata/puwg1992.7z", HttpReply::Text(testing_support::ReadFile(dir / "pack.7z")));
  Write("gisdata/mine.txt", "mine");
  std::string why;
  EXPECT_FALSE(DownloadGisData("puwg1992", &why));
  // The reason must name both the tool that refused the package and the entry it refused, so that
  // the user can tell this from a failed transfer.
  EXPECT_NE(why.find("7-Zip"), std::string::npos) << why;
  EXPECT_NE(why.find("etc"), std::string::npos) << why;
  EXPECT_FALSE(Exists("download/puwg1992.7z"));
  // The partial file has to go as well, not just the final name.
  EXPECT_FALSE(Exists("download/puwg1992.7z.part"));
  EXPECT_FALSE(Exists("gisdata/siatka.txt"));
  EXPECT_FALSE(Exists("gisdata/etc"));
  EXPECT_EQ(Read("gisdata/mine.txt"), "mine");
}
