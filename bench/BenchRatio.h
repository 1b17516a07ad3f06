#pragma once
// Shared by the benchmark programs that measure a case beside its yardstick: every repetition's
// time is kept, and each case gets one summary line with the statistic the README's speed table
// shows (scripts/bench --table reads these lines): the ratio of each repetition (the case's real
// time over the yardstick's real time of the same repetition), their median and their range.
//
// Repetitions are shuffled among those of the yardstick (Google Benchmark's random interleaving),
// so that the case and its yardstick meet the same caches and the same load; five of them unless
// the command line (or BENCHMARK_REPETITIONS) asks for another number.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// The figure of a statistic over the repetitions of one run.
struct RepeatedFigure {
  double median = 0, low = 0, high = 0;
  int repetitions = 0;  // 0: nothing measured
};

inline RepeatedFigure FigureOf(std::vector<double> values) {
  RepeatedFigure f;
  if (values.empty()) return f;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  f.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  f.low = values.front(), f.high = values.back();
  f.repetitions = int(n);
  return f;
}

// The one summary line of a figure, e.g.
//   load/token scan = 3.41 x, median of 5 repetitions (3.30-3.62) (target <= 3.5 x) [BM_LoadScenery / BM_TokenScan]
// `what` says it in words, `target` is the bar ("<= 3.5 x", none when empty), `key` names what was
// compared.
inline void PrintFigure(const std::string& what, const RepeatedFigure& f, const std::string& target,
                        const std::string& key) {
  if (f.repetitions == 0) {
    std::printf("%s: not measured in this run [%s]\n", what.c_str(), key.c_str());
    return;
  }
  const std::string bar = target.empty() ? std::string() : " (target " + target + ")";
  std::printf("%s = %.2f x, median of %d repetition%s (%.2f-%.2f)%s [%s]\n", what.c_str(), f.median, f.repetitions,
              f.repetitions == 1 ? "" : "s", f.low, f.high, bar.c_str(), key.c_str());
  std::fflush(stdout);
}

// A console reporter that keeps every repetition's real time per iteration (in seconds) and
// counters, by benchmark and argument ("BM_DrawMap/13").
class RepetitionReporter : public benchmark::ConsoleReporter {
 public:
  // Only the aggregates go to the console (the repetitions are still kept for the figures).
  bool aggregatesOnly = false;

  static std::string NameOf(const Run& r) {
    return r.run_name.args.empty() ? r.run_name.function_name : r.run_name.function_name + "/" + r.run_name.args;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate || !aggregatesOnly || r.repetitions <= 1) shown.push_back(r);
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      Kept k;
      k.index = r.repetition_index;
      k.seconds = r.real_accumulated_time / double(r.iterations);
      for (const auto& [name, c] : r.counters) k.counters[name] = c.value;
      kept_[NameOf(r)].push_back(std::move(k));
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // Each repetition's real time per iteration, in seconds, in the order of the repetitions.
  std::vector<double> Times(const std::string& name) const {
    std::vector<double> out;
    for (const Kept& k : Sorted(name)) out.push_back(k.seconds);
    return out;
  }
  // Each repetition's value of a counter.
  std::vector<double> Counter(const std::string& name, const std::string& counter) const {
    std::vector<double> out;
    for (const Kept& k : Sorted(name))
      if (auto it = k.counters.find(counter); it != k.counters.end()) out.push_back(it->second);
    return out;
  }
  // The last repetition's value of a counter (0 when it did not run).
  double LastCounter(const std::string& name, const std::string& counter) const {
    const std::vector<double> v = Counter(name, counter);
    return v.empty() ? 0 : v.back();
  }
  // The median time of a benchmark in seconds (0 when it did not run).
  double MedianSeconds(const std::string& name) const { return FigureOf(Times(name)).median; }
  bool Ran(const std::string& name) const { return kept_.count(name) != 0; }

  // The case's time over the yardstick's, repetition by repetition.
  RepeatedFigure Ratio(const std::string& caseName, const std::string& yardstick) const {
    const std::vector<Kept> a = Sorted(caseName), b = Sorted(yardstick);
    std::map<int64_t, double> yardstickAt;
    for (const Kept& k : b) yardstickAt[k.index] = k.seconds;
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); ++i) {
      // Paired by repetition index; a run without indices pairs by order.
      auto it = yardstickAt.find(a[i].index);
      const double y = it != yardstickAt.end() ? it->second : i < b.size() ? b[i].seconds : 0;
      if (y > 0) ratios.push_back(a[i].seconds / y);
    }
    return FigureOf(std::move(ratios));
  }

  // The summary line of a case beside its yardstick; nothing when the case did not run.
  void PrintRatio(const std::string& what, const std::string& caseName, const std::string& yardstick,
                  const std::string& target) const {
    if (!Ran(caseName)) return;
    PrintFigure(what, Ratio(caseName, yardstick), target, caseName + " / " + yardstick);
  }

 private:
  struct Kept {
    int64_t index = 0;
    double seconds = 0;
    std::map<std::string, double> counters;
  };
  std::vector<Kept> Sorted(const std::string& name) const {
    auto it = kept_.find(name);
    if (it == kept_.end()) return {};
    std::vector<Kept> v = it->second;
    std::stable_sort(v.begin(), v.end(), [](const Kept& x, const Kept& y) { return x.index < y.index; });
    return v;
  }
  std::map<std::string, std::vector<Kept>> kept_;
};

// The command line for Google Benchmark with the repetition defaults (five, shuffled, unless the
// command line or BENCHMARK_REPETITIONS / BENCHMARK_ENABLE_RANDOM_INTERLEAVING say otherwise) and
// the aggregates-only flags taken over by the reporter: with them Google Benchmark would hand it no
// repetition at all. Its flags take the variables' values before main, hence flags here.
class RepetitionArgs {
 public:
  RepetitionArgs(int argc, char** argv, RepetitionReporter& reporter) {
    auto on = [](const char* v) { return v && *v && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0; };
    if (on(std::getenv("BENCHMARK_REPORT_AGGREGATES_ONLY")) || on(std::getenv("BENCHMARK_DISPLAY_AGGREGATES_ONLY")))
      reporter.aggregatesOnly = true;
    bool repetitions = std::getenv("BENCHMARK_REPETITIONS") != nullptr;
    bool interleaving = std::getenv("BENCHMARK_ENABLE_RANDOM_INTERLEAVING") != nullptr;
    args_.emplace_back(argc > 0 ? argv[0] : "bench");
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--benchmark_report_aggregates_only", 0) == 0 ||
          a.rfind("--benchmark_display_aggregates_only", 0) == 0) {
        const size_t eq = a.find('=');
        reporter.aggregatesOnly = eq == std::string::npos || on(a.c_str() + eq + 1);
        continue;
      }
      repetitions = repetitions || a.rfind("--benchmark_repetitions", 0) == 0;
      interleaving = interleaving || a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
      args_.push_back(a);
    }
    args_.emplace_back("--benchmark_report_aggregates_only=false");
    args_.emplace_back("--benchmark_display_aggregates_only=false");
    if (!repetitions) args_.emplace_back("--benchmark_repetitions=5");
    if (!interleaving) args_.emplace_back("--benchmark_enable_random_interleaving=true");
    for (std::string& a : args_) pointers_.push_back(a.data());
    pointers_.push_back(nullptr);
    argc_ = int(args_.size());
  }
  int& argc() { return argc_; }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<char*> pointers_;
  int argc_ = 0;
};

// A case beside its yardstick, as the summary line names it.
struct RatioCase {
  const char* what;       // in words, e.g. "repair/bare placement"
  const char* caseName;   // e.g. "BM_RepairAllSwitches" or "BM_DrawMap/13"
  const char* yardstick;  // e.g. "BM_BarePlaceFromTemplate"
  const char* target;     // e.g. "<= 3 x"
};

inline void PrintRatios(const RepetitionReporter& reporter, const std::vector<RatioCase>& cases) {
  for (const RatioCase& c : cases) reporter.PrintRatio(c.what, c.caseName, c.yardstick, c.target);
}

// The main of a program whose cases are listed: runs the benchmarks chosen on the command line,
// then prints the summary line of every case that ran.
inline int RatioMain(int argc, char** argv, const std::vector<RatioCase>& cases) {
  RepetitionReporter reporter;
  RepetitionArgs args(argc, argv, reporter);
  benchmark::Initialize(&args.argc(), args.argv());
  if (benchmark::ReportUnrecognizedArguments(args.argc(), args.argv())) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter, cases);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
