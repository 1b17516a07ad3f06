// Limits of the client's transfers against a local server that sends slowly, without end or cut
// short: a refused transfer closes its connection, every kind of transfer ends within its total
// time and size, the message says which limit was hit, and the user's cancel still ends it.
#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "addons/ClientTest.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"

using testing_support::HttpReply;
using testing_support::HttpSent;

namespace {

// A wait for something that comes within milliseconds on a quiet machine ends as soon as it comes;
// its bound only ends a test that would otherwise hang.
constexpr int kWaitMs = 20000;
// How long the local server goes on sending a reply that has no end: far beyond every limit the
// tests set, so that a transfer ended by its limit is told from one that ran until the server
// stopped, however busy the machine.
constexpr int kEndlessMs = 60000;
// The most a transfer with a limit of 800 ms may take: 800 ms and a second on a quiet machine,
// fifteen times that here.
constexpr int kDeadlineBoundMs = 30000;

class Limits : public ClientTest {
 protected:
  std::string Memo() const {
    std::string s;
    for (const std::string& l : client_->MemoLines()) s += l + "|";
    return s;
  }
  // How the sending of the last reply for `path` ended, waiting up to `ms` for it to end (the
  // event loop runs meanwhile: the client closes its connections through it).
  std::optional<HttpSent> SentFor(const std::string& path, int ms = kWaitMs) const {
    std::optional<HttpSent> found;
    testing_support::WaitUntil(
        [&] {
          const std::vector<HttpSent> sent = server_.Sent();
          for (auto s = sent.rbegin(); s != sent.rend() && !found; ++s)
            if (s->path == path) found = *s;
          return found.has_value();
        },
        ms);
    return found;
  }
  // The transfers of every kind, each for a path of the server that the test fills.
  struct Kind {
    const char* what;
    std::string path;   // asked of the server
    std::string local;  // the file it would write ("" none), root-relative
    std::function<void(TFClient&, TFClient::TransferLimit)> limit;
    std::function<void()> run;
  };
  std::vector<Kind> Kinds() {
    MakeDir("scenery");
    server_.Action("version", HttpReply::Text("Vpliki/n.7z\r\n"));
    return {
        {"post", "/update1/", "", [](TFClient& c, TFClient::TransferLimit l) { c.postLimit = l; },
         [this] { client_->PostFileList({"a"}, "list"); }},
        {"G fetch", "/scenery/g.scn", "scenery/g.scn",
         [](TFClient& c, TFClient::TransferLimit l) { c.replyFileLimit = l; },
         [this] { EXPECT_FALSE(client_->HandleReplyLine("Gscenery/g.scn")); }},
        {"V fetch", "/pliki/n.7z", "download/n.7z",
         [](TFClient& c, TFClient::TransferLimit l) { c.versionLimit = l; },
         [this] {
           client_->BuVersion->setEnabled(true);
           client_->BuVersionClick();
         }},
        {"tile", "/gisdata/pl4000px/51236384.jpg", "gisdata/t.jpg",
         [](TFClient& c, TFClient::TransferLimit l) { c.tileLimit = l; },
         [this] {
           ASSERT_TRUE(client_->OrderMapTile(512300, 638400, 100, 400, "gisdata\\t.jpg", "ORTOFOTOMAPA"));
           EXPECT_EQ(ShowClientModal(), mrCancel);
         }},
        {"download", "/file.bin", "download/file.bin",
         [](TFClient& c, TFClient::TransferLimit l) { c.downloadLimit = l; },
         [] {
           EXPECT_EQ(DownloadFile("/file.bin", "download\\file.bin", FetchKind::ServiceFile()), mrCancel);
         }},
    };
  }
  void Serve(const std::string& path, const HttpReply& reply) {
    if (path == "/update1/")
      server_.Action("list", reply);
    else
      server_.Route(path, reply);
  }
};

}  // namespace

// A transfer refused or dropped: its connection is closed at once, the server cannot send on.
TEST_F(Limits, AnAbortedTransferClosesItsConnection) {
  server_.Action("list", HttpReply::Endless(kEndlessMs));
  server_.Route("/gisdata/pl4000px/51236384.jpg", HttpReply::Endless(kEndlessMs));
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string said;  // a part of the memo ("" none)
  };
  const std::vector<Row> rows = {
      {"post reply too long",
       [this] {
         client_->postLimit.bytes = 1 << 20;
         client_->PostFileList({"a"}, "list");
       },
       std::string("zbyt długa"_cp)},
      {"tile too long",
       [this] {
         ASSERT_TRUE(client_->OrderMapTile(512300, 638400, 100, 400, "gisdata\\t.jpg", "ORTOFOTOMAPA"));
         EXPECT_EQ(ShowClientModal(), mrCancel);
       },
       ""},
      {"long post, window deleted",
       [this] {
         const size_t asked = server_.RequestCount();
         client_->PostFileList({std::string(8000, 'x')}, "list");
         // The window goes while the server sends.
         testing_support::WaitUntil([&] { return server_.RequestCount() > asked; }, kWaitMs);
         delete FClient;
         client_ = ClientWindow();
       },
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    client_->Memo1->clear();
    const size_t before = server_.Sent().size();
    QElapsedTimer clock;
    clock.start();
    row.run();
    EXPECT_LT(clock.elapsed(), kDeadlineBoundMs);
    if (!row.said.empty()) {
      EXPECT_NE(Memo().find(row.said), std::string::npos) << Memo();
    }
    ASSERT_TRUE(server_.WaitSent(before + 1, kWaitMs)) << "still sending";
    EXPECT_TRUE(server_.Sent().back().clientClosed);
  }
}

// A server that sends a byte every 50 ms holds no kind of transfer past its total time: it ends
// then, says so, closes its connection and leaves no file.
TEST_F(Limits, EveryKindEndsAtItsDeadlineAndSaysSo) {
  plat::ScriptedAsker asker(plat::AskAnswer::Ok);
  plat::AskerScope scope(&asker);
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    Serve(kind.path, HttpReply::Endless(kEndlessMs, 50, 1));
    TFClient::TransferLimit limit{64 << 20, 800};
    kind.limit(*client_, limit);
    client_->Memo1->clear();
    QElapsedTimer clock;
    clock.start();
    kind.run();
    EXPECT_LT(clock.elapsed(), kDeadlineBoundMs);
    EXPECT_NE(Memo().find("minął jego limit czasu"_cp), std::string::npos) << Memo();
    const std::optional<HttpSent> sent = SentFor(kind.path);
    ASSERT_TRUE(sent.has_value()) << "still sending";
    EXPECT_TRUE(sent->clientClosed);
    if (!kind.local.empty()) {
      EXPECT_FALSE(Exists(kind.local));
    }
  }
}

// A server that sends more than a kind may bring, with its length told or without one, is cut
// off at the kind's size: a 96 MiB "version archive" is never stored whole.
TEST_F(Limits, EveryKindStopsAtItsSizeAndSaysSo) {
  plat::ScriptedAsker asker(plat::AskAnswer::Ok);
  plat::AskerScope scope(&asker);
  HttpReply told;
  told.generatedBytes = 96ull << 20;
  HttpReply untold = told;
  untold.noContentLength = true;
  for (const Kind& kind : Kinds()) {
    for (const HttpReply& reply : {told, untold}) {
      SCOPED_TRACE(std::string(kind.what) + (reply.noContentLength ? ", no length" : ", length told"));
      Serve(kind.path, reply);
      // The version archive keeps the limit it has; the others get a small one.
      const TFClient::TransferLimit limit{1 << 20, 60000};
      if (std::string(kind.what) != "V fetch") kind.limit(*client_, limit);
      client_->Memo1->clear();
      kind.run();
      EXPECT_NE(Memo().find("zbyt długa (ponad "_cp), std::string::npos) << Memo();
      const std::optional<HttpSent> sent = SentFor(kind.path);
      ASSERT_TRUE(sent.has_value()) << "still sending";
      EXPECT_TRUE(sent->clientClosed);
      EXPECT_LT(sent->bodyBytes, 64ull << 20);
      if (!kind.local.empty()) {
        EXPECT_FALSE(Exists(kind.local));
      }
    }
  }
}

// The user's "Zamknij okno" still ends a download that the server keeps alive.
TEST_F(Limits, TheUsersCancelEndsATransfer) {
  server_.Route("/file.bin", HttpReply::Endless(kEndlessMs, 50, 1));
  QTimer::singleShot(300, client_, [this] { client_->Button2->click(); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(DownloadFile("/file.bin", "download\\file.bin", FetchKind::ServiceFile()), mrCancel);
  EXPECT_LT(clock.elapsed(), kDeadlineBoundMs);
  EXPECT_NE(Memo().find("przerwane przez użytkownika"_cp), std::string::npos) << Memo();
  const std::optional<HttpSent> sent = SentFor("/file.bin");
  ASSERT_TRUE(sent.has_value()) << "still sending";
  EXPECT_TRUE(sent->clientClosed);
  EXPECT_FALSE(Exists("download/file.bin"));
}

// A post's reply that the program has not read yet stays in the network: Qt's network thread
// holds a small buffer of it, not the whole reply. The test keeps the event loop from running for
// a while after the server began to send; a reader that read ahead would take the server's whole
// reply meanwhile, far past what the sockets between hold.
TEST_F(Limits, APostsReplyNotYetReadStaysInTheNetwork) {
  HttpReply big;
  big.generatedBytes = 160ull << 20;
  big.noContentLength = true;
  server_.Action("list", big);
  client_->postLimit = {64 << 20, 600000};
  const uint64_t handedBefore = server_.BodyBytesHanded();
  const size_t asked = server_.RequestCount(), sentBefore = server_.Sent().size();
  client_->PostFileList({std::string(8000, 'x')}, "list");
  ASSERT_TRUE(testing_support::WaitUntil([&] { return server_.RequestCount() > asked; }, kWaitMs));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const uint64_t handed = server_.BodyBytesHanded() - handedBefore;
  EXPECT_LT(handed, 64ull << 20) << "read ahead";
  // The reply then runs into the post's limit and ends.
  ASSERT_TRUE(server_.WaitSent(sentBefore + 1, kWaitMs)) << "still sending";
  EXPECT_TRUE(server_.Sent().back().clientClosed);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Memo().find("zbyt długa"_cp) != std::string::npos; }, kWaitMs))
      << Memo();
}
