// Reading settings key by key from a big INI file (the vehicle index and language files hold
// thousands of keys), against the yardstick of the same lookups in a ready hash map of the values.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileIo.h"
#include "platform/Ini.h"

namespace {

constexpr int kSections = 20;
constexpr int kKeys = 250;  // 5000 keys in all

struct Fixture {
  std::filesystem::path file;
  // Section and key of each entry in file order; filled in the same loop as plain, so each pair
  // here has its entry there.
  std::vector<std::pair<std::string, std::string>> lookups;
  std::unordered_map<std::string, std::string> plain;
  Fixture() {
    file = std::filesystem::temp_directory_path() / "varnolet-bench-ini.ini";
    std::string text;
    for (int s = 0; s < kSections; ++s) {
      std::string sec = "SECTION" + std::to_string(s);
      text += "[" + sec + "]\r\n";
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "Key" + std::to_string(k), value = "dynamic\\pkp\\model" + std::to_string(k) + ".t3d";
        text += key + "=" + value + "\r\n";
        lookups.emplace_back(sec, key);
        // The \x01 keeps section and key apart: without it "A" + "BC" and "AB" + "C" would be one
        // map key.
        plain[sec + "\x01" + key] = value;
      }
    }
    plat::WriteFileAtomic(file, text);
  }
  ~Fixture() { std::filesystem::remove(file); }
};

// One fixture for all three benchmarks, made on first use; its destructor removes the file when
// the program exits normally.
Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_IniReadEveryKey(benchmark::State& state) {
  Fixture& f = Data();
  plat::IniFile ini(f.file);
  for (auto _ : state) {
    size_t total = 0;
    // The empty default means that a key not found adds nothing to the total.
    for (const auto& [sec, key] : f.lookups) total += ini.ReadString(sec, key, "").size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * f.lookups.size());
}
BENCHMARK(BM_IniReadEveryKey)->Unit(benchmark::kMillisecond);

void BM_Yardstick_HashMapLookups(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    size_t total = 0;
    // The result of find() is used unchecked because lookups holds only pairs present in plain.
    // Joining the key string is part of the measured time.
    for (const auto& [sec, key] : f.lookups) total += f.plain.find(sec + "\x01" + key)->second.size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * f.lookups.size());
}
BENCHMARK(BM_Yardstick_HashMapLookups)->Unit(benchmark::kMillisecond);

void BM_IniWriteThenRead(benchmark::State& state) {
  Fixture& f = Data();
  plat::IniFile ini(f.file);
  int n = 0;
  for (auto _ : state) {
    // The number grows with each pass, so a write never repeats the value of the pass before.
    ini.WriteString("SECTION0", "Key0", std::to_string(++n));
    // The last key of the last section, the farthest from the one written; the names follow from
    // kSections - 1 and kKeys - 1 and must change with them.
    benchmark::DoNotOptimize(ini.ReadString("SECTION19", "Key249", ""));
  }
}
BENCHMARK(BM_IniWriteThenRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
