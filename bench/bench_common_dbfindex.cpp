// Looking up 100 000 keys in a 1 000 000-record DBF table through its YDX index, beside the same
// lookups as a binary search over the keys sorted in memory (the floor for any index kept on
// disk). Also the rebuild of the index column.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/Dbf.h"
#include "common/DbfIndex.h"
#include "platform/Cp1250Literal.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 1000000;
constexpr int kLookups = 100000;

std::string KeyOf(uint32_t v) {
  constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZąćęłńóśźż"_cp;
  std::string k;
  for (int i = 0; i < 8; ++i) {
    k += letters[v % letters.size()];
    v /= letters.size();
    if (v == 0) break;
  }
  return k;
}

struct Sample {
  fs::path dir;
  std::string table;
  std::vector<std::string> keys;     // the key of record i + 1
  std::vector<std::string> lookups;  // keys to find, all present
  Sample() {
    dir = fs::temp_directory_path() / ("varnolet-bench-dbf-" + std::to_string(getpid()));
    fs::create_directories(dir);
    table = (dir / "BIG.DBF").string();
    std::mt19937 gen(7);
    keys.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) keys.push_back(KeyOf(gen()));
    DBFile db;
    if (!db.Create(table, "C12CODE,N10LEN,C20PATH") || !db.Open(table, dbReadWrite) || !db.Append(kRecords)) {
      std::fprintf(stderr, "cannot build the table: %s\n", db.LastError().c_str());
      std::exit(1);
    }
    for (int i = 0; i < kRecords; ++i) {
      db.Go(i + 1);
      db.SetString(0, keys[i]);
      db.SetInteger(1, i);
    }
    if (db.CreateIndex("CODE") != 0 || !db.Close()) {
      std::fprintf(stderr, "cannot index the table: %s\n", db.LastError().c_str());
      std::exit(1);
    }
    for (int i = 0; i < kLookups; ++i) lookups.push_back(keys[gen() % kRecords]);
  }
  ~Sample() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Sample& TheSample() {
  static Sample s;
  return s;
}

void BM_DbfIndex_Locate100k(benchmark::State& state) {
  Sample& s = TheSample();
  DBFile db;
  if (!db.Open(s.table, dbReadShared) || !db.UseIndex(true)) {
    state.SkipWithError("cannot open the table and its index");
    return;
  }
  int found = 0;
  for (auto _ : state)
    for (const std::string& k : s.lookups) found += db.LocateFirst("CODE", k);
  if (found != static_cast<int>(state.iterations()) * kLookups) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}

// Lookups that each follow a write to the index (the same number written back into a cell). Such
// a write leaves the file as it was, so the table makes none, and the lookups go on from memory.
void BM_DbfIndex_Locate10kAfterWrites(benchmark::State& state) {
  Sample& s = TheSample();
  DBFile db;
  if (!db.Open(s.table, dbReadWrite) || !db.UseIndex(true)) {
    state.SkipWithError("cannot open the table and its index");
    return;
  }
  int found = 0;
  for (auto _ : state)
    for (int i = 0; i < kLookups / 10; ++i) {
      db.SetIndexNumber(0, db.GetIndexNumber(0));
      found += db.LocateFirst("CODE", s.lookups[i]);
    }
  if (found != static_cast<int>(state.iterations()) * (kLookups / 10))
    state.SkipWithError("a key was not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kLookups / 10));
}

// Lookups that each follow a real change (the LEN field of the record found last): every change
// goes to the file and into the records held in memory, which the lookups then search.
void BM_DbfIndex_Locate10kAfterChangingWrites(benchmark::State& state) {
  Sample& s = TheSample();
  DBFile db;
  if (!db.Open(s.table, dbReadWrite) || !db.UseIndex(true)) {
    state.SkipWithError("cannot open the table and its index");
    return;
  }
  int found = 0;
  int64_t n = 0;
  for (auto _ : state)
    for (int i = 0; i < kLookups / 10; ++i) {
      db.SetInteger(1, ++n);
      found += db.LocateFirst("CODE", s.lookups[i]);
    }
  if (found != static_cast<int>(state.iterations()) * (kLookups / 10))
    state.SkipWithError("a key was not found");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kLookups / 10));
}

// The yardstick: the same lookups by binary search over the keys sorted in memory.
void BM_SortedVector_Find100k(benchmark::State& state) {
  Sample& s = TheSample();
  std::vector<std::pair<std::string, int32_t>> sorted;
  sorted.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) sorted.emplace_back(s.keys[i], i + 1);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    const int c = CollateNoCase1250(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  int found = 0;
  for (auto _ : state)
    for (const std::string& k : s.lookups) {
      auto it = std::lower_bound(sorted.begin(), sorted.end(), k, [](const auto& e, const std::string& key) {
        return CollateNoCase1250(e.first, key) < 0;
      });
      found += it != sorted.end();
    }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLookups);
}

void BM_DbfIndex_Rebuild1M(benchmark::State& state) {
  Sample& s = TheSample();
  DBFile db;
  if (!db.Open(s.table, dbReadWrite) || !db.UseIndex(true)) {
    state.SkipWithError("cannot open the table and its index");
    return;
  }
  for (auto _ : state)
    if (!db.ReindexField("CODE")) state.SkipWithError("rebuild failed");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}

}  // namespace

BENCHMARK(BM_DbfIndex_Locate100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfIndex_Locate10kAfterWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfIndex_Locate10kAfterChangingWrites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedVector_Find100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbfIndex_Rebuild1M)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  TheSample();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
