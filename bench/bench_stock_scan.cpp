// A full scan of a large "dynamic\" (2 000 vehicle folders, 4 vehicles and 8 skins each), and the
// descriptions of all its folders taken from the service's collection (a section per folder),
// beside a yardstick over the same tree: walking it and reading every description list and model
// definition, which any scan must do at the least.
//
// The tree is generated once per run under the system's temporary folder (VARNOLET_BENCH_DIR
// keeps it in a folder of one's choice and reuses it on later runs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/FileIo.h"
#include "platform/Ini.h"
#include "stock/Defaultlists.h"
#include "stock/Dynamics.h"
#include "stock/Texturelists.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGroups = 20, kFoldersPerGroup = 100, kVehicles = 4, kSkins = 8;

void Put(const fs::path& file, const std::string& text) { plat::WriteFileAtomic(file, text); }

fs::path MakeTree() {
  const char* keep = std::getenv("VARNOLET_BENCH_DIR");
  const fs::path root =
      keep ? fs::path(keep)
           : fs::temp_directory_path() / ("varnolet-bench-stock-" + std::to_string(getpid()));
  if (fs::exists(root / "dynamic" / "g19" / "f99" / "textures.txt")) return root;
  for (int g = 0; g < kGroups; ++g)
    for (int f = 0; f < kFoldersPerGroup; ++f) {
      const fs::path dir = root / "dynamic" / ("g" + std::to_string(g)) / ("f" + std::to_string(f));
      fs::create_directories(dir);
      const std::string type = "T" + std::to_string(g) + "-" + std::to_string(f);
      std::string list = "!=e," + type + "A," + type + "B\r\n**V1=V0,A-B,-X\r\n";
      for (int v = 0; v < kVehicles; ++v) {
        const std::string name = "v" + std::to_string(v);
        Put(dir / (name + ".fiz"), "Param. M=40000 Vmax=120\r\nDimensions: L=20\r\n");
        std::string mmd = "models: " + name + ".t3d\r\nanimations: 2\r\nsounds: brakes.wav horn.wav\r\n";
        if (v == 0) mmd += "cab1model: kabina-interior.t3d // cab\r\ncab2model: none\r\n";
        for (int l = 0; l < 40; ++l)
          mmd += "sound" + std::to_string(l) + ": x" + std::to_string(l) + ".wav 1.0 0.5\r\n";
        Put(dir / (name + ".mmd"), mmd);
        list += "*V" + std::to_string(v) + "=?\r\n";
      }
      Put(dir / "kabina-interior.t3d", "x");
      list += "@V0=2\r\n";
      for (int s = 0; s < kSkins; ++s) {
        const std::string skin = "skin" + std::to_string(s) + ".tga";
        Put(dir / skin, "t");
        list += skin + "=V" + std::to_string(s % kVehicles) + "," + type + (s % 2 ? "A" : "B") + " // skin " +
                std::to_string(s) + "\r\n";
      }
      Put(dir / "textures.txt", list);
    }
  return root;
}

struct Tree {
  fs::path root = MakeTree();
  fs::path old = fs::current_path();
  Tree() { fs::current_path(root); }
  ~Tree() {
    fs::current_path(old);
    if (!std::getenv("VARNOLET_BENCH_DIR")) {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

void BM_Rescan(benchmark::State& state) {
  TheTree();
  DynamicInfo lib;
  lib.Rescan();  // the first scan writes the description lists it completes
  for (auto _ : state) {
    if (!lib.Rescan()) state.SkipWithError("scan failed");
  }
  state.counters["folders"] = kGroups * kFoldersPerGroup;
  state.counters["models"] = static_cast<double>(lib.Models().size());
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The service's collection: a section per folder, with a value for a model mark and a skin.
fs::path Collection() {
  const fs::path file = TheTree().root / "textuall.txt";
  if (fs::exists(file)) return file;
  std::string text;
  for (int g = 0; g < kGroups; ++g)
    for (int f = 0; f < kFoldersPerGroup; ++f) {
      const std::string type = "T" + std::to_string(g) + "-" + std::to_string(f);
      text += "[G" + std::to_string(g) + "\\F" + std::to_string(f) + "]\r\n!=e," + type + "A," + type +
              "B\r\n*V1=" + type + "A\r\nskin1.tga=V1," + type + "A // z serwera\r\n";
    }
  Put(file, text);
  return file;
}

void BM_AllFolderDescriptions(benchmark::State& state) {
  TheTree();
  const plat::IniFile collection(Collection());
  DynamicInfo lib;
  const TextLines models = DefaultLines(DefaultModel), types = DefaultLines(DefaultType),
                  changes = DefaultLines(DefaultChange);
  lib.SetDefaultLists(&models, &types, &changes);
  lib.Rescan();
  // The first pass writes the lists the collection completes; later passes find them done, as a
  // user's second run does.
  AllFolderDescriptions(lib, collection, 48, true, nullptr);
  size_t shown = 0;
  for (auto _ : state) {
    const TextLines errors = AllFolderDescriptions(lib, collection, 48, true,
                                                   [&](const std::string&, const TextLines&) { ++shown; });
    if (!errors.empty()) state.SkipWithError(errors.front().c_str());
  }
  state.counters["folders"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllFolderDescriptions)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Yardstick_WalkAndRead(benchmark::State& state) {
  TheTree();
  std::string bytes;
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& group : fs::directory_iterator("dynamic")) {
      if (!group.is_directory()) continue;
      for (const auto& folder : fs::directory_iterator(group.path())) {
        if (!folder.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(folder.path())) {
          const std::string ext = file.path().extension().string();
          if (ext == ".mmd" || file.path().filename() == "textures.txt") {
            plat::ReadWholeFile(file.path(), bytes);
            total += bytes.size();
          }
        }
      }
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_Yardstick_WalkAndRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
