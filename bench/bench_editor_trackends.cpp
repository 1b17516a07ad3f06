// The track-end file of a save beside bare line formatting (std::to_chars, one write) of as many
// lines; the comparison with another version beside a bare read and memcmp of every slot. The
// store is generated: 200 000 slots, a third of them marked tracks.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "editor/Storeside.h"
#include "platform/FileIo.h"
#include "store/Binman.h"
#include "store/Texts.h"
#include "store/Vsfheader.h"

namespace {

// Measures two jobs on one generated store, writing its track ends to a text file and comparing it
// with a saved copy, each next to a minimal loop doing similar work. Generated builds the store on
// its first call and hands out the same one afterwards. OlderVersion saves a copy of it that
// differs in a single coordinate. Both are called ahead of the timing loops, so neither building
// nor saving is measured.
constexpr int kSlots = 200000;

store::BinManager& Generated() {
  static std::unique_ptr<store::BinManager> s = [] {
    auto m = std::make_unique<store::BinManager>(kSlots + 16);
    for (int i = 1; i < kSlots; ++i) {
      store::VsfRecord* r = m->Allocate(i % 3 == 0 ? 0x4001 : 0x5001, 1, false);
      // Four points 30 units apart make a record 90 long on a grid of 100, so neighbours in a row
      // do not touch. The largest x, 999 * 100 + 90 units, is about 819 million raw and still fits
      // int32_t.
      for (int p = 0; p < 4; ++p)
        r->points[p] =
            store::MakePoint((i % 1000) * 8192 * 100 + p * 8192 * 30, (i / 1000) * 8192 * 100, 4096);
      store::SetCurveText(r, i % 3 == 0 ? "Tor*" + std::to_string(i) : "Droga" + std::to_string(i));
    }
    std::memcpy(m->Header()->coordinateSystem, "PUWG1992", 8);
    m->Header()->SetOriginKm(500, 300);
    // The same origin as the 500 and 300 km in the header, in metres. BM_BareLines adds these
    // numbers as literals, so all three places must change together.
    store::StoreOriginX = 500000;
    store::StoreOriginY = 300000;
    return m;
  }();
  store::CurrentStore = s.get();
  return *s;
}

const std::filesystem::path& OlderVersion() {
  static std::filesystem::path file = [] {
    std::filesystem::path f = bench_support::BenchDir() / "older.vsf";
    store::BinManager& s = Generated();
    // Shifted by one raw unit, 1/8192, for the save only. The shift back must follow the save,
    // because the other benchmarks share this store.
    s.SlotAt(kSlots / 2)->points[3].x += 1;
    s.SaveToFile(f);
    s.SlotAt(kSlots / 2)->points[3].x -= 1;
    return f;
  }();
  return file;
}

void BM_WriteTrackEnds(benchmark::State& state) {
  store::BinManager& s = Generated();
  const auto file = bench_support::BenchDir() / "konce.csv";
  for (auto _ : state) benchmark::DoNotOptimize(editor::WriteTrackEndsFile(s, file, nullptr));
}
BENCHMARK(BM_WriteTrackEnds)->Unit(benchmark::kMillisecond);

// The yardstick: as many lines of the same fields made by std::to_chars, written at once.
void BM_BareLines(benchmark::State& state) {
  store::BinManager& s = Generated();
  const auto file = bench_support::BenchDir() / "bare.csv";
  for (auto _ : state) {
    std::string out;
    char buf[32];
    for (int i = 1; i < s.SlotCount(); ++i) {
      const store::VsfRecord* r = s.SlotAt(i);
      // Picks tracks by slot number, with the same i % 3 rule Generated used for the kind.
      if (i % 3) continue;
      out += "T,PUWG1992,";
      auto add = [&](double v) {
        out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr);
        out += ',';
      };
      // For i = 3 the line reads
      // T,PUWG1992,50003003,90.0000,500300.0000,300000.0000,0.5000,0,Tor*3.
      out.append(buf, std::to_chars(buf, buf + sizeof buf, 50003000 + i % 7).ptr);
      out += ',';
      add(90.0);
      add(r->points[0].x.Get() / 8192.0 + 500000);
      add(r->points[0].y.Get() / 8192.0 + 300000);
      add(r->points[0].z.Get() / 8192.0);
      out += "0,Tor*";
      out.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
      out += "\r\n";
    }
    benchmark::DoNotOptimize(plat::WriteFileAtomic(file, out));
  }
}
BENCHMARK(BM_BareLines)->Unit(benchmark::kMillisecond);

void BM_CompareStores(benchmark::State& state) {
  store::BinManager& s = Generated();
  const auto& older = OlderVersion();
  for (auto _ : state) benchmark::DoNotOptimize(editor::CompareWithFile(s, older).changed);
}
BENCHMARK(BM_CompareStores)->Unit(benchmark::kMillisecond);

// The yardstick: the other file read whole and every slot compared by memcmp.
void BM_BareReadCompare(benchmark::State& state) {
  store::BinManager& s = Generated();
  const auto& older = OlderVersion();
  for (auto _ : state) {
    std::string bytes;
    plat::ReadWholeFile(older, bytes);
    int differ = 0;
    // Slot i fills bytes i * 128 to i * 128 + 127, so the file must hold (i + 1) * 128 bytes
    // before it is compared. A shorter file ends the loop early, and an empty one compares
    // nothing.
    for (int i = 1; i < s.SlotCount() && size_t(i + 1) * 128 <= bytes.size(); ++i)
      differ += std::memcmp(s.SlotAt(i), bytes.data() + size_t(i) * 128, 128) != 0;
    benchmark::DoNotOptimize(differ);
  }
}
BENCHMARK(BM_BareReadCompare)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
