// The relay between a traffic server on 127.0.0.1 and a simulator on its local link, beside a
// plain yardstick that moves the same bytes:
//   BM_RelayPackets: the server streams 100 000 track-freed frames to the relay, which hands each
//     to the simulator as a record; the simulator streams 100 000 track-occupied records, which
//     the relay sends on as frames. The relay's ticks run back to back on this thread; the
//     server's and the simulator's sides are plain blocking threads, and the server answers each
//     keep-alive frame with one, as the traffic server does.
//   BM_BareTcpEcho: the same bytes (both streams) through a plain blocking echo on 127.0.0.1.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "BenchSockets.h"
#include "BenchSupport.h"
#include "traffic/Relay.h"
#include "traffic/Relayrecord.h"
#include "traffic/Scktplus.h"
#include "traffic/Simlink.h"

namespace {

constexpr int kFrames = 100'000;

std::string TrackName(int i) {
  std::string n = std::to_string(i);
  return "Tor_" + std::string(6 - n.size(), '0') + n;
}

// The server's frames.
const std::string& ServerStream() {
  static const std::string s = [] {
    std::string out;
    for (int i = 0; i < kFrames; ++i) out += RelayFrame(4, TrackName(i)).bytes;
    return out;
  }();
  return s;
}

// The server's stream is written in pieces of this many frames, each whole, so that the answers
// to keep-alives go out between them as they would from the traffic server.
constexpr int kFramesPerWrite = 256;

// The simulator's records, each with its link header.
const std::string& SimulatorStream() {
  static const std::string s = [] {
    std::string out;
    for (int i = 0; i < kFrames; ++i) {
      const MadeRecord m = MakeEventRecord(TrackName(i), 8);
      out += EncodeLinkRecord(kRelayMagic, m.record.bytes.data(), m.record.size);
    }
    return out;
  }();
  return s;
}

int Listen(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  ::listen(fd, 4);
  socklen_t size = sizeof at;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  *port = ntohs(at.sin_port);
  return fd;
}

int ListenLocal(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
  ::unlink(path.c_str());
  ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
  ::listen(fd, 1);
  return fd;
}

// Reads until `count` frames of the type arrived; empty frames (keep-alives) are counted into
// `empty`, other frames skipped. False when closed.
bool ReadFrames(int fd, int type, int count, std::atomic<int>* empty = nullptr) {
  std::string pending;
  char buffer[64 * 1024];
  int seen = 0;
  size_t at = 0;
  while (seen < count) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
    while (at < pending.size()) {
      const size_t length = static_cast<unsigned char>(pending[at]);
      if (at + 1 + length > pending.size()) break;
      if (length > 0 && pending[at + 1] == type) ++seen;
      if (length == 0 && empty) ++*empty;
      at += 1 + length;
    }
    pending.erase(0, at);
    at = 0;
  }
  return true;
}

// Reads `count` link records.
bool ReadRecords(int fd, int count) {
  const size_t total = static_cast<size_t>(count) * (kLinkHeader + kRelayRecordSize);
  size_t got = 0;
  char buffer[64 * 1024];
  while (got < total) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

void BM_RelayPackets(benchmark::State& state) {
  ::setenv("XDG_RUNTIME_DIR", bench_support::BenchDir().c_str(), 1);
  ServerStream();
  SimulatorStream();
  int port = 0;
  const int serverListener = Listen(&port);
  const int simListener = ListenLocal(LinkSocketPath("BENCH"));
  RelayCore relay;
  relay.port = std::to_string(port);
  relay.windowClass = "BENCH";
  relay.BuLoginClick();
  // The relay connects from the event loop: it runs until the server's side has the connection.
  pollfd waiting{serverListener, POLLIN, 0};
  for (int i = 0; i < 5000 && ::poll(&waiting, 1, 0) == 0; ++i) {
    QCoreApplication::processEvents();
    ::poll(&waiting, 1, 1);
  }
  const int serverFd = ::accept4(serverListener, nullptr, nullptr, 0);
  const int simFd = ::accept(simListener, nullptr, nullptr);
  for (int i = 0; i < 200 && relay.connected != 1; ++i) QCoreApplication::processEvents();
  if (relay.connected != 1 || serverFd < 0 || simFd < 0 || !relay.Link().Connected())
    return state.SkipWithError("no connection");
  ReadFrames(serverFd, 1, 1);  // the version and the login
  for (auto _ : state) {
    std::atomic<int> done{0}, owed{0};
    std::atomic<bool> ok{true}, started{false};
    // The server's one writer: its stream, and an empty frame for each keep-alive it has read.
    std::thread serverOut([&] {
      const std::string& stream = ServerStream();
      started = true;
      auto answer = [&] {
        const int n = owed.exchange(0);
        return n == 0 || bench_support::SendAll(serverFd, std::string(static_cast<size_t>(n), '\0').data(),
                                                static_cast<size_t>(n));
      };
      const size_t piece = static_cast<size_t>(kFramesPerWrite) * RelayFrame(4, TrackName(0)).bytes.size();
      for (size_t at = 0; ok && at < stream.size(); at += piece)
        ok = ok && bench_support::SendAll(serverFd, stream.data() + at, std::min(piece, stream.size() - at)) &&
             answer();
      while (ok && done < 2) {
        if (!answer()) break;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
    std::thread serverIn([&] {
      ok = ok && ReadFrames(serverFd, 8, kFrames, &owed);
      ++done;
      // The relay ticks on until the simulator has its records: its keep-alives still want answers.
      char buffer[4096];
      pollfd in{serverFd, POLLIN, 0};
      while (ok && done < 2)
        if (::poll(&in, 1, 1) > 0) {
          const ssize_t n = ::recv(serverFd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          owed += static_cast<int>(std::count(buffer, buffer + n, '\0'));
        }
    });
    std::thread simOut([&] { ok = ok && bench_support::SendAll(simFd, SimulatorStream().data(), SimulatorStream().size()); });
    std::thread simIn([&] {
      ok = ok && ReadRecords(simFd, kFrames);
      ++done;
    });
    while (!started) std::this_thread::yield();
    QTimer wake;
    wake.start(1);
    while (done < 2 && ok && relay.connected == 1) {
      relay.Timer1Timer();
      // A tick that found nothing waits for the next bytes (at most 1 ms).
      QCoreApplication::processEvents(relay.lastTickRecords == 0 ? QEventLoop::WaitForMoreEvents
                                                                 : QEventLoop::AllEvents);
      // Real ticks are 100 ms apart, so a server has a second to answer a keep-alive; back to back
      // they are microseconds, less than the server's thread may wait for the core. A tick whose
      // keep-alive is overdue waits for the server's bytes, at most that second, before the next.
      if (relay.noReply > 3) {
        QElapsedTimer overdue;
        overdue.start();
        while (relay.connected == 1 && relay.Client().Socket()->ReceiveLength() == 0 && overdue.elapsed() < 1000)
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
    }
    if (done < 2) {
      // The relay's ends close too: a shut-down local socket does not wake a blocked sender.
      relay.Link().Drop();
      ::shutdown(serverFd, SHUT_RDWR);
      ::shutdown(simFd, SHUT_RDWR);
    }
    serverOut.join();
    simOut.join();
    serverIn.join();
    simIn.join();
    if (!ok || done < 2) {
      std::string why = "frames or records lost";
      for (const std::string& line : relay.memo) why += " / " + line;
      return state.SkipWithError(why.c_str());
    }
  }
  ::close(serverFd);
  ::close(simFd);
  ::close(serverListener);
  ::close(simListener);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (ServerStream().size() + SimulatorStream().size())));
  state.SetItemsProcessed(state.iterations() * 2 * kFrames);
}

void BM_BareTcpEcho(benchmark::State& state) {
  const std::string bytes = ServerStream() + SimulatorStream();
  int port = 0;
  const int listener = Listen(&port);
  for (auto _ : state) {
    std::thread echo([&] {
      const int fd = ::accept(listener, nullptr, nullptr);
      char buffer[64 * 1024];
      size_t moved = 0;
      while (moved < bytes.size()) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !bench_support::SendAll(fd, buffer, static_cast<size_t>(n))) break;
        moved += static_cast<size_t>(n);
      }
      ::close(fd);
    });
    const int fd = bench_support::Connect(port);
    std::thread out([&] { bench_support::SendAll(fd, bytes.data(), bytes.size()); });
    char buffer[64 * 1024];
    size_t back = 0;
    while (back < bytes.size()) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      back += static_cast<size_t>(n);
    }
    out.join();
    ::close(fd);
    echo.join();
    if (back < bytes.size()) state.SkipWithError("bytes lost");
  }
  ::close(listener);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations() * 2 * kFrames);
}

}  // namespace

BENCHMARK(BM_RelayPackets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareTcpEcho)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
