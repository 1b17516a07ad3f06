// The service's reply lines against a local server: G fetches files of the service's hosts into
// the root, V offers a new version that is fetched, checked and pointed to but never unpacked or
// run, X keeps the survey identity; hostile lines are refused. Map-tile orders run end to end.
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "addons/ClientTest.h"
#include "addons/Replylines.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "shell/Unpack7z.h"
#include "support/SevenZipArchive.h"

using testing_support::HttpReply;
using testing_support::HttpRequest;
namespace fs = std::filesystem;

namespace {

// Ends each line with "|", the last one too: {"a", "b"} gives "a|b|" and an empty list gives "".
// The expected texts below therefore end in "|".
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "|";
  return s;
}

// The floor drops the time of day and leaves a whole day number, the form in which the tests read
// and write "checktime".
long long Today() { return static_cast<long long>(std::floor(plat::Now())); }

// One execute right of owner, group or others is enough. For a missing file fs::status reports
// perms::unknown, which has these bits set, so EXPECT_FALSE(Executable(...)) fails on a missing
// file as well as on an executable one.
bool Executable(const fs::path& p) {
  return (fs::status(p).permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
         fs::perms::none;
}

// The tests feed client_ in two ways: a single line straight to HandleReplyLine, or a whole reply
// that server_ gives to one of the client's own requests. Both leave their traces in the memo, the
// settings, the root folder and the server's request list.
class ReplyLines : public ClientTest {
 protected:
  // SurveyId must start empty: the test of the hostile lines takes an empty value at its end as
  // proof that a bare "X" stored nothing.
  ReplyLines() {
    ExeName = "VARNOLET.EXE";
    SurveyId.clear();
  }
  // The server's answer to the version check.
  void VersionReply(const std::string& text) { server_.Action("version", HttpReply::Text(text)); }
  // A .7z archive made by the system's 7-Zip.
  static std::string MakeArchive() {
    // Returns the archive's bytes, not a path, so a test can serve them, cut them or put them in
    // "download\". The callers assert that the result is not empty before they build on it.
    testing_support::ScratchDir dir;
    testing_support::WriteFile(dir / "VARNOLET.EXE", std::string(5000, 'e'));
    testing_support::WriteFile(dir / "readme.txt", "nowa wersja");
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    p.start(QString::fromStdString(Find7Zip()), {"a", "-bd", "pack.7z", "VARNOLET.EXE", "readme.txt"});
    // The archive is read back after 7-Zip has ended; an earlier read could find it half written.
    p.waitForFinished(30000);
    return testing_support::ReadFile(dir / "pack.7z");
  }
  // Compares the path alone and counts matches since the server started. A caller that runs
  // several rounds takes the count before and after and compares the difference.
  size_t RequestsFor(const std::string& path) const {
    size_t n = 0;
    for (const HttpRequest& r : server_.Requests()) n += r.path == path;
    return n;
  }
};

}  // namespace

TEST(ParseReplyLine, DerivesHostPathAndLocalName) {
  struct Row {
    std::string line;
    char letter;
    bool url;
    std::string host, path, local;
  };
  // One letter and 3999 more make 4000 characters. The parser answers such a line with letter 0,
  // just as it does an empty one.
  const std::string longLine = "G" + std::string(3999, 'a');
  // A bare path takes the host of the request, an address brings its own with its port. The path
  // keeps its ";15", while the local name stops before ";", loses one leading slash and gets
  // backslashes: "//x" becomes "\x". An address keeps just its last part, under "download\";
  // without a path that part is the host, hence "download\files.test".
  const std::vector<Row> rows = {
      {"Gscenery/abc/a.scn;15", 'G', false, "req.test", "scenery/abc/a.scn;15", "scenery\\abc\\a.scn"},
      {"Ghttp://files.test/pliki/Nowy.zip;2", 'G', true, "files.test", "/pliki/Nowy.zip;2", "download\\Nowy.zip"},
      {"Vhttps://files.test:81/v/n.7z", 'V', true, "files.test:81", "/v/n.7z", "download\\n.7z"},
      {"Ghttp://files.test", 'G', true, "files.test", "", "download\\files.test"},
      {"G/textures/a.tga", 'G', false, "req.test", "/textures/a.tga", "textures\\a.tga"},
      {"G//x", 'G', false, "req.test", "//x", "\\x"},
      {"G;", 'G', false, "req.test", ";", ""},
      {"G", 'G', false, "req.test", "", ""},
      {"Xabc", 'X', false, "req.test", "abc", "abc"},
      {"", 0, false, "", "", ""},
      {longLine, 0, false, "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 40));
    ReplyLine r = ParseReplyLine(row.line, "req.test");
    EXPECT_EQ(r.letter, row.letter);
    // Letter 0 means that the line could not be used, so the other fields of such a result are not
    // compared.
    if (!row.letter) continue;
    EXPECT_EQ(r.url, row.url);
    EXPECT_EQ(r.host, row.host);
    EXPECT_EQ(r.path, row.path);
    EXPECT_EQ(r.localName, row.local);
  }
}

TEST(ParseReplyLine, NamesTheServiceMayUse) {
  struct Host {
    const char* host;
    int port;
    bool ok;
  };
  // Accepted are the bare name and one label before it, in either letter case. The dot matters:
  // "evilvarnolet.test" ends in the right letters and still fails, and so does "a.b.varnolet.test"
  // with two labels. A written port must be 80 or the one passed in: ":8080" passes with 8080,
  // ":81" fails with -1.
  for (const Host& h : {Host{"varnolet.test", -1, true}, Host{"VK45.varnolet.test", -1, true},
                        Host{"varnolet.test:80", -1, true}, Host{"varnolet.test:81", -1, false},
                        Host{"varnolet.test:8080", 8080, true}, Host{"varnolet.test", 8080, true},
                        Host{"other.test", -1, false}, Host{"varnolet.test.other.test", -1, false},
                        Host{"evilvarnolet.test", -1, false}, Host{"a.b.varnolet.test", -1, false},
                        Host{"varnolet.test:x", -1, false}}) {
    SCOPED_TRACE(h.host);
    EXPECT_EQ(IsServiceHost(h.host, "varnolet.test", h.port, 80), h.ok);
  }
  struct Name {
    const char* name;
    bool ok;
  };
  // The settings file is refused by its name in the root, yet "scenery\varnolet.ini" passes. The
  // endings of programs and scripts are refused inside folders and in capitals too, as are names
  // with no file part, a drive, a leading backslash, a step up or a control character.
  for (const Name& n : {Name{"scenery\\abc\\a.scn", true}, Name{"download\\n.7z", true}, Name{"", false},
                        Name{"scenery\\", false}, Name{"..\\x", false}, Name{"a\\..\\..\\x", false},
                        Name{"C:\\x", false}, Name{"\\x", false}, Name{"varnolet.ini", false},
                        Name{"scenery\\varnolet.ini", true}, Name{"download\\run.EXE", false},
                        Name{"INSTALL.BAT", false}, Name{"x.sh", false}, Name{"a\x01.txt", false}}) {
    SCOPED_TRACE(n.name);
    // RefusedReplyName returns the reason for a refusal, so an empty string means that the name is
    // accepted.
    EXPECT_EQ(RefusedReplyName(n.name).empty(), n.ok);
  }
  // The folder in the offer is dropped and the last part goes under "download\" with its letter
  // case kept. The final ending decides, so "x.7z.bat" gives "", and so does ".7z", which has
  // nothing before its dot.
  EXPECT_EQ(VersionArchiveName("pliki\\vk45_2.7z"), "download\\vk45_2.7z");
  EXPECT_EQ(VersionArchiveName("download\\Nowa.ZIP"), "download\\Nowa.ZIP");
  for (const char* name : {"pliki\\vk45.exe", "pliki\\", "x.7z.bat", ".7z", "pliki\\.zip"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VersionArchiveName(name), "");
  }
}

TEST_F(ReplyLines, GLinesFetchFromTheServiceIntoTheRootOnceARun) {
  // Both folders have to exist before the lines are handled, because a fetch into a missing folder
  // fails.
  MakeDir("scenery/abc");
  MakeDir("download");
  server_.Route("/scenery/abc/a.scn;15", HttpReply::Text("scenery text"));
  // A name is all a line tells of its file: an archive by its name is a whole archive.
  const std::string archive = testing_support::SevenZipArchive({{"a.txt", "archive"}});
  server_.Route("/pliki/Nowy.zip", HttpReply::Text(archive));
  // The bare path comes from the request host, with the part after ";" kept in the request.
  EXPECT_TRUE(client_->HandleReplyLine("Gscenery/abc/a.scn;15"));
  EXPECT_EQ(Read("scenery/abc/a.scn"), "scenery text");
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_EQ(server_.Requests()[0].Header("Host"), "vk45.varnolet.test:" + std::to_string(server_.Port()));
  EXPECT_FALSE(Executable(root_ / "scenery/abc/a.scn"));
  // An address keeps the case of its path and lands in "download\".
  EXPECT_TRUE(client_->HandleReplyLine("Ghttp://files.varnolet.test/pliki/Nowy.zip"));
  EXPECT_EQ(Read("download/Nowy.zip"), archive);
  // The second line for a name only reports.
  EXPECT_TRUE(client_->HandleReplyLine("G/scenery/abc/a.scn"));
  // This line differs from the first by its leading slash and by the missing ";15", but both lead
  // to the local name "scenery\abc\a.scn". The count stays at 2, so no third request went out.
  EXPECT_EQ(server_.RequestCount(), 2u);
  EXPECT_EQ(Joined(client_->MemoLines()),
            std::string("Pobrany plik scenery\\abc\\a.scn|Pobrany plik download\\Nowy.zip|"
                        "Plik scenery\\abc\\a.scn został już pobrany wcześniej.|"_cp));
  EXPECT_EQ(Joined(client_->fetchedFiles), "scenery\\abc\\a.scn|download\\Nowy.zip|");
}

TEST_F(ReplyLines, AWebPageOrAFailureLeavesTheOldFileAndAnswersFalse) {
  MakeDir("scenery");
  Write("scenery/page.scn", "old");
  // The page comes as an ordinary answer, not as an error status, so it has to be recognised by
  // its content before the old file is replaced.
  server_.Route("/scenery/page.scn", HttpReply::Text("<html><body>Nie ma</body></html>"));
  EXPECT_FALSE(client_->HandleReplyLine("Gscenery/page.scn"));
  EXPECT_EQ(Read("scenery/page.scn"), "old");
  EXPECT_FALSE(client_->HandleReplyLine("Gscenery/missing.scn"));
  EXPECT_FALSE(Exists("scenery/missing.scn"));
  // The client makes no folders for a name.
  server_.Route("/nowy/x.scn", HttpReply::Text("x"));
  // The server does have this file; what makes the line fail is the missing folder "nowy".
  EXPECT_FALSE(client_->HandleReplyLine("Gnowy/x.scn"));
  EXPECT_FALSE(Exists("nowy"));
  EXPECT_TRUE(client_->fetchedFiles.empty());
  // A download queued for the next showing is still the one that runs.
  server_.Route("/queued.txt", HttpReply::Text("queued"));
  client_->QueueDownload("/queued.txt", "download\\queued.txt", FetchKind::SceneryText());
  // This line makes a fetch of its own between the queueing and the showing of the window. If it
  // overwrote the queued order, the window would fetch the wrong file or nothing.
  EXPECT_FALSE(client_->HandleReplyLine("Gscenery/page.scn"));
  EXPECT_EQ(client_->ShowModalWindow(), mrOk);
  EXPECT_EQ(Read("download/queued.txt"), "queued");
}

// What a line names is fetched from the service only: a redirect to another host, or back and
// forth without end, changes nothing and is told once.
TEST_F(ReplyLines, ARedirectOffTheServiceOrInALoopChangesNothing) {
  MakeDir("scenery");
  Write("scenery/r.scn", "old r");
  Write("scenery/l.scn", "old l");
  server_.Route("/scenery/r.scn", HttpReply::Redirect(Url("other.test", "/elsewhere.scn")));
  // The target of the redirect has an answer ready, so a client that followed it would succeed and
  // replace "old r"; the failure can't come from a missing page.
  server_.Route("/elsewhere.scn", HttpReply::Text("from elsewhere"));
  // The path redirects to itself, so the chain has no natural end and stops only when the client
  // gives up counting.
  server_.Route("/scenery/l.scn", HttpReply::Redirect("/scenery/l.scn"));
  EXPECT_FALSE(client_->HandleReplyLine("Gscenery/r.scn"));
  EXPECT_FALSE(client_->HandleReplyLine("Gscenery/l.scn"));
  EXPECT_EQ(Read("scenery/r.scn"), "old r");
  EXPECT_EQ(Read("scenery/l.scn"), "old l");
  for (const testing_support::HttpRequest& r : server_.Requests()) EXPECT_NE(r.path, "/elsewhere.scn");
  const std::string memo = Joined(client_->MemoLines());
  EXPECT_NE(memo.find("Odrzucone przekierowanie poza serwer"), std::string::npos) << memo;
  EXPECT_NE(memo.find("Zbyt wiele przekierowań"_cp), std::string::npos) << memo;
  EXPECT_TRUE(client_->fetchedFiles.empty());
  // A download that was broken off must not leave its temporary file beside the real ones.
  for (const auto& e : fs::directory_iterator(root_ / "scenery"))
    EXPECT_EQ(e.path().filename().string().find(".varnolet-"), std::string::npos) << e.path();
}

TEST_F(ReplyLines, HostileLinesAreRefusedAndWriteNothing) {
  MakeDir("download");
  MakeDir("tools");
  Write("tools/run", "#!/bin/sh\n");
  // "tools/run" has no ending that would give it away, so the file is made executable on disk; a
  // line that names it must still be refused and its content kept.
  fs::permissions(root_ / "tools/run", fs::perms::owner_all);
  Write("VARNOLET.INI", "[VARNOLET]\r\nserver=http://varnolet.test:" + std::to_string(server_.Port()) + "\r\n");
  const std::string before = Read("VARNOLET.INI");
  HttpReply any = HttpReply::Text("#!/bin/sh\nrm -rf /\n");
  // These paths have answers ready, so a line wrongly let through would really fetch and write
  // something, and the checks below would notice it.
  for (const char* path : {"/x", "/varnolet.ini", "/VARNOLET.INI", "/tools/run", "/run.exe", "/INSTALL.BAT"})
    server_.Route(path, any);
  const std::vector<std::string> lines = {
      "",
      "G",
      "G;",
      "G../outside_reply.txt",
      "G..\\x",
      "G..\\..\\x",
      "Gscenery\\..\\..\\x",
      "G/etc/x",
      "Gscenery/../../x",
      "GC:\\x",
      "G\\\\server\\share\\x",
      "Ghttp://other.test/x",
      "Ghttp://varnolet.test.other.test/x",
      "Ghttp://varnolet.test:1/x",
      "Gftp://varnolet.test/x",
      "GVARNOLET.INI",
      "Gvarnolet.ini",
      "Gtools/run",
      "Grun.exe",
      "GINSTALL.BAT",
      "Gdownload/",
      "G" + std::string(4000, 'a'),
      "Vhttp://other.test/x.7z",
      "V",
      "Vpliki/run.exe",
      "X",
      "Zanything",
  };
  // A V line that got through would put a question. This asker records it, and the answer Cancel
  // keeps the test from going further.
  plat::ScriptedAsker refuse(plat::AskAnswer::Cancel);
  plat::AskerScope scope(&refuse);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    EXPECT_FALSE(client_->HandleReplyLine(line));
  }
  // The refusal has to come before the network: not even a request that is later thrown away may
  // go out.
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_TRUE(refuse.Questions().empty());
  EXPECT_EQ(Read("VARNOLET.INI"), before);
  EXPECT_EQ(Read("tools/run"), "#!/bin/sh\n");
  for (const char* name : {"run.exe", "INSTALL.BAT", "x"}) EXPECT_FALSE(Exists(name)) << name;
  // "G../outside_reply.txt" would land one level above the root, so the check looks in the root's
  // parent folder.
  EXPECT_FALSE(fs::exists(root_.path().parent_path() / "outside_reply.txt"));
  EXPECT_TRUE(SurveyId.empty());
  // Each refusal is told in the memo, none of them as a command line.
  for (const std::string& memo : client_->MemoLines()) EXPECT_TRUE(memo[0] == 'O' || memo[0] == 'N') << memo;
}

TEST_F(ReplyLines, AHugeReplyEndsInTimeAndActsOnAFewLines) {
  std::string reply;
  // Each name is different, so the rule that a file is fetched once a run can't shorten the work;
  // what ends it must be a limit on the lines themselves.
  for (int i = 0; i < 100000; ++i) reply += "Gf" + std::to_string(i) + ".txt\r\n";
  server_.Action("solve", HttpReply::Text(reply));
  QElapsedTimer clock;
  clock.start();
  client_->RequestSolve({"x"});
  // A second on a quiet machine, a few under the sanitizers.
  EXPECT_LT(clock.elapsed(), 60000);
  // The post and no more than the few fetches a reply may ask for.
  EXPECT_LE(server_.RequestCount(), 51u);
  // The upper bound of 51 is the post and 50 fetches. The lower bound of 2 shows that a long reply
  // is not simply dropped: at least one of its lines was acted on.
  EXPECT_GE(server_.RequestCount(), 2u);
  const std::string memo = Joined(client_->MemoLines());
  EXPECT_NE(memo.find(std::string("Pominięto dalsze polecenia"_cp)), std::string::npos);
}

TEST_F(ReplyLines, XLinesKeepTheFirst32CharactersWhichGoOutFormEncoded) {
  // Nine characters that mean something in a form or an address, then 31 times 'z', make 40. The
  // 32 that are kept hold those nine and 23 of the 'z'.
  const std::string forty = "ab&c=d+e/" + std::string(31, 'z');
  ASSERT_EQ(forty.size(), 40u);
  server_.Action("survey", HttpReply::Text("X" + forty + "\r\n"));
  client_->SendSurveyAnswer(1, 2, "t");
  const std::string id = forty.substr(0, 32);
  // The identity is kept in three places, each checked here: the variable in memory, the settings
  // file and the registry.
  EXPECT_EQ(SurveyId, id);
  EXPECT_EQ(ProgramIni->ReadString("SURVEY", "X", ""), id);
  plat::Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Varnolet\\Surveys", false));
  EXPECT_EQ(reg.ReadString("X"), id);
  // The next answer carries it as one field, not as fields of its own.
  server_.Action("survey", HttpReply::Text("ok"));
  client_->SendSurveyAnswer(1, 3, "t");
  const HttpRequest last = server_.Requests().back();
  EXPECT_EQ(last.FormField("x"), id);
  // Sent without encoding, "ab&c=d+e/..." would be split at "&" and the server would see a field
  // "c" of its own. An empty "c" shows that this did not happen.
  EXPECT_EQ(last.FormField("c"), "");
}

TEST_F(ReplyLines, AutomaticCheckWithAFutureCheckDateChangesNothing) {
  // With the date three days ahead and the button disabled, the offer is answered with false,
  // without a question or a request. The tests of real offers below use the button while it is
  // enabled.
  ProgramIni->WriteInteger("VARNOLET", "checktime", Today() + 3);
  client_->BuVersion->setEnabled(false);
  plat::ScriptedAsker asker(plat::AskAnswer::Ok);
  plat::AskerScope scope(&asker);
  EXPECT_FALSE(client_->HandleReplyLine("Vpliki/vk45_2.7z"));
  EXPECT_TRUE(asker.Questions().empty());
  EXPECT_EQ(ProgramIni->ReadInteger("VARNOLET", "checktime", 0), Today() + 3);
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_EQ(client_->noNewerVersion, 0);
}

// The launcher's update button, offscreen: the version is offered, the accepted archive is
// fetched into "download\" and checked, and the user is told how to install it. Nothing is run,
// no batch file is written, and the program goes on.
TEST_F(ReplyLines, LauncherUpdateButtonFetchesTheOfferedVersionAndPointsToIt) {
  MakeDir("scenery");
  new TFMain();
  const std::string archive = MakeArchive();
  ASSERT_FALSE(archive.empty());
  // The first line is news for the user and the second is the order. Its mixed case is deliberate:
  // the request goes to "/pliki/vk45_2.7z", while the file on disk keeps the name "VK45_2.7z".
  VersionReply("Nowości w wersji 2\r\nVPliki/VK45_2.7z\r\n");
  server_.Route("/pliki/vk45_2.7z", HttpReply::Text(archive));
  plat::ScriptedAsker asker(plat::AskAnswer::Ok);
  plat::AskerScope scope(&asker);
  FMain->BuVarnoletClick();
  // The first question offers the download; the second comes after the archive has been checked
  // and names the file to install.
  ASSERT_GE(asker.Questions().size(), 2u);
  EXPECT_EQ(asker.Questions()[0].text, "Pobrać i zainstalować?"_cp);
  EXPECT_EQ(asker.Questions()[0].caption, "Jest nowa wersja programu");
  EXPECT_NE(asker.Questions()[1].text.find("download\\VK45_2.7z"), std::string::npos);
  EXPECT_EQ(Read("download/VK45_2.7z"), archive);
  EXPECT_FALSE(Executable(root_ / "download/VK45_2.7z"));
  EXPECT_EQ(FileToRun, "download\\VK45_2.7z");
  EXPECT_FALSE(Exists("INSTALL.BAT"));
  // The archive holds a file of this name, so its absence from the root shows that nothing was
  // unpacked.
  EXPECT_FALSE(Exists("VARNOLET.EXE"));
  EXPECT_EQ(ProgramIni->ReadInteger("VARNOLET", "checktime", 0), Today() + 14);
  // The archive comes from the service's main site, its path in lower case; it keeps its name.
  ASSERT_EQ(RequestsFor("/pliki/vk45_2.7z"), 1u);
  EXPECT_EQ(server_.Requests().back().Header("Host"), "varnolet.test:" + std::to_string(server_.Port()));
  EXPECT_TRUE(client_->PendingDownloadPath().empty());
  EXPECT_TRUE(client_->isVisible());
  EXPECT_FALSE(client_->BuVersion->isEnabled());
  // isVisibleTo looks at the button's own state up to the tab. isVisible would be false anyway
  // while the launcher's window is not shown, and would prove nothing.
  EXPECT_FALSE(FMain->BuVarnolet->isVisibleTo(FMain->TabShInfo));
  EXPECT_NE(client_->Panel->text().toStdString(), "Masz najnowszą wersję");
  delete FMain;
}

TEST_F(ReplyLines, VersionOffersByArchiveAndAnswer) {
  const std::string good = MakeArchive();
  ASSERT_FALSE(good.empty());
  struct Row {
    const char* what;
    std::string inDownload;  // the archive already there ("" none)
    std::string served;      // what the server sends for it ("" 404)
    plat::AskAnswer answer;
    const char* question;  // "" none
    bool fetched, kept, offered;
  };
  // The first half is genuine, so the file starts like a proper archive; a look at its first bytes
  // is not enough to find the damage.
  const std::string damaged = good.substr(0, good.size() / 2) + std::string(200, 'x');
  // In the first row the server answers 404, so the success can only come from the archive already
  // on disk. A bad archive is removed whether it has just arrived or was there before, hence
  // "kept" is false in those rows.
  const std::vector<Row> rows = {
      {"present: installs without downloading", good, "", plat::AskAnswer::Ok, "Zainstalować?", false, true, true},
      {"declined", "", good, plat::AskAnswer::Cancel, "Pobrać i zainstalować?", false, false, false},
      {"download fails", "", "", plat::AskAnswer::Ok, "Pobrać i zainstalować?", true, false, false},
      {"cut archive arrives", "", good.substr(0, good.size() / 3), plat::AskAnswer::Ok,
       "Pobrać i zainstalować?", true, false, false},
      {"damaged archive present", damaged, "", plat::AskAnswer::Ok, "Zainstalować?", false, false, false},
      {"a web page arrives", "", "<html>nowa wersja</html>", plat::AskAnswer::Ok, "Pobrać i zainstalować?", true,
       false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts without a file to run and with an empty "download" folder; what an earlier
    // row left would otherwise decide the question asked.
    FileToRun.clear();
    fs::remove_all(root_ / "download");
    MakeDir("download");
    if (!row.inDownload.empty()) Write("download/n.7z", row.inDownload);
    if (row.served.empty())
      server_.Route("/v/n.7z", HttpReply::Text("missing", 404));
    else
      server_.Route("/v/n.7z", HttpReply::Text(row.served));
    VersionReply("Vv/n.7z");
    const size_t before = RequestsFor("/v/n.7z");
    plat::ScriptedAsker asker(row.answer);
    plat::AskerScope scope(&asker);
    client_->BuVersion->setEnabled(true);
    client_->BuVersionClick();
    ASSERT_FALSE(asker.Questions().empty());
    // The table is written in UTF-8 and the program's texts are in CP1250, so the expected
    // question is converted before it is compared.
    EXPECT_EQ(asker.Questions()[0].text, std::string(plat::Cp1250FromUtf8(row.question)));
    EXPECT_EQ(RequestsFor("/v/n.7z") - before, row.fetched ? 1u : 0u);
    EXPECT_EQ(Exists("download/n.7z"), row.kept);
    EXPECT_EQ(FileToRun, row.offered ? "download\\n.7z" : "");
    EXPECT_EQ(asker.Questions().size(), row.offered ? 2u : 1u);
    // A declined offer and a failed download leave the same date as a successful one: fourteen
    // days from today.
    EXPECT_EQ(ProgramIni->ReadInteger("VARNOLET", "checktime", 0), Today() + 14);
    EXPECT_TRUE(client_->PendingDownloadPath().empty());
    EXPECT_FALSE(Exists("INSTALL.BAT"));
  }
}

TEST_F(ReplyLines, TheNewestVersionIsSaidOnlyWhenTheServiceSaidSo) {
  VersionReply("Wersja 22.3.157.17266\r\n");
  client_->BuVersionClick();
  EXPECT_EQ(client_->Panel->text().toStdString(), "Masz najnowszą wersję");
  EXPECT_FALSE(client_->BuVersion->isEnabled());
  EXPECT_EQ(client_->noNewerVersion, 1);
  server_.Action("version", HttpReply::Text("awaria", 500));
  // The panel still shows the text of the first check. Without clearing it, the last expectation
  // would fail on old text even if the failed check wrote nothing.
  client_->Panel->clear();
  // The handler is called directly because the first check left the button disabled, and Qt
  // ignores click() on a disabled button.
  client_->BuVersionClick();
  EXPECT_NE(client_->Panel->text().toStdString(), "Masz najnowszą wersję");
}

TEST_F(ReplyLines, ArchiveCheckRefusesEntriesThatLeaveTheFolder) {
  Write("download/n.7z", "any");
  // A step up, an absolute path and a listing with no entries at all: the last must count as a
  // failure too, since it tells nothing of what the archive holds.
  for (const char* listing : {"Path = ../x\nFolder = -\n", "Path = /etc/x\nFolder = -\n", ""}) {
    SCOPED_TRACE(listing);
    int tests = 0;
    // The function passed in takes the place of 7-Zip: it writes the prepared listing where the
    // output was asked for and reports success with exit code 0. A refusal can therefore come only
    // from reading the listing.
    UnpackResult r = TestArchive("7z", root_ / "download/n.7z",
                                 [&](const std::string&, const std::vector<std::string>& args,
                                     const std::string& output) {
                                   // "t" is 7-Zip's command to test an archive. A count of zero
                                   // shows that the listing is judged first and the archive is not
                                   // opened further.
                                   if (args[0] == "t") ++tests;
                                   if (!output.empty()) testing_support::WriteFile(output, listing);
                                   plat::ProcessResult pr;
                                   pr.started = pr.finished = true;
                                   pr.exitCode = 0;
                                   return pr;
                                 });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(tests, 0);
  }
}

// Tiles, end to end through the modal client window.
TEST_F(ReplyLines, MapTileOrdersRunThroughTheClientWindow) {
  // A tile of the size ordered (400 pixels square).
  QImage picture(400, 400, QImage::Format_RGB32);
  picture.fill(qRgb(10, 120, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
  const std::string jpeg = bytes.toStdString();
  web::MapHost("wms.test", "127.0.0.1");
  // The address has to be in the settings before the new client window exists, because the window
  // takes its MapServiceBase from there.
  ProgramIni->WriteString("VARNOLET", "wms", "http://wms.test:" + std::to_string(server_.Port()));
  // After this line client_ points to a deleted window, so it is set to the new FClient before it
  // is used again.
  delete FClient;
  SetServerSite(true, "vk45");
  client_ = FClient;
  ASSERT_EQ(client_->MapServiceBase, "http://wms.test:" + std::to_string(server_.Port()));
  client_->transferTimeoutMs = 3000;

  // The name of the tile joins its two coordinates in hundreds: 512300 gives 5123 and 638400 gives
  // 6384, together 51236384.
  server_.Route("/gisdata/pl4000px/51236384.jpg", HttpReply::Text(jpeg));
  server_.Route("/gisdata/pl1topo/51236384.jpg", HttpReply::Text(jpeg));
  const std::string wms = "/wss/service/img/guest/ORTO_TIME/MapServer/WMSServer";
  const std::string relief = "/wss/service/PZGIK/NMT/GRID1/WMS/ShadedRelief";
  server_.Route(wms, HttpReply::Text(jpeg));
  server_.Route(relief, HttpReply::Text(jpeg));
  struct Row {
    const char* what;
    bool geocache;
    const char* layer;
    const char* set;
    std::string file, path, queryEnd;
  };
  // The tile is 100 units wide, so 512300 runs to 512400 and 638400 to 638500. The two map
  // services want the pairs in opposite order: the orthophoto's box starts with 638400, the
  // relief's with 512300. The set "pl4k'15" becomes TIME=2015.
  const std::vector<Row> rows = {
      {"mirror orthophoto", true, "ORTOFOTOMAPA", "pl4k'21", "gisdata\\pl4000px\\51236384.jpg",
       "/gisdata/pl4000px/51236384.jpg", ""},
      {"mirror topographic", true, "TOPO_10_42", "pl4k'21", "gisdata\\pl1topo\\51236384.jpg",
       "/gisdata/pl1topo/51236384.jpg", ""},
      {"WMS 2015", false, "ORTOFOTOMAPA", "pl4k'15", "gisdata\\pl4k'15\\51236384.jpg", wms,
       "TIME=2015&width=400&height=400&layers=Raster&format=image/jpeg&TRANSPARENT=FALSE&styles=&bbox=638400,"
       "512300,638500,512400"},
      {"WMS relief", false, "ORTOFOTOMAPA", "pl4kcien", "gisdata\\pl4kcien\\51236384.jpg", relief,
       "&bbox=512300,638400,512400,638500"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    client_->geocache = row.geocache;
    ProgramIni->WriteString("VARNOLET", "map4k", row.set);
    // The order only queues the download; ShowClientModal then carries it out and returns mrOk or
    // mrCancel.
    ASSERT_TRUE(client_->OrderMapTile(512300, 638400, 100, 400, row.file, row.layer));
    EXPECT_EQ(ShowClientModal(), mrOk);
    const HttpRequest r = server_.Requests().back();
    EXPECT_EQ(r.path, row.path);
    if (!row.queryEnd.empty()) {
      EXPECT_GE(r.target.size(), row.queryEnd.size());
      // The min keeps the start from going below zero when the address is shorter than the
      // expected end; the unsigned difference would wrap and substr would throw.
      EXPECT_EQ(r.target.substr(r.target.size() - std::min(r.target.size(), row.queryEnd.size())), row.queryEnd);
    }
    if (std::string(row.set) == "pl4kcien") {
      EXPECT_NE(r.target.find("version=1.1.1&SRS=EPSG%3A2180"), std::string::npos) << r.target;
    }
    std::string disk = row.file;
    // The program names files with backslashes, but on this system such a name is one long file
    // name, so the separators are changed before reading.
    std::replace(disk.begin(), disk.end(), '\\', '/');
    EXPECT_EQ(Read(disk), jpeg);
  }
  // A zero coordinate queues nothing.
  const size_t count = server_.RequestCount();
  EXPECT_FALSE(client_->OrderMapTile(0, 638400, 100, 400, "gisdata\\x.jpg", "ORTOFOTOMAPA"));
  EXPECT_FALSE(client_->OrderMapTile(512300, 0, 100, 400, "gisdata\\x.jpg", "ORTOFOTOMAPA"));
  EXPECT_TRUE(client_->PendingDownloadPath().empty());
  EXPECT_EQ(server_.RequestCount(), count);

  // The map service's error text, or a page, keeps the old tile and fails the order.
  client_->geocache = true;
  // The second reply begins with the two bytes that start a JPEG, so it passes a look at the
  // beginning and has to fail when the picture is decoded.
  for (const std::string& reply : {std::string("<ServiceExceptionReport>Błąd</ServiceExceptionReport>"),
                                   std::string("\xFF\xD8 not a picture")}) {
    server_.Route("/gisdata/pl4000px/51236384.jpg", HttpReply::Text(reply));
    ASSERT_TRUE(client_->OrderMapTile(512300, 638400, 100, 400, "gisdata\\pl4000px\\51236384.jpg", "ORTOFOTOMAPA"));
    EXPECT_EQ(ShowClientModal(), mrCancel);
    EXPECT_EQ(Read("gisdata/pl4000px/51236384.jpg"), jpeg);
  }
}

// A tile cut short by a server that tells no length ends like a whole reply: only a picture that
// ends (a JPEG's end marker) and decodes without a warning replaces the cached tile. A picture
// cut short whose last bytes happen to be an end marker decodes, with a warning: a cut tile.
TEST_F(ReplyLines, ATileCutShortKeepsTheCachedOne) {
  QImage picture(400, 400, QImage::Format_RGB32);
  // The pattern changes from pixel to pixel, which makes the JPEG large. A plain colour would
  // shrink to little more than headers, and the cuts would not fall in picture data.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x)
      picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "JPG"));
  const std::string fresh = bytes.toStdString();
  const std::string cached = "the good tile of yesterday";
  client_->geocache = true;
  const std::string path = "/gisdata/pl4000px/51236384.jpg";
  // One cut loses half of the picture; the other removes exactly the last two bytes, the JPEG's
  // end marker, and leaves the picture data whole.
  for (size_t cut : {fresh.size() / 2, fresh.size() - 2}) {
    SCOPED_TRACE(cut);
    // The old tile is written anew in each round, so a round that wrongly replaced it can't affect
    // the next one.
    Write("gisdata/pl4000px/51236384.jpg", cached);
    HttpReply reply = HttpReply::Text(fresh);
    reply.noContentLength = true;
    reply.cutAfter = static_cast<int64_t>(cut);
    server_.Route(path, reply);
    ASSERT_TRUE(
        client_->OrderMapTile(512300, 638400, 100, 400, "gisdata\\pl4000px\\51236384.jpg", "ORTOFOTOMAPA"));
    EXPECT_EQ(ShowClientModal(), mrCancel);
    // Compared inside EXPECT_TRUE, so that a failure does not print the bytes of a whole picture.
    EXPECT_TRUE(Read("gisdata/pl4000px/51236384.jpg") == cached);
  }
  // Cutting 40 bytes takes the old end marker and 38 bytes of picture data before it; the two
  // bytes added make the ending look right again.
  for (size_t cut : {fresh.size() / 2, fresh.size() - 40}) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + ", an end marker after it");
    Write("gisdata/pl4000px/51236384.jpg", cached);
    HttpReply reply = HttpReply::Text(fresh.substr(0, cut) + "\xFF\xD9");
    reply.noContentLength = true;
    server_.Route(path, reply);
    ASSERT_TRUE(
        client_->OrderMapTile(512300, 638400, 100, 400, "gisdata\\pl4000px\\51236384.jpg", "ORTOFOTOMAPA"));
    EXPECT_EQ(ShowClientModal(), mrCancel);
    EXPECT_TRUE(Read("gisdata/pl4000px/51236384.jpg") == cached);
  }
  // The whole picture, told without a length too, is taken.
  HttpReply whole = HttpReply::Text(fresh);
  // The same missing length with a complete picture must succeed; otherwise the refusals above
  // could come from the missing length and not from the cut.
  whole.noContentLength = true;
  server_.Route(path, whole);
  ASSERT_TRUE(
      client_->OrderMapTile(512300, 638400, 100, 400, "gisdata\\pl4000px\\51236384.jpg", "ORTOFOTOMAPA"));
  EXPECT_EQ(ShowClientModal(), mrOk);
  EXPECT_TRUE(Read("gisdata/pl4000px/51236384.jpg") == fresh);
}
