// The add-on installer beside its yardsticks: reading a 20 000-line file list beside the INI
// reader's section values alone, and finding 50 archives among 2 000 catalogued ones (the
// catalogue rebuilt each time) beside a folder listing with the CRC-32 of the length matches;
// verifying 5 000 installed files (200 MB) beside their bare CRC-32s; installing a 2 000-file,
// 50 MB archive in mode raw beside a plain "7z x".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "addons/Addonscript.h"
#include "addons/Catalogue.h"
#include "addons/Installer.h"
#include "shell/Globals.h"
#include "shell/Unpack7z.h"
#include "platform/Process.h"
#include "platform/RootPath.h"
#include "bench/BenchRatio.h"
#include "bench/BenchSupport.h"
#include "common/Crc.h"
#include "platform/Ini.h"

namespace fs = std::filesystem;

namespace {

// One set of test data serves each pair of benchmarks: the case and its yardstick read the same
// files, built on first use and kept for the rest of the run. Building happens before the timed
// loop starts, so it never counts.
constexpr int kVerifyLines = 20000;
constexpr int kArchives = 2000;
constexpr int kWanted = 50;

// Makes the benchmark folder the working directory, because the benchmarks use relative names such
// as "download" and "verify.v_i". Several functions hold their own static Scratch; BenchDir()
// returns one folder for the whole process, so a later one only enters it again.
struct Scratch {
  fs::path dir = bench_support::BenchDir();
  Scratch() { fs::current_path(dir); }
};

// The seed fixes the bytes, so a file is the same in every run and its neighbours differ. The
// folder must exist already. The stream is a temporary that closes at the end of its statement, so
// the file is complete when a caller takes its CRC next.
void WriteBytes(const fs::path& file, size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(gen());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const fs::path& ScriptFile() {
  static fs::path file = [] {
    static Scratch s;
    fs::path f = s.dir / "big.v_i";
    std::string text = "[INFO]\r\npl=duzy\r\n[VERIFY]\r\n";
    char line[160];
    for (int i = 0; i < kVerifyLines; ++i) {
      // For i = 123 this gives dynamic\pkp\ep07_1\tekstura00123.dds=1123, a checksum, 2015-04-26
      // 12:30:03 and pack4.7z. The checksum is a product in unsigned arithmetic, which wraps on
      // overflow; the files named here are not created, as only reading the list is timed.
      std::snprintf(line, sizeof line,
                    "dynamic\\pkp\\ep07_%d\\tekstura%05d.dds=%d,%08X,2015-04-26 12:30:%02d,pack%d.7z\r\n",
                    i / 100, i, 1000 + i, 0x1234567u * i, i % 60, i % 7);
      text += line;
    }
    std::ofstream(f, std::ios::binary) << text;
    return f;
  }();
  return file;
}

// Writes the download folder once and keeps the length and CRC-32 of the archives to look for.
struct Archives {
  std::vector<std::pair<int64_t, uint32_t>> wanted;
  Archives() {
    static Scratch s;
    fs::create_directories(s.dir / "download");
    // 1 950 small archives and 50 of 256 KB, the ones looked for.
    for (int i = 0; i < kArchives; ++i) {
      // Every length is different: the wanted files take 262144 to 262193 bytes, the others 1050
      // to 2999. A length therefore picks out a single one of these archives, and the yardstick
      // reads only the 50 large ones in full.
      size_t size = i < kWanted ? 256 * 1024 + i : 1000 + i;
      fs::path f = s.dir / "download" / ("a" + std::to_string(i) + ".7z");
      WriteBytes(f, size, static_cast<unsigned>(i));
      if (i < kWanted) wanted.emplace_back(static_cast<int64_t>(size), FileCrc32(f));
    }
  }
};

Archives& TheArchives() {
  static Archives a;
  return a;
}

void BM_LoadFileList(benchmark::State& state) {
  // The reader is constructed outside the loop, so both INI benchmarks time only the work on the
  // section.
  plat::IniFile ini(ScriptFile());
  for (auto _ : state) {
    FileList list;
    LoadFileList(&ini, "VERIFY", list);
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_LoadFileList)->Unit(benchmark::kMillisecond);

void BM_IniSectionValues(benchmark::State& state) {
  plat::IniFile ini(ScriptFile());
  for (auto _ : state) {
    std::vector<std::string> lines = ini.ReadSectionValues("VERIFY");
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_IniSectionValues)->Unit(benchmark::kMillisecond);

void BM_FindArchives(benchmark::State& state) {
  Archives& a = TheArchives();
  ArchiveCatalogue catalogue;
  int found = 0;
  for (auto _ : state) {
    // The relative name works because TheArchives() has already entered the scratch folder.
    catalogue.Rebuild({"download"});
    found = 0;
    for (const auto& [length, crc] : a.wanted) found += !catalogue.Find(length, crc).empty();
  }
  // The count starts again at 0 in each pass, so this tests the last pass, outside the timed loop.
  if (found != kWanted) state.SkipWithError("not every archive was found");
}
BENCHMARK(BM_FindArchives)->Unit(benchmark::kMillisecond);

void BM_ListAndCrc(benchmark::State& state) {
  Archives& a = TheArchives();
  std::set<int64_t> lengths;
  for (const auto& w : a.wanted) lengths.insert(w.first);
  for (auto _ : state) {
    int found = 0;
    for (const auto& e : fs::directory_iterator("download")) {
      int64_t size = static_cast<int64_t>(e.file_size());
      // Comparing the checksum with 0 puts its result to use, and the length test comes first so
      // that other files are listed but not read.
      if (lengths.count(size)) found += FileCrc32(e.path()) != 0;
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ListAndCrc)->Unit(benchmark::kMillisecond);

// 5 000 installed files of 40 KB (200 MB) and a script listing them.
constexpr int kVerifyFiles = 5000;
constexpr size_t kVerifyBytes = 40 * 1024;

// Writes the files and then the script that lists them, with each checksum taken from the finished
// file.
struct Installed {
  std::vector<fs::path> files;
  Installed() {
    static Scratch s;
    std::string script = "[VERIFY]\r\n";
    char line[160];
    for (int i = 0; i < kVerifyFiles; ++i) {
      // The script spells the name with backslashes while the file itself is made through a
      // portable path: number 1234 is inst\d2\f1234.bin in the script and inst/d2/f1234.bin on
      // disk.
      std::string name = "inst\\d" + std::to_string(i / 500) + "\\f" + std::to_string(i) + ".bin";
      fs::path f = s.dir / "inst" / ("d" + std::to_string(i / 500)) / ("f" + std::to_string(i) + ".bin");
      fs::create_directories(f.parent_path());
      WriteBytes(f, kVerifyBytes, static_cast<unsigned>(i + 7));
      files.push_back(f);
      // The asterisk stands where the lines of ScriptFile() carry a date.
      std::snprintf(line, sizeof line, "%s=%zu,%08X,*\r\n", name.c_str(), kVerifyBytes, FileCrc32(f));
      script += line;
    }
    std::ofstream(s.dir / "verify.v_i", std::ios::binary) << script;
  }
};

Installed& TheInstalled() {
  static Installed i;
  return i;
}

void BM_VerifyFull(benchmark::State& state) {
  // Called for its effects: it writes the files and the script and enters the folder, which
  // OpenScript() below needs for its relative path.
  TheInstalled();
  AddonSession session;
  session.scriptPath = "verify.v_i";
  session.OpenScript();
  int score = 0;
  for (auto _ : state) score = session.Verify();
  // Any result but 10000 marks the run as failed, so a time is not reported for an installation
  // that did not match its list.
  if (score != 10000) state.SkipWithError("the installation did not verify");
}
// Real time counts waiting for the disk as well, which the default CPU time would leave out. The
// yardstick uses the same settings, so the two figures compare.
BENCHMARK(BM_VerifyFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BareCrc(benchmark::State& state) {
  Installed& in = TheInstalled();
  for (auto _ : state) {
    uint32_t x = 0;
    // Folding the checksums together makes the final value depend on every file.
    for (const fs::path& f : in.files) x ^= FileCrc32(f);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_BareCrc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 2 000-file, 50 MB archive of incompressible bytes.
const fs::path& RawArchive() {
  // Builds the archive on first use, from 20 folders of 100 files each. It goes into the download
  // folder, where BM_InstallRaw asks for it by relative name.
  static fs::path archive = [] {
    static Scratch s;
    fs::path src = s.dir / "rawsrc";
    for (int i = 0; i < 2000; ++i) {
      fs::path f = src / "pack" / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".bin");
      fs::create_directories(f.parent_path());
      WriteBytes(f, 25 * 1024, static_cast<unsigned>(i + 99));
    }
    fs::path a = s.dir / "download" / "raw.7z";
    fs::create_directories(a.parent_path());
    // 7-Zip runs inside the source folder so that the stored paths begin with "pack"; this is the
    // folder BM_InstallRaw clears before each pass. The low compression level saves time, as
    // random bytes would not shrink anyway.
    plat::RunProgram(plat::Find7ZipExecutable(), {"a", "-bd", "-mx=1", a.string(), "pack"}, src);
    return a;
  }();
  return archive;
}

void BM_InstallRaw(benchmark::State& state) {
  const fs::path& archive = RawArchive();
  AddonSession session;
  // The session hands over the archive and folder as program-style names, which are resolved to
  // real paths before 7-Zip gets them. The inner function starts the process; its own folder
  // parameter is the working folder, not the outer target.
  session.unpack = [](const std::string& a, const std::string& folder, const std::string& file) {
    return UnpackArchive(plat::Find7ZipExecutable(), plat::Root().ResolveUser(a), plat::Root().ResolveUser(folder),
                         file,
                         [](const std::string& p, const std::vector<std::string>& args, const std::string& output,
                            const plat::WorkFolder& folder) { return plat::RunProgram(p, args, folder, -1, output); })
        .ok;
  };
  for (auto _ : state) {
    state.PauseTiming();
    // Removing the last pass's tree with the clock stopped makes every pass write all its files
    // anew.
    fs::remove_all(bench_support::BenchDir() / "pack");
    state.ResumeTiming();
    if (!session.UnpackAddonArchive("download\\raw.7z")) state.SkipWithError("unpacking failed");
  }
  benchmark::DoNotOptimize(archive);
}
BENCHMARK(BM_InstallRaw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_7zX(benchmark::State& state) {
  const fs::path& archive = RawArchive();
  fs::path out = bench_support::BenchDir() / "plain";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    state.ResumeTiming();
    // 7-Zip wants the output folder joined to -o without a space. The -y switch answers its
    // questions, so it cannot stop to wait for input.
    plat::RunProgram(plat::Find7ZipExecutable(), {"x", archive.string(), "-o" + out.string(), "-y", "-bd"});
  }
}
BENCHMARK(BM_7zX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Runs whatever the command line selects, then prints a summary for the one listed pair: medians
// aside, 120 ms against 100 ms in a repetition gives a ratio of 1.20. The target is only printed
// and does not change the exit code.
int main(int argc, char** argv) {
  return bench_support::RatioMain(
      argc, argv, {{"archive search/listing and CRC", "BM_FindArchives", "BM_ListAndCrc", "<= 1.5 x"}});
}
