// Limits of the client's transfers against a local server that sends slowly, without end or cut
// short: a refused transfer closes its connection, every kind of transfer ends within its total
// time and size, the message says which limit was hit, and the user's cancel still ends it.
#include <QPlainTextEdit>
#include <QPushButton>

#include "addons/ClientTest.h"
#include "platform/Asker.h"
#include "platform/Cp1250Literal.h"

using testing_support::HttpReply;
using testing_support::HttpSent;

namespace {

class Limits : public ClientTest {
 protected:
  std::string Memo() const {
    std::string s;
    for (const std::string& l : client_->MemoLines()) s += l + "|";
    return s;
  }
  // The sending of the one reply ended with the client closing the connection, within `ms`.
  ::testing::AssertionResult ClosedByClient(int ms) const {
    if (!server_.WaitSent(1, ms)) return ::testing::AssertionFailure() << "still sending after " << ms << " ms";
    const HttpSent s = server_.Sent().back();
    if (!s.clientClosed) return ::testing::AssertionFailure() << "the server ended its reply itself";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace

// A transfer refused or dropped: its connection is closed at once, the server cannot send on.
TEST_F(Limits, AnAbortedTransferClosesItsConnection) {
  server_.Action("list", HttpReply::Endless(8000));
  server_.Route("/gisdata/pl4000px/51236384.jpg", HttpReply::Endless(8000));
  struct Row {
    const char* what;
    std::function<void()> run;
    std::string said;  // a part of the memo ("" none)
  };
  const std::vector<Row> rows = {
      {"post reply too long",
       [this] {
         client_->maxReplyBytes = 1 << 20;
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
         client_->PostFileList({std::string(8000, 'x')}, "list");
         SpinUntil([] { return false; }, 300);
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
    EXPECT_LT(clock.elapsed(), 4000);
    if (!row.said.empty()) {
      EXPECT_NE(Memo().find(row.said), std::string::npos) << Memo();
    }
    ASSERT_TRUE(server_.WaitSent(before + 1, 2000)) << "still sending";
    EXPECT_TRUE(server_.Sent().back().clientClosed);
  }
}
