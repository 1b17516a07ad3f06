// The object catalogue: the scan of "scenery\" for include files and models beside a bare
// recursive listing with the extension test, and 100 object clicks (each a table lookup) beside
// one plain read of every PLIK of the object table. 20 000 include files in 200 folders; an
// object table of 20 000 records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "common/Dbf.h"
#include "editor/Catalogue.h"
#include "platform/RootPath.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 20000;
constexpr int kFolders = 200;

// The folder comes from i modulo 200, so 12345 gives "scenery/f145/obiekt_12345.inc". The same
// string names the file on disk, fills PLIK and is the key looked up in BM_ShowObject, so the
// three must stay in step.
std::string Name(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "scenery/f%03d/obiekt_%05d.inc", i % kFolders, i);
  return name;
}

const fs::path& Root() {
  static fs::path root = [] {
    fs::path r = bench_support::BenchDir() / "catalogue";
    // Adding 1000 and dropping the first digit pads to three places: 7 becomes "1007", then "007",
    // matching the %03d in Name. The folders must exist first, because an ofstream does not create
    // them.
    for (int i = 0; i < kFolders; ++i)
      fs::create_directories(r / "scenery" / ("f" + std::to_string(1000 + i).substr(1)));
    for (int i = 0; i < kFiles; ++i) std::ofstream(r / Name(i)) << "x";
    fs::create_directories(r / "o-vk45");
    fs::current_path(r);
    DBFile t;
    const std::string table = (r / "o-vk45" / "INCE1.DBF").string();
    t.Create(table, editor::kObjectTableFields);
    t.Open(table, dbReadWrite);
    t.Append(kFiles);
    for (int i = 0; i < kFiles; ++i) {
      // Records count from 1, so file i sits in record i + 1.
      t.Go(i + 1);
      t.SetString("PLIK", Name(i));
      t.SetString("REV", "1");
      t.SetString("PARAM", "NXYZAT");
    }
    t.Close();
    return r;
  }();
  // The initialiser above runs once, but each call sets the directory again, since
  // BM_CatalogueScan passes the relative path "scenery".
  fs::current_path(root);
  plat::RootPath::ClearCache();
  return root;
}

void BM_CatalogueScan(benchmark::State& state) {
  Root();
  size_t found = 0;
  for (auto _ : state) {
    // A fresh list per pass keeps the count to one scan's names.
    std::vector<std::string> names;
    editor::ScanCatalogueFolder("scenery", names, {});
    found = names.size();
  }
  state.counters["files"] = double(found);
}

void BM_BareDirWalk(benchmark::State& state) {
  const fs::path root = Root();
  size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto& e : fs::recursive_directory_iterator(root / "scenery")) {
      const std::string ext = e.path().extension().string();
      // Each comparison adds 0 or 1, and folders such as "f007" have no extension and add nothing.
      found += ext == ".inc" || ext == ".INC" || ext == ".t3d" || ext == ".e3d";
    }
  }
  state.counters["files"] = double(found);
}

void BM_ShowObject(benchmark::State& state) {
  Root();
  // Built outside the loop, so its construction is not timed and one object serves all iterations.
  editor::Catalogue catalogue;
  for (auto _ : state) {
    int hits = 0;
    // The step of 197 spreads the clicks: i = 99 gives 19503, still below 20 000, so the 100 names
    // are distinct and each lies in a different folder.
    for (int i = 0; i < 100; ++i) hits += bool(catalogue.Find(Name((i * 197) % kFiles)));
    benchmark::DoNotOptimize(hits);
  }
}

void BM_BareDbfScan(benchmark::State& state) {
  const fs::path root = Root();
  for (auto _ : state) {
    // Opening and closing the table are part of the measured time.
    DBFile t;
    t.Open((root / "o-vk45" / "INCE1.DBF").string(), dbReadShared);
    size_t bytes = 0;
    for (int32_t i = 1; i <= t.RecordCount(); ++i) {
      t.Go(i);
      bytes += t.GetString("PLIK").size();
    }
    t.Close();
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace

BENCHMARK(BM_CatalogueScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDirWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDbfScan)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
