// Linking the overhead line of a whole scenery: every span's poles and neighbours. The pass
// through grids (LinkAllNeighbours) beside its yardstick, the plain loop it stands for: each
// span's own LinkNeighbours in index order, which reads every pole and every span for each span.
// Both make the same links.
//
// The line is generated: chains of 50 m spans walking across a 20 km square, a pole at every
// span end, in one scenery file under the benchmark folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "BenchSupport.h"
#include "platform/FileIo.h"
#include "platform/Numbers.h"
#include "scenery/Syminclude.h"
#include "scenery/Symparser.h"
#include "scenery/Sympasses.h"
#include "scenery/Symscenery.h"
#include "scenery/Symtraction.h"

namespace fs = std::filesystem;

namespace {

std::string Text(int spans) {
  std::mt19937_64 gen(3);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen); };
  auto p = [](double x, double y, double z) {
    return plat::FormatFloat("0.####", x) + " " + plat::FormatFloat("0.####", y) + " " +
           plat::FormatFloat("0.####", z);
  };
  std::string out;
  int n = 0;
  while (n < spans) {
    double x = real(-10000, 10000), z = real(-10000, 10000), heading = real(0, 6.283);
    out += "include tr/slup.inc " + p(x, 5.6, z) + " 0 end\r\n";
    const int chain = 10 + static_cast<int>(gen() % 90);
    for (int i = 0; i < chain && n < spans; ++i, ++n) {
      heading += real(-0.05, 0.05);
      const double x2 = x + 50 * std::cos(heading), z2 = z + 50 * std::sin(heading);
      out += "include tr/slup.inc " + p(x2, 5.6, z2) + " 0 end\r\n";
      out += "node -1 0 s" + std::to_string(n) + " traction zasilanie 3000 1600 0.0178 cu 1 0\r\n" +
             p(x, 5.6, z) + "\r\n" + p(x2, 5.6, z2) + "\r\n" + p(x, 7, z) + "\r\n" + p(x2, 7, z2) +
             "\r\n0.7 5 2 0 vis\r\nendtraction\r\n";
      x = x2;
      z = z2;
    }
  }
  return out;
}

// One loaded scenery per size, kept for the run.
SymScenery& Loaded(int spans) {
  static std::unordered_map<int, std::unique_ptr<SymScenery>> made;
  auto& s = made[spans];
  if (!s) {
    InstallStatementParser();
    const fs::path root = bench_support::BenchDir() / ("spans" + std::to_string(spans));
    fs::create_directories(root / "scenery");
    plat::WriteFileAtomic(root / "scenery" / "siec.scn", Text(spans));
    fs::current_path(root);
    s = std::make_unique<SymScenery>(nullptr, "scenery\\siec.scn");
    CurrentScenery = s.get();
    s->Load(true);
  }
  CurrentScenery = s.get();
  return *s;
}

void Unlink(SymScenery& s) {
  SymList* spans = s.List(symtype::Traction);
  for (int i = 0; i < spans->Count(); ++i) {
    auto* t = static_cast<SymTraction*>(spans->ObjectAt(i));
    for (int e = 0; e < 2; ++e) {
      t->UnlinkEnd(e);
      t->SetPole(e, nullptr);
    }
  }
  SymList* includes = s.List(symtype::Include);
  for (int i = 0; i < includes->Count(); ++i) static_cast<SymInclude*>(includes->ObjectAt(i))->SetSpan(nullptr);
}

int Linked(SymScenery& s) {
  int n = 0;
  SymList* spans = s.List(symtype::Traction);
  for (int i = 0; i < spans->Count(); ++i) {
    auto* t = static_cast<SymTraction*>(spans->ObjectAt(i));
    n += (t->Neighbour(0) != nullptr) + (t->Neighbour(1) != nullptr) + (t->Pole(0) != nullptr) +
         (t->Pole(1) != nullptr);
  }
  return n;
}

// Each iteration links the line anew from no links.
template <class Link>
void Measure(benchmark::State& state, Link link) {
  SymScenery& s = Loaded(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Unlink(s);
    state.ResumeTiming();
    link(s);
  }
  state.counters["links"] = Linked(s);
}

void BM_LinkAllNeighbours(benchmark::State& state) {
  Measure(state, [](SymScenery& s) { LinkAllNeighbours(s); });
}

void BM_LinkEachSpanYardstick(benchmark::State& state) {
  Measure(state, [](SymScenery& s) {
    SymList* spans = s.List(symtype::Traction);
    for (int i = 0; i < spans->Count(); ++i) static_cast<SymTraction*>(spans->ObjectAt(i))->LinkNeighbours();
  });
}

BENCHMARK(BM_LinkAllNeighbours)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkEachSpanYardstick)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
