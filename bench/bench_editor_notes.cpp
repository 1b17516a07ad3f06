// The note search (old markers out, the store's extent, the folders listed, every note inside read
// and marked) beside a bare pass reading every slot's kind and key point plus a plain listing of
// the folders that reads each file. A 200 000-slot store holding 2 000 markers of an earlier
// search; 5 000 note files, 2 000 of them inside the store.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "bench/BenchRatio.h"
#include "common/Puwg.h"
#include "editor/Notes.h"
#include "store/Binman.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSlots = 200000;
constexpr int kNotes = 5000;
constexpr int kInside = 2000;
constexpr int kOriginEastKm = 637, kOriginNorthKm = 486;

fs::path Root() {
  static fs::path root = [] {
    fs::path r = bench_support::BenchDir() / "notes";
    fs::create_directories(r / "vsftodo");
    fs::create_directories(r / "vsfnotes");
    for (int i = 0; i < kNotes; ++i) {
      // Inside: a grid over the store's 10 km square; outside: 100 km further north.
      const double east = kOriginEastKm * 1000.0 + 100 + (i % 50) * 190;
      const double north = kOriginNorthKm * 1000.0 + 100 + (i / 50 % 50) * 190 + (i < kInside ? 0 : 100000);
      MapPoint p{east, north};
      PuwgToLatLon(p);
      char name[64];
      std::snprintf(name, sizeof name, "%.6f,%.6f.txt", p.y, p.x);
      std::ofstream(r / (i % 2 ? "vsfnotes" : "vsftodo") / name, std::ios::binary)
          << name << ",0;0,0,0,0\r\nopis miejsca " << i << "\r\n20260101120000: uwaga\r\n";
    }
    return r;
  }();
  return root;
}

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 4096);
    for (int i = 1; i < kSlots - 6000; ++i) {
      const int k = i % 10;
      const uint16_t kind = k < 6 ? 0x4001 : k < 8 ? 0x1000 : k == 8 ? 0x2040 : 0xA001;
      store::VsfRecord* r = m->Allocate(kind, 1, false);
      for (int p = 0; p < 4; ++p)
        r->points[p] = store::MakePoint((i % 100) * 8192 * 100 + p, (i / 100 % 100) * 8192 * 100, 0);
    }
    m->Header()->SetOriginKm(kOriginEastKm, kOriginNorthKm);
    fs::current_path(Root());
    editor::notes::SearchNotes(3);  // the markers of an earlier search
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

void BM_NoteSearch(benchmark::State& state) {
  Generated();
  fs::current_path(Root());
  size_t listed = 0;
  for (auto _ : state) listed = editor::notes::SearchNotes(3).size();
  state.counters["listed"] = double(listed);
}

void BM_BareScanAndList(benchmark::State& state) {
  store::BinManager& bin = Generated();
  fs::current_path(Root());
  for (auto _ : state) {
    int64_t sum = 0;
    for (int n = 1; n < bin.SlotCount(); ++n) {
      const store::VsfRecord* r = bin.SlotAt(n);
      sum += r->kind + r->points[1].x;
    }
    for (const char* folder : {"vsftodo", "vsfnotes"})
      for (const auto& entry : fs::directory_iterator(Root() / folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        sum += int64_t(text.size());
      }
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_NoteSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareScanAndList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RatioMain(
      argc, argv, {{"note search/bare scan and list", "BM_NoteSearch", "BM_BareScanAndList", "<= 3 x"}});
}
