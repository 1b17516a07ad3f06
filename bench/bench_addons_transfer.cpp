// A 64 MB download through the web-service client window into a file beside the same GET on a
// blocking socket, and the checked unpacking of a 2 000-file, 50 MB .7z beside a plain "7z x".
// The server runs in this process on 127.0.0.1.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "addons/Fclient.h"
#include "addons/Webtransfer.h"
#include "platform/Ini.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"
#include "shell/Webservice.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// 67108864 bytes. The server generates this many, and both download benchmarks check their result
// against the same number.
constexpr uint64_t kDownloadBytes = 64ull << 20;
constexpr int kArchiveFiles = 2000;
constexpr size_t kFileBytes = 25 * 1024;  // 2 000 x 25 KB of incompressible bytes: a 50 MB archive

// The setting all four benchmarks share: scratch folder, local server, settings and the archive,
// whose path stays empty until Archive() fills it. Members are destroyed in reverse order, so the
// working directory object ends before the folder it was made from.
struct World {
  testing_support::ScratchDir root;
  std::unique_ptr<testing_support::WorkingDir> cwd;
  testing_support::HttpTestServer server;
  fs::path archive;
  World() {
    cwd = std::make_unique<testing_support::WorkingDir>(root.path());
    ProgramIni = std::make_unique<plat::IniFile>(root / "VARNOLET.INI");
    // The port is known only once the server exists, so the address is written at run time, after
    // ProgramIni has been set.
    ProgramIni->WriteString("VARNOLET", "server", "http://varnolet.test:" + std::to_string(server.Port()));
    web::MapHost("varnolet.test", "127.0.0.1");
    web::MapHost("vk45.varnolet.test", "127.0.0.1");
    testing_support::HttpReply big;
    big.generatedBytes = kDownloadBytes;
    server.Route("/big.bin", big);
    WebClientFactory() = [] { return static_cast<WebServiceClient*>(ClientWindow()); };
    SetServerSite(true, "vk45");
  }
};

// A global pointer instead of a function's static, so that main can destroy it while the
// QApplication still exists.
std::unique_ptr<World> world;

World& TheWorld() {
  if (!world) world = std::make_unique<World>();
  return *world;
}

// Finds the line that starts with the field's name and reads the number behind it: "VmRSS:   51200
// kB" gives 51200, as atoll skips the blanks and stops at the unit. The result is 0 when the field
// or the file is not there.
long long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::strlen(field));
  return 0;
}

// Starts a new peak of the resident memory; false where the system cannot.
bool ResetPeakMemory() {
  // On Linux, writing 5 here sets the peak (VmHWM) back to the present resident size.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The text sits in the stream's buffer until the flush, so only then does a refused write show.
  return static_cast<bool>(clear.flush());
}

void BM_Download(benchmark::State& state) {
  World& w = TheWorld();
  // The reset comes before the starting size is read, so that the peak and the start belong to the
  // same stretch of the run.
  bool reset = ResetPeakMemory();
  long long startKb = StatusKb("VmRSS:");
  // The window's download run without its show: the modal show adds one 100 ms tick of the
  // window's timer before the transfer starts, which is no part of the transfer.
  TFClient* client = ClientWindow();
  for (auto _ : state) {
    client->QueueDownload("/big.bin", "download\\big.bin", FetchKind::ServiceFile());
    // The timer's handler is called directly, and the status is read straight after it.
    client->Timer1Timer();
    if (client->LastDownloadStatus() != 200) state.SkipWithError("download failed");
  }
  if (fs::file_size(w.root / "download" / "big.bin") != kDownloadBytes) state.SkipWithError("wrong size");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
  // With a start of 80000 KB and a peak of 90240 KB the counter shows 10.0. Without a reset the
  // peak could date from an earlier benchmark, so the counter is left out.
  if (reset) state.counters["peak_MB_above_start"] = (StatusKb("VmHWM:") - startKb) / 1024.0;
}
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The yardstick: one GET over a blocking socket, the body written into a file as it comes.
bool RawGet(uint16_t port, const fs::path& file) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  // "Connection: close" has the server end the connection after the body, and that end is what
  // stops the receiving loop below.
  std::string request = "GET /big.bin HTTP/1.1\r\nHost: varnolet.test\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), 0);
  int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string head;
  static char buf[1 << 16];
  bool inBody = false;
  uint64_t body = 0;
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
    const char* p = buf;
    size_t len = static_cast<size_t>(n);
    if (!inBody) {
      head.append(p, len);
      // The header may arrive in pieces, so the search covers everything gathered so far. If the
      // first read brings 1000 bytes and the blank line's mark is found at 146, the body starts at
      // 150 and 850 bytes are written at once.
      size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      inBody = true;
      p = head.data() + end + 4;
      len = head.size() - end - 4;
    }
    if (::write(out, p, len) != static_cast<ssize_t>(len)) return false;
    body += len;
  }
  ::fsync(out);
  ::close(out);
  ::close(fd);
  // The loop also ends on a receive error, so the byte count is what tells a full body from a
  // broken one.
  return body == kDownloadBytes;
}

void BM_RawGet(benchmark::State& state) {
  World& w = TheWorld();
  // open() creates the file but not its folder.
  fs::create_directories(w.root / "raw");
  for (auto _ : state) {
    if (!RawGet(w.server.Port(), w.root / "raw" / "big.bin")) state.SkipWithError("raw get failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDownloadBytes));
}
BENCHMARK(BM_RawGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

const fs::path& Archive() {
  World& w = TheWorld();
  if (w.archive.empty()) {
    testing_support::ScratchDir src;
    std::mt19937_64 gen(7);
    std::string bytes(kFileBytes, '\0');
    for (int i = 0; i < kArchiveFiles; ++i) {
      // Fills the buffer eight bytes at a time, 3200 values for 25600 bytes; the bound keeps the
      // copy inside the string. The generator runs on from file to file, so no content is reused.
      for (size_t j = 0; j + 8 <= bytes.size(); j += 8) {
        uint64_t v = gen();
        std::memcpy(&bytes[j], &v, 8);
      }
      // Spreads the files over 40 folders of 50: number 83 becomes scenery/d3/f83.inc.
      testing_support::WriteFile(
          src / ("scenery/d" + std::to_string(i % 40) + "/f" + std::to_string(i) + ".inc"), bytes);
    }
    w.archive = w.root / "pack.7z";
    // Runs in the source folder so that stored paths begin with "scenery". The source folder
    // object lives until the end of this block, past the run that reads it.
    plat::RunProgram(Find7Zip(), {"a", "-bd", "-mx1", w.archive.string(), "scenery"}, src.path());
  }
  return w.archive;
}

void BM_Unpack(benchmark::State& state) {
  const fs::path& archive = Archive();
  fs::path target = TheWorld().root / "unpacked";
  for (auto _ : state) {
    UnpackResult r = UnpackArchive(
        Find7Zip(), archive, target, "",
        [](const std::string& program, const std::vector<std::string>& args, const std::string& output,
           const plat::WorkFolder& folder) { return plat::RunProgram(program, args, folder, -1, output); });
    // The number of files is checked too, so an incomplete unpacking does not pass for a fast one.
    if (!r.ok || r.files != kArchiveFiles) state.SkipWithError("unpack failed");
    state.PauseTiming();
    // Cleared with the clock stopped, so that the next pass again unpacks into a folder that does
    // not exist.
    fs::remove_all(target);
    state.ResumeTiming();
  }
  state.counters["archive_MB"] = fs::file_size(archive) / 1048576.0;
}
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_7zX(benchmark::State& state) {
  const fs::path& archive = Archive();
  fs::path target = TheWorld().root / "plain";
  for (auto _ : state) {
    // The exit result is tested, as a failed run would otherwise give a flattering yardstick.
    if (!plat::RunProgram(Find7Zip(), {"x", archive.string(), "-o" + target.string(), "-y", "-bd"}).Ok())
      state.SkipWithError("7z x failed");
    state.PauseTiming();
    fs::remove_all(target);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_7zX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the QApplication is constructed, which picks its platform then; with
  // "offscreen" no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The order matters: the window goes while the application object is alive, then the server and
  // folders, then the settings. Deleting is harmless when no window was made, since the pointer is
  // then null.
  delete FClient;
  world.reset();
  ProgramIni.reset();
  return 0;
}
