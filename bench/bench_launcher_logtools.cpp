// The missing-file list of a simulator's log of a million lines beside a yardstick that only cuts
// the same lines at their first ":", and the common lines of four clone files of 50 000 lines
// beside a case-folded hash-set intersection of the same lines (which finds the common texts but
// neither keeps the first file's order nor takes them out of the files).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "launcher/Chores.h"
#include "platform/Text1250.h"
#include "shell/Logtools.h"

namespace {

const std::string& BigLog() {
  static const std::string log = [] {
    std::string s = "Torvida VK45-424\r\n";
    static const char* const kMissed[] = {"Missed texture: tory\\szyna", "Missed file: dynamic\\pkp\\v",
                                          "Missed include: obiekty\\dom", "Missed timetable: rozklad"};
    for (int i = 0; i < 1000000; ++i) {
      if (i % 10 == 0)
        // 20 000 names, each reported five times.
        s += std::string(kMissed[i % 4]) + std::to_string(i / 10 % 20000) + "\r\n";
      else
        s += "Sound volume: " + std::to_string(i) + " at track t" + std::to_string(i % 977) + "\r\n";
    }
    return s;
  }();
  return log;
}

void BM_MissedList(benchmark::State& state) {
  const std::string& log = BigLog();
  size_t paths = 0;
  for (auto _ : state) {
    std::vector<std::string> list = launcher::MissedFiles(log);
    paths = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_MissedList)->Unit(benchmark::kMillisecond);

void BM_Yardstick_LineSplit(benchmark::State& state) {
  const std::string& log = BigLog();
  for (auto _ : state) {
    size_t keywords = 0;
    launcher::ForEachLogLine(log, [&](std::string_view keyword, std::string_view rest) {
      keywords += keyword.size() + rest.size();
    });
    benchmark::DoNotOptimize(keywords);
  }
}
BENCHMARK(BM_Yardstick_LineSplit)->Unit(benchmark::kMillisecond);

const std::vector<std::vector<std::string>>& CloneFiles() {
  static const std::vector<std::vector<std::string>> files = [] {
    std::vector<std::vector<std::string>> f(4);
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 50000; ++i) {
        // A quarter of the lines stand in every file (in other letters in the others).
        if (i % 4 == 0)
          f[k].push_back((k == 0 ? "node -1 0 wspolny" : "NODE -1 0 WSPOLNY") + std::to_string(i) +
                         " track normal 100 1.435 0.25 20 25 1 flat vis");
        else
          f[k].push_back("node -1 0 klon" + std::to_string(k) + "_" + std::to_string(i) +
                         " track normal 100 1.435 0.25 20 25 1 flat vis");
      }
    return f;
  }();
  return files;
}

void BM_CommonCloneLines(benchmark::State& state) {
  size_t common = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::string>> files = CloneFiles();
    state.ResumeTiming();
    common = launcher::TakeCommonLines(files).size();
    benchmark::DoNotOptimize(files.data());
  }
  state.counters["common"] = static_cast<double>(common);
}
BENCHMARK(BM_CommonCloneLines)->Unit(benchmark::kMillisecond);

void BM_Yardstick_HashIntersect(benchmark::State& state) {
  const auto& files = CloneFiles();
  size_t common = 0;
  for (auto _ : state) {
    std::vector<std::unordered_set<std::string>> sets(files.size() - 1);
    for (size_t f = 1; f < files.size(); ++f)
      for (const std::string& line : files[f]) sets[f - 1].insert(plat::LowerCase1250(line));
    common = 0;
    for (const std::string& line : files[0]) {
      const std::string key = plat::LowerCase1250(line);
      bool all = true;
      for (const auto& s : sets) all = all && s.count(key);
      common += all;
    }
    benchmark::DoNotOptimize(common);
  }
  state.counters["common"] = static_cast<double>(common);
}
BENCHMARK(BM_Yardstick_HashIntersect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
