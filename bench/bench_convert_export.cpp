// Exporting a store of 1 M records as scenery text beside a plain writer of as many bytes of
// lines of numbers (std::to_chars) into the same kind of file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "convert/Exporter.h"
#include "platform/FileIo.h"
#include "store/Binman.h"
#include "store/Texts.h"

namespace {

constexpr int kRecords = 1000000;

using bench_support::BenchDir;

// A scenery's mix: chained tracks (straights and arcs) with textures and beds, turnouts, roads,
// rivers, event and isolated-section names, and the records the track export passes over.
struct Generated {
  std::unique_ptr<store::BinManager> bin;
  store::VsfRecord* fileRecord = nullptr;
};

Generated& Store() {
  static Generated g = [] {
    Generated s;
    s.bin = std::make_unique<store::BinManager>(kRecords + kRecords / 10 + 64);
    store::BinManager& m = *s.bin;
    s.fileRecord = m.Allocate(store::kKindSceneryName, 1, false);
    for (int w = 0; w < 16; ++w) s.fileRecord->SetU16At(20 + 2 * w, 0xFFFF);
    store::SetRecordText(s.fileRecord, "scenery\\EXPORT.SCN");
    std::memcpy(m.Header()->coordinateSystem, "PUWG1992", 8);
    m.Header()->SetOriginKm(500, 400);
    store::VsfRecord* texture = m.Allocate(0x2040, 1, false);
    store::SetRecordText(texture, "rail_screw_used1");
    texture->SetU32At(20, 4000), texture->SetU16At(34, 150), texture->SetU16At(28, 20);
    store::VsfRecord* bed = m.Allocate(0x2100, 1, false);
    store::SetRecordText(bed, "TpD1");
    bed->SetU16At(30, 200), bed->SetU16At(32, 3000), bed->SetU16At(36, 500), bed->SetU16At(40, 50);
    store::VsfRecord* event = m.Allocate(0x2E40, 1, false);
    store::SetRecordText(event, "sem_a_info");
    store::VsfRecord* prev = nullptr;
    for (int i = 0; i < kRecords - 4; ++i) {
      int k = i % 20;
      uint16_t kind = k < 10    ? 0x4001
                      : k < 13  ? 0x4002
                      : k == 13 ? 0x4011
                      : k == 14 ? 0x5001
                      : k == 15 ? 0x6001
                      : k < 18  ? 0x7101
                                : 0xA000;
      store::VsfRecord* r = m.Allocate(kind, kind == 0x4011 ? 2 : 1, false);
      int32_t x = (i % 50000) * 8192 * 3, y = (i / 50000 * 1000 + i % 977) * 8192, z = (i % 13) * 4096;
      r->End1() = store::MakePoint(x, y, z);
      r->Control1() = store::MakePoint(x + 8192, y + 100, z);
      r->Control2() = store::MakePoint(x + 16384, y + 200, z);
      r->End2() = store::MakePoint(x + 24576, y + 300, z);
      r->length = 24578;
      r->value = i * 25;
      r->limit = 255;
      r->offset = k >= 10 && k < 13 ? 300 * 8192 : 0;
      r->word84 = store::IdOfRecord(texture);
      r->word88 = store::IdOfRecord(bed);
      if (k == 3) r->word100 = store::IdOfRecord(event) | 2;
      if (k < 10 && prev) {
        r->end1Link = store::IdOfRecord(prev) + 1;
        prev->end2Link = store::IdOfRecord(r);
      }
      store::SetObjectText(r, "t" + std::to_string(i));
      prev = k < 10 ? r : nullptr;
    }
    return s;
  }();
  return g;
}

size_t FileSize(const std::filesystem::path& p) {
  std::error_code ec;
  auto n = std::filesystem::file_size(p, ec);
  return ec ? 0 : size_t(n);
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_Export(benchmark::State& state) {
  Generated& g = Store();
  std::filesystem::current_path(BenchDir());
  long before = PeakKb();
  for (auto _ : state) {
    convert::SceneryExporter exporter(*g.bin);
    exporter.options.trackBeds = exporter.options.signs = exporter.options.roads = exporter.options.rivers =
        true;
    exporter.options.switchBeds = exporter.options.bufferStops = exporter.options.curveLimits = true;
    exporter.date = "2026-12-14";
    std::string error;
    if (!exporter.Export(g.fileRecord, "scenery\\EXPORT.SCN", "scenery\\EXPORT.INC", &error))
      state.SkipWithError(error.c_str());
  }
  size_t bytes = FileSize(BenchDir() / "scenery/EXPORT.SCN");
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["peak_growth_MB"] = double(PeakKb() - before) / 1024.0;
}
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);

// As many bytes of lines of numbers as the export wrote, through the same atomic file writer.
void BM_Yardstick_PlainFormat(benchmark::State& state) {
  Store();
  size_t target = FileSize(BenchDir() / "scenery/EXPORT.SCN");
  if (target == 0) target = 300u << 20;
  for (auto _ : state) {
    plat::AtomicFileWriter file(BenchDir() / "plain.txt");
    std::string buffer;
    char number[32];
    size_t written = 0;
    for (int i = 0; written < target; ++i) {
      for (int k = 0; k < 4; ++k) {
        auto end = std::to_chars(number, number + sizeof number, (i * 3 + k) / 8192.0 + 0.125).ptr;
        buffer.append(number, end);
        buffer += ' ';
      }
      buffer += "\r\n";
      if (buffer.size() >= (1u << 20)) {
        written += buffer.size();
        file.Write(buffer);
        buffer.clear();
      }
    }
    file.Write(buffer);
    if (!file.Commit()) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * target));
}
BENCHMARK(BM_Yardstick_PlainFormat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
