// The traffic server's transport under load, each beside a plain blocking echo thread on
// loopback that gets the same client and the same bytes:
//   BM_ServerFrames / BM_BlockingEcho: a client thread streams 1 M frames (event reports,
//     positions, track names, every tenth an empty frame) in 64 KiB writes; our server
//     reassembles and counts them and answers each empty frame, the echo sends everything back.
//   BM_KeepAlive / BM_EchoRoundTrip: one empty frame at a time, each waiting for its answer.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "BenchSockets.h"
#include "traffic/Protocol.h"
#include "traffic/Scktplus.h"

namespace {

constexpr int kFrames = 1'000'000;
constexpr size_t kWrite = 64 * 1024;
constexpr int kRoundTrips = 1000;

// The frames of a busy session, as simulators send them.
const std::string& Stream() {
  static const std::string stream = [] {
    std::string s;
    for (int i = 0; i < kFrames; ++i) {
      std::string bytes;
      switch (i % 10) {
        case 9:
          bytes = std::string(EmptyFrame());
          break;
        case 0:
        case 3:
        case 6:
          bytes = MakeFrame(2, "zwr" + std::to_string(i % 500) + (i % 2 ? "+" : "-") + ",x").bytes;
          break;
        case 1:
        case 4:
        case 7: {
          std::string payload = "\x07@@12345678";
          const float xy[2] = {1000.5f + static_cast<float>(i % 97), -2500.25f};
          payload.append(reinterpret_cast<const char*>(xy), sizeof xy);
          bytes = static_cast<char>(payload.size()) + payload;
          break;
        }
        default:
          bytes = MakeFrame(i % 4 ? 8 : 4, "tor_" + std::to_string(i % 3000)).bytes;
          break;
      }
      s += bytes;
    }
    return s;
  }();
  return stream;
}

using bench_support::Connect;
using bench_support::SendAll;

bool ReceiveCount(int fd, size_t count) {
  static thread_local char buffer[kWrite];
  while (count > 0) {
    const ssize_t n = ::recv(fd, buffer, std::min(count, sizeof buffer), 0);
    if (n <= 0) return false;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// The client both benchmarks share: one thread writes the stream in 64 KiB pieces, another
// reads the expected answer bytes. Answers whether every byte went and came.
bool StreamClient(int fd, size_t answerBytes) {
  const std::string& stream = Stream();
  std::atomic<bool> readOk{false};
  std::thread reader([&] { readOk = ReceiveCount(fd, answerBytes); });
  bool sent = true;
  for (size_t at = 0; at < stream.size() && sent; at += kWrite)
    sent = SendAll(fd, stream.data() + at, std::min(kWrite, stream.size() - at));
  reader.join();
  return sent && readOk;
}

bool RoundTrips(int fd) {
  const char zero = 0;
  for (int i = 0; i < kRoundTrips; ++i)
    if (!SendAll(fd, &zero, 1) || !ReceiveCount(fd, 1)) return false;
  return true;
}

// A plain blocking echo on 127.0.0.1: one thread per connection sends back what it reads.
class EchoServer {
 public:
  EchoServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener_, 8);
    socklen_t size = sizeof at;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &size);
    port_ = ntohs(at.sin_port);
  }
  ~EchoServer() { ::close(listener_); }
  int Port() const { return port_; }
  // Accepts one connection on a thread of its own and echoes it until the peer closes.
  std::thread Serve() {
    return std::thread([this] {
      const int fd = ::accept(listener_, nullptr, nullptr);
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      static thread_local char buffer[kWrite];
      for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !SendAll(fd, buffer, static_cast<size_t>(n))) break;
      }
      ::close(fd);
    });
  }

 private:
  int listener_ = -1;
  int port_ = 0;
};

// Our server as the traffic server runs it: frames reassembled per connection, counted, empty
// frames answered, all on this (the GUI) thread's event loop.
class FrameServer {
 public:
  FrameServer() {
    server_.SetAddress("127.0.0.1");
    server_.SetPort(0);
    server_.SetOnClientEvent(ciConnect, [](TCustomWinSocketPlus* s) { s->Data = new FrameReassembly; });
    server_.SetOnClientEvent(ciDisconnect, [](TCustomWinSocketPlus* s) {
      delete static_cast<FrameReassembly*>(s->Data);
      s->Data = nullptr;
    });
    server_.SetOnClientEvent(ciRead, [this](TCustomWinSocketPlus* s) {
      static_cast<FrameReassembly*>(s->Data)->Read(*s, [this](const uint8_t* payload, int length) {
        ++frames;
        bytes += static_cast<size_t>(length);
        benchmark::DoNotOptimize(payload);
      });
    });
    server_.SetOnClientError([](TCustomWinSocketPlus*, TErrorEventPlus, int& code) { code = 0; });
    server_.Open();
  }
  int Port() const { return server_.Socket()->GetLocalPort(); }

  // Runs the event loop until `client` (on its own thread) is done; answers its result.
  bool Run(const std::function<bool()>& client) {
    QEventLoop loop;
    std::atomic<bool> ok{false};
    std::thread t([&] {
      ok = client();
      QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    t.join();
    return ok;
  }

  long frames = 0;
  size_t bytes = 0;

 private:
  TServerSocketPlus server_;
};

constexpr size_t kEmptyFrames = kFrames / 10;

void BM_ServerFrames(benchmark::State& state) {
  FrameServer server;
  Stream();
  for (auto _ : state) {
    server.frames = 0;
    const bool ok = server.Run([&] {
      const int fd = Connect(server.Port());
      const bool done = fd >= 0 && StreamClient(fd, kEmptyFrames);
      ::close(fd);
      return done;
    });
    if (!ok || server.frames != kFrames - static_cast<long>(kEmptyFrames)) state.SkipWithError("frames lost");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_BlockingEcho(benchmark::State& state) {
  EchoServer echo;
  Stream();
  for (auto _ : state) {
    std::thread served = echo.Serve();
    const int fd = Connect(echo.Port());
    const bool ok = fd >= 0 && StreamClient(fd, Stream().size());
    ::close(fd);
    served.join();
    if (!ok) state.SkipWithError("bytes lost");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
  state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_KeepAlive(benchmark::State& state) {
  FrameServer server;
  const int fd = Connect(server.Port());
  for (auto _ : state)
    if (!server.Run([fd] { return RoundTrips(fd); })) state.SkipWithError("no answer");
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

void BM_EchoRoundTrip(benchmark::State& state) {
  EchoServer echo;
  std::thread served = echo.Serve();
  const int fd = Connect(echo.Port());
  for (auto _ : state)
    if (!RoundTrips(fd)) state.SkipWithError("no answer");
  ::close(fd);
  served.join();
  state.SetItemsProcessed(state.iterations() * kRoundTrips);
}

}  // namespace

BENCHMARK(BM_ServerFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockingEcho)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeepAlive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
