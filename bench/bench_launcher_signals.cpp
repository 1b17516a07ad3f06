// "Wczytaj powiązanie" of the debugger page: 50 000 signal includes bound to their tracks from a
// 50 000-line SEMAFORY.TXT whose names differ in case from the scenery's, beside its yardstick:
// the same text split at "=" into a std::unordered_map of strings. The binding may take at most
// three times the split.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "BenchSupport.h"
#include "launcher/Tracktools.h"
#include "platform/FileIo.h"
#include "scenery/Syminclude.h"
#include "scenery/Symlist.h"
#include "scenery/Symparser.h"
#include "scenery/Symscenery.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSignals = 50000;

std::string SceneryText() {
  std::string out;
  out.reserve(static_cast<size_t>(kSignals) * 160);
  for (int i = 0; i < kSignals; ++i) {
    const std::string n = std::to_string(i), x = std::to_string(i * 10);
    out += "node -1 0 Tor" + n + " track normal 0 1.435 0.25 20 25 1 flat novis " + x + " 0 0 0 0 0 0 0 0 0 " +
           std::to_string(i * 10 + 10) + " 0 0 0 0 endtrack\r\n";
    out += "include sem/ss1.inc Sem" + n + " " + x + " 0 2 90 end\r\n";
  }
  return out;
}

// The binding file with every name and track in another case than the scenery's.
const std::string& BindingText() {
  static const std::string text = [] {
    std::string out;
    out.reserve(static_cast<size_t>(kSignals) * 24);
    for (int i = 0; i < kSignals; ++i) out += "SEM" + std::to_string(i) + "=tOR" + std::to_string(i) + "\r\n";
    return out;
  }();
  return text;
}

SymScenery& Loaded() {
  static std::unique_ptr<SymScenery> s;
  if (!s) {
    InstallStatementParser();
    const fs::path root = bench_support::BenchDir() / "signals";
    fs::create_directories(root / "scenery");
    plat::WriteFileAtomic(root / "scenery" / "semafory.scn", SceneryText());
    fs::current_path(root);
    s = std::make_unique<SymScenery>(nullptr, "scenery\\semafory.scn");
    CurrentScenery = s.get();
    s->Load(true);
  }
  CurrentScenery = s.get();
  return *s;
}

void BM_SignalLoad(benchmark::State& state) {
  SymScenery& s = Loaded();
  SymList& includes = *s.List(symtype::Include);
  int bound = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < includes.Count(); ++i) static_cast<SymInclude*>(includes.ObjectAt(i))->SetTrack(nullptr);
    state.ResumeTiming();
    bound = launcher::ApplySignalBindings(s, BindingText());
    benchmark::DoNotOptimize(bound);
  }
  if (bound != kSignals) state.SkipWithError("not every signal was bound");
  state.counters["signals"] = bound;
}

void BM_Yardstick_ReadSplitMap(benchmark::State& state) {
  const std::string& text = BindingText();
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> map;
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      const size_t eq = text.find('=', from);
      if (eq < end) {
        size_t valueEnd = end;
        if (valueEnd > eq + 1 && text[valueEnd - 1] == '\r') --valueEnd;
        map.emplace(text.substr(from, eq - from), text.substr(eq + 1, valueEnd - eq - 1));
      }
      from = end + 1;
    }
    benchmark::DoNotOptimize(map.size());
  }
}

}  // namespace

BENCHMARK(BM_SignalLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yardstick_ReadSplitMap)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
