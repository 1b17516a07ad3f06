// The web-service client against a local server: posts with their bodies, hosts and tags, the
// busy rule, long posts, replies by tag, downloads and their failures, and the credentials rule.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <fstream>

#include "addons/ClientTest.h"
#include "launcher/Fmain.h"
#include "platform/Cp1250Literal.h"
#include "scenery/Symfile.h"
#include "shell/Globals.h"
#include "shell/Language.h"
#include "shell/Usermode.h"

using testing_support::HttpReply;
using testing_support::HttpRequest;

namespace {

// Gives these tests a suite name of their own and adds nothing to ClientTest; the local server
// server_, the window client_ and the scratch root root_ used below are inherited.
class Client : public ClientTest {};

// Ends each line with "|", the last one too, so {"a", "b"} gives "a|b|" and no lines give "". One
// comparison then checks the number, order and text of the lines, and an empty line still shows.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "|";
  return s;
}

}  // namespace

// Runs the client's posting calls one by one against the local server and compares the last
// request with the row. Reading it straight after the call works because these bodies are short: a
// short post returns after its reply was handled, which is also why InfoBusy() must be false by
// then.
TEST_F(Client, PostsSendTheirBodiesToTheirHostsUnderTheirTags) {
  struct Row {
    const char* what;
    std::function<void(TFClient&)> call;
    std::string body, host;
    int tag;
  };
  // RequestTextureList takes the shared list itself, not a plain vector, so the row's lambda
  // captures the pointer by value and keeps the names alive until the row has run.
  auto names = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a b.tga", "c?.tga"});
  // The bodies show the encoding: each listed name is followed by CR LF (%0D%0A), a space becomes
  // "+", and "ł" goes out as its single CP1250 byte, %B3. UserMode is a global that outlives a
  // row, so each version row sets its own; -1 is sent as mode 3.
  const std::vector<Row> rows = {
      {"version, station mode", [](TFClient& c) { UserMode = -1, c.CheckVersion(); }, "action=version&mode=3",
       "varnolet.test", 0},
      {"version", [](TFClient& c) { UserMode = 2, c.CheckVersion(); }, "action=version&mode=2",
       "varnolet.test", 0},
      {"version while the editor holds the expert mode: the user's own mode",
       [](TFClient& c) {
         // The user's mode is set before the hold, since that is the value the post must carry.
         // The address of holder identifies the hold, so the release has to pass the same one, and
         // it runs here so that the rows after this one start without a hold.
         UserMode = 1;
         int holder = 0;
         HoldExpertMode(&holder);
         c.CheckVersion();
         ReleaseExpertMode(&holder);
       },
       "action=version&mode=1", "varnolet.test", 0},
      {"package list",
       [](TFClient& c) {
         c.PostFileList({"a b", std::string("ł"_cp)}, "packinfo");
       },
       "action=packinfo&file=a+b%0D%0A%B3%0D%0A", "vk45.varnolet.test", 3},
      {"other list", [](TFClient& c) { c.PostFileList({"x"}, "list"); }, "action=list&file=x%0D%0A",
       "vk45.varnolet.test", -1},
      {"texture upload skips queried lines, keeping the numbers",
       [](TFClient& c) {
         // The line "b=?" is left out, yet "c=2" keeps its place in the list as its index: the
         // body has file[0] and file[2] and no file[1].
         c.UploadTextureList("tex", {"a=1", "b=?", "c=2"});
       },
       "action=texput&dir=tex&file[0]=a%3D1&file[2]=c%3D2", "vk45.varnolet.test", 4},
      {"texture request", [names](TFClient& c) { c.RequestTextureList("tex", names); },
       "action=texget&dir=tex&file[0]=a+b.tga&file[1]=c%3F.tga", "vk45.varnolet.test", 5},
      {"survey", [](TFClient& c) { SurveyId = "id7", c.SendSurveyAnswer(4, 2, "tak & nie"); },
       "action=survey&q=4&a=2&t=tak+%26+nie&x=id7", "varnolet.test", 0},
      {"solve",
       [](TFClient& c) {
         c.RequestSolve({"scenery/a.inc", "scenery/b.scn"});
       },
       "action=solve&file[0]=scenery%2Fa.inc&file[1]=scenery%2Fb.scn", "vk45.varnolet.test", 0},
      {"key change", [](TFClient& c) { c.Button1Click(); }, "action=newpass", "vk45.varnolet.test", 1},
      {"key to messenger", [](TFClient& c) { c.ButtonGGClick(); }, "action=ggpass", "vk45.varnolet.test", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    size_t before = server_.RequestCount();
    row.call(*client_);
    ASSERT_EQ(server_.RequestCount(), before + 1);
    HttpRequest r = server_.Requests().back();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/update1/");
    EXPECT_EQ(r.body, row.body);
    // The posts name different hosts but reach the one local server, so the Host header is what
    // tells them apart; it carries the server's port as well.
    EXPECT_EQ(r.Header("Host"), row.host + ":" + std::to_string(server_.Port()));
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(client_->Tag(), row.tag);
    EXPECT_FALSE(client_->InfoBusy());
  }
}

// Checks both sides of the limit, which is counted on the encoded body: 6999 bytes still block
// until the reply is handled, 7000 return at once.
TEST_F(Client, ShortPostsReturnAfterTheReplyWasHandledLongOnesAtOnce) {
  server_.Action("list", HttpReply::Text("first\r\nsecond"));
  for (size_t length : {size_t(6999), size_t(7000)}) {
    SCOPED_TRACE(length);
    client_->Memo1->clear();
    // The fixed part of the body, with the escaped CR LF after the name, is 23 bytes, and an "x"
    // is sent unescaped as one byte. So 6976 of them make a body of 6999 bytes and 6977 make 7000;
    // the check of the received size below confirms the sum.
    std::string line(length - std::string("action=list&file=%0D%0A").size(), 'x');
    client_->PostFileList({line}, "list");
    bool blocking = length < 7000;
    EXPECT_EQ(client_->MemoLines().empty(), !blocking);
    // For the short post the condition already holds. For the long one this runs the event loop
    // until the reply arrives, which also keeps the next round from starting while a post is still
    // out.
    SpinUntil([&] { return !client_->MemoLines().empty(); });
    // Either way the reply is its body alone: the status line and headers were read by the client.
    EXPECT_EQ(Joined(client_->MemoLines()), "first|second|");
    EXPECT_EQ(server_.Requests().back().body.size(), length);
  }
}

TEST_F(Client, APostWhileAnotherWaitsIsDropped) {
  HttpReply slow = HttpReply::Text(std::string(200000, 'a'));
  slow.delayMs = 20;
  server_.Action("list", slow);
  bool busySeen = false;
  // A real file behind the chosen row gives ListBox1Click something to ask about, so that the
  // click is dropped for the busy client and not for want of a file. It lives on the stack and
  // must outlast the calls below.
  SymFile file(nullptr, "scenery\\a.inc", true);
  client_->AddListFile("a.inc", &file);
  client_->ListBox1->setCurrentRow(0);
  client_->show();
  // The timer fires inside the event loop in which PostFileList waits for its slow reply. busySeen
  // proves that the two clicks really fell into that wait; without it a single request at the
  // server would show little.
  QTimer::singleShot(30, client_, [&] {
    busySeen = client_->InfoBusy();
    client_->Button1Click();  // must not start a second post
    client_->ListBox1Click();
  });
  client_->PostFileList({"a"}, "list");
  EXPECT_TRUE(busySeen);
  EXPECT_TRUE(client_->ListBox1->isEnabled());
  EXPECT_EQ(server_.RequestCount(), 1u);
  // The tag is still that of the "list" post; a key change that got through would have set it to
  // 1.
  EXPECT_EQ(client_->Tag(), -1);
}

// Only the length tells a key from a message: 32 characters go to the launcher's password field
// and mark the login as changed, while 31 or 33 are shown in the memo as text and leave the field
// alone.
TEST_F(Client, KeyChangeReplyReachesOnlyTheKeyField) {
  MakeDir("scenery");
  new TFMain();
  struct Row {
    std::string reply;
    bool isKey;
  };
  const std::string key(32, 'k');
  for (const Row& row :
       {Row{key, true}, Row{std::string(31, 'k'), false}, Row{std::string(33, 'k'), false}}) {
    SCOPED_TRACE(row.reply.size());
    // The field, the flag and the memo outlive a row, so they are put back first; otherwise the
    // key of the first row would still stand there when the 31-character reply is checked.
    FMain->EPass->setText("");
    FMain->LoginChanged = false;
    client_->Memo1->clear();
    server_.Action("newpass", HttpReply::Text(row.reply));
    client_->Button1Click();
    EXPECT_EQ(FMain->EPass->text().toStdString(), row.isKey ? key : "");
    EXPECT_EQ(FMain->LoginChanged, row.isKey);  // so the new key is stored when the launcher closes
    // The window says that the key changed; it never shows the key.
    EXPECT_EQ(Joined(client_->MemoLines()), row.isKey ? client_->LocalText("keychg") + "|" : row.reply + "|");
  }
  delete FMain;
}

// The client reaches the launcher only through the face registry: the launcher's window sets the
// entries while it lives and takes them away when it goes, and any other holder of them serves.
TEST_F(Client, KeyChangeReachesTheLauncherThroughTheFaceRegistry) {
  MakeDir("scenery");
  new TFMain();
  EXPECT_TRUE(Faces().newLoginKey && Faces().launcherLogin && Faces().packInfo && Faces().joinTracks);
  std::vector<std::string> keys;
  // Replaces the launcher's own entry, so the reply must arrive in keys, exactly once, and the
  // launcher's field must stay empty. That shows the client calls the registry and not the window.
  Faces().newLoginKey = [&](const std::string& key) { keys.push_back(key); };
  const std::string key(32, 'k');
  server_.Action("newpass", HttpReply::Text(key));
  client_->Button1Click();
  EXPECT_EQ(keys, std::vector<std::string>{key});
  EXPECT_EQ(FMain->EPass->text().toStdString(), "");  // the window's field is the launcher's own entry's
  EXPECT_EQ(Joined(client_->MemoLines()), client_->LocalText("keychg") + "|");
  // The window clears the entries as it goes, the replaced one included. That matters here, as the
  // test's lambda refers to the local keys and must not stay in the registry after the test.
  delete FMain;
  EXPECT_FALSE(Faces().newLoginKey || Faces().launcherLogin || Faces().packInfo || Faces().joinTracks);
}

TEST_F(Client, LoginTravelsOnlyToThisMachineOrOverHttpsAndNeverAlongARedirect) {
  MakeDir("scenery");
  new TFMain();
  FMain->EUser->setText("jan");
  FMain->EPass->setText(QString(32, 'k'));
  // The server now demands this login for the posting path, so the "ok" below can only come back
  // if the client read both fields from the launcher and sent them.
  server_.RequireBasic("/update1/", "jan", std::string(32, 'k'));
  server_.Action("list", HttpReply::Text("ok"));
  client_->PostFileList({"a"}, "list");
  EXPECT_EQ(Joined(client_->MemoLines()), "ok|");
  EXPECT_EQ(client_->InfoUser(), "jan");

  // A post that is redirected is not followed: the other host sees nothing, the key stays here.
  server_.Action("list", HttpReply::Redirect(Url("other.test", "/steal")));
  client_->PostFileList({"a"}, "list");
  for (const HttpRequest& r : server_.Requests()) EXPECT_NE(r.path, "/steal");

  struct Row {
    const char* url;
    bool allowed;
  };
  // The rule looks at scheme and host together: https passes for an outside host, plain http
  // passes for this machine's own names and for the test's service host, which the posts above
  // went to, and ftp is refused even to this machine.
  for (const Row& row : {Row{"https://varnolet.example/", true}, Row{"http://127.0.0.1:81/", true},
                         Row{"http://localhost/", true}, Row{"http://[::1]/", true},
                         Row{"http://varnolet.example/", false}, Row{"http://10.0.0.1/", false},
                         Row{"http://vk45.varnolet.test/", true}, Row{"ftp://127.0.0.1/", false}}) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(web::CredentialsAllowed(QUrl(row.url)), row.allowed);
  }
  delete FMain;
}

TEST_F(Client, VersionCheckWithoutLoginSendsNoCredentials) {
  MakeDir("scenery");
  new TFMain();
  FMain->EUser->setText("jan");
  FMain->EPass->setText(QString(32, 'k'));
  // The launcher's fields are filled in, yet the version post must go out without them; the login
  // belongs to the other posts.
  client_->CheckVersion();
  ASSERT_EQ(server_.RequestCount(), 1u);
  EXPECT_FALSE(server_.Requests()[0].HasHeader("Authorization"));
  delete FMain;
}

TEST_F(Client, ReplyLinesAreHandledIncludingTheLinesTheirHandlingAppends) {
  server_.Route("/b.txt", HttpReply::Text("b"));
  server_.Action("solve", HttpReply::Text("Va\r\nGb.txt\r\nGb.txt\r\n"));
  // The client and its root folder are kept for the second round, where b.txt is already there. So
  // the text about a fetched file is expected with five names only, and the text about an earlier
  // download in both rounds.
  for (int count : {5, 6}) {
    SCOPED_TRACE(count);
    client_->Memo1->clear();
    client_->ListBox1->clear();
    for (int i = 0; i < count; ++i) client_->AddListFile("f" + std::to_string(i), nullptr);
    client_->ListBox1->setCurrentRow(2);
    client_->RequestSolve({"x"});
    // The line the first G line added is in the memo, and so is the answer to the second one.
    const std::string memo = Joined(client_->MemoLines());
    if (count == 5) {
      EXPECT_NE(memo.find("|Pobrany plik b.txt|"), std::string::npos) << memo;
    }
    EXPECT_NE(memo.find(std::string("Plik b.txt został już pobrany wcześniej.|"_cp)), std::string::npos) << memo;
    // A successful line takes the asked name off a long list only.
    EXPECT_EQ(client_->ListBox1->count(), count > 5 ? count - 1 : count);
  }
}

// Builds the chain by hand: each SymFile gets the include that owns it, and SetSource ties that
// include to the file it stands in. The walk goes leaf, middle, top, and that is the order of the
// names sent, in lower case and with forward slashes.
TEST_F(Client, SolveQueryWalksUpTheIncludeChain) {
  SymFile top(nullptr, "scenery\\Main.scn", true);
  SymPack includeInTop(nullptr);
  includeInTop.SetSource(&top);
  SymFile middle(&includeInTop, "scenery\\Mid.INC", true);
  SymPack includeInMiddle(nullptr);
  includeInMiddle.SetSource(&middle);
  SymFile leaf(&includeInMiddle, "scenery\\obj\\Leaf.inc", true);

  client_->AddListFile("Leaf.inc", &leaf);
  client_->ListBox1->setCurrentRow(0);
  client_->ListBox1Click();
  EXPECT_EQ(Joined(client_->solveNames), "scenery/obj/leaf.inc|scenery/mid.inc|scenery/main.scn|");
  EXPECT_EQ(
      server_.Requests().back().body,
      "action=solve&file[0]=scenery%2Fobj%2Fleaf.inc&file[1]=scenery%2Fmid.inc&file[2]=scenery%2Fmain.scn");
  EXPECT_TRUE(client_->ListBox1->isEnabled());

  // A file whose owner came from no file ends the walk at itself.
  SymPack loose(nullptr);
  // The owner exists but had no SetSource call, so the walk cannot climb past it. Expecting one
  // name also shows that solveNames is filled anew for each query and keeps nothing of the chain
  // above.
  SymFile alone(&loose, "scenery\\Alone.inc", true);
  client_->AddListFile("Alone.inc", &alone);
  client_->ListBox1->setCurrentRow(1);
  client_->ListBox1Click();
  EXPECT_EQ(Joined(client_->solveNames), "scenery/alone.inc|");
}

TEST_F(Client, OtherTagsAreShownWithTheDoneText) {
  // The upload's tag, 4, leaves the reply as it is: its text goes to the memo and the panel
  // reports the finished operation.
  server_.Action("texput", HttpReply::Text("saved 2"));
  client_->UploadTextureList("tex", {"a=1"});
  EXPECT_EQ(Joined(client_->MemoLines()), "saved 2|");
  EXPECT_EQ(client_->Panel->text().toStdString(), "Operacja wykonana");
  EXPECT_TRUE(client_->isVisible());
}

TEST_F(Client, TextureRepliesMergeByTheListRule) {
  struct Row {
    const char* what;
    std::vector<std::string> downloaded, target;
    bool overwrite;
    std::string merged;
  };
  // Names match whatever their case, and the target's spelling stays: "x=new" on "X=?" gives
  // "X=new". A value of "?" or "OTHER kind" counts as unknown and gives way, while "kept" holds
  // unless overwriting is on. A name the target lacks is added with a mark or as NONE, so "c=4" is
  // dropped.
  const std::vector<Row> rows = {
      {"new names only with a mark or NONE",
       {"*a=1", "!b=2", "NONE=3", "c=4"},
       {},
       false,
       "*a=1|!b=2|NONE=3|"},
      {"a known name takes a value over an unknown one",
       {"x=new", "y=new", "z=new"},
       {"X=?", "y=OTHER kind", "z=kept"},
       false,
       "X=new|y=new|z=kept|"},
      {"overwrite takes every value", {"z=new"}, {"z=kept"}, true, "z=new|"},
      {"lines without a name are skipped", {"=1", "plain"}, {"a=1"}, false, "a=1|"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> target = row.target;
    MergeTextureDescriptions(row.downloaded, target, row.overwrite);
    EXPECT_EQ(Joined(target), row.merged);
  }
}

// The reply is sorted before its first line is looked at. "!" sorts before letters, so "!b.tga"
// moves to the front although it came second, and the merge goes ahead.
TEST_F(Client, TextureReplyIsSortedAndMergedOnlyWhenItsFirstLineIsMarked) {
  MakeDir("scenery");
  new TFMain();
  auto target = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a.tga=?"});
  server_.Action("texget", HttpReply::Text("a.tga=rail\r\n!b.tga=wall\r\n"));
  client_->RequestTextureList("tex", target);
  EXPECT_EQ(Joined(client_->fetchedFiles), "!b.tga=wall|a.tga=rail|");
  EXPECT_EQ(Joined(*target), "a.tga=rail|!b.tga=wall|");

  auto untouched = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a.tga=?"});
  server_.Action("texget", HttpReply::Text("a.tga=rail\r\nc.tga=x\r\n"));
  client_->RequestTextureList("tex", untouched);
  // No line carries a mark, so after sorting the first one is plain and nothing is merged, not
  // even a.tga, whose "?" would have given way to "rail".
  EXPECT_EQ(Joined(*untouched), "a.tga=?|");
  delete FMain;
}

// A path without a host is one of the service: it gets the service's host, a leading slash,
// forward slashes and lower case. A full address keeps its own host and the case of its path, and
// an address without a path asks for "/". The downloads are queued and looked at, not run.
TEST_F(Client, QueuedDownloadsNameTheirHostAndPath) {
  struct Row {
    std::string url, host, path;
  };
  const std::vector<Row> rows = {
      {"Scenery\\Nowa\\PLIK.Inc", "vk45.varnolet.test", "/scenery/nowa/plik.inc"},
      {"/gisdata/a.7z", "vk45.varnolet.test", "/gisdata/a.7z"},
      {"http://Files.example/Dir/A.7z", "Files.example", "/Dir/A.7z"},
      {"http://host.example", "host.example", "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    client_->QueueDownload(row.url, "download\\x", FetchKind::ServiceFile());
    EXPECT_EQ(client_->DownloadHost(), row.host);
    EXPECT_EQ(client_->PendingDownloadPath(), row.path);
    EXPECT_EQ(client_->Panel->text().toStdString(), "Pobieranie pliku download\\x");
  }
}

TEST_F(Client, DownloadOutcomes) {
  const std::string old = "old content";
  server_.Route("/ok.bin", HttpReply::Text("new content"));
  HttpReply slow = HttpReply::Text(std::string(300000, 's'));
  slow.delayMs = 30;
  server_.Route("/slow.bin", slow);
  // This reply breaks off after 10 of its 100000 bytes, with no delay, so the client holds a
  // beginning that must not end up in the target file.
  HttpReply stall;
  stall.body = std::string(100000, 'x');
  stall.cutAfter = 10;
  stall.delayMs = 0;
  server_.Route("/cut.bin", stall);
  server_.Route("/moved.bin", HttpReply::Redirect(Url("files.varnolet.test", "/ok.bin")));
  server_.Route("/loop.bin", HttpReply::Redirect("/loop.bin"));
  server_.Route("/login.bin", HttpReply::Text("x"));
  server_.RequireBasic("/login.bin", "u", "p");
  HttpReply junk;
  junk.junkBytes = 3u << 20;
  server_.Route("/junk.bin", junk);
  HttpReply noStatus;
  noStatus.raw = "Content-Length: 3\r\n\r\nabc";
  server_.Route("/nostatus.bin", noStatus);
  HttpReply bareBody;
  bareBody.raw = "just some bytes";
  server_.Route("/bare.bin", bareBody);

  struct Row {
    const char* path;
    int result, status;
    std::string content;
  };
  // The status is the server's own where it gave one, as with 401; a broken, endless or unreadable
  // answer is reported as 404. In each failing row the old content must survive.
  const std::vector<Row> rows = {
      {"/ok.bin", mrOk, 200, "new content"},    {"/slow.bin", mrOk, 200, std::string(300000, 's')},
      {"/moved.bin", mrOk, 200, "new content"}, {"/missing.bin", mrCancel, 404, old},
      {"/login.bin", mrCancel, 401, old},       {"/cut.bin", mrCancel, 404, old},
      {"/loop.bin", mrCancel, 404, old},        {"/junk.bin", mrCancel, 404, old},
      {"/nostatus.bin", mrCancel, 404, old},    {"/bare.bin", mrCancel, 404, old},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // Each row starts from the old file, so a failed download can be seen to have left it alone
    // and a good one to have replaced it.
    Write("download/file.bin", old);
    EXPECT_EQ(DownloadFile(row.path, "download\\file.bin", FetchKind::ServiceFile()), row.result);
    EXPECT_EQ(client_->LastDownloadStatus(), row.status);
    EXPECT_EQ(Read("download/file.bin"), row.content);
    EXPECT_TRUE(client_->PendingDownloadPath().empty());
    // Nothing half-written is left beside the file.
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(root_ / "download")) ++files;
    EXPECT_EQ(files, 1u);
  }
  // A redirect went to the other host without any credentials.
  for (const HttpRequest& r : server_.Requests()) EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST_F(Client, AStalledDownloadEndsAfterTheTimeLimit) {
  HttpReply stalled = HttpReply::Text(std::string(100000, 'x'));
  stalled.delayMs = 60000;  // far beyond the time limit, however busy the machine
  server_.Route("/stalled.bin", stalled);
  // The limit of 0.3 s lies far below the server's delay of 60 s, and the bound of 20 s lies
  // between the two. A client that waited for the data would fail the clock check, while a slow
  // machine does not.
  client_->transferTimeoutMs = 300;
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(DownloadFile("/stalled.bin", "download\\s.bin", FetchKind::ServiceFile()), mrCancel);
  EXPECT_LT(clock.elapsed(), 20000);  // 0.3 s on a quiet machine
  EXPECT_NE(Joined(client_->MemoLines()).find("nie przysłał niczego"_cp), std::string::npos);
  EXPECT_FALSE(Exists("download/s.bin"));
}

// Every failed download names its cause, for the caller to tell: the server's status, a refused
// connection, the time limit, the size limit.
TEST_F(Client, AFailedDownloadNamesItsCause) {
  server_.Route("/big.bin", HttpReply::Text(std::string(5000, 'b')));
  HttpReply slow = HttpReply::Text(std::string(100000, 's'));
  slow.delayMs = 60000;  // far beyond the deadline, however busy the machine
  slow.pieceBytes = 1;
  server_.Route("/slow.bin", slow);
  uint16_t closedPort = 0;
  {
    // A server is started just to learn a free port and is destroyed at the end of the block.
    // Nothing listens there afterwards, so connecting to it is refused.
    testing_support::HttpTestServer gone;
    closedPort = gone.Port();
  }
  struct Row {
    const char* what;
    std::string url;
    std::function<void()> limit;
    std::string cause;
  };
  // The rows narrow the client's limits in place, so the full set is kept here and put back before
  // each row and again before the final good download.
  const TFClient::TransferLimit whole = client_->downloadLimit;
  // Limits are told in whole seconds, rounded up: the deadline of 300 ms appears as "1 s". The
  // size limit appears in bytes, 1000 for a file of 5000.
  const std::vector<Row> rows = {
      {"missing file", "/missing.bin", [] {}, "kodem HTTP 404"},
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort) + "/x.bin", [] {}, std::string("odmówił połączenia"_cp)},
      {"deadline", "/slow.bin", [&] { client_->downloadLimit.totalMs = 300; }, std::string("minął jego limit czasu (1 s)"_cp)},
      {"size limit", "/big.bin", [&] { client_->downloadLimit.bytes = 1000; }, std::string("zbyt długa (ponad 1000 B)"_cp)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    client_->downloadLimit = whole;
    row.limit();
    Write("download/file.bin", "old");
    // Starts with a text of its own to show that the call overwrites it: with the cause after a
    // failure, and with an empty string after the success at the end.
    std::string why = "stale";
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(DownloadFile(row.url, "download\\file.bin", FetchKind::ServiceFile(), &why), mrCancel);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_NE(why.find(row.cause), std::string::npos) << why;
    EXPECT_NE(client_->LastDownloadFailure().find(row.cause), std::string::npos);
    EXPECT_NE(Joined(client_->MemoLines()).find(row.cause), std::string::npos);
    EXPECT_EQ(Read("download/file.bin"), "old");
  }
  client_->downloadLimit = whole;
  server_.Route("/ok.bin", HttpReply::Text("new"));
  std::string why = "stale";
  EXPECT_EQ(DownloadFile("/ok.bin", "download\\file.bin", FetchKind::ServiceFile(), &why), mrOk);
  EXPECT_TRUE(why.empty()) << why;
  EXPECT_TRUE(client_->LastDownloadFailure().empty());
}

// The network's own failures are told in words of their kind, whatever Qt's text says.
TEST(TransferFailure, NetworkErrorsAreToldByTheirKind) {
  struct Row {
    QNetworkReply::NetworkError error;
    int status;
    std::string cause;
  };
  // Status 0 stands for no answer from a server, and then the kind of error picks the words. With
  // a status the text names that number. The search is exact as to case, hence "brak" inside a
  // sentence in the first row and "Brak" at the start of one in the next two.
  const std::vector<Row> rows = {
      {QNetworkReply::HostNotFoundError, 0, std::string("brak połączenia z siecią"_cp)},
      {QNetworkReply::TemporaryNetworkFailureError, 0, std::string("Brak połączenia z siecią"_cp)},
      {QNetworkReply::UnknownNetworkError, 0, std::string("Brak połączenia z siecią"_cp)},
      {QNetworkReply::ConnectionRefusedError, 0, std::string("odmówił połączenia"_cp)},
      {QNetworkReply::TimeoutError, 0, std::string("nie odpowiedział w wyznaczonym czasie"_cp)},
      {QNetworkReply::ContentNotFoundError, 404, "kodem HTTP 404"},
      {QNetworkReply::InternalServerError, 503, "kodem HTTP 503"},
  };
  for (const Row& row : rows) {
    const std::string text = TransferFailureText(row.error, row.status, "h.test:81");
    EXPECT_NE(text.find(row.cause), std::string::npos) << text;
  }
  EXPECT_TRUE(TransferFailureText(QNetworkReply::NoError, 200, "h").empty());
}

TEST_F(Client, DownloadTargetsStayInsideTheRoot) {
  server_.Route("/x.bin", HttpReply::Text("x"));
  // Four ways out of the root: a step up, an absolute path, a drive letter, and a path that enters
  // a folder before climbing past the root. They are refused before a request is made, as the
  // server's count of 0 shows.
  for (const char* target : {"..\\x.bin", "/tmp/x.bin", "C:\\x.bin", "download\\..\\..\\x.bin"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(DownloadFile("/x.bin", target, FetchKind::ServiceFile()), mrCancel);
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
  EXPECT_FALSE(std::filesystem::exists(root_.path().parent_path() / "x.bin"));
}

// Links planted in the root that lead out of it carry no file of the service there: a "G" reply
// line into a linked folder or over a linked file, a download into a linked "download" folder
// (where the new-version archive lands too).
TEST_F(Client, NoFileOfTheServiceFollowsALinkOutOfTheRoot) {
  testing_support::ScratchDir outside;
  testing_support::WriteFile(outside / "b.txt", "outside");
  std::filesystem::create_directory_symlink(outside.path(), root_ / "linked");
  std::filesystem::create_directory_symlink(outside.path(), root_ / "download");
  std::filesystem::create_symlink(outside / "b.txt", root_ / "b.txt");
  server_.Route("/b.txt", HttpReply::Text("from the service"));
  server_.Route("/c.txt", HttpReply::Text("from the service"));
  server_.Action("solve", HttpReply::Text("Gb.txt\r\nGlinked/c.txt\r\n"));
  client_->AddListFile("f", nullptr);
  client_->RequestSolve({"x"});
  EXPECT_EQ(DownloadFile("/c.txt", "download\\nowa.7z", FetchKind::ServiceFile()), mrCancel);
  EXPECT_EQ(DownloadFile("/c.txt", "linked\\d.txt", FetchKind::ServiceFile()), mrCancel);
  EXPECT_EQ(testing_support::ReadFile(outside / "b.txt"), "outside");
  // The folder outside must still hold its one file, with its old text: neither c.txt nor a
  // half-written file may have come through the links.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(outside.path())) ++entries;
  EXPECT_EQ(entries, 1u);
  const std::string memo = Joined(client_->MemoLines());
  EXPECT_NE(memo.find("poza folder"), std::string::npos) << memo;
}

TEST_F(Client, DamagedPostRepliesFailClearly) {
  HttpReply junk;
  junk.junkBytes = 20u << 20;
  HttpReply lines = HttpReply::Text(std::string(10u << 20, '\n'));
  HttpReply cut = HttpReply::Text(std::string(5000, 'a'));
  cut.cutAfter = 100;
  HttpReply noStatus;
  noStatus.raw = "hello\r\n\r\n";
  // Caps a reply at 1 MiB, so the 20 MiB of junk and the 10 MiB of bare line ends both run far
  // past it. Uncapped, the second would mean some ten million memo lines.
  client_->postLimit.bytes = 1 << 20;
  for (const HttpReply& reply : {junk, lines, cut, noStatus}) {
    server_.Action("list", reply);
    client_->Memo1->clear();
    // Switched off by hand, so that finding it enabled afterwards shows that the failure path
    // switches it on again.
    client_->ListBox1->setEnabled(false);
    client_->PostFileList({"a"}, "list");
    EXPECT_FALSE(client_->InfoBusy());
    EXPECT_TRUE(client_->ListBox1->isEnabled());
    std::vector<std::string> memo = client_->MemoLines();
    // What remains is one short message about the failure; nothing of the reply, however long, may
    // stand in the memo beside it.
    ASSERT_EQ(memo.size(), 1u);
    EXPECT_LT(memo[0].size(), 300u);
  }
}

namespace {

// The peak of the process's resident memory since the last reset, in bytes.
long long PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}
long long ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return 0;
}
// Writing 5 there makes Linux set the peak back to the present resident size; without it the peak
// would still hold whatever earlier tests reached.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

// A hostile service: a version reply of 8 MiB without a line end, and post replies far past the
// cap. The client ends within its time, shows long lines cut and grows at most 64 MiB.
TEST_F(Client, HostileRepliesEndInTimeWithBoundedMemory) {
  // 64 bytes short of 8 MiB, in one line. Round 0 sends the version post and gets this; round 1
  // gets the 300 MiB that the server generates for "list".
  server_.Action("version", HttpReply::Text(std::string((8u << 20) - 64, 'v')));
  HttpReply flood;
  flood.generatedBytes = 300ull << 20;
  server_.Action("list", flood);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    client_->Memo1->clear();
    QElapsedTimer clock;
    auto run = [&] {
      clock.start();
      if (round == 0)
        client_->CheckVersion();
      else
        client_->PostFileList({"a"}, "list");
    };
    // Under the address sanitizer, whose quarantine keeps freed blocks resident (more of them the
    // more pieces a busy machine hands the reply in), the heap's live bytes; elsewhere the
    // resident peak.
    long long grown = 0;
    if (testing_support::MemoryCountedOnTheHeap()) {
      grown = testing_support::PeakMemoryGrowthKb(run) * 1024ll;
    } else {
      ResetPeak();
      const long long before = ResidentBytes();
      run();
      // The growth is the new peak less the size just before the run. Where the system gives no
      // peak, grown stays 0 and the round checks just the time and the length of the lines.
      if (PeakResidentBytes() > 0) grown = PeakResidentBytes() - before;
    }
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(client_->InfoBusy());
    const std::vector<std::string> memo = client_->MemoLines();
    ASSERT_FALSE(memo.empty());
    for (const std::string& line : memo) EXPECT_LE(line.size(), 2003u);
    EXPECT_LT(grown, 64ll << 20);
  }
}

// The window translates itself into the launcher's language each time it is shown.
TEST_F(Client, TranslatesItselfWhenShown) {
  Write("download/lang-en.ini",
        "[FClient]\r\nButton2.Caption=Close window\r\n[LiBoFClient]\r\ndone=Done\r\n");
  CurrentLanguage = TLanguage();  // the process's language as it starts; set back at the end
  CurrentLanguage.Select("en");
  // Translation happens on showing, so the window is hidden first to make the next call a real
  // change from hidden to shown.
  client_->hide();
  client_->show();
  EXPECT_EQ(client_->Button2->text().toStdString(), "Close window");
  EXPECT_EQ(client_->LocalText("done"), "Done");
  EXPECT_EQ(client_->textLanguage, "en");
  client_->hide();
  CurrentLanguage = TLanguage();
}

TEST_F(Client, CloseButtonEndsTheModalWindowWithCancel) {
  // ShowClientModal returns only when the window closes, so the click has to be scheduled
  // beforehand; the timer then fires inside the modal loop.
  QTimer::singleShot(50, client_, [this] { client_->Button2->click(); });
  EXPECT_EQ(ShowClientModal(), mrCancel);
  EXPECT_FALSE(client_->isVisible());
  // A download the window was closed on before it began is no success without a cause: the command
  // that asked for it (a forced map tile keeps its old file) is told why nothing came.
  client_->QueueDownload(server_.Base() + "/kafel.jpg", "gisdata\\kafel.jpg", FetchKind::Jpeg());
  // Closing with a download still queued must empty the queue, leave a cause behind and send
  // nothing to the server.
  static_cast<QDialog*>(client_)->reject();
  EXPECT_EQ(client_->QueuedDownloads(), 0);
  EXPECT_NE(client_->LastDownloadFailure().find("przerwane"), std::string::npos);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST(TruncToInt, TruncatesTowardZero) {
  struct Row {
    double value;
    int whole;
  };
  // The negative row tells truncation from rounding down, which would give -4, and 46000.99 tells
  // it from rounding to the nearest, which would give 46001.
  for (Row row : {Row{3.7, 3}, Row{-3.7, -3}, Row{0.0, 0}, Row{46000.99, 46000}}) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(TruncToInt(row.value), row.whole);
  }
}

TEST(FormEncode, KeepsUnreservedBytesAndEscapesTheRest) {
  // A space becomes "+", as forms have it, and other reserved bytes become "%" with two capital
  // hex digits. The text is encoded byte by byte in CP1250, so "ł" gives %B3 and not the two bytes
  // of UTF-8.
  EXPECT_EQ(web::FormEncode(std::string("Az09-_.~ &=/\r\nł"_cp)), "Az09-_.~+%26%3D%2F%0D%0A%B3");
}

TEST(ServiceUrl, PathBytesAreEscapedAndAQueryKept) {
  struct Row {
    std::string path, url;
  };
  const std::vector<Row> rows = {
      {"/a/b.7z", "https://h.test/a/b.7z"},
      {"/scenery/linia 1.inc", "https://h.test/scenery/linia%201.inc"},
      {std::string("/łódż.scn"_cp), "https://h.test/%B3%F3d%BF.scn"},
      {"/installini.php?v=2&x=a b", "https://h.test/installini.php?v=2&x=a%20b"},
      // An escape the query already holds goes out as it stands; a lone '%' is escaped.
      {"/wms?SRS=EPSG%3A2180&p=5%", "https://h.test/wms?SRS=EPSG%3A2180&p=5%25"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // Port -1 is QUrl's value for no port, so none appears in the address. The fully encoded form
    // is compared because other forms of QUrl may show escapes decoded and would hide a
    // difference. In a path or query a space is %20, unlike the "+" of a form body.
    EXPECT_EQ(web::ServiceUrl("https", "h.test", -1, row.path).toString(QUrl::FullyEncoded).toStdString(),
              row.url);
  }
}
