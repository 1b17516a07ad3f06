// A stand-in for the simulator: records how it was started in "standin-run.txt" of its working
// folder (its own file name, the arguments, the folder, and copies of VK45.INI and of the scenery
// file "-s" names) and ends. The sample root runs it as VK45.EXE and SIM2.EXE; the launcher's tests
// read the record.
// With "standin-link.txt" in its folder it also plays the simulator's side of the relay's link:
// it offers the link of its window class in the user's runtime folder, takes one peer of this
// user, sends the file's records ("<type> <text>" lines; "window <class>" names the class, VK45
// by default) and writes each record it receives into "standin-run.txt", until the relay closes
// the link or a minute passed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The entry of a folder named without case; empty when there is none.
fs::path Find(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (SameNoCase(entry.path().filename().string(), name)) return entry.path();
  return {};
}

void Copy(std::ofstream& out, const std::string& title, const fs::path& file) {
  out << "--- " << title << " ---\n";
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out << "(missing)\n";
    return;
  }
  out << std::string(std::istreambuf_iterator<char>(in), {}) << "\n--- end ---\n";
}

// The launcher lists only executables above 500000 bytes: the stand-in carries that much.
const volatile unsigned char kBulk[512 * 1024] = {1};

std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return runtime;
  return "/tmp/runtime-" + std::to_string(::getuid());
}

bool ValidClass(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// A text record as the simulator sends it: "VK45", the type, the text's length and the text.
std::string TextRecord(int type, const std::string& text) {
  std::string record(256, '\0');
  std::memcpy(&record[0], "VK45", 4);
  const int32_t t = type;
  std::memcpy(&record[4], &t, 4);
  const size_t n = std::min<size_t>(text.size(), 246);
  record[8] = static_cast<char>(n);
  std::memcpy(&record[9], text.data(), n);
  const uint32_t magic = 0x35344B56u, size = 256;
  std::string out(reinterpret_cast<const char*>(&magic), 4);
  out.append(reinterpret_cast<const char*>(&size), 4);
  return out + record;
}

// What a received record says: its type and its first text, or an order's command and vehicle.
std::string Describe(const std::string& record) {
  if (record.size() < 8 || record.compare(0, 4, "VK45") != 0) return "damaged, " + std::to_string(record.size()) + " bytes";
  int32_t type;
  std::memcpy(&type, record.data() + 4, 4);
  std::string line = "type " + std::to_string(type);
  auto text = [&](size_t lengthAt) -> std::string {
    if (lengthAt >= record.size()) return "";
    const size_t n = static_cast<unsigned char>(record[lengthAt]);
    if (lengthAt + 1 + n > record.size()) return "";
    return record.substr(lengthAt + 1, n);
  };
  if (type == 3 && record.size() >= 17) {
    const std::string command = text(16);
    return line + " order " + command + " for " + text(16 + command.size() + 2);
  }
  return line + " text " + text(8);
}

void Link(std::ofstream& out, const fs::path& folder) {
  std::ifstream in(folder / "standin-link.txt", std::ios::binary);
  std::string windowClass = "VK45", row;
  std::vector<std::string> records;
  while (std::getline(in, row)) {
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (row.empty() || row[0] == '#') continue;
    if (row.rfind("window ", 0) == 0) {
      windowClass = row.substr(7);
      continue;
    }
    const size_t blank = row.find(' ');
    records.push_back(TextRecord(std::atoi(row.substr(0, blank).c_str()),
                                 blank == std::string::npos ? "" : row.substr(blank + 1)));
  }
  if (!ValidClass(windowClass)) {
    out << "link: bad window class\n";
    return;
  }
  const std::string runtime = RuntimeFolder();
  ::mkdir(runtime.c_str(), 0700);
  const std::string path = runtime + "/varnolet-link-" + windowClass;
  // Bound and listening under a name of its own first, the link appears whole: a relay that
  // sees the name can connect at once.
  const std::string staging = path + ".new";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (staging.size() >= sizeof address.sun_path) {
    out << "link: path too long\n";
    return;
  }
  std::memcpy(address.sun_path, staging.c_str(), staging.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(staging.c_str());
  const mode_t mask = ::umask(0077);
  const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::umask(mask);
  if (!bound || ::listen(listener, 1) != 0 || ::rename(staging.c_str(), path.c_str()) != 0) {
    out << "link: cannot offer " << path << "\n";
    ::close(listener);
    ::unlink(staging.c_str());
    return;
  }
  out << "link: offered " << windowClass << "\n" << std::flush;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto left = [&] {
    return static_cast<int>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count()));
  };
  int peer = -1;
  while (peer < 0 && left() > 0) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, left()) <= 0) break;
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred cred{};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || cred.uid != ::getuid()) {
      out << "link: a peer of another user refused\n" << std::flush;
      ::close(fd);
      continue;
    }
    peer = fd;
  }
  // One peer only: the offer ends with the first one.
  ::close(listener);
  ::unlink(path.c_str());
  if (peer < 0) {
    out << "link: nobody came\n";
    return;
  }
  out << "link: connected\n" << std::flush;
  for (const std::string& r : records) WriteAll(peer, r);
  std::string pending;
  while (left() > 0) {
    pollfd p{peer, POLLIN, 0};
    if (::poll(&p, 1, left()) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    while (pending.size() >= 8) {
      uint32_t dwData, cbData;
      std::memcpy(&dwData, pending.data(), 4);
      std::memcpy(&cbData, pending.data() + 4, 4);
      if (cbData > 256) {
        out << "link: damaged stream\n";
        ::close(peer);
        return;
      }
      if (pending.size() < 8 + cbData) break;
      out << "received: " << Describe(pending.substr(8, cbData)) << "\n" << std::flush;
      pending.erase(0, 8 + cbData);
    }
  }
  out << "link: closed\n";
  ::close(peer);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = fs::current_path();
  std::ofstream out(folder / "standin-run.txt", std::ios::binary | std::ios::trunc);
  if (!out) return 1;
  std::string scenery;
  // Reading the bulk keeps it in the program.
  out << "program: " << fs::path(argv[0]).filename().string() << (kBulk[argc & 1023] == 7 ? "!" : "") << "\n";
  out << "arguments:";
  for (int i = 1; i < argc; ++i) {
    out << ' ' << argv[i];
    if (std::string(argv[i]) == "-s" && i + 1 < argc) scenery = argv[i + 1];
  }
  out << "\nfolder: " << folder.string() << "\n";
  Copy(out, "VK45.INI", Find(folder, "vk45.ini"));
  fs::path sceneryFolder = Find(folder, "scenery");
  // Only a plain file name of the scenery folder is copied.
  if (!scenery.empty() && scenery.find('/') == std::string::npos && scenery.find('\\') == std::string::npos &&
      !sceneryFolder.empty())
    Copy(out, "scenery\\" + scenery, Find(sceneryFolder, scenery));
  out << std::flush;
  if (!Find(folder, "standin-link.txt").empty()) Link(out, folder);
  return out.good() ? 0 : 1;
}
