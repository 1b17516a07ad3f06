// A stand-in for the simulator: records how it was started in "standin-run.txt" of its working
// folder (its own file name, the arguments, the folder, and copies of VK45.INI and of the scenery
// file "-s" names) and ends. The sample root runs it as VK45.EXE and SIM2.EXE; the launcher's tests
// read the record.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  return out.good() ? 0 : 1;
}
