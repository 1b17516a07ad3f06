// The socket layer over loopback: listening, events and their order, the receive and send
// contract, errors and their codes, and the client component.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "Loopback.h"
#include "Probe.h"
#include "platform/Asker.h"
#include "traffic/Scktplus.h"

using loopback::Probe;
using loopback::RawClient;
using loopback::WaitFor;

namespace {

// The log comes in by value, so the caller's copy stays whole. rfind with start 0 can match at the
// front of an entry and nowhere else, and the entries that remain keep their order.
std::vector<std::string> Without(std::vector<std::string> log, const std::string& prefix) {
  std::erase_if(log, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  return log;
}

}  // namespace

TEST(SocketLayer, ListensOnlyOnTheGivenAddressAndAFreePort) {
  TServerSocketPlus server;
  int listened = 0, portSeen = 0;
  server.OnListen = [&](TCustomWinSocketPlus* s) {
    ++listened;
    // The port is read inside the event, which pins down that the system's choice is already known
    // when OnListen fires.
    portSeen = s->GetLocalPort();
  };
  server.SetAddress("127.0.0.1");
  // Port 0 asks the system for any free port, so the test does not depend on a fixed number being
  // unused.
  server.SetPort(0);
  EXPECT_EQ(server.Socket()->GetLocalPort(), -1);
  server.Open();
  ASSERT_TRUE(server.Active());
  EXPECT_EQ(listened, 1);
  EXPECT_GT(portSeen, 0);
  EXPECT_EQ(server.Socket()->GetLocalPort(), portSeen);
  EXPECT_EQ(server.Socket()->GetLocalAddress(), "127.0.0.1");

  server.Close();
  EXPECT_FALSE(server.Active());
  EXPECT_EQ(server.Socket()->GetLocalPort(), -1);
  // A real connection attempt shows that the port was given back; Active and GetLocalPort could
  // report a stop while the socket still listened.
  RawClient refused(portSeen);
  EXPECT_FALSE(refused.Connected());
}

TEST(SocketLayer, ConnectionsKeepAcceptanceOrderAndEventsComeConnectReadDisconnect) {
  Probe probe;
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(std::make_unique<RawClient>(probe.Port()));
    // Each client is waited for before the next one connects. Started together, they could be
    // accepted in another order and index i would not belong to clients[i].
    ASSERT_TRUE(WaitFor([&] { return probe.Connections() == i + 1; }));
  }
  for (int i = 0; i < 3; ++i) {
    TCustomWinSocketPlus* c = probe.server->Socket()->GetConnections(i);
    ASSERT_NE(c, nullptr);
    // The remote port seen by the server is the local port of the client, which ties connection i
    // to client i without any data being sent.
    EXPECT_EQ(c->GetRemotePort(), clients[static_cast<size_t>(i)]->LocalPort());
    EXPECT_EQ(c->GetRemoteAddress(), "127.0.0.1");
    EXPECT_EQ(probe.Id(c), "#" + std::to_string(i + 1));
  }
  EXPECT_EQ(probe.server->Socket()->GetConnections(3), nullptr);
  EXPECT_EQ(probe.server->Socket()->GetConnections(-1), nullptr);

  // The connection still answers for itself while its disconnection is handled.
  std::string addressAtDisconnect;
  int listedAtDisconnect = 0;
  probe.server->SetOnClientEvent(ciDisconnect, [&](TCustomWinSocketPlus* s) {
    probe.log.push_back("disconnect " + probe.Id(s));
    addressAtDisconnect = s->GetRemoteAddress() + ":" + std::to_string(s->GetRemotePort());
    listedAtDisconnect = probe.Connections();
  });
  ASSERT_TRUE(clients[1]->Send("abc"));
  ASSERT_TRUE(WaitFor([&] { return probe.Count("read #2") > 0; }));
  // Taken before Close, so the expected address does not depend on asking a closed socket for its
  // port.
  const int port2 = clients[1]->LocalPort();
  clients[1]->Close();
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 2; }));
  EXPECT_EQ(addressAtDisconnect, "127.0.0.1:" + std::to_string(port2));
  EXPECT_EQ(listedAtDisconnect, 3);  // freed only after the event
  EXPECT_EQ(probe.Id(probe.server->Socket()->GetConnections(0)), "#1");
  EXPECT_EQ(probe.Id(probe.server->Socket()->GetConnections(1)), "#3");

  const std::vector<std::string> expected = {"connect #1", "connect #2", "connect #3", "disconnect #2"};
  // Reads are filtered out to compare the other events as one sequence. The read is then checked
  // by its place: index 3, after the three connects.
  EXPECT_EQ(Without(probe.log, "read"), expected);  // an orderly close is no error
  EXPECT_EQ(probe.log[3], "read #2");
}

TEST(SocketLayer, ReceiveNeverHandsOutMoreThanWaitsAndNothingWhenClosed) {
  Probe probe;
  std::vector<int> got;
  std::string bytes;
  TCustomWinSocketPlus* connection = nullptr;
  // Each call adds four numbers: bytes waiting, bytes taken, bytes still waiting, and the answer
  // of a second receive. "hello" in one piece gives 5, 5, 0, 0.
  probe.onRead = [&](TCustomWinSocketPlus* s) {
    connection = s;
    char buffer[1000];
    const int waiting = s->ReceiveLength();
    const int n = s->ReceiveBuf(buffer, sizeof buffer);
    got.push_back(waiting);
    got.push_back(n);
    got.push_back(s->ReceiveLength());
    got.push_back(s->ReceiveBuf(buffer, sizeof buffer));  // nothing waits: answers at once
    // A failed receive may answer a negative number, which as size_t would become a huge length;
    // max turns it into an empty append.
    bytes.append(buffer, static_cast<size_t>(std::max(n, 0)));
  };
  RawClient client(probe.Port());
  ASSERT_TRUE(client.Send("hello"));
  ASSERT_TRUE(WaitFor([&] { return bytes.size() == 5; }));
  EXPECT_EQ(got, (std::vector<int>{5, 5, 0, 0}));
  EXPECT_EQ(bytes, "hello");

  // Closed by the server: while the object waits for its deferred destruction it reads and
  // sends nothing.
  int afterClose[4] = {};
  probe.server->SetOnClientEvent(ciDisconnect, [&](TCustomWinSocketPlus* s) {
    // The checks are posted to the event loop, so they run after the disconnect handler has
    // returned. s is captured by value because the handler's parameter no longer exists then,
    // while afterClose belongs to the test and is written through a reference.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&, s] {
          char b[4];
          afterClose[0] = s->ReceiveLength();
          afterClose[1] = s->ReceiveBuf(b, 4);
          afterClose[2] = s->SendBuf("x", 1);
          afterClose[3] = s->Connected() ? 1 : 0;
        },
        Qt::QueuedConnection);
  });
  // Closing from inside the read event means the connection's own code is still on the call stack,
  // which is why its destruction has to be deferred.
  probe.onRead = [](TCustomWinSocketPlus* s) { s->Close(); };
  ASSERT_TRUE(client.Send("more"));
  ASSERT_TRUE(client.WaitClosed());
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 0; }));
  for (int v : afterClose) EXPECT_EQ(v, 0);
}

TEST(SocketLayer, SendTakesWholeBuffersUntilTheCapThenAnswersWouldBlockAndKeepsTheConnection) {
  Probe probe;
  RawClient client(probe.Port(), 4096);  // a peer that takes little and reads nothing yet
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 1; }));
  TCustomWinSocketPlus* c = probe.server->Socket()->GetConnections(0);

  // What the system cannot take piles up to the cap; then sends are refused whole.
  std::string expected;
  int answer = 0;
  // The bound is 4096 blocks of 4096 bytes, 16 MiB. If no send is refused by then, answer is still
  // 4096 and the check below fails instead of the loop running on. The letter changes with each
  // block, so a lost or swapped neighbour shows in the comparison.
  for (int call = 0; call < 4096; ++call) {
    const std::string block(4096, static_cast<char>('a' + call % 26));
    answer = c->SendBuf(block.data(), static_cast<int>(block.size()));
    // A refused block is not added to expected, so the peer's inbox would differ if even a part of
    // it had been sent.
    if (answer != 4096) break;
    expected += block;
  }
  EXPECT_EQ(answer, -1);
  EXPECT_TRUE(c->Connected());

  // Once the bytes are out, the write event says so and whole buffers are taken again; the
  // peer got every accepted buffer, whole and in order.
  ASSERT_TRUE(client.WaitReceived(expected.size()));
  ASSERT_TRUE(WaitFor([&] { return probe.Count("write #1") == 1; }));
  EXPECT_EQ(c->SendBuf("tail", 4), 4);
  ASSERT_TRUE(client.WaitReceived(expected.size() + 4));
  // Compared with == inside EXPECT_TRUE, because a failing EXPECT_EQ would print both long
  // strings.
  EXPECT_TRUE(client.inbox == expected + "tail");
  EXPECT_EQ(probe.Connections(), 1);
}

TEST(SocketLayer, StoppingOrDestroyingTheServerFiresNoEvents) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroy" : "stop");
    Probe probe;
    RawClient a(probe.Port()), b(probe.Port());
    ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 2; }));
    // The log already holds the connect events, so its size is the baseline. It is compared right
    // after the stop and again after Settle, which also catches events that were only queued.
    const size_t before = probe.log.size();
    if (destroy)
      probe.server.reset();
    else
      probe.server->Close();
    EXPECT_EQ(probe.log.size(), before);
    ASSERT_TRUE(a.WaitClosed());
    ASSERT_TRUE(b.WaitClosed());
    loopback::Settle();
    EXPECT_EQ(probe.log.size(), before);
    // After the destroy case probe.server is null, so these questions can be put in the stop case
    // alone.
    if (!destroy) {
      EXPECT_FALSE(probe.server->Active());
      EXPECT_EQ(probe.Connections(), 0);
    }
  }
}

TEST(SocketLayer, AResetReachesTheErrorEventWithItsCodeAndStillEndsTheConnection) {
  struct Case {
    bool clear;
    size_t messages;
  };
  for (const Case& k : {Case{true, 0}, Case{false, 1}}) {
    SCOPED_TRACE(k.clear ? "cleared" : "left standing");
    // The asker and its scope are declared before the probe and so are destroyed after it; a
    // question raised while the server goes down still finds the scripted asker.
    plat::ScriptedAsker asker;
    plat::AskerScope scope(&asker);
    Probe probe;
    // What keepCode returns is the code left after the error event. 0 counts as handled and asks
    // nothing; 10054 left standing brings one message to the user.
    probe.keepCode = [&](int code) { return k.clear ? 0 : code; };
    RawClient client(probe.Port());
    ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 1; }));
    client.Reset();
    ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 0; }));
    // 10054 is the Winsock number for a connection reset by the peer. The disconnect follows the
    // error even when the code was cleared, so cleanup tied to it still runs.
    const std::vector<std::string> expected = {"connect #1", "error #1 4 10054", "disconnect #1"};
    EXPECT_EQ(probe.log, expected);
    ASSERT_EQ(asker.Questions().size(), k.messages);
    if (k.messages) {
      EXPECT_NE(asker.Questions()[0].text.find("10054"), std::string::npos);
    }
  }
}

TEST(SocketLayer, ListeningOnAPortInUseIsReportedAndTheServerStaysStopped) {
  Probe first;
  std::vector<int> codes;
  // The procedure is shared by the whole process and this lambda refers to the local codes, so the
  // previous one is kept and put back below, before the part that expects questions to the user.
  TSocketErrorProc previous = SetErrorProc([&](int code) { codes.push_back(code); });
  TServerSocketPlus second;
  int listened = 0;
  second.OnListen = [&](TCustomWinSocketPlus*) { ++listened; };
  second.SetAddress("127.0.0.1");
  second.SetPort(first.Port());
  second.Open();
  SetErrorProc(previous);
  EXPECT_FALSE(second.Active());
  EXPECT_EQ(listened, 0);
  EXPECT_EQ(codes, std::vector<int>{wsa::kAddressInUse});

  // Without an error procedure the user is told; settings do not change while listening.
  plat::ScriptedAsker asker;
  plat::AskerScope scope(&asker);
  // Three questions are expected in all: one for the failed Open, and one each for changing the
  // port and the server type while first is listening.
  second.Open();
  first.server->SetPort(1);
  first.server->SetServerType(stThreadBlocking);
  ASSERT_EQ(asker.Questions().size(), 3u);
  EXPECT_NE(asker.Questions()[0].text.find("10048"), std::string::npos);
  EXPECT_NE(first.server->Port(), 1);
  EXPECT_EQ(first.server->ServerType(), stNonBlocking);
}

TEST(SocketLayer, ClientComponentConnectsExchangesBytesAndReportsARefusal) {
  loopback::Probe probe;
  std::string serverGot;
  probe.onRead = [&](TCustomWinSocketPlus* s) {
    serverGot += s->ReceiveText();
    s->SendText("pong");
  };
  TClientSocketPlus client;
  std::vector<std::string> events;
  std::string clientGot;
  // The ping goes out from within OnConnect, so the connection must already take bytes when the
  // event fires. SendText answers the number of bytes taken, here 4.
  client.OnConnect = [&](TCustomWinSocketPlus* s) {
    events.push_back("connect");
    EXPECT_EQ(s->SendText("ping"), 4);
  };
  client.OnRead = [&](TCustomWinSocketPlus* s) { clientGot += s->ReceiveText(); };
  client.OnDisconnect = [&](TCustomWinSocketPlus*) { events.push_back("disconnect"); };
  client.SetAddress("127.0.0.1");
  client.SetPort(probe.Port());
  client.Open();
  ASSERT_TRUE(WaitFor([&] { return clientGot == "pong"; }));
  EXPECT_TRUE(client.Active());
  EXPECT_EQ(serverGot, "ping");
  EXPECT_EQ(client.Socket()->GetRemotePort(), probe.Port());
  // Closing the client component fires its own OnDisconnect, as the events list shows, unlike
  // closing the server component, which is silent.
  client.Close();
  EXPECT_FALSE(client.Active());
  ASSERT_TRUE(WaitFor([&] { return probe.Count("disconnect #1") == 1; }));
  EXPECT_EQ(events, (std::vector<std::string>{"connect", "disconnect"}));

  // A port nobody listens on: a connect error, then nothing.
  const int closedPort = probe.Port();
  probe.server->Close();
  TClientSocketPlus refused;
  std::vector<int> errors;
  // Setting code to 0 marks the error as handled, so the user is not asked.
  refused.OnError = [&](TCustomWinSocketPlus*, TErrorEventPlus kind, int& code) {
    errors.push_back(kind);
    errors.push_back(code);
    code = 0;
  };
  // A wrongly fired OnConnect would leave -1 in the same list and break the exact comparison
  // below.
  refused.OnConnect = [&](TCustomWinSocketPlus*) { errors.push_back(-1); };
  refused.SetAddress("127.0.0.1");
  refused.SetPort(closedPort);
  refused.Open();
  ASSERT_TRUE(WaitFor([&] { return !errors.empty(); }));
  loopback::Settle();
  EXPECT_EQ(errors, (std::vector<int>{eeConnect, wsa::kConnectionRefused}));
  EXPECT_FALSE(refused.Active());
}

TEST(SocketLayer, AnAcceptWithoutAFreeDescriptorIsReportedOnceAndAcceptingResumes) {
  Probe probe;
  std::vector<int> errors;
  probe.server->OnError = [&](TCustomWinSocketPlus*, TErrorEventPlus kind, int& code) {
    errors.push_back(kind);
    errors.push_back(code);
    code = 0;
  };
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The client takes the last descriptor the process may have; the server finds none.
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // open returns the lowest free number, and the limit is one above the highest number allowed. If
  // lowest is 20, the limit becomes 21, and closing 20 leaves exactly one descriptor to be had.
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  ::close(lowest);
  RawClient client(probe.Port());
  // The system completes the connection in the listening queue before the server accepts it, so
  // the client is connected although accept finds no descriptor. Both results are kept and
  // asserted after the limit is restored, because a failing ASSERT returns at once and would leave
  // the tight limit to later tests.
  const bool connected = client.Connected();
  const bool reported = WaitFor([&] { return !errors.empty(); });
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(connected);
  ASSERT_TRUE(reported);
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 1; }));  // the waiting client is taken after all
  // Later clients are taken as before, with nothing more reported.
  RawClient next(probe.Port());
  ASSERT_TRUE(WaitFor([&] { return probe.Connections() == 2; }));
  loopback::Settle();
  EXPECT_EQ(errors, (std::vector<int>{eeAccept, wsa::kNoBufferSpace}));
  EXPECT_EQ(probe.log, (std::vector<std::string>{"connect #1", "connect #2"}));
}
