// The whole traffic server (ServerCore started on a 50 000-segment store, log off) beside plain
// yardsticks on loopback that get the same client and the same bytes:
//   BM_ServerPackets / BM_BareServer: a client thread streams 200 000 packets (occupied and freed
//     tracks, switch and signal reports, positions, vehicle names); the bare server is one
//     blocking thread that splits the bytes into frames and looks each lowered name up in a
//     std::unordered_map of the same 50 000 names.
//   BM_ConnectDrop/64 / BM_EchoConnectDrop/64: 64 peers in turn connect, read the greeting and
//     close; the echo is a plain thread that accepts, writes a greeting of the same size and closes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <unordered_map>

#include "BenchSockets.h"
#include "BenchSupport.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "traffic/Protocol.h"
#include "traffic/ServerCore.h"

namespace {

constexpr int kSegments = 50'000;
constexpr int kPackets = 200'000;
constexpr size_t kWrite = 64 * 1024;

std::string TrackName(int i) { return "Tor_" + std::to_string(i); }

// "vsfdata\big.vsf" in the scratch folder: a line of straights, every 100th a switch, every
// 250th carrying a signal beside it.
void WriteStore() {
  store::CurrentStoreScope keep;
  store::BinManager s;
  for (int i = 0; i < kSegments; ++i) {
    const bool turnout = i % 100 == 0;
    store::VsfRecord* r = s.Allocate(turnout ? 0x4011 : 0x4001, turnout ? 2 : 1, false);
    r->End1() = store::MakePoint(i * 8192, 0);  // 1 m apart: 50 km of line stays within 32 bits
    r->End2() = store::MakePoint((i + 1) * 8192, 0);
    store::SetCurveText(r, turnout ? "zw" + std::to_string(i) : TrackName(i));
    if (i % 250 == 0) {
      store::VsfRecord* signal = s.Allocate(0x9005, 1, false);
      signal->SetU32At(104, 1 | 2 << 3);
      store::SetCurveText(signal, "S" + std::to_string(i));
    }
  }
  std::filesystem::create_directories(bench_support::BenchDir() / "vsfdata");
  s.SaveToFile(bench_support::BenchDir() / "vsfdata" / "big.vsf");
}

const std::string& Stream() {
  static const std::string stream = [] {
    std::string s;
    for (int i = 0; i < kPackets; ++i) {
      switch (i % 8) {
        case 0:
        case 1:
          s += MakeFrame(8, TrackName((i * 7) % kSegments)).bytes;
          break;
        case 2:
          s += MakeFrame(9, TrackName((i * 7) % kSegments)).bytes;
          break;
        case 3:
          s += MakeFrame(2, "zw" + std::to_string((i % 500) * 100) + (i % 16 < 8 ? "_1" : "_0")).bytes;
          break;
        case 4:
          s += MakeFrame(2, "s" + std::to_string((i % 200) * 250) + "_s1").bytes;
          break;
        case 5:
        case 6: {
          std::string payload = "\x07@@12345678";
          const float xy[2] = {1000.5f + static_cast<float>(i % 97), -2500.25f};
          payload.append(reinterpret_cast<const char*>(xy), sizeof xy);
          s += static_cast<char>(payload.size()) + payload;
          break;
        }
        default:
          s += MakeFrame(6, "ET41-" + std::to_string(i % 20)).bytes;
          break;
      }
    }
    return s;
  }();
  return stream;
}

using bench_support::Connect;
using bench_support::SendAll;

// Reads one frame (the greeting); false when the connection ended first.
bool ReadFrame(int fd) {
  unsigned char length = 0;
  if (::recv(fd, &length, 1, MSG_WAITALL) != 1) return false;
  char payload[256];
  return length == 0 || ::recv(fd, payload, length, MSG_WAITALL) == length;
}

// Streams the packets, then waits until the server has taken them all (it closes nothing, so
// a last empty frame and its answer mark the end).
bool StreamPackets(int fd) {
  const std::string& stream = Stream();
  for (size_t at = 0; at < stream.size(); at += kWrite)
    if (!SendAll(fd, stream.data() + at, std::min(kWrite, stream.size() - at))) return false;
  const char zero = 0;
  if (!SendAll(fd, &zero, 1)) return false;
  // Frames the server sent meanwhile (none are asked for) would come before the answer.
  char c = 1;
  while (c != 0)
    if (::recv(fd, &c, 1, 0) != 1) return false;
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The server as a benchmark runs it: started on the big store, its event loop on this thread.
class Started {
 public:
  Started() {
    static const bool written = (WriteStore(), true);
    (void)written;
    std::filesystem::current_path(bench_support::BenchDir());
    core = std::make_unique<ServerCore>();
    core->logTraffic = false;
    core->portText = "0";
    core->LiBoTerenClick("big.vsf");
    core->BuStartClick();
  }
  int Port() const { return core->ListeningPort(); }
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
  std::unique_ptr<ServerCore> core;
};

void BM_ServerPackets(benchmark::State& state) {
  Started server;
  Stream();
  if (!server.core->Listening()) return state.SkipWithError("not listening");
  for (auto _ : state) {
    const bool ok = server.Run([&] {
      const int fd = Connect(server.Port());
      const bool done = fd >= 0 && ReadFrame(fd) && StreamPackets(fd);
      ::close(fd);
      return done;
    });
    if (!ok) state.SkipWithError("packets lost");
    state.PauseTiming();
    QCoreApplication::processEvents();  // the disconnection
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
  state.SetItemsProcessed(state.iterations() * kPackets);
}

void BM_BareServer(benchmark::State& state) {
  std::unordered_map<std::string, void*> names;
  for (int i = 0; i < kSegments; ++i) names.emplace(Lower(TrackName(i)), &names);
  Stream();
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
  ::listen(listener, 8);
  socklen_t size = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
  const int port = ntohs(at.sin_port);
  long found = 0;
  for (auto _ : state) {
    std::thread served([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      SendAll(fd, "\x04\x00\r\nx", 5);
      FrameReassembly frames;
      static thread_local char buffer[kWrite];
      bool done = false;
      while (!done) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        frames.Feed(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n),
                    [&](const uint8_t* payload, int length) {
                      if (length == 0) {
                        SendAll(fd, "", 1);
                        done = true;
                        return false;
                      }
                      const PacketView packet{payload, length};
                      if (names.count(Lower(std::string(packet.Text())))) ++found;
                      return true;
                    });
      }
      ::close(fd);
    });
    const int fd = Connect(port);
    const bool ok = fd >= 0 && ReadFrame(fd) && StreamPackets(fd);
    ::close(fd);
    served.join();
    if (!ok) state.SkipWithError("packets lost");
  }
  ::close(listener);
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
  state.SetItemsProcessed(state.iterations() * kPackets);
}

void BM_ConnectDrop(benchmark::State& state) {
  Started server;
  const int peers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    const bool ok = server.Run([&] {
      for (int i = 0; i < peers; ++i) {
        const int fd = Connect(server.Port());
        const bool read = fd >= 0 && ReadFrame(fd);
        ::close(fd);
        if (!read) return false;
      }
      return true;
    });
    if (!ok) state.SkipWithError("no greeting");
    state.PauseTiming();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * peers);
}

void BM_EchoConnectDrop(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
  ::listen(listener, 64);
  socklen_t size = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
  const int port = ntohs(at.sin_port);
  const int peers = static_cast<int>(state.range(0));
  const std::string greeting = GreetingFrame("big.vsf", false).bytes;
  for (auto _ : state) {
    std::thread served([&] {
      for (int i = 0; i < peers; ++i) {
        const int fd = ::accept(listener, nullptr, nullptr);
        SendAll(fd, greeting.data(), greeting.size());
        ::close(fd);
      }
    });
    bool ok = true;
    for (int i = 0; i < peers && ok; ++i) {
      const int fd = Connect(port);
      ok = fd >= 0 && ReadFrame(fd);
      ::close(fd);
    }
    served.join();
    if (!ok) state.SkipWithError("no greeting");
  }
  ::close(listener);
  state.SetItemsProcessed(state.iterations() * peers);
}

}  // namespace

BENCHMARK(BM_ServerPackets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareServer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConnectDrop)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EchoConnectDrop)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
